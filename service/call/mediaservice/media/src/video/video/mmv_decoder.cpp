// The channel's decoder on the engine: created with its jitter buffer, given its parameters, hooks and message
// callbacks, started, stopped and deleted; and the receive thread's way into it.
#include <stdio.h>
#include <string.h>

#include "media_sock.h"
#include "mmv_internal.h"

namespace {

// Drives one engine decoder through open, start, stop and close, with the channel record holding
// its handle and state. Each step is steered by two bit masks, what the caller wants (the
// switches) and what has been done (the statuses), in which the decoder owns one bit. Opening
// creates the decoder and registers its callbacks, starting lets packets in through bDecStarted,
// and closing stops it before removing the callbacks and deleting it. These four functions return
// 1 for success, including when there is nothing to do, and 0 for failure.
constexpr uint32_t kDecoderBit = 8;

// The engine gets the record's address as the user value, and the same value must be given again
// to remove a registration. Going through uintptr_t widens a 32-bit pointer without sign
// extension.
uint64_t UserOf(const tagMMV* mmv) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mmv)); }

// Only the value 1 in either field turns it on; any other nonzero value counts as off.
bool GrellOn(const tagMMV* mmv) { return mmv->uiGrellMode1 == 1 || mmv->uiGrellMode2 == 1; }

// Registers (or with null removes) NotifyFromVIMO for one message of the decoder; the result is logged.
void Register(tagMMV* mmv, uint32_t type, const char* name, bool on) {
    // The registration names the decoder handle, so this must run after the decoder is created and
    // before its handle is cleared. Callers are not told of a failure.
    const int32_t ret =
        VIMO_V_Engine_SetMsgCallback(UserOf(mmv), type, mmv->hDecChannel, on ? NotifyFromVIMO : nullptr);
    if (on) {
        if (ret == 0)
            MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback(%s) ok! userId:%p", name, static_cast<void*>(mmv));
        else
            MMV_LOG_ERR("err>VIMO_V_Engine_SetMsgCallback(%s) err ret(%d)!userId:%p", name, ret,
                        static_cast<void*>(mmv));
    } else if (ret == 0) {
        MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback(UNREGISTER %s) ok", name);
    } else {
        MMV_LOG_ERR("VIMO_V_Engine_SetMsgCallback(UNREGISTER %s) err ret(%d)", name, ret);
    }
}

// Returns string literals, so the result needs no freeing; negative numbers also end up as
// Unknown.
const char* CodecName(int32_t codec) {
    switch (codec) {
        case 0: return "H264";
        case 1: return "H263";
        case 2: return "H265";
        default: return "Unknown";
    }
}

}  // namespace

// Returns the first nonzero engine result, or 0. If the first call is refused, the jitter buffer
// settings are not sent at all.
int32_t DecoderSetJitterParams(tagMMV* pstMmv, VIMO_V_HANDLE hDecChannel) {
    const bool grell = GrellOn(pstMmv);
    // The build delay goes into both records below, so the two engine settings agree: 1500 with a
    // depth of 6000 when on, 0 with 2500 when off.
    const uint32_t buildDelay = grell ? 1500 : 0, depth = grell ? 6000 : 2500;
    const VIMO_V_DECODER_JB_PARAMS jb{0, depth, buildDelay, 0};
    const VIMO_V_DECODER_GRELL_PARAMS grellRecord{buildDelay, 0};
    int32_t ret = VIMO_V_Decoder_SetGRELLParam(hDecChannel, grell ? 1 : 0, &grellRecord);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Decoder_SetGRELLParam:ret(%d)", ret);
        return ret;
    }
    ret = VIMO_V_Decoder_SetJBParam(hDecChannel, &jb);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Decoder_SetJBParam:ret(%d)", ret);
        return ret;
    }
    MMV_LOG_INFO("set hDecChannel(%x) grellEnable(%d) uiFrameBuildDelay(%d) uiMaxJbDepth(%d)",
                 static_cast<uint32_t>(hDecChannel), grell ? 1 : 0, buildDelay, depth);
    return 0;
}

// Does not compare switch and status as the other three do, so each call runs through. With an
// existing handle it skips creation, frame hooks and jitter settings but sends the parameters and
// registers the callbacks again. Only a null record, a failed creation or refused jitter settings
// return 0; other errors are logged and opening goes on.
uint32_t OpenDecoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("OpenDecoder: %s", CaptureTypeText(mmv->enCaptureType));
    MMV_LOG_INFO("not Opened, Opening");
    if (mmv->hDecChannel == 0) {
        MMV_LOG_INFO("VIMO_V_Decoder_Create:");
        int32_t ret = VIMO_V_Decoder_Create(&mmv->hDecChannel, 1, 0);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Decoder_Create:ret(%d)", ret);
            return 0;
        }
        mmv->bIsNewDec = 1;
        MMV_LOG_INFO("VIMO_V_Decoder_Create ok! hDecChannel:%x, pstMmv->bIsNewDec:%u",
                     static_cast<uint32_t>(mmv->hDecChannel), mmv->bIsNewDec);
        const bool cameraLike = mmv->enCaptureType == MMV_CAPTURE_CAMERA || mmv->enCaptureType == MMV_CAPTURE_PICTURE;
        // Decoded frames go to the application only when there is no remote window and it has set
        // a frame callback.
        if (cameraLike && mmv->hRmtWindow == nullptr && g_ExRenderCallBack[MMV_FRAME_REMOTE].load() != nullptr) {
            ret = VIMO_V_DFX_SetHookCallback(mmv->hDecChannel, UserOf(mmv), VIMO_V_HOOK_DECODER_FRAME,
                                             CallbackRemoteFrame);
            if (ret == 0)
                MMV_LOG_INFO("RegisterRemoteFrameCallbak OK");
            else
                MMV_LOG_ERR("RegisterRemoteFrameCallbak err : %d", ret);
        }
        // Uses the same hook point as the remote frames above; the capture types exclude each
        // other, so at most one of the two is installed.
        if (mmv->enCaptureType == MMV_CAPTURE_DATA && g_ExRenderCallBack[MMV_FRAME_DATA].load() != nullptr) {
            ret = VIMO_V_DFX_SetHookCallback(mmv->hDecChannel, UserOf(mmv), VIMO_V_HOOK_DECODER_FRAME,
                                             CallbackDataFrame);
            if (ret == 0)
                MMV_LOG_INFO("RegisterDataFrameCallbak OK");
            else
                MMV_LOG_ERR("RegisterDataFrameCallbak err : %d", ret);
        }
        if (DecoderSetJitterParams(mmv, mmv->hDecChannel) != 0) return 0;
    }
    // Here 0 means success, unlike the 1 returned by the open and start functions.
    const uint32_t params = DecoderSetParams(mmv);
    if (params != 0) MMV_LOG_ERR("err>DecoderSetParams:ret(%d)", params);
    MMV_LOG_INFO("external send:needn't call VIMO_V_Decoder_SetRecvParam");
    Register(mmv, VIMO_V_MSG_DECODE_SIZE_CHANGED, "VIMO_V_MSG_DECODE_SIZE_CHANGED", true);
    Register(mmv, VIMO_V_MSG_IDR_RECIEVE, "VIMO_V_MSG_IDR_RECIEVE", true);
    Register(mmv, VIMO_V_MSG_IDR_REQUEST, "VIMO_V_MSG_IDR_REQUEST", true);
    if (mmv->bEnableTmmbr != 0 && mmv->bSvc == 0) {
        const int32_t ret =
            VIMO_V_Engine_SetMsgCallback(UserOf(mmv), VIMO_V_MSG_RECV_TMMBR, mmv->hDecChannel, NotifyFromVIMO);
        if (ret != 0) {
            MMV_LOG_ERR("VIMO_V_Engine_SetMsgCallback  VIMO_V_MSG_RECV_TMMBR err : %d", ret);
            MMV_LOG_ERR("err>RegisterTmmbrCallback!iRet:%d", ret);
        } else {
            MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback  VIMO_V_MSG_RECV_TMMBR OK");
            // The local registration is tried only after the engine has accepted the one above,
            // and not for data or projection captures.
            if (mmv->enCaptureType == MMV_CAPTURE_CAMERA || mmv->enCaptureType == MMV_CAPTURE_PICTURE) {
                const uint32_t local = RegisterLocalTmmbrCallback(mmv);
                if (local != 0) MMV_LOG_ERR("err>RegisterLocalTmmbrCallback!iRet:%d", local);
            }
        }
    }
    MmvRaiseEvent(mmv, MMV_IDR_REQUEST_RESET, nullptr, 0);
    // Set last, so the failure returns above leave it clear; CloseDecoder goes by this bit to see
    // whether there is anything to undo.
    mmv->uiOpenedStatus |= kDecoderBit;
    MMV_RETURN(1);
}

uint32_t StartDecoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("StartDecoder: %s", CaptureTypeText(mmv->enCaptureType));
    // Acts only when a start is wanted and has not happened yet, so a repeated start returns 1
    // without touching the engine.
    if (MmvSwitchState("StartDecoder", kStartTexts, kDecoderBit, mmv->uiStartedStatus, mmv->uiStartSwitch) !=
        kOnlyWanted)
        return 1;
    if (mmv->hDecChannel != 0) {
        // Reset before the engine starts; doing it afterwards could wipe out what the new run has
        // already reported.
        mmv->bDecodeSuccessReported.store(0);
        mmv->uiIdrRequestCount.store(0);
        MMV_LOG_INFO("VIMO_V_Decoder_Start: hDecChannel:(%x)", static_cast<uint32_t>(mmv->hDecChannel));
        const int32_t ret = VIMO_V_Decoder_Start(mmv->hDecChannel);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Decoder_Start:%d", ret);
            MmvRaiseEvent(mmv, MMV_ERROR_START_RECV_ERROR, nullptr, 0);
            return 0;
        }
        MMV_LOG_INFO("VIMO_V_Decoder_Start ok");
        mmv->uiStartedStatus |= kDecoderBit;
        // Raised only once the engine runs, the mirror image of StopDecoder, which lowers it
        // before stopping the engine. A failed start returns above with both this flag and the
        // status bit unset.
        mmv->bDecStarted.store(1);
        if (mmv->pfnEventCallback.load() != nullptr) {
            // An unknown codec number is only logged; the event still goes out, with the name
            // Unknown.
            if (mmv->iDecCodNo < 0 || mmv->iDecCodNo > 2)
                MMV_LOG_ERR("err>wrong codec type:%d", static_cast<int>(mmv->iDecCodNo));
            MMV_CODEC_INFO_DATA info;
            // The structure is handed over by address and size, so unused name bytes and padding
            // are cleared too.
            memset(&info, 0, sizeof info);
            info.uiDirection = 2;
            snprintf(info.acCodecName, sizeof info.acCodecName, "%s", CodecName(mmv->iDecCodNo));
            MmvRaiseEvent(mmv, MMV_CODEC_INFO, &info, sizeof info);
        }
    }
    if (mmv->enMediaType == MMV_AUX && mmv->pstMediaSocket != nullptr) {
        // The pause also follows the last packet, so the caller is held here for about 90 ms.
        for (uint32_t i = 0; i < 3; ++i) {
            MMV_LOG_INFO("send empty rtp packet, index:%u", i);
            MMVSendEmptyPacket(mmv->pstMediaSocket);
            MmvSleepMs(30);
        }
    }
    MMV_RETURN(1);
}

uint32_t StopDecoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("StopDecoder: %s", CaptureTypeText(mmv->enCaptureType));
    // Acts only when the decoder is running and no longer wanted, so the caller must clear the
    // start switch bit first.
    if (MmvSwitchState("StopDecoder", kStopTexts, kDecoderBit, mmv->uiStartedStatus, mmv->uiStartSwitch) !=
        kOnlyActual)
        return 1;
    // The receive thread stops feeding first, then the engine stops.
    mmv->bDecStarted.store(0);
    if (mmv->hDecChannel != 0) {
        mmv->bDecodeSuccessReported.store(0);
        MMV_LOG_INFO("VIMO_V_Decoder_Stop: hDecChannel:(%x)", static_cast<uint32_t>(mmv->hDecChannel));
        const int32_t ret = VIMO_V_Decoder_Stop(mmv->hDecChannel);
        if (ret == 0)
            MMV_LOG_INFO("VIMO_V_Decoder_Stop ok");
        else
            MMV_LOG_ERR("err>VIMO_V_Decoder_Stop:%d", ret);
    }
    mmv->uiStartedStatus &= ~kDecoderBit;
    MMV_RETURN(1);
}

uint32_t CloseDecoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("CloseDecoder: %s", CaptureTypeText(mmv->enCaptureType));
    if (MmvSwitchState("CloseDecoder", kCloseTexts, kDecoderBit, mmv->uiOpenedStatus, mmv->uiOpenSwitch) !=
        kOnlyActual)
        return 1;
    // Without this StopDecoder would still see a wanted start and return 1 at once, and the
    // decoder would be deleted while running.
    mmv->uiStartSwitch &= ~kDecoderBit;
    const uint32_t stopped = StopDecoder(mmv);
    if (stopped != 1) MMV_LOG_ERR("err>StopDecoder:ret(%d)", stopped);
    if (mmv->hDecChannel != 0) {
        // Null removes the hook whichever of the two frame functions was installed, so the capture
        // type need not be checked.
        int32_t ret = VIMO_V_DFX_SetHookCallback(mmv->hDecChannel, UserOf(mmv), VIMO_V_HOOK_DECODER_FRAME, nullptr);
        if (ret == 0)
            MMV_LOG_INFO("DeRegisterRemoteFrameCallbak OK");
        else
            MMV_LOG_ERR("RegisterRemoteFrameCallbak err : %d", ret);
        ret = VIMO_V_DFX_SetHookCallback(mmv->hDecChannel, UserOf(mmv), VIMO_V_HOOK_DECODER_FRAME, nullptr);
        if (ret == 0)
            MMV_LOG_INFO("DeRegisterDataFrameCallbak OK");
        else
            MMV_LOG_ERR("DeRegisterDataFrameCallbak err : %d", ret);
        // The callbacks go before the decoder is deleted, because removing them needs its handle.
        Register(mmv, VIMO_V_MSG_DECODE_SIZE_CHANGED, "VIMO_V_MSG_DECODE_SIZE_CHANGED", false);
        Register(mmv, VIMO_V_MSG_IDR_REQUEST, "VIMO_V_MSG_IDR_REQUEST", false);
        Register(mmv, VIMO_V_MSG_IDR_RECIEVE, "VIMO_V_MSG_IDR_RECIEVE", false);
        MMV_LOG_INFO("VIMO_V_Decoder_Delete hDecChannel:%x", static_cast<uint32_t>(mmv->hDecChannel));
        ret = VIMO_V_Decoder_Delete(mmv->hDecChannel);
        if (ret == 0)
            MMV_LOG_INFO("VIMO_V_Decoder_Delete ok");
        else
            MMV_LOG_ERR("err>VIMO_V_Decoder_Delete:ret(%d)", ret);
        // Zero makes the next OpenDecoder create a new decoder, and MMVCloseChannel refuses to
        // free the record while this handle is nonzero.
        mmv->hDecChannel = 0;
    } else {
        MMV_LOG_INFO("DecChannel is NULL.");
        MMV_LOG_INFO("DecChannel is NULL.");
    }
    // Multi-stream channels keep further decoders in this table, one per down-stream; they are
    // released by SSRC even when the main handle was already zero.
    for (auto& slot : mmv->astSvcDownStream)
        if (slot.hDecChannel != 0) SVCReleaseDownStream(mmv, slot.uiSsrc);
    mmv->uiOpenedStatus &= ~kDecoderBit;
    MMV_RETURN(1);
}

// Checks neither the handle nor bDecStarted, so that is up to the caller. A refused packet is
// logged and dropped, with no result passed back.
void EngineDecoderInputPacket(VIMO_V_HANDLE hDecChannel, const uint8_t* pucPacket, uint32_t uiLength, uint32_t uiKind) {
    const int32_t ret = VIMO_V_Decoder_InputPacket(hDecChannel, pucPacket, uiLength, uiKind);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_InputPacket error(ret:%d) for rtp", ret);
}
