/*
 * Tests path and ESI cache helpers: Safe_Relative_Parts splits a reference into folder parts or
 * refuses it, CopyInfoReferenceFile copies the files an ESI file references into the ESI folder,
 * Find_In_Folder and Same_Folder compare paths without regard to case, and TESI_Cache decodes a
 * file only once. Each test works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ecat/ecat_paths.h"
#include "ecat/esi_cache.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// Builds a minimal ESI document with the given InfoReference elements before the vendor and one
// device named D.
std::string Esi_With_References(const std::vector<std::string>& refs) {
  std::string s = "<EtherCATInfo>";
  for (const auto& r : refs) s += "<InfoReference>" + r + "</InfoReference>";
  return s + "<Vendor><Id>#x1</Id><Name>V</Name></Vendor><Descriptions><Devices><Device><Name>D</Name></Device>"
             "</Devices></Descriptions></EtherCATInfo>";
}

TEST(SafeRelativeParts, Cases) {
  struct TCase {
    const char* name;
    const char* text;
    // Because an empty list marks a refusal, no case can expect an accepted but empty result.
    std::vector<std::string> parts;  // empty = refused
  } cases[] = {
      {"plain", "a.xml", {"a.xml"}},
      {"backslash_folder", "UR20-IO-Modules\\Weidmueller_UR20_IO.xml", {"UR20-IO-Modules", "Weidmueller_UR20_IO.xml"}},
      {"mixed_and_dot", "sub/./deep\\x.xml", {"sub", "deep", "x.xml"}},
      {"absolute", "/etc/passwd", {}},
      {"unc", "\\\\server\\share\\x.xml", {}},
      {"drive", "C:\\x.xml", {}},
      {"drive_relative", "c:x.xml", {}},
      {"parent", "..\\x.xml", {}},
      {"inner_parent", "a/../../b.xml", {}},
      {"empty", "", {}},
      {"only_dots", "./.", {}},
  };
  for (const auto& c : cases) {
    const auto r = Safe_Relative_Parts(c.text);
    if (c.parts.empty())
      EXPECT_FALSE(r.has_value()) << c.name;
    else
      EXPECT_EQ(r.value_or(std::vector<std::string>{}), c.parts) << c.name;
  }
}

TEST(CopyInfoReferenceFile, CopiesSubFolderReferencesFoundIgnoringCase) {
  test::TTemp_Dir dir;
  const fs::path src = dir / "vendor";
  const fs::path esi = dir / "project" / "ESI_Files";
  fs::create_directories(src / "ur20-io-modules");
  fs::create_directories(esi);
  test::Write_Bytes(src / "ur20-io-modules" / "weidmueller_ur20_io.xml", "<EtherCATModule/>");
  test::Write_Bytes(src / "Other.xml", "<EtherCATModule><Modules/></EtherCATModule>");
  // The references spell the names with a different letter case from the files on disk.
  test::Write_Bytes(src / "main.xml", Esi_With_References({"UR20-IO-Modules\\Weidmueller_UR20_IO.xml", "Other.xml"}));

  EXPECT_TRUE(CopyInfoReferenceFile(src / "main.xml", esi));
  // The file is found without regard to case but copied under the spelling the reference uses.
  EXPECT_EQ(test::Read_Bytes(esi / "UR20-IO-Modules" / "Weidmueller_UR20_IO.xml"), "<EtherCATModule/>");
  EXPECT_TRUE(fs::exists(esi / "Other.xml"));
  // Found again in its new place, by the same lookup the decoder uses.
  EXPECT_FALSE(Find_In_Folder(esi, "ur20-io-modules/WEIDMUELLER_UR20_IO.XML").empty());
}

TEST(CopyInfoReferenceFile, MissingOrUnsafeReferencesFailButOthersAreCopied) {
  test::TTemp_Dir dir;
  const fs::path src = dir / "a" / "b";
  const fs::path esi = dir / "project" / "ESI_Files";
  fs::create_directories(src);
  fs::create_directories(esi);
  test::Write_Bytes(dir / "a" / "secret.xml", "secret");
  test::Write_Bytes(src / "present.xml", "present");
  struct TCase {
    const char* name;
    std::string ref;
  } cases[] = {{"missing", "gone.xml"},
               {"parent", "..\\secret.xml"},
               {"absolute", (dir / "a" / "secret.xml").string()},
               {"drive", "C:\\secret.xml"}};
  for (const auto& c : cases) {
    // The ESI folder is emptied for each case, so a copy made in one case cannot satisfy the next.
    fs::remove_all(esi);
    fs::create_directories(esi);
    test::Write_Bytes(src / "main.xml", Esi_With_References({c.ref, "present.xml"}));
    // One bad reference makes the result false, but the good reference, present.xml, is still
    // copied.
    EXPECT_FALSE(CopyInfoReferenceFile(src / "main.xml", esi)) << c.name;
    EXPECT_TRUE(fs::exists(esi / "present.xml")) << c.name;
    EXPECT_FALSE(fs::exists(esi / "secret.xml")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "project" / "secret.xml")) << c.name;
  }
}

TEST(CopyInfoReferenceFile, NeverWritesThroughALinkLeavingTheFolder) {
  test::TTemp_Dir dir;
  const fs::path esi = dir / "ESI_Files";
  fs::create_directories(esi);
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "src" / "evil");
  // The ESI folder holds a link named evil that points outside it, so reference evil/x.xml would
  // write through the link.
  fs::create_directory_symlink(dir / "outside", esi / "evil");
  test::Write_Bytes(dir / "src" / "evil" / "x.xml", "x");
  test::Write_Bytes(dir / "src" / "main.xml", Esi_With_References({"evil/x.xml"}));
  EXPECT_FALSE(CopyInfoReferenceFile(dir / "src" / "main.xml", esi));
  EXPECT_FALSE(fs::exists(dir / "outside" / "x.xml"));
}

TEST(CopyInfoReferenceFile, DocumentCases) {
  test::TTemp_Dir dir;
  const fs::path esi = dir / "ESI_Files";
  fs::create_directories(esi);
  // A missing file fails.
  EXPECT_FALSE(CopyInfoReferenceFile(dir / "none.xml", esi));
  test::Write_Bytes(dir / "bad.xml", "<EtherCATInfo><InfoReference>x</EtherCATInfo>");
  // A document that is not well formed fails.
  EXPECT_FALSE(CopyInfoReferenceFile(dir / "bad.xml", esi));
  test::Write_Bytes(dir / "other.xml", "<Something><InfoReference>gone.xml</InfoReference></Something>");
  // A document whose root is not EtherCATInfo succeeds even though its reference names a missing
  // file.
  EXPECT_TRUE(CopyInfoReferenceFile(dir / "other.xml", esi));
  test::Write_Bytes(dir / "mixed.xml", "<EtherCATInfo><InfoReference>a<b/></InfoReference></EtherCATInfo>");
  // A reference containing a child element fails.
  EXPECT_FALSE(CopyInfoReferenceFile(dir / "mixed.xml", esi));
}

TEST(SameFolder, IgnoresCaseAndTrailingSeparator) {
  test::TTemp_Dir dir;
  fs::create_directories(dir / "ESI_Files");
  EXPECT_TRUE(Same_Folder(dir / "ESI_Files", dir / "esi_files/"));
  // A ".." part is resolved before the folders are compared.
  EXPECT_TRUE(Same_Folder(dir / "x" / ".." / "ESI_Files", dir / "ESI_Files"));
  // A subfolder is not the same folder as its parent.
  EXPECT_FALSE(Same_Folder(dir / "ESI_Files" / "sub", dir / "ESI_Files"));
}

TEST(ESICache, DecodesEachDistinctFileOnce) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "a.xml", Esi_With_References({}));
  test::Write_Bytes(dir / "b.xml", Esi_With_References({}));
  TESI_Cache cache;
  const auto a1 = cache.Get(dir / "a.xml", dir.path());
  const auto a2 = cache.Get(dir / "a.xml", dir.path());
  const auto b = cache.Get(dir / "b.xml", dir.path());
  // The same file gives the same decoded object, and a different file gives a new one.
  EXPECT_EQ(a1.get(), a2.get());
  EXPECT_NE(a1.get(), b.get());
  EXPECT_TRUE(a1->EtherCATInfo && a1->Error.empty());
  EXPECT_EQ(cache.Decode_Count(), 2u);
  // Other content (size differs) is decoded again.
  test::Write_Bytes(dir / "a.xml", Esi_With_References({"r.xml"}));
  const auto a3 = cache.Get(dir / "a.xml", dir.path());
  EXPECT_NE(a1.get(), a3.get());
  EXPECT_EQ(a3->EtherCATInfo->InfoRef_SL.size(), 1u);
  EXPECT_EQ(cache.Decode_Count(), 3u);
  // A failed decode is remembered too.
  EXPECT_FALSE(cache.Get(dir / "none.xml", dir.path())->Error.empty());
  cache.Get(dir / "none.xml", dir.path());
  EXPECT_EQ(cache.Decode_Count(), 4u);
}

}  // namespace
}  // namespace cfq
