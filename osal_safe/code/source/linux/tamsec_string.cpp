// String functions: null-safe where callers pass unchecked pointers.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "tamsec_osal.h"

extern "C" {

size_t tamsec_strlen(const char* s) {
    return s == nullptr ? 0 : std::strlen(s);
}

int tamsec_strcmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    return std::strcmp(a, b);
}

int tamsec_stricmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    return strcasecmp(a, b);
}

int tamsec_strncmp(const char* a, const char* b, size_t n) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    return std::strncmp(a, b, n);
}

int tamsec_strnicmp(const char* a, const char* b, size_t n) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    return strncasecmp(a, b, n);
}

int tamsec_memcmp(const void* a, const void* b, size_t n) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    return std::memcmp(a, b, n);
}

char* tamsec_strstr(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) {
        return nullptr;
    }
    return const_cast<char*>(std::strstr(text, pattern));
}

char* tamsec_strchr(const char* text, int c) {
    if (text == nullptr) {
        return nullptr;
    }
    return const_cast<char*>(std::strchr(text, c));
}

char* tamsec_strrchr(const char* text, int c) {
    if (text == nullptr) {
        return nullptr;
    }
    return const_cast<char*>(std::strrchr(text, c));
}

char* tamsec_stristr(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr || pattern[0] == '\0') {
        return nullptr;
    }
    for (const char* start = text; *start != '\0'; ++start) {
        size_t i = 0;
        while (pattern[i] != '\0' && start[i] != '\0' &&
               std::toupper(static_cast<unsigned char>(start[i])) ==
                   std::toupper(static_cast<unsigned char>(pattern[i]))) {
            ++i;
        }
        if (pattern[i] == '\0') {
            return const_cast<char*>(start);
        }
        if (start[i] == '\0') {
            break;  // The rest of the text is shorter than the pattern.
        }
    }
    return nullptr;
}

void* tamsec_memchr(const void* s, int c, size_t n) {
    return const_cast<void*>(std::memchr(s, c, n));
}

int tamsec_strcasecmp(const char* a, const char* b) {
    return strcasecmp(a, b);
}

int tamsec_filename_comparison(const char* a, const char* b) {
    return std::strcmp(a, b);
}

int tamsec_atoi(const char* s) {
    return std::atoi(s);
}

int tamsec_strtouint32(const char* text, uint32_t* value) {
    if (text == nullptr || value == nullptr) {
        return -1;
    }
    // atoi's value, without its undefined result on overflow: out-of-range text saturates.
    long parsed = std::strtol(text, nullptr, 10);
    if (parsed > INT_MAX) {
        parsed = INT_MAX;
    } else if (parsed < INT_MIN) {
        parsed = INT_MIN;
    }
    int number = static_cast<int>(parsed);
    *value = static_cast<uint32_t>(number);
    return number < 0 ? -1 : 0;
}

char* tamsec_itoa(int /*value*/, char* buffer, int /*radix*/) {
    return buffer;
}

}  // extern "C"
