// PKCS#10 requests: the published requests decode and verify exactly as expected, requests built and signed here
// with RSA, EC, DSA and SM2 keys verify here and (but SM2) with openssl, openssl's requests verify here, and every
// rule of building, signing and reading answers its exact code.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asn_test_util.h"
#include "cert_test_util.h"
#include "openssl_files.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_error.h"
#include "sec_extn.h"
#include "sec_key_enc.h"
#include "sec_pem.h"
#include "sec_pkcs10.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// The tests append bare file names to this, so the trailing slash has to stay.
const std::string kRequests = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/requests/";

// Lets a test stop at a failed ASSERT without leaking the request. unique_ptr skips the deleter
// for null, so a refused create or decode can be wrapped directly.
struct ReqDeleter {
    void operator()(PKCS10_REQ_S* req) const { PKCS10_freeCertReq(req); }
};
using Req = std::unique_ptr<PKCS10_REQ_S, ReqDeleter>;

struct NameDeleter {
    void operator()(SEC_NAME_S* name) const { X509_freeName(name); }
};
using Name = std::unique_ptr<SEC_NAME_S, NameDeleter>;

// Releases an extension in two steps: AllFree with 0 as last argument frees what the record holds,
// then tamsec_free frees the record itself. The reverse order would read freed memory.
struct ExtnDeleter {
    void operator()(SEC_EXTN_S* extension) const {
        AllFree(extension, &SEC_EXTN_S_item, 0);
        tamsec_free(extension);
    }
};
using Extn = std::unique_ptr<SEC_EXTN_S, ExtnDeleter>;

// Wraps the decoder for input that holds exactly one request: on success the decoder must have
// consumed the whole buffer. A refusal is passed on as null, so the caller has to check it before
// use.
Req decode(const Bytes& der) {
    uint32_t used = 0;
    Req req(PKCS10_decodeCertReq(der.data(), static_cast<int32_t>(der.size()), &used));
    if (req != nullptr) {
        EXPECT_EQ(used, der.size());
    }
    return req;
}

// Copies the encoder's buffer into Bytes and frees it here, so callers own nothing from the
// library. A null result with the length still 0 gives empty Bytes, which then fails the caller's
// comparison.
Bytes encode(PKCS10_REQ_S* req) {
    uint32_t length = 0;
    uint8_t* der = PKCS10_encodeCertReq(req, &length);
    Bytes out(der, der + length);
    tamsec_free(der);
    return out;
}

// Builds a two-entry name in which the country is fixed and only the common name differs between
// tests.
Name subject(const char* cn) {
    X509_DN_ENTRY_S entries[] = {{CID_AT_COUNTRYNAME, "DE", 1}, {CID_AT_COMMONNAME, cn, 3}};
    return Name(X509_createDN(2, entries));
}

// The key files: RSA, EC, DSA and SM2 keys and their traditional DER; a request openssl made with a challenge
// password and an alternative name.
constexpr char kScript[] =
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem && "
    "openssl rsa -in rsa.pem -traditional -outform DER -out rsa.der && "
    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem && "
    "openssl ec -in ec.pem -outform DER -out ec.der && "
    "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsap.pem && "
    "openssl genpkey -paramfile dsap.pem -out dsa.pem && "
    "openssl dsa -in dsa.pem -outform DER -out dsa.der && "
    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:SM2 -out sm2.pem && "
    "openssl ec -in sm2.pem -outform DER -out sm2.der && "
    "printf '[req]\\ndistinguished_name=dn\\nattributes=attrs\\nprompt=no\\n[dn]\\nCN=theirs\\n"
    "[attrs]\\nchallengePassword=s3cretpass\\n' > req.cnf && "
    "openssl req -new -key ec.pem -config req.cnf -addext subjectAltName=DNS:room.example "
    "-addext keyUsage=digitalSignature -outform DER -out theirs.der";

// The fixture's key and request files are the ones kScript writes. Its commands are joined with
// &&, so one that fails keeps the later files from being made.
class Pkcs10 : public OpensslSuite<kScript> {
protected:
    // The name is the stem of a DER file from kScript, and the cid tells the parser which kind of
    // key to expect. The SM2 key is read as CID_ECKEY too, since its file is an EC key on another
    // curve.
    static Key key(const std::string& name, SEC_CID cid) { return privateKeyFromDer(file(name + ".der"), cid); }

    // openssl's verdict on a request: 0 when "openssl req -verify" accepts it.
    static int opensslVerify(PKCS10_REQ_S* req, const std::string& name) {
        Bytes der = encode(req);
        // The file has to be written before the command below reads it. Tests that sign twice with
        // one key kind reuse the same name, so a stale file would be judged instead of the new
        // request.
        writeFile(path(name), der);
        // Turned into 0 for accepted, so that it reads like the library's own return codes in the
        // checks.
        return openssl("req -verify -noout -inform DER -in " + name) ? 0 : 1;
    }
};

// ---- Published requests ---------------------------------------------------------------------------------------

struct Published {
    const char* file;
    // True sends the file through openssl to become DER first, because the decoder under test is
    // given DER only.
    bool pem;
    // The exact code expected from PKCS10_verify, where 0 means the signature holds.
    uint32_t verify;
    SEC_CID keyKind;
};

TEST_F(Pkcs10, PublishedRequestsDecodeAndVerify) {
    const Published cases[] = {
        {"rsa_sha1.der", false, 0, CID_RSA},
        {"rsa_sha256.der", false, 0, CID_RSA},
        {"ec_sha256.der", false, 0, CID_ECKEY},
        {"dsa_sha1.der", false, 0, CID_DSA},
        {"san_rsa_sha1.der", false, 0, CID_RSA},
        {"challenge.pem", true, 0, CID_RSA},
        {"invalid_signature.pem", true, SEC_ERR_SIGN_VERIFY_FAILED, CID_RSA},
        // Their signatures do not verify with openssl either.
        {"challenge-multi-valued.der", false, SEC_ERR_SIGN_VERIFY_FAILED, CID_RSA},
        {"basic_constraints.pem", true, SEC_ERR_SIGN_VERIFY_FAILED, CID_RSA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes der = c.pem ? movra_test::openssl(c.file, "req -in " + kRequests + c.file + " -outform DER -out OUT")
                          : readFile(kRequests + c.file);
        // A missing file or a failed conversion stops the test here, instead of showing up later
        // as a decoder error.
        ASSERT_FALSE(der.empty());
        Req req = decode(der);
        // Must hold for the rows with a bad signature as well: decoding judges only the structure,
        // and the signature is left to PKCS10_verify.
        ASSERT_NE(req, nullptr);
        // PKCS#10 numbers its version 1 as 0.
        EXPECT_EQ(PKCS10_getVersion(req.get()), 0U);
        EXPECT_NE(PKCS10_getSubject(req.get()), nullptr);
        EXPECT_EQ(PKCS10_verify(req.get()), c.verify);
        // The key is the caller's to free, hence the Key wrapper. It must come out even when the
        // request's signature does not verify.
        Key pub(PKCS10_extractPubKey(req.get()));
        ASSERT_NE(pub, nullptr);
        EXPECT_EQ(CRYPT_PKEY_type(pub.get()), static_cast<uint32_t>(c.keyKind));
        // The received bytes come back as they were, also through a copy.
        EXPECT_EQ(encode(req.get()), der);
        Req copy(PKCS10_dupCertReq(req.get()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(encode(copy.get()), der);
        // The copy has to give the same verdict as the source, failures included, so duplication
        // can neither lose nor repair a signature.
        EXPECT_EQ(PKCS10_verify(copy.get()), c.verify);
    }
}

// A password openssl (and the published file) wrote as UTF8String decodes, but is no PrintableString to hand out;
// several values decode too; an INTEGER in place of the string refuses the whole request.
TEST_F(Pkcs10, PublishedChallengePasswords) {
    Bytes der = movra_test::openssl("challenge", "req -in " + kRequests + "challenge.pem -outform DER -out OUT");
    Req req = decode(der);
    ASSERT_NE(req, nullptr);
    uint32_t length = 0;
    EXPECT_EQ(PKCS10_getChallengePwd(req.get(), &length), nullptr);
    // The getter above answers null for this password, so the attribute list is walked directly to
    // show that the value was decoded and kept.
    SEC_List_S* attributes = req->certificationRequestInfo->attributes;
    ASSERT_NE(attributes, nullptr);
    bool seen = false;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(attributes); node != nullptr;
         node = SEC_LIST_getNextNode(attributes, node)) {
        auto* attribute = static_cast<SEC_ATTR_S*>(SEC_LIST_getData(node));
        if (SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&attribute->type)) == CID_CHALLENGE_PWD_ATTR) {
            // An attribute holds a set of values; this file has one password, so the first node is
            // enough.
            auto* value = static_cast<X509_DIRECTORY_STRING_S*>(SEC_LIST_getData(SEC_LIST_firstNode(attribute->values)));
            EXPECT_EQ(value->choiceId, static_cast<uint32_t>(X509_STRING_UTF8));
            // The text is counted, not terminated, so the string is built from pointer and length.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(value->text->pucData), value->text->uiLength),
                      "challenge me!");
            seen = true;
        }
    }
    // Without this the test would pass when the loop meets no password attribute and so checks
    // nothing.
    EXPECT_TRUE(seen);

    Bytes multi = readFile(kRequests + "challenge-multi-valued.der");
    EXPECT_NE(decode(multi), nullptr);
    Bytes invalid = readFile(kRequests + "challenge-invalid.der");
    uint32_t used = 0;
    // Called directly instead of through decode(), which does not give back the consumed length.
    // After a refusal that length must be 0.
    EXPECT_EQ(PKCS10_decodeCertReq(invalid.data(), static_cast<int32_t>(invalid.size()), &used), nullptr);
    EXPECT_EQ(used, 0U);
}

// ---- Built here -------------------------------------------------------------------------------------------------

// The Part's main case: RSA key, an 8-character printable password and two extensions, SHA-256; the attributes
// encode as [0] with challengePassword (PrintableString) and one extensionRequest holding both extensions.
TEST_F(Pkcs10, RsaRequestWithPasswordAndExtensions) {
    Key rsa = key("rsa", CID_RSA);
    ASSERT_NE(rsa, nullptr);
    Name name = subject("room");
    // The private key is passed to supply the request's public key; nothing is signed yet.
    // PKCS10_verify later takes no key argument and relies on the one stored here.
    Req req(PKCS10_createCertReq(0, name.get(), rsa.get()));
    ASSERT_NE(req, nullptr);
    // The length is 8 because the terminating zero of the literal is not part of the password.
    EXPECT_EQ(PKCS10_addChallengePwd(req.get(), reinterpret_cast<const uint8_t*>("passw0rd"), 8), 0U);
    // This value shows up as "Digital Signature" in openssl's text further down.
    uint32_t usage = 0x80;
    Extn keyUsage(X509_createExtn(CID_CE_KEYUSAGE, 1, &usage));
    ASSERT_NE(keyUsage, nullptr);
    // A SEQUENCE of 14 bytes (0E) holding one DNS name of 12 bytes (0C), "room.example": 2 bytes
    // of tag and length plus 12 of text make the 14.
    Extension san(CID_CE_SUBJECTALTNAME, false, "30 0E 82 0C 72 6F 6F 6D 2E 65 78 61 6D 70 6C 65");
    EXPECT_EQ(PKCS10_addExtn(req.get(), keyUsage.get()), 0U);
    EXPECT_EQ(PKCS10_addExtn(req.get(), &san.record), 0U);
    // Signing comes after the password and the extensions because the signature covers them;
    // adding an attribute afterwards would leave a signature over the old content.
    EXPECT_EQ(PKCS10_signCertReq(req.get(), rsa.get(), CID_SHA256), 0U);
    EXPECT_EQ(PKCS10_verify(req.get()), 0U);
    // The caller names only the hash. The full signature algorithm is worked out from the hash
    // together with the kind of key.
    EXPECT_EQ(X509_getCIDFromAlgId(req->signatureAlgorithm), CID_SHA256WITHRSAENCRYPTION);

    std::string attrs = encodeHex(req->certificationRequestInfo->attributes, &SeqOf_SEC_ATTR_S_item);
    // challengePassword PrintableString "passw0rd", then extensionRequest with one SEQUENCE of two extensions.
    EXPECT_NE(attrs.find("06 09 2A 86 48 86 F7 0D 01 09 07 31 0A 13 08 70 61 73 73 77 30 72 64"), std::string::npos)
        << attrs;
    // The search text stops at the SET tag 31, so it does not depend on how long the extensions
    // encode.
    EXPECT_NE(attrs.find("06 09 2A 86 48 86 F7 0D 01 09 0E 31"), std::string::npos) << attrs;
    Bytes der = encode(req.get());
    std::string whole = toHex(der.data(), static_cast<uint32_t>(der.size()));
    EXPECT_NE(whole.find("A0 "), std::string::npos);
    // Also leaves rsa.req.der behind, which the next command prints, so the two cannot be swapped.
    EXPECT_EQ(opensslVerify(req.get(), "rsa.req.der"), 0);
    std::string text = commandOutput("openssl req -inform DER -noout -text -in '" + path("rsa.req.der") + "'");
    EXPECT_NE(text.find("challengePassword"), std::string::npos) << text;
    EXPECT_NE(text.find("passw0rd"), std::string::npos);
    EXPECT_NE(text.find("DNS:room.example"), std::string::npos);
    EXPECT_NE(text.find("Digital Signature"), std::string::npos);

    // Decoded again, everything reads back.
    Req back = decode(der);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PKCS10_verify(back.get()), 0U);
    uint32_t length = 0;
    const uint8_t* password = PKCS10_getChallengePwd(back.get(), &length);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(password), length), "passw0rd");
    SEC_List_S* extensions = PKCS10_getExtnList(back.get());
    ASSERT_NE(extensions, nullptr);
    // Two separate add calls must end in one list of two, not in two lists of one.
    EXPECT_EQ(extensions->count, 2);
    EXPECT_EQ(X509_compareName(PKCS10_getSubject(back.get()), name.get()), 0U);
}

// One signing case. The name serves three times: as the stem of the key file, as the subject's
// common name and as the stem of the request file given to openssl.
struct Signer {
    const char* name;
    SEC_CID cid;
    SEC_CID hash;
    // The algorithm the request must carry after signing. For example, an EC key with CID_SHA384
    // has to give CID_ECDSAWITHSHA384.
    SEC_CID signature;
    bool openssl;
};

TEST_F(Pkcs10, EveryKeyKindSignsAndVerifies) {
    const Signer cases[] = {
        {"rsa", CID_RSA, CID_SHA1, CID_SHA1WITHRSA, true},
        {"rsa", CID_RSA, CID_SHA384, CID_SHA384WITHRSAENCRYPTION, true},
        {"ec", CID_ECKEY, CID_SHA256, CID_ECDSAWITHSHA256, true},
        {"dsa", CID_DSA, CID_SHA1, CID_DSAWITHSHA1, true},
        {"ec", CID_ECKEY, CID_SHA384, CID_ECDSAWITHSHA384, true},
    };
    for (const auto& c : cases) {
        // The hash is part of the trace because the rsa and ec keys appear twice with different
        // hashes.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.hash));
        Key priv = key(c.name, c.cid);
        ASSERT_NE(priv, nullptr);
        Name name = subject(c.name);
        Req req(PKCS10_createCertReq(0, name.get(), priv.get()));
        ASSERT_NE(req, nullptr);
        ASSERT_EQ(PKCS10_signCertReq(req.get(), priv.get(), c.hash), 0U);
        EXPECT_EQ(X509_getCIDFromAlgId(req->signatureAlgorithm), static_cast<int32_t>(c.signature));
        EXPECT_EQ(PKCS10_verify(req.get()), 0U);
        // Verifying again after a round trip shows that the signature holds over the encoded bytes
        // and not just over the structure in memory.
        Req back = decode(encode(req.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(PKCS10_verify(back.get()), 0U);
        EXPECT_EQ(opensslVerify(req.get(), std::string(c.name) + ".req.der"), 0);
    }
}

TEST_F(Pkcs10, Sm2SignsAndVerifies) {
    Key sm2 = key("sm2", CID_ECKEY);
    ASSERT_NE(sm2, nullptr);
    Name name = subject("sm2");
    Req req(PKCS10_createCertReq(0, name.get(), sm2.get()));
    ASSERT_NE(req, nullptr);
    // The key is loaded as CID_ECKEY like a P-256 key, so its kind alone does not select SM2. The
    // _ex form takes the algorithm as an argument of its own, ahead of the hash.
    ASSERT_EQ(PKCS10_signCertReq_ex(req.get(), sm2.get(), 296, CID_SM3), 0U);
    EXPECT_EQ(X509_getCIDFromAlgId(req->signatureAlgorithm), CID_SM2DSAWITHSM3);
    EXPECT_EQ(PKCS10_verify(req.get()), 0U);
    Req back = decode(encode(req.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PKCS10_verify(back.get()), 0U);
}

TEST_F(Pkcs10, OpensslRequestVerifiesHere) {
    std::string der = file("theirs.der");
    Req req = decode(Bytes(der.begin(), der.end()));
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(PKCS10_verify(req.get()), 0U);
    SEC_List_S* extensions = PKCS10_getExtnList(req.get());
    ASSERT_NE(extensions, nullptr);
    // The two are subjectAltName and keyUsage, one for each -addext option in kScript.
    EXPECT_EQ(extensions->count, 2);
    // A changed byte of the subject fails.
    Bytes changed(der.begin(), der.end());
    // "theirs" is the common name that kScript writes into req.cnf.
    size_t at = std::string(changed.begin(), changed.end()).find("theirs");
    ASSERT_NE(at, std::string::npos);
    // One letter replaces another, so no DER length changes and the request still decodes. What
    // fails is the signature alone.
    changed[at] = 'T';
    Req tampered = decode(changed);
    ASSERT_NE(tampered, nullptr);
    EXPECT_EQ(PKCS10_verify(tampered.get()), SEC_ERR_SIGN_VERIFY_FAILED);
}

// ---- Rules ------------------------------------------------------------------------------------------------------

TEST_F(Pkcs10, BuildingRules) {
    Key ec = key("ec", CID_ECKEY);
    Key rsa = key("rsa", CID_RSA);
    ASSERT_NE(ec, nullptr);
    Name name = subject("rules");
    // Version 0 is accepted below with the same name and key, so the version alone causes this
    // refusal.
    EXPECT_EQ(PKCS10_createCertReq(1, name.get(), ec.get()), nullptr);
    EXPECT_EQ(PKCS10_createCertReq(0, nullptr, ec.get()), nullptr);
    EXPECT_EQ(PKCS10_createCertReq(0, name.get(), nullptr), nullptr);

    Req req(PKCS10_createCertReq(0, name.get(), ec.get()));
    ASSERT_NE(req, nullptr);
    // The password twice: one attribute with the second.
    const auto* first = reinterpret_cast<const uint8_t*>("first");
    const auto* second = reinterpret_cast<const uint8_t*>("second");
    EXPECT_EQ(PKCS10_addChallengePwd(req.get(), first, 5), 0U);
    EXPECT_EQ(PKCS10_addChallengePwd(req.get(), second, 6), 0U);
    // The second call replaces the value instead of adding another attribute or another value
    // beside the first.
    EXPECT_EQ(req->certificationRequestInfo->attributes->count, 1);
    uint32_t length = 0;
    const uint8_t* password = PKCS10_getChallengePwd(req.get(), &length);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(password), length), "second");
    // A zero length and a null pointer are each refused, even when the other argument is usable.
    EXPECT_EQ(PKCS10_addChallengePwd(req.get(), second, 0), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PKCS10_addChallengePwd(req.get(), nullptr, 3), SEC_ERR_INVALID_ARGUMENT);
    // A byte outside PrintableString makes a TeletexString, which is not handed out.
    EXPECT_EQ(PKCS10_addChallengePwd(req.get(), reinterpret_cast<const uint8_t*>("pass@word"), 9), 0U);
    EXPECT_EQ(PKCS10_getChallengePwd(req.get(), &length), nullptr);
    // 14 is the TeletexString tag, 09 the length of "pass@word", and 70 61 its first two letters.
    EXPECT_NE(encodeHex(req->certificationRequestInfo->attributes, &SeqOf_SEC_ATTR_S_item).find("14 09 70 61"),
              std::string::npos);

    // Extensions of the second attribute are not the extension list.
    uint32_t usage = 0x80;
    Extn keyUsage(X509_createExtn(CID_CE_KEYUSAGE, 1, &usage));
    ASSERT_NE(keyUsage, nullptr);
    EXPECT_EQ(PKCS10_addExtnEx(req.get(), keyUsage.get()), 0U);
    // PKCS10_addExtnEx files the extension under a different attribute from PKCS10_addExtn, and
    // the getter reads only the latter's.
    EXPECT_EQ(PKCS10_getExtnList(req.get()), nullptr);
    EXPECT_EQ(PKCS10_addExtnEx(req.get(), keyUsage.get()), 0U);
    // The password is one and the extension attribute the other: the second PKCS10_addExtnEx call
    // reused the attribute made by the first.
    EXPECT_EQ(req->certificationRequestInfo->attributes->count, 2);
    // A zeroed record names no extension, so there is nothing to add.
    SEC_EXTN_S empty{};
    EXPECT_EQ(PKCS10_addExtn(req.get(), &empty), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PKCS10_addExtn(req.get(), nullptr), SEC_ERR_INVALID_ARGUMENT);

    // Signing with the RSA algorithm and an EC key fails and keeps no signature.
    EXPECT_EQ(PKCS10_signCertReq_ex(req.get(), ec.get(), CID_RSA, CID_SHA256), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    // A failed signing must not leave a partial signature that a later encode or verify could pick
    // up.
    EXPECT_EQ(req->signature.pucData, nullptr);
    EXPECT_EQ(PKCS10_signCertReq(req.get(), ec.get(), CID_MD5), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    EXPECT_EQ(PKCS10_signCertReq(nullptr, ec.get(), CID_SHA256), SEC_ERR_INVALID_ARGUMENT);
    // An unsigned request is an invalid argument, not a failed verification. This also depends on
    // the failed signings above having left no signature.
    EXPECT_EQ(PKCS10_verify(req.get()), SEC_ERR_INVALID_ARGUMENT);
    // The earlier failures do not spoil the request; it can still be signed properly.
    ASSERT_EQ(PKCS10_signCertReq(req.get(), ec.get(), CID_SHA256), 0U);
    EXPECT_EQ(PKCS10_verify(req.get()), 0U);
    // Signed by another key than the subject's: the request's own key refuses it.
    ASSERT_NE(rsa, nullptr);
    // Signing does not compare the key with the one in the request, so this succeeds and replaces
    // the EC signature. The mismatch shows only when the request is verified.
    ASSERT_EQ(PKCS10_signCertReq(req.get(), rsa.get(), CID_SHA256), 0U);
    EXPECT_EQ(PKCS10_verify(req.get()), SEC_ERR_SIGN_VERIFY_FAILED);

    // Set directly in the structure because PKCS10_createCertReq refuses version 1. The code of
    // verify changes from a failed signature to an invalid argument, so the version is looked at
    // first.
    req->certificationRequestInfo->version = 1;
    EXPECT_EQ(PKCS10_verify(req.get()), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PKCS10_signCertReq(req.get(), ec.get(), CID_SHA256), SEC_ERR_INVALID_ARGUMENT);
    // The error code comes back through the same return value as the version, so a caller must not
    // take a nonzero result for a version.
    EXPECT_EQ(PKCS10_getVersion(nullptr), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PKCS10_getSubject(nullptr), nullptr);
    EXPECT_EQ(PKCS10_extractPubKey(nullptr), nullptr);
    EXPECT_EQ(PKCS10_verify(nullptr), SEC_ERR_INVALID_ARGUMENT);
}

TEST_F(Pkcs10, CopiesAndPem) {
    Key ec = key("ec", CID_ECKEY);
    ASSERT_NE(ec, nullptr);
    Name name = subject("copy");
    Req req(PKCS10_createCertReq(0, name.get(), ec.get()));
    ASSERT_NE(req, nullptr);
    // Gives the request one attribute, so that the copied list below has something to hold.
    EXPECT_EQ(PKCS10_addChallengePwd(req.get(), reinterpret_cast<const uint8_t*>("copied"), 6), 0U);
    ASSERT_EQ(PKCS10_signCertReq(req.get(), ec.get(), CID_SHA256), 0U);
    Bytes der = encode(req.get());

    PKCS10_REQINFO_S* info = PKCS10_dupCertReqInfo(req->certificationRequestInfo);
    ASSERT_NE(info, nullptr);
    // The copies are compared by their encoding, since the pointers inside two separate structures
    // differ.
    EXPECT_EQ(encodeHex(info, &PKCS10_REQINFO_S_item), encodeHex(req->certificationRequestInfo, &PKCS10_REQINFO_S_item));
    // The copy belongs to the caller and is freed in two steps, content first and then the
    // structure. The attribute list below follows the same pattern.
    AllFree(info, &PKCS10_REQINFO_S_item, 0);
    tamsec_free(info);
    SEC_List_S* attributes = PKCS10_dupAttrList(req->certificationRequestInfo->attributes);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->count, 1);
    AllFree(attributes, &SeqOf_SEC_ATTR_S_item, 0);
    tamsec_free(attributes);

    char* pem = PEM_encode(req.get(), PEM_OBJTYPE_PKCS10_REQUEST, PEM_PROCTYPE_PLAIN, 0, nullptr, 0);
    ASSERT_NE(pem, nullptr);
    // rfind with position 0 looks only at the start of the text, so the result is 0 exactly when
    // the PEM begins with this header.
    EXPECT_EQ(std::string(pem).rfind("-----BEGIN PKCS10 REQUEST-----", 0), 0U);
    Req back(static_cast<PKCS10_REQ_S*>(PEM_decode(pem, PEM_OBJTYPE_PKCS10_REQUEST, nullptr, 0)));
    // The text is freed before the decoded request is used, so the request must not point into it.
    tamsec_free(pem);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(encode(back.get()), der);
    EXPECT_EQ(PKCS10_verify(back.get()), 0U);
}

TEST_F(Pkcs10, BadInputIsRefused) {
    std::string der = file("theirs.der");
    Bytes bytes(der.begin(), der.end());
    uint32_t used = 0;
    EXPECT_EQ(PKCS10_decodeCertReq(nullptr, 10, &used), nullptr);
    EXPECT_EQ(PKCS10_decodeCertReq(bytes.data(), -1, &used), nullptr);
    EXPECT_EQ(PKCS10_decodeCertReq(bytes.data(), 0, &used), nullptr);
    // Every cut short refuses, with nothing left behind.
    for (size_t cut = 1; cut < bytes.size(); cut += 7) {
        // The cuts are 1, 8, 15 and so on, always below the full size, so the complete request is
        // never among them.
        SCOPED_TRACE(cut);
        EXPECT_EQ(PKCS10_decodeCertReq(bytes.data(), static_cast<int32_t>(cut), &used), nullptr);
    }
    // An attribute whose length runs past its set.
    // The attribute set: A0 len, then the first attribute, 30 len 06 09 and a PKCS#9 OID.
    std::string hexText = toHex(bytes.data(), static_cast<uint32_t>(bytes.size()));
    size_t found = std::string::npos;
    for (size_t i = 0; i + 6 < bytes.size() && found == std::string::npos; ++i) {
        // Offsets from i: A0, its length, 30, its length, then the OID. hexText spends three
        // characters on a byte, so byte i + 4 starts at 3 * (i + 4), and ten bytes take 10 * 3 - 1
        // = 29 characters without the last space. This fits only while both lengths take a single
        // byte.
        if (bytes[i] == 0xA0 && bytes[i + 2] == 0x30 && hexText.compare(3 * (i + 4), 29, "06 09 2A 86 48 86 F7 0D 01 09") == 0) {
            found = i;
        }
    }
    // If the pattern were missing, the index below would be npos and the write would land outside
    // the buffer.
    ASSERT_NE(found, std::string::npos) << hexText;
    size_t at = found;
    Bytes longer = bytes;
    // Raises the set's length by one and leaves the enclosing lengths alone. The set is the last
    // field of the request info, so it now claims one byte beyond the end of its parent.
    longer[at + 1] = static_cast<uint8_t>(longer[at + 1] + 1);
    EXPECT_EQ(PKCS10_decodeCertReq(longer.data(), static_cast<int32_t>(longer.size()), &used), nullptr);
}

}  // namespace
