#ifndef SARVOCLIENT_SARVO_MEDIA_AUDIO_H
#define SARVOCLIENT_SARVO_MEDIA_AUDIO_H
// The media adapter's audio part for the audio process (module type 1): the media service started with audio only,
// one media session and its G711A channel both ways, SRTP when the main process's crypto records enable it.
#include <cstdint>

#include "kelto_call_mediaservice.h"

constexpr uint32_t SARVO_ICP_CRYPTO_LEN = 80;

// MEDIA_Init with audio only: 0, or 1 when the media service did not start (logged).
uint32_t SarvoCM_AudioServiceInit();
// Closes the channel, deletes the session and stops the media service; nothing calls back afterwards.
void SarvoCM_AudioServiceUninit();
// The media service's audio RTP port range: 0, 1 for a range outside 1 to 65535 or a refused configuration.
uint32_t SarvoCM_SetIcpAudioPortRange(uint32_t startPort, uint32_t endPort);
// Creates the one media session (call protocol 3) with the audio channel's creation values (audio, both ways,
// 64 kbit/s, protocol 1, payload type 8, 20 ms, 8 kHz, "G711A"); an existing session is kept and its id given.
// 0, or 1 (null arguments, media service failure).
uint32_t SarvoCM_CreateSession(const char* sessText, uint32_t* sessId);
// Deletes the stored session (0; another id only logs); 1 when the media service refuses.
uint32_t SarvoCM_DeleteSession(uint32_t sessId);
// The local RTP address of the session's audio stream; addr's text is the hint and is replaced by the reported
// IPv4 or IPv6 address. 0, or 1.
uint32_t SarvoCM_GetIcpAudioPreUdpPort(uint32_t sessId, _MEDIA_NET_ADDR_S* addr);
// Applies a 256-byte channel record of the main process to the audio channel's parameters: 0, or 1 for another
// length, an unusable remote address or port.
uint32_t SarvoCM_SetIcpAudioCaps(uint32_t sessId, uint32_t len, const uint8_t* record);
// Opens and starts the audio channel with its keys: 0, 1 (a failed start closes it again), 8 without session.
uint32_t SarvoCM_OpenAudioChannel();
// Stops and closes it: 0 (also when it was not open), or the media service's code.
uint32_t SarvoCM_CloseAudioChannel();
bool SarvoCM_AudioChannelOpen();
// The stored media session id, 0 when none.
uint32_t SarvoCM_AudioSession();

#endif
