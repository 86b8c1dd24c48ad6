#pragma once
// The two web requests of the program: the version query and the PLC software download.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace cfq {

class TWeb_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's own version.
inline constexpr const char* Software_Version = "1.000";

// "VER. 1.002" gives 1002, "2.100" gives 2100; anything that does not fit gives -1.
int Conv_Version(const std::string& ver_str);

// True when the version query's answer offers a newer version than ours.
bool Newer_Version_Offered(const std::string& response_body);

// GET over HTTP/1.0 with the browser-like Accept header; returns the body, or empty on any
// failure (no connection, error status, time-out after `timeout_ms` in all).
std::string Http_Get_Text(const std::string& url, long timeout_ms = 15000);

// Check_Version: the version query at `url` and the comparison with ours.
bool Check_Version(const std::string& url, long timeout_ms = 15000);

struct TDownload_Options {
  std::string ca_file;  // extra trusted certificate (tests); empty: the system's store
  // Called with 0..100 when the answer has a length and is not chunked; the caller lets its
  // user interface breathe there.
  std::function<void(int percent)> progress;
};

// Fetches `url` into `target` (HTTPS restricted to TLS 1.2). The bytes go to a temporary
// file beside `target`, renamed into place only once the transfer completed, so a failed
// download never leaves a truncated file. Throws TWeb_Error with the client's error text.
void Download_File(const std::string& url, const std::filesystem::path& target, const TDownload_Options& options);

}  // namespace cfq
