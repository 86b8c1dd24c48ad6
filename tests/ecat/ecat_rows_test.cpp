/*
 * Tests the grid row builders for process data. Input and output rows follow the entry lists in
 * order, with the same entries the row accessors return, composed names and a slot caption for
 * module entries. Also covered are the text filters for rows and CoE objects, the check for
 * whether a slave can map PDOs, and creation of the project ESI folder.
 */
#include <gtest/gtest.h>

#include "ecat/ecat_master.h"
#include "ecat/ecat_paths.h"
#include "ecat/ecat_pdo_mapping.h"
#include "ecat_test_util.h"
#include "lang/message_table.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// The grid rows are the entries of the lists in list order: the same entries the edits and
// the checks reach by row, with the composed name and, for modules, where they sit.
TEST(PD_Rows, FollowTheListsWithNamesAndSlots) {
  Build_Message_Table();
  test::TEcat_Project p;
  TDevList list;
  TESI_File& s = p.Add(list, 0);
  // The slot text is taken from the placed module's Name, so renaming the second placed module of
  // slot 0 shows up in row 3's caption.
  s.Slots_List[0].Select_Module[1].Name = "Other module";  // the caption shown is the placed module's
  const std::vector<TPD_Row> in = PD_Input_Rows(s);
  ASSERT_EQ(in.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(in[static_cast<std::size_t>(k)].Entry, PD_Input_Entry(s, k)) << k;
    EXPECT_EQ(in[static_cast<std::size_t>(k)].Is_Slot, Is_Slot_Input_Entry(s, k)) << k;
  }
  EXPECT_EQ(in[1].Name, "Coupler_In_I2");
  EXPECT_EQ(in[3].Name, "Coupler_MIn_M");
  EXPECT_EQ(PD_Slot_Text(in[0]), "");
  EXPECT_EQ(PD_Slot_Text(in[2]), "Slot 1: In module");
  EXPECT_EQ(PD_Slot_Text(in[3]), "Slot 2: Other module");
  const std::vector<TPD_Row> out = PD_Output_Rows(s);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Entry, PD_Output_Entry(s, 0));
  EXPECT_EQ(out[0].Name, "Coupler_Out_O1");
  // A default-constructed slave has no lists to list from, so it yields no rows.
  EXPECT_TRUE(PD_Input_Rows(TESI_File()).empty());
}

TEST(PD_Rows, FiltersMatchNameIndexOrModuleAsTyped) {
  Build_Message_Table();
  test::TEcat_Project p;
  TDevList list;
  TESI_File& s = p.Add(list, 0);
  const std::vector<TPD_Row> in = PD_Input_Rows(s);
  struct TCase {
    const char* filter;
    std::vector<bool> kept;  // rows I1, I2, slot 1 M, slot 2 M
  };
  // Empty or blank filters keep every row. Matching ignores case, and an index matches when typed
  // with either the 0x or the #x prefix. "x" keeps every row.
  const TCase cases[] = {
      {"", {true, true, true, true}},       {"  ", {true, true, true, true}},
      {"_i2", {false, true, false, false}}, {"0x6000", {true, true, false, false}},
      {"#X6010", {false, false, true, true}}, {"in MODULE", {false, false, true, true}},
      {"coupler_min", {false, false, true, true}}, {"x", {true, true, true, true}},
      {"nowhere", {false, false, false, false}},
  };
  for (const TCase& c : cases)
    for (std::size_t k = 0; k < in.size(); ++k) EXPECT_EQ(PD_Row_Matches(in[k], c.filter), c.kept[k]) << c.filter << " " << k;

  // With the last argument true, an object must also be enabled; the text filter still applies on
  // top of that.
  TCOE_Object o;
  o.Index_ = "#x2000";
  o.Name = "Counter";
  EXPECT_TRUE(CoE_Object_Matches(o, "0X2000", false));
  EXPECT_TRUE(CoE_Object_Matches(o, "count", false));
  EXPECT_FALSE(CoE_Object_Matches(o, "2001", false));
  EXPECT_FALSE(CoE_Object_Matches(o, "", true)) << "used only keeps enabled objects";
  o.Enable = true;
  EXPECT_TRUE(CoE_Object_Matches(o, "", true));
  EXPECT_FALSE(CoE_Object_Matches(o, "speed", true));
}

// Can_Map_PDOs holds for both project devices and fails for an empty slave.
TEST(PD_Rows, MappingNeedsPdosAndTheEsiFolderIsMadeForAProjectOnly) {
  test::TEcat_Project p;
  TDevList list;
  EXPECT_TRUE(Can_Map_PDOs(p.Add(list, 0)));
  EXPECT_TRUE(Can_Map_PDOs(p.Add(list, 1)));
  EXPECT_FALSE(Can_Map_PDOs(TESI_File()));

  // Making the folder is repeatable and returns the same path as Project_ESI_Folder. With an empty
  // project path nothing is created, even in the current directory, which is restored afterwards.
  test::TTemp_Dir dir;
  const fs::path folder = Make_Project_ESI_Folder(dir / "a" / "b");
  EXPECT_EQ(folder, Project_ESI_Folder(dir / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(Make_Project_ESI_Folder(dir / "a" / "b"), folder) << "an existing folder is fine";
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  Make_Project_ESI_Folder(fs::path());
  EXPECT_FALSE(fs::exists(dir / "ESI_Files")) << "no project, no folder";
  fs::current_path(cwd);
}

}  // namespace
}  // namespace cfq
