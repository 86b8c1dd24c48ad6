// An element read straight from arbitrary bytes: whatever element the span reader reads from
// their start, the loader accepts and reads to the same elements, attributes and texts.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/xml_direct.h"
#include "common/xml_doc.h"
#include "common/xml_span.h"

namespace {

// Compares reader element i with a loader node, recursively. Checked in order: the name, then the
// attributes by position and count, then whether any child node exists. A leaf's text is compared,
// and then the element children in order. The loader's non-element children are skipped in the
// child walk, but they still count for child_nodes.
bool Same(const cfq::TXml_Span_Reader& r, std::uint32_t i, pugi::xml_node n) {
  const cfq::TXml_Span_Element& e = r.Elements()[i];
  if (n.type() != pugi::node_element || std::string_view(e.name) != n.name()) return false;
  const auto attributes = r.Attributes_Of(e);
  std::size_t k = 0;
  for (pugi::xml_attribute a : n.attributes()) {
    // The loader node has more attributes than the reader element.
    if (k == attributes.size()) return false;
    const cfq::TXml_Span_Attribute& s = attributes[k++];
    if (std::string_view(s.name) != a.name() || s.Value() != a.value()) return false;
  }
  // The reader element has attributes the loader node lacks.
  if (k != attributes.size()) return false;
  if (e.child_nodes != static_cast<bool>(n.first_child())) return false;
  // Text is compared only for elements with no child nodes.
  if (!e.child_nodes && e.Text() != cfq::xml_direct::Value(n)) return false;
  std::uint32_t c = e.first_child;
  for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling()) {
    if (t.type() != pugi::node_element) continue;
    if (!c || !Same(r, c, t)) return false;
    // The reader's sibling advances only when the loader gives an element.
    c = r.Elements()[c].next_sibling;
  }
  // Both child lists must end together; a leftover reader child is a mismatch.
  return c == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string copy = bytes;  // the reader writes into what it reads
  cfq::TXml_Span_Reader reader;
  // Read gives the end of the element it read, or null when it read none, in which case the input
  // is skipped.
  const char* const end = reader.Read(copy.data(), copy.data() + copy.size());
  if (!end) return 0;
  pugi::xml_document doc;
  try {
    // The loader gets the untouched bytes, since copy may have been written by the reader, cut at
    // the same length the reader consumed.
    cfq::Load_Xml_Bytes(doc, std::string_view(bytes).substr(0, static_cast<std::size_t>(end - copy.data())), "f",
                        cfq::TXml_Text_Mode::Embedded);
  } catch (const cfq::TXml_Error&) {
    // Bytes the reader accepted but the loader refuses fail the target.
    __builtin_trap();
  }
  if (!Same(reader, reader.Roots().front(), cfq::Xml_Root(doc))) __builtin_trap();
  return 0;
}
