// AlgorithmIdentifier: the parameter type chosen by the OID (NULL, domain parameters, IV), absent parameters
// under any OID, present ones under an OID outside the map refused, and copies through the map.
#include <gtest/gtest.h>

#include <string>

#include "asn_test_util.h"
#include "sec_alg_id.h"
#include "sec_key_enc.h"
#include "sec_ocsp.h"

using namespace movra_test;

namespace {

struct AlgCase {
    const char* name;
    const char* der;
    bool decodes;
    int32_t cid;
    bool hasParams;
};

TEST(AlgorithmIdentifier, DecodeByMap) {
    const AlgCase cases[] = {
        {"sha256WithRSAEncryption NULL", "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00", true,
         CID_SHA256WITHRSAENCRYPTION, true},
        {"ecdsa-with-SHA256 absent", "30 0A 06 08 2A 86 48 CE 3D 04 03 02", true, CID_ECDSAWITHSHA256, false},
        // NULL rows whose parameters arrived absent stay absent, so the identifier keeps its bytes.
        {"sha256WithRSAEncryption absent", "30 0B 06 09 2A 86 48 86 F7 0D 01 01 0B", true, CID_SHA256WITHRSAENCRYPTION,
         false},
        {"rsaEncryption absent", "30 0B 06 09 2A 86 48 86 F7 0D 01 01 01", true, CID_RSA, false},
        {"sha1 absent", "30 07 06 05 2B 0E 03 02 1A", true, CID_SHA1, false},
        {"sha256 absent", "30 0B 06 09 60 86 48 01 65 03 04 02 01", true, CID_SHA256, false},
        {"dsa-with-SHA256 absent", "30 0B 06 09 60 86 48 01 65 03 04 03 02", true, CID_DSAWITHSHA256, false},
        {"sha1 NULL", "30 09 06 05 2B 0E 03 02 1A 05 00", true, CID_SHA1, true},
        {"aes-128-cbc IV",
         "30 1D 06 09 60 86 48 01 65 03 04 01 02 04 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", true,
         CID_AES128_CBC, true},
        {"prime256v1 key", "30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07", true, CID_ECKEY, true},
        // An OID outside the table without parameters decodes; with parameters it does not.
        {"unknown absent", "30 05 06 03 2A 03 04", true, 0, false},
        {"unknown with NULL", "30 07 06 03 2A 03 04 05 00", false, 0, false},
        // RSASSA-PSS carries a SEQUENCE the map has no row for.
        {"rsassa-pss params", "30 0F 06 09 2A 86 48 86 F7 0D 01 01 0A 30 02 30 00", false, 0, false},
        // The IV row wants an OCTET STRING; the NULL rows want NULL.
        {"aes-128-cbc with NULL", "30 0D 06 09 60 86 48 01 65 03 04 01 02 05 00", false, 0, false},
        {"sha256 with OCTET", "30 0F 06 09 60 86 48 01 65 03 04 02 01 04 02 00 01", false, 0, false},
    };
    for (const AlgCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded alg(hex(c.der), &SEC_ALG_IDENTIFIER_S_item);
        ASSERT_EQ(alg.ok(), c.decodes);
        if (!c.decodes) {
            continue;
        }
        EXPECT_EQ(alg.reencoded(), c.der);
        auto* value = alg.as<SEC_ALG_IDENTIFIER_S>();
        EXPECT_EQ(X509_getCIDFromAlgId(value), c.cid);
        EXPECT_EQ(X509_getParamFromAlgId(value) != nullptr, c.hasParams);
        SEC_ALG_IDENTIFIER_S* copy = SEC_dupAlgorithmIdentifier(value);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(encodeHex(copy, &SEC_ALG_IDENTIFIER_S_item), c.der);
        EXPECT_EQ(sec_cmpAlgId(copy, value), 1);
        X509_freeAlgId(copy);
    }
}

TEST(AlgorithmIdentifier, CreateCopiesParameters) {
    SEC_ALG_IDENTIFIER_S* sha = X509_createAlgId(CID_SHA256WITHRSAENCRYPTION, nullptr);
    ASSERT_NE(sha, nullptr);
    EXPECT_EQ(encodeHex(sha, &SEC_ALG_IDENTIFIER_S_item), "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
    SEC_ALG_IDENTIFIER_S* ecdsa = X509_createAlgId(CID_ECDSAWITHSHA384, nullptr);
    ASSERT_NE(ecdsa, nullptr);
    EXPECT_EQ(encodeHex(ecdsa, &SEC_ALG_IDENTIFIER_S_item), "30 0A 06 08 2A 86 48 CE 3D 04 03 03");
    EXPECT_EQ(sec_cmpAlgId(sha, ecdsa), 0);

    uint8_t ivBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SEC_AsnOcts_S iv{8, ivBytes};
    SEC_ALG_IDENTIFIER_S* des = X509_createAlgId(CID_DES_CBC, &iv);
    ASSERT_NE(des, nullptr);
    ivBytes[0] = 9;  // the identifier holds its own copy
    EXPECT_EQ(encodeHex(des, &SEC_ALG_IDENTIFIER_S_item), "30 11 06 05 2B 0E 03 02 07 04 08 01 02 03 04 05 06 07 08");
    EXPECT_NE(X509_getParamFromAlgId(des), static_cast<void*>(&iv));

    EXPECT_EQ(X509_createAlgId(0, nullptr), nullptr);
    EXPECT_EQ(X509_createAlgId(100000, nullptr), nullptr);
    // Parameters under an OID the map has no row for cannot be coded.
    EXPECT_EQ(X509_createAlgId(CID_RSAES_OAEP, &iv), nullptr);

    EXPECT_EQ(X509_getCIDFromAlgId(nullptr), -1);
    EXPECT_EQ(X509_getParamFromAlgId(nullptr), nullptr);
    EXPECT_EQ(sec_cmpAlgId(nullptr, sha), 0);
    EXPECT_EQ(SEC_dupAlgorithmIdentifier(nullptr), nullptr);
    X509_freeAlgId(nullptr);
    X509_freeAlgId(des);
    X509_freeAlgId(ecdsa);
    X509_freeAlgId(sha);
}

// A CertID whose hash identifier came without NULL parameters encodes to the bytes it came in; one built here
// still writes them.
TEST(AlgorithmIdentifier, AbsentNullKeepsTheObjectsBytes) {
    const char* certId =
        "30 1F 30 07 06 05 2B 0E 03 02 1A 04 04 01 02 03 04 04 04 05 06 07 08 02 08 01 23 45 67 89 AB CD EF";
    Decoded id(hex(certId), &OCSP_CERT_ID_S_item);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id.reencoded(), certId);
    OCSP_CERT_ID_S* copy = static_cast<OCSP_CERT_ID_S*>(AllDup(id.as<OCSP_CERT_ID_S>(), &OCSP_CERT_ID_S_item, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(encodeHex(copy, &OCSP_CERT_ID_S_item), certId);
    AllFree(copy, &OCSP_CERT_ID_S_item, 0);
    tamsec_free(copy);
    SEC_ALG_IDENTIFIER_S* made = X509_createAlgId(CID_SHA1, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(encodeHex(made, &SEC_ALG_IDENTIFIER_S_item), "30 09 06 05 2B 0E 03 02 1A 05 00");
    X509_freeAlgId(made);
}

}  // namespace
