/*
 * Text conversions the project-file readers share: "#x" hexadecimal notation, UTF-8 to UTF-16
 * units, the converter's one-byte-per-unit form, and a loader call whose parse errors become
 * compile stops.
 */
#include "compiler/compiler_text.h"

#include "compiler/bank_format.h"

namespace cfq {

std::string Replace_Hash_X(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The '#' must be followed by x or X; a lone '#' is copied as it is, so "#x1F" gives "0x1F"
    // and "##x1" gives "#0x1".
    if (s[i] == '#' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
      r += "0x";
      ++i;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

std::u16string Utf16_Units(std::string_view s) {
  std::u16string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or a byte from 0xF8 up as lead gives 0, which is invalid.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len != 0 && i + len <= s.size();
    // The lead byte keeps its low bits under 0x7F >> len: for a two-byte sequence 0x7F >> 2 =
    // 0x1F, five bits; a one-byte character is kept whole.
    char32_t cp = ok ? (len == 1 ? c : (c & (0x7F >> len))) : 0;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {  // a stray byte counts as one character
      r.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // From 0x10000 a surrogate pair is needed: 0x1F600 - 0x10000 = 0xF600 gives 0xD800 + 0x3D =
    // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      r.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      r.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      r.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return r;
}

std::string Low_Bytes(std::string_view s) {
  const std::u16string units = Utf16_Units(s);
  std::string r(units.size(), '\0');
  // Only the low byte of each unit is kept: U+00E9 becomes 0xE9, and a unit above 0xFF loses its
  // high byte.
  for (std::size_t i = 0; i < units.size(); ++i) r[i] = static_cast<char>(units[i] & 0xFF);
  return r;
}

void Load_Project_Xml(pugi::xml_document& doc, const std::filesystem::path& file, std::uintmax_t max_size,
                      TXml_Text_Mode mode) {
  try {
    Load_Xml_File(doc, file, mode, max_size);
  } catch (const TXml_Error& e) {
    throw TCompile_Stop(std::string(e.what()));
  }
}

}  // namespace cfq
