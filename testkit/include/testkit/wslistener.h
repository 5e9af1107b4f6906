#pragma once
// A websocket listener on loopback for the tests of websocket clients: it offers one sub-protocol, checks the
// handshake's path, Host and Origin, collects the text messages it receives and can close its connections.
// Link velkaro_testkit_ws to use it.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct lws;
struct lws_context;
struct lws_protocols;

namespace velkaro::testkit {

class WsListener {
public:
    // What a client asked for in one handshake.
    struct Handshake {
        std::string path;
        std::string host;
        std::string origin;
        std::string protocol;
        bool accepted = false;
    };

    // What the listener accepts: a handshake that differs in any of these is refused.
    struct Expect {
        std::string protocol;
        std::string path = "/";
        std::string host = "127.0.0.1";
        std::string origin = "127.0.0.1";
    };

    // Listens on 127.0.0.1:port. A paused listener has its socket bound (clients connect and wait) but answers
    // nothing until resume(). Throws std::runtime_error when the port cannot be bound.
    WsListener(int port, Expect expect, bool paused = false);
    ~WsListener();
    WsListener(const WsListener&) = delete;
    WsListener& operator=(const WsListener&) = delete;

    void resume();
    // Closes every open connection (normal close) and waits until they are gone, at most ms milliseconds.
    bool closeConnections(int ms = 5000);

    // Waits until at least count messages arrived, at most ms milliseconds.
    bool waitMessages(size_t count, int ms);
    std::vector<std::string> messages();
    std::vector<Handshake> handshakes();
    // Binary frames received (a text-only client sends none).
    int binaryMessages();
    int openConnections();

private:
    static int callback(lws* wsi, int reason, void* user, void* in, size_t len);
    int onEvent(lws* wsi, int reason, void* in, size_t len);
    void serve();

    Expect expect_;
    lws_protocols* protocols_ = nullptr;
    lws_context* context_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closing_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    std::vector<Handshake> handshakes_;
    std::vector<lws*> open_;
    std::map<lws*, std::string> partial_;
    int binary_ = 0;
};

}  // namespace velkaro::testkit
