/*
 * Checks the language files shipped in data/LANGUAGE. English.lng must equal the generated
 * template byte for byte. Each translation must define exactly the template's indices, keep the
 * same %d and %s placeholders in the same order, and keep blanks at the same ends. Each language
 * also needs a flag bitmap of the same name, and there must be a default flag.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <set>

#include "common/text_codec.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

const std::filesystem::path kShipped = std::filesystem::path(CFQ_SOURCE_DIR) / "data" / "LANGUAGE";

std::map<int, std::string> Entries(const std::string& file_text) {
  std::map<int, std::string> out;
  // Only pilcrow-fenced lines count. The greedy (.*) makes the value run to the last pilcrow on
  // the line.
  static const std::regex line("STR([0-9]+) = \xC2\xB6(.*)\xC2\xB6");
  std::smatch m;
  // The file's bytes are decoded to text first. getline splits only on '\n', so a trailing '\r'
  // from CRLF is removed by hand.
  std::istringstream in(Decode_Text_File(file_text));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (std::regex_match(l, m, line)) out[std::stoi(m[1])] = m[2];
  }
  return out;
}

// Concatenates the placeholders in the order they appear, so "%d of %s" gives "%d%s". A
// translation that reorders them therefore fails the comparison.
std::string Placeholders(const std::string& text) {
  std::string p;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && (text[i + 1] == 'd' || text[i + 1] == 's')) p += text.substr(i, 2);
  return p;
}

TEST(Shipped_Languages, EnglishIsTheBuiltInTable) {
  EXPECT_EQ(test::Read_Bytes(kShipped / "English.lng"), Language_Template())
      << "regenerate data/LANGUAGE/English.lng with 'cfqk41 lang-template'";
}

// Every translation covers every built-in text, keeps its placeholders and the blanks at its
// ends (messages are composed from pieces).
TEST(Shipped_Languages, TranslationsAreComplete) {
  const auto english = Entries(Language_Template());
  for (const char* name : {"Italiano.lng", "Deutsch.lng"}) {
    const auto tr = Entries(test::Read_Bytes(kShipped / name));
    for (const auto& [index, text] : english) {
      auto it = tr.find(index);
      ASSERT_NE(it, tr.end()) << name << " lacks STR" << index;
      EXPECT_EQ(Placeholders(it->second), Placeholders(text)) << name << " STR" << index;
      EXPECT_EQ(it->second.front() == ' ', text.front() == ' ') << name << " STR" << index;
      EXPECT_EQ(it->second.back() == ' ', text.back() == ' ') << name << " STR" << index;
    }
    // Together with the lookup above, equal sizes mean the translation has no extra indices.
    EXPECT_EQ(tr.size(), english.size()) << name;
    // Drops the 4-character ".lng" to name the flag, so Italiano.lng needs Italiano.bmp.
    EXPECT_TRUE(std::filesystem::exists(kShipped / (std::string(name).substr(0, std::string(name).size() - 4) + ".bmp")));
  }
  EXPECT_TRUE(std::filesystem::exists(kShipped / "DefaultFlag.bmp"));
}

}  // namespace
}  // namespace cfq
