/*
 * Wraps libcurl's easy interface for a small text GET and a file download. The global libcurl
 * setup happens once, through a function-local static in New_Handle, before the first handle is
 * made, and its cleanup runs at program exit. Http_Get_Text collects a size-capped body in memory,
 * and Check_Version passes it through Newer_Version_Offered and Conv_Version. Download_File
 * streams into a mkstemp file beside the target. Header_Line, Write_Body and Progress share one
 * TDownload_State: the header callback records chunking and Content-Length, which Progress needs
 * to turn received bytes into a percentage. The file is flushed, synced and renamed into place
 * only after a successful transfer.
 */
#include "options/web_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "common/helpers.h"
#include "common/text_util.h"

namespace cfq {

namespace {

struct TCurl_Global {
  TCurl_Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~TCurl_Global() { curl_global_cleanup(); }
};

CURL* New_Handle() {
  static TCurl_Global global;
  return curl_easy_init();
}

using TCurl_Ptr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

constexpr std::size_t kMax_Version_Body = 64 * 1024;

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t n = size * count;
  // Returning fewer bytes than were offered makes curl_easy_perform fail with a write error, so
  // any answer over 64 KiB comes back from Http_Get_Text as an empty string.
  if (body->size() + n > kMax_Version_Body) return 0;  // not a version answer: abort
  body->append(data, n);
  return n;
}

struct TDownload_State {
  FILE* file = nullptr;
  bool chunked = false;
  long long content_length = -1;
  const TDownload_Options* options = nullptr;
};

size_t Header_Line(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<TDownload_State*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  const std::size_t colon = line.find(':');
  if (colon != std::string::npos) {
    // Names are compared in upper case and values in lower case, so "Chunked" also matches.
    const std::string name = Upper_Ascii(Trim_View(line.substr(0, colon)));
    std::string value = Trim_Text(line.substr(colon + 1));
    for (char& c : value)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name == "TRANSFER-ENCODING" && value.find("chunked") != std::string::npos) st->chunked = true;
    if (name == "CONTENT-LENGTH") {
      long long v = 0;
      bool ok = !value.empty();
      for (char c : value) {
        // Only digits are accepted, and the 2^50 cap stops before v * 10 could overflow; an empty
        // or non-numeric value leaves the length at -1, which turns progress reports off.
        if (c < '0' || c > '9' || v > (1LL << 50)) ok = false;
        else v = v * 10 + (c - '0');
      }
      st->content_length = ok ? v : -1;
    }
  } else if (line.rfind("HTTP/", 0) == 0) {
    // Following redirects, curl passes each response's headers through here, so a status line
    // clears whatever the redirecting response declared.
    st->chunked = false;  // a new response (after a redirect) starts afresh
    st->content_length = -1;
  }
  return n;
}

size_t Write_Body(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<TDownload_State*>(user);
  // fwrite counts items, so multiplying by size gives bytes; a short write makes curl abort the
  // transfer.
  return std::fwrite(data, size, count, st->file) * size;
}

int Progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
  auto* st = static_cast<TDownload_State*>(user);
  // No percentage is reported for chunked or unsized answers. For example, 300 of 1200 bytes gives
  // 25; the clamp keeps the value at 100 if more bytes arrive than were declared.
  if (!st->chunked && st->content_length > 0 && st->options->progress) {
    long long received = now;
    if (received > st->content_length) received = st->content_length;
    st->options->progress(static_cast<int>(received * 100 / st->content_length));
  }
  return 0;
}

}  // namespace

int Conv_Version(const std::string& ver_str) {
  const std::size_t blank = ver_str.find(' ');
  const std::string v = Trim_Text(blank == std::string::npos ? ver_str : ver_str.substr(blank + 1));
  // For "VER. 1.002" the text after the blank is "1.002"; its first digit "1" plus "002" gives
  // "1002", that is 1002. Text shorter than five characters gives -1.
  if (v.size() < 5) return -1;
  // The second character is the point: "1.002" reads as 1002.
  const std::string digits = std::string(1, v[0]) + v.substr(2, 3);
  return Text_To_Int(digits, -1);
}

bool Newer_Version_Offered(const std::string& body) {
  const std::string r = Upper_Ascii(Trim_View(body));
  // An empty body, which is what any failed request returns, or a zero version means no offer.
  if (r.empty() || r == "VER. 0.000") return false;
  const int local = Conv_Version(Software_Version);
  const int remote = Conv_Version(Trim_Text(body));
  return local != -1 && remote != -1 && remote > local;
}

std::string Http_Get_Text(const std::string& url, long timeout_ms) {
  TCurl_Ptr h(New_Handle(), &curl_easy_cleanup);
  if (!h) return {};
  std::string body;
  curl_slist* headers =
      curl_slist_append(nullptr, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(h.get());
  curl_slist_free_all(headers);
  // Any failure, including an HTTP error status through FAILONERROR, yields an empty string, which
  // Newer_Version_Offered reads as no offer.
  if (rc != CURLE_OK) return {};
  return body;
}

bool Check_Version(const std::string& url, long timeout_ms) {
  return Newer_Version_Offered(Http_Get_Text(url, timeout_ms));
}

void Download_File(const std::string& url, const std::filesystem::path& target, const TDownload_Options& options) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file sits in the target's folder so the final rename stays on one filesystem;
  // for example "Setup_QRL_PLC.zip" becomes ".Setup_QRL_PLC.zip.part-XXXXXX", and mkstemp replaces
  // the X's.
  std::string templ = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) throw TWeb_Error("Cannot create " + target.string());
  const std::filesystem::path temp = templ;
  TDownload_State st;
  st.options = &options;
  st.file = ::fdopen(fd, "wb");
  if (!st.file) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw TWeb_Error("Cannot create " + target.string());
  }
  // Closes the stream if it is still open, deletes the temporary file and throws; st.file is set
  // to null after the normal fclose so a later failure does not close it twice.
  auto fail = [&](const std::string& text) {
    if (st.file) std::fclose(st.file);
    ::unlink(temp.c_str());
    throw TWeb_Error(text);
  };

  TCurl_Ptr h(New_Handle(), &curl_easy_cleanup);
  if (!h) fail("The web client could not be started");
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, error);
  // Sets both the minimum and the maximum to TLS 1.2.
  curl_easy_setopt(h.get(), CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  if (!options.ca_file.empty()) curl_easy_setopt(h.get(), CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  // A stalled transfer ends after 30 s without a byte instead of freezing for ever.
  curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, &Header_Line);
  curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &Write_Body);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &st);
  curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &st);
  const CURLcode rc = curl_easy_perform(h.get());
  // The error buffer's text is preferred because it is more specific than the generic text for the
  // code.
  if (rc != CURLE_OK) fail(error[0] ? error : curl_easy_strerror(rc));
  // The data is synced to disk before the rename, so the file that appears under the target name
  // holds every byte.
  if (std::fflush(st.file) != 0 || ::fsync(::fileno(st.file)) != 0) fail("Cannot write " + target.string());
  const int closed = std::fclose(st.file);
  st.file = nullptr;
  if (closed != 0) fail("Cannot write " + target.string());
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) fail("Cannot write " + target.string() + ": " + ec.message());
}

}  // namespace cfq
