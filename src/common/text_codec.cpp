/*
 * Turns the bytes of a text file into UTF-8: a byte order mark selects UTF-8 or UTF-16 in either
 * byte order, and without one, bytes that already form valid UTF-8 are kept while anything else is
 * read as Windows-1252. Single-byte encodings are converted in two passes, first sizing the output
 * exactly with Single_Byte_Utf8_Size, then writing it into that buffer with Single_Byte_To_Utf8;
 * both step over runs of eight ASCII bytes at once. UTF-16 pairs surrogates and sends every code
 * point through Append_Utf8.
 */
#include "common/text_codec.h"

#include <cstdint>
#include <cstring>

namespace cfq {

namespace {

// Windows-1252 code points for bytes 0x80..0x9F; the five unassigned bytes map to the C1
// control of the same value, as the platform's own conversion does.
constexpr char16_t kCp1252_High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

void Append_Utf8(std::string& out, char32_t cp) {
  // Code points beyond U+10FFFF and surrogates become U+FFFD, so the output is always well-formed
  // UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // For example, U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // For example, U+1F600 gives F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

TText_Encoding Detect_Bom(std::string_view b, std::size_t& bom_length) {
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    bom_length = 3;
    return TText_Encoding::Utf8;
  }
  if (b.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    bom_length = 2;
    return TText_Encoding::Utf16_Le;
  }
  if (b.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    bom_length = 2;
    return TText_Encoding::Utf16_Be;
  }
  // Without a mark the result is Utf8 with no length; Decode_Text_File then checks the bytes
  // itself instead of trusting this.
  bom_length = 0;
  return TText_Encoding::Utf8;
}

bool Is_Valid_Utf8(std::string_view b) {
  std::size_t i = 0;
  const std::size_t n = b.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    // C0 and C1 could only start overlong two-byte forms below U+0080, and F5 and above start
    // values past U+10FFFF, so they fall to the rejecting branch.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(b[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // This rejects overlong forms, values past U+10FFFF and encoded surrogates; for example, E0 80
    // 80 decodes to 0, which is below 0x800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

namespace {

// The top bit of each byte: a word ANDed with it is zero exactly when all eight bytes are ASCII.
constexpr std::uint64_t kHigh_Bits = 0x8080808080808080ull;

// Eight bytes of `p`, whatever their alignment.
std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace

std::size_t Single_Byte_Utf8_Size(std::string_view bytes, TText_Encoding enc) {
  std::size_t size = bytes.size();
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    // Large description files are mostly ASCII: eight bytes without a high bit add nothing.
    if (i + 8 <= bytes.size() && (Load8(bytes.data() + i) & kHigh_Bits) == 0) {
      // Together with the loop's ++i, this moves on by eight bytes.
      i += 7;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Each high byte grows from one byte to two; a Windows-1252 byte below 0xA0 whose table entry
    // is U+0800 or above grows to three, adding two.
    if (c >= 0x80) size += (enc == TText_Encoding::Windows1252 && c < 0xA0 && kCp1252_High[c - 0x80] >= 0x800) ? 2 : 1;
  }
  return size;
}

// `out` must have room for Single_Byte_Utf8_Size(bytes, enc) bytes; the result is the end of what
// was written.
char* Single_Byte_To_Utf8(std::string_view bytes, TText_Encoding enc, char* out) {
  const char* in = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII is copied eight bytes at a time.
    if (i + 8 <= n) {
      const std::uint64_t w = Load8(in + i);
      if ((w & kHigh_Bits) == 0) {
        std::memcpy(out, &w, 8);
        out += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(in[i++]);
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
      continue;
    }
    // Latin-1 bytes are their own code points, and only Windows-1252 remaps 0x80..0x9F; every code
    // point here is below U+10000, so three bytes are enough.
    const char32_t cp = (enc == TText_Encoding::Windows1252 && c < 0xA0) ? kCp1252_High[c - 0x80] : c;
    if (cp < 0x800) {
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string To_Utf8(std::string_view b, TText_Encoding enc) {
  std::string out;
  switch (enc) {
    case TText_Encoding::Utf8:
      return std::string(b);
    case TText_Encoding::Latin1:
    case TText_Encoding::Windows1252:
      out.resize(Single_Byte_Utf8_Size(b, enc));
      // The second resize sets the length actually written, which matches the computed size.
      out.resize(static_cast<std::size_t>(Single_Byte_To_Utf8(b, enc, out.data()) - out.data()));
      return out;
    case TText_Encoding::Utf16_Le:
    case TText_Encoding::Utf16_Be: {
      const bool le = enc == TText_Encoding::Utf16_Le;
      out.reserve(b.size());
      auto unit = [&](std::size_t i) -> char16_t {
        // `le` chooses which byte of each pair is the low one.
        unsigned char lo = static_cast<unsigned char>(b[le ? i : i + 1]);
        unsigned char hi = static_cast<unsigned char>(b[le ? i + 1 : i]);
        return static_cast<char16_t>(lo | (hi << 8));
      };
      std::size_t i = 0;
      while (i + 1 < b.size()) {
        char16_t w = unit(i);
        i += 2;
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (w >= 0xD800 && w <= 0xDBFF && i + 1 < b.size()) {
          char16_t w2 = unit(i);
          if (w2 >= 0xDC00 && w2 <= 0xDFFF) {
            i += 2;
            Append_Utf8(out, 0x10000 + ((static_cast<char32_t>(w) - 0xD800) << 10) + (w2 - 0xDC00));
            continue;
          }
        }
        Append_Utf8(out, w);  // a lone surrogate becomes U+FFFD there
      }
      // A final odd byte cannot form a unit and becomes one U+FFFD.
      if (i < b.size()) Append_Utf8(out, 0xFFFD);
      return out;
    }
  }
  // This is reached only for a value outside the enumerators handled above, and it returns an
  // empty text.
  return out;
}

std::string Decode_Text_File(std::string_view bytes) {
  std::size_t bom = 0;
  TText_Encoding enc = Detect_Bom(bytes, bom);
  std::string_view body = bytes.substr(bom);
  // With a mark, the body is converted by that encoding without a validity check; a UTF-8 body is
  // returned exactly as stored.
  if (bom > 0) return To_Utf8(body, enc);
  // Plain ASCII is valid UTF-8, so it passes through unchanged.
  if (Is_Valid_Utf8(body)) return std::string(body);
  return To_Utf8(body, TText_Encoding::Windows1252);
}

}  // namespace cfq
