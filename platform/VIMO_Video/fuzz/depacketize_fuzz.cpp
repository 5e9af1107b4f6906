// Any bytes as the network input of a started decoder: a run of packets, each a kind byte (low bit: RTCP) and a
// 16-bit length ahead of its bytes. Reassembly, decoding and the RTCP feedback must take every packet or refuse it.
#include <string.h>

#include <vector>

#include "vimo_video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool engine = [] {
        tagMMVENGINELOGPARAMS log;
        memset(&log, 0, sizeof log);
        return VIMO_V_Engine_Init(&log) == VIMO_V_OK;
    }();
    (void)engine;
    VIMO_V_HANDLE decoder = 0, encoder = 0;
    if (VIMO_V_Decoder_Create(&decoder, 1, 0) != VIMO_V_OK) return 0;
    VIMO_V_Encoder_Create(&encoder, 1, 0);
    VIMO_V_Encoder_Connect(encoder, decoder);  // feedback has somewhere to go
    VIMO_V_DECODER_PARAMS params;
    memset(&params, 0, sizeof params);
    params.uiDecoderType = VIMO_V_DECODER_H264;
    params.usCurrentPt = 96;
    VIMO_V_Decoder_SetParams(decoder, &params);
    const VIMO_V_DECODER_JB_PARAMS jb{0, 100, 0, 0};
    VIMO_V_Decoder_SetJBParam(decoder, &jb);
    VIMO_V_Decoder_Start(decoder);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t kind = data[at] & 1;
        const size_t length = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (length > size - at) break;
        std::vector<uint8_t> packet(data + at, data + at + length);  // exact size, so ASan sees any overread
        VIMO_V_Decoder_InputPacket(decoder, packet.data(), static_cast<uint32_t>(packet.size()), kind);
        at += length;
    }
    VIMO_V_Decoder_Delete(decoder);
    VIMO_V_Encoder_Delete(encoder);
    return 0;
}
