#pragma once
// The configuration manager: what the projection client asks of the computer (screen frames, screen size, local
// video capabilities, the encoder policy once the terminal said what it decodes) and the exported frame colour
// conversions. The callbacks are static and run on the projection client's and the media engine's threads; the
// process-wide values they read are atomics or guarded, as other threads write them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "plumet/ServiceModel.h"
#include "plumet/plumet_export.h"
#include "sarvoclient/kelto_sarvo_client.h"

// A text read by several threads while one of them sets it.
class GuardedText {
public:
    explicit GuardedText(std::string text) : text_(std::move(text)) {}
    std::string load() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return text_;
    }
    void store(std::string text) {
        std::lock_guard<std::mutex> guard(mutex_);
        text_ = std::move(text);
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

class CConfigManager {
public:
    // Keeps the client (not owned; may be null). The client object makes one in its Init and owns it.
    explicit CConfigManager(uc::model::VKClient* client = nullptr);
    virtual ~CConfigManager();
    CConfigManager(const CConfigManager&) = delete;
    CConfigManager& operator=(const CConfigManager&) = delete;

    // ---- Basic configuration and user settings (the program's main thread) ----
    // Pushes the local video capabilities with the two capture callbacks, then the eleven items in order, each
    // result logged; a refused item does not stop the rest. Always true.
    bool SetVelkaroBasicConfig();
    // Keeps the terminal's solution version and tells the projection client to connect without sending (1, a
    // non-empty version) or to connect and send (0, none).
    void SetSolutionVersion(const std::string& version);
    // Keeps the terminal's conference state for the frame-rate limit.
    void SetConfStatue(uint32_t state);
    // The user settings: kept in gProfile and written to VKConfig.ini at once. The Yelt setters return the file
    // writer's result; the kept value changes even when the write fails.
    void SetCloseButtonAction(tagCLOSE_BUTTON_ACTION action);
    tagCLOSE_BUTTON_ACTION GetCloseButtonAction();
    void SetIsWindowHiddenOnShare(bool hidden);
    bool GetIsWindowHiddenOnShare();
    bool SetYeltAddress(std::string address);
    bool SetYeltPort(std::string port);
    bool SetYeltUnicode(std::string unicode);
    std::string GetYeltAddress();
    std::string GetYeltPort();
    std::string GetYeltUnicode();
    bool GetAccelerateStatus();
    // Keeps the status; while the screen is captured the projection client reruns its encoder policy with it.
    void SetNeedAccelerateStatus(bool need);
    // The client name given to the projection client: the account's full name (the password database's GECOS
    // field up to its first comma), else its login name; empty when the account is unknown.
    static std::string ClientName();

    // ---- Process-wide values read by the policy ----
    // The accelerate status: the policy then encodes at most 1280x720.
    static std::atomic<bool> needAccelerate;
    // The conference state (1 at load); 0 with a "3.0" terminal caps the frame rate at 15.
    static std::atomic<uint32_t> _inConf;
    // The terminal's solution version ("3.0" at load).
    static GuardedText _solutionVersion;

    // ---- Capture and codec policy callbacks ----
    // Registers the four callbacks below with the projection client; true when it accepted them.
    static bool RegisterCallBack();
    // Copies the newest captured I420 frame into data when it fits in *width x *height and returns its byte count;
    // otherwise 0, with *width and *height set to the frame's size (or the screen's when capture is not running).
    // Null width or height: 0, nothing changed; null data: the sizes are still reported.
    static int32_t CaptureScreenForDataStreamCallback(uint8_t* data, uint32_t* width, uint32_t* height);
    // The main screen's size (0 x 0 without a screen). Null is logged and ignored.
    static void CaptureScreenInfoCallback(tagSARVO_S_SCREEN_INFO* info);
    // Fills the local video capabilities (levels by 1080p support and the terminal's version). Null is ignored.
    static void SetMediaCapCallBack(tagSARVO_S_USER_SET_MEDIA_CAPS* caps, uint32_t isNewTerminal);
    // Chooses the encoding size and frame rate from the terminal's codec information; sets the capture frame rate
    // and whether sound is captured. Null records, or a screen of 0 size, leave the output as passed.
    static void SetPolicyCapsCallBack(tagSARVO_S_S2CCODEC_INFO* in, uint32_t isNewTerminal, uint32_t insertSkip,
                                      tagSARVO_S_POLICYCODEC_INFO* out);
    // The policy itself, with the screen size given (what the callback reads from the screen).
    static void SetPolicyCapsForScreen(const tagSARVO_S_SCREEN_INFO& screen, const tagSARVO_S_S2CCODEC_INFO* in,
                                       uint32_t isNewTerminal, uint32_t insertSkip, tagSARVO_S_POLICYCODEC_INFO* out);

    // Whether this computer can encode 1080p: more than two cores, or two cores at 2 GHz or more with more than
    // three threads. False when a system query fails.
    static bool IsSupport1080PEncode();
    // The size of a resolution format (negative as 0, above 90 as 89; 90 leaves both outputs as they were).
    // False only for a null output.
    static bool inConvertFormat2WidthHight(int32_t format, uint32_t* width, uint32_t* height);
    // Steps *frameRate down (1, 3, then multiples of 5) and caps it: 15 or 25 by the conference state and the
    // terminal's version for sizes of 3,601 to 8,040 macroblocks, 30 otherwise. Null is ignored.
    static void inMaxFrameRateLimit(uint32_t width, uint32_t height, uint32_t insertSkip, uint32_t* frameRate);

    // The system query the 1080p test uses (sysctlbyname's form); tests replace it. Null restores the system's.
    using SystemQuery = int (*)(const char* name, void* value, size_t* length, void* newValue, size_t newLength);
    static void SetSystemQuery(SystemQuery query);

    // ---- Colour conversion ----
    // Frames: packed = width x height pixels of blue, green, red bytes, rows top to bottom; planar 4:4:4 = Y, U, V
    // planes of width x height bytes; I420 = the Y plane, then U and V planes of (width / 2) x (height / 2).
    // Widths and heights of 0 or below convert nothing. WARNING: the 4:2:0 operations need even sizes.

    // Packed in, packed out with its chroma limited by the settings' four limiting numbers. False for a null
    // buffer or when the work buffer cannot be had.
    static PLUMET_API bool PreProcess(int32_t width, int32_t height, const uint8_t* in, uint8_t* out);
    // Packed in, limited I420 out; out must hold width x height x 3 bytes (the frame is its first half).
    // False for a null buffer or when the work buffer cannot be had.
    static PLUMET_API bool PreProcessRGB2YUV420(int32_t width, int32_t height, const uint8_t* in, uint8_t* out);
    // Packed to planar 4:4:4: 1, or 0 for a null buffer.
    static PLUMET_API int32_t RGB2YUV444(int32_t width, int32_t height, const uint8_t* in, uint8_t* out);
    // Planar 4:4:4 to packed: 1, or 0 for a null buffer.
    static PLUMET_API int32_t YUV4442RGB(int32_t width, int32_t height, const uint8_t* in, uint8_t* out);
    // Packed to I420, each chroma sample the truncated mean of its 2x2 block: 1, or 0 for a null buffer.
    static PLUMET_API int32_t RGB2YUV420(int32_t width, int32_t height, const uint8_t* in, uint8_t* out);
    // Limits a planar 4:4:4 frame in place: a U (V) above its limit becomes the limit and moves the pixel's luma
    // by its offset (clamped to 0..255). False for a null frame.
    static PLUMET_API bool OnYUV444Process(int32_t width, int32_t height, uint8_t* frame, int32_t uLimit,
                                           int32_t vLimit, int32_t uLumaOffset, int32_t vLumaOffset);
    // The same on an I420 frame, per 2x2 block: a limited block's four luma samples all take the moved top-left
    // luma. False for a null frame.
    static PLUMET_API bool OnYUV420Process(int32_t width, int32_t height, uint8_t* frame, int32_t uLimit,
                                           int32_t vLimit, int32_t uLumaOffset, int32_t vLumaOffset);

private:
    uc::model::VKClient* m_pClient;
    uintptr_t m_reserved1 = 0;
    uintptr_t m_reserved2 = 0;
};
