// The terminal's codec information and its control values as the media adapter takes them: arbitrary payloads
// read, applied through a policy and followed by flow, frame-rate and MTU requests made of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sarvo_internal.h"
#include "sarvo_media.h"

namespace {

void ScreenSize(tagSARVO_S_SCREEN_INFO* info) { *info = {1920, 1080}; }
// A policy that echoes what it was given, so that odd sizes and rates reach the channel.
void Policy(tagSARVO_S_S2CCODEC_INFO* in, uint32_t, uint32_t, tagSARVO_S_POLICYCODEC_INFO* out) {
    *out = {in->data_cap.width, in->data_cap.height, in->fps, in->data_cap.width, in->data_cap.height, in->fps};
}

bool Ready() {
    SarvoClientSetTestMode();
    if (SarvoConfigInit() != SARVO_OK || SarvoCM_MediaServiceInit(0) != SARVO_OK) return false;
    tagSARVO_S_CALLBACK_EVENT_PROC proc{nullptr, ScreenSize, nullptr, Policy};
    return SarvoCM_SetCallBackEvents(&proc) == SARVO_OK;
}

uint32_t Word(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= size) std::memcpy(&v, data + at, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Ready();
    if (!ready) return 0;
    tagSARVOIN_S_CODEC_INFO info;
    if (SarvoCM_ReadCodecInfo(data, static_cast<uint32_t>(size), &info) == SARVO_OK) {
        uint32_t go = 0;
        SarvoCM_SetCommonCaps(1, 1, &info, &go);
    }
    SarvoCM_FlowControl(1, Word(data, size, 80), Word(data, size, 84) & 1);
    SarvoCM_FrameControl(1, Word(data, size, 88), Word(data, size, 92) & 1);
    SarvoCM_MTUControl(Word(data, size, 96));
    tagSARVO_S_FINAL_ENC_PARAM final{};
    SarvoCM_GetFinalEncParam(&final);
    tagSARVO_S_ENC_PARAMS_REPORT report{};
    SarvoCM_GetRealTimeFrameRate(1, &report);
    return 0;
}
