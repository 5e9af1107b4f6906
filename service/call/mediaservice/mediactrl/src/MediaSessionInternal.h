// What the session's source files share: the running service's adapters and the masking of addresses in logs.
#pragma once

#include <stdint.h>

#include <string>

#include "MediaRecords.h"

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
