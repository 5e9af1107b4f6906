// RC4: the key schedule and the key stream, kept running across calls.
#include <cstring>

#include "engine_internal.h"

using namespace tamsec_engine;

extern "C" {

// Generates the RC4 key stream from a 256-entry permutation and two indexes in the object, and
// XORs it into the data. The key must be set before the first crypt call; each later call resumes
// where the last stopped, so encryption and decryption are the same operation.
void tamsecSwRc4_ctor(tamsecSwRc4* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwRc4VTABLE;
}

void tamsecSwRc4_xtor(tamsecSwRc4* self) { tamsec_cleanseData(&self->x, sizeof(*self) - offsetof(tamsecSwRc4, x)); }

int tamsecSwRc4_setKey(tamsecSwRc4* self, const uint8_t* key, uint32_t keyLength) {
    if (keyLength < 1 || keyLength > 256) {
        return 0;
    }
    uint32_t* d = self->data;
    for (uint32_t i = 0; i < 256; ++i) {
        d[i] = i;
    }
    uint32_t j = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t t = d[i];
        // Short keys repeat: with 5 bytes, i = 7 uses key[2].
        j = (j + t + key[i % keyLength]) & 0xFF;
        d[i] = d[j];
        d[j] = t;
    }
    self->x = 0;
    self->y = 0;
    return 1;
}

int tamsecSwRc4_crypt(tamsecSwRc4* self, uint8_t* out, const uint8_t* in, uint32_t length) {
    uint32_t* d = self->data;
    uint32_t x = self->x;
    uint32_t y = self->y;
    // Every output byte also swaps two entries, so bytes must be taken strictly in order.
    auto next = [&]() -> uint8_t {
        x = (x + 1) & 0xFF;
        uint32_t tx = d[x];
        y = (y + tx) & 0xFF;
        uint32_t ty = d[y];
        d[x] = ty;
        d[y] = tx;
        return static_cast<uint8_t>(d[(tx + ty) & 0xFF]);
    };
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        for (uint32_t k = 0; k < 8; ++k) {
            out[i + k] = in[i + k] ^ next();
        }
    }
    for (; i < length; ++i) {
        out[i] = in[i] ^ next();
    }
    // Saving the indexes lets the next call continue the stream.
    self->x = x;
    self->y = y;
    return 1;
}

}  // extern "C"
