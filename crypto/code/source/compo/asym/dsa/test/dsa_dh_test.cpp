// DSA and Diffie-Hellman: the FIPS 186-3 DSA files, the RFC 3526 groups, the RFC 5114 and FFC agreement vectors,
// generation, signing modes, the DER codec and the record interface.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <map>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_dsa.h"
#include "sec_hash.h"
#include "test/log_capture.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"

using namespace rsa_test;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorUse;

namespace {

// File names are appended directly to this prefix, so it has to end with a slash.
const std::string kAsym = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/";

// A DSA (p, q, g) or DH (p, g, q) key: the three numbers in record order.
SEC_PKEY_S* ffKey(uint32_t kind, const Bytes& n1, const Bytes& n2, const Bytes& n3, const Bytes& y, const Bytes& x) {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    tamsec_initialized_malloc(&mem, sizeof(SEC_DSA_KEY_S));
    auto* rec = static_cast<SEC_DSA_KEY_S*>(mem);
    tamsec_initialized_malloc(&mem, sizeof(DSA_PARA_S));
    // The parameter record is filled as an array of three numbers, which lets one helper serve
    // both kinds. Callers must pass p, q, g for DSA but p, g, q for DH; swapping them gives a key
    // with the wrong generator.
    auto* para = static_cast<SEC_BIGINT_S*>(mem);
    para[0] = big(n1);
    para[1] = big(n2);
    para[2] = big(n3);
    rec->pPara = para;
    rec->y = big(y);
    rec->x = big(x);
    // The key type follows from which values were given: an empty y or x means that half is
    // absent. Tests use this to build public-only and private-only keys.
    rec->ulKeyType = (y.empty() ? 0 : SEC_PKEY_PUBLIC) | (x.empty() ? 0 : SEC_PKEY_PRIVATE);
    key->ulAlgId = kind;
    key->pKey = rec;
    return key;
}

// The hash is found by its name inside the section heading. No name in the list is contained in
// another, so the order of the tests does not matter. 0 means that none was found.
uint32_t shaCid(const std::string& section) {
    if (section.find("SHA-1") != std::string::npos) return CID_SHA1;
    if (section.find("SHA-224") != std::string::npos) return CID_SHA224;
    if (section.find("SHA-256") != std::string::npos) return CID_SHA256;
    if (section.find("SHA-384") != std::string::npos) return CID_SHA384;
    if (section.find("SHA-512") != std::string::npos) return CID_SHA512;
    return 0;
}

Bytes der(const Bytes& r, const Bytes& s) {
    // Minimal positive integers, as a signer writes them.
    auto strip = [](Bytes v) {
        // At least one byte is kept, so zero stays {0} and can still be encoded. The range tests
        // build their r = 0 and s = 0 signatures this way.
        while (v.size() > 1 && v[0] == 0) {
            v.erase(v.begin());
        }
        return v;
    };
    Bytes rr = strip(r), ss = strip(s);
    Bytes out(300);
    uint32_t len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(CRYPT_signEnc_ex(out.data(), &len, rr.data(), static_cast<uint32_t>(rr.size()), ss.data(),
                               static_cast<uint32_t>(ss.size())),
              0u);
    out.resize(len);
    return out;
}

Bytes digestOf(uint32_t hash, const Bytes& msg) {
    // 64 bytes hold the longest digest used here, SHA-512. The vector is then cut to the length
    // the hash reports.
    Bytes d(64);
    uint32_t len = 0;
    EXPECT_EQ(CRYPT_digest(hash, msg.data(), static_cast<uint32_t>(msg.size()), d.data(), &len), 0u);
    d.resize(len);
    return d;
}

// A DSA key pair generated here from the parameters of a published group (RFC 5114 A.1: 1024-bit p, 160-bit q).
struct Group {
    Bytes p, q, g;
};
Group rfc5114(int index) {
    // The file is read once, on the first call, and the groups are kept for later ones. An index
    // outside the list throws from at(); a negative one becomes a huge size_t and throws as well.
    static std::vector<Group> groups = [] {
        std::vector<Group> v;
        for (const auto& rec : readVectorFile(kAsym + "DH/RFC5114.txt")) {
            if (rec.has("P")) {
                v.push_back({rec.bytes("P"), rec.bytes("Q"), rec.bytes("G")});
            }
        }
        return v;
    }();
    return groups.at(static_cast<size_t>(index));
}

// BN_num_bytes counts no leading zeros, so the result is the shortest form and zero gives an empty
// vector.
Bytes bytesOf(const BIGNUM* n) {
    Bytes out(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    return out;
}

// A small group whose q is not whole bytes: 159-bit q, 512-bit p = k q + 1, g of order q.
Group oddQGroup() {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *q = BN_new(), *p = BN_new(), *k = BN_new(), *h = BN_new(), *g = BN_new();
    EXPECT_EQ(BN_generate_prime_ex(q, 159, 0, nullptr, nullptr, nullptr), 1);
    do {
        // k starts with 353 bits, its top bit set, so that q times k comes out at about 512 bits.
        // A new k is drawn until k q + 1 is prime.
        BN_rand(k, 512 - 159, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
        BN_add_word(k, 1);  // even, so p is odd
        BN_mul(p, q, k, ctx);
        BN_add_word(p, 1);
    } while (BN_check_prime(p, ctx, nullptr) != 1);
    BN_set_word(h, 2);
    do {
        // h is raised before use, so the first base tried is 3.
        BN_add_word(h, 1);
        // By Fermat g^q = h^(p - 1) = 1 mod p. As q is prime, any g other than 1 has order exactly
        // q, and the loop only has to rule out 1.
        BN_mod_exp(g, h, k, p, ctx);  // (p - 1) / q = k
    } while (BN_is_one(g));
    Group out{bytesOf(p), bytesOf(q), bytesOf(g)};
    for (BIGNUM* n : {q, p, k, h, g}) {
        BN_free(n);
    }
    BN_CTX_free(ctx);
    return out;
}

SEC_PKEY_S* generateDsa(const Group& g) {
    DSA_PARA_S para{};
    para.p = big(g.p);
    para.q = big(g.q);
    para.g = big(g.g);
    SEC_KEYGEN_REQ_S req{CID_DSA, &para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    // A failure is recorded without ending the test, since this function returns a value. Callers
    // that go on to use the record check pKey for null first.
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0u);
    return key;
}

}  // namespace

TEST(DsaVectors, SigVer) {
    auto records = readVectorFile(kAsym + "DSA/FIPS_186-3/SigVer.rsp");
    ASSERT_FALSE(records.empty());
    // The domain numbers stand in a record of their own and hold for the cases after it, so they
    // are kept across iterations.
    Bytes p, q, g;
    size_t checked = 0;
    for (const auto& rec : records) {
        VectorUse use(rec);
        if (rec.has("P")) {
            p = use.bytes("P");
            q = use.bytes("Q");
            g = use.bytes("G");
            // A record with P only sets the group; it is no case and does not count in checked.
            continue;
        }
        SCOPED_TRACE(use.where());
        // The hash is named in the section heading and not in the single case.
        const uint32_t hash = shaCid(use.section());
        Bytes digest = digestOf(hash, use.bytes("Msg"));
        Bytes sig = der(use.bytes("R"), use.bytes("S"));
        use.ignore({"X"});
        SEC_PKEY_S* key = ffKey(CID_DSA, p, q, g, use.bytes("Y"), {});
        // Only the first letter of the result decides, because text may follow it. rfind with
        // position 0 tests for a prefix.
        const bool pass = use.text("Result").rfind("P", 0) == 0;
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), static_cast<uint32_t>(digest.size()), sig.data(),
                                   static_cast<uint32_t>(sig.size()), hash),
                  pass ? 0u : 1u);
        CRYPT_PKEY_free(key);
        ++checked;
    }
    // A file that was read wrongly could leave the loop with few or no cases and still pass, so a
    // minimum is demanded.
    EXPECT_GT(checked, 100u);
}

// The published (x, y) pairs belong together: a signature made with x verifies with y.
TEST(DsaVectors, KeyPairsMatch) {
    auto records = readVectorFile(kAsym + "DSA/FIPS_186-3/KeyPair.rsp");
    Bytes p, q, g;
    size_t checked = 0;
    for (const auto& rec : records) {
        VectorUse use(rec);
        if (rec.has("P")) {
            p = use.bytes("P");
            q = use.bytes("Q");
            g = use.bytes("G");
            continue;
        }
        SCOPED_TRACE(use.where());
        Bytes x = use.bytes("X"), y = use.bytes("Y");
        SEC_PKEY_S* key = ffKey(CID_DSA, p, q, g, y, x);
        // Unlike the verify calls, this check answers 1 for a match and 0 for a mismatch.
        EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(key, key), 1u);
        // One flipped bit gives a public value that no longer fits x.
        y.back() ^= 1;
        SEC_PKEY_S* wrong = ffKey(CID_DSA, p, q, g, y, x);
        // Both keys carry the right x and key also has the right y, so the mismatch can only come
        // from the altered y in the first argument.
        EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(wrong, key), 0u);
        CRYPT_PKEY_free(key);
        CRYPT_PKEY_free(wrong);
        if (++checked >= 12) {
            break;  // a few per size are enough; the arithmetic is the same
        }
    }
    EXPECT_GE(checked, 12u);
}

TEST(Dsa, GenerateSignVerifyAndModes) {
    SEC_PKEY_S* key = generateDsa(rfc5114(0));
    ASSERT_NE(key->pKey, nullptr);
    EXPECT_EQ(CRYPT_PKEY_privORpub(key), 3u);
    EXPECT_EQ(CRYPT_PKEY_bits(key), 1024u);
    // For a 20-byte q each integer takes at most 2 + 21 bytes, with a zero byte in front when the
    // top bit is set. Two make 46, and the SEQUENCE header brings it to 48.
    EXPECT_EQ(CRYPT_PKEY_sign_size(key), 48u);
    // Streaming signature over SHA-1 and SHA-256 (digest longer than q).
    const Bytes msg = {'d', 's', 'a'};
    for (uint32_t hash : {CID_SHA1, CID_SHA256}) {
        Bytes sig(48);
        uint32_t len = 48;
        ASSERT_EQ(CRYPT_sign(hash, key, msg.data(), 3, sig.data(), &len), 0u);
        EXPECT_EQ(CRYPT_verify(hash, key, msg.data(), 3, sig.data(), len), 0u);
        // Only the first two of the three message bytes are hashed here, so the signature must not
        // match.
        EXPECT_EQ(CRYPT_verify(hash, key, msg.data(), 2, sig.data(), len), 1u);
    }
    // Digest signing in both modes: both sign the first 20 bytes, so the rest of the digest does not count.
    Bytes digest = digestOf(CID_SHA256, msg);
    for (uint32_t mode : {0u, 2u}) {
        Bytes sig(48);
        uint32_t len = 48;
        ASSERT_EQ(CRYPT_signData_ex(key, digest.data(), 32, sig.data(), &len, CRYPT_SIG_TYPE(CID_DSA, mode), CID_SHA256),
                  0u);
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 32, sig.data(), len, CID_SHA256), 0u) << mode;
        // Byte 31 lies beyond the 20 bytes that are signed, so the signature still holds.
        digest[31] ^= 1;
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 32, sig.data(), len, CID_SHA256), 0u) << mode;
        digest[31] ^= 1;
        // Byte 19 is the last one that counts, so a single flipped bit there must break the
        // signature. Each flip is undone so that the next mode starts from the same digest.
        digest[19] ^= 1;
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 32, sig.data(), len, CID_SHA256), 1u) << mode;
        digest[19] ^= 1;
    }
    Bytes sig(48);
    uint32_t len = 48;
    // Modes 0 and 2 are the accepted ones; mode 1 is refused with its own error code.
    EXPECT_EQ(CRYPT_signData_ex(key, digest.data(), 32, sig.data(), &len, CRYPT_SIG_TYPE(CID_DSA, 1), CID_SHA256),
              0x73010032u);
    // An overlong digest is refused with an error and not cut down to the size of q.
    Bytes huge(517, 1);
    EXPECT_EQ(CRYPT_signData(key, huge.data(), 517, sig.data(), &len, CID_SHA1), 0x73020006u);
    EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(key, key), 1u);
    CRYPT_PKEY_free(key);
}

// With a q of 159 bits a longer digest counts with its leftmost 159 bits: the 160th does not change the number.
TEST(Dsa, LeftmostBitsOfTheDigestForQNotWholeBytes) {
    SEC_PKEY_S* key = generateDsa(oddQGroup());
    ASSERT_NE(key->pKey, nullptr);
    // 159 bits are the first 19 bytes (152 bits) and the upper 7 bits of byte 19. The lowest bit
    // of byte 19 is therefore the first one left out.
    Bytes digest = digestOf(CID_SHA256, {'o', 'd', 'd'});
    for (uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        Bytes sig(48);
        uint32_t len = 48;
        ASSERT_EQ(CRYPT_signData_ex(key, digest.data(), 32, sig.data(), &len, CRYPT_SIG_TYPE(CID_DSA, mode), CID_SHA256),
                  0u);
        digest[19] ^= 1;  // bit 160
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 32, sig.data(), len, CID_SHA256), 0u);
        digest[19] ^= 2;  // bit 159
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 32, sig.data(), len, CID_SHA256), 1u);
        // 3 is 1 ^ 2, so this undoes both flips and the next mode signs the original digest.
        digest[19] ^= 3;
    }
    CRYPT_PKEY_free(key);
}

TEST(Dsa, RefusesOutOfRangeAndMalformedSignatures) {
    const Group g = rfc5114(0);
    SEC_PKEY_S* key = generateDsa(g);
    Bytes digest(20, 0x42);
    Bytes sig(48);
    uint32_t len = 48;
    ASSERT_EQ(CRYPT_signData(key, digest.data(), 20, sig.data(), &len, CID_SHA1), 0u);
    sig.resize(len);
    uint8_t r[128], s[128];
    uint32_t rl = 0, sl = 0;
    // The valid signature is split so that each range case can replace one number and keep the
    // other valid. A refusal then points at the replaced one.
    ASSERT_EQ(CRYPT_signDec_ex(sig.data(), len, r, &rl, s, &sl), 0u);
    // r and s must lie in 1 to q - 1, so 0 and q are the nearest values outside on either side.
    // The last two cases keep the numbers' bytes but break the encoding.
    struct Case {
        const char* what;
        Bytes der;
    } cases[] = {
        {"r = 0", ::der({0}, Bytes(s, s + sl))},
        {"s = 0", ::der(Bytes(r, r + rl), {0})},
        {"r = q", ::der(g.q, Bytes(s, s + sl))},
        {"s = q", ::der(Bytes(r, r + rl), g.q)},
        {"trailing byte", [&] {
             Bytes t = sig;
             t.push_back(0);
             return t;
         }()},
        {"negative r", [&] {
             Bytes t = sig;
             // Offset 4 holds because the lengths here are below 128: tag and length of the
             // SEQUENCE, then tag and length of r, take one byte each.
             t[4] |= 0x80;  // the first content byte of r: its top bit makes r negative
             return t;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 20, c.der.data(), static_cast<uint32_t>(c.der.size()), CID_SHA1),
                  1u);
    }
    // The untouched signature still verifies at the end, so the refusals above come from the
    // changes and not from the key or the digest.
    EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 20, sig.data(), len, CID_SHA1), 0u);
    CRYPT_PKEY_free(key);
}

TEST(DsaDer, LengthsAndFlags) {
    uint8_t out[8];
    // Up to 127 the length is a single byte. From 128 on, the first byte is 0x80 plus the count of
    // length bytes that follow, so 128 becomes 81 80 and 256 becomes 82 01 00.
    EXPECT_EQ(tamsecDsaSig_putLen(out, 127), 1u);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(tamsecDsaSig_putLen(out, 128), 2u);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x81, 0x80}));
    EXPECT_EQ(tamsecDsaSig_putLen(out, 256), 3u);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x82, 0x01, 0x00}));
    // Three encoded lengths share this array, starting at offsets 0, 2 and 4. The third argument
    // of each call is the end up to which it may read.
    const uint8_t lens[] = {0x81, 0x80, 0x85, 0x01, 0x83, 0x01, 0x00, 0x00};
    uint32_t v = 0, at = 0;
    // A successful call moves at past the length, here from 0 to 2, where the next call goes on.
    EXPECT_EQ(tamsecDsaSig_getLen(lens, &v, 2, &at), 1);
    EXPECT_EQ(v, 128u);
    EXPECT_EQ(tamsecDsaSig_getLen(lens, &v, 4, &at), 0);  // five length bytes
    // The position is set by hand, so the next check does not depend on where the refused call
    // left it.
    at = 4;
    EXPECT_EQ(tamsecDsaSig_getLen(lens, &v, 8, &at), 0);  // 65,536 is above 4096
    const uint8_t r[] = {0x90, 1}, s[] = {2};
    uint8_t d[16];
    uint32_t dl = sizeof(d);
    // With the last argument 1 the bytes of r are written as they are, although 0x90 has its top
    // bit set. The content is then 2 + 2 bytes for r and 2 + 1 for s, which gives the length 7.
    ASSERT_EQ(tamsecDsaSig_encodetoSign(r, 2, s, 1, d, &dl, 1), 0u);
    EXPECT_EQ(Bytes(d, d + dl), (Bytes{0x30, 0x07, 0x02, 0x02, 0x90, 0x01, 0x02, 0x01, 0x02}));
    dl = sizeof(d);
    ASSERT_EQ(tamsecDsaSig_encodetoSign(r, 2, s, 1, d, &dl, 0), 0u);
    // With the last argument 0 a zero byte goes in front of 0x90 to keep r positive, so the length
    // of r grows from 2 to 3.
    EXPECT_EQ(d[3], 3);
    // A long-form SEQUENCE length 81 xx decodes.
    Bytes longForm = {0x30, 0x81, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02};
    uint8_t rr[4], ss[4];
    uint32_t rl = 4, sl = 4;
    EXPECT_EQ(tamsecDsaSig_decodetoRandS(rr, &rl, ss, &sl, longForm.data(), 9, 2), 1);
    // The SEQUENCE now claims 7 bytes while only 6 of the 9 follow its header, so decoding must
    // fail.
    longForm[2] = 0x07;
    EXPECT_EQ(tamsecDsaSig_decodetoRandS(rr, &rl, ss, &sl, longForm.data(), 9, 0), 0);
}

TEST(DhGroups, BuiltInParametersMatchRfc3526) {
    auto records = readVectorFile(kAsym + "DH/rfc3526.txt");
    ASSERT_GE(records.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        VectorUse use(records[static_cast<size_t>(i)]);
        use.ignore({"COUNT"});
        DH_PARA_S para{};
        // The first four records of the file are compared with the built-in groups 2 to 5; indexes
        // 0 and 1 are the two smaller groups checked further down.
        ASSERT_EQ(CRYPT_createDHParams(&para, i + 2), 0u);
        EXPECT_EQ(toHex(para.p.aVal, para.p.uiLength), toHex(use.bytes("P")));
        EXPECT_EQ(para.g.uiLength, 1u);
        EXPECT_EQ(para.g.aVal[0], use.number("G"));
        // These groups come without q, so its length must be 0.
        EXPECT_EQ(para.q.uiLength, 0u);
    }
    DH_PARA_S para{};
    ASSERT_EQ(CRYPT_createDHParams(&para, 3), 0u);
    EXPECT_EQ(para.p.uiLength, 256u);
    // Primes of this family have their first and last 64 bits all ones, which shows that the
    // number is whole and in the right byte order.
    EXPECT_EQ(Bytes(para.p.aVal, para.p.aVal + 8), Bytes(8, 0xFF));
    EXPECT_EQ(Bytes(para.p.aVal + 248, para.p.aVal + 256), Bytes(8, 0xFF));
    // Valid indexes are 0 to 5, so 6 and -1 are the nearest wrong ones. A null output is refused
    // even with a valid index.
    EXPECT_EQ(CRYPT_createDHParams(&para, 6), 0xFFFFFFFFu);
    EXPECT_EQ(CRYPT_createDHParams(&para, -1), 0xFFFFFFFFu);
    EXPECT_EQ(CRYPT_createDHParams(nullptr, 0), 0xFFFFFFFFu);
    // The two RFC 2409 groups: 768 and 1024 bits, both safe primes with generator 2.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(CRYPT_createDHParams(&para, i), 0u);
        EXPECT_EQ(para.p.uiLength, i == 0 ? 96u : 128u);
        TAMSEC_DH_S* dh = tamsec_dh_new();
        dh->p = tamsec_bn_bin2bn(para.p.aVal, para.p.uiLength, nullptr);
        dh->g = tamsec_bn_bin2bn(para.g.aVal, 1, nullptr);
        // The starting value is none of the expected results, so a check that leaves result
        // unwritten is noticed.
        uint32_t result = 99;
        ASSERT_EQ(tamsec_dh_check(dh, &result), 0u);
        // 23 mod 8 is 7, so 2 is a square modulo p and generates only half of the group. The
        // comparison is exact, so no other finding may be reported for p.
        EXPECT_EQ(result, TAMSEC_DH_UNSUITABLE_GENERATOR);  // p mod 24 is 23 for these groups
        // The number's lowest word comes first, and the generator fits in it, so this assignment
        // alone makes the generator 3.
        dh->g[0] = 3;
        ASSERT_EQ(tamsec_dh_check(dh, &result), 0u);
        EXPECT_EQ(result, TAMSEC_DH_UNABLE_TO_CHECK_GENERATOR);
        tamsec_dh_free(dh);
    }
}

// All leading zeros go, so zero becomes an empty vector, unlike in der, which keeps one byte.
Bytes shortest(Bytes v) {
    while (!v.empty() && v.front() == 0) {
        v.erase(v.begin());
    }
    return v;
}

Bytes numberBytes(const uint32_t* n) {
    // The buffer is larger than any number used here and is then cut to the count of bytes that
    // were written.
    Bytes out(516);
    out.resize(static_cast<size_t>(tamsec_bn_bn2bin(n, out.data())));
    return out;
}

// The record interface with the own private value x: its public value and the shared value with peer y.
void recordAnswers(const Bytes& p, const Bytes& g, const Bytes& x, const Bytes& peerY, Bytes* y, Bytes* z) {
    TAMSEC_DH_S* dh = tamsec_dh_new();
    dh->p = tamsec_bn_bin2bn(p.data(), static_cast<uint32_t>(p.size()), nullptr);
    dh->g = tamsec_bn_bin2bn(g.data(), static_cast<uint32_t>(g.size()), nullptr);
    // With the private value set beforehand, tamsec_dh_generate_key keeps it and only computes the
    // public value. That makes the result comparable with a published one.
    dh->priv_key = tamsec_bn_bin2bn(x.data(), static_cast<uint32_t>(x.size()), nullptr);
    uint32_t* peer = tamsec_bn_bin2bn(peerY.data(), static_cast<uint32_t>(peerY.size()), nullptr);
    // Both results start empty, so an empty y tells the caller that the computation of the public
    // value was refused.
    y->clear();
    z->clear();
    if (tamsec_dh_generate_key(dh) == 0) {
        *y = numberBytes(dh->pub_key);
        // The room is the length of p, but the secret comes without leading zeros, so the vector
        // is cut to the reported length, or to nothing on failure.
        z->resize(p.size());
        uint32_t len = 0;
        z->resize(tamsec_dh_compute_key(dh, peer, z->data(), &len) == 0 ? len : 0);
    }
    tamsec_bn_free(peer);
    tamsec_dh_free(dh);
}

// RFC 5114 and the FFC KAS files: x of one side and y of the other give Z, fixed at the length of p; the record
// interface gives the published public value and Z in its shortest form. The RFC 5114 file spreads one case over
// several blank-separated records, so fields are gathered until the result.
TEST(DhVectors, SharedSecrets) {
    struct File {
        std::string name;
        size_t least;
    } files[] = {{"DH/RFC5114.txt", 3}, {"DH/KASValidityTest_FFCStatic_NOKC_ZZOnly_init.fax", 60}};
    for (const File& f : files) {
        // The map is not emptied between cases. A later record overwrites the fields it names, and
        // the others, such as the group, carry over.
        std::map<std::string, std::string> fields;
        size_t checked = 0;
        for (const auto& rec : readVectorFile(kAsym + f.name)) {
            for (const auto& kv : rec.fields) {
                fields[kv.first] = kv.second;
            }
            // A record without a result is only one part of a case, so its fields are kept and
            // reading goes on.
            if (!rec.has("Result")) {
                continue;
            }
            SCOPED_TRACE(rec.where);
            const std::string result = fields["Result"];
            const bool pass = result.rfind("P", 0) == 0;
            Bytes p = fromHex(fields["P"]), q = fromHex(fields["Q"]), g = fromHex(fields["G"]);
            // DH keys take the numbers as p, g, q, so g and q change places compared with the DSA
            // keys. The own key holds only x and the peer key only y.
            SEC_PKEY_S* own = ffKey(CID_DH, p, g, q, {}, fromHex(fields["XstatIUT"]));
            SEC_PKEY_S* peer = ffKey(CID_DH, p, g, q, fromHex(fields["YstatCAVS"]), {});
            Bytes z(512);
            uint32_t zLen = 0;
            // The code is stored and not asserted at once, because a failing case may either be
            // refused or give a different secret.
            const uint32_t rc = CRYPT_computeDHKey(own, peer, z.data(), &zLen);
            z.resize(zLen);
            if (pass) {
                ASSERT_EQ(rc, 0u);
                EXPECT_EQ(zLen, p.size());
                // This form keeps leading zeros, so Z is compared at its full published width.
                EXPECT_EQ(toHex(z), toHex(fromHex(fields["Z"])));
                Bytes y, shortZ;
                recordAnswers(p, g, fromHex(fields["XstatIUT"]), fromHex(fields["YstatCAVS"]), &y, &shortZ);
                EXPECT_EQ(toHex(y), toHex(shortest(fromHex(fields["YstatIUT"]))));
                EXPECT_EQ(toHex(shortZ), toHex(shortest(fromHex(fields["Z"]))));
            } else if (result.find("(4 ") != std::string::npos || result.find("(5 ") != std::string::npos) {
                // A changed private key or Z: the published Z is not what these keys give.
                EXPECT_TRUE(rc != 0 || toHex(z) != toHex(fromHex(fields["Z"])));
            }
            CRYPT_PKEY_free(own);
            CRYPT_PKEY_free(peer);
            ++checked;
        }
        EXPECT_GE(checked, f.least) << f.name;
    }
}

TEST(Dh, GenerateAgreeAndRefuse) {
    DH_PARA_S para{};
    ASSERT_EQ(CRYPT_createDHParams(&para, 1), 0u);
    SEC_KEYGEN_REQ_S req{CID_DH, &para};
    SEC_PKEY_S* a = CRYPT_PKEY_new();
    SEC_PKEY_S* b = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_genKeyPair(&req, a), 0u);
    ASSERT_EQ(CRYPT_genKeyPair(&req, b), 0u);
    // rec points into key a, so a must not be freed before the last use of rec.
    const auto* rec = static_cast<const SEC_DSA_KEY_S*>(a->pKey);
    // The private value has one bit less than the 1024-bit p, so it is below p without a
    // comparison.
    EXPECT_EQ(bitsOf(Bytes(rec->x.aVal, rec->x.aVal + rec->x.uiLength)), 1023u);
    Bytes z1(128), z2(128);
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(CRYPT_computeDHKey(a, b, z1.data(), &l1), 0u);
    ASSERT_EQ(CRYPT_computeDHKey(b, a, z2.data(), &l2), 0u);
    EXPECT_EQ(l1, 128u);
    EXPECT_EQ(z1, z2);
    // The checked form wants room for the whole secret and writes nothing otherwise.
    Bytes small(128, 0x5A);
    // In this form the length goes in as the available room, here one byte short of the 128
    // needed. The 0x5A filling shows whether anything was written.
    uint32_t room = 127;
    EXPECT_EQ(CRYPT_computeDHKey_sf(a, b, small.data(), &room), 0x73010021u);
    EXPECT_EQ(small, Bytes(128, 0x5A));
    // Two public-only keys: the own key has no private part.
    SEC_PKEY_S* pubA = ffKey(CID_DH, Bytes(para.p.aVal, para.p.aVal + 128), {2}, {},
                             Bytes(rec->y.aVal, rec->y.aVal + rec->y.uiLength), {});
    {
        // The capture lives only in this block, so the log is recorded for this one refusal alone.
        tamsec_test::LogCapture log;
        EXPECT_EQ(CRYPT_computeDHKey(pubA, pubA, z1.data(), &l1), 0x73010021u);
        bool seen = false;
        for (const auto& l : tamsec_test::g_lines) {
            seen = seen || l.find("The Key type is wrong") != std::string::npos;
        }
        EXPECT_TRUE(seen);
    }
    // Peer values 0, 1, p - 1 and p are refused; 2 and p - 2 accepted.
    Bytes p(para.p.aVal, para.p.aVal + 128);
    Bytes pm1 = p, pm2 = p;
    // The last byte of p is 0xFF, so subtracting 1 or 2 from it needs no borrow.
    pm1.back() -= 1;
    pm2.back() -= 2;
    // The peer values 0, 1 and p - 1 would leave the secret at 0, 1 or p - 1 whatever the private
    // value is, so the accepted range is 2 to p - 2.
    struct Peer {
        Bytes y;
        uint32_t rc;
    } peers[] = {{{0}, 0x73020001u}, {{1}, 0x73020001u}, {pm1, 0x73020001u}, {p, 0x73020001u},
                 {{2}, 0u},          {pm2, 0u}};
    for (const Peer& peer : peers) {
        SCOPED_TRACE(toHex(peer.y).substr(0, 8));
        SEC_PKEY_S* k = ffKey(CID_DH, p, {2}, {}, peer.y, {});
        uint32_t len = 0;
        EXPECT_EQ(CRYPT_computeDHKey(a, k, z1.data(), &len), peer.rc);
        CRYPT_PKEY_free(k);
    }
    // An own private value equal to p.
    SEC_PKEY_S* badOwn = ffKey(CID_DH, p, {2}, {}, {}, p);
    // A private value out of range gets the same code as a bad peer value, though the peer b is
    // valid here.
    EXPECT_EQ(CRYPT_computeDHKey(badOwn, b, z1.data(), &l1), 0x73020001u);
    // Generation refuses g = 1, an even p and g = p.
    struct Bad {
        Bytes p, g;
    } bads[] = {{p, {1}}, {Bytes{0x10, 0x00}, {2}}, {p, p}};
    for (const Bad& bad : bads) {
        DH_PARA_S bp{};
        bp.p = big(bad.p);
        bp.g = big(bad.g);
        SEC_KEYGEN_REQ_S breq{CID_DH, &bp};
        SEC_PKEY_S* k = CRYPT_PKEY_new();
        // Generation reports a bad group with 1 and not with one of the 0x73 codes that the
        // agreement uses.
        EXPECT_EQ(CRYPT_genKeyPair(&breq, k), 1u);
        CRYPT_PKEY_free(k);
    }
    for (SEC_PKEY_S* k : {a, b, pubA, badOwn}) {
        CRYPT_PKEY_free(k);
    }
}

TEST(Dh, RecordInterface) {
    DH_PARA_S para{};
    ASSERT_EQ(CRYPT_createDHParams(&para, 0), 0u);
    TAMSEC_DH_S* a = tamsec_dh_new();
    TAMSEC_DH_S* b = tamsec_dh_new();
    for (TAMSEC_DH_S* dh : {a, b}) {
        dh->p = tamsec_bn_bin2bn(para.p.aVal, para.p.uiLength, nullptr);
        dh->g = tamsec_bn_bin2bn(para.g.aVal, 1, nullptr);
        // No private value is set here, so each side gets one of its own, unlike in recordAnswers.
        ASSERT_EQ(tamsec_dh_generate_key(dh), 0u);
    }
    uint32_t size = 0;
    ASSERT_EQ(tamsec_dh_size(a, &size), 0u);
    EXPECT_EQ(size, 96u);
    Bytes z1(96), z2(96);
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(tamsec_dh_compute_key(a, b->pub_key, z1.data(), &l1), 0u);
    ASSERT_EQ(tamsec_dh_compute_key(b, a->pub_key, z2.data(), &l2), 0u);
    // This interface drops leading zeros of the secret, so only the reported lengths are compared
    // and they may be below 96.
    EXPECT_EQ(Bytes(z1.begin(), z1.begin() + l1), Bytes(z2.begin(), z2.begin() + l2));
    EXPECT_LE(l1, 96u);
    uint32_t* one = tamsec_bn_bin2bn(Bytes{1}.data(), 1, nullptr);
    EXPECT_EQ(tamsec_dh_compute_key(a, one, z1.data(), &l1), 0x73020001u);
    tamsec_bn_free(one);
    TAMSEC_DH_S* empty = tamsec_dh_new();
    // A record without p is refused with the same code by generation and by the size query.
    EXPECT_EQ(tamsec_dh_generate_key(empty), 0x73010021u);
    EXPECT_EQ(tamsec_dh_size(empty, &size), 0x73010021u);
    empty->p = tamsec_bn_bin2bn(para.p.aVal, para.p.uiLength, nullptr);
    // Now p is present but there is no private value, and the agreement reports this with a
    // different code.
    EXPECT_EQ(tamsec_dh_compute_key(empty, a->pub_key, z1.data(), &l1), 0x73010053u);
    EXPECT_EQ(tamsec_BN_is_prime(empty->p), 1);
    empty->p[0] += 2;  // p + 2 is odd and composite
    EXPECT_EQ(tamsec_BN_is_prime(empty->p), 0);
    for (TAMSEC_DH_S* dh : {a, b, empty}) {
        tamsec_dh_free(dh);
    }
}

// The record interface's private exponent goes through OpenSSL's constant-time exponentiation, as the key objects'
// does. That one serves odd moduli only, so an even p tells which one ran.
TEST(Dh, RecordInterfaceExponentIsConstantTime) {
    const Bytes even = {0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
    // The default state runs first, and only the second pass switches constant time off.
    for (bool constTime : {true, false}) {
        SCOPED_TRACE(constTime);
        if (!constTime) {
            TAMSEC_CRYPT_dhConstTimeOff();
        }
        Bytes y, z;
        recordAnswers(even, {3}, {0x12, 0x34, 0x56, 0x78}, {0x05}, &y, &z);
        // recordAnswers leaves y empty on refusal. With constant time on, the even modulus must be
        // refused; with it off, the plain exponentiation must give a value.
        EXPECT_EQ(y.empty(), constTime);
        // The switch outlasts the pass, so it is turned on again here; otherwise later tests in
        // the same process would run without constant time. The check above is non-fatal, so this
        // line is always reached.
        TAMSEC_CRYPT_dhConstTimeOn();
    }
}
