// OCSP requests: built here byte for byte as openssl's own, openssl's signed requests verify here, requests signed
// here with RSA, DSA and EC keys verify and read in openssl, and every rule answers its exact code.
#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "cert_test_util.h"
#include "openssl_files.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_error.h"
#include "sec_gen_name.h"
#include "sec_ocsp.h"
#include "sec_pem.h"
#include "tamsec_osal.h"
#include "testkit/loopback.h"

using namespace movra_test;

namespace {

// Lets a unique_ptr release the library's request through its own free function, so a failed
// ASSERT that leaves a test early still frees it. A unique_ptr never calls its deleter on null, so
// a refused decode or create can be wrapped directly.
struct ReqDeleter {
    void operator()(OCSP_REQUEST_S* req) const { OCSP_freeOCSPReq(req); }
};
using Req = std::unique_ptr<OCSP_REQUEST_S, ReqDeleter>;

// The same ownership for a single request that stands alone. A single request fetched out of a
// request, or adopted by one, must stay a raw pointer, or it would be freed twice.
struct SingleDeleter {
    void operator()(OCSP_SINGLE_REQ_S* single) const { OCSP_freeSingleReq(single); }
};
using Single = std::unique_ptr<OCSP_SINGLE_REQ_S, SingleDeleter>;

// Every fixture file comes from this chain, and the && stops it at the first command that fails.
// The leaf's serial is fixed at 0x1234 so tests can look for it in text. The second CA, other.der,
// has the same subject as the first but a key of its own, so only the issuer key hash tells them
// apart. theirs.der is made without a nonce because a random one would rule out a byte comparison;
// signed.der has both a nonce and a signature by the CA key.
constexpr char kScript[] =
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=OCSP-CA -days 30 -out ca.pem && "
    "openssl x509 -in ca.pem -outform DER -out ca.der && "
    "openssl rsa -in ca.key -traditional -outform DER -out rsa.der && "
    "openssl req -newkey rsa:2048 -nodes -keyout leaf.key -subj /CN=leaf -out leaf.csr && "
    "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x1234 -days 30 -out leaf.pem && "
    "openssl x509 -in leaf.pem -outform DER -out leaf.der && "
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -subj /CN=OCSP-CA -days 30 -outform DER "
    "-out other.der && "
    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem && "
    "openssl ec -in ec.pem -outform DER -out ec.der && "
    "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsap.pem && "
    "openssl genpkey -paramfile dsap.pem -out dsa.pem && "
    "openssl dsa -in dsa.pem -outform DER -out dsa.der && "
    "openssl ocsp -issuer ca.pem -cert leaf.pem -no_nonce -reqout theirs.der && "
    "openssl ocsp -issuer ca.pem -cert leaf.pem -nonce -signer ca.pem -signkey ca.key -reqout signed.der";

// Helpers shared by the tests: they load what kScript left on disk and turn it into owned library
// objects. key and cert add ".der" to the name themselves, while bytes takes the full file name,
// so key("rsa", ...) reads rsa.der but bytes needs "theirs.der".
class OcspRequest : public OpensslSuite<kScript> {
protected:
    static Key key(const std::string& name, SEC_CID cid) { return privateKeyFromDer(file(name + ".der"), cid); }
    // The length comes from the string's size and not from a terminator, since DER may hold zero
    // bytes. The consumed count in used is required by the call but not checked here.
    static Cert cert(const std::string& name) {
        std::string der = file(name + ".der");
        uint32_t used = 0;
        return Cert(X509_decodeCert(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()),
                                    &used));
    }
    static Bytes bytes(const std::string& name) {
        std::string text = file(name);
        return Bytes(text.begin(), text.end());
    }
    // Gives null when the decoder refuses the input, so callers assert on the result before they
    // use it.
    static Req decode(const Bytes& der) {
        uint32_t used = 0;
        return Req(OCSP_decodeOCSPReq(der.data(), static_cast<uint32_t>(der.size()), &used));
    }
    // Copies the encoding into a vector and frees the library's buffer at once, so callers have
    // nothing to release. It encodes afresh on each call and so shows the request as it stands at
    // that moment, including fields a test has just changed.
    static Bytes encode(OCSP_REQUEST_S* req) {
        uint32_t length = 0;
        uint8_t* der = OCSP_encodeOCSPReq(req, &length);
        Bytes out(der, der + length);
        tamsec_free(der);
        return out;
    }
    // A request for the leaf under the CA with hashId.
    static Req leafRequest(uint32_t hashId = CID_SHA1) {
        Cert ca = cert("ca");
        Cert leaf = cert("leaf");
        Req req(OCSP_createOCSPReq(0));
        // The CertID is built from the leaf's serial and the CA's name and key, and hashId picks
        // the digest for the two issuer hashes.
        Single single(OCSP_createSingleReq(X509_getSN(leaf.get()), ca.get(), hashId));
        // Any failed step gives a null request, which callers check with ASSERT_NE. The single
        // request is still owned by its unique_ptr and is freed on return, as are both
        // certificates, so the request handed back must not depend on them.
        if (req == nullptr || single == nullptr || OCSP_addSingleReqToOCSPReq(single.get(), req.get()) != 0) {
            return nullptr;
        }
        return req;
    }
};

TEST_F(OcspRequest, BuiltAsOpensslBuildsIt) {
    Req req = leafRequest();
    ASSERT_NE(req, nullptr);
    // Compared as hex text so that a mismatch prints readable bytes. It holds only while both
    // sides use SHA-1 CertIDs, which is the default of leafRequest and of the openssl command, and
    // neither carries extensions.
    EXPECT_EQ(toHex(encode(req.get()).data(), static_cast<uint32_t>(encode(req.get()).size())),
              toHex(bytes("theirs.der").data(), static_cast<uint32_t>(bytes("theirs.der").size())));
    Req theirs = decode(bytes("theirs.der"));
    ASSERT_NE(theirs, nullptr);
    // Version 1 of the protocol is encoded as the number 0, and 0 is also the success code that
    // the version check returns.
    EXPECT_EQ(OCSP_getVerFromOCSPReq(theirs.get()), 0U);
    EXPECT_EQ(OCSP_checkRequestVersion(theirs.get()), 0U);
    OCSP_SINGLE_REQ_S* single = OCSP_getSingleReqFromOCSPReq(theirs.get(), 0);
    ASSERT_NE(single, nullptr);
    // theirs.der asks about one certificate, so index 0 is the last valid one and index 1 must
    // give null.
    EXPECT_EQ(OCSP_getSingleReqFromOCSPReq(theirs.get(), 1), nullptr);
    SEC_BIGINT_S* serial = OCSP_getSerialNumFromSingleReq(single);
    ASSERT_NE(serial, nullptr);
    // The serial set in the script as 0x1234 is held as two bytes, most significant first.
    EXPECT_EQ(toHex(serial->aVal, serial->uiLength), "12 34");
    Cert ca = cert("ca");
    Cert other = cert("other");
    EXPECT_EQ(OCSP_checkSingleReqIssuer(ca.get(), single), 0U);
    // The two CAs share the subject CN=OCSP-CA, so the name hash matches and the refusal can only
    // come from the key hash. A check that compared names alone would pass here by mistake.
    EXPECT_EQ(OCSP_checkSingleReqIssuer(other.get(), single), SEC_ERR_ISSUER_NAME_AND_SERIAL_NUMBER_MISMATCH);
    // The request is unsigned and was made without a signer, so both optional parts must read as
    // null and not as empty objects.
    EXPECT_EQ(OCSP_getSignCertListFromOCSPReq(theirs.get()), nullptr);
    EXPECT_EQ(OCSP_getRequestorFromOCSPReq(theirs.get()), nullptr);
}

// openssl as a responder reads our signed request and answers for the leaf's serial.
TEST_F(OcspRequest, OpensslAnswersOurRequest) {
    Req req = leafRequest();
    ASSERT_NE(req, nullptr);
    // The octets point at a string literal, hence the const_cast; the length 8 leaves out the
    // terminating zero.
    SEC_AsnOcts_S nonceValue = {8, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("nonce-01"))};
    SEC_EXTN_S* nonce = X509_createExtn(CID_PKIX_OCSP_NONCE, 0, &nonceValue);
    SEC_List_S* extensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
    SEC_LIST_addElement(extensions, nonce, SEC_LIST_POS_END);
    // This must come before signing, because the signature covers the request body in which the
    // extensions sit.
    EXPECT_EQ(OCSP_setReqExtnsToOCSPReq(extensions, req.get()), 0U);
    // The extension and the list are released before the request is signed and encoded, so the
    // test also shows that the request does not lean on the caller's list. deleteAll empties the
    // list, and the list header is then freed on its own.
    SEC_LIST_deleteAll(extensions, [](void* e) { X509_freeExtension(static_cast<SEC_EXTN_S*>(e)); });
    tamsec_free(extensions);
    Key rsa = key("rsa", CID_RSA);
    // A null certificate list signs the request without attaching any certificate.
    ASSERT_EQ(OCSP_signOCSPReq(CID_SHA256, rsa.get(), nullptr, req.get()), 0U);
    writeFile(path("ask.der"), encode(req.get()));
    // One row of openssl's tab-separated certificate database: V marks the certificate as valid,
    // the empty field between the two tabs is the revocation time, and 1234 is the serial in hex
    // that the request asks about.
    std::string index = "V\t300101000000Z\t\t1234\tunknown\t/CN=leaf\n";
    ASSERT_TRUE(openssl("version") && std::system(("printf '" + index + "' > '" + path("index.txt") + "'").c_str()) == 0);
    // No port is given, so openssl answers the request file directly and exits. The CA signs its
    // own answers here, which saves a separate responder certificate.
    ASSERT_TRUE(openssl("ocsp -index index.txt -CA ca.pem -rsigner ca.pem -rkey ca.key -reqin ask.der "
                        "-respout answer.der"));
    // -noverify limits this step to printing the answer; the signature on a response is checked in
    // the live responder test.
    std::string text = commandOutput("openssl ocsp -respin '" + path("answer.der") + "' -resp_text -noverify");
    EXPECT_NE(text.find("Serial Number: 1234"), std::string::npos) << text;
    EXPECT_NE(text.find("Cert Status: good"), std::string::npos) << text;
    // The nonce comes back as a DER octet string: 04 is the tag, 08 the length, and 6E 6F 6E 63 65
    // 2D 30 31 spells "nonce-01".
    EXPECT_NE(text.find("04086E6F6E63652D3031"), std::string::npos) << text;
}

// openssl as a live responder on a loopback port: our request goes over HTTP as a POST, and its answer is read and
// checked here (signature by the CA, nonce echoed, the leaf good). The responder listens on every address it
// has, so it runs in a network namespace of its own whose only address is the loopback.
TEST_F(OcspRequest, OpensslResponderOnAPortAnswersOurRequest) {
    // Checked before anything else is set up, so that no responder is started when the isolation
    // is not available.
    if (!velkaro::testkit::privateLoopback())
        GTEST_SKIP() << "no network namespace of the test's own, where the responder would reach only the loopback";
    Req req = leafRequest();
    ASSERT_NE(req, nullptr);
    SEC_AsnOcts_S nonceValue = {8, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("nonce-02"))};
    SEC_EXTN_S* nonce = X509_createExtn(CID_PKIX_OCSP_NONCE, 0, &nonceValue);
    SEC_List_S* extensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
    SEC_LIST_addElement(extensions, nonce, SEC_LIST_POS_END);
    EXPECT_EQ(OCSP_setReqExtnsToOCSPReq(extensions, req.get()), 0U);
    SEC_LIST_deleteAll(extensions, [](void* e) { X509_freeExtension(static_cast<SEC_EXTN_S*>(e)); });
    tamsec_free(extensions);
    // The exact bytes sent are kept here, while req itself stays alive because its nonce is
    // compared with the answer's further down.
    Bytes ask = encode(req.get());
    std::string index = "V\t300101000000Z\t\t1234\tunknown\t/CN=leaf\n";
    ASSERT_EQ(std::system(("printf '" + index + "' > '" + path("live-index.txt") + "'").c_str()), 0);

    // A free loopback port, handed to the responder (it answers one request, then ends).
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string dir = path("");
    // The subshell puts the responder in the background, so std::system returns as soon as it is
    // launched and a result of 0 does not show that it is listening. The timeout ends it after 60
    // seconds if no request ever arrives, and its output goes to responder.log beside the other
    // files.
    std::string start = "cd '" + dir + "' && (timeout 60 openssl ocsp -port " + std::to_string(port) +
                        " -nrequest 1 -index live-index.txt -CA ca.pem -rsigner ca.pem -rkey ca.key "
                        "> responder.log 2>&1 &)";
    ASSERT_EQ(std::system(start.c_str()), 0);
    std::string reply = httpPost(port, "application/ocsp-request", std::string(ask.begin(), ask.end()));
    ASSERT_FALSE(reply.empty()) << "the responder did not answer on port " << port;
    // The blank line ends the HTTP headers. The DER starts 4 bytes past the position found, so if
    // the match is at 60 the body begins at 64.
    size_t body = reply.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << reply;
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(reply.rfind("HTTP/1.0 200", 0), 0U) << reply.substr(0, 40);
    Bytes der(reply.begin() + static_cast<long>(body + 4), reply.end());
    uint32_t used = 0;
    std::unique_ptr<OCSP_RESP_S, void (*)(OCSP_RESP_S*)> resp(
        OCSP_decodeOCSPResp(der.data(), static_cast<uint32_t>(der.size()), &used), OCSP_freeOCSPResp);
    ASSERT_NE(resp, nullptr);
    // The outer status says only that the responder handled the request; the certificate's own
    // status is inside the basic response and is read last.
    EXPECT_EQ(OCSP_getRespStatusFromOCSPResp(resp.get()), 0U);
    std::unique_ptr<OCSP_BASIC_RESP_S, void (*)(OCSP_BASIC_RESP_S*)> basic(
        OCSP_extractBasicRespFromOCSPResp(resp.get()), OCSP_freeBasicResp);
    ASSERT_NE(basic, nullptr);
    Cert ca = cert("ca");
    Cert leaf = cert("leaf");
    // The responder was started with the CA as its signer, so the CA certificate itself verifies
    // the answer.
    EXPECT_EQ(OCSP_verifyBasicResp(basic.get(), ca.get()), 0U);
    EXPECT_EQ(OCSP_checkNonce(req.get(), basic.get()), 0U);
    // The entry is looked up by the leaf's serial together with its issuer. It is not freed here,
    // and is used only while basic is alive.
    OCSP_SINGLE_RESP_S* single = OCSP_getSingleRespFromBasicResp(basic.get(), X509_getSN(leaf.get()), ca.get());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(OCSP_getCertStatusFromSingleResp(single), 0U);
}

TEST_F(OcspRequest, OpensslSignedRequestVerifies) {
    Bytes der = bytes("signed.der");
    Req req = decode(der);
    ASSERT_NE(req, nullptr);
    // Decoding and encoding again must give back the same bytes, since the signature was made over
    // the encoding openssl produced.
    EXPECT_EQ(encode(req.get()), der);
    Cert ca = cert("ca");
    Key pub(X509_extractPublicKey(ca.get()));
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(OCSP_verifyOCSPReq(req.get(), pub.get()), 0U);
    SEC_List_S* extensions = OCSP_getReqExtnsFromOCSPReq(req.get());
    ASSERT_NE(extensions, nullptr);
    // The one extension is the nonce asked for with -nonce, and the one certificate below is the
    // signer's, which openssl attaches when it signs.
    EXPECT_EQ(extensions->count, 1);
    SEC_List_S* certs = OCSP_getSignCertListFromOCSPReq(req.get());
    ASSERT_NE(certs, nullptr);
    EXPECT_EQ(certs->count, 1);
    EXPECT_NE(OCSP_getRequestorFromOCSPReq(req.get()), nullptr);
    // A changed signature bit, and a key of another type, are refused.
    Key ec = key("ec", CID_ECKEY);
    // An EC key cannot fit an RSA signature algorithm, and this is reported as an algorithm error,
    // distinct from the code for a signature that does not match.
    EXPECT_EQ(OCSP_verifyOCSPReq(req.get(), ec.get()), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    // Flips the lowest bit of one signature byte in place, so the length and the algorithm stay
    // right and only the mathematical check can fail.
    req->optionalSignature->signature.pucData[5] ^= 0x01;
    EXPECT_EQ(OCSP_verifyOCSPReq(req.get(), pub.get()), SEC_ERR_SIGN_VERIFY_FAILED);
    // The duplicate is made after the change, so it must carry the altered signature too and fail
    // with the same code.
    Req copy(OCSP_dupRequest(req.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(OCSP_verifyOCSPReq(copy.get(), pub.get()), SEC_ERR_SIGN_VERIFY_FAILED);
}

// One row of the signing table. In rows that expect an error algorithmText is null, so it may be
// read only after the test has skipped those rows.
struct SignCase {
    const char* key;
    SEC_CID kind;
    SEC_CID hash;
    uint32_t expected;
    const char* algorithmText;  // as openssl prints it
};

TEST_F(OcspRequest, SignsByTheTable) {
    // RSA signs with MD5, SHA-1, SHA-256, SHA-384 and SHA-512, while DSA and EC sign with SHA-1
    // only. The refused rows cover digests outside that set and an HMAC identifier, which is no
    // plain digest. A newly supported pair needs its row moved to the accepted ones, with the name
    // openssl prints.
    const SignCase cases[] = {
        {"rsa", CID_RSA, CID_SHA1, 0, "sha1WithRSAEncryption"},
        {"rsa", CID_RSA, CID_SHA256, 0, "sha256WithRSAEncryption"},
        {"rsa", CID_RSA, CID_SHA384, 0, "sha384WithRSAEncryption"},
        {"rsa", CID_RSA, CID_SHA512, 0, "sha512WithRSAEncryption"},
        {"rsa", CID_RSA, CID_MD5, 0, "md5WithRSAEncryption"},
        {"dsa", CID_DSA, CID_SHA1, 0, "dsaWithSHA1"},
        {"ec", CID_ECKEY, CID_SHA1, 0, "ecdsa-with-SHA1"},
        {"dsa", CID_DSA, CID_SHA256, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, nullptr},
        {"ec", CID_ECKEY, CID_SHA256, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, nullptr},
        {"rsa", CID_RSA, CID_SHA224, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, nullptr},
        {"rsa", CID_RSA, CID_SM3, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, nullptr},
        {"rsa", CID_RSA, CID_HMAC_SHA1, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, nullptr},
    };
    Cert ca = cert("ca");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.hash));
        Key priv = key(c.key, c.kind);
        ASSERT_NE(priv, nullptr);
        Req req = leafRequest();
        ASSERT_NE(req, nullptr);
        SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
        SEC_LIST_addElement(certs, ca.get(), SEC_LIST_POS_END);
        EXPECT_EQ(OCSP_signOCSPReq(c.hash, priv.get(), certs, req.get()), c.expected);
        // The list only borrows the certificate, which ca owns, so the callback does nothing and
        // just the nodes go. Freeing the element here would leave ca dangling for the next row.
        SEC_LIST_deleteAll(certs, [](void*) {});
        tamsec_free(certs);
        if (c.expected != 0) {
            // A refused algorithm must leave the request unsigned, with no half-filled signature
            // block behind.
            EXPECT_EQ(req->optionalSignature, nullptr);
            continue;
        }
        // The private key object serves for verification as well, so no public key has to be
        // extracted for each key type.
        EXPECT_EQ(OCSP_verifyOCSPReq(req.get(), priv.get()), 0U);
        ASSERT_NE(OCSP_getSignCertListFromOCSPReq(req.get()), nullptr);
        // Verifying once more after a round trip shows that the signature holds for the encoded
        // form and not just for the structure in memory.
        Req back = decode(encode(req.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(OCSP_verifyOCSPReq(back.get(), priv.get()), 0U);
        writeFile(path("ours.der"), encode(req.get()));
        std::string text = commandOutput("openssl ocsp -reqin '" + path("ours.der") + "' -req_text");
        EXPECT_NE(text.find(c.algorithmText), std::string::npos) << text;
        EXPECT_NE(text.find("Serial Number: 1234"), std::string::npos) << text;
    }
}

// Every form of request built here reads in openssl: CertIDs of SHA-1 and SHA-256, several requests in one, a
// requestor name, a nonce, and a signature with its certificates.
TEST_F(OcspRequest, EveryFormBuiltHereReadsInOpenssl) {
    // Describes one request to build: the CertID hash, how many single requests it holds, which
    // optional parts are added, and the text openssl must print for it.
    struct Case {
        const char* what;
        SEC_CID hash;
        int singles;
        bool requestor, nonce, sign;
        std::vector<std::string> lines;  // what openssl prints for it
    };
    const Case cases[] = {
        {"plain", CID_SHA1, 1, false, false, false, {"Hash Algorithm: sha1", "Serial Number: 1234"}},
        {"two SHA-256 CertIDs", CID_SHA256, 2, false, false, false, {"Hash Algorithm: sha256"}},
        {"requestor and nonce", CID_SHA1, 1, true, true, false, {"Requestor Name: DirName:CN = leaf", "OCSP Nonce"}},
        {"signed with its certificate", CID_SHA256, 1, true, true, true,
         {"Signature Algorithm: sha256WithRSAEncryption", "Subject: CN=OCSP-CA"}},
    };
    Cert ca = cert("ca");
    Cert leaf = cert("leaf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Req req(OCSP_createOCSPReq(0));
        ASSERT_NE(req, nullptr);
        for (int i = 0; i < c.singles; ++i) {
            // One request per serial: 1234, 1235, ...
            SEC_BIGINT_S serial = *X509_getSN(leaf.get());
            serial.aVal[serial.uiLength - 1] = static_cast<uint8_t>(serial.aVal[serial.uiLength - 1] + i);
            Single single(OCSP_createSingleReq(&serial, ca.get(), c.hash));
            ASSERT_NE(single, nullptr);
            ASSERT_EQ(OCSP_addSingleReqToOCSPReq(single.get(), req.get()), 0U);
        }
        if (c.requestor) {
            SEC_GEN_NAME_S* name = X509_createGenNameFromName(X509_getSubjectName(leaf.get()));
            ASSERT_EQ(OCSP_setRequestorToOCSPReq(name, req.get()), 0U);
            // The name is released in two steps: AllFree takes its contents as described by the
            // ASN.1 item, then tamsec_free takes the record itself.
            AllFree(name, &SEC_GEN_NAME_S_item, 0);
            tamsec_free(name);
        }
        if (c.nonce) {
            SEC_AsnOcts_S value = {8, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("nonce-02"))};
            SEC_List_S* extensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
            SEC_LIST_addElement(extensions, X509_createExtn(CID_PKIX_OCSP_NONCE, 0, &value), SEC_LIST_POS_END);
            ASSERT_EQ(OCSP_setReqExtnsToOCSPReq(extensions, req.get()), 0U);
            SEC_LIST_deleteAll(extensions, [](void* e) { X509_freeExtension(static_cast<SEC_EXTN_S*>(e)); });
            tamsec_free(extensions);
        }
        // Signing comes last because the signature covers the single requests, the requestor name
        // and the extensions; adding one of them afterwards would make it invalid.
        if (c.sign) {
            Key rsa = key("rsa", CID_RSA);
            SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
            SEC_LIST_addElement(certs, ca.get(), SEC_LIST_POS_END);
            ASSERT_EQ(OCSP_signOCSPReq(CID_SHA256, rsa.get(), certs, req.get()), 0U);
            SEC_LIST_deleteAll(certs, [](void*) {});
            tamsec_free(certs);
        }
        writeFile(path("form.der"), encode(req.get()));
        std::string text = commandOutput("openssl ocsp -reqin '" + path("form.der") + "' -req_text");
        ASSERT_NE(text.find("OCSP Request Data:"), std::string::npos) << text;
        size_t ids = 0;
        // Counts how often openssl prints a CertID heading, resuming one character past each
        // match. The case with two single requests must therefore give 2, which shows that neither
        // was dropped or merged.
        for (size_t at = text.find("Certificate ID:"); at != std::string::npos; at = text.find("Certificate ID:", at + 1)) {
            ++ids;
        }
        EXPECT_EQ(ids, static_cast<size_t>(c.singles)) << text;
        for (const std::string& line : c.lines) {
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }
        // And back here, byte for byte.
        Req back = decode(encode(req.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(encode(back.get()), encode(req.get()));
    }
}

TEST_F(OcspRequest, BuildingRules) {
    // Version number 0 is the only one accepted in these tests; 1 is refused with null.
    EXPECT_EQ(OCSP_createOCSPReq(1), nullptr);
    Req empty(OCSP_createOCSPReq(0));
    ASSERT_NE(empty, nullptr);
    // A new request has its body but no list of single requests yet. Signing it is refused below
    // for that reason, as the key and the hash are both valid.
    EXPECT_EQ(empty->tbsRequest->requestList, nullptr);
    Key rsa = key("rsa", CID_RSA);
    EXPECT_EQ(OCSP_signOCSPReq(CID_SHA1, rsa.get(), nullptr, empty.get()), SEC_ERR_INVALID_ARGUMENT);

    Cert ca = cert("ca");
    Cert other = cert("other");
    Cert leaf = cert("leaf");
    SEC_BIGINT_S* serial = X509_getSN(leaf.get());
    Req req(OCSP_createOCSPReq(0));
    Single single(OCSP_createSingleReq(serial, ca.get(), CID_SHA1));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(OCSP_addSingleReqToOCSPReq(single.get(), req.get()), 0U);
    // The single request is still the caller's after the first add, so the same object can be
    // offered again, and it is refused as a duplicate.
    EXPECT_EQ(OCSP_addSingleReqToOCSPReq(single.get(), req.get()), OCSP_ERR_REQUEST_EXISTS);
    // Equal hashes and serial under another hash algorithm name: still a duplicate.
    Single renamed(OCSP_dupSingleRequest(single.get()));
    // The old identifier is freed before its pointer is overwritten, or it would leak. The two
    // hashes keep their SHA-1 values, so the algorithm name is all that differs.
    X509_freeAlgId(renamed->reqCert->hashAlgorithm);
    renamed->reqCert->hashAlgorithm = X509_createAlgId(CID_SHA256, nullptr);
    EXPECT_EQ(OCSP_addSingleReqToOCSPReq(renamed.get(), req.get()), OCSP_ERR_REQUEST_EXISTS);
    // The same serial under another issuer goes in, adopted.
    OCSP_SINGLE_REQ_S* otherSingle = OCSP_createSingleReq(serial, other.get(), CID_SHA1);
    ASSERT_NE(otherSingle, nullptr);
    EXPECT_EQ(OCSP_addSingleReqToOCSPReq_ex(otherSingle, req.get()), 0U);
    EXPECT_EQ(OCSP_getSingleReqFromOCSPReq(req.get(), 1), otherSingle);
    // Four adds were tried and two were refused, so the count of 2 also shows that a refused add
    // leaves the list unchanged.
    EXPECT_EQ(req->tbsRequest->requestList->count, 2);

    // Extensions: nonce and acceptable responses on the request; another kind refused, the old ones kept.
    SEC_AsnOcts_S nonceValue = {4, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("1234"))};
    SEC_EXTN_S* nonce = X509_createExtn(CID_PKIX_OCSP_NONCE, 0, &nonceValue);
    ASSERT_NE(nonce, nullptr);
    Extension acceptable(CID_PKIX_OCSP_RESPONSE, false, "30 0B 06 09 2B 06 01 05 05 07 30 01 01");
    Extension locator(CID_PKIX_OCSP_SERVICE_LOCATOR, false, "30 00");
    SEC_List_S* good = SEC_LIST_new(sizeof(SEC_EXTN_S));
    SEC_LIST_addElement(good, nonce, SEC_LIST_POS_END);
    // acceptable and locator live on the stack and own their records, so the lists only borrow
    // them. That is why the lists are later emptied with a callback that does nothing and the
    // nonce is freed by itself.
    SEC_LIST_addElement(good, &acceptable.record, SEC_LIST_POS_END);
    EXPECT_EQ(OCSP_setReqExtnsToOCSPReq(good, req.get()), 0U);
    SEC_List_S* bad = SEC_LIST_new(sizeof(SEC_EXTN_S));
    SEC_LIST_addElement(bad, &locator.record, SEC_LIST_POS_END);
    EXPECT_EQ(OCSP_setReqExtnsToOCSPReq(bad, req.get()), SEC_ERR_INVALID_EXTENSION);
    // Still the two extensions from the good list: the refused call must not clear or replace what
    // was set before.
    EXPECT_EQ(OCSP_getReqExtnsFromOCSPReq(req.get())->count, 2);
    // The service locator belongs to a single request and the other two kinds to the request as a
    // whole, so each list is accepted in one place and refused in the other.
    EXPECT_EQ(OCSP_setExtnsToSingleReq(bad, single.get()), 0U);
    EXPECT_EQ(OCSP_getExtnsFromSingleReq(single.get())->count, 1);
    EXPECT_EQ(OCSP_setExtnsToSingleReq(good, single.get()), SEC_ERR_INVALID_EXTENSION);
    SEC_List_S* none = SEC_LIST_new(sizeof(SEC_EXTN_S));
    // An empty list is refused in both places but with different codes, and callers may tell them
    // apart, so each is pinned.
    EXPECT_EQ(OCSP_setReqExtnsToOCSPReq(none, req.get()), SEC_ERR_INVALID_DATA);
    EXPECT_EQ(OCSP_setExtnsToSingleReq(none, single.get()), SEC_ERR_INVALID_ARGUMENT);
    SEC_LIST_deleteAll(good, [](void*) {});
    SEC_LIST_deleteAll(bad, [](void*) {});
    for (SEC_List_S* list : {good, bad, none}) {
        tamsec_free(list);
    }
    X509_freeExtension(nonce);

    // Requestor name, signing with and without certificates, adding a certificate afterwards.
    SEC_GEN_NAME_S* requestor = X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "client.example", 14);
    EXPECT_EQ(OCSP_setRequestorToOCSPReq(requestor, req.get()), 0U);
    X509_freeGeneralName(requestor);
    // Certificates are kept inside the signature block, which an unsigned request does not have,
    // so there is nowhere to add one yet.
    EXPECT_EQ(OCSP_addCertToOCSPReq(req.get(), ca.get()), SEC_ERR_INVALID_ARGUMENT);
    SEC_List_S* noCerts = SEC_LIST_new(sizeof(X509_CERT_S));
    // An empty certificate list is accepted like a null one, and the certificate list of the
    // signature stays null instead of becoming empty.
    EXPECT_EQ(OCSP_signOCSPReq(CID_SHA256, rsa.get(), noCerts, req.get()), 0U);
    tamsec_free(noCerts);
    EXPECT_EQ(OCSP_getSignCertListFromOCSPReq(req.get()), nullptr);
    EXPECT_EQ(OCSP_addCertToOCSPReq(req.get(), ca.get()), 0U);
    EXPECT_EQ(OCSP_getSignCertListFromOCSPReq(req.get())->count, 1);
    // The signature still verifies after a certificate was added, because the attached
    // certificates lie outside the signed body.
    EXPECT_EQ(OCSP_verifyOCSPReq(req.get(), rsa.get()), 0U);
    Req back = decode(encode(req.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(OCSP_verifyOCSPReq(back.get(), rsa.get()), 0U);
    EXPECT_NE(OCSP_getRequestorFromOCSPReq(back.get()), nullptr);

    // Unknown and digest-only signature algorithms.
    X509_freeAlgId(back->optionalSignature->signatureAlgorithm);
    // SHA-256 alone names a digest and no key type, so it cannot serve as a signature algorithm
    // even though the signature was made with that digest.
    back->optionalSignature->signatureAlgorithm = X509_createAlgId(CID_SHA256, nullptr);
    EXPECT_EQ(OCSP_verifyOCSPReq(back.get(), rsa.get()), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    Bytes unknownOid = hex("06 03 2A 03 04");
    X509_freeAlgId(back->optionalSignature->signatureAlgorithm);
    back->optionalSignature->signatureAlgorithm =
        static_cast<SEC_ALG_IDENTIFIER_S*>(ASN_Malloc(sizeof(SEC_ALG_IDENTIFIER_S)));
    // The identifier holds just the three content bytes of the OID, so the copy starts 2 bytes in,
    // past the tag and the length. The bytes get an allocation of their own and do not point into
    // unknownOid, because back is released as a whole at the end.
    back->optionalSignature->signatureAlgorithm->algorithm = {3, static_cast<uint8_t*>(ASN_Malloc(3))};
    std::memcpy(back->optionalSignature->signatureAlgorithm->algorithm.pucData, unknownOid.data() + 2, 3);
    EXPECT_EQ(OCSP_verifyOCSPReq(back.get(), rsa.get()), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
}

TEST_F(OcspRequest, CertIdsOfEveryHash) {
    Cert ca = cert("ca");
    Cert leaf = cert("leaf");
    // Each digest with its output size in bytes, which both issuer hashes in the CertID must have.
    const struct {
        SEC_CID hash;
        uint32_t size;
    } cases[] = {{CID_MD5, 16},    {CID_SHA1, 20},    {CID_SHA224, 28}, {CID_SHA256, 32},
                 {CID_SHA384, 48}, {CID_SHA512, 64}, {CID_SM3, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        Single single(OCSP_createSingleReq(X509_getSN(leaf.get()), ca.get(), c.hash));
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(single->reqCert->issuerNameHash.uiLength, c.size);
        EXPECT_EQ(single->reqCert->issuerKeyHash.uiLength, c.size);
        EXPECT_EQ(X509_getCIDFromAlgId(single->reqCert->hashAlgorithm), static_cast<int32_t>(c.hash));
        EXPECT_EQ(OCSP_checkSingleReqIssuer(ca.get(), single.get()), 0U);
        OCSP_CERT_ID_S* copy = OCSP_dupCertID(single->reqCert);
        ASSERT_NE(copy, nullptr);
        // Comparing encodings covers every encoded field of the copy, the algorithm identifier
        // included, without listing them.
        EXPECT_EQ(encodeHex(copy, &OCSP_CERT_ID_S_item), encodeHex(single->reqCert, &OCSP_CERT_ID_S_item));
        AllFree(copy, &OCSP_CERT_ID_S_item, 0);
        tamsec_free(copy);
    }
    // An HMAC identifier, a key algorithm and a missing serial must each give null, not a CertID
    // that is partly filled.
    EXPECT_EQ(OCSP_createSingleReq(X509_getSN(leaf.get()), ca.get(), CID_HMAC_SHA1), nullptr);
    EXPECT_EQ(OCSP_createSingleReq(X509_getSN(leaf.get()), ca.get(), CID_RSA), nullptr);
    EXPECT_EQ(OCSP_createSingleReq(nullptr, ca.get(), CID_SHA1), nullptr);
    // The SHA-1 key hash is the one openssl prints for the CA's key.
    uint32_t length = 0;
    // This variant takes the public key bit string alone, while ocsp_calcKeyHash below takes the
    // whole key info structure. Both hand back a buffer the caller frees and set its length.
    uint8_t* hash = ocsp_calcKeyHash_ex(&ca->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey, CID_SHA1, &length);
    ASSERT_NE(hash, nullptr);
    std::string text = commandOutput("openssl ocsp -reqin '" + path("theirs.der") + "' -req_text");
    std::string hexText = toHex(hash, length);
    std::string compact;
    // toHex puts spaces between bytes and openssl prints none, so "12 34" has to become "1234"
    // before the search.
    for (char ch : hexText) {
        if (ch != ' ') {
            compact += ch;
        }
    }
    EXPECT_NE(text.find(compact), std::string::npos) << text;
    tamsec_free(hash);
    uint8_t* spkiHash = ocsp_calcKeyHash(ca->tbsCertificate->subjectPublicKeyInfo, CID_SHA1, &length);
    ASSERT_NE(spkiHash, nullptr);
    EXPECT_EQ(length, 20U);
    tamsec_free(spkiHash);
}

TEST_F(OcspRequest, BadInputAndPem) {
    Bytes der = bytes("signed.der");
    uint32_t used = 0;
    // Tries prefixes of 1, 6, 11 and so on bytes, always shorter than the whole. The outermost
    // length still announces the full size, so every one of them must be refused.
    for (size_t cut = 1; cut < der.size(); cut += 5) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(OCSP_decodeOCSPReq(der.data(), static_cast<uint32_t>(cut), &used), nullptr);
    }
    Bytes wrongTag = der;
    // The outer tag changes from SEQUENCE to SET while the length and contents stay valid, so only
    // the tag check can refuse it.
    wrongTag[0] = 0x31;
    EXPECT_EQ(OCSP_decodeOCSPReq(wrongTag.data(), static_cast<uint32_t>(wrongTag.size()), &used), nullptr);
    Bytes nested(200, 0x30);
    for (size_t i = 1; i < nested.size(); i += 2) {
        nested[i] = static_cast<uint8_t>(nested.size() - i - 1);
    }
    EXPECT_EQ(OCSP_decodeOCSPReq(nested.data(), static_cast<uint32_t>(nested.size()), &used), nullptr);

    Req req = decode(der);
    ASSERT_NE(req, nullptr);
    char* pem = PEM_encode(req.get(), PEM_OBJTYPE_OCSP_REQUEST, PEM_PROCTYPE_PLAIN, 0, nullptr, 0);
    ASSERT_NE(pem, nullptr);
    EXPECT_EQ(std::string(pem).rfind("-----BEGIN OCSP REQUEST-----", 0), 0U);
    // PEM_decode returns an untyped pointer, so the cast is right only because the object type
    // passed here is the one used for encoding.
    Req back(static_cast<OCSP_REQUEST_S*>(PEM_decode(pem, PEM_OBJTYPE_OCSP_REQUEST, nullptr, 0)));
    tamsec_free(pem);
    ASSERT_NE(back, nullptr);
    // The signed request must come through the PEM text byte for byte, or its signature would no
    // longer hold.
    EXPECT_EQ(encode(back.get()), der);
}

}  // namespace
