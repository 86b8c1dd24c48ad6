#pragma once
// Filling the placeholders of a message-table text.

#include <string>
#include <vector>

namespace cfq {

// Replaces the %s / %d placeholders of `text` in order with `args` (already texts); a
// placeholder without an argument stays, an argument without a placeholder is dropped.
std::string Fill_Message(std::string text, const std::vector<std::string>& args);

}  // namespace cfq
