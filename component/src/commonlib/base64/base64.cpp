// Base64 coding: standard alphabet out, standard and URL-safe alphabets in.
#include "commonlib/qen_base64.h"

#include <cstddef>
#include <cstdint>

#include "kelto_os_mem.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of an alphabet character (URL-safe ones included), -2 for a character to skip, -1 for a foreign one.
int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    switch (c) {
    case '+':
    case '-':
        return 62;
    case '/':
    case '_':
        return 63;
    case '=':
    case '\r':
    case '\n':
    case '\0':
        return -2;
    default:
        return -1;
    }
}

}  // namespace

extern "C" int QEN_BASE64Encode(const unsigned char* data, int length, char** text) {
    if (text == nullptr) {
        return 0;
    }
    *text = nullptr;
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(length);
    auto* out = static_cast<char*>(ZORP_MemMallocD(n * 4 / 3 + 5, __LINE__, __FILE__));
    if (out == nullptr) {
        return 0;
    }
    std::size_t o = 0;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        const uint32_t v = uint32_t{data[i]} << 16;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = '=';
    }
    out[o] = '\0';
    *text = out;
    return static_cast<int>(o);
}

extern "C" int QEN_BASE64Decode(const char* text, int length, unsigned char** data) {
    if (data == nullptr) {
        return 0;
    }
    *data = nullptr;
    if (text == nullptr || length <= 0) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(length);
    auto* out = static_cast<unsigned char*>(ZORP_MemMallocD(n * 3 / 4 + 4, __LINE__, __FILE__));
    if (out == nullptr) {
        return 0;
    }
    std::size_t o = 0;
    uint32_t group = 0;
    int values = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = valueOf(static_cast<unsigned char>(text[i]));
        if (v == -2) {
            continue;
        }
        if (v < 0) {
            ZORP_MemFreeD(out, __LINE__, __FILE__);
            return 0;
        }
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++values == 4) {
            out[o++] = static_cast<unsigned char>(group >> 16);
            out[o++] = static_cast<unsigned char>(group >> 8);
            out[o++] = static_cast<unsigned char>(group);
            group = 0;
            values = 0;
        }
    }
    // A tail of n values (2 or 3) carries n - 1 bytes; a lone value carries none.
    if (values == 2) {
        out[o++] = static_cast<unsigned char>(group >> 4);
    } else if (values == 3) {
        out[o++] = static_cast<unsigned char>(group >> 10);
        out[o++] = static_cast<unsigned char>(group >> 2);
    }
    out[o] = 0;
    *data = out;
    return static_cast<int>(o);
}

extern "C" void QEN_BASE64Free(void* result) {
    if (result == nullptr) {
        return;
    }
    auto** p = static_cast<void**>(result);
    if (*p != nullptr) {
        ZORP_MemFreeD(*p, __LINE__, __FILE__);
        *p = nullptr;
    }
}
