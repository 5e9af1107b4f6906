#pragma once
// What the CMAC and XCBC files share: the block-cipher encryptors they run on, reached through one small table.
#include <cstddef>
#include <cstdint>

#include "sec_engine.h"

namespace tamsec_blkmac {

struct CipherOps {
    size_t size;  // bytes of the engine record
    void (*ctor)(void*);
    void (*xtor)(void*);
    uint32_t (*blkSize)(const void*);
    int (*setKey)(void*, const uint8_t*, uint32_t);
    int (*crypt)(void*, uint8_t*, const uint8_t*, uint32_t);
};

extern const CipherOps kAesEnc;
extern const CipherOps kTripleDesEnc;

// A new constructed engine (tamsec_malloc), or null when memory runs out.
void* newCipher(const CipherOps& ops);
// xtor and free; null is ignored.
void deleteCipher(const CipherOps& ops, void* cipher);

}  // namespace tamsec_blkmac
