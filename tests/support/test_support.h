#pragma once
// Shared test helpers: temporary folders and file access.

#include <filesystem>
#include <string>

namespace cfq::test {

// A fresh empty folder, removed with everything in it when the object goes.
class TTemp_Dir {
 public:
  TTemp_Dir();
  ~TTemp_Dir();
  TTemp_Dir(const TTemp_Dir&) = delete;
  TTemp_Dir& operator=(const TTemp_Dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void Write_Bytes(const std::filesystem::path& file, const std::string& bytes);
std::string Read_Bytes(const std::filesystem::path& file);

// Runs a command line through the shell; returns its exit status and fills `out` with what
// it printed on standard output.
int Run_Command(const std::string& command, std::string& out);

// Fixture files shipped with the tests.
std::filesystem::path Fixture(const std::string& name);

}  // namespace cfq::test
