// The cipher creators: each keys an engine, checks the IV length and hands the engine to the mode's context
// creator, or builds an AEAD or counter-mode session.
#include "compo/sym/sym_internal.h"
#include "sec_cipher.h"
#include "sec_engine.h"
#include "sec_error.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

// The class functions of one engine, behind one calling form.
struct EngineKind {
    size_t size;
    void (*ctor)(void* self);
    void (*xtor)(void* self);
    uint32_t (*blkSize)(const void* self);
    int (*setKey)(void* self, const uint8_t* key, uint32_t length);
    int (*setEffKeyBits)(void* self, int32_t bits);  // RC2 only
};

#define TAMSEC_ENGINE_KIND(Cls, effBits)                                                                  \
    EngineKind {                                                                                          \
        sizeof(Cls), [](void* p) { Cls##_ctor(static_cast<Cls*>(p)); },                                   \
            [](void* p) { Cls##_xtor(static_cast<Cls*>(p)); },                                            \
            [](const void* p) { return Cls##_blkSize(static_cast<const Cls*>(p)); },                      \
            [](void* p, const uint8_t* k, uint32_t n) { return Cls##_setKey(static_cast<Cls*>(p), k, n); }, \
            effBits                                                                                       \
    }

#define TAMSEC_RC2_EFF(Cls) [](void* p, int32_t bits) { return Cls##_setEffKeyBits(static_cast<Cls*>(p), bits); }

const EngineKind kAesEnc = TAMSEC_ENGINE_KIND(tamsecSwAesEnc, nullptr);
const EngineKind kAesDec = TAMSEC_ENGINE_KIND(tamsecSwAesDec, nullptr);
const EngineKind kDesEnc = TAMSEC_ENGINE_KIND(tamsecSwDesEnc, nullptr);
const EngineKind kDesDec = TAMSEC_ENGINE_KIND(tamsecSwDesDec, nullptr);
const EngineKind kDes2Enc = TAMSEC_ENGINE_KIND(tamsecSwDoubleDesEnc, nullptr);
const EngineKind kDes2Dec = TAMSEC_ENGINE_KIND(tamsecSwDoubleDesDec, nullptr);
const EngineKind kDes3Enc = TAMSEC_ENGINE_KIND(tamsecSwTripleDesEnc, nullptr);
const EngineKind kDes3Dec = TAMSEC_ENGINE_KIND(tamsecSwTripleDesDec, nullptr);
const EngineKind kBfEnc = TAMSEC_ENGINE_KIND(tamsecSwBfEnc, nullptr);
const EngineKind kBfDec = TAMSEC_ENGINE_KIND(tamsecSwBfDec, nullptr);
const EngineKind kRc2Enc = TAMSEC_ENGINE_KIND(tamsecSwRc2Enc, TAMSEC_RC2_EFF(tamsecSwRc2Enc));
const EngineKind kRc2Dec = TAMSEC_ENGINE_KIND(tamsecSwRc2Dec, TAMSEC_RC2_EFF(tamsecSwRc2Dec));
const EngineKind kKasumiEnc = TAMSEC_ENGINE_KIND(tamsecSwKasumiEnc, nullptr);

enum class Mode { Ecb, Cbc, Cfb, Ofb };

void destroyEngine(const EngineKind& kind, void* engine) {
    kind.xtor(engine);  // wipes the key schedule
    tamsec_free(engine);
}

// Allocates, constructs and keys an engine; null after the creator's log line when that fails (*code says why).
void* newKeyedEngine(const EngineKind& kind, const uint8_t* key, uint32_t keyLength, const char* who,
                     uint32_t* code) {
    void* engine = allocRecord(kind.size, who);
    if (engine == nullptr) {
        *code = SEC_ERR_MEMORY_ALLOCATION_FAILED;
        return nullptr;
    }
    kind.ctor(engine);
    if (kind.setEffKeyBits != nullptr) {
        kind.setEffKeyBits(engine, static_cast<int32_t>(keyLength > 128 ? 1024 : 8 * keyLength));
    }
    if (kind.setKey(engine, key, keyLength) != 1) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid key length", who);
        destroyEngine(kind, engine);
        *code = SEC_ERR_INVALID_KEY_LENGTH;
        return nullptr;
    }
    return engine;
}

uint32_t streamCreat(const char* who, const EngineKind& kind, Mode mode, bool encrypt, void** ctx,
                     uint32_t paddingMode, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                     uint32_t ivLength) {
    if (ctx == nullptr || key == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid argument", who);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t code = SEC_SUCCESS;
    void* engine = newKeyedEngine(kind, key, keyLength, who, &code);
    if (engine == nullptr) {
        return code;
    }
    const uint32_t wantIv = mode == Mode::Ecb ? 0 : kind.blkSize(engine);
    if (ivLength != wantIv || (wantIv != 0 && iv == nullptr)) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid iv length", who);
        destroyEngine(kind, engine);
        return SEC_ERR_INVALID_IV_LENGTH;
    }
    auto* e = static_cast<tamsecBlkCiph*>(engine);
    switch (mode) {
        case Mode::Ecb:
            code = encrypt ? ECB_enc_creat_CiphCtx(ctx, e, paddingMode) : ECB_dec_creat_CiphCtx(ctx, e, paddingMode);
            break;
        case Mode::Cbc:
            code = encrypt ? CBC_enc_creat_CiphCtx(ctx, e, paddingMode, iv, ivLength)
                           : CBC_dec_creat_CiphCtx(ctx, e, paddingMode, iv, ivLength);
            break;
        case Mode::Cfb:
            code = encrypt ? CFB_enc_creat_CiphCtx(ctx, e, paddingMode, iv, ivLength)
                           : CFB_dec_creat_CiphCtx(ctx, e, paddingMode, iv, ivLength);
            break;
        case Mode::Ofb:
            code = encrypt ? OFB_enc_creat_CiphCtx(ctx, e, paddingMode, iv, ivLength)
                           : OFB_dec_creat_CiphCtx(ctx, e, paddingMode, iv, ivLength);
            break;
    }
    if (code != SEC_SUCCESS) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, encrypt ? "%s: Enc CiphCtx creation Failed" : "%s: Dec CiphCtx creation Failed",
                       who);
        destroyEngine(kind, engine);
    }
    return code;
}

enum class AeadKind { Gcm, Ccm };

uint32_t aeadCreat(const char* who, AeadKind kind, bool encrypt, void** session, const CRYPT_SESSION_INIT_S* init) {
    if (session == nullptr || init == nullptr || init->pucKey == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid argument", who);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    void* engine = nullptr;
    if (tamsec_malloc(&engine, kAesEnc.size) != 0 || engine == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail for AES encryption object", who);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    kAesEnc.ctor(engine);
    if (kAesEnc.setKey(engine, init->pucKey, init->uiKeyLen) != 1) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid key length", who);
        destroyEngine(kAesEnc, engine);
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    auto* e = static_cast<tamsecBlkCiph*>(engine);
    const char* modeName = kind == AeadKind::Gcm ? "GCM" : "CCM";
    const char* direction = encrypt ? "encryption" : "decryption";
    void* mode = nullptr;
    const size_t modeSize = kind == AeadKind::Gcm ? sizeof(tamsecGcmEnc) : sizeof(tamsecCcmEnc);
    if (tamsec_malloc(&mode, modeSize) != 0 || mode == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s_CiphCtx:Memory allocation fail for %s %s object", who, modeName, direction);
        destroyEngine(kAesEnc, engine);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    int r;
    if (kind == AeadKind::Gcm) {
        auto* gcm = static_cast<tamsecGcmEnc*>(mode);
        encrypt ? tamsecGcmEnc_ctor(gcm) : tamsecGcmDec_ctor(gcm);
        r = encrypt ? tamsecGcmEnc_setUp(gcm, e) : tamsecGcmDec_setUp(gcm, e);
    } else {
        auto* ccm = static_cast<tamsecCcmEnc*>(mode);
        encrypt ? tamsecCcmEnc_ctor(ccm) : tamsecCcmDec_ctor(ccm);
        r = encrypt ? tamsecCcmEnc_setUp(ccm, e) : tamsecCcmDec_setUp(ccm, e);
    }
    CRYPT_AEAD_CTX_S* ctx = nullptr;
    if (r == 1) {
        void* p = nullptr;
        if (tamsec_malloc(&p, sizeof(CRYPT_AEAD_CTX_S)) == 0) {
            ctx = static_cast<CRYPT_AEAD_CTX_S*>(p);
        } else {
            TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s_CiphCtx:Memory allocation fail for AEAD context", who);
        }
    }
    if (ctx == nullptr) {
        destroyAead(static_cast<tamsecAead*>(mode));
        destroyEngine(kAesEnc, engine);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    ctx->pCipher = e;
    ctx->pMode = static_cast<tamsecAead*>(mode);
    ctx->uiDirection = encrypt ? 0 : 1;
    ctx->uiIvSet = 0;
    ctx->uiMode = kind == AeadKind::Gcm ? 6 : 8;
    *session = ctx;
    TAMSEC_SYM_LOG(SEC_LOG_INFO, "%s_CiphCtx:Context created for AES %s %s", who, modeName, direction);
    return SEC_SUCCESS;
}

}  // namespace

#define TAMSEC_DEFINE_CREATOR(ALG, MODE, dir, kind, modeKind, encrypt)                                          \
    uint32_t ALG##_##MODE##_##dir##_creat(void** ctx, uint32_t paddingMode, const uint8_t* key, uint32_t keyLength, \
                                          const uint8_t* iv, uint32_t ivLength) {                                 \
        return streamCreat(#ALG "_" #MODE "_" #dir "_creat", kind, modeKind, encrypt, ctx, paddingMode, key,      \
                           keyLength, iv, ivLength);                                                            \
    }

// CFB and OFB only run the cipher forward, so their decryption members key an encryption engine.
#define TAMSEC_DEFINE_FAMILY(ALG, encKind, decKind)                          \
    TAMSEC_DEFINE_CREATOR(ALG, ECB, enc, encKind, Mode::Ecb, true)             \
    TAMSEC_DEFINE_CREATOR(ALG, CBC, enc, encKind, Mode::Cbc, true)             \
    TAMSEC_DEFINE_CREATOR(ALG, CFB, enc, encKind, Mode::Cfb, true)             \
    TAMSEC_DEFINE_CREATOR(ALG, OFB, enc, encKind, Mode::Ofb, true)             \
    TAMSEC_DEFINE_CREATOR(ALG, ECB, dec, decKind, Mode::Ecb, false)            \
    TAMSEC_DEFINE_CREATOR(ALG, CBC, dec, decKind, Mode::Cbc, false)            \
    TAMSEC_DEFINE_CREATOR(ALG, CFB, dec, encKind, Mode::Cfb, false)            \
    TAMSEC_DEFINE_CREATOR(ALG, OFB, dec, encKind, Mode::Ofb, false)

extern "C" {

TAMSEC_DEFINE_FAMILY(AES, kAesEnc, kAesDec)
TAMSEC_DEFINE_FAMILY(DES, kDesEnc, kDesDec)
TAMSEC_DEFINE_FAMILY(DES2, kDes2Enc, kDes2Dec)
TAMSEC_DEFINE_FAMILY(DES3, kDes3Enc, kDes3Dec)
TAMSEC_DEFINE_FAMILY(BF, kBfEnc, kBfDec)
TAMSEC_DEFINE_FAMILY(RC2, kRc2Enc, kRc2Dec)
TAMSEC_DEFINE_CREATOR(KASUMI, ECB, enc, kKasumiEnc, Mode::Ecb, true)
TAMSEC_DEFINE_CREATOR(KASUMI, CBC, enc, kKasumiEnc, Mode::Cbc, true)
TAMSEC_DEFINE_CREATOR(KASUMI, CFB, enc, kKasumiEnc, Mode::Cfb, true)
TAMSEC_DEFINE_CREATOR(KASUMI, OFB, enc, kKasumiEnc, Mode::Ofb, true)

uint32_t OPEN_RC4_creat(void** ctx, uint32_t, const uint8_t* key, uint32_t keyLength, const uint8_t*, uint32_t) {
    static const char* const who = "OPEN_RC4_creat";
    if (ctx == nullptr || key == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid argument", who);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* engine = static_cast<tamsecSwRc4*>(allocRecord(sizeof(tamsecSwRc4), who));
    if (engine == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    tamsecSwRc4_ctor(engine);
    if (tamsecSwRc4_setKey(engine, key, keyLength) != 1) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid key length", who);
        tamsecSwRc4_xtor(engine);
        tamsec_free(engine);
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    auto* filter = static_cast<tamsecStreamCiphCs*>(allocRecord(sizeof(tamsecStreamCiphCs), who));
    auto* context = filter != nullptr
                        ? static_cast<tamsecStreamCiphCtx*>(allocRecord(sizeof(tamsecStreamCiphCtx), who))
                        : nullptr;
    if (context == nullptr) {
        tamsec_free(filter);
        tamsecSwRc4_xtor(engine);
        tamsec_free(engine);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* stream = reinterpret_cast<tamsecStreamCiph*>(engine);
    tamsecStreamCiphCs_ctor1(filter);
    tamsecStreamCiphCs_setUp(filter, stream);
    tamsecStreamCiphCtx_ctor(context);
    tamsecStreamCiphCtx_setUp(context, stream, reinterpret_cast<tamsecFilter*>(filter));
    *ctx = context;
    return SEC_SUCCESS;
}

uint32_t AES_GCM_enc_creat(void** session, const CRYPT_SESSION_INIT_S* init, void*) {
    return aeadCreat("AES_GCM_enc_creat", AeadKind::Gcm, true, session, init);
}
uint32_t AES_GCM_dec_creat(void** session, const CRYPT_SESSION_INIT_S* init, void*) {
    return aeadCreat("AES_GCM_dec_creat", AeadKind::Gcm, false, session, init);
}
uint32_t AES_CCM_enc_creat(void** session, const CRYPT_SESSION_INIT_S* init, void*) {
    return aeadCreat("AES_CCM_enc_creat", AeadKind::Ccm, true, session, init);
}
uint32_t AES_CCM_dec_creat(void** session, const CRYPT_SESSION_INIT_S* init, void*) {
    return aeadCreat("AES_CCM_dec_creat", AeadKind::Ccm, false, session, init);
}

uint32_t AES_CTR_creat(void** session, const CRYPT_SESSION_INIT_S* init, void*) {
    static const char* const who = "AES_CTR_creat";
    if (session == nullptr || init == nullptr || init->pucKey == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_ERROR, "%s: Invalid argument", who);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t code = SEC_SUCCESS;
    void* engine = newKeyedEngine(kAesEnc, init->pucKey, init->uiKeyLen, who, &code);
    if (engine == nullptr) {
        return code;
    }
    auto* e = static_cast<tamsecBlkCiph*>(engine);
    auto* ctr = static_cast<tamsecCtr*>(allocRecord(sizeof(tamsecCtr), who));
    if (ctr != nullptr) {
        tamsecCtr_ctor(ctr);
        if (tamsecCtr_setUp(ctr, e) != 1) {
            destroySymOpMode(reinterpret_cast<tamsecSymOpMode*>(ctr));
            ctr = nullptr;
        }
    }
    if (ctr == nullptr) {
        destroyEngine(kAesEnc, engine);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    void* record = nullptr;
    if (tamsec_malloc(&record, sizeof(CRYPT_SYM_CTX_S)) != 0 || record == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail for sym context", who);
        destroySymOpMode(reinterpret_cast<tamsecSymOpMode*>(ctr));
        destroyEngine(kAesEnc, engine);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* ctx = static_cast<CRYPT_SYM_CTX_S*>(record);
    ctx->pCipher = e;
    ctx->pMode = ctr;
    ctx->uiDirection = 0;
    ctx->uiIvSet = 0;
    *session = ctx;
    return SEC_SUCCESS;
}

}  // extern "C"
