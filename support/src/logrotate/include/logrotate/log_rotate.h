#ifndef VELKARO_LOGROTATE_LOG_ROTATE_H
#define VELKARO_LOGROTATE_LOG_ROTATE_H
// The one rotation of the system's own log files, and the one table of every log's size limit and backups.
// Each log keeps its file names: Numbered gives "<stem>_<k><ext>" (k = 1 the newest), Dotted "<name>.<k>", Bak
// "<name>.bak".
#include <stdint.h>

#include <string>

namespace logrotate {

// Where a log rotates, and how many backups it keeps.
struct Limits {
    uint64_t maxBytes;
    unsigned backups;
};

// Every log whose limits this system chooses, by its writer (the projection client's media logs take its limits). Where a public interface takes the limits
// (Pennor_StartLog, kelto_sarvo_client_log_start, HTTP_LogInit), its caller's win; the callers here pass the
// table's. The logs that log4cpp rotates (the service component's and the Windows program's own) take their
// limits from here too; the macOS-branch program starts a new file instead of renaming one, and keeps this many.
enum class Log {
    kPennorDefault,      // a Pennor log whose caller sets no limits (its public default)
    kProjectionClient,   // the projection client's logs, as the service component starts them
    kExceptionReports,   // kelto_exception.log
    kHttpTransport,      // kelto_http.log with kelto_http_1.log, as the projection client starts it
    kBaseFramework,      // the brinx logger's files, with <name>.bak
    kVideoEngine,        // vimo_video.log with vimo_video.log.1, at this size when its caller gives none
    kAudioEngine,        // kelto_call_audio.log with kelto_call_audio.log.1, at this size when its caller gives none
    kServiceComponent,   // the service component's log4cpp logs (QorQX.log among them)
    kWindowsProgram,     // Velkaro.log of the Windows program (log4cpp)
    kMacProgram,         // Velkaro-XXXXXX.log of the macOS-branch program
};

struct LogLimits {
    Log log;
    Limits limits;
};

inline constexpr LogLimits kLogLimits[] = {
    {Log::kPennorDefault, {5120u * 1024u, 1}},
    {Log::kProjectionClient, {3072u * 1024u, 3}},
    {Log::kExceptionReports, {100000u * 1024u, 3}},
    {Log::kHttpTransport, {5u * 1024u * 1024u, 1}},
    {Log::kBaseFramework, {3u * 1024u * 1024u, 1}},
    {Log::kVideoEngine, {10u * 1024u * 1024u, 1}},
    {Log::kAudioEngine, {4096u * 1024u, 1}},
    {Log::kServiceComponent, {3u * 1024u * 1024u, 2}},
    {Log::kWindowsProgram, {2u * 1024u * 1024u, 2}},
    {Log::kMacProgram, {1024u * 1024u, 10}},
};

constexpr Limits LimitsOf(Log log) {
    for (const LogLimits& entry : kLogLimits) {
        if (entry.log == log) return entry.limits;
    }
    return {0, 0};
}

enum class Naming { Numbered, Dotted, Bak };

// Moves the closed log at path into its backups: the oldest one beyond `backups` goes, each other moves one up and
// the live file becomes the newest (Bak keeps one backup whatever `backups` says). False, and the live file where it
// was, when it cannot be moved: its writer then goes on in it rather than lose its lines.
bool Rotate(const std::string& path, unsigned backups, Naming naming);

// The name of backup k (1 the newest) of the log at path.
std::string BackupPath(const std::string& path, unsigned k, Naming naming);

}  // namespace logrotate

#endif
