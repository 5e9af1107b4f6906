#pragma once
// Elliptic curves over prime fields inside the library: the curve and point arithmetic over the big-number
// layer, the EC key blobs and codec, and the ECDSA and ECDH objects.
#include <cstdint>
#include <vector>

#include "compo/asym/dsa/dsa_internal.h"
#include "sec_ec.h"
#include "sec_sys.h"

namespace tamsec_ec {

using tamsec_rsa::kDigits;
using tamsec_rsa::Num;
using tamsec_rsa::SecretBytes;

// Field types of the key blobs: 1 prime, 2 binary trinomial, 3 binary pentanomial.
constexpr uint32_t kPrimeField = 1;
constexpr uint32_t kPentanomialField = 3;

// p is the prime, or on a binary curve the reduction polynomial x^m + x^k (+ x^k2 + x^k3) + 1.
struct Curve {
    uint32_t fieldType = 0;
    Num p = {}, a = {}, b = {}, gx = {}, gy = {}, n = {}, h = {};
};

// An affine point; infinity is (0, 0).
struct Point {
    Num x = {}, y = {};
    ~Point() { tamsec_cleanseData(this, sizeof(*this)); }
};

inline bool isInfinity(const Point& q) {
    return tamsec_BN_Zero(q.x, kDigits) && tamsec_BN_Zero(q.y, kDigits);
}
// y^2 = x^3 + a x + b (mod p) with both coordinates below p.
bool onCurve(const Curve& c, const Point& q);
// r = k x q for a public k (verification, key checks), by a ladder over the bits of n: false on an arithmetic
// failure.
bool mul(const Curve& c, Point* r, const uint32_t* k, const Point& q);
// r = k x q for a secret k (a private key, a per-signature or per-message value) on OpenSSL's constant-time ladder,
// on either field: false when OpenSSL refuses the curve, G or q is off the curve, or the arithmetic fails.
bool secretMul(const Curve& c, Point* r, const uint32_t* k, const Point& q);
// r = a + b.
bool add(const Curve& c, Point* r, const Point& a, const Point& b);
// The same on a binary curve (field types 2 and 3, p the reduction polynomial): the Lopez-Dahab ladder.
bool binaryOnCurve(const Curve& c, const Point& q);
bool binaryMul(const Curve& c, Point* r, const uint32_t* k, const Point& q);
// False, r untouched, when a or b (other than infinity) or their sum is off the curve.
bool binaryAdd(const Curve& c, Point* r, const Point& a, const Point& b);

// A caller's point on c (a compressed one expanded): false when a coordinate is too long or x has no point.
bool pointOf(const Curve& c, const SEC_EC_POINT_S& in, Point* out);
// y from x and the y-bit: false when x is not on the curve.
bool decompress(const Curve& c, const uint32_t* x, uint32_t yBit, uint32_t* y);

// Key blobs: a private part (d), or a public part (x, y), followed by the field type (4 bytes, machine order) and
// the parameters (p, a, b, G.x, G.y, n, h), each number as a 16-bit length and its bytes.
bool readPrivate(const uint8_t* blob, uint32_t length, uint32_t* d, Curve* c);
bool readPublic(const uint8_t* blob, uint32_t length, Point* q, Curve* c);

// The curve of an EC_PARA_S (prime fields only; a compressed G is decompressed): false when it cannot be loaded.
bool curveOf(const EC_PARA_S& para, Curve* c);

// The public-key check of the curve's field kind (CRYPT_checkEcPrimePubKey or CRYPT_checkEc2PbPubKey), is-pair 0.
uint32_t checkPublic(const EC_PARA_S& para, const SEC_EC_POINT_S& q);

uint32_t codecEncode(tamsecAsymKey* holder, const SEC_PKEY_S* key);
uint32_t codecDecode(SEC_PKEY_S* key, const tamsecAsymKey* holder);

tamsecKgsGen* newKeyGen(const Curve& c);
// Signs the leftmost bits of the hash, as many as n has (FIPS 186-4, 6.4).
tamsec_rsa::Signer* newSigner();
tamsec_rsa::Verifier* newVerifier();

// The x coordinate of scalar x peer as long as the field (mode 1 multiplies the scalar by the cofactor): 0, or 1.
uint32_t exchange(const uint8_t* own, uint32_t ownLength, const Point& peer, uint32_t mode, SecretBytes* secret);

}  // namespace tamsec_ec

extern const tamsecAsymKeyCodec g_ecCodec;

namespace tamsec_sm2 {
// reduce: the whole digest modulo n instead of its leftmost bits. The signer's setSalt fixes k (known answers).
tamsec_rsa::Signer* newSigner(bool reduce);
tamsec_rsa::Verifier* newVerifier();
}  // namespace tamsec_sm2
