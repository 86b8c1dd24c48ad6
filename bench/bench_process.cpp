// Whole processes, as a user runs them, against a program that only parses the same files
// with pugixml (this benchmark started with --pugixml-load FILE...). Child CPU time (user +
// system), best of several, each pair run interleaved. Every setup is printed:
//   esi:   `cfqk41 esi FILE` on the six largest corpus device files with their device lists
//          repeated 8 times (goal: at most 1.3);
//   check: `cfqk41 check` on a project of 10 slaves of Copley_XE2_4.60.xml against parsing its
//          EtherCAT_Master.xml and the ESI file (goal: at most 1.5), and the peak memory of
//          that check against the same project with 1 slave (goal: at most 1.5).
// Not a Google Benchmark: the figures are whole runs of other programs. --cli PATH runs
// another build of cfqk41 (a before/after comparison).

#include <fcntl.h>
#include <spawn.h>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "common/atomic_file.h"
#include "ecat/ecat_master.h"
#include "ecat/ecat_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;

// The command-line tool measured; --cli PATH measures another build of it.
std::string g_cli = CFQ_CLI;

struct TRun {
  double cpu = 0;     // seconds, user + system
  long peak_kb = 0;   // maximum resident set
  bool ok = false;
};

// Runs `args` with its standard output discarded; exit status 0 or 1 counts as a run. A child
// starts with this process's resident memory counted in its peak: this process stays small
// (projects are made in a child of their own, see Make_Project).
TRun Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return {};
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid) return {};
  TRun r;
  r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  r.peak_kb = ru.ru_maxrss;
  r.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
  return r;
}

// Best CPU time of each command, run alternately; the peak memory of the first command.
struct TPair {
  double a = 1e9, b = 1e9;
  long a_peak_kb = 0;
  bool ok = true;
};

TPair Best_Of(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  TPair p;
  for (int i = 0; i < kRuns; ++i) {
    const TRun ra = Run(a), rb = Run(b);
    p.ok = p.ok && ra.ok && rb.ok;
    p.a = std::min(p.a, ra.cpu);
    p.b = std::min(p.b, rb.cpu);
    p.a_peak_kb = std::max(p.a_peak_kb, ra.peak_kb);
  }
  return p;
}

// The document with the content of its Devices element written 8 times.
std::string Devices_Times_8(const std::string& bytes) {
  const std::size_t open = bytes.find("<Devices>");
  const std::size_t close = bytes.rfind("</Devices>");
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  const std::size_t from = open + 9;
  const std::string inner = bytes.substr(from, close - from);
  std::string out = bytes.substr(0, from);
  for (int k = 0; k < 8; ++k) out += inner;
  return out + bytes.substr(close);
}

// A project in `dir` holding `n` slaves of `esi`, made by a child process: the memory it takes
// must not stay with this process, whose children would count it in their peak.
bool Make_Project(const fs::path& dir, const fs::path& esi, int n) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    fs::create_directories(cfq::Project_ESI_Folder(dir));
    cfq::TDevList list;
    cfq::TESI_Cache cache;
    for (int i = 0; i < n; ++i) {
      const auto r = cfq::Add_EtherCAT_Slave(
          list, esi, dir, cache, [](const std::vector<cfq::TDevice_Choice>&) { return std::optional<int>(0); });
      if (r.Kind != cfq::TAdd_Result::TKind::Added) ::_exit(1);
    }
    cfq::Save_Configuration(cfq::EtherCAT_Master_File_Of(dir), list);
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Esi_Setups(const std::string& self, const fs::path& temp) {
  std::cout << "esi: cfqk41 esi / pugixml load_file, device lists x8 (goal: at most 1.3)\n";
  double sum_a = 0, sum_b = 0;
  int files = 0;
  for (const fs::path& f : Corpus_Files_Largest_First()) {
    if (files == 6) break;
    const std::string bytes = cfq::Read_File(f);
    if (bytes.find("<EtherCATInfo") == std::string::npos) continue;
    const std::string big = Devices_Times_8(bytes);
    if (big.empty()) continue;
    const fs::path file = temp / f.filename();
    cfq::Write_File_Atomic(file, big);
    const TPair p = Best_Of({g_cli, "esi", file.string()}, {self, "--pugixml-load", file.string()});
    ++files;
    std::printf("  %-40s %7.1f MB  esi %7.3f s  parse %7.3f s  x %.2f%s\n", f.filename().string().c_str(),
                static_cast<double>(big.size()) / 1e6, p.a, p.b, p.a / p.b, p.ok ? "" : "  (a run failed)");
    sum_a += p.a;
    sum_b += p.b;
  }
  if (files == 0) std::cout << "  skipped: no ESI corpus\n";
  else std::printf("  all %d files: x %.2f\n", files, sum_a / sum_b);
}

void Check_Setups(const std::string& self, const fs::path& temp) {
  std::cout << "check: cfqk41 check of 10 slaves of Copley_XE2_4.60.xml / pugixml load_file of its two files "
               "(goal: at most 1.5); peak memory 10 slaves / 1 slave (goal: at most 1.5)\n";
  fs::path esi;
  for (const fs::path& f : Corpus_Files_Largest_First())
    if (f.filename() == "Copley_XE2_4.60.xml") esi = f;
  if (esi.empty()) {
    std::cout << "  skipped: Copley_XE2_4.60.xml is not in the corpus\n";
    return;
  }
  const fs::path one = temp / "one", ten = temp / "ten";
  if (!Make_Project(one, esi, 1) || !Make_Project(ten, esi, 10)) {
    std::cout << "  skipped: the slaves could not be added\n";
    return;
  }
  const fs::path master = cfq::EtherCAT_Master_File_Of(ten);
  const TPair p = Best_Of({g_cli, "check", ten.string()},
                          {self, "--pugixml-load", master.string(),
                           (cfq::Project_ESI_Folder(ten) / esi.filename()).string()});
  const TPair p1 = Best_Of({g_cli, "check", one.string()}, {self, "--pugixml-load", master.string()});
  std::printf("  EtherCAT_Master.xml %.1f MB; check %.3f s, parse %.3f s: x %.2f%s\n",
              static_cast<double>(fs::file_size(master)) / 1e6, p.a, p.b, p.a / p.b, p.ok ? "" : "  (a run failed)");
  std::printf("  peak memory: 10 slaves %.1f MB, 1 slave %.1f MB: x %.2f\n", static_cast<double>(p.a_peak_kb) / 1e3,
              static_cast<double>(p1.a_peak_kb) / 1e3,
              static_cast<double>(p.a_peak_kb) / static_cast<double>(std::max(1L, p1.a_peak_kb)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--pugixml-load") {
    for (int i = 2; i < argc; ++i) {
      pugi::xml_document doc;
      if (!doc.load_file(argv[i])) return 2;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--cli") g_cli = argv[2];
  const std::string self = fs::canonical("/proc/self/exe").string();
  const fs::path temp = fs::temp_directory_path() / ("cfq-bench-process-" + std::to_string(::getpid()));
  fs::create_directories(temp);
  Esi_Setups(self, temp);
  Check_Setups(self, temp);
  std::error_code ec;
  fs::remove_all(temp, ec);
  return 0;
}
