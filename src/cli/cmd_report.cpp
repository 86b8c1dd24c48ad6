/*
 * Registers the "report" subcommand. It checks that the project folder exists, picks the output
 * path and writes the commissioning report stamped with the current local time. It then prints the
 * path it wrote. A missing folder or a failure while writing prints to stderr and gives
 * kExit_Stop.
 */
#include <iostream>

#include "cli/cli_language.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "report/report.h"

namespace cfq::cli {

namespace {

// Main stable-sorts the registry by this number before running the setups, which places this
// subcommand among the others.
TCommand_Registrar reg(42, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("report",
                                 "Write the commissioning report of a project: one self-contained HTML file "
                                 "(PROJECT/Commissioning_Report.html unless -o names another)");
  // These are static so that the option targets outlive this setup lambda, because the callback
  // reads them only after parse has filled them.
  static std::string project;
  static std::string output;
  static std::string language;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->add_option("-o,--output", output, "The HTML file to write");
  cmd->add_option("--language", language, "The language of the report (default: the configurator's)");
  cmd->callback([&exit_code] {
    Load_Cli_Language(language);
    const std::filesystem::path folder = project;
    std::error_code ec;
    // Passing ec keeps is_directory from throwing, so a path that cannot be examined counts as no
    // folder and stops here.
    if (!std::filesystem::is_directory(folder, ec)) {
      std::cerr << "cfqk41 report: " << Msg_Format(2522, {Path_Text(folder)}) << "\n";
      exit_code = kExit_Stop;
      return;
    }
    // With no -o the file comes from Report_File_Of(folder); with "-o x.html" the path is used as
    // given, not placed under the folder.
    const std::filesystem::path file = output.empty() ? Report_File_Of(folder) : std::filesystem::path(output);
    try {
      Write_Commissioning_Report(folder, file, Local_Time_Text(std::chrono::system_clock::now()));
    } catch (const std::exception& e) {  // TReport_Stop, TFile_Error
      std::cerr << "cfqk41 report: " << e.what() << "\n";
      exit_code = kExit_Stop;
      return;
    }
    // This is reached only when the writer returned without throwing.
    std::cout << Msg_Format(2575, {Path_Text(file)}) << "\n";
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
