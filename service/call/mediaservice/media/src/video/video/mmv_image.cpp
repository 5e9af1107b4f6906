// How a channel's picture is produced: the clarity-or-fluency policy, the projection stream's packet length and the
// encoder's resize mode; and the camera-image settings that are accepted, checked and logged but not applied.
#include "mmv_internal.h"

extern "C" {

// Settings here either reach the encoder or stop at a check and a log line. The clarity policy is
// stored in each channel of the given media type, and the packet length in one channel; both then
// go through EncoderSetBasicParams, which is handed only the channel, so the field must be written
// before the call. The resize mode is sent to the engine directly. The brightness, contrast, zoom,
// image, mute and background calls change no state.
void MMVSetClarityFluencyPolicy(uint32_t uiMediaType, uint32_t uiClarity) {
    for (tagMMV* mmv : MmvChannels()) {
        if (mmv->enMediaType != uiMediaType) continue;
        // The former value is kept so that repeating the same policy does not set up an open
        // encoder again.
        const uint32_t old = mmv->bClarity;
        mmv->bClarity = uiClarity;
        MMV_LOG_INFO("MMV: %p, bClarity: %d, bOldClarity: %d", static_cast<void*>(mmv), static_cast<int>(uiClarity),
                     static_cast<int>(old));
        // The camera takes the policy at its next open; the encoder now.
        if (old != uiClarity && mmv->hEncChannel != 0)
            MMV_LOG_INFO("EncoderSetBasicParams result:%u", EncoderSetBasicParams(mmv));
    }
}

// The new length stays in the channel even when the encoder refuses it, so a later
// EncoderSetBasicParams starts from it. The encoder's own non-zero result is returned to the
// caller unchanged but for the cast.
int32_t MMVSetSarvoAuxMTUValue(MMV_HANDLE hMmv, uint32_t uiMtu) {
    const int32_t check = MmvCheckChannel(__func__, hMmv);
    if (check != MMV_RESULT_OK) return check;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    mmv->uiMtu = uiMtu;
    const uint32_t ret = EncoderSetBasicParams(mmv);
    if (ret != 0) {
        MMV_LOG_ERR("err>EncoderSetBasicParams:ret(%d)", static_cast<int>(ret));
        return static_cast<int32_t>(ret);
    }
    return MMV_RESULT_OK;
}

int32_t MMVSetEncoderResizeMode(MMV_HANDLE hMmv, uint32_t uiMode) {
    const int32_t check = MmvCheckChannel(__func__, hMmv);
    if (check != MMV_RESULT_OK) return check;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    // Without an open encoder the mode is refused before eResizeMode is touched, so the channel
    // keeps its former mode.
    if (mmv->hEncChannel == 0) {
        MMV_LOG_ERR("err>encoder no open");
        return MMV_RESULT_NULL_CHANNEL;
    }
    // Maps the caller's mode to the engine's: 1 becomes 4, 2 becomes 5, and every other value, 0
    // included, becomes 2.
    mmv->eResizeMode = uiMode == 1 ? 4 : (uiMode == 2 ? 5 : 2);
    MMV_LOG_INFO("VIMO_V_Encoder_SetPreProcessParams hEncChannel:%x, eResizeMode:%u",
                 static_cast<unsigned>(mmv->hEncChannel), mmv->eResizeMode);
    const VIMO_V_ENCODER_PREPROCESS_PARAMS pre{0, 0, mmv->eResizeMode};
    // A refusal by the engine is only logged: the caller still gets MMV_RESULT_OK, and eResizeMode
    // keeps the new value.
    const int32_t ret = VIMO_V_Encoder_SetPreProcessParams(mmv->hEncChannel, &pre);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetPreProcessParams:%d", ret);
    else
        MMV_LOG_INFO("VIMO_V_Encoder_SetPreProcessParams ok");
    return MMV_RESULT_OK;
}

int32_t MMVSetBackgrounded(uint32_t uiBackground) {
    MMV_LOG_INFO("MMVSetBackground : %d", static_cast<int>(uiBackground));
    return MMV_RESULT_OK;
}

int32_t MMVSetBrightness(uint32_t uiValue) {
    MMV_LOG_INFO("MMVSetBrightness(%d)", static_cast<int>(uiValue));
    MMV_LOG_INFO("MMVSetBrightness Success");
    return MMV_RESULT_OK;
}

// The caller's value is read for the log line and left as it was, so it must be initialised before
// the call. MMVGetContrast works the same way.
int32_t MMVGetBrightness(uint32_t* puiValue) {
    MMV_LOG_INFO("MMVGetBrightness(%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(puiValue)));
    if (puiValue == nullptr) {
        MMV_LOG_ERR("puiBrightValue is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    MMV_LOG_INFO("MMVGetBrightness Success: %d", static_cast<int>(*puiValue));
    return MMV_RESULT_OK;
}

int32_t MMVSetContrast(uint32_t uiValue) {
    MMV_LOG_INFO("MMVSetContrast(%d)", static_cast<int>(uiValue));
    MMV_LOG_INFO("MMVSetContrast Success");
    return MMV_RESULT_OK;
}

int32_t MMVGetContrast(uint32_t* puiValue) {
    MMV_LOG_INFO("MMVGetContrast(%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(puiValue)));
    if (puiValue == nullptr) {
        MMV_LOG_ERR("puiContrastValue is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    MMV_LOG_INFO("MMVGetContrast Success: %d", static_cast<int>(*puiValue));
    return MMV_RESULT_OK;
}

int32_t MMVSetDigitalZoom(tagMMVDIGITALZOOM* pstZoom) {
    MMV_LOG_INFO("MMVSetDigitalZoom(%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pstZoom)));
    if (pstZoom == nullptr) {
        MMV_LOG_ERR("pstDigitalZoom is null!");
        // A null zoom record gives MMV_RESULT_NULL_CHANNEL here but MMV_RESULT_BAD_ARGUMENT in
        // MMVGetDigitalZoom, so callers cannot test both for one code.
        return MMV_RESULT_NULL_CHANNEL;
    }
    MMV_LOG_INFO("MMVSetDigitalZoom Success");
    return MMV_RESULT_OK;
}

int32_t MMVGetDigitalZoom(tagMMVDIGITALZOOM* pstZoom) {
    MMV_LOG_INFO("MMVGetDigitalZoom(%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pstZoom)));
    if (pstZoom == nullptr) {
        MMV_LOG_ERR("pstDigitalZoom is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    return MMV_RESULT_OK;
}

int32_t MMVGetLocalImage(MMV_HANDLE hMmv, tagMMVIMAGE* pstResolution) {
    MMV_LOG_INFO("MMVQueryLocalImage(%x,%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hMmv)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(pstResolution)));
    // The module state is tested before the arguments, so an uninitialised module reports
    // MMV_RESULT_UNINIT even for null pointers.
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr || pstResolution == nullptr) {
        MMV_LOG_ERR("hMmv  or pstResolution is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    MMV_LOG_INFO("MMVQueryLocalImage Success, uiWidth: %d, uiHight %d", static_cast<int>(pstResolution->uiWidth),
                 static_cast<int>(pstResolution->uiHeight));
    return MMV_RESULT_OK;
}

int32_t MMVVideoMute(uint32_t uiMute) {
    MMV_LOG_INFO("MMVVideoMute(%d)", static_cast<int>(uiMute));
    // Unlike the brightness and contrast calls, mute is refused until the module is initialised.
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    return MMV_RESULT_OK;
}

}  // extern "C"
