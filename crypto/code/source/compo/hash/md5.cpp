// MD5 (RFC 1321) and its class.
#include "hash_internal.h"

using namespace tamsec_hash;

namespace {

const uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
const unsigned S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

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
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = loadLe32(data + 4 * i);
        }
        uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int k;
            int round = i / 16;
            if (round == 0) {
                f = (b & c) | (~b & d);
                k = i;
            } else if (round == 1) {
                f = (d & b) | (~d & c);
                k = (5 * i + 1) % 16;
            } else if (round == 2) {
                f = b ^ c ^ d;
                k = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                k = (7 * i) % 16;
            }
            uint32_t next = b + rotl32(a + f + T[i] + x[k], S[round][i % 4]);
            a = d;
            d = c;
            c = b;
            b = next;
        }
        chain[0] += a;
        chain[1] += b;
        chain[2] += c;
        chain[3] += d;
        tamsec_cleanseData(x, sizeof(x));
    }
}

void tamsec_MD5_Transform__(uint32_t* chain, const uint8_t* block) {
    tamsec_md5_block_data_order(chain, block, 1);
}

void tamsecMd5_ctor(tamsecMd5* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecMd5VTABLE;
    self->A = 0x67452301;
    self->B = 0xefcdab89;
    self->C = 0x98badcfe;
    self->D = 0x10325476;
}

}  // extern "C"
