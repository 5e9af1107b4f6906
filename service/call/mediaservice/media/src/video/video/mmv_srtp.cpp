// SRTP switches of a channel: the engine protects ordinary channels itself; multi-stream channels use the
// library's per-SSRC blocks. The engine record holds the key only for the call and is wiped after it.
#include <string.h>

#include <memory>

#include "cv_srtp.h"
#include "mmv_internal.h"

namespace {

constexpr uint32_t kCipherAesCm = 1;
constexpr uint32_t kAuthHmacSha1 = 3;
constexpr uint32_t kWindowSize = 4096;

unsigned Addr(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The volatile writes have to be carried out even though the record is freed right afterwards; a
// plain memset there could be dropped as having no effect.
void Wipe(_VIMO_V_SRTP_PARAMS* record) {
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(record);
    for (size_t i = 0; i < sizeof *record; ++i) bytes[i] = 0;
}

// Checks shared by the switches, with their own texts.
int32_t CheckSwitch(MMV_HANDLE hMmv, bool paramsMissing, const char* nullText) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr || paramsMissing) {
        MMV_LOG_ERR("%s", nullText);
        return MMV_RESULT_BAD_ARGUMENT;
    }
    return MMV_RESULT_OK;
}

// Must pass before the handle is cast to a channel and its fields are read; a non-null pointer
// alone does not show that the channel still exists.
int32_t CheckListed(MMV_HANDLE hMmv) {
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

// Gives the same record to the engine twice, first for SRTP and then for SRTCP, on the encoder for
// sending or the decoder for receiving. Returns 0 on success and 1 when the engine refuses either
// call.
int32_t mmvEnableNormalSrtp(tagMMV* mmv, const _VIMO_V_SRTP_PARAMS* record, uint32_t send, uint32_t update) {
    uint32_t& flag = send != 0 ? mmv->bSrtpSend : mmv->bSrtpRecv;
    // Once a direction is on, a repeated call changes nothing unless update is set, so a new key
    // reaches the engine only with update non-zero.
    if (update == 0 && flag != 0) return 0;
    const char* side = send != 0 ? "Encoder" : "Decoder";
    const char* handleName = send != 0 ? "hEncChannel" : "hDecChannel";
    const VIMO_V_HANDLE handle = send != 0 ? mmv->hEncChannel : mmv->hDecChannel;
    MMV_LOG_INFO("VIMO_V_%s_SetSrtpParams: %s:%x", side, handleName, static_cast<unsigned>(handle));
    int32_t ret = send != 0 ? VIMO_V_Encoder_SetSrtpParams(handle, 1, record) : VIMO_V_Decoder_SetSrtpParams(handle, 1, record);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_%s_SetSrtpParams:ret(%d).", side, ret);
        return 1;
    }
    MMV_LOG_INFO("VIMO_V_%s_SetSrtpParams ok", side);
    flag = 1;
    MMV_LOG_INFO("VIMO_V_%s_SetSrtcpParams: %s:%x", side, handleName, static_cast<unsigned>(handle));
    ret = send != 0 ? VIMO_V_Encoder_SetSrtcpParams(handle, 1, record) : VIMO_V_Decoder_SetSrtcpParams(handle, 1, record);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_%s_SetSrtcpParams:ret(%d).", side, ret);
        return 1;
    }
    MMV_LOG_INFO("VIMO_V_%s_SetSrtcpParams ok", side);
    return 0;
}

// The library calls take only the record and the direction, no channel handle; the channel adds
// just the flag that remembers whether the direction is on.
int32_t mmvEnableSvcSrtp(tagMMV* mmv, const _VIMO_V_SRTP_PARAMS* record, uint32_t send, uint32_t update) {
    MMV_LOG_INFO("Enter, bSend:%d", static_cast<int>(send));
    std::atomic<uint32_t>& flag = send != 0 ? mmv->bSvcSrtpSend : mmv->bSvcSrtpRecv;
    // With the flag at 0 the record is enabled directly. With the flag at 1 and update at 0 the
    // library is not called at all; with update set, the old setting is switched off first and the
    // new record enabled after it.
    if (update != 0 || flag == 0) {
        if (flag != 0) {
            MMV_LOG_INFO("VIMO_DisableSvcSrtp: bisend=%d", static_cast<int>(send));
            VIMO_DisableSvcSrtp(send);
        }
        const uint32_t ret = VIMO_EnableSvcSrtp(record, send);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_EnableSvcSrtp:ret(%u)", ret);
            return 1;
        }
    }
    flag = 1;
    MMV_LOG_INFO("Leave");
    return 0;
}

// The flag is cleared only after the library has accepted the call, so after a failure the
// direction still counts as on.
int32_t mmvDisableSvcSrtp(tagMMV* mmv, uint32_t send) {
    MMV_LOG_INFO("Enter, bSend:%d", static_cast<int>(send));
    const uint32_t ret = VIMO_DisableSvcSrtp(send);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_DisableSvcSrtp:ret(%u)", ret);
        return 1;
    }
    (send != 0 ? mmv->bSvcSrtpSend : mmv->bSvcSrtpRecv) = 0;
    MMV_LOG_INFO("Leave");
    return 0;
}

int32_t DisableSrtp(MMV_HANDLE hMmv, uint32_t send) {
    MMV_LOG_INFO("%s(%08x)", send != 0 ? "MMVDisableSrtpSend" : "MMVDisableSrtpRecv", Addr(hMmv));
    int32_t check = CheckSwitch(hMmv, false, "hMmv is null!");
    if (check == MMV_RESULT_OK) check = CheckListed(hMmv);
    if (check != MMV_RESULT_OK) return check;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    // Multi-stream channels are handled wholly by the library and never reach the encoder or
    // decoder calls below.
    if (mmv->bSvc == 1) {
        mmvDisableSvcSrtp(mmv, send);
        MMV_RETURN(MMV_RESULT_OK);
    }
    const char* side = send != 0 ? "Encoder" : "Decoder";
    const VIMO_V_HANDLE handle = send != 0 ? mmv->hEncChannel : mmv->hDecChannel;
    // Pass 0 switches off SRTP and pass 1 SRTCP, each with a 0 switch and no record. A failure in
    // the first pass is logged and the second still runs.
    for (int rtcp = 0; rtcp < 2; ++rtcp) {
        const char* kind = rtcp != 0 ? "Srtcp" : "Srtp";
        if (send != 0) {
            MMV_LOG_INFO("VIMO_V_Encoder_Set%sParams:", kind);
        } else {
            MMV_LOG_INFO("VIMO_V_Decoder_Set%sParams: hDecChannel:%x", kind, static_cast<unsigned>(handle));
        }
        const int32_t ret = send != 0 ? (rtcp != 0 ? VIMO_V_Encoder_SetSrtcpParams(handle, 0, nullptr)
                                                   : VIMO_V_Encoder_SetSrtpParams(handle, 0, nullptr))
                                      : (rtcp != 0 ? VIMO_V_Decoder_SetSrtcpParams(handle, 0, nullptr)
                                                   : VIMO_V_Decoder_SetSrtpParams(handle, 0, nullptr));
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_%s_Set%sParams:ret(%d).", side, kind, ret);
        } else {
            MMV_LOG_INFO("VIMO_V_%s_Set%sParams ok", side, kind);
        }
    }
    (send != 0 ? mmv->bSrtpSend : mmv->bSrtpRecv) = 0;
    MMV_RETURN(MMV_RESULT_OK);
}

}  // namespace

extern "C" {

// Checks the handle and the suite, builds the engine's record from the caller's parameters, hands
// it to the multi-stream or the ordinary path and wipes it. Each early return comes before the key
// is copied, so those paths leave nothing to wipe.
int32_t MMVEnableSrtpInfo(MMV_HANDLE hMmv, tagMMVSRTPPARAMS* pstParams, uint32_t uiDirection) {
    // Has to come before the log line, which already reads ulChangeMark from the parameters.
    int32_t check = CheckSwitch(hMmv, pstParams == nullptr, "hMmv or pstSrtpParams is null!");
    if (check != MMV_RESULT_OK) return check;
    MMV_LOG_INFO("MMVEnableSrtpInfo(%08x,%08x) bIsSend(%d) updateflag(%d)", Addr(hMmv), Addr(pstParams),
                 static_cast<int>(uiDirection), static_cast<int>(pstParams->ulChangeMark));
    check = CheckListed(hMmv);
    if (check != MMV_RESULT_OK) return check;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    // An unknown suite would silently mean no protection, and a key longer than the record's field cannot be
    // taken whole: both are refused and SRTP stays as it was.
    const bool knownCipher = pstParams->ulCipherType == kCipherAesCm || pstParams->ulCipherType == 0;
    const bool knownAuth = pstParams->ulAuthType == kAuthHmacSha1 || pstParams->ulAuthType == 0;
    // The length test also bounds the memcpy below: a key exactly as long as aucKey is accepted,
    // one byte more is refused.
    if (!knownCipher || !knownAuth || pstParams->ulCipherKeyLen > sizeof(_VIMO_V_SRTP_PARAMS::aucKey)) {
        MMV_LOG_ERR("err>unsupported SRTP suite: cipher(%u) auth(%u) keylen(%u)", pstParams->ulCipherType,
                    pstParams->ulAuthType, pstParams->ulCipherKeyLen);
        return MMV_RESULT_BAD_ARGUMENT;
    }
    // The nothrow form gives null instead of an exception, which would otherwise leave through a C
    // interface. The braces zero the record, so the bytes of aucKey behind a shorter key are 0.
    std::unique_ptr<_VIMO_V_SRTP_PARAMS> record(new (std::nothrow) _VIMO_V_SRTP_PARAMS{});
    if (!record) {
        MMV_LOG_ERR("err>ZORP_MemMallocSetNull VIMO_V_SRTP_PARAMS err.");
        return MMV_RESULT_FAIL;
    }
    record->uiCipherType = pstParams->ulCipherType == kCipherAesCm ? kCipherAesCm : 0;
    record->uiCipherKeyLen = pstParams->ulCipherKeyLen;
    record->uiAuthType = pstParams->ulAuthType == kAuthHmacSha1 ? kAuthHmacSha1 : 0;
    record->uiAuthKeyLen = pstParams->ulAuthKeyLen;
    record->uiAuthTagLen = pstParams->ulAuthTagLen;
    memcpy(record->aucKey, pstParams->aucKey, pstParams->ulCipherKeyLen);
    record->uiReserved = 1;
    record->uiMkiLen = pstParams->ulSrtpParamA;
    record->aucMki[0] = static_cast<uint8_t>(pstParams->ulSrtpParamB);
    const uint32_t capture = mmv->enCaptureType;
    // Capture types 3, 4 and 5 get a window of 4096; the others pass 0.
    record->window_size = (capture == 3 || capture == 4 || capture == 5) ? kWindowSize : 0;
    const int32_t ret = mmv->bSvc != 0 ? mmvEnableSvcSrtp(mmv, record.get(), uiDirection, pstParams->ulChangeMark)
                                       : mmvEnableNormalSrtp(mmv, record.get(), uiDirection, pstParams->ulChangeMark);
    // Runs before the result is returned, whether enabling worked or not; the unique_ptr would
    // only free the memory, with the key still in it.
    Wipe(record.get());
    MMV_RETURN(ret);
}

// The second argument picks the direction: 1 is sending through the encoder, 0 receiving through
// the decoder.
int32_t MMVDisableSrtpSend(MMV_HANDLE hMmv) { return DisableSrtp(hMmv, 1); }

int32_t MMVDisableSrtpRecv(MMV_HANDLE hMmv) { return DisableSrtp(hMmv, 0); }

int32_t MMVEnableSecsInfo(MMV_HANDLE hMmv, uint32_t ucActualPT, tagMMVSECSPARAMS* pstSecsParams, uint32_t uiDirection) {
    MMV_LOG_INFO("MMVEnableSecsInfo(%08x,%08x) ucActualPT is %u bIsSend is %d ", Addr(hMmv), Addr(pstSecsParams),
                 ucActualPT, static_cast<int>(uiDirection));
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"
