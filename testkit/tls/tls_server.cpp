// Loopback TLS server and test PKI over OpenSSL (see tls_server.h).
#include "testkit/tls_server.h"

#include "privatefiles/private_files.h"
#include "server_common.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace velkaro::testkit {
namespace {

using detail::check;

// Makes a throwaway certificate authority on disk and runs an OpenSSL server on the loopback that
// sends back what it receives. TlsTestPki creates two authorities and writes their certificates
// out; issue() signs a server certificate and leaves it with its key in files, which the TlsServer
// constructor loads, so the identity has to be issued first. One thread accepts connections and
// gives each a thread in serve(). Those threads report through atomic counters and, under mutex_,
// the last handshake's facts. A byte in stopPipe_ tells them to end when the server is destroyed.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// Without an issuer the certificate signs itself: it is its own signer, its issuer name is its
// subject, and key makes the signature. With one, issuer and issuerKey must belong together. The
// caller owns the result and frees it with X509_free; the keys stay the caller's.
X509* makeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca,
               const std::string& altNames, bool oddAttribute, bool expired = false) {
    static std::atomic<long> serial{1};
    constexpr long kDay = 24 * 3600;
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial.fetch_add(1));
    // Offsets in seconds from now. A valid certificate began an hour ago, which allows for a
    // client clock slightly behind, and runs for 30 days more; an expired one ran from 60 to 30
    // days ago, so its dates are in order but over.
    X509_gmtime_adj(X509_getm_notBefore(cert), expired ? -60 * kDay : -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), expired ? -30 * kDay : 30 * kDay);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Velkaro Test"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    if (oddAttribute) {
        // A PrintableString may not hold '*': written as it is, OpenSSL reads it and the PKI library refuses it.
        X509_NAME_add_entry_by_txt(name, "OU", V_ASN1_PRINTABLESTRING, reinterpret_cast<const unsigned char*>("odd*unit"),
                                   -1, -1, 0);
    }
    // The name is copied here, so for a self-signed certificate this has to follow the last entry
    // added to the subject.
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : cert;
    if (ca) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        if (!altNames.empty()) {
            addExtension(cert, signer, NID_subject_alt_name, altNames);
        }
    }
    // Signing comes last because the signature covers the names, dates and extensions; a change
    // after it would make the certificate fail verification. X509_sign returns the signature's
    // length, 0 on failure.
    check(X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return cert;
}

// Opens a file of the test PKI for writing, the user's alone as keys are (the by-hand terminal keeps its own in a
// folder of the user's); a refusal names the file and the reason.
FILE* openForWrite(const std::string& path) {
    FILE* file = privatefiles::OpenStream(path.c_str(), "w");
    check(file != nullptr, "cannot write " + path + ": " + std::strerror(errno));
    return file;
}

void writePem(const std::string& path, X509* cert, X509* second = nullptr) {
    FILE* file = openForWrite(path);
    PEM_write_X509(file, cert);
    if (second != nullptr) {
        PEM_write_X509(file, second);
    }
    std::fclose(file);
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = openForWrite(path);
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

}  // namespace

namespace detail {

void check(bool ok, const std::string& what) {
    if (!ok) {
        ERR_print_errors_fp(stderr);
        throw std::runtime_error("test TLS: " + what);
    }
}

void* serverContext(const TlsIdentity& identity) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    check(ctx != nullptr, "context");
    check(SSL_CTX_use_certificate_chain_file(ctx, identity.certFile.c_str()) == 1, "certificate");
    check(SSL_CTX_use_PrivateKey_file(ctx, identity.keyFile.c_str(), SSL_FILETYPE_PEM) == 1, "key");
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

// With wanted 0 the kernel picks a free port; otherwise that port is asked for. Either way the
// port in use is stored through port, which must not be null, and the caller owns the descriptor.
int listenOnLoopback(int backlog, int* port, const char* host, int wanted) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (wanted != 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        address.sin_port = htons(static_cast<uint16_t>(wanted));
    }
    // A refused address or port leaves no descriptor behind.
    const bool listening = ::inet_pton(AF_INET, host, &address.sin_addr) == 1 &&
                           ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::listen(fd, backlog) == 0;
    if (!listening) {
        // The reason is kept before close(), which may overwrite errno.
        const std::string why = std::string(host) + ":" + std::to_string(wanted) + ": " + std::strerror(errno);
        ::close(fd);
        check(false, "listen on " + why);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace detail

TlsTestPki::TlsTestPki(const std::string& dir) : dir_(dir) {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* otherKey = EVP_EC_gen("P-256");
    // RSA for the server: the RSA key-exchange and DHE-RSA suites need it.
    EVP_PKEY* serverKey = EVP_RSA_gen(2048);
    check(caKey != nullptr && otherKey != nullptr && serverKey != nullptr, "keys");
    X509* ca = makeCert(caKey, "Velkaro Test CA", nullptr, nullptr, true, "", false);
    X509* other = makeCert(otherKey, "Untrusted Test CA", nullptr, nullptr, true, "", false);
    caKey_ = caKey;
    caCert_ = ca;
    otherKey_ = otherKey;
    otherCert_ = other;
    serverKey_ = serverKey;
    caPem_ = dir_ + "/ca.pem";
    caDer_ = dir_ + "/ca.der";
    caPfx_ = dir_ + "/ca.pfx";
    otherCaPem_ = dir_ + "/other_ca.pem";
    writePem(caPem_, ca);
    writePem(otherCaPem_, other);
    FILE* der = openForWrite(caDer_);
    i2d_X509_fp(der, ca);
    std::fclose(der);
    STACK_OF(X509)* cas = sk_X509_new_null();
    // The stack only borrows the certificate: sk_X509_free releases the stack alone, and caCert_
    // still owns ca until the destructor.
    sk_X509_push(cas, ca);
    // The older PKCS#12 form (SHA-1 and triple-DES, SHA-1 MAC) that every reader takes.
    PKCS12* p12 = PKCS12_create("secret", "ca", nullptr, nullptr, cas, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 2048, -1, 0);
    sk_X509_free(cas);
    check(p12 != nullptr, "pkcs12");
    // PKCS12_create was given -1 as MAC iterations, which leaves the MAC out; it is added here
    // with SHA-1 chosen explicitly.
    check(PKCS12_set_mac(p12, "secret", -1, nullptr, 0, 2048, EVP_sha1()) == 1, "pkcs12 mac");
    FILE* pfx = openForWrite(caPfx_);
    i2d_PKCS12_fp(pfx, p12);
    std::fclose(pfx);
    PKCS12_free(p12);
}

TlsTestPki::~TlsTestPki() {
    X509_free(static_cast<X509*>(caCert_));
    X509_free(static_cast<X509*>(otherCert_));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(caKey_));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(otherKey_));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(serverKey_));
}

// The identities share serverKey_, and name serves both as common name and as file name, so a
// second call with the same name writes to the same two paths.
TlsIdentity TlsTestPki::issue(const std::string& name, const std::vector<std::string>& dnsNames,
                              const std::vector<std::string>& addresses, bool byOtherCa, bool oddAttribute,
                              bool expired) const {
    // Builds OpenSSL's list form: the names a.test and b.test become DNS:a.test,DNS:b.test, and
    // addresses follow in the same way with IP: before them. With both lists empty the string
    // stays empty and the certificate has no subjectAltName.
    std::string alt;
    for (const std::string& dns : dnsNames) {
        alt += (alt.empty() ? "DNS:" : ",DNS:") + dns;
    }
    for (const std::string& address : addresses) {
        alt += (alt.empty() ? "IP:" : ",IP:") + address;
    }
    X509* issuer = static_cast<X509*>(byOtherCa ? otherCert_ : caCert_);
    EVP_PKEY* issuerKey = static_cast<EVP_PKEY*>(byOtherCa ? otherKey_ : caKey_);
    X509* cert =
        makeCert(static_cast<EVP_PKEY*>(serverKey_), name, issuer, issuerKey, false, alt, oddAttribute, expired);
    TlsIdentity identity{dir_ + "/" + name + ".pem", dir_ + "/" + name + ".key"};
    writePem(identity.certFile, cert, issuer);
    writeKey(identity.keyFile, static_cast<EVP_PKEY*>(serverKey_));
    X509_free(cert);
    return identity;
}

// The order matters: the context is fully set and paused_ has its first value before the accept
// thread starts, since serve() reads both. The socket listens before the constructor returns, so a
// client may connect at once and waits in the backlog until it is accepted.
TlsServer::TlsServer(const TlsIdentity& identity, TlsServerOptions options) : options_(std::move(options)) {
    // A client that goes away mid-write must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    auto* ctx = static_cast<SSL_CTX*>(detail::serverContext(identity));
    ctx_ = ctx;
    SSL_CTX_set_dh_auto(ctx, 1);
    static const unsigned char sessionContext[] = "velkaro-test";
    SSL_CTX_set_session_id_context(ctx, sessionContext, sizeof sessionContext - 1);
    if (options_.minVersion != 0) {
        SSL_CTX_set_min_proto_version(ctx, options_.minVersion);
    }
    if (options_.maxVersion != 0) {
        SSL_CTX_set_max_proto_version(ctx, options_.maxVersion);
    }
    if (!options_.ciphers.empty()) {
        check(SSL_CTX_set_cipher_list(ctx, options_.ciphers.c_str()) == 1, "ciphers");
    }
    if (!options_.ciphersuites.empty()) {
        check(SSL_CTX_set_ciphersuites(ctx, options_.ciphersuites.c_str()) == 1, "ciphersuites");
    }
    SSL_CTX_set_tlsext_servername_callback(ctx, +[](SSL*, int*, void*) { return SSL_TLSEXT_ERR_OK; });
    // Runs inside SSL_accept before a version or suite is chosen, so the offer is kept even when
    // the handshake fails afterwards. The context holds a bare pointer to this server.
    SSL_CTX_set_client_hello_cb(
        ctx,
        +[](SSL* ssl, int*, void* arg) {
            static_cast<TlsServer*>(arg)->keepClientHello(ssl);
            return SSL_CLIENT_HELLO_SUCCESS;
        },
        this);
    paused_ = options_.pauseReading;

    listenFd_ = detail::listenOnLoopback(16, &port_);
    check(::pipe2(stopPipe_, O_CLOEXEC) == 0, "pipe");
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// resumeReading() comes first, because a connection still waiting on resumeCv_ would not look at
// the pipe and its join would hang. The one byte is never read, so the pipe stays readable for
// each thread that polls it. A thread in the middle of a handshake does not poll it and ends by
// its socket timeouts instead.
TlsServer::~TlsServer() {
    resumeReading();
    (void)!::write(stopPipe_[1], "x", 1);
    acceptThread_.join();
    // Only now is threads_ complete: the accept thread, which adds to it, has been joined.
    for (std::thread& thread : threads_) {
        thread.join();
    }
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TlsServer::lastServerName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastServerName_;
}

std::string TlsServer::lastVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastVersion_;
}

std::string TlsServer::lastCipher() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastCipher_;
}

ClientHelloOffer TlsServer::lastClientHello() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastHello_;
}

void TlsServer::keepClientHello(void* handle) {
    SSL* ssl = static_cast<SSL*>(handle);
    // GREASE values (RFC 8701) are 0x?A?A with both bytes alike.
    auto grease = [](uint16_t v) { return (v & 0x0F0F) == 0x0A0A && (v >> 8) == (v & 0xFF); };
    ClientHelloOffer offer;
    const unsigned char* bytes = nullptr;
    const size_t n = SSL_client_hello_get0_ciphers(ssl, &bytes);
    // Each suite is two bytes, high byte first: 0x13 0x01 is read as 0x1301 and goes to suites
    // alone, while 0xC0 0x2F gives 0xC02F and goes to both lists. The client's order is kept.
    for (size_t i = 0; i + 1 < n; i += 2) {
        const uint16_t id = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        if (id == 0x00FF || grease(id)) continue;
        offer.suites.push_back(id);
        if ((id >> 8) != 0x13) offer.suitesBelowTls13.push_back(id);
    }
    const unsigned char* ext = nullptr;
    size_t length = 0;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &ext, &length) == 1 && length >= 1) {
        // The first byte counts the bytes of the list: 04 03 04 03 03 gives 0x0304 and 0x0303. The
        // loop is held by both the extension's true length and that count, so a wrong count does
        // not read past the end.
        for (size_t i = 1; i + 1 < length && i + 1 <= ext[0]; i += 2) {
            const uint16_t v = static_cast<uint16_t>(ext[i] << 8 | ext[i + 1]);
            if (!grease(v)) offer.versions.push_back(v);
        }
    } else {
        offer.versions.push_back(static_cast<uint16_t>(SSL_client_hello_get0_legacy_version(ssl)));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    lastHello_ = std::move(offer);
}

void TlsServer::resumeReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that a thread between testing paused_ and going to sleep cannot miss
    // the notification.
    paused_ = false;
    resumeCv_.notify_all();
}

// Counts from the server's start, failures included. The count is tested before the clock, so one
// already reached returns true even with a timeout of 0.
bool TlsServer::waitHandshakes(int completedOrFailed, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (handshakes_.load() + failed_.load() < completedOrFailed) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool TlsServer::waitReceived(uint64_t bytes, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received_.load() < bytes) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void TlsServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            threads_.emplace_back([this, fd] { serve(fd); });
        }
    }
}

void TlsServer::serve(int fd) {
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        failed_.fetch_add(1);
        SSL_free(ssl);
        ::close(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const char* serverName = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        lastServerName_ = serverName != nullptr ? serverName : "";
        lastVersion_ = SSL_get_version(ssl);
        lastCipher_ = SSL_get_cipher_name(ssl);
    }
    if (SSL_session_reused(ssl) == 1) {
        resumed_.fetch_add(1);
    }
    // Counted after the facts and resumed_ are stored, so a caller that waitHandshakes() lets go
    // on finds them there.
    handshakes_.fetch_add(1);
    if (!options_.greeting.empty()) {
        SSL_write(ssl, options_.greeting.data(), static_cast<int>(options_.greeting.size()));
    }
    {
        // While paused nothing is read: the client's data fills the socket buffers and its writes
        // stall. The greeting has gone out already.
        std::unique_lock<std::mutex> lock(mutex_);
        resumeCv_.wait(lock, [this] { return !paused_.load(); });
    }
    char buffer[16384];
    for (;;) {
        // Bytes OpenSSL has already decrypted do not show on the socket; polling with some pending
        // could wait for data that is already here.
        if (SSL_pending(ssl) == 0) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                break;
            }
        }
        const int count = SSL_read(ssl, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        // Counted before the echo, so waitReceived() may return while the echo is still on its
        // way. With pauseReading set nothing is sent back, not even after resuming.
        received_.fetch_add(static_cast<uint64_t>(count));
        if (!options_.pauseReading && SSL_write(ssl, buffer, count) <= 0) {
            break;
        }
    }
    ERR_clear_error();
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
}

}  // namespace velkaro::testkit
