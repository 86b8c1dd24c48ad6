/*
 * Compiles EtherCAT master files built from TSlave_Spec and checks the device image that the
 * compiler places in bank2 from offset 0x8000. Each enabled device takes a 140-byte record. After
 * all the records come, device by device, its input PDO records (16 bytes each) with their entries
 * (12 bytes each), the output PDOs laid out the same way, and then any CoE data: the EDS name with
 * a NUL, 28-byte objects, 12-byte init commands and their data bytes. The tests read fields with
 * U32 at fixed offsets and check how text becomes numbers and codes. A full image is also walked
 * through Read_EtherCAT_Image to confirm that every address lands on its bytes.
 */
#include <gtest/gtest.h>

#include "compiler/bank_format.h"
#include "compiler/compiler.h"
#include "compiler/compiler_test_support.h"

namespace cfq {
namespace {

using test::Hex_Bytes;
using test::TSlave_Spec;

struct TCompiled {
  TCompile_Result result;
  std::string image;  // bank2 from 0x8000
};

// The temporary directory only has to outlive Compile_Configuration; the image is cut from bank2
// before returning. bank2 must be at least 0x8000 bytes long, or substr throws.
TCompiled Compile_Slaves(const std::vector<std::string>& slaves) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "EtherCAT_Master.xml", test::EtherCAT_File(slaves));
  TCompiled c{Compile_Configuration(dir.path()), {}};
  c.image = c.result.bank2.substr(0x8000);
  return c;
}

// Reads a little-endian 32-bit word at pos, as the expected bytes show: Node_Address 1001 appears
// as E9 03 00 00.
std::uint32_t U32(const std::string& b, std::size_t pos) { return Get_U32(b, pos); }

TEST(EtherCATImage, SlaveWithoutProcessDataOrCoE) {
  const auto c = Compile_Slaves({test::Slave({})});
  // With no PDOs and no CoE, only the 140-byte record remains. Both PDO list addresses (offsets 96
  // and 100) point to 0x8808C, just past that record, because both lists are empty.
  ASSERT_EQ(c.image.size(), 140u);
  EXPECT_EQ(c.image.substr(0, 16), Hex_Bytes("02 00 00 00 03 00 00 00 04 00 00 00 E9 03 00 00"));
  EXPECT_EQ(U32(c.image, 96), 0x8808Cu);
  EXPECT_EQ(U32(c.image, 100), 0x8808Cu);
  EXPECT_EQ(c.image.substr(104), std::string(36, '\0'));
  // The bank1 word at 1640 is 1 here and in the next test, where slave_count is also 1.
  EXPECT_EQ(U32(c.result.bank1, 1640), 1u);
}

TEST(EtherCATImage, DisabledSlaveTakesNoEntry) {
  TSlave_Spec off;
  off.enable = "False";
  // With ids empty, the disabled device has no Vendor_ID or node fields at all, and the file still
  // compiles.
  off.ids = "";  // a disabled slave needs nothing but Enable
  TSlave_Spec on;
  on.ids = "<Vendor_ID>7</Vendor_ID><Product_Code>3</Product_Code><Revision_Number>4</Revision_Number><Node_Address>1</Node_Address>";
  TSlave_Spec lower;
  lower.enable = "true";  // only "True" enables
  const auto c = Compile_Slaves({test::Slave(off), test::Slave(on), test::Slave(lower)});
  ASSERT_EQ(c.image.size(), 140u);
  // Only the middle slave takes a record, so byte 0 is its vendor 7. Neither the "False" slave nor
  // the "true" slave adds a record.
  EXPECT_EQ(c.image[0], 7);
  EXPECT_EQ(c.result.slave_count, 1u);
  EXPECT_EQ(U32(c.result.bank1, 1640), 1u);
}

TEST(EtherCATImage, PdoAddressesAndLayout) {
  TSlave_Spec s;
  s.extra = "<Alignment>2</Alignment>";
  s.inputs = {test::Pdo("#x1A00", {test::Entry("#x6000", "#x01", "usint", "", "12", "3"),
                                   test::Entry("0x6000", "2", "REAL", "16")})};
  const auto c = Compile_Slaves({test::Slave(s)});
  // One 16-byte PDO record plus two 12-byte entries gives 140 + 16 + 24 = 180. The entries start
  // at 0x8808C + 16 = 0x8809C. The empty output list sits at 0x8808C + 40 = 0x880B4, and offsets
  // 88 and 92 count one input PDO and no output PDOs.
  ASSERT_EQ(c.image.size(), 180u);
  EXPECT_EQ(U32(c.image, 88), 1u);
  EXPECT_EQ(U32(c.image, 92), 0u);
  EXPECT_EQ(U32(c.image, 96), 0x8808Cu);
  EXPECT_EQ(U32(c.image, 100), 0x880B4u);
  // PDO record: fixed 1, slot 0, mandatory 0, alignment 2, reserved, index, 2 entries at 0x8809C.
  EXPECT_EQ(c.image.substr(140, 16), Hex_Bytes("01 00 00 02 00 00 00 1A 02 00 00 00 9C 80 08 00"));
  // In the first entry, "#x01" gives subindex 1, usint gives type code 5, the empty Bit_Len comes
  // out as 8, the position is 12 and the start bit is 3. The second entry shows that "0x6000" and
  // a plain "2" parse the same way, and that REAL falls to type code 1.
  EXPECT_EQ(c.image.substr(156, 12), Hex_Bytes("00 60 01 05 08 00 0C 00 03 00 00 00"));
  EXPECT_EQ(c.image.substr(168, 12), Hex_Bytes("00 60 02 01 10 00 00 00 00 00 00 00"));
}

TEST(EtherCATImage, NumbersAndSyncManagers) {
  TSlave_Spec s;
  s.ids = "<Vendor_ID>#x2</Vendor_ID><Product_Code>0x00000002</Product_Code><Revision_Number></Revision_Number>"
          "<Node_Address>x10</Node_Address>";
  s.confs = "<ProcessData_Conf><Start_Address_In>#x1000</Start_Address_In><Control_Byte_In>#x264</Control_Byte_In>"
            "<Enable_Out>1</Enable_Out><Min_Size_Out>abc</Min_Size_Out></ProcessData_Conf>"
            "<Mailbox_Conf><Default_Size_Out>#X80</Default_Size_Out></Mailbox_Conf>";
  const auto c = Compile_Slaves({test::Slave(s)});
  // Vendor "#x2" in a decimal field and the empty revision both give -1 (FF FF FF FF). Product
  // "0x00000002" gives 2, and node "x10" gives 16.
  EXPECT_EQ(c.image.substr(0, 16), Hex_Bytes("FF FF FF FF 02 00 00 00 FF FF FF FF 10 00 00 00"));
  // Start_Address_In "#x1000" lands at offset 16. The unparsable Min_Size_Out "abc" leaves its
  // field at 0.
  EXPECT_EQ(c.image.substr(16, 36), Hex_Bytes("00 10 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00 "
                                              "00 00 00 00  00 00 00 00  00 00 00 00  64 00 00 01"));
  // The mailbox Default_Size_Out, written "#X80" with an upper-case X, is read as 0x80 at record
  // offset 80.
  EXPECT_EQ(U32(c.image, 52 + 28), 0x80u);
}

// Decimal and hexadecimal fields read every form as Text_To_Int does, short or long.
TEST(EtherCATImage, NumberForms) {
  // On any failure the decimal field falls back to 0xFFFFFFFF and the hexadecimal field to 0. "#x"
  // forms fail in the decimal field. "2147483648" fails in both fields, and so does "#x123456789",
  // which has nine digits. Leading zeros in "#x00000000AB" are allowed. A leading blank is
  // accepted but a trailing blank is not, and "-1" gives 0xFFFFFFFF in both fields.
  const struct {
    std::string text;
    std::uint32_t number;  // a decimal field (Vendor_ID, default -1)
    std::uint32_t hex;     // a hexadecimal field (Start_Address_In, default 0)
  } cases[] = {
      {"7", 7, 7},
      {"123456789", 123456789, 123456789},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", 0xFFFFFFFF, 0},
      {"0123456789", 123456789, 123456789},
      {"#x1a", 0xFFFFFFFF, 0x1A},
      {"#XFFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
      {"#x123456789", 0xFFFFFFFF, 0},
      {"#x00000000AB", 0xFFFFFFFF, 0xAB},
      {"#x", 0xFFFFFFFF, 0},
      {"#x1g", 0xFFFFFFFF, 0},
      {"0x1A", 0x1A, 0x1A},
      {" 12", 12, 12},
      {"12 ", 0xFFFFFFFF, 0},
      {"-1", 0xFFFFFFFF, 0xFFFFFFFF},
      {"", 0xFFFFFFFF, 0},
  };
  for (const auto& c : cases) {
    TSlave_Spec s;
    s.ids = "<Vendor_ID>" + c.text + "</Vendor_ID><Product_Code>0</Product_Code><Revision_Number>0</Revision_Number>"
            "<Node_Address>0</Node_Address>";
    // Both fields get the same text, so one compile checks both readings.
    s.confs = "<ProcessData_Conf><Start_Address_In>" + c.text + "</Start_Address_In></ProcessData_Conf><Mailbox_Conf/>";
    const std::string image = Compile_Slaves({test::Slave(s)}).image;
    EXPECT_EQ(U32(image, 0), c.number) << "[" << c.text << "]";
    EXPECT_EQ(U32(image, 16), c.hex) << "[" << c.text << "]";
  }
}

TEST(EtherCATImage, CoEWithEdsNameOnly) {
  TSlave_Spec s;
  // The EDS name is trimmed to "abc.eds" and stored with a NUL, which is 8 bytes, so the image
  // grows from 140 to 148. The only object is disabled, so both counts (124, 132) are 0. Both list
  // addresses then point right after the name, at 0x8808C + 8.
  s.coe = test::CoE(" abc.eds ", {test::CoE_Object("0")}, {});
  const auto c = Compile_Slaves({test::Slave(s)});
  ASSERT_EQ(c.image.size(), 148u);
  EXPECT_EQ(c.image.substr(140), std::string("abc.eds") + '\0');
  EXPECT_EQ(U32(c.image, 116), 0x8808Cu);
  EXPECT_EQ(U32(c.image, 124), 0u);
  EXPECT_EQ(U32(c.image, 128), 0x8808Cu + 8);
  EXPECT_EQ(U32(c.image, 132), 0u);
  EXPECT_EQ(U32(c.image, 136), 0x8808Cu + 8);
}

TEST(EtherCATImage, CoEFlagsObjectsAndInitCommands) {
  struct TFlag_Case {
    const char* text;
    int value;
  } flags[] = {{"true", 1}, {" TRUE ", 1}, {"0", 0}, {"2", 2}, {"", 0}, {"yes", 0}, {"#x3", 0}, {"0x3", 3}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.text);
    TSlave_Spec s;
    s.coe = test::CoE("", {}, {}, f.text);
    const auto c = Compile_Slaves({test::Slave(s)});
    // Byte 104 of the device record holds the SdoInfo value.
    EXPECT_EQ(c.image[104], f.value);
  }

  TSlave_Spec s;
  // Two of the three objects are enabled, which takes 56 bytes. The name "e" plus its NUL takes 2
  // bytes, so the object list is at eds + 2 and the four init commands are at eds + 2 + 56.
  s.coe = test::CoE("e", {test::CoE_Object("1", "rw", "0", "1", "1"), test::CoE_Object("0"), test::CoE_Object("1", " ro ", "1")},
                    {test::Init_Cmd("#x1C12", "0", "ABC"), test::Init_Cmd("0x1C13", "1", "0a1b"), test::Init_Cmd("1", "2", ""),
                     test::Init_Cmd("2", "3", "G1")});
  const auto c = Compile_Slaves({test::Slave(s)});
  const std::uint32_t eds = 0x8808C;
  EXPECT_EQ(U32(c.image, 116), eds);
  EXPECT_EQ(U32(c.image, 124), 2u);
  EXPECT_EQ(U32(c.image, 128), eds + 2);
  EXPECT_EQ(U32(c.image, 132), 4u);
  EXPECT_EQ(U32(c.image, 136), eds + 2 + 56);
  const std::size_t obj = 140 + 2;
  // For the first object, bytes 0 and 1 hold index 0x6040 and byte 3 holds access code 3 for "rw".
  // Next come 16 bits, read and write positions 10 and 20, and times 100 and 200. Byte 18 combines
  // the write triggers as 1 for on change, 2 for on command and 4 for on timer, so here it is 2 +
  // 4 = 6.
  EXPECT_EQ(c.image.substr(obj, 28), Hex_Bytes("40 60 00 03 10 00 00 00 00 00 00 00 0A 00 14 00 00 00 06 00 "
                                               "64 00 00 00 C8 00 00 00"));
  EXPECT_EQ(c.image[obj + 28 + 3], 2);  // " ro " trimmed
  EXPECT_EQ(c.image[obj + 28 + 18], 1);
  const std::size_t cmd = obj + 56;
  // The data bytes follow the 48 bytes of init commands. "ABC" has odd length and gains a leading
  // zero nibble (0A BC, 2 bytes), "0a1b" gives 2 bytes, "" gives none and "G1" gives one byte.
  const std::uint32_t data = eds + 2 + 56 + 48;
  // The command holds index 0x1C12, subindex 0 and data length 2. The last four bytes are the data
  // address, which is checked on its own on the next line.
  EXPECT_EQ(c.image.substr(cmd, 12), Hex_Bytes("12 1C 00 00 02 00 00 00") + c.image.substr(cmd + 8, 4));
  EXPECT_EQ(U32(c.image, cmd + 8), data);
  EXPECT_EQ(U32(c.image, cmd + 12 + 8), data + 2);
  // The empty data has length 0, so its address and the next command's address are both data + 4.
  EXPECT_EQ(U32(c.image, cmd + 24 + 4), 0u);
  EXPECT_EQ(U32(c.image, cmd + 24 + 8), data + 4);
  EXPECT_EQ(U32(c.image, cmd + 36 + 8), data + 4);
  EXPECT_EQ(c.image.substr(cmd + 48), Hex_Bytes("0A BC 0A 1B 00"));  // "G1" is no hex pair: 0
  EXPECT_EQ(c.image.size(), cmd + 48 + 5);
}

TEST(EtherCATImage, EveryAddressPointsAtItsBytesInAFullImage) {
  std::vector<std::string> slaves;
  for (int k = 0; k < 3; ++k) {
    TSlave_Spec s;
    s.inputs = {test::Pdo("1", {test::Entry("1", "1", "BIT", "1")}), test::Pdo("2", {})};
    s.outputs = {test::Pdo("3", {test::Entry("1", "1", "INT", "16"), test::Entry("1", "2", "INT", "16")}, "ProcessData_Output")};
    // The middle slave has no CoE, so the walk below must skip its CoE part.
    if (k != 1) s.coe = test::CoE("dev" + std::to_string(k) + ".eds", {test::CoE_Object("1")}, {test::Init_Cmd("1", "1", "0102")});
    slaves.push_back(test::Slave(s));
  }
  const auto c = Compile_Slaves(slaves);
  const auto rep = Read_EtherCAT_Image(c.image, kEtherCAT_Image_Address);
  EXPECT_TRUE(rep.problems.empty());
  ASSERT_EQ(rep.devices.size(), 3u);
  // Walking the image in layout order must meet every address exactly where it points.
  std::uint32_t at = kEtherCAT_Image_Address + 3 * 140;
  for (const auto& d : rep.devices) {
    EXPECT_EQ(d.ProcessDataInAdd, at);
    at += 16 * d.n_pd_in;
    for (const auto& pd : d.ProcessDataIn) {
      EXPECT_EQ(pd.entry_Address, at);
      at += 12 * pd.n_entry;
    }
    EXPECT_EQ(d.ProcessDataOutAdd, at);
    at += 16 * d.n_pd_out;
    // Output entries are not checked one by one; only their size moves the walk forward.
    for (const auto& pd : d.ProcessDataOut) at += 12 * pd.n_entry;
    if (d.CoE.EdsFileExists) {
      EXPECT_EQ(d.CoE.EdeFileAddress, at);
      at += static_cast<std::uint32_t>(d.CoE.EdsFile.size()) + 1;
      EXPECT_EQ(d.CoE.ObjectListAddress, at);
      at += 28 * d.CoE.n_object;
      EXPECT_EQ(d.CoE.init_command_address, at);
      at += 12 * d.CoE.n_init_command;
      for (const auto& i : d.CoE.init_command) {
        EXPECT_EQ(i.dataAddress, at);
        EXPECT_EQ(i.data, Hex_Bytes("01 02"));
        at += i.data_length;
      }
    }
  }
  // The walk ends exactly at the end of the image, so no bytes lie between or after the addressed
  // parts.
  EXPECT_EQ(at, kEtherCAT_Image_Address + c.image.size());
  EXPECT_EQ(rep.devices[0].CoE.EdsFile, "dev0.eds");
  EXPECT_FALSE(rep.devices[1].CoE.EdsFileExists);
}

// A record's fields are found by name whatever their order, and of a name given twice the first
// counts, also where the sibling before held that name at another place.
TEST(EtherCATImage, FieldsAreFoundByNameAndTheFirstOfTwoCounts) {
  const std::string e1 = test::Entry("#x6000", "#x01", "UINT", "16", "12", "3");
  const std::string e2 = test::Entry("#x6001", "2", "REAL", "32", "14", "0");
  const std::string e1_reversed =
      "<Entry><Mnemonic/><StartBit>3</StartBit><Position>12</Position><Bit_Len>16</Bit_Len><Datatype>UINT</Datatype>"
      "<Name>e</Name><SubIndex>#x01</SubIndex><Index>#x6000</Index><Original_Index>#x6000</Original_Index></Entry>";
  // Drops the closing "</Entry>" (8 characters) and appends a second Index and Position after all
  // the other fields; the first values must still count.
  const std::string e2_twice = e2.substr(0, e2.size() - 8) + "<Index>#x7777</Index><Position>99</Position></Entry>";
  // Index is given twice at the start. In e1, the entry before it, Index sits at a different
  // place, so the lookup must not depend on where the previous sibling held the name.
  const std::string e2_twice_first =
      "<Entry><Index>#x6001</Index><Index>#x7777</Index><Original_Index>#x6001</Original_Index><SubIndex>2</SubIndex>"
      "<Name>e</Name><Datatype>REAL</Datatype><Bit_Len>32</Bit_Len><Position>14</Position><StartBit>0</StartBit>"
      "<Mnemonic/></Entry>";
  // Two slaves each have two PDOs that share the same entries, so every entry is read after
  // siblings and after records of the same shape.
  auto image = [](const std::vector<std::string>& entries) {
    TSlave_Spec s;
    s.inputs = {test::Pdo("#x1A00", entries), test::Pdo("#x1A01", entries)};
    return Compile_Slaves({test::Slave(s), test::Slave(s)}).image;
  };
  const std::string expected = image({e1, e2});
  // Offset 140 * 2 + 8 is the entry count of the first PDO, which comes after the two device
  // records.
  ASSERT_EQ(U32(expected, 140 * 2 + 8), 2u) << "the first PDO has two entries";
  const struct {
    const char* what;
    std::vector<std::string> entries;
  } cases[] = {
      {"reversed", {e1_reversed, e2}},
      {"a name twice, the second after the others", {e1, e2_twice}},
      {"a name twice where the sibling before held it", {e1, e2_twice_first}},
      {"orders mixed", {e1_reversed, e2_twice_first}},
  };
  // Every variant must compile to exactly the same bytes as the plain entries.
  for (const auto& c : cases) EXPECT_EQ(image(c.entries), expected) << c.what;
}

TEST(EtherCATImage, DataTypeCodes) {
  const std::pair<const char*, int> cases[] = {{"BIT", 1},   {"sint", 2},  {"Int", 3},    {"DINT", 4},   {"usint", 5},
                                               {"UINT", 6},  {"udint", 7}, {"FLOAT32", 8}, {"string", 9}, {"REAL", 1},
                                               {" INT", 1},  {"", 1}};
  for (const auto& [text, code] : cases) EXPECT_EQ(EtherCAT_Data_Type_Code(text), code) << text;
  // Access text is trimmed and matched in any case, as " wo\t" shows. Empty text falls to 3, like
  // RW.
  EXPECT_EQ(EtherCAT_Access_Code(" wo\t"), 1);
  EXPECT_EQ(EtherCAT_Access_Code("RO"), 2);
  EXPECT_EQ(EtherCAT_Access_Code("RW"), 3);
  EXPECT_EQ(EtherCAT_Access_Code(""), 3);
}

}  // namespace
}  // namespace cfq
