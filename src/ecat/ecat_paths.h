#pragma once
// Where the ESI files of a project live, how names written in configuration and ESI files
// are turned into paths without ever leaving that folder, and the copying done by Add.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cfq {

// Project_ESI_Folder: Project_Path + "/ESI_Files".
std::filesystem::path Project_ESI_Folder(const std::filesystem::path& project_path);

// Project_ESI_Folder, created with any missing parents when it does not exist yet (never
// without a project); a folder that cannot be made is left to the steps that use it, which report it.
std::filesystem::path Make_Project_ESI_Folder(const std::filesystem::path& project_path);

// The folder parts of a relative name written on Windows: "\" and "/" both separate, empty
// and "." parts are dropped. Nothing when the name would reach outside its folder (an
// absolute path, a drive letter or any ":", a ".." part) or names no file at all.
std::optional<std::vector<std::string>> Safe_Relative_Parts(std::string_view name);

// The existing file `name` inside `folder` (see Resolve_InfoReference for letter case), or
// an empty path when it is missing or the name is not safe.
std::filesystem::path Find_In_Folder(const std::filesystem::path& folder, std::string_view name);

// True when both paths name the same folder: the same file system object, or texts equal
// without regard to ASCII letter case once made absolute and normal.
bool Same_Folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Copies `source` to `folder` + the relative parts (folders created), through the atomic
// writer; a target that would lie outside `folder` is refused. Copying a file onto itself
// is a success that writes nothing. Returns the empty text on success, else the reason.
std::string Copy_Into_Folder(const std::filesystem::path& source, const std::filesystem::path& folder,
                             const std::vector<std::string>& parts);

// Copies every file named by an InfoReference child of the EtherCATInfo root of `FileName`
// (relative to its folder) into `esi_folder` under the same relative name. False when
// `FileName` is missing or unreadable XML, or when any reference is missing, unsafe or
// cannot be copied (the others are still copied). A document without EtherCATInfo is true.
bool CopyInfoReferenceFile(const std::filesystem::path& FileName, const std::filesystem::path& esi_folder);

}  // namespace cfq
