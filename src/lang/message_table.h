#pragma once
// The indexed table from which every window takes its texts. The index is the contract with
// the language files: an index never changes meaning.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace cfq {

constexpr int Message_Count = 5900;

// The table itself; 5900 entries once Build_Message_Table has run.
const std::vector<std::string>& Message_Table();

// Entry `index`; an index outside the table gives an empty text.
const std::string& Msg(int index);

// Entry `index` with its %s / %d placeholders replaced by `args`, in order.
std::string Msg_Format(int index, const std::vector<std::string>& args);

// Entries `first` .. `last`, and the entries at the given indices, in order (hint lists).
std::vector<std::string> Msg_Range(int first, int last);
std::vector<std::string> Msg_List(std::initializer_list<int> indices);

// Empties the table and fills it with the built-in English texts.
void Build_Message_Table();

// Replaces the entries a language file defines. A file that cannot be read changes nothing.
void Apply_Language_File(const std::filesystem::path& file);

// Applies the lines of a language file already decoded to UTF-8.
void Apply_Language_Text(const std::string& text);

// Rebuilds the table, then applies <language_path>/<current_language>.lng; when that file is
// missing or the name would lead out of the folder (Language_File), `current_language`
// becomes "English" and English.lng is applied if present.
void Load_Language(const std::filesystem::path& language_path, std::string& current_language);

// Load_Language for a language tried out (the options dialog's preview): no setting
// changes; returns the language the table now holds ("English" when `language` is missing).
std::string Load_Language_Of(const std::filesystem::path& language_path, std::string language);

// A complete language file of the built-in table (UTF-8 with byte-order mark): one line
// "STR<index> = ¶<text>¶" per entry that is not a single blank, in index order.
std::string Language_Template();

}  // namespace cfq
