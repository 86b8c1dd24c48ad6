#pragma once
// The shell's single instances: workspace folders, open project, settings and the row
// clipboard of the editing grids. The main window fills them at start; every dialog reads
// them from here. Core functions never look here: they take what they need as arguments.

#include <string>
#include <vector>

#include "common/project_lock.h"
#include "project/workspace.h"

namespace cfq {

struct TApp_State {
  TWorkspace Workspace;
  TProject_State Project;
  // The lock on the open project, held while it is open (see Open_Project_Locked).
  TProject_Lock Project_Lock;
  // Settings other than the project name, which lives in Project while the program runs.
  TSettings Settings;
  // Cells of the grid row copied last (data columns, left to right); shared by all grids.
  std::vector<std::string> Row_Clipboard;
  // The update dialog's last choices, kept for this run only.
  int Update_Option = 0;
  bool Update_Read_Back = true;
  // The folder of the program file, where the external updater lies (the workspace may be
  // elsewhere when that folder cannot be written).
  std::filesystem::path Program_Folder;
};

TApp_State& App();

}  // namespace cfq
