// String helpers: thin calls of the C library.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "kelto_os_mem.h"

extern "C" {

// Null counts as an empty text here. The comparison and search calls below pass their pointers
// straight on and need real strings.
size_t ZORP_StrLen(const char* s) { return s == nullptr ? 0 : std::strlen(s); }

int ZORP_StrCmp(const char* a, const char* b) { return std::strcmp(a, b); }
int ZORP_StrNCmp(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); }
int ZORP_StriCmp(const char* a, const char* b) { return ::strcasecmp(a, b); }
int ZORP_StriNCmp(const char* a, const char* b, size_t n) { return ::strncasecmp(a, b, n); }

// The cast only restores the C signature; if the text was constant, the caller must not write
// through the result.
char* ZORP_StrStr(const char* haystack, const char* needle) { return const_cast<char*>(std::strstr(haystack, needle)); }
char* ZORP_StrChr(const char* s, int c) { return const_cast<char*>(std::strchr(s, c)); }
char* ZORP_StrrChr(const char* s, int c) { return const_cast<char*>(std::strrchr(s, c)); }
// The copy belongs to the caller and comes from the C library's allocator, so it is released with
// free.
char* ZORP_StrDup(const char* s) { return ::strdup(s); }

long ZORP_Strtol(const char* s, char** end, int base) { return std::strtol(s, end, base); }
unsigned long ZORP_Strtoul(const char* s, char** end, int base) { return std::strtoul(s, end, base); }
// Text without a number gives 0, just as "0" does; ZORP_StrToInt32 tells the two apart.
int ZORP_StrToInt(const char* s) { return std::atoi(s); }
float ZORP_StrToFloat(const char* s) { return static_cast<float>(std::atof(s)); }

// As with tolower, c must be EOF or fit an unsigned char; a negative plain char has to be cast
// first.
int ZORP_CharToLower(int c) { return std::tolower(c); }
int ZORP_CharToUpper(int c) { return std::toupper(c); }

// Changes the text in place and returns the same pointer. The cast to unsigned char matters for
// bytes above 127, which would be negative where char is signed.
char* ZORP_StrToUper(char* s) {
    if (s == nullptr) {
        return nullptr;
    }
    for (char* p = s; *p != '\0'; ++p) {
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    return s;
}

char* ZORP_StrToLower(char* s) {
    if (s == nullptr) {
        return nullptr;
    }
    for (char* p = s; *p != '\0'; ++p) {
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    return s;
}

char* ZORP_IntToStr(int value, char* buffer) {
    // The longest result, "-2147483648", is 11 characters plus the terminator, so the caller's
    // buffer must hold 12 bytes.
    kelto_sprintf_s(buffer, 12, "%d", value);
    return buffer;
}

// The buffer must hold 11 bytes. %f always writes six decimals: 123.5 becomes "123.500000" and
// just fits, 1234.5 does not.
char* ZORP_FloatToStr(char* buffer, float value) {
    // A text longer than 10 characters does not fit: the bounded format leaves the buffer empty.
    kelto_sprintf_s(buffer, 11, "%f", static_cast<double>(value));
    return buffer;
}

int ZORP_Ultostr(char* buffer, size_t size, uint32_t value, int base) {
    if (size == 0) {
        // Without this, capacity - 1 below would wrap round to a huge number.
        return -1;
    }
    // Twelve bytes hold the longest form, the 11 octal digits of 0xFFFFFFFF, and the terminator.
    size_t capacity = size < 12 ? size : 12;
    // A base other than 16 or 8 is written as decimal.
    const char* format = base == 16 ? "%x" : base == 8 ? "%o" : "%u";
    return kelto_snprintf_s(buffer, capacity, capacity - 1, format, value);
}

// Returns 0 on success and 1 on failure, with errno 0 either way. Base 0 lets the prefix decide:
// "0x10" is 16 and "010" is 8. Text after the number is accepted, so "12abc" gives 12. With two
// valid pointers the output is written even when the result is 1, so check the result first.
int ZORP_StrToInt32(const char* s, int32_t* out) {
    if (s == nullptr || out == nullptr) {
        errno = 0;
        return 1;
    }
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(s, &end, 0);
    int err = errno;
    *out = static_cast<int32_t>(value);
    if (end != s && err == 0 && value >= INT32_MIN && value <= INT32_MAX) {
        return 0;
    }
    errno = 0;
    return 1;
}

// Measures first, then allocates once and appends: "ab", "cd", null needs 5 bytes. The caller must
// end the list and owns the result.
char* ZORP_StrConcat(const char* s, ...) {
    // The list is s and what follows, up to a null pointer or the first empty string.
    size_t total = 1;
    va_list args;
    va_start(args, s);
    va_list again;
    // The first pass uses up args, so the second needs its own copy, which each exit below has to
    // end.
    va_copy(again, args);
    for (const char* p = s; p != nullptr && *p != '\0'; p = va_arg(args, const char*)) {
        total += std::strlen(p);
    }
    va_end(args);

    char* result = static_cast<char*>(ZORP_MemMallocS(total, 0, __LINE__, __FILE__));
    if (result == nullptr) {
        va_end(again);
        return nullptr;
    }
    for (const char* p = s; p != nullptr && *p != '\0'; p = va_arg(again, const char*)) {
        // Appending relies on result being an empty string before the first round.
        if (kelto_strcat_s(result, total, p) != 0) {
            va_end(again);
            ZORP_MemFreeD(result, __LINE__, __FILE__);
            return nullptr;
        }
    }
    va_end(again);
    return result;
}

char* ZORP_StrTok_S(char* token, const char* delimiters, char** context) {
    return kelto_strtok_s(token, delimiters, context);
}

}  // extern "C"
