#pragma once
// The script the external updater reads: Ethernet_Update.xml in the workspace root.

#include <filesystem>
#include <string>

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

// The script document.
std::string Update_Script_Xml(const TUpdate_Script& s);

// Writes the script atomically to `script_file`; throws TFile_Error.
void Compile_XML_Parameter_New_Boot(const std::filesystem::path& script_file, const TUpdate_Script& s);

}  // namespace cfq
