/*
 * Adds the lang-template subcommand, which writes the text from Language_Template to standard
 * output byte for byte, flushes, and reports kExit_Stop if the stream has failed.
 */
#include <iostream>

#include "cli/commands.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

TCommand_Registrar reg(10, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("lang-template",
                                 "Print a complete language file of the built-in English texts "
                                 "(UTF-8 with byte-order mark); translators start from it");
  cmd->callback([&exit_code] {
    const std::string text = Language_Template();
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    exit_code = std::cout ? kExit_Ok : kExit_Stop;
  });
});

}  // namespace

}  // namespace cfq::cli
