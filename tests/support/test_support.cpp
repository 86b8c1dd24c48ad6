/*
 * Test helpers that do not depend on the interface: TTemp_Dir makes a temporary folder and deletes
 * it with its contents when destroyed, Write_Bytes and Read_Bytes copy files byte for byte, and
 * Run_Command runs a shell line and captures its output. TLocal_Http_Server listens on loopback
 * with a background thread that takes one connection at a time, stores what it received under a
 * mutex, then either sends the fixed response or holds the connection open until the destructor
 * sets stop_ and joins.
 */
#include "support/test_support.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cfq::test {

TTemp_Dir::TTemp_Dir() {
  // mkdtemp fills in the trailing XXXXXX in place, so the template must be a writable buffer, and
  // path_ is set only after the call has changed it.
  std::string templ = (std::filesystem::temp_directory_path() / "cfq-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TTemp_Dir::~TTemp_Dir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void Write_Bytes(const std::filesystem::path& file, const std::string& bytes) {
  // Parent folders are created first, so tests can write nested paths inside a fresh TTemp_Dir.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Read_Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Run_Command(const std::string& command, std::string& out) {
  out.clear();
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  // A command ended by a signal or a failed pclose gives -1, the same value as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(CFQ_TEST_DATA_DIR) / name;
}

std::filesystem::path Corpus_Dir() {
  // Both relative locations are tried in order and the first folder that exists is returned.
  for (const char* rel : {"/../shared/esi-corpus", "/../../shared/esi-corpus"}) {
    const std::filesystem::path p = std::filesystem::path(CFQ_SOURCE_DIR + std::string(rel));
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) return p;
  }
  return {};
}

TLocal_Http_Server::TLocal_Http_Server(std::string response, bool hang) : response_(std::move(response)), hang_(hang) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back the assigned port so Url
  // can name it.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0)
    throw std::runtime_error("bind/listen failed");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The thread starts only after the socket is listening and port_ is set, because Serve uses
  // listen_fd_ at once.
  thread_ = std::thread([this] { Serve(); });
}

TLocal_Http_Server::~TLocal_Http_Server() {
  // Setting stop_ ends both 20 ms poll loops and the hang wait, so join returns; the listening
  // socket is closed only after the thread no longer uses it.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string TLocal_Http_Server::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TLocal_Http_Server::Last_Request() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_request_;
}

void TLocal_Http_Server::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request;
    char buf[4096];
    // Reading stops at the blank line that ends the request head; a body beyond the bytes already
    // received is not awaited.
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_request_ = request;
    }
    if (hang_) {
      while (!stop_) ::usleep(10000);
    } else {
      std::size_t sent = 0;
      while (sent < response_.size()) {
        // MSG_NOSIGNAL keeps a client that closed early from raising SIGPIPE in the test process;
        // a short send advances the offset and the loop sends the rest.
        const ssize_t n = ::send(fd, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
  }
}

}  // namespace cfq::test
