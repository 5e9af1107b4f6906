// The engine's x264 settings, pictures and access units, in one place for the coder, its tests and its benchmark.
#ifndef VIMO_X264_H
#define VIMO_X264_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include <x264.h>

namespace vimo {

// What a stream is coded as.
struct X264Stream {
    uint32_t width = 0, height = 0;
    float fps = 30;
    uint32_t kbps = 1000;
    double bufferSeconds = 0.2;  // the rate's buffer (RateControl::BufferSeconds)
    bool main = false, cabac = false;
    uint32_t sliceBytes = 0;  // 0: no limit
    int logLevel = X264_LOG_NONE;
};

// Threads coding one picture of the size, each its own slices.
int X264Threads(uint32_t w, uint32_t h);
// The settings of the stream; false for settings x264 refuses. The messages go where x264 sends them (its own
// standard error) until the caller sets its log.
bool X264Settings(const X264Stream& stream, x264_param_t* x);
// The rate and its buffer.
void X264SetRate(x264_param_t* x, uint32_t kbps, double bufferSeconds);
// An I420 frame of the size (planes one after another) as x264's input picture.
void X264Picture(const uint8_t* i420, uint32_t w, uint32_t h, x264_picture_t* pic);
// Appends a coded picture's NAL units to out in Annex-B form, leaving out x264's own note of itself (user-data
// SEI, for nobody at the far end); nals receives their byte ranges in out, start codes left out.
void X264Unit(const x264_nal_t* nal, int count, std::vector<uint8_t>& out,
              std::vector<std::pair<size_t, size_t>>& nals);

}  // namespace vimo

#endif
