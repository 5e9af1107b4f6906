// CMAC (NIST SP 800-38B) over AES and three-key triple DES: the classes, their contexts and creators, and the
// CRYPT_cmac* interface.
#include <cstdlib>
#include <cstring>

#include "../hash/hash_internal.h"
#include "blkmac_iface.h"
#include "blkmac_internal.h"
#include "cmac_internal.h"
#include "sec_cmac.h"
#include "sec_error.h"
#include "sec_log.h"

namespace tamsec_blkmac {

namespace {

// Computes CMAC tags for two cipher classes with one set of functions on a shared record; the
// method table pointer in the record decides which cipher runs. An object must be constructed,
// given its Rb constant and then keyed, in that order, before data goes in. The interface calls
// wrap such an object in a context: init builds and keys it, update absorbs data, and a successful
// final writes the tag and frees everything. The absorbing and finishing steps come from the
// shared core, which works directly on the fields of the record.
template <class T, void (*Ctor)(T*), void (*Xtor)(T*), uint32_t (*Blk)(const T*),
          int (*SetKey)(T*, const uint8_t*, uint32_t), int (*Crypt)(T*, uint8_t*, const uint8_t*, uint32_t)>
CipherOps makeOps() {
    return {sizeof(T),
            [](void* s) { Ctor(static_cast<T*>(s)); },
            [](void* s) { Xtor(static_cast<T*>(s)); },
            [](const void* s) { return Blk(static_cast<const T*>(s)); },
            [](void* s, const uint8_t* k, uint32_t n) { return SetKey(static_cast<T*>(s), k, n); },
            [](void* s, uint8_t* o, const uint8_t* i, uint32_t c) { return Crypt(static_cast<T*>(s), o, i, c); }};
}

}  // namespace

const CipherOps kAesEnc = makeOps<tamsecSwAesEnc, tamsecSwAesEnc_ctor, tamsecSwAesEnc_xtor, tamsecSwAesEnc_blkSize,
                                  tamsecSwAesEnc_setKey, tamsecSwAesEnc_enc>();
const CipherOps kTripleDesEnc =
    makeOps<tamsecSwTripleDesEnc, tamsecSwTripleDesEnc_ctor, tamsecSwTripleDesEnc_xtor, tamsecSwTripleDesEnc_blkSize,
            tamsecSwTripleDesEnc_setKey, tamsecSwTripleDesEnc_enc>();

// The caller owns the result and must give it back through deleteCipher with the same ops, because
// the raw pointer does not record which engine it holds.
void* newCipher(const CipherOps& ops) {
    void* block = nullptr;
    if (tamsec_malloc(&block, ops.size) != 0) {
        return nullptr;
    }
    ops.ctor(block);
    return block;
}

void deleteCipher(const CipherOps& ops, void* cipher) {
    if (cipher != nullptr) {
        // The engine is torn down while its memory is still owned; the free must come second.
        ops.xtor(cipher);
        tamsec_free(cipher);
    }
}

}  // namespace tamsec_blkmac

using namespace tamsec_blkmac;

namespace {

using Cmac = tamsecCmacAes;

// The table address is the only mark of the class, and anything but the triple DES table selects
// AES. So vtbl must be set before any function here runs.
const CipherOps& opsOf(const Cmac* self) { return self->vtbl == &CP_tamsecCmacTDesVTABLE ? kTripleDesEnc : kAesEnc; }

// Also the tag length: 16 bytes for AES, 8 for triple DES.
uint32_t blockSize(const Cmac* self) { return opsOf(self).blkSize(self->cipher); }

// The core holds pointers into the object, so the temporary may be dropped after a call while X,
// Y, fresh and pos keep their new values.
Core core(Cmac* self) { return {self->X, self->Y, &self->fresh, &self->pos, blockSize(self)}; }

// The closure refers to the static ops table and copies the engine pointer, so it does not depend
// on self, only on the engine staying alive. Input and output are the same block.
auto encryptor(Cmac* self) {
    const CipherOps& ops = opsOf(self);
    void* cipher = self->cipher;
    return [&ops, cipher](uint8_t* block) { ops.crypt(cipher, block, block, 1); };
}

int construct(Cmac* self, const tamsecHashVTable* table) {
    // Zeroing leaves Rb null, which setUp and xtor test before they touch it.
    std::memset(self, 0, sizeof(*self));
    // Must precede newCipher, since opsOf reads vtbl to choose the engine.
    self->vtbl = table;
    self->cipher = newCipher(opsOf(self));
    return self->cipher != nullptr ? 1 : 0;
}

int setUp(Cmac* self, const uint8_t* rb, uint32_t rbLen) {
    // The limit matches the fixed 8-byte buffer below; xtor wipes those same 8 bytes whatever
    // RbLen is.
    if (rbLen > 8) {
        return 0;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, 8) != 0) {
        return 0;
    }
    // The old buffer goes only after the new one is allocated, so running out of memory leaves the
    // former Rb in place.
    if (self->Rb != nullptr) {
        tamsec_free(self->Rb);
    }
    self->Rb = static_cast<uint8_t*>(block);
    std::memcpy(self->Rb, rb, rbLen);
    self->RbLen = rbLen;
    return 1;
}

// One doubling in GF(2^(8 bs)): shift left a bit, fold the carry back with Rb.
void doubleBlock(const Cmac* self, uint8_t* out, const uint8_t* in, uint32_t bs) {
    // Taken before the loop, because the shift drops this bit from the result.
    bool carry = (in[0] & 0x80) != 0;
    for (uint32_t i = 0; i < bs; ++i) {
        // Each byte takes the top bit of its right neighbour, and the last one takes 0. Example: a
        // block starting fb ee gives (0xfb << 1) | (0xee >> 7) = 0xf7 as its first byte.
        out[i] = static_cast<uint8_t>((in[i] << 1) | (i + 1 < bs ? in[i + 1] >> 7 : 0));
    }
    if (carry) {
        for (uint32_t i = 0; i < self->RbLen; ++i) {
            // Rb is aligned to the end of the block: with RbLen 1 and bs 16 only out[15] changes.
            // Example: a last byte 0xde shifts to 0xbc, and 0xbc ^ 0x87 = 0x3b.
            out[bs - self->RbLen + i] ^= self->Rb[i];
        }
    }
}

// Returns 1 on success, not SEC_SUCCESS, and an error code otherwise. setUp must have run before,
// since the subkeys are folded with Rb.
uint32_t setKey(Cmac* self, const uint8_t* key, uint64_t length) {
    const CipherOps& ops = opsOf(self);
    // The range test guards the cast: a length of 0x100000010 would otherwise narrow to 16 and
    // pass as a valid AES key. A refused key leaves the subkeys and the message state as they
    // were.
    if (length == 0 || length > 0xFFFFFFFFULL || ops.setKey(self->cipher, key, static_cast<uint32_t>(length)) != 1) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "Wrong Key Size");
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    uint32_t bs = ops.blkSize(self->cipher);
    uint8_t l[16] = {};
    // Enciphering the all-zero block gives the value both subkeys derive from; with triple DES
    // only the first 8 bytes of l are used.
    ops.crypt(self->cipher, l, l, 1);
    doubleBlock(self, self->K1, l, bs);
    // K2 is the doubling of K1, not of l, so K1 has to be ready first.
    doubleBlock(self, self->K2, self->K1, bs);
    // Whoever knows l can compute K1 and K2, so it must not linger on the stack.
    tamsec_cleanseData(l, sizeof(l));
    // A new key starts a new message.
    std::memset(self->X, 0, sizeof(self->X));
    self->pos = 0;
    // -1 means no data yet, which makes finish pad an empty message; 0 together with pos 0 would
    // mean a complete block is waiting.
    self->fresh = -1;
    return 1;
}

// A block filled exactly stays unenciphered in X until more data or the tag comes, because the
// last block needs a subkey mixed in first.
int append(Cmac* self, const uint8_t* data, uint64_t length) {
    absorb(core(self), data, length, encryptor(self));
    return 1;
}

// K1 closes a message that ends on a block border, K2 a padded one. The object keeps its key and
// is ready for the next message.
int hash(Cmac* self, uint8_t* out) {
    finish(core(self), self->K1, self->K2, out, encryptor(self));
    return 1;
}

void xtor(Cmac* self) {
    if (self->Rb != nullptr) {
        tamsec_cleanseData(self->Rb, 8);
    }
    // Needs vtbl and cipher, so it has to run before the record is wiped.
    deleteCipher(opsOf(self), self->cipher);
    tamsec_free(self->Rb);
    const tamsecHashVTable* table = self->vtbl;
    tamsec_cleanseData(self, sizeof(*self));
    std::memset(self, 0, sizeof(*self));
    // The table survives the wipe, so opsOf still gives the right class for a destroyed object.
    self->vtbl = table;
}

// Slot forms of the class functions.
void slotXtor(tamsecHash* s) { xtor(reinterpret_cast<Cmac*>(s)); }
uint32_t slotHashSize(const tamsecHash* s) { return blockSize(reinterpret_cast<const Cmac*>(s)); }
int slotAppend(tamsecHash* s, const uint8_t* d, uint64_t n) { return append(reinterpret_cast<Cmac*>(s), d, n); }
int slotHash(tamsecHash* s, uint8_t* out) { return hash(reinterpret_cast<Cmac*>(s), out); }

// Builds a keyed CMAC object of one class and its context; nothing is left behind on failure.
uint32_t create(tamsecCmacCtx** ctx, const uint8_t* key, uint32_t keyLength, const tamsecHashVTable* table,
                uint8_t rb) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(Cmac)) != 0) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* cmac = static_cast<Cmac*>(block);
    if (construct(cmac, table) != 1) {
        // Construction fails only when the engine could not be allocated, so the bare record is
        // all there is to free.
        tamsec_free(cmac);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t rc = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    if (setUp(cmac, &rb, 1) == 1) {
        uint32_t keyed = setKey(cmac, key, keyLength);
        // Translates the 1 of setKey into SEC_SUCCESS; other values are already error codes and
        // pass through.
        rc = keyed == 1 ? SEC_SUCCESS : keyed;
    }
    void* record = nullptr;
    if (rc == SEC_SUCCESS && tamsec_malloc(&record, sizeof(tamsecCmacCtx)) != 0) {
        rc = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    if (rc != SEC_SUCCESS) {
        // Reached with a constructed object but no context record, so these two calls release all
        // that was allocated. *ctx has not been written.
        xtor(cmac);
        tamsec_free(cmac);
        return rc;
    }
    auto* context = static_cast<tamsecCmacCtx*>(record);
    tamsecCmacCtx_ctor(context);
    tamsecCmacCtx_setUp(context, cmac);
    *ctx = context;
    return SEC_SUCCESS;
}

// Takes a non-null *ctx; the context owns its CMAC object, so both go together.
void destroy(tamsecCmacCtx** ctx) {
    tamsecCmacCtx_xtor(*ctx);
    tamsec_free(*ctx);
    *ctx = nullptr;
}

// Filled by position, in the field order of IfaceTexts. The trailing blanks are part of the logged
// text.
const IfaceTexts kTexts = {"CRYPT_cmacInit: SEC_ERR_INVALID_ARG", "CRYPT_cmacInit: SEC_ERR_INVALID_ALGID",
                           "CRYPT_cmacUpdate - Null Context ", "CRYPT_cmacUpdate - Null pucdata ",
                           "CRYPT_cmac - Null pucdata "};

}  // namespace

extern "C" {

// Both tables hold the same slots and differ only in address, which is what opsOf and the class
// check in CRYPT_cmacFinal_sf go by. They cannot be merged into one.
constinit const tamsecHashVTable CP_tamsecCmacAesVTABLE =
    tamsec_hash::keyedTable(slotXtor, slotHashSize, slotAppend, slotHash);
constinit const tamsecHashVTable CP_tamsecCmacTDesVTABLE =
    tamsec_hash::keyedTable(slotXtor, slotHashSize, slotAppend, slotHash);

// Stamps out the public functions of one class. Only the constructor differs, by the table it
// installs; the other functions find their cipher through that table.
#define CMAC_CLASS(Name)                                                                                          \
    int tamsecCmac##Name##_ctor(tamsecCmac##Name* self) { return construct(self, &CP_tamsecCmac##Name##VTABLE); } \
    int tamsecCmac##Name##_setUp(tamsecCmac##Name* self, const uint8_t* rb, uint32_t rbLen) {                     \
        return setUp(self, rb, rbLen);                                                                            \
    }                                                                                                             \
    uint32_t tamsecCmac##Name##_setKey(tamsecCmac##Name* self, const uint8_t* key, uint64_t length) {             \
        return setKey(self, key, length);                                                                         \
    }                                                                                                             \
    int tamsecCmac##Name##_append(tamsecCmac##Name* self, const uint8_t* data, uint64_t length) {                 \
        return append(self, data, length);                                                                        \
    }                                                                                                             \
    int tamsecCmac##Name##_hash(tamsecCmac##Name* self, uint8_t* out) { return hash(self, out); }                 \
    uint32_t tamsecCmac##Name##_hashSize(const tamsecCmac##Name* self) { return blockSize(self); }                \
    void tamsecCmac##Name##_xtor(tamsecCmac##Name* self) { xtor(self); }

CMAC_CLASS(Aes)
CMAC_CLASS(TDes)

void tamsecCmacCtx_ctor(tamsecCmacCtx* ctx) { ctx->pCmac = nullptr; }

// Hands ownership of cmac to the context, which later destroys and frees it.
void tamsecCmacCtx_setUp(tamsecCmacCtx* ctx, tamsecCmacAes* cmac) {
    if (cmac == nullptr) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "tamsecCmacCtx_setUp: null object");
        std::abort();
    }
    ctx->pCmac = cmac;
}

void tamsecCmacCtx_xtor(tamsecCmacCtx* ctx) {
    if (ctx->pCmac != nullptr) {
        xtor(ctx->pCmac);
        tamsec_free(ctx->pCmac);
        // Makes a second call harmless.
        ctx->pCmac = nullptr;
    }
}

uint32_t Cmac_AES_creat(tamsecCmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    // 0x87 is the reduction constant for 128-bit blocks.
    return create(ctx, key, keyLength, &CP_tamsecCmacAesVTABLE, 0x87);
}

uint32_t Cmac_TDES_creat(tamsecCmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    // 0x1B is the reduction constant for 64-bit blocks.
    return create(ctx, key, keyLength, &CP_tamsecCmacTDesVTABLE, 0x1B);
}

// The search in ifaceInit stops at the zero id, so a new row belongs before the last one.
const TAMSEC_CMAC_ROW_S g_cmac_table[3] = {
    {CID_CMAC_AES, Cmac_AES_creat},
    {CID_CMAC_TDES, Cmac_TDES_creat},
    {0, nullptr},
};

uint32_t CRYPT_cmacInit(tamsecCmacCtx** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength) {
    return ifaceInit(kTexts, g_cmac_table, ctx, algId, key, keyLength);
}

uint32_t CRYPT_cmacUpdate(tamsecCmacCtx* ctx, const uint8_t* data, uint32_t length) {
    return ifaceUpdate(kTexts, ctx, data, length,
                       [](tamsecCmacCtx* c, const uint8_t* d, uint32_t n) { return append(c->pCmac, d, n); });
}

// Frees the context and nulls the pointer on success; after an argument error the context stays
// usable.
uint32_t CRYPT_cmacFinal(tamsecCmacCtx** ctx, uint8_t* mac, uint32_t* macLength) {
    return ifaceFinal(
        ctx, mac, macLength,
        [](tamsecCmacCtx* c, uint8_t* out) {
            hash(c->pCmac, out);
            return blockSize(c->pCmac);
        },
        destroy);
}

// *macLength is output only here, so the caller must supply room for the whole tag.
uint32_t CRYPT_cmac(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length,
                    uint8_t* mac, uint32_t* macLength) {
    return ifaceOneShot<tamsecCmacCtx>(kTexts, algId, key, keyLength, data, length, mac, macLength, CRYPT_cmacInit,
                                       CRYPT_cmacUpdate, CRYPT_cmacFinal, destroy);
}

uint32_t CRYPT_CMAC_size(uint32_t algId) { return algId == CID_CMAC_AES ? 16 : algId == CID_CMAC_TDES ? 8 : 0; }

uint32_t CRYPT_cmac_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length,
                       uint8_t* mac, uint32_t* macLength) {
    // An unknown algorithm has size 0 and passes this test; CRYPT_cmacInit then refuses it by its
    // id.
    if (macLength == nullptr || *macLength < CRYPT_CMAC_size(algId)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_cmac_sf: pulMacLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_cmac(algId, key, keyLength, data, length, mac, macLength);
}

uint32_t CRYPT_cmacFinal_sf(tamsecCmacCtx** ctx, uint8_t* mac, uint32_t* macLength) {
    bool fits = false;
    if (ctx != nullptr && *ctx != nullptr && (*ctx)->pCmac != nullptr && macLength != nullptr) {
        const void* object = (*ctx)->pCmac;
        // The needed room follows from the class of the object, as the context stores no algorithm
        // id.
        fits = (Object_isKindOf__(object, &CP_tamsecCmacAesVTABLE) == 1 && *macLength >= 16) ||
               (Object_isKindOf__(object, &CP_tamsecCmacTDesVTABLE) == 1 && *macLength >= 8);
    }
    if (!fits) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_cmacFinal_sf: pulLen or context is invalid");
        // The context is not consumed, so the caller can retry with a larger buffer. A null *ctx
        // also ends here, as an argument error instead of the context error of CRYPT_cmacFinal.
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_cmacFinal(ctx, mac, macLength);
}

}  // extern "C"
