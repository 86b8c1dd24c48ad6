// Slave records read straight from their plain bytes give what their trees give: the same image,
// or the same refusal with the same message.

#include <gtest/gtest.h>

#include "common/xml_plain_record.h"
#include "compiler/compiler.h"
#include "compiler/compiler_test_support.h"
#include "compiler/ethercat_image.h"
#include "ecat/ecat_master.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::TSlave_Spec;

// The slave count and image of the file's slaves, or the refusal.
std::string Image_Or_Stop(const fs::path& file, std::uint64_t end_limit) {
  std::vector<TEtherCAT_Master_Device> list;
  try {
    const std::uint32_t n = Build_EtherCAT_List(file, kEtherCAT_Image_Address, list, end_limit);
    TBytes image;
    Write_EtherCAT_Image(list, image, 0);
    return std::to_string(n) + " slaves: " + image;
  } catch (const TCompile_Stop& e) {
    return std::string("stop: ") + e.what();
  }
}

// Every slave record of `document` (one record per start tag as the writer puts it).
std::vector<std::string> Records(const std::string& document) {
  std::vector<std::string> out;
  for (std::size_t p = 0; (p = document.find("<EtherCAT_Device>", p)) != std::string::npos;) {
    const std::size_t e = document.find("</EtherCAT_Device>", p) + 18;
    out.push_back(document.substr(p, e - p));
    p = e;
  }
  return out;
}

// `document` read as it is and with a comment in every record (which no record read from its
// bytes holds, so each is read from its tree): the same slaves or the same message.
void Expect_Same_Either_Way(const std::string& document, const std::string& what,
                            std::uint64_t end_limit = std::uint64_t{kBank2_Address} + kBank2_Capacity) {
  SCOPED_TRACE(what);
  std::string with_comments = document;
  for (std::size_t p = 0; (p = with_comments.find("<EtherCAT_Device>", p)) != std::string::npos; p += 17)
    with_comments.insert(p + 17, "<!---->");
  ASSERT_NE(with_comments, document);
  test::TTemp_Dir dir;
  const fs::path file = dir / "EtherCAT_Master.xml";
  test::Write_Bytes(file, document);
  const std::string plain = Image_Or_Stop(file, end_limit);
  test::Write_Bytes(file, with_comments);
  EXPECT_EQ(plain, Image_Or_Stop(file, end_limit));
}

// A slave of every kind of field, texts written in the ways the readers allow.
std::string Full_Slave(const std::string& enable, const std::string& node) {
  TSlave_Spec s;
  s.enable = enable;
  s.ids = "<Vendor_ID>0x00000999</Vendor_ID><Product_Code>#x00010008</Product_Code><Revision_Number>$1F</Revision_Number>"
          "<Node_Address>" + node + "</Node_Address>";
  s.confs = "<ProcessData_Conf>\n  <Start_Address_In>#x1100</Start_Address_In><Control_Byte_In>#x20</Control_Byte_In>"
            "<Enable_In>1</Enable_In><Start_Address_Out>#x1000</Start_Address_Out></ProcessData_Conf>"
            "<Mailbox_Conf><Min_Size_In>34</Min_Size_In><Max_Size_Out>#X80</Max_Size_Out></Mailbox_Conf>";
  s.extra = "<Alignment>2</Alignment><Vendor_Name>A &amp; B \xC3\xA9</Vendor_Name>";
  s.inputs = {test::Pdo("#x1A00", {test::Entry("#x6000", "#x01", "uint", "16", "12", "3"),
                                   test::Entry("#x6001", "2", " INT", "x8", "-1", "9")}),
              test::Pdo("#x1A01", {})};
  s.outputs = {test::Pdo("#x1600", {test::Entry("#x7000", "1", "BIT", "1")}, "ProcessData_Output")};
  s.coe = test::CoE(" eds_\xC3\xA9.eds ", {test::CoE_Object("1", " ro "), test::CoE_Object("0"), test::CoE_Object("1", "wo", "1", "1", "1")},
                    {test::Init_Cmd("#x8000", "1", "0112233"), test::Init_Cmd("#x8001", "2", "zz11")}, " true ");
  return test::Slave(s);
}

TEST(PlainRecords, GeneratedSlavesAndTheirFaults) {
  const std::string on = Full_Slave("True", "1001");
  const std::string off = Full_Slave("False", "1002");
  ASSERT_TRUE(TXml_Plain_Record().Read(on.substr(0, on.size() - 1)));
  auto with = [&on](const std::string& from, const std::string& to) {
    const std::size_t p = on.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    return std::string(on).replace(p, from.size(), to);
  };
  const struct {
    const char* what;
    std::vector<std::string> slaves;
  } cases[] = {
      {"plain slaves", {on, off, on}},
      {"a field of references", {with("<Index>#x6001</Index>", "<Index>&#x23;x6001</Index>"), on}},
      {"a text with an element in it", {on, with("<Bit_Len>16</Bit_Len>", "<Bit_Len><b/></Bit_Len>")}},
      {"a missing list", {on, with("<InitCmd_List>", "<InitCmd_Lost>")}},
      {"a missing field", {on, off, with("<SubIndex>2</SubIndex>", "")}},
      {"a disabled slave without fields", {"<EtherCAT_Device><Enable>False</Enable></EtherCAT_Device>\n", on}},
      {"no Enable", {on, "<EtherCAT_Device><Vendor_ID>1</Vendor_ID></EtherCAT_Device>\n"}},
      {"a record the loader refuses", {on, with("<Name>", "<Name>&bad;")}},
      {"a record not closed where its name first ends",
       {on, with("<Vendor_Name>", "<EtherCAT_Device></EtherCAT_Device><Vendor_Name>")}},
  };
  for (const auto& c : cases) Expect_Same_Either_Way(test::EtherCAT_File(c.slaves), c.what);
  // The image too large for its room, found in the order of the slaves either way.
  Expect_Same_Either_Way(test::EtherCAT_File({on, on, on}), "no room", kEtherCAT_Image_Address + 700);
}

TEST(PlainRecords, DemoAndCorpusProjects) {
  const fs::path demo = fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo";
  const std::string demo_file = test::Read_Bytes(demo / "EtherCAT_Master.xml");
  // What the program writes is plain.
  for (const std::string& r : Records(demo_file)) EXPECT_TRUE(TXml_Plain_Record().Read(r));
  Expect_Same_Either_Way(demo_file, "demo");

  const fs::path corpus = test::Corpus_Dir();
  if (corpus.empty()) GTEST_SKIP() << "no ESI corpus beside the source";
  test::TTemp_Dir project;
  TDevList list;
  TESI_Cache cache;
  const std::pair<const char*, int> devices[] = {{"Beckhoff_EK11xx.xml", 2}, {"Elmo_ECAT_00010420_V11.xml", 3},
                                                 {"IS620N_v2.6.7.xml", 0}, {"eve-xcr-e_esi.xml", 0}, {"NI9144.xml", 0}};
  for (const auto& [name, device] : devices) {
    const TAdd_Result r = Add_EtherCAT_Slave(list, corpus / name, project.path(), cache,
                                             [device](const std::vector<TDevice_Choice>&) { return device; });
    ASSERT_EQ(r.Kind, TAdd_Result::TKind::Added) << name << ": " << r.Error;
  }
  Save_Configuration(project / "EtherCAT_Master.xml", list);
  const std::string corpus_file = test::Read_Bytes(project / "EtherCAT_Master.xml");
  const std::vector<std::string> records = Records(corpus_file);
  ASSERT_EQ(records.size(), std::size(devices));
  for (const std::string& r : records) EXPECT_TRUE(TXml_Plain_Record().Read(r));
  Expect_Same_Either_Way(corpus_file, "corpus");
}

}  // namespace
}  // namespace cfq
