#pragma once
// Small conversions shared by the editors, the compiler and the command-line tool.

#include <cstdint>
#include <optional>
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

}  // namespace cfq
