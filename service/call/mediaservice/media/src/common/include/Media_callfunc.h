// The engine entry points, bound by name from the audio engine library and the call-video library that lie in the
// folder of the media service library. Each pointer is bound to the entry point of that name in the library open
// now, or null; every caller tests it first.
#pragma once

#include <stddef.h>

#include "media_engine_names.h"

// An entry point as bound; callers call it through MediaEngineCall with its real signature.
typedef void (*MediaEngineProc)(void);

template <class R, class... A>
R MediaEngineCall(MediaEngineProc proc, A... args) {
    return reinterpret_cast<R (*)(A...)>(proc)(args...);
}

#define MEDIA_ENGINE_DECLARE(name) extern MediaEngineProc pfn##name;
MEDIA_AUDIO_ENGINE_NAMES(MEDIA_ENGINE_DECLARE, MEDIA_ENGINE_DECLARE)
MEDIA_VIDEO_ENGINE_NAMES(MEDIA_ENGINE_DECLARE, MEDIA_ENGINE_DECLARE)
#undef MEDIA_ENGINE_DECLARE

// 0 when the library is loaded (now or before) and every name bound; 1 when the open or a name failed, in which
// case no pointer of that library is bound.
int MediaLoadAudio(void);
int MediaLoadVideo(void);
// Clear every pointer of that library and close it; always 0.
int MediaunLoadAudio(void);
int MediaunLoadVideo(void);

// One engine library: its handle, file name, names and pointer slots, and the texts of its log lines.
struct MediaEngineLib {
    void* handle;
    const char* fileName;
    const char* function;     // name the log lines carry
    const char* alreadyText;  // "already load Audio lib"
    const char* pathPrefix;   // "Audio" in "Audio DLL Path dladdr: %s"
    const char* loadedText;   // "load audio lib hLibAudio is %x"
    const char* failText;     // "load audio lib %s fail :%d."
    const char* succText;     // "---now load %s--- succ!"
    const char* const* names = nullptr;
    MediaEngineProc* const* slots = nullptr;
    size_t count = 0;
};

MediaEngineLib& MediaAudioEngineLib();
MediaEngineLib& MediaVideoEngineLib();

// The folder (ending in '/') of the file holding this library's code; false when it cannot be told.
bool MediaEngineOwnFolder(char* folder, size_t size);
// Loads lib from folder (ending in '/'): the work of MediaLoadAudio and MediaLoadVideo once the folder is known.
int MediaEngineLoadFrom(MediaEngineLib& lib, const char* folder);
int MediaEngineUnload(MediaEngineLib& lib);

// Defines the pointers of one engine library (LIST is its name list), its name and slot tables and accessor,
// which returns its MediaEngineLib made of them and the texts that follow.
#define MEDIA_ENGINE_DEFINE_PFN(name) MediaEngineProc pfn##name = nullptr;
#define MEDIA_ENGINE_NAME_TEXT(name) #name,
#define MEDIA_ENGINE_SLOT(name) &pfn##name,
#define MEDIA_ENGINE_TABLE(LIST, accessor, count, ...)                                                        \
    LIST(MEDIA_ENGINE_DEFINE_PFN, MEDIA_ENGINE_DEFINE_PFN)                                                     \
    namespace {                                                                                                \
    const char* const kNames[] = {LIST(MEDIA_ENGINE_NAME_TEXT, MEDIA_ENGINE_NAME_TEXT)};                       \
    MediaEngineProc* const kSlots[] = {LIST(MEDIA_ENGINE_SLOT, MEDIA_ENGINE_SLOT)};                            \
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == (count), "entry point count of " #accessor);           \
    }                                                                                                          \
    MediaEngineLib& accessor() {                                                                               \
        static MediaEngineLib lib{nullptr, __VA_ARGS__, kNames, kSlots, (count)};                              \
        return lib;                                                                                            \
    }
