/*
 * Decodes ESI fragments for modules and for a device's slots and checks what each element becomes
 * in TModule and TSlots. Every value stays the text written, attributes included, and a repeated
 * single element such as Type or CoE is replaced wholesale by the later one. Elements that fail to
 * decode are dropped from their lists, while a slot that fails midway is kept with what it had
 * read. Comments between siblings are skipped. A device without Slots or Mailbox gets empty values
 * rather than absent ones.
 */
#include <gtest/gtest.h>

#include "esi_test_util.h"

namespace cfq {
namespace {

using test::Decode_Text;
using test::Esi_Doc;
using test::Esi_Device_Doc;
using test::Only_Device;

TEST(Esi_Modules, ModulesWithTypesPdosAndMailboxes) {
  // The first module repeats Type so the second can be seen replacing the whole first one; its
  // TxPdo has an element inside Name, so that PDO fails.
  const TESI_Decoded r = Decode_Text(Esi_Doc(R"(
    <Modules>
      <Module Crc32="#xABCD">
        <Type ModuleIdent="#x1" ModuleClass="A">First</Type>
        <Type ModuleIdent="#x00000011" ModulePdoGroup="2">Second</Type>
        <Name LcId="1033">Analog</Name>
        <RxPdo Sm="2" SafetyPdoType="x"><Index>#x1600</Index><Name>Out</Name>
          <Exclude DependOnSlot="true">#x1601</Exclude><ExcludedSm>3</ExcludedSm>
          <Entry><Index>#x7000</Index><SubIndex>1</SubIndex><BitLen>16</BitLen><DataType>INT</DataType></Entry>
        </RxPdo>
        <TxPdo Sm="3"><Index>#x1a00</Index><Name><bad/></Name></TxPdo>
        <Mailbox><CoE ModuleOD="1"><InitCmd><Index>#x8000</Index><SubIndex>1</SubIndex><Data>0100</Data></InitCmd></CoE></Mailbox>
      </Module>
      <!-- not a module -->
      <Module><Type ModuleIdent="#x2"/><Mailbox><EoE/></Mailbox></Module>
      <Module><Type ModuleIdent="#x3"/><Mailbox><CoE/><CoE><InitCmd><Index><i/></Index></InitCmd></CoE></Mailbox></Module>
    </Modules>)"));
  const auto& mods = r.EtherCATInfo->Descriptions->Modules;
  // Three modules: the comment between them is not counted.
  ASSERT_EQ(mods.size(), 3u);
  const TModule& m = mods[0];
  EXPECT_EQ(m.CRC, "#xABCD");
  EXPECT_EQ(m.Name, "Analog");
  EXPECT_EQ(m.ModuleType.ModType, "Second");
  EXPECT_EQ(m.ModuleType.ModuleIdent, "#x00000011") << "the second Type replaces the first";
  EXPECT_EQ(m.ModuleType.ModuleClass, "") << "nothing of the first Type survives";
  EXPECT_EQ(m.ModuleType.ModulePdoGroup, "2");
  ASSERT_EQ(m.ModuleRxPdo_List.size(), 1u);
  const TModuleRxPdo& rx = m.ModuleRxPdo_List[0];
  EXPECT_EQ(rx.SafetyPdoType, "x");
  ASSERT_EQ(rx.ExcludeList.size(), 1u);
  // An Exclude's text is stored in the field named DataType, with its DependOnSlot attribute
  // beside it.
  EXPECT_EQ(rx.ExcludeList[0].DataType, "#x1601");
  EXPECT_EQ(rx.ExcludeList[0].DependOnSlot, "true");
  EXPECT_EQ(rx.ExcludeSmList, (std::vector<TText>{"3"}));
  ASSERT_EQ(rx.EntryList.size(), 1u);
  EXPECT_EQ(rx.EntryList[0].BitLen, "16");
  EXPECT_TRUE(m.ModuleTxPdo_List.empty()) << "kept only if decoded";
  ASSERT_TRUE(m.Mailbox && m.Mailbox->CoE);
  EXPECT_EQ(m.Mailbox->CoE->ModuleOD, "1");
  ASSERT_EQ(m.Mailbox->CoE->InitCmdList.size(), 1u);
  EXPECT_EQ(m.Mailbox->CoE->InitCmdList[0].Data, "0100");

  // The second module's mailbox holds only EoE, so the mailbox exists while its CoE stays null.
  ASSERT_TRUE(mods[1].Mailbox);
  EXPECT_FALSE(mods[1].Mailbox->CoE) << "a mailbox without CoE";
  ASSERT_TRUE(mods[2].Mailbox && mods[2].Mailbox->CoE);
  EXPECT_TRUE(mods[2].Mailbox->CoE->InitCmdList.empty()) << "the second CoE replaces the first; its bad command is dropped";
}

TEST(Esi_Modules, SlotsOfADevice) {
  // The first slot lists identifiers with a comment and an unreadable one among them, and the
  // second picks modules by class. The last slot fails inside its Name before its ModuleIdent is
  // read.
  const TESI_Decoded r = Decode_Text(Esi_Device_Doc(R"(
    <Slots MaxSlotCount="4" SlotPdoIncrement="#x10" SlotIndexIncrement="#x100">
      <Slot MinInstances="0" MaxInstances="3" SlotPdoIncrement="1"><Name>Module</Name>
        <ModuleIdent>#x1</ModuleIdent><ModuleIdent Default="1">#x2</ModuleIdent><!--c--><ModuleIdent>#x3</ModuleIdent>
        <ModuleIdent><x/></ModuleIdent>
      </Slot>
      <Slot MaxInstances="1"><Name LcId="1031">Steckplatz</Name><Name LcId="1033">Socket</Name>
        <ModuleClass><Class>AI</Class><VendorId>#x2</VendorId><Name>Analog</Name></ModuleClass>
        <ModuleClass><Class>DI</Class></ModuleClass>
        <ModuleClass><Class><c/></Class></ModuleClass>
      </Slot>
      <SlotGroupData SlotGroup="1"><Name>G</Name></SlotGroupData>
      <ModulePdoGroup Alignment="8" RxPdo="#x1600">2</ModulePdoGroup>
      <SlotSelections><Name>S</Name><ModuleIdent>#x2</ModuleIdent></SlotSelections>
      <Slot><Name>Broken<b/></Name><ModuleIdent>#x9</ModuleIdent></Slot>
    </Slots>)"));
  const TSlots& s = Only_Device(r).Slots;
  EXPECT_EQ(s.MaxSlotCount, "4");
  EXPECT_EQ(s.SlotPdoIncrement, "#x10") << "kept as written";
  EXPECT_EQ(s.SlotIndexIncrement, "#x100");
  ASSERT_EQ(s.Slot_List.size(), 3u);
  const TSlot& by_ident = s.Slot_List[0];
  EXPECT_EQ(by_ident.MaxInstances, "3");
  EXPECT_EQ(by_ident.SlotPdoIncrement, "1");
  ASSERT_EQ(by_ident.ModuleIdent_List.size(), 3u) << "the unreadable one is dropped";
  EXPECT_EQ(by_ident.ModuleIdent_List[0].DataType, "#x1");
  EXPECT_EQ(by_ident.ModuleIdent_List[1].Default_, "1");
  EXPECT_EQ(by_ident.ModuleIdent_List[2].DataType, "#x3");
  // Only the second identifier carries Default, so the third one's stays empty.
  EXPECT_EQ(by_ident.ModuleIdent_List[2].Default_, "");
  EXPECT_TRUE(by_ident.ModuleClass_List.empty());

  const TSlot& by_class = s.Slot_List[1];
  // Of the two localised names, the LcId 1033 text is kept; here it is also the last one written.
  EXPECT_EQ(by_class.Name, "Socket");
  EXPECT_TRUE(by_class.ModuleIdent_List.empty());
  ASSERT_EQ(by_class.ModuleClass_List.size(), 2u);
  EXPECT_EQ(by_class.ModuleClass_List[0].Class_, "AI");
  EXPECT_EQ(by_class.ModuleClass_List[0].VendorId, "#x2");
  EXPECT_EQ(by_class.ModuleClass_List[0].Name, "Analog");
  EXPECT_EQ(by_class.ModuleClass_List[1].Class_, "DI");

  // The broken slot still counts among the three, but its ModuleIdent, written after the failing
  // Name, was never read.
  EXPECT_TRUE(s.Slot_List[2].ModuleIdent_List.empty()) << "a slot that fails keeps what it read before";
  ASSERT_EQ(s.SlotGroupData_List.size(), 1u);
  EXPECT_EQ(s.SlotGroupData_List[0].SlotGroup, "1");
  ASSERT_EQ(s.ModulePdoGroup_List.size(), 1u);
  // A ModulePdoGroup's text is stored in its DataType field, with its RxPdo attribute alongside.
  EXPECT_EQ(s.ModulePdoGroup_List[0].DataType, "2");
  EXPECT_EQ(s.ModulePdoGroup_List[0].RxPdo, "#x1600");
  ASSERT_EQ(s.SlotSelections_List.size(), 1u);
  EXPECT_EQ(s.SlotSelections_List[0].ModuleIdent, "#x2");
}

TEST(Esi_Modules, ADeviceWithoutSlotsOrMailboxHasEmptyOnes) {
  // The device has only a Name, so every optional part is left at its default.
  const TESI_Decoded r = Decode_Text(Esi_Device_Doc("<Name>Plain</Name>"));
  const TDevice& d = Only_Device(r);
  EXPECT_TRUE(d.Slots.Slot_List.empty());
  // Mailbox is a value on the device, unlike a module's optional Mailbox, so only its CoE and AoE
  // parts can be absent.
  EXPECT_FALSE(d.Mailbox.CoE);
  EXPECT_FALSE(d.Mailbox.AoE);
  EXPECT_EQ(d.DeviceType.DevType, "");
}

}  // namespace
}  // namespace cfq
