#pragma once
// Small builders for the project files the compiler tests feed in.

#include <string>
#include <vector>

#include "support/test_support.h"

namespace cfq::test {

// "05 00 0A" -> the three bytes.
std::string Hex_Bytes(const std::string& spaced);

std::string Modbus_File(const std::vector<std::string>& read_rows, const std::vector<std::string>& write_rows);

std::string Entry(const std::string& index, const std::string& subindex, const std::string& datatype,
                  const std::string& bit_len, const std::string& position = "0", const std::string& start_bit = "0");
std::string Pdo(const std::string& index, const std::vector<std::string>& entries, const std::string& list_item = "ProcessData_Input");

struct TSlave_Spec {
  std::string enable = "True";
  std::string ids = "<Vendor_ID>0x2</Vendor_ID><Product_Code>0x3</Product_Code>"
                    "<Revision_Number>0x4</Revision_Number><Node_Address>1001</Node_Address>";
  std::string confs = "<ProcessData_Conf/><Mailbox_Conf/>";
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::string coe;  // whole CoE element, or nothing
  std::string extra;
};
std::string Slave(const TSlave_Spec& s);
std::string EtherCAT_File(const std::vector<std::string>& slaves);

// A CoE element with the nine flags at "0" and the given parts.
std::string CoE(const std::string& eds, const std::vector<std::string>& objects, const std::vector<std::string>& init_cmds,
                const std::string& sdo_info = "0");
std::string CoE_Object(const std::string& enable, const std::string& access = "RW", const std::string& on_change = "0",
                       const std::string& on_cmd = "0", const std::string& on_timer = "0");
std::string Init_Cmd(const std::string& index, const std::string& subindex, const std::string& data);

}  // namespace cfq::test
