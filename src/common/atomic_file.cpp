#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace cfq {

namespace {

std::string Errno_Text(int err) { return std::strerror(err); }

// Writes the temporary beside the target and returns its path; throws on any failure after
// removing what it created.
std::filesystem::path Write_Temporary(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-XXXXXX";
  std::string templ = (folder / name).string();
  int fd = ::mkstemp(templ.data());
  if (fd < 0) {
    throw TFile_Error("Cannot write " + Path_Text(target) + ": " + Errno_Text(errno));
  }
  const std::filesystem::path tmp = templ;
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw TFile_Error("Cannot write " + Path_Text(target) + ": " + Errno_Text(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Keep the permissions a freshly created file would get, not mkstemp's 0600.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw TFile_Error("Cannot write " + Path_Text(target) + ": " + Errno_Text(err));
  }
  return tmp;
}

}  // namespace

std::string Path_Text(const std::filesystem::path& p) { return p.string(); }

void Write_File_Atomic(const std::filesystem::path& target, std::string_view bytes) {
  Write_Files_Atomic({TPending_File{target, std::string(bytes)}});
}

void Write_Files_Atomic(const std::vector<TPending_File>& files) {
  std::vector<std::filesystem::path> temps;
  try {
    for (const auto& f : files) temps.push_back(Write_Temporary(f.target, f.bytes));
  } catch (...) {
    for (const auto& t : temps) ::unlink(t.c_str());
    throw;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].target.c_str()) != 0) {
      int err = errno;
      for (std::size_t j = i; j < temps.size(); ++j) ::unlink(temps[j].c_str());
      throw TFile_Error("Cannot write " + Path_Text(files[i].target) + ": " + Errno_Text(err));
    }
  }
}

std::string Read_File(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TFile_Error("Cannot open " + Path_Text(file));
  // Sized from the file first: large description files are read in one piece, without the
  // string growing (and briefly doubling) as it fills.
  std::string data;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > 0) {
      data.resize(static_cast<std::size_t>(size));
      in.read(data.data(), static_cast<std::streamsize>(size));
      data.resize(static_cast<std::size_t>(in.gcount()));
    }
  }
  if (in.bad()) throw TFile_Error("Cannot read " + Path_Text(file));
  // Whatever the size did not announce (a file still growing, a special file).
  in.clear(in.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) data.append(chunk, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw TFile_Error("Cannot read " + Path_Text(file));
  return data;
}

}  // namespace cfq
