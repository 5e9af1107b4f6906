// The exported low-level AES and DES interface over OpenSSL's block functions, and triple-DES CBCM, which OpenSSL 3
// no longer offers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/des.h>

#include <cstdio>
#include <cstring>

#include "engine_internal.h"
#include "sec_error.h"
#include "sec_log.h"

using namespace tamsec_engine;

namespace {

// Puts argument checks, logging and error codes in front of AES and DES block operations. An
// exported call validates its pointers and lengths, logs and returns a code through this helper
// when they are wrong, and otherwise hands the caller's buffers to the cipher and returns 0. The
// schedules are the caller's storage, viewed as OpenSSL's key structures, and must be filled by a
// set-key call first. Chained calls write the advanced IVs back, so a long message can be
// processed in several calls.
uint32_t refuse(uint32_t level, const char* text, uint32_t code) {
    SEC_log(level, __FILE__, __LINE__, "%s", text);
    return code;
}

// Only selects the log level; control returns to the caller with the code. The CBCM calls use
// refuse directly, at the error level.
#define FATAL(text, code) refuse(SEC_LOG_FATAL, text, code)

// The schedule depends on the direction: one expanded for decryption does not serve encryption
// with the same key, nor the reverse.
uint32_t aesSetKey(tamsec_AES_KEY* schedule, const uint8_t* key, uint32_t keyLength, bool encrypt, const char* name) {
    char text[96];
    if (schedule == nullptr || key == nullptr) {
        std::snprintf(text, sizeof(text), "%s: Invalid Argument", name);
        return FATAL(text, SEC_ERR_INVALID_ARGUMENT);
    }
    if (!aesKeyLength(keyLength)) {
        std::snprintf(text, sizeof(text), "%s: Invalid key length", name);
        return FATAL(text, SEC_ERR_INVALID_KEY_LENGTH);
    }
    // The caller's structure is used in place, so its size and alignment must suit OpenSSL's
    // AES_KEY.
    auto* k = reinterpret_cast<AES_KEY*>(schedule);
    // OpenSSL counts key length in bits: 16 bytes become 128.
    int bits = static_cast<int>(keyLength * 8);
    (void)(encrypt ? AES_set_encrypt_key(key, bits, k) : AES_set_decrypt_key(key, bits, k));
    return 0;
}

// The common checks of the one-block and CBC calls.
uint32_t checkBlockArgs(const void* schedule, const void* in, const void* out, const void* iv, bool needIv,
                        uint32_t length, bool needLength, const char* name) {
    char text[96];
    // Tested before the other pointers, so a call with several null arguments reports the context.
    if (schedule == nullptr) {
        std::snprintf(text, sizeof(text), "%s: Invalid Context", name);
        return FATAL(text, SEC_CRYPT_ERR_INVALID_CONTEXT);
    }
    // The two flags switch off checks that do not apply: one-block calls have no IV or length and
    // pass false for both.
    if (in == nullptr || out == nullptr || (needIv && iv == nullptr) || (needLength && length == 0)) {
        std::snprintf(text, sizeof(text), "%s: Invalid Argument", name);
        return FATAL(text, SEC_ERR_INVALID_ARGUMENT);
    }
    return 0;
}

// A length of 40 leaves 8 over for 16-byte blocks and is refused, but passes for 8-byte ones. Zero
// would pass as well, so callers rule it out beforehand.
uint32_t wholeBlocks(uint32_t length, uint32_t block, const char* name) {
    if (length % block != 0) {
        char text[96];
        std::snprintf(text, sizeof(text), "%s: Length is not a multiple of the block size", name);
        return FATAL(text, SEC_ERR_INVALID_ARGUMENT);
    }
    return 0;
}

void xor8(uint8_t* d, const uint8_t* a) {
    for (int i = 0; i < 8; ++i) {
        d[i] ^= a[i];
    }
}

}  // namespace

extern "C" {

// ---- AES ------------------------------------------------------------------------------------------------------

uint32_t tamsec_aes_set_enc_key(tamsec_AES_KEY* schedule, const uint8_t* key, uint32_t keyLength) {
    return aesSetKey(schedule, key, keyLength, true, "tamsec_aes_set_enc_key");
}

uint32_t tamsec_aes_set_dec_key(tamsec_AES_KEY* schedule, const uint8_t* key, uint32_t keyLength) {
    return aesSetKey(schedule, key, keyLength, false, "tamsec_aes_set_dec_key");
}

uint32_t tamsec_aes_encrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out) {
    uint32_t rc = checkBlockArgs(schedule, in, out, nullptr, false, 0, false, "tamsec_aes_encrypt");
    if (rc == 0) {
        AES_encrypt(in, out, reinterpret_cast<const AES_KEY*>(schedule));
    }
    return rc;
}

uint32_t tamsec_aes_decrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out) {
    uint32_t rc = checkBlockArgs(schedule, in, out, nullptr, false, 0, false, "tamsec_aes_decrypt");
    if (rc == 0) {
        AES_decrypt(in, out, reinterpret_cast<const AES_KEY*>(schedule));
    }
    return rc;
}

// The length need not be a whole number of blocks: OpenSSL fills the last one with zeros and
// writes it in full, so 20 bytes of input need 32 bytes of output space. The true length is not
// recorded. iv ends up holding the last ciphertext block.
uint32_t tamsec_aes_cbc_encrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out, uint32_t length,
                                uint8_t* iv) {
    uint32_t rc = checkBlockArgs(schedule, in, out, iv, true, length, true, "tamsec_aes_cbc_encrypt");
    if (rc == 0) {
        AES_cbc_encrypt(in, out, length, reinterpret_cast<const AES_KEY*>(schedule), iv, AES_ENCRYPT);
    }
    return rc;
}

// Needs a schedule from tamsec_aes_set_dec_key. Ciphertext comes in full blocks, so unlike in
// encryption a partial one is an error.
uint32_t tamsec_aes_cbc_decrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out, uint32_t length,
                                uint8_t* iv) {
    uint32_t rc = checkBlockArgs(schedule, in, out, iv, true, length, true, "tamsec_aes_cbc_decrypt");
    if (rc == 0) {
        rc = wholeBlocks(length, 16, "tamsec_aes_cbc_decrypt");
    }
    if (rc == 0) {
        AES_cbc_encrypt(in, out, length, reinterpret_cast<const AES_KEY*>(schedule), iv, AES_DECRYPT);
    }
    return rc;
}

// ---- DES ------------------------------------------------------------------------------------------------------

uint32_t tamsec_des_set_key(tamsec_DES_KEY* schedule, const uint8_t* key, uint32_t keyLength) {
    // One DES schedule serves both directions, hence a single set-key call; the direction is
    // chosen when a block is processed.
    if (schedule == nullptr || key == nullptr) {
        return FATAL("tamsec_des_set_key: Invalid Argument", SEC_ERR_INVALID_ARGUMENT);
    }
    if (keyLength != 8) {
        return FATAL("tamsec_des_set_key: Invalid key length", SEC_ERR_INVALID_KEY_LENGTH);
    }
    desSetKey(schedule, key);
    return 0;
}

uint32_t tamsec_des_ncbc_encrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out, uint32_t length,
                                 uint8_t* iv) {
    uint32_t rc = checkBlockArgs(schedule, in, out, iv, true, length, true, "tamsec_des_ncbc_encrypt");
    if (rc == 0) {
        // This OpenSSL variant updates the IV, which lets calls be chained. A short last block is
        // zero-filled and written whole: 12 bytes in, 16 out. The const_cast is there because the
        // prototype takes a non-const schedule.
        DES_ncbc_encrypt(in, out, length,
                         const_cast<DES_key_schedule*>(reinterpret_cast<const DES_key_schedule*>(schedule)),
                         reinterpret_cast<DES_cblock*>(iv), DES_ENCRYPT);
    }
    return rc;
}

uint32_t tamsec_des_ncbc_decrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out, uint32_t length,
                                 uint8_t* iv) {
    uint32_t rc = checkBlockArgs(schedule, in, out, iv, true, length, true, "tamsec_des_ncbc_decrypt");
    if (rc == 0) {
        rc = wholeBlocks(length, 8, "tamsec_des_ncbc_decrypt");
    }
    if (rc == 0) {
        DES_ncbc_encrypt(in, out, length,
                         const_cast<DES_key_schedule*>(reinterpret_cast<const DES_key_schedule*>(schedule)),
                         reinterpret_cast<DES_cblock*>(iv), DES_DECRYPT);
    }
    return rc;
}

uint32_t tamsec_des_encrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out) {
    uint32_t rc = checkBlockArgs(schedule, in, out, nullptr, false, 0, false, "tamsec_des_encrypt");
    if (rc == 0) {
        desBlock(schedule, in, out, true);
    }
    return rc;
}

uint32_t tamsec_des_decrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out) {
    uint32_t rc = checkBlockArgs(schedule, in, out, nullptr, false, 0, false, "tamsec_des_decrypt");
    if (rc == 0) {
        desBlock(schedule, in, out, false);
    }
    return rc;
}

// ---- Triple-DES CBCM ------------------------------------------------------------------------------------------
// Each block: the mask register m advances by one encryption under ks3; the block, chained as in CBC, then runs
// E(k1), XOR m, D(k2), XOR m, E(k1).

static uint32_t cbcmCheck(const tamsec_DES_KEY* ks1, const tamsec_DES_KEY* ks2, const tamsec_DES_KEY* ks3,
                          const uint8_t* in, int32_t length, const uint8_t* iv1, const uint8_t* iv2, const uint8_t* out,
                          const char* name) {
    char text[96];
    if (ks1 == nullptr || ks2 == nullptr || ks3 == nullptr) {
        std::snprintf(text, sizeof(text), "%s: Invalid Context", name);
        return refuse(SEC_LOG_ERROR, text, SEC_CRYPT_ERR_INVALID_CONTEXT);
    }
    // The length is signed here, so negative values are refused along with zero.
    if (in == nullptr || out == nullptr || iv1 == nullptr || iv2 == nullptr || length <= 0) {
        std::snprintf(text, sizeof(text), "%s: Invalid Argument", name);
        return refuse(SEC_LOG_ERROR, text, SEC_ERR_INVALID_ARGUMENT);
    }
    return 0;
}

uint32_t tamsec_des_ede3_cbcm_encrypt(const tamsec_DES_KEY* ks1, const tamsec_DES_KEY* ks2, const tamsec_DES_KEY* ks3,
                                      const uint8_t* in, int32_t length, uint8_t* iv1, uint8_t* iv2, uint8_t* out) {
    uint32_t rc = cbcmCheck(ks1, ks2, ks3, in, length, iv1, iv2, out, "tamsec_des_ede3_cbcm_encrypt");
    if (rc != 0) {
        return rc;
    }
    uint8_t m[8], chain[8], block[8];
    // Work on copies; the caller's registers are replaced only once the whole run is done.
    std::memcpy(m, iv1, 8);
    std::memcpy(chain, iv2, 8);
    for (int32_t done = 0; done < length; done += 8) {
        // The mask advances before its first use, so the value passed in iv1 is never itself XORed
        // into a block.
        desBlock(ks3, m, m, true);
        // For length 20 the third pass has n = 4: four bytes are copied over a zeroed block, yet
        // eight are written, so out needs 24 bytes.
        int32_t n = length - done < 8 ? length - done : 8;
        std::memset(block, 0, sizeof(block));
        std::memcpy(block, in + done, static_cast<size_t>(n));
        xor8(block, chain);
        desBlock(ks1, block, block, true);
        xor8(block, m);
        desBlock(ks2, block, block, false);
        xor8(block, m);
        desBlock(ks1, block, block, true);
        // The ciphertext just made is what the next block is chained with.
        std::memcpy(chain, block, 8);
        std::memcpy(out + done, block, 8);
    }
    // Returning both registers lets the next call continue the message; only its last call may
    // have a partial block.
    std::memcpy(iv1, m, 8);
    std::memcpy(iv2, chain, 8);
    tamsec_cleanseData(m, sizeof(m));
    tamsec_cleanseData(block, sizeof(block));
    return 0;
}

uint32_t tamsec_des_ede3_cbcm_decrypt(const tamsec_DES_KEY* ks1, const tamsec_DES_KEY* ks2, const tamsec_DES_KEY* ks3,
                                      const uint8_t* in, int32_t length, uint8_t* iv1, uint8_t* iv2, uint8_t* out) {
    uint32_t rc = cbcmCheck(ks1, ks2, ks3, in, length, iv1, iv2, out, "tamsec_des_ede3_cbcm_decrypt");
    if (rc == 0 && length % 8 != 0) {
        rc = refuse(SEC_LOG_ERROR, "tamsec_des_ede3_cbcm_decrypt: Length is not a multiple of the block size",
                    SEC_ERR_INVALID_ARGUMENT);
    }
    if (rc != 0) {
        return rc;
    }
    uint8_t m[8], chain[8], block[8], cipher[8];
    std::memcpy(m, iv1, 8);
    std::memcpy(chain, iv2, 8);
    for (int32_t done = 0; done < length; done += 8) {
        // The mask is encrypted here too, not decrypted: both directions must step through the
        // same sequence of masks.
        desBlock(ks3, m, m, true);
        // The ciphertext is kept aside because it becomes the next chain value, and out may be the
        // same buffer as in.
        std::memcpy(cipher, in + done, 8);
        // Undoes the encryption from the outside in: D(k1), XOR m, E(k2), XOR m, D(k1), then the
        // chaining.
        desBlock(ks1, cipher, block, false);
        xor8(block, m);
        desBlock(ks2, block, block, true);
        xor8(block, m);
        desBlock(ks1, block, block, false);
        xor8(block, chain);
        std::memcpy(chain, cipher, 8);
        std::memcpy(out + done, block, 8);
    }
    std::memcpy(iv1, m, 8);
    std::memcpy(iv2, chain, 8);
    tamsec_cleanseData(m, sizeof(m));
    tamsec_cleanseData(block, sizeof(block));
    return 0;
}

}  // extern "C"
