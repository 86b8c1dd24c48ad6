#include "lang/message_table.h"

#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "common/fill_message.h"
#include "common/helpers.h"
#include "common/text_codec.h"
#include "common/text_util.h"
#include "lang/builtin_texts.h"
#include "lang/language_files.h"

namespace cfq {

namespace {

std::vector<std::string>& Table() {
  static std::vector<std::string> table;
  return table;
}

constexpr std::string_view kPilcrow = "\xC2\xB6";

// The built-in texts by index; " " where an index has none.
std::vector<std::string> Builtin_Table() {
  std::vector<std::string> t(Message_Count, " ");
  for (const TBuiltin_Text& b : Builtin_Texts())
    if (b.index >= 0 && b.index < Message_Count) t[static_cast<std::size_t>(b.index)] = std::string(b.text);
  return t;
}

void Apply_Line(std::string_view raw) {
  std::string_view line = Trim_View(raw);
  if (line.substr(0, 3) != "STR") return;
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  // With e the 1-based position of "=", the index runs from position 4 for e - 5
  // characters: it ends two characters before "=", since files put a blank there.
  const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(eq) + 1;
  const std::ptrdiff_t len = e - 5;
  std::string_view index_text = len > 0 ? line.substr(3, static_cast<std::size_t>(len)) : std::string_view{};
  const int index = Text_To_Int(Trim_View(index_text), -1);
  if (index < 0 || index >= Message_Count) return;

  std::string_view value = Trim_View(line.substr(eq + 1));
  if (value.empty()) return;
  std::size_t comment = value.find("/#/");
  if (comment != std::string_view::npos) {
    value = Trim_View(value.substr(0, comment));
    // Nothing left but a note: handled like an empty value.
    if (value.empty()) return;
  }
  if (value.substr(0, kPilcrow.size()) == kPilcrow) value.remove_prefix(kPilcrow.size());
  std::size_t pil = value.find(kPilcrow);
  if (pil != std::string_view::npos) value = value.substr(0, pil);
  Table()[static_cast<std::size_t>(index)] = std::string(value);
}

}  // namespace

const std::vector<std::string>& Message_Table() { return Table(); }

std::string Msg_Format(int index, const std::vector<std::string>& args) {
  return Fill_Message(Msg(index), args);
}

const std::string& Msg(int index) {
  static const std::string empty;
  // A message asked for before any table was built is the built-in one, never an empty text.
  if (Table().empty()) Build_Message_Table();
  if (index < 0 || static_cast<std::size_t>(index) >= Table().size()) return empty;
  return Table()[static_cast<std::size_t>(index)];
}

std::vector<std::string> Msg_Range(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back(Msg(i));
  return out;
}

std::vector<std::string> Msg_List(std::initializer_list<int> indices) {
  std::vector<std::string> out;
  for (int i : indices) out.push_back(Msg(i));
  return out;
}

void Build_Message_Table() {
  // Assigned in place: texts already handed out by Msg stay at their addresses.
  const std::vector<std::string> builtin = Builtin_Table();
  Table().assign(builtin.begin(), builtin.end());
}

void Apply_Language_Text(const std::string& text) {
  if (Table().size() != static_cast<std::size_t>(Message_Count)) Build_Message_Table();
  std::size_t start = 0;
  const std::size_t n = text.size();
  while (start <= n) {
    std::size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    Apply_Line(std::string_view(text).substr(start, end - start));
    if (end >= n) break;
    // CR LF, LF and CR all end a line.
    start = (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? end + 2 : end + 1;
  }
}

void Apply_Language_File(const std::filesystem::path& file) {
  std::string bytes;
  try {
    // A language file holds some hundred kilobytes; a special file or a huge one is not read.
    bytes = Read_File(file, 16u << 20);
  } catch (const TFile_Error&) {
    return;
  }
  Apply_Language_Text(Decode_Text_File(bytes));
}

void Load_Language(const std::filesystem::path& language_path, std::string& current_language) {
  Build_Message_Table();
  std::error_code ec;
  const std::filesystem::path chosen = Language_File(language_path, current_language, ".lng");
  if (!chosen.empty() && std::filesystem::is_regular_file(chosen, ec)) {
    Apply_Language_File(chosen);
    return;
  }
  current_language = "English";
  const std::filesystem::path english = language_path / "English.lng";
  if (std::filesystem::is_regular_file(english, ec)) Apply_Language_File(english);
}

std::string Load_Language_Of(const std::filesystem::path& language_path, std::string language) {
  Load_Language(language_path, language);
  return language;
}

std::string Language_Template() {
  std::string out = "\xEF\xBB\xBF";
  const std::vector<std::string> builtin = Builtin_Table();
  for (int i = 0; i < Message_Count; ++i) {
    const std::string& t = builtin[static_cast<std::size_t>(i)];
    if (t == " ") continue;
    out += "STR";
    out += std::to_string(i);
    out += " = ";
    out += kPilcrow;
    out += t;
    out += kPilcrow;
    out += "\r\n";
  }
  return out;
}

}  // namespace cfq
