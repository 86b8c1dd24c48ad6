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

}  // namespace cfq
