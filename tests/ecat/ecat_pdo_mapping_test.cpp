/*
 * Tests the PDO mapping session on a slave prepared from kDoc. The session reports PDO rows and
 * shown entries, and it enforces exclusion and shared-entry rules on selection. It offers insert
 * candidates, refuses edits to fixed PDOs and fixed entries, and removes entries by shown row.
 * Edits stay in the session's App_ fields and entry state until Commit writes them to the slave
 * and rebuilds the device process data lists. Dropping the session without committing leaves the
 * slave as it was. The last test drives the pdo-map command line and checks that the configuration
 * file is written only when every action succeeds.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ecat/ecat_pdo_mapping.h"
#include "ecat_test_util.h"
#include "esi/esi_test_util.h"
#include "lang/message_table.h"

namespace cfq {
namespace {

// Builds one 8-bit USINT entry as ESI XML; the Fixed attribute is written only when fixed is
// non-empty, so Entry("#x6000", "02", "a2", "1") gives <Entry Fixed="1"> with SubIndex 02.
std::string Entry(const std::string& index, const std::string& sub, const std::string& name,
                  const std::string& fixed = "") {
  return "<Entry" + (fixed.empty() ? std::string() : " Fixed=\"" + fixed + "\"") + "><Index>" + index +
         "</Index><SubIndex>" + sub + "</SubIndex><BitLen>8</BitLen><Name>" + name +
         "</Name><DataType>USINT</DataType></Entry>";
}

// PDO numbers: TxPdos 0..3, then RxPdos 4..5.
//   0 In A  #x1A00 Sm 3, excludes #x1A01; entries 6000:1, 6000:02 (fixed)
//   1 In B  #x1A01 no Sm; entry 6001:1
//   2 In C  #x1A02 no Sm; entries 6000:1 (shared with In A), 6002:1
//   3 In D  #x1A03 fixed PDO, no Sm; entry 6003:1
//   4 Out A #x1600 Sm 2; entry 7000:1
//   5 Out B #x1601 no Sm, excludes #x1600; entry 6001:1 (same as In B, other direction)
// Mappable inputs: Rec\A 6000:1, Rec\B 6000:2, Counter 2000:0; outputs: Setpoint 2001:0.
// One slot whose default module has an input PDO.
const std::string kDoc = test::Esi_Doc(
    "<Devices><Device><Type ProductCode=\"#x1\" RevisionNo=\"#x1\">D</Type><Name>Dev</Name>"
    "<Profile><Dictionary><DataTypes>"
    "<DataType><Name>USINT</Name><BitSize>8</BitSize></DataType>"
    "<DataType><Name>UINT</Name><BitSize>16</BitSize></DataType>"
    "<DataType><Name>REC</Name><BitSize>16</BitSize>"
    "<SubItem><SubIdx>1</SubIdx><Name>A</Name><Type>USINT</Type><BitSize>8</BitSize><Flags><PdoMapping>T</PdoMapping></Flags></SubItem>"
    "<SubItem><SubIdx>2</SubIdx><Name>B</Name><Type>USINT</Type><BitSize>8</BitSize><Flags><PdoMapping>T</PdoMapping></Flags></SubItem>"
    "</DataType></DataTypes><Objects>"
    "<Object><Index>#x6000</Index><Name>Rec</Name><Type>REC</Type><BitSize>16</BitSize></Object>"
    "<Object><Index>#x2000</Index><Name>Counter</Name><Type>UINT</Type><BitSize>16</BitSize><Flags><PdoMapping>T</PdoMapping></Flags></Object>"
    "<Object><Index>#x2001</Index><Name>Setpoint</Name><Type>UINT</Type><BitSize>16</BitSize><Flags><PdoMapping>R</PdoMapping></Flags></Object>"
    "</Objects></Dictionary></Profile>"
    "<RxPdo Sm=\"2\"><Index>#x1600</Index><Name>Out A</Name>" + Entry("#x7000", "1", "o1") + "</RxPdo>"
    "<RxPdo><Index>#x1601</Index><Name>Out B</Name><Exclude>#x1600</Exclude>" + Entry("#x6001", "1", "o2") + "</RxPdo>"
    "<TxPdo Sm=\"3\"><Index>#x1A00</Index><Name>In A</Name><Exclude>#x1A01</Exclude>" +
    Entry("#x6000", "1", "a1") + Entry("#x6000", "02", "a2", "1") + "</TxPdo>"
    "<TxPdo><Index>#x1A01</Index><Name>In B</Name>" + Entry("#x6001", "1", "b1") + "</TxPdo>"
    "<TxPdo><Index>#x1A02</Index><Name>In C</Name>" + Entry("#x6000", "1", "c1") + Entry("#x6002", "1", "c2") + "</TxPdo>"
    "<TxPdo Fixed=\"true\"><Index>#x1A03</Index><Name>In D</Name>" + Entry("#x6003", "1", "d1") + "</TxPdo>"
    "<Slots><Slot MinInstances=\"0\" MaxInstances=\"1\"><Name>S</Name><ModuleIdent Default=\"1\">#x10</ModuleIdent></Slot></Slots>"
    "</Device></Devices><Modules><Module><Type ModuleIdent=\"#x10\">M</Type><Name>Mod</Name>"
    "<TxPdo Sm=\"3\"><Index>#x1A10</Index><Name>MIn</Name>" + Entry("#x6010", "1", "m1") + "</TxPdo>"
    "</Module></Modules>");

// Session PDO numbers from the table above: TxPdos come first in document order, then RxPdos, so
// Out A is 4 and not 0.
enum : int { kInA = 0, kInB = 1, kInC = 2, kInD = 3, kOutA = 4, kOutB = 5 };

// DeviceIndex is set before PrepareDevice, and every test reads the lists that PrepareDevice fills
// (TxPdo_List, PD_In_List, PD_In_Slot_List).
void Prepare(TESI_File& f) {
  const TESI_Decoded r = test::Decode_Text(kDoc);
  f.Use_Decoded("t.xml", r.EtherCATInfo);
  f.DeviceIndex = 0;
  f.PrepareDevice();
}

// Gives every device and module entry a placement.
void Place_All(TESI_File& f) {
  // One counter runs across all three lists, so every entry gets a distinct position and mnemonic
  // ("1"/"m1", "2"/"m2", ...) and StartBit is "0"; a later comparison then shows whether a commit
  // kept or cleared the placement.
  int n = 0;
  for (auto* list : {&f.PD_In_List, &f.PD_Out_List, &f.PD_In_Slot_List})
    for (TPD_Def& d : *list)
      for (TPD_Entry_Def& e : d.Entry_List) {
        e.Position = std::to_string(++n);
        e.StartBit = "0";
        e.Mnemonic = "m" + std::to_string(n);
      }
}

// Each test gets a freshly prepared slave from the constructor, so edits never leak between tests.
class PDO_Mapping : public ::testing::Test {
 protected:
  PDO_Mapping() { Prepare(slave); }

  // Names of the rows the session currently shows for the PDO; as the tests show, removed ESI
  // entries drop out and added objects follow them.
  static std::vector<std::string> Shown(const TPDO_Mapping_Session& s, int pdo) {
    std::vector<std::string> names;
    for (const TPDO_Entry_Row& r : s.Entry_Rows(pdo)) names.push_back(r.Name);
    return names;
  }
  // Names of the dictionary objects the session offers for insertion into the PDO, in offer order;
  // the position in this list is the index Add_Candidate takes.
  static std::vector<std::string> Candidates(const TPDO_Mapping_Session& s, int pdo) {
    std::vector<std::string> names;
    for (const TPDOMapVar* v : s.Insert_Candidates(pdo)) names.push_back(v->Name);
    return names;
  }
  // Every device input entry with its placement, and the module entries.
  static std::vector<std::string> Placed(const std::vector<TPD_Def>& list) {
    std::vector<std::string> v;
    for (const TPD_Def& d : list)
      for (const TPD_Entry_Def& e : d.Entry_List) v.push_back(e.Name + "@" + e.Position + "/" + e.StartBit + "/" + e.Mnemonic);
    return v;
  }

  TESI_File slave;
};

// Rows come in PDO number order, and Selected reflects the committed selection (In A and Out A,
// the two PDOs with an Sm). The fixed In D is not editable, and In C is left out of the cases. PDO
// number 6 is past the end, so PDO returns nullptr and Select_PDO returns -1.
TEST_F(PDO_Mapping, RowsListInputsThenOutputsWithTheCommittedSelection) {
  TPDO_Mapping_Session s(slave);
  const std::vector<TPDO_Map_Row> rows = s.PDO_Rows();
  ASSERT_EQ(rows.size(), 6u);
  struct TCase {
    int pdo;
    bool selected;
    const char *name, *io, *editable;
  } cases[] = {{kInA, true, "In A", "Input", "True"},    {kInB, false, "In B", "Input", "True"},
               {kInD, false, "In D", "Input", "False"},  {kOutA, true, "Out A", "Output", "True"},
               {kOutB, false, "Out B", "Output", "True"}};
  for (const TCase& c : cases) {
    const TPDO_Map_Row& r = rows[static_cast<std::size_t>(c.pdo)];
    EXPECT_EQ(r.Selected, c.selected) << c.name;
    EXPECT_EQ(r.Name, c.name);
    EXPECT_EQ(r.IO, c.io) << c.name;
    EXPECT_EQ(r.Editable, c.editable) << c.name;
  }
  EXPECT_EQ(s.PDO(6), nullptr);
  EXPECT_EQ(s.Select_PDO(6), -1);
}

// A step either deselects or selects; a selection returns 0 on success or the message number
// listed in the case. In the "own exclude list" case, Out B is selected although it excludes the
// selected Out A. Out A is then refused after deselecting it, because the selected Out B's list
// excludes it.
TEST_F(PDO_Mapping, SelectionRules) {
  struct TStep {
    bool select;  // else deselect
    int pdo;
    int message;  // expected result of a selection
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
  } cases[] = {
      {"excluded by a selected PDO", {{true, kInB, 5728}}},
      {"excluding PDO selected second: only selected PDOs' lists count",
       {{false, kInA, 0}, {true, kInB, 0}, {true, kInA, 0}}},
      {"own exclude list not consulted", {{true, kOutB, 0}, {false, kOutA, 0}, {true, kOutA, 5728}}},
      {"shared Index/SubIndex", {{true, kInC, 5729}}},
      {"shared entry freed by deselecting", {{false, kInA, 0}, {true, kInC, 0}, {true, kInA, 5729}}},
      {"same entry in the other direction is no overlap", {{false, kInA, 0}, {true, kInB, 0}, {true, kOutB, 0}}},
      {"selecting a selected PDO", {{true, kInA, 0}}},
  };
  for (const TCase& c : cases) {
    // A new session per case starts from the committed selection, so In A and Out A begin
    // selected.
    TPDO_Mapping_Session s(slave);
    for (const TStep& st : c.steps) {
      if (!st.select) {
        s.Deselect_PDO(st.pdo);
        EXPECT_FALSE(s.PDO(st.pdo)->App_PDO_Map_Select) << c.name;
        continue;
      }
      // The earlier state is kept so that a refused selection can be checked to leave the flag
      // unchanged, while 0 (including reselecting a selected PDO) leaves it set.
      const bool was = s.PDO(st.pdo)->App_PDO_Map_Select;
      EXPECT_EQ(s.Select_PDO(st.pdo), st.message) << c.name << ", PDO " << st.pdo;
      EXPECT_EQ(s.PDO(st.pdo)->App_PDO_Map_Select, st.message == 0 || was) << c.name << ", PDO " << st.pdo;
    }
  }
}

// In C's 6000:1 overlaps In A's a1 while In A is selected. Removing a1 from In A frees 6000:1, so
// In C can then be selected.
TEST_F(PDO_Mapping, SharedEntryRemovedFirstAllowsTheOtherPDO) {
  TPDO_Mapping_Session s(slave);
  EXPECT_EQ(s.Select_PDO(kInC), 5729);
  ASSERT_TRUE(s.Remove_Entry(kInA, 0));  // a1 = 6000:1
  EXPECT_EQ(Shown(s, kInA), (std::vector<std::string>{"a2"}));
  EXPECT_EQ(s.Select_PDO(kInC), 0);

  // The entries of the PDO being selected count removed or not.
  TPDO_Mapping_Session t(slave);
  ASSERT_TRUE(t.Remove_Entry(kInC, 0));  // c1 = 6000:1, on the unselected In C
  EXPECT_EQ(t.Select_PDO(kInC), 5729);
}

// Deselecting discards the session's edits to the PDO: reselecting shows the ESI entries a1, a2
// again and leaves no added objects.
TEST_F(PDO_Mapping, DeselectAndReselectRestoresTheEsiEntries) {
  TPDO_Mapping_Session s(slave);
  ASSERT_TRUE(s.Remove_Entry(kInA, 0));
  ASSERT_TRUE(s.Add_Candidate(kInA, 0));
  EXPECT_EQ(Shown(s, kInA), (std::vector<std::string>{"a2", "Rec\\A"}));
  s.Deselect_PDO(kInA);
  EXPECT_EQ(s.Select_PDO(kInA), 0);
  EXPECT_EQ(Shown(s, kInA), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_TRUE(s.PDO(kInA)->List_AppAddPDO.empty());
}

// Rec\A (6000:1) and Rec\B (6000:2, since "02" compares as 2) are both used by In A, which leaves
// Counter. Setpoint is mappable only as R, so it is offered only to outputs.
TEST_F(PDO_Mapping, InsertCandidates) {
  TPDO_Mapping_Session s(slave);
  // In A uses 6000:1 and 6000:02; the sub-indexes compare as numbers.
  EXPECT_EQ(Candidates(s, kInA), (std::vector<std::string>{"Counter"}));
  EXPECT_EQ(Candidates(s, kOutA), (std::vector<std::string>{"Setpoint"}));
  // Candidates are offered only to a selected PDO, and adding to an unselected one fails.
  EXPECT_TRUE(Candidates(s, kInB).empty()) << "not selected";
  EXPECT_FALSE(s.Add_Candidate(kInB, 0));
  ASSERT_TRUE(s.Remove_Entry(kInA, 0));
  EXPECT_EQ(Candidates(s, kInA), (std::vector<std::string>{"Rec\\A", "Counter"})) << "a removed entry frees its object";

  // Another selected PDO of the direction takes its objects out of every PDO's offer.
  s.Deselect_PDO(kInA);
  ASSERT_EQ(s.Select_PDO(kInC), 0);
  EXPECT_EQ(Candidates(s, kInC), (std::vector<std::string>{"Rec\\B", "Counter"}));

  // An added object stays offered, so it can be added twice.
  ASSERT_TRUE(s.Add_Candidate(kInC, 1));
  ASSERT_TRUE(s.Add_Candidate(kInC, 1));
  EXPECT_EQ(Shown(s, kInC), (std::vector<std::string>{"c1", "c2", "Counter", "Counter"}));
  EXPECT_FALSE(s.Add_Candidate(kInC, 2));
  EXPECT_FALSE(s.Add_Candidate(kInC, -1));
}

// The fixed In D offers no candidates and refuses removal. Entry a2 was written with Fixed="1", so
// it cannot be removed from the editable In A either.
TEST_F(PDO_Mapping, FixedPDOAndFixedEntry) {
  TPDO_Mapping_Session s(slave);
  ASSERT_EQ(s.Select_PDO(kInD), 0);
  EXPECT_TRUE(Candidates(s, kInD).empty()) << "a fixed PDO takes no objects";
  EXPECT_FALSE(s.Remove_Entry(kInD, 0));
  EXPECT_EQ(Shown(s, kInD), (std::vector<std::string>{"d1"}));

  EXPECT_FALSE(s.Remove_Entry(kInA, 1)) << "a2 is fixed";
  EXPECT_EQ(Shown(s, kInA), (std::vector<std::string>{"a1", "a2"}));
}

// Remove_Entry's row number counts the rows currently shown, not the ESI entries. After the adds
// and removing c1, the rows are c2, Rec\B, Counter, so row 1 is Rec\B. Counter then moves to row 1
// (marked Added), and row 2 no longer exists.
TEST_F(PDO_Mapping, RemoveCountsShownRows) {
  TPDO_Mapping_Session s(slave);
  s.Deselect_PDO(kInA);
  ASSERT_EQ(s.Select_PDO(kInC), 0);
  ASSERT_TRUE(s.Add_Candidate(kInC, 0));  // Rec\B
  ASSERT_TRUE(s.Add_Candidate(kInC, 1));  // Counter
  ASSERT_TRUE(s.Remove_Entry(kInC, 0));   // c1
  // Rows now: c2, Rec\B, Counter.
  ASSERT_TRUE(s.Remove_Entry(kInC, 1));
  EXPECT_EQ(Shown(s, kInC), (std::vector<std::string>{"c2", "Counter"}));
  EXPECT_TRUE(s.Entry_Rows(kInC)[1].Added);
  EXPECT_FALSE(s.Remove_Entry(kInC, 2));
  EXPECT_TRUE(s.Remove_Entry(kInC, 1));
  EXPECT_EQ(Shown(s, kInC), (std::vector<std::string>{"c2"}));
}

// The session is destroyed without Commit. Placements, the committed selection flags and the
// committed add list of the slave all stay as they were.
TEST_F(PDO_Mapping, CancelLeavesTheSlaveUnchanged) {
  Place_All(slave);
  const std::vector<std::string> in = Placed(slave.PD_In_List), out = Placed(slave.PD_Out_List);
  {
    TPDO_Mapping_Session s(slave);
    s.Deselect_PDO(kInA);
    ASSERT_EQ(s.Select_PDO(kInB), 0);
    ASSERT_TRUE(s.Add_Candidate(kInB, 0));
    ASSERT_EQ(s.Select_PDO(kOutB), 0);
    s.Deselect_PDO(kOutA);
  }
  EXPECT_EQ(Placed(slave.PD_In_List), in);
  EXPECT_EQ(Placed(slave.PD_Out_List), out);
  EXPECT_TRUE(slave.TxPdo_List[kInA].PDO_Map_Select);
  EXPECT_FALSE(slave.TxPdo_List[kInB].PDO_Map_Select);
  EXPECT_TRUE(slave.TxPdo_List[kInB].List_AddPDO.empty());

  // A new session copies the committed state again, so none of the discarded edits reappear.
  TPDO_Mapping_Session again(slave);
  EXPECT_TRUE(again.PDO(kInA)->App_PDO_Map_Select) << "the next run starts from the committed state";
  EXPECT_TRUE(again.PDO(kInB)->List_AppAddPDO.empty());
}

// Adding Counter makes the rows a1, a2, Counter, and removing row 2 takes it out again. With no
// net change, Commit returns false and every placement survives.
TEST_F(PDO_Mapping, CommitWithoutChangeKeepsPositions) {
  Place_All(slave);
  const std::vector<std::string> in = Placed(slave.PD_In_List), out = Placed(slave.PD_Out_List);
  TPDO_Mapping_Session s(slave);
  // Changes undone within the session are no change.
  ASSERT_TRUE(s.Add_Candidate(kInA, 0));
  ASSERT_TRUE(s.Remove_Entry(kInA, 2));
  EXPECT_FALSE(s.Commit());
  EXPECT_EQ(Placed(slave.PD_In_List), in);
  EXPECT_EQ(Placed(slave.PD_Out_List), out);
}

// Each case uses its own slave. After a committing edit, the device input entries are rebuilt
// without placement. Outputs hold Out A's single entry, or none when Out A is deselected, and
// module entries keep their placement. The committed selection flags must then equal the session
// flags, and the session add list must be emptied.
TEST_F(PDO_Mapping, CommitAfterChangeRebuildsDevicePDOs) {
  struct TCase {
    const char* name;
    void (*edit)(TPDO_Mapping_Session&);
    std::vector<std::string> inputs;  // device input entries afterwards
  } cases[] = {
      {"selection", [](TPDO_Mapping_Session& s) { EXPECT_EQ(s.Select_PDO(kInD), 0); }, {"a1", "a2", "d1"}},
      {"removal", [](TPDO_Mapping_Session& s) { EXPECT_TRUE(s.Remove_Entry(kInA, 0)); }, {"a2"}},
      {"added object", [](TPDO_Mapping_Session& s) { EXPECT_TRUE(s.Add_Candidate(kInA, 0)); }, {"a1", "a2", "Counter"}},
      {"output only", [](TPDO_Mapping_Session& s) { s.Deselect_PDO(kOutA); }, {"a1", "a2"}},
  };
  for (const TCase& c : cases) {
    TESI_File f;
    Prepare(f);
    Place_All(f);
    const std::vector<std::string> slots = Placed(f.PD_In_Slot_List);
    TPDO_Mapping_Session s(f);
    c.edit(s);
    EXPECT_TRUE(s.Commit()) << c.name;
    std::vector<std::string> expect;
    for (const std::string& n : c.inputs) expect.push_back(n + "@//");
    EXPECT_EQ(Placed(f.PD_In_List), expect) << c.name;
    for (const std::string& e : Placed(f.PD_Out_List)) EXPECT_EQ(e.substr(e.find('@')), "@//") << c.name;
    EXPECT_EQ(Placed(f.PD_Out_List).size(), std::string(c.name) == "output only" ? 0u : 1u) << c.name;
    EXPECT_EQ(Placed(f.PD_In_Slot_List), slots) << c.name << ": module entries keep their placement";
    const TTxPdo& a = f.TxPdo_List[kInA];
    EXPECT_EQ(a.PDO_Map_Select, a.App_PDO_Map_Select);
    EXPECT_TRUE(a.List_AppAddPDO.empty());
  }
}

// Commit stores a removal as the Removed flag of the ESI entry. It stores an added object as a
// pointer into List_In_Elemnts_PDO, where Rec\A is element 0.
TEST_F(PDO_Mapping, CommittedStateIsWhatTheNextSessionStartsFrom) {
  {
    TPDO_Mapping_Session s(slave);
    ASSERT_TRUE(s.Remove_Entry(kInA, 0));
    ASSERT_TRUE(s.Add_Candidate(kInA, 0));
    ASSERT_TRUE(s.Commit());
  }
  EXPECT_TRUE(slave.TxPdo_List[kInA].EntryList[0].Removed);
  ASSERT_EQ(slave.TxPdo_List[kInA].List_AddPDO.size(), 1u);
  EXPECT_EQ(slave.TxPdo_List[kInA].List_AddPDO[0], &slave.List_In_Elemnts_PDO[0]);
  // A session opened after the commit shows the committed edits, and committing it unchanged
  // returns false.
  TPDO_Mapping_Session s(slave);
  EXPECT_EQ(Shown(s, kInA), (std::vector<std::string>{"a2", "Rec\\A"}));
  EXPECT_FALSE(s.Commit());
}

// Shrinking TxPdo_List after the session was opened makes Commit throw logic_error instead of
// writing into the changed slave.
TEST_F(PDO_Mapping, CommitRefusesASlavePreparedAgain) {
  TPDO_Mapping_Session s(slave);
  slave.TxPdo_List.pop_back();
  EXPECT_THROW(s.Commit(), std::logic_error);
}

// Runs the command-line tool through the shell with stderr merged into the captured output; the
// exit status is returned through status.
std::string Cli(const std::string& args, int& status) {
  std::string out;
  status = test::Run_Command(std::string(CFQ_CLI_PATH) + " " + args + " 2>&1", out);
  return out;
}

// The arguments are the quoted project path, device 1, and then actions applied in order. Status 1
// marks an action that parsed but failed, and status 2 marks a bad PDO number or an unparsable
// action. In every refused case the master file must keep its saved bytes, even when earlier
// actions succeeded.
TEST(PdoMapCommand, EditsInOrderAndSavesOnlyWhenAllActionsSucceed) {
  test::TEcat_Project p;
  {
    TDevList list;
    p.Add(list, 0);
    Save_Configuration(p.master(), list);
  }
  Build_Message_Table();
  const std::string project = "'" + p.project().string() + "' 1 ";
  const std::string saved = test::Read_Bytes(p.master());
  int status = 0;
  // PDOs of the coupler: 0 In #x1A00 (selected), 1 Extra #x1A01, 2 Out #x1600 (fixed).
  struct TCase {
    const char* args;
    int status;
    std::string says;
  } refused[] = {{"select:1 remove:2:0", 1, "nothing removed"},
                 {"add:1:0", 1, "no such candidate"},
                 {"select:3", 2, "no such PDO"},
                 {"select:1 frob:1", 2, "unknown action"},
                 {"remove:0:x", 2, "unknown action"}};
  for (const TCase& c : refused) {
    const std::string out = Cli("pdo-map " + project + c.args, status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    EXPECT_EQ(test::Read_Bytes(p.master()), saved) << c.args;
  }

  // All three actions succeed, so the configuration is saved; reloading it shows the input lists
  // rebuilt with two PDOs and the added Counter.
  std::string out = Cli("pdo-map " + project + "select:1 add:1:0 remove:0:1", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("PDO 1: [Y] Extra"), std::string::npos) << out;
  TDevList list;
  Load_Configuration(p.project(), list, p.cache);
  ASSERT_EQ(list.size(), 1u);
  const TESI_File& f = *list[0];
  ASSERT_EQ(f.PD_In_List.size(), 2u);
  std::vector<std::string> names;
  for (const TPD_Def& d : f.PD_In_List)
    for (const TPD_Entry_Def& e : d.Entry_List) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"I1", "X", "Counter"}));
}

}  // namespace
}  // namespace cfq
