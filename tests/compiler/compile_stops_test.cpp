/*
 * Drives the compiler with projects that must make it stop, and checks that each stop message
 * names its file, place and cause. Stop_Cases builds the cases: malformed XML in each project
 * file, Modbus rules with missing or out-of-range fields, and EtherCAT slave lists with missing
 * elements or an image too large for bank2. Each case is written alone into a fresh temporary
 * folder, and bank files from an earlier compile must still be there, unchanged, after the stop.
 * Further tests check stop messages in a loaded language, project files that are folders, an image
 * that exactly fills bank2, and that writing bank files is repeatable and refuses an unwritable
 * bin.
 */
#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "compiler/compiler.h"
#include "compiler/compiler_test_support.h"
#include "lang/message_table.h"

namespace cfq {
namespace {

using test::TSlave_Spec;

// A read rule that needs nothing more to be accepted; the cases below change or extend it to bring
// about one fault at a time.
const std::string kGood_Read = "IP_Address=\"10.0.0.1\" Slave_ID=\"1\" Type=\"Coil Status\" Address=\"0\" NPoint=\"1\" "
                               "PollTime=\"10\" MaxError=\"0\"";
// The matching write rule, also accepted as it stands.
const std::string kGood_Write = "IP_Address=\"10.0.0.1\" Slave_ID=\"1\" Type=\"Coil Status\" Address=\"0\" NPoint=\"1\" "
                                "Position=\"0\" Bit=\"0\"";

struct TStop_Case {
  const char* name;
  const char* file;
  std::string content;
  // Every string in message_parts must appear in the stop message; their order in the message does
  // not matter.
  std::vector<std::string> message_parts;
};

std::vector<TStop_Case> Stop_Cases() {
  std::vector<TStop_Case> c;
  const std::pair<const char*, std::string> malformed[] = {
      {"two top-level elements", "<a/><b/>"},
      {"text outside the root", "<a/>text"},
      {"duplicate attribute", "<a x=\"1\" x=\"2\"/>"},
      {"bare ampersand", "<a>R&D</a>"},
      {"unknown entity", "<a>&nbsp;</a>"},
      {"unclosed element", "<a><b></a>"},
  };
  for (const char* file : {"ParGen.xml", "EtherCAT_Master.xml", "ModbusTCPM_SetAccess.xml"})
    for (const auto& [what, text] : malformed) c.push_back({what, file, text, {file, "line 1"}});

  // Captures `c` by reference, so each call appends a case with a Modbus file built from the given
  // read and write rows.
  auto modbus = [&](const char* name, std::vector<std::string> reads, std::vector<std::string> writes,
                    std::vector<std::string> parts) {
    c.push_back({name, "ModbusTCPM_SetAccess.xml", test::Modbus_File(reads, writes), parts});
  };
  // Only the second write row lacks Position, so the stop must name row 2 rather than the good
  // first row.
  modbus("write rule without Position", {kGood_Read}, {kGood_Write, "IP_Address=\"1.1.1.1\" Slave_ID=\"1\" Address=\"0\" NPoint=\"1\" Bit=\"0\""},
         {"Modbus_Write row 2", "line 7", "\"Position\"", "missing", "from 0 to 1499"});
  modbus("read rule without PollTime", {"IP_Address=\"1.1.1.1\" Slave_ID=\"1\" Address=\"0\" NPoint=\"1\" MaxError=\"0\""}, {},
         {"Modbus_Read row 1", "\"Poll Time\" (attribute PollTime)", "from 1 to 100000000"});
  // Row 1 has an extra unknown attribute and row 2 is disabled with a bad Slave_ID. The stop must
  // name row 3, so neither of the first two rows causes it.
  modbus("slave ID not an integer", {kGood_Read + " Slave_ID2=\"x\"", "Enable=\"N\" Slave_ID=\"x\"",
                                     "IP_Address=\"1.1.1.1\" Slave_ID=\"one\" Address=\"0\" NPoint=\"1\" PollTime=\"1\" MaxError=\"0\""},
         {}, {"Modbus_Read row 3", "\"Slave ID\" (attribute Slave_ID)", "not a whole number", "\"one\"", "from 1 to 247"});
  // The Start Bit of a coil rule is needed; the message names the column as the dialog does.
  modbus("coil write rule with an empty Start Bit", {},
         {"IP_Address=\"1.1.1.1\" Slave_ID=\"1\" Type=\"Coil Status\" Address=\"0\" NPoint=\"1\" Position=\"0\" Bit=\"\""},
         {"Modbus_Write row 1", "\"Start Bit\" (attribute Bit)", "from 0 to 7"});
  modbus("IP with three parts", {}, {"IP_Address=\"192.168.1\" Slave_ID=\"1\" Address=\"0\" NPoint=\"1\" Position=\"0\" Bit=\"0\""},
         {"Modbus_Write row 1", "IP_Address", "192.168.1"});
  modbus("IP with five parts", {}, {"IP_Address=\"1.2.3.4.5\" Slave_ID=\"1\" Address=\"0\" NPoint=\"1\" Position=\"0\" Bit=\"0\""},
         {"IP_Address"});
  // A Modbus file that lacks either list element is a stop that names the element it lacks.
  c.push_back({"no Modbus_Write", "ModbusTCPM_SetAccess.xml", "<r><Modbus_Read/></r>", {"Modbus_Write"}});
  c.push_back({"no Modbus_Read", "ModbusTCPM_SetAccess.xml", "<r><Modbus_Write/></r>", {"Modbus_Read"}});
  // With row 3 disabled, the 600 read rows make 599 enabled rules. The 426 write rows bring the
  // count to 1025 at write row 426, which the message must name.
  std::vector<std::string> reads(600, kGood_Read);
  reads[3] = "Enable=\"N\"";  // disabled rows do not count
  modbus("1025 enabled rules", reads, std::vector<std::string>(426, kGood_Write), {"Modbus_Write row 426", "more than 1024"});

  auto ecat = [&](const char* name, std::vector<std::string> slaves, std::vector<std::string> parts) {
    c.push_back({name, "EtherCAT_Master.xml", test::EtherCAT_File(slaves), parts});
  };
  c.push_back({"no EtherCAT_Master", "EtherCAT_Master.xml", "<Other/>", {"EtherCAT_Master"}});
  c.push_back({"no device list", "EtherCAT_Master.xml", "<EtherCAT_Master/>", {"EtherCAT_List_Devices"}});
  TSlave_Spec no_vendor;
  no_vendor.ids = "<Product_Code>1</Product_Code><Revision_Number>1</Revision_Number><Node_Address>1</Node_Address>";
  ecat("slave without Vendor_ID", {test::Slave({}), test::Slave(no_vendor)}, {"slave 2", "line 4", "Vendor_ID", "missing"});
  ecat("slave without Enable", {"<EtherCAT_Device/>"}, {"slave 1", "Enable"});
  TSlave_Spec no_mailbox;
  no_mailbox.confs = "<ProcessData_Conf/>";
  ecat("slave without Mailbox_Conf", {test::Slave(no_mailbox)}, {"slave 1", "Mailbox_Conf"});
  TSlave_Spec bad_entry;
  bad_entry.inputs = {test::Pdo("1", {test::Entry("1", "1", "BIT", "1"), "<Entry><Index>1</Index></Entry>"})};
  ecat("entry without SubIndex", {test::Slave(bad_entry)},
       {"slave 1, ProcessData_List_Input/ProcessData_Input 1/Entry_List/Entry 2", "SubIndex"});
  TSlave_Spec bad_object;
  bad_object.coe = test::CoE("x", {test::CoE_Object("1"), "<CoE_Object><Index>1</Index></CoE_Object>"}, {});
  ecat("CoE object without Enable", {test::Slave(bad_object)}, {"CoE_Object_List/CoE_Object 2", "Enable"});
  TSlave_Spec mixed;
  mixed.ids = "<Vendor_ID>1<b/></Vendor_ID><Product_Code>1</Product_Code><Revision_Number>1</Revision_Number><Node_Address>1</Node_Address>";
  ecat("number element with children", {test::Slave(mixed)}, {"slave 1, Vendor_ID", "more than a text"});
  TSlave_Spec element_only = mixed;
  // Replaces the five characters "1<b/>" with "<b/>", so Vendor_ID holds an element and no text;
  // it must be refused the same way as the mixed case.
  element_only.ids.replace(element_only.ids.find("1<b/>"), 5, "<b/>");
  ecat("number element holding an element", {test::Slave(element_only)}, {"slave 1, Vendor_ID", "more than a text"});
  // 0x78000 bytes of room: a slave with one init command of 0x78000 data bytes cannot fit.
  TSlave_Spec big;
  // The init data is 2 × 0x78000 text characters, which is 0x78000 data bytes as the comment above
  // counts it. Together with the slave's entry it is more than bank2's room.
  big.coe = test::CoE("", {}, {test::Init_Cmd("1", "1", std::string(2 * 0x78000, 'A'))});
  ecat("image beyond bank2", {test::Slave(big)}, {"slave 1", "bank2"});
  // The slaves are counted before any is read, and the room runs out before a later fault.
  ecat("image beyond bank2 before a faulty slave", {test::Slave(big), test::Slave(no_vendor)}, {"slave 1", "bank2"});
  // The message must report slave 2's missing Enable, whatever else it says about slave 1.
  ecat("slave without Enable after a faulty slave", {test::Slave(no_vendor), "<EtherCAT_Device/>"},
       {"slave 2", "Enable", "missing"});
  // Text after the root element must be reported with the file name and a line.
  c.push_back({"text after the slaves", "EtherCAT_Master.xml", test::EtherCAT_File({test::Slave({})}) + "\nx",
               {"EtherCAT_Master.xml: line", "text outside the root element"}});
  return c;
}

TEST(CompileStops, EveryStopNamesItsCauseAndWritesNothing) {
  Build_Message_Table();
  for (const auto& c : Stop_Cases()) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.file);
    test::TTemp_Dir dir;
    // An earlier good compile left bank files behind.
    test::Write_Bytes(dir / "bin" / "bank1.bin", "old bank1");
    test::Write_Bytes(dir / "bin" / "bank2.bin", "old bank2");
    test::Write_Bytes(dir / c.file, c.content);
    std::string message;
    try {
      const TCompile_Result r = Compile_Configuration(dir.path());
      // Bank files are written only when the compile does not throw; a case that reaches this
      // point leaves `message` empty and fails as "no stop".
      Write_Bank_Files(dir.path(), r);
    } catch (const TCompile_Stop& e) {
      message = e.what();
    }
    ASSERT_FALSE(message.empty()) << "no stop";
    for (const auto& part : c.message_parts) EXPECT_NE(message.find(part), std::string::npos) << message << " lacks " << part;
    EXPECT_EQ(test::Read_Bytes(dir / "bin" / "bank1.bin"), "old bank1");
    EXPECT_EQ(test::Read_Bytes(dir / "bin" / "bank2.bin"), "old bank2");
  }
}

// A stop is worded in the language the user chose, places as well as reasons.
TEST(CompileStops, SpeakTheChosenLanguage) {
  // Load_Language receives the name by reference; the assert checks that the Italian table was
  // actually found and kept.
  std::string language = "Italiano";
  Load_Language(std::filesystem::path(CFQ_SOURCE_DIR) / "data" / "LANGUAGE", language);
  ASSERT_EQ(language, "Italiano");
  struct TCase {
    const char* file;
    std::string content;
    std::vector<std::string> parts;
  };
  TSlave_Spec big;
  big.coe = test::CoE("", {}, {test::Init_Cmd("1", "1", std::string(2 * 0x78000, 'A'))});
  const TCase cases[] = {
      {"EtherCAT_Master.xml", test::EtherCAT_File({test::Slave({}), "<EtherCAT_Device/>"}),
       {"EtherCAT_Master.xml: slave 2", "(riga ", "manca l'elemento Enable"}},
      {"EtherCAT_Master.xml", test::EtherCAT_File({test::Slave(big)}), {"richiederebbe", "entrano in bank2"}},
      {"EtherCAT_Master.xml", "<EtherCAT_Master/>", {"l'elemento EtherCAT_Master non contiene l'elemento EtherCAT_List_Devices"}},
      {"ModbusTCPM_SetAccess.xml", test::Modbus_File(std::vector<std::string>(1025, kGood_Read), {}),
       {"Modbus_Read riga 1025", "più di 1024 regole abilitate"}},
  };
  for (const TCase& c : cases) {
    test::TTemp_Dir dir;
    test::Write_Bytes(dir / c.file, c.content);
    std::string message;
    // The result is discarded; only the stop message matters here.
    try {
      (void)Compile_Configuration(dir.path());
    } catch (const TCompile_Stop& e) {
      message = e.what();
    }
    for (const std::string& part : c.parts) EXPECT_NE(message.find(part), std::string::npos) << message << " lacks " << part;
  }
  // The default message table is rebuilt so that the Italian wording loaded above does not carry
  // over to other tests.
  Build_Message_Table();
}

TEST(CompileStops, ProjectFileThatIsAFolder) {
  for (const char* file : {"ParGen.xml", "EtherCAT_Master.xml", "ModbusTCPM_SetAccess.xml"}) {
    test::TTemp_Dir dir;
    // A folder with a project file's name must produce a stop that names that file.
    std::filesystem::create_directories(dir / file);
    try {
      Compile_Configuration(dir.path());
      ADD_FAILURE() << file << ": no stop";
    } catch (const TCompile_Stop& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
}

TEST(CompileStops, ImageThatJustFitsIsAccepted) {
  test::TTemp_Dir dir;
  // 140 + 1 (empty EDS name) + 12 + data = 0x78000 exactly.
  TSlave_Spec s;
  // Entry 140 + empty EDS name 1 + init command 12 gives 153 bytes, so the data is 0x78000 - 153
  // bytes, written as twice as many characters. The image then fills exactly 0x78000 bytes.
  s.coe = test::CoE("", {}, {test::Init_Cmd("1", "1", std::string(2 * (0x78000 - 153), 'A'))});
  test::Write_Bytes(dir / "EtherCAT_Master.xml", test::EtherCAT_File({test::Slave(s)}));
  const TCompile_Result r = Compile_Configuration(dir.path());
  // 0x8000 before the image plus 0x78000 of image gives a bank2 of exactly 0x80000 bytes, which
  // must be accepted.
  EXPECT_EQ(r.bank2.size(), 0x80000u);
}

TEST(BankFiles, WrittenTogetherAndIdenticalOnRecompile) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "ModbusTCPM_SetAccess.xml", test::Modbus_File({kGood_Read}, {kGood_Write}));
  test::Write_Bytes(dir / "EtherCAT_Master.xml", test::EtherCAT_File({test::Slave({})}));
  Write_Bank_Files(dir.path(), Compile_Configuration(dir.path()));
  const std::string b1 = test::Read_Bytes(dir / "bin" / "bank1.bin");
  const std::string b2 = test::Read_Bytes(dir / "bin" / "bank2.bin");
  EXPECT_EQ(b1.size(), 2048u);
  // One slave with no CoE data adds only its 140-byte entry after the 32768 bytes that come before
  // the image.
  EXPECT_EQ(b2.size(), 32768u + 140u);
  // Compiling and writing again must give byte-identical files.
  Write_Bank_Files(dir.path(), Compile_Configuration(dir.path()));
  EXPECT_EQ(test::Read_Bytes(dir / "bin" / "bank1.bin"), b1);
  EXPECT_EQ(test::Read_Bytes(dir / "bin" / "bank2.bin"), b2);
}

TEST(BankFiles, UnwritableFolderIsReportedAndChangesNothing) {
  test::TTemp_Dir dir;
  // A plain file named bin stands where the bank folder would go, so writing the bank files cannot
  // succeed.
  test::Write_Bytes(dir / "bin", "a file where the folder should be");
  const TCompile_Result r = Compile_Configuration(dir.path());
  EXPECT_THROW(Write_Bank_Files(dir.path(), r), TFile_Error);
  // The failed write must leave the file that stood in the way as it was.
  EXPECT_EQ(test::Read_Bytes(dir / "bin"), "a file where the folder should be");
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

TEST(DemoProject, Compiles) {
  test::TTemp_Dir dir;
  std::filesystem::copy(std::filesystem::path(CFQ_SOURCE_DIR) / "examples" / "Demo", dir.path(),
                        std::filesystem::copy_options::recursive);
  const TCompile_Result r = Compile_Configuration(dir.path());
  EXPECT_EQ(r.slave_count, 2u);
  EXPECT_EQ(r.rule_count, 4u);
  // The image is read from bank2's offset 0x8000 onward; the demo's two devices must be read with
  // no problems.
  const auto rep = Read_EtherCAT_Image(std::string_view(r.bank2).substr(0x8000), kEtherCAT_Image_Address);
  EXPECT_TRUE(rep.problems.empty());
  EXPECT_EQ(rep.devices.size(), 2u);
}

}  // namespace
}  // namespace cfq
