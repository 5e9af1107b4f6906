// What the session's source files share: the running service's adapters and the masking of addresses in logs.
#pragma once

#include <string>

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

} // namespace media_session
