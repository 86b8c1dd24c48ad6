#include "common/project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/helpers.h"
#include "common/text_util.h"
#include "common/fill_message.h"
#include "lang/message_table.h"

namespace cfq {

namespace {

std::string Locked_Text(const std::filesystem::path& project, int pid) {
  if (pid > 0) return Fill_Message(Msg(2000), {Path_Text(project), std::to_string(pid)});
  return Fill_Message(Msg(2001), {Path_Text(project)});
}

// The holder's pid as written in the lock file; 0 when it cannot be read (the holder may be
// between taking the lock and writing it).
int Holder_Pid(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  const auto pid = Parse_Int(Trim_View(std::string_view(buf, static_cast<std::size_t>(n))));
  return pid && *pid > 0 ? *pid : 0;
}

}  // namespace

TProject_Locked::TProject_Locked(const std::filesystem::path& project, int pid)
    : TFile_Error(Locked_Text(project, pid)), pid_(pid) {}

std::filesystem::path Project_Lock_File(const std::filesystem::path& project) { return project / ".cfqk41.lock"; }

TProject_Lock::~TProject_Lock() { Release(); }

TProject_Lock::TProject_Lock(TProject_Lock&& other) noexcept : fd_(other.fd_), project_(std::move(other.project_)) {
  other.fd_ = -1;
  other.project_.clear();
}

TProject_Lock& TProject_Lock::operator=(TProject_Lock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    project_ = std::move(other.project_);
    other.fd_ = -1;
    other.project_.clear();
  }
  return *this;
}

void TProject_Lock::Release() {
  if (fd_ < 0) return;
  // The file stays: removing it would let a waiting opener lock a file no longer linked.
  ::close(fd_);
  fd_ = -1;
  project_.clear();
}

TProject_Lock Lock_Project(const std::filesystem::path& project) {
  const std::filesystem::path file = Project_Lock_File(project);
  auto fail = [&](int err) -> TFile_Error {
    return TFile_Error(Fill_Message(Msg(2004), {Path_Text(project), std::strerror(err)}));
  };
  // No link is followed and nothing blocks on a special file planted under the name.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) throw fail(errno == ELOOP ? EPERM : errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw fail(EPERM);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      const int pid = Holder_Pid(fd);
      ::close(fd);
      throw TProject_Locked(project, pid);
    }
    ::close(fd);
    throw fail(err);
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // The pid is only a hint for the refusal; a failure to write it does not give up the lock.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  TProject_Lock lock;
  lock.fd_ = fd;
  lock.project_ = project;
  return lock;
}

}  // namespace cfq
