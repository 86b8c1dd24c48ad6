#pragma once
// Pieces of the XML loader's rules for readers that scan a document without building a tree
// (the device catalog): they refuse and decode exactly as Load_Xml_* does.

#include <string>
#include <string_view>

#include "common/text_codec.h"

namespace cfq {

// Decodes the predefined entities and character references of `text` into `out`; false for
// a bare "&", an unknown entity or a character XML does not allow.
bool Xml_Decode_References(std::string_view text, std::string& out);

// The encoding a document without byte-order mark declares: Latin1 or Windows1252 for their
// labels, UTF-8 for anything else.
TText_Encoding Xml_Declared_Encoding(std::string_view bytes);

}  // namespace cfq
