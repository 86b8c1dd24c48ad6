#pragma once
// Byte-to-text decoding shared by the language files and the XML loader. All texts inside
// the program are UTF-8.

#include <string>
#include <string_view>

namespace cfq {

enum class TText_Encoding { Utf8, Utf16_Le, Utf16_Be, Latin1, Windows1252 };

// The encoding a byte-order mark names, and the mark's length; no mark gives Utf8 and 0.
TText_Encoding Detect_Bom(std::string_view bytes, std::size_t& bom_length);

bool Is_Valid_Utf8(std::string_view bytes);

// Converts `bytes` (without byte-order mark) from `enc` to UTF-8. Malformed UTF-16 becomes
// U+FFFD; nothing throws.
std::string To_Utf8(std::string_view bytes, TText_Encoding enc);

// Single-byte text (Latin1 or Windows1252) to UTF-8 written at `out`, which must hold
// Single_Byte_Utf8_Size bytes; returns the end of what was written.
std::size_t Single_Byte_Utf8_Size(std::string_view bytes, TText_Encoding enc);
char* Single_Byte_To_Utf8(std::string_view bytes, TText_Encoding enc, char* out);

// Plain text files written by hand (language files): a byte-order mark selects UTF-8 or
// UTF-16; without one the bytes are UTF-8 when valid, else Windows-1252.
std::string Decode_Text_File(std::string_view bytes);

void Append_Utf8(std::string& out, char32_t cp);

}  // namespace cfq
