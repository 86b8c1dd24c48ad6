/*
 * Checks Text_To_Int against a table of texts and the value each should give, with kDef returned
 * whenever a text is not a whole 32-bit number. It also checks that Parse_Int tells "not a number"
 * apart from a number that happens to equal a caller's default.
 */
#include <gtest/gtest.h>

#include "common/helpers.h"

namespace cfq {
namespace {

struct TCase {
  const char* name;
  const char* text;
  std::int32_t expected;  // kDef when the text is not a number
};
constexpr std::int32_t kDef = -777;

// A leading blank is accepted, but a trailing blank, a tab or a blank after the sign is not. Hex
// takes 0x, $, x or X, and eight digits are read as a bit pattern, so "0xFFFFFFFF" gives -1 and
// "$80000000" gives INT32_MIN.
const TCase kCases[] = {
    {"hex_0x", "0x10", 16},
    {"hex_dollar", "$10", 16},
    {"hex_x", "x1F", 31},
    {"hex_X", "X1f", 31},
    {"hex_0X", "0X10", 16},
    {"leading_blank", " 12", 12},
    {"trailing_blank", "12 ", kDef},
    {"minus_zero", "-0", 0},
    {"plus", "+7", 7},
    {"negative", "-15", -15},
    {"leading_zeros", "0007", 7},
    {"max", "2147483647", 2147483647},
    {"min", "-2147483648", INT32_MIN},
    {"above_max", "2147483648", kDef},
    {"below_min", "-2147483649", kDef},
    {"huge_decimal", "99999999999999999999999", kDef},
    {"eight_hex_digits", "0xFFFFFFFF", -1},
    {"dollar_top_bit", "$80000000", INT32_MIN},
    {"nine_hex_digits", "0x100000000", kDef},
    {"leading_zero_hex_not_significant", "0x000000010", 16},
    {"signed_hex", "-$10", -16},
    {"plus_hex", "+0x7fffffff", 2147483647},
    {"hex_prefix_alone", "0x", kDef},
    {"dollar_alone", "$", kDef},
    {"plus_alone", "+", kDef},
    {"minus_alone", "-", kDef},
    {"empty", "", kDef},
    {"blanks_only", "   ", kDef},
    {"exponent", "1e3", kDef},
    {"tab_before_digits", "\t12", kDef},
    {"blank_after_sign", "- 5", kDef},
    {"double_sign", "--5", kDef},
    {"bad_hex_digit", "0x1G", kDef},
    {"decimal_with_letters", "12a", kDef},
    {"zero", "0", 0},
};

TEST(Text_To_Int, Table) {
  for (const TCase& c : kCases) {
    EXPECT_EQ(Text_To_Int(c.text, kDef), c.expected) << c.name << ": \"" << c.text << "\"";
  }
}

TEST(Text_To_Int, ParseIntTellsNumbersFromTexts) {
  EXPECT_FALSE(Parse_Int("12 ").has_value());
  ASSERT_TRUE(Parse_Int("-777").has_value());
  EXPECT_EQ(*Parse_Int("-777"), -777);  // a number equal to the caller's default is still a number
}

}  // namespace
}  // namespace cfq
