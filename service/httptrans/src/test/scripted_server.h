/*
 * Runs one acceptor thread and one worker thread per connection, which loops over reading a
 * request, recording it, calling the handler and sending its answer. One mutex guards the recorded
 * requests, the worker list and the release flag, and one condition variable announces both new
 * requests and a release. Blocking socket waits are cut into polls of 50 ms, so that the threads
 * notice the stop flag and the destructor can join them. The handler runs on the worker threads
 * without the mutex, so it may call requests() or release(), but must guard its own state if
 * connections overlap.
 */
#pragma once
// A scripted HTTP/1.1 server on loopback (a port of the system's choice) for the transport's send tests: each
// request is parsed (head, headers, body by Content-Length) and recorded, and a handler decides the raw answer.
// Connections are kept alive unless the answer says "Connection: close". Special answers: kHang keeps the
// connection open without answering (or, at the end of an answer, after the bytes before it) until the server
// stops or release() is called; kTunnel (for CONNECT) answers
// 200 and pipes the connection to the request's target.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "one_shot_server.h"

struct HttpRequest {
    std::string method;
    std::string target;
    std::string head;  // request line and headers as received
    // A header sent twice keeps its last value.
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // A missing header and an empty one both give an empty string. The name must be passed in
    // lower case, as the keys are stored that way.
    std::string header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Recognised at the end of an answer, so bytes may come before it; kTunnel counts only as the
// whole answer.
inline const char kHang[] = "<hang>";
inline const char kTunnel[] = "<tunnel>";

// A whole answer with the body's Content-Length.
inline std::string httpAnswer(int status, const std::string& reason, const std::string& body,
                              const std::string& extraHeaders = "") {
    // Each extra header must bring its own "\r\n", because Content-Length follows directly. A body
    // of "ok" gives "Content-Length: 2".
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ScriptedHttpServer {
public:
    using Handler = std::function<std::string(const HttpRequest&)>;

    explicit ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = listenOnLoopback(16, &port_);
        // Started last, when the socket and all members the thread uses are ready.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~ScriptedHttpServer() {
        // Set before release(), so that a worker woken from a hang or a poll finds the stop. The
        // acceptor is joined next, after which no worker can be added, and the listening socket is
        // closed once nobody polls it.
        stop_ = true;
        release();
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The threads are moved out and joined without the mutex: a worker may still need it
            // to record a request, and joining while holding it would deadlock.
            workers.swap(workers_);
        }
        for (auto& w : workers) {
            w.join();
        }
        close(fd_);
    }
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<HttpRequest> requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    // Ends every hanging answer (the connection is closed).
    void release() {
        std::lock_guard<std::mutex> guard(lock_);
        // Stays set, so an answer that ends in kHang after this call closes its connection at
        // once.
        released_ = true;
        wake_.notify_all();
    }
    // True once a request has been received within the wait.
    bool waitForRequests(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        // Requests are recorded before the handler runs, so true does not mean that they have been
        // answered. On a timeout the result is false.
        return wake_.wait_for(guard, wait, [&] { return requests_.size() >= count; });
    }

private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // A bare accept() could block for good with no client; after 50 ms without one the
            // loop looks at stop_ again.
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::lock_guard<std::mutex> guard(lock_);
            // A finished worker stays in the list until the destructor joins it.
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    // Reads until pred(buffer) or the peer closes / the server stops; false when nothing more comes.
    bool readMore(int client, std::string& buffer) {
        // One call adds one chunk of up to 8192 bytes; the callers repeat it until they have what
        // they need.
        char chunk[8192];
        while (!stop_) {
            pollfd p{client, POLLIN, 0};
            const int ready = poll(&p, 1, 50);
            if (ready <= 0) {
                continue;
            }
            const ssize_t n = recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0) {
                return false;
            }
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    void serve(int client) {
        // Outlives the single request, since one read may bring the start of the next request
        // along with the current one.
        std::string buffer;
        for (;;) {
            size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!readMore(client, buffer)) {
                    close(client);
                    return;
                }
            }
            HttpRequest request;
            request.head = buffer.substr(0, end + 4);
            parseHead(request);
            // Without the header the text is empty and strtoul() gives 0, so the request has no
            // body.
            const size_t bodyLength = std::strtoul(request.header("content-length").c_str(), nullptr, 10);
            // For a head of 100 bytes, end is 96; with a Content-Length of 5 the loop reads on
            // until the buffer holds 105 bytes.
            while (buffer.size() < end + 4 + bodyLength) {
                if (!readMore(client, buffer)) {
                    close(client);
                    return;
                }
            }
            request.body = buffer.substr(end + 4, bodyLength);
            // Removes just this request; what remains opens the next one or is handed to the
            // tunnel.
            buffer.erase(0, end + 4 + bodyLength);
            {
                // The block ends before the handler is called, which frees the mutex for it.
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(request);
                wake_.notify_all();
            }
            std::string answer = handler_(request);
            if (answer == kTunnel) {
                tunnel(client, request.target, buffer);
                break;
            }
            const std::string hang = kHang;
            // The size is compared first, as the subtraction would wrap on a shorter answer. For
            // "abc<hang>", 9 - 6 = 3 is where the marker starts, and "abc" is left to send.
            const bool hangs = answer.size() >= hang.size() && answer.compare(answer.size() - hang.size(), hang.size(), hang) == 0;
            if (hangs) {
                answer.resize(answer.size() - hang.size());
            }
            if (!answer.empty()) {
                // MSG_NOSIGNAL turns a client that has already gone into an error code; SIGPIPE
                // would end the test process.
                send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            if (hangs) {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this] { return released_ || stop_.load(); });
                break;
            }
            // An empty answer closes the connection without a reply. The search is case-sensitive
            // and covers the body too.
            if (answer.empty() || answer.find("Connection: close") != std::string::npos) {
                break;
            }
        }
        close(client);
    }

    static void parseHead(HttpRequest& request) {
        const std::string& head = request.head;
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t a = first.find(' ');
        // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4, "/a".
        const size_t b = first.find(' ', a + 1);
        request.method = first.substr(0, a);
        request.target = first.substr(a + 1, b - a - 1);
        for (size_t at = lineEnd + 2; at < head.size();) {
            const size_t next = head.find("\r\n", at);
            const std::string line = head.substr(at, next - at);
            at = next + 2;
            const size_t colon = line.find(':');
            // Also passes over the blank line that ends the head.
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = line.substr(0, colon);
            for (auto& c : name) {
                // The cast matters because tolower() is undefined for negative char values.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') {
                ++v;
            }
            request.headers[name] = line.substr(v);
        }
    }

    // Answers a CONNECT and pipes bytes between the client and host:port until either side closes.
    void tunnel(int client, const std::string& target, const std::string& pending) {
        const size_t colon = target.rfind(':');
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(std::atoi(target.substr(colon + 1).c_str())));
        inet_pton(AF_INET, target.substr(0, colon).c_str(), &address.sin_addr);
        const int upstream = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            const char refused[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            send(client, refused, sizeof(refused) - 1, MSG_NOSIGNAL);
            close(upstream);
            return;
        }
        const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        send(client, established, sizeof(established) - 1, MSG_NOSIGNAL);
        // Bytes the client sent right behind its CONNECT were already read into the buffer; they
        // go first to keep the stream in order.
        if (!pending.empty()) {
            send(upstream, pending.data(), pending.size(), MSG_NOSIGNAL);
        }
        char chunk[8192];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) {
                continue;
            }
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                // Hang-ups and errors count as readable, so that recv() reports the end; ignoring
                // them would make poll() return at once over and over.
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = recv(p[i].fd, chunk, sizeof(chunk), 0);
                if (n <= 0) {
                    closed = true;
                } else {
                    // The other end of the pair: index 0 goes to 1 and 1 to 0.
                    send(p[1 - i].fd, chunk, static_cast<size_t>(n), MSG_NOSIGNAL);
                }
            }
            if (closed) {
                break;
            }
        }
        // Only the upstream socket is closed here; serve() closes the client's.
        close(upstream);
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the loops read it without the mutex.
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool released_ = false;
    std::vector<std::thread> workers_;
    std::vector<HttpRequest> requests_;
};
