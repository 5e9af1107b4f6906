// The checked plain functions over the SHA-2 and SM3 cores.
#include "hash_internal.h"
#include "sec_error.h"
#include "sec_log.h"

namespace {

// Puts argument checks and logging in front of the SHA-2 and SM3 core functions, for callers that
// hold the hash state themselves and need no heap context. One macro body is expanded per
// algorithm into an init, an update and a final function, which pass valid arguments on to the
// core's set, upd and fin functions. A state has to go through init, then its updates, then final.
// SHA-224 shares its state type and update core with SHA-256, and SHA-384 with SHA-512, so only
// the set and fin functions tell the members of a pair apart.
const uint8_t kEmpty[1] = {0};

}  // namespace

// One family: init checks with "Invalid argument", update and final with "Invalid context".
#define TAMSEC_PLAIN_HASH(name, State, setFn, updFn, finFn, updateDataText)                                 \
    uint32_t tamsec_##name##_init(State* state) {                                                          \
        if (state == nullptr) {                                                                             \
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_" #name "_init: Invalid Context");           \
            return SEC_ERR_INVALID_ARGUMENT;                                                                \
        }                                                                                                   \
        setFn(state);                                                                                       \
        return SEC_SUCCESS;                                                                                 \
    }                                                                                                       \
    uint32_t tamsec_##name##_update(State* state, const uint8_t* data, uint32_t length) {                  \
        if (state == nullptr) {                                                                             \
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_" #name "_update: Invalid Context");         \
            return SEC_CRYPT_ERR_INVALID_CONTEXT;                                                           \
        }                                                                                                   \
        if (data == nullptr && length > 0) {                                                                \
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, updateDataText);                                     \
            return SEC_ERR_INVALID_ARGUMENT;                                                                \
        }                                                                                                   \
        updFn(state, data != nullptr ? data : kEmpty, length);                                              \
        return SEC_SUCCESS;                                                                                 \
    }                                                                                                       \
    uint32_t tamsec_##name##_final(State* state, uint8_t* digest) {                                        \
        if (state == nullptr) {                                                                             \
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_" #name "_final: Invalid Context");          \
            return SEC_CRYPT_ERR_INVALID_CONTEXT;                                                           \
        }                                                                                                   \
        if (digest == nullptr) {                                                                            \
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_" #name "_final: Invalid digest");           \
            return SEC_ERR_INVALID_ARGUMENT;                                                                \
        }                                                                                                   \
        finFn(state, digest);                                                                               \
        return SEC_SUCCESS;                                                                                 \
    }

extern "C" {

// Keep the three calls on one name: tamsec_sha224_init followed by tamsec_sha256_final compiles,
// as the state type is the same, but yields neither digest. Final takes no buffer length, so
// digest must have room for the full result, 28 bytes for SHA-224 and 64 for SHA-512. Null data
// with length 0 is accepted and passed on as kEmpty, while null with length 5 is refused before
// the state is touched. The functions of one expansion all log the same __LINE__, so only the
// message text shows which one failed.
TAMSEC_PLAIN_HASH(sha224, tamsecSha256State, tamsecSha224_set, tamsecSha256_upd, tamsecSha224_fin,
                  "tamsec_sha224_update- Null pucdata ")
TAMSEC_PLAIN_HASH(sha256, tamsecSha256State, tamsecSha256_set, tamsecSha256_upd, tamsecSha256_fin,
                  "tamsec_sha256_update - Null pucdata ")
TAMSEC_PLAIN_HASH(sha384, tamsecSha512State, tamsecSha384_set, tamsecSha512_upd, tamsecSha384_fin,
                  "tamsec_sha384_update - Null pucdata ")
TAMSEC_PLAIN_HASH(sha512, tamsecSha512State, tamsecSha512_set, tamsecSha512_upd, tamsecSha512_fin,
                  "tamsec_sha512_update - Null pucdata ")
TAMSEC_PLAIN_HASH(sm3, tamsecSm3State, tamsecSm3_set, tamsecSm3_upd, tamsecSm3_fin,
                  "tamsec_sm3_update - Null pucdata ")

}  // extern "C"
