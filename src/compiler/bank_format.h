#pragma once
// Shared pieces of the two bank images: the converter memory map, the little-endian
// accessors and the error that stops a compile.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cfq {

// A compile that cannot go on; the message names the file, the element and the reason and
// is fit to be shown to the user as it stands.
class TCompile_Stop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::size_t kParameter_Image_Size = 2048;
constexpr std::uint32_t kBank2_Address = 0x80000;           // where the updater puts bank2.bin
constexpr std::size_t kBank2_Capacity = 0x80000;            // bytes of converter memory for bank2
constexpr std::uint32_t kModbus_Table_Address = 0x80000;
constexpr std::size_t kModbus_Record_Count = 1024;
constexpr std::size_t kModbus_Record_Size = 32;
constexpr std::size_t kModbus_Table_Size = kModbus_Record_Count * kModbus_Record_Size;  // 0x8000
constexpr std::size_t kEtherCAT_Image_Position = 0x8000;   // inside bank2
constexpr std::uint32_t kEtherCAT_Image_Address = 0x88000;
constexpr std::uint32_t kPLC_Program_Address = 0xE0000;

// Byte buffers are std::string so they go to the file writer without a copy.
using TBytes = std::string;

inline void Put_U8(TBytes& b, std::size_t pos, std::uint32_t v) {
  b[pos] = static_cast<char>(v & 0xFF);
}
inline void Put_U16(TBytes& b, std::size_t pos, std::uint32_t v) {
  Put_U8(b, pos, v);
  Put_U8(b, pos + 1, v >> 8);
}
inline void Put_U32(TBytes& b, std::size_t pos, std::uint32_t v) {
  Put_U16(b, pos, v);
  Put_U16(b, pos + 2, v >> 16);
}
inline void Append_U8(TBytes& b, std::uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); }
inline void Append_U16(TBytes& b, std::uint32_t v) {
  Append_U8(b, v);
  Append_U8(b, v >> 8);
}
inline void Append_U32(TBytes& b, std::uint32_t v) {
  Append_U16(b, v);
  Append_U16(b, v >> 16);
}

inline std::uint32_t Get_U8(std::string_view b, std::size_t pos) {
  return static_cast<std::uint8_t>(b[pos]);
}
inline std::uint32_t Get_U16(std::string_view b, std::size_t pos) {
  return Get_U8(b, pos) | (Get_U8(b, pos + 1) << 8);
}
inline std::uint32_t Get_U32(std::string_view b, std::size_t pos) {
  return Get_U16(b, pos) | (Get_U16(b, pos + 2) << 16);
}

}  // namespace cfq
