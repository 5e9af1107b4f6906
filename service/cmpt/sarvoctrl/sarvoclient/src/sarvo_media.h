#ifndef SARVOCLIENT_SARVO_MEDIA_H
#define SARVOCLIENT_SARVO_MEDIA_H
// The media adapter: the projection client's only user of the media service. One control block per process holds
// the host's four callbacks, the local capabilities, the terminal's codec information, the share channel's
// parameters and the encoder state; in the audio process (module type 1) the same block describes the audio
// channel both ways.
//
// Threads: the main thread, the control receive thread (the share handlers), the codec send thread
// (SarvoCM_DetectScrnResolution, which never waits for the block's lock), the media service's notify thread
// (MediaCallBackFunc) and, in module type 1, the audio link's receive thread. Every call is safe from any of them.
// Results are u32: 0 success, 1 failure unless said; a missing block gives 1 ("pstSarvoBasic null").
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "kelto_call_mediaservice.h"
#include "sarvoclient/kelto_sarvo_client.h"
#include "sarvoclient/sarvo_formats.h"

// ---- Records ----

// The terminal's codec information (80 bytes, payload of control messages 21004 and 21008), host order.
struct tagSARVOIN_S_CODEC_INFO {
    uint32_t proto;    // 1 H.263, 2 H.264
    uint32_t level;    // H.241 level value
    uint32_t profile;  // H.241 profile bits: 64 Baseline, 8 High
    uint32_t format;   // resolution format, 90 none
    uint32_t fps;
    uint32_t bw;  // kbit/s
    uint32_t insert_skip_frame;
    uint32_t enable_empty_frame;
    uint32_t reverse_ctrl;
    tagSARVO_S_DATA_CAP data_cap;
};
static_assert(sizeof(tagSARVOIN_S_CODEC_INFO) == 80, "codec information is 80 bytes");
constexpr uint32_t SARVO_CODEC_INFO_LEN = 80;

// Reads a received codec information payload: the first 80 bytes, a shorter payload read as if padded with zeros
// (logged). 0, or 18 for no payload (null or length 0; a 1-byte payload is the terminal's refusal and is the
// caller's to handle before).
uint32_t SarvoCM_ReadCodecInfo(const uint8_t* data, uint32_t len, tagSARVOIN_S_CODEC_INFO* out);

// One H.264 entry of the transport capabilities (20 bytes).
#pragma pack(push, 1)
struct tagSARVOIN_S_H264_ENTRY {
    uint8_t exists;
    uint8_t profile;  // H.241 profile bits
    uint8_t payload;
    uint8_t zero0;
    uint16_t level;  // H.241 level value
    uint16_t zero1;
    uint32_t frame_rate;
    uint8_t zero2[8];
};
// The transport local capabilities (528 bytes, payload of control message 20004), host order (little-endian
// on every target of this client).
struct tagSARVOIN_S_LOCAL_VIDEO_CAP {
    uint32_t head0;  // 30000
    uint32_t head1;  // 15
    uint8_t flags;   // bit 5
    uint8_t zero0[388];
    uint8_t ucH264Num;
    uint8_t zero1[2];
    tagSARVOIN_S_H264_ENTRY entry[4];
    uint32_t reverse_ctrl;
    tagSARVO_S_DATA_CAP data_cap;
};
#pragma pack(pop)
static_assert(sizeof(tagSARVOIN_S_H264_ENTRY) == 20, "H.264 entry is 20 bytes");
static_assert(sizeof(tagSARVOIN_S_LOCAL_VIDEO_CAP) == 528, "transport capabilities are 528 bytes");
static_assert(offsetof(tagSARVOIN_S_LOCAL_VIDEO_CAP, ucH264Num) == 397, "count at 397");
static_assert(offsetof(tagSARVOIN_S_LOCAL_VIDEO_CAP, entry) == 400, "entries at 400");
static_assert(offsetof(tagSARVOIN_S_LOCAL_VIDEO_CAP, reverse_ctrl) == 480, "reverse ctrl at 480");
static_assert(offsetof(tagSARVOIN_S_LOCAL_VIDEO_CAP, data_cap) == 484, "data cap at 484");

// The encoder hook: (encoded frame, length, hook record, user pointer) → 0 when the frame was taken; the media
// service's own send-function type, so that it is stored and called as it is.
typedef PFN_MMV_SARVO_AUX_SEND SARVO_AUX_DATA_FUNC;

// The encoding parameters of control message 20007 (ten u32 in this order; the control channel sends them
// big-endian). kind 0 real time, 1 policy.
struct tagSARVO_S_ENC_PARAMS_REPORT {
    uint32_t format;
    uint32_t frame_rate;
    uint32_t width;
    uint32_t height;
    uint32_t kind;
    uint32_t data_frame_rate;
    uint32_t data_width;
    uint32_t data_height;
    uint32_t screen_width;
    uint32_t screen_height;
};
static_assert(sizeof(tagSARVO_S_ENC_PARAMS_REPORT) == 40, "encoding parameters are 40 bytes");
constexpr uint32_t SARVO_ENC_PARAMS_REALTIME = 0;
constexpr uint32_t SARVO_ENC_PARAMS_POLICY = 1;

// The final encoder parameters (nine u32 in this order).
struct tagSARVO_S_FINAL_ENC_PARAM {
    uint32_t width;
    uint32_t height;
    uint32_t frame_rate;
    uint32_t video_proto;  // 2 H.264, 6 other
    uint32_t data_frame_rate;
    uint32_t data_width;
    uint32_t data_height;
    uint32_t screen_width;
    uint32_t screen_height;
};

// The share MTU bound and default.
constexpr uint32_t SARVO_MEDIA_MTU_MAX = 1200;

// ---- Start and end (main thread) ----

// Starts the media service (only when the client runs its own message-layer loop: audio only for module type 1,
// video and data otherwise, with MediaCallBackFunc as notify function) and the block with the defaults of the
// module type. 0, or 1 (logged) when the media service or the block could not be made.
uint32_t SarvoCM_MediaServiceInit(uint32_t moduleType);
// Closes the channel and deletes the session when there is one, ends the media service's logs and the service,
// then wipes and frees the block: nothing of the service calls back into a freed block.
uint32_t SarvoCM_MediaServiceUnInit();

// ---- Capabilities ----

// Message 39: stores the four callbacks. 1 for a null record or no block.
uint32_t SarvoCM_SetCallBackEvents(const tagSARVO_S_CALLBACK_EVENT_PROC* proc);
// Message 30: stores the record's two callbacks and its 548 bytes, converts them to the transport form and gives
// the media service the capture callback (mask 64). 1 for a null record or no block; the media service's code.
uint32_t SarvoCM_SetLocalCaps(const tagSARVO_S_LOCAL_VIDEO_CAP* caps);
// A newer terminal's share start: asks the host's user-capabilities callback for a fresh record with the
// new-terminal flag, stores and converts it, and gives the media service the capture callback. 1 without block
// or callback.
uint32_t SarvoCM_SetLocalCapsEX(uint32_t isNew);
// Gives the media service the encoder hook (mask 128). 1 for a null hook or no block; the media service's code.
uint32_t SarvoCM_RegisterSarvoAuxDataCallback(SARVO_AUX_DATA_FUNC hook);
// Copies the 528 transport bytes. 1 for a null out or no block.
uint32_t SarvoCM_GetLocalCaps(uint32_t sessId, tagSARVOIN_S_LOCAL_VIDEO_CAP* out);
// Stores the device type. 1 without block.
uint32_t SarvoCM_SetDeviceType(uint32_t type);

// ---- Sessions ----

// Creates the one media session (call protocol 3) with the channel's creation values of the module type; an
// existing session is kept and its id given. 1 for null arguments, no block or a media service failure.
uint32_t SarvoCM_CreateSession(const char* sessText, uint32_t* sessId);
// Deletes the stored session, closing its channel first; another id only logs (0). 1 when the media service
// refuses.
uint32_t SarvoCM_DeleteSession(uint32_t sessId);
// The stored media session id, 0 when none.
uint32_t SarvoCM_MediaSession();

// ---- The terminal's codec information ----

// Applies the codec information to the share channel. A bandwidth-only information (fps 0, profile 0, bw not 0)
// changes bandwidth and maximum data rate only (*isGoPolicy 0); any other runs the host's policy (*isGoPolicy 1).
// 1 for a null argument or no block.
uint32_t SarvoCM_SetCommonCaps(uint32_t sessId, uint32_t isNew, const tagSARVOIN_S_CODEC_INFO* info,
                               uint32_t* isGoPolicy);
// The final encoder parameters (message 20007 of kind 1). 1 for null out or no block. Never waits for the
// block's lock (any thread, also while the encoder is being closed).
uint32_t SarvoCM_GetFinalEncParam(tagSARVO_S_FINAL_ENC_PARAM* out);
// A copy of the channel's parameters as the adapter keeps them. 1 for null out or no block.
uint32_t SarvoCM_GetChannelParams(tagMEDIA_CHAN_PARAMS* out);
// Fills format, frame rate, width, height, the three data words (0) and the screen size of the report; kind is
// left to the caller. Format 90 when the size matches no row. Always 1 (also without block: nothing written).
uint32_t SarvoCM_GetRealTimeFrameRate(uint32_t sessId, tagSARVO_S_ENC_PARAMS_REPORT* report);

// ---- The channel ----

// Opens and starts the channel (the audio channel in module type 1): keys, packet mode, the table adjustment when
// asked, 95 % of bandwidth and maximum data rate for the share, the skip- and empty-frame items. 0 (also when
// already open), 1 when the open or the start failed (a failed start closes it again), 8 without block.
uint32_t SarvoCM_OpenChannel(uint32_t sessId, uint32_t adjust);
// Stops and closes the channel: 0 (also when not open), 1 without block, or the media service's close code (the
// channel then counts as open still).
uint32_t SarvoCM_CloseChannel(uint32_t sessId);
// True while the channel is open and started.
bool SarvoCM_IsEncOpened();
// Pushes the channel's parameters to the open channel: 0 (also when not open), 1 on failure.
uint32_t SarvoCM_UpdateChannel(uint32_t sessId);
// Runs the policy again for the current screen size and pushes the result; the block keeps the old size when the
// media service refuses (1).
uint32_t SarvoCM_UpdateEncResolution(uint32_t sessId, uint32_t adjust);
// The terminal's flow control (kbit/s): 0 when unchanged, else the update's code. 18 for a rate of 0 or one
// above SARVO_MEDIA_MAX_KBPS.
uint32_t SarvoCM_FlowControl(uint32_t sessId, uint32_t rate, uint32_t adjust);
// The terminal's frame-rate control: 0 when unchanged, else the update's code. 18 for a rate of 0 or above
// SARVO_MEDIA_MAX_FPS.
uint32_t SarvoCM_FrameControl(uint32_t sessId, uint32_t rate, uint32_t adjust);
// Stores the share MTU and passes it on while the channel is open. 1 above 1200 or without block.
uint32_t SarvoCM_MTUControl(uint32_t mtu);
// The MTU last stored (1200 by default), 0 without block.
uint32_t SarvoCM_GetMTU();
// Asks the encoder for an I-frame, at most one forwarded in the second after a forwarded one (see the source):
// 0, or the media service's code.
uint32_t SarvoCM_ForceSendIFrame(uint32_t sessId);
// Codec send thread: 1 when the host's screen size differs from the size last handed to the encoder, else 0.
// Never waits for the block's lock.
uint32_t SarvoCM_DetectScrnResolution();

// The "Video-Proto" value of the share channel: 2 while it encodes H.264, else 6. Never waits for the block's lock
// (the upload's send thread asks it per frame while the main thread may hold the lock closing the encoder).
uint32_t SarvoCM_VideoProto();

// Bounds of the terminal's flow and frame-rate requests.
constexpr uint32_t SARVO_MEDIA_MAX_KBPS = 1000000;
constexpr uint32_t SARVO_MEDIA_MAX_FPS = 240;

// ---- Other settings ----

// Message 41: the media service's second-video control with the session. 1 for a null record; its code.
uint32_t SarvoCM_SetVideoControl(uint32_t sessId, const tagSARVO_S_VIDEO_CONTROL* control);
// The hardware encoder and decoder switches (8 bytes: encoder u32, decoder u32). Always 0 (failures logged).
uint32_t SarvoCM_SetAuxHDAccelerate(const uint8_t hd[8]);
// Network adaptation of the video: the media service's result (0).
uint32_t SarvoCM_EnableNetAte(uint32_t mode);
// Stores the data encoder quality in the channel parameters. 1 without block.
uint32_t SarvoCM_SetDataEncQuality(uint32_t quality);

// The media service's notify function (its notify thread): hands audio and data events back to the service, resets
// the output device once after a playback error report, and posts a failed start of the share encoder's side to the
// main thread (message 42).
void MediaCallBackFunc(void* user, _CallBackParams* params);
// Makes SarvoCM_NotifyCallBack the media service's notify function in place of MediaCallBackFunc. 0, or 1 when
// the media service refused it.
uint32_t SarvoCM_RegisterNotifyCallback();
// A notify function that copies each event (a data event with its buffer, when it fits a message) and posts it to
// the main thread as message 42, which logs it and hands it to SarvoCM_MediaEvent. MediaCallBackFunc posts the
// share encoder's failed start this way.
void SarvoCM_NotifyCallBack(void* user, _CallBackParams* params);
// On the main thread, message 42's copy of an event: a failed start of the share encoder's side
// (MEDIA_NTF_START_ERROR of the share's session, data, send) while the encoder is open fails the share, told to the
// host as the result of its share (event 9, SARVO_E_C_EVT_SEND_DATA_RESULT, with the host's share-failed code 12),
// which stops it. Anything else is ignored.
void SarvoCM_MediaEvent(const void* data, uint32_t len);

// ---- The share encoder of a connection (main thread; the control channel's open and close of the encoder) ----

// Opens the session's channel with the conference state as table switch, starts the 500 ms frame-rate report
// timer and connects the data HTTPS client when it is not. 8 when there is no session or the channel did not
// open; the timer's or the connection's code.
uint32_t MediaOpenEncoder();
// Frees the frame-rate timer and closes the channel when the timer exists; nothing otherwise.
void MediaCloseEncoder();
// Builds and sends control message 20007 of the kind (0 real time, 1 policy); logFlag 1 writes the detail line.
// 0, 1 without block, or the send's code.
uint32_t SendEncParamsToTerminal(uint32_t kind, uint32_t logFlag);

// Message 41: connects the data HTTPS client when it is not, then the media service's video control with the
// media session. 1 for a null record; the failing step's code.
uint32_t SarvoClientSetVideoControl(const tagSARVO_S_VIDEO_CONTROL* control);
// The share upload gives its encoder hook once, at start-up; until then a share cannot start.
void SarvoCM_SetShareHook(SARVO_AUX_DATA_FUNC hook);
// Media set-up of a share: a newer terminal's share start first asks the host's capabilities again
// (SarvoCM_SetLocalCapsEX); then the encoder hook and the one media session. 0, or the failing step's code (1 when
// no hook was given).
uint32_t SarvoMediaPrepareShare(bool newTerminal);
// Sends the 528-byte transport capabilities as control message 20004: 0, or the failing step's code.
uint32_t SarvoMediaSendLocalCaps();

// ---- Audio process (module type 1) ----

constexpr uint32_t SARVO_ICP_CRYPTO_LEN = 80;
// The media service's audio RTP port range: 0, 1 for a range outside 1 to 65535 or a refused configuration.
uint32_t SarvoCM_SetIcpAudioPortRange(uint32_t startPort, uint32_t endPort);
// The local RTP address of the session's audio stream; addr's text is the hint and is replaced by the reported
// IPv4 or IPv6 address. 0, or 1.
uint32_t SarvoCM_GetIcpAudioPreUdpPort(uint32_t sessId, _MEDIA_NET_ADDR_S* addr);
// Applies a 256-byte channel record of the main process to the audio channel's parameters and keys: 0, or 1 for
// another length, an unusable remote address or port, or no session.
uint32_t SarvoCM_SetIcpAudioCaps(uint32_t sessId, uint32_t len, const uint8_t* record);

// Tests: replaces the UTC clock of the I-frame throttle (null restores the system's).
void SarvoCM_SetUtcClockForTest(time_t (*clock)(time_t*));

#endif
