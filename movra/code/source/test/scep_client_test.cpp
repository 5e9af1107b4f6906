// The SCEP client against the responder fixture: object settings, the request path and its texts, CA answers and
// their acceptance, CA/RA loading, client certificate and key, enrolment, polling, GetCert, GetCRL, GetNextCACert
// and refused answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "scep_test_pki.h"
#include "sec_common.h"
#include "sec_hash.h"
#include "sec_pubkey_info.h"
#include "tamsec_osal.h"
#include "tamsec_scep.h"
#include "testkit/scep_responder.h"

namespace {

using namespace movra_test;
using velkaro::testkit::ScepAnswer;
using velkaro::testkit::ScepResponder;

// Holds what the client sent, keyed by request id, so a test can hand a text to a responder later
// and in another order than it was sent. A failNext of n makes the next n sends fail.
struct Sent {
    std::map<uint32_t, std::string> texts;
    int failNext = 0;
};

// Stands in for the network: it keeps the text and returns at once, and no answer is produced
// here. A test fetches the answer itself, which lets several requests wait at the same time.
int32_t captureSend(void* userData, uint32_t requestId, const char* text, uint32_t length, uint32_t constant,
                    TAMSEC_SCEP_TRANSPORT_S*) {
    auto* sent = static_cast<Sent*>(userData);
    EXPECT_EQ(constant, 1U);
    // The length excludes the terminating zero, and equality also proves that the text has no zero
    // byte inside it. The debug callback further down counts the terminator.
    EXPECT_EQ(std::strlen(text), length);
    // A refused send stores nothing, so a later lookup in texts finds no entry for that id.
    if (sent->failNext > 0) {
        --sent->failNext;
        return -1;
    }
    sent->texts[requestId] = std::string(text, length);
    return 0;
}

// Ties the SCEP object to the library's own free function, so that a test which stops at a failed
// ASSERT still releases it.
struct ObjDeleter {
    void operator()(TAMSEC_SCEP_OBJ_S* o) const { TAMSEC_SCEP_ObjFree(o); }
};
using Obj = std::unique_ptr<TAMSEC_SCEP_OBJ_S, ObjDeleter>;

// Owns one answer record. The kind has to go along with the data, because data can be a
// certificate, a list, a CA record or, for capabilities, plain bits stored in the pointer itself.
// A refused answer leaves kind 0 and no data, and the destructor runs on that too.
struct Response {
    TAMSEC_SCEP_RESP_S record{};
    ~Response() { TAMSEC_SCEP_FreeRespMsg(record.respKind, record.data); }
};

// The returned pointers are borrowed from the list and die with it. A null list gives an empty
// vector.
std::vector<X509_CERT_S*> certsOf(SEC_List_S* list) {
    std::vector<X509_CERT_S*> out;
    for (SEC_ListNode_S* node = list == nullptr ? nullptr : list->first; node != nullptr; node = node->next) {
        out.push_back(static_cast<X509_CERT_S*>(node->data));
    }
    return out;
}

// Returns the subject's common name by its stated length, without counting on a terminating zero.
// A subject with no common name gives an empty string, so a comparison fails instead of crashing.
std::string cn(X509_CERT_S* cert) {
    uint32_t type = 0;
    SEC_AsnOcts_S* value = X509_getAttrFromName(CID_AT_COMMONNAME, X509_getSubjectName(cert), &type);
    return value == nullptr ? "" : std::string(reinterpret_cast<char*>(value->pucData), value->uiLength);
}

// Joins one client object to one responder that signs as the test CA. The member order matters:
// transport stores the address of sent, and responder takes the raw CA certificate and key, so
// those come first. Destruction runs backwards, so object is freed while the transport and sent
// still exist.
class ScepClient : public ::testing::Test {
protected:
    ScepPki& pki = ScepPki::get();
    Cert ca = pki.cert("ca");
    Key caKey = pki.key("ca");
    Cert client = pki.cert("client");
    Key clientKey = pki.key("client");
    Sent sent;
    TAMSEC_SCEP_TRANSPORT_S transport{0, &sent, captureSend};
    Obj object;
    ScepResponder responder{pki.dir(), "ca", ca.get(), caKey.get()};
    uint32_t nextId = 1000;

    // Runs before each test and fixes SHA-256 with triple DES, which later tests rely on when they
    // compare digests or expect a refused setting to change nothing. A failed ASSERT here keeps
    // the test body from running.
    void SetUp() override {
        ASSERT_EQ(TAMSEC_SCEP_Library_Init(), 0);
        object.reset(TAMSEC_SCEP_ObjNew(&transport));
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(TAMSEC_SCEP_ObjSetAlgo(object.get(), CID_SHA256, CID_DES_EDE3_CBC), 0);
    }

    // Loads the client's own certificate and key, which enrolment needs before it will build a
    // request. The key being enrolled is a different one, "req", in most tests.
    void loadClient() { ASSERT_EQ(TAMSEC_SCEP_ObjLoadClientCertKey(object.get(), client.get(), clientKey.get()), 0); }

    // Loads the CA with the given RA certificates; with no arguments the RA list is empty and the
    // CA is the fixture's own. A failed ASSERT ends just this helper, not the calling test, so the
    // later steps still run and may report follow-on failures.
    void loadCa(std::vector<X509_CERT_S*> ras = {}, X509_CERT_S* caCert = nullptr) {
        SEC_List_S* list = SEC_LIST_new(sizeof(X509_CERT_S));
        for (X509_CERT_S* ra : ras) {
            SEC_LIST_addElement(list, ra, SEC_LIST_POS_END);
        }
        TAMSEC_SCEP_CA_RA_CERTS_S input{list, caCert != nullptr ? caCert : ca.get()};
        const int32_t r = TAMSEC_SCEP_ObjLoadCARACert(object.get(), &input);
        // The list nodes borrow certificates owned by Cert objects, hence the deleter that does
        // nothing. Freeing the elements here would release them a second time when their owners
        // go. The list head is a separate allocation and is freed on its own.
        SEC_LIST_deleteAll(list, [](void*) {});
        tamsec_free(list);
        ASSERT_EQ(r, 0) << ::testing::PrintToString(ringValues());
    }

    // Hands the sent request to the responder and its answer to the client.
    int32_t exchange(uint32_t id, Response* response, const char* contentType = nullptr) {
        auto found = sent.texts.find(id);
        if (found == sent.texts.end()) {
            // The value -2 differs from the client's own -1, so a test that expects a refusal
            // cannot pass merely because nothing was sent.
            ADD_FAILURE() << "request " << id << " was not sent";
            return -2;
        }
        ScepAnswer answer = responder.answer(found->second);
        // Erasing the text means a request can be answered once through this helper. A second
        // exchange for the same id needs a new send.
        sent.texts.erase(found);
        // The responder's content type is used unless the caller names another one. The client's
        // return value goes back unchanged, so a caller can expect 0 or -1.
        return TAMSEC_SCEP_ObjClientHandleResp(object.get(), id, reinterpret_cast<const uint8_t*>(answer.body.data()),
                                               static_cast<uint32_t>(answer.body.size()),
                                               contentType != nullptr ? contentType : answer.contentType.c_str(),
                                               &response->record);
    }

    // Builds a request input that borrows everything it points to: the subject comes from the
    // client certificate, and the keys must outlive the call that uses them. A null password gets
    // length 0, which the client accepts as no password, while a pointer and a length that
    // disagree are refused.
    TAMSEC_SCEP_ENROLL_REQ_S enrollInput(SEC_PKEY_S* pub, SEC_PKEY_S* priv, const char* password = "pw") {
        TAMSEC_SCEP_ENROLL_REQ_S input{};
        input.subject = X509_getSubjectName(client.get());
        input.publicKey = pub;
        input.privateKey = priv;
        input.challengePassword = reinterpret_cast<const uint8_t*>(password);
        input.challengePasswordLength = password == nullptr ? 0 : static_cast<uint32_t>(std::strlen(password));
        return input;
    }

    // Owns the two results of an enrolment call. It must stay in scope while the enrolment is
    // polled, because the polling request is built from object.
    struct Enrolment {
        TAMSEC_SCEP_ENROLL_CERT_OBJ_S* object = nullptr;
        PKCS10_REQ_S* request = nullptr;
        ~Enrolment() {
            if (object != nullptr) {
                TAMSEC_SCEP_freeEnrollCertObj(object);
            }
            PKCS10_freeCertReq(request);
        }
    };
};

TEST_F(ScepClient, SettingsAndTheirCodes) {
    // SetUp has already initialised the library, so this proves that a second call also succeeds.
    EXPECT_EQ(TAMSEC_SCEP_Library_Init(), 0);
    // One invalid argument at a time: first the digest, then the cipher, and each has its own
    // reason code. The expected lists hold just the newest error, since ringValues hands over what
    // was recorded and leaves the ring empty.
    EXPECT_EQ(TAMSEC_SCEP_ObjSetAlgo(object.get(), 42, CID_DES_EDE3_CBC), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(2, 56002)}));
    EXPECT_EQ(TAMSEC_SCEP_ObjSetAlgo(object.get(), CID_SHA1, 4), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(2, 56003)}));
    uint32_t digest = 0;
    uint32_t cipher = 0;
    // The second refused call carried a valid SHA-1 digest next to a bad cipher. Reading back
    // SHA-256 shows that the pair is stored together or not at all.
    ASSERT_EQ(TAMSEC_SCEP_ObjGetAlgo(object.get(), &digest, &cipher), 0);
    EXPECT_EQ(digest, uint32_t{CID_SHA256});
    EXPECT_EQ(cipher, uint32_t{CID_DES_EDE3_CBC});
    TAMSEC_SCEP_FINGERPRINT_S fp{};
    // Before any fingerprint is set the getter fails instead of returning an empty one.
    EXPECT_EQ(TAMSEC_SCEP_ObjGetFingerPrint(object.get(), &fp), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(6, 56001)}));
    // A length of 32 is refused and 20 is accepted. A later test also sets 16 bytes, for MD5.
    fp.uiLength = 32;
    EXPECT_EQ(TAMSEC_SCEP_ObjSetFingerPrint(object.get(), &fp), -1);
    fp.uiLength = 20;
    fp.aucFingerPrint[0] = 7;
    EXPECT_EQ(TAMSEC_SCEP_ObjSetFingerPrint(object.get(), &fp), 0);
    TAMSEC_SCEP_FINGERPRINT_S back{};
    ASSERT_EQ(TAMSEC_SCEP_ObjGetFingerPrint(object.get(), &back), 0);
    EXPECT_EQ(back.uiLength, 20U);
    EXPECT_EQ(back.aucFingerPrint[0], 7);
    // Options are bits: 3 sets both 1 and 2. The refused value 5 contains bit 4, and if it had
    // been merged anyway the options would be 7 and clearing 1 would leave 6. The expected 2
    // proves that a refused value changes nothing.
    EXPECT_EQ(TAMSEC_SCEP_ObjSetOptions(object.get(), 3), 0);
    EXPECT_EQ(object->options, 3U);
    EXPECT_EQ(TAMSEC_SCEP_ObjSetOptions(object.get(), 0), -1);
    EXPECT_EQ(TAMSEC_SCEP_ObjSetOptions(object.get(), 5), -1);
    EXPECT_EQ(TAMSEC_SCEP_ObjClearOptions(object.get(), 1), 0);
    EXPECT_EQ(object->options, 2U);
    // Both ends are refused: a limit of 0, and the largest 32-bit value.
    EXPECT_EQ(TAMSEC_SCEP_ObjSetMaxRACACerts(object.get(), 0), -1);
    EXPECT_EQ(TAMSEC_SCEP_ObjSetMaxRACACerts(object.get(), 0xFFFFFFFFU), -1);
    EXPECT_EQ(TAMSEC_SCEP_ObjSetMaxRACACerts(object.get(), 5), 0);
    EXPECT_EQ(TAMSEC_SCEP_ObjNew(nullptr), nullptr);
    // Five refused settings precede this without a read of the ring, yet a single value is
    // expected, so whatever those calls recorded must no longer be there.
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(1, 56001)}));
    ringValues();
    // These probe the edges of the two text tables: 55004 and 56103 have a text, while their
    // neighbours 55005 and 56104 do not, nor do the round numbers 55000 and 56000.
    EXPECT_STREQ(TAMSEC_SCEP_get_error_string(55000, 0), "Unknown");
    EXPECT_STREQ(TAMSEC_SCEP_get_error_string(55005, 0), "Unknown");
    EXPECT_STREQ(TAMSEC_SCEP_get_error_string(56000, 0), "Unknown");
    EXPECT_STREQ(TAMSEC_SCEP_get_error_string(56104, 0), "Unknown");
    // The text depends on the reason alone. The function part 77 is used nowhere else in these
    // tests, and the answer is still the text for 56001.
    EXPECT_STREQ(TAMSEC_SCEP_get_error_string(errValue(77, 56001), 0), "Invalid arguments");
    EXPECT_STREQ(TAMSEC_SCEP_get_error_string(55004, 0), "snprintf_s fails");
    EXPECT_STREQ(TAMSEC_SCEP_get_error_string(56103, 0), "No Ra certificate in RA/CA response");
    EXPECT_STREQ(TAMSEC_get_error_string(56031, 0), "Scep store is full");
}

TEST_F(ScepClient, RequestIdListGrowsAndKeepsOrder) {
    // No request is answered in this loop, so all 129 ids stay open together. That is one more
    // than 128, which is why a capacity of 256 is expected below while the count stays exact.
    for (uint32_t id = 1; id <= 129; ++id) {
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object.get(), 5000 + id, nullptr, 0), 0) << id;
    }
    EXPECT_EQ(object->reqIdCapacity, 256U);
    EXPECT_EQ(object->reqIdCount, 129U);
    // Removing 5002 takes an entry from the middle. The later ids must close the gap in order, so
    // 5003 moves from index 2 to index 1.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientHandleError(object.get(), 5002, 1), 0);
    EXPECT_EQ(object->reqIds[0], 5001U);
    EXPECT_EQ(object->reqIds[1], 5003U);
    // A reused id is refused by the store and leaves nothing behind.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object.get(), 5001, nullptr, 0), -1);
    // Errors are recorded from the inside out: the first value comes from the deepest function and
    // the last from the one the test called. That is why other tests look at values.back() when
    // the inner details do not matter.
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(20, 56027), errValue(40, 56044), errValue(45, 56070)}));
    ASSERT_EQ(TAMSEC_SCEP_ObjFreeAllRequest(object.get()), 0);
    EXPECT_EQ(object->reqIdCount, 0U);
    Response r;
    // The id was dropped by the call above, and the body is null as well. The expected reason is
    // the one for the id, not 56001 for invalid arguments, so the id is looked up first.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientHandleResp(object.get(), 5003, nullptr, 0, nullptr, &r.record), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(35, 56048)}));
}

TEST_F(ScepClient, CaRequestTextsEscapeTheIdentifier) {
    // The bytes cover the cases that matter in a query: a space, a byte above 0x7F, the separator
    // & and a control character. Each becomes a percent sign and two uppercase hex digits, so 0xE9
    // turns into %E9.
    const uint8_t ident[] = {'a', ' ', 'b', 0xE9, '&', '\n'};
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 1, ident, sizeof(ident)), 0);
    EXPECT_EQ(sent.texts[1], "/pkiclient.exe?operation=GetCACert&message=a%20b%E9%26%0A");
    // With length 3 the client must stop after "a b", although more bytes follow in the array. The
    // identifier is a counted buffer, not a string.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object.get(), 2, ident, 3), 0);
    EXPECT_EQ(sent.texts[2], "/pkiclient.exe?operation=GetCACaps&message=a%20b");
    // A null identifier with length 0 is valid and leaves the message parameter empty but present.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetNextCAReq(object.get(), 3, nullptr, 0), 0);
    EXPECT_EQ(sent.texts[3], "/pkiclient.exe?operation=GetNextCACert&message=");
    // The limit applies to the raw identifier, before escaping: 255 bytes pass and 256 are
    // refused. The letter x needs no escaping, so both sizes would be the same here.
    std::vector<uint8_t> long255(255, 'x');
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 4, long255.data(), 255), 0);
    long255.push_back('x');
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 5, long255.data(), 256), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(26, 56001)}));
    // Pointer and length must agree, so null with 5 and a real pointer with 0 are both refused.
    // Request id 0 is never valid, even with a correct empty identifier.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 5, nullptr, 5), -1);
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 5, ident, 0), -1);
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 0, nullptr, 0), -1);
    ringValues();
    // A send callback that fails leaves no trace.
    sent.failNext = 1;
    // The id is registered before the text goes out, so a failed send has to undo that. The next
    // two checks look in both places, the object's id list and the request store.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 6, nullptr, 0), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(40, 56066), errValue(26, 56045)}));
    EXPECT_EQ(TAMSEC_SCEP_ObjSearchReqId(object.get(), 6, nullptr), -1);
    TAMSEC_SCEP_REQ_DATA_S record{};
    // This function returns 0 on success and an error value otherwise, unlike the -1 of the object
    // functions, hence the comparison with 0.
    EXPECT_NE(TAMSEC_SCEP_getReqData(6, &record, nullptr), 0U);
    ringValues();
    ASSERT_EQ(TAMSEC_SCEP_ObjFreeAllRequest(object.get()), 0);
}

TEST_F(ScepClient, CapabilitiesFromTheAnswerBody) {
    // Each capability is one bit, and the expected value is their sum. The first case gives 19 =
    // 16 + 2 + 1, where the second case shows that 1 is GetNextCACert and that letter case is
    // ignored. "SHA-2567" gives 0 because a line must match as a whole, not by its beginning.
    struct Case {
        std::string body;
        uint32_t caps;
    } const cases[] = {
        {"GetNextCACert\nPOSTPKIOperation\nSHA-256", 19},
        {"getnextcacert", 1},
        {"SHA-2567", 0},
        {"SHA-1\r\nDES3", 68},  // a CR before the LF ends the line too
        {"SHA-1\r\nDES3\r\n", 68},
        {"", 0},
        {std::string(1023, '\n'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        // The same id 7 serves all rounds. This works because a handled answer removes the id; a
        // leftover entry would make the next request fail as a reused id.
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object.get(), 7, nullptr, 0), 0);
        Response r;
        ASSERT_EQ(TAMSEC_SCEP_ObjClientHandleResp(object.get(), 7, reinterpret_cast<const uint8_t*>(c.body.data()),
                                                  static_cast<uint32_t>(c.body.size()), "text/plain", &r.record),
                  0);
        EXPECT_EQ(r.record.respKind, TAMSEC_SCEP_RESP_CA_CAPS);
        EXPECT_EQ(r.record.reqType, TAMSEC_SCEP_REQ_GETCACAPS);
        // For this kind the bits travel in the pointer value itself. It points to nothing and must
        // not be dereferenced.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.record.data), c.caps);
        EXPECT_EQ(TAMSEC_SCEP_ObjSearchReqId(object.get(), 7, nullptr), -1);
        // The search for the removed id is meant to fail and may leave an error behind, so the
        // ring is emptied before the next round.
        ringValues();
    }
    // One byte more than the longest accepted body above, so the limit lies between 1023 and 1024.
    std::string big(1024, 'x');
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object.get(), 8, nullptr, 0), 0);
    Response r;
    EXPECT_EQ(TAMSEC_SCEP_ObjClientHandleResp(object.get(), 8, reinterpret_cast<const uint8_t*>(big.data()), 1024,
                                              nullptr, &r.record),
              -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(58, 56001)}));
    EXPECT_EQ(r.record.respKind, 0U);
    // Through the responder.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object.get(), 9, nullptr, 0), 0);
    Response fromResponder;
    ASSERT_EQ(exchange(9, &fromResponder), 0);
    // The responder's own answer gives 81 = 64 + 16 + 1.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fromResponder.record.data), 81U);
}

TEST_F(ScepClient, SingleCaIsAcceptedByFingerprintOrApproval) {
    // The SHA-1 fingerprint matches although the CA is signed with SHA-256.
    uint32_t length = 0;
    // The returned buffer belongs to the caller, which copies it into the settings structure and
    // frees it. For SHA-1 the length is 20.
    uint8_t* sha1 = X509_genCertFingerPrint(ca.get(), CID_SHA1, &length);
    TAMSEC_SCEP_FINGERPRINT_S fp{};
    std::memcpy(fp.aucFingerPrint, sha1, length);
    fp.uiLength = length;
    tamsec_free(sha1);
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 1, nullptr, 0), 0);
    Response none;
    // Neither a fingerprint nor an approval callback is set, so nothing can vouch for the CA and
    // the answer is refused even though the certificate itself is well formed.
    EXPECT_EQ(exchange(1, &none), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(29, 56037), errValue(29, 56038), errValue(27, 56033)}));
    EXPECT_EQ(none.record.respKind, 0U);

    ASSERT_EQ(TAMSEC_SCEP_ObjSetFingerPrint(object.get(), &fp), 0);
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 2, nullptr, 0), 0);
    Response byFp;
    ASSERT_EQ(exchange(2, &byFp), 0) << ::testing::PrintToString(ringValues());
    EXPECT_EQ(byFp.record.respKind, TAMSEC_SCEP_RESP_CA_CERT);
    auto* record = static_cast<TAMSEC_SCEP_CA_RESP_S*>(byFp.record.data);
    // A single CA answer has no RA list at all, so code that reads raCerts must allow for null.
    EXPECT_EQ(record->raCerts, nullptr);
    EXPECT_EQ(cn(record->caCert), "Scep Test CA");

    // An MD5 fingerprint of 16 bytes works as well; a wrong one needs the approval.
    uint8_t* md5 = X509_genCertFingerPrint(ca.get(), CID_MD5, &length);
    // The settings carry bytes and a length but no digest name, so the 16 bytes here and the 20
    // above are what tells MD5 from SHA-1.
    std::memcpy(fp.aucFingerPrint, md5, length);
    fp.uiLength = length;
    tamsec_free(md5);
    ASSERT_EQ(TAMSEC_SCEP_ObjSetFingerPrint(object.get(), &fp), 0);
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 3, nullptr, 0), 0);
    Response byMd5;
    EXPECT_EQ(exchange(3, &byMd5), 0);
    // Flipping one bit is enough for a mismatch, which sends the decision to the callback
    // installed next.
    fp.aucFingerPrint[0] ^= 1;
    ASSERT_EQ(TAMSEC_SCEP_ObjSetFingerPrint(object.get(), &fp), 0);
    // The callback is a plain function pointer, so the lambda cannot capture and the counter has
    // to be static. It is reset by hand because a repeated run of the test in one process would
    // keep the old count.
    static int approvals = 0;
    approvals = 0;
    ASSERT_EQ(TAMSEC_SCEP_ObjSetFingerPrintCB(
                  object.get(),
                  [](TAMSEC_SCEP_OBJ_S*, uint32_t id, X509_CERT_S* cert, void*) -> int32_t {
                      ++approvals;
                      // The callback accepts with 0 and refuses with another value. Id 4 is
                      // approved and id 5 is not, which also proves that the request id reaches
                      // the callback.
                      return id == 4 && cert != nullptr ? 0 : 1;
                  },
                  nullptr),
              0);
    for (uint32_t id : {4U, 5U}) {
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), id, nullptr, 0), 0);
        Response approved;
        EXPECT_EQ(exchange(id, &approved), id == 4 ? 0 : -1);
    }
    EXPECT_EQ(approvals, 2);
    // Both exchanges ran before this read, yet just one pair of errors is expected. An approved
    // mismatch must therefore leave no error behind.
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(29, 56038), errValue(27, 56033)}));

    // Bodies that are not what their type says.
    const uint8_t junk[] = {1, 2, 3};
    // Id 6 is used again after each refusal, so a refused answer must drop the request just as an
    // accepted one does.
    for (const char* type : {"application/x-x509-ca-cert", "application/x-x509-ca-ra-cert"}) {
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 6, nullptr, 0), 0);
        Response r;
        EXPECT_EQ(TAMSEC_SCEP_ObjClientHandleResp(object.get(), 6, junk, 3, type, &r.record), -1);
        // The decoding errors differ with the content type, so the test asks for at least two
        // values and compares just the outermost.
        std::vector<uint32_t> values = ringValues();
        ASSERT_GE(values.size(), 2U);
        EXPECT_EQ(values.back(), errValue(27, 56033));
    }
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 6, nullptr, 0), 0);
    Response r;
    // The trailing space makes the type unknown, which shows that the comparison is exact. The
    // single error also shows that the body was not decoded.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientHandleResp(object.get(), 6, junk, 3, "application/x-x509-ca-cert ", &r.record), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(27, 56032)}));
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 6, nullptr, 0), 0);
    // A GetCACert answer needs its content type, because the type decides between one certificate
    // and a list. Answers to the other operations are handed over with null elsewhere in these
    // tests.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientHandleResp(object.get(), 6, junk, 3, nullptr, &r.record), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(27, 56049)}));
}

TEST_F(ScepClient, CaRaAnswersShortAndLong) {
    // Approves whatever CA arrives, so the rest of the test depends on how certificates are sorted
    // and not on fingerprints.
    ASSERT_EQ(TAMSEC_SCEP_ObjSetFingerPrintCB(
                  object.get(), [](TAMSEC_SCEP_OBJ_S*, uint32_t, X509_CERT_S*, void*) -> int32_t { return 0; },
                  nullptr),
              0);
    Cert raSign = pki.cert("ra_sign");
    Key raSignKey = pki.key("ra_sign");
    Cert raEnc = pki.cert("ra_enc");
    Key raEncKey = pki.key("ra_enc");
    responder.setRa(raSign.get(), raSignKey.get(), raEnc.get(), raEncKey.get());
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), 1, nullptr, 0), 0);
    Response shortList;
    ASSERT_EQ(exchange(1, &shortList), 0) << ::testing::PrintToString(ringValues());
    ASSERT_EQ(shortList.record.respKind, TAMSEC_SCEP_RESP_CA_RA_CERTS);
    auto* record = static_cast<TAMSEC_SCEP_CA_RESP_S*>(shortList.record.data);
    EXPECT_EQ(cn(record->caCert), "Scep Test CA");
    std::vector<X509_CERT_S*> ras = certsOf(record->raCerts);
    ASSERT_EQ(ras.size(), 2U);
    // The client loads what it accepted.
    TAMSEC_SCEP_CA_RA_CERTS_S input{record->raCerts, record->caCert};
    ASSERT_EQ(TAMSEC_SCEP_ObjLoadCARACert(object.get(), &input), 0) << ::testing::PrintToString(ringValues());
    // The list does not say which RA certificate signs and which encrypts; the client works that
    // out and fills the two slots.
    EXPECT_EQ(cn(object->raSignCert), "Scep RA sign");
    EXPECT_EQ(cn(object->raEncCert), "Scep RA enc");
    // The description is read from offset 128 of its slot. The first common name after the heading
    // is that of the issuing CA, not "Scep RA enc", so the issuer is printed first.
    EXPECT_NE(std::string(object->acCertDesc[2] + 128).find("RA Encryption Cert\n\tCommon Name : Scep Test CA"),
              std::string::npos);

    // Root, issuing CA and two RA certificates.
    Cert root = pki.cert("root");
    Cert subca = pki.cert("subca");
    Key subcaKey = pki.key("subca");
    Cert subSign = pki.cert("subra_sign");
    Key subSignKey = pki.key("subra_sign");
    Cert subEnc = pki.cert("subra_enc");
    Key subEncKey = pki.key("subra_enc");
    ScepResponder chain(pki.dir(), "subca", subca.get(), subcaKey.get());
    chain.setRa(subSign.get(), subSignKey.get(), subEnc.get(), subEncKey.get());
    // The root makes four certificates in the answer: root, issuing CA and two RA certificates.
    // The client must pick the issuing CA and not the root.
    chain.addExtraCaCert(root.get());
    // Like exchange, but it asks the second responder and leaves the sent text in place. It uses
    // EXPECT because ASSERT cannot be used in a lambda that returns a value.
    auto ask = [&](uint32_t id, Response* response) {
        EXPECT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object.get(), id, nullptr, 0), 0);
        ScepAnswer answer = chain.answer(sent.texts[id]);
        return TAMSEC_SCEP_ObjClientHandleResp(object.get(), id, reinterpret_cast<const uint8_t*>(answer.body.data()),
                                               static_cast<uint32_t>(answer.body.size()), answer.contentType.c_str(),
                                               &response->record);
    };
    Response refused;
    // Without the extra-certificates option a fourth certificate is a reason to refuse the whole
    // answer.
    EXPECT_EQ(ask(2, &refused), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(30, 56041), errValue(27, 56033)}));
    ASSERT_EQ(TAMSEC_SCEP_ObjSetOptions(object.get(), TAMSEC_SCEP_OPT_EXTRA_CA_CERTS), 0);
    static std::vector<std::string> extraNames;
    extraNames.clear();
    ASSERT_EQ(TAMSEC_SCEP_ObjSetExtraCertsCB(
                  object.get(),
                  [](TAMSEC_SCEP_OBJ_S*, SEC_List_S* extra, void*) {
                      for (X509_CERT_S* cert : certsOf(extra)) {
                          extraNames.push_back(cn(cert));
                      }
                      // The callback owns the list it receives and has to free it. The names are
                      // copied out first, since the certificates go with the list.
                      PKCS7_freeCertList(extra);
                  },
                  nullptr),
              0);
    Response longList;
    ASSERT_EQ(ask(3, &longList), 0) << ::testing::PrintToString(ringValues());
    record = static_cast<TAMSEC_SCEP_CA_RESP_S*>(longList.record.data);
    EXPECT_EQ(cn(record->caCert), "Scep Issuing CA");
    ras = certsOf(record->raCerts);
    // The RA order in the result is not promised, so the names are compared as a set. The extra
    // names are compared as a list, which also proves that the root is reported once.
    ASSERT_EQ(ras.size(), 2U);
    std::set<std::string> raNames = {cn(ras[0]), cn(ras[1])};
    EXPECT_EQ(raNames, (std::set<std::string>{"Scep Sub RA sign", "Scep Sub RA enc"}));
    EXPECT_EQ(extraNames, (std::vector<std::string>{"Scep Root"}));
    // The answer still has four certificates, so a maximum of 3 refuses it even with the option
    // set, with the same errors as before.
    ASSERT_EQ(TAMSEC_SCEP_ObjSetMaxRACACerts(object.get(), 3), 0);
    Response overMax;
    EXPECT_EQ(ask(4, &overMax), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(30, 56041), errValue(27, 56033)}));
}

TEST_F(ScepClient, RaCertificatesAreLoadedByTheirKeyUsage) {
    Cert both = pki.cert("ra_both");
    Cert sign = pki.cert("ra_sign");
    Cert enc = pki.cert("ra_enc");
    Cert neither = pki.cert("ra_neither");
    Cert none = pki.cert("ra_none");
    Cert subSign = pki.cert("subra_sign");
    // One row is one RA list with the errors expected in order. No errors and no names means that
    // the load succeeds and clears both slots.
    struct Case {
        std::vector<X509_CERT_S*> ras;
        std::vector<uint32_t> codes;
        const char* signCn;
        const char* encCn;
    } const cases[] = {
        {{none.get()}, {}, "Scep RA none", "Scep RA none"},
        {{both.get()}, {}, "Scep RA both", "Scep RA both"},
        {{none.get(), enc.get()}, {errValue(23, 56016), errValue(14, 56011)}, nullptr, nullptr},
        {{none.get(), both.get()}, {errValue(23, 56016), errValue(14, 56011)}, nullptr, nullptr},
        {{sign.get(), enc.get()}, {}, "Scep RA sign", "Scep RA enc"},
        {{both.get(), neither.get()}, {errValue(23, 56030), errValue(14, 56011)}, nullptr, nullptr},
        {{sign.get()}, {errValue(23, 56017), errValue(14, 56011)}, nullptr, nullptr},
        {{}, {}, nullptr, nullptr},
        {{both.get(), sign.get(), enc.get()}, {errValue(14, 56010)}, nullptr, nullptr},
        {{subSign.get()}, {errValue(17, 56020), errValue(15, 56014), errValue(14, 56011)}, nullptr, nullptr},
        {{ca.get()}, {errValue(23, 56017), errValue(14, 56011)}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ras.size());
        SCOPED_TRACE(c.signCn == nullptr ? "refused" : c.signCn);
        // Each round starts from the same known pair, so a refused load can be recognised by "Scep
        // RA both" still being there. The load under test is written out below because this helper
        // asserts success.
        loadCa({both.get()});
        SEC_List_S* list = SEC_LIST_new(sizeof(X509_CERT_S));
        for (X509_CERT_S* ra : c.ras) {
            SEC_LIST_addElement(list, ra, SEC_LIST_POS_END);
        }
        TAMSEC_SCEP_CA_RA_CERTS_S input{list, ca.get()};
        const int32_t r = TAMSEC_SCEP_ObjLoadCARACert(object.get(), &input);
        SEC_LIST_deleteAll(list, [](void*) {});
        tamsec_free(list);
        EXPECT_EQ(ringValues(), c.codes);
        EXPECT_EQ(r, c.codes.empty() ? 0 : -1);
        if (!c.codes.empty()) {
            EXPECT_EQ(cn(object->raSignCert), "Scep RA both");  // the previous certificates stay
        } else if (c.signCn == nullptr) {
            EXPECT_EQ(object->raSignCert, nullptr);
            EXPECT_EQ(object->raEncCert, nullptr);
        } else {
            EXPECT_EQ(cn(object->raSignCert), c.signCn);
            EXPECT_EQ(cn(object->raEncCert), c.encCn);
        }
    }
}

TEST_F(ScepClient, ClientCertificateAndKeyFromFilesBuffersAndObjects) {
    TAMSEC_SCEP_CERT_KEY_FILE_S files{};
    // The paths are kept in named strings because the structure stores bare pointers. A temporary
    // would be gone by the time of the call.
    const std::string certPath = pki.path("client.crt");
    const std::string keyPath = pki.path("client.pem");
    files.certFile = certPath.c_str();
    files.certType = 1;
    files.keyFile = keyPath.c_str();
    files.keyType = 1;
    ASSERT_EQ(TAMSEC_SCEP_ObjLoadClientCertKeyFile(object.get(), &files), 0) << ::testing::PrintToString(ringValues());
    EXPECT_NE(std::string(object->acCertDesc[0] + 128).find("Client Cert"), std::string::npos);
    X509_CERT_S* cert = nullptr;
    SEC_PKEY_S* key = nullptr;
    // The caller receives a certificate and key of its own and frees both. The object still has
    // its pair afterwards, as the same call at the end of the test shows.
    ASSERT_EQ(TAMSEC_SCEP_ObjGetClientCertKey(object.get(), &cert, &key), 0);
    EXPECT_EQ(X509_checkPrivateKey(cert, key), 0U);
    X509_freeCert(cert);
    CRYPT_PKEY_free(key);
    // A key of another certificate.
    const std::string otherKey = pki.path("req.pem");
    // Only the key path changes, so the certificate still loads and the failure is the mismatch
    // between the two.
    files.keyFile = otherKey.c_str();
    EXPECT_EQ(TAMSEC_SCEP_ObjLoadClientCertKeyFile(object.get(), &files), -1);
    EXPECT_EQ(ringValues().back(), errValue(8, 56024));
    const std::string missing = pki.path("missing.pem");
    files.keyFile = missing.c_str();
    EXPECT_EQ(TAMSEC_SCEP_ObjLoadClientCertKeyFile(object.get(), &files), -1);
    EXPECT_EQ(ringValues().back(), errValue(25, 56005));
    // The key path still names the missing file, yet the one error is invalid arguments. The types
    // are therefore checked before a file is opened.
    files.certType = 4;
    EXPECT_EQ(TAMSEC_SCEP_ObjLoadClientCertKeyFile(object.get(), &files), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(10, 56001)}));

    Bytes certDer = pki.der("client");
    Bytes keyDer = readFile(pki.path("client.key.der"));
    // The fields come in two equal groups, certificate first and key second: pointer, length,
    // type, then a pointer and length left empty here. Type 2 goes with the DER bytes, where the
    // text files above used 1.
    TAMSEC_SCEP_CERT_KEY_BUF_S buffers{certDer.data(), static_cast<uint32_t>(certDer.size()), 2, nullptr, 0,
                                       keyDer.data(),  static_cast<uint32_t>(keyDer.size()),  2, nullptr, 0};
    EXPECT_EQ(TAMSEC_SCEP_ObjLoadClientCertKeyBuf(object.get(), &buffers), 0) << ::testing::PrintToString(ringValues());
    buffers.certType = 4;
    EXPECT_EQ(TAMSEC_SCEP_ObjLoadClientCertKeyBuf(object.get(), &buffers), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(11, 56001)}));
    Key wrong = pki.key("req");
    EXPECT_EQ(TAMSEC_SCEP_ObjLoadClientCertKey(object.get(), client.get(), wrong.get()), -1);
    EXPECT_EQ(ringValues().back(), errValue(12, 56024));
    // The object still holds the pair loaded last.
    ASSERT_EQ(TAMSEC_SCEP_ObjGetClientCertKey(object.get(), &cert, &key), 0);
    EXPECT_EQ(X509_checkPrivateKey(cert, key), 0U);
    X509_freeCert(cert);
    CRYPT_PKEY_free(key);
}

TEST_F(ScepClient, EnrolmentIssuesACertificateThatVerifiesUnderTheCa) {
    loadClient();
    loadCa();
    Key reqKey = pki.key("req");
    // The same key pair is the one being certified and the one that signs the request. The
    // client's own certificate is a separate identity, loaded above.
    TAMSEC_SCEP_ENROLL_REQ_S input = enrollInput(reqKey.get(), reqKey.get());
    input.keyUsage = 0xA0;
    input.extKeyUsage = 3;
    Enrolment e;
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), 1, &input, &e.object, &e.request), 0)
        << ::testing::PrintToString(ringValues());
    // The transaction id is the uppercase SHA-256 of the request's SubjectPublicKeyInfo.
    uint32_t length = 0;
    // The identifier is computed here independently from the encoded public key, so the test does
    // not merely compare the client with itself. Two hex digits for each of the 32 bytes give 64
    // characters.
    uint8_t* spki = X509_encodePubKeyInfo(e.request->certificationRequestInfo->subjectPKInfo, &length);
    uint8_t md[32];
    uint32_t mdLength = 32;
    ASSERT_EQ(CRYPT_digest(CID_SHA256, spki, length, md, &mdLength), 0U);
    tamsec_free(spki);
    std::string expected;
    for (uint8_t b : md) {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02X", b);
        expected += hex;
    }
    EXPECT_EQ(std::string(e.object->acTransId), expected);
    // Calling rfind with position 0 checks for a prefix without searching the rest of the text.
    EXPECT_EQ(sent.texts[1].rfind("/pkiclient.exe?operation=PKIOperation&message=", 0), 0U);
    // Base64 can contain a plus sign, which a server may read as a space in a query, so it must
    // arrive escaped as %2B.
    EXPECT_EQ(sent.texts[1].find('+'), std::string::npos);
    Response r;
    ASSERT_EQ(exchange(1, &r), 0) << ::testing::PrintToString(ringValues());
    ASSERT_EQ(r.record.respKind, TAMSEC_SCEP_RESP_CERT);
    EXPECT_EQ(r.record.reqType, TAMSEC_SCEP_REQ_ENROLL);
    auto* issued = static_cast<X509_CERT_S*>(r.record.data);
    // Two separate proofs: the CA's public key verifies the signature, and the issued certificate
    // carries the enrolled key and not the client's.
    Key caPub(X509_extractPublicKey(ca.get()));
    EXPECT_EQ(X509_verifySignature(issued, caPub.get()), 0U);
    EXPECT_EQ(X509_checkPrivateKey(issued, reqKey.get()), 0U);
    EXPECT_EQ(TAMSEC_SCEP_ObjSearchReqId(object.get(), 1, nullptr), -1);
    ringValues();
}

TEST_F(ScepClient, EnrolmentInputChecks) {
    Key reqKey = pki.key("req");
    Key small = pki.key("small");
    Key other = pki.key("client");
    TAMSEC_SCEP_ENROLL_REQ_S input = enrollInput(reqKey.get(), reqKey.get());
    Enrolment e;
    // Neither the client certificate nor the CA is loaded yet, so a valid input is refused. This
    // has to come before the two load calls.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), 1, &input, &e.object, &e.request), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(47, 56069)}));
    loadClient();
    loadCa();
    // Each row breaks one thing in a valid input and names the digest to use. The lambdas refer to
    // small and other by reference, so those keys must outlive the table.
    struct Case {
        std::function<void(TAMSEC_SCEP_ENROLL_REQ_S*)> change;
        uint32_t digest;
        uint32_t value;
    } const cases[] = {
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->privateKey = small.get(); in->publicKey = small.get(); },
         CID_SHA512, errValue(47, 56099)},
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->privateKey = other.get(); }, CID_SHA256, errValue(59, 56082)},
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->challengePasswordLength = 0; }, CID_SHA256, errValue(59, 56088)},
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->challengePassword = nullptr; }, CID_SHA256, errValue(59, 56088)},
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->extKeyUsage = 3; in->extKeyUsageCritical = 2; }, CID_SHA256,
         errValue(59, 56083)},
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->extKeyUsage = 64; }, CID_SHA256, errValue(47, 56087)},
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->keyUsage = 512; }, CID_SHA256, errValue(47, 56087)},
        {[&](TAMSEC_SCEP_ENROLL_REQ_S* in) { in->subject = nullptr; }, CID_SHA256, errValue(47, 56087)},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        // The digest is set again in each round because the first row switches to SHA-512, which
        // would otherwise carry over.
        ASSERT_EQ(TAMSEC_SCEP_ObjSetAlgo(object.get(), c.digest, CID_DES_EDE3_CBC), 0);
        TAMSEC_SCEP_ENROLL_REQ_S changed = enrollInput(reqKey.get(), reqKey.get());
        c.change(&changed);
        // Id 2 is reused for all rows. A refused input must not register it, or the next row would
        // report a reused id instead of its own error.
        EXPECT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), 2, &changed, &e.object, &e.request), -1);
        EXPECT_EQ(ringValues(), (std::vector<uint32_t>{c.value}));
    }
    // Accepted edge values: the small key with SHA-256, no password at all, EKU 0 with critical flag 2.
    ASSERT_EQ(TAMSEC_SCEP_ObjSetAlgo(object.get(), CID_SHA256, CID_DES_EDE3_CBC), 0);
    TAMSEC_SCEP_ENROLL_REQ_S accepted = enrollInput(small.get(), small.get(), nullptr);
    accepted.extKeyUsageCritical = 2;
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), 3, &accepted, &e.object, &e.request), 0)
        << ::testing::PrintToString(ringValues());
    // Option 1 moves the extensions to the SCEP extensionReq attribute.
    ASSERT_EQ(TAMSEC_SCEP_ObjSetOptions(object.get(), TAMSEC_SCEP_OPT_SCEP_EXTN_REQ), 0);
    Enrolment withOption;
    TAMSEC_SCEP_ENROLL_REQ_S usage = enrollInput(reqKey.get(), reqKey.get());
    usage.keyUsage = 0x80;
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), 4, &usage, &withOption.object, &withOption.request),
              0);
    const std::string der = encodeHex(withOption.request, &PKCS10_REQ_S_item);
    // In the encoded identifier 06 is the type and 0A the length. 0x60 is 96 = 2 * 40 + 16, 86 48
    // is 6 * 128 + 72 = 840, and 86 F8 45 is 6 * 16384 + 120 * 128 + 69 = 113733.
    EXPECT_NE(der.find("06 0A 60 86 48 01 86 F8 45 01 09 08"), std::string::npos) << der;  // 2.16.840.1.113733.1.9.8
    ASSERT_EQ(TAMSEC_SCEP_ObjFreeAllRequest(object.get()), 0);
}

TEST_F(ScepClient, PendingEnrolmentIsPolledUntilIssued) {
    loadClient();
    Cert raBoth = pki.cert("ra_both");
    Key raBothKey = pki.key("ra_both");
    // The client and the responder must agree on the RA: the client is given the certificate here
    // and the responder gets the matching key in the next line. Without that pair neither side
    // could read the other's messages.
    loadCa({raBoth.get()});
    responder.setRa(raBoth.get(), raBothKey.get(), raBoth.get(), raBothKey.get());
    responder.setMode(ScepResponder::Mode::kPendingFirst);
    Key reqKey = pki.key("req");
    TAMSEC_SCEP_ENROLL_REQ_S input = enrollInput(reqKey.get(), reqKey.get());
    Enrolment e;
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), 1, &input, &e.object, &e.request), 0);
    Response pending;
    ASSERT_EQ(exchange(1, &pending), 0) << ::testing::PrintToString(ringValues());
    // Pending counts as success, so the return value is 0 and the kind alone tells it from an
    // issued certificate. There is no data to free.
    EXPECT_EQ(pending.record.respKind, TAMSEC_SCEP_RESP_PENDING);
    EXPECT_EQ(pending.record.data, nullptr);
    // Polling is a new request with its own id, but it continues the transaction held in e.object.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCertInitialReq(object.get(), 2, e.object), 0);
    Response issued;
    ASSERT_EQ(exchange(2, &issued), 0) << ::testing::PrintToString(ringValues());
    ASSERT_EQ(issued.record.respKind, TAMSEC_SCEP_RESP_CERT);
    // The answer to a poll reports the enrolment type, so a caller cannot tell from reqType
    // whether the certificate came at once or after polling.
    EXPECT_EQ(issued.record.reqType, TAMSEC_SCEP_REQ_ENROLL);
    // GetCert of the issued certificate: a single exchange with a counter-based transaction id.
    auto* cert = static_cast<X509_CERT_S*>(issued.record.data);
    // Two queries for the same certificate are open together. They need different transaction ids,
    // which a value derived from the request's content would not give.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCertReq(object.get(), 3, X509_getIssuerName(cert), X509_getSN(cert)), 0);
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCertReq(object.get(), 4, X509_getIssuerName(cert), X509_getSN(cert)), 0);
    Response byQuery;
    ASSERT_EQ(exchange(3, &byQuery), 0) << ::testing::PrintToString(ringValues());
    ASSERT_EQ(byQuery.record.respKind, TAMSEC_SCEP_RESP_CERT);
    EXPECT_EQ(byQuery.record.reqType, TAMSEC_SCEP_REQ_GETCERT);
    // Names are compared by value because the queried certificate is a separate object from the
    // issued one.
    EXPECT_EQ(X509_compareName(X509_getSubjectName(static_cast<X509_CERT_S*>(byQuery.record.data)),
                               X509_getSubjectName(cert)),
              0U);
    // With option 2 every certificate of the answer comes back.
    ASSERT_EQ(TAMSEC_SCEP_ObjSetOptions(object.get(), TAMSEC_SCEP_OPT_ALL_CERTS), 0);
    responder.setAnswerCerts(3);
    Response all;
    ASSERT_EQ(exchange(4, &all), 0);
    ASSERT_EQ(all.record.respKind, TAMSEC_SCEP_RESP_CERT_LIST);
    EXPECT_EQ(certsOf(static_cast<SEC_List_S*>(all.record.data)).size(), 3U);
}

TEST_F(ScepClient, CrlAndNextCa) {
    loadClient();
    loadCa();
    SEC_BIGINT_S serial = *X509_getSN(ca.get());
    // A GetCRL request is accepted without an issuer name; the serial number alone is passed.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCrlReq(object.get(), 1, nullptr, &serial), 0);
    Response crl;
    ASSERT_EQ(exchange(1, &crl), 0) << ::testing::PrintToString(ringValues());
    EXPECT_EQ(crl.record.respKind, TAMSEC_SCEP_RESP_CRL);
    EXPECT_EQ(crl.record.reqType, TAMSEC_SCEP_REQ_GETCRL);
    EXPECT_NE(crl.record.data, nullptr);

    Cert next = pki.cert("nextca");
    responder.setNextCa(next.get());
    // The answer to this request is checked against the CA certificate loaded at the start, so
    // loadCa has to come first.
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetNextCAReq(object.get(), 2, nullptr, 0), 0);
    Response nextCa;
    ASSERT_EQ(exchange(2, &nextCa), 0) << ::testing::PrintToString(ringValues());
    ASSERT_EQ(nextCa.record.respKind, TAMSEC_SCEP_RESP_CA_CERT);
    EXPECT_EQ(nextCa.record.reqType, TAMSEC_SCEP_REQ_GETNEXTCA);
    EXPECT_EQ(cn(static_cast<TAMSEC_SCEP_CA_RESP_S*>(nextCa.record.data)->caCert), "Scep Next CA");
    // Signed by someone else: refused.
    Cert leaf = pki.cert("leaf");
    Key leafKey = pki.key("leaf");
    // This responder signs with the leaf certificate in place of the CA, so its message is well
    // formed but comes from the wrong signer.
    ScepResponder stranger(pki.dir(), "ca", leaf.get(), leafKey.get());
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetNextCAReq(object.get(), 3, nullptr, 0), 0);
    ScepAnswer answer = stranger.answer(sent.texts[3]);
    Response refused;
    // The content type is null here, yet the last error is the one for the signature. This
    // operation does not depend on the type.
    EXPECT_EQ(TAMSEC_SCEP_ObjClientHandleResp(object.get(), 3, reinterpret_cast<const uint8_t*>(answer.body.data()),
                                              static_cast<uint32_t>(answer.body.size()), nullptr, &refused.record),
              -1);
    EXPECT_EQ(ringValues().back(), errValue(39, 56065));
}

TEST_F(ScepClient, RefusedCertRepsAreCheckedBeforeTheirStatus) {
    loadClient();
    loadCa();
    Cert leaf = pki.cert("leaf");
    Key leafKey = pki.key("leaf");
    responder.setStranger(leaf.get(), leafKey.get());
    Key reqKey = pki.key("req");
    // The first four modes spoil the message itself, so their status must not be believed and
    // failInfo reads 5. The record starts at 0, so the client has written that value. Only the
    // last mode, a proper refusal, passes on the responder's own reason.
    struct Case {
        ScepResponder::Mode mode;
        std::vector<uint32_t> tail;
        uint32_t failInfo;
    } const cases[] = {
        {ScepResponder::Mode::kWrongNonce, {errValue(61, 56063)}, 5},
        {ScepResponder::Mode::kWrongSigner, {errValue(39, 56065)}, 5},
        {ScepResponder::Mode::kGarbled, {errValue(38, 56058)}, 5},
        {ScepResponder::Mode::kTampered, {errValue(39, 56065)}, 5},
        {ScepResponder::Mode::kFail, {errValue(66, 56085)}, SCEP_FAIL_BADREQUEST},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        responder.setMode(c.mode);
        TAMSEC_SCEP_ENROLL_REQ_S input = enrollInput(reqKey.get(), reqKey.get());
        Enrolment e;
        // The id is raised before use, so the rounds run from 11 to 15, and the exchange below
        // uses the same value.
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), ++id, &input, &e.object, &e.request), 0);
        Response r;
        EXPECT_EQ(exchange(id, &r), -1);
        std::vector<uint32_t> values = ringValues();
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.back(), c.tail.back()) << ::testing::PrintToString(values);
        EXPECT_EQ(r.record.respKind, 0U);
        EXPECT_EQ(r.record.failInfo, c.failInfo);
        EXPECT_EQ(r.record.data, nullptr);
        // A refused answer ends the request as well. A caller who wants to try again has to send a
        // new one.
        EXPECT_EQ(TAMSEC_SCEP_ObjSearchReqId(object.get(), id, nullptr), -1);
        ringValues();
    }
    // A pending answer to GetCert is a failure.
    responder.setMode(ScepResponder::Mode::kPendingFirst);
    SEC_BIGINT_S serial = *X509_getSN(ca.get());
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCertReq(object.get(), 50, X509_getIssuerName(ca.get()), &serial), 0);
    Response r;
    EXPECT_EQ(exchange(50, &r), -1);
    EXPECT_EQ(ringValues().back(), errValue(64, 56068));
}

TEST_F(ScepClient, CertRepTypeNonceAndEmptyAnswers) {
    loadClient();
    loadCa();
    Key reqKey = pki.key("req");
    // The enrolment results are freed when the lambda returns, before an answer arrives, so
    // handling an answer must not depend on them. ASSERT is possible here because nothing is
    // returned, but a failure leaves just the lambda.
    auto enrol = [&](uint32_t id) {
        TAMSEC_SCEP_ENROLL_REQ_S input = enrollInput(reqKey.get(), reqKey.get());
        Enrolment e;
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), id, &input, &e.object, &e.request), 0);
    };
    auto hand = [&](uint32_t id, const Bytes& body, Response* r) {
        return TAMSEC_SCEP_ObjClientHandleResp(object.get(), id, body.data(), static_cast<uint32_t>(body.size()),
                                               nullptr, &r->record);
    };
    // Encodes a changed message and copies it into a vector, so the library's buffer can be freed
    // here.
    auto der = [](PKCS7_MSG_S* message) {
        uint32_t length = 0;
        uint8_t* bytes = SCEP_encodeSCEPMsg(message, &length);
        Bytes out(bytes, bytes + length);
        tamsec_free(bytes);
        return out;
    };
    // A CertRep whose messageType reads 19 is refused before its signature is looked at.
    enrol(1);
    ScepAnswer answer = responder.answer(sent.texts[1]);
    uint32_t used = 0;
    PKCS7_MSG_S* reply = SCEP_decodeSCEPMsg(reinterpret_cast<const uint8_t*>(answer.body.data()),
                                            static_cast<uint32_t>(answer.body.size()), &used);
    ASSERT_NE(reply, nullptr);
    // The attribute is changed after signing, so the signature no longer matches either. The
    // single error for the type proves which check comes first.
    setAttrText(reply, CID_MESSAGETYPE, "19");
    Response wrongType;
    EXPECT_EQ(hand(1, der(reply), &wrongType), -1);
    SCEP_freeSCEPMsg(reply);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(61, 56061)}));
    // The request itself handed back has no recipientNonce.
    enrol(2);
    // The prefix "message=" has 8 characters, and what follows is percent-escaped base64. Undoing
    // both layers gives the binary request the client sent.
    std::string message = sent.texts[2].substr(sent.texts[2].find("message=") + 8);
    std::string base64;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '%') {
            // For "%2B" the two digits give 43, the plus sign. The index moves by 2 here and by 1
            // in the loop, which skips all three characters.
            base64 += static_cast<char>(std::stoi(message.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            base64 += message[i];
        }
    }
    uint32_t length = 0;
    uint8_t* request = SEC_decodeBase64(base64.c_str(), &length);
    ASSERT_NE(request, nullptr);
    Response echo;
    EXPECT_EQ(hand(2, Bytes(request, request + length), &echo), -1);
    tamsec_free(request);
    std::vector<uint32_t> values = ringValues();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), errValue(61, 56062));
    // A success answer whose degenerate signed-data holds no certificate.
    responder.setAnswerCerts(0);
    enrol(3);
    Response empty;
    EXPECT_EQ(exchange(3, &empty), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(62, 56064)}));
    EXPECT_EQ(empty.record.data, nullptr);
}

TEST_F(ScepClient, DebugTextsAndLargeRequests) {
    // Static because the callback cannot capture, and cleared because a repeated run would
    // otherwise start with old texts.
    static std::vector<std::string> texts;
    texts.clear();
    ASSERT_EQ(TAMSEC_SCEP_ObjSetDebugMsgCB(
                  object.get(),
                  [](TAMSEC_SCEP_OBJ_S*, const char* text, uint32_t length, uint32_t zero, void*) -> int32_t {
                      EXPECT_EQ(zero, 0U);
                      // Here the length includes the terminating zero, one more than the length
                      // passed to the send callback.
                      EXPECT_EQ(std::strlen(text) + 1, length);
                      texts.emplace_back(text);
                      return 0;
                  },
                  nullptr),
              0);
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object.get(), 258, nullptr, 0), 0);
    ASSERT_EQ(texts.size(), 1U);
    // The id 258 is 0x0102, so it prints as four bytes with the highest first. An id below 256
    // would not reveal a wrong byte order.
    EXPECT_EQ(texts[0].rfind("\nRequest ID :00 00 01 02 \nRequest Type : Get CA Capabilities Request\n"
                             "Digest Algorithm : SHA256\nEncryption Algorithm : Triple DES algorithm in CBC mode",
                             0),
              0U)
        << texts[0];
    // The message is dumped as hex: 2F 70 6B 69 is "/pki", the start of the request text.
    EXPECT_NE(texts[0].find("Request Message : \n2F 70 6B 69 "), std::string::npos);
    Response r;
    ASSERT_EQ(exchange(258, &r), 0);
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_NE(texts[1].find("Response Message : \n"), std::string::npos);

    // A request whose text needs a larger URL buffer: the buffer doubles and keeps 256 spare bytes.
    loadClient();
    loadCa();
    Key reqKey = pki.key("req");
    TAMSEC_SCEP_ENROLL_REQ_S input = enrollInput(reqKey.get(), reqKey.get(), nullptr);
    const std::string big(6000, 'a');
    // An OCTET STRING header: 04 is the type, 82 announces two length bytes, and the zeros are
    // filled in below. For 6000 bytes, which is 0x1770, the header becomes 04821770.
    std::string valueHex = "04820000";
    valueHex[4] = "0123456789abcdef"[(big.size() >> 12) & 0xF];
    valueHex[5] = "0123456789abcdef"[(big.size() >> 8) & 0xF];
    valueHex[6] = "0123456789abcdef"[(big.size() >> 4) & 0xF];
    valueHex[7] = "0123456789abcdef"[big.size() & 0xF];
    for (char ch : big) {
        valueHex += toHex(reinterpret_cast<const uint8_t*>(&ch), 1);
    }
    Extension extension("2a0304", valueHex);
    SEC_List_S* extensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
    // The list borrows the record inside extension, a local object. It must therefore outlive the
    // enrolment call, and the list is emptied without freeing its element.
    SEC_LIST_addElement(extensions, &extension.record, SEC_LIST_POS_END);
    input.extensions = extensions;
    Enrolment e;
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object.get(), 300, &input, &e.object, &e.request), 0)
        << ::testing::PrintToString(ringValues());
    SEC_LIST_deleteAll(extensions, [](void*) {});
    tamsec_free(extensions);
    // The 6000 bytes alone need 8000 base64 characters, and the rest of the request lifts the text
    // above 8146.
    EXPECT_GT(sent.texts[300].size(), 8192U - 46U);
    EXPECT_GE(object->urlBufSize, sent.texts[300].size() + 256);
    Response big1;
    // The full exchange proves that the text survived the growth of the buffer: a cut or damaged
    // request would not lead to a certificate.
    ASSERT_EQ(exchange(300, &big1), 0) << ::testing::PrintToString(ringValues());
    EXPECT_EQ(big1.record.respKind, TAMSEC_SCEP_RESP_CERT);
}

}  // namespace
