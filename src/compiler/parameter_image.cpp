/*
 * Builds the fixed-size parameter image, decodes it for display and checks it.
 * Reset_Parameter_Image makes the defaults, and Read_ParGen overlays the project XML's settings on
 * them through a TParGen_Reader. Store_Parameter_Checksum must run last, because the checksum
 * covers every byte before kOff_Checksum. Decode_Parameter_Image lists the known fields with their
 * offsets, and Nonzero_Reserved_Bytes reports nonzero bytes outside the spans in kUsed.
 */
#include "compiler/parameter_image.h"

#include <optional>

#include "common/helpers.h"
#include "common/xml_doc.h"
#include "compiler/compiler_text.h"

namespace cfq {

namespace {

constexpr std::size_t kOff_TimeOut = 32;
constexpr std::size_t kOff_Cyclic = 36;
constexpr std::size_t kOff_IP = 40;
constexpr std::size_t kOff_Mask = 44;
constexpr std::size_t kOff_Gateway = 48;
constexpr std::size_t kOff_Eth_Flags = 1256;
constexpr std::size_t kOff_Host_Name = 1300;
constexpr std::size_t kHost_Name_Chars = 31;
constexpr std::size_t kOff_Secondary_DNS = 1340;
constexpr std::size_t kOff_Primary_DNS = 1420;
constexpr std::size_t kOff_EtherCAT_Flags = 1520;
constexpr std::size_t kOff_Version = 1644;
constexpr std::size_t kOff_PLC_Address = 1756;
constexpr std::size_t kOff_PLC_Type = 1760;
constexpr std::size_t kOff_Checksum = 2044;

// Bytes that hold a value; every other byte is reserved and stays 0.
struct TSpan {
  std::size_t offset, width;
};
// Every byte written must fall in one of these spans, or Nonzero_Reserved_Bytes reports it. For
// example, {32, 26} runs through the two bytes at 56, and {1300, 44} covers both the host name and
// the secondary DNS.
constexpr TSpan kUsed[] = {{0, 16},    {32, 26},  {196, 4},  {436, 8},   {1256, 2},
                           {1300, 44}, {1420, 4}, {1520, 4}, {1636, 16}, {1756, 8},
                           {2044, 4}};

class TParGen_Reader {
 public:
  explicit TParGen_Reader(pugi::xml_node root) : root_(root) {}

  // The element's text; nothing when it is missing or holds more than a text.
  std::optional<std::string> Text(const char* name) const {
    pugi::xml_node n = Xml_Child(root_, name);
    if (!n) return std::nullopt;
    try {
      return Xml_Text(n);
    } catch (const TXml_Error&) {
      return std::nullopt;
    }
  }
  // Only the exact text 1 sets a flag; "true" or " 1" does not.
  bool Flag(const char* name) const { return Text(name).value_or("") == "1"; }
  std::int32_t Number(const char* name, std::int32_t def) const {
    auto t = Text(name);
    return t ? Text_To_Int(*t, def) : def;
  }
  // Reads elements named by the prefix plus 1 to 4, such as Eth_Conn_Primary_DNS1, into
  // consecutive bytes. Each missing element takes its own default.
  void Octets(TBytes& image, std::size_t offset, const char* prefix, const int (&defs)[4]) const {
    for (int i = 0; i < 4; ++i) {
      const std::string name = prefix + std::to_string(i + 1);
      Put_U8(image, offset + static_cast<std::size_t>(i),
             static_cast<std::uint32_t>(Number(name.c_str(), defs[i])));
    }
  }

 private:
  pugi::xml_node root_;
};

std::string Octet_Text(const TBytes& b, std::size_t pos) {
  return std::to_string(Get_U8(b, pos)) + "." + std::to_string(Get_U8(b, pos + 1)) + "." +
         std::to_string(Get_U8(b, pos + 2)) + "." + std::to_string(Get_U8(b, pos + 3));
}

// Fixed width with leading zeros: 0x100 with 8 digits gives 0x00000100.
std::string Hex_Text(std::uint32_t v, int digits) {
  static const char* d = "0123456789ABCDEF";
  std::string s = "0x";
  for (int i = digits - 1; i >= 0; --i) s.push_back(d[(v >> (4 * i)) & 0xF]);
  return s;
}

}  // namespace

TBytes Reset_Parameter_Image() {
  TBytes image(kParameter_Image_Size, '\0');
  Put_U32(image, 0, 250000);
  Put_U32(image, 4, 250000);
  Put_U32(image, 8, 0);
  Put_U32(image, 12, 9600);
  const std::uint8_t ip[4] = {192, 168, 2, 205};
  const std::uint8_t mask[4] = {255, 255, 255, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    Put_U8(image, kOff_IP + i, ip[i]);
    Put_U8(image, kOff_Mask + i, mask[i]);
    // The gateway starts at all 255, which the decoder's label reads as no gateway.
    Put_U8(image, kOff_Gateway + i, 255);
  }
  Put_U16(image, 52, 10000);
  Put_U16(image, 54, 10001);
  Put_U16(image, 56, 10001);
  for (std::size_t i = 0; i < 8; ++i) Put_U8(image, 436 + i, 8);
  return image;
}

void Read_ParGen(const std::filesystem::path& file, TBytes& image) {
  // A missing file leaves `image` as it was.
  if (!std::filesystem::exists(file)) return;
  pugi::xml_document doc;
  Load_Project_Xml(doc, file);
  const TParGen_Reader r(Xml_Root(doc));

  // Writes five characters and no terminator; the rest of the field keeps its earlier bytes.
  const char version[] = "1.000";
  for (std::size_t i = 0; i < 5; ++i) Put_U8(image, kOff_Version + i, static_cast<unsigned char>(version[i]));

  const std::string name = Low_Bytes(r.Text("Eth_Conn_Device_Name").value_or(""));
  // Capped at 31 characters; the decoder reads up to 40 bytes, stopping at the first zero.
  for (std::size_t i = 0; i < name.size() && i < kHost_Name_Chars; ++i) image[kOff_Host_Name + i] = name[i];

  Put_U16(image, kOff_Eth_Flags, r.Flag("Eth_Conn_DHCP_Cable") ? 1 : 0);

  // Without DNS enabled, both servers keep their earlier bytes.
  if (r.Flag("Eth_Conn_Enable_DNS")) {
    r.Octets(image, kOff_Primary_DNS, "Eth_Conn_Primary_DNS", {8, 8, 8, 8});
    r.Octets(image, kOff_Secondary_DNS, "Eth_Conn_Secondary_DNS", {8, 8, 4, 4});
  }

  std::uint32_t ecat_flags = 0;
  if (r.Flag("PROFINET_ETHERCAT_CLEAR_DATA")) ecat_flags |= 0x100;
  if (r.Flag("ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT")) ecat_flags |= 0x100;
  if (r.Flag("ETHERCAT_MASTER_AUTO_RESET_ON_FAILS")) ecat_flags |= 0x200;
  Put_U32(image, kOff_EtherCAT_Flags, ecat_flags);

  // These octets are always written, using the file's values or the defaults given here, which
  // differ from those of Reset_Parameter_Image.
  r.Octets(image, kOff_IP, "Modbus_TCP_Master_IP", {192, 168, 0, 5});
  r.Octets(image, kOff_Mask, "Modbus_TCP_Master_SM", {255, 255, 255, 0});
  r.Octets(image, kOff_Gateway, "Modbus_TCP_Master_GAT", {192, 168, 0, 1});
  // Without the gateway enable, the gateway just read is replaced by 255.255.255.255.
  if (!r.Flag("Modbus_TCP_Master_EN_GAT"))
    for (std::size_t i = 0; i < 4; ++i) Put_U8(image, kOff_Gateway + i, 255);

  Put_U32(image, kOff_TimeOut, static_cast<std::uint32_t>(r.Number("Modbus_TCP_Master_TimeOut", 1000)));
  Put_U32(image, kOff_Cyclic, static_cast<std::uint32_t>(r.Number("Modbus_TCP_Master_Cyclic", 100)));

  // Cleared first, so the fields read 0 unless PLC_ENABLE is exactly 1.
  Put_U32(image, kOff_PLC_Address, 0);
  Put_U32(image, kOff_PLC_Type, 0);
  if (r.Flag("PLC_ENABLE")) {
    Put_U32(image, kOff_PLC_Address, kPLC_Program_Address);
    Put_U32(image, kOff_PLC_Type, static_cast<std::uint32_t>(PLC_Type_Code(r.Text("PLC_TYPE").value_or(""))));
  }
}

std::uint32_t Parameter_Image_Checksum(const TBytes& image) {
  std::uint32_t sum = 0;
  // Sums bytes 0 up to but not including kOff_Checksum in 32 bits, wrapping on overflow; a shorter
  // image sums only the bytes it has. Bytes 1, 2 and 3 with all else zero give 6.
  for (std::size_t i = 0; i < kOff_Checksum && i < image.size(); ++i) sum += Get_U8(image, i);
  return sum;
}

void Store_Parameter_Checksum(TBytes& image) {
  // Any write to the summed bytes after this makes the stored value stale.
  Put_U32(image, kOff_Checksum, Parameter_Image_Checksum(image));
}

std::vector<TImage_Field> Decode_Parameter_Image(const TBytes& b) {
  std::vector<TImage_Field> f;
  auto number = [&](const char* key, const char* label, std::size_t off, std::size_t width) {
    std::uint32_t v = width == 1 ? Get_U8(b, off) : width == 2 ? Get_U16(b, off) : Get_U32(b, off);
    f.push_back({key, label, off, width, TField_Kind::Number, v, std::to_string(v)});
  };
  auto hex = [&](const char* key, const char* label, std::size_t off, std::size_t width) {
    std::uint32_t v = width == 2 ? Get_U16(b, off) : Get_U32(b, off);
    f.push_back({key, label, off, width, TField_Kind::Hex, v, Hex_Text(v, width == 2 ? 4 : 8)});
  };
  auto octets = [&](const char* key, const char* label, std::size_t off) {
    f.push_back({key, label, off, 4, TField_Kind::Octets, 0, Octet_Text(b, off)});
  };
  auto text = [&](const char* key, const char* label, std::size_t off, std::size_t width) {
    std::string s;
    // Stops at the first zero byte or at `width`.
    for (std::size_t i = 0; i < width && b[off + i] != '\0'; ++i) s.push_back(b[off + i]);
    f.push_back({key, label, off, width, TField_Kind::Text, 0, s});
  };
  number("fixed_0", "Fixed value", 0, 4);
  number("fixed_4", "Fixed value", 4, 4);
  number("fixed_8", "Fixed value", 8, 4);
  number("fixed_12", "Fixed value", 12, 4);
  number("modbus_timeout_ms", "Modbus TCP master time-out (ms)", kOff_TimeOut, 4);
  number("modbus_cyclic_delay_ms", "Modbus TCP master cyclic delay (ms)", kOff_Cyclic, 4);
  octets("modbus_ip_address", "Modbus TCP master IP address", kOff_IP);
  octets("modbus_subnet_mask", "Modbus TCP master subnet mask", kOff_Mask);
  octets("modbus_gateway", "Modbus TCP master gateway (255.255.255.255: none)", kOff_Gateway);
  number("fixed_52", "Fixed value", 52, 2);
  number("fixed_54", "Fixed value", 54, 2);
  number("fixed_56", "Fixed value", 56, 2);
  hex("modbus_table_address", "Address of the Modbus rule table", kParameter_Off_Modbus_Table, 4);
  {
    std::string s;
    // The eight bytes at 436, joined by single spaces: "8 8 8 8 8 8 8 8" after a reset.
    for (std::size_t i = 0; i < 8; ++i) s.append(i ? " " : "").append(std::to_string(Get_U8(b, 436 + i)));
    f.push_back({"fixed_436", "Fixed values", 436, 8, TField_Kind::Bytes, 0, s});
  }
  hex("ethernet_flags", "Ethernet flags (bit 0: DHCP on the cable)", kOff_Eth_Flags, 2);
  text("host_name", "Device host name", kOff_Host_Name, 40);
  octets("secondary_dns", "Secondary DNS server", kOff_Secondary_DNS);
  octets("primary_dns", "Primary DNS server", kOff_Primary_DNS);
  hex("ethercat_flags", "EtherCAT master flags (0x100 clear data on fault, 0x200 auto reset)",
      kOff_EtherCAT_Flags, 4);
  hex("ethercat_image_address", "Address of the EtherCAT image", kParameter_Off_EtherCAT_Image, 4);
  number("ethercat_slave_count", "Number of EtherCAT slaves", kParameter_Off_Slave_Count, 4);
  text("version", "Configuration format version", kOff_Version, 8);
  hex("plc_program_address", "PLC program address (0: no PLC)", kOff_PLC_Address, 4);
  number("plc_type", "PLC type (1 Local, 2 Remote, 3 Local + Remote)", kOff_PLC_Type, 4);
  hex("checksum", "Checksum", kOff_Checksum, 4);
  return f;
}

// Marks each span's bytes, then returns the ascending offsets of unmarked nonzero bytes. The spans
// must lie within kParameter_Image_Size.
std::vector<std::size_t> Nonzero_Reserved_Bytes(const TBytes& image) {
  std::vector<bool> used(kParameter_Image_Size, false);
  for (const TSpan& s : kUsed)
    for (std::size_t i = 0; i < s.width; ++i) used[s.offset + i] = true;
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < kParameter_Image_Size && i < image.size(); ++i)
    if (!used[i] && image[i] != '\0') r.push_back(i);
  return r;
}

}  // namespace cfq
