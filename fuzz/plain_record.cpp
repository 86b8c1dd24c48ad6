// A slave record on arbitrary bytes: whatever element the plain reader takes from their start,
// the loader accepts and reads to the same elements and texts.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/xml_doc.h"
#include "common/xml_plain_record.h"
#include "common/xml_records.h"
#include "common/xml_refs.h"

namespace {

bool Same(const std::vector<cfq::TXml_Plain_Element>& e, std::uint32_t i, pugi::xml_node n) {
  if (n.type() != pugi::node_element || e[i].name != n.name()) return false;
  pugi::xml_node c = n.first_child();
  if (e[i].first_child == 0) {
    std::string text(e[i].text);
    if (e[i].references && !cfq::Xml_Decode_References(e[i].text, text)) return false;
    return !c && text == n.value();
  }
  if (*n.value()) return false;
  for (std::uint32_t k = e[i].first_child; k; k = e[k].next_sibling, c = c.next_sibling())
    if (!c || !Same(e, k, c)) return false;
  return !c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  cfq::TXml_Plain_Record plain;
  const std::size_t length = plain.Read_Prefix(bytes);
  if (length == 0) return 0;
  pugi::xml_document doc;
  try {
    cfq::Load_Xml_Piece(doc, std::string_view(bytes).substr(0, length), "f", cfq::TXml_Text_Mode::Embedded, 1);
  } catch (const cfq::TXml_Error&) {
    __builtin_trap();
  }
  if (!Same(plain.Elements(), 0, cfq::Xml_Root(doc))) __builtin_trap();
  return 0;
}
