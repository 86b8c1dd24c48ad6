/*
 * Parses decimal or hexadecimal integers and builds two small readers on it: the dotted address
 * splitter and the PLC type code. Parse_Int collects digits in 64 bits and narrows only at the
 * end, so its checks can compare against bounds above the int32 range.
 */
#include "common/helpers.h"

#include "common/text_util.h"

namespace cfq {

std::optional<std::int32_t> Parse_Int(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with nothing after it, such as "-" or "$", has no digits and is rejected.
  if (i >= s.size()) return std::nullopt;

  std::uint64_t value = 0;
  if (hex) {
    int significant = 0;
    for (; i < s.size(); ++i) {
      int d = Hex_Digit_Value(s[i]);
      if (d < 0) return std::nullopt;
      // Leading zeros are not counted: "$000000FF" has two significant digits and is accepted.
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // The sign is applied with unsigned wrap-around: "-$1" gives 0xFFFFFFFF, read as -1.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // 2147483648 is still allowed here so that "-2147483648" fits; without a sign it is rejected
    // just below.
    if (value > 2147483648ull) return std::nullopt;
  }
  if (negative) {
    // For 2147483648 the unsigned negation gives 0x80000000, which is INT32_MIN.
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
  }
  if (value > 2147483647ull) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t Text_To_Int(std::string_view text, std::int32_t def) {
  return Parse_Int(text).value_or(def);
}

bool Split_IP_Address(std::string_view text, std::string& octet1, std::string& octet2, std::string& octet3,
                      std::string& octet4) {
  std::string* const outputs[] = {&octet1, &octet2, &octet3};
  std::string_view rest = Trim_View(text);
  for (std::string* out : outputs) {
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    *out = std::string(Trim_View(rest.substr(0, dot)));
    rest = Trim_View(rest.substr(dot + 1));
  }
  octet4 = std::string(rest);
  for (const std::string* octet : {&octet1, &octet2, &octet3, &octet4}) {
    // The default 1000 is outside 0 .. 255, so an octet that is not a number fails the range
    // check.
    const std::int32_t v = Text_To_Int(*octet, 1000);
    if (v < 0 || v > 255) return false;
  }
  return true;
}

int PLC_Type_Code(std::string_view text) {
  if (text == "Local") return 1;
  if (text == "Remote") return 2;
  if (text == "Local + Remote") return 3;
  return 0;
}

}  // namespace cfq
