// DecodeESI on arbitrary bytes, its dictionaries read straight from the bytes before the parse
// and through the tree: both give the same result, message and dictionaries.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/scoped_value.h"
#include "esi/esi_decode.h"
#include "esi/esi_read.h"

namespace {

// The flag g_take_dictionaries holds take while DecodeESI_Bytes runs. ok reports the decode
// result, and r is returned even on failure so the caller can compare its Error.
cfq::TESI_Decoded Decode(std::string_view bytes, bool take, bool& ok) {
  const cfq::TScoped_Value<bool> taking(cfq::esi_read::g_take_dictionaries, take);
  cfq::TESI_Decoded r;
  ok = cfq::DecodeESI_Bytes(bytes, "fuzz.xml", {}, r);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool ok_taking = false, ok = false;
  const cfq::TESI_Decoded a = Decode(bytes, true, ok_taking);
  const cfq::TESI_Decoded b = Decode(bytes, false, ok);
  // Both runs must agree on success, on the message and on whether a tree exists before any tree
  // is compared.
  if (ok_taking != ok || a.Error != b.Error || !a.EtherCATInfo != !b.EtherCATInfo) __builtin_trap();
  // Comparing stops here when there is no tree or either side lacks Descriptions.
  if (!a.EtherCATInfo || !a.EtherCATInfo->Descriptions || !b.EtherCATInfo->Descriptions) return 0;
  const auto& da = a.EtherCATInfo->Descriptions->Devices;
  const auto& db = b.EtherCATInfo->Descriptions->Devices;
  if (da.size() != db.size()) __builtin_trap();
  for (std::size_t i = 0; i < da.size(); ++i) {
    // Devices are matched by position: first the name and profile count, then each profile's
    // Dictionary through its == operator.
    if (da[i].Name != db[i].Name || da[i].Profile_List.size() != db[i].Profile_List.size()) __builtin_trap();
    for (std::size_t k = 0; k < da[i].Profile_List.size(); ++k)
      if (!(da[i].Profile_List[k].Dictionary == db[i].Profile_List[k].Dictionary)) __builtin_trap();
  }
  return 0;
}
