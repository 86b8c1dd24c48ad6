#pragma once
// The device catalog: every ESI file of the library folders indexed once (vendor, groups and
// per device its identity, name, group and whether it has slots), kept in a cache file keyed
// by path, size and modification time, searched as the user types. A device is then added
// through Add_EtherCAT_Slave with its file and device index, exactly as Add does.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cfq {

struct TCatalog_Group {
  std::string Type, Name, Parent;  // Type is what a device's GroupType names
};

struct TCatalog_Device {
  int Device_Index = 0;      // what Add_EtherCAT_Slave's device choice takes
  std::string Type;          // the Type element's text (the order code)
  std::string Product_Code;  // as written in the file ("#x044c2c52")
  std::string Revision;      // RevisionNo as written
  std::string Name;
  std::string Group;         // GroupType
  bool Has_Slots = false;
};

// What the catalog knows of one file of a library folder.
struct TCatalog_File {
  std::filesystem::path Path;
  std::uintmax_t Size = 0;
  std::int64_t Time = 0;         // modification time, in the file system's ticks
  std::string Error;             // why the file gives no devices; empty when it was read
  bool Module_Document = false;  // an EtherCATModule document: read through InfoReference only
  std::string Vendor_Id, Vendor_Name;
  std::vector<std::string> Info_References;
  std::vector<TCatalog_Group> Groups;
  std::vector<TCatalog_Device> Devices;
};

// The light pass over one ESI document: only the elements listed above are read, nothing is
// decoded below a device, but the whole document must be well-formed XML under the loader's
// rules and its size bound, so that a file listed here also loads. Never throws: a file that
// cannot be read or is not a device description comes back with Error set.
TCatalog_File Index_ESI_File(const std::filesystem::path& file);
TCatalog_File Index_ESI_Bytes(std::string_view bytes, const std::string& name);

// The library: the workspace's ESI_Library folder, then the further folders of the settings.
std::filesystem::path ESI_Library_Folder(const std::filesystem::path& workspace_root);
// The cache of the index, beside the library.
std::filesystem::path Catalog_Cache_File(const std::filesystem::path& workspace_root);

// The *.xml files under the folders (sub-folders included), sorted, each once. A file or
// folder reached through a link that leads outside its library folder is left out.
std::vector<std::filesystem::path> Library_Files(const std::vector<std::filesystem::path>& folders);

struct TCatalog {
  std::vector<TCatalog_File> Files;  // in Library_Files order
  std::size_t Read = 0;              // files read by this update (the others came from the cache)
  bool Cancelled = false;            // the files not reached yet are missing
};

// Progress of an update, shared with the thread that shows it; Cancel stops it between files.
struct TCatalog_Progress {
  std::atomic<std::size_t> Done{0}, Total{0};
  std::atomic<bool> Cancel{false};
};

// The catalog of the folders: files whose path, size and time match the cache are taken
// from it, the others are read again; the cache is rewritten (atomically) when anything
// changed, also after a cancel, so the files already read are not read twice. A cache that
// cannot be read or is damaged counts as empty. Safe to run off the user-interface thread.
TCatalog Update_Catalog(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& cache_file,
                        TCatalog_Progress* progress = nullptr);

// The cache file's bytes for `files`, and back; Read_Catalog_Cache gives nothing for a file
// that is not a complete cache.
std::string Catalog_Cache_Bytes(const std::vector<TCatalog_File>& files);
std::optional<std::vector<TCatalog_File>> Read_Catalog_Cache(std::string_view bytes);

// ---- search ------------------------------------------------------------------------------------

struct TCatalog_Entry {
  const TCatalog_File* File = nullptr;
  const TCatalog_Device* Device = nullptr;
};

// One product (vendor, product code and type text): its revisions newest first.
struct TCatalog_Product {
  std::vector<TCatalog_Entry> Revisions;
  int Score = 0;  // how well the query matched the best revision; higher first
};

// A revision or product code as a number ("#x" or "0x" hexadecimal, or decimal); nothing for
// a text that is no number.
std::optional<std::uint32_t> Catalog_Number(std::string_view text);

// Why a file could not be read, without the path its error begins with (for a list that names
// the file beside it).
std::string Catalog_Error_Reason(const TCatalog_File& file);

// The name of a device's group in its file, the group type when the file does not name it.
std::string Catalog_Group_Name(const TCatalog_File& file, const TCatalog_Device& device);

// The names of the device's group and the groups above it (ParentGroup), outermost first; a
// parent the file does not describe or a loop ends the chain, and so does the eighth level.
// Empty for a device without a group.
std::vector<std::string> Catalog_Group_Path(const TCatalog_File& file, const TCatalog_Device& device);

// Search over a catalog, prepared once; the catalog must outlive it.
class TCatalog_Search {
 public:
  explicit TCatalog_Search(const TCatalog& catalog);

  // Every word of `query` (blank-separated, any order, any letter case) must occur in the
  // device's type, name, vendor name or product code as written, or equal its product code
  // as a number. Best matches first: the type equal to a word, then starting with it, then a
  // word of the name starting with it, then anywhere; ties by type. An empty query gives
  // every device. Revisions of one product are grouped, newest first.
  std::vector<TCatalog_Product> Search(std::string_view query) const;

  std::size_t Device_Count() const { return items_.size(); }

 private:
  struct TItem {
    TCatalog_Entry Entry;
    std::string Haystack;  // lower-case type, name, vendor, product code, separated by '\n'
    std::uint32_t Type_End = 0, Name_End = 0, Vendor_End = 0;
    std::optional<std::uint32_t> Product, Revision;
    std::string Product_Key;  // vendor and product code: one product's revisions share it
  };
  std::vector<TItem> items_;
};

// ---- import ------------------------------------------------------------------------------------

struct TImport_Report {
  std::vector<std::filesystem::path> Written;    // library files written
  std::vector<std::filesystem::path> Unchanged;  // already in the library with the same bytes
  std::vector<std::string> Refused;              // one line per source not imported, with why
};

// Copies ESI files into `library`: a file given goes to library/<its name>, a folder given to
// library/<folder name>/ with its layout kept; each ESI file takes the files its InfoReference
// texts name (found beside it) under the same relative names. Per ESI file, all or nothing:
// it is refused when it is not a well-formed device description, when a reference is missing
// or leaves its folder, when a file is not a regular file or is larger than the loader
// takes, when a target would lie outside the library once links are followed, or when the
// library already holds a different file under a target name - an existing file is never
// overwritten, the user removes or renames it first. Files inside a folder that are links
// leading out of it are refused. Folder entries that are not ESI device descriptions (module
// documents included, they come with the files that name them) are not imported.
TImport_Report Import_To_Library(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& library, TCatalog_Progress* progress = nullptr);

}  // namespace cfq
