// AES-XCBC-MAC (RFC 3566): the class over an AES encryptor that its context owns, the creator and the CRYPT_xcbc*
// interface.
#include <cstdlib>
#include <cstring>

#include "../cmac/blkmac_iface.h"
#include "../cmac/blkmac_internal.h"
#include "../cmac/cmac_internal.h"
#include "../hash/hash_internal.h"
#include "sec_cmac.h"
#include "sec_error.h"
#include "sec_log.h"

using namespace tamsec_blkmac;

namespace {

Core core(tamsecXcbc* self) { return {self->X, self->Y, &self->fresh, &self->pos, 16}; }

auto encryptor(tamsecXcbc* self) {
    void* cipher = self->cipher;
    return [cipher](uint8_t* block) { kAesEnc.crypt(cipher, block, block, 1); };
}

void slotXtor(tamsecHash* s) { tamsecXcbc_xtor(reinterpret_cast<tamsecXcbc*>(s)); }
uint32_t slotHashSize(const tamsecHash* s) { return tamsecXcbc_hashSize(reinterpret_cast<const tamsecXcbc*>(s)); }
int slotAppend(tamsecHash* s, const uint8_t* d, uint64_t n) {
    return tamsecXcbc_append(reinterpret_cast<tamsecXcbc*>(s), d, n);
}
int slotHash(tamsecHash* s, uint8_t* out) { return tamsecXcbc_hash(reinterpret_cast<tamsecXcbc*>(s), out); }

void deleteXcbc(tamsecXcbc* xcbc) {
    if (xcbc != nullptr) {
        tamsecXcbc_xtor(xcbc);
        tamsec_free(xcbc);
    }
}

void allocFailure() { SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "Xcbc_AES_creat:Memory allocation fail"); }

void destroy(tamsecXcbcCtx** ctx) {
    tamsecXcbcCtx_xtor(*ctx);
    tamsec_free(*ctx);
    *ctx = nullptr;
}

const IfaceTexts kTexts = {"CRYPT_xcbcInit: SEC_ERR_INVALID_ARG", "CRYPT_xcbcInit: SEC_ERR_INVALID_ALGID",
                           "CRYPT_xcbcUpdate - Null Context ", "CRYPT_xcbcUpdate - Null pucdata ",
                           "CRYPT_xcbc - Null pucdata "};

}  // namespace

extern "C" {

constinit const tamsecHashVTable CP_tamsecXcbcVTABLE =
    tamsec_hash::keyedTable(slotXtor, slotHashSize, slotAppend, slotHash);

int tamsecXcbc_ctor(tamsecXcbc* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecXcbcVTABLE;
    self->fresh = -1;
    return 1;
}

int tamsecXcbc_setUp(tamsecXcbc* self, void* aesEncryptor) {
    tamsec_cleanseData(self, sizeof(*self));
    tamsecXcbc_ctor(self);
    self->cipher = aesEncryptor;
    return 1;
}

uint32_t tamsecXcbc_setKey(tamsecXcbc* self, const uint8_t* key, uint64_t length) {
    if (length != 16 || kAesEnc.setKey(self->cipher, key, 16) != 1) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "Wrong Key Size");
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    uint8_t constant[16];
    std::memset(constant, 0x01, sizeof(constant));
    kAesEnc.crypt(self->cipher, self->K1, constant, 1);
    std::memset(constant, 0x02, sizeof(constant));
    kAesEnc.crypt(self->cipher, self->K2, constant, 1);
    std::memset(constant, 0x03, sizeof(constant));
    kAesEnc.crypt(self->cipher, self->K3, constant, 1);
    std::memset(self->X, 0, sizeof(self->X));
    self->pos = 0;
    self->fresh = -1;
    return static_cast<uint32_t>(kAesEnc.setKey(self->cipher, self->K1, 16));
}

int tamsecXcbc_append(tamsecXcbc* self, const uint8_t* data, uint64_t length) {
    absorb(core(self), data, length, encryptor(self));
    return 1;
}

int tamsecXcbc_hash(tamsecXcbc* self, uint8_t* out) {
    finish(core(self), self->K2, self->K3, out, encryptor(self));
    return 1;
}

uint32_t tamsecXcbc_hashSize(const tamsecXcbc*) { return 16; }

void tamsecXcbc_xtor(tamsecXcbc* self) {
    void* cipher = self->cipher;
    tamsec_cleanseData(self, sizeof(*self));
    tamsecXcbc_ctor(self);
    self->cipher = cipher;
}

void tamsecXcbcCtx_ctor(tamsecXcbcCtx* ctx) {
    ctx->pXcbc = nullptr;
    ctx->pCipher = nullptr;
}

void tamsecXcbcCtx_setUp(tamsecXcbcCtx* ctx, tamsecXcbc* xcbc, void* aesEncryptor) {
    if (xcbc == nullptr || aesEncryptor == nullptr) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "tamsecXcbcCtx_setUp: null object");
        std::abort();
    }
    ctx->pXcbc = xcbc;
    ctx->pCipher = aesEncryptor;
}

void tamsecXcbcCtx_xtor(tamsecXcbcCtx* ctx) {
    deleteXcbc(ctx->pXcbc);
    deleteCipher(kAesEnc, ctx->pCipher);
    ctx->pXcbc = nullptr;
    ctx->pCipher = nullptr;
}

uint32_t Xcbc_AES_creat(tamsecXcbcCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(tamsecXcbc)) != 0) {
        allocFailure();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* xcbc = static_cast<tamsecXcbc*>(block);
    tamsecXcbc_ctor(xcbc);
    void* cipher = newCipher(kAesEnc);
    if (cipher == nullptr) {
        allocFailure();
        deleteXcbc(xcbc);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    tamsecXcbc_setUp(xcbc, cipher);
    uint32_t keyed = tamsecXcbc_setKey(xcbc, key, keyLength);
    void* record = nullptr;
    uint32_t rc = keyed == 1 ? SEC_SUCCESS : keyed;
    if (rc == SEC_SUCCESS && tamsec_malloc(&record, sizeof(tamsecXcbcCtx)) != 0) {
        allocFailure();
        rc = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    if (rc != SEC_SUCCESS) {
        deleteXcbc(xcbc);
        deleteCipher(kAesEnc, cipher);
        return rc;
    }
    auto* context = static_cast<tamsecXcbcCtx*>(record);
    tamsecXcbcCtx_ctor(context);
    tamsecXcbcCtx_setUp(context, xcbc, cipher);
    *ctx = context;
    return SEC_SUCCESS;
}

const TAMSEC_XCBC_ROW_S g_xcbc_table[2] = {
    {CID_XCBC_AES, Xcbc_AES_creat},
    {0, nullptr},
};

uint32_t CRYPT_xcbcInit(tamsecXcbcCtx** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength) {
    return ifaceInit(kTexts, g_xcbc_table, ctx, algId, key, keyLength);
}

uint32_t CRYPT_xcbcUpdate(tamsecXcbcCtx* ctx, const uint8_t* data, uint32_t length) {
    return ifaceUpdate(kTexts, ctx, data, length, [](tamsecXcbcCtx* c, const uint8_t* d, uint32_t n) {
        return tamsecXcbc_append(c->pXcbc, d, n);
    });
}

uint32_t CRYPT_xcbcFinal(tamsecXcbcCtx** ctx, uint8_t* mac, uint32_t* macLength) {
    return ifaceFinal(
        ctx, mac, macLength,
        [](tamsecXcbcCtx* c, uint8_t* out) {
            tamsecXcbc_hash(c->pXcbc, out);
            return 16u;
        },
        destroy);
}

uint32_t CRYPT_xcbc(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length,
                    uint8_t* mac, uint32_t* macLength) {
    return ifaceOneShot<tamsecXcbcCtx>(kTexts, algId, key, keyLength, data, length, mac, macLength, CRYPT_xcbcInit,
                                       CRYPT_xcbcUpdate, CRYPT_xcbcFinal, destroy);
}

uint32_t CRYPT_XCBC_size(uint32_t algId) { return algId == CID_XCBC_AES ? 16 : 0; }

uint32_t CRYPT_xcbc_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length,
                       uint8_t* mac, uint32_t* macLength) {
    if (macLength == nullptr || *macLength < 16) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_xcbc_sf: pulDigestLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_xcbc(algId, key, keyLength, data, length, mac, macLength);
}

uint32_t CRYPT_xcbcFinal_sf(tamsecXcbcCtx** ctx, uint8_t* mac, uint32_t* macLength) {
    if (macLength == nullptr || *macLength < 16) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_xcbcFinal_sf: pulLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_xcbcFinal(ctx, mac, macLength);
}

}  // extern "C"
