#include <gtest/gtest.h>

#include "common/text_codec.h"

namespace cfq {
namespace {

// Single-byte text converted in blocks gives what converting each byte alone gives, whatever
// the position of the high bytes relative to the blocks.
TEST(Text_Codec, SingleByteConversionMatchesBytewise) {
  auto bytewise = [](const std::string& in, TText_Encoding enc) {
    std::string out;
    for (char c : in) out += To_Utf8(std::string(1, c), enc);
    return out;
  };
  for (TText_Encoding enc : {TText_Encoding::Latin1, TText_Encoding::Windows1252}) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string in(40, 'a');
      in[at] = '\x80';
      in[at + 9] = '\xE9';
      in[at + 17] = '\xFF';
      const std::string out = To_Utf8(in, enc);
      EXPECT_EQ(out, bytewise(in, enc)) << at;
      EXPECT_EQ(out.size(), Single_Byte_Utf8_Size(in, enc)) << at;
    }
  }
  EXPECT_EQ(To_Utf8("caf\xE9 \x80", TText_Encoding::Windows1252), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(To_Utf8("\x80", TText_Encoding::Latin1), "\xC2\x80");
}

}  // namespace
}  // namespace cfq
