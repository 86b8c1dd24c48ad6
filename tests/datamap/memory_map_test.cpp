/*
 * Checks the data map built from the process values of EtherCAT slaves, CoE objects and Modbus
 * rules: its findings (overlaps, shared output bits, values past an array's end, half-placed
 * values), its sorted regions, its per-bit painting and its SVG picture. Small helpers build
 * TMap_Value records directly, so most tests call Build_Memory_Map without a project; others first
 * turn saved slaves, a Modbus rule table or an editor's slave list into values. The assign tests
 * check that Assign_Positions, Assign_Slaves and Assign_Rules fill only empty Position and Start
 * Bit fields, and that they change nothing when one value finds no room. The last test runs the
 * command-line program on a copy of the demo project.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "datamap/memory_map.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// Builds one value at `pos`.`bit` with `bits` bits. Slave 0 and the row show in texts as "EtherCAT
// slave 1 (S), input <row> V<row>", as the first case's expected text proves. A Modbus value gets
// Slave -1 and the Modbus array's last byte as its limit, which is why a register at 1499 runs
// beyond the end while EtherCAT values go on to 1999.
TMap_Value Value(TMap_Source source, TMap_Array array, const std::string& pos, const std::string& bit,
                 std::int64_t bits, int row = 1) {
  TMap_Value v;
  v.Source = source;
  v.Array = array;
  v.Slave = source == TMap_Source::Modbus ? -1 : 0;
  v.Row = row;
  v.Slave_Name = "S";
  v.Name = "V" + std::to_string(row);
  v.Position = pos;
  v.Start_Bit = bit;
  v.Bit_Len = bits;
  if (source == TMap_Source::Modbus) v.Last_Byte = kModbus_Array_Last_Byte;
  return v;
}
TMap_Value In(const std::string& pos, const std::string& bit, std::int64_t bits, int row = 1) {
  return Value(TMap_Source::EtherCAT, TMap_Array::Input, pos, bit, bits, row);
}
TMap_Value Out(const std::string& pos, const std::string& bit, std::int64_t bits, int row = 1) {
  return Value(TMap_Source::EtherCAT, TMap_Array::Output, pos, bit, bits, row);
}
// A Modbus register rule (16 bits a point, start bit not used).
TMap_Value Registers(TMap_Array array, const std::string& pos, int points, int row = 1) {
  // One register is 16 bits, so 2 points at byte 3 cover bytes 3..6. Uses_Start_Bit false keeps an
  // empty Start_Bit from being reported as half placed.
  TMap_Value v = Value(TMap_Source::Modbus, array, pos, "", 16 * points, row);
  v.Uses_Start_Bit = false;
  return v;
}

// Lists the finding kinds in the order Build_Memory_Map gives them, so the cases compare that
// order as well as the count.
std::vector<TFinding_Kind> Kinds(const TMemory_Map& map) {
  std::vector<TFinding_Kind> out;
  for (const TMap_Finding& f : map.Findings) out.push_back(f.Kind);
  return out;
}

class Memory_Map_Test : public ::testing::Test {
 protected:
  // Finding texts and Msg numbers come from the message table, so each test needs it built first.
  void SetUp() override { Build_Message_Table(); }
};

TEST_F(Memory_Map_Test, FindingsOfSmallProjects) {
  using K = TFinding_Kind;
  struct TCase {
    const char* name;
    std::vector<TMap_Value> values;
    std::vector<K> kinds;
    std::size_t overlaps;
  };
  // Worked cases: a 16-bit value at byte 2 covers bytes 2..3, so the 8-bit value at 3 overlaps it
  // on byte 3. A register at 9 covers 9..10 and meets the entry at 10. In the output array,
  // several senders on one byte give one Shared_Read each and no overlap. A 16-bit value at 1999
  // needs byte 2000, so it gives Beyond_End as well as its overlap. A register at 1499 needs byte
  // 1500 and runs past the Modbus end.
  const TCase cases[] = {
      {"16-bit at byte 2 and 8-bit at byte 3", {In("2", "0", 16, 1), In("3", "0", 8, 2)}, {K::Overlap}, 1},
      {"entry and Modbus read rule", {In("10", "0", 8), Registers(TMap_Array::Input, "9", 1)}, {K::Overlap}, 1},
      {"bits of one byte that do not overlap", {In("5", "0", 1, 1), In("5", "1", 1, 2), In("5", "4", 4, 3)}, {}, 0},
      {"bits of one byte that overlap", {In("5", "0", 2, 1), In("5", "1", 1, 2)}, {K::Overlap}, 1},
      {"adjacent values", {In("0", "0", 16, 1), In("2", "0", 16, 2)}, {}, 0},
      {"CoE read over an entry",
       {In("7", "0", 8), Value(TMap_Source::CoE, TMap_Array::Input, "6", "0", 16)}, {K::Overlap}, 1},
      {"senders sharing output bits is information",
       {Out("4", "0", 8), Value(TMap_Source::CoE, TMap_Array::Output, "4", "0", 8), Registers(TMap_Array::Output, "3", 1)},
       {K::Shared_Read, K::Shared_Read, K::Shared_Read}, 0},
      {"input and output arrays are apart", {In("4", "0", 8), Out("4", "0", 8)}, {}, 0},
      {"EtherCAT side ends at 1999", {In("1999", "0", 8, 1), In("1999", "0", 16, 2)}, {K::Overlap, K::Beyond_End}, 1},
      {"Modbus side ends at 1499", {Registers(TMap_Array::Input, "1498", 1), Registers(TMap_Array::Output, "1499", 1)},
       {K::Beyond_End}, 0},
      {"Position without Start Bit and the reverse", {In("3", "", 8, 1), In("", "2", 8, 2), In("", "", 8, 3)},
       {K::Half_Placed, K::Half_Placed}, 0},
      {"a register rule needs no Start Bit", {Registers(TMap_Array::Input, "3", 2)}, {}, 0},
  };
  // Half_Placed comes once for each value that has just one of Position and Start Bit. A value
  // that has neither raises no finding.
  for (const TCase& c : cases) {
    const TMemory_Map map = Build_Memory_Map(c.values);
    EXPECT_EQ(Kinds(map), c.kinds) << c.name;
    EXPECT_EQ(map.Overlap_Count, c.overlaps) << c.name;
  }

  // The first case again, to check its single finding: an overlap is an error, and its byte range
  // is only the shared part, 3 to 3, not the whole span of either value.
  const TMemory_Map map = Build_Memory_Map(cases[0].values);
  ASSERT_EQ(map.Findings.size(), 1u);
  EXPECT_EQ(map.Findings[0].Level, TFinding_Level::Error);
  EXPECT_EQ(map.Findings[0].First_Byte, 3);
  EXPECT_EQ(map.Findings[0].Last_Byte, 3);
  EXPECT_EQ(map.Findings[0].Text,
            "EtherCAT slave 1 (S), input 1 V1 and EtherCAT slave 1 (S), input 2 V2 overlap in the input array, bytes 3 "
            "to 3: one overwrites the other");
}

TEST_F(Memory_Map_Test, RegionsAreSortedAndManyOverlapsAreCountedNotAllListed) {
  // Each Region's Value is the index of its value in this list. Regions are sorted input array
  // first, then by byte, which gives indices 2, 1, 0.
  std::vector<TMap_Value> values = {Out("0", "0", 8, 1), In("9", "0", 8, 2), In("1", "3", 1, 3)};
  TMemory_Map map = Build_Memory_Map(values);
  ASSERT_EQ(map.Regions.size(), 3u);
  EXPECT_EQ(map.Regions[0].Value, 2u);  // input 1.3
  EXPECT_EQ(map.Regions[1].Value, 1u);  // input 9.0
  EXPECT_EQ(map.Regions[2].Value, 0u);  // output 0.0

  values.clear();
  // 300 values on one byte all overlap each other, so 300 * 299 / 2 = 44850 pairs are counted.
  // Only kMax_Listed_Pairs of them are listed, and one More finding, still at error level, stands
  // for the rest.
  for (int i = 0; i < 300; ++i) values.push_back(In("0", "0", 8, i + 1));
  map = Build_Memory_Map(values);
  EXPECT_EQ(map.Overlap_Count, 300u * 299u / 2u);
  ASSERT_EQ(map.Findings.size(), kMax_Listed_Pairs + 1);
  EXPECT_EQ(map.Findings.back().Kind, TFinding_Kind::More);
  EXPECT_EQ(map.Findings.back().Level, TFinding_Level::Error);
  // When two pairs are named, the summary counts the remaining Overlap_Count - 2 as more.
  EXPECT_NE(Overlap_Summary(map, 2).find(std::to_string(map.Overlap_Count - 2) + " more"), std::string::npos);
}

TEST_F(Memory_Map_Test, BitsAndPictureShowSourcesAndOverlaps) {
  // EtherCAT input bits 0..3 and CoE bits 2..5 share bits 2 and 3. 200 registers at byte 1999 need
  // 400 bytes, far past the array's end.
  const TMemory_Map map = Build_Memory_Map({In("0", "0", 4, 1), Value(TMap_Source::CoE, TMap_Array::Input, "0", "2", 4),
                                            Registers(TMap_Array::Input, "1999", 200)});
  const std::vector<TMap_Bit> bits = Map_Bits(map, TMap_Array::Input);
  // The list holds one TMap_Bit for each bit of the whole array, kMap_Array_Bytes * 8.
  ASSERT_EQ(bits.size(), static_cast<std::size_t>(kMap_Array_Bytes) * 8);
  // Bits 0..1 hold only EtherCAT, bits 2..3 hold both sources, bits 4..5 hold only CoE, and bit 6
  // holds nothing.
  EXPECT_EQ(Bit_Paint(bits[0], TMap_Array::Input), TMap_Paint::EtherCAT);
  EXPECT_EQ(Bit_Paint(bits[2], TMap_Array::Input), TMap_Paint::Overlap);
  EXPECT_EQ(Bit_Paint(bits[5], TMap_Array::Input), TMap_Paint::CoE);
  EXPECT_EQ(Bit_Paint(bits[6], TMap_Array::Input), TMap_Paint::Free);
  EXPECT_EQ(Bit_Paint(bits.back(), TMap_Array::Input), TMap_Paint::Modbus);  // clipped, not beyond
  // The same two-source bit, painted by the output array's rule, shows as Shared rather than
  // Overlap, because senders may share output bits.
  EXPECT_EQ(Bit_Paint(bits[2], TMap_Array::Output), TMap_Paint::Shared);

  const std::string svg = Memory_Map_Svg(map);
  // rfind from position 0 matches only at the start, so this checks that the picture begins with
  // the svg tag.
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find(Paint_Colour(TMap_Paint::Overlap)), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST_F(Memory_Map_Test, SavedSlavesTakeEnabledSlavesAndCoEDirectionsByAccess) {
  auto entry = [](const std::string& pos, const std::string& bit, const std::string& len) {
    TSaved_PD_Entry e;
    e.Name = "E";
    e.Bit_Len = len;
    e.Position = pos;
    e.StartBit = bit;
    return e;
  };
  auto coe = [](const std::string& enable, const std::string& access, const std::string& read,
                const std::string& write) {
    TSaved_CoE_Object o;
    o.Enable = enable;
    o.Index = "0x8000";
    o.SubIndex = "1";
    // "#x10" is read as hexadecimal 16, as values[2].Bit_Len confirms.
    o.BitLength = "#x10";
    o.Access = access;
    o.PositionRead = read;
    o.BitAddressRead = "0";
    o.PositionWrite = write;
    o.BitAddressWrite = "0";
    return o;
  };
  TSaved_Master master;
  TSaved_Device on;
  on.Enable = "True";
  on.Device_Name = "Coupler";
  on.ProcessData_List_Input = std::vector<TSaved_PD>{{}};
  on.ProcessData_List_Input->front().Name = "In";
  on.ProcessData_List_Input->front().Entry_List = {entry("0", "0", "8"), entry("1", "0", "")};
  on.CoE = TSaved_CoE{};
  // Object 1 is read/write at 1 and 7, with spaces around its access. Object 2 is disabled. Object
  // 3 is write-only at 60 (upper-case WO), and object 4 is read-only at 100. The disabled object
  // gives no value but still counts as a row, which is why the write of object 3 has Row 3.
  on.CoE->CoE_Object_List = std::vector<TSaved_CoE_Object>{coe("1", " rw ", "1", "7"), coe("0", "rw", "40", "40"),
                                                           coe("1", "WO", "50", "60"), coe("1", "ro", "100", "3")};
  // The copy is disabled, so none of its entries or objects reach the values.
  TSaved_Device off = on;
  off.Enable = "False";
  master.Devices = {on, off};

  const std::vector<TMap_Value> values = Map_Values_Of_Saved(master);
  ASSERT_EQ(values.size(), 6u);  // two entries, read+write of object 1, write of 3, read of 4
  EXPECT_EQ(values[1].Bit_Len, 8);  // an empty Bit_Len counts 8, as the compiler reads it
  // The values come entries first, then each object's read before its write: [2] is the read of
  // object 1, [3] its write, [4] the write of object 3 and [5] the read of object 4.
  EXPECT_EQ(values[2].Source, TMap_Source::CoE);
  EXPECT_EQ(values[2].Bit_Len, 16);
  EXPECT_EQ(values[3].Array, TMap_Array::Output);
  EXPECT_EQ(values[4].Row, 3);
  EXPECT_EQ(values[4].Position, "60");
  EXPECT_EQ(values[5].Position, "100");
  const TMemory_Map map = Build_Memory_Map(values);
  ASSERT_EQ(map.Overlap_Count, 1u);  // CoE read at 1 (16 bits) over the entry at 1
  // Findings[0].B indexes the second value of the pair, here the CoE read.
  EXPECT_EQ(Value_Text(map.Values[map.Findings[0].B]), "EtherCAT slave 1 (Coupler), CoE object 1 0x8000:1 , read");
}

TEST_F(Memory_Map_Test, RulesCoverTheirBytesUpToTheFirstEmptyAddress) {
  TModbus_Rules rules = Empty_Modbus_Rules();
  // Fills one read-rule row. The address is set on every filled row because rows are read only up
  // to the first empty address.
  auto read = [&](int r, const char* enable, const char* type, const char* npoint, const char* pos, const char* bit) {
    auto& t = rules.read;
    t.Cell(r, R_Enable) = enable;
    t.Cell(r, R_IP_Address) = "10.0.0.1";
    t.Cell(r, R_Type) = type;
    t.Cell(r, R_NPoint) = npoint;
    t.Cell(r, R_Position) = pos;
    t.Cell(r, R_Bit) = bit;
  };
  read(1, "Y", "Coil Status", "10", "4", "3");        // bits 35..44: bytes 4..5
  read(2, "Y", " holding register ", "3", "10", "");  // bytes 10..15
  read(3, "N", "Input Register", "3", "4", "0");      // disabled
  read(5, "Y", "Input Register", "3", "4", "0");      // after the empty address of row 4
  rules.write.Cell(1, W_IP_Address) = "10.0.0.2";
  rules.write.Cell(1, W_Type) = "Coil Status";
  rules.write.Cell(1, W_NPoint) = "1";
  rules.write.Cell(1, W_Position) = "4";
  rules.write.Cell(1, W_Bit) = "x";  // not a number: bit 0, as the checks read it

  // Three regions remain: the two enabled read rows before the empty address, and the write row.
  // They share no byte, so there are no findings.
  const TMemory_Map map = Build_Memory_Map(Map_Values_Of_Rules(rules));
  ASSERT_EQ(map.Regions.size(), 3u);
  EXPECT_EQ(map.Regions[0].Byte, 4);
  EXPECT_EQ(map.Regions[0].Start_Bit, 3);
  EXPECT_EQ(map.Regions[0].Last_Byte(), 5);
  EXPECT_EQ(map.Regions[1].Last_Byte(), 15);
  EXPECT_EQ(map.Regions[2].Array, TMap_Array::Output);
  EXPECT_EQ(map.Regions[2].Start_Bit, 0);
  EXPECT_TRUE(map.Findings.empty());
  // The type appears in the description as it was typed, not in the case of the other rules'
  // types.
  EXPECT_EQ(Value_Text(map.Values[1]), "Modbus read rule 2 (10.0.0.1 holding register )");
}

// ---- assign -----------------------------------------------------------------------------------

std::vector<std::string> Placements(const std::vector<TMap_Value>& values) {
  // Shows each value as "Position.Start_Bit", so an unplaced value reads "." and a register rule
  // without a bit reads "2.".
  std::vector<std::string> out;
  for (const TMap_Value& v : values) out.push_back(v.Position + "." + v.Start_Bit);
  return out;
}

TEST_F(Memory_Map_Test, AssignFillsOnlyEmptyFieldsWithFreeSpace) {
  // Only non-Modbus values are to be placed. The register rule in the second case stays "2." and
  // only blocks bytes 2..3.
  auto ethercat = [](const TMap_Value& v) { return v.Source != TMap_Source::Modbus; };
  struct TCase {
    const char* name;
    std::vector<TMap_Value> values;
    std::vector<std::string> expected;
    int assigned;
    bool fails = false;
  };
  // Worked: 16 bits take bytes 0..1, the 1-bit values pack into byte 2, and the 8-bit value starts
  // at byte 3. In the second case, 1.0 and 1.3 keep their typed halves, and the 8-bit value skips
  // the register's bytes 2..3 to land at 4.0. Three 3-bit values take 0.0 and 0.3; a third at bits
  // 6..8 would cross a byte, so it goes to 1.0. A typed Position whose byte is full fails and is
  // left as typed.
  const TCase cases[] = {
      {"empty slave: bytes for 8 bits and more, bits packed",
       {In("", "", 16, 1), In("", "", 1, 2), In("", "", 1, 3), In("", "", 8, 4)},
       {"0.0", "2.0", "2.1", "3.0"},
       4},
      {"partly typed slave keeps what was typed and works around a Modbus rule",
       {In("0", "0", 8, 1), In("1", "", 1, 2), In("", "3", 1, 3), In("", "", 8, 4),
        Registers(TMap_Array::Input, "2", 1)},
       {"0.0", "1.0", "1.3", "4.0", "2."},
       3},
      {"small values stay inside a byte", {In("", "", 3, 1), In("", "", 3, 2), In("", "", 3, 3)},
       {"0.0", "0.3", "1.0"},
       3},
      {"each array has its own free space", {In("", "", 8, 1), Out("", "", 8, 2)}, {"0.0", "0.0"}, 2},
      {"a typed Position is kept even when taken", {In("0", "0", 8, 1), In("0", "", 1, 2)}, {"0.0", "0."}, 0, true},
      {"nothing empty", {In("0", "0", 8, 1)}, {"0.0"}, 0},
  };
  for (const TCase& c : cases) {
    std::vector<TMap_Value> values = c.values;
    const TAssign_Result r = Assign_Positions(values, ethercat);
    EXPECT_EQ(r.Failed, c.fails) << c.name << ": " << r.Text;
    EXPECT_EQ(Placements(values), c.expected) << c.name;
    EXPECT_EQ(r.Assigned, c.assigned) << c.name;
  }
  std::vector<TMap_Value> placed = {In("0", "0", 8)};
  // With nothing to fill, the result is not a failure, and its text is message 2340.
  EXPECT_EQ(Assign_Positions(placed, ethercat).Text, Msg(2340));
}

TEST_F(Memory_Map_Test, AssignOnAFullArrayChangesNothing) {
  // The whole input side is taken; the output value could be placed but must not be.
  std::vector<TMap_Value> values = {In("0", "0", std::int64_t{kMap_Array_Bytes} * 8, 1), Out("", "", 8, 2),
                                    In("", "", 1, 3)};
  // Row 1 fills the whole input array, and rows 2 and 3 are chosen. The output value would fit,
  // but none is written because the input value cannot be: the assign places all values or none.
  const TAssign_Result r = Assign_Positions(values, [](const TMap_Value& v) { return v.Row > 1; });
  EXPECT_TRUE(r.Failed);
  EXPECT_EQ(r.Assigned, 0);
  EXPECT_EQ(r.Text, "No free space for EtherCAT slave 1 (S), input 3 V3. Nothing was assigned.");
  EXPECT_EQ(Placements(values), (std::vector<std::string>{"0.0", ".", "."}));

  // A Modbus rule ends at 1499 although EtherCAT values may go on to 1999.
  values = {In("0", "0", 1500 * 8, 1), Registers(TMap_Array::Input, "", 1, 2)};
  // Bytes 0..1499 are taken. EtherCAT space from 1500 on is free, but a register rule may not go
  // past byte 1499, so the assign fails.
  EXPECT_TRUE(Assign_Positions(values, [](const TMap_Value& v) { return v.Row == 2; }).Failed);

  // A rule without a known size cannot be placed.
  values = {Registers(TMap_Array::Input, "", 0)};
  // Zero points give no size, which is reported as not known rather than placed.
  const TAssign_Result unknown = Assign_Positions(values, [](const TMap_Value&) { return true; });
  EXPECT_TRUE(unknown.Failed);
  EXPECT_NE(unknown.Text.find("not known"), std::string::npos);
}

TEST_F(Memory_Map_Test, AssignWritesBackIntoSlavesAndRules) {
  TDevList list;
  for (int s = 0; s < 2; ++s) {
    // Two alike slaves, each with a 16-bit and a 1-bit input entry and one 8-bit read/write CoE
    // object.
    auto slave = std::make_unique<TESI_File>();
    slave->ESIFileName = "dev.xml";
    TPD_Def in;
    in.Name = "In";
    in.Entry_List = {TPD_Entry_Def{}, TPD_Entry_Def{}};
    in.Entry_List[0].Bit_Len = "16";
    in.Entry_List[1].Bit_Len = "1";
    slave->PD_In_List = {in};
    TCOE_Object o;
    o.Enable = true;
    o.Access = "rw";
    o.BitLength = "8";
    slave->COE_Objects_List = {o};
    list.push_back(std::move(slave));
  }
  list[1]->Enable = false;
  list[1]->PD_In_List[0].Entry_List[0].Position = "0";  // a disabled slave takes no space
  list[1]->PD_In_List[0].Entry_List[0].StartBit = "0";

  // The Modbus rules already hold bytes 0..1 of the input array.
  std::vector<TMap_Value> others = {Registers(TMap_Array::Input, "0", 1)};
  // Only slave 0 is chosen. The register holds input bytes 0..1, so the 16-bit entry goes to 2
  // (bytes 2..3), the bit to 4.0, and the CoE read to the next whole byte, 5.0. The CoE write is
  // alone in the output array at 0.0. That makes four values in all.
  TAssign_Result r = Assign_Slaves(list, {0}, others);
  ASSERT_FALSE(r.Failed) << r.Text;
  EXPECT_EQ(r.Assigned, 4);
  const TESI_File& s0 = *list[0];
  EXPECT_EQ(s0.PD_In_List[0].Entry_List[0].Position, "2");
  EXPECT_EQ(s0.PD_In_List[0].Entry_List[1].Position + "." + s0.PD_In_List[0].Entry_List[1].StartBit, "4.0");
  EXPECT_EQ(s0.COE_Objects_List[0].PositionRead + "." + s0.COE_Objects_List[0].BitAddressRead, "5.0");
  EXPECT_EQ(s0.COE_Objects_List[0].PositionWrite + "." + s0.COE_Objects_List[0].BitAddressWrite, "0.0");
  EXPECT_EQ(list[1]->PD_In_List[0].Entry_List[1].Position, "");  // not chosen

  // The rules fill around the slave's values; the Bit of a register rule becomes 0.
  TModbus_Rules rules = Empty_Modbus_Rules();
  rules.write.Cell(1, W_IP_Address) = "10.0.0.2";
  rules.write.Cell(1, W_Type) = "Holding Register";
  rules.write.Cell(1, W_NPoint) = "2";
  // The rule is placed around the slaves' values: the CoE write holds output byte 0, and two
  // registers need 4 bytes, so the rule takes bytes 1..4.
  r = Assign_Rules(rules, Map_Values_Of_Slaves(list));
  ASSERT_FALSE(r.Failed) << r.Text;
  EXPECT_EQ(rules.write.Cell(1, W_Position), "1");
  EXPECT_EQ(rules.write.Cell(1, W_Bit), "0");
}

// ---- the command line -------------------------------------------------------------------------

std::string Cli(const std::string& args, int& status) {
  std::string out;
  // The command runs in a shell with stderr joined to stdout, so error messages reach the returned
  // text. The status is whatever Run_Command returns.
  status = test::Run_Command(std::string("'") + CFQ_CLI_PATH + "' " + args + " 2>&1", out);
  return out;
}

TEST_F(Memory_Map_Test, CommandLineListsRegionsAndFailsOnOverlaps) {
  test::TTemp_Dir dir;
  const fs::path demo = fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo";
  // The demo is copied so its rules file can be edited without touching the source tree.
  fs::copy(demo, dir.path(), fs::copy_options::recursive);
  int status = -1;
  std::string out = Cli("map '" + dir.path().string() + "'", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Modbus read rule 2 (192.168.0.20 Coil Status 100) [Pump states]"), std::string::npos) << out;
  // The clean demo lists 12 regions and exits with 0.
  EXPECT_NE(out.find("Data map: 12 regions, 0 errors, 0 warnings."), std::string::npos) << out;

  // A read rule moved onto the slaves' inputs at 100 and 101.
  std::string rules = test::Read_Bytes(dir / "ModbusTCPM_SetAccess.xml");
  const std::size_t at = rules.find("Position=\"20\"");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of Position="20", which is replaced whole.
  rules.replace(at, 13, "Position=\"100\"");
  test::Write_Bytes(dir / "ModbusTCPM_SetAccess.xml", rules);
  out = Cli("map '" + dir.path().string() + "' --json", status);
  // Overlaps make map exit with 1. The moved rule meets the slaves' inputs at bytes 100 and 101,
  // which gives two overlaps, the first at byte 100.
  EXPECT_EQ(status, 1) << out;
  const nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["overlaps"], 2);
  EXPECT_EQ(j["findings"][0]["kind"], "overlap");
  EXPECT_EQ(j["findings"][0]["first_byte"], 100);

  out = Cli("map '" + dir.path().string() + "' --csv", status);
  EXPECT_EQ(status, 1);
  // The CSV starts with its header and then region rows; a finding is a row whose first field is
  // its level.
  EXPECT_EQ(out.rfind("record,array,byte,start_bit,bits,last_byte,source,slave,row,name,mnemonic,text\nregion,input,0,", 0),
            0u)
      << out;
  EXPECT_NE(out.find("\nerror,input,100,,,100,,,,overlap,,"), std::string::npos) << out;

  // Compile warns and still writes the banks.
  out = Cli("compile '" + dir.path().string() + "'", status);
  // Overlaps do not stop compile: it exits with 0, prints a warning and still writes bank2.bin.
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Warning: EtherCAT slave 1 (Cabinet I/O), input 1 Digital inputs_Inputs and Modbus read rule 2"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "bin" / "bank2.bin"));

  out = Cli("map '" + (dir / "missing").string() + "'", status);
  // A missing project gives status 2, which differs from the 1 given for overlaps.
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace cfq
