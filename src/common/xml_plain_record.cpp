#include "common/xml_plain_record.h"

#include <array>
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

}  // namespace

bool TXml_Plain_Record::Read(std::string_view bytes) {
  elements_.clear();
  open_.clear();
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (p == end || *p != '<') return false;
  for (;;) {
    // At a '<'.
    if (++p == end) return false;
    if (*p == '/') {
      if (open_.empty()) return false;
      ++p;
      const TOpen& o = open_.back();
      TXml_Plain_Element& e = elements_[o.element];
      const std::size_t n = e.name.size();
      if (static_cast<std::size_t>(end - p) < n + 1 || p[n] != '>') return false;
      for (std::size_t i = 0; i < n; ++i)
        if (p[i] != e.name[i]) return false;
      if (e.first_child == 0) e.text = std::string_view(o.content, static_cast<std::size_t>(p - 2 - o.content));
      p += n + 1;
      open_.pop_back();
      if (open_.empty()) return p == end;
    } else {
      if (!(Class(*p) & kName_Start)) return false;
      const char* const name = p;
      while (++p != end && (Class(*p) & kName)) {
      }
      if (p == end) return false;
      bool empty = false;
      if (*p == '/') {
        if (++p == end || *p != '>') return false;
        empty = true;
      } else if (*p != '>') {
        return false;
      }
      ++p;
      const auto index = static_cast<std::uint32_t>(elements_.size());
      elements_.push_back({std::string_view(name, static_cast<std::size_t>(p - name) - (empty ? 2 : 1)), {}, 0, 0, false});
      if (!open_.empty()) {
        TOpen& parent = open_.back();
        if (parent.last_child) elements_[parent.last_child].next_sibling = index;
        else elements_[parent.element].first_child = index;
        parent.last_child = index;
      }
      if (!empty) open_.push_back({index, 0, p});
      else if (open_.empty()) return p == end;
    }
    // The text up to the next tag.
    const char* lt = p;
    bool blank = true, references = false;
    for (;; ++lt) {
      if (lt == end) return false;
      const unsigned k = Class(*lt) & kKind;
      if (k == kTag) break;
      if (k == kBlank) continue;
      if (k == kNot_Plain) return false;
      blank = false;
      references |= k == kReference;
    }
    if (!blank) {
      // Only the text of an element without child elements: the end tag follows.
      const TOpen& o = open_.back();
      if (o.last_child != 0 || lt + 1 == end || lt[1] != '/') return false;
      if (references) {
        if (!Xml_Decode_References(std::string_view(p, static_cast<std::size_t>(lt - p)), scratch_)) return false;
        elements_[o.element].references = true;
      }
    }
    p = lt;
  }
}

}  // namespace cfq
