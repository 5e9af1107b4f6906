// The fake terminal's web interface (see fake_terminal_web.h).
#include "fake_terminal_request.h"
#include "testkit/fake_terminal_web.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace velkaro::testkit {

namespace {

using fake_terminal::Action;
using fake_terminal::JsonText;

}  // namespace

std::string FakeTerminalWeb::Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The answer is JSON text nested in JSON text, and each level goes through Quote once more: a
// message's msgData, the message as an array element, the array as msgStruct, and the whole state
// as data. Leaving out one Quote, or adding one, makes the reader's matching parse step fail. A
// negative callResult means there is no call response in the mailbox.
std::string FakeTerminalWeb::MailboxAnswer(const FakeMailbox& m) {
    std::string list = "{\"msg\":[";
    bool first = true;
    // Elements are strings that hold JSON, not JSON objects, hence the Quote around each.
    auto add = [&](const std::string& element) {
        if (!first) list += ",";
        first = false;
        list += Quote(element);
    };
    for (const std::string& name : m.otherMessages) add("{\"msgName\":" + Quote(name) + ",\"msgData\":\"{}\"}");
    if (m.callResult >= 0) {
        std::string data = "{\"result\":" + std::to_string(m.callResult) + ",\"siteNum\":" + std::to_string(m.siteNum) +
                           ",\"resID\":" + std::to_string(m.resId) + "}";
        add("{\"msgName\":\"MSG_CALL_RSP\",\"msgData\":" + Quote(data) + "}");
    }
    list += "]}";
    std::string data = "{\"state\":{\"mic\":" + std::to_string(m.mic) + ",\"chair\":" + std::to_string(m.chair) +
                       ",\"callstate\":" + std::to_string(m.callState) + ",\"statebit2\":" +
                       std::to_string(m.stateBit2) + "},\"msgStruct\":" + Quote(list) + "}";
    return "{\"success\":1,\"data\":" + Quote(data) + "}";
}

std::string FakeTerminalWeb::VolumeAnswer(int volume) {
    return "{\"success\":1,\"data\":" + Quote("{\"speakerValue\":" + std::to_string(volume) + "}") + "}";
}

// The token goes in unescaped, so it must hold no quote or backslash. Renaming a key or adding a
// space in front of it would move it off its byte.
std::string FakeTerminalWeb::LoginAnswer(const std::string& token) {
    // The token starts at byte 40, inside an escaped JSON text.
    return "{\"success\":1,\"data\":\"{\\\"acCSRFToken\\\":\\\"" + token + "\\\"}\"}";
}

// With success 1 the id and code are ignored; any other value gives the error form.
std::string FakeTerminalWeb::GeneralAnswer(int success, int id, int code) {
    if (success == 1) return "{\"success\":1,\"data\":0,\"code\":0}";
    return "{\"success\":" + std::to_string(success) + ",\"error\":{\"id\":" + std::to_string(id) +
           ",\"code\":" + std::to_string(code) + "}}";
}

// config_ is filled before the server is made, because the address and port are read from it and
// Serve uses it for every connection.
FakeTerminalWeb::FakeTerminalWeb(const TlsIdentity& identity, FakeTerminalWebConfig config)
    : config_(std::move(config)) {
    server_ = std::make_unique<HttpServer>([this](HttpConnection& c) { Serve(c); }, &identity, nullptr,
                                           config_.address, config_.port);
}

// The server goes first, while the mutex, the script maps and liveFds_ that Serve works on still
// exist.
FakeTerminalWeb::~FakeTerminalWeb() { server_.reset(); }

int FakeTerminalWeb::port() const { return server_->port(); }

std::vector<HttpRequest> FakeTerminalWeb::requests() const { return server_->requests(); }

std::vector<HttpRequest> FakeTerminalWeb::requestsOf(const std::string& action) const {
    std::vector<HttpRequest> out;
    for (const HttpRequest& r : requests()) {
        if (Action(r.target) == action) out.push_back(r);
    }
    return out;
}

int FakeTerminalWeb::count(const std::string& action) const { return static_cast<int>(requestsOf(action).size()); }

int FakeTerminalWeb::connections() const { return server_->connections(); }

std::vector<std::string> FakeTerminalWeb::actions() const {
    // Read off the server's own record, so that what count() sees is here as well.
    std::vector<std::string> out;
    for (const HttpRequest& r : requests()) out.push_back(Action(r.target));
    return out;
}

void FakeTerminalWeb::setMailbox(const FakeMailbox& mailbox) {
    std::lock_guard<std::mutex> lock(mutex_);
    mailbox_ = mailbox;
}

void FakeTerminalWeb::setVolume(int volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = volume;
}

// The body replaces the built-in answer for that action until it is set again. Serve looks the
// script up once per request, so a request already past that point keeps its old answer.
void FakeTerminalWeb::setAnswer(const std::string& action, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[action] = body;
}

// The text is appended to the head as it stands, so each line in it must end with \r\n or it runs
// into the next header.
void FakeTerminalWeb::setExtraHeaders(const std::string& action, const std::string& lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    extraHeaders_[action] = lines;
}

// Takes the line without its line end, such as "HTTP/1.1 503 Busy"; Serve adds the \r\n.
void FakeTerminalWeb::setStatusLine(const std::string& action, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    statusLines_[action] = line;
}

void FakeTerminalWeb::setSilent(const std::string& action, bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent) {
        silent_.insert(action);
    } else {
        silent_.erase(action);
    }
}

void FakeTerminalWeb::setDelay(const std::string& action, int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    delays_[action] = ms;
}

void FakeTerminalWeb::setDrop(const std::string& action, bool drop) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drop) {
        drop_.insert(action);
    } else {
        drop_.erase(action);
    }
}

// Shuts the sockets down without closing them: the descriptors still belong to their connections.
// Each Serve loop then sees its read or send fail and takes its own descriptor out of the set.
void FakeTerminalWeb::dropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
}

std::string FakeTerminalWeb::lastUser() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastUser_;
}

std::string FakeTerminalWeb::lastPassword() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPassword_;
}

// Runs once per connection and answers requests in turn until a read or send fails or the script
// drops the connection.
void FakeTerminalWeb::Serve(HttpConnection& c) {
    const int fd = c.fd();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        liveFds_.insert(fd);
    }
    HttpRequest request;
    while (c.readRequest(&request, 600000)) {
        std::string action = Action(request.target);
        std::string body;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        bool silent = false;
        bool drop = false;
        int delay = 0;
        {
            // The whole script for this request is read under one lock, so a setter can't change
            // it halfway. The lock is gone before the delay and the send, which would otherwise
            // hold up the setters and the other connections.
            std::lock_guard<std::mutex> lock(mutex_);
            silent = silent_.count(action) != 0;
            drop = drop_.count(action) != 0;
            if (auto d = delays_.find(action); d != delays_.end()) delay = d->second;
            // Replaces the head built so far, so it has to come before the extra headers are
            // appended.
            if (auto line = statusLines_.find(action); line != statusLines_.end()) {
                head = line->second + "\r\nContent-Type: application/json\r\n";
            }
            if (auto extra = extraHeaders_.find(action); extra != extraHeaders_.end()) head += extra->second;
            // A scripted body wins over the built-in one. A scripted WEB_RequestCertificate
            // therefore leaves lastUser_ and lastPassword_ as they were, while a scripted session
            // request still gets its cookie.
            if (auto scripted = answers_.find(action); scripted != answers_.end()) {
                body = scripted->second;
                if (action == "WEB_RequestSessionID" && config_.cookieSession) {
                    head += "Set-Cookie: SessionID=" + config_.sessionId + "; path=/\r\n";
                }
            } else if (action == "WEB_RequestSessionID") {
                if (config_.cookieSession) {
                    head += "Set-Cookie: SessionID=" + config_.sessionId + "; path=/\r\n";
                    body = "{\"success\":1,\"data\":{}}";
                } else {
                    std::string start = "{\"success\":1,\"error\":{\"id\":0,\"code\":0},";
                    // The text is 39 bytes long, so one space is added and the session id starts
                    // at byte 40, the same place as the token in LoginAnswer.
                    start.resize(40, ' ');
                    body = start + config_.sessionId + "\"}";
                }
            } else if (action == "WEB_RequestCertificate") {
                // Kept for wrong logins too, so that a test can see what was sent.
                lastUser_ = JsonText(request.body, "user");
                lastPassword_ = JsonText(request.body, "password");
                bool right = lastUser_ == config_.user && lastPassword_ == config_.password;
                body = right ? LoginAnswer(config_.token) : GeneralAnswer(0, config_.wrongPasswordId);
            } else if (action == "WEB_GetMailboxDataAPI") {
                body = MailboxAnswer(mailbox_);
            } else if (action == "WEB_InitAudioCtrlParamsAPI") {
                body = VolumeAnswer(volume_);
            } else {
                body = GeneralAnswer(1);
            }
        }
        // Drop is looked at before silent, so an action with both set closes the connection.
        if (drop) {
            c.close();
            break;
        }
        // The connection stays open and the next request on it is read as usual.
        if (silent) continue;
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (!c.send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)) break;
    }
    // Failed reads and breaks both end here, so dropAll finds no finished connection in the set.
    std::lock_guard<std::mutex> lock(mutex_);
    liveFds_.erase(fd);
}

}  // namespace velkaro::testkit
