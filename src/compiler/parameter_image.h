#pragma once
// The 2048-byte parameter image (bank1.bin): reset values, ParGen.xml, checksum, and the
// field list the inspector prints.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/bank_format.h"

namespace cfq {

// Fields the compiler fills after reading ParGen.xml.
constexpr std::size_t kParameter_Off_Modbus_Table = 196;
constexpr std::size_t kParameter_Off_EtherCAT_Image = 1636;
constexpr std::size_t kParameter_Off_Slave_Count = 1640;

// Every byte set to its reset value (fixed values, default address, no gateway).
TBytes Reset_Parameter_Image();

// Fills the image from ParGen.xml; a missing file changes nothing. A missing or unreadable
// element gives its default. Throws TCompile_Stop when the file is not well-formed XML.
void Read_ParGen(const std::filesystem::path& file, TBytes& image);

// Sum of bytes 0 to 2043, modulo 2^32.
std::uint32_t Parameter_Image_Checksum(const TBytes& image);

// Stores the checksum at offset 2044.
void Store_Parameter_Checksum(TBytes& image);

// One named field of the image, decoded for people and for JSON.
enum class TField_Kind { Number, Hex, Octets, Text, Bytes };
struct TImage_Field {
  std::string key;    // JSON name
  std::string label;  // words
  std::size_t offset = 0;
  std::size_t width = 0;
  TField_Kind kind = TField_Kind::Number;
  std::uint32_t number = 0;  // Number and Hex
  std::string text;          // every kind: the value as printed
};

// Every named field of a 2048-byte image, in offset order.
std::vector<TImage_Field> Decode_Parameter_Image(const TBytes& image);

// Offsets of reserved bytes that are not 0 (a foreign or damaged image).
std::vector<std::size_t> Nonzero_Reserved_Bytes(const TBytes& image);

}  // namespace cfq
