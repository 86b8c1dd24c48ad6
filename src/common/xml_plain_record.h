#pragma once
// A record of a large document (xml_records.h) read straight from its bytes when they are
// plain: start, end and empty-element tags without attributes or blanks, names of
// [A-Za-z_][A-Za-z0-9_.-]*, and texts without markup, ">" or control characters other than
// tab and line feed (a carriage return included); a reference is kept as written and only
// marks its text. Anything else - comments, CDATA sections, processing instructions,
// attributes, text beside child elements - is not plain: the record is then parsed by the
// loader (xml_doc.h), which decides. Bytes found plain are bytes the loader accepts, and they
// give the elements and texts the loader gives with embedded texts (TXml_Text_Mode::Embedded).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cfq {

struct TXml_Plain_Element {
  std::string_view name;
  std::string_view text;           // of an element without child elements, blanks kept
  std::uint32_t first_child = 0;   // index of the first child element; 0: none
  std::uint32_t next_sibling = 0;  // index of the next sibling element; 0: none
  std::uint32_t child_count = 0;   // child elements
  bool references = false;         // the text holds references, not decoded here
  // The child elements follow one another in the list (none of them has children): child k is
  // at first_child + k.
  bool children_adjacent = true;
  // Two child elements have the same name.
  bool names_repeat = false;
};

class TXml_Plain_Record {
 public:
  // The length of the plain element `bytes` start with (0: they do not start with a complete
  // plain element); its elements are then listed in document order (the record itself first),
  // viewing `bytes`.
  std::size_t Read_Prefix(std::string_view bytes);
  // True when `bytes` are one plain element and nothing else.
  bool Read(std::string_view bytes) { return !bytes.empty() && Read_Prefix(bytes) == bytes.size(); }
  const std::vector<TXml_Plain_Element>& Elements() const { return elements_; }

 private:
  // An element with child elements, whose end tag is still to come.
  struct TOpen {
    std::uint32_t element;
    std::uint32_t last_child;     // 0: none yet
    std::uint64_t names_seen[2];  // a bit per hash of each child's name
  };
  std::vector<TXml_Plain_Element> elements_;
  std::vector<TOpen> open_;
  std::string scratch_;
};

// Steps through the elements a TXml_Plain_Record listed, and gives their texts as the loader
// gives them (references decoded).
class TXml_Plain_Nodes {
 public:
  using Node = const TXml_Plain_Element*;

  explicit TXml_Plain_Nodes(const std::vector<TXml_Plain_Element>& elements) : e_(elements) {}

  Node Root() const { return e_.data(); }
  // Null when there is none.
  Node First_Child(Node n) const { return n->first_child ? &e_[n->first_child] : nullptr; }
  Node Next_Sibling(Node n) const { return n->next_sibling ? &e_[n->next_sibling] : nullptr; }
  // The text of an element without child elements; one decoded from references is valid until
  // the next text is asked for.
  std::string_view Text(Node n) const;

 private:
  const std::vector<TXml_Plain_Element>& e_;
  mutable std::string decoded_;
};

}  // namespace cfq
