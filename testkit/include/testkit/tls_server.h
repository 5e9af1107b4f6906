#pragma once
// A loopback TLS server over OpenSSL's server side, and the test PKI it serves: a CA, a second CA nobody trusts
// and server certificates for chosen names and addresses, all made at test time into a folder of the test.
// Link velkaro_testkit_tls.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::testkit {

// A server identity: certificate (PEM, with the issuing CA after it) and key (PEM) files.
struct TlsIdentity {
    std::string certFile;
    std::string keyFile;
};

// Keys and certificates made once per object into dir (which must exist).
class TlsTestPki {
public:
    explicit TlsTestPki(const std::string& dir);
    ~TlsTestPki();
    TlsTestPki(const TlsTestPki&) = delete;
    TlsTestPki& operator=(const TlsTestPki&) = delete;

    // The trusted CA as PEM and DER, as PKCS#12 with password "secret" (SHA-1 MAC, triple-DES), and the untrusted CA
    // as PEM.
    const std::string& caPem() const { return caPem_; }
    const std::string& caDer() const { return caDer_; }
    const std::string& caPfx() const { return caPfx_; }
    const std::string& otherCaPem() const { return otherCaPem_; }
    // A server certificate of the trusted CA (or of the untrusted one) for these DNS names and IP addresses,
    // written as <name>.pem and <name>.key. oddAttribute adds a subject attribute that OpenSSL reads and the PKI
    // library refuses (a PrintableString holding a character outside that type); expired makes one whose time
    // ended a month ago.
    TlsIdentity issue(const std::string& name, const std::vector<std::string>& dnsNames,
                      const std::vector<std::string>& addresses, bool byOtherCa = false,
                      bool oddAttribute = false, bool expired = false) const;

private:
    std::string dir_;
    std::string caPem_, caDer_, caPfx_, otherCaPem_;
    void* caKey_ = nullptr;
    void* caCert_ = nullptr;
    void* otherKey_ = nullptr;
    void* otherCert_ = nullptr;
    void* serverKey_ = nullptr;
};

struct TlsServerOptions {
    // OpenSSL protocol numbers (0x0303 TLS 1.2, 0x0304 TLS 1.3); 0 = OpenSSL's default.
    int minVersion = 0;
    int maxVersion = 0;
    // OpenSSL cipher strings for TLS 1.2 and earlier and for TLS 1.3; empty = default.
    std::string ciphers;
    std::string ciphersuites;
    // Holds every byte received until resumeReading(), so that the client's writes fill the socket.
    bool pauseReading = false;
    // Sends this text right after the handshake.
    std::string greeting;
};

// A server that offers one thing only, and what a client with the HTTPS library's TLS terms (TLS 1.2 and later,
// forward secrecy with AEAD first, static RSA behind) then speaks with it: the OpenSSL name of the suite, or null
// when no handshake may complete.
struct TlsOffer {
    const char* name;
    int minVersion;
    int maxVersion;
    const char* ciphers;
    const char* negotiated;
};
// The offers every client of the library is checked against, an attacker's downgrades among them.
inline const std::vector<TlsOffer>& TlsOffersOfOneThing() {
    static const std::vector<TlsOffer> offers = {
        {"TLS 1.1 only", 0x0302, 0x0302, "AES256-SHA:@SECLEVEL=0", nullptr},
        {"TLS 1.0 and 1.1", 0x0301, 0x0302, "AES256-SHA:AES128-SHA:@SECLEVEL=0", nullptr},
        {"ECDHE with AES-128-GCM only", 0x0303, 0x0303, "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256"},
        {"ECDHE with AES-256-GCM only", 0x0303, 0x0303, "ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
        {"ECDHE with ChaCha20-Poly1305 only", 0x0303, 0x0303, "ECDHE-RSA-CHACHA20-POLY1305",
         "ECDHE-RSA-CHACHA20-POLY1305"},
        {"static RSA only, as an older peer", 0x0303, 0x0303, "AES256-SHA:AES128-SHA", "AES256-SHA"},
        {"static RSA before ECDHE", 0x0303, 0x0303, "AES256-SHA:ECDHE-RSA-AES256-GCM-SHA384",
         "ECDHE-RSA-AES256-GCM-SHA384"},
        {"static RSA and DHE before ECDHE", 0x0303, 0x0303, "AES128-SHA:DHE-RSA-AES128-SHA:ECDHE-RSA-AES128-GCM-SHA256",
         "ECDHE-RSA-AES128-GCM-SHA256"},
    };
    return offers;
}

// What a client's ClientHello offered: its cipher suites by their wire numbers in its order (the renegotiation
// signal 0x00FF and GREASE values left out), those of them below TLS 1.3 alone, and the versions it offers (its
// supported_versions extension, else its legacy version).
struct ClientHelloOffer {
    std::vector<uint16_t> suites;
    std::vector<uint16_t> suitesBelowTls13;
    std::vector<uint16_t> versions;
};

// Listens on 127.0.0.1 (an ephemeral port); each connection gets a thread: handshake, then received bytes are
// echoed (unless reading is paused). Stops and joins everything when destroyed.
class TlsServer {
public:
    TlsServer(const TlsIdentity& identity, TlsServerOptions options = {});
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return port_; }
    // Completed and failed handshakes so far, and how many completed ones resumed a session.
    int handshakes() const { return handshakes_.load(); }
    int failedHandshakes() const { return failed_.load(); }
    int resumed() const { return resumed_.load(); }
    // The server name (SNI) of the last completed handshake ("" when none was sent), its protocol and cipher.
    std::string lastServerName() const;
    std::string lastVersion() const;
    // OpenSSL's name of the last completed handshake's cipher ("" before one).
    std::string lastCipher() const;
    // What the last ClientHello offered, also of a handshake that then failed (empty before one).
    ClientHelloOffer lastClientHello() const;
    // Bytes read from clients (counted when read, echoed or not).
    uint64_t bytesReceived() const { return received_.load(); }
    void resumeReading();
    // Waits up to timeoutMs for the counters to reach the given values; false on time-out.
    bool waitHandshakes(int completedOrFailed, int timeoutMs = 10000) const;
    bool waitReceived(uint64_t bytes, int timeoutMs = 10000) const;

private:
    void acceptLoop();
    void serve(int fd);
    // From OpenSSL's ClientHello callback (an SSL*).
    void keepClientHello(void* ssl);

    TlsServerOptions options_;
    void* ctx_ = nullptr;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> handshakes_{0}, failed_{0}, resumed_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<bool> paused_{false};
    mutable std::mutex mutex_;
    std::condition_variable resumeCv_;
    std::string lastServerName_, lastVersion_, lastCipher_;
    ClientHelloOffer lastHello_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace velkaro::testkit
