// CRMF certificate request messages: building, the template kinds, controls and registration information,
// publication and archive options, the codec and copies; and the request messages the openssl command's CMP client
// makes (ir, cr and kur bodies), decoded and encoded again byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_files.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_crmf.h"
#include "sec_error.h"
#include "sec_pki_file.h"
#include "sec_pubkey_info.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

using Msg = std::unique_ptr<CRMF_CERT_REQ_MSG_S, Deleter<CRMF_CERT_REQ_MSG_S, CRMF_freeCertReqMsg>>;
using Msgs = std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CRMF_freeCertReqMessages>>;
using Template = std::unique_ptr<CRMF_CERT_TEMPLATE_S, Deleter<CRMF_CERT_TEMPLATE_S, CRMF_freeCertTemplate>>;
using PubInfo = std::unique_ptr<CRMF_PUBLICATION_INFO_S, Deleter<CRMF_PUBLICATION_INFO_S, CRMF_freePKIPubInfo>>;
using Single = std::unique_ptr<CRMF_SINGLE_PUBINFO_S, Deleter<CRMF_SINGLE_PUBINFO_S, CRMF_freeSinglePubInfo>>;
using Archive = std::unique_ptr<CRMF_ARCHIVE_OPTS_S, Deleter<CRMF_ARCHIVE_OPTS_S, CRMF_freePKIArchiveOptions>>;
using Validity = std::unique_ptr<CRMF_OPT_VALIDITY_S, Deleter<CRMF_OPT_VALIDITY_S, CRMF_freeOptionalValidity>>;
using CertId = std::unique_ptr<CRMF_CERT_ID_S, Deleter<CRMF_CERT_ID_S, CRMF_freeCertId>>;

// AllFree releases what the structure holds, as its item describes, and leaves the structure's own
// block, so tamsec_free must follow it. The order matters: freeing the block first would leave
// AllFree walking freed memory.
void freeAttr(SEC_ATTR_TYPE_AND_VALUE_S* attr) {
    if (attr != nullptr) {
        AllFree(attr, &SEC_ATTR_TYPE_AND_VALUE_S_item, 0);
        tamsec_free(attr);
    }
}
using Attr = std::unique_ptr<SEC_ATTR_TYPE_AND_VALUE_S, Deleter<SEC_ATTR_TYPE_AND_VALUE_S, freeAttr>>;
using Bits = std::unique_ptr<SEC_AsnBits_S, Deleter<SEC_AsnBits_S, SEC_freeAsnBits>>;

// The DER of value through item (empty on failure).
Bytes der(void* value, const ASN_ITEM_S* item) {
    uint32_t length = 0;
    uint8_t* out = AllEncode(value, &length, item, 0);
    // On failure out is null, so both ends of the range are null and the vector is empty, whatever
    // length was set to.
    Bytes bytes(out, out + (out != nullptr ? length : 0));
    tamsec_free(out);
    return bytes;
}

// The match may start at any offset, so a hit shows that the bytes occur somewhere, not that they
// stand at a particular element. An empty needle is found in any haystack that is not empty.
bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The contents of the element at index (0-based) inside the outer SEQUENCE of der, with its own tag and length.
Bytes element(const Bytes& der, size_t index) {
    // Reads a one-byte tag and its length at an offset, stores the length and returns where the
    // contents start. Reading through at() makes a truncated input throw instead of running past
    // the end.
    auto header = [&](size_t at, size_t* length) {
        size_t first = der.at(at + 1);
        if (first < 0x80) {
            *length = first;
            return at + 2;
        }
        // Long form: the low seven bits count the length bytes that follow, most significant
        // first. For 30 82 01 0A, count is 2, the length becomes 0x010A = 266 and the contents
        // start 4 bytes after the tag.
        size_t count = first & 0x7F;
        *length = 0;
        for (size_t i = 0; i < count; ++i) {
            *length = (*length << 8) | der.at(at + 2 + i);
        }
        return at + 2 + count;
    };
    size_t length = 0;
    // Steps into the outer SEQUENCE, leaving at on the tag of its first element. The outer length
    // is read but not used as a bound.
    size_t at = header(0, &length);
    for (size_t i = 0; i < index; ++i) {
        size_t inner = 0;
        at = header(at, &inner) + inner;
    }
    size_t inner = 0;
    size_t content = header(at, &inner);
    // The slice runs from the tag to the end of the contents. For 30 03 80 01 02 and index 0, at
    // is 2, content is 4 and inner is 1, so bytes 2 to 4 come back: 80 01 02.
    return Bytes(der.begin() + static_cast<long>(at), der.begin() + static_cast<long>(content + inner));
}

// Makes the keys, certificates and request files that the tests read. The steps are joined with
// &&, so one that fails stops the rest, except inside cmp(), where the semicolon drops the
// client's exit status and test -s decides by the request file being there and not empty.
// issued.pem certifies new.key under the CA and carries a subjectAltName, which gives the template
// tests an extension to copy. The sed and base64 steps strip the PEM armour lines to get plain
// DER.
constexpr char kScript[] =
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=ca -days 30 -out ca.pem && "
    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out new.key && "
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key && "
    "openssl req -x509 -key new.key -subj /CN=new -days 30 -CA ca.pem -CAkey ca.key "
    "-addext subjectAltName=DNS:new.test -out issued.pem && "
    "openssl x509 -in issued.pem -outform DER -out issued.der && "
    "openssl pkey -in rsa.key -pubout -outform DER -out rsa.pub && "
    // The mock server may refuse a request (raVerified, a key it did not certify): the request file is all the
    // tests need.
    "cmp() { n=$1; shift; openssl cmp -use_mock_srv -srv_ref mock -srv_secret pass:test -secret pass:test -ref client "
    "-recipient /CN=ca -rsp_cert issued.pem -certout got.pem -reqout $n.der,$n.conf.der \"$@\"; test -s $n.der; } && "
    "openssl genpkey -genparam -algorithm DHX -pkeyopt dh_rfc5114:1 -out dh.pem && "
    "sed '1d;$d' dh.pem | base64 -d > dh.der && "
    "cmp ir -cmd ir -subject /CN=new -newkey new.key && "
    "cmp cr -cmd cr -subject /CN=new -newkey new.key -sans 'DNS:a.test 10.0.0.1' -days 10 -popo 0 && "
    "cmp kur -cmd kur -cert issued.pem -key new.key -oldcert issued.pem -newkey rsa.key";

// The helpers return raw owning pointers, or null on failure, so a caller wraps them in a
// unique_ptr or frees them itself. Each call builds a new object; nothing is shared between tests
// except the files of the script.
class Crmf : public OpensslSuite<kScript> {
protected:
    // Copies by iterator, not as a C string, so zero bytes inside DER files survive.
    static Bytes bytes(const std::string& name) {
        std::string text = file(name);
        return Bytes(text.begin(), text.end());
    }
    static SEC_PUBKEY_INFO_S* rsaKey() {
        Bytes pub = bytes("rsa.pub");
        uint32_t used = 0;
        // The input buffer dies when this returns, so the result can't refer to it. How much was
        // consumed is left unchecked.
        return X509_decodePubKeyInfo(pub.data(), static_cast<uint32_t>(pub.size()), &used);
    }
    // A key of the suite's PEM files (free with CRYPT_PKEY_free).
    static SEC_PKEY_S* key(const std::string& name, uint32_t cid) {
        // The length passed on is one more than the text's size, so it counts the terminating zero
        // that c_str() guarantees. No password is given, since the script writes these keys
        // unencrypted.
        std::string text = file(name);
        return SEC_PKI_loadKeyFromBuffer(reinterpret_cast<const uint8_t*>(text.c_str()),
                                         static_cast<uint32_t>(text.size() + 1), 1, nullptr, 0, cid);
    }
    // A new DH key pair of the suite's group (p, g, q).
    static SEC_PKEY_S* dhKey() {
        Bytes params = bytes("dh.der");
        DH_PARA_S para = {};
        // The order follows the order of the INTEGERs in the parameter file, so index i selects
        // both the element and its destination.
        SEC_BIGINT_S* numbers[] = {&para.p, &para.g, &para.q};
        for (size_t i = 0; i < 3; ++i) {
            Bytes tlv = element(params, i);
            // Finds the start of the INTEGER's contents, then drops the leading zeros that DER
            // adds to keep a number positive. A 1024-bit number with its top bit set is 02 81 81
            // 00 and 128 more bytes: at begins at 3, moves to 4, and the stored length is 132 - 4
            // = 128.
            size_t at = tlv[1] < 0x80 ? 2 : 2 + (tlv[1] & 0x7F);
            // Stopping one short of the end keeps at least one byte, so the number zero would be
            // stored as a single zero byte and not with length 0.
            while (at < tlv.size() - 1 && tlv[at] == 0) {
                ++at;
            }
            numbers[i]->uiLength = static_cast<uint32_t>(tlv.size() - at);
            std::memcpy(numbers[i]->aVal, tlv.data() + at, tlv.size() - at);
        }
        // The request points at para on this stack frame, so key generation has to finish before
        // the function returns.
        SEC_KEYGEN_REQ_S request = {CID_DH, &para};
        SEC_PKEY_S* made = CRYPT_PKEY_new();
        // A key object that could not be filled is freed here, so the caller sees either a usable
        // pair or null.
        if (made != nullptr && CRYPT_genKeyPair(&request, made) != 0) {
            CRYPT_PKEY_free(made);
            return nullptr;
        }
        return made;
    }
    // A message whose template holds the key's public part, and (when named) the subject.
    static CRMF_CERT_REQ_MSG_S* messageFor(const SEC_PKEY_S* key, SEC_NAME_S* subject) {
        // The template is filled before the message is made from it, because the message works
        // from its own copy and would not see later additions. The request id is 1. Whether there
        // is a subject matters to the signing tests: with one the proof covers the request itself,
        // without one it needs a separate signed input.
        CRMF_CERT_TEMPLATE_S* t = CRMF_createCertTemplate_ex(0);
        SEC_PUBKEY_INFO_S* info = X509_createPubKeyInfo(key);
        CRMF_addPublickeyInfo(t, info);
        if (subject != nullptr) {
            CRMF_addSubjectName(t, subject);
        }
        CRMF_CERT_REQ_MSG_S* msg = CRMF_createCertReqMsg(1, t);
        // Both can go now, although msg lives on: the template copied the key information and the
        // message copied the template.
        X509_freePubKeyInfo(info);
        CRMF_freeCertTemplate(t);
        return msg;
    }
    // The caller frees the result with X509_freeCert. The names the tests take from it point into
    // it, so it has to outlive every use of them.
    static X509_CERT_S* issued() {
        Bytes cert = bytes("issued.der");
        uint32_t used = 0;
        return X509_decodeCert(cert.data(), static_cast<uint32_t>(cert.size()), &used);
    }
};

// Takes the request list out of each PKIMessage, decodes it, and expects the encoder to give back
// the same bytes. It then checks the decoded fields against what the command line asked for, and
// that a deep copy encodes alike.
TEST_F(Crmf, OpensslRequestsDecodeAndEncodeAgainByteForByte) {
    // The expectations follow from the script: ir and cr ask for the EC key new.key, kur for the
    // RSA key rsa.key, and cr is sent with -popo 0, which gives raVerified instead of a signature.
    // The key OIDs are id-ecPublicKey (1.2.840.10045.2.1) and rsaEncryption
    // (1.2.840.113549.1.1.1).
    struct Case {
        const char* file;
        int popo;           // expected POP selector, -1 none
        bool extensions;    // the template carries extensions
        const char* keyOid; // of the template's public key
    } cases[] = {
        {"ir.der", CRMF_POP_SIGNATURE, false, "2A 86 48 CE 3D 02 01"},
        {"cr.der", CRMF_POP_RA_VERIFIED, true, "2A 86 48 CE 3D 02 01"},
        {"kur.der", CRMF_POP_SIGNATURE, true, "2A 86 48 86 F7 0D 01 01 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes message = bytes(c.file);
        ASSERT_FALSE(message.empty());
        Bytes body = element(message, 1);  // [n] EXPLICIT CertReqMessages
        // Removes the explicit tag so that the CertReqMessages SEQUENCE comes first. With A0 82 01
        // 2C in front, body[1] is 0x82, so 2 + 2 = 4 bytes are dropped.
        Bytes inner(body.begin() + (body[1] < 0x80 ? 2 : 2 + (body[1] & 0x7F)), body.end());
        uint32_t used = 0;
        Msgs msgs(CRMF_decodeCertReqMsgs(inner.data(), static_cast<uint32_t>(inner.size()), &used));
        ASSERT_NE(msgs, nullptr);
        // Full consumption matters: without this check a decoder that ignored trailing bytes would
        // go unnoticed here.
        EXPECT_EQ(used, inner.size());
        uint32_t length = 0;
        uint8_t* again = CRMF_encodeCertReqMsgs(msgs.get(), &length);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Bytes(again, again + length), inner);
        tamsec_free(again);
        // The get-first and get-next calls share a position kept with the list, so the first has
        // to come before the next. A null second result shows that the list holds one message.
        CRMF_CERT_REQ_MSG_S* msg = CRMF_getFirstCertReqMsg(msgs.get());
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(CRMF_getNextCertReqMsg(msgs.get()), nullptr);
        EXPECT_EQ(CRMF_getCertReqId(msg), 0);
        CRMF_CERT_TEMPLATE_S* t = CRMF_getCertTemplate(msg);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->publicKey, nullptr);
        EXPECT_EQ(Bytes(t->publicKey->algorithm->algorithm.pucData,
                        t->publicKey->algorithm->algorithm.pucData + t->publicKey->algorithm->algorithm.uiLength),
                  hex(c.keyOid));
        EXPECT_EQ(t->extensions != nullptr, c.extensions);
        // Null would mean that the message has no proof at all. raVerified is a proof choice of
        // its own, so cr.der has to pass this check too.
        CRMF_POP_S* pop = CRMF_getPOP(msg);
        ASSERT_NE(pop, nullptr);
        EXPECT_EQ(static_cast<int>(pop->choiceId), c.popo);
        // Copies encode alike.
        Msgs copy(SEC_dupCertReqMessages(msgs.get()));
        ASSERT_NE(copy, nullptr);
        // Comparing encodings checks the copy in depth without naming its fields: a member lost in
        // copying would change the bytes.
        EXPECT_EQ(der(copy.get(), &SeqOf_CRMF_CERT_REQ_MSG_S_item), inner);
    }
}

TEST_F(Crmf, MessagesAndTheTwoMessageLimit) {
    Template empty(CRMF_createCertTemplate_ex(0));
    ASSERT_NE(empty, nullptr);
    // A negative request id and a missing template are both refused, while id 0 is valid, as the
    // next creation shows.
    EXPECT_EQ(CRMF_createCertReqMsg(-1, empty.get()), nullptr);
    EXPECT_EQ(CRMF_createCertReqMsg(0, nullptr), nullptr);
    Msg msg(CRMF_createCertReqMsg(0, empty.get()));
    ASSERT_NE(msg, nullptr);
    // SEQUENCE { CertRequest { INTEGER 0, CertTemplate {} } }
    EXPECT_EQ(der(msg.get(), &CRMF_CERT_REQ_MSG_S_item), hex("30 07 30 05 02 01 00 30 00"));
    EXPECT_EQ(CRMF_getPOP(msg.get()), nullptr);
    // The list starts with its own copy of msg, so msg stays with its unique_ptr and can be added
    // again below.
    Msgs msgs(CRMF_createCertReq(msg.get()));
    ASSERT_NE(msgs, nullptr);
    EXPECT_EQ(CRMF_addCertReqMsg(msgs.get(), msg.get()), 0U);
    EXPECT_EQ(msgs->count, 2);
    // The third message is refused with its own error code and the list is left at two entries,
    // not cut short or partly extended.
    EXPECT_EQ(CRMF_addCertReqMsg(msgs.get(), msg.get()), SEC_ERR_EXCESS_NODES_IN_LIST);
    EXPECT_EQ(msgs->count, 2);
    EXPECT_EQ(CRMF_addCertReqMsg(nullptr, msg.get()), SEC_ERR_INVALID_ARGUMENT);
    // Ids and error codes share one signed return value here, hence the cast. A caller has to tell
    // an id from an error by comparing with the code.
    EXPECT_EQ(CRMF_getCertReqId(nullptr), static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT));
    uint32_t length = 0;
    uint8_t* out = CRMF_encodeCertReqMsgs(msgs.get(), &length);
    ASSERT_NE(out, nullptr);
    // Each message takes 9 bytes, so the outer length is 2 * 9 = 18 = 0x12.
    EXPECT_EQ(Bytes(out, out + length), hex("30 12 30 07 30 05 02 01 00 30 00 30 07 30 05 02 01 00 30 00"));
    tamsec_free(out);
}

// Each template kind takes its own set of arguments. A good call is followed by calls that spoil
// one argument, so a refusal can be put down to that argument. The setters are then tried on an
// empty template.
TEST_F(Crmf, TemplatesByKind) {
    std::unique_ptr<SEC_PUBKEY_INFO_S, Deleter<SEC_PUBKEY_INFO_S, X509_freePubKeyInfo>> key(rsaKey());
    ASSERT_NE(key, nullptr);
    X509_CERT_S* cert = issued();
    ASSERT_NE(cert, nullptr);
    SEC_NAME_S* issuer = X509_getIssuerName(cert);
    SEC_NAME_S* subject = X509_getSubjectName(cert);
    // The identifiers are bit strings made from the names. The checks below show the contents to
    // be the name's full DER, so the bit count is 8 times the encoded length.
    Bits issuerUid(CRMF_createIssuerUID(issuer));
    Bits subjectUid(CRMF_createSubjectUID(subject));
    ASSERT_NE(issuerUid, nullptr);
    uint32_t nameLength = 0;
    uint8_t* nameDer = X509_encodeName(issuer, &nameLength);
    EXPECT_EQ(Bytes(issuerUid->pucData, issuerUid->pucData + issuerUid->uiBitCount / 8),
              Bytes(nameDer, nameDer + nameLength));
    EXPECT_EQ(issuerUid->uiBitCount, nameLength * 8);
    tamsec_free(nameDer);
    // A borrowed view: notBefore still belongs to cert, so the view itself must not be freed. The
    // duplicate owns its time and can be released separately. Leaving notAfter null uses the fact
    // that each bound of a template validity is optional.
    CRMF_OPT_VALIDITY_S validityView = {cert->tbsCertificate->validity->notBefore, nullptr};
    Validity validity(SEC_dupOptionalValidity(&validityView));
    ASSERT_NE(validity, nullptr);

    // Kind 2: signingAlg from the key and the digest.
    Template k2(CRMF_createCertTemplate(2, 2, CID_SHA256, issuer, subject, validity.get(), key.get(), nullptr,
                                        nullptr, nullptr));
    ASSERT_NE(k2, nullptr);
    // The caller passes the digest alone. The RSA key in the template turns SHA-256 into
    // sha256WithRSAEncryption, whose OID 1.2.840.113549.1.1.11 ends in 0B in the encoding checked
    // next.
    EXPECT_EQ(X509_getCIDFromAlgId(k2->signingAlg), static_cast<int32_t>(CID_SHA256WITHRSAENCRYPTION));
    EXPECT_TRUE(contains(der(k2.get(), &CRMF_CERT_TEMPLATE_S_item), hex("06 09 2A 86 48 86 F7 0D 01 01 0B")));
    ASSERT_NE(k2->version, nullptr);
    EXPECT_EQ(*k2->version, 2);
    // Three refusals, each with one argument changed from the good call: version 3 instead of 2, a
    // cipher instead of a digest, and no issuer.
    EXPECT_EQ(CRMF_createCertTemplate(2, 3, CID_SHA256, issuer, subject, validity.get(), key.get(), nullptr, nullptr,
                                      nullptr),
              nullptr);
    EXPECT_EQ(CRMF_createCertTemplate(2, 2, CID_AES128_CBC, issuer, subject, validity.get(), key.get(), nullptr,
                                      nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CRMF_createCertTemplate(2, 2, CID_SHA256, nullptr, subject, validity.get(), key.get(), nullptr, nullptr,
                                      nullptr),
              nullptr);

    // Kind 4: [6] publicKey, [7] issuerUID, [8] subjectUID and nothing else.
    Template k4(CRMF_createCertTemplate(4, 0, 0, nullptr, nullptr, nullptr, key.get(), issuerUid.get(),
                                        subjectUid.get(), nullptr));
    ASSERT_NE(k4, nullptr);
    Bytes k4der = der(k4.get(), &CRMF_CERT_TEMPLATE_S_item);
    std::vector<uint8_t> tags;
    for (size_t i = 0; i < 3; ++i) {
        tags.push_back(element(k4der, i)[0]);
    }
    // All three carry context tags. The key is a SEQUENCE, so its tag is constructed: 0x80 + 0x20
    // + 6 = 0xA6. The identifiers are BIT STRINGs and stay primitive: 0x80 + 7 and 0x80 + 8.
    EXPECT_EQ(tags, (std::vector<uint8_t>{0xA6, 0x87, 0x88}));
    // The 4 is the outer header, 30 82 and two length bytes, since a 2048-bit RSA key takes the
    // contents past 255 bytes. Equality proves that no fourth element follows.
    EXPECT_EQ(element(k4der, 0).size() + element(k4der, 1).size() + element(k4der, 2).size() + 4, k4der.size());
    // Kind 4 needs both identifiers. Kinds end at 4, so 5 is refused by this constructor and by
    // the shorter one.
    EXPECT_EQ(CRMF_createCertTemplate(4, 0, 0, nullptr, nullptr, nullptr, key.get(), nullptr, subjectUid.get(),
                                      nullptr),
              nullptr);
    EXPECT_EQ(CRMF_createCertTemplate(5, 0, 0, nullptr, nullptr, nullptr, key.get(), issuerUid.get(),
                                      subjectUid.get(), nullptr),
              nullptr);
    EXPECT_EQ(CRMF_createCertTemplate_ex(5), nullptr);

    // Kinds 0 and 3 alike: validity, key and both identifiers.
    Template k0(CRMF_createCertTemplate(0, 0, 0, nullptr, nullptr, validity.get(), key.get(), issuerUid.get(),
                                        subjectUid.get(), nullptr));
    Template k3(CRMF_createCertTemplate(3, 0, 0, nullptr, nullptr, validity.get(), key.get(), issuerUid.get(),
                                        subjectUid.get(), nullptr));
    ASSERT_NE(k0, nullptr);
    ASSERT_NE(k3, nullptr);
    // The kind does not show in the encoding: the same arguments give the same bytes.
    EXPECT_EQ(der(k0.get(), &CRMF_CERT_TEMPLATE_S_item), der(k3.get(), &CRMF_CERT_TEMPLATE_S_item));
    EXPECT_EQ(element(der(k0.get(), &CRMF_CERT_TEMPLATE_S_item), 0)[0], 0xA4);  // [4] validity first
    // The same call as for k0 but without a validity, which kind 0 requires.
    EXPECT_EQ(CRMF_createCertTemplate(0, 0, 0, nullptr, nullptr, nullptr, key.get(), issuerUid.get(),
                                      subjectUid.get(), nullptr),
              nullptr);

    // Kind 1: everything of the certificate.
    Template k1(CRMF_createCertTemplate(1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cert));
    ASSERT_NE(k1, nullptr);
    // All other arguments were null, so these fields can only have come from the certificate.
    // notAfter is present here, unlike in the view made above.
    EXPECT_EQ(X509_compareSN(&k1->serialNumber, X509_getSN(cert)), 0);
    EXPECT_EQ(X509_compareName(k1->subject, subject), 0U);
    EXPECT_EQ(X509_compareName(k1->issuer, issuer), 0U);
    ASSERT_NE(k1->validity, nullptr);
    EXPECT_NE(k1->validity->notAfter, nullptr);
    ASSERT_NE(k1->extensions, nullptr);
    EXPECT_EQ(k1->extensions->count, cert->tbsCertificate->extensions->count);
    EXPECT_EQ(CRMF_createCertTemplate(1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    Bytes k1der = der(k1.get(), &CRMF_CERT_TEMPLATE_S_item);
    uint32_t used = 0;
    Template decoded(static_cast<CRMF_CERT_TEMPLATE_S*>(
        AllDecode(k1der.data(), static_cast<uint32_t>(k1der.size()), &used, &CRMF_CERT_TEMPLATE_S_item, 0)));
    ASSERT_NE(decoded, nullptr);
    // Decoding and encoding again has to reproduce the bytes, which covers the whole of the
    // fullest template built in this test.
    EXPECT_EQ(der(decoded.get(), &CRMF_CERT_TEMPLATE_S_item), k1der);

    // Setters: version 2 only; each replaces (the old value freed) and copies.
    Template t(CRMF_createCertTemplate_ex(3));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, 3U);
    // Version 1 is refused and leaves nothing behind: the encoding below holds one field, 80 01
    // 02, which is [0] with the value 2. Setting it twice does not write it twice.
    EXPECT_EQ(CRMF_addVersion(t.get(), 1), 0xFFFFFFFFU);
    EXPECT_EQ(CRMF_addVersion(t.get(), 2), 0U);
    EXPECT_EQ(CRMF_addVersion(t.get(), 2), 0U);
    EXPECT_EQ(der(t.get(), &CRMF_CERT_TEMPLATE_S_item), hex("30 03 80 01 02"));
    // The issuer's name goes in first so that the second call has a different value to replace.
    // The comparison below then tells replacing from keeping the old one.
    EXPECT_EQ(CRMF_addSubjectName(t.get(), issuer), 0U);
    EXPECT_EQ(CRMF_addSubjectName(t.get(), subject), 0U);
    EXPECT_EQ(X509_compareName(t->subject, subject), 0U);
    // A different address with an equal value shows a copy, which is why the certificate and the
    // template can be freed independently.
    EXPECT_NE(t->subject, subject);
    EXPECT_EQ(CRMF_addPublickeyInfo(t.get(), key.get()), 0U);
    EXPECT_EQ(CRMF_addPublickeyInfo(t.get(), key.get()), 0U);
    EXPECT_EQ(CRMF_addValidity(t.get(), validity.get()), 0U);
    EXPECT_EQ(CRMF_addValidity(t.get(), validity.get()), 0U);
    EXPECT_EQ(CRMF_addExtensions(t.get(), cert->tbsCertificate->extensions), 0U);
    EXPECT_EQ(CRMF_addExtns(t.get(), cert->tbsCertificate->extensions), 0U);
    // The two extension setters report bad arguments differently: CRMF_addExtns gives an error
    // code, CRMF_addExtensions gives 0xFFFFFFFF.
    EXPECT_EQ(CRMF_addExtns(t.get(), nullptr), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_addExtensions(nullptr, cert->tbsCertificate->extensions), 0xFFFFFFFFU);
    EXPECT_EQ(CRMF_addSubjectName(t.get(), nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(X509_compareName(t->subject, subject), 0U);  // a refused setter leaves the field
    // Freed last because issuer, subject and the extensions passed to the setters all belong to
    // it. The templates hold copies and are released after it.
    X509_freeCert(cert);
}

// Builds attributes by both constructors, one for controls and one for registration information,
// with bad arguments first and good ones after. The good ones go into one message, which is
// listed, encoded, decoded and cut short. Additions that fail must then leave the message
// unchanged.
TEST_F(Crmf, ControlsAndRegistrationInformation) {
    Template empty(CRMF_createCertTemplate_ex(0));
    Msg msg(CRMF_createCertReqMsg(7, empty.get()));
    ASSERT_NE(msg, nullptr);
    const std::string token = "one-time token";
    // Returns a pointer into the string's own storage, so it may be used only on strings that
    // outlive the call, as the named ones here do.
    auto text = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    Attr regToken(CRMF_createAttrTypeAndValForCntrl(CID_REGCTRL_REGTOKEN, static_cast<uint32_t>(token.size()),
                                                    text(token), nullptr));
    ASSERT_NE(regToken, nullptr);
    // SEQUENCE { OID 1.3.6.1.5.5.7.5.1.1, UTF8String }
    Bytes tokenDer = der(regToken.get(), &SEC_ATTR_TYPE_AND_VALUE_S_item);
    // The token has 14 characters, so its UTF8String takes 16 bytes and the OID 11, together 27 =
    // 0x1B. The first 13 bytes are the outer header and the OID, which puts the string's tag,
    // 0x0C, at index 13.
    EXPECT_EQ(Bytes(tokenDer.begin(), tokenDer.begin() + 13), hex("30 1B 06 09 2B 06 01 05 05 07 05 01 01"));
    EXPECT_EQ(tokenDer[13], 0x0C);
    // One byte over 1 MiB (0x100000), the smallest size past the limit.
    const std::string big(0x100001, 'a');
    // The byte 0xFF occurs in no valid UTF-8 text, so this fails on its contents and not on its
    // length.
    const std::string invalid = "bad \xFF byte";
    // Every row has to be refused. regInfo selects the constructor, which matters for the rows
    // with a CID that is valid for the other kind of attribute.
    struct Refused {
        const char* name;
        uint32_t cid;
        uint32_t length;
        const uint8_t* text;
        void* value;
        bool regInfo;
    } refused[] = {
        {"regToken of 1,048,577 bytes", CID_REGCTRL_REGTOKEN, static_cast<uint32_t>(big.size()), text(big), nullptr,
         false},
        {"regToken with 0xFF", CID_REGCTRL_AUTHENTICATOR, static_cast<uint32_t>(invalid.size()), text(invalid),
         nullptr, false},
        {"regToken of length 0", CID_REGCTRL_REGTOKEN, 0, text(token), nullptr, false},
        {"CID 0", 0, 3, text(token), nullptr, false},
        {"neither text nor value", CID_REGCTRL_REGTOKEN, 3, nullptr, nullptr, false},
        {"a CID that is no control", CID_SHA256, 3, text(token), nullptr, false},
        {"regInfo of a control CID", CID_REGCTRL_REGTOKEN, 3, text(token), nullptr, true},
        {"certReq without value", CID_REGINFO_CERTREQ, 3, text(token), nullptr, true},
        {"utf8Pairs too long", CID_REGINFO_UTF8PAIRS, static_cast<uint32_t>(big.size()), text(big), nullptr, true},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        Attr made(r.regInfo ? CRMF_createAttrTypeAndValForRegInfo(r.cid, r.length, r.text, r.value)
                            : CRMF_createAttrTypeAndValForCntrl(r.cid, r.length, r.text, r.value));
        EXPECT_EQ(made, nullptr);
    }
    EXPECT_EQ(TAMSEC_CRMF_createAttrTypeAndValForCntrl_input_validation(0, text(token), nullptr),
              SEC_ERR_INVALID_ARGUMENT);
    // For accepted input the result is the OID registered for the CID, so it is compared with the
    // lookup itself. The control validator just above is given CID 0 and reports an error code.
    EXPECT_EQ(TAMSEC_CRMF_createAttrTypeAndValForRegInfo_input_validation(CID_REGINFO_UTF8PAIRS, text(token), nullptr),
              SEC_getOID(CID_REGINFO_UTF8PAIRS));

    // Every control kind with a value, then the message round trip.
    Single single(CRMF_createSinglePubInfo(1, nullptr));
    PubInfo pubInfo(CRMF_createPubInfo(1, single.get()));
    // Borrows the first 3 bytes of token. The cast is there for the field's type; the structure
    // must not be freed, as its bytes belong to the string.
    SEC_AsnOcts_S params = {3, const_cast<uint8_t*>(text(token))};
    Archive archive(CRMF_createPKIArchiveOpts(2, &params));
    std::unique_ptr<SEC_GEN_NAME_S, Deleter<SEC_GEN_NAME_S, X509_freeGeneralName>> dns(
        X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "ca.test", 7));
    // A view over the DNS name, with the one-byte serial number 0x2A. The duplicate owns its
    // parts, while dns stays with its own pointer.
    CRMF_CERT_ID_S idView = {dns.get(), {1, {0x2A}}};
    CertId oldId(SEC_dupCertId(&idView));
    std::unique_ptr<SEC_PUBKEY_INFO_S, Deleter<SEC_PUBKEY_INFO_S, X509_freePubKeyInfo>> key(rsaKey());
    ASSERT_NE(pubInfo, nullptr);
    ASSERT_NE(archive, nullptr);
    ASSERT_NE(oldId, nullptr);
    struct Control {
        uint32_t cid;
        void* value;
    } controls[] = {{CID_REGCTRL_PKIPUBLICATIONINFO, pubInfo.get()},
                    {CID_REGCTRL_PKIARCHIVEOPTIONS, archive.get()},
                    {CID_REGCTRL_OLDCERTID, oldId.get()},
                    {CID_REGCTRL_PROTOCOLENCRKEY, key.get()}};
    // The token goes in first and the four controls of the table follow, which makes the five
    // counted below.
    EXPECT_EQ(CRMF_addControls(msg.get(), regToken.get()), 0U);
    for (const Control& c : controls) {
        SCOPED_TRACE(c.cid);
        // Each control is freed at the end of its round, so the message has to keep a copy for the
        // later encoding to work.
        Attr control(CRMF_createAttrTypeAndValForCntrl(c.cid, 0, nullptr, c.value));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(CRMF_addControls(msg.get(), control.get()), 0U);
    }
    const std::string pairs = "name?value%";
    Attr utf8Pairs(
        CRMF_createAttrTypeAndValForRegInfo(CID_REGINFO_UTF8PAIRS, static_cast<uint32_t>(pairs.size()), text(pairs),
                                            nullptr));
    // Built after the controls were added, so its copy of the request contains all five. It has to
    // be a copy, because both the attribute and the message free what they hold.
    Attr certReq(CRMF_createAttrTypeAndValForRegInfo(CID_REGINFO_CERTREQ, 0, nullptr, msg->certReq));
    ASSERT_NE(utf8Pairs, nullptr);
    ASSERT_NE(certReq, nullptr);
    EXPECT_EQ(CRMF_addRegInfo(msg.get(), utf8Pairs.get()), 0U);
    EXPECT_EQ(CRMF_addRegInfo(msg.get(), certReq.get()), 0U);
    EXPECT_EQ(CRMF_addRegInfo(nullptr, certReq.get()), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(msg->certReq->controls->count, 5);
    EXPECT_EQ(msg->regInfo->count, 2);
    int seen = 0;
    // Iteration goes through a position kept with the message, so a new first call restarts it,
    // and two loops over the same list can't be nested.
    for (auto* at = CRMF_getFirstControls(msg.get()); at != nullptr; at = CRMF_getNextControls(msg.get())) {
        ++seen;
    }
    EXPECT_EQ(seen, 5);
    EXPECT_NE(CRMF_getFirstRegInfo(msg.get()), nullptr);
    EXPECT_NE(CRMF_getNextRegInfo(msg.get()), nullptr);
    // The third step runs off the end of the two entries and gives null.
    EXPECT_EQ(CRMF_getNextRegInfo(msg.get()), nullptr);

    Msgs msgs(CRMF_createCertReq(msg.get()));
    uint32_t length = 0;
    uint8_t* out = CRMF_encodeCertReqMsgs(msgs.get(), &length);
    ASSERT_NE(out, nullptr);
    uint32_t used = 0;
    Msgs decoded(CRMF_decodeCertReqMsgs(out, length, &used));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(used, length);
    // Comparing with the first encoding covers all the controls and both registration entries in
    // one check.
    EXPECT_EQ(der(decoded.get(), &SeqOf_CRMF_CERT_REQ_MSG_S_item), Bytes(out, out + length));
    // Every byte short of the whole is refused.
    for (uint32_t cut = 1; cut < length; cut += 17) {
        // The cuts are a sample: lengths 1, 18, 35 and so on. used is overwritten here, which does
        // no harm because its value was checked before the loop.
        EXPECT_EQ(CRMF_decodeCertReqMsgs(out, cut, &used), nullptr) << cut;
    }
    tamsec_free(out);

    // A control that cannot be copied leaves the list as it was (the caller's entries kept).
    static uint8_t unmapped[] = {0x2A, 0x03, 0x04};  // 1.2.3.4: no attribute of the map
    SEC_ATTR_TYPE_AND_VALUE_S unknown = {{3, unmapped}, nullptr};
    // The value's type is found through the OID, so an OID outside the map can't be copied and the
    // addition fails as a whole.
    EXPECT_EQ(CRMF_addControls(msg.get(), &unknown), SEC_ERR_DATA_COPY_FAILED);
    EXPECT_EQ(msg->certReq->controls->count, 5);
    Msg bare(CRMF_createCertReqMsg(1, empty.get()));
    EXPECT_EQ(CRMF_addRegInfo(bare.get(), &unknown), SEC_ERR_DATA_COPY_FAILED);
    // The message had no registration list before, and a failed first addition must not leave an
    // empty one behind.
    EXPECT_EQ(bare->regInfo, nullptr);
    EXPECT_EQ(CRMF_addCertReqMsg(msgs.get(), nullptr), SEC_ERR_INVALID_ARGUMENT);
}

// Covers the objects that go inside the publication and archive controls: which kinds are
// accepted, how each is encoded, and whether the arguments are copied.
TEST_F(Crmf, PublicationAndArchiveOptions) {
    std::unique_ptr<SEC_GEN_NAME_S, Deleter<SEC_GEN_NAME_S, X509_freeGeneralName>> uri(
        X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, "ldap://dir.test", 15));
    // Publication methods run from 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(CRMF_createSinglePubInfo(4, uri.get()), nullptr);
    Single ldap(CRMF_createSinglePubInfo(3, uri.get()));
    ASSERT_NE(ldap, nullptr);
    EXPECT_NE(ldap->pubLocation, uri.get());
    PubInfo none(CRMF_createPubInfo(0, ldap.get()));
    ASSERT_NE(none, nullptr);
    // Action 0 is dontPublish, so the location passed in is dropped: the encoding holds just
    // INTEGER 0. For the same reason no location can be added to it afterwards.
    EXPECT_EQ(der(none.get(), &CRMF_PUBLICATION_INFO_S_item), hex("30 03 02 01 00"));
    EXPECT_EQ(CRMF_createPubInfo(2, ldap.get()), nullptr);
    EXPECT_EQ(CRMF_addSinglePubinfo(none.get(), ldap.get()), SEC_ERR_LIST_OPERATION_FAILED);
    PubInfo publish(CRMF_createPubInfo(1, ldap.get()));
    ASSERT_NE(publish, nullptr);
    EXPECT_EQ(CRMF_addSinglePubinfo(publish.get(), ldap.get()), 0U);
    // One entry came from the constructor and one from the addition. Using the same source for
    // both works because each is copied.
    EXPECT_EQ(publish->pubInfos->count, 2);
    EXPECT_EQ(CRMF_addSinglePubinfo(publish.get(), nullptr), SEC_ERR_INVALID_ARGUMENT);
    PubInfo copy(SEC_dupPKIPublicationInfo(publish.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(der(copy.get(), &CRMF_PUBLICATION_INFO_S_item), der(publish.get(), &CRMF_PUBLICATION_INFO_S_item));

    // Archive options: an EncryptedValue by its DER, key-generation parameters, the remote-generation flag.
    CRMF_ENCRYPTED_VALUE_S value = {};
    value.symmAlg = X509_createAlgId(CID_DES_EDE3_CBC, nullptr);
    uint8_t enc[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Both values point at the array on the stack, so this structure is never given to a freeing
    // function as a whole; symmAlg is the one part allocated and is freed alone. 64 bits are all 8
    // bytes, 32 bits the first 4.
    value.encValue = {64, enc, 8};
    value.encSymmKey = {32, enc, 4};
    // Has to run before symmAlg is freed, since the encoder reads it.
    Bytes valueDer = der(&value, &CRMF_ENCRYPTED_VALUE_S_item);
    X509_freeAlgId(value.symmAlg);
    ASSERT_FALSE(valueDer.empty());
    // The whole value is shorter than 128 bytes, so the outer header takes 2 bytes and index 2 is
    // the first element's tag.
    EXPECT_EQ(valueDer[2], 0xA1);  // [1] symmAlg first: intendedAlg absent
    // Points into valueDer without copying, so the byte changed further down is seen through
    // valueBits too.
    SEC_AsnBits_S valueBits = {static_cast<uint32_t>(valueDer.size() * 8), valueDer.data(),
                               static_cast<uint32_t>(valueDer.size())};
    Archive encrypted(CRMF_createPKIArchiveOpts(0, &valueBits));
    ASSERT_NE(encrypted, nullptr);
    EXPECT_EQ(encrypted->choiceId, static_cast<uint32_t>(CRMF_ARCHIVE_ENCRYPTED_PRIVKEY));
    auto* key = static_cast<CRMF_ENCRYPTED_KEY_S*>(encrypted->value);
    ASSERT_EQ(key->choiceId, static_cast<uint32_t>(CRMF_ENCRYPTED_KEY_VALUE));
    // The constructor decoded the bits into a structure, so encoding that structure has to give
    // the input back.
    EXPECT_EQ(der(key->value, &CRMF_ENCRYPTED_VALUE_S_item), valueDer);
    Bytes encryptedDer = der(encrypted.get(), &CRMF_ARCHIVE_OPTS_S_item);
    EXPECT_EQ(encryptedDer[0], 0xA0);  // [0] EXPLICIT EncryptedKey
    Archive again(SEC_dupPKIArchiveOptions(encrypted.get()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(der(again.get(), &CRMF_ARCHIVE_OPTS_S_item), encryptedDer);
    // Turns the outer SEQUENCE tag into that of a SET. The same valueBits now describes something
    // that is no EncryptedValue, and the constructor refuses it. The options built earlier are not
    // affected.
    valueDer[0] = 0x31;
    EXPECT_EQ(CRMF_createPKIArchiveOpts(0, &valueBits), nullptr);
    SEC_AsnOcts_S params = {2, enc};
    Archive keyGen(CRMF_createPKIArchiveOpts(2, &params));
    ASSERT_NE(keyGen, nullptr);
    // The parameters go in as they are under tag [1]: 81, length 2, then the bytes 01 02.
    EXPECT_EQ(der(keyGen.get(), &CRMF_ARCHIVE_OPTS_S_item), hex("81 02 01 02"));
    SEC_AsnBool yes = 1;
    Archive remote(CRMF_createPKIArchiveOpts(3, &yes));
    ASSERT_NE(remote, nullptr);
    // DER writes true as FF, although the value held in memory is 1.
    EXPECT_EQ(der(remote.get(), &CRMF_ARCHIVE_OPTS_S_item), hex("82 01 FF"));
    EXPECT_EQ(CRMF_createPKIArchiveOpts(4, &yes), nullptr);
    EXPECT_EQ(CRMF_createPKIArchiveOpts(2, nullptr), nullptr);
    // Kind 1 wants enveloped data: another content type is refused.
    PKCS7_MSG_S* data = PKCS7_createSimple(enc, sizeof(enc));
    // If the simple message can't be made, this check is skipped and does not fail the test.
    if (data != nullptr) {
        EXPECT_EQ(CRMF_createPKIArchiveOpts(1, data), nullptr);
        PKCS7_freePKCS7Msg(data);
    }
}

using Key = std::unique_ptr<SEC_PKEY_S, Deleter<SEC_PKEY_S, CRYPT_PKEY_free>>;

// Checks proofs made by the openssl client against the right key and a wrong one, then alters the
// signature and the request in turn to show that both count.
TEST_F(Crmf, OpensslSignatureProofsVerifyWithTheRequestedKeyOnly) {
    Key ec(key("new.key", CID_ECKEY));
    Key rsa(key("rsa.key", CID_RSA));
    ASSERT_NE(ec, nullptr);
    ASSERT_NE(rsa, nullptr);
    // The proof has to verify with the key being asked for. For kur that is rsa.key, not new.key,
    // which belongs to the certificate being updated.
    struct Case {
        const char* file;
        SEC_PKEY_S* requested;
        SEC_PKEY_S* other;
    } cases[] = {{"ir.der", ec.get(), rsa.get()}, {"kur.der", rsa.get(), ec.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes body = element(bytes(c.file), 1);
        Bytes inner(body.begin() + (body[1] < 0x80 ? 2 : 2 + (body[1] & 0x7F)), body.end());
        uint32_t used = 0;
        Msgs msgs(CRMF_decodeCertReqMsgs(inner.data(), static_cast<uint32_t>(inner.size()), &used));
        ASSERT_NE(msgs, nullptr);
        CRMF_CERT_REQ_MSG_S* msg = CRMF_getFirstCertReqMsg(msgs.get());
        EXPECT_EQ(CRMF_verifyPOPSigningKey(msg, c.requested), 0U);
        EXPECT_EQ(CRMF_verifyPOPSigningKey(msg, c.other), SEC_ERR_VERIFY_FAILED);
        auto* signing = static_cast<CRMF_POPOSIGNING_KEY_S*>(msg->popo->value);
        // Flips one bit of the signature; the same XOR after the check restores it, so the next
        // failure has a single cause. For the EC signature, index 4 lies in its first INTEGER,
        // behind the SEQUENCE header and the INTEGER's tag and length.
        signing->signature.pucData[4] ^= 0x01;
        EXPECT_NE(CRMF_verifyPOPSigningKey(msg, c.requested), 0U);
        signing->signature.pucData[4] ^= 0x01;
        // A changed request no longer matches its proof.
        msg->certReq->certReqId = 9;
        // The ids in these files are 0, so 9 is a real change, and the signature covers the
        // encoded request with its id. This comes last in the round because the id is not put
        // back; the next round decodes another file.
        EXPECT_NE(CRMF_verifyPOPSigningKey(msg, c.requested), 0U);
    }
}

// Runs the signing kinds on a template with subject and key, then on one without a subject, where
// the kind decides what has to be supplied as signed input.
TEST_F(Crmf, SignatureProofsOfEveryKind) {
    Key rsa(key("rsa.key", CID_RSA));
    Key ec(key("new.key", CID_ECKEY));
    ASSERT_NE(rsa, nullptr);
    X509_CERT_S* cert = issued();
    SEC_NAME_S* subject = X509_getSubjectName(cert);
    const uint8_t* password = reinterpret_cast<const uint8_t*>("s3cret");
    // A complete template: kinds 0, 1 and 2 alike sign the CertRequest, without input.
    for (uint32_t kind : {0U, 1U, 2U}) {
        SCOPED_TRACE(kind);
        Msg msg(messageFor(rsa.get(), subject));
        // The MAC arguments are passed for all three kinds, but with a complete template they have
        // no effect: no input appears in the result, not even for kind 1. The 6 is the password's
        // length without its terminating zero.
        ASSERT_EQ(CRMF_addPOPSigningKey(CID_SHA256, rsa.get(), kind, nullptr, CID_PASSWORDBASEDMAC, password, 6,
                                        CID_HMAC_SHA256, CID_HMAC_SHA256, msg.get()),
                  0U);
        // Points into the message, which keeps ownership, so it is good only until the proof is
        // replaced or the message freed.
        auto* signing = static_cast<CRMF_POPOSIGNING_KEY_S*>(CRMF_getPOP(msg.get())->value);
        EXPECT_EQ(signing->poposkInput, nullptr);
        EXPECT_EQ(CRMF_getSigningKeyAlgId(signing), static_cast<uint32_t>(CID_SHA256WITHRSAENCRYPTION));
        EXPECT_EQ(CRMF_verifyPOPSigningKey(msg.get(), rsa.get()), 0U);
        EXPECT_EQ(CRMF_verifyPOPSigningKey(msg.get(), ec.get()), SEC_ERR_VERIFY_FAILED);
        // An algorithm for another key type is refused, not tried with the key's own scheme.
        X509_freeAlgId(signing->algorithmIdentifier);
        // The message takes over the new identifier and frees it with the rest, which is why the
        // old one is freed by hand first.
        signing->algorithmIdentifier = X509_createAlgId(CID_ECDSAWITHSHA256, nullptr);
        EXPECT_EQ(CRMF_verifyPOPSigningKey(msg.get(), rsa.get()), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    }
    // Without subject: kind 0 needs a sender and signs the input.
    Msg bare(messageFor(ec.get(), nullptr));
    // Four refusals without a subject: kind 0 with no sender, kind 2, kind 1 with a DH-based MAC,
    // and a cipher in place of the digest. The null proof afterwards shows that none of them left
    // a partial result.
    EXPECT_EQ(CRMF_addPOPSigningKey(CID_SHA256, ec.get(), 0, nullptr, 0, nullptr, 0, 0, 0, bare.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_addPOPSigningKey(CID_SHA256, ec.get(), 2, nullptr, 0, nullptr, 0, 0, 0, bare.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_addPOPSigningKey(CID_SHA256, ec.get(), 1, nullptr, CID_DHBASEDMAC, password, 6, CID_HMAC_SHA256,
                                    CID_HMAC_SHA256, bare.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_addPOPSigningKey(CID_AES128_CBC, ec.get(), 3, nullptr, 0, nullptr, 0, 0, 0, bare.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_getPOP(bare.get()), nullptr);
    std::unique_ptr<SEC_GEN_NAME_S, Deleter<SEC_GEN_NAME_S, X509_freeGeneralName>> sender(
        X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "requester.test", 14));
    ASSERT_EQ(CRMF_addPOPSigningKey(CID_SHA256, ec.get(), 0, sender.get(), 0, nullptr, 0, 0, 0, bare.get()), 0U);
    auto* signing = static_cast<CRMF_POPOSIGNING_KEY_S*>(CRMF_getPOP(bare.get())->value);
    ASSERT_NE(signing->poposkInput, nullptr);
    // 0 means that the input identifies the requester by a sender name, 1 further down that it
    // does so by a MAC.
    EXPECT_EQ(CRMF_getAuthInfo(signing->poposkInput), 0U);
    EXPECT_NE(CRMF_getSigningKeyInput(signing), nullptr);
    EXPECT_NE(CRMF_getPubKeyInfo(signing->poposkInput), nullptr);
    EXPECT_EQ(CRMF_verifyPOPSigningKey(bare.get(), ec.get()), 0U);
    EXPECT_EQ(CRMF_verifyPOPSigningKey(bare.get(), rsa.get()), SEC_ERR_VERIFY_FAILED);
    // Kind 1: a password-based MAC of the public key, with its parameters; the message codes round trip.
    ASSERT_EQ(CRMF_addPOPSigningKey(CID_SHA256, ec.get(), 1, nullptr, CID_PASSWORDBASEDMAC, password, 6,
                                    CID_HMAC_SHA256, CID_HMAC_SHA256, bare.get()),
              0U);
    // Adding a proof replaces the one before it, so the earlier pointer is stale and has to be
    // fetched again.
    signing = static_cast<CRMF_POPOSIGNING_KEY_S*>(CRMF_getPOP(bare.get())->value);
    ASSERT_EQ(CRMF_getAuthInfo(signing->poposkInput), 1U);
    auto* pkmac = static_cast<CRMF_PKMAC_S*>(CRMF_getSigningKeyInput(signing));
    EXPECT_EQ(CRMF_getAlgId(pkmac), static_cast<uint32_t>(CID_PASSWORDBASEDMAC));
    // HMAC-SHA256 gives 32 bytes, which is 256 bits.
    EXPECT_EQ(CRMF_getMACValue(pkmac)->uiBitCount, 256U);
    auto* pbm = static_cast<CRMF_PBM_PARAM_S*>(X509_getParamFromAlgId(pkmac->algId));
    ASSERT_NE(pbm, nullptr);
    EXPECT_EQ(pbm->salt.uiLength, 8U);
    // The count may differ from run to run, so the check is a range of 1,024 values, 1000 to 2023,
    // and not one number.
    EXPECT_GE(pbm->iterationCount, 1000);
    EXPECT_LE(pbm->iterationCount, 2023);
    EXPECT_EQ(CRMF_verifyPOPSigningKey(bare.get(), ec.get()), 0U);
    Bytes msgDer = der(bare.get(), &CRMF_CERT_REQ_MSG_S_item);
    uint32_t used = 0;
    Msg decoded(static_cast<CRMF_CERT_REQ_MSG_S*>(
        AllDecode(msgDer.data(), static_cast<uint32_t>(msgDer.size()), &used, &CRMF_CERT_REQ_MSG_S_item, 0)));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(der(decoded.get(), &CRMF_CERT_REQ_MSG_S_item), msgDer);
    // The decoded message carries the key, the input and the MAC parameters itself, so it verifies
    // without help from the message it was made from.
    EXPECT_EQ(CRMF_verifyPOPSigningKey(decoded.get(), ec.get()), 0U);
    // Kind 3 signs the request whatever the template holds; without subject the input is missing to verify.
    ASSERT_EQ(CRMF_addPOPSigningKey(CID_SHA256, ec.get(), 3, nullptr, 0, nullptr, 0, 0, 0, bare.get()), 0U);
    // Kind 3 was accepted, so the missing input shows up just at verification, and as an invalid
    // argument, not as a failed signature.
    EXPECT_EQ(CRMF_verifyPOPSigningKey(bare.get(), ec.get()), SEC_ERR_INVALID_ARGUMENT);
    X509_freeCert(cert);
}

// Covers the three ways to prove a key that is not used for signing: a promise of a later message,
// a MAC from a DH agreement, and the private key itself encrypted for the CA. All of them are
// tried on one message, each replacing the last.
TEST_F(Crmf, PrivateKeyProofs) {
    Key ec(key("new.key", CID_ECKEY));
    Key ca(key("ca.key", CID_RSA));
    Key rsa(key("rsa.key", CID_RSA));
    ASSERT_NE(ca, nullptr);
    X509_CERT_S* cert = issued();
    SEC_NAME_S* issuer = X509_getIssuerName(cert);
    SEC_NAME_S* subject = X509_getSubjectName(cert);
    Msg msg(messageFor(ec.get(), subject));
    // Four refusals: a dhMAC under choice 2 and without keys, the value 2 for a subsequent
    // message, proof choice 1, and thisMessage without a value. None may leave a proof behind.
    EXPECT_EQ(CRMF_addPOPPrivKey(2, 2, nullptr, nullptr, 0, issuer, subject, nullptr, msg.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_addPOPPrivKey(3, 1, nullptr, nullptr, 2, nullptr, nullptr, nullptr, msg.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_addPOPPrivKey(1, 1, nullptr, nullptr, 1, nullptr, nullptr, nullptr, msg.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_addPOPPrivKey(2, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, msg.get()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRMF_getPOP(msg.get()), nullptr);
    ASSERT_EQ(CRMF_addPOPPrivKey(2, 1, nullptr, nullptr, 1, nullptr, nullptr, nullptr, msg.get()), 0U);
    auto* priv = static_cast<CRMF_POPOPRIV_KEY_S*>(CRMF_getPOP(msg.get())->value);
    EXPECT_EQ(*static_cast<SEC_AsnInt*>(CRMF_getPOPPrivKeyType(priv)), 1);
    Bytes subsequent = der(CRMF_getPOP(msg.get()), &CRMF_POP_S_item);
    // A2 is proof choice 2, keyEncipherment; inside it 81 01 01 is [1] subsequentMessage with the
    // value 1.
    EXPECT_EQ(subsequent, hex("A2 03 81 01 01"));
    // The result 1 is neither success nor one of the error codes: the message only announces a
    // later exchange, so nothing is proven yet. A caller that tests for 0 will not take it as
    // proof.
    EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), issuer, subject, ca.get(), ec.get()), 1U);

    // dhMAC: made with the requester's DH key and the CA's public value, checked the other way round.
    Key requester(dhKey());
    // The two pairs are generated separately but in the same group, without which the sides could
    // not reach the same shared value.
    Key authority(dhKey());
    ASSERT_NE(requester, nullptr);
    ASSERT_NE(authority, nullptr);
    ASSERT_EQ(CRMF_addPOPPrivKey(3, 2, requester.get(), authority.get(), 0, issuer, subject, nullptr, msg.get()), 0U);
    priv = static_cast<CRMF_POPOPRIV_KEY_S*>(CRMF_getPOP(msg.get())->value);
    // The MAC is 20 bytes long, 160 bits.
    EXPECT_EQ(static_cast<SEC_AsnBits_S*>(CRMF_getPOPPrivKeyType(priv))->uiBitCount, 160U);
    EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), issuer, subject, authority.get(), requester.get()), 0U);
    // Exchanging the names breaks the MAC although both keys are right, so the names and their
    // order are part of what it is made from.
    EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), subject, issuer, authority.get(), requester.get()),
              SEC_ERR_VERIFY_FAILED);
    Key stranger(dhKey());
    // A key of the same group that took no part in the agreement gives another shared value, and
    // so another MAC.
    EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), issuer, subject, stranger.get(), requester.get()),
              SEC_ERR_VERIFY_FAILED);

    // thisMessage: the private key encrypted for the CA, with and without an IV.
    for (uint32_t cipher : {static_cast<uint32_t>(CID_DES_EDE3_CBC), static_cast<uint32_t>(CID_AES128_CBC), 18U}) {
        SCOPED_TRACE(cipher);
        Bits value(CRMF_createEncryptedPrivKey(ec.get(), CID_ECKEY, cipher, ca.get(), CID_RSA, cipher, nullptr, 0));
        ASSERT_NE(value, nullptr);
        uint32_t used = 0;
        auto* decoded = static_cast<CRMF_ENCRYPTED_VALUE_S*>(
            AllDecode(value->pucData, value->uiBitCount / 8, &used, &CRMF_ENCRYPTED_VALUE_S_item, 0));
        ASSERT_NE(decoded, nullptr);
        EXPECT_NE(decoded->intendedAlg, nullptr);
        EXPECT_NE(decoded->keyAlg, nullptr);
        EXPECT_EQ(decoded->valueHint.pucData, nullptr);
        // The symmetric key is encrypted with the CA's 2048-bit RSA key, so its ciphertext is as
        // long as the modulus.
        EXPECT_EQ(decoded->encSymmKey.uiBitCount, 2048U);
        // Whole blocks: 64 bits divides the block size of every cipher in the loop that is named,
        // as an AES block is 2 * 64 bits.
        EXPECT_EQ(decoded->encValue.uiBitCount % 64, 0U);
        auto* iv = static_cast<SEC_AsnOcts_S*>(X509_getParamFromAlgId(decoded->symmAlg));
        if (cipher == 18U) {
            EXPECT_EQ(iv, nullptr);
        } else {
            ASSERT_NE(iv, nullptr);
            // The IV is one block long: 8 bytes for triple DES, 16 for AES.
            EXPECT_EQ(iv->uiLength, cipher == CID_DES_EDE3_CBC ? 8U : 16U);
        }
        AllFree(decoded, &CRMF_ENCRYPTED_VALUE_S_item, 0);
        tamsec_free(decoded);
        ASSERT_EQ(CRMF_addPOPPrivKey(2, 0, nullptr, nullptr, 0, nullptr, nullptr, value.get(), msg.get()), 0U);
        EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), issuer, subject, ca.get(), ec.get()), 0U);
        // rsa.key is not the key the value was encrypted for. The outcome is a failed proof, with
        // no separate code for a failed decryption.
        EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), issuer, subject, rsa.get(), ec.get()), SEC_ERR_VERIFY_FAILED);
    }
    // Another private key in the value does not prove the template's key.
    Bits other(CRMF_createEncryptedPrivKey(rsa.get(), CID_RSA, CID_AES128_CBC, ca.get(), CID_RSA, CID_AES128_CBC,
                                           nullptr, 0));
    ASSERT_NE(other, nullptr);
    // The value decrypts with the CA's key, but it holds the RSA key while the template asks for
    // the EC one.
    ASSERT_EQ(CRMF_addPOPPrivKey(2, 0, nullptr, nullptr, 0, nullptr, nullptr, other.get(), msg.get()), 0U);
    EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), issuer, subject, ca.get(), ec.get()), SEC_ERR_VERIFY_FAILED);
    // A value that is no EncryptedValue.
    uint8_t junk[] = {0x04, 0x01, 0x00};
    SEC_AsnBits_S junkBits = {24, junk, 3};
    // Adding the proof does not look inside the value, so a lone OCTET STRING is accepted here and
    // fails at verification, when it is decoded.
    ASSERT_EQ(CRMF_addPOPPrivKey(2, 0, nullptr, nullptr, 0, nullptr, nullptr, &junkBits, msg.get()), 0U);
    EXPECT_EQ(CRMF_verifyPOPPrivKey(msg.get(), issuer, subject, ca.get(), ec.get()), SEC_ERR_DECODE_FAILED);
    // Hints: a length without bytes, or longer than 1 MiB.
    EXPECT_EQ(CRMF_createEncryptedPrivKey(ec.get(), CID_ECKEY, CID_AES128_CBC, ca.get(), CID_RSA, CID_AES128_CBC,
                                          nullptr, 5),
              nullptr);
    // One byte over the limit. Its first 5 bytes serve below as an accepted hint.
    std::vector<uint8_t> big(0x100001, 'h');
    EXPECT_EQ(CRMF_createEncryptedPrivKey(ec.get(), CID_ECKEY, CID_AES128_CBC, ca.get(), CID_RSA, CID_AES128_CBC,
                                          big.data(), static_cast<uint32_t>(big.size())),
              nullptr);
    Bits hinted(CRMF_createEncryptedPrivKey(ec.get(), CID_ECKEY, CID_AES128_CBC, ca.get(), CID_RSA, CID_AES128_CBC,
                                            big.data(), 5));
    ASSERT_NE(hinted, nullptr);
    // The hint is written under tag [4] as 84, length 5, and then five times 0x68, the letter h.
    EXPECT_TRUE(contains(Bytes(hinted->pucData, hinted->pucData + hinted->uiBitCount / 8), hex("84 05 68 68 68 68 68")));
    // A signature proof is no private-key proof.
    Msg signedMsg(messageFor(ec.get(), subject));
    ASSERT_EQ(CRMF_addPOPSigningKey(CID_SHA256, ec.get(), 3, nullptr, 0, nullptr, 0, 0, 0, signedMsg.get()), 0U);
    // The proof is of the wrong kind, so this is an invalid argument and not a failed
    // verification.
    EXPECT_EQ(CRMF_verifyPOPPrivKey(signedMsg.get(), issuer, subject, ca.get(), ec.get()), SEC_ERR_INVALID_ARGUMENT);
    // The names used throughout the test belong to this certificate, so it is freed after the last
    // check.
    X509_freeCert(cert);
}

}  // namespace
