/*
 * Builds, sizes, writes and reads back the EtherCAT image that follows the rule table in bank2.
 * Build_EtherCAT_List streams EtherCAT_Master.xml one slave record at a time, reading each record
 * straight from its bytes where it can and from the loader's tree otherwise; both ways feed the
 * same TSlave_Reader template, so Read_Device and its helpers exist once. Reading gives each list
 * its converter address in the order Write_EtherCAT_Image later emits the bytes: the device table,
 * then per slave its PDO records and entries, EDS name, objects, init command records and their
 * data. TImage_Decoder reverses this for inspection, reporting any address that leaves the image.
 */
#include "compiler/ethercat_image.h"

#include <cstring>
#include <optional>

#include "common/helpers.h"
#include "common/atomic_file.h"
#include "common/xml_direct.h"
#include "common/xml_doc.h"
#include "common/xml_plain_record.h"
#include "common/xml_records.h"
#include "common/text_util.h"
#include "compiler/compiler_text.h"
#include "ecat/ecat_master_file.h"
#include "lang/message_table.h"

namespace cfq {

namespace {

// Elements whose children are numbered items; messages name those items by position.
bool Is_List_Element(const char* name) {
  // Used by Stop: a child of one of these lists carries its 1-based position after its name in the
  // message path, so the third item of Entry_List shows as its name followed by " 3".
  static const char* const lists[] = {"EtherCAT_List_Devices", "ProcessData_List_Input",
                                      "ProcessData_List_Output", "Entry_List", "CoE_Object_List",
                                      "InitCmd_List"};
  for (const char* l : lists)
    if (std::strcmp(l, name) == 0) return true;
  return false;
}

// Only element siblings are counted, so comments or texts between items do not shift the 1-based
// number.
std::size_t Element_Position(pugi::xml_node n) {
  std::size_t k = 1;
  for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
    if (s.type() == pugi::node_element) ++k;
  return k;
}

// One character per UTF-16 unit; anything outside ASCII becomes a character that is no digit.
std::string Ascii_Units(std::string_view utf8) {
  // Working per UTF-16 unit keeps the length equal to Utf16_Units' count, so the data size
  // EtherCAT_Image_Size estimates and the one Read_CoE reads agree.
  const std::u16string units = Utf16_Units(utf8);
  std::string out(units.size(), '?');
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i] < 0x80) out[i] = static_cast<char>(units[i]);
  return out;
}

// A slave record as the loader's tree (TXml_Text_Mode::Embedded): a text that is an element's
// first child is its value.
class TTree_Nodes {
 public:
  using Node = pugi::xml_node;
  // Tree children are linked nodes, not adjacent records, so Find always goes through Find_Listed.
  static constexpr bool kAdjacent_Children = false;

  TTree_Nodes(const std::filesystem::path& file, pugi::xml_node slave, std::size_t position)
      : file_(file), slave_(slave), position_(position) {}

  [[noreturn]] void Stop(pugi::xml_node at, const std::string& reason) const {
    // The path is built from the failing node up to the slave record, which is left out, with
    // segments joined by "/"; the file and slave position, and the line when the loader knows it,
    // are put in front before the throw.
    std::string path;
    for (pugi::xml_node n = at; n && n != slave_; n = n.parent()) {
      std::string seg = n.name();
      if (Is_List_Element(n.parent().name())) seg.append(" ").append(std::to_string(Element_Position(n)));
      path = path.empty() ? seg : seg + "/" + path;
    }
    std::string where = Msg_Format(2117, {Path_Text(file_), std::to_string(position_)});
    if (!path.empty()) where += ", " + path;
    if (int line = Xml_Line(at); line > 0) where += " " + Msg_Format(2118, {std::to_string(line)});
    throw TCompile_Stop(where + ": " + reason);
  }
  [[noreturn]] void Missing(pugi::xml_node parent, const char* name) const { Stop(parent, Msg_Format(2120, {name})); }

  static pugi::xml_node First(pugi::xml_node n) { return xml_direct::Element_From(xml_direct::First_Child(n)); }
  static pugi::xml_node Next(pugi::xml_node n) { return xml_direct::Element_From(xml_direct::Next_Sibling(n)); }
  static const char* Name(pugi::xml_node n) { return xml_direct::Name(n); }

  std::string_view Text(pugi::xml_node n) const {
    const char* text = Xml_Text_In_Place(n);
    // A field with no text in place stops the compile at that node instead of reading as empty.
    if (!text) Stop(n, Msg(2121));
    return text;
  }

 private:
  // Held by reference: the path passed in must outlive the reader.
  const std::filesystem::path& file_;
  pugi::xml_node slave_;
  std::size_t position_;
};

// Thrown by the plain reader wherever the tree's reader could stop: the record is then read
// from the loader's tree, which gives the message.
struct TNot_Plain {};

// A slave record read straight from its plain bytes (xml_plain_record.h).
class TPlain_Nodes : public TXml_Plain_Nodes {
 public:
  static constexpr bool kAdjacent_Children = true;  // the reader tells where children follow one another

  using TXml_Plain_Nodes::TXml_Plain_Nodes;

  // Any missing child makes the plain attempt give up; the tree reader then reaches the same place
  // and gives the message.
  [[noreturn]] static void Missing(Node, const char*) { throw TNot_Plain{}; }

  // Members rather than statics, so TSlave_Reader calls them this->First and this->Next, the same
  // way as the tree's.
  Node First(Node n) const { return First_Child(n); }
  Node Next(Node n) const { return Next_Sibling(n); }
  static std::string_view Name(Node n) { return n->name; }
  std::string_view Text(Node n) const {
    // A field with child elements has no plain value to return; giving up leaves the field to the
    // tree reader as the loader gives it.
    if (n->first_child) throw TNot_Plain{};
    return TXml_Plain_Nodes::Text(n);
  }
};

// Reads a slave's fields through `Nodes` (one of the two above).
template <class Nodes>
class TSlave_Reader : public Nodes {
 public:
  using Node = typename Nodes::Node;
  using Nodes::Nodes;

  // Walks First and Next, so it is linear in the number of children; Read_PD_List and Read_CoE use
  // it to reserve records before reading them.
  std::uint32_t Count(Node n) const {
    std::uint32_t k = 0;
    for (Node c = this->First(n); c; c = this->Next(c)) ++k;
    return k;
  }

  // The first child element of that name, or an empty node. The usual case of a plain record,
  // the child where that name was found last time, is looked at here without a call.
  Node Find(Node parent, const char* name) const {
    if constexpr (Nodes::kAdjacent_Children)
      if (parent->children_adjacent && !parent->names_repeat) {
        const TLast& last = last_[Last_Slot(name)];
        // last.name == name compares pointers, because the slot belongs to the literal's address;
        // the index test keeps a record with fewer children from being read past its end.
        if (last.name == name && last.index < parent->child_count) {
          const Node c = this->First(parent) + last.index;
          const std::string_view n = this->Name(c);
          // Equal keys mean equal lengths, so comparing n.size() bytes stays inside both names.
          if (Key(n) == last.key && Same_Chars(n.data(), name, n.size())) return c;
        }
        return Find_Adjacent(parent, name);
      }
    return Find_Listed(parent, name);
  }

  // Find for children that may be anywhere in the list or share names.
  [[gnu::noinline]] Node Find_Listed(Node parent, const char* name) const {
    // Each element is read field by field: its children are listed once, not searched
    // through the tree once per field.
    if (parent != indexed_) {
      indexed_ = parent;
      children_.clear();
      // Whether a name is there twice: names are compared only when their first letters and
      // lengths meet, and those are compared only when a bit they are hashed to meets.
      unique_ = true;
      // Each key is hashed to one of 128 bits spread over two words (h = 70 sets bit 6 of
      // seen_high); earlier names are compared only when that bit was already set, so unique_
      // turns false only on a real duplicate.
      std::uint64_t seen_low = 0, seen_high = 0;  // two words, not an array: kept in registers
      for (Node c = this->First(parent); c; c = this->Next(c)) {
        const std::string_view n = this->Name(c);
        const std::uint32_t key = Key(n);
        // The product wraps in 32 bits and the top seven bits remain, 0 to 127.
        const std::uint32_t h = (key * 2654435761u) >> 25;  // 0..127
        const std::uint64_t bit = std::uint64_t{1} << (h % 64);
        const bool high = h >= 64;
        if ((high ? seen_high : seen_low) & bit)
          for (const TChild& earlier : children_)
            if (earlier.key == key && Same_Chars(earlier.name.data(), n.data(), n.size())) unique_ = false;
        if (high) seen_high |= bit;
        else seen_low |= bit;
        children_.push_back({n, key, c});
      }
    }
    // Siblings of one kind list their children alike: where a name was found last is tried
    // first (names there once only, so any match is the first).
    TLast& last = last_[Last_Slot(name)];
    // The remembered index is reused only while names are unique; the size test keeps a shorter
    // list from being read past its end.
    if (unique_ && last.name == name && last.index < children_.size()) {
      const TChild& c = children_[last.index];
      if (c.key == last.key && Same_Chars(c.name.data(), name, c.name.size())) return c.node;
    }
    const std::string_view wanted(name);
    const std::uint32_t key = Key(wanted);
    // A scan from the start returns the first match, the first child of that name, and remembers
    // its index for this literal.
    for (std::size_t i = 0; i < children_.size(); ++i)
      if (children_[i].key == key && Same_Chars(children_[i].name.data(), name, wanted.size())) {
        last = {name, i, key};
        return children_[i].node;
      }
    // An empty node: Child turns it into Missing, and the other callers of Find take it as absent.
    return {};
  }

  // Find for children that follow one another and have names of their own (plain records,
  // whose reader says so): the k-th child is looked at directly, nothing is listed.
  [[gnu::noinline]] Node Find_Adjacent(Node parent, const char* name) const {
    // child_count comes from the plain reader; the children lie one after another, so first + i is
    // the i-th.
    const std::uint32_t count = parent->child_count;
    if (count == 0) return {};
    const Node first = this->First(parent);
    TLast& last = last_[Last_Slot(name)];
    const std::string_view wanted(name);
    const std::uint32_t key = Key(wanted);
    for (std::uint32_t i = 0; i < count; ++i) {
      const Node c = first + i;
      const std::string_view n = this->Name(c);
      if (Key(n) == key && Same_Chars(n.data(), name, wanted.size())) {
        last = {name, i, key};
        return c;
      }
    }
    return {};
  }

  Node Child(Node parent, const char* name) const {
    Node c = Find(parent, name);
    if (!c) this->Missing(parent, name);
    return c;
  }

  using Nodes::Text;
  // A missing child goes through Missing: the tree reader stops the compile, the plain reader
  // gives up.
  std::string_view Text(Node parent, const char* name) const { return this->Text(Child(parent, name)); }

  std::uint32_t Number(Node parent, const char* name, std::int32_t def) const {
    const std::string_view t = Text(parent, name);
    std::uint32_t v;
    // Plain digits are read here without a call; any other text goes to Text_To_Int, with def
    // passed as its default.
    if (Short_Number(t, false, v)) return v;
    return static_cast<std::uint32_t>(Text_To_Int(t, def));
  }

  // The same read upper-cased ("0X10" too).
  std::uint32_t Upper_Number(Node parent, const char* name, std::int32_t def) const {
    const std::string_view t = Text(parent, name);
    std::uint32_t v;
    if (Short_Number(t, false, v)) return v;  // digits only: upper-casing changes nothing
    return static_cast<std::uint32_t>(Text_To_Int(Upper_Ascii(t), def));
  }

  // "#x" anywhere reads as "0x".
  std::uint32_t Hex(Node parent, const char* name, std::int32_t def = 0) const {
    const std::string_view t = Text(parent, name);
    std::uint32_t v;
    if (Short_Number(t, true, v)) return v;
    // Replace_Hash_X copies the text only when a '#' is there at all.
    if (t.find('#') == std::string_view::npos) return static_cast<std::uint32_t>(Text_To_Int(t, def));
    return static_cast<std::uint32_t>(Text_To_Int(Replace_Hash_X(t), def));
  }

  // A child that may be missing: 0 then.
  std::uint32_t Optional_Hex(Node parent, const char* name) const { return Find(parent, name) ? Hex(parent, name) : 0; }

  // "TRUE" in any case and with blanks around gives 1; otherwise the number, default 0.
  std::uint32_t Flag_Value(Node parent, const char* name) const {
    const std::string_view t = Text(parent, name);
    // Only the trimmed text is compared with TRUE; the number is read from the text as it stands.
    if (Equal_Ignoring_Case(Trim_View(t), "TRUE")) return 1;
    return static_cast<std::uint32_t>(Text_To_Int(t, 0));
  }

  // Only the exact text "1" counts: blanks around it or "TRUE" give false.
  bool Is_One(Node parent, const char* name) const { return Text(parent, name) == "1"; }

 private:
  // The value of the forms most fields hold, read as the callers read them: one to nine
  // decimal digits, or with `hash_x` "#x" and one to eight hexadecimal digits. Nothing for
  // any other text (false).
  static bool Short_Number(std::string_view t, bool hash_x, std::uint32_t& v) {
    v = 0;
    // "#x" and up to eight hexadecimal digits (three to ten characters) fit 32 bits, so "#x1A"
    // gives 26; at most nine decimal digits stay below 10^9, so v cannot overflow, and a longer or
    // other text goes to the caller's fallback.
    if (hash_x && t.size() > 2 && t.size() <= 10 && t[0] == '#' && (t[1] == 'x' || t[1] == 'X')) {
      for (std::size_t i = 2; i < t.size(); ++i) {
        const int d = Hex_Digit_Value(t[i]);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
      }
      return true;
    }
    if (t.empty() || t.size() > 9) return false;
    for (const char c : t) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
  }
  // Names are short: compared here rather than by a call, eight bytes at a time (the last
  // eight overlapping the ones before).
  static bool Same_Chars(const char* a, const char* b, std::size_t n) {
    // Names under eight bytes are compared byte by byte; from eight up, whole words at 0, 8, ...
    // while i + 8 < n, then the last eight bytes, so n = 12 compares bytes 0-7 and 4-11. Both
    // pointers must have n readable bytes.
    if (n < 8) {
      for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
      return true;
    }
    auto word = [](const char* p) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    };
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (word(a + i) != word(b + i)) return false;
    return word(a + n - 8) == word(b + n - 8);
  }
  // Where the index of a name found last is kept (names asked for are literals of the reader).
  static std::size_t Last_Slot(const char* name) {
    // The literal's address times an odd 64-bit constant, top six bits kept: 0 to 63, one slot of
    // last_. Two literals sharing a slot only overwrite each other's memory, which costs a scan,
    // never a wrong child, since every hit is checked by name.
    return (reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15u) >> 58;
  }
  // Length and first letter.
  static std::uint32_t Key(std::string_view name) {
    // "Index" gives 5 << 8 | 'I' = 0x549; an empty name has 0 as first byte.
    return static_cast<std::uint32_t>(name.size()) << 8 | (name.empty() ? 0u : static_cast<unsigned char>(name[0]));
  }
  struct TChild {
    std::string_view name;
    std::uint32_t key;
    Node node;
  };
  struct TLast {
    const char* name = nullptr;  // the name asked for (a literal of the reader)
    std::size_t index = 0;
    std::uint32_t key = 0;
  };
  // The parent whose children are in children_; together with unique_, this is Find_Listed's
  // cache.
  mutable Node indexed_{};
  mutable std::vector<TChild> children_;
  mutable bool unique_ = true;
  // One memory per slot of Last_Slot, shared by Find_Listed and Find_Adjacent.
  mutable TLast last_[64];
};

using TTree_Reader = TSlave_Reader<TTree_Nodes>;
using TPlain_Reader = TSlave_Reader<TPlain_Nodes>;

template <class Reader>
TEtherCAT_Master_SM_Conf Read_SM_Conf(const Reader& r, typename Reader::Node conf) {
  // Every field is optional and reads as 0 when missing; the byte fields keep only the low eight
  // bits.
  TEtherCAT_Master_SM_Conf c;
  c.start_address_in = r.Optional_Hex(conf, "Start_Address_In");
  c.min_size_in = r.Optional_Hex(conf, "Min_Size_In");
  c.max_size_in = r.Optional_Hex(conf, "Max_Size_In");
  c.def_size_in = r.Optional_Hex(conf, "Default_Size_In");
  c.control_byte_in = static_cast<std::uint8_t>(r.Optional_Hex(conf, "Control_Byte_In"));
  c.enable_in = static_cast<std::uint8_t>(r.Optional_Hex(conf, "Enable_In"));
  c.start_address_out = r.Optional_Hex(conf, "Start_Address_Out");
  c.min_size_out = r.Optional_Hex(conf, "Min_Size_Out");
  c.max_size_out = r.Optional_Hex(conf, "Max_Size_Out");
  c.def_size_out = r.Optional_Hex(conf, "Default_Size_Out");
  c.control_byte_out = static_cast<std::uint8_t>(r.Optional_Hex(conf, "Control_Byte_Out"));
  c.enable_out = static_cast<std::uint8_t>(r.Optional_Hex(conf, "Enable_Out"));
  return c;
}

template <class Reader>
void Read_PD_List(const Reader& r, typename Reader::Node list, std::uint8_t alignment, std::uint64_t& address,
                  std::uint32_t& count, std::vector<TEtherCAT_Master_PD>& pds) {
  // Room for all PDO records of the list is taken first, so their entries follow them: three PDOs
  // starting at A put the first entry at A + 3 * kPD_Record_Size, the layout Append_PDs writes.
  count = r.Count(list);
  address += kPD_Record_Size * std::uint64_t{count};
  pds.clear();
  pds.reserve(count);
  for (auto p = r.First(list); p; p = r.Next(p)) {
    TEtherCAT_Master_PD pd;
    pd.fixed = static_cast<std::uint8_t>(r.Number(p, "Fixed", 0));
    pd.is_slot = static_cast<std::uint8_t>(r.Number(p, "Is_Slot", 0));
    pd.mandatory = static_cast<std::uint8_t>(r.Number(p, "Mandatory", 0));
    // Alignment comes from the slave and is the same for every PDO of both lists.
    pd.Alignment = alignment;
    pd.index = static_cast<std::uint16_t>(r.Hex(p, "Index"));
    const auto entries = r.Child(p, "Entry_List");
    pd.n_entry = r.Count(entries);
    // Each PDO's entries start at the running address, right after the previous PDO's entries.
    pd.entry_Address = static_cast<std::uint32_t>(address);
    address += kEntry_Record_Size * std::uint64_t{pd.n_entry};
    pd.entry.reserve(pd.n_entry);
    for (auto e = r.First(entries); e; e = r.Next(e)) {
      TEtherCAT_Master_Entry en;
      en.index = static_cast<std::uint16_t>(r.Hex(e, "Index"));
      en.subindex = static_cast<std::uint8_t>(r.Hex(e, "SubIndex"));
      // An unknown data type name gives code 1 (see EtherCAT_Data_Type_Code).
      en.type_ = EtherCAT_Data_Type_Code(r.Text(e, "Datatype"));
      en.bit_length = static_cast<std::uint16_t>(r.Upper_Number(e, "Bit_Len", 8));
      en.position = static_cast<std::uint16_t>(r.Number(e, "Position", 0));
      en.bit_address = static_cast<std::uint8_t>(r.Number(e, "StartBit", 0));
      pd.entry.push_back(en);
    }
    pds.push_back(std::move(pd));
  }
}

template <class Reader>
void Read_CoE(const Reader& r, typename Reader::Node coe_node, std::uint64_t& address, TEtherCAT_Master_CoE& coe) {
  coe.SdoInfo = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "SdoInfo"));
  coe.PdoAssign = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "PdoAssign"));
  coe.PdoConfig = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "PdoConfig"));
  coe.PdoUpload = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "PdoUpload"));
  coe.CompleteAccess = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "CompleteAccess"));
  coe.SegmentedSdo = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "SegmentedSdo"));
  coe.DiagHistory = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "DiagHistory"));
  coe.SdoUploadWithMaxLength = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "SdoUploadWithMaxLength"));
  coe.TimeDistribution = static_cast<std::uint8_t>(r.Flag_Value(coe_node, "TimeDistribution"));

  // The EDS name is stored trimmed, one byte per UTF-16 unit, with a closing zero that the + 1
  // counts; EdsFileExists makes Write_EtherCAT_Image emit it and Move_Addresses move its
  // addresses.
  coe.EdsFile = Low_Bytes(Trim_Text(r.Text(coe_node, "EdsFile")));
  coe.EdsFileExists = true;
  coe.EdeFileAddress = static_cast<std::uint32_t>(address);
  address += coe.EdsFile.size() + 1;

  coe.DS402Channels = r.Flag_Value(coe_node, "DS402Channels");

  const auto objects = r.Child(coe_node, "CoE_Object_List");
  coe.ObjectList.clear();
  for (auto o = r.First(objects); o; o = r.Next(o)) {
    // A disabled object is skipped before any other field is read, so it needs none of them and is
    // not counted in n_object.
    if (r.Text(o, "Enable") != "1") continue;
    TEtherCAT_Master_Object ob;
    ob.index = static_cast<std::uint16_t>(r.Hex(o, "Index"));
    ob.subindex = static_cast<std::uint8_t>(r.Hex(o, "SubIndex"));
    ob.access = EtherCAT_Access_Code(r.Text(o, "Access"));
    ob.bit_size = r.Hex(o, "BitLength");
    ob.bit_offset = r.Hex(o, "BitOffset");
    ob.position_read = static_cast<std::uint16_t>(r.Number(o, "PositionRead", 0));
    ob.position_write = static_cast<std::uint16_t>(r.Number(o, "PositionWrite", 0));
    ob.bit_address_read = static_cast<std::uint8_t>(r.Number(o, "BitAddressRead", 0));
    ob.bit_address_write = static_cast<std::uint8_t>(r.Number(o, "BitAddressWrite", 0));
    ob.options_write = 0;
    // options_write bits: 1, 2 and 4, each set by its child holding exactly "1".
    if (r.Is_One(o, "OnChangeWrite")) ob.options_write |= 1;
    if (r.Is_One(o, "OnCMDWrite")) ob.options_write |= 2;
    if (r.Is_One(o, "OnTimerWrite")) ob.options_write |= 4;
    ob.time_read = r.Number(o, "TimeRead", 0);
    ob.time_write = r.Number(o, "TimeWrite", 0);
    coe.ObjectList.push_back(ob);
  }
  coe.n_object = static_cast<std::uint32_t>(coe.ObjectList.size());
  coe.ObjectListAddress = static_cast<std::uint32_t>(address);
  // Records for the enabled objects only; the init command records follow them.
  address += kObject_Record_Size * std::uint64_t{coe.n_object};

  const auto inits = r.Child(coe_node, "InitCmd_List");
  // Records for all init commands are reserved first, then each command's data follows at the
  // running address, the order Write_EtherCAT_Image writes them.
  coe.n_init_command = r.Count(inits);
  coe.init_command_address = static_cast<std::uint32_t>(address);
  address += kInit_Command_Record_Size * std::uint64_t{coe.n_init_command};
  coe.init_command.clear();
  coe.init_command.reserve(coe.n_init_command);
  for (auto c = r.First(inits); c; c = r.Next(c)) {
    TEtherCAT_Master_Init_Command cmd;
    cmd.index = static_cast<std::uint16_t>(r.Hex(c, "Index"));
    cmd.subindex = static_cast<std::uint8_t>(r.Hex(c, "SubIndex"));
    // Two hexadecimal digits per byte; an odd count gets a "0" in front; a pair that is not
    // two hexadecimal digits gives 0.
    std::string digits = Ascii_Units(r.Text(c, "Data"));
    // "ABC" becomes "0ABC", giving bytes 0x0A and 0xBC; "1G" gives one byte 0, and a non-ASCII
    // unit, read as '?', zeroes its pair.
    if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
    cmd.data_length = static_cast<std::uint32_t>(digits.size() / 2);
    cmd.data.resize(cmd.data_length);
    for (std::size_t i = 0; i < cmd.data_length; ++i) {
      const int hi = Hex_Digit_Value(digits[2 * i]);
      const int lo = Hex_Digit_Value(digits[2 * i + 1]);
      cmd.data[i] = static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
    }
    cmd.dataAddress = static_cast<std::uint32_t>(address);
    address += cmd.data_length;
    coe.init_command.push_back(std::move(cmd));
  }
}

}  // namespace

// Returns the 1-based position of the name in kEtherCAT_Data_Type_Names, compared in any case; an
// unknown name gives 1.
std::uint8_t EtherCAT_Data_Type_Code(std::string_view datatype) {
  // The names are upper-case: compared without an upper-cased copy (read for every PDO entry).
  for (std::size_t i = 0; i < std::size(kEtherCAT_Data_Type_Names); ++i)
    if (Equal_Ignoring_Case(datatype, kEtherCAT_Data_Type_Names[i])) return static_cast<std::uint8_t>(i + 1);
  return 1;
}

// Trimmed and in any case: "RO" gives 2, "WO" gives 1, anything else, "RW" or an empty text
// included, gives 3.
std::uint8_t EtherCAT_Access_Code(std::string_view access) {
  const std::string_view t = Trim_View(access);
  if (Equal_Ignoring_Case(t, "RO")) return 2;
  if (Equal_Ignoring_Case(t, "WO")) return 1;
  return 3;
}

namespace {

// One enabled slave's device; `check` is called wherever the image may have grown too large.
template <class Reader, class Check>
TEtherCAT_Master_Device Read_Device(const Reader& r, typename Reader::Node s, std::uint64_t& address, Check&& check) {
  TEtherCAT_Master_Device d;
  // The identity fields pass -1 as Text_To_Int's default, which the cast stores as 0xFFFFFFFF.
  d.vendor_id = r.Number(s, "Vendor_ID", -1);
  d.product_code = r.Number(s, "Product_Code", -1);
  d.revision_number = r.Number(s, "Revision_Number", -1);
  d.node_address = r.Number(s, "Node_Address", -1);
  // Alignment is optional; when it is absent every PDO gets 0.
  const std::uint8_t alignment = r.Find(s, "Alignment") ? static_cast<std::uint8_t>(r.Number(s, "Alignment", 0)) : 0;
  d.pd_conf = Read_SM_Conf(r, r.Child(s, "ProcessData_Conf"));
  d.mailbox_conf = Read_SM_Conf(r, r.Child(s, "Mailbox_Conf"));

  // The input PDOs start at the running address; each list moves the address past its records and
  // entries before the next part starts.
  d.ProcessDataInAdd = static_cast<std::uint32_t>(address);
  Read_PD_List(r, r.Child(s, "ProcessData_List_Input"), alignment, address, d.n_pd_in, d.ProcessDataIn);
  // check runs after each part that moves the address, so the room error names the first slave
  // whose part passes the limit; the streaming path passes an empty check and tests the whole size
  // once at the end.
  check();
  d.ProcessDataOutAdd = static_cast<std::uint32_t>(address);
  Read_PD_List(r, r.Child(s, "ProcessData_List_Output"), alignment, address, d.n_pd_out, d.ProcessDataOut);
  check();
  // CoE is optional; without it d.CoE stays as constructed and nothing is added to the address.
  if (const auto coe = r.Find(s, "CoE")) Read_CoE(r, coe, address, d.CoE);
  check();
  return d;
}

// Every address of the device moved by `by` (the 32-bit fields wrap as the addresses they were
// cut from would).
void Move_Addresses(TEtherCAT_Master_Device& d, std::uint32_t by) {
  // Streaming counts addresses from base as if the device table took no room; adding the table
  // size afterwards puts them where the document path would have, so with two 140-byte entries
  // every address moves by 280.
  d.ProcessDataInAdd += by;
  d.ProcessDataOutAdd += by;
  for (auto* pds : {&d.ProcessDataIn, &d.ProcessDataOut})
    for (TEtherCAT_Master_PD& pd : *pds) pd.entry_Address += by;
  if (!d.CoE.EdsFileExists) return;  // no CoE: its addresses stay 0
  d.CoE.EdeFileAddress += by;
  d.CoE.ObjectListAddress += by;
  d.CoE.init_command_address += by;
  for (TEtherCAT_Master_Init_Command& c : d.CoE.init_command) c.dataAddress += by;
}

// The list from the whole document: the slaves are counted first, so that every check of the
// room and every refusal comes in the order the file gives them.
std::uint32_t Build_From_Document(const pugi::xml_document& doc, const std::filesystem::path& file, std::uint32_t base,
                                  std::vector<TEtherCAT_Master_Device>& list, std::uint64_t end_limit) {
  // Cleared first, so a list left by an attempt that gave up is never mixed in.
  list.clear();
  // Only one top-level element is allowed, so it is that one or none.
  pugi::xml_node master = Xml_Root(doc);
  // The root must be EtherCAT_Master; a document without a root fails here too, since a null
  // node's name is empty.
  if (std::strcmp(master.name(), "EtherCAT_Master") != 0) throw TCompile_Stop(Path_Text(file) + ": " + Msg_Format(2122, {"EtherCAT_Master"}));
  // Position 0: this reader serves only the lookup under the root.
  pugi::xml_node devices = TTree_Reader(file, master, 0).Find(master, "EtherCAT_List_Devices");
  if (!devices) {
    std::string where = Path_Text(file);
    // A missing list is reported at the root's line when the loader knows it.
    if (int line = Xml_Line(master); line > 0) where = Msg_Format(2119, {where, std::to_string(line)});
    throw TCompile_Stop(where + ": " + Msg_Format(2123, {"EtherCAT_Master", "EtherCAT_List_Devices"}));
  }

  std::size_t count = 0;
  std::size_t position = 0;
  // The first pass counts enabled slaves (Enable exactly "True") so that the table size is known
  // before any address is given; a slave without Enable stops the compile here, in file order.
  for (pugi::xml_node s = devices.first_child(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element) continue;
    const TTree_Reader r(file, s, ++position);
    if (r.Text(s, "Enable") == "True") ++count;
  }
  // The addresses start after the device table: base 0x88000 and three enabled slaves of 140 bytes
  // put the first PDO records at 0x88000 + 420 = 0x881A4.
  std::uint64_t address = base + std::uint64_t{kDevice_Entry_Size} * count;
  auto check_room = [&](const TTree_Reader& r, pugi::xml_node at) {
    // end_limit is an absolute address; the message gives it and the address as sizes counted from
    // base.
    if (address > end_limit)
      r.Stop(at, Msg_Format(2124, {std::to_string(address - base), std::to_string(end_limit - base)}));
  };
  list.reserve(count);

  position = 0;
  for (pugi::xml_node s = devices.first_child(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element) continue;
    const TTree_Reader r(file, s, ++position);
    // Checked before every slave, disabled ones too, and after each part inside Read_Device, so
    // the first place the image grows past end_limit is the one named.
    check_room(r, s);
    if (r.Text(s, "Enable") != "True") continue;
    list.push_back(Read_Device(r, s, address, [&] { check_room(r, s); }));
  }
  // Equal to list.size(): exactly the slaves counted as enabled were read.
  return static_cast<std::uint32_t>(count);
}

}  // namespace

std::uint64_t EtherCAT_Image_Size(const TDevList& DevList) {
  // Counted from the editor's device list without any XML, the way Read_Device and Read_CoE move
  // the address: per enabled slave one table entry, the records and entries of four PDO lists, and
  // for a device with CoE the EDS name with its zero, the enabled objects and every init command
  // with its data.
  std::uint64_t size = 0;
  auto add_pds = [&size](const std::vector<TPD_Def>& pds) {
    for (const TPD_Def& pd : pds) size += kPD_Record_Size + kEntry_Record_Size * std::uint64_t{pd.Entry_List.size()};
  };
  for (const auto& slave : DevList) {
    if (!slave->Enable) continue;
    size += kDevice_Entry_Size;
    for (const auto* pds : {&slave->PD_In_List, &slave->PD_In_Slot_List, &slave->PD_Out_List, &slave->PD_Out_Slot_List})
      add_pds(*pds);
    const TDevice* device = slave->Device();
    if (!device || !device->Mailbox.CoE) continue;  // the record has no CoE
    size += Low_Bytes(Trim_Text(device->Mailbox.CoE->EdsFile)).size() + 1;
    for (const auto& [row, o] : slave->COE_Objects_List.Users())
      if (o.Enable) size += kObject_Record_Size;
    for (const TInitCmdDef& c : slave->Init_Command_List)
      size += kInit_Command_Record_Size + (Ascii_Units(c.Data).size() + 1) / 2;
  }
  return size;
}

std::string EtherCAT_Image_Room_Fault(std::uint64_t size) {
  // Empty when the size fits kEtherCAT_Image_Room; otherwise a message giving both numbers.
  if (size <= kEtherCAT_Image_Room) return {};
  return Msg_Format(2128, {std::to_string(size), std::to_string(kEtherCAT_Image_Room)});
}

std::uint32_t Build_EtherCAT_List(const std::filesystem::path& file, std::uint32_t base,
                                  std::vector<TEtherCAT_Master_Device>& list, std::uint64_t end_limit) {
  list.clear();
  // No master file means no slaves, which is not an error.
  if (!std::filesystem::exists(file)) return 0;
  // The file is read once, one slave record at a time (a file holding every CoE row of every
  // slave is never one tree). The device table comes first in the image, so the addresses are
  // counted from `base` and moved by the table's size once the slaves are counted. A file that
  // is refused for any reason is read again whole, so that the refusal is the one the slaves
  // counted first give (an image too large is found before a later slave's fault).
  try {
    std::optional<TXml_Record_Stream> stream;
    // A loader error while streaming becomes a compile stop, which the outer catch turns into a
    // reading of the whole document.
    auto next = [&stream](const TXml_Record_Stream::TTake& take) -> pugi::xml_node {
      try {
        return stream->Next(take);
      } catch (const TXml_Error& e) {
        throw TCompile_Stop(e.what());
      }
    };
    try {
      stream.emplace(file, "EtherCAT_Master", "EtherCAT_List_Devices", TXml_Text_Mode::Embedded,
                     kMax_Master_Read_Size);
    } catch (const TXml_Error& e) {
      throw TCompile_Stop(e.what());
    }
    // Loaded whole (another root, no list, another encoding): read as it stands.
    if (const pugi::xml_document* whole = stream->Whole()) return Build_From_Document(*whole, file, base, list, end_limit);
    std::uint64_t address = base;
    std::size_t position = 0;
    // A plain slave record is read straight from its bytes; any other, or one the plain
    // reader cannot finish, is read from the loader's tree of it.
    TXml_Plain_Record plain;
    const TXml_Record_Stream::TTake take = [&](std::string_view bytes) -> std::size_t {
      // Returning a record's length takes it as read; returning 0, when the plain reader declines
      // its bytes or gives up partway, leaves the record to the loader's tree.
      const std::size_t length = plain.Read_Prefix(bytes);
      if (length == 0) return 0;
      try {
        const TPlain_Reader r(plain.Elements());
        const TPlain_Reader::Node s = r.Root();
        if (r.Text(s, "Enable") == "True") {
          // The address and the list change only after the whole device is read, so a TNot_Plain
          // midway leaves both as they were for the tree reading of the same record.
          std::uint64_t at = address;
          list.push_back(Read_Device(r, s, at, [] {}));
          address = at;
        }
      } catch (const TNot_Plain&) {
        return 0;
      }
      // Plain records are counted too, so a record read from the tree keeps its 1-based place in
      // file order.
      ++position;
      return length;
    };
    for (pugi::xml_node s; (s = next(take));) {
      const TTree_Reader r(file, s, ++position);
      if (r.Text(s, "Enable") != "True") continue;
      // No room check per part here: the whole size is tested once the slave count is known.
      list.push_back(Read_Device(r, s, address, [] {}));
    }
    // Only now is the table size known; the records plus the table must end by end_limit.
    const std::uint64_t table = std::uint64_t{kDevice_Entry_Size} * list.size();
    if (address + table > end_limit) throw TCompile_Stop(std::string());  // refused below, as it stands
    for (TEtherCAT_Master_Device& d : list) Move_Addresses(d, static_cast<std::uint32_t>(table));
    return static_cast<std::uint32_t>(list.size());
  } catch (const TCompile_Stop&) {
    // Any stop, the empty one for an image too large included, is dropped: the partial list is
    // cleared and the file is read again whole, so that Build_From_Document gives the refusal the
    // slaves counted first would give.
    list.clear();
    pugi::xml_document doc;
    // Embedded texts: about half the nodes of a file holding every CoE row of every slave.
    Load_Project_Xml(doc, file, kMax_Master_Read_Size, TXml_Text_Mode::Embedded);
    return Build_From_Document(doc, file, base, list, end_limit);
  }
}

namespace {

// Eight words, then four bytes: 36 bytes, read back by SM_Conf at p to p + 35, with the in and out
// fields interleaved in this order.
void Append_SM_Conf(TBytes& b, const TEtherCAT_Master_SM_Conf& c) {
  for (std::uint32_t v : {c.start_address_in, c.start_address_out, c.min_size_in, c.max_size_in, c.min_size_out,
                          c.max_size_out, c.def_size_in, c.def_size_out})
    Append_U32(b, v);
  for (std::uint32_t v : {c.control_byte_in, c.control_byte_out, c.enable_in, c.enable_out}) Append_U8(b, v);
}

// All PDO records of the list come first, then all their entries, the layout Read_PD_List gave
// addresses for; a PDO record is four flag bytes, two zero bytes, the index, the entry count and
// the entry address, 16 bytes.
void Append_PDs(TBytes& b, const std::vector<TEtherCAT_Master_PD>& pds) {
  for (const auto& pd : pds) {
    Append_U8(b, pd.fixed);
    Append_U8(b, pd.is_slot);
    Append_U8(b, pd.mandatory);
    Append_U8(b, pd.Alignment);
    Append_U16(b, 0);
    Append_U16(b, pd.index);
    Append_U32(b, pd.n_entry);
    Append_U32(b, pd.entry_Address);
  }
  for (const auto& pd : pds)
    for (const auto& e : pd.entry) {
      Append_U16(b, e.index);
      Append_U8(b, e.subindex);
      Append_U8(b, e.type_);
      Append_U16(b, e.bit_length);
      Append_U16(b, e.position);
      Append_U8(b, e.bit_address);
      // A nine-byte entry padded to 12 bytes, kEntry_Record_Size as the decoder reads it.
      b.append(3, '\0');
    }
}

}  // namespace

std::size_t Write_EtherCAT_Image(const std::vector<TEtherCAT_Master_Device>& list, TBytes& bank2,
                                 std::size_t position) {
  // bank2 is cut or zero-filled to exactly `position` bytes before appending; the returned end is
  // its new size.
  bank2.resize(position);
  // The whole device table is written before any slave's lists, matching the addresses that start
  // after it.
  for (const auto& d : list) {
    Append_U32(bank2, d.vendor_id);
    Append_U32(bank2, d.product_code);
    Append_U32(bank2, d.revision_number);
    Append_U32(bank2, d.node_address);
    Append_SM_Conf(bank2, d.pd_conf);
    Append_SM_Conf(bank2, d.mailbox_conf);
    Append_U32(bank2, d.n_pd_in);
    Append_U32(bank2, d.n_pd_out);
    Append_U32(bank2, d.ProcessDataInAdd);
    Append_U32(bank2, d.ProcessDataOutAdd);
    const auto& c = d.CoE;
    for (std::uint32_t v : {c.SdoInfo, c.PdoAssign, c.PdoConfig, c.PdoUpload, c.CompleteAccess, c.SegmentedSdo,
                            c.DiagHistory, c.SdoUploadWithMaxLength, c.TimeDistribution})
      Append_U8(bank2, v);
    // Pads the nine flag bytes to 12, so EdeFileAddress sits at offset 116 of the 140-byte entry.
    bank2.append(3, '\0');
    Append_U32(bank2, c.EdeFileAddress);
    Append_U32(bank2, c.DS402Channels);
    Append_U32(bank2, c.n_object);
    Append_U32(bank2, c.ObjectListAddress);
    Append_U32(bank2, c.n_init_command);
    Append_U32(bank2, c.init_command_address);
  }
  for (const auto& d : list) {
    Append_PDs(bank2, d.ProcessDataIn);
    Append_PDs(bank2, d.ProcessDataOut);
    const auto& c = d.CoE;
    // The EDS name is written only for a device read with CoE, matching the room Read_CoE counted.
    if (c.EdsFileExists) {
      bank2 += c.EdsFile;
      bank2.push_back('\0');
    }
    for (const auto& o : c.ObjectList) {
      Append_U16(bank2, o.index);
      Append_U8(bank2, o.subindex);
      Append_U8(bank2, o.access);
      Append_U32(bank2, o.bit_size);
      Append_U32(bank2, o.bit_offset);
      Append_U16(bank2, o.position_read);
      Append_U16(bank2, o.position_write);
      Append_U8(bank2, o.bit_address_read);
      Append_U8(bank2, o.bit_address_write);
      Append_U8(bank2, o.options_write);
      Append_U8(bank2, 0);
      Append_U32(bank2, o.time_read);
      Append_U32(bank2, o.time_write);
    }
    for (const auto& i : c.init_command) {
      Append_U16(bank2, i.index);
      Append_U8(bank2, i.subindex);
      Append_U8(bank2, 0);
      Append_U32(bank2, i.data_length);
      Append_U32(bank2, i.dataAddress);
    }
    // The data of every command follows all the command records, where Read_CoE placed it.
    for (const auto& i : c.init_command) bank2 += i.data;
  }
  return bank2.size();
}

namespace {

std::string Hex32(std::uint32_t v) {
  // Always eight digits: 0x88000 gives "0x00088000".
  static const char* d = "0123456789ABCDEF";
  std::string s = "0x";
  for (int i = 7; i >= 0; --i) s.push_back(d[(v >> (4 * i)) & 0xF]);
  return s;
}

class TImage_Decoder {
 public:
  // Every address read from the image passes Region before use, so a damaged image adds problems
  // instead of reading outside img_.
  TImage_Decoder(std::string_view img, std::uint32_t base, TEtherCAT_Image_Report& rep)
      : img_(img), base_(base), rep_(rep) {}

  // The image offset of `size` bytes at `address`, or nothing (and a problem) when they do
  // not lie inside the image.
  std::optional<std::size_t> Region(std::uint32_t address, std::uint64_t size, const std::string& what) {
    // Summed in 64 bits so that a large size cannot wrap past the test: with base 0x88000 and an
    // image of 0x1000 bytes, 16 bytes at 0x88FF8 fail, since 0xFF8 + 16 > 0x1000.
    if (address >= base_ && std::uint64_t{address} - base_ + size <= img_.size()) return address - base_;
    rep_.problems.push_back(what + " at " + Hex32(address) + " (" + std::to_string(size) +
                            " bytes) points outside the image (" + Hex32(base_) + " to " +
                            Hex32(static_cast<std::uint32_t>(base_ + img_.size())) + ")");
    return std::nullopt;
  }

  TEtherCAT_Master_SM_Conf SM_Conf(std::size_t p) {
    TEtherCAT_Master_SM_Conf c;
    c.start_address_in = Get_U32(img_, p);
    c.start_address_out = Get_U32(img_, p + 4);
    c.min_size_in = Get_U32(img_, p + 8);
    c.max_size_in = Get_U32(img_, p + 12);
    c.min_size_out = Get_U32(img_, p + 16);
    c.max_size_out = Get_U32(img_, p + 20);
    c.def_size_in = Get_U32(img_, p + 24);
    c.def_size_out = Get_U32(img_, p + 28);
    c.control_byte_in = static_cast<std::uint8_t>(Get_U8(img_, p + 32));
    c.control_byte_out = static_cast<std::uint8_t>(Get_U8(img_, p + 33));
    c.enable_in = static_cast<std::uint8_t>(Get_U8(img_, p + 34));
    c.enable_out = static_cast<std::uint8_t>(Get_U8(img_, p + 35));
    return c;
  }

  void PDs(std::uint32_t address, std::uint32_t count, std::vector<TEtherCAT_Master_PD>& out, const std::string& what) {
    // A zero count reads nothing, so its address is not checked.
    if (count == 0) return;
    auto at = Region(address, std::uint64_t{kPD_Record_Size} * count, what + " records");
    if (!at) return;
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::size_t p = *at + k * kPD_Record_Size;
      TEtherCAT_Master_PD pd;
      pd.fixed = static_cast<std::uint8_t>(Get_U8(img_, p));
      pd.is_slot = static_cast<std::uint8_t>(Get_U8(img_, p + 1));
      pd.mandatory = static_cast<std::uint8_t>(Get_U8(img_, p + 2));
      pd.Alignment = static_cast<std::uint8_t>(Get_U8(img_, p + 3));
      pd.index = static_cast<std::uint16_t>(Get_U16(img_, p + 6));
      pd.n_entry = Get_U32(img_, p + 8);
      pd.entry_Address = Get_U32(img_, p + 12);
      if (pd.n_entry > 0) {
        auto e_at = Region(pd.entry_Address, std::uint64_t{kEntry_Record_Size} * pd.n_entry,
                           what + " " + std::to_string(k + 1) + " entries");
        if (e_at) {
          for (std::uint32_t j = 0; j < pd.n_entry; ++j) {
            const std::size_t q = *e_at + j * kEntry_Record_Size;
            TEtherCAT_Master_Entry e;
            e.index = static_cast<std::uint16_t>(Get_U16(img_, q));
            e.subindex = static_cast<std::uint8_t>(Get_U8(img_, q + 2));
            e.type_ = static_cast<std::uint8_t>(Get_U8(img_, q + 3));
            e.bit_length = static_cast<std::uint16_t>(Get_U16(img_, q + 4));
            e.position = static_cast<std::uint16_t>(Get_U16(img_, q + 6));
            e.bit_address = static_cast<std::uint8_t>(Get_U8(img_, q + 8));
            pd.entry.push_back(e);
          }
        }
      }
      out.push_back(std::move(pd));
    }
  }

  void CoE(TEtherCAT_Master_CoE& c, const std::string& slave) {
    // Address 0 is taken as no EDS name; otherwise the name runs to the first zero byte or,
    // reported, to the end of the image.
    if (c.EdeFileAddress != 0) {
      // Only the first byte is checked here, because the name's length is known only after the
      // search for its zero.
      if (auto at = Region(c.EdeFileAddress, 1, slave + " EDS file name")) {
        const std::size_t zero = img_.find('\0', *at);
        if (zero == std::string_view::npos) {
          rep_.problems.push_back(slave + " EDS file name at " + Hex32(c.EdeFileAddress) +
                                  " runs to the end of the image without a closing zero");
          c.EdsFile = std::string(img_.substr(*at));
        } else {
          c.EdsFile = std::string(img_.substr(*at, zero - *at));
        }
        c.EdsFileExists = true;
      }
    }
    if (c.n_object > 0) {
      if (auto at = Region(c.ObjectListAddress, std::uint64_t{kObject_Record_Size} * c.n_object,
                           slave + " CoE objects")) {
        for (std::uint32_t k = 0; k < c.n_object; ++k) {
          const std::size_t p = *at + k * kObject_Record_Size;
          TEtherCAT_Master_Object o;
          o.index = static_cast<std::uint16_t>(Get_U16(img_, p));
          o.subindex = static_cast<std::uint8_t>(Get_U8(img_, p + 2));
          o.access = static_cast<std::uint8_t>(Get_U8(img_, p + 3));
          o.bit_size = Get_U32(img_, p + 4);
          o.bit_offset = Get_U32(img_, p + 8);
          o.position_read = static_cast<std::uint16_t>(Get_U16(img_, p + 12));
          o.position_write = static_cast<std::uint16_t>(Get_U16(img_, p + 14));
          o.bit_address_read = static_cast<std::uint8_t>(Get_U8(img_, p + 16));
          o.bit_address_write = static_cast<std::uint8_t>(Get_U8(img_, p + 17));
          o.options_write = static_cast<std::uint8_t>(Get_U8(img_, p + 18));
          o.time_read = Get_U32(img_, p + 20);
          o.time_write = Get_U32(img_, p + 24);
          c.ObjectList.push_back(o);
        }
      }
    }
    if (c.n_init_command > 0) {
      if (auto at = Region(c.init_command_address, std::uint64_t{kInit_Command_Record_Size} * c.n_init_command,
                           slave + " init commands")) {
        for (std::uint32_t k = 0; k < c.n_init_command; ++k) {
          const std::size_t p = *at + k * kInit_Command_Record_Size;
          TEtherCAT_Master_Init_Command i;
          i.index = static_cast<std::uint16_t>(Get_U16(img_, p));
          i.subindex = static_cast<std::uint8_t>(Get_U8(img_, p + 2));
          i.data_length = Get_U32(img_, p + 4);
          i.dataAddress = Get_U32(img_, p + 8);
          if (i.data_length > 0)
            if (auto d = Region(i.dataAddress, i.data_length,
                                slave + " init command " + std::to_string(k + 1) + " data"))
              i.data = std::string(img_.substr(*d, i.data_length));
          c.init_command.push_back(std::move(i));
        }
      }
    }
  }

  void Device(std::size_t index) {
    // Device i starts at i * 140; the offsets below follow the entry Write_EtherCAT_Image writes.
    const std::size_t p = index * kDevice_Entry_Size;
    const std::string slave = "slave " + std::to_string(index + 1);
    TEtherCAT_Master_Device d;
    d.vendor_id = Get_U32(img_, p);
    d.product_code = Get_U32(img_, p + 4);
    d.revision_number = Get_U32(img_, p + 8);
    d.node_address = Get_U32(img_, p + 12);
    d.pd_conf = SM_Conf(p + 16);
    d.mailbox_conf = SM_Conf(p + 52);
    d.n_pd_in = Get_U32(img_, p + 88);
    d.n_pd_out = Get_U32(img_, p + 92);
    d.ProcessDataInAdd = Get_U32(img_, p + 96);
    d.ProcessDataOutAdd = Get_U32(img_, p + 100);
    auto& c = d.CoE;
    std::uint8_t* flags[] = {&c.SdoInfo, &c.PdoAssign, &c.PdoConfig, &c.PdoUpload, &c.CompleteAccess,
                             &c.SegmentedSdo, &c.DiagHistory, &c.SdoUploadWithMaxLength, &c.TimeDistribution};
    // Nine flag bytes at 104 to 112; 113 to 115 are padding.
    for (std::size_t k = 0; k < 9; ++k) *flags[k] = static_cast<std::uint8_t>(Get_U8(img_, p + 104 + k));
    c.EdeFileAddress = Get_U32(img_, p + 116);
    c.DS402Channels = Get_U32(img_, p + 120);
    c.n_object = Get_U32(img_, p + 124);
    c.ObjectListAddress = Get_U32(img_, p + 128);
    c.n_init_command = Get_U32(img_, p + 132);
    c.init_command_address = Get_U32(img_, p + 136);
    PDs(d.ProcessDataInAdd, d.n_pd_in, d.ProcessDataIn, slave + " input PDO");
    PDs(d.ProcessDataOutAdd, d.n_pd_out, d.ProcessDataOut, slave + " output PDO");
    CoE(c, slave);
    rep_.devices.push_back(std::move(d));
  }

 private:
  std::string_view img_;
  std::uint32_t base_;
  TEtherCAT_Image_Report& rep_;
};

}  // namespace

TEtherCAT_Image_Report Read_EtherCAT_Image(std::string_view image, std::uint32_t base,
                                           std::optional<std::size_t> slave_count) {
  // Uses the slave count when the caller knows it; otherwise the count is derived from the first
  // entry's input PDO address, which the compile sets just past the device table.
  TEtherCAT_Image_Report rep;
  std::size_t count = 0;
  if (slave_count) {
    count = *slave_count;
  } else if (!image.empty()) {
    // The first slave's input PDO records follow the device table directly.
    if (image.size() < kDevice_Entry_Size) {
      rep.problems.push_back("the EtherCAT image has " + std::to_string(image.size()) +
                             " bytes, fewer than one device entry (140)");
      return rep;
    }
    // Base 0x88000 and a first address of 0x88118: 0x118 = 280 = 2 * 140, so two slaves.
    const std::uint32_t first = Get_U32(image, 96);
    if (first <= base || (first - base) % kDevice_Entry_Size != 0) {
      rep.problems.push_back("the number of slaves cannot be told: the first device's input PDO address " +
                             Hex32(first) + " is not the end of a device table at " + Hex32(base));
      return rep;
    }
    count = (first - base) / kDevice_Entry_Size;
    rep.count_inferred = true;
  }
  // A count too large for the bytes is reported and cut to the entries that fit, so Device never
  // reads a table entry past the image.
  if (count > image.size() / kDevice_Entry_Size) {
    rep.problems.push_back("a device table of " + std::to_string(count) + " slaves needs " +
                           std::to_string(count * kDevice_Entry_Size) + " bytes; the EtherCAT image has " +
                           std::to_string(image.size()));
    count = image.size() / kDevice_Entry_Size;
  }
  rep.slave_count = count;
  TImage_Decoder dec(image, base, rep);
  for (std::size_t i = 0; i < count; ++i) dec.Device(i);
  return rep;
}

}  // namespace cfq
