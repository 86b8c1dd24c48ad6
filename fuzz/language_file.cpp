// Language files on arbitrary bytes: every line is applied or skipped, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text_codec.h"
#include "lang/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cfq::Build_Message_Table();
  cfq::Apply_Language_Text(cfq::Decode_Text_File(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (cfq::Message_Table().size() != static_cast<std::size_t>(cfq::Message_Count)) __builtin_trap();
  return 0;
}
