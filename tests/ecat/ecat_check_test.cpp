/*
 * Tests Check_Configuration on a list of two slaves built from Good_Slave, where each case edits
 * only the second slave. The expected result is either message 0 with no arguments, meaning the
 * list passes, or one message number with its arguments. A failure's arguments start with the
 * slave's row, then the entry or object row, then the upper limit when the message has one. The
 * second test shows that only the first failure found is reported.
 */
#include <gtest/gtest.h>

#include "ecat/ecat_master.h"
#include "lang/message_table.h"

namespace cfq {
namespace {

// Every entry gets the same position and start bit, and the defaults "0" keep each entry in range.
TPD_Def PD(int entries, const std::string& position = "0", const std::string& bit = "0") {
  TPD_Def pd;
  for (int i = 0; i < entries; ++i) {
    TPD_Entry_Def e;
    e.Position = position;
    e.StartBit = bit;
    pd.Entry_List.push_back(e);
  }
  return pd;
}

// An enabled slave that passes: node address 1, two device input entries and three slot
// input entries, one output entry, and CoE objects ro, rw, wo (disabled, empty fields).
std::unique_ptr<TESI_File> Good_Slave() {
  auto s = std::make_unique<TESI_File>();
  s->NodeAddress = "1";
  s->PD_In_List.push_back(PD(2));
  s->PD_In_Slot_List.push_back(PD(1));
  s->PD_In_Slot_List.push_back(PD(2));
  s->PD_Out_List.push_back(PD(1));
  // The three objects stay disabled with empty fields, and the passes case shows they go
  // unchecked; enabling the rw one alone fails with 5414.
  for (const char* access : {"ro", "rw", "wo"}) {
    TCOE_Object o;
    o.Access = access;
    s->COE_Objects_List.push_back(o);
  }
  return s;
}

// Sets each CoE field to the largest value the cases accept: position 1999, read bit 7, write bit
// 8, times 1000000000. One step past a limit fails, for example position 2000 gives 5417, read bit
// 8 gives 5415, write bit 9 gives 5418 and time 1000000001 gives 5416.
void Fill_CoE(TCoE_User_Fields& o) {
  o.Enable = true;
  o.PositionRead = o.PositionWrite = "1999";
  o.BitAddressRead = "7";
  o.BitAddressWrite = "8";
  o.TimeRead = o.TimeWrite = "1000000000";
}

TEST(CheckConfiguration, Cases) {
  Build_Message_Table();
  struct TCase {
    const char* name;
    std::function<void(TESI_File&)> edit;
    int message;
    std::vector<int> args;
  } cases[] = {
      {"passes", [](TESI_File&) {}, 0, {}},
      {"node_0", [](TESI_File& s) { s.NodeAddress = "0"; }, 0, {}},
      {"node_65535", [](TESI_File& s) { s.NodeAddress = "65535"; }, 0, {}},
      {"node_65536", [](TESI_File& s) { s.NodeAddress = "65536"; }, 5405, {2}},
      {"node_minus_1", [](TESI_File& s) { s.NodeAddress = "-1"; }, 5405, {2}},
      {"node_text", [](TESI_File& s) { s.NodeAddress = "abc"; }, 5405, {2}},
      {"node_empty", [](TESI_File& s) { s.NodeAddress = ""; }, 5405, {2}},
      {"disabled_slave_unchecked",
       [](TESI_File& s) {
         // A disabled slave is not checked at all, so a bad node address and an empty position
         // still pass.
         s.Enable = false;
         s.NodeAddress = "abc";
         s.PD_In_List[0].Entry_List[0].Position = "";
       },
       0,
       {}},
      {"position_1999", [](TESI_File& s) { s.PD_In_List[0].Entry_List[1].Position = "1999"; }, 0, {}},
      {"position_2000", [](TESI_File& s) { s.PD_In_List[0].Entry_List[1].Position = "2000"; }, 5406, {2, 2, 1999}},
      {"third_input_empty_is_first_slot_entry", [](TESI_File& s) { s.PD_In_Slot_List[0].Entry_List[0].Position = ""; },
       5408, {2, 3, 1999}},
      {"slot_rows_run_on", [](TESI_File& s) { s.PD_In_Slot_List[1].Entry_List[1].StartBit = "8"; }, 5409, {2, 5}},
      {"start_bit_7", [](TESI_File& s) { s.PD_In_List[0].Entry_List[0].StartBit = "7"; }, 0, {}},
      {"start_bit_8", [](TESI_File& s) { s.PD_In_List[0].Entry_List[0].StartBit = "8"; }, 5407, {2, 1}},
      {"position_before_start_bit",
       [](TESI_File& s) {
         // When both values of one entry are bad, the position is reported first, so the result is
         // 5406 and not 5407.
         s.PD_In_List[0].Entry_List[0].StartBit = "x";
         s.PD_In_List[0].Entry_List[0].Position = "x";
       },
       5406, {2, 1, 1999}},
      {"inputs_before_outputs",
       [](TESI_File& s) {
         // Every input row is checked before any output. Slot rows continue after the two device
         // entries, so the second slot's first entry is row 4.
         s.PD_Out_List[0].Entry_List[0].Position = "";
         s.PD_In_Slot_List[1].Entry_List[0].StartBit = "";
       },
       5409, {2, 4}},
      {"output_position", [](TESI_File& s) { s.PD_Out_List[0].Entry_List[0].Position = "-5"; }, 5410, {2, 1, 1999}},
      {"output_start_bit", [](TESI_File& s) { s.PD_Out_List[0].Entry_List[0].StartBit = "9"; }, 5411, {2, 1}},
      {"output_slot_rows",
       [](TESI_File& s) {
         // Output slot rows continue after the one device output entry, so this slot entry is row
         // 2.
         s.PD_Out_Slot_List.push_back(PD(1, "2000"));
       },
       5412, {2, 2, 1999}},
      {"output_slot_start_bit", [](TESI_File& s) { s.PD_Out_Slot_List.push_back(PD(1, "0", "")); }, 5413, {2, 2}},
      {"coe_all_limits_pass",
       [](TESI_File& s) {
         for (std::size_t k = 0; k < s.COE_Objects_List.size(); ++k) Fill_CoE(s.COE_Objects_List.Edit(k));
       },
       0, {}},
      {"coe_rw_needs_read_position", [](TESI_File& s) { s.COE_Objects_List.Edit(1).Enable = true; }, 5414, {2, 2, 1999}},
      {"coe_read_start_bit_8",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(0));
         s.COE_Objects_List.Edit(0).BitAddressRead = "8";
       },
       5415, {2, 1}},
      {"coe_read_time",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(0));
         s.COE_Objects_List.Edit(0).TimeRead = "1000000001";
       },
       5416, {2, 1}},
      {"coe_ro_ignores_write_fields",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(0));
         s.COE_Objects_List.Edit(0).PositionWrite = "";
       },
       0, {}},
      {"coe_access_trimmed_lower_case",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(1));
         // Access is trimmed and lower-cased before use, so " ro " counts as read-only and its
         // empty TimeWrite is ignored.
         s.COE_Objects_List.Edit_Row(1).Access = " ro ";
         s.COE_Objects_List.Edit(1).TimeWrite = "";
       },
       0, {}},
      {"coe_rw_needs_write_position",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(1));
         s.COE_Objects_List.Edit(1).PositionWrite = "2000";
       },
       5417, {2, 2, 1999}},
      {"coe_write_start_bit_9",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(2));
         s.COE_Objects_List.Edit(2).BitAddressWrite = "9";
         // On a wo object only the write fields are checked, so an empty read position passes.
         s.COE_Objects_List.Edit(2).PositionRead = "";
       },
       5418, {2, 3}},
      {"coe_write_time",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(2));
         s.COE_Objects_List.Edit(2).TimeWrite = "-1";
       },
       5419, {2, 3}},
      // The compiler reads and writes an object of any other access (rwr, rww, ...), so the
      // check asks for its read and write fields too.
      {"coe_other_access_checked_as_read_write",
       [](TESI_File& s) {
         // Any access other than ro or wo needs both read and write fields, and with all of them
         // empty the read position fails first.
         s.COE_Objects_List.Edit_Row(2).Access = "rwr";
         s.COE_Objects_List.Edit(2).Enable = true;
       },
       5414, {2, 3, 1999}},
      {"coe_other_access_filled_passes",
       [](TESI_File& s) {
         Fill_CoE(s.COE_Objects_List.Edit(2));
         s.COE_Objects_List.Edit_Row(2).Access = "rww";
       },
       0, {}},
  };
  // Each case gets a fresh pair of slaves so that no edit carries over, and because only the
  // second slave is edited every failure names row 2.
  for (const auto& c : cases) {
    TDevList list;
    list.push_back(Good_Slave());
    list.push_back(Good_Slave());
    c.edit(*list[1]);
    const TEcat_Check r = Check_Configuration(list);
    EXPECT_EQ(r.Message, c.message) << c.name;
    EXPECT_EQ(r.Args, c.args) << c.name;
    if (c.message != 0) {
      // Every %d placeholder must be filled in, and the text must name the failing slave's row.
      EXPECT_EQ(r.Text.find("%d"), std::string::npos) << c.name;
      EXPECT_NE(r.Text.find("Row 2"), std::string::npos) << c.name << ": " << r.Text;
    }
  }
}

// Both slaves fail, but only the first slave's CoE error is returned. The exact text shows how the
// slave row, the object row and the limit are filled in.
TEST(CheckConfiguration, FirstFailureOnly) {
  Build_Message_Table();
  TDevList list;
  list.push_back(Good_Slave());
  list.push_back(Good_Slave());
  list[0]->COE_Objects_List.Edit(0).Enable = true;
  list[1]->NodeAddress = "x";
  const TEcat_Check r = Check_Configuration(list);
  EXPECT_EQ(r.Message, 5414);
  EXPECT_EQ(r.Text,
            "EtherCAT Master Devices List Row 1. CoE Object Row 1. Position Read Error!!! Position Read must be between 0 "
            "and 1999");
}

}  // namespace
}  // namespace cfq
