#pragma once
// The language files a workspace offers and their flag pictures.

#include <filesystem>
#include <string>
#include <vector>

namespace cfq {

// File names (with ".lng") of the plain, readable language files in `folder`, sorted with
// letter case ignored.
std::vector<std::string> List_Language_Files(const std::filesystem::path& folder);

// The language a file offers: its name without ".lng".
std::string Language_Name(const std::string& file_name);

// <folder>/<language><extension> when `language` is a plain name that stays in `folder`: no
// folder part, not "." or "..", and no link leading out of the folder. Empty otherwise: the
// language name comes from the settings file, which anyone may have edited.
std::filesystem::path Language_File(const std::filesystem::path& folder, const std::string& language,
                                    const char* extension);

// The flag picture of `language`: <language>.bmp, else DefaultFlag.bmp; empty when neither
// exists.
std::filesystem::path Language_Flag_File(const std::filesystem::path& folder, const std::string& language);

// The locale of a shipped language ("Italiano" -> "it", "Deutsch" -> "de", "English" ->
// "en"), whose translations the toolkit's own texts (message-box buttons) take; empty for a
// language the program does not ship.
std::string Language_Locale(const std::string& language);

}  // namespace cfq
