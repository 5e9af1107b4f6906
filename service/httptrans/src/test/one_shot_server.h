#pragma once
// A one-shot HTTP server on loopback for the transport's tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

// A socket listening on 127.0.0.1 at a port of the system's choice (given in *port).
inline int listenOnLoopback(int backlog, int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    listen(fd, backlog);
    return fd;
}

// Accepts one connection on 127.0.0.1 (a port of the system's choice), keeps the request head and answers 200.
class OneShotHttpServer {
public:
    OneShotHttpServer() {
        fd_ = listenOnLoopback(1, &port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneShotHttpServer() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    std::string request() {
        thread_.join();
        thread_ = std::thread([] {});
        return request_;
    }

private:
    void serve() {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        char buffer[4096];
        while (request_.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            request_.append(buffer, static_cast<std::size_t>(n));
        }
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        send(client, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
        close(client);
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
};
