/*
 * Asks, with No as the default, before an existing file is replaced, and calls Keep_Damaged_File
 * on yes; any exception is shown as an error and refuses the save.
 */
#include "ui/qt_damaged_file.h"

#include "common/atomic_file.h"
#include "common/damaged_file.h"
#include "lang/message_table.h"
#include "ui/qt_prompter.h"

namespace cfq {

bool Confirm_Replace_Damaged(const std::filesystem::path& file) {
  std::error_code ec;
  // A missing path or a failed lookup lets the save go on without asking.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return true;
  try {
    const std::filesystem::path copy = Damaged_Copy_Path(file);
    if (!Prompter().Yes_No_Default_No(Msg_Format(2050, {Path_Text(file), copy.filename().string()}))) return false;
    Keep_Damaged_File(file);
  } catch (const std::exception& e) {
    Prompter().Error(Msg(2056) + e.what());
    return false;
  }
  return true;
}

}  // namespace cfq
