/*
 * Tests the ESI decoder, which turns an EtherCATInfo document into the TESI_Decoded model.
 * Attributes and texts are kept as the strings they were written as. Names are chosen by language,
 * and an error either drops one object (catching decoders) or fails the whole document (the
 * others). A first InfoReference can pull in the modules of another file. Other tests cover text
 * encodings, very deep nesting, and two global switches in esi_read. g_free_whole_below decides
 * whether the parse tree is freed part by part or whole, and g_take_dictionaries makes
 * dictionaries be read straight from the bytes. The tests set these switches through scoped
 * objects, and each pair of decodes must give the same written-out model.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/scoped_value.h"
#include "common/xml_doc.h"
#include "esi/esi_decode.h"
#include "esi/esi_read.h"
#include "esi_test_util.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::Decode_Text;
using test::Esi_Device_Doc;
using test::Esi_Doc;
using test::Only_Device;

// One device carrying most element kinds. Values are kept verbatim as text and never turned into
// numbers, and an unknown element is skipped.
TEST(Esi_Decode, DeviceIdentityPdosAndMailbox) {
  const std::string xml = Esi_Device_Doc(R"(
      <Type ProductCode="#x00010203" RevisionNo="#x00100000">EL9999</Type>
      <Name LcId="1033">Terminal</Name><URL>http://x</URL>
      <Sm MinSize="34" DefaultSize="128" StartAddress="#x1000" ControlByte="#x26" Enable="1" Virtual="true">MBoxOut</Sm>
      <Fmmu Sm="2">Outputs</Fmmu>
      <Mailbox DataLinkLayer="true">
        <AoE AdsRouter="true"/>
        <CoE SdoInfo="true" PdoAssign="false">
          <InitCmd><Transition>PS</Transition><Index>#x1c12</Index><SubIndex>0</SubIndex><Data>00</Data></InitCmd>
        </CoE>
        <EoE/>
      </Mailbox>
      <RxPdo Fixed="1" Sm="2" Virtual="x"><Index>#x1600</Index><Name>Out</Name>
        <Exclude>#x1601</Exclude><Exclude>#x1602</Exclude><ExcludedSm>3</ExcludedSm>
        <Entry Fixed="true"><Index>#x7000</Index><SubIndex>1</SubIndex><BitLen>1</BitLen><Name>Bit</Name>
          <DataType DScale="0-10">BOOL</DataType></Entry>
        <Entry><Index>#x0</Index><BitLen>7</BitLen></Entry>
      </RxPdo>
      <TxPdo Sm="3"><Index>#x1a00</Index></TxPdo>
      <Unknown><Name>ignored</Name></Unknown>)");
  // Decode_Text decodes under the name t.xml. Version 1.2 and vendor #x2 come from the frame that
  // Esi_Device_Doc puts around the device.
  const TESI_Decoded r = Decode_Text(xml);
  EXPECT_EQ(r.ESIFileName, "t.xml");
  EXPECT_EQ(r.EtherCATInfo->Version, "1.2");
  EXPECT_EQ(r.EtherCATInfo->Vendor->Id, "#x2");
  const TDevice& d = Only_Device(r);
  EXPECT_EQ(d.DeviceType.DevType, "EL9999");
  EXPECT_EQ(d.DeviceType.ProductCode, "#x00010203") << "kept verbatim";
  EXPECT_EQ(d.DeviceType.RevisionNo, "#x00100000");
  EXPECT_EQ(d.DeviceType.SerialNo, "");
  EXPECT_EQ(d.Name, "Terminal");
  EXPECT_EQ(d.URL, "http://x");
  ASSERT_EQ(d.Sm_List.size(), 1u);
  EXPECT_EQ(d.Sm_List[0].Sm, "MBoxOut");
  EXPECT_EQ(d.Sm_List[0].StartAddress, "#x1000");
  EXPECT_EQ(d.Sm_List[0].Virtual_, "true");
  // An attribute that is absent gives an empty text, not an error.
  EXPECT_EQ(d.Sm_List[0].MaxSize, "");
  ASSERT_EQ(d.Fmmu_List.size(), 1u);
  EXPECT_EQ(d.Fmmu_List[0].Fmmu, "Outputs");
  EXPECT_EQ(d.Fmmu_List[0].Sm, "2");
  EXPECT_EQ(d.Mailbox.DataLinkLayer, "true");
  ASSERT_TRUE(d.Mailbox.AoE);
  EXPECT_EQ(d.Mailbox.AoE->AdsRouter, "true");
  ASSERT_TRUE(d.Mailbox.CoE);
  EXPECT_EQ(d.Mailbox.CoE->PdoAssign, "false");
  ASSERT_EQ(d.Mailbox.CoE->InitCmdList.size(), 1u);
  EXPECT_EQ(d.Mailbox.CoE->InitCmdList[0].Index_, "#x1c12");
  EXPECT_EQ(d.Mailbox.CoE->InitCmdList[0].Data, "00");

  ASSERT_EQ(d.RxPdo_List.size(), 1u);
  const TRxPdo& rx = d.RxPdo_List[0];
  EXPECT_EQ(rx.Index_, "#x1600");
  // Virtual is kept as written even when it is not a boolean word.
  EXPECT_EQ(rx.Virtual_, "x");
  EXPECT_EQ(rx.ExcludeList, (std::vector<TText>{"#x1601", "#x1602"}));
  EXPECT_EQ(rx.ExcludeSmList, (std::vector<TText>{"3"}));
  EXPECT_FALSE(rx.PDO_Map_Select);
  ASSERT_EQ(rx.EntryList.size(), 2u);
  EXPECT_EQ(rx.EntryList[0].DataType.DataType, "BOOL");
  EXPECT_EQ(rx.EntryList[0].DataType.DScale, "0-10");
  // Position and BitAdd are not in the XML: the decoder fills them, and the first entry sits at
  // bit 0.
  EXPECT_EQ(rx.EntryList[0].Position, "0");
  EXPECT_EQ(rx.EntryList[0].BitAdd, "0");
  EXPECT_TRUE(rx.EntryList[0].GetFixed());
  EXPECT_EQ(rx.EntryList[1].Index_, "#x0");
  // The second entry (index #x0, 7 bits, no DataType) is a gap, and it gets INT as its data type.
  EXPECT_EQ(rx.EntryList[1].DataType.DataType, "INT") << "a gap entry without DataType";
  // The PDO count here equals the number of entries, 2.
  EXPECT_EQ(rx.GetPDOCount(), 2);
  ASSERT_EQ(d.TxPdo_List.size(), 1u);
  EXPECT_TRUE(d.TxPdo_List[0].EntryList.empty());
}

TEST(Esi_Decode, TextIsTrueAndGetFixed) {
  struct TCase {
    const char* text;
    bool fixed;
  };
  // GetFixed is true for "1" or "true", in any letter case, with surrounding spaces and tabs
  // ignored. Any other text, including an empty one, a longer number or "TRUE" with extra letters,
  // gives false.
  const TCase cases[] = {{"1", true},      {"true", true},   {"  TRUE \t", true}, {"True", true},
                         {"0", false},     {"false", false}, {"", false},         {"yes", false},
                         {"11", false},    {"TRUEX", false}};
  for (const TCase& c : cases) {
    TEntry e;
    e.Fixed = c.text;
    EXPECT_EQ(e.GetFixed(), c.fixed) << "'" << c.text << "'";
    TTxPdo p;
    p.Fixed = c.text;
    EXPECT_EQ(p.GetFixed(), c.fixed) << "'" << c.text << "'";
  }
  // The second argument is returned whenever the text is not a true word. So with default true,
  // even "FALSE" or "0" gives true.
  EXPECT_TRUE(TextIsTrue("FALSE", true)) << "not true gives the default";
  EXPECT_TRUE(TextIsTrue("0", true));
}

TEST(Esi_Decode, NamesCompareWhole) {
  struct TCase {
    const char* name;
    const char* other;
    bool equal;
  };
  // TName matches only the whole name and is case-sensitive, so a prefix or a longer name never
  // matches. It also converts back to the same string_view.
  const TCase cases[] = {{"Index", "Index", true},  {"Index", "SubIndex", false}, {"Ind", "Index", false},
                         {"Index", "Ind", false},   {"", "", true},                {"", "Name", false},
                         {"Name", "", false},       {"name", "Name", false}};
  for (const TCase& c : cases) {
    EXPECT_EQ(esi_read::TName(c.name) == std::string_view(c.other), c.equal) << c.name << " / " << c.other;
    EXPECT_EQ(std::string_view(esi_read::TName(c.name)), c.name);
  }
}

// Texts of every length, across the ends of the store's blocks, stay as they were kept.
TEST(Esi_Decode, TextStoreKeepsEveryText) {
  TText_Store store;
  // The sizes include empty texts, 65535, 65536 and 70000. Each text is filled with its own
  // letter, 'a' + i, so a text stored over another one would show up.
  const std::size_t sizes[] = {0, 1, 7, 40000, 25535, 1, 65536, 3, 70000, 0, 65535, 2};
  std::vector<std::string> texts;
  std::vector<TText> kept;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    texts.push_back(std::string(sizes[i], static_cast<char>('a' + i)));
    // Odd indexes go through the C-string overload of Keep and even ones through the string_view
    // overload, so both are checked.
    kept.push_back(i % 2 ? store.Keep(texts.back().c_str()) : store.Keep(std::string_view(texts.back())));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(kept[i], texts[i]) << "text " << i;
}

TEST(Esi_Decode, LocalisedTexts) {
  struct TCase {
    const char* name;
    const char* names;
    const char* expected;
  };
  // The rules under test: an LcId of 1033 wins wherever it appears, and of several 1033 names the
  // last one wins. LcId is compared exactly, so "1033 " does not count. Without any 1033, the
  // first name that is not empty is used.
  const TCase cases[] = {
      {"other_then_1033", R"(<Name LcId="1031">Klemme</Name><Name LcId="1033">Terminal</Name>)", "Terminal"},
      {"single_without_lcid", R"(<Name>Only</Name>)", "Only"},
      {"1033_then_other", R"(<Name LcId="1033">Terminal</Name><Name LcId="1031">Klemme</Name>)", "Terminal"},
      {"two_without_lcid", R"(<Name>First</Name><Name>Second</Name>)", "First"},
      {"empty_then_text", R"(<Name/><Name>Second</Name>)", "Second"},
      {"last_1033_wins", R"(<Name LcId="1033">A</Name><Name LcId="1033">B</Name>)", "B"},
      {"lcid_compared_exactly", R"(<Name LcId="1033 ">A</Name><Name LcId="1033">B</Name>)", "B"},
  };
  for (const TCase& c : cases) {
    const TESI_Decoded r = Decode_Text(Esi_Device_Doc(c.names));
    EXPECT_EQ(Only_Device(r).Name, c.expected) << c.name;
  }
  // A name that is not needed is not read, so its nested element does no harm.
  const TESI_Decoded r = Decode_Text(Esi_Device_Doc(R"(<Name LcId="1033">Ok</Name><Name LcId="1031"><b/></Name>)"));
  EXPECT_EQ(Only_Device(r).Name, "Ok");
}

// Comments sit between the list items. Two Devices elements add to one list, and Devices also
// holds an Other element and a processing instruction.
TEST(Esi_Decode, ChildrenOfDescriptionsInDocumentOrder) {
  const std::string xml = Esi_Doc(R"(
      <Groups><!-- c --><Group SortOrder="1"><Type>DigIn</Type><Name>Inputs</Name></Group><!-- c --></Groups>
      <Devices><!-- c --><Device><Name>A</Name></Device><!-- c --><Device><Name>B</Name></Device></Devices>
      <!-- between -->
      <Devices><Device><Name>C</Name></Device><Other><Name>D</Name></Other><?pi x?></Devices>
      <Modules><!-- c --><Module><Name>M</Name></Module></Modules>)");
  const TESI_Decoded r = Decode_Text(xml);
  const TDescriptions& desc = *r.EtherCATInfo->Descriptions;
  ASSERT_EQ(desc.Groups.size(), 1u);
  EXPECT_EQ(desc.Groups[0].GroupType, "DigIn");
  EXPECT_EQ(desc.Groups[0].SortOrder, "1");
  // Every child of Devices that is not a comment is a device, whatever its name or kind.
  ASSERT_EQ(desc.Devices.size(), 5u);
  EXPECT_EQ(desc.Devices[0].Name, "A");
  EXPECT_EQ(desc.Devices[1].Name, "B");
  EXPECT_EQ(desc.Devices[2].Name, "C");
  EXPECT_EQ(desc.Devices[3].Name, "D");
  // The processing instruction becomes the fifth device, which has an empty name.
  EXPECT_EQ(desc.Devices[4].Name, "");
  ASSERT_EQ(desc.Modules.size(), 1u);
  EXPECT_EQ(desc.Modules[0].Name, "M");
}

TEST(Esi_Decode, TextInsideAListCountsAsAChild) {
  // The stray text before the Device counts as a child, so it yields a device with an empty name
  // ahead of A.
  const TESI_Decoded r = Decode_Text(Esi_Doc("<Devices>stray<Device><Name>A</Name></Device></Devices>"));
  const auto& devices = r.EtherCATInfo->Descriptions->Devices;
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Name, "");
  EXPECT_EQ(devices[1].Name, "A");
}

TEST(Esi_Decode, UnreadableTextsInCatchingDecodersDropOrTruncateOneObject) {
  // Each broken text here sits inside a decoder that catches its own error. The Type text fails
  // before ProductCode is read. The second Sm, the Fmmu holding only a comment, the first InitCmd,
  // the RxPdo and the Profile are each dropped. A failing Entry is kept, but fields after its
  // error stay empty.
  const std::string xml = Esi_Device_Doc(R"(
      <Type ProductCode="#x1">T<b/></Type>
      <Sm>Ok</Sm><Sm><x/></Sm>
      <Fmmu><!--c--></Fmmu>
      <Mailbox><CoE><InitCmd><Index><i/></Index></InitCmd><InitCmd><Index>#x2</Index></InitCmd></CoE></Mailbox>
      <RxPdo><Index>#x1600</Index><Name><n/></Name></RxPdo>
      <TxPdo><Index>#x1a00</Index>
        <Entry><Index>#x6000</Index><Name>a<b/></Name><BitLen>8</BitLen></Entry>
        <Entry><Index>#x6001</Index><DataType><x/></DataType><BitLen>16</BitLen></Entry>
        <Entry><Index>#x6002</Index><BitLen>1</BitLen></Entry>
      </TxPdo>
      <Profile><ProfileNo><p/></ProfileNo></Profile>)");
  const TESI_Decoded r = Decode_Text(xml);
  const TDevice& d = Only_Device(r);
  EXPECT_EQ(d.DeviceType.DevType, "") << "the text is read first and fails";
  EXPECT_EQ(d.DeviceType.ProductCode, "");
  ASSERT_EQ(d.Sm_List.size(), 1u);
  EXPECT_EQ(d.Sm_List[0].Sm, "Ok");
  EXPECT_TRUE(d.Fmmu_List.empty()) << "a comment is not a text";
  ASSERT_TRUE(d.Mailbox.CoE);
  ASSERT_EQ(d.Mailbox.CoE->InitCmdList.size(), 1u);
  EXPECT_EQ(d.Mailbox.CoE->InitCmdList[0].Index_, "#x2");
  EXPECT_TRUE(d.RxPdo_List.empty());
  ASSERT_EQ(d.TxPdo_List.size(), 1u);
  const auto& entries = d.TxPdo_List[0].EntryList;
  ASSERT_EQ(entries.size(), 3u) << "entries are kept whatever their decode result";
  EXPECT_EQ(entries[0].Index_, "#x6000");
  EXPECT_EQ(entries[0].BitLen, "") << "fields after the error stay empty";
  // The failing DataType falls back to INT, and the entry's later BitLen is still read.
  EXPECT_EQ(entries[1].DataType.DataType, "INT");
  EXPECT_EQ(entries[1].BitLen, "16") << "the DataType decoder catches its own error";
  EXPECT_EQ(entries[2].BitLen, "1");
  EXPECT_TRUE(d.Profile_List.empty());
}

TEST(Esi_Decode, UnreadableTextsOutsideCatchingDecodersFailTheDocument) {
  struct TCase {
    const char* name;
    std::string xml;
  };
  // Here the error is not caught: the device's Name or Comment, a group's Type, the vendor's Id, a
  // module's Name or an InfoReference. Any of these fails the whole decode, and the error must
  // name the file.
  const TCase cases[] = {
      {"device_name", Esi_Device_Doc("<Name>A<b/></Name>")},
      {"device_comment", Esi_Device_Doc("<Comment><!--c--></Comment>")},
      {"group_type", Esi_Doc("<Groups><Group><Type><t/></Type></Group></Groups>")},
      {"vendor_id", "<EtherCATInfo><Vendor><Id><i/></Id></Vendor><Descriptions><Devices/></Descriptions></EtherCATInfo>"},
      {"module_name", Esi_Doc("<Modules><Module><Name>a<b/>c</Name></Module></Modules>")},
      {"info_reference", Esi_Doc("", "<InfoReference><f/></InfoReference>")},
  };
  for (const TCase& c : cases) {
    TESI_Decoded r;
    EXPECT_FALSE(DecodeESI_Bytes(c.xml, "t.xml", {}, r)) << c.name;
    EXPECT_NE(r.Error.find("t.xml"), std::string::npos) << c.name << ": " << r.Error;
  }
}

TEST(Esi_Decode, BadInputGivesFalse) {
  const std::string good = Esi_Device_Doc("<Name>A</Name>");
  struct TCase {
    const char* name;
    std::string bytes;
  };
  // Beyond plain syntax faults, the root must be EtherCATInfo and must hold both a Vendor and
  // Descriptions. An undefined entity such as &nbsp; is also refused.
  const TCase cases[] = {
      {"empty", ""},
      {"not_xml", "hello"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"two_roots", good + "<EtherCATInfo/>"},
      {"root_without_children", "<EtherCATInfo Version=\"1\"/>"},
      {"root_with_only_a_comment_child_has_no_vendor", "<EtherCATInfo><!--c--></EtherCATInfo>"},
      {"other_root", "<EtherCATModule><Modules/></EtherCATModule>"},
      {"no_descriptions", "<EtherCATInfo><Vendor><Id>1</Id></Vendor></EtherCATInfo>"},
      {"no_vendor", "<EtherCATInfo><Descriptions><Devices/></Descriptions></EtherCATInfo>"},
      {"bad_entity", Esi_Device_Doc("<Name>a &nbsp; b</Name>")},
      {"nul_bytes", std::string("<EtherCATInfo>\0\0</EtherCATInfo>", 30)},
  };
  for (const TCase& c : cases) {
    TESI_Decoded r;
    EXPECT_FALSE(DecodeESI_Bytes(c.bytes, "t.xml", {}, r)) << c.name;
    EXPECT_FALSE(r.Error.empty()) << c.name;
  }

  test::TTemp_Dir dir;
  TESI_Decoded r;
  // A file that cannot be read leaves EtherCATInfo null, and the error names the file.
  EXPECT_FALSE(DecodeESI(dir / "missing.xml", dir.path(), r));
  EXPECT_EQ(r.EtherCATInfo, nullptr);
  EXPECT_NE(r.Error.find("missing.xml"), std::string::npos);
  // A folder passed as the file also fails with an error.
  EXPECT_FALSE(DecodeESI(dir.path(), dir.path(), r)) << "a folder";
  EXPECT_FALSE(r.Error.empty());
}

TEST(Esi_Decode, HugeAttributeValuesAndManyDevices) {
  const std::string big(8 * 1024 * 1024, 'x');
  std::string devices;
  for (int i = 0; i < 2000; ++i) devices += "<Device><Name>D" + std::to_string(i) + "</Name></Device>";
  // The first device has an 8 MiB Physics attribute and is followed by 2000 named devices. So the
  // last device, at index 2000, is D1999.
  const TESI_Decoded r = Decode_Text(Esi_Doc("<Devices><Device Physics=\"" + big + "\"/>" + devices + "</Devices>"));
  const auto& list = r.EtherCATInfo->Descriptions->Devices;
  ASSERT_EQ(list.size(), 2001u);
  EXPECT_EQ(list[0].Physics.size(), big.size());
  EXPECT_EQ(list[2000].Name, "D1999");
}

TEST(Esi_Decode, SecondVendorReplacesTheFirst) {
  // When the vendor is read a second time, it is replaced and not merged: the first vendor's Name
  // does not survive.
  const TESI_Decoded r = Decode_Text(
      "<EtherCATInfo><Vendor><Id>1</Id><Name>A</Name></Vendor><Descriptions/>"
      "<Vendor><Id>2</Id></Vendor></EtherCATInfo>");
  EXPECT_EQ(r.EtherCATInfo->Vendor->Id, "2");
  EXPECT_EQ(r.EtherCATInfo->Vendor->Name, "");
}

TEST(Esi_Decode, EncodingsGiveUtf8Texts) {
  struct TCase {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // The first 22 characters of Esi_Device_Doc's text are cut off, and a declaration naming `label`
  // is put in front of the rest.
  auto declared = [](const char* label, const std::string& name) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + label + "\"?>" +
           Esi_Device_Doc("<Name>" + name + "</Name>").substr(22);
  };
  const std::string latin = "10\xB5s \xC4";  // "10µs Ä" in Latin-1
  const std::string utf8 = "10\xC2\xB5s \xC3\x84";
  const TCase cases[] = {
      {"iso-8859-1 upper", declared("ISO-8859-1", latin), utf8},
      {"iso-8859-1 lower", declared("iso-8859-1", latin), utf8},
      {"ISO8859-1", declared("ISO8859-1", latin), utf8},
      {"latin1", declared("latin1", latin), utf8},
      {"windows-1252", declared("windows-1252", "\x80 \x93q\x94\x83\xE9"),
       "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\xC6\x92\xC3\xA9"},
      {"utf8 without declaration", Esi_Device_Doc("<Name>" + utf8 + "</Name>").substr(22), utf8},
      {"utf8 with bom", "\xEF\xBB\xBF" + Esi_Device_Doc("<Name>" + utf8 + "</Name>"), utf8},
      // Declared Latin-1 but holding UTF-8 bytes: decoded as declared, never refused.
      {"utf8 bytes declared latin1", declared("ISO-8859-1", "\xEF\xBF\xBD"), "\xC3\xAF\xC2\xBF\xC2\xBD"},
  };
  for (const TCase& c : cases) {
    TESI_Decoded r;
    ASSERT_TRUE(DecodeESI_Bytes(c.bytes, "t.xml", {}, r)) << c.name << ": " << r.Error;
    EXPECT_EQ(Only_Device(r).Name, c.expected) << c.name;
  }
  // UTF-16 little endian with byte-order mark.
  const std::string ascii = Esi_Device_Doc("<Name>N</Name>").substr(22);
  std::string utf16 = "\xFF\xFE";
  for (char ch : ascii) {
    utf16.push_back(ch);
    utf16.push_back('\0');
  }
  TESI_Decoded r;
  ASSERT_TRUE(DecodeESI_Bytes(utf16, "t.xml", {}, r)) << r.Error;
  EXPECT_EQ(Only_Device(r).Name, "N");
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

using test::Esi_Doc;

// Wraps module elements in an EtherCATModule root. The comments before Modules and before the
// first module check that comments are skipped while the list is looked for.
std::string Module_Doc(const std::string& modules) {
  return "<EtherCATModule><!--c--><Modules><!--c-->" + modules + "</Modules></EtherCATModule>";
}

// Writes `main` as dev.xml into `dir` and decodes it with `dir` as origin folder.
TESI_Decoded Decode_In(const test::TTemp_Dir& dir, const std::string& main, bool expect_ok = true) {
  test::Write_Bytes(dir / "dev.xml", main);
  TESI_Decoded r;
  // `expect_ok` is only checked with EXPECT, so the result is returned either way for the caller
  // to inspect.
  EXPECT_EQ(DecodeESI(dir / "dev.xml", dir.path(), r), expect_ok) << r.Error;
  return r;
}

std::vector<std::string> Module_Names(const TESI_Decoded& r) {
  std::vector<std::string> names;
  // Lists the module names in model order, to check both which modules were read and where they
  // sit.
  for (const TModule& m : r.EtherCATInfo->Descriptions->Modules) names.emplace_back(m.Name);
  return names;
}

TEST(Esi_InfoReference, ModulesComeFromTheFirstReferencedDocument) {
  test::TTemp_Dir dir;
  // The referenced file sits in a folder whose name has a space. The reference below differs from
  // it in letter case and uses a backslash.
  test::Write_Bytes(dir / "Sub Folder" / "Mods.xml", Module_Doc("<Module><Name>R1</Name></Module><Module><Name>R2</Name></Module>"));
  test::Write_Bytes(dir / "second.xml", Module_Doc("<Module><Name>X</Name></Module>"));
  const std::string refs = "<InfoReference>sub folder\\MODS.xml</InfoReference><InfoReference>second.xml</InfoReference>";
  const TESI_Decoded r = Decode_In(dir, Esi_Doc("<Devices><Device><Name>D</Name></Device></Devices>", refs));
  EXPECT_EQ(r.ESIFileName, "dev.xml");
  // InfoRef_SL keeps every reference exactly as written, even those that are never followed.
  EXPECT_EQ(r.EtherCATInfo->InfoRef_SL, (std::vector<TText>{"sub folder\\MODS.xml", "second.xml"}));
  EXPECT_EQ(Module_Names(r), (std::vector<std::string>{"R1", "R2"})) << "letter case differs, second never read";
}

// Where the referenced modules go depends on the first child of Descriptions. If that child is
// Modules, the reference is not read. Otherwise the referenced modules come before the document's
// own modules.
TEST(Esi_InfoReference, OrderWithTheDocumentsOwnModules) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "mods.xml", Module_Doc("<Module><Name>R</Name></Module>"));
  const std::string ref = "<InfoReference>mods.xml</InfoReference>";
  // Own Modules after another child: the reference is read first.
  TESI_Decoded r = Decode_In(dir, Esi_Doc("<Devices/><Modules><Module><Name>Own</Name></Module></Modules>", ref));
  EXPECT_EQ(Module_Names(r), (std::vector<std::string>{"R", "Own"}));
  // A comment is a child too.
  r = Decode_In(dir, Esi_Doc("<!--c--><Modules><Module><Name>Own</Name></Module></Modules>", ref));
  EXPECT_EQ(Module_Names(r), (std::vector<std::string>{"R", "Own"}));
  // Own Modules first: modules are known, the reference is not read.
  r = Decode_In(dir, Esi_Doc("<Modules><Module><Name>Own</Name></Module></Modules><Devices/>", ref));
  EXPECT_EQ(Module_Names(r), (std::vector<std::string>{"Own"}));
}

// Each reference here either leaves the origin folder, is rooted or absolute, names a drive, is
// missing, is a folder or is empty. The decode still succeeds, just without modules.
TEST(Esi_InfoReference, ReferencesThatCannotBeFollowed) {
  test::TTemp_Dir outer;
  test::Write_Bytes(outer / "mods.xml", Module_Doc("<Module><Name>Outside</Name></Module>"));
  std::filesystem::create_directories(outer / "esi");
  test::Write_Bytes(outer / "esi" / "second.xml", Module_Doc("<Module><Name>Second</Name></Module>"));
  const std::string outside = (outer / "mods.xml").string();
  struct TCase {
    const char* name;
    std::string ref;
  };
  const TCase cases[] = {
      {"parent", "..\\mods.xml"},
      {"parent_slash", "sub/../../mods.xml"},
      {"absolute", outside},
      {"backslash_root", "\\mods.xml"},
      {"drive", "C:\\mods.xml"},
      {"missing", "none.xml"},
      {"folder", "."},
      {"empty", ""},
  };
  // second.xml does exist in the origin folder, so if a later reference were tried, its module
  // would show up.
  for (const TCase& c : cases) {
    // Only the first reference counts, even when it cannot be followed.
    test::Write_Bytes(outer / "esi" / "dev.xml",
                      Esi_Doc("<Devices/>", "<InfoReference>" + c.ref + "</InfoReference><InfoReference>second.xml</InfoReference>"));
    TESI_Decoded r;
    ASSERT_TRUE(DecodeESI(outer / "esi" / "dev.xml", outer / "esi", r)) << c.name << ": " << r.Error;
    EXPECT_TRUE(r.EtherCATInfo->Descriptions->Modules.empty()) << c.name;
  }
}

// Read in the middle of the decode, the module document does not take the lines of the
// referring one.
TEST(Esi_InfoReference, LinesOfTheReferringDocumentAfterTheModuleDocument) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "mods.xml", Module_Doc("<Module><Name>R</Name></Module>"));
  const std::string ref = "<InfoReference>mods.xml</InfoReference>";
  // The same broken Name is decoded with no reference and with a module reference. The line in the
  // error must be the same both times.
  for (const std::string& refs : {std::string(), ref}) {
    const TESI_Decoded r =
        Decode_In(dir, Esi_Doc("<Groups/>\n<Devices>\n<Device><Name>A<b/></Name></Device></Devices>", refs), false);
    EXPECT_NE(r.Error.find("element Name (line 4)"), std::string::npos) << refs << ": " << r.Error;
  }
}

TEST(Esi_InfoReference, ABrokenModuleDocumentFailsTheDecode) {
  test::TTemp_Dir dir;
  // The module file stops inside an open Module. This fails the whole decode, and the error names
  // mods.xml.
  test::Write_Bytes(dir / "mods.xml", "<EtherCATModule><Modules><Module>");
  const TESI_Decoded r = Decode_In(dir, Esi_Doc("<Devices/>", "<InfoReference>mods.xml</InfoReference>"), false);
  EXPECT_NE(r.Error.find("mods.xml"), std::string::npos) << r.Error;
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

TEST(Esi_Decode, DeepNestingInsideADeviceDoesNotExhaustTheStack) {
  std::string deep;
  // 200000 levels of nesting, used both in a device's and in a module's Info. The decode must
  // still finish and read the names around them.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  const TESI_Decoded r = test::Decode_Text(test::Esi_Doc(
      "<Devices><Device><Name>D</Name><Info>" + deep + "</Info></Device></Devices>"
      "<Modules><Module><Name>M</Name><Info>" + deep + "</Info></Module></Modules>"));
  EXPECT_EQ(test::Only_Device(r).Name, "D");
  ASSERT_EQ(r.EtherCATInfo->Descriptions->Modules.size(), 1u);
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

TEST(Esi_Decode, NonCatchingDecodersTellWhetherTheElementHasChildNodes) {
  struct TCase {
    const char* xml;
    bool expected;
  };
  // An element counts as having children as soon as it holds any node: a comment, a text or an
  // element. An empty element gives false whether it is self-closing or not.
  const TCase cases[] = {
      {"<E/>", false}, {"<E></E>", false}, {"<E><!--c--></E>", true}, {"<E>text</E>", true}, {"<E><X/></E>", true},
  };
  for (const TCase& c : cases) {
    pugi::xml_document doc;
    // The snippet is loaded with Embedded text mode, and its root element is passed straight to
    // each decoder.
    Load_Xml_Bytes(doc, c.xml, "t", TXml_Text_Mode::Embedded);
    const pugi::xml_node e = Xml_Root(doc);
    EXPECT_EQ(TDevice().DecodeDevice(e), c.expected) << c.xml;
    EXPECT_EQ(TGroup().DecodeGroup(e), c.expected) << c.xml;
    EXPECT_EQ(TVendor().DecodeVendor(e), c.expected) << c.xml;
    EXPECT_EQ(TModule().DecodeModule(e), c.expected) << c.xml;
    EXPECT_EQ(TDescriptions().DecodeDescriptions(e, {}, {}), c.expected) << c.xml;
    // The empty braces are the default arguments that these two decoders also take.
    EXPECT_EQ(TEtherCATInfo().DecodeEtherCATInfo({}, e), c.expected) << c.xml;
  }
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

// Decodes as a document at least `free_whole_below` bytes long would be: its decoded parts
// freed from the tree one by one (0) or the whole tree at the end (the largest value).
class TFreeing {
 public:
  // The global's current value is saved before it is replaced and put back in the destructor, so
  // later tests see the earlier setting.
  explicit TFreeing(std::uintmax_t free_whole_below) : saved_(esi_read::g_free_whole_below) {
    esi_read::g_free_whole_below = free_whole_below;
  }
  ~TFreeing() { esi_read::g_free_whole_below = saved_; }

 private:
  // The value g_free_whole_below held before this object set it.
  std::uintmax_t saved_;
};

// What a decode holds, written out: devices, their PDOs and dictionaries, modules.
std::string Written_Out(const TESI_Decoded& r) {
  // The output starts with the error, so failed decodes also compare, by their message. The '|'
  // written after each text keeps shifted or merged texts from looking alike.
  std::string s = r.Error;
  if (!r.EtherCATInfo || !r.EtherCATInfo->Descriptions) return s;
  auto add = [&s](std::string_view t) {
    s += t;
    s += '|';
  };
  auto flags = [&add](const TFlags& f) {
    for (const TText* t : {&f.Access, &f.AccReadRest, &f.AccWriteRest, &f.Category, &f.PdoMapping, &f.SdoAccess})
      add(*t);
  };
  // Generic over the element type, so RxPdo, TxPdo and module PDO lists all go through it.
  auto pdos = [&add](const auto& list) {
    for (const auto& p : list) {
      for (const TText* t : {&p.Index_, &p.Name, &p.Sm, &p.Fixed, &p.Mandatory}) add(*t);
      for (const TEntry& e : p.EntryList)
        for (const TText* t : {&e.Index_, &e.SubIndex, &e.BitLen, &e.Name, &e.DataType.DataType}) add(*t);
    }
  };
  for (const TDevice& d : r.EtherCATInfo->Descriptions->Devices) {
    add(d.Name);
    add(d.DeviceType.ProductCode);
    pdos(d.RxPdo_List);
    pdos(d.TxPdo_List);
    for (const TProfile& p : d.Profile_List) {
      for (const TDicDataType& t : p.Dictionary.DataTypes_List) {
        for (const TText* x : {&t.Index_, &t.Name, &t.BaseType, &t.BitSize}) add(*x);
        for (const TSubItem& i : t.SubItemList) {
          for (const TText* x : {&i.SubIdx, &i.Name, &i.SIType, &i.BitSize, &i.BitOffs}) add(*x);
          flags(i.Flags);
        }
        for (const TArrayInfo& a : t.ArrayInfoList) add(a.Elements);
        for (const TEnumInfo& e : t.EnumInfoList) add(e.Text);
      }
      for (const TDicObject& o : p.Dictionary.Objects_List) {
        for (const TText* x : {&o.Index_, &o.Name, &o.Type_, &o.BitSize}) add(*x);
        flags(o.Flags);
      }
    }
  }
  for (const TModule& m : r.EtherCATInfo->Descriptions->Modules) {
    add(m.Name);
    pdos(m.ModuleRxPdo_List);
    pdos(m.ModuleTxPdo_List);
  }
  return s;
}

// Small documents are freed whole after the decode, large ones part by part while decoded:
// both give the same model, and deep nesting exhausts the stack neither way.
TEST(Esi_Decode, FreeingTheTreeWholeOrPartByPartGivesTheSameModel) {
  std::vector<std::string> docs;
  // The example file from the source tree is always used. Corpus files are added only when a
  // corpus folder is configured and the file exists there.
  docs.push_back(test::Read_Bytes(std::filesystem::path(CFQ_SOURCE_DIR) / "examples" / "ESI" / "Demo_DIO8.xml"));
  if (const std::filesystem::path corpus = test::Corpus_Dir(); !corpus.empty())
    for (const char* name : {"Beckhoff EL30xx.xml", "INOVANCE_GL20_RTU_ECT32_3.1.2.0.xml", "Beckhoff_EK11xx.xml"})
      if (std::filesystem::exists(corpus / name)) docs.push_back(test::Read_Bytes(corpus / name));
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  // Deep nesting is put into a device's Info, inside a dictionary Object, and into a module's
  // Info. This way each path of the part-by-part freeing meets it.
  docs.push_back(Esi_Doc("<Devices><Device><Name>D</Name><Info>" + deep +
                         "</Info><Profile><Dictionary><Objects><Object><Index>#x1000</Index>" + deep +
                         "</Object></Objects></Dictionary></Profile></Device></Devices>"
                         "<Modules><Module><Name>M</Name><Info>" + deep + "</Info></Module></Modules>"));
  for (const std::string& doc : docs) {
    std::string whole, parts;
    {
      // UINTMAX_MAX treats every document as small, so its tree is freed whole at the end. The 0
      // below makes every document large, so parts are freed one by one.
      const TFreeing freeing(UINTMAX_MAX);
      whole = Written_Out(Decode_Text(doc));
    }
    {
      const TFreeing freeing(0);
      parts = Written_Out(Decode_Text(doc));
    }
    EXPECT_EQ(whole, parts);
    // Requires more than a trivial output, so that two empty write-outs cannot pass as equal.
    EXPECT_GT(whole.size(), 10u);
  }
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

// The loader's faults (an attribute twice, "<" in an attribute) are found in document order and
// win over the decode's own errors, wherever they lie against each other; the model then holds
// nothing. Small documents are checked device by device while they are decoded, large ones
// first: both give the same messages.
TEST(Esi_Decode, FaultsOfTheDocumentWinOverErrorsOfTheDecode) {
  // The dup type repeats an attribute. In the lt type, A holds an escaped "<", which is fine,
  // while B holds a raw "<", which is the fault.
  const std::string dup = "<Type A=\"1\" A=\"2\">T</Type>";
  const std::string lt = "<Type A=\"1&lt;2\" B=\"<\">T</Type>";
  struct TCase {
    const char* name;
    std::string xml;
    const char* error_part;
  };
  const TCase cases[] = {
      {"decode error before a fault", Esi_Doc("<Devices><Device><Name>A<b/></Name></Device><Device>" + dup +
                                              "</Device></Devices>"),
       "duplicate attribute A"},
      {"fault in the vendor", "<EtherCATInfo><Vendor X='1' X='2'><Id>1</Id></Vendor><Descriptions><Devices>"
                              "<Device><Name>A<b/></Name></Device></Devices></Descriptions></EtherCATInfo>",
       "duplicate attribute X"},
      {"fault after the devices", Esi_Doc("<Devices><Device><Name>A</Name></Device></Devices><Modules><Module>" +
                                          lt + "</Module></Modules>"),
       "\"<\" in attribute B"},
      {"first fault in a later device", Esi_Doc("<Devices><Device><Name>A</Name></Device><Device>" + lt +
                                                "</Device><Device>" + dup + "</Device></Devices>"),
       "\"<\" in attribute B"},
      {"fault in a group before", Esi_Doc("<Groups><Group><Type P='' P=''>G</Type></Group></Groups><Devices><Device>" +
                                          dup + "</Device></Devices>"),
       "duplicate attribute P"},
      {"not a description", "<Other><A X='1' X='1'/></Other>", "duplicate attribute X"},
      {"no vendor", "<EtherCATInfo><Descriptions><Devices><Device>" + dup + "</Device></Devices></Descriptions>"
                    "</EtherCATInfo>",
       "duplicate attribute A"},
  };
  for (const TCase& c : cases)
    for (const std::uintmax_t free_whole_below : {std::uintmax_t{0}, UINTMAX_MAX}) {
      const TFreeing freeing(free_whole_below);
      TESI_Decoded r;
      EXPECT_FALSE(DecodeESI_Bytes(c.xml, "t.xml", {}, r)) << c.name;
      EXPECT_NE(r.Error.find(c.error_part), std::string::npos) << c.name << ": " << r.Error;
      // The message must give the fault's line, and the model must be empty even though some
      // devices are good.
      EXPECT_NE(r.Error.find(": line "), std::string::npos) << c.name << ": " << r.Error;
      EXPECT_FALSE(r.EtherCATInfo) << c.name;
    }
  // A device decoded after the check of its own part: the document's depth is known at the end.
  std::string deep;
  // 300 levels inside the device, after its Name. The device must still decode when the depth of
  // the whole document is only known once parsing ends.
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  const TESI_Decoded r = Decode_Text(Esi_Doc("<Devices><Device><Name>D</Name>" + deep + "</Device></Devices>"));
  EXPECT_EQ(Only_Device(r).Name, "D");
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

// Every text of the dictionaries of a decode, written out.
std::string Dictionaries_Written_Out(const TESI_Decoded& r) {
  std::string s;
  if (!r.EtherCATInfo || !r.EtherCATInfo->Descriptions) return s;
  // Each call writes one line, with '|' after each text, so every record stays apart in the
  // comparison.
  auto add = [&s](std::initializer_list<TText> texts) {
    for (TText t : texts) {
      s += t;
      s += '|';
    }
    s += '\n';
  };
  auto flags = [&add](const TFlags& f) {
    add({f.Access, f.AccReadRest, f.AccWriteRest, f.Category, f.PdoMapping, f.Attribute, f.SdoAccess, f.Backup,
         f.Setting});
  };
  auto dictionary = [&](const TDictionary& d) {
    // The number of unit types is written first, so an empty list still leaves a mark.
    add({"units", std::to_string(d.UnitTypes_List.size())});
    for (const TUnitType& u : d.UnitTypes_List) add({u.NotationIndex, u.Index, u.Name, u.Symbol});
    for (const TDicDataType& t : d.DataTypes_List) {
      add({"type", t.Index_, t.Name, t.BaseType, t.Comment, t.BitSize});
      for (const TArrayInfo& a : t.ArrayInfoList) add({a.LBound, a.Elements});
      for (const TSubItem& i : t.SubItemList) {
        add({i.SubIdx, i.Name, i.DisplayName, i.SIType, i.Comment, i.BitSize, i.BitOffs});
        flags(i.Flags);
      }
      for (const TEnumInfo& e : t.EnumInfoList) add({e.Text, e.Enum, e.Comment});
    }
    for (const TDicObject& o : d.Objects_List) {
      add({"object", o.Index_, o.Name, o.Comment, o.Type_, o.BitSize});
      flags(o.Flags);
    }
  };
  for (const TDevice& d : r.EtherCATInfo->Descriptions->Devices)
    for (const TProfile& p : d.Profile_List) {
      add({"profile", p.ProfileNo, p.AddInfo});
      dictionary(p.Dictionary);
    }
  return s;
}

// Decodes `xml` with the dictionaries taken out before the parse, or not; what the decode gives.
std::string Decoded_Taking(const std::string& xml, bool take) {
  // TScoped_Value sets g_take_dictionaries just for this decode and puts back its earlier value
  // afterwards.
  const TScoped_Value<bool> taking(esi_read::g_take_dictionaries, take);
  TESI_Decoded r;
  const bool ok = DecodeESI_Bytes(xml, "t.xml", {}, r);
  // Success, error, model and dictionaries are all in one string, so any difference between the
  // two modes fails the comparison.
  return (ok ? "ok\n" : "failed\n") + Written_Out(r) + "\n" + Dictionaries_Written_Out(r);
}

// Dictionaries read straight from the bytes give what the tree gives, and a document they do not
// fit is decoded as it always was: its faults and their lines read the same. So for large
// documents, whose texts are copied.
TEST(Esi_Decode, DictionariesTakenOutBeforeTheParseDecodeAlike) {
  // 40 objects, each with a 1031 and a 1033 name, a Flags element with an attribute on Access, and
  // CRLF line breaks between them.
  std::string objects;  // enough for the dictionaries to be most of a document
  for (int i = 0; i < 40; ++i)
    objects += "\r\n    <Object><Index>#x" + std::to_string(2000 + i) + "</Index><Name LcId=\"1031\">N</Name>"
               "<Name LcId=\"1033\">Name " + std::to_string(i) + "</Name><Type>UINT</Type><BitSize>16</BitSize>"
               "<Flags><Access WriteRestrictions=\"PreOp\">rw</Access><Category>o</Category></Flags></Object>";
  // The data types include an &amp; entity, a name that is only spaces, a comment inside BitSize,
  // a nested element in Comment, and a localised DisplayName. These are texts that reading
  // straight from the bytes must handle as the tree does.
  const std::string types =
      "<DataTypes><!-- types --><DataType><Name>DT1</Name><BitSize>32</BitSize><SubItem><SubIdx>1</SubIdx>"
      "<Name>A &amp; B</Name><DisplayName LcId=\"1033\">a</DisplayName><Type>UINT</Type><BitSize>16</BitSize>"
      "<BitOffs>16</BitOffs><Flags><Access>ro</Access></Flags></SubItem><ArrayInfo><LBound>1</LBound>"
      "<Elements>4</Elements></ArrayInfo><EnumInfo><Text>on</Text><Enum>1</Enum></EnumInfo></DataType>"
      "<DataType><Name>  </Name><BitSize>8<!--c--></BitSize><Comment>x<b/></Comment></DataType></DataTypes>"
      "<UnitTypes><UnitType><Index>1</Index><Symbol>m</Symbol></UnitType></UnitTypes>";
  const auto device = [&](const std::string& profile) {
    return "<Device><Type ProductCode=\"#x1\">T</Type><Name>D</Name>" + profile + "</Device>";
  };
  const std::string dictionary = "<Dictionary>" + types + "<Objects>" + objects + "</Objects></Dictionary>";
  const std::string profile = "<Profile><ProfileNo>5001</ProfileNo>" + dictionary + "</Profile>";
  // The cases put the Dictionary text where no dictionary is read: inside a module, outside a
  // profile, in a comment, in CDATA or in an attribute. Others break it: nested, not closed, a
  // wrong end tag, CDATA inside, a doubled attribute or a bad entity. The rest add a fault
  // elsewhere, leave out the vendor, or use Latin-1.
  std::vector<std::pair<std::string, std::string>> docs = {
      {"plain", Esi_Doc("<Devices>" + device(profile) + device(profile) + "</Devices>")},
      {"two in a profile", Esi_Doc("<Devices>" + device("<Profile>" + dictionary + dictionary + "</Profile>") +
                                   "</Devices>")},
      {"in a module (not read)", Esi_Doc("<Modules><Module><Type>M</Type>" + profile + "</Module></Modules>")},
      {"where none is read", Esi_Doc("<Devices><Device>" + dictionary + "</Device></Devices>")},
      {"in a comment", Esi_Doc("<Devices><!-- " + dictionary + " -->" + device(profile) + "</Devices>")},
      {"in a text's CDATA", Esi_Doc("<Devices>" + device("<Comment><![CDATA[" + dictionary + "]]></Comment>") +
                                    "</Devices>")},
      {"ending a comment", Esi_Doc("<Devices><!-- <Dictionary> " + objects + "--></Dictionary> -->" +
                                   device(profile) + "</Devices>")},
      {"in an attribute", Esi_Doc("<Devices><Device Physics=\"" + dictionary + "\"/></Devices>")},
      {"nested", Esi_Doc("<Devices>" + device("<Profile><Dictionary>" + dictionary + "</Dictionary></Profile>") +
                         "</Devices>")},
      {"not closed", Esi_Doc("<Devices>" + device("<Profile><Dictionary>" + objects + "</Profile>") + "</Devices>")},
      {"a wrong end tag", Esi_Doc("<Devices>" + device("<Profile><Dictionary>" + objects + "</Dictionry></Profile>") +
                                  "</Devices>")},
      {"CDATA inside", Esi_Doc("<Devices>" + device("<Profile><Dictionary><![CDATA[x]]>" + objects +
                                                    "</Dictionary></Profile>") + "</Devices>")},
      {"an attribute twice", Esi_Doc("<Devices>" + device("<Profile><Dictionary><Objects>" + objects +
                                                          "<Object><Name A='1' A='1'>n</Name></Object>"
                                                          "</Objects></Dictionary></Profile>") + "</Devices>")},
      {"a bad reference", Esi_Doc("<Devices>" + device("<Profile><Dictionary>" + objects + "<X>&nbsp;</X>"
                                                       "</Dictionary></Profile>") + "</Devices>")},
      {"a fault outside", Esi_Doc("<Devices>" + device(profile) + "<Device A='1' A='2'/></Devices>")},
      {"with no vendor", "<EtherCATInfo><Descriptions><Devices>" + device(profile) + "</Devices></Descriptions>"
                         "</EtherCATInfo>"},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Esi_Doc("<Devices>" + device(profile) +
                                                                              "</Devices>").substr(21)},
  };
  // Every .xml file anywhere below the corpus folder is added as another case, named by its file
  // name.
  if (const std::filesystem::path corpus = test::Corpus_Dir(); !corpus.empty())
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus))
      if (entry.path().extension() == ".xml")
        docs.emplace_back(entry.path().filename().string(), test::Read_Bytes(entry.path()));
  // A small document's texts stay where they were read, a large one's are copied.
  for (const std::uintmax_t free_whole_below : {UINTMAX_MAX, std::uintmax_t{0}}) {
    const TFreeing freeing(free_whole_below);
    // Each document is decoded with and without taking the dictionaries out, under each freeing
    // mode, and the two results must be equal.
    for (const auto& [what, xml] : docs) EXPECT_EQ(Decoded_Taking(xml, true), Decoded_Taking(xml, false)) << what;
  }
  // Guards against both sides being empty: the last object's English name, type and bit size must
  // come out of the taken dictionaries.
  EXPECT_NE(Decoded_Taking(docs.front().second, true).find("|Name 39|UINT|16|"), std::string::npos);
}

}  // namespace
}  // namespace cfq
