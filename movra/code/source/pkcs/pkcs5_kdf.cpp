// Password-based key derivation: PBKDF1 and PBKDF2 (RFC 8018) and the PKCS#12 key and IV derivation (RFC 7292
// appendix B). Every buffer that holds derived or password material is wiped before it is released.
#include <cstring>

#include "pkcs_internal.h"
#include "sec_cid.h"
#include "sec_common.h"
#include "sec_hash.h"
#include "sec_hmac.h"
#include "sec_pkcs5.h"
#include "sec_pki_error.h"

namespace movra_pkcs {

uint32_t prfLength(uint32_t prf) {
    switch (prf) {
        case CID_HMAC_MD5:
        case CID_HMAC_SHA1:
        case CID_HMAC_SHA224:
        case CID_HMAC_SHA256:
        case CID_HMAC_SHA384:
        case CID_HMAC_SHA512:
            return CRYPT_HMAC_size(prf);
        default:
            return 0;
    }
}

uint32_t pbkdf2(uint32_t prf, const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                uint32_t saltLength, uint32_t iterations, uint32_t outLength, uint8_t* out, bool legacy) {
    const uint32_t hLen = prfLength(prf);
    SecretBuf block(64);
    SecretBuf u(64);
    SecretBuf first(static_cast<size_t>(saltLength) + 4);
    if (!block.ok() || !u.ok() || !first.ok()) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(first.get(), salt, saltLength);
    uint32_t done = 0;
    for (uint32_t index = 1; done < outLength; ++index) {
        uint8_t* counter = first.get() + saltLength;
        counter[0] = static_cast<uint8_t>(index >> 24);
        counter[1] = static_cast<uint8_t>(index >> 16);
        counter[2] = static_cast<uint8_t>(index >> 8);
        counter[3] = static_cast<uint8_t>(index);
        uint32_t macLength = 64;
        uint32_t r = CRYPT_hmac_sf(prf, password, passwordLength, first.get(), saltLength + 4, u.get(), &macLength);
        if (r != 0) {
            return r;
        }
        std::memcpy(block.get(), u.get(), hLen);
        for (uint32_t i = 1; i < iterations; ++i) {
            macLength = 64;
            r = CRYPT_hmac_sf(prf, password, passwordLength, u.get(), hLen, u.get(), &macLength);
            if (r != 0) {
                return r;
            }
            for (uint32_t k = 0; k < hLen; ++k) {
                block.get()[k] ^= u.get()[k];
            }
        }
        const uint32_t need = outLength - done;
        const uint32_t step = legacy ? (need < 51 ? need : 51) : (need < hLen ? need : hLen);
        // The legacy rule may take more than the HMAC output: the rest of the zeroed 64-byte block.
        std::memcpy(out + done, block.get(), step);
        std::memset(block.get(), 0, 64);
        done += step;
    }
    return 0;
}

namespace {

uint32_t pbkdf1(uint32_t hash, const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                uint32_t saltLength, uint32_t iterations, uint32_t outLength, uint8_t* out) {
    const uint32_t limit = hash == CID_SHA1 ? 20 : hash == CID_MD5 ? 16 : 0;
    if (limit == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (outLength > limit) {
        MOVRA_REPORT(SEC_ERR_INVALID_KEY_LENGTH);
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    SecretBuf joined(static_cast<size_t>(passwordLength) + saltLength);
    SecretBuf t(64);
    if (!joined.ok() || !t.ok()) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(joined.get(), password, passwordLength);
    std::memcpy(joined.get() + passwordLength, salt, saltLength);
    uint32_t length = 64;
    uint32_t r = CRYPT_digest_sf(hash, joined.get(), passwordLength + saltLength, t.get(), &length);
    for (uint32_t i = 1; r == 0 && i < iterations; ++i) {
        length = 64;
        r = CRYPT_digest_sf(hash, t.get(), limit, t.get(), &length);
    }
    if (r != 0) {
        MOVRA_REPORT(r);
        return r;
    }
    std::memcpy(out, t.get(), outLength);
    return 0;
}

// (block + addend + 1) modulo 2^(8v), big-endian, in place.
void addBlock(uint8_t* block, const uint8_t* addend, uint32_t v) {
    uint32_t carry = 1;
    for (uint32_t k = v; k-- > 0;) {
        carry += static_cast<uint32_t>(block[k]) + addend[k];
        block[k] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
}

}  // namespace

}  // namespace movra_pkcs

using namespace movra_pkcs;

extern "C" {

uint32_t PKCS5_deriveKey(uint32_t algId, uint32_t mode, const uint8_t* password, uint32_t passwordLength,
                         const uint8_t* salt, uint32_t saltLength, int32_t iterations, uint32_t outLength,
                         uint8_t* out) {
    if (password == nullptr || salt == nullptr || out == nullptr || outLength == 0 ||
        (iterations > 0 && static_cast<uint32_t>(iterations) > kMaxIterations) || saltLength == 0 ||
        saltLength > kMaxPasswordOrSalt || passwordLength == 0 || passwordLength > kMaxPasswordOrSalt ||
        mode > 1) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t count = iterations <= 0 ? kDefaultIterations : static_cast<uint32_t>(iterations);
    if (mode == 0) {
        return pbkdf1(algId, password, passwordLength, salt, saltLength, count, outLength, out);
    }
    if (outLength > 65535) {
        MOVRA_REPORT(SEC_ERR_INVALID_KEY_LENGTH);
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    if (prfLength(algId) == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = pbkdf2(algId, password, passwordLength, salt, saltLength, count, outLength, out, false);
    if (r != 0 && r != SEC_ERR_MEMORY_ALLOCATION_FAILED) {
        MOVRA_REPORT(r);
    }
    return r;
}

uint32_t PKCS5_p12KeyIVGen(uint32_t hashId, const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                           uint32_t saltLength, uint32_t id, uint32_t iterations, uint32_t outLength,
                           uint8_t* out) {
    if (hashId != CID_SHA1 || password == nullptr || salt == nullptr || out == nullptr || passwordLength == 0 ||
        passwordLength > kMaxPasswordOrSalt || saltLength == 0 || saltLength > kMaxPasswordOrSalt ||
        outLength == 0 || outLength > SEC_getMaxMovraBuffSize() || iterations > kMaxIterations || id < 1 ||
        id > 3) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t count = iterations == 0 ? kDefaultIterations : iterations;
    constexpr uint32_t v = 64;
    constexpr uint32_t u = 20;
    // The password as a BMPString: every byte gets a zero high byte, then a zero terminator of two bytes.
    const size_t bmpLength = 2 * static_cast<size_t>(passwordLength) + 2;
    const size_t sLength = v * ((static_cast<size_t>(saltLength) + v - 1) / v);
    const size_t pLength = v * ((bmpLength + v - 1) / v);
    SecretBuf bmp(bmpLength);
    SecretBuf input(v + sLength + pLength);  // D followed by I = S || P
    SecretBuf a(64);
    SecretBuf b(v);
    if (!bmp.ok() || !input.ok() || !a.ok() || !b.ok()) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    for (uint32_t k = 0; k < passwordLength; ++k) {
        bmp.get()[2 * k + 1] = password[k];
    }
    uint8_t* d = input.get();
    uint8_t* s = d + v;
    uint8_t* p = s + sLength;
    std::memset(d, static_cast<int>(id), v);
    for (size_t k = 0; k < sLength; ++k) {
        s[k] = salt[k % saltLength];
    }
    for (size_t k = 0; k < pLength; ++k) {
        p[k] = bmp.get()[k % bmpLength];
    }
    const size_t iLength = sLength + pLength;
    uint32_t done = 0;
    while (true) {
        uint32_t length = 64;
        uint32_t r = CRYPT_digest_sf(hashId, input.get(), static_cast<uint32_t>(v + iLength), a.get(), &length);
        for (uint32_t i = 1; r == 0 && i < count; ++i) {
            length = 64;
            r = CRYPT_digest_sf(hashId, a.get(), u, a.get(), &length);
        }
        if (r != 0) {
            MOVRA_REPORT(r);
            return r;
        }
        const uint32_t need = outLength - done;
        const uint32_t step = need < u ? need : u;
        if (tamsec_memcpy_s(out + done, need, a.get(), step) != 0) {
            MOVRA_REPORT(SEC_ERR_MEMCPY_OPERATION_FAILED);
            return SEC_ERR_MEMCPY_OPERATION_FAILED;
        }
        done += step;
        if (done >= outLength) {
            return 0;
        }
        for (uint32_t k = 0; k < v; ++k) {
            b.get()[k] = a.get()[k % u];
        }
        for (size_t off = 0; off < iLength; off += v) {
            addBlock(s + off, b.get(), v);
        }
    }
}

}  // extern "C"
