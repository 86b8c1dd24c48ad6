#pragma once
// Small helpers for the ESI tests: documents are written inline, around the part under test.

#include <gtest/gtest.h>

#include <string>

#include "esi/esi_decode.h"

namespace cfq::test {

// A complete document whose Descriptions holds `descriptions` (after a Vendor).
inline std::string Esi_Doc(const std::string& descriptions, const std::string& before_vendor = "") {
  return "<?xml version=\"1.0\"?>\n<EtherCATInfo Version=\"1.2\">" + before_vendor +
         "<Vendor><Id>#x2</Id><Name>Maker</Name></Vendor><Descriptions>" + descriptions +
         "</Descriptions></EtherCATInfo>";
}

// A document with one device whose children are `device_body`.
inline std::string Esi_Device_Doc(const std::string& device_body) {
  return Esi_Doc("<Devices><Device>" + device_body + "</Device></Devices>");
}

// Decodes `xml`; fails the test when the decode result differs from `expect_ok`.
inline TESI_Decoded Decode_Text(const std::string& xml, bool expect_ok = true) {
  TESI_Decoded r;
  const bool ok = DecodeESI_Bytes(xml, "t.xml", {}, r);
  EXPECT_EQ(ok, expect_ok) << r.Error;
  return r;
}

// The only device of a decoded document (an empty device when there is none, after a failure).
inline const TDevice& Only_Device(const TESI_Decoded& r) {
  static const TDevice none;
  if (!r.EtherCATInfo || !r.EtherCATInfo->Descriptions || r.EtherCATInfo->Descriptions->Devices.size() != 1) {
    ADD_FAILURE() << "expected exactly one device";
    return none;
  }
  return r.EtherCATInfo->Descriptions->Devices[0];
}

}  // namespace cfq::test
