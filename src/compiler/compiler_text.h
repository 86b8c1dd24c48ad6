#pragma once
// Text rules the three project-file readers share.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/text_util.h"
#include "common/xml_doc.h"

namespace cfq {

// Every "#x" (either case of x) replaced by "0x": the ESI notation of hexadecimal numbers.
std::string Replace_Hash_X(std::string_view s);

// The text as a list of UTF-16 units, the characters the converter's texts count; a byte
// that is not valid UTF-8 counts as one character.
std::u16string Utf16_Units(std::string_view utf8);

// The text as the converter stores it: one byte per character (UTF-16 unit), its low byte.
std::string Low_Bytes(std::string_view utf8);

// Loads a project file of at most `max_size` bytes; a document that is not well-formed stops
// the compile with the loader's message.
void Load_Project_Xml(pugi::xml_document& doc, const std::filesystem::path& file,
                      std::uintmax_t max_size = kMax_Read_Size, TXml_Text_Mode mode = TXml_Text_Mode::Nodes);

}  // namespace cfq
