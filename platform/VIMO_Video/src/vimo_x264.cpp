// The engine's x264 settings, pictures and access units (see vimo_x264.h).
#include "vimo_x264.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vimo {
namespace {

// The coder's rounding dead zone, inter and intra (its defaults: 21 and 11): small text and fine edges keep their
// detail for the bits (about 0.8 dB on a scrolling page, 2 dB on full motion), at no cost in time.
constexpr int kDeadzone = 6;

}  // namespace

// A single thread codes a large picture too slowly for the frame interval and adds its whole coding time to the
// delay, so pictures from 720p up are split among the cores (up to twelve; more only add slices). They work for a
// few milliseconds of each frame interval.
int X264Threads(uint32_t w, uint32_t h) {
    if (static_cast<uint64_t>(w) * h < 1280u * 720u) return 1;
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 12u));
}

bool X264Settings(const X264Stream& s, x264_param_t* x) {
    // The fastest coding, each picture out of the coder as it goes in (no look-ahead, no B pictures; threads share a
    // picture's slices), as a share and a call need it.
    if (x264_param_default_preset(x, "ultrafast", "zerolatency") != 0) return false;
    x->i_log_level = s.logLevel;
    x->i_width = static_cast<int>(s.width);
    x->i_height = static_cast<int>(s.height);
    x->i_csp = X264_CSP_I420;
    x->i_threads = X264Threads(s.width, s.height);
    // Each picture a frame interval of the rate: paced by the pictures' own times, the coder would hold each back
    // until the next one came. Frames left out or not delivered leave their bits unspent.
    x->i_fps_num = static_cast<uint32_t>(std::lround(s.fps * 1000));
    x->i_fps_den = 1000;
    x->b_vfr_input = 0;
    x->i_timebase_num = 1;
    x->i_timebase_den = 1000;
    // Key pictures only at the start, the interval or on request; the engine asks for them.
    x->i_keyint_max = X264_KEYINT_MAX_INFINITE;
    x->i_scenecut_threshold = 0;
    x->i_frame_reference = 1;  // a repeat is the reference the next picture refers to
    x->analyse.i_luma_deadzone[0] = kDeadzone;
    x->analyse.i_luma_deadzone[1] = kDeadzone;
    // The coder keeps the stream within the rate over any stretch but for its buffer, which its first picture and
    // a screen turning busy may spend at once.
    X264SetRate(x, s.kbps, s.bufferSeconds);
    x->rc.i_rc_method = X264_RC_ABR;
    x->b_annexb = 1;
    x->b_repeat_headers = 1;  // the parameter sets before every key picture
    x->b_aud = 0;
    // The coder keeps each slice's NAL unit within the size, its start code counted.
    if (s.sliceBytes != 0) x->i_slice_max_size = static_cast<int>(s.sliceBytes);
    if (x264_param_apply_profile(x, s.main ? "main" : "baseline") != 0) return false;
    x->b_cabac = s.cabac ? 1 : 0;
    return true;
}

void X264SetRate(x264_param_t* x, uint32_t kbps, double bufferSeconds) {
    const int rate = static_cast<int>(std::max<uint32_t>(kbps, 1));
    x->rc.i_bitrate = rate;
    x->rc.i_vbv_max_bitrate = rate;
    x->rc.i_vbv_buffer_size = std::max(1, static_cast<int>(std::lround(rate * bufferSeconds)));
}

void X264Picture(const uint8_t* i420, uint32_t w, uint32_t h, x264_picture_t* pic) {
    x264_picture_init(pic);
    pic->img.i_csp = X264_CSP_I420;
    pic->img.i_plane = 3;
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* y = const_cast<uint8_t*>(i420);  // x264 only reads its input
    pic->img.plane[0] = y;
    pic->img.plane[1] = y + static_cast<size_t>(w) * h;
    pic->img.plane[2] = pic->img.plane[1] + static_cast<size_t>(cw) * ch;
    pic->img.i_stride[0] = static_cast<int>(w);
    pic->img.i_stride[1] = pic->img.i_stride[2] = static_cast<int>(cw);
}

void X264Unit(const x264_nal_t* nal, int count, std::vector<uint8_t>& out,
              std::vector<std::pair<size_t, size_t>>& nals) {
    for (int n = 0; n < count; ++n) {
        if (nal[n].i_type == NAL_SEI) continue;
        const size_t at = out.size(), length = static_cast<size_t>(nal[n].i_payload);
        const uint8_t* bytes = nal[n].p_payload;
        // Each unit begins with its start code: zero bytes, then 01.
        size_t skip = 0;
        while (skip < length && bytes[skip] == 0) ++skip;
        if (skip < length) ++skip;
        out.insert(out.end(), bytes, bytes + length);
        nals.emplace_back(at + skip, at + length);
    }
}

}  // namespace vimo
