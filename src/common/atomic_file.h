#pragma once
// Every file the program writes goes through here: the bytes land in a temporary file in
// the target's folder, are flushed to disk and then renamed over the target, so a failed
// or interrupted save never leaves a half-written file behind.

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Writes what `produce` hands to `write`, piece by piece, to `target` atomically as
// Write_File_Atomic does, without the whole content in memory. When `produce` throws, the
// temporary file is removed, `target` stays as it was and the exception goes on.
void Write_File_Atomic_Stream(const std::filesystem::path& target,
                              const std::function<void(const std::function<void(std::string_view)>& write)>& produce);

// Several files that must change together (the two bank images): every temporary is
// written first, then all are renamed. If any temporary fails, nothing is renamed.
struct TPending_File {
  std::filesystem::path target;
  std::string bytes;
};
void Write_Files_Atomic(const std::vector<TPending_File>& files);

// The largest file Read_File takes unless told otherwise: far beyond any real description or
// project file (the largest vendor description files are a few megabytes).
constexpr std::uintmax_t kMax_Read_Size = 256u << 20;

// Reads a whole file of at most `max_size` bytes. Throws TFile_Error when it cannot be
// opened or read, when it is not a regular file (a FIFO or a device would block or never
// end) or when it is larger; the size is checked before anything is read.
std::string Read_File(const std::filesystem::path& file, std::uintmax_t max_size = kMax_Read_Size);
// The same into `data` from its start, for a caller that reads many files into one buffer:
// returns the number of bytes read; `data` is grown when too small and never shrunk, so what
// lies beyond the returned count is left over.
std::size_t Read_File_Into(const std::filesystem::path& file, std::string& data,
                           std::uintmax_t max_size = kMax_Read_Size);

// A path as the user sees it in messages.
std::string Path_Text(const std::filesystem::path& p);

// A file-system error as a message for the user: "Cannot use PATH: reason".
std::string File_System_Error_Text(const std::filesystem::filesystem_error& e);

// The message for an exception that escaped a command or a window action: the file-system
// and out-of-memory cases in words, any other by its own text.
std::string Failure_Text(const std::exception& e);

}  // namespace cfq
