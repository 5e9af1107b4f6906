// Ciphertext comes from peers (the control channel's AES-256-CBC frames, sealed data): any bytes must decrypt or
// be refused cleanly, in one call or in pieces, and the pieces must agree with the one-shot result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"

namespace {

// Drives the decryption entry points with arbitrary bytes under a fixed key and IV, and aborts
// when a result breaks a rule. The first two input bytes pick the algorithm and the piece length,
// and the rest is ciphertext. CBC, ECB and CFB go through streaming, which compares one-shot and
// piecewise decryption; CCM and GCM run as a single AEAD call.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void streaming(uint32_t alg, uint32_t ivLength, const uint8_t* in, size_t size, size_t piece) {
    // The 32 spare bytes leave room beyond the input length and keep data() usable when size is 0.
    std::vector<uint8_t> whole(size + 32);
    uint32_t wholeLength = 0;
    const uint32_t wholeCode = CRYPT_decrypt(alg, kKey, CRYPT_SYM_keyLen(alg), ivLength != 0 ? kIv : nullptr,
                                             ivLength, in, static_cast<uint32_t>(size), whole.data(), &wholeLength);
    void* ctx = nullptr;
    if (CRYPT_decryptInit(&ctx, alg, kKey, CRYPT_SYM_keyLen(alg), ivLength != 0 ? kIv : nullptr, ivLength) != 0) {
        std::abort();
    }
    std::vector<uint8_t> out(size + 32);
    size_t written = 0;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        uint32_t got = 0;
        // Update must accept any bytes; a refusal may come from the final call alone.
        if (CRYPT_decryptUpdate(ctx, in + at, static_cast<uint32_t>(n), out.data() + written, &got) != 0) {
            std::abort();
        }
        written += got;
    }
    uint32_t got = 0;
    const uint32_t code = CRYPT_decryptFinal(&ctx, out.data() + written, &got);
    // The final call must clear the context pointer, even on failure. Codes are compared for
    // non-empty input only.
    if (ctx != nullptr || (size != 0 && code != wholeCode)) {
        std::abort();
    }
    if (code == 0 && size != 0 &&
        (written + got != wholeLength || std::memcmp(out.data(), whole.data(), wholeLength) != 0)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint8_t selector = data[0];
    // Gives 1 to 37, so the loop in streaming always advances and pieces fall on both sides of the
    // block size.
    const size_t piece = 1 + data[1] % 37;
    data += 2;
    size -= 2;
    switch (selector % 4) {
        case 0:
            streaming(0x10000 | CID_AES256_CBC, 16, data, size, piece);
            break;
        case 1:
            streaming(0x00000 | CID_AES128_ECB, 0, data, size, piece);
            break;
        case 2:
            streaming(0x10000 | CID_DES_EDE3_CFB, 8, data, size, piece);
            break;
        default: {
            // CCM and GCM: the last 16 bytes (or fewer) are the tag.
            const bool ccm = (selector & 0x10) != 0;
            CRYPT_SESSION_INIT_S init{ccm ? CID_AES128_CCM : CID_AES128_GCM, 1, kKey, 16};
            CRYPT_AEAD_CTX_S* session = nullptr;
            if (CRYPT_aeadInitSession(&session, &init, nullptr) != 0) {
                std::abort();
            }
            // The top three bits choose the sizes: selector 0x73 gives 3, hence a 10-byte tag here
            // and a 10-byte nonce below.
            const uint32_t tagLength = ccm ? 4 + 2 * ((selector >> 5) % 7) : 16;
            std::vector<uint8_t> tag(16, 0);
            std::vector<uint8_t> out(size + 16);
            uint64_t outLength = 0;
            const CRYPT_AEAD_OP_S op{session, 0, kIv, ccm ? 7u + (selector >> 5) % 7 : 12u, nullptr, 0};
            const uint32_t code =
                CRYPT_aeadOp(&op, size != 0 ? data : tag.data(), size, out.data(), &outLength, tag.data(), tagLength);
            if (code == 0 && outLength > size) {
                std::abort();
            }
            CRYPT_aeadRemoveSession(session);
            break;
        }
    }
    return 0;
}
