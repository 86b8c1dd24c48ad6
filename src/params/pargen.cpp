/*
 * Reads, checks and writes the general parameters as flat XML, with one element per field under a
 * Par_Gen root. kFields, indexed by TParGen_Field, gives each field its element name, default text
 * and whether it is a flag, so loading, saving and the accessors follow one order. Load_ParGen
 * starts from the defaults and overwrites only the fields it can read. Controllo_Dati returns 0 or
 * the message number of the first failure. ParGen_Xml writes every field back, and Save_ParGen
 * stores the result through Write_File_Atomic.
 */
#include "params/pargen.h"

#include "common/helpers.h"
#include "common/atomic_file.h"
#include "common/text_util.h"
#include "common/xml_doc.h"

namespace cfq {

namespace {

struct TField_Def {
  const char* element;
  const char* def;
  bool flag;
};

// The entries follow the order of TParGen_Field, because fields are looked up by their enum value.
constexpr std::array<TField_Def, ParGen_Field_Count> kFields = {{
    {"Eth_Conn_Device_Name", "", false},
    {"Eth_Conn_DHCP_Cable", "0", true},
    {"Eth_Conn_DHCP_WiFi", "0", true},
    {"Eth_Conn_Enable_DNS", "0", true},
    {"Eth_Conn_Primary_DNS1", "8", false},
    {"Eth_Conn_Primary_DNS2", "8", false},
    {"Eth_Conn_Primary_DNS3", "8", false},
    {"Eth_Conn_Primary_DNS4", "8", false},
    {"Eth_Conn_Secondary_DNS1", "8", false},
    {"Eth_Conn_Secondary_DNS2", "8", false},
    {"Eth_Conn_Secondary_DNS3", "8", false},
    {"Eth_Conn_Secondary_DNS4", "8", false},
    {"ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT", "0", true},
    {"ETHERCAT_MASTER_AUTO_RESET_ON_FAILS", "0", true},
    {"Modbus_TCP_Master_IP1", "192", false},
    {"Modbus_TCP_Master_IP2", "168", false},
    {"Modbus_TCP_Master_IP3", "0", false},
    {"Modbus_TCP_Master_IP4", "5", false},
    {"Modbus_TCP_Master_SM1", "255", false},
    {"Modbus_TCP_Master_SM2", "255", false},
    {"Modbus_TCP_Master_SM3", "255", false},
    {"Modbus_TCP_Master_SM4", "0", false},
    {"Modbus_TCP_Master_GAT1", "192", false},
    {"Modbus_TCP_Master_GAT2", "168", false},
    {"Modbus_TCP_Master_GAT3", "0", false},
    {"Modbus_TCP_Master_GAT4", "1", false},
    {"Modbus_TCP_Master_EN_GAT", "0", true},
    {"Modbus_TCP_Master_TimeOut", "1000", false},
    {"Modbus_TCP_Master_Cyclic", "100", false},
    {"PLC_ENABLE", "0", true},
    {"PLC_TYPE", "Local", false},
}};

struct TRange_Check {
  TParGen_Field field;
  int low, high;
  int message;
};

}  // namespace

const char* ParGen_Element(TParGen_Field f) { return kFields[static_cast<std::size_t>(f)].element; }
bool ParGen_Is_Flag(TParGen_Field f) { return kFields[static_cast<std::size_t>(f)].flag; }

TParGen ParGen_Defaults() {
  TParGen p;
  for (int f = 0; f < ParGen_Field_Count; ++f) p.Value[static_cast<std::size_t>(f)] = kFields[static_cast<std::size_t>(f)].def;
  return p;
}

TParGen Load_ParGen(const std::filesystem::path& file) {
  TParGen p = ParGen_Defaults();
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, yields the defaults without an
  // error.
  if (!std::filesystem::exists(file, ec)) return p;
  pugi::xml_document doc;
  Load_Xml_File(doc, file);
  pugi::xml_node root = Xml_Root(doc);
  for (int i = 0; i < ParGen_Field_Count; ++i) {
    const auto f = static_cast<TParGen_Field>(i);
    if (f == Eth_Conn_DHCP_WiFi) continue;  // the box is always off on this converter
    pugi::xml_node e = Xml_Child(root, kFields[static_cast<std::size_t>(i)].element);
    if (!e) continue;
    std::string text;
    try {
      text = Xml_Text(e);
    } catch (const TXml_Error&) {
      continue;  // each field is read on its own; a broken one keeps its default
    }
    if (ParGen_Is_Flag(f)) {
      // A flag is on only when its text is exactly "1".
      p.Set_Flag(f, text == "1");
    } else if (f == PLC_TYPE) {
      // An unknown PLC type falls back to the first item; a match stores the item's own spelling,
      // whatever the case in the file.
      p[f] = PLC_Type_Items[0];
      for (const char* item : PLC_Type_Items)
        if (Equal_Ignoring_Case(text, item)) {
          p[f] = item;
          break;
        }
    } else {
      p[f] = text;
    }
  }
  return p;
}

int Controllo_Dati(const TParGen& p) {
  auto in_range = [&](TParGen_Field f, int low, int high) {
    // Text that is not a number reads as -1, so it fails every range starting at 0.
    const int v = Text_To_Int(p[f], -1);
    return v >= low && v <= high;
  };
  // Checks four consecutive fields, so the four octets must stay adjacent in the enum. The message
  // number grows with the failing octet: an out-of-range third Modbus IP octet gives 1065 + 2 =
  // 1067.
  auto octets = [&](TParGen_Field first, int first_message) {
    for (int k = 0; k < 4; ++k)
      if (!in_range(static_cast<TParGen_Field>(first + k), 0, 255)) return first_message + k;
    return 0;
  };
  // The converter keeps 31 characters of the host name; a longer one would be cut silently.
  std::size_t characters = 0;
  for (const char c : p[Eth_Conn_Device_Name]) {
    const auto b = static_cast<unsigned char>(c);
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so each character counts once; for example
    // "é" is two bytes but one character, and a four-byte character counts as two.
    if ((b & 0xC0) != 0x80) ++characters;
    if (b >= 0xF0) ++characters;  // stored as two 16-bit units
  }
  if (characters > kMax_Device_Name) return 2116;
  int m = 0;
  // The DNS octets are checked only when DNS is enabled, and the gateway octets only when the
  // gateway is enabled.
  if (p.Flag(Eth_Conn_Enable_DNS)) {
    if ((m = octets(Eth_Conn_Primary_DNS1, 1051))) return m;
    if ((m = octets(Eth_Conn_Secondary_DNS1, 1055))) return m;
  }
  if ((m = octets(Modbus_TCP_Master_IP1, 1065))) return m;
  if ((m = octets(Modbus_TCP_Master_SM1, 1069))) return m;
  if (p.Flag(Modbus_TCP_Master_EN_GAT) && (m = octets(Modbus_TCP_Master_GAT1, 1073))) return m;
  if (!in_range(Modbus_TCP_Master_TimeOut, 0, 100000)) return 1077;
  if (!in_range(Modbus_TCP_Master_Cyclic, 0, 10000)) return 1078;
  return 0;
}

std::string ParGen_Xml(const TParGen& p) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Par_Gen");
  // The comment is added after the root element, as its sibling.
  doc.append_child(pugi::node_comment).set_value("SW_VERSION = 1.000");
  for (int i = 0; i < ParGen_Field_Count; ++i) {
    const auto f = static_cast<TParGen_Field>(i);
    std::string text = p[f];
    // Always written as 0, whatever the model holds, matching Load_ParGen, which never reads this
    // field.
    if (f == Eth_Conn_DHCP_WiFi) text = "0";
    else if (ParGen_Is_Flag(f)) text = p.Flag(f) ? "1" : "0";
    root.append_child(kFields[static_cast<std::size_t>(i)].element)
        .append_child(pugi::node_pcdata)
        .set_value(text.c_str());
  }
  return Xml_To_String(doc);
}

void Save_ParGen(const std::filesystem::path& file, const TParGen& p) { Write_File_Atomic(file, ParGen_Xml(p)); }

}  // namespace cfq
