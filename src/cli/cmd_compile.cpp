#include <iostream>

#include "cli/commands.h"
#include "common/atomic_file.h"
#include "compiler/compiler.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

TCommand_Registrar reg(40, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("compile",
                                 "Compile a project folder into bin/bank1.bin and bin/bank2.bin; a project "
                                 "that cannot be compiled changes no file");
  static std::string project;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->callback([&exit_code] {
    Build_Message_Table();  // the stops name the dialogs' columns
    const std::filesystem::path folder = project;
    if (!std::filesystem::is_directory(folder)) {
      std::cerr << "cfqk41 compile: " << Path_Text(folder) << " is not a project folder\n";
      exit_code = kExit_Stop;
      return;
    }
    try {
      const TCompile_Result r = Compile_Configuration(folder);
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
