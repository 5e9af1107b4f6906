// The encoder family over x264: one coder thread per started encoder, fed through a one-frame slot by the
// captures connected to it; frames of another size are scaled (libyuv) to the configured size; each access unit
// goes to hook point 3 in Annex-B form.
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "share_timeline.h"
#include "side_by_side.h"
#include "vimo_internal.h"
#include "vimo_x264.h"

namespace vimo {
namespace {

constexpr uint32_t kMaxWidth = 1920, kMaxHeight = 1088;
constexpr uint32_t kDefaultPacket = 1200;

using Clock = std::chrono::steady_clock;

// Feeds hold it shared from finding the encoder to the end of the copy; a delete takes it alone after the handle
// is gone, so no capture thread still holds the encoder it frees.
std::atomic<std::shared_mutex*> g_feedLock{nullptr};

std::shared_mutex& FeedLock() {
    static std::shared_mutex* lock = [] {
        auto* made = new std::shared_mutex;
        g_feedLock = made;
        return made;
    }();
    return *lock;
}

// Goes with the library when the engine is idle (see the engine's registries): no capture feeds an encoder then.
__attribute__((destructor)) void FreeFeedLockAtUnload() {
    if (EngineIdleAtUnload()) delete g_feedLock.exchange(nullptr);
}

class Coder;

struct EncoderObject {
    VIMO_V_HANDLE handle = 0;
    std::mutex lock;
    std::condition_variable wake;
    VIMO_V_ENCODER_PARAMS params{};
    VIMO_V_ENCODER_H264_PARAMS h264{};
    uint32_t tmmbr = 0, minRate = 0, maxRate = 0;
    bool started = false, stop = false, forceKey = false;
    bool rtcpOnly = false;  // create mode 2: carries a linked decoder's RTCP, codes nothing
    bool reconfigure = false;  // settings changed since the coder was set up
    uint32_t settings = 0;     // counts the changes of the coder's settings
    std::unique_ptr<Coder> ready;  // the coder the start set up, until the coder thread takes it
    uint32_t readyRate = 0;
    SharedFrame slot;  // the capture's frame, shared with it and with the other encoders it feeds
    bool slotFull = false;
    // The coder thread is busy with a frame taken from the slot, since then; its recent time per frame (0: none yet).
    bool coding = false;
    Clock::time_point codingSince{};
    double codingMs = 0;
    // Engine-private settings, kept and read back.
    VIMO_V_ENCODER_QUALITY_PARAMS quality{};
    VIMO_V_ENCODER_ARS_PARAMS ars{};
    uint32_t arsEnable = 0;
    VIMO_V_ENCODER_RTCP_PARAMS rtcp{};
    VIMO_V_ENCODER_FEC_PARAMS fec{};
    VIMO_V_ENCODER_PRIVATE_FEC_PARAMS privateFec{};
    VIMO_V_ENCODER_NETTYPE_PARAMS netType{};
    VIMO_V_ENCODER_CHR_PARAMS chr{};
    VIMO_V_ENCODER_PREPROCESS_PARAMS preProcess{};
    VIMO_V_ENCODER_SEND_PARAMS send{};
    uint8_t wirelessSkip = 0, harqId = 0;
    float overAdjRate = 0.0f;
    uint32_t grellMode[2] = {0, 0}, crop16 = 0;
    uint32_t connectMode = 0, arqStoreTime = 0, complexityQp = 0, firInterval = 0;
    uint64_t unsentUser = 0;
    // The capture time of the picture being coded, read by the output hook to tell how late its unit is.
    uint64_t codingCapturedMs = 0;
    // The packet callback and the RTP state, under their own lock: held by the coder thread while it calls the
    // callback, so a removal waits for a call in flight (recursive: the callback may replace itself).
    std::recursive_mutex pktLock;
    uint64_t pktUser = 0;
    VIMO_V_PKT_CALLBACK pktCallback = nullptr;
    RtpPacketizer rtp;
    uint64_t lastReportMs = 0;
    bool reported = false;
    srtp_t srtp = nullptr;   // RTP protection, when switched on
    srtp_t srtcp = nullptr;  // RTCP protection, when switched on
    bool noRtcp = false;     // attribute 106: the encoder's RTCP is dropped
    uint32_t remoteSsrc = 0;
    VIMO_V_UNSENT_PKT_CALLBACK unsentCallback = nullptr;
    VIMO_V_ENCODER_STATISTICS stats{};
    uint32_t unitsThisSecond = 0;
    Clock::time_point secondStart{};
    std::thread worker;
};

EncoderObject* Find(VIMO_V_HANDLE handle) { return static_cast<EncoderObject*>(HandleFind(handle, Kind::Encoder)); }

// The coder is set up again for the next frame. Called with the lock held.
void SettingsChanged(EncoderObject* e) {
    e->reconfigure = true;
    ++e->settings;
}

// The target bit rate in kbit/s under the TMMBR limit and the send range. Called with the lock held.
uint32_t TargetRate(const EncoderObject* e) {
    uint32_t rate = e->params.uiBitRate != 0 ? e->params.uiBitRate : kDefaultKbps;
    if (e->tmmbr != 0) rate = std::min(rate, e->tmmbr);
    if (e->maxRate != 0) rate = std::min(rate, e->maxRate);
    if (e->minRate != 0) rate = std::max(rate, e->minRate);
    return rate;
}

float FrameRate(const VIMO_V_ENCODER_PARAMS& p) {
    return p.fFrameRate > 0.5f && p.fFrameRate <= static_cast<float>(kMaxFrameRate) ? p.fFrameRate
                                                                                      : kDefaultFrameRate;
}

// The engine's H.264 coder set up for a size and the settings in force, with the bucket behind its rate control
// and the repeats of the frames it leaves out.
class Coder {
public:
    Coder() = default;
    Coder(Coder&&) = default;
    Coder& operator=(Coder&&) = default;
    ~Coder() { Close(); }
    // repeat: a frame the rate control leaves out goes as a picture repeating the last one (the far end wants a
    // picture for every frame); otherwise it goes as nothing. VIMO_V_OK, or H264Coder::Open's refusal (the coder
    // then stays closed).
    int32_t Open(uint32_t w, uint32_t h, const VIMO_V_ENCODER_PARAMS& p, const VIMO_V_ENCODER_H264_PARAMS& h264,
                 uint32_t rate_kbps, bool repeat) {
        Close();
        // A frame left out is repeated where the far end wants every frame; a stream the repeats cannot follow
        // (CABAC) leaves nothing out there, and the coder alone holds the rate.
        CoderStream stream;
        stream.width = w;
        stream.height = h;
        stream.fps = FrameRate(p);
        stream.kbps = rate_kbps;
        stream.bufferSeconds = RateControl::BufferSeconds(stream.fps);
        stream.main = h264.uiProfile == kProfileMain || h264.uiProfile == kProfileHigh;
        stream.cabac = stream.main && h264.uiCabac != 0;
        mayLeaveOut_ = !repeat || !stream.cabac;
        repeat_ = repeat && !stream.cabac;
        const uint32_t packet = p.uiMaxPacketLength != 0 ? p.uiMaxPacketLength : kDefaultPacket;
        uint32_t slice = h264.uiSliceSize;
        if (h264.uiPacketMode == 0) {
            // Mode 0 sends every NAL unit whole in one packet (no fragments): no slice may outgrow the payload a
            // packet has behind its RTP header, whatever slice size was asked for.
            const uint32_t payload = packet > RtpPacketizer::kHeaderBytes + 1 ? packet - RtpPacketizer::kHeaderBytes : 1;
            slice = slice != 0 ? std::min(slice, payload) : payload;
        }
        // A slice numbered on behind repeats may grow by a few bytes.
        if (slice > 2 * PictureRepeater::kGrowth && repeat_) slice -= PictureRepeater::kGrowth;
        stream.sliceBytes = slice;
        // The coder's messages go to the engine's log, not to the process's standard error.
        stream.logLevel = LogLevel();
        stream.log = LogWrite;
        const int32_t result = H264Coder::Open(stream, &coder_);
        if (result != VIMO_V_OK) return result;
        rate_.Start(rate_kbps, stream.fps);
        keyInterval_ = p.iKeyFrameInterval > 0 ? static_cast<uint32_t>(p.iKeyFrameInterval) : 0;
        frames_ = 0;
        repeater_.Reset();
        return VIMO_V_OK;
    }
    void Close() {
        if (coder_ == nullptr) return;
        coder_.reset();
        // The coder's threads allocated in heaps of their own, which keep what they freed: it goes back to the
        // system now, or share after share would leave the process's resident memory higher.
        malloc_trim(0);
    }
    bool IsOpen() const { return coder_ != nullptr; }
    uint32_t Width() const { return coder_ != nullptr ? coder_->Width() : 0; }
    uint32_t Height() const { return coder_ != nullptr ? coder_->Height() : 0; }
    // The rate changes from the next picture on.
    void SetRate(uint32_t kbps) {
        rate_.SetRate(kbps);
        if (coder_ != nullptr) coder_->SetRate(kbps);
    }
    // Encodes one frame of the coder's size; unit receives the access unit (a repeat of the last picture, or
    // empty, when the rate control leaves the frame out).
    bool Encode(const I420Frame& frame, bool key, CodedUnit& unit) {
        unit.Clear();
        if (keyInterval_ != 0 && frames_ != 0 && frames_ % keyInterval_ == 0) key = true;
        ++frames_;
        if (!rate_.Plan(frame.timestampMs, key, mayLeaveOut_)) {
            if (repeat_) repeater_.Repeat(unit.bytes, unit.nals);
            rate_.Sent(unit.bytes.size());
            return true;
        }
        // Each picture is given the time the frames take to come, however fast the capture brings them.
        if (!coder_->Encode(frame.data.data(), frame.timestampMs, rate_.Interval(), key, unit)) return false;
        if (unit.bytes.empty()) return true;
        if (repeat_) repeater_.Take(unit.bytes, unit.nals);
        rate_.Coded(unit.bytes.size());
        return true;
    }

private:
    std::unique_ptr<H264Coder> coder_;
    bool repeat_ = false, mayLeaveOut_ = true;
    PictureRepeater repeater_;
    RateControl rate_;
    uint32_t keyInterval_ = 0, frames_ = 0;
};

struct PacketTarget {
    VIMO_V_PKT_CALLBACK callback;
    uint64_t user;
    srtp_t srtp;
    srtp_t srtcp;
    bool noRtcp;
};

// Hands one packet to the callback, protected first when SRTP (SRTCP) is on; a packet that cannot be protected
// is not sent in clear.
void Deliver(const PacketTarget& target, uint32_t rtcp, const uint8_t* packet, size_t length) {
    if (rtcp != 0 && target.noRtcp) return;
    const srtp_t session = rtcp != 0 ? target.srtcp : target.srtp;
    if (session == nullptr) {
        target.callback(target.user, rtcp, const_cast<uint8_t*>(packet), static_cast<uint32_t>(length), 0);
        return;
    }
    uint8_t buffer[2048 + SRTP_MAX_TRAILER_LEN + 4];
    if (length > 2048) return;
    memcpy(buffer, packet, length);
    int len = static_cast<int>(length);
    const srtp_err_status_t ret = rtcp != 0 ? srtp_protect_rtcp(session, buffer, &len) : srtp_protect(session, buffer, &len);
    if (ret != srtp_err_status_ok) return;
    target.callback(target.user, rtcp, buffer, static_cast<uint32_t>(len), 0);
}

void SendRtp(void* context, const uint8_t* packet, size_t length) {
    Deliver(*static_cast<PacketTarget*>(context), 0, packet, length);
}

// The access unit as RTP to the packet callback, and a sender report at most once a second.
void SendPackets(EncoderObject* e, const std::vector<uint8_t>& unit, const std::vector<std::pair<size_t, size_t>>& nals,
                 uint64_t timeMs, const VIMO_V_ENCODER_PARAMS& params, uint32_t packetMode) {
    std::lock_guard<std::recursive_mutex> hold(e->pktLock);
    if (e->pktCallback == nullptr) return;
    PacketTarget target{e->pktCallback, e->pktUser, e->srtp, e->srtcp, e->noRtcp};
    e->rtp.SetSingleNalOnly(packetMode == 0);
    e->rtp.PacketizeNals(unit.data(), nals, timeMs, params.uiPayloadType, params.uiMaxPacketLength, SendRtp, &target);
    const uint64_t now = NowMs();
    if (e->reported && now - e->lastReportMs < 1000) return;
    uint8_t report[128];
    const size_t length = e->rtp.SenderReport(report, sizeof report, now);
    if (length == 0) return;
    e->reported = true;
    e->lastReportMs = now;
    Deliver(target, 1, report, length);
}

// What a coder is set up with for a size, as the encoder's settings stand. Called with the lock held.
struct CoderSetup {
    uint32_t width = 0, height = 0;
    VIMO_V_ENCODER_PARAMS params{};
    VIMO_V_ENCODER_H264_PARAMS h264{};
    uint32_t rate = 0;
    bool repeat = true;
};

CoderSetup SetupOf(const EncoderObject* e, uint32_t w, uint32_t h) {
    CoderSetup setup;
    setup.width = w;
    setup.height = h;
    setup.params = e->params;
    setup.h264 = e->h264;
    setup.rate = TargetRate(e);
    // The far end's policy: with wireless skipping it takes fewer pictures; otherwise it wants one a frame.
    setup.repeat = e->wirelessSkip == 0;
    return setup;
}

int32_t OpenCoder(Coder& coder, const CoderSetup& setup) {
    return coder.Open(setup.width, setup.height, setup.params, setup.h264, setup.rate, setup.repeat);
}

// A coder that cannot be set up, in the engine's log at error level.
void LogRefusal(uint32_t w, uint32_t h, int32_t result, const char* after) {
    char text[200];
    snprintf(text, sizeof text, "the coder cannot be set up for %ux%u (%d)%s", w, h, static_cast<int>(result), after);
    LogWrite(kLogError, text);
}

void CoderLoop(EncoderObject* e) {
    // The scaling's helpers, while the coder runs.
    const velkaro::SideBySideUse bands;
    Coder coder;
    SharedFrame frame;
    I420Frame scaled;
    CodedUnit unit;
    uint32_t rateInUse = 0;
    // The size and result of the last set-up that failed, told once: frames are dropped until the settings or the
    // frames' size change.
    bool refused = false;
    uint32_t refusedWidth = 0, refusedHeight = 0;
    std::unique_lock<std::mutex> hold(e->lock);
    // The coder the start set up, when it could.
    if (e->ready != nullptr) {
        coder = std::move(*e->ready);
        e->ready.reset();
        rateInUse = e->readyRate;
    }
    for (;;) {
        // The frame coded last goes back to its capture before the wait.
        frame.reset();
        if (e->coding) {
            e->coding = false;
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - e->codingSince).count();
            e->codingMs = e->codingMs == 0 ? ms : 0.75 * e->codingMs + 0.25 * ms;
        }
        e->wake.wait(hold, [&] { return e->stop || e->slotFull; });
        if (e->stop) return;
        frame = std::move(e->slot);
        e->slot.reset();
        e->slotFull = false;
        e->coding = true;
        e->codingSince = Clock::now();
        const I420Frame& got = *frame;
        // The configured size, or the first frame's when none is configured.
        uint32_t w = e->params.uiWidth, h = e->params.uiHeight;
        if (w == 0 || h == 0) {
            w = coder.IsOpen() && !e->reconfigure ? coder.Width() : got.width & ~1u;
            h = coder.IsOpen() && !e->reconfigure ? coder.Height() : got.height & ~1u;
        }
        if (refused && !e->reconfigure && w == refusedWidth && h == refusedHeight) {
            ++e->stats.uiFramesDropped;  // told already
            continue;
        }
        const bool reopen = !coder.IsOpen() || e->reconfigure || coder.Width() != w || coder.Height() != h;
        const CoderSetup setup = SetupOf(e, w, h);
        bool key = e->forceKey;
        e->forceKey = false;
        e->reconfigure = false;
        e->codingCapturedMs = got.timestampMs;
        hold.unlock();

        int32_t result = VIMO_V_OK;
        if (w == 0 || h == 0 || w > kMaxWidth || h > kMaxHeight) {
            coder.Close();
            result = VIMO_V_ERR_PARAM;  // no size the coder can take
        } else if (reopen) {
            result = OpenCoder(coder, setup);
            rateInUse = setup.rate;
        } else if (setup.rate != rateInUse) {
            coder.SetRate(setup.rate);
            rateInUse = setup.rate;
        }
        if (result != VIMO_V_OK) {
            // The encoder's callers hear of it once (its message), then the frames go uncoded until they change
            // what the coder cannot take.
            LogRefusal(w, h, result, ": frames are dropped until the settings change");
            int32_t told = result;
            PostMessage(VIMO_V_MSG_ENCODER_ERROR, e->handle, &told);
            hold.lock();
            refused = true;
            refusedWidth = w;
            refusedHeight = h;
            ++e->stats.uiFramesDropped;
            continue;
        }
        refused = false;
        const I420Frame* input = &got;
        if (got.width != w || got.height != h) {
            scaled.Resize(w, h);
            scaled.timestampMs = got.timestampMs;
            // A large frame in bands on threads side by side: one pass over a 1080p frame takes a millisecond and
            // more of every picture's delay.
            ScaleI420(got, scaled, velkaro::LargeFrame(got.width, got.height));
            input = &scaled;
        }
        const uint64_t encodeStart = velkaro_timeline::On() ? velkaro_timeline::NowMicros() : 0;
        const bool ok = coder.Encode(*input, key, unit);
        if (!ok) LogWrite(kLogError, "the coder failed on a picture: it is set up again for the next frame");
        const std::vector<uint8_t>& bytes = unit.bytes;
        if (ok && !bytes.empty() && velkaro_timeline::On()) {
            const uint64_t unitKey = velkaro_timeline::KeyOf(bytes.data(), bytes.size());
            if (got.inputMicros != 0) velkaro_timeline::NoteAt("input", unitKey, got.inputMicros);
            velkaro_timeline::NoteAt("encoding", unitKey, encodeStart);
            velkaro_timeline::Note("encoded", unitKey);
        }
        if (ok && !bytes.empty()) {
            VIMO_V_FRAME record{VIMO_V_ENCODER_H264, w, h, const_cast<uint8_t*>(bytes.data()),
                                static_cast<uint32_t>(bytes.size())};
            CallHook(e->handle, VIMO_V_HOOK_ENCODER_OUTPUT, &record);
            RecorderFeed(e->handle, bytes.data(), bytes.size(), unit.idr);
            SendPackets(e, bytes, unit.nals, got.timestampMs, setup.params, setup.h264.uiPacketMode);
        }

        hold.lock();
        if (!ok || bytes.empty()) {
            ++e->stats.uiFramesDropped;
            if (!ok) e->reconfigure = true;  // set the coder up again for the next frame
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now - e->secondStart >= std::chrono::seconds(1)) {
            e->stats.uiFrameRate = e->unitsThisSecond;
            e->unitsThisSecond = 0;
            e->secondStart = now;
        }
        ++e->unitsThisSecond;
        ++e->stats.uiFramesEncoded;
        if (unit.idr) ++e->stats.uiKeyFrames;
        e->stats.ullBytesOut += bytes.size();
        e->stats.uiWidth = w;
        e->stats.uiHeight = h;
        e->stats.uiBitRate = rateInUse;
    }
}

bool StopCoder(EncoderObject* e) {
    {
        std::lock_guard<std::mutex> hold(e->lock);
        if (!e->started) return false;
        e->started = false;
        e->stop = true;
    }
    e->wake.notify_all();
    if (e->worker.joinable()) e->worker.join();
    std::lock_guard<std::mutex> hold(e->lock);
    e->slot.reset();
    e->slotFull = false;
    return true;
}

}  // namespace

uint32_t EncoderWaitMs(VIMO_V_HANDLE encoder) {
    std::shared_lock<std::shared_mutex> feeding(FeedLock());
    EncoderObject* e = Find(encoder);
    if (e == nullptr) return 0;
    std::lock_guard<std::mutex> hold(e->lock);
    if (!e->started || e->rtcpOnly || (!e->coding && !e->slotFull)) return 0;
    // Not known before the first frame is coded: as good as a second.
    const double each = e->codingMs > 0 ? e->codingMs : 1000;
    const double left =
        e->coding ? each - std::chrono::duration<double, std::milli>(Clock::now() - e->codingSince).count() : 0;
    // A frame waiting in the slot is coded first; the encoder is busy at least until the frame in hand is done.
    const double wait = std::max(left, 0.0) + (e->slotFull ? each : 0.0);
    return static_cast<uint32_t>(std::clamp(std::ceil(wait), e->slotFull ? 1.0 : 0.0, 60000.0));
}

void EncoderFeed(VIMO_V_HANDLE encoder, const SharedFrame& frame) {
    std::shared_lock<std::shared_mutex> feeding(FeedLock());
    EncoderObject* e = Find(encoder);
    if (e == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        if (!e->started || e->rtcpOnly) return;
        ++e->stats.uiFramesIn;
        if (e->slotFull) ++e->stats.uiFramesDropped;
        e->slot = frame;
        e->slotFull = true;
    }
    e->wake.notify_all();
}

}  // namespace vimo

using namespace vimo;

extern "C" {

int32_t VIMO_V_Encoder_Create(VIMO_V_HANDLE* phEncoder, uint32_t uiKind, uint32_t uiReserved) {
    (void)uiKind;
    if (phEncoder == nullptr) return VIMO_V_ERR_PARAM;
    if (!EngineStarted()) return VIMO_V_ERR_STATE;
    auto* e = new EncoderObject;
    e->rtcpOnly = uiReserved == VIMO_V_MODE_RTCP_ONLY;
    e->params.uiVersion = 2;
    e->params.uiCodecType = VIMO_V_ENCODER_H264;
    e->params.iKeyFrameInterval = -1;
    e->params.fFrameRate = kDefaultFrameRate;
    e->params.uiBitRate = kDefaultKbps;
    e->params.uiMaxPacketLength = kDefaultPacket;
    e->h264.uiProfile = kProfileBaseline;
    e->h264.uiAlwaysOne = 1;
    e->handle = HandleAdd(Kind::Encoder, e);
    *phEncoder = e->handle;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_Delete(VIMO_V_HANDLE hEncoder) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    CaptureDetachEncoder(hEncoder);
    DecoderDetachEncoder(hEncoder);
    if (!HandleRemove(hEncoder)) return VIMO_V_ERR_HANDLE;
    { std::unique_lock<std::shared_mutex> no_feeds(FeedLock()); }
    StopCoder(e);
    if (e->srtp != nullptr) srtp_dealloc(e->srtp);
    if (e->srtcp != nullptr) srtp_dealloc(e->srtcp);
    delete e;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_SetParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_PARAMS* pstParams) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    const VIMO_V_ENCODER_PARAMS& p = *pstParams;
    if (p.uiCodecType != VIMO_V_ENCODER_H264) return VIMO_V_ERR_UNSUPPORTED;
    if (p.uiWidth > kMaxWidth || p.uiHeight > kMaxHeight || (p.uiWidth == 0) != (p.uiHeight == 0) ||
        (p.uiWidth | p.uiHeight) & 1 || !(p.fFrameRate >= 0.0f && p.fFrameRate <= static_cast<float>(kMaxFrameRate)))
        return VIMO_V_ERR_PARAM;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        e->params = p;
        SettingsChanged(e);
    }
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_GetParams(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_PARAMS* pstParams) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(e->lock);
    *pstParams = e->params;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_SetH264Params(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_H264_PARAMS* pstParams) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    if (pstParams->uiProfile != kProfileBaseline && pstParams->uiProfile != kProfileMain &&
        pstParams->uiProfile != kProfileHigh)
        return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(e->lock);
    e->h264 = *pstParams;
    SettingsChanged(e);
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_SetSendParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_SEND_PARAMS* pstParams) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstParams == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(e->lock);
    e->send = *pstParams;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_Start(VIMO_V_HANDLE hEncoder) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    // With a size configured, the coder is set up here, outside the lock (the capture's feeds take it): its caller
    // hears at once that it cannot be, and the first frame finds it ready.
    std::unique_ptr<Coder> ready;
    CoderSetup setup;
    uint32_t settings = 0;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        if (e->started) return VIMO_V_ERR_STATE;
        if (!e->rtcpOnly && e->params.uiWidth != 0 && e->params.uiHeight != 0) {
            setup = SetupOf(e, e->params.uiWidth, e->params.uiHeight);
            settings = e->settings;
            ready = std::make_unique<Coder>();
        }
    }
    if (ready != nullptr) {
        const int32_t result = OpenCoder(*ready, setup);
        if (result != VIMO_V_OK) {
            LogRefusal(setup.width, setup.height, result, ": the encoder does not start");
            return result;
        }
    }
    std::lock_guard<std::mutex> hold(e->lock);
    if (e->started) return VIMO_V_ERR_STATE;
    if (e->worker.joinable()) e->worker.join();
    e->started = true;
    e->stop = false;
    // A new start begins with SPS, PPS and an IDR picture: a coder of its own, set up anew where the settings
    // changed while the start set one up.
    e->reconfigure = ready == nullptr || e->settings != settings;
    e->ready = std::move(ready);
    e->readyRate = setup.rate;
    e->secondStart = Clock::now();
    if (!e->rtcpOnly) e->worker = std::thread(CoderLoop, e);
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_Stop(VIMO_V_HANDLE hEncoder) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    return StopCoder(e) ? VIMO_V_OK : VIMO_V_ERR_STATE;
}

int32_t VIMO_V_Encoder_ForceKeyFrame(VIMO_V_HANDLE hEncoder) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(e->lock);
    e->forceKey = true;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_SetAssignedTMMBR(VIMO_V_HANDLE hEncoder, uint32_t uiBitRate) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(e->lock);
    e->tmmbr = uiBitRate;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_SetSendBitrateRange(VIMO_V_HANDLE hEncoder, uint32_t uiMinBitRate, uint32_t uiMaxBitRate) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (uiMaxBitRate != 0 && uiMinBitRate > uiMaxBitRate) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(e->lock);
    e->minRate = uiMinBitRate;
    e->maxRate = uiMaxBitRate;
    return VIMO_V_OK;
}

}  // extern "C"

namespace {

// Runs fn on the encoder's fields under its lock; the handle and a null record are checked first.
template <class Fn>
int32_t WithEncoder(VIMO_V_HANDLE hEncoder, const void* record, Fn fn) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (record == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(e->lock);
    return fn(*e);
}

const void* const kNoRecord = &kNoRecord;  // for calls without a record argument

// Keeps a record in the encoder's field.
template <class T>
int32_t Keep(VIMO_V_HANDLE hEncoder, const T* record, T EncoderObject::*field) {
    return WithEncoder(hEncoder, record, [&](EncoderObject& e) {
        e.*field = *record;
        return VIMO_V_OK;
    });
}

// Keeps a word in the encoder's field.
int32_t KeepWord(VIMO_V_HANDLE hEncoder, uint32_t value, uint32_t EncoderObject::*field) {
    return WithEncoder(hEncoder, kNoRecord, [&](EncoderObject& e) {
        e.*field = value;
        return VIMO_V_OK;
    });
}

// The field of an extended attribute and its size; null for an unknown attribute.
void* AttributeField(EncoderObject& e, uint32_t attribute, size_t* size) {
    switch (attribute) {
        case VIMO_V_ENCODER_WIRELESS_SKIP:
            *size = sizeof e.wirelessSkip;
            return &e.wirelessSkip;
        case VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID:
            *size = sizeof e.harqId;
            return &e.harqId;
        case VIMO_V_ENCODER_OVERADJ_RATE:
            *size = sizeof e.overAdjRate;
            return &e.overAdjRate;
        case VIMO_V_ENCODER_GRELL_MODE:
            *size = sizeof e.grellMode;
            return e.grellMode;
        case VIMO_V_ENCODER_16BIT_CROP:
            *size = sizeof e.crop16;
            return &e.crop16;
        case VIMO_V_ENCODER_HOOK_CAPTURED_MS:
            *size = sizeof e.codingCapturedMs;
            return &e.codingCapturedMs;
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

int32_t VIMO_V_Encoder_SetQulityModeParams(VIMO_V_HANDLE hEncoder, uint32_t uiMode,
                                           const VIMO_V_ENCODER_QUALITY_PARAMS* pstParams) {
    (void)uiMode;
    return WithEncoder(hEncoder, pstParams, [&](EncoderObject& e) {
        if (pstParams->usCount > 7) return VIMO_V_ERR_PARAM;
        e.quality = *pstParams;
        return VIMO_V_OK;
    });
}

int32_t VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_HANDLE hEncoder, uint32_t uiAttribute, const void* pValue) {
    if (uiAttribute == VIMO_V_ENCODER_NEXT_SEQUENCE || uiAttribute == VIMO_V_ENCODER_STOP_SEND_RTCP) {
        // These act on the packet side, under its lock.
        EncoderObject* e = Find(hEncoder);
        if (e == nullptr) return VIMO_V_ERR_HANDLE;
        if (pValue == nullptr) return VIMO_V_ERR_PARAM;
        std::lock_guard<std::recursive_mutex> hold(e->pktLock);
        if (uiAttribute == VIMO_V_ENCODER_NEXT_SEQUENCE) {
            uint16_t next = 0;
            memcpy(&next, pValue, sizeof next);
            e->rtp.SetSequence(next);
        } else {
            uint32_t stop = 0;
            memcpy(&stop, pValue, sizeof stop);
            e->noRtcp = stop != 0;
        }
        return VIMO_V_OK;
    }
    return WithEncoder(hEncoder, pValue, [&](EncoderObject& e) {
        size_t size = 0;
        void* field = AttributeField(e, uiAttribute, &size);
        if (field == nullptr || uiAttribute == VIMO_V_ENCODER_HOOK_CAPTURED_MS) return VIMO_V_ERR_PARAM;
        // Wireless skipping decides what a skipped frame becomes: the coder is set up again for it.
        if (uiAttribute == VIMO_V_ENCODER_WIRELESS_SKIP && memcmp(field, pValue, size) != 0) SettingsChanged(&e);
        memcpy(field, pValue, size);
        return VIMO_V_OK;
    });
}

int32_t VIMO_V_Encoder_GetHighExtAttribute(VIMO_V_HANDLE hEncoder, uint32_t uiAttribute, void* pValue) {
    return WithEncoder(hEncoder, pValue, [&](EncoderObject& e) {
        size_t size = 0;
        const void* field = AttributeField(e, uiAttribute, &size);
        if (field == nullptr) return VIMO_V_ERR_PARAM;
        memcpy(pValue, field, size);
        return VIMO_V_OK;
    });
}

int32_t VIMO_V_Encoder_SetConnectMode(VIMO_V_HANDLE hEncoder, uint32_t uiMode) {
    return KeepWord(hEncoder, uiMode, &EncoderObject::connectMode);
}

int32_t VIMO_V_Encoder_SetChrParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_CHR_PARAMS* pstParams) {
    return Keep(hEncoder, pstParams, &EncoderObject::chr);
}

int32_t VIMO_V_Encoder_GetFecParams(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_FEC_PARAMS* pstParams) {
    return WithEncoder(hEncoder, pstParams, [&](EncoderObject& e) {
        *pstParams = e.fec;
        return VIMO_V_OK;
    });
}

int32_t VIMO_V_Encoder_SetFecParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_FEC_PARAMS* pstParams) {
    return WithEncoder(hEncoder, pstParams, [&](EncoderObject& e) {
        if (!(pstParams->fLossRate >= 0.0f && pstParams->fLossRate <= 100.0f)) return VIMO_V_ERR_PARAM;
        e.fec = *pstParams;
        return VIMO_V_OK;
    });
}

int32_t VIMO_V_Encoder_SetPrivateFecParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS* pstParams) {
    return Keep(hEncoder, pstParams, &EncoderObject::privateFec);
}

int32_t VIMO_V_Encoder_GetArsParams(VIMO_V_HANDLE hEncoder, uint32_t* pbEnable, VIMO_V_ENCODER_ARS_PARAMS* pstParams) {
    if (pbEnable == nullptr) return Find(hEncoder) == nullptr ? VIMO_V_ERR_HANDLE : VIMO_V_ERR_PARAM;
    return WithEncoder(hEncoder, pstParams, [&](EncoderObject& e) {
        *pbEnable = e.arsEnable;
        *pstParams = e.ars;
        return VIMO_V_OK;
    });
}

int32_t VIMO_V_Encoder_SetArsParams(VIMO_V_HANDLE hEncoder, uint32_t bEnable,
                                    const VIMO_V_ENCODER_ARS_PARAMS* pstParams) {
    return WithEncoder(hEncoder, pstParams, [&](EncoderObject& e) {
        e.arsEnable = bEnable;
        e.ars = *pstParams;
        return VIMO_V_OK;
    });
}

int32_t VIMO_V_Encoder_SetRtcpParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_RTCP_PARAMS* pstParams) {
    return Keep(hEncoder, pstParams, &EncoderObject::rtcp);
}

int32_t VIMO_V_Encoder_SetArqParams(VIMO_V_HANDLE hEncoder, uint32_t uiStoreTimeMs) {
    return KeepWord(hEncoder, uiStoreTimeMs, &EncoderObject::arqStoreTime);
}

int32_t VIMO_V_Encoder_SetNetTypeParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_NETTYPE_PARAMS* pstParams) {
    return Keep(hEncoder, pstParams, &EncoderObject::netType);
}

int32_t VIMO_V_Encoder_SetPreProcessParams(VIMO_V_HANDLE hEncoder, const VIMO_V_ENCODER_PREPROCESS_PARAMS* pstParams) {
    return Keep(hEncoder, pstParams, &EncoderObject::preProcess);
}

int32_t VIMO_V_Encoder_Enable_ComplexityControlQP(VIMO_V_HANDLE hEncoder, uint32_t bEnable) {
    return KeepWord(hEncoder, bEnable, &EncoderObject::complexityQp);
}

int32_t VIMO_V_Encoder_SetFirResponseInterval(VIMO_V_HANDLE hEncoder, uint32_t uiIntervalMs) {
    return KeepWord(hEncoder, uiIntervalMs, &EncoderObject::firInterval);
}

int32_t VIMO_V_Encoder_SetPktCallBack(VIMO_V_HANDLE hEncoder, uint64_t ullUser, VIMO_V_PKT_CALLBACK pfnCallback) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::recursive_mutex> hold(e->pktLock);
    e->pktUser = ullUser;
    e->pktCallback = pfnCallback;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_SetUnsentPktCallBack(VIMO_V_HANDLE hEncoder, uint64_t ullUser,
                                            VIMO_V_UNSENT_PKT_CALLBACK pfnCallback) {
    return WithEncoder(hEncoder, kNoRecord, [&](EncoderObject& e) {
        e.unsentUser = ullUser;
        e.unsentCallback = pfnCallback;
        return VIMO_V_OK;
    });
}

namespace {

void FillCrypto(srtp_crypto_policy_t* crypto, const _VIMO_V_SRTP_PARAMS& p) {
    crypto->cipher_type = p.uiCipherType;  // the record's numbers are the SRTP library's own (1, 3, 0)
    crypto->cipher_key_len = static_cast<int>(p.uiCipherKeyLen);
    crypto->auth_type = p.uiAuthType;
    crypto->auth_key_len = static_cast<int>(p.uiAuthKeyLen);
    crypto->auth_tag_len = static_cast<int>(p.uiAuthTagLen);
    crypto->sec_serv = static_cast<srtp_sec_serv_t>((p.uiCipherType != 0 ? sec_serv_conf : 0) |
                                                    (p.uiAuthType != 0 ? sec_serv_auth : 0));
}

// A libsrtp2 session of the record for any SSRC of one direction (the key copy wiped).
int32_t MakeSession(const _VIMO_V_SRTP_PARAMS& params, srtp_ssrc_type_t direction, srtp_t* made) {
    static const bool started = srtp_init() == srtp_err_status_ok;
    if (!started) return VIMO_V_ERR_UNSUPPORTED;
    uint8_t key[sizeof params.aucKey];
    memcpy(key, params.aucKey, sizeof key);
    srtp_policy_t policy;
    memset(&policy, 0, sizeof policy);
    policy.ssrc.type = direction;
    FillCrypto(&policy.rtp, params);
    FillCrypto(&policy.rtcp, params);
    policy.key = key;
    policy.window_size = params.window_size;
    policy.allow_repeat_tx = 1;
    const srtp_err_status_t ret = srtp_create(made, &policy);
    volatile uint8_t* wipe = key;
    for (size_t i = 0; i < sizeof key; ++i) wipe[i] = 0;
    return ret == srtp_err_status_ok ? VIMO_V_OK : VIMO_V_ERR_PARAM;
}

// Replaces one of the encoder's sessions (RTP or RTCP) under the packet lock.
int32_t SetProtection(VIMO_V_HANDLE hEncoder, uint32_t bEnable, const _VIMO_V_SRTP_PARAMS* pstParams, bool rtcp) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (bEnable != 0 && pstParams == nullptr) return VIMO_V_ERR_PARAM;
    srtp_t made = nullptr;
    if (bEnable != 0) {
        const int32_t ret = MakeSession(*pstParams, ssrc_any_outbound, &made);
        if (ret != VIMO_V_OK) return ret;
    }
    std::lock_guard<std::recursive_mutex> hold(e->pktLock);
    srtp_t& slot = rtcp ? e->srtcp : e->srtp;
    if (slot != nullptr) srtp_dealloc(slot);
    slot = made;
    return VIMO_V_OK;
}

// The decoder's inbound session of one kind, replaced (null switches removal off).
int32_t SetDecoderProtection(VIMO_V_HANDLE hDecoder, uint32_t bEnable, const _VIMO_V_SRTP_PARAMS* pstParams,
                             bool rtcp) {
    if (HandleFind(hDecoder, Kind::Decoder) == nullptr) return VIMO_V_ERR_HANDLE;
    if (bEnable != 0 && pstParams == nullptr) return VIMO_V_ERR_PARAM;
    srtp_t made = nullptr;
    if (bEnable != 0) {
        const int32_t ret = MakeSession(*pstParams, ssrc_any_inbound, &made);
        if (ret != VIMO_V_OK) return ret;
    }
    void* old = nullptr;
    if (!DecoderSwapSession(hDecoder, rtcp, made, &old)) {
        if (made != nullptr) srtp_dealloc(made);
        return VIMO_V_ERR_HANDLE;
    }
    if (old != nullptr) srtp_dealloc(static_cast<srtp_t>(old));
    return VIMO_V_OK;
}

}  // namespace

int32_t VIMO_V_Encoder_SetSrtpParams(VIMO_V_HANDLE hEncoder, uint32_t bEnable, const _VIMO_V_SRTP_PARAMS* pstParams) {
    return SetProtection(hEncoder, bEnable, pstParams, false);
}

int32_t VIMO_V_Encoder_SetSrtcpParams(VIMO_V_HANDLE hEncoder, uint32_t bEnable, const _VIMO_V_SRTP_PARAMS* pstParams) {
    return SetProtection(hEncoder, bEnable, pstParams, true);
}

int32_t VIMO_V_Decoder_SetSrtpParams(VIMO_V_HANDLE hDecoder, uint32_t bEnable, const _VIMO_V_SRTP_PARAMS* pstParams) {
    return SetDecoderProtection(hDecoder, bEnable, pstParams, false);
}

int32_t VIMO_V_Decoder_SetSrtcpParams(VIMO_V_HANDLE hDecoder, uint32_t bEnable, const _VIMO_V_SRTP_PARAMS* pstParams) {
    return SetDecoderProtection(hDecoder, bEnable, pstParams, true);
}

int32_t VIMO_V_Encoder_SetLocalSSRC(VIMO_V_HANDLE hEncoder, const VIMO_V_LOCAL_SSRC* pstSsrc) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstSsrc == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::recursive_mutex> hold(e->pktLock);
    if (pstSsrc->uiLocalSsrc != 0) e->rtp.SetSsrc(pstSsrc->uiLocalSsrc);
    e->remoteSsrc = pstSsrc->uiRemoteSsrc;
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_Connect(VIMO_V_HANDLE hEncoder, VIMO_V_HANDLE hDecoder) {
    if (Find(hEncoder) == nullptr) return VIMO_V_ERR_HANDLE;
    return DecoderConnectEncoder(hDecoder, hEncoder) ? VIMO_V_OK : VIMO_V_ERR_HANDLE;
}

int32_t VIMO_V_Encoder_Disconnect(VIMO_V_HANDLE hEncoder) {
    if (Find(hEncoder) == nullptr) return VIMO_V_ERR_HANDLE;
    DecoderDetachEncoder(hEncoder);
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_GetStatistics(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_STATISTICS* pstStats) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStats == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(e->lock);
    *pstStats = e->stats;
    pstStats->uiBitRate = TargetRate(e);
    return VIMO_V_OK;
}

int32_t VIMO_V_Encoder_GetChrStatistics(VIMO_V_HANDLE hEncoder, VIMO_V_ENCODER_CHR_STATISTICS* pstStats) {
    EncoderObject* e = Find(hEncoder);
    if (e == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStats == nullptr) return VIMO_V_ERR_PARAM;
    VIMO_V_ENCODER_CHR_STATISTICS out{};
    {
        std::lock_guard<std::mutex> hold(e->lock);
        out.uiFramesIn = e->stats.uiFramesIn;
        out.uiFramesEncoded = e->stats.uiFramesEncoded;
        out.uiFramesDropped = e->stats.uiFramesDropped;
        out.uiKeyFrames = e->stats.uiKeyFrames;
        out.uiWidth = e->stats.uiWidth;
        out.uiHeight = e->stats.uiHeight;
        out.uiFrameRate = e->stats.uiFrameRate;
        out.uiBitRate = TargetRate(e);
    }
    {
        std::lock_guard<std::recursive_mutex> hold(e->pktLock);
        out.ullBytesSent = e->rtp.Octets();
        out.ullPacketsSent = e->rtp.Packets();
    }
    *pstStats = out;
    return VIMO_V_OK;
}

}  // extern "C"

namespace vimo {

bool EncoderSendRtcp(VIMO_V_HANDLE encoder, const uint8_t* packet, size_t length) {
    std::shared_lock<std::shared_mutex> no_delete(FeedLock());
    EncoderObject* e = Find(encoder);
    if (e == nullptr) return false;
    std::lock_guard<std::recursive_mutex> hold(e->pktLock);
    if (e->pktCallback == nullptr) return false;
    Deliver(PacketTarget{e->pktCallback, e->pktUser, e->srtp, e->srtcp, e->noRtcp}, 1, packet, length);
    return true;
}

uint32_t EncoderSsrc(VIMO_V_HANDLE encoder) {
    std::shared_lock<std::shared_mutex> no_delete(FeedLock());
    EncoderObject* e = Find(encoder);
    if (e == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> hold(e->pktLock);
    return e->rtp.Ssrc();
}

void EncoderRequestKeyFrame(VIMO_V_HANDLE encoder) {
    std::shared_lock<std::shared_mutex> no_delete(FeedLock());
    EncoderObject* e = Find(encoder);
    if (e == nullptr) return;
    std::lock_guard<std::mutex> hold(e->lock);
    e->forceKey = true;
}

void EncoderAssignTmmbr(VIMO_V_HANDLE encoder, uint32_t kbps) {
    std::shared_lock<std::shared_mutex> no_delete(FeedLock());
    EncoderObject* e = Find(encoder);
    if (e == nullptr) return;
    std::lock_guard<std::mutex> hold(e->lock);
    e->tmmbr = kbps;
}

}  // namespace vimo

namespace vimo {

bool DecoderUnprotect(void* session, bool rtcp, uint8_t* packet, int* length) {
    const srtp_t s = static_cast<srtp_t>(session);
    return (rtcp ? srtp_unprotect_rtcp(s, packet, length) : srtp_unprotect(s, packet, length)) == srtp_err_status_ok;
}

void DecoderFreeSession(void* session) {
    if (session != nullptr) srtp_dealloc(static_cast<srtp_t>(session));
}

}  // namespace vimo
