// The bit reader over one RBSP (two-word cache, four-byte refills) and the Exp-Golomb readers.
#include "qor264d_common.h"

namespace qor264d {

// Strips the emulation prevention bytes in place, so payload is rewritten and end and size are the
// shorter RBSP length. A negative or zero len gives an empty stream. Both cache words start empty;
// nothing is loaded here.
void bs_init(BitStream* bs, uint8_t* payload, int32_t len) {
    if (len < 0) {
        len = 0;
    }
    const int32_t rbsp_len = len > 0 ? ebsp_to_rbsp(payload, len) : 0;
    bs->data = payload;
    bs->end = rbsp_len;
    bs->size = rbsp_len;
    bs->pos = 0;
    bs->cache = 0;
    bs->next = 0;
    bs->valid = 0;
    bs->nextValid = 0;
    bs->consumed = 0;
}

// Tops cache up to 32 valid bits if the data allows. Both words are left-justified: the top valid
// bits of cache come first in the stream, followed by the top nextValid bits of next. consumed is
// untouched, since moving bits between words reads nothing.
void bs_fill_cache(BitStream* bs) {
    const int32_t valid = bs->valid;
    bs->cache |= shr(bs->next, valid);
    // valid may be 0, which makes this a shift by 32; the built-in operator leaves that undefined
    // for a 32-bit word, hence the helpers.
    bs->next = shl(bs->next, 32 - valid);
    const int32_t t = valid + bs->nextValid;
    // With valid 10 and nextValid 24, t is 34: cache took 22 bits and next keeps 2, so no byte is
    // loaded.
    if (t >= 32) {
        bs->nextValid = t - 32;
        bs->valid = 32;
        return;
    }
    const int32_t left = bs->size - bs->pos;
    if (left >= 4) {
        const uint8_t* p = bs->data + bs->pos;
        const uint32_t w = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        bs->pos += 4;
        // Here next has been emptied into cache. With t = 12, cache takes the top 20 bits of w and
        // next keeps the other 12, which is why nextValid becomes t.
        bs->cache |= shr(w, t);
        bs->next = shl(w, 32 - t);
        bs->nextValid = t;
        bs->valid = 32;
        return;
    }
    if (left > 0) {
        const uint8_t* p = bs->data + bs->pos;
        uint32_t w = 0;
        for (int32_t i = 0; i < left; ++i) {
            w |= uint32_t{p[i]} << (24 - 8 * i);
        }
        bs->pos = bs->size;
        bs->cache |= shr(w, t);
        bs->next = shl(w, 32 - t);
        // One to three bytes remain. With t = 20 and two bytes, m is 4: cache fills and 4 bits
        // wait in next. With t = 10, m is -6 and cache ends at 26 valid bits.
        const int32_t m = t - 32 + 8 * left;
        if (m >= 0) {
            bs->valid = 32;
            bs->nextValid = m;
        } else {
            bs->valid = t + 8 * left;
            bs->nextValid = 0;
        }
        return;
    }
    bs->valid = t;
    bs->nextValid = 0;
}

// Moves to an absolute bit position by dropping both cache words and reloading from the byte that
// holds the bit. For 19, pos is 2 and consumed restarts at 16; the last 3 bits are then shifted
// out, giving 19.
void bs_seek(BitStream* bs, int64_t consumed) {
    bs->pos = static_cast<int32_t>(consumed >> 3);
    bs->cache = 0;
    bs->next = 0;
    bs->valid = 0;
    bs->nextValid = 0;
    bs->consumed = static_cast<int32_t>(consumed & ~int64_t{7});
    bs_fill_cache(bs);
    const int32_t k = static_cast<int32_t>(consumed & 7);
    if (k > 0) {
        bs->cache = shl(bs->cache, k);
        bs->valid -= k;
        bs->consumed += k;
    }
}

void bs_byte_align(BitStream* bs, int32_t fill) {
    // Bits up to the next byte boundary: 13 consumed gives 3, and 16 gives 0.
    const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(-bs->consumed) & 7u);
    if (k == 0) {
        return;
    }
    if (bs->valid < k) {
        bs_fill_cache(bs);
    }
    if (bs->valid >= k) {
        bs->consumed += k;
        bs->valid -= k;
    } else {
        bs->consumed += bs->valid;
        bs->valid = 0;
    }
    bs->cache = shl(bs->cache, k);
    if (fill == 1) {
        bs->cache |= (1u << k) - 1u;
    }
}

// Tells whether payload is left before the trailing bits. Those take at most 8 bits, a one and
// then zeros, so more than 8 unread bits always mean more data.
int32_t more_rbsp_data(BitStream* bs) {
    if (bs->end - bs->pos > 1) {
        return 1;
    }
    const int32_t r = 8 * (bs->end - bs->pos) + bs->nextValid + bs->valid;
    if (r > 8) {
        return 1;
    }
    if (r <= 0) {
        return bs->cache == 0 ? 0 : 1;
    }
    if (bs->valid < r) {
        bs_fill_cache(bs);
    }
    // With r = 5, the bits 10000 equal 1 << 4 and are only the stop bit with its padding; 10100
    // still carries data.
    const uint32_t bits = shr(bs->cache, 32 - r);
    return bits == (1u << (r - 1)) ? 0 : 1;
}

void Decode_rbsp_trailing_bits(BitStream* bs) {
    const int32_t v = bs->valid;
    uint32_t bits = 0;
    bs_read_1_bits(bs, &bits);
    if (v % 8 != 0) {
        bs_read_n_bits(bs, v % 8, &bits);
    }
}

uint32_t ue_v(BitStream* bs, uint32_t* value) {
    const uint32_t window = bs_show_bits(bs, 16);
    // Leading zeros of the 16-bit window (16 when it is all zeros).
    const int32_t b = window == 0 ? 16 : __builtin_clz(window) - 16;
    // The whole code of 2 * b + 1 bits fits in the window. For 00101, b is 2, the shift by 11
    // leaves 5, and the value is 4.
    if (b <= 7) {
        *value = (window >> (15 - 2 * b)) - 1;
        bs->consumed += 2 * b + 1;
        bs->valid -= 2 * b + 1;
        bs->cache = shl(bs->cache, 2 * b + 1);
        if (bs->valid < 0) {
            // The code ran past the data: valid is negative here, so adding it takes the overrun
            // back out of consumed.
            bs->consumed += bs->valid;
            bs->valid = 0;
            return QOR264D_ERR_STREAM;
        }
        return 0;
    }
    if (b <= 15) {
        uint32_t code = 0;
        const uint32_t rc = bs_read_n_bits(bs, 2 * b + 1, &code);
        *value = code - 1;
        return rc;
    }
    // Sixteen zeros: a code longer than 31 bits, or the end of the data.
    uint32_t skipped = 0;
    bs_read_n_bits(bs, 16, &skipped);
    *value = UINT32_MAX;
    return QOR264D_ERR_STREAM;
}

int32_t se_v(BitStream* bs) {
    uint32_t k = 0;
    if (ue_v(bs, &k) != 0 && k == UINT32_MAX) {
        return INT32_MIN;
    }
    // Odd k is positive and even k negative: 1, 2, 3, 4 become 1, -1, 2, -2. INT32_MIN cannot be
    // mistaken for a value, as the longest code ue_v accepts has 31 bits.
    const int64_t mag = (static_cast<int64_t>(k) + 1) / 2;
    return (k & 1u) ? static_cast<int32_t>(mag) : static_cast<int32_t>(-mag);
}

uint32_t se_v32bit(BitStream* bs, int32_t* value) {
    int32_t zeros = 0;
    for (;;) {
        uint32_t bit = 0;
        if (bs_read_1_bits(bs, &bit) != 0) {
            *value = 0;
            return QOR264D_ERR_STREAM;
        }
        if (bit != 0) {
            break;
        }
        // codeNum beyond 2^32 cannot be a 32-bit signed value.
        if (++zeros > 32) {
            *value = 0;
            return QOR264D_ERR_STREAM;
        }
    }
    uint64_t info = 0;
    int32_t left = zeros;
    while (left > 0) {
        const int32_t n = left > 16 ? 16 : left;
        uint32_t part = 0;
        if (bs_read_n_bits(bs, n, &part) != 0) {
            *value = 0;
            return QOR264D_ERR_STREAM;
        }
        info = (info << n) | part;
        left -= n;
    }
    // For 00111, zeros is 2 and info is 3, so k is 6 and the value -3. Thirty-two zeros must be
    // let through because INT32_MIN has k = 2^32; k = 2^32 - 1 would be +2^31 and is refused
    // below.
    const uint64_t k = ((uint64_t{1} << zeros) - 1) + info;
    const int64_t v = (k & 1u) ? static_cast<int64_t>((k + 1) / 2) : -static_cast<int64_t>(k / 2);
    if (v > INT32_MAX || v < INT32_MIN) {
        *value = 0;
        return QOR264D_ERR_STREAM;
    }
    *value = static_cast<int32_t>(v);
    return 0;
}

}  // namespace qor264d
