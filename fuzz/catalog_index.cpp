// The catalog's light pass against the loader and the decoder on arbitrary bytes: it never
// lists a document the loader refuses, and for a document that decodes it lists the same
// devices under the same indices (what Add from Catalog hands to Add). A disagreement aborts.

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/catalog.h"
#include "common/xml_doc.h"
#include "ecat/ecat_slots.h"
#include "esi/esi_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const cfq::TCatalog_File index = cfq::Index_ESI_Bytes(bytes, "fuzz.xml");
  bool loads = true;
  try {
    pugi::xml_document doc;
    cfq::Load_Xml_Bytes(doc, bytes, "fuzz.xml", cfq::TXml_Text_Mode::Embedded);
  } catch (const cfq::TXml_Error&) {
    loads = false;
  }
  if (!loads && index.Error.empty()) std::abort();
  cfq::TESI_Decoded decoded;
  if (!cfq::DecodeESI_Bytes(bytes, "fuzz.xml", {}, decoded)) return 0;
  if (!index.Error.empty()) std::abort();
  const std::vector<cfq::TDevice_Choice> choices = cfq::Device_Choice_List(*decoded.EtherCATInfo);
  for (const cfq::TCatalog_Device& d : index.Devices) {
    const auto k = static_cast<std::size_t>(d.Device_Index);
    if (k >= choices.size() || choices[k].Device_Name != d.Name || choices[k].Product_Code != d.Product_Code ||
        choices[k].Revision_Number != d.Revision)
      std::abort();
  }
  return 0;
}
