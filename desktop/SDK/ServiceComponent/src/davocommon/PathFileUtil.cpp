#include "davocommon/PathFileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "brinx/base/base_func.h"
#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_string.h"
#include "privatefiles/private_files.h"

namespace davo::util {

namespace {

struct ProgramDir {
    std::string narrow;
    std::wstring wide;
};

// Filled once, also when two threads ask first at the same time.
const ProgramDir& programDir() {
    static const ProgramDir dir = [] {
        ProgramDir d;
        const std::string folder = brinx::getProgramDir().str();
        if (!folder.empty()) {
            d.narrow = folder.back() == '/' ? folder : folder + "/";
            brinx::utf8ToWstring(brinx::istr(d.narrow), d.wide);
        }
        return d;
    }();
    return dir;
}

std::string toUtf8(const std::wstring& w) {
    brinx::Bytes b;
    brinx::wstringToUtf8(brinx::iwstr(w), b);
    return b.c_str() ? std::string(b.c_str(), b.size()) : std::string();
}

}  // namespace

bool PathFileUtil::Access(const std::string& path, int mode) { return ::access(path.c_str(), mode) == 0; }

bool PathFileUtil::Access(const std::wstring& path, int mode) {
    // Converted as UTF-8, so that paths beyond ASCII are tested as they are.
    const std::string narrow = toUtf8(path);
    if (narrow.empty() && !path.empty()) return false;
    return Access(narrow, mode);
}

bool PathFileUtil::Exists(const std::string& path) { return Access(path, F_OK); }
bool PathFileUtil::Exists(const std::wstring& path) { return Access(path, F_OK); }
bool PathFileUtil::CanWrite(const std::string& path) { return Access(path, W_OK); }

// One folder only, as its callers ask (privatefiles::MakeFolders would make the missing parents too), in the mode
// every folder of the programs gets.
int PathFileUtil::MakeDir(const std::string& path) {
    return ::mkdir(path.c_str(), privatefiles::kFolderMode) == 0 ? 0 : -1;
}

std::string PathFileUtil::GetProgramDir() { return programDir().narrow; }
std::wstring PathFileUtil::GetProgramDirW() { return programDir().wide; }

bool PathFileUtil::DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool PathFileUtil::CreationTime(const std::string& path, int64_t& seconds) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) != 0) return false;
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        seconds = sx.stx_btime.tv_sec;
        return true;
    }
    if ((sx.stx_mask & STATX_CTIME) != 0) {
        seconds = sx.stx_ctime.tv_sec;
        return true;
    }
    return false;
}

}  // namespace davo::util
