#pragma once
// The Modbus TCP rule table: 1024 records of 32 bytes at the start of bank2.

#include <array>
#include <cstdint>
#include <filesystem>

#include "compiler/bank_format.h"

namespace cfq {

struct TModbus_Rule_Record {
  std::uint16_t position = 0;
  std::uint16_t bit = 0;
  std::uint32_t poll_time = 0;
  std::uint8_t slave_id = 0;
  std::uint8_t function = 0;
  std::uint16_t address = 0;
  std::uint16_t n_point = 0;
  std::uint16_t port = 0;
  std::uint32_t ip_address = 0;  // first octet in the most significant byte
  std::uint16_t index_topic = 0;
  std::uint16_t reserved_22 = 0;
  std::uint32_t max_error = 0;
  std::uint16_t reserved_28 = 0;
  std::uint8_t byte_count = 0;
  std::uint8_t flags = 0;

  bool operator==(const TModbus_Rule_Record&) const = default;
};

// Flag bits of a record.
constexpr std::uint8_t kModbus_Flag_On_Change = 0x01;
constexpr std::uint8_t kModbus_Flag_Swap = 0x04;
constexpr std::uint8_t kModbus_Flag_Swap_Word = 0x08;
constexpr std::uint8_t kModbus_Flag_On_CMD = 0x10;

struct TModbus_Rule_Table {
  std::array<TModbus_Rule_Record, kModbus_Record_Count> records{};
  std::size_t used = 0;  // records filled by enabled rules, from record 0
};

// All records zero.
void Reset_Modbus_Records(TModbus_Rule_Table& table);

// Fills the records from the enabled rules of ModbusTCPM_SetAccess.xml, reads first, then
// writes. A missing file leaves the table empty. Throws TCompile_Stop.
void Read_Modbus_Rules(const std::filesystem::path& file, TModbus_Rule_Table& table);

// Appends all 1024 records (32768 bytes) at `position` and returns the position after them.
std::size_t Write_Modbus_Records(const TModbus_Rule_Table& table, TBytes& bank2, std::size_t position);

void Encode_Modbus_Record(const TModbus_Rule_Record& r, TBytes& out, std::size_t pos);
TModbus_Rule_Record Decode_Modbus_Record(std::string_view bytes, std::size_t pos);

}  // namespace cfq
