/*
 * Fills the %s and %d placeholders left to right, one argument each; a '%' followed by any other
 * character is left as written.
 */
#include "common/fill_message.h"

namespace cfq {

std::string Fill_Message(std::string text, const std::vector<std::string>& args) {
  std::size_t pos = 0;
  for (const std::string& a : args) {
    std::size_t p = text.find('%', pos);
    while (p != std::string::npos && (p + 1 >= text.size() || (text[p + 1] != 's' && text[p + 1] != 'd')))
      p = text.find('%', p + 1);
    if (p == std::string::npos) break;
    text.replace(p, 2, a);
    // The search resumes after the inserted text, so a '%s' inside an argument is never filled in
    // turn.
    pos = p + a.size();
  }
  return text;
}

}  // namespace cfq
