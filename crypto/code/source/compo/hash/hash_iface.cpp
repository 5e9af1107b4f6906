// The digest interface: contexts made by creators found by algorithm identifier.
#include "hash_internal.h"
#include "sec_error.h"
#include "sec_log.h"

namespace {

// Turns an algorithm identifier into a heap context that owns one hash object, and works that
// object through its method table. CRYPT_digestInit finds the creator and create builds the pair;
// updates then feed the object until CRYPT_digestFinal or CRYPT_digestFree releases both
// allocations and nulls the caller's pointer. CRYPT_ctxdigestFinal writes the digest but keeps the
// context, so its caller still has to free it. CRYPT_digest runs the whole sequence in one call,
// and the _sf forms check the digest buffer's length first.
const uint8_t kEmpty[1] = {0};

// Builds one context around a fresh, reset object of class T.
template <class T>
uint32_t create(tamsecHashCtx** ctx, uint32_t cid, const tamsecHashVTable* table) {
    void* object = nullptr;
    if (tamsec_malloc(&object, sizeof(T)) != 0) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* hash = static_cast<tamsecHash*>(object);
    hash->vtbl = table;
    // The table pointer has to be set before this call, which goes through it to give the raw
    // memory its starting state.
    hash->vtbl->reset(hash);
    void* record = nullptr;
    if (tamsec_malloc(&record, sizeof(tamsecHashCtx)) != 0) {
        // No context owns the object yet, so it is freed directly. *ctx is written only on success
        // and keeps its old value here.
        tamsec_free(object);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* context = static_cast<tamsecHashCtx*>(record);
    // The constructor clears both fields, so the hash and the identifier have to be set after it.
    tamsecHashCtx_ctor(context);
    tamsecHashCtx_setup(context, hash);
    context->uiAlgId = cid;
    *ctx = context;
    return SEC_SUCCESS;
}

// The software creator table; the second entry is the place of a hardware provider this system lacks.
const TAMSEC_HASH_ROW_S* const g_sw_hw_hash_table[2] = {g_hash_table, nullptr};
// Index into g_sw_hw_hash_table. It has to stay 0 while entry 1 is null, because CRYPT_digestInit
// reads the chosen table's rows without a null check.
const uint32_t g_crypto_type = 0;

// Needs a non-null *ctx, which its callers check. The hash goes first, while the record still
// holds its pointer; the nulled caller's pointer makes a second CRYPT_digestFree log and return
// instead of freeing twice.
void destroy(tamsecHashCtx** ctx) {
    tamsecHashCtx_xtor(*ctx);
    tamsec_free(*ctx);
    *ctx = nullptr;
}

// Macros, so that __FILE__ and __LINE__ name the place that logs.
#define LOG_ERROR(text) SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, text)
#define LOG_FATAL(text) SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, text)

}  // namespace

extern "C" {

void tamsecHashCtx_ctor(tamsecHashCtx* ctx) {
    ctx->uiAlgId = 0;
    ctx->pHash = nullptr;
}

// The context takes ownership of hash and frees it in tamsecHashCtx_xtor. A pointer already held
// is overwritten without being freed, so this belongs on a freshly constructed context.
void tamsecHashCtx_setup(tamsecHashCtx* ctx, tamsecHash* hash) {
    tamsec_assert(hash != nullptr);
    ctx->pHash = hash;
}

void tamsecHashCtx_xtor(tamsecHashCtx* ctx) {
    if (ctx->pHash != nullptr) {
        // The class's own destructor runs while the memory is still held; MD4's wipes its state
        // there. Clearing pHash afterwards makes a repeated call do nothing.
        ctx->pHash->vtbl->xtor(ctx->pHash);
        tamsec_free(ctx->pHash);
        ctx->pHash = nullptr;
    }
}

// The identifier argument is ignored: each creator serves one algorithm and records that one
// itself. The parameter only fits the function to the row's pfCreator type.
uint32_t MD4_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecMd4>(ctx, CID_MD4, &CP_tamsecMd4VTABLE);
}
uint32_t Fast_MD5_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecMd5>(ctx, CID_MD5, &CP_tamsecMd5VTABLE);
}
uint32_t Fast_SHA1_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecSha1>(ctx, CID_SHA1, &CP_tamsecSha1VTABLE);
}
uint32_t SHA224_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecSha224>(ctx, CID_SHA224, &CP_tamsecSha224VTABLE);
}
uint32_t SHA256_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecSha256>(ctx, CID_SHA256, &CP_tamsecSha256VTABLE);
}
uint32_t SHA384_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecSha384>(ctx, CID_SHA384, &CP_tamsecSha384VTABLE);
}
uint32_t SHA512_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecSha512>(ctx, CID_SHA512, &CP_tamsecSha512VTABLE);
}
uint32_t SM3_creat(tamsecHashCtx** ctx, uint32_t) {
    return create<tamsecSm3>(ctx, CID_SM3, &CP_tamsecSm3VTABLE);
}

// Searches stop at the null creator, not at a count, so a new row goes before the last one. A new
// algorithm also needs its cases in CRYPT_MD_size and CRYPT_MD_blockSize.
const TAMSEC_HASH_ROW_S g_hash_table[9] = {
    {CID_MD4, MD4_creat},       {CID_MD5, Fast_MD5_creat}, {CID_SHA1, Fast_SHA1_creat},
    {CID_SHA224, SHA224_creat}, {CID_SHA256, SHA256_creat}, {CID_SHA384, SHA384_creat},
    {CID_SHA512, SHA512_creat}, {CID_SM3, SM3_creat},       {0, nullptr},
};

// A context already in *ctx is overwritten on success without being freed, so finish or free it
// first. An unknown identifier leaves *ctx as it was.
uint32_t CRYPT_digestInit(tamsecHashCtx** ctx, uint32_t algId) {
    if (ctx == nullptr) {
        LOG_ERROR("CRYPT_digestInit: Invalid Context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    for (const TAMSEC_HASH_ROW_S* row = g_sw_hw_hash_table[g_crypto_type]; row->pfCreator != nullptr; ++row) {
        if (row->uiCid == algId) {
            return row->pfCreator(ctx, algId);
        }
    }
    LOG_ERROR("CRYPT_digestInit: Invalid Algorithm Id");
    return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
}

uint32_t CRYPT_digestUpdate(tamsecHashCtx* ctx, const uint8_t* data, uint32_t length) {
    if (ctx == nullptr) {
        LOG_ERROR("CRYPT_digestUpdate - Null Context ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    if (data == nullptr) {
        if (length > 0) {
            LOG_ERROR("CRYPT_digestUpdate - Null pucdata ");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        // Null data with length 0 is a valid empty update; kEmpty keeps the null pointer from
        // reaching the class's append.
        data = kEmpty;
    }
    return ctx->pHash->vtbl->append(ctx->pHash, data, length) == 1 ? SEC_SUCCESS : 1;
}

uint32_t CRYPT_digestFinal(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength) {
    if (ctx == nullptr || digest == nullptr || digestLength == nullptr) {
        LOG_ERROR("CRYPT_digestFinal - Invalid Inputs ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (*ctx == nullptr) {
        LOG_FATAL("CRYPT_digestFinal - reinterpret_cast failed ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    tamsecHash* hash = (*ctx)->pHash;
    int done = hash->vtbl->hash(hash, digest);
    *digestLength = hash->vtbl->hashSize(hash);
    // The digest size has to be read before this, because the hash object is freed here. The
    // context is gone even when the hash failed, so the caller must not use it again after either
    // result.
    destroy(ctx);
    if (done != 1) {
        LOG_FATAL("CRYPT_digestFinal - error during hash update ");
        return 1;
    }
    return SEC_SUCCESS;
}

void CRYPT_digestFree(tamsecHashCtx** ctx) {
    if (ctx == nullptr) {
        LOG_ERROR("CRYPT_digestFree - Invalid Inputs ");
        return;
    }
    if (*ctx == nullptr) {
        LOG_FATAL("CRYPT_digestFree - reinterpret_cast failed ");
        return;
    }
    destroy(ctx);
}

uint32_t CRYPT_digest(uint32_t algId, const uint8_t* data, uint32_t length, uint8_t* digest, uint32_t* digestLength) {
    if (digest == nullptr || digestLength == nullptr) {
        LOG_ERROR("CRYPT_digest - Invalid argument ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (data == nullptr && length > 0) {
        LOG_ERROR("CRYPT_digest - Null pucData ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecHashCtx* ctx = nullptr;
    uint32_t result = CRYPT_digestInit(&ctx, algId);
    if (result != SEC_SUCCESS) {
        return result;
    }
    CRYPT_digestUpdate(ctx, data, length);
    // The output pointers were checked at the top, so this call gets past its own checks and frees
    // the context whether or not the hash succeeds.
    return CRYPT_digestFinal(&ctx, digest, digestLength);
}

// Unlike CRYPT_digestFinal, this sets *digestLength only on success. MD4's hash runs the padding
// through the state, so CRYPT_digestReset has to come before the next message on the same context.
uint32_t CRYPT_ctxdigestFinal(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength) {
    if (ctx == nullptr || digest == nullptr || digestLength == nullptr) {
        LOG_ERROR("CRYPT_ctxdigestFinal - Invalid Inputs ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (*ctx == nullptr) {
        LOG_FATAL("CRYPT_ctxdigestFinal - reinterpret_cast failed ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    tamsecHash* hash = (*ctx)->pHash;
    if (hash->vtbl->hash(hash, digest) != 1) {
        LOG_FATAL("CRYPT_ctxdigestFinal - error during hash update ");
        return 1;
    }
    *digestLength = hash->vtbl->hashSize(hash);
    return SEC_SUCCESS;
}

uint32_t CRYPT_digestReset(tamsecHashCtx* ctx) {
    if (ctx == nullptr) {
        LOG_ERROR("CRYPT_digestReset - Invalid Inputs ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    ctx->pHash->vtbl->reset(ctx->pHash);
    return SEC_SUCCESS;
}

uint32_t CRYPT_digestTransform(tamsecHashCtx* ctx, const uint8_t* block) {
    if (ctx == nullptr) {
        LOG_ERROR("CRYPT_digestTransform - Null Context ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    // The identifier test keeps the call away from classes whose Transform slot is abstract, as
    // MD4's is. No length is passed, so the caller must supply a full block, 64 bytes for either
    // algorithm.
    if (block == nullptr || (ctx->uiAlgId != CID_SHA1 && ctx->uiAlgId != CID_SHA256)) {
        LOG_ERROR("CRYPT_digestTransform - Null pucData or Invalid Hash Algorithm");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    ctx->pHash->vtbl->Transform(ctx->pHash, block);
    return SEC_SUCCESS;
}

uint32_t CRYPT_digestFinalRaw(tamsecHashCtx* ctx, uint8_t* out) {
    if (ctx == nullptr) {
        LOG_ERROR("CRYPT_digestFinalRaw - Null Context ");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    if (out == nullptr || (ctx->uiAlgId != CID_SHA1 && ctx->uiAlgId != CID_SHA256)) {
        LOG_ERROR("CRYPT_digestFinalRaw - Null pucHash or Invalid Hash Algorithm");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    ctx->pHash->vtbl->FinalRaw(ctx->pHash, out);
    return SEC_SUCCESS;
}

// Returns 1 or 0, not a SEC code. Both contexts must already be initialised; the state goes into
// dst's own object and nothing is allocated. The identifiers have to match because dst's method
// reads src as a record of its own class.
int CRYPT_HashCtxCopy(tamsecHashCtx* dst, tamsecHashCtx* src) {
    if (dst == nullptr || src == nullptr || dst->uiAlgId != src->uiAlgId) {
        return 0;
    }
    return dst->pHash->vtbl->cpyContext(dst->pHash, src->pHash);
}

// Gives 0 for an unknown identifier, which CRYPT_HASH_ALG uses as its test for a known one.
uint32_t CRYPT_MD_size(uint32_t algId) {
    switch (algId) {
        case CID_MD4:
        case CID_MD5:
            return 16;
        case CID_SHA1:
            return 20;
        case CID_SHA224:
            return 28;
        case CID_SHA256:
        case CID_SM3:
            return 32;
        case CID_SHA384:
            return 48;
        case CID_SHA512:
            return 64;
        default:
            return 0;
    }
}

uint32_t CRYPT_MD_blockSize(uint32_t algId) {
    switch (algId) {
        case CID_MD4:
        case CID_MD5:
        case CID_SHA1:
        case CID_SHA224:
        case CID_SHA256:
        case CID_SM3:
            return 64;
        case CID_SHA384:
        case CID_SHA512:
            return 128;
        default:
            return 0;
    }
}

uint32_t CRYPT_HASH_ALG(const uint32_t* algId) {
    if (algId == nullptr || CRYPT_MD_size(*algId) == 0) {
        return 0;
    }
    return *algId;
}

// Returns 1 with the position of the first matching row, or 0 with *index unchanged. In
// g_hash_table, CID_SHA256 gives 4. The table must end with a null creator.
int get_hash_alg_idx(uint32_t* index, const TAMSEC_HASH_ROW_S* table, uint32_t algId) {
    if (index == nullptr || table == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; table[i].pfCreator != nullptr; ++i) {
        if (table[i].uiCid == algId) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

uint32_t CRYPT_digest_sf(uint32_t algId, const uint8_t* data, uint32_t length, uint8_t* digest,
                         uint32_t* digestLength) {
    // *digestLength is the buffer's capacity on entry and the digest's size on success: for
    // CID_SHA256, 31 is refused and 32 passes. An unknown identifier has size 0, so it passes here
    // and is refused by CRYPT_digestInit.
    if (digestLength == nullptr || *digestLength < CRYPT_MD_size(algId)) {
        LOG_ERROR("CRYPT_digest_sf: pulDigestLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_digest(algId, data, length, digest, digestLength);
}

// A refusal here leaves the context alive, so the caller can retry with a larger buffer or free
// it.
uint32_t CRYPT_digestFinal_sf(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength) {
    if (ctx == nullptr || *ctx == nullptr || digestLength == nullptr ||
        *digestLength < CRYPT_MD_size((*ctx)->uiAlgId)) {
        LOG_ERROR("CRYPT_digestFinal_sf - Invalid Inputs ");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_digestFinal(ctx, digest, digestLength);
}

}  // extern "C"
