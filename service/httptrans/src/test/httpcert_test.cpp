// Certificate trust for callers with an OpenSSL context: the CA text table, PEM layout, certificate parsing, and
// the verification adapter in a real TLS handshake against `openssl s_server` on loopback.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "http_manager_internal.h"
#include "httptrans/http_cert.h"
#include "httptrans/http_manager.h"
#include "testkit/tempdir.h"
#include "tls_server.h"

namespace {

using velkaro::testkit::TempDir;

// A self-signed Ed25519 certificate (fixed signature size) whose subjectAltName carries a name of altLength
// characters, so the DER size can be steered.
X509* makeCert(size_t altLength) {
    // The certificate returned at the end belongs to the caller, who frees it with X509_free.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("t"), -1, -1, 0);
    // Using the subject as issuer as well is what makes the certificate self-issued; signing with
    // its own key below completes that.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    const std::string alt = "DNS:" + std::string(altLength, 'a');
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, alt.c_str());
    // The certificate takes a copy of the extension, so the original is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    // Signing comes last because the signature covers all the fields set above. The digest is null
    // because Ed25519 does its own hashing.
    X509_sign(cert, key, nullptr);
    EVP_PKEY_free(key);
    return cert;
}

// Given a null pointer, i2d_X509 allocates the buffer itself, and OPENSSL_free must release it.
// The string is built with an explicit length because DER may contain zero bytes.
std::string derOf(X509* cert) {
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    return out;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies the table into strings and frees what HTTP_GetCACerts handed out: each text first, then
// the array holding them. An error also gives an empty vector, so the result alone does not tell
// an empty table from a failed call.
std::vector<std::string> tableTexts() {
    char** texts = nullptr;
    uint32_t count = 0;
    std::vector<std::string> out;
    if (HTTP_GetCACerts(&texts, &count) == 0) {
        for (uint32_t i = 0; i < count; ++i) {
            out.emplace_back(texts[i]);
            std::free(texts[i]);
        }
        std::free(texts);
    }
    return out;
}

// The CA table and the verify callback are shared by the whole process, so they are reset around
// each test to keep one test's entries out of the next.
class HttpCert : public testing::Test {
protected:
    void SetUp() override { http_ClearCATable(); }
    void TearDown() override {
        http_ClearCATable();
        // Set directly because HTTP_RegisterVerifyCallback refuses null and so cannot remove a
        // callback.
        g_HttpVerifyCallbackFunc = nullptr;
    }
};

TEST_F(HttpCert, CaTableKeepsDistinctTextsNewestFirst) {
    char** texts = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(HTTP_GetCACerts(&texts, &count), HTTP_MGR_ERR_CA_TABLE);  // empty
    EXPECT_EQ(HTTP_GetCACerts(nullptr, &count), HTTP_MGR_ERR_PARAM);
    EXPECT_EQ(HTTP_GetCACerts(&texts, nullptr), HTTP_MGR_ERR_PARAM);
    EXPECT_EQ(HTTP_SetSystemTrustCAs(nullptr, 1), HTTP_MGR_ERR_PARAM);
    EXPECT_EQ(HTTP_AddCASession(nullptr), HTTP_MGR_ERR_PARAM);
    EXPECT_EQ(HTTP_CreateCASession(nullptr, 3), nullptr);

    // Five entries leave two in the table: the empty and the null text are skipped without an
    // error and the second "A" is a duplicate. As the newest comes first, the result is "B", "A".
    const char* first[] = {"A", "", "B", nullptr, "A"};
    EXPECT_EQ(HTTP_SetSystemTrustCAs(first, 5), 0U);
    EXPECT_EQ(tableTexts(), (std::vector<std::string>{"B", "A"}));

    // The probe is a separate object that is not in the table. Finding an entry for it shows that
    // the lookup compares texts, not addresses.
    tagCaSession* probe = HTTP_CreateCASession(reinterpret_cast<const uint8_t*>("B"), 1);
    ASSERT_NE(probe, nullptr);
    const tagCaSession* found = HTTP_FindCASession(probe);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(found->pucCA), "B");
    // Changing the probe's text in place makes the same lookup miss, and also makes it a new text
    // that can be added.
    probe->pucCA[0] = 'C';
    EXPECT_EQ(HTTP_FindCASession(probe), nullptr);
    EXPECT_EQ(HTTP_AddCASession(probe), 0U);  // the table takes it
    EXPECT_EQ(tableTexts(), (std::vector<std::string>{"C", "B", "A"}));
    // A prefix is not an equal text.
    const char* prefix[] = {"AB"};
    // "AB" begins with the stored "A". A comparison over the shorter length would call it a
    // duplicate and leave three entries instead of four.
    EXPECT_EQ(HTTP_SetSystemTrustCAs(prefix, 1), 0U);
    EXPECT_EQ(tableTexts().size(), 4U);
}

TEST_F(HttpCert, CaTableRefusesTheTextAfterTheLimit) {
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < HTTP_CA_TABLE_MAX; ++i) {
        texts.push_back("ca-" + std::to_string(i));
    }
    // Pointers are collected only once texts has stopped growing. Growth moves the strings, and a
    // short string holds its characters inside itself, so earlier pointers would dangle.
    std::vector<const char*> pointers;
    for (const auto& t : texts) {
        pointers.push_back(t.c_str());
    }
    ASSERT_EQ(HTTP_SetSystemTrustCAs(pointers.data(), static_cast<uint32_t>(pointers.size())), 0U);
    // A duplicate is still accepted when full; a new text is refused and the earlier ones stay.
    const char* again[] = {"ca-7", "ca-new", "ca-other"};
    // "ca-7" is already in the table and passes; "ca-new" needs a free place and makes the call
    // fail.
    EXPECT_EQ(HTTP_SetSystemTrustCAs(again, 3), HTTP_MGR_ERR_CA_TABLE);
    const auto now = tableTexts();
    ASSERT_EQ(now.size(), HTTP_CA_TABLE_MAX);
    // The last text added stands first, so a full table runs from "ca-1023" down to "ca-0".
    EXPECT_EQ(now.front(), "ca-1023");
    EXPECT_EQ(now.back(), "ca-0");
}

TEST_F(HttpCert, Base64OfBytes) {
    const struct {
        const char* in;
        // The lengths cover each remainder by three: one byte left over gives "==", two give "=",
        // none gives no padding. Empty input gives an empty allocated text, not null.
        const char* out;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char* text = Tools_String_Code_Base64(reinterpret_cast<const uint8_t*>(c.in),
                                              static_cast<uint32_t>(std::strlen(c.in)));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.out);
        std::free(text);
    }
    EXPECT_EQ(Tools_String_Code_Base64(nullptr, 3), nullptr);
}

TEST_F(HttpCert, PemLayoutOfAThousandByteCertificate) {
    X509* cert = nullptr;
    // Lengthens the alternative name step by step until the DER form is exactly 1000 bytes. The
    // size can jump by more than one when a DER length field itself grows, so a hit is checked for
    // after the loop.
    for (size_t alt = 1; alt < 900 && cert == nullptr; ++alt) {
        X509* candidate = makeCert(alt);
        if (derOf(candidate).size() == 1000) {
            // Only the matching candidate is kept, and freed at the end of the test; the others
            // are freed at once.
            cert = candidate;
        } else {
            X509_free(candidate);
        }
    }
    ASSERT_NE(cert, nullptr) << "no certificate of 1,000 DER bytes could be made";
    char* pem = nullptr;
    ASSERT_EQ(HTTP_Cert_i2p_X509(cert, &pem), 1);
    const std::string text(pem);
    const std::string begin = "-----BEGIN CERTIFICATE-----\r\n";
    // The expected text ends with a lone carriage return after the END line, while the lines
    // before it end with "\r\n".
    const std::string end = "-----END CERTIFICATE-----\r";
    ASSERT_EQ(text.substr(0, begin.size()), begin);
    ASSERT_EQ(text.substr(text.size() - end.size()), end);
    const std::string body = text.substr(begin.size(), text.size() - begin.size() - end.size());
    std::vector<std::string> lines;
    // Cuts the body at each "\r\n" and steps over both characters. The last Base64 line needs its
    // line end too, or the assertion fails.
    for (size_t at = 0; at < body.size();) {
        const size_t crlf = body.find("\r\n", at);
        ASSERT_NE(crlf, std::string::npos);
        lines.push_back(body.substr(at, crlf - at));
        at = crlf + 2;
    }
    ASSERT_EQ(lines.size(), 21U);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(lines[i].size(), 64U) << i;
    }
    EXPECT_EQ(lines[20].size(), 56U);
    // The text reads back as the same certificate.
    X509* back = HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t*>(pem),
                                                 static_cast<uint32_t>(text.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(derOf(back), derOf(cert));
    X509_free(back);
    std::free(pem);
    X509_free(cert);

    EXPECT_EQ(HTTP_Cert_i2p_X509(nullptr, &pem), 0);
}

TEST_F(HttpCert, CertificateFromDerOrPem) {
    X509* cert = makeCert(10);
    const std::string der = derOf(cert);
    X509* fromDer = HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t*>(der.data()),
                                                    static_cast<uint32_t>(der.size()));
    ASSERT_NE(fromDer, nullptr);
    EXPECT_EQ(derOf(fromDer), der);
    X509_free(fromDer);
    const char junk[] = "not a certificate";
    // The size is given without the terminating zero, so the parser sees just the visible text.
    EXPECT_EQ(HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t*>(junk), sizeof(junk) - 1), nullptr);
    EXPECT_EQ(HTTP_Cert_X509_CreateFromBuffer(nullptr, 5), nullptr);
    // Cut DER does not parse either way.
    EXPECT_EQ(HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t*>(der.data()), 100), nullptr);

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    EXPECT_EQ(HTTP_Cert_AddCertToSslctx(context, reinterpret_cast<const uint8_t*>(der.data()),
                                        static_cast<uint32_t>(der.size())),
              1);
    EXPECT_EQ(HTTP_Cert_AddCertToSslctx(context, reinterpret_cast<const uint8_t*>(junk), sizeof(junk) - 1), 0);
    EXPECT_EQ(HTTP_Cert_AddCertToSslctx(nullptr, reinterpret_cast<const uint8_t*>(der.data()), 10), 0);
    // Only the first of the three calls may leave something in the store; the junk and the null
    // context must add nothing.
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context))), 1);
    SSL_CTX_free(context);
    X509_free(cert);
}

TEST_F(HttpCert, VerifyCallbackRegistration) {
    EXPECT_EQ(HTTP_RegisterVerifyCallback(nullptr), HTTP_MGR_ERR_PARAM);
    EXPECT_EQ(g_HttpVerifyCallbackFunc, nullptr);
    // A store context with nothing under verification is refused before any callback.
    X509_STORE_CTX* storeContext = X509_STORE_CTX_new();
    EXPECT_EQ(HTTP_iOS_ssl_app_verify_callback(storeContext, nullptr), 0);
    char** a = nullptr;
    int n = 0;
    EXPECT_EQ(HTTP_Cert_ParseX509StoreCtx(storeContext, &a, &n, nullptr, &n), 0);
    X509_STORE_CTX_free(storeContext);
}

// What the registered callback saw during the handshake.
struct Seen {
    int calls = 0;
    std::vector<std::string> untrusted;
    std::vector<std::string> issuers;
    void* user = nullptr;
    // Returned by recordingVerify as its verdict: 1 accepts the server, 0 refuses it. A test sets
    // it before calling get, and the default refuses.
    int answer = 0;
};
// Global so that both the plain callback function and the test body can reach it;
// HttpCertTls::SetUp clears it.
Seen g_seen;

// Copies the texts into strings, so the test can examine them after the handshake without
// depending on how long the arrays live.
int recordingVerify(char** untrusted, int untrustedCount, char** issuers, int issuerCount, void* user) {
    ++g_seen.calls;
    g_seen.untrusted.assign(untrusted, untrusted + untrustedCount);
    g_seen.issuers.assign(issuers, issuers + issuerCount);
    g_seen.user = user;
    return g_seen.answer;
}

// libcurl calls this with the SSL_CTX of the connection being set up. The CA table is loaded into
// that context and the adapter installed as its verifier. The user pointer travels from
// CURLOPT_SSL_CTX_DATA through here to the registered callback. A result other than CURLE_OK would
// fail the transfer.
CURLcode installAdapter(CURL*, void* context, void* user) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    HTTP_Android_AddTrustCAs(ctx);
    HTTP_SSL_CTX_set_cert_verify_callback(ctx, HTTP_iOS_ssl_app_verify_callback, user);
    return CURLE_OK;
}

// Runs real handshakes. The key and certificate are made once for the suite, while the manager, CA
// table and record are fresh for each test.
class HttpCertTls : public HttpCert {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // The outcome is only stored here; SetUp asserts it, so each test that needs the
        // certificate reports the failure.
        ok_ = makeCertificate(dir_->file("server.pem"), dir_->file("server.key"), "server", true);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        HttpCert::SetUp();
        ASSERT_TRUE(ok_) << "openssl req could not make the test certificate";
        ASSERT_EQ(HTTP_ManagerInit(1, 0), 0U);
        g_seen = Seen();
    }
    void TearDown() override {
        HTTP_ManagerForcedUnInit();
        HttpCert::TearDown();
    }
    // A GET through a context carrying the adapter; libcurl's result.
    CURLcode get(int port) {
        CURL* curl = curl_easy_init();
        const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        // Peer verification stays on, so a refusal by the verifier fails the handshake; the host
        // name check is off, so the name plays no part in the result.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &installAdapter);
        // Only the address of kUser matters: the test checks that this same pointer reaches the
        // callback.
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &kUser);
        // Discards the body, which libcurl would otherwise write to standard output.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                         +[](char*, size_t size, size_t count, void*) { return size * count; });
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        return rc;
    }
    static TempDir* dir_;
    static bool ok_;
    static int kUser;
};

TempDir* HttpCertTls::dir_ = nullptr;
bool HttpCertTls::ok_ = false;
int HttpCertTls::kUser = 42;

TEST_F(HttpCertTls, RegisteredCallbackDecidesWithTheChainAndTheTableAsPem) {
    TlsServer server(dir_->file("server.pem"), dir_->file("server.key"), dir_->file("s_server.out"));
    ASSERT_NE(server.port(), 0) << "openssl s_server did not start";
    const std::string serverPem = readAll(dir_->file("server.pem"));
    // The server's self-signed certificate doubles as the table's CA, so the test can look for one
    // known certificate in both lists.
    const char* cas[] = {serverPem.c_str()};
    ASSERT_EQ(HTTP_SetSystemTrustCAs(cas, 1), 0U);

    // Without a callback the adapter refuses.
    EXPECT_NE(get(server.port()), CURLE_OK);
    EXPECT_EQ(g_seen.calls, 0);

    ASSERT_EQ(HTTP_RegisterVerifyCallback(&recordingVerify), 0U);
    g_seen.answer = 1;
    EXPECT_EQ(get(server.port()), CURLE_OK);
    ASSERT_GE(g_seen.calls, 1);
    EXPECT_EQ(g_seen.user, &kUser);
    ASSERT_EQ(g_seen.untrusted.size(), 1U);
    // The chain's PEM and the table's issuer are the server's certificate.
    X509* fromFile = HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t*>(serverPem.data()),
                                                     static_cast<uint32_t>(serverPem.size()));
    X509* fromChain = HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t*>(g_seen.untrusted[0].data()),
                                                      static_cast<uint32_t>(g_seen.untrusted[0].size()));
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromChain, nullptr);
    // Compared as DER because the same certificate can have PEM texts that differ in their line
    // ends.
    EXPECT_EQ(derOf(fromChain), derOf(fromFile));
    bool issuerFound = false;
    // Searches for the certificate instead of comparing the whole list, so further issuers do no
    // harm. The null check must come before derOf, while X509_free accepts null.
    for (const auto& text : g_seen.issuers) {
        X509* issuer =
            HTTP_Cert_X509_CreateFromBuffer(reinterpret_cast<const uint8_t*>(text.data()),
                                            static_cast<uint32_t>(text.size()));
        issuerFound = issuerFound || (issuer != nullptr && derOf(issuer) == derOf(fromFile));
        X509_free(issuer);
    }
    EXPECT_TRUE(issuerFound);
    X509_free(fromFile);
    X509_free(fromChain);

    g_seen.answer = 0;
    // Server, chain and table are unchanged; only the callback's answer differs, so the refusal
    // comes from it.
    EXPECT_NE(get(server.port()), CURLE_OK);
}

// Cleanup reports 0 when there is nothing set up, so it does so both before setup and on the
// second call after it.
TEST(HttpSslThreads, CleanupWithoutSetupAndLockingCallbacks) {
    EXPECT_EQ(ssl_thread_cleanup(), 0);
    EXPECT_EQ(ssl_thread_setup(), 1);
    // Mode 1 locks and mode 0 unlocks the same index; the pair must balance before cleanup.
    locking_function(1, 0, __FILE__, __LINE__);
    locking_function(0, 0, __FILE__, __LINE__);
    locking_function(1, 100000, __FILE__, __LINE__);  // out of range: ignored
    // The id is that of the calling thread, so the comparison has to be made on this same thread.
    EXPECT_EQ(id_function(), static_cast<unsigned long>(pthread_self()));
    EXPECT_EQ(ssl_thread_cleanup(), 1);
    EXPECT_EQ(ssl_thread_cleanup(), 0);
}

}  // namespace
