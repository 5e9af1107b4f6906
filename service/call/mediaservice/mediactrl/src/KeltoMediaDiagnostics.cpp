// The exported recording, snapshot, conference-mode, log and diagnostic operations, and the three handle queries
// kept for old hosts.
#include <string.h>

#include <string>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

// A text field of the caller's record up to its zero (or its end).
template <size_t N>
std::string TextOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The video engine's conference call: the engine's result unchanged, failText logged when non-zero.
template <class Call>
int32_t ConferenceRow(const Site& site, const char* failText, Call&& call) {
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    CVideo* video = VideoOf(site);
    if (video == nullptr) return MEDIA_FAIL;
    const int32_t rc = call(*video);
    if (rc != 0) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
    return rc;
}

} // namespace

extern "C" int32_t MEDIA_StartRecord(tagMEDIA_RECORD_PARAMS* pstRecord) {
    const Site site = MEDIA_SITE;
    return StandardCall<CStartRecord>(
        CallRows{site, {{pstRecord, "pstRecord is NULL"}}, "StartRecord fail"},
        [&](CStartRecord& req) {
            const tagMEDIA_RECORD_PARAMS& r = *pstRecord;
            req.uiSessionId = r.ulSsd;
            req.usRecordType = r.ucRecordType;
            req.usCaptureIndex = r.ucCaptureIndex;
            req.strFileName = TextOf(r.acFileName);
            const std::string codec = TextOf(r.acCodecName);
            if (!codec.empty()) req.strCodecName = codec;
            req.uiSampleFreq = r.uiSampleFreq;
            req.uiFileRecorderWord = r.uiRecorderValue;
            if (r.usFileSize != 0) req.usFileSize = r.usFileSize;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO,
                            "StartRecord ssD: %u, type: %d, captureIndex: %d, fileName %s,                    "
                            "codecName: %s, sampleFreq: %u, fileSize: %d",
                            req.uiSessionId, req.usRecordType, req.usCaptureIndex, req.strFileName.c_str(),
                            req.strCodecName.c_str(), req.uiSampleFreq, req.usFileSize);
            return true;
        },
        [](CMediaService& s, CStartRecord& req) { return s.StartRecord(&req); }, [](CStartRecord&) {});
}

extern "C" int32_t MEDIA_StopRecord(tagMEDIA_RECORD_PARAMS* pstRecord) {
    const Site site = MEDIA_SITE;
    return StandardCall<CStopRecord>(
        CallRows{site, {{pstRecord, "pstRecord is NULL"}}, "StopRecord fail"},
        [&](CStopRecord& req) {
            req.uiSessionId = pstRecord->ulSsd;
            req.usRecordKind = pstRecord->ucRecordType;
            req.usRecordId = pstRecord->ucCaptureIndex;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "StopRecord ssD: %u, type: %d, captureIndex: %d", req.uiSessionId,
                            req.usRecordKind, req.usRecordId);
            return true;
        },
        [](CMediaService& s, CStopRecord& req) { return s.StopRecord(&req); }, [](CStopRecord&) {});
}

extern "C" int32_t MEDIA_TakePicture(uint32_t ulSsd, uint32_t uiValue1, uint32_t uiValue2, uint32_t uiValue3,
                                    const char* pszFilePath) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    return Answer(site, Service().TakePicture(ulSsd, uiValue1, uiValue2, uiValue3, pszFilePath),
                  "MEDIA_TakePicture fail");
}

extern "C" int32_t MEDIA_StartQXConf(uint32_t enConfType) {
    const Site site = MEDIA_SITE;
    return ConferenceRow(site, "StartQXConf fail", [&](CVideo& v) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "StartQXConf enConfType:%d", enConfType);
        return v.StartQXConf(enConfType);
    });
}

extern "C" int32_t MEDIA_EndQXConf(void) {
    return ConferenceRow(MEDIA_SITE, "EndQXConf fail", [](CVideo& v) { return v.EndQXConf(); });
}

extern "C" int32_t MEDIA_UpdateLogParams(int32_t iLogLevel, int32_t iMaxSizeKB) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    Service().OnLogUpdateParams(iLogLevel, iMaxSizeKB);
    if (CAudio* audio = Service().GetAudioPtr()) audio->UpdateLogParams(iLogLevel, iMaxSizeKB);
    if (CVideo* video = Service().GetVideoPtr()) {
        video->UpdateLogParams(static_cast<uint32_t>(iLogLevel), static_cast<uint32_t>(iMaxSizeKB));
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_UpdateVIMOLogParams(int32_t iAudioLevel, int32_t iAudioSize, int32_t iVideoLevel,
                                            int32_t iVideoSize) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (CAudio* audio = Service().GetAudioPtr()) audio->UpdateVIMOLogParams(iAudioLevel, iAudioSize);
    if (CVideo* video = Service().GetVideoPtr()) {
        video->UpdateVIMOLogParams(static_cast<uint32_t>(iVideoLevel), static_cast<uint32_t>(iVideoSize));
    }
    return MEDIA_OK;
}

extern "C" void MEDIA_FlushLog(void) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return;
    Service().OnLogFlush();
    if (CAudio* audio = Service().GetAudioPtr()) audio->FlushAudioLog();
    if (CVideo* video = Service().GetVideoPtr()) video->FlushVideoLog();
}

extern "C" int32_t MEDIA_SetCHRCollectDur(uint32_t uiDuration) {
    const Site site = MEDIA_SITE;
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    int32_t rc = audio->SetCHRCollectDuration(uiDuration);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio->SetCHRCollectDuration fail! iRet:%d, uiDuration %u", rc,
                        uiDuration);
        return MEDIA_FAIL;
    }
    CVideo* video = VideoOf(site);
    if (video == nullptr) return MEDIA_FAIL;
    rc = video->SetCHRCollectDuration(uiDuration);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo->SetCHRCollectDuration fail! iRet:%d, uiDuration %u", rc,
                        uiDuration);
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_SetCHRCollectDur success! iRet:%d", 0);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_ExecDebugCommand(KELTO_DEBUG_COMMAND enCmd, int32_t iArgc, char** ppcArgv, char* pCmdBuff,
                                         uint32_t* puiBufLen) {
    const Site site = MEDIA_SITE;
    if (pCmdBuff == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pCmdBuff NULL !");
        return MEDIA_OK;
    }
    const int32_t rc = Service().ExecDebugCommand(static_cast<uint32_t>(enCmd), iArgc, ppcArgv, pCmdBuff, puiBufLen);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "ExecDebugCommand fail, cmd:%d, ret:%d", static_cast<int>(enCmd), rc);
    }
    return rc;
}

extern "C" int32_t MEDIA_SetGrellTunnelForDataconf(uint32_t ulSsd, _MEDIA_DATACONF_ACTION_E enAction) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    return Answer(site, Service().SetGrellTunnelForDataconf(ulSsd, enAction), "SetGrellTunnelForDataconf fail");
}

extern "C" int32_t MEDIA_GetAudioHandle(void) {
    Trace trace(MEDIA_SITE);
    return 0;
}

extern "C" int32_t MEDIA_GetVideoHandle(void) {
    Trace trace(MEDIA_SITE);
    return 0;
}

extern "C" int32_t MEDIA_GetSecondVideoHandle(void) {
    Trace trace(MEDIA_SITE);
    return 0;
}
