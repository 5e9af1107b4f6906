#ifndef SARVOCLIENT_SARVO_AUDIO_H
#define SARVOCLIENT_SARVO_AUDIO_H
// The audio process's link to its main process (module type 1): one TCP connection with a heartbeat, the frames
// the main process sends and the answers to them.
#include <cstddef>
#include <cstdint>

#include "sarvoclient/kelto_sarvo_client.h"

// Link messages.
enum SarvoAudioLinkMsg : uint16_t {
    SARVO_TCP_CLT2SRV_ICP_HEART = 35001,
    SARVO_TCP_CLT2SRV_ICP_CONNECT = 35002,
    SARVO_TCP_CLT2SRV_ICP_LOCAL_ADDR = 35003,
    SARVO_TCP_CLT2SRV_ICP_DEVICE_OP_RESULT = 35004,
    SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT = 35005,
    SARVO_TCP_SRV2CLT_ICP_HEART = 36001,
    SARVO_TCP_SRV2CLT_ICP_CONNECT_RESULT = 36002,
    SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_PARAM = 36003,
    SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP = 36004,
    SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_OP = 36005,
    SARVO_TCP_SRV2CLT_ICP_AUDIO_CUT_BACK = 36006,
    SARVO_TCP_SRV2CLT_ICP_AUDIO_END_CALL = 36007,
};
constexpr uint32_t SARVO_ICP_DEVICE_OP_LEN = 528;
constexpr uint32_t SARVO_ICP_CHANNEL_OP_LEN = 8;
constexpr uint32_t SARVO_ICP_CHANNEL_PARAM_LEN = 256;

// The link's block, made at the start of module type 1 and freed at its end (main thread); the uninit also stops
// the audio media service, before the block goes.
uint32_t SarvoAudioInitBasicBlock();
void SarvoAudioUninitBasicBlock();
// Message 40: connects to the main process (numeric address), starts the heartbeat and the receive thread and
// sends 35002. 0, or 1 on any failure (logged).
uint32_t SarvoAudioConnectMainProcess(const tagSARVO_S_CONNECT_INFO* info);
// Message 46 in module type 1: heartbeat, receive thread and socket go; the block stays. 0, 1 without block.
uint32_t SarvoAudioDisconnectMainProcess();
// Stops and joins the receive thread.
void SarvoCltCtrlRecvTcpThreadKill();
// Sends one link frame ("dddd", id, 0, length, payload): 0, or 1 for no socket or a send that did not complete.
uint32_t sarvoCltCtrlSendTcpMsg(uint32_t id, int sock, uint32_t len, const void* payload);
// Feeds received link bytes: whole frames are handled, a split frame waits for the rest. The number of units that
// could not be read (a bad magic or an oversized frame drops what is pending).
uint32_t SarvoAudioLinkFeed(const uint8_t* bytes, size_t len);
// The heartbeat period (5,000 ms); for tests, before a connection.
void SarvoAudioSetHeartbeatPeriod(uint32_t ms);
// The main process's device operation on a 528-byte record (36004: is_set, device name, op, value, file name,
// play handle; set ops 0-9, get ops 0-7 write the value, op 8 the play handle): 0, 18 for another length, 1 when the
// media service has no audio capabilities or for an unsupported op, else the media service's code. The names are
// read terminated inside their fields.
uint32_t SarvoCM_AudioOperateDev(uint8_t* record, uint32_t len);
// Channel gain on an 8-byte record (36005: is_set, gain): set gives the session's output gain / 100 to the media
// service (kept only on success); get writes the kept gain. 0, 18 for another length, or the media service's code.
uint32_t SarvoCM_AudioChannelDevOp(uint8_t* record, uint32_t len);
// Selects the microphone (device_type 0) or speaker (1) whose name equals the record's: 0, 1 (no audio capabilities,
// no such device, another type), 18 for null, or the media service's code.
uint32_t SarvoCM_SetAudioDevIndex(const tagSARVO_S_AUDIO_DEVICE* device);
// Applies a device choice and reports it with event 18 (the result and the record).
uint32_t SarvoAudioDeviceSetting(const tagSARVO_S_AUDIO_DEVICE* device);
// The id the main process gave this link (36002), 0 before.
uint32_t SarvoAudioSubProcessId();

#endif
