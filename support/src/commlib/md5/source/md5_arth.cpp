// MD5 as in RFC 1321: the same padding and the same context layout as the reference code.
#include <cstring>

#include "publiclib/zorp_md5.h"

namespace {

constexpr uint8_t kPadding[64] = {0x80};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void step(uint32_t& a, uint32_t f, uint32_t x, uint32_t t, int s, uint32_t b) {
    a = rotl(a + f + x + t, s) + b;
}

void transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) | (uint32_t(block[4 * i + 2]) << 16) |
               (uint32_t(block[4 * i + 3]) << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    static constexpr int s1[4] = {7, 12, 17, 22}, s2[4] = {5, 9, 14, 20}, s3[4] = {4, 11, 16, 23},
                         s4[4] = {6, 10, 15, 21};
    static constexpr uint32_t t[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        int s;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
            s = s1[i % 4];
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
            s = s2[i % 4];
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            s = s3[i % 4];
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            s = s4[i % 4];
        }
        step(a, f, x[g], t[i], s, b);
        // Rotate the roles: (a, b, c, d) becomes (d, a, b, c).
        uint32_t tmp = d;
        d = c;
        c = b;
        b = a;
        a = tmp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);
}

}  // namespace

extern "C" void ZORP_MD5_Init(ZORP_MD5_CTX* context) {
    if (context == nullptr) {
        return;
    }
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

extern "C" void ZORP_MD5_Update(ZORP_MD5_CTX* context, const void* data, uint32_t length) {
    if (context == nullptr || (data == nullptr && length != 0)) {
        return;
    }
    const auto* input = static_cast<const uint8_t*>(data);
    uint32_t index = (context->count[0] >> 3) & 0x3Fu;
    uint32_t bitsLow = length << 3;
    context->count[0] += bitsLow;
    if (context->count[0] < bitsLow) {
        ++context->count[1];
    }
    context->count[1] += length >> 29;

    uint32_t partLen = 64 - index;
    uint32_t i = 0;
    if (length >= partLen) {
        std::memcpy(&context->buffer[index], input, partLen);
        transform(context->state, context->buffer);
        for (i = partLen; i + 63 < length; i += 64) {
            transform(context->state, &input[i]);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(&context->buffer[index], &input[i], length - i);
    }
}

extern "C" void ZORP_MD5_Final(uint8_t digest[16], ZORP_MD5_CTX* context) {
    if (context == nullptr) {
        return;
    }
    uint8_t bits[8];
    for (int i = 0; i < 8; ++i) {
        bits[i] = static_cast<uint8_t>(context->count[i / 4] >> (8 * (i % 4)));
    }
    uint32_t index = (context->count[0] >> 3) & 0x3Fu;
    uint32_t padLen = (index < 56) ? (56 - index) : (120 - index);
    ZORP_MD5_Update(context, kPadding, padLen);
    ZORP_MD5_Update(context, bits, 8);
    if (digest != nullptr) {
        for (int i = 0; i < 16; ++i) {
            digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (8 * (i % 4)));
        }
    }
    // A volatile walk, so the wipe is not dropped as a dead store.
    volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(context);
    for (size_t i = 0; i < sizeof *context; ++i) {
        p[i] = 0;
    }
}
