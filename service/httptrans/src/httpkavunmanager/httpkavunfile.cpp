// The tunnel file wrappers: pointer checks, then the bound library function with its result unchanged.
#include "http_kavun_load.h"
#include "http_kavun_manager.h"
#include "httptrans/http_log.h"

// Passes file operations to the function table g_kavun, which is filled here once the library is
// open. The wrappers test their pointers before the table, so a null pointer gives 3 (a null file
// from the open) even with nothing bound, and a good call on an unbound function gives 1. A failed
// bind clears the whole table, socket functions included, but leaves the library open, so a later
// init binds again without loading.
uint32_t HTTP_KavunFileInit() {
    if (!http_KavunLoadLibrary()) return 1;
    if (!http_KavunBindFiles()) {
        HTTP_LOG(HTTP_LOG_ERROR, "kavun function NULL !");
        http_KavunUnbind();
        return 1;
    }
    return 0;
}

// The table and the library handle are shared with the tunnel manager, so its socket functions are
// unbound here too. With no library open this only clears the table.
uint32_t HTTP_KavunFileUnInit() {
    http_KavunUnload();
    return 0;
}

void* HTTP_KavunfileFopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pcPath OR pcMode is null");
        return nullptr;
    }
    // An unbound function and a failed open both come back as null.
    return g_kavun.fopen != nullptr ? g_kavun.fopen(path, mode) : nullptr;
}

int HTTP_KavunfileFclose(void* file) {
    if (file == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pstFileHandle is null");
        return 3;
    }
    if (g_kavun.fclose == nullptr) return 1;
    const int ret = g_kavun.fclose(file);
    HTTP_LOG(HTTP_LOG_ERROR, "enRet =%d", ret);
    return ret;
}

long HTTP_KavunfileFread(void* buffer, size_t size, size_t count, void* file) {
    if (buffer == nullptr || file == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pucOutBuf or pstFileHandle is null");
        return 3;
    }
    return g_kavun.fread != nullptr ? g_kavun.fread(buffer, size, count, file) : 1;
}

long HTTP_KavunfileFwrite(const void* buffer, size_t size, size_t count, void* file) {
    if (buffer == nullptr || file == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pucInBuf or pstFileHandle is null");
        return 3;
    }
    return g_kavun.fwrite != nullptr ? g_kavun.fwrite(buffer, size, count, file) : 1;
}

int HTTP_KavunfileFseek(void* file, int32_t offset, int origin) {
    if (file == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, " pstFileHandle is null");
        return 3;
    }
    return g_kavun.fseek != nullptr ? g_kavun.fseek(file, offset, origin) : 1;
}

long HTTP_KavunfileFtell(void* file) {
    if (file == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, " pstFileHandle is null");
        return 3;
    }
    return g_kavun.ftell != nullptr ? g_kavun.ftell(file) : 1;
}

int HTTP_KavunfileFstat(const char* path, void* status) {
    if (path == nullptr || status == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, " pcPath or pstStat is null");
        return 3;
    }
    return g_kavun.stat != nullptr ? g_kavun.stat(path, status) : 1;
}

int HTTP_KavunfileFaccess(const char* path) {
    if (path == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, " pcPathis null");
        return 3;
    }
    return g_kavun.access != nullptr ? g_kavun.access(path) : 1;
}

// There is no argument to check, so 1 while unbound is the only result of its own.
int HTTP_KavunfileFgeterrno() { return g_kavun.geterrno != nullptr ? g_kavun.geterrno() : 1; }
