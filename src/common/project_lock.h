#pragma once
// One writer per project. The lock is an advisory lock (flock) on the file ".cfqk41.lock" in
// the project folder: the system drops it when the holder closes it or dies, so a crash never
// leaves a stale lock. The holder writes its process id into the file, so a refusal can say
// who holds it. The window holds the lock while a project is open; every command-line command
// that writes holds it for its run; readers take none.
//
//   TProject_Lock lock = Lock_Project(folder);   // throws TProject_Locked or TFile_Error
//   ... write the project's files ...
//                                                 // released when `lock` goes
//
// Locks are per open file, not per process: a second Lock_Project on the same folder in the
// same process is refused as well. The lock file is opened close-on-exec, so programs the
// holder starts do not inherit the lock.

#include <filesystem>
#include <string>

#include "common/atomic_file.h"

namespace cfq {

// Another program (or another part of this one) holds the project. what() is the message for
// the user: "project P is open in another program (pid N)".
class TProject_Locked : public TFile_Error {
 public:
  TProject_Locked(const std::filesystem::path& project, int pid);
  // The holder's process id; 0 when the lock file does not say.
  int Pid() const { return pid_; }

 private:
  int pid_;
};

// A held project lock; an empty one holds nothing. Move-only; releases when destroyed.
class TProject_Lock {
 public:
  TProject_Lock() = default;
  ~TProject_Lock();
  TProject_Lock(TProject_Lock&& other) noexcept;
  TProject_Lock& operator=(TProject_Lock&& other) noexcept;
  TProject_Lock(const TProject_Lock&) = delete;
  TProject_Lock& operator=(const TProject_Lock&) = delete;

  bool Held() const { return fd_ >= 0; }
  // The project folder as given to Lock_Project; empty when nothing is held.
  const std::filesystem::path& Project() const { return project_; }
  // Releases the lock now (nothing when none is held).
  void Release();

 private:
  friend TProject_Lock Lock_Project(const std::filesystem::path& project);
  int fd_ = -1;
  std::filesystem::path project_;
};

// Takes the lock of the project folder `project` without waiting. Throws TProject_Locked
// when it is held elsewhere, TFile_Error when the folder is missing or the lock file cannot
// be created or is not a plain file (a link there is refused, never followed).
TProject_Lock Lock_Project(const std::filesystem::path& project);

// The lock file of a project folder.
std::filesystem::path Project_Lock_File(const std::filesystem::path& project);

}  // namespace cfq
