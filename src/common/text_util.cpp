/*
 * Trims and case-folds text byte by byte, touching only ASCII letters and bytes up to ' ', so
 * multi-byte UTF-8 characters pass through unchanged.
 */
#include "common/text_util.h"

namespace cfq {

namespace {
char Upper_Char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// Bytes are compared as unsigned so that UTF-8 bytes above 0x7F are never trimmed; an all-blank
// input gives an empty view.
std::string_view Trim_View(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Upper_Ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper_Char(c);
  return r;
}

std::string Lower_Ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool Equal_Ignoring_Case(std::string_view a, std::string_view b) {
  // Folding keeps lengths, so differing sizes never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper_Char(a[i]) != Upper_Char(b[i])) return false;
  return true;
}

}  // namespace cfq
