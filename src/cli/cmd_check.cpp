/*
 * Registers the check subcommand. It confirms that the path is a folder, runs Check_Project_Files,
 * prints each failure as "file: message", and exits with kExit_Problems when any failed, or with
 * kExit_Ok and the count of checked files.
 */
#include <iostream>

#include "cli/commands.h"
#include "compiler/project_check.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

TCommand_Registrar reg(20, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("check", "Run the editors' data checks on a project's saved files");
  static std::string project;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->callback([&exit_code] {
    Build_Message_Table();
    const std::filesystem::path folder = project;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      std::cerr << "cfqk41 check: " << project << " is not a project folder\n";
      exit_code = kExit_Stop;
      return;
    }
    TProject_Check result;
    try {
      result = Check_Project_Files(folder);
    } catch (const std::exception& e) {  // TXml_Error, TFile_Error
      std::cerr << "cfqk41 check: " << e.what() << "\n";
      exit_code = kExit_Stop;
      return;
    }
    for (const TProject_Check::TFailure& f : result.failures) std::cout << f.file_name << ": " << f.message << "\n";
    const int checked = result.checked, failed = static_cast<int>(result.failures.size());
    if (failed > 0) {
      exit_code = kExit_Problems;
      return;
    }
    // Singular only for exactly one: "(1 file checked)", but "(3 files checked)".
    std::cout << "All checks passed (" << checked << (checked == 1 ? " file" : " files") << " checked).\n";
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
