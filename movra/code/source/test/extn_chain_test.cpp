// Certificates carrying extensions built here, signed here, checked by openssl: the CA flag, key usages, key
// identifiers linking leaf and CA, and alternative names a verifier matches (DNS, IPv4 and IPv6 addresses).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "asn_test_util.h"
#include "cert_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_extn.h"
#include "sec_key_enc.h"
#include "sec_x509.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// A P-256 key made by openssl, decoded from its RFC 5915 DER.
Key ecKey(const std::string& name) {
    // The private key stays in a PEM file under the test's base path, since the openssl command
    // line works on files. The path is put in single quotes inside the shell command, so it must
    // not itself hold a single quote.
    std::string pem = base(name + ".key");
    std::string command =
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out '" + pem + "' >/dev/null 2>&1";
    // A failed command gives a null Key instead of a test failure here; the caller's ASSERT_TRUE
    // on both keys turns it into one.
    if (std::system(command.c_str()) != 0) {
        return nullptr;
    }
    // genpkey writes PKCS#8, while the decoder is asked for CID_ECKEY, so the openssl ec command
    // first rewrites the key in its bare EC form.
    Bytes der = openssl(name, "ec -in '" + pem + "' -outform DER -out OUT");
    uint32_t used = 0;
    return Key(SEC_decodePrivKey(CID_ECKEY, der.data(), static_cast<uint32_t>(der.size()), &used));
}

SEC_NAME_S* nameOf(const char* cn) {
    X509_DN_ENTRY_S entry = {CID_AT_COMMONNAME, cn, X509_STRING_UTF8};
    return X509_createDN(1, &entry);
}

// Builds a certificate without extensions or signature. Equal issuer and subject names make the
// self-issued CA; the leaf passes the CA's name as issuer, which is how openssl finds the CA when
// it builds the chain.
Cert unsignedCert(const char* issuer, const char* subject, uint8_t serialByte, const SEC_PKEY_S* key) {
    SEC_NAME_S* issuerName = nameOf(issuer);
    SEC_NAME_S* subjectName = nameOf(subject);
    // The validity runs from 2025 to 2045 and must contain the fixed moment given to openssl
    // verify below.
    SEC_DATETIME_S from = {2025, 1, 1, 0, 0, 0, 0, {0, 0, 0}};
    SEC_DATETIME_S to = {2045, 1, 1, 0, 0, 0, 0, {0, 0, 0}};
    SEC_VALIDITY_S* validity = X509_createValidity(&from, &to);
    SEC_ALG_IDENTIFIER_S* alg = X509_createAlgId(CID_ECDSAWITHSHA256, nullptr);
    SEC_BIGINT_S serial{};
    serial.uiLength = 1;
    serial.aVal[0] = serialByte;
    // Version value 2 means X.509 v3, the version that may carry extensions. The algorithm, names
    // and validity stay owned by this function and are freed after the call.
    Cert cert(X509_createCert(2, &serial, alg, issuerName, validity, subjectName, key));
    X509_freeAlgId(alg);
    X509_freeValidity(validity);
    X509_freeName(subjectName);
    X509_freeName(issuerName);
    return cert;
}

// Builds the extension of value and adds it; the value is freed with item (null: not owned).
void add(X509_CERT_S* cert, SEC_CID cid, uint32_t critical, void* value, const ASN_ITEM_S* item) {
    // A fatal assertion leaves this helper alone and the test goes on, so the leaf's extension
    // count is checked later as well. Fatal assertions also require the helper to return void.
    ASSERT_NE(value, nullptr) << cid;
    SEC_EXTN_S* extn = X509_createExtn(cid, critical, value);
    // AllFree releases what the value points to, following the item's description, and tamsec_free
    // then releases the outer structure. Key usages are passed as the address of a local variable,
    // so they come with a null item and must not reach these calls.
    if (item != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
    ASSERT_NE(extn, nullptr) << cid;
    EXPECT_EQ(X509_addExtnToCert(extn, cert), 0U);
    X509_freeExtension(extn);
}

SEC_GEN_NAME_S* textName(int32_t kind, const char* text) {
    return X509_createGeneralName_ex(kind, text, static_cast<uint32_t>(std::strlen(text)));
}

// Returns the path of the PEM file, or an empty string if encoding or openssl's conversion fails.
// Reading the DER with openssl is already a first check of the encoding.
std::string writePem(const std::string& name, X509_CERT_S* cert) {
    uint32_t length = 0;
    uint8_t* der = X509_encodeCert(cert, &length);
    if (der == nullptr) {
        return {};
    }
    std::string file = base(name + ".der");
    writeFile(file, Bytes(der, der + length));
    tamsec_free(der);
    std::string pem = base(name + ".pem");
    std::string command = "openssl x509 -inform DER -in '" + file + "' -out '" + pem + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? pem : std::string();
}

}  // namespace

TEST(ExtensionChain, BuiltExtensionsSignedHereVerifyWithOpenssl) {
    Key caKey = ecKey("ca");
    Key leafKey = ecKey("leaf");
    ASSERT_TRUE(caKey && leafKey);
    Cert ca = unsignedCert("Extension CA", "Extension CA", 1, caKey.get());
    Cert leaf = unsignedCert("Extension CA", "Extension Leaf", 2, leafKey.get());
    ASSERT_TRUE(ca && leaf);
    Key caPublic(X509_extractPublicKey(ca.get()));
    Key leafPublic(X509_extractPublicKey(leaf.get()));
    ASSERT_TRUE(caPublic && leafPublic);

    // The CA: basic constraints with a path length of 0, certificate and CRL signing, its own key identifier.
    uint32_t caUsage = X509_KU_KEY_CERT_SIGN | X509_KU_CRL_SIGN;
    add(ca.get(), CID_CE_BASICCONSTRAINTS, 1, X509Extn_createBasicConstraint(1, 0), &X509_BASIC_CONSTRAINT_S_item);
    // The mask lives on the stack, hence the null item.
    add(ca.get(), CID_CE_KEYUSAGE, 1, &caUsage, nullptr);
    // The flag must be 0: X509_createExtn refuses a key identifier marked critical.
    add(ca.get(), CID_CE_SUBJECTKEYIDENTIFIER, 0, X509Extn_createSKID_ex(caPublic.get(), X509_KID_METHOD_SHA1),
        &stAsnItemOct);
    EXPECT_EQ(X509_isCACert(ca.get()), 1);

    // The leaf: an end entity for TLS servers with names, key identifiers and where to find status and issuer.
    uint32_t leafUsage = X509_KU_DIGITAL_SIGNATURE;
    // The purposes list, like the methods list below, holds addresses of local variables. These
    // must outlive the list, and the list is emptied at the end without freeing its elements by
    // type.
    int32_t serverAuth = CID_KP_SERVERAUTH;
    SEC_List_S purposes = {};
    SEC_LIST_addElement(&purposes, &serverAuth, SEC_LIST_POS_END);
    // This list is allocated because add() later frees both its names and the list itself.
    SEC_List_S* names = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(names, textName(X509_GEN_NAME_KIND_DNS, "www.example.org"), SEC_LIST_POS_END);
    SEC_LIST_addElement(names, textName(X509_GEN_NAME_KIND_IP, "192.0.2.7"), SEC_LIST_POS_END);
    SEC_LIST_addElement(names, textName(X509_GEN_NAME_KIND_IP, "32.1.13.184.0.0.0.0.0.0.0.0.0.0.0.1"),
                        SEC_LIST_POS_END);
    int32_t ocsp = CID_AD_OCSP;
    int32_t caIssuers = CID_AD_CAISSUERS;
    SEC_List_S methods = {};
    SEC_LIST_addElement(&methods, &ocsp, SEC_LIST_POS_END);
    SEC_LIST_addElement(&methods, &caIssuers, SEC_LIST_POS_END);
    SEC_List_S* places = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(places, textName(X509_GEN_NAME_KIND_URI, "http://ocsp.example.org/"), SEC_LIST_POS_END);
    SEC_LIST_addElement(places, textName(X509_GEN_NAME_KIND_URI, "http://ca.example.org/ca.crt"), SEC_LIST_POS_END);
    SEC_List_S* crlNames = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(crlNames, textName(X509_GEN_NAME_KIND_URI, "http://crl.example.org/ca.crl"), SEC_LIST_POS_END);
    X509_DPN_S* pointName = X509Extn_createDPN(X509_DPN_FULL_NAME, crlNames);
    SEC_List_S* points = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(points, X509Extn_createDP(pointName, 0, nullptr), SEC_LIST_POS_END);

    // A path length of -1 leaves the field out; here the certificate is no CA, so a length would
    // have no meaning.
    add(leaf.get(), CID_CE_BASICCONSTRAINTS, 1, X509Extn_createBasicConstraint(0, -1), &X509_BASIC_CONSTRAINT_S_item);
    add(leaf.get(), CID_CE_KEYUSAGE, 1, &leafUsage, nullptr);
    add(leaf.get(), CID_CE_EXTKEYUSAGE, 0, X509Extn_createExtendedKeyUsage(&purposes), &SeqOf_SEC_AsnOid_item);
    add(leaf.get(), CID_CE_SUBJECTALTNAME, 0, names, &SeqOf_SEC_GEN_NAME_S_item);
    add(leaf.get(), CID_CE_SUBJECTKEYIDENTIFIER, 0, X509Extn_createSKID_ex(leafPublic.get(), X509_KID_METHOD_SHA1),
        &stAsnItemOct);
    // The identifier comes from the CA's public key by the same method as the CA's own subject key
    // identifier. Another key or method would break the link compared at the end.
    add(leaf.get(), CID_CE_AUTHORITYKEYIDENTIFIER, 0,
        X509Extn_createAKID_ex(nullptr, nullptr, caPublic.get(), X509_KID_METHOD_SHA1), &X509_AKID_S_item);
    // Methods and places pair up by position: OCSP with the first URI, the CA issuers entry with
    // the second.
    add(leaf.get(), CID_PE_AUTHORITYINFOACCESS, 0,
        X509Extn_createInfoAccess(X509_INFO_ACCESS_AUTHORITY, &methods, places), &SeqOf_X509_ACCESS_DESC_S_item);
    add(leaf.get(), CID_CE_CRLDISTRIBUTIONPOINTS, 0, points, &SeqOf_X509_DP_S_item);
    EXPECT_EQ(X509_isCACert(leaf.get()), 0);
    // One for each of the eight add() calls on the leaf.
    EXPECT_EQ(X509_getExtnCount(leaf.get()), 8);
    // What add() did not free is released here. The names and points lists are missing on purpose,
    // as add() has already freed them.
    SEC_LIST_deleteAllAfterSort(&purposes);
    SEC_LIST_deleteAllAfterSort(&methods);
    X509_freeGeneralNameList(places);
    X509_freeGeneralNameList(crlNames);
    X509Extn_freeDistPointName(pointName);

    // Signing comes after the last extension, because the signature covers the extensions and a
    // later change would invalidate it. The CA signs itself and then the leaf with the same key.
    ASSERT_EQ(X509_signCertificate(ca.get(), caKey.get()), 0U);
    ASSERT_EQ(X509_signCertificate(leaf.get(), caKey.get()), 0U);
    EXPECT_EQ(X509_verifySignature(leaf.get(), caPublic.get()), 0U);

    std::string caFile = writePem("ca", ca.get());
    std::string leafFile = writePem("leaf", leaf.get());
    ASSERT_FALSE(caFile.empty() || leafFile.empty());
    // The time 1893456000 is 1 January 2030 UTC, within both validities, so the result does not
    // depend on the clock. The sslserver purpose makes openssl look at the usage extensions too.
    std::string verify = "openssl verify -attime 1893456000 -purpose sslserver -CAfile '" + caFile + "' ";
    struct Check {
        const char* option;
        bool verifies;
    } checks[] = {
        {"", true},
        {"-verify_hostname www.example.org", true},
        {"-verify_hostname other.example.org", false},
        {"-verify_ip 192.0.2.7", true},
        {"-verify_ip 2001:db8::1", true},
        {"-verify_ip 2001:db8::2", false},
    };
    // The empty option checks the bare chain. Each kind of name has a matching and a failing case,
    // so a verifier that ignored the names would be noticed.
    for (const Check& check : checks) {
        std::string command = verify + check.option + " '" + leafFile + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()) == 0, check.verifies) << command;
    }
    // The leaf's authority key identifier is the CA's subject key identifier, as openssl reads them.
    std::string caText = commandOutput("openssl x509 -noout -ext subjectKeyIdentifier -in '" + caFile + "'");
    std::string leafText = commandOutput("openssl x509 -noout -ext authorityKeyIdentifier -in '" + leafFile + "'");
    // The first output line is a heading and the identifier follows on the next. Spaces and line
    // ends are trimmed, and the leaf's text is searched for the rest, so a prefix before the
    // identifier does not matter.
    size_t at = caText.find('\n');
    ASSERT_NE(at, std::string::npos);
    std::string keyId = caText.substr(at + 1);
    keyId.erase(0, keyId.find_first_not_of(' '));
    keyId.erase(keyId.find_last_not_of("\n ") + 1);
    EXPECT_NE(leafText.find(keyId), std::string::npos) << caText << leafText;
}
