// The issuing-distribution-point and CRL-identifier values through the extension layer: encoding, copies,
// comparison and the extension round trip.
#include <gtest/gtest.h>

#include <cstring>

#include "asn_test_util.h"
#include "sec_cid.h"
#include "sec_crl.h"
#include "sec_extn.h"
#include "sec_idp.h"
#include "tamsec_osal.h"

using namespace movra_test;

TEST(ExtensionIdp, EncodeCopyAndCompare) {
    // The second flag is the one that appears as 82 01 FF, onlyContainsCACerts, in the DER below.
    X509_IDP_S* idp = X509CRLExtn_createIDP(0, 1, 0, 0);
    ASSERT_NE(idp, nullptr);
    SEC_List_S* uris = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(uris, X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, "http://c/", 9), SEC_LIST_POS_END);
    X509_DPN_S* name = X509Extn_createDPN(X509_DPN_FULL_NAME, uris);
    ASSERT_NE(name, nullptr);
    // The test still frees name and its URI list itself, after the value they were attached to.
    ASSERT_EQ(X509CRLExtn_setDPToIDP(name, idp), 0U);
    uint32_t length = 0;
    uint8_t* der = X509_encodeIDP(idp, &length);
    ASSERT_NE(der, nullptr);
    // The URI takes 9 bytes, so 86 09; the full name wraps it as A0 0B and the distribution point
    // as A0 0D. With the 3 bytes of the flag that makes 18, or 0x12. Flags left at 0 are absent,
    // being defaults.
    EXPECT_EQ(toHex(der, length), "30 12 A0 0D A0 0B 86 09 68 74 74 70 3A 2F 2F 63 2F 82 01 FF");
    tamsec_free(der);

    X509_IDP_S* copy = X509_dupIssuingDistPoint(idp);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(X509_compareIdp(idp, copy), 0);
    X509_IDP_S* other = X509CRLExtn_createIDP(1, 0, 0, 0);
    EXPECT_NE(X509_compareIdp(idp, other), 0);
    // A null argument gives -1 and not a crash or a match.
    EXPECT_EQ(X509_compareIdp(idp, nullptr), -1);

    // The extension of the value decodes back to an equal value.
    SEC_EXTN_S* extn = X509_createExtn(CID_CE_ISSUINGDISTRIBUTIONPOINT, 1, idp);
    ASSERT_NE(extn, nullptr);
    auto* back = static_cast<X509_IDP_S*>(X509Extn_extractContent(extn));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_compareIdp(idp, back), 0);
    X509CRLExtn_freeIDP(back);
    X509_freeExtension(extn);
    X509CRLExtn_freeIDP(other);
    X509CRLExtn_freeIDP(copy);
    X509CRLExtn_freeIDP(idp);
    X509Extn_freeDistPointName(name);
    X509_freeGeneralNameList(uris);

    // This value and its number live on the stack; just the copy is freed.
    CRL_CID_S crlId = {};
    SEC_AsnInt number = 5;
    crlId.crlNum = &number;
    CRL_CID_S* crlIdCopy = SEC_dupCRLID(&crlId);
    ASSERT_NE(crlIdCopy, nullptr);
    ASSERT_NE(crlIdCopy->crlNum, nullptr);
    EXPECT_EQ(*crlIdCopy->crlNum, 5);
    // The number sits in an explicit tag 1 around INTEGER 5, and the two unset fields leave no
    // bytes.
    EXPECT_EQ(encodeHex(crlIdCopy, &CRL_CID_S_item), "30 05 A1 03 02 01 05");
    FreeCRLID(crlIdCopy);
    EXPECT_EQ(SEC_dupCRLID(nullptr), nullptr);
}
