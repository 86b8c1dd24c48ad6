#pragma once
// The workspace folders, the state of the open project and the settings file Tessel.xml.

#include <filesystem>
#include <string>
#include <vector>

namespace cfq {

struct TWorkspace {
  std::filesystem::path Program_Path;   // holds Tessel.xml and Ethernet_Update.xml
  std::filesystem::path Master_Path;    // firmware image
  std::filesystem::path Projects_Path;  // one folder per project
  std::filesystem::path Language_Path;  // *.lng, flag pictures

  std::filesystem::path Settings_File() const { return Program_Path / "Tessel.xml"; }
  std::filesystem::path Update_Script_File() const { return Program_Path / "Ethernet_Update.xml"; }
};

// The workspace rooted at `root`: the three folders are root/MASTER, root/PROJECTS and
// root/LANGUAGE.
TWorkspace Workspace_At(const std::filesystem::path& root);

// The folder that holds the running program.
std::filesystem::path Executable_Folder();

// The per-user data folder: $XDG_DATA_HOME/cfqk41, else ~/.local/share/cfqk41.
std::filesystem::path User_Data_Folder();

// The folder holding the shipped LANGUAGE and MASTER folders: `program_folder`/../share/cfqk41
// for an installed program (found relative to the program, so a relocated install works),
// else `program_folder` itself (a build tree).
std::filesystem::path Shipped_Data_Folder(const std::filesystem::path& program_folder);

// True when the program in `program_folder` runs from an installed layout (bin/ beside
// share/cfqk41/).
bool Is_Installed(const std::filesystem::path& program_folder);

// The workspace of the program in `program_folder`: for an installed program, or one whose
// folder cannot be written, the per-user data folder, into which the shipped language files
// and firmware image are copied when missing there; otherwise the program's own folder.
TWorkspace Locate_Workspace(const std::filesystem::path& program_folder);

// The per-user workspace, with the files of Shipped_Data_Folder(`program_folder`)/LANGUAGE and
// /MASTER copied into it when missing there.
TWorkspace User_Workspace(const std::filesystem::path& program_folder);

// Creates MASTER, PROJECTS and LANGUAGE (one level each). Failures are not reported here:
// the steps that use a missing folder report them.
void Create_Workspace_Folders(const TWorkspace& ws);

// The three project files inside a project folder.
inline constexpr const char* kParGen_File_Name = "ParGen.xml";
inline constexpr const char* kEtherCAT_Master_File_Name = "EtherCAT_Master.xml";
inline constexpr const char* kModbus_Rules_File_Name = "ModbusTCPM_SetAccess.xml";

struct TProject_State {
  std::string Project_Name;            // empty: no project open
  std::filesystem::path Project_Path;  // Projects_Path / Project_Name while open
  std::filesystem::path ParGen_File;
  std::filesystem::path EtherCAT_Master_File;
  std::filesystem::path ModbusTCPM_SetAccess_File;

  bool Is_Open() const { return !Project_Path.empty(); }
};

// Recomputes the three project file paths from Project_Path.
void Set_Files(TProject_State& project);

// Opens `name` inside `ws` (sets name and path and the files); an empty name closes.
void Set_Project(TProject_State& project, const TWorkspace& ws, const std::string& name);

struct TSettings {
  std::string Project_Name;
  std::string Last_IP_Address = "192.168.2.205";
  std::string Current_Language = "English";
  bool Enable_Internet = false;
  bool Enable_Update = false;
  bool Enable_Jump_Field_Tables = false;
  bool Double_Click_Auto_Size = false;
  // Folders the device catalog reads beside the workspace's ESI_Library, in the user's order.
  std::vector<std::string> Catalog_Folders;
};

// Reads the settings file. A missing or malformed file gives all defaults; each missing
// element gives its own default; a flag is true only for exactly "1".
TSettings Read_Settings(const std::filesystem::path& file);

// The settings document as written to disk.
std::string Settings_Xml(const TSettings& s);

// Rewrites the settings file atomically; throws TFile_Error when it cannot be written.
void Write_Settings(const std::filesystem::path& file, const TSettings& s);

}  // namespace cfq
