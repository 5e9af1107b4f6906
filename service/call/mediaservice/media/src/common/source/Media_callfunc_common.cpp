// The loading and binding shared by the audio and the video engine library.
#include <dlfcn.h>
#include <string.h>

#include <string>

#include "MediaServiceGlobal.h"
#include "Media_callfunc.h"
#include "kelto_os_adapter.h"
#include "ownfolder/own_folder.h"

namespace {

constexpr size_t kPathSize = 260;

#define ENGINE_LOG(lib, level, ...) MediaLogWrite((lib).function, __FILE__, __LINE__, (level), __VA_ARGS__)

int LoadFailed(const MediaEngineLib& lib) {
    ENGINE_LOG(lib, MEDIA_LOG_ERR, lib.failText, lib.fileName, ZORP_GetLastErr());
    return 1;
}

} // namespace

bool MediaEngineOwnFolder(char* folder, size_t size) {
    const std::string own = ownfolder::FolderOf(reinterpret_cast<const void*>(&MediaEngineOwnFolder));
    if (own.empty() || own.size() >= kPathSize) return false;
    return kelto_strcpy_s(folder, size, own.c_str()) == 0;
}

int MediaEngineLoadFrom(MediaEngineLib& lib, const char* folder) {
    if (lib.handle != nullptr) {
        ENGINE_LOG(lib, MEDIA_LOG_DEBUG, "%s", lib.alreadyText);
        return 0;
    }
    if (folder == nullptr || folder[0] == '\0') return LoadFailed(lib);
    ENGINE_LOG(lib, MEDIA_LOG_INFO, "%s DLL Path dladdr: %s", lib.pathPrefix, folder);
    char path[kPathSize] = {};
    if (kelto_strcpy_s(path, sizeof(path), folder) != 0 || kelto_strcat_s(path, sizeof(path), lib.fileName) != 0) {
        return LoadFailed(lib);
    }
    ENGINE_LOG(lib, MEDIA_LOG_INFO, "%s DLL Path cat: %s", lib.pathPrefix, path);
    ENGINE_LOG(lib, MEDIA_LOG_INFO, "%s DLL Path end: %s", lib.pathPrefix, path);

    void* handle = ownfolder::Open(path);
    if (handle == nullptr) return LoadFailed(lib);
    ENGINE_LOG(lib, MEDIA_LOG_INFO, lib.loadedText, static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
    lib.handle = handle;

    for (size_t i = 0; i < lib.count; ++i) {
        void* address = dlsym(handle, lib.names[i]);
        if (address == nullptr) {
            // No partial binding: a library lacking one name is not used at all.
            ENGINE_LOG(lib, MEDIA_LOG_ERR, "can not get address of function %s", lib.names[i]);
            for (size_t j = 0; j < i; ++j) *lib.slots[j] = nullptr;
            dlclose(handle);
            lib.handle = nullptr;
            return 1;
        }
        *lib.slots[i] = reinterpret_cast<MediaEngineProc>(address);
    }
    ENGINE_LOG(lib, MEDIA_LOG_DEBUG, lib.succText, lib.fileName);
    return 0;
}

int MediaEngineUnload(MediaEngineLib& lib) {
    if (lib.handle == nullptr) return 0;
    for (size_t i = 0; i < lib.count; ++i) *lib.slots[i] = nullptr;
    dlclose(lib.handle);
    lib.handle = nullptr;
    return 0;
}

namespace {

int LoadBesideSelf(MediaEngineLib& lib) {
    if (lib.handle != nullptr) return MediaEngineLoadFrom(lib, nullptr);
    char folder[kPathSize] = {};
    if (!MediaEngineOwnFolder(folder, sizeof(folder))) return LoadFailed(lib);
    return MediaEngineLoadFrom(lib, folder);
}

} // namespace

int MediaLoadAudio(void) { return LoadBesideSelf(MediaAudioEngineLib()); }
int MediaLoadVideo(void) { return LoadBesideSelf(MediaVideoEngineLib()); }
int MediaunLoadAudio(void) { return MediaEngineUnload(MediaAudioEngineLib()); }
int MediaunLoadVideo(void) { return MediaEngineUnload(MediaVideoEngineLib()); }
