// Loading an EtherCAT master configuration of 100 slaves that use 4 large ESI files, against
// decoding those 4 files once, both measured in this run. Both setups are always run and
// reported: families:0, the 4 largest corpus files; families:1, the 4 largest that describe
// more than one device (a family file, as a real bus uses).
// Slaves are spread over the devices of each file. Counters (CPU time, best of several,
// interleaved): x_decode = load / decode of the 4 files; x_floor = (decode + loading the
// configuration file's XML alone) / decode, what any reader of the file pays; master_MB = size
// of EtherCAT_Master.xml; docs_MB = heap held by the 4 decoded documents; slaves_MB = heap the
// 100 slaves hold beyond the shared documents; per_slave_KB. BM_Identical_Slaves: the heap of
// the first and the tenth of 10 identical slaves.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "common/xml_doc.h"
#include "ecat/ecat_master.h"
#include "ecat/ecat_paths.h"
#include "esi/esi_decode.h"
#include "bench_util.h"

namespace {

std::atomic<std::size_t> g_current{0};

}  // namespace

// Heap accounting: every allocation carries its size in front. pugixml's own allocations (its
// pages and the buffers documents are parsed in) are counted too.
namespace {

void* Counted_Alloc(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) return nullptr;
  *static_cast<std::size_t*>(p) = n;
  g_current += n;
  return static_cast<char*>(p) + 16;
}

void Counted_Free(void* p) {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_current -= *reinterpret_cast<std::size_t*>(base);
  std::free(base);
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = Counted_Alloc(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { Counted_Free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;

constexpr int kSlaves = 100;

// The temporary project, removed at exit.
fs::path g_project;
struct TCleanup {
  ~TCleanup() {
    std::error_code ec;
    if (!g_project.empty()) fs::remove_all(g_project, ec);
  }
} g_cleanup;

struct TSetup {
  fs::path project;
  std::vector<fs::path> files;  // in the project's ESI folder
  std::string error;
};

// The four largest corpus files that decode, copied into a project whose configuration holds
// 100 slaves spread over their devices.
TSetup Make_Setup(bool families_only) {
  TSetup s;
  const fs::path corpus = CFQ_ESI_CORPUS;
  std::error_code ec;
  if (corpus.empty() || !fs::is_directory(corpus, ec)) {
    s.error = "no ESI corpus folder";
    return s;
  }
  std::vector<std::pair<std::uintmax_t, fs::path>> by_size;
  for (const auto& e : fs::directory_iterator(corpus, ec))
    if (e.is_regular_file() && e.path().extension() == ".xml") by_size.emplace_back(e.file_size(), e.path());
  std::sort(by_size.rbegin(), by_size.rend());
  g_project = fs::temp_directory_path() / ("bench_ecat_load_" + std::to_string(::getpid()));
  s.project = g_project / (families_only ? "families" : "largest");
  fs::remove_all(s.project, ec);
  fs::create_directories(cfq::Project_ESI_Folder(s.project));
  cfq::TDevList list;
  cfq::TESI_Cache cache;
  std::vector<fs::path> chosen;
  for (const auto& [size, path] : by_size) {
    if (chosen.size() == 4) break;
    cfq::TESI_Decoded d;
    if (!cfq::DecodeESI(path, path.parent_path(), d) || d.EtherCATInfo->Descriptions->Devices.empty()) continue;
    if (families_only && d.EtherCATInfo->Descriptions->Devices.size() < 2) continue;
    chosen.push_back(path);
  }
  if (chosen.size() < 4) {
    s.error = "fewer than 4 decodable ESI files in the corpus";
    return s;
  }
  for (int i = 0; i < kSlaves; ++i) {
    const fs::path& file = chosen[static_cast<std::size_t>(i) % 4];
    const auto r = cfq::Add_EtherCAT_Slave(list, file, s.project, cache, [i](const std::vector<cfq::TDevice_Choice>& names) {
      return std::optional<int>(static_cast<int>((static_cast<std::size_t>(i) * 7) % names.size()));
    });
    if (r.Kind != cfq::TAdd_Result::TKind::Added) {
      s.error = "adding " + file.string() + " failed: " + r.Error;
      return s;
    }
  }
  cfq::Save_Configuration(cfq::EtherCAT_Master_File_Of(s.project), list);
  for (const fs::path& f : chosen) s.files.push_back(cfq::Project_ESI_Folder(s.project) / f.filename());
  return s;
}

const TSetup& Setup(bool families_only) {
  static const TSetup largest = Make_Setup(false);
  if (!families_only) return largest;
  static const TSetup families = Make_Setup(true);
  return families;
}

double Decode_Four(const TSetup& s) {
  const double t0 = Cpu_Seconds();
  for (const fs::path& f : s.files) {
    cfq::TESI_Decoded d;
    cfq::DecodeESI(f, cfq::Project_ESI_Folder(s.project), d);
    benchmark::DoNotOptimize(d);
  }
  return Cpu_Seconds() - t0;
}

double Load(const TSetup& s, std::size_t* slaves = nullptr) {
  const double t0 = Cpu_Seconds();
  cfq::TDevList list;
  cfq::TESI_Cache cache;
  cfq::Load_Configuration(s.project, list, cache);
  if (slaves) *slaves = list.size();
  return Cpu_Seconds() - t0;
}

double Master_Xml(const TSetup& s) {
  const double t0 = Cpu_Seconds();
  pugi::xml_document doc;
  cfq::Load_Xml_File(doc, cfq::EtherCAT_Master_File_Of(s.project), cfq::TXml_Text_Mode::Embedded,
                     cfq::kMax_Master_Read_Size);
  return Cpu_Seconds() - t0;
}

void BM_Decode4(benchmark::State& state) {
  const TSetup& s = Setup(state.range(0) != 0);
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) Decode_Four(s);
}

void BM_Load100(benchmark::State& state) {
  const TSetup& s = Setup(state.range(0) != 0);
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::size_t slaves = 0;
  for (auto _ : state) Load(s, &slaves);
  if (slaves != kSlaves) {
    state.SkipWithError("not every slave was loaded");
    return;
  }
  double best_decode = 1e9, best_load = 1e9, best_xml = 1e9;
  for (int i = 0; i < 5; ++i) {
    best_decode = std::min(best_decode, Decode_Four(s));
    best_load = std::min(best_load, Load(s));
    best_xml = std::min(best_xml, Master_Xml(s));
  }
  state.counters["x_decode"] = best_load / best_decode;
  state.counters["x_floor"] = (best_decode + best_xml) / best_decode;
  state.counters["master_MB"] = static_cast<double>(fs::file_size(cfq::EtherCAT_Master_File_Of(s.project))) / 1e6;

  // Memory: the four documents alone, then the 100 slaves on top of them. The loader keeps a
  // little state about the last document it read; a decode first puts it in its steady state.
  Decode_Four(s);
  const auto base = static_cast<std::int64_t>(g_current.load());
  std::int64_t docs = 0, slaves_bytes = 0;
  {
    cfq::TESI_Cache cache;
    for (const fs::path& f : s.files) cache.Get(f, cfq::Project_ESI_Folder(s.project));
    docs = static_cast<std::int64_t>(g_current.load()) - base;
    cfq::TDevList list;
    cfq::Load_Configuration(s.project, list, cache);
    slaves_bytes = static_cast<std::int64_t>(g_current.load()) - base - docs;
  }
  state.counters["docs_MB"] = static_cast<double>(docs) / 1e6;
  state.counters["slaves_MB"] = static_cast<double>(slaves_bytes) / 1e6;
  state.counters["per_slave_KB"] = static_cast<double>(slaves_bytes) / 1e3 / kSlaves;
}

// Heap held by each of 10 slaves of one device (the corpus's CoE-heavy drive
// Copley_XE2_4.60.xml, its device with the most CoE rows, each slave restored from its saved
// record as loading does): the first slave prepares the shared description, the others hold
// only their own values. Counters: first_slave_KB, tenth_slave_KB, tenth_of_first (goal: a
// small fraction).
void BM_Identical_Slaves(benchmark::State& state) {
  const fs::path file = fs::path(CFQ_ESI_CORPUS) / "Copley_XE2_4.60.xml";
  std::error_code ec;
  if (fs::path(CFQ_ESI_CORPUS).empty() || !fs::is_regular_file(file, ec)) {
    state.SkipWithError("Copley_XE2_4.60.xml is not in the corpus");
    return;
  }
  cfq::TESI_Cache cache;
  const auto decoded = cache.Get(file, file.parent_path());
  if (!decoded->Error.empty()) {
    state.SkipWithError(decoded->Error.c_str());
    return;
  }
  const auto& devices = decoded->EtherCATInfo->Descriptions->Devices;
  int device = 0;
  std::size_t best_rows = 0;
  for (std::size_t d = 0; d < devices.size(); ++d) {
    cfq::TESI_File probe;
    probe.Use_Decoded(decoded->ESIFileName, decoded->EtherCATInfo);
    probe.DeviceIndex = static_cast<int>(d);
    probe.PrepareDevice();
    if (probe.COE_Objects_List.size() > best_rows) {
      best_rows = probe.COE_Objects_List.size();
      device = static_cast<int>(d);
    }
  }
  std::int64_t first = 0, tenth = 0;
  for (auto _ : state) {
    cfq::TDevList list;
    for (int i = 0; i < 10; ++i) {
      const auto before = static_cast<std::int64_t>(g_current.load());
      auto slave = std::make_unique<cfq::TESI_File>();
      slave->Use_Decoded(decoded->ESIFileName, decoded->EtherCATInfo);
      slave->DeviceIndex = device;
      cfq::Restore_Slave(*slave, cfq::Saved_Device_Of(*slave));
      list.push_back(std::move(slave));
      const auto used = static_cast<std::int64_t>(g_current.load()) - before;
      if (i == 0) first = used;
      if (i == 9) tenth = used;
    }
  }
  state.counters["coe_rows"] = static_cast<double>(best_rows);
  state.counters["first_slave_KB"] = static_cast<double>(first) / 1e3;
  state.counters["tenth_slave_KB"] = static_cast<double>(tenth) / 1e3;
  state.counters["tenth_of_first"] = first > 0 ? static_cast<double>(tenth) / static_cast<double>(first) : 0;
}

BENCHMARK(BM_Decode4)->Unit(benchmark::kMillisecond)->Iterations(3)->ArgName("families")->Arg(0)->Arg(1);
BENCHMARK(BM_Load100)->Unit(benchmark::kMillisecond)->Iterations(3)->ArgName("families")->Arg(0)->Arg(1);
BENCHMARK(BM_Identical_Slaves)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  Keep_Freed_Memory();
  pugi::set_memory_management_functions(Counted_Alloc, Counted_Free);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
