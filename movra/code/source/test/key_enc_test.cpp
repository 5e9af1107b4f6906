// Key encodings and domain parameters against keys the openssl command makes at test time: every encoding
// decodes into working key objects and re-encodes byte for byte; the refusals of bad input are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_ec.h"
#include "sec_key_enc.h"
#include "sec_pkey.h"
#include "sec_pubkey_info.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// Content of one TLV at bytes[*pos], advancing past it.
Bytes takeTlv(const Bytes& bytes, size_t* pos, uint8_t* tag = nullptr) {
    // Expects a complete value with a one-byte tag at *pos, as in the DER that openssl writes. The
    // reading is done on a local p, and *pos moves only once the end of the content is known, so
    // repeated calls walk the neighbours within one buffer.
    size_t p = *pos;
    if (tag != nullptr) {
        *tag = bytes[p];
    }
    size_t length = bytes[p + 1];
    p += 2;
    // In the long form the low seven bits count the length bytes that follow, high byte first. For
    // 30 82 01 22 the count is 2 and the loop gives 0x01 << 8 | 0x22 = 290.
    if ((length & 0x80) != 0) {
        size_t count = length & 0x7F;
        length = 0;
        for (size_t i = 0; i < count; ++i) {
            length = (length << 8) | bytes[p++];
        }
    }
    *pos = p + length;
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(p),
                 bytes.begin() + static_cast<std::ptrdiff_t>(p + length));
}

// The subjectPublicKey content and the algorithm parameters of a SubjectPublicKeyInfo.
void splitSpki(const Bytes& spki, Bytes* key, Bytes* params) {
    size_t pos = 0;
    Bytes body = takeTlv(spki, &pos);
    // body is a new vector holding just the content of the outer SEQUENCE, so the walk restarts at
    // 0.
    pos = 0;
    Bytes alg = takeTlv(body, &pos);
    // A BIT STRING's content opens with its number of unused bits, so the key itself begins one
    // byte in.
    Bytes bits = takeTlv(body, &pos);
    *key = Bytes(bits.begin() + 1, bits.end());
    // What follows the OID keeps its tag and length, because the parameter decoders take a whole
    // value. The key, by contrast, comes out without its BIT STRING header.
    size_t apos = 0;
    takeTlv(alg, &apos);  // algorithm OID
    *params = Bytes(alg.begin() + static_cast<std::ptrdiff_t>(apos), alg.end());
}

// Owns one key and releases it at the end of the scope, also when a failed ASSERT returns from the
// test early.
struct KeyHolder {
    SEC_PKEY_S* key = nullptr;
    ~KeyHolder() { CRYPT_PKEY_free(key); }
};

// Takes a new buffer; length is read only after the call that filled it.
Bytes take(uint8_t* buffer, const uint32_t& length) {
    Bytes out;
    // A null buffer gives an empty vector without reading length, so a failed encoding shows up as
    // a mismatch in the caller's comparison.
    if (buffer != nullptr) {
        out.assign(buffer, buffer + length);
        tamsec_free(buffer);
    }
    return out;
}

std::string hexOf(const Bytes& bytes) {
    return toHex(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

struct KeyCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    uint32_t cid;
    const char* genPrivate;  // traditional private key DER into OUT
    const char* toPublic;    // SubjectPublicKeyInfo DER of IN into OUT
};

// The test compares bytes, so a row must have openssl write the same form as the encoder. The
// rsa2048 row therefore runs openssl twice on the same OUT, turning the PEM of genrsa into DER,
// and the explicit curves repeat -param_enc explicit when the public key is derived, or the curve
// would not be written out there.
const KeyCase kKeys[] = {
    {"rsa2048", CID_RSA, "genrsa -traditional -out OUT 2048 && openssl rsa -in OUT -traditional -outform DER -out OUT",
     "pkey -inform DER -in IN -pubout -outform DER -out OUT"},
    {"p256", CID_ECKEY, "ecparam -name prime256v1 -genkey -noout -outform DER -out OUT",
     "ec -inform DER -in IN -pubout -outform DER -out OUT"},
    {"p384", CID_ECKEY, "ecparam -name secp384r1 -genkey -noout -outform DER -out OUT",
     "ec -inform DER -in IN -pubout -outform DER -out OUT"},
    {"p521", CID_ECKEY, "ecparam -name secp521r1 -genkey -noout -outform DER -out OUT",
     "ec -inform DER -in IN -pubout -outform DER -out OUT"},
    // The curve seed is never written, so openssl leaves it out too.
    {"p256explicit", CID_ECKEY, "ecparam -name prime256v1 -param_enc explicit -no_seed -genkey -noout -outform DER -out OUT",
     "ec -inform DER -in IN -param_enc explicit -pubout -outform DER -out OUT"},
    {"c2pnb163v1explicit", CID_ECKEY,
     "ecparam -name c2pnb163v1 -param_enc explicit -no_seed -genkey -noout -outform DER -out OUT",
     "ec -inform DER -in IN -param_enc explicit -pubout -outform DER -out OUT"},
    {"dsa", CID_DSA, "dsaparam -genkey -noout -outform DER -out OUT 1024",
     "dsa -inform DER -in IN -pubout -outform DER -out OUT"},
};

class KeyEncoding : public ::testing::TestWithParam<KeyCase> {};

// Takes one key through three stages: the bare private and public encodings, the algorithm
// parameters with a signature made and verified, and the whole SubjectPublicKeyInfo. The signature
// from the second stage is used again in the third to show that the extracted key really works.
TEST_P(KeyEncoding, OpensslKeysDecodeReencodeAndSign) {
    const KeyCase& c = GetParam();
    Bytes priv = openssl("priv", c.genPrivate);
    ASSERT_FALSE(priv.empty()) << "openssl could not make the key";
    // The tag has to match the one given to openssl above, since the public command reads the
    // private key file from that run.
    std::string in = base("priv") + ".der";
    std::string pubCmd = c.toPublic;
    // The search respects case, so it passes over "-inform" and "-in" and stops at the
    // placeholder. Just the first IN is replaced, so a toPublic command must hold it once; without
    // it, find gives npos and replace throws.
    pubCmd.replace(pubCmd.find("IN"), 2, "'" + in + "'");
    Bytes spki = openssl("pub", pubCmd);
    ASSERT_FALSE(spki.empty());

    uint32_t used = 0;
    KeyHolder privKey;
    privKey.key = SEC_decodePrivKey(c.cid, priv.data(), static_cast<uint32_t>(priv.size()), &used);
    ASSERT_NE(privKey.key, nullptr);
    // Equality with the input size shows that the decoder went through to the last byte, not just
    // that it found a key at the front.
    EXPECT_EQ(used, priv.size());
    uint32_t length = 0;
    EXPECT_EQ(toHex(priv.data(), static_cast<uint32_t>(priv.size())),
              hexOf(take(SEC_encodePrivKey(privKey.key, &length), length)));

    Bytes pubContent, params;
    splitSpki(spki, &pubContent, &params);
    KeyHolder pubKey;
    // For EC this content is a bare point and for DSA a bare INTEGER, neither of which says which
    // curve or group it belongs to. That is why parameters are installed further down, before this
    // key verifies anything; an RSA key carries modulus and exponent and needs no such step.
    pubKey.key = SEC_decodePubKey(c.cid, pubContent.data(), static_cast<uint32_t>(pubContent.size()), &used);
    ASSERT_NE(pubKey.key, nullptr);
    EXPECT_EQ(used, pubContent.size());
    Bytes again = take(SEC_encodePubKey(pubKey.key, &length), length);
    EXPECT_EQ(toHex(pubContent.data(), static_cast<uint32_t>(pubContent.size())),
              toHex(again.data(), static_cast<uint32_t>(again.size())));
    // The private key's public part is the same public key.
    Bytes fromPriv = take(SEC_encodePubKey(privKey.key, &length), length);
    EXPECT_EQ(again, fromPriv);

    // The algorithm parameters install into the public key, and it then verifies the private key's signature.
    if (c.cid == CID_ECKEY) {
        EC_PARA_S para{};
        ASSERT_EQ(SEC_decodeECParaDer(&para, params.data(), static_cast<uint32_t>(params.size()), &used), 0U);
        EXPECT_EQ(used, params.size());
        Bytes paraAgain = take(SEC_encodeECParaDer(&para, &length), length);
        EXPECT_EQ(toHex(params.data(), static_cast<uint32_t>(params.size())),
                  toHex(paraAgain.data(), static_cast<uint32_t>(paraAgain.size())));
        EXPECT_EQ(CRYPT_PKEY_setAlgParams(pubKey.key, &para), 0U);
        // Released before CRYPT_verify runs, so that check can pass only if the key's parameters
        // outlive this record.
        freeECPara(&para);
    } else if (c.cid == CID_DSA) {
        DSA_PARA_S para{};
        ASSERT_EQ(SEC_decodeDSAParaDer(&para, params.data(), static_cast<uint32_t>(params.size()), &used), 0U);
        Bytes paraAgain = take(SEC_encodeDSAParaDer(&para, &length), length);
        EXPECT_EQ(params, paraAgain);
        EXPECT_EQ(CRYPT_PKEY_setAlgParams(pubKey.key, &para), 0U);
    }
    const uint8_t message[] = "signed by the decoded key";
    uint8_t sig[1024];
    // Goes in as the room in sig and comes back as the length of the signature, which is what the
    // verify calls must be given. An RSA signature with a 2048-bit key takes 256 bytes, so 1024
    // leaves ample room.
    uint32_t sigLength = sizeof(sig);
    // sizeof(message) counts the terminating zero as well, so signing and verifying must both use
    // it.
    ASSERT_EQ(CRYPT_sign(CID_SHA256, privKey.key, message, sizeof(message), sig, &sigLength), 0U);
    EXPECT_EQ(CRYPT_verify(CID_SHA256, pubKey.key, message, sizeof(message), sig, sigLength), 0U);

    // The whole SubjectPublicKeyInfo: decodes, re-encodes byte for byte, gives a key that verifies, and is made
    // again from that key.
    SEC_PUBKEY_INFO_S* info = X509_decodePubKeyInfo(spki.data(), static_cast<uint32_t>(spki.size()), &used);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(used, spki.size());
    EXPECT_EQ(hexOf(spki), hexOf(take(X509_encodePubKeyInfo(info, &length), length)));
    KeyHolder extracted;
    extracted.key = X509_extractPublicKeyFromInfo(info);
    // The info goes before the extracted key is used, so the verification below also depends on
    // that key standing on its own.
    X509_freePubKeyInfo(info);
    ASSERT_NE(extracted.key, nullptr);
    EXPECT_EQ(CRYPT_verify(CID_SHA256, extracted.key, message, sizeof(message), sig, sigLength), 0U);
    // The opposite direction: the structure is built from the key alone, so algorithm OID,
    // parameters and key bits must all be recovered from it to match the openssl bytes.
    info = X509_createPubKeyInfo(extracted.key);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(hexOf(spki), hexOf(take(X509_encodePubKeyInfo(info, &length), length)));
    X509_freePubKeyInfo(info);
}

// These run as Keys/KeyEncoding, apart from the plain KeyEncoding tests below, which take no
// parameter.
INSTANTIATE_TEST_SUITE_P(Keys, KeyEncoding, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyEncoding, RsaZeroModulusHasNoBits) {
    // Modulus 0 and exponent 3. Zero has no highest set bit to count from, so the size has to come
    // out as 0 while the decoding itself succeeds.
    Bytes der = hex("30 06 02 01 00 02 01 03");
    uint32_t used = 0;
    KeyHolder k;
    k.key = SEC_decodePubKey(CID_RSA, der.data(), static_cast<uint32_t>(der.size()), &used);
    ASSERT_NE(k.key, nullptr);
    EXPECT_EQ(static_cast<SEC_RSA_KEY_S*>(k.key->pKey)->ulBits, 0U);
}

TEST(KeyEncoding, RefusedKindsAndInput) {
    // INTEGER 5, well formed on its own, so the refusals in the loop are due to the CID. The same
    // bytes serve as a DSA public value at the end.
    Bytes y = hex("02 01 05");
    uint32_t used = 0;
    for (uint32_t cid : {37U, 40U, 33U}) {
        SCOPED_TRACE(cid);
        EXPECT_EQ(SEC_decodePubKey(cid, y.data(), 3, &used), nullptr);
        EXPECT_EQ(SEC_decodePrivKey(cid, y.data(), 3, &used), nullptr);
    }
    // In turn: a SEQUENCE that announces 6 bytes but has 5, a negative INTEGER followed by an
    // empty one, a SET tag where a SEQUENCE belongs, and a long-form length whose length byte is
    // absent.
    const char* bad[] = {"30 06 02 01 00 02 01", "30 05 02 01 80 02 00", "31 06 02 01 01 02 01 03", "02 81"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Bytes der = hex(text);
        EXPECT_EQ(SEC_decodePubKey(CID_RSA, der.data(), static_cast<uint32_t>(der.size()), &used), nullptr);
    }
    // Starts at a value other than zero, so that the 0 afterwards proves the failing call wrote
    // it.
    uint32_t length = 7;
    EXPECT_EQ(SEC_encodePubKey(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0U);
    // A public-only key has no private encoding.
    KeyHolder pub;
    pub.key = SEC_decodePubKey(CID_DSA, y.data(), 3, &used);
    ASSERT_NE(pub.key, nullptr);
    EXPECT_EQ(SEC_encodePrivKey(pub.key, &length), nullptr);
    EXPECT_EQ(length, 0U);
}

TEST(KeyEncoding, EcPrivateKeyPublicPointOptionalButChecked) {
    // version 1, scalar 01, no parameters, no public key.
    Bytes bare = hex("30 05 02 01 01 04 01 01");
    // The length byte is set from the real size: 8 bytes less the 2 of the header give 6.
    bare[1] = static_cast<uint8_t>(bare.size() - 2);
    uint32_t used = 0;
    KeyHolder k;
    k.key = SEC_decodePrivKey(CID_ECKEY, bare.data(), static_cast<uint32_t>(bare.size()), &used);
    ASSERT_NE(k.key, nullptr);
    // The missing point is left null and not computed from the scalar, so code using such a key
    // must expect it.
    EXPECT_EQ(static_cast<SEC_EC_KEY_S*>(k.key->pKey)->pPubKey, nullptr);
    // [1] with a point of form 05 fails.
    Bytes badPoint = hex("30 0C 02 01 01 04 01 01 A1 04 03 02 00 05");
    badPoint[1] = static_cast<uint8_t>(badPoint.size() - 2);
    used = 123;  // quiet
    // The BIT STRING holds 00 unused bits and then 05, which is no point form. Being optional does
    // not excuse the field: once present and bad, it fails the whole key.
    EXPECT_EQ(SEC_decodePrivKey(CID_ECKEY, badPoint.data(), static_cast<uint32_t>(badPoint.size()), &used), nullptr);
}

TEST(EcParameters, CurveTableAndRefusals) {
    EXPECT_EQ(getGIDFromCID(CID_PRIME256V1), 18U);
    EXPECT_EQ(getGIDFromCID(CID_C2PNB163V1), 1U);
    EXPECT_EQ(getGIDFromCID(CID_SECP521R1), 22U);
    EXPECT_EQ(getGIDFromCID(CID_SM2PRIME256), 20U);
    // Zero is the answer both for a curve without a group number and for a CID that is no curve at
    // all.
    EXPECT_EQ(getGIDFromCID(CID_C2PNB176W1), 0U);
    EXPECT_EQ(getGIDFromCID(CID_RSA), 0U);

    uint32_t used = 0;
    EC_PARA_S para{};
    // c2pnb176w1 (1.2.840.10045.3.0.4): not supported.
    Bytes c2pnb176 = hex("06 08 2A 86 48 CE 3D 03 00 04");
    EXPECT_EQ(SEC_decodeECParaDer(&para, c2pnb176.data(), static_cast<uint32_t>(c2pnb176.size()), &used),
              0x73010011U);
    // NULL (implicitlyCA) leaves the record zero and encodes back to NULL.
    Bytes null = hex("05 00");
    ASSERT_EQ(SEC_decodeECParaDer(&para, null.data(), 2, &used), 0U);
    uint32_t length = 0;
    EXPECT_EQ(hexOf(take(SEC_encodeECParaDer(&para, &length), length)), "05 00");

    // Explicit binary parameters from openssl with the basis changed to Gaussian, or m = 517, fail.
    Bytes explicitTwo = openssl("c2", "ecparam -name c2pnb163v1 -param_enc explicit -outform DER -out OUT");
    ASSERT_FALSE(explicitTwo.empty());
    ASSERT_EQ(SEC_decodeECParaDer(&para, explicitTwo.data(), static_cast<uint32_t>(explicitTwo.size()), &used), 0U);
    EXPECT_EQ(para.ulFieldType, 2U);
    EXPECT_EQ(para.field.f2m.ulM, 163U);
    // This number is not the last arc of the basis OID: the curve uses ppBasis, whose OID ends in
    // 3, and is reported as 2.
    EXPECT_EQ(para.field.f2m.ulBasisType, 2U);
    EC_PARA_S* copy = SEC_dupECPara(&para);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(crypt_ecCmpParam(copy, &para), 0U);
    // The copy is freed through the address of its pointer, whereas para lives on the stack and
    // goes to freeECPara, after which it is used again for the refusals.
    CRYPT_freeECParams(&copy);
    freeECPara(&para);
    // The basis OIDs 1.2.840.10045.1.2.3.{1,2,3}: gnBasis is the last byte 01, ppBasis 03.
    Bytes gaussian = explicitTwo;
    Bytes ppOid = hex("2A 86 48 CE 3D 01 02 03 03");
    auto at = std::search(gaussian.begin(), gaussian.end(), ppOid.begin(), ppOid.end());
    ASSERT_NE(at, gaussian.end());
    // Swapping a single byte keeps every enclosing length right, so the refusal comes from the
    // basis and not from broken DER.
    at[8] = 0x01;
    EXPECT_EQ(SEC_decodeECParaDer(&para, gaussian.data(), static_cast<uint32_t>(gaussian.size()), &used),
              0x73010011U);
    Bytes m517 = explicitTwo;
    // 163 is 0xA3, whose top bit is set, so DER puts 00 in front. 517 is 0x0205 and fits the same
    // two bytes, which again leaves the lengths around it valid.
    Bytes m163 = hex("02 02 00 A3");
    at = std::search(m517.begin(), m517.end(), m163.begin(), m163.end());
    ASSERT_NE(at, m517.end());
    at[2] = 0x02;
    at[3] = 0x05;
    EXPECT_EQ(SEC_decodeECParaDer(&para, m517.data(), static_cast<uint32_t>(m517.size()), &used), 0x73010011U);
}

TEST(DhParameters, OptionalTailSkippedAndNeverWritten) {
    // p, g, q, j and validationParms { seed BIT STRING, pgenCounter INTEGER }.
    Bytes full = hex("30 15 02 01 17 02 01 05 02 01 0B 02 01 02 30 07 03 02 00 01 02 01 01");
    DH_PARA_S para{};
    uint32_t used = 0;
    ASSERT_EQ(SEC_decodeDHParaDer(&para, full.data(), static_cast<uint32_t>(full.size()), &used), 0U);
    EXPECT_EQ(used, full.size());
    // The order on the wire is p, g, q, here 23, 5 and 11. The skipped j is 2, in line with p = j
    // * q + 1.
    EXPECT_EQ(para.p.aVal[0], 0x17);
    EXPECT_EQ(para.g.aVal[0], 0x05);
    EXPECT_EQ(para.q.aVal[0], 0x0B);
    uint32_t length = 0;
    EXPECT_EQ(hexOf(take(SEC_encodeDHParaDer(&para, &length), length)),
              "30 09 02 01 17 02 01 05 02 01 0B");
    // An OCTET STRING is neither j nor validationParms, so skipping the tail does not mean that
    // anything may stand there.
    Bytes trailing = hex("30 0C 02 01 17 02 01 05 02 01 0B 04 01 00");
    EXPECT_EQ(SEC_decodeDHParaDer(&para, trailing.data(), static_cast<uint32_t>(trailing.size()), &used),
              0x73010011U);
}

TEST(KeyEncoding, DhKeysAndPublicContent) {
    // The value 255 needs a leading 00 to stay positive, which shows below whether the encoders
    // keep it.
    Bytes y = hex("02 02 00 FF");
    uint32_t used = 0;
    KeyHolder pub;
    pub.key = SEC_decodePubKey(CID_DH, y.data(), static_cast<uint32_t>(y.size()), &used);
    ASSERT_NE(pub.key, nullptr);
    uint32_t length = 0;
    EXPECT_EQ(hexOf(take(SEC_encodePubKey(pub.key, &length), length)), "02 02 00 FF");
    // This variant returns the content of the INTEGER without tag and length, yet still with the
    // leading 00.
    EXPECT_EQ(hexOf(take(encodePubKeyCtnt(pub.key, &length), length)), "00 FF");
    KeyHolder priv;
    priv.key = SEC_decodePrivKey(CID_DH, y.data(), static_cast<uint32_t>(y.size()), &used);
    ASSERT_NE(priv.key, nullptr);
    EXPECT_EQ(hexOf(take(SEC_encodePrivKey(priv.key, &length), length)), "02 02 00 FF");
}

}  // namespace

namespace {

// The parameter kinds work under the template driver: a named curve and DH parameters decode and re-encode.
TEST(ParameterKinds, DriverDecodesAndEncodes) {
    struct Case {
        const ASN_ITEM_S* item;
        // Compared as text with reencoded(), so it must be spelled as toHex does: upper-case pairs
        // with single spaces.
        const char* der;
    };
    const Case cases[] = {
        {&EC_PARA_S_item, "06 08 2A 86 48 CE 3D 03 01 07"},
        {&EC_PARA_S_item, "05 00"},
        {&DH_PARA_S_item, "30 09 02 01 17 02 01 05 02 01 0B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.der);
        Bytes der = hex(c.der);
        Decoded value(der, c.item);
        ASSERT_TRUE(value.ok());
        EXPECT_EQ(value.used(), der.size());
        EXPECT_EQ(value.reencoded(), c.der);
    }
    // The OID that SEC_decodeECParaDer refuses in CurveTableAndRefusals; the item must refuse it
    // under the driver too.
    Bytes gaussianNamed = hex("06 08 2A 86 48 CE 3D 03 00 04");
    Decoded refused(gaussianNamed, &EC_PARA_S_item);
    EXPECT_FALSE(refused.ok());
}

}  // namespace

namespace {

TEST(PubKeyInfo, RefusedInput) {
    // Parameters present under an OID outside the map (id-RSASSA-PSS with a SEQUENCE) refuse the whole value.
    Bytes pss = hex("30 12 30 0D 06 09 2A 86 48 86 F7 0D 01 01 0A 30 00 03 01 00");
    uint32_t used = 0;
    EXPECT_EQ(X509_decodePubKeyInfo(pss.data(), static_cast<uint32_t>(pss.size()), &used), nullptr);
    // CID 37 key bits do not become a key.
    Bytes wapi = hex("30 14 30 0C 06 0A 2A 81 1C D7 63 01 01 02 01 05 00 03 04 00 04 01 02");
    SEC_PUBKEY_INFO_S* info = X509_decodePubKeyInfo(wapi.data(), static_cast<uint32_t>(wapi.size()), &used);
    if (info != nullptr) {
        EXPECT_EQ(X509_extractPublicKeyFromInfo(info), nullptr);
        X509_freePubKeyInfo(info);
    }
    EXPECT_EQ(X509_createPubKeyInfo(nullptr), nullptr);
    EXPECT_EQ(X509_getAlgIdFromPubKeyInfo(nullptr), nullptr);
}

}  // namespace
