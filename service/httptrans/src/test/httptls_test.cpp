// TLS of libcurl requests: settings copied into the block, the cipher-list rules, CA files and folders loaded by
// the context callback, and real TLS requests against an `openssl s_server` on loopback, with the system's TLS
// terms for a request that sets none.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "http_manager_internal.h"
#include "httptrans/curl_adapt.h"
#include "httptrans/http_manager.h"
#include "testkit/tempdir.h"
#include "testkit/tls_server.h"
#include "testkit/tls_terms_offer.h"
#include "tlsterms/tls_terms.h"
#include "tls_server.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// The list every request gets until a caller sets its own: the system's TLS terms.
const char* const kDefaultCiphers = tlsterms::kCipherList.data();

// Works on two lifetimes: the certificates are made once for the suite and shared through static
// members, while each test gets a newly started manager and one allocated handle. Tests that need
// several requests allocate the same handle number again rather than taking new ones.
class HttpTls : public testing::Test {
protected:
    // googletest builds a new fixture object for each test, so what the suite shares has to be
    // static. The chain of && stops at the first certificate that fails, and SetUp() turns the
    // kept result into a failure of each test.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        ok_ = makeCertificate(file("server.pem"), file("server.key"), "server", true) &&
              makeCertificate(file("other.pem"), file("other.key"), "other", false) &&
              makeCertificate(file("client.pem"), file("client.key"), "client", false);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string file(const std::string& name) { return dir_->file(name); }

    void SetUp() override {
        ASSERT_TRUE(ok_) << "openssl req could not make the test certificates";
        ASSERT_EQ(HTTP_ManagerInit(4, 0), 0U);
        ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 20, 0, &handle), 0U);
    }
    // The system-verify switch takes no handle, so it would carry over into the next test. It is
    // reset here because a failed ASSERT leaves the test body before its own reset.
    void TearDown() override {
        HTTP_ManagerForcedUnInit();
        HTTP_SetSystemVerify(0);
    }
    // Looks the block up again at each call, so it follows the current value of handle and of the
    // global array.
    tagHTTP_SESSION_CB& block() { return g_pstHttpSessionCBHead[handle]; }

    // Sets the TLS mode and settings, builds a GET to the server and performs it; the libcurl result, or -1 when
    // the settings are refused.
    int get(int port, uint32_t mode, const HTTP_TLS_S& tls) {
        // The order matters: http_SetCurlTlsInfo() applies to pCurl what HTTP_SessionCBDupTLS()
        // stored in the block, so it comes last. The first refusal ends the chain. Since libcurl's
        // own codes are zero or positive, -1 lets a test tell refused settings from a transfer
        // that failed.
        if (HTTP_SessionCBDupTLS(handle, mode, &tls) != 0 || HTTP_SessionCBSetMethod(handle, "GET") != 0 ||
            HTTP_SessionCBDupUrl(handle, ("127.0.0.1:" + std::to_string(port) + "/").c_str()) != 0 ||
            http_SetCurlTlsInfo(&block()) != 0) {
            return -1;
        }
        // Bounds the whole transfer to 20 seconds, so a server that stops answering gives an error
        // code and not a hanging test.
        curl_easy_setopt(block().pCurl, CURLOPT_TIMEOUT, 20L);
        // Drops the body, which libcurl would otherwise write to stdout. Returning size * count
        // reports all bytes as taken; a different number would abort the transfer. The unary plus
        // makes the lambda a plain function pointer, which the variadic curl_easy_setopt() needs.
        curl_easy_setopt(block().pCurl, CURLOPT_WRITEFUNCTION,
                         +[](char*, size_t size, size_t count, void*) { return size * count; });
        return Adapt_Perform(block().pCurl);
    }

    static TempDir* dir_;
    // False until all three certificates exist.
    static bool ok_;
    uint32_t handle = 0;
};

TempDir* HttpTls::dir_ = nullptr;
bool HttpTls::ok_ = false;

// Checks the table of suites against OpenSSL itself: each name is set as the whole cipher list,
// and the suite OpenSSL then offers must carry the number in the table.
TEST(TlsTerms, EverySuiteNameIsOpensslsNameOfItsNumber) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    ASSERT_NE(context, nullptr);
    for (const tlsterms::Suite& suite : tlsterms::kSuites) {
        SCOPED_TRACE(suite.name);
        // Gives 1 only if the name selects at least one suite, so a misspelt name already stops
        // here.
        ASSERT_EQ(SSL_CTX_set_cipher_list(context.get(), suite.name), 1);
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
        // This list belongs to the caller, unlike the cipher objects in it, so only the stack is
        // freed below.
        STACK_OF(SSL_CIPHER)* ciphers = SSL_get1_supported_ciphers(ssl.get());
        bool found = false;
        for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
            const SSL_CIPHER* c = sk_SSL_CIPHER_value(ciphers, i);
            // SSL_CTX_set_cipher_list() does not touch the TLS 1.3 suites, which stay in the list
            // beside the one asked for and have to be passed over.
            if (SSL_CIPHER_get_version(c) != std::string("TLSv1.3")) {
                EXPECT_EQ(SSL_CIPHER_get_protocol_id(c), suite.id);
                // Without this flag a list holding nothing but TLS 1.3 suites would pass with no
                // number compared.
                found = true;
            }
        }
        sk_SSL_CIPHER_free(ciphers);
        EXPECT_TRUE(found);
    }
}

TEST_F(HttpTls, OfflineCipherListRules) {
    // The two lengths sit on either side of the limit: 1023 characters are stored whole, which
    // with the terminator takes 1024 bytes, and 1024 characters are refused.
    const std::string longest(1023, 'A');
    const std::string tooLong(1024, 'A');
    // A null or empty text succeeds and leaves the default. Suites without authentication or
    // encryption are refused when a list names them, yet "!aNULL" and "!eNULL" pass because they
    // exclude them.
    const struct {
        const char* text;
        uint32_t rc;
        const char* kept;
    } cases[] = {
        {nullptr, 0, kDefaultCiphers},
        {"", 0, kDefaultCiphers},
        {"ECDHE-RSA-AES128-GCM-SHA256:!aNULL:!eNULL", 0, "ECDHE-RSA-AES128-GCM-SHA256:!aNULL:!eNULL"},
        {"HIGH:aNULL", 3, kDefaultCiphers},
        {"ALL:eNULL", 3, kDefaultCiphers},
        {"NULL-SHA256", 3, kDefaultCiphers},
        {"ADH-AES128-SHA", 3, kDefaultCiphers},
        {"AECDH-AES128-SHA", 3, kDefaultCiphers},
        {"HIGH,anon", 3, kDefaultCiphers},
        {"COMPLEMENTOFALL", 3, kDefaultCiphers},
        {tooLong.c_str(), 3, kDefaultCiphers},
        {longest.c_str(), 0, longest.c_str()},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from null, hence the test; the cut at 40 characters
        // keeps the two long lists from flooding a failure message.
        SCOPED_TRACE(c.text != nullptr ? std::string(c.text).substr(0, 40) : "null");
        // Puts the default back before each case, so that no result depends on the list an earlier
        // case stored.
        std::snprintf(g_acCipherList, sizeof(g_acCipherList), "%s", kDefaultCiphers);
        EXPECT_EQ(HTTPMGR_setOfflineCipherList(c.text), c.rc);
        EXPECT_STREQ(g_acCipherList, c.kept);
    }
    // The last case leaves 1023 times 'A' in this global, which names no suite. Requests made
    // later in the same process must not find it there.
    std::snprintf(g_acCipherList, sizeof(g_acCipherList), "%s", kDefaultCiphers);
}

TEST_F(HttpTls, SettingsCheckedAtHandleCreation) {
    const std::string server = file("server.pem");
    const std::string key = file("server.key");
    const std::string missing = file("missing.pem");
    HTTP_TLS_S none{};
    // Read by position, the values are the CA path, the client certificate and its type, the key
    // and its type, one that stays null here, the host check and the cipher list.
    HTTP_TLS_S ca{server.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
    // A path with no file behind it is refused when the settings are given, before there is a
    // connection.
    HTTP_TLS_S noCa{missing.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr};
    HTTP_TLS_S noKeyType{nullptr, server.c_str(), "PEM", key.c_str(), nullptr, nullptr, 0, nullptr};
    HTTP_TLS_S noCertType{nullptr, server.c_str(), nullptr, key.c_str(), "PEM", nullptr, 0, nullptr};
    HTTP_TLS_S nullCiphers{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "aNULL:HIGH"};
    // The modes as these tests use them: 0 is plain, 1 is TLS with the server unverified, 2
    // verifies the server, 3 sends a client certificate without verifying, and 4 does both.
    const struct {
        const char* what;
        uint32_t mode;
        const HTTP_TLS_S* tls;
        uint32_t rc;
    } cases[] = {
        {"plain", 0, &none, 0},
        {"unverified", 1, &none, 0},
        {"verified without CA", 2, &none, 3},
        {"verified, CA file missing", 2, &noCa, 3},
        {"verified with CA", 2, &ca, 0},
        {"client cert, null key type", 3, &noKeyType, 3},
        {"client cert, null cert type", 3, &noCertType, 3},
        {"mode 4 without CA", 4, &noKeyType, 3},
        {"cipher list with null suites", 1, &nullCiphers, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HTTP_SessionCBDupTLS(handle, c.mode, c.tls), c.rc);
    }
    EXPECT_EQ(HTTP_SessionCBDupTLS(handle, 1, nullptr), HTTP_MGR_ERR_PARAM);
    // Frees the handle and takes the same number again, so the steps below begin with a newly
    // allocated handle and not with the settings the table left.
    HTTP_FreeSessionCB(handle);
    ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 20, 0, handle), 0U);
    // The switch counts twice: when the settings are given and when they are applied to the curl
    // handle. With it on, mode 2 passes both without a CA path; with it off again, the same stored
    // block is refused at the second.
    HTTP_SetSystemVerify(1);
    EXPECT_EQ(HTTP_SessionCBDupTLS(handle, 2, &none), 0U) << "the system's CAs need no path";
    EXPECT_EQ(block().enTlsMode, 2U);
    EXPECT_EQ(http_SetCurlTlsInfo(&block()), 0U);
    HTTP_SetSystemVerify(0);
    EXPECT_EQ(http_SetCurlTlsInfo(&block()), HTTP_MGR_ERR_PARAM) << "no CA path kept";
    HTTP_FreeSessionCB(handle);
    // A number that was freed has its own error, apart from the one for a number that is no
    // handle, such as 9999 in the peer check test.
    EXPECT_EQ(HTTP_SessionCBDupTLS(handle, 1, &none), HTTP_MGR_ERR_RELEASED);
}

// Shows that a folder's files are picked by ".pem" anywhere in the name, in either case, and that
// a picked file without a certificate is passed over while the folder still succeeds.
TEST_F(HttpTls, CaFolderLoadsNamesHoldingPem) {
    TempDir folder;
    const char* names[] = {"a.pem", "B.PEM", "c.pem.bak", "d.crt"};
    for (const char* name : names) {
        // The keys are named a.pem.k and so on, so most of them hold ".pem" as well; the count of
        // 3 below shows that they add nothing.
        ASSERT_TRUE(makeCertificate(folder.file(name), folder.file(std::string(name) + ".k"), name, false));
    }
    ASSERT_TRUE(writeFile(folder.file("e.pem"), "not a certificate"));
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    ASSERT_NE(context, nullptr);
    // Stands in for the curl handle, the callback's first argument. Here it only has to be
    // non-null; the last check passes null and gets 60.
    int dummy = 0;
    std::string path = folder.path();
    EXPECT_EQ(http_sslctxfun_CB(&dummy, context.get(), path.data()), 0);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get()))), 3)
        << "a.pem, B.PEM and c.pem.bak; not d.crt nor the broken e.pem";

    // A second context starts with an empty store, so the count of 1 is not mixed with the
    // folder's three certificates.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> single(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    std::string one = folder.file("a.pem");
    std::string broken = folder.file("e.pem");
    std::string nowhere = folder.file("nowhere");
    // data() of an empty string points to a terminator, so the callback is handed an empty path
    // and not a null one.
    std::string empty;
    EXPECT_EQ(http_sslctxfun_CB(&dummy, single.get(), one.data()), 0);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(single.get()))), 1);
    // Named directly, the file that the folder scan passed over is an error. A non-zero result
    // from this callback makes libcurl fail the transfer.
    EXPECT_EQ(http_sslctxfun_CB(&dummy, single.get(), broken.data()), 1);
    EXPECT_EQ(http_sslctxfun_CB(&dummy, single.get(), nowhere.data()), 1);
    EXPECT_EQ(http_sslctxfun_CB(&dummy, single.get(), empty.data()), 1);
    EXPECT_EQ(http_sslctxfun_CB(nullptr, single.get(), one.data()), 60);
}

// A CA file is one file whatever its name, as the HTTPS client takes it; a folder is still read for ".pem" files.
TEST_F(HttpTls, ACaFileOfAnyNameIsOneFile) {
    TempDir folder;
    ASSERT_TRUE(makeCertificate(folder.file("ca.crt"), folder.file("ca.key"), "ca", false));
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    int dummy = 0;
    // Inside a folder this name would be left out, like d.crt in the test above; given as the path
    // itself it has to load.
    std::string path = folder.file("ca.crt");
    EXPECT_EQ(http_sslctxfun_CB(&dummy, context.get(), path.data()), 0);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get()))), 1);
}

// What the check of the server's certificate was handed, and what it answers.
struct PeerCheck {
    int calls = 0;
    std::vector<uint8_t> seen;
    // Zero accepts the certificate, non-zero refuses it.
    int answer = 0;
    // Static, so that it fits a plain function pointer; the object comes back through user and
    // must outlive the requests it is set for.
    static int Check(const uint8_t sha256[32], void* user) {
        auto* self = static_cast<PeerCheck*>(user);
        ++self->calls;
        // Copies the digest, so nothing depends on the pointer after the call.
        self->seen.assign(sha256, sha256 + 32);
        return self->answer;
    }
};

// The SHA-256 of the first certificate of a PEM file's DER.
std::vector<uint8_t> Fingerprint(const std::string& pem) {
    std::vector<uint8_t> out(32);
    FILE* f = std::fopen(pem.c_str(), "r");
    X509* cert = f != nullptr ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f != nullptr) std::fclose(f);
    unsigned int n = 0;
    // A file that cannot be opened or parsed, or a failed digest, ends in an empty vector, which
    // the caller catches by asserting 32 bytes. X509_free() accepts the null left by the first
    // two.
    if (cert == nullptr || X509_digest(cert, EVP_sha256(), out.data(), &n) != 1) out.clear();
    X509_free(cert);
    return out;
}

// A handle's check of the server's certificate: handed the certificate's SHA-256 in the handshake, its refusal
// fails the request with libcurl's verification failure, unverified or after the CA file's verdict (which, when it
// refuses, leaves the check uncalled). Sessions are not resumed, so that every connection is checked.
TEST_F(HttpTls, APeerCheckDecidesInTheHandshake) {
    TlsServer server(file("server.pem"), file("server.key"), file("s_server_check.out"));
    ASSERT_NE(server.port(), 0) << "openssl s_server did not start";
    const std::vector<uint8_t> fingerprint = Fingerprint(file("server.pem"));
    ASSERT_EQ(fingerprint.size(), 32u);
    const std::string serverCa = file("server.pem");
    const std::string otherCa = file("other.pem");
    // The last column counts calls per connection; "other CA" has 0, as the chain is refused
    // before the check gets its turn.
    const struct {
        const char* what;
        uint32_t mode;
        const char* ca;
        int answer;
        int result;
        int calls;
    } cases[] = {
        {"unverified, accepted", 1, nullptr, 0, 0, 1},
        {"unverified, refused", 1, nullptr, 1, CURLE_PEER_FAILED_VERIFICATION, 1},
        {"CA file, accepted", 2, serverCa.c_str(), 0, 0, 1},
        {"CA file, refused", 2, serverCa.c_str(), 1, CURLE_PEER_FAILED_VERIFICATION, 1},
        {"other CA", 2, otherCa.c_str(), 0, CURLE_PEER_FAILED_VERIFICATION, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives outside the rounds, so its count adds up over both: 2 * 1 calls where the check is
        // reached, 2 * 0 where it is not.
        PeerCheck check;
        check.answer = c.answer;
        // A resumed session would skip the certificate on the second connection, and calls would
        // stay at 1.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 20, 0, handle), 0U);
            ASSERT_EQ(HTTP_SessionCBSetPeerCheck(handle, PeerCheck::Check, &check), 0U);
            HTTP_TLS_S tls{c.ca, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
            EXPECT_EQ(get(server.port(), c.mode, tls), c.result);
        }
        EXPECT_EQ(check.calls, 2 * c.calls) << "each connection is checked";
        if (c.calls != 0) {
            EXPECT_EQ(check.seen, fingerprint);
        }
    }
    EXPECT_EQ(HTTP_SessionCBSetPeerCheck(9999, PeerCheck::Check, nullptr), HTTP_MGR_ERR_HANDLE);
}

TEST_F(HttpTls, RequestsOverTls12) {
    TlsServer server(file("server.pem"), file("server.key"), file("s_server.out"));
    ASSERT_NE(server.port(), 0) << "openssl s_server did not start";
    const std::string serverCa = file("server.pem");
    const std::string otherCa = file("other.pem");
    TempDir folder;
    // The server's certificate serves as its own trust anchor, here copied into a folder and
    // elsewhere named as the CA file.
    ASSERT_TRUE(writeFile(folder.file("ca.pem"), velkaro::testkit::readFile(serverCa)));
    const std::string folderCa = folder.path();
    TempDir emptyFolder;
    const std::string noAnchors = emptyFolder.path();
    // This name holds ".pem" too, so the "CA folder" case meets an unparsable file beside the good
    // one and must still connect. The last case names the same file directly and must fail.
    ASSERT_TRUE(writeFile(folder.file("bad.crt.pem.txt"), "x"));
    const std::string brokenCa = folder.file("bad.crt.pem.txt");
    const struct {
        const char* what;
        uint32_t mode;
        const char* ca;
        uint32_t verifyHost;
        bool succeeds;
    } cases[] = {
        {"unverified", 1, nullptr, 0, true},
        {"CA file, host checked", 2, serverCa.c_str(), 1, true},
        {"CA folder", 2, folderCa.c_str(), 1, true},
        {"other CA", 2, otherCa.c_str(), 0, false},
        {"folder without anchors", 2, noAnchors.c_str(), 0, false},
        {"CA file that does not parse", 2, brokenCa.c_str(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 20, 0, handle), 0U);
        HTTP_TLS_S tls{c.ca, nullptr, nullptr, nullptr, nullptr, nullptr, c.verifyHost, nullptr};
        const int rc = get(server.port(), c.mode, tls);
        if (c.succeeds) {
            EXPECT_EQ(rc, 0);
        } else {
            // Greater than zero and not merely non-zero: the settings must be accepted and the
            // transfer itself fail, whereas -1 would mean that get() never reached the server.
            EXPECT_GT(rc, 0);
        }
    }
}

// A request that sets no TLS terms of its own meets a server that offers one suite or one version: it speaks
// what the system's terms allow, and nothing else.
TEST_F(HttpTls, ARequestThatSetsNoTermsGetsTheSystemsTerms) {
    EXPECT_STREQ(g_acCipherList, tlsterms::kCipherList.data());
    // Each server is limited to one choice, so the outcome shows whether the client offers it.
    // "@SECLEVEL=0" lets the server speak TLS 1.1, which newer OpenSSL releases block at their
    // default level, so the refusal is left to the client. The TLS 1.3 case passes no "-cipher",
    // an option that covers only older versions.
    const struct {
        const char* what;
        std::vector<std::string> offer;
        const char* version;
        bool connects;
    } cases[] = {
        {"forward secrecy with AEAD", {"-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, "-tls1_2", true},
        {"forward secrecy with ChaCha20", {"-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, "-tls1_2", true},
        {"static RSA with CBC, last in the terms", {"-cipher", "AES128-SHA"}, "-tls1_2", true},
        {"forward secrecy with CBC, outside the terms", {"-cipher", "ECDHE-RSA-AES128-SHA"}, "-tls1_2", false},
        {"TLS 1.3", {}, "-tls1_3", true},
        {"TLS 1.1, below the lowest version", {"-cipher", "AES128-SHA:@SECLEVEL=0"}, "-tls1_1", false},
    };
    // Gives each server an output file of its own.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TlsServer server(file("server.pem"), file("server.key"), file("s_server_terms" + std::to_string(n++) + ".out"),
                         c.offer, c.version);
        ASSERT_NE(server.port(), 0) << "openssl s_server did not start";
        ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 20, 0, handle), 0U);
        HTTP_TLS_S none{};
        // Mode 1 leaves the certificate unverified, so it cannot be the reason for a failure.
        const int rc = get(server.port(), 1, none);
        if (c.connects) {
            EXPECT_EQ(rc, 0);
        } else {
            EXPECT_GT(rc, 0);
        }
    }
}

// What the transport offers in its ClientHello, where the other clients of the system offer the same (the crash
// reporter's upload, the HTTPS client): TLS 1.2 and later and, below TLS 1.3, the system's suites in their order.
TEST_F(HttpTls, TheClientHelloOffersTheSystemsTlsTerms) {
    velkaro::testkit::TlsTestPki pki(dir_->path());
    // Not the TlsServer of the other tests, which runs openssl s_server: this one keeps the
    // ClientHello it received. The two share a name, so the namespace has to be written out.
    velkaro::testkit::TlsServer server(pki.issue("terms", {"localhost"}, {"127.0.0.1"}));
    HTTP_TLS_S none{};
    get(server.port(), 1, none);
    // The result of get() is left unchecked, since only the offer counts; the wait makes sure
    // there is a handshake to look at.
    ASSERT_TRUE(server.waitHandshakes(1));
    EXPECT_TRUE(velkaro::testkit::OffersTheTlsTerms(server.lastClientHello()));
}

TEST_F(HttpTls, ClientCertificateWhenTheServerAsksForOne) {
    const std::string client = file("client.pem");
    // With a capital V, s_server requires a client certificate and does not just ask for one.
    // "-CAfile" makes the client's certificate its own anchor, and "-verify_return_error" ends the
    // handshake on a failed verification, which s_server would otherwise let pass.
    TlsServer server(file("server.pem"), file("server.key"), file("s_server_client.out"),
                     {"-Verify", "1", "-CAfile", client, "-verify_return_error"});
    ASSERT_NE(server.port(), 0) << "openssl s_server did not start";
    const std::string serverCa = file("server.pem");
    const std::string key = file("client.key");
    HTTP_TLS_S withCert{serverCa.c_str(), client.c_str(), "PEM", key.c_str(), "PEM", nullptr, 1, nullptr};
    EXPECT_EQ(get(server.port(), 4, withCert), 0);
    ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 20, 0, handle), 0U);
    HTTP_TLS_S unverifiedWithCert{nullptr, client.c_str(), "PEM", key.c_str(), "PEM", nullptr, 0, nullptr};
    EXPECT_EQ(get(server.port(), 3, unverifiedWithCert), 0);
    ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 20, 0, handle), 0U);
    HTTP_TLS_S withoutCert{serverCa.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr};
    // The settings are fine for mode 2, so the failure comes from the server, which gets no client
    // certificate.
    EXPECT_GT(get(server.port(), 2, withoutCert), 0);
}

}  // namespace
