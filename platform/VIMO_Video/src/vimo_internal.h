// Internals of the video engine shared by its source files: the handle table, the registries and the cameras.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vimo_video.h"

namespace vimo {

// Object kinds of the handle table.
enum class Kind { Capture, Encoder, Decoder, Render, Recorder };

// Hands out a handle for an object; handles are never reused, so a stale one stays unknown.
VIMO_V_HANDLE HandleAdd(Kind kind, void* object);
// The object of a live handle of that kind, or null.
void* HandleFind(VIMO_V_HANDLE handle, Kind kind);
// True when the handle is live (any kind).
bool HandleKnown(VIMO_V_HANDLE handle);
// Live handles of one kind.
std::vector<VIMO_V_HANDLE> HandlesOf(Kind kind);
// Forgets a handle and its hooks and message registrations; false when it was not live.
bool HandleRemove(VIMO_V_HANDLE handle);

// Calls every message registration of (type, object) with its user value.
void PostMessage(uint32_t type, VIMO_V_HANDLE object, void* data);
// Calls the hook of (object, point), if any.
void CallHook(VIMO_V_HANDLE object, uint32_t point, VIMO_V_FRAME* frame);
// Drops every registration (engine stop), waiting for calls in flight on other threads.
void DropRegistrations();
// At the library's unload: true when the engine was stopped with nothing registered (its registries may go).
bool EngineIdleAtUnload();
// Drops the registrations of one object.
void DropObjectRegistrations(VIMO_V_HANDLE object);

struct Camera {
    std::string name;
    std::string unique;
    std::vector<VIMO_V_CAMERA_CAPABILITY> caps;
    std::string node;  // the V4L2 device node; empty for a scripted camera
};

// True between VIMO_V_Engine_Init and VIMO_V_Engine_Exit.
bool EngineStarted();
// The camera named by a record's unique id (read within its field only).
bool FindCamera(const tagMMVENGINECAMERA* record, Camera* out);

// The engine's own log, vimo_video.log in the folder of the log settings (none without a folder). A line is
// written when its level is at most the settings' level: 1 errors, 2 warnings too, 3 information, 4 debugging;
// at 0 nothing is. A log past the settings' size becomes vimo_video.log.1 and a new one begins. Any thread.
constexpr uint32_t kLogError = 1, kLogWarning = 2, kLogInfo = 3, kLogDebug = 4;
void LogSettings(const tagMMVENGINELOGPARAMS& settings);
void LogStop();  // the engine stopped: the log is closed and nothing more written
uint32_t LogLevel();
void LogWrite(uint32_t level, const char* text);

// Milliseconds of the monotonic clock.
uint64_t NowMs();

// One I420 picture: luma, then U and V planes of ((w+1)/2) x ((h+1)/2), packed without padding.
struct I420Frame {
    uint32_t width = 0, height = 0;
    uint64_t timestampMs = 0;
    uint64_t inputMicros = 0;  // when an application frame was handed in (monotonic), for the share's timeline
    std::vector<uint8_t> data;
    void Resize(uint32_t w, uint32_t h);
};
size_t I420Size(uint32_t w, uint32_t h);
// Scales from into to (both sized; bilinear, as libyuv's I420Scale). With inBands, in bands on threads side by side
// where the sizes' ratio lets each band's rows take whole source rows of its own, which gives the same bytes as one
// pass; otherwise in one pass.
void ScaleI420(const I420Frame& from, I420Frame& to, bool inBands);
// A delivered frame, which the capture's snapshot and every encoder it feeds hold without a copy; none of them
// changes it.
using SharedFrame = std::shared_ptr<const I420Frame>;
// Decodes a picture file image (24- or 32-bit uncompressed BMP, either row order, up to 4096 x 4096) to I420;
// false for anything else, never reading past length.
bool DecodePicture(const uint8_t* data, size_t length, I420Frame& out);
// The scripted camera's picture number tick: a moving diagonal ramp.
void ScriptedPicture(I420Frame& frame, uint32_t w, uint32_t h, uint32_t tick);
// A 24-bit BMP file image of the frame (rows padded to 4 bytes, bottom row first), converted by the colour-space
// library (code 8); false without it.
bool I420ToBmp(const I420Frame& frame, std::vector<uint8_t>& out);
// Writes the frame as a 24-bit BMP file image into out->pData (out->uiLength the room on the way in) and sets
// width, height and the file's length: VIMO_V_OK, or VIMO_V_ERR_PARAM when it does not fit.
int32_t WriteSnapshot(const I420Frame& frame, VIMO_V_FRAME* out);

// Hands a frame of capture or decoder source to the started renders showing that stream (on the source's
// thread; the renders copy what they keep).
void RenderFeed(VIMO_V_HANDLE source, const I420Frame& frame);

// dlopen of a library in the engine's own folder (by its bare name where the engine's cannot be told), or null.
void* OpenBesideTheEngine(const char* file);
// colorspace_convert_to_i420 of the colour-space library, loaded by name from the engine's folder on first use;
// null when the library or the name is missing.
using ToI420Fn = uint32_t (*)(int32_t format, const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                              uint32_t src_stride, uint32_t dst_stride);
ToI420Fn ColorToI420();
// The library's code 8 (RGB24, bottom row first) of a w x h frame into to, sized w x h: false without the library.
// With inBands, in bands of row pairs on threads side by side through the library's own RGB24 drivers, which give
// each row pair the bytes the whole frame's conversion gives it.
bool Rgb24ToI420(const uint8_t* rgb, I420Frame& to, bool inBands);
// colorspace_convert_from_i420 of the same library, loaded the same way.
using FromI420Fn = uint32_t (*)(int32_t format, const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                                uint32_t src_stride, uint32_t dst_stride);
FromI420Fn ColorFromI420();
// Colour-space codes of the library.
constexpr int32_t kColorYuyv = 2, kColorUyvy = 3, kColorRgb24 = 8;

// H.264 over RTP for one encoder: a random SSRC, sequence start and time base; 90 kHz time stamps from the frame's
// milliseconds; NAL units that fit the packet length go whole, larger ones as FU-A fragments (whatever the
// packetisation mode: the size-limited slices of mode 0 make that rare); the marker on an access unit's last packet.
class RtpPacketizer {
public:
    using PacketSink = void (*)(void* context, const uint8_t* packet, size_t length);
    static constexpr uint32_t kHeaderBytes = 12;
    RtpPacketizer();
    // Packetisation mode 0 (RFC 6184 6.2): every NAL unit goes whole into one packet, never as FU-A fragments; a
    // unit larger than the payload (which the encoder's slices do not make) is sent whole, over the packet length.
    void SetSingleNalOnly(bool on) { singleNalOnly_ = on; }
    // Sends the RTP packets of one Annex-B access unit, each at most mtu bytes (0: 1200), to sink.
    void Packetize(const uint8_t* unit, size_t length, uint64_t timeMs, uint32_t payloadType, uint32_t mtu,
                   PacketSink sink, void* context);
    // The same for NAL units already located in unit as [begin, end) byte ranges without start codes (the coder
    // knows them, which spares the scan); the last range carries the marker.
    void PacketizeNals(const uint8_t* unit, const std::vector<std::pair<size_t, size_t>>& nals, uint64_t timeMs,
                       uint32_t payloadType, uint32_t mtu, PacketSink sink, void* context);
    // Writes a compound RTCP packet (sender report, then a CNAME description) for the time nowMs; its length, 0
    // when capacity is too small.
    size_t SenderReport(uint8_t* out, size_t capacity, uint64_t nowMs) const;
    uint32_t Ssrc() const { return ssrc_; }
    // A new own SSRC (its CNAME follows) and the sequence number of the next packet.
    void SetSsrc(uint32_t ssrc);
    void SetSequence(uint16_t next) { sequence_ = next; }
    uint32_t Packets() const { return packets_; }
    uint32_t Octets() const { return octets_; }

private:
    void Header(uint8_t* p, uint32_t payloadType, bool marker, uint32_t timestamp);
    uint32_t TimestampOf(uint64_t ms) const { return timeBase_ + static_cast<uint32_t>(ms * 90); }
    void Sent(size_t payload) {
        ++packets_;
        octets_ += static_cast<uint32_t>(payload);
    }
    bool singleNalOnly_ = false;
    uint32_t ssrc_ = 0, timeBase_ = 0, packets_ = 0, octets_ = 0;
    uint16_t sequence_ = 0;
    char cname_[32] = {};
    std::vector<uint8_t> buffer_;
    std::vector<std::pair<size_t, size_t>> nals_;
};

// Keeps the coder's H.264 stream a picture for every frame when its rate control leaves frames out: Repeat writes
// an access unit that shows the last picture again (a P slice whose macroblocks are all skipped, kept as the
// reference, which is the same picture the coder refers to), and Take numbers the coder's later pictures on
// behind the repeats (frame_num, and the picture order count of type 0 by 2 a picture). It knows the streams the
// coder makes with CAVLC: Baseline or Main, progressive, one reference frame, one slice group, no weighted
// prediction, order count type 0 or 2; for any other stream Repeat declines. An IDR picture ends the renumbering.
class PictureRepeater {
public:
    // A NAL unit written anew may grow by this many bytes (emulation prevention in its header), which slices
    // limited in size must leave free.
    static constexpr uint32_t kGrowth = 4;
    // Takes one of the coder's access units (Annex-B; nals the [begin, end) ranges of its NAL units, start codes
    // excluded), renumbering its slices in place; the ranges follow.
    void Take(std::vector<uint8_t>& unit, std::vector<std::pair<size_t, size_t>>& nals);
    // Writes an access unit repeating the last picture into unit and nals; false before the first picture and for
    // a stream it does not know.
    bool Repeat(std::vector<uint8_t>& unit, std::vector<std::pair<size_t, size_t>>& nals);
    // Forgets the stream (a new coder).
    void Reset();

private:
    void ReadSps(const std::vector<uint8_t>& rbsp);
    void ReadPps(const std::vector<uint8_t>& rbsp);
    // Reads a slice's numbers and renumbers it behind the repeats: true, the NAL unit written anew into out, when
    // it changed.
    bool Renumber(const uint8_t* nal, size_t length, bool idr, std::vector<uint8_t>& out);
    bool spsKnown_ = false, ppsKnown_ = false, sliceKnown_ = false;
    int log2MaxFrameNum_ = 4, log2MaxPocLsb_ = 4;
    uint32_t pocType_ = 0, macroblocks_ = 0, ppsId_ = 0;
    bool bottomPoc_ = false, deblockingControl_ = false, redundantPicCnt_ = false;
    int refIdc_ = 3;
    uint32_t frameNum_ = 0, poc_ = 0;  // of the last picture sent
    uint32_t repeats_ = 0;             // since the last IDR picture
    std::vector<uint8_t> rbsp_;
    std::vector<std::vector<uint8_t>> rewritten_;
};

// The encoder's defaults: what a new encoder reads back before it is given settings, and what a bit rate of 0 and a
// frame rate of 0.5 or less (or above kMaxFrameRate) stand for. The H.264 profiles it takes: Baseline, Main, and
// High, which it codes as Main.
constexpr uint32_t kDefaultKbps = 1000;
constexpr float kDefaultFrameRate = 30.0f;
constexpr uint32_t kMaxFrameRate = 120;
constexpr uint32_t kProfileBaseline = 66, kProfileMain = 77, kProfileHigh = 100;

// What the coder sent against the rate: a bucket of the bits sent beyond it, counted by the pictures' times, that
// leaves frames out while it holds more than the coder's buffer (the coder holds the rate within that itself, so
// frames are left out only when they come faster than its frame rate or even its coarsest pictures cost more than a
// frame's share). Unspent rate counts for a thirtieth of a second at most, so a pause is no credit for a burst.
class RateControl {
public:
    // The part of a second of the rate the coder's buffer holds: a fifth, or two frames at a low frame rate.
    static constexpr double kBufferSeconds = 0.2;
    // The longest interval a frame counts for (Interval).
    static constexpr double kLongestInterval = 0.5;
    static double BufferSeconds(float fps) { return std::max(kBufferSeconds, fps > 0 ? 2.0 / fps : kBufferSeconds); }
    // A new stream at a rate in kbit/s and a frame rate.
    void Start(uint32_t kbps, float fps);
    // The rate changes from the next picture on.
    void SetRate(uint32_t kbps);
    // Whether to code the frame of time timeMs (the capture's milliseconds): false to leave it out, which only a
    // frame that may be left out, no key picture and not the stream's first is.
    bool Plan(uint64_t timeMs, bool key, bool mayLeaveOut);
    // The frame planned last went out as bytes.
    void Coded(size_t bytes);
    // A frame left out went as bytes all the same (a repeat of the picture before).
    void Sent(size_t bytes) { fill_ += static_cast<double>(bytes) * 8.0; }
    // Bits sent beyond the rate so far (below 0: unspent, at most a thirtieth of a second of it).
    double Overspent() const { return fill_; }
    // The seconds between the frames that come, as their times tell it (every frame planned, coded or left out),
    // smoothed over the last few and each counted for half a second at most (a stalled capture's next frame brings
    // no long interval along); 0 before the second frame. Frames of a capture that cannot keep the frame rate come
    // further apart than its frame interval: the rate is theirs all the same.
    double Interval() const { return interval_; }

private:
    double rate_ = 0;  // bits a second
    double buffer_ = kBufferSeconds;
    double fill_ = 0;
    double interval_ = 0;
    bool timed_ = false, coded_ = false;
    uint64_t lastMs_ = 0;
};

// One Annex-B access unit of an encoder or decoder (idr: it holds an IDR slice) for the recorders of that
// source; returns at once when no recorder runs.
void RecorderFeed(VIMO_V_HANDLE source, const uint8_t* unit, size_t length, bool idr);

// Frames of a capture reach a connected encoder through this (the encoder takes its own copy at once).
void EncoderFeed(VIMO_V_HANDLE encoder, const SharedFrame& frame);
// About how long until the encoder takes a new frame from its slot: 0 when it waits for one (or is not coding), at
// least 1 while a frame waits in its slot.
uint32_t EncoderWaitMs(VIMO_V_HANDLE encoder);
// Forgets encoder in every capture's connections (encoder deleted).
void CaptureDetachEncoder(VIMO_V_HANDLE encoder);

// The decoder's side of VIMO_V_Encoder_Connect: feedback and reports of decoder leave through encoder's packet
// callback, and key-frame and rate requests the decoder receives reach encoder. False for an unknown decoder.
bool DecoderConnectEncoder(VIMO_V_HANDLE decoder, VIMO_V_HANDLE encoder);
// Replaces the decoder's inbound SRTP (rtcp false) or SRTCP session (a libsrtp2 session, null: none), handing
// back the one it had for the caller to free; false for an unknown decoder.
bool DecoderSwapSession(VIMO_V_HANDLE decoder, bool rtcp, void* session, void** previous);
// Removes SRTP or SRTCP from a packet in place through a session of DecoderSwapSession: false when it fails.
bool DecoderUnprotect(void* session, bool rtcp, uint8_t* packet, int* length);
// Frees such a session.
void DecoderFreeSession(void* session);
// Forgets encoder in every decoder's link (encoder deleted).
void DecoderDetachEncoder(VIMO_V_HANDLE encoder);
// For a decoder, through a connected encoder: an RTCP packet to its packet callback (SRTCP applied when on;
// false without encoder or callback), its RTP SSRC (0 when unknown), a key frame and a TMMBR limit in kbit/s.
bool EncoderSendRtcp(VIMO_V_HANDLE encoder, const uint8_t* packet, size_t length);
uint32_t EncoderSsrc(VIMO_V_HANDLE encoder);
void EncoderRequestKeyFrame(VIMO_V_HANDLE encoder);
void EncoderAssignTmmbr(VIMO_V_HANDLE encoder, uint32_t kbps);

// H.264 over RTP from one far-end stream (RFC 6184: single NAL units, STAP-A, FU-A): packets are put in sequence
// order within a window bounded by a packet count and a time span, and rebuilt into Annex-B access units. A gap
// that the window gives up on, or a unit whose fragments do not join, is a loss: the unit is dropped whole.
class RtpDepacketizer {
public:
    struct Unit {
        std::vector<uint8_t> bytes;                    // Annex-B: each NAL unit behind a 4-byte start code
        std::vector<std::pair<size_t, size_t>> nals;   // [begin, end) of each NAL unit (start codes excluded)
        uint32_t timestamp = 0;
        bool idr = false;                              // holds an IDR slice
    };
    struct Result {
        uint32_t lost = 0;     // sequence numbers given up on, plus broken units
        uint32_t dropped = 0;  // packets refused (malformed, payload type, duplicate or too late)
        uint64_t payloadBytes = 0;
    };
    // Payload types taken (empty: any); window of reordering in packets and in 90 kHz ticks.
    void SetPayloadTypes(const std::vector<uint8_t>& types) { types_ = types; }
    void SetWindow(uint32_t packets, uint32_t ticks) {
        windowPackets_ = packets == 0 ? 1 : packets;
        windowTicks_ = ticks;
    }
    // Takes one RTP packet; completed units are appended to units.
    void Push(const uint8_t* packet, size_t length, std::vector<Unit>& units, Result& result);
    // Forgets the buffered packets and the unit being built (a restart).
    void Reset();
    // Hands a delivered unit's storage back for the units to come (spares an allocation per unit).
    void Recycle(Unit&& unit);
    uint32_t SenderSsrc() const { return ssrc_; }
    uint32_t HighestSequence() const { return started_ ? next_ - 1 : 0; }
    uint32_t Received() const { return received_; }

private:
    void Take(const uint8_t* packet, size_t length, std::vector<Unit>& units, Result& result);
    void Finish(std::vector<Unit>& units, Result& result);
    void AddNal(const uint8_t* data, size_t length);
    void ExtendNal(const uint8_t* data, size_t length);  // the last NAL unit's next fragment
    std::vector<uint8_t> types_;
    uint32_t windowPackets_ = 64, windowTicks_ = 90 * 2500;
    bool started_ = false;
    uint32_t next_ = 0;  // extended sequence number expected next
    uint32_t ssrc_ = 0, received_ = 0;
    std::map<uint32_t, std::vector<uint8_t>> pending_;
    Unit unit_, spare_;
    bool building_ = false, broken_ = false, inFragment_ = false;
    bool skipping_ = false;  // dropping the rest of a unit that lost a packet
    uint32_t skipTs_ = 0;
};

// ioctl retried while interrupted.
int Ioctl(int fd, unsigned long request, void* arg);

// A V4L2 camera streaming YUYV or UYVY through memory-mapped buffers, converted to I420.
class CameraStream {
public:
    // Opens node at the nearest size the device offers and the frame rate; null when it cannot stream.
    static std::unique_ptr<CameraStream> Open(const std::string& node, uint32_t width, uint32_t height,
                                              uint32_t rate);
    // Waits up to timeout_ms for the next frame; false on time-out or error.
    bool Read(I420Frame& frame, int timeout_ms);
    ~CameraStream();

private:
    CameraStream() = default;
    int fd_ = -1;
    uint32_t width_ = 0, height_ = 0, fourcc_ = 0, bytesPerLine_ = 0;
    std::vector<std::pair<void*, size_t>> buffers_;
};

// The cameras present now: from the script named by VIMO_VIDEO_CAMERA_SCRIPT when it is set, else the V4L2
// devices /dev/video* that capture video.
std::vector<Camera> ListCameras();
// The script format, for its reader and its tests: one camera a line, "name|unique id|WxH@fps[/type],...";
// blank lines and lines starting with '#' are skipped, malformed capabilities are skipped.
std::vector<Camera> ParseCameraScript(const std::string& text);

// Starts and stops the thread that watches for cameras coming and going (message 100 for each).
void CameraWatchStart();
void CameraWatchStop();

}  // namespace vimo
