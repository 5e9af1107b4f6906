// Starting, stopping and closing the parts of an open channel. A part that fails is logged and the next part is
// tried; the worker threads end before any engine object they use is closed.
#include <string.h>

#include "mmv_inspect.h"
#include "mmv_svc.h"

namespace {

// Switch arguments combine these bits: 4 is the local side (render, encoder, capture) and 8 the
// remote side (render, decoder), so 12 handles both in one call. In MMVStartWithSwitch bit 4 also
// brings back the renders of SVC down-streams.
constexpr uint32_t kLocalBit = 4, kRemoteBit = 8;

// The capture types for which MMVStopWithSwitch may stop a virtual encoder together with the
// decoder; other types, such as MMV_CAPTURE_SARVO_AUX, keep theirs.
bool CameraPictureOrData(uint32_t type) {
    return type == MMV_CAPTURE_CAMERA || type == MMV_CAPTURE_PICTURE || type == MMV_CAPTURE_DATA;
}

// Stops each running down-stream decoder and takes down its render. The decoder and RTCP encoder
// handles stay in the slot, so the stream still exists and is released only by a later close or
// removal.
void StopSvcDecoders(tagMMV* mmv) {
    std::lock_guard<std::recursive_mutex> hold(mmv->svcLock);
    for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
        MmvSvcDownStream& down = mmv->astSvcDownStream[i];
        if (down.bDecStarted == 0) continue;
        MMV_LOG_INFO("stop svc decoder, ssrc: %u", down.uiSsrc);
        const int32_t ret = VIMO_V_Decoder_Stop(down.hDecChannel);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Decoder_Stop(:ret(%d)", ret);
        else
            MMV_LOG_INFO("VIMO_V_Decoder_Stop ok");
        // Cleared even when the engine refused the stop, so SVCReleaseDownStream will not issue a
        // second stop for this decoder.
        down.bDecStarted = 0;
        // MMVDisableSvcRemoteRender sets hWindow to null on success, so the window has to be saved
        // before the call.
        void* window = down.hWindow;
        if (MMVDisableSvcRemoteRender(mmv, i) == 0) MMV_LOG_ERR("err>MMVDisableSvcRemoteRender(index:%u)", i);
        if (g_ExRenderCallBack[MMV_FRAME_SVC].load() != nullptr) DeRegisterSVCFrameCallbak(mmv, i);
        // Outside mode 2 the window is put back: MMVStartWithSwitch looks for slots with an SSRC,
        // a window and no started render, and would pass this one over if hWindow stayed null.
        if (mmv->uiSvcMode != 2) down.hWindow = window;
    }
}

// Parts each RTCP encoder from its decoder before either is deleted. Slots that are not connected
// or lack one of the two handles are skipped.
void CloseSvcCodecConnection(tagMMV* mmv) {
    std::lock_guard<std::recursive_mutex> hold(mmv->svcLock);
    for (MmvSvcDownStream& down : mmv->astSvcDownStream) {
        if (down.bRtcpEncConnected == 0 || down.hRtcpEncChannel == 0 || down.hDecChannel == 0) continue;
        const int32_t ret = VIMO_V_Encoder_Disconnect(down.hRtcpEncChannel);
        if (ret == 0) {
            // Only a successful disconnect clears the flag. After a failure it stays 1, and
            // SVCReleaseDownStream tries the disconnect again.
            down.bRtcpEncConnected = 0;
            MMV_LOG_INFO("VIMO_V_Encoder_Disconnect ok");
        } else {
            MMV_LOG_ERR("err>VIMO_V_Encoder_Disconnect:ret(%d)", ret);
        }
    }
}

// The counterpart for channels with one encoder and one decoder. Without both handles there is no
// connection to undo. Unlike the SVC variant it clears its flag whatever the engine answers.
void CloseCodecConnection(tagMMV* mmv) {
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    if (mmv->hEncChannel == 0 || mmv->hDecChannel == 0) return;
    MMV_LOG_INFO("VIMO_V_Encoder_Disconnect hEncChannel:%x", static_cast<uint32_t>(mmv->hEncChannel));
    const int32_t ret = VIMO_V_Encoder_Disconnect(mmv->hEncChannel);
    if (ret == 0)
        MMV_LOG_INFO("VIMO_V_Encoder_Disconnect ok");
    else
        MMV_LOG_ERR("err>VIMO_V_Encoder_Disconnect:ret(%d)", ret);
    mmv->bEncDecConnected = 0;
}

// The helpers called here return 1 for success. Each failure is only logged, so the encoder is
// still closed after a failed render or capture close, and MMV_LOCAL_CLOSE is raised in every
// case.
void CloseLocalVideo(tagMMV* mmv) {
    MMV_LOG_INFO("close encoder!");
    MMV_LOG_INFO("Enter CloseLocalVideo(%08x)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)));
    const uint32_t ret = CloseLocalRender(mmv);
    if (ret != 1) MMV_LOG_ERR("err>CloseLocalVideo-CloseLocalRender:%d", static_cast<int>(ret));
    if (CloseCapture(mmv) != 1) MMV_LOG_ERR("CloseLocalVideo: err>CloseCapture");
    if (CloseEncoder(mmv) != 1) MMV_LOG_ERR("CloseLocalVideo: err>CloseEncoder");
    MmvRaiseEvent(mmv, MMV_LOCAL_CLOSE, nullptr, 0);
}

// The render goes before the decoder that feeds it. MMV_REMOTE_CLOSE is raised only when the code
// gets as far as closing the decoder, whether or not that close succeeds.
void CloseRemoteVideo(tagMMV* mmv) {
    MMV_LOG_INFO("close decoder!");
    MMV_LOG_INFO("Enter CloseRemoteVideo(%08x)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)));
    if (CloseRemoteRender(mmv) != 1) MMV_LOG_ERR("CloseRemoteVideo: err>CloseRemoteRender");
    const uint64_t user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mmv));
    // A null callback unregisters the bitrate reports. The user value is the address of the
    // channel, so it must be the same channel pointer here.
    const int32_t ret = VIMO_V_Engine_SetMsgCallback(user, VIMO_V_MSG_BITRATE_REPORT, 0, nullptr);
    // Only camera and picture channels with rate limits subscribe to the reports: for the others the engine has
    // nothing to remove, which is no reason to keep the decoder.
    if (ret != 0 && ret != VIMO_V_ERR_NOT_FOUND) {
        MMV_LOG_ERR("unregister VIMO_V_Engine_SetMsgCallback VIMO_V_MSG_BITRATE_REPORT err : %d", ret);
        // Any other error ends the close here: the decoder stays open and no close event is
        // raised.
        return;
    }
    MMV_LOG_INFO("unregister VIMO_V_Engine_SetMsgCallback VIMO_V_MSG_BITRATE_REPORT OK");
    if (CloseDecoder(mmv) != 1) MMV_LOG_ERR("CloseRemoteVideo: err>CloseDecoder");
    MmvRaiseEvent(mmv, MMV_REMOTE_CLOSE, nullptr, 0);
}

// Streams of a multi-stream channel made while its codec was not open (a render enabled, a video control) are not
// reached by the codec's close: the close of that side releases them, so that the channel can be freed.
void ReleaseLeftSvcStreams(tagMMV* mmv, bool encoder, bool decoder) {
    std::lock_guard<std::recursive_mutex> hold(mmv->svcLock);
    if (decoder) {
        for (const MmvSvcDownStream& down : mmv->astSvcDownStream) {
            // A slot counts as left over when it has an SSRC and at least one engine handle. One
            // that was already released has SSRC 0 and is skipped.
            if (down.uiSsrc != 0 && (down.hDecChannel != 0 || down.hRtcpEncChannel != 0 || down.hRender != 0))
                SVCReleaseDownStream(mmv, down.uiSsrc);
        }
    }
    if (!encoder) return;
    for (const MmvSvcUpStream& up : mmv->astSvcUpStream) {
        // One up-stream with a handle is enough to act on. The zeroed table asks for no streams,
        // so a single SVCUpdateUpStream call removes them all and the loop can break.
        if (up.hEncChannel == 0 && up.hRtcpChannel == 0) continue;
        tagMMV_SVC_RESOLUTION_TABLE none{};
        SVCUpdateUpStream(mmv, &none);
        mmvStopRTPKeepAliveThread(mmv);
        break;
    }
}

}  // namespace

// Ends four workers, one after the other. The keep-alive thread is not among them:
// MMVCloseWithSwitch stops it with mmvStopRTPKeepAliveThread.
void DeleteThread(tagMMV* pstMmv) {
    tagMMV* mmv = pstMmv;
    MmvStopWorkerThread(&mmv->hSvcRtcpSendThread, &mmv->hSvcRtcpSendThreadSem, mmv->bSvcRtcpSendThreadExit,
                        "hSvcRtcpSendThread");
    MmvStopWorkerThread(&mmv->hIFrameThread, &mmv->hIFrameThreadSem, mmv->bIFrameThreadExit, "hIFrameThread");
    MmvStopWorkerThread(&mmv->hNetThread, &mmv->hNetThreadSem, mmv->bNetThreadExit, "hNetThread");
    MmvStopWorkerThread(&mmv->hRecvThread, &mmv->hRecvThreadSem, mmv->bRecvThreadExit, "hRecvThread");
}

// Also counts the keep-alive thread, which DeleteThread leaves alone, so this can stay true after
// DeleteThread until that thread is stopped as well.
bool MmvThreadsRunning(const tagMMV* pstMmv) {
    return pstMmv->hSvcRtcpSendThread != 0 || pstMmv->hIFrameThread != 0 || pstMmv->hNetThread != 0 ||
           pstMmv->hRecvThread != 0 || pstMmv->hKeepAliveThread != 0;
}

extern "C" {

// Starts the sides named by the switch. Once the channel check has passed the result is
// MMV_RESULT_OK even if a part failed to start; such failures show only in the log.
int32_t MMVStartWithSwitch(MMV_HANDLE hMmv, uint32_t ulSwitch) {
    MMV_LOG_INFO("Enter(%08x) ulSwitch %u", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hMmv)), ulSwitch);
    const int32_t check = MmvCheckChannel("MMVStartWithSwitch", hMmv);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    const uint32_t old = mmv->uiStartSwitch;
    // Bits accumulate over calls: with 4 already set, a start with 8 leaves 12.
    mmv->uiStartSwitch = old | ulSwitch;
    MMV_LOG_INFO("start switch(%08x | %08x = %08x)", old, ulSwitch, mmv->uiStartSwitch);
    if ((ulSwitch & kLocalBit) != 0 && mmv->bSvc != 0) {
        for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
            const MmvSvcDownStream& down = mmv->astSvcDownStream[i];
            // Picks the streams whose window is known but whose render is not running, for example
            // after StopSvcDecoders removed the render and kept the window.
            if (down.uiSsrc == 0 || down.hWindow == nullptr || down.bRenderStarted != 0) continue;
            MMV_LOG_INFO("need to creat svc(%u) render", i);
            tagMMVSVCRENDER render{};
            render.uiRender = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(down.hWindow));
            render.uiSsrc = down.uiSsrc;
            MMVAddSvcRemoteRender(mmv, &render);
        }
    }
    // SVC channels skip this block because each of their down-streams has its own decoder and
    // render.
    if ((ulSwitch & kRemoteBit) != 0 && mmv->bSvc == 0) {
        uint32_t ret = StartRemoteRender(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StartRemoteRender error ret(%d)", static_cast<int>(ret));
        ret = StartDecoder(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StartDecoder error ret(%d)", static_cast<int>(ret));
        MmvRaiseEvent(mmv, MMV_REMOTE_START, nullptr, 0);
    }
    // A preview channel starts its local side whatever the switch says: a call with only 8 still
    // reaches this block.
    if ((ulSwitch & kLocalBit) != 0 || mmv->bVideoPreview != 0) {
        uint32_t ret = StartLocalRender(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StartLocalRender error ret(%d)", static_cast<int>(ret));
        ret = StartEncoder(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StartEncoder error ret(%d)", static_cast<int>(ret));
        // Capture starts last, when the render and encoder that take its frames have been started.
        // MMVStopWithSwitch goes the other way and stops capture first.
        ret = StartCapture(mmv);
        if (ret != 1)
            MMV_LOG_ERR("err>StartCapture error ret(%d)", static_cast<int>(ret));
        else if (mmv->hCapture != 0)
            CaptureRefreshView(mmv, 1);
        MmvRaiseEvent(mmv, MMV_LOCAL_START, nullptr, 0);
    }
    MMV_RETURN(MMV_RESULT_OK);
}

// Stops the named sides but closes nothing. A null handle gets its own result code, and the
// channel is dereferenced only after CheckInstance has found it.
int32_t MMVStopWithSwitch(MMV_HANDLE hMmv, uint32_t ulSwitch) {
    MMV_LOG_INFO("Enter(%08x) ulSwitch %u", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hMmv)), ulSwitch);
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    MMV_LOG_INFO("pstMmv->hLclRender is %x", static_cast<uint32_t>(mmv->hLclRender));
    const uint32_t old = mmv->uiStartSwitch;
    // Only the named bits are cleared: 12 stopped with 4 leaves 8.
    mmv->uiStartSwitch = old & ~ulSwitch;
    MMV_LOG_INFO("stop switch(%08x | %08x = %08x)", ~old, ulSwitch, ~old | ulSwitch);
    if ((ulSwitch & kLocalBit) != 0) {
        uint32_t ret = StopCapture(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StopCapture error ret(%d)", static_cast<int>(ret));
        ret = StopEncoder(mmv);
        if (ret != 1) {
            MMV_LOG_ERR("err>StopEncoder error ret(%d)", static_cast<int>(ret));
        } else if (mmv->bDecIsVirtual != 0 && mmv->enCaptureType == MMV_CAPTURE_DATA) {
            // A data channel whose decoder is virtual does not keep it running without the
            // encoder. The remote bit is dropped too, so a stop with 4 takes 12 to 8 above and
            // then to 0 here.
            StopDecoder(mmv);
            MMV_LOG_INFO("aux force StopDecoder");
            mmv->uiStartSwitch &= ~kRemoteBit;
        }
        ret = StopLocalRender(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StopLocalRender error ret(%d)", static_cast<int>(ret));
        MmvRaiseEvent(mmv, MMV_LOCAL_STOP, nullptr, 0);
    }
    if ((ulSwitch & kRemoteBit) != 0 && mmv->bSvc != 0) {
        // For SVC channels only the down-stream decoders and renders stop; MMV_REMOTE_STOP is not
        // raised on this branch.
        StopSvcDecoders(mmv);
    } else if ((ulSwitch & kRemoteBit) != 0) {
        uint32_t ret = StopDecoder(mmv);
        if (ret != 1) {
            MMV_LOG_ERR("err>StopDecoder error ret(%d)", static_cast<int>(ret));
        } else if (mmv->bEncIsVirtual != 0 && CameraPictureOrData(mmv->enCaptureType)) {
            // The mirror of the data case above: once the real decoder has stopped, a virtual
            // encoder is stopped with it and the local bit is cleared.
            StopEncoder(mmv);
            MMV_LOG_INFO("force StopEncoder");
            mmv->uiStartSwitch &= ~kLocalBit;
        }
        ret = StopRemoteRender(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StopRemoteRender error ret(%d)", static_cast<int>(ret));
        MmvRaiseEvent(mmv, MMV_REMOTE_STOP, nullptr, 0);
    }
    MMV_RETURN(MMV_RESULT_OK);
}

// The order matters: worker threads end first, then encoder and decoder are disconnected, then the
// sides are closed, and what the codec close did not reach is released last.
int32_t MMVCloseWithSwitch(MMV_HANDLE hMmv, uint32_t ulSwitch) {
    const int32_t check = MmvCheckChannel("MMVCloseWithSwitch", hMmv);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    const bool encoder = (ulSwitch & kLocalBit) != 0;
    const bool decoder = (ulSwitch & kRemoteBit) != 0;
    MMV_LOG_INFO("input switch:%x mediatype:%d[1:video 2:aux 4:sarvo-aux]", ulSwitch,
                 static_cast<int>(mmv->enMediaType));
    MMV_LOG_INFO("bEncoder:%x, bDecoder:%x", encoder ? 1u : 0u, decoder ? 1u : 0u);
    if (mmv->bSvc != 0) {
        if (decoder) {
            // On an SVC channel closing only the local side keeps the threads, since the
            // down-streams still receive.
            MMV_LOG_INFO("Svc DeleteThread!Recv,Net,IDR!");
            DeleteThread(mmv);
        }
    } else if ((encoder && mmv->hDecChannel == 0) || (encoder && decoder) || (decoder && mmv->hEncChannel == 0)) {
        // The threads serve both directions, so they end only when both sides close or the other
        // side has no codec. Closing 4 while hDecChannel is set leaves them running.
        MMV_LOG_INFO("DeleteThread!Recv,Net,IDR!");
        DeleteThread(mmv);
    }
    mmv->uiOpenSwitch &= ~ulSwitch;
    MMV_LOG_INFO("open switch:%x", mmv->uiOpenSwitch);
    // Runs even when one side closes, because the connection joins both codecs and must not
    // outlive either of them.
    if (mmv->bSvc != 0)
        CloseSvcCodecConnection(mmv);
    else
        CloseCodecConnection(mmv);
    mmvStopRTPKeepAliveThread(mmv);
    // As on start, a preview channel has its local side closed whatever the switch says.
    if (encoder || mmv->bVideoPreview != 0) CloseLocalVideo(mmv);
    if (decoder) CloseRemoteVideo(mmv);
    if (mmv->bSvc != 0) ReleaseLeftSvcStreams(mmv, encoder, decoder);
    SvcFreeTmmbrTimer(mmv);
    // Sockets that the caller supplied are left open, as are those of preview and
    // MMV_CAPTURE_SARVO_AUX channels.
    if (mmv->bVideoPreview == 0 && mmv->enCaptureType != MMV_CAPTURE_SARVO_AUX && mmv->bSocketByCaller == 0 &&
        mmv->pstMediaSocket != nullptr) {
        // The receive thread reads these sockets: it ends first, or a reused descriptor would feed it.
        if (mmv->hRecvThread != 0) MmvStopRecvThread(mmv);
        MMV_LOG_INFO("VideoCloseMediaSocket(%d)", static_cast<int>(VideoCloseMediaSocket(mmv)));
    }
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"
