#pragma once
// One Modbus rule list to and from CSV as spreadsheets write it: RFC 4180 quoting, a header
// row of column titles (in the current language, or the file's attribute names), comma or
// semicolon, UTF-8 with or without byte-order mark.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "modbus/modbus_rules.h"

namespace cfq {

// The message index of the grid's title of column `col` (0 is the row number).
int Modbus_Column_Title(TModbus_List list, int col);

// The columns a CSV file carries: every rule column but the hidden topic.
bool Is_Modbus_Csv_Column(TModbus_List list, int col);

// Files beyond this size are refused before they are read.
inline constexpr std::size_t kModbus_Csv_Max_Bytes = 4 * 1024 * 1024;

// The rules a list holds: those before the first without an IP address, as saving stops.
int Modbus_Listed_Rules(const TModbus_Table& table);

// The list as CSV: byte-order mark, header row of titles from the message table, then the
// rules up to the first without an IP address (as saving stops), comma-separated, CRLF.
std::string Modbus_Csv_Export(const TModbus_Table& table);

// Writes Modbus_Csv_Export(table) atomically; throws TFile_Error.
void Write_Modbus_Csv(const std::filesystem::path& file, const TModbus_Table& table);

struct TModbus_Csv_Import {
  // True when the file could be taken as rows: `table` then holds them (512 rows, the rest
  // empty), even when a rule fails the checks. False: `table` is not to be used.
  bool rows_read = false;
  TModbus_Table table;
  int rules = 0;
  // The first problem, starting with its CSV line; empty when every rule passes the checks.
  std::string error;
  // Columns of the file that are not columns of the list and were left out.
  std::string notice;
};

// Reads a list from CSV bytes. Columns are found by their header title; a missing optional
// column (and a missing Mnemonic) takes the value a missing attribute takes in the rules
// file. Check-box cells take Y or N in either case, the type its list item in any case. Then
// runs the checks of OK.
TModbus_Csv_Import Modbus_Csv_Import(TModbus_List list, std::string_view bytes);

// The same from a file; throws TFile_Error when it cannot be read or is too large.
TModbus_Csv_Import Read_Modbus_Csv(TModbus_List list, const std::filesystem::path& file);

}  // namespace cfq
