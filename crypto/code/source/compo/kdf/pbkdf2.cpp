// PBKDF2 (RFC 8018) with HMAC-SHA-256, on the plain HMAC-SHA-256 functions.
#include <cstring>

#include "sec_common.h"
#include "sec_hmac.h"
#include "sec_kdf.h"

namespace {

// Stretches a password and salt into dkLen bytes, 32 at a time. keyed prepares one HMAC state from
// the password, the salt is added to a copy of it, and the main loop copies these two states
// instead of keying again. Lengths are 64-bit here but 32-bit in the HMAC functions, so update
// feeds long data in pieces of at most kChunk bytes.
constexpr uint64_t kChunk = 0x40000000;

void update(tamsecHmacSha256Ctx* ctx, const uint8_t* data, uint64_t length) {
    while (length > 0) {
        uint64_t n = length < kChunk ? length : kChunk;
        tamsec_hmac_sha256_update(ctx, data, static_cast<uint32_t>(n));
        data += n;
        length -= n;
    }
}

// HMAC keyed with the password, ready to be copied for every MAC: keying once instead of once per iteration.
void keyed(tamsecHmacSha256Ctx* ctx, const uint8_t* passwd, uint64_t passwdLen) {
    uint8_t digest[32];
    if (passwdLen > 0xFFFFFFFFULL) {
        // HMAC hashes a key longer than a block first; the plain functions take 32-bit lengths.
        tamsecSha256State st;
        tamsecSha256_set(&st);
        tamsecSha256_upd(&st, passwd, passwdLen);
        tamsecSha256_fin(&st, digest);
        tamsec_cleanseData(&st, sizeof(st));
        passwd = digest;
        passwdLen = sizeof(digest);
    }
    static const uint8_t kNone[1] = {0};
    // An empty password may come with a null pointer, so init gets a real address with length 0.
    tamsec_hmac_sha256_init(ctx, passwdLen == 0 ? kNone : passwd, static_cast<uint32_t>(passwdLen));
    tamsec_cleanseData(digest, sizeof(digest));
}

}  // namespace

extern "C" void tamsec_PBKDF2_SHA256(const uint8_t* passwd, uint64_t passwdLen, const uint8_t* salt, uint64_t saltLen,
                                     uint64_t iterations, uint8_t* out, uint64_t dkLen) {
    tamsecHmacSha256Ctx key;
    keyed(&key, passwd, passwdLen);
    tamsecHmacSha256Ctx salted = key;
    update(&salted, salt, saltLen);
    tamsecHmacSha256Ctx work = key;
    uint8_t u[32];
    uint8_t t[32];
    // Blocks count from 1; dkLen must not need more than 2^32 - 1 of them, as the index is cut to
    // 32 bits.
    for (uint64_t i = 1; (i - 1) * 32 < dkLen; ++i) {
        work = salted;
        uint8_t index[4];
        uLong_I2OSP(index, 4, static_cast<uint32_t>(i));
        tamsec_hmac_sha256_update(&work, index, sizeof(index));
        tamsec_hmac_sha256_final(&work, u);
        std::memcpy(t, u, sizeof(t));
        // Starting at 2 makes 0 iterations give the same result as 1.
        for (uint64_t j = 2; j <= iterations; ++j) {
            work = key;
            tamsec_hmac_sha256_update(&work, u, sizeof(u));
            tamsec_hmac_sha256_final(&work, u);
            for (size_t k = 0; k < sizeof(t); ++k) {
                t[k] ^= u[k];
            }
        }
        uint64_t done = (i - 1) * 32;
        // For dkLen 33, block 2 supplies 1 byte.
        uint64_t n = dkLen - done < 32 ? dkLen - done : 32;
        std::memcpy(out + done, t, static_cast<size_t>(n));
    }
    tamsec_cleanseData(&key, sizeof(key));
    tamsec_cleanseData(&salted, sizeof(salted));
    tamsec_cleanseData(&work, sizeof(work));
    tamsec_cleanseData(u, sizeof(u));
    tamsec_cleanseData(t, sizeof(t));
}
