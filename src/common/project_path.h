#pragma once
// The one path rule: every path the program reads or writes under a project is resolved with
// its links and must stay inside the project folder. A link (or a ".." step) that leads out
// is refused with a message naming it, before anything is read or written through it.

#include <filesystem>

#include "common/atomic_file.h"

namespace cfq {

// A path under a project that leads outside it; what() names the step that leaves.
class TPath_Outside : public TFile_Error {
 public:
  using TFile_Error::TFile_Error;
};

// `path`, a path under `project` as the program builds it (project / "ESI_Files" / name),
// checked step by step after the project folder: each existing step is resolved with its
// links and must stay inside the resolved project folder; the part that does not exist yet is
// taken as written. Returns `path`. Throws TPath_Outside naming the link or ".." step that
// leaves (or the path, when it does not start with the project folder at all), TFile_Error
// when a step cannot be resolved (a link loop, a name too long).
std::filesystem::path Inside_Project(const std::filesystem::path& project, const std::filesystem::path& path);

// Writes `files` under `project` all or none (Write_Files_Atomic): the folders they need are
// made first, and each target is checked again once its folders exist (a folder made just now
// may have been a link already). Throws TFile_Error (TPath_Outside included).
void Write_Files_Inside(const std::filesystem::path& project, const std::vector<TPending_File>& files);

}  // namespace cfq
