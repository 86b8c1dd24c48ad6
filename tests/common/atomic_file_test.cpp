#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/atomic_file.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

std::size_t Entries(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(Atomic_File, ReplacesContentAndLeavesNoTemporary) {
  TTemp_Dir dir;
  Write_Bytes(dir / "a.xml", "old");
  Write_File_Atomic(dir / "a.xml", "new content");
  EXPECT_EQ(Read_Bytes(dir / "a.xml"), "new content");
  EXPECT_EQ(Entries(dir.path()), 1u);
}

// A write that fails half way (file size limit, as on a full disk) must leave the old file.
TEST(Atomic_File, FailedWriteKeepsPreviousFile) {
  TTemp_Dir dir;
  Write_Bytes(dir / "bank.bin", "previous");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    try {
      Write_File_Atomic(dir / "bank.bin", std::string(100000, 'x'));
    } catch (const TFile_Error&) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the failure must be reported";
  EXPECT_EQ(Read_Bytes(dir / "bank.bin"), "previous");
  EXPECT_EQ(Entries(dir.path()), 1u) << "the temporary must be removed";
}

TEST(Atomic_File, PairIsAllOrNothing) {
  TTemp_Dir dir;
  Write_Bytes(dir / "b1", "one");
  Write_Bytes(dir / "b2", "two");
  // The second target's folder does not exist: its temporary fails, so neither is replaced.
  EXPECT_THROW(Write_Files_Atomic({{dir / "b1", "NEW1"}, {dir / "missing" / "b2", "NEW2"}}), TFile_Error);
  EXPECT_EQ(Read_Bytes(dir / "b1"), "one");
  EXPECT_EQ(Entries(dir.path()), 2u);

  Write_Files_Atomic({{dir / "b1", "NEW1"}, {dir / "b2", "NEW2"}});
  EXPECT_EQ(Read_Bytes(dir / "b1"), "NEW1");
  EXPECT_EQ(Read_Bytes(dir / "b2"), "NEW2");
}

TEST(Atomic_File, MessageNamesTheFile) {
  TTemp_Dir dir;
  try {
    Write_File_Atomic(dir / "nofolder" / "x.xml", "x");
    FAIL() << "expected an error";
  } catch (const TFile_Error& e) {
    EXPECT_NE(std::string(e.what()).find("x.xml"), std::string::npos) << e.what();
  }
}

// A streamed write replaces the file with every piece, or, when the producer fails part way
// (or the disk does, as in FailedWriteKeepsPreviousFile), leaves the previous file and no
// temporary.
TEST(Atomic_File, StreamedWriteIsAllOrNothing) {
  TTemp_Dir dir;
  Write_Bytes(dir / "a.xml", "old");
  Write_File_Atomic_Stream(dir / "a.xml", [](const std::function<void(std::string_view)>& write) {
    write("first ");
    write(std::string(70000, 'x'));
    write(" last");
  });
  EXPECT_EQ(Read_Bytes(dir / "a.xml"), "first " + std::string(70000, 'x') + " last");
  EXPECT_EQ(Entries(dir.path()), 1u);

  struct TStop {};
  EXPECT_THROW(Write_File_Atomic_Stream(dir / "a.xml",
                                        [](const std::function<void(std::string_view)>& write) {
                                          write("half");
                                          throw TStop{};
                                        }),
               TStop);
  EXPECT_EQ(Read_Bytes(dir / "a.xml"), "first " + std::string(70000, 'x') + " last");
  EXPECT_EQ(Entries(dir.path()), 1u) << "the temporary must be removed";

  EXPECT_THROW(Write_File_Atomic_Stream(dir / "nofolder" / "x.xml", [](const auto& write) { write("x"); }),
               TFile_Error);
}

}  // namespace
}  // namespace cfq
