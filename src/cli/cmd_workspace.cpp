/*
 * Registers the "workspace" subcommand. It locates the workspace from the executable's folder and
 * creates its folders. It then prints either the projects folder alone or every path together with
 * the last project and the language from the settings file.
 */
#include <iostream>

#include "project/workspace.h"
#include "cli/commands.h"

namespace cfq::cli {

namespace {

// This number orders the subcommand within the sorted registry.
TCommand_Registrar reg(5, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("workspace", "Show where the workspace and its folders are");
  static bool projects_only = false;
  cmd->add_flag("--projects", projects_only, "Print only the folder that holds the projects");
  cmd->callback([&exit_code] {
    const TWorkspace ws = Locate_Workspace(Executable_Folder());
    // The folders are created in both modes, so even --projects makes any that are missing.
    Create_Workspace_Folders(ws);
    if (projects_only) {
      std::cout << ws.Projects_Path.string() << "\n";
    } else {
      // The settings file is read only for the full listing, and an empty project name prints as
      // "(none)".
      const TSettings s = Read_Settings(ws.Settings_File());
      std::cout << "Workspace:   " << ws.Program_Path.string() << "\n"
                << "Projects:    " << ws.Projects_Path.string() << "\n"
                << "Languages:   " << ws.Language_Path.string() << "\n"
                << "Firmware:    " << ws.Master_Path.string() << "\n"
                << "Settings:    " << ws.Settings_File().string() << "\n"
                << "Last project: " << (s.Project_Name.empty() ? "(none)" : s.Project_Name) << "\n"
                << "Language:    " << s.Current_Language << "\n";
    }
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
