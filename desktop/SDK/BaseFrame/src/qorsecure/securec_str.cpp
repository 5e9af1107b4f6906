// Bounded string copies, appends and tokens over 8-bit and wide text.
#include <cstring>
#include <cwchar>

#include "securec_internal.h"

namespace securec_detail {
namespace {

// The checks every copy and append starts with, in this order: the capacity, dest, src (whose absence clears
// dest), then a count above the limit (which clears dest too). QOR_EOK when the operation may go on.
template <class C>
int checkArguments(C* dest, size_t destMax, const C* src, size_t count = maxCount<C>()) {
    if (badCapacity<C>(destMax)) {
        return QOR_ERANGE;
    }
    if (dest == nullptr) {
        return QOR_EINVAL;
    }
    if (src == nullptr) {
        dest[0] = C(0);
        return QOR_EINVAL;
    }
    if (count > maxCount<C>()) {
        dest[0] = C(0);
        return QOR_ERANGE;
    }
    return QOR_EOK;
}

// Copies src into dest, terminator included, one character at a time while capacity lasts. An overlap is
// found as the copy runs into the other buffer: the write position reaching src, or the read position
// reaching dest.
template <class C>
int copyString(C* dest, size_t destMax, const C* src) {
    if (const int rc = checkArguments(dest, destMax, src); rc != QOR_EOK) {
        return rc;
    }
    if (dest == src) {
        return QOR_EOK;
    }
    for (size_t k = 0; k < destMax; ++k) {
        if ((dest < src && dest + k == src) || (src < dest && src + k == dest)) {
            dest[0] = C(0);
            return QOR_EOVERLAP;
        }
        const C ch = src[k];
        dest[k] = ch;
        if (ch == C(0)) {
            return QOR_EOK;
        }
    }
    dest[0] = C(0);
    return QOR_ERANGE;
}

// Copies at most count characters and a terminator. No shortcut for dest == src: a short count then
// shortens the text in place.
template <class C>
int copyStringN(C* dest, size_t destMax, const C* src, size_t count) {
    if (const int rc = checkArguments(dest, destMax, src, count); rc != QOR_EOK) {
        return rc;
    }
    if (count == 0) {
        dest[0] = C(0);
        return QOR_EOK;
    }
    const size_t n = boundedLength(src, count);
    if (n + 1 > destMax) {
        dest[0] = C(0);
        return QOR_ERANGE;
    }
    // The terminator of src is read only when the text is shorter than count.
    const size_t reads = n < count ? n + 1 : n;
    for (size_t k = 0; k <= n; ++k) {
        if ((dest < src && dest + k == src) || (src < dest && k < reads && src + k == dest)) {
            dest[0] = C(0);
            return QOR_EOVERLAP;
        }
        dest[k] = k < n ? src[k] : C(0);
    }
    return QOR_EOK;
}

// Appends at most count characters of src behind the text in dest.
template <class C>
int appendString(C* dest, size_t destMax, const C* src, size_t count) {
    if (const int rc = checkArguments(dest, destMax, src, count); rc != QOR_EOK) {
        return rc;
    }
    const size_t used = boundedLength(dest, destMax);
    if (used == destMax) {
        // No terminator within the capacity: not a string to append to.
        dest[0] = C(0);
        return QOR_EINVAL;
    }
    const size_t room = destMax - used;  // includes the terminator's place
    const size_t n = boundedLength(src, count < room ? count : room);
    // An append that would run into its own source is an overlap even when it would not fit either.
    const size_t touched = n + 1 > room ? destMax : used + n + 1;
    if (rangesOverlap(static_cast<const C*>(dest), touched, src, n + 1)) {
        dest[0] = C(0);
        return QOR_EOVERLAP;
    }
    if (n + 1 > room) {
        dest[0] = C(0);
        return QOR_ERANGE;
    }
    for (size_t k = 0; k < n; ++k) {
        dest[used + k] = src[k];
    }
    dest[used + n] = C(0);
    return QOR_EOK;
}

template <class C>
bool isDelimiter(C ch, const C* delimiters) {
    for (; *delimiters != C(0); ++delimiters) {
        if (*delimiters == ch) {
            return true;
        }
    }
    return false;
}

template <class C>
C* nextToken(C* text, const C* delimiters, C** context) {
    if (delimiters == nullptr || context == nullptr) {
        return nullptr;
    }
    C* p = text != nullptr ? text : *context;
    if (p == nullptr) {
        return nullptr;
    }
    while (*p != C(0) && isDelimiter(*p, delimiters)) {
        ++p;
    }
    if (*p == C(0)) {
        *context = p;
        return nullptr;
    }
    C* token = p;
    while (*p != C(0) && !isDelimiter(*p, delimiters)) {
        ++p;
    }
    if (*p != C(0)) {
        *p++ = C(0);
    }
    *context = p;
    return token;
}

}  // namespace
}  // namespace securec_detail

namespace d = securec_detail;

SECUREC_BEGIN

int strcpy_s(char* strDest, size_t destMax, const char* strSrc) { return d::copyString(strDest, destMax, strSrc); }

int wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc) {
    return d::copyString(strDest, destMax, strSrc);
}

int strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
    return d::copyStringN(strDest, destMax, strSrc, count);
}

int wcsncpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count) {
    return d::copyStringN(strDest, destMax, strSrc, count);
}

int strcat_s(char* strDest, size_t destMax, const char* strSrc) {
    return d::appendString(strDest, destMax, strSrc, d::maxCount<char>());
}

int wcscat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc) {
    return d::appendString(strDest, destMax, strSrc, d::maxCount<wchar_t>());
}

int strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
    return d::appendString(strDest, destMax, strSrc, count);
}

int wcsncat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count) {
    return d::appendString(strDest, destMax, strSrc, count);
}

char* strtok_s(char* strToken, const char* strDelimit, char** context) {
    return d::nextToken(strToken, strDelimit, context);
}

wchar_t* wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context) {
    return d::nextToken(strToken, strDelimit, context);
}

void getQorVallacVersion(char* buffer, int bufferLength, unsigned short* versionOut) {
    if (buffer != nullptr && bufferLength > 0) {
        (void)d::copyString(buffer, static_cast<size_t>(bufferLength), "Vallac 1.2");
    }
    if (versionOut != nullptr) {
        *versionOut = 0x0102;
    }
}

SECUREC_END
