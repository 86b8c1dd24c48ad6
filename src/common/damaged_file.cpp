/*
 * Chooses and fills a name beside a damaged file for a copy of it, trying file.damaged, then
 * file.damaged.2 and upward. A name is taken when nothing is there, or when a regular file there
 * already holds the same bytes, so keeping the same content again reuses its copy.
 * Keep_Damaged_File reads the file and writes the copy atomically.
 */
#include "common/damaged_file.h"

#include <string>

#include "common/atomic_file.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

// Bounded so that a folder full of copies cannot make the search endless.
constexpr int kMax_Copies = 1000;

fs::path Candidate(const fs::path& file, int n) {
  fs::path p = file;
  p += ".damaged";
  // For n=1 on "x.xml" the result is "x.xml.damaged"; for n=3 it is "x.xml.damaged.3".
  if (n > 1) p += "." + std::to_string(n);
  return p;
}

bool Same_Bytes(const fs::path& copy, const std::string& bytes) {
  try {
    // A copy that cannot be read counts as different, and the search moves on.
    return Read_File(copy) == bytes;
  } catch (const TFile_Error&) {
    return false;
  }
}

fs::path Free_Copy_Path(const fs::path& file, const std::string* bytes) {
  for (int n = 1; n <= kMax_Copies; ++n) {
    const fs::path p = Candidate(file, n);
    std::error_code ec;
    // symlink_status does not follow links, so a symlink at a candidate counts as taken and is
    // never compared.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found) return p;
    if (bytes && fs::is_regular_file(st) && Same_Bytes(p, *bytes)) return p;
  }
  // This is reached after all 1000 candidates are taken.
  throw TFile_Error("Cannot keep a copy of " + Path_Text(file) + ": too many earlier copies beside it");
}

}  // namespace

fs::path Damaged_Copy_Path(const fs::path& file) {
  std::string bytes;
  try {
    bytes = Read_File(file);
  } catch (const TFile_Error&) {
    // An unreadable original can only get a free name, since there are no bytes to match.
    return Free_Copy_Path(file, nullptr);
  }
  return Free_Copy_Path(file, &bytes);
}

fs::path Keep_Damaged_File(const fs::path& file) {
  // Unlike in Damaged_Copy_Path, a read failure here propagates to the caller.
  const std::string bytes = Read_File(file);
  const fs::path copy = Free_Copy_Path(file, &bytes);
  Write_File_Atomic(copy, bytes);
  return copy;
}

}  // namespace cfq
