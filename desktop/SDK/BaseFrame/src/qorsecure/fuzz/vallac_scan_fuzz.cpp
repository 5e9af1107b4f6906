// Scans fuzzed text with a fixed set of formats, then uses it as a format with harmless arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qorsecure/securec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int i = 0;
    long l = 0;
    double d = 0;
    float f = 0;
    void* p = nullptr;
    char s[8];
    char set[4];
    wchar_t w[4];
    int n = 0;
    (void)sscanf_s(text.c_str(), "%d %s %[a-z0-9-] %lf", &i, s, 8u, set, 4u, &d);
    (void)sscanf_s(text.c_str(), "%i%n %ld %p %f", &i, &n, &l, &p, &f);
    (void)sscanf_s(text.c_str(), "%3c%%%ls%[^]", s, 3u, w, 4u, set, 4u);
    // Only formats without string conversions, and with fewer directives than there are arguments of each
    // kind, are safe to run with made-up arguments.
    size_t directives = 0;
    for (char ch : text) {
        directives += ch == '%' ? 1 : 0;
    }
    if (directives <= 6 && text.find_first_of("sSZn*cC") == std::string::npos) {
        char out[64];
        (void)snprintf_s(out, sizeof out, 20, text.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 1.0, 2.5, -3.5, 1e300, 0.0,
                         -0.0, 1e-300, 7.0);
    }
    return 0;
}
