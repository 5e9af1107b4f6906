// The dongle's far side of the projection client's tunnels: one thread takes the client's messages in order and
// answers them, carrying HTTPS operations over OpenSSL and socket calls over real sockets.
#include "testkit/fake_dongle_tunnel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace velkaro::testkit {

namespace {

constexpr size_t kMsgLen = 1024;
constexpr size_t kHead = 24;
constexpr size_t kData = 1000;
constexpr int kIoMs = 5000;
constexpr int32_t kDongleInet6 = 30;
constexpr uint32_t kDongleFionbio = 0x8004667E;

std::mutex g_liveLock;
FakeDongleTunnel* g_live = nullptr;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

FakeDongleTunnel::Message Blank(uint16_t type, uint16_t op) {
    FakeDongleTunnel::Message m(kMsgLen, 0);
    Put16(m.data(), type);
    Put16(m.data() + 2, op);
    return m;
}

bool WaitFd(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, ms) > 0;
}

// Connects fd to the address with a bounded wait; 0 or the error number.
int ConnectBounded(int fd, const sockaddr* sa, socklen_t len, int ms) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, sa, len);
    int err = 0;
    if (rc != 0) {
        if (errno != EINPROGRESS) {
            err = errno;
        } else if (!WaitFd(fd, POLLOUT, ms)) {
            err = ETIMEDOUT;
        } else {
            socklen_t el = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el);
        }
    }
    fcntl(fd, F_SETFL, flags);
    return err;
}

// "scheme://host[:port][/path]" -> host (brackets removed), port (443), path ("/").
bool SplitUrl(const std::string& url, std::string* host, int* port, std::string* path) {
    size_t at = url.find("://");
    size_t from = at == std::string::npos ? 0 : at + 3;
    size_t slash = url.find('/', from);
    std::string authority = url.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    *path = slash == std::string::npos ? "/" : url.substr(slash);
    *port = 443;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        *host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') *port = std::atoi(authority.c_str() + close + 2);
    } else {
        size_t colon = authority.rfind(':');
        *host = authority.substr(0, colon);
        if (colon != std::string::npos) *port = std::atoi(authority.c_str() + colon + 1);
    }
    return !host->empty();
}

}  // namespace

FakeDongleTunnel::FakeDongleTunnel(Deliver deliver) : deliver_(std::move(deliver)) {
    {
        std::lock_guard<std::mutex> hold(g_liveLock);
        g_live = this;
    }
    thread_ = std::thread([this] { run(); });
}

FakeDongleTunnel::~FakeDongleTunnel() {
    {
        std::lock_guard<std::mutex> hold(g_liveLock);
        if (g_live == this) g_live = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    httpClose();
    for (auto& entry : sockets_) close(entry.second.fd);
    sockets_.clear();
    if (ctx_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

int FakeDongleTunnel::HttpWriter(const uint8_t* msg, int len) {
    std::lock_guard<std::mutex> hold(g_liveLock);
    return g_live == nullptr ? 1 : g_live->write(kHttp, msg, len);
}

int FakeDongleTunnel::SocketWriter(const uint8_t* msg, int len) {
    std::lock_guard<std::mutex> hold(g_liveLock);
    return g_live == nullptr ? 1 : g_live->write(kTcp, msg, len);
}

int FakeDongleTunnel::write(uint16_t type, const uint8_t* msg, int len) {
    if (msg == nullptr || len != static_cast<int>(kMsgLen) || Get16(msg) != type) return 1;
    std::lock_guard<std::mutex> hold(mutex_);
    if (auto it = failWrites_.find(type); it != failWrites_.end() && it->second > 0) {
        --it->second;
        return -1;
    }
    written_.emplace_back(msg, msg + kMsgLen);
    incoming_.emplace_back(msg, msg + kMsgLen);
    writtenChanged_.notify_all();
    wake_.notify_all();
    return 0;
}

void FakeDongleTunnel::dropAnswers(uint16_t type, uint16_t op, int times) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_[(static_cast<uint32_t>(type) << 16) | op].drop += times;
}

void FakeDongleTunnel::delayAnswers(uint16_t type, uint16_t op, int ms, int times) {
    std::lock_guard<std::mutex> hold(mutex_);
    Fault& f = faults_[(static_cast<uint32_t>(type) << 16) | op];
    f.delayTimes += times;
    f.delayMs = ms;
}

void FakeDongleTunnel::scriptAnswer(uint16_t type, uint16_t op, std::vector<Message> messages) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_[(static_cast<uint32_t>(type) << 16) | op].scripted.push_back(std::move(messages));
}

void FakeDongleTunnel::failWrites(uint16_t type, int times) {
    std::lock_guard<std::mutex> hold(mutex_);
    failWrites_[type] += times;
}

void FakeDongleTunnel::mapHost(const std::string& name, const std::string& address) {
    std::lock_guard<std::mutex> hold(mutex_);
    hosts_[name] = address;
}

void FakeDongleTunnel::inject(Message message) {
    std::lock_guard<std::mutex> hold(mutex_);
    outgoing_.push_back(Outgoing{NowMs(), std::move(message)});
    wake_.notify_all();
}

std::vector<FakeDongleTunnel::Message> FakeDongleTunnel::written(uint16_t type) const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Message> out;
    for (const auto& m : written_) {
        if (Get16(m.data()) == type) out.push_back(m);
    }
    return out;
}

void FakeDongleTunnel::clearWritten() {
    std::lock_guard<std::mutex> hold(mutex_);
    written_.clear();
}

int FakeDongleTunnel::openSockets() const { return openSockets_.load(); }

std::string FakeDongleTunnel::lastCaPath() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastCaPath_;
}

size_t FakeDongleTunnel::countWritten(uint16_t type, uint16_t op) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<size_t>(std::count_if(written_.begin(), written_.end(), [&](const Message& m) {
        return Get16(m.data()) == type && Get16(m.data() + 2) == op;
    }));
}

bool FakeDongleTunnel::waitWritten(uint16_t type, uint16_t op, size_t count, int ms) const {
    std::unique_lock<std::mutex> hold(mutex_);
    auto enough = [&] {
        return static_cast<size_t>(std::count_if(written_.begin(), written_.end(), [&](const Message& m) {
                   return Get16(m.data()) == type && Get16(m.data() + 2) == op;
               })) >= count;
    };
    return writtenChanged_.wait_for(hold, std::chrono::milliseconds(ms), enough);
}

FakeDongleTunnel::Message FakeDongleTunnel::httpAnswer(uint16_t op, uint16_t result, uint32_t handle) {
    Message m = Blank(kHttp, op);
    Put16(m.data() + 4, result);
    Put32(m.data() + 6, handle);
    return m;
}

FakeDongleTunnel::Message FakeDongleTunnel::httpReport(uint16_t handle, uint16_t state, uint16_t count,
                                                       uint16_t index, uint16_t last, const uint8_t* data,
                                                       size_t len) {
    Message m = Blank(kHttp, 14);
    Put16(m.data() + 4, handle);
    Put16(m.data() + 6, state);
    Put16(m.data() + 8, count);
    Put16(m.data() + 10, index);
    Put16(m.data() + 12, last);
    if (data != nullptr) std::memcpy(m.data() + kHead, data, std::min(len, kData));
    return m;
}

FakeDongleTunnel::Message FakeDongleTunnel::tcpAnswer(uint16_t op, int32_t result) {
    Message m = Blank(kTcp, op);
    Put32(m.data() + 4, static_cast<uint32_t>(result));
    return m;
}

FakeDongleTunnel::Message FakeDongleTunnel::tcpRecvChunk(int32_t total, int32_t count, int32_t index, int32_t last,
                                                         const uint8_t* data, size_t len) {
    Message m = tcpAnswer(7, total);
    Put32(m.data() + 8, static_cast<uint32_t>(count));
    Put32(m.data() + 12, static_cast<uint32_t>(index));
    Put32(m.data() + 16, static_cast<uint32_t>(last));
    if (data != nullptr) std::memcpy(m.data() + kHead, data, std::min(len, kData));
    return m;
}

void FakeDongleTunnel::run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        long long now = NowMs();
        // Due answers first, in the order they were queued.
        auto due = std::find_if(outgoing_.begin(), outgoing_.end(), [&](const Outgoing& o) { return o.dueMs <= now; });
        if (due != outgoing_.end()) {
            Message msg = std::move(due->msg);
            outgoing_.erase(due);
            hold.unlock();
            if (deliver_(msg.data(), static_cast<uint32_t>(msg.size())) != 0) ++refused_;
            hold.lock();
            continue;
        }
        if (!incoming_.empty()) {
            Message request = std::move(incoming_.front());
            incoming_.pop_front();
            hold.unlock();
            handle(request);
            hold.lock();
            continue;
        }
        if (stop_) return;
        long long next = -1;
        for (const auto& o : outgoing_) next = next < 0 ? o.dueMs : std::min(next, o.dueMs);
        if (next < 0) {
            wake_.wait(hold);
        } else {
            wake_.wait_for(hold, std::chrono::milliseconds(std::max(1LL, next - now)));
        }
    }
}

void FakeDongleTunnel::send(uint16_t type, uint16_t op, std::vector<Message> answers) {
    std::lock_guard<std::mutex> hold(mutex_);
    long long due = NowMs();
    auto it = faults_.find((static_cast<uint32_t>(type) << 16) | op);
    if (it != faults_.end()) {
        Fault& f = it->second;
        if (f.drop > 0) {
            --f.drop;
            return;
        }
        if (f.delayTimes > 0) {
            --f.delayTimes;
            due += f.delayMs;
        }
    }
    for (auto& a : answers) outgoing_.push_back(Outgoing{due, std::move(a)});
}

void FakeDongleTunnel::handle(const Message& request) {
    uint16_t type = Get16(request.data());
    uint16_t op = Get16(request.data() + 2);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = faults_.find((static_cast<uint32_t>(type) << 16) | op);
        if (it != faults_.end() && !it->second.scripted.empty()) {
            for (auto& m : it->second.scripted.front()) outgoing_.push_back(Outgoing{NowMs(), std::move(m)});
            it->second.scripted.pop_front();
            return;
        }
    }
    std::vector<Message> out;
    if (type == kHttp) {
        httpRequest(request, &out);
    } else {
        tcpRequest(request, &out);
    }
    if (!out.empty()) send(type, op, std::move(out));
}

// ---- HTTPS (2001) ----

void FakeDongleTunnel::httpClose() {
    if (ssl_ != nullptr) {
        SSL_shutdown(static_cast<SSL*>(ssl_));
        SSL_free(static_cast<SSL*>(ssl_));
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool FakeDongleTunnel::httpConnect(const std::string& url, int timeoutMs) {
    httpClose();
    std::string path;
    if (!SplitUrl(url, &host_, &port_, &path)) return false;
    connectTimeoutMs_ = timeoutMs > 0 ? timeoutMs : kIoMs;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string address = host_;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (auto mapped = hosts_.find(host_); mapped != hosts_.end()) address = mapped->second;
    }
    if (getaddrinfo(address.c_str(), std::to_string(port_).c_str(), &hints, &list) != 0) return false;
    int fd = socket(list->ai_family, SOCK_STREAM, 0);
    bool ok = fd >= 0 && ConnectBounded(fd, list->ai_addr, list->ai_addrlen, connectTimeoutMs_) == 0;
    freeaddrinfo(list);
    if (!ok) {
        if (fd >= 0) close(fd);
        return false;
    }
    timeval tv{kIoMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (ctx_ == nullptr) ctx_ = SSL_CTX_new(TLS_client_method());
    auto* ctx = static_cast<SSL_CTX*>(ctx_);
    SSL* ssl = SSL_new(ctx);
    if (verify_ == 1 && !caPath_.empty()) {
        SSL_CTX_load_verify_locations(ctx, caPath_.c_str(), nullptr);
        SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str()) != 1) X509_VERIFY_PARAM_set1_host(param, host_.c_str(), 0);
    } else {
        SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    }
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        close(fd);
        return false;
    }
    ssl_ = ssl;
    fd_ = fd;
    ++tlsConnects_;
    return true;
}

bool FakeDongleTunnel::httpExchange(std::string* body) {
    std::string host, path;
    int port = 0;
    if (!SplitUrl(uri_, &host, &port, &path)) path = uri_;
    if (uri_.rfind("/", 0) == 0) path = uri_;
    std::string request = method_ + " " + path + " " + version_ + "\r\nHost: " + host_ + ":" + std::to_string(port_) +
                          "\r\n";
    for (const auto& h : headers_) request += h.first + ": " + h.second + "\r\n";
    request += "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ssl_ == nullptr && !httpConnect("https://" + host_ + ":" + std::to_string(port_), connectTimeoutMs_)) {
            return false;
        }
        auto* ssl = static_cast<SSL*>(ssl_);
        if (SSL_write(ssl, request.data(), static_cast<int>(request.size())) <= 0) {
            httpClose();
            continue;
        }
        std::string got;
        char buf[4096];
        size_t headEnd = std::string::npos;
        long long length = -1;
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = got.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    std::string head = got.substr(0, headEnd);
                    std::string lower = head;
                    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                    size_t cl = lower.find("content-length:");
                    length = cl == std::string::npos ? 0 : std::atoll(head.c_str() + cl + 15);
                }
            }
            if (headEnd != std::string::npos && got.size() >= headEnd + 4 + static_cast<size_t>(length)) break;
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        if (headEnd == std::string::npos) {
            // The kept-alive connection was closed by the server before it answered: once more on a new one.
            httpClose();
            if (got.empty()) continue;
            return false;
        }
        *body = got.substr(headEnd + 4, static_cast<size_t>(length));
        return got.size() >= headEnd + 4 + static_cast<size_t>(length);
    }
    return false;
}

void FakeDongleTunnel::httpRequest(const Message& m, std::vector<Message>* out) {
    uint16_t op = Get16(m.data() + 2);
    uint16_t p1 = Get16(m.data() + 4);
    uint16_t p2 = Get16(m.data() + 6);
    uint16_t p3 = Get16(m.data() + 8);
    const char* data = reinterpret_cast<const char*>(m.data() + kHead);
    switch (op) {
        case 1: out->push_back(httpAnswer(1, 0)); break;
        case 2:
        case 5:
        case 8: httpClose(); break;
        case 3:
            verify_ = p1;
            caPath_.assign(data, std::min<size_t>(p2, kData));
            lastVerify_ = p1;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                lastCaPath_ = caPath_;
            }
            out->push_back(httpAnswer(3, 0, 0x1001));
            break;
        case 4: out->push_back(httpAnswer(4, 0, sessionHandle_)); break;
        case 6: {
            std::string url(data, std::min<size_t>(p2, kData));
            bool ok = httpConnect(url, p1);
            out->push_back(httpReport(sessionHandle_, ok ? 0 : 1, 0, 0, 0));
            out->push_back(httpAnswer(6, ok ? 0 : 1));
            break;
        }
        case 7:
            httpClose();
            out->push_back(httpAnswer(7, 0));
            break;
        case 9:
            if (static_cast<size_t>(p1) + p2 + p3 <= kData) {
                method_.assign(data, p1);
                uri_.assign(data + p1, p2);
                version_.assign(data + p1 + p2, p3);
            }
            out->push_back(httpAnswer(9, 0));
            break;
        case 10: headers_.clear(); break;
        case 11:
            if (static_cast<size_t>(p1) + p2 <= kData) {
                std::string name(data, p1);
                std::string value(data + p1, p2);
                auto it = std::find_if(headers_.begin(), headers_.end(), [&](const auto& h) { return h.first == name; });
                if (it != headers_.end()) {
                    it->second = value;
                } else {
                    headers_.emplace_back(name, value);
                }
            }
            out->push_back(httpAnswer(11, 0));
            break;
        case 13: {
            // p1 full chunks, p2 this chunk, p3 the last chunk's length.
            if (p2 == 0) body_.clear();
            body_.append(data, p2 < p1 ? kData : std::min<size_t>(p3, kData));
            if (p2 < p1) break;
            std::string response;
            bool ok = httpExchange(&response);
            out->push_back(httpAnswer(13, ok ? 0 : 1));
            if (!ok) {
                out->push_back(httpReport(sessionHandle_, 11, 0, 0, 0));
                break;
            }
            out->push_back(httpReport(sessionHandle_, 2, 0, 0, 0));
            auto count = static_cast<uint16_t>(response.size() / kData);
            auto last = static_cast<uint16_t>(response.size() % kData);
            if (response.empty()) {
                out->push_back(httpReport(sessionHandle_, 10, 0, 0, 0));
                break;
            }
            for (uint16_t i = 0; i <= count; ++i) {
                size_t len = i < count ? kData : last;
                out->push_back(httpReport(sessionHandle_, 10, count, i, last,
                                          reinterpret_cast<const uint8_t*>(response.data()) + i * kData, len));
            }
            break;
        }
        default: break;
    }
}

// ---- Sockets (2002) ----

void FakeDongleTunnel::tcpRequest(const Message& m, std::vector<Message>* out) {
    uint16_t op = Get16(m.data() + 2);
    int32_t f[5];
    for (int i = 0; i < 5; ++i) f[i] = Get32(m.data() + 4 + 4 * i);
    const uint8_t* data = m.data() + kHead;
    auto found = sockets_.find(f[0]);
    TcpSocket* s = found == sockets_.end() ? nullptr : &found->second;
    switch (op) {
        case 1: {
            int family = f[0] == kDongleInet6 ? AF_INET6 : f[0] == AF_INET ? AF_INET : -1;
            int fd = family < 0 ? -1 : socket(family, SOCK_STREAM, 0);
            if (fd < 0) {
                lastError_ = family < 0 ? EAFNOSUPPORT : errno;
                out->push_back(tcpAnswer(1, -1));
                break;
            }
            int32_t id = nextSocket_++;
            sockets_[id] = TcpSocket{fd, family};
            ++openSockets_;
            out->push_back(tcpAnswer(1, id));
            break;
        }
        case 2: out->push_back(tcpAnswer(2, s != nullptr && static_cast<uint32_t>(f[1]) == kDongleFionbio ? 0 : 1)); break;
        case 3: out->push_back(tcpAnswer(3, lastError_)); break;
        case 4: {
            // The record: family word, two address texts, then the socket addresses with a length byte first.
            int32_t family = Get32(data);
            int rc = -1;
            if (s != nullptr && f[1] == 176 && (family == AF_INET || family == kDongleInet6)) {
                if (family == AF_INET && data[132] == 16 && data[133] == AF_INET) {
                    sockaddr_in sa{};
                    sa.sin_family = AF_INET;
                    std::memcpy(&sa.sin_port, data + 134, 2);
                    std::memcpy(&sa.sin_addr, data + 136, 4);
                    lastError_ = ConnectBounded(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa, kIoMs);
                    rc = lastError_ == 0 && ntohs(sa.sin_port) == f[2] ? 0 : -1;
                } else if (family == kDongleInet6 && data[148] == 28 && data[149] == kDongleInet6) {
                    sockaddr_in6 sa{};
                    sa.sin6_family = AF_INET6;
                    std::memcpy(&sa.sin6_port, data + 150, 2);
                    std::memcpy(&sa.sin6_addr, data + 156, 16);
                    lastError_ = ConnectBounded(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa, kIoMs);
                    rc = lastError_ == 0 && ntohs(sa.sin6_port) == f[2] ? 0 : -1;
                }
            }
            out->push_back(tcpAnswer(4, rc));
            break;
        }
        case 5:
            if (s != nullptr) {
                close(s->fd);
                sockets_.erase(found);
                --openSockets_;
            }
            out->push_back(tcpAnswer(5, s != nullptr ? 0 : -1));
            break;
        case 6:
            if (s != nullptr) {
                size_t len = f[2] < f[1] ? kData : static_cast<size_t>(std::clamp(f[4], 0, 1000));
                if (len != 0 && ::send(s->fd, data, len, MSG_NOSIGNAL) != static_cast<ssize_t>(len)) lastError_ = errno;
            }
            break;
        case 7: {
            if (s == nullptr) {
                out->push_back(tcpRecvChunk(-1, 0, 0, 0, nullptr, 0));
                break;
            }
            uint8_t buf[4096];
            ssize_t n = recv(s->fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                out->push_back(tcpRecvChunk(0, 0, 0, 0, nullptr, 0));
            } else if (n <= 0) {
                lastError_ = n == 0 ? ECONNRESET : errno;
                out->push_back(tcpRecvChunk(-1, 0, 0, 0, nullptr, 0));
            } else {
                auto total = static_cast<int32_t>(n);
                int32_t count = total / 1000;
                int32_t last = total % 1000;
                for (int32_t i = 0; i <= count; ++i) {
                    size_t len = i < count ? kData : static_cast<size_t>(last);
                    out->push_back(tcpRecvChunk(total, count, i, last, buf + static_cast<size_t>(i) * kData, len));
                }
            }
            break;
        }
        case 8: out->push_back(tcpAnswer(8, s != nullptr && WaitFd(s->fd, POLLOUT, 1000) ? 0 : 1)); break;
        default: break;
    }
}

}  // namespace velkaro::testkit
