#pragma once
// Path and file helpers. Narrow texts are UTF-8; wide texts are UTF-32.
#include <cstdint>
#include <string>

#include "davocommon/davocommon_export.h"

namespace davo::util {

// Static functions only; they report failure through their results.
class DAVOCOMMON_API PathFileUtil {
public:
    // True when access(2) of the path with mode (0 existence, 2 write permission) succeeds.
    static bool Access(const std::string& path, int mode);
    static bool Access(const std::wstring& path, int mode);
    static bool Exists(const std::string& path);
    static bool Exists(const std::wstring& path);
    static bool CanWrite(const std::string& path);

    // Makes one folder, readable by its owner only; its parent must exist. 0 on success, -1 on failure
    // (also when it exists).
    static int MakeDir(const std::string& path);

    // The running program's folder with a trailing "/"; empty when it cannot be found. Worked out once.
    static std::string GetProgramDir();
    static std::wstring GetProgramDirW();

    // True when the file was deleted.
    static bool DeleteFile(const std::string& path);

    // The file's creation time in seconds since 1970: its birth time where the file system keeps one, else its
    // change time. False (seconds untouched) when neither can be read.
    static bool CreationTime(const std::string& path, int64_t& seconds);
};

}  // namespace davo::util
