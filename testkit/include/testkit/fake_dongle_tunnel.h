#pragma once
// The USB projection dongle's far side of the projection client's tunnels, on loopback: it takes the 1,024-byte
// messages the client writes through its two dongle writers and answers them from a thread of its own through
// the deliver function (the client's kelto_sarvo_usb_send_to_kelto). Messages of type 2001 are carried out over a
// real TLS connection (OpenSSL) to the HTTPS server named in the connect URL; messages of type 2002 over real TCP
// sockets. Faults are scripted per operation: no answer, a late answer, scripted answers (bad chunks), failed
// writes. Link velkaro_testkit_dongle_tunnel.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::testkit {

class FakeDongleTunnel {
public:
    using Message = std::vector<uint8_t>;
    // Hands one message to the client; its result is recorded (delivered / refused counts).
    using Deliver = std::function<uint32_t(const uint8_t* msg, uint32_t len)>;

    static constexpr uint16_t kHttp = 2001;
    static constexpr uint16_t kTcp = 2002;

    explicit FakeDongleTunnel(Deliver deliver);
    ~FakeDongleTunnel();
    FakeDongleTunnel(const FakeDongleTunnel&) = delete;
    FakeDongleTunnel& operator=(const FakeDongleTunnel&) = delete;

    // The two writers to register with the client (they reach the live tunnel; 1 when there is none).
    static int HttpWriter(const uint8_t* msg, int len);
    static int SocketWriter(const uint8_t* msg, int len);

    // ---- Scripted faults (each applies to the next `times` requests of that type and operation) ----
    void dropAnswers(uint16_t type, uint16_t op, int times = 1);
    void delayAnswers(uint16_t type, uint16_t op, int ms, int times = 1);
    // Answers the next request of type/op with these messages instead of carrying it out.
    void scriptAnswer(uint16_t type, uint16_t op, std::vector<Message> messages);
    // The writer of type returns -1 for the next `times` messages (they are not taken).
    void failWrites(uint16_t type, int times = 1);
    // Sends a message from the dongle thread now (after what is queued).
    void inject(Message message);
    // The dongle resolves this name to this address (IPv4 or IPv6 text) instead of asking the system.
    void mapHost(const std::string& name, const std::string& address);

    // ---- What happened ----
    // The messages the client wrote, in order, of one type.
    std::vector<Message> written(uint16_t type) const;
    void clearWritten();
    // Sockets of 2002 that are open now, and TLS connections made so far.
    int openSockets() const;
    int tlsConnects() const { return tlsConnects_.load(); }
    // Messages the client refused (deliver gave non-zero).
    int refused() const { return refused_.load(); }
    // The verify flag and CA path of the last TLS parameter request.
    int lastVerify() const { return lastVerify_.load(); }
    std::string lastCaPath() const;
    // Waits until the client wrote count messages of type/op in all; false after ms.
    bool waitWritten(uint16_t type, uint16_t op, size_t count = 1, int ms = 5000) const;
    size_t countWritten(uint16_t type, uint16_t op) const;

    // ---- Message builders ----
    static Message httpAnswer(uint16_t op, uint16_t result, uint32_t handle = 0);
    static Message httpReport(uint16_t handle, uint16_t state, uint16_t count, uint16_t index, uint16_t last,
                              const uint8_t* data = nullptr, size_t len = 0);
    static Message tcpAnswer(uint16_t op, int32_t result);
    static Message tcpRecvChunk(int32_t total, int32_t count, int32_t index, int32_t last, const uint8_t* data,
                                size_t len);

private:
    struct Fault {
        int drop = 0;
        int delayTimes = 0;
        int delayMs = 0;
        std::deque<std::vector<Message>> scripted;
    };
    struct Outgoing {
        long long dueMs;
        Message msg;
    };
    struct TcpSocket {
        int fd = -1;
        int family = 0;
    };

    int write(uint16_t type, const uint8_t* msg, int len);
    void run();
    void handle(const Message& request);
    void send(uint16_t type, uint16_t op, std::vector<Message> answers);
    // 2001
    void httpRequest(const Message& m, std::vector<Message>* out);
    bool httpConnect(const std::string& url, int timeoutMs);
    void httpClose();
    bool httpExchange(std::string* body);
    // 2002
    void tcpRequest(const Message& m, std::vector<Message>* out);

    Deliver deliver_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Message> incoming_;
    std::vector<Outgoing> outgoing_;
    std::map<uint32_t, Fault> faults_;  // key: type << 16 | op
    std::map<uint16_t, int> failWrites_;
    std::vector<Message> written_;
    mutable std::condition_variable writtenChanged_;
    bool stop_ = false;
    std::atomic<int> refused_{0};
    std::atomic<int> tlsConnects_{0};
    std::atomic<int> lastVerify_{-1};
    std::string lastCaPath_;
    std::map<std::string, std::string> hosts_;  // under mutex_
    std::thread thread_;

    // HTTPS side (dongle thread only, except the CA path under mutex_).
    int verify_ = 0;
    std::string caPath_;
    std::string host_;
    int port_ = 0;
    int connectTimeoutMs_ = 5000;
    void* ctx_ = nullptr;
    void* ssl_ = nullptr;
    int fd_ = -1;
    std::string method_, uri_, version_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    uint16_t sessionHandle_ = 0x2001;

    // TCP side (dongle thread only; the count is read by the tests).
    std::map<int32_t, TcpSocket> sockets_;
    std::atomic<int> openSockets_{0};
    int32_t nextSocket_ = 100;
    int32_t lastError_ = 0;
};

}  // namespace velkaro::testkit
