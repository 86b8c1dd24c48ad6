/*
 * Checks how project folders are created inside a workspace, how they are listed, and how a name
 * is looked up in a list. Create_Project_Folder is run against a fresh workspace holding one
 * existing folder and one file, and the number of entries in the projects folder is compared
 * before and after. The comparison proves that only an accepted name adds exactly one entry.
 */
#include <gtest/gtest.h>

#include "project/projects.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::TTemp_Dir;
using test::Write_Bytes;
namespace fs = std::filesystem;
using R = TCreate_Project_Result;

TEST(Create_Project_Folder, Cases) {
  struct TCase {
    const char* name;
    std::string project;
    R result;
  };
  // Blanks around a name are kept, and a name made only of blanks counts as empty. Separators and
  // the dot names are refused, so no name can reach outside the projects folder.
  const TCase cases[] = {
      {"plain", "Plant A", R::Created},
      {"blanks_kept", " spaced ", R::Created},
      {"empty", "", R::Empty_Name},
      {"blanks_only", "   ", R::Empty_Name},
      {"existing_folder", "Old", R::Already_Exists},
      {"existing_file", "file.txt", R::Not_Valid},
      {"slash", "a/b", R::Not_Valid},
      {"backslash", "a\\b", R::Not_Valid},
      {"parent", "..", R::Not_Valid},
      {"self", ".", R::Not_Valid},
      {"escape", "../Outside", R::Not_Valid},
  };
  for (const TCase& c : cases) {
    TTemp_Dir dir;
    const TWorkspace ws = Workspace_At(dir.path());
    Create_Workspace_Folders(ws);
    fs::create_directory(ws.Projects_Path / "Old");
    Write_Bytes(ws.Projects_Path / "file.txt", "x");
    const auto before = std::distance(fs::directory_iterator(ws.Projects_Path), fs::directory_iterator());
    EXPECT_EQ(Create_Project_Folder(ws, c.project), c.result) << c.name;
    const auto after = std::distance(fs::directory_iterator(ws.Projects_Path), fs::directory_iterator());
    if (c.result == R::Created) {
      // A created project already holds its bin subfolder.
      EXPECT_TRUE(fs::is_directory(ws.Projects_Path / c.project / "bin")) << c.name;
      EXPECT_EQ(after, before + 1) << c.name;
    } else {
      EXPECT_EQ(after, before) << c.name;
      EXPECT_FALSE(fs::exists(dir / "Outside")) << c.name;
      EXPECT_FALSE(fs::exists(ws.Projects_Path / "a")) << c.name;
    }
  }
}

TEST(Create_Project_Folder, MissingProjectsFolderRefused) {
  TTemp_Dir dir;
  const TWorkspace ws = Workspace_At(dir.path());
  // Without a projects folder nothing is created; the name is refused instead.
  EXPECT_EQ(Create_Project_Folder(ws, "P1"), R::Not_Valid);
  EXPECT_FALSE(fs::exists(ws.Projects_Path));
}

TEST(List_Projects, FoldersOnlySortedIgnoringCase) {
  TTemp_Dir dir;
  const TWorkspace ws = Workspace_At(dir.path());
  for (const char* name : {"beta", "_under", "Gamma", "alpha", "Beta2", "10"}) fs::create_directories(ws.Projects_Path / name);
  Write_Bytes(ws.Projects_Path / "aaa.txt", "not a project");
  // Files are skipped. The expected order folds case upward: '_' (0x5F) sorts after 'Z' (0x5A),
  // whereas a fold to lower case would put it before 'a'.
  EXPECT_EQ(List_Projects(ws), (std::vector<std::string>{"10", "alpha", "beta", "Beta2", "Gamma", "_under"}));
  // A workspace whose folder does not exist lists nothing rather than failing.
  EXPECT_TRUE(List_Projects(Workspace_At(dir / "nowhere")).empty());
}

// Returns the index of the first entry equal to the text when ASCII letters are folded; other
// bytes, such as those of UTF-8 letters, must match exactly. An empty text or list gives -1.
TEST(Search_Open_Conf, FoldsOnlyLettersAToZ) {
  const std::vector<std::string> list = {"Alpha", "beta", "\xC3\xA9t\xC3\xA9", "ALPHA"};
  EXPECT_EQ(Search_Open_Conf(list, "alpha"), 0);  // first match wins
  EXPECT_EQ(Search_Open_Conf(list, "BETA"), 1);
  EXPECT_EQ(Search_Open_Conf(list, "\xC3\xA9T\xC3\xA9"), 2);
  EXPECT_EQ(Search_Open_Conf(list, "\xC3\x89T\xC3\x89"), -1);  // capital E acute is another letter
  EXPECT_EQ(Search_Open_Conf(list, ""), -1);
  EXPECT_EQ(Search_Open_Conf({}, "x"), -1);
}

}  // namespace
}  // namespace cfq
