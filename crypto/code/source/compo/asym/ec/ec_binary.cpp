// Elliptic curves over binary fields GF(2^m) with a trinomial or pentanomial basis: bit-array field arithmetic
// (carry-less multiplication through a table of the sixteen 4-bit multiples, reduction by the basis, inversion by
// exponentiation), y^2 + xy = x^3 + a x^2 + b, and scalar multiplication by the Lopez-Dahab x-only ladder.
#include <cstring>

#include "compo/asym/ec/ec_internal.h"
#include "tamsec_osal.h"

namespace tamsec_ec {

namespace {

constexpr uint32_t kWords = 28;  // 896 bits: a product of two elements of degree below 448

struct Elem {
    uint32_t w[kWords] = {};
    ~Elem() { tamsec_cleanseData(w, sizeof(w)); }
};

// The field of a curve: degree m and the exponents of x^m + x^k1 (+ x^k2 + x^k3) + 1, read from p's bits.
struct Field {
    uint32_t m = 0;
    uint32_t k[3] = {};
    uint32_t terms = 0;
};

bool fieldOf(const Curve& c, Field* f) {
    const uint32_t bits = tamsec_BN_Bits(c.p, kDigits);
    if (bits < 2 || bits - 1 > 32 * kWords / 2 - 1) {
        return false;
    }
    f->m = bits - 1;
    for (uint32_t i = f->m - 1; i >= 1; --i) {
        if (((c.p[i / 32] >> (i % 32)) & 1U) != 0) {
            if (f->terms == 3) {
                return false;
            }
            f->k[f->terms++] = i;
        }
    }
    return (c.p[0] & 1U) != 0 && (f->terms == 1 || f->terms == 3);
}

void load(Elem* e, const uint32_t* v) {
    std::memset(e->w, 0, sizeof(e->w));
    std::memcpy(e->w, v, sizeof(uint32_t) * (kWords / 2));
}

void store(uint32_t* v, const Elem& e) {
    tamsec_BN_AssignZero(v, kDigits);
    std::memcpy(v, e.w, sizeof(uint32_t) * (kWords / 2));
}

bool bit(const Elem& e, uint32_t i) {
    return ((e.w[i / 32] >> (i % 32)) & 1U) != 0;
}

void flip(Elem* e, uint32_t i) {
    e->w[i / 32] ^= 1U << (i % 32);
}

void reduce(Elem* e, const Field& f) {
    for (uint32_t i = 2 * f.m; i >= f.m; --i) {
        if (bit(*e, i)) {
            flip(e, i);
            flip(e, i - f.m);
            for (uint32_t t = 0; t < f.terms; ++t) {
                flip(e, i - f.m + f.k[t]);
            }
        }
    }
}

void addE(Elem* r, const Elem& a, const Elem& b) {
    for (uint32_t i = 0; i < kWords; ++i) {
        r->w[i] = a.w[i] ^ b.w[i];
    }
}

// r = a x b mod f: the multiples a x 0 .. a x 15 are tabled once, then b is read four bits at a time.
void mulE(Elem* r, const Elem& a, const Elem& b, const Field& f) {
    static constexpr uint32_t kHalf = kWords / 2;
    uint32_t table[16][kHalf + 1] = {};
    for (uint32_t n = 1; n < 16; ++n) {
        for (uint32_t s = 0; s < 4; ++s) {
            if (((n >> s) & 1U) == 0) {
                continue;
            }
            uint32_t carry = 0;
            for (uint32_t i = 0; i <= kHalf; ++i) {
                const uint32_t word = i < kHalf ? a.w[i] : 0;
                table[n][i] ^= (word << s) | carry;
                carry = s == 0 ? 0 : word >> (32 - s);
            }
        }
    }
    Elem acc;
    for (uint32_t nib = 8 * kHalf; nib-- > 0;) {
        // acc <<= 4
        for (uint32_t i = kWords; i-- > 1;) {
            acc.w[i] = (acc.w[i] << 4) | (acc.w[i - 1] >> 28);
        }
        acc.w[0] <<= 4;
        const uint32_t n = (b.w[nib / 8] >> (4 * (nib % 8))) & 0xFU;
        for (uint32_t i = 0; i <= kHalf; ++i) {
            acc.w[i] ^= table[n][i];
        }
    }
    tamsec_cleanseData(table, sizeof(table));
    reduce(&acc, f);
    *r = acc;
}

void sqrE(Elem* r, const Elem& a, const Field& f) {
    mulE(r, a, a, f);
}

bool isZero(const Elem& e) {
    uint32_t any = 0;
    for (uint32_t v : e.w) {
        any |= v;
    }
    return any == 0;
}

// a^-1 = a^(2^m - 2): the product of a^(2^i) for i = 1 .. m - 1.
bool invE(Elem* r, const Elem& a, const Field& f) {
    if (isZero(a)) {
        return false;
    }
    Elem t = a, acc;
    acc.w[0] = 1;
    for (uint32_t i = 1; i < f.m; ++i) {
        sqrE(&t, t, f);
        mulE(&acc, acc, t, f);
    }
    *r = acc;
    return true;
}

bool belowDegree(const uint32_t* v, const Field& f) {
    return tamsec_BN_Bits(v, kDigits) <= f.m;
}

void cswap(Elem* a, Elem* b, uint32_t swap) {
    const uint32_t mask = 0U - swap;
    for (uint32_t i = 0; i < kWords; ++i) {
        const uint32_t t = mask & (a->w[i] ^ b->w[i]);
        a->w[i] ^= t;
        b->w[i] ^= t;
    }
}

}  // namespace

bool binaryOnCurve(const Curve& c, const Point& q) {
    Field f;
    if (!fieldOf(c, &f) || !belowDegree(q.x, f) || !belowDegree(q.y, f)) {
        return false;
    }
    Elem x, y, a, b, lhs, rhs, t;
    load(&x, q.x);
    load(&y, q.y);
    load(&a, c.a);
    load(&b, c.b);
    // y^2 + x y = x^3 + a x^2 + b
    sqrE(&lhs, y, f);
    mulE(&t, x, y, f);
    addE(&lhs, lhs, t);
    sqrE(&t, x, f);
    addE(&rhs, x, a);
    mulE(&rhs, rhs, t, f);
    addE(&rhs, rhs, b);
    addE(&t, lhs, rhs);
    return isZero(t);
}

namespace {

bool onCurveOrInfinity(const Curve& c, const Point& q) {
    return isInfinity(q) || binaryOnCurve(c, q);
}

// The affine sum of two points of the curve into sum (infinity included); false when an inversion fails.
bool affineSum(const Curve& c, const Field& f, Point* sum, const Point& p1, const Point& p2) {
    if (isInfinity(p1) || isInfinity(p2)) {
        const Point& other = isInfinity(p1) ? p2 : p1;
        tamsec_BN_Assign(sum->x, other.x, kDigits);
        tamsec_BN_Assign(sum->y, other.y, kDigits);
        return true;
    }
    Elem x1, y1, x2, y2, a, lam, t, x3, y3;
    load(&x1, p1.x);
    load(&y1, p1.y);
    load(&x2, p2.x);
    load(&y2, p2.y);
    load(&a, c.a);
    addE(&t, x1, x2);
    if (isZero(t)) {
        // Same x: P + (-P) (-P = (x, x + y)) and the double of a point with x = 0 are infinity.
        Elem dy;
        addE(&dy, y1, y2);
        if (!isZero(dy) || isZero(x1)) {
            tamsec_BN_AssignZero(sum->x, kDigits);
            tamsec_BN_AssignZero(sum->y, kDigits);
            return true;
        }
        // Doubling: lambda = x + y / x; x3 = lambda^2 + lambda + a; y3 = x^2 + (lambda + 1) x3.
        if (!invE(&t, x1, f)) {
            return false;
        }
        mulE(&lam, y1, t, f);
        addE(&lam, lam, x1);
        sqrE(&x3, lam, f);
        addE(&x3, x3, lam);
        addE(&x3, x3, a);
        sqrE(&y3, x1, f);
        Elem one;
        one.w[0] = 1;
        addE(&t, lam, one);
        mulE(&t, t, x3, f);
        addE(&y3, y3, t);
    } else {
        // lambda = (y1 + y2) / (x1 + x2); x3 = lambda^2 + lambda + x1 + x2 + a; y3 = lambda (x1 + x3) + x3 + y1.
        Elem inv;
        if (!invE(&inv, t, f)) {
            return false;
        }
        addE(&lam, y1, y2);
        mulE(&lam, lam, inv, f);
        sqrE(&x3, lam, f);
        addE(&x3, x3, lam);
        addE(&x3, x3, t);
        addE(&x3, x3, a);
        addE(&t, x1, x3);
        mulE(&y3, lam, t, f);
        addE(&y3, y3, x3);
        addE(&y3, y3, y1);
    }
    store(sum->x, x3);
    store(sum->y, y3);
    return true;
}

}  // namespace

bool binaryAdd(const Curve& c, Point* r, const Point& p1, const Point& p2) {
    // Curve records come from callers: an input or a sum off the curve (G off it, an unsound polynomial) is
    // refused, the result left as it was.
    Field f;
    Point sum;
    if (!fieldOf(c, &f) || !onCurveOrInfinity(c, p1) || !onCurveOrInfinity(c, p2) ||
        !affineSum(c, f, &sum, p1, p2) || !onCurveOrInfinity(c, sum)) {
        return false;
    }
    tamsec_BN_Assign(r->x, sum.x, kDigits);
    tamsec_BN_Assign(r->y, sum.y, kDigits);
    return true;
}

// k x q by the Lopez-Dahab ladder on (X, Z) with x = X / Z, then y recovered from the two ladder points.
bool binaryMul(const Curve& c, Point* r, const uint32_t* k, const Point& q) {
    Field f;
    if (!fieldOf(c, &f)) {
        return false;
    }
    tamsec_BN_AssignZero(r->x, kDigits);
    tamsec_BN_AssignZero(r->y, kDigits);
    if (isInfinity(q)) {
        return true;
    }
    Elem x, y, b;
    load(&x, q.x);
    load(&y, q.y);
    load(&b, c.b);
    // R0 = O = (1, 0), R1 = P = (x, 1); R1 - R0 = P throughout.
    Elem x1, z1, x2, z2, t1, t2;
    x1.w[0] = 1;
    x2 = x;
    z2.w[0] = 1;
    uint32_t bits = tamsec_BN_Bits(c.n, kDigits);
    const uint32_t kBits = tamsec_BN_Bits(k, kDigits);
    bits = kBits > bits ? kBits : bits;
    for (uint32_t i = bits; i-- > 0;) {
        const uint32_t kb = (k[i / 32] >> (i % 32)) & 1U;
        cswap(&x1, &x2, kb);
        cswap(&z1, &z2, kb);
        // (X2, Z2) = R0 + R1: Z = (X1 Z2 + X2 Z1)^2, X = x Z + (X1 Z2)(X2 Z1).
        mulE(&t1, x1, z2, f);
        mulE(&t2, x2, z1, f);
        addE(&z2, t1, t2);
        sqrE(&z2, z2, f);
        mulE(&t1, t1, t2, f);
        mulE(&x2, x, z2, f);
        addE(&x2, x2, t1);
        // (X1, Z1) = 2 R0: X = X^4 + b Z^4, Z = X^2 Z^2.
        sqrE(&t1, x1, f);
        sqrE(&t2, z1, f);
        mulE(&z1, t1, t2, f);
        sqrE(&t1, t1, f);
        sqrE(&t2, t2, f);
        mulE(&t2, t2, b, f);
        addE(&x1, t1, t2);
        cswap(&x1, &x2, kb);
        cswap(&z1, &z2, kb);
    }
    if (isZero(z1)) {
        return true;  // k x P = O
    }
    Elem x3, y3;
    if (isZero(z2)) {
        // (k + 1) P = O: k P = -P = (x, x + y).
        x3 = x;
        addE(&y3, x, y);
    } else {
        // x3 = X1 / Z1; y3 = (x + x3) [(X1 + x Z1)(X2 + x Z2) + (x^2 + y) Z1 Z2] / (x Z1 Z2) + y.
        Elem inv, a1, a2, s, d;
        mulE(&d, z1, z2, f);
        mulE(&s, x, d, f);
        if (!invE(&inv, s, f) || !invE(&t1, z1, f)) {
            return false;
        }
        mulE(&x3, x1, t1, f);
        mulE(&a1, x, z1, f);
        addE(&a1, a1, x1);
        mulE(&a2, x, z2, f);
        addE(&a2, a2, x2);
        mulE(&a1, a1, a2, f);
        sqrE(&a2, x, f);
        addE(&a2, a2, y);
        mulE(&a2, a2, d, f);
        addE(&a1, a1, a2);
        addE(&a2, x, x3);
        mulE(&a1, a1, a2, f);
        mulE(&a1, a1, inv, f);
        addE(&y3, a1, y);
    }
    store(r->x, x3);
    store(r->y, y3);
    return true;
}

}  // namespace tamsec_ec
