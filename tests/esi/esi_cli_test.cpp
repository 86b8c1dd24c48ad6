/*
 * Runs the built command-line tool through a shell on ESI files written to temporary folders, and
 * checks its exit status along with its text or JSON output. The plain `esi` command lists the
 * vendor, groups, devices and the module count. A file that fails to decode, or that does not
 * exist, ends the tool with status 2. `--prepared` shows one device with its slots, PDOs, init
 * commands and dictionary. `--device` picks that device, defaults to 0, and is refused without
 * `--prepared`.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "esi_test_util.h"
#include "support/test_support.h"

namespace cfq {
namespace {

// The tool's path is wrapped in single quotes so that a path with spaces reaches the shell as one
// word. Every file path below is quoted the same way.
std::string Cli() { return std::string("'") + CFQ_CLI_PATH + "'"; }

TEST(Esi_Cli, ListsVendorDevicesAndModules) {
  test::TTemp_Dir dir;
  // The module file is written as mods/m.xml, but the device file refers to it as MODS\m.xml.
  // "Modules: 2" below shows that the reference is still followed, despite the different letter
  // case and the backslash separator.
  test::Write_Bytes(dir / "mods" / "m.xml", "<EtherCATModule><Modules><Module/><Module/></Modules></EtherCATModule>");
  // The first device has a German (1031) and an English (1033) name, a group and two TxPdos. The
  // second device has Slots, a dictionary object and one RxPdo.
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
  // Run_Command returns the exit status and puts the command's output into `out`. The output is
  // streamed on failure so that a broken run shows what the tool printed.
  ASSERT_EQ(test::Run_Command(Cli() + " esi '" + (dir / "dev.xml").string() + "'", out), 0) << out;
  EXPECT_NE(out.find("Maker"), std::string::npos) << out;
  // The 1033 name is shown even though the 1031 name comes first in the file.
  EXPECT_NE(out.find("[0] Two inputs"), std::string::npos) << out;
  EXPECT_NE(out.find("product code #x03ea3052  revision #x00100000  group DigIn"), std::string::npos) << out;
  EXPECT_NE(out.find("Modules: 2"), std::string::npos) << out;

  // `out` is reused. With `--json`, the whole output must parse as one JSON document.
  ASSERT_EQ(test::Run_Command(Cli() + " esi --json '" + (dir / "dev.xml").string() + "'", out), 0) << out;
  const nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["vendor"]["id"], "#x2");
  ASSERT_EQ(j["devices"].size(), 2u);
  EXPECT_EQ(j["devices"][0]["name"], "Two inputs");
  EXPECT_EQ(j["devices"][0]["product_code"], "#x03ea3052");
  // The PDO fields are counts, not lists: two TxPdo elements give 2.
  EXPECT_EQ(j["devices"][0]["txpdo"], 2);
  EXPECT_EQ(j["devices"][0]["group_type"], "DigIn");
  // These flags only say whether the device has a Slots or Dictionary element. The first device
  // has neither.
  EXPECT_EQ(j["devices"][0]["slots"], false);
  EXPECT_EQ(j["devices"][1]["index"], 1);
  EXPECT_EQ(j["devices"][1]["slots"], true);
  EXPECT_EQ(j["devices"][1]["dictionary"], true);
  EXPECT_EQ(j["devices"][1]["rxpdo"], 1);
  EXPECT_EQ(j["groups"][0]["type"], "DigIn");
  EXPECT_EQ(j["modules"], 2);
}

// Decoding fails here because the Name element holds a nested element.
TEST(Esi_Cli, AFileThatDoesNotDecodeStopsWithTwo) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "bad.xml", test::Esi_Device_Doc("<Name>a<b/></Name>"));
  std::string out;
  // stderr is merged into `out`, so the error message can be checked for the file name and the
  // failing element.
  EXPECT_EQ(test::Run_Command(Cli() + " esi '" + (dir / "bad.xml").string() + "' 2>&1", out), 2);
  EXPECT_NE(out.find("bad.xml"), std::string::npos) << out;
  EXPECT_NE(out.find("Name"), std::string::npos) << out;
  // A missing file also gives status 2. With stderr discarded, nothing must reach stdout.
  EXPECT_EQ(test::Run_Command(Cli() + " esi '" + (dir / "none.xml").string() + "' 2>/dev/null", out), 2);
  EXPECT_EQ(out, "");
}

TEST(Esi_Cli, PrintsAPreparedDevice) {
  test::TTemp_Dir dir;
  // Device 1 has one slot that allows two instances and defaults to module #x1. Its
  // SlotPdoIncrement is 1 and its SlotIndexIncrement is #x10. The module carries a TxPdo at #x1a10
  // with an entry at #x6100.
  test::Write_Bytes(dir / "dev.xml", test::Esi_Doc(R"(
      <Devices>
        <Device><Type>D0</Type><Name>First</Name></Device>
        <Device><Type>D1</Type><Name>Modular</Name>
          <Mailbox><CoE><InitCmd><Index>#x1c12</Index><SubIndex>0</SubIndex><Data>00</Data></InitCmd></CoE></Mailbox>
          <Slots SlotPdoIncrement="1" SlotIndexIncrement="#x10">
            <Slot MaxInstances="2"><Name>Slot</Name><ModuleIdent Default="1">#x1</ModuleIdent></Slot></Slots>
          <TxPdo Sm="3"><Index>#x1a00</Index><Name>Status</Name>
            <Entry><Index>#x6000</Index><SubIndex>1</SubIndex><BitLen>16</BitLen><Name>Word</Name><DataType>UINT</DataType></Entry></TxPdo>
          <Profile><Dictionary>
            <DataTypes><DataType><Name>UINT</Name><BitSize>16</BitSize></DataType></DataTypes>
            <Objects><Object><Index>#x6000</Index><Name>Word</Name><Type>UINT</Type><BitSize>16</BitSize>
              <Flags><Access>ro</Access><PdoMapping>T</PdoMapping></Flags></Object></Objects>
          </Dictionary></Profile></Device>
      </Devices>
      <Modules><Module><Type ModuleIdent="#x1" ModuleClass="AI">M</Type><Name>Analog</Name>
        <TxPdo Sm="3"><Index>#x1a10</Index><Name>AI</Name>
          <Entry><Index>#x6100</Index><SubIndex>1</SubIndex><BitLen>16</BitLen><Name>Value</Name><DataType>INT</DataType></Entry></TxPdo>
      </Module></Modules>)"));
  const std::string file = " '" + (dir / "dev.xml").string() + "'";

  std::string out;
  ASSERT_EQ(test::Run_Command(Cli() + " esi --prepared --device 1" + file, out), 0) << out;
  // The expected lines show the shift for instance 1: PDO #x1a10 + 1 gives 0x1A11, and entry
  // #x6100 + #x10 gives 0x6110. The instance caption is the slot name followed by the instance
  // number. The one object flagged PdoMapping T is the single input that can be mapped.
  for (const char* piece : {"Device:  [1] Modular", "[1] Slot_1  #x1  class AI  Analog", "0x1A11 (from #x1a10)",
                            "0x6110:1 (from #x6100)  Value  INT  16 bits", "0x1C12:0  data 00",
                            "#x6000:0  Word  UINT  16 bits at 0  ro", "Mappable into inputs: 1"})
    EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << out;

  // The JSON form carries the same prepared data. Device PDOs and slot PDOs are kept in separate
  // lists (pd_in and pd_in_slot).
  ASSERT_EQ(test::Run_Command(Cli() + " esi --prepared --json --device 1" + file, out), 0) << out;
  const nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["device"]["name"], "Modular");
  ASSERT_EQ(j["slots"].size(), 1u);
  EXPECT_EQ(j["slots"][0]["instances"][1]["caption"], "Slot_1");
  EXPECT_EQ(j["slots"][0]["modules"][0], "#x1");
  EXPECT_EQ(j["pd_in"][0]["index"], "#x1a00");
  EXPECT_EQ(j["pd_in_slot"][1]["index"], "0x1A11");
  EXPECT_EQ(j["pd_in_slot"][1]["entries"][0]["index"], "0x6110");
  // Element [1] of pd_in_slot belongs to instance 1, the same instance that gives 0x1A11 above.
  EXPECT_EQ(j["pd_in_slot"][1]["instance"], 1);
  EXPECT_EQ(j["init_commands"][0]["index"], "0x1C12");
  EXPECT_EQ(j["coe_objects"][0]["type"], "UINT");
  EXPECT_EQ(j["mappable_in"][0]["name"], "Word");
  // No object is mappable into outputs, so that list is empty rather than missing.
  EXPECT_TRUE(j["mappable_out"].empty());
  EXPECT_EQ(j["limit_reached"], false);

  // Without `--device`, device 0 is prepared.
  ASSERT_EQ(test::Run_Command(Cli() + " esi --prepared" + file, out), 0) << "device 0 by default";
  EXPECT_NE(out.find("Device:  [0] First"), std::string::npos) << out;
  // An index past the last device is refused with status 2 and a message naming the index.
  EXPECT_EQ(test::Run_Command(Cli() + " esi --prepared --device 2" + file + " 2>&1", out), 2);
  EXPECT_NE(out.find("there is no device 2"), std::string::npos) << out;
  // `--device` without `--prepared` is a usage error with status 2.
  EXPECT_EQ(test::Run_Command(Cli() + " esi --device 1" + file + " 2>&1", out), 2) << "--device needs --prepared";
}

}  // namespace
}  // namespace cfq
