/*
 * Runs the built command-line tool through the shell on temporary EtherCAT projects and checks its
 * exit status, its output and the saved master file. The tests cover add-slave, assign, slave and
 * check. A refusal exits with status 2 and writes nothing, a failed check exits with 1, and
 * success exits with 0. The results are confirmed by loading the configuration again, compiling it
 * or comparing the file bytes. The last test loads the demo project and requires that it passes
 * the check and that saving it gives back its file byte for byte.
 */
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "ecat/ecat_master.h"
#include "ecat_test_util.h"
#include "lang/message_table.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// Stderr is redirected into stdout, so error messages land in the returned text, and status
// receives the result of Run_Command.
std::string Cli(const std::string& args, int& status) {
  std::string out;
  status = test::Run_Command(std::string(CFQ_CLI_PATH) + " " + args + " 2>&1", out);
  return out;
}

// Single quotes keep a path that contains spaces together as one shell argument.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(AddSlaveCommand, ChoosesTheDeviceSavesAndCompiles) {
  test::TEcat_Project p;
  fs::create_directories(p / "vendor");
  test::Write_Bytes(p / "vendor" / "multi.xml", test::Multi_Device_Esi());
  int status = 0;
  // Without --device, a file that holds several devices is refused with status 2, its devices are
  // listed by index, and no master file is created.
  std::string out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p / "vendor" / "multi.xml"), status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("[1] Plain"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(p.master()));

  out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p / "vendor" / "multi.xml") + " --device 1", status);
  EXPECT_EQ(status, 0) << out;
  // Slaves load in the order they were added, so row 1 holds device 1 and row 2 holds device 0.
  out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p.esi() / "multi.xml") + " --device 0", status);
  EXPECT_EQ(status, 0) << out;
  TDevList list;
  Load_Configuration(p.project(), list, p.cache);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->DeviceIndex, 1);
  EXPECT_EQ(list[1]->DeviceIndex, 0);

  // A new slave has no node address: the check names it, compiling still works.
  Build_Message_Table();
  out = Cli("check " + Quoted(p.project()), status);
  EXPECT_EQ(status, 1) << out;
  // Only the first 20 characters of message 5405 are compared, so values filled in later in the
  // message do not matter.
  EXPECT_NE(out.find(Msg(5405).substr(0, 20)), std::string::npos) << out;
  EXPECT_EQ(Compile_Configuration(p.project()).slave_count, 2u);
}

TEST(AddSlaveCommand, SetsNodeAddressMnemonicAndEnable) {
  test::TEcat_Project p;
  const std::string add = "add-slave " + Quoted(p.project()) + " " + Quoted(p.esi() / "multi.xml") + " --device 1";
  int status = 0;
  // A Node Address the check would refuse is refused before anything changes.
  for (const char* bad : {"65536", "-1", "abc", "''"}) {
    const std::string out = Cli(add + " --node-address " + bad, status);
    EXPECT_EQ(status, 2) << bad << ": " << out;
    EXPECT_NE(out.find("between 0 and 65535"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(p.master()));
  }
  std::string out = Cli(add + " --node-address 1001 --mnemonic 'Line A'", status);
  EXPECT_EQ(status, 0) << out;
  out = Cli(add + " --node-address 0x10 --disabled", status);
  EXPECT_EQ(status, 0) << out;
  TDevList list;
  Load_Configuration(p.project(), list, p.cache);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->NodeAddress, "1001");
  EXPECT_EQ(list[0]->Mnemonic, "Line A");
  EXPECT_TRUE(list[0]->Enable);
  EXPECT_EQ(list[1]->NodeAddress, "0x10");
  EXPECT_EQ(list[1]->Mnemonic, "");
  EXPECT_FALSE(list[1]->Enable);
}

// From the command line alone to a project that passes the check and compiles: add-slave with
// the Node Address, then assign for the positions.
TEST(AssignCommand, GivesFreeSpaceLikeAssignAll) {
  test::TEcat_Project p;
  int status = 0;
  for (const char* device : {"0", "1"}) {
    // Appending the device index gives node addresses 10 and 11.
    const std::string out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p.esi() / "multi.xml") + " --device " +
                                    device + " --node-address 1" + device,
                                status);
    ASSERT_EQ(status, 0) << out;
  }
  std::string out = Cli("check " + Quoted(p.project()), status);
  EXPECT_EQ(status, 1) << out;  // the positions are empty
  out = Cli("assign " + Quoted(p.project()) + " 3", status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("no slave 3"), std::string::npos) << out;

  // Assigning with row 2 fills only the second slave, which has one value to fill.
  out = Cli("assign " + Quoted(p.project()) + " 2", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "1 value assigned.\n");
  out = Cli("assign " + Quoted(p.project()), status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "5 values assigned.\n");  // the Coupler's two inputs, two slot inputs and one output
  const std::string saved = test::Read_Bytes(p.master());
  // Once everything is assigned, a further assign prints message 2340 and leaves the file byte for
  // byte as it was.
  out = Cli("assign " + Quoted(p.project()), status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, Msg(2340) + "\n");
  EXPECT_EQ(test::Read_Bytes(p.master()), saved);
  out = Cli("check " + Quoted(p.project()), status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(Compile_Configuration(p.project()).slave_count, 2u);
}

TEST(SlaveCommand, ShowsAndSetsTheDevicesListFields) {
  test::TEcat_Project p;
  int status = 0;
  std::string out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p.esi() / "multi.xml") + " --device 1", status);
  ASSERT_EQ(status, 0) << out;
  // Without options, the slave command only prints the row's fields.
  const std::string slave = "slave " + Quoted(p.project()) + " 1";
  const std::string saved = test::Read_Bytes(p.master());
  out = Cli(slave, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "Slave 1: Plain (multi.xml, device 1)\n  Enable: Y\n  Node Address: \n  Mnemonic: \n");
  EXPECT_EQ(test::Read_Bytes(p.master()), saved) << "showing writes nothing";

  // An out-of-range address, conflicting flags and a row that does not exist must each fail
  // without changing the file.
  for (const std::string& bad : {slave + " --node-address 70000", slave + " --enable --disable",
                                 "slave " + Quoted(p.project()) + " 2 --mnemonic x"}) {
    out = Cli(bad, status);
    EXPECT_NE(status, 0) << bad << ": " << out;
    EXPECT_EQ(test::Read_Bytes(p.master()), saved) << bad;
  }
  out = Cli(slave + " --node-address 7 --mnemonic 'Line B' --disable", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "Slave 1: Plain (multi.xml, device 1)\n  Enable: N\n  Node Address: 7\n  Mnemonic: Line B\n");
  // Passing --enable alone changes only Enable, and the node address and mnemonic from the
  // previous call remain.
  out = Cli(slave + " --enable", status);
  EXPECT_EQ(status, 0) << out;
  TDevList list;
  Load_Configuration(p.project(), list, p.cache);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]->Enable);
  EXPECT_EQ(list[0]->NodeAddress, "7");
  EXPECT_EQ(list[0]->Mnemonic, "Line B");
}

TEST(AddSlaveCommand, RefusesToOverwriteAnUnreadableConfiguration) {
  test::TEcat_Project p;
  // The master file cannot be parsed, so add-slave must refuse rather than replace it.
  test::Write_Bytes(p.master(), "<EtherCAT_Master><broken>");
  int status = 0;
  const std::string out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p.esi() / "multi.xml") + " --device 0", status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_EQ(test::Read_Bytes(p.master()), "<EtherCAT_Master><broken>");
}

// A slave whose ESI file went missing is left out when loading; adding another must not save
// the configuration without it.
TEST(AddSlaveCommand, RefusesToDropSlavesItCouldNotLoad) {
  test::TEcat_Project p;
  int status = 0;
  std::string out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p.esi() / "multi.xml") + " --device 0", status);
  ASSERT_EQ(status, 0) << out;
  const std::string saved = test::Read_Bytes(p.master());
  // The copy sits outside the ESI folder, so the new device still has its description while the
  // saved slave's description is gone.
  fs::copy_file(p.esi() / "multi.xml", p / "multi-copy.xml");
  fs::remove(p.esi() / "multi.xml");
  out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p / "multi-copy.xml") + " --device 1", status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("nothing changed"), std::string::npos) << out;
  EXPECT_EQ(test::Read_Bytes(p.master()), saved);
}

TEST(AddSlaveCommand, MissingReferenceShows5420) {
  test::TEcat_Project p;
  fs::create_directories(p / "vendor");
  // The reference names a file that is not present, so adding the device must report message 5420.
  test::Write_Bytes(p / "vendor" / "dev.xml", test::Multi_Device_Esi("<InfoReference>gone.xml</InfoReference>"));
  int status = 0;
  const std::string out = Cli("add-slave " + Quoted(p.project()) + " " + Quoted(p / "vendor" / "dev.xml"), status);
  EXPECT_EQ(status, 2) << out;
  Build_Message_Table();
  EXPECT_NE(out.find(Msg(5420)), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(p.master()));
}

// The demo project's configuration is exactly what the writer produces, and it is complete.
TEST(DemoProject, ConfigurationIsCanonicalAndPassesTheCheck) {
  const fs::path demo = fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo";
  TDevList list;
  TESI_Cache cache;
  // An empty Skipped list means every saved slave's description was found.
  const TLoad_Report report = Load_Configuration(demo, list, cache);
  EXPECT_TRUE(report.Skipped.empty());
  ASSERT_EQ(list.size(), 2u);
  Build_Message_Table();
  EXPECT_TRUE(Check_Configuration(list).Passed()) << Check_Configuration(list).Text;
  TSaved_Master m;
  // Rebuilding the saved records from the loaded slaves must give exactly the bytes of the demo
  // file.
  for (const auto& s : list) m.Devices.push_back(Saved_Device_Of(*s));
  EXPECT_EQ(EtherCAT_Master_Bytes(m), test::Read_Bytes(EtherCAT_Master_File_Of(demo)));
}

}  // namespace
}  // namespace cfq
