// The library folders, the cached index and the import of files into the library.

#include "catalog/catalog.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>

#include "common/atomic_file.h"
#include "common/fill_message.h"
#include "common/project_path.h"
#include "common/text_util.h"
#include "ecat/ecat_paths.h"
#include "esi/esi_decode.h"
#include "esi/esi_file.h"
#include "lang/message_table.h"

namespace cfq {

namespace fs = std::filesystem;

// The library folder lies directly in the workspace root; the cache file sits beside it rather
// than inside it.
fs::path ESI_Library_Folder(const fs::path& workspace_root) { return workspace_root / "ESI_Library"; }

fs::path Catalog_Cache_File(const fs::path& workspace_root) { return workspace_root / "ESI_Library.index"; }

namespace {

// Compared without case, so .XML and .Xml files count as well.
bool Is_Xml_Name(const fs::path& p) { return Equal_Ignoring_Case(p.extension().string(), ".xml"); }

// True when `inner`, links followed, lies inside the already resolved folder `root`.
bool Resolved_Inside(const fs::path& inner, const fs::path& root) {
  // Resolves `inner`, then requires every non-empty element of `root` to match the resolved path
  // in order. For root /lib, /lib/a/x.xml passes, while /other/x.xml and /library/x.xml fail,
  // since the comparison is per element, not per character. A resolution error counts as outside.
  std::error_code ec;
  const fs::path r = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  auto a = root.begin();
  auto b = r.begin();
  for (; a != root.end(); ++a, ++b) {
    if (a->empty()) continue;
    if (b == r.end() || *a != *b) return false;
  }
  return true;
}

std::int64_t Time_Of(const fs::path& p, std::error_code& ec) {
  // The raw tick count since the clock's epoch. It is only compared for equality with a cached
  // value, so its unit never matters.
  return static_cast<std::int64_t>(fs::last_write_time(p, ec).time_since_epoch().count());
}

}  // namespace

// Walks each existing folder recursively and collects its .xml regular files once each. Two paths
// that resolve to the same file keep only the first one found. The result is sorted by path, so
// the catalog order does not depend on directory enumeration. A folder that cannot be resolved is
// skipped, and an iteration error ends that folder's walk without a report.
std::vector<fs::path> Library_Files(const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  std::set<fs::path> seen;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) continue;
    // Links to folders are not entered: a loop or a walk through half the disk is no library.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), last;
    for (; !ec && it != last; it.increment(ec)) {
      const fs::directory_entry& e = *it;
      if (!Is_Xml_Name(e.path())) continue;
      std::error_code ec2;
      if (!e.is_regular_file(ec2)) continue;  // follows a link to a file, refuses FIFOs
      // A linked file is taken only when its target lies inside the same library folder.
      if (e.is_symlink(ec2) && !Resolved_Inside(e.path(), root)) continue;
      const fs::path key = fs::weakly_canonical(e.path(), ec2);
      // Duplicates are detected by resolved path; a file whose path cannot be resolved is left
      // out.
      if (ec2 || !seen.insert(key).second) continue;
      files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// ---- cache -------------------------------------------------------------------------------------

namespace {

// Every cache must begin with exactly this line; any other first line makes Read_Catalog_Cache
// reject it, so the index is rebuilt.
constexpr std::string_view kCache_Head = "CFQK41 ESI catalog 2\n";  // 2: groups with their parents

// The cache holds the reasons files could not be read in the language they were read in: a
// cache of another language is read again. Its mark: a hash of the texts those reasons use.
std::string Language_Mark() {
  // Hashes each text byte by byte, then one extra byte after each text, so the boundaries between
  // texts affect the result. The decimal result is compared exactly on reading, so any change in
  // these texts discards the cache.
  std::uint64_t h = 1469598103934665603u;
  auto add = [&h](const std::string& text) {
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211u;
    h = (h ^ 0xFF) * 1099511628211u;
  };
  add(Msg(2113));
  add(Msg(2119));
  for (int i = 2201; i <= 2254; ++i) add(Msg(i));
  return std::to_string(h);
}

// Escapes backslash, tab, newline and carriage return, so a field can never split a line or a
// field; Split_Fields reverses this. A tab inside a field is written as a backslash followed by t.
void Put(std::string& out, std::string_view field) {
  for (const char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
}

template <class... T>
void Line(std::string& out, char kind, const T&... fields) {
  out.push_back(kind);
  ((out.push_back('\t'), Put(out, fields)), ...);
  out.push_back('\n');
}

// Splits on unescaped tabs and undoes Put's escapes. Any other escaped character stands for
// itself, and a backslash at the very end is kept. An empty line yields one empty field.
std::vector<std::string> Split_Fields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char n = line[++i];
      fields.back().push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// Accepts only when stoll consumes the whole string: "12" gives 12, while "12x", an empty string
// or an out-of-range value give false.
bool To_Number(const std::string& s, std::int64_t& v) {
  if (s.empty()) return false;
  std::size_t used = 0;
  try {
    v = std::stoll(s, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == s.size();
}

}  // namespace

// Layout: the head, an L line with the language mark, then for each file an F line followed by its
// R, G and V lines, and finally an E line with the file count. The count lets the reader detect a
// cache that was cut short.
std::string Catalog_Cache_Bytes(const std::vector<TCatalog_File>& files) {
  std::string out(kCache_Head);
  Line(out, 'L', Language_Mark());
  for (const TCatalog_File& f : files) {
    Line(out, 'F', f.Path.string(), std::to_string(f.Size), std::to_string(f.Time),
         f.Module_Document ? std::string("M") : std::string("D"), f.Error, f.Vendor_Id, f.Vendor_Name);
    for (const std::string& r : f.Info_References) Line(out, 'R', r);
    for (const TCatalog_Group& g : f.Groups) Line(out, 'G', g.Type, g.Name, g.Parent);
    for (const TCatalog_Device& d : f.Devices)
      Line(out, 'V', std::to_string(d.Device_Index), d.Type, d.Product_Code, d.Revision, d.Name, d.Group,
           std::string(d.Has_Slots ? "1" : "0"));
  }
  Line(out, 'E', std::to_string(files.size()));
  return out;
}

// Any departure from the layout written by Catalog_Cache_Bytes rejects the whole cache instead of
// reading part of it. This covers a wrong head, a line without a newline, an unknown kind, a wrong
// field count, a bad number, R, G or V before any F, text after E, or a missing L or E.
std::optional<std::vector<TCatalog_File>> Read_Catalog_Cache(std::string_view bytes) {
  if (bytes.substr(0, kCache_Head.size()) != kCache_Head) return std::nullopt;
  std::vector<TCatalog_File> files;
  std::size_t pos = kCache_Head.size();
  bool ended = false, language_seen = false;
  while (pos < bytes.size()) {
    if (ended) return std::nullopt;  // nothing may follow the end line
    const std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = bytes.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.size() < 1) return std::nullopt;
    // Fields start after the kind letter and its tab, at offset 2; a line holding only the kind
    // letter gives one empty field.
    const std::vector<std::string> f = Split_Fields(line.size() > 1 ? line.substr(2) : std::string_view());
    std::int64_t n = 0, m = 0;
    switch (line[0]) {
      case 'F': {
        // The size must be a non-negative number. The time may be negative, since it is only
        // compared for equality.
        if (f.size() != 7 || !To_Number(f[1], n) || !To_Number(f[2], m) || n < 0 || (f[3] != "M" && f[3] != "D"))
          return std::nullopt;
        TCatalog_File file;
        file.Path = f[0];
        file.Size = static_cast<std::uintmax_t>(n);
        file.Time = m;
        file.Module_Document = f[3] == "M";
        file.Error = f[4];
        file.Vendor_Id = f[5];
        file.Vendor_Name = f[6];
        files.push_back(std::move(file));
        break;
      }
      case 'L':
        if (f.size() != 1 || f[0] != Language_Mark()) return std::nullopt;
        language_seen = true;
        break;
      case 'R':
        if (files.empty() || f.size() != 1) return std::nullopt;
        files.back().Info_References.push_back(f[0]);
        break;
      case 'G':
        if (files.empty() || f.size() != 3) return std::nullopt;
        files.back().Groups.push_back({f[0], f[1], f[2]});
        break;
      case 'V': {
        // The device index must fit in an int, and the slots flag must be exactly 0 or 1.
        if (files.empty() || f.size() != 7 || !To_Number(f[0], n) || n < 0 || n > INT32_MAX ||
            (f[6] != "0" && f[6] != "1"))
          return std::nullopt;
        TCatalog_Device d;
        d.Device_Index = static_cast<int>(n);
        d.Type = f[1];
        d.Product_Code = f[2];
        d.Revision = f[3];
        d.Name = f[4];
        d.Group = f[5];
        d.Has_Slots = f[6] == "1";
        files.back().Devices.push_back(std::move(d));
        break;
      }
      case 'E':
        // The count must equal the number of F lines read; a negative count converts to a huge
        // size and never matches.
        if (f.size() != 1 || !To_Number(f[0], n) || static_cast<std::size_t>(n) != files.size()) return std::nullopt;
        ended = true;
        break;
      default:
        return std::nullopt;
    }
  }
  if (!ended || !language_seen) return std::nullopt;
  return files;
}

// Reuses a cached entry when the file's path, size and write time all match, and indexes the file
// again otherwise; Read counts the files indexed. The cache is rewritten only when something
// changed: no usable cache, a different file count, or any file read again. Vanished files drop
// out, since the result is built from the current file list only.
TCatalog Update_Catalog(const std::vector<fs::path>& folders, const fs::path& cache_file, TCatalog_Progress* progress) {
  TCatalog catalog;
  std::vector<TCatalog_File> cached;
  bool cache_ok = false;
  {
    std::error_code ec;
    if (fs::exists(cache_file, ec)) {
      try {
        // A missing, unreadable or malformed cache leaves `cached` empty, so every file is
        // indexed.
        if (auto c = Read_Catalog_Cache(Read_File(cache_file))) {
          cached = std::move(*c);
          cache_ok = true;
        }
      } catch (const TFile_Error&) {
        // unreadable: rebuilt below
      }
    }
  }
  std::unordered_map<std::string, std::size_t> by_path;
  for (std::size_t k = 0; k < cached.size(); ++k) by_path.emplace(cached[k].Path.string(), k);

  const std::vector<fs::path> files = Library_Files(folders);
  if (progress) {
    progress->Total = files.size();
    progress->Done = 0;
  }
  bool changed = !cache_ok || cached.size() != files.size();
  for (const fs::path& file : files) {
    if (progress && progress->Cancel) {
      catalog.Cancelled = true;
      break;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    // When the size cannot be read, the time is not queried. The cache is then bypassed and the
    // entry is stored with size and time 0.
    const std::int64_t time = ec ? 0 : Time_Of(file, ec);
    auto it = by_path.find(file.string());
    if (!ec && it != by_path.end() && cached[it->second].Size == size && cached[it->second].Time == time) {
      catalog.Files.push_back(std::move(cached[it->second]));
    } else {
      TCatalog_File f = Index_ESI_File(file);
      f.Size = ec ? 0 : size;
      f.Time = ec ? 0 : time;
      catalog.Files.push_back(std::move(f));
      ++catalog.Read;
      changed = true;
    }
    if (progress) ++progress->Done;
  }
  if (changed) {
    // After a cancel the files not reached keep what the cache knew of them.
    std::vector<TCatalog_File> to_save = catalog.Files;
    // Cached files the walk did not reach are appended, so a later opening can still reuse them;
    // files already in the result are excluded by path.
    if (catalog.Cancelled) {
      std::set<std::string> have;
      for (const TCatalog_File& f : to_save) have.insert(f.Path.string());
      for (TCatalog_File& f : cached)
        if (!f.Path.empty() && !have.count(f.Path.string())) to_save.push_back(std::move(f));
    }
    try {
      Write_File_Atomic(cache_file, Catalog_Cache_Bytes(to_save));
    } catch (const TFile_Error&) {
      // A cache that cannot be written only costs the next opening its time.
    }
  }
  return catalog;
}

// ---- import ------------------------------------------------------------------------------------

namespace {

struct TUnit_File {
  fs::path source, target;
};

// The files of one ESI file's import, checked and read; an empty reason when it may go ahead.
struct TUnit {
  // Source and target pairs: the ESI file itself first, then each file it references.
  std::vector<TUnit_File> files;
  std::string refused;
  bool module_document = false;
};

// Indexes the ESI file and refuses it when indexing reports an error or it is a module document.
// Otherwise each InfoReference is placed at the same relative path under the target's folder:
// reference img/a.bmp of lib/X/dev.xml goes to lib/X/img/a.bmp. One unusable reference refuses the
// whole unit.
TUnit Plan_Unit(const fs::path& esi_file, const fs::path& target) {
  TUnit unit;
  const TCatalog_File index = Index_ESI_File(esi_file);
  unit.module_document = index.Module_Document;
  if (!index.Error.empty() || index.Module_Document) {
    unit.refused = Fill_Message(Msg(2829), {Path_Text(esi_file), index.Module_Document ? Msg(2838) : index.Error});
    return unit;
  }
  unit.files.push_back({esi_file, target});
  // A bare file name has no parent path, so its references resolve from the current folder.
  const fs::path origin = esi_file.has_parent_path() ? esi_file.parent_path() : fs::path(".");
  for (const std::string& ref : index.Info_References) {
    const auto parts = Safe_Relative_Parts(ref);
    const fs::path source = parts ? Resolve_InfoReference(origin, ref) : fs::path();
    // `source` is empty whenever `parts` is, so this return also guards the use of *parts below.
    if (source.empty()) {
      unit.refused = Fill_Message(Msg(2831), {Path_Text(esi_file), ref});
      return unit;
    }
    fs::path t = target.parent_path();
    for (const std::string& p : *parts) t /= p;
    unit.files.push_back({source, t});
  }
  return unit;
}

// Writes one unit all or nothing; returns the reason it was refused, empty on success.
std::string Write_Unit(const TUnit& unit, const fs::path& library, TImport_Report& report) {
  // Reads every source and checks every target before anything is written, then passes the new
  // files to Write_Files_Inside in one call. A target planned twice is handled once.
  std::vector<TPending_File> pending;
  std::vector<fs::path> unchanged;
  try {
    std::set<fs::path> targets;
    for (const TUnit_File& f : unit.files) {
      if (!targets.insert(f.target).second) continue;
      (void)Inside_Project(library, f.target);
      std::string bytes = Read_File(f.source);  // regular files only, within the bound
      std::error_code ec;
      // Uses symlink_status, so a link at the target is seen as a link rather than followed. Only
      // an existing regular file with identical bytes counts as unchanged; anything else refuses
      // the unit.
      if (fs::exists(fs::symlink_status(f.target, ec))) {
        if (!fs::is_regular_file(fs::symlink_status(f.target, ec)) || Read_File(f.target) != bytes)
          return Fill_Message(Msg(2828), {Path_Text(f.target)});
        unchanged.push_back(f.target);
        continue;
      }
      pending.push_back({f.target, std::move(bytes)});
    }
    Write_Files_Inside(library, pending);
  } catch (const TFile_Error& e) {  // TPath_Outside included
    return e.what();
  }
  // The report is filled only after the write succeeded, so a refused unit adds nothing to Written
  // or Unchanged.
  for (const TPending_File& f : pending) report.Written.push_back(f.target);
  for (fs::path& p : unchanged) report.Unchanged.push_back(std::move(p));
  return {};
}

}  // namespace

// Plans first, then writes. Each source folder contributes its sorted .xml files, placed under a
// library folder of the same name with their relative paths kept. Every other source goes to the
// library root under its file name. Each planned file becomes one all-or-nothing unit, and
// refusals collect in the report instead of stopping the import.
TImport_Report Import_To_Library(const std::vector<fs::path>& sources, const fs::path& library,
                                 TCatalog_Progress* progress) {
  TImport_Report report;
  std::error_code ec;
  fs::create_directories(library, ec);
  // The ESI files to import, each with its place in the library.
  struct TPlanned {
    fs::path file, target;
    bool in_folder;
  };
  std::vector<TPlanned> esi_files;
  for (const fs::path& source : sources) {
    if (fs::is_directory(source, ec)) {
      const fs::path root = fs::weakly_canonical(source, ec);
      fs::path name = source.filename();
      // For the source in/Vendor/ the filename is empty, so the name Vendor is taken from the
      // parent path.
      if (name.empty()) name = source.parent_path().filename();  // a trailing separator
      fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied, ec), last;
      std::vector<fs::path> found;
      for (; !ec && it != last; it.increment(ec)) {
        std::error_code ec2;
        if (!Is_Xml_Name(it->path())) continue;
        // Unlike in Library_Files, a link leading out of the folder is reported rather than
        // skipped silently.
        if (it->is_symlink(ec2) && !Resolved_Inside(it->path(), root)) {
          report.Refused.push_back(Fill_Message(Msg(2830), {Path_Text(it->path()), Path_Text(source)}));
          continue;
        }
        if (!it->is_regular_file(ec2)) continue;
        found.push_back(it->path());
      }
      // An error that stopped the walk is reported once for the folder; files found before it are
      // still imported.
      if (ec) report.Refused.push_back(File_System_Error_Text(fs::filesystem_error("", source, ec)));
      std::sort(found.begin(), found.end());
      for (const fs::path& f : found) {
        // Module documents come with the description that names them; quietly left out here.
        const fs::path rel = f.lexically_relative(source);
        // For source /in/Acme, the file /in/Acme/sub/a.xml goes to library/Acme/sub/a.xml.
        esi_files.push_back({f, library / name / rel, true});
      }
    } else {
      esi_files.push_back({source, library / source.filename(), false});
    }
  }
  if (progress) {
    progress->Total = esi_files.size();
    progress->Done = 0;
  }
  for (const TPlanned& e : esi_files) {
    // A cancel stops before the next unit; units already written stay in the library.
    if (progress && progress->Cancel) break;
    const fs::path& file = e.file;
    TUnit unit = Plan_Unit(file, e.target);
    if (progress) ++progress->Done;
    if (!unit.refused.empty()) {
      // Module documents of a folder come with the descriptions that name them.
      if (e.in_folder && unit.module_document) continue;
      report.Refused.push_back(unit.refused);
      continue;
    }
    const std::string why = Write_Unit(unit, library, report);
    if (!why.empty()) report.Refused.push_back(Fill_Message(Msg(2839), {Path_Text(file), why}));
  }
  return report;
}

// ---- shared pieces of the search and the views ----------------------------------------------

std::optional<std::uint32_t> Catalog_Number(std::string_view text) {
  const std::string_view t = Trim_View(text);
  if (t.empty()) return std::nullopt;
  // Two defaults: a text that gives both is no number.
  const std::int32_t a = Esi_Index_Number(t, 0), b = Esi_Index_Number(t, -1);
  // The result is reinterpreted as unsigned, so a text read as -1 yields 4294967295.
  if (a != b) return std::nullopt;
  return static_cast<std::uint32_t>(a);
}

namespace {

// The group of `file` whose type is `type`, or null.
const TCatalog_Group* Group_Of_Type(const TCatalog_File& file, std::string_view type) {
  // Returns the first group of that type; a later group with the same type is never found.
  for (const TCatalog_Group& g : file.Groups)
    if (g.Type == type) return &g;
  return nullptr;
}

std::string Group_Name(const TCatalog_Group* g, const std::string& type) {
  // Falls back to the type itself when the file has no such group or the group has no name.
  return g && !g->Name.empty() ? g->Name : type;
}

}  // namespace

std::string Catalog_Group_Name(const TCatalog_File& file, const TCatalog_Device& device) {
  return Group_Name(Group_Of_Type(file, device.Group), device.Group);
}

std::string Catalog_Error_Reason(const TCatalog_File& file) {
  // Every reason the index gives is named by the path as Path_Text writes it.
  const std::string prefix = Path_Text(file.Path) + ": ";
  // With the path shown as a/b.xml, the error "a/b.xml: bad tag" gives "bad tag"; an error without
  // that prefix is returned whole.
  return file.Error.starts_with(prefix) ? file.Error.substr(prefix.size()) : file.Error;
}

// Follows Parent links upward from the device's group and collects display names, then reverses
// them so the outermost group comes first. Group C with parent B and grandparent A gives A, B, C;
// a device with no group gives an empty path.
std::vector<std::string> Catalog_Group_Path(const TCatalog_File& file, const TCatalog_Device& device) {
  std::vector<std::string> path, types;
  if (device.Group.empty()) return path;
  // Real hierarchies are a few levels deep; a longer chain shows its innermost levels.
  constexpr std::size_t kMax_Levels = 8;
  // Collection starts at the device's own group, so for a chain deeper than eight levels the
  // outermost levels are the ones cut off.
  for (std::string type = device.Group; path.size() < kMax_Levels;) {
    types.push_back(type);
    const TCatalog_Group* g = Group_Of_Type(file, type);
    path.push_back(Group_Name(g, type));
    // A parent the file does not describe, or one met before, ends the chain.
    if (!g || g->Parent.empty() || !Group_Of_Type(file, g->Parent) ||
        std::find(types.begin(), types.end(), g->Parent) != types.end())
      break;
    type = g->Parent;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace cfq
