/*
 * Builds the text of the project files that the compiler tests write into a temporary directory: a
 * Modbus rule file with read and write rows, and an EtherCAT master file whose devices are nested
 * from entries, PDOs, CoE objects and init commands. Each builder only concatenates strings, so
 * callers compose them bottom-up, Entry into Pdo into TSlave_Spec into Slave into EtherCAT_File,
 * and nothing is checked or escaped. Hex_Bytes turns spaced hex text into raw bytes for comparing
 * against compiled images.
 */
#include "compiler/compiler_test_support.h"

#include <sstream>

namespace cfq::test {

// Each whitespace-separated token is read as base 16 and cast to one char, so "E9 03" gives the
// bytes 0xE9 and 0x03. A token that is not hex makes std::stoi throw, a value above 0xFF keeps
// only its low byte, and empty input gives an empty string.
std::string Hex_Bytes(const std::string& spaced) {
  std::istringstream is(spaced);
  std::string out, tok;
  while (is >> tok) out.push_back(static_cast<char>(std::stoi(tok, nullptr, 16)));
  return out;
}

std::string Modbus_File(const std::vector<std::string>& read_rows, const std::vector<std::string>& write_rows) {
  std::string s = "<PROFINET_Master_to_Modbus_TCP_Master>\n  <Modbus_Read>\n";
  // Each row string is pasted verbatim as the attributes of a self-closing row element, so it must
  // already be well-formed attribute text.
  for (const auto& r : read_rows) s += "    <row " + r + "/>\n";
  s += "  </Modbus_Read>\n  <Modbus_Write>\n";
  for (const auto& r : write_rows) s += "    <row " + r + "/>\n";
  // The SW_VERSION comment after the root element is part of the file text the tests feed in.
  s += "  </Modbus_Write>\n</PROFINET_Master_to_Modbus_TCP_Master>\n<!--SW_VERSION = 1.000-->\n";
  return s;
}

std::string Entry(const std::string& index, const std::string& subindex, const std::string& datatype,
                  const std::string& bit_len, const std::string& position, const std::string& start_bit) {
  // Original_Index and Index both get the same index text, the name is fixed and the mnemonic is
  // empty.
  return "<Entry><Original_Index>" + index + "</Original_Index><Index>" + index + "</Index><SubIndex>" + subindex +
         "</SubIndex><Name>e</Name><Datatype>" + datatype + "</Datatype><Bit_Len>" + bit_len +
         "</Bit_Len><Position>" + position + "</Position><StartBit>" + start_bit +
         "</StartBit><Mnemonic/></Entry>";
}

std::string Pdo(const std::string& index, const std::vector<std::string>& entries, const std::string& item) {
  // The item argument names the element, so the same builder serves both the input and the output
  // PDO lists. The slot fields are fixed at 0 and Fixed at 1.
  std::string s = "<" + item + "><Is_Slot>0</Is_Slot><Slot_Number>0</Slot_Number><Slot_Instance_Number>0"
                  "</Slot_Instance_Number><Fixed>1</Fixed><Mandatory>0</Mandatory><Original_Index>" + index +
                  "</Original_Index><Index>" + index + "</Index><Name>p</Name><Entry_List>";
  for (const auto& e : entries) s += e;
  return s + "</Entry_List></" + item + ">";
}

std::string Slave(const TSlave_Spec& s) {
  // Children appear in the order Enable, ids, confs, extra, the input and output PDO lists, then
  // coe. An empty ids, coe or extra string simply leaves that part out.
  std::string x = "<EtherCAT_Device><ESI_FileName>d.xml</ESI_FileName><Enable>" + s.enable + "</Enable>" + s.ids +
                  s.confs + s.extra + "<ProcessData_List_Input>";
  for (const auto& p : s.inputs) x += p;
  x += "</ProcessData_List_Input><ProcessData_List_Output>";
  for (const auto& p : s.outputs) x += p;
  return x + "</ProcessData_List_Output>" + s.coe + "</EtherCAT_Device>\n";
}

std::string EtherCAT_File(const std::vector<std::string>& slaves) {
  std::string s = "<EtherCAT_Master>\n<EtherCAT_List_Devices>\n";
  for (const auto& x : slaves) s += x;
  return s + "</EtherCAT_List_Devices>\n</EtherCAT_Master>\n";
}

std::string CoE(const std::string& eds, const std::vector<std::string>& objects, const std::vector<std::string>& init_cmds,
                const std::string& sdo_info) {
  std::string s = "<CoE><SdoInfo>" + sdo_info + "</SdoInfo>";
  // Each flag named in this list is written as 0. Only SdoInfo takes a value from the caller.
  for (const char* f : {"PdoAssign", "PdoConfig", "PdoUpload", "CompleteAccess", "SegmentedSdo", "DiagHistory",
                        "SdoUploadWithMaxLength", "TimeDistribution"})
    s += std::string("<") + f + ">0</" + f + ">";
  s += "<EdsFile>" + eds + "</EdsFile><DS402Channels/><CoE_Object_List>";
  for (const auto& o : objects) s += o;
  s += "</CoE_Object_List><InitCmd_List>";
  for (const auto& i : init_cmds) s += i;
  return s + "</InitCmd_List></CoE>";
}

std::string CoE_Object(const std::string& enable, const std::string& access, const std::string& on_change,
                       const std::string& on_cmd, const std::string& on_timer) {
  // Index, subindex, type, bit length, positions and times are fixed. Only the enable, the access
  // text and the three write-trigger flags vary.
  return "<CoE_Object><Enable>" + enable + "</Enable><Index>#x6040</Index><SubIndex>0</SubIndex><Name>o</Name>"
         "<Type>UINT</Type><BitLength>16</BitLength><BitOffset>0</BitOffset><Access>" + access +
         "</Access><PositionRead>10</PositionRead><BitAddressRead>0</BitAddressRead><TimeRead>100</TimeRead>"
         "<PositionWrite>20</PositionWrite><BitAddressWrite>0</BitAddressWrite><OnChangeWrite>" + on_change +
         "</OnChangeWrite><OnCMDWrite>" + on_cmd + "</OnCMDWrite><OnTimerWrite>" + on_timer +
         "</OnTimerWrite><TimeWrite>200</TimeWrite><Mnemonic/></CoE_Object>";
}

std::string Init_Cmd(const std::string& index, const std::string& subindex, const std::string& data) {
  return "<InitCmd><Index>" + index + "</Index><SubIndex>" + subindex + "</SubIndex><Data>" + data + "</Data></InitCmd>";
}

}  // namespace cfq::test
