// Opening a channel: the capture source, the parameters, the sockets, the remote and the local side on the
// engine, the encoder-decoder link and the worker threads. Engine-side failures are logged and the open goes on;
// the opened status tells the caller which parts exist.
#include <stdio.h>
#include <string.h>

#include "kelto_mask_keyword.h"
#include "mmv_inspect.h"
#include "mmv_svc.h"

namespace {

// Opens a channel through MMVOpenWithSwitch, or opens more parts of one already in use. The call
// checks the request, chooses the capture source, stores the parameters, sets up the sockets,
// opens the remote and then the local side, links the codecs and starts the threads. Later steps
// work on what earlier ones left in the channel, so the order matters. uiOpenSwitch holds the
// wanted parts as bits and uiOpenedStatus the parts that exist. A preview skips the socket step
// and the receive, inspect and IDR threads.
constexpr uint32_t kCaptureBit = 1, kLocalBit = 4, kRemoteBit = 8;
// Values of uiFlag, compared whole and not tested as bits: a device has exactly one kind.
constexpr uint32_t kDeviceCamera = 1, kDevicePicture = 4, kDeviceData = 16;

// A preview has the same local and remote address and bSarvoAux clear in both codecs. The ports
// are not compared.
bool IsPreview(const tagMMVOPENPARAMS* p) {
    return strncmp(p->stTrans.acLocalAddr, p->stTrans.acRemoteAddr, sizeof p->stTrans.acLocalAddr) == 0 &&
           p->stEncoder.bSarvoAux == 0 && p->stDecoder.bSarvoAux == 0;
}

// A codec name as a terminated text for the log.
void CodecName(const tagMMVCODEC& c, char (&out)[sizeof c.acCodecName + 1]) {
    // The field may be full and have no final zero, so out is one byte longer and that byte always
    // ends the text.
    memcpy(out, c.acCodecName, sizeof c.acCodecName);
    out[sizeof c.acCodecName] = '\0';
}

void MaskText(const char* text, char* out, uint32_t size) {
    // When the filter fails, only "*" is logged in place of the text.
    if (kelto_filter_ipaddr_str(text, out, size) != 0) snprintf(out, size, "*");
}

// Only writes to the log. The encoder and decoder parts appear when their bit is in the switch,
// and fixed arrays are copied into buffers one byte longer, as %s needs a final zero.
void LogRequest(const tagMMVOPENPARAMS* p, uint32_t sw) {
    const tagMMVDEVICE& d = p->stDevice;
    if (d.uiFlag == kDevicePicture) {
        char name[sizeof d.acFileInName + 1];
        memcpy(name, d.acFileInName, sizeof d.acFileInName);
        name[sizeof d.acFileInName] = '\0';
        MMV_LOG_INFO("device(file:%s)", name);
    } else if (d.uiFlag == kDeviceCamera) {
        MMV_LOG_INFO("device(ID:%u, rotation:%u)", d.uiCaptureId, d.uiVideoOrient);
    } else if (d.uiFlag == kDeviceData) {
        MMV_LOG_INFO("device(data:%u)", d.uiDataParam);
    } else {
        MMV_LOG_INFO("device(unknown type:%d)", static_cast<int>(d.uiFlag));
    }
    // CodecName takes an array of exactly the codec name field plus one byte, so a change of that
    // field stops the build here until 33 is changed too.
    char name[33];
    if ((sw & kLocalBit) != 0) {
        const tagMMVCODEC& e = p->stEncoder;
        CodecName(e, name);
        MMV_LOG_INFO(
            "encoder(name:%s,payload:%d,size:%dx%d<cam:%dx%d-%dfps><min:%dx%d>,fps:%d,bps:%d[%d,%d]bIsVirtual(%d)"
            "bSvc(%d)bPeerIsMCU(%d))",
            name, static_cast<int>(e.uiPayloadType), static_cast<int>(e.uiWidth), static_cast<int>(e.uiHeight),
            static_cast<int>(e.uiCapWidth), static_cast<int>(e.uiCapHeight), static_cast<int>(e.uiCapFrameRate),
            static_cast<int>(e.uiMinWidth), static_cast<int>(e.uiMinHeight), static_cast<int>(e.usFrameRate),
            static_cast<int>(e.uiBitRate), static_cast<int>(e.uiEncMinBitrate), static_cast<int>(e.uiEncMaxBitrate),
            static_cast<int>(e.bIsVirtual), static_cast<int>(e.bSvc), static_cast<int>(e.bPeerIsMCU));
        // In the brackets after the FEC type the second parameter comes before the first, here and
        // in the decoder line.
        MMV_LOG_INFO(
            "encoder(profile:0x%x,profilelevel:%u,packet-mode:%d,fec type:%d(%d,%d)(lossrate:%f),arq:%d,"
            "auxformatcap(%llu))hd-codec(%u)FecIRedRate(%u)FecXRedRate(%u), ComplexityCtrl:%d, FirResponeInterval:%u",
            static_cast<unsigned>(e.usProfile), e.uiProfileLevel, static_cast<int>(e.ucPacketMode),
            static_cast<int>(e.uiSendFecType), static_cast<int>(e.uiFecParam2), static_cast<int>(e.uiFecParam1),
            static_cast<double>(e.fLossRate), static_cast<int>(e.uiArq),
            static_cast<unsigned long long>(e.ullAuxFormatCap), static_cast<unsigned>(e.usHdCodec),
            static_cast<unsigned>(e.ucFecIRedRate), static_cast<unsigned>(e.ucFecXRedRate),
            static_cast<int>(e.uiComplexityCtrl), e.uiFirResponeInterval);
    }
    if ((sw & kRemoteBit) != 0) {
        const tagMMVCODEC& c = p->stDecoder;
        CodecName(c, name);
        MMV_LOG_INFO(
            "decoder(name:%s,payload:%d,profile:0x%x,size:%dx%d,bitrate:%d,fec type:%d(%d,%d))hd-codec(%u), "
            "DecPtNum(%u) ArqLatency(%u)bIsVirtual(%d)bSvc(%d)",
            name, static_cast<int>(c.uiPayloadType), static_cast<unsigned>(c.usProfile), static_cast<int>(c.uiWidth),
            static_cast<int>(c.uiHeight), static_cast<int>(c.uiBitRate), static_cast<int>(c.uiSendFecType),
            static_cast<int>(c.uiFecParam2), static_cast<int>(c.uiFecParam1), static_cast<unsigned>(c.usHdCodec),
            static_cast<unsigned>(c.usDecPtNum), c.uiArqLatency, static_cast<int>(c.bIsVirtual),
            static_cast<int>(c.bSvc));
    }
    const tagMMVRENDER& l = p->stLocalRender;
    // A null handle means that no local window was given, and nothing is logged. Otherwise the
    // line shows the low 32 bits of the handle only.
    if (l.hRender != nullptr)
        MMV_LOG_INFO("local render:%08x(display:%u, mirror:%u, rotate:%u)",
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(l.hRender)), l.uiDisplayType, l.uiMirror,
                     l.uiRotate);
    const tagMMVRENDER& r = p->stRemoteRender;
    if (r.hRender != nullptr)
        MMV_LOG_INFO("remote render:%08x(display:%u, mirror:%u, rotate:%u)",
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.hRender)), r.uiDisplayType, r.uiMirror,
                     r.uiRotate);
    const tagMMVTRANS& t = p->stTrans;
    char local[sizeof t.acLocalAddr + 1];
    memcpy(local, t.acLocalAddr, sizeof t.acLocalAddr);
    local[sizeof t.acLocalAddr] = '\0';
    char masked[64];
    MaskText(local, masked, sizeof masked);
    char remote[sizeof t.acRemoteAddr + 1];
    memcpy(remote, t.acRemoteAddr, sizeof t.acRemoteAddr);
    remote[sizeof t.acRemoteAddr] = '\0';
    char remoteMasked[64];
    MaskText(remote, remoteMasked, sizeof remoteMasked);
    MMV_LOG_INFO(
        "trans(local[%s:%d],remote[%s:%d],ipType[%d],qos:%d,option:%x uiKeyFrameType:%d uiForceIdrInfo:%u uiMtu:%d "
        "bEnableRtcpIFrame:%d bPliIdr:%d, bSupportNack:%d, bRmtLyncGate:%d, bInsertSkipFrame:%d, "
        "bEnableEmptyFrame:%d)",
        masked, static_cast<int>(t.usLocalPort), remoteMasked, static_cast<int>(t.usRemotePort),
        static_cast<int>(t.uiIpType), static_cast<int>(t.iQos), t.uiOption, static_cast<int>(t.uiKeyFrameType),
        t.uiForceIdrInfo, static_cast<int>(t.uiMtu), static_cast<int>(t.bEnableRtcpIFrame),
        static_cast<int>(t.bPliIdr), static_cast<int>(t.bSupportNack), static_cast<int>(t.bRmtLyncGate),
        static_cast<int>(t.bInsertSkipFrame), static_cast<int>(t.bEnableEmptyFrame));
}

// Step 5: false when the decoder lists no payload type although key frames are asked for by RTCP.
bool DecoderListOk(const tagMMVOPENPARAMS* p) {
    const tagMMVCODEC& c = p->stDecoder;
    // The name and payload type 34 must both match; H265 under another number still goes through
    // the list check. A decoder with bSvc set is let through as well.
    const bool h265 = strncmp(c.acCodecName, "H265", sizeof c.acCodecName) == 0 && c.uiPayloadType == 34;
    if (h265 || c.bSvc != 0) return true;
    // An empty list is refused only when bEnableRtcpIFrame is 1; otherwise the open goes on and
    // the log line shows no numbers.
    if (c.usDecPtNum == 0 && p->stTrans.bEnableRtcpIFrame == 1) {
        MMV_LOG_ERR("err>decoder pt num is 0");
        return false;
    }
    char line[85] = "decoder pt:";
    // The count comes from the caller, so it is held to the list's limit before it is used as an
    // index.
    const uint32_t n = c.usDecPtNum < MMV_DEC_LIST_MAX ? c.usDecPtNum : MMV_DEC_LIST_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t used = strlen(line);
        // A long list is cut and not overrun: used is at most 84, so at least one byte of the 85
        // is left for the final zero.
        snprintf(line + used, sizeof line - used, "%u ", static_cast<unsigned>(c.ausDecPt[i]));
    }
    MMV_LOG_INFO("%s", line);
    return true;
}

// Step 6: the capture source; gives the switch with bit 1 added when the capture was replaced.
uint32_t ChooseCapture(tagMMV* mmv, const tagMMVOPENPARAMS* p, uint32_t sw) {
    const tagMMVDEVICE& d = p->stDevice;
    const uint32_t old = mmv->enCaptureType;
    // On a first open there is no old capture to close, so the switch goes back as it came.
    if (old == MMV_CAPTURE_NONE) {
        mmv->hCapture = 0;
        MmvTakeCaptureSource(mmv, &d);
        // Comes after MmvTakeCaptureSource, because a given send function overrides the capture
        // type chosen from the device.
        if (d.SarvoAuxSendFunc != nullptr) {
            MMV_LOG_INFO("SarvoAuxSendFunc:%u", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d.SarvoAuxSendFunc)));
            mmv->pfnSarvoAuxSend = d.SarvoAuxSendFunc;
            mmv->enCaptureType = MMV_CAPTURE_SARVO_AUX;
        }
        return sw;
    }
    // Data again, or the same camera again, keeps the running capture. Other pairs, even picture
    // to picture, close the old source and take the new one.
    if (old == MMV_CAPTURE_DATA && d.uiFlag == kDeviceData) return sw;
    const bool idChange = old == MMV_CAPTURE_CAMERA && d.uiFlag == kDeviceCamera;
    if (idChange && d.uiCaptureId == mmv->uiCaptureId) return sw;
    // Read before the new source is taken over, so the log can still name the old camera.
    const uint32_t oldId = mmv->uiCaptureId;
    // The wanted bit is taken away before the close and comes back through the returned switch: a
    // call with 4 goes on as 5.
    mmv->uiOpenSwitch &= ~kCaptureBit;
    if (CloseCapture(mmv) != 1) MMV_LOG_ERR("err>CloseCapture");
    MmvTakeCaptureSource(mmv, &d);
    if (idChange)
        MMV_LOG_INFO("capture ID change:from %d to %d", static_cast<int>(oldId), static_cast<int>(d.uiCaptureId));
    else
        MMV_LOG_INFO("capture change:from %d to %d", static_cast<int>(old), static_cast<int>(mmv->enCaptureType));
    return sw | kCaptureBit;
}

// The event is raised even when the decoder or the render failed to open, so it tells that the
// step is over and not that both parts work.
void OpenRemoteVideo(tagMMV* mmv) {
    MMV_LOG_INFO("Enter OpenRemoteVideo(%08x)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)));
    if (OpenDecoder(mmv) != 1) MMV_LOG_ERR("err>OpenRemoteVideo:OpenDecoder fail");
    if (OpenRemoteRender(mmv) != 1) MMV_LOG_ERR("OpenRemoteVideo: err>OpenRemoteRender");
    MmvRaiseEvent(mmv, MMV_REMOTE_OPEN, nullptr, 0);
}

void OpenLocalVideo(tagMMV* mmv, const tagMMVOPENPARAMS* p) {
    if (p->stEncoder.bSvc != 0) {
        // Multi-stream: the streams' encoders are made by the multi-stream calls, not here.
        if (OpenCapture(mmv) != 1) MMV_LOG_ERR("err>OpenSvcLocalVideo-OpenCapture:%d", 0);
        const int32_t ret = VIMO_V_Engine_SetNetATEMode(1);
        if (ret != 0) MMV_LOG_ERR("err>OpenSvcLocalVideo-SetNetATEMode:%d", ret);
        // An encoder left from an earlier single-stream open is closed here; its wanted bit goes
        // first, as with a replaced capture.
        if (mmv->hEncChannel != 0) {
            mmv->uiOpenSwitch &= ~kLocalBit;
            MMV_LOG_INFO("Close the old decoder now!, swtich=0x%x, opened=0x%x", mmv->uiOpenSwitch,
                         mmv->uiOpenedStatus);
            CloseEncoder(mmv);
        }
        if (OpenLocalRender(mmv) != 1) MMV_LOG_ERR("err>OpenLocalVideo-OpenLocalRender:%d", 0);
        // Set by hand, as no encoder is opened on this path. The path also returns before
        // MMV_LOCAL_OPEN is raised and always asks for the keep-alive thread.
        mmv->uiOpenedStatus |= kLocalBit;
        mmvStartRTPKeepAliveThread(mmv);
        return;
    }
    MMV_LOG_INFO("Enter OpenLocalVideo(%08x)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)));
    // Capture, encoder and render are tried in this order, and a failed step does not keep the
    // next from being tried.
    if (OpenCapture(mmv) != 1) MMV_LOG_ERR("err>OpenLocalVideo-OpenCapture:%d", 0);
    if (OpenEncoder(mmv) != 1) MMV_LOG_ERR("err>OpenLocalVideo-OpenEncoder:%d", 0);
    if (OpenLocalRender(mmv) != 1) MMV_LOG_ERR("err>OpenLocalVideo-OpenLocalRender:%d", 0);
    MmvRaiseEvent(mmv, MMV_LOCAL_OPEN, nullptr, 0);
    // With a camera or a picture, a virtual encoder gets the keep-alive thread and a real one
    // stops a thread left from an earlier open. Other capture types leave the thread as it is.
    if (mmv->enCaptureType == MMV_CAPTURE_CAMERA || mmv->enCaptureType == MMV_CAPTURE_PICTURE) {
        if (mmv->bEncIsVirtual != 0)
            mmvStartRTPKeepAliveThread(mmv);
        else
            mmvStopRTPKeepAliveThread(mmv);
    }
}

bool CaptureIsCameraPictureOrData(uint32_t type) {
    return type == MMV_CAPTURE_CAMERA || type == MMV_CAPTURE_PICTURE || type == MMV_CAPTURE_DATA;
}

// The projection's own local decoder (remote side opened with no call) needs no RTCP and no inspection.
bool ProjectionLocalDecoder(const tagMMV* mmv) {
    return mmv->enMediaType == MMV_SARVO_AUX && (mmv->uiOpenSwitch & kRemoteBit) != 0 && mmv->uiCallId == 0;
}

// Step 13: encoder and decoder linked, their RTCP and adaptive-rate settings, forced starts of virtual codecs.
void ConnectCodecs(tagMMV* mmv, uint32_t sw) {
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    if (mmv->hEncChannel != 0) {
        if (mmv->hDecChannel != 0 && mmv->bEncDecConnected == 0) {
            // A failed link ends the whole step: neither side gets its RTCP settings and no
            // virtual codec is started. The flag stays 0, so the next open tries the link again,
            // while a link already made is not repeated.
            if (EngineEncoderConnect(mmv->hEncChannel, mmv->hDecChannel) != 0) return;
            mmv->bEncDecConnected = 1;
        }
        uint32_t ret = EncoderSetRtcpParams(mmv, 0);
        if (ret != 0) MMV_LOG_ERR("err>EncoderSetRtcpParams:ret(%d)", static_cast<int>(ret));
        ret = EncoderSetArsParams(mmv, 0);
        if (ret != 0) MMV_LOG_ERR("err>EncoderSetArsParams:ret(%d)", static_cast<int>(ret));
        if (mmv->bEncIsVirtual != 0 && CaptureIsCameraPictureOrData(mmv->enCaptureType)) {
            // The start bit is set before the call, so the encoder counts as wanted although the
            // application has not asked for a start.
            mmv->uiStartSwitch |= kLocalBit;
            StartEncoder(mmv);
            MMV_LOG_INFO("force StartEncoder");
        }
    }
    if (mmv->hDecChannel == 0 || ProjectionLocalDecoder(mmv)) return;
    // The decoder's settings are sent only when this call asked for the remote side, unlike the
    // encoder's, which do not depend on the switch.
    if ((sw & kRemoteBit) != 0) {
        const uint32_t ret = DecoderSetRtcpParams(mmv, mmv->hDecChannel);
        if (ret != 0) MMV_LOG_ERR("err>DecoderSetRtcpParams:ret(%d)", static_cast<int>(ret));
    }
    // Narrower than the encoder's rule: a virtual decoder is started by force for a data capture
    // only, not for a camera or a picture.
    if (mmv->bDecIsVirtual != 0 && mmv->enCaptureType == MMV_CAPTURE_DATA) {
        mmv->uiStartSwitch |= kRemoteBit;
        StartDecoder(mmv);
        MMV_LOG_INFO("aux force StartDecoder");
    }
}

// Step 14: receive, inspect and IDR request threads, each made once.
void StartThreads(tagMMV* mmv) {
    // The tests run from "not needed" through "already there" to the start itself, so a repeated
    // open does not make a second receive thread.
    if (mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX) {
        MMV_LOG_INFO("sarvoaux not need hRecvThread! return!");
    } else if (mmv->hRecvThread != 0) {
        MMV_LOG_INFO("hRecvThread has been created! return!");
    } else if (MmvStartRecvThread(mmv)) {
        MMV_LOG_INFO("CreateThread ok(Mmv:%p,Rtp:0x%x)", static_cast<void*>(mmv),
                     static_cast<uint32_t>(mmv->hRecvThread));
    } else {
        MMV_LOG_ERR("err>CreateThread(Rtp)");
    }
    if (ProjectionLocalDecoder(mmv))
        MMV_LOG_INFO("sarvoaux local decoder not need hNetThread! return!");
    else if (mmv->hNetThread != 0)
        MMV_LOG_INFO("hNetThread has been created! return!");
    else if (MmvStartInspectThread(mmv))
        MMV_LOG_INFO("CreateThread ok(Mmv:%x Net:%x)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)),
                     static_cast<uint32_t>(mmv->hNetThread));
    else
        MMV_LOG_ERR("err>CreateThread(Net) fail");
    // MMV_IDR_INFO_FORCE_CLOSE leaves out the IDR thread only; the receive and inspect threads
    // have been dealt with by now.
    if (mmv->uiForceIdrInfo == MMV_IDR_INFO_FORCE_CLOSE) return;
    // Either the media type or the capture type is enough to rule the thread out.
    if (mmv->enMediaType == MMV_SARVO_AUX || mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX) {
        MMV_LOG_INFO("sarvoaux not need hIFrameThread! return!");
    } else if (mmv->hIFrameThread != 0) {
        MMV_LOG_INFO("hIFrameThread has been created! return!");
    } else {
        // Cleared before the thread starts, so a request that IdrRequest noted earlier is not
        // taken for a new one.
        mmv->bIdrRequestPending.store(0);
        if (MmvStartIdrThread(mmv))
            MMV_LOG_INFO("CreateThread ok(pstMmv->hIFrameThread:%x)", static_cast<uint32_t>(mmv->hIFrameThread));
        else
            MMV_LOG_ERR("err>CreateThread(IFrame)fail");
    }
}

}  // namespace

extern "C" {

// MMV_RESULT_OK means that the steps were gone through, not that each part opened. A failure in
// the socket step comes after the capture, the parameters and the open switch have been changed,
// but before either side is opened on the engine.
int32_t MMVOpenWithSwitch(MMV_HANDLE hMmv, tagMMVOPENPARAMS* pstParams, uint32_t uiSwitch) {
    MMV_LOG_INFO("Enter switch:%x,enMediaType is %d callid is %d", uiSwitch,
                 pstParams != nullptr ? static_cast<int>(pstParams->enMediaType) : -1,
                 pstParams != nullptr ? static_cast<int>(pstParams->uiCallId) : -1);
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr || pstParams == nullptr) {
        MMV_LOG_ERR("pstMmv or pstParams is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    tagMMVOPENPARAMS* p = pstParams;
    if (p->stDevice.uiFlag == kDeviceCamera) {
        uint32_t count = 0;
        // Asked of the engine again and not taken from g_CameraCount, as cameras can come and go
        // after MMVInit.
        const int32_t ret = VIMO_V_Engine_GetCameraCount(&count);
        if (ret != 0) {
            MMV_LOG_ERR("err>get CameraCount fail:ret(%d)", ret);
            return MMV_RESULT_FAIL;
        }
        // An id past the list falls back to the first camera: with 2 cameras, 1 stays and 5
        // becomes 0. This writes into the caller's record, so the log and ChooseCapture both see
        // the corrected id.
        if (p->stDevice.uiCaptureId >= count) p->stDevice.uiCaptureId = 0;
    }
    const bool preview = IsPreview(p);
    LogRequest(p, uiSwitch);
    // Tested before ChooseCapture, so a refused decoder list leaves the capture and the stored
    // parameters as they were.
    if ((uiSwitch & kRemoteBit) != 0 && !preview && !DecoderListOk(p)) return MMV_RESULT_FAIL;

    // Read before ChooseCapture changes it; further down it tells a first open from a repeated
    // one.
    const uint32_t oldCapture = mmv->enCaptureType;
    uint32_t sw = ChooseCapture(mmv, p, uiSwitch);

    // A preview is shown by the local render, so it needs these settings even when the switch
    // lacks the local bit.
    if ((sw & kLocalBit) != 0 || preview) SetLocalRenderParams(mmv, p);
    if ((sw & kRemoteBit) != 0) SetRmtRenderParams(mmv, p);
    if ((sw & kLocalBit) != 0) SetBasicEncoderParam(mmv, p);
    if ((sw & kRemoteBit) != 0) SetBasicDecoderParam(mmv, p);
    SetOtherParam(mmv, p, sw);
    SetBweParam(mmv);

    mmv->bVideoPreview = preview ? 1 : 0;
    uint32_t open = 0xFFFFFFFFu;
    if (preview) {
        // A preview uses the local window only. With both windows given the remote one is dropped;
        // with just the remote one, its handle and rectangle move to the local side.
        if (mmv->hLclWindow != nullptr && mmv->hRmtWindow != nullptr) {
            mmv->hRmtWindow = nullptr;
        } else if (mmv->hRmtWindow != nullptr) {
            mmv->hLclWindow = mmv->hRmtWindow;
            mmv->stLclRect = mmv->stRmtRect;
            mmv->hRmtWindow = nullptr;
        }
        open = kCaptureBit | 2u;
        MMV_LOG_INFO("video preview,open switch:%x", open);
    } else {
        MMV_LOG_INFO("NOT video preview,open switch:%x", open);
    }
    // For MMV_SARVO_AUX only the bits of sw are wanted. Otherwise open is added: 8 becomes 11 in a
    // preview and 0xFFFFFFFF outside one.
    mmv->uiOpenSwitch = mmv->enMediaType == MMV_SARVO_AUX ? sw : (sw | open);
    MMV_LOG_INFO("open switch:%x, start switch:%x", mmv->uiOpenSwitch, mmv->uiStartSwitch);
    // Only a first open clears the status. On a repeated one the words must stay, as they tell
    // which parts already exist.
    if (oldCapture == MMV_CAPTURE_NONE) {
        mmv->uiOpenedStatus = 0;
        mmv->uiStartedStatus = 0;
        mmv->bDecStarted.store(0);
    }
    MMV_LOG_INFO("opened status:%x, started status:%x", mmv->uiOpenedStatus, mmv->uiStartedStatus);

    if (!preview) {
        const uint32_t ret = SetOtherSocketParam(mmv, p, sw);
        if (ret != 0) {
            MMV_LOG_ERR("err>SetOtherSocketParam fail:ret(%d)", static_cast<int>(ret));
            return MMV_RESULT_FAIL;
        }
    }
    // A remote side with bSvc set is passed over here, and no MMV_REMOTE_OPEN is raised for it by
    // this call.
    if ((sw & kRemoteBit) != 0 && p->stDecoder.bSvc == 0) OpenRemoteVideo(mmv);
    if ((sw & kLocalBit) != 0 || preview) OpenLocalVideo(mmv, p);
    // Follows both opens, because the link needs the encoder and decoder handles they leave in the
    // channel.
    if (mmv->bSvc == 0) ConnectCodecs(mmv, sw);
    // Comes after the sockets and codecs are set up, so the new threads do not run on a
    // half-prepared channel.
    if (!preview) StartThreads(mmv);
    if (mmv->bSvc != 0 && !MmvStartSvcRtcpThread(mmv)) MMV_LOG_ERR("err>CreateThread(SvcRtcpSend) fail");
    MMV_LOG_INFO("Leave (%08x)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)));
    return MMV_RESULT_OK;
}

}  // extern "C"
