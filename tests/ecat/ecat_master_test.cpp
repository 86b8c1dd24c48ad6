/*
 * Tests the EtherCAT master configuration: adding slaves from ESI files, editing the slave list,
 * and saving and loading the master file. Each test builds a fresh TEcat_Project, which supplies
 * the project folder, its ESI folder, the master file path and a cache. Slaves are added with
 * p.Add (device 0 of multi.xml is the coupler, device 1 is Plain), edited through the Set_ helpers
 * or direct field writes, then written with Save_Configuration and read back with
 * Load_Configuration. Several tests edit the saved form (TSaved_Master) and rewrite it with
 * Write_EtherCAT_Master, so the loader gets hand-made input. A save, load and save must give the
 * same bytes, which catches anything lost on the round trip.
 */
#include <gtest/gtest.h>

#include "lang/message_table.h"

#include "common/xml_doc.h"
#include "compiler/compiler.h"
#include "datamap/memory_map.h"
#include "ecat/ecat_master.h"
#include "ecat_test_util.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::TEcat_Project;

// Counts regular files under the folder, at any depth, and ignores folders; the tests use it to
// show that nothing was copied into the ESI folder.
std::size_t File_Count(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) ++n;
  return n;
}

TEST(AddEtherCATSlave, FileInTheESIFolderIsUsedInPlace) {
  TEcat_Project p;
  const auto before = fs::last_write_time(p.esi() / "multi.xml");
  TDevList list;
  std::vector<std::string> offered;
  // A different letter case of the folder is the same folder.
  fs::path chosen = p.project() / "esi_files" / "multi.xml";
  if (!fs::exists(chosen)) chosen = p.esi() / "multi.xml";
  // The callback gets the devices in file order and returns the chosen index; returning 1 picks
  // "Plain", the second one offered.
  const TAdd_Result r = Add_EtherCAT_Slave(list, chosen, p.project(), p.cache, [&](const std::vector<TDevice_Choice>& devices) {
    for (const TDevice_Choice& d : devices) offered.push_back(d.Device_Name);
    return std::optional<int>(1);
  });
  ASSERT_EQ(r.Kind, TAdd_Result::TKind::Added) << r.Error;
  EXPECT_EQ(offered, (std::vector<std::string>{"Coupler", "Plain"}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->DeviceIndex, 1);
  EXPECT_EQ(list[0]->ESIFileName, "multi.xml");
  EXPECT_TRUE(list[0]->Enable);
  // A newly added slave is enabled and has an empty node address.
  EXPECT_EQ(list[0]->NodeAddress, "");
  // Still one file, with an unchanged write time: the file already in the ESI folder is referenced
  // and not copied again.
  EXPECT_EQ(File_Count(p.esi()), 1u);
  EXPECT_EQ(fs::last_write_time(p.esi() / "multi.xml"), before);

  // Cancelling the device choice adds nothing.
  const TAdd_Result c = Add_EtherCAT_Slave(list, p.esi() / "multi.xml", p.project(), p.cache,
                                           [](const std::vector<TDevice_Choice>&) { return std::optional<int>(); });
  // An empty optional from the callback means the user cancelled, and the list keeps its one
  // slave.
  EXPECT_EQ(c.Kind, TAdd_Result::TKind::Cancelled);
  EXPECT_EQ(list.size(), 1u);
}

TEST(AddEtherCATSlave, FileFromElsewhereIsCopiedWithItsReferences) {
  TEcat_Project p;
  fs::create_directories(p / "vendor" / "Sub");
  test::Write_Bytes(p / "vendor" / "Sub" / "Mods.xml", "<EtherCATModule><Modules/></EtherCATModule>");
  // The reference uses a backslash and lower case, while the file on disk is Sub/Mods.xml; the
  // copy is made under the reference's own spelling (sub/mods.xml).
  test::Write_Bytes(p / "vendor" / "dev.xml", test::Multi_Device_Esi("<InfoReference>sub\\mods.xml</InfoReference>"));
  TDevList list;
  const TAdd_Result r = Add_EtherCAT_Slave(list, p / "vendor" / "dev.xml", p.project(), p.cache,
                                           [](const std::vector<TDevice_Choice>&) { return std::optional<int>(0); });
  ASSERT_EQ(r.Kind, TAdd_Result::TKind::Added) << r.Error;
  EXPECT_TRUE(fs::exists(p.esi() / "dev.xml"));
  EXPECT_TRUE(fs::exists(p.esi() / "sub" / "mods.xml"));
  EXPECT_EQ(list[0]->ESIFileName, "dev.xml");
  // The reference text is kept exactly as written in the ESI file, backslash included.
  EXPECT_EQ(list[0]->EtherCATInfo->InfoRef_SL, std::vector<TText>{"sub\\mods.xml"});
}

TEST(AddEtherCATSlave, MissingOrUnsafeReferenceGives5420AndCopiesNothing) {
  // A missing file, a path that climbs out with "..", and a drive-absolute path each fail the
  // whole add.
  for (const char* ref : {"gone.xml", "..\\vendor\\dev.xml", "C:\\x.xml"}) {
    TEcat_Project p;
    fs::create_directories(p / "vendor");
    test::Write_Bytes(p / "vendor" / "dev.xml",
                      test::Multi_Device_Esi(std::string("<InfoReference>") + ref + "</InfoReference>"));
    TDevList list;
    // The callback is empty, so the test relies on each of these failures happening before any
    // device is offered.
    const TAdd_Result r = Add_EtherCAT_Slave(list, p / "vendor" / "dev.xml", p.project(), p.cache, {});
    EXPECT_EQ(r.Kind, TAdd_Result::TKind::Missing_References) << ref;
    EXPECT_EQ(r.Message, 5420) << ref;
    EXPECT_TRUE(list.empty()) << ref;
    // The main ESI file is not copied either when a reference fails.
    EXPECT_FALSE(fs::exists(p.esi() / "dev.xml")) << ref;
  }
}

// A truncated document, a file with no devices and a file that does not exist all give Not_Decoded
// with message 0.
TEST(AddEtherCATSlave, UndecodableOrEmptyFileAddsNothing) {
  TEcat_Project p;
  test::Write_Bytes(p.esi() / "bad.xml", "<EtherCATInfo><Vendor>");
  test::Write_Bytes(p.esi() / "none.xml",
                    "<EtherCATInfo><Vendor><Id>1</Id></Vendor><Descriptions><Devices/></Descriptions></EtherCATInfo>");
  TDevList list;
  for (const char* f : {"bad.xml", "none.xml", "missing.xml"}) {
    const TAdd_Result r = Add_EtherCAT_Slave(list, p.esi() / f, p.project(), p.cache, {});
    EXPECT_EQ(r.Kind, TAdd_Result::TKind::Not_Decoded) << f;
    EXPECT_EQ(r.Message, 0) << f;
  }
  EXPECT_TRUE(list.empty());
}

TEST(SlaveList, RemoveAndMoveCarryTheSlaveWhole) {
  TEcat_Project p;
  TDevList list;
  // Gives each slave a node address and a first input position equal to its index, plus ten, so
  // moves can be tracked.
  for (int i = 0; i < 3; ++i) {
    p.Add(list, 1);
    Set_Slave_NodeAddress(list, i, std::to_string(i));
    Set_PD_Input_Entry(*list.back(), 0, std::to_string(10 + i), "0", "m");
  }
  // Moving the first slave up or the last slave down changes nothing and returns the index
  // unchanged.
  EXPECT_EQ(EtherCAT_Slave_Move_Up(list, 0), 0);
  EXPECT_EQ(EtherCAT_Slave_Move_Down(list, 2), 2);
  // Order becomes 1,0,2; the moved slave brings its input position "10" with it.
  EXPECT_EQ(EtherCAT_Slave_Move_Down(list, 0), 1);
  EXPECT_EQ(list[1]->NodeAddress, "0");
  EXPECT_EQ(PD_Input_Entry(*list[1], 0)->Position, "10");
  // Order becomes 1,2,0, and the returned index 1 is the slave's new place.
  EXPECT_EQ(EtherCAT_Slave_Move_Up(list, 2), 1);
  EXPECT_EQ(list[1]->NodeAddress, "2");
  EXPECT_TRUE(Remove_EtherCAT_Slave(list, 1));
  // After the removal only indices 0 and 1 exist, so index 2 is refused with false.
  EXPECT_FALSE(Remove_EtherCAT_Slave(list, 2));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->NodeAddress, "1");
  EXPECT_EQ(list[1]->NodeAddress, "0");
  // An out-of-range index is refused instead of being changed.
  EXPECT_FALSE(Set_Slave_Enable(list, 5, false));
  EXPECT_FALSE(Set_PD_Input_Entry(*list[0], 1, "", "", ""));  // Plain has one input entry
}

// Everything the user chose on a slave, on the coupler of multi.xml.
void Configure_Coupler(TESI_File& s) {
  s.NodeAddress = "1001";
  s.Mnemonic = "Coupler A";
  // Slot instance 1 gets the output module (what the slot dialog does).
  s.Delete_PD_Slot(0, 1);
  s.Add_PD_Slot(0, 1, "#x20");
  auto& inst = s.Slots_List[0].Select_Module[1];
  inst.ModuleIdent = "#x20";
  inst.Name = "Out module";
  // The index recalculation and the init commands are redone after the module change, in this
  // order.
  s.CalcNewIndex();
  s.Prepare_Init_Command();
  // PDO mapping: select #x1A01, remove I2, add the mappable Counter to #x1A00.
  s.TxPdo_List[1].PDO_Map_Select = true;
  s.TxPdo_List[0].EntryList[1].Removed = true;
  // The pointer refers into this slave's own List_In_Elemnts_PDO; after load it must point into
  // the loaded slave's list.
  s.TxPdo_List[0].List_AddPDO.push_back(&s.List_In_Elemnts_PDO.at(0));
  // The input process data list is rebuilt after the mapping changes so that it reflects the
  // selection and the removals.
  s.Delete_List_PDO_In();
  s.Create_List_PDO_In();
  // Walks until PD_Input_Entry returns null: entry k gets position k and mnemonic "in"+k, so the
  // fourth entry, the module's M, gets "3" and "in3".
  for (int k = 0; PD_Input_Entry(s, k); ++k) Set_PD_Input_Entry(s, k, std::to_string(k), "0", "in" + std::to_string(k));
  // Output entries get 100+k; the second one, the slot module's output, becomes "101".
  for (int k = 0; PD_Output_Entry(s, k); ++k) Set_PD_Output_Entry(s, k, std::to_string(100 + k), "1", "");
  TCoE_User_Fields f;
  f.Enable = true;
  f.PositionRead = "200";
  f.BitAddressRead = "0";
  f.TimeRead = "100";
  f.PositionWrite = "300";
  f.BitAddressWrite = "8";
  f.OnTimerWrite = true;
  f.TimeWrite = "50";
  f.Mnemonic = "counter";
  Set_CoE_Object(s, 1, f);
}

TEST(Configuration, SaveLoadSaveReproducesEverything) {
  TEcat_Project p;
  TDevList list;
  Configure_Coupler(p.Add(list, 0));
  TESI_File& plain = p.Add(list, 1);
  plain.Enable = false;
  plain.NodeAddress = "abc";
  Save_Configuration(p.master(), list);
  const std::string first = test::Read_Bytes(p.master());

  TDevList loaded;
  TESI_Cache cache;
  const TLoad_Report report = Load_Configuration(p.project(), loaded, cache);
  EXPECT_TRUE(report.Skipped.empty());
  ASSERT_EQ(loaded.size(), 2u);
  const TESI_File& c = *loaded[0];
  EXPECT_TRUE(c.Enable);
  EXPECT_EQ(c.NodeAddress, "1001");
  EXPECT_EQ(c.Mnemonic, "Coupler A");
  EXPECT_EQ(c.Slots_List[0].Select_Module[1].ModuleIdent, "#x20");
  EXPECT_EQ(c.Slots_List[0].Select_Module[1].ModuleName, "Module_1");
  EXPECT_TRUE(c.TxPdo_List[1].PDO_Map_Select);
  EXPECT_TRUE(c.TxPdo_List[0].EntryList[1].Removed);
  ASSERT_EQ(c.TxPdo_List[0].List_AddPDO.size(), 1u);
  EXPECT_EQ(c.TxPdo_List[0].List_AddPDO[0], &c.List_In_Elemnts_PDO[0]);
  // I1, Counter, X, then the module's input M.
  ASSERT_EQ(c.GetPDInputEntryNum(true), 4);
  EXPECT_EQ(c.PD_In_List[0].Entry_List[1].Name, "Counter");
  EXPECT_EQ(c.PD_In_Slot_List[0].Entry_List[0].Position, "3");
  EXPECT_EQ(c.PD_In_Slot_List[0].Entry_List[0].Mnemonic, "in3");
  ASSERT_EQ(c.GetPDOutputEntryNum(true), 2);
  EXPECT_EQ(c.PD_Out_Slot_List[0].Entry_List[0].Position, "101");
  EXPECT_TRUE(c.COE_Objects_List[1].Enable);
  EXPECT_TRUE(c.COE_Objects_List[1].OnTimerWrite);
  // OnCMDWrite was never set, so it loads as false.
  EXPECT_FALSE(c.COE_Objects_List[1].OnCMDWrite);
  EXPECT_EQ(c.COE_Objects_List[1].BitAddressWrite, "8");
  EXPECT_EQ(c.COE_Objects_List[1].Mnemonic, "counter");
  EXPECT_FALSE(loaded[1]->Enable);
  EXPECT_EQ(loaded[1]->NodeAddress, "abc");

  Save_Configuration(p.master(), loaded);
  // Byte equality shows that loading and saving again adds and loses nothing.
  EXPECT_EQ(test::Read_Bytes(p.master()), first);
}

// Writes a single slave as a one-device master file, so a slave's saved form can be compared
// before and after edits made to another slave.
std::string Saved_Bytes(const TESI_File& slave) {
  TSaved_Master m;
  m.Devices.push_back(Saved_Device_Of(slave));
  return EtherCAT_Master_Bytes(m);
}

// Slaves of one device share its prepared rows and variables; every edit stays on its slave.
TEST(Configuration, SlavesOfOneDeviceShareTheDescriptionNotTheSettings) {
  TEcat_Project p;
  TDevList list;
  TESI_File& a = p.Add(list, 0);
  TESI_File& b = p.Add(list, 0);
  TESI_File& other = p.Add(list, 1);
  ASSERT_EQ(b.COE_Objects_List.size(), 3u);
  // Equal addresses mean the two slaves of device 0 use one stored row list, and no copy is made.
  EXPECT_EQ(&a.COE_Objects_List.Rows(), &b.COE_Objects_List.Rows());
  EXPECT_EQ(&a.List_In_Elemnts_PDO.Items(), &b.List_In_Elemnts_PDO.Items());
  EXPECT_NE(&a.COE_Objects_List.Rows(), &other.COE_Objects_List.Rows()) << "another device has its own";
  // A slave that was never edited holds no settings of its own.
  EXPECT_TRUE(b.COE_Objects_List.Users().empty());
  const std::string b_before = Saved_Bytes(b);

  // The dialog's edits (CoE settings, mapping, placements), the data map's placement and a
  // changed description of a hand-built row.
  TCoE_User_Fields enable;
  enable.Enable = true;
  Set_CoE_Object(a, 2, enable);
  // Assigning slave 0 fills a position for its enabled CoE object 2 (checked next).
  const TAssign_Result r = Assign_Slaves(list, {0}, {});
  ASSERT_FALSE(r.Failed) << r.Text;
  EXPECT_NE(a.COE_Objects_List[2].PositionWrite, "");
  Configure_Coupler(a);
  // Edit_Row gives slave a its own row; b still reads the row from the ESI file.
  a.COE_Objects_List.Edit_Row(0).Name = "renamed";
  EXPECT_EQ(Saved_Bytes(b), b_before);
  EXPECT_EQ(b.COE_Objects_List.Row(0).Name, "Device type");
  EXPECT_FALSE(b.COE_Objects_List[1].Enable);
  EXPECT_TRUE(a.COE_Objects_List[1].Enable);
  // Settings put back to the defaults hold nothing of their own.
  Set_CoE_Object(a, 1, {});
  EXPECT_EQ(a.COE_Objects_List.Users().count(1), 0u);
  // Reconfigures a so that it holds settings again before the save.
  Configure_Coupler(a);

  // Loaded again, the slaves share again and only the edited one holds settings.
  Save_Configuration(p.master(), list);
  TDevList loaded;
  TESI_Cache cache;
  Load_Configuration(p.project(), loaded, cache);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(&loaded[0]->COE_Objects_List.Rows(), &loaded[1]->COE_Objects_List.Rows());
  // The row renamed on a is not saved; after load the name comes from the ESI file again.
  EXPECT_EQ(loaded[0]->COE_Objects_List.Row(0).Name, "Device type") << "descriptions come from the ESI file";
  EXPECT_TRUE(loaded[0]->COE_Objects_List[1].Enable);
  EXPECT_TRUE(loaded[1]->COE_Objects_List.Users().empty());
  EXPECT_EQ(Saved_Bytes(*loaded[1]), b_before);
  loaded[1]->COE_Objects_List.Edit(2).Mnemonic = "mine";
  // Editing one loaded slave's object leaves the other slave of the same device unchanged.
  EXPECT_EQ(loaded[0]->COE_Objects_List[2].Mnemonic, "");
}

TEST(Configuration, WrittenFileFollowsTheFormat) {
  TEcat_Project p;
  TDevList list;
  Configure_Coupler(p.Add(list, 0));
  p.Add(list, 1);
  Save_Configuration(p.master(), list);
  pugi::xml_document doc;
  Load_Xml_File(doc, p.master());
  const pugi::xml_node devs = Xml_Root(doc).child("EtherCAT_List_Devices");
  const pugi::xml_node c = devs.first_child();
  const pugi::xml_node plain = c.next_sibling();
  // Identifiers are written as eight lower-case hex digits after 0x.
  EXPECT_STREQ(c.child_value("Vendor_ID"), "0x00000abc");
  EXPECT_STREQ(c.child_value("Product_Code"), "0x00001234");
  EXPECT_STREQ(c.child_value("Revision_Number"), "0x00020001");
  EXPECT_STREQ(c.child_value("Alignment"), "2");
  EXPECT_STREQ(plain.child_value("Alignment"), "0");
  // The first sync manager of each role, texts as in the ESI file.
  EXPECT_STREQ(c.child("ProcessData_Conf").child_value("Start_Address_In"), "#x1180");
  EXPECT_STREQ(c.child("Mailbox_Conf").child_value("Start_Address_Out"), "#x1000");
  // Plain has no output process data sync manager and no mailbox, so these elements stay empty.
  EXPECT_FALSE(plain.child("ProcessData_Conf").child("Start_Address_Out"));
  EXPECT_FALSE(plain.child("Mailbox_Conf").first_child());
  // The Add_PDO index "0" refers to the first mappable element, the Counter added in
  // Configure_Coupler.
  EXPECT_STREQ(c.child("PDO_Mapping").child("PDO_Mapping_Inputs").first_child().child("Add_PDO_List").child("Add_PDO").child_value("Index"), "0");
  const pugi::xml_node slot_pd = c.child("ProcessData_List_Input").last_child();
  EXPECT_STREQ(slot_pd.child_value("Is_Slot"), "1");
  EXPECT_STREQ(slot_pd.child_value("Slot_Instance_Number"), "0");
  EXPECT_TRUE(c.child("CoE"));
  EXPECT_STREQ(c.child("CoE").child("InitCmd_List").child("InitCmd").child_value("Index"), "0x8000");
  // Plain has no CoE objects, and no CoE element is written for it.
  EXPECT_FALSE(plain.child("CoE"));

  // The compiler takes what was written.
  const TCompile_Result r = Compile_Configuration(p.project());
  // The compiler reads the saved texts back as numbers: node address "1001" becomes 1001, and only
  // the one enabled CoE object is counted.
  EXPECT_EQ(r.slave_count, 2u);
  ASSERT_EQ(r.devices.size(), 2u);
  EXPECT_EQ(r.devices[0].vendor_id, 0xABCu);
  EXPECT_EQ(r.devices[0].node_address, 1001u);
  EXPECT_EQ(r.devices[0].ProcessDataIn.back().entry[0].position, 3u);
  EXPECT_EQ(r.devices[0].CoE.n_object, 1u);
  EXPECT_EQ(r.devices[0].CoE.ObjectList[0].bit_address_write, 8u);
}

TEST(Configuration, SlavesWhoseFileIsGoneAreDropped) {
  // Builds the message table first, so the skip report has its texts.
  Build_Message_Table();  // the report's texts
  TEcat_Project p;
  test::Write_Bytes(p.esi() / "second.xml", test::Multi_Device_Esi());
  TDevList list;
  p.Add(list, 0);
  p.Add(list, 1, "second.xml");
  p.Add(list, 1);
  Set_Slave_NodeAddress(list, 2, "3");
  Save_Configuration(p.master(), list);
  // Removing the ESI file of the second slave makes that slave impossible to restore.
  fs::remove(p.esi() / "second.xml");
  TDevList loaded;
  TESI_Cache cache;
  const TLoad_Report report = Load_Configuration(p.project(), loaded, cache);
  ASSERT_EQ(loaded.size(), 2u);
  // The third saved slave moves up to index 1 and keeps its address "3".
  EXPECT_EQ(loaded[1]->NodeAddress, "3");
  ASSERT_EQ(report.Skipped.size(), 1u);
  // The skipped slave was at index 1, and the report names it "slave 2", counting from one.
  EXPECT_NE(report.Skipped[0].find("slave 2 (second.xml)"), std::string::npos) << report.Skipped[0];
  // One decode: multi.xml is decoded once for both remaining slaves, and the removed file adds no
  // decode.
  EXPECT_EQ(cache.Decode_Count(), 1u);
  Save_Configuration(p.master(), loaded);
  // A save after the load writes only the two restored slaves.
  EXPECT_EQ(Read_EtherCAT_Master(p.master()).Devices.size(), 2u);
}

TEST(Configuration, SkipsSlavesThatCannotBeRestored) {
  TEcat_Project p;
  test::Write_Bytes(p.esi() / "bad.xml", "<EtherCATInfo/>");
  fs::create_directories(p / "outside");
  test::Write_Bytes(p / "outside" / "multi.xml", test::Multi_Device_Esi());
  TDevList list;
  p.Add(list, 1);
  Save_Configuration(p.master(), list);
  const TSaved_Device good = Read_EtherCAT_Master(p.master()).Devices.at(0);
  struct TCase {
    const char* name;
    std::optional<std::string> file, index;
  } cases[] = {
      {"index_not_a_number", "multi.xml", "abc"},
      {"index_missing", "multi.xml", std::nullopt},
      {"index_beyond_devices", "multi.xml", "2"},
      {"negative_index", "multi.xml", "-1"},
      {"name_missing", std::nullopt, "0"},
      {"name_leaves_folder", "../../outside/multi.xml", "0"},
      {"absolute_name", (p / "outside" / "multi.xml").string(), "0"},
      {"drive_name", "C:\\multi.xml", "0"},
      {"does_not_decode", "bad.xml", "0"},
  };
  TSaved_Master m;
  for (const auto& c : cases) {
    // Each case starts from a valid saved slave and changes only its file name and its device
    // index.
    TSaved_Device d = good;
    d.ESI_FileName = c.file;
    d.Device_Index = c.index;
    m.Devices.push_back(d);
  }
  m.Devices.push_back(good);
  // The last device, named in upper case, is still found in the ESI folder and is the only one
  // loaded.
  m.Devices.back().ESI_FileName = "MULTI.XML";  // found without regard to case
  Write_EtherCAT_Master(p.master(), m);
  TDevList loaded;
  const TLoad_Report report = Load_Configuration(p.project(), loaded, p.cache);
  // Each bad case is skipped and gives one report line.
  EXPECT_EQ(report.Skipped.size(), std::size(cases));
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->ESIFileName, "MULTI.XML");
}

TEST(Configuration, SharedDocumentSeparateChoices) {
  TEcat_Project p;
  TDevList list;
  p.Add(list, 0);
  p.Add(list, 0);
  p.Add(list, 1);
  Save_Configuration(p.master(), list);
  TDevList loaded;
  TESI_Cache cache;
  Load_Configuration(p.project(), loaded, cache);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(cache.Decode_Count(), 1u);
  // Slaves of different devices in the same file share one decoded document.
  EXPECT_EQ(loaded[0]->EtherCATInfo.get(), loaded[2]->EtherCATInfo.get());
  loaded[0]->TxPdo_List[0].EntryList[0].Removed = true;
  Set_PD_Input_Entry(*loaded[0], 0, "5", "0", "");
  // Removal flags and entry positions stay on the slave where they were set.
  EXPECT_FALSE(loaded[1]->TxPdo_List[0].EntryList[0].Removed);
  EXPECT_EQ(PD_Input_Entry(*loaded[1], 0)->Position, "");
}

// Files written by hand or by another version: more items than the ESI file prepares, and
// missing children, restore what matches and ignore the rest.
TEST(Configuration, RestoresLongerListsAndMissingChildren) {
  TEcat_Project p;
  TDevList list;
  p.Add(list, 0);
  Save_Configuration(p.master(), list);
  TSaved_Master m = Read_EtherCAT_Master(p.master());
  TSaved_Device& d = m.Devices[0];
  auto& in = *d.ProcessData_List_Input;  // [#x1A00 device, #x1A10 slot 0/0, #x1A10 slot 0/1]
  in[0].Entry_List[0].Position = "7";
  in[0].Entry_List[1].StartBit = std::nullopt;
  in[0].Entry_List.push_back(in[0].Entry_List[0]);  // a third entry the PDO does not have
  in[1].Entry_List[0].Position = "9";
  in.push_back(in[1]);  // a third slot PDO that is not prepared
  d.Slots_Conf->push_back(d.Slots_Conf->front());
  (*d.Slots_Conf)[0].Selected_Modules.push_back({"#x20", "", "", "extra"});
  (*d.Slots_Conf)[0].Selected_Modules[1].Name_Class = std::nullopt;
  d.PDO_Mapping->Inputs[0].PDO_Map_Select = std::nullopt;
  // Five removal flags for a PDO that has fewer entries; only those that match entries are used.
  d.PDO_Mapping->Inputs[0].Removed.assign(5, std::string("1"));
  // Of these, only "0" is a valid index; "99" is too large, "-1" is negative and "x" is not a
  // number, so one added PDO is restored.
  d.PDO_Mapping->Inputs[0].Add_PDO = {"0", "99", "-1", "x"};
  // Two mapping records beyond the prepared ones, which the loader ignores.
  d.PDO_Mapping->Inputs.push_back(d.PDO_Mapping->Inputs[0]);
  d.PDO_Mapping->Inputs.push_back(d.PDO_Mapping->Inputs[0]);
  auto& objects = *d.CoE->CoE_Object_List;
  objects[0].Enable = "1";
  objects[0].Mnemonic = std::nullopt;
  // Four extra CoE objects; the loaded list stays at the three from the ESI file.
  objects.resize(objects.size() + 4, objects[0]);
  Write_EtherCAT_Master(p.master(), m);

  TDevList loaded;
  Load_Configuration(p.project(), loaded, p.cache);
  ASSERT_EQ(loaded.size(), 1u);
  const TESI_File& s = *loaded[0];
  EXPECT_TRUE(s.TxPdo_List[0].PDO_Map_Select);  // a missing flag keeps the prepared one
  EXPECT_TRUE(s.TxPdo_List[0].EntryList[1].Removed);
  EXPECT_EQ(s.TxPdo_List[0].List_AddPDO.size(), 1u);
  EXPECT_EQ(s.Slots_List[0].Select_Module.size(), 2u);
  EXPECT_EQ(s.COE_Objects_List.size(), 3u);
  EXPECT_TRUE(s.COE_Objects_List[0].Enable);
  // All entries removed and one variable added: the PDO holds just the variable.
  ASSERT_EQ(s.PD_In_List[0].Entry_List.size(), 1u);
  EXPECT_EQ(s.PD_In_List[0].Entry_List[0].Position, "7");
  ASSERT_EQ(s.PD_In_Slot_List.size(), 2u);  // both instances hold the default module
  EXPECT_EQ(s.PD_In_Slot_List[0].Entry_List[0].Position, "9");
}

TEST(Configuration, PositionsStopAtTheFirstInconsistency) {
  TEcat_Project p;
  TDevList list;
  p.Add(list, 0);
  Save_Configuration(p.master(), list);
  TSaved_Master m = Read_EtherCAT_Master(p.master());
  auto& in = *m.Devices[0].ProcessData_List_Input;
  in[0].Entry_List[0].Position = "1";
  // Removing Is_Slot from the first record makes it inconsistent, so the loader restores no
  // positions from this record or from any after it.
  in[0].Is_Slot = std::nullopt;
  in[1].Entry_List[0].Position = "2";
  Write_EtherCAT_Master(p.master(), m);
  TDevList loaded;
  Load_Configuration(p.project(), loaded, p.cache);
  EXPECT_EQ(PD_Input_Entry(*loaded[0], 0)->Position, "");
  // Entry 2 is the first entry of the slot PDO, whose record is intact, yet its "2" is not
  // restored either.
  EXPECT_EQ(PD_Input_Entry(*loaded[0], 2)->Position, "");
}

TEST(Configuration, UnreadableFileIsRefusedAndMissingFileIsEmpty) {
  TEcat_Project p;
  TDevList list;
  p.Add(list, 0);
  // With no master file, the load gives no skips and clears the slave that was already in the
  // list.
  EXPECT_TRUE(Load_Configuration(p.project(), list, p.cache).Skipped.empty());
  EXPECT_TRUE(list.empty());
  test::Write_Bytes(p.master(), "<EtherCAT_Master><EtherCAT_List_Devices>");
  // A truncated master file throws TXml_Error instead of giving a partial list.
  EXPECT_THROW(Load_Configuration(p.project(), list, p.cache), TXml_Error);
}

}  // namespace
}  // namespace cfq
