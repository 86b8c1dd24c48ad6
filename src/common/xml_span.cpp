#include "common/xml_span.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstring>

#include "common/xml_refs.h"

namespace cfq {

namespace {

enum TClass : unsigned char { kBlank = 1, kName = 2, kName_Start = 4 };

constexpr std::array<unsigned char, 256> Make_Classes() {
  std::array<unsigned char, 256> t{};
  for (char c : {' ', '\t', '\r', '\n'}) t[static_cast<unsigned char>(c)] = kBlank;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kName | kName_Start;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kName | kName_Start;
  t['_'] = t[':'] = kName | kName_Start;
  for (int c = '0'; c <= '9'; ++c) t[c] = kName;
  t['.'] = t['-'] = kName;
  return t;
}
constexpr std::array<unsigned char, 256> kClass = Make_Classes();

inline bool Is(char c, TClass k) { return kClass[static_cast<unsigned char>(c)] & k; }

// What a text holds besides plain characters.
enum TText_Kind : unsigned { kNot_Blank = 1, kCarriage_Return = 2, kReference = 4, kControl = 8 };

inline unsigned Kind_Of(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u == '\r') return kCarriage_Return;
  if (u == '&') return kReference | kNot_Blank;
  if (u == ' ' || u == '\t' || u == '\n') return 0;
  return u < 0x20 ? kControl | kNot_Blank : kNot_Blank;
}

#ifdef __SSE2__
inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline unsigned Mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
// Bytes of `v` in [lo, hi].
inline __m128i In(__m128i v, char lo, char hi) {
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
}
#endif

// The end of the name whose first byte is at `p` (a name byte): the first byte after it that is
// no name byte, or `end`.
inline char* Name_End(char* p, char* end) {
#ifdef __SSE2__
  // Sixteen bytes at once: most names end within them.
  if (end - p >= 16) {
    const __m128i v = Load(p);
    const __m128i letter = In(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i other = _mm_or_si128(_mm_or_si128(In(v, '-', '.'), In(v, '0', ':')), Eq(v, '_'));
    const unsigned stop = ~Mask(_mm_or_si128(letter, other)) & 0xFFFFu;
    if (stop) return p + std::countr_zero(stop);
  }
#endif
  while (++p != end && Is(*p, kName)) {
  }
  return p;
}

// The first '<' from `p` on, null when there is none before `end`; `kinds` gathers what the text
// before it holds (TText_Kind).
[[gnu::always_inline]] inline char* Scan_Text(char* p, char* end, unsigned& kinds) {
  kinds = 0;
#ifdef __SSE2__
  for (; end - p >= 16; p += 16) {
    const __m128i v = Load(p);
    const unsigned lt = Mask(Eq(v, '<'));
    const unsigned before = lt ? (lt & (0u - lt)) - 1 : 0xFFFFu;
    const __m128i blank = _mm_or_si128(_mm_or_si128(Eq(v, ' '), Eq(v, '\n')), _mm_or_si128(Eq(v, '\t'), Eq(v, '\r')));
    const unsigned blanks = Mask(blank);
    const unsigned control = Mask(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v)) & ~blanks;
    kinds |= ((~blanks & before) ? kNot_Blank : 0u) | ((Mask(Eq(v, '\r')) & before) ? kCarriage_Return : 0u) |
             ((Mask(Eq(v, '&')) & before) ? kReference : 0u) | ((control & before) ? kControl : 0u);
    if (lt) return p + std::countr_zero(lt);
  }
#endif
  for (; p != end; ++p) {
    if (*p == '<') return p;
    kinds |= Kind_Of(*p);
  }
  return nullptr;
}

// The first byte from `p` on that is no blank, or `end`.
inline char* Skip_Blanks(char* p, char* end) {
#ifdef __SSE2__
  if (end - p >= 16) {
    const __m128i v = Load(p);
    const __m128i blank = _mm_or_si128(_mm_or_si128(Eq(v, ' '), Eq(v, '\n')), _mm_or_si128(Eq(v, '\t'), Eq(v, '\r')));
    const unsigned other = ~Mask(blank) & 0xFFFFu;
    if (other) return p + std::countr_zero(other);
    p += 16;
  }
#endif
  while (p != end && Is(*p, kBlank)) ++p;
  return p;
}

// At "</": the byte after the end tag of the element called `name` (`size` bytes), or null when
// the bytes are no such end tag.
inline char* End_Tag(char* p, char* end, const char* name, std::size_t size) {
  char* q = p + 2;
  if (static_cast<std::size_t>(end - q) <= size) return nullptr;
#ifdef __SSE2__
  // The start tag's name lies before, so 16 bytes are readable there too.
  if (size <= 16 && end - q >= 16) {
    const unsigned differ = ~Mask(_mm_cmpeq_epi8(Load(q), Load(name))) & 0xFFFFu;
    if (differ & ((1u << size) - 1)) return nullptr;
  } else
#endif
    if (std::memcmp(q, name, size) != 0) return nullptr;
  q += size;
  if (*q == '>') return q + 1;
  while (q != end && Is(*q, kBlank)) ++q;
  return q != end && *q == '>' ? q + 1 : nullptr;
}

}  // namespace

void TXml_Span_Reader::Clear() {
  elements_.assign(1, TXml_Span_Element{});
  attributes_.clear();
  roots_.clear();
}

// At a '<' that starts a start tag or an empty-element tag: lists the element and its
// attributes and returns the byte after the tag, or null when declined.
[[gnu::always_inline]] inline char* TXml_Span_Reader::Start_Tag(char* p, char* end, bool& empty) {
  char* q = p + 1;
  if (q == end || !Is(*q, kName_Start)) return nullptr;
  TXml_Span_Element& e = elements_.emplace_back();
  e.name = q;
  q = Name_End(q, end);
  if (q == end) return nullptr;
  name_size_ = static_cast<std::size_t>(q - e.name);
  e.first_attribute = static_cast<std::uint32_t>(attributes_.size());
  for (;;) {
    const char c = *q;
    if (c == '>' || c == '/') {
      empty = c == '/';
      if (empty && (q + 1 == end || q[1] != '>')) return nullptr;
      *q = '\0';
      e.attribute_count = static_cast<std::uint16_t>(attributes_.size() - e.first_attribute);
      return q + (empty ? 2 : 1);
    }
    if (!Is(c, kBlank)) return nullptr;
    *q = '\0';
    while (++q != end && Is(*q, kBlank)) {
    }
    if (q == end) return nullptr;
    if (*q == '>' || *q == '/') continue;
    if (!Is(*q, kName_Start)) return nullptr;
    const char* const name = q;
    q = Name_End(q, end);
    char* const name_end = q;
    while (q != end && Is(*q, kBlank)) ++q;
    if (q == end || *q != '=') return nullptr;
    *name_end = '\0';
    while (++q != end && Is(*q, kBlank)) {
    }
    if (q == end || (*q != '"' && *q != '\'')) return nullptr;
    const char quote = *q;
    char* const value = ++q;
    for (;; ++q) {
      if (q == end) return nullptr;
      const char v = *q;
      if (v == quote) break;
      if (v == '<' || v == '&' || static_cast<unsigned char>(v) < 0x20) return nullptr;
    }
    *q = '\0';
    if (++q == end || !(Is(*q, kBlank) || *q == '>' || *q == '/')) return nullptr;
    if (attributes_.size() == e.first_attribute) attribute_names_.Clear();
    if (!attribute_names_.Insert(std::string_view(name, static_cast<std::size_t>(name_end - name)))) return nullptr;
    if (attributes_.size() - e.first_attribute == UINT16_MAX) return nullptr;
    attributes_.push_back({name, value, static_cast<std::size_t>(q - 1 - value)});
  }
}

// At the content of `element`: takes the text up to the next '<', which it returns (null when
// declined).
[[gnu::always_inline]] inline char* TXml_Span_Reader::Text(char* p, char* end, std::uint32_t element) {
  unsigned kinds = 0;
  char* const lt = Scan_Text(p, end, kinds);
  if (!lt || (kinds & kControl)) return nullptr;
  if (lt == p) return lt;
  TXml_Span_Element& e = elements_[element];
  if (!(kinds & kNot_Blank)) {
    // Blanks are a text only where they are all the element holds.
    if (lt + 1 == end || lt[1] != '/' || e.child_nodes) return lt;
  } else if (e.child_nodes) {
    // A text beside child nodes: a node of its own, which no reader of taken elements reads;
    // its references are left to the loader.
    return (kinds & kReference) ? nullptr : lt;
  }
  char* out = lt;
  if (kinds & kCarriage_Return) {
    out = p;
    for (const char* in = p; in != lt; ++in) {
      if (*in == '\r') {
        *out++ = '\n';
        if (in + 1 != lt && in[1] == '\n') ++in;
      } else {
        *out++ = *in;
      }
    }
  }
  if (kinds & kReference) {
    if (!Xml_Decode_References(std::string_view(p, static_cast<std::size_t>(out - p)), decoded_)) return nullptr;
    std::memcpy(p, decoded_.data(), decoded_.size());  // a reference is never shorter than its character
    out = p + decoded_.size();
  }
  e.text = p;
  e.text_size = static_cast<std::uint32_t>(out - p);
  return lt;
}

char* TXml_Span_Reader::Read(char* begin, char* end) {
  const std::size_t elements = elements_.size(), attributes = attributes_.size();
  const auto decline = [&]() -> char* {
    elements_.resize(elements);
    attributes_.resize(attributes);
    return nullptr;
  };
  open_.clear();
  bool empty = false;
  const auto root = static_cast<std::uint32_t>(elements_.size());
  char* p = begin;
  if (p == end || *p != '<' || !(p = Start_Tag(p, end, empty))) return decline();
  if (!empty) open_.push_back({root, 0, name_size_});
  bool at_tag = false;  // the text before `p` is read already
  while (!open_.empty()) {
    TOpen& o = open_.back();
    if (!at_tag) {
      // Blanks after a child node are no text: the usual indentation is passed at once.
      char* const q = elements_[o.element].child_nodes ? Skip_Blanks(p, end) : p;
      p = q != end && *q == '<' ? q : Text(p, end, o.element);
      if (!p || p + 1 == end) return decline();
    }
    at_tag = false;
    if (p[1] == '/') {
      if (!(p = End_Tag(p, end, elements_[o.element].name, o.name_size))) return decline();
      open_.pop_back();
    } else if (p[1] == '!') {
      // A comment: a child node no reader of taken elements reads.
      if (end - p < 7 || p[2] != '-' || p[3] != '-') return decline();
      char* q = p + 4;
      for (;;) {
        q = static_cast<char*>(std::memchr(q, '-', static_cast<std::size_t>(end - q)));
        if (!q || end - q < 3) return decline();
        if (q[1] == '-' && q[2] == '>') break;
        ++q;
      }
      if (std::memchr(p + 4, '\0', static_cast<std::size_t>(q - (p + 4)))) return decline();
      elements_[o.element].child_nodes = true;
      p = q + 3;
    } else {
      const auto index = static_cast<std::uint32_t>(elements_.size());
      if (!(p = Start_Tag(p, end, empty))) return decline();
      TXml_Span_Element& pe = elements_[o.element];
      pe.child_nodes = true;
      if (o.last_child) elements_[o.last_child].next_sibling = index;
      else pe.first_child = index;
      o.last_child = index;
      if (empty) continue;
      // Most elements hold a text and nothing else: their end tag is looked for right after the
      // text, and they are never listed as open.
      const std::size_t name_size = name_size_;
      char* const lt = Text(p, end, index);
      if (!lt || lt + 1 == end) return decline();
      if (lt[1] == '/') {
        if (!(p = End_Tag(lt, end, elements_[index].name, name_size))) return decline();
      } else {
        open_.push_back({index, 0, name_size});
        p = lt;
        at_tag = true;
      }
    }
  }
  roots_.push_back(root);
  return p;
}

}  // namespace cfq
