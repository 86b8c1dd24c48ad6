#include "common/project_path.h"

#include <optional>

#include "common/fill_message.h"
#include "lang/message_table.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

bool Is_Within(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) throw TFile_Error(Fill_Message(Msg(2005), {Path_Text(p), ec.message()}));
  return r;
}

// The components of `path` after the leading ones equal to `prefix` (a trailing separator of
// either ignored); nullopt when `path` does not start with `prefix`.
std::optional<fs::path> After_Prefix(const fs::path& prefix, const fs::path& path) {
  auto q = path.begin();
  for (auto r = prefix.begin(); r != prefix.end(); ++r) {
    if (r->empty()) continue;
    if (q == path.end() || *q != *r) return std::nullopt;
    ++q;
  }
  fs::path rel;
  for (; q != path.end(); ++q) rel /= *q;
  return rel;
}

}  // namespace

fs::path Inside_Project(const fs::path& project, const fs::path& path) {
  const fs::path root = Resolved(project);
  std::error_code ec;
  const fs::path base = fs::absolute(project, ec);
  const fs::path full = fs::absolute(path, ec);
  // Components are taken as written, never normalised: "bin/.." is where the system goes,
  // which is outside when "bin" is a link leading out.
  std::optional<fs::path> rel = After_Prefix(base, full);
  if (!rel) rel = After_Prefix(root, full);
  if (!rel) throw TPath_Outside(Fill_Message(Msg(2003), {Path_Text(path), Path_Text(project)}));
  // Step by step, so the message names the first link or ".." that leaves, not the whole path.
  fs::path step = project;
  for (const fs::path& part : *rel) {
    if (part.empty() || part == ".") continue;
    step /= part;
    if (part == "..") {
      if (!Is_Within(root, Resolved(step)))
        throw TPath_Outside(Fill_Message(Msg(2003), {Path_Text(step), Path_Text(project)}));
      continue;
    }
    const fs::file_status st = fs::symlink_status(step, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      throw TFile_Error(Fill_Message(Msg(2005), {Path_Text(step), ec.message()}));
    if (!fs::exists(st)) break;  // nothing below a missing step can lead anywhere yet
    if (fs::is_symlink(st) && !Is_Within(root, Resolved(step)))
      throw TPath_Outside(Fill_Message(Msg(2002), {Path_Text(step), Path_Text(project)}));
  }
  // Whatever the steps did not show (".." below a step that does not exist yet).
  if (!Is_Within(root, Resolved(full))) throw TPath_Outside(Fill_Message(Msg(2003), {Path_Text(path), Path_Text(project)}));
  return path;
}

void Write_Files_Inside(const std::filesystem::path& project, const std::vector<TPending_File>& files) {
  for (const TPending_File& f : files) {
    std::error_code ec;
    std::filesystem::create_directories(f.target.parent_path(), ec);
    if (ec) throw TFile_Error(Path_Text(f.target.parent_path()) + ": " + ec.message());
    (void)Inside_Project(project, f.target);
  }
  Write_Files_Atomic(files);
}

}  // namespace cfq
