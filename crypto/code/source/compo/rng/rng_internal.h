#pragma once
// State of the random front end shared between its sources, and the draw the public-key code uses.
#include <mutex>

#include "sec_rand.h"

namespace tamsec_rng {

// Serialises generation, seeding, state loading and entropy addition of the X9.31 generators.
extern std::mutex g_x931Lock;

// One draw under the routing rule of CRYPT_random, for objects that took a generator (g_tamsec_pRng) at
// construction: with the DRBG switched on the bytes come from the default DRBG, otherwise from gen. Holds the
// routing lock for reading. 0, or the generator's failure (0x73010021) or the DRBG's code.
uint32_t routedDraw(tamsecByteGenerator* gen, uint8_t* out, uint32_t length);

}  // namespace tamsec_rng
