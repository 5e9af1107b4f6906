// IEEE 802.16 Dot16KDF, AES-CMAC form: every block is a fresh CMAC tag under the last 16 key bytes.
#include <cstring>

#include "kdf_internal.h"
#include "sec_error.h"
#include "sec_log.h"

using namespace tamsec_kdf;

extern "C" {

// Turns a key and a caller's string into dkLen bytes of AES-CMAC output. dot16kdf_cmac checks its
// arguments, keys a CMAC object and lends it to a record, which hands the work to dot16Derive. The
// record only points to that object, so the object must outlive the derivation and is destroyed
// separately.
void tamsecDot16KdfCmacAes_ctor(tamsecDot16KdfCmacAes* self, tamsecCmacAes* hash) {
    std::memset(self, 0, sizeof(*self));
    self->hash = reinterpret_cast<tamsecHash*>(hash);
}

void tamsecDot16KdfCmacAes_setSsv(tamsecDot16KdfCmacAes* self, const uint8_t* key, uint64_t keyLen) {
    self->keyLen = keyLen < sizeof(self->key) ? keyLen : sizeof(self->key);
    std::memcpy(self->key, key, static_cast<size_t>(self->keyLen));
}

void tamsecDot16KdfCmacAes_setDkLen(tamsecDot16KdfCmacAes* self, uint64_t dkLen) { self->dkLen = dkLen; }

uint32_t tamsecDot16KdfCmacAes_derive(tamsecDot16KdfCmacAes* self, uint8_t* result, const uint8_t* astring,
                                      uint64_t astringLen) {
    dot16Derive(self, false, result, astring, astringLen);
    return SEC_SUCCESS;
}

// Wipes the record only; the hash object stays the caller's to destroy.
void tamsecDot16KdfCmacAes_xtor(tamsecDot16KdfCmacAes* self) { tamsec_cleanseData(self, sizeof(*self)); }

uint32_t dot16kdf_cmac(uint8_t* result, uint64_t dkLen, const uint8_t* key, uint64_t keyLen, const uint8_t* astring,
                       uint64_t astringLen) {
    if (!dot16ValidInput(result, dkLen, key, keyLen, 16, astring)) {
        return TAMSEC_KDF_INVALID_ARGS;
    }
    tamsecCmacAes cmac;
    if (tamsecCmacAes_ctor(&cmac) != 1) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "Memory Allocation Failure");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    const uint8_t rb = 0x87;
    if (tamsecCmacAes_setUp(&cmac, &rb, 1) != 1) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "Memory Allocation Failure");
        // The constructor succeeded, so the object has to be destroyed on this path.
        tamsecCmacAes_xtor(&cmac);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint8_t kin[16];
    // With keyLen 20 this takes bytes 4 to 19. The minimum of 16 checked above keeps the offset
    // from going below zero.
    std::memcpy(kin, key + keyLen - 16, sizeof(kin));
    tamsecCmacAes_setKey(&cmac, kin, sizeof(kin));
    tamsecDot16KdfCmacAes rec;
    // The key went to the CMAC object directly, so the record's own keyLen stays 0.
    tamsecDot16KdfCmacAes_ctor(&rec, &cmac);
    tamsecDot16KdfCmacAes_setDkLen(&rec, dkLen);
    tamsecDot16KdfCmacAes_derive(&rec, result, astring, astringLen);
    tamsec_cleanseData(kin, sizeof(kin));
    tamsecCmacAes_xtor(&cmac);
    tamsecDot16KdfCmacAes_xtor(&rec);
    return SEC_SUCCESS;
}

}  // extern "C"
