#ifndef KELTO_CALL_VIDEO_MEDIA_LOG_H
#define KELTO_CALL_VIDEO_MEDIA_LOG_H
// The media log table of the call-video library: three logs (audio, video, video trace), each written either to
// its own Pennor file or, in callback mode, to the host's log function. Every log statement goes through
// MediaLogPrint (the MEDIA_LOG macro), which picks the path.
#include <stdint.h>

#include "pennor/Pennor.h"

typedef enum EN_MEDIA_LOG_INDEX {
    MEDIA_LOG_AUDIO = 0,        // "kelto_audio.log", tag "KeltoAudio"; kept in the table, not opened here
    MEDIA_LOG_VIDEO = 1,        // "kelto_video.log", tag "KeltoVideo"
    MEDIA_LOG_VIDEO_TRACE = 2,  // "kelto_videotrace.log", tag "KeltoVideoTrace"
} EN_MEDIA_LOG_INDEX;

// The four levels of a statement; each path writes its own number for them.
enum class MediaLogLevel { Error, Warning, Info, Debug };

// The index's open logger, host function, mode (1 callback, 0 file) and tag; null/0 for an index above 2.
Pennor* MediaLogGetHandle(uint32_t index);
LogPrintFunc MediaLogGetFunc(uint32_t index);
int32_t MediaLogGetMode(uint32_t index);
const char* MediaLogGetTag(uint32_t index);

// Switches a log on or off. On in mode 1 stores the host function (the file logger, if open, idles); on in any
// other mode opens (or reuses) the file logger at folder + "/" + the index's file name. level -1 keeps the level
// (2 at the first opening); pause -1 no change, 1 pause, other resume. 0 on success (also when the file cannot be
// opened); -1 for an index above 2 or a null or empty folder in file mode. Off pauses and forgets the logger and
// the function, keeping the mode.
int32_t MediaLogSwitch(uint32_t index, bool on, const char* folder, uint32_t max_size_kb, int32_t file_count,
                       int32_t level, int32_t pause, LogPrintFunc func, int32_t mode);
// Print level and maximum size (capped at 10240 KB) of the open logger; 0 also in callback mode; -1 for an index
// above 2 or no open logger.
int32_t MediaLogUpdateParams(uint32_t index, int32_t level, uint32_t max_size_kb);
// Flushes the index's open logger.
void MediaLogFlushLogToFile(uint32_t index);

// One log statement: the host function in callback mode, else the file logger, else nothing.
void MediaLogPrint(uint32_t index, MediaLogLevel level, const char* function, const char* file, int line,
                   const char* format, ...) __attribute__((format(printf, 6, 7)));

#define MEDIA_LOG(index, level, ...) MediaLogPrint((index), (level), __FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)

#endif
