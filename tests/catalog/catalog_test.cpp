// The device catalog's core: the light index against the loader and the decoder, the cache,
// the search order and the import rules.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "catalog/catalog.h"
#include "common/xml_doc.h"
#include "ecat/ecat_slots.h"
#include "esi/esi_decode.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

// One device element of a fixture description.
std::string Device(const std::string& type, const std::string& code, const std::string& rev, const std::string& name,
                   const std::string& group, bool slots = false) {
  // Gives each device two names: the LcId 1031 name with " (de)" appended and the plain LcId 1033
  // name. The index tests expect the LcId 1033 name. The RxPdo is there so that each device has
  // content beyond its identity.
  return "<Device Physics=\"YY\"><Type ProductCode=\"" + code + "\" RevisionNo=\"" + rev + "\">" + type +
         "</Type><Name LcId=\"1031\">" + name + " (de)</Name><Name LcId=\"1033\">" + name + "</Name><GroupType>" +
         group + "</GroupType>" + (slots ? "<Slots><Slot MinInstances=\"1\" MaxInstances=\"1\"/></Slots>" : "") +
         "<RxPdo><Index>#x1600</Index><Name>Out</Name></RxPdo></Device>";
}

// Declares ISO-8859-1, ends lines with CRLF, and always describes the DI and CPL groups.
// extra_root goes at root level ahead of Vendor. The vendor defaults to Acme's Id and Name.
std::string Description(const std::string& devices, const std::string& extra_root = "",
                        const std::string& vendor = "<Id>#x00000F0F</Id><Name>Acme Automation</Name>") {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<EtherCATInfo Version=\"1.2\">" + extra_root +
         "<Vendor>" + vendor +
         "</Vendor><Descriptions><Groups><Group><Type>DI</Type><Name LcId=\"1033\">Digital inputs</Name></Group>"
         "<Group><Type>CPL</Type><Name>Couplers</Name></Group></Groups><Devices>" +
         devices + "</Devices></Descriptions></EtherCATInfo>\r\n";
}

// A library: a file of several devices (a comment between them, an older revision, one
// with slots), a broken file, a file that is no description, and a coupler whose modules
// come from a referenced document in a sub-folder.
void Write_Library(const fs::path& lib) {
  // AC1008 appears twice under one product code with two revisions, and the comment between them
  // must not count as a device. AC1008-0010 shares that product code. AC1104 has a Latin-1 byte in
  // its name.
  Write_Bytes(lib / "acme_di.xml",
              Description(Device("AC1008", "#x03F03052", "#x00120000", "AC1008 8Ch. Dig. Input 24V", "DI") +
                          "<!-- the older revision -->" +
                          Device("AC1008", "#x03F03052", "#x00100000", "AC1008 8Ch. Dig. Input 24V", "DI") +
                          Device("AC1008-0010", "#x03F03052", "#x00100010", "AC1008-0010 8Ch. Dig. Input 5V", "DI") +
                          Device("AC1104", "#x04503052", "#x00100000", "AC1104 4Ch. Dig. Input 24V \xB5s", "DI")));
  // Cut to its first 300 bytes, so the document is not well-formed.
  Write_Bytes(lib / "broken.xml", Description(Device("AC2008", "#x1", "#x1", "Lost", "DI")).substr(0, 300));
  // Well-formed XML whose root is not EtherCATInfo.
  Write_Bytes(lib / "other.xml", "<Catalogue><Item/></Catalogue>");
  // The reference uses a backslash separator and a folder name with a space. Only the following
  // write puts the module document at that place.
  Write_Bytes(lib / "coupler.xml",
              Description(Device("AK1100", "#x044C2C52", "#x00010000", "AK1100 Coupler", "CPL", true),
                          "<InfoReference>Coupler Modules\\AKModules.xml</InfoReference>"));
  Write_Bytes(lib / "Coupler Modules" / "AKModules.xml",
              "<EtherCATModule><Modules><Module><Type ModuleIdent=\"#x1\">M1</Type></Module></Modules></EtherCATModule>");
}

// Matches on the file name alone and returns the first hit or nullptr. The fixture library has no
// repeated names.
const TCatalog_File* File_Named(const TCatalog& c, const std::string& name) {
  for (const TCatalog_File& f : c.Files)
    if (f.Path.filename() == name) return &f;
  return nullptr;
}

TEST(Catalog_Index, LibraryOfFixtures) {
  Build_Message_Table();
  TTemp_Dir dir;
  Write_Library(dir / "lib");
  // A fresh cache path, so every file is read.
  const TCatalog c = Update_Catalog({dir / "lib"}, dir / "cache");
  // Five files, including the broken file, the foreign file and the referenced module document;
  // each one gets an entry.
  ASSERT_EQ(c.Files.size(), 5u);
  EXPECT_EQ(c.Read, 5u);

  const TCatalog_File* di = File_Named(c, "acme_di.xml");
  ASSERT_TRUE(di);
  EXPECT_EQ(di->Error, "");
  EXPECT_EQ(di->Vendor_Id, "#x00000F0F");
  EXPECT_EQ(di->Vendor_Name, "Acme Automation");
  ASSERT_EQ(di->Groups.size(), 2u);
  EXPECT_EQ(di->Groups[0].Name, "Digital inputs");
  ASSERT_EQ(di->Devices.size(), 4u);
  // Device_Index counts only Device elements, so the fourth device has index 3 despite the comment
  // in the file.
  const TCatalog_Device& d = di->Devices[3];
  EXPECT_EQ(d.Device_Index, 3);  // the comment is not a device
  EXPECT_EQ(d.Type, "AC1104");
  EXPECT_EQ(d.Product_Code, "#x04503052");
  EXPECT_EQ(d.Revision, "#x00100000");
  EXPECT_EQ(d.Name, "AC1104 4Ch. Dig. Input 24V \xC2\xB5s");  // Latin-1 read as declared, LcId 1033 wins
  EXPECT_EQ(d.Group, "DI");
  // Resolves the device's GroupType DI to that group's Name.
  EXPECT_EQ(Catalog_Group_Name(*di, d), "Digital inputs");
  EXPECT_FALSE(d.Has_Slots);

  const TCatalog_File* coupler = File_Named(c, "coupler.xml");
  ASSERT_TRUE(coupler);
  EXPECT_EQ(coupler->Error, "");
  ASSERT_EQ(coupler->Devices.size(), 1u);
  EXPECT_TRUE(coupler->Devices[0].Has_Slots);
  // The reference is kept exactly as written, backslash included.
  EXPECT_EQ(coupler->Info_References, std::vector<std::string>{"Coupler Modules\\AKModules.xml"});
  const TCatalog_File* modules = File_Named(c, "AKModules.xml");
  ASSERT_TRUE(modules);
  // The module document has its own entry, marked as a module document rather than a description.
  EXPECT_TRUE(modules->Module_Document);
  EXPECT_EQ(modules->Error, "");

  const TCatalog_File* broken = File_Named(c, "broken.xml");
  ASSERT_TRUE(broken);
  // The reason for the broken file names that file.
  EXPECT_NE(broken->Error.find("broken.xml"), std::string::npos) << broken->Error;
  EXPECT_TRUE(broken->Devices.empty());
  const TCatalog_File* other = File_Named(c, "other.xml");
  ASSERT_TRUE(other);
  EXPECT_NE(other->Error.find("not an EtherCATInfo description"), std::string::npos) << other->Error;
}

// The index and the decoder give their reasons in the user's language, the index as the decoder.
TEST(Catalog_Index, ReasonsInTheChosenLanguage) {
  std::string language = "Italiano";
  // language is passed by reference; the assertion checks that the Italian table was actually
  // loaded.
  Load_Language(fs::path(CFQ_SOURCE_DIR) / "data" / "LANGUAGE", language);
  ASSERT_EQ(language, "Italiano");
  const std::pair<std::string, std::string> cases[] = {
      {"<Other/>", "x.xml: il documento non è una descrizione EtherCATInfo"},
      {"<EtherCATInfo><Descriptions/></EtherCATInfo>", "x.xml: nessun elemento Vendor"},
      {"<EtherCATInfo>\n<Vendor a='1' a='1'/></EtherCATInfo>", "x.xml: riga 2: attributo a ripetuto"},
  };
  // The index and the decoder must give the same reason for the same bytes.
  for (const auto& [xml, message] : cases) {
    EXPECT_EQ(Index_ESI_Bytes(xml, "x.xml").Error, message);
    TESI_Decoded decoded;
    EXPECT_FALSE(DecodeESI_Bytes(xml, "x.xml", fs::path(), decoded));
    EXPECT_EQ(decoded.Error, message);
  }
  // The loaded language stays in effect after the test, so the built-in table is rebuilt for the
  // tests that follow.
  Build_Message_Table();
}

// The index lists exactly what the decoder gives Add's device choice: the same devices at
// the same indices. Run on the demo file and, when present, on the real vendor files.
TEST(Catalog_Index, SameDevicesAsTheDecoder) {
  std::vector<fs::path> files{fs::path(CFQ_SOURCE_DIR) / "examples" / "ESI" / "Demo_DIO8.xml"};
  const fs::path corpus = test::Corpus_Dir();
  // An empty corpus path means that only the demo file is checked.
  if (!corpus.empty())
    for (const auto& e : fs::directory_iterator(corpus))
      if (e.path().extension() == ".xml") files.push_back(e.path());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const TCatalog_File index = Index_ESI_File(file);
    TESI_Decoded decoded;
    // The decoder is given the file's own folder as the base for its references.
    ASSERT_TRUE(DecodeESI(file, file.parent_path(), decoded)) << decoded.Error;
    ASSERT_EQ(index.Error, "");
    // The list that Add offers. Device_Index is a position in this list.
    const std::vector<TDevice_Choice> choices = Device_Choice_List(*decoded.EtherCATInfo);
    // Equal sizes together with the per-device lookup tie each indexed device to the choice at its
    // index.
    ASSERT_EQ(index.Devices.size(), choices.size());
    for (const TCatalog_Device& d : index.Devices) {
      const TDevice_Choice& c = choices[static_cast<std::size_t>(d.Device_Index)];
      EXPECT_EQ(d.Name, c.Device_Name);
      EXPECT_EQ(d.Product_Code, c.Product_Code);
      EXPECT_EQ(d.Revision, c.Revision_Number);
    }
  }
}

// Groups nest by ParentGroup as the decoder reads it; a parent the file does not describe and
// a loop end the chain.
TEST(Catalog_Index, GroupsNestByTheirParents) {
  // DI24 sits under DI under IO; A and B name each other as parents; Odd's parent is not described
  // and Odd has no Name. D1 to D5 use, in turn, the chain, the loop, the orphan, a group type that
  // is not listed, and no group at all.
  const std::string xml =
      "<EtherCATInfo><Vendor><Id>1</Id></Vendor><Descriptions><Groups>"
      "<Group><Type>IO</Type><Name>I/O</Name></Group>"
      "<Group ParentGroup='IO'><Type>DI</Type><Name>Digital</Name></Group>"
      "<Group ParentGroup='DI'><Type>DI24</Type><Name>24 V &amp; more</Name></Group>"
      "<Group ParentGroup='B'><Type>A</Type><Name>Loop A</Name></Group>"
      "<Group ParentGroup='A'><Type>B</Type><Name>Loop B</Name></Group>"
      "<Group ParentGroup='Nowhere'><Type>Odd</Type></Group>"
      "</Groups><Devices>"
      "<Device><Type>D1</Type><Name>n</Name><GroupType>DI24</GroupType></Device>"
      "<Device><Type>D2</Type><Name>n</Name><GroupType>A</GroupType></Device>"
      "<Device><Type>D3</Type><Name>n</Name><GroupType>Odd</GroupType></Device>"
      "<Device><Type>D4</Type><Name>n</Name><GroupType>Unlisted</GroupType></Device>"
      "<Device><Type>D5</Type><Name>n</Name></Device>"
      "</Devices></Descriptions></EtherCATInfo>";
  const TCatalog_File index = Index_ESI_Bytes(xml, "g.xml");
  ASSERT_EQ(index.Error, "");
  TESI_Decoded decoded;
  ASSERT_TRUE(DecodeESI_Bytes(xml, "g.xml", fs::path(), decoded)) << decoded.Error;
  const std::vector<TGroup>& groups = decoded.EtherCATInfo->Descriptions->Groups;
  ASSERT_EQ(index.Groups.size(), groups.size());
  // The index stores each parent as the decoder's ParentGroup, group by group.
  for (std::size_t k = 0; k < groups.size(); ++k) EXPECT_EQ(index.Groups[k].Parent, groups[k].ParentGroup) << k;

  using TPath = std::vector<std::string>;
  // Paths run outermost first. D2 is in A, A's parent is B, and B's parent A was already seen, so
  // the path is Loop B, Loop A. A group with no Name, or a type that is not listed, shows its
  // type. No group gives an empty path.
  const TPath expected[] = {{"I/O", "Digital", "24 V & more"}, {"Loop B", "Loop A"}, {"Odd"}, {"Unlisted"}, {}};
  ASSERT_EQ(index.Devices.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k)
    EXPECT_EQ(Catalog_Group_Path(index, index.Devices[k]), expected[k]) << k;
  // A chain of twenty: its innermost eight levels.
  TCatalog_File deep;
  // Twenty groups, where each Gk names Gk-1 as its parent and G0 has none. No group has a name, so
  // the path shows the group types.
  for (int k = 0; k < 20; ++k) deep.Groups.push_back({"G" + std::to_string(k), "", k ? "G" + std::to_string(k - 1) : ""});
  deep.Devices.push_back({});
  deep.Devices[0].Group = "G19";
  // Only the innermost eight of the twenty levels are kept: G12 through G19.
  EXPECT_EQ(Catalog_Group_Path(deep, deep.Devices[0]), (TPath{"G12", "G13", "G14", "G15", "G16", "G17", "G18", "G19"}));
  // The cache keeps the parents.
  const auto cached = Read_Catalog_Cache(Catalog_Cache_Bytes({index}));
  ASSERT_TRUE(cached);
  EXPECT_EQ(Catalog_Group_Path(cached->front(), cached->front().Devices[0]), expected[0]);
}

// A document the loader refuses gives an error row; one it takes is read.
TEST(Catalog_Index, RefusesWhatTheLoaderRefuses) {
  // The single device T1 shows that an accepted document still yields its device.
  const std::string ok_devices = "<Devices><Device><Type ProductCode=\"#x1\">T1</Type><Name>N</Name></Device></Devices>";
  // inside_root goes after the device list inside Descriptions; before and after go outside the
  // root element.
  auto doc = [&](const std::string& inside_root, const std::string& before = "", const std::string& after = "") {
    return before + "<EtherCATInfo><Vendor><Id>1</Id></Vendor><Descriptions>" + ok_devices + inside_root +
           "</Descriptions></EtherCATInfo>" + after;
  };
  // 500 attributes, a0 to a499, each with an empty value.
  std::string many;  // more attribute names than are compared one by one
  for (int k = 0; k < 500; ++k) many += " a" + std::to_string(k) + "=\"\"";
  struct TCase {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"well-formed with everything", doc("<X a='&lt;&#x41;&amp;' b=\"&quot;\"><![CDATA[<raw>&]]><?pi x?><!-- c --></X>",
                                          "<?xml version=\"1.0\"?><!DOCTYPE EtherCATInfo [<!ELEMENT x ANY>]>", "\n<!-- end -->\n")},
      {"unclosed element", doc("<X>")},
      {"end tag mismatch", doc("<X></Y>")},
      {"two roots", doc("", "", "<Second/>")},
      {"text after the root", doc("", "", "text")},
      {"text before the root", doc("", "text")},
      {"duplicate attribute", doc("<X a=\"1\" a=\"2\"/>")},
      {"bare ampersand in text", doc("<X>a & b</X>")},
      {"unknown entity", doc("<X>&nbsp;</X>")},
      {"bad entity in attribute", doc("<X a=\"&bogus;\"/>")},
      {"lt in attribute", doc("<X a=\"<\"/>")},
      {"attribute without quotes", doc("<X a=1/>")},
      {"unclosed comment", doc("<!-- x")},
      {"declaration not first", doc("", "<!-- c --><?xml version=\"1.0\"?>")},
      {"no root", "<?xml version=\"1.0\"?>"},
      {"control character reference", doc("<X>&#1;</X>")},
      {"stray > after the root", doc("", "", ">")},
      {"last end tag without >", doc("").substr(0, doc("").size() - 1)},
      {"document ends at a NUL", doc("", "", std::string("\0junk", 5))},
      {"text before a NUL", doc("", "", std::string("x\0", 2))},
      {"doctype after the root", doc("", "", "<!DOCTYPE x>")},
      {"declaration with a bad attribute", doc("", "<?xml version=\"1.0\" encoding=\"a\"b\"?>")},
      {"declaration ends at the first ?>", doc("", "<?xml version=\"1?>0\"?>")},
      {"declaration in capitals", doc("", "<?XML version=\"1.0\"?>")},
      {"declaration repeating a pseudo-attribute", doc("", "<?xml version=\"1.0\" version=\"1.0\"?>")},
      {"many attributes", doc("<X" + many + "/>", "<?xml version=\"1.0\"" + many + "?>")},
      {"many attributes, one repeated", doc("<X" + many + " a99=\"\"/>")},
      {"declaration of many attributes, one repeated", doc("", "<?xml version=\"1.0\"" + many + " a98=\"\"?>")},
      // Document type declarations as the parser reads them.
      {"doctype holding a processing instruction then the root", doc("", "<!DOCTYPE<?xml version=\"1.0\"?>")},
      {"doctype with markup inside", doc("", "<!DOCTYPE r [<!ELEMENT r (#PCDATA)><!-- a > b --><?pi > ?>"
                                             "<!ATTLIST r a CDATA \"x>y\"><![IGNORE[ <!ELEMENT> ]]>]>")},
      {"doctype with an unknown tag inside", doc("", "<!DOCTYPE r [<r>]>")},
      {"doctype with an unclosed group", doc("", "<!DOCTYPE r [<!ELEMENT r ANY]>")},
      {"doctype with a bad comment", doc("", "<!DOCTYPE r [<!- x -->]>")},
      {"doctype ignore section not closed", doc("", "<!DOCTYPE r [<![IGNORE[ x ]>]>")},
      {"processing instruction without a name", doc("<? x?>")},
      {"processing instruction target cut", doc("<?a<b?>")},
      // Elements the catalog does not read: names short and long, past sixteen bytes, with
      // bytes from 0x80 up, empty elements, references in their text.
      {"unread elements well-formed",
       doc("<X><Abcdefghijklmnopqrstuvwxyz-0123.456_789:Z><b/><c></c><d /><\xc3\xa4\xc3\xb6>t &amp; u"
           "</\xc3\xa4\xc3\xb6></Abcdefghijklmnopqrstuvwxyz-0123.456_789:Z></X>")},
      {"unread end tag one byte longer", doc("<X><ab></abc></X>")},
      {"unread end tag one byte shorter", doc("<X><abc></ab></X>")},
      {"unread long end tag differs last", doc("<X><Abcdefghijklmnopqrstuvwxyz></Abcdefghijklmnopqrstuvwxyy></X>")},
      {"unread long end tag differs first", doc("<X><Abcdefghijklmnopqrstuvwxyz></bbcdefghijklmnopqrstuvwxyz></X>")},
      {"unread end tag of eight differs", doc("<X><Abcdefgh></Abcdefgi></X>")},
      {"unread name with a quote", doc("<X><a\"b></a\"b></X>")},
      {"unread empty element cut", doc("<X><a/ ></X>")},
      {"unread bad reference after a line", doc("<X><a>x\n&bad; y</a></X>")},
      {"unread end tag with a space", doc("<X><a></a ></X>")},
  };
  // The loader is the yardstick. The index must give an error for a document exactly when
  // Load_Xml_Bytes throws TXml_Error on it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool loader_refuses = false;
    try {
      pugi::xml_document d;
      Load_Xml_Bytes(d, c.bytes, "doc.xml", TXml_Text_Mode::Embedded);
    } catch (const TXml_Error&) {
      loader_refuses = true;
    }
    const TCatalog_File f = Index_ESI_Bytes(c.bytes, "doc.xml");
    EXPECT_EQ(!f.Error.empty(), loader_refuses) << f.Error;
    if (!loader_refuses) {
      // Extra markup that the loader accepts must not hide or add devices.
      ASSERT_EQ(f.Devices.size(), 1u);
      EXPECT_EQ(f.Devices[0].Type, "T1");
    }
  }
}

TEST(Catalog_Cache, ReusedUntilSizeOrTimeChanges) {
  TTemp_Dir dir;
  Write_Library(dir / "lib");
  const fs::path cache = dir / "cache";
  // The first run reads all five files and writes the cache.
  const TCatalog first = Update_Catalog({dir / "lib"}, cache);
  ASSERT_EQ(first.Read, 5u);
  const std::string bytes = Read_Bytes(cache);

  TCatalog again = Update_Catalog({dir / "lib"}, cache);
  // Every file matched its cached size and time, so none was read.
  EXPECT_EQ(again.Read, 0u);
  EXPECT_EQ(Catalog_Cache_Bytes(again.Files), Catalog_Cache_Bytes(first.Files));
  EXPECT_EQ(Read_Bytes(cache), bytes);  // nothing changed: not rewritten

  // The same size, another time: read again (and only that file).
  const fs::path di = dir / "lib" / "acme_di.xml";
  // Same bytes, but the modification time is five seconds later: that alone makes the file be read
  // again.
  fs::last_write_time(di, fs::last_write_time(di) + std::chrono::seconds(5));
  again = Update_Catalog({dir / "lib"}, cache);
  EXPECT_EQ(again.Read, 1u);
  // The same time, another size.
  const auto time = fs::last_write_time(di);
  std::string text = Read_Bytes(di);
  // This replacement keeps the length. The next one turns 8 bytes into 13, so the file grows by 5
  // bytes while its time is put back.
  text.replace(text.find("AC1104 4Ch."), 6, "AC1105");
  text.replace(text.find(">AC1104<"), 8, ">AC1105-0001<");
  Write_Bytes(di, text);
  fs::last_write_time(di, time);
  again = Update_Catalog({dir / "lib"}, cache);
  EXPECT_EQ(again.Read, 1u);
  // The fourth device now carries the new type, so the file was really read again.
  EXPECT_EQ(File_Named(again, "acme_di.xml")->Devices[3].Type, "AC1105-0001");
  // A removed file leaves the catalog; a new one enters it.
  fs::remove(dir / "lib" / "broken.xml");
  Write_Bytes(dir / "lib" / "new.xml", Description(Device("AC3001", "#x9", "#x1", "New", "DI")));
  again = Update_Catalog({dir / "lib"}, cache);
  // Only new.xml is read; dropping broken.xml costs no read.
  EXPECT_EQ(again.Read, 1u);
  EXPECT_FALSE(File_Named(again, "broken.xml"));
  ASSERT_TRUE(File_Named(again, "new.xml"));

  // A damaged cache is no cache: everything is read again and the result is the same.
  const std::string good = Read_Bytes(cache);
  // Four damaged caches: half of a good cache, a foreign text, a good cache whose part from its
  // last "E\t" on is replaced, and an empty file.
  for (const std::string& damaged : {good.substr(0, good.size() / 2), std::string("garbage"),
                                     good.substr(0, good.rfind("E\t")) + "E\t99\n", std::string()}) {
    Write_Bytes(cache, damaged);
    const TCatalog rebuilt = Update_Catalog({dir / "lib"}, cache);
    // Each damaged cache leads to a full read of all five files, and the cache written is byte for
    // byte the good one.
    EXPECT_EQ(rebuilt.Read, 5u);
    EXPECT_EQ(Catalog_Cache_Bytes(rebuilt.Files), good);
  }

  // Another language: the reasons kept are read again in it.
  std::string language = "Deutsch";
  Load_Language(fs::path(CFQ_SOURCE_DIR) / "data" / "LANGUAGE", language);
  ASSERT_EQ(language, "Deutsch");
  Write_Bytes(dir / "lib" / "broken.xml", "<EtherCATInfo>\n<Vendor a='1' a='2'/></EtherCATInfo>");
  const TCatalog deutsch = Update_Catalog({dir / "lib"}, cache);
  // A language change makes all six files be read again, not just the one with an error.
  EXPECT_EQ(deutsch.Read, 6u);
  EXPECT_NE(File_Named(deutsch, "broken.xml")->Error.find("Zeile 2: doppeltes Attribut a"), std::string::npos);
  Build_Message_Table();
  const TCatalog english = Update_Catalog({dir / "lib"}, cache);
  // Returning to the built-in table reads all six again. A third run in the same language reads
  // none.
  EXPECT_EQ(english.Read, 6u);
  EXPECT_NE(File_Named(english, "broken.xml")->Error.find("line 2: duplicate attribute a"), std::string::npos);
  EXPECT_EQ(Update_Catalog({dir / "lib"}, cache).Read, 0u);
}

TEST(Catalog_Cache, StoppedReadingLeavesACacheToGoOnFrom) {
  TTemp_Dir dir;
  Write_Library(dir / "lib");
  TCatalog_Progress progress;
  // Cancel is set before the run starts.
  progress.Cancel = true;
  const TCatalog stopped = Update_Catalog({dir / "lib"}, dir / "cache", &progress);
  EXPECT_TRUE(stopped.Cancelled);
  EXPECT_TRUE(stopped.Files.empty());
  // Run without progress. It reads all five, so the stopped run left nothing in the cache for
  // them.
  const TCatalog full = Update_Catalog({dir / "lib"}, dir / "cache");
  EXPECT_FALSE(full.Cancelled);
  EXPECT_EQ(full.Read, 5u);
  // The stopped run still counted the five files before it stopped.
  EXPECT_EQ(progress.Total.load(), 5u);
}

TEST(Catalog_Search, RankingAndGrouping) {
  TTemp_Dir dir;
  Write_Library(dir / "lib");
  // A second vendor's device whose type and name both contain AC1008.
  Write_Bytes(dir / "lib" / "zeta.xml",
              Description(Device("ZX-AC1008", "#x00000077", "#x1", "Adapter for AC1008 terminals", "DI"), "",
                          "<Id>#x00000123</Id><Name>Zeta Systems</Name>"));
  const TCatalog c = Update_Catalog({dir / "lib"}, dir / "cache");
  const TCatalog_Search search(c);
  // Gives, for each product found and in ranking order, the type of its first revision.
  auto types = [&](const std::string& query) {
    std::vector<std::string> t;
    for (const TCatalog_Product& p : search.Search(query)) t.push_back(p.Revisions.front().Device->Type);
    return t;
  };
  struct TCase {
    const char* query;
    std::vector<std::string> expected;
  } cases[] = {
      {"ac1008", {"AC1008", "AC1008-0010", "ZX-AC1008"}},        // equal type, then prefix, then inside
      {"  INPUT 8ch  ", {"AC1008", "AC1008-0010"}},               // words in any order and case
      {"#x03f03052", {"AC1008", "AC1008-0010"}},                  // product code as written...
      {"66072658", {"AC1008", "AC1008-0010"}},                    // ...as a decimal number...
      {"0x3F03052", {"AC1008", "AC1008-0010"}},                   // ...and as hexadecimal without its zeros
      {"zeta", {"ZX-AC1008"}},                                    // vendor name
      {"coupler acme", {"AK1100"}},                               // name word and vendor
      {"5v input", {"AC1008-0010"}},
      {"µs", {"AC1104"}},
      {"ac1008 nothing", {}},
      {"", {"AC1008", "AC1008-0010", "AC1104", "AK1100", "ZX-AC1008"}},
  };
  for (const TCase& k : cases) EXPECT_EQ(types(k.query), k.expected) << "query \"" << k.query << "\"";

  // Revisions of one product come together, newest first; another product code is another product.
  const std::vector<TCatalog_Product> ac = search.Search("ac1008 24v");
  ASSERT_EQ(ac.size(), 1u);
  ASSERT_EQ(ac[0].Revisions.size(), 2u);
  EXPECT_EQ(ac[0].Revisions[0].Device->Revision, "#x00120000");
  EXPECT_EQ(ac[0].Revisions[1].Device->Revision, "#x00100000");
  // The older revision is the second Device element in acme_di.xml.
  EXPECT_EQ(ac[0].Revisions[1].Device->Device_Index, 1);
  // AC1008-0010 shares its product code with AC1008, yet it forms a product of its own with a
  // single revision.
  EXPECT_EQ(search.Search("AC1008-0010")[0].Revisions.size(), 1u);
}

class Catalog_Import : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    // The library to import sits in vendor. The target library folder is not created beforehand.
    Write_Library(dir_ / "vendor");
  }
  fs::path lib() const { return dir_ / "ws" / "ESI_Library"; }
  TTemp_Dir dir_;
};

TEST_F(Catalog_Import, FileComesWithItsReferences) {
  // Importing the coupler also writes its referenced module document, which gives two files.
  const TImport_Report r = Import_To_Library({dir_ / "vendor" / "coupler.xml"}, lib());
  EXPECT_TRUE(r.Refused.empty()) << r.Refused.front();
  EXPECT_EQ(r.Written.size(), 2u);
  EXPECT_EQ(Read_Bytes(lib() / "coupler.xml"), Read_Bytes(dir_ / "vendor" / "coupler.xml"));
  EXPECT_EQ(Read_Bytes(lib() / "Coupler Modules" / "AKModules.xml"),
            Read_Bytes(dir_ / "vendor" / "Coupler Modules" / "AKModules.xml"));
  // Again: nothing to write.
  const TImport_Report again = Import_To_Library({dir_ / "vendor" / "coupler.xml"}, lib());
  EXPECT_TRUE(again.Written.empty());
  // Both files already match, so both are reported as unchanged.
  EXPECT_EQ(again.Unchanged.size(), 2u);
}

TEST_F(Catalog_Import, FolderKeepsItsLayoutAndListsWhatItLeftOut) {
  // The folder's own name is kept under the library.
  const TImport_Report r = Import_To_Library({dir_ / "vendor"}, lib());
  EXPECT_TRUE(fs::exists(lib() / "vendor" / "acme_di.xml"));
  EXPECT_TRUE(fs::exists(lib() / "vendor" / "Coupler Modules" / "AKModules.xml"));
  EXPECT_FALSE(fs::exists(lib() / "vendor" / "broken.xml"));
  EXPECT_FALSE(fs::exists(lib() / "vendor" / "other.xml"));
  // The refusals come in this order: the broken file, then the foreign one.
  ASSERT_EQ(r.Refused.size(), 2u);  // the broken file and the one that is no description
  EXPECT_NE(r.Refused[0].find("broken.xml"), std::string::npos);
  EXPECT_NE(r.Refused[1].find("other.xml"), std::string::npos);
}

TEST_F(Catalog_Import, RefusalsChangeNothing) {
  // The library holds another file of the name: kept, the import of that file refused whole.
  Write_Bytes(lib() / "Coupler Modules" / "AKModules.xml", "<EtherCATModule><Modules/></EtherCATModule>");
  TImport_Report r = Import_To_Library({dir_ / "vendor" / "coupler.xml"}, lib());
  ASSERT_EQ(r.Refused.size(), 1u);
  EXPECT_NE(r.Refused[0].find("AKModules.xml"), std::string::npos) << r.Refused[0];
  EXPECT_FALSE(fs::exists(lib() / "coupler.xml"));
  // The existing file keeps its bytes, and the coupler itself is not written either.
  EXPECT_EQ(Read_Bytes(lib() / "Coupler Modules" / "AKModules.xml"), "<EtherCATModule><Modules/></EtherCATModule>");

  // A reference that is missing.
  fs::remove_all(lib());
  // Moving the module folder away leaves the coupler's reference unresolved.
  fs::rename(dir_ / "vendor" / "Coupler Modules", dir_ / "moved");
  r = Import_To_Library({dir_ / "vendor" / "coupler.xml"}, lib());
  ASSERT_EQ(r.Refused.size(), 1u);
  EXPECT_FALSE(fs::exists(lib() / "coupler.xml"));

  // A reference reached through a link that leads out of the file's folder.
  fs::create_directory_symlink(dir_ / "moved", dir_ / "vendor" / "Coupler Modules");
  r = Import_To_Library({dir_ / "vendor" / "coupler.xml"}, lib());
  ASSERT_EQ(r.Refused.size(), 1u);
  EXPECT_FALSE(fs::exists(lib() / "coupler.xml"));
}

TEST_F(Catalog_Import, LinksLeadingOutAreRefused) {
  // Inside a folder being imported: a link to a description elsewhere.
  Write_Bytes(dir_ / "elsewhere" / "secret.xml", Description(Device("S1", "#x1", "#x1", "S", "DI")));
  fs::create_directories(dir_ / "pack");
  fs::copy_file(dir_ / "vendor" / "acme_di.xml", dir_ / "pack" / "acme_di.xml");
  fs::create_symlink(dir_ / "elsewhere" / "secret.xml", dir_ / "pack" / "secret.xml");
  // The copied description is imported; the linked one is refused.
  TImport_Report r = Import_To_Library({dir_ / "pack"}, lib());
  ASSERT_EQ(r.Refused.size(), 1u);
  EXPECT_NE(r.Refused[0].find("secret.xml"), std::string::npos);
  EXPECT_TRUE(fs::exists(lib() / "pack" / "acme_di.xml"));
  EXPECT_FALSE(fs::exists(lib() / "pack" / "secret.xml"));

  // A folder of the library that is a link leading out: nothing is written through it.
  fs::create_directories(dir_ / "outside");
  // The library's vendor folder is itself a link to an outside folder.
  fs::create_directory_symlink(dir_ / "outside", lib() / "vendor");
  r = Import_To_Library({dir_ / "vendor"}, lib());
  EXPECT_FALSE(r.Refused.empty());
  // Nothing was written through that link.
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
  // And the catalog does not list what such a link shows.
  Write_Bytes(dir_ / "outside" / "x.xml", Description(Device("X1", "#x1", "#x1", "X", "DI")));
  // A file reached only through the link does not appear in the catalog of the library.
  const TCatalog c = Update_Catalog({lib()}, dir_ / "cache");
  for (const TCatalog_File& f : c.Files) EXPECT_NE(f.Path.filename(), "x.xml");
}

TEST(Catalog_Cli, ImportSearchAndAddTheRow) {
  TTemp_Dir dir;
  Write_Library(dir / "vendor");
  // The tool keeps its workspace beside itself: a copy of it gets a workspace of its own.
  fs::create_directories(dir / "bin");
  // The tool keeps its workspace beside its executable, so the copy in dir/bin gets its
  // ESI_Library there.
  fs::copy_file(CFQ_CLI_PATH, dir / "bin" / "cfqk41");
  const std::string cli = "'" + (dir / "bin" / "cfqk41").string() + "'";
  std::string out;
  // Exit status 1 because two files were refused. Their messages on standard error are discarded.
  ASSERT_EQ(test::Run_Command(cli + " catalog --import '" + (dir / "vendor").string() + "' 2>/dev/null", out), 1)
      << out;  // the broken and the foreign file were not imported
  ASSERT_EQ(test::Run_Command(cli + " catalog --search '8ch 5v'", out), 0) << out;
  // The first output line is the best match.
  const std::string row = out.substr(0, out.find('\n'));
  // rfind with position 0 tests for a prefix: the type, name, vendor, product code and revision,
  // in that order.
  EXPECT_EQ(row.rfind("AC1008-0010 | AC1008-0010 8Ch. Dig. Input 5V | Acme Automation | #x03F03052 | #x00100010 | ", 0),
            0u)
      << row;
  // The last field holds the library file and the --device argument.
  const std::string file_and_device = row.substr(row.rfind(" | ") + 3);
  // AC1008-0010 is device index 2 in acme_di.xml.
  EXPECT_NE(file_and_device.find("ESI_Library/vendor/acme_di.xml --device 2"), std::string::npos) << row;

  // The row's file and device are what add-slave takes.
  fs::create_directories(dir / "bin" / "PROJECTS" / "P");
  // add-slave is given the project folder followed by the row's last field as it stands.
  ASSERT_EQ(test::Run_Command(cli + " add-slave '" + (dir / "bin" / "PROJECTS" / "P").string() + "' " + file_and_device,
                              out),
            0)
      << out;
  EXPECT_NE(out.find("AC1008-0010 8Ch. Dig. Input 5V"), std::string::npos) << out;

  ASSERT_EQ(test::Run_Command(cli + " catalog --json --search acme", out), 0);
  // AC1104, device 3 of acme_di.xml, is listed in the JSON output.
  EXPECT_NE(out.find("\"device\": 3"), std::string::npos);
  EXPECT_EQ(out.find("\"error\""), std::string::npos) << "only what imports cleanly enters the library";
}

}  // namespace
}  // namespace cfq
