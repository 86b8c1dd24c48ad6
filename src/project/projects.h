#pragma once
// Project folders inside PROJECTS: creating a new one, listing those that exist.

#include <filesystem>
#include <string>
#include <vector>

#include "project/workspace.h"

namespace cfq {

// True when `name` is one plain folder name: not empty, not "." or "..", without "/" or
// "\". Any other name would place the project outside PROJECTS.
bool Is_Project_Name(const std::string& name);

enum class TCreate_Project_Result {
  Created,
  Empty_Name,      // message 107
  Already_Exists,  // message 106
  Not_Valid,       // message 105: the folder cannot be created or would lie outside PROJECTS
};

// Creates the folder of a new project named `name` (taken as typed, not trimmed) with its
// empty "bin" folder. Nothing is created unless the result is Created. A missing "bin"
// alone does not fail the creation.
TCreate_Project_Result Create_Project_Folder(const TWorkspace& ws, const std::string& name);

// The names of the subfolders of PROJECTS, files left out, sorted by name ignoring the
// letter case of a to z.
std::vector<std::string> List_Projects(const TWorkspace& ws);

// The index of `name` in `list` comparing with a to z folded to capitals (other characters
// as they are); the first match wins; -1 when absent.
int Search_Open_Conf(const std::vector<std::string>& list, const std::string& name);

}  // namespace cfq
