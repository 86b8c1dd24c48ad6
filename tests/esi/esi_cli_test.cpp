#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "esi_test_util.h"
#include "support/test_support.h"

namespace cfq {
namespace {

std::string Cli() { return std::string("'") + CFQ_CLI_PATH + "'"; }

TEST(Esi_Cli, ListsVendorDevicesAndModules) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "mods" / "m.xml", "<EtherCATModule><Modules><Module/><Module/></Modules></EtherCATModule>");
  test::Write_Bytes(dir / "dev.xml", test::Esi_Doc(R"(
      <Groups><Group><Type>DigIn</Type><Name>Inputs</Name></Group></Groups>
      <Devices>
        <Device><Type ProductCode="#x03ea3052" RevisionNo="#x00100000">EL1002</Type>
          <Name LcId="1031">Klemme</Name><Name LcId="1033">Two inputs</Name><GroupType>DigIn</GroupType>
          <TxPdo Sm="3"><Index>#x1a00</Index></TxPdo><TxPdo><Index>#x1a01</Index></TxPdo></Device>
        <Device><Type>K2</Type><Name>Coupler</Name><Slots><Slot/></Slots>
          <Profile><Dictionary><Objects><Object/></Objects></Dictionary></Profile><RxPdo/></Device>
      </Devices>)", "<InfoReference>MODS\\m.xml</InfoReference>"));

  std::string out;
  ASSERT_EQ(test::Run_Command(Cli() + " esi '" + (dir / "dev.xml").string() + "'", out), 0) << out;
  EXPECT_NE(out.find("Maker"), std::string::npos) << out;
  EXPECT_NE(out.find("[0] Two inputs"), std::string::npos) << out;
  EXPECT_NE(out.find("product code #x03ea3052  revision #x00100000  group DigIn"), std::string::npos) << out;
  EXPECT_NE(out.find("Modules: 2"), std::string::npos) << out;

  ASSERT_EQ(test::Run_Command(Cli() + " esi --json '" + (dir / "dev.xml").string() + "'", out), 0) << out;
  const nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["vendor"]["id"], "#x2");
  ASSERT_EQ(j["devices"].size(), 2u);
  EXPECT_EQ(j["devices"][0]["name"], "Two inputs");
  EXPECT_EQ(j["devices"][0]["product_code"], "#x03ea3052");
  EXPECT_EQ(j["devices"][0]["txpdo"], 2);
  EXPECT_EQ(j["devices"][0]["group_type"], "DigIn");
  EXPECT_EQ(j["devices"][0]["slots"], false);
  EXPECT_EQ(j["devices"][1]["index"], 1);
  EXPECT_EQ(j["devices"][1]["slots"], true);
  EXPECT_EQ(j["devices"][1]["dictionary"], true);
  EXPECT_EQ(j["devices"][1]["rxpdo"], 1);
  EXPECT_EQ(j["groups"][0]["type"], "DigIn");
  EXPECT_EQ(j["modules"], 2);
}

TEST(Esi_Cli, AFileThatDoesNotDecodeStopsWithTwo) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "bad.xml", test::Esi_Device_Doc("<Name>a<b/></Name>"));
  std::string out;
  EXPECT_EQ(test::Run_Command(Cli() + " esi '" + (dir / "bad.xml").string() + "' 2>&1", out), 2);
  EXPECT_NE(out.find("bad.xml"), std::string::npos) << out;
  EXPECT_NE(out.find("Name"), std::string::npos) << out;
  EXPECT_EQ(test::Run_Command(Cli() + " esi '" + (dir / "none.xml").string() + "' 2>/dev/null", out), 2);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace cfq
