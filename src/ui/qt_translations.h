#pragma once
// The toolkit's own texts (the Yes, No and Cancel of message boxes) in the chosen language.

#include <string>

namespace cfq {

// Installs the toolkit's translations for the locale of `language` (see Language_Locale),
// replacing those of the language before; English, an unknown language or missing
// translation files leave the toolkit's English. True when translations were installed.
bool Use_Qt_Translations(const std::string& language);

}  // namespace cfq
