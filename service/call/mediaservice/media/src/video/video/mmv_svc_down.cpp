// Multi-stream receive streams (down-streams): up to 24 slots of a channel, each with an engine decoder, an
// RTCP-only engine encoder that sends the stream's feedback, and optionally a render into an application window.
// Every operation here runs on the media thread and holds the channel's svcLock (see mmv_svc.h).
#include <string.h>

#include "mmv_svc.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// In this mode a request must carry a size, the decoder gets that size unchanged with TMMBR rates
// of 0, and MMVSetAllSvcRemoteRenders matches requests to slots by SSRC instead of by position.
bool Zeph(const tagMMV* mmv) { return mmv->uiSvcMode == kSvcModeZeph; }

// Narrower than the test used for the RTCP parameters in BuildDownStream, which also admits
// MMV_CAPTURE_DATA.
bool CameraOrPicture(uint32_t type) { return type == MMV_CAPTURE_CAMERA || type == MMV_CAPTURE_PICTURE; }

// TMMBR rates of a requested size and the size the decoder is given.
struct DownRates {
    uint32_t rate, min, max, width, height;
};

// Outside mode 2 only three exact sizes are recognised. 480x360 gives rate 512 with limits 128 and
// 512; 640x360 matches none, so it falls to 110 with limits 64 and 110, and the decoder is set up
// for 320x180. A request without a size ends there too, which is why it is accepted.
DownRates RatesOf(const tagMMV* mmv, uint32_t width, uint32_t height) {
    if (Zeph(mmv)) return {0, 0, 0, width, height};
    if (width == 1280 && height == 720) return {1536, 192, 1536, width, height};
    if (width == 480 && height == 360) return {512, 128, 512, width, height};
    if (width == 320 && height == 180) return {320, 64, 320, width, height};
    return {110, 64, 110, 320, 180};
}

// The failure path of a creation: the partly built stream is released and its slot zeroed.
uint32_t CreateFailed(tagMMV* mmv, MmvSvcDownStream& slot, uint32_t ssrc) {
    // The release finds the slot by its SSRC and undoes just the steps that its handles and flags
    // record, so it works after a failure at any point of the build.
    SVCReleaseDownStream(mmv, ssrc);
    SvcResetSlot(mmv, slot);
    return kSvcFailIndex;
}

// Steps 4 to 15 of a creation on a slot holding the request's fields; false when the stream failed (logged).
bool BuildDownStream(tagMMV* mmv, uint32_t index, MmvSvcDownStream& slot) {
    // The steps depend on each other: both codecs must exist before they are connected, and both
    // are configured before they start. Some settings are optional and only logged on failure; the
    // others return false, and the caller then releases the slot.
    const uint32_t ssrc = slot.uiSsrc;
    int32_t ret = VIMO_V_Encoder_Create(&slot.hRtcpEncChannel, 1, VIMO_V_MODE_RTCP_ONLY);
    if (ret != 0) {
        // Zeroed so that the release after a failed creation does not try to delete a handle that
        // was never made.
        slot.hRtcpEncChannel = 0;
        MMV_LOG_ERR("fail to create encoder for downstream(%u)!", ssrc);
        return false;
    }
    // The encoder's packets go to the shared SVC send procedure. The user value carries the slot
    // index and the channel id, which lets one function serve the streams of several channels.
    ret = VIMO_V_Encoder_SetPktCallBack(slot.hRtcpEncChannel, SvcUserId(mmv, index), VideoSvcEncoderSendProcAddMutex);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetPktCallBack:ret(%d) downstream(%u)", ret, ssrc);
        return false;
    }
    if (mmv->bSvc != 0 && CameraOrPicture(mmv->enCaptureType)) {
        const uint32_t r = RegisterLocalTmmbrCallback(mmv);
        if (r != 0) {
            MMV_LOG_ERR("err>RegisterSvcLocalTmmbrCallback!iRet:%d", static_cast<int>(r));
            return false;
        }
    }
    ret = VIMO_V_Decoder_Create(&slot.hDecChannel, 1, VIMO_V_MODE_MEDIA);
    if (ret != 0) {
        slot.hDecChannel = 0;
        MMV_LOG_ERR("err>VIMO_V_Decoder_Create:ret(%d)", ret);
        return false;
    }
    if (DecoderSetJitterParams(mmv, slot.hDecChannel) != 0) return false;
    const VIMO_V_DECODER_CHR_PARAMS chr{{33, 5, 25}};
    (void)VIMO_V_Decoder_SetChrParams(slot.hDecChannel, &chr);
    // The frame hook is set only while an application callback is registered. It is tied to the
    // stream's SSRC, the value DeRegisterSVCFrameCallbak passes again to remove it.
    if (g_ExRenderCallBack[MMV_FRAME_SVC].load() != nullptr) {
        ret = VIMO_V_DFX_SetHookCallback(slot.hDecChannel, ssrc, VIMO_V_HOOK_DECODER_FRAME, CallbackSVCFrame);
        if (ret != 0) {
            MMV_LOG_ERR("RegisterSVCFrameCallbak err : %d, ssrc : %u", ret, ssrc);
            return false;
        }
    }
    if (EngineEncoderConnect(slot.hRtcpEncChannel, slot.hDecChannel) != 0) {
        MMV_LOG_ERR("fail to connect encoder to decoder for downstream(%u)!", ssrc);
        return false;
    }
    // Set only after the connect succeeded, because the release uses this flag to decide whether
    // there is something to disconnect.
    slot.bRtcpEncConnected = 1;
    const uint32_t type = mmv->enCaptureType;
    // TMMBR follows the channel's setting for camera, picture and data capture and is off for
    // other types. Failing to set these parameters does not end the creation, while the decoder's
    // own RTCP parameters just below are required.
    const VIMO_V_ENCODER_RTCP_PARAMS rtcp{
        1, (CameraOrPicture(type) || type == MMV_CAPTURE_DATA) ? mmv->bEnableTmmbr : 0, 0};
    ret = VIMO_V_Encoder_SetRtcpParams(slot.hRtcpEncChannel, &rtcp);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetRtcpParams:ret(%d) downstream(%u)", ret, ssrc);
    if (DecoderSetRtcpParams(mmv, slot.hDecChannel) != 0) {
        MMV_LOG_ERR("fail to  set rtcp params for downstream(%u)!", ssrc);
        return false;
    }
    // The decoder gets the size from RatesOf, not the requested one. The slot keeps the requested
    // size, which is what a later update compares against.
    const DownRates rates = RatesOf(mmv, slot.uiWidth, slot.uiHeight);
    const uint32_t mode = Zeph(mmv) ? 2 : 1;
    // This is a global shared by all channels, so it holds the mode of whichever stream was set up
    // last.
    g_enChannelMode = mode;
    VIMO_V_DECODER_PARAMS p{};
    p.uiChannelMode = mode;
    p.uiDecoderType = 2000;
    p.usCurrentPt = mmv->uiDecPayloadType;
    p.uiMaxWidth = rates.width;
    p.uiMaxHeight = rates.height;
    p.uiTmmbrBitRate = rates.rate;
    p.uiTmmbrMinBitRate = rates.min;
    p.uiTmmbrMaxBitRate = rates.max;
    p.auiFlag[0] = p.auiFlag[1] = 1;
    p.eAntiPktLoss = DecoderAntiPktLoss(mmv);
    MMV_LOG_INFO("VIMO_V_Decoder_SetParams:Pt(%u)eAntiPktLoss(%d), uiTMMBRBitRate:%u, uiTMMBRMinBitRate:%u, "
                 "uiTMMBRMaxBitRate:%u",
                 p.usCurrentPt, static_cast<int>(p.eAntiPktLoss), p.uiTmmbrBitRate, p.uiTmmbrMinBitRate,
                 p.uiTmmbrMaxBitRate);
    ret = VIMO_V_Decoder_SetParams(slot.hDecChannel, &p);
    if (ret != 0) {
        MMV_LOG_ERR("SetSvcSingleRemoteVideoParamsNew for downstream(%u)!", ssrc);
        return false;
    }
    // A FEC failure is logged and the stream goes on without those settings.
    const uint32_t fec = DecoderSetFecParams(mmv, slot.hDecChannel);
    if (fec != 0) MMV_LOG_ERR("err>DecoderSetFecParams:ret(%u) downstream(%u)", fec, ssrc);
    mmv->ucSvcFlags |= 8;
    // Ids outside 1 to 14 are not passed on, so the cast to one byte below cannot lose anything: 0
    // and 15 both skip the call. Its result is only logged.
    if (mmv->uiRtpHdrExtId >= 1 && mmv->uiRtpHdrExtId <= 14 && mmv->iDecCodNo == 0) {
        const uint8_t id = static_cast<uint8_t>(mmv->uiRtpHdrExtId);
        ret = VIMO_V_Decoder_SetHighExtAttribute(slot.hDecChannel, 101, &id);
        MMV_LOG_INFO("VIMO_V_Decoder_SetHighExtAttribute(harq id %u):ret(%d)", mmv->uiRtpHdrExtId, ret);
    }
    // The RTCP encoder sends feedback under the SSRC of the largest up-stream. With no up-stream
    // yet it starts with 0, and SVCUpdateDownStreamEncSsrc can give it a real one later.
    const uint32_t local = SvcLargestUpStreamSsrc(mmv);
    if (local == 0) MMV_LOG_INFO("upstream not exist, set rtcpSSRC as 0!!");
    ret = SvcSetLocalSsrc(slot.hRtcpEncChannel, ssrc, local);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetLocalSSRC(index:%u):ret(%d)", index, ret);
        return false;
    }
    ret = VIMO_V_Decoder_Start(slot.hDecChannel);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_Start(index:%u,ssrc:%u), :%d", index, ssrc, ret);
    // Marked started even when the engine reported an error, so the release still issues the stop;
    // the same holds for the RTCP encoder below. A failed start therefore does not fail the
    // creation.
    slot.bDecStarted = 1;
    ret = VIMO_V_Encoder_Start(slot.hRtcpEncChannel);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_Start(index:%u,ssrc:%u), :%d", index, ssrc, ret);
    slot.bRtcpEncStarted = 1;
    return true;
}

// Text for the trace lines. Any value but 1 counts as off.
const char* Not(uint32_t flag) { return flag == 1 ? "" : " Not"; }

// The checks of an exported call naming a down-stream by SSRC, then fn(channel, index) under the channel's lock; 1
// when the SSRC has no slot.
template <class Fn>
int32_t WithDownStream(const char* function, MMV_HANDLE hMmv, const tagMMVSVCRENDER* pstRender, Fn fn) {
    // The record is read only after this check has ruled out a null pointer, and the channel only
    // after it was found in the list.
    const int32_t check = SvcCheck(function, hMmv, pstRender);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    // fn runs with the lock held, so the index stays valid until it returns. The functions called
    // from it take the same lock again, which works because the mutex is recursive.
    Lock hold(mmv->svcLock);
    uint32_t index = 0;
    if (SVCGetStreamIndex(mmv, pstRender->uiSsrc, 1, &index) != 0) {
        MMV_LOG_ERR("SVCGetStreamIndex fail, ssrc(%u) !", pstRender->uiSsrc);
        return MMV_RESULT_FAIL;
    }
    return fn(mmv, index);
}

}  // namespace

// The module state is tested first, then the pointers, then the channel list. Unlike
// MMVStopWithSwitch, a null channel gives MMV_RESULT_FAIL here, not a code of its own.
int32_t SvcCheck(const char* function, MMV_HANDLE hMmv, const void* record) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("%s: mmv is uninit!", function);
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr || record == nullptr) {
        MMV_LOG_ERR("%s: invalid params", function);
        return MMV_RESULT_FAIL;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("%s: can not find the instance!", function);
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

uint32_t SvcLargestUpStreamSsrc(const tagMMV* pstMmv) {
    int32_t chosen = -1;
    for (uint32_t i = 0; i < kSvcUpStreams; ++i) {
        const MmvSvcUpStream& up = pstMmv->astSvcUpStream[i];
        if (up.uiSsrc == 0) continue;
        // A later stream wins only if neither side is smaller. With 320x180, 640x360 and 640x360
        // in slots 0 to 2, slot 2 is chosen; 480x480 after 640x360 would not replace it, because
        // its width is smaller.
        if (chosen < 0 || (up.uiWidth >= pstMmv->astSvcUpStream[chosen].uiWidth &&
                           up.uiHeight >= pstMmv->astSvcUpStream[chosen].uiHeight))
            chosen = static_cast<int32_t>(i);
    }
    return chosen < 0 ? 0 : pstMmv->astSvcUpStream[chosen].uiSsrc;
}

int32_t SvcSetLocalSsrc(VIMO_V_HANDLE hEncoder, uint32_t uiRemote, uint32_t uiLocal) {
    VIMO_V_LOCAL_SSRC record{};
    record.uiRemoteSsrc = uiRemote;
    record.uiLocalSsrc = uiLocal;
    return VIMO_V_Encoder_SetLocalSSRC(hEncoder, &record);
}

// Direction 0 means up-streams here, while in PrintSvcStreamParam 0 means down-streams. When
// nothing matches, *puiIndex is left untouched, so callers must test the result before using it.
uint32_t SVCGetStreamIndex(tagMMV* pstMmv, uint32_t uiSsrc, uint32_t uiDirection, uint32_t* puiIndex) {
    if (pstMmv == nullptr || puiIndex == nullptr) return 1;
    if (uiDirection == 0) {
        for (uint32_t i = 0; i < kSvcUpStreams; ++i) {
            if (pstMmv->astSvcUpStream[i].uiSsrc != uiSsrc) continue;
            *puiIndex = i;
            return 0;
        }
        return 1;
    }
    for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
        if (pstMmv->astSvcDownStream[i].uiSsrc != uiSsrc) continue;
        *puiIndex = i;
        return 0;
    }
    return 1;
}

uint32_t SVCCreateDownStream(tagMMV* pstMmv, const tagMMVSVCRENDER* pstRender) {
    if (pstMmv == nullptr || pstRender == nullptr) {
        MMV_LOG_ERR("Invalid param!");
        return kSvcFailIndex;
    }
    tagMMV* mmv = pstMmv;
    // Mode 2 hands the requested size straight to the decoder, so a zero width or height is
    // refused. The other modes replace an unknown size in RatesOf and need only the SSRC.
    const bool fieldsOk = Zeph(mmv) ? pstRender->uiSsrc != 0 && pstRender->uiWidth != 0 && pstRender->uiHeight != 0
                                    : pstRender->uiSsrc != 0;
    if (!fieldsOk) {
        MMV_LOG_ERR("Fields of MMVSVCRENDER error, %d %u*%u!", static_cast<int>(pstRender->uiSsrc), pstRender->uiWidth,
                    pstRender->uiHeight);
        return kSvcFailIndex;
    }
    const uint32_t ssrc = pstRender->uiSsrc;
    Lock hold(mmv->svcLock);
    uint32_t index = kSvcDownStreams;
    for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
        const uint32_t used = mmv->astSvcDownStream[i].uiSsrc;
        // An SSRC that already has a slot returns that slot as it is: a different size or frame
        // rate in the request is not applied. Changing a stream goes through
        // mmvUpdateSvcRemoteRenderById.
        if (used == ssrc) {
            MMV_LOG_INFO("stream(%u) is existed!", ssrc);
            return i;
        }
        if (used == 0) {
            index = i;
            break;
        }
    }
    // The index still has its starting value of 24, so the scan met no empty slot.
    if (index == kSvcDownStreams) {
        MMV_LOG_ERR("create downstream(%u) fail, no free stream!", ssrc);
        return kSvcFailIndex;
    }
    MMV_LOG_INFO(">>>>create downstream(%u) Enter", ssrc);
    MmvSvcDownStream& slot = mmv->astSvcDownStream[index];
    // The SSRC goes in before anything is built, because the failure path looks the slot up by
    // SSRC. An empty SSRC would leave the partly built stream unreachable for it.
    SvcResetSlot(mmv, slot, ssrc);
    slot.uiWidth = pstRender->uiWidth;
    slot.uiHeight = pstRender->uiHeight;
    slot.uiFrameRate = pstRender->uiFrameRate;
    if (!BuildDownStream(mmv, index, slot)) return CreateFailed(mmv, slot, ssrc);
    MMV_LOG_INFO("<<<<create downstream(%u) Leave", ssrc);
    return index;
}

// Tears a stream down in the reverse sense of its build: render, then both codecs stopped, hook
// removed, connection undone, handles deleted. Flags and handles are tested one by one, so it also
// handles half-built streams. Engine results are ignored so that one failing step cannot keep the
// slot occupied.
void SVCReleaseDownStream(tagMMV* pstMmv, uint32_t uiSsrc) {
    if (pstMmv == nullptr) return;
    // Creation, update and removal call this with the lock already held; it is recursive, so
    // taking it again does not block.
    Lock hold(pstMmv->svcLock);
    uint32_t index = 0;
    if (SVCGetStreamIndex(pstMmv, uiSsrc, 1, &index) != 0) {
        MMV_LOG_ERR("downstream(%u) not found!", uiSsrc);
        return;
    }
    MmvSvcDownStream& slot = pstMmv->astSvcDownStream[index];
    if (slot.bRenderStarted != 0) {
        (void)VIMO_V_Render_Stop(slot.hRender);
        slot.bRenderStarted = 0;
    }
    if (slot.hRender != 0) {
        (void)VIMO_V_Render_RemoveStream(slot.hRender);
        (void)VIMO_V_Render_Delete(slot.hRender);
        slot.hRender = 0;
    }
    if (slot.bRtcpEncStarted != 0) {
        (void)VIMO_V_Encoder_Stop(slot.hRtcpEncChannel);
        slot.bRtcpEncStarted = 0;
    }
    if (slot.bDecStarted != 0) {
        (void)VIMO_V_Decoder_Stop(slot.hDecChannel);
        slot.bDecStarted = 0;
    }
    // The hook is removed while the decoder handle still exists, since the engine call needs that
    // handle.
    if (g_ExRenderCallBack[MMV_FRAME_SVC].load() != nullptr && slot.hDecChannel != 0)
        DeRegisterSVCFrameCallbak(pstMmv, index);
    if (slot.bRtcpEncConnected != 0) {
        (void)VIMO_V_Encoder_Disconnect(slot.hRtcpEncChannel);
        slot.bRtcpEncConnected = 0;
    }
    if (slot.hRtcpEncChannel != 0) (void)VIMO_V_Encoder_Delete(slot.hRtcpEncChannel);
    if (slot.hDecChannel != 0) (void)VIMO_V_Decoder_Delete(slot.hDecChannel);
    // Sets the SSRC back to 0, which marks the slot as free for the next creation.
    SvcResetSlot(pstMmv, slot);
    MMV_LOG_INFO("destroy downstream(%u) ok!", uiSsrc);
}

void DeRegisterSVCFrameCallbak(tagMMV* pstMmv, uint32_t uiIndex) {
    if (pstMmv == nullptr || uiIndex >= kSvcDownStreams) return;
    Lock hold(pstMmv->svcLock);
    const MmvSvcDownStream& slot = pstMmv->astSvcDownStream[uiIndex];
    // A null callback removes the hook. The slot must still hold its decoder handle and SSRC, so
    // this has to run before the slot is reset.
    const int32_t ret = VIMO_V_DFX_SetHookCallback(slot.hDecChannel, slot.uiSsrc, VIMO_V_HOOK_DECODER_FRAME, nullptr);
    if (ret == 0)
        MMV_LOG_INFO("DeRegisterSVCFrameCallbak OK, ssrc : %u", slot.uiSsrc);
    else
        MMV_LOG_ERR("DeRegisterSVCFrameCallbak err : %d, ssrc : %u", ret, slot.uiSsrc);
}

// Returns 1 for success, the opposite of mmvUpdateSvcRemoteRenderById, where 0 is success. A
// render that already runs is kept with its old window; hWindow is then ignored.
uint32_t MMVEnableSvcRemoteRender(tagMMV* pstMmv, void* hWindow, uint32_t uiIndex) {
    if (pstMmv == nullptr || uiIndex >= kSvcDownStreams) return 0;
    Lock hold(pstMmv->svcLock);
    MmvSvcDownStream& slot = pstMmv->astSvcDownStream[uiIndex];
    if (slot.bRenderStarted == 1) {
        MMV_LOG_INFO("bRenderStart is on, not need to start !");
        return 1;
    }
    // Stored before the render exists, so the slot remembers its window even if a later step
    // fails, and MMVStartWithSwitch can find it and try again.
    slot.hWindow = hWindow;
    int32_t ret = VIMO_V_Render_Create(&slot.hRender, hWindow, 0);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Render_Create:ret(%d)", ret);
        slot.hRender = 0;
        return 0;
    }
    if (slot.hDecChannel == 0) {
        MMV_LOG_ERR("err>decoder handle is null!");
        return 0;
    }
    // The render draws from the stream's decoder, so the decoder is attached and the parameters
    // are set before the render starts. If either fails, the new render is deleted and the handle
    // cleared.
    ret = VIMO_V_Render_AddStream(slot.hRender, slot.hDecChannel);
    if (ret != 0 || RemoteRenderSetParams(pstMmv, slot.hRender) != 0) {
        MMV_LOG_ERR("err>svc render(index:%u) AddStream or SetParams:ret(%d)", uiIndex, ret);
        (void)VIMO_V_Render_Delete(slot.hRender);
        slot.hRender = 0;
        return 0;
    }
    ret = VIMO_V_Render_Start(slot.hRender);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Render_Start:ret(%d)", ret);
        return 0;
    }
    slot.bRenderStarted = 1;
    return 1;
}

// Returns 1 when the render is gone, including when there was none, and 0 when an engine step
// failed. A failed step returns at once with the handle kept, so SVCReleaseDownStream can still
// tear the render down.
uint32_t MMVDisableSvcRemoteRender(tagMMV* pstMmv, uint32_t uiIndex) {
    if (pstMmv == nullptr || uiIndex >= kSvcDownStreams) return 0;
    Lock hold(pstMmv->svcLock);
    MmvSvcDownStream& slot = pstMmv->astSvcDownStream[uiIndex];
    if (slot.hRender == 0) {
        MMV_LOG_INFO("hVIMORender is not created!");
        return 1;
    }
    int32_t ret = 0;
    if (slot.bRenderStarted != 0) {
        ret = VIMO_V_Render_Stop(slot.hRender);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Render_Stop:%d", ret);
            return 0;
        }
    }
    ret = VIMO_V_Render_RemoveStream(slot.hRender);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Render_RemoveStream:ret(%d)", ret);
        return 0;
    }
    ret = VIMO_V_Render_Delete(slot.hRender);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Render_Delete:ret(%d)", ret);
        return 0;
    }
    // The window is forgotten together with the render. A caller that wants to show the stream
    // there again must save it first, as StopSvcDecoders does.
    slot.hWindow = nullptr;
    slot.hRender = 0;
    slot.bRenderStarted = 0;
    return 1;
}

// A change is made by releasing the stream and creating it anew, not by adjusting the running
// decoder. A difference in frame rate alone is enough: the same 480x360 request going from 15 to
// 30 rebuilds the stream.
uint32_t mmvUpdateSvcRemoteRenderById(tagMMV* pstMmv, uint32_t uiIndex, const tagMMVSVCRENDER* pstRender) {
    if (pstMmv == nullptr || pstRender == nullptr || uiIndex >= kSvcDownStreams) {
        MMV_LOG_ERR("index(%u) is invalid!", uiIndex);
        return 1;
    }
    Lock hold(pstMmv->svcLock);
    MmvSvcDownStream& slot = pstMmv->astSvcDownStream[uiIndex];
    void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(pstRender->uiRender));
    if (pstRender->uiWidth == slot.uiWidth && pstRender->uiHeight == slot.uiHeight && window == slot.hWindow &&
        pstRender->uiSsrc == slot.uiSsrc && pstRender->uiFrameRate == slot.uiFrameRate) {
        MMV_LOG_INFO("not change, nothing to do for ssrc(%u)", pstRender->uiSsrc);
        return 0;
    }
    // A request without a window skips this step; an existing render is then taken down by the
    // release below.
    if (window != nullptr) {
        if (MMVDisableSvcRemoteRender(pstMmv, uiIndex) == 1)
            MMV_LOG_INFO("MMVDisableSvcRemoteRender ok");
        else
            MMV_LOG_ERR("MMVDisableSvcRemoteRender nok");
        DelWindowInUse(window);
    }
    SVCReleaseDownStream(pstMmv, slot.uiSsrc);
    // The new stream may land in another slot, since creation takes the first free one: updating
    // slot 5 while slot 2 is empty puts it in slot 2. Later steps must therefore use index and not
    // uiIndex.
    const uint32_t index = SVCCreateDownStream(pstMmv, pstRender);
    if (index >= kSvcDownStreams) {
        MMV_LOG_ERR("err>Fail to recreate stream for %p", static_cast<void*>(pstMmv));
        return 1;
    }
    // Without a window the stream is received and decoded but has no render, which counts as
    // success.
    if (window == nullptr) return 0;
    if (MMVEnableSvcRemoteRender(pstMmv, window, index) == 1) return 0;
    MMV_LOG_ERR("err>MMVEnableSvcRemoteRender, index:%u", index);
    return 1;
}

// Direction 0 prints the down-streams, the reverse of SVCGetStreamIndex. Empty slots are left out,
// so the printed indexes can have gaps.
void PrintSvcStreamParam(tagMMV* pstMmv, uint32_t uiDirection) {
    if (pstMmv == nullptr) return;
    Lock hold(pstMmv->svcLock);
    if (uiDirection == 0) {
        MMV_TRACE_INFO("SVC DOWN STREAM PARAM(%d)", static_cast<int>(pstMmv->uiSvcDownStreamNum));
        for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
            const MmvSvcDownStream& d = pstMmv->astSvcDownStream[i];
            if (d.uiSsrc == 0) continue;
            MMV_TRACE_INFO("DOWN(%d) Comm[%d %d*%d %dfps] SendRtcp[EncChannel(%p)%s Start,%s ConnectDec] "
                           "RecvRtp[DecChannel(%p)%s Start UiRender(%p) VIMORender(%p)%s START]",
                           static_cast<int>(i), static_cast<int>(d.uiSsrc), static_cast<int>(d.uiWidth),
                           static_cast<int>(d.uiHeight), 0, reinterpret_cast<void*>(d.hRtcpEncChannel),
                           Not(d.bRtcpEncStarted), Not(d.bRtcpEncConnected), reinterpret_cast<void*>(d.hDecChannel),
                           Not(d.bDecStarted), d.hWindow, reinterpret_cast<void*>(d.hRender), Not(d.bRenderStarted));
        }
        return;
    }
    MMV_TRACE_INFO("SVC UP STREAM PARAM(%d)", static_cast<int>(pstMmv->uiSvcUpStreamNum));
    for (uint32_t i = 0; i < kSvcUpStreams; ++i) {
        const MmvSvcUpStream& u = pstMmv->astSvcUpStream[i];
        if (u.uiSsrc == 0) continue;
        MMV_TRACE_INFO("UP(%d) Comm[%d %d*%d %dfps] SendRtp[EncChannel(%p) %s %dPNum %s Start,%s ConnectDec,%s "
                       "ConnectCap] RecvRtcp[DecChannel(%p)%s Start]",
                       static_cast<int>(i), static_cast<int>(u.uiSsrc), static_cast<int>(u.uiWidth),
                       static_cast<int>(u.uiHeight), static_cast<int>(u.uiFrameRate),
                       reinterpret_cast<void*>(u.hEncChannel), u.bHardware == 1 ? "HARD" : "SOFT",
                       static_cast<int>(u.uiPacketNum), Not(u.bStarted), Not(u.bConnectedToDecoder),
                       Not(u.bConnectedToCapture), reinterpret_cast<void*>(u.hRtcpChannel), Not(u.bRtcpStarted));
    }
}

extern "C" {

// Brings the channel's down-streams in line with a whole list of requests. Failures of single
// streams do not change the result: it is MMV_RESULT_OK once the checks have passed.
int32_t MMVSetAllSvcRemoteRenders(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRenders, uint32_t uiCount) {
    const int32_t check = SvcCheck("MMVSetAllSvcRemoteRenders", hMmv, pstRenders);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MMV_LOG_INFO("count %d", static_cast<int>(uiCount));
    if (uiCount > kSvcDownStreams) {
        // There are only 24 slots: later entries have none.
        MMV_LOG_ERR("svc render count(%u) above %u, entries beyond ignored", uiCount, kSvcDownStreams);
        // The cut also protects the branch below that uses the request's position as a slot index:
        // with 30 requests, positions 24 to 29 would lie past the array.
        uiCount = kSvcDownStreams;
    }
    for (uint32_t i = 0; i < uiCount; ++i) {
        const tagMMVSVCRENDER& r = pstRenders[i];
        MMV_LOG_INFO("%u 0x%x %u %u*%u %u", i, r.uiRender, r.uiSsrc, r.uiWidth, r.uiHeight, r.uiFrameRate);
    }
    // Held over the whole list, so the receive thread does not see the channel between two of the
    // changes. The exported calls made below take the lock again.
    Lock hold(mmv->svcLock);
    if (Zeph(mmv)) {
        // Streams missing from the list are released before any are added, which frees their slots
        // for the newcomers. With all 24 slots in use, exchanging one SSRC would otherwise find no
        // room.
        for (uint32_t s = 0; s < kSvcDownStreams; ++s) {
            const uint32_t ssrc = mmv->astSvcDownStream[s].uiSsrc;
            if (ssrc == 0) continue;
            bool wanted = false;
            for (uint32_t i = 0; i < uiCount && !wanted; ++i) wanted = pstRenders[i].uiSsrc == ssrc;
            if (wanted) continue;
            (void)MMVDisableSvcRemoteRender(mmv, s);
            SVCReleaseDownStream(mmv, ssrc);
        }
        for (uint32_t i = 0; i < uiCount; ++i) {
            uint32_t index = 0;
            // An SSRC that survived the first pass is updated in its slot; an unchanged request
            // leaves the stream running undisturbed.
            if (SVCGetStreamIndex(mmv, pstRenders[i].uiSsrc, 1, &index) == 0)
                (void)MMVUpdateSvcRemoteRender(mmv, &pstRenders[i]);
            else
                (void)MMVAddSvcRemoteRender(mmv, &pstRenders[i]);
        }
    } else {
        // Here request i belongs to slot i. If slot 0 holds SSRC 100 and request 0 names 200, the
        // stream is rebuilt for 200. Slots from uiCount on are not touched.
        for (uint32_t i = 0; i < uiCount; ++i) {
            if (mmv->astSvcDownStream[i].uiSsrc == 0)
                (void)MMVAddSvcRemoteRender(mmv, &pstRenders[i]);
            else
                (void)mmvUpdateSvcRemoteRenderById(mmv, i, &pstRenders[i]);
        }
    }
    PrintSvcStreamParam(mmv, 0);
    return MMV_RESULT_OK;
}

int32_t MMVUpdateSvcRemoteRender(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRender) {
    // The stream is found by the SSRC in the request, so this call can change size, frame rate or
    // window but not the SSRC itself.
    return WithDownStream("MMVUpdateSvcRemoteRender", hMmv, pstRender, [&](tagMMV* mmv, uint32_t index) {
        return static_cast<int32_t>(mmvUpdateSvcRemoteRenderById(mmv, index, pstRender));
    });
}

int32_t MMVRemoveSvcRemoteRender(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRender) {
    return WithDownStream("MMVRemoveSvcRemoteRender", hMmv, pstRender, [&](tagMMV* mmv, uint32_t index) {
        // uiRender serves only as a yes or no here; its value is not compared with the slot's
        // window. With 0 the render is left to the release, which removes it as well.
        if (pstRender->uiRender != 0 && MMVDisableSvcRemoteRender(mmv, index) == 0)
            MMV_LOG_ERR("war>MMVDisableSvcRemoteRender(index:%u)", index);
        // Runs even when disabling the render failed, so the stream is removed either way and the
        // call reports success.
        SVCReleaseDownStream(mmv, pstRender->uiSsrc);
        return static_cast<int32_t>(MMV_RESULT_OK);
    });
}

}  // extern "C"
