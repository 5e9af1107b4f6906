#pragma once
// State of the random front end shared between its sources.
#include <mutex>

#include "sec_rand.h"

namespace tamsec_rng {

// Serialises generation, seeding, state loading and entropy addition of the X9.31 generators.
extern std::mutex g_x931Lock;

}  // namespace tamsec_rng
