/*
 * Tests the project lock and the project path check. The lock tests take the lock in this process
 * or in a forked child and check the refusal's message and pid, release on move or scope end,
 * release when the holder dies, and that a planted link is not followed. Inside_Project is driven
 * with prepared links and ".." steps, and the refusal message must name the step that leaves the
 * project.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/project_lock.h"
#include "common/project_path.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::TTemp_Dir;

TEST(Project_Lock, OneHolderAtATimeAndReleasedWhenDropped) {
  Build_Message_Table();
  TTemp_Dir dir;
  {
    TProject_Lock lock = Lock_Project(dir.path());
    EXPECT_TRUE(lock.Held());
    try {
      (void)Lock_Project(dir.path());
      FAIL() << "a second holder must be refused";
    } catch (const TProject_Locked& e) {
      // This process holds the lock, so the refusal reports its own pid.
      EXPECT_EQ(e.Pid(), ::getpid());
      EXPECT_EQ(std::string(e.what()),
                "project " + dir.path().string() + " is open in another program (pid " + std::to_string(::getpid()) + ")");
    }
    // The lock moves with the object: the source stops being held and the project stays locked.
    TProject_Lock moved = std::move(lock);
    EXPECT_FALSE(lock.Held());
    EXPECT_THROW((void)Lock_Project(dir.path()), TProject_Locked) << "the lock moves with the object";
  }
  // The lock was released when moved left its scope at the closing brace.
  EXPECT_TRUE(Lock_Project(dir.path()).Held());
}

// A holder that dies without releasing never leaves the project locked.
TEST(Project_Lock, HolderThatDiesReleasesIt) {
  Build_Message_Table();
  TTemp_Dir dir;
  int ready[2];
  // The pipe makes the parent wait until the child actually holds the lock.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TProject_Lock lock = Lock_Project(dir.path());
    ::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char c;
  // Blocks until the child has written its byte after locking.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  try {
    (void)Lock_Project(dir.path());
    ADD_FAILURE() << "the child holds the lock";
  } catch (const TProject_Locked& e) {
    EXPECT_EQ(e.Pid(), child);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The child was killed without running its destructor, and the project can still be locked.
  EXPECT_TRUE(Lock_Project(dir.path()).Held());
}

TEST(Project_Lock, LinkPlantedAsLockFileIsNotFollowed) {
  Build_Message_Table();
  TTemp_Dir dir;
  fs::create_directory(dir / "P");
  test::Write_Bytes(dir / "victim", "keep");
  // A link to victim sits where the lock file would be created.
  fs::create_symlink(dir / "victim", Project_Lock_File(dir / "P"));
  EXPECT_THROW((void)Lock_Project(dir / "P"), TFile_Error);
  EXPECT_EQ(test::Read_Bytes(dir / "victim"), "keep");
  // A project folder that does not exist is also a TFile_Error.
  EXPECT_THROW((void)Lock_Project(dir / "missing"), TFile_Error);
}

TEST(Project_Path, LinksThatLeaveAreRefusedByName) {
  Build_Message_Table();
  TTemp_Dir dir;
  const fs::path p = dir / "P";
  fs::create_directories(p / "ESI_Files" / "sub");
  fs::create_directory(dir / "outside");
  fs::create_directory_symlink(dir / "outside", p / "bin");
  fs::create_directory_symlink(p / "ESI_Files" / "sub", p / "inner");
  fs::create_directory_symlink("/etc", p / "ESI_Files" / "x");
  fs::create_symlink("loop", p / "loop");

  struct TCase {
    const char* name;
    fs::path path;              // under the project
    // For a refused step, the message must contain the project joined with that step, followed by
    // a space.
    const char* refused_step;  // nullptr: accepted; "": refused, any message
  } cases[] = {
      {"plain file", "ESI_Files/a.xml", nullptr},
      {"file not there yet", "ESI_Files/../new/bank1.bin", nullptr},
      {"link inside the project", "inner/a.xml", nullptr},
      {"link folder outside", "bin/bank1.bin", "bin"},
      {"link to /etc", "ESI_Files/x/passwd", "ESI_Files/x"},
      {"dot-dot step", "ESI_Files/../../outside/f", "ESI_Files/../.."},
      {"dot-dot below a missing step", "nope/../../f", ""},
      {"dot-dot after a link that leaves", "bin/../P/ParGen.xml", "bin"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.refused_step) {
      EXPECT_EQ(Inside_Project(p, p / c.path), p / c.path);
      continue;
    }
    try {
      (void)Inside_Project(p, p / c.path);
      ADD_FAILURE() << "accepted";
    } catch (const TPath_Outside& e) {
      if (*c.refused_step) {
        EXPECT_NE(std::string(e.what()).find((p / c.refused_step).string() + " "), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_THROW((void)Inside_Project(p, dir / "outside" / "f"), TPath_Outside) << "not under the project at all";
  // A project given relative to the working folder, as on a command line.
  const fs::path cwd = fs::current_path();
  // The working folder belongs to the whole process, so it is restored below.
  fs::current_path(dir.path());
  EXPECT_EQ(Inside_Project("P", fs::path("P") / "ParGen.xml"), fs::path("P") / "ParGen.xml");
  EXPECT_THROW((void)Inside_Project("P", fs::path("P") / "bin" / "bank1.bin"), TPath_Outside);
  fs::current_path(cwd);
  // A link loop is an error with a message, not an exception of the library.
  EXPECT_THROW((void)Inside_Project(p, p / "loop" / "x"), TFile_Error);
}

}  // namespace
}  // namespace cfq
