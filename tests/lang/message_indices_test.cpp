// Every message index the code asks for has a text: in the built-in table and in the
// language template translators start from.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "lang/message_table.h"

namespace cfq {
namespace {

// Indices named in the source as Msg(n), QMsg(n), Msg(n + c), Msg_Range(a, b) and Msg_List({...}).
std::map<int, std::string> Indices_In_Source() {
  std::map<int, std::string> used;  // index -> first file naming it
  static const std::regex single(R"(\bQ?Msg\(\s*([0-9]+)\s*[)+])");
  static const std::regex range(R"(\bMsg_Range\(\s*([0-9]+)\s*,\s*([0-9]+)\s*\))");
  static const std::regex list(R"(\bMsg_List\(\s*\{([0-9,\s]*)\}\s*\))");
  static const std::regex number("[0-9]+");
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(CFQ_SOURCE_DIR) / "src")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::string file = e.path().filename().string();
    auto add = [&](int index) { used.emplace(index, file); };
    for (std::sregex_iterator m(s.begin(), s.end(), single), end; m != end; ++m) add(std::stoi((*m)[1]));
    for (std::sregex_iterator m(s.begin(), s.end(), range), end; m != end; ++m)
      for (int i = std::stoi((*m)[1]); i <= std::stoi((*m)[2]); ++i) add(i);
    for (std::sregex_iterator m(s.begin(), s.end(), list), end; m != end; ++m) {
      const std::string items = (*m)[1];
      for (std::sregex_iterator n(items.begin(), items.end(), number); n != end; ++n) add(std::stoi(n->str()));
    }
  }
  return used;
}

TEST(Message_Indices, EveryIndexUsedInCodeHasAText) {
  Build_Message_Table();
  const std::map<int, std::string> used = Indices_In_Source();
  ASSERT_GT(used.size(), 200u) << "the scan found too few uses to mean anything";
  std::set<int> in_template;
  std::istringstream tmpl(Language_Template().substr(3));  // after the byte-order mark
  for (std::string l; std::getline(tmpl, l);)
    if (l.rfind("STR", 0) == 0) in_template.insert(std::atoi(l.c_str() + 3));
  for (const auto& [index, file] : used) {
    ASSERT_LT(index, Message_Count) << file;
    EXPECT_NE(Msg(index), " ") << "STR" << index << " used in " << file << " has no text";
    EXPECT_TRUE(in_template.count(index)) << "STR" << index << " used in " << file << " is not in lang-template";
  }
}

}  // namespace
}  // namespace cfq
