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

std::string Language_Name(const std::string& file_name) {
  const std::string_view ext = ".lng";
  if (file_name.size() >= ext.size() && file_name.compare(file_name.size() - ext.size(), ext.size(), ext) == 0)
    return file_name.substr(0, file_name.size() - ext.size());
  return file_name;
}

std::filesystem::path Language_Flag_File(const std::filesystem::path& folder, const std::string& language) {
  std::error_code ec;
  for (const std::filesystem::path& flag : {folder / (language + ".bmp"), folder / "DefaultFlag.bmp"})
    if (std::filesystem::exists(flag, ec)) return flag;
  return {};
}

}  // namespace cfq
