// Elliptic curves over prime fields: Jacobian point arithmetic over the big-number layer with a ladder for public
// scalars (secret ones go through ec_ladder), the EC key blobs and codec, key generation, ECDSA, ECDH and the
// public-key checks.
#include <cstring>
#include <memory>
#include <new>

#include "compo/asym/bn/bn_internal.h"
#include "compo/asym/ec/ec_internal.h"
#include "sec_error.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;

namespace tamsec_ec {

namespace {

// A number that is cleared when its scope ends. Keys, nonces and scalars are held in it so that
// the early returns below need no cleanup code of their own.
struct Wiped {
    Num v = {};
    ~Wiped() { tamsec_cleanseData(v, sizeof(v)); }
};

// ---- Field arithmetic (operands below p) ---------------------------------------------------------------------

bool fmul(uint32_t* r, const uint32_t* a, const uint32_t* b, const Curve& c) {
    // Results are reported through the return value, so callers chain products with && and stop at
    // the first failure.
    return tamsec_BN_ModMul(r, a, b, c.p, kDigits) == 1;
}

// With both operands below p the sum is below 2p, so one subtraction is enough to bring it back
// into range. With p = 23, 20 + 10 = 30 becomes 7.
void fadd(uint32_t* r, const uint32_t* a, const uint32_t* b, const Curve& c) {
    tamsec_BN_Add(r, a, b, kDigits);
    if (tamsec_BN_Cmp(r, c.p, kDigits) >= 0) {
        tamsec_BN_Sub(r, r, c.p, kDigits);
    }
}

// Adds p before subtracting b, because the words are unsigned and a - b could go below zero. The
// result is below 2p, so one subtraction reduces it. With p = 23, 3 - 10 is worked as 26 - 10 =
// 16, and 10 - 3 as 33 - 3 = 30, then 7.
void fsub(uint32_t* r, const uint32_t* a, const uint32_t* b, const Curve& c) {
    Num t;
    tamsec_BN_Add(t, a, c.p, kDigits);
    tamsec_BN_Sub(r, t, b, kDigits);
    if (tamsec_BN_Cmp(r, c.p, kDigits) >= 0) {
        tamsec_BN_Sub(r, r, c.p, kDigits);
    }
}

// Jacobian coordinates; Z = 0 is the point at infinity.
struct Jac {
    // Stands for the affine point (X / Z^2, Y / Z^3), which lets additions and doublings run
    // without a modular inverse. The zero defaults make a fresh Jac the point at infinity, and mul
    // relies on that for its starting value.
    Num X = {}, Y = {}, Z = {};
    ~Jac() { tamsec_cleanseData(this, sizeof(*this)); }
};

// r = 2q. The results are built in temporaries and copied at the end, so r may be q itself. On y^2
// = x^3 + x + 1 mod 23, (3, 10, 1) gives S = 4, M = 5 and the result (17, 21, 20), which is (7,
// 12) in affine form. r is written even when a product failed, so the return value must be
// checked.
bool dbl(Jac* r, const Jac& q, const Curve& c) {
    if (tamsec_BN_Zero(q.Z, kDigits)) {
        *r = q;
        return true;
    }
    Num yy, s, zz, m, t, x3, y3, z3;
    bool ok = fmul(yy, q.Y, q.Y, c) && fmul(s, q.X, yy, c);
    fadd(s, s, s, c);
    fadd(s, s, s, c);  // S = 4 X Y^2
    ok = ok && fmul(zz, q.Z, q.Z, c) && fmul(zz, zz, zz, c) && fmul(zz, zz, c.a, c) && fmul(m, q.X, q.X, c);
    fadd(t, m, m, c);
    fadd(m, t, m, c);
    fadd(m, m, zz, c);  // M = 3 X^2 + a Z^4
    ok = ok && fmul(x3, m, m, c);
    fsub(x3, x3, s, c);
    fsub(x3, x3, s, c);  // X3 = M^2 - 2 S
    fsub(t, s, x3, c);
    ok = ok && fmul(y3, m, t, c) && fmul(yy, yy, yy, c);
    fadd(yy, yy, yy, c);
    fadd(yy, yy, yy, c);
    fadd(yy, yy, yy, c);
    fsub(y3, y3, yy, c);  // Y3 = M (S - X3) - 8 Y^4
    // Z3 = 2 Y Z. A point with Y = 0 is its own negative, and here its double gets Z3 = 0, which
    // is infinity, without a separate case.
    ok = ok && fmul(z3, q.Y, q.Z, c);
    fadd(z3, z3, z3, c);
    tamsec_BN_Assign(r->X, x3, kDigits);
    tamsec_BN_Assign(r->Y, y3, kDigits);
    tamsec_BN_Assign(r->Z, z3, kDigits);
    return ok;
}

// r = p1 + p2 by the chord formula, which does not hold for infinity, equal points or opposite
// points. Those cases are dealt with first, and the order of the tests matters: the comparison of
// u1 and u2 means something only once both Z are known to be nonzero.
bool addJ(Jac* r, const Jac& p1, const Jac& p2, const Curve& c) {
    if (tamsec_BN_Zero(p1.Z, kDigits)) {
        *r = p2;
        return true;
    }
    if (tamsec_BN_Zero(p2.Z, kDigits)) {
        *r = p1;
        return true;
    }
    // u1 and u2 are the two x coordinates brought to the common denominator Z1^2 Z2^2, and s1 and
    // s2 the two y coordinates over Z1^3 Z2^3. Comparing them compares the affine points without
    // an inversion.
    Num z1z1, z2z2, u1, u2, s1, s2, h, rr, h2, h3, u1h2, x3, y3, z3, t;
    bool ok = fmul(z1z1, p1.Z, p1.Z, c) && fmul(z2z2, p2.Z, p2.Z, c) && fmul(u1, p1.X, z2z2, c) &&
              fmul(u2, p2.X, z1z1, c) && fmul(s1, p1.Y, z2z2, c) && fmul(s1, s1, p2.Z, c) &&
              fmul(s2, p2.Y, z1z1, c) && fmul(s2, s2, p1.Z, c);
    if (!ok) {
        return false;
    }
    // Equal x leaves two cases. Equal y means the same point, where the chord has no slope and h
    // would be 0, so the tangent formula in dbl takes over. Otherwise the points are negatives of
    // each other and their sum is infinity.
    if (tamsec_BN_Cmp(u1, u2, kDigits) == 0) {
        if (tamsec_BN_Cmp(s1, s2, kDigits) == 0) {
            return dbl(r, p1, c);
        }
        tamsec_BN_AssignZero(r->X, kDigits);
        tamsec_BN_AssignZero(r->Y, kDigits);
        tamsec_BN_AssignZero(r->Z, kDigits);
        return true;
    }
    fsub(h, u2, u1, c);
    fsub(rr, s2, s1, c);
    // X3 = rr^2 - h^3 - 2 u1 h^2, Y3 = rr (u1 h^2 - X3) - s1 h^3 and Z3 = h Z1 Z2. The variable t
    // first holds the bracket of Y3 and then s1 h^3, so the product for y3 has to come before t is
    // reused.
    ok = fmul(h2, h, h, c) && fmul(h3, h2, h, c) && fmul(u1h2, u1, h2, c) && fmul(x3, rr, rr, c);
    fsub(x3, x3, h3, c);
    fsub(x3, x3, u1h2, c);
    fsub(x3, x3, u1h2, c);
    fsub(t, u1h2, x3, c);
    ok = ok && fmul(y3, rr, t, c) && fmul(t, s1, h3, c);
    fsub(y3, y3, t, c);
    ok = ok && fmul(z3, h, p1.Z, c) && fmul(z3, z3, p2.Z, c);
    tamsec_BN_Assign(r->X, x3, kDigits);
    tamsec_BN_Assign(r->Y, y3, kDigits);
    tamsec_BN_Assign(r->Z, z3, kDigits);
    return ok;
}

// Affine points enter with Z = 1. The pair (0, 0) is the marker for infinity and gets Z = 0, the
// form that dbl and addJ test for.
void toJac(Jac* r, const Point& q) {
    tamsec_BN_Assign(r->X, q.x, kDigits);
    tamsec_BN_Assign(r->Y, q.y, kDigits);
    tamsec_BN_AssignZero(r->Z, kDigits);
    if (!isInfinity(q)) {
        r->Z[0] = 1;
    }
}

// Does the one inversion of a whole multiplication: x = X / Z^2 and y = Y / Z^3. With p = 23, (17,
// 21, 20) has 1/Z = 15, so x = 17 * 18 = 7 and y = 21 * 17 = 12.
bool toAffine(Point* r, const Jac& q, const Curve& c) {
    tamsec_BN_AssignZero(r->x, kDigits);
    tamsec_BN_AssignZero(r->y, kDigits);
    // Zero has no inverse, so infinity leaves here with the (0, 0) already stored in r.
    if (tamsec_BN_Zero(q.Z, kDigits)) {
        return true;
    }
    Num zi, zi2;
    return tamsec_BN_ModInv(zi, q.Z, c.p, kDigits) == 1 && fmul(zi2, zi, zi, c) && fmul(r->x, q.X, zi2, c) &&
           fmul(zi2, zi2, zi, c) && fmul(r->y, q.Y, zi2, c);
}

// Swaps a and b when bit is 1, without a branch on bit.
void cswap(Jac* a, Jac* b, uint32_t bit) {
    // All ones for bit 1 and zero for bit 0, so t is either the difference of the two words or 0.
    // The caller must pass exactly 0 or 1; another value would mix the two points.
    const uint32_t mask = 0U - bit;
    for (uint32_t i = 0; i < kDigits; ++i) {
        uint32_t t = mask & (a->X[i] ^ b->X[i]);
        a->X[i] ^= t;
        b->X[i] ^= t;
        t = mask & (a->Y[i] ^ b->Y[i]);
        a->Y[i] ^= t;
        b->Y[i] ^= t;
        t = mask & (a->Z[i] ^ b->Z[i]);
        a->Z[i] ^= t;
        b->Z[i] ^= t;
    }
}

}  // namespace

bool onCurve(const Curve& c, const Point& q) {
    if (c.fieldType != kPrimeField) {
        return binaryOnCurve(c, q);
    }
    // Coordinates must be fully reduced. The equation holds modulo p, so without this test x + p
    // would pass as a second spelling of x.
    if (tamsec_BN_Cmp(q.x, c.p, kDigits) >= 0 || tamsec_BN_Cmp(q.y, c.p, kDigits) >= 0) {
        return false;
    }
    Num lhs, rhs;
    if (!fmul(lhs, q.y, q.y, c) || !fmul(rhs, q.x, q.x, c)) {
        return false;
    }
    // The right side is built as (x^2 + a) x + b, which saves a product over working out x^3 and a
    // x apart.
    fadd(rhs, rhs, c.a, c);
    if (!fmul(rhs, rhs, q.x, c)) {
        return false;
    }
    fadd(rhs, rhs, c.b, c);
    return tamsec_BN_Cmp(lhs, rhs, kDigits) == 0;
}

// Montgomery ladder that keeps r1 = r0 + q after each step, starting from infinity and q. For k =
// 5, bits 101, the pair goes (0, q), (q, 2q), (2q, 3q), (5q, 6q), and r0 is the answer. Leading
// zero bits leave the pair as it was, so running over more bits than k has does no harm.
bool mul(const Curve& c, Point* r, const uint32_t* k, const Point& q) {
    if (c.fieldType != kPrimeField) {
        return binaryMul(c, r, k, q);
    }
    // The ladder runs over as many bits as the order has (more only for a longer scalar such as d x h), whatever k.
    uint32_t bits = tamsec_BN_Bits(c.n, kDigits);
    const uint32_t kBits = tamsec_BN_Bits(k, kDigits);
    bits = kBits > bits ? kBits : bits;
    Jac r0, r1;
    toJac(&r1, q);
    bool ok = true;
    for (uint32_t i = bits; i-- > 0;) {
        const uint32_t bit = (k[i / 32] >> (i % 32)) & 1U;
        // For a 1 bit the swap makes r1 the point that is doubled, and the second swap puts the
        // pair back in order. Both bit values therefore run one addition and one doubling.
        cswap(&r0, &r1, bit);
        Jac sum, twice;
        // ok stands last in the chain so that an earlier failure is kept while the loop still runs
        // its full length.
        ok = addJ(&sum, r0, r1, c) && dbl(&twice, r0, c) && ok;
        r1 = sum;
        r0 = twice;
        cswap(&r0, &r1, bit);
    }
    return ok && toAffine(r, r0, c);
}

bool add(const Curve& c, Point* r, const Point& a, const Point& b) {
    if (c.fieldType != kPrimeField) {
        return binaryAdd(c, r, a, b);
    }
    Jac ja, jb, js;
    toJac(&ja, a);
    toJac(&jb, b);
    return addJ(&js, ja, jb, c) && toAffine(r, js, c);
}

bool decompress(const Curve& c, const uint32_t* x, uint32_t yBit, uint32_t* y) {
    // Compressed points exist for prime curves only.
    if (c.fieldType != kPrimeField || tamsec_BN_Cmp(x, c.p, kDigits) >= 0) {
        return false;
    }
    Num rhs, check;
    if (!fmul(rhs, x, x, c)) {
        return false;
    }
    fadd(rhs, rhs, c.a, c);
    if (!fmul(rhs, rhs, x, c)) {
        return false;
    }
    fadd(rhs, rhs, c.b, c);
    // Some values have no square root modulo p. Squaring the root again and comparing it with the
    // right side confirms that x really belongs to a point.
    if (tamsec_BN_ModSqrt(y, rhs, c.p, kDigits) != 1 || !fmul(check, y, y, c) ||
        tamsec_BN_Cmp(check, rhs, kDigits) != 0) {
        return false;
    }
    // The two roots are y and p - y, and as p is odd one of them is even and the other odd. On y^2
    // = x^3 + x + 1 mod 23, x = 3 has the roots 10 and 13, and yBit 1 picks 13. Just the low bit
    // of yBit counts, so a 02 or 03 prefix byte works as it is. Zero is left alone because p - 0
    // would not be below p.
    if ((y[0] & 1U) != (yBit & 1U) && !tamsec_BN_Zero(y, kDigits)) {
        tamsec_BN_Sub(y, c.p, y, kDigits);
    }
    return true;
}

// An uncompressed point is decoded but not tested against the curve here; the key checks do that
// afterwards in checkPrime. A compressed one is on the curve by construction, since decompress
// solves for y.
bool pointOf(const Curve& c, const SEC_EC_POINT_S& in, Point* out) {
    if (in.x.uiLength > 515 || in.y.uiLength > 515) {
        return false;
    }
    tamsec_BN_Decode(out->x, kDigits, in.x.aVal, in.x.uiLength);
    if (in.ulCompressed == 1) {
        return in.y.uiLength == 1 && decompress(c, out->x, in.y.aVal[0], out->y);
    }
    tamsec_BN_Decode(out->y, kDigits, in.y.aVal, in.y.uiLength);
    return true;
}

// ---- Blobs and the codec -------------------------------------------------------------------------------------

namespace {

// A cursor over a key blob. Each read checks the bytes left before it touches them, and moves p
// and left together, so a truncated blob ends in false instead of a read past its end.
struct Reader {
    const uint8_t* p;
    uint32_t left;
    bool num(uint32_t* words) {
        if (left < 2) {
            return false;
        }
        // The length is big-endian: the bytes 00 02 01 05 hold the number 261 and move the cursor
        // by 4. The length is tested before p + 2 is decoded, and a zero length gives the number
        // 0.
        const uint32_t len = (static_cast<uint32_t>(p[0]) << 8) | p[1];
        if (len > SEC_BIGINT_MAX_LEN || len + 2 > left) {
            return false;
        }
        tamsec_BN_Decode(words, kDigits, p + 2, len);
        p += 2 + len;
        left -= 2 + len;
        return true;
    }
    bool u32(uint32_t* v) {
        if (left < 4) {
            return false;
        }
        // Copied byte by byte because the field type follows numbers of varying length and may
        // stand at an unaligned address.
        std::memcpy(v, p, 4);
        p += 4;
        left -= 4;
        return true;
    }
    // Must read the fields in the order in which putTail writes them; a change to one needs the
    // same change in the other.
    bool curve(Curve* c) {
        return u32(&c->fieldType) && num(c->p) && num(c->a) && num(c->b) && num(c->gx) && num(c->gy) && num(c->n) &&
               num(c->h);
    }
};

void putTail(std::vector<uint8_t>* out, const Curve& c) {
    const uint8_t* ft = reinterpret_cast<const uint8_t*>(&c.fieldType);
    out->insert(out->end(), ft, ft + 4);
    for (const uint32_t* v : {c.p, c.a, c.b, c.gx, c.gy, c.n, c.h}) {
        putNum(out, v);
    }
}

// Whole bytes needed for p, rounded up. A 521-bit prime gives (521 + 7) / 8 = 66.
uint32_t fieldBytes(const Curve& c) {
    return (tamsec_BN_Bits(c.p, kDigits) + 7) / 8;
}

// A number in exactly width bytes.
void putFixed(std::vector<uint8_t>* out, const uint32_t* v, uint32_t width) {
    putU16(out, width);
    const size_t at = out->size();
    out->resize(at + width);
    tamsec_BN_Encode(out->data() + at, width, v, kDigits);
}

// Coordinates take the full field width with leading zeros kept, so the size of this part depends
// on the curve and not on the point. privateBlob instead writes d in as few bytes as it needs.
void publicBlob(const Curve& c, const Point& q, std::vector<uint8_t>* out) {
    putFixed(out, q.x, fieldBytes(c));
    putFixed(out, q.y, fieldBytes(c));
    putTail(out, c);
}

void privateBlob(const Curve& c, const uint32_t* d, std::vector<uint8_t>* out) {
    putFixed(out, d, (tamsec_BN_Bits(d, kDigits) + 7) / 8);
    putTail(out, c);
}

bool loadBig(uint32_t* words, const SEC_BIGINT_S& v) {
    if (v.uiLength > 515) {
        return false;
    }
    tamsec_BN_Decode(words, kDigits, v.aVal, v.uiLength);
    return true;
}

}  // namespace

// On false, d and c may already hold the fields read before the failure, so callers must not use
// them. The field type is checked last, which keeps values outside 1 to 3 away from code that
// treats whatever is not prime as binary.
bool readPrivate(const uint8_t* blob, uint32_t length, uint32_t* d, Curve* c) {
    Reader r{blob, length};
    return blob != nullptr && r.num(d) && r.curve(c) && c->fieldType >= kPrimeField &&
           c->fieldType <= kPentanomialField;
}

bool readPublic(const uint8_t* blob, uint32_t length, Point* q, Curve* c) {
    Reader r{blob, length};
    return blob != nullptr && r.num(q->x) && r.num(q->y) && r.curve(c) && c->fieldType >= kPrimeField &&
           c->fieldType <= kPentanomialField;
}

bool curveOf(const EC_PARA_S& para, Curve* c) {
    if (para.ulFieldType == 2) {
        // The reduction polynomial from the basis: x^m + x^k + 1 or x^m + x^k3 + x^k2 + x^k1 + 1.
        const SEC_EC2M_FIELD_S& f = para.field.f2m;
        // The exponents must lie strictly between 0 and M, so that no middle term falls on x^M or
        // on the constant 1. The bound on M comes before the loop below, which uses the exponents
        // as word and bit positions in p.
        if (f.ulM < 2 || f.ulM > 447 || (f.ulBasisType != 1 && f.ulBasisType != 2) || f.ulK1 == 0 ||
            f.ulK1 >= f.ulM || (f.ulBasisType == 2 && (f.ulK2 >= f.ulM || f.ulK3 >= f.ulM || f.ulK2 == 0 ||
                                                      f.ulK3 == 0))) {
            return false;
        }
        c->fieldType = f.ulBasisType == 1 ? 2 : kPentanomialField;
        tamsec_BN_AssignZero(c->p, kDigits);
        // Sets one bit per term. M = 163 with K1, K2, K3 = 7, 6, 3 sets bit 3 of word 5 and makes
        // word 0 equal to 0xC9. A trinomial passes 0 for the two missing terms, which just sets
        // the constant bit again, so the OR must not become an addition or XOR.
        for (uint32_t e : {f.ulM, f.ulK1, f.ulBasisType == 2 ? f.ulK2 : 0U, f.ulBasisType == 2 ? f.ulK3 : 0U, 0U}) {
            c->p[e / 32] |= 1U << (e % 32);
        }
    } else if (para.ulFieldType == 1) {
        c->fieldType = kPrimeField;
        if (!loadBig(c->p, para.field.p)) {
            return false;
        }
    } else {
        return false;
    }
    // A missing cofactor is accepted and leaves c->h as the caller had it, which is zero for a
    // fresh Curve. exchange refuses mode 1 in that case, while groupOf lets OpenSSL work the value
    // out.
    if (!loadBig(c->a, para.a) || !loadBig(c->b, para.b) ||
        !loadBig(c->gx, para.G.x) || !loadBig(c->n, para.order) ||
        (para.pCofactor != nullptr && !loadBig(c->h, *para.pCofactor)) || tamsec_BN_Zero(c->p, kDigits)) {
        return false;
    }
    // Decompression needs p, a and b, so G.y can be settled only after they are loaded.
    if (para.G.ulCompressed == 1) {
        return para.G.y.uiLength == 1 && decompress(*c, c->gx, para.G.y.aVal[0], c->gy);
    }
    return loadBig(c->gy, para.G.y);
}

// Turns the caller's key record into the blobs of a holder. The type bits decide which parts are
// built, and a part that is asked for but absent from the record fails the call instead of being
// left empty.
uint32_t codecEncode(tamsecAsymKey* holder, const SEC_PKEY_S* key) {
    const auto* rec = key != nullptr ? static_cast<const SEC_EC_KEY_S*>(key->pKey) : nullptr;
    if (holder == nullptr || rec == nullptr) {
        return kErrInvalidKey;
    }
    if (rec->pPara == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecEcParaCheck : Parameter is not set in EC key");
        return kErrInvalidKey;
    }
    Curve c;
    if (!curveOf(*rec->pPara, &c)) {
        return 1;
    }
    const uint32_t type = rec->ulKeyType;
    std::vector<uint8_t> pub;
    SecretBytes prv;
    prv.b.reserve(8 + 8 * 4 * kDigits);  // no reallocation: no unwiped copies of d
    if ((type & SEC_PKEY_PUBLIC) != 0) {
        const SEC_EC_POINT_S* q = rec->pPubKey;
        Point pt;
        if (q == nullptr || !loadBig(pt.x, q->x) ||
            (q->ulCompressed == 1 ? !(q->y.uiLength == 1 && decompress(c, pt.x, q->y.aVal[0], pt.y))
                                  : !loadBig(pt.y, q->y))) {
            return 1;
        }
        publicBlob(c, pt, &pub);
    }
    if ((type & SEC_PKEY_PRIVATE) != 0) {
        Wiped d;
        if (rec->pPrivKey == nullptr || !loadBig(d.v, *rec->pPrivKey)) {
            return 1;
        }
        privateBlob(c, d.v, &prv.b);
    }
    return fillHolder(holder, type, pub, prv.b, "tamsecAsymEcCodec_keyEncode");
}

// The reverse of codecEncode, for holders with both parts. Both blobs are parsed in full before
// anything is allocated, and key->pKey is set last, so a failed call leaves key as it was.
uint32_t codecDecode(SEC_PKEY_S* key, const tamsecAsymKey* holder) {
    if (key == nullptr || holder == nullptr || holder->pBuf == nullptr || holder->ulType != SEC_PKEY_PAIR) {
        return kErrInvalidKey;
    }
    uint32_t pubLen = 0, prvLen = 0, e1 = 0, e2 = 0;
    const uint8_t* pubPart = tamsecAsymKey_getPubKeyIdx(holder, &pubLen, &e1);
    const uint8_t* prvPart = tamsecAsymKey_getPrvKeyIdx(holder, &prvLen, &e2);
    Point q;
    Wiped d;
    Curve c1, c2;
    if (e1 != 0 || e2 != 0 || !readPublic(pubPart, pubLen, &q, &c1) || !readPrivate(prvPart, prvLen, d.v, &c2)) {
        return kErrInvalidKey;
    }
    void* recMem = nullptr;
    void* ptMem = nullptr;
    void* dMem = nullptr;
    // The calls stop at the first failure, so dMem is not yet allocated when this branch runs and
    // two releases cover what may be held.
    if (tamsec_initialized_malloc(&recMem, sizeof(SEC_EC_KEY_S)) != 0 ||
        tamsec_initialized_malloc(&ptMem, sizeof(SEC_EC_POINT_S)) != 0 ||
        tamsec_initialized_malloc(&dMem, sizeof(SEC_BIGINT_S)) != 0) {
        tamsec_free(recMem);
        tamsec_free(ptMem);
        TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecAsymEcCodec_keyDecode : Memory Allocation failed");
        return kErrMemory;
    }
    auto* rec = static_cast<SEC_EC_KEY_S*>(recMem);
    auto* pt = static_cast<SEC_EC_POINT_S*>(ptMem);
    auto* priv = static_cast<SEC_BIGINT_S*>(dMem);
    // c1 serves here for the coordinate width alone; the curve itself is not stored in the record.
    const uint32_t width = fieldBytes(c1);
    pt->x.uiLength = width;
    tamsec_BN_Encode(pt->x.aVal, width, q.x, kDigits);
    pt->y.uiLength = width;
    tamsec_BN_Encode(pt->y.aVal, width, q.y, kDigits);
    priv->uiLength = (tamsec_BN_Bits(d.v, kDigits) + 7) / 8;
    tamsec_BN_Encode(priv->aVal, priv->uiLength, d.v, kDigits);
    rec->ulKeyType = SEC_PKEY_PAIR;
    rec->pPubKey = pt;
    rec->pPrivKey = priv;
    key->pKey = rec;
    return 0;
}

// ---- Key generation, ECDSA and ECDH ---------------------------------------------------------------------------

namespace {

Point generator(const Curve& c) {
    Point g;
    tamsec_BN_Assign(g.x, c.gx, kDigits);
    tamsec_BN_Assign(g.y, c.gy, kDigits);
    return g;
}

class EcKeyGen : public tamsecKgsGen {
public:
    explicit EcKeyGen(const Curve& c) : c_(c) {}
    uint32_t newKeyPair() override {
        // Works out the whole pair before touching pub_ and prv_, so a failure leaves the earlier
        // pair in place.
        Wiped d;
        if (!tamsec_dsa::randBelow(d.v, c_.n)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecEcdsaPKeyGen_newKeyPair: Random number operation failed");
            return 1;
        }
        Point q;
        if (!secretMul(c_, &q, d.v, generator(c_))) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecEcdsaPKeyGen_newKeyPair : tamsecEcpNumMul failed");
            return 1;
        }
        if (isInfinity(q)) {
            TAMSEC_PK_LOG(SEC_LOG_ERROR, "tamsecEcdsaPKeyGen_newKeyPair : kG is at infinity");
            return 1;
        }
        pub_.clear();
        // The wipe has to come before clear(), which sets the size to zero but does not erase the
        // bytes. The reserve that follows keeps later inserts from moving d to a new buffer and
        // leaving a copy behind.
        prv_.wipe();
        prv_.b.clear();
        prv_.b.reserve(8 + 8 * 4 * kDigits);
        publicBlob(c_, q, &pub_);
        privateBlob(c_, d.v, &prv_.b);
        return 0;
    }
    const std::vector<uint8_t>& pubKey() const override { return pub_; }
    const std::vector<uint8_t>& prvKey() const override { return prv_.b; }

private:
    Curve c_;
    std::vector<uint8_t> pub_;
    SecretBytes prv_;
};

// e of a hash: its leftmost bits (as many as n has), or the whole hash modulo n.
bool hashNumber(const Curve& c, const uint8_t* hash, uint32_t length, bool reduce, uint32_t* e, bool* cut) {
    const uint32_t nBits = tamsec_BN_Bits(c.n, kDigits);
    *cut = false;
    if (reduce) {
        Num whole = {};
        tamsec_BN_Decode(whole, kDigits, hash, length);
        return tamsec_BN_Mod(e, whole, kDigits, c.n, kDigits) == 1;
    }
    if (8 * length > nBits) {
        *cut = true;
        // Takes whole bytes first and then shifts the surplus bits out. For a 163-bit n and a
        // 32-byte hash it reads 21 bytes, 168 bits, and shifts right by 5. When nBits is a
        // multiple of 8 the shift must be skipped, as the formula would give 8 and lose a byte.
        tamsec_BN_Decode(e, kDigits, hash, (nBits + 7) / 8);
        if (nBits % 8 != 0) {
            tamsec_BN_RShift(e, e, 8 - nBits % 8, kDigits);
        }
    } else {
        tamsec_BN_Decode(e, kDigits, hash, length);
    }
    return true;
}

class EcdsaSigner : public tamsec_rsa::Signer {
public:
    int setKey(const uint8_t* enc, uint32_t length) override {
        set_ = readPrivate(enc, length, d_.v, &c_);
        return set_ ? 1 : 0;
    }
    // Ignores the salt, so k comes from the random source for each attempt.
    void setSalt(const uint8_t*, uint32_t) override {}
    uint32_t sign(const uint8_t* hash, uint32_t length, SecretBytes* sig) override {
        if (length > 516) {
            return kErrLargeData;
        }
        if (!set_) {
            return kErrInvalidKey;
        }
        Wiped e, k, r, s, b;
        bool cut = false;
        if (!hashNumber(c_, hash, length, false, e.v, &cut)) {
            return 1;
        }
        const Point g = generator(c_);
        // Each attempt draws a new k. With r = 0 the private key would drop out of the signature,
        // and s = 0 has no inverse for the verifier, so both lead to another attempt; the count
        // keeps the loop finite.
        for (uint32_t attempt = 0; attempt < 0x100000; ++attempt) {
            Point rp;
            if (!tamsec_dsa::randBelow(k.v, c_.n) || !secretMul(c_, &rp, k.v, g) ||
                tamsec_BN_Mod(r.v, rp.x, kDigits, c_.n, kDigits) != 1) {
                return 1;
            }
            if (tamsec_BN_Zero(r.v, kDigits)) {
                continue;
            }
            // b is a fresh random value for each computation of s, separate from k.
            if (!tamsec_dsa::randBelow(b.v, c_.n) || !tamsec_bn::signatureValue(s.v, k.v, d_.v, r.v, e.v, c_.n, b.v)) {
                return 1;
            }
            if (!tamsec_BN_Zero(s.v, kDigits)) {
                return tamsec_dsa::encodeSignature(r.v, s.v, sig);
            }
        }
        return 1;
    }

private:
    bool set_ = false;
    Wiped d_;
    Curve c_;
};

// Infinity is tested first because n times infinity is infinity and would pass the last test. That
// test ensures that q lies in the subgroup whose order divides n.
bool keyValid(const Curve& c, const Point& q) {
    Point nq;
    return !isInfinity(q) && onCurve(c, q) && mul(c, &nq, c.n, q) && isInfinity(nq);
}

class EcdsaVerifier : public tamsec_rsa::Verifier {
public:
    int setKey(const uint8_t* enc, uint32_t length) override {
        set_ = readPublic(enc, length, &q_, &c_);
        return set_ ? 1 : 0;
    }
    void setSaltLen(int32_t) override {}
    int verify(const uint8_t* sig, uint32_t sigLength, const uint8_t* hash, uint32_t length) override {
        // setKey just parses the blob, so the point itself is checked here, on each verification.
        if (!set_ || length > 516 || !keyValid(c_, q_)) {
            return 0;
        }
        Num r = {}, s = {}, e = {};
        bool cut = false;
        if (!tamsec_dsa::decodeSignature(sig, sigLength, r, s) || !hashNumber(c_, hash, length, false, e, &cut)) {
            return 0;
        }
        // Both values must lie in 1 to n - 1: zero has no inverse modulo n, and a larger value
        // would be a second spelling of the same signature.
        if (tamsec_BN_Zero(r, kDigits) || tamsec_BN_Zero(s, kDigits) || tamsec_BN_Cmp(r, c_.n, kDigits) >= 0 ||
            tamsec_BN_Cmp(s, c_.n, kDigits) >= 0) {
            return 0;
        }
        if (core(e, r, s)) {
            return 1;
        }
        // Signatures made over the whole hash reduced modulo n (by earlier versions) are accepted too.
        return cut && hashNumber(c_, hash, length, true, e, &cut) && core(e, r, s) ? 1 : 0;
    }

private:
    // Accepts when the x of (e/s) G + (r/s) Q equals r modulo n. On y^2 = x^3 + 2x + 2 mod 17 with
    // G = (5, 1), n = 19 and Q = 7G, take e = 3, r = 7, s = 9: w = 17, u1 = 13, u2 = 5, and 13G +
    // 35G = 48G = 10G = (7, 11), whose x is 7.
    bool core(const uint32_t* e, const uint32_t* r, const uint32_t* s) {
        Num w, u1, u2, v;
        Point a, b, x;
        return tamsec_BN_ModInv(w, s, c_.n, kDigits) == 1 && tamsec_BN_ModMul(u1, e, w, c_.n, kDigits) == 1 &&
               tamsec_BN_ModMul(u2, r, w, c_.n, kDigits) == 1 && mul(c_, &a, u1, generator(c_)) &&
               mul(c_, &b, u2, q_) && add(c_, &x, a, b) && !isInfinity(x) &&
               tamsec_BN_Mod(v, x.x, kDigits, c_.n, kDigits) == 1 && tamsec_BN_Cmp(v, r, kDigits) == 0;
    }

    bool set_ = false;
    Point q_;
    Curve c_;
};

}  // namespace

tamsecKgsGen* newKeyGen(const Curve& c) {
    return new (std::nothrow) EcKeyGen(c);
}

tamsec_rsa::Signer* newSigner() {
    return new (std::nothrow) EcdsaSigner();
}

tamsec_rsa::Verifier* newVerifier() {
    return new (std::nothrow) EcdsaVerifier();
}

uint32_t exchange(const uint8_t* own, uint32_t ownLength, const Point& peer, uint32_t mode, SecretBytes* secret) {
    Wiped d, scalar;
    Curve c;
    if (!readPrivate(own, ownLength, d.v, &c)) {
        return 1;
    }
    if (mode == 1) {
        // The product is not reduced modulo n, so it can be longer than the order. Reducing it
        // would lose the effect of the cofactor, which sends peer points of small order to
        // infinity.
        if (tamsec_BN_Zero(c.h, kDigits) || tamsec_BN_Mul(scalar.v, d.v, c.h, kDigits) != 1) {
            return 1;
        }
    } else {
        tamsec_BN_Assign(scalar.v, d.v, kDigits);
    }
    Point s;
    // secretMul fails for a peer that is off the curve and returns infinity for an infinite peer
    // or a zero scalar. Infinity has no x coordinate to share, so it is refused too.
    if (!secretMul(c, &s, scalar.v, peer) || isInfinity(s)) {
        return 1;
    }
    // As long as the field, leading zero bytes kept: what standard peers compute.
    const uint32_t width = fieldBytes(c);
    secret->b.assign(width, 0);
    tamsec_BN_Encode(secret->b.data(), width, s.x, kDigits);
    return 0;
}

}  // namespace tamsec_ec

const tamsecAsymKeyCodec g_ecCodec = {tamsec_ec::codecEncode, tamsec_ec::codecDecode};

// ---- Public-key checks ---------------------------------------------------------------------------------------

namespace {

#define LOG_ERR(...) TAMSEC_PK_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// Serves both field kinds. The tests go from cheap to costly, and each relies on the ones before
// it: range, curve equation, order, and then the optional match with the private key. holder is
// read only when isPair is 1.
uint32_t checkPrime(const tamsec_ec::Curve& c, const tamsec_ec::Point& q, uint32_t isPair,
                    const tamsecAsymKey* holder) {
    using namespace tamsec_ec;
    const bool binary = c.fieldType != kPrimeField;
    const char* fn = binary ? "CRYPT_checkEc2PbPubKey" : "CRYPT_checkEcPrimePubKey";
    if (isInfinity(q)) {
        if (!binary) {
            LOG_ERR("CRYPT_checkEcPrimePubKey : Public key co-ordinates are zero");
        }
        return 1;
    }
    if (binary) {
        // The polynomial of degree m has m + 1 bits, while a reduced coordinate has at most m. For
        // m = 163, p has 164 bits and a coordinate may have up to 163.
        const uint32_t degree = tamsec_BN_Bits(c.p, kDigits) - 1;
        if (tamsec_BN_Bits(q.x, kDigits) > degree || tamsec_BN_Bits(q.y, kDigits) > degree) {
            LOG_ERR("CRYPT_checkEc2PbPubKey : Public key degree is greater than curve degree");
            return 1;
        }
    } else if (tamsec_BN_Cmp(q.x, c.p, kDigits) >= 0 || tamsec_BN_Cmp(q.y, c.p, kDigits) >= 0) {
        LOG_ERR("CRYPT_checkEcPrimePubKey : Public key is gretaer then prime");
        return 1;
    }
    if (!onCurve(c, q)) {
        LOG_ERR("%s : Public key point is not on the curve", fn);
        return 1;
    }
    Point nq;
    if (!mul(c, &nq, c.n, q)) {
        return 1;
    }
    // A point can satisfy the equation and still lie outside the subgroup of G when the cofactor
    // is above 1; this test rejects it.
    if (!isInfinity(nq)) {
        LOG_ERR("%s : Public key * order is not infinity", fn);
        return 1;
    }
    if (isPair == 1) {
        uint32_t length = 0, err = 0;
        const uint8_t* prv = tamsecAsymKey_getPrvKeyIdx(holder, &length, &err);
        Num d = {};
        Curve pc;
        if (err != 0 || !readPrivate(prv, length, d, &pc)) {
            LOG_ERR("%s : Obtaining Private Key failed", fn);
            return err != 0 ? err : 1;
        }
        Point dg;
        Point g;
        tamsec_BN_Assign(g.x, c.gx, kDigits);
        tamsec_BN_Assign(g.y, c.gy, kDigits);
        // Recomputes d G on the curve of the caller's parameters; pc is needed just to parse the
        // blob. The multiplication goes through secretMul because d is a private key.
        const bool same = secretMul(c, &dg, d, g) && tamsec_BN_Cmp(dg.x, q.x, kDigits) == 0 &&
                          tamsec_BN_Cmp(dg.y, q.y, kDigits) == 0;
        tamsec_cleanseData(d, sizeof(d));
        if (!same) {
            LOG_ERR("%s : Public key and private key is not a key pair", fn);
            return 1;
        }
    }
    return 0;
}

}  // namespace

uint32_t CRYPT_checkEcPrimePubKey(const EC_PARA_S* para, const SEC_EC_POINT_S* q, uint32_t isPair,
                                  const tamsecAsymKey* holder) {
    tamsec_ec::Curve c;
    tamsec_ec::Point pt;
    if (para == nullptr || q == nullptr || para->ulFieldType != 1 || !tamsec_ec::curveOf(*para, &c)) {
        return 1;
    }
    if (!tamsec_ec::pointOf(c, *q, &pt)) {
        LOG_ERR("CRYPT_checkEcPrimePubKey : Public key point is not on the curve");
        return 1;
    }
    return checkPrime(c, pt, isPair, holder);
}

uint32_t CRYPT_checkEc2PbPubKey(const EC_PARA_S* para, const SEC_EC_POINT_S* q, uint32_t isPair,
                                const tamsecAsymKey* holder) {
    tamsec_ec::Curve c;
    tamsec_ec::Point pt;
    if (para == nullptr || q == nullptr || para->ulFieldType != 2 || !tamsec_ec::curveOf(*para, &c)) {
        LOG_ERR("CRYPT_checkEc2PbPubKey : key size is greater than supported size");
        return 1;
    }
    if (!tamsec_ec::pointOf(c, *q, &pt)) {
        LOG_ERR("CRYPT_checkEc2PbPubKey : Public key point is not on the curve");
        return 1;
    }
    return checkPrime(c, pt, isPair, holder);
}

// Any type other than 1 goes to the binary check, which refuses everything but 2, so an unknown
// field type ends in an error.
uint32_t tamsec_ec::checkPublic(const EC_PARA_S& para, const SEC_EC_POINT_S& q) {
    return para.ulFieldType == 1 ? CRYPT_checkEcPrimePubKey(&para, &q, 0, nullptr)
                                 : CRYPT_checkEc2PbPubKey(&para, &q, 0, nullptr);
}

uint32_t CRYPT_checkEcPubKey(const SEC_PKEY_S* key, uint32_t isPair) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    if ((key->ulAlgId != CID_ECKEY && key->ulAlgId != CID_ECDH) || rec == nullptr || rec->pPara == nullptr ||
        rec->pPubKey == nullptr) {
        return kErrInvalidKey;
    }
    tamsecAsymKey* holder = nullptr;
    // The private part is needed for the pair test alone, so without it no holder is built and
    // holder stays null.
    if (isPair == 1) {
        uint32_t rc = 0;
        holder = tamsec_get_asym_key(key, &g_ecCodec, &rc);
        if (holder == nullptr) {
            return rc;
        }
    }
    const uint32_t rc = rec->pPara->ulFieldType == 1 ? CRYPT_checkEcPrimePubKey(rec->pPara, rec->pPubKey, isPair, holder)
                                                     : CRYPT_checkEc2PbPubKey(rec->pPara, rec->pPubKey, isPair, holder);
    tamsec_free_asym_key(holder);
    return rc;
}

uint32_t CRYPT_checkECKey(const SEC_PKEY_S* key) {
    if (key == nullptr || key->pKey == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Reads the key type as the first 32-bit word of the record before the algorithm is checked,
    // so the type must stay the first member of the key record. A full pair also gets its private
    // part matched against the public one.
    const uint32_t type = *static_cast<const uint32_t*>(key->pKey);
    return CRYPT_checkEcPubKey(key, type == SEC_PKEY_PAIR ? 1 : 0);
}
