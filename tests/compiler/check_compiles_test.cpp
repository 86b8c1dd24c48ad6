// What passes the editors' checks compiles: projects saved the way the editors could have
// saved them, with odd texts in the fields a user types; `check` passing implies `compile`
// succeeding.

#include <gtest/gtest.h>

#include <random>

#include "../../fuzz/editor_projects.h"
#include "compiler/compiler.h"
#include "compiler/project_check.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

const std::filesystem::path kDemo = std::filesystem::path(CFQ_SOURCE_DIR) / "examples" / "Demo";

TEST(CheckCompiles, EditorProjectsThatPassTheChecksCompile) {
  Build_Message_Table();
  test::TTemp_Dir dir;
  std::mt19937 random(20261212);
  const test::TPick pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int passed = 0, failed = 0;
  constexpr int kCases = 300;
  for (int i = 0; i < kCases; ++i) {
    test::Write_Editor_Project(kDemo, dir.path(), pick, 1 + static_cast<int>(pick(3)));
    const TProject_Check check = Check_Project_Files(dir.path());
    if (!check.Passed()) {
      ++failed;
      continue;
    }
    ++passed;
    try {
      Compile_Configuration(dir.path());
    } catch (const TCompile_Stop& e) {
      ADD_FAILURE() << "case " << i << " passed the checks but does not compile: " << e.what() << "\n"
                    << test::Read_Bytes(dir / "ModbusTCPM_SetAccess.xml");
    }
  }
  // Both sides must be well represented, or the property says little.
  EXPECT_GT(passed, kCases / 5);
  EXPECT_GT(failed, kCases / 5);
}

// The faults that started this: each compiled once the check had passed.
TEST(CheckCompiles, StartBitAndSkippedRows) {
  Build_Message_Table();
  struct TCase {
    const char* name;
    TModbus_List list;
    int col;
    std::string text;
    bool check_passes;
  } cases[] = {
      {"register write rule, empty Start Bit", TModbus_List::Write, W_Bit, "", true},
      {"register write rule, blank Start Bit", TModbus_List::Write, W_Bit, " ", true},
      {"register write rule, padded Start Bit", TModbus_List::Write, W_Bit, "5 ", true},
      {"register write rule, Start Bit 1e3", TModbus_List::Write, W_Bit, "1e3", true},
      {"coil write rule, empty Start Bit", TModbus_List::Write, W_Type, "Coil Status", false},
      {"lower-case enable with a blank NPoint", TModbus_List::Read, R_Enable, "y", false},
      {"type with a leading blank", TModbus_List::Read, R_Type, " Coil Status", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTemp_Dir dir;
    TModbus_Rules rules = Empty_Modbus_Rules();
    TModbus_Table& t = c.list == TModbus_List::Read ? rules.read : rules.write;
    const bool rd = c.list == TModbus_List::Read;
    const std::vector<std::string> row =
        rd ? std::vector<std::string>{"1", "Y", "10.0.0.1", "502", "1", "Holding Register", "0", "1", "100", "0", "0",
                                      "",  "N", "N",        "",    "m"}
           : std::vector<std::string>{"1", "Y", "10.0.0.1", "502", "1", "Holding Register", "0", "1", "100",
                                      "N", "N", "0",        "0",   "",  "N", "N",               "m"};
    t.rows[0] = row;
    t.Cell(1, c.col) = c.text;
    if (c.col == R_Enable && rd) t.Cell(1, R_NPoint) = " ";
    Save_Modbus_Rules(dir / "ModbusTCPM_SetAccess.xml", rules);
    const TProject_Check check = Check_Project_Files(dir.path());
    EXPECT_EQ(check.Passed(), c.check_passes) << (check.Passed() ? "" : check.failures[0].message);
    if (check.Passed()) {
      EXPECT_NO_THROW(Compile_Configuration(dir.path()));
    }
  }
}

}  // namespace
}  // namespace cfq
