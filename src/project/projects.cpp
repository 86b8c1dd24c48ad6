/*
 * Manages project folders under the workspace's Projects_Path: checks that a name is one plain
 * folder name, creates the folder with a bin subfolder, lists the subfolders in a case-folded
 * order, and finds a name in such a list. Sorting folds only a to z, so other bytes compare as
 * they are.
 */
#include "project/projects.h"

#include <algorithm>

#include "common/text_util.h"

namespace fs = std::filesystem;

namespace cfq {

namespace {

// Only ASCII a to z change; every other byte, including those of UTF-8 letters, stays as it is.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool Less_Folded(const std::string& a, const std::string& b) {
  const auto by_fold = [](char x, char y) {
    return static_cast<unsigned char>(Fold(x)) < static_cast<unsigned char>(Fold(y));
  };
  // "beta" and "Alpha" fold to BETA and ALPHA, so Alpha comes first; "abc" and "ABC" fold equal
  // and fall to the plain comparison, where "ABC" comes first.
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), by_fold)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), by_fold)) return false;
  return a < b;  // same letters in another case: a stable order all the same
}

}  // namespace

bool Is_Project_Name(const std::string& name) {
  return !Trim_View(name).empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

TCreate_Project_Result Create_Project_Folder(const TWorkspace& ws, const std::string& name) {
  // Blanks alone would make a folder no list shows legibly: the same as no name.
  if (Trim_View(name).empty()) return TCreate_Project_Result::Empty_Name;
  if (!Is_Project_Name(name)) return TCreate_Project_Result::Not_Valid;
  const fs::path folder = ws.Projects_Path / name;
  std::error_code ec;
  // An existing folder of that name is reported before any creation is tried.
  if (fs::is_directory(folder, ec)) return TCreate_Project_Result::Already_Exists;
  // One level only: a missing PROJECTS folder makes the creation fail.
  if (!fs::create_directory(folder, ec) || ec) return TCreate_Project_Result::Not_Valid;
  // ec is not checked here, so a failure to create bin is ignored.
  fs::create_directories(folder / "bin", ec);
  return TCreate_Project_Result::Created;
}

std::vector<std::string> List_Projects(const TWorkspace& ws) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable PROJECTS folder ends the loop early with what was gathered, and an
  // entry whose type cannot be read counts as no folder.
  for (fs::directory_iterator it(ws.Projects_Path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), Less_Folded);
  return names;
}

int Search_Open_Conf(const std::vector<std::string>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (Equal_Ignoring_Case(list[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace cfq
