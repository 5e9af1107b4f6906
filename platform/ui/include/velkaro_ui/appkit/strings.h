#pragma once
// String tables of a bundle: <resources>/<language>.lproj/*.strings, each line `"KEY" = "text";` (UTF-8,
// C-style escapes, /* */ and // comments). Every table of the language folder is read; a key in two of
// them keeps the first one met in file-name order. Tables are read once per folder and process.
#include <string>

#include "velkaro_ui/win_types.h"

namespace appkit {

// The text of key in the main bundle's tables (<program folder>/Resources), in the language of the
// locale: a locale whose language is zh gives "zh-Hans", any other "en". A key that no table holds, or an
// empty key, gives the key itself.
VELKARO_UI_API std::string LocalizedString(const std::string& key);

// The same lookup in the tables under resourceFolder (a bundle's resource folder, holding the .lproj
// folders). The empty text when resourceFolder does not exist; the key when it exists but no table of
// the language holds the key.
VELKARO_UI_API std::string LocalizedStringFromTable(const std::string& key, const std::string& resourceFolder);

// The language folder in use without ".lproj": "zh-Hans" or "en".
VELKARO_UI_API std::string PreferredLanguage();

// The main bundle's resource folder: <folder of the running executable>/Resources unless overridden.
VELKARO_UI_API std::string MainBundleResourceFolder();

// ---- Test overrides (any thread; an empty text gives the default back)

// Uses language ("en", "zh-Hans") in place of the locale's.
VELKARO_UI_API void SetLanguageOverride(const std::string& language);
// Reads the main bundle's tables from folder (a program under test runs from another folder).
VELKARO_UI_API void SetMainBundleResourceFolder(const std::string& folder);

}  // namespace appkit
