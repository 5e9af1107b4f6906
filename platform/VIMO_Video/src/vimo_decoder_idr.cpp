// Key-frame requests made on a decoder's behalf by its owner (a render given a new window, for instance).
#include "vimo_internal.h"

using namespace vimo;

extern "C" {

int32_t VIMO_V_Decoder_RequestIDR(VIMO_V_HANDLE hDecoder) {
    // No decoder object exists in this build yet: every handle is unknown.
    if (HandleFind(hDecoder, Kind::Decoder) == nullptr) return VIMO_V_ERR_HANDLE;
    return VIMO_V_ERR_UNSUPPORTED;
}

}  // extern "C"
