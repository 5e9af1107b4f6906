// Hexadecimal text into SEC_BIGINT_S: any text either converts or is refused, and a conversion round-trips.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sec_bigint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first NUL, as a caller's C string
    SEC_BIGINT_S value{};
    if (SEC_cvtToBigInt(text.c_str(), &value) != 0) {
        return 0;
    }
    if (value.uiLength == 0 || value.uiLength > SEC_BIGINT_MAX_LEN) {
        __builtin_trap();
    }
    uint32_t words[TAMSEC_BN_MAX_DIGITS];
    SEC_BIGINT_S back{};
    crypt_cvtOcts(&value, words, sizeof(words));
    crypt_cvtInt(&back, words, sizeof(words));
    if (SEC_cmpBigInt(&value, &back) != 0) {
        __builtin_trap();
    }
    return 0;
}
