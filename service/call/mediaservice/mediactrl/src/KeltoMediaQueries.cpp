// The exported engine information queries: the audio engine's versions, a session's audio codec and addresses,
// the TC log, the audio mode and the TC side's address.
#include <string.h>

#include <string>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

extern "C" int32_t MEDIA_GetVersion(char* pszVersion, uint32_t uiVersionLen, char* pszTCVersion, uint32_t uiTCLen) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    if (pszVersion == nullptr || pszTCVersion == nullptr) return MEDIA_BAD_ARG;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    if (audio->GetVersion(pszVersion, uiVersionLen, pszTCVersion, uiTCLen) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetVersion fail");
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetVersion  pszVersion(%.*s) pszTCVersion(%.*s) success",
                    static_cast<int>(strnlen(pszVersion, uiVersionLen)), pszVersion,
                    static_cast<int>(strnlen(pszTCVersion, uiTCLen)), pszTCVersion);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetAudioCodec(uint32_t ulSsd, uint32_t uiLen, char* pszCodec) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    return Service().GetAudioCodec(ulSsd, uiLen, pszCodec);
}

extern "C" int32_t MEDIA_GetCurIPAddr(uint32_t ulSsd, uint32_t uiLen, char* pszLocal, char* pszRemote) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    return Service().GetCurIPAddr(ulSsd, uiLen, pszLocal, pszRemote);
}

extern "C" int32_t MEDIA_GetTCLog(void) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (AudioStep(site, "GetTCLog fail", [](CAudio& a) { return a.GetTCLog(); }) != MEDIA_OK) return MEDIA_FAIL;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetTCLog success");
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetAudioMode(uint32_t* puiAuidoMode) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{puiAuidoMode, "puiAuidoMode is NULL"}})) return MEDIA_BAD_ARG;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    if (audio->GetAudioMode(puiAuidoMode) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetAudioMode fail");
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetAudioMode(%u) success", *puiAuidoMode);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetTCIpAddr(_MEDIA_NET_ADDR_S* pstNetAddr) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{pstNetAddr, "pstNetAddr is NULL"}})) return MEDIA_BAD_ARG;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    std::string text;
    uint32_t port = 0;
    if (audio->GetIPAddr(text, port) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetIPAddr fail");
        return MEDIA_FAIL;
    }
    pstNetAddr->enAddrType = MEDIA_NET_ADDR_IPV4;
    // A dotted IPv4 address: at most 15 characters and its zero.
    char* field = pstNetAddr->unAddrIP.addrIpV4;
    const size_t n = text.size() < 16 ? text.size() : 15;
    memset(field, 0, 16);
    memcpy(field, text.data(), n);
    pstNetAddr->usRtpPort = static_cast<uint16_t>(port);
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetIPAddr(%d, %s, %d) success", static_cast<int>(pstNetAddr->enAddrType),
                    field, static_cast<int>(pstNetAddr->usRtpPort));
    return MEDIA_OK;
}
