#pragma once
// Each subcommand of cfqk41 lives in its own file and registers itself here, so adding one
// touches no other file.

#include <CLI/CLI.hpp>

#include <functional>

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

}  // namespace cfq::cli
