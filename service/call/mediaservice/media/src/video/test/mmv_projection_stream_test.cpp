// The projection stream end to end on the real video engine, through the shipped library as the media service
// loads it: frames pulled from the frame function, encoded, handed to the send function as Annex-B access units
// with their time stamps, decoded by libavcodec back to the pictures that were sent.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_call_video.h"
#include "testkit/h264_decode.h"
#include "testkit/tempdir.h"

namespace {

// The parts of the projection channel: the capture pulling frames and the encoder.
constexpr uint32_t kProjectionParts = MMV_SWITCH_CAPTURE | MMV_SWITCH_ENCODER;

using namespace std::chrono_literals;

// A test picture of size w x h numbered n: a moving gradient with n written in the top row as 16 blocks of 16 x 16
// luma (black 0, white 1), which survive the coding.
std::vector<uint8_t> Picture(int w, int h, uint32_t n) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + y + 4 * n) / 3 + 40);
    for (int bit = 0; bit < 16; ++bit)
        for (int y = 0; y < 16; ++y)
            memset(&p[static_cast<size_t>(y) * w + bit * 16], (n >> bit & 1) != 0 ? 235 : 16, 16);
    uint8_t* u = p.data() + static_cast<size_t>(w) * h;
    const int cw = w / 2, ch = h / 2;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            u[y * cw + x] = static_cast<uint8_t>(128 + (x - y) / 8);
            u[cw * ch + y * cw + x] = static_cast<uint8_t>(128 + (x + y) / 16);
        }
    for (int y = 0; y < 8; ++y) {
        memset(u + y * cw, 128, 128);
        memset(u + cw * ch + y * cw, 128, 128);
    }
    return p;
}

uint32_t NumberOf(const uint8_t* luma, int w) {
    uint32_t n = 0;
    for (int bit = 0; bit < 16; ++bit) {
        uint32_t sum = 0;
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x) sum += luma[y * w + bit * 16 + x];
        if (sum / 64 > 128) n |= 1u << bit;
    }
    return n;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        se += d * d;
    }
    return se == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

using HookParam = tagSarvoCM_S_ENC_HOOK_PARAM;

struct Unit {
    std::vector<uint8_t> bytes;
    uint32_t width, height, timestamp;
    uint32_t capturedMs, handedMs;  // the record's capture time, and when it was handed over (steady clock)
};

uint32_t SteadyMs32() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The application: frame function and send function.
struct App {
    std::mutex lock;
    std::condition_variable changed;
    int width = 1280, height = 720;  // the encoder's size: pictures come out as they went in
    uint32_t next = 0;
    std::vector<Unit> units;
    std::map<uint32_t, uint32_t> madeMs;  // when the frame function made each numbered picture
    std::atomic<int> blockMs{0};  // the next send call blocks this long
    std::atomic<int> everyMs{0};  // every send call blocks this long
    std::atomic<int> frameMs{0};  // the frame function takes this long after it made its picture
    std::atomic<bool> sendBusy{false};
};
App* g_app = nullptr;

int32_t FrameFunction(uint8_t* buffer, uint32_t* width, uint32_t* height) {
    App& app = *g_app;
    size_t size = 0;
    {
        std::lock_guard<std::mutex> hold(app.lock);
        const uint32_t w = static_cast<uint32_t>(app.width), h = static_cast<uint32_t>(app.height);
        if (buffer == nullptr || *width < w || *height < h) {
            *width = w;
            *height = h;
            return 0;
        }
        app.madeMs[app.next] = SteadyMs32();
        const std::vector<uint8_t> p = Picture(app.width, app.height, app.next++);
        memcpy(buffer, p.data(), p.size());
        *width = w;
        *height = h;
        size = p.size();
    }
    if (const int ms = app.frameMs.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return static_cast<int32_t>(size);
}

int32_t SendFunction(const uint8_t* data, uint32_t length, HookParam* param, void*) {
    App& app = *g_app;
    const int block = app.blockMs.exchange(0) + app.everyMs.load();
    if (block > 0) {
        app.sendBusy = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(block));
        app.sendBusy = false;
    }
    std::lock_guard<std::mutex> hold(app.lock);
    app.units.push_back({std::vector<uint8_t>(data, data + length), param->uiWidth, param->uiHeight, param->uiTimeStamp,
                         param->uiCapturedMs, SteadyMs32()});
    app.changed.notify_all();
    return 0;
}

// NAL unit types and sizes of an Annex-B access unit.
std::vector<std::pair<int, size_t>> Nals(const std::vector<uint8_t>& au) {
    std::vector<std::pair<int, size_t>> out;
    size_t i = 0, start = 0;
    bool in = false;
    auto close = [&](size_t end) {
        if (in) out.back().second = end - start;
    };
    while (i + 3 <= au.size()) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            size_t end = i;
            if (end > 0 && au[end - 1] == 0) --end;
            close(end);
            i += 3;
            if (i >= au.size()) break;
            out.emplace_back(au[i] & 0x1f, 0);
            start = i;
            in = true;
        } else {
            ++i;
        }
    }
    close(au.size());
    return out;
}

bool IsIdr(const Unit& u) {
    for (const auto& nal : Nals(u.bytes))
        if (nal.first == 5) return true;
    return false;
}

class ProjectionStream : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = dlopen(VELKARO_OUT_DIR "/libkelto_call_video.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        g_app = &app_;
#define BIND(name) name##_ = reinterpret_cast<decltype(&name)>(dlsym(lib_, #name)); ASSERT_NE(name##_, nullptr);
        BIND(MMVLogSwitch) BIND(MMVInit) BIND(MMVExit) BIND(MMVOpenChannel) BIND(MMVCloseChannel)
        BIND(MMVOpenWithSwitch) BIND(MMVStartWithSwitch) BIND(MMVStopWithSwitch) BIND(MMVCloseWithSwitch)
        BIND(MMVSendKeyFrame) BIND(MMVSetSarvoAuxMTUValue)
#undef BIND
        ASSERT_EQ(MMVLogSwitch_(1, dir_.path().c_str(), 4096, 2, 3, -1, nullptr, 0), 0);
        std::string folder = dir_.path();
        tagMMVINITPARAMS init{folder.data()};
        ASSERT_EQ(MMVInit_(&init), MMV_RESULT_OK);
    }
    void TearDown() override {
        if (lib_ == nullptr) return;
        MMVExit_();
        MMVLogSwitch_(0, nullptr, 0, 0, -1, -1, nullptr, 0);
        g_app = nullptr;
        dlclose(lib_);
    }
    tagMMVOPENPARAMS Params() {
        tagMMVOPENPARAMS p{};
        p.stDevice.uiFlag = 16;
        p.stDevice.pCaptureFunc = FrameFunction;
        p.stDevice.SarvoAuxSendFunc = SendFunction;
        strcpy(p.stEncoder.acCodecName, "H264");
        p.stEncoder.uiPayloadType = 106;
        p.stEncoder.uiWidth = 1280;
        p.stEncoder.uiHeight = 720;
        p.stEncoder.usFrameRate = 15;
        p.stEncoder.uiBitRate = 4000;
        p.stEncoder.uiEncMinBitrate = 4000;
        p.stEncoder.uiEncMaxBitrate = 4000;
        p.stEncoder.usProfile = 66;
        p.stEncoder.bSarvoAux = 1;
        strcpy(p.stTrans.acLocalAddr, "127.0.0.1");
        strcpy(p.stTrans.acRemoteAddr, "127.0.0.2");
        p.stTrans.uiMtu = 1200;
        p.enMediaType = MMV_SARVO_AUX;
        return p;
    }
    // A channel opened with Params() and started; and its stop and close.
    void Start(MMV_HANDLE* h) {
        ASSERT_EQ(MMVOpenChannel_(h), MMV_RESULT_OK);
        tagMMVOPENPARAMS p = Params();
        ASSERT_EQ(MMVOpenWithSwitch_(*h, &p, kProjectionParts), MMV_RESULT_OK);
        ASSERT_EQ(MMVStartWithSwitch_(*h, kProjectionParts), MMV_RESULT_OK);
    }
    void End(MMV_HANDLE h) {
        ASSERT_EQ(MMVStopWithSwitch_(h, kProjectionParts), MMV_RESULT_OK);
        ASSERT_EQ(MMVCloseWithSwitch_(h, 0xFFFFFFFFu), MMV_RESULT_OK);
        ASSERT_EQ(MMVCloseChannel_(h), MMV_RESULT_OK);
    }
    // Waits until count units arrived in all; false on time-out.
    bool WaitUnits(size_t count, std::chrono::seconds limit = 30s) {
        std::unique_lock<std::mutex> hold(app_.lock);
        return app_.changed.wait_for(hold, limit, [&] { return app_.units.size() >= count; });
    }
    // The library's video log so far (shown when a wait fails).
    std::string Log() {
        using LogFlush = void (*)();
        auto flush = reinterpret_cast<LogFlush>(dlsym(lib_, "MMVFlushLog"));
        if (flush != nullptr) flush();
        const std::string log = velkaro::testkit::readFile(dir_.file("kelto_video.log"));
        return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
    }
    size_t Units() {
        std::lock_guard<std::mutex> hold(app_.lock);
        return app_.units.size();
    }
    void* lib_ = nullptr;
    velkaro::testkit::TempDir dir_;
    App app_;
    decltype(&MMVLogSwitch) MMVLogSwitch_ = nullptr;
    decltype(&MMVInit) MMVInit_ = nullptr;
    decltype(&MMVExit) MMVExit_ = nullptr;
    decltype(&MMVOpenChannel) MMVOpenChannel_ = nullptr;
    decltype(&MMVCloseChannel) MMVCloseChannel_ = nullptr;
    decltype(&MMVOpenWithSwitch) MMVOpenWithSwitch_ = nullptr;
    decltype(&MMVStartWithSwitch) MMVStartWithSwitch_ = nullptr;
    decltype(&MMVStopWithSwitch) MMVStopWithSwitch_ = nullptr;
    decltype(&MMVCloseWithSwitch) MMVCloseWithSwitch_ = nullptr;
    decltype(&MMVSendKeyFrame) MMVSendKeyFrame_ = nullptr;
    decltype(&MMVSetSarvoAuxMTUValue) MMVSetSarvoAuxMTUValue_ = nullptr;
};

// An encoder busier than the frame interval (the send function takes 200 ms, as a busy computer's coding does)
// gets a frame when it is ready for one: the frame function is not called for frames that would only replace the
// one waiting. It used to be called at the frame rate, and most of those frames were thrown away uncoded.
TEST_F(ProjectionStream, AFrameIsTakenOnlyWhenTheEncoderIsReadyForIt) {
    app_.everyMs = 200;
    MMV_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(Start(&h));
    ASSERT_TRUE(WaitUnits(10)) << Units() << Log();
    uint32_t made = 0;
    size_t units = 0;
    {
        std::lock_guard<std::mutex> hold(app_.lock);
        made = app_.next;
        units = app_.units.size();
    }
    app_.everyMs = 0;
    ASSERT_NO_FATAL_FAILURE(End(h));
    // Besides the units out: the one being coded and the one waiting for the coder.
    EXPECT_LE(made, units + 2) << made << " frames taken for " << units << " units (at 15 a second, 200 ms each)";
}

// A frame function that is slow after it read the screen (a conversion on a busy computer): each unit's record
// still tells when its picture was read, by which the share keeps its sound in step, not when the frame was done.
TEST_F(ProjectionStream, AUnitTellsWhenItsPictureWasReadNotWhenItsFrameWasDone) {
    app_.frameMs = 80;
    MMV_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(Start(&h));
    ASSERT_TRUE(WaitUnits(6)) << Units() << Log();
    ASSERT_NO_FATAL_FAILURE(End(h));
    std::vector<Unit> units;
    std::map<uint32_t, uint32_t> madeMs;
    {
        std::lock_guard<std::mutex> hold(app_.lock);
        units = app_.units;
        madeMs = app_.madeMs;
    }
    std::vector<std::vector<uint8_t>> stream;
    for (const auto& u : units) stream.push_back(u.bytes);
    const auto pictures = velkaro::testkit::DecodeH264(stream);
    ASSERT_EQ(pictures.size(), units.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        const uint32_t n = NumberOf(pictures[i].i420.data(), pictures[i].width);
        ASSERT_EQ(madeMs.count(n), 1u) << "unit " << i << " picture " << n;
        // Unsigned: a record after the picture was made (by the 80 ms after it) wraps far past the hand-over.
        EXPECT_LE(madeMs[n] - units[i].capturedMs, units[i].handedMs - units[i].capturedMs)
            << "unit " << i << ": captured " << units[i].capturedMs << ", made " << madeMs[n];
    }
}

TEST_F(ProjectionStream, FramesDecodeToThePicturesSent) {
    MMV_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(Start(&h));
    ASSERT_TRUE(WaitUnits(20)) << Units() << Log();

    // A key frame on request.
    const size_t beforeKey = Units();
    ASSERT_EQ(MMVSendKeyFrame_(h), MMV_RESULT_OK);
    ASSERT_TRUE(WaitUnits(beforeKey + 4));
    // A new packet length re-applies the encoder's settings (0 means 1200) without a break in the stream.
    ASSERT_EQ(MMVSetSarvoAuxMTUValue_(h, 600), MMV_RESULT_OK);
    const size_t beforeMtu = Units();
    ASSERT_TRUE(WaitUnits(beforeMtu + 6));
    ASSERT_EQ(MMVSetSarvoAuxMTUValue_(h, 0), MMV_RESULT_OK);
    // The screen changes size mid-stream: frames keep flowing at the new size.
    {
        std::lock_guard<std::mutex> hold(app_.lock);
        app_.width = 960;
        app_.height = 544;
    }
    const size_t beforeResize = Units();
    ASSERT_TRUE(WaitUnits(beforeResize + 10));
    // A send function that blocks for 3 s does not hold up stop and close.
    app_.blockMs = 3000;
    const auto stopStart = std::chrono::steady_clock::now();
    while (!app_.sendBusy && std::chrono::steady_clock::now() - stopStart < 10s) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(MMVStopWithSwitch_(h, kProjectionParts), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseWithSwitch_(h, 0xFFFFFFFFu), MMV_RESULT_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 8s);
    ASSERT_EQ(MMVCloseChannel_(h), MMV_RESULT_OK);

    std::vector<Unit> units;
    {
        std::lock_guard<std::mutex> hold(app_.lock);
        units = app_.units;
    }
    ASSERT_GE(units.size(), 40u);
    // Time stamps 0, 9000, 18000 ...; the first unit is a key frame.
    for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i].timestamp, 9000u * i) << i;
    EXPECT_TRUE(IsIdr(units[0]));
    bool keyAfterRequest = false;
    for (size_t i = beforeKey; i < beforeKey + 4 && i < units.size(); ++i) keyAfterRequest |= IsIdr(units[i]);
    EXPECT_TRUE(keyAfterRequest);

    // Every unit decodes at the size its record names, the encoder's: a smaller screen is scaled to it. Each
    // picture from before the change is the one sent under its number, and its record tells when it was captured:
    // by the time the frame function made it, before the unit was handed over.
    std::map<uint32_t, uint32_t> madeMs;
    {
        std::lock_guard<std::mutex> hold(app_.lock);
        madeMs = app_.madeMs;
    }
    std::vector<std::vector<uint8_t>> stream;
    for (const auto& u : units) stream.push_back(u.bytes);
    const auto pictures = velkaro::testkit::DecodeH264(stream);
    ASSERT_EQ(pictures.size(), units.size());
    double lowest = 99.0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const velkaro::testkit::DecodedPicture& d = pictures[i];
        EXPECT_EQ(d.width, 1280) << i;
        EXPECT_EQ(d.height, 720) << i;
        EXPECT_EQ(units[i].width, 1280u) << i;
        EXPECT_EQ(units[i].height, 720u) << i;
        if (i >= beforeResize) continue;
        const uint32_t n = NumberOf(d.i420.data(), d.width);
        ASSERT_EQ(madeMs.count(n), 1u) << "unit " << i << " picture " << n;
        EXPECT_LE(madeMs[n] - units[i].capturedMs, units[i].handedMs - units[i].capturedMs) << "unit " << i;
        EXPECT_NE(units[i].capturedMs, 0u) << "unit " << i;
        const std::vector<uint8_t> sent = Picture(d.width, d.height, n);
        ASSERT_EQ(sent.size(), d.i420.size());
        const double psnr = Psnr(sent.data(), d.i420.data(), sent.size());
        EXPECT_GE(psnr, 30.0) << "unit " << i << " picture " << n;
        lowest = std::min(lowest, psnr);
    }
    RecordProperty("lowest_psnr_db", std::to_string(lowest));
    RecordProperty("units", std::to_string(units.size()));
    EXPECT_GE(units.size() - beforeResize, 10u);
}

}  // namespace
