// Arbitrary texts through the HTTPS front end's command handler. The transfer starts are replaced here by ones
// that refuse at once (as a client without its TLS layer does), so that no input reaches the network.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../../../common/front_service.h"
#include "qen_http_transfer.h"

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
    const std::string text(reinterpret_cast<const char*>(data), size);
    front::HandleText(text.c_str());
    return 0;
}
