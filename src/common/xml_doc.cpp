#include "common/xml_doc.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "common/atomic_file.h"
#include "common/xml_direct.h"
#include "common/xml_names.h"
#include "common/xml_records.h"
#include "common/xml_refs.h"
#include "common/text_codec.h"
#include "common/text_util.h"
#include "lang/message_table.h"

namespace cfq {

namespace {

// Line ends of the buffer handed to pugixml, kept per document so that readers can name the
// line of a node in their own messages: one bit per byte, set for each "\n". pugixml parses
// in place and overwrites some of them, so they are found before. Lines are counted only
// when a message asks for one.
struct TLine_Index {
  const void* root = nullptr;  // identity only, never dereferenced
  std::vector<std::uint64_t> newlines;
  std::vector<std::uint32_t> lines_before;  // per word of `newlines`; built on first use
  int max_depth = -1;  // deepest element nesting, counted from the top level as 1
  bool depth_unknown = false;  // elements were taken out before the parse (TXml_Taken)
  int first_line = 1;  // of a piece of a larger document: the line it starts on
};
thread_local TLine_Index g_lines;

// What Find_Newlines saw besides line ends.
struct TBytes_Seen {
  bool amp = false;  // an "&"
  bool nul = false;  // a NUL character
};

// The bytes from `i` on, one at a time (the end of a buffer the wide loops leave).
TBytes_Seen Find_Newlines_Tail(const char* data, std::size_t i, std::size_t size, std::uint64_t* bits,
                               char* copy_to, TBytes_Seen seen) {
  if (copy_to && i < size) std::memcpy(copy_to + i, data + i, size - i);
  for (; i < size; ++i) {
    if (data[i] == '\n') bits[i / 64] |= std::uint64_t{1} << (i % 64);
    seen.amp |= data[i] == '&';
    seen.nul |= data[i] == '\0';
  }
  return seen;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CFQ_HAVE_AVX2_SCAN 1
// The same 32 bytes at a time, on processors that can.
__attribute__((target("avx2"))) TBytes_Seen Find_Newlines_Avx2(const char* data, std::size_t size,
                                                               std::uint64_t* bits, char* copy_to) {
  std::size_t i = 0;
  const __m256i nl = _mm256_set1_epi8('\n');
  const __m256i amp = _mm256_set1_epi8('&');
  const __m256i zero = _mm256_setzero_si256();
  __m256i amps = zero;
  __m256i nuls = zero;
  for (; i + 64 <= size; i += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    if (copy_to) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy_to + i), lo);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy_to + i + 32), hi);
    }
    bits[i / 64] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, nl))) |
                   static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, nl))))
                       << 32;
    amps = _mm256_or_si256(amps, _mm256_or_si256(_mm256_cmpeq_epi8(lo, amp), _mm256_cmpeq_epi8(hi, amp)));
    nuls = _mm256_or_si256(nuls, _mm256_or_si256(_mm256_cmpeq_epi8(lo, zero), _mm256_cmpeq_epi8(hi, zero)));
  }
  TBytes_Seen seen;
  seen.amp = _mm256_movemask_epi8(amps) != 0;
  seen.nul = _mm256_movemask_epi8(nuls) != 0;
  return Find_Newlines_Tail(data, i, size, bits, copy_to, seen);
}
#endif

// Marks the "\n" bytes of `data` in `bits` (zeroed, one bit per byte); when `copy_to` is not
// null, also copies the bytes there in the same pass.
TBytes_Seen Find_Newlines(const char* data, std::size_t size, std::uint64_t* bits, char* copy_to = nullptr) {
#ifdef CFQ_HAVE_AVX2_SCAN
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return Find_Newlines_Avx2(data, size, bits, copy_to);
#endif
  std::size_t i = 0;
  TBytes_Seen seen;
#ifdef __SSE2__
  const __m128i nl = _mm_set1_epi8('\n');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i zero = _mm_setzero_si128();
  __m128i amps = zero;
  __m128i nuls = zero;
  for (; i + 64 <= size; i += 64) {
    std::uint64_t word = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * k));
      if (copy_to) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy_to + i + 16 * k), v);
      word |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl))))
              << (16 * k);
      amps = _mm_or_si128(amps, _mm_cmpeq_epi8(v, amp));
      nuls = _mm_or_si128(nuls, _mm_cmpeq_epi8(v, zero));
    }
    bits[i / 64] = word;
  }
  seen.amp = _mm_movemask_epi8(amps) != 0;
  seen.nul = _mm_movemask_epi8(nuls) != 0;
#endif
  return Find_Newlines_Tail(data, i, size, bits, copy_to, seen);
}

// The encoding named in the XML declaration, looked at only when there is no byte-order mark.
TText_Encoding Declared_Encoding(std::string_view bytes) {
  std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 256));
  if (head.substr(0, 5) != "<?xml") return TText_Encoding::Utf8;
  std::size_t end = head.find("?>");
  std::string_view decl = head.substr(0, end);
  std::size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return TText_Encoding::Utf8;
  p = decl.find_first_of("\"'", p);
  if (p == std::string_view::npos) return TText_Encoding::Utf8;
  std::size_t q = decl.find(decl[p], p + 1);
  if (q == std::string_view::npos) return TText_Encoding::Utf8;
  std::string label = Lower_Ascii(std::string(decl.substr(p + 1, q - p - 1)));
  if (label == "iso-8859-1" || label == "iso8859-1" || label == "latin1" || label == "latin-1" ||
      label == "iso_8859-1" || label == "l1")
    return TText_Encoding::Latin1;
  if (label == "windows-1252" || label == "cp1252" || label == "x-cp1252")
    return TText_Encoding::Windows1252;
  return TText_Encoding::Utf8;
}

int Line_Of(std::ptrdiff_t offset) {
  const std::vector<std::uint64_t>& bits = g_lines.newlines;
  if (offset < 0 || bits.empty()) return 0;
  std::vector<std::uint32_t>& before = g_lines.lines_before;
  if (before.empty()) {
    before.reserve(bits.size());
    std::uint32_t n = 0;
    for (std::uint64_t w : bits) {
      before.push_back(n);
      n += static_cast<std::uint32_t>(std::popcount(w));
    }
  }
  const std::size_t pos = std::min(static_cast<std::size_t>(offset), bits.size() * 64 - 1);
  const std::uint64_t below = (std::uint64_t{1} << (pos % 64)) - 1;
  return g_lines.first_line + static_cast<int>(before[pos / 64]) + std::popcount(bits[pos / 64] & below);
}

// The parser's reason in the user's language: its statuses 1 .. 16 are messages 2213 .. 2228.
std::string Parse_Status_Text(const pugi::xml_parse_result& r) {
  if (r.status >= pugi::status_file_not_found && r.status <= pugi::status_no_document_element)
    return Msg(2212 + static_cast<int>(r.status));
  return r.description();
}

[[noreturn]] void Fail(const std::string& name, std::ptrdiff_t offset, const std::string& reason) {
  int line = Line_Of(offset);
  if (line > 0) throw TXml_Error(Msg_Format(2119, {name, std::to_string(line)}) + ": " + reason);
  throw TXml_Error(name + ": " + reason);
}

// Decodes the five predefined entities and character references of `text`. Returns false
// for a bare "&" or an unknown entity.
bool Decode_References(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t semi = text.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) return false;
    std::string_view ref = text.substr(i + 1, semi - i - 1);
    if (ref == "lt") out.push_back('<');
    else if (ref == "gt") out.push_back('>');
    else if (ref == "amp") out.push_back('&');
    else if (ref == "apos") out.push_back('\'');
    else if (ref == "quot") out.push_back('"');
    else if (ref.size() >= 2 && ref[0] == '#') {
      char32_t cp = 0;
      bool hex = ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      for (char d : digits) {
        int v;
        if (d >= '0' && d <= '9') v = d - '0';
        else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        else return false;
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
        if (cp > 0x10FFFF) return false;
      }
      bool legal = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                   (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
      if (!legal) return false;
      Append_Utf8(out, cp);
    } else {
      return false;
    }
    i = semi + 1;
  }
  return true;
}

// The checks of Check_Tree below the top level: every node in document order, without
// recursion (deep nesting must not exhaust the stack).
class TTree_Checker {
 public:
  // `stand_ins`: the names of the stand-ins of taken elements (TXml_Taken), sorted; null if none.
  TTree_Checker(const std::string& name, bool decode_references, const std::vector<const char*>* stand_ins = nullptr)
      : name_(name), decode_references_(decode_references), stand_ins_(stand_ins) {}

  // After the walk of the whole document, which found it `depth` deep: throws unless every
  // stand-in of a taken element was met as an element (one that was not lies where the taken
  // element's bytes may have been read otherwise, in a comment say); the depth is then known.
  void Walked(const pugi::xml_document& doc, int depth) const {
    if (stand_ins_ && stand_ins_met_ != stand_ins_->size())
      throw TXml_Error(name_ + ": " + Msg(2212));
    if (g_lines.root == doc.internal_object() && !g_lines.depth_unknown) g_lines.max_depth = depth;
  }
  void Forget_Stand_Ins_Met() { stand_ins_met_ = 0; }

  // Parts already checked, in document order, passed over by a walk.
  struct TSkip {
    const std::vector<pugi::xml_node>& parts;
    std::size_t next = 0;
    bool At(pugi::xml_node n) {
      if (next < parts.size() && parts[next] == n) {
        ++next;
        return true;
      }
      return false;
    }
  };

  // Checks `start` and everything below it, and with `siblings` the siblings after it and
  // everything below them; `depth` is the depth of `start`, the top level being 0. Returns the
  // deepest element nesting met, counted from the top level as 1.
  int Walk(pugi::xml_node start, int depth, bool siblings, TSkip* skip = nullptr) {
    using namespace xml_direct;
    const int top = depth;
    int max_depth = depth + 1;
    pugi::xml_node n = start;
    while (!Xml_Empty(n)) {
      if (!skip || !skip->At(n)) {
        if (depth >= max_depth) max_depth = depth + 1;
        Check(n);
        if (pugi::xml_node c = First_Child(n); !Xml_Empty(c)) {
          n = c;
          ++depth;
          continue;
        }
      }
      while (depth > top && Xml_Empty(Next_Sibling(n))) {
        n = Parent(n);
        --depth;
      }
      if (depth == top && !siblings) break;
      n = Next_Sibling(n);
    }
    return max_depth;
  }

 private:
  void Check(pugi::xml_node n) {
    using namespace xml_direct;
    if (stand_ins_ && Type(n) == pugi::node_element) {
      const char* const name = Name(n);
      if (std::binary_search(stand_ins_->begin(), stand_ins_->end(), name, std::less<const char*>())) ++stand_ins_met_;
    }
    if (!decode_references_) {
      // Only the attributes of elements are checked: a node without any needs no more.
      const pugi::xml_attribute a = First_Attribute(n);
      if (!Xml_Empty(a) && Type(n) == pugi::node_element) Check_Attributes(n, a);
      return;
    }
    const pugi::xml_node_type type = Type(n);
    if (type == pugi::node_element) {
      if (pugi::xml_attribute a = First_Attribute(n); !Xml_Empty(a)) Check_Attributes(n, a);
      // An embedded text (TXml_Text_Mode::Embedded) is checked like a text node.
      const char* v = Value(n);
      if (*v && std::strchr(v, '&')) {
        if (!Decode_References(v, decoded_)) Fail(name_, n.offset_debug(), Msg(2201));
        n.text().set(decoded_.c_str());  // set_value refuses element nodes
      }
    } else if (type == pugi::node_pcdata) {
      const char* v = Value(n);
      if (std::strchr(v, '&')) {
        if (!Decode_References(v, decoded_)) Fail(name_, n.offset_debug(), Msg(2201));
        n.set_value(decoded_.c_str());
      }
    }
  }

  void Check_Attributes(pugi::xml_node n, pugi::xml_attribute a) {
    using namespace xml_direct;
    attr_names_.Clear();
    for (; !Xml_Empty(a); a = Next_Attribute(a)) {
      const char* v = Value(a);
      if (const char* special = std::strpbrk(v, decode_references_ ? "<&" : "<")) {
        if (std::strchr(special, '<'))
          Fail(name_, n.offset_debug(), Msg_Format(2202, {Name(a)}));
        if (!Decode_References(v, decoded_))
          Fail(name_, n.offset_debug(), Msg_Format(2203, {Name(a)}));
        a.set_value(decoded_.c_str());
      }
      const char* name = Name(a);
      if (!attr_names_.Insert(name)) Fail(name_, n.offset_debug(), Msg_Format(2204, {name}));
    }
  }

  const std::string name_;
  const bool decode_references_;
  const std::vector<const char*>* const stand_ins_;
  std::size_t stand_ins_met_ = 0;
  std::string decoded_;
  TXml_Name_Set attr_names_;
};

// `decode_references`: texts and attribute values still hold their references, which are
// checked and decoded here (a bare "&" or an unknown entity is refused). `attributes`: false
// for a piece of a larger document that cannot hold any (no quote anywhere), so that only its
// top level is looked at unless references remain to decode; its depth then stays unknown.
void Check_Tree(pugi::xml_document& doc, const std::string& name, bool decode_references, bool attributes,
                TXml_Later_Check* later = nullptr, const std::vector<const char*>* stand_ins = nullptr) {
  // Top level: at most one element, no text.
  int elements = 0;
  for (pugi::xml_node n : doc.children()) {
    switch (n.type()) {
      case pugi::node_element:
        if (++elements > 1) Fail(name, n.offset_debug(), Msg(2205));
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        Fail(name, n.offset_debug(), Msg(2206));
      case pugi::node_declaration:
        if (n != doc.first_child()) Fail(name, n.offset_debug(), Msg(2207));
        // Its pseudo-attributes (version, encoding, standalone) once each.
        for (TXml_Name_Set names; pugi::xml_attribute a : n.attributes())
          if (!names.Insert(a.name())) Fail(name, n.offset_debug(), Msg_Format(2204, {a.name()}));
        break;
      case pugi::node_doctype:
        if (elements > 0) Fail(name, n.offset_debug(), Msg(2208));
        break;
      default:
        break;
    }
  }
  if (elements == 0) Fail(name, -1, Msg(2209));
  if (!decode_references && !attributes) return;
  if (later && !decode_references) {
    later->Start(doc, name, stand_ins);
    return;
  }

  TTree_Checker checker(name, decode_references, stand_ins);
  checker.Walked(doc, checker.Walk(xml_direct::First_Child(doc), 0, true));
}

// UTF-8 bytes in a buffer allocated for pugixml, which the document takes over when parsing.
class TPugi_Buffer {
 public:
  explicit TPugi_Buffer(std::size_t size) : size_(size) {
    data_ = static_cast<char*>(pugi::get_memory_allocation_function()(size > 0 ? size : 1));
    if (!data_) throw std::bad_alloc();
  }
  ~TPugi_Buffer() {
    if (data_) pugi::get_memory_deallocation_function()(data_);
  }
  TPugi_Buffer(const TPugi_Buffer&) = delete;
  TPugi_Buffer& operator=(const TPugi_Buffer&) = delete;
  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Cleared when a scan of the bytes found none.
  bool may_hold_amp = true;
  bool may_hold_nul = true;
  // The bytes of the elements taken out before the parse (TXml_Taken), which their texts view,
  // and the names of their stand-ins.
  std::shared_ptr<char> taken;
  std::vector<const char*> stand_ins;
  char* release() {
    char* d = data_;
    data_ = nullptr;
    return d;
  }

 private:
  char* data_;
  std::size_t size_;
};

// What Xml_Line and Xml_Depth know is of `doc` from now on, nothing yet.
void Start_Lines(const pugi::xml_document& doc, bool depth_unknown) {
  g_lines.root = doc.internal_object();
  g_lines.newlines.clear();
  g_lines.lines_before.clear();
  g_lines.max_depth = -1;
  g_lines.depth_unknown = depth_unknown;
  g_lines.first_line = 1;
}

// The encoding of a document: its byte-order mark (`bom` bytes long) wins over its declaration.
TText_Encoding Document_Encoding(std::string_view bytes, std::size_t& bom) {
  bom = 0;
  const TText_Encoding enc = Detect_Bom(bytes, bom);
  return bom == 0 ? Declared_Encoding(bytes) : enc;
}

// The document as UTF-8 in a buffer for pugixml; also records its line starts.
std::unique_ptr<TPugi_Buffer> To_Pugi_Buffer(pugi::xml_document& doc, std::string_view bytes) {
  std::size_t bom = 0;
  const TText_Encoding enc = Document_Encoding(bytes, bom);
  const std::string_view body = bytes.substr(bom);
  std::unique_ptr<TPugi_Buffer> buffer;
  std::string converted;
  std::string_view utf8 = body;  // the bytes to copy as they are
  const bool single_byte = enc == TText_Encoding::Latin1 || enc == TText_Encoding::Windows1252;
  if (single_byte) {
    buffer = std::make_unique<TPugi_Buffer>(Single_Byte_Utf8_Size(body, enc));
    Single_Byte_To_Utf8(body, enc, buffer->data());
  } else {
    if (enc != TText_Encoding::Utf8) {
      converted = To_Utf8(body, enc);
      utf8 = converted;
    }
    buffer = std::make_unique<TPugi_Buffer>(utf8.size());
  }

  Start_Lines(doc, false);
  // 32-bit line counts: a buffer beyond that range gets no index.
  if (buffer->size() <= UINT32_MAX) {
    // A memory grown for a larger document is not kept for a small one.
    const std::size_t words = buffer->size() / 64 + 1;
    if (g_lines.newlines.capacity() > 2 * words) std::vector<std::uint64_t>().swap(g_lines.newlines);
    std::vector<std::uint32_t>().swap(g_lines.lines_before);
    g_lines.newlines.assign(words, 0);
    // Bytes copied unchanged are searched for line ends while they are copied.
    const TBytes_Seen seen =
        single_byte ? Find_Newlines(buffer->data(), buffer->size(), g_lines.newlines.data())
                    : Find_Newlines(utf8.data(), utf8.size(), g_lines.newlines.data(), buffer->data());
    buffer->may_hold_amp = seen.amp;
    buffer->may_hold_nul = seen.nul;
  } else if (!single_byte) {
    std::memcpy(buffer->data(), utf8.data(), utf8.size());
  }
  return buffer;
}

// The document without the elements `taken` reads itself, each replaced by an empty element of
// its name, in a buffer for pugixml; null when none is taken (see TXml_Taken).
std::unique_ptr<TPugi_Buffer> Take_Elements(pugi::xml_document& doc, std::string_view bytes, TXml_Taken& taken) {
  taken.Set_Stand_Ins({});
  std::size_t bom = 0;
  const TText_Encoding enc = Document_Encoding(bytes, bom);
  const std::string& tag = taken.Start_Tag();
  if (enc != TText_Encoding::Utf8 || bytes.size() - bom > UINT32_MAX) return nullptr;
  // A document without any such element is not copied.
  const char* const first = static_cast<const char*>(::memmem(bytes.data() + bom, bytes.size() - bom, tag.data(), tag.size()));
  if (!first) return nullptr;
  // The span reader writes into the bytes it reads, which the texts it finds then view.
  const std::shared_ptr<char[]> copy = std::make_shared_for_overwrite<char[]>(bytes.size() - bom);
  std::memcpy(copy.get(), bytes.data() + bom, bytes.size() - bom);
  std::shared_ptr<char> held(copy, copy.get());
  char* const begin = held.get();
  char* const end = begin + (bytes.size() - bom);
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  std::size_t cut = 0;
  for (char* p = begin + (first - (bytes.data() + bom));;) {
    char* const s = static_cast<char*>(::memmem(p, static_cast<std::size_t>(end - p), tag.data(), tag.size()));
    if (!s) break;
    char* const e = taken.Read(cuts.size(), s, end);
    if (!e) return nullptr;
    cuts.emplace_back(s - begin, e - begin);
    cut += static_cast<std::size_t>(e - s);
    p = e;
  }
  // Less than a quarter of the document: the memory the copies hold is not worth the time saved.
  if (cut == 0 || cut < static_cast<std::size_t>(end - begin) / 4) return nullptr;
  const std::string stand_in = tag.substr(0, tag.size() - 1) + "/>";
  auto buffer = std::make_unique<TPugi_Buffer>(static_cast<std::size_t>(end - begin) - cut + cuts.size() * stand_in.size());
  char* out = buffer->data();
  std::size_t from = 0;
  for (const auto& [s, e] : cuts) {
    std::memcpy(out, begin + from, s - from);
    out += s - from;
    std::memcpy(out, stand_in.data(), stand_in.size());
    buffer->stand_ins.push_back(out + 1);
    out += stand_in.size();
    from = e;
  }
  std::memcpy(out, begin + from, static_cast<std::size_t>(end - begin) - from);
  buffer->may_hold_amp = std::memchr(buffer->data(), '&', buffer->size()) != nullptr;
  buffer->may_hold_nul = std::memchr(buffer->data(), '\0', buffer->size()) != nullptr;
  buffer->taken = std::move(held);
  taken.Set_Stand_Ins(buffer->stand_ins);
  // Lines are not counted: a reader meeting a fault loads the document again without taking.
  Start_Lines(doc, true);
  return buffer;
}

// True when every "&" of the document starts a reference the checker would accept and none
// stands for "<"; pugixml may then decode references itself, the tree walk need not look at
// texts, and a "<" in a decoded attribute value can only have been written as such.
bool All_References_Valid(const char* data, std::size_t size) {
  std::string scratch;
  const char* end = data + size;
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p))));) {
    const char* semi = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p, 14))));
    if (!semi || !Decode_References(std::string_view(p, static_cast<std::size_t>(semi - p + 1)), scratch) ||
        scratch == "<")
      return false;
    p = semi + 1;
  }
  return true;
}

// pugixml drops text that runs to the end of the input: text after the root element (a
// stray ">" included), or a last end tag without its '>'. Such a document is not well-formed:
// its end must be the '>' of a tag, comment or processing instruction. The parser also ends
// the input at a NUL character, so the end is looked for before one.
void Check_Tail(const char* data, std::size_t size, const std::string& name, bool may_hold_nul) {
  const void* nul = may_hold_nul ? std::memchr(data, '\0', size) : nullptr;
  const std::string_view text(data, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : size);
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
    --end;
  if (end == 0 || text.find('<') == std::string_view::npos) return;  // no markup: the parser says why
  const std::size_t k = end - 1;  // the last character that is not a blank
  auto fail = [&](std::size_t at) {
    Fail(name, static_cast<std::ptrdiff_t>(at),
         Msg(text.find('<', at) < end ? 2210 : 2206));
  };
  if (text[k] != '>') fail(text.rfind('>', k) == std::string_view::npos ? 0 : text.rfind('>', k) + 1);
  // A comment or processing instruction: its opener, and no earlier end after it.
  for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"}, {"<?", "?>"}}) {
    if (end < close.size() || text.substr(end - close.size(), close.size()) != close) continue;
    const std::size_t o = text.rfind(open, end - close.size());
    if (o == std::string_view::npos || text.find(close, o + open.size()) != end - close.size()) fail(k);
    return;
  }
  // A tag: from the last '<', the first '>' outside quotes is the last character.
  const std::size_t lt = text.rfind('<', k);
  char quote = 0;
  for (std::size_t i = lt + 1; i < k; ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      fail(i + 1);
    }
  }
}

void Parse_Owned(pugi::xml_document& doc, std::unique_ptr<TPugi_Buffer> buffer, const std::string& name,
                 TXml_Text_Mode mode, bool piece = false, TXml_Parsed_Bytes* kept = nullptr,
                 TXml_Later_Check* later = nullptr) {
  Check_Tail(buffer->data(), buffer->size(), name, buffer->may_hold_nul);
  const bool references_checked = !buffer->may_hold_amp || All_References_Valid(buffer->data(), buffer->size());
  // An attribute's value is quoted: without a quote there is no attribute to check. The depth
  // of a whole document is always found (readers of description files ask for it).
  const bool attributes = !piece || std::memchr(buffer->data(), '"', buffer->size()) != nullptr ||
                          std::memchr(buffer->data(), '\'', buffer->size()) != nullptr;
  unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment |
                     pugi::parse_ws_pcdata_single | pugi::parse_comments | pugi::parse_declaration |
                     pugi::parse_doctype | pugi::parse_pi;
  if (references_checked) options |= pugi::parse_escapes;
  if (mode == TXml_Text_Mode::Embedded) options |= pugi::parse_embed_pcdata;
  const std::size_t size = buffer->size();
  pugi::xml_parse_result r;
  if (kept) {
    char* data = buffer->data();
    kept->owner = std::shared_ptr<const char>(buffer->release(), [taken = buffer->taken](const char* p) {
      pugi::get_memory_deallocation_function()(const_cast<char*>(p));
    });
    kept->begin = data;
    kept->end = data + size;
    r = doc.load_buffer_inplace(data, size, options, pugi::encoding_utf8);
  } else {
    r = doc.load_buffer_inplace_own(buffer->release(), size, options, pugi::encoding_utf8);
  }
  if (!r) Fail(name, r.offset, Parse_Status_Text(r));
  Check_Tree(doc, name, !references_checked, attributes, later, buffer->taken ? &buffer->stand_ins : nullptr);
}

}  // namespace

bool Xml_Decode_References(std::string_view text, std::string& out) { return Decode_References(text, out); }

TText_Encoding Xml_Declared_Encoding(std::string_view bytes) { return Declared_Encoding(bytes); }

void Load_Xml_Bytes(pugi::xml_document& doc, std::string_view bytes, const std::string& name,
                    TXml_Text_Mode mode) {
  Parse_Owned(doc, To_Pugi_Buffer(doc, bytes), name, mode);
}

void Load_Xml_Piece(pugi::xml_document& doc, std::string_view bytes, const std::string& name, TXml_Text_Mode mode,
                    int first_line) {
  std::unique_ptr<TPugi_Buffer> buffer = To_Pugi_Buffer(doc, bytes);
  g_lines.first_line = first_line;
  Parse_Owned(doc, std::move(buffer), name, mode, true);
}

namespace {

// The document's bytes for pugixml, with the elements `taken` reads taken out when it can.
std::unique_ptr<TPugi_Buffer> Buffer_For(pugi::xml_document& doc, std::string_view bytes, TXml_Taken* taken) {
  if (taken)
    if (std::unique_ptr<TPugi_Buffer> buffer = Take_Elements(doc, bytes, *taken)) return buffer;
  return To_Pugi_Buffer(doc, bytes);
}

void Load_File(pugi::xml_document& doc, const std::filesystem::path& file, TXml_Text_Mode mode,
               std::uintmax_t max_size, TXml_Parsed_Bytes* kept, TXml_Later_Check* later,
               TXml_Taken* taken = nullptr) {
  std::unique_ptr<TPugi_Buffer> buffer;
  {
    std::string bytes;
    try {
      bytes = Read_File(file, max_size);
    } catch (const TFile_Error& e) {
      throw TXml_Error(e.what());
    }
    buffer = Buffer_For(doc, bytes, taken);
  }  // the file's bytes are released before the tree is built
  Parse_Owned(doc, std::move(buffer), Path_Text(file), mode, false, kept, later);
}

}  // namespace

void Load_Xml_File(pugi::xml_document& doc, const std::filesystem::path& file, TXml_Text_Mode mode,
                   std::uintmax_t max_size) {
  Load_File(doc, file, mode, max_size, nullptr, nullptr);
}

void Load_Xml_File(pugi::xml_document& doc, const std::filesystem::path& file, TXml_Text_Mode mode,
                   TXml_Parsed_Bytes* kept, TXml_Later_Check* later, TXml_Taken* taken) {
  Load_File(doc, file, mode, kMax_Read_Size, kept, later, taken);
}

void Load_Xml_Bytes(pugi::xml_document& doc, std::string_view bytes, const std::string& name, TXml_Text_Mode mode,
                    TXml_Parsed_Bytes* kept, TXml_Later_Check* later, TXml_Taken* taken) {
  Parse_Owned(doc, Buffer_For(doc, bytes, taken), name, mode, false, kept, later);
}

struct TXml_Later_Check::TState {
  TState(pugi::xml_document& d, const std::string& name, const std::vector<const char*>* taken)
      : doc(d), stand_ins(taken ? *taken : std::vector<const char*>()), checker(name, false, taken ? &stand_ins : nullptr) {}
  pugi::xml_document& doc;
  const std::vector<const char*> stand_ins;
  TTree_Checker checker;
  std::vector<pugi::xml_node> parts;  // checked, in document order
  int max_depth = 1;
};

TXml_Later_Check::TXml_Later_Check() = default;
TXml_Later_Check::~TXml_Later_Check() = default;

void TXml_Later_Check::Start(pugi::xml_document& doc, const std::string& name,
                             const std::vector<const char*>* stand_ins) {
  state_ = std::make_unique<TState>(doc, name, stand_ins);
}

void TXml_Later_Check::Check_Part(pugi::xml_node part) {
  if (!state_ || Xml_Empty(part)) return;
  int depth = 0;  // the top level being 0
  for (pugi::xml_node n = xml_direct::Parent(part); !Xml_Empty(n) && n != state_->doc; n = xml_direct::Parent(n))
    ++depth;
  state_->max_depth = std::max(state_->max_depth, state_->checker.Walk(part, depth, false));
  state_->parts.push_back(part);
}

void TXml_Later_Check::Finish() {
  if (!state_) return;
  const std::unique_ptr<TState> state = std::move(state_);
  TTree_Checker::TSkip skip{state->parts};
  state->checker.Walked(state->doc, std::max(state->max_depth, state->checker.Walk(xml_direct::First_Child(state->doc),
                                                                                   0, true, &skip)));
}

void TXml_Later_Check::Check_All() {
  if (!state_) return;
  const std::unique_ptr<TState> state = std::move(state_);
  state->checker.Forget_Stand_Ins_Met();  // met again from the start
  state->checker.Walked(state->doc, state->checker.Walk(xml_direct::First_Child(state->doc), 0, true));
}

struct TXml_Lines_Kept::TKept {
  TLine_Index lines;
};

TXml_Lines_Kept::TXml_Lines_Kept() : kept_(std::make_unique<TKept>()) {
  kept_->lines = std::move(g_lines);
  g_lines = TLine_Index();
}

TXml_Lines_Kept::~TXml_Lines_Kept() { g_lines = std::move(kept_->lines); }

pugi::xml_node Xml_Root(const pugi::xml_document& doc) {
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_element) return n;
  return {};
}

pugi::xml_node Xml_Child(pugi::xml_node node, const char* name) {
  using namespace xml_direct;
  if (!*name) return {};  // nodes without a name (texts) are no match
  for (pugi::xml_node c = First_Child(node); !Xml_Empty(c); c = Next_Sibling(c))
    if (Name_Is(Name(c), name)) return c;
  return {};
}

const char* Xml_Text_In_Place(pugi::xml_node node) {
  using namespace xml_direct;
  const pugi::xml_node first = First_Child(node);
  const char* embedded = Type(node) == pugi::node_element ? Value(node) : "";
  if (Xml_Empty(first)) return embedded;
  const pugi::xml_node_type type = Type(first);
  if (*embedded || !Xml_Empty(Next_Sibling(first)) || (type != pugi::node_pcdata && type != pugi::node_cdata))
    return nullptr;
  return Value(first);
}

std::string Xml_Text(pugi::xml_node node) {
  if (const char* text = Xml_Text_In_Place(node)) return text;
  std::string element = node.name();
  if (Xml_Line(node) > 0) element += " " + Msg_Format(2118, {std::to_string(Xml_Line(node))});
  throw TXml_Error(Msg_Format(2211, {element}));
}

std::string Xml_Child_Text(pugi::xml_node node, const char* name, const std::string& def) {
  pugi::xml_node c = node.child(name);
  if (!c) return def;
  return Xml_Text(c);
}

std::string Xml_Attr(pugi::xml_node node, const char* name, const std::string& def) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? std::string(a.value()) : def;
}

std::string Xml_To_String(const pugi::xml_document& doc) {
  std::ostringstream os;
  doc.save(os, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return os.str();
}

int Xml_Depth(pugi::xml_node node) {
  if (!node || node.root().internal_object() != g_lines.root) return -1;
  return g_lines.max_depth;
}

int Xml_Line(pugi::xml_node node) {
  if (!node || node.root().internal_object() != g_lines.root) return 0;
  return Line_Of(node.offset_debug());
}

}  // namespace cfq
