/*
 * Adds the modbus-export and modbus-import subcommands, which move one of a project's two Modbus
 * rule lists, read or write, between the project's rules file and a CSV file. Both callbacks load
 * the CLI language first. They then require exactly one of --read and --write through Chosen_List
 * and load the whole rule set through Load_Whole before touching the chosen list. Export prints
 * the CSV or writes it to a file. Import replaces the chosen list with the CSV rows and saves the
 * whole rule set back.
 */
#include <iostream>
#include <optional>

#include "cli/cli_language.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "modbus/modbus_csv.h"

namespace cfq::cli {

namespace {

// Each command keeps a static instance: the options write into it during parsing, and the callback
// reads it afterwards.
struct TCsv_Args {
  std::string project, file, language;
  bool read = false, write = false;
};

// The chosen list, or nothing (message given) when not exactly one of --read / --write.
std::optional<TModbus_List> Chosen_List(const char* command, const TCsv_Args& a) {
  // Equal flags mean both or neither were given, and both cases are refused.
  if (a.read == a.write) {
    std::cerr << "cfqk41 " << command << ": " << Msg(2524) << "\n";
    return std::nullopt;
  }
  return a.read ? TModbus_List::Read : TModbus_List::Write;
}

// The project's rules, loaded whole; nothing (message given) otherwise.
std::optional<TModbus_Rules> Load_Whole(const char* command, const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "cfqk41 " << command << ": " << Msg_Format(2522, {Path_Text(folder)}) << "\n";
    return std::nullopt;
  }
  try {
    TModbus_Load_Result r = Load_Modbus_Rules(folder / kModbus_Rules_File_Name);
    // A warning counts like an error here: the rules are returned only when loading reported
    // neither, so a file that loaded with a warning is neither exported nor overwritten.
    if (r.error.empty() && r.warning.empty()) return std::move(r.rules);
    std::cerr << "cfqk41 " << command << ": " << (r.error.empty() ? r.warning : r.error) << "\n"
              << "cfqk41 " << command << ": " << Msg(2520) << "\n";
  } catch (const std::exception& e) {  // TXml_Error, TFile_Error
    std::cerr << "cfqk41 " << command << ": " << e.what() << "\n";
  }
  return std::nullopt;
}

TCommand_Registrar export_reg(47, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("modbus-export",
                                 "Write a project's Modbus read or write rules as CSV for a spreadsheet "
                                 "(to standard output unless -o names a file)");
  static TCsv_Args a;
  cmd->add_option("PROJECT", a.project, "The project folder")->required();
  cmd->add_flag("--read", a.read, "The read rules");
  cmd->add_flag("--write", a.write, "The write rules");
  cmd->add_option("-o,--output", a.file, "The CSV file to write");
  cmd->add_option("--language", a.language, "The language of the column titles (default: the configurator's)");
  cmd->callback([&exit_code] {
    Load_Cli_Language(a.language);
    // Set to kExit_Stop up front so each early return below leaves the stop status without setting
    // it again.
    exit_code = kExit_Stop;
    const std::optional<TModbus_List> list = Chosen_List("modbus-export", a);
    if (!list) return;
    const std::optional<TModbus_Rules> rules = Load_Whole("modbus-export", a.project);
    if (!rules) return;
    // This is a reference into rules, which stays alive for the rest of the callback.
    const TModbus_Table& table = *list == TModbus_List::Read ? rules->read : rules->write;
    if (a.file.empty()) {
      const std::string csv = Modbus_Csv_Export(table);
      std::cout.write(csv.data(), static_cast<std::streamsize>(csv.size()));
      std::cout.flush();
      exit_code = std::cout ? kExit_Ok : kExit_Stop;
      return;
    }
    try {
      Write_Modbus_Csv(a.file, table);
    } catch (const TFile_Error& e) {
      std::cerr << "cfqk41 modbus-export: " << e.what() << "\n";
      return;
    }
    // The count shown is Modbus_Listed_Rules(table), reported after the file has been written.
    std::cout << Msg_Format(2517, {std::to_string(Modbus_Listed_Rules(table)), a.file}) << "\n";
    exit_code = kExit_Ok;
  });
});

TCommand_Registrar import_reg(48, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("modbus-import",
                                 "Replace a project's Modbus read or write rules with the rows of a CSV file; "
                                 "saved only when every rule passes the checks");
  static TCsv_Args a;
  cmd->add_option("PROJECT", a.project, "The project folder")->required();
  cmd->add_option("FILE", a.file, "The CSV file")->required();
  cmd->add_flag("--read", a.read, "The read rules");
  cmd->add_flag("--write", a.write, "The write rules");
  cmd->add_option("--language", a.language, "The language of the column titles (default: the configurator's)");
  cmd->callback([&exit_code] {
    Load_Cli_Language(a.language);
    exit_code = kExit_Stop;
    const std::optional<TModbus_List> list = Chosen_List("modbus-import", a);
    if (!list) return;
    std::optional<TModbus_Rules> rules = Load_Whole("modbus-import", a.project);
    if (!rules) return;
    TModbus_Csv_Import imported;
    try {
      imported = Read_Modbus_Csv(*list, a.file);
    } catch (const TFile_Error& e) {
      std::cerr << "cfqk41 modbus-import: " << e.what() << "\n" << "cfqk41 modbus-import: " << Msg(2521) << "\n";
      return;
    }
    // A notice is shown but does not stop the import. Reading no rows, or any error, stops it
    // before anything is saved.
    if (!imported.notice.empty()) std::cerr << "cfqk41 modbus-import: " << imported.notice << "\n";
    if (!imported.rows_read || !imported.error.empty()) {
      std::cerr << "cfqk41 modbus-import: " << imported.error << "\n" << "cfqk41 modbus-import: " << Msg(2521) << "\n";
      exit_code = kExit_Problems;
      return;
    }
    (*list == TModbus_List::Read ? rules->read : rules->write) = std::move(imported.table);
    const std::filesystem::path target = std::filesystem::path(a.project) / kModbus_Rules_File_Name;
    try {
      Save_Modbus_Rules(target, *rules);
    } catch (const TFile_Error& e) {
      std::cerr << "cfqk41 modbus-import: " << e.what() << "\n";
      return;
    }
    std::cout << Msg_Format(2523, {std::to_string(imported.rules), a.file, Path_Text(target)}) << "\n";
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
