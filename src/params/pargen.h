#pragma once
// The converter's own communication parameters, kept in the project file ParGen.xml.

#include <array>
#include <filesystem>
#include <string>

namespace cfq {

// The 31 values in the order the file stores them.
enum TParGen_Field : int {
  Eth_Conn_Device_Name,
  Eth_Conn_DHCP_Cable,
  Eth_Conn_DHCP_WiFi,
  Eth_Conn_Enable_DNS,
  Eth_Conn_Primary_DNS1, Eth_Conn_Primary_DNS2, Eth_Conn_Primary_DNS3, Eth_Conn_Primary_DNS4,
  Eth_Conn_Secondary_DNS1, Eth_Conn_Secondary_DNS2, Eth_Conn_Secondary_DNS3, Eth_Conn_Secondary_DNS4,
  ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT,
  ETHERCAT_MASTER_AUTO_RESET_ON_FAILS,
  Modbus_TCP_Master_IP1, Modbus_TCP_Master_IP2, Modbus_TCP_Master_IP3, Modbus_TCP_Master_IP4,
  Modbus_TCP_Master_SM1, Modbus_TCP_Master_SM2, Modbus_TCP_Master_SM3, Modbus_TCP_Master_SM4,
  Modbus_TCP_Master_GAT1, Modbus_TCP_Master_GAT2, Modbus_TCP_Master_GAT3, Modbus_TCP_Master_GAT4,
  Modbus_TCP_Master_EN_GAT,
  Modbus_TCP_Master_TimeOut,
  Modbus_TCP_Master_Cyclic,
  PLC_ENABLE,
  PLC_TYPE,
  ParGen_Field_Count
};

// The three items of the PLC type list, in list order.
inline constexpr std::array<const char*, 3> PLC_Type_Items = {"Local", "Remote", "Local + Remote"};

struct TParGen {
  std::array<std::string, ParGen_Field_Count> Value;

  std::string& operator[](TParGen_Field f) { return Value[static_cast<std::size_t>(f)]; }
  const std::string& operator[](TParGen_Field f) const { return Value[static_cast<std::size_t>(f)]; }
  // Flags are set only by exactly "1".
  bool Flag(TParGen_Field f) const { return (*this)[f] == "1"; }
  void Set_Flag(TParGen_Field f, bool on) { (*this)[f] = on ? "1" : "0"; }
};

const char* ParGen_Element(TParGen_Field f);
bool ParGen_Is_Flag(TParGen_Field f);

// Every field at the value a new project shows.
TParGen ParGen_Defaults();

// Reads ParGen.xml as the dialog shows it: a missing file gives the defaults; each element is
// looked up by name among the root's children on its own, a missing one (or one holding more
// than a text) gives its default; flags become "1"/"0"; the Wi-Fi DHCP flag is never read;
// the PLC type is matched to its list item ignoring case, else "Local". A file that is not
// well-formed throws TXml_Error naming the file and the reason.
TParGen Load_ParGen(const std::filesystem::path& file);

// Characters of the host name the converter keeps.
inline constexpr std::size_t kMax_Device_Name = 31;

// The host name length, then the 22 checks in order; returns the message index of the first
// failure, 0 when all pass.
int Controllo_Dati(const TParGen& p);

// The document as saved: root Par_Gen with the 31 children in order, then the comment
// "SW_VERSION = 1.000" at top level; no declaration; values exactly as typed.
std::string ParGen_Xml(const TParGen& p);

// Writes ParGen.xml atomically; throws TFile_Error.
void Save_ParGen(const std::filesystem::path& file, const TParGen& p);

}  // namespace cfq
