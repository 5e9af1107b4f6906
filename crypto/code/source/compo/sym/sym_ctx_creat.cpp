// The context creators: mode, padding, filter and context assembled on a keyed engine.
#include "sec_error.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

// Builds a ready cipher context around an engine the caller has already keyed. The exported
// functions just pick mode and direction; creatCtx does the work, making the mode object, loading
// the IV, fetching the padding, then making the filter and finally the context that ties them
// together. On success the context owns all of these, the engine included. On failure the pieces
// made so far are destroyed, the engine stays with the caller and *out is not written.
constexpr uint32_t kUnits = 128;

enum class Mode { Ecb, Cbc, Cfb, Ofb };

// Allocates and binds the mode object; null when memory runs out.
tamsecOpMode* newMode(Mode mode, bool encrypt, tamsecBlkCiph* engine, const char* who) {
    switch (mode) {
        case Mode::Ecb: {
            // One record type serves both directions; the function that binds it decides whether
            // it encrypts or decrypts.
            auto* m = static_cast<tamsecEcbEnc*>(allocRecord(sizeof(tamsecEcbEnc), who));
            if (m != nullptr) {
                encrypt ? tamsecEcbEnc_setUp(m, engine) : tamsecEcbDec_setUp(m, engine);
            }
            return reinterpret_cast<tamsecOpMode*>(m);
        }
        case Mode::Cbc: {
            auto* m = static_cast<tamsecCbcEnc*>(allocRecord(sizeof(tamsecCbcEnc), who));
            if (m == nullptr) {
                return nullptr;
            }
            if ((encrypt ? tamsecCbcEnc_ctor1(m, engine) : tamsecCbcDec_ctor1(m, engine)) != 1) {
                // The half-built object is given up here, so creatCtx sees either a bound mode or
                // null.
                destroyOpMode(reinterpret_cast<tamsecOpMode*>(m));
                return nullptr;
            }
            return reinterpret_cast<tamsecOpMode*>(m);
        }
        case Mode::Cfb:
        case Mode::Ofb: {
            // CFB and OFB share this record type as well, and the constructor chosen below tells
            // them apart.
            auto* m = static_cast<tamsecCfbEnc*>(allocRecord(sizeof(tamsecCfbEnc), who));
            if (m == nullptr) {
                return nullptr;
            }
            int r;
            if (mode == Mode::Cfb) {
                r = encrypt ? tamsecCfbEnc_ctor1(m, engine, 0) : tamsecCfbDec_ctor1(m, engine, 0);
            } else {
                r = encrypt ? tamsecOfbEnc_ctor1(m, engine, 0) : tamsecOfbDec_ctor1(m, engine, 0);
            }
            if (r != 1) {
                destroyOpMode(reinterpret_cast<tamsecOpMode*>(m));
                return nullptr;
            }
            return reinterpret_cast<tamsecOpMode*>(m);
        }
    }
    // Each case above returns, so this is reached only by a value outside the enumeration.
    return nullptr;
}

uint32_t creatCtx(void** out, tamsecBlkCiph* engine, uint32_t paddingMode, const uint8_t* iv, uint32_t ivLength,
                  Mode modeKind, bool encrypt, const char* who) {
    tamsecOpMode* mode = nullptr;
    tamsecPad* pad = nullptr;
    tamsecBlkCiphEs* filter = nullptr;
    tamsecBlkCiphCtx* ctx = nullptr;
    // Tested before anything is allocated, so there is nothing to undo on this path.
    if (paddingMode > 2) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail", who);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    mode = newMode(modeKind, encrypt, engine, who);
    if (mode == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // ECB chains nothing and has no IV; its creators pass null and 0.
    if (modeKind != Mode::Ecb) {
        (void)mode->vtbl->setIv(mode, iv, ivLength);  // the creator has checked the length
    }
    // Mode 2 means no padding. The null pad tells the filters so, and encryption then accepts only
    // whole blocks in total.
    if (paddingMode != 2) {
        pad = GetPad(paddingMode);
        if (pad == nullptr) {
            destroyOpMode(mode);
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
    }
    filter = static_cast<tamsecBlkCiphEs*>(allocRecord(sizeof(tamsecBlkCiphEs), who));
    if (filter != nullptr) {
        int r;
        if (encrypt) {
            // The constructor must come first: setUp begins by releasing the filter's buffers and
            // would otherwise read pointers that were never set.
            tamsecBlkCiphEs_ctor1(filter);
            r = tamsecBlkCiphEs_setUp(filter, mode, pad, kUnits);
        } else {
            tamsecBlkCiphDs_ctor1(filter);
            r = tamsecBlkCiphDs_setUp(filter, mode, pad, kUnits);
        }
        if (r == 1) {
            ctx = static_cast<tamsecBlkCiphCtx*>(allocRecord(sizeof(tamsecBlkCiphCtx), who));
        }
    }
    // A failed filter allocation, a failed filter set-up and a failed context allocation all end
    // here with ctx null, so one clean-up covers them. The filter may be null at this point, and
    // pad is null for mode 2.
    if (ctx == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail", who);
        destroyFilter(reinterpret_cast<tamsecFilter*>(filter));
        destroyPad(pad);
        destroyOpMode(mode);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    tamsecBlkCiphCtx_ctor(ctx);
    // From here on, destroying the context destroys the engine and the other parts. The result is
    // not tested because this set-up returns 1 in every case.
    tamsecBlkCiphCtx_setUp(ctx, engine, mode, pad, reinterpret_cast<tamsecFilter*>(filter), kUnits);
    *out = ctx;
    return SEC_SUCCESS;
}

}  // namespace

extern "C" {

uint32_t ECB_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode) {
    return creatCtx(ctx, engine, paddingMode, nullptr, 0, Mode::Ecb, true, "ECB_enc_creat_CiphCtx");
}
uint32_t ECB_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode) {
    return creatCtx(ctx, engine, paddingMode, nullptr, 0, Mode::Ecb, false, "ECB_dec_creat_CiphCtx");
}
// The IV length must be right before the call, since creatCtx drops the result of setIv and a
// refusal would not reach the caller.
uint32_t CBC_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode, const uint8_t* iv,
                               uint32_t ivLength) {
    return creatCtx(ctx, engine, paddingMode, iv, ivLength, Mode::Cbc, true, "CBC_enc_creat_CiphCtx");
}
uint32_t CBC_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode, const uint8_t* iv,
                               uint32_t ivLength) {
    return creatCtx(ctx, engine, paddingMode, iv, ivLength, Mode::Cbc, false, "CBC_dec_creat_CiphCtx");
}
uint32_t CFB_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode, const uint8_t* iv,
                               uint32_t ivLength) {
    return creatCtx(ctx, engine, paddingMode, iv, ivLength, Mode::Cfb, true, "CFB_enc_creat_CiphCtx");
}
uint32_t CFB_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode, const uint8_t* iv,
                               uint32_t ivLength) {
    return creatCtx(ctx, engine, paddingMode, iv, ivLength, Mode::Cfb, false, "CFB_dec_creat_CiphCtx");
}
// The IV and its length go through creatCtx just as for CBC and CFB; the constructor picked in
// newMode is what differs.
uint32_t OFB_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode, const uint8_t* iv,
                               uint32_t ivLength) {
    return creatCtx(ctx, engine, paddingMode, iv, ivLength, Mode::Ofb, true, "OFB_enc_creat_CiphCtx");
}
uint32_t OFB_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode, const uint8_t* iv,
                               uint32_t ivLength) {
    return creatCtx(ctx, engine, paddingMode, iv, ivLength, Mode::Ofb, false, "OFB_dec_creat_CiphCtx");
}

}  // extern "C"
