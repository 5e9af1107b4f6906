// KDF2 (ISO 18033-2; the ANSI X9.63 and SM2 key derivation): Hash(Z || counter || SharedInfo), counter from 1.
#include <cstring>

#include "sec_common.h"
#include "sec_error.h"
#include "sec_kdf.h"
#include "sec_log.h"

namespace {

// Room for one object of any hash class KDF2 uses.
union KdfHash {
    // The common view of the object: once a constructor has run, derive takes vtbl from here and
    // calls the hash through it.
    tamsecHash base;
    tamsecSha1 sha1;
    tamsecSha256 sha256;
    tamsecSha512 sha512;
    tamsecSm3 sm3;
};

using Rec = tamsecKdf2Sha1;
using Ctor = void (*)(KdfHash*);

// Adapts a typed constructor to the single Ctor signature, so that kHashes can hold constructors
// of different classes in one column.
template <class T, void (*C)(T*)>
void construct(KdfHash* h) {
    C(reinterpret_cast<T*>(h));
}

void ctor(Rec* self) {
    self->dkLen = 0;
    self->ssv = nullptr;
    self->ssvLen = 0;
}

// The record owns its copy of Z. self must have been through ctor, since a non-null ssv is wiped
// and freed first, and z must not point into that old copy. After a failed allocation, or with
// zLen 0, ssv is null and ssvLen is 0.
uint32_t setSsv(Rec* self, const uint8_t* z, uint64_t zLen) {
    // A previous copy is a secret too: wiped over its own length before it goes.
    if (self->ssv != nullptr) {
        tamsec_cleanseData(self->ssv, static_cast<size_t>(self->ssvLen));
        tamsec_free(self->ssv);
        self->ssv = nullptr;
    }
    self->ssvLen = zLen;
    if (zLen == 0) {
        return SEC_SUCCESS;
    }
    void* block = nullptr;
    if (zLen > SIZE_MAX || tamsec_malloc(&block, static_cast<size_t>(zLen)) != 0) {
        self->ssvLen = 0;
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(block, z, static_cast<size_t>(zLen));
    self->ssv = static_cast<uint8_t*>(block);
    return SEC_SUCCESS;
}

// Z goes into h0 once, and for each block a copy of that state in hi takes the counter and
// SharedInfo, so a long Z is not hashed again per block. out must have room for dkLen bytes. With
// dkLen 50 and a 32-byte hash, block 1 gives 32 bytes and block 2 the remaining 18.
uint32_t derive(Rec* self, Ctor make, uint8_t* out, const uint8_t* sharedInfo, uint64_t sharedInfoLen) {
    KdfHash h0;
    KdfHash hi;
    make(&h0);
    make(&hi);
    const tamsecHashVTable* t = h0.base.vtbl;
    if (self->ssvLen > 0) {
        t->append(&h0.base, self->ssv, self->ssvLen);
    }
    uint32_t size = t->hashSize(&h0.base);
    // Holds the largest digest in kHashes, the 64 bytes of SHA-512.
    uint8_t block[64];
    uint64_t written = 0;
    for (uint32_t counter = 1; written < self->dkLen; ++counter) {
        // Overwrites whatever the previous block left in hi, so no reset is needed between blocks.
        t->cpyContext(&hi.base, &h0.base);
        uint8_t c[4];
        // Four bytes, most significant first: counter 1 becomes 00 00 00 01.
        uLong_I2OSP(c, 4, counter);
        t->append(&hi.base, c, sizeof(c));
        if (sharedInfoLen > 0) {
            t->append(&hi.base, sharedInfo, sharedInfoLen);
        }
        t->hash(&hi.base, block);
        uint64_t take = self->dkLen - written < size ? self->dkLen - written : size;
        std::memcpy(out + written, block, static_cast<size_t>(take));
        written += take;
    }
    tamsec_cleanseData(block, sizeof(block));
    t->xtor(&h0.base);
    t->xtor(&hi.base);
    return SEC_SUCCESS;
}

// Leaves the record as ctor does, so it can take a new Z afterwards.
void xtor(Rec* self) {
    if (self->ssv != nullptr) {
        tamsec_cleanseData(self->ssv, static_cast<size_t>(self->ssvLen));
        tamsec_free(self->ssv);
    }
    self->ssv = nullptr;
    self->ssvLen = 0;
    self->dkLen = 0;
}

// z must be given even when its length is 0, while sharedInfo may be null if its length is 0. A
// refusal writes one log line.
bool validInput(const uint8_t* out, uint64_t outLen, const uint8_t* z, const uint8_t* sharedInfo,
                uint64_t sharedInfoLen) {
    if (out == nullptr || outLen == 0 || z == nullptr || (sharedInfo == nullptr && sharedInfoLen != 0)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "Invalid Arguments");
        return false;
    }
    return true;
}

// size is the digest length in bytes; run needs it for its limit before a hash object exists.
struct Kdf2Hash {
    uint32_t cid;
    Ctor make;
    uint32_t size;
};

// Positions matter: KDF2_RECORD and KDF2_SHA1 pick rows by index, so inserting a row in the middle
// would shift them to the wrong hash.
const Kdf2Hash kHashes[] = {
    {CID_SHA1, construct<tamsecSha1, tamsecSha1_ctor>, 20},
    {CID_SHA224, construct<tamsecSha224, tamsecSha224_ctor>, 28},
    {CID_SHA256, construct<tamsecSha256, tamsecSha256_ctor>, 32},
    {CID_SHA384, construct<tamsecSha384, tamsecSha384_ctor>, 48},
    {CID_SHA512, construct<tamsecSha512, tamsecSha512_ctor>, 64},
    {CID_SM3, construct<tamsecSm3, tamsecSm3_ctor>, 32},
};

// The checked run over one hash; allocFailure is the result when the copy of Z cannot be made.
uint32_t run(const Kdf2Hash& h, uint8_t* out, uint64_t outLen, const uint8_t* z, uint64_t zLen,
             const uint8_t* sharedInfo, uint64_t sharedInfoLen, uint32_t allocFailure) {
    // The counter is 32 bits wide: it cannot number more than 2^32 - 1 blocks.
    if (outLen > 0xFFFFFFFFULL * h.size) {
        // For SHA-1 the limit is 4294967295 * 20 = 85899345900 bytes. The refusal comes before any
        // allocation or write to out.
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "Invalid Arguments");
        return TAMSEC_KDF_INVALID_ARGS;
    }
    Rec rec;
    ctor(&rec);
    if (setSsv(&rec, z, zLen) != SEC_SUCCESS) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "Memory Allocation failure");
        xtor(&rec);
        return allocFailure;
    }
    rec.dkLen = outLen;
    derive(&rec, h.make, out, sharedInfo, sharedInfoLen);
    xtor(&rec);
    return SEC_SUCCESS;
}

}  // namespace

extern "C" {

// Gives a record type its functions over the shared helpers; Index ties it to its kHashes row.
// They run neither validInput nor the limit check in run, so their caller must keep those rules,
// and call ctor first, setSsv and setDkLen before derive, and xtor last.
#define KDF2_RECORD(Name, Index)                                                                        \
    void tamsecKdf2##Name##_ctor(tamsecKdf2##Name* self) { ctor(self); }                                \
    uint32_t tamsecKdf2##Name##_setSsv(tamsecKdf2##Name* self, const uint8_t* z, uint64_t zLen) {       \
        return setSsv(self, z, zLen);                                                                   \
    }                                                                                                   \
    uint32_t tamsecKdf2##Name##_setDkLen(tamsecKdf2##Name* self, uint64_t dkLen) {                      \
        self->dkLen = dkLen;                                                                            \
        return SEC_SUCCESS;                                                                             \
    }                                                                                                   \
    uint32_t tamsecKdf2##Name##_derive(tamsecKdf2##Name* self, uint8_t* out, const uint8_t* sharedInfo, \
                                       uint64_t sharedInfoLen) {                                        \
        return derive(self, kHashes[Index].make, out, sharedInfo, sharedInfoLen);                       \
    }                                                                                                   \
    void tamsecKdf2##Name##_xtor(tamsecKdf2##Name* self) { xtor(self); }

KDF2_RECORD(Sha1, 0)
KDF2_RECORD(Sha224, 1)
KDF2_RECORD(Sha256, 2)
KDF2_RECORD(Sha384, 3)
KDF2_RECORD(Sha512, 4)
KDF2_RECORD(SM3, 5)

uint32_t KDF2_SHA1(uint8_t* out, uint64_t outLen, const uint8_t* z, uint64_t zLen, const uint8_t* sharedInfo,
                   uint64_t sharedInfoLen) {
    if (!validInput(out, outLen, z, sharedInfo, sharedInfoLen)) {
        return TAMSEC_KDF_INVALID_ARGS;
    }
    return run(kHashes[0], out, outLen, z, zLen, sharedInfo, sharedInfoLen, SEC_ERR_MEMORY_ALLOCATION_FAILED);
}

uint32_t tamsec_KDF2(uint32_t hashId, uint8_t* out, uint64_t outLen, const uint8_t* z, uint64_t zLen,
                     const uint8_t* sharedInfo, uint64_t sharedInfoLen) {
    if (!validInput(out, outLen, z, sharedInfo, sharedInfoLen)) {
        return TAMSEC_KDF_INVALID_ARGS;
    }
    // SHA-1 goes through its own entry, where a failed copy of Z gives
    // SEC_ERR_MEMORY_ALLOCATION_FAILED; for the other hashes run is told to return
    // TAMSEC_KDF_INVALID_ARGS instead.
    if (hashId == CID_SHA1) {
        return KDF2_SHA1(out, outLen, z, zLen, sharedInfo, sharedInfoLen);
    }
    for (const Kdf2Hash& h : kHashes) {
        if (h.cid == hashId) {
            return run(h, out, outLen, z, zLen, sharedInfo, sharedInfoLen, TAMSEC_KDF_INVALID_ARGS);
        }
    }
    // An id without a row in kHashes ends here with no log line.
    return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
}

}  // extern "C"
