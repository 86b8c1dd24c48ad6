/*
 * Compiles projects that hold only a ParGen.xml parameter file, or no file at all, and checks the
 * 2048-byte parameter image in bank1. The empty project gives a reset image, and the fields read
 * from the file change it. The word at 2044 holds the sum of bytes 0 to 2043, which FieldRules
 * recomputes for every case. The cases cover the empty project, the dialog's default file, how
 * single fields are read and fall back, and that the root element's name is ignored.
 */
#include <gtest/gtest.h>

#include "compiler/bank_format.h"
#include "compiler/compiler.h"
#include "compiler/compiler_test_support.h"

namespace cfq {
namespace {

using test::Hex_Bytes;

// Wraps the children in a Par_Gen root and adds the same SW_VERSION comment that the Modbus
// builder writes.
std::string ParGen(const std::string& children) { return "<Par_Gen>" + children + "</Par_Gen>\n<!--SW_VERSION = 1.000-->\n"; }

// The file the parameters dialog writes when OK is pressed on its defaults.
const char* kDialog_Defaults =
    "<Eth_Conn_Device_Name></Eth_Conn_Device_Name><Eth_Conn_DHCP_Cable>0</Eth_Conn_DHCP_Cable>"
    "<Eth_Conn_DHCP_WiFi>0</Eth_Conn_DHCP_WiFi><Eth_Conn_Enable_DNS>0</Eth_Conn_Enable_DNS>"
    "<Eth_Conn_Primary_DNS1>8</Eth_Conn_Primary_DNS1><Eth_Conn_Primary_DNS2>8</Eth_Conn_Primary_DNS2>"
    "<Eth_Conn_Primary_DNS3>8</Eth_Conn_Primary_DNS3><Eth_Conn_Primary_DNS4>8</Eth_Conn_Primary_DNS4>"
    "<Eth_Conn_Secondary_DNS1>8</Eth_Conn_Secondary_DNS1><Eth_Conn_Secondary_DNS2>8</Eth_Conn_Secondary_DNS2>"
    "<Eth_Conn_Secondary_DNS3>8</Eth_Conn_Secondary_DNS3><Eth_Conn_Secondary_DNS4>8</Eth_Conn_Secondary_DNS4>"
    "<ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT>0</ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT>"
    "<ETHERCAT_MASTER_AUTO_RESET_ON_FAILS>0</ETHERCAT_MASTER_AUTO_RESET_ON_FAILS>"
    "<Modbus_TCP_Master_IP1>192</Modbus_TCP_Master_IP1><Modbus_TCP_Master_IP2>168</Modbus_TCP_Master_IP2>"
    "<Modbus_TCP_Master_IP3>0</Modbus_TCP_Master_IP3><Modbus_TCP_Master_IP4>5</Modbus_TCP_Master_IP4>"
    "<Modbus_TCP_Master_SM1>255</Modbus_TCP_Master_SM1><Modbus_TCP_Master_SM2>255</Modbus_TCP_Master_SM2>"
    "<Modbus_TCP_Master_SM3>255</Modbus_TCP_Master_SM3><Modbus_TCP_Master_SM4>0</Modbus_TCP_Master_SM4>"
    "<Modbus_TCP_Master_GAT1>192</Modbus_TCP_Master_GAT1><Modbus_TCP_Master_GAT2>168</Modbus_TCP_Master_GAT2>"
    "<Modbus_TCP_Master_GAT3>0</Modbus_TCP_Master_GAT3><Modbus_TCP_Master_GAT4>1</Modbus_TCP_Master_GAT4>"
    "<Modbus_TCP_Master_EN_GAT>0</Modbus_TCP_Master_EN_GAT><Modbus_TCP_Master_TimeOut>1000</Modbus_TCP_Master_TimeOut>"
    "<Modbus_TCP_Master_Cyclic>100</Modbus_TCP_Master_Cyclic><PLC_ENABLE>0</PLC_ENABLE><PLC_TYPE>Local</PLC_TYPE>";

// Even with no files, the compiler returns full-size banks.
TEST(ParameterImage, EmptyProjectGivesTheResetImage) {
  test::TTemp_Dir dir;
  const TCompile_Result r = Compile_Configuration(dir.path());
  const std::string& b = r.bank1;
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(b.substr(0, 16), Hex_Bytes("90 D0 03 00 90 D0 03 00 00 00 00 00 80 25 00 00"));
  EXPECT_EQ(b.substr(40, 12), Hex_Bytes("C0 A8 02 CD FF FF FF 00 FF FF FF FF"));
  EXPECT_EQ(b.substr(52, 6), Hex_Bytes("10 27 11 27 11 27"));
  EXPECT_EQ(b.substr(436, 8), std::string(8, '\x08'));
  EXPECT_EQ(b.substr(196, 4), Hex_Bytes("00 00 08 00"));
  EXPECT_EQ(b.substr(1636, 4), Hex_Bytes("00 80 08 00"));
  EXPECT_EQ(b.substr(1644, 8), std::string(8, '\0'));
  EXPECT_EQ(b.substr(2044, 4), Hex_Bytes("12 0E 00 00"));
  // 3602 is 0x0E12, the little-endian word 12 0E 00 00 at 2044. With no rule or device file, bank2
  // stays all zero.
  EXPECT_EQ(r.checksum, 3602u);
  EXPECT_EQ(r.bank2, std::string(32768, '\0'));
}

TEST(ParameterImage, DialogDefaults) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "ParGen.xml", ParGen(kDialog_Defaults));
  const TCompile_Result r = Compile_Configuration(dir.path());
  EXPECT_EQ(r.bank1.substr(40, 12), Hex_Bytes("C0 A8 00 05 FF FF FF 00 FF FF FF FF"));
  EXPECT_EQ(r.bank1.substr(32, 8), Hex_Bytes("E8 03 00 00 64 00 00 00"));
  // The "1.000" from the trailing SW_VERSION comment is stored at 1644, zero-padded to 8 bytes;
  // the empty project leaves those bytes zero.
  EXPECT_EQ(r.bank1.substr(1644, 8), Hex_Bytes("31 2E 30 30 30 00 00 00"));
  // The secondary DNS stays 0 because Eth_Conn_Enable_DNS is 0.
  EXPECT_EQ(r.bank1.substr(1340, 4), std::string(4, '\0'));
  // 3974 is 0x0F86, which matches the word at 2044.
  EXPECT_EQ(r.checksum, 3974u);
  EXPECT_EQ(r.bank1.substr(2044, 4), Hex_Bytes("86 0F 00 00"));
}

struct TField_Case {
  const char* name;
  std::string children;
  std::size_t offset;
  std::string bytes;
};

TEST(ParameterImage, FieldRules) {
  const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const TField_Case cases[] = {
      {"gateway disabled", "<Modbus_TCP_Master_GAT1>10</Modbus_TCP_Master_GAT1><Modbus_TCP_Master_GAT2>0</Modbus_TCP_Master_GAT2>"
       "<Modbus_TCP_Master_GAT3>0</Modbus_TCP_Master_GAT3><Modbus_TCP_Master_GAT4>1</Modbus_TCP_Master_GAT4>"
       "<Modbus_TCP_Master_EN_GAT>0</Modbus_TCP_Master_EN_GAT>", 48, Hex_Bytes("FF FF FF FF")},
      {"gateway enabled", "<Modbus_TCP_Master_GAT1>10</Modbus_TCP_Master_GAT1><Modbus_TCP_Master_GAT2>0</Modbus_TCP_Master_GAT2>"
       "<Modbus_TCP_Master_GAT3>0</Modbus_TCP_Master_GAT3><Modbus_TCP_Master_GAT4>1</Modbus_TCP_Master_GAT4>"
       "<Modbus_TCP_Master_EN_GAT>1</Modbus_TCP_Master_EN_GAT>", 48, Hex_Bytes("0A 00 00 01")},
      {"gateway defaults", "<Modbus_TCP_Master_EN_GAT>1</Modbus_TCP_Master_EN_GAT>", 48, Hex_Bytes("C0 A8 00 01")},
      {"DNS octet kept to 8 bits", "<Eth_Conn_Enable_DNS>1</Eth_Conn_Enable_DNS><Eth_Conn_Primary_DNS1>300</Eth_Conn_Primary_DNS1>",
       1420, Hex_Bytes("2C 08 08 08")},
      {"secondary DNS defaults", "<Eth_Conn_Enable_DNS>1</Eth_Conn_Enable_DNS>", 1340, Hex_Bytes("08 08 04 04")},
      {"DNS disabled", "<Eth_Conn_Enable_DNS>true</Eth_Conn_Enable_DNS><Eth_Conn_Primary_DNS1>1</Eth_Conn_Primary_DNS1>",
       1420, Hex_Bytes("00 00 00 00")},
      {"host name of 40 characters", "<Eth_Conn_Device_Name>" + name40 + "</Eth_Conn_Device_Name>", 1300,
       name40.substr(0, 31) + std::string(9, '\0')},
      {"host name low bytes", "<Eth_Conn_Device_Name>h\xC3\xA9 \xE2\x82\xAC</Eth_Conn_Device_Name>", 1300,
       Hex_Bytes("68 E9 20 AC 00")},
      {"DHCP", "<Eth_Conn_DHCP_Cable>1</Eth_Conn_DHCP_Cable>", 1256, Hex_Bytes("01 00")},
      {"DHCP flag is exact", "<Eth_Conn_DHCP_Cable> 1</Eth_Conn_DHCP_Cable>", 1256, Hex_Bytes("00 00")},
      {"EtherCAT flags", "<PROFINET_ETHERCAT_CLEAR_DATA>1</PROFINET_ETHERCAT_CLEAR_DATA>"
       "<ETHERCAT_MASTER_AUTO_RESET_ON_FAILS>1</ETHERCAT_MASTER_AUTO_RESET_ON_FAILS>", 1520, Hex_Bytes("00 03 00 00")},
      {"PLC Remote", "<PLC_ENABLE>1</PLC_ENABLE><PLC_TYPE>Remote</PLC_TYPE>", 1756, Hex_Bytes("00 00 0E 00 02 00 00 00")},
      {"PLC type is case-sensitive", "<PLC_ENABLE>1</PLC_ENABLE><PLC_TYPE>remote</PLC_TYPE>", 1756,
       Hex_Bytes("00 00 0E 00 00 00 00 00")},
      {"PLC without type", "<PLC_ENABLE>1</PLC_ENABLE>", 1756, Hex_Bytes("00 00 0E 00 00 00 00 00")},
      {"PLC disabled", "<PLC_ENABLE>0</PLC_ENABLE><PLC_TYPE>Local + Remote</PLC_TYPE>", 1756, std::string(8, '\0')},
      {"time-out as hex, cyclic bad", "<Modbus_TCP_Master_TimeOut>$10</Modbus_TCP_Master_TimeOut>"
       "<Modbus_TCP_Master_Cyclic>12 </Modbus_TCP_Master_Cyclic>", 32, Hex_Bytes("10 00 00 00 64 00 00 00")},
      {"element with children gives the default", "<Modbus_TCP_Master_IP1><x/>7</Modbus_TCP_Master_IP1>", 40,
       Hex_Bytes("C0 A8 00 05")},
      {"first of two elements wins", "<Modbus_TCP_Master_IP4>9</Modbus_TCP_Master_IP4><Modbus_TCP_Master_IP4>8</Modbus_TCP_Master_IP4>",
       40, Hex_Bytes("C0 A8 00 09")},
  };
  // With PLC_ENABLE set to 1, byte 1758 becomes 0x0E, and 1760 is 2 only for the exact type
  // "Remote". With PLC disabled, all eight bytes stay 0 whatever the type.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTemp_Dir dir;
    test::Write_Bytes(dir / "ParGen.xml", ParGen(c.children));
    const TCompile_Result r = Compile_Configuration(dir.path());
    EXPECT_EQ(r.bank1.substr(c.offset, c.bytes.size()), c.bytes);
    // Recomputes the checksum as the byte sum over 0 to 2043 in a 32-bit word. Every field change
    // must therefore leave the stored word matching.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 2044; ++i) sum += static_cast<unsigned char>(r.bank1[i]);
    EXPECT_EQ(Get_U32(r.bank1, 2044), sum);
  }
}

TEST(ParameterImage, RootNameIsNotChecked) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "ParGen.xml", "<?xml version=\"1.0\"?><Other><Modbus_TCP_Master_IP4>7</Modbus_TCP_Master_IP4></Other>");
  // Byte 43 is the fourth IP octet, so IP4 is read even though the root is Other and an XML
  // declaration comes first.
  EXPECT_EQ(Compile_Configuration(dir.path()).bank1[43], 7);
}

}  // namespace
}  // namespace cfq
