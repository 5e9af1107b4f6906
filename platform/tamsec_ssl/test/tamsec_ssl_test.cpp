// The TLS library against the loopback TLS server of testkit: real handshakes over real sockets.
#include "tamsec_ssl/tamsec_ssl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sec_list.h"
#include "sec_pki_file.h"
#include "tamsec_osal.h"
#include "testkit/http_server.h"
#include "testkit/tempdir.h"
#include "testkit/tls_server.h"

// Whether this machine's OpenSSL lets a client offer the suite (OpenSSL's name) at all (openssl_probe.cpp).
bool OpenSslOffers(const char* name);

namespace {

using velkaro::testkit::HttpConnection;
using velkaro::testkit::HttpServer;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsServer;
using velkaro::testkit::TlsServerOptions;
using velkaro::testkit::TlsTestPki;

constexpr int kTls12 = 0x0303;

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

void waitFor(int fd, short events) {
    pollfd pfd{fd, events, 0};
    ::poll(&pfd, 1, 5000);
}

// Adds the first certificate of a CA file to the context's store; the add result.
int addCa(TAMSEC_SSL_CTX_S* ctx, const std::string& path, uint32_t type) {
    SEC_List_S* list = nullptr;
    if (SEC_PKI_readCertFromFile(path.c_str(), type, nullptr, 0, &list) != 0) {
        return -100;
    }
    X509_CERT_EXTENDED_S* copy = X509_createCertExtnd(static_cast<X509_CERT_S*>(SEC_LIST_first(list)));
    SEC_LIST_deleteAll(list, reinterpret_cast<SEC_LIST_FREE_FUNC>(X509_freeCert));
    tamsec_free(list);
    if (copy == nullptr) {
        return -101;
    }
    const int result = X509_storeAddCert(SSL_ctxGetCertStore(ctx), copy);
    X509_freeCertExtended(copy);
    return result;
}

struct CtxDeleter {
    void operator()(TAMSEC_SSL_CTX_S* ctx) const { SSL_ctxFree(ctx); }
};
using Ctx = std::unique_ptr<TAMSEC_SSL_CTX_S, CtxDeleter>;

// A client connection on its own non-blocking socket.
struct Client {
    int fd = -1;
    TAMSEC_SSL_S* ssl = nullptr;
    int lastConnect = 0;
    int error = 0;

    Client(TAMSEC_SSL_CTX_S* ctx, int port) {
        fd = connectTo(port);
        ssl = TAMSEC_SSL_new(ctx);
        EXPECT_EQ(1, SSL_setSockId(ssl, fd));
    }
    ~Client() {
        TAMSEC_SSL_free(ssl);
        ::close(fd);
    }
    // Drives the handshake to its end; true when it completed.
    bool handshake() {
        while (TAMSEC_SSL_state(ssl) != TAMSEC_SSL_ST_OK) {
            lastConnect = TAMSEC_SSL_connect(ssl);
            if (lastConnect > 0) {
                continue;
            }
            error = SSL_getError(ssl, lastConnect);
            if (error == TAMSEC_SSL_ERROR_WANT_READ || error == TAMSEC_SSL_ERROR_WANT_WRITE) {
                waitFor(fd, error == TAMSEC_SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
                continue;
            }
            return false;
        }
        return true;
    }
    // Reads exactly length bytes (or fails the test).
    std::string readAll(size_t length) {
        std::string out;
        char buffer[4096];
        while (out.size() < length) {
            const int count = TAMSEC_SSL_read(ssl, buffer, sizeof buffer);
            if (count > 0) {
                out.append(buffer, static_cast<size_t>(count));
                continue;
            }
            const int e = SSL_getError(ssl, count);
            if (e != TAMSEC_SSL_ERROR_WANT_READ) {
                ADD_FAILURE() << "read error " << e;
                break;
            }
            waitFor(fd, POLLIN);
        }
        return out;
    }
};

class TamsecSsl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(1, SSL_libraryInit());
        dir_ = new TempDir;
        pki_ = new TlsTestPki(dir_->path());
        server_ = new TlsIdentity(pki_->issue("server", {"tls.test", "localhost"}, {"127.0.0.1"}));
    }
    static void TearDownTestSuite() {
        delete server_;
        delete pki_;
        delete dir_;
    }

    // A context with the trusted CA in its store and the verify mode.
    static Ctx makeCtx(int mode) {
        Ctx ctx(SSL_ctxNew(SSL_clientMethod()));
        EXPECT_NE(nullptr, ctx);
        EXPECT_EQ(1, addCa(ctx.get(), pki_->caPem(), SEC_PKI_FILETYPE_PEM));
        EXPECT_EQ(1, SSL_ctxSetVerify(ctx.get(), mode, nullptr));
        return ctx;
    }

    static TempDir* dir_;
    static TlsTestPki* pki_;
    static TlsIdentity* server_;
};

TempDir* TamsecSsl::dir_ = nullptr;
TlsTestPki* TamsecSsl::pki_ = nullptr;
TlsIdentity* TamsecSsl::server_ = nullptr;

TEST_F(TamsecSsl, TrustedServerWithNameHandshakesSendsSniAndEchoes) {
    TlsServer server(*server_);
    Ctx ctx = makeCtx(1);
    Client client(ctx.get(), server.port());
    ASSERT_EQ(1, SSL_setServerName(client.ssl, "tls.test"));
    ASSERT_EQ(1, SSL_setVerifyName(client.ssl, "tls.test"));
    EXPECT_EQ(1, TAMSEC_SSL_state(client.ssl));
    ASSERT_TRUE(client.handshake());
    EXPECT_EQ(1, client.lastConnect);
    EXPECT_EQ(0, SSL_getVerifyResult(client.ssl));
    EXPECT_EQ(0u, SSL_getLastError());
    ASSERT_TRUE(server.waitHandshakes(1));
    EXPECT_EQ("tls.test", server.lastServerName());
    EXPECT_STREQ("TLSv1.3", SSL_getVersionName(client.ssl));

    const std::string text = "hello over tls";
    ASSERT_EQ(static_cast<int>(text.size()), TAMSEC_SSL_write(client.ssl, text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(text, client.readAll(text.size()));

    X509_CERT_EXTENDED_S* peer = SSL_getPeerCertificate(client.ssl);
    ASSERT_NE(nullptr, peer);
    EXPECT_NE(nullptr, peer->pstCert);
    EXPECT_NE(nullptr, peer->pstCert->tbsCertificate);
    X509_freeCertExtended(peer);
    EXPECT_GE(TAMSEC_SSL_shutdown(client.ssl), 0);
}

struct VerifyCase {
    const char* label;
    int mode;
    bool otherCa;
    const char* name;  // checked name, null for none
    bool completes;
    long verifyResult;  // when it fails
};

class TamsecSslVerify : public TamsecSsl, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(TamsecSslVerify, ChainAndNameChecks) {
    const VerifyCase& row = GetParam();
    TlsIdentity identity = row.otherCa ? pki_->issue("stranger", {"tls.test"}, {"127.0.0.1"}, true) : *server_;
    TlsServer server(identity);
    Ctx ctx = makeCtx(row.mode);
    Client client(ctx.get(), server.port());
    if (row.name != nullptr) {
        ASSERT_EQ(1, SSL_setVerifyName(client.ssl, row.name));
    }
    EXPECT_EQ(row.completes, client.handshake());
    if (!row.completes) {
        EXPECT_EQ(TAMSEC_SSL_ERROR_SSL, client.error);
        EXPECT_EQ(row.verifyResult, SSL_getVerifyResult(client.ssl));
        EXPECT_NE(0u, SSL_getLastError());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TamsecSslVerify,
    ::testing::Values(VerifyCase{"trusted_by_address", 1, false, "127.0.0.1", true, 0},
                      VerifyCase{"trusted_no_name", 1, false, nullptr, true, 0},
                      VerifyCase{"untrusted", 1, true, nullptr, false, 19},
                      VerifyCase{"wrong_name", 1, false, "other.test", false, 62},
                      VerifyCase{"wrong_address", 1, false, "127.0.0.2", false, 64},
                      VerifyCase{"mode0_untrusted", 0, true, nullptr, true, 0},
                      VerifyCase{"mode0_wrong_name", 0, false, "other.test", true, 0},
                      VerifyCase{"mode0_wrong_address", 0, false, "127.0.0.2", true, 0}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.label); });

TEST_F(TamsecSsl, OptionWordChoosesVersions) {
    struct Row {
        long options;
        int serverMax;
        bool completes;
        const char* version;
    };
    const Row rows[] = {
        {0x07000000, 0, true, "TLSv1.3"},          // TLS 1.1 and 1.2 allowed: 1.2 brings 1.3
        {0x07000000, kTls12, true, "TLSv1.2"},     // a TLS 1.2 server
        {0x87000000, kTls12, true, "TLSv1.2"},     // TLS 1.2 only
        {0x83000400, 0, false, ""},                // TLS 1.0 only: refused by the system's policy
        {0x87000400, 0, false, ""},                // nothing allowed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        TlsServerOptions options;
        options.maxVersion = row.serverMax;
        TlsServer server(*server_, options);
        Ctx ctx = makeCtx(1);
        EXPECT_EQ(row.options, SSL_ctxCtrl(ctx.get(), TAMSEC_SSL_CTRL_OPTIONS, row.options, nullptr));
        Client client(ctx.get(), server.port());
        EXPECT_EQ(row.completes, client.handshake());
        EXPECT_STREQ(row.version, SSL_getVersionName(client.ssl));
    }
}

TEST_F(TamsecSsl, EnableTls12ClearsItsBitAndOtherCommandsAreRefused) {
    TlsServer server(*server_);
    Ctx ctx = makeCtx(1);
    EXPECT_EQ(0x87000400, SSL_ctxCtrl(ctx.get(), 32, 0x87000400, nullptr));
    EXPECT_EQ(0, SSL_ctxCtrl(ctx.get(), 33, 0, nullptr));
    TAMSEC_SSL_ctxEnableTLS12(ctx.get());
    Client client(ctx.get(), server.port());
    EXPECT_TRUE(client.handshake());
}

TEST_F(TamsecSsl, CipherIdentifiersMapInTheCallersOrder) {
    struct Row {
        std::vector<uint32_t> list;
        int setResult;
        bool completes;
        uint32_t negotiated;
    };
    const bool dheRsa = OpenSslOffers("DHE-RSA-AES128-SHA");
    const bool dheDss = OpenSslOffers("DHE-DSS-AES256-SHA");
    const Row rows[] = {
        {{0x0300002F}, 1, true, 0x0300002F},               // TLS_RSA_WITH_AES_128_CBC_SHA
        // TLS_DHE_RSA_WITH_AES_128_CBC_SHA, where this OpenSSL offers it; else left out, the list empty.
        {{0x03000033}, dheRsa ? 1 : 0, dheRsa, dheRsa ? 0x03000033u : 0u},
        {{0x03000033, 0x0300002F}, 1, true, dheRsa ? 0x03000033u : 0x0300002Fu},
        {{0x03000035}, 1, true, 0x03000035},               // TLS_RSA_WITH_AES_256_CBC_SHA
        {{0x03000038}, dheDss ? 1 : 0, false, 0},          // DHE_DSS: no DSS server here
        {{0x0300C02F}, 1, true, 0x0300C02F},               // ECDHE_RSA_WITH_AES_128_GCM_SHA256
        {{0x03000035, 0x0300002F}, 1, true, 0x03000035},   // the caller's first choice wins
        {{0x0300002F, 0x03000035}, 1, true, 0x0300002F},
        {{0x03000005}, 0, false, 0},                       // RC4: not offered any more
        {{0x03000004, 0x0300FFFF, 0x04000035}, 0, false, 0},  // unknown and foreign identifiers
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.list));
        TlsServerOptions options;
        options.maxVersion = kTls12;
        options.ciphers = "ALL";
        TlsServer server(*server_, options);
        Ctx ctx = makeCtx(1);
        EXPECT_EQ(row.setResult,
                  SSL_ctxSetCipherList(ctx.get(), row.list.data(), static_cast<uint32_t>(row.list.size())));
        if (row.setResult == 0) {
            continue;
        }
        SSL_ctxCtrl(ctx.get(), 32, 0x87000000, nullptr);  // TLS 1.2 only, where the list applies
        Client client(ctx.get(), server.port());
        EXPECT_EQ(row.completes, client.handshake());
        EXPECT_EQ(row.negotiated, SSL_getCipherId(client.ssl));
    }
}

TEST_F(TamsecSsl, Tls13SuitesGoToTls13) {
    TlsServer server(*server_);
    Ctx ctx = makeCtx(1);
    const uint32_t suites[] = {0x03001302};  // TLS_AES_256_GCM_SHA384
    ASSERT_EQ(1, SSL_ctxSetCipherList(ctx.get(), suites, 1));
    Client client(ctx.get(), server.port());
    ASSERT_TRUE(client.handshake());
    EXPECT_EQ(0x03001302u, SSL_getCipherId(client.ssl));
    EXPECT_STREQ("TLSv1.3", SSL_getVersionName(client.ssl));
}

TEST_F(TamsecSsl, StoreTellsADuplicateFromANewCertificate) {
    Ctx ctx(SSL_ctxNew(SSL_clientMethod()));
    EXPECT_EQ(1, addCa(ctx.get(), pki_->caDer(), SEC_PKI_FILETYPE_ASN1));
    EXPECT_EQ(-1, addCa(ctx.get(), pki_->caPem(), SEC_PKI_FILETYPE_PEM));
    EXPECT_EQ(1, addCa(ctx.get(), pki_->otherCaPem(), SEC_PKI_FILETYPE_PEM));
    EXPECT_EQ(0, X509_storeAddCert(nullptr, nullptr));
    EXPECT_EQ(0, X509_storeAddCert(SSL_ctxGetCertStore(ctx.get()), nullptr));
    EXPECT_EQ(nullptr, X509_createCertExtnd(nullptr));
}

TEST_F(TamsecSsl, PartialWritesAndMovingBuffers) {
    TlsServerOptions options;
    options.pauseReading = true;
    TlsServer server(*server_, options);
    Ctx ctx = makeCtx(1);
    Client client(ctx.get(), server.port());
    int small = 4096;
    ::setsockopt(client.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ASSERT_TRUE(client.handshake());

    const std::string data(4 << 20, 'v');
    size_t sent = 0;
    bool sawPartial = false;
    bool sawWantWrite = false;
    while (sent < data.size()) {
        // A fresh copy each time: a repeated write may come from another buffer.
        std::string chunk = data.substr(sent, 256 * 1024);
        const int count = TAMSEC_SSL_write(client.ssl, chunk.data(), static_cast<int>(chunk.size()));
        if (count > 0) {
            sawPartial = sawPartial || static_cast<size_t>(count) < chunk.size();
            sent += static_cast<size_t>(count);
            continue;
        }
        ASSERT_EQ(TAMSEC_SSL_ERROR_WANT_WRITE, SSL_getError(client.ssl, count));
        if (!sawWantWrite) {
            sawWantWrite = true;
            server.resumeReading();
        }
        waitFor(client.fd, POLLOUT);
    }
    EXPECT_TRUE(sawWantWrite);
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(server.waitReceived(data.size()));
}

TEST_F(TamsecSsl, PeekAndPendingShowWaitingData) {
    TlsServerOptions options;
    options.greeting = "hello world";
    options.maxVersion = kTls12;
    TlsServer server(*server_, options);
    Ctx ctx = makeCtx(1);
    Client client(ctx.get(), server.port());
    ASSERT_TRUE(client.handshake());
    char buffer[1024];
    int count = 0;
    for (int i = 0; i < 100 && count <= 0; ++i) {
        waitFor(client.fd, POLLIN);
        count = TAMSEC_SSL_peek(client.ssl, buffer, sizeof buffer);
    }
    ASSERT_EQ(11, count);
    EXPECT_EQ(11, TAMSEC_SSL_pending(client.ssl));
    ASSERT_EQ(5, TAMSEC_SSL_read(client.ssl, buffer, 5));
    EXPECT_EQ(6, TAMSEC_SSL_pending(client.ssl));
    EXPECT_EQ(" world", client.readAll(6));
    EXPECT_EQ(0, TAMSEC_SSL_pending(client.ssl));
    EXPECT_EQ(-1, TAMSEC_SSL_peek(client.ssl, buffer, sizeof buffer));
    EXPECT_EQ(TAMSEC_SSL_ERROR_WANT_READ, SSL_getError(client.ssl, -1));
}

TEST_F(TamsecSsl, PeerCloseReadsAsZeroReturn) {
    TlsServerOptions options;
    options.maxVersion = kTls12;
    auto server = std::make_unique<TlsServer>(*server_, options);
    Ctx ctx = makeCtx(1);
    Client client(ctx.get(), server->port());
    ASSERT_TRUE(client.handshake());
    server.reset();  // closes with a close alert
    char buffer[16];
    int count = -1;
    for (int i = 0; i < 100; ++i) {
        count = TAMSEC_SSL_read(client.ssl, buffer, sizeof buffer);
        if (count == 0 || SSL_getError(client.ssl, count) != TAMSEC_SSL_ERROR_WANT_READ) {
            break;
        }
        waitFor(client.fd, POLLIN);
    }
    EXPECT_EQ(0, count);
    EXPECT_EQ(TAMSEC_SSL_ERROR_ZERO_RETURN, SSL_getError(client.ssl, count));
}

// A stream that ends without the close alert is told apart from the peer's close and from other failures.
TEST_F(TamsecSsl, EndWithoutCloseAlertReadsAsEof) {
    HttpServer server(
        [](HttpConnection& c) {
            ::shutdown(c.fd(), SHUT_WR);
            c.waitPeerClosed();
        },
        server_);
    Ctx ctx = makeCtx(1);
    Client client(ctx.get(), server.port());
    ASSERT_TRUE(client.handshake());
    char buffer[16];
    int count = 1;
    int error = TAMSEC_SSL_ERROR_WANT_READ;
    for (int i = 0; i < 100 && error == TAMSEC_SSL_ERROR_WANT_READ; ++i) {
        waitFor(client.fd, POLLIN);
        count = TAMSEC_SSL_read(client.ssl, buffer, sizeof buffer);
        error = SSL_getError(client.ssl, count);
    }
    EXPECT_LE(count, 0);
    EXPECT_EQ(TAMSEC_SSL_ERROR_EOF, error);
}

TEST_F(TamsecSsl, SessionOfAnEarlierConnectionIsResumed) {
    TlsServerOptions options;
    options.maxVersion = kTls12;
    TlsServer server(*server_, options);
    Ctx ctx = makeCtx(1);
    TAMSEC_SSL_SESSION_S* session = nullptr;
    {
        Client first(ctx.get(), server.port());
        ASSERT_TRUE(first.handshake());
        EXPECT_EQ(0, SSL_sessionReused(first.ssl));
        session = SSL_getSession(first.ssl);
        ASSERT_NE(nullptr, session);
        ASSERT_EQ(1, SSL_sessionUpRef(session));
        TAMSEC_SSL_shutdown(first.ssl);
    }
    Client second(ctx.get(), server.port());
    ASSERT_EQ(1, SSL_setSession(second.ssl, session));
    SSL_sessionFree(session);
    ASSERT_TRUE(second.handshake());
    EXPECT_EQ(1, SSL_sessionReused(second.ssl));
    ASSERT_TRUE(server.waitHandshakes(2));
    EXPECT_EQ(1, server.resumed());
}

TEST_F(TamsecSsl, CertificateOurDecoderRefusesGivesNoPeerCertificate) {
    TlsServer server(pki_->issue("odd", {"tls.test"}, {"127.0.0.1"}, false, true));
    Ctx ctx = makeCtx(1);
    Client client(ctx.get(), server.port());
    ASSERT_TRUE(client.handshake());
    EXPECT_EQ(nullptr, SSL_getPeerCertificate(client.ssl));
}

TEST_F(TamsecSsl, ClientCertificateAndKeyFiles) {
    Ctx ctx(SSL_ctxNew(SSL_clientMethod()));
    EXPECT_EQ(-1, SSL_ctxUseCertificateChainFile(ctx.get(), nullptr));
    EXPECT_EQ(0, SSL_ctxUseCertificateChainFile(ctx.get(), dir_->file("missing.pem").c_str()));
    EXPECT_EQ(1, SSL_ctxUseCertificateChainFile(ctx.get(), server_->certFile.c_str()));
    EXPECT_EQ(-1, SSL_ctxUsePrivateKeyFile(ctx.get(), server_->keyFile.c_str(), 3));
    EXPECT_EQ(0, SSL_ctxUsePrivateKeyFile(ctx.get(), pki_->caPem().c_str(), 1));
    EXPECT_EQ(1, SSL_ctxUsePrivateKeyFile(ctx.get(), server_->keyFile.c_str(), 1));
    EXPECT_EQ(1, SSL_ctxSetDefaultPasswd_cb(ctx.get(), "pw"));
    EXPECT_STREQ("pw", SSL_ctxGetDefaultPasswd(ctx.get()));
}

TEST_F(TamsecSsl, BadArgumentsAreRefused) {
    EXPECT_EQ(nullptr, SSL_ctxNew(nullptr));
    EXPECT_EQ(nullptr, TAMSEC_SSL_new(nullptr));
    SSL_ctxFree(nullptr);
    TAMSEC_SSL_free(nullptr);
    X509_freeCertExtended(nullptr);
    EXPECT_EQ(-1, TAMSEC_SSL_state(nullptr));
    EXPECT_EQ(-1, TAMSEC_SSL_connect(nullptr));
    EXPECT_EQ(0, TAMSEC_SSL_pending(nullptr));
    EXPECT_EQ(nullptr, SSL_getSession(nullptr));
    EXPECT_EQ(nullptr, SSL_getPeerCertificate(nullptr));
    EXPECT_EQ(-1, SSL_setCAKeyUsageMandatoryCheck(2));
    EXPECT_EQ(0, SSL_setCAKeyUsageMandatoryCheck(0));
    Ctx ctx(SSL_ctxNew(SSL_clientMethod()));
    EXPECT_EQ(0, SSL_ctxSetVerify(ctx.get(), 2, nullptr));
    int dummy = 0;
    EXPECT_EQ(0, SSL_ctxSetVerify(ctx.get(), 1, &dummy));
    EXPECT_EQ(0, SSL_ctxSetCipherList(ctx.get(), nullptr, 1));
    TAMSEC_SSL_S* ssl = TAMSEC_SSL_new(ctx.get());
    EXPECT_EQ(0, SSL_setSockId(ssl, -1));
    EXPECT_EQ(0, SSL_setServerName(ssl, ""));
    EXPECT_EQ(0, SSL_setVerifyName(ssl, nullptr));
    EXPECT_EQ(0, SSL_setSession(ssl, nullptr));
    EXPECT_STREQ("", SSL_getVersionName(ssl));
    EXPECT_EQ(0u, SSL_getCipherId(ssl));
    TAMSEC_SSL_free(ssl);
}

TEST_F(TamsecSsl, MandatoryCaKeyUsageCheckPassesACaThatCarriesIt) {
    ASSERT_EQ(0, SSL_setCAKeyUsageMandatoryCheck(1));
    TlsServer server(*server_);
    Ctx ctx = makeCtx(1);
    Client client(ctx.get(), server.port());
    EXPECT_TRUE(client.handshake());
    EXPECT_EQ(0, SSL_setCAKeyUsageMandatoryCheck(0));
}

}  // namespace

// A thread still reading OpenSSL's error strings while its process exits (a transport thread in a handshake at
// program end) must not find OpenSSL's locks freed under it.
TEST(TamsecSslExit, ThreadsStillInOpenSslWhenTheProcessExits) {
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SSL_libraryInit();
            std::thread([] {
                char text[256];
                for (unsigned long code = 1;; ++code) SSL_errorText(code % 64, text, sizeof text);
            }).detach();
            usleep(1000);
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
