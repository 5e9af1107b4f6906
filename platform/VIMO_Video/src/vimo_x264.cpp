// The engine's H.264 coder over x264 (see vimo_x264.h).
#include "vimo_x264.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include <x264.h>

#include "side_by_side.h"

namespace vimo {
namespace {

// The coder's rounding dead zones, intra and inter (its defaults: 11 and 21), narrowed: small text and fine edges
// keep their detail for the bits, at no cost in time (the share road's full motion: 25.2 dB with inter 21, 25.7
// with 9 and 12, 25.8 with 6). The inter one less narrow than the intra one: a still page's sharpening spends its
// bits on the smallest differences, and fell 1.5 dB behind x264's own in its first second at 6, 0.35 to 1.04 dB at
// 9 (a loaded machine's test failed there), 0.46 dB at the most at 12. Scrolling text pays 0.2 dB for it (0.55 dB
// behind the peer's at 12, 0.32 at 9).
constexpr int kIntraDeadzone = 6, kInterDeadzone = 12;

// A share of the rate told anew only when it moves by more than this part: each telling sets x264's rate up again,
// and a few pictures after it come out coarse. A loaded machine's pictures, 4 a second, came 232 to 273 ms apart, and
// a smaller part told the rate anew at every few pictures.
constexpr double kScaleStep = 0.2;
// Pictures that come at four fifths of the frame rate or faster keep a frame interval each: the jitter of a capture
// at the frame rate, counted, would give its pictures more than the rate on the whole.
constexpr double kSlowPictures = 1.25;

// x264's level for the engine's: the coder makes no message the engine's log would not keep.
int X264Level(uint32_t level) {
    return level >= kLogDebug     ? X264_LOG_DEBUG
           : level >= kLogInfo    ? X264_LOG_INFO
           : level >= kLogWarning ? X264_LOG_WARNING
           : level >= kLogError   ? X264_LOG_ERROR
                                  : X264_LOG_NONE;
}

// The engine's level of one of x264's messages. A VBV underflow is the rate control's own account of a picture that
// took more than the buffer held (a share's first picture, a screen turning busy), which the next pictures make up
// for: information, not a warning to the user.
uint32_t EngineLevel(int level, const char* text) {
    if (level <= X264_LOG_ERROR) return kLogError;
    if (level <= X264_LOG_WARNING) return strncmp(text, "VBV underflow", 13) == 0 ? kLogInfo : kLogWarning;
    return level <= X264_LOG_INFO ? kLogInfo : kLogDebug;
}

}  // namespace

// A single thread codes a large picture too slowly for the frame interval and adds its whole coding time to the
// delay, so pictures from 720p up (kLargeFramePixels, this one included) are split among the cores the program can
// use (UsableProcessors), up to eight. They work for a few milliseconds of each frame interval. x264 holds each
// thread's rows to the buffer by the other threads' estimates of their slices, read while those threads code: with more
// threads a thread often went by estimates not yet made and coded a band of rows far coarser (pictures 4 a second at
// 1080p, 12 threads: a picture 5 to 15 dB below the one before in 10 to 20 shares of 100; 8 threads: none in 550, 720p
// among them).
int CoderThreads(uint32_t w, uint32_t h) {
    if (static_cast<uint64_t>(w) * h < velkaro::kLargeFramePixels) return 1;
    return static_cast<int>(std::clamp<size_t>(velkaro::UsableProcessors(), 1, 8));
}

struct H264Coder::State {
    x264_t* enc = nullptr;
    x264_param_t param{};
    CoderStream stream;
    double scale = 1;  // the frame intervals of the stream each picture stands for
    bool clockStarted = false;
    uint64_t clockStartMs = 0;
    int64_t lastPts = -1;

    ~State() {
        if (enc != nullptr) x264_encoder_close(enc);
    }

    static void Log(void* self, int level, const char* format, va_list args) {
        const State* s = static_cast<const State*>(self);
        char text[512];
        const int prefix = snprintf(text, sizeof text, "[x264] ");
        vsnprintf(text + prefix, sizeof text - static_cast<size_t>(prefix), format, args);
        const uint32_t ours = EngineLevel(level, text + prefix);
        if (s->stream.log == nullptr || ours > s->stream.logLevel) return;
        // One line each: the coder ends its messages in a line end of its own.
        size_t length = strlen(text);
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
        s->stream.log(ours, text);
    }

    // The rate, each picture a scale of frame intervals: x264 spends a frame interval of its rate on each picture,
    // so pictures that come fewer than the frame rate are told a rate as many times higher, and the buffer holds at
    // least one picture's share (x264 takes no buffer smaller than that).
    void SetRate(x264_param_t* x) const {
        const double kbps = std::max<uint32_t>(stream.kbps, 1);
        const int rate = static_cast<int>(std::lround(kbps * scale));
        x->rc.i_bitrate = rate;
        x->rc.i_vbv_max_bitrate = rate;
        const long buffer = std::lround(kbps * stream.bufferSeconds);
        const long picture = std::lround(std::ceil(static_cast<double>(rate) / stream.fps));
        x->rc.i_vbv_buffer_size = static_cast<int>(std::max({1L, buffer, picture}));
    }

    bool Settings(x264_param_t* x) {
        // The fastest coding, each picture out of the coder as it goes in (no look-ahead, no B pictures; threads
        // share a picture's slices), as a share and a call need it.
        if (x264_param_default_preset(x, "ultrafast", "zerolatency") != 0) return false;
        x->i_log_level = X264Level(stream.log != nullptr ? stream.logLevel : 0);
        x->pf_log = Log;
        x->p_log_private = this;
        x->i_width = static_cast<int>(stream.width);
        x->i_height = static_cast<int>(stream.height);
        x->i_csp = X264_CSP_I420;
        x->i_threads = CoderThreads(stream.width, stream.height);
        // Each picture a frame interval of the rate: paced by the pictures' own times, the coder would hold each back
        // until the next one came. Pictures that come more slowly are told their share through the rate (SetRate).
        x->i_fps_num = static_cast<uint32_t>(std::lround(stream.fps * 1000));
        x->i_fps_den = 1000;
        x->b_vfr_input = 0;
        x->i_timebase_num = 1;
        x->i_timebase_den = 1000;
        // Key pictures only at the start, the interval or on request; the engine asks for them.
        x->i_keyint_max = X264_KEYINT_MAX_INFINITE;
        x->i_scenecut_threshold = 0;
        x->i_frame_reference = 1;  // a repeat is the reference the next picture refers to
        x->analyse.i_luma_deadzone[0] = kInterDeadzone;
        x->analyse.i_luma_deadzone[1] = kIntraDeadzone;
        // The coder keeps the stream within the rate over any stretch but for its buffer, which its first picture
        // and a screen turning busy may spend at once; the first picture finds it full.
        SetRate(x);
        x->rc.i_rc_method = X264_RC_ABR;
        x->rc.f_vbv_buffer_init = 1.0f;
        x->b_annexb = 1;
        x->b_repeat_headers = 1;  // the parameter sets before every key picture
        x->b_aud = 0;
        // The coder keeps each slice's NAL unit within the size, its start code counted.
        if (stream.sliceBytes != 0) x->i_slice_max_size = static_cast<int>(stream.sliceBytes);
        if (x264_param_apply_profile(x, stream.main ? "main" : "baseline") != 0) return false;
        x->b_cabac = stream.cabac ? 1 : 0;
        return true;
    }

    // Tells x264 a new rate or share of it.
    void Reconfigure() {
        SetRate(&param);
        x264_encoder_reconfig(enc, &param);
    }
};

H264Coder::H264Coder(std::unique_ptr<State> state) : s_(std::move(state)) {}

H264Coder::~H264Coder() = default;

int32_t H264Coder::Open(const CoderStream& stream, std::unique_ptr<H264Coder>* coder) {
    coder->reset();
    if (stream.width == 0 || stream.height == 0 || ((stream.width | stream.height) & 1) != 0 || !(stream.fps > 0))
        return VIMO_V_ERR_PARAM;
    auto s = std::make_unique<State>();
    s->stream = stream;
    if (!s->Settings(&s->param)) return VIMO_V_ERR_PARAM;
    s->enc = x264_encoder_open(&s->param);
    if (s->enc == nullptr) return VIMO_V_ERR_UNSUPPORTED;
    coder->reset(new H264Coder(std::move(s)));
    return VIMO_V_OK;
}

uint32_t H264Coder::Width() const { return s_->stream.width; }

uint32_t H264Coder::Height() const { return s_->stream.height; }

void H264Coder::SetRate(uint32_t kbps) {
    if (s_->stream.kbps == kbps) return;
    s_->stream.kbps = kbps;
    s_->Reconfigure();
}

bool H264Coder::Encode(const uint8_t* i420, uint64_t timeMs, double seconds, bool key, CodedUnit& out) {
    State& s = *s_;
    out.Clear();
    // A picture stands for a frame interval at least, and for no more than the longest interval a frame counts for
    // (a capture that stalls longer earns its next picture no more).
    const double longest = std::max(1.0, RateControl::kLongestInterval * s.stream.fps);
    double scale = std::clamp(seconds * s.stream.fps, 1.0, longest);
    if (scale < kSlowPictures) scale = 1;
    if (std::fabs(scale - s.scale) > kScaleStep * s.scale) {
        s.scale = scale;
        s.Reconfigure();
    }
    if (!s.clockStarted) {
        s.clockStarted = true;
        s.clockStartMs = timeMs;
    }
    x264_picture_t pic;
    x264_picture_init(&pic);
    pic.img.i_csp = X264_CSP_I420;
    pic.img.i_plane = 3;
    const uint32_t w = s.stream.width, h = s.stream.height;
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* y = const_cast<uint8_t*>(i420);  // x264 only reads its input
    pic.img.plane[0] = y;
    pic.img.plane[1] = y + static_cast<size_t>(w) * h;
    pic.img.plane[2] = pic.img.plane[1] + static_cast<size_t>(cw) * ch;
    pic.img.i_stride[0] = static_cast<int>(w);
    pic.img.i_stride[1] = pic.img.i_stride[2] = static_cast<int>(cw);
    // x264 wants its times to rise: a picture of the same millisecond (or of a clock gone back) is a millisecond on.
    const int64_t pts = static_cast<int64_t>(timeMs > s.clockStartMs ? timeMs - s.clockStartMs : 0);
    s.lastPts = std::max(pts, s.lastPts + 1);
    pic.i_pts = s.lastPts;
    pic.i_type = key ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_nal_t* nal = nullptr;
    int count = 0;
    x264_picture_t coded;
    if (x264_encoder_encode(s.enc, &nal, &count, &pic, &coded) < 0) return false;
    out.idr = coded.b_keyframe != 0 && count > 0;
    for (int n = 0; n < count; ++n) {
        // x264's own note of itself (user-data SEI) is for nobody at the far end.
        if (nal[n].i_type == NAL_SEI) continue;
        const size_t at = out.bytes.size(), length = static_cast<size_t>(nal[n].i_payload);
        const uint8_t* bytes = nal[n].p_payload;
        // Each unit begins with its start code: zero bytes, then 01.
        size_t skip = 0;
        while (skip < length && bytes[skip] == 0) ++skip;
        if (skip < length) ++skip;
        out.bytes.insert(out.bytes.end(), bytes, bytes + length);
        out.nals.emplace_back(at + skip, at + length);
    }
    return true;
}

}  // namespace vimo
