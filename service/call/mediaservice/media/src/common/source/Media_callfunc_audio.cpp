// The audio engine library's entry points and their table.
#include "Media_callfunc.h"

MEDIA_ENGINE_TABLE(MEDIA_AUDIO_ENGINE_NAMES, MediaAudioEngineLib, 132, "libkelto_call_audio.so", "MediaLoadAudio",
                   "already load Audio lib", "Audio", "load audio lib hLibAudio is %x", "load audio lib %s fail :%d.",
                   "---now load %s--- succ!")
