#include <functional>
#include <iostream>
#include <vector>

#include "project/workspace.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/xml_doc.h"
#include "ecat/ecat_master.h"
#include "lang/message_table.h"
#include "modbus/modbus_rules.h"
#include "params/pargen.h"

namespace cfq::cli {

namespace {

// One project file's check: the message the editor would show, empty when it passes.
// Throws TXml_Error / TFile_Error when the file cannot be read.
struct TFile_Check {
  const char* file_name;
  std::function<std::string(const std::filesystem::path&)> run;
};

std::vector<TFile_Check> File_Checks() {
  return {
      {kParGen_File_Name,
       [](const std::filesystem::path& f) {
         const int m = Controllo_Dati(Load_ParGen(f));
         return m == 0 ? std::string() : Msg(m);
       }},
      {kModbus_Rules_File_Name,
       [](const std::filesystem::path& f) {
         const TModbus_Load_Result r = Load_Modbus_Rules(f);
         if (!r.error.empty()) return r.error;
         return Controllo_dati(r.rules);
       }},
      {kEtherCAT_Master_File_Name,
       [](const std::filesystem::path& f) {
         TDevList DevList;
         TESI_Cache cache;
         const TLoad_Report report = Load_Configuration(f.parent_path(), DevList, cache);
         const TEcat_Check c = Check_Configuration(DevList);
         if (!c.Passed()) return c.Text;
         // The editor drops such a slave silently when it opens; the project should know.
         if (!report.Skipped.empty()) return report.Skipped.front() + ": the editor would drop this slave";
         return std::string();
       }},
  };
}

TCommand_Registrar reg(20, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("check", "Run the editors' data checks on a project's saved files");
  static std::string project;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->callback([&exit_code] {
    Build_Message_Table();
    const std::filesystem::path folder = project;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      std::cerr << "cfqk41 check: " << project << " is not a project folder\n";
      exit_code = kExit_Stop;
      return;
    }
    int checked = 0, failed = 0;
    for (const TFile_Check& c : File_Checks()) {
      const std::filesystem::path file = folder / c.file_name;
      if (!std::filesystem::exists(file, ec)) continue;
      try {
        const std::string message = c.run(file);
        ++checked;
        if (!message.empty()) {
          ++failed;
          std::cout << c.file_name << ": " << message << "\n";
        }
      } catch (const std::exception& e) {  // TXml_Error, TFile_Error
        std::cerr << "cfqk41 check: " << e.what() << "\n";
        exit_code = kExit_Stop;
        return;
      }
    }
    if (failed > 0) {
      exit_code = kExit_Problems;
      return;
    }
    std::cout << "All checks passed (" << checked << (checked == 1 ? " file" : " files") << " checked).\n";
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
