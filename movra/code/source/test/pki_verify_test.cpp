// Chain validation and revocation against openssl-made hierarchies and CRLs (fixed dates, "openssl ca -revoke"):
// outcome tables, the verify callback (order, overrides, application result, calls back into the context), the
// mended faults (signature mark, unreadable nextUpdate, refused look-up, reasons loop), the CRL stores, the result
// texts, and several threads validating against one context.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <cstring>
#include <functional>
#include <thread>

#include "openssl_tool.h"
#include "pki_store_test.h"
#include "sec_pem.h"
#include "sec_pki_verify.h"

namespace {

using movra_test::StoreSuite;

// Builds certificate chains, runs them through SEC_PKI_objValidateCertChain and compares three
// things with expected values: the 0 or -1 return, the result number kept in the object, and the
// trace a callback leaves behind. The fixture's reset makes a fresh context and object, validate
// turns names into a peer list, and record writes the trace into a Seen. Since reset replaces the
// object, a test that wants the callback registers it again after reset. The outcome table also
// puts its cases to the openssl command line and compares the number. The later tests cover the
// CRL lists of context and object, the result texts and concurrent validation.
constexpr uint32_t kTime = SEC_PKI_VERIFY_FLAG_USE_TIME;
constexpr uint32_t kCrl = SEC_PKI_VERIFY_FLAG_CRL_CHECK;
// Carries both bits, so code that branches on the flags has to test CRL_CHECK_ALL before
// CRL_CHECK, as opensslVerify does.
constexpr uint32_t kCrlAll = SEC_PKI_VERIFY_FLAG_CRL_CHECK | SEC_PKI_VERIFY_FLAG_CRL_CHECK_ALL;

// What the callback saw.
struct Seen {
    std::vector<std::string> events;  // "ok <label>" or "<error>@<depth>"
    // Makes record return 1 for errors too, so a validation runs on past them and the trace shows
    // what comes next.
    bool acceptAll = false;
    // Handed to the context on an error; 0 leaves the application result alone.
    int32_t appError = 0;
    // Must be set before a validation that reaches a good certificate, because calling an empty
    // std::function throws.
    std::function<std::string(X509_CERT_S*)> label;
    // Optional hook, run at the end of the trace step for good certificates and errors alike.
    std::function<void(SEC_PKI_X509_STORE_CTX_S*)> inside;
};

// Adds a validation object to the context that StoreSuite provides. The object is made from ctx_,
// so it is created after the context and freed before it, in SetUp and TearDown as well as in
// reset.
class PkiVerify : public StoreSuite {
protected:
    void SetUp() override {
        StoreSuite::SetUp();
        obj_ = SEC_PKI_objNew(ctx_);
        ASSERT_NE(obj_, nullptr);
    }
    void TearDown() override {
        SEC_PKI_objFree(obj_);
        StoreSuite::TearDown();
    }

    // Gives 1 June of the year at midnight, the time fields staying zero. opensslVerify builds the
    // same instant, so both sides judge validity at one moment.
    static SEC_DATETIME_S date(uint16_t year) {
        SEC_DATETIME_S at = {};
        at.uwYear = year;
        at.ucMonth = 6;
        at.ucDay = 1;
        return at;
    }

    // A fresh context and object with the trusted CAs and CRLs given, depth 9 and the verification time.
    void reset(const std::vector<std::string>& trusted, const std::vector<std::string>& crls, uint16_t year = 2025) {
        // The object goes before the context it was made from. Callback, depth, peer certificate
        // and CRLs of an earlier phase go with them.
        SEC_PKI_objFree(obj_);
        SEC_PKI_ctxFree(ctx_);
        ctx_ = SEC_PKI_ctxNew();
        obj_ = SEC_PKI_objNew(ctx_);
        for (const std::string& file : trusted) {
            // A failed ASSERT leaves reset but not the calling test, which then carries on with a
            // half-filled context. The file name in the message shows which load was to blame.
            ASSERT_EQ(loadCa(file), 0) << file;
        }
        for (const std::string& file : crls) {
            ASSERT_EQ(SEC_PKI_ctxLoadCrlFile(ctx_, path(file).c_str(), SEC_PKI_CRL_FILETYPE_ASN1), 0) << file;
        }
        // A chain of two certificates and a root fails with 20 on an object whose depth was not
        // set, as DepthNeverSetEndsInTwenty shows.
        ASSERT_EQ(SEC_PKI_objSetVerifyDepth(obj_, 9), 0);
        SEC_DATETIME_S at = date(year);
        ASSERT_EQ(SEC_PKI_objSetTime(obj_, &at), 0);
    }

    // The end entity comes first in peers, followed by the other certificates the peer sends.
    // kTime is added to the flags of each call, so the time set by reset decides validity and not
    // the clock of the machine.
    int32_t validate(const std::vector<std::string>& peers, uint32_t flags) {
        SEC_List_S* list = SEC_LIST_new(sizeof(void*));
        for (const std::string& name : peers) {
            SEC_LIST_addElement(list, cert(name), SEC_LIST_POS_END);
        }
        int32_t rc = SEC_PKI_objValidateCertChain(obj_, list, flags | kTime);
        // Emptying the list and freeing its header are two steps; the return value is held in rc
        // until both are done.
        SEC_LIST_deleteAll(list, SEC_PKI_Dummy_List_Free);
        tamsec_free(list);
        return rc;
    }

    // Gets the Seen through the user pointer given to SEC_PKI_objSetVerify. A good certificate is
    // written by label, an error by number and depth, so error 20 on the certificate above the end
    // entity becomes "20@1". The return value then decides whether validation goes on.
    static int32_t record(int32_t ok, SEC_PKI_X509_STORE_CTX_S* store, void* data) {
        auto* seen = static_cast<Seen*>(data);
        SEC_PKI_X509_CERT_EXTND_S* current = SEC_PKI_X509_storeCtxGetCurrentCert(store);
        if (ok == 1) {
            // A missing current certificate is written as "ok ?" and does not reach label.
            seen->events.push_back("ok " + (current != nullptr ? seen->label(current->pstCert) : "?"));
        } else {
            seen->events.push_back(std::to_string(SEC_PKI_X509_storeCtxGetError(store)) + "@" +
                                   std::to_string(SEC_PKI_X509_storeCtxGetErrorDepth(store)));
        }
        if (seen->inside) {
            seen->inside(store);
        }
        // Set on errors alone, so a run of good certificates does not change the application
        // result.
        if (ok == 0 && seen->appError != 0) {
            SEC_PKI_X509_storeCtxSetAppError(store, seen->appError);
        }
        // The condition groups as (ok != 0 || acceptAll) ? 1 : 0, so a good certificate is
        // confirmed whatever acceptAll says.
        return ok != 0 || seen->acceptAll ? 1 : 0;
    }

    // The error number of "openssl verify" on the same files (0 for OK, -1 when it cannot tell).
    int32_t opensslVerify(const std::vector<std::string>& trusted, const std::vector<std::string>& crls,
                          const std::vector<std::string>& peers, uint32_t flags, uint16_t year) {
        // The -CAfile option takes one file, so the trusted certificates are joined into a single
        // PEM text.
        std::string anchors;
        for (const std::string& file : trusted) {
            // Cuts at the first dot, so "r.pem" gives "r" and a DER name would lead to its PEM
            // twin.
            std::string name = file.substr(0, file.find('.'));
            anchors += bytes(name + ".pem");
        }
        velkaro::testkit::writeFile(path("anchors.pem"), anchors);
        std::string untrusted;
        // Starts at 1 because peers[0] is the certificate to verify and goes at the end of the
        // command.
        for (size_t i = 1; i < peers.size(); ++i) {
            untrusted += bytes(peers[i] + ".pem");
        }
        velkaro::testkit::writeFile(path("untrusted.pem"), untrusted);
        struct tm at = {};
        // struct tm counts years from 1900 and months from 0: 2025 is stored as 125, and month 5
        // is June, matching date(). timegm then reads the fields as UTC.
        at.tm_year = year - 1900;
        at.tm_mon = 5;
        at.tm_mday = 1;
        std::string command = "openssl verify -attime " + std::to_string(timegm(&at)) + " -CAfile '" +
                              path("anchors.pem") + "'";
        if (!untrusted.empty()) {
            command += " -untrusted '" + path("untrusted.pem") + "'";
        }
        // The stronger flag is tested first; with the order swapped, kCrlAll would be run as a
        // plain -crl_check.
        if ((flags & SEC_PKI_VERIFY_FLAG_CRL_CHECK_ALL) != 0) {
            command += " -crl_check_all";
        } else if ((flags & SEC_PKI_VERIFY_FLAG_CRL_CHECK) != 0) {
            command += " -crl_check";
        }
        for (const std::string& crl : crls) {
            // The tool gets the PEM form, so "i1.crl" is looked up as "i1.crl.pem".
            command += " -CRLfile '" + path(crl + ".pem") + "'";
        }
        // Errors are printed on stderr, so it is merged into the captured output.
        command += " '" + path(peers[0] + ".pem") + "' 2>&1";
        // A failed verification makes openssl exit non-zero; the trailing true hides that, as a
        // failure is an expected answer here.
        std::string out = movra_test::commandOutput("(" + command + "; true)");
        size_t at_error = out.find("error ");
        if (at_error == std::string::npos) {
            return out.find(": OK") != std::string::npos ? 0 : -1;
        }
        // Skips the six characters of "error ", and atoi stops at the next non-digit: "error 20 at
        // 0 depth" gives 20. The first error printed is the one that counts.
        return std::atoi(out.c_str() + at_error + 6);
    }

    // Owned by the fixture and replaced by reset, so a pointer to it taken earlier is stale after
    // a reset.
    SEC_PKI_OBJ_S* obj_ = nullptr;
};

// Each row gives the trusted files, CRLs, peer list, flags, year and expected result number. A row
// is run on its own context, so trust and CRLs do not leak into the next one.
TEST_F(PkiVerify, OutcomeTable) {
    struct Case {
        const char* name;
        std::vector<std::string> trusted;
        std::vector<std::string> crls;
        std::vector<std::string> peers;
        uint32_t flags;
        uint16_t year;
        int32_t result;
    } cases[] = {
        {"peer chain to a trusted root", {"r.pem"}, {}, {"l1", "i1"}, 0, 2025, 0},
        {"completed from the trust store", {"r.pem", "i1.pem"}, {}, {"l1"}, 0, 2025, 0},
        {"issuer nowhere", {"r.pem"}, {}, {"l1"}, 0, 2025, 20},
        {"untrusted peer chain", {"x.pem"}, {}, {"l1", "i1"}, 0, 2025, 20},
        {"trusted self-signed end entity", {"r.pem"}, {}, {"r"}, 0, 2025, 0},
        {"untrusted self-signed end entity", {"r.pem"}, {}, {"x0"}, 0, 2025, 18},
        // Without key identifiers the name decides: r2 counts as issued by the trusted r, whose key does not verify it.
        {"self-signed namesake of a trusted root", {"r.pem"}, {}, {"r2"}, 0, 2025, 7},
        {"untrusted root sent by the peer", {"x.pem"}, {}, {"l1", "i1", "r"}, 0, 2025, 19},
        {"not yet valid", {"r.pem"}, {}, {"l1", "i1"}, 0, 2019, 9},
        {"expired", {"r.pem"}, {}, {"l1", "i1"}, 0, 2041, 10},
        {"end entity not revoked", {"r.pem"}, {"i1.crl"}, {"l1", "i1"}, kCrl, 2025, 0},
        {"end entity revoked", {"r.pem"}, {"i1rev.crl"}, {"l1", "i1"}, kCrl, 2025, 23},
        {"no CRL", {"r.pem"}, {}, {"l1", "i1"}, kCrl, 2025, 3},
        {"every certificate checked", {"r.pem"}, {"i1.crl", "r.crl"}, {"l1", "i1"}, kCrlAll, 2025, 0},
        {"the root's CRL missing", {"r.pem"}, {"i1.crl"}, {"l1", "i1"}, kCrlAll, 2025, 3},
        {"intermediate revoked by the root", {"r.pem"}, {"rrev.crl"}, {"i2"}, kCrl, 2025, 23},
        {"expired CRL", {"r.pem"}, {"i1old.crl"}, {"l1", "i1"}, kCrl, 2025, 12},
        {"CRL of another scope", {"r.pem"}, {"i1idp.crl"}, {"l1", "i1"}, kCrl, 2025, 44},
        {"a CA that may not sign certificates", {"r.pem"}, {}, {"cdp", "ku"}, 0, 2025, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.trusted, c.crls, c.year);
        int32_t rc = validate(c.peers, c.flags);
        // The return value tells just success from failure; the reason has to be read from the
        // object.
        EXPECT_EQ(rc, c.result == 0 ? 0 : -1);
        EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), c.result)
            << SEC_PKI_verifyResultDescString(SEC_PKI_objGetVerifyResult(obj_));
        // openssl verify on the same files gives the same number (but for the namesake root: name rule above).
        if (std::string(c.name) != "self-signed namesake of a trusted root") {
            EXPECT_EQ(opensslVerify(c.trusted, c.crls, c.peers, c.flags, c.year), c.result);
        }
        // A failed validation ends the error ring with pair(13, 2006) whatever the cause, so that
        // pair cannot tell revoked from expired. Entries before it are not compared.
        std::vector<uint32_t> pairs = ring();
        if (c.result != 0) {
            ASSERT_FALSE(pairs.empty());
            EXPECT_EQ(pairs.back(), pair(13, 2006));
        }
    }
}

TEST_F(PkiVerify, DepthNeverSetEndsInTwenty) {
    reset({"r.pem"}, {});
    // reset has already set depth 9, so its object is swapped for a new one. The time must then be
    // set again, because it was lost with the old object.
    SEC_PKI_objFree(obj_);
    obj_ = SEC_PKI_objNew(ctx_);  // depth never set
    SEC_DATETIME_S at = date(2025);
    ASSERT_EQ(SEC_PKI_objSetTime(obj_, &at), 0);
    EXPECT_EQ(validate({"l1", "i1"}, 0), -1);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 20);
    // Setting the depth on the same object is enough; the failed run before it does not get in the
    // way.
    ASSERT_EQ(SEC_PKI_objSetVerifyDepth(obj_, 9), 0);
    EXPECT_EQ(validate({"l1", "i1"}, 0), 0);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 0);
    // The peer certificate in use and the peer cache follow a success.
    X509_CERT_S* peer = nullptr;
    ASSERT_EQ(SEC_PKI_objGetPeerCertInUse(obj_, &peer), 0);
    EXPECT_EQ(label(peer), "l1");
    // The certificate handed out belongs to the caller, who frees it; a second request below still
    // succeeds.
    X509_freeCert(peer);
    X509_CERT_S* cached = nullptr;
    // Looks in the peer cache by SHA-1 fingerprint, whose length is 20 bytes.
    ASSERT_EQ(SEC_PKI_objGetCtxPeerCertByHash(obj_, CID_SHA1, extnd("l1")->aucCertHash, 20, &cached), 0);
    X509_freeCert(cached);
    // A failure leaves the previous peer certificate in place.
    EXPECT_EQ(validate({"l2"}, 0), -1);
    ASSERT_EQ(SEC_PKI_objGetPeerCertInUse(obj_, &peer), 0);
    EXPECT_EQ(label(peer), "l1");
    X509_freeCert(peer);
}

TEST_F(PkiVerify, ArgumentsAndFlags) {
    reset({"r.pem"}, {});
    // Starts empty for the first refusal and is filled with a valid chain below, so the later
    // failures come from the flags or the null object and not from the list.
    SEC_List_S* empty = SEC_LIST_new(sizeof(void*));
    EXPECT_EQ(SEC_PKI_objValidateCertChain(obj_, empty, 0), -1);
    // The whole ring is compared, so an extra entry from an earlier call would fail the test as
    // well.
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(13, 3016)});
    SEC_LIST_addElement(empty, cert("l1"), SEC_LIST_POS_END);
    SEC_LIST_addElement(empty, cert("i1"), SEC_LIST_POS_END);
    // 1024 is the first bit above the mask 1023 used below, and the value is refused although the
    // chain itself is good.
    EXPECT_EQ(SEC_PKI_objValidateCertChain(obj_, empty, 1024), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(13, 3006)});
    // Sets the bits below 1024 together, except the CRL, in-band CRL and cross-CA ones. No CRL is
    // loaded here, so a CRL check would end in 3, as in the "no CRL" row.
    EXPECT_EQ(SEC_PKI_objValidateCertChain(obj_, empty, 1023 & ~kCrlAll & ~SEC_PKI_VERIFY_FLAG_INBAND_CRL &
                                                           ~SEC_PKI_VERIFY_FLAG_CROSS_CA),
              0);
    EXPECT_EQ(SEC_PKI_objValidateCertChain(nullptr, empty, 0), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(13, 3001)});
    SEC_LIST_deleteAll(empty, SEC_PKI_Dummy_List_Free);
    tamsec_free(empty);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(nullptr), -1);
    EXPECT_EQ(SEC_PKI_objSetVerify(obj_, nullptr, nullptr), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(13, 3001)});
    int handle = 0;
    // The handle is an opaque pointer: the same address must come back. Asking a null object gives
    // null and leaves its own error pair.
    EXPECT_EQ(SEC_PKI_objSetHandle(obj_, &handle), 0);
    EXPECT_EQ(SEC_PKI_objGetHandle(obj_), &handle);
    EXPECT_EQ(SEC_PKI_objGetHandle(nullptr), nullptr);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(194, 3001)});
    // Starts at 0 so that the 1 read back proves the call wrote it; 1 is the value when no
    // callback has set another.
    int32_t app = 0;
    EXPECT_EQ(SEC_PKI_objGetAppVerifyResult(obj_, &app), 0);
    EXPECT_EQ(app, 1);
}

TEST_F(PkiVerify, CallbackSeesErrorsAndEveryCertificateTopDown) {
    reset({"r.pem"}, {"i1.crl"});
    Seen seen;
    seen.label = [this](X509_CERT_S* c) { return label(c); };
    ASSERT_EQ(SEC_PKI_objSetVerify(obj_, record, &seen), 0);
    EXPECT_EQ(validate({"l1", "i1"}, kCrl), 0);
    // The trace runs from the trusted root down to the end entity, so a callback sees an issuer
    // before what it issued.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"ok r", "ok i1", "ok l1"}));
    // Errors accepted one by one: the validation succeeds with result 0 and application result 1.
    reset({"x.pem"}, {}, 2041);
    // The same Seen serves all three phases, so the old trace has to go before the next run.
    seen.events.clear();
    seen.acceptAll = true;
    ASSERT_EQ(SEC_PKI_objSetVerify(obj_, record, &seen), 0);
    EXPECT_EQ(validate({"l1", "i1"}, kCrl), 0);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 0);
    // The top is not self-issued: its own signature and time are not checked, the end entity's are.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"20@1", "3@0", "10@0", "ok l1"}));
    // A refusal keeps its code and the application result the callback set.
    reset({"r.pem"}, {"i1rev.crl"});
    seen.events.clear();
    seen.acceptAll = false;
    seen.appError = 77;
    ASSERT_EQ(SEC_PKI_objSetVerify(obj_, record, &seen), 0);
    EXPECT_EQ(validate({"l1", "i1"}, kCrl), -1);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 23);
    int32_t app = 0;
    ASSERT_EQ(SEC_PKI_objGetAppVerifyResult(obj_, &app), 0);
    EXPECT_EQ(app, 77);
    // One event: the refusal ends the validation at once, before a certificate is reported as
    // good.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"23@0"}));
}

TEST_F(PkiVerify, CallbackCallingIntoItsContextIsRefused) {
    // Locking is switched on before reset creates the context that the callback will call into.
    ASSERT_EQ(SEC_PKI_enable_multithread(), 0);
    reset({"r.pem"}, {"i1.crl"});
    Seen seen;
    seen.label = [this](X509_CERT_S* c) { return label(c); };
    std::vector<int32_t> inner;
    std::string pem = bytes("r2.pem");
    // Tries two ways of changing the context and one of reading it, from inside the validation
    // that is using it.
    seen.inside = [&](SEC_PKI_X509_STORE_CTX_S*) {
        inner.push_back(SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx_, reinterpret_cast<const uint8_t*>(pem.c_str()),
                                                                static_cast<uint32_t>(pem.size() + 1),
                                                                SEC_PKI_FILETYPE_PEM, nullptr, 0, 0));
        SEC_List_S* all = nullptr;
        inner.push_back(SEC_PKI_ctxGetAllTrustCA(ctx_, &all));
        inner.push_back(SEC_PKI_ctxLoadCrlFile(ctx_, path("r.crl").c_str(), SEC_PKI_CRL_FILETYPE_ASN1));
        freeCerts(all);
    };
    ASSERT_EQ(SEC_PKI_objSetVerify(obj_, record, &seen), 0);
    EXPECT_EQ(validate({"l1", "i1"}, kCrl), 0);
    // Three callbacks, for r, i1 and l1, with three calls in each make nine results.
    ASSERT_EQ(inner.size(), 9U);
    for (int32_t result : inner) {
        EXPECT_EQ(result, -1);
    }
    // Outside the validation the same calls work.
    EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx_, reinterpret_cast<const uint8_t*>(pem.c_str()),
                                                      static_cast<uint32_t>(pem.size() + 1), SEC_PKI_FILETYPE_PEM,
                                                      nullptr, 0, 0),
              0);
}

TEST_F(PkiVerify, AcceptedBadSignatureIsCheckedAgain) {
    // i1 with a changed signature, trusted: r's key does not verify it.
    std::string der = bytes("i1.der");
    // The signature is the last element of a certificate, so the third byte from the end lies
    // inside it. Flipping one bit keeps the length, and the DER still parses.
    der[der.size() - 3] = static_cast<char>(der[der.size() - 3] ^ 0x01);
    velkaro::testkit::writeFile(path("badi1.der"), der);
    // The damaged i1 is put in the trust store, so l1 finds its issuer there and the chain goes on
    // up to r.
    reset({"r.pem", "badi1.der"}, {});
    EXPECT_EQ(validate({"l1"}, 0), -1);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 7);
    Seen seen;
    seen.label = [this](X509_CERT_S* c) { return label(c); };
    seen.acceptAll = true;
    ASSERT_EQ(SEC_PKI_objSetVerify(obj_, record, &seen), 0);
    EXPECT_EQ(validate({"l1"}, 0), 0);
    EXPECT_EQ(seen.events.front(), "ok r");
    // Depth 1 is the damaged i1, below r and above l1. The callback lets the error pass and the
    // chain is accepted.
    EXPECT_EQ(seen.events[1], "7@1");
    // The acceptance did not mark the stored certificate: without the callback the error comes back.
    SEC_PKI_OBJ_S* plain = SEC_PKI_objNew(ctx_);
    SEC_PKI_objSetVerifyDepth(plain, 9);
    SEC_DATETIME_S at = date(2025);
    SEC_PKI_objSetTime(plain, &at);
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(list, cert("l1"), SEC_LIST_POS_END);
    EXPECT_EQ(SEC_PKI_objValidateCertChain(plain, list, kTime), -1);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(plain), 7);
    SEC_LIST_deleteAll(list, SEC_PKI_Dummy_List_Free);
    tamsec_free(list);
    SEC_PKI_objFree(plain);
}

TEST_F(PkiVerify, UnreadableNextUpdateIsReported) {
    // nextUpdate 300101000000Z becomes month 13.
    std::string der = bytes("i1.crl");
    size_t at = der.find("300101000000Z");
    ASSERT_NE(at, std::string::npos);
    // The UTCTime text keeps its 13 characters, so no DER length changes; only the month digits
    // turn from 01 to 13.
    der.replace(at, 13, "301301000000Z");
    velkaro::testkit::writeFile(path("badnext.crl"), der);
    reset({"r.pem"}, {"badnext.crl"});
    EXPECT_EQ(validate({"l1", "i1"}, kCrl), -1);
    // The edit also spoils the CRL's signature, yet the format error 16 is what gets reported.
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 16);
    Seen seen;
    seen.label = [this](X509_CERT_S* c) { return label(c); };
    seen.acceptAll = true;
    ASSERT_EQ(SEC_PKI_objSetVerify(obj_, record, &seen), 0);
    // The return value is left unchecked because more errors may follow; what counts is that 16
    // comes first.
    validate({"l1", "i1"}, kCrl);
    ASSERT_FALSE(seen.events.empty());
    EXPECT_EQ(seen.events.front(), "16@0");
}

// If a refused look-up were taken as "not listed", the first validation would succeed and a
// revoked certificate with such a serial could pass.
TEST_F(PkiVerify, RefusedLookUpIsNoAnswer) {
    // A serial of 21 bytes cannot be looked up in a CRL with entries: 3; a CRL without entries still answers.
    reset({"r.pem"}, {"i1rev.crl"});
    EXPECT_EQ(validate({"long", "i1"}, kCrl), -1);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 3);
    reset({"r.pem"}, {"i1.crl"});
    EXPECT_EQ(validate({"long", "i1"}, kCrl), 0);
}

TEST_F(PkiVerify, ReasonsLoopEndsWhenNoCrlAddsAReason) {
    // The only CRL is out of scope; with every error accepted the check must still end.
    reset({"r.pem"}, {"i1idp.crl"});
    Seen seen;
    seen.label = [this](X509_CERT_S* c) { return label(c); };
    seen.acceptAll = true;
    ASSERT_EQ(SEC_PKI_objSetVerify(obj_, record, &seen), 0);
    EXPECT_EQ(validate({"l1", "i1"}, kCrl), 0);
    // The errors appear once each at depth 0, which shows the CRL was not tried again without end.
    // The usual top-down "ok" lines follow because the errors were accepted.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"44@0", "23@0", "3@0", "ok r", "ok i1", "ok l1"}));
}

TEST_F(PkiVerify, CrlStore) {
    reset({"r.pem"}, {});
    auto load = [&](const std::string& file) {
        return SEC_PKI_ctxLoadCrlFile(ctx_, path(file).c_str(), SEC_PKI_CRL_FILETYPE_ASN1);
    };
    ASSERT_EQ(load("i1.crl"), 0);
    // A CRL already in the store is refused, while i1rev of the same issuer is accepted next to
    // it.
    EXPECT_EQ(load("i1.crl"), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(102, 5005)});
    ASSERT_EQ(load("i1rev.crl"), 0);
    SEC_List_S* all = nullptr;
    ASSERT_EQ(SEC_PKI_ctxGetAllCRL(ctx_, &all), 0);
    ASSERT_EQ(all->count, 2);
    auto* newest = static_cast<X509_CRL_S*>(all->first->data);
    EXPECT_NE(X509CRL_getRevokedCertificates(newest), nullptr);  // i1rev, loaded last, first
    // Frees the list received from SEC_PKI_ctxGetAllCRL; the store still finds its CRLs
    // afterwards.
    SEC_PKI_freeCRLStore(all);
    // The base CRL of l1: the two score the same, the earlier in the list (the newest) wins.
    X509_CRL_S* base = SEC_PKI_ctxGetBaseCRLbyCert(ctx_, cert("l1"));
    ASSERT_NE(base, nullptr);
    EXPECT_NE(X509CRL_getRevokedCertificates(base), nullptr);
    X509CRL_free(base);
    EXPECT_EQ(SEC_PKI_ctxGetDeltaCRLbyCert(ctx_, cert("l1")), nullptr);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(188, 5014)});
    // 5013 means CRLs are present but none fits. On an empty store the same call gives 5012, as
    // shown after the removal below.
    EXPECT_EQ(SEC_PKI_ctxGetBaseCRLbyCert(ctx_, cert("r2")), nullptr);  // nothing of r2's issuer
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(186, 5013)});
    // Removal by CRL number, then by issuer.
    SEC_BIGINT_S none = {};
    none.uiLength = 1;
    none.aVal[0] = 0x7F;
    EXPECT_EQ(SEC_PKI_ctxRemoveCrl(ctx_, X509_getSubjectName(cert("i1")), &none), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(160, 5008)});
    // A null number removes both CRLs of the issuer in one call, which the failing
    // SEC_PKI_ctxGetAllCRL then confirms.
    EXPECT_EQ(SEC_PKI_ctxRemoveCrl(ctx_, X509_getSubjectName(cert("i1")), nullptr), 0);
    EXPECT_EQ(SEC_PKI_ctxGetAllCRL(ctx_, &all), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(107, 5010)});
    EXPECT_EQ(SEC_PKI_ctxGetBaseCRLbyCert(ctx_, cert("l1")), nullptr);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(186, 5012)});
    // PEM above the limit is refused, DER of the same CRL loads.
    std::string pem = bytes("i1.crl.pem");
    // Padding with newlines brings the text to 262145 bytes, one more than 256 * 1024, without
    // touching the PEM block itself.
    std::string padded = pem + std::string(262145 - pem.size(), '\n');
    EXPECT_EQ(SEC_PKI_ctxLoadCrlBuffer(ctx_, reinterpret_cast<const uint8_t*>(padded.data()),
                                       static_cast<uint32_t>(padded.size()), SEC_PKI_CRL_FILETYPE_PEM),
              -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(102, 5017)});
    EXPECT_EQ(load("i1.crl"), 0);
    // The unpadded PEM is read, but its CRL was just loaded as DER, so it is refused as a
    // duplicate: the encoding makes no difference.
    EXPECT_EQ(SEC_PKI_ctxLoadCrlBuffer(ctx_, reinterpret_cast<const uint8_t*>(pem.data()),
                                       static_cast<uint32_t>(pem.size()), SEC_PKI_CRL_FILETYPE_PEM),
              -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(102, 5005)});
    EXPECT_EQ(SEC_PKI_ctxLoadCrlFile(ctx_, path("missing.crl").c_str(), SEC_PKI_CRL_FILETYPE_ASN1), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(90, 5001)});
    // 3 is not an accepted file type, and the error differs from the one for a file that cannot be
    // opened.
    EXPECT_EQ(SEC_PKI_ctxLoadCrlFile(ctx_, path("r.pem").c_str(), 3), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(90, 3001)});
    // The file is well-formed DER but holds a certificate, which is not accepted as a CRL.
    EXPECT_EQ(SEC_PKI_ctxLoadCrlFile(ctx_, path("r.der").c_str(), SEC_PKI_CRL_FILETYPE_ASN1), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(102, 5003)});
    // In-band CRLs of an object.
    EXPECT_EQ(SEC_PKI_objRemoveAllCrl(obj_), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(162, 5010)});
    std::string der = bytes("i1rev.crl");
    ASSERT_EQ(SEC_PKI_objLoadCrlBuffer(obj_, reinterpret_cast<const uint8_t*>(der.data()),
                                       static_cast<uint32_t>(der.size()), SEC_PKI_CRL_FILETYPE_ASN1),
              0);
    X509_CRL_S* inband = SEC_PKI_objGetBaseCRLbyCert(obj_, cert("l1"));
    ASSERT_NE(inband, nullptr);
    X509CRL_free(inband);
    // Flag 0x200: the in-band CRL revokes l1 although the context's does not.
    EXPECT_EQ(validate({"l1", "i1"}, kCrl | SEC_PKI_VERIFY_FLAG_INBAND_CRL), -1);
    EXPECT_EQ(SEC_PKI_objGetVerifyResult(obj_), 23);
    // Without the in-band flag the object's CRL is ignored and the context's i1.crl, which has no
    // entries, decides.
    EXPECT_EQ(validate({"l1", "i1"}, kCrl), 0);
    ASSERT_EQ(SEC_PKI_objGetAllCRL(obj_, &all), 0);
    EXPECT_EQ(all->count, 1);
    SEC_PKI_freeCRLStore(all);
    EXPECT_EQ(SEC_PKI_objRemoveCrl(obj_, X509_getSubjectName(cert("i1")), nullptr), 0);
    // The first removal took the last in-band CRL, so repeating it finds nothing and fails.
    EXPECT_EQ(SEC_PKI_objRemoveCrl(obj_, X509_getSubjectName(cert("i1")), nullptr), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(160, 5008)});
}

TEST(PkiVerifyTexts, ResultTexts) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {2, "unable to get issuer certificate"},
        {16, "format error in CRL's nextUpdate field"},
        {18, "self signed certificate"},
        {23, "certificate revoked"},
        {40, "proxy cerificates not allowed,                     please set the appropriate flag"},
        {45, "CRL path validation error"},
        {0, "Unknown Error"},
        {1, "Unknown Error"},
        {17, "Unknown Error"},
        {46, "Unknown Error"},
        {-1, "Unknown Error"},
    };
    // Texts are compared character by character, including the run of spaces in the one for 40.
    // Codes without a text, 0 for success among them, share "Unknown Error", so callers should
    // test the number and not the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(SEC_PKI_verifyResultDescString(c.code), c.text);
    }
    // A GeneralizedTime in the form YYYYMMDDHHMMSSZ has 15 characters. The other three values
    // break one rule each: a digit short, a digit in place of the Z, and month 13.
    SEC_AsnOcts_S good = {15, reinterpret_cast<uint8_t*>(const_cast<char*>("20241231235959Z"))};
    SEC_AsnOcts_S shortText = {14, reinterpret_cast<uint8_t*>(const_cast<char*>("2024123123595Z"))};
    SEC_AsnOcts_S noZ = {15, reinterpret_cast<uint8_t*>(const_cast<char*>("202412312359590"))};
    SEC_AsnOcts_S month13 = {15, reinterpret_cast<uint8_t*>(const_cast<char*>("20241331235959Z"))};
    int32_t status = 0;
    SEC_DATETIME_S* date = SEC_PKI_GenTimeToDateTime_ex(&good, &status);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->uwYear, 2024);
    EXPECT_EQ(date->ucSecond, 59);
    tamsec_free(date);
    EXPECT_EQ(SEC_PKI_GenTimeToDateTime_ex(&shortText, &status), nullptr);
    EXPECT_EQ(SEC_PKI_GenTimeToDateTime_ex(&noZ, &status), nullptr);
    EXPECT_EQ(SEC_PKI_GenTimeToDateTime_ex(&month13, &status), nullptr);
    // Status is 0 even after three refusals, so the null pointer is what tells a caller that the
    // text was not converted.
    EXPECT_EQ(status, 0);
}

TEST_F(PkiVerify, ThreadsValidateAtOnce) {
    ASSERT_EQ(SEC_PKI_enable_multithread(), 0);
    // i1rev is loaded last and, as in CrlStore, wins over i1.crl for l1, hence the expected 23.
    reset({"r.pem"}, {"i1.crl", "i1rev.crl"});
    // Asks for each certificate before a thread starts, since the workers later call cert() on the
    // shared fixture at the same time.
    for (const std::string& name : movra_test::hierarchyNames()) {
        extnd(name);
    }
    // Workers count mismatches here, and the main thread makes the one assertion after joining
    // them.
    std::atomic<int> wrong{0};
    auto worker = [&](int index) {
        // The context is shared, but each thread has its own object, because result, time and
        // depth are kept there.
        SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
        SEC_PKI_objSetVerifyDepth(obj, 9);
        SEC_DATETIME_S at = date(2025);
        SEC_PKI_objSetTime(obj, &at);
        for (int round = 0; round < 6; ++round) {
            // Threads with even and odd index are out of step: thread 0 starts with the revoked l1
            // while thread 1 starts with the good l2. Failing and passing validations therefore
            // overlap.
            bool revoked = (index + round) % 2 == 0;
            SEC_List_S* list = SEC_LIST_new(sizeof(void*));
            SEC_LIST_addElement(list, cert(revoked ? "l1" : "l2"), SEC_LIST_POS_END);
            SEC_LIST_addElement(list, cert(revoked ? "i1" : "i2"), SEC_LIST_POS_END);
            // The CRL check goes with l1 alone; no CRL of i2 is loaded, so checking l2 would end
            // in 3.
            int32_t rc = SEC_PKI_objValidateCertChain(obj, list, kTime | (revoked ? kCrl : 0));
            if (rc != (revoked ? -1 : 0) || SEC_PKI_objGetVerifyResult(obj) != (revoked ? 23 : 0)) {
                ++wrong;
            }
            SEC_LIST_deleteAll(list, SEC_PKI_Dummy_List_Free);
            tamsec_free(list);
        }
        SEC_PKI_objFree(obj);
        // Runs in the worker itself, after its last use of the library.
        SEC_PKI_thread_cleanup();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(worker, i);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
