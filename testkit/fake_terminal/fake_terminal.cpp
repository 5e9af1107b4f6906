// The fake terminal's discovery side: a listening datagram socket, answers from per-terminal sockets.
#include "testkit/fake_terminal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace velkaro::testkit {
namespace {

constexpr size_t kAnswerLen = 525;
constexpr size_t kRecordOffset = 13;
constexpr size_t kRecordLen = 512;
constexpr uint16_t kSearchId = 20002;
constexpr uint16_t kAnswerId = 21002;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int BoundSocket(const std::string& address, uint16_t port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

std::vector<uint8_t> Build(const std::string& name, uint8_t status, uint16_t id) {
    std::vector<uint8_t> d(kAnswerLen, 0);
    std::memcpy(d.data(), "cccc", 4);
    d[4] = static_cast<uint8_t>(id >> 8);
    d[5] = static_cast<uint8_t>(id & 0xFF);
    d[12] = status;
    std::memcpy(d.data() + kRecordOffset, name.data(), std::min(name.size(), kRecordLen - 1));
    return d;
}

}  // namespace

FakeTerminal::FakeTerminal(const std::string& listenAddress, uint16_t port) {
    listen_ = BoundSocket(listenAddress, port);
    if (listen_ < 0) return;
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

FakeTerminal::~FakeTerminal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
    for (auto& t : terminals_) close(t.sock);
}

bool FakeTerminal::addTerminal(const FakeTerminalScript& script) {
    int s = BoundSocket(script.address, 0);
    if (s < 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    terminals_.push_back({s, script.datagrams});
    return true;
}

bool FakeTerminal::addTerminal(const std::string& address, const std::string& name, uint8_t status, int delayMs) {
    return addTerminal(FakeTerminalScript{address, {{answer(name, status), delayMs}}});
}

std::vector<uint8_t> FakeTerminal::answer(const std::string& name, uint8_t status) {
    return Build(name, status, kAnswerId);
}

std::vector<uint8_t> FakeTerminal::unterminatedAnswer(char c, uint8_t status) {
    std::vector<uint8_t> d = Build("", status, kAnswerId);
    std::memset(d.data() + kRecordOffset, c, kRecordLen);
    return d;
}

std::vector<uint8_t> FakeTerminal::shortAnswer(const std::string& name, uint8_t status, size_t n) {
    std::vector<uint8_t> d = Build(name, status, kAnswerId);
    d.resize(std::min(n, d.size()));
    return d;
}

std::vector<uint8_t> FakeTerminal::wrongIdAnswer(const std::string& name, uint16_t id) { return Build(name, 1, id); }

void FakeTerminal::run() {
    while (!stop_.load()) {
        pollfd p{listen_, POLLIN, 0};
        int ready = poll(&p, 1, 5);
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            uint8_t buf[2048];
            sockaddr_storage from{};
            socklen_t fromLen = sizeof(from);
            ssize_t n = recvfrom(listen_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            bool search = n == 16 && std::memcmp(buf, "cccc", 4) == 0 &&
                          ((buf[4] << 8) | buf[5]) == kSearchId;
            if (n >= 0 && !search) ++others_;
            if (search) {
                ++searches_;
                std::vector<uint8_t> to(reinterpret_cast<uint8_t*>(&from), reinterpret_cast<uint8_t*>(&from) + fromLen);
                std::lock_guard<std::mutex> lock(mutex_);
                long long now = NowMs();
                for (const auto& t : terminals_) {
                    for (const auto& d : t.datagrams) pending_.push_back({now + d.delayMs, t.sock, d.bytes, to});
                }
                // Equal delays keep the script's order.
                std::stable_sort(pending_.begin(), pending_.end(),
                                 [](const Pending& a, const Pending& b) { return a.dueMs < b.dueMs; });
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        long long now = NowMs();
        while (!pending_.empty() && pending_.front().dueMs <= now) {
            const Pending& d = pending_.front();
            sendto(d.sock, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(d.to.data()),
                   static_cast<socklen_t>(d.to.size()));
            pending_.erase(pending_.begin());
        }
    }
}

}  // namespace velkaro::testkit
