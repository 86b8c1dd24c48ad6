#pragma once
// Saving over a project file that an editor could not load completely.

#include <filesystem>

namespace cfq {

// Asks before `file`, which did not load completely, is replaced (No is the default) and keeps
// it as it stands beside it (<name>.damaged). True when the save may go on; false when the user
// declined or the copy could not be made (said in a box). A file gone meanwhile asks nothing.
bool Confirm_Replace_Damaged(const std::filesystem::path& file);

}  // namespace cfq
