/*
 * Compiles Modbus TCP rule files and checks the 32-byte records that the compiler lays out from
 * the start of bank2. Each enabled rule gets one record, read rules first and then write rules.
 * Read_Row and Write_Row give a minimal set of attributes that the cases extend or cut, and Record
 * slices out record i. The tests cover a fully worked record, the function code at byte 9, the
 * byte count at byte 30, enabling and ordering, and how defaults, low bits and flags are stored.
 */
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "compiler/compiler_test_support.h"

namespace cfq {
namespace {

using test::Hex_Bytes;

std::string Read_Row(const std::string& type, const std::string& npoint, const std::string& more = "") {
  return "Enable=\"Y\" IP_Address=\"10.0.0.1\" Port=\"502\" Slave_ID=\"1\" Type=\"" + type +
         "\" Address=\"0\" NPoint=\"" + npoint + "\" PollTime=\"100\" MaxError=\"0\" " + more;
}
// Write rows also carry Position and Bit, and their PollTime is 0.
std::string Write_Row(const std::string& type, const std::string& npoint, const std::string& more = "") {
  return "Enable=\"Y\" IP_Address=\"10.0.0.1\" Port=\"502\" Slave_ID=\"1\" Type=\"" + type +
         "\" Address=\"0\" NPoint=\"" + npoint + "\" PollTime=\"0\" MaxError=\"0\" Position=\"0\" Bit=\"0\" " + more;
}

TCompile_Result Compile_Rules(const std::vector<std::string>& reads, const std::vector<std::string>& writes) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "ModbusTCPM_SetAccess.xml", test::Modbus_File(reads, writes));
  return Compile_Configuration(dir.path());
}

// Record i occupies bytes i * 32 to i * 32 + 31; substr throws if bank2 is shorter.
std::string Record(const TCompile_Result& r, std::size_t i) { return r.bank2.substr(i * 32, 32); }

TEST(ModbusRecords, ReadRuleGivesTheWorkedBytes) {
  const auto r = Compile_Rules({"Enable=\"Y\" IP_Address=\"192.168.1.10\" Port=\"502\" Slave_ID=\"1\" Type=\"Coil Status\" "
                                "Address=\"0\" NPoint=\"10\" PollTime=\"1000\" MaxError=\"0\" Position=\"5\" Bit=\"3\" "
                                "Swap=\"N\" SwapWord=\"N\" Index_Topic=\"-1\" Mnemonic=\"a b\""},
                               {});
  EXPECT_EQ(Record(r, 0), Hex_Bytes("05 00 03 00 E8 03 00 00 01 01 00 00 0A 00 F6 01 0A 01 A8 C0 FF FF 00 00 "
                                    "00 00 00 00 00 00 02 00"));
  EXPECT_EQ(r.rule_count, 1u);
  EXPECT_EQ(r.bank2.size(), 32768u);
  // bank2 keeps its fixed size of 32768 bytes, and everything after the one record is zero.
  EXPECT_EQ(r.bank2.substr(32), std::string(32768 - 32, '\0'));
}

TEST(ModbusRecords, FunctionCodesAndByteCounts) {
  struct TCase {
    const char* name;
    bool write;
    std::string type, npoint;
    int code, bytes;
  } cases[] = {
      {"read coils", false, "Coil Status", "10", 1, 2},
      {"read inputs, lower case", false, "input status", "2000", 2, 250},
      {"read holding", false, "Holding Register", "3", 3, 6},
      {"read input registers", false, "Input Register", "125", 4, 250},
      {"leading blank is unknown", false, " Coil Status", "10", 0, 20},
      {"write coils on the read list is unknown", false, "Coil", "1", 0, 2},
      {"write single register", true, "Holding Register", "1", 6, 2},
      {"write multiple registers", true, "Holding Register", "4", 16, 8},
      {"write multiple coils", true, "Coil Status", "9", 15, 2},
      {"write single coil", true, "COIL STATUS", "1", 5, 1},
      {"input status cannot be written", true, "Input Status", "3", 0, 6},
      {"register count low byte", false, "Holding Register", "129", 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.write ? Compile_Rules({}, {Write_Row(c.type, c.npoint)}) : Compile_Rules({Read_Row(c.type, c.npoint)}, {});
    EXPECT_EQ(static_cast<unsigned char>(r.bank2[9]), c.code);
    EXPECT_EQ(static_cast<unsigned char>(r.bank2[30]), c.bytes);
  }
}

TEST(ModbusRecords, EnabledRulesFillRecordsInOrder) {
  // substr(11) cuts off the leading Enable="Y" and its blank, so each case can supply its own
  // Enable or none at all.
  const auto r = Compile_Rules({"Enable=\"N\" " + Read_Row("Coil Status", "1").substr(11),
                                // no Enable at all counts as enabled; blanks and case do not matter
                                Read_Row("Coil Status", "2").substr(11), "Enable=\" y \" " + Read_Row("Coil Status", "3").substr(11)},
                               {Write_Row("Holding Register", "4"), "Enable=\"No\" " + Write_Row("Holding Register", "5").substr(11)});
  EXPECT_EQ(r.rule_count, 3u);
  // Byte 12 holds NPoint, so records 0 to 2 come from the rules with 2, 3 and 4 points. The "N"
  // read rule and the "No" write rule take no record.
  EXPECT_EQ(r.bank2[12], 2);
  EXPECT_EQ(r.bank2[32 + 12], 3);
  EXPECT_EQ(r.bank2[64 + 12], 4);
  EXPECT_EQ(r.bank2.substr(96, 32), std::string(32, '\0'));
}

TEST(ModbusRecords, FlagsDefaultsAndLowBits) {
  const auto w = Compile_Rules({}, {"IP_Address=\"1.2.3.4\" Slave_ID=\"300\" Type=\"Holding Register\" Address=\"70000\" "
                                    "NPoint=\"2\" Position=\"7\" Bit=\"1\" OnChange=\"Y\" OnCMD=\"y\" Swap=\"Y\" SwapWord=\"Y\""});
  const std::string rec = Record(w, 0);
  // OnChange, OnCMD, Swap and SwapWord are all set here, with OnCMD in lower case, and together
  // they give the flag byte 0x1D.
  EXPECT_EQ(static_cast<unsigned char>(rec[31]), 0x1D);
  EXPECT_EQ(rec.substr(0, 10), Hex_Bytes("07 00 01 00 00 00 00 00 2C 10"));  // poll time default 0, slave 300 -> 44
  EXPECT_EQ(rec.substr(10, 10), Hex_Bytes("70 11 02 00 F6 01 04 03 02 01"));  // 70000 -> 0x1170, port 502
  EXPECT_EQ(rec.substr(20, 8), std::string(8, '\0'));                         // topic 0, max error default 0

  // The read list's Swap is compared exactly, its SwapWord after upper-casing; no Position or Bit gives 0.
  const auto r = Compile_Rules({"IP_Address=\" 192 . 168 .1. 300 \" Slave_ID=\"1\" Type=\"Input Register\" Address=\"0\" NPoint=\"1\" "
                                "PollTime=\"$10\" MaxError=\"-1\" Port=\"abc\" Swap=\"y\" SwapWord=\"y\""},
                               {});
  const std::string rr = Record(r, 0);
  EXPECT_EQ(static_cast<unsigned char>(rr[31]), 0x08);
  // With no Position or Bit, the first four bytes are 0. "$10" is read as hex, giving poll time
  // 16.
  EXPECT_EQ(rr.substr(0, 8), Hex_Bytes("00 00 00 00 10 00 00 00"));
  // Blanks inside the IP text are ignored, and octet 300 keeps its low byte 44 (0x2C). Port "abc"
  // falls back to 502.
  EXPECT_EQ(rr.substr(14, 6), Hex_Bytes("F6 01 2C 01 A8 C0"));
  // MaxError -1 is stored as all ones.
  EXPECT_EQ(rr.substr(24, 4), Hex_Bytes("FF FF FF FF"));
}

}  // namespace
}  // namespace cfq
