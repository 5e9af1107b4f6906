// The fake terminal's HTTPS side (see fake_terminal_https.h).
#include "fake_terminal_request.h"
#include "testkit/fake_terminal_https.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <thread>

namespace velkaro::testkit {

namespace {

using fake_terminal::Action;
using fake_terminal::Base64;
using fake_terminal::JsonText;

// Plays a terminal's HTTPS side for tests: Serve reads the requests of a connection, records
// uploads itself and passes other requests to Answer, where the login state decides the JSON that
// goes back. A client asks for a session, logs in by certificate or without a password, then polls
// for the outcome. The serving code and the test's calls share the login state, the recorded
// actions and the uploads under one mutex, while the upload switches are atomics. The test's hooks
// run with that mutex released, so they can call back into the object.
std::string Response(const std::string& body, const std::string& statusLine = "HTTP/1.1 200 OK") {
    return statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

FakeTerminalHttps::FakeTerminalHttps(const TlsIdentity& identity, FakeTerminalHttpsConfig config)
    : config_(std::move(config)) {
    server_ = std::make_unique<HttpServer>([this](HttpConnection& c) { Serve(c); }, &identity, nullptr,
                                           config_.address, config_.port);
}

FakeTerminalHttps::~FakeTerminalHttps() {
    // Set before the stop, so that a connection held by stallUploads leaves its sleeping loop and
    // can end.
    stopping_ = true;
    // The connections ask the server whether it is dead until they are joined.
    server_->stop();
    // Only after the stop: reset clears the pointer before it deletes the server, and Exchange
    // still reads server_ on a running connection.
    server_.reset();
}

int FakeTerminalHttps::port() const { return server_->port(); }

std::vector<HttpRequest> FakeTerminalHttps::requests() const { return server_->requests(); }

int FakeTerminalHttps::connections() const { return server_->connections(); }

std::vector<std::string> FakeTerminalHttps::actions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return actions_;
}

std::string FakeTerminalHttps::lastUser() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastUser_;
}

std::string FakeTerminalHttps::lastPassword() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPassword_;
}

int FakeTerminalHttps::retries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The attempts left, not the configured number: Answer counts this field down at each wrong
    // password.
    return config_.retries;
}

void FakeTerminalHttps::onCertificate(std::function<void(bool)> callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    onCertificate_ = std::move(callback);
}

void FakeTerminalHttps::onExchange(std::function<void(const std::string&, bool)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onExchange_ = std::move(hook);
}

void FakeTerminalHttps::die() { server_->die(); }

// Tells the hook of one step of an exchange; false when the terminal is gone after it.
bool FakeTerminalHttps::Exchange(const std::string& action, bool answered) {
    // The hook is copied under the lock and called without it, since the mutex is not recursive
    // and a hook may call loggedIn or actions. It may also call die, which the check after it then
    // sees.
    std::function<void(const std::string&, bool)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook = onExchange_;
    }
    if (hook) hook(action, answered);
    return !server_->dead();
}

void FakeTerminalHttps::endLogin() {
    std::lock_guard<std::mutex> lock(mutex_);
    EndLoginLocked();
}

bool FakeTerminalHttps::loggedIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return authenticated_;
}

// A login belongs to one stay of one client: the attempts left are the terminal's own and stay.
void FakeTerminalHttps::EndLoginLocked() {
    authenticated_ = false;
    // The next login goes through its pending polls again.
    polls_ = 0;
}

std::string FakeTerminalHttps::SessionAnswer(const FakeTerminalHttpsConfig& c) {
    // An override replaces the whole body, so no other setting shows in the answer.
    if (!c.sessionOverride.empty()) return c.sessionOverride;
    if (c.version.empty()) {
        // The old terminal: its session id sits at offset 40, its site name inside an escaped JSON text.
        std::string head = "{\"success\":1,\"error\":{\"id\":0,\"code\":0},";
        // The head is 39 characters long, so one space brings the session id to offset 40. A
        // longer head would be cut here and break the JSON.
        head.resize(40, ' ');
        std::string body = head + c.sessionId + " ,\"data\":\"{\\\"sitename\\\":\\\"" + c.siteName + "\\\"";
        if (c.verifyMode >= 0) body += ",\\\"verifymode\\\":" + std::to_string(c.verifyMode);
        return body + "}\"}";
    }
    std::string body = "{\"success\":1,\"error\":{\"id\":0,\"code\":0},\"data\":{\"version\":\"" + c.version +
                       "\",\"sitename\":\"" + c.siteName + "\"";
    if (!c.siteNameBase64.empty()) body += ",\"sitenameBase64\":\"" + Base64(c.siteNameBase64) + "\"";
    // A negative setting leaves its field out, so a test can play a terminal that does not send
    // it.
    if (c.verifyMode >= 0) body += ",\"verifymode\":" + std::to_string(c.verifyMode);
    body += ",\"auxsending\":" + std::to_string(c.auxSending);
    if (c.supportRemote >= 0) body += ",\"supportRemote\":" + std::to_string(c.supportRemote);
    return body + ",\"sessionID\":\"" + c.sessionId + "\"}}";
}

std::string FakeTerminalHttps::OutcomeAnswer(const FakeTerminalHttpsConfig& c) {
    if (!c.outcomeOverride.empty()) return c.outcomeOverride;
    std::string body = "{\"success\":1,\"data\":{\"auth\":1,\"reason\":0,\"retrycount\":" + std::to_string(c.retries) +
                       ",\"transmitID\":\"" + c.transmitId + "\",\"controlID\":\"" + c.controlId + "\",\"key\":\"" +
                       c.key + "\",\"IV\":\"" + c.iv + "\",\"serial\":" + std::to_string(c.serial) +
                       ",\"newSessionID\":\"" + c.newSessionId + "\"";
    if (c.cmdAsHeartbeat >= 0) body += ",\"CmdAsHB\":" + std::to_string(c.cmdAsHeartbeat);
    return body + "}}";
}

// With params 2 the answer carries "params":["2"], a number written as text; a negative value
// leaves the list out.
std::string FakeTerminalHttps::ErrorAnswer(int id, int params) {
    std::string body = "{\"success\":0,\"error\":{\"id\":" + std::to_string(id) + ",\"code\":0}";
    if (params >= 0) body += ",\"params\":[\"" + std::to_string(params) + "\"]";
    return body + "}";
}

std::string FakeTerminalHttps::Answer(const HttpRequest& request) {
    std::string action = Action(request.target);
    std::function<void(bool)> notify;
    bool outcome = false;
    std::string answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        actions_.push_back(action);
        // Once logged in, a terminal with a version goes by the new session id, yet the first id
        // stays good as well. Before the login the new id is refused with error 4; a session
        // request needs no id.
        const std::string& session = authenticated_ && !config_.version.empty() ? config_.newSessionId
                                                                                 : config_.sessionId;
        bool sessionOk = action == "WEB_RequestSessionID" || request.header("SessionID") == session ||
                         request.header("SessionID") == config_.sessionId;
        if (!sessionOk) return ErrorAnswer(4);
        if (action == "WEB_RequestSessionID") {
            // A new session drops any login before it, so the client has to authenticate again,
            // with the attempts it has left.
            EndLoginLocked();
            return SessionAnswer(config_);
        }
        if (action == "WEB_RequestCertificate") {
            lastUser_ = JsonText(request.body, "user");
            lastPassword_ = JsonText(request.body, "password");
            // With no attempts left even the right password gets error 14, and the certificate
            // callback is not called.
            if (config_.retries <= 0) return ErrorAnswer(14);
            // Either the password or the temporary key will do, but with no password configured
            // nothing sent here is right, and each try costs an attempt.
            bool right = !config_.password.empty() &&
                         (lastPassword_ == config_.password ||
                          (!config_.tempKey.empty() && lastPassword_ == config_.tempKey));
            if (right) {
                authenticated_ = true;
                answer = "{\"success\":1,\"data\":0,\"code\":0}";
            } else {
                --config_.retries;
                // From 2 retries, a first wrong password leaves 1 and gets error 3 with "1"; a
                // second leaves 0 and gets error 14.
                answer = config_.retries <= 0 ? ErrorAnswer(14) : ErrorAnswer(3, config_.retries);
            }
            notify = onCertificate_;
            outcome = right;
        } else if (action == "WEB_RequestNoPswIn") {
            if (!config_.password.empty() && config_.noPasswordError != 0) return ErrorAnswer(config_.noPasswordError);
            // With a password the outcome waits for the certificate.
            if (config_.password.empty()) authenticated_ = true;
            return "{\"success\":1,\"data\":0,\"code\":0}";
        } else if (action == "WEB_QueryAuthResult") {
            if (!authenticated_) return "{\"success\":1,\"data\":{\"reason\":0}}";
            // With pendingPolls 1 the first poll compares 0 with 1 and is told to wait; the second
            // compares 1 with 1 and gets the outcome. Polls before the login are not counted.
            if (polls_++ < config_.pendingPolls) return "{\"success\":1,\"data\":{\"pending\":1}}";
            return OutcomeAnswer(config_);
        } else {
            return ErrorAnswer(1);
        }
    }
    // Called after the lock is released, and before Serve sends the answer, so the test hears of
    // the result ahead of the client.
    if (notify) notify(outcome);
    return answer;
}

std::vector<FakeTerminalHttps::Upload> FakeTerminalHttps::uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
}

std::vector<FakeTerminalHttps::Upload> FakeTerminalHttps::takeUploads() {
    std::vector<Upload> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap empties the list in one step under the lock, so no upload is taken twice.
        // Counts and indexes for uploadCount, waitUploads and uploadsFrom start again from 0.
        taken.swap(uploads_);
    }
    server_->forgetRequests();
    return taken;
}

std::vector<FakeTerminalHttps::Upload> FakeTerminalHttps::uploadsFrom(size_t first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without this check a start past the end would make an invalid range. With 3 uploads, first 1
    // gives the last two and first 3 gives none.
    if (first >= uploads_.size()) return {};
    return std::vector<Upload>(uploads_.begin() + static_cast<std::ptrdiff_t>(first), uploads_.end());
}

size_t FakeTerminalHttps::uploadCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_.size();
}

bool FakeTerminalHttps::waitUploads(size_t count, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once when enough uploads are there already, and false when the time runs out
    // first. The wait releases the mutex, which lets Serve add the upload it waits for.
    return uploaded_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return uploads_.size() >= count; });
}

// Holds each connection before its next read, whatever the request would be; one already waiting
// in a read still serves that request.
void FakeTerminalHttps::stallUploads(bool on) { stalled_ = on; }

void FakeTerminalHttps::dropUploads(int n) { drops_ = n; }

void FakeTerminalHttps::answerUploads(bool on) { answerUploads_ = on; }

bool FakeTerminalHttps::IsSound(const std::string& body) {
    // The casts matter where char is signed: a byte 0xDD would compare as -35 and never match.
    return body.size() >= 4 && static_cast<unsigned char>(body[0]) == 0xDD &&
           static_cast<unsigned char>(body[1]) == 0xCC && static_cast<unsigned char>(body[2]) == 0xBB &&
           static_cast<unsigned char>(body[3]) == 0xAA;
}

void FakeTerminalHttps::Serve(HttpConnection& connection) {
    HttpRequest request;
    for (;;) {
        while (stalled_.load() && !stopping_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!connection.readRequest(&request, config_.idleCloseMs)) return;
        const std::string action = Action(request.target);
        if (!Exchange(action, false)) return;
        if (config_.dieOnCertificate && action == "WEB_RequestCertificate") {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Answer is not reached on this path, so the action is recorded here; the attempts
                // and the last user stay as they were.
                actions_.push_back("WEB_RequestCertificate");
            }
            connection.close();
            return;
        }
        // Uploads pass by Answer: their session id is not checked and they do not appear in
        // actions().
        if (action == "WEB_RequestSubmitSarvoAux") {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                // Stored before any drop is decided, so an upload whose connection is then closed
                // still counts.
                uploads_.push_back(Upload{request, IsSound(request.body), connection.index(),
                                          static_cast<uint64_t>(
                                              std::chrono::duration_cast<std::chrono::microseconds>(now).count())});
            }
            uploaded_.notify_all();
            int drops = drops_.load();
            // Takes one drop even when several connections try at once: a failed exchange reloads
            // drops and tries again. With drops_ at 2, two uploads lose their connection and the
            // third finds 0 and goes on.
            while (drops > 0 && !drops_.compare_exchange_weak(drops, drops - 1)) {
            }
            if (drops > 0) {
                connection.close();
                return;
            }
            // With answers off the client gets nothing for the upload, the hook hears no answered
            // step, and the connection reads on.
            if (answerUploads_.load()) {
                if (!connection.send(Response("{\"success\":1,\"data\":0,\"code\":0}"))) return;
                if (!Exchange(action, true)) return;
            }
            continue;
        }
        const bool session = action == "WEB_RequestSessionID";
        // Only the session answer takes the configured status line; its body is built as usual.
        if (!connection.send(Response(Answer(request), session ? config_.sessionStatusLine : "HTTP/1.1 200 OK"))) {
            return;
        }
        if (!Exchange(action, true)) return;
    }
}

}  // namespace velkaro::testkit
