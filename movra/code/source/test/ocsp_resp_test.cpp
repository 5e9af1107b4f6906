// OCSP responses: ours checked by openssl against its request (signature, responder, nonce), openssl's checked
// here (a changed signature, a foreign responder and another request's nonce refused), the published responses,
// and every building and freshness rule with its exact code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "asn_test_util.h"
#include "cert_test_util.h"
#include "openssl_files.h"
#include "openssl_tool.h"
#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_cid.h"
#include "sec_name.h"
#include "sec_common.h"
#include "sec_error.h"
#include "sec_ocsp.h"
#include "sec_pem.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// Exercises the OCSP response functions against openssl in both directions, against published
// samples and against hand-built values. One shell script makes the CA, leaf, request and index
// that the suite shares, and tests write their responses beside them. Reading goes from decoding
// to extracting the basic response, then to responder, signature, nonce and single-response
// checks. Building goes through single responses, a basic response, the responder, the signature
// and last the wrapper, and that order matters. The unique_ptr aliases own whole objects, while
// pointers taken from inside a response are borrowed and must not outlive it.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/ocsp/";

using Req = std::unique_ptr<OCSP_REQUEST_S, Deleter<OCSP_REQUEST_S, OCSP_freeOCSPReq>>;
using Resp = std::unique_ptr<OCSP_RESP_S, Deleter<OCSP_RESP_S, OCSP_freeOCSPResp>>;
using Basic = std::unique_ptr<OCSP_BASIC_RESP_S, Deleter<OCSP_BASIC_RESP_S, OCSP_freeBasicResp>>;
using Single = std::unique_ptr<OCSP_SINGLE_RESP_S, Deleter<OCSP_SINGLE_RESP_S, OCSP_freeSingleResp>>;
// A date is one flat block, so a plain tamsec_free is its whole release; the typed wrapper lets it
// serve as a Deleter argument like the library's own free functions.
void freeDate(SEC_DATETIME_S* date) { tamsec_free(date); }
using Date = std::unique_ptr<SEC_DATETIME_S, Deleter<SEC_DATETIME_S, freeDate>>;

// The current time moved by seconds.
Date nowPlus(int64_t seconds) {
    // SEC_sysTime hands over an allocated date, which is changed in place and returned, so the
    // result belongs to the caller.
    Date now(SEC_sysTime());
    SEC_DATETIME_S* date = now.get();
    // Seconds since midnight, in signed 64 bits so that a negative shift shows as a negative
    // total. 10:59:58 moved by 5 gives 39598 + 5 = 39603.
    int64_t total = date->ucHour * 3600 + date->ucMinute * 60 + date->ucSecond + seconds;
    // Stay inside one day for the few seconds the tests move.
    if (total < 0 || total >= 86400) {
        // Year, month and day are not carried over, so crossing midnight gives null instead of a
        // wrong date. Callers must handle it: 23:30:00 plus 3600 is 88200, past the last second
        // 86399.
        return nullptr;
    }
    // Splits the total back into fields: 39603 gives hour 11, then 660 % 60 = 0 minutes and 3
    // seconds, that is 11:00:03.
    date->ucHour = static_cast<uint8_t>(total / 3600);
    date->ucMinute = static_cast<uint8_t>(total / 60 % 60);
    date->ucSecond = static_cast<uint8_t>(total % 60);
    return now;
}

// Needs static storage because its address is the template argument of the suite. The commands are
// joined by &&, so one failure makes made() false and SetUp fails the tests. The leaf's serial
// 0x1234 must equal the 1234 in index.txt, or openssl's responder would not find the revoked
// entry. That entry's revocation time 200101000000Z and keyCompromise are what the tests later
// read back as year 2020 and reason 1. Its fields are separated by tabs, which printf makes from
// the escapes.
constexpr char kScript[] =
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=OCSP-CA -days 30 -out ca.pem && "
    "openssl x509 -in ca.pem -outform DER -out ca.der && "
    "openssl rsa -in ca.key -traditional -outform DER -out rsa.der && "
    "openssl req -newkey rsa:2048 -nodes -keyout leaf.key -subj /CN=leaf -out leaf.csr && "
    "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x1234 -days 30 -out leaf.pem && "
    "openssl x509 -in leaf.pem -outform DER -out leaf.der && "
    "openssl ocsp -issuer ca.pem -cert leaf.pem -nonce -reqout theirs.req && "
    "printf 'R\\t300101000000Z\\t200101000000Z,keyCompromise\\t1234\\tunknown\\t/CN=leaf\\n' > index.txt";

// The CA certificate doubles as the responder's certificate throughout, so key() is at once the
// CA's key and the key that signs our responses. The helpers read the shared files afresh on each
// call and return owning values, so a test may alter what it gets without touching another test.
class OcspResponse : public OpensslSuite<kScript> {
protected:
    static Key key() { return privateKeyFromDer(file("rsa.der"), CID_RSA); }
    // Takes the base name without extension: "ca" reads ca.der. A failed decode gives an empty
    // pointer.
    static Cert cert(const std::string& name) {
        std::string der = file(name + ".der");
        uint32_t used = 0;
        return Cert(X509_decodeCert(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()),
                                    &used));
    }
    static Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
    // Encodes straight through the item template, so it also serves structures that have no
    // encoder of their own here, such as a basic response or a certificate. The item must describe
    // T, since the value goes in untyped.
    template <typename T>
    static Bytes encoded(T* value, const ASN_ITEM_S* item) {
        uint32_t length = 0;
        uint8_t* der = AllEncode(value, &length, item, 0);
        Bytes out(der, der + length);
        tamsec_free(der);
        return out;
    }
    static Resp decodeResp(const Bytes& der) {
        uint32_t used = 0;
        return Resp(OCSP_decodeOCSPResp(der.data(), static_cast<uint32_t>(der.size()), &used));
    }
    // A failed encoding has a null pointer and becomes an empty vector, so a comparison with the
    // expected DER fails as an ordinary mismatch.
    static Bytes encodedResp(OCSP_RESP_S* resp) {
        uint32_t length = 0;
        uint8_t* der = OCSP_encodeOCSPResp(resp, &length);
        Bytes out(der, der + (der != nullptr ? length : 0));
        tamsec_free(der);
        return out;
    }
    static Req decodeReq(const Bytes& der) {
        uint32_t used = 0;
        return Req(OCSP_decodeOCSPReq(der.data(), static_cast<uint32_t>(der.size()), &used));
    }

    // Our signed answer to a request: every single request good, the request's nonce copied, responder by type.
    static Basic answer(OCSP_REQUEST_S* req, uint32_t responderType) {
        Cert ca = cert("ca");
        Key priv = key();
        Basic basic(OCSP_createBasicResp(0));
        // The same instant serves as thisUpdate of the single responses and as the time given to
        // the signing call.
        Date now = nowPlus(0);
        // Null from 23:00:00 on, since 82800 + 3600 reaches 86400.
        Date later = nowPlus(3600);
        // The request has no count to ask for here; the index runs until the getter returns null.
        for (uint32_t i = 0; OCSP_getSingleReqFromOCSPReq(req, i) != nullptr; ++i) {
            Single single(OCSP_createSingleResp(OCSP_getSingleReqFromOCSPReq(req, i), OCSP_CERT_GOOD, nullptr, 0,
                                                now.get()));
            // When later is null the response goes out without nextUpdate, so the suite still
            // works in the last hour of the day. single is released at the end of the pass, also
            // after it was added.
            if (single == nullptr || (later != nullptr && OCSP_setNextUpdToSingleResp(later.get(), single.get()) != 0) ||
                OCSP_addSingleRespToBasicResp(single.get(), basic.get()) != 0) {
                return nullptr;
            }
        }
        // The whole extension list of the request is passed on, not a nonce picked out of it. This
        // fits requests that carry just a nonce; BuildingRules shows the setter refusing a list
        // with an archive cutoff.
        if (req->tbsRequest->requestExtensions != nullptr &&
            OCSP_setRespExtnsToBasicResp(req->tbsRequest->requestExtensions, basic.get()) != 0) {
            return nullptr;
        }
        // The type decides what the untyped pointer must be: a subject name for a responder by
        // name, the private key for one by key. A mismatched pair would be read as the wrong
        // structure.
        void* value = responderType == OCSP_RESPID_BY_NAME ? static_cast<void*>(X509_getSubjectName(ca.get()))
                                                           : static_cast<void*>(priv.get());
        // The responder has to be set before signing, since signing without one is refused (see
        // BuildingRules). The || stops at the first failure.
        if (OCSP_addRespIdToBasicResp(basic.get(), responderType, value) != 0 ||
            OCSP_signBasicResp(CID_SHA256, priv.get(), nullptr, basic.get(), now.get()) != 0) {
            return nullptr;
        }
        return basic;
    }
};

TEST_F(OcspResponse, OpensslChecksOurAnswer) {
    Req req = decodeReq(bytesOf(file("theirs.req")));
    ASSERT_NE(req, nullptr);
    // The casts give both constants one type, which the braced list needs for deduction.
    for (uint32_t type : {static_cast<uint32_t>(OCSP_RESPID_BY_NAME), static_cast<uint32_t>(OCSP_RESPID_BY_KEY)}) {
        SCOPED_TRACE(type);
        Basic basic = answer(req.get(), type);
        ASSERT_NE(basic, nullptr);
        Resp resp(OCSP_createOCSPResp(OCSP_RESP_SUCCESSFUL, CID_PKIX_OCSP_BASIC, basic.get()));
        ASSERT_NE(resp, nullptr);
        uint32_t length = 0;
        uint8_t* der = OCSP_encodeOCSPResp(resp.get(), &length);
        ASSERT_NE(der, nullptr);
        writeFile(path("ours.resp"), Bytes(der, der + length));
        tamsec_free(der);
        // The response carries no certificate added by answer(), so -VAfile supplies the signer's.
        // The verdict goes to standard error, hence 2>&1, and the closing true makes the shell
        // succeed whatever openssl returns, leaving the text to decide.
        std::string text = commandOutput("(cd '" + path("") + "' && openssl ocsp -respin ours.resp -reqin theirs.req "
                                         "-VAfile ca.pem -resp_text 2>&1; true)");
        EXPECT_NE(text.find("Response verify OK"), std::string::npos) << text;
        EXPECT_NE(text.find("Cert Status: good"), std::string::npos) << text;
        EXPECT_NE(text.find("Serial Number: 1234"), std::string::npos) << text;
        // openssl reports a nonce missing from the response and bad status times as warnings, not
        // errors, so "Response verify OK" alone would not reveal them.
        EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
        EXPECT_EQ(text.find("Nonce Verify error"), std::string::npos) << text;
        // A changed signature fails there as well.
        basic->signature.pucData[7] ^= 0x40;
        // The first wrapper was encoded before the change, so the altered basic response has to be
        // wrapped again for the flipped bit to reach the file.
        Resp bad(OCSP_createOCSPResp(OCSP_RESP_SUCCESSFUL, CID_PKIX_OCSP_BASIC, basic.get()));
        der = OCSP_encodeOCSPResp(bad.get(), &length);
        writeFile(path("bad.resp"), Bytes(der, der + length));
        tamsec_free(der);
        text = commandOutput("(cd '" + path("") + "' && openssl ocsp -respin bad.resp -reqin theirs.req "
                             "-VAfile ca.pem 2>&1; true)");
        // Checks for the missing success line rather than a particular failure message.
        EXPECT_EQ(text.find("Response verify OK"), std::string::npos) << text;
    }
}

TEST_F(OcspResponse, OpensslsAnswerIsCheckedHere) {
    Cert ca = cert("ca");
    Cert leaf = cert("leaf");
    Key priv = key();
    // Our request, with a nonce, answered by openssl from its index (the leaf is revoked).
    Req req(OCSP_createOCSPReq(0));
    OCSP_SINGLE_REQ_S* single = OCSP_createSingleReq(X509_getSN(leaf.get()), ca.get(), CID_SHA1);
    ASSERT_EQ(OCSP_addSingleReqToOCSPReq_ex(single, req.get()), 0U);
    // The cast is needed because the octet string's pointer is not const. Length 16 leaves out the
    // literal's closing zero.
    SEC_AsnOcts_S nonceValue = {16, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("0123456789abcdef"))};
    SEC_EXTN_S* nonce = X509_createExtn(CID_PKIX_OCSP_NONCE, 0, &nonceValue);
    // The list and its extension remain this test's to free, which happens at the end, after the
    // last use of both requests.
    SEC_List_S* extensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
    SEC_LIST_addElement(extensions, nonce, SEC_LIST_POS_END);
    ASSERT_EQ(OCSP_setReqExtnsToOCSPReq(extensions, req.get()), 0U);
    uint32_t length = 0;
    uint8_t* der = OCSP_encodeOCSPReq(req.get(), &length);
    writeFile(path("ask.req"), Bytes(der, der + length));
    tamsec_free(der);
    // -ndays 1 puts nextUpdate a day ahead, so the freshness check below does not depend on how
    // long the test takes. The CA signs its own answer as responder.
    ASSERT_TRUE(openssl("ocsp -index index.txt -CA ca.pem -rsigner ca.pem -rkey ca.key -reqin ask.req -respout got.resp "
                        "-ndays 1"));
    Resp resp = decodeResp(bytesOf(file("got.resp")));
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(OCSP_getRespStatusFromOCSPResp(resp.get()), 0U);
    Basic basic(OCSP_extractBasicRespFromOCSPResp(resp.get()));
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(OCSP_checkBasicRespVersion(basic.get()), 0U);
    // Verification is given the signer's certificate explicitly; matching the responder ID is a
    // separate call, so a caller needs both.
    EXPECT_EQ(OCSP_verifyBasicResp(basic.get(), ca.get()), 0U);
    EXPECT_EQ(OCSP_getResponderTypeFromBasicResp(basic.get()), static_cast<uint32_t>(OCSP_RESPID_BY_NAME));
    EXPECT_EQ(OCSP_checkBasicRespResponderId(basic.get(), ca.get()), 0U);
    // For a responder by name the leaf fails on its subject; for one by key the same call gives
    // SEC_ERR_PUBLIC_KEY_MISMATCH, as BuildingRules shows.
    EXPECT_EQ(OCSP_checkBasicRespResponderId(basic.get(), leaf.get()), SEC_ERR_NAME_MISMATCH);
    EXPECT_EQ(OCSP_checkNonce(req.get(), basic.get()), 0U);
    // Looks up by serial and issuer. The result points into basic and is not freed here.
    OCSP_SINGLE_RESP_S* found = OCSP_getSingleRespFromBasicResp(basic.get(), X509_getSN(leaf.get()), ca.get());
    ASSERT_NE(found, nullptr);
    // The CA's own serial was not asked about, so the lookup finds nothing although the issuer is
    // right.
    EXPECT_EQ(OCSP_getSingleRespFromBasicResp(basic.get(), X509_getSN(ca.get()), ca.get()), nullptr);
    EXPECT_EQ(OCSP_checkSingleRespIssuer(found, ca.get()), 0U);
    EXPECT_EQ(OCSP_getCertStatusFromSingleResp(found), static_cast<uint32_t>(OCSP_CERT_REVOKED));
    OCSP_REV_INFO_S* info = OCSP_getRevInfoFromSingleResp(found);
    ASSERT_NE(info, nullptr);
    // Unlike info, which is borrowed, the extracted time is a new date and is owned here.
    Date revoked(OCSP_extractRevTimeFromRevInfo(info));
    ASSERT_NE(revoked, nullptr);
    EXPECT_EQ(revoked->uwYear, 2020);
    // The reason is optional and comes back as a pointer, so null has to be ruled out before the
    // value is read. 1 is keyCompromise, from the index line.
    ASSERT_NE(OCSP_getRevReasonFromRevInfo(info), nullptr);
    EXPECT_EQ(*OCSP_getRevReasonFromRevInfo(info), 1);
    // Returns 0 for a revoked certificate: this call judges match and freshness, not status, so
    // the status must be read separately.
    EXPECT_EQ(OCSP_validateResp(single, found, 300), 0U);
    Date produced(OCSP_extractProducedAtFromBasicResp(basic.get()));
    EXPECT_NE(produced, nullptr);

    // Another request's nonce, a changed signature, and a key of another type are refused.
    Req other(OCSP_createOCSPReq(0));
    // Same length as the first nonce and different in the last byte, so a comparison that stops
    // early would miss it.
    SEC_AsnOcts_S otherValue = {16, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("0123456789abcdeX"))};
    SEC_EXTN_S* otherNonce = X509_createExtn(CID_PKIX_OCSP_NONCE, 0, &otherValue);
    SEC_List_S* otherList = SEC_LIST_new(sizeof(SEC_EXTN_S));
    SEC_LIST_addElement(otherList, otherNonce, SEC_LIST_POS_END);
    ASSERT_EQ(OCSP_setReqExtnsToOCSPReq(otherList, other.get()), 0U);
    EXPECT_EQ(OCSP_checkNonce(other.get(), basic.get()), SEC_ERR_NONCE_MISMATCH);
    // Comes last because it spoils basic for good; the checks above need the signature intact.
    basic->signature.pucData[3] ^= 0x01;
    EXPECT_EQ(OCSP_verifyBasicResp(basic.get(), ca.get()), SEC_ERR_SIGN_VERIFY_FAILED);
    // deleteAll frees the extensions through the callback, and the list header needs its own
    // tamsec_free.
    for (SEC_List_S* list : {extensions, otherList}) {
        SEC_LIST_deleteAll(list, [](void* e) { X509_freeExtension(static_cast<SEC_EXTN_S*>(e)); });
        tamsec_free(list);
    }
}

// The forms of answer openssl's responder writes (responder by name or by key hash, with or without its
// certificate, SHA-1 or SHA-256 signatures) read here, verify, and encode again to the bytes openssl wrote.
TEST_F(OcspResponse, OpensslAnswerFormsReadAndEncodeAsWritten) {
    Cert ca = cert("ca");
    // certs tells whether the certificate list is expected to be present; the options are appended
    // to the common command line.
    struct Case {
        const char* options;
        uint32_t responderType;
        bool certs;
    } cases[] = {
        {"", OCSP_RESPID_BY_NAME, true},
        {"-resp_key_id", OCSP_RESPID_BY_KEY, true},
        {"-resp_no_certs -rmd sha1", OCSP_RESPID_BY_NAME, false},
        {"-resp_key_id -resp_no_certs -rmd sha256", OCSP_RESPID_BY_KEY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Each pass overwrites form.resp, so the file is read before the next case runs.
        ASSERT_TRUE(openssl(std::string("ocsp -index index.txt -CA ca.pem -rsigner ca.pem -rkey ca.key -reqin theirs.req "
                                        "-respout form.resp -ndays 1 ") + c.options));
        const Bytes der = bytesOf(file("form.resp"));
        Resp resp = decodeResp(der);
        ASSERT_NE(resp, nullptr);
        // Byte equality covers the parts no getter looks at, such as time forms, optional fields
        // and the order of extensions.
        EXPECT_EQ(encodedResp(resp.get()), der);
        Basic basic(OCSP_extractBasicRespFromOCSPResp(resp.get()));
        ASSERT_NE(basic, nullptr);
        EXPECT_EQ(OCSP_getResponderTypeFromBasicResp(basic.get()), c.responderType);
        EXPECT_EQ(OCSP_checkBasicRespResponderId(basic.get(), ca.get()), 0U);
        // The CA is passed in, so this holds for the cases sent without certificates too.
        EXPECT_EQ(OCSP_verifyBasicResp(basic.get(), ca.get()), 0U);
        // Without carried certificates the getter gives null, not an empty list.
        EXPECT_EQ(OCSP_getSignCertListFromBasicResp(basic.get()) != nullptr, c.certs);
    }
}

// status is the value the getter reports, which can differ from the one on the wire; basic tells
// whether a basic response can be extracted. The two are independent.
struct Published {
    const char* file;
    uint32_t status;
    bool basic;
};

TEST_F(OcspResponse, PublishedResponses) {
    // A successful status without response bytes is reported as 7, while an unknown response type
    // keeps status 0 and just yields no basic response. A caller therefore has to check the
    // extracted pointer as well as the status.
    const Published cases[] = {
        {"resp-sha256.der", 0, true},
        {"resp-responder-key-hash.der", 0, true},
        {"resp-revoked.der", 0, true},
        {"resp-revoked-reason.der", 0, true},
        {"resp-revoked-no-next-update.der", 0, true},
        {"resp-single-extension-reason.der", 0, true},
        {"resp-delegate-unknown-cert.der", 0, true},
        {"resp-unauthorized.der", 6, false},
        {"resp-successful-no-response-bytes.der", 7, false},
        {"resp-response-type-unknown-oid.der", 0, false},
        {"ocsp-army.deps.mil-resp.der", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes der = readFile(kVectors + c.file);
        Resp resp = decodeResp(der);
        ASSERT_NE(resp, nullptr);
        EXPECT_EQ(OCSP_getRespStatusFromOCSPResp(resp.get()), c.status);
        Basic basic(OCSP_extractBasicRespFromOCSPResp(resp.get()));
        EXPECT_EQ(basic != nullptr, c.basic);
        // Copied before the early continue, so responses without a basic part go through
        // duplication as well.
        Resp copy(OCSP_dupOCSPResponse(resp.get()));
        ASSERT_NE(copy, nullptr);
        if (basic == nullptr) {
            continue;
        }
        // Its signer, when it carries one, verifies it; its single responses read.
        SEC_List_S* certs = OCSP_getSignCertListFromBasicResp(basic.get());
        // The delegate's certificate there is not the key that signed it.
        if (certs != nullptr && certs->first != nullptr && std::string(c.file) != "resp-delegate-unknown-cert.der") {
            auto* signer = static_cast<X509_CERT_S*>(certs->first->data);
            // A count of 1 means the list is the sole holder of the decoded certificate; signer is
            // borrowed and must not be freed here.
            EXPECT_EQ(signer->refCount, 1);
            EXPECT_EQ(OCSP_verifyBasicResp(basic.get(), signer), 0U);
        }
        OCSP_SINGLE_RESP_S* first =
            static_cast<OCSP_SINGLE_RESP_S*>(SEC_LIST_getData(SEC_LIST_firstNode(basic->tbsResponseData->responses)));
        ASSERT_NE(first, nullptr);
        // The defined statuses are 0 good, 1 revoked and 2 unknown.
        EXPECT_LT(OCSP_getCertStatusFromSingleResp(first), 3U);
        Date thisUpdate(OCSP_extractThisUpdFromSingleResp(first));
        EXPECT_NE(thisUpdate, nullptr);
    }
    // A status outside the defined ones reads as its raw value.
    Resp unknownStatus = decodeResp(readFile(kVectors + "resp-unknown-response-status.der"));
    ASSERT_NE(unknownStatus, nullptr);
    // The same 7 also stands for a null response and for missing response bytes, so this value
    // alone does not tell which case occurred.
    EXPECT_EQ(OCSP_getRespStatusFromOCSPResp(unknownStatus.get()), 7U);
}

// Two samples carry a basic response that does not decode here: an AlgorithmIdentifier whose OID is neither in
// the parameter map nor among the older OIDs makes the enclosing value fail. Each is pinned at the very bytes that
// fail, and the response is shown to decode once only those OIDs are replaced by mapped ones of equal length. A
// third, whose responder certificate names attributes outside the attribute map, reads as it is.
TEST_F(OcspResponse, SamplesWithUnmappedOids) {
    // The offset of the first occurrence of pattern in der (the samples are fixed files).
    auto find = [](const Bytes& der, const Bytes& pattern) {
        auto at = std::search(der.begin(), der.end(), pattern.begin(), pattern.end());
        return at == der.end() ? std::string::npos : static_cast<size_t>(at - der.begin());
    };
    // Decodes one element starting at an offset and ignores what follows it, which shows whether
    // that very element is at fault rather than something around it.
    auto decodesAt = [](const Bytes& der, size_t at, const ASN_ITEM_S* item) {
        uint32_t used = 0;
        void* value = AllDecode(der.data() + at, static_cast<uint32_t>(der.size() - at), &used, item, 0);
        if (value != nullptr) {
            // AllFree releases what the value holds; the top structure is a separate block and is
            // freed after it.
            AllFree(value, item, 0);
            tamsec_free(value);
        }
        return value != nullptr;
    };
    // Uses EXPECT because ASSERT cannot leave a function that returns a value, hence the null test
    // before extraction. The status is expected to be 0 even where the result is null: the basic
    // response sits in an octet string, so its failure leaves the outer response readable.
    auto basicOf = [&](const Bytes& der) {
        Resp resp = decodeResp(der);
        EXPECT_NE(resp, nullptr);
        EXPECT_EQ(OCSP_getRespStatusFromOCSPResp(resp.get()), 0U);
        return Basic(resp != nullptr ? OCSP_extractBasicRespFromOCSPResp(resp.get()) : nullptr);
    };
    // The two 15-byte patterns differ in one byte, the last of the OID: 02 against 04. Swapping
    // them leaves the enclosing lengths valid.
    const Bytes md2WithRsa = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 02 05 00");
    const Bytes md5WithRsa = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 04 05 00");
    const Bytes unknownHash = hex("30 0A 06 06 2B 0E 03 02 1A 11 05 00");  // 1.3.14.3.2.26.17
    // Just the start of the attribute: 30 20 announces 32 content bytes, of which the 5 of the OID
    // are given, enough to find the place. 55 is 2.5, since 2 * 40 + 5 = 85.
    const Bytes description = hex("30 20 06 03 55 04 0D");                  // 2.5.4.13
    const Bytes organizationId = hex("30 16 06 03 55 04 61");               // 2.5.4.97
    {
        SCOPED_TRACE("signature algorithm md2WithRSAEncryption");
        Bytes der = readFile(kVectors + "resp-invalid-signature-oid.der");
        size_t at = find(der, md2WithRsa);
        ASSERT_NE(at, std::string::npos);
        EXPECT_FALSE(decodesAt(der, at, &SEC_ALG_IDENTIFIER_S_item));
        EXPECT_EQ(basicOf(der), nullptr);
        // Patches the algorithm in place. The signature no longer fits its algorithm, so the test
        // goes on to read the response but does not verify it.
        std::copy(md5WithRsa.begin(), md5WithRsa.end(), der.begin() + static_cast<long>(at));
        EXPECT_TRUE(decodesAt(der, at, &SEC_ALG_IDENTIFIER_S_item));
        Basic basic = basicOf(der);
        ASSERT_NE(basic, nullptr);
        EXPECT_EQ(X509_getCIDFromAlgId(basic->signatureAlgorithm), static_cast<int32_t>(CID_MD5WITHRSA));
        EXPECT_EQ(basic->certs, nullptr);  // the responder is named; its certificate is not carried
    }
    {
        SCOPED_TRACE("CertID hash 1.3.14.3.2.26.17");
        Bytes der = readFile(kVectors + "resp-unknown-hash-alg.der");
        size_t at = find(der, unknownHash);
        ASSERT_NE(at, std::string::npos);
        EXPECT_FALSE(decodesAt(der, at, &SEC_ALG_IDENTIFIER_S_item));
        EXPECT_EQ(basicOf(der), nullptr);
        // The same pair with id-sha1 in place of the unmapped OID decodes.
        const Bytes sha1Pair = hex("30 09 06 05 2B 0E 03 02 1A 05 00");
        // Decoded on its own and not patched into the response: the OID is 5 bytes instead of 6
        // and the sequence 9 instead of 10, so the enclosing lengths would no longer fit.
        EXPECT_TRUE(decodesAt(sha1Pair, 0, &SEC_ALG_IDENTIFIER_S_item));
    }
    {
        SCOPED_TRACE("responder certificate with description and organizationIdentifier attributes");
        // Attributes outside the map are kept with their OID and value: the response reads as it is and encodes
        // to the same bytes, the responder certificate's too.
        const Bytes der = readFile(kVectors + "resp-delegate-unknown-cert.der");
        size_t first = find(der, description);
        size_t second = find(der, organizationId);
        ASSERT_NE(first, std::string::npos);
        ASSERT_NE(second, std::string::npos);
        EXPECT_TRUE(decodesAt(der, first, &SEC_ATTR_TYPE_AND_VALUE_S_item));
        EXPECT_TRUE(decodesAt(der, second, &SEC_ATTR_TYPE_AND_VALUE_S_item));
        Resp resp = decodeResp(der);
        ASSERT_NE(resp, nullptr);
        EXPECT_EQ(encodedResp(resp.get()), der);
        Basic basic = basicOf(der);
        ASSERT_NE(basic, nullptr);
        ASSERT_NE(basic->certs, nullptr);
        EXPECT_EQ(basic->certs->count, 1);
        auto* responder = static_cast<X509_CERT_S*>(basic->certs->first->data);
        // Has to come before the encoding, so that the bytes are built from the decoded fields and
        // the comparison tests how the unmapped attributes were kept.
        X509_forgetReceivedBytes(responder);
        Bytes fields = encoded(responder, &X509_CERT_S_item);
        // The certificate has no known offset, so its encoding is searched for as one unbroken run
        // inside the response.
        EXPECT_NE(std::search(der.begin(), der.end(), fields.begin(), fields.end()), der.end());
        auto* single = static_cast<OCSP_SINGLE_RESP_S*>(
            SEC_LIST_getData(SEC_LIST_firstNode(basic->tbsResponseData->responses)));
        EXPECT_EQ(OCSP_getCertStatusFromSingleResp(single), 2U);  // unknown
    }
}

TEST_F(OcspResponse, BuildingRules) {
    // 0 is success and not an error, 4 is unassigned in the standard, and 7 lies past the last
    // defined status, 6.
    for (uint32_t status : {0U, 4U, 7U}) {
        EXPECT_EQ(OCSP_createErrorResp(status), nullptr);
    }
    Resp later(OCSP_createErrorResp(OCSP_RESP_TRY_LATER));
    ASSERT_NE(later, nullptr);
    // A sequence of 3 bytes holding the enumerated value 3 and nothing else: an error response has
    // no response bytes.
    EXPECT_EQ(encoded(later.get(), &OCSP_RESP_S_item), hex("30 03 0A 01 03"));
    EXPECT_EQ(OCSP_createOCSPResp(OCSP_RESP_TRY_LATER, CID_PKIX_OCSP_NONCE, nullptr), nullptr);
    // Decoding accepts a success without response bytes; the status getter is what turns it into
    // 7.
    Resp empty = decodeResp(hex("30 03 0A 01 00"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(OCSP_getRespStatusFromOCSPResp(empty.get()), 7U);
    EXPECT_EQ(OCSP_getRespStatusFromOCSPResp(nullptr), 7U);
    // The version field counts from 0, so 0 means v1 and 1 is refused.
    EXPECT_EQ(OCSP_createBasicResp(1), nullptr);

    Cert ca = cert("ca");
    Cert leaf = cert("leaf");
    OCSP_SINGLE_REQ_S* request = OCSP_createSingleReq(X509_getSN(leaf.get()), ca.get(), CID_SHA1);
    ASSERT_NE(request, nullptr);
    Date now = nowPlus(0);
    Date second = nowPlus(1);
    // Ends the test early in the last second of the day, where second would be null.
    ASSERT_TRUE(now != nullptr && second != nullptr);
    // Revocation after thisUpdate is refused; equal is accepted; reasons 7 and 11 are left out, 10 is kept.
    EXPECT_EQ(OCSP_createSingleResp(request, OCSP_CERT_REVOKED, second.get(), 1, now.get()), nullptr);
    // A revoked status needs a revocation time, and the status after it, 3, is not defined.
    EXPECT_EQ(OCSP_createSingleResp(request, OCSP_CERT_REVOKED, nullptr, 1, now.get()), nullptr);
    EXPECT_EQ(OCSP_createSingleResp(request, 3, nullptr, 0, now.get()), nullptr);
    // 7 is the gap in the standard's reason codes and 11 is past their end. The response is still
    // built with them, just without a reason, so a caller gets no error.
    for (int32_t reason : {7, 11, 10}) {
        SCOPED_TRACE(reason);
        Single single(OCSP_createSingleResp(request, OCSP_CERT_REVOKED, now.get(), reason, now.get()));
        ASSERT_NE(single, nullptr);
        SEC_AsnInt* stored = OCSP_getRevReasonFromRevInfo(OCSP_getRevInfoFromSingleResp(single.get()));
        EXPECT_EQ(stored != nullptr, reason == 10);
    }
    Single good(OCSP_createSingleResp(request, OCSP_CERT_GOOD, nullptr, 0, now.get()));
    ASSERT_NE(good, nullptr);
    // nextUpdate must be later than thisUpdate; equal is refused here, unlike the revocation time
    // above.
    EXPECT_EQ(OCSP_setNextUpdToSingleResp(now.get(), good.get()), SEC_ERR_INVALID_DATE_TIME);
    EXPECT_EQ(OCSP_setNextUpdToSingleResp(second.get(), good.get()), 0U);
    Basic basic(OCSP_createBasicResp(0));
    EXPECT_EQ(OCSP_addSingleRespToBasicResp(good.get(), basic.get()), 0U);
    // Adding the same single response twice is refused with its own code, and good stays usable
    // for the extension check further down.
    EXPECT_EQ(OCSP_addSingleRespToBasicResp(good.get(), basic.get()), OCSP_ERR_RESPONSE_EXISTS);
    // Unsigned, no responder: not wrapped.
    EXPECT_EQ(OCSP_createOCSPResp(OCSP_RESP_SUCCESSFUL, CID_PKIX_OCSP_BASIC, basic.get()), nullptr);
    Key priv = key();
    // This fails for want of a responder alone: the same call with the same arguments succeeds
    // once the ID is set.
    EXPECT_EQ(OCSP_signBasicResp(CID_SHA256, priv.get(), nullptr, basic.get(), now.get()), SEC_ERR_INVALID_ARGUMENT);
    // The private key is enough to form the key hash, which then matches the CA's certificate
    // because both hold the same public key.
    ASSERT_EQ(OCSP_addRespIdToBasicResp(basic.get(), OCSP_RESPID_BY_KEY, priv.get()), 0U);
    EXPECT_EQ(OCSP_checkBasicRespResponderId(basic.get(), ca.get()), 0U);
    EXPECT_EQ(OCSP_checkBasicRespResponderId(basic.get(), leaf.get()), SEC_ERR_PUBLIC_KEY_MISMATCH);
    ASSERT_EQ(OCSP_signBasicResp(CID_SHA256, priv.get(), nullptr, basic.get(), now.get()), 0U);
    EXPECT_EQ(OCSP_verifyBasicResp(basic.get(), ca.get()), 0U);
    // A refused pair changes nothing: signature and producedAt stay.
    Bytes before = encoded(basic.get(), &OCSP_BASIC_RESP_S_item);
    // Passes second instead of now, so a producedAt written before the refusal would show in the
    // encoding compared next.
    EXPECT_EQ(OCSP_signBasicResp(CID_SHA224, priv.get(), nullptr, basic.get(), second.get()),
              SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    EXPECT_EQ(encoded(basic.get(), &OCSP_BASIC_RESP_S_item), before);
    // The certificates lie outside the signed part, so one can be added after signing; the decoded
    // copy below still verifies.
    EXPECT_EQ(OCSP_addCertToBasicResp(basic.get(), ca.get()), 0U);
    EXPECT_EQ(OCSP_getSignCertListFromBasicResp(basic.get())->count, 1);
    Resp resp(OCSP_createOCSPResp(OCSP_RESP_SUCCESSFUL, CID_PKIX_OCSP_BASIC, basic.get()));
    ASSERT_NE(resp, nullptr);
    Basic back(OCSP_extractBasicRespFromOCSPResp(resp.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(OCSP_verifyBasicResp(back.get(), ca.get()), 0U);
    // A digest OID as signature algorithm.
    X509_freeAlgId(back->signatureAlgorithm);
    // The old identifier is freed first because back owns this field and will free the new one as
    // well. SHA-256 alone names no key type, so verification stops at the algorithm.
    back->signatureAlgorithm = X509_createAlgId(CID_SHA256, nullptr);
    EXPECT_EQ(OCSP_verifyBasicResp(back.get(), ca.get()), SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    // Response extensions take only the nonce.
    Extension cutoff(CID_PKIX_OCSP_ARCHIVE_CUTOFF, false, "18 0F 32 30 32 35 30 31 30 31 30 30 30 30 30 30 5A");
    SEC_List_S* list = SEC_LIST_new(sizeof(SEC_EXTN_S));
    SEC_LIST_addElement(list, &cutoff.record, SEC_LIST_POS_END);
    EXPECT_EQ(OCSP_setRespExtnsToBasicResp(list, basic.get()), SEC_ERR_INVALID_EXTENSION);
    // The list just refused for the whole response is accepted for a single one, where an archive
    // cutoff belongs.
    EXPECT_EQ(OCSP_setExtnsToSingleResp(list, good.get()), 0U);
    // The callback does nothing because the element is a member of cutoff, not an allocation of
    // its own.
    SEC_LIST_deleteAll(list, [](void*) {});
    tamsec_free(list);
    OCSP_freeSingleReq(request);
}

TEST_F(OcspResponse, FreshnessAndMatching) {
    Cert ca = cert("ca");
    Cert leaf = cert("leaf");
    OCSP_SINGLE_REQ_S* request = OCSP_createSingleReq(X509_getSN(leaf.get()), ca.get(), CID_SHA1);
    ASSERT_NE(request, nullptr);
    Date tenAgo = nowPlus(-10);
    Date future = nowPlus(2);
    Date past = nowPlus(-1);
    // Within ten seconds after midnight or two before it one of the dates is null, and the test
    // stops here.
    ASSERT_TRUE(tenAgo != nullptr && future != nullptr && past != nullptr);
    Single single(OCSP_createSingleResp(request, OCSP_CERT_GOOD, nullptr, 0, tenAgo.get()));
    ASSERT_NE(single, nullptr);
    // The last argument is the greatest age in seconds when there is no nextUpdate. An age of 10
    // passes 12, with two seconds to spare for the run, and fails 8.
    EXPECT_EQ(OCSP_validateResp(request, single.get(), 12), 0U);
    EXPECT_EQ(OCSP_validateResp(request, single.get(), 8), OCSP_ERR_INVALID_RESPONSE);
    // One second ago is later than thisUpdate, so the setter takes it. The response has still
    // expired, and the limit of 60 does not rescue it.
    EXPECT_EQ(OCSP_setNextUpdToSingleResp(past.get(), single.get()), 0U);
    EXPECT_EQ(OCSP_validateResp(request, single.get(), 60), OCSP_ERR_INVALID_RESPONSE);
    Single ahead(OCSP_createSingleResp(request, OCSP_CERT_GOOD, nullptr, 0, future.get()));
    // The limit is so large that age cannot be the reason; a thisUpdate two seconds ahead is what
    // is refused.
    EXPECT_EQ(OCSP_validateResp(request, ahead.get(), 1000000), OCSP_ERR_INVALID_RESPONSE);
    // Different name hashes do not matter; a different serial does.
    Single renamed(OCSP_createSingleResp(request, OCSP_CERT_GOOD, nullptr, 0, tenAgo.get()));
    renamed->certID->issuerNameHash.pucData[0] ^= 0xFF;
    EXPECT_EQ(OCSP_validateResp(request, renamed.get(), 60), 0U);
    // The name hash stays altered from the step above, so this shows that the serial alone turns
    // acceptance into a mismatch.
    renamed->certID->serialNumber.aVal[0] ^= 0x01;
    EXPECT_EQ(OCSP_validateResp(request, renamed.get(), 60), SEC_ERR_REQUEST_RESPONSE_MISMATCH);

    // Nonces of 16 and 17 bytes that agree in the first 16.
    Req req(OCSP_createOCSPReq(0));
    Basic basic(OCSP_createBasicResp(0));
    // The caller owns the returned list and its extension. The octet string is a local that ends
    // with the call, so the text is given with an explicit length.
    auto nonceList = [](const char* text, uint32_t length) {
        SEC_AsnOcts_S value = {length, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(text))};
        SEC_List_S* list = SEC_LIST_new(sizeof(SEC_EXTN_S));
        SEC_LIST_addElement(list, X509_createExtn(CID_PKIX_OCSP_NONCE, 0, &value), SEC_LIST_POS_END);
        return list;
    };
    SEC_List_S* asked = nonceList("0123456789abcdef", 16);
    SEC_List_S* answered = nonceList("0123456789abcdefX", 17);
    ASSERT_EQ(OCSP_setReqExtnsToOCSPReq(asked, req.get()), 0U);
    ASSERT_EQ(OCSP_setRespExtnsToBasicResp(answered, basic.get()), 0U);
    // Comparing just the shorter length would accept this pair, so the lengths must be compared
    // too.
    EXPECT_EQ(OCSP_checkNonce(req.get(), basic.get()), SEC_ERR_NONCE_MISMATCH);
    // Setting extensions again replaces the 17-byte nonce, or the next check would still fail.
    ASSERT_EQ(OCSP_setRespExtnsToBasicResp(asked, basic.get()), 0U);
    EXPECT_EQ(OCSP_checkNonce(req.get(), basic.get()), 0U);
    for (SEC_List_S* list : {asked, answered}) {
        SEC_LIST_deleteAll(list, [](void* e) { X509_freeExtension(static_cast<SEC_EXTN_S*>(e)); });
        tamsec_free(list);
    }
    OCSP_freeSingleReq(request);
}

TEST_F(OcspResponse, BadInputAndPem) {
    Bytes der = readFile(kVectors + "resp-sha256.der");
    uint32_t used = 0;
    // Tries prefixes of 1, 10, 19 and so on bytes. The outer length announces more than any of
    // them holds, so each must be refused as a whole.
    for (size_t cut = 1; cut < der.size(); cut += 9) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(OCSP_decodeOCSPResp(der.data(), static_cast<uint32_t>(cut), &used), nullptr);
    }
    Resp resp = decodeResp(der);
    ASSERT_NE(resp, nullptr);
    char* pem = PEM_encode(resp.get(), PEM_OBJTYPE_OCSP_RESPONSE, PEM_PROCTYPE_PLAIN, 0, nullptr, 0);
    ASSERT_NE(pem, nullptr);
    // rfind with position 0 tests the beginning alone: it gives 0 when the text starts with this
    // line and npos otherwise.
    EXPECT_EQ(std::string(pem).rfind("-----BEGIN OCSP RESEPONSE-----", 0), 0U);
    Resp back(static_cast<OCSP_RESP_S*>(PEM_decode(pem, PEM_OBJTYPE_OCSP_RESPONSE, nullptr, 0)));
    tamsec_free(pem);
    ASSERT_NE(back, nullptr);
    // Compares with the file's bytes, so the trip through PEM has to preserve the whole response.
    EXPECT_EQ(encoded(back.get(), &OCSP_RESP_S_item), der);
}

}  // namespace
