#pragma once
// Small text rules shared across the program. Texts are UTF-8; only ASCII letters change case.

#include <string>
#include <string_view>

namespace cfq {

// Without the blanks and control characters (every byte up to ' ') at both ends.
std::string_view Trim_View(std::string_view s);
inline std::string Trim_Text(std::string_view s) { return std::string(Trim_View(s)); }

// Letters a to z upper-cased / A to Z lower-cased; every other character as it is.
std::string Upper_Ascii(std::string_view s);
std::string Lower_Ascii(std::string_view s);

// Equal when the letters a to z are folded to capitals.
bool Equal_Ignoring_Case(std::string_view a, std::string_view b);

// 0 to 15 for a hexadecimal digit of either case; -1 for any other character. Inline: numbers
// are read by the hundred thousand.
inline int Hex_Digit_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace cfq
