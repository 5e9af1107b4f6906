// Recording through the engine's recorder: what a channel receives (MMVRecord), what a channel sends or receives
// with a size limit of the caller's (MMVRecordEx with a channel, paused by MMVRecordPause), and the stand-alone
// recording of the first camera through a private capture and encoder (MMVRecordEx without a channel).
#include <string.h>

#include "mmv_internal.h"

namespace {

constexpr uint32_t kRecordMaxBytes = 2097152000u;  // 2000 MiB
constexpr uint32_t kRecordMinMiB = 10, kRecordMaxMiB = 2000;
constexpr uint32_t kSourceReceived = 1, kSourceSent = 2;

// The recorder of MMVRecord.
std::atomic<VIMO_V_HANDLE> g_hRecorder{0};

// The stand-alone recording: its own capture, encoder and recorder while bStart is set.
struct MmvRecordWithoutSess {
    uint32_t bStart = 0;
    VIMO_V_HANDLE hCapHandle = 0;
    VIMO_V_HANDLE hEncChannelHandle = 0;
    VIMO_V_HANDLE hRecorder = 0;
};
MmvRecordWithoutSess g_stRecordWithoutSess;

VIMO_V_RECORDER_PARAMS RecorderRecord(uint32_t mode, const char* path, uint32_t maxBytes, VIMO_V_HANDLE source) {
    VIMO_V_RECORDER_PARAMS params{};
    params.uiMode = mode;
    kelto_strncpy_s(params.acFilePath, sizeof(params.acFilePath), path, sizeof(params.acFilePath) - 1);
    params.uiMaxFileSize = maxBytes;
    params.hChannel = source;
    return params;
}

// Stops and deletes a recorder: true when it is gone (a failed stop is logged and the deletion goes on).
bool StopAndDeleteRecorder(VIMO_V_HANDLE recorder, const char* deleteText) {
    int32_t ret = VIMO_V_Recorder_Stop(recorder);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Recorder_Stop:ret(%d)", ret);
    ret = VIMO_V_Recorder_Delete(recorder);
    if (ret != 0) {
        MMV_LOG_ERR("%s:ret(%d)", deleteText, ret);
        return false;
    }
    return true;
}

// A new recorder for a kind whose handle is slot: refused while one of that kind runs (a second start would leave
// the first writing with nobody to stop it). 0 when refused or the engine failed (logged).
VIMO_V_HANDLE NewRecorder(const std::atomic<VIMO_V_HANDLE>& slot) {
    if (slot.load() != 0) {
        MMV_LOG_ERR("err>a recording runs already");
        return 0;
    }
    VIMO_V_HANDLE recorder = 0;
    const int32_t ret = VIMO_V_Recorder_Create(&recorder);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Recorder_Create:ret(%d)", ret);
        return 0;
    }
    return recorder;
}

// Sets a new recorder's parameters and starts it; on a refusal (logged) the recorder is deleted.
bool SetAndStartRecorder(VIMO_V_HANDLE recorder, const VIMO_V_RECORDER_PARAMS& params, const char* startFailText) {
    int32_t ret = VIMO_V_Recorder_SetParams(recorder, &params);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Recorder_SetParams:ret(%d)", ret);
    } else {
        ret = VIMO_V_Recorder_Start(recorder);
        if (ret != 0) MMV_LOG_ERR(startFailText, ret);
    }
    if (ret == 0) return true;
    VIMO_V_Recorder_Delete(recorder);
    return false;
}

void DeleteCaptureAndEncoder(MmvRecordWithoutSess& s) {
    if (s.hEncChannelHandle != 0) VIMO_V_Encoder_Delete(s.hEncChannelHandle);
    if (s.hCapHandle != 0) VIMO_V_Capture_Delete(s.hCapHandle);
    s.hEncChannelHandle = 0;
    s.hCapHandle = 0;
}

// The private pipeline of the stand-alone recording: the first camera at 704 x 576 and 15 frames a second,
// coded as baseline H.264 at 256 kbit/s. False (logged, everything made deleted) on a failure.
bool StartRecordWithoutSess(MmvRecordWithoutSess& s, const char* path) {
    uint32_t cameras = 0;
    int32_t ret = VIMO_V_Engine_GetCameraCount(&cameras);
    if (ret != 0 || cameras == 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_GetCameraCount:ret(%d) or uiNumOfCameras is invalid", ret);
        return false;
    }
    tagMMVENGINECAMERA camera;
    memset(&camera, 0, sizeof(camera));
    ret = VIMO_V_Engine_EnumCamera(0, &camera);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_EnumCamera:ret(%d)", ret);
        return false;
    }
    ret = VIMO_V_Capture_Create(&s.hCapHandle, &camera, 0);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_Create:ret(%d)", ret);
        s.hCapHandle = 0;
        return false;
    }
    const VIMO_V_CAPTURE_PARAMS capture{704, 576, 15, 0, 0};
    ret = VIMO_V_Capture_SetParams(s.hCapHandle, &capture);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Capture_SetParams:ret(%d)", ret);
    ret = VIMO_V_Encoder_Create(&s.hEncChannelHandle, 1, 0);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_Create:ret(%d)", ret);
        s.hEncChannelHandle = 0;
        DeleteCaptureAndEncoder(s);
        return false;
    }
    VIMO_V_ENCODER_PARAMS enc;
    memset(&enc, 0, sizeof(enc));
    enc.uiVersion = 2;
    enc.uiCodecType = VIMO_V_ENCODER_H264;
    enc.uiPayloadType = 106;
    enc.uiEncMode = 2;
    enc.uiEffectPriority = 1;
    enc.iKeyFrameInterval = -1;
    enc.uiWidth = 704;
    enc.uiHeight = 576;
    enc.fFrameRate = 15.0f;
    enc.uiInputKind2 = 1;
    enc.uiBitRate = 256;
    enc.uiMaxBitRate = 1280;
    enc.uiBaseBitRate = 256;
    enc.uiMaxPacketLength = 1500;
    enc.uiAntiLossMode = 0;
    VIMO_V_ENCODER_SEND_PARAMS send;
    memset(&send, 0, sizeof(send));
    kelto_strncpy_s(send.acLocalAddr, sizeof(send.acLocalAddr), "127.0.0.1", 9);
    kelto_strncpy_s(send.acRemoteAddr, sizeof(send.acRemoteAddr), "127.0.0.1", 9);
    send.uiMask = 0xffffffffu;
    VIMO_V_ENCODER_H264_PARAMS h264;
    memset(&h264, 0, sizeof(h264));
    h264.uiProfile = 66;
    h264.uiContentKind = 3;
    h264.uiAlwaysOne = 1;
    const struct {
        const char* text;
        int32_t ret;
    } steps[] = {
        {"err>VIMO_V_Encoder_SetParams:ret(%d)", VIMO_V_Encoder_SetParams(s.hEncChannelHandle, &enc)},
        {"err>VIMO_V_Encoder_SetSendParams:ret(%d)", VIMO_V_Encoder_SetSendParams(s.hEncChannelHandle, &send)},
        {"err>VIMO_V_Encoder_SetH264Params:ret(%d)", VIMO_V_Encoder_SetH264Params(s.hEncChannelHandle, &h264)},
    };
    for (const auto& step : steps) {
        if (step.ret != 0) {
            MMV_LOG_ERR(step.text, step.ret);
            DeleteCaptureAndEncoder(s);
            return false;
        }
    }
    ret = VIMO_V_Capture_Connect(s.hCapHandle, s.hEncChannelHandle);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_Connect:ret(%d)", ret);
        DeleteCaptureAndEncoder(s);
        return false;
    }
    ret = VIMO_V_Capture_Start(s.hCapHandle);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_Start:ret(%d)", ret);
        DeleteCaptureAndEncoder(s);
        return false;
    }
    ret = VIMO_V_Encoder_Start(s.hEncChannelHandle);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_Start:ret(%d)", ret);
        DeleteCaptureAndEncoder(s);
        return false;
    }
    ret = VIMO_V_Recorder_Create(&s.hRecorder);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Recorder_Create:ret(%d)", ret);
        s.hRecorder = 0;
        DeleteCaptureAndEncoder(s);
        return false;
    }
    const VIMO_V_RECORDER_PARAMS params = RecorderRecord(1, path, kRecordMaxBytes, s.hEncChannelHandle);
    ret = VIMO_V_Recorder_SetParams(s.hRecorder, &params);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Recorder_SetParams:ret(%d)", ret);
    if (ret == 0) {
        if (VIMO_V_Engine_SetMsgCallback(0, VIMO_V_MSG_RECORDER_OVERFLOW, s.hRecorder, NotifyFromVIMO) != 0)
            MMV_LOG_ERR("err>VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_RECORDER_OVERFLOW) err");
        if (VIMO_V_Engine_SetMsgCallback(0, VIMO_V_MSG_RECORDER_ERROR_UNKNOWN, s.hRecorder, NotifyFromVIMO) != 0)
            MMV_LOG_ERR("err>VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_RECORDER_ERROR_UNKNOWN) err");
        ret = VIMO_V_Recorder_Start(s.hRecorder);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Recorder_Start:ret(%d)", ret);
    }
    if (ret != 0) {
        // The recorder's registrations go with it.
        VIMO_V_Recorder_Delete(s.hRecorder);
        s.hRecorder = 0;
        DeleteCaptureAndEncoder(s);
        return false;
    }
    s.bStart = 1;
    return true;
}

void StopRecordWithoutSess(MmvRecordWithoutSess& s) {
    int32_t ret = VIMO_V_Recorder_Stop(s.hRecorder);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Recorder_Stop:ret(%d)", ret);
    ret = VIMO_V_Engine_SetMsgCallback(0, VIMO_V_MSG_RECORDER_ERROR_UNKNOWN, s.hRecorder, nullptr);
    MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_RECORDER_ERROR_UNKNOWN, null):ret(%d)", ret);
    ret = VIMO_V_Engine_SetMsgCallback(0, VIMO_V_MSG_RECORDER_OVERFLOW, s.hRecorder, nullptr);
    MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_RECORDER_OVERFLOW, null):ret(%d)", ret);
    VIMO_V_Recorder_Delete(s.hRecorder);
    s.hRecorder = 0;
    VIMO_V_Capture_Disconnect(s.hCapHandle, s.hEncChannelHandle);
    VIMO_V_Encoder_Stop(s.hEncChannelHandle);
    VIMO_V_Capture_Stop(s.hCapHandle);
    MMV_LOG_INFO("RecordWithoutSess stop(%lx, %lx, %lx)", static_cast<unsigned long>(s.hCapHandle),
                 static_cast<unsigned long>(s.hEncChannelHandle), static_cast<unsigned long>(s.hRecorder));
    DeleteCaptureAndEncoder(s);
    s.bStart = 0;
}

}  // namespace

bool RecordWithoutSess(const char* pcPath) {
    MmvRecordWithoutSess& s = g_stRecordWithoutSess;
    if (pcPath != nullptr) {
        if (s.bStart != 0) return true;  // one runs already
        MMV_LOG_INFO("RecordWithoutSess start");
        return StartRecordWithoutSess(s, pcPath);
    }
    if (s.bStart != 0) StopRecordWithoutSess(s);
    return true;
}

void MmvStopRecordings() {
    if (const VIMO_V_HANDLE recorder = g_hRecorder.exchange(0); recorder != 0) {
        StopAndDeleteRecorder(recorder, "err>VIMO_V_Recorder_Delete");
    }
    if (const VIMO_V_HANDLE recorder = g_MMV.hRecorderEx.exchange(0); recorder != 0) {
        StopAndDeleteRecorder(recorder, "err>VIMO_V_Recorder_Delete fail");
    }
    RecordWithoutSess(nullptr);
}

extern "C" {

int32_t MMVRecord(MMV_HANDLE hMmv, tagMMVRECORDPARAMS* pstParams) {
    const int32_t check = MmvCheckChannel(__func__, hMmv);
    if (check != MMV_RESULT_OK) return check;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    if (pstParams == nullptr) {
        const VIMO_V_HANDLE recorder = g_hRecorder.load();
        if (recorder == 0) {
            MMV_LOG_ERR("err>no recording to stop");
            return MMV_RESULT_FAIL;
        }
        // A recorder that cannot be deleted is kept, so that the stop can be asked again.
        if (!StopAndDeleteRecorder(recorder, "err>VIMO_V_Recorder_Delete")) return MMV_RESULT_FAIL;
        g_hRecorder.store(0);
        MMV_RETURN(MMV_RESULT_OK);
    }
    const VIMO_V_HANDLE recorder = NewRecorder(g_hRecorder);
    if (recorder == 0) return MMV_RESULT_FAIL;
    char path[sizeof(pstParams->acFileName)];
    kelto_strncpy_s(path, sizeof(path), pstParams->acFileName, strnlen(pstParams->acFileName, sizeof(path) - 1));
    const VIMO_V_RECORDER_PARAMS params = RecorderRecord(1, path, kRecordMaxBytes, mmv->hDecChannel);
    if (!SetAndStartRecorder(recorder, params, "err>VIMO_V_Recorder_Start:ret(%d)")) return MMV_RESULT_FAIL;
    g_hRecorder.store(recorder);
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVRecordPause(MMV_HANDLE hMmv, uint32_t uiPause) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    MMV_LOG_INFO("MMVRecordPause(%p, %u)", hMmv, uiPause);
    const VIMO_V_HANDLE recorder = g_MMV.hRecorderEx.load();
    if (recorder == 0) {
        MMV_LOG_ERR("hRecorder is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    if (uiPause != 0) {
        if (VIMO_V_Recorder_Pause(recorder) != 0) {
            MMV_LOG_ERR("err>VIMO_V_Recorder_Pause(hRecorder:%lx)", static_cast<unsigned long>(recorder));
            return MMV_RESULT_FAIL;
        }
    } else if (VIMO_V_Recorder_Start(recorder) != 0) {
        MMV_LOG_ERR("err>VIMO_V_Recorder_Start(hRecorder:%lx)", static_cast<unsigned long>(recorder));
        return MMV_RESULT_FAIL;
    }
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVRecordEx(tagMMVRECORDEXPARAMS* pstParams, void** ppProc) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (pstParams == nullptr || ppProc == nullptr) {
        MMV_LOG_ERR("pParams or pvFunc is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    char path[sizeof(pstParams->acFileName)];
    kelto_strncpy_s(path, sizeof(path), pstParams->acFileName, strnlen(pstParams->acFileName, sizeof(path) - 1));
    tagMMV* mmv = static_cast<tagMMV*>(pstParams->hVideo);
    if (pstParams->uiConst == 0) {
        if (mmv == nullptr) {
            RecordWithoutSess(nullptr);
            MMV_RETURN(MMV_RESULT_OK);
        }
        const VIMO_V_HANDLE recorder = g_MMV.hRecorderEx.load();
        if (recorder == 0) {
            MMV_LOG_ERR("hRecorder is null!");
            return MMV_RESULT_FAIL;
        }
        if (!StopAndDeleteRecorder(recorder, "err>VIMO_V_Recorder_Delete fail")) return MMV_RESULT_FAIL;
        g_MMV.hRecorderEx.store(0);
        MMV_RETURN(MMV_RESULT_OK);
    }
    if (mmv == nullptr) {
        // A stand-alone start that could not make its pipeline is a failure for the caller too.
        if (!RecordWithoutSess(path)) return MMV_RESULT_FAIL;
        *ppProc = reinterpret_cast<void*>(&MMVRecordStreamProc);
        MMV_RETURN(MMV_RESULT_OK);
    }
    // The channel must still be open: a stale handle is never read.
    if (!CheckInstance(mmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    const VIMO_V_HANDLE recorder = NewRecorder(g_MMV.hRecorderEx);
    if (recorder == 0) return MMV_RESULT_FAIL;
    if (pstParams->uiFileSize < kRecordMinMiB) pstParams->uiFileSize = kRecordMinMiB;
    if (pstParams->uiFileSize > kRecordMaxMiB) pstParams->uiFileSize = kRecordMaxMiB;
    const uint32_t source = pstParams->uiKind;
    const VIMO_V_HANDLE channel = source == kSourceReceived ? mmv->hDecChannel
                                  : source == kSourceSent   ? mmv->hEncChannel
                                                            : 0;
    if (channel == 0) {
        MMV_LOG_ERR("err>Invaild params(%d, %lx, %lx)", source, static_cast<unsigned long>(mmv->hEncChannel),
                    static_cast<unsigned long>(mmv->hDecChannel));
        VIMO_V_Recorder_Delete(recorder);
        return MMV_RESULT_FAIL;
    }
    const VIMO_V_RECORDER_PARAMS params =
        RecorderRecord(pstParams->uiVideoOnly, path, pstParams->uiFileSize << 20, channel);
    if (!SetAndStartRecorder(recorder, params, "VIMO_V_Recorder_Start fail!")) return MMV_RESULT_FAIL;
    g_MMV.hRecorderEx.store(recorder);
    *ppProc = reinterpret_cast<void*>(&MMVRecordStreamProc);
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"
