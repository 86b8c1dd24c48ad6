#pragma once
// Shared test helpers: temporary folders and file access.

#include <filesystem>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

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

// The folder of real vendor description files beside the source tree, or empty when absent
// (tests that need it skip).
std::filesystem::path Corpus_Dir();

// A one-response HTTP server on 127.0.0.1 for the web clients' tests. Every connection gets
// `response` verbatim (status line, headers and body), or nothing at all when `hang` is set.
class TLocal_Http_Server {
 public:
  explicit TLocal_Http_Server(std::string response, bool hang = false);
  ~TLocal_Http_Server();
  TLocal_Http_Server(const TLocal_Http_Server&) = delete;
  TLocal_Http_Server& operator=(const TLocal_Http_Server&) = delete;
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::string Last_Request() const;

 private:
  void Serve();
  std::string response_;
  bool hang_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string last_request_;
  std::thread thread_;
};

}  // namespace cfq::test
