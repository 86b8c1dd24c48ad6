#include "common/xml_plain_record.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstring>

#include "common/xml_refs.h"

namespace cfq {

namespace {

// What a byte is to the scan: a text byte, a blank, "&", "<", or one no plain record holds;
// and whether it may be in a name (kName) or start one (kName_Start).
enum TByte : unsigned char { kText = 0, kBlank = 1, kReference = 2, kTag = 3, kNot_Plain = 4, kKind = 7,
                             kName = 8, kName_Start = 16 };

constexpr std::array<unsigned char, 256> Make_Byte_Classes() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kNot_Plain;
  t['\t'] = kBlank;
  t['\n'] = kBlank;
  t[' '] = kBlank;
  t['&'] = kReference;
  t['>'] = kNot_Plain;
  t['<'] = kTag;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kName | kName_Start;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kName | kName_Start;
  t['_'] |= kName | kName_Start;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kName;
  t['.'] |= kName;
  t['-'] |= kName;
  return t;
}
constexpr std::array<unsigned char, 256> kByte_Class = Make_Byte_Classes();

inline unsigned Class(char c) { return kByte_Class[static_cast<unsigned char>(c)]; }

#ifdef __SSE2__
inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
// Bytes of `v` in [lo, hi].
inline __m128i In(__m128i v, char lo, char hi) {
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
}
inline unsigned Mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// The length of the name at `p` (16 bytes readable) when it ends within them at a '>' or "/"
// and every byte before is a name byte; 0 otherwise (the caller then looks byte by byte).
inline std::size_t Name_Length(const char* p) {
  const __m128i v = Load(p);
  const unsigned stop = Mask(_mm_or_si128(Is(v, '>'), Is(v, '/')));
  if (stop == 0) return 0;
  const unsigned before = (stop & (0u - stop)) - 1;
  // Letters of either case (a byte below 'A' does not become a letter by the case bit), "-",
  // "." and digits (the range holds "/" too, which ends the name), and "_".
  const __m128i letter = In(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
  const unsigned name = Mask(_mm_or_si128(_mm_or_si128(letter, In(v, '-', '9')), Is(v, '_')));
  if ((name & before) != before) return 0;
  return static_cast<std::size_t>(std::countr_zero(stop));
}

// From `p` (16 bytes readable): the offset of the first '<' of the 16 bytes, or 16 when there is
// none, with `blank` cleared when a byte before it is not a blank; -1 when a byte before it
// needs a closer look ("&", ">", control characters).
inline int Text_Block(const char* p, bool& blank) {
  const __m128i v = Load(p);
  const unsigned lt = Mask(Is(v, '<'));
  const unsigned before = lt ? (lt & (0u - lt)) - 1 : 0xFFFFu;
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i blanks = _mm_or_si128(Is(v, ' '), _mm_or_si128(Is(v, '\t'), Is(v, '\n')));
  const __m128i odd = _mm_or_si128(_mm_andnot_si128(blanks, control), _mm_or_si128(Is(v, '&'), Is(v, '>')));
  if (Mask(odd) & before) return -1;
  if (~Mask(blanks) & before) blank = false;
  return lt ? std::countr_zero(lt) : 16;
}
#endif

// The text from `p` up to the next '<': null when it runs to `end` or holds a byte no plain
// record holds; `blank` tells whether it is blanks only, `references` whether it holds "&".
inline const char* Scan_Text(const char* p, const char* end, bool& blank, bool& references) {
  const char* lt = p;
  blank = true;
  references = false;
#ifdef __SSE2__
  // Sixteen bytes at a time while nothing needs a closer look.
  while (end - lt >= 16) {
    const int k = Text_Block(lt, blank);
    if (k < 0) break;
    lt += k;
    if (k < 16) return lt;
  }
#endif
  for (;; ++lt) {
    if (lt == end) return nullptr;
    const unsigned k = Class(*lt) & kKind;
    if (k == kTag) return lt;
    if (k == kBlank) continue;
    if (k == kNot_Plain) return nullptr;
    blank = false;
    references |= k == kReference;
  }
}

// Whether `at` (with `end`) starts the end tag "</name>".
inline bool Is_End_Tag(const char* at, const char* end, std::string_view name) {
  const std::size_t n = name.size();
  if (static_cast<std::size_t>(end - at) < n + 3 || at[1] != '/' || at[n + 2] != '>') return false;
#ifdef __SSE2__
  // The start tag's name lies before, so 16 bytes are readable there too.
  if (n <= 16 && end - (at + 2) >= 16) {
    const unsigned differ = ~Mask(_mm_cmpeq_epi8(Load(at + 2), Load(name.data()))) & 0xFFFFu;
    return (differ & ((1u << n) - 1)) == 0;
  }
#endif
  return std::memcmp(at + 2, name.data(), n) == 0;
}

}  // namespace

std::size_t TXml_Plain_Record::Read_Prefix(std::string_view bytes) {
  elements_.clear();
  open_.clear();
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (p == end || *p != '<') return 0;
  bool blank = true, references = false;
  for (;;) {
    // At a '<'.
    if (++p == end) return 0;
    if (*p == '/') {
      if (open_.empty()) return 0;
      const TXml_Plain_Element& e = elements_[open_.back().element];
      // Only an element with child elements is open: its text stays empty.
      if (!Is_End_Tag(p - 1, end, e.name)) return 0;
      p += e.name.size() + 2;
      open_.pop_back();
      if (open_.empty()) return static_cast<std::size_t>(p - bytes.data());
    } else {
      if (!(Class(*p) & kName_Start)) return 0;
      const char* const name = p;
#ifdef __SSE2__
      std::size_t length = end - p >= 16 ? Name_Length(p) : 0;
      if (length > 0) p += length;
      else
#endif
        while (++p != end && (Class(*p) & kName)) {
        }
      if (p == end) return 0;
      bool empty = false;
      if (*p == '/') {
        if (++p == end || *p != '>') return 0;
        empty = true;
      } else if (*p != '>') {
        return 0;
      }
      ++p;
      const auto index = static_cast<std::uint32_t>(elements_.size());
      const std::size_t name_length = static_cast<std::size_t>(p - name) - (empty ? 2 : 1);
      elements_.push_back({std::string_view(name, name_length), {}, 0, 0, 0, false, true, false});
      if (!open_.empty()) {
        TOpen& parent = open_.back();
        TXml_Plain_Element& pe = elements_[parent.element];
        if (parent.last_child) elements_[parent.last_child].next_sibling = index;
        else pe.first_child = index;
        parent.last_child = index;
        if (index != pe.first_child + pe.child_count) pe.children_adjacent = false;
        ++pe.child_count;
        // Names hashed by length and first and last letters: only a name whose bit is taken is
        // compared with the siblings before it.
        const std::uint32_t key = static_cast<std::uint32_t>(name_length) * 0x9E3779B1u ^
                                  static_cast<unsigned char>(name[0]) * 0x85EBCA77u ^
                                  static_cast<unsigned char>(name[name_length - 1]) * 0xC2B2AE3Du;
        const std::uint32_t h = key >> 25;  // 0..127
        std::uint64_t& seen = parent.names_seen[h >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (h & 63);
        if ((seen & bit) && !pe.names_repeat)
          for (std::uint32_t k = pe.first_child; k != index; k = elements_[k].next_sibling)
            if (elements_[k].name == elements_[index].name) {
              pe.names_repeat = true;
              break;
            }
        seen |= bit;
      }
      if (empty) {
        if (open_.empty()) return static_cast<std::size_t>(p - bytes.data());
      } else {
        // Most elements hold a text and nothing else: their end tag is looked for right after
        // the text, and they are never listed as open.
        const char* const lt = Scan_Text(p, end, blank, references);
        if (!lt) return 0;
        if (Is_End_Tag(lt, end, elements_[index].name)) {
          if (references) {
            if (!Xml_Decode_References(std::string_view(p, static_cast<std::size_t>(lt - p)), scratch_)) return 0;
            elements_[index].references = true;
          }
          elements_[index].text = std::string_view(p, static_cast<std::size_t>(lt - p));
          p = lt + name_length + 3;
          if (open_.empty()) return static_cast<std::size_t>(p - bytes.data());
        } else {
          // A child element follows, before which only blanks may stand; any other end tag is
          // not this element's.
          if (!blank || lt + 1 == end || lt[1] == '/') return 0;
          open_.push_back({index, 0, {0, 0}});
          p = lt;
          continue;
        }
      }
    }
    // Between an end tag and the next tag: blanks only (an element with child elements holds no
    // text beside them); none between tags written one after another.
    if (p != end && *p == '<') continue;
    const char* const lt = Scan_Text(p, end, blank, references);
    if (!lt || !blank) return 0;
    p = lt;
  }
}

std::string_view TXml_Plain_Nodes::Text(Node n) const {
  if (!n->references) return n->text;
  Xml_Decode_References(n->text, decoded_);  // found valid by the record's reader
  return decoded_;
}

}  // namespace cfq
