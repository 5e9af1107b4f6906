// SCEP messages: pkiMessages both ways (checked by the openssl tool), CertReps, attribute readers, contents,
// HTTP texts, identifiers and the codec.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "scep_test_pki.h"
#include "sec_pkcs10.h"
#include "tamsec_osal.h"

namespace {

using namespace movra_test;

// The deleters let each test leave early on a failed ASSERT without leaking. unique_ptr skips the
// deleter for a null pointer, so a refused call can be wrapped and compared with nullptr directly.
struct MsgDeleter {
    void operator()(PKCS7_MSG_S* m) const { SCEP_freeSCEPMsg(m); }
};
using Msg = std::unique_ptr<PKCS7_MSG_S, MsgDeleter>;
struct OctsDeleter {
    void operator()(SEC_AsnOcts_S* o) const { SCEP_freeHTTPContent(o); }
};
using Octs = std::unique_ptr<SEC_AsnOcts_S, OctsDeleter>;
// Bare signed data, such as a certificate-only PKCS#7, has its own release call. It must not be
// put in a Msg, which expects the outer message structure.
struct SignedDeleter {
    void operator()(PKCS7_SIGNED_S* s) const { PKCS7_freeSignedData(s); }
};
using Signed = std::unique_ptr<PKCS7_SIGNED_S, SignedDeleter>;
struct ReqDeleter {
    void operator()(PKCS10_REQ_S* r) const { PKCS10_freeCertReq(r); }
};
using Req = std::unique_ptr<PKCS10_REQ_S, ReqDeleter>;
// Taking void* lets one deleter serve char, uint8_t and void results, all of which come from the
// library's allocator and must go back through tamsec_free rather than delete.
struct FreeDeleter {
    void operator()(void* p) const { tamsec_free(p); }
};

// Nonce A is what the client sends and nonce B what the CA sends. They differ in every byte, so a
// reader that returns the wrong one fails the memcmp.
const uint8_t kNonceA[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kNonceB[16] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

// Copies the DER into a vector and returns the library buffer at once, so callers have nothing to
// free. The message must not be null.
Bytes encode(PKCS7_MSG_S* message) {
    uint32_t length = 0;
    uint8_t* der = SCEP_encodeSCEPMsg(message, &length);
    Bytes out(der, der + length);
    tamsec_free(der);
    return out;
}

// Yields an empty Msg when the bytes do not decode, so callers assert before use. The consumed
// length is dropped, which means trailing bytes would go unnoticed here.
Msg decode(const Bytes& der) {
    uint32_t used = 0;
    return Msg(SCEP_decodeSCEPMsg(der.data(), static_cast<uint32_t>(der.size()), &used));
}

// Counts the authenticated attributes of the first signer only. The message needs at least one
// signer, because the head of the list is dereferenced without a check.
uint32_t attrCount(PKCS7_MSG_S* message) {
    SEC_List_S* signers = PKCS7_getSignerInfoList(message);
    return static_cast<uint32_t>(
        PKCS7_getAuthAttrList(static_cast<PKCS7_SIGNER_INFO_S*>(signers->first->data))->count);
}

// Treats the content as signed data without looking at the type, so it fits only the outer layer
// of a SCEP message. An absent certificate list counts as 0.
uint32_t certCount(PKCS7_MSG_S* message) {
    auto* sd = static_cast<PKCS7_SIGNED_S*>(message->content);
    return sd->certificates == nullptr ? 0 : static_cast<uint32_t>(sd->certificates->count);
}

// Fixture with both ends of an exchange: the CA and a client, each with certificate and private
// key. The helpers build messages in either direction, and a test changes one argument to reach a
// refusal.
class ScepMsg : public ::testing::Test {
protected:
    // Members are initialised in declaration order and the ones below read from pki, so it has to
    // stay first.
    ScepPki& pki = ScepPki::get();
    Cert ca = pki.cert("ca");
    Key caKey = pki.key("ca");
    Cert client = pki.cert("client");
    Key clientKey = pki.key("client");
    Key reqKey = pki.key("req");
    // Filled on first use by clientPub() with the public key of the client certificate; it is not
    // derived from reqKey.
    Key reqPub = Key(nullptr);

    // A fatal failure in SetUp keeps the test body from running, so the tests can use these
    // members without checking them again.
    void SetUp() override {
        ASSERT_NE(ca, nullptr);
        ASSERT_NE(caKey, nullptr);
        ASSERT_NE(client, nullptr);
        ASSERT_NE(clientKey, nullptr);
        ASSERT_NE(reqKey, nullptr);
    }

    // The fixture keeps ownership of the key, so callers must not free the pointer. It stays valid
    // until the test object is destroyed.
    SEC_PKEY_S* clientPub() {
        if (!reqPub) {
            reqPub.reset(X509_extractPublicKey(client.get()));
        }
        return reqPub.get();
    }

    // Subject and public key come from the client certificate and the signature from clientKey.
    // These must stay a matching pair, or the request's own signature would not verify. A null
    // password is passed on with length 0 instead of reaching strlen.
    Req request(const char* password = "secret") {
        return Req(SCEP_createCertReq(X509_getSubjectName(client.get()), clientPub(),
                                      reinterpret_cast<const uint8_t*>(password),
                                      password == nullptr ? 0 : static_cast<int32_t>(std::strlen(password)),
                                      clientKey.get(), nullptr, nullptr, nullptr, CID_SHA256));
    }

    // Wraps a fresh PKCS#10 request: encrypted for the CA, signed by the client, with transaction
    // id TID1 and sender nonce A. Tests that read these back rely on those fixed values.
    Msg pkcsReq(uint32_t digest = CID_SHA256, uint32_t cipher = CID_DES_EDE3_CBC) {
        Req req = request();
        return Msg(SCEP_createEnvAndSignReq(req.get(), SCEP_MSG_PKCSREQ, ca.get(), client.get(), "TID1", kNonceA, 16,
                                            clientKey.get(), digest, CID_RSA, cipher));
    }

    // The success CertRep of the CA for the client, holding the given certificates.
    Msg certRep(X509_CERT_S* a, X509_CERT_S* b = nullptr) {
        // A certificate-only PKCS#7: the certificates travel inside signed data, and the null
        // third argument leaves out a CRL, which the extraction test confirms.
        Signed degenerate(SCEP_createCertResp(a, b, nullptr));
        PKCS7_MSG_S* inner = PKCS7_createPKCS7Msg(degenerate.get(), CID_PKCS7_SIGNEDDATA, 0);
        // The inner message and the signed data each have an owner here, and both are released
        // when the function returns, so this relies on the two not sharing memory.
        Msg wrapped(inner);
        // Direction is reversed against pkcsReq: the client is the recipient and the CA signs.
        // Nonce B is the CA's own, while nonce A returns as the recipient nonce to tie the answer
        // to the request.
        return Msg(SCEP_createEnvAndSignResp(wrapped.get(), SCEP_MSG_CERTREP, client.get(), ca.get(), "TID1", kNonceB,
                                             16, kNonceA, 16, caKey.get(), CID_SHA256, CID_RSA, CID_DES_EDE3_CBC));
    }

    // Pending and failure answers encrypt nothing, so no recipient certificate is needed. The CA
    // is named by issuer and serial alone, and the key signs the attributes.
    Msg pendFail(uint32_t status, uint32_t failInfo) {
        return Msg(SCEP_createPendFailCertResp(status, failInfo, "TID1", kNonceB, 16, kNonceA, 16, caKey.get(),
                                               X509_getIssuerName(ca.get()), X509_getSN(ca.get()), CID_SHA1,
                                               CID_RSA));
    }

    // Offers the given certificate as the only candidate signer and returns the library's code, 0
    // for a good signature. The client's issuer, serial and key are passed as the recipient side
    // in every call, even for messages addressed to the CA.
    uint32_t verifyBy(PKCS7_MSG_S* message, X509_CERT_S* signer) {
        SEC_List_S* list = SEC_LIST_new(sizeof(X509_CERT_S));
        SEC_LIST_addElement(list, signer, SEC_LIST_POS_END);
        uint32_t r = SCEP_verifyMsg(message, list, X509_getIssuerName(signer), X509_getIssuerName(client.get()),
                                    clientKey.get(), *X509_getSN(signer), *X509_getSN(client.get()));
        // The list only borrows the certificate, so its nodes are removed with a callback that
        // does nothing. A real free callback would release a certificate the caller still owns.
        SEC_LIST_deleteAll(list, [](void*) {});
        tamsec_free(list);
        return r;
    }
};

TEST_F(ScepMsg, RequestMessageOpensWithOpensslAndCarriesAVerifiableRequest) {
    // The braces convert the constant to uint32_t because a braced list needs a single element
    // type; mixing it with 3U would not deduce.
    for (uint32_t cipher : {uint32_t{CID_DES_EDE3_CBC}, 3U}) {
        SCOPED_TRACE(cipher);
        Msg message = pkcsReq(CID_SHA256, cipher);
        ASSERT_NE(message, nullptr);
        // The client certificate is embedded in the request, so a receiver that has never seen the
        // client can still check the signature. CertReps carry none.
        EXPECT_EQ(certCount(message.get()), 1U);
        EXPECT_EQ(attrCount(message.get()), 5U);
        EXPECT_EQ(SCEP_getMsgType(message.get()), SCEP_MSG_PKCSREQ);
        uint32_t length = 0;
        uint8_t* tid = SCEP_getTID(message.get(), &length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(tid), length), "TID1");
        uint8_t* nonce = SCEP_getSenderNonce(message.get(), &length);
        ASSERT_EQ(length, 16U);
        EXPECT_EQ(std::memcmp(nonce, kNonceA, 16), 0);
        // A request opens the exchange and has no earlier nonce to echo, so the reader must report
        // null, not an empty value.
        EXPECT_EQ(SCEP_getRecipientNonce(message.get(), &length), nullptr);

        writeFile(pki.path("req.p7"), encode(message.get()));
        // OpenSSL keeps outdated ciphers in its legacy provider. Naming any provider on the
        // command line stops the default one from loading by itself, so both are listed.
        const std::string legacy = cipher == 3 ? " -provider legacy -provider default" : "";
        // The three commands form a chain: req.p7 is unwrapped to env.der, that is decrypted to
        // p10.der, and the request's own signature is checked last. The -noverify option skips
        // only the certificate chain check; the message signature is still verified.
        ASSERT_TRUE(pki.run("openssl cms -verify -noverify -inform DER -in req.p7 -out env.der"));
        ASSERT_TRUE(pki.run("openssl cms -decrypt" + legacy +
                            " -inform DER -in env.der -recip ca.crt -inkey ca.pem -out p10.der"));
        ASSERT_TRUE(pki.run("openssl req -inform DER -in p10.der -verify -noout"));

        // The CA side reads the same request.
        uint32_t type = 0;
        // The extractor returns void*, and the message type decides the real structure: a PKCS#10
        // request here, signed data for a CertRep, a query structure for GetCert and GetCRL. The
        // cast and the deleter must both match that type.
        Req inner(static_cast<PKCS10_REQ_S*>(SCEP_extractContentFromMsg(
            message.get(), caKey.get(), X509_getIssuerName(ca.get()), X509_getSN(ca.get()), &type)));
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(type, SCEP_MSG_PKCSREQ);
        Bytes p10 = readFile(pki.path("p10.der"));
        uint32_t innerLength = 0;
        uint8_t* innerDer = PKCS10_encodeCertReq(inner.get(), &innerLength);
        // Byte equality with the file OpenSSL decrypted shows that decrypting, decoding and
        // encoding again lose nothing. p10.der exists only after the commands above have run.
        EXPECT_EQ(Bytes(innerDer, innerDer + innerLength), p10);
        tamsec_free(innerDer);
        EXPECT_EQ(verifyBy(message.get(), client.get()), 0U);
    }
}

TEST_F(ScepMsg, CertRepShapesAndExtraction) {
    Cert leaf = pki.cert("leaf");
    Msg success = certRep(leaf.get(), ca.get());
    ASSERT_NE(success, nullptr);
    // With no certificate in the CertRep, the verifier must already hold the CA certificate. That
    // is why openssl is given -certfile further down.
    EXPECT_EQ(certCount(success.get()), 0U);
    // Two more than a request has: the status and the recipient nonce.
    EXPECT_EQ(attrCount(success.get()), 7U);
    EXPECT_EQ(SCEP_getStatus(success.get()), SCEP_STATUS_SUCCESS);
    Msg again = decode(encode(success.get()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(verifyBy(again.get(), ca.get()), 0U);
    // When the only candidate is not the signer, the result is an argument error.
    // SEC_ERR_SIGN_VERIFY_FAILED is kept for a signer that is found but whose signature does not
    // match.
    EXPECT_EQ(verifyBy(again.get(), client.get()), SEC_ERR_INVALID_ARGUMENT);
    uint32_t type = 0;
    Signed degenerate(static_cast<PKCS7_SIGNED_S*>(SCEP_extractContentFromMsg_int(
        again.get(), clientKey.get(), X509_getIssuerName(client.get()), X509_getSN(client.get()), &type, 1)));
    ASSERT_NE(degenerate, nullptr);
    EXPECT_EQ(type, SCEP_MSG_CERTREP);
    // The single-certificate reader returns the first one passed to certRep, the leaf. The caller
    // owns the result, as it does the list from SCEP_extractCertList.
    Cert first(SCEP_getCert(degenerate.get()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(X509_compareName(X509_getSubjectName(first.get()), X509_getSubjectName(leaf.get())), 0U);
    SEC_List_S* all = SCEP_extractCertList(degenerate.get());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->count, 2);
    PKCS7_freeCertList(all);
    // Looks the certificate up by issuer and serial, so it finds the CA although the CA stands
    // second in the list.
    Cert byId(SCEP_getCARACert(degenerate.get(), X509_getIssuerName(ca.get()), X509_getSN(ca.get())));
    EXPECT_NE(byId, nullptr);
    EXPECT_EQ(SCEP_getCRL(degenerate.get()), nullptr);
    // openssl sees the signature too.
    writeFile(pki.path("rep.p7"), encode(success.get()));
    EXPECT_TRUE(pki.run("openssl cms -verify -noverify -inform DER -in rep.p7 -certfile ca.crt -out rep_env.der"));
    // Without the right key nothing opens.
    EXPECT_EQ(SCEP_extractContentFromMsg(again.get(), caKey.get(), X509_getIssuerName(client.get()),
                                         X509_getSN(client.get()), &type),
              nullptr);
    // type still held SCEP_MSG_CERTREP from the successful call, so this shows that a failed
    // extraction overwrites it instead of leaving a stale value.
    EXPECT_EQ(type, SCEP_MSG_INVALID);
}

TEST_F(ScepMsg, PendingAndFailureCertReps) {
    Msg pending = pendFail(SCEP_STATUS_PENDING, 0);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(attrCount(pending.get()), 7U);
    EXPECT_EQ(SCEP_getStatus(pending.get()), SCEP_STATUS_PENDING);
    // A pending answer has no fail info, and the reader reports that with the same value it uses
    // for unreadable text.
    EXPECT_EQ(SCEP_getReason(pending.get()), SCEP_FAIL_INVALID);
    Msg failure = pendFail(SCEP_STATUS_FAILURE, SCEP_FAIL_BADREQUEST);
    ASSERT_NE(failure, nullptr);
    // One attribute more than the pending answer, the fail info.
    EXPECT_EQ(attrCount(failure.get()), 8U);
    EXPECT_EQ(SCEP_getStatus(failure.get()), SCEP_STATUS_FAILURE);
    EXPECT_EQ(SCEP_getReason(failure.get()), SCEP_FAIL_BADREQUEST);
    for (PKCS7_MSG_S* m : {pending.get(), failure.get()}) {
        Msg copy = decode(encode(m));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(verifyBy(copy.get(), ca.get()), 0U);
        uint32_t type = 0;
        // With nothing encrypted inside, extraction works without a key, issuer or serial and
        // hands back signed data.
        Signed outer(static_cast<PKCS7_SIGNED_S*>(SCEP_extractContentFromMsg(copy.get(), nullptr, nullptr, nullptr,
                                                                             &type)));
        EXPECT_NE(outer, nullptr);
        EXPECT_EQ(type, SCEP_MSG_CERTREP);
    }
    // A changed attribute breaks the signature over the attributes.
    Msg tampered = decode(encode(failure.get()));
    // Only the attribute text changes and the signature stays as it was. Verification must
    // therefore fail on the signature itself, since the signer is still found.
    setAttrText(tampered.get(), CID_FAILINFO, "3");
    EXPECT_EQ(verifyBy(tampered.get(), ca.get()), SEC_ERR_SIGN_VERIFY_FAILED);
    // Refused arguments.
    EXPECT_EQ(pendFail(SCEP_STATUS_SUCCESS, 0), nullptr);
    EXPECT_EQ(pendFail(SCEP_STATUS_FAILURE, 5), nullptr);
}

TEST_F(ScepMsg, StatusTextsAreDecimalDigitsOnly) {
    struct Case {
        const char* status;
        uint32_t expected;
    } const cases[] = {{"0", 0}, {"2", 2}, {"3", 3}, {"abc", 4}, {"", 4}, {"-1", 4}, {" 0", 4}, {"1", 4},
                       {"03", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Msg message = pendFail(SCEP_STATUS_PENDING, 0);
        // Editing the attribute invalidates the signature, which does not matter here because the
        // attribute readers do not verify it.
        setAttrText(message.get(), CID_PKISTATUS, c.status);
        EXPECT_EQ(SCEP_getStatus(message.get()), c.expected);
    }
    struct TypeCase {
        const char* text;
        uint32_t expected;
    } const types[] = {{"19", 19}, {"19x", 32}, {"4", 32}, {"x", 32}, {"3", 3}, {"22", 22}};
    for (const TypeCase& c : types) {
        SCOPED_TRACE(c.text);
        Msg message = pkcsReq();
        setAttrText(message.get(), CID_MESSAGETYPE, c.text);
        EXPECT_EQ(SCEP_getMsgType(message.get()), c.expected);
    }
    // "9" and "5" are digits beyond the valid reasons, "x" is no digit and "" has nothing to
    // parse; all four end in the same invalid value.
    for (const char* reason : {"9", "x", "", "5"}) {
        SCOPED_TRACE(reason);
        Msg message = pendFail(SCEP_STATUS_FAILURE, 0);
        setAttrText(message.get(), CID_FAILINFO, reason);
        EXPECT_EQ(SCEP_getReason(message.get()), SCEP_FAIL_INVALID);
    }
}

TEST_F(ScepMsg, EnvelopeArgumentsAreChecked) {
    Req req = request();
    // Exposes just the arguments under test and keeps the others valid, so each refusal below can
    // be traced to the one value that was changed.
    auto build = [&](uint32_t digest, uint32_t cipher, const char* tid, uint32_t nonceLength, uint32_t type) {
        return Msg(SCEP_createEnvAndSignReq(req.get(), type, ca.get(), client.get(), tid, kNonceA, nonceLength,
                                            clientKey.get(), digest, CID_RSA, cipher));
    };
    EXPECT_EQ(build(42, CID_DES_EDE3_CBC, "T", 16, SCEP_MSG_PKCSREQ), nullptr);
    EXPECT_EQ(build(CID_SHA1, 19, "T", 16, SCEP_MSG_PKCSREQ), nullptr);
    EXPECT_EQ(build(CID_SHA1, CID_DES_EDE3_CBC, "T", 15, SCEP_MSG_PKCSREQ), nullptr);
    // The underscore is refused while "T 1" with a space is accepted below. This agrees with the
    // ASN.1 PrintableString set, which has the space but not the underscore.
    EXPECT_EQ(build(CID_SHA1, CID_DES_EDE3_CBC, "T_1", 16, SCEP_MSG_PKCSREQ), nullptr);
    EXPECT_EQ(build(CID_SHA1, CID_DES_EDE3_CBC, "T", 16, 23), nullptr);
    for (uint32_t digest : {uint32_t{CID_MD5}, uint32_t{CID_SHA1}, uint32_t{CID_SHA256}, uint32_t{CID_SHA512}}) {
        EXPECT_NE(build(digest, 2, "T 1", 16, SCEP_MSG_PKCSREQ), nullptr) << digest;
    }
    Cert leaf = pki.cert("leaf");
    Signed degenerate(SCEP_createCertResp(leaf.get(), nullptr, nullptr));
    Msg wrapped(PKCS7_createPKCS7Msg(degenerate.get(), CID_PKCS7_SIGNEDDATA, 0));
    // The recipient nonce obeys the same length rule as the sender nonce: 15 bytes are refused
    // even though the sender nonce has its full 16.
    EXPECT_EQ(SCEP_createEnvAndSignResp(wrapped.get(), SCEP_MSG_CERTREP, client.get(), ca.get(), "T", kNonceB, 16,
                                        kNonceA, 15, caKey.get(), CID_SHA1, CID_RSA, 15),
              nullptr);
    // The response builder refuses a request type, so the two builders cannot be swapped by
    // passing the other side's message type.
    EXPECT_EQ(SCEP_createEnvAndSignResp(wrapped.get(), SCEP_MSG_PKCSREQ, client.get(), ca.get(), "T", kNonceB, 16,
                                        kNonceA, 16, caKey.get(), CID_SHA1, CID_RSA, 15),
              nullptr);
}

TEST_F(ScepMsg, QueriesRoundTripAndGetCrlReadsABareIssuerAndSerial) {
    SEC_BIGINT_S serial = *X509_getSN(ca.get());
    SEC_ISSUER_AND_SERIAL_S* query = SCEP_createCertQuery(X509_getIssuerName(ca.get()), &serial);
    ASSERT_NE(query, nullptr);
    // One issuer-and-serial query feeds both message types, but the reader returns different
    // structures for them. The type therefore selects the cast and the matching free function, and
    // the query is freed only after both passes.
    for (uint32_t type : {uint32_t{SCEP_MSG_GETCERT}, uint32_t{SCEP_MSG_GETCRL}}) {
        SCOPED_TRACE(type);
        Msg message(SCEP_createEnvAndSignReq(query, type, ca.get(), client.get(), "0100000", kNonceA, 16,
                                             clientKey.get(), CID_SHA1, CID_RSA, CID_DES_EDE3_CBC));
        ASSERT_NE(message, nullptr);
        uint32_t got = 0;
        void* content = SCEP_extractContentFromMsg(message.get(), caKey.get(), X509_getIssuerName(ca.get()),
                                                   X509_getSN(ca.get()), &got);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(got, type);
        if (type == SCEP_MSG_GETCERT) {
            auto* back = static_cast<SEC_ISSUER_AND_SERIAL_S*>(content);
            EXPECT_EQ(X509_compareName(SCEP_getIssuerFromCertQuery(back), X509_getIssuerName(ca.get())), 0U);
            EXPECT_EQ(SCEP_getSNFromCertQuery(back)->uiLength, serial.uiLength);
            SCEP_freeCertQuery(back);
        } else {
            auto* back = static_cast<SCEP_CRLQUERY_S*>(content);
            EXPECT_EQ(X509_compareName(SCEP_getIssuerFromCRLQuery(back), X509_getIssuerName(ca.get())), 0U);
            EXPECT_NE(SCEP_getSNFromCRLQuery(back), nullptr);
            // The sent content held only issuer and serial, so the CRL query built from it has no
            // distribution point.
            EXPECT_EQ(SCEP_getCRLDistPoint(back), nullptr);
            SCEP_freeCRLQuery(back);
        }
    }
    SCEP_freeCertQuery(query);
    SCEP_CERTPOLLREQ_S* poll = SCEP_createCertPollReq(X509_getIssuerName(ca.get()), X509_getSubjectName(client.get()));
    ASSERT_NE(poll, nullptr);
    uint32_t length = 0;
    uint8_t* der = SCEP_encodeCertPollReq(poll, &length);
    uint32_t used = 0;
    SCEP_CERTPOLLREQ_S* back = SCEP_decodeCertPollReq(der, length, &used);
    ASSERT_NE(back, nullptr);
    // Equal lengths mean the decoder consumed the whole encoding, with no trailing bytes left
    // over.
    EXPECT_EQ(used, length);
    EXPECT_EQ(X509_compareName(SCEP_getSubjectFromCertPollReq(back), X509_getSubjectName(client.get())), 0U);
    // The duplicate, the decoded structure and the original are each freed below, so the duplicate
    // has to own its memory.
    SCEP_CERTPOLLREQ_S* copy = SEC_dupCertPollReq_S(back);
    EXPECT_NE(copy, nullptr);
    SCEP_freeCertPollReq(copy);
    SCEP_freeCertPollReq(back);
    SCEP_freeCertPollReq(poll);
    tamsec_free(der);
}

TEST_F(ScepMsg, HttpRequestTexts) {
    uint8_t body[100];
    std::memset(body, 'x', sizeof(body));
    Octs post(SCEP_createHTTPContent(SCEP_OP_PKIOPERATION, "/pkiclient.exe", 1, body, 100));
    ASSERT_NE(post, nullptr);
    const std::string postHead = "POST /pkiclient.exe?operation=PKIOperation\n";
    // In a POST the body follows the request line as raw bytes, so the length is exactly the head
    // plus 100.
    ASSERT_EQ(post->uiLength, postHead.size() + 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(post->pucData), postHead.size()), postHead);
    Octs get(SCEP_createHTTPContent(SCEP_OP_GETCACERT, "/pkiclient.exe", 0, reinterpret_cast<const uint8_t*>("CA1"), 3));
    ASSERT_NE(get, nullptr);
    // In a GET the data moves into the query string. The length is 4 for "GET ", 14 for the path,
    // 11 for "?operation=", 9 for the name, 9 for "&message=" and 3 for "CA1", 50 in total.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(get->pucData), get->uiLength),
              "GET /pkiclient.exe?operation=GetCACert&message=CA1");
    EXPECT_EQ(get->uiLength, 50U);
    // The refusals change one thing each: GetCACert sent as POST, a PKIOperation GET whose data is
    // not base64 text, an empty path, a method other than 0 or 1, and an unknown operation.
    EXPECT_EQ(SCEP_createHTTPContent(SCEP_OP_GETCACERT, "/p", 1, body, 3), nullptr);
    EXPECT_EQ(SCEP_createHTTPContent(SCEP_OP_PKIOPERATION, "/p", 0, reinterpret_cast<const uint8_t*>("!!!"), 3),
              nullptr);
    EXPECT_EQ(SCEP_createHTTPContent(SCEP_OP_GETCACERT, "", 0, body, 3), nullptr);
    EXPECT_EQ(SCEP_createHTTPContent(SCEP_OP_GETCACERT, "/p", 2, body, 3), nullptr);
    EXPECT_EQ(SCEP_createHTTPContent(22, "/p", 0, body, 3), nullptr);
    // The limit must lie between 1 and 104857600 bytes (100 MiB). A refused value returns
    // 0xFFFFFFFF and leaves the current limit of 1 MiB in place, as the getter shows.
    EXPECT_EQ(SCEP_setMaxPKIMsgHTTPSize(0), 0xFFFFFFFFU);
    EXPECT_EQ(SCEP_setMaxPKIMsgHTTPSize(104857601), 0xFFFFFFFFU);
    EXPECT_EQ(SCEP_getMaxPKIMsgHTTPSize(), 1048576U);
    // The setter takes no handle, so the limit is shared by later calls in the process. The checks
    // that follow are EXPECTs, which do not stop the test, so the line restoring 1048576 is still
    // reached when one fails.
    ASSERT_EQ(SCEP_setMaxPKIMsgHTTPSize(100), 0U);
    uint8_t big[101] = {};
    // The limit is inclusive: 101 bytes are refused and 100 are accepted.
    EXPECT_EQ(SCEP_createHTTPContent(SCEP_OP_GETCACERT, "/p", 0, big, 101), nullptr);
    EXPECT_NE(Octs(SCEP_createHTTPContent(SCEP_OP_GETCACERT, "/p", 0, big, 100)), nullptr);
    ASSERT_EQ(SCEP_setMaxPKIMsgHTTPSize(1048576), 0U);
}

TEST_F(ScepMsg, HttpResponseTextsAndTheirReaders) {
    // 0x58 has three bits set, 0x40, 0x10 and 0x08, and gives three lines of text. The last word
    // has no newline after it.
    Octs caps(SCEP_createCACapsResp(0x58));
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(caps->pucData), caps->uiLength),
              "Content-Type:text/plain\n\nRenewal\nSHA-256\nDES3");
    // A zero byte follows the counted text, so it can be read as a C string although uiLength does
    // not include it.
    EXPECT_EQ(caps->pucData[caps->uiLength], 0);
    EXPECT_EQ(SCEP_getCACaps(caps.get()), 0x58U);
    Octs none(SCEP_createCACapsResp(0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(none->pucData), none->uiLength), "Content-Type:text/plain\n\n");
    EXPECT_EQ(SCEP_createCACapsResp(128), nullptr);

    // The result points into the caller's string and owns nothing. The string must outlive it and
    // must not be a temporary, and the value must not be passed to a free function.
    auto typed = [](const std::string& text) {
        return SEC_AsnOcts_S{static_cast<uint32_t>(text.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()))};
    };
    struct TypeCase {
        std::string text;
        uint32_t type;
    } const cases[] = {
        {"Content-Type:application/x-x509-ca-ra-cert-chain\n\nx", 31},
        {"Content-Type:application/x-x509-ca-ra-cert\n\nx", 29},
        {"Content-Type:application/x-pki-message\n\nx", 27},
        {"Content-Type:application/x-x509-ca-cert\n\nx", 28},
        {"Content-Type:text/plain\n\nx", 30},
        {"Content-Type: text/plain\n\nx", 32},
        {"content-type:text/plain\n\nx", 32},
        {"Content-Type", 32},
        {"Content-Type:text/pla", 32},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.text);
        SEC_AsnOcts_S value = typed(c.text);
        EXPECT_EQ(SCEP_getHTTPContentType(&value), c.type);
    }
    std::string two = "Content-Type:text/plain\n\nSHA-256\nPOSTPKIOperation";
    SEC_AsnOcts_S twoValue = typed(two);
    // SHA-256 is 0x10, the bit also present in 0x58, and POSTPKIOperation is 0x02, which makes
    // 0x12 or 18.
    EXPECT_EQ(SCEP_getCACaps(&twoValue), 18U);
    std::string pkiOnly = "Content-Type:text/plain\n\nPKIOperation";
    SEC_AsnOcts_S pkiValue = typed(pkiOnly);
    // A word that is only the tail of a known capability does not count, so the mask stays 0.
    EXPECT_EQ(SCEP_getCACaps(&pkiValue), 0U);
    uint32_t type = 0;
    // An empty capability mask is returned as null, yet the content type is still reported as 30.
    // A null result alone does not mean the header was unreadable.
    EXPECT_EQ(SCEP_extractContentFromHTTPMsg(&pkiValue, &type), nullptr);
    EXPECT_EQ(type, 30U);
    // A non-empty mask comes back as an allocated 32-bit word that the caller must free.
    std::unique_ptr<void, FreeDeleter> word(SCEP_extractContentFromHTTPMsg(&twoValue, &type));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(word.get()), 18U);
    // Just one newline follows the header here; the blank line that separates header and body is
    // missing, so no content is returned.
    std::string shortText = "Content-Type:application/x-pki-message\n";
    SEC_AsnOcts_S shortValue = typed(shortText);
    EXPECT_EQ(SCEP_extractContentFromHTTPMsg(&shortValue, &type), nullptr);

    // CA answers.
    Cert ra = pki.cert("ra_both");
    Octs single(SCEP_createCACertResp(ca.get(), nullptr));
    ASSERT_NE(single, nullptr);
    Cert back(SCEP_extractCACert(single.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_compareName(X509_getSubjectName(back.get()), X509_getSubjectName(ca.get())), 0U);
    Octs pair(SCEP_createCACertResp(ca.get(), ra.get()));
    ASSERT_NE(pair, nullptr);
    Signed sd(static_cast<PKCS7_SIGNED_S*>(SCEP_extractContentFromHTTPMsg(pair.get(), &type)));
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(type, 29U);
    EXPECT_EQ(sd->certificates->count, 2);
    // The single-certificate reader does not pick one out of a CA and RA answer; such an answer
    // has to be read as signed data.
    EXPECT_EQ(SCEP_extractCACert(pair.get()), nullptr);
    SEC_List_S* list = SEC_LIST_new(sizeof(X509_CERT_S));
    SEC_LIST_addElement(list, ca.get(), SEC_LIST_POS_END);
    SEC_LIST_addElement(list, ra.get(), SEC_LIST_POS_END);
    Octs chain(SCEP_createCACertChainResp(list));
    SEC_LIST_deleteAll(list, [](void*) {});
    tamsec_free(list);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(SCEP_getHTTPContentType(chain.get()), 31U);
    Octs pkiResp(SCEP_createPKIMsgHTTPResp(reinterpret_cast<const uint8_t*>("ab"), 2));
    ASSERT_NE(pkiResp, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pkiResp->pucData), pkiResp->uiLength),
              "Content-Type:application/x-pki-message\n\nab");
    EXPECT_EQ(SCEP_createPKIMsgHTTPResp(reinterpret_cast<const uint8_t*>("ab"), 0), nullptr);
}

TEST_F(ScepMsg, NextCaAnswerIsSignedByTheCurrentCa) {
    Cert ra = pki.cert("ra_both");
    Cert leaf = pki.cert("leaf");
    Octs answer(SCEP_createNextCACertResp(leaf.get(), ra.get(), ca.get(), caKey.get(), CID_SHA256, CID_RSA));
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(SCEP_getHTTPContentType(answer.get()), 29U);
    // The message starts directly after the header text and its blank line, so that length is
    // skipped before decoding.
    const size_t header = std::strlen("Content-Type:application/x-x509-ca-ra-cert\n\n");
    Bytes body(answer->pucData + header, answer->pucData + answer->uiLength);
    Msg message = decode(body);
    ASSERT_NE(message, nullptr);
    // The answer announces next certificates, but the signature must come from the current CA,
    // which the client already has.
    EXPECT_EQ(verifyBy(message.get(), ca.get()), 0U);
    EXPECT_EQ(SCEP_createNextCACertResp(leaf.get(), nullptr, nullptr, caKey.get(), CID_SHA256, CID_RSA), nullptr);
    EXPECT_EQ(SCEP_createNextCACertResp(leaf.get(), ra.get(), ca.get(), caKey.get(), 42, CID_RSA), nullptr);
}

TEST_F(ScepMsg, IdentifiersNoncesAndChallenges) {
    Key pub = pki.key("req");
    std::unique_ptr<char, FreeDeleter> sha1(SCEP_createTID(pub.get(), CID_SHA1));
    ASSERT_NE(sha1, nullptr);
    // 20 bytes of SHA-1 in base64 take seven groups of four, 28 characters. The last group holds
    // two bytes, hence one '=' at index 27. The 64 bytes of SHA-512 give 88 characters and end in
    // "==".
    EXPECT_EQ(std::strlen(sha1.get()), 28U);
    EXPECT_EQ(sha1.get()[27], '=');
    std::unique_ptr<char, FreeDeleter> sha512(SCEP_createTID(pub.get(), CID_SHA512));
    ASSERT_NE(sha512, nullptr);
    EXPECT_EQ(std::string(sha512.get()).size(), 88U);
    EXPECT_EQ(std::string(sha512.get()).substr(86), "==");
    std::unique_ptr<char, FreeDeleter> again(SCEP_createTID(pub.get(), CID_SHA1));
    // The identifier depends only on key and digest, so repeating the call gives the same text.
    EXPECT_STREQ(again.get(), sha1.get());
    EXPECT_EQ(SCEP_createTID(pub.get(), 42), nullptr);

    uint32_t length = 0;
    std::unique_ptr<uint8_t, FreeDeleter> nonce(SCEP_generateNonce(&length));
    ASSERT_NE(nonce, nullptr);
    EXPECT_EQ(length, 16U);
    EXPECT_EQ(SCEP_compareNonce(kNonceA, 16, kNonceA, 16), 0U);
    // A different length and different bytes share one mismatch code, while a null pointer or a
    // zero length is reported as an argument error.
    EXPECT_EQ(SCEP_compareNonce(kNonceA, 16, kNonceA, 15), 0x73010040U);
    EXPECT_EQ(SCEP_compareNonce(kNonceA, 16, kNonceB, 16), 0x73010040U);
    EXPECT_EQ(SCEP_compareNonce(nullptr, 16, kNonceB, 16), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(SCEP_compareNonce(kNonceA, 0, kNonceB, 16), SEC_ERR_INVALID_ARGUMENT);

    // Lengths 1 and 5 are not multiples of four, so ordinary base64 output would end in padding;
    // the loop shows that no '=' appears within the requested length.
    for (uint32_t n : {1U, 5U, 64U}) {
        std::unique_ptr<char, FreeDeleter> password(SCEP_genChallengePasswd(n));
        ASSERT_NE(password, nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            const char c = password.get()[i];
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') << c;
        }
    }
    EXPECT_EQ(SCEP_genChallengePasswd(0), nullptr);
    // 1048577 is one above 1 MiB and is refused, as is 0.
    EXPECT_EQ(SCEP_genChallengePasswd(1048577), nullptr);
    ringValues();
}

TEST_F(ScepMsg, CodecRefusesWhatDoesNotDecode) {
    // The outer length promises three bytes but two follow, and the inner integer has a length of
    // 1 with no value byte.
    const uint8_t garbage[] = {0x30, 0x03, 0x02, 0x01};
    // Starts at a non-zero value so that the 0 expected after a refusal must have been written by
    // the decoder.
    uint32_t used = 7;
    for (uint32_t kind = 0; kind <= 11; ++kind) {
        EXPECT_EQ(scep_decode(garbage, sizeof(garbage), &used, kind), nullptr) << kind;
        EXPECT_EQ(used, 0U);
    }
    EXPECT_EQ(scep_decode(nullptr, 3, &used, 0), nullptr);
    uint32_t length = 0;
    EXPECT_EQ(scep_encode(nullptr, &length, 0), nullptr);
    // Borrows the first two bytes of the array, so it must never reach a free function. Kind 12
    // lies just past the range 0 to 11 used in the loop and is refused.
    SEC_AsnOcts_S octs{2, const_cast<uint8_t*>(garbage)};
    EXPECT_EQ(scep_encode(&octs, &length, 12), nullptr);
    uint8_t* der = SCEP_encodeHTTPContent(&octs, &length);
    ASSERT_NE(der, nullptr);
    Octs back(SCEP_decodeHTTPContent(der, length, &used));
    tamsec_free(der);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uiLength, 2U);
}

}  // namespace
