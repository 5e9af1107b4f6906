// MD5 (RFC 1321) and its class.
#include "hash_internal.h"

#include "md5block/md5_block.h"

using namespace tamsec_hash;

namespace {

// Collects message bytes into 64-byte blocks and folds each block into the four chaining words
// that start at A. Between calls num counts the bytes waiting in data, 0 to 63, while Nl and Nh
// hold the message length in bits. hash pads and finishes in place without restoring the start
// values, so reset has to run before the next message.
uint8_t* bufferOf(tamsecMd5* m) {
    return reinterpret_cast<uint8_t*>(m->data);
}

uint32_t size(const tamsecHash*) {
    return 16;
}

int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    if (length == 0) {
        return 1;
    }
    auto* m = reinterpret_cast<tamsecMd5*>(self);
    // The shift drops the top three of the low 32 length bits; length >> 29 below adds them to Nh.
    // A sum smaller than the old Nl means a carry: with Nl 0xfffffff8 and length 1, bits becomes 0
    // and Nh goes up by one.
    uint32_t bits = m->Nl + (static_cast<uint32_t>(length) << 3);
    if (bits < m->Nl) {
        ++m->Nh;
    }
    m->Nl = bits;
    m->Nh += static_cast<uint32_t>(length >> 29);
    uint8_t* buffer = bufferOf(m);
    if (m->num != 0) {
        if (m->num + length < 64) {
            std::memcpy(buffer + m->num, data, static_cast<size_t>(length));
            m->num += static_cast<uint32_t>(length);
            return 1;
        }
        // With num 60 and length 10, fill is 4: the block completes and the other 6 bytes end up
        // at the buffer's start.
        size_t fill = 64 - m->num;
        std::memcpy(buffer + m->num, data, fill);
        tamsec_md5_block_data_order(&m->A, buffer, 1);
        std::memset(buffer, 0, 64);
        m->num = 0;
        data += fill;
        length -= fill;
    }
    size_t blocks = static_cast<size_t>(length / 64);
    if (blocks > 0) {
        tamsec_md5_block_data_order(&m->A, data, blocks);
        data += blocks * 64;
        length -= uint64_t{blocks} * 64;
    }
    if (length > 0) {
        std::memcpy(buffer, data, static_cast<size_t>(length));
        m->num = static_cast<uint32_t>(length);
    }
    return 1;
}

int hash(tamsecHash* self, uint8_t* out) {
    auto* m = reinterpret_cast<tamsecMd5*>(self);
    uint8_t* buffer = bufferOf(m);
    size_t p = m->num;
    buffer[p++] = 0x80;
    // Eight bytes must remain for the length. With num 55, p is 56 and one block is enough; with
    // num 56, p is 57, so this block is zero-filled and compressed and the length goes into a
    // second.
    if (p > 56) {
        std::memset(buffer + p, 0, 64 - p);
        tamsec_md5_block_data_order(&m->A, buffer, 1);
        p = 0;
    }
    std::memset(buffer + p, 0, 56 - p);
    storeLe32(buffer + 56, m->Nl);
    storeLe32(buffer + 60, m->Nh);
    tamsec_md5_block_data_order(&m->A, buffer, 1);
    m->num = 0;
    std::memset(buffer, 0, 64);
    storeLe32(out, m->A);
    storeLe32(out + 4, m->B);
    storeLe32(out + 8, m->C);
    storeLe32(out + 12, m->D);
    return 1;
}

void xtor(tamsecHash* self) {
    wipeState<tamsecMd5>(self);
}

int reset(tamsecHash* self) {
    tamsecMd5_ctor(reinterpret_cast<tamsecMd5*>(self));
    return 1;
}

}  // namespace

extern "C" {

const tamsecHashVTable CP_tamsecMd5VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size, append, copyState<tamsecMd5>, hash, abstractTransform, abstractFinalRaw,
    reset, abstractReserved,
};

void tamsec_md5_block_data_order(uint32_t* chain, const uint8_t* data, size_t blocks) {
    md5block::Compress(chain, data, blocks);
}

void tamsec_MD5_Transform__(uint32_t* chain, const uint8_t* block) {
    tamsec_md5_block_data_order(chain, block, 1);
}

void tamsecMd5_ctor(tamsecMd5* self) {
    // Clearing comes first because it covers vtbl too.
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecMd5VTABLE;
    self->A = 0x67452301;
    self->B = 0xefcdab89;
    self->C = 0x98badcfe;
    self->D = 0x10325476;
}

}  // extern "C"
