// Pictures, access units and encoder settings shared by the engine's tests: a textured test picture with a moving
// box, a picture hard for the rate control, the NAL units of an Annex-B access unit, and the settings of a test
// encoder.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "vimo_video.h"

namespace vimotest {

// NAL units of an Annex-B access unit: (type, size without start code).
inline std::vector<std::pair<int, size_t>> Nals(const std::vector<uint8_t>& au) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= au.size(); ++i)
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) starts.push_back(i + 3);
    std::vector<std::pair<int, size_t>> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : au.size();
        while (end > starts[k] && au[end - 1] == 0) --end;  // the next start code's leading zero
        out.emplace_back(au[starts[k]] & 0x1F, end - starts[k]);
    }
    return out;
}

// A picture with texture and a moving box.
inline std::vector<uint8_t> Picture(uint32_t w, uint32_t h, int n) {
    std::vector<uint8_t> f(w * h * 3 / 2);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v = static_cast<uint8_t>((x * 3 + y * 2) / 4);
            if (x >= static_cast<uint32_t>(40 + n * 8) && x < static_cast<uint32_t>(200 + n * 8) && y > h / 4 &&
                y < h / 2)
                v = 230;
            f[y * w + x] = v;
        }
    for (size_t i = w * h; i < f.size(); ++i) f[i] = static_cast<uint8_t>(100 + (i % 40));
    return f;
}

// A picture no coder makes cheap: fine stripes scrolling by an odd number of pixels a frame, and over them a
// quarter of the picture of random bytes drawn anew for every frame n, moving.
inline std::vector<uint8_t> HardPicture(uint32_t w, uint32_t h, int n) {
    std::vector<uint8_t> f(w * h * 3 / 2);
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(n + 1);
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<uint8_t>(seed);
    };
    const uint32_t cw = w / 2, ch = h / 2;
    const uint32_t bx = static_cast<uint32_t>(n * 7) % (w / 2), by = static_cast<uint32_t>(n * 5) % (h / 2);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            f[y * w + x] = x >= bx && x < bx + w / 2 && y >= by && y < by + h / 2
                               ? next()
                               : static_cast<uint8_t>(((x + static_cast<uint32_t>(n) * 9) / 3 + y / 5) % 2 * 160 + 40);
    for (uint32_t plane = 0; plane < 2; ++plane)
        for (uint32_t y = 0; y < ch; ++y)
            for (uint32_t x = 0; x < cw; ++x)
                f[w * h + plane * cw * ch + y * cw + x] =
                    x >= bx / 2 && x < (bx + w / 2) / 2 && y >= by / 2 && y < (by + h / 2) / 2
                        ? next()
                        : static_cast<uint8_t>(((x * 2 + static_cast<uint32_t>(n) * 9) / 6 + plane) % 2 * 100 + 78);
    return f;
}

// H.264 at w x h, 30 frames a second, 2000 kbit/s (at most 4000), payload type 96, no periodic key frame,
// 1200-byte packets; the profile, packetisation mode (mode 0: 1200-byte slices) and CABAC as given. True when the
// engine took both records.
inline bool Configure(VIMO_V_HANDLE encoder, uint32_t w, uint32_t h, uint32_t profile, uint32_t mode,
                      uint32_t cabac = 0) {
    VIMO_V_ENCODER_PARAMS p{};
    p.uiVersion = 2;
    p.uiInputKind = 1;
    p.uiCodecType = VIMO_V_ENCODER_H264;
    p.uiPayloadType = 96;
    p.iKeyFrameInterval = -1;
    p.uiWidth = w;
    p.uiHeight = h;
    p.fFrameRate = 30;
    p.uiBitRate = 2000;
    p.uiMaxBitRate = 4000;
    p.uiMaxPacketLength = 1200;
    VIMO_V_ENCODER_H264_PARAMS h264{};
    h264.uiPacketMode = mode;
    h264.uiProfile = profile;
    h264.uiCabac = cabac;
    h264.uiSliceSize = mode == 0 ? 1200 : 0;
    h264.uiContentKind = 4;
    h264.uiAlwaysOne = 1;
    return VIMO_V_Encoder_SetParams(encoder, &p) == VIMO_V_OK &&
           VIMO_V_Encoder_SetH264Params(encoder, &h264) == VIMO_V_OK;
}

}  // namespace vimotest
