#pragma once
// The fake terminal's web interface (the remote control of the terminal): session id in a cookie or in the answer
// body, log-in with a CSRF token, mailbox and speaker-volume answers by script, general answers for the other
// actions, over the testkit's TLS HTTP server on loopback. Every request is recorded as received; an action can be
// answered with chosen bytes, left unanswered, or answered by dropping the connection. Link
// velkaro_fake_terminal_https.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testkit/http_server.h"
#include "testkit/tls_server.h"

namespace velkaro::testkit {

struct FakeTerminalWebConfig {
    std::string user = "api";
    std::string password = "CtrlSession0123";
    // true: the session id travels in "Set-Cookie: SessionID=<id>; path=/"; false: at offset 40 of the body.
    bool cookieSession = true;
    // 32 characters (the body form reads 32 from offset 40).
    std::string sessionId = "W0123456789abcdefghijklmnopqrstu";
    std::string token = "Tok3nCSRF0123456789";
    // Error id of a refused log-in.
    int wrongPasswordId = 3;
    // Where it listens: a loopback address and a port (0: chosen by the system).
    std::string address = "127.0.0.1";
    int port = 0;
};

// One mailbox state.
struct FakeMailbox {
    int mic = 1;
    int chair = 0;
    int callState = 3;
    int stateBit2 = 0;
    // A MSG_CALL_RSP entry with these values when callResult >= 0; other entries before it by name.
    int callResult = -1;
    int siteNum = 0;
    int resId = 0;
    std::vector<std::string> otherMessages;
};

class FakeTerminalWeb {
public:
    FakeTerminalWeb(const TlsIdentity& identity, FakeTerminalWebConfig config);
    ~FakeTerminalWeb();
    FakeTerminalWeb(const FakeTerminalWeb&) = delete;
    FakeTerminalWeb& operator=(const FakeTerminalWeb&) = delete;

    int port() const;
    // Every request read, in order, and the action of each.
    std::vector<HttpRequest> requests() const;
    std::vector<std::string> actions() const;
    // Requests of one action.
    std::vector<HttpRequest> requestsOf(const std::string& action) const;
    int count(const std::string& action) const;
    int connections() const;

    // The mailbox state every mailbox request is answered with (until changed).
    void setMailbox(const FakeMailbox& mailbox);
    // The volume of the speaker-volume answer.
    void setVolume(int volume);
    // Answers action with exactly this body (instead of the built-in answer), or with these head fields added.
    void setAnswer(const std::string& action, const std::string& body);
    void setExtraHeaders(const std::string& action, const std::string& lines);
    // Answers action under this status line (instead of "HTTP/1.1 200 OK").
    void setStatusLine(const std::string& action, const std::string& line);
    // Leaves action unanswered (the connection stays open).
    void setSilent(const std::string& action, bool silent);
    // Answers action only after ms milliseconds.
    void setDelay(const std::string& action, int ms);
    // Closes the connection instead of answering action.
    void setDrop(const std::string& action, bool drop);
    // Closes every open connection now.
    void dropAll();
    // The user and password of the last log-in, JSON unescaped.
    std::string lastUser() const;
    std::string lastPassword() const;

    // Answers as the terminal writes them.
    static std::string MailboxAnswer(const FakeMailbox& mailbox);
    static std::string VolumeAnswer(int volume);
    static std::string LoginAnswer(const std::string& token);
    static std::string GeneralAnswer(int success, int id = 0, int code = 0);
    // A JSON string literal of text (quotes added).
    static std::string Quote(const std::string& text);

private:
    void Serve(HttpConnection& connection);

    FakeTerminalWebConfig config_;
    mutable std::mutex mutex_;
    FakeMailbox mailbox_;
    int volume_ = 10;
    std::map<std::string, std::string> answers_;
    std::map<std::string, std::string> extraHeaders_;
    std::map<std::string, std::string> statusLines_;
    std::set<std::string> silent_;
    std::set<std::string> drop_;
    std::map<std::string, int> delays_;
    std::set<int> liveFds_;
    std::string lastUser_;
    std::string lastPassword_;
    std::unique_ptr<HttpServer> server_;
};

}  // namespace velkaro::testkit
