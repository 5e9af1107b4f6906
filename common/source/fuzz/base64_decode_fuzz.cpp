// SEC_decodeBase64 reads PEM text from files and peers: any bytes must decode or be refused cleanly, and what
// decodes must encode back to text that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sec_common.h"
#include "sec_sys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t length = 0;
    uint8_t* decoded = SEC_decodeBase64(text.c_str(), &length);
    if (decoded == nullptr) {
        return 0;
    }
    char* again = SEC_encodeBase64(decoded, length);
    if (again == nullptr) {
        std::abort();
    }
    uint32_t roundLength = 0;
    uint8_t* round = SEC_decodeBase64(again, &roundLength);
    if (round == nullptr || roundLength != length || std::memcmp(round, decoded, length) != 0) {
        std::abort();
    }
    tamsec_free(round);
    tamsec_free(again);
    tamsec_free(decoded);
    return 0;
}
