#pragma once
// The Modbus TCP master's read and write rules, kept in ModbusTCPM_SetAccess.xml.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cfq {

constexpr int Modbus_Rule_Rows = 512;  // rules per list
constexpr int NByte_IN = 1500;         // bytes of the converter's input data array
constexpr int NByte_OUT = 1500;        // bytes of the output data array

// Read list columns (0 is the row number, not rule data).
inline constexpr int R_Enable = 1;
inline constexpr int R_IP_Address = 2;
inline constexpr int R_Port = 3;
inline constexpr int R_Slave_ID = 4;
inline constexpr int R_Type = 5;
inline constexpr int R_Address = 6;
inline constexpr int R_NPoint = 7;
inline constexpr int R_PollTime = 8;
inline constexpr int R_MaxError = 9;
inline constexpr int R_Position = 10;
inline constexpr int R_Bit = 11;
inline constexpr int R_Swap = 12;
inline constexpr int R_SwapWord = 13;
inline constexpr int R_Topic = 14;
inline constexpr int R_Mnemonic = 15;
inline constexpr int Read_Columns = 16;
// Write list columns.
inline constexpr int W_Enable = 1;
inline constexpr int W_IP_Address = 2;
inline constexpr int W_Port = 3;
inline constexpr int W_Slave_ID = 4;
inline constexpr int W_Type = 5;
inline constexpr int W_Address = 6;
inline constexpr int W_NPoint = 7;
inline constexpr int W_PollTime = 8;
inline constexpr int W_OnChange = 9;
inline constexpr int W_OnCMD = 10;
inline constexpr int W_MaxError = 11;
inline constexpr int W_Position = 12;
inline constexpr int W_Bit = 13;
inline constexpr int W_Swap = 14;
inline constexpr int W_SwapWord = 15;
inline constexpr int W_Mnemonic = 16;
inline constexpr int Write_Columns = 17;

enum class TModbus_List { Read, Write };

// One list as the grid shows it: 512 rows of texts, each with the list's column count;
// cell 0 holds the row number.
struct TModbus_Table {
  TModbus_List list = TModbus_List::Read;
  std::vector<std::vector<std::string>> rows;
  // Rows that came from the file (0 for rows typed in the dialog): the compiler reads them
  // all, also those after an empty IP, so the check does too.
  int file_rows = 0;

  int Columns() const { return list == TModbus_List::Read ? Read_Columns : Write_Columns; }
  std::string& Cell(int rule, int col) { return rows[static_cast<std::size_t>(rule - 1)][static_cast<std::size_t>(col)]; }
  const std::string& Cell(int rule, int col) const {
    return rows[static_cast<std::size_t>(rule - 1)][static_cast<std::size_t>(col)];
  }
  bool operator==(const TModbus_Table&) const = default;
};

struct TModbus_Rules {
  TModbus_Table read;
  TModbus_Table write;
  bool operator==(const TModbus_Rules&) const = default;
};

// The file attribute of a column, or nullptr for column 0.
const char* Modbus_Attribute(TModbus_List list, int col);

// The value a rule without the attribute of `col` takes, or nullptr when it is required.
const char* Modbus_Attribute_Default(TModbus_List list, int col);

// 512 empty rules per list with Enable "Y", as a new project shows them.
TModbus_Rules Empty_Modbus_Rules();
// An empty row of the list with Enable "Y" and row number `rule`.
std::vector<std::string> Empty_Modbus_Row(TModbus_List list, int rule);

struct TModbus_Load_Result {
  TModbus_Rules rules;
  // Set when loading stopped at a row without a required attribute: the rows before it stay.
  std::string error;
  // Set when a list held more than 512 rules: only the first 512 were loaded.
  std::string warning;
};

// Reads the file as the dialog shows it. A missing file gives empty lists. A file that is not
// well-formed throws TXml_Error. `topics` is the topic list the Index_Topic values point into.
TModbus_Load_Result Load_Modbus_Rules(const std::filesystem::path& file,
                                      const std::vector<std::string>& topics = {});

// True when `ip` is NOT a valid dotted IPv4 address (four integers 0..255).
bool Check_IP_Address(const std::string& ip);

// Whether a flag cell (Enable, Swap, SwapWord, OnChange, OnCMD) is set as the compiler reads
// it: Enable ignores case and blanks around it, a read rule's Swap must be exactly "Y", the
// other flags ignore case.
bool Modbus_Flag_Is_Set(TModbus_List list, int col, std::string_view cell);

int Get_Index_From_Topic(const std::vector<std::string>& topics, const std::string& topic);
std::string Get_Topic_From_Index(const std::vector<std::string>& topics, int index);

// The first failure of a check and where it is.
struct TModbus_Check {
  int row = 0;          // the rule that failed, from 1
  std::string message;  // empty: every rule passed
  TModbus_List list = TModbus_List::Read;
  int col = 0;  // the column the message is about
  bool Passed() const { return message.empty(); }
};

// The checks of one list as Controllo_dati runs them: the first failure and its place.
TModbus_Check Check_Modbus_List(const TModbus_Table& table);

// Validates the read list, then the write list, each up to its first empty IP (or its last
// row from the file), skipping disabled rules; what passes compiles. Returns the message of
// the first failure ("Error row " + row + reason +
// limit), empty when all pass.
std::string Controllo_dati(const TModbus_Rules& rules);

// The same check with the place of the first failure, so the dialog can show it.
TModbus_Check Check_Modbus_Rules(const TModbus_Rules& rules);

// The rule numbers (from 1) of the rows a save would drop: each list ends at its first empty
// IP address, so every row from there on that still holds something (a cell besides Enable
// that is neither blank nor an unticked "N") is lost.
struct TModbus_Dropped_Rows {
  std::vector<int> read, write;
  bool empty() const { return read.empty() && write.empty(); }
};
TModbus_Dropped_Rows Rows_Not_Saved(const TModbus_Rules& rules);

// The dropped rows in words, list by list with runs joined ("Modbus Read, rows 4-6, 9").
std::string Rows_Not_Saved_Text(const TModbus_Dropped_Rows& rows);

// The document as saved: both lists up to their first empty IP, attributes untrimmed.
std::string Modbus_Rules_Xml(const TModbus_Rules& rules, const std::vector<std::string>& topics = {});

// Writes the file atomically; throws TFile_Error.
void Save_Modbus_Rules(const std::filesystem::path& file, const TModbus_Rules& rules,
                       const std::vector<std::string>& topics = {});

}  // namespace cfq
