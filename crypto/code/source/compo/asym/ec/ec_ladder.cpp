// Scalar multiplication by a secret scalar (a private key, a per-signature or per-message value) on OpenSSL's
// ladder, which runs the same steps for every scalar of the group's size. The library's own engines serve the
// public scalars of verification and the key checks.
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <memory>

#include "compo/asym/ec/ec_internal.h"
#include "tamsec_osal.h"

namespace tamsec_ec {

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct GroupFree {
    void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
    void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Group = std::unique_ptr<EC_GROUP, GroupFree>;
using EcPoint = std::unique_ptr<EC_POINT, PointFree>;

Bn toBn(const uint32_t* v) {
    uint8_t image[4 * kDigits];
    tamsec_BN_Encode(image, sizeof(image), v, kDigits);
    Bn b(BN_bin2bn(image, sizeof(image), nullptr));
    tamsec_cleanseData(image, sizeof(image));
    return b;
}

bool fromBn(uint32_t* v, const BIGNUM* b) {
    uint8_t image[4 * kDigits];
    if (BN_bn2binpad(b, image, sizeof(image)) < 0) {
        return false;
    }
    tamsec_BN_Decode(v, kDigits, image, sizeof(image));
    tamsec_cleanseData(image, sizeof(image));
    return true;
}

// A point of group from affine coordinates: null when it is not on the curve.
EcPoint pointOn(const EC_GROUP* group, const uint32_t* x, const uint32_t* y, BN_CTX* ctx) {
    EcPoint p(EC_POINT_new(group));
    Bn bx = toBn(x), by = toBn(y);
    if (p == nullptr || bx == nullptr || by == nullptr ||
        EC_POINT_set_affine_coordinates(group, p.get(), bx.get(), by.get(), ctx) != 1) {
        return nullptr;
    }
    return p;
}

// The curve as an OpenSSL group with its generator, order and cofactor (OpenSSL works the cofactor out when the
// curve record has none): null when OpenSSL refuses the curve or G is not on it.
Group groupOf(const Curve& c, BN_CTX* ctx) {
    Bn p = toBn(c.p), a = toBn(c.a), b = toBn(c.b), n = toBn(c.n), h = toBn(c.h);
    if (p == nullptr || a == nullptr || b == nullptr || n == nullptr || h == nullptr) {
        return nullptr;
    }
    Group g(c.fieldType == kPrimeField ? EC_GROUP_new_curve_GFp(p.get(), a.get(), b.get(), ctx)
                                       : EC_GROUP_new_curve_GF2m(p.get(), a.get(), b.get(), ctx));
    if (g == nullptr) {
        return nullptr;
    }
    EcPoint gen = pointOn(g.get(), c.gx, c.gy, ctx);
    if (gen == nullptr ||
        EC_GROUP_set_generator(g.get(), gen.get(), n.get(), BN_is_zero(h.get()) ? nullptr : h.get()) != 1) {
        return nullptr;
    }
    return g;
}

}  // namespace

bool secretMul(const Curve& c, Point* r, const uint32_t* k, const Point& q) {
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_secure_new());
    if (ctx == nullptr) {
        return false;
    }
    Group group = groupOf(c, ctx.get());
    if (group == nullptr) {
        return false;
    }
    Point out;
    if (!isInfinity(q) && !tamsec_BN_Zero(k, kDigits)) {
        EcPoint in = pointOn(group.get(), q.x, q.y, ctx.get());
        EcPoint res(EC_POINT_new(group.get()));
        Bn scalar = toBn(k);
        if (in == nullptr || res == nullptr || scalar == nullptr) {
            return false;
        }
        BN_set_flags(scalar.get(), BN_FLG_CONSTTIME);
        if (EC_POINT_mul(group.get(), res.get(), nullptr, in.get(), scalar.get(), ctx.get()) != 1) {
            return false;
        }
        if (EC_POINT_is_at_infinity(group.get(), res.get()) == 0) {
            Bn x(BN_new()), y(BN_new());
            if (x == nullptr || y == nullptr ||
                EC_POINT_get_affine_coordinates(group.get(), res.get(), x.get(), y.get(), ctx.get()) != 1 ||
                !fromBn(out.x, x.get()) || !fromBn(out.y, y.get())) {
                return false;
            }
        }
    }
    tamsec_BN_Assign(r->x, out.x, kDigits);
    tamsec_BN_Assign(r->y, out.y, kDigits);
    return true;
}

}  // namespace tamsec_ec
