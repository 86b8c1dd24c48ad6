/*
 * Finds the .lng language files in a folder and turns a chosen language into the paths and locale
 * that go with it. The names listed come with the extension, so Language_Name strips it to get the
 * language. The functions that build paths refuse names that could lead out of the folder, and the
 * flag lookup falls back to a default picture.
 */
#include "lang/language_files.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "common/text_util.h"

namespace cfq {

std::vector<std::string> List_Language_Files(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // When the folder cannot be read, the error goes into ec and the loop does not run, so the list
  // is empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".lng") continue;
    // Only plain files that can be read are offered.
    if (!entry.is_regular_file(ec) || ::access(entry.path().c_str(), R_OK) != 0) continue;
    files.push_back(name);
  }
  // Names are compared in ASCII lower case, so "deutsch.lng" comes before "English.lng".
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return Lower_Ascii(a) < Lower_Ascii(b); });
  return files;
}

std::string Language_Name(const std::string& file_name) {
  const std::string_view ext = ".lng";
  // For example "Italiano.lng" gives "Italiano"; a name without the suffix is returned unchanged.
  if (file_name.size() >= ext.size() && file_name.compare(file_name.size() - ext.size(), ext.size(), ext) == 0)
    return file_name.substr(0, file_name.size() - ext.size());
  return file_name;
}

std::filesystem::path Language_File(const std::filesystem::path& folder, const std::string& language,
                                    const char* extension) {
  // The string_view has length three so that the NUL is searched for too. A rejected name gives an
  // empty path.
  if (language.empty() || language == "." || language == ".." ||
      language.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    return {};
  const std::filesystem::path file = folder / (language + extension);
  std::error_code ec;
  // A file that does not exist is returned as it is, without the link check.
  if (!std::filesystem::exists(file, ec)) return file;
  // A link in the folder may point anywhere; what it resolves to must still be in the folder.
  const std::filesystem::path real_folder = std::filesystem::canonical(folder, ec);
  if (ec) return {};
  const std::filesystem::path real_file = std::filesystem::canonical(file, ec);
  // canonical follows links, so a link in the folder that resolves to a file elsewhere has a
  // different parent and gives an empty path.
  if (ec || real_file.parent_path() != real_folder) return {};
  return file;
}

std::filesystem::path Language_Flag_File(const std::filesystem::path& folder, const std::string& language) {
  std::error_code ec;
  const std::filesystem::path own = Language_File(folder, language, ".bmp");
  // The language's own flag is tried first; it is empty when the name was refused and is then
  // skipped.
  for (const std::filesystem::path& flag : {own, folder / "DefaultFlag.bmp"})
    if (!flag.empty() && std::filesystem::exists(flag, ec)) return flag;
  return {};
}

std::string Language_Locale(const std::string& language) {
  // Only these three names map to a locale, compared ignoring case, so "english" gives "en"; any
  // other name gives an empty string.
  static const std::pair<const char*, const char*> shipped[] = {{"English", "en"}, {"Italiano", "it"}, {"Deutsch", "de"}};
  for (const auto& [name, locale] : shipped)
    if (Equal_Ignoring_Case(language, name)) return locale;
  return {};
}

}  // namespace cfq
