/*
 * Drives the command-line tool as a subprocess. The lang-template output must equal
 * Language_Template(), usage mistakes exit with 2 while --help exits with 0, and pdo-map must
 * change only the slave it is given. That last test reads the saved master before and after the
 * command and compares each device record by its serialized bytes.
 */
#include <gtest/gtest.h>

#include "ecat/ecat_master.h"
#include "ecat/ecat_test_util.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

std::string Cli() { return std::string("'") + CFQ_CLI_PATH + "'"; }

TEST(Cli, LangTemplatePrintsTheBuiltInTable) {
  std::string out;
  ASSERT_EQ(test::Run_Command(Cli() + " lang-template", out), 0);
  EXPECT_EQ(out, Language_Template());
}

TEST(Cli, UsageErrorsExitWithTwo) {
  std::string out;
  // Usage text on stderr is discarded so only the status is checked; --help must name the
  // lang-template subcommand on stdout.
  EXPECT_EQ(test::Run_Command(Cli() + " 2>/dev/null", out), 2) << "no subcommand";
  EXPECT_EQ(test::Run_Command(Cli() + " no-such-command 2>/dev/null", out), 2);
  EXPECT_EQ(test::Run_Command(Cli() + " lang-template --bogus 2>/dev/null", out), 2);
  EXPECT_EQ(test::Run_Command(Cli() + " --help", out), 0);
  EXPECT_NE(out.find("lang-template"), std::string::npos);
}

// Wraps one device in a single-device master and serializes it, so two records can be compared as
// byte strings.
std::string Saved_Bytes(const TSaved_Device& device) {
  TSaved_Master m;
  m.Devices.push_back(device);
  return EtherCAT_Master_Bytes(m);
}

// Slaves of one device share its prepared description: editing one slave's mapping from the
// command line leaves the other's record as it was.
TEST(Cli, PdoMapEditsOneOfTwoSlavesOfADevice) {
  test::TEcat_Project p;
  TDevList list;
  p.Add(list, 0);
  p.Add(list, 0);
  Save_Configuration(p.master(), list);
  const TSaved_Master before = Read_EtherCAT_Master(p.master());
  std::string out;
  // Slave argument 1 edits the first saved device, as the checks on Devices[0] show; the second
  // record, added from the same entry 0, must stay byte-identical.
  ASSERT_EQ(test::Run_Command(Cli() + " pdo-map '" + p.project().string() + "' 1 remove:0:1 add:0:0 select:1", out), 0)
      << out;
  const TSaved_Master after = Read_EtherCAT_Master(p.master());
  ASSERT_EQ(after.Devices.size(), 2u);
  EXPECT_NE(Saved_Bytes(after.Devices[0]), Saved_Bytes(before.Devices[0]));
  EXPECT_EQ(after.Devices[0].PDO_Mapping->Inputs[0].Add_PDO.size(), 1u);
  EXPECT_EQ(Saved_Bytes(after.Devices[1]), Saved_Bytes(before.Devices[1]));
}

}  // namespace
}  // namespace cfq
