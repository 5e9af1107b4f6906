// Arbitrary bytes as a server's response, through the whole client: a session connects to a loopback listener of
// this program, sends its request, and receives the bytes in pieces whose size the first input byte picks; then the
// server side closes. The engine must end with an event and release everything, whatever arrived.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "qen_http_client.h"
#include "qen_https.h"

namespace {

int g_listener = -1;
uint16_t g_port = 0;
std::atomic<uint32_t> g_seen{0}; // bit per state
std::atomic<int> g_connects{0};

void Callback(uint32_t, void*, uint32_t state)
{
    g_seen.fetch_or(1u << state);
    if (state == QEN_HTTP_CONNECT_SUCCESS) {
        g_connects.fetch_add(1);
    }
}

// No name is ever looked up: redirects and proxies stay on this machine.
uint32_t NoResolver(const char*, QEN_HTTP_ADDR_S*)
{
    return 1;
}

bool Setup()
{
    if (QEN_HTTPS_Init() != 0 || QEN_HTTP_ClientInit(NoResolver) != 0) {
        return false;
    }
    g_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (g_listener < 0 || bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(g_listener, 16) != 0) {
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length);
    g_port = ntohs(address.sin_port);
    return true;
}

bool Wait(uint32_t mask, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while ((g_seen.load() & mask) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

int Accept(int ms)
{
    pollfd fds{g_listener, POLLIN, 0};
    if (poll(&fds, 1, ms) <= 0) {
        return -1;
    }
    return accept(g_listener, nullptr, nullptr);
}

// Reads until the end of the request head (or a short time-out).
void DrainRequest(int fd)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fds{fd, POLLIN, 0};
        if (poll(&fds, 1, 1000) <= 0) {
            return;
        }
        ssize_t count = recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) {
            return;
        }
        head.append(buffer, static_cast<size_t>(count));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size < 1 || size > 16384) {
        return 0;
    }
    const size_t piece = 1u + (data[0] % 64u) * 64u;
    data += 1;
    size -= 1;
    g_seen.store(0);
    g_connects.store(0);
    uint32_t handle = 0;
    if (QEN_HTTP_ClientCreat(&handle, Callback, nullptr) != 0) {
        return 0;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/f";
    (void)QEN_HTTP_ClientSetRequestLine(handle, "GET", url.c_str(), "HTTP/1.1");
    (void)QEN_HTTP_ClientSetRedirectTimes(handle, 0);
    (void)QEN_HTTP_ClientSetDnsFunc(handle, NoResolver);
    if (QEN_HTTP_ClientConnectTo(handle) == 0) {
        int fd = Accept(2000);
        if (fd >= 0 && Wait(1u << QEN_HTTP_CONNECT_SUCCESS, 2000) && QEN_HTTP_ClientSendHead(handle) == 0) {
            DrainRequest(fd);
            for (size_t done = 0; done < size; done += piece) {
                const size_t count = size - done < piece ? size - done : piece;
                if (send(fd, data + done, count, MSG_NOSIGNAL) < 0) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        if (fd >= 0) {
            close(fd);
        }
        // The close ends the exchange; a reconnection comes back to this listener and is closed too.
        const uint32_t ended = (1u << QEN_HTTP_INTERRUPT) | (1u << QEN_HTTP_DISCONNECT) |
                               (1u << QEN_HTTP_CONNECT_FAIL);
        for (int round = 0; round < 3 && !Wait(ended, 300); ++round) {
            int again = Accept(0);
            if (again >= 0) {
                close(again);
            }
        }
    }
    g_seen.fetch_and(~(1u << QEN_HTTP_STOP_SESSION));
    if (QEN_HTTP_ClientStop(handle) == 0) {
        (void)Wait(1u << QEN_HTTP_STOP_SESSION, 5000);
    }
    for (int again = Accept(0); again >= 0; again = Accept(0)) {
        close(again);
    }
    return 0;
}
