// Any bytes as a render's start picture: the engine decodes them or refuses them, never reading past the length.
#include <string.h>

#include "vimo_video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const VIMO_V_HANDLE render = [] {
        tagMMVENGINELOGPARAMS log;
        memset(&log, 0, sizeof log);
        VIMO_V_Engine_Init(&log);
        VIMO_V_HANDLE handle = 0;
        VIMO_V_Render_Create(&handle, nullptr, 0);
        return handle;
    }();
    VIMO_V_FRAME picture{VIMO_V_FORMAT_PICTURE, 0, 0, const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
    VIMO_V_Render_SetStartImage(render, &picture);
    return 0;
}
