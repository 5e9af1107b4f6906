#ifndef VELKARO_TLSTERMS_TLS_TERMS_H
#define VELKARO_TLSTERMS_TLS_TERMS_H
// The TLS terms of every client of the system that sets none of its own, in this one place: the HTTPS client
// (QEN_HTTPS_*), the HTTP transport (kelto_http_*, over libcurl) and the crash reporter's report upload (over
// libcurl) read them. TLS 1.2 and later; forward
// secrecy with AEAD first, for RSA and ECDSA certificates; the static-RSA CBC suites stay behind them for peers
// whose TLS stack offers nothing else. TLS 1.3 suites are the TLS library's own.
#include <cstddef>
#include <cstdint>

#include <array>

namespace tlsterms {

// The lowest version a client offers: TLS 1.2 (its number on the wire); every later one is allowed.
inline constexpr uint16_t kLowestVersion = 0x0303;

// One suite: its number on the wire (IANA) and OpenSSL's name of it.
struct Suite {
    uint16_t id;
    const char* name;
};

// In the order the client prefers them.
inline constexpr Suite kSuites[] = {
    {0xC02B, "ECDHE-ECDSA-AES128-GCM-SHA256"},
    {0xC02F, "ECDHE-RSA-AES128-GCM-SHA256"},
    {0xC02C, "ECDHE-ECDSA-AES256-GCM-SHA384"},
    {0xC030, "ECDHE-RSA-AES256-GCM-SHA384"},
    {0xCCA9, "ECDHE-ECDSA-CHACHA20-POLY1305"},
    {0xCCA8, "ECDHE-RSA-CHACHA20-POLY1305"},
    {0x0035, "AES256-SHA"},
    {0x002F, "AES128-SHA"},
    {0x003C, "AES128-SHA256"},
    {0x003D, "AES256-SHA256"},
};
inline constexpr size_t kSuiteCount = sizeof kSuites / sizeof kSuites[0];

namespace detail {
constexpr size_t length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}
constexpr size_t listLength() {
    size_t n = 0;
    for (const Suite& s : kSuites) n += length(s.name) + 1;
    return n;  // the separators and the terminating zero
}
}  // namespace detail

// The suites as an OpenSSL cipher list, "A:B:...", zero-terminated, for a caller that hands OpenSSL or libcurl a
// list by name.
inline constexpr std::array<char, detail::listLength()> kCipherList = [] {
    std::array<char, detail::listLength()> out{};
    size_t at = 0;
    for (const Suite& s : kSuites) {
        if (at != 0) out[at++] = ':';
        for (size_t i = 0; s.name[i] != '\0'; ++i) out[at++] = s.name[i];
    }
    out[at] = '\0';
    return out;
}();

}  // namespace tlsterms

#endif
