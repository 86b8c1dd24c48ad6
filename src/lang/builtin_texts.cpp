/*
 * Keeps the program's built-in English texts in a constant table sorted by index and hands them
 * out as a span.
 */
#include "lang/builtin_texts.h"

namespace cfq {

namespace {
constexpr TBuiltin_Text kTexts[] = {
    {0, "Begin"}, {9, "None Configuration Opened "}, {15, "New Configuration"}, {306, " / "},
};
}  // namespace

std::span<const TBuiltin_Text> Builtin_Texts() { return kTexts; }

}  // namespace cfq
