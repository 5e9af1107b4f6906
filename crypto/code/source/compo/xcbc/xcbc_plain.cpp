// AES-XCBC over a caller's record, with the RFC 4434 key rules (keys of any length), on OpenSSL's AES.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "../cmac/blkmac_internal.h"
#include "sec_cmac.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace {

// The record's key schedule is OpenSSL's AES_KEY laid out field by field, so the header needs no OpenSSL.
static_assert(sizeof(AES_KEY) == sizeof(uint32_t) * 61);
// The offsetof below is only dependable on a standard-layout type, and so is the cast in
// schedule(), which needs the fields in memory in the order they are declared.
static_assert(std::is_standard_layout_v<tamsecAesXcbcState>);
// AES_KEY holds 60 words of round keys, 4 x (14 + 1) for the longest key, and then the round
// count. So rounds must sit exactly 240 bytes after rdKey, or AES_encrypt would read its count
// from another field.
static_assert(offsetof(tamsecAesXcbcState, rounds) == offsetof(tamsecAesXcbcState, rdKey) + sizeof(uint32_t) * 60);

// A view of the record's own memory, not a copy: whatever OpenSSL writes through it stays in the
// record for later calls.
AES_KEY* schedule(tamsecAesXcbcState* s) { return reinterpret_cast<AES_KEY*>(s->rdKey); }

// fresh and pos go in by address, so progress through a message is kept in the record between one
// update and the next.
tamsec_blkmac::Core core(tamsecAesXcbcState* s) { return {s->X, s->Y, &s->fresh, &s->pos, 16}; }

// The callable holds only the pointer, so the record must outlive it. It encrypts in place under
// whichever key is scheduled at the time of the call.
auto encryptor(tamsecAesXcbcState* s) {
    return [s](uint8_t* block) { AES_encrypt(block, block, schedule(s)); };
}

// RFC 3566 keying from a 16-byte key.
void keyWith(tamsecAesXcbcState* s, const uint8_t* key) {
    // The caller's key is scheduled only to derive K1, K2 and K3 from three constant blocks.
    AES_set_encrypt_key(key, 128, schedule(s));
    uint8_t constant[16];
    std::memset(constant, 0x01, sizeof(constant));
    AES_encrypt(constant, s->K1, schedule(s));
    std::memset(constant, 0x02, sizeof(constant));
    AES_encrypt(constant, s->K2, schedule(s));
    std::memset(constant, 0x03, sizeof(constant));
    AES_encrypt(constant, s->K3, schedule(s));
    // K1 replaces the caller's key as the message key. This has to come last: K2 and K3 are
    // encrypted under the same schedule, and would come out wrong once it was overwritten.
    AES_set_encrypt_key(s->K1, 128, schedule(s));
    s->fresh = -1;
    s->pos = 0;
}

}  // namespace

extern "C" {

uint32_t tamsec_aes_xcbc_init(tamsecAesXcbcState* state, const uint8_t* key, uint32_t keyLength) {
    if (state == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_aes_xcbc_init: Null Context ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    if (key == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_aes_xcbc_init: SEC_ERR_INVALID_ARG");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (keyLength == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_aes_xcbc_init: invalid key length");
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    // Any unfinished message or earlier key in the record is dropped, so one record can be keyed
    // again and again.
    std::memset(state, 0, sizeof(*state));
    state->fresh = -1;
    // The zeros serve twice: as the padding of a short key and as the all-zero key that compresses
    // a long one.
    uint8_t k[16] = {};
    if (keyLength == 16) {
        std::memcpy(k, key, 16);
    } else if (keyLength < 16) {
        // A 10-byte key becomes those 10 bytes followed by 6 zeros.
        std::memcpy(k, key, keyLength);
    } else {
        // A long key is first compressed by XCBC-MAC under the all-zero key.
        tamsecAesXcbcState temporary;
        std::memset(&temporary, 0, sizeof(temporary));
        keyWith(&temporary, k);
        tamsec_blkmac::absorb(core(&temporary), key, keyLength, encryptor(&temporary));
        // The 16-byte MAC of the long key lands in k, which keyWith has already used up as the
        // zero key. From here a 20-byte key is treated as a 16-byte one.
        tamsec_blkmac::finish(core(&temporary), temporary.K2, temporary.K3, k, encryptor(&temporary));
        tamsec_cleanseData(&temporary, sizeof(temporary));
    }
    // All three key lengths meet here with exactly 16 bytes in k.
    keyWith(state, k);
    tamsec_cleanseData(k, sizeof(k));
    return SEC_SUCCESS;
}

uint32_t tamsec_aes_xcbc_update(tamsecAesXcbcState* state, const uint8_t* data, uint32_t length) {
    if (state == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_aes_xcbc_update - Null Context ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    // A null pointer is accepted with length 0, as an empty piece of the message; with any other
    // length it is an error.
    if (data == nullptr) {
        if (length == 0) {
            return SEC_SUCCESS;
        }
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_aes_xcbc_update - Null pucdata ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsec_blkmac::absorb(core(state), data, length, encryptor(state));
    return SEC_SUCCESS;
}

uint32_t tamsec_aes_xcbc_final(tamsecAesXcbcState* state, uint8_t* mac) {
    if (state == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_aes_xcbc_final: Null Context");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    if (mac == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_aes_xcbc_final: SEC_ERR_INVALID_ARG");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Both subkeys are handed over because RFC 3566 mixes K2 into a complete last block and K3
    // into a padded one.
    tamsec_blkmac::finish(core(state), state->K2, state->K3, mac, encryptor(state));
    return SEC_SUCCESS;
}

}  // extern "C"
