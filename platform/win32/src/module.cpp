// Libraries through dlopen, "X.dll" standing for "libX.so".
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "internal.h"
#include "ownfolder/own_folder.h"
#include "win32/win32.h"

namespace win32 {
namespace {

// Loads per module, so that a module this layer did not load, or freed, is refused rather than handed to dlclose.
struct Modules {
    std::mutex mtx;
    std::map<void*, long> loads;
};

Modules& modules() {
    static auto* m = new Modules;
    return *m;
}

bool endsWithDll(const std::string& file) {
    if (file.size() < 4) return false;
    std::string ext = file.substr(file.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".dll";
}

// "dir\X.dll" or "X" (no extension means ".dll", as on Windows) → "dir/libX.so"; other names as they are.
std::string linuxName(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string file = name.substr(folder.size());
    if (endsWithDll(file)) {
        file.resize(file.size() - 4);
    } else if (file.find('.') != std::string::npos) {
        return name;
    }
    return folder + "lib" + file + ".so";
}

std::string programFolder() {
    wchar_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    if (n == 0 || n >= 4095) return {};
    std::string utf8 = detail::toUtf8(path);
    return utf8.substr(0, utf8.rfind('/') + 1);
}

// LoadLibrary looks where Windows does, not in the caller's own folder as the system's loaders do (ownfolder): a
// bare name first in the program's folder, then on the search path. It opens as they do.
HMODULE load(const std::string& name) {
    const std::string file = linuxName(name);
    void* module = nullptr;
    if (file.find('/') == std::string::npos) {
        const std::string folder = programFolder();
        if (!folder.empty()) module = ownfolder::Open(folder + file);
    }
    if (!module) module = ownfolder::Open(file);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& m = modules();
    std::lock_guard<std::mutex> lock(m.mtx);
    ++m.loads[module];
    return static_cast<HMODULE>(module);
}

bool loaded(void* module) {
    Modules& m = modules();
    std::lock_guard<std::mutex> lock(m.mtx);
    return m.loads.count(module) != 0;
}

}  // namespace

HMODULE LoadLibraryW(const wchar_t* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load(detail::toUtf8(name));
}

HMODULE LoadLibraryA(const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load(name);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!loaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(name ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* symbol = dlsym(module, name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    {
        Modules& m = modules();
        std::lock_guard<std::mutex> lock(m.mtx);
        auto it = m.loads.find(module);
        if (it == m.loads.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (--it->second == 0) m.loads.erase(it);
    }
    dlclose(module);
    return 1;
}

}  // namespace win32
