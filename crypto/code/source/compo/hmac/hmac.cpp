// HMAC (RFC 2104): the classes, the interface by algorithm identifier and the plain functions.
#include <cstring>

#include "../hash/hash_internal.h"
#include "sec_error.h"
#include "sec_hmac.h"
#include "sec_log.h"

using namespace tamsec_hash;

namespace {

// Upper bound of blockSizeOf, for the key buffers in setKey. A hash with a larger block would
// overrun them unless this grows too.
constexpr size_t kMaxBlock = 128;
// Holds the longest digest here, the 64 bytes of SHA-512.
constexpr size_t kMaxDigest = 64;

// Room for an object of any hash class.
union AnyHash {
    // Gives access to the vtable pointer whichever class the object is, so the code below can set
    // the class at run time.
    tamsecHash base;
    tamsecMd4 md4;
    tamsecMd5 md5;
    tamsecSha1 sha1;
    tamsecSha256 sha256;
    tamsecSha512 sha512;
    tamsecSm3 sm3;
};

// Told from the identity of the vtable, since the table itself has no entry for it. A further hash
// with 128-byte blocks must be added here, or its keys would be padded to 64.
uint32_t blockSizeOf(const tamsecHashVTable* table) {
    return table == &CP_tamsecSha384VTABLE || table == &CP_tamsecSha512VTABLE ? 128 : 64;
}

// Returns an object in its initial state, or null when memory runs out. The vtable is set before
// reset, and the size is that of the largest class, so one allocation fits any table. Release with
// deleteHash.
tamsecHash* newHash(const tamsecHashVTable* table) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(AnyHash)) != 0) {
        return nullptr;
    }
    auto* hash = static_cast<tamsecHash*>(block);
    hash->vtbl = table;
    table->reset(hash);
    return hash;
}

void deleteHash(tamsecHash* hash) {
    if (hash != nullptr) {
        // The destructor comes before the free because these states have taken in key material;
        // for SM3 it wipes the state.
        hash->vtbl->xtor(hash);
        tamsec_free(hash);
    }
}

// Returns 1 with both hashes ready but no key taken in, or 0 with nothing left allocated. After a
// 0 the caller frees the object itself and doesn't run xtor on it.
int construct(tamsecHmac* self, const tamsecHashVTable* hmacTable, const tamsecHashVTable* hashTable) {
    self->vtbl = hmacTable;
    self->inner = newHash(hashTable);
    if (self->inner == nullptr) {
        return 0;
    }
    self->outer = newHash(hashTable);
    if (self->outer == nullptr) {
        // No key has reached this hash yet, so it is given back without its destructor.
        tamsec_free(self->inner);
        self->inner = nullptr;
        return 0;
    }
    return 1;
}

// Leaves inner and outer each one block into their message, with the padded key taken in. Both
// must be in their initial state on entry, because the pads are appended to whatever they already
// hold.
void setKey(tamsecHmac* self, const uint8_t* key, uint64_t length) {
    const tamsecHashVTable* table = self->inner->vtbl;
    uint32_t block = blockSizeOf(table);
    uint8_t k0[kMaxBlock] = {};
    // A key longer than a block is replaced by its digest. With SHA-256 a 100-byte key becomes 32
    // bytes of digest and 32 zeros, while a key of exactly 64 bytes is used as it is.
    if (length > block) {
        AnyHash digest;
        digest.base.vtbl = table;
        table->reset(&digest.base);
        table->append(&digest.base, key, length);
        table->hash(&digest.base, k0);
        table->xtor(&digest.base);
    } else if (length > 0) {
        // Skipped for an empty key, whose pointer may be null; k0 then stays all zero.
        std::memcpy(k0, key, static_cast<size_t>(length));
    }
    uint8_t pad[kMaxBlock];
    for (uint32_t i = 0; i < block; ++i) {
        // Goes over the whole block, zero fill included. A key byte 0x0b becomes 0x3d here and
        // 0x57 in the outer pad; a fill byte becomes 0x36 and 0x5c.
        pad[i] = static_cast<uint8_t>(k0[i] ^ 0x36);
    }
    table->append(self->inner, pad, block);
    for (uint32_t i = 0; i < block; ++i) {
        pad[i] = static_cast<uint8_t>(k0[i] ^ 0x5c);
    }
    table->append(self->outer, pad, block);
    // Both buffers can be turned back into the key, so they are wiped on the way out.
    tamsec_cleanseData(k0, sizeof(k0));
    tamsec_cleanseData(pad, sizeof(pad));
}

// Message data goes to the inner hash alone; the outer one waits for the inner digest.
int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    tamsecHash* inner = reinterpret_cast<tamsecHmac*>(self)->inner;
    return inner->vtbl->append(inner, data, length);
}

uint32_t hashSize(const tamsecHash* self) {
    const tamsecHash* inner = reinterpret_cast<const tamsecHmac*>(self)->inner;
    return inner->vtbl->hashSize(inner);
}

// Uses out as scratch: the inner digest is written there, fed to the outer hash and then
// overwritten by the MAC. So out needs room for a full digest. Both hashes are finished
// afterwards, and another MAC needs an object keyed afresh.
int hash(tamsecHash* self, uint8_t* out) {
    auto* hmac = reinterpret_cast<tamsecHmac*>(self);
    uint32_t size = hmac->inner->vtbl->hashSize(hmac->inner);
    hmac->inner->vtbl->hash(hmac->inner, out);
    hmac->outer->vtbl->append(hmac->outer, out, size);
    hmac->outer->vtbl->hash(hmac->outer, out);
    return 1;
}

// Releases the two hashes but not self, which belongs to the caller. With the pointers cleared a
// second call does nothing. It needs hashes that came from newHash, as deleteHash gives them back
// to the allocator.
void xtor(tamsecHash* self) {
    auto* hmac = reinterpret_cast<tamsecHmac*>(self);
    deleteHash(hmac->inner);
    deleteHash(hmac->outer);
    hmac->inner = nullptr;
    hmac->outer = nullptr;
}

// Builds a keyed HMAC object and its context.
uint32_t create(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength, uint32_t cid, int (*ctor)(tamsecHmac*),
                void (*keyFn)(tamsecHmac*, const uint8_t*, uint64_t)) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(tamsecHmac)) != 0) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* hmac = static_cast<tamsecHmac*>(block);
    if (ctor(hmac) != 1) {
        // A failed constructor has already cleaned up after itself, so the bare object is all that
        // is left to free.
        tamsec_free(hmac);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    keyFn(hmac, key, keyLength);
    void* record = nullptr;
    if (tamsec_malloc(&record, sizeof(tamsecHmacCtx)) != 0) {
        // By now the hashes hold the key, so the object goes through its destructor before it is
        // freed.
        hmac->vtbl->xtor(reinterpret_cast<tamsecHash*>(hmac));
        tamsec_free(hmac);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* context = static_cast<tamsecHmacCtx*>(record);
    // The context constructor clears both fields, so it has to run before the object and the
    // algorithm are filled in. The caller's pointer is written last: on failure it keeps its old
    // value.
    tamsecHmacCtx_ctor(context);
    tamsecHmacCtx_setUp(context, hmac);
    context->uiAlgId = cid;
    *ctx = context;
    return SEC_SUCCESS;
}

// Stands in for a null pointer when the length is 0, so that the hash functions always get an
// address.
const uint8_t kEmpty[1] = {0};

// The plain functions over one core.
template <class State, void (*Set)(State*), void (*Upd)(State*, const uint8_t*, uint64_t),
          void (*Fin)(State*, uint8_t*), uint32_t Block, uint32_t Size>
struct Plain {
    // Two bare states without vtable or allocation. The functions of TAMSEC_HMAC_PLAIN_DEF
    // reinterpret the public context as this, so the public type must be large enough and suitably
    // aligned.
    struct Ctx {
        State inner;
        State outer;
    };
    // The same keying as setKey, but with sizes fixed at compile time. Arguments are checked
    // before the context is touched, so a refused call leaves it as it was.
    static uint32_t init(Ctx* ctx, const uint8_t* key, uint32_t keyLength) {
        if (ctx == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "HMAC_EX_(init) - Null Context ");
            return SEC_CRYPT_ERR_INVALID_CONTEXT;
        }
        if (key == nullptr && keyLength > 0) {
            return SEC_ERR_INVALID_ARGUMENT;
        }
        uint8_t k0[Block] = {};
        // For SHA-384 a key above 128 bytes is cut to its 48-byte digest, and the other 80 bytes
        // of k0 stay zero.
        if (keyLength > Block) {
            State digest;
            Set(&digest);
            Upd(&digest, key, keyLength);
            Fin(&digest, k0);
            // This state has processed the key and lives on the stack, so it is wiped as well.
            tamsec_cleanseData(&digest, sizeof(digest));
        } else if (keyLength > 0) {
            std::memcpy(k0, key, keyLength);
        }
        uint8_t pad[Block];
        // Both states start anew whatever the context held, so init also serves to key a used
        // context again.
        Set(&ctx->inner);
        Set(&ctx->outer);
        for (uint32_t i = 0; i < Block; ++i) {
            pad[i] = static_cast<uint8_t>(k0[i] ^ 0x36);
        }
        Upd(&ctx->inner, pad, Block);
        for (uint32_t i = 0; i < Block; ++i) {
            pad[i] = static_cast<uint8_t>(k0[i] ^ 0x5c);
        }
        Upd(&ctx->outer, pad, Block);
        tamsec_cleanseData(k0, sizeof(k0));
        tamsec_cleanseData(pad, sizeof(pad));
        return SEC_SUCCESS;
    }
    // Null data with length 0 is a valid empty update and goes on with kEmpty.
    static uint32_t update(Ctx* ctx, const uint8_t* data, uint32_t length) {
        if (ctx == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "HMAC_EX_(update) - Null Context ");
            return SEC_CRYPT_ERR_INVALID_CONTEXT;
        }
        if (data == nullptr && length > 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "HMAC_EX_(update) - Null data ");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        Upd(&ctx->inner, data != nullptr ? data : kEmpty, length);
        return SEC_SUCCESS;
    }
    static uint32_t final(Ctx* ctx, uint8_t* mac) {
        if (ctx == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "HMAC_EX_(final) - Null Context ");
            return SEC_CRYPT_ERR_INVALID_CONTEXT;
        }
        if (mac == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "HMAC_EX_(final) - invalid argument ");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        // The inner digest stays in a local buffer, so mac receives nothing but the finished MAC,
        // and the buffer is wiped at the end.
        uint8_t inner[kMaxDigest];
        Fin(&ctx->inner, inner);
        // Size, not the buffer's length: for SHA-224, 28 of the 64 bytes were written, and taking
        // more would give a wrong MAC.
        Upd(&ctx->outer, inner, Size);
        Fin(&ctx->outer, mac);
        tamsec_cleanseData(inner, sizeof(inner));
        return SEC_SUCCESS;
    }
};

using PlainSha224 = Plain<tamsecSha256State, tamsecSha224_set, tamsecSha256_upd, tamsecSha224_fin, 64, 28>;
using PlainSha256 = Plain<tamsecSha256State, tamsecSha256_set, tamsecSha256_upd, tamsecSha256_fin, 64, 32>;
using PlainSha384 = Plain<tamsecSha512State, tamsecSha384_set, tamsecSha512_upd, tamsecSha384_fin, 128, 48>;
using PlainSha512 = Plain<tamsecSha512State, tamsecSha512_set, tamsecSha512_upd, tamsecSha512_fin, 128, 64>;
using PlainSm3 = Plain<tamsecSm3State, tamsecSm3_set, tamsecSm3_upd, tamsecSm3_fin, 64, 32>;

}  // namespace

// Defines the vtable and the typed functions for one hash. All of them lead to the same shared
// functions above, and the difference lies in the hash table given to construct. constinit makes
// the compiler refuse a table that would need code at start-up, so other static objects can rely
// on it.
#define TAMSEC_HMAC_CLASS_DEF(Name)                                                                          \
    constinit const tamsecHashVTable CP_tamsecHmac##Name##VTABLE = keyedTable(xtor, hashSize, append, hash); \
    int tamsecHmac##Name##_ctor(tamsecHmac* self) {                                                          \
        return construct(self, &CP_tamsecHmac##Name##VTABLE, &CP_tamsec##Name##VTABLE);                      \
    }                                                                                                        \
    void tamsecHmac##Name##_setKey(tamsecHmac* self, const uint8_t* key, uint64_t length) {                  \
        setKey(self, key, length);                                                                           \
    }                                                                                                        \
    int tamsecHmac##Name##_append(tamsecHmac* self, const uint8_t* data, uint64_t length) {                  \
        return append(reinterpret_cast<tamsecHash*>(self), data, length);                                    \
    }                                                                                                        \
    int tamsecHmac##Name##_hash(tamsecHmac* self, uint8_t* out) {                                            \
        return hash(reinterpret_cast<tamsecHash*>(self), out);                                               \
    }                                                                                                        \
    uint32_t tamsecHmac##Name##_hashSize(const tamsecHmac* self) {                                           \
        return hashSize(reinterpret_cast<const tamsecHash*>(self));                                          \
    }                                                                                                        \
    void tamsecHmac##Name##_xtor(tamsecHmac* self) { xtor(reinterpret_cast<tamsecHash*>(self)); }

// Impl has to be a one-word alias such as PlainSha256: the commas in a written-out Plain<...>
// would be taken as separators of macro arguments.
#define TAMSEC_HMAC_PLAIN_DEF(name, Impl, PublicCtx)                                             \
    uint32_t tamsec_hmac_##name##_init(PublicCtx* ctx, const uint8_t* key, uint32_t keyLength) { \
        return Impl::init(reinterpret_cast<Impl::Ctx*>(ctx), key, keyLength);                    \
    }                                                                                            \
    uint32_t tamsec_hmac_##name##_update(PublicCtx* ctx, const uint8_t* data, uint32_t length) { \
        return Impl::update(reinterpret_cast<Impl::Ctx*>(ctx), data, length);                    \
    }                                                                                            \
    uint32_t tamsec_hmac_##name##_final(PublicCtx* ctx, uint8_t* mac) {                          \
        return Impl::final(reinterpret_cast<Impl::Ctx*>(ctx), mac);                              \
    }

extern "C" {

// Each name is pasted into the name of the hash's vtable, so it must be spelled as there. Md4, Md5
// and Sha1 get a class but no plain functions below.
TAMSEC_HMAC_CLASS_DEF(Md4)
TAMSEC_HMAC_CLASS_DEF(Md5)
TAMSEC_HMAC_CLASS_DEF(Sha1)
TAMSEC_HMAC_CLASS_DEF(Sha224)
TAMSEC_HMAC_CLASS_DEF(Sha256)
TAMSEC_HMAC_CLASS_DEF(Sha384)
TAMSEC_HMAC_CLASS_DEF(Sha512)
TAMSEC_HMAC_CLASS_DEF(Sm3)

TAMSEC_HMAC_PLAIN_DEF(sha224, PlainSha224, tamsecHmacSha224Ctx)
TAMSEC_HMAC_PLAIN_DEF(sha256, PlainSha256, tamsecHmacSha256Ctx)
TAMSEC_HMAC_PLAIN_DEF(sha384, PlainSha384, tamsecHmacSha384Ctx)
TAMSEC_HMAC_PLAIN_DEF(sha512, PlainSha512, tamsecHmacSha512Ctx)
TAMSEC_HMAC_PLAIN_DEF(sm3, PlainSm3, tamsecHmacSm3Ctx)

void tamsecHmacCtx_ctor(tamsecHmacCtx* ctx) {
    ctx->pHmac = nullptr;
    ctx->uiAlgId = 0;
}

// The context takes ownership: tamsecHmacCtx_xtor destroys and frees this object.
void tamsecHmacCtx_setUp(tamsecHmacCtx* ctx, tamsecHmac* hmac) {
    tamsec_assert(hmac != nullptr);
    ctx->pHmac = hmac;
}

// Frees the HMAC object but not the context record, which CRYPT_hmacFinal frees itself. Clearing
// the pointer makes a repeated call harmless.
void tamsecHmacCtx_xtor(tamsecHmacCtx* ctx) {
    if (ctx->pHmac != nullptr) {
        ctx->pHmac->vtbl->xtor(reinterpret_cast<tamsecHash*>(ctx->pHmac));
        tamsec_free(ctx->pHmac);
        ctx->pHmac = nullptr;
    }
}

uint32_t Hmac_Md4_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_MD4, tamsecHmacMd4_ctor, tamsecHmacMd4_setKey);
}
// Takes the same path through create as the other creators, whatever its name suggests.
uint32_t Hmac_Fast_Md5_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_MD5, tamsecHmacMd5_ctor, tamsecHmacMd5_setKey);
}
uint32_t Hmac_Fast_Sha1_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_SHA1, tamsecHmacSha1_ctor, tamsecHmacSha1_setKey);
}
uint32_t Hmac_Sha224_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_SHA224, tamsecHmacSha224_ctor, tamsecHmacSha224_setKey);
}
uint32_t Hmac_Sha256_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_SHA256, tamsecHmacSha256_ctor, tamsecHmacSha256_setKey);
}
uint32_t Hmac_Sha384_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_SHA384, tamsecHmacSha384_ctor, tamsecHmacSha384_setKey);
}
uint32_t Hmac_Sha512_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_SHA512, tamsecHmacSha512_ctor, tamsecHmacSha512_setKey);
}
uint32_t Hmac_SM3_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength) {
    return create(ctx, key, keyLength, CID_HMAC_SM3, tamsecHmacSm3_ctor, tamsecHmacSm3_setKey);
}

}  // extern "C"

namespace {

// A one-shot MAC keys objects of the frame instead of a context from the creator: the same steps and the same
// wipes, without the four allocations.
struct MacKind {
    // The identifier of the HMAC, not that of its hash.
    uint32_t cid;
    const tamsecHashVTable* mac;
    const tamsecHashVTable* hash;
};

const MacKind kMacKinds[] = {
    {CID_HMAC_MD4, &CP_tamsecHmacMd4VTABLE, &CP_tamsecMd4VTABLE},
    {CID_HMAC_MD5, &CP_tamsecHmacMd5VTABLE, &CP_tamsecMd5VTABLE},
    {CID_HMAC_SHA1, &CP_tamsecHmacSha1VTABLE, &CP_tamsecSha1VTABLE},
    {CID_HMAC_SHA224, &CP_tamsecHmacSha224VTABLE, &CP_tamsecSha224VTABLE},
    {CID_HMAC_SHA256, &CP_tamsecHmacSha256VTABLE, &CP_tamsecSha256VTABLE},
    {CID_HMAC_SHA384, &CP_tamsecHmacSha384VTABLE, &CP_tamsecSha384VTABLE},
    {CID_HMAC_SHA512, &CP_tamsecHmacSha512VTABLE, &CP_tamsecSha512VTABLE},
    {CID_HMAC_SM3, &CP_tamsecHmacSm3VTABLE, &CP_tamsecSm3VTABLE},
};

// Null for an unknown identifier, which sends CRYPT_hmac on to CRYPT_hmacInit and its error.
const MacKind* macKind(uint32_t cid) {
    for (const MacKind& kind : kMacKinds) {
        if (kind.cid == cid) {
            return &kind;
        }
    }
    return nullptr;
}

void oneShot(const MacKind& kind, const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length,
             uint8_t* mac, uint32_t* macLength) {
    // Both hashes live in this frame, so nothing can fail for lack of memory and the function
    // needs no result.
    AnyHash inner;
    AnyHash outer;
    inner.base.vtbl = kind.hash;
    outer.base.vtbl = kind.hash;
    // Does by hand what newHash does: vtable first, then the initial state that setKey relies on.
    kind.hash->reset(&inner.base);
    kind.hash->reset(&outer.base);
    // The HMAC's own xtor must not run on this object, since it would hand frame memory to
    // tamsec_free. The hashes are destroyed one by one at the end instead.
    tamsecHmac hmac{kind.mac, &inner.base, &outer.base};
    setKey(&hmac, key, keyLength);
    auto* self = reinterpret_cast<tamsecHash*>(&hmac);
    append(self, data, length);
    hash(self, mac);
    *macLength = hashSize(self);
    kind.hash->xtor(&inner.base);
    kind.hash->xtor(&outer.base);
}

}  // namespace

extern "C" {

// The row with the null creator ends the search in CRYPT_hmacInit, so it must stay last. An
// algorithm added here also needs rows in kMacKinds and CRYPT_HMAC_hashType to work throughout.
const TAMSEC_HMAC_ROW_S g_hmac_table[9] = {
    {CID_HMAC_MD4, Hmac_Md4_creat},       {CID_HMAC_MD5, Hmac_Fast_Md5_creat},  {CID_HMAC_SHA1, Hmac_Fast_Sha1_creat},
    {CID_HMAC_SHA224, Hmac_Sha224_creat}, {CID_HMAC_SHA256, Hmac_Sha256_creat}, {CID_HMAC_SHA384, Hmac_Sha384_creat},
    {CID_HMAC_SHA512, Hmac_Sha512_creat}, {CID_HMAC_SM3, Hmac_SM3_creat},       {0, nullptr},
};

// A null key is accepted with length 0. On success the caller owns the new context, which
// CRYPT_hmacFinal releases.
uint32_t CRYPT_hmacInit(tamsecHmacCtx** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength) {
    if (ctx == nullptr || (key == nullptr && keyLength > 0)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    for (const TAMSEC_HMAC_ROW_S* row = g_hmac_table; row->pfCreator != nullptr; ++row) {
        if (row->uiCid == algId) {
            return row->pfCreator(ctx, key, keyLength);
        }
    }
    SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_hmacInit: Invalid Algorithm Id");
    return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
}

uint32_t CRYPT_hmacUpdate(tamsecHmacCtx* ctx, const uint8_t* data, uint32_t length) {
    if (ctx == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_hmacUpdate - Null Context ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    if (data == nullptr) {
        if (length > 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_hmacUpdate - Null pucdata ");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        data = kEmpty;
    }
    tamsecHash* hmac = reinterpret_cast<tamsecHash*>(ctx->pHmac);
    // The class functions report success as 1, so the result is translated for this interface.
    return hmac->vtbl->append(hmac, data, length) == 1 ? SEC_SUCCESS : 1;
}

// Success ends the context: it is freed and the caller's pointer cleared. On an error return the
// context stays with the caller. mac must have room for the full digest, as no length is checked
// here; CRYPT_hmacFinal_sf does that.
uint32_t CRYPT_hmacFinal(tamsecHmacCtx** ctx, uint8_t* mac, uint32_t* macLength) {
    if (ctx == nullptr || mac == nullptr || macLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (*ctx == nullptr) {
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    tamsecHash* hmac = reinterpret_cast<tamsecHash*>((*ctx)->pHmac);
    if (hmac->vtbl->hash(hmac, mac) != 1) {
        return 1;
    }
    *macLength = hmac->vtbl->hashSize(hmac);
    // Comes after the length was read, because hashSize asks the inner hash that this call frees.
    tamsecHmacCtx_xtor(*ctx);
    tamsec_free(*ctx);
    *ctx = nullptr;
    return SEC_SUCCESS;
}

// Arguments are checked before the algorithm, so a null output with an unknown identifier gives
// the argument error.
uint32_t CRYPT_hmac(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length,
                    uint8_t* mac, uint32_t* macLength) {
    if (mac == nullptr || macLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (data == nullptr && length > 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_hmac - Null pucData ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key == nullptr && keyLength > 0) {
        return SEC_ERR_INVALID_ARGUMENT;  // as CRYPT_hmacInit refuses it
    }
    if (const MacKind* kind = macKind(algId)) {
        oneShot(*kind, key, keyLength, data != nullptr ? data : kEmpty, length, mac, macLength);
        return SEC_SUCCESS;
    }
    // Reached for an identifier without a row in kMacKinds. If g_hmac_table doesn't know it
    // either, CRYPT_hmacInit logs that and its error is returned.
    tamsecHmacCtx* ctx = nullptr;
    uint32_t result = CRYPT_hmacInit(&ctx, algId, key, keyLength);
    if (result != SEC_SUCCESS) {
        return result;
    }
    CRYPT_hmacUpdate(ctx, data, length);
    return CRYPT_hmacFinal(&ctx, mac, macLength);
}

// An HMAC is as long as the digest of its hash; an identifier that isn't an HMAC gives 0.
uint32_t CRYPT_HMAC_size(uint32_t algId) {
    uint32_t hash = CRYPT_HMAC_hashType(algId);
    return hash == 0 ? 0 : CRYPT_MD_size(hash);
}

// Returns 0 for anything but the HMAC identifiers listed, plain hash identifiers included.
uint32_t CRYPT_HMAC_hashType(uint32_t hmacId) {
    switch (hmacId) {
        case CID_HMAC_MD5:
            return CID_MD5;
        case CID_HMAC_SHA1:
            return CID_SHA1;
        case CID_HMAC_SHA224:
            return CID_SHA224;
        case CID_HMAC_SHA256:
            return CID_SHA256;
        case CID_HMAC_SHA384:
            return CID_SHA384;
        case CID_HMAC_SHA512:
            return CID_SHA512;
        case CID_HMAC_MD4:
            return CID_MD4;
        case CID_HMAC_SM3:
            return CID_SM3;
        default:
            return 0;
    }
}

uint32_t CRYPT_hmac_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length,
                       uint8_t* mac, uint32_t* macLength) {
    // macLength is the room in mac on entry and the MAC's length on return: HMAC-SHA384 needs 48,
    // so 47 is refused. An unknown algorithm has size 0 and passes this check, so that CRYPT_hmac
    // can answer with the algorithm error.
    if (macLength == nullptr || *macLength < CRYPT_HMAC_size(algId)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_hmac_sf: pulDigestLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_hmac(algId, key, keyLength, data, length, mac, macLength);
}

uint32_t CRYPT_hmacFinal_sf(tamsecHmacCtx** ctx, uint8_t* mac, uint32_t* macLength) {
    // The needed size comes from the identifier that create stored in the context. A refusal here
    // leaves the context usable, so the caller can try again with a larger buffer. A null context
    // counts as an invalid argument, unlike in CRYPT_hmacFinal.
    if (ctx == nullptr || *ctx == nullptr || macLength == nullptr || *macLength < CRYPT_HMAC_size((*ctx)->uiAlgId)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "CRYPT_hmacFinal_sf: pulMACLen or context is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_hmacFinal(ctx, mac, macLength);
}

}  // extern "C"
