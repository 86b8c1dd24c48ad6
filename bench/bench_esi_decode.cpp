// ESI decoding against pugixml's own parse of the same bytes, on the six largest real files
// and on a generated document of about 50 MB. Counters: x_pugixml = decode time / parse time (both
// measured in this run, best of several), peak_x_file = peak heap during the decode from the
// file / file size. Both ratios are printed at the end for every input: the best of each side and
// the median of the rounds' ratios.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "bench_util.h"
#include "common/atomic_file.h"
#include "esi/esi_decode.h"

namespace {

// Heap accounting for operator new and pugixml's allocations.
std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};

void* Counted_Alloc(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) return nullptr;
  *static_cast<std::size_t*>(p) = n;
  std::size_t now = g_current += n;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void Counted_Free(void* p) {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_current -= *reinterpret_cast<std::size_t*>(base);
  std::free(base);
}

struct TInstall {
  TInstall() { pugi::set_memory_management_functions(Counted_Alloc, Counted_Free); }
} g_install;

// A device description shaped like the large vendor files: per device identity, sync managers,
// mailbox with init commands, PDOs with entries and a dictionary, with comments and CRLF.
std::string Synthetic_Document(std::size_t target) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<EtherCATInfo Version=\"1.2\">\r\n"
      "\t<Vendor>\r\n\t\t<Id>2</Id>\r\n\t\t<Name>Synthetic Automation GmbH &amp; Co. KG</Name>\r\n\t</Vendor>\r\n"
      "\t<Descriptions>\r\n\t\t<Groups>\r\n\t\t\t<Group SortOrder=\"1\">\r\n\t\t\t\t<Type>Gen</Type>\r\n"
      "\t\t\t\t<Name LcId=\"1033\">Generated</Name>\r\n\t\t\t\t<Name LcId=\"1031\">Erzeugt \xFC</Name>\r\n"
      "\t\t\t</Group>\r\n\t\t</Groups>\r\n\t\t<Devices>\r\n";
  for (int d = 0; s.size() < target; ++d) {
    const std::string n = std::to_string(d);
    s += "\t\t\t<!-- device " + n + " -->\r\n\t\t\t<Device Physics=\"YY\">\r\n";
    s += "\t\t\t\t<Type ProductCode=\"#x" + std::to_string(10000 + d) + "3052\" RevisionNo=\"#x00100000\">EL" + n +
         "</Type>\r\n";
    s += "\t\t\t\t<Name LcId=\"1033\"><![CDATA[EL" + n + " 8Ch. Dig. Input 24V, 3ms]]></Name>\r\n";
    s += "\t\t\t\t<Name LcId=\"1031\"><![CDATA[EL" + n + " 8K. Dig. Eingang 24V, 3ms]]></Name>\r\n";
    s += "\t\t\t\t<GroupType>Gen</GroupType>\r\n";
    for (int k = 0; k < 4; ++k)
      s += "\t\t\t\t<Sm MinSize=\"34\" MaxSize=\"128\" DefaultSize=\"128\" StartAddress=\"#x1" + std::to_string(k) +
           "00\" ControlByte=\"#x26\" Enable=\"1\">MBox</Sm>\r\n";
    s += "\t\t\t\t<Fmmu>Outputs</Fmmu>\r\n\t\t\t\t<Fmmu>Inputs</Fmmu>\r\n";
    s += "\t\t\t\t<Mailbox DataLinkLayer=\"true\">\r\n\t\t\t\t\t<CoE SdoInfo=\"true\" PdoAssign=\"true\" PdoConfig=\"true\">\r\n";
    for (int k = 0; k < 4; ++k)
      s += "\t\t\t\t\t\t<InitCmd>\r\n\t\t\t\t\t\t\t<Transition>PS</Transition>\r\n\t\t\t\t\t\t\t<Index>#x80" + std::to_string(10 + k) +
           "</Index>\r\n\t\t\t\t\t\t\t<SubIndex>1</SubIndex>\r\n\t\t\t\t\t\t\t<Data>0100</Data>\r\n\t\t\t\t\t\t</InitCmd>\r\n";
    s += "\t\t\t\t\t</CoE>\r\n\t\t\t\t</Mailbox>\r\n";
    for (int p = 0; p < 8; ++p) {
      const char* dir = p < 4 ? "RxPdo" : "TxPdo";
      s += std::string("\t\t\t\t<") + dir + " Fixed=\"1\" Sm=\"" + (p < 4 ? "2" : "3") + "\">\r\n\t\t\t\t\t<Index>#x1" +
           (p < 4 ? "6" : "A") + "0" + std::to_string(p) + "</Index>\r\n\t\t\t\t\t<Name>Channel " + std::to_string(p) + "</Name>\r\n";
      for (int e = 0; e < 8; ++e)
        s += "\t\t\t\t\t<Entry>\r\n\t\t\t\t\t\t<Index>#x6" + std::to_string(p) + "00</Index>\r\n\t\t\t\t\t\t<SubIndex>" +
             std::to_string(e + 1) + "</SubIndex>\r\n\t\t\t\t\t\t<BitLen>1</BitLen>\r\n\t\t\t\t\t\t<Name>Input " +
             std::to_string(e) + "</Name>\r\n\t\t\t\t\t\t<DataType>BOOL</DataType>\r\n\t\t\t\t\t</Entry>\r\n";
      s += std::string("\t\t\t\t</") + dir + ">\r\n";
    }
    s += "\t\t\t\t<Profile>\r\n\t\t\t\t\t<ProfileNo>5001</ProfileNo>\r\n\t\t\t\t\t<Dictionary>\r\n\t\t\t\t\t\t<DataTypes>\r\n";
    for (int t = 0; t < 12; ++t)
      s += "\t\t\t\t\t\t\t<DataType>\r\n\t\t\t\t\t\t\t\t<Name>DT" + std::to_string(t) +
           "</Name>\r\n\t\t\t\t\t\t\t\t<BitSize>48</BitSize>\r\n\t\t\t\t\t\t\t\t<SubItem>\r\n\t\t\t\t\t\t\t\t\t<SubIdx>0</SubIdx>\r\n"
           "\t\t\t\t\t\t\t\t\t<Name>SubIndex 000</Name>\r\n\t\t\t\t\t\t\t\t\t<Type>USINT</Type>\r\n\t\t\t\t\t\t\t\t\t<BitSize>8</BitSize>\r\n"
           "\t\t\t\t\t\t\t\t\t<BitOffs>0</BitOffs>\r\n\t\t\t\t\t\t\t\t\t<Flags>\r\n\t\t\t\t\t\t\t\t\t\t<Access>ro</Access>\r\n"
           "\t\t\t\t\t\t\t\t\t</Flags>\r\n\t\t\t\t\t\t\t\t</SubItem>\r\n\t\t\t\t\t\t\t</DataType>\r\n";
    s += "\t\t\t\t\t\t</DataTypes>\r\n\t\t\t\t\t\t<Objects>\r\n";
    for (int o = 0; o < 24; ++o)
      s += "\t\t\t\t\t\t\t<Object>\r\n\t\t\t\t\t\t\t\t<Index>#x" + std::to_string(2000 + o) +
           "</Index>\r\n\t\t\t\t\t\t\t\t<Name>Object " + std::to_string(o) + "</Name>\r\n\t\t\t\t\t\t\t\t<Type>DT" +
           std::to_string(o % 12) + "</Type>\r\n\t\t\t\t\t\t\t\t<BitSize>48</BitSize>\r\n\t\t\t\t\t\t\t\t<Info>\r\n"
           "\t\t\t\t\t\t\t\t\t<DefaultData>00</DefaultData>\r\n\t\t\t\t\t\t\t\t</Info>\r\n\t\t\t\t\t\t\t\t<Flags>\r\n"
           "\t\t\t\t\t\t\t\t\t<Access>ro</Access>\r\n\t\t\t\t\t\t\t\t\t<PdoMapping>T</PdoMapping>\r\n\t\t\t\t\t\t\t\t</Flags>\r\n"
           "\t\t\t\t\t\t\t</Object>\r\n";
    s += "\t\t\t\t\t\t</Objects>\r\n\t\t\t\t\t</Dictionary>\r\n\t\t\t\t</Profile>\r\n\t\t\t</Device>\r\n";
  }
  s += "\t\t</Devices>\r\n\t</Descriptions>\r\n</EtherCATInfo>\r\n";
  return s;
}

// x_pugixml of every input, printed again together at the end.
std::map<std::string, double> g_ratios;
std::map<std::string, double> g_round_medians;

struct TInput {
  std::string name;
  std::string bytes;
  std::filesystem::path file;  // the same bytes on disk
};

double Pugixml_Parse(const std::string& bytes) {
  const double t0 = Cpu_Seconds();
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments);
  benchmark::DoNotOptimize(r);
  return Cpu_Seconds() - t0;
}

double Decode(const std::string& bytes, bool& ok) {
  const double t0 = Cpu_Seconds();
  cfq::TESI_Decoded r;
  ok = cfq::DecodeESI_Bytes(bytes, "bench.xml", {}, r);
  r.EtherCATInfo.reset();  // freeing the tree is part of the cost of a decode
  return Cpu_Seconds() - t0;
}

void BM_DecodeESI(benchmark::State& state, const TInput* in) {
  bool ok = false;
  for (auto _ : state) {
    Decode(in->bytes, ok);
    if (!ok) {
      state.SkipWithError("decode failed");
      return;
    }
  }
  // Ratio against pugixml measured now, interleaved, in CPU time: the best of 21 each, and the
  // median of the 21 rounds' own ratios (a slower stretch of a shared machine then weighs on
  // both sides of one ratio).
  double best_parse = 1e9, best_decode = 1e9;
  std::vector<double> rounds;
  for (int i = 0; i < 21; ++i) {
    const double parse = Pugixml_Parse(in->bytes);
    const double decode = Decode(in->bytes, ok);
    best_parse = std::min(best_parse, parse);
    best_decode = std::min(best_decode, decode);
    rounds.push_back(decode / parse);
  }
  std::sort(rounds.begin(), rounds.end());
  g_round_medians[in->name] = rounds[rounds.size() / 2];
  const std::size_t base = g_current.load();
  g_peak = base;
  {
    cfq::TESI_Decoded r;
    cfq::DecodeESI(in->file, {}, r);
  }
  const double peak = static_cast<double>(g_peak.load() - base);
  state.counters["x_pugixml"] = best_decode / best_parse;
  g_ratios[in->name] = best_decode / best_parse;
  state.counters["peak_x_file"] = peak / static_cast<double>(in->bytes.size());
  state.counters["MB"] = static_cast<double>(in->bytes.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->bytes.size()));
}

void BM_Pugixml(benchmark::State& state, const TInput* in) {
  for (auto _ : state) Pugixml_Parse(in->bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->bytes.size()));
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = Counted_Alloc(n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { Counted_Free(p); }
void operator delete(void* p, std::size_t) noexcept { Counted_Free(p); }

int main(int argc, char** argv) {
  static std::vector<TInput> inputs;
  const std::vector<std::filesystem::path> files = Corpus_Files_Largest_First();
  Keep_Freed_Memory();
  // The six largest device descriptions. Module documents have no EtherCATInfo root; they
  // are decoded through their references.
  constexpr std::size_t kFiles = 6;
  inputs.reserve(kFiles + 1);
  for (std::size_t i = 0; i < files.size() && inputs.size() < kFiles; ++i) {
    std::string bytes = cfq::Read_File(files[i]);
    if (bytes.find("<EtherCATInfo") == std::string::npos) continue;
    inputs.push_back({files[i].filename().string(), std::move(bytes), {}});
  }
  inputs.push_back({"synthetic-50MB", Synthetic_Document(50u << 20), {}});
  const std::filesystem::path temp = std::filesystem::temp_directory_path() / "cfq-bench-esi";
  std::filesystem::create_directories(temp);
  for (TInput& in : inputs) {
    in.file = temp / in.name;
    cfq::Write_File_Atomic(in.file, in.bytes);
  }
  for (const TInput& in : inputs) {
    benchmark::RegisterBenchmark(("Pugixml/" + in.name).c_str(), BM_Pugixml, &in)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DecodeESI/" + in.name).c_str(), BM_DecodeESI, &in)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Every input, then the median and the worst of the real files, by either measure.
  for (const auto* ratios : {&g_ratios, &g_round_medians}) {
    std::vector<double> real;
    std::cout << (ratios == &g_ratios ? "\nDecode / pugixml parse (CPU time, 21 interleaved rounds, best of each):\n"
                                      : "\nDecode / pugixml parse (CPU time, 21 interleaved rounds, median of the rounds):\n");
    for (const auto& [name, ratio] : *ratios) {
      std::cout << "  " << name << ": " << ratio << "\n";
      if (name.rfind("synthetic", 0) != 0) real.push_back(ratio);
    }
    if (!real.empty()) {
      std::sort(real.begin(), real.end());
      const std::size_t n = real.size();
      const double median = n % 2 ? real[n / 2] : (real[n / 2 - 1] + real[n / 2]) / 2;
      std::cout << "  corpus files: " << n << ", median " << median << ", worst " << real.back()
                << " (goal: median <= 1.2, none above 1.5)\n";
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
  return 0;
}
