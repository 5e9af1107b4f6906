/*
 * Finds runs of UDP ports that are free, and tells whether a port is in use. A run is tested by
 * holding a socket on each of its ports at once; all are closed before the return, so the ports
 * are not reserved for the caller.
 */
#include "testkit/udpport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velkaro::testkit {

namespace {

// Binds a UDP socket on every address to port (0: the kernel picks); the socket and its port, or -1.
int bindUdp(uint16_t port, uint16_t* bound) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

uint16_t freeUdpPorts(int count) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint16_t port = 0;
        std::vector<int> held{bindUdp(0, &port)};
        // The first port must be even and the run must end by 65535: 65534 with a count of 3 would
        // reach 65536, so another port is tried.
        bool ok = held[0] >= 0 && port % 2 == 0 && port + count - 1 <= 65535;
        for (int i = 1; ok && i < count; ++i) {
            uint16_t next = 0;
            held.push_back(bindUdp(static_cast<uint16_t>(port + i), &next));
            ok = held.back() >= 0;
        }
        for (int fd : held) {
            if (fd >= 0) close(fd);
        }
        if (ok) return port;
    }
    // No run was found in 100 attempts.
    return 0;
}

bool udpPortBound(uint16_t port) {
    char want[8];
    // The kernel prints ports as four upper-case hex digits: 5004 becomes ":138C".
    std::snprintf(want, sizeof want, ":%04X", port);
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            // "  sl  local_address rem_address ...", the local address as <hex address>:<hex port>.
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            // Comparing the end alone leaves the address out, so a socket bound to one address
            // counts like one bound to all.
            if (local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) return true;
        }
    }
    return false;
}

}  // namespace velkaro::testkit
