#pragma once
// What the DRBG sources share: the mechanisms' set-up functions, the known-answer records and logging.
#include <cstddef>
#include <cstdint>

#include "sec_drbg.h"

namespace tamsec_drbg {

// Set up ctx for its type: 1 recognised and ready, 0 recognised but failed, -2 not this mechanism's type.
int ctrInit(TAMSEC_CRYPT_DRBG_S* ctx);
int hashInit(TAMSEC_CRYPT_DRBG_S* ctx);
int hmacInit(TAMSEC_CRYPT_DRBG_S* ctx);

// Passes one output block through the continuous test unless the context is in test mode; false on failure.
bool checkBlock(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* block);

// The block length, strength and input limits of a hash or HMAC mechanism whose digest gives outputLength bytes;
// false (with only the block length set) for a length of 0 or over 64.
bool setDigestLimits(TAMSEC_CRYPT_DRBG_S* ctx, uint32_t outputLength);

struct Bytes {
    const uint8_t* data;
    size_t length;
};

// A known-answer record: the run without prediction resistance, then the run with it.
struct KatRecord {
    int powerUp;
    int32_t type;
    uint32_t flags;
    Bytes entropy, nonce, pers, adin, entropyReseed, adinReseed, adin2, out1, out2;
    Bytes prEntropy, prNonce, prPers, prAdin, prEntropyPr, prAdin2, prEntropyPr2, prOut1, prOut2;
};

extern const KatRecord g_drbg_test[];
extern const size_t g_drbg_test_count;

// Logs at ERROR unless the context is quiet.
void logError(const TAMSEC_CRYPT_DRBG_S* ctx, const char* text);

}  // namespace tamsec_drbg

namespace tamsec_drbg {

// The lock of the default context (made by TAMSEC_CRYPT_enableDrbgMultithread) and whether it exists.
extern TAMSEC_RWLOCK_HANDLE g_RandLock;
extern int g_iRandLockFlag;

// The known-answer test of one record on ctx (quick: the first output only); 1 passed, 0 failed.
int singleKat(TAMSEC_CRYPT_DRBG_S* ctx, const KatRecord& rec, bool quick);
// The error-path checks of one record; 1 passed, 0 failed.
int errorCheck(TAMSEC_CRYPT_DRBG_S* ctx, const KatRecord& rec);

}  // namespace tamsec_drbg
