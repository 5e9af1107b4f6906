// Memory and the bounded copies, over libvallac.
#include <cstdarg>
#include <cstdlib>

#include "qorsecure/securec.h"
#include "tamsec_osal.h"

extern "C" {

int tamsec_malloc(void** out, size_t size) {
    if (out == nullptr || size > TAMSEC_MAX_ALLOC) {
        return -1;
    }
    if (size == 0) {
        size = 1;
    }
    void* block = std::malloc(size);
    *out = block;
    if (block == nullptr) {
        return -1;
    }
    // Callers rely on a cleared block: a fresh object has every field zero.
    if (memset_s(block, size, 0, size) != QOR_EOK) {
        std::free(block);
        *out = nullptr;
        return -1;
    }
    return 0;
}

int tamsec_initialized_malloc(void** out, size_t size) {
    if (tamsec_malloc(out, size) != 0) {
        return -1;
    }
    size_t real = size == 0 ? 1 : size;
    if (memset_s(*out, real, 0, real) != QOR_EOK) {
        std::free(*out);
        *out = nullptr;
        return -1;
    }
    return 0;
}

void tamsec_free(void* block) {
    std::free(block);
}

int tamsec_memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    if (count == 0) {
        return 0;
    }
    return memcpy_s(dest, destMax, src, count) == QOR_EOK ? 0 : -1;
}

int tamsec_memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
    if (count == 0) {
        return 0;
    }
    return memmove_s(dest, destMax, src, count) == QOR_EOK ? 0 : -1;
}

int tamsec_memset_s(void* dest, size_t destMax, int c, size_t count) {
    if (count == 0) {
        return 0;
    }
    return memset_s(dest, destMax, c, count) == QOR_EOK ? 0 : -1;
}

int tamsec_strcpy_s(char* dest, size_t destMax, const char* src) {
    return strcpy_s(dest, destMax, src) == QOR_EOK ? 0 : -1;
}

int tamsec_strcat_s(char* dest, size_t destMax, const char* src) {
    return strcat_s(dest, destMax, src) == QOR_EOK ? 0 : -1;
}

int tamsec_strncpy_s(char* dest, size_t destMax, const char* src, size_t count) {
    return strncpy_s(dest, destMax, src, count) == QOR_EOK ? 0 : -1;
}

int tamsec_strncat_s(char* dest, size_t destMax, const char* src, size_t count) {
    return strncat_s(dest, destMax, src, count) == QOR_EOK ? 0 : -1;
}

}  // extern "C"

extern "C" {

int tamsec_vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list args) {
    return vsnprintf_s(dest, destMax, count, format, args);
}

int tamsec_snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf_s(dest, destMax, count, format, args);
    va_end(args);
    return n;
}

int tamsec_vsprintf_s(char* dest, size_t destMax, const char* format, va_list args) {
    return vsprintf_s(dest, destMax, format, args);
}

int tamsec_sprintf_s(char* dest, size_t destMax, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsprintf_s(dest, destMax, format, args);
    va_end(args);
    return n;
}

int tamsec_sscanf_s(const char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsscanf_s(buffer, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
