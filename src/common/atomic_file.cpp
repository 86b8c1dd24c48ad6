#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "common/fill_message.h"
#include "lang/message_table.h"

namespace cfq {

namespace {

std::string Errno_Text(int err) { return std::strerror(err); }

// A temporary file beside the target, removed again unless Finish succeeds; every failure
// throws after removing what it created.
class TTemporary {
 public:
  explicit TTemporary(const std::filesystem::path& target) : target_(target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = ".";
    name += target.filename().string();
    name += ".tmp-XXXXXX";
    std::string templ = (folder / name).string();
    fd_ = ::mkstemp(templ.data());
    if (fd_ < 0) {
      throw TFile_Error("Cannot write " + Path_Text(target) + ": " + Errno_Text(errno));
    }
    path_ = templ;
  }
  ~TTemporary() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TTemporary(const TTemporary&) = delete;
  TTemporary& operator=(const TTemporary&) = delete;

  void Write(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  // Flushed to disk and closed; the caller takes the file over (renames or removes it).
  std::filesystem::path Finish() {
    // Keep the permissions a freshly created file would get, not mkstemp's 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    if (::fsync(fd_) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(errno);
    std::filesystem::path done;
    done.swap(path_);
    return done;
  }

 private:
  [[noreturn]] void Fail(int err) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
    throw TFile_Error("Cannot write " + Path_Text(target_) + ": " + Errno_Text(err));
  }

  std::filesystem::path target_, path_;
  int fd_ = -1;
};

// Writes the temporary beside the target and returns its path; throws on any failure after
// removing what it created.
std::filesystem::path Write_Temporary(const std::filesystem::path& target, std::string_view bytes) {
  TTemporary tmp(target);
  tmp.Write(bytes);
  return tmp.Finish();
}

}  // namespace

std::string Path_Text(const std::filesystem::path& p) { return p.string(); }

std::string File_System_Error_Text(const std::filesystem::filesystem_error& e) {
  return Fill_Message(Msg(2007), {e.path1().empty() ? std::string("?") : Path_Text(e.path1()), e.code().message()});
}

std::string Failure_Text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return Msg(2006);
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return File_System_Error_Text(*fe);
  return e.what();
}

void Write_File_Atomic(const std::filesystem::path& target, std::string_view bytes) {
  Write_File_Atomic_Stream(target, [bytes](const std::function<void(std::string_view)>& write) { write(bytes); });
}

namespace {

// A target the writer must not replace: a folder, or a file the user made read-only.
void Check_Replaceable(const std::filesystem::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return;  // not there yet (or unreachable: the write will say)
  if (S_ISDIR(st.st_mode)) throw TFile_Error("Cannot write " + Path_Text(target) + ": " + Errno_Text(EISDIR));
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) throw TFile_Error(Fill_Message(Msg(2013), {Path_Text(target)}));
}

// A hard link to the present content of `target` under a fresh name beside it, so a later
// failure can put it back; empty when there is nothing to keep or the link cannot be made.
std::filesystem::path Keep_Previous(const std::filesystem::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path keep =
        folder / ("." + target.filename().string() + ".old-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (::link(target.c_str(), keep.c_str()) == 0) return keep;
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

void Write_Files_Atomic(const std::vector<TPending_File>& files) {
  // Every target is checked before anything is written, so a pair is never left half replaced.
  for (const auto& f : files) Check_Replaceable(f.target);
  std::vector<std::filesystem::path> temps;
  try {
    for (const auto& f : files) temps.push_back(Write_Temporary(f.target, f.bytes));
  } catch (...) {
    for (const auto& t : temps) ::unlink(t.c_str());
    throw;
  }
  // With several files, a rename that fails after others succeeded puts those back.
  std::vector<std::filesystem::path> kept(files.size());
  std::vector<bool> existed(files.size(), false);
  if (files.size() > 1) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      struct stat st {};
      existed[i] = ::lstat(files[i].target.c_str(), &st) == 0;
      kept[i] = Keep_Previous(files[i].target);
    }
  }
  auto drop_kept = [&] {
    for (const auto& k : kept)
      if (!k.empty()) ::unlink(k.c_str());
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].target.c_str()) != 0) {
      const int err = errno;
      for (std::size_t j = i; j < temps.size(); ++j) ::unlink(temps[j].c_str());
      for (std::size_t j = 0; j < i; ++j) {
        if (!kept[j].empty()) {
          if (::rename(kept[j].c_str(), files[j].target.c_str()) == 0) kept[j].clear();
        } else if (!existed[j]) {
          ::unlink(files[j].target.c_str());
        }
      }
      drop_kept();
      throw TFile_Error("Cannot write " + Path_Text(files[i].target) + ": " + Errno_Text(err));
    }
  }
  drop_kept();
}

void Write_File_Atomic_Stream(const std::filesystem::path& target,
                              const std::function<void(const std::function<void(std::string_view)>& write)>& produce) {
  Check_Replaceable(target);
  std::filesystem::path done;
  {
    TTemporary tmp(target);
    produce([&tmp](std::string_view bytes) { tmp.Write(bytes); });
    done = tmp.Finish();
  }
  if (::rename(done.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(done.c_str());
    throw TFile_Error("Cannot write " + Path_Text(target) + ": " + Errno_Text(err));
  }
}

std::size_t Read_File_Into(const std::filesystem::path& file, std::string& data, std::uintmax_t max_size) {
  // Opened without waiting, so a FIFO without a writer is refused below instead of blocking.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw TFile_Error("Cannot open " + Path_Text(file) + ": " + Errno_Text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw TFile_Error("Cannot read " + Path_Text(file) + ": " + Errno_Text(errno));
  if (!S_ISREG(st.st_mode)) throw TFile_Error(Fill_Message(Msg(2008), {Path_Text(file)}));
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (size > max_size)
    throw TFile_Error(Fill_Message(Msg(2009), {Path_Text(file), std::to_string(size), std::to_string(max_size)}));
  // Sized from the file first: large description files are read in one piece, without the
  // string growing (and briefly doubling) as it fills. A buffer already large enough is
  // reused as it is (nothing cleared first).
  // One byte beyond the size lets the end be seen without growing the string.
  if (data.size() < static_cast<std::size_t>(size) + 1) data.resize(static_cast<std::size_t>(size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == data.size()) {
      // A file still growing: take what came after the size was read, up to the bound.
      if (data.size() > max_size) break;
      data.resize(data.size() + 65536);
    }
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw TFile_Error("Cannot read " + Path_Text(file) + ": " + Errno_Text(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > max_size)
    throw TFile_Error(Fill_Message(Msg(2009), {Path_Text(file), std::to_string(done), std::to_string(max_size)}));
  return done;
}

std::string Read_File(const std::filesystem::path& file, std::uintmax_t max_size) {
  std::string data;
  data.resize(Read_File_Into(file, data, max_size));
  return data;
}

}  // namespace cfq
