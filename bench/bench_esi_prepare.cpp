// Preparing one slave against decoding its document: the largest device of the largest real
// file, and the real device with the most prepared rows. Counter x_decode = prepare time /
// decode time of the same file (both measured in this run, best of several, CPU time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "bench_util.h"
#include "common/atomic_file.h"
#include "esi/esi_decode.h"
#include "esi/esi_file.h"

namespace {

struct TCase {
  std::string name;
  std::filesystem::path file;
  std::string bytes;
  cfq::TESI_Decoded decoded;
  int device = 0;
  std::size_t rows = 0;  // items of every prepared list
};

std::size_t Prepared_Rows(const cfq::TESI_File& f) {
  std::size_t n = f.COE_Objects_List.size() + f.List_In_Elemnts_PDO.size() + f.List_Out_Elemnts_PDO.size() +
                  f.Init_Command_List.size() + f.Get_InstanceSlot_Number();
  for (const auto* list : {&f.PD_In_List, &f.PD_Out_List, &f.PD_In_Slot_List, &f.PD_Out_Slot_List})
    for (const cfq::TPD_Def& d : *list) n += 1 + d.Entry_List.size();
  return n;
}

// The slave is the only one of its device: its shared description is built, not reused.
double Prepare(const TCase& c) {
  const double t0 = Cpu_Seconds();
  {
    cfq::TESI_File f;
    f.Use_Decoded(c.decoded.ESIFileName, c.decoded.EtherCATInfo);
    f.DeviceIndex = c.device;
    f.PrepareDevice();
    benchmark::DoNotOptimize(f.COE_Objects_List.Rows().data());
  }
  return Cpu_Seconds() - t0;
}

double Decode(const TCase& c) {
  const double t0 = Cpu_Seconds();
  cfq::TESI_Decoded r;
  cfq::DecodeESI_Bytes(c.bytes, c.name, c.file.parent_path(), r);
  r.EtherCATInfo.reset();
  return Cpu_Seconds() - t0;
}

void BM_PrepareDevice(benchmark::State& state, const TCase* c) {
  for (auto _ : state) Prepare(*c);
  double best_prepare = 1e9, best_decode = 1e9;
  for (int i = 0; i < 5; ++i) {
    best_prepare = std::min(best_prepare, Prepare(*c));
    best_decode = std::min(best_decode, Decode(*c));
  }
  state.counters["x_decode"] = best_prepare / best_decode;
  state.counters["rows"] = static_cast<double>(c->rows);
  state.counters["device"] = c->device;
}

// The device of `c` with the most prepared rows.
void Pick_Largest_Device(TCase& c) {
  const auto& devices = c.decoded.EtherCATInfo->Descriptions->Devices;
  for (std::size_t d = 0; d < devices.size(); ++d) {
    cfq::TESI_File f;
    f.Use_Decoded(c.name, c.decoded.EtherCATInfo);
    f.DeviceIndex = static_cast<int>(d);
    f.PrepareDevice();
    if (const std::size_t rows = Prepared_Rows(f); rows > c.rows) {
      c.rows = rows;
      c.device = static_cast<int>(d);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Keep_Freed_Memory();
  static std::vector<TCase> cases;
  const std::vector<std::filesystem::path> files = Corpus_Files_Largest_First();

  std::vector<TCase> all;
  for (const auto& file : files) {
    TCase c;
    c.name = file.filename().string();
    c.file = file;
    c.bytes = cfq::Read_File(file);
    if (!cfq::DecodeESI_Bytes(c.bytes, c.name, file.parent_path(), c.decoded)) continue;
    Pick_Largest_Device(c);
    all.push_back(std::move(c));
  }
  if (!all.empty()) {
    // `all` is ordered by file size: the first is the largest file.
    auto most = std::max_element(all.begin() + 1, all.end(), [](const TCase& a, const TCase& b) { return a.rows < b.rows; });
    cases.push_back(std::move(all.front()));
    if (most != all.end()) cases.push_back(std::move(*most));
  }
  for (const TCase& c : cases)
    benchmark::RegisterBenchmark(("PrepareDevice/" + c.name).c_str(), BM_PrepareDevice, &c)->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
