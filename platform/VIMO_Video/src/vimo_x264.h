// The engine's H.264 coder, in the engine's own terms: what a stream is coded as, I420 pictures in, Annex-B access
// units out. x264 codes behind it (vimo_x264.cpp); nothing else in the engine, its tests or its benchmark reaches
// x264, so its types stay out of this header.
#ifndef VIMO_X264_H
#define VIMO_X264_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "vimo_internal.h"

namespace vimo {

// What a stream is coded as.
struct CoderStream {
    uint32_t width = 0, height = 0;
    float fps = kDefaultFrameRate;  // the pictures a second the coder is set for
    uint32_t kbps = kDefaultKbps;
    double bufferSeconds = RateControl::kBufferSeconds;  // the rate's buffer (RateControl::BufferSeconds)
    bool main = false, cabac = false;
    uint32_t sliceBytes = 0;  // each slice's NAL unit within this, its start code counted; 0: no limit
    // The coder's messages, one line each at the engine's level (kLogError to kLogDebug), go to log; the coder
    // makes none above logLevel, and none at all without a log.
    uint32_t logLevel = 0;
    void (*log)(uint32_t level, const char* line) = nullptr;
};

// One access unit of the coder: its bytes in Annex-B form, the byte ranges of its NAL units in them (start codes left
// out) and whether it holds an IDR picture. Empty when the coder had nothing to send.
struct CodedUnit {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, size_t>> nals;
    bool idr = false;
    void Clear() {
        bytes.clear();
        nals.clear();
        idr = false;
    }
};

// The threads that code one picture of the size.
int CoderThreads(uint32_t w, uint32_t h);

class H264Coder {
public:
    // A coder for the stream into *coder: VIMO_V_OK, VIMO_V_ERR_PARAM for a stream x264 refuses (a size of 0, an odd
    // side), VIMO_V_ERR_UNSUPPORTED when x264 cannot open a coder for settings it took.
    static int32_t Open(const CoderStream& stream, std::unique_ptr<H264Coder>* coder);
    ~H264Coder();
    H264Coder(const H264Coder&) = delete;
    H264Coder& operator=(const H264Coder&) = delete;

    uint32_t Width() const;
    uint32_t Height() const;
    // The rate changes from the next picture on.
    void SetRate(uint32_t kbps);
    // Codes one I420 picture of the stream's size (planes one after another), taken at timeMs of the capture's clock
    // (times that do not rise are taken as a millisecond on) and standing for the seconds since the picture before
    // it came, those the rate gives it; key asks for an IDR picture. The unit goes out at once, never held back for a
    // later picture. False when x264 fails.
    bool Encode(const uint8_t* i420, uint64_t timeMs, double seconds, bool key, CodedUnit& out);

private:
    struct State;
    explicit H264Coder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace vimo

#endif
