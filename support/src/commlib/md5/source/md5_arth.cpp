// MD5 as in RFC 1321: the same padding and the same context layout as the reference code, around the one
// compression function of the tree (md5block).
#include <cstring>

#include "md5block/md5_block.h"
#include "publiclib/zorp_md5.h"

namespace {

// Gathers message bytes into 64-byte blocks for md5block::Compress and writes the final state out
// as a 16-byte digest. Init comes first, then Update as often as needed, then Final, which sends
// this padding and the message length through Update as well. The bit count in the context also
// tells how full the buffer is.
constexpr uint8_t kPadding[64] = {0x80};

}  // namespace

extern "C" void ZORP_MD5_Init(ZORP_MD5_CTX* context) {
    if (context == nullptr) {
        return;
    }
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

extern "C" void ZORP_MD5_Update(ZORP_MD5_CTX* context, const void* data, uint32_t length) {
    if (context == nullptr || (data == nullptr && length != 0)) {
        return;
    }
    const auto* input = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the buffer. With 60 waiting and 100 arriving, 4 complete the
    // buffer, 64 are compressed straight from the input and 32 are kept for the next call.
    uint32_t index = (context->count[0] >> 3) & 0x3Fu;
    uint32_t bitsLow = length << 3;
    context->count[0] += bitsLow;
    // A sum below the amount added has wrapped, so one is carried into the high word.
    if (context->count[0] < bitsLow) {
        ++context->count[1];
    }
    context->count[1] += length >> 29;

    uint32_t partLen = 64 - index;
    uint32_t i = 0;
    if (length >= partLen) {
        std::memcpy(&context->buffer[index], input, partLen);
        md5block::Compress(context->state, context->buffer, 1);
        for (i = partLen; i + 63 < length; i += 64) {
            md5block::Compress(context->state, &input[i], 1);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(&context->buffer[index], &input[i], length - i);
    }
}

extern "C" void ZORP_MD5_Final(uint8_t digest[16], ZORP_MD5_CTX* context) {
    if (context == nullptr) {
        return;
    }
    // Saved before padding, because Update counts the padding too.
    uint8_t bits[8];
    for (int i = 0; i < 8; ++i) {
        bits[i] = static_cast<uint8_t>(context->count[i / 4] >> (8 * (i % 4)));
    }
    uint32_t index = (context->count[0] >> 3) & 0x3Fu;
    // Leaves exactly 8 bytes for the length: 55 waiting bytes take 1 byte of padding, 56 take 64.
    uint32_t padLen = (index < 56) ? (56 - index) : (120 - index);
    ZORP_MD5_Update(context, kPadding, padLen);
    ZORP_MD5_Update(context, bits, 8);
    if (digest != nullptr) {
        for (int i = 0; i < 16; ++i) {
            digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (8 * (i % 4)));
        }
    }
    // A volatile walk, so the wipe is not dropped as a dead store.
    volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(context);
    for (size_t i = 0; i < sizeof *context; ++i) {
        p[i] = 0;
    }
}
