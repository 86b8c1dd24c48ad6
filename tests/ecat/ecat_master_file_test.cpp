#include <gtest/gtest.h>

#include <sstream>

#include "common/xml_doc.h"
#include "common/xml_records.h"
#include "ecat/ecat_master.h"
#include "ecat/ecat_master_file.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

TEST(EtherCATMasterFile, MissingFileAndMissingListGiveNoDevices) {
  test::TTemp_Dir dir;
  EXPECT_TRUE(Read_EtherCAT_Master(dir / "none.xml").Devices.empty());
  EXPECT_TRUE(Read_EtherCAT_Master_Bytes("<EtherCAT_Master/>", "f").Devices.empty());
}

TEST(EtherCATMasterFile, RefusesWhatSavingWouldDestroy) {
  EXPECT_THROW(Read_EtherCAT_Master_Bytes("<ParGen><EtherCAT_List_Devices/></ParGen>", "f"), TXml_Error);
  EXPECT_THROW(Read_EtherCAT_Master_Bytes("<EtherCAT_Master><a></EtherCAT_Master>", "f"), TXml_Error);
}

// A damaged slave loses only its damaged values; the slaves after it are read in full.
TEST(EtherCATMasterFile, DamagedElementsCountAsAbsent) {
  const TSaved_Master m = Read_EtherCAT_Master_Bytes(R"(<EtherCAT_Master><EtherCAT_List_Devices>
    <!-- a comment -->
    <EtherCAT_Device>
      <ESI_FileName>a.xml</ESI_FileName>
      <Node_Address>1<b/>2</Node_Address>
      <Unknown>x</Unknown>
      <ProcessData_List_Input>
        <ProcessData_Input><Entry_List><Entry><Position>4</Position></Entry></Entry_List></ProcessData_Input>
        <Stray/>
      </ProcessData_List_Input>
    </EtherCAT_Device>
    <Other/>
    <EtherCAT_Device><ESI_FileName>b.xml</ESI_FileName><Enable>False</Enable><Node_Address>7</Node_Address>
      <Mailbox_Conf><Enable_Out>1</Enable_Out></Mailbox_Conf></EtherCAT_Device>
  </EtherCAT_List_Devices></EtherCAT_Master>)",
                                                     "f");
  ASSERT_EQ(m.Devices.size(), 2u);
  const TSaved_Device& a = m.Devices[0];
  EXPECT_EQ(a.ESI_FileName, "a.xml");
  EXPECT_FALSE(a.Node_Address.has_value());
  EXPECT_FALSE(a.Enable.has_value());
  EXPECT_FALSE(a.Device_Index.has_value());
  EXPECT_FALSE(a.PDO_Mapping.has_value());
  EXPECT_FALSE(a.CoE.has_value());
  ASSERT_TRUE(a.ProcessData_List_Input.has_value());
  ASSERT_EQ(a.ProcessData_List_Input->size(), 1u);
  EXPECT_FALSE((*a.ProcessData_List_Input)[0].Is_Slot.has_value());
  EXPECT_EQ((*a.ProcessData_List_Input)[0].Entry_List[0].Position, "4");
  EXPECT_FALSE((*a.ProcessData_List_Input)[0].Entry_List[0].StartBit.has_value());
  const TSaved_Device& b = m.Devices[1];
  EXPECT_EQ(b.Enable, "False");
  EXPECT_EQ(b.Node_Address, "7");
  EXPECT_FALSE(b.Mailbox_Conf.In.has_value());
  ASSERT_TRUE(b.Mailbox_Conf.Out.has_value());
  EXPECT_EQ(b.Mailbox_Conf.Out->Enable, "1");
}

TEST(EtherCATMasterFile, WritesTheFixedOrderAndReadsItBack) {
  TSaved_Master m;
  TSaved_Device d;
  d.ESI_FileName = "x.xml";
  d.Vendor_ID = "0x2";
  d.Info_References = {"sub\\m.xml"};
  d.Device_Index = "0";
  d.Enable = "True";
  d.Node_Address = "1001";
  d.Mnemonic = "A & <B>";
  d.Alignment = "0";
  d.Slots_Conf = std::vector<TSaved_Slot_Conf>{{{{"#x10", "", "M", "Slot_0"}, {"", "", "", "Slot_1"}}}};
  d.ProcessData_Conf.In = TSaved_SM{"#x1180", "", "", "", "#x20", "1"};
  d.PDO_Mapping = TSaved_PDO_Mapping{{{"1", {"0", "1"}, {"3"}}}, {}};
  d.ProcessData_List_Input = std::vector<TSaved_PD>{
      {"0", "-1", "-1", "1", "0", "#x1A00", "#x1A00", "In", {{"#x6000", "#x6000", "1", "I", "USINT", "8", "5", "0", "m"}}}};
  d.ProcessData_List_Output = std::vector<TSaved_PD>{};
  TSaved_CoE coe;
  coe.SdoInfo = "true";
  coe.CoE_Object_List = std::vector<TSaved_CoE_Object>(1);
  (*coe.CoE_Object_List)[0].Enable = "1";
  (*coe.CoE_Object_List)[0].Access = "rw";
  (*coe.CoE_Object_List)[0].TimeWrite = "100";
  coe.InitCmd_List = {{"0x8000", "1", "0A00"}};
  d.CoE = coe;
  m.Devices.push_back(d);

  const std::string bytes = EtherCAT_Master_Bytes(m);
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  // The order of the first elements is fixed.
  std::size_t last = 0;
  for (const char* e : {"<ESI_FileName>", "<Vendor_Name", "<Vendor_ID>", "<Info_References>", "<Device_Index>",
                        "<Enable>", "<Device_Name", "<Product_Code", "<Revision_Number", "<Node_Address>",
                        "<Mnemonic>", "<Alignment>", "<Slots_Conf>", "<ProcessData_Conf>", "<Mailbox_Conf",
                        "<PDO_Mapping>", "<ProcessData_List_Input>", "<ProcessData_List_Output", "<CoE>"}) {
    const std::size_t p = bytes.find(e);
    ASSERT_NE(p, std::string::npos) << e;
    EXPECT_GT(p, last) << e;
    last = p;
  }
  const TSaved_Master back = Read_EtherCAT_Master_Bytes(bytes, "f");
  ASSERT_EQ(back.Devices.size(), 1u);
  EXPECT_EQ(EtherCAT_Master_Bytes(back), bytes);
  const TSaved_Device& r = back.Devices[0];
  EXPECT_EQ(r.Mnemonic, "A & <B>");
  EXPECT_EQ(r.Info_References, d.Info_References);
  EXPECT_EQ((*r.Slots_Conf)[0].Selected_Modules[1].Name, "Slot_1");
  EXPECT_EQ((*r.Slots_Conf)[0].Selected_Modules[1].Name_Module, "");
  EXPECT_FALSE(r.ProcessData_Conf.Out.has_value());
  EXPECT_EQ(r.PDO_Mapping->Inputs[0].Removed[1], "1");
  EXPECT_EQ(r.PDO_Mapping->Inputs[0].Add_PDO, std::vector<std::string>{"3"});
  EXPECT_EQ((*r.CoE->CoE_Object_List)[0].TimeWrite, "100");
  EXPECT_EQ(r.CoE->InitCmd_List[0].Data, "0A00");

  // Files written with indentation (as earlier versions did) load alike.
  pugi::xml_document doc;
  Load_Xml_Bytes(doc, bytes, "f");
  const std::string indented = Xml_To_String(doc);
  EXPECT_NE(indented.find("\n      <Vendor_ID>"), std::string::npos);
  EXPECT_EQ(EtherCAT_Master_Bytes(Read_EtherCAT_Master_Bytes(indented, "f")), bytes);
  EXPECT_EQ(bytes.find("\n "), std::string::npos) << "no indentation";
}

// A device with every part present and `rows` CoE objects.
TSaved_Device Full_Device(const std::string& name, int rows) {
  TSaved_Device d;
  d.ESI_FileName = name;
  d.Vendor_Name = "V";
  d.Vendor_ID = "0x2";
  d.Info_References = {"a.xml", "b.xml"};
  d.Device_Index = "0";
  d.Enable = "True";
  d.Node_Address = "1001";
  d.Mnemonic = "m";
  d.Alignment = "0";
  d.Slots_Conf = std::vector<TSaved_Slot_Conf>{{{{"#x10", "", "M", "Slot_0"}}}};
  d.ProcessData_Conf.In = TSaved_SM{"#x1180", "", "", "", "#x20", "1"};
  d.Mailbox_Conf.Out = TSaved_SM{"#x1000", "1", "2", "3", "#x26", "1"};
  d.PDO_Mapping = TSaved_PDO_Mapping{{{"1", {"0", "1"}, {"3"}}}, {{"0", {"1"}, {}}}};
  d.ProcessData_List_Input = std::vector<TSaved_PD>{
      {"0", "-1", "-1", "1", "0", "#x1A00", "#x1A00", "In", {{"#x6000", "#x6000", "1", "I", "USINT", "8", "5", "0", "m"}}}};
  d.ProcessData_List_Output = std::vector<TSaved_PD>{};
  TSaved_CoE coe;
  coe.SdoInfo = "true";
  coe.EdsFile = "x.eds";
  coe.CoE_Object_List.emplace();
  for (int k = 0; k < rows; ++k) {
    TSaved_CoE_Object o;
    o.Enable = k % 2 ? "1" : "0";
    o.Index = "#x" + std::to_string(2000 + k);
    o.SubIndex = "0";
    o.Name = "Object number " + std::to_string(k) + " with a name longer than a short string";
    o.Type = "UDINT";
    o.BitLength = "32";
    o.Access = "rw";
    o.PositionRead = std::to_string(k % 1400);
    o.TimeWrite = "100";
    o.Mnemonic = k % 3 ? "" : "row " + std::to_string(k);
    coe.CoE_Object_List->push_back(std::move(o));
  }
  coe.InitCmd_List = {{"0x8000", "1", "0A00"}, {"0x8001", "2", "0B"}};
  d.CoE = std::move(coe);
  return d;
}

// One device as its saved bytes: devices compare by what would be written of them.
std::string Device_Bytes(const TSaved_Device& d) {
  TSaved_Master m;
  m.Devices.push_back(d);
  return EtherCAT_Master_Bytes(m);
}

// A reader that reads every record into one device (as loading does) gets each record as it
// stands: nothing of a larger record read before stays behind in a smaller or barer one.
TEST(EtherCATMasterFile, ReaderReusingOneDeviceGetsEachRecordAlone) {
  TSaved_Device bare;
  bare.ESI_FileName = "bare.xml";
  bare.Device_Index = "1";
  TSaved_Master m;
  m.Devices = {Full_Device("big.xml", 50), bare, Full_Device("small.xml", 3), Full_Device("big.xml", 50)};
  const std::string bytes = EtherCAT_Master_Bytes(m);
  for (TSaved_Read what : {TSaved_Read::Everything, TSaved_Read::User_Values}) {
    const TSaved_Master fresh = Read_EtherCAT_Master_Bytes(bytes, "f", what);
    ASSERT_EQ(fresh.Devices.size(), m.Devices.size());
    TSaved_Master_Reader reader(bytes, "f", what);
    TSaved_Device d;
    std::size_t k = 0;
    for (; reader.Next(d); ++k) {
      ASSERT_LT(k, m.Devices.size());
      EXPECT_EQ(Device_Bytes(d), Device_Bytes(fresh.Devices[k])) << k;
      if (what == TSaved_Read::Everything) {
        EXPECT_EQ(Device_Bytes(d), Device_Bytes(m.Devices[k])) << k;
      }
    }
    EXPECT_EQ(k, m.Devices.size());
  }
}

// Records read straight from their bytes and records that need the loader's tree (a comment, a
// reference in a text, a carriage return, an attribute, an element that is no device) follow
// one another in any order: every device is the one the tree gives for the same bytes.
TEST(EtherCATMasterFile, PlainAndTreeRecordsReadAlike) {
  TSaved_Device odd = Full_Device("odd.xml", 4);
  odd.Mnemonic = "a & b <c>";
  (*odd.CoE->CoE_Object_List)[1].Name = "x &amp; y";
  TSaved_Master m;
  m.Devices = {Full_Device("a.xml", 6), Full_Device("b.xml", 2), odd, Full_Device("c.xml", 5), Full_Device("d.xml", 1)};
  std::string bytes = EtherCAT_Master_Bytes(m);
  // Second record: a comment; fourth: a carriage return between elements and an attribute.
  std::size_t at = bytes.find("<EtherCAT_Device>", bytes.find("<EtherCAT_Device>") + 1);
  bytes.insert(bytes.find("<Vendor_Name>", at), "<!-- note -->");
  at = bytes.find("c.xml");
  bytes.insert(bytes.find("<Enable>", at), "\r\n");
  bytes.replace(bytes.find("<Alignment>", at), 11, "<Alignment x=\"1\">");
  // Between the last two devices, an element of another name, read by neither.
  bytes.insert(bytes.rfind("<EtherCAT_Device>"), "<Other><ESI_FileName>z.xml</ESI_FileName></Other>");
  std::string whole = bytes;
  whole.insert(whole.find("<EtherCAT_Master"), "<!DOCTYPE EtherCAT_Master>\n");
  for (TSaved_Read what : {TSaved_Read::Everything, TSaved_Read::User_Values}) {
    TSaved_Master_Reader by_records(bytes, "f", what), by_whole(whole, "f", what);
    TSaved_Device a, b;
    std::size_t k = 0;
    for (bool more = true; more; ++k) {
      more = by_records.Next(a);
      ASSERT_EQ(by_whole.Next(b), more) << k;
      if (more) {
        EXPECT_EQ(Device_Bytes(a), Device_Bytes(b)) << k;
        if (what == TSaved_Read::Everything) {
          EXPECT_EQ(Device_Bytes(a), Device_Bytes(m.Devices[k])) << k;
        }
      }
    }
    EXPECT_EQ(k, m.Devices.size() + 1);
  }
}

// Saving writes the document a piece at a time: the file holds exactly its bytes. A document
// beyond the read bound (made small here) is refused with the message of the table, and the
// file and folder stay as they were.
TEST(EtherCATMasterFile, SavingIsStreamedAndRefusesWhatCouldNotBeReadBack) {
  TSaved_Master m;
  m.Devices = {Full_Device("a.xml", 9000), Full_Device("b.xml", 2)};
  const std::string bytes = EtherCAT_Master_Bytes(m);
  ASSERT_GT(bytes.size(), std::size_t{2} << 20) << "written in several pieces";
  test::TTemp_Dir dir;
  const std::filesystem::path file = dir / "EtherCAT_Master.xml";
  const struct {
    std::uintmax_t bound;
    bool saved;
  } cases[] = {{bytes.size(), true}, {bytes.size() - 1, false}, {1000, false}, {kMax_Master_Read_Size, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    test::Write_Bytes(file, "previous");
    if (c.saved) {
      Write_EtherCAT_Master(file, m, c.bound);
      EXPECT_EQ(test::Read_Bytes(file), bytes);
    } else {
      try {
        Write_EtherCAT_Master(file, m, c.bound);
        ADD_FAILURE() << "saved beyond the bound";
      } catch (const TFile_Error& e) {
        EXPECT_EQ(std::string(e.what()), Msg_Format(2250, {Path_Text(file), std::to_string(c.bound)}));
      }
      EXPECT_EQ(test::Read_Bytes(file), "previous");
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary is left";
  }
}

// The device records of a saved file read one at a time are those of the file loaded whole,
// with the same lines, and the configuration read from them is the same.
void Expect_Streamed_Like_Whole(const std::filesystem::path& file) {
  auto print = [](pugi::xml_node n) {
    std::ostringstream os;
    n.print(os, "", pugi::format_raw);
    return os.str() + " @" + std::to_string(Xml_Line(n));
  };
  pugi::xml_document doc;
  Load_Xml_File(doc, file, TXml_Text_Mode::Embedded, kMax_Master_Read_Size);
  std::vector<std::string> whole;
  const pugi::xml_node list = Xml_Child(Xml_Root(doc), "EtherCAT_List_Devices");
  for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) whole.push_back(print(n));
  doc.reset();
  std::vector<std::string> streamed;
  TXml_Record_Stream s(file, "EtherCAT_Master", "EtherCAT_List_Devices", TXml_Text_Mode::Embedded,
                       kMax_Master_Read_Size, 4096);
  EXPECT_EQ(s.Whole(), nullptr);
  for (pugi::xml_node n; (n = s.Next());) streamed.push_back(print(n));
  EXPECT_TRUE(s.Streaming());
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(streamed, whole);
  // The reader on the file and on its bytes (from which it takes the same path) agree.
  EXPECT_EQ(EtherCAT_Master_Bytes(Read_EtherCAT_Master(file)),
            EtherCAT_Master_Bytes(Read_EtherCAT_Master_Bytes(test::Read_Bytes(file), "f")));
  // Read one record at a time into one device (as loading does), the devices are those of the
  // document loaded whole (a document type declaration has the reader load it whole).
  std::string bytes = test::Read_Bytes(file);
  bytes.insert(bytes.find("<EtherCAT_Master"), "<!DOCTYPE EtherCAT_Master>\n");
  for (TSaved_Read what : {TSaved_Read::Everything, TSaved_Read::User_Values}) {
    TSaved_Master_Reader by_records(file, what), by_whole(bytes, "f", what);
    TSaved_Device a, b;
    for (bool more = true; more;) {
      more = by_records.Next(a);
      ASSERT_EQ(by_whole.Next(b), more);
      if (more) {
        EXPECT_EQ(Device_Bytes(a), Device_Bytes(b));
      }
    }
  }
}

TEST(EtherCATMasterFile, StreamedRecordsOfTheDemoProject) {
  Expect_Streamed_Like_Whole(std::filesystem::path(CFQ_SOURCE_DIR) / "examples" / "Demo" / "EtherCAT_Master.xml");
}

std::filesystem::path Corpus() { return test::Corpus_Dir(); }

// Configurations saved from real descriptions, indented as earlier versions wrote them and not.
TEST(EtherCATMasterFile, StreamedRecordsOfCorpusConfigurations) {
  if (Corpus().empty()) GTEST_SKIP() << "no ESI corpus beside the sources";
  test::TTemp_Dir dir;
  TDevList list;
  for (const auto& [name, device] : {std::pair<const char*, int>{"Beckhoff EL30xx.xml", 0}, {"Beckhoff EL30xx.xml", 3},
                                     {"Beckhoff EL30xx.xml", 7}}) {
    if (!std::filesystem::exists(Corpus() / name)) GTEST_SKIP() << name << " missing";
    auto slave = std::make_unique<TESI_File>();
    ASSERT_TRUE(slave->DecodeESI(Corpus() / name, Corpus())) << name;
    slave->DeviceIndex = device;
    slave->PrepareDevice();
    list.push_back(std::move(slave));
  }
  Save_Configuration(dir / "EtherCAT_Master.xml", list);
  Expect_Streamed_Like_Whole(dir / "EtherCAT_Master.xml");
  pugi::xml_document doc;
  Load_Xml_File(doc, dir / "EtherCAT_Master.xml", TXml_Text_Mode::Nodes, kMax_Master_Read_Size);
  test::Write_Bytes(dir / "indented.xml", Xml_To_String(doc));
  Expect_Streamed_Like_Whole(dir / "indented.xml");
  EXPECT_EQ(EtherCAT_Master_Bytes(Read_EtherCAT_Master(dir / "indented.xml")),
            test::Read_Bytes(dir / "EtherCAT_Master.xml"));
}

}  // namespace
}  // namespace cfq
