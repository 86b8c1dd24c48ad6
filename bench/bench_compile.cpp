// Compiling a maximal project (1024 rules; 32 slaves of 16 + 16 PDOs of 16 entries, 200 CoE
// objects and 32 init commands each: close to the room of bank2), against pugixml's own parse
// of the same three files measured in the same run, both on a warmed heap (the parse alone
// would otherwise pay page faults the compile then finds paid). The goal is a ratio of at most
// 1.5, timed with both in alternation (see the end of main).

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/xml_doc.h"
#include "compiler/compiler.h"
#include "bench_util.h"

namespace {

namespace fs = std::filesystem;

// Set once in main to the directory mkdtemp made, before any benchmark runs; every benchmark and
// Parse_Three_Files read the three project files from it, and main removes it at the end.
fs::path g_project;

// Opens in binary mode, so the generated text is written byte for byte with no newline
// translation, and truncates any earlier content; a failure to open or write is not reported.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Masks to the low 16 bits and prints four zero-padded uppercase hex digits: 0x1A0F gives "1A0F",
// 0x12345 gives "2345"; the 8-byte buffer holds the four digits and the terminator.
std::string Hex4(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

std::string Rule(bool write, int k) {
  std::string s = "    <row Enable=\"Y\" IP_Address=\"192.168." + std::to_string(k % 250) + "." + std::to_string(1 + k % 200) +
                  "\" Port=\"502\" Slave_ID=\"" + std::to_string(1 + k % 247) + "\" Type=\"" +
                  (k % 2 ? "Holding Register" : "Coil Status") + "\" Address=\"" + std::to_string(k) +
                  "\" NPoint=\"" + std::to_string(1 + k % 100) + "\" PollTime=\"100\"";
  // Only write rows carry OnChange and OnCMD.
  if (write) s += " OnChange=\"Y\" OnCMD=\"N\"";
  s += " MaxError=\"3\" Position=\"" + std::to_string(k % 1400) + "\" Bit=\"0\" Swap=\"N\" SwapWord=\"N\"";
  // Only read rows carry Index_Topic, so the two lists differ in shape as well as in content.
  if (!write) s += " Index_Topic=\"-1\"";
  return s + " Mnemonic=\"rule " + std::to_string(k) + "\"/>\n";
}

// One PDO element named after item, with 16 entries at 0x6000 to 0x600F; each entry's Position is
// (slave * 31 + e) % 1400, e.g. slave 5, entry 3 gives 158.
std::string Pdo(const char* item, int index, int slave) {
  std::string s = "        <" + std::string(item) + "><Is_Slot>0</Is_Slot><Slot_Number>0</Slot_Number>"
                  "<Slot_Instance_Number>0</Slot_Instance_Number><Fixed>0</Fixed><Mandatory>0</Mandatory>"
                  "<Original_Index>#x" + Hex4(index) + "</Original_Index><Index>#x" + Hex4(index) +
                  "</Index><Name>PDO</Name><Entry_List>\n";
  for (int e = 0; e < 16; ++e)
    s += "          <Entry><Original_Index>#x" + Hex4(0x6000 + e) + "</Original_Index><Index>#x" + Hex4(0x6000 + e) +
         "</Index><SubIndex>#x01</SubIndex><Name>Channel " + std::to_string(e) +
         "</Name><Datatype>UINT</Datatype><Bit_Len>16</Bit_Len><Position>" + std::to_string((slave * 31 + e) % 1400) +
         "</Position><StartBit>0</StartBit><Mnemonic/></Entry>\n";
  return s + "        </Entry_List></" + item + ">\n";
}

// One slave with Node_Address 1001 + n, 16 input PDOs at 0x1A00 to 0x1A0F, 16 output PDOs at
// 0x1600 to 0x160F, 200 CoE objects at 0x2000 to 0x20C7 and 32 init commands at 0x8000 to 0x801F;
// only the node address, the EDS file name and the PDO entry positions differ between slaves.
std::string Slave(int n) {
  std::string s = "    <EtherCAT_Device><ESI_FileName>dev.xml</ESI_FileName><Vendor_Name>V</Vendor_Name>"
                  "<Vendor_ID>0x00000999</Vendor_ID><Info_References/><Device_Index>0</Device_Index><Enable>True</Enable>"
                  "<Device_Name>D</Device_Name><Product_Code>0x00010008</Product_Code><Revision_Number>0x1</Revision_Number>"
                  "<Node_Address>" + std::to_string(1001 + n) + "</Node_Address><Mnemonic/><Alignment>0</Alignment><Slots_Conf/>\n"
                  "      <ProcessData_Conf><Start_Address_In>#x1100</Start_Address_In><Control_Byte_In>#x20</Control_Byte_In>"
                  "<Enable_In>1</Enable_In><Start_Address_Out>#x1000</Start_Address_Out><Control_Byte_Out>#x64</Control_Byte_Out>"
                  "<Enable_Out>1</Enable_Out></ProcessData_Conf>\n"
                  "      <Mailbox_Conf><Start_Address_In>#x1080</Start_Address_In><Min_Size_In>34</Min_Size_In>"
                  "<Max_Size_In>128</Max_Size_In><Default_Size_In>128</Default_Size_In></Mailbox_Conf>\n"
                  "      <ProcessData_List_Input>\n";
  for (int p = 0; p < 16; ++p) s += Pdo("ProcessData_Input", 0x1A00 + p, n);
  s += "      </ProcessData_List_Input>\n      <ProcessData_List_Output>\n";
  for (int p = 0; p < 16; ++p) s += Pdo("ProcessData_Output", 0x1600 + p, n);
  s += "      </ProcessData_List_Output>\n      <CoE><SdoInfo>true</SdoInfo><PdoAssign>true</PdoAssign><PdoConfig>true</PdoConfig>"
       "<PdoUpload/><CompleteAccess>true</CompleteAccess><SegmentedSdo>true</SegmentedSdo><DiagHistory/>"
       "<SdoUploadWithMaxLength/><TimeDistribution/><EdsFile>device_" + std::to_string(n) +
       ".eds</EdsFile><DS402Channels>1</DS402Channels>\n        <CoE_Object_List>\n";
  for (int o = 0; o < 200; ++o)
    s += "          <CoE_Object><Enable>1</Enable><Index>#x" + Hex4(0x2000 + o) + "</Index><SubIndex>0</SubIndex>"
         "<Name>Object " + std::to_string(o) + "</Name><Type>UDINT</Type><BitLength>32</BitLength><BitOffset>0</BitOffset>"
         "<Access>rw</Access><PositionRead>" + std::to_string(o) + "</PositionRead><BitAddressRead>0</BitAddressRead>"
         "<TimeRead>1000</TimeRead><PositionWrite>" + std::to_string(o) + "</PositionWrite><BitAddressWrite>0</BitAddressWrite>"
         "<OnChangeWrite>1</OnChangeWrite><OnCMDWrite>0</OnCMDWrite><OnTimerWrite>1</OnTimerWrite><TimeWrite>500</TimeWrite>"
         "<Mnemonic/></CoE_Object>\n";
  s += "        </CoE_Object_List>\n        <InitCmd_List>\n";
  for (int i = 0; i < 32; ++i)
    s += "          <InitCmd><Index>#x" + Hex4(0x8000 + i) + "</Index><SubIndex>1</SubIndex>"
         "<Data>00112233445566778899AABBCCDDEEFF</Data></InitCmd>\n";
  return s + "        </InitCmd_List>\n      </CoE>\n    </EtherCAT_Device>\n";
}

// Writes the three files of the maximal project: 512 read rules plus 512 write rules make the 1024
// rules, and 32 slaves fill the EtherCAT file.
void Make_Project(const fs::path& dir) {
  fs::create_directories(dir);
  std::string pargen = "<Par_Gen><Eth_Conn_Device_Name>bench</Eth_Conn_Device_Name><Eth_Conn_Enable_DNS>1</Eth_Conn_Enable_DNS>"
                       "<Modbus_TCP_Master_EN_GAT>1</Modbus_TCP_Master_EN_GAT><PLC_ENABLE>1</PLC_ENABLE>"
                       "<PLC_TYPE>Remote</PLC_TYPE></Par_Gen>\n<!--SW_VERSION = 1.000-->\n";
  Write(dir / "ParGen.xml", pargen);
  std::string modbus = "<PROFINET_Master_to_Modbus_TCP_Master>\n  <Modbus_Read>\n";
  for (int k = 0; k < 512; ++k) modbus += Rule(false, k);
  modbus += "  </Modbus_Read>\n  <Modbus_Write>\n";
  for (int k = 0; k < 512; ++k) modbus += Rule(true, k);
  modbus += "  </Modbus_Write>\n</PROFINET_Master_to_Modbus_TCP_Master>\n<!--SW_VERSION = 1.000-->\n";
  Write(dir / "ModbusTCPM_SetAccess.xml", modbus);
  std::string ecat = "<EtherCAT_Master>\n  <EtherCAT_List_Devices>\n";
  for (int n = 0; n < 32; ++n) ecat += Slave(n);
  ecat += "  </EtherCAT_List_Devices>\n</EtherCAT_Master>\n";
  Write(dir / "EtherCAT_Master.xml", ecat);
}

// pugixml's own parse of the project's three files; false when one fails.
bool Parse_Three_Files() {
  // Once a file fails, ok stays false, but the remaining files are still parsed, so each call does
  // the same amount of work.
  bool ok = true;
  for (const char* name : {"ParGen.xml", "EtherCAT_Master.xml", "ModbusTCPM_SetAccess.xml"}) {
    pugi::xml_document doc;
    // Uses pugixml's default parse options, unlike the project's own loader.
    pugi::xml_parse_result r = doc.load_file((g_project / name).c_str());
    ok = ok && r;
    benchmark::DoNotOptimize(doc.first_child());
  }
  return ok;
}

void BM_Pugixml_Parse(benchmark::State& state) {
  // Marks the run as failed rather than timing a missing or broken file as a fast parse.
  for (auto _ : state)
    if (!Parse_Three_Files()) state.SkipWithError("parse failed");
}
BENCHMARK(BM_Pugixml_Parse)->Unit(benchmark::kMillisecond);

// The checked loader alone: how much of the compile is reading the files.
void BM_Load_Xml_File(benchmark::State& state) {
  // The same three files through Load_Xml_File in its default text mode, so the gap to
  // BM_Pugixml_Parse is the loader's own checks.
  for (auto _ : state) {
    for (const char* name : {"ParGen.xml", "EtherCAT_Master.xml", "ModbusTCPM_SetAccess.xml"}) {
      pugi::xml_document doc;
      cfq::Load_Xml_File(doc, g_project / name);
      benchmark::DoNotOptimize(doc.first_child());
    }
  }
}
BENCHMARK(BM_Load_Xml_File)->Unit(benchmark::kMillisecond);

void BM_Compile_Configuration(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    // Each iteration compiles the whole project directory; only the last result's bank2 size is
    // kept for the counter.
    const cfq::TCompile_Result r = cfq::Compile_Configuration(g_project);
    size = r.bank2.size();
    benchmark::DoNotOptimize(r.bank2.data());
  }
  state.counters["bank2_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Compile_Configuration)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of each benchmark to print the ratio at the end.
class TRatio_Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median counts, else the single run.
    for (const auto& r : runs) {
      // Errored runs are left out so that no ratio is built on a skipped benchmark.
      if (r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      // A median aggregate overwrites the entry and marks the name, so iteration rows reported
      // afterwards no longer replace it.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        medians.insert(name);
      } else if (r.run_type == Run::RT_Iteration && !medians.count(name)) {
        times[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Per-iteration times in the run's unit; both compared benchmarks use milliseconds, so their
  // quotient has no unit.
  std::map<std::string, std::pair<double, double>> times;  // real, CPU
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  Keep_Freed_Memory();
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array; without a
  // directory the program exits before running anything.
  char templ[] = "/tmp/cfq-bench-XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  g_project = templ;
  // Built before the benchmarks are initialised and run, so each one finds its three files ready.
  Make_Project(g_project);
  benchmark::Initialize(&argc, argv);
  TRatio_Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Either lookup can miss when a benchmark was filtered out or failed.
  const auto c = reporter.times.find("BM_Compile_Configuration");
  const auto p = reporter.times.find("BM_Pugixml_Parse");
  // CPU time is the fairer figure on a machine shared with other work.
  if (c != reporter.times.end() && p != reporter.times.end() && p->second.first > 0 && p->second.second > 0)
    std::cout << "Compile / pugixml parse, means of the runs above: " << c->second.second / p->second.second
              << " in CPU time, " << c->second.first / p->second.first << " in real time\n";
  // The runs above are timed one after the other, so a slower stretch of a shared machine
  // weighs on one side only. The ratio that counts times both in alternation over the same
  // stretch and takes the best of each.
  if (p != reporter.times.end()) {
    // The alternating rounds run only when the parse benchmark reported, the same condition that
    // printed a parse time above.
    double best_parse = 1e9, best_compile = 1e9;
    std::vector<double> ratios;
    // With 25 rounds the median below is ratios[12], the 13th smallest.
    for (int round = 0; round < 25; ++round) {
      double t0 = Cpu_Seconds();
      // The result is ignored here; the benchmark above already checked that the files parse.
      Parse_Three_Files();
      const double parse = Cpu_Seconds() - t0;
      t0 = Cpu_Seconds();
      const cfq::TCompile_Result r = cfq::Compile_Configuration(g_project);
      benchmark::DoNotOptimize(r.bank2.data());
      const double compile = Cpu_Seconds() - t0;
      best_parse = std::min(best_parse, parse);
      best_compile = std::min(best_compile, compile);
      // Each round's ratio pairs a parse and a compile taken moments apart, so a slow stretch
      // affects both of them.
      ratios.push_back(compile / parse);
    }
    std::sort(ratios.begin(), ratios.end());
    std::cout << "Compile / pugixml parse, timed in alternation (25 rounds, CPU time): best of each "
              << best_compile / best_parse << ", median of the rounds " << ratios[ratios.size() / 2]
              << " (goal: at most 1.5)\n";
  }
  // The error_code overload keeps a failed removal from throwing at exit.
  std::error_code ec;
  fs::remove_all(g_project, ec);
  benchmark::Shutdown();
  return 0;
}
