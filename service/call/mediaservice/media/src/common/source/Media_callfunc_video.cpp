// The call-video library's entry points and their table.
#include "Media_callfunc.h"

MEDIA_ENGINE_TABLE(MEDIA_VIDEO_ENGINE_NAMES, MediaVideoEngineLib, 117, "libkelto_call_video.so", "MediaLoadVideo",
                   "already load Video lib", "Video", "load video lib hLibVideo is %x", "load Video lib %s fail: %d.",
                   "---now load %s lib--- succ!")
