#pragma once
// The script the external updater reads: Ethernet_Update.xml in the workspace root.

#include <filesystem>
#include <string>
#include <vector>

namespace cfq {

// Indices of the update option list.
enum TUpdate_Option : int { Update_Firmware_And_Configuration = 0, Update_Firmware = 1, Update_Configuration = 2 };

struct TUpdate_Script {
  std::string maker_address;    // the maker's web address, first part of the title
  std::string ip_address_dev;   // the four field texts joined by ".", as typed
  int option = Update_Firmware_And_Configuration;
  bool read_back = true;
  std::filesystem::path master_path;   // folder of the firmware image
  std::filesystem::path project_path;  // folder of the open project
};

// The firmware image the update sends: SimQK41.sim in `master_path`.
std::filesystem::path Firmware_Image_File(const std::filesystem::path& master_path);

// A file the update needs that is not there: `what` is the message index that names its role.
struct TMissing_Update_File {
  int what;
  std::filesystem::path file;
};

// The updater program (a plain executable file) and, when the option sends the firmware, the
// firmware image, for each that is missing; empty when the update can start.
std::vector<TMissing_Update_File> Missing_Update_Files(const TUpdate_Script& s, const std::filesystem::path& updater);

// The script document.
std::string Update_Script_Xml(const TUpdate_Script& s);

// Writes the script atomically to `script_file`; throws TFile_Error.
void Compile_XML_Parameter_New_Boot(const std::filesystem::path& script_file, const TUpdate_Script& s);

}  // namespace cfq
