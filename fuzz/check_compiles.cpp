// What passes the editors' checks compiles: the input bytes choose the edits made to the
// demo project (see editor_projects.h); a project that passes the checks and does not
// compile is a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "compiler/compiler.h"
#include "compiler/project_check.h"
#include "editor_projects.h"
#include "lang/message_table.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string templ = "/tmp/cfq-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) __builtin_trap();
    return std::filesystem::path(templ);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool table = (cfq::Build_Message_Table(), true);
  (void)table;
  std::size_t at = 0;
  // Each choice takes the next byte (0 once they run out), so every input is one project.
  const cfq::test::TPick pick = [&](std::size_t n) -> std::size_t {
    const std::size_t v = at < size ? data[at] : 0;
    ++at;
    return v % n;
  };
  const std::filesystem::path demo = std::filesystem::path(CFQ_SOURCE_DIR) / "examples" / "Demo";
  cfq::test::Write_Editor_Project(demo, Folder(), pick, size == 0 ? 0 : 1 + data[0] % 8);
  if (!cfq::Check_Project_Files(Folder()).Passed()) return 0;
  try {
    cfq::Compile_Configuration(Folder());
  } catch (const cfq::TCompile_Stop& e) {
    std::fprintf(stderr, "passes the checks but does not compile: %s\n", e.what());
    __builtin_trap();
  }
  return 0;
}
