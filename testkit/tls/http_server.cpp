// Scripted HTTP/1.1 server on loopback, plain or over TLS (see http_server.h).
#include "testkit/http_server.h"

#include "server_common.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace velkaro::testkit {
namespace {

std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
    for (const auto& field : headers) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            return field.second;
        }
    }
    return "";
}

std::string rangeAnswer(const std::string& resource, const HttpRequest& request, const std::string& extraHeaders) {
    const std::string range = request.header("Range");
    if (range.rfind("bytes=", 0) != 0) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(resource.size()) + "\r\n" + extraHeaders +
               "\r\n" + resource;
    }
    const std::string spec = range.substr(6);
    const size_t dash = spec.find('-');
    const unsigned long long first = std::stoull(spec.substr(0, dash));
    unsigned long long last = dash + 1 < spec.size() ? std::stoull(spec.substr(dash + 1)) : resource.size() - 1;
    if (first >= resource.size()) {
        return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";
    }
    if (last >= resource.size()) {
        last = resource.size() - 1;
    }
    const std::string part = resource.substr(first, last - first + 1);
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(last) + "/" + std::to_string(resource.size()) + "\r\nContent-Length: " +
           std::to_string(part.size()) + "\r\n" + extraHeaders + "\r\n" + part;
}

bool HttpRequest::hasHeader(const std::string& name) const {
    for (const auto& field : headers) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

HttpConnection::HttpConnection(int fd, void* tlsContext, int index, HttpServer* owner)
    : fd_(fd), tlsContext_(tlsContext), index_(index), owner_(owner) {}

HttpConnection::~HttpConnection() {
    close();
}

bool HttpConnection::startTls() {
    if (tlsContext_ == nullptr || ssl_ != nullptr || fd_ < 0) {
        return false;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
    SSL_set_fd(ssl, fd_);
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return false;
    }
    ssl_ = ssl;
    return true;
}

bool HttpConnection::fill(int timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    char chunk[16384];
    if (ssl_ == nullptr || SSL_pending(static_cast<SSL*>(ssl_)) == 0) {
        pollfd fds{fd_, POLLIN, 0};
        if (::poll(&fds, 1, timeoutMs) <= 0) {
            return false;
        }
    }
    int count = ssl_ != nullptr ? SSL_read(static_cast<SSL*>(ssl_), chunk, sizeof chunk)
                                : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
    if (count <= 0) {
        ERR_clear_error();
        return false;
    }
    buffered_.append(chunk, static_cast<size_t>(count));
    return true;
}

bool HttpConnection::readRequest(HttpRequest* request, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return ms.count() < 0 ? 0 : static_cast<int>(ms.count());
    };
    size_t headEnd = std::string::npos;
    while ((headEnd = buffered_.find("\r\n\r\n")) == std::string::npos) {
        if (left() == 0 || !fill(left())) {
            return false;
        }
    }
    HttpRequest parsed;
    parsed.head = buffered_.substr(0, headEnd + 4);
    buffered_.erase(0, headEnd + 4);
    size_t lineEnd = parsed.head.find("\r\n");
    const std::string start = parsed.head.substr(0, lineEnd);
    size_t first = start.find(' ');
    size_t second = start.find(' ', first == std::string::npos ? first : first + 1);
    if (first != std::string::npos && second != std::string::npos) {
        parsed.method = start.substr(0, first);
        parsed.target = start.substr(first + 1, second - first - 1);
        parsed.version = start.substr(second + 1);
    }
    size_t position = lineEnd + 2;
    while (position < headEnd) {
        size_t next = parsed.head.find("\r\n", position);
        const std::string line = parsed.head.substr(position, next - position);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            parsed.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
        position = next + 2;
    }
    const std::string length = parsed.header("Content-Length");
    const size_t bodyLength = length.empty() ? 0 : std::stoul(length);
    while (buffered_.size() < bodyLength) {
        if (left() == 0 || !fill(left())) {
            return false;
        }
    }
    parsed.body = buffered_.substr(0, bodyLength);
    buffered_.erase(0, bodyLength);
    if (owner_ != nullptr) {
        owner_->record(parsed);
    }
    *request = parsed;
    return true;
}

bool HttpConnection::send(const std::string& bytes) {
    if (fd_ < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        int count = ssl_ != nullptr
                        ? SSL_write(static_cast<SSL*>(ssl_), bytes.data() + done, static_cast<int>(bytes.size() - done))
                        : static_cast<int>(::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
        if (count <= 0) {
            ERR_clear_error();
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

void HttpConnection::close() {
    if (ssl_ != nullptr) {
        SSL_shutdown(static_cast<SSL*>(ssl_));
        SSL_free(static_cast<SSL*>(ssl_));
        ssl_ = nullptr;
        ERR_clear_error();
    }
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        fd_ = -1;  // the server closes the descriptor when the script has returned
    }
}

bool HttpConnection::waitPeerClosed(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds{fd_, POLLIN, 0};
        if (::poll(&fds, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        if (!fill(0)) {
            return true;
        }
    }
    return true;
}

HttpServer::HttpServer(HttpScript script, const TlsIdentity* tls, const TlsIdentity* tlsAfterConnect,
                       const std::string& address, int port)
    : script_(std::move(script)) {
    ::signal(SIGPIPE, SIG_IGN);
    if (tls != nullptr) {
        ctx_ = detail::serverContext(*tls);
        tlsFromStart_ = true;
    } else if (tlsAfterConnect != nullptr) {
        ctx_ = detail::serverContext(*tlsAfterConnect);
    }
    try {
        listenFd_ = detail::listenOnLoopback(64, &port_, address.c_str(), port);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
        throw;
    }
    detail::check(::pipe2(stopPipe_, O_CLOEXEC) == 0, "pipe");
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void HttpServer::stop() {
    if (!acceptThread_.joinable()) {
        return;
    }
    (void)!::write(stopPipe_[1], "x", 1);
    acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : liveFds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

HttpServer::~HttpServer() {
    stop();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<HttpRequest> HttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void HttpServer::forgetRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

void HttpServer::record(const HttpRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
}

void HttpServer::die() {
    if (dead_.exchange(true)) {
        return;
    }
    (void)!::write(stopPipe_[1], "x", 1);
    // A listener shut down is no listener: a connect now is refused, as at a port nothing listens on.
    ::shutdown(listenFd_, SHUT_RDWR);
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : liveFds_) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

void HttpServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken just as the server died: cut like the others.
        if (dead_.load()) {
            ::close(fd);
            continue;
        }
        const int index = accepted_.fetch_add(1);
        liveFds_.push_back(fd);
        threads_.emplace_back([this, fd, index] {
            {
                HttpConnection connection(fd, ctx_, index, this);
                if (!tlsFromStart_ || connection.startTls()) {
                    script_(connection);
                }
            }
            {
                std::lock_guard<std::mutex> guard(mutex_);
                for (auto it = liveFds_.begin(); it != liveFds_.end(); ++it) {
                    if (*it == fd) {
                        liveFds_.erase(it);
                        break;
                    }
                }
            }
            ::close(fd);
            finished_.fetch_add(1);
        });
    }
}

}  // namespace velkaro::testkit
