// AES key wrap (RFC 3394, index form of section 2.2).
#include <cstring>

#include "sec_common.h"
#include "sec_kwrap.h"

namespace {

// Wraps and unwraps key data with AES in 8-byte blocks, with an 8-byte integrity value in front.
// The CRYPT_ functions check their arguments, then construct, key, use and destroy a
// tamsecAesKeyWrap on the stack; the _sf forms first check the buffer lengths against n and then
// call the plain ones. The object functions can be called directly in the order ctor, setKey,
// keyWrap or keyUnWrap, xtor. n counts blocks of unwrapped data, so the wrapped form takes 8 * n +
// 8 bytes.
constexpr uint32_t kMaxBlocks = 0x0FFFFFFF;

// The limit on n keeps byte counts within 32 bits: 0x0FFFFFFF blocks are 0x7FFFFFF8 bytes of data
// and 0x80000000 bytes wrapped. Buffer sizes are not known here, so callers of the plain forms
// must get them right.
bool validArgs(uint8_t* output, const uint8_t* kek, uint32_t kekLength, const uint8_t* input, const uint8_t* iv,
               uint32_t n) {
    return kekLength != 0 && n != 0 && n <= kMaxBlocks && output != nullptr && kek != nullptr && input != nullptr &&
           iv != nullptr && (kekLength == 16 || kekLength == 24 || kekLength == 32);
}

void xorCounter(uint8_t* a, uint64_t t) {
    uint8_t encoded[8];
    uLong_I2OSP(encoded, sizeof(encoded), t);
    for (int k = 0; k < 8; ++k) {
        a[k] ^= encoded[k];
    }
}

// Compares without stopping at the first difference.
bool sameIntegrityValue(const uint8_t* a, const uint8_t* b) {
    uint8_t diff = 0;
    for (int k = 0; k < 8; ++k) {
        diff |= static_cast<uint8_t>(a[k] ^ b[k]);
    }
    return diff == 0;
}

}  // namespace

extern "C" {

void tamsecAesKeyWrap_ctor(tamsecAesKeyWrap* self) {
    tamsecSwAesEnc_ctor(&self->stEnc);
    tamsecSwAesDec_ctor(&self->stDec);
}

int tamsecAesKeyWrap_setKey(tamsecAesKeyWrap* self, const uint8_t* kek, uint32_t kekLength) {
    return tamsecSwAesEnc_setKey(&self->stEnc, kek, kekLength) == 1 &&
                   tamsecSwAesDec_setKey(&self->stDec, kek, kekLength) == 1
               ? 1
               : 0;
}

int tamsecAesKeyWrap_keyWrap(tamsecAesKeyWrap* self, uint8_t* output, const uint8_t* input, const uint8_t* iv,
                             uint32_t n) {
    if (n == 0) {
        return 0;
    }
    uint8_t* r = output + 8;
    // The data moves before the integrity value is written, so wrapping in place (input == output)
    // keeps the first block.
    std::memmove(r, input, static_cast<size_t>(n) * 8);
    std::memmove(output, iv, 8);
    uint8_t b[16];
    for (uint64_t t = 1; t <= 6ULL * n; ++t) {
        // One loop makes six passes over the blocks: with n = 2, t runs from 1 to 12 and the block
        // index goes 0, 1, 0, 1 and so on.
        uint8_t* ri = r + ((t - 1) % n) * 8;
        std::memcpy(b, output, 8);
        std::memcpy(b + 8, ri, 8);
        tamsecSwAesEnc_enc(&self->stEnc, b, b, 1);
        std::memcpy(output, b, 8);
        xorCounter(output, t);
        std::memcpy(ri, b + 8, 8);
    }
    tamsec_cleanseData(b, sizeof(b));
    return 1;
}

int tamsecAesKeyWrap_keyUnWrap(tamsecAesKeyWrap* self, uint8_t* output, const uint8_t* input, const uint8_t* iv,
                               uint32_t n) {
    if (n == 0) {
        return 0;
    }
    const size_t bytes = static_cast<size_t>(n) * 8;
    void* block = nullptr;
    // The work is done in a scratch copy, so output is left as it was unless the integrity value
    // matches.
    if (tamsec_malloc(&block, bytes) != 0) {
        return 0;
    }
    auto* r = static_cast<uint8_t*>(block);
    std::memcpy(r, input + 8, bytes);
    uint8_t a[8];
    std::memcpy(a, input, 8);
    uint8_t b[16];
    // Undoes the wrap steps from last to first, so the counter is XORed in before the decryption.
    // With n = 2 the loop starts at t = 12 on block 1.
    for (uint64_t t = 6ULL * n; t >= 1; --t) {
        uint8_t* ri = r + ((t - 1) % n) * 8;
        xorCounter(a, t);
        std::memcpy(b, a, 8);
        std::memcpy(b + 8, ri, 8);
        tamsecSwAesDec_dec(&self->stDec, b, b, 1);
        std::memcpy(a, b, 8);
        std::memcpy(ri, b + 8, 8);
    }
    int ok = sameIntegrityValue(a, iv) ? 1 : 0;
    if (ok == 1) {
        std::memcpy(output, r, bytes);
    }
    // After a mismatch r still holds decrypted bytes, so it is wiped on both outcomes before it is
    // freed.
    tamsec_cleanseData(r, bytes);
    tamsec_free(r);
    tamsec_cleanseData(a, sizeof(a));
    tamsec_cleanseData(b, sizeof(b));
    return ok;
}

void tamsecAesKeyWrap_xtor(tamsecAesKeyWrap* self) {
    tamsecSwAesEnc_xtor(&self->stEnc);
    tamsecSwAesDec_xtor(&self->stDec);
}

uint32_t CRYPT_keyWrap(uint8_t* output, const uint8_t* kek, uint32_t kekLength, const uint8_t* input, const uint8_t* iv,
                       uint32_t n) {
    if (!validArgs(output, kek, kekLength, input, iv, n)) {
        return 0;
    }
    tamsecAesKeyWrap wrap;
    tamsecAesKeyWrap_ctor(&wrap);
    int ok = tamsecAesKeyWrap_setKey(&wrap, kek, kekLength) == 1 &&
             tamsecAesKeyWrap_keyWrap(&wrap, output, input, iv, n) == 1;
    tamsecAesKeyWrap_xtor(&wrap);
    return ok ? 1 : 0;
}

uint32_t CRYPT_keyUnwrap(uint8_t* output, const uint8_t* kek, uint32_t kekLength, const uint8_t* input,
                         const uint8_t* iv, uint32_t n) {
    if (!validArgs(output, kek, kekLength, input, iv, n)) {
        return 0;
    }
    tamsecAesKeyWrap wrap;
    tamsecAesKeyWrap_ctor(&wrap);
    int ok = tamsecAesKeyWrap_setKey(&wrap, kek, kekLength) == 1 &&
             tamsecAesKeyWrap_keyUnWrap(&wrap, output, input, iv, n) == 1;
    tamsecAesKeyWrap_xtor(&wrap);
    return ok ? 1 : 0;
}

uint32_t CRYPT_keyWrap_sf(uint8_t* output, uint32_t outputLength, const uint8_t* kek, uint32_t kekLength,
                          const uint8_t* input, uint32_t inputLength, const uint8_t* iv, uint32_t n) {
    const uint64_t out = outputLength;
    const uint64_t in = inputLength;
    // The sums are done in 64 bits: in 32 bits, 8 * 0x20000002 would wrap to 16 and match a
    // 16-byte input. An output larger than needed is accepted if it is a multiple of 8.
    if (out == 0 || in == 0 || out % 8 != 0 || in % 8 != 0 || in != 8ULL * n || in >= out || out < in + 8 ||
        out < 8ULL * n + 8) {
        return 0;
    }
    return CRYPT_keyWrap(output, kek, kekLength, input, iv, n);
}

uint32_t CRYPT_keyUnwrap_sf(uint8_t* output, uint32_t outputLength, const uint8_t* kek, uint32_t kekLength,
                            const uint8_t* input, uint32_t inputLength, const uint8_t* iv, uint32_t n) {
    const uint64_t out = outputLength;
    const uint64_t in = inputLength;
    // Together these tests leave one output length, exactly 8 * n: for n = 2 the input must be 24
    // bytes and the output 16.
    if (out == 0 || in == 0 || out % 8 != 0 || in % 8 != 0 || out < 8ULL * n || out >= in || in < out + 8 ||
        in != 8ULL * n + 8) {
        return 0;
    }
    return CRYPT_keyUnwrap(output, kek, kekLength, input, iv, n);
}

}  // extern "C"
