#pragma once
// Each subcommand of cfqk41 lives in its own file and registers itself here, so adding one
// touches no other file.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <iostream>

#include "common/project_lock.h"

namespace cfq::cli {

// Exit statuses: 0 success, 1 the command ran and found problems, 2 usage error or stop.
constexpr int kExit_Ok = 0;
constexpr int kExit_Problems = 1;
constexpr int kExit_Stop = 2;

// Adds a subcommand to `app`; its callback stores the command's exit status in `exit_code`.
using TCommand_Setup = std::function<void(CLI::App& app, int& exit_code)>;

struct TCommand_Registrar {
  TCommand_Registrar(int order, TCommand_Setup setup);
};

// Takes the lock of `project` for a command that writes it, held until `lock` goes. When
// another program holds it (or it cannot be taken) prints why and sets kExit_Stop.
inline bool Lock_For_Write(const char* command, const std::filesystem::path& project, TProject_Lock& lock,
                           int& exit_code) {
  try {
    lock = Lock_Project(project);
    return true;
  } catch (const TFile_Error& e) {
    std::cerr << "cfqk41 " << command << ": " << e.what() << "\n";
    exit_code = kExit_Stop;
    return false;
  }
}

}  // namespace cfq::cli
