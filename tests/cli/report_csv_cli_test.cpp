/*
 * Exercises the report and Modbus CSV subcommands on a fresh recursive copy of examples/Demo, so
 * the source tree is left unchanged. By default the report goes to Commissioning_Report.html
 * inside the project; -o sends it elsewhere, and a broken ParGen.xml stops the run with status 2
 * before any report is written. The CSV test first puts the rules file into the tool's own layout
 * with a write-list export and import. It then checks that a read-list export and re-import leave
 * the file byte-identical. Each refused import, with status 1 or 2, must leave the file untouched.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

std::string Cli() { return std::string("'") + CFQ_CLI_PATH + "'"; }
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path Demo_Copy(const test::TTemp_Dir& dir) {
  const fs::path folder = dir / "Demo";
  // Each test writes only to its own copy inside the temporary folder.
  fs::copy(fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo", folder, fs::copy_options::recursive);
  return folder;
}

TEST(Cli_Report, WritesIntoTheProjectOrWhereAsked) {
  test::TTemp_Dir dir;
  const fs::path demo = Demo_Copy(dir);
  std::string out;
  ASSERT_EQ(test::Run_Command(Cli() + " report --language English " + Q(demo), out), 0) << out;
  const std::string html = test::Read_Bytes(demo / "Commissioning_Report.html");
  EXPECT_NE(html.find("<h1>Commissioning report</h1>"), std::string::npos);
  EXPECT_NE(html.find("Cabinet I/O"), std::string::npos);

  ASSERT_EQ(test::Run_Command(Cli() + " report --language English " + Q(demo) + " -o " + Q(dir / "r.html"), out), 0);
  // The tool prints the path it wrote, here dir/r.html.
  EXPECT_NE(out.find(dir.path().string() + "/r.html"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "r.html"));

  test::Write_Bytes(demo / "ParGen.xml", "<Par_Gen>");
  // A truncated ParGen.xml makes the report fail with 2, and no file is left at the -o path.
  EXPECT_EQ(test::Run_Command(Cli() + " report --language English " + Q(demo) + " -o " + Q(dir / "bad.html"), out), 2);
  EXPECT_FALSE(fs::exists(dir / "bad.html"));
  EXPECT_EQ(test::Run_Command(Cli() + " report " + Q(dir / "nothing"), out), 2);
}

TEST(Cli_Modbus_Csv, ExportImportRoundTripAndRefusals) {
  test::TTemp_Dir dir;
  const fs::path demo = Demo_Copy(dir);
  const fs::path rules = demo / "ModbusTCPM_SetAccess.xml";
  std::string out;
  // Saved once by the program, so that the file is in its own layout.
  ASSERT_EQ(test::Run_Command(Cli() + " modbus-export --language English " + Q(demo) + " --write -o " +
                                  Q(dir / "w.csv"),
                              out),
            0)
      << out;
  ASSERT_EQ(test::Run_Command(Cli() + " modbus-import --language English " + Q(demo) + " --write " + Q(dir / "w.csv"), out),
            0)
      << out;
  // Later comparisons against this snapshot prove that read-list imports and refused imports leave
  // the rules file byte for byte unchanged.
  const std::string saved = test::Read_Bytes(rules);

  ASSERT_EQ(test::Run_Command(Cli() + " modbus-export --language English --read " + Q(demo), out), 0);
  // The export goes to stdout, begins with a UTF-8 byte order mark, and then has a comma-separated
  // header row.
  EXPECT_EQ(out.rfind("\xEF\xBB\xBF" "Enable,Slave IP Address,", 0), 0u) << out;
  test::Write_Bytes(dir / "r.csv", out);
  ASSERT_EQ(test::Run_Command(Cli() + " modbus-import --language English --read " + Q(demo) + " " + Q(dir / "r.csv"), out),
            0);
  EXPECT_EQ(test::Read_Bytes(rules), saved);
  ASSERT_EQ(test::Run_Command(Cli() + " modbus-export --language English --read " + Q(demo), out), 0);
  // A second export equals the first, so export and import are stable over a round trip.
  EXPECT_EQ(out, test::Read_Bytes(dir / "r.csv"));

  struct TCase {
    const char* name;
    std::string args;
    int status;
  };
  test::Write_Bytes(dir / "bad.csv",
                    "Slave IP Address;Port;Slave ID;Type;Address;NPoint;Poll Time;Max Error;Position;Start Bit\n"
                    "10.0.0.1;502;1;Input Register;0;1;100;0;0;0\n"
                    "10.0.0.300;502;1;Input Register;0;1;100;0;2;0\n");
  const std::vector<TCase> cases = {
      {"a rule failing the checks", "--read " + Q(demo) + " " + Q(dir / "bad.csv"), 1},
      {"no list chosen", Q(demo) + " " + Q(dir / "r.csv"), 2},
      {"both lists", "--read --write " + Q(demo) + " " + Q(dir / "r.csv"), 2},
      {"a file that is not there", "--read " + Q(demo) + " " + Q(dir / "none.csv"), 2},
  };
  // Status 1 means a rule failed the checks; 2 means a usage or file error. Either way the rules
  // file must still match the snapshot.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::Run_Command(Cli() + " modbus-import --language English " + c.args + " 2>&1", out), c.status) << out;
    EXPECT_EQ(test::Read_Bytes(rules), saved);
  }
  EXPECT_EQ(test::Run_Command(Cli() + " modbus-import --language English --read " + Q(demo) + " " + Q(dir / "bad.csv") +
                                  " 2>&1",
                              out),
            1);
  // The error names both the CSV line and the rule row, and states that nothing was saved.
  EXPECT_NE(out.find("CSV line 3: Error row 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Nothing was saved."), std::string::npos) << out;

  // A rules file that loads only in part is not overwritten.
  test::Write_Bytes(rules, "<R><Modbus_Read><row IP_Address=\"1.2.3.4\"/></Modbus_Read></R>");
  // The rules file now holds a row with only an IP address. Importing over it fails with 2, and
  // its exact bytes remain.
  EXPECT_EQ(test::Run_Command(Cli() + " modbus-import --language English --write " + Q(demo) + " " + Q(dir / "w.csv"), out),
            2);
  EXPECT_EQ(test::Read_Bytes(rules), "<R><Modbus_Read><row IP_Address=\"1.2.3.4\"/></Modbus_Read></R>");
}

}  // namespace
}  // namespace cfq
