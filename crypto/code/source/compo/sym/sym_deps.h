#pragma once
// What the cipher interface needs beyond the symmetric objects: the algorithm queries, the creator tables and the
// RC2 engine's re-keying.
#include <cstdint>

#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"

namespace tamsec_sym {

// The creator of the software table for cid, or null when the direction has none.
TAMSEC_SYM_CREATOR findSymCreator(bool encrypt, uint32_t cid);
TAMSEC_SESSION_CREATOR findAeadCreator(bool encrypt, uint32_t cid);
TAMSEC_SESSION_CREATOR findSymOpCreator(bool encrypt, uint32_t cid);

// 1 when the engine is an RC2 engine (either direction).
bool isRc2Engine(tamsecBlkCiph* engine);
// Sets the effective key bits and keys the RC2 engine again: 1, or 0 when the key is refused.
int rekeyRc2(tamsecBlkCiph* engine, int32_t effectiveBits, const uint8_t* key, uint32_t keyLength);

}  // namespace tamsec_sym
