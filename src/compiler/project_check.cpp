/*
 * Runs each editor's data check over the saved project files found in a folder and collects the
 * messages that would stop them. File_Checks pairs each file name with a lambda that loads the
 * file, runs that editor's check and returns an empty string on success or the message text.
 * Check_Project_Files walks the list in order, skips files that are absent, and records one
 * failure for each non-empty message.
 */
#include "compiler/project_check.h"

#include <functional>

#include "compiler/ethercat_image.h"
#include "ecat/ecat_master.h"
#include "lang/message_table.h"
#include "modbus/modbus_rules.h"
#include "params/pargen.h"
#include "project/workspace.h"

namespace cfq {

namespace {

struct TFile_Check {
  const char* file_name;
  std::function<std::string(const std::filesystem::path&)> run;
};

std::vector<TFile_Check> File_Checks() {
  return {
      {kParGen_File_Name,
       [](const std::filesystem::path& f) {
         // Controllo_Dati gives a message number, where 0 means no fault; Msg turns any other
         // number into its text.
         const int m = Controllo_Dati(Load_ParGen(f));
         return m == 0 ? std::string() : Msg(m);
       }},
      {kModbus_Rules_File_Name,
       [](const std::filesystem::path& f) {
         const TModbus_Load_Result r = Load_Modbus_Rules(f);
         if (!r.error.empty()) return r.error;
         const std::string m = Controllo_dati(r.rules);
         // Rules beyond the dialog's 512 are not checked, but the compiler would read them.
         return m.empty() ? r.warning : m;
       }},
      {kEtherCAT_Master_File_Name,
       [](const std::filesystem::path& f) {
         TDevList DevList;
         TESI_Cache cache;
         const TLoad_Report report = Load_Configuration(f.parent_path(), DevList, cache);
         // Only one message is returned, tried in this order: the configuration check's own text,
         // then the first skipped slave, then whatever EtherCAT_Image_Room_Fault gives for the
         // image size.
         const TEcat_Check c = Check_Configuration(DevList);
         if (!c.Passed()) return c.Text;
         // The editor drops such a slave when it opens; the project should know.
         if (!report.Skipped.empty()) return Msg_Format(2105, {report.Skipped.front()});
         return EtherCAT_Image_Room_Fault(EtherCAT_Image_Size(DevList));
       }},
  };
}

}  // namespace

TProject_Check Check_Project_Files(const std::filesystem::path& project_folder) {
  TProject_Check result;
  for (const TFile_Check& c : File_Checks()) {
    const std::filesystem::path file = project_folder / c.file_name;
    std::error_code ec;
    // An error from exists is treated like a missing file, so checked counts only the files whose
    // check actually ran.
    if (!std::filesystem::exists(file, ec)) continue;
    const std::string message = c.run(file);
    ++result.checked;
    if (!message.empty()) result.failures.push_back({c.file_name, message});
  }
  return result;
}

}  // namespace cfq
