#pragma once
// The user's defaults: values by key kept for this user in an INI file of the user's configuration
// folder ($XDG_CONFIG_HOME when absolute, else $HOME/.config), <program name>/UserDefaults.ini, through
// QSettings. The folder is found again at each call, so a process that changes HOME writes the new one.
// Every setter writes the file before it returns.
#include <string>

#include "velkaro_ui/win_types.h"

namespace appkit {

// The user's defaults store (one per process, reading the file at each call).
class VELKARO_UI_API UserDefaults {
public:
    static UserDefaults* standardUserDefaults();

    // The stored value; false, 0 or the empty text when the key is absent or holds no such value.
    bool boolForKey(const std::string& key) const;
    long long integerForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;

    // False when the file could not be written.
    bool setBool(bool value, const std::string& key);
    bool setInteger(long long value, const std::string& key);
    bool setString(const std::string& value, const std::string& key);
    bool removeObjectForKey(const std::string& key);

    // The file in use now; empty when neither XDG_CONFIG_HOME nor HOME names a folder.
    std::string filePath() const;

private:
    UserDefaults() = default;
};

}  // namespace appkit
