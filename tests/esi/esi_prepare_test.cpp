/*
 * Drives TESI_File from a decoded document to prepared lists and checks the results: device and
 * slot PDO lists, slot instances with their default modules, init commands, CoE rows and the
 * variables that may be mapped into PDOs. Each test builds an ESI document with small string
 * helpers, passes the decoded tree to Use_Decoded, picks DeviceIndex and calls PrepareDevice.
 * Later calls such as Create_List_PDO_In, Add_PD_Slot, CalcNewIndex or Prepare_Init_Command
 * rebuild parts of that state. Several TESI_File objects may share one decoded tree without
 * changing it or each other. Limit_Reached shows whether bounds on counts, sizes and type
 * recursion were hit, and real files are tried when a corpus is present.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "esi/esi_file.h"
#include "esi_test_util.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::Decode_Text;
using test::Esi_Doc;

// A slave of device 0 of `xml`, prepared.
TESI_File Prepared(const std::string& xml) {
  const TESI_Decoded r = Decode_Text(xml);
  TESI_File f;
  f.Use_Decoded("t.xml", r.EtherCATInfo);
  f.DeviceIndex = 0;
  // PrepareDevice is expected to report success for every document built here, including ones
  // where no device matches.
  EXPECT_TRUE(f.PrepareDevice());
  return f;
}

// Wraps the body in a single Device; modules go after Devices in the description, where slots look
// them up by identifier or class.
std::string Device(const std::string& body, const std::string& modules = "") {
  return Esi_Doc("<Devices><Device>" + body + "</Device></Devices>" + modules);
}

// Every entry is 16 bits of UINT; an empty sub argument produces an empty SubIndex element.
std::string Entry(const std::string& index, const std::string& sub = "1", const std::string& name = "E") {
  return "<Entry><Index>" + index + "</Index><SubIndex>" + sub + "</SubIndex><BitLen>16</BitLen><Name>" + name +
         "</Name><DataType>UINT</DataType></Entry>";
}

// Flattens index texts so a whole list can be compared in one expectation.
std::vector<std::string> Indexes(const std::vector<TPD_Def>& list) {
  std::vector<std::string> v;
  for (const TPD_Def& d : list) v.push_back(d.Index);
  return v;
}

std::vector<std::string> Entry_Indexes(const std::vector<TPD_Def>& list) {
  std::vector<std::string> v;
  for (const TPD_Def& d : list)
    for (const TPD_Entry_Def& e : d.Entry_List) v.push_back(e.Index);
  return v;
}

TEST(Esi_Prepare, IndexNumbersAndTexts) {
  struct TCase {
    const char* text;
    std::int32_t number;
  } cases[] = {{"#x10", 16}, {"#X1a", 26}, {"0x10", 16}, {"16", 16}, {"", -1}, {"#x", -1}, {"1#x0", -1}, {"#xFFFFFFFF", -1}};
  // #x, #X and 0x read as hex and bare digits as decimal. An empty text, a prefix without digits,
  // a prefix after a digit, or a value above the signed 32-bit range gives back the default -1.
  for (const TCase& c : cases) EXPECT_EQ(Esi_Index_Number(c.text, -1), c.number) << c.text;
  // Texts are upper-case hex with an 0x prefix, padded to at least four digits.
  EXPECT_EQ(Esi_Index_Text(0x1A), "0x001A");
  EXPECT_EQ(Esi_Index_Text(0x1A00), "0x1A00");
  EXPECT_EQ(Esi_Index_Text(0x12345), "0x12345");
  // -1 is shown as its 32-bit pattern; likewise only the low 32 bits of 0x100000010 remain.
  EXPECT_EQ(Esi_Index_Text(-1), "0xFFFFFFFF");
  EXPECT_EQ(Esi_Index_Text(0x100000010LL), "0x0010") << "32-bit values, as the device keeps them";
}

TEST(Esi_Prepare, DevicePdos) {
  // Inputs come from three TxPdos: an ordinary one with two entries, one without entries and one
  // without Sm. Outputs come from three RxPdos with different Fixed and Mandatory spellings, the
  // last on Sm 3.
  TESI_File f = Prepared(Device(
      "<TxPdo Fixed=\"true\" Mandatory=\"1\" Sm=\"3\"><Index>#x1a00</Index><Name>In</Name>" + Entry("#x6000") +
      Entry("#x6000", "2") + "</TxPdo>"
      "<TxPdo Sm=\"3\"><Index>#x1a01</Index><Name>Empty</Name></TxPdo>"
      "<TxPdo><Index>#x1a02</Index><Name>No Sm</Name>" + Entry("#x6010") + "</TxPdo>"
      "<RxPdo Fixed=\"true\" Sm=\"2\"><Index>#x1600</Index>" + Entry("#x7000") + "</RxPdo>"
      "<RxPdo Fixed=\"1\" Mandatory=\"true\" Sm=\"2\"><Index>#x1601</Index>" + Entry("#x7010") + "</RxPdo>"
      "<RxPdo Sm=\"3\"><Index>#x1602</Index>" + Entry("#x7020") + "</RxPdo>"));
  ASSERT_EQ(f.PD_In_List.size(), 1u) << "an empty PDO and one without Sm are left out";
  const TPD_Def& in = f.PD_In_List[0];
  EXPECT_EQ(in.Index, "#x1a00") << "device PDOs keep their index as written";
  EXPECT_EQ(in.OrigIndex, "#x1a00");
  EXPECT_EQ(in.Name, "In");
  EXPECT_EQ(in.Fixed, 1) << "TxPdo flags are true/false words";
  // Mandatory was written 1, not true, and still reads as 1 for a TxPdo.
  EXPECT_EQ(in.Mandatory, 1);
  EXPECT_FALSE(in.Is_Slot);
  ASSERT_EQ(in.Entry_List.size(), 2u);
  EXPECT_EQ(in.Entry_List[1].Index, "#x6000");
  EXPECT_EQ(in.Entry_List[1].SubIndex, "2");
  EXPECT_EQ(in.Entry_List[1].Datatype, "UINT");
  EXPECT_EQ(in.Entry_List[1].Bit_Len, "16");
  // Preparation selects only the PDO it put into PD_In_List, so the empty one and the one without
  // Sm start unselected.
  EXPECT_EQ((std::vector<bool>{f.TxPdo_List[0].PDO_Map_Select, f.TxPdo_List[1].PDO_Map_Select,
                               f.TxPdo_List[2].PDO_Map_Select}),
            (std::vector<bool>{true, false, false}));

  ASSERT_EQ(f.PD_Out_List.size(), 2u) << "RxPdos need Sm 2";
  EXPECT_EQ(f.PD_Out_List[0].Fixed, 0) << "RxPdo flags are numbers: true is not one";
  EXPECT_EQ(f.PD_Out_List[1].Fixed, 1);
  EXPECT_EQ(f.PD_Out_List[1].Mandatory, 0);
  // The flag adds the slot PDOs' entries to the count; with no slots, both calls count only the
  // device's two entries.
  EXPECT_EQ(f.GetPDInputEntryNum(false), 2);
  EXPECT_EQ(f.GetPDOutputEntryNum(true), 2);
}

TEST(Esi_Prepare, PdoSelectionRebuildsWithRemovedEntriesAndAddedVariables) {
  // The device has one input PDO with entries A and B, an input PDO without Sm, and dictionary
  // object 0x6020 mapped for inputs, which becomes the single mappable input variable.
  TESI_File f = Prepared(Device(
      "<TxPdo Sm=\"3\"><Index>#x1a00</Index>" + Entry("#x6000", "1", "A") + Entry("#x6000", "2", "B") + "</TxPdo>"
      "<TxPdo><Index>#x1a01</Index>" + Entry("#x6010", "1", "C") + "</TxPdo>"
      "<RxPdo Fixed=\"true\" Sm=\"2\"><Index>#x1600</Index>" + Entry("#x7000") + "</RxPdo>"
      "<Profile><Dictionary><DataTypes><DataType><Name>UINT</Name><BitSize>16</BitSize></DataType></DataTypes>"
      "<Objects><Object><Index>#x6020</Index><Name>Extra</Name><Type>UINT</Type><BitSize>16</BitSize>"
      "<Flags><PdoMapping>T</PdoMapping></Flags></Object></Objects></Dictionary></Profile>"));
  ASSERT_EQ(f.List_In_Elemnts_PDO.size(), 1u);
  // Marking an entry Removed and pointing List_AddPDO at a mappable variable are edits that show
  // only after Delete_List_PDO_In and Create_List_PDO_In rebuild the list.
  f.TxPdo_List[0].EntryList[0].Removed = true;
  f.TxPdo_List[0].List_AddPDO.push_back(&f.List_In_Elemnts_PDO[0]);
  f.TxPdo_List[1].PDO_Map_Select = true;  // the PDO without Sm, selected by the user
  f.Delete_List_PDO_In();
  f.Create_List_PDO_In();
  ASSERT_EQ(f.PD_In_List.size(), 2u);
  ASSERT_EQ(f.PD_In_List[0].Entry_List.size(), 2u);
  // A was removed and B stays; the added variable follows the PDO's own entries.
  EXPECT_EQ(f.PD_In_List[0].Entry_List[0].Name, "B");
  const TPD_Entry_Def& added = f.PD_In_List[0].Entry_List[1];
  EXPECT_EQ(added.Name, "Extra");
  EXPECT_EQ(added.Index, "#x6020");
  EXPECT_EQ(added.OrigIndex, "#x6020");
  // The object has no sub-items, so its variable has sub-index 0, and the index texts stay as
  // written because device PDOs are not renumbered.
  EXPECT_EQ(added.SubIndex, "0");
  EXPECT_EQ(added.Datatype, "UINT");
  EXPECT_EQ(added.Bit_Len, "16");
  // Selection overrides the Sm rule used at preparation, so the PDO without Sm is now built.
  EXPECT_EQ(f.PD_In_List[1].Index, "#x1a01");

  f.TxPdo_List[1].PDO_Map_Select = false;
  f.TxPdo_List[0].EntryList[1].Removed = true;
  f.TxPdo_List[0].List_AddPDO.clear();
  f.Delete_List_PDO_In();
  f.Create_List_PDO_In();
  ASSERT_EQ(f.PD_In_List.size(), 1u) << "a selected PDO with every entry removed stays";
  EXPECT_TRUE(f.PD_In_List[0].Entry_List.empty());

  // The RxPdo written Fixed="true" rebuilds with Fixed 0, as it had at preparation.
  f.Delete_List_PDO_Out();
  f.Create_List_PDO_Out();
  ASSERT_EQ(f.PD_Out_List.size(), 1u);
  EXPECT_EQ(f.PD_Out_List[0].Fixed, 0);
}

TEST(Esi_Prepare, SlavesOfOneDocumentKeepTheirOwnState) {
  // Both files use one decoded tree, so preparation must give each its own copy of the PDO lists.
  const TESI_Decoded r = Decode_Text(Device("<TxPdo Sm=\"3\"><Index>#x1a00</Index>" + Entry("#x6000") + "</TxPdo>"));
  TESI_File a, b;
  a.Use_Decoded("t.xml", r.EtherCATInfo);
  b.Use_Decoded("t.xml", r.EtherCATInfo);
  a.DeviceIndex = b.DeviceIndex = 0;
  a.PrepareDevice();
  b.PrepareDevice();
  // Edits to a's lists must reach neither b's rebuilt list nor the decoded device.
  a.TxPdo_List[0].EntryList[0].Removed = true;
  a.TxPdo_List[0].PDO_Map_Select = false;
  b.Delete_List_PDO_In();
  b.Create_List_PDO_In();
  ASSERT_EQ(b.PD_In_List.size(), 1u);
  EXPECT_EQ(b.PD_In_List[0].Entry_List.size(), 1u);
  EXPECT_FALSE(r.EtherCATInfo->Descriptions->Devices[0].TxPdo_List[0].EntryList[0].Removed);

  // After a move, List_AddPDO and Device() must still work, and Device() points into the shared
  // tree.
  TESI_File moved = std::move(a);
  moved.TxPdo_List[0].List_AddPDO.clear();  // still a usable slave after a move
  EXPECT_EQ(moved.Device(), &r.EtherCATInfo->Descriptions->Devices[0]);
}

TEST(Esi_Prepare, WithoutADeviceNothingIsPrepared) {
  // -1 and 1 both lie outside the single device of this document.
  const TESI_Decoded r = Decode_Text(Device("<TxPdo Sm=\"3\"><Index>#x1a00</Index>" + Entry("#x6000") + "</TxPdo>"));
  for (int index : {-1, 1}) {
    TESI_File f;
    f.Use_Decoded("t.xml", r.EtherCATInfo);
    f.DeviceIndex = index;
    // An out-of-range index still reports success but prepares nothing.
    EXPECT_TRUE(f.PrepareDevice());
    EXPECT_TRUE(f.PD_In_List.empty() && f.Slots_List.empty() && f.COE_Objects_List.empty()) << index;
  }
  TESI_File none;
  // With no document at all the same holds, and module lookups find nothing.
  EXPECT_TRUE(none.PrepareDevice());
  EXPECT_EQ(none.GetModuleByModuleIdent("#x1"), nullptr);
}

// ---- slots and modules -------------------------------------------------------------------------

// A module with one input PDO (and optionally init commands).
std::string Module(const std::string& ident, const std::string& pdo_index, const std::string& entry_index,
                   const std::string& extra = "", const std::string& cls = "") {
  // Every module made here has one Fixed="1" TxPdo on Sm 3 with a single entry, so each placed
  // instance adds exactly one input PDO.
  return "<Module><Type ModuleIdent=\"" + ident + "\" ModuleClass=\"" + cls + "\">T</Type><Name>Mod " + ident +
         "</Name><TxPdo Sm=\"3\" Fixed=\"1\"><Index>" + pdo_index + "</Index><Name>P</Name>" + Entry(entry_index) +
         "</TxPdo>" + extra + "</Module>";
}

TEST(Esi_Prepare, SlotCaptionsDefaultsAndAllowedModules) {
  // Slot 0 has two Default="1" identifiers, slot 1 has a Default="true" one, slot 2 picks by class
  // and slot 3 has a negative count. Module #x2 carries class K, and a third module has a class
  // but no identifier.
  TESI_File f = Prepared(Device(
      "<Slots><Slot MinInstances=\"1\" MaxInstances=\"1\"><Name>Module</Name>"
      "<ModuleIdent Default=\"1\">#x1</ModuleIdent><ModuleIdent Default=\"1\">#x2</ModuleIdent><ModuleIdent>#x3</ModuleIdent></Slot>"
      "<Slot MaxInstances=\"3\"><Name>Module</Name><ModuleIdent>#x1</ModuleIdent><ModuleIdent>#x2</ModuleIdent>"
      "<ModuleIdent Default=\"true\">#x3</ModuleIdent></Slot>"
      "<Slot MaxInstances=\"2\"><Name>C</Name><ModuleClass><Class>Cl</Class></ModuleClass></Slot>"
      "<Slot MaxInstances=\"-2\"><Name>Neg</Name></Slot></Slots>",
      "<Modules>" + Module("#x1", "#x1a00", "#x6000") + Module("#x2", "#x1a00", "#x6000", "", "K") +
          "<Module><Type ModuleClass=\"Cl\"/><Name>No ident</Name></Module></Modules>"));
  ASSERT_EQ(f.Slots_List.size(), 4u);
  const TSlot_Def& s0 = f.Slots_List[0];
  EXPECT_EQ(s0.MinInstances, 1);
  EXPECT_EQ(s0.MaxInstances, 1);
  ASSERT_EQ(s0.Select_Module.size(), 1u);
  // With one instance, the caption is the slot's name without a suffix.
  EXPECT_EQ(s0.Select_Module[0].ModuleName, "Module");
  EXPECT_EQ(s0.Select_Module[0].ModuleIdent, "#x2") << "the last default wins";
  EXPECT_EQ(s0.Select_Module[0].ModuleClass, "K");
  EXPECT_EQ(s0.Select_Module[0].Name, "Mod #x2");
  // ModuleIdent is true for a slot that lists identifiers, and Module_List keys those identifiers
  // in the order written.
  EXPECT_TRUE(s0.ModuleIdent);
  ASSERT_EQ(s0.Module_List.size(), 3u);
  EXPECT_EQ(s0.Module_List.Key(2), "#x3");

  const TSlot_Def& s1 = f.Slots_List[1];
  ASSERT_EQ(s1.Select_Module.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const TModuleForSlot& m = s1.Select_Module[static_cast<std::size_t>(i)];
    // With several instances, each caption gets _ and its zero-based instance number.
    EXPECT_EQ(m.ModuleName, "Module_" + std::to_string(i));
    EXPECT_EQ(m.ModuleIdent, "") << "no default: Default must be exactly 1";
    EXPECT_EQ(m.Name, "") << "an empty identifier names no module, not the module without one";
    EXPECT_EQ(m.ModuleClass, "");
  }
  // A slot that lists classes keys Module_List by class instead.
  EXPECT_FALSE(f.Slots_List[2].ModuleIdent);
  ASSERT_EQ(f.Slots_List[2].Module_List.size(), 1u);
  EXPECT_EQ(f.Slots_List[2].Module_List.Key(0), "Cl");
  EXPECT_EQ(f.Slots_List[3].MaxInstances, 0) << "a negative count is no instance";
  // Instances add up over all slots: 1 + 3 + 2 + 0 = 6.
  EXPECT_EQ(f.Get_InstanceSlot_Number(), 6);
  ASSERT_EQ(f.PD_In_Slot_List.size(), 1u) << "only the filled instance brings PDOs";
  EXPECT_EQ(f.PD_In_Slot_List[0].Slot_No, 0);
  // Looked up by its class text Cl, the module without an identifier is found; the lookup is
  // case-sensitive.
  EXPECT_EQ(f.GetModuleByName("Cl", false)->Name, "No ident");
  EXPECT_EQ(f.GetModuleByName("cl", false), nullptr);
}

TEST(Esi_Prepare, FlatInstanceNumbers) {
  // Two slots of 2 and 3 instances give five flat instance numbers, 0 to 4.
  TESI_File f = Prepared(Device("<Slots><Slot MaxInstances=\"2\"><Name>A</Name></Slot>"
                                "<Slot MaxInstances=\"3\"><Name>B</Name></Slot></Slots>"));
  struct TCase {
    int flat, slot, instance;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}, {4, 1, 2}, {5, -1, 0}, {-1, -1, 0}};
  for (const TCase& c : cases) {
    // instance starts at 99 to show that an unknown flat number still resets it to 0 while the
    // call returns -1.
    int instance = 99;
    EXPECT_EQ(f.Get_Slot_by_Instance_Index(c.flat, instance), c.slot) << c.flat;
    EXPECT_EQ(instance, c.instance) << c.flat;
  }
}

TEST(Esi_Prepare, ModulePdosAreShiftedByDeviceAndSlotIncrements) {
  // Each PDO and its entries move by the sum of the device's and the slot's increments, times the
  // PDO's position in the slot list. In the case "device and slot add up", the steps are 1 + 2 = 3
  // and 0x10 + 0x100 = 0x110, so position 2 lands at 0x1A06 and 0x6220.
  struct TCase {
    const char* name;
    const char* device_incs;
    const char* slot_incs;
    std::vector<std::string> pdos, entries;
  } cases[] = {
      {"device", "SlotPdoIncrement=\"1\" SlotIndexIncrement=\"#x10\"", "",
       {"0x1A00", "0x1A01", "0x1A02"}, {"0x6000", "0x6010", "0x6020"}},
      {"device and slot add up", "SlotPdoIncrement=\"1\" SlotIndexIncrement=\"#x10\"",
       "SlotPdoIncrement=\"2\" SlotIndexIncrement=\"#x100\"", {"0x1A00", "0x1A03", "0x1A06"},
       {"0x6000", "0x6110", "0x6220"}},
      {"none", "", "", {"0x1A00", "0x1A00", "0x1A00"}, {"0x6000", "0x6000", "0x6000"}},
      {"zero and negative are no increment", "SlotPdoIncrement=\"0\" SlotIndexIncrement=\"-16\"", "", {"0x1A00", "0x1A00", "0x1A00"},
       {"0x6000", "0x6000", "0x6000"}},
  };
  for (const TCase& c : cases) {
    TESI_File f = Prepared(Device(std::string("<Slots ") + c.device_incs + "><Slot MaxInstances=\"3\" " + c.slot_incs +
                                      "><Name>S</Name><ModuleIdent Default=\"1\">#x1</ModuleIdent></Slot></Slots>",
                                  "<Modules>" + Module("#x1", "#x1A00", "#x6000") + "</Modules>"));
    EXPECT_EQ(Indexes(f.PD_In_Slot_List), c.pdos) << c.name;
    EXPECT_EQ(Entry_Indexes(f.PD_In_Slot_List), c.entries) << c.name;
    ASSERT_EQ(f.PD_In_Slot_List.size(), 3u) << c.name;
    // Shifted indexes are written through Esi_Index_Text, while OrigIndex keeps the text as
    // written.
    EXPECT_EQ(f.PD_In_Slot_List[2].OrigIndex, "#x1A00");
    EXPECT_EQ(f.PD_In_Slot_List[2].Entry_List[0].OrigIndex, "#x6000");
    // Slot PDOs are marked Is_Slot, carry their instance number, and read the module's Fixed="1"
    // as 1.
    EXPECT_EQ(f.PD_In_Slot_List[2].Slot_InstanceNo, 2);
    EXPECT_TRUE(f.PD_In_Slot_List[2].Is_Slot);
    EXPECT_EQ(f.PD_In_Slot_List[2].Fixed, 1);
    // CalcNewIndex recomputes every shift from OrigIndex, so running it on freshly prepared lists
    // must change nothing.
    f.CalcNewIndex();
    EXPECT_EQ(Indexes(f.PD_In_Slot_List), c.pdos) << c.name << ": renumbering agrees with preparation";
    EXPECT_EQ(Entry_Indexes(f.PD_In_Slot_List), c.entries) << c.name;
  }
}

TEST(Esi_Prepare, ModulePdosDirectionsAndGapEntries) {
  // Each of the two instances holds a Sm 3 TxPdo with a gap entry of index 0, a TxPdo on Sm 2, an
  // empty Sm 3 TxPdo and one RxPdo.
  TESI_File f = Prepared(Device(
      "<Slots SlotPdoIncrement=\"1\" SlotIndexIncrement=\"16\"><Slot MaxInstances=\"2\"><Name>S</Name>"
      "<ModuleIdent Default=\"1\">#x1</ModuleIdent></Slot></Slots>",
      "<Modules><Module><Type ModuleIdent=\"#x1\"/>"
      "<TxPdo Sm=\"3\" Fixed=\"true\"><Index>#x1a00</Index>" + Entry("0", "") + Entry("#x6000") + "</TxPdo>"
      "<TxPdo Sm=\"2\"><Index>#x1a01</Index>" + Entry("#x6000") + "</TxPdo>"
      "<TxPdo Sm=\"3\"><Index>#x1a02</Index></TxPdo>"
      "<RxPdo Sm=\"2\" Mandatory=\"1\"><Index>#x1600</Index>" + Entry("#x7000") + "</RxPdo></Module></Modules>"));
  // Only the first TxPdo of each instance enters the input list; the one on Sm 2 and the empty one
  // are left out.
  EXPECT_EQ(Indexes(f.PD_In_Slot_List), (std::vector<std::string>{"0x1A00", "0x1A01"}));
  // The second instance's PDO is at position 1, so its entries move by 16, including the gap at 0.
  EXPECT_EQ(Entry_Indexes(f.PD_In_Slot_List), (std::vector<std::string>{"0x0000", "0x6000", "0x0010", "0x6010"}))
      << "gap entries move too";
  EXPECT_EQ(f.PD_In_Slot_List[0].Fixed, 0) << "module PDO flags are numbers";
  // RxPdos go to the output list and are shifted the same way.
  EXPECT_EQ(Indexes(f.PD_Out_Slot_List), (std::vector<std::string>{"0x1600", "0x1601"}));
  EXPECT_EQ(f.PD_Out_Slot_List[0].Mandatory, 1);
  // The slot PDOs hold four entries and the device's own PDOs none.
  EXPECT_EQ(f.GetPDInputEntryNum(true), 4);
  EXPECT_EQ(f.GetPDInputEntryNum(false), 0);
}

TEST(Esi_Prepare, ModulePlacedBetweenSlotsIsInsertedAndRenumbered) {
  // There are four one-instance slots: S0 and S3 default to module #x1, S1 and S2 are empty, and
  // S3 adds 4 to the device's PDO increment of 1.
  TESI_File f = Prepared(Device(
      "<Slots SlotPdoIncrement=\"1\" SlotIndexIncrement=\"16\">"
      "<Slot MaxInstances=\"1\"><Name>S0</Name><ModuleIdent Default=\"1\">#x1</ModuleIdent></Slot>"
      "<Slot MaxInstances=\"1\"><Name>S1</Name><ModuleIdent>#x1</ModuleIdent></Slot>"
      "<Slot MaxInstances=\"1\"><Name>S2</Name><ModuleIdent>#x2</ModuleIdent></Slot>"
      "<Slot MaxInstances=\"1\" SlotPdoIncrement=\"4\"><Name>S3</Name><ModuleIdent Default=\"1\">#x1</ModuleIdent></Slot></Slots>",
      "<Modules>" + Module("#x1", "#x1A00", "#x6000") +
          "<Module><Type ModuleIdent=\"#x2\"/><TxPdo Sm=\"3\"><Index>#x1A40</Index>" + Entry("#x6400") +
          "</TxPdo><TxPdo Sm=\"3\"><Index>#x1A41</Index>" + Entry("#x6410") + "</TxPdo></Module></Modules>"));
  // S3's PDO is second in the list, so it moves by 1 × (1 + 4) to 0x1A05.
  EXPECT_EQ(Indexes(f.PD_In_Slot_List), (std::vector<std::string>{"0x1A00", "0x1A05"}));
  int in = 0, out = 0;
  // As these calls show, slot 2's answer is the input position of the first PDO of a later slot,
  // here S3's at 1. With no output PDOs, and with none after slot 3, the answer is -1.
  f.GetStartIndexSlotPD(2, 0, in, out);
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, -1);
  f.GetStartIndexSlotPD(3, 0, in, out);
  EXPECT_EQ(in, -1);

  // The slot's selection is set by hand to match the identifier given to Add_PD_Slot.
  f.Slots_List[2].Select_Module[0].ModuleIdent = "#x2";
  EXPECT_TRUE(f.Add_PD_Slot(2, 0, "#x2"));
  EXPECT_EQ(Indexes(f.PD_In_Slot_List), (std::vector<std::string>{"0x1A00", "0x1A40", "0x1A41", "0x1A05"}))
      << "inserted unshifted, in slot order";
  f.CalcNewIndex();
  // Positions 1, 2 and 3 now hold slot 2's two PDOs and S3's: 0x1A40 + 1, 0x1A41 + 2 and 0x1A00 +
  // 3 × 5, with entries moved by 16 per position.
  EXPECT_EQ(Indexes(f.PD_In_Slot_List), (std::vector<std::string>{"0x1A00", "0x1A41", "0x1A43", "0x1A0F"}));
  EXPECT_EQ(Entry_Indexes(f.PD_In_Slot_List), (std::vector<std::string>{"0x6000", "0x6410", "0x6430", "0x6030"}));
  std::vector<int> slots;
  for (const TPD_Def& d : f.PD_In_Slot_List) slots.push_back(d.Slot_No);
  EXPECT_EQ(slots, (std::vector<int>{0, 2, 2, 3}));

  // Removing slot 2's PDOs and renumbering restores the earlier list.
  EXPECT_TRUE(f.Delete_PD_Slot(2, 0));
  f.CalcNewIndex();
  EXPECT_EQ(Indexes(f.PD_In_Slot_List), (std::vector<std::string>{"0x1A00", "0x1A05"}));
  EXPECT_FALSE(f.Add_PD_Slot(1, 0, "#x9")) << "no such module";
  EXPECT_EQ(f.PD_In_Slot_List.size(), 2u);
}

TEST(Esi_Prepare, InitCommandsModulesFirstEachShifted) {
  const std::string cmds =
      "<Mailbox><CoE><InitCmd><Index>#x8000</Index><SubIndex>1</SubIndex><Data>0100</Data></InitCmd>"
      "<InitCmd><Index>#x8000</Index><SubIndex>2</SubIndex><Data>02</Data></InitCmd></CoE></Mailbox>";
  // The device increment is 16 and slot B adds 0x100. Module #x1 brings two init commands, #x2 an
  // empty mailbox, and the device one command of its own.
  TESI_File f = Prepared(Device(
      "<Mailbox><CoE><InitCmd><Index>#x1c12</Index><SubIndex>0</SubIndex><Data>00</Data></InitCmd></CoE></Mailbox>"
      "<Slots SlotIndexIncrement=\"16\"><Slot MaxInstances=\"1\"><Name>A</Name><ModuleIdent Default=\"1\">#x1</ModuleIdent></Slot>"
      "<Slot MaxInstances=\"2\" SlotIndexIncrement=\"#x100\"><Name>B</Name><ModuleIdent Default=\"1\">#x1</ModuleIdent></Slot>"
      "<Slot MaxInstances=\"1\"><Name>C</Name><ModuleIdent Default=\"1\">#x2</ModuleIdent></Slot></Slots>",
      "<Modules>" + Module("#x1", "#x1A00", "#x6000", cmds) + Module("#x2", "#x1A00", "#x6000", "<Mailbox/>") +
          "</Modules>"));
  std::vector<std::string> got;
  for (const TInitCmdDef& c : f.Init_Command_List) got.push_back(c.Index_ + "/" + c.SubIndex + "/" + c.Data);
  EXPECT_EQ(got, (std::vector<std::string>{"0x8000/1/0100", "0x8010/2/02",   // slot A: c = 0, 1 by 16
                                           "0x8220/1/0100", "0x8330/2/02",   // slot B: c = 2, 3 by 16 + 256
                                           "0x8440/1/0100", "0x8550/2/02",   // c = 4, 5
                                           "0x1C12/0/00"}));                 // the device's own, unshifted
  // Clearing the identifier leaves slot B's first instance empty.
  f.Slots_List[1].Select_Module[0].ModuleIdent.clear();
  f.Prepare_Init_Command();
  EXPECT_EQ(f.Init_Command_List.size(), 5u) << "rebuilt, not appended";
  // The counter runs over placed commands only, so B's second instance now starts at c = 2, giving
  // 0x8220.
  EXPECT_EQ(f.Init_Command_List[2].Index_, "0x8220");
  EXPECT_TRUE(f.Clear_Init_Command());
  EXPECT_TRUE(f.Init_Command_List.empty());
}

// ---- CoE rows and mappable variables ------------------------------------------------------------

std::string Dictionary(const std::string& types, const std::string& objects) {
  // Every document gets USINT and UINT with sizes and NOSIZE without one, before the case's own
  // types.
  return Device("<Profile><Dictionary><DataTypes>"
                "<DataType><Name>USINT</Name><BitSize>8</BitSize></DataType>"
                "<DataType><Name>UINT</Name><BitSize>16</BitSize></DataType>"
                "<DataType><Name>NOSIZE</Name></DataType>" +
                types + "</DataTypes><Objects>" + objects + "</Objects></Dictionary></Profile>");
}

std::string Object(const std::string& index, const std::string& name, const std::string& type,
                   const std::string& bits, const std::string& flags = "") {
  // Objects always carry Access ro, so rows that take the object's access show ro, while rows from
  // sub-items show their own.
  return "<Object><Index>" + index + "</Index><Name>" + name + "</Name><Type>" + type + "</Type><BitSize>" + bits +
         "</BitSize><Flags><Access>ro</Access>" + flags + "</Flags></Object>";
}

std::string Sub(const std::string& idx, const std::string& name, const std::string& type, const std::string& bits,
                const std::string& offs, const std::string& flags = "") {
  return "<SubItem><SubIdx>" + idx + "</SubIdx><Name>" + name + "</Name><Type>" + type + "</Type><BitSize>" + bits +
         "</BitSize><BitOffs>" + offs + "</BitOffs><Flags>" + flags + "</Flags></SubItem>";
}

std::vector<std::string> Rows(const TESI_File& f) {
  std::vector<std::string> v;
  for (const TCOE_Object& o : f.COE_Objects_List)
    v.push_back(o.Index_ + "|" + o.SubIndex + "|" + o.Name + "|" + o.Type_ + "|" + o.BitLength + "|" + o.BitOffset +
                "|" + o.Access);
  return v;
}

std::vector<std::string> Vars(const std::vector<TPDOMapVar>& list) {
  std::vector<std::string> v;
  for (const TPDOMapVar& x : list)
    v.push_back(x.Index_ + "|" + x.SubIndex + "|" + x.Name + "|" + x.DataType + "|" + x.BitSize);
  return v;
}

TEST(Esi_Prepare, CoeRowsAndMappableVariables) {
  // Each case is one object over its types: rows are the CoE rows, and in and out are the mappable
  // variables. Variable names join object and sub-item names with a backslash, and array elements
  // add _ and their sub-index.
  struct TCase {
    const char* name;
    std::string types, objects;
    std::vector<std::string> rows, in, out;
  } cases[] = {
      {"record: Inputs\\Value",
       "<DataType><Name>DT6000</Name>" + Sub("0", "Count", "USINT", "8", "0") +
           Sub("1", "Value", "UINT", "16", "16", "<Access>rw</Access><PdoMapping>T</PdoMapping>") + "</DataType>",
       Object("#x6000", "Inputs", "DT6000", "32"),
       {"#x6000|0|Count|USINT|8|0|", "#x6000|1|Value|UINT|16|16|rw"},
       {"#x6000|1|Inputs\\Value|UINT|16"},
       {}},
      {"undefined type: no row, a variable of the object's size", "",
       Object("#x7000", "Out", "MYSTERY", "24", "<PdoMapping>R</PdoMapping>"), {}, {}, {"#x7000|0|Out|MYSTERY|24"}},
      {"array LBound 1 Elements 3 at BitOffs 16",
       "<DataType><Name>ARR</Name><BaseType>UINT</BaseType><ArrayInfo><LBound>1</LBound><Elements>3</Elements></ArrayInfo></DataType>"
       "<DataType><Name>REC</Name>" + Sub("", "Arr", "ARR", "48", "16", "<PdoMapping>T</PdoMapping>") + "</DataType>",
       Object("#x6010", "Obj", "REC", "64"),
       {"#x6010|1|Arr|UINT|16|16|", "#x6010|2|Arr|UINT|16|32|", "#x6010|3|Arr|UINT|16|48|"},
       {"#x6010|1|Obj\\Arr_1|UINT|16", "#x6010|2|Obj\\Arr_2|UINT|16", "#x6010|3|Obj\\Arr_3|UINT|16"},
       {}},
      {"array element type without BitSize steps by 8",
       "<DataType><Name>ARR</Name><BaseType>NOSIZE</BaseType><ArrayInfo><Elements>2</Elements></ArrayInfo></DataType>",
       Object("#x2000", "A", "ARR", "16"), {"#x2000|0|A|NOSIZE||0|ro", "#x2000|1|A|NOSIZE||8|ro"}, {}, {}},
      {"elementary type without BitSize takes the sub-item's",
       "<DataType><Name>REC</Name>" + Sub("", "S", "NOSIZE", "12", "4") + "</DataType>", Object("#x2001", "R", "REC", "16"),
       {"#x2001|0|S|NOSIZE|12|4|"}, {}, {}},
      {"tr maps both ways as separate items", "", Object("#x2002", "V", "UINT", "16", "<PdoMapping>tr</PdoMapping>"),
       {"#x2002|0|V|UINT|16|0|ro"}, {"#x2002|0|V|UINT|16"}, {"#x2002|0|V|UINT|16"}},
      {"enumeration: one row of its base type, no variable",
       "<DataType><Name>ENUM</Name><BaseType>USINT</BaseType><BitSize>8</BitSize><EnumInfo><Text>a</Text><Enum>0</Enum></EnumInfo></DataType>",
       Object("#x2003", "E", "ENUM", "8", "<PdoMapping>T</PdoMapping>"), {"#x2003|0|E|USINT|8|0|ro"}, {}, {}},
      {"sub-item mapping flag inherited, name and sub-index kept when empty",
       "<DataType><Name>REC</Name>" + Sub("", "", "UINT", "16", "0") + "</DataType>",
       Object("#x2004", "R", "REC", "16", "<PdoMapping>R</PdoMapping>"), {"#x2004|0||UINT|16|0|"}, {},
       {"#x2004|0|R|UINT|16"}},
  };
  // A record gives one row per sub-item, and an unknown type gives no row but a variable of the
  // object's size. An array steps by its element's size from BitOffs and numbers from LBound. An
  // elementary type without a size takes the sub-item's. Mapping letters work in either case. An
  // enum is one row of its base type and maps nothing. A sub-item without a flag takes the
  // object's mapping.
  for (const TCase& c : cases) {
    TESI_File f = Prepared(Dictionary(c.types, c.objects));
    EXPECT_EQ(Rows(f), c.rows) << c.name;
    EXPECT_EQ(Vars(f.List_In_Elemnts_PDO), c.in) << c.name;
    EXPECT_EQ(Vars(f.List_Out_Elemnts_PDO), c.out) << c.name;
    EXPECT_FALSE(f.Limit_Reached) << c.name;
  }
}

TEST(Esi_Prepare, TypesThatReachThemselvesStop) {
  // SELF contains itself, and P and Q contain each other. Expansion stops at a member that leads
  // back into a type already on its path, so SELF keeps only A and Pair reaches B through Q.
  TESI_File f = Prepared(Dictionary(
      "<DataType><Name>SELF</Name>" + Sub("1", "A", "UINT", "16", "0", "<PdoMapping>T</PdoMapping>") +
          Sub("2", "Again", "SELF", "16", "16", "<PdoMapping>T</PdoMapping>") + "</DataType>"
          "<DataType><Name>P</Name>" + Sub("1", "Q", "Q", "16", "0", "<PdoMapping>T</PdoMapping>") + "</DataType>"
          "<DataType><Name>Q</Name>" + Sub("1", "P", "P", "16", "0") + Sub("2", "B", "UINT", "16", "0") + "</DataType>",
      Object("#x3000", "Self", "SELF", "32") + Object("#x3001", "Pair", "P", "32")));
  EXPECT_EQ(Rows(f), (std::vector<std::string>{"#x3000|1|A|UINT|16|0|", "#x3001|2|B|UINT|16|0|"}));
  // B takes the T mapping of the Q member on its path, so its variable is named through both
  // levels.
  EXPECT_EQ(Vars(f.List_In_Elemnts_PDO),
            (std::vector<std::string>{"#x3000|1|Self\\A|UINT|16", "#x3001|2|Pair\\Q\\B|UINT|16"}));
  // Cutting a cycle does not count as reaching a limit.
  EXPECT_FALSE(f.Limit_Reached);
}

TEST(Esi_Prepare, AbsurdCountsAreBounded) {
  // 2000000000 elements are cut to kMax_Array_Elements and set the note; 16384 are expanded in
  // full.
  struct TCase {
    const char* elements;
    std::size_t rows;
    bool limit;
  } cases[] = {{"4000000000", 0, false},  // not a 32-bit number: the default, no element
               {"2000000000", static_cast<std::size_t>(kMax_Array_Elements), true},
               {"16384", 16384, false}};
  for (const TCase& c : cases) {
    TESI_File f = Prepared(Dictionary(
        std::string("<DataType><Name>ARR</Name><BaseType>USINT</BaseType><ArrayInfo><Elements>") + c.elements +
            "</Elements></ArrayInfo></DataType>",
        Object("#x4000", "Big", "ARR", "8", "<PdoMapping>T</PdoMapping>")));
    EXPECT_EQ(f.COE_Objects_List.size(), c.rows) << c.elements;
    EXPECT_EQ(f.List_In_Elemnts_PDO.size(), c.rows) << c.elements;
    EXPECT_EQ(f.Limit_Reached, c.limit) << c.elements;
  }
  // A long name repeated into every element is bounded by the text a list may hold.
  TESI_File names = Prepared(Dictionary(
      "<DataType><Name>ARR</Name><BaseType>USINT</BaseType><ArrayInfo><Elements>65536</Elements></ArrayInfo></DataType>",
      Object("#x4000", std::string(100000, 'n'), "ARR", "8", "<PdoMapping>T</PdoMapping>")));
  // 100000 characters times 65536 elements would far exceed kMax_List_Bytes, so rows stop within
  // about ten names of that byte budget.
  EXPECT_TRUE(names.Limit_Reached);
  EXPECT_LT(names.COE_Objects_List.size(), kMax_List_Bytes / 100000 + 1);
  EXPECT_GT(names.COE_Objects_List.size(), kMax_List_Bytes / 100000 - 10);
  EXPECT_LT(names.List_In_Elemnts_PDO.size(), kMax_List_Bytes / 100000 + 1);

  TESI_File slots = Prepared(Device("<Slots><Slot MaxInstances=\"2000000000\"><Name>S</Name></Slot>"
                                    "<Slot MaxInstances=\"4000000000\"><Name>T</Name></Slot></Slots>"));
  // A count above kMax_Slot_Instances is cut to it, while one beyond 32 bits reads as 0.
  EXPECT_EQ(slots.Slots_List[0].MaxInstances, kMax_Slot_Instances);
  EXPECT_EQ(slots.Slots_List[0].Select_Module.size(), static_cast<std::size_t>(kMax_Slot_Instances));
  EXPECT_EQ(slots.Slots_List[1].MaxInstances, 0);
  EXPECT_TRUE(slots.Limit_Reached);
  slots.Use_Decoded("t.xml", Decode_Text(Device("<Slots><Slot MaxInstances=\"2\"/></Slots>")).EtherCATInfo);
  slots.PrepareDevice();
  EXPECT_FALSE(slots.Limit_Reached) << "a new preparation starts without the note";
}

TEST(Esi_Prepare, TypeGraphsThatExplodeAreBounded) {
  // Twelve levels of ten members each would be 10^12 rows; a chain of 20000 records would be
  // as deep a recursion.
  std::string types = "<DataType><Name>L0</Name><BitSize>8</BitSize></DataType>";
  for (int level = 1; level <= 12; ++level) {
    types += "<DataType><Name>L" + std::to_string(level) + "</Name>";
    for (int m = 0; m < 10; ++m) types += Sub(std::to_string(m), "m", "L" + std::to_string(level - 1), "8", "0");
    types += "</DataType>";
  }
  for (int d = 0; d < 20000; ++d)
    types += "<DataType><Name>C" + std::to_string(d) + "</Name>" + Sub("1", "n", "C" + std::to_string(d + 1), "8", "0") +
             "</DataType>";
  types += "<DataType><Name>C20000</Name><BitSize>8</BitSize></DataType>";
  // Wide is mapped both ways, so both its rows and its output variables stop at kMax_List_Items.
  TESI_File f = Prepared(Dictionary(types, Object("#x5000", "Wide", "L12", "8", "<PdoMapping>TR</PdoMapping>") +
                                               Object("#x5001", "Deep", "C0", "8", "<PdoMapping>T</PdoMapping>")));
  EXPECT_TRUE(f.Limit_Reached);
  EXPECT_EQ(f.COE_Objects_List.size(), kMax_List_Items);
  EXPECT_EQ(f.List_Out_Elemnts_PDO.size(), kMax_List_Items);

  // Deep alone stays within the limits: its chain ends in a single row of the leaf type C20000 and
  // one input variable, without setting the note.
  TESI_File deep = Prepared(Dictionary(types, Object("#x5001", "Deep", "C0", "8", "<PdoMapping>T</PdoMapping>")));
  EXPECT_FALSE(deep.Limit_Reached);
  ASSERT_EQ(deep.COE_Objects_List.size(), 1u);
  EXPECT_EQ(deep.COE_Objects_List[0].Type_, "C20000");
  ASSERT_EQ(deep.List_In_Elemnts_PDO.size(), 1u);
}

// X's members map one each way and Y maps both, so the inputs must list X\A and then Y, in object
// order.
TEST(Esi_Prepare, MappableListsAreReproducible) {
  const std::string xml = Dictionary(
      "<DataType><Name>REC</Name>" + Sub("1", "A", "UINT", "16", "0", "<PdoMapping>T</PdoMapping>") +
          Sub("2", "B", "UINT", "16", "16", "<PdoMapping>R</PdoMapping>") + "</DataType>",
      Object("#x6000", "X", "REC", "32") + Object("#x6001", "Y", "UINT", "16", "<PdoMapping>RT</PdoMapping>"));
  TESI_File a = Prepared(xml);
  TESI_File b = Prepared(xml);
  EXPECT_EQ(Vars(a.List_In_Elemnts_PDO), Vars(b.List_In_Elemnts_PDO));
  EXPECT_EQ(Vars(a.List_Out_Elemnts_PDO), Vars(b.List_Out_Elemnts_PDO));
  // Prepare_ProcessDataLists rebuilds the mappable lists rather than appending to them.
  a.Prepare_ProcessDataLists();
  EXPECT_EQ(Vars(a.List_In_Elemnts_PDO), Vars(b.List_In_Elemnts_PDO)) << "a second preparation rebuilds the same";
  EXPECT_EQ(Vars(a.List_In_Elemnts_PDO), (std::vector<std::string>{"#x6000|1|X\\A|UINT|16", "#x6001|0|Y|UINT|16"}));
}

// ---- real files ---------------------------------------------------------------------------------

std::filesystem::path Corpus() { return test::Corpus_Dir(); }

// DecodeESI gets the file's folder as its second argument, and referenced files, such as the
// modules in the second real case, are found from there; Error explains a failure.
TESI_File Prepared_File(const std::string& name, int device) {
  TESI_File f;
  const std::filesystem::path path = Corpus() / name;
  EXPECT_TRUE(f.DecodeESI(path, path.parent_path())) << f.Error;
  f.DeviceIndex = device;
  f.PrepareDevice();
  return f;
}

TEST(Esi_Prepare_Corpus, RealModularDevices) {
  // An empty corpus path means no files to read, so the test is skipped.
  if (Corpus().empty()) GTEST_SKIP() << "no ESI corpus beside the sources";

  // The slot's default is written #x100, the module's identifier #x0100: no module is placed.
  TESI_File cia = Prepared_File("ETG2001_ModulesSlots_CiA402.xml", 0);
  ASSERT_FALSE(cia.Slots_List.empty());
  // Identifiers are matched as texts, so the slot keeps its default text but it names no module,
  // and no slot PDOs are built.
  EXPECT_EQ(cia.Slots_List[0].Select_Module[0].ModuleIdent, "#x100");
  EXPECT_EQ(cia.Slots_List[0].Select_Module[0].Name, "");
  EXPECT_TRUE(cia.PD_In_Slot_List.empty() && cia.PD_Out_Slot_List.empty());

  // Modules through an InfoReference into a sub-folder; the 254-instance slot is by class.
  TESI_File bk = Prepared_File("Beckhoff BKxxxx MDP.xml", 0);
  EXPECT_EQ(bk.EtherCATInfo->Descriptions->Modules.size(), 166u);
  ASSERT_EQ(bk.Slots_List.size(), 1u);
  EXPECT_FALSE(bk.Slots_List[0].ModuleIdent);
  // A slot by class still gets one selection per instance, 254 here, each captioned with the
  // slot's name, _ and the instance number.
  EXPECT_EQ(bk.Slots_List[0].Select_Module.size(), 254u);
  EXPECT_EQ(bk.Get_InstanceSlot_Number(), 254);
  EXPECT_EQ(bk.Slots_List[0].Select_Module[253].ModuleName, std::string(bk.EtherCATInfo->Descriptions->Devices[0].Slots.Slot_List[0].Name) + "_253");
  // The slot's first class key finds a module.
  EXPECT_NE(bk.GetModuleByName(bk.Slots_List[0].Module_List.Key(0), false), nullptr);

  // A drive with two modules placed by default: PDOs by 64, entries and init commands by 2048.
  TESI_File drive = Prepared_File("Copley_XE2_4.60.xml", 0);
  // More than 36000 CoE rows stay below every limit.
  EXPECT_GT(drive.COE_Objects_List.size(), 36000u);
  EXPECT_FALSE(drive.Limit_Reached);
  // Two default modules bring one input PDO each, at positions 0 and 1, with a step of 64.
  EXPECT_EQ(Indexes(drive.PD_In_Slot_List), (std::vector<std::string>{"0x1B00", "0x1B40"}));
  ASSERT_EQ(drive.Init_Command_List.size(), 2u);
  EXPECT_EQ(drive.Init_Command_List[1].Index_, "0x6860");
}

}  // namespace
}  // namespace cfq
