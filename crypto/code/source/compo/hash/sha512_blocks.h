#pragma once
// The SHA-512 compression over runs of whole blocks in two forms: the portable one, round by round, and one whose
// message schedule runs in 256-bit registers for two blocks at once beside the rounds of the first (AVX2). The
// portable form is the reference the other must agree with.
#include <cstddef>
#include <cstdint>

namespace tamsec_sha512 {

// Compresses blocks 128-byte blocks into hash. Raw blocks are message bytes (big-endian words); otherwise each
// block is 16 words already holding their values (the state's block buffer).
void blocksPortable(uint64_t* hash, const void* data, size_t blocks, bool raw);
void blocksAvx2(uint64_t* hash, const void* data, size_t blocks, bool raw);

// Whether this processor runs the AVX2 form.
bool avx2Available();
// The best form of this processor.
void blocksBest(uint64_t* hash, const void* data, size_t blocks, bool raw);

}  // namespace tamsec_sha512
