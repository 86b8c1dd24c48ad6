/*
 * Tests the slot session on a slave prepared from kDoc. Instances form one flat list across slots,
 * and the modules offered for an instance come by ident list or by class. Module choices are
 * placed and cleared on the session only. Commit checks minimum instances and rewrites the module
 * process data, with PDO and entry indexes shifted by the slot increments. Unchanged instances
 * keep their placement, and each module's init commands are added or dropped. Also tested are the
 * device choice rows and the slots command line, which saves only when every action succeeds.
 */
#include <gtest/gtest.h>

#include "lang/message_table.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "ecat/ecat_slots.h"
#include "ecat_test_util.h"
#include "esi/esi_test_util.h"

namespace cfq {
namespace {

// Builds one ESI module; the PDO and init XML are inserted as given.
std::string Module(const std::string& ident, const std::string& cls, const std::string& name, const std::string& pdos,
                   const std::string& init = "") {
  return "<Module><Type ModuleIdent=\"" + ident + "\" ModuleClass=\"" + cls + "\">T</Type><Name>" + name + "</Name>" +
         pdos + init + "</Module>";
}

// One input PDO on Sm 3 with a single 8-bit entry at the given index, subindex 1.
std::string In_Pdo(const std::string& index, const std::string& entry) {
  return "<TxPdo Sm=\"3\"><Index>" + index + "</Index><Name>P" + index + "</Name><Entry><Index>" + entry +
         "</Index><SubIndex>1</SubIndex><BitLen>8</BitLen><Name>e" + entry + "</Name><DataType>USINT</DataType></Entry></TxPdo>";
}

// A CoE init command writing 01 to the given index, subindex 1.
std::string Init(const std::string& index) {
  return "<Mailbox><CoE><InitCmd><Index>" + index + "</Index><SubIndex>1</SubIndex><Data>01</Data></InitCmd></CoE></Mailbox>";
}

// Slots, by flat instance (every instance starts free: no default module):
//   0    Head  by ident, MinInstances 1, allowed #x1, #x9 (no such module), #x2
//   1, 2 IO_0, IO_1  by class, allowed classes DI then AI
//   3    Empty  no allowed module
// Device SlotPdoIncrement 1, SlotIndexIncrement #x10.
// Modules in document order: #x1 (class DI, one input PDO, an init command), #x2 (AI),
// #x3 (DI), #x4 (class DI, no PDO).
const std::string kDoc = test::Esi_Doc(
    "<Devices><Device><Type ProductCode=\"#x1\" RevisionNo=\"#x2\">D</Type><Name>Dev</Name>"
    "<Slots SlotPdoIncrement=\"1\" SlotIndexIncrement=\"#x10\">"
    "<Slot MinInstances=\"1\" MaxInstances=\"1\"><Name>Head</Name><ModuleIdent>#x1</ModuleIdent>"
    "<ModuleIdent>#x9</ModuleIdent><ModuleIdent>#x2</ModuleIdent></Slot>"
    "<Slot MinInstances=\"0\" MaxInstances=\"2\"><Name>IO</Name><ModuleClass><Class>DI</Class></ModuleClass>"
    "<ModuleClass><Class>AI</Class></ModuleClass></Slot>"
    "<Slot MinInstances=\"0\" MaxInstances=\"1\"><Name>Empty</Name></Slot>"
    "</Slots></Device></Devices><Modules>" +
    Module("#x1", "DI", "Digital 1", In_Pdo("#x1A00", "#x6000"), Init("#x8000")) +
    Module("#x2", "AI", "Analog", In_Pdo("#x1A00", "#x6000")) + Module("#x3", "DI", "Digital 3", In_Pdo("#x1A00", "#x6000")) +
    Module("#x4", "DI", "Digital 4", "") + "</Modules>");

// Flat instance numbers: IO contributes two instances, so Empty is 3.
enum : int { kHead = 0, kIO_0 = 1, kIO_1 = 2, kEmpty = 3 };

void Prepare(TESI_File& f) {
  const TESI_Decoded r = test::Decode_Text(kDoc);
  f.Use_Decoded("t.xml", r.EtherCATInfo);
  f.DeviceIndex = 0;
  f.PrepareDevice();
}

// The offer as "Name|Ident|Class"; a module's position in this list is the row that
// Place_Module(instance, row) takes.
std::vector<std::string> Offer_Names(const TSlot_Session& s, int instance) {
  std::vector<std::string> v;
  for (const TModuleForSlot& m : s.Update_Module_List(instance)) v.push_back(m.Name + "|" + m.ModuleIdent + "|" + m.ModuleClass);
  return v;
}

// The module input PDOs: "slot.instance index entry-index @position".
std::vector<std::string> Slot_Inputs(const TESI_File& f) {
  std::vector<std::string> v;
  for (const TPD_Def& d : f.PD_In_Slot_List)
    for (const TPD_Entry_Def& e : d.Entry_List)
      v.push_back(std::to_string(d.Slot_No) + "." + std::to_string(d.Slot_InstanceNo) + " " + d.Index + " " + e.Index +
                  " @" + e.Position);
  return v;
}

class Slots : public ::testing::Test {
 protected:
  Slots() { Prepare(slave); }
  TESI_File slave;
};

// No slot has a default module, so every ModuleIdent is empty. The slot with MaxInstances 2 yields
// the two captions IO_0 and IO_1.
TEST_F(Slots, InstancesInFlatOrder) {
  TSlot_Session s(slave);
  ASSERT_EQ(s.Instance_Count(), 4);
  const std::vector<TModuleForSlot> inst = s.Instances();
  ASSERT_EQ(inst.size(), 4u);
  EXPECT_EQ(inst[kHead].ModuleName, "Head");
  EXPECT_EQ(inst[kIO_0].ModuleName, "IO_0");
  EXPECT_EQ(inst[kIO_1].ModuleName, "IO_1");
  EXPECT_EQ(inst[kEmpty].ModuleName, "Empty");
  for (const TModuleForSlot& m : inst) EXPECT_EQ(m.ModuleIdent, "") << m.ModuleName;
}

// Head offers its listed idents in list order and skips #x9, which matches no module. IO offers
// all DI modules in document order before the AI module. Instance numbers outside the flat list
// offer nothing.
TEST_F(Slots, Offers) {
  TSlot_Session s(slave);
  struct TCase {
    const char* name;
    int instance;
    std::vector<std::string> offer;
  } cases[] = {
      {"by ident: list order, unknown ident offers nothing", kHead, {"Digital 1|#x1|DI", "Analog|#x2|AI"}},
      {"by class: every module of each class in document order",
       kIO_1,
       {"Digital 1|#x1|DI", "Digital 3|#x3|DI", "Digital 4|#x4|DI", "Analog|#x2|AI"}},
      {"slot without allowed modules", kEmpty, {}},
      {"outside every slot", 4, {}},
      {"negative", -1, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Offer_Names(s, c.instance), c.offer) << c.name;
}

// Row 1 of the IO offer is Digital 3; placing a module fills Name, ident and class but keeps the
// instance caption. Row 4 is past the four offered modules, and instance 4 does not exist.
TEST_F(Slots, PlaceAndClear) {
  TSlot_Session s(slave);
  ASSERT_TRUE(s.Place_Module(kIO_0, 1));
  ASSERT_TRUE(s.Place_Module(kIO_1, 1));  // the same module twice is allowed
  TModuleForSlot m = s.Instances()[kIO_0];
  EXPECT_EQ(m.Name, "Digital 3");
  EXPECT_EQ(m.ModuleIdent, "#x3");
  EXPECT_EQ(m.ModuleClass, "DI");
  EXPECT_EQ(m.ModuleName, "IO_0") << "the caption stays";
  EXPECT_EQ(s.Instances()[kIO_1].ModuleIdent, "#x3");

  EXPECT_FALSE(s.Place_Module(kIO_0, 4)) << "no such offered row";
  EXPECT_FALSE(s.Place_Module(4, 0)) << "no such instance";
  EXPECT_TRUE(s.Clear_Instance(kIO_0));
  m = s.Instances()[kIO_0];
  EXPECT_EQ(m.Name + m.ModuleIdent + m.ModuleClass, "");

  // With nothing offered the single empty row empties the instance.
  ASSERT_TRUE(s.Place_Module(kEmpty, TModuleForSlot{"#x1", "DI", "Digital 1", ""}));
  EXPECT_FALSE(s.Place_Module(kEmpty, 1));
  EXPECT_EQ(s.Instances()[kEmpty].ModuleIdent, "#x1");
  EXPECT_TRUE(s.Place_Module(kEmpty, 0));
  EXPECT_EQ(s.Instances()[kEmpty].ModuleIdent, "");
  EXPECT_TRUE(slave.Slots_List[1].Select_Module[0].ModuleIdent.empty()) << "the slave is untouched";
}

// Head needs one module, so the check fails on slot 0 with the expected text, and Commit then
// refuses and reports no change.
TEST_F(Slots, MinimumModules) {
  Build_Message_Table();
  TSlot_Session s(slave);
  TSlot_Check c = s.Check_Conf();
  EXPECT_FALSE(c.Passed);
  EXPECT_EQ(c.Slot, 0);
  EXPECT_EQ(c.MinInstances, 1);
  EXPECT_EQ(c.Text, "Error!! the Minimun Modules selected mus be 1");
  const TSlot_Session::TResult r = s.Commit();
  EXPECT_FALSE(r.Check.Passed);
  EXPECT_FALSE(r.Changed);

  // A module without a name does not count.
  ASSERT_TRUE(s.Place_Module(kHead, TModuleForSlot{"#x1", "DI", "", ""}));
  EXPECT_FALSE(s.Check_Conf().Passed);
  ASSERT_TRUE(s.Place_Module(kHead, 0));
  EXPECT_TRUE(s.Check_Conf().Passed);
  EXPECT_EQ(s.Check_Conf().Text, "");
}

// Placements made in a session that is never committed leave the slave's slots, slot process data
// and init commands empty.
TEST_F(Slots, CancelChangesNothing) {
  {
    TSlot_Session s(slave);
    ASSERT_TRUE(s.Place_Module(kHead, 0));
    ASSERT_TRUE(s.Place_Module(kIO_0, 0));
  }
  EXPECT_TRUE(slave.Slots_List[0].Select_Module[0].ModuleIdent.empty());
  EXPECT_TRUE(slave.PD_In_Slot_List.empty());
  EXPECT_TRUE(slave.Init_Command_List.empty());
}

// Places offered modules (instance, offered row), clears instances, and commits through one
// session; returns whether the slave changed. Fails the test unless the check passes.
bool Commit_Places(TESI_File& f, const std::vector<std::pair<int, int>>& places, const std::vector<int>& clears = {}) {
  TSlot_Session s(f);
  for (const auto& [instance, row] : places) EXPECT_TRUE(s.Place_Module(instance, row));
  for (int instance : clears) EXPECT_TRUE(s.Clear_Instance(instance));
  const TSlot_Session::TResult r = s.Commit();
  EXPECT_TRUE(r.Check.Passed) << r.Check.Text;
  return r.Changed;
}

// Numbers module entry positions 1, 2, ... in list order, so later commits show which entries kept
// their placement.
void Place_All(TESI_File& f) {
  int n = 0;
  for (TPD_Def& d : f.PD_In_Slot_List)
    for (TPD_Entry_Def& e : d.Entry_List) e.Position = std::to_string(++n);
}

// Head row 0 is Digital 1, IO_0 row 1 is Digital 3, and IO_1 row 3 is Analog. Each placed module
// in flat order shifts its PDO index by 1 and its entry index by 0x10. That gives 0x1A00/0x6000,
// 0x1A01/0x6010 and 0x1A02/0x6020. Only Digital 1 carries an init command.
TEST_F(Slots, CommitUpdatesProcessDataAndInitCommands) {
  // Head #x1, IO_0 Digital 3, IO_1 Analog.
  EXPECT_TRUE(Commit_Places(slave, {{kHead, 0}, {kIO_0, 1}, {kIO_1, 3}}));
  EXPECT_EQ(Slot_Inputs(slave), (std::vector<std::string>{"0.0 0x1A00 0x6000 @", "1.0 0x1A01 0x6010 @",
                                                           "1.1 0x1A02 0x6020 @"}));
  EXPECT_EQ(slave.Slots_List[1].Select_Module[1].Name, "Analog");
  EXPECT_EQ(slave.Slots_List[1].Select_Module[1].ModuleClass, "AI");
  ASSERT_EQ(slave.Init_Command_List.size(), 1u);
  EXPECT_EQ(slave.Init_Command_List[0].Index_, "0x8000");
  Place_All(slave);

  struct TCase {
    const char* name;
    std::vector<std::pair<int, int>> places;
    std::vector<int> clears;
    bool changed;
    std::vector<std::string> inputs;
  } cases[] = {
      {"same modules again", {{kHead, 0}, {kIO_0, 1}}, {}, false,
       {"0.0 0x1A00 0x6000 @1", "1.0 0x1A01 0x6010 @2", "1.1 0x1A02 0x6020 @3"}},
      // Renumbered by position; the unchanged instances keep their placement.
      {"clear an instance", {}, {kIO_0}, true, {"0.0 0x1A00 0x6000 @1", "1.1 0x1A01 0x6010 @3"}},
      {"a different module", {{kIO_1, 0}}, {}, true, {"0.0 0x1A00 0x6000 @1", "1.1 0x1A01 0x6010 @"}},
      {"a module into a free instance before another", {{kIO_0, 3}}, {}, true,
       {"0.0 0x1A00 0x6000 @1", "1.0 0x1A01 0x6010 @", "1.1 0x1A02 0x6020 @"}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Commit_Places(slave, c.places, c.clears), c.changed) << c.name;
    EXPECT_EQ(Slot_Inputs(slave), c.inputs) << c.name;
  }
  // Analog was replaced by Digital 1 (row 0) and Analog moved to IO_0, so Head and IO_1 both hold
  // #x1.
  EXPECT_EQ(slave.Slots_List[1].Select_Module[1].Name, "Digital 1");
  EXPECT_EQ(slave.Init_Command_List.size(), 2u) << "both #x1 modules bring their init command";
}

// Head and IO_0 both hold #x1, so the second init command's index is shifted by 0x10. Clearing
// IO_0 leaves only Head's 0x8000.
TEST_F(Slots, ClearingTheOnlyModuleDropsItsInitCommand) {
  ASSERT_TRUE(Commit_Places(slave, {{kHead, 0}, {kIO_0, 0}}));
  ASSERT_EQ(slave.Init_Command_List.size(), 2u);
  EXPECT_EQ(slave.Init_Command_List[1].Index_, "0x8010") << "shifted by the index increment";
  ASSERT_TRUE(Commit_Places(slave, {}, {kIO_0}));
  ASSERT_EQ(slave.Init_Command_List.size(), 1u);
  EXPECT_EQ(slave.Init_Command_List[0].Index_, "0x8000");
}

// Removing a slot after the session was opened makes Commit throw logic_error instead of applying
// the placement.
TEST_F(Slots, CommitRefusesASlavePreparedAgain) {
  TSlot_Session s(slave);
  ASSERT_TRUE(s.Place_Module(kHead, 0));
  slave.Slots_List.pop_back();
  EXPECT_THROW(s.Commit(), std::logic_error);
}

// Product code and revision are copied as written, and a missing RevisionNo gives an empty string.
TEST(Device_Choice, RowsAsWritten) {
  const TESI_Decoded r = test::Decode_Text(test::Esi_Doc(
      "<Devices><Device><Type ProductCode=\"#x00001234\" RevisionNo=\"#x1\">A</Type><Name>First</Name></Device>"
      "<Device><Type ProductCode=\"17\">B</Type><Name>Second</Name></Device></Devices>"));
  const std::vector<TDevice_Choice> rows = Device_Choice_List(*r.EtherCATInfo);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Device_Name, "First");
  EXPECT_EQ(rows[0].Vendor_Name, "Maker");
  EXPECT_EQ(rows[0].Product_Code, "#x00001234");
  EXPECT_EQ(rows[0].Revision_Number, "#x1");
  EXPECT_EQ(rows[1].Device_Name, "Second");
  EXPECT_EQ(rows[1].Product_Code, "17");
  EXPECT_EQ(rows[1].Revision_Number, "");
}

// Runs the command-line tool through the shell with stderr merged into the captured output; the
// exit status is returned through status.
std::string Cli(const std::string& args, int& status) {
  std::string out;
  status = test::Run_Command(std::string(CFQ_CLI_PATH) + " " + args + " 2>&1", out);
  return out;
}

// Each refused run exits with 2 and leaves the master file byte for byte as saved. That holds even
// when an earlier action in the same run succeeded, as in the first case.
TEST(SlotsCommand, PlacesByIdentifierAndSavesOnlyWhenAllActionsSucceed) {
  test::TEcat_Project p;
  {
    TDevList list;
    p.Add(list, 0);
    p.Add(list, 1);
    Save_Configuration(p.master(), list);
  }
  const std::string project = "'" + p.project().string() + "' ";
  const std::string saved = test::Read_Bytes(p.master());
  int status = 0;
  struct TCase {
    const char* args;
    int status;
  } refused[] = {{"1 place:1:#x20 place:0:#x99", 2}, {"1 place:2:#x20", 2}, {"1 frob:0", 2}, {"3", 2}, {"2", 2}};
  for (const TCase& c : refused) {
    const std::string out = Cli("slots " + project + c.args, status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << out;
    EXPECT_EQ(test::Read_Bytes(p.master()), saved) << c.args;
  }

  // Module #x20 is placed into instance 1 and instance 0 is cleared. After reloading, device 0 has
  // no slot inputs and one slot output PDO on instance 1.
  std::string out = Cli("slots " + project + "1 place:1:#x20 clear:0", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Instance 1: Module_1: Out module #x20"), std::string::npos) << out;
  TDevList list;
  Load_Configuration(p.project(), list, p.cache);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0]->PD_In_Slot_List.empty());
  ASSERT_EQ(list[0]->PD_Out_Slot_List.size(), 1u);
  EXPECT_EQ(list[0]->PD_Out_Slot_List[0].Slot_InstanceNo, 1);
}

}  // namespace
}  // namespace cfq
