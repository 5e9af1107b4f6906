#pragma once
// Helpers shared by the cipher engines and the random generators built on them.
#include <cassert>
#include <cstdint>

#include "sec_engine.h"

// The triple-DES and KASUMI engines process exactly one block per call; another count is a defect of the caller.
#define TAMSEC_ENGINE_ONE_BLOCK(count) (assert((count) == 1), (void)(count))

namespace tamsec_engine {

// One DES block under a key schedule, and keying without parity or weak-key checks.
void desBlock(const tamsec_DES_KEY* ks, const uint8_t* in, uint8_t* out, bool encrypt);
void desSetKey(tamsec_DES_KEY* ks, const uint8_t* key);
bool aesKeyLength(uint32_t length);

inline uint32_t loadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint32_t loadLe32(const uint8_t* p) {
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
inline void storeBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void storeLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace tamsec_engine
