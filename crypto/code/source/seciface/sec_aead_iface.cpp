// AES-GCM, AES-CCM and AES counter-mode sessions.
#include <cstring>

#include "compo/sym/sym_deps.h"
#include "compo/sym/sym_internal.h"
#include "sec_cipher.h"
#include "sec_error.h"
#include "sec_sys.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

// Opens, runs and closes sessions for authenticated encryption and for counter mode. initSession
// checks the request and hands it to a creator found by algorithm and direction; each operation
// then works through the method table of the session's mode object. The flag uiIvSet carries a
// message across calls: the first call sets the IV, UPDATE calls keep the message open, and a
// WHOLE or FINAL call that succeeds closes it. CCM messages take exactly one call. Removal
// destroys the mode and the cipher, then wipes and frees the session.
#define LOG_ERR(...) TAMSEC_SYM_LOG(SEC_LOG_ERROR, __VA_ARGS__)

constexpr uint32_t kModeGcm = 6;
constexpr uint32_t kModeCcm = 8;
// Limits one call, not a message: a GCM message sent in UPDATE pieces may add up to more.
constexpr uint64_t kMaxInput = 0x20000000;  // 512 MiB
constexpr uint32_t kCounterBlock = 16;

// Shared by both session families; aead selects the creator table, while fn and kind just shape
// the log texts.
uint32_t initSession(void** session, const CRYPT_SESSION_INIT_S* init, void* reserved, const char* fn,
                     const char* kind, bool aead) {
    if (session == nullptr || init == nullptr) {
        LOG_ERR("%s : NULL input parameters", fn);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (init->pucKey == nullptr) {
        LOG_ERR("%s : NULL key", fn);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t cid = init->uiAlgId & 0xFFFFU;
    const uint32_t keyLength = CRYPT_SYM_keyLen(cid);
    // CRYPT_SYM_keyLen returns 0 for an id it refuses, so an unknown id such as 305 ends here as a
    // key length error. The algorithm error below is left for ids with a known key size that the
    // chosen table lacks.
    if (keyLength == 0 || init->uiKeyLen != keyLength) {
        LOG_ERR("%s : Invalid key length", fn);
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    // Has to precede the next step, which would take any non-zero direction for decryption.
    if (init->uiDirection > 1) {
        LOG_ERR("%s : Invalid %s direction", fn, kind);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const bool encrypt = init->uiDirection == 0;
    const TAMSEC_SESSION_CREATOR creator = aead ? findAeadCreator(encrypt, cid) : findSymOpCreator(encrypt, cid);
    if (creator == nullptr) {
        LOG_ERR(encrypt ? "%s : Invalid algorithm id from encryption table"
                        : "%s : Invalid algorithm id from decryption table",
                fn);
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return creator(session, init, reserved);
}

// CCM takes even lengths from 4 to 16; GCM takes 4, 8 and 12 to 16. So 6 is valid for CCM only,
// and 13 for GCM only.
bool validTagLength(uint32_t mode, uint32_t length) {
    if (mode == kModeCcm) {
        return length >= 4 && length <= 16 && length % 2 == 0;
    }
    return length == 4 || length == 8 || (length >= 12 && length <= 16);
}

// Checks the arguments before any state changes, so a refusal here leaves an open message as it
// was. The order matters, because later tests dereference op and its context.
uint32_t validateAead(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength, const uint8_t* out,
                      const uint64_t* outLength, const uint8_t* tag, uint32_t tagLength) {
    if (op == nullptr) {
        LOG_ERR("CRYPT_aeadOp_validateInputParams : NULL AEAD operations data structure");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const CRYPT_AEAD_CTX_S* ctx = op->pstCtx;
    if (ctx == nullptr) {
        LOG_ERR("CRYPT_aeadOp_validateInputParams : NULL context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (op->iDataType < CRYPT_DATA_TYPE_WHOLE || op->iDataType > CRYPT_DATA_TYPE_FINAL) {
        LOG_ERR("CRYPT_aeadOp_validateInputParams : Invalid data type");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (ctx->uiMode == kModeCcm && op->iDataType != CRYPT_DATA_TYPE_WHOLE) {
        LOG_ERR("CRYPT_aeadOp_validateInputParams : Invalid data type for CCM mode");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // An IV is needed just to start a message; while one is open, the IV fields of later calls are
    // not looked at.
    if (ctx->uiIvSet == 0) {
        if (op->pucIv == nullptr) {
            LOG_ERR("CRYPT_aeadOp_validateInputParams : NULL IV");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        // A CCM nonce leaves 15 - length bytes for the message length, which must be 2 to 8.
        if (op->ulIvLen == 0 || (ctx->uiMode == kModeCcm && (op->ulIvLen < 7 || op->ulIvLen > 13))) {
            LOG_ERR("CRYPT_aeadOp_validateInputParams : invalid IV length");
            return SEC_ERR_INVALID_IV_LENGTH;
        }
    }
    // Empty GCM calls may pass null buffers, which suits a call that brings only AAD or only
    // fetches the tag.
    if (inLength != 0 && (inLength > kMaxInput || in == nullptr || out == nullptr || outLength == nullptr)) {
        LOG_ERR("CRYPT_aeadOp_validateInputParams : NULL input / output data pointers while input data length is "
                "not zero");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // A CCM tag travels in the data buffers, so they are needed even for an empty message.
    if (ctx->uiMode == kModeCcm && (outLength == nullptr || (ctx->uiDirection == 0 ? out == nullptr : in == nullptr))) {
        LOG_ERR("CRYPT_aeadOp_validateInputParams : NULL input / output data pointers while input data length is "
                "not zero");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (op->ulAadLen != 0 && op->pucAad == nullptr) {
        LOG_ERR("CRYPT_aeadOp_validateTag_aad_inputs : AAD pointer is NULL while AAD length is not zero");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // An UPDATE call neither produces nor checks a tag, so its tag arguments are ignored. CCM does
    // not use the tag pointer, so for it the length alone is tested.
    if (ctx->uiMode == kModeCcm || op->iDataType != CRYPT_DATA_TYPE_UPDATE) {
        if (ctx->uiMode == kModeGcm && tag == nullptr) {
            LOG_ERR("CRYPT_aeadOp_validateTag_aad_inputs : NULL tag pointer");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        if (!validTagLength(ctx->uiMode, tagLength)) {
            LOG_ERR("CRYPT_aeadOp_validateTag_aad_inputs : Invalid tag length");
            return SEC_CRYPT_ERR_INVALID_TAG_LENGTH_FOR_AEAD_OPERATION;
        }
    }
    return SEC_SUCCESS;
}

// IV (first call of a message) and AAD of this call.
uint32_t setIvAad(const CRYPT_AEAD_OP_S* op) {
    CRYPT_AEAD_CTX_S* ctx = op->pstCtx;
    tamsecAead* mode = ctx->pMode;
    if (ctx->uiIvSet == 0) {
        // The flag is set only after this succeeds, so a rejected IV can be followed by another
        // attempt.
        const int r = mode->vtbl->setIv(mode, op->pucIv, op->ulIvLen);
        if (r == TAMSEC_AEAD_TOO_LONG) {
            LOG_ERR("CRYPT_aeadSetIV_AAD : IV length exceeds maximum limit");
            return SEC_CRYPT_ERR_IV_LENGTH_EXCEEDS_MAXIMUM_ALLOWED_LENGTH;
        }
        if (r != TAMSEC_AEAD_OK) {
            LOG_ERR("CRYPT_aeadSetIV_AAD : invalid IV length");
            return SEC_ERR_INVALID_IV_LENGTH;
        }
        ctx->uiIvSet = 1;
    }
    // AAD may accompany any call until the mode has seen data; after that the mode itself refuses
    // it.
    if (op->ulAadLen != 0) {
        const int r = mode->vtbl->setAad(mode, op->pucAad, op->ulAadLen);
        if (r == TAMSEC_AEAD_AAD_AFTER_DATA) {
            LOG_ERR("CRYPT_aeadSetIV_AAD : Setting AAD after partial encryption operation is not allowed");
            return SEC_CRYPT_ERR_SET_AAD_AFTER_PARTIAL_ENCRYPTION_DECRYPTION_OPERATION_IS_NOT_ALLOWED;
        }
        if (r == TAMSEC_AEAD_TOO_LONG) {
            LOG_ERR("CRYPT_aeadSetIV_AAD : AAD length exceeds maximum limit");
            return SEC_CRYPT_ERR_AAD_LENGTH_EXCEEDS_MAXIMUM_ALLOWED_LENGTH;
        }
    }
    return SEC_SUCCESS;
}

// The CCM length field has 15 - nonce length bytes; a message that does not fit is too large.
bool ccmFits(const CRYPT_AEAD_OP_S* op, uint64_t length) {
    const uint64_t fieldBytes = 15 - op->ulIvLen;
    return fieldBytes >= 8 || (length >> (8 * fieldBytes)) == 0;
}

uint32_t aeadEncrypt(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength, uint8_t* out,
                     uint64_t* outLength, uint8_t* tag, uint32_t tagLength) {
    CRYPT_AEAD_CTX_S* ctx = op->pstCtx;
    tamsecAead* mode = ctx->pMode;
    if (ctx->uiMode == kModeCcm && !ccmFits(op, inLength)) {
        LOG_ERR("CRYPT_aeadEncOp : Data length passed for encryption exceeds maximum value");
        return SEC_CRYPT_ERR_LARGE_DATA_SIZE;
    }
    // CCM authenticates the tag and message lengths in its first block together with the nonce, so
    // they must be known before setIvAad sets the IV.
    if (ctx->uiMode == kModeCcm && ctx->uiIvSet == 0) {
        mode->vtbl->setLM(mode, static_cast<uint32_t>(15 - op->ulIvLen), tagLength, inLength);
    }
    uint32_t code = setIvAad(op);
    if (code != SEC_SUCCESS) {
        if (ctx->uiMode == kModeCcm) {
            ctx->uiIvSet = 0;  // a CCM message is one call; its state is spent
        }
        return code;
    }
    const bool last = op->iDataType != CRYPT_DATA_TYPE_UPDATE;
    // An UPDATE without data has done its work in setIvAad and skips the mode; the last call
    // reaches it even when empty.
    if (inLength != 0 || last) {
        if (mode->vtbl->process(mode, out, in, inLength) != TAMSEC_AEAD_OK) {
            LOG_ERR("CRYPT_aeadEncOp : Data length passed for encryption exceeds maximum value");
            if (ctx->uiMode == kModeCcm) {
                ctx->uiIvSet = 0;
            }
            return SEC_CRYPT_ERR_LARGE_DATA_SIZE;
        }
        // outLength may be null when a GCM call has no input, so it is written only for real data.
        if (inLength != 0) {
            *outLength = inLength;
        }
    }
    if (!last) {
        return SEC_SUCCESS;
    }
    // GCM returns the tag in its own buffer. CCM appends it to the ciphertext, so 20 bytes with an
    // 8-byte tag need 28 bytes of output and report 28.
    if (ctx->uiMode == kModeGcm) {
        mode->vtbl->tag(mode, tag, tagLength);
    } else {
        mode->vtbl->tag(mode, out + inLength, tagLength);
        *outLength = inLength + tagLength;
    }
    // Closes the message; the next call must bring a new IV.
    ctx->uiIvSet = 0;
    return SEC_SUCCESS;
}

// Mirrors aeadEncrypt, except that the tag is compared instead of produced. Returns 1 when the
// comparison fails, and outLength then stays untouched.
uint32_t aeadDecrypt(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength, uint8_t* out,
                     uint64_t* outLength, uint8_t* tag, uint32_t tagLength) {
    CRYPT_AEAD_CTX_S* ctx = op->pstCtx;
    tamsecAead* mode = ctx->pMode;
    uint64_t textLength = inLength;
    const uint8_t* givenTag = tag;
    if (ctx->uiMode == kModeCcm) {
        if (inLength < tagLength || in == nullptr) {
            return SEC_ERR_INVALID_ARGUMENT;
        }
        // Splits ciphertext and tag: 28 input bytes with an 8-byte tag leave 20 bytes of text, and
        // the tag starts at in + 20. The earlier length test keeps this subtraction from wrapping.
        textLength = inLength - tagLength;
        givenTag = in + textLength;
        if (!ccmFits(op, textLength)) {
            LOG_ERR("CRYPT_aeadDecOp : Data length passed for decryption exceeds maximum value");
            return SEC_CRYPT_ERR_LARGE_DATA_SIZE;
        }
        mode->vtbl->setLM(mode, static_cast<uint32_t>(15 - op->ulIvLen), tagLength, textLength);
    }
    uint32_t code = setIvAad(op);
    if (code != SEC_SUCCESS) {
        if (ctx->uiMode == kModeCcm) {
            ctx->uiIvSet = 0;
        }
        return code;
    }
    const bool last = op->iDataType != CRYPT_DATA_TYPE_UPDATE;
    if (textLength != 0 || last) {
        if (mode->vtbl->process(mode, out, in, textLength) != TAMSEC_AEAD_OK) {
            LOG_ERR("CRYPT_aeadDecOp : Data length passed for decryption exceeds maximum value");
            if (ctx->uiMode == kModeCcm) {
                ctx->uiIvSet = 0;
            }
            return SEC_CRYPT_ERR_LARGE_DATA_SIZE;
        }
    }
    if (last) {
        // The tag slot only reads the caller's tag.
        const int verified = mode->vtbl->tag(mode, const_cast<uint8_t*>(givenTag), tagLength);
        // Cleared before the result is examined, so a failed verification ends the message too.
        ctx->uiIvSet = 0;
        if (verified != TAMSEC_AEAD_OK) {
            if (textLength != 0) {
                // Erases the plaintext that process has already written. This covers the current
                // call alone: output of earlier GCM UPDATE calls is with the caller, who must not
                // rely on it until the last call succeeds.
                std::memset(out, 0, static_cast<size_t>(textLength));
            }
            LOG_ERR("CRYPT_aeadDecOp : verification failed");
            return 1;
        }
    }
    if (textLength != 0) {
        *outLength = textLength;
    }
    return SEC_SUCCESS;
}

uint32_t aeadOp(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength, uint8_t* out, uint64_t* outLength,
                uint8_t* tag, uint32_t tagLength) {
    const uint32_t code = validateAead(op, in, inLength, out, outLength, tag, tagLength);
    if (code != SEC_SUCCESS) {
        return code;
    }
    if (op->pstCtx->uiDirection == 1) {
        TAMSEC_SYM_LOG(SEC_LOG_DBG, "CRYPT_aeadOp : decryption");
        return aeadDecrypt(op, in, inLength, out, outLength, tag, tagLength);
    }
    TAMSEC_SYM_LOG(SEC_LOG_DBG, "CRYPT_aeadOp : encryption");
    return aeadEncrypt(op, in, inLength, out, outLength, tag, tagLength);
}

// aead must match the family that created the session, since the casts from void* cannot detect a
// mismatch.
void removeSession(tamsecBlkCiph* engine, void* mode, bool aead) {
    if (aead) {
        destroyAead(static_cast<tamsecAead*>(mode));
    } else {
        destroySymOpMode(static_cast<tamsecSymOpMode*>(mode));
    }
    engineDestroy(engine);
}

}  // namespace

extern "C" {

uint32_t CRYPT_aeadInitSession(CRYPT_AEAD_CTX_S** session, const CRYPT_SESSION_INIT_S* init, void* reserved) {
    return initSession(reinterpret_cast<void**>(session), init, reserved, "CRYPT_aeadInitSession", "AEAD", true);
}

uint32_t CRYPT_aeadOp(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength, uint8_t* out,
                      uint64_t* outLength, uint8_t* tag, uint32_t tagLength) {
    return aeadOp(op, in, inLength, out, outLength, tag, tagLength);
}

// Here outLength is read as well as written: on entry it holds the capacity of out, on success the
// bytes produced. Null arguments skip the capacity test and are left for validateAead to report.
uint32_t CRYPT_aeadOp_sf(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength, uint8_t* out,
                         uint64_t* outLength, uint8_t* tag, uint32_t tagLength) {
    const bool ccm = op != nullptr && op->pstCtx != nullptr && op->pstCtx->uiMode == kModeCcm;
    if (op != nullptr && op->pstCtx != nullptr && (inLength != 0 || ccm) && outLength != nullptr) {
        // Checked before anything is written, so a refusal leaves the output untouched.
        const uint64_t capacity = *outLength;
        uint64_t need = inLength;
        // For 20 bytes of text and an 8-byte CCM tag, encryption needs 28 bytes of room, and
        // decrypting those 28 needs 20. CCM input shorter than its tag counts in full here and is
        // refused later by aeadDecrypt.
        if (op->pstCtx->uiDirection == 1) {
            need = ccm && inLength >= tagLength ? inLength - tagLength : inLength;
        } else if (ccm) {
            need = inLength + tagLength;
        }
        if (capacity < need) {
            LOG_ERR("CRYPT_aeadOp_sf : Output buffer is small");
            return SEC_ERR_INVALID_ARGUMENT;
        }
    }
    return aeadOp(op, in, inLength, out, outLength, tag, tagLength);
}

// Null is accepted and ignored. The session must not be used afterwards.
void CRYPT_aeadRemoveSession(CRYPT_AEAD_CTX_S* session) {
    if (session == nullptr) {
        return;
    }
    removeSession(session->pCipher, session->pMode, true);
    // Wiping comes after removeSession, which needs the pointers stored in the session, and before
    // the memory is given back.
    tamsec_cleanseData(session, sizeof(*session));
    tamsec_free(session);
}

uint32_t CRYPT_symInitSession(CRYPT_SYM_CTX_S** session, const CRYPT_SESSION_INIT_S* init, void* reserved) {
    return initSession(reinterpret_cast<void**>(session), init, reserved, "CRYPT_symInitSession", "sym", false);
}

// Runs the same steps for encryption and decryption, without looking at the direction. Calls
// continue one message until a WHOLE or FINAL call ends it.
uint32_t CRYPT_symOp(const CRYPT_SYM_OP_S* op, const uint8_t* in, uint64_t inLength, uint8_t* out,
                     uint64_t* outLength) {
    if (op == nullptr) {
        LOG_ERR("CRYPT_symOp_validateInputParams : NULL sym operations data structure");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    CRYPT_SYM_CTX_S* ctx = op->pstCtx;
    if (ctx == nullptr) {
        LOG_ERR("CRYPT_symOp_validateInputParams : NULL context");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (op->iDataType < CRYPT_DATA_TYPE_WHOLE || op->iDataType > CRYPT_DATA_TYPE_FINAL) {
        LOG_ERR("CRYPT_symOp_validateInputParams : Invalid data type");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (ctx->uiIvSet == 0) {
        if (op->pucIv == nullptr) {
            LOG_ERR("CRYPT_symOp_validateInputParams : NULL IV");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        // The IV is a whole 16-byte counter block, not a shorter nonce.
        if (op->uiIvLen != kCounterBlock) {
            LOG_ERR("CRYPT_symOp_validateInputParams : invalid IV length");
            return SEC_ERR_INVALID_IV_LENGTH;
        }
    }
    if (in == nullptr) {
        LOG_ERR("CRYPT_symOp_validateInputParams : NULL input buffer");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Unlike the AEAD call, an empty FINAL is refused, so the last piece must carry at least one
    // byte. A refused call leaves the message open.
    if (inLength == 0) {
        LOG_ERR("CRYPT_symOp_validateInputParams : Input length is zero which is not allowed");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (out == nullptr) {
        LOG_ERR("CRYPT_symOp_validateInputParams : NULL output buffer");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (outLength == nullptr) {
        LOG_ERR("CRYPT_symOp_validateInputParams : NULL output length pointer");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecSymOpMode* mode = reinterpret_cast<tamsecSymOpMode*>(ctx->pMode);
    // Later pieces skip this step, so the mode carries on from where the previous piece stopped.
    if (ctx->uiIvSet == 0) {
        if (mode->vtbl->setIv(mode, op->pucIv, op->uiIvLen) != 0) {
            LOG_ERR("CRYPT_symEncDecOp : Set IV failed");
            return 1;
        }
        ctx->uiIvSet = 1;
    }
    mode->vtbl->process(mode, out, in, inLength);
    *outLength = inLength;
    // WHOLE and FINAL both end the message, and the next call then has to supply an IV.
    if (op->iDataType != CRYPT_DATA_TYPE_UPDATE) {
        ctx->uiIvSet = 0;
    }
    return SEC_SUCCESS;
}

void CRYPT_symRemoveSession(CRYPT_SYM_CTX_S* session) {
    if (session == nullptr) {
        return;
    }
    removeSession(session->pCipher, session->pMode, false);
    tamsec_cleanseData(session, sizeof(*session));
    tamsec_free(session);
}

// Also clears the caller's pointer, so that a second call finds null and does nothing.
void CRYPT_symRemoveSession_ex(CRYPT_SYM_CTX_S** session) {
    if (session == nullptr) {
        return;
    }
    CRYPT_symRemoveSession(*session);
    *session = nullptr;
}

}  // extern "C"
