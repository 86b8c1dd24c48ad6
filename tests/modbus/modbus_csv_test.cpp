/*
 * Tests the CSV import and export of Modbus rule lists. Modbus_Csv_Import turns text into a
 * TModbus_Csv_Import, whose rows_read, error, notice, rule count and full table are checked case
 * by case. Modbus_Csv_Export output is fed back through import to show that a round trip keeps
 * both the bytes and the rows. Write_Modbus_Csv and Read_Modbus_Csv are run against the demo
 * project file, and Read_Modbus_Csv against files too large or missing. Every test rebuilds the
 * message table first, because the expected texts are built with Msg and Msg_Format.
 */
#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "lang/message_table.h"
#include "modbus/modbus_csv.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// The 14 column titles of the read list in their exported order, ending in CRLF. The "a short row"
// case below expects the count 14 from this header against the 3 fields of its row.
const std::string kRead_Header =
    "Enable,Slave IP Address,Port,Slave ID,Type,Address,NPoint,Poll Time,Max Error,Position,Start Bit,Swap,Swap Word,"
    "Mnemonic\r\n";
// Two valid read rules. kRow2 carries Position 20 and Start Bit 3, and the first case reads that 3
// back as R_Bit of rule 2.
const std::string kRow1 = "Y,192.168.0.20,502,1,Holding Register,0,10,500,5,0,0,N,N,Tank levels\r\n";
const std::string kRow2 = "Y,192.168.0.21,502,2,Coil Status,100,16,200,5,20,3,N,N,Pumps\r\n";

std::string Line_Prefix(int line) { return Msg_Format(2505, {std::to_string(line)}); }

class Modbus_Csv : public ::testing::Test {
 protected:
  void SetUp() override { Build_Message_Table(); }
};

// One import input and what must come out of it. The cells are compared only when rows_read is
// true, and the error is compared as a prefix, so a case gives only the start of the expected
// message.
struct TImport_Case {
  const char* name;
  TModbus_List list;
  std::string csv;
  bool rows_read;
  int rules;
  std::string error;  // expected start of the error, empty: none
  // Cells expected afterwards: rule, column, text.
  std::vector<std::tuple<int, int, std::string>> cells = {};
  // Compared exactly, so a case without a notice requires that import sets none.
  std::string notice = {};
};

std::string Many_Rows(int n) {
  std::string s = kRead_Header;
  for (int i = 0; i < n; ++i) s += kRow1;
  return s;
}

TEST_F(Modbus_Csv, ImportCases) {
  const std::vector<TImport_Case> cases = {
      {"plain comma file", TModbus_List::Read, kRead_Header + kRow1 + kRow2, true, 2, "",
       {{1, R_IP_Address, "192.168.0.20"}, {2, R_Bit, "3"}, {2, R_Mnemonic, "Pumps"}, {3, R_IP_Address, ""},
        {3, R_Enable, "Y"}}},
      {"semicolons with quoted separators", TModbus_List::Read,
       "Enable;Slave IP Address;Port;Slave ID;Type;Address;NPoint;Poll Time;Max Error;Position;Start Bit;Swap;"
       "Swap Word;Mnemonic\n"
       "Y;192.168.0.20;502;1;Holding Register;0;10;500;5;0;0;N;N;\"Tank; level, \"\"north\"\"\"\n",
       true, 1, "", {{1, R_Mnemonic, "Tank; level, \"north\""}}},
      {"line break inside quotes counts for the line numbers", TModbus_List::Read,
       kRead_Header + "Y,192.168.0.20,502,1,Holding Register,0,10,500,5,0,0,N,N,\"two\r\nlines\"\r\n" +
           "Y,999.1.1.1,502,1,Holding Register,0,10,500,5,30,0,N,N,bad\r\n",
       true, 2, Line_Prefix(4) + Msg(1838) + "2" + Msg(1839), {{1, R_Mnemonic, "two\nlines"}}},
      {"byte-order mark, attribute names, another column order", TModbus_List::Write,
       "\xEF\xBB\xBFMnemonic,IP_Address,Port,Slave_ID,Type,Address,NPoint,PollTime,OnChange,MaxError,Position,Bit\r\n"
       "Set points,192.168.0.20,502,1,holding register,200,2,0,y,5,0,0\r\n",
       true, 1, "",
       {{1, W_Mnemonic, "Set points"}, {1, W_Type, "Holding Register"}, {1, W_OnChange, "Y"}, {1, W_Enable, "Y"},
        {1, W_OnCMD, "N"}, {1, W_Swap, "N"}}},
      {"a missing required column", TModbus_List::Read,
       "Enable,Slave IP Address,Slave ID,Type,Address,NPoint,Poll Time,Max Error,Position,Start Bit,Mnemonic\r\n", false,
       0, Line_Prefix(1) + Msg_Format(2507, {Msg(1811)})},
      {"an extra column is left out with a notice", TModbus_List::Read,
       "Comment," + kRead_Header + "first pump," + kRow1, true, 1, "", {{1, R_Mnemonic, "Tank levels"}},
       Msg_Format(2515, {"Comment"})},
      {"a column twice", TModbus_List::Read, "Port," + kRead_Header, false, 0,
       Line_Prefix(1) + Msg_Format(2508, {"Port"})},
      {"a row too many", TModbus_List::Read, Many_Rows(513), false, 0,
       Line_Prefix(514) + Msg_Format(2512, {"513", "512"})},
      {"rows far beyond the list are counted", TModbus_List::Read, Many_Rows(600), false, 0,
       Line_Prefix(514) + Msg_Format(2512, {"600", "512"})},
      {"a row of too many fields", TModbus_List::Read, kRead_Header + kRow1 + std::string(1024, ',') + "x\r\n", false,
       0, Line_Prefix(3) + Msg_Format(2526, {"1024"})},
      {"512 rows fit", TModbus_List::Read, Many_Rows(512), true, 512, "", {{512, R_Mnemonic, "Tank levels"}}},
      {"a short row", TModbus_List::Read, kRead_Header + kRow1 + "Y,192.168.0.20,502\r\n", false, 0,
       Line_Prefix(3) + Msg_Format(2509, {"3", "14"})},
      {"a quote never closed", TModbus_List::Read, kRead_Header + "Y,\"192.168.0.20,502\r\n", false, 0,
       Line_Prefix(2) + Msg(2510)},
      {"text after a closing quote", TModbus_List::Read, kRead_Header + "Y,\"192.168.0.20\"x,502\r\n", false, 0,
       Line_Prefix(2) + Msg(2511)},
      {"a flag that is not Y or N", TModbus_List::Read,
       kRead_Header + "yes,192.168.0.20,502,1,Holding Register,0,10,500,5,0,0,N,N,x\r\n", false, 0,
       Line_Prefix(2) + Msg_Format(2513, {"Enable", "yes"})},
      {"an unknown type", TModbus_List::Write,
       "Slave IP Address,Port,Slave ID,Type,Address,NPoint,Poll Time,On Change,Max Error,Position,Start Bit\r\n"
       "192.168.0.20,502,1,Input Register,200,2,0,Y,5,0,0\r\n",
       false, 0, Line_Prefix(2) + Msg(1838) + "1" + Msg(1853)},
      {"a rule without address would end the list", TModbus_List::Read,
       kRead_Header + kRow1 + "Y,,502,1,Holding Register,0,10,500,5,0,0,N,N,x\r\n" + kRow2, false, 0,
       Line_Prefix(3) + Msg(2514)},
      {"blank and separator-only lines are skipped", TModbus_List::Read,
       kRead_Header + "\r\n" + kRow1 + ",,,,,,,,,,,,,\r\n\r\n" + kRow2 + ",,", true, 2, "", {{2, R_Mnemonic, "Pumps"}}},
      {"Windows-1252 text", TModbus_List::Read,
       kRead_Header + "Y,192.168.0.20,502,1,Holding Register,0,10,500,5,0,0,N,N,F\xFCllstand\r\n", true, 1, "",
       {{1, R_Mnemonic, "F\xC3\xBCllstand"}}},
      {"a rule failing the checks of OK keeps its rows", TModbus_List::Read,
       kRead_Header + kRow1 + "Y,192.168.0.22,502,1,Holding Register,0,10,500,5,1495,0,N,N,late\r\n", true, 2,
       Line_Prefix(3) + Msg(1838) + "2" + Msg(1849), {{2, R_Position, "1495"}}},
      {"an empty file", TModbus_List::Read, "\xEF\xBB\xBF", false, 0, Line_Prefix(1) + Msg(2506)},
  };
  for (const TImport_Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh import; nothing carries over between cases except the message table.
    const TModbus_Csv_Import r = Modbus_Csv_Import(c.list, c.csv);
    EXPECT_EQ(r.rows_read, c.rows_read);
    // Comparing only the first c.error.size() characters lets a case skip the rest of the message.
    // Since an empty prefix always matches, the next check is what makes an expected "" require an
    // actual empty error.
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
    EXPECT_EQ(r.error.empty(), c.error.empty()) << r.error;
    EXPECT_EQ(r.notice, c.notice);
    // When the rows were refused, the table is not compared. A rule that fails the OK checks still
    // has rows_read true, so its cells are checked together with its error.
    if (!r.rows_read) continue;
    EXPECT_EQ(r.rules, c.rules);
    // The imported table always holds Modbus_Rule_Rows rows, however few rules the file had.
    ASSERT_EQ(r.table.rows.size(), static_cast<std::size_t>(Modbus_Rule_Rows));
    for (const auto& [rule, col, text] : c.cells) EXPECT_EQ(r.table.Cell(rule, col), text) << rule << ":" << col;
  }
}

// Values a spreadsheet must get back unchanged: separators, quotes, line breaks, blanks at
// the ends, characters beyond ASCII, empty flags.
TEST_F(Modbus_Csv, ExportThenImportGivesTheSameBytes) {
  // Each mnemonic gets its own row r = 1..8 in both lists. Position r keeps the rules apart, and
  // Swap is "Y" on odd rows and empty on even rows, so empty flags must also survive.
  TModbus_Rules rules = Empty_Modbus_Rules();
  const std::vector<std::string> mnemonics = {"plain", "comma, inside", "semi;colon", "quote \"x\"",
                                              "line\nbreak", " blank ends ", "Temperatur \xC2\xB0" "C", ""};
  int r = 0;
  for (const std::string& m : mnemonics) {
    ++r;
    for (TModbus_Table* t : {&rules.read, &rules.write}) {
      const bool rd = t->list == TModbus_List::Read;
      t->Cell(r, rd ? R_IP_Address : W_IP_Address) = "10.0.0." + std::to_string(r);
      t->Cell(r, rd ? R_Port : W_Port) = "0x1F6";
      t->Cell(r, rd ? R_Slave_ID : W_Slave_ID) = "1";
      t->Cell(r, rd ? R_Type : W_Type) = "Coil Status";
      t->Cell(r, rd ? R_NPoint : W_NPoint) = "8";
      t->Cell(r, rd ? R_Position : W_Position) = std::to_string(r);
      t->Cell(r, rd ? R_Bit : W_Bit) = "0";
      t->Cell(r, rd ? R_Swap : W_Swap) = r % 2 ? "Y" : "";
      t->Cell(r, rd ? R_Mnemonic : W_Mnemonic) = m;
    }
  }
  for (TModbus_Table* t : {&rules.read, &rules.write}) {
    SCOPED_TRACE(t->list == TModbus_List::Read ? "read" : "write");
    // Three checks below: the export is imported, the result is exported again and compared byte
    // for byte, and the rows must equal the originals. An import that filled the empty Swap cells
    // or rewrote the "0x1F6" port text would fail the last check.
    const std::string csv = Modbus_Csv_Export(*t);
    const TModbus_Csv_Import back = Modbus_Csv_Import(t->list, csv);
    ASSERT_TRUE(back.rows_read) << back.error;
    EXPECT_EQ(back.rules, static_cast<int>(mnemonics.size()));
    EXPECT_EQ(Modbus_Csv_Export(back.table), csv);
    EXPECT_EQ(back.table.rows, t->rows);
  }
  // The read export starts with the UTF-8 byte-order mark, followed by exactly kRead_Header with
  // its CRLF.
  EXPECT_EQ(Modbus_Csv_Export(rules.read).substr(0, 3 + kRead_Header.size()), "\xEF\xBB\xBF" + kRead_Header);
}

// The project file after export and import is the file before, byte for byte.
TEST_F(Modbus_Csv, DemoRulesSurviveTheRoundTripIntoTheProjectFile) {
  test::TTemp_Dir dir;
  const fs::path file = dir / "ModbusTCPM_SetAccess.xml";
  // The demo file is first saved through Save_Modbus_Rules, so that "before" is in the saver's own
  // layout rather than the demo's.
  const TModbus_Load_Result demo =
      Load_Modbus_Rules(fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo" / "ModbusTCPM_SetAccess.xml");
  ASSERT_TRUE(demo.error.empty());
  Save_Modbus_Rules(file, demo.rules);
  const std::string before = test::Read_Bytes(file);

  // Loaded again from the saved copy, so that export, import and save all start from what
  // Load_Modbus_Rules returns.
  TModbus_Rules rules = Load_Modbus_Rules(file).rules;
  for (TModbus_Table* t : {&rules.read, &rules.write}) {
    const fs::path csv = dir / (t->list == TModbus_List::Read ? "read.csv" : "write.csv");
    Write_Modbus_Csv(csv, *t);
    TModbus_Csv_Import back = Read_Modbus_Csv(t->list, csv);
    // Any error, not only a refused file, fails here, because the demo rules must pass the checks
    // done on import.
    ASSERT_TRUE(back.rows_read && back.error.empty()) << back.error;
    *t = std::move(back.table);
  }
  // Byte equality means the CSV trip changed no cell of either list.
  Save_Modbus_Rules(file, rules);
  EXPECT_EQ(test::Read_Bytes(file), before);
}

TEST_F(Modbus_Csv, TitlesFollowTheLanguage) {
  // Loads one language entry for STR1810. The export must then use "Indirizzo IP" as a column
  // title, and import must accept that title as the IP column.
  Apply_Language_Text("STR1810 = \xC2\xB6Indirizzo IP\xC2\xB6\r\n");
  TModbus_Table t = Empty_Modbus_Rules().read;
  EXPECT_NE(Modbus_Csv_Export(t).find(",Indirizzo IP,"), std::string::npos);
  // The header has no Enable, Swap or Mnemonic columns, yet import succeeds with no error.
  const std::string csv = "Indirizzo IP,Port,Slave ID,Type,Address,NPoint,Poll Time,Max Error,Position,Start Bit\n"
                          "10.0.0.1,502,1,Input Register,0,1,100,0,0,0\n";
  const TModbus_Csv_Import r = Modbus_Csv_Import(TModbus_List::Read, csv);
  EXPECT_TRUE(r.rows_read && r.error.empty()) << r.error;
  EXPECT_EQ(r.table.Cell(1, R_IP_Address), "10.0.0.1");
}

TEST_F(Modbus_Csv, FilesTooLargeAreRefusedUnread) {
  test::TTemp_Dir dir;
  const fs::path big = dir / "big.csv";
  // One byte over kModbus_Csv_Max_Bytes. The content is never parsed, because reading throws
  // TFile_Error instead of returning an error text.
  test::Write_Bytes(big, std::string(kModbus_Csv_Max_Bytes + 1, 'x'));
  EXPECT_THROW(Read_Modbus_Csv(TModbus_List::Read, big), TFile_Error);
  // A missing file also throws TFile_Error rather than returning rows_read false.
  EXPECT_THROW(Read_Modbus_Csv(TModbus_List::Read, dir / "missing.csv"), TFile_Error);
}

}  // namespace
}  // namespace cfq
