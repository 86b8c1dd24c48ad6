/*
 * Tests the checks and the XML project file of the Modbus rule lists. Set_Read and Set_Write fill
 * rows with values that pass; each Validation case edits one thing, and Controllo_dati must return
 * exactly the first message, or an empty string. Save_Modbus_Rules writes each list only up to its
 * first empty IP address. Rows_Not_Saved names the rows that would be lost, and
 * Rows_Not_Saved_Text formats them. Load_Modbus_Rules fills in defaults, stops with an error at a
 * missing attribute, and warns past 512 rules.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/xml_doc.h"
#include "lang/message_table.h"
#include "modbus/modbus_rules.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

class Modbus_Rules_Test : public ::testing::Test {
 protected:
  void SetUp() override { Build_Message_Table(); }
};

// A valid read rule in `rule` of the read list.
void Set_Read(TModbus_Rules& m, int rule, const char* type = "Holding Register", const char* npoint = "10",
              const char* position = "0", const char* bit = "0") {
  // Defaults give ten holding registers from Position 0 with Start Bit 0. The parameters let a
  // case change type, point count, position or start bit without restating the other cells.
  auto& t = m.read;
  t.Cell(rule, R_IP_Address) = "192.168.1.10";
  t.Cell(rule, R_Port) = "502";
  t.Cell(rule, R_Slave_ID) = "1";
  t.Cell(rule, R_Type) = type;
  t.Cell(rule, R_Address) = "0";
  t.Cell(rule, R_NPoint) = npoint;
  t.Cell(rule, R_PollTime) = "100";
  t.Cell(rule, R_MaxError) = "0";
  t.Cell(rule, R_Position) = position;
  t.Cell(rule, R_Bit) = bit;
  t.Cell(rule, R_Swap) = "N";
  t.Cell(rule, R_SwapWord) = "N";
}

// Write rules use another IP, slave and address than Set_Read. A PollTime of "0" passes for the
// write list, while the read list refuses it.
void Set_Write(TModbus_Rules& m, int rule, const char* type = "Holding Register", const char* npoint = "10") {
  auto& t = m.write;
  t.Cell(rule, W_IP_Address) = "192.168.1.11";
  t.Cell(rule, W_Port) = "502";
  t.Cell(rule, W_Slave_ID) = "2";
  t.Cell(rule, W_Type) = type;
  t.Cell(rule, W_Address) = "100";
  t.Cell(rule, W_NPoint) = npoint;
  t.Cell(rule, W_PollTime) = "0";
  t.Cell(rule, W_OnChange) = "Y";
  t.Cell(rule, W_OnCMD) = "N";
  t.Cell(rule, W_MaxError) = "3";
  t.Cell(rule, W_Position) = "0";
  t.Cell(rule, W_Bit) = "0";
  t.Cell(rule, W_Swap) = "N";
  t.Cell(rule, W_SwapWord) = "N";
}

TEST_F(Modbus_Rules_Test, CheckIpAddress) {
  // Check_IP_Address returns true for an invalid address. A leading blank is accepted but a
  // trailing one is not. An octet of 256, an empty octet, letters, and three or five parts are
  // refused.
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.1", false}, {"0.0.0.0", false}, {"255.255.255.255", false}, {" 10.1.2.3", false},
      {"192.168.1", true},    {"192.168.1.1.1", true}, {"1.2.3.256", true},      {"", true},
      {"a.b.c.d", true},      {"1..2.3", true},        {"1.2.3.4 ", true},
  };
  for (auto [ip, invalid] : cases) EXPECT_EQ(Check_IP_Address(ip), invalid) << ip;
}

// Messages are compared in full, including the row number and the list in brackets. A case
// therefore fixes which fault is reported first, not only that one exists.
TEST_F(Modbus_Rules_Test, Validation) {
  struct TCase {
    const char* name;
    std::function<void(TModbus_Rules&)> edit;
    std::string message;  // empty: passes
  };
  // The limits checked below: register NPoint 1..125, read coils up to 2000, write coils up to
  // 1968. One register from Position 1498 passes but from 1499 fails. One coil from Position 1499
  // at bit 7 passes, but two do not. A coil rule's Start Bit must be 0..7, and empty fails, while
  // a register rule accepts it empty. "5 " fails as not a number, and the Type text is matched
  // without trimming. A disabled rule skips the IP check, while Enable "y" still counts as
  // enabled.
  const TCase cases[] = {
      {"valid", [](TModbus_Rules&) {}, ""},
      {"register_126", [](TModbus_Rules& m) { Set_Read(m, 1, "Holding Register", "126"); },
       "Error row 1!! [Modbus Read] NPoint must be between 1 and 125"},
      {"coil_2000_ok", [](TModbus_Rules& m) { Set_Read(m, 1, "Coil Status", "2000"); }, ""},
      {"type_upper_case", [](TModbus_Rules& m) { Set_Read(m, 1, "INPUT STATUS", "2000"); }, ""},
      // The compiler does not trim Type: " input status " would be a rule that does nothing.
      {"type_with_blanks", [](TModbus_Rules& m) { Set_Read(m, 1, " input status ", "2000"); },
       "Error row 1!! [Modbus Read] Type must be Coil Status or Input Status or Holding Register or Input Register"},
      {"type_unknown", [](TModbus_Rules& m) { m.write.Cell(1, W_Type) = "Input Register"; },
       "Error row 1!! [Modbus Write] Type must be Coil Status or Holding Register"},
      {"bit_start_bit_not_a_number", [](TModbus_Rules& m) { Set_Read(m, 2, "Coil Status", "2", "0", "5 "); },
       "Error row 2!! [Modbus Read] Bit must be between 0 and 7"},
      {"bit_start_bit_8", [](TModbus_Rules& m) { Set_Read(m, 2, "Coil Status", "2", "0", "8"); },
       "Error row 2!! [Modbus Read] Bit must be between 0 and 7"},
      {"lower_case_enable_checked", [](TModbus_Rules& m) { m.read.Cell(3, R_Enable) = "y"; m.read.Cell(3, R_NPoint) = " "; },
       "Error row 3!! [Modbus Read] NPoint must be between 1 and 125"},
      {"write_coil_1969", [](TModbus_Rules& m) { Set_Write(m, 1, "Coil Status", "1969"); },
       "Error row 1!! [Modbus Write] NPoint must be between 1 and 1968"},
      {"register_1499_fails", [](TModbus_Rules& m) { Set_Read(m, 2, "Input Register", "1", "1499"); },
       "Error row 2!! [Modbus Read] Too many bytes to save starting from the Position indicate"},
      {"register_1498_ok", [](TModbus_Rules& m) { Set_Read(m, 2, "Input Register", "1", "1498"); }, ""},
      {"bit_1499_bit7_ok", [](TModbus_Rules& m) { Set_Read(m, 2, "Coil Status", "1", "1499", "7"); }, ""},
      {"bit_1499_bit7_two_points", [](TModbus_Rules& m) { Set_Read(m, 2, "Coil Status", "2", "1499", "7"); },
       "Error row 2!! [Modbus Read] Too many bytes to save starting from the Position indicate"},
      {"bit_empty_start_bit", [](TModbus_Rules& m) { Set_Read(m, 2, "Coil Status", "2", "0", ""); },
       "Error row 2!! [Modbus Read] Bit must be between 0 and 7"},
      {"register_empty_start_bit_ok", [](TModbus_Rules& m) { Set_Read(m, 2, "Input Register", "2", "0", ""); }, ""},
      {"read_poll_0", [](TModbus_Rules& m) { m.read.Cell(1, R_PollTime) = "0"; },
       "Error row 1!! [Modbus Read] Poll Time must be between 1 and 100000000"},
      {"write_poll_0_ok", [](TModbus_Rules& m) { m.write.Cell(1, W_PollTime) = "0"; }, ""},
      {"port_text", [](TModbus_Rules& m) { m.read.Cell(3, R_Port) = "abc"; },
       "Error row 3!! [Modbus Read] Port must be between 0 and 65535"},
      {"slave_0", [](TModbus_Rules& m) { m.write.Cell(1, W_Slave_ID) = "0"; },
       "Error row 1!! [Modbus Write] Slave ID must be between 1 and 247"},
      {"slave_248", [](TModbus_Rules& m) { m.read.Cell(1, R_Slave_ID) = "248"; },
       "Error row 1!! [Modbus Read] Slave ID must be between 1 and 247"},
      {"empty_type", [](TModbus_Rules& m) { m.read.Cell(1, R_Type) = ""; },
       "Error row 1!! [Modbus Read] Type must be Coil Status or Input Status or Holding Register or Input Register"},
      {"position_1500", [](TModbus_Rules& m) { m.write.Cell(1, W_Position) = "1500"; },
       "Error row 1!! [Modbus Write] Position must be between 0 and 1499"},
      {"disabled_bad_ip_passes", [](TModbus_Rules& m) { m.read.Cell(1, R_IP_Address) = "1.2.3"; m.read.Cell(1, R_Enable) = "N"; }, ""},
      {"enabled_bad_ip", [](TModbus_Rules& m) { m.read.Cell(1, R_IP_Address) = "1.2.3"; },
       "Error row 1!! [Modbus Read] Slave IP Address must be a valid TCP IP Address (Ex. 192.168.1.125)"},
      {"after_empty_ip_not_checked", [](TModbus_Rules& m) { Set_Read(m, 5, "Holding Register", "999"); }, ""},
      // Rows that came from a file reach the compiler past an empty IP, so they are checked.
      {"file_rows_after_empty_ip",
       [](TModbus_Rules& m) {
         Set_Read(m, 5, "Holding Register", "999");
         // file_rows 5 extends the checks through row 5. Row 4, empty but enabled by default, now
         // fails first, on its IP address.
         m.read.file_rows = 5;
       },
       "Error row 4!! [Modbus Read] Slave IP Address must be a valid TCP IP Address (Ex. 192.168.1.125)"},
      {"file_rows_after_disabled_empty_ip",
       [](TModbus_Rules& m) {
         Set_Read(m, 5, "Holding Register", "999");
         // With row 4 disabled, its empty IP is not checked, so the first fault is row 5's NPoint
         // 999.
         m.read.Cell(4, R_Enable) = "N";
         m.read.file_rows = 5;
       },
       "Error row 5!! [Modbus Read] NPoint must be between 1 and 125"},
      {"read_fails_before_write", [](TModbus_Rules& m) { m.write.Cell(1, W_Port) = "x"; m.read.Cell(3, R_MaxError) = "-1"; },
       "Error row 3!! [Modbus Read] Max Error must be between 0 and 100000000"},
  };
  for (const TCase& c : cases) {
    // Each case starts from read rows 1 to 3 and write row 1. Read row 4 stays empty, so edits to
    // row 5 lie past the first empty IP.
    TModbus_Rules m = Empty_Modbus_Rules();
    Set_Read(m, 1);
    Set_Read(m, 2);
    Set_Read(m, 3);
    Set_Write(m, 1);
    c.edit(m);
    // The "read_fails_before_write" case gets the read message even though the write list also has
    // a bad port, so the read list is checked first.
    EXPECT_EQ(Controllo_dati(m), c.message) << c.name;
  }
}

// Row 2 is disabled, so its "bad ip" is not checked and it is still saved. Row 3 is empty, so row
// 4 is neither checked nor written.
TEST_F(Modbus_Rules_Test, SaveStopsAtFirstEmptyIpAndReadsBack) {
  TTemp_Dir dir;
  TModbus_Rules m = Empty_Modbus_Rules();
  Set_Read(m, 1);
  Set_Read(m, 2, "Coil Status", "8");
  m.read.Cell(2, R_Enable) = "N";
  m.read.Cell(2, R_IP_Address) = "bad ip";
  m.read.Cell(2, R_Mnemonic) = "  tank level & <pump> ";
  Set_Read(m, 4);  // after the gap in row 3: neither checked nor saved
  Set_Write(m, 1);
  Save_Modbus_Rules(dir / "M.xml", m);
  const std::string text = Read_Bytes(dir / "M.xml");
  // rfind from position 0 tests that the file starts with this text: the root element comes first,
  // and the first row carries Index_Topic "-1" and an empty Mnemonic.
  EXPECT_EQ(text.rfind("<PROFINET_Master_to_Modbus_TCP_Master>\n  <Modbus_Read>\n    <row Enable=\"Y\" IP_Address=\"192.168.1.10\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" Address=\"0\" NPoint=\"10\" PollTime=\"100\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Swap=\"N\" SwapWord=\"N\" Index_Topic=\"-1\" Mnemonic=\"\" />", 0), 0u) << text;
  EXPECT_NE(text.find("<row Enable=\"Y\" IP_Address=\"192.168.1.11\" Port=\"502\" Slave_ID=\"2\" Type=\"Holding Register\" Address=\"100\" NPoint=\"10\" PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"3\" Position=\"0\" Bit=\"0\" Swap=\"N\" SwapWord=\"N\" Mnemonic=\"\" />"), std::string::npos) << text;
  // The file ends with the SW_VERSION comment after the root element closes.
  EXPECT_NE(text.find("</PROFINET_Master_to_Modbus_TCP_Master>\n<!--SW_VERSION = 1.000-->\n"), std::string::npos);

  TModbus_Load_Result r = Load_Modbus_Rules(dir / "M.xml");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.warning, "");
  TModbus_Rules expected = m;
  // Row 4 was not written, so after loading it equals an empty row. Empty_Modbus_Row takes the
  // list and the 1-based row number. Matching rows also show that row 2's mnemonic, with its end
  // blanks, "&" and angle brackets, came back unchanged.
  expected.read.rows[3] = Empty_Modbus_Row(TModbus_List::Read, 4);
  EXPECT_EQ(r.rules.read.rows, expected.read.rows);
  EXPECT_EQ(r.rules.write.rows, expected.write.rows);
}

// A row counts as lost when it holds data and lies at or after the first row whose IP is empty or
// blank. Example: rows 1 and 2 filled and row 3 empty make row 4 lost.
TEST_F(Modbus_Rules_Test, RowsNotSavedAfterTheFirstEmptyIp) {
  struct TCase {
    const char* name;
    std::function<void(TModbus_Rules&)> fill;
    std::vector<int> read, write;
  };
  const TCase cases[] = {
      {"no gap", [](TModbus_Rules& m) { Set_Read(m, 1); Set_Read(m, 2); Set_Write(m, 1); }, {}, {}},
      {"rules after a gap", [](TModbus_Rules& m) { Set_Read(m, 1); Set_Read(m, 2); Set_Read(m, 4); }, {4}, {}},
      {"data in the gap row itself",
       [](TModbus_Rules& m) { Set_Read(m, 1); m.read.Cell(2, R_Port) = "502"; }, {2}, {}},
      {"blank IP counts as empty", [](TModbus_Rules& m) { Set_Read(m, 1); m.read.Cell(1, R_IP_Address) = "  "; }, {1}, {}},
      {"only Enable or unticked boxes are no data",
       [](TModbus_Rules& m) {
         m.read.Cell(3, R_Enable) = "N";
         m.read.Cell(4, R_Swap) = "N";
         m.write.Cell(5, W_OnChange) = "N";
       },
       {}, {}},
      {"a ticked box is data", [](TModbus_Rules& m) { m.write.Cell(7, W_SwapWord) = "Y"; }, {}, {7}},
      {"last row of both lists",
       [](TModbus_Rules& m) {
         m.read.Cell(Modbus_Rule_Rows, R_Mnemonic) = "x";
         m.write.Cell(Modbus_Rule_Rows, W_IP_Address) = "1.2.3.4";
       },
       {Modbus_Rule_Rows}, {Modbus_Rule_Rows}},
  };
  for (const TCase& c : cases) {
    TModbus_Rules m = Empty_Modbus_Rules();
    c.fill(m);
    const TModbus_Dropped_Rows d = Rows_Not_Saved(m);
    EXPECT_EQ(d.read, c.read) << c.name;
    EXPECT_EQ(d.write, c.write) << c.name;
    EXPECT_EQ(d.empty(), c.read.empty() && c.write.empty()) << c.name;
  }
  // Consecutive rows are joined as a range, "3-5". Lists are separated by "; ", and a list with no
  // rows is left out of the text.
  EXPECT_EQ(Rows_Not_Saved_Text({{3, 4, 5, 9}, {2}}), "Modbus Read, rows 3-5, 9; Modbus Write, rows 2");
  EXPECT_EQ(Rows_Not_Saved_Text({{}, {7, 8}}), "Modbus Write, rows 7-8");
}

TEST_F(Modbus_Rules_Test, LoadingDefaultsAndFaults) {
  TTemp_Dir dir;
  // The first row lacks Enable, Swap and SwapWord, which get defaults. The second row stops at
  // Address, so NPoint is its first missing required attribute. The XML comment in between must
  // not count as a row.
  Write_Bytes(dir / "M.xml",
              "<?xml version=\"1.0\"?><X><Modbus_Read>"
              "<row IP_Address=\"1.1.1.1\" Port=\"1\" Slave_ID=\"1\" Type=\"Coil Status\" Address=\"0\" NPoint=\"1\" "
              "PollTime=\"1\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Index_Topic=\"3\" Mnemonic=\"m\"/>"
              "<!-- a comment is not a row -->"
              "<row IP_Address=\"2.2.2.2\" Port=\"1\" Slave_ID=\"1\" Type=\"Coil Status\" Address=\"0\"/>"
              "</Modbus_Read><Modbus_Write><row/></Modbus_Write></X>");
  TModbus_Load_Result r = Load_Modbus_Rules(dir / "M.xml");
  EXPECT_EQ(r.rules.read.Cell(1, R_Enable), "Y");
  EXPECT_EQ(r.rules.read.Cell(1, R_Swap), "N");
  EXPECT_EQ(r.rules.read.Cell(1, R_SwapWord), "N");
  // The loaded row carries Index_Topic "3", yet the Topic cell reads back empty.
  EXPECT_EQ(r.rules.read.Cell(1, R_Topic), "");
  EXPECT_EQ(r.rules.read.Cell(2, R_Address), "0") << "cells before the missing attribute stay";
  EXPECT_EQ(r.error,
            "Error loading the list Modbus_Read, row 2: the required attribute NPoint is missing. "
            "The rows after it were not loaded.");
  // The error stops all further loading, so the write list's lone empty row is never read.
  EXPECT_EQ(r.rules.write.Cell(1, W_IP_Address), "") << "loading stopped before the write list";

  Write_Bytes(dir / "M.xml", "<X><Modbus_Read>&oops;</Modbus_Read></X>");
  // XML that cannot be parsed, here an undefined entity, throws TXml_Error instead of filling
  // r.error.
  EXPECT_THROW(Load_Modbus_Rules(dir / "M.xml"), TXml_Error);
}

TEST_F(Modbus_Rules_Test, MoreThan512RowsKeepsTheFirst512AndSaysSo) {
  TTemp_Dir dir;
  std::string xml = "<X><Modbus_Read/><Modbus_Write>";
  // 515 write rules with Address i, so Address "512" in row 512 proves the first 512 were kept in
  // order.
  for (int i = 1; i <= 515; ++i)
    xml += "<row IP_Address=\"1.1.1.1\" Port=\"1\" Slave_ID=\"1\" Type=\"Coil Status\" Address=\"" + std::to_string(i) +
           "\" NPoint=\"1\" PollTime=\"1\" OnChange=\"N\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Mnemonic=\"\"/>";
  Write_Bytes(dir / "M.xml", xml + "</Modbus_Write></X>");
  TModbus_Load_Result r = Load_Modbus_Rules(dir / "M.xml");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.rules.write.Cell(512, W_Address), "512");
  // Extra rules give a warning, not an error; the 512 rules loaded stay usable.
  EXPECT_EQ(r.warning, "The list Modbus_Write holds 515 rules: only the first 512 were loaded.");
}

}  // namespace
}  // namespace cfq
