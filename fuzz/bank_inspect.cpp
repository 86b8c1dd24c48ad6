// cfqk41 inspect on arbitrary bytes: a report or TInspect_Error, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/bank_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    if (cfq::Detect_Bank_Kind(bytes, std::nullopt, "fuzz.bin") == cfq::TBank_Kind::Bank1)
      (void)cfq::Inspect_Bank1(bytes);
    else
      (void)cfq::Inspect_Bank2(bytes);
  } catch (const cfq::TInspect_Error&) {
  }
  return 0;
}
