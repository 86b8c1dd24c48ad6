#pragma once
// Shared by the subcommands that edit one slave of a project's EtherCAT_Master.xml.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/helpers.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "ecat/ecat_master.h"

namespace cfq::cli {

// Loads the configuration of `project` for `command`, taking the project's lock into `lock`
// first when it is given (a command that will save). Stops (message on stderr, exit_code
// set) when the folder or file cannot be used, the project is locked elsewhere, or when
// saving would drop slaves the loader had to leave out.
inline bool Load_For_Edit(const char* command, const std::string& project, TDevList& DevList, TESI_Cache& cache,
                          int& exit_code, TProject_Lock* lock = nullptr) {
  std::error_code ec;
  if (!std::filesystem::is_directory(project, ec)) {
    std::cerr << "cfqk41 " << command << ": " << project << " is not a project folder\n";
    exit_code = kExit_Stop;
    return false;
  }
  if (lock && !Lock_For_Write(command, project, *lock, exit_code)) return false;
  try {
    const TLoad_Report report = Load_Configuration(project, DevList, cache);
    if (!report.Skipped.empty()) {
      for (const std::string& s : report.Skipped) std::cerr << "cfqk41 " << command << ": " << s << "\n";
      std::cerr << "cfqk41 " << command << ": saving would drop the slaves above; nothing changed\n";
      exit_code = kExit_Stop;
      return false;
    }
  } catch (const std::exception& e) {  // TXml_Error, TFile_Error
    std::cerr << "cfqk41 " << command << ": " << e.what() << "\n";
    exit_code = kExit_Stop;
    return false;
  }
  return true;
}

// A --node-address the check would refuse stops `command` (message on stderr, exit_code set)
// before anything is read or changed.
inline bool Node_Address_Accepted(const char* command, const std::optional<std::string>& node_address,
                                  int& exit_code) {
  if (!node_address || Node_Address_In_Range(*node_address)) return true;
  std::cerr << "cfqk41 " << command << ": --node-address " << *node_address
            << ": the Node Address must be between 0 and " << kMax_Node_Address << "; nothing changed\n";
  exit_code = kExit_Stop;
  return false;
}

// Slave number `slave` (from 1, as add-slave prints it), or null with a message.
inline TESI_File* Slave_For_Edit(const char* command, TDevList& DevList, int slave, int& exit_code) {
  if (slave < 1 || static_cast<std::size_t>(slave) > DevList.size()) {
    std::cerr << "cfqk41 " << command << ": no slave " << slave << " (the project has " << DevList.size() << ")\n";
    exit_code = kExit_Stop;
    return nullptr;
  }
  return DevList[static_cast<std::size_t>(slave - 1)].get();
}

inline bool Save_After_Edit(const char* command, const std::string& project, const TDevList& DevList, int& exit_code) {
  try {
    Save_Configuration(EtherCAT_Master_File_Of(project), DevList);
  } catch (const TFile_Error& e) {
    std::cerr << "cfqk41 " << command << ": " << e.what() << "\n";
    exit_code = kExit_Stop;
    return false;
  }
  return true;
}

// An action written "name:A:B...": its name and the texts after each colon.
struct TEdit_Action {
  std::string Name;
  std::vector<std::string> Args;

  // Argument k as a number; nullopt when it is missing or not a number.
  std::optional<int> Number(std::size_t k) const {
    if (k >= Args.size()) return std::nullopt;
    return Parse_Int(Args[k]);
  }
};
inline TEdit_Action Parse_Action(std::string_view text) {
  TEdit_Action a;
  std::size_t colon = text.find(':');
  a.Name = std::string(text.substr(0, colon));
  while (colon != std::string_view::npos) {
    const std::size_t next = text.find(':', colon + 1);
    a.Args.emplace_back(text.substr(colon + 1, next == std::string_view::npos ? next : next - colon - 1));
    colon = next;
  }
  return a;
}

}  // namespace cfq::cli
