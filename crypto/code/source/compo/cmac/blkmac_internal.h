#pragma once
// The CBC-MAC core shared by CMAC, the XCBC class and the plain AES-XCBC: absorbing with the last full block held
// back, and the tag with its two finishing keys.
#include <cstddef>
#include <cstdint>

namespace tamsec_blkmac {

// The running state as the three record types hold it.
struct Core {
    uint8_t* X;  // chaining value XOR the current block
    uint8_t* Y;  // cipher output of the tag
    int32_t* fresh;
    uint32_t* pos;
    uint32_t bs;
};

// Absorbs data; encrypt(block) enciphers bs bytes in place. A block that the input fills completely stays in X with
// pos 0: only more data (a later call) or the tag decides how it is finished.
template <class Encrypt>
void absorb(const Core& c, const uint8_t* data, uint64_t length, Encrypt encrypt) {
    if (*c.fresh == 0 && length != 0 && *c.pos == 0) {
        encrypt(c.X);
    }
    if (length == 0) {
        return;
    }
    *c.fresh = 0;
    for (uint64_t i = 0; i < length; ++i) {
        c.X[*c.pos] ^= data[i];
        *c.pos = *c.pos + 1 == c.bs ? 0 : *c.pos + 1;
        if (*c.pos == 0 && i + 1 < length) {
            encrypt(c.X);
        }
    }
}

// Finishes the message: a complete last block takes fullKey, an incomplete or empty one the 10...0 padding and
// padKey. Writes bs bytes and leaves the state ready for a new message under the same key.
template <class Encrypt>
void finish(const Core& c, const uint8_t* fullKey, const uint8_t* padKey, uint8_t* out, Encrypt encrypt) {
    const uint8_t* k = fullKey;
    if (*c.fresh == -1 || *c.pos != 0) {
        c.X[*c.pos] ^= 0x80;
        k = padKey;
    }
    for (uint32_t i = 0; i < c.bs; ++i) {
        c.X[i] ^= k[i];
        c.Y[i] = c.X[i];
    }
    encrypt(c.Y);
    for (uint32_t i = 0; i < c.bs; ++i) {
        out[i] = c.Y[i];
        c.X[i] = 0;
        c.Y[i] = 0;
    }
    *c.fresh = -1;
    *c.pos = 0;
}

}  // namespace tamsec_blkmac
