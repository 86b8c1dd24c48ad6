#pragma once
// Elements of a document read straight from its bytes, in place, by a reader that takes them out
// of the document before the loader parses the rest (TXml_Taken in xml_doc.h): the
// long, regular parts of large description files then never become nodes of a tree.
//
// It reads a subset of what the loader accepts: start, end and empty-element tags, attributes
// in quotes separated by blanks, texts, comments; names of [A-Za-z_:][A-Za-z0-9_:.-]*. It
// declines anything else - CDATA sections, processing instructions, control characters other
// than tab, line feed and carriage return, an attribute value holding "<", "&", a tab or a line
// end, an attribute twice, a reference the loader refuses, a text with a reference beside child
// nodes - and the loader then parses the whole document as usual, which decides. What it reads
// is what the loader gives in TXml_Text_Mode::Embedded: an element's text is the text before its
// first child node (a blank one only when it is all the element holds), with line ends as "\n"
// and references decoded.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml_names.h"

namespace cfq {

struct TXml_Span_Element {
  const char* name = "";        // ends in a NUL written in place
  const char* text = nullptr;   // see above; in place, `text_size` bytes
  std::uint32_t text_size = 0;
  std::uint32_t first_child = 0;      // index of the first child element; 0: none
  std::uint32_t next_sibling = 0;     // index of the next sibling element; 0: none
  std::uint32_t first_attribute = 0;  // index into Attributes()
  std::uint16_t attribute_count = 0;
  bool child_nodes = false;  // any child node: an element, a comment or a text after one

  std::string_view Text() const { return {text, text_size}; }
};

struct TXml_Span_Attribute {
  const char* name;    // ends in a NUL written in place
  const char* value;   // ends in a NUL written in place
  std::size_t size;    // of the value

  std::string_view Value() const { return {value, size}; }
};

class TXml_Span_Reader {
 public:
  TXml_Span_Reader() { Clear(); }

  // Reads the element starting at `begin` (a '<'), with `end` the end of the bytes. Returns the
  // byte after its end tag, or null when it declines; the element is then the last one listed
  // (Roots()). Writes NULs and moves text bytes between `begin` and the returned end.
  char* Read(char* begin, char* end);

  // Forgets every element read (keeping the lists' memory for the next).
  void Clear();

  // Index 0 is no element.
  const std::vector<TXml_Span_Element>& Elements() const { return elements_; }
  const std::vector<TXml_Span_Attribute>& Attributes() const { return attributes_; }
  std::span<const TXml_Span_Attribute> Attributes_Of(const TXml_Span_Element& e) const {
    return {attributes_.data() + e.first_attribute, e.attribute_count};
  }
  // The elements Read returned for, in the order read.
  const std::vector<std::uint32_t>& Roots() const { return roots_; }

 private:
  struct TOpen {
    std::uint32_t element;
    std::uint32_t last_child;  // 0: none yet
    std::size_t name_size;
  };
  char* Start_Tag(char* p, char* end, bool& empty);
  char* Text(char* p, char* end, std::uint32_t element);

  std::vector<TXml_Span_Element> elements_;
  std::vector<TXml_Span_Attribute> attributes_;
  TXml_Name_Set attribute_names_;  // of the element being read
  std::vector<std::uint32_t> roots_;
  std::vector<TOpen> open_;
  std::size_t name_size_ = 0;  // of the element Start_Tag listed last
  std::string decoded_;
};

}  // namespace cfq
