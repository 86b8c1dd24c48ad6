#include "common/project_path.h"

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

}  // namespace

fs::path Inside_Project(const fs::path& project, const fs::path& path) {
  const fs::path full = path.is_absolute() ? path : project / path;
  const fs::path root = Resolved(project);
  fs::path rel = path;
  if (path.is_absolute()) {
    rel = fs::path(path).lexically_relative(project);
    if (rel.empty() || *rel.begin() == "..") {
      // Given absolute: only a path spelled under the project (as given or resolved) is taken.
      rel = fs::path(path).lexically_relative(root);
      if (rel.empty() || *rel.begin() == "..")
        throw TPath_Outside(Fill_Message(Msg(2003), {Path_Text(path), Path_Text(project)}));
    }
  }
  // Step by step, so the message names the first link or ".." that leaves, not the whole path.
  fs::path step = project;
  for (const fs::path& part : rel) {
    if (part.empty() || part == ".") continue;
    step /= part;
    if (part == "..") {
      if (!Is_Within(root, Resolved(step))) throw TPath_Outside(Fill_Message(Msg(2003), {Path_Text(step), Path_Text(project)}));
      continue;
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(step, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      throw TFile_Error(Fill_Message(Msg(2005), {Path_Text(step), ec.message()}));
    if (!fs::exists(st)) break;  // nothing below a missing step can lead anywhere yet
    if (fs::is_symlink(st) && !Is_Within(root, Resolved(step)))
      throw TPath_Outside(Fill_Message(Msg(2002), {Path_Text(step), Path_Text(project)}));
  }
  // Whatever the steps did not show (".." below a step that does not exist yet).
  if (!Is_Within(root, Resolved(full))) throw TPath_Outside(Fill_Message(Msg(2003), {Path_Text(full), Path_Text(project)}));
  return full;
}

}  // namespace cfq
