/*
 * Registers the compile subcommand. It compiles a project folder, prints memory-map warnings,
 * writes both bank files and reports their sizes, the checksum and the counts.
 * Compile_Configuration runs before Write_Bank_Files, so a TCompile_Stop from the compile leaves
 * the bank files unwritten.
 */
#include <iostream>

#include "cli/commands.h"
#include "common/atomic_file.h"
#include "compiler/compiler.h"
#include "datamap/memory_map.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

// Overlaps and misplaced values do not stop a compile (the converter accepts them), but the
// user hears of them here.
void Print_Map_Warnings(const std::filesystem::path& folder) {
  try {
    const TMemory_Map map = Project_Memory_Map(folder);
    for (const TMap_Finding& f : map.Findings)
      if (f.Level != TFinding_Level::Information) std::cerr << Level_Text(TFinding_Level::Warning) << ": " << f.Text << "\n";
  } catch (const std::exception&) {
    // The files compiled; a map that cannot be drawn from them is no reason to stop.
  }
}

TCommand_Registrar reg(40, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("compile",
                                 "Compile a project folder into bin/bank1.bin and bin/bank2.bin; a project "
                                 "that cannot be compiled changes no file");
  static std::string project;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->callback([&exit_code] {
    const std::filesystem::path folder = project;
    if (!std::filesystem::is_directory(folder)) {
      std::cerr << "cfqk41 compile: " << Path_Text(folder) << " is not a project folder\n";
      exit_code = kExit_Stop;
      return;
    }
    Build_Message_Table();
    try {
      const TCompile_Result r = Compile_Configuration(folder);
      // Warnings come after a successful compile and before the write. They cannot stop the
      // command, because Print_Map_Warnings swallows its exceptions.
      Print_Map_Warnings(folder);
      Write_Bank_Files(folder, r);
      std::cout << Path_Text(Bank1_File(folder)) << ": " << r.bank1.size() << " bytes\n"
                << Path_Text(Bank2_File(folder)) << ": " << r.bank2.size() << " bytes\n"
                << "Checksum: " << r.checksum << "\n"
                << "EtherCAT slaves: " << r.slave_count << "\n"
                << "Modbus rules: " << r.rule_count << "\n";
      exit_code = kExit_Ok;
    } catch (const TCompile_Stop& e) {
      std::cerr << e.what() << "\n";
      exit_code = kExit_Stop;
    } catch (const TFile_Error& e) {
      std::cerr << e.what() << "\n";
      exit_code = kExit_Stop;
    }
  });
});

}  // namespace

}  // namespace cfq::cli
