// Libraries opened from the folder of the library that opens them.
#include "ownfolder/own_folder.h"

#include <dlfcn.h>

namespace ownfolder {

// Asks the loader through dladdr which file an address lies in, cuts that name after its last
// slash, and gives dlopen the path built from it.
std::string FileOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
    return info.dli_fname;
}

std::string FolderOf(const void* address) {
    const std::string file = FileOf(address);
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

void* Open(const std::string& path) { return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* OpenBeside(const void* address, const char* file) {
    const std::string folder = FolderOf(address);
    // With an empty folder the bare name would reach dlopen, which looks for it on the search
    // path.
    if (folder.empty() || file == nullptr || *file == '\0') return nullptr;
    return Open(folder + file);
}

}  // namespace ownfolder
