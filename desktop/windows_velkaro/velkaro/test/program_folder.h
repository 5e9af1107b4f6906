#pragma once
// The temporary program folder every test of this program runs in: a name with blanks and non-ASCII
// characters holding a copy of the shipped data (Themes, Image, language), made before the first test.
#include <string>

namespace velkaro_win_test {
// The folder, ending in '/' (UTF-8).
const std::string& ProgramDir();
// A file of the user's settings (the data folder, made when missing), as the program keeps it.
std::string SettingsFile(const std::string& name);
// Reads a whole file ("" when it cannot be read).
std::string ReadAll(const std::string& path);
}  // namespace velkaro_win_test
