#pragma once
// Small conversions shared by the editors, the compiler and the command-line tool.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cfq {

// Reads a 32-bit integer: leading blanks (the blank character only), an optional sign, then
// decimal digits or hexadecimal digits introduced by "$", "x", "X", "0x" or "0X", and nothing
// after the last digit. Decimal must fit the signed 32-bit range; hexadecimal may have at most
// eight significant digits, which give the 32 bits as written ("$FFFFFFFF" is -1). A sign
// applies to either form. Returns nullopt for anything else.
std::optional<std::int32_t> Parse_Int(std::string_view text);

// Parse_Int with a default for texts that are not numbers.
std::int32_t Text_To_Int(std::string_view text, std::int32_t def);

// Splits a dotted device address into its four octet texts. The text is trimmed and cut at
// the first three dots (each piece trimmed; the fourth may hold further dots). Each output is
// set as soon as its piece is cut, unchanged, so a failure after the third cut still
// delivers all four texts. True when every octet reads as a number in 0 .. 255.
bool Split_IP_Address(std::string_view text, std::string& octet1, std::string& octet2, std::string& octet3,
                      std::string& octet4);

// The PLC type as stored by the parameters dialog: "Local" 1, "Remote" 2,
// "Local + Remote" 3, anything else 0 (exact, case-sensitive).
int PLC_Type_Code(std::string_view text);

}  // namespace cfq
