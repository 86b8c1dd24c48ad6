// cfqk41: the command-line companion of the configurator, over the same core.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <new>
#include <vector>

#include "cli/commands.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

struct TEntry {
  int order;
  TCommand_Setup setup;
};

std::vector<TEntry>& Registry() {
  static std::vector<TEntry> r;
  return r;
}

}  // namespace

TCommand_Registrar::TCommand_Registrar(int order, TCommand_Setup setup) {
  Registry().push_back({order, std::move(setup)});
}

}  // namespace cfq::cli

int main(int argc, char** argv) {
  using namespace cfq::cli;
  CLI::App app{"cfqk41 - configure, check and compile CFQK41 converter projects without a screen"};
  app.name("cfqk41");
  app.require_subcommand(1);
  app.fallthrough(false);

  auto& reg = Registry();
  std::stable_sort(reg.begin(), reg.end(), [](const TEntry& a, const TEntry& b) { return a.order < b.order; });
  int exit_code = kExit_Ok;
  for (auto& e : reg) e.setup(app, exit_code);

  // Over a file-size limit a write must fail with EFBIG and be reported, not kill the process
  // before it can remove its temporaries.
  std::signal(SIGXFSZ, SIG_IGN);
  cfq::Build_Message_Table();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "cfqk41: " << e.what() << "\n" << "Run 'cfqk41 --help' for the commands.\n";
    return kExit_Stop;
  } catch (const std::exception& e) {
    // bad_alloc, filesystem_error: nothing was written, every write goes through the atomic
    // writer.
    std::cerr << "cfqk41: " << cfq::Failure_Text(e) << "\n";
    return kExit_Stop;
  }
  return exit_code;
}
