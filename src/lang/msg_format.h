#pragma once
// A message-table text with its %s / %d placeholders filled in order.

#include <initializer_list>
#include <string>

#include "lang/message_table.h"

namespace cfq {

// Placeholders without an argument stay as they are; arguments without a placeholder are
// dropped. An argument is never searched for placeholders itself.
inline std::string Format_Msg(int index, std::initializer_list<std::string> args) {
  std::string text = Msg(index);
  std::size_t pos = 0;
  for (const std::string& a : args) {
    std::size_t p = text.find('%', pos);
    while (p != std::string::npos && (p + 1 >= text.size() || (text[p + 1] != 's' && text[p + 1] != 'd')))
      p = text.find('%', p + 1);
    if (p == std::string::npos) break;
    text.replace(p, 2, a);
    pos = p + a.size();
  }
  return text;
}

}  // namespace cfq
