/*
 * Tests the web client functions without any outside service. Conv_Version turns version texts
 * into numbers, and Check_Version asks a local server whether a newer version exists.
 * Download_File is checked for progress, chunked bodies, failures and HTTPS. TLocal_Http_Server
 * replays one fixed response and records the request it received. The HTTPS case starts the
 * openssl tool in a child process on a free loopback port.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "options/web_client.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::TLocal_Http_Server;
using test::TTemp_Dir;

// Builds a complete HTTP/1.0 reply whose Content-Length matches the body, so the client can tell
// when the body is complete.
std::string Http_Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(Conv_Version, Cases) {
  // The "VER. " prefix and extra spaces are optional, and the value is whole part times 1000 plus
  // exactly three digits after the dot: "1.002" gives 1002. Fewer than three digits or other
  // leading words give -1, while "1.0001" gives 1000 because digits after the third are ignored.
  const std::pair<const char*, int> cases[] = {
      {"VER. 1.002", 1002}, {"2.100", 2100},   {"VER. 1.2", -1},     {"1.000", 1000}, {"VER.  0.999 ", 999},
      {"", -1},             {"VER. a.bcd", -1}, {"VER. 1.0001", 1000}, {"A B 1.000", -1},
  };
  for (auto [text, value] : cases) EXPECT_EQ(Conv_Version(text), value) << '"' << text << '"';
}

TEST(Check_Version, ServerAnswers) {
  // Only versions above 1.000 count as newer. The prefix may be lower case and surrounded by
  // spaces or a line end, and unreadable bodies count as not newer.
  const std::pair<const char*, bool> cases[] = {
      {"VER. 0.000", false}, {"", false}, {"VER. 1.000", false}, {"VER. 0.999", false},
      {"VER. 1.001", true},  {"  ver. 1.500\r\n", true}, {"garbage", false},
  };
  for (auto [body, newer] : cases) {
    TLocal_Http_Server server(Http_Ok(body));
    EXPECT_EQ(Check_Version(server.Url("/home/download/GetversionSW.asp?nomesw=CFQK41")), newer) << body;
    const std::string req = server.Last_Request();
    // rfind with position 0 tests that the request starts with this exact line.
    EXPECT_EQ(req.rfind("GET /home/download/GetversionSW.asp?nomesw=CFQK41 HTTP/1.0\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"),
              std::string::npos);
  }
}

TEST(Check_Version, FailuresMeanNoNewVersion) {
  // A failing status is not newer even when its body names a higher version.
  TLocal_Http_Server error_status("HTTP/1.0 500 Oops\r\nContent-Length: 10\r\n\r\nVER. 9.999");
  EXPECT_FALSE(Check_Version(error_status.Url("/v")));

  // The second argument makes the server accept but never answer, so only the 300 time-out ends
  // the call, well inside five seconds.
  TLocal_Http_Server silent("", true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Check_Version(silent.Url("/v"), 300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the time-out must end the wait";

  EXPECT_FALSE(Check_Version("http://127.0.0.1:1/v", 2000)) << "nothing listens on port 1";
}

// With a known length, progress reports are non-decreasing percentages and the last one is 100.
TEST(Download, KnownLengthReportsPercentUpTo100) {
  TTemp_Dir dir;
  const std::string body(200000, 'z');
  TLocal_Http_Server server(Http_Ok(body));
  std::vector<int> seen;
  TDownload_Options opt;
  opt.progress = [&](int p) { seen.push_back(p); };
  Download_File(server.Url("/download/Setup_QRL_PLC.zip"), dir / "Setup_QRL_PLC.zip", opt);
  EXPECT_EQ(test::Read_Bytes(dir / "Setup_QRL_PLC.zip"), body);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
}

// A chunked reply carries no total length, so no percentage is reported, though the chunks are
// joined into "hello world".
TEST(Download, ChunkedGivesNoPercent) {
  TTemp_Dir dir;
  TLocal_Http_Server server(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  int calls = 0;
  TDownload_Options opt;
  opt.progress = [&](int) { ++calls; };
  Download_File(server.Url("/x.zip"), dir / "x.zip", opt);
  EXPECT_EQ(test::Read_Bytes(dir / "x.zip"), "hello world");
  EXPECT_EQ(calls, 0);
}

TEST(Download, FailedTransferLeavesNoFile) {
  TTemp_Dir dir;
  // The server promises more bytes than it sends.
  TLocal_Http_Server truncated("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly a few bytes");
  // Both a short body and a 404 status throw TWeb_Error, and the message of the 404 names the
  // status.
  EXPECT_THROW(Download_File(truncated.Url("/x.zip"), dir / "x.zip", {}), TWeb_Error);
  TLocal_Http_Server missing("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  try {
    Download_File(missing.Url("/x.zip"), dir / "x.zip", {});
    FAIL() << "a 404 is no download";
  } catch (const TWeb_Error& e) {
    EXPECT_NE(std::string(e.what()).find("404"), std::string::npos) << e.what();
  }
  // A failed download must remove both the target and any temporary file it used.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "neither the file nor a temporary remains";
}

// Binding to port 0 on loopback (addr{} leaves the port zero) lets the system pick a free port,
// which getsockname reads back before the socket is closed.
int Free_Port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Returns true once something accepts connections on the port, which lets the test poll for the
// server.
bool Can_Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// HTTPS with a certificate made now, served by the openssl tool, TLS 1.2 only.
TEST(Download, HttpsWithTls12) {
  TTemp_Dir dir;
  std::string out;
  const std::string make_cert =
      "cd '" + dir.path().string() +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
  // The test is skipped, not failed, where the openssl tool is missing.
  if (test::Run_Command(make_cert, out) != 0) GTEST_SKIP() << "the openssl tool is not available";
  test::Write_Bytes(dir / "www" / "Setup_QRL_PLC.zip", "PK archive bytes");
  const int port = Free_Port();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // In the child, -WWW serves files relative to the working folder, so it moves into www first.
  // Its output is silenced, and _exit(127) ends it if the folder or the exec fails.
  if (pid == 0) {
    if (::chdir((dir / "www").c_str()) != 0) ::_exit(127);
    const std::string accept = std::to_string(port);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-tls1_2", "-accept", accept.c_str(), "-cert",
             cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Polls for up to 500 times 10 ms, five seconds, until the server accepts.
  for (int i = 0; i < 500 && !Can_Connect(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TDownload_Options opt;
  // Trusting the certificate just made lets verification of the self-signed server pass.
  opt.ca_file = (dir / "cert.pem").string();
  EXPECT_NO_THROW(Download_File("https://127.0.0.1:" + std::to_string(port) + "/Setup_QRL_PLC.zip",
                                dir / "got.zip", opt));
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(test::Read_Bytes(dir / "got.zip"), "PK archive bytes");
}

}  // namespace
}  // namespace cfq
