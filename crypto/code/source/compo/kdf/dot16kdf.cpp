// IEEE 802.16 Dot16KDF: the record shared by both forms and the SHA-1 form.
#include <cstring>

#include "kdf_internal.h"
#include "sec_common.h"
#include "sec_error.h"
#include "sec_log.h"

namespace tamsec_kdf {

namespace {

// 8 x dkLen travels in a 32-bit field.
constexpr uint64_t kMaxDkLen = 0xFFFFFFFFULL / 8;

}  // namespace

// The length limit keeps the bit count within 32 bits: the largest accepted dkLen, 536870911,
// gives 4294967288. A null astring is refused even when its length is 0.
bool dot16ValidInput(uint8_t* result, uint64_t dkLen, const uint8_t* key, uint64_t keyLen, uint64_t minKeyLen,
                     const uint8_t* astring) {
    if (dkLen == 0 || dkLen > kMaxDkLen || keyLen < minKeyLen || result == nullptr || key == nullptr ||
        astring == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "Invalid Arguments");
        return false;
    }
    return true;
}

// Each block hashes the index, astring, the output length in bits and the key, in that order. With
// resetEachBlock false, a block starts from whatever state the previous hash call left.
void dot16Derive(tamsecDot16KdfSha1* self, bool resetEachBlock, uint8_t* result, const uint8_t* astring,
                 uint64_t astringLen) {
    tamsecHash* h = self->hash;
    const tamsecHashVTable* t = h->vtbl;
    uint32_t hs = t->hashSize(h);
    if (self->dkLen == 0 || hs == 0) {
        return;  // nothing to derive; (dkLen - 1) / hs would count blocks from 2^64
    }
    uint8_t block[64];
    uint8_t bits[4];
    uLong_I2OSP(bits, 4, static_cast<uint32_t>(8 * self->dkLen));
    uint64_t remaining = self->dkLen;
    // Counts down to index 0 while filling result from its end. For dkLen 50 and a 20-byte hash,
    // blocks 2 and 1 fill bytes 30 to 49 and 10 to 29.
    for (uint64_t i = (self->dkLen - 1) / hs + 1; i-- > 0;) {
        if (resetEachBlock) {
            t->reset(h);
        }
        uint8_t index[4];
        uLong_I2OSP(index, 4, static_cast<uint32_t>(i));
        t->append(h, index, sizeof(index));
        t->append(h, astring, astringLen);
        t->append(h, bits, sizeof(bits));
        if (self->keyLen > 0) {
            t->append(h, self->key, self->keyLen);
        }
        t->hash(h, block);
        uint64_t m = remaining < hs ? remaining : hs;
        // A short block keeps the digest's tail: in that example block 0 has 10 bytes left to fill
        // and supplies its bytes 10 to 19 to the front of result.
        std::memcpy(result + remaining - m, block + hs - m, static_cast<size_t>(m));
        remaining -= m;
    }
    tamsec_cleanseData(block, sizeof(block));
}

}  // namespace tamsec_kdf

using namespace tamsec_kdf;

extern "C" {

// The record borrows the hash, which must outlive every derive call; the record's destructor wipes
// only the record itself.
void tamsecDot16KdfSha1_ctor(tamsecDot16KdfSha1* self, tamsecSha1* hash) {
    std::memset(self, 0, sizeof(*self));
    self->hash = reinterpret_cast<tamsecHash*>(hash);
}

// Input longer than the key field is cut to its leading bytes.
void tamsecDot16KdfSha1_setSsv(tamsecDot16KdfSha1* self, const uint8_t* key, uint64_t keyLen) {
    self->keyLen = keyLen < sizeof(self->key) ? keyLen : sizeof(self->key);
    std::memcpy(self->key, key, static_cast<size_t>(self->keyLen));
}

void tamsecDot16KdfSha1_setDkLen(tamsecDot16KdfSha1* self, uint64_t dkLen) { self->dkLen = dkLen; }

uint32_t tamsecDot16KdfSha1_derive(tamsecDot16KdfSha1* self, uint8_t* result, const uint8_t* astring,
                                   uint64_t astringLen) {
    dot16Derive(self, true, result, astring, astringLen);
    return SEC_SUCCESS;
}

void tamsecDot16KdfSha1_xtor(tamsecDot16KdfSha1* self) { tamsec_cleanseData(self, sizeof(*self)); }

uint32_t dot16kdf_sha1(uint8_t* result, uint64_t dkLen, const uint8_t* key, uint64_t keyLen, const uint8_t* astring,
                       uint64_t astringLen) {
    if (!dot16ValidInput(result, dkLen, key, keyLen, 20, astring)) {
        return TAMSEC_KDF_INVALID_ARGS;
    }
    tamsecSha1 sha1;
    tamsecSha1_ctor(&sha1);
    tamsecDot16KdfSha1 rec;
    tamsecDot16KdfSha1_ctor(&rec, &sha1);
    // Only the last 20 key bytes are used, so a 24-byte key contributes bytes 4 to 23. The minimum
    // of 20 checked above keeps this pointer inside the key.
    tamsecDot16KdfSha1_setSsv(&rec, key + keyLen - 20, 20);
    tamsecDot16KdfSha1_setDkLen(&rec, dkLen);
    tamsecDot16KdfSha1_derive(&rec, result, astring, astringLen);
    // Wipes the key copy held in the record.
    tamsecDot16KdfSha1_xtor(&rec);
    sha1.vtbl->xtor(reinterpret_cast<tamsecHash*>(&sha1));
    return SEC_SUCCESS;
}

}  // extern "C"
