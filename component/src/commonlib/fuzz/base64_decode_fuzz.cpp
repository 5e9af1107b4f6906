// Decodes arbitrary text as Base64 and encodes the bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "commonlib/qen_base64.h"

// Aborts when a decode that gives no buffer still reports a length; decoded bytes are encoded
// again and both results released.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The cap keeps the cast of size to int exact.
    if (size > 1 << 20) {
        return 0;
    }
    unsigned char* bytes = nullptr;
    const int n = QEN_BASE64Decode(reinterpret_cast<const char*>(data), static_cast<int>(size), &bytes);
    if (bytes != nullptr) {
        char* text = nullptr;
        QEN_BASE64Encode(bytes, n, &text);
        QEN_BASE64Free(&text);
    } else if (n != 0) {
        std::abort();
    }
    QEN_BASE64Free(&bytes);
    return 0;
}
