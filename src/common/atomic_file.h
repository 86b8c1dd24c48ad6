#pragma once
// Every file the program writes goes through here: the bytes land in a temporary file in
// the target's folder, are flushed to disk and then renamed over the target, so a failed
// or interrupted save never leaves a half-written file behind.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cfq {

class TFile_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `bytes` to `target` atomically. Throws TFile_Error naming the file and the reason;
// on failure the previous content of `target` is untouched.
void Write_File_Atomic(const std::filesystem::path& target, std::string_view bytes);

// Several files that must change together (the two bank images): every temporary is
// written first, then all are renamed. If any temporary fails, nothing is renamed.
struct TPending_File {
  std::filesystem::path target;
  std::string bytes;
};
void Write_Files_Atomic(const std::vector<TPending_File>& files);

// Reads a whole file; throws TFile_Error when it cannot be opened or read.
std::string Read_File(const std::filesystem::path& file);

// A path as the user sees it in messages.
std::string Path_Text(const std::filesystem::path& p);

}  // namespace cfq
