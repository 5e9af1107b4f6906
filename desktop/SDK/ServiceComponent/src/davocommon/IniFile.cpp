/*
 * Keeps a file name and a section name and hands both to the private profile functions on each
 * read or write. The object holds no open file and no parsed values, so a changed file or section
 * name takes effect from the next call.
 */
#include "davocommon/IniFile.h"

#include "private_profile/private_profile.h"

namespace davo::util {

IniFile::IniFile(const std::wstring& fileName, const std::wstring& appName) : fileName_(fileName), appName_(appName) {}
IniFile::IniFile(const IniFile&) = default;
IniFile& IniFile::operator=(const IniFile&) = default;
IniFile::~IniFile() = default;

std::wstring IniFile::GetFileName() const { return fileName_; }
void IniFile::SetFileName(const std::wstring& fileName) { fileName_ = fileName; }
std::wstring IniFile::GetAppName() const { return appName_; }
void IniFile::SetAppName(const std::wstring& appName) { appName_ = appName; }

std::wstring IniFile::ReadStr(const std::wstring& key, const std::wstring& def) const {
    // A zeroed buffer of 256 with a limit of 255: at most 254 characters come back.
    wchar_t buf[256] = {0};
    GetPrivateProfileStringW(appName_.c_str(), key.c_str(), def.c_str(), buf, 255, fileName_.c_str());
    return std::wstring(buf);
}

// The result of the profile call is passed on as it is: nonzero means written, 0 means failed.
int IniFile::WriteStr(const std::wstring& key, const std::wstring& value) const {
    return WritePrivateProfileStringW(appName_.c_str(), key.c_str(), value.c_str(), fileName_.c_str());
}

// The result is unsigned, so a negative default comes back as a large number: -1 is read as
// 4294967295 where unsigned has 32 bits.
unsigned IniFile::ReadInt(const std::wstring& key, int def) const {
    return GetPrivateProfileIntW(appName_.c_str(), key.c_str(), def, fileName_.c_str());
}

}  // namespace davo::util
