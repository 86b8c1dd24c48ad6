#pragma once
// Reading bank1.bin and bank2.bin back for people: which is which, every field decoded, and
// what does not add up. Any bytes give a report or a TInspect_Error, never a crash.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ethercat_image.h"
#include "compiler/modbus_records.h"
#include "compiler/parameter_image.h"

namespace cfq {

class TInspect_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TBank_Kind { Bank1, Bank2 };

// Tells the two files apart by size and content; `forced` skips the guess but still refuses
// a size the kind cannot have. `name` is used in messages.
TBank_Kind Detect_Bank_Kind(std::string_view bytes, std::optional<TBank_Kind> forced, const std::string& name);

struct TBank1_Report {
  std::vector<TImage_Field> fields;
  std::uint32_t stored_checksum = 0;
  std::uint32_t computed_checksum = 0;
  bool checksum_ok = false;
  std::vector<std::string> problems;
};
TBank1_Report Inspect_Bank1(std::string_view bytes);

struct TModbus_Record_View {
  std::size_t number = 0;  // 0 .. 1023
  TModbus_Rule_Record record;
};

struct TBank2_Report {
  std::size_t size = 0;
  std::vector<TModbus_Record_View> records;  // the records that are not all zero
  std::size_t image_size = 0;                // bytes from offset 0x8000
  TEtherCAT_Image_Report ethercat;
  std::vector<std::string> problems;  // rule table and EtherCAT image together
};
TBank2_Report Inspect_Bank2(std::string_view bytes, std::optional<std::size_t> slave_count = std::nullopt);

// "read coils", "write multiple registers", ... or "unknown".
std::string Modbus_Function_Name(std::uint8_t code);
std::string EtherCAT_Data_Type_Name(std::uint8_t code);

}  // namespace cfq
