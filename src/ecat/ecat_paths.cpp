/*
 * Keeps a project's ESI files in one folder under the project and copies into it a chosen ESI file
 * and the files its InfoReference names point to. Every name read from a configuration or ESI file
 * first passes Safe_Relative_Parts, which splits it into folder parts and refuses absolute names,
 * drive letters and "..". The resolved path is then checked again with Lies_Inside after links are
 * followed, both before and after missing folders are created. Copy_ESI_Into_Project collects
 * every source and target before writing, so a bad reference stops it before any file is written.
 */
#include "ecat/ecat_paths.h"

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/project_path.h"
#include "common/xml_doc.h"
#include "esi/esi_decode.h"

namespace cfq {

namespace fs = std::filesystem;

fs::path Project_ESI_Folder(const fs::path& project_path) { return project_path / "ESI_Files"; }

fs::path Make_Project_ESI_Folder(const fs::path& project_path) {
  const fs::path folder = Project_ESI_Folder(project_path);
  // With no project the folder is relative ("ESI_Files" under the working folder), so nothing is
  // made there; a failed create is ignored through `ec`.
  if (project_path.empty()) return folder;  // no project open: nothing to create
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

std::optional<std::vector<std::string>> Safe_Relative_Parts(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
  if (name.find(':') != std::string_view::npos) return std::nullopt;  // drive letter or stream name
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The `<=` lets the last part, after the final separator, be handled; e.g. "a\\.\\b/c.xml" gives
  // {"a","b","c.xml"}, "a//" gives {"a"}, "./" gives nothing at all.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.emplace_back(part);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

bool Is_ESI_File_Name(std::string_view name) {
  // Unlike Safe_Relative_Parts, this accepts a single name only: any separator, ':' or control
  // character refuses it.
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

fs::path Find_In_Folder(const fs::path& folder, std::string_view name) {
  if (!Safe_Relative_Parts(name)) return {};
  return Resolve_InfoReference(folder, name);
}

namespace {

std::string Lower_Ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Used only for text comparison; when absolute fails the path is kept as given. "/a/b/" normalises
// with an empty filename, so its parent "/a/b" is taken to compare equal to "/a/b".
fs::path Normal_Absolute(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) a = p;
  a = a.lexically_normal();
  if (!a.has_filename() && a.has_parent_path()) a = a.parent_path();  // drop a trailing separator
  return a;
}

// True when `inner` lies inside `outer` once links are followed as far as they exist.
bool Lies_Inside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path o = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  const fs::path i = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  auto oi = o.begin();
  auto ii = i.begin();
  // Walks the outer parts and needs each to match the inner part at the same place; an empty outer
  // part (a trailing separator) is skipped. Example: outer /p/ESI_Files, inner /p/ESI_Files/x.xml
  // is inside; inner equal to outer is not, since no part is left over.
  for (; oi != o.end(); ++oi, ++ii) {
    if (oi->empty()) continue;
    if (ii == i.end() || *ii != *oi) return false;
  }
  return ii != i.end();
}

}  // namespace

bool Same_Folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // equivalent fails with `ec` set when either path is missing; then only the ASCII-lowercased
  // texts decide, so "C:/P" and "c:/p/" match.
  if (fs::equivalent(a, b, ec) && !ec) return true;
  return Lower_Ascii(Normal_Absolute(a).generic_string()) == Lower_Ascii(Normal_Absolute(b).generic_string());
}

std::string Copy_Into_Folder(const fs::path& source, const fs::path& folder, const std::vector<std::string>& parts) {
  fs::path target = folder;
  for (const std::string& p : parts) target /= p;
  // The first check runs before any folder exists, so a refused target creates nothing.
  if (parts.empty() || !Lies_Inside(target, folder)) return Path_Text(target) + ": outside the folder " + Path_Text(folder);
  std::error_code ec;
  // Same file already in place (source chosen from inside the folder): nothing to write.
  if (fs::exists(target, ec) && fs::equivalent(source, target, ec) && !ec) return {};
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Path_Text(target.parent_path()) + ": " + ec.message();
  // The folders just created may be links placed there before; look again.
  if (!Lies_Inside(target, folder)) return Path_Text(target) + ": outside the folder " + Path_Text(folder);
  try {
    Write_File_Atomic(target, Read_File(source));
  } catch (const TFile_Error& e) {
    return e.what();
  }
  return {};
}

std::string Copy_ESI_Into_Project(const fs::path& chosen_file,
                                  const std::vector<std::string_view>& references,
                                  const fs::path& project_path, bool& missing_reference) {
  missing_reference = false;
  const fs::path esi_folder = Project_ESI_Folder(project_path);
  // A bare file name resolves its references against the working folder.
  const fs::path origin = chosen_file.has_parent_path() ? chosen_file.parent_path() : fs::path(".");
  struct TCopy {
    fs::path source;
    fs::path target;
  };
  // The chosen file itself goes to the top of the ESI folder under its own name; references keep
  // their relative parts.
  std::vector<TCopy> copies{{chosen_file, esi_folder / chosen_file.filename()}};
  for (const std::string_view ref : references) {
    const auto parts = Safe_Relative_Parts(ref);
    const fs::path source = parts ? Resolve_InfoReference(origin, ref) : fs::path();
    // One unusable reference ends the whole call here, before any file has been read or written,
    // and is the only case that sets `missing_reference`.
    if (source.empty()) {
      missing_reference = true;
      return Path_Text(origin) + ": the referenced file " + std::string(ref) + " is missing or lies outside the folder";
    }
    fs::path target = esi_folder;
    for (const std::string& p : *parts) target /= p;
    copies.push_back({source, target});
  }
  try {
    std::vector<TPending_File> files;
    for (const TCopy& c : copies) {
      (void)Inside_Project(project_path, c.target);
      std::error_code ec;
      if (fs::exists(c.target, ec) && fs::equivalent(c.source, c.target, ec) && !ec) continue;
      std::string bytes = Read_File(c.source);
      // A target with the same bytes is skipped as well, so running Add again on the same files
      // writes nothing.
      if (fs::is_regular_file(c.target, ec) && Read_File(c.target) == bytes) continue;
      files.push_back({c.target, std::move(bytes)});
    }
    Write_Files_Inside(project_path, files);
  } catch (const TFile_Error& e) {
    return e.what();
  }
  return {};
}

bool CopyInfoReferenceFile(const fs::path& FileName, const fs::path& esi_folder) {
  std::error_code ec;
  if (!fs::is_regular_file(FileName, ec)) return false;
  std::vector<std::string> references;
  try {
    pugi::xml_document doc;
    Load_Xml_File(doc, FileName);
    const pugi::xml_node root = Xml_Root(doc);
    // A readable document with another root has no references to copy, which counts as success.
    if (std::string_view(root.name()) != "EtherCATInfo") return true;
    // Only direct children of the root are read; comment nodes are skipped before the name test.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
      if (c.type() != pugi::node_comment && std::string_view(c.name()) == "InfoReference")
        references.push_back(Xml_Text(c));
  } catch (const std::exception&) {  // TXml_Error, TFile_Error, bad_alloc
    return false;
  }
  bool result = true;
  const fs::path origin = FileName.has_parent_path() ? FileName.parent_path() : fs::path(".");
  for (const std::string& ref : references) {
    const auto parts = Safe_Relative_Parts(ref);
    const fs::path source = parts ? Resolve_InfoReference(origin, ref) : fs::path();
    // A failure only clears `result`; the loop goes on so every other reference is still copied.
    if (source.empty() || !Copy_Into_Folder(source, esi_folder, *parts).empty()) result = false;
  }
  return result;
}

}  // namespace cfq
