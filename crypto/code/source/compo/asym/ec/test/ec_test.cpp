// ECDSA and ECDH over the prime curves: FIPS 186-3 SigVer and PKV, the ECC KAS shared secrets, generation,
// signing in both hash modes, the key checks and the refused inputs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_ec.h"
#include "sec_hash.h"
#include "testkit/vectorfile.h"

using namespace rsa_test;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;

namespace {

// The vector file names are appended to this directly, so the trailing slash has to stay.
const std::string kAsym = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/";

// The built-in curve number of a NIST prime curve name; 0 when it is not built in.
uint32_t curveNumber(const std::string& text) {
    // The name may stand anywhere in the text, so a section title that also names a hash still
    // gives its curve. Callers take 0 as a sign to skip the record.
    if (text.find("P-192") != std::string::npos) return 12;
    if (text.find("P-256") != std::string::npos) return 18;
    if (text.find("P-384") != std::string::npos) return 21;
    if (text.find("P-521") != std::string::npos) return 22;
    return 0;
}

// The CID of the hash named anywhere in the text, or 0 when none is found. SHA-1 is matched with
// or without its hyphen, the longer hashes only with it.
uint32_t shaCid(const std::string& text) {
    if (text.find("SHA-1") != std::string::npos || text.find("SHA1") != std::string::npos) return CID_SHA1;
    if (text.find("SHA-224") != std::string::npos) return CID_SHA224;
    if (text.find("SHA-256") != std::string::npos) return CID_SHA256;
    if (text.find("SHA-384") != std::string::npos) return CID_SHA384;
    if (text.find("SHA-512") != std::string::npos) return CID_SHA512;
    return 0;
}

// An EC key on a built-in curve with an optional point and scalar (empty = absent).
SEC_PKEY_S* ecKey(uint32_t kind, uint32_t curve, const Bytes& x, const Bytes& y, const Bytes& d) {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    // The code below relies on the record starting out zeroed: ulKeyType is only ORed into, and an
    // absent point or scalar leaves its pointer as allocated.
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_KEY_S));
    auto* rec = static_cast<SEC_EC_KEY_S*>(mem);
    rec->pPara = CRYPT_createECParamsById_ex(curve);
    // Only x decides whether there is a point. A zero coordinate therefore has to be passed as the
    // one byte {0}, since an empty x means no public key at all.
    if (!x.empty()) {
        tamsec_initialized_malloc(&mem, sizeof(SEC_EC_POINT_S));
        rec->pPubKey = static_cast<SEC_EC_POINT_S*>(mem);
        rec->pPubKey->x = big(x);
        rec->pPubKey->y = big(y);
        rec->ulKeyType |= SEC_PKEY_PUBLIC;
    }
    if (!d.empty()) {
        tamsec_initialized_malloc(&mem, sizeof(SEC_BIGINT_S));
        rec->pPrivKey = static_cast<SEC_BIGINT_S*>(mem);
        *rec->pPrivKey = big(d);
        rec->ulKeyType |= SEC_PKEY_PRIVATE;
    }
    key->ulAlgId = kind;
    key->pKey = rec;
    return key;
}

// Generates a key pair on a built-in curve. A failure is recorded with EXPECT because the fatal
// ASSERT macros need a function returning void, so the key comes back even then and the caller may
// have to check pKey.
SEC_PKEY_S* generateEc(uint32_t kind, uint32_t curve) {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(curve);
    SEC_KEYGEN_REQ_S req{kind, para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0u);
    // The parameters are released here although the tests go on reading the curve from the key, so
    // the key must not depend on this record.
    CRYPT_freeECParams(&para);
    return key;
}

// Hashes into 64 bytes, the size of the longest digest used (SHA-512), then cuts the buffer to the
// length the call reported.
Bytes digestOf(uint32_t hash, const Bytes& msg) {
    Bytes d(64);
    uint32_t len = 0;
    EXPECT_EQ(CRYPT_digest(hash, msg.data(), static_cast<uint32_t>(msg.size()), d.data(), &len), 0u);
    d.resize(len);
    return d;
}

// A hexadecimal field of any length (the P-521 values have an odd number of digits).
Bytes hexNumber(const velkaro::testkit::VectorRecord& rec, const char* key) {
    // Going through the big-number reader copes with an odd digit count: a P-521 value of 131
    // digits needs 66 bytes, the first digit alone in its byte.
    SEC_BIGINT_S v{};
    EXPECT_EQ(SEC_cvtToBigInt(rec.text(key).c_str(), &v), 0u) << key;
    return Bytes(v.aVal, v.aVal + v.uiLength);
}

// Encodes r and s as a DER signature after dropping leading zero bytes: {0, 0, 5} becomes {5}. The
// last byte is kept, so {0} stays a zero and can be used to build an out-of-range signature.
Bytes der(const Bytes& r, const Bytes& s) {
    auto strip = [](Bytes v) {
        while (v.size() > 1 && v[0] == 0) {
            v.erase(v.begin());
        }
        return v;
    };
    Bytes rr = strip(r), ss = strip(s), out(300);
    // The length carries the room in and the encoded size out, which is why out is resized
    // afterwards.
    uint32_t len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(CRYPT_signEnc_ex(out.data(), &len, rr.data(), static_cast<uint32_t>(rr.size()), ss.data(),
                               static_cast<uint32_t>(ss.size())),
              0u);
    out.resize(len);
    return out;
}

}  // namespace

// The first five SHA-256 records of P-192, P-256 and P-521 and SHA-512 records of P-384 (cut to the order): the
// other records and combinations take the same paths.
TEST(EcdsaVectors, SigVer) {
    size_t checked = 0;
    std::map<std::string, int> perSection;
    for (const auto& rec : readVectorFile(kAsym + "ECDSA/FIPS_186-3/SigVer.rsp")) {
        const uint32_t curve = curveNumber(rec.section), hash = shaCid(rec.section);
        // The counter is tested last, so only records that passed the other conditions use up a
        // section's five. P-384 is paired with SHA-512 so that a 64-byte digest meets a 48-byte
        // order.
        if (curve == 0 || hash != (curve == 21 ? CID_SHA512 : CID_SHA256) || !rec.has("Msg") ||
            ++perSection[rec.section] > 5) {
            continue;
        }
        SCOPED_TRACE(rec.where);
        SEC_PKEY_S* key = ecKey(CID_ECKEY, curve, hexNumber(rec, "Qx"), hexNumber(rec, "Qy"), {});
        Bytes digest = digestOf(hash, rec.bytes("Msg"));
        Bytes sig = der(hexNumber(rec, "R"), hexNumber(rec, "S"));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: a P elsewhere in the text does not count as a pass.
        const bool pass = rec.text("Result").rfind("P", 0) == 0;
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), static_cast<uint32_t>(digest.size()), sig.data(),
                                   static_cast<uint32_t>(sig.size()), hash),
                  pass ? 0u : 1u);
        CRYPT_PKEY_free(key);
        ++checked;
    }
    // Four sections of five records. Without the count, a changed file or filter that matched
    // nothing would let the test succeed with no signature checked.
    EXPECT_EQ(checked, 20u);
}

// Published key pairs: d x G, on the constant-time ladder, gives Q; d + 1 does not (two per curve).
TEST(EcdsaVectors, KeyPairs) {
    size_t checked = 0;
    std::map<uint32_t, int> perCurve;
    for (const auto& rec : readVectorFile(kAsym + "ECDSA/FIPS_186-3/SigGen.txt")) {
        const uint32_t curve = curveNumber(rec.section);
        // Counted per curve and not per section, so the two records are shared by all hash
        // sections of a curve: 4 curves x 2 = 8.
        if (curve == 0 || !rec.has("d") || ++perCurve[curve] > 2) {
            continue;
        }
        SCOPED_TRACE(rec.where);
        Bytes d = hexNumber(rec, "d");
        SEC_PKEY_S* key = ecKey(CID_ECKEY, curve, hexNumber(rec, "Qx"), hexNumber(rec, "Qy"), d);
        EXPECT_EQ(CRYPT_checkECKey(key), 0u);
        CRYPT_PKEY_free(key);
        // Flipping the lowest bit moves d by one, up or down: a last byte of 6 becomes 7, and 7
        // becomes 6. The point stays the same, so the pair no longer matches.
        d.back() ^= 1;
        key = ecKey(CID_ECKEY, curve, hexNumber(rec, "Qx"), hexNumber(rec, "Qy"), d);
        EXPECT_EQ(CRYPT_checkECKey(key), 1u);
        CRYPT_PKEY_free(key);
        ++checked;
    }
    EXPECT_EQ(checked, 8u);
}

// Hands each published point straight to the prime-curve check, without a key record around it,
// and expects 0 for a valid point and 1 for a bad one. There is no cap per curve, so the count at
// the end is only a lower bound.
TEST(EcdsaVectors, PublicKeyValidation) {
    size_t checked = 0;
    for (const auto& rec : readVectorFile(kAsym + "ECDSA/FIPS_186-3/PKV.rsp")) {
        const uint32_t curve = curveNumber(rec.section);
        if (curve == 0 || !rec.has("Qx")) {
            continue;
        }
        SCOPED_TRACE(rec.where);
        EC_PARA_S* para = CRYPT_createECParamsById_ex(curve);
        SEC_EC_POINT_S q{};
        SEC_cvtToBigInt(rec.text("Qx").c_str(), &q.x);
        SEC_cvtToBigInt(rec.text("Qy").c_str(), &q.y);
        const bool pass = rec.text("Result").rfind("P", 0) == 0;
        EXPECT_EQ(CRYPT_checkEcPrimePubKey(para, &q, 0, nullptr), pass ? 0u : 1u);
        CRYPT_freeECParams(&para);
        ++checked;
    }
    EXPECT_GE(checked, 40u);
}

// ECC CDH: the IUT's d and the CAVS point give Z, as long as the field (four cases per curve).
TEST(EcdhVectors, SharedSecrets) {
    size_t checked = 0;
    std::map<uint32_t, int> perCurve;
    for (const auto& rec : readVectorFile(kAsym + "ECDH/KASValidityTest_ECCStaticUnified_NOKC_ZZOnly_init.fax")) {
        const std::string& s = rec.section;
        // The curve comes from the first two letters of the section title here; a section with any
        // other start gives 0 and is skipped.
        const uint32_t curve = s.rfind("EA", 0) == 0 ? 12 : s.rfind("EC", 0) == 0 ? 18
                               : s.rfind("ED", 0) == 0 ? 21 : s.rfind("EE", 0) == 0 ? 22 : 0;
        if (curve == 0 || !rec.has("Z") || rec.text("Result").rfind("P", 0) != 0 || ++perCurve[curve] > 4) {
            continue;
        }
        SCOPED_TRACE(rec.where);
        SEC_PKEY_S* own =
            ecKey(CID_ECDH, curve, hexNumber(rec, "QsIUTx"), hexNumber(rec, "QsIUTy"), hexNumber(rec, "dsIUT"));
        SEC_PKEY_S* peer = ecKey(CID_ECKEY, curve, hexNumber(rec, "QsCAVSx"), hexNumber(rec, "QsCAVSy"), {});
        // Room for the longest secret, 66 bytes on P-521. This call is given no room through zLen,
        // which starts at 0 and only brings the length back, so the buffer must be large enough
        // beforehand.
        Bytes z(80);
        uint32_t zLen = 0;
        ASSERT_EQ(CRYPT_computeECDHKey(own, peer, z.data(), &zLen), 0u);
        z.resize(zLen);
        Bytes want = hexNumber(rec, "Z");
        // The secret keeps its leading zeros while the parsed number may be shorter: with zLen 32
        // and 31 bytes in want, one zero goes in front. The condition keeps the unsigned
        // subtraction from wrapping when want is the longer one.
        want.insert(want.begin(), zLen > want.size() ? zLen - want.size() : 0, 0);
        EXPECT_EQ(toHex(z), toHex(want));
        CRYPT_PKEY_free(own);
        CRYPT_PKEY_free(peer);
        ++checked;
    }
    EXPECT_EQ(checked, 16u);
}

TEST(Ecdsa, GenerateSignVerifyBothModes) {
    SEC_PKEY_S* key = generateEc(CID_ECKEY, 18);
    ASSERT_NE(key->pKey, nullptr);
    EXPECT_EQ(CRYPT_PKEY_privORpub(key), 3u);
    EXPECT_EQ(CRYPT_PKEY_bits(key), 256u);
    EXPECT_EQ(CRYPT_checkECKey(key), 0u);
    // A matching pair gives 1 here, the reverse of CRYPT_checkECKey above, where 0 is success.
    EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(key, key), 1u);
    const Bytes msg = {'e', 'c'};
    // The largest DER signature for a 256-bit order: each number takes up to 33 bytes with its
    // sign byte plus 2 of header, and the sequence adds 2, so 2 x 35 + 2 = 72.
    Bytes sig(72);
    uint32_t len = 72;
    ASSERT_EQ(CRYPT_sign(CID_SHA256, key, msg.data(), 2, sig.data(), &len), 0u);
    EXPECT_EQ(CRYPT_verify(CID_SHA256, key, msg.data(), 2, sig.data(), len), 0u);
    // A length of 1 covers only the 'e', so the digest differs and the signature must not match.
    EXPECT_EQ(CRYPT_verify(CID_SHA256, key, msg.data(), 1, sig.data(), len), 1u);
    // A 64-byte hash: both modes cut it to 32 bytes.
    Bytes hash = digestOf(CID_SHA512, msg);
    for (uint32_t mode : {0u, 1u}) {
        // Signing overwrites len with the actual size, so the full room has to be restored before
        // each call.
        len = 72;
        ASSERT_EQ(CRYPT_signData_ex(key, hash.data(), 64, sig.data(), &len, CRYPT_SIG_TYPE(CID_ECKEY, mode), CID_SHA512),
                  0u);
        EXPECT_EQ(CRYPT_verifyData(key, hash.data(), 64, sig.data(), len, CID_SHA512), 0u) << mode;
    }
    // Mode 2 lies outside the two run in the loop; the code is the value rsa_internal.h calls
    // kErrMode.
    EXPECT_EQ(CRYPT_signData_ex(key, hash.data(), 64, sig.data(), &len, CRYPT_SIG_TYPE(CID_ECKEY, 2), CID_SHA512),
              0x73010032u);
    // Out-of-range and malformed signatures.
    len = 72;
    ASSERT_EQ(CRYPT_signData(key, hash.data(), 32, sig.data(), &len, CID_SHA256), 0u);
    uint8_t r[128], s[128];
    uint32_t rl = 0, sl = 0;
    // Splitting a valid signature lets each half be replaced alone, so a refusal below comes from
    // the one bad value.
    ASSERT_EQ(CRYPT_signDec_ex(sig.data(), len, r, &rl, s, &sl), 0u);
    const EC_PARA_S* para = static_cast<const EC_PARA_S*>(CRYPT_PKEY_getAlgParams(key));
    Bytes n(para->order.aVal, para->order.aVal + para->order.uiLength);
    Bytes trailing(sig.begin(), sig.begin() + len);
    trailing.push_back(0);
    // Both r and s must lie in 1 to n - 1, so 0 and n are the nearest values outside on either
    // side. The last case is a valid signature with one extra byte after the DER sequence.
    const Bytes bad[] = {der({0}, Bytes(s, s + sl)), der(Bytes(r, r + rl), {0}), der(n, Bytes(s, s + sl)),
                         der(Bytes(r, r + rl), n), trailing};
    for (const Bytes& b : bad) {
        EXPECT_EQ(CRYPT_verifyData(key, hash.data(), 32, b.data(), static_cast<uint32_t>(b.size()), CID_SHA256), 1u);
    }
    CRYPT_PKEY_free(key);
}

// Each side combines its own scalar with the other's point, and both must reach the same secret.
// The two keys carry different algorithm ids, so an ECDH and a plain EC key each take the role of
// own key and of peer.
TEST(Ecdh, AgreementAndRefusedPeers) {
    for (uint32_t curve : {12u, 20u, 22u}) {
        SCOPED_TRACE(curve);
        SEC_PKEY_S* a = generateEc(CID_ECDH, curve);
        SEC_PKEY_S* b = generateEc(CID_ECKEY, curve);
        Bytes z1(80), z2(80);
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(CRYPT_computeECDHKey(a, b, z1.data(), &l1), 0u);
        ASSERT_EQ(CRYPT_computeECDHKey_ex(b, a, z2.data(), &l2, 1), 0u);  // cofactor 1: the same secret
        // The secret is as long as the field, rounded up to bytes: 521 bits give (521 + 7) / 8 =
        // 66.
        EXPECT_EQ(l1, (CRYPT_PKEY_bits(a) + 7) / 8);
        EXPECT_EQ(Bytes(z1.begin(), z1.begin() + l1), Bytes(z2.begin(), z2.begin() + l2));
        // Unlike the calls above, the _sf form reads the room from the length. One byte too few
        // must be refused, and the 0x3C filling shows that nothing was written before the refusal.
        uint32_t small = l1 - 1;
        Bytes untouched(80, 0x3C);
        EXPECT_EQ(CRYPT_computeECDHKey_sf(a, b, untouched.data(), &small, 0), 0x73010021u);
        EXPECT_EQ(untouched, Bytes(80, 0x3C));
        // A peer point off the curve, at (0, 0), or not below p is refused before any multiplication.
        const auto* pb = static_cast<const SEC_EC_KEY_S*>(b->pKey)->pPubKey;
        Bytes x(pb->x.aVal, pb->x.aVal + pb->x.uiLength), y(pb->y.aVal, pb->y.aVal + pb->y.uiLength);
        Bytes y2 = y;
        // For a given x only y and p - y are on the curve, so y with its last bit flipped is
        // practically certain to be off it.
        y2.back() ^= 1;
        const auto* para = static_cast<const EC_PARA_S*>(CRYPT_PKEY_getAlgParams(a));
        Bytes p(para->field.p.aVal, para->field.p.aVal + para->field.p.uiLength);
        // The zero coordinates are one-byte values, so ecKey still builds a point. The last peer
        // has x = p, which equals 0 modulo p and has to be caught by a range check before any
        // reduction.
        struct Peer {
            Bytes x, y;
        } peers[] = {{x, y2}, {{0}, {0}}, {p, y}};
        for (const Peer& peer : peers) {
            SEC_PKEY_S* k = ecKey(CID_ECKEY, curve, peer.x, peer.y, {});
            uint32_t len = 0;
            EXPECT_EQ(CRYPT_computeECDHKey(a, k, z1.data(), &len), 0x73020001u);
            CRYPT_PKEY_free(k);
        }
        CRYPT_PKEY_free(a);
        CRYPT_PKEY_free(b);
    }
    // A binary curve record with an unknown basis type is refused by generation.
    EC_PARA_S* binary = CRYPT_createECParamsById_ex(1);
    // Curve 1 as created does generate keys, as the next test relies on, so the refusal is due to
    // the altered basis type alone.
    binary->field.f2m.ulBasisType = 3;
    SEC_KEYGEN_REQ_S req{CID_ECKEY, binary};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0x73020009u);
    CRYPT_PKEY_free(key);
    CRYPT_freeECParams(&binary);
}

// A curve whose G is off the curve is refused by every operation on a secret scalar (the ladder checks its
// points), where it once gave keys, signatures and shared secrets of no meaning.
TEST(Ec, BasePointOffTheCurveIsRefused) {
    for (uint32_t curve : {20u, 1u, 4u}) {  // a prime curve and the two binary bases, G stored uncompressed
        SCOPED_TRACE(curve);
        // Spoils G inside a finished key. Generation on a bad curve is itself refused, so own and
        // peer are made on the proper curve first and altered afterwards.
        auto offCurve = [](SEC_PKEY_S* key) {
            auto* para = static_cast<SEC_EC_KEY_S*>(key->pKey)->pPara;
            para->G.y.aVal[para->G.y.uiLength - 1] ^= 1;
        };
        EC_PARA_S* para = CRYPT_createECParamsById_ex(curve);
        para->G.y.aVal[para->G.y.uiLength - 1] ^= 1;
        SEC_KEYGEN_REQ_S req{CID_ECKEY, para};
        SEC_PKEY_S* generated = CRYPT_PKEY_new();
        // Only failure is required here and below, not a particular code.
        EXPECT_NE(CRYPT_genKeyPair(&req, generated), 0u);
        CRYPT_PKEY_free(generated);
        CRYPT_freeECParams(&para);
        SEC_PKEY_S* own = generateEc(CID_ECKEY, curve);
        SEC_PKEY_S* peer = generateEc(CID_ECKEY, curve);
        offCurve(own);
        // The peer gets the same change as own, so both still carry equal parameters and the
        // refusal cannot come from a curve mismatch.
        offCurve(peer);
        Bytes digest(32, 0x5C), sig(160), z(80);
        uint32_t len = static_cast<uint32_t>(sig.size());
        EXPECT_NE(CRYPT_signData(own, digest.data(), 32, sig.data(), &len, CID_SHA256), 0u);
        len = 0;
        EXPECT_NE(CRYPT_computeECDHKey(own, peer, z.data(), &len), 0u);
        CRYPT_PKEY_free(own);
        CRYPT_PKEY_free(peer);
    }
}
