// The device catalog on the corpus, every setup against its goal:
//  index:  the light index of every corpus file, against decoding the description files fully
//          (their referenced module documents come with them, so each byte is decoded once);
//          x_decode = index / decode, goal <= 0.3. x_parse = index / the loader's parse of every
//          file, for reference. CPU time, best of 5, interleaved.
//  reopen: the catalog of an unchanged library read again (cache read, every file's size and
//          time looked at), goal <= 50 ms; wall and CPU time, best of 5.
//  search: the corpus devices repeated to 10,000 and more, searched per keystroke while words
//          are typed (each prefix of the query is one keystroke); mean and worst ms per
//          keystroke, goal <= 5 ms; build_ms = preparing the search once per catalog.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "bench_util.h"
#include "catalog/catalog.h"
#include "common/xml_doc.h"
#include "esi/esi_decode.h"

namespace {

namespace fs = std::filesystem;

fs::path g_temp;
struct TCleanup {
  ~TCleanup() {
    std::error_code ec;
    if (!g_temp.empty()) fs::remove_all(g_temp, ec);
  }
} g_cleanup;

fs::path Temp() {
  if (g_temp.empty()) {
    g_temp = fs::temp_directory_path() / ("bench_catalog_" + std::to_string(::getpid()));
    fs::create_directories(g_temp);
  }
  return g_temp;
}

bool Is_Module_Document(const fs::path& f) { return cfq::Index_ESI_File(f).Module_Document; }

double Index_All(const std::vector<fs::path>& files, std::size_t* devices = nullptr) {
  const double t0 = Cpu_Seconds();
  std::size_t n = 0;
  for (const fs::path& f : files) n += cfq::Index_ESI_File(f).Devices.size();
  if (devices) *devices = n;
  return Cpu_Seconds() - t0;
}

double Decode_All(const std::vector<fs::path>& descriptions) {
  const double t0 = Cpu_Seconds();
  for (const fs::path& f : descriptions) {
    cfq::TESI_Decoded d;
    cfq::DecodeESI(f, f.parent_path(), d);
    benchmark::DoNotOptimize(d);
  }
  return Cpu_Seconds() - t0;
}

double Parse_All(const std::vector<fs::path>& files) {
  const double t0 = Cpu_Seconds();
  for (const fs::path& f : files) {
    pugi::xml_document doc;
    cfq::Load_Xml_File(doc, f, cfq::TXml_Text_Mode::Embedded);
    benchmark::DoNotOptimize(doc);
  }
  return Cpu_Seconds() - t0;
}

void BM_Index(benchmark::State& state) {
  const std::vector<fs::path> files = Corpus_Files_Largest_First();
  if (files.empty()) {
    state.SkipWithError("no ESI corpus folder");
    return;
  }
  std::vector<fs::path> descriptions;
  for (const fs::path& f : files)
    if (!Is_Module_Document(f)) descriptions.push_back(f);
  std::size_t devices = 0;
  for (auto _ : state) Index_All(files, &devices);
  double best_index = 1e9, best_decode = 1e9, best_parse = 1e9;
  for (int i = 0; i < 5; ++i) {
    best_index = std::min(best_index, Index_All(files));
    best_decode = std::min(best_decode, Decode_All(descriptions));
    best_parse = std::min(best_parse, Parse_All(files));
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["devices"] = static_cast<double>(devices);
  state.counters["index_ms"] = best_index * 1e3;
  state.counters["decode_ms"] = best_decode * 1e3;
  state.counters["x_decode"] = best_index / best_decode;
  state.counters["x_parse"] = best_index / best_parse;
  state.counters["goal_x_decode"] = 0.3;
  std::printf("index: %zu files, %zu devices: %.1f ms, full decode %.1f ms: x_decode %.3f (goal <= 0.3: %s), "
              "x_parse %.3f\n",
              files.size(), devices, best_index * 1e3, best_decode * 1e3, best_index / best_decode,
              best_index / best_decode <= 0.3 ? "met" : "MISSED", best_index / best_parse);
}

void BM_Reopen(benchmark::State& state) {
  const fs::path corpus = CFQ_ESI_CORPUS;
  std::error_code ec;
  if (corpus.empty() || !fs::is_directory(corpus, ec)) {
    state.SkipWithError("no ESI corpus folder");
    return;
  }
  const fs::path cache = Temp() / "reopen.index";
  fs::remove(cache, ec);
  const cfq::TCatalog first = cfq::Update_Catalog({corpus}, cache);  // builds the cache
  std::size_t read = 0, devices = 0;
  for (auto _ : state) {
    const cfq::TCatalog c = cfq::Update_Catalog({corpus}, cache);
    read = c.Read;
    devices = 0;
    for (const cfq::TCatalog_File& f : c.Files) devices += f.Devices.size();
  }
  if (read != 0) {
    state.SkipWithError("the unchanged library was read again");
    return;
  }
  double best_wall = 1e9, best_cpu = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = Cpu_Seconds();
    benchmark::DoNotOptimize(cfq::Update_Catalog({corpus}, cache));
    best_cpu = std::min(best_cpu, Cpu_Seconds() - c0);
    best_wall = std::min(best_wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
  }
  state.counters["files"] = static_cast<double>(first.Files.size());
  state.counters["devices"] = static_cast<double>(devices);
  state.counters["wall_ms"] = best_wall * 1e3;
  state.counters["cpu_ms"] = best_cpu * 1e3;
  state.counters["goal_ms"] = 50;
  std::printf("reopen: %zu files, %zu devices from the cache: wall %.2f ms, CPU %.2f ms (goal <= 50 ms: %s)\n",
              first.Files.size(), devices, best_wall * 1e3, best_cpu * 1e3, best_wall * 1e3 <= 50 ? "met" : "MISSED");
}

void BM_Search(benchmark::State& state) {
  const fs::path corpus = CFQ_ESI_CORPUS;
  std::error_code ec;
  if (corpus.empty() || !fs::is_directory(corpus, ec)) {
    state.SkipWithError("no ESI corpus folder");
    return;
  }
  const cfq::TCatalog base = cfq::Update_Catalog({corpus}, Temp() / "search.index");
  std::size_t per_copy = 0;
  for (const cfq::TCatalog_File& f : base.Files) per_copy += f.Devices.size();
  if (per_copy == 0) {
    state.SkipWithError("the corpus lists no device");
    return;
  }
  // The corpus list repeated, each copy under other paths (other files, same devices).
  cfq::TCatalog big;
  std::size_t devices = 0;
  for (int copy = 0; devices < 10000; ++copy)
    for (const cfq::TCatalog_File& f : base.Files) {
      big.Files.push_back(f);
      big.Files.back().Path = fs::path("copy" + std::to_string(copy)) / f.Path.filename();
      devices += f.Devices.size();
    }
  double t0 = Cpu_Seconds();
  const cfq::TCatalog_Search search(big);
  const double build = Cpu_Seconds() - t0;

  const std::vector<std::string> typed = {"EL1008", "dig input 24v", "#x03f03052", "gmbh coupler", "servo drive", "zzz"};
  std::size_t keystrokes = 0, results = 0;
  double total = 0, worst = 0;
  for (auto _ : state) {
    keystrokes = 0;
    total = 0;
    worst = 0;
    for (const std::string& q : typed)
      for (std::size_t n = 1; n <= q.size(); ++n) {
        t0 = Cpu_Seconds();
        const std::vector<cfq::TCatalog_Product> r = search.Search(q.substr(0, n));
        const double t = Cpu_Seconds() - t0;
        results += r.size();
        total += t;
        worst = std::max(worst, t);
        ++keystrokes;
      }
  }
  benchmark::DoNotOptimize(results);
  // The empty field (the whole list, as the browser opens) is a keystroke too.
  t0 = Cpu_Seconds();
  benchmark::DoNotOptimize(search.Search(""));
  const double all = Cpu_Seconds() - t0;
  state.counters["devices"] = static_cast<double>(search.Device_Count());
  state.counters["keystrokes"] = static_cast<double>(keystrokes);
  state.counters["mean_ms"] = total / static_cast<double>(keystrokes) * 1e3;
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["empty_ms"] = all * 1e3;
  state.counters["build_ms"] = build * 1e3;
  state.counters["goal_ms"] = 5;
  std::printf("search: %zu devices, %zu keystrokes: mean %.3f ms, worst %.3f ms, empty query %.3f ms "
              "(goal <= 5 ms per keystroke: %s); preparing the search %.1f ms\n",
              search.Device_Count(), keystrokes, total / static_cast<double>(keystrokes) * 1e3, worst * 1e3, all * 1e3,
              std::max(worst, all) * 1e3 <= 5 ? "met" : "MISSED", build * 1e3);
}

BENCHMARK(BM_Index)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Reopen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  Keep_Freed_Memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
