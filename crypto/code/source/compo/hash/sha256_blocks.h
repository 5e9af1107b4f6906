#pragma once
// The SHA-256 compression over runs of whole blocks in two forms: the portable one and the processor's SHA
// instructions (two rounds per instruction, the schedule four words per vector). The portable form is the reference
// the other must agree with.
#include <cstddef>
#include <cstdint>

namespace tamsec_sha256 {

// Compresses blocks 64-byte blocks into hash. Raw blocks are message bytes (big-endian words); otherwise each block
// is 16 words already holding their values (the state's block buffer).
void blocksPortable(uint32_t* hash, const void* data, size_t blocks, bool raw);
void blocksShaNi(uint32_t* hash, const void* data, size_t blocks, bool raw);

// Whether this processor runs the SHA-instruction form.
bool shaNiAvailable();
// The best form of this processor.
void blocksBest(uint32_t* hash, const void* data, size_t blocks, bool raw);

}  // namespace tamsec_sha256
