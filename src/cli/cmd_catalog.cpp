/*
 * Registers the catalog subcommand. It builds the library folder list (the workspace's
 * ESI_Library, created if missing, then the folders from the settings), optionally imports files
 * into ESI_Library, then updates the catalog through its cache file and searches it. Results go
 * either into one JSON document printed at the end or into text rows. A missing import source
 * stops before anything is copied. Refused imports only lower the exit code to kExit_Problems, and
 * the listing still runs.
 */
#include <nlohmann/json.hpp>

#include <iostream>

#include "catalog/catalog.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/fill_message.h"
#include "lang/message_table.h"
#include "project/workspace.h"

namespace cfq::cli {

namespace {

namespace fs = std::filesystem;

// A path as one shell word, so that a row's file can be pasted into add-slave.
std::string Shell_Word(const std::string& s) {
  // Words with no shell special character pass unchanged: /esi/a.xml stays as it is, while My
  // File.xml becomes 'My File.xml'. An empty string is quoted to '' so that it still counts as one
  // word.
  if (!s.empty() && s.find_first_of(" \t\n'\"\\$`!*?[]{}()<>|&;#~") == std::string::npos) return s;
  std::string out = "'";
  for (char c : s) {
    // A single quote cannot appear inside single quotes, so the quote is closed, an escaped quote
    // added and the quote reopened: it's.xml becomes 'it'\''s.xml'.
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

// e.Device and e.File are dereferenced without a check, so every entry passed in must point at
// both.
nlohmann::ordered_json Device_Json(const TCatalog_Entry& e) {
  const TCatalog_Device& d = *e.Device;
  return {{"type", d.Type},
          {"name", d.Name},
          {"vendor", e.File->Vendor_Name},
          {"vendor_id", e.File->Vendor_Id},
          {"product_code", d.Product_Code},
          {"revision", d.Revision},
          {"group", Catalog_Group_Name(*e.File, d)},
          {"slots", d.Has_Slots},
          {"file", e.File->Path.string()},
          {"device", d.Device_Index}};
}

TCommand_Registrar reg(47, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand(
      "catalog",
      "List or search the devices of the ESI library (the workspace's ESI_Library folder and the folders the "
      "options name); --import copies files or folders into ESI_Library first. Each row ends with the file and "
      "--device N that add-slave takes");
  static std::vector<std::string> imports;
  static std::string search;
  static bool json = false;
  cmd->add_option("--import", imports, "ESI files or folders to copy into ESI_Library (with the files they reference)");
  cmd->add_option("--search", search, "Words that must all occur (any order, any case) in name, type, vendor or product code");
  cmd->add_flag("--json", json, "Print the result as JSON");
  cmd->callback([&exit_code] {
    Build_Message_Table();
    const TWorkspace ws = Locate_Workspace(Executable_Folder());
    Create_Workspace_Folders(ws);
    const TSettings settings = Read_Settings(ws.Settings_File());
    const fs::path library = ESI_Library_Folder(ws.Program_Path);
    std::error_code ec;
    // The error code keeps a failure to create the folder from throwing; it is not looked at
    // afterwards.
    fs::create_directories(library, ec);
    std::vector<fs::path> folders{library};
    for (const std::string& f : settings.Catalog_Folders) folders.emplace_back(f);

    // Success is set before the import so that a refusal below can lower it to kExit_Problems
    // while the listing still runs.
    exit_code = kExit_Ok;
    nlohmann::ordered_json j;
    if (!imports.empty()) {
      std::vector<fs::path> sources;
      for (const std::string& s : imports) {
        // Every source is checked before Import_To_Library runs, so one missing path copies
        // nothing and ends with kExit_Stop.
        if (!fs::exists(s, ec)) {
          std::cerr << "cfqk41 catalog: " << s << ": the file does not exist\n";
          exit_code = kExit_Stop;
          return;
        }
        sources.emplace_back(s);
      }
      const TImport_Report r = Import_To_Library(sources, library);
      if (json) {
        auto& ji = j["import"];
        ji["written"] = nlohmann::ordered_json::array();
        for (const fs::path& p : r.Written) ji["written"].push_back(p.string());
        ji["unchanged"] = nlohmann::ordered_json::array();
        for (const fs::path& p : r.Unchanged) ji["unchanged"].push_back(p.string());
        ji["refused"] = r.Refused;
      } else {
        std::cout << Fill_Message(Msg(2837), {std::to_string(r.Written.size()), std::to_string(r.Unchanged.size())})
                  << "\n";
      }
      // Refusals go to stderr in both modes, so with --json they appear in the document and on
      // stderr.
      for (const std::string& why : r.Refused) std::cerr << "cfqk41 catalog: " << why << "\n";
      if (!r.Refused.empty()) exit_code = kExit_Problems;
    }

    const TCatalog catalog = Update_Catalog(folders, Catalog_Cache_File(ws.Program_Path));
    const TCatalog_Search index(catalog);
    const std::vector<TCatalog_Product> products = index.Search(search);
    std::size_t devices = 0;
    // Counts revisions over all products; for example, products with 3 and 1 revisions give 4,
    // printed below as the match count.
    for (const TCatalog_Product& p : products) devices += p.Revisions.size();
    if (json) {
      j["library"] = nlohmann::ordered_json::array();
      for (const fs::path& f : folders) j["library"].push_back(f.string());
      j["files"] = catalog.Files.size();
      j["files_read"] = catalog.Read;
      auto& jp = j["products"] = nlohmann::ordered_json::array();
      for (const TCatalog_Product& p : products) {
        nlohmann::ordered_json revisions = nlohmann::ordered_json::array();
        for (const TCatalog_Entry& e : p.Revisions) revisions.push_back(Device_Json(e));
        jp.push_back({{"score", p.Score}, {"revisions", std::move(revisions)}});
      }
      auto& je = j["errors"] = nlohmann::ordered_json::array();
      for (const TCatalog_File& f : catalog.Files)
        if (!f.Error.empty()) je.push_back({{"file", f.Path.string()}, {"error", f.Error}});
      // error_handler_t::replace makes dump substitute bytes that are not UTF-8 instead of
      // throwing, so one broken file's text cannot stop the output.
      std::cout << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
      return;
    }
    // One row per device: a product's newest revision, its older ones indented below it.
    for (const TCatalog_Product& p : products) {
      bool first = true;
      for (const TCatalog_Entry& e : p.Revisions) {
        const TCatalog_Device& d = *e.Device;
        // The first revision of a product starts the row flush; each later one is indented by four
        // spaces. The row ends with the file as one shell word and --device N, ready for
        // add-slave.
        std::cout << (first ? "" : "    ") << d.Type << " | " << d.Name << " | " << e.File->Vendor_Name << " | "
                  << d.Product_Code << " | " << d.Revision << " | " << Shell_Word(e.File->Path.string())
                  << " --device " << d.Device_Index << "\n";
        first = false;
      }
    }
    // File errors are listed only for the unfiltered listing, so a search prints matching rows
    // alone.
    if (search.empty())
      for (const TCatalog_File& f : catalog.Files)
        if (!f.Error.empty()) std::cout << "error: " << f.Error << "\n";
    // Counts every device of every file regardless of the search, and every file that is not a
    // module document. For example, files with 2, 0 and 5 devices, the middle one a module
    // document, give 7 and 2.
    std::size_t listed = 0, descriptions = 0;
    for (const TCatalog_File& f : catalog.Files) {
      listed += f.Devices.size();
      descriptions += f.Module_Document ? 0 : 1;
    }
    std::cout << Fill_Message(Msg(2823), {std::to_string(listed), std::to_string(descriptions)});
    if (!search.empty()) std::cout << "; " << devices << " match";
    std::cout << "\n";
  });
});

}  // namespace

}  // namespace cfq::cli
