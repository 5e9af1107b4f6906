// The fake terminal's control-channel side: one client connection at a time, frames read and sent by script.
#include "testkit/fake_terminal_control.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace velkaro::testkit {
namespace {

constexpr size_t kClientHead = 43;
constexpr size_t kIdentLen = 31;
constexpr uint16_t kHeartbeat = 20003;
constexpr uint16_t kHeartbeatAck = 21003;
constexpr uint16_t kQuit = 20001;
constexpr uint32_t kMaxUnit = 1 << 20;

uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBe16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}
void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

}  // namespace

FakeTerminalControl::FakeTerminalControl(const std::string& address, uint16_t port) {
    bool v6 = address.find(':') != std::string::npos;
    int s = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (s < 0) return;
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        len = sizeof(*a);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        len = sizeof(*a);
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(s, 4) != 0) {
        close(s);
        return;
    }
    getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    listen_ = s;
    thread_ = std::thread([this] { run(); });
}

FakeTerminalControl::~FakeTerminalControl() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    int c = conn_.exchange(-1);
    if (c >= 0) close(c);
    if (listen_ >= 0) close(listen_);
}

void FakeTerminalControl::setCipher(const std::string& key, const std::string& iv, int serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    key_ = key;
    iv_ = iv;
    serial_ = serial;
}

void FakeTerminalControl::run() {
    while (!stop_ && !dead_) {
        int c = conn_.load();
        pollfd fds[2] = {{listen_, POLLIN, 0}, {c, POLLIN, 0}};
        int n = poll(fds, c >= 0 ? 2 : 1, 20);
        if (n <= 0) continue;
        if ((fds[0].revents & POLLIN) != 0) {
            int a = accept(listen_, nullptr, nullptr);
            if (a >= 0) {
                int old = conn_.exchange(a);
                if (old >= 0) close(old);
                pending_.clear();
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    peerClosed_ = false;
                    ++connections_;
                }
                changed_.notify_all();
            }
            continue;
        }
        if (c >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            uint8_t buf[4096];
            ssize_t got = recv(c, buf, sizeof(buf), 0);
            if (got <= 0) {
                {
                    std::lock_guard<std::mutex> send(sendMutex_);
                    if (conn_.compare_exchange_strong(c, -1)) close(c);
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    peerClosed_ = true;
                }
                changed_.notify_all();
                ClientGone();
                continue;
            }
            pending_.insert(pending_.end(), buf, buf + got);
            consume();
        }
    }
}

// Takes every whole frame or envelope out of the pending bytes.
void FakeTerminalControl::consume() {
    bool encrypted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        encrypted = !key_.empty();
    }
    size_t off = 0;
    while (true) {
        size_t left = pending_.size() - off;
        const uint8_t* p = pending_.data() + off;
        if (encrypted) {
            if (left < 8) break;
            uint32_t n = p[4] | (uint32_t{p[5]} << 8) | (uint32_t{p[6]} << 16) | (uint32_t{p[7]} << 24);
            if (p[0] != '[' || p[3] != ']' || n > kMaxUnit) {
                bad_ += left;
                off = pending_.size();
                break;
            }
            if (left < 8 + size_t{n}) break;
            std::vector<uint8_t> plain;
            if (decrypt(p + 8, n, &plain)) {
                readFrames(plain, true, (p[1] - '0') * 10 + (p[2] - '0'));
            } else {
                bad_ += 8 + n;
            }
            off += 8 + n;
        } else {
            if (left < 12) break;
            uint32_t n = Be32(p + 8);
            if (std::memcmp(p, "dddd", 4) != 0 || n < kIdentLen || n > kMaxUnit) {
                bad_ += left;
                off = pending_.size();
                break;
            }
            if (left < 12 + size_t{n}) break;
            readFrames(std::vector<uint8_t>(p, p + 12 + n), false, -1);
            off += 12 + n;
        }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(off));
}

void FakeTerminalControl::readFrames(const std::vector<uint8_t>& plain, bool encrypted, int serial) {
    size_t off = 0;
    while (plain.size() - off >= kClientHead) {
        const uint8_t* p = plain.data() + off;
        uint32_t n = Be32(p + 8);
        if (std::memcmp(p, "dddd", 4) != 0 || n < kIdentLen || plain.size() - off < 12 + size_t{n}) {
            bad_ += plain.size() - off;
            return;
        }
        CtrlClientFrame f;
        f.id = static_cast<uint16_t>((p[4] << 8) | p[5]);
        f.param = static_cast<uint16_t>((p[6] << 8) | p[7]);
        f.ident.assign(reinterpret_cast<const char*>(p + 12), strnlen(reinterpret_cast<const char*>(p + 12), kIdentLen));
        f.payload.assign(p + kClientHead, p + 12 + n);
        f.encrypted = encrypted;
        f.serial = serial;
        f.connection = connections_.load();
        off += 12 + n;
        std::function<void(const CtrlClientFrame&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hook = onFrame_;
        }
        if (hook) hook(f);
        if (dead_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(f);
        }
        changed_.notify_all();
        if (f.id == kHeartbeat && autoHeartbeat_) sendCmd(kHeartbeatAck, 0, 0, 0);
        if (f.id == kQuit) ClientGone();
    }
    if (off != plain.size()) bad_ += plain.size() - off;
}

bool FakeTerminalControl::encrypt(const std::vector<uint8_t>& plain, std::vector<uint8_t>* out) const {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    out->resize(plain.size() + 16);
    int n = 0, m = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uint8_t*>(key_.data()),
                                 reinterpret_cast<const uint8_t*>(iv_.data())) == 1 &&
              EVP_EncryptUpdate(ctx, out->data(), &n, plain.data(), static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, out->data() + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out->resize(ok ? static_cast<size_t>(n + m) : 0);
    return ok;
}

bool FakeTerminalControl::decrypt(const uint8_t* p, size_t n, std::vector<uint8_t>* out) const {
    std::string key, iv;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        key = key_;
        iv = iv_;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    out->resize(n + 16);
    int a = 0, b = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                                 reinterpret_cast<const uint8_t*>(iv.data())) == 1 &&
              EVP_DecryptUpdate(ctx, out->data(), &a, p, static_cast<int>(n)) == 1 &&
              EVP_DecryptFinal_ex(ctx, out->data() + a, &b) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out->resize(ok ? static_cast<size_t>(a + b) : 0);
    return ok;
}

std::vector<uint8_t> FakeTerminalControl::cmdFrame(uint16_t id, uint16_t param, uint32_t param1, uint32_t param2) {
    std::vector<uint8_t> f = {'c', 'c', 'c', 'c'};
    PutBe16(f, id);
    PutBe16(f, param);
    PutBe32(f, param1);
    PutBe32(f, param2);
    return f;
}

std::vector<uint8_t> FakeTerminalControl::dataFrame(uint16_t id, const std::vector<uint8_t>& data, uint16_t param) {
    std::vector<uint8_t> f = {'d', 'd', 'd', 'd'};
    PutBe16(f, id);
    PutBe16(f, param);
    PutBe32(f, static_cast<uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

std::vector<uint8_t> FakeTerminalControl::wrap(const std::vector<uint8_t>& plain) const {
    std::string key;
    int serial;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        key = key_;
        serial = serial_;
    }
    if (key.empty()) return plain;
    std::vector<uint8_t> cipher;
    encrypt(plain, &cipher);
    std::vector<uint8_t> env = {'[', static_cast<uint8_t>('0' + serial / 10 % 10),
                                static_cast<uint8_t>('0' + serial % 10), ']'};
    uint32_t n = static_cast<uint32_t>(cipher.size());
    for (int s = 0; s < 32; s += 8) env.push_back(static_cast<uint8_t>(n >> s));
    env.insert(env.end(), cipher.begin(), cipher.end());
    return env;
}

bool FakeTerminalControl::sendRaw(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    int c = conn_.load();
    if (c < 0 || dead_) return false;
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = send(c, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

bool FakeTerminalControl::sendCmd(uint16_t id, uint16_t param, uint32_t param1, uint32_t param2) {
    return sendRaw(wrap(cmdFrame(id, param, param1, param2)));
}

bool FakeTerminalControl::sendData(uint16_t id, const std::vector<uint8_t>& data, uint16_t param) {
    return sendRaw(wrap(dataFrame(id, data, param)));
}

void FakeTerminalControl::onClientGone(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    onGone_ = std::move(callback);
}

void FakeTerminalControl::onFrame(std::function<void(const CtrlClientFrame&)> callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    onFrame_ = std::move(callback);
}

void FakeTerminalControl::die() {
    if (dead_.exchange(true)) return;
    // No listener: a connect is refused, as at a port nothing listens on.
    if (listen_ >= 0) shutdown(listen_, SHUT_RDWR);
    std::lock_guard<std::mutex> lock(sendMutex_);
    int c = conn_.load();
    if (c >= 0) shutdown(c, SHUT_RDWR);
}

void FakeTerminalControl::ClientGone() {
    std::function<void()> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone = onGone_;
    }
    if (gone) gone();
}

void FakeTerminalControl::closeConnection() {
    std::lock_guard<std::mutex> lock(sendMutex_);
    int c = conn_.load();
    if (c >= 0) shutdown(c, SHUT_RDWR);
}

bool FakeTerminalControl::waitConnected(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return connections_.load() > 0; });
}

bool FakeTerminalControl::waitPeerClosed(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return peerClosed_.load(); });
}

bool FakeTerminalControl::waitFor(uint16_t id, size_t n, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        size_t k = 0;
        for (const auto& f : frames_) k += f.id == id ? 1 : 0;
        return k >= n;
    });
}

size_t FakeTerminalControl::count(uint16_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t k = 0;
    for (const auto& f : frames_) k += f.id == id ? 1 : 0;
    return k;
}

std::vector<CtrlClientFrame> FakeTerminalControl::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<CtrlClientFrame> FakeTerminalControl::framesFrom(size_t first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (first >= frames_.size()) return {};
    return std::vector<CtrlClientFrame>(frames_.begin() + static_cast<std::ptrdiff_t>(first), frames_.end());
}

}  // namespace velkaro::testkit
