// Links under a project's ESI_Files that lead outside the project are never read through.

#include <gtest/gtest.h>

#include "common/project_path.h"
#include "ecat_test_util.h"
#include "esi/esi_decode.h"
#include "lang/message_table.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

TEST(Esi_Links, ReferencesAndFilesBehindOutwardLinksAreNotRead) {
  Build_Message_Table();
  test::TEcat_Project p;
  TDevList list;
  p.Add(list, 1);
  Save_Configuration(p.master(), list);
  fs::create_directories(p / "elsewhere");
  test::Write_Bytes(p / "elsewhere" / "secret.xml", test::Multi_Device_Esi());

  // A reference through a folder link that leaves the ESI folder resolves to nothing; one
  // through a link that stays inside still resolves.
  fs::create_directory_symlink(p / "elsewhere", p.esi() / "out");
  fs::create_directories(p.esi() / "sub");
  test::Write_Bytes(p.esi() / "sub" / "mod.xml", "<EtherCATModule/>");
  fs::create_directory_symlink(p.esi() / "sub", p.esi() / "in");
  EXPECT_EQ(Resolve_InfoReference(p.esi(), "out/secret.xml"), fs::path());
  EXPECT_EQ(Resolve_InfoReference(p.esi(), "in\\mod.xml"), p.esi() / "in" / "mod.xml");

  // The ESI file of a slave is a link leading outside: that slave is skipped, naming the link.
  fs::rename(p.esi() / "multi.xml", p / "elsewhere" / "multi.xml");
  fs::create_symlink(p / "elsewhere" / "multi.xml", p.esi() / "multi.xml");
  TDevList loaded;
  TLoad_Report report = Load_Configuration(p.project(), loaded, p.cache);
  EXPECT_TRUE(loaded.empty());
  ASSERT_EQ(report.Skipped.size(), 1u);
  EXPECT_NE(report.Skipped[0].find((p.esi() / "multi.xml").string() + " is a link"), std::string::npos)
      << report.Skipped[0];

  // ESI_Files itself leads outside: the configuration is refused as a whole.
  fs::rename(p.esi(), p / "elsewhere" / "esi");
  fs::create_directory_symlink(p / "elsewhere" / "esi", p.esi());
  EXPECT_THROW(Load_Configuration(p.project(), loaded, p.cache), TPath_Outside);
}

}  // namespace
}  // namespace cfq
