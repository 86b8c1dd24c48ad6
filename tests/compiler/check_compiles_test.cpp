// What passes the editors' checks compiles: projects saved the way the editors could have
// saved them, with odd texts in the fields a user types; `check` passing implies `compile`
// succeeding.

#include <gtest/gtest.h>

#include <random>

#include "../../fuzz/editor_projects.h"
#include "compiler/compiler.h"
#include "compiler/ethercat_image.h"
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

// Every CoE object of every slave enabled, read and written at 0.
void Enable_Every_CoE_Object(TDevList& list, std::size_t step = 1) {
  for (auto& slave : list)
    for (std::size_t k = 0; k < slave->COE_Objects_List.size(); k += step)
      Set_CoE_Object(*slave, static_cast<int>(k), {true, "0", "0", "0", "0", "0", false, false, false, "0", ""});
}

// The list of devices of a saved file repeated `times` times.
std::string Repeat_Slaves(const std::string& file, int times) {
  const std::string open = "<EtherCAT_List_Devices>", close = "</EtherCAT_List_Devices>";
  const std::size_t from = file.find(open) + open.size(), to = file.find(close);
  std::string out = file.substr(0, from);
  for (int i = 0; i < times; ++i) out += file.substr(from, to - from);
  return out + file.substr(to);
}

// The check foresees the compiler's room in bank2 to the byte: it counts the image from the
// slaves in memory as the compiler counts it from the saved file.
TEST(CheckCompiles, ImageSizeForeseenAsTheCompilerCountsIt) {
  Build_Message_Table();
  test::TTemp_Dir dir;
  test::Copy_Demo(kDemo, dir.path());
  TESI_Cache cache;
  auto compiled_size = [&dir] { return Compile_Configuration(dir.path()).bank2.size() - kEtherCAT_Image_Position; };
  {
    TDevList list;
    Load_Configuration(kDemo, list, cache);
    Save_Configuration(dir / "EtherCAT_Master.xml", list);
    EXPECT_EQ(EtherCAT_Image_Size(list), compiled_size());
    Enable_Every_CoE_Object(list);
    // Data of an odd digit count and with a character beyond ASCII, as a file may hold them.
    list[0]->Init_Command_List.push_back({"#x1C12", "0", "123"});
    list[0]->Init_Command_List.push_back({"#x1C13", "0", "\xC3\xA9" "1"});
    Set_Slave_Enable(list, 1, false);
    Save_Configuration(dir / "EtherCAT_Master.xml", list);
    EXPECT_EQ(EtherCAT_Image_Size(list), compiled_size());
    // Init commands come from the description file again when a configuration loads.
    list[0]->Init_Command_List.resize(list[0]->Init_Command_List.size() - 2);
    Set_Slave_Enable(list, 1, true);
    Save_Configuration(dir / "EtherCAT_Master.xml", list);
  }
  // The demo's slaves repeated up to the first count that outgrows bank2, and one fewer.
  const std::string pair = test::Read_Bytes(dir / "EtherCAT_Master.xml");
  const std::uint64_t pair_size = compiled_size();
  const int times = static_cast<int>(kEtherCAT_Image_Room / pair_size) + 1;
  for (const int n : {times, times - 1}) {
    SCOPED_TRACE(n);
    test::Write_Bytes(dir / "EtherCAT_Master.xml", Repeat_Slaves(pair, n));
    TDevList list;
    Load_Configuration(dir.path(), list, cache);
    const std::uint64_t size = EtherCAT_Image_Size(list);
    EXPECT_EQ(size, pair_size * static_cast<std::uint64_t>(n));
    const TProject_Check check = Check_Project_Files(dir.path());
    if (size > kEtherCAT_Image_Room) {
      ASSERT_FALSE(check.Passed());
      EXPECT_EQ(check.failures[0].message,
                Msg_Format(2128, {std::to_string(size), std::to_string(kEtherCAT_Image_Room)}));
      EXPECT_THROW(Compile_Configuration(dir.path()), TCompile_Stop);
    } else {
      EXPECT_TRUE(check.Passed()) << check.failures[0].message;
      EXPECT_EQ(compiled_size(), size);
    }
  }

  // Real devices: slots, init commands, long object lists.
  const std::filesystem::path corpus = test::Corpus_Dir();
  if (corpus.empty()) GTEST_SKIP() << "no ESI corpus beside the source";
  test::TTemp_Dir project;
  TDevList list;
  const std::pair<const char*, int> devices[] = {{"Beckhoff_EK11xx.xml", 2},  {"Elmo_ECAT_00010420_V11.xml", 3},
                                                 {"INOVANCE_GL20_RTU_ECT32_3.1.2.0.xml", 0}, {"Beckhoff AT2xxx.xml", 0},
                                                 {"Copley_XE2_4.60.xml", 0}, {"Weidmueller_UR20_FBC.xml", 0}};
  for (const auto& [name, device] : devices) {
    const TAdd_Result r = Add_EtherCAT_Slave(list, corpus / name, project.path(), cache,
                                             [device](const std::vector<TDevice_Choice>&) { return device; });
    ASSERT_EQ(r.Kind, TAdd_Result::TKind::Added) << name << ": " << r.Error;
  }
  Enable_Every_CoE_Object(list, 7);
  Save_Configuration(project / "EtherCAT_Master.xml", list);
  EXPECT_EQ(EtherCAT_Image_Size(list), Compile_Configuration(project.path()).bank2.size() - kEtherCAT_Image_Position);
}

}  // namespace
}  // namespace cfq
