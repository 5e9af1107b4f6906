// OS adapter: sockets. Thin checks in front of the BSD socket calls, the adapter's own descriptor sets,
// interface look-ups and the port look-up in the system's connection tables.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include "kelto_os_file.h"
#include "kelto_os_mem.h"
#include "kelto_os_socket.h"

namespace {

// Guards each access to fds_bits: a descriptor outside the range would index past the array.
bool inRange(int fd) { return fd >= 0 && fd < ZORP_FD_SETSIZE; }

// The loop stops at the smallest of count and the two set sizes, because FD_SET beyond FD_SETSIZE
// is undefined. As in select, count is the highest descriptor plus one.
void toSystem(const ZORP_FD_SET_S* in, fd_set* out, int count) {
    FD_ZERO(out);
    for (int fd = 0; fd < count && fd < ZORP_FD_SETSIZE && fd < FD_SETSIZE; ++fd) {
        if (ZORP_FD_ISSET(fd, in)) {
            FD_SET(fd, out);
        }
    }
}

// Clears the caller's set first, so what remains is just what the system reported; descriptors at
// or above count are lost too.
void fromSystem(const fd_set* in, ZORP_FD_SET_S* out, int count) {
    ZORP_FD_ZERO(out);
    for (int fd = 0; fd < count && fd < ZORP_FD_SETSIZE && fd < FD_SETSIZE; ++fd) {
        if (FD_ISSET(fd, in)) {
            ZORP_FD_SET(fd, out);
        }
    }
}

// Whether an interface that is up carries the address (4 bytes for AF_INET, 16 for AF_INET6).
int interfaceHasAddress(int family, const void* address) {
    struct ifaddrs* list = nullptr;
    // A failed listing reads as "not a local address", since the result has no separate error
    // value.
    if (getifaddrs(&list) != 0) {
        return 0;
    }
    int found = 0;
    for (struct ifaddrs* it = list; it != nullptr && found == 0; it = it->ifa_next) {
        // An interface entry may have no address, so the null test must come before the family is
        // read. The family test also decides which cast below is valid.
        if (it->ifa_addr == nullptr || (it->ifa_flags & IFF_UP) == 0 || it->ifa_addr->sa_family != family) {
            continue;
        }
        if (family == AF_INET) {
            const auto* in = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
            found = memcmp(&in->sin_addr, address, 4) == 0 ? 1 : 0;
        } else {
            const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(it->ifa_addr);
            found = memcmp(&in6->sin6_addr, address, 16) == 0 ? 1 : 0;
        }
    }
    freeifaddrs(list);
    return found;
}

// Tells a table that could not be read (missing) from one that was read without a match (absent).
// ZORP_PortStat needs the difference to choose between -1 and 0.
enum class TableResult { missing, absent, found };

// Looks for the port in one connection table; prints each match as callers have always seen it.
TableResult portInTable(const char* path, unsigned port) {
    // A table may not exist, for instance the IPv6 ones on a kernel without IPv6, so failing to
    // open it is an ordinary result.
    FILE* table = fopen(path, "r");
    if (table == nullptr) {
        return TableResult::missing;
    }
    static constexpr size_t kLineSize = 8192;
    char* line = static_cast<char*>(ZORP_MemMallocD(kLineSize, __LINE__, __FILE__));
    if (line == nullptr) {
        fclose(table);
        return TableResult::missing;
    }
    bool found = false;
    bool header = true;
    while (fgets(line, static_cast<int>(kLineSize), table) != nullptr) {
        // The first line holds the column titles and is not parsed.
        if (header) {
            header = false;
            continue;
        }
        int slot = 0;
        // Room for the 64 hex digits the format allows, plus the terminator.
        char localAddress[65];
        unsigned localPort = 0;
        char remoteAddress[65];
        unsigned remotePort = 0;
        unsigned state = 0;
        unsigned long txQueue = 0;
        unsigned long rxQueue = 0;
        unsigned timerActive = 0;
        unsigned long timerExpires = 0;
        unsigned long retransmits = 0;
        int uid = 0;
        int timeout = 0;
        long inode = 0;
        char more[513];
        // Each text conversion takes two arguments, the buffer and its size as an unsigned, so
        // both must be kept in step with the format. Ports are hexadecimal: an entry with
        // "0100007F:1F90" gives localPort 8080.
        int fields = kelto_sscanf_s(
            line, "%d: %64[0-9A-Fa-f]:%x %64[0-9A-Fa-f]:%x %x %lx:%lx %x:%lx %lx %d %d %ld %512s\n", &slot,
            localAddress, static_cast<unsigned>(sizeof(localAddress)), &localPort, remoteAddress,
            static_cast<unsigned>(sizeof(remoteAddress)), &remotePort, &state, &txQueue, &rxQueue, &timerActive,
            &timerExpires, &retransmits, &uid, &timeout, &inode, more, static_cast<unsigned>(sizeof(more)));
        // The format has fifteen conversions, so more than 14 means the whole line was understood;
        // shorter lines are passed over. The loop goes on after a match because a port can appear
        // in several entries.
        if (fields > 14 && localPort == port) {
            printf("LocalPort=%d, usPort=%d, state=%d\r\n", static_cast<int>(localPort), static_cast<int>(port),
                   static_cast<int>(state));
            found = true;
        }
    }
    ZORP_MemFreeD(line, __LINE__, __FILE__);
    fclose(table);
    return found ? TableResult::found : TableResult::absent;
}

}  // namespace

extern "C" {

// ---- Descriptor sets ----

void ZORP_FD_ZERO(ZORP_FD_SET_S* set) {
    if (set != nullptr) {
        memset(set->fds_bits, 0, sizeof(set->fds_bits));
    }
}

// The word is fd / 32 and the bit fd % 32: descriptor 70 is bit 6 of word 2. A descriptor outside
// the range is ignored without a report.
void ZORP_FD_SET(int fd, ZORP_FD_SET_S* set) {
    if (set != nullptr && inRange(fd)) {
        set->fds_bits[fd / 32] |= 1u << (fd % 32);
    }
}

void ZORP_FD_CLR(int fd, ZORP_FD_SET_S* set) {
    if (set != nullptr && inRange(fd)) {
        set->fds_bits[fd / 32] &= ~(1u << (fd % 32));
    }
}

// A null set or a descriptor outside the range reads as "not set", so callers cannot tell these
// cases from a clear bit.
int ZORP_FD_ISSET(int fd, const ZORP_FD_SET_S* set) {
    if (set == nullptr || !inRange(fd)) {
        return 0;
    }
    return (set->fds_bits[fd / 32] & (1u << (fd % 32))) != 0 ? 1 : 0;
}

int ZORP_Select(int count, ZORP_FD_SET_S* readSet, ZORP_FD_SET_S* writeSet, ZORP_FD_SET_S* errorSet,
                struct timeval* timeout) {
    // The system's set is converted bit by bit rather than cast: its word size differs from ours. A larger count
    // would let the system read and write past the sets, which hold 1,024 descriptors.
    if (count > ZORP_FD_SETSIZE) {
        count = ZORP_FD_SETSIZE;
    }
    // These are filled only when the caller passed the matching set; otherwise the system gets a
    // null pointer and the local is never read.
    fd_set r;
    fd_set w;
    fd_set e;
    if (readSet != nullptr) {
        toSystem(readSet, &r, count);
    }
    if (writeSet != nullptr) {
        toSystem(writeSet, &w, count);
    }
    if (errorSet != nullptr) {
        toSystem(errorSet, &e, count);
    }
    // Linux writes the time left into timeout, so a caller that loops must set it again before
    // each call.
    int n = select(count, readSet != nullptr ? &r : nullptr, writeSet != nullptr ? &w : nullptr,
                   errorSet != nullptr ? &e : nullptr, timeout);
    // On failure the system's sets are unspecified, so the caller's sets stay as they were. A
    // timeout returns 0 and does go through the conversion, which empties them.
    if (n >= 0) {
        if (readSet != nullptr) {
            fromSystem(&r, readSet, count);
        }
        if (writeSet != nullptr) {
            fromSystem(&w, writeSet, count);
        }
        if (errorSet != nullptr) {
            fromSystem(&e, errorSet, count);
        }
    }
    return n;
}

// ---- Set-up ----

int ZORP_InitSocket(void) { return 1; }
// BSD sockets need no process-wide start or stop, so there is nothing to undo and no call order to
// keep with ZORP_InitSocket.
void ZORP_DInitSocket(void) {}

// ---- Sockets ----

int ZORP_Socket(int family, int type, int protocol) { return socket(family, type, protocol); }

// The null check answers before the system is asked, so errno is not set in that case. The other
// checked calls that return -1 below behave the same way.
int ZORP_Bind(int s, const struct sockaddr* address, socklen_t length) {
    return address == nullptr ? -1 : bind(s, address, length);
}

int ZORP_Connect(int s, const struct sockaddr* address, socklen_t length) {
    return address == nullptr ? -1 : connect(s, address, length);
}

int ZORP_ConnectAdd(int s, uint32_t address, uint16_t port) {
    struct sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    return connect(s, reinterpret_cast<const struct sockaddr*>(&to), sizeof(to));
}

// The form of the address depends on the family: for AF_INET four bytes holding a host-order
// number, otherwise sixteen bytes in network order. Every family other than AF_INET is treated as
// IPv6.
int ZORP_ConnectAdd6(int s, int family, const void* address, uint16_t port) {
    if (address == nullptr) {
        return -1;
    }
    if (family == AF_INET) {
        uint32_t v4;
        // Copied rather than read through a cast, since the caller's pointer need not be aligned
        // for a 32-bit value.
        memcpy(&v4, address, sizeof(v4));
        return ZORP_ConnectAdd(s, v4, port);
    }
    struct sockaddr_in6 to;
    // Clearing also sets flow information and scope to 0, so the address carries no interface
    // number.
    memset(&to, 0, sizeof(to));
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(port);
    memcpy(&to.sin6_addr, address, 16);
    return connect(s, reinterpret_cast<const struct sockaddr*>(&to), sizeof(to));
}

int ZORP_Listen(int s, int backlog) { return listen(s, backlog); }
int ZORP_Accept(int s, struct sockaddr* address, socklen_t* length) { return accept(s, address, length); }
int ZORP_CloseSocket(int s) { return close(s); }

ssize_t ZORP_Send(int s, const void* buffer, size_t length, int flags) {
    return buffer == nullptr ? -1 : send(s, buffer, length, flags);
}

ssize_t ZORP_Recv(int s, void* buffer, size_t length, int flags) {
    return buffer == nullptr ? -1 : recv(s, buffer, length, flags);
}

// A null buffer returns 0 here and in ZORP_Recvfrom, whereas ZORP_Send and ZORP_Recv return -1 for
// it.
ssize_t ZORP_Sendto(int s, const void* buffer, size_t length, int flags, const struct sockaddr* to,
                    socklen_t toLength) {
    return buffer == nullptr ? 0 : sendto(s, buffer, length, flags, to, toLength);
}

ssize_t ZORP_Recvfrom(int s, void* buffer, size_t length, int flags, struct sockaddr* from, socklen_t* fromLength) {
    return buffer == nullptr ? 0 : recvfrom(s, buffer, length, flags, from, fromLength);
}

// length goes both ways: on entry the room at address, on return the size of the name. It must be
// set again before each call.
int ZORP_GetSockName(int s, struct sockaddr* address, socklen_t* length) {
    return (address == nullptr || length == nullptr) ? -1 : getsockname(s, address, length);
}

int ZORP_GetPeerName(int s, struct sockaddr* address, socklen_t* length) {
    return (address == nullptr || length == nullptr) ? -1 : getpeername(s, address, length);
}

int ZORP_GetSockOpt(int s, int level, int option, void* value, socklen_t* length) {
    return (value == nullptr || length == nullptr) ? -1 : getsockopt(s, level, option, value, length);
}

int ZORP_SetSockOpt(int s, int level, int option, const void* value, socklen_t length) {
    return value == nullptr ? -1 : setsockopt(s, level, option, value, length);
}

int ZORP_IoctlSocket(int s, unsigned long request, void* argument) { return ioctl(s, request, argument); }

// Marks the socket to be closed on exec, so a program started from this process does not inherit
// it; a child that only forks still has it. The flags are read first so that the others survive.
int kelto_set_socketport_no_inherit(int s) {
    int flags = ZORP_Fcntl(s, F_GETFD);
    if (flags < 0) {
        return -1;
    }
    return ZORP_Fcntl(s, F_SETFD, flags | FD_CLOEXEC) < 0 ? -1 : 0;
}

// ---- Addresses ----

uint32_t ZORP_InetAddr(const char* text) { return text == nullptr ? 0 : inet_addr(text); }

// Expects network byte order, unlike ZORP_ConnectAdd. The text lives in a buffer of the C library
// that a later call overwrites, so copy it if it must last.
char* ZORP_InetNtoa(uint32_t address) {
    struct in_addr in;
    in.s_addr = address;
    return inet_ntoa(in);
}

// 1 means converted. A null argument gives 0, the same answer as malformed text, and an unknown
// family gives -1.
int ZORP_Inet_Pton(int family, const char* text, void* address) {
    return (text == nullptr || address == nullptr) ? 0 : inet_pton(family, text, address);
}

const char* ZORP_Inet_Ntop(int family, const void* address, char* buffer, socklen_t size) {
    return (address == nullptr || buffer == nullptr) ? nullptr : inet_ntop(family, address, buffer, size);
}

int KELTO_Socket_Get_AF_INET6(void) { return AF_INET6; }

int ZORP_TestIpType(const char* text) {
    if (text == nullptr) {
        return -1;
    }
    // Sized for the larger of the two forms, so either attempt can write into it.
    unsigned char address[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET, text, address) == 1) {
        return AF_INET;
    }
    if (inet_pton(AF_INET6, text, address) == 1) {
        return AF_INET6;
    }
    return -1;
}

// ---- Hosts ----

int ZORP_GetHostName(char* buffer, size_t size) { return buffer == nullptr ? -1 : gethostname(buffer, size); }

// The result points to storage of the C library that later look-ups reuse; the caller must not
// free it.
struct hostent* ZORP_GetHostByName(const char* name) {
    return (name == nullptr || name[0] == '\0') ? nullptr : gethostbyname(name);
}

// Fails without writing to the output arguments, so callers must not read them after the call.
int ZORP_GetHostByName_S(const char*, struct hostent*, char*, size_t, struct hostent**, int*) { return -1; }

// On every failure past the first check the caller's pointer ends up null, so passing it to
// ZORP_FreeAddrInfo does nothing. After a 0 the list is not empty and must be released with that
// call. Failures of the look-up itself keep their EAI_ code, to be read with gai_strerror rather
// than errno.
int ZORP_GetAddrInfo(const char* host, const char* service, const struct addrinfo* hints, struct addrinfo** list) {
    if (list == nullptr) {
        return -1;
    }
    *list = nullptr;
    int rc = getaddrinfo(host, service, hints, list);
    if (rc != 0) {
        *list = nullptr;
        return rc;
    }
    return *list == nullptr ? -1 : 0;
}

void ZORP_FreeAddrInfo(struct addrinfo* list) {
    if (list != nullptr) {
        freeaddrinfo(list);
    }
}

void zorpAddrInfoSwapNameAndAddr(struct addrinfo*) {}

// The address is compared as it lies in memory, so it must be in network byte order, not the host
// order that ZORP_ConnectAdd takes.
int ZORP_IsLocalIp(uint32_t address) { return interfaceHasAddress(AF_INET, &address); }

int ZORP_IsLocalIp6(int family, const void* address) {
    // Only these two families have a known length; another one would fall into the 16-byte
    // comparison.
    if (address == nullptr || (family != AF_INET && family != AF_INET6)) {
        return 0;
    }
    return interfaceHasAddress(family, address);
}

// Returns 1 when the port appears in a table, 0 when it does not, and -1 for a bad argument or
// when nothing could be read.
int ZORP_PortStat(uint32_t port, int protocol) {
    // Only the low 16 bits count: 65616 is looked up as port 80, and 65536 becomes 0 and is
    // refused.
    unsigned shortPort = port & 0xFFFFu;
    if (shortPort == 0 || (protocol != ZORP_PORTSTAT_TCP && protocol != ZORP_PORTSTAT_UDP)) {
        return -1;
    }
    const char* first = protocol == ZORP_PORTSTAT_TCP ? "/proc/net/tcp" : "/proc/net/udp";
    const char* second = protocol == ZORP_PORTSTAT_TCP ? "/proc/net/tcp6" : "/proc/net/udp6";
    // Both tables are read even after a match in the first, so matches from both are printed. A
    // socket listening on IPv6 is listed only in the second, even if it accepts IPv4 as well.
    TableResult v4 = portInTable(first, shortPort);
    TableResult v6 = portInTable(second, shortPort);
    if (v4 == TableResult::found || v6 == TableResult::found) {
        return 1;
    }
    // Without either table nothing is known about the port: say so rather than call it free.
    return (v4 == TableResult::missing && v6 == TableResult::missing) ? -1 : 0;
}

}  // extern "C"
