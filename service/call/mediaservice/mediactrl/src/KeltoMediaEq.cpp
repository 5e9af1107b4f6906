// The exported equaliser, echo-canceller and audio device command operations.
#include <string.h>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

// The caller's record and the adapter's object, field for field (the direction travels beside the record).
void ToObject(const tagAUDIOEQCONFIG& from, CMediaEqConfig& to) {
    to.ulFirst = from.ulFirst;
    for (size_t g = 0; g < 3; ++g) {
        const tagAUDIOEQGROUP& in = from.astGroup[g];
        CMediaEqConfig::Group& out = to.astGroup[g];
        out.ulHeader = in.ulHeader;
        out.ulWordA = in.ulWordA;
        out.ulWordB = in.ulWordB;
        for (size_t b = 0; b < 10; ++b) out.astBand[b] = {in.aulValue[b], in.ausGain[b], in.ausWidth[b]};
    }
}

void ToRecord(const CMediaEqConfig& from, tagAUDIOEQCONFIG& to) {
    to.ulFirst = from.ulFirst;
    for (size_t g = 0; g < 3; ++g) {
        const CMediaEqConfig::Group& in = from.astGroup[g];
        tagAUDIOEQGROUP& out = to.astGroup[g];
        out.ulHeader = in.ulHeader;
        out.ulWordA = in.ulWordA;
        out.ulWordB = in.ulWordB;
        for (size_t b = 0; b < 10; ++b) {
            out.aulValue[b] = in.astBand[b].ulValue;
            out.ausGain[b] = in.astBand[b].usGain;
            out.ausWidth[b] = in.astBand[b].usWidth;
        }
    }
}

// The settings line and the ten band lines; band parameters are signed.
void LogEq(const Site& site, const char* what, const CMediaEqConfig& c) {
    const CMediaEqConfig::Group* g = c.astGroup;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "%s setDirection %d, 8K(%d,%d,%d) 16K(%d,%d,%d) 48K(%d,%d,%d)", what,
                    static_cast<int>(c.setDirection), static_cast<int>(g[0].ulHeader), static_cast<int>(g[0].ulWordA),
                    static_cast<int>(g[0].ulWordB), static_cast<int>(g[1].ulHeader), static_cast<int>(g[1].ulWordA),
                    static_cast<int>(g[1].ulWordB), static_cast<int>(g[2].ulHeader), static_cast<int>(g[2].ulWordA),
                    static_cast<int>(g[2].ulWordB));
    for (int i = 0; i < 10; ++i) {
        auto band = [&](int r) { return g[r].astBand[i]; };
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "index:%d 8K(%d,%d,%d) 16K(%d,%d,%d) 48K(%d,%d,%d)", i,
                        static_cast<int>(band(0).ulValue), static_cast<int16_t>(band(0).usGain),
                        static_cast<int16_t>(band(0).usWidth), static_cast<int>(band(1).ulValue),
                        static_cast<int16_t>(band(1).usGain), static_cast<int16_t>(band(1).usWidth),
                        static_cast<int>(band(2).ulValue), static_cast<int16_t>(band(2).usGain),
                        static_cast<int16_t>(band(2).usWidth));
    }
}

} // namespace

extern "C" int32_t MEDIA_SetEQParams(_MEDIA_EQ_CONFIG* pstEqConfig) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (const int32_t refused = RecordRefused(site, true, pstEqConfig, "pstEqConfig is null!"); refused >= 0) return refused;
    CMediaEqConfig config;
    config.setDirection = pstEqConfig->setDirection;
    ToObject(pstEqConfig->stConfig, config);
    LogEq(site, "SetEQParams", config);
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    if (audio->SetEQParams(config) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetEQParams fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetEQParams(_MEDIA_EQ_CONFIG* pstEqConfig) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (const int32_t refused = RecordRefused(site, true, pstEqConfig, "pstEqConfig is null!"); refused >= 0) return refused;
    CMediaEqConfig config;
    config.setDirection = pstEqConfig->setDirection;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetEQParams setDirection %d", static_cast<int>(config.setDirection));
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    if (audio->GetEQParams(config) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetEQParams fail");
        return MEDIA_FAIL;
    }
    ToRecord(config, pstEqConfig->stConfig);
    LogEq(site, "GetEQParams", config);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetAecParams(_MEDIA_AEC_PARAMS* pstAecParams) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (const int32_t refused = RecordRefused(site, true, pstAecParams, "pstAecParams is NULL"); refused >= 0) return refused;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    const _MEDIA_AEC_PARAMS& p = *pstAecParams;
    const CMeidaAecParams params{p.ucCngMode,     p.ucPureDelay, p.usNearAllPassEnergy, p.ucNearCleanSupEnergy,
                                 p.ucMode, p.ucSampleRate};
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO,
                    "SetAECParams ucCngMode %d, ucPureDelay %d, usNearAllPassEnergy %d, ucNearCleanSupEnergy %d, "
                    "ucMode %d, ucSampleRate %d",
                    p.ucCngMode, p.ucPureDelay, p.usNearAllPassEnergy, p.ucNearCleanSupEnergy, p.ucMode, p.ucSampleRate);
    if (audio->SetAECParams(params) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetAECParams fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_ExeCmdOperation(uint32_t uiCmd, uint32_t* puiParams) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (puiParams == nullptr) return MEDIA_BAD_ARG;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_ExeCmdOperation cmd %u, params %p", uiCmd,
                    static_cast<void*>(puiParams));
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    int32_t ret = 0;
    const char* failFormat = nullptr;
    switch (uiCmd) {
    case 1:
        ret = audio->SetAudioAnr(puiParams[0], static_cast<uint16_t>(puiParams[1] & 0xFFFF),
                                 static_cast<uint16_t>(puiParams[1] >> 16));
        failFormat = "SetAudioAnr fail, iRet %d";
        break;
    case 2:
        ret = audio->SetMicDevMute(static_cast<int32_t>(puiParams[0]));
        failFormat = "SetMicDevMute fail, iRet %d";
        break;
    case 3:
        ret = audio->SetSpkDevMute(static_cast<int32_t>(puiParams[0]));
        failFormat = "SetSpkDevMute fail, iRet %d";
        break;
    case 4:
        ret = audio->SetWaveoutMute(static_cast<int32_t>(puiParams[0]));
        failFormat = "SetWaveoutMute fail, iRet %d";
        break;
    default:
        return MEDIA_UNSUPPORTED;
    }
    if (ret != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, failFormat, static_cast<int>(ret));
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}
