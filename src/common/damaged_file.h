#pragma once
// A project file that could not be loaded completely is never replaced without a copy: before
// an editor saves over it, the file as it stands is kept beside it as <name>.damaged.

#include <filesystem>

namespace cfq {

// Where the copy of `file` goes: <name>.damaged, or <name>.damaged.2, .3 ... when an earlier
// copy with other bytes already holds that name (a copy with the same bytes is reused).
std::filesystem::path Damaged_Copy_Path(const std::filesystem::path& file);

// Copies `file` to Damaged_Copy_Path(file) through the atomic writer and returns that path;
// `file` itself is left as it is. Throws TFile_Error when it cannot be read or the copy
// cannot be written.
std::filesystem::path Keep_Damaged_File(const std::filesystem::path& file);

}  // namespace cfq
