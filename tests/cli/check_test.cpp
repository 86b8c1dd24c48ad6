/*
 * Runs the command-line tool's check subcommand on temporary project folders and checks its exit
 * status and combined output. In these cases an empty folder passes with status 0, a file that
 * parses but holds an out-of-range value gives status 1 and one message line per fault, and a file
 * that cannot be parsed or a missing folder gives status 2.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace cfq {
namespace {

using test::TTemp_Dir;
using test::Write_Bytes;

// Both the tool path and the project are wrapped in single quotes for the shell, and 2>&1 merges
// stderr into the returned text; the exit code comes back through status.
std::string Check(const std::filesystem::path& project, int& status) {
  std::string out;
  status = test::Run_Command(std::string("'") + CFQ_CLI_PATH + "' check '" + project.string() + "' 2>&1", out);
  return out;
}

TEST(Cli_Check, ReportsTheDialogMessage) {
  TTemp_Dir dir;
  int status = -1;
  std::string out = Check(dir.path(), status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("All checks passed"), std::string::npos) << out;

  // 256 is one past the 0 to 255 range for subnet mask 4, so the file loads but fails a check:
  // status 1 and exactly one line prefixed by the file name.
  Write_Bytes(dir / "ParGen.xml", "<Par_Gen><Modbus_TCP_Master_SM4>256</Modbus_TCP_Master_SM4></Par_Gen>");
  out = Check(dir.path(), status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "ParGen.xml: Error Modbus TCP Master!! SUBNET Mask 4 must be between 0 and 255\n");

  // An undefined entity makes parsing itself fail, which raises the status to 2 rather than 1.
  Write_Bytes(dir / "ParGen.xml", "<Par_Gen>&bad;</Par_Gen>");
  out = Check(dir.path(), status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("ParGen.xml: line 1: bad entity reference"), std::string::npos) << out;

  out = Check(dir / "missing", status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

TEST(Cli_Check, ModbusRulesFile) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "ModbusTCPM_SetAccess.xml",
                    "<R><Modbus_Read><row IP_Address=\"1.2.3.4\" Port=\"70000\" Slave_ID=\"1\" Type=\"Coil Status\" "
                    "Address=\"0\" NPoint=\"1\" PollTime=\"1\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Mnemonic=\"\"/>"
                    "</Modbus_Read><Modbus_Write/></R>");
  int status = -1;
  std::string out = Check(dir.path(), status);
  // Port 70000 exceeds 65535; the message counts rows from 1 and names the list in brackets.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "ModbusTCPM_SetAccess.xml: Error row 1!! [Modbus Read] Port must be between 0 and 65535\n");
}

}  // namespace
}  // namespace cfq
