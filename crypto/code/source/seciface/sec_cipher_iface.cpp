// The streaming and one-shot symmetric cipher interface and the context controls.
#include <algorithm>
#include <cstring>

#include "compo/sym/sym_deps.h"
#include "compo/sym/sym_internal.h"
#include "sec_algtable.h"
#include "sec_cipher.h"
#include "sec_error.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

// Runs symmetric ciphers through an init, any number of updates and a final call, and chains the
// three for one-shot encryption and decryption. The streaming exports only choose a direction and
// an output sizing; shared helpers do the work. A context is a filter object: each call lends it
// the caller's buffers as an input and an output ring and then runs its process function. Final
// destroys every context it accepts, while a refused one stays with the caller. The IV,
// feedback-size and key-bits controls act on a live block context between these steps.
constexpr uint32_t kMinOutRing = 1024;
constexpr uint32_t kUnits = 128;

#define LOG_ERR(...) TAMSEC_SYM_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// Functions that cast to tamsecBlkCiphCtx to reach its mode or engine test with this first;
// isCipherCtx would also let stream contexts through.
bool isBlkCtx(const void* ctx) {
    return ctx != nullptr && Object_isKindOf__(ctx, &CP_tamsecBlkCiphCtxVTABLE) == 1;
}

bool isCipherCtx(const void* ctx) {
    return ctx != nullptr && (Object_isKindOf__(ctx, &CP_tamsecBlkCiphCtxVTABLE) == 1 ||
                              Object_isKindOf__(ctx, &CP_tamsecStreamCiphCtxVTABLE) == 1);
}

// Relies on the ids forming unbroken numeric runs, both ends included. An id placed inside a run
// is refused by initCommon without further change.
bool isAeadOrCounter(uint32_t cid) {
    return (cid >= CID_AES128_GCM && cid <= CID_AES256_CTR) || (cid >= CID_AES128_CCM && cid <= CID_AES256_CCM);
}

// initCommon refuses ids 6 to 9 even when CRYPT_isValidAlgId accepts them.
bool isScb2(uint32_t cid) {
    return cid >= 6 && cid <= 9;
}

// For these ciphers the id does not fix the key length, so initCommon skips the comparison with
// CRYPT_SYM_keyLen and only insists on a nonzero length; the creator receives the length as given.
bool isVariableKey(uint32_t cid) {
    return cid == CID_RC4 || (cid >= CID_RC2_ECB && cid <= CID_RC2_CFB) || (cid >= CID_BF_ECB && cid <= CID_BF_OFB);
}

// Encryption and decryption of one operation mode have separate vtables, so each question about a
// mode has to be asked of both.
bool modeOf(const tamsecOpMode* mode, const tamsecOpModeVTable* a, const tamsecOpModeVTable* b) {
    return Object_isKindOf__(mode, a) == 1 || Object_isKindOf__(mode, b) == 1;
}
bool isCbc(const tamsecOpMode* mode) {
    return modeOf(mode, &CP_tamsecCbcEncVTABLE, &CP_tamsecCbcDecVTABLE);
}
bool isFeedback(const tamsecOpMode* mode) {
    return modeOf(mode, &CP_tamsecCfbEncVTABLE, &CP_tamsecCfbDecVTABLE) ||
           modeOf(mode, &CP_tamsecOfbEncVTABLE, &CP_tamsecOfbDecVTABLE);
}

// The order of the checks decides which error a caller sees when several arguments are wrong. *ctx
// is not written here; that is left to the creator.
uint32_t initCommon(bool encrypt, void** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength,
                    const uint8_t* iv, uint32_t ivLength) {
    const char* fn = encrypt ? "CRYPT_encryptInit" : "CRYPT_decryptInit";
    if (ctx == nullptr || key == nullptr) {
        LOG_ERR("%s: Invalid argument", fn);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The low 16 bits of algId name the cipher and the high 16 bits go to the creator as the
    // padding. With 0x20005, cid is 5 and the creator gets 2.
    const uint32_t cid = algId & 0xFFFFU;
    if (CRYPT_isValidAlgId(cid, 1) != 1) {
        LOG_ERR("%s: Invalid algorithm id", fn);
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (isAeadOrCounter(cid) || isScb2(cid)) {
        LOG_ERR(encrypt ? "%s: Invalid Algorithm id" : "%s: Invalid algorithm id", fn);
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // High halves 0, 1 and 2 pass and 3 or more is refused, so 0x2FFFF is the last value below the
    // limit. RC4 is exempt. Decryption reports this before it looks at the IV and key length,
    // encryption only after them.
    const bool badPadding = algId >= 0x30000U && cid != CID_RC4;
    if (!encrypt && badPadding) {
        LOG_ERR("%s: Undefined padding", fn);
        return SEC_CRYPT_ERR_UNDEFINED_PADDING_MODE;
    }
    const uint32_t mode = CRYPT_SYM_mode(cid);
    // Only these three modes insist on an IV; for others a null iv goes through. ivLength is not
    // checked here but passed to the creator.
    if ((mode == CRYPT_SYM_MODE_CBC || mode == CRYPT_SYM_MODE_CFB || mode == CRYPT_SYM_MODE_OFB) && iv == nullptr) {
        LOG_ERR("%s: Invalid argument", fn);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (!isVariableKey(cid) && keyLength != CRYPT_SYM_keyLen(cid)) {
        LOG_ERR("%s: Invalid key length", fn);
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    if (encrypt && badPadding) {
        LOG_ERR("%s: Undefined padding", fn);
        return SEC_CRYPT_ERR_UNDEFINED_PADDING_MODE;
    }
    // Variable-key ciphers skipped the length comparison above, so an empty key for them is caught
    // here.
    if (keyLength == 0) {
        LOG_ERR("%s: Invalid key length", fn);
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    const TAMSEC_SYM_CREATOR creator = findSymCreator(encrypt, cid);
    // Catches an id that passed the checks above but has no creator for this direction.
    if (creator == nullptr) {
        LOG_ERR("%s: Invalid algorithm id", fn);
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return creator(ctx, algId >> 16, key, keyLength, iv, ivLength);
}

// The two heap rings of one call, freed when it ends; ok() is false when memory ran out.
struct HeapRings {
    // Either allocation may fail on its own; the destructor still runs and hands both pointers to
    // tamsec_free, so callers just test ok() and return.
    tamsecByteBuf* in = ringNew();
    tamsecByteBuf* out = ringNew();
    HeapRings() = default;
    // Copying is disabled because two copies would free the same rings twice.
    HeapRings(const HeapRings&) = delete;
    HeapRings& operator=(const HeapRings&) = delete;
    ~HeapRings() {
        tamsec_free(in);
        tamsec_free(out);
    }
    bool ok() const { return in != nullptr && out != nullptr; }
};

// One process call over the caller's buffers; the bytes written through *outLength.
void runFilter(void* ctx, tamsecByteBuf* inRing, tamsecByteBuf* outRing, const uint8_t* in, uint32_t inLength,
               uint8_t* out, uint32_t outCapacity, uint32_t* outLength) {
    // The filter only reads from the input ring.
    ringSet(inRing, const_cast<uint8_t*>(in), inLength, 0, inLength);
    // The output ring starts with no data, while the input ring starts full, so ringDlen of the
    // output afterwards is exactly what this call produced.
    ringSet(outRing, out, outCapacity, 0, 0);
    auto* filter = static_cast<tamsecFilter*>(ctx);
    // The rings live only as long as the calling function, so each call must set its own before
    // process runs.
    filter->vtbl->setBuf(filter, outRing, inRing);
    (void)filter->vtbl->process(filter);  // all input is consumed by the sizing of the output ring
    *outLength = ringDlen(outRing);
}

uint32_t updateCommon(bool encrypt, bool exact, void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                      uint32_t* outLength) {
    const char* fn = encrypt ? "CRYPT_encryptUpdate" : "CRYPT_decryptUpdate";
    if (ctx == nullptr || in == nullptr || out == nullptr || outLength == nullptr) {
        // The exact forms answer a null argument with a plain 1 and no log line, unlike the
        // ordinary forms, which return SEC_ERR_INVALID_ARGUMENT.
        if (exact) {
            return 1;
        }
        LOG_ERR("%s: Invalid argument", fn);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Empty input succeeds before the context is examined, but in and out must be non-null even
    // then.
    if (inLength == 0) {
        *outLength = 0;
        return SEC_SUCCESS;
    }
    // The exact-size forms check the context too: a stray pointer would otherwise be called through.
    if (!isCipherCtx(ctx)) {
        LOG_ERR("%s: Invalid context", fn);
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    // For 16 bytes of input the ordinary forms give the output ring a capacity of 1024 and the
    // exact forms 16; for 5000 bytes both give 5000.
    const uint32_t capacity = exact ? inLength : std::max(kMinOutRing, inLength);
    // Ordinary encryption keeps its rings on the stack, so this path cannot fail for want of heap
    // memory; the other three combinations allocate theirs.
    if (encrypt && !exact) {
        tamsecByteBuf inRing;
        tamsecByteBuf outRing;
        runFilter(ctx, &inRing, &outRing, in, inLength, out, capacity, outLength);
        return SEC_SUCCESS;
    }
    HeapRings rings;
    if (!rings.ok()) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail", fn);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    runFilter(ctx, rings.in, rings.out, in, inLength, out, capacity, outLength);
    return SEC_SUCCESS;
}

// The destructor function has to run before the memory is freed, as it works on the object.
// Clearing *ctx lets a later crypt_freeCtx on the same variable do nothing. *ctx must not be null
// on entry.
void destroyCtx(void** ctx) {
    auto* filter = static_cast<tamsecFilter*>(*ctx);
    filter->vtbl->xtor(filter);
    tamsec_free(filter);
    *ctx = nullptr;
}

uint32_t finalCommon(bool encrypt, void** ctx, uint8_t* out, uint32_t* outLength) {
    const char* fn = encrypt ? "CRYPT_encryptFinal" : "CRYPT_decryptFinal";
    if (out == nullptr || ctx == nullptr || outLength == nullptr) {
        LOG_ERR("%s: Invalid argument", fn);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The refusals up to here leave the context alive and still owned by the caller. Past this
    // point every path destroys it and clears *ctx, running out of memory included.
    if (!isCipherCtx(*ctx)) {
        LOG_ERR("%s: Invalid context", fn);
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    HeapRings rings;
    if (!rings.ok()) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail", fn);
        destroyCtx(ctx);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint8_t none = 0;
    // There is no new input, so the input ring is a one-byte dummy holding no data; the filter
    // works from what it kept from earlier updates.
    ringSet(rings.in, &none, 1, 0, 0);
    ringSet(rings.out, out, kMinOutRing, 0, 0);
    auto* filter = static_cast<tamsecFilter*>(*ctx);
    filter->vtbl->setBuf(filter, rings.out, rings.in);
    // ifin has to come before process: it tells the filter that the input has ended, so that
    // process can finish the message instead of waiting for more.
    filter->vtbl->ifin(filter);
    const int32_t status = filter->vtbl->process(filter);
    const uint32_t written = ringDlen(rings.out);
    // The result survives this call because status and written are already in locals and the rings
    // belong to this function, not to the context.
    destroyCtx(ctx);
    // *outLength is written only when neither of these two statuses came back, so after an error
    // the caller's value is unchanged.
    if (status == TAMSEC_FILTER_BAD_LENGTH) {
        return SEC_ERR_INVALID_DATA_LENGTH;
    }
    if (status == TAMSEC_FILTER_BAD_PADDING) {
        return SEC_CRYPT_ERR_INVALID_PADDING_IN_DATA;
    }
    *outLength = written;
    return SEC_SUCCESS;
}

// Goes through the exported streaming functions, so the one-shot forms apply the same checks and
// return the same codes. Every exit after a successful init leaves no context behind.
uint32_t oneShot(bool encrypt, uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                 uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    void* ctx = nullptr;
    uint32_t code = encrypt ? CRYPT_encryptInit(&ctx, algId, key, keyLength, iv, ivLength)
                            : CRYPT_decryptInit(&ctx, algId, key, keyLength, iv, ivLength);
    if (code != SEC_SUCCESS) {
        return code;
    }
    uint32_t first = 0;
    // A null length pointer goes to Update, which refuses it before anything is written.
    uint32_t* firstLength = outLength != nullptr ? &first : nullptr;
    code = encrypt ? CRYPT_encryptUpdate(ctx, in, inLength, out, firstLength)
                   : CRYPT_decryptUpdate(ctx, in, inLength, out, firstLength);
    if (code != SEC_SUCCESS) {
        crypt_freeCtx(&ctx);
        return code;
    }
    uint32_t last = 0;
    // Final writes directly behind the output of Update. If Update wrote 16 bytes and Final
    // another 16, Final started at out + 16 and *outLength becomes 32.
    code = encrypt ? CRYPT_encryptFinal(&ctx, out + first, &last) : CRYPT_decryptFinal(&ctx, out + first, &last);
    if (code != SEC_SUCCESS) {
        crypt_freeCtx(&ctx);  // a refused Final leaves the context
        if (!encrypt && first != 0) {
            // A message that failed its padding or length check hands out no plaintext: zeros, as the AEAD
            // sessions leave after a failed tag.
            std::memset(out, 0, first);
        }
        return code;
    }
    *outLength = first + last;
    return SEC_SUCCESS;
}

// Rebuilds a block context's filter over its mode and padding: what it held is wiped and dropped.
int rebuildFilter(tamsecBlkCiphCtx* ctx) {
    auto* filter = reinterpret_cast<tamsecBlkCiphEs*>(ctx->pFilter);
    // The test picks the set-up function that matches the direction the filter was built for; both
    // take the context's current mode and padding.
    if (Object_isKindOf__(filter, &CP_tamsecBlkCiphDsVTABLE) == 1) {
        return tamsecBlkCiphDs_setUp(filter, ctx->pMode, ctx->pPad, kUnits);
    }
    return tamsecBlkCiphEs_setUp(filter, ctx->pMode, ctx->pPad, kUnits);
}

// rebuildFilter after a change to the mode or engine. When memory runs out the whole context is destroyed: the
// caller must not touch it again.
uint32_t rebuildOrDestroy(void* ctx, const char* failure) {
    if (rebuildFilter(static_cast<tamsecBlkCiphCtx*>(ctx)) != 1) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s", failure);
        // ctx came in by value, so destroyCtx can clear only this local copy; the caller's own
        // pointer keeps its old value after the memory is gone.
        void* doomed = ctx;
        destroyCtx(&doomed);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    return SEC_SUCCESS;
}

}  // namespace

extern "C" {

uint32_t CRYPT_encryptInit(void** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                           uint32_t ivLength) {
    return initCommon(true, ctx, algId, key, keyLength, iv, ivLength);
}

uint32_t CRYPT_decryptInit(void** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                           uint32_t ivLength) {
    return initCommon(false, ctx, algId, key, keyLength, iv, ivLength);
}

uint32_t CRYPT_encryptUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    return updateCommon(true, false, ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_decryptUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    return updateCommon(false, false, ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_encryptUpdate_ssl(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                 uint32_t* outLength) {
    return updateCommon(true, true, ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_decryptUpdate_ssl(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                 uint32_t* outLength) {
    return updateCommon(false, true, ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_encryptFinal(void** ctx, uint8_t* out, uint32_t* outLength) {
    return finalCommon(true, ctx, out, outLength);
}

uint32_t CRYPT_decryptFinal(void** ctx, uint8_t* out, uint32_t* outLength) {
    return finalCommon(false, ctx, out, outLength);
}

uint32_t CRYPT_encrypt(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv, uint32_t ivLength,
                       const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    return oneShot(true, algId, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

uint32_t CRYPT_decrypt(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv, uint32_t ivLength,
                       const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    if (inLength == 0) {
        return SEC_ERR_INVALID_DATA_LENGTH;
    }
    return oneShot(false, algId, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

uint32_t CRYPT_setIV(void* ctx, const uint8_t* iv, uint32_t ivLength) {
    if (!isBlkCtx(ctx)) {
        LOG_ERR("CRYPT_setIV: Invalid context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecOpMode* mode = static_cast<tamsecBlkCiphCtx*>(ctx)->pMode;
    // Modes outside CBC, CFB and OFB are refused here, before the mode's setIv is called.
    if (!isCbc(mode) && !isFeedback(mode)) {
        LOG_ERR("CRYPT_setIV: Invalid operation mode");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The filter is not rebuilt here, unlike after a change of feedback size or key bits, so input
    // it is still holding stays in place.
    if (mode->vtbl->setIv(mode, iv, ivLength) != 1) {
        LOG_ERR("CRYPT_setIV: Invalid parameter");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return SEC_SUCCESS;
}

uint32_t CRYPT_getIV(void* ctx, uint8_t* buffer, uint32_t bufferLength, uint32_t* outLength) {
    if (buffer == nullptr || bufferLength == 0 || outLength == nullptr) {
        LOG_ERR("CRYPT_getIV: Invalid parameter");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (!isBlkCtx(ctx)) {
        LOG_ERR("CRYPT_getIV: Invalid context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecOpMode* mode = static_cast<tamsecBlkCiphCtx*>(ctx)->pMode;
    // Narrower than CRYPT_setIV: CFB and OFB contexts accept a new IV but are refused here.
    if (!isCbc(mode)) {
        LOG_ERR("CRYPT_getIV: Invalid operation mode");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // A failed read still returns SEC_SUCCESS and shows only as a length of 0, so callers have to
    // look at *outLength as well as the result.
    if (mode->vtbl->getIv(mode, buffer, bufferLength, outLength) != 1) {
        *outLength = 0;
    }
    return SEC_SUCCESS;
}

uint32_t CRYPT_setFeedbackSize(void* ctx, uint32_t size) {
    if (!isBlkCtx(ctx)) {
        LOG_ERR("CRYPT_setFeedbackSize: Invalid context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* blk = static_cast<tamsecBlkCiphCtx*>(ctx);
    if (!isFeedback(blk->pMode)) {
        LOG_ERR("CRYPT_setFeedbackSize: Invalid operation mode");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // A size the mode refuses leaves the filter untouched. An accepted one changes the mode, and
    // the filter was set up over the old size, so it has to be rebuilt, which drops any input it
    // still held.
    if (blk->pMode->vtbl->setFeedBackSize(blk->pMode, size) != 1) {
        LOG_ERR("CRYPT_setFeedbackSize: Invalid feed back size");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return rebuildOrDestroy(ctx, "CRYPT_setFeedbackSize:Memory allocation fail");
}

uint32_t CRYPT_getFeedbackSize(void* ctx) {
    if (!isBlkCtx(ctx)) {
        LOG_ERR("CRYPT_getFeedbackSize: Invalid context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecOpMode* mode = static_cast<tamsecBlkCiphCtx*>(ctx)->pMode;
    // The mode's block size serves as the feedback size. Block contexts in other modes give 0, and
    // an invalid context gives SEC_ERR_INVALID_ARGUMENT through the same return value.
    return isFeedback(mode) ? mode->vtbl->blkSize(mode) : 0;
}

uint32_t CRYPT_setEffectiveKeyBits(void* ctx, uint32_t effectiveBits, const uint8_t* key, uint32_t keyLength) {
    if (ctx == nullptr || key == nullptr) {
        LOG_ERR("CRYPT_setEffectiveKeyBits: Invalid arguments");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (keyLength == 0) {
        LOG_ERR("CRYPT_setEffectiveKeyBits: Invalid Key length");
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    if (!isBlkCtx(ctx)) {
        LOG_ERR("CRYPT_setEffectiveKeyBits: Invalid context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* blk = static_cast<tamsecBlkCiphCtx*>(ctx);
    // Only RC2 takes an effective key size apart from its key length, so contexts with another
    // engine are refused.
    if (!isRc2Engine(blk->pEngine)) {
        LOG_ERR("CRYPT_setEffectiveKeyBits: Invalid algorithm");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Key lengths 1 to 128 reach rekeyRc2, and 129 stops before it is called. The range of
    // effectiveBits is left to rekeyRc2, whose refusal is also reported as a bad key length.
    if (keyLength > 128 || rekeyRc2(blk->pEngine, static_cast<int32_t>(effectiveBits), key, keyLength) != 1) {
        LOG_ERR("CRYPT_setEffectiveKeyBits: Invalid Key length");
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    // The engine now has a new key schedule, so the filter is rebuilt and input held from before
    // is dropped. If that fails, the context is already destroyed.
    return rebuildOrDestroy(ctx, "CRYPT_setEffectiveKeyBits:Memory allocation fail");
}

// Answers 1 for a block or stream context and 0 for anything else, null included, without logging;
// crypt_validateSymCTX asks the same question but logs and returns an error code.
uint32_t CRYPT_CTX_status(void* ctx) {
    return isCipherCtx(ctx) ? 1 : 0;
}

uint32_t crypt_validateSymCTX(void* ctx) {
    if (!isCipherCtx(ctx)) {
        LOG_ERR("crypt_validateSymCTX: Invalid context");
        return SEC_CRYPT_ERR_INVALID_CONTEXT;
    }
    return SEC_SUCCESS;
}

// Accepts a null pointer and an already cleared context, so it can follow a Final whether or not
// that destroyed the context. The kind of context is not checked: *ctx must be null or a live
// cipher context.
void crypt_freeCtx(void** ctx) {
    if (ctx == nullptr || *ctx == nullptr) {
        return;
    }
    destroyCtx(ctx);
}

}  // extern "C"
