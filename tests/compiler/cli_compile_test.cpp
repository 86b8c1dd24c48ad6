/*
 * Runs the command-line tool as a separate process against a project written on the spot, and
 * checks what it prints and the exit codes it returns. One test compiles a rich project, then
 * reads each bank file back with `inspect` (as JSON and as text) and checks that the decoded
 * fields match what the project put in. Another checks that a project the compiler refuses makes
 * `compile` exit with 2, print nothing on stdout and leave no bin folder behind. A third feeds
 * `inspect` damaged, cut or foreign bytes and checks the exit code and the problem it names.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/bank_format.h"
#include "compiler/compiler_test_support.h"

namespace cfq {
namespace {

// The executable's path is put in single quotes so that the shell passed to Run_Command reads it
// as one word, even if it holds spaces.
std::string Cli() { return std::string("'") + CFQ_CLI_PATH + "'"; }
// Quotes a path the same way as Cli does, so temporary folders are passed to the shell as one
// argument.
std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A project with something of every kind: rules, two slaves, PDOs, CoE objects, init data.
void Write_Rich_Project(const test::TTemp_Dir& dir) {
  // The host name "gw" written here is what the inspect test later expects to find in bank1's
  // host_name field.
  test::Write_Bytes(dir / "ParGen.xml", "<Par_Gen><Eth_Conn_Device_Name>gw</Eth_Conn_Device_Name></Par_Gen>");
  // One read rule and one write rule; their addresses, counts, positions and bit are what the
  // bank2 checks below look for in modbus_records 0 and 1.
  test::Write_Bytes(dir / "ModbusTCPM_SetAccess.xml",
                    test::Modbus_File({"IP_Address=\"192.168.1.10\" Slave_ID=\"1\" Type=\"Holding Register\" Address=\"7\" "
                                       "NPoint=\"4\" PollTime=\"500\" MaxError=\"3\" Position=\"5\" SwapWord=\"Y\""},
                                      {"IP_Address=\"10.0.0.2\" Slave_ID=\"2\" Type=\"Coil Status\" Address=\"9\" NPoint=\"9\" "
                                       "Position=\"1\" Bit=\"2\" OnChange=\"Y\""}));
  // Slave a has one 16-bit input entry at position 4, a CoE block naming "a.eds", one read-only
  // object and an init command whose data "0102" is read back as the bytes 1 and 2.
  test::TSlave_Spec a;
  a.inputs = {test::Pdo("#x1A00", {test::Entry("#x6000", "1", "UINT", "16", "4", "0")})};
  a.coe = test::CoE("a.eds", {test::CoE_Object("1", "RO")}, {test::Init_Cmd("#x1C12", "0", "0102")});
  // Slave b has only an output BIT entry with bit address 3, and no CoE block, so inspect reports
  // its coe as not present.
  test::TSlave_Spec b;
  b.outputs = {test::Pdo("#x1600", {test::Entry("#x7000", "1", "BIT", "1", "0", "3")}, "ProcessData_Output")};
  test::Write_Bytes(dir / "EtherCAT_Master.xml", test::EtherCAT_File({test::Slave(a), test::Slave(b)}));
}

TEST(CliCompile, CompileThenInspectReadsItBack) {
  test::TTemp_Dir dir;
  Write_Rich_Project(dir);
  std::string out;
  // Exit code 0 means the compile succeeded; the output is printed on failure so the cause is
  // visible.
  ASSERT_EQ(test::Run_Command(Cli() + " compile " + Q(dir.path()), out), 0) << out;
  EXPECT_NE(out.find("bank1.bin: 2048 bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("EtherCAT slaves: 2"), std::string::npos);
  EXPECT_NE(out.find("Modbus rules: 2"), std::string::npos);
  const std::string bank1 = test::Read_Bytes(dir / "bin" / "bank1.bin");
  const std::string bank2 = test::Read_Bytes(dir / "bin" / "bank2.bin");
  // The checksum the compiler prints must equal the 32-bit value stored at byte 2044 of the
  // 2048-byte bank1, which is its last four bytes.
  EXPECT_NE(out.find("Checksum: " + std::to_string(Get_U32(bank1, 2044))), std::string::npos);

  ASSERT_EQ(test::Run_Command(Cli() + " inspect --json " + Q(dir / "bin" / "bank1.bin"), out), 0) << out;
  auto j1 = nlohmann::json::parse(out);
  // `holds` shows that inspect recomputed the checksum and found it equal to the stored one.
  EXPECT_TRUE(j1["checksum"]["holds"].get<bool>());
  // Fields are turned from a JSON list into a map keyed by name, so each check below does not
  // depend on the fields' order.
  std::map<std::string, nlohmann::json> f;
  for (const auto& x : j1["fields"]) f[x["name"].get<std::string>()] = x["value"];
  EXPECT_EQ(f["host_name"], "gw");
  EXPECT_EQ(f["ethercat_slave_count"], 2);
  EXPECT_EQ(f["modbus_ip_address"], "192.168.0.5");

  ASSERT_EQ(test::Run_Command(Cli() + " inspect --json " + Q(dir / "bin" / "bank2.bin"), out), 0) << out;
  auto j2 = nlohmann::json::parse(out);
  ASSERT_EQ(j2["modbus_records"].size(), 2u);
  const auto& r0 = j2["modbus_records"][0];
  // Written as 16 - 13, the expected function code is 3; the text output checked further down
  // names it "read holding registers (function 3)".
  EXPECT_EQ(r0["function"], 16 - 13);  // read holding registers
  EXPECT_EQ(r0["ip_address"], "192.168.1.10");
  EXPECT_EQ(r0["modbus_address"], 7);
  EXPECT_EQ(r0["points"], 4);
  EXPECT_EQ(r0["position"], 5);
  EXPECT_EQ(r0["flags"], 8);
  const auto& r1 = j2["modbus_records"][1];
  EXPECT_EQ(r1["record"], 1);
  EXPECT_EQ(r1["function"], 15);
  EXPECT_EQ(r1["bit"], 2);
  EXPECT_EQ(r1["flags"], 1);
  const auto& ec = j2["ethercat"];
  EXPECT_EQ(ec["slave_count"], 2);
  // The EtherCAT image begins 0x8000 bytes into bank2, so its size is whatever the file holds
  // beyond that offset.
  EXPECT_EQ(ec["size"], bank2.size() - 0x8000);
  const auto& s0 = ec["slaves"][0];
  EXPECT_EQ(s0["process_data_in_address"], 0x88000 + 280);
  EXPECT_EQ(s0["process_data_in"][0]["entries"][0]["index"], 0x6000);
  EXPECT_EQ(s0["process_data_in"][0]["entries"][0]["position"], 4);
  EXPECT_EQ(s0["coe"]["eds_file"], "a.eds");
  EXPECT_EQ(s0["coe"]["objects"][0]["access"], 2);
  // The init data "0102" comes back as two bytes, [1, 2].
  EXPECT_EQ(s0["coe"]["init_commands"][0]["data"], nlohmann::json({1, 2}));
  const auto& s1 = ec["slaves"][1];
  EXPECT_FALSE(s1["coe"]["present"].get<bool>());
  EXPECT_EQ(s1["process_data_out"][0]["entries"][0]["bit_address"], 3);
  // An empty problem list means inspect found nothing inconsistent in a file the compiler has just
  // written.
  EXPECT_TRUE(j2["problems"].empty());

  ASSERT_EQ(test::Run_Command(Cli() + " inspect " + Q(dir / "bin" / "bank2.bin"), out), 0);
  EXPECT_NE(out.find("read holding registers (function 3), slave 1 at 192.168.1.10:502"), std::string::npos) << out;
  EXPECT_NE(out.find("EDS file \"a.eds\""), std::string::npos);
  EXPECT_NE(out.find("Problems: none"), std::string::npos);
}

TEST(CliCompile, StopExitsTwoAndWritesNothing) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "ParGen.xml", "<Par_Gen/><Par_Gen/>");
  std::string out;
  // stderr goes to err.txt so that stdout is captured alone; a stop must exit with 2 and print
  // nothing to stdout.
  EXPECT_EQ(test::Run_Command(Cli() + " compile " + Q(dir.path()) + " 2>" + Q(dir / "err.txt"), out), 2);
  EXPECT_EQ(out, "");
  EXPECT_NE(test::Read_Bytes(dir / "err.txt").find("ParGen.xml: line 1"), std::string::npos);
  // A stop must not create the bin folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "bin"));
  // A project folder that does not exist is a stop too, and exits with 2.
  EXPECT_EQ(test::Run_Command(Cli() + " compile " + Q(dir / "missing") + " 2>/dev/null", out), 2);
}

TEST(CliInspect, DamagedAndForeignFiles) {
  test::TTemp_Dir dir;
  Write_Rich_Project(dir);
  std::string out;
  ASSERT_EQ(test::Run_Command(Cli() + " compile " + Q(dir.path()), out), 0);
  std::string bank1 = test::Read_Bytes(dir / "bin" / "bank1.bin");
  std::string bank2 = test::Read_Bytes(dir / "bin" / "bank2.bin");

  struct TCase {
    const char* name;
    std::string bytes;
    std::string options;
    int exit;
    std::string expect;
  };
  // Changing one byte in the middle of bank1 makes the stored checksum stop matching the contents.
  std::string bad_sum = bank1;
  bad_sum[1300] = 'G';
  std::string bad_address = bank2;
  // Going by the existing comment, the second slave's object list address is pointed at 0x100000;
  // a 1 is also written four bytes earlier. Inspect must name that address and exit with 1.
  Put_U32(bad_address, 0x8000 + 140 + 128, 0x100000);  // second slave's object list
  Put_U32(bad_address, 0x8000 + 140 + 124, 1);
  std::string huge_count = bank2;
  // A huge entry count in the first input PDO must be reported as a problem; inspect exits with 1
  // instead of failing.
  Put_U32(huge_count, 0x8000 + 280 + 8, 0xFFFFFFFF);  // first input PDO's entry count
  // Exit 1 means the file was read and problems were found; exit 2 means it was not taken as a
  // bank file at all. An empty `expect` is found in any output.
  const TCase cases[] = {
      {"checksum broken", bad_sum, "", 1, "DOES NOT HOLD"},
      {"address outside", bad_address, "", 1, "slave 2 CoE objects at 0x00100000"},
      {"entry count too large", huge_count, "", 1, "slave 1 input PDO 1 entries"},
      {"truncated bank1", bank1.substr(0, 2000), "", 2, ""},
      {"truncated bank1, forced", bank1.substr(0, 2000), "--bank1", 2, ""},
      {"truncated bank2", bank2.substr(0, 30000), "--bank2", 2, ""},
      {"bank2 cut inside the image", bank2.substr(0, 0x8000 + 100), "", 1, "fewer than one device entry"},
      {"foreign 2048 bytes", std::string(2048, 'x'), "", 2, ""},
      {"foreign 2048 bytes, forced", std::string(2048, 'x'), "--bank1", 1, "checksum does not hold"},
      {"empty file", "", "", 2, ""},
      {"random bank2", std::string(40000, '\x7f'), "--json", 1, "\"problems\""},
  };
  // A folder passed to inspect in place of a file is refused with exit code 2.
  EXPECT_EQ(test::Run_Command(Cli() + " inspect " + Q(dir.path()) + " 2>/dev/null", out), 2) << "a folder";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Write_Bytes(dir / "x.bin", c.bytes);
    // Each case overwrites the same x.bin, so nothing is left over from the case before.
    EXPECT_EQ(test::Run_Command(Cli() + " inspect " + c.options + " " + Q(dir / "x.bin") + " 2>/dev/null", out), c.exit);
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace cfq
