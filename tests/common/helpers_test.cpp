/*
 * Checks Split_IP_Address and PLC_Type_Code against tables of inputs. The validity result and the
 * text written to each output are checked separately, so the tests pin down what is filled in even
 * when the input is invalid.
 */
#include <gtest/gtest.h>

#include "common/helpers.h"

namespace cfq {
namespace {

TEST(Split_IP_Address, Cases) {
  struct TCase {
    const char* name;
    const char* text;
    bool valid;
    const char* octets[4];  // expected outputs; "?" = left untouched
  };
  const TCase cases[] = {
      {"blanks_everywhere", " 192 . 168 .2. 205 ", true, {"192", "168", "2", "205"}},
      {"plain", "10.0.0.1", true, {"10", "0", "0", "1"}},
      {"leading_zeros_kept", "010.001.000.001", true, {"010", "001", "000", "001"}},
      {"hex_octet", "0x10.1.1.1", true, {"0x10", "1", "1", "1"}},
      {"out_of_range_still_delivers", "256.1.1.1", false, {"256", "1", "1", "1"}},
      {"negative_octet", "1.-1.1.1", false, {"1", "-1", "1", "1"}},
      {"two_dots_only", "192.168.2", false, {"192", "168", "?", "?"}},
      {"one_dot_only", "192.168", false, {"192", "?", "?", "?"}},
      {"no_dot", "localhost", false, {"?", "?", "?", "?"}},
      {"fourth_holds_dots", "1.2.3.4.5", false, {"1", "2", "3", "4.5"}},
      {"empty_octet", "1..3.4", false, {"1", "", "3", "4"}},
      {"trailing_junk", "1.2.3.4x", false, {"1", "2", "3", "4x"}},
  };
  for (const TCase& c : cases) {
    // Outputs start as "?", so any output the call leaves alone keeps that mark.
    std::string o[4] = {"?", "?", "?", "?"};
    EXPECT_EQ(Split_IP_Address(c.text, o[0], o[1], o[2], o[3]), c.valid) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i], c.octets[i]) << c.name << " octet " << i + 1;
  }
}

TEST(PLC_Type_Code, ExactTexts) {
  // Only the three exact texts map to 1, 2 and 3; case, spacing or any other text gives 0.
  const std::pair<const char*, int> cases[] = {
      {"Local", 1}, {"Remote", 2}, {"Local + Remote", 3}, {"local", 0},
      {"Local+Remote", 0}, {" Local", 0}, {"", 0}, {"None", 0},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(PLC_Type_Code(text), code) << '"' << text << '"';
}

}  // namespace
}  // namespace cfq
