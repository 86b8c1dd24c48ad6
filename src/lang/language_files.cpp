#include "lang/language_files.h"

#include <unistd.h>

#include <algorithm>

#include "common/text_util.h"

namespace cfq {

std::vector<std::string> List_Language_Files(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".lng") continue;
    // Only plain files that can be read are offered.
    if (!entry.is_regular_file(ec) || ::access(entry.path().c_str(), R_OK) != 0) continue;
    files.push_back(name);
  }
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return Lower_Ascii(a) < Lower_Ascii(b); });
  return files;
}

std::filesystem::path Language_Flag_File(const std::filesystem::path& folder, const std::string& language) {
  std::error_code ec;
  for (const std::filesystem::path& flag : {folder / (language + ".bmp"), folder / "DefaultFlag.bmp"})
    if (std::filesystem::exists(flag, ec)) return flag;
  return {};
}

std::string Language_Locale(const std::string& language) {
  static const std::pair<const char*, const char*> shipped[] = {{"English", "en"}, {"Italiano", "it"}, {"Deutsch", "de"}};
  for (const auto& [name, locale] : shipped)
    if (Equal_Ignoring_Case(language, name)) return locale;
  return {};
}

}  // namespace cfq
