#pragma once
// Word-array arithmetic on secret values inside the library, on OpenSSL's constant-time paths. The value that is
// inverted is first multiplied by a random blinding factor in [1, n - 1] that the caller draws, so neither the
// private key nor the per-signature value enters an operation unblinded or unmarked.
#include <cstdint>

namespace tamsec_bn {

// s = k^-1 (e + d r) mod n (DSA and ECDSA), computed as (b k)^-1 (b e + (b d) r). False when an operation fails
// or b k has no inverse.
bool signatureValue(uint32_t* s, const uint32_t* k, const uint32_t* d, const uint32_t* r, const uint32_t* e,
                    const uint32_t* n, const uint32_t* blind);

// s = (1 + d)^-1 (k - r d) mod n (SM2), computed as (b + b d)^-1 (b k - (b d) r).
bool sm2SignatureValue(uint32_t* s, const uint32_t* k, const uint32_t* d, const uint32_t* r, const uint32_t* n,
                       const uint32_t* blind);

}  // namespace tamsec_bn
