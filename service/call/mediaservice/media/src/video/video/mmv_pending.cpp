// Entry points whose work comes with the channel pipeline: each makes the checks of its kind and then refuses
// with 1 and an error line, so that the media service can bind every name and no caller takes a refusal for
// success.
#include "mmv_internal.h"

namespace {

int32_t NotYet(const char* function) {
    MMV_LOG_ERR("err>%s: not available in this build", function);
    return MMV_RESULT_FAIL;
}

// A channel operation: initialised, handle not null, handle listed, then refused.
int32_t ChannelPending(const char* function, MMV_HANDLE hMmv) {
    const int32_t ret = MmvCheckChannel(function, hMmv);
    return ret != MMV_RESULT_OK ? ret : NotYet(function);
}

}  // namespace

#define MMV_CHANNEL_PENDING(name, ...)                                                  \
    int32_t name(MMV_HANDLE hMmv, ##__VA_ARGS__) { return ChannelPending(#name, hMmv); }

extern "C" {

MMV_CHANNEL_PENDING(MMVAddSvcRemoteRender, tagMMVSVCRENDER*)

}  // extern "C"
