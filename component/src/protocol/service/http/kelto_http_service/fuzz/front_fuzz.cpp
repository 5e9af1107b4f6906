// Arbitrary texts through the HTTPS front end's command handler. The transfer starts are replaced here by ones
// that refuse at once (as a client without its TLS layer does), so that no input reaches the network; the system
// CA folder setting names an empty folder, so a command without a verify mode does not load the system's CAs on
// every run.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "../../../common/front_service.h"
#include "qen_http_transfer.h"
#include "testkit/fuzz_scratch.h"

extern "C" uint32_t QEN_HTTP_ClientStartDownload2(uint32_t*, const char*, const char*, uint32_t, uint32_t, uint32_t,
                                                  const char*, const char*, QEN_HTTP_TRANS_CALLBACK, uintptr_t,
                                                  QEN_HTTP_TRANS_PARA*)
{
    return QEN_HTTP_ERR_TLS_NOT_INIT;
}

extern "C" uint32_t QEN_HTTP_ClientStartUpload2(uint32_t*, const char*, const uint8_t*, uint32_t, const char*,
                                                uint32_t, const char*, const char*, QEN_HTTP_TRANS_CALLBACK,
                                                uintptr_t, QEN_HTTP_TRANS_PARA*)
{
    return QEN_HTTP_ERR_TLS_NOT_INIT;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        static const velkaro::testkit::FuzzScratchFolder folder("kelto_https_front_fuzz");
        return !folder.path.empty() && setenv("KELTO_HTTPS_SYSTEM_CA_DIR", folder.path.c_str(), 1) == 0;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    front::HandleText(text.c_str());
    return 0;
}
