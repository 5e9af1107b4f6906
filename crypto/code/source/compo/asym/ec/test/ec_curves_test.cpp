// The built-in curves against OpenSSL's named curves (the oracle), n x G = O for each, and the point codec.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <vector>

#include "sec_ec.h"
#include "test/log_capture.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"
#include "tamsec_osal.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The stored value is read as big-endian octets, most significant first, over uiLength octets. The
// caller owns the BIGNUM and frees it.
BIGNUM* bn(const SEC_BIGINT_S& v) {
    return BN_bin2bn(v.aVal, static_cast<int>(v.uiLength), nullptr);
}

// Matches by substring, so a caller gives just the part of the log line it cares about. It reads
// the shared g_lines, so a LogCapture has to be in place before the call under test.
bool hasLine(const std::string& text) {
    for (const std::string& l : tamsec_test::g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(EcCurves, MatchOpensslAndOrderTimesGeneratorIsInfinity) {
    // Indexed by the library's curve number. Slot 0 is filler because numbering starts at 1, and
    // the 0 in slot 19 marks the number that must give no record.
    const int nids[] = {0,
                        NID_X9_62_c2pnb163v1, NID_X9_62_c2pnb163v2, NID_X9_62_c2pnb163v3, NID_X9_62_c2tnb191v1,
                        NID_X9_62_c2tnb191v2, NID_X9_62_c2tnb191v3, NID_X9_62_c2tnb239v1, NID_X9_62_c2tnb239v2,
                        NID_X9_62_c2tnb239v3, NID_X9_62_c2tnb359v1, NID_X9_62_c2tnb431r1, NID_X9_62_prime192v1,
                        NID_X9_62_prime192v2, NID_X9_62_prime192v3, NID_X9_62_prime239v1, NID_X9_62_prime239v2,
                        NID_X9_62_prime239v3, NID_X9_62_prime256v1, 0,                    NID_sm2,
                        NID_secp384r1,        NID_secp521r1};
    // Same indexing as nids: number 9 has cofactor 10, number 10 has 76 and number 11 has 10080. A
    // new curve needs its entry at the same position in both tables.
    const uint32_t cofactors[] = {0, 2, 2, 2, 2, 4, 6, 4, 6, 10, 76, 10080, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
    BN_CTX* ctx = BN_CTX_new();
    for (uint32_t number = 1; number <= 22; ++number) {
        SCOPED_TRACE(number);
        EC_PARA_S* para = CRYPT_createECParamsById_ex(number);
        if (nids[number] == 0) {
            EXPECT_EQ(para, nullptr);  // the WAPI curve's parameters are not built in
            continue;
        }
        ASSERT_NE(para, nullptr);
        EC_GROUP* ref = EC_GROUP_new_by_curve_name(nids[number]);
        ASSERT_NE(ref, nullptr);
        BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *x = BN_new(), *y = BN_new();
        EC_GROUP_get_curve(ref, p, a, b, ctx);
        EC_POINT_get_affine_coordinates(ref, EC_GROUP_get0_generator(ref), x, y, ctx);
        // G.y is left out here because its meaning depends on ulCompressed: either the whole
        // coordinate or a single parity octet.
        BIGNUM *ma = bn(para->a), *mb = bn(para->b), *mx = bn(para->G.x), *mn = bn(para->order);
        EXPECT_EQ(BN_cmp(a, ma), 0);
        EXPECT_EQ(BN_cmp(b, mb), 0);
        EXPECT_EQ(BN_cmp(x, mx), 0);
        EXPECT_EQ(BN_cmp(EC_GROUP_get0_order(ref), mn), 0);
        // The _ex form has to fill in the cofactor; the assertion stops the test before the null
        // pointer would be dereferenced.
        ASSERT_NE(para->pCofactor, nullptr);
        BIGNUM* mh = bn(*para->pCofactor);
        EXPECT_EQ(BN_get_word(mh), cofactors[number]);
        // G as stored: compressed prime curves keep the y-bit; the others keep y.
        EC_POINT* g = EC_POINT_new(ref);
        // Either branch builds g from the record's own G rather than OpenSSL's generator, so the n
        // x G check below tests the stored values. With only the y-bit stored, OpenSSL solves the
        // curve equation for y and picks the root of that parity.
        if (para->G.ulCompressed == 1) {
            EXPECT_EQ(para->G.y.uiLength, 1u);
            EXPECT_EQ(static_cast<int>(para->G.y.aVal[0]), BN_is_odd(y));
            ASSERT_EQ(EC_POINT_set_compressed_coordinates(ref, g, mx, para->G.y.aVal[0], ctx), 1);
        } else {
            BIGNUM* my = bn(para->G.y);
            EXPECT_EQ(BN_cmp(y, my), 0);
            ASSERT_EQ(EC_POINT_set_affine_coordinates(ref, g, mx, my, ctx), 1);
            BN_free(my);
        }
        // ulFieldType decides which field member is read: p for type 1, f2m for the others.
        if (para->ulFieldType == 1) {
            BIGNUM* mp = bn(para->field.p);
            EXPECT_EQ(BN_cmp(p, mp), 0);
            BN_free(mp);
            EXPECT_EQ(EC_GROUP_get_field_type(ref), NID_X9_62_prime_field);
        } else {
            EXPECT_EQ(para->field.f2m.ulM, static_cast<uint32_t>(EC_GROUP_get_degree(ref)));
            // Basis type 1 is a trinomial, x^m + x^k + 1, so one middle exponent describes it.
            // Type 2 is a pentanomial with three middle exponents, which the record keeps in the
            // order OpenSSL reports them.
            if (para->field.f2m.ulBasisType == 1) {
                unsigned int k = 0;
                ASSERT_EQ(EC_GROUP_get_trinomial_basis(ref, &k), 1);
                EXPECT_EQ(para->field.f2m.ulK1, k);
            } else {
                ASSERT_EQ(para->field.f2m.ulBasisType, 2u);
                unsigned int k1 = 0, k2 = 0, k3 = 0;
                ASSERT_EQ(EC_GROUP_get_pentanomial_basis(ref, &k1, &k2, &k3), 1);
                EXPECT_EQ(para->field.f2m.ulK1, k1);
                EXPECT_EQ(para->field.f2m.ulK2, k2);
                EXPECT_EQ(para->field.f2m.ulK3, k3);
            }
        }
        // n x G = O on the curve the record describes.
        EC_POINT* r = EC_POINT_new(ref);
        // The null third argument leaves out the term for OpenSSL's own generator, so r is just
        // the record's order times the record's G.
        ASSERT_EQ(EC_POINT_mul(ref, r, nullptr, g, mn, ctx), 1);
        EXPECT_EQ(EC_POINT_is_at_infinity(ref, r), 1);
        EC_POINT_free(r);
        EC_POINT_free(g);
        for (BIGNUM* v : {p, a, b, x, y, ma, mb, mx, mn, mh}) {
            BN_free(v);
        }
        EC_GROUP_free(ref);
        // The plain form carries no cofactor; the two compare as different records, the same curve otherwise.
        EC_PARA_S* plain = CRYPT_createECParamsById(number);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->pCofactor, nullptr);
        // Here 1 means the records differ; the missing cofactor alone is enough for that.
        EXPECT_EQ(crypt_ecCmpParam(plain, para), 1u);
        CRYPT_freeECParams(&plain);
        // The free function takes the address of the pointer and clears it, so the caller is not
        // left with a dangling one.
        EXPECT_EQ(plain, nullptr);
        CRYPT_freeECParams(&para);
    }
    BN_CTX_free(ctx);
    // Numbers just outside the range, 0 below it and 23 above it, give null without writing any
    // log line.
    tamsec_test::LogCapture log;
    EXPECT_EQ(CRYPT_createECParamsById(0), nullptr);
    EXPECT_EQ(CRYPT_createECParamsById(23), nullptr);
    EXPECT_TRUE(tamsec_test::g_lines.empty());
    EC_PARA_S* p521 = CRYPT_createECParamsById(22);
    // 521 bits need 66 octets, since 65 octets hold only 520.
    EXPECT_EQ(p521->field.p.uiLength, 66u);
    EXPECT_EQ(p521->G.ulCompressed, 1u);
    EXPECT_EQ(p521->G.y.aVal[0], 0);
    CRYPT_freeECParams(&p521);
    CRYPT_freeECParams(nullptr);
}

TEST(EcCurves, RecordComparison) {
    EC_PARA_S* a = CRYPT_createECParamsById(18);
    EC_PARA_S* b = CRYPT_createECParamsById(18);
    // The curve identifier takes no part in the comparison: with b's set to 0 the records still
    // count as equal, while one flipped bit in the order makes them differ.
    b->ulCurveId = 0;
    EXPECT_EQ(crypt_ecCmpParam(a, b), 0u);
    b->order.aVal[5] ^= 1;
    EXPECT_EQ(crypt_ecCmpParam(a, b), 1u);
    EC_PARA_S* c = CRYPT_createECParamsById(1);
    EXPECT_EQ(crypt_ecCmpParam(a, c), 1u);
    EXPECT_EQ(crypt_ecCmpParam(a, nullptr), 1u);
    // p is a copy of each pointer, so the call clears the copy; a, b and c still hold the old
    // addresses and must not be used after this loop.
    for (EC_PARA_S* p : {a, b, c}) {
        CRYPT_freeECParams(&p);
    }
}

TEST(EcPoints, OctetForms) {
    SEC_EC_POINT_S point{};
    // x is one octet shorter than y on purpose. The encoder pads it to the wider coordinate, so
    // the length is 1 + 32 + 32 = 65, octs[1] is the padding zero and x starts at octs[2].
    point.x.uiLength = 31;
    std::memset(point.x.aVal, 0x11, 31);
    point.y.uiLength = 32;
    std::memset(point.y.aVal, 0x22, 32);
    uint32_t len = 0;
    uint8_t* octs = CRYPT_ecPointToOcts(&point, &len);
    ASSERT_NE(octs, nullptr);
    EXPECT_EQ(len, 65u);
    EXPECT_EQ(octs[0], 0x04);
    EXPECT_EQ(octs[1], 0x00);
    EXPECT_EQ(octs[2], 0x11);
    SEC_EC_POINT_S* back = CRYPT_octsToECPoint(octs, len);
    ASSERT_NE(back, nullptr);
    // The decoded x has 32 octets with a leading zero and the source has 31, yet they compare
    // equal: the comparison goes by value, not by length.
    EXPECT_EQ(crypt_cmpECPoint(back, &point), 0u);
    tamsec_free(back);
    // One extra octet after an uncompressed point is ignored.
    Bytes longer(octs, octs + len);
    longer.push_back(0x99);
    // The 66 octets leave 65 after the form octet; x still takes 32 of them and the odd one is
    // dropped.
    back = CRYPT_octsToECPoint(longer.data(), static_cast<uint32_t>(longer.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->x.uiLength, 32u);
    EXPECT_EQ(crypt_cmpECPoint(back, &point), 0u);
    tamsec_free(back);
    tamsec_free(octs);
    // 04 alone: empty coordinates. Compressed forms round-trip exactly.
    const uint8_t lone = 0x04;
    back = CRYPT_octsToECPoint(&lone, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->x.uiLength, 0u);
    tamsec_free(back);
    Bytes comp(33, 0x5C);
    comp[0] = 0x03;
    back = CRYPT_octsToECPoint(comp.data(), 33);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ulCompressed, 1u);
    // The form octet 03 stands for an odd y, so the y-bit is 1; 02 would give 0.
    EXPECT_EQ(back->y.aVal[0], 1);
    octs = CRYPT_ecPointToOcts(back, &len);
    EXPECT_EQ(Bytes(octs, octs + len), comp);
    tamsec_free(octs);
    // The copy does not take over ulCompressed, and the comparison still returns 0, so the flag
    // does not count in it. Code that needs the form must carry the flag itself.
    SEC_EC_POINT_S copy{};
    EXPECT_EQ(crypt_copyECPoint(back, &copy), 0u);
    EXPECT_EQ(copy.ulCompressed, 0u);
    EXPECT_EQ(crypt_cmpECPoint(back, &copy), 0u);
    EXPECT_EQ(crypt_copyECPoint(nullptr, &copy), 0x73010021u);
    tamsec_free(back);
    // Refused forms, with their log lines.
    tamsec_test::LogCapture log;
    // The length fits an uncompressed point with 32-octet coordinates, so length is not the ground
    // for refusing the hybrid form.
    Bytes hybrid(65, 1);
    hybrid[0] = 0x06;
    EXPECT_EQ(CRYPT_octsToECPoint(hybrid.data(), 65), nullptr);
    EXPECT_TRUE(hasLine("CRYPT_octsToECPoint : Invalid Input"));
    // A single zero octet is the standard encoding of the point at infinity, which this decoder
    // does not accept.
    const uint8_t infinity = 0x00;
    EXPECT_EQ(CRYPT_octsToECPoint(&infinity, 1), nullptr);
    EXPECT_EQ(CRYPT_octsToECPoint(nullptr, 3), nullptr);
    EXPECT_TRUE(hasLine("CRYPT_octsToECPoint : Invalid Arguments"));
    // 02 is a form the decoder takes, so here the length alone causes the refusal, as the log line
    // confirms.
    Bytes tooLong(518, 0x01);
    tooLong[0] = 0x02;
    EXPECT_EQ(CRYPT_octsToECPoint(tooLong.data(), 518), nullptr);
    EXPECT_TRUE(hasLine("CRYPT_octsToECPoint : Length is more than maximum supported"));
    EXPECT_EQ(CRYPT_ecPointToOcts(nullptr, &len), nullptr);
}

// The compressed points of the published file decode to the x and y-bit of the point they name.
TEST(EcPoints, CompressedVectors) {
    auto records = velkaro::testkit::readVectorFile(
        "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/EC/compressed_points.txt");
    // Without this check a missing or empty vector file would let the loop run zero times.
    ASSERT_FALSE(records.empty());
    size_t checked = 0;
    for (const auto& rec : records) {
        velkaro::testkit::VectorUse use(rec);
        SCOPED_TRACE(use.where());
        // The decoder is given no curve, so it cannot work out y. That is why only the y-bit is
        // compared below.
        use.ignore({"COUNT", "CURVE"});
        Bytes c = use.bytes("POINT");
        SEC_BIGINT_S x{}, y{};
        ASSERT_EQ(SEC_cvtToBigInt(use.text("X").c_str(), &x), 0u);
        ASSERT_EQ(SEC_cvtToBigInt(use.text("Y").c_str(), &y), 0u);
        SEC_EC_POINT_S* point = CRYPT_octsToECPoint(c.data(), static_cast<uint32_t>(c.size()));
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(SEC_cmpBigInt(&point->x, &x), 0);
        EXPECT_EQ(point->ulCompressed, 1u);
        // The last octet of y is the least significant one, so its low bit is the parity of y.
        EXPECT_EQ(point->y.aVal[0], y.aVal[y.uiLength - 1] & 1);
        uint32_t len = 0;
        uint8_t* back = CRYPT_ecPointToOcts(point, &len);
        EXPECT_EQ(Bytes(back, back + len), c);
        tamsec_free(back);
        tamsec_free(point);
        ++checked;
    }
    EXPECT_GT(checked, 3u);
}
