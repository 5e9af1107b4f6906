// The configuration manager's answers to the projection client: screen frames and size, local video
// capabilities, and the encoder policy chosen from the terminal's codec information.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DataCapture.h"
#include "plumet/ConfigManager.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/Profile.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/ServiceModel.h"
#include "plumet_log.h"
#include "sarvoclient/sarvo_formats.h"
#include "screen_capture/screen_capture.h"
#include "sysctl/sysctl.h"

using plumet::LogError;
using plumet::LogInfo;

std::atomic<bool> CConfigManager::needAccelerate{false};
std::atomic<uint32_t> CConfigManager::_inConf{1};
GuardedText CConfigManager::_solutionVersion{"3.0"};

namespace {

const char* const C20SolutionVersion = "2.0";
const char* const C30SolutionVersion = "3.0";

// Frames handed out by the capture callback, for its log.
std::atomic<uint32_t> PicCapturetimes{0};

// One row of the level limits: the H.241 level, H.264's MaxMBPS, MaxFS and MaxBR for it, and the size the policy
// encodes at under that level.
struct H264LevelLimit {
    uint32_t level;
    uint32_t maxMBPS;
    uint32_t maxFS;
    uint32_t maxBR;
    uint32_t width;
    uint32_t height;
};

constexpr H264LevelLimit g_astH264LevelLimit[] = {
    {15, 1485, 99, 64, 176, 144},
    {22, 3000, 396, 192, 352, 352},
    {29, 6000, 396, 384, 352, 352},
    {36, 11880, 396, 768, 352, 352},
    {43, 11880, 396, 2000, 352, 352},
    {50, 19800, 792, 4000, 704, 288},
    {57, 20250, 1620, 4000, 704, 576},
    {64, 40500, 1620, 10000, 704, 576},
    {71, 108000, 3600, 14000, 1280, 720},
    {78, 216000, 5120, 20000, 1280, 1024},
    {85, 245760, 8192, 20000, 1920, 1080},
    {92, 245760, 8192, 50000, 1920, 1080},
    {99, 522240, 8704, 50000, 1920, 1080},
    {106, 589824, 22080, 135000, 1920, 1080},
    {113, 983040, 36864, 240000, 1920, 1080},
};

std::atomic<CConfigManager::SystemQuery> g_systemQuery{nullptr};

int SystemQueryCall(const char* name, void* value, size_t* length) {
    CConfigManager::SystemQuery query = g_systemQuery.load();
    if (query == nullptr) query = sysctlbyname;
    return query(name, value, length, nullptr, 0);
}

// Reads a number of 4 or 8 bytes, as the name's answer comes.
int QueryNumber(const char* name, int64_t* out) {
    unsigned char buffer[8] = {};
    size_t length = sizeof(buffer);
    const int ret = SystemQueryCall(name, buffer, &length);
    if (ret != 0) return ret;
    if (length == 4) {
        int32_t v;
        std::memcpy(&v, buffer, 4);
        *out = v;
    } else if (length == 8) {
        std::memcpy(out, buffer, 8);
    } else {
        return -1;
    }
    return 0;
}

// A macroblock is 16x16 pixels; a picture counts its whole ones.
constexpr uint32_t kMacroblockSide = 16;
constexpr uint32_t kPixelsPerMacroblock = kMacroblockSide * kMacroblockSide;

constexpr uint32_t Macroblocks(uint32_t width, uint32_t height) {
    return (width / kMacroblockSide) * (height / kMacroblockSide);
}

struct PictureSize {
    uint32_t width;
    uint32_t height;
    constexpr uint32_t pixels() const { return width * height; }
    constexpr uint32_t macroblocks() const { return Macroblocks(width, height); }
};

// The largest picture the policy encodes for a new terminal: 1920x1080, whose 8,040 whole macroblocks lie within
// H.264 level 4's frame size (MaxFS 8,192). A larger screen is encoded at this size.
constexpr PictureSize k1080p{1920, 1080};
static_assert(k1080p.macroblocks() == 8040);
// The size an accelerated encoder is held to.
constexpr PictureSize k720p{1280, 720};
// 4CIF, the picture of H.264 levels 2.2 to 3 (1,584 macroblocks): a smaller policy picture is raised to it, or
// lowered to CIF, level 1.1 to 2's picture, when CIF is forced.
constexpr PictureSize k4Cif{704, 576};
constexpr PictureSize kCif{352, 288};
static_assert(k4Cif.macroblocks() == 1584);
// Older terminals take one of two fixed pictures, 4:3 or 16:9, and their rate is scaled by its pixel count
// (786,432 and 921,600).
constexpr PictureSize kOlder4x3{1024, 768};
constexpr PictureSize kOlder16x9{1280, 720};
static_assert(kOlder4x3.pixels() == 786432 && kOlder16x9.pixels() == 921600);
// A screen whose height per width is above 21/32, the mean of 4:3's 3/4 and 16:9's 9/16, is nearer 4:3:
// width * 21 < height * 32.
constexpr uint32_t kNearer4x3Width = 21;
constexpr uint32_t kNearer4x3Height = 32;
// Older terminals show at most 15 pictures a second.
constexpr uint32_t kOlderMaxFrameRate = 15;
// Below this bandwidth (kbit/s) the terminal's level does not bound the picture: its format does.
constexpr uint32_t kLevelBandwidthFloor = 128;
// Pictures of more than 720p's 3,600 macroblocks (level 3.1's published MaxFS) and at most 1080p's are held to
// the lower rate caps; all others get 30.
constexpr uint32_t kCappedMacroblocksAbove = k720p.macroblocks();
static_assert(kCappedMacroblocksAbove == 3600);
constexpr uint32_t kUncappedFrameRate = 30;

std::string Size(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

void CConfigManager::SetSystemQuery(SystemQuery query) { g_systemQuery.store(query); }

bool CConfigManager::RegisterCallBack() {
    tagSARVO_S_CALLBACK_EVENT_PROC proc{};
    proc.pCaptureCallBack = CaptureScreenForDataStreamCallback;
    proc.pScreenInfoCallBack = CaptureScreenInfoCallback;
    proc.pUserSetCapsCallBack = SetMediaCapCallBack;
    proc.pAuxEncPolicyCallBack = SetPolicyCapsCallBack;
    const uint32_t ret = kelto_sarvo_register_callback_event_proc(&proc);
    LogInfo("CConfigManager::RegisterCallBack",
            "[ConfigManager]kelto_sarvo_register_callback_event_proc, ret = " + std::to_string(ret));
    return ret == 0;
}

bool CConfigManager::IsSupport1080PEncode() {
    const char* op = "CConfigManager::IsSupport1080PEncode";
    int64_t cores = 0;
    int ret = QueryNumber("machdep.cpu.core_count", &cores);
    if (ret != 0) {
        LogError(op, "sysctlbyname  machdep.cpu.core_count failed, iRet = " + std::to_string(ret));
        return false;
    }
    if (cores <= 1) return false;
    if (cores > 2) return true;
    int64_t frequency = 0;
    ret = QueryNumber("hw.cpufrequency", &frequency);
    if (ret != 0) {
        LogError(op, "sysctlbyname hw.cpufrequency, iRet = " + std::to_string(ret));
        return false;
    }
    if (frequency < 2000000000) return false;
    int64_t threads = 0;
    ret = QueryNumber("machdep.cpu.thread_count", &threads);
    if (ret != 0) {
        LogError(op, "sysctlbyname machdep.cpu.thread_count, iRet = " + std::to_string(ret));
        return false;
    }
    LogInfo(op, "cpu core number:" + std::to_string(cores) + ", thread number:" + std::to_string(threads));
    return threads > 3;
}

bool CConfigManager::inConvertFormat2WidthHight(int32_t format, uint32_t* width, uint32_t* height) {
    const char* op = "CConfigManager::inConvertFormat2WidthHight";
    if (width == nullptr || height == nullptr) {
        LogError(op, "invalid params : puiH264Hight or puiH264Width is NULL");
        return false;
    }
    if (format < 0) format = 0;
    if (format > static_cast<int32_t>(SARVO_VIDEO_FMT_NONE)) format = static_cast<int32_t>(SARVO_VIDEO_FMT_NUM) - 1;
    for (const SarvoFmtPixel& row : g_astH264FmtPixel) {
        if (row.format == static_cast<uint32_t>(format)) {
            *width = row.width;
            *height = row.height;
            break;
        }
    }
    LogInfo(op, "input Format: eFormat = " + std::to_string(format) + ", width = " + std::to_string(*width) +
                    ", height = " + std::to_string(*height));
    return true;
}

void CConfigManager::inMaxFrameRateLimit(uint32_t width, uint32_t height, uint32_t insertSkip, uint32_t* frameRate) {
    const char* op = "CConfigManager::inMaxFrameRateLimit";
    if (frameRate == nullptr) {
        LogError(op, "puiFrameRate is NULL");
        return;
    }
    const uint32_t inConf = _inConf.load();
    const std::string version = _solutionVersion.load();
    LogInfo(op, "inConf = " + std::to_string(inConf) + ", solutionVersion = " + version);
    uint32_t cap = 25;
    if (inConf == 0 && version == C30SolutionVersion) cap = 15;
    if (insertSkip != 0 && version == C30SolutionVersion) cap = 15;

    uint32_t rate = *frameRate;
    if (rate <= 2) {
        rate = 1;
    } else if (rate <= 4) {
        rate = 3;
    } else {
        rate -= rate % 5;
    }
    const uint32_t mbs = Macroblocks(width, height);
    if (mbs <= kCappedMacroblocksAbove || mbs > k1080p.macroblocks()) cap = kUncappedFrameRate;
    *frameRate = rate < cap ? rate : cap;
    LogInfo(op, "puiFrameRate = " + std::to_string(*frameRate));
}

namespace {

bool IsDataCap(const tagSARVO_S_S2CCODEC_INFO& in) {
    return in.proto == 0 && in.level == 0 && in.profile == 0 && in.format == 0 && in.fps == 0;
}

}  // namespace

void CConfigManager::SetPolicyCapsCallBack(tagSARVO_S_S2CCODEC_INFO* in, uint32_t isNewTerminal, uint32_t insertSkip,
                                           tagSARVO_S_POLICYCODEC_INFO* out) {
    tagSARVO_S_SCREEN_INFO screen{};
    if (in != nullptr && out != nullptr && !IsDataCap(*in)) CaptureScreenInfoCallback(&screen);
    SetPolicyCapsForScreen(screen, in, isNewTerminal, insertSkip, out);
}

void CConfigManager::SetPolicyCapsForScreen(const tagSARVO_S_SCREEN_INFO& screen, const tagSARVO_S_S2CCODEC_INFO* in,
                                            uint32_t isNewTerminal, uint32_t insertSkip,
                                            tagSARVO_S_POLICYCODEC_INFO* out) {
    const char* op = "CConfigManager::SetPolicyCapsCallBack";
    if (in == nullptr || out == nullptr) {
        LogError(op, "pAuxEncCaps or  pPolicyEncCap is NULL");
        return;
    }
    if (IsDataCap(*in)) {
        LogInfo(op, "Datacap  Branch");
        out->width = 0;
        out->height = 0;
        out->frame_rate = 25;
        g_currentFrameRate.store(25);
    } else {
        LogInfo(op, "Screencap  Branch");
        uint32_t screenWidth = screen.width;
        uint32_t screenHeight = screen.height;
        if (screenWidth == 0 || screenHeight == 0) {
            LogError(op, "screen size error! width =  " + std::to_string(screenWidth) +
                             ", height = " + std::to_string(screenHeight));
            return;
        }
        LogInfo(op, "bInsertSkip = " + std::to_string(insertSkip) + ", proto = " + std::to_string(in->proto) +
                        ", level = " + std::to_string(in->level) + ", profile = " + std::to_string(in->profile) +
                        ", format = " + std::to_string(in->format) + ", fps = " + std::to_string(in->fps) +
                        ", band_width = " + std::to_string(in->bandwidth));

        uint32_t formatWidth = 0, formatHeight = 0;
        inConvertFormat2WidthHight(static_cast<int32_t>(in->format), &formatWidth, &formatHeight);
        bool bIs4CifLimit = true;

        if (isNewTerminal == 0) {
            const PictureSize older =
                screenWidth * kNearer4x3Width < screenHeight * kNearer4x3Height ? kOlder4x3 : kOlder16x9;
            out->width = older.width;
            out->height = older.height;
            // Unsigned 32-bit arithmetic, as the terminal's peers compute it.
            const uint32_t rate = formatWidth * formatHeight * in->fps / older.pixels();
            out->frame_rate = rate < kOlderMaxFrameRate ? rate : kOlderMaxFrameRate;
        } else {
            if (Macroblocks(screenWidth, screenHeight) > k1080p.macroblocks()) {
                screenWidth = k1080p.width;
                screenHeight = k1080p.height;
            }
            if (needAccelerate.load()) {
                screenWidth = k720p.width;
                screenHeight = k720p.height;
            }
            H264LevelLimit limit{};
            for (const H264LevelLimit& row : g_astH264LevelLimit) {
                if (row.level == in->level) {
                    limit = row;
                    break;
                }
            }
            const std::string bandwidth = std::to_string(in->bandwidth);
            if (in->bandwidth < kLevelBandwidthFloor || limit.maxFS == 0) {
                if (Macroblocks(formatWidth, formatHeight) <= Macroblocks(screenWidth, screenHeight)) {
                    out->width = formatWidth;
                    out->height = formatHeight;
                    LogInfo(op, "use format: pAuxEncCaps->band_width = " + bandwidth);
                } else {
                    out->width = screenWidth;
                    out->height = screenHeight;
                    bIs4CifLimit = false;
                    LogInfo(op, "use screen: pAuxEncCaps->band_width = " + bandwidth);
                }
            } else if (limit.maxFS * kPixelsPerMacroblock < screenWidth * screenHeight) {
                out->width = limit.width;
                out->height = limit.height;
                LogInfo(op, "use level: pAuxEncCaps->band_width = " + bandwidth);
            } else {
                out->width = screenWidth;
                out->height = screenHeight & ~1u;
                bIs4CifLimit = false;
                LogInfo(op, "use screen: pAuxEncCaps->band_width = " + bandwidth);
            }

            const bool forceCif = g_isForceCIFflag.load();
            LogInfo(op, "g_isForceCIFflag = " + std::to_string(forceCif));
            if (bIs4CifLimit && Macroblocks(out->width, out->height) < k4Cif.macroblocks()) {
                if (forceCif) {
                    out->width = kCif.width;
                    out->height = kCif.height;
                    LogInfo(op, "bIs4CifLimit is " + std::to_string(bIs4CifLimit) + ",change to cif");
                } else {
                    out->width = k4Cif.width;
                    out->height = k4Cif.height;
                    LogInfo(op, "format too low, change to 4cif");
                }
            }
            // Unsigned 32-bit arithmetic, as the terminal's peers compute it. A one-line screen leaves no pixels
            // to divide by: the terminal's rate stands.
            const uint32_t pixels = out->height * out->width;
            out->frame_rate = pixels != 0 ? formatHeight * formatWidth * in->fps / pixels : in->fps;
            inMaxFrameRateLimit(out->width, out->height, insertSkip, &out->frame_rate);
        }
        LogInfo(op, "bIsNewTerminal = " + std::to_string(isNewTerminal) + ", " + Size(out->width, out->height) + "@" +
                        std::to_string(out->frame_rate));
        g_currentFrameRate.store(static_cast<int32_t>(out->frame_rate));
    }
    // A share that runs already learns here whether its terminal takes sound: the recording follows.
    const int32_t needAudio = isNewTerminal != 0 ? 1 : 0;
    if (g_needAudioCap.exchange(needAudio) != needAudio) ScreenShootManager::soundPolicyChanged();
    out->data_width = out->width;
    out->data_height = out->height;
    out->data_frame_rate = out->frame_rate;
}

void CConfigManager::SetMediaCapCallBack(tagSARVO_S_USER_SET_MEDIA_CAPS* caps, uint32_t isNewTerminal) {
    const char* op = "CConfigManager::SetMediaCapCallBack";
    if (caps == nullptr) {
        LogError(op, "SetMediaCapCallBack pAuxEncCaps is NULL");
        return;
    }
    const std::string version = _solutionVersion.load();
    const bool support1080P = IsSupport1080PEncode();
    LogInfo(op, "inConf = " + std::to_string(_inConf.load()) + ", bIsNewTerminal = " + std::to_string(isNewTerminal) +
                    ", version = " + version + ", bSupport1080P = " + std::to_string(support1080P));
    uint16_t level = 203;
    if (version.empty() || version == C20SolutionVersion || version == C30SolutionVersion)
        level = support1080P ? 40 : 31;
    LogInfo(op, "h264Level = " + std::to_string(level) + ", h264FrameRate = 25");

    std::memset(caps, 0, sizeof(*caps));
    caps->band_width = static_cast<uint32_t>(gProfile.bandwidth);
    caps->bH264_SVC = 0;
    caps->ucH264Num = 2;
    const uint8_t profiles[2][2] = {{0, 100}, {3, 66}};
    for (const auto& entry : profiles) {
        tagSARVO_S_H264_CAP& cap = caps->H264_cap[entry[0]];
        cap.is_exist = 1;
        cap.H264_profile = entry[1];
        cap.H264_level = level;
        cap.H264_payload = 127;
        cap.H264_frame_rate = 25;
    }
    // A version that does not fit the record's text stays out of it.
    if (version.size() < sizeof(caps->data_cap.version))
        std::memcpy(caps->data_cap.version, version.c_str(), version.size() + 1);
    caps->data_cap.width = 1680;
    caps->data_cap.height = 1050;
    caps->data_cap.frame_rate = 25;
    LogInfo(op, "[ConfigManager][band_width = " + std::to_string(caps->band_width) + "]");
}

void CConfigManager::CaptureScreenInfoCallback(tagSARVO_S_SCREEN_INFO* info) {
    if (info == nullptr) {
        LogError("CConfigManager::CaptureScreenInfoCallback", "CaptureScreenInfoCallback pScreenInfo is NULL");
        return;
    }
    info->width = 0;
    info->height = 0;
    // While a share's capture runs, it has asked the display at its last picture.
    if (RecentCapturedMonitor(&info->width, &info->height)) return;
    // A connection of its own per question: a display kept open would take the process down with its server.
    sc_display* display = sc_open(nullptr, nullptr);
    if (display == nullptr) return;
    // The shared screen is the primary monitor (ScreenShootManager's pictures).
    sc_rect monitor{};
    if (sc_primary_monitor(display, &monitor) == SC_OK) {
        info->width = monitor.width;
        info->height = monitor.height;
    }
    sc_close(display);
}

int32_t CConfigManager::CaptureScreenForDataStreamCallback(uint8_t* data, uint32_t* width, uint32_t* height) {
    // The Windows program's frames: 24-bit rows bottom-up, which the video engine converts.
    if (g_shareCapture.load() == ShareCapture::kDataCapture)
        return static_cast<int32_t>(DataCapture::CaptureScreenForDataStream(data, width, height));
    const char* op = "CConfigManager::CaptureScreenForDataStreamCallback";
    uint32_t count = PicCapturetimes.fetch_add(1) + 1;
    if (width == nullptr || height == nullptr) {
        LogError(op, "pWidth or pHeight is NULL");
        return 0;
    }
    // The video engine asks the frame size with no buffer: a normal call.
    if (data == nullptr) LogInfo(op, "pData is NULL, But Continue");
    // Held for the whole pull: the client's end may destroy the capture meanwhile.
    const ScreenShootManager::Hold hold;
    ScreenShootManager* capturer = hold.get();
    auto screenSize = [&] {
        tagSARVO_S_SCREEN_INFO screen{};
        CaptureScreenInfoCallback(&screen);
        *width = screen.width;
        *height = screen.height;
    };
    if (capturer == nullptr || !capturer->isStart()) {
        screenSize();
        return 0;
    }
    uint8_t* frame = nullptr;
    uint32_t frameWidth = 0, frameHeight = 0;
    // The frame of this very moment: the engine pulls at the encoding rate, and a frame captured on a timer of
    // its own would wait for the pull, or be missing when the pull falls between two captures.
    if (!capturer->fetchFreshImageData(&frame, &frameWidth, &frameHeight, data, *width, *height)) {
        // A capture just started has no frame yet: the engine's size question (no buffer) still gets the screen's
        // size, where 0 x 0 would start its capture with no buffer and an error.
        if (data == nullptr) screenSize();
        return 0;
    }
    const bool fits = frameWidth <= *width && frameHeight <= *height;
    *width = frameWidth;
    *height = frameHeight;
    // A frame captured now went straight into the engine's buffer.
    const bool inPlace = data != nullptr && frame == data;
    if (!fits) {
        // The caller asks again with a buffer of that size.
        if (!inPlace) std::free(frame);
        return 0;
    }
    const size_t bytes = static_cast<size_t>(frameWidth) * frameHeight * 3 / 2;
    if (!inPlace) {
        if (data != nullptr) std::memcpy(data, frame, bytes);
        std::free(frame);
    }
    if (count <= 4 || count % 100 == 0)
        LogInfo(op, "width = " + std::to_string(frameWidth) + ", height = " + std::to_string(frameHeight) +
                        ", Piccount = " + std::to_string(count));
    if (count > 1000000) PicCapturetimes.store(0);
    return static_cast<int32_t>(bytes);
}
