#pragma once
// One section of an INI settings file, read and written through the private-profile calls.
#include <string>

#include "davocommon/davocommon_export.h"

namespace davo::util {

// Names a file and a section; every read or write goes to the file at once (nothing is cached), so copies
// are independent.
class DAVOCOMMON_API IniFile {
public:
    IniFile(const std::wstring& fileName = L"", const std::wstring& appName = L"");
    IniFile(const IniFile&);
    IniFile& operator=(const IniFile&);
    ~IniFile();

    std::wstring GetFileName() const;
    void SetFileName(const std::wstring& fileName);
    // The section's name.
    std::wstring GetAppName() const;
    void SetAppName(const std::wstring& appName);

    // The key's value, at most 254 characters of it; def when the key is missing.
    std::wstring ReadStr(const std::wstring& key, const std::wstring& def) const;
    // Writes key=value into the section; non-zero on success.
    int WriteStr(const std::wstring& key, const std::wstring& value) const;
    // The key's value as an integer; def when the key is missing.
    unsigned ReadInt(const std::wstring& key, int def) const;

private:
    std::wstring fileName_;
    std::wstring appName_;
};

}  // namespace davo::util
