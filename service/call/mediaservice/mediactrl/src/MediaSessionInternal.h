// What the session's source files share: the running service's adapters and the masking of addresses in logs.
#pragma once

#include <stdint.h>

#include <string>

#include "MediaRecords.h"
#include "kelto_call_mediaservice.h"

class CMediaSession;
class CMediaVideoParams;

class CAudio;
class CVideo;
class CMediaService;

namespace media_session {

// The service of the global record, and its adapters; null when no service runs.
CMediaService* RunningService();
CAudio* ServiceAudio();
CVideo* ServiceVideo();
CVideo* ServiceData();
// An address text as it may be logged.
std::string Masked(const std::string& text);

// The video codecs of the record's direction, as open and update store them: receive the decoder, send the
// encoder with the encrypt data rate, both the decoder and then the encoder without it.
void CopyVideoCodecsOfDirection(const CMediaSession& session, const tagMEDIA_CHAN_PARAMS& chan,
                                CMediaVideoParams& params);
// "<prefix> decode/encode, width:%u, height:%u, rate:%u" for a receive or send record.
void LogChannelFrame(const char* prefix, const tagMEDIA_CHAN_PARAMS& chan);

// A stream address an open may use: a port, a text, and not 0.0.0.0.
bool UsableAddr(const CMediaTransAddr& addr);

// Keeps a stream's remote address text and RTP port and puts them back when it goes, on every path of an open.
// With the stream's preview set on, the open meanwhile runs towards the local address and the preview is done.
class RemoteAddrKeeper {
public:
    RemoteAddrKeeper(CMediaTransAddr& remote, const CMediaTransAddr& local, uint32_t& previewState);
    ~RemoteAddrKeeper();
    RemoteAddrKeeper(const RemoteAddrKeeper&) = delete;
    RemoteAddrKeeper& operator=(const RemoteAddrKeeper&) = delete;

private:
    CMediaTransAddr& m_remote;
    std::string m_addr;
    uint16_t m_port;
};

} // namespace media_session
