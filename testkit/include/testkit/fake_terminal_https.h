#pragma once
// The fake terminal's HTTPS side: the session and authentication requests (action.cgi?ActionID=WEB_*) of the three
// terminal generations, answered as terminals answer them, over the testkit's TLS HTTP server on loopback. An old
// terminal (no version) learns the password outcome over its control channel: the test gets it through
// onCertificate and carries it there. Link velkaro_fake_terminal_https.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/http_server.h"
#include "testkit/tls_server.h"

namespace velkaro::testkit {

struct FakeTerminalHttpsConfig {
    // The loopback address (IPv4 text) listened on.
    std::string address = "127.0.0.1";
    // The port listened on, 0 for a free one.
    int port = 0;
    // "" for an old terminal, else "2.0", "3.0" or another version text.
    std::string version = "3.0";
    std::string siteName = "Room 4";
    // Sent as sitenameBase64 when not empty (the text itself is encoded here).
    std::string siteNameBase64;
    // -1: the field is left out of the session answer.
    int verifyMode = 0;
    int auxSending = 0;
    // -1: the field is left out of the session answer.
    int supportRemote = 1;
    // The password; empty: the terminal lets clients in without one (WEB_RequestNoPswIn).
    std::string password = "1234";
    // A terminal with a password takes a request to come in without one and holds its outcome (its polls carry
    // no "auth") until the password arrives. Not 0: the error it answers that request with instead (36: the
    // terminal forbids password-free connections).
    int noPasswordError = 0;
    // The temporary key the access server hands out for a projection code: accepted as the password.
    std::string tempKey;
    // Attempts before the terminal locks (error 14).
    int retries = 3;
    // Poll answers without "auth" before the outcome.
    int pendingPolls = 1;
    // Session identifiers (the old terminal's is 31 characters at offset 40 of its answer).
    std::string sessionId = "S0123456789abcdefghijklmnopqrst";
    std::string newSessionId = "N0123456789abcdefghijklmnopqrst";
    std::string transmitId = "T0123456789abcdefghijklmnopqrst";
    std::string controlId = "C0123456789abcdefghijklmnopqrst";
    std::string key = "0123456789abcdef0123456789abcdef";
    std::string iv = "fedcba9876543210";
    int serial = 7;
    // -1: CmdAsHB left out.
    int cmdAsHeartbeat = 1;
    // Replaces the outcome's body when not empty (malformed outcomes).
    std::string outcomeOverride;
    // Replaces the session answer's body when not empty.
    std::string sessionOverride;
    // The terminal dies on a certificate request: the connection closes without an answer.
    bool dieOnCertificate = false;
    // The status line of the session answer, without its CR LF (a terminal that answers in something else than
    // HTTP/1.x).
    std::string sessionStatusLine = "HTTP/1.1 200 OK";
};

class FakeTerminalHttps {
public:
    FakeTerminalHttps(const TlsIdentity& identity, FakeTerminalHttpsConfig config);
    ~FakeTerminalHttps();
    FakeTerminalHttps(const FakeTerminalHttps&) = delete;
    FakeTerminalHttps& operator=(const FakeTerminalHttps&) = delete;

    int port() const;
    // Every request read, in order.
    std::vector<HttpRequest> requests() const;
    // The actions asked, in order ("WEB_RequestSessionID", ...).
    std::vector<std::string> actions() const;
    // Connections accepted.
    int connections() const;
    // The last user name and password the terminal read from a certificate request (JSON unescaped).
    std::string lastUser() const;
    std::string lastPassword() const;
    // Remaining attempts.
    int retries() const;
    // Called (on the server's thread) with the outcome of each certificate request: true for a right password.
    void onCertificate(std::function<void(bool)> callback);
    // The client left (its disconnect, or its control channel dropped): whoever comes next logs in again. A new
    // session request does the same.
    void endLogin();
    // A password (or a password-free entry) was accepted and no end of the login came since.
    bool loggedIn() const;
    // Called on the connection's thread with each request's action: before it is answered (answered false) and
    // once its answer is written (true). A hook may let the terminal die there.
    void onExchange(std::function<void(const std::string& action, bool answered)> hook);
    // The terminal goes at once, as one switched off does: its connections are cut, unanswered, and its port
    // refuses new ones. The control side is the test's to end.
    void die();

    // ---- Upload side (WEB_RequestSubmitSarvoAux on the kept-alive connection) ----
    struct Upload {
        HttpRequest request;
        // The body begins with the sound marker DD CC BB AA.
        bool sound = false;
        // The connection it came on (0 for the first accepted).
        int connection = 0;
        // When it was read (CLOCK_MONOTONIC, µs).
        uint64_t arrivedUs = 0;
    };
    // Every upload read, in order.
    std::vector<Upload> uploads() const;
    // The uploads read since the last take, then forgotten with the record of every request read so far (a long run
    // keeps no history); uploadCount and waitUploads count only what was not taken.
    std::vector<Upload> takeUploads();
    // The uploads from the index first on (none when there are not more), without copying the earlier ones.
    std::vector<Upload> uploadsFrom(size_t first) const;
    size_t uploadCount() const;
    // Waits until count uploads arrived; false after ms.
    bool waitUploads(size_t count, int ms = 5000) const;
    // While stalled the terminal reads nothing more from any connection, so that the client's sends back up.
    void stallUploads(bool on);
    // Closes the connection instead of answering the next n uploads.
    void dropUploads(int n);
    // Off: uploads are read and recorded but never answered.
    void answerUploads(bool on);
    static bool IsSound(const std::string& body);

    // The answers as the terminal writes them.
    static std::string SessionAnswer(const FakeTerminalHttpsConfig& config);
    static std::string OutcomeAnswer(const FakeTerminalHttpsConfig& config);
    static std::string ErrorAnswer(int id, int params = -1);

private:
    void Serve(HttpConnection& connection);
    std::string Answer(const HttpRequest& request);
    bool Exchange(const std::string& action, bool answered);
    void EndLoginLocked();

    FakeTerminalHttpsConfig config_;
    mutable std::mutex mutex_;
    std::vector<std::string> actions_;
    std::string lastUser_;
    std::string lastPassword_;
    bool authenticated_ = false;
    int polls_ = 0;
    std::function<void(bool)> onCertificate_;
    std::function<void(const std::string&, bool)> onExchange_;
    std::vector<Upload> uploads_;
    mutable std::condition_variable uploaded_;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> drops_{0};
    std::atomic<bool> answerUploads_{true};
    std::unique_ptr<HttpServer> server_;
};

}  // namespace velkaro::testkit
