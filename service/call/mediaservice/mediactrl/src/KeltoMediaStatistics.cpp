// The exported statistics of a session (audio, video and multi-stream figures, the session test and the
// end-of-call quality), copied from what the service and the session hold, and the session's output device reset.
#include <string.h>

#include <string>

#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

// One stream's block from the request record; the main block also takes the group of six.
void FillStream(_VideoStreamStatistic& block, const CSessVideoStatistic& req, bool withGroup) {
    PutText(block.acEncCodec, req.astrTexts1[0]);
    PutText(block.acDecCodec, req.astrTexts1[1]);
    PutText(block.acEncFramesize, req.astrTexts1[2]);
    PutText(block.acDecFramesize, req.astrTexts1[3]);
    block.uiEncFramerate = req.auiFigures1[0];
    block.uiDecFramerate = req.auiFigures1[1];
    block.uiEncBitrate = req.auiFigures1[2];
    block.uiDecBitrate = req.auiFigures1[3];
    PutText(block.acEncProfile, req.astrTexts2[0]);
    PutText(block.acDecProfile, req.astrTexts2[1]);
    block.uiEncLost = req.auiFigures2[0];
    block.uiEncDelay = req.auiFigures2[1];
    block.uiEncJitter = req.auiFigures2[2];
    block.uiDecLost = req.auiFigures3[0];
    block.uiDecDelay = req.auiFigures3[1];
    block.uiDecJitter = req.auiFigures3[2];
    block.uiSrtp = req.uiFigure;
    if (withGroup) {
        block.auiGroup[0] = static_cast<uint32_t>(req.ullValue);
        block.auiGroup[1] = static_cast<uint32_t>(req.ullValue >> 32);
        memcpy(&block.auiGroup[2], req.aucRaw, sizeof(req.aucRaw));
    }
}

// The data block and text; 0, or 1 when the service could not read them (the block left as it was).
int32_t FillData(const Site& site, uint32_t id, _SessVideoStatistic* out) {
    CSessVideoStatistic data;
    data.uiSessionId = id;
    if (Service().GetSessVideoStatistic(1, &data) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetSessDataStatistic fail");
        return MEDIA_FAIL;
    }
    FillStream(out->stData, data, false);
    PutText(out->acDataAddr, data.strText);
    return MEDIA_OK;
}

} // namespace

extern "C" int32_t MEDIA_GetSessAudioStatistic(uint32_t ulSsd, _SessAudioStatistic* pstStatistic) {
    const Site site = MEDIA_SITE;
    if (const int32_t refused = RecordRefused(site, true, pstStatistic, "pstStatistic is null!"); refused >= 0) return refused;
    MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
    CSessStatistic req;
    req.uiSessionId = ulSsd;
    int32_t result = MEDIA_OK;
    if (Service().GetSessStatistic(&req) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetSessAudioStatistic fail");
        result = MEDIA_FAIL;
    }
    // Written after a failure too: the caller then reads zeros and empty texts.
    _SessAudioStatistic& out = *pstStatistic;
    const uint32_t* f = req.auiFigures;
    out.uiEncLost = f[1];
    out.uiEncFurther = f[2];
    out.uiEncDelay = f[0];
    out.uiEncJitter = f[3];
    out.uiZero1 = f[11];
    float mos = 0;
    memcpy(&mos, &f[10], sizeof(mos));
    out.fMos = mos * 1000.0f;
    out.uiEncLostPkts = f[4];
    out.uiDecLost = f[6];
    out.uiDecFurther = f[7];
    out.uiDecDelay = f[5];
    out.uiDecJitter = f[8];
    out.uiDecLostPkts = f[9];
    memcpy(out.auiFurther, req.auiTail, sizeof(out.auiFurther));
    out.uiEncBitRate = f[12];
    out.uiDecBitRate = f[13];
    out.uiZero2 = f[14];
    PutText(out.acEncCodec, req.strText1);
    PutText(out.acDecCodec, req.strText2);
    out.uiSrtp = req.uiWord;
    PutText(out.acRemoteAddr, req.strText3);
    return result;
}

extern "C" int32_t MEDIA_GetSessVideoStatistic(uint32_t ulSsd, _SessVideoStatistic* pstStatistic) {
    const Site site = MEDIA_SITE;
    if (const int32_t refused = RecordRefused(site, true, pstStatistic, "pstStatistic is null!"); refused >= 0) return refused;
    // The engine's reports are stored by its threads under the global lock: they are read under it too.
    MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
    CSessVideoStatistic video;
    video.uiSessionId = ulSsd;
    const int32_t ret = Service().GetSessVideoStatistic(0, &video);
    if (ret != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetSessVideoStatistic fail, iRet %d", static_cast<int>(ret));
    } else {
        FillStream(pstStatistic->stVideo, video, true);
        PutText(pstStatistic->acVideoAddr, video.strText);
    }
    return FillData(site, ulSsd, pstStatistic);
}

extern "C" int32_t MEDIA_GetSessSvcVideoStatistic(uint32_t ulSsd, _SessVideoStatistic* pstStatistic) {
    const Site site = MEDIA_SITE;
    if (const int32_t refused = RecordRefused(site, false, pstStatistic, "pstStatistic is null!"); refused >= 0) return refused;
    MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
    const int32_t ret = Service().GetSessSvcVideoStatistic(ulSsd, pstStatistic);
    if (ret != 0) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetSessVideoStatistic fail, iRet %d", static_cast<int>(ret));
    return FillData(site, ulSsd, pstStatistic);
}

extern "C" int32_t MEDIA_GetSessStatistic(uint32_t ulSsd, void* pstStatistic) {
    const Site site = MEDIA_SITE;
    if (const int32_t refused = RecordRefused(site, true, pstStatistic, "pstStatistic is null!"); refused >= 0) return refused;
    if (Service().GetSessionById(ulSsd) == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pSession(%u) is NULL", ulSsd);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetSessStatisticQos(uint32_t ulSsd, _SessStatisticQos* pstQos) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    if (pstQos == nullptr) return MEDIA_BAD_ARG;
    CMediaSession* session = Service().GetSessionById(ulSsd);
    if (session == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "Ssd(%u) is NULL", ulSsd);
        return MEDIA_FAIL;
    }
    _SessStatisticQos& q = *pstQos;
    session->SessionGetQosParamByEndcall(q.fMos, q.uiLost, q.uiNetLost, q.uiJitter, q.uiDelay, q.uiDuration,
                                         q.auiReport1[0], q.auiReport1[1], q.auiReport1[2], q.auiReport1[3],
                                         q.fReport, q.uiSecondLost, q.auiReport2[0], q.auiReport2[1],
                                         q.auiReport2[2], q.auiReport2[3], q.uiReportPresent, q.aucReport, q.uiPeak);
    q.uiDisconnectReason = GetMediaServiceGlobal()->m_ulDisconnectReason;
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_CheckNeedLastQosNotify(uint32_t ulSsd, _SessStatisticQos* pstQos,
                                                uint32_t* pIsNeedLastQosNotify) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    if (pstQos == nullptr || pIsNeedLastQosNotify == nullptr) return MEDIA_BAD_ARG;
    CMediaSession* session = Service().GetSessionById(ulSsd);
    if (session == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "ssd(%u) is NULL", ulSsd);
        return MEDIA_FAIL;
    }
    _SessStatisticQos& q = *pstQos;
    session->SessionCheckQosNotifyByEndcall(q.fMos, q.uiLost, q.uiNetLost, q.uiJitter, q.uiDelay, q.uiSecondLost,
                                            q.uiDuration, *pIsNeedLastQosNotify);
    q.uiDisconnectReason = GetMediaServiceGlobal()->m_ulDisconnectReason;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "pIsNeedLastQosNotify(%d)", static_cast<int>(*pIsNeedLastQosNotify));
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_ResetOutputDevice(uint32_t ulSsd) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (Service().ResetOutputDevice(ulSsd) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "ResetOutputDevice fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}
