// Decrypts arbitrary input with every cipher of the table: the first byte picks the index, the key and IV are
// fixed, the rest is the ciphertext (as the control channel decrypts what a terminal sends).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "commonlib/kelto_crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    const uint32_t index = data[0] % 4;
    static const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const uint32_t inLength = static_cast<uint32_t>(size - 1);
    std::vector<uint8_t> out(inLength + 1);
    uint32_t outLength = 0;
    const uint32_t rc = KELTO_CPYPT_Decrypt(index, key, KELTO_CRYPT_GetkeyLen(index), iv, KELTO_CRYPT_GetivLen(index),
                                            data + 1, inLength, out.data(), &outLength);
    if (rc == 0 && outLength > inLength) {
        std::abort();
    }
    return 0;
}
