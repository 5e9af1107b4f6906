#pragma once
// The fake terminal's control-channel side: a TCP listener on loopback that takes one client connection at a
// time, reads the client's "dddd" frames (plain, or AES-256-CBC envelopes of a newer terminal, decrypted with
// OpenSSL) and sends the terminal's "cccc" and "dddd" frames as the test scripts them. Heartbeats (20003) are
// answered with 21003 unless switched off.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::testkit {

// One frame the client sent.
struct CtrlClientFrame {
    uint16_t id = 0;
    uint16_t param = 0;
    std::string ident;  // the identifier block up to its first zero
    std::vector<uint8_t> payload;
    bool encrypted = false;
    int serial = -1;     // the envelope's serial, -1 for a plain frame
    int connection = 0;  // the connection it came on, as connections() counted it then
};

class FakeTerminalControl {
public:
    // Listens on the address (IPv4 or IPv6 text) and the port (0: a free one).
    explicit FakeTerminalControl(const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~FakeTerminalControl();
    FakeTerminalControl(const FakeTerminalControl&) = delete;
    FakeTerminalControl& operator=(const FakeTerminalControl&) = delete;

    bool ok() const { return listen_ >= 0; }
    uint16_t port() const { return port_; }

    // A newer terminal: envelopes in both directions under this key (32 characters) and IV (16), with the serial
    // on what it sends. Call before the client connects.
    void setCipher(const std::string& key, const std::string& iv, int serial);
    void setAutoHeartbeat(bool on) { autoHeartbeat_ = on; }

    // Waits for a connection from the client; false after ms.
    bool waitConnected(int ms = 5000);
    // Waits until count frames of id arrived (in all connections); false after ms.
    bool waitFor(uint16_t id, size_t count = 1, int ms = 5000);
    size_t count(uint16_t id) const;
    std::vector<CtrlClientFrame> frames() const;
    // The frames from the first-th on (a long run reads only what is new).
    std::vector<CtrlClientFrame> framesFrom(size_t first) const;
    // Bytes received that formed no valid frame or envelope.
    size_t badBytes() const { return bad_.load(); }
    int connections() const { return connections_.load(); }

    // Frames of the terminal (wrapped when a cipher is set). False when no connection is open.
    bool sendCmd(uint16_t id, uint16_t param, uint32_t param1, uint32_t param2);
    bool sendData(uint16_t id, const std::vector<uint8_t>& data, uint16_t param = 0);
    // Sends the bytes as they are.
    bool sendRaw(const std::vector<uint8_t>& bytes);
    // The terminal's frames as bytes, and one envelope around plain bytes (under the cipher).
    static std::vector<uint8_t> cmdFrame(uint16_t id, uint16_t param, uint32_t param1, uint32_t param2);
    static std::vector<uint8_t> dataFrame(uint16_t id, const std::vector<uint8_t>& data, uint16_t param = 0);
    std::vector<uint8_t> wrap(const std::vector<uint8_t>& plain) const;

    // Called on the receive thread when the client quits (20001) or its connection closes.
    void onClientGone(std::function<void()> callback);
    // Called on the receive thread with each frame of the client before it is recorded or answered.
    void onFrame(std::function<void(const CtrlClientFrame&)> callback);
    // The terminal goes at once: the connection is cut, the port refuses new ones, nothing more is read or sent.
    void die();

    // Closes the current connection; the listener stays.
    void closeConnection();
    // Waits until the client closed the current connection; false after ms.
    bool waitPeerClosed(int ms = 5000);

private:
    void run();
    void consume();
    bool encrypt(const std::vector<uint8_t>& plain, std::vector<uint8_t>* out) const;
    bool decrypt(const uint8_t* p, size_t n, std::vector<uint8_t>* out) const;
    void readFrames(const std::vector<uint8_t>& plain, bool encrypted, int serial);
    void ClientGone();

    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> conn_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> autoHeartbeat_{true};
    std::atomic<bool> peerClosed_{false};
    std::atomic<int> connections_{0};
    std::atomic<size_t> bad_{0};
    std::string key_;
    std::string iv_;
    int serial_ = 0;
    std::vector<uint8_t> pending_;  // receive thread only
    mutable std::mutex mutex_;
    std::mutex sendMutex_;
    std::condition_variable changed_;
    std::vector<CtrlClientFrame> frames_;
    std::function<void()> onGone_;
    std::function<void(const CtrlClientFrame&)> onFrame_;
    std::atomic<bool> dead_{false};
    std::thread thread_;
};

}  // namespace velkaro::testkit
