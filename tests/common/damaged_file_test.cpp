/*
 * Checks how Keep_Damaged_File saves a file's bytes under its name plus ".damaged" while the file
 * itself stays as it was. The steps run in order in one folder and build on the copies left by
 * earlier steps: the same bytes reuse a copy, new bytes take the next numbered name, and a link in
 * the way is skipped.
 */
#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/damaged_file.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

TEST(Damaged_File, KeepsTheBytesBesideAndNeverOverwritesAnOtherCopy) {
  TTemp_Dir dir;
  const fs::path file = dir / "ParGen.xml";
  Write_Bytes(file, "<Par_Gen><a/></Par_Gen><b/>");
  EXPECT_EQ(Damaged_Copy_Path(file), dir / "ParGen.xml.damaged");
  EXPECT_EQ(Keep_Damaged_File(file), dir / "ParGen.xml.damaged");
  EXPECT_EQ(Read_Bytes(dir / "ParGen.xml.damaged"), "<Par_Gen><a/></Par_Gen><b/>");
  EXPECT_EQ(Read_Bytes(file), "<Par_Gen><a/></Par_Gen><b/>") << "the file itself stays until the save";

  // The same bytes again reuse the copy; other bytes get the next free name.
  EXPECT_EQ(Keep_Damaged_File(file), dir / "ParGen.xml.damaged");
  Write_Bytes(file, "<other");
  // ".damaged" already holds other bytes, so the copy goes to ".damaged.2".
  EXPECT_EQ(Keep_Damaged_File(file), dir / "ParGen.xml.damaged.2");
  EXPECT_EQ(Read_Bytes(dir / "ParGen.xml.damaged"), "<Par_Gen><a/></Par_Gen><b/>");
  EXPECT_EQ(Read_Bytes(dir / "ParGen.xml.damaged.2"), "<other");

  // A link where a copy would go is passed over, never written through.
  const fs::path outside = dir / "outside.txt";
  Write_Bytes(outside, "keep me");
  Write_Bytes(file, "<third");
  fs::create_symlink(outside, dir / "ParGen.xml.damaged.3");
  // ".damaged.3" is a link, so it is skipped and the copy goes to ".damaged.4".
  EXPECT_EQ(Keep_Damaged_File(file), dir / "ParGen.xml.damaged.4");
  EXPECT_EQ(Read_Bytes(outside), "keep me");

  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  // A source file that does not exist is reported as TFile_Error.
  EXPECT_THROW(Keep_Damaged_File(dir / "gone.xml"), TFile_Error);
}

}  // namespace
}  // namespace cfq
