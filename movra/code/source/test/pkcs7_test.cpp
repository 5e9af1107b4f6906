// PKCS#7 messages against the openssl tool: signed data made by `openssl cms -sign` decodes and verifies here, ours
// verifies with `openssl cms -verify`; the signing rules, the detached refusal, certificate order, digested data
// and encrypted data under a key and a password.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_pkcs7.h"
#include "sec_pkcs8.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

struct Msg {
    PKCS7_MSG_S* p = nullptr;
    Msg() = default;
    explicit Msg(PKCS7_MSG_S* m) : p(m) {}
    ~Msg() { PKCS7_freePKCS7Msg(p); }
    Msg(const Msg&) = delete;
    Msg& operator=(const Msg&) = delete;
};

std::string allOutput(const std::string& command) {
    const std::string out = base("all.txt");
    (void)std::system((command + " > '" + out + "' 2>&1").c_str());
    Bytes bytes = readFile(out);
    return std::string(bytes.begin(), bytes.end());
}

// A signer made by openssl: key (ours too), self-signed certificate (ours too), as files.
struct Signer {
    std::string keyPem, certPem;
    SEC_PKEY_S* key = nullptr;
    X509_CERT_S* cert = nullptr;
    ~Signer() {
        CRYPT_PKEY_free(key);
        X509_freeCert(cert);
    }
};

void makeSigner(Signer* s, const std::string& name, const std::string& algorithm) {
    s->keyPem = base(name + ".key");
    s->certPem = base(name + ".pem");
    Bytes p8 = openssl(name + "p8", "genpkey " + algorithm + " -out '" + s->keyPem + "' && openssl pkcs8 -topk8 -nocrypt -in '" +
                                        s->keyPem + "' -outform DER -out OUT");
    ASSERT_FALSE(p8.empty());
    uint32_t used = 0;
    PKCS8_PRIVKEY_S* info = PKCS8_decodePrivKey(p8.data(), static_cast<uint32_t>(p8.size()), &used);
    ASSERT_NE(info, nullptr);
    s->key = PKCS8_extractPrivKey(info);
    PKCS8_freePrivKey(info);
    ASSERT_NE(s->key, nullptr);
    Bytes der = openssl(name + "crt", "req -x509 -new -key '" + s->keyPem + "' -subj /CN=" + name + " -days 3 -out '" +
                                          s->certPem + "' && openssl x509 -in '" + s->certPem + "' -outform DER -out OUT");
    ASSERT_FALSE(der.empty());
    s->cert = X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used);
    ASSERT_NE(s->cert, nullptr);
}

Bytes encode(PKCS7_MSG_S* message) {
    uint32_t length = 0;
    uint8_t* der = PKCS7_encodePKCS7Msg(message, &length);
    Bytes out(der, der + (der == nullptr ? 0 : length));
    tamsec_free(der);
    return out;
}

// AlgorithmIdentifier { rc4, NULL }.
const uint8_t kRc4AlgNull[] = {0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04, 0x05, 0x00};

const std::string kText = "content to be signed, with a few more bytes";

// A signed message of kText by the signer, made here.
PKCS7_MSG_S* signedHere(Signer& s, uint32_t digest = CID_SHA256) {
    Msg data{PKCS7_createSimple(reinterpret_cast<const uint8_t*>(kText.data()), static_cast<uint32_t>(kText.size()))};
    PKCS7_MSG_S* message = PKCS7_createSigned(1, data.p);
    EXPECT_NE(message, nullptr);
    PKCS7_SIGNER_INFO_S* signer = PKCS7_createSignerInfo(1, digest, CRYPT_PKEY_type(s.key), X509_getIssuerName(s.cert),
                                                         X509_getSN(s.cert));
    EXPECT_NE(signer, nullptr);
    EXPECT_EQ(PKCS7_addCert(s.cert, message), 0U);
    EXPECT_EQ(PKCS7_addSignerInfo(signer, s.key, message), 0U);
    PKCS7_freeSignerInfo(signer);
    return message;
}

}  // namespace

TEST(Pkcs7Signed, OursVerifiesHereAndInOpenSsl) {
    for (const char* algorithm : {"-algorithm RSA -pkeyopt rsa_keygen_bits:2048",
                                  "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1"}) {
        SCOPED_TRACE(algorithm);
        Signer s;
        makeSigner(&s, "signer", algorithm);
        ASSERT_FALSE(HasFatalFailure());
        Msg message{signedHere(s)};
        ASSERT_NE(message.p, nullptr);
        auto* sd = static_cast<PKCS7_SIGNED_S*>(message.p->content);
        EXPECT_EQ(sd->digestAlgorithms->count, 1);
        ASSERT_EQ(sd->signerInfos->count, 1);
        auto* signer = static_cast<PKCS7_SIGNER_INFO_S*>(sd->signerInfos->first->data);
        EXPECT_EQ(PKCS7_getAuthAttrList(signer)->count, 2);
        SEC_List_S* certs = PKCS7_extractCertList(message.p);
        ASSERT_NE(certs, nullptr);
        EXPECT_EQ(PKCS7_verifySignature(message.p, certs, X509_getIssuerName(s.cert), X509_getSN(s.cert), nullptr,
                                        nullptr, nullptr),
                  0U);
        EXPECT_EQ(PKCS7_verifyAllSignature(message.p, certs, nullptr, nullptr, nullptr), 0U);

        Bytes der = encode(message.p);
        ASSERT_FALSE(der.empty());
        writeFile(base("signed.der"), der);
        std::string out = allOutput("openssl cms -verify -binary -inform DER -in '" + base("signed.der") +
                                    "' -CAfile '" + s.certPem + "' -out '" + base("content.txt") + "'");
        EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;
        Bytes content = readFile(base("content.txt"));
        EXPECT_EQ(std::string(content.begin(), content.end()), kText);

        // Decoded again it verifies and encodes to the same bytes.
        uint32_t used = 0;
        Msg back{PKCS7_decodePKCS7Msg(der.data(), static_cast<uint32_t>(der.size()), &used)};
        ASSERT_NE(back.p, nullptr);
        EXPECT_EQ(used, der.size());
        EXPECT_EQ(encode(back.p), der);
        EXPECT_EQ(PKCS7_verifyAllSignature(back.p, certs, nullptr, nullptr, nullptr), 0U);

        // Signing again with the same digest lists it twice.
        PKCS7_SIGNER_INFO_S* again = PKCS7_createSignerInfo(1, CID_SHA256, CRYPT_PKEY_type(s.key),
                                                            X509_getIssuerName(s.cert), X509_getSN(s.cert));
        ASSERT_EQ(PKCS7_addSignerInfo(again, s.key, message.p), 0U);
        PKCS7_freeSignerInfo(again);
        EXPECT_EQ(sd->digestAlgorithms->count, 2);

        // Changed content: the digest no longer matches.
        auto* data = static_cast<SEC_AsnOcts_S*>(sd->contentInfo->content);
        data->pucData[0] ^= 1;
        EXPECT_EQ(PKCS7_verifySignature(message.p, certs, X509_getIssuerName(s.cert), X509_getSN(s.cert), nullptr,
                                        nullptr, nullptr),
                  0x73010013U);
        EXPECT_EQ(PKCS7_verifyAllSignature(message.p, certs, nullptr, nullptr, nullptr), 0x73010045U);
        PKCS7_freeCertList(certs);
    }
}

TEST(Pkcs7Signed, OpenSslSignedDataVerifiesHere) {
    Signer s;
    makeSigner(&s, "cms", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048");
    ASSERT_FALSE(HasFatalFailure());
    writeFile(base("in.txt"), Bytes(kText.begin(), kText.end()));
    Bytes der = openssl("cms", "cms -sign -binary -nosmimecap -nodetach -md sha256 -in '" + base("in.txt") +
                                   "' -signer '" + s.certPem + "' -inkey '" + s.keyPem + "' -outform DER -out OUT");
    ASSERT_FALSE(der.empty());
    uint32_t used = 0;
    Msg message{PKCS7_decodePKCS7Msg(der.data(), static_cast<uint32_t>(der.size()), &used)};
    ASSERT_NE(message.p, nullptr);
    EXPECT_EQ(PKCS7_getContentType(message.p), CID_PKCS7_SIGNEDDATA);
    EXPECT_EQ(PKCS7_getVersion(message.p), 1);
    SEC_List_S* certs = PKCS7_extractCertList(message.p);
    ASSERT_NE(certs, nullptr);
    EXPECT_EQ(certs->count, 1);
    EXPECT_EQ(PKCS7_verifyAllSignature(message.p, certs, nullptr, nullptr, nullptr), 0U);
    Msg inner{PKCS7_extractContentFromPKCS7Msg(message.p)};
    ASSERT_NE(inner.p, nullptr);
    SEC_AsnOcts_S* data = PKCS7_getDataFromSimpleData(inner.p);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data->pucData, data->pucData + data->uiLength), kText);
    // Written again it still verifies (hash identifiers read without parameters are written with NULL).
    Bytes again = encode(message.p);
    Msg reread{PKCS7_decodePKCS7Msg(again.data(), static_cast<uint32_t>(again.size()), &used)};
    ASSERT_NE(reread.p, nullptr);
    EXPECT_EQ(PKCS7_verifyAllSignature(reread.p, certs, nullptr, nullptr, nullptr), 0U);
    PKCS7_freeCertList(certs);
}

TEST(Pkcs7Signed, RulesAndRefusals) {
    EXPECT_EQ(PKCS7_createSigned(0, nullptr), nullptr);
    Signer s;
    makeSigner(&s, "rules", "-algorithm RSA -pkeyopt rsa_keygen_bits:1024");
    ASSERT_FALSE(HasFatalFailure());
    PKCS7_SIGNER_INFO_S* signer =
        PKCS7_createSignerInfo(1, CID_SHA256, CID_RSA, X509_getIssuerName(s.cert), X509_getSN(s.cert));
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(PKCS7_createSignerInfo(2, CID_SHA256, CID_RSA, X509_getIssuerName(s.cert), X509_getSN(s.cert)), nullptr);
    EXPECT_EQ(PKCS7_createSignerInfo(1, CID_AES128_CBC, CID_RSA, X509_getIssuerName(s.cert), X509_getSN(s.cert)),
              nullptr);
    PKCS7_SIGNER_INFO_S* counter = PKCS7_dupSignerInfo(signer);
    EXPECT_EQ(PKCS7_addAuthAttrToSignerInfo(CID_PKCS9_AT_COUNTERSIGNATURE, counter, signer), 0x73010021U);

    // A detached message signs only with messageDigest and contentType given, and is never verified.
    Msg detached{PKCS7_createSigned(1, nullptr)};
    ASSERT_NE(detached.p, nullptr);
    EXPECT_EQ(PKCS7_addSignerInfo(signer, s.key, detached.p), 0x73010021U);
    uint8_t digest[32] = {1, 2, 3};
    SEC_AsnOcts_S digestValue{32, digest};
    ASSERT_EQ(PKCS7_addAuthAttrToSignerInfo(CID_PKCS9_AT_MESSAGEDIGEST, &digestValue, signer), 0U);
    EXPECT_EQ(PKCS7_addSignerInfo(signer, s.key, detached.p), 0x73010003U);
    SEC_AsnOid_S dataType = *SEC_getOID(CID_PKCS7_SIMPLEDATA);
    ASSERT_EQ(PKCS7_addAuthAttrToSignerInfo(CID_PKCS9_AT_CONTENTTYPE, &dataType, signer), 0U);
    ASSERT_EQ(PKCS7_addSignerInfo(signer, s.key, detached.p), 0U);
    ASSERT_EQ(PKCS7_addCert(s.cert, detached.p), 0U);
    SEC_List_S* certs = PKCS7_extractCertList(detached.p);
    EXPECT_EQ(PKCS7_verifySignature(detached.p, certs, X509_getIssuerName(s.cert), X509_getSN(s.cert), nullptr,
                                    nullptr, nullptr),
              0x73010021U);

    // A countersignature is an unauthenticated attribute (it must be signed itself).
    auto* signedSigner =
        static_cast<PKCS7_SIGNER_INFO_S*>(static_cast<PKCS7_SIGNED_S*>(detached.p->content)->signerInfos->first->data);
    EXPECT_EQ(PKCS7_addUnauthAttrToSignerInfo(CID_PKCS9_AT_COUNTERSIGNATURE, counter, signer), 0x7301000EU);
    EXPECT_EQ(PKCS7_addUnauthAttrToSignerInfo(CID_PKCS9_AT_COUNTERSIGNATURE, signedSigner, signer), 0U);
    Bytes der = encode(detached.p);
    EXPECT_FALSE(der.empty());

    // A key of another kind than the signer info says.
    Signer ec;
    makeSigner(&ec, "ec", "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
    Msg data{PKCS7_createSimple(reinterpret_cast<const uint8_t*>("x"), 1)};
    Msg message{PKCS7_createSigned(1, data.p)};
    EXPECT_EQ(PKCS7_addSignerInfo(signer, ec.key, message.p), 0x73020005U);

    // Certificates only: nothing to verify.
    Msg only{PKCS7_createSigned(1, nullptr)};
    ASSERT_EQ(PKCS7_addCert(s.cert, only.p), 0U);
    EXPECT_EQ(PKCS7_verifyAllSignature(only.p, certs, nullptr, nullptr, nullptr), 0U);
    PKCS7_freeCertList(certs);
    PKCS7_freeSignerInfo(counter);
    PKCS7_freeSignerInfo(signer);
}

TEST(Pkcs7Signed, CertificateOrderOfTheTwoDecoders) {
    Signer a, b;
    makeSigner(&a, "zzz", "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
    makeSigner(&b, "aaa", "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
    ASSERT_FALSE(HasFatalFailure());
    Msg message{PKCS7_createSigned(1, nullptr)};
    ASSERT_EQ(PKCS7_addCert(a.cert, message.p), 0U);
    ASSERT_EQ(PKCS7_addCert(b.cert, message.p), 0U);
    uint32_t sdLength = 0;
    uint8_t* sd = AllEncode(message.p->content, &sdLength, &PKCS7_SIGNED_SCEP_S_item, 0);
    ASSERT_NE(sd, nullptr);
    // ContentInfo { signedData, [0] SignedData } around the certificates in the order they were added.
    Bytes oid = hex("06 09 2A 86 48 86 F7 0D 01 07 02");
    auto wrap = [](uint8_t tag, const Bytes& content) {
        Bytes out{tag};
        if (content.size() < 0x80) {
            out.push_back(static_cast<uint8_t>(content.size()));
        } else {
            out.push_back(0x82);
            out.push_back(static_cast<uint8_t>(content.size() >> 8));
            out.push_back(static_cast<uint8_t>(content.size()));
        }
        out.insert(out.end(), content.begin(), content.end());
        return out;
    };
    Bytes body = oid;
    Bytes explicitSd = wrap(0xA0, Bytes(sd, sd + sdLength));
    body.insert(body.end(), explicitSd.begin(), explicitSd.end());
    Bytes der = wrap(0x30, body);
    tamsec_free(sd);
    auto firstCn = [](PKCS7_MSG_S* m) {
        SEC_List_S* certs = PKCS7_extractCertList(m);
        uint32_t type = 0;
        SEC_AsnOcts_S* cn = X509_getAttrFromName(CID_AT_COMMONNAME, X509_getSubjectName(
                                                                        static_cast<X509_CERT_S*>(certs->first->data)),
                                                 &type);
        std::string text(cn->pucData, cn->pucData + cn->uiLength);
        PKCS7_freeCertList(certs);
        return text;
    };
    uint32_t used = 0;
    Msg scep{PKCS7_decodePKCS7_SCEPMsg(der.data(), static_cast<uint32_t>(der.size()), &used)};
    ASSERT_NE(scep.p, nullptr);
    EXPECT_EQ(firstCn(scep.p), "zzz");
    Msg sorted{PKCS7_decodePKCS7Msg(der.data(), static_cast<uint32_t>(der.size()), &used)};
    ASSERT_NE(sorted.p, nullptr);
    // Sorted by encoding: the two certificates' DER decides, not their names; the order is the same as
    // re-encoding the SET gives.
    Bytes reencoded = encode(sorted.p);
    Msg again{PKCS7_decodePKCS7_SCEPMsg(reencoded.data(), static_cast<uint32_t>(reencoded.size()), &used)};
    ASSERT_NE(again.p, nullptr);
    EXPECT_EQ(firstCn(sorted.p), firstCn(again.p));
}

TEST(Pkcs7Other, DigestedAndEncryptedData) {
    Msg data{PKCS7_createSimple(reinterpret_cast<const uint8_t*>(kText.data()), static_cast<uint32_t>(kText.size()))};
    Msg digested{PKCS7_createDigested(0, CID_SHA256, data.p)};
    ASSERT_NE(digested.p, nullptr);
    EXPECT_EQ(PKCS7_verifyDigest(digested.p), 0U);
    Bytes der = encode(digested.p);
    uint32_t used = 0;
    Msg back{PKCS7_decodePKCS7Msg(der.data(), static_cast<uint32_t>(der.size()), &used)};
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(PKCS7_verifyDigest(back.p), 0U);
    static_cast<PKCS7_DIGESTED_S*>(back.p->content)->digest.pucData[0] ^= 1;
    EXPECT_EQ(PKCS7_verifyDigest(back.p), 0x73010013U);
    EXPECT_EQ(PKCS7_createDigested(1, CID_SHA256, data.p), nullptr);

    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Msg encrypted{PKCS7_createEncrypted(0, key, 16, CID_AES128_CBC, data.p)};
    ASSERT_NE(encrypted.p, nullptr);
    Bytes encDer = encode(encrypted.p);
    Msg encBack{PKCS7_decodePKCS7Msg(encDer.data(), static_cast<uint32_t>(encDer.size()), &used)};
    ASSERT_NE(encBack.p, nullptr);
    Msg plain{PKCS7_decryptEncrypted(encBack.p, key, 16)};
    ASSERT_NE(plain.p, nullptr);
    SEC_AsnOcts_S* text = PKCS7_getDataFromSimpleData(plain.p);
    EXPECT_EQ(std::string(text->pucData, text->pucData + text->uiLength), kText);
    const uint8_t wrong[16] = {};
    // A wrong key mostly breaks the padding; about one time in 256 the padding holds by chance (CBC has no check
    // of its own), and then the text must still not come out.
    Msg none{PKCS7_decryptEncrypted(encBack.p, wrong, 16)};
    if (none.p != nullptr) {
        SEC_AsnOcts_S* garbage = PKCS7_getDataFromSimpleData(none.p);
        EXPECT_TRUE(garbage == nullptr ||
                    std::string(garbage->pucData, garbage->pucData + garbage->uiLength) != kText);
    }

    for (uint32_t pbe : {uint32_t{CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC}, uint32_t{CID_PBE_SHAWITH40BIT_RC2CBC}}) {
        SCOPED_TRACE(pbe);
        Msg pb{PKCS7_createPBEncrypted(0, reinterpret_cast<const uint8_t*>("secret"), 6, pbe, data.p)};
        ASSERT_NE(pb.p, nullptr);
        Bytes pbDer = encode(pb.p);
        Msg pbBack{PKCS7_decodePKCS7Msg(pbDer.data(), static_cast<uint32_t>(pbDer.size()), &used)};
        ASSERT_NE(pbBack.p, nullptr);
        Msg opened{PKCS7_decryptPBEncrypted(pbBack.p, reinterpret_cast<const uint8_t*>("secret"), 6)};
        ASSERT_NE(opened.p, nullptr);
        text = PKCS7_getDataFromSimpleData(opened.p);
        EXPECT_EQ(std::string(text->pucData, text->pucData + text->uiLength), kText);
        Msg refused{PKCS7_decryptPBEncrypted(pbBack.p, reinterpret_cast<const uint8_t*>("Secret"), 6)};
        if (refused.p != nullptr) {  // a wrong key may pass the padding check by chance; never the text
            SEC_AsnOcts_S* other = PKCS7_getDataFromSimpleData(refused.p);
            EXPECT_NE(std::string(other->pucData, other->pucData + other->uiLength), kText);
        }
    }
}

TEST(Pkcs7Other, PublishedMessagesDecode) {
    const std::string dir = "/usr/lib/python3/dist-packages/cryptography_vectors/pkcs7/";
    for (const char* name : {"isrg.pem", "amazon-roots.der", "enveloped.pem"}) {
        SCOPED_TRACE(name);
        std::string path = dir + name;
        Bytes der = std::string(name).find(".pem") != std::string::npos
                        ? openssl("p7", "pkcs7 -in '" + path + "' -outform DER -out OUT")
                        : readFile(path);
        if (der.empty()) {
            continue;
        }
        uint32_t used = 0;
        Msg message{PKCS7_decodePKCS7Msg(der.data(), static_cast<uint32_t>(der.size()), &used)};
        ASSERT_NE(message.p, nullptr);
        if (std::string(name) == "enveloped.pem") {
            EXPECT_EQ(PKCS7_getContentType(message.p), CID_PKCS7_ENVELOPEDDATA);
            EXPECT_NE(PKCS7_getRecipInfoList(message.p), nullptr);
            continue;
        }
        SEC_List_S* certs = PKCS7_extractCertList(message.p);
        ASSERT_NE(certs, nullptr);
        EXPECT_GE(certs->count, 1);
        PKCS7_freeCertList(certs);
    }
}

TEST(Pkcs7Enveloped, RoundTripsHereAndWithOpenSsl) {
    Signer s;
    makeSigner(&s, "recipient", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048");
    ASSERT_FALSE(HasFatalFailure());
    Msg data{PKCS7_createSimple(reinterpret_cast<const uint8_t*>(kText.data()), static_cast<uint32_t>(kText.size()))};
    Msg enveloped{PKCS7_createEnveloped(0, CID_AES128_CBC, data.p)};
    ASSERT_NE(enveloped.p, nullptr);
    ASSERT_EQ(PKCS7_addRecipient(0, s.cert, enveloped.p), 0U);
    Bytes der = encode(enveloped.p);
    ASSERT_FALSE(der.empty());
    uint32_t used = 0;
    Msg back{PKCS7_decodePKCS7Msg(der.data(), static_cast<uint32_t>(der.size()), &used)};
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(back.p->contentKey, nullptr);  // never carried
    Msg opened{PKCS7_openEnveloped(back.p, s.key, X509_getIssuerName(s.cert), X509_getSN(s.cert))};
    ASSERT_NE(opened.p, nullptr);
    SEC_AsnOcts_S* text = PKCS7_getDataFromSimpleData(opened.p);
    EXPECT_EQ(std::string(text->pucData, text->pucData + text->uiLength), kText);
    SEC_BIGINT_S other{};
    other.uiLength = 1;
    other.aVal[0] = 0x42;
    Msg none{PKCS7_openEnveloped(back.p, s.key, X509_getIssuerName(s.cert), &other)};
    EXPECT_EQ(none.p, nullptr);

    // Ours opened by openssl.
    writeFile(base("env.der"), der);
    std::string out = allOutput("openssl smime -decrypt -binary -inform DER -in '" + base("env.der") + "' -recip '" +
                                s.certPem + "' -inkey '" + s.keyPem + "' -out '" + base("plain.txt") + "'");
    Bytes plain = readFile(base("plain.txt"));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), kText) << out;

    // Openssl's opened here.
    writeFile(base("in.txt"), Bytes(kText.begin(), kText.end()));
    Bytes theirs = openssl("theirs", "smime -encrypt -aes128 -binary -outform DER -in '" + base("in.txt") +
                                         "' -out OUT '" + s.certPem + "'");
    ASSERT_FALSE(theirs.empty());
    Msg received{PKCS7_decodePKCS7Msg(theirs.data(), static_cast<uint32_t>(theirs.size()), &used)};
    ASSERT_NE(received.p, nullptr);
    Msg receivedPlain{PKCS7_openEnveloped(received.p, s.key, X509_getIssuerName(s.cert), X509_getSN(s.cert))};
    ASSERT_NE(receivedPlain.p, nullptr);
    text = PKCS7_getDataFromSimpleData(receivedPlain.p);
    EXPECT_EQ(std::string(text->pucData, text->pucData + text->uiLength), kText);

    // Ciphers: RC4 gets a 16-byte key and no IV; RC2 (no fixed key length) and CID 7 are refused.
    Msg rc4{PKCS7_createEnveloped(0, CID_RC4, data.p)};
    ASSERT_NE(rc4.p, nullptr);
    EXPECT_EQ(rc4.p->contentKeyLength, 16U);
    ASSERT_EQ(PKCS7_addRecipient(0, s.cert, rc4.p), 0U);
    Bytes rc4Der = encode(rc4.p);
    EXPECT_EQ(std::search(rc4Der.begin(), rc4Der.end(), std::begin(kRc4AlgNull), std::end(kRc4AlgNull)) != rc4Der.end(),
              true);  // rc4 with NULL parameters: no IV
    Msg rc4Back{PKCS7_decodePKCS7Msg(rc4Der.data(), static_cast<uint32_t>(rc4Der.size()), &used)};
    ASSERT_NE(rc4Back.p, nullptr);
    Msg rc4Opened{PKCS7_openEnveloped(rc4Back.p, s.key, X509_getIssuerName(s.cert), X509_getSN(s.cert))};
    ASSERT_NE(rc4Opened.p, nullptr);
    EXPECT_EQ(PKCS7_createEnveloped(0, CID_RC2_CBC, data.p), nullptr);
    EXPECT_EQ(PKCS7_createEnveloped(0, 7, data.p), nullptr);
    Msg keyless{PKCS7_createEnveloped(0, CID_AES128_CBC, nullptr)};
    ASSERT_NE(keyless.p, nullptr);
    EXPECT_EQ(PKCS7_addRecipient(0, s.cert, keyless.p), 0x73010021U);
}

TEST(Pkcs7SignedAndEnveloped, SignedForTheRecipientAndVerifiedWithItsKey) {
    Signer signerKey, recipient;
    makeSigner(&signerKey, "sae-signer", "-algorithm RSA -pkeyopt rsa_keygen_bits:1024");
    makeSigner(&recipient, "sae-recipient", "-algorithm RSA -pkeyopt rsa_keygen_bits:1024");
    ASSERT_FALSE(HasFatalFailure());
    Msg data{PKCS7_createSimple(reinterpret_cast<const uint8_t*>(kText.data()), static_cast<uint32_t>(kText.size()))};
    EXPECT_EQ(PKCS7_createSignedAndEnveloped(0, CID_AES128_CBC, data.p), nullptr);
    Msg message{PKCS7_createSignedAndEnveloped(1, CID_AES128_CBC, data.p)};
    ASSERT_NE(message.p, nullptr);
    ASSERT_EQ(PKCS7_addRecipient(0, recipient.cert, message.p), 0U);
    ASSERT_EQ(PKCS7_addCert(signerKey.cert, message.p), 0U);
    PKCS7_SIGNER_INFO_S* signer = PKCS7_createSignerInfo(1, CID_SHA256, CID_RSA, X509_getIssuerName(signerKey.cert),
                                                         X509_getSN(signerKey.cert));
    ASSERT_NE(signer, nullptr);
    PKCS7_SIGNER_INFO_S* withAttribute = PKCS7_dupSignerInfo(signer);
    SEC_AsnOid_S dataType = *SEC_getOID(CID_PKCS7_SIMPLEDATA);
    ASSERT_EQ(PKCS7_addAuthAttrToSignerInfo(CID_PKCS9_AT_CONTENTTYPE, &dataType, withAttribute), 0U);
    EXPECT_EQ(PKCS7_addSignerInfo(withAttribute, signerKey.key, message.p), 0x73050002U);
    ASSERT_EQ(PKCS7_addSignerInfo(signer, signerKey.key, message.p), 0U);
    SEC_List_S* certs = PKCS7_extractCertList(message.p);
    ASSERT_NE(certs, nullptr);
    EXPECT_EQ(PKCS7_verifySignature(message.p, certs, X509_getIssuerName(signerKey.cert), X509_getSN(signerKey.cert),
                                    X509_getIssuerName(recipient.cert), X509_getSN(recipient.cert), recipient.key),
              0U);
    EXPECT_EQ(PKCS7_verifySignature(message.p, certs, X509_getIssuerName(signerKey.cert), X509_getSN(signerKey.cert),
                                    nullptr, nullptr, nullptr),
              0x73010021U);
    // Decoded (no key or plaintext carried) it verifies and opens with the recipient's key.
    Bytes der = encode(message.p);
    uint32_t used = 0;
    Msg back{PKCS7_decodePKCS7Msg(der.data(), static_cast<uint32_t>(der.size()), &used)};
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(PKCS7_getContentType(back.p), CID_PKCS7_SIGNED_ENVELOPEDDATA);
    EXPECT_EQ(PKCS7_verifyAllSignature(back.p, certs, X509_getIssuerName(recipient.cert), X509_getSN(recipient.cert),
                                       recipient.key),
              0U);
    EXPECT_EQ(PKCS7_verifyAllSignature(back.p, certs, X509_getIssuerName(recipient.cert), X509_getSN(recipient.cert),
                                       signerKey.key),
              0x73010045U);  // another private key opens no content key
    Msg opened{PKCS7_openEnveloped(back.p, recipient.key, X509_getIssuerName(recipient.cert), X509_getSN(recipient.cert))};
    ASSERT_NE(opened.p, nullptr);
    SEC_AsnOcts_S* text = PKCS7_getDataFromSimpleData(opened.p);
    EXPECT_EQ(std::string(text->pucData, text->pucData + text->uiLength), kText);
    PKCS7_freeCertList(certs);
    PKCS7_freeSignerInfo(withAttribute);
    PKCS7_freeSignerInfo(signer);
}
