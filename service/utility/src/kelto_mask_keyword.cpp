// Address masking for log lines. Compiled into each library that exports these functions; the stored address
// belongs to that library's copy.
#include "kelto_mask_keyword.h"

#include <string.h>

#include "kelto_os_mem.h"

namespace {

constexpr size_t kMaxAddrLen = KELTO_MASK_IPADDR_LEN - 1; // 45 characters and the terminator
constexpr size_t kMaxStoredLen = 44;
constexpr size_t kMaxTokens = 10;
constexpr size_t kTokenSize = 5; // a group of at most 4 characters and the terminator

char g_acStoredAddr[KELTO_MASK_IPADDR_LEN] = {};

// Splits work at the separator into at most kMaxTokens tokens of at most maxLen characters. Returns the token
// count, or -1 when a token is too long or there are more than kMaxTokens.
int Tokenise(char* work, const char* separator, size_t maxLen, char (&tokens)[kMaxTokens][kTokenSize]) {
    char* context = nullptr;
    int count = 0;
    for (char* token = kelto_strtok_s(work, separator, &context); token != nullptr;
         token = kelto_strtok_s(nullptr, separator, &context)) {
        size_t len = strlen(token);
        if (len > maxLen || count == static_cast<int>(kMaxTokens)) return -1;
        memcpy(tokens[count], token, len + 1);
        ++count;
    }
    return count;
}

uint32_t MaskIpv4(char* work, char* out, uint32_t outSize) {
    char tokens[kMaxTokens][kTokenSize] = {};
    char* context = nullptr;
    int count = 0;
    // Only the first four parts are read; later ones may be of any length.
    for (char* token = kelto_strtok_s(work, ".", &context); token != nullptr && count < 4;
         token = kelto_strtok_s(nullptr, ".", &context)) {
        size_t len = strlen(token);
        if (len > 3) return 1;
        memcpy(tokens[count], token, len + 1);
        ++count;
    }
    if (count < 4) return 1;
    kelto_sprintf_s(out, outSize, "%s.%s.%s.%s", tokens[0], "**", "**", tokens[3]);
    return 0;
}

uint32_t MaskIpv6(char* work, char* out, uint32_t outSize) {
    char tokens[kMaxTokens][kTokenSize] = {};
    int count = Tokenise(work, ":", 4, tokens);
    if (count == 8) {
        kelto_sprintf_s(out, outSize, "%s:%s:%s:%s:%s:%s:%s:%s", tokens[0], tokens[1], "****", "****", "****", "****",
                        tokens[6], tokens[7]);
        return 0;
    }
    if (count == 10) {
        kelto_sprintf_s(out, outSize, "%s:%s:%s:%s:%s:%s:%s:%s:%s:%s", tokens[0], tokens[1], "****", "****", "****",
                        "****", tokens[6], tokens[7], tokens[8], tokens[9]);
        return 0;
    }
    return 1;
}

// Appends piece to the result when at least 2 characters of room stay afterwards; false stops the copy.
bool Append(char* out, size_t& used, size_t& room, const char* piece, size_t len) {
    if (len + 2 > room) return false;
    memcpy(out + used, piece, len);
    used += len;
    out[used] = '\0';
    room -= len;
    return true;
}

} // namespace

extern "C" uint32_t kelto_filter_ipaddr_str(const char* pcAddr, char* pcOut, uint32_t ulOutSize) {
    if (pcAddr == nullptr || pcOut == nullptr || ulOutSize < KELTO_MASK_IPADDR_LEN) return 1;
    memset(pcOut, 0, ulOutSize);
    size_t len = strnlen(pcAddr, kMaxAddrLen + 1);
    if (len < 7 || len > kMaxAddrLen) return 1;

    char work[KELTO_MASK_IPADDR_LEN] = {};
    memcpy(work, pcAddr, len);
    if (strchr(work, ':') != nullptr) {
        return len >= 15 ? MaskIpv6(work, pcOut, ulOutSize) : 1;
    }
    if (strchr(work, '.') != nullptr) {
        return len <= 15 ? MaskIpv4(work, pcOut, ulOutSize) : 1;
    }
    return 1;
}

extern "C" uint32_t kelto_filter_setIP_str(const char* pcAddr) {
    if (pcAddr == nullptr || strnlen(pcAddr, kMaxStoredLen + 1) > kMaxStoredLen) return 1;
    kelto_strcpy_s(g_acStoredAddr, sizeof(g_acStoredAddr), pcAddr);
    return 0;
}

extern "C" uint32_t kelto_replace_ipaddr_str(const char* pcText, char** ppcOut, int32_t* plOutLen) {
    if (pcText == nullptr || ppcOut == nullptr || plOutLen == nullptr || pcText[0] == '\0') return 1;
    char stored[KELTO_MASK_IPADDR_LEN] = {};
    kelto_strcpy_s(stored, sizeof(stored), g_acStoredAddr);
    size_t storedLen = strlen(stored);
    char masked[KELTO_MASK_IPADDR_LEN] = {};
    if (storedLen < 7 || kelto_filter_ipaddr_str(stored, masked, sizeof(masked)) != 0) return 1;

    size_t textLen = strlen(pcText);
    char* out = static_cast<char*>(ZORP_MemMallocS(textLen + 100, 0, __LINE__, __FILE__));
    if (out == nullptr) return 1;
    *ppcOut = out;

    size_t used = 0;
    size_t room = textLen + 99;
    size_t maskedLen = strlen(masked);
    const char* rest = pcText;
    bool found = false;
    for (const char* hit = strstr(rest, stored); hit != nullptr; hit = strstr(rest, stored)) {
        found = true;
        if (!Append(out, used, room, rest, static_cast<size_t>(hit - rest)) ||
            !Append(out, used, room, masked, maskedLen)) {
            rest = nullptr;
            break;
        }
        rest = hit + storedLen;
    }
    if (!found) {
        kelto_strcpy_s(out, textLen + 100, pcText);
    } else if (rest != nullptr) {
        Append(out, used, room, rest, strlen(rest));
    }
    *plOutLen = static_cast<int32_t>(strlen(out));
    return 0;
}
