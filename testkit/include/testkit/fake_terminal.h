#pragma once
// A fake conference-room terminal on loopback: it answers the client's discovery datagrams as terminals do.
// Several terminals stand on the loopback addresses 127.0.0.x: each answers from its own address with the
// datagrams its script gives (valid answers, malformed ones, strays), after the script's delays.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::testkit {

// One datagram a terminal sends back for each search it receives, delayMs after the search.
struct FakeTerminalDatagram {
    std::vector<uint8_t> bytes;
    int delayMs = 0;
};

// A terminal: the loopback address it answers from and what it sends.
struct FakeTerminalScript {
    std::string address;
    std::vector<FakeTerminalDatagram> datagrams;
};

class FakeTerminal {
public:
    // Listens for search datagrams on listenAddress (IPv4 text) and a free port (or the given one).
    explicit FakeTerminal(const std::string& listenAddress = "127.0.0.1", uint16_t port = 0);
    ~FakeTerminal();
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    // False when the listening socket could not be opened.
    bool ok() const { return listen_ >= 0; }
    uint16_t port() const { return port_; }

    // Adds a terminal; false when its address cannot be bound. Call before searches arrive.
    bool addTerminal(const FakeTerminalScript& script);
    // Adds a terminal that answers once, validly, with its name and status.
    bool addTerminal(const std::string& address, const std::string& name, uint8_t status, int delayMs = 0);

    // Searches received so far (only well-formed 16-byte "cccc" datagrams with id 20002 count).
    int searches() const { return searches_.load(); }
    // Datagrams received that were not searches.
    int otherDatagrams() const { return others_.load(); }

    // The 525-byte answer: "cccc", id 21002 big-endian, six zero bytes, the status byte and the 512-byte record
    // holding the name (cut to 511 characters and terminated).
    static std::vector<uint8_t> answer(const std::string& name, uint8_t status);
    // An answer whose record is 512 bytes of the character c without a terminator.
    static std::vector<uint8_t> unterminatedAnswer(char c, uint8_t status);
    // The first n bytes of a valid answer.
    static std::vector<uint8_t> shortAnswer(const std::string& name, uint8_t status, size_t n);
    // A valid answer carrying another message id.
    static std::vector<uint8_t> wrongIdAnswer(const std::string& name, uint16_t id);

private:
    struct Terminal {
        int sock;
        std::vector<FakeTerminalDatagram> datagrams;
    };
    struct Pending {
        long long dueMs;
        int sock;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> to;  // the sender's socket address
    };
    void run();

    int listen_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<Terminal> terminals_;
    std::vector<Pending> pending_;
    std::atomic<bool> stop_{false};
    std::atomic<int> searches_{0};
    std::atomic<int> others_{0};
    std::thread thread_;
};

}  // namespace velkaro::testkit
