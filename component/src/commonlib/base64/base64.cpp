// Base64 coding over the system's one coder (base64code): standard alphabet out, standard and URL-safe alphabets in.
#include "commonlib/qen_base64.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base64code/base64_code.h"
#include "kelto_os_mem.h"

namespace {

// The texts of its callers' peers: the access server's key (sarvo_yelt.cpp), which comes in URL-safe letters, and
// texts handed over with their line breaks or their terminating zero.
constexpr base64code::Rules kRules{std::string_view("\r\n\0", 3), true, false};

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
    base64code::EncodeInto(data, n, out);
    const std::size_t o = base64code::EncodedSize(n);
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
    if (!base64code::Decode(std::string_view(text, n), kRules, [&](uint8_t b) { out[o++] = b; })) {
        ZORP_MemFreeD(out, __LINE__, __FILE__);
        return 0;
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
