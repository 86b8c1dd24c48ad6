/*
 * Starts an external program with posix_spawn and polls it with a non-blocking waitpid until it
 * exits or the time limit passes. Split_Command_Line turns the parameter text into the arguments,
 * and the program path is put in front as argv[0].
 */
#include "common/start_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace cfq {

std::vector<std::string> Split_Command_Line(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool in_arg = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote opens an argument even with nothing between the quotes, so "" yields one empty
      // argument; quotes inside a word only group, so a"b c"d gives "ab cd".
      in_arg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_arg) args.push_back(current);
      current.clear();
      in_arg = false;
    } else {
      current += c;
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(current);
  return args;
}

void Start_Program(const std::string& NomeSW, const std::string& Parameter, bool /*tipo*/, int limit_ms,
                   const std::string& working_folder) {
  std::vector<std::string> args = Split_Command_Line(Parameter);
  args.insert(args.begin(), NomeSW);
  std::vector<char*> argv;
  // The pointers go into the strings of `args`, which is not changed after this, so they stay
  // valid for the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  // posix_spawn reports a failed exec (missing file, no permission) as its result.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  // posix_spawn takes NomeSW as a path and does not search PATH for it.
  const int spawned = posix_spawn(&pid, NomeSW.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return;

  const auto limit = std::chrono::milliseconds(limit_ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // A successful wait collects the child; any error but an interrupted call, for example no such
    // child, also ends the wait.
    if (r == pid || (r < 0 && errno != EINTR)) return;
    // `start` is taken before the spawn, so the time the spawn takes counts against the limit.
    if (std::chrono::steady_clock::now() - start >= limit) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace cfq
