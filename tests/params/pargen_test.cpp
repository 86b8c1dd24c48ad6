/*
 * Tests the ParGen parameter set that Load_ParGen reads from and Save_ParGen writes to ParGen.xml.
 * A missing file yields the defaults, but malformed XML throws TXml_Error. Each element is read on
 * its own, and save writes every field in field order followed by a version comment.
 * Controllo_Dati returns 0 for valid values or the message number of the first failing check.
 * Saving and loading again must give back the same texts, and the demo project file must match
 * what ParGen_Xml writes, byte for byte.
 */
#include <gtest/gtest.h>

#include "common/xml_doc.h"
#include "params/pargen.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

TEST(ParGen, MissingFileGivesDialogDefaults) {
  TTemp_Dir dir;
  // A missing file is not an error and yields the same values the dialog starts with.
  TParGen p = Load_ParGen(dir / "ParGen.xml");
  const std::string ip = p[Modbus_TCP_Master_IP1] + "." + p[Modbus_TCP_Master_IP2] + "." +
                         p[Modbus_TCP_Master_IP3] + "." + p[Modbus_TCP_Master_IP4];
  EXPECT_EQ(ip, "192.168.0.5");
  EXPECT_EQ(p[Modbus_TCP_Master_SM4], "0");
  EXPECT_EQ(p[Modbus_TCP_Master_GAT4], "1");
  EXPECT_EQ(p[Eth_Conn_Secondary_DNS4], "8");
  EXPECT_EQ(p[Modbus_TCP_Master_TimeOut], "1000");
  EXPECT_EQ(p[Modbus_TCP_Master_Cyclic], "100");
  EXPECT_EQ(p[PLC_TYPE], "Local");
  EXPECT_FALSE(p.Flag(Modbus_TCP_Master_EN_GAT) || p.Flag(Eth_Conn_Enable_DNS) || p.Flag(PLC_ENABLE));
}

TEST(ParGen, SavingDefaultsWritesAllElementsInOrderWithComment) {
  TTemp_Dir dir;
  Save_ParGen(dir / "ParGen.xml", ParGen_Defaults());
  const std::string text = Read_Bytes(dir / "ParGen.xml");
  EXPECT_EQ(text.rfind("<Par_Gen>\n  <Eth_Conn_Device_Name></Eth_Conn_Device_Name>\n  <Eth_Conn_DHCP_Cable>0<", 0), 0u) << text;
  EXPECT_NE(text.find("</Par_Gen>\n<!--SW_VERSION = 1.000-->\n"), std::string::npos) << text;
  std::size_t pos = 0;
  // Each search starts where the previous tag was found, so finding every tag proves they are
  // written in field order.
  for (int i = 0; i < ParGen_Field_Count; ++i) {
    const std::string tag = std::string("<") + ParGen_Element(static_cast<TParGen_Field>(i)) + ">";
    std::size_t at = text.find(tag, pos);
    ASSERT_NE(at, std::string::npos) << tag << " missing or out of order";
    pos = at;
  }
  EXPECT_EQ(text.find("<?xml"), std::string::npos);
  EXPECT_NE(text.find("<Modbus_TCP_Master_TimeOut>1000</Modbus_TCP_Master_TimeOut>"), std::string::npos);
}

TEST(ParGen, LoadsEachElementOnItsOwn) {
  TTemp_Dir dir;
  // The root element's name is not checked.
  Write_Bytes(dir / "ParGen.xml",
              "<AnyRoot><PLC_TYPE>remote</PLC_TYPE><Modbus_TCP_Master_IP4> 7</Modbus_TCP_Master_IP4>"
              "<Eth_Conn_DHCP_WiFi>1</Eth_Conn_DHCP_WiFi><Modbus_TCP_Master_EN_GAT>true</Modbus_TCP_Master_EN_GAT>"
              "<PLC_ENABLE>1</PLC_ENABLE><Eth_Conn_Device_Name>a<b/></Eth_Conn_Device_Name>"
              "<Modbus_TCP_Master_IP4>9</Modbus_TCP_Master_IP4></AnyRoot>");
  TParGen p = Load_ParGen(dir / "ParGen.xml");
  // PLC_TYPE is stored in its standard spelling, and a text that is no known type, as in the
  // second file, gives "Local".
  EXPECT_EQ(p[PLC_TYPE], "Remote");
  EXPECT_EQ(p[Modbus_TCP_Master_IP4], " 7") << "first match wins, text unchanged";
  EXPECT_EQ(p[Modbus_TCP_Master_IP1], "192") << "missing element keeps its default";
  EXPECT_FALSE(p.Flag(Eth_Conn_DHCP_WiFi)) << "never read";
  EXPECT_FALSE(p.Flag(Modbus_TCP_Master_EN_GAT)) << "only \"1\" sets a flag";
  EXPECT_TRUE(p.Flag(PLC_ENABLE));
  EXPECT_EQ(p[Eth_Conn_Device_Name], "") << "a field holding more than text keeps its default";

  Write_Bytes(dir / "ParGen.xml", "<Par_Gen><PLC_TYPE>Remote PLC</PLC_TYPE></Par_Gen>");
  EXPECT_EQ(Load_ParGen(dir / "ParGen.xml")[PLC_TYPE], "Local");
}

TEST(ParGen, MalformedFileIsAnError) {
  TTemp_Dir dir;
  Write_Bytes(dir / "ParGen.xml", "<Par_Gen><PLC_TYPE>Local</PLC_TYPE></Par_Gen><x/>");
  EXPECT_THROW(Load_ParGen(dir / "ParGen.xml"), TXml_Error);
}

// Each case starts from the defaults, sets the DNS and gateway flags and changes one field, then
// expects 0 or that field's message number. DNS fields are checked only with DNS enabled and
// gateway fields only with the gateway enabled. Address parts must lie in 0..255, the time-out may
// reach 100000, the cyclic time must be a non-negative number, and a hexadecimal text counts as a
// number.
TEST(ParGen, DataChecks) {
  struct TCase {
    const char* name;
    TParGen_Field field;
    const char* value;
    bool dns, gateway;
    int message;
  };
  const TCase cases[] = {
      {"defaults_pass", Eth_Conn_Device_Name, "", false, false, 0},
      {"dns_300_disabled_ok", Eth_Conn_Primary_DNS3, "300", false, false, 0},
      {"dns_300_enabled_primary3", Eth_Conn_Primary_DNS3, "300", true, false, 1053},
      {"dns_enabled_secondary1", Eth_Conn_Secondary_DNS1, "x", true, false, 1055},
      {"dns_enabled_secondary4", Eth_Conn_Secondary_DNS4, "-1", true, false, 1058},
      {"ip1", Modbus_TCP_Master_IP1, "256", false, false, 1065},
      {"mask4_256", Modbus_TCP_Master_SM4, "256", false, false, 1072},
      {"gateway_off_not_checked", Modbus_TCP_Master_GAT2, "abc", false, false, 0},
      {"gateway_on", Modbus_TCP_Master_GAT2, "abc", false, true, 1074},
      {"timeout_max", Modbus_TCP_Master_TimeOut, "100000", false, false, 0},
      {"timeout_over", Modbus_TCP_Master_TimeOut, "100001", false, false, 1077},
      {"cyclic_negative", Modbus_TCP_Master_Cyclic, "-1", false, false, 1078},
      {"cyclic_text", Modbus_TCP_Master_Cyclic, "abc", false, false, 1078},
      {"hex_accepted", Modbus_TCP_Master_IP2, "0xFF", false, false, 0},
  };
  for (const TCase& c : cases) {
    TParGen p = ParGen_Defaults();
    p.Set_Flag(Eth_Conn_Enable_DNS, c.dns);
    p.Set_Flag(Modbus_TCP_Master_EN_GAT, c.gateway);
    p[c.field] = c.value;
    EXPECT_EQ(Controllo_Dati(p), c.message) << c.name;
  }
  // The first failure in check order wins.
  TParGen p = ParGen_Defaults();
  p[Modbus_TCP_Master_Cyclic] = "x";
  p[Modbus_TCP_Master_SM1] = "x";
  // The subnet mask is checked before the cyclic time, so 1069 comes back rather than the cyclic
  // time's 1078.
  EXPECT_EQ(Controllo_Dati(p), 1069);
}

// Spaces and the characters <, > and & survive the file unchanged. Saving does not run the checks,
// so an out-of-range "300" is written and read back as it was.
TEST(ParGen, RoundTripKeepsTypedTexts) {
  TTemp_Dir dir;
  TParGen p = ParGen_Defaults();
  p[Eth_Conn_Device_Name] = " gw<1>&2 ";
  p[Eth_Conn_Primary_DNS1] = "300";
  p[PLC_TYPE] = "Local + Remote";
  p.Set_Flag(ETHERCAT_MASTER_AUTO_RESET_ON_FAILS, true);
  Save_ParGen(dir / "ParGen.xml", p);
  TParGen r = Load_ParGen(dir / "ParGen.xml");
  EXPECT_EQ(r.Value, p.Value);
}

TEST(ParGen, DemoProjectIsWhatTheDialogWrites) {
  const auto demo = std::filesystem::path(CFQ_SOURCE_DIR) / "examples" / "Demo" / "ParGen.xml";
  const TParGen p = Load_ParGen(demo);
  EXPECT_EQ(Controllo_Dati(p), 0);
  // Loading the demo and writing it again must reproduce the file exactly.
  EXPECT_EQ(Read_Bytes(demo), ParGen_Xml(p));
}

}  // namespace
}  // namespace cfq
