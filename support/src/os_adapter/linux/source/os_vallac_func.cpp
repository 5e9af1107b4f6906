// The kelto_ forms of the bounded functions: arguments passed unchanged to libvallac.
#include <cctype>

#include "kelto_os_mem.h"
#include "qorsecure/securec.h"

extern "C" {

// Exports the bounded memory, string, print and scan functions under a kelto_ prefix, and adds two
// case converters written here. The wrappers hold no state and check nothing themselves: arguments
// go on in the same order and results come back unchanged. Variadic wrappers turn their arguments
// into a list and call the library's list function directly, so a change to a kelto_v wrapper
// doesn't reach them. Both case converters share convertCase, which does its own checks and
// returns its own codes.
int kelto_memset_s(void* dest, size_t destMax, int c, size_t count) { return memset_s(dest, destMax, c, count); }
int kelto_memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    return memcpy_s(dest, destMax, src, count);
}
int kelto_wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
    return wmemcpy_s(dest, destMax, src, count);
}
int kelto_memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
    return memmove_s(dest, destMax, src, count);
}
int kelto_wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count) {
    return wmemmove_s(dest, destMax, src, count);
}
int kelto_strcpy_s(char* strDest, size_t destMax, const char* strSrc) { return strcpy_s(strDest, destMax, strSrc); }
int kelto_wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc) {
    return wcscpy_s(strDest, destMax, strSrc);
}
int kelto_strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
    return strncpy_s(strDest, destMax, strSrc, count);
}
int kelto_wcsncpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count) {
    return wcsncpy_s(strDest, destMax, strSrc, count);
}
int kelto_strcat_s(char* strDest, size_t destMax, const char* strSrc) { return strcat_s(strDest, destMax, strSrc); }
int kelto_wcscat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc) {
    return wcscat_s(strDest, destMax, strSrc);
}
int kelto_strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
    return strncat_s(strDest, destMax, strSrc, count);
}
int kelto_wcsncat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count) {
    return wcsncat_s(strDest, destMax, strSrc, count);
}
// Nothing is remembered here between calls; the position travels in the caller's context, which
// must be the same variable throughout one string.
char* kelto_strtok_s(char* strToken, const char* strDelimit, char** context) {
    return strtok_s(strToken, strDelimit, context);
}
wchar_t* kelto_wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context) {
    return wcstok_s(strToken, strDelimit, context);
}
void kelto_getQorVallacVersion(char* buffer, int bufferLength, unsigned short* versionOut) {
    getQorVallacVersion(buffer, bufferLength, versionOut);
}

// The list forms don't end argList: the caller that started it must call va_end, and must not read
// further arguments from it after this call.
int kelto_vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
    return vsprintf_s(strDest, destMax, format, argList);
}
int kelto_vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList) {
    return vswprintf_s(strDest, destMax, format, argList);
}
// The two sizes stand side by side with the same type, so the compiler would accept them swapped:
// destMax comes first, count second.
int kelto_vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
    return vsnprintf_s(strDest, destMax, count, format, argList);
}
int kelto_vscanf_s(const char* format, va_list argList) { return vscanf_s(format, argList); }
int kelto_vwscanf_s(const wchar_t* format, va_list argList) { return vwscanf_s(format, argList); }
int kelto_vfscanf_s(FILE* stream, const char* format, va_list argList) { return vfscanf_s(stream, format, argList); }
int kelto_vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList) {
    return vfwscanf_s(stream, format, argList);
}
int kelto_vsscanf_s(const char* buffer, const char* format, va_list argList) {
    return vsscanf_s(buffer, format, argList);
}
int kelto_vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList) {
    return vswscanf_s(buffer, format, argList);
}
char* kelto_gets_s(char* buffer, size_t destMax) { return gets_s(buffer, destMax); }

// The variadic forms: collect the arguments, call the list form.
#define KELTO_FORWARD_VA(last, call) \
    va_list args;                    \
    va_start(args, last);            \
    int r = call;                    \
    va_end(args);                    \
    return r

// The macro declares args and r and ends in a return, so it has to be the function's only
// statement. The args named in the call is the macro's own local. va_start needs the last named
// parameter, here format, and r holds the result so that va_end runs before the return.
int kelto_sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
    KELTO_FORWARD_VA(format, vsprintf_s(strDest, destMax, format, args));
}
int kelto_swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...) {
    KELTO_FORWARD_VA(format, vswprintf_s(strDest, destMax, format, args));
}
int kelto_snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...) {
    KELTO_FORWARD_VA(format, vsnprintf_s(strDest, destMax, count, format, args));
}
int kelto_scanf_s(const char* format, ...) { KELTO_FORWARD_VA(format, vscanf_s(format, args)); }
int kelto_wscanf_s(const wchar_t* format, ...) { KELTO_FORWARD_VA(format, vwscanf_s(format, args)); }
int kelto_fscanf_s(FILE* stream, const char* format, ...) { KELTO_FORWARD_VA(format, vfscanf_s(stream, format, args)); }
int kelto_fwscanf_s(FILE* stream, const wchar_t* format, ...) {
    KELTO_FORWARD_VA(format, vfwscanf_s(stream, format, args));
}
int kelto_sscanf_s(const char* buffer, const char* format, ...) {
    KELTO_FORWARD_VA(format, vsscanf_s(buffer, format, args));
}
int kelto_swscanf_s(const wchar_t* buffer, const wchar_t* format, ...) {
    KELTO_FORWARD_VA(format, vswscanf_s(buffer, format, args));
}

// Each _forLLT function has the same body as the function without that suffix, so a change to one
// of a pair has to be repeated in the other.
int kelto_sprintf_s_forLLT(char* strDest, size_t destMax, const char* format, ...) {
    KELTO_FORWARD_VA(format, vsprintf_s(strDest, destMax, format, args));
}
int kelto_swprintf_s_forLLT(wchar_t* strDest, size_t destMax, const wchar_t* format, ...) {
    KELTO_FORWARD_VA(format, vswprintf_s(strDest, destMax, format, args));
}
int kelto_snprintf_s_forLLT(char* strDest, size_t destMax, size_t count, const char* format, ...) {
    KELTO_FORWARD_VA(format, vsnprintf_s(strDest, destMax, count, format, args));
}
int kelto_scanf_s_forLLT(const char* format, ...) { KELTO_FORWARD_VA(format, vscanf_s(format, args)); }
int kelto_wscanf_s_forLLT(const wchar_t* format, ...) { KELTO_FORWARD_VA(format, vwscanf_s(format, args)); }
int kelto_fscanf_s_forLLT(FILE* stream, const char* format, ...) {
    KELTO_FORWARD_VA(format, vfscanf_s(stream, format, args));
}
int kelto_fwscanf_s_forLLT(FILE* stream, const wchar_t* format, ...) {
    KELTO_FORWARD_VA(format, vfwscanf_s(stream, format, args));
}
int kelto_sscanf_s_forLLT(const char* buffer, const char* format, ...) {
    KELTO_FORWARD_VA(format, vsscanf_s(buffer, format, args));
}
int kelto_swscanf_s_forLLT(const wchar_t* buffer, const wchar_t* format, ...) {
    KELTO_FORWARD_VA(format, vswscanf_s(buffer, format, args));
}

#undef KELTO_FORWARD_VA

}  // extern "C"

namespace {

// Returns 0 on success, 22 for a null pointer or a zero size, with the buffer untouched, and 34
// when the result doesn't fit, with the buffer set to an empty string. An empty source with a
// non-zero sourceLength is accepted and gives an empty result. buffer may be the same pointer as
// source, because each byte is read before its place is written.
int convertCase(char* buffer, size_t bufferSize, const char* source, size_t sourceLength, int (*conv)(int)) {
    if (bufferSize == 0 || buffer == nullptr || source == nullptr || sourceLength == 0) {
        return 22;
    }
    size_t length = 0;
    // The limit is tested before the byte is read, so a source without a terminator works as long
    // as sourceLength bytes are readable.
    while (length < sourceLength && source[length] != '\0') {
        ++length;
    }
    // The terminator counts: "Hello" with sourceLength 5 needs a bufferSize of 6, while
    // sourceLength 3 fits in 4.
    if (bufferSize < length + 1) {
        buffer[0] = '\0';
        return 34;
    }
    for (size_t i = 0; i < length; ++i) {
        // tolower and toupper are defined only for unsigned char values and EOF, so a negative
        // plain char must be cast first.
        buffer[i] = static_cast<char>(conv(static_cast<unsigned char>(source[i])));
    }
    buffer[length] = '\0';
    return 0;
}

}  // namespace

extern "C" {

int kelto_strToLower_s(char* buffer, size_t bufferSize, const char* source, size_t sourceLength) {
    return convertCase(buffer, bufferSize, source, sourceLength, ::tolower);
}

int kelto_strToUpper_s(char* buffer, size_t bufferSize, const char* source, size_t sourceLength) {
    return convertCase(buffer, bufferSize, source, sourceLength, ::toupper);
}

}  // extern "C"
