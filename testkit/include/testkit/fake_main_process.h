#pragma once
// The main process of the projection client's audio process, on loopback: listens on 127.0.0.1, takes one link,
// reads the client's "dddd" frames (id, payload) and sends whatever bytes the test scripts, with builders for the
// main process's command ("cccc", two values) and data ("dddd") frames. Header only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velkaro::testkit {

class FakeMainProcess {
public:
    FakeMainProcess() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_, 4) != 0) return;
        socklen_t len = sizeof sa;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~FakeMainProcess() {
        if (conn_ >= 0) close(conn_);
        if (listen_ >= 0) close(listen_);
    }
    FakeMainProcess(const FakeMainProcess&) = delete;
    FakeMainProcess& operator=(const FakeMainProcess&) = delete;

    uint16_t Port() const { return port_; }
    // Takes the next link (the previous one is closed); false after ms.
    bool Accept(int ms = 5000) {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return false;
        if (conn_ >= 0) close(conn_);
        conn_ = accept(listen_, nullptr, nullptr);
        return conn_ >= 0;
    }
    // Writes all bytes: false when the link failed.
    bool Send(const std::vector<uint8_t>& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = send(conn_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads the next frame of the client: id and payload; false after ms or on a broken stream.
    bool Next(uint16_t* id, std::vector<uint8_t>* payload, int ms = 5000) {
        uint8_t head[12];
        if (!ReadExact(head, sizeof head, ms) || std::memcmp(head, "dddd", 4) != 0) return false;
        *id = static_cast<uint16_t>(head[4] << 8 | head[5]);
        uint32_t len = static_cast<uint32_t>(head[8]) << 24 | head[9] << 16 | head[10] << 8 | head[11];
        payload->assign(len, 0);
        return len == 0 || ReadExact(payload->data(), len, ms);
    }
    // Reads frames until one of that id arrives (others are skipped).
    bool Expect(uint16_t want, std::vector<uint8_t>* payload = nullptr, int ms = 5000) {
        std::vector<uint8_t> p;
        uint16_t id = 0;
        while (Next(&id, &p, ms)) {
            if (id == want) {
                if (payload != nullptr) *payload = p;
                return true;
            }
        }
        return false;
    }
    void CloseLink() {
        if (conn_ >= 0) close(conn_);
        conn_ = -1;
    }

    // "cccc", id, param 0, the two values big-endian (16 bytes).
    static std::vector<uint8_t> Command(uint16_t id, uint32_t v1, uint32_t v2 = 0) {
        std::vector<uint8_t> f = {'c', 'c', 'c', 'c', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0};
        for (uint32_t v : {v1, v2}) {
            for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
        }
        return f;
    }
    // "dddd", id, param 0, the length big-endian, the payload.
    static std::vector<uint8_t> Data(uint16_t id, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> f = {'d', 'd', 'd', 'd', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0};
        uint32_t len = static_cast<uint32_t>(payload.size());
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(len >> (24 - 8 * i)));
        f.insert(f.end(), payload.begin(), payload.end());
        return f;
    }

private:
    bool ReadExact(uint8_t* p, size_t n, int ms) {
        while (n != 0) {
            pollfd pf{conn_, POLLIN, 0};
            if (poll(&pf, 1, ms) != 1) return false;
            ssize_t got = recv(conn_, p, n, 0);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    int listen_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
};

}  // namespace velkaro::testkit
