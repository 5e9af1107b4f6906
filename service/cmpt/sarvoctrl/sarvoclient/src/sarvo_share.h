#ifndef SARVOCLIENT_SARVO_SHARE_H
#define SARVOCLIENT_SARVO_SHARE_H
// The share upload: the encoder hook's frame queue and the system sound's queue, drained by the codec send thread
// into one HTTPS request at a time on the data connection (action WEB_RequestSubmitSarvoAux).
#include <atomic>
#include <cstdint>

#include "sarvo_media.h"

constexpr uint32_t SARVO_SHARE_QUEUE_SLOTS = 5;
// The sound queue's slots: 1.44 s of 60 ms blocks, room for the most a block is held for its picture (1 s).
constexpr uint32_t SARVO_SHARE_SOUND_SLOTS = 24;
// The marker in front of every sound block (0xAABBCCDD stored little-endian: DD CC BB AA).
constexpr uint32_t SARVO_AUDIO_MARKER = 0xAABBCCDDu;
constexpr uint32_t SARVO_AUDIO_MARKER_LEN = 4;
// Drops in a row (request not handed over in time) and refusals in a row after which the connection closes.
constexpr uint32_t SARVO_SHARE_MAX_TIMEOUTS = 30;
constexpr uint32_t SARVO_SHARE_MAX_LOST = 31;

// ---- Encoder hook and queues ----
// The encoder hook (the media service's encoder thread): copies the frame into the queue, waiting while two frames
// wait; the time stamp is the fifth u32 of param, the picture's capture time (0: not known) the fourth. 0 (also for no data, and for a frame dropped because the send
// thread stops), 1 for a null param.
int32_t SubmitDataFun(const uint8_t* data, uint32_t len, tagSarvoCM_S_ENC_HOOK_PARAM* param, void* user);
// Queue operations: 0, or 1 when the frame was dropped (full queue, lock not taken within 3 s, no memory).
uint32_t InsertCodecDataToQueue(const uint8_t* data, uint32_t len, uint32_t timeStamp);
uint32_t FindEmptyCodecDataQueue();
void FreeFirstQueueData();
uint32_t InsertAudioDataToQueue(const uint8_t* data, uint32_t len, uint32_t timeStamp);
uint32_t FindEmptyAudioDataQueue();
void FreeAudioFirstQueueData();
// System sound (the caller's thread): queues the block (60 ms of sound whose first frame played at playedMs, steady
// clock; 0: not known, when it played is taken from this call) with its marker once the first video frame of the
// connection went out, waiting while the queue is full. 0 (also when refused before the first frame or after the
// share's stop, or for no data), 1 when not connected. When the pictures tell their capture time, the block is held
// until a picture captured after its sound has gone out (one captured during it: about half a picture interval
// after that one), or on a still screen for the recent pictures' lag from capture to hand-over and 50 ms more (1 s
// at most), so that the sound goes out with its picture; the stop's drain ends every hold. A block whose turn to be
// sent comes more than 200 ms after its hold ended is dropped then, counted in the share's summary: a live share
// never lets its sound fall behind its picture.
uint32_t AudioDataSendToServerByHttp(const uint8_t* data, uint32_t len, uint64_t playedMs = 0);

// ---- Codec send thread ----
// One pass: the head frame, then the head sound block; with both queues empty, waits until an item is queued or
// sending is no longer 1 (told by SarvoShareSetRunning).
void HttpsCodecDataSendThread(const std::atomic<uint32_t>& sending);
// The hook and the sound insert stop waiting once this is not set; clearing it also wakes the idle send thread.
void SarvoShareSetRunning(bool running);
bool SarvoShareRunning();
// One request: 0 when handed to the HTTPS client (or nothing to send), 1 or the HTTPS client's code otherwise.
uint32_t SendDataToServerByHttps(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t isSound);
// The same on the USB dongle path (its own counters).
uint32_t SendDataToServerByHttpsKey(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t isSound);

// ---- Connection state ----
// The data client's send-complete callback (socket thread): true when it completed an upload, whose semaphore is
// then posted (and the USB time-out count cleared on the USB path).
bool SarvoShareSendDone();
// Number of the next video frame; 0 after a close, an interrupted data connection or a closed encoder.
uint32_t SarvoShareFrameNo();
// The share's end (as the frame number goes back to 0): what it sent since its last minute summary is logged.
void SarvoShareClearFrameNo();
// A new connection (main thread): the semaphore back to 1, counters and frame number 0, as at a share's end; its
// uploads are taken.
void SarvoShareResetConnection();
// A share begins (its request, its encoder's opening): its uploads are taken.
void SarvoShareBegin();
// A share ends (its stop, the terminal's, the connection's close): nothing it queued, and nothing its encoder and
// its sound hand over later, is sent; uploads are refused until the next share begins. Waits for a request being
// handed over.
void SarvoShareEnd();
// Before the user's stop goes out: waits for what played at the stop to come from the capture (tailMs; while the
// sound tells when it played, until the sound up to the stop has come, twice tailMs at most), then until nothing
// is queued or being handed over and every request has its answer (the terminal has read every upload), boundMs
// at most in all. False when the bound came first or the data connection is gone.
bool SarvoShareDrain(uint32_t tailMs, uint32_t boundMs);
// The start of the close procedure (main thread, status already "disconnecting"): waits for a request being handed
// over, then resets as for a new connection.
void SarvoShareOnClose();
// How long a request waits for the previous one to be sent (1,000 ms); for tests.
void SarvoShareSetSendWaitMs(uint32_t ms);
// How often a share's summary is logged (60,000 ms); for tests.
void SarvoShareSetSummaryMs(uint32_t ms);
// How long a sound block may wait for its turn once its hold is over (200 ms); for tests.
void SarvoShareSetMostSoundWaitMs(uint32_t ms);

// ---- Share messages of the terminal (control receive thread) and message 43 (main thread) ----
// 21004 arriving for the first time in a share: starts the encoder on the codec information (a 1-byte payload is
// the terminal's refusal); a newer terminal then asks for the share (20005). Failures close the connection with
// event 6 (1, 8, the refusal's byte or the failing code) or event 3 (7).
void MsgProcSubmitData(const uint8_t* data, uint32_t len);
// 21008 or a repeated 21004: a pure bandwidth change updates the open channel, anything else closes and reopens
// the encoder. Failures close the connection with event 3 carrying 7.
void MsgProcStartEncode(const uint8_t* data, uint32_t len);
// Sends 20005 and marks the share request pending; in connect-but-not-send mode opens the encoder. 0, or the code
// reported with event 10.
uint32_t SarvoClientShareData();
// Test seam: called on the requesting thread once 20005 went out (nullptr: none).
void SarvoShareSetRequestSentHook(void (*hook)());
void MsgProcSendIFrameReq();
void MsgProcFlowCtrl(uint32_t rate);
void MsgProcChangeFrameCode(uint32_t frameRate, uint32_t rate);
void MsgProcChangeMTU(uint32_t mtu);
// 31003: the terminal closed the encoder (closed here too in connect-but-not-send mode; frame number 0). With shared,
// the share ends (status 4, event 8 with 1); without, nothing was shared and nothing is reported.
void MsgProcCloseEncoder(bool shared);
// 21010 with an error, the terminal's refusal of the share request: in connect-but-not-send mode the encoder opened
// for the request closes (frame number 0).
void MsgProcShareRefused();
// Message 43: the encoder takes the new screen size; on success the policy's parameters go to the terminal.
void MainThreadUpdateEncoderResolution();

#endif
