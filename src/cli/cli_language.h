#pragma once
// The language of the commands whose output is a document for people (report, CSV titles).

#include <iostream>
#include <string>

#include "lang/message_table.h"
#include "project/workspace.h"

namespace cfq::cli {

// Fills the message table in `chosen`, else in the language the configurator was last set
// to; a language without a file leaves English (and says so when it was asked for by name).
inline void Load_Cli_Language(const std::string& chosen) {
  const TWorkspace ws = Locate_Workspace(Executable_Folder());
  std::string language = chosen.empty() ? Read_Settings(ws.Settings_File()).Current_Language : chosen;
  Load_Language(ws.Language_Path, language);
  if (!chosen.empty() && language != chosen) std::cerr << "cfqk41: " << Msg_Format(2525, {chosen}) << "\n";
}

}  // namespace cfq::cli
