// The tunnel manager's response reader on arbitrary received bytes: the completeness test and the parse read
// nothing past the bytes given (exact-size heap copy), and a parsed answer's body lies within them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "http_kavun_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    const char* received = bytes.empty() ? nullptr : bytes.data();
    (void)http_KavunRecvComplete(received, bytes.size());
    tagST_HTTP_RSP* rsp = nullptr;
    if (http_KavunParseResponse(received, bytes.size(), &rsp) == 0) {
        if (rsp == nullptr || rsp->ulBodyLen > size || rsp->uiStatusCode < 100 || rsp->uiStatusCode > 599) abort();
        HTTP_KavunFreeSynSendRespData(rsp);
    } else if (rsp != nullptr) {
        abort();
    }
    return 0;
}
