// DecodeESI on arbitrary bytes: any input gives true or false, never a crash, a hang or
// unbounded memory. Module references are not followed (no origin folder).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "esi/esi_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cfq::TESI_Decoded r;
  const bool ok = cfq::DecodeESI_Bytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml", {}, r);
  if (ok && r.EtherCATInfo && r.EtherCATInfo->Descriptions) {
    // Walk what callers read first, to catch a tree that decodes but cannot be used.
    for (const cfq::TDevice& d : r.EtherCATInfo->Descriptions->Devices) {
      for (const cfq::TProfile& p : d.Profile_List)
        for (const cfq::TDicObject& o : p.Dictionary.Objects_List) (void)p.Dictionary.GetDataType(o.Type_);
      for (const cfq::TTxPdo& pdo : d.TxPdo_List) (void)(pdo.GetPDOCount() + static_cast<int>(pdo.GetFixed()));
    }
  }
  return 0;
}
