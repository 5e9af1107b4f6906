#pragma once
// A scripted HTTP/1.1 server on loopback, plain or over TLS, for the tests of HTTP clients: each accepted
// connection runs the test's script on a thread of its own, which reads requests and writes whatever bytes the
// test wants (keep-alive, chunked bodies, challenges, redirects, proxy CONNECT answers, slow or silent peers,
// closes at chosen points). Link velkaro_testkit_tls.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/tls_server.h"

namespace velkaro::testkit {

struct HttpRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The head as received, empty line included.
    std::string head;
    // The value of the first header with this name (any case), or "".
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

class HttpServer;

// The answer a server gives for resource: with a "Range: bytes=A-B" or "bytes=A-" header 206 Partial Content with
// its Content-Range and the bytes, 416 for a range outside the resource, else 200 with the whole resource.
// Content-Length always; extraHeaders (lines with CR LF) are added.
std::string rangeAnswer(const std::string& resource, const HttpRequest& request,
                        const std::string& extraHeaders = "");

class HttpConnection {
public:
    HttpConnection(int fd, void* tlsContext, int index, HttpServer* owner = nullptr);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Reads one request: its head and a Content-Length body (recorded by the server). False when the peer closed, the time ran out or the
    // server is stopping.
    bool readRequest(HttpRequest* request, int timeoutMs = 10000);
    // Writes all bytes; false when the connection failed.
    bool send(const std::string& bytes);
    // Closes the connection now (TLS: after a close alert).
    void close();
    // Waits until the peer closes its side (or the time runs out): true when it closed.
    bool waitPeerClosed(int timeoutMs = 10000);
    // Acts as the TLS server on this connection from now on (a proxy's tunnel ends here): true when the
    // handshake completed.
    bool startTls();
    // The connection's number: 0 for the first accepted one.
    int index() const { return index_; }
    int fd() const { return fd_; }

private:
    // Reads more bytes into buffered_: false on close, error, time-out or stop.
    bool fill(int timeoutMs);

    int fd_;
    void* tlsContext_;
    void* ssl_ = nullptr;
    int index_;
    HttpServer* owner_;
    std::string buffered_;
};

// Runs script(connection) for every accepted connection.
using HttpScript = std::function<void(HttpConnection&)>;

class HttpServer {
public:
    // tls: serve TLS with this identity (null = plain HTTP). tlsAfterConnect: a plain listener whose scripts may
    // switch a connection to TLS with this identity (a proxy). address: the loopback address (IPv4 text) listened
    // on; port: the port, 0 for a system-chosen one. Throws when it cannot listen (a port below 1024 needs root).
    explicit HttpServer(HttpScript script, const TlsIdentity* tls = nullptr,
                        const TlsIdentity* tlsAfterConnect = nullptr, const std::string& address = "127.0.0.1",
                        int port = 0);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    int connections() const { return accepted_.load(); }
    // Every request the scripts read, in the order read.
    std::vector<HttpRequest> requests() const;
    // Forgets the requests read so far (a long run keeps no history).
    void forgetRequests();
    // Connections whose script has returned.
    int finished() const { return finished_.load(); }
    void record(const HttpRequest& request);
    // The server goes at once, as a switched-off peer does: every open connection is cut and the port refuses
    // what comes next. Callable from a script; the destructor still joins.
    void die();
    bool dead() const { return dead_.load(); }
    // Cuts every connection and joins their scripts, which may still use the server meanwhile; the destructor
    // does it too. From the owner only.
    void stop();

private:
    void acceptLoop();

    HttpScript script_;
    void* ctx_ = nullptr;
    bool tlsFromStart_ = false;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<int> finished_{0};
    std::atomic<bool> dead_{false};
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::vector<int> liveFds_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace velkaro::testkit
