/*
 * Tests Start_Program against small shell scripts and measures the time each call takes: it waits
 * for a quick program, stops waiting at a given limit while the program keeps running, and returns
 * at once when the program cannot be started. Split_Command_Line is checked on its own table of
 * lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "common/helpers.h"
#include "common/start_program.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path Script(const TTemp_Dir& dir, const std::string& name, const std::string& body) {
  const fs::path file = dir / name;
  // The script starts with a shebang and is made executable with mode 0755, so it can be started
  // directly.
  Write_Bytes(file, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), 0755);
  return file;
}

double Seconds_Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Start_Program, WaitsForTheProgramAndPassesTheCommandLine) {
  TTemp_Dir dir;
  const fs::path out = dir / "out.txt";
  // The file appears only as the program's last act: finding it proves the wait.
  const fs::path prog = Script(dir, "prog.sh", "sleep 0.2\nprintf '%s|%s' \"$1\" \"$2\" > '" + out.string() + "'\n");
  const auto start = Clock::now();
  // The quoted "two words" must reach the script as a single second argument.
  Start_Program(prog.string(), "one \"two words\"", false);
  EXPECT_LT(Seconds_Since(start), 10.0);
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(Read_Bytes(out), "one|two words");
}

TEST(Start_Program, ProgramThatExitsAtOnceReturnsPromptly) {
  TTemp_Dir dir;
  const fs::path prog = Script(dir, "quick.sh", "exit 3\n");
  const auto start = Clock::now();
  Start_Program(prog.string(), "", true);
  // Generous bound: a sleep of the whole limit or a missed exit would take 150 s.
  EXPECT_LT(Seconds_Since(start), 5.0);
}

TEST(Start_Program, StopsWaitingAtTheLimitAndLeavesTheProgramRunning) {
  TTemp_Dir dir;
  const fs::path pid_file = dir / "pid";
  // exec: the pid written is the sleeping process itself, so the test can end it.
  const fs::path prog = Script(dir, "slow.sh", "echo $$ > '" + pid_file.string() + "'\nexec sleep 30\n");
  const auto start = Clock::now();
  // The script runs 30 s. With the fourth argument at 300 the call takes at least 0.3 s and well
  // under 10 s.
  Start_Program(prog.string(), "", false, 300);
  const double waited = Seconds_Since(start);
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 10.0);
  // Still running after the return; end it so the test leaves nothing behind.
  std::string pid_text;
  // Polls up to 500 × 10 ms = 5 s, until a complete line with the pid has been written.
  for (int i = 0; i < 500 && pid_text.find('\n') == std::string::npos; ++i) {
    if (fs::exists(pid_file)) pid_text = Read_Bytes(pid_file);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int pid = Text_To_Int(pid_text.substr(0, pid_text.find('\n')), -1);
  ASSERT_GT(pid, 0);
  // Signal 0 checks only that the process exists.
  EXPECT_EQ(::kill(pid, 0), 0) << "the program should still run";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(Start_Program, ProgramThatCannotStartReturnsAtOnce) {
  TTemp_Dir dir;
  const fs::path not_exec = dir / "plain.txt";
  Write_Bytes(not_exec, "text");
  // A missing file, a file that is not executable, and a folder: each must return well within the
  // 60000 limit.
  for (const fs::path& prog : {dir / "missing", not_exec, dir.path()}) {
    const auto start = Clock::now();
    Start_Program(prog.string(), "", false, 60000);
    EXPECT_LT(Seconds_Since(start), 5.0) << prog;
  }
}

TEST(Split_Command_Line, Cases) {
  struct TCase {
    const char* line;
    std::vector<std::string> args;
  };
  const TCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b  c", {"a", "b", "c"}},
      {"\"two words\" x", {"two words", "x"}},
      {"pre\"quoted part\"post", {"prequoted partpost"}},
      {"\"\"", {""}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Split_Command_Line(c.line), c.args) << c.line;
}

}  // namespace
}  // namespace cfq
