#pragma once

#include <span>
#include <string_view>

namespace cfq {

struct TBuiltin_Text {
  int index;
  std::string_view text;
};

// The English texts built into the program, sorted by index.
std::span<const TBuiltin_Text> Builtin_Texts();

}  // namespace cfq
