/*
 * Turns the enabled rows of the rules XML into fixed 32-byte Modbus TCP records and lays them into
 * bank2. Read_Modbus_Rules loads the document and runs Read_List over the read list, then the
 * write list. Each element row gets a TRule_Reader, which indexes the row's attributes once and
 * converts them, and Read_Rule builds one record from them. Records fill the shared table from its
 * `used` count upward, so write rules follow read rules, and a second call appends unless
 * Reset_Modbus_Records runs first. Write_Modbus_Records encodes the whole table through
 * Encode_Modbus_Record, whose layout Decode_Modbus_Record mirrors.
 */
#include "compiler/modbus_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/helpers.h"
#include "common/atomic_file.h"
#include "common/text_util.h"
#include "common/xml_direct.h"
#include "common/xml_doc.h"
#include "compiler/compiler_text.h"
#include "lang/message_table.h"
#include "modbus/modbus_rules.h"

namespace cfq {

namespace {

enum class TRule_List { Read, Write };

// A row's attributes: listed once rather than searched through once per field (the loader
// refuses a name given twice, so the one found is the only one).
using TAttributes = std::vector<std::pair<std::string_view, std::string_view>>;  // name, value

// Keeps references to the path and to the caller's attribute list, so both must outlive the
// reader. Building a reader for the next row refills that shared list, so any earlier reader over
// it then sees the new row.
class TRule_Reader {
 public:
  // `attributes`: a list the reader fills and reads; the caller keeps it from row to row.
  TRule_Reader(const std::filesystem::path& file, pugi::xml_node row, const char* list, std::size_t number,
               TAttributes& attributes)
      : file_(file), row_(row), list_(list), number_(number), attributes_(attributes) {
    // Cleared first because the list is reused from row to row; otherwise Attr could find the
    // previous row's pairs.
    attributes_.clear();
    for (pugi::xml_attribute a = xml_direct::First_Attribute(row); !Xml_Empty(a); a = xml_direct::Next_Attribute(a))
      attributes_.emplace_back(xml_direct::Name(a), xml_direct::Value(a));
  }

  // Puts the file, the list name and the rule's number ahead of the reason, and the XML line too
  // when the parser knows it.
  [[noreturn]] void Stop(const std::string& reason) const {
    std::string where = Msg_Format(2125, {Path_Text(file_), list_, std::to_string(number_)});
    if (int line = Xml_Line(row_); line > 0) where += " " + Msg_Format(2118, {std::to_string(line)});
    throw TCompile_Stop(where + ": " + reason);
  }

  // An attribute that is present but empty gives an empty view, not nullopt.
  std::optional<std::string_view> Attr(std::string_view name) const {
    for (const auto& [n, value] : attributes_)
      if (n == name) return value;
    return std::nullopt;
  }

  // A value the compile cannot do without. A stop names the column as the rules dialog shows
  // it (`header`, a message index) and says which values the dialog accepts there.
  std::uint32_t Required(const char* name, int header, std::int32_t low, std::int32_t high) const {
    // `low` and `high` appear only in the stop message's text; a parsed value is returned without
    // being checked against them.
    auto expected = [low, high] { return Msg_Format(2103, {std::to_string(low), std::to_string(high)}); };
    auto t = Attr(name);
    if (!t) Stop(Msg_Format(2100, {Msg(header), name, expected()}));
    auto v = Parse_Int(*t);
    if (!v) Stop(Msg_Format(2101, {Msg(header), name, std::string(*t), expected()}));
    return static_cast<std::uint32_t>(*v);
  }

  std::uint32_t Optional(const char* name, std::int32_t def) const {
    return static_cast<std::uint32_t>(Text_To_Int(Attr(name).value_or(""), def));
  }

  // A flag attribute (a missing one is not set), read by the rule the grid's check cells show.
  bool Flag(TModbus_List list, int col, const char* name) const {
    return Modbus_Flag_Is_Set(list, col, Attr(name).value_or(""));
  }

  // Four dot-separated integers, each kept to 8 bits; octet 1 in the most significant byte.
  std::uint32_t IP_Address(int header) const {
    auto t = Attr("IP_Address");
    if (!t) Stop(Msg_Format(2100, {Msg(header), "IP_Address", Msg(2104)}));
    std::string_view rest = *t;
    std::uint32_t ip = 0;
    for (int i = 0; i < 4; ++i) {
      std::string_view part;
      if (i < 3) {
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
          part = {};
          rest = {};
        } else {
          part = Trim_View(rest.substr(0, dot));
          rest = Trim_View(rest.substr(dot + 1));
        }
      } else {
        part = Trim_View(rest);
      }
      auto v = Parse_Int(part);
      if (!v) Stop(Msg_Format(2102, {Msg(header), "IP_Address", std::string(*t), Msg(2104)}));
      ip = (ip << 8) | (static_cast<std::uint32_t>(*v) & 0xFF);
    }
    return ip;
  }

 private:
  const std::filesystem::path& file_;
  pugi::xml_node row_;
  const char* list_;
  std::size_t number_;
  TAttributes& attributes_;
};

// Standard Modbus function codes. A read list maps the four types to 1 to 4. A write list uses 5
// or 6 when n_point is 1 and 15 or 16 otherwise. An unknown type gives 0, and only the coil and
// input status types set bit_type.
std::uint8_t Function_Code(TRule_List list, std::string_view type, std::uint16_t n_point, bool& bit_type) {
  // In any case, but not trimmed.
  auto is = [type](std::string_view name) { return Equal_Ignoring_Case(type, name); };
  bit_type = false;
  if (list == TRule_List::Read) {
    if (is("COIL STATUS")) return bit_type = true, 1;
    if (is("INPUT STATUS")) return bit_type = true, 2;
    if (is("HOLDING REGISTER")) return 3;
    if (is("INPUT REGISTER")) return 4;
    return 0;
  }
  if (is("COIL STATUS")) return bit_type = true, n_point == 1 ? 5 : 15;
  if (is("HOLDING REGISTER")) return n_point == 1 ? 6 : 16;
  return 0;
}

// Bits pack eight to a byte, rounded up, so 10 coils take 2 bytes. Registers take two bytes each,
// from a count first cut to 8 bits, so 125 registers take 250 bytes.
std::uint8_t Byte_Count(bool bit_type, std::uint16_t n_point) {
  if (bit_type) return static_cast<std::uint8_t>(((n_point + 7u) >> 3) & 0xFF);
  return static_cast<std::uint8_t>((2u * (n_point & 0xFFu)) & 0xFF);
}

// Header message indices of the dialog's columns, by list.
struct TRule_Headers {
  int ip, slave, address, npoint, poll, max_error, position, bit;
};
constexpr TRule_Headers kRead_Headers{1810, 1812, 1814, 1815, 1816, 1817, 1818, 1819};
constexpr TRule_Headers kWrite_Headers{1824, 1826, 1828, 1829, 1830, 1833, 1834, 1835};
constexpr std::int32_t kMax_Count = 100000000;  // poll time and error count limit of the dialog

// Function_Code runs twice. The first call, with zero points, only learns whether the type
// addresses bits, which picks the NPoint limit. The second call gets the real code, because a
// write's code depends on the parsed count. Fields are read in a fixed order, so the first missing
// or bad one in that order is the one reported.
TModbus_Rule_Record Read_Rule(const TRule_Reader& r, TRule_List list) {
  const bool rd = list == TRule_List::Read;
  const TRule_Headers& h = rd ? kRead_Headers : kWrite_Headers;
  const std::string_view type = r.Attr("Type").value_or("");  // a missing Type is an unknown one: code 0
  bool bit_type = false;
  Function_Code(list, type, 0, bit_type);
  // Reads allow 2000 bits or 125 registers, writes 1968 bits or 123 registers: the per-request
  // limits of the Modbus protocol.
  const std::int32_t max_points = rd ? (bit_type ? 2000 : 125) : (bit_type ? 1968 : 123);
  TModbus_Rule_Record rec;
  rec.ip_address = r.IP_Address(h.ip);
  rec.port = static_cast<std::uint16_t>(r.Optional("Port", 502));
  rec.slave_id = static_cast<std::uint8_t>(r.Required("Slave_ID", h.slave, 1, 247));
  rec.n_point = static_cast<std::uint16_t>(r.Required("NPoint", h.npoint, 1, max_points));
  rec.function = Function_Code(list, type, rec.n_point, bit_type);
  rec.byte_count = Byte_Count(bit_type, rec.n_point);
  rec.address = static_cast<std::uint16_t>(r.Required("Address", h.address, 0, 65535));
  if (rd) {
    rec.poll_time = r.Required("PollTime", h.poll, 1, kMax_Count);
    rec.max_error = r.Required("MaxError", h.max_error, 0, kMax_Count);
    rec.position = static_cast<std::uint16_t>(r.Optional("Position", 0));
    rec.bit = static_cast<std::uint16_t>(r.Optional("Bit", 0));
    if (r.Flag(TModbus_List::Read, R_Swap, "Swap")) rec.flags |= kModbus_Flag_Swap;
    rec.index_topic = static_cast<std::uint16_t>(r.Optional("Index_Topic", 0));
  } else {
    rec.poll_time = r.Optional("PollTime", 0);
    rec.max_error = r.Optional("MaxError", 0);
    if (r.Flag(TModbus_List::Write, W_OnChange, "OnChange")) rec.flags |= kModbus_Flag_On_Change;
    if (r.Flag(TModbus_List::Write, W_OnCMD, "OnCMD")) rec.flags |= kModbus_Flag_On_CMD;
    rec.position = static_cast<std::uint16_t>(r.Required("Position", h.position, 0, NByte_OUT - 1));
    // The Start Bit means something for coils only; a register rule's cell is mostly left
    // empty in the dialog, and such a rule writes from bit 0.
    rec.bit = static_cast<std::uint16_t>(bit_type ? r.Required("Bit", h.bit, 0, 7) : r.Optional("Bit", 0));
    if (r.Flag(TModbus_List::Write, W_Swap, "Swap")) rec.flags |= kModbus_Flag_Swap;
  }
  // Each list numbers its columns separately, so SwapWord is looked up in the row's own list.
  if (rd ? r.Flag(TModbus_List::Read, R_SwapWord, "SwapWord") : r.Flag(TModbus_List::Write, W_SwapWord, "SwapWord"))
    rec.flags |= kModbus_Flag_Swap_Word;
  return rec;
}

// A missing list element stops the compile, naming the root element and the list.
void Read_List(const std::filesystem::path& file, pugi::xml_node root, const char* name, TRule_List kind,
               TModbus_Rule_Table& table) {
  pugi::xml_node list = Xml_Child(root, name);
  if (!list) {
    std::string where = Path_Text(file);
    if (int line = Xml_Line(root); line > 0) where = Msg_Format(2119, {where, std::to_string(line)});
    throw TCompile_Stop(where + ": " + Msg_Format(2123, {root.name(), name}));
  }
  std::size_t number = 0;
  TAttributes attributes;
  for (pugi::xml_node row = xml_direct::First_Child(list); !Xml_Empty(row); row = xml_direct::Next_Sibling(row)) {
    if (xml_direct::Type(row) != pugi::node_element) continue;  // comments and blanks are not rules
    // Counted before the Enable check, so disabled rows are numbered too and a stop's number
    // matches the row's place among the list's elements.
    ++number;
    const TRule_Reader r(file, row, name, number, attributes);
    auto enable = r.Attr("Enable");
    const TModbus_List lst = kind == TRule_List::Read ? TModbus_List::Read : TModbus_List::Write;
    // A row without Enable counts as enabled.
    if (enable && !Modbus_Flag_Is_Set(lst, lst == TModbus_List::Read ? R_Enable : W_Enable, *enable)) continue;
    // Read and write rules share table.used, so the limit counts both lists together.
    if (table.used >= kModbus_Record_Count)
      r.Stop(Msg_Format(2126, {std::to_string(kModbus_Record_Count)}));
    table.records[table.used++] = Read_Rule(r, kind);
  }
}

}  // namespace

// Every record goes back to its all-zero default, and the next fill starts at record 0.
void Reset_Modbus_Records(TModbus_Rule_Table& table) {
  table.records.fill(TModbus_Rule_Record{});
  table.used = 0;
}

void Read_Modbus_Rules(const std::filesystem::path& file, TModbus_Rule_Table& table) {
  if (!std::filesystem::exists(file)) return;
  pugi::xml_document doc;
  Load_Project_Xml(doc, file);
  const pugi::xml_node root = Xml_Root(doc);
  Read_List(file, root, "Modbus_Read", TRule_List::Read, table);
  Read_List(file, root, "Modbus_Write", TRule_List::Write, table);
}

// The 32-byte layout, offsets 0 to 31. Decode_Modbus_Record reads the same offsets, so a change
// here must be made there too.
void Encode_Modbus_Record(const TModbus_Rule_Record& r, TBytes& out, std::size_t pos) {
  Put_U16(out, pos + 0, r.position);
  Put_U16(out, pos + 2, r.bit);
  Put_U32(out, pos + 4, r.poll_time);
  Put_U8(out, pos + 8, r.slave_id);
  Put_U8(out, pos + 9, r.function);
  Put_U16(out, pos + 10, r.address);
  Put_U16(out, pos + 12, r.n_point);
  Put_U16(out, pos + 14, r.port);
  Put_U32(out, pos + 16, r.ip_address);
  Put_U16(out, pos + 20, r.index_topic);
  Put_U16(out, pos + 22, r.reserved_22);
  Put_U32(out, pos + 24, r.max_error);
  Put_U16(out, pos + 28, r.reserved_28);
  Put_U8(out, pos + 30, r.byte_count);
  Put_U8(out, pos + 31, r.flags);
}

TModbus_Rule_Record Decode_Modbus_Record(std::string_view b, std::size_t pos) {
  TModbus_Rule_Record r;
  r.position = static_cast<std::uint16_t>(Get_U16(b, pos + 0));
  r.bit = static_cast<std::uint16_t>(Get_U16(b, pos + 2));
  r.poll_time = Get_U32(b, pos + 4);
  r.slave_id = static_cast<std::uint8_t>(Get_U8(b, pos + 8));
  r.function = static_cast<std::uint8_t>(Get_U8(b, pos + 9));
  r.address = static_cast<std::uint16_t>(Get_U16(b, pos + 10));
  r.n_point = static_cast<std::uint16_t>(Get_U16(b, pos + 12));
  r.port = static_cast<std::uint16_t>(Get_U16(b, pos + 14));
  r.ip_address = Get_U32(b, pos + 16);
  r.index_topic = static_cast<std::uint16_t>(Get_U16(b, pos + 20));
  r.reserved_22 = static_cast<std::uint16_t>(Get_U16(b, pos + 22));
  r.max_error = Get_U32(b, pos + 24);
  r.reserved_28 = static_cast<std::uint16_t>(Get_U16(b, pos + 28));
  r.byte_count = static_cast<std::uint8_t>(Get_U8(b, pos + 30));
  r.flags = static_cast<std::uint8_t>(Get_U8(b, pos + 31));
  return r;
}

std::size_t Write_Modbus_Records(const TModbus_Rule_Table& table, TBytes& bank2, std::size_t position) {
  // bank2 grows to hold the whole table but never shrinks. Every record is written, used or not,
  // so the caller always gets the table's full size added to `position`.
  if (bank2.size() < position + kModbus_Table_Size) bank2.resize(position + kModbus_Table_Size, '\0');
  for (std::size_t i = 0; i < kModbus_Record_Count; ++i)
    Encode_Modbus_Record(table.records[i], bank2, position + i * kModbus_Record_Size);
  return position + kModbus_Table_Size;
}

}  // namespace cfq
