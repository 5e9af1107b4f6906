#pragma once
// What the key-derivation files share.
#include <cstdint>

#include "sec_kdf.h"

namespace tamsec_kdf {

// The Dot16KDF blocks, last first, over any block function: resetEachBlock is set for a plain hash, whose state is
// spent by a digest; a CMAC object readies itself after every tag.
void dot16Derive(tamsecDot16KdfSha1* self, bool resetEachBlock, uint8_t* result, const uint8_t* astring,
                 uint64_t astringLen);

// Argument checks of both Dot16KDF forms; logs and returns false on a refusal.
bool dot16ValidInput(uint8_t* result, uint64_t dkLen, const uint8_t* key, uint64_t keyLen, uint64_t minKeyLen,
                     const uint8_t* astring);

}  // namespace tamsec_kdf
