// Finding, loading and binding libkavunapi, shared by the tunnel manager and the tunnel files: the library is
// looked for only in the folder of the file holding the transport's code, never in the working directory.
#include "http_kavun_load.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "httptrans/http_log.h"
#include "ownfolder/own_folder.h"

KavunApi g_kavun;
void* g_hKavunLibHdl = nullptr;

namespace {

constexpr size_t kPathBuffer = 260;
constexpr char kLibraryName[] = "libkavunapi.so";

// The library's path beside this file's, or false when it does not fit the path buffer or has no folder.
bool http_KavunLibraryPath(char* path) {
    const std::string own = ownfolder::FileOf(reinterpret_cast<const void*>(&http_KavunLoadLibrary));
    if (own.empty()) {
        return false;
    }
    const size_t length = own.size();
    if (length >= kPathBuffer) {
        HTTP_LOG(HTTP_LOG_ERROR, "KAVUN DLL Path too long: %zu", length);
        return false;
    }
    memcpy(path, own.c_str(), length + 1);
    HTTP_LOG(HTTP_LOG_INFO, "KAVUN DLL Path dladdr: %s", path);
    char* slash = strrchr(path, '/');
    if (slash == nullptr) return false;
    slash[1] = '\0';
    if (strlen(path) + sizeof(kLibraryName) > kPathBuffer) {
        HTTP_LOG(HTTP_LOG_ERROR, "KAVUN DLL Path too long: %s", path);
        return false;
    }
    strcat(path, kLibraryName);
    HTTP_LOG(HTTP_LOG_INFO, "KAVUN DLL Path cat: %s", path);
    HTTP_LOG(HTTP_LOG_INFO, "KAVUN DLL Path end: %s", path);
    return true;
}

template <class Fn>
bool http_Bind(const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(dlsym(g_hKavunLibHdl, name));
    return *out != nullptr;
}

}  // namespace

bool http_KavunLoadLibrary() {
    if (g_hKavunLibHdl == nullptr) {
        char path[kPathBuffer] = {};
        if (http_KavunLibraryPath(path)) g_hKavunLibHdl = ownfolder::Open(path);
    }
    if (g_hKavunLibHdl == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "LoadLibrary fail");
        return false;
    }
    return true;
}

bool http_KavunBindFiles() {
    KavunApi& k = g_kavun;
    bool ok = http_Bind("kavun_fopen", &k.fopen);
    ok = http_Bind("kavun_fclose", &k.fclose) && ok;
    ok = http_Bind("kavun_fread", &k.fread) && ok;
    ok = http_Bind("kavun_fwrite", &k.fwrite) && ok;
    ok = http_Bind("kavun_fseek", &k.fseek) && ok;
    ok = http_Bind("kavun_ftell", &k.ftell) && ok;
    ok = http_Bind("kavun_mkdir", &k.mkdir) && ok;
    ok = http_Bind("kavun_stat", &k.stat) && ok;
    ok = http_Bind("kavun_access", &k.access) && ok;
    ok = http_Bind("kavun_file_geterrno", &k.geterrno) && ok;
    return ok;
}

bool http_KavunBindSockets() {
    KavunApi& k = g_kavun;
    bool ok = http_Bind("kavun_socket", &k.socket);
    ok = http_Bind("kavun_close", &k.close) && ok;
    ok = http_Bind("kavun_bind", &k.bind) && ok;
    ok = http_Bind("kavun_connect", &k.connect) && ok;
    ok = http_Bind("kavun_ioctl", &k.ioctl) && ok;
    ok = http_Bind("kavun_select", &k.select) && ok;
    ok = http_Bind("kavun_send", &k.send) && ok;
    ok = http_Bind("kavun_recv", &k.recv) && ok;
    ok = http_Bind("kavun_setsockopt", &k.setsockopt) && ok;
    ok = http_Bind("kavun_getsockopt", &k.getsockopt) && ok;
    return ok;
}

void http_KavunUnload() {
    // Nothing bound stays callable once the library is gone: all or nothing.
    g_kavun = KavunApi{};
    if (g_hKavunLibHdl != nullptr) dlclose(g_hKavunLibHdl);
    g_hKavunLibHdl = nullptr;
}

void http_KavunUnbind() { g_kavun = KavunApi{}; }
