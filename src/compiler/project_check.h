#pragma once
// The editors' data checks over a project's saved files, as the command line runs them: what
// passes them compiles.

#include <filesystem>
#include <string>
#include <vector>

namespace cfq {

struct TProject_Check {
  struct TFailure {
    std::string file_name;  // ParGen.xml, ModbusTCPM_SetAccess.xml or EtherCAT_Master.xml
    std::string message;    // the message the editor would show
  };
  int checked = 0;  // files present and checked
  std::vector<TFailure> failures;
  bool Passed() const { return failures.empty(); }
};

// Checks each project file present in `project_folder` (a missing file is not checked).
// Throws TXml_Error / TFile_Error when a file cannot be read.
TProject_Check Check_Project_Files(const std::filesystem::path& project_folder);

}  // namespace cfq
