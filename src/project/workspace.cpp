/*
 * Finds the folders the program keeps its data in, names the files of an open project, and reads
 * and writes the settings XML. Locate_Workspace chooses between the program's own folder, for a
 * writable build tree, and the per-user data folder. User_Workspace seeds the per-user folder by
 * copying shipped LANGUAGE and MASTER files that are not there yet, and it does not overwrite
 * files already present. Set_Project fills TProject_State and then calls Set_Files, so the three
 * file paths follow Project_Path. Read_Settings falls back to TSettings defaults one element at a
 * time, and Settings_Xml writes the same element names Read_Settings looks up.
 */
#include "project/workspace.h"

#include <unistd.h>

#include <cstdlib>

#include "common/atomic_file.h"
#include "common/xml_doc.h"

namespace fs = std::filesystem;

namespace cfq {

// This only composes paths. Nothing is created or checked on disk; Create_Workspace_Folders does
// that.
TWorkspace Workspace_At(const fs::path& root) {
  TWorkspace ws;
  ws.Program_Path = root;
  ws.Master_Path = root / "MASTER";
  ws.Projects_Path = root / "PROJECTS";
  ws.Language_Path = root / "LANGUAGE";
  return ws;
}

fs::path Executable_Folder() {
  std::error_code ec;
  // /proc/self/exe is the Linux link to the running executable. If it cannot be read, the current
  // working directory is used. If that also fails, the error overload returns an empty path.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path User_Data_Folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME is ignored, as the XDG base directory rules ask. Example:
  // XDG_DATA_HOME=/data gives /data/cfqk41, while XDG_DATA_HOME=data falls through to
  // $HOME/.local/share/cfqk41.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "cfqk41";
  const char* home = std::getenv("HOME");
  // Without a usable HOME, the base is the system temporary folder. This overload of
  // temp_directory_path throws filesystem_error if that folder cannot be found.
  fs::path base = (home && *home) ? fs::path(home) : fs::temp_directory_path();
  return base / ".local" / "share" / "cfqk41";
}

namespace {

// Copies each regular file directly inside `from` into `to` unless a file of that name already
// exists there, so copies the user has edited survive. Subfolders are not descended into. Errors
// are absorbed through `ec`: a missing source folder does nothing, and a failed copy skips that
// file.
void Copy_Missing_Files(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return;
  fs::create_directories(to, ec);
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    fs::path target = to / entry.path().filename();
    if (!fs::exists(target, ec)) fs::copy_file(entry.path(), target, ec);
  }
}

}  // namespace

fs::path Shipped_Data_Folder(const fs::path& program_folder) {
  std::error_code ec;
  // Example: a program in /opt/x/bin gives /opt/x/share/cfqk41. That folder counts only when the
  // program folder is named bin and share/cfqk41/LANGUAGE exists.
  const fs::path share = program_folder.parent_path() / "share" / "cfqk41";
  if (program_folder.filename() == "bin" && fs::is_directory(share / "LANGUAGE", ec)) return share;
  return program_folder;
}

// Relies on Shipped_Data_Folder returning its argument unchanged for anything but the installed
// layout.
bool Is_Installed(const fs::path& program_folder) { return Shipped_Data_Folder(program_folder) != program_folder; }

TWorkspace Locate_Workspace(const fs::path& program_folder) {
  // An installed program never writes beside itself, even when run by someone who could.
  if (!Is_Installed(program_folder) && ::access(program_folder.c_str(), W_OK) == 0)
    return Workspace_At(program_folder);
  // Also reached by a build tree whose folder the process cannot write. access(2) makes that check
  // with the real user ID, not the effective one.
  return User_Workspace(program_folder);
}

TWorkspace User_Workspace(const fs::path& program_folder) {
  TWorkspace ws = Workspace_At(User_Data_Folder());
  std::error_code ec;
  // The root is made first, with its parents, so the copies below have a place to go.
  // Copy_Missing_Files creates LANGUAGE and MASTER itself; PROJECTS is left to
  // Create_Workspace_Folders.
  fs::create_directories(ws.Program_Path, ec);
  const fs::path shipped = Shipped_Data_Folder(program_folder);
  Copy_Missing_Files(shipped / "LANGUAGE", ws.Language_Path);
  Copy_Missing_Files(shipped / "MASTER", ws.Master_Path);
  return ws;
}

void Create_Workspace_Folders(const TWorkspace& ws) {
  std::error_code ec;
  // create_directory makes one level only, so these succeed only once Program_Path exists. A
  // folder that already exists is not an error.
  fs::create_directory(ws.Master_Path, ec);
  fs::create_directory(ws.Projects_Path, ec);
  fs::create_directory(ws.Language_Path, ec);
}

void Set_Files(TProject_State& p) {
  // With an empty Project_Path (no project open), each path here is just the bare file name, not
  // an empty path.
  p.ParGen_File = p.Project_Path / kParGen_File_Name;
  p.EtherCAT_Master_File = p.Project_Path / kEtherCAT_Master_File_Name;
  p.ModbusTCPM_SetAccess_File = p.Project_Path / kModbus_Rules_File_Name;
}

void Set_Project(TProject_State& p, const TWorkspace& ws, const std::string& name) {
  p.Project_Name = name;
  // An empty name clears Project_Path, which is what Is_Open tests. Any other name is used as a
  // path part exactly as given.
  p.Project_Path = name.empty() ? fs::path() : ws.Projects_Path / name;
  Set_Files(p);
}

namespace {

// One value: group element, then value element, then its text; any step failing gives `def`.
std::string Read_Value(pugi::xml_node root, const char* group, const char* name, const std::string& def) {
  pugi::xml_node g = Xml_Child(root, group);
  if (!g) return def;
  pugi::xml_node v = Xml_Child(g, name);
  if (!v) return def;
  try {
    return Xml_Text(v);
  } catch (const TXml_Error&) {
    return def;
  }
}

}  // namespace

TSettings Read_Settings(const fs::path& file) {
  TSettings s;
  std::error_code ec;
  // For a missing file, the default-constructed TSettings comes back untouched.
  if (!fs::exists(file, ec)) return s;
  pugi::xml_document doc;
  try {
    Load_Xml_File(doc, file);
  } catch (const TXml_Error&) {
    return s;  // unreadable or malformed: as if absent
  }
  pugi::xml_node root = Xml_Root(doc);
  // Each call passes the field's current value as its default, so an absent group or element keeps
  // the TSettings initializer.
  s.Project_Name = Read_Value(root, "lastproj", "projectname", s.Project_Name);
  s.Last_IP_Address = Read_Value(root, "lastipadd", "ipaddress", s.Last_IP_Address);
  s.Current_Language = Read_Value(root, "lastlang", "language", s.Current_Language);
  // A missing flag element defaults to "0" and so reads as false. Texts such as "true" or " 1"
  // also read as false.
  auto flag = [&](const char* name) { return Read_Value(root, "lastinternet", name, "0") == "1"; };
  s.Enable_Internet = flag("enable_internet");
  s.Enable_Update = flag("enable_update");
  s.Enable_Jump_Field_Tables = flag("enable_jump_field_tables");
  s.Double_Click_Auto_Size = flag("Double_Click_Auto_Size");
  // Folders keep their order from the file. Empty folder texts are dropped, so an empty entry
  // written by Settings_Xml does not come back on reading.
  for (pugi::xml_node f : Xml_Child(root, "catalog").children("folder")) {
    try {
      const std::string folder = Xml_Text(f);
      if (!folder.empty()) s.Catalog_Folders.push_back(folder);
    } catch (const TXml_Error&) {
      // a folder element holding more than a text is left out, like any unreadable value
    }
  }
  return s;
}

std::string Settings_Xml(const TSettings& s) {
  pugi::xml_document doc;
  // The element names must match those Read_Settings looks up; renaming one here means renaming it
  // there.
  pugi::xml_node root = doc.append_child("Conf_Settings");
  auto add = [](pugi::xml_node parent, const char* name, const std::string& text) {
    // Each value becomes one element holding a single text child, the shape Xml_Text reads back.
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(text.c_str());
  };
  add(root.append_child("lastproj"), "projectname", s.Project_Name);
  add(root.append_child("lastipadd"), "ipaddress", s.Last_IP_Address);
  add(root.append_child("lastlang"), "language", s.Current_Language);
  pugi::xml_node inet = root.append_child("lastinternet");
  add(inet, "enable_internet", s.Enable_Internet ? "1" : "0");
  add(inet, "enable_update", s.Enable_Update ? "1" : "0");
  add(inet, "enable_jump_field_tables", s.Enable_Jump_Field_Tables ? "1" : "0");
  add(inet, "Double_Click_Auto_Size", s.Double_Click_Auto_Size ? "1" : "0");
  // The catalog element is written only when there is at least one folder.
  if (!s.Catalog_Folders.empty()) {
    pugi::xml_node catalog = root.append_child("catalog");
    for (const std::string& folder : s.Catalog_Folders) add(catalog, "folder", folder);
  }
  return Xml_To_String(doc);
}

// The whole document is built first and handed to Write_File_Atomic in a single call.
void Write_Settings(const fs::path& file, const TSettings& s) { Write_File_Atomic(file, Settings_Xml(s)); }

}  // namespace cfq
