#pragma once
// DSA and Diffie-Hellman inside the library: the three-number parameter record of both, the key-value encodings,
// the key codec they share, the DSA objects and the DER (r, s) signature helpers.
#include <cstdint>
#include <vector>

#include "compo/asym/rsa/rsa_internal.h"
#include "sec_dsa.h"
#include "seciface/pkey_internal.h"

namespace tamsec_dsa {

using tamsec_rsa::kDigits;
using tamsec_rsa::Num;
using tamsec_rsa::SecretBytes;
using tamsec_rsa::Signer;
using tamsec_rsa::Verifier;

// p, q, g for DSA; p, g, q for Diffie-Hellman: the numbers in record order.
struct Para {
    Num a = {}, b = {}, c = {};
    ~Para();
};

// A key value followed by the three parameter numbers.
void encodeValue(const uint32_t* value, const Para& para, std::vector<uint8_t>* out);
// Reads such an encoding within length bytes: false when it is short or malformed.
bool decodeValue(const uint8_t* enc, uint32_t length, uint32_t* value, Para* para);

// The codec of DSA and DH keys.
uint32_t codecEncode(tamsecAsymKey* holder, const SEC_PKEY_S* key);
uint32_t codecDecode(SEC_PKEY_S* key, const tamsecAsymKey* holder);

// A uniform number in [1, q - 1] from the library's generator: false when the draw fails or q < 2.
bool randBelow(uint32_t* out, const uint32_t* q);

// The DER SEQUENCE of r and s into sig: 0, or 1 when a value is too long.
uint32_t encodeSignature(const uint32_t* r, const uint32_t* s, SecretBytes* sig);
// r and s of a DER signature: false when it is malformed.
bool decodeSignature(const uint8_t* der, uint32_t length, uint32_t* r, uint32_t* s);

// A generator that keeps the public and private encodings (value, then the three parameter numbers) of its pair.
class StoredPairGen : public tamsecKgsGen {
public:
    const std::vector<uint8_t>& pubKey() const override { return pub_; }
    const std::vector<uint8_t>& prvKey() const override { return prv_.b; }

protected:
    void store(const uint32_t* y, const uint32_t* x, const Para& para) {
        pub_.clear();
        prv_.wipe();
        prv_.b.clear();
        prv_.b.reserve(8 + 16 * kDigits);  // no reallocation: no unwiped copies of x
        encodeValue(y, para, &pub_);
        encodeValue(x, para, &prv_.b);
    }

private:
    std::vector<uint8_t> pub_;
    SecretBytes prv_;
};

tamsecKgsGen* newKeyGen(const DSA_PARA_S& para);
// Signs the leftmost bits of the digest, as many as q has (FIPS 186-4, 4.6).
Signer* newSigner();
Verifier* newVerifier();

}  // namespace tamsec_dsa

namespace tamsec_dh {
tamsecKgsGen* newKeyGen(const DH_PARA_S& para);
// The shared value of an own private encoding and a peer public encoding, as long as p: 0, 0x73020001 for a
// refused value (own not below p, peer outside 2..p-2, malformed encodings), 1 when the arithmetic fails.
uint32_t exchange(const uint8_t* own, uint32_t ownLength, const uint8_t* peer, uint32_t peerLength,
                  tamsec_rsa::SecretBytes* secret);
}  // namespace tamsec_dh

extern const tamsecAsymKeyCodec g_dsaCodec;
