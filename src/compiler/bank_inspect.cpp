/*
 * Tells bank1.bin from bank2.bin and turns either into a report of decoded fields and problems.
 * Detect_Bank_Kind picks the kind by size, and checks the fixed header of a 2048-byte file unless
 * a kind is forced. Inspect_Bank1 and Inspect_Bank2 then decode, collecting each inconsistency as
 * a message instead of stopping. Inspect_Bank2 walks the 1024 rule records, then hands the bytes
 * from 0x8000 to Read_EtherCAT_Image together with the image's converter address, and merges its
 * problems into its own list.
 */
#include "compiler/bank_inspect.h"

namespace cfq {

namespace {

// True only when at least 16 bytes are there and the little-endian words at offsets 0, 4, 8 and 12
// hold 250000, 250000, 0 and 9600; the size test comes first so Get_U32 never reads past the end.
bool Has_Bank1_Header(std::string_view b) {
  return b.size() >= 16 && Get_U32(b, 0) == 250000 && Get_U32(b, 4) == 250000 && Get_U32(b, 8) == 0 &&
         Get_U32(b, 12) == 9600;
}

}  // namespace

TBank_Kind Detect_Bank_Kind(std::string_view bytes, std::optional<TBank_Kind> forced, const std::string& name) {
  const std::string size = std::to_string(bytes.size()) + " bytes";
  // A bank2 holds at least the whole rule table (32768 bytes) and at most the converter's room for
  // it (524288 bytes): 40000 bytes qualifies, 2048 never does, so the two kinds cannot overlap.
  const bool bank2_size = bytes.size() >= kModbus_Table_Size && bytes.size() <= kBank2_Capacity;
  if (forced == TBank_Kind::Bank1) {
    if (bytes.size() != kParameter_Image_Size)
      throw TInspect_Error(name + ": " + size + "; a bank1.bin has exactly 2048 bytes (truncated or not a parameter image)");
    return TBank_Kind::Bank1;
  }
  if (forced == TBank_Kind::Bank2) {
    if (!bank2_size)
      throw TInspect_Error(name + ": " + size + "; a bank2.bin has 32768 to 524288 bytes (truncated or not a bank2 image)");
    return TBank_Kind::Bank2;
  }
  // Unforced, a 2048-byte file can only be a bank1, but it is accepted as one only when its header
  // holds the fixed values; otherwise the user must force it.
  if (bytes.size() == kParameter_Image_Size) {
    if (!Has_Bank1_Header(bytes))
      throw TInspect_Error(name + ": 2048 bytes that do not begin like a parameter image; use --bank1 to decode it anyway");
    return TBank_Kind::Bank1;
  }
  if (bank2_size) return TBank_Kind::Bank2;
  throw TInspect_Error(name + ": " + size + "; neither a bank1.bin (2048 bytes) nor a bank2.bin (32768 to 524288 bytes)");
}

TBank1_Report Inspect_Bank1(std::string_view bytes) {
  TBank1_Report rep;
  // A wrong size stops decoding here, because the field offsets and the checksum in the last four
  // bytes assume exactly 2048 bytes.
  if (bytes.size() != kParameter_Image_Size) {
    rep.problems.push_back("the parameter image has " + std::to_string(bytes.size()) + " bytes instead of 2048");
    return rep;
  }
  // The parameter-image functions take TBytes, so the bytes are copied into a string once.
  const TBytes image(bytes);
  rep.fields = Decode_Parameter_Image(image);
  // The stored checksum is the last 32-bit word, at offset 2044.
  rep.stored_checksum = Get_U32(image, kParameter_Image_Size - 4);
  rep.computed_checksum = Parameter_Image_Checksum(image);
  rep.checksum_ok = rep.stored_checksum == rep.computed_checksum;
  if (!rep.checksum_ok)
    rep.problems.push_back("the checksum does not hold: stored " + std::to_string(rep.stored_checksum) +
                           ", sum of bytes 0 to 2043 is " + std::to_string(rep.computed_checksum));
  if (!Has_Bank1_Header(bytes)) rep.problems.push_back("the fixed values at offsets 0 to 15 are not 250000, 250000, 0, 9600");
  const auto reserved = Nonzero_Reserved_Bytes(image);
  if (!reserved.empty())
    rep.problems.push_back(std::to_string(reserved.size()) + " reserved bytes are not 0, the first at offset " +
                           std::to_string(reserved.front()));
  return rep;
}

TBank2_Report Inspect_Bank2(std::string_view bytes, std::optional<std::size_t> slave_count) {
  TBank2_Report rep;
  rep.size = bytes.size();
  if (bytes.size() < kModbus_Table_Size) {
    rep.problems.push_back("bank2 has " + std::to_string(bytes.size()) + " bytes, fewer than the 32768 of the rule table");
    return rep;
  }
  // Set by an all-zero record and cleared by the next used one, so a used record after any run of
  // unused ones is reported once, naming that used record; unused records at the end raise
  // nothing.
  bool gap = false;
  for (std::size_t i = 0; i < kModbus_Record_Count; ++i) {
    const std::size_t p = i * kModbus_Record_Size;
    const std::string_view raw = bytes.substr(p, kModbus_Record_Size);
    if (raw.find_first_not_of('\0') == std::string_view::npos) {
      gap = true;
      continue;
    }
    const TModbus_Rule_Record r = Decode_Modbus_Record(bytes, p);
    const std::string which = "Modbus record " + std::to_string(i);
    if (gap) rep.problems.push_back(which + " follows an unused record (rules are stored from record 0 without gaps)");
    gap = false;
    // Code 0 is what an unknown rule type compiles to; other unknown codes are damage.
    if (r.function != 0 && Modbus_Function_Name(r.function) == "unknown")
      rep.problems.push_back(which + " has function code " + std::to_string(r.function) + ", which the converter does not know");
    if (r.reserved_22 != 0 || r.reserved_28 != 0) rep.problems.push_back(which + " has reserved bytes that are not 0");
    // The number kept is the table index i, so gaps stay visible in the report.
    rep.records.push_back({i, r});
  }
  // Everything after the rule table is the EtherCAT image; it is decoded with its converter
  // address so the absolute addresses stored inside it can be turned back into offsets, and
  // without slave_count the decoder infers the count itself.
  const std::string_view image = bytes.substr(kModbus_Table_Size);
  rep.image_size = image.size();
  rep.ethercat = Read_EtherCAT_Image(image, kEtherCAT_Image_Address, slave_count);
  rep.problems.insert(rep.problems.end(), rep.ethercat.problems.begin(), rep.ethercat.problems.end());
  return rep;
}

std::string Modbus_Function_Name(std::uint8_t code) {
  switch (code) {
    case 1: return "read coils";
    case 2: return "read discrete inputs";
    case 3: return "read holding registers";
    case 4: return "read input registers";
    case 5: return "write single coil";
    case 6: return "write single register";
    case 15: return "write multiple coils";
    case 16: return "write multiple registers";
    case 0: return "none (unknown rule type)";
    default: return "unknown";
  }
}

// Codes are 1-based positions in kEtherCAT_Data_Type_Names, the numbering EtherCAT_Data_Type_Code
// gives; 0 and codes past the table give "unknown".
std::string EtherCAT_Data_Type_Name(std::uint8_t code) {
  if (code >= 1 && std::size_t{code} <= std::size(kEtherCAT_Data_Type_Names)) return std::string(kEtherCAT_Data_Type_Names[code - 1]);
  return "unknown";
}

}  // namespace cfq
