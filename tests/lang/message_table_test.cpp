/*
 * Tests the message table: the built-in texts, how each line of a language file is parsed and
 * applied over them, which file encodings are read, and how a language is picked from a folder
 * with English as the fallback. SetUp rebuilds the built-in table before every test, and builtin_
 * keeps a copy of that freshly built table so later results can be compared with it. Tests that
 * run several cases in a loop rebuild the table inside the loop, so each case starts from the
 * built-in texts and not from what the previous case applied.
 */
#include <gtest/gtest.h>

#include "lang/builtin_texts.h"
#include "lang/language_files.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::TTemp_Dir;
using test::Write_Bytes;

// The pilcrow in UTF-8. Language files fence a value with it so that blanks at the value's ends
// are kept.
const std::string kPil = "\xC2\xB6";

class Message_Table_Test : public ::testing::Test {
 protected:
  void SetUp() override { Build_Message_Table(); }
  // A member initializer runs when the fixture is constructed, before SetUp. It therefore calls
  // Build_Message_Table itself, so the snapshot is the built-in table and not whatever an earlier
  // test left behind.
  std::vector<std::string> builtin_ = [] {
    Build_Message_Table();
    return Message_Table();
  }();
};

TEST_F(Message_Table_Test, BuiltInTable) {
  // Valid indices are 0 to 5899. Out-of-range indices such as 5900 and -1 give an empty string
  // instead of failing.
  ASSERT_EQ(Message_Table().size(), 5900u);
  EXPECT_EQ(Msg(9), "None Configuration Opened ");
  EXPECT_EQ(Msg(306), " / ");
  EXPECT_EQ(Msg(15), "New Configuration");
  EXPECT_EQ(Msg(5899), Message_Table()[5899]);
  EXPECT_EQ(Msg(5900), "");
  EXPECT_EQ(Msg(-1), "");
  int previous = -1;
  // Builtin_Texts must be strictly ascending and inside the table. Comparing each index with the
  // one before it catches both disorder and duplicates.
  for (const TBuiltin_Text& b : Builtin_Texts()) {
    EXPECT_GT(b.index, previous) << "sorted, no duplicates";
    EXPECT_LT(b.index, 5900);
    previous = b.index;
  }
}

struct TLine_Case {
  const char* name;
  std::string file;
  int index;
  std::string expected;  // entry text after applying
};

TEST_F(Message_Table_Test, LanguageFileLineRules) {
  // Each case is a whole file text and the entry expected afterwards. An empty, blank or
  // comment-only value leaves the built-in text in place, while two pilcrows set it to empty. In
  // "STR17= x" the index ends two characters before the '=', so it reads "1". "$F" is hexadecimal
  // 15.
  const TLine_Case cases[] = {
      {"plain", "STR15 = Nuova\n", 15, "Nuova"},
      {"pilcrows_keep_blanks", "STR15 = " + kPil + " / " + kPil + "\n", 15, " / "},
      {"trailing_pilcrow_keeps_blank", "STR15 = abc " + kPil + "\n", 15, "abc "},
      {"text_after_closing_pilcrow_dropped", "STR15 = " + kPil + "ab" + kPil + "cd\n", 15, "ab"},
      {"comment_removed", "STR15 = Nuova /#/ caption of New\n", 15, "Nuova"},
      {"comment_inside_pilcrows", "STR15 = " + kPil + "a /#/ b" + kPil + "\n", 15, "a"},
      {"empty_value_keeps_entry", "STR15 =\n", 15, "New Configuration"},
      {"blank_value_keeps_entry", "STR15 =    \n", 15, "New Configuration"},
      {"only_comment_keeps_entry", "STR15 = /#/ note\n", 15, "New Configuration"},
      {"two_pilcrows_give_empty", "STR15 = " + kPil + kPil + "\n", 15, ""},
      {"later_line_wins", "STR15 = one\nSTR15 = two\n", 15, "two"},
      {"equals_inside_value", "STR15 = a = b\n", 15, "a = b"},
      {"index_ends_two_before_equals", "STR17= x\n", 1, "x"},
      {"leading_zeros", "STR015 = z\n", 15, "z"},
      {"hex_index", "STR$F = h\n", 15, "h"},
      {"indented_line", "   \tSTR15 = i\n", 15, "i"},
      {"lowercase_key_skipped", "str15 = no\n", 15, "New Configuration"},
      {"out_of_range_skipped", "STR5900 = no\nSTR-1 = no\n", 15, "New Configuration"},
      {"no_equals_skipped", "STR15 no\n", 15, "New Configuration"},
      {"crlf", "STR15 = a\r\nSTR306 = b\r\n", 15, "a"},
      {"cr_only", "STR306 = b\rSTR15 = c\r", 15, "c"},
      {"last_line_without_break", "STR15 = last", 15, "last"},
  };
  for (const TLine_Case& c : cases) {
    // Rebuild per case, because an applied line would otherwise carry into the next case.
    Build_Message_Table();
    Apply_Language_Text(c.file);
    EXPECT_EQ(Msg(c.index), c.expected) << c.name;
  }
}

TEST_F(Message_Table_Test, FileDefiningOneEntryChangesOnlyThatEntry) {
  TTemp_Dir dir;
  // The line ends in CRLF, as files written on Windows do.
  Write_Bytes(dir / "Italiano.lng", "STR15 = Nuova Configurazione\r\n");
  Apply_Language_File(dir / "Italiano.lng");
  // Every other entry must equal the snapshot. ASSERT stops at the first index that differs.
  for (int i = 0; i < Message_Count; ++i) {
    if (i == 15) {
      EXPECT_EQ(Msg(i), "Nuova Configurazione");
    } else {
      ASSERT_EQ(Msg(i), builtin_[static_cast<std::size_t>(i)]) << i;
    }
  }
}

TEST_F(Message_Table_Test, Encodings) {
  struct TEnc {
    const char* name;
    std::string bytes;
  };
  // Each case encodes "Nouvelle création €" in a different encoding, and all of them must come out
  // as this UTF-8 text.
  const std::string expected = "Nouvelle cr\xC3\xA9" "ation \xE2\x82\xAC";
  const TEnc cases[] = {
      {"utf8_bom", "\xEF\xBB\xBFSTR15 = Nouvelle cr\xC3\xA9" "ation \xE2\x82\xAC\n"},
      {"utf8_without_bom", "STR15 = Nouvelle cr\xC3\xA9" "ation \xE2\x82\xAC\n"},
      {"windows1252", "STR15 = Nouvelle cr\xE9" "ation \x80\n"},
      {"utf16le", [] {
         // The FF FE byte-order mark selects UTF-16 little-endian, so each ASCII character is
         // followed by a zero byte. The euro sign U+20AC is written low byte first, as AC 20.
         std::string s = "\xFF\xFE";
         for (char c : std::string("STR15 = Nouvelle cr")) s += {c, '\0'};
         s += std::string("\xE9\0", 2);
         for (char c : std::string("ation ")) s += {c, '\0'};
         s += "\xAC\x20";
         return s;
       }()},
      {"utf16be", [] {
         // The FE FF mark selects big-endian, so the zero byte comes first and the euro sign is 20
         // AC.
         std::string s = "\xFE\xFF";
         for (char c : std::string("STR15 = Nouvelle cr")) s += {'\0', c};
         s += std::string("\0\xE9", 2);
         for (char c : std::string("ation ")) s += {'\0', c};
         s += "\x20\xAC";
         return s;
       }()},
  };
  for (const TEnc& c : cases) {
    TTemp_Dir dir;
    Write_Bytes(dir / "F.lng", c.bytes);
    Build_Message_Table();
    Apply_Language_File(dir / "F.lng");
    EXPECT_EQ(Msg(15), expected) << c.name;
  }
}

TEST_F(Message_Table_Test, LoadLanguageFallsBackToEnglish) {
  TTemp_Dir dir;
  std::string lang = "Italiano";
  // Missing file: built-in English, and the choice itself becomes English.
  Load_Language(dir.path(), lang);
  EXPECT_EQ(lang, "English");
  EXPECT_EQ(Msg(15), "New Configuration");

  // An English.lng in the folder is applied over the built-in texts like any other language file.
  Write_Bytes(dir / "English.lng", "STR15 = New (custom)\n");
  // A language with no file falls back to English, which now picks up the custom English.lng.
  lang = "Deleted";
  Load_Language(dir.path(), lang);
  EXPECT_EQ(lang, "English");
  EXPECT_EQ(Msg(15), "New (custom)");

  // Nothing of an earlier language survives the next load.
  Write_Bytes(dir / "Italiano.lng", "STR16 = Apri\n");
  lang = "Italiano";
  Load_Language(dir.path(), lang);
  EXPECT_EQ(lang, "Italiano");
  EXPECT_EQ(Msg(16), "Apri");
  // STR15 is built-in again because every load starts from the built-in table.
  EXPECT_EQ(Msg(15), "New Configuration");

  Write_Bytes(dir / "Empty.lng", "");
  lang = "Empty";
  Load_Language(dir.path(), lang);
  // An empty file applies nothing.
  EXPECT_EQ(Message_Table(), builtin_);
}

// Trying a language out leaves the caller's choice alone and says what the table now holds.
TEST_F(Message_Table_Test, LoadLanguageOfTellsWhichLanguageItLoaded) {
  TTemp_Dir dir;
  Write_Bytes(dir / "Italiano.lng", "STR16 = Apri\n");
  // Load_Language_Of returns the language it actually loaded. For a missing file that is English,
  // and the earlier Italian text is gone.
  EXPECT_EQ(Load_Language_Of(dir.path(), "Italiano"), "Italiano");
  EXPECT_EQ(Msg(16), "Apri");
  EXPECT_EQ(Load_Language_Of(dir.path(), "Klingon"), "English");
  EXPECT_EQ(Msg(16), "Open Configuration");
  // Language_Name drops a trailing ".lng": "My.Own.lng" gives "My.Own", "lng" stays as it is, and
  // ".lng" gives an empty name.
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"Italiano.lng", "Italiano"}, {"My.Own.lng", "My.Own"}, {"lng", "lng"}, {".lng", ""}})
    EXPECT_EQ(Language_Name(file), name) << file;
}

TEST_F(Message_Table_Test, LanguageNameStaysInTheLanguageFolder) {
  TTemp_Dir dir;
  const std::filesystem::path folder = dir / "LANGUAGE";
  std::filesystem::create_directories(folder / "sub");
  Write_Bytes(dir / "x.lng", "STR15 = outside\n");
  Write_Bytes(folder / "sub" / "x.lng", "STR15 = below\n");
  Write_Bytes(folder / "Italiano.lng", "STR15 = Nuova\n");
  std::filesystem::create_symlink(dir / "x.lng", folder / "Link.lng");
  Write_Bytes(dir / "Evil.bmp", "BM");
  Write_Bytes(folder / "DefaultFlag.bmp", "BM");
  // A parent path, a subfolder written with either slash, an empty name, and a symlink whose
  // target is outside the folder are all refused. Each one falls back to English with the built-in
  // texts.
  for (const char* name : {"../x", "sub/x", "..", "", "sub\\x", "Link"}) {
    std::string lang = name;
    Load_Language(folder, lang);
    EXPECT_EQ(lang, "English") << name;
    EXPECT_EQ(Msg(15), "New Configuration") << name;
  }
  std::string lang = "Italiano";
  Load_Language(folder, lang);
  EXPECT_EQ(lang, "Italiano");
  EXPECT_EQ(Msg(15), "Nuova");
  // A flag name that leaves the folder resolves to the default flag.
  EXPECT_EQ(Language_Flag_File(folder, "../Evil"), folder / "DefaultFlag.bmp");
}

TEST_F(Message_Table_Test, TemplateRoundTripChangesNothing) {
  const std::string tmpl = Language_Template();
  // The template starts with a UTF-8 byte-order mark, fences each value with pilcrows and ends
  // lines with CRLF. Applying it must reproduce the built-in table exactly.
  ASSERT_EQ(tmpl.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(tmpl.find("STR9 = " + kPil + "None Configuration Opened " + kPil + "\r\n"), std::string::npos);
  TTemp_Dir dir;
  Write_Bytes(dir / "T.lng", tmpl);
  Apply_Language_File(dir / "T.lng");
  EXPECT_EQ(Message_Table(), builtin_);
  // Entries that are a single blank are not in the template.
  for (int i = 0; i < Message_Count; ++i) {
    if (builtin_[static_cast<std::size_t>(i)] == " ") {
      // A single-blank entry written to the template would be fenced and would then count as a
      // translated text, so such entries must be absent.
      ASSERT_EQ(tmpl.find("STR" + std::to_string(i) + " = "), std::string::npos) << i;
    }
  }
}

}  // namespace
}  // namespace cfq
