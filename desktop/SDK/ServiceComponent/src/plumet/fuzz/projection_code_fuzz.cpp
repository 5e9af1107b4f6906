// Arbitrary bytes typed as an address or projection code: the decoders never overrun, and what they give is the
// input itself or a dotted address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ConnectionMgrImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uc::model::connection::ConnectionMgrImpl manager;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string result = manager.ParserInputInfo(input);
    if (input.empty()) {
        if (!result.empty()) std::abort();
        return 0;
    }
    if (!manager.ConnectCodeMode() && result != input) std::abort();
    if (manager.ConnectCodeMode() && (result.size() < 7 || result.size() > 15)) std::abort();
    return 0;
}
