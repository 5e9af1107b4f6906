// Feeds arbitrary header lines to the response-header callback of a live block, in each of the states whose
// rules differ (plain, 401 with a configured user, 302), and checks it never accepts more than a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http_manager_internal.h"

namespace {

tagHTTP_SESSION_CB* liveBlock() {
    static tagHTTP_SESSION_CB* block = [] {
        uint32_t handle = 0;
        HTTP_ManagerInit(1, 0);
        HTTP_AllocSessionCB(nullptr, 0, 0, &handle);
        const HTTP_AUTH_S auth{"user", "password", nullptr};
        HTTP_SessionCBDupAuth(handle, 1, &auth);
        HTTP_SessionCBAddHead(handle, "Authorization", "Basic x");
        return &g_pstHttpSessionCBHead[handle];
    }();
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    tagHTTP_SESSION_CB* block = liveBlock();
    static const uint32_t kStates[] = {0, 200, 302, 401};
    http_FreeSessionCBRespData(&block->stRsp);
    block->stRsp.uiStatusCode = kStates[data[0] % 4];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t at = 0; at < input.size();) {
        size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1;
        // An exact-size heap copy, so that a read past the line is caught.
        const size_t length = end - at;
        char* line = static_cast<char*>(std::malloc(length));
        std::memcpy(line, input.data() + at, length);
        const size_t accepted = http_RspCallBackWriteHead(line, 1, length, block);
        std::free(line);
        if (accepted != 0 && accepted != length) {
            std::abort();
        }
        at = end;
    }
    http_FreeSessionCBRespData(&block->stRsp);
    return 0;
}
