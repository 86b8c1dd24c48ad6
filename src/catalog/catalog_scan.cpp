// The light pass over an ESI document: one scan of the bytes that checks what the loader
// checks (tags closed in order, one root, no text outside it, attribute syntax, duplicate
// attributes, entity references) without building a tree, and keeps only the texts the
// catalog shows.

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "common/atomic_file.h"
#include "common/text_codec.h"
#include "common/xml_doc.h"
#include "common/xml_names.h"
#include "common/xml_refs.h"
#include "lang/message_table.h"

namespace cfq {

namespace {

// Where an element sits, as far as the catalog cares; everything else is Other.
enum class TCtx : unsigned char {
  Other,
  Root,
  Info_Reference,
  Vendor,
  Vendor_Id,
  Vendor_Name,
  Descriptions,
  Groups,
  Group,
  Group_Type,
  Group_Name,
  Devices,
  Device,
  Device_Type,
  Device_Name,
  Device_Group,
};

bool Is_Capture(TCtx c) {
  return c == TCtx::Info_Reference || c == TCtx::Vendor_Id || c == TCtx::Vendor_Name || c == TCtx::Group_Type ||
         c == TCtx::Group_Name || c == TCtx::Device_Type || c == TCtx::Device_Name || c == TCtx::Device_Group;
}

TCtx Child_Ctx(TCtx parent, std::string_view name) {
  switch (parent) {
    case TCtx::Root:
      if (name == "Vendor") return TCtx::Vendor;
      if (name == "Descriptions") return TCtx::Descriptions;
      if (name == "InfoReference") return TCtx::Info_Reference;
      return TCtx::Other;
    case TCtx::Vendor:
      if (name == "Id") return TCtx::Vendor_Id;
      if (name == "Name") return TCtx::Vendor_Name;
      return TCtx::Other;
    case TCtx::Descriptions:
      if (name == "Groups") return TCtx::Groups;
      if (name == "Devices") return TCtx::Devices;
      return TCtx::Other;
    case TCtx::Groups:
      return TCtx::Group;  // every child of Groups is a group, as the decoder takes them
    case TCtx::Group:
      if (name == "Type") return TCtx::Group_Type;
      if (name == "Name") return TCtx::Group_Name;
      return TCtx::Other;
    case TCtx::Devices:
      return TCtx::Device;
    case TCtx::Device:
      if (name == "Type") return TCtx::Device_Type;
      if (name == "Name") return TCtx::Device_Name;
      if (name == "GroupType") return TCtx::Device_Group;
      return TCtx::Other;
    default:
      return TCtx::Other;
  }
}

struct TChar_Table {
  std::array<unsigned char, 256> t{};
  static constexpr unsigned char kSpace = 1, kName_Start = 2, kName = 4, kIn_Value = 8;
  constexpr TChar_Table() {
    for (int c : {' ', '\t', '\r', '\n'}) t[static_cast<std::size_t>(c)] |= kSpace;
    // What an attribute value scan stops at: its quotes, and what must be looked at.
    for (int c : {'"', '\'', '<', '&', '\0'}) t[static_cast<std::size_t>(c)] |= kIn_Value;
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '_' || c == ':';
      if (letter) t[static_cast<std::size_t>(c)] |= kName_Start | kName;
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') t[static_cast<std::size_t>(c)] |= kName;
    }
  }
};
constexpr TChar_Table kChars;

inline bool Is_Space(char c) { return kChars.t[static_cast<unsigned char>(c)] & TChar_Table::kSpace; }
inline bool Is_Name(char c) { return kChars.t[static_cast<unsigned char>(c)] & TChar_Table::kName; }
inline bool Is_Name_Start(char c) { return kChars.t[static_cast<unsigned char>(c)] & TChar_Table::kName_Start; }

// The first `c` in [p, end), or null. Texts and values between tags are mostly a few bytes:
// a plain loop finds those sooner than a call would.
inline const char* Find_Char(const char* p, const char* end, char c) {
  const char* stop = end - p > 48 ? p + 48 : end;
  for (; p < stop; ++p)
    if (*p == c) return p;
  if (p == end) return nullptr;
  return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

// The first '<' or NUL in [p, end) (end when there is none); `amp` tells whether a '&' came
// before. Sixteen bytes at a time: most of a description is text between tags.
inline const char* Find_Text_End(const char* p, const char* end, bool& amp) {
  bool a = false;
#ifdef __SSE2__
  const __m128i lt = _mm_set1_epi8('<'), am = _mm_set1_epi8('&'), nul = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto lts = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, nul))));
    const auto amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, am)));
    if (lts) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(lts));
      amp = a || (amps & ((1u << first) - 1)) != 0;
      return p + first;
    }
    a |= amps != 0;
  }
#endif
  for (; p < end; ++p) {
    if (*p == '<' || *p == '\0') break;
    a |= *p == '&';
  }
  amp = a;
  return p;
}

// The first '<', '&' or NUL in [p, end) (end when there is none), sixteen bytes at a time.
inline const char* Find_Markup(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i lt = _mm_set1_epi8('<'), am = _mm_set1_epi8('&'), nul = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, am)), _mm_cmpeq_epi8(v, nul))));
    if (hits) return p + __builtin_ctz(hits);
  }
#endif
  for (; p < end; ++p)
    if (*p == '<' || *p == '&' || *p == '\0') break;
  return p;
}

// Whether the n bytes at `a` and `b` are the same; `readable` bytes may be read from either
// (at least n).
inline bool Same_Bytes(const char* a, const char* b, std::size_t n, std::size_t readable) {
  // Eight bytes at a time: end tags repeat names of ten to twenty characters. The last eight
  // bytes are compared at once, overlapping what came before them.
  std::uint64_t x, y;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
  }
  if (n == 0) return true;
  if (readable >= 8) {
    // A short name: eight bytes read, the first n of them compared.
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    std::uint64_t diff = x ^ y;
    if constexpr (std::endian::native == std::endian::little) diff <<= 8 * (8 - n);
    else diff >>= 8 * (8 - n);
    return diff == 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The end of the name that starts at `p`: the first character that is not a name character.
inline const char* Skip_Name(const char* p, const char* end) {
#ifdef __SSE2__
  // Sixteen bytes at a time: a name character is a letter, a digit, one of "_:-." or any byte
  // from 0x80 up (compared as signed bytes, those are the negative ones).
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i before_a = _mm_set1_epi8('a' - 1), after_z = _mm_set1_epi8('z' + 1);
  const __m128i before_dash = _mm_set1_epi8('-' - 1), after_colon = _mm_set1_epi8(':' + 1);
  const __m128i slash = _mm_set1_epi8('/'), underscore = _mm_set1_epi8('_'), zero = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lower = _mm_or_si128(v, case_bit);
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, before_a), _mm_cmplt_epi8(lower, after_z));
    // '-' to ':' holds the digits, '-', '.' and ':', and '/', which is no name character.
    const __m128i digit = _mm_andnot_si128(
        _mm_cmpeq_epi8(v, slash), _mm_and_si128(_mm_cmpgt_epi8(v, before_dash), _mm_cmplt_epi8(v, after_colon)));
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, underscore), _mm_cmplt_epi8(v, zero)));
    const auto other = static_cast<unsigned>(~_mm_movemask_epi8(name)) & 0xFFFFu;
    if (other) return p + __builtin_ctz(other);
  }
#endif
  // Names are short: while 32 bytes are left, no bounds check per character.
  if (end - p > 32) {
    const char* const stop = p + 32;
    while (p < stop && Is_Name(*p)) ++p;
    if (p < stop) return p;
  }
  while (p < end && Is_Name(*p)) ++p;
  return p;
}

// A stack that keeps its storage and its depth in plain members: pushed and popped on every
// tag, where a vector would work out its size from two pointers each time.
template <class T>
class TStack {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return items_[size_ - 1]; }
  const T& back() const { return items_[size_ - 1]; }
  void pop_back() { --size_; }
  void push_back(const T& v) {
    if (size_ == capacity_) {
      items_.resize(items_.empty() ? 64 : items_.size() * 2);
      capacity_ = items_.size();
    }
    items_[size_++] = v;
  }

 private:
  std::vector<T> items_;
  std::size_t size_ = 0, capacity_ = 0;
};

bool All_Space(std::string_view s) {
  for (char c : s)
    if (!Is_Space(c)) return false;
  return true;
}

// The text of a capture element as Xml_Text reads it: a single text or CDATA child.
struct TCapture {
  std::string text;
  std::string ws_text;  // a whitespace-only text, kept only if it stays the only child
  int pieces = 0;       // children other than whitespace-only text
  bool text_piece = false;
  bool is_1033 = false;  // LcId="1033"
  std::string product_code, revision;  // Device Type attributes
};

class TScanner {
 public:
  TScanner(std::string_view doc, std::string name, TText_Encoding encoding, bool single)
      : begin_(doc.data()), p_(doc.data()), end_(doc.data() + doc.size()), name_(std::move(name)),
        encoding_(encoding), single_byte_(single) {}

  void Run(TCatalog_File& out);

 private:
  [[noreturn]] void Fail(const char* at, const std::string& reason) const {
    int line = 1;
    for (const char* q = begin_; q < at && q < end_; ++q)
      if (*q == '\n') ++line;
    throw TXml_Error(Msg_Format(2119, {name_, std::to_string(line)}) + ": " + reason);
  }
  bool Starts(const char* s, std::size_t n) const {
    return static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
  }
  // The end of a comment, CDATA section or processing instruction; null when it is missing
  // before the end of the document, which a NUL character makes.
  const char* Find(std::string_view what, const char* from) const {
    std::string_view rest(from, static_cast<std::size_t>(end_ - from));
    const std::size_t k = rest.find(what);
    if (k == std::string_view::npos || std::memchr(from, '\0', k)) return nullptr;
    return from + k;
  }
  // A kept text as the loader gives it: UTF-8, line ends made "\n" (in attributes blanks).
  std::string To_Utf8_Text(std::string_view raw, bool attribute = false) const {
    std::string out;
    if (single_byte_) {
      out.assign(Single_Byte_Utf8_Size(raw, encoding_), '\0');
      Single_Byte_To_Utf8(raw, encoding_, out.data());
    } else {
      out.assign(raw);
    }
    if (out.find_first_of(attribute ? "\r\n\t" : "\r") == std::string::npos) return out;
    std::string norm;
    for (std::size_t i = 0; i < out.size(); ++i) {
      char c = out[i];
      if (c == '\r') {
        if (i + 1 < out.size() && out[i + 1] == '\n') ++i;
        c = '\n';
      }
      if (attribute && (c == '\n' || c == '\t')) c = ' ';
      norm.push_back(c);
    }
    return norm;
  }
  // Checks the references of a text or attribute value; `decoded` gets the value when wanted.
  // A single-byte document is converted before decoding: a character reference gives UTF-8.
  void Check_References(std::string_view raw, const char* at, std::string* decoded) {
    const bool has_amp = std::memchr(raw.data(), '&', raw.size()) != nullptr;
    if (!decoded) {
      if (has_amp && !Xml_Decode_References(raw, scratch_)) Fail(at, Msg(2201));
      return;
    }
    *decoded = To_Utf8_Text(raw);
    if (!has_amp) return;
    if (!Xml_Decode_References(*decoded, scratch_)) Fail(at, Msg(2201));
    *decoded = scratch_;
  }
  void Text_Piece(std::string_view raw, const char* at, bool cdata);
  void Open_Element(std::string_view name, const char* at);
  void Close_Element(const char* at);
  void Child_Node(bool comment);  // a comment, PI or element inside the current element
  void Start_Tag();
  void End_Tag();
  void Processing_Instruction();
  void Doctype(const char* at);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string name_;
  TText_Encoding encoding_;
  bool single_byte_;
  std::string scratch_;

  // The open elements' names; the contexts of the outer ones only: every element deeper than
  // ctx_ reaches lies in a part the catalog does not read (Other).
  TStack<std::string_view> names_;
  TStack<TCtx> ctx_;
  bool Deep() const { return names_.size() > ctx_.size(); }
  TCtx Cur_Ctx() const { return Deep() ? TCtx::Other : ctx_.back(); }
  std::vector<TCapture> captures_;  // one per open capture element (never nested)
  bool root_seen_ = false;
  bool any_node_ = false;
  bool root_has_children_ = false;
  bool root_is_info_ = false;
  std::string root_name_;
  int device_counter_ = 0;     // children of Devices that the decoder counts as devices
  bool vendor_seen_ = false, descriptions_seen_ = false;
  TCatalog_File* out_ = nullptr;
  TXml_Name_Set attrs_;  // of the start tag being read
};

void TScanner::Child_Node(bool comment) {
  if (names_.empty()) return;
  if (names_.size() == 1) root_has_children_ = true;
  const TCtx c = Cur_Ctx();
  if (Is_Capture(c)) ++captures_.back().pieces;
  // The decoder counts every child of Devices but comments as a device.
  if (c == TCtx::Devices && !comment) ++device_counter_;
}

void TScanner::Text_Piece(std::string_view raw, const char* at, bool cdata) {
  if (names_.empty()) {
    if (cdata || !All_Space(raw)) Fail(at, Msg(2206));
    return;
  }
  const TCtx c = Cur_Ctx();
  const bool space = !cdata && All_Space(raw);
  if (Is_Capture(c)) {
    TCapture& cap = captures_.back();
    if (space) {
      cap.ws_text = cdata ? std::string(raw) : To_Utf8_Text(raw);
      return;
    }
    ++cap.pieces;
    cap.text_piece = true;
    if (cdata) cap.text = To_Utf8_Text(raw);
    else Check_References(raw, at, &cap.text);
    return;
  }
  if (!cdata) Check_References(raw, at, nullptr);
  if (space) {
    // Kept by the loader only as the only child of its element.
    return;
  }
  if (names_.size() == 1) root_has_children_ = true;
  if (c == TCtx::Devices) ++device_counter_;
}

void TScanner::Open_Element(std::string_view name, const char* at) {
  if (names_.empty()) {
    if (root_seen_) Fail(at, Msg(2205));
    root_seen_ = true;
    root_name_ = std::string(name);
    root_is_info_ = name == "EtherCATInfo";
    names_.push_back(name);
    ctx_.push_back(root_is_info_ ? TCtx::Root : TCtx::Other);
    return;
  }
  if (Deep()) {
    names_.push_back(name);
    return;
  }
  const TCtx parent = ctx_.back();
  Child_Node(false);
  TCtx c = parent == TCtx::Other || Is_Capture(parent) ? TCtx::Other : Child_Ctx(parent, name);
  if (c == TCtx::Vendor) {
    vendor_seen_ = true;
    out_->Vendor_Id.clear();
    out_->Vendor_Name.clear();
  } else if (c == TCtx::Descriptions) {
    // The decoder keeps the last Descriptions element.
    descriptions_seen_ = true;
    out_->Groups.clear();
    out_->Devices.clear();
    device_counter_ = 0;
  } else if (c == TCtx::Group) {
    out_->Groups.emplace_back();
  } else if (c == TCtx::Device) {
    out_->Devices.emplace_back();
    out_->Devices.back().Device_Index = device_counter_ - 1;
  } else if (parent == TCtx::Device && name == "Slots") {
    out_->Devices.back().Has_Slots = true;
  }
  names_.push_back(name);
  if (c == TCtx::Other) return;
  ctx_.push_back(c);
  if (Is_Capture(c)) captures_.emplace_back();
}

void TScanner::Close_Element(const char* at) {
  if (Deep()) {
    names_.pop_back();
    return;
  }
  const TCtx c = ctx_.back();
  if (Is_Capture(c)) {
    TCapture cap = std::move(captures_.back());
    captures_.pop_back();
    std::string text;
    bool mixed = cap.pieces > 1 || (cap.pieces == 1 && !cap.text_piece);
    if (!mixed) text = cap.pieces == 1 ? std::move(cap.text) : std::move(cap.ws_text);
    auto localised = [&](std::string& stored) {
      if (mixed) Fail(at, Msg_Format(2211, {std::string(names_.back())}));
      if (cap.is_1033) stored = text;
      if (stored.empty()) stored = text;
    };
    switch (c) {
      case TCtx::Info_Reference:
        if (mixed) Fail(at, Msg_Format(2211, {"InfoReference"}));
        out_->Info_References.push_back(std::move(text));
        break;
      case TCtx::Vendor_Id:
        if (mixed) Fail(at, Msg_Format(2211, {"Id"}));
        out_->Vendor_Id = std::move(text);
        break;
      case TCtx::Vendor_Name:
        localised(out_->Vendor_Name);
        break;
      case TCtx::Group_Type:
        if (mixed) Fail(at, Msg_Format(2211, {"Type"}));
        out_->Groups.back().Type = std::move(text);
        break;
      case TCtx::Group_Name:
        localised(out_->Groups.back().Name);
        break;
      case TCtx::Device_Type: {
        // A Type the decoder cannot read leaves the device without type text; the file stays.
        TCatalog_Device& d = out_->Devices.back();
        if (!mixed) {
          d.Type = std::move(text);
          d.Product_Code = std::move(cap.product_code);
          d.Revision = std::move(cap.revision);
        }
        break;
      }
      case TCtx::Device_Name:
        localised(out_->Devices.back().Name);
        break;
      case TCtx::Device_Group:
        if (mixed) Fail(at, Msg_Format(2211, {"GroupType"}));
        out_->Devices.back().Group = std::move(text);
        break;
      default:
        break;
    }
  }
  names_.pop_back();
  ctx_.pop_back();
}

void TScanner::Start_Tag() {
  // A local cursor: the member would be stored back on every byte.
  const char* p = p_;
  const char* at = p;
  ++p;  // '<'
  if (p >= end_ || !Is_Name_Start(*p)) Fail(at, Msg(2234));
  const char* n0 = p;
  p = Skip_Name(p, end_);
  const std::string_view name(n0, static_cast<std::size_t>(p - n0));
  if (Deep()) names_.push_back(name);  // the usual case, without a call
  else Open_Element(name, at);
  const TCtx c = Cur_Ctx();
  TCapture* cap = Is_Capture(c) ? &captures_.back() : nullptr;
  attrs_.Clear();
  for (;;) {
    const char* before_space = p;
    while (p < end_ && Is_Space(*p)) ++p;
    if (p >= end_) Fail(at, Msg_Format(2235, {std::string(name)}));
    if (*p == '>') {
      ++p;
      p_ = p;
      return;
    }
    if (*p == '/') {
      if (p + 1 >= end_ || p[1] != '>') Fail(at, Msg_Format(2236, {std::string(name)}));
      p += 2;
      if (Deep()) names_.pop_back();
      else Close_Element(at);
      p_ = p;
      return;
    }
    if (p == before_space || !Is_Name_Start(*p)) Fail(at, Msg_Format(2237, {std::string(name)}));
    const char* a0 = p;
    p = Skip_Name(p, end_);
    const std::string_view attr(a0, static_cast<std::size_t>(p - a0));
    while (p < end_ && Is_Space(*p)) ++p;
    if (p >= end_ || *p != '=') Fail(at, Msg_Format(2238, {std::string(attr)}));
    ++p;
    while (p < end_ && Is_Space(*p)) ++p;
    if (p >= end_ || (*p != '"' && *p != '\'')) Fail(at, Msg_Format(2238, {std::string(attr)}));
    const char quote = *p++;
    const char* v0 = p;
    bool amp = false;
    for (;; ++p) {
      while (p < end_ && !(kChars.t[static_cast<unsigned char>(*p)] & TChar_Table::kIn_Value)) ++p;
      // The end of the input, or a NUL, which ends the document there.
      if (p >= end_ || *p == '\0') Fail(at, Msg_Format(2239, {std::string(attr)}));
      if (*p == quote) break;
      if (*p == '<') Fail(at, Msg_Format(2202, {std::string(attr)}));
      amp |= *p == '&';
    }
    const std::string_view value(v0, static_cast<std::size_t>(p - v0));
    ++p;
    if (!attrs_.Insert(attr)) Fail(at, Msg_Format(2204, {std::string(attr)}));
    std::string* keep = nullptr;
    std::string lcid;  // short: no allocation
    if (cap) {
      if (attr == "LcId") keep = &lcid;
      else if (c == TCtx::Device_Type && attr == "ProductCode") keep = &cap->product_code;
      else if (c == TCtx::Device_Type && attr == "RevisionNo") keep = &cap->revision;
    } else if (c == TCtx::Group && attr == "ParentGroup") {
      keep = &out_->Groups.back().Parent;
    }
    if (amp) {
      if (!Xml_Decode_References(value, scratch_)) Fail(at, Msg_Format(2203, {std::string(attr)}));
      if (keep) {
        *keep = To_Utf8_Text(value, true);
        Xml_Decode_References(*keep, scratch_);
        *keep = scratch_;
      }
    } else if (keep) {
      *keep = To_Utf8_Text(value, true);
    }
    if (keep == &lcid) cap->is_1033 = lcid == "1033";
  }
}

void TScanner::End_Tag() {
  // A local cursor: the member would be stored back on every byte.
  const char* p = p_;
  const char* at = p;
  p += 2;  // "</"
  // The usual case: the name of the open element, then ">".
  if (!names_.empty()) {
    const std::string_view open = names_.back();
    const char* e = p + open.size();
    // Both names lie before the end: as many bytes can be read from the open one as from here.
    if (e < end_ && *e == '>' && Same_Bytes(p, open.data(), open.size(), static_cast<std::size_t>(end_ - p))) {
      p = e + 1;
      if (Deep()) names_.pop_back();
      else Close_Element(at);
      p_ = p;
      return;
    }
  }
  const char* n0 = p;
  p = Skip_Name(p, end_);
  const std::string_view name(n0, static_cast<std::size_t>(p - n0));
  while (p < end_ && Is_Space(*p)) ++p;
  if (p >= end_ || *p != '>') Fail(at, Msg(2240));
  ++p;
  if (names_.empty()) Fail(at, Msg_Format(2241, {std::string(name)}));
  if (names_.back() != name) Fail(at, Msg_Format(2242, {std::string(name), std::string(names_.back())}));
  Close_Element(at);
  p_ = p;
}

// "<!DOCTYPE ...>" as the parser reads it: quoted texts, processing instructions and comments
// inside are skipped whole, "<!" groups nest and "<![" sections nest up to their "]]>", any
// other "<" is refused; the first ">" outside all of them ends it. The document may not end
// inside (no root element could follow).
void TScanner::Doctype(const char* at) {
  auto ch = [this](const char* q) { return q < end_ ? *q : '\0'; };
  // Past the first `close` from q on.
  auto skip_to = [&](const char* q, std::string_view close) {
    const char* e = Find(close, q);
    if (!e) Fail(at, Msg(2221));
    return e + close.size();
  };
  const char* p = p_ + 2;  // after "<!"
  std::size_t depth = 0;
  for (;;) {
    const char c = ch(p);
    if (!c) Fail(at, Msg(2249));
    if (c == '<' && ch(p + 1) == '!' && ch(p + 2) != '-') {
      if (ch(p + 2) != '[') {
        p += 2;
        ++depth;
        continue;
      }
      std::size_t sections = 0;
      for (p += 3;;) {
        if (!ch(p)) Fail(at, Msg(2221));
        if (ch(p) == '<' && ch(p + 1) == '!' && ch(p + 2) == '[') {
          p += 3;
          ++sections;
        } else if (ch(p) == ']' && ch(p + 1) == ']' && ch(p + 2) == '>') {
          p += 3;
          if (sections == 0) break;
          --sections;
        } else {
          ++p;
        }
      }
    } else if (c == '"' || c == '\'') {
      p = skip_to(p + 1, std::string_view(&c, 1));
    } else if (c == '<') {
      if (ch(p + 1) == '?') p = skip_to(p + 2, "?>");
      else if (ch(p + 1) == '!' && ch(p + 2) == '-' && ch(p + 3) == '-') p = skip_to(p + 4, "-->");
      else Fail(at, Msg(2221));
    } else if (c == '>') {
      if (depth == 0) break;
      --depth;
      ++p;
    } else {
      ++p;
    }
  }
  p_ = p + 1;
}

// "<?target ...?>": the target a name; the declaration ("xml" in any letter case) holds
// attributes, as the loader reads them, and must come first.
void TScanner::Processing_Instruction() {
  const char* at = p_;
  const char* p = p_ + 2;
  if (p >= end_ || !Is_Name_Start(*p)) Fail(at, Msg(2243));
  const char* t0 = p;
  p = Skip_Name(p, end_);
  const std::string_view target(t0, static_cast<std::size_t>(p - t0));
  const bool declaration = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                           (target[2] | 0x20) == 'l';
  if (!declaration) {
    if (p < end_ && *p != '?' && !Is_Space(*p)) Fail(at, Msg(2243));
    const char* e = Find("?>", p);
    if (!e) Fail(at, Msg(2244));
    Child_Node(false);
    p_ = e + 2;
    return;
  }
  if (any_node_ || !names_.empty()) Fail(at, Msg(2207));
  // The declaration ends at the first "?>", whatever quotes hold.
  const char* const decl_end = Find("?>", p);
  if (!decl_end) Fail(at, Msg(2244));
  TXml_Name_Set names;  // its pseudo-attributes, once each
  for (;;) {
    const char* before_space = p;
    while (p < end_ && Is_Space(*p)) ++p;
    if (p == decl_end) break;
    const char* const e = decl_end;
    if (p >= e || p == before_space || !Is_Name_Start(*p)) Fail(at, Msg(2245));
    const char* const n0 = p;
    while (p < e && Is_Name(*p)) ++p;
    const std::string_view attr(n0, static_cast<std::size_t>(p - n0));
    if (!names.Insert(attr)) Fail(at, Msg_Format(2204, {std::string(attr)}));
    while (p < e && Is_Space(*p)) ++p;
    if (p >= e || *p != '=') Fail(at, Msg(2245));
    ++p;
    while (p < e && Is_Space(*p)) ++p;
    if (p >= e || (*p != '"' && *p != '\'')) Fail(at, Msg(2245));
    const char* v1 = Find_Char(p + 1, e, *p);
    if (!v1) Fail(at, Msg(2245));
    p = v1 + 1;
  }
  p_ = decl_end + 2;
}

void TScanner::Run(TCatalog_File& out) {
  out_ = &out;
  while (p_ < end_) {
    // Most of a description lies deep in elements the catalog does not read: their plain start
    // tags ("<Name>", "<Name/>"), their end tags and the text between them are taken here, in a
    // local cursor, without a call. Anything else goes the full way below.
    if (Deep()) {
      const char* p = p_;
      const char* const end = end_;
      const std::size_t shallow = ctx_.size();  // deeper than this is deep
      while (p < end) {
        if (*p != '<') {
          // A text with a reference or a NUL is looked at the full way, from its start.
          const char* stop = Find_Markup(p, end);
          if (stop == end || *stop != '<') break;
          p = stop;
          continue;
        }
        if (p + 1 >= end) break;
        const char next = p[1];
        if (next == '/') {
          const std::string_view open = names_.back();
          const char* e = p + 2 + open.size();
          const auto readable = static_cast<std::size_t>(end - p - 2);
          if (e >= end || *e != '>' || !Same_Bytes(p + 2, open.data(), open.size(), readable)) break;
          names_.pop_back();
          p = e + 1;
          if (names_.size() == shallow) break;
        } else if (Is_Name_Start(next)) {
          const char* e = Skip_Name(p + 1, end);
          if (e < end && *e == '>') {
            names_.push_back(std::string_view(p + 1, static_cast<std::size_t>(e - p - 1)));
            p = e + 1;
          } else if (e + 1 < end && e[0] == '/' && e[1] == '>') {
            p = e + 2;
          } else {
            break;
          }
        } else {
          break;
        }
      }
      p_ = p;
      if (p_ >= end_) break;
    }
    if (*p_ != '<') {
      bool amp = false;
      const char* stop = Find_Text_End(p_, end_, amp);
      // The loader's parser ends the document at the first NUL character.
      if (stop < end_ && *stop == '\0') end_ = stop;
      const std::string_view text(p_, static_cast<std::size_t>(stop - p_));
      // Most text lies deep in elements the catalog does not read: only its references matter.
      if (Deep()) {
        if (amp) Check_References(text, p_, nullptr);
      } else {
        Text_Piece(text, p_, false);
      }
      p_ = stop;
      continue;
    }
    const char* at = p_;
    const char next = p_ + 1 < end_ ? p_[1] : '\0';
    if (next != '!' && next != '?' && next != '/') {
      Start_Tag();
    } else if (next == '/') {
      End_Tag();
    } else if (Starts("<!--", 4)) {
      const char* e = Find("-->", p_ + 4);
      if (!e) Fail(at, Msg(2246));
      Child_Node(true);
      p_ = e + 3;
    } else if (Starts("<![CDATA[", 9)) {
      const char* e = Find("]]>", p_ + 9);
      if (!e) Fail(at, Msg(2247));
      Text_Piece(std::string_view(p_ + 9, static_cast<std::size_t>(e - p_ - 9)), at, true);
      p_ = e + 3;
    } else if (Starts("<!DOCTYPE", 9)) {
      if (!names_.empty()) Fail(at, Msg(2248));
      if (root_seen_) Fail(at, Msg(2208));
      Doctype(at);
    } else if (Starts("<!", 2)) {
      Fail(at, Msg(2234));
    } else if (Starts("<?", 2)) {
      Processing_Instruction();
    }
    any_node_ = true;
  }
  if (!names_.empty()) Fail(end_, Msg_Format(2251, {std::string(names_.back())}));
  if (!root_seen_) Fail(end_, Msg(2209));
  // What the decoder asks of a description before any device is used.
  if (!root_is_info_) {
    if (root_name_ == "EtherCATModule") out.Module_Document = true;
    else out.Error = name_ + ": " + Msg(2229);
  } else if (!root_has_children_) {
    out.Error = name_ + ": " + Msg(2230);
  } else if (!vendor_seen_) {
    out.Error = name_ + ": " + Msg(2231);
  } else if (!descriptions_seen_) {
    out.Error = name_ + ": " + Msg(2232);
  }
  if (!out.Error.empty() || out.Module_Document) {
    out.Groups.clear();
    out.Devices.clear();
  }
}

}  // namespace

TCatalog_File Index_ESI_Bytes(std::string_view bytes, const std::string& name) {
  TCatalog_File out;
  try {
    std::size_t bom = 0;
    TText_Encoding enc = Detect_Bom(bytes, bom);
    if (bom == 0) enc = Xml_Declared_Encoding(bytes);
    std::string_view body = bytes.substr(bom);
    std::string converted;
    const bool single = enc == TText_Encoding::Latin1 || enc == TText_Encoding::Windows1252;
    if (enc == TText_Encoding::Utf16_Le || enc == TText_Encoding::Utf16_Be) {
      converted = To_Utf8(body, enc);
      body = converted;
    }
    TScanner scanner(body, name, enc, single);
    scanner.Run(out);
  } catch (const TXml_Error& e) {
    out = TCatalog_File();
    out.Error = e.what();
    return out;
  } catch (const std::bad_alloc&) {
    out = TCatalog_File();
    out.Error = name + ": " + Msg(2252);
    return out;
  }
  return out;
}

}  // namespace cfq

namespace cfq {

TCatalog_File Index_ESI_File(const std::filesystem::path& file) {
  // One buffer per thread for every file it indexes: no allocation, and no clearing of it,
  // per file. A buffer grown by an unusually large file is given back afterwards.
  constexpr std::size_t kKept_Buffer = 32u << 20;
  thread_local std::string buffer;
  struct TRelease {
    ~TRelease() {
      if (buffer.capacity() > kKept_Buffer) std::string().swap(buffer);
    }
  } release;
  TCatalog_File out;
  std::size_t size = 0;
  try {
    size = Read_File_Into(file, buffer);
  } catch (const TFile_Error& e) {
    out.Error = e.what();
    out.Path = file;
    return out;
  }
  out = Index_ESI_Bytes(std::string_view(buffer.data(), size), Path_Text(file));
  out.Path = file;
  return out;
}

}  // namespace cfq
