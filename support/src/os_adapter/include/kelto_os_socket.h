#ifndef KELTO_OS_SOCKET_H
#define KELTO_OS_SOCKET_H
/*
 * OS adapter: sockets. Portable names for the BSD socket calls, a descriptor set of fixed size, address
 * conversions, connect helpers and a few host and interface queries.
 *
 * Most calls check their pointer arguments (a null pointer gives the fixed value documented below) and then
 * pass straight to the system; a failed call leaves its error number for ZORP_GetLastSocketErr. Nothing logs.
 * All calls are reentrant except ZORP_InetNtoa and ZORP_GetHostByName (static storage of the system library).
 */
#include <netdb.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

/* ---- Descriptor sets ---- */

#define ZORP_FD_SETSIZE 1024

/* 1,024 descriptors: descriptor d is bit (d mod 32) of word d / 32. */
typedef struct tagZORP_FD_SET_S {
    uint32_t fds_bits[ZORP_FD_SETSIZE / 32];
} ZORP_FD_SET_S;

/* Clear all, set one, clear one, test one. A null set is ignored (the test gives 0); a descriptor outside
 * 0 to 1023 is ignored as well (the test gives 0). */
KELTO_OS_API void ZORP_FD_ZERO(ZORP_FD_SET_S* set);
KELTO_OS_API void ZORP_FD_SET(int fd, ZORP_FD_SET_S* set);
KELTO_OS_API void ZORP_FD_CLR(int fd, ZORP_FD_SET_S* set);
KELTO_OS_API int ZORP_FD_ISSET(int fd, const ZORP_FD_SET_S* set);

/* The system's select over the adapter's sets (any may be null): the ready count, 0 on time-out, -1 on error.
 * The sets are rewritten with the ready descriptors as select does; a count above 1,024 counts as 1,024. */
KELTO_OS_API int ZORP_Select(int count, ZORP_FD_SET_S* readSet, ZORP_FD_SET_S* writeSet, ZORP_FD_SET_S* errorSet,
                             struct timeval* timeout);

/* ---- Set-up ---- */

/* Nothing to set up on this platform: 1. */
KELTO_OS_API int ZORP_InitSocket(void);
/* Nothing to tear down. */
KELTO_OS_API void ZORP_DInitSocket(void);

/* ---- Sockets ---- */

/* The descriptor or -1. */
KELTO_OS_API int ZORP_Socket(int family, int type, int protocol);

/* -1 for a null address; else the system's result. */
KELTO_OS_API int ZORP_Bind(int s, const struct sockaddr* address, socklen_t length);
KELTO_OS_API int ZORP_Connect(int s, const struct sockaddr* address, socklen_t length);
/* Connects to an IPv4 address and port, both in host byte order. */
KELTO_OS_API int ZORP_ConnectAdd(int s, uint32_t address, uint16_t port);
/* family 2 (AF_INET): address points at a 32-bit host-order IPv4 address; any other family: address points at a
 * 16-byte IPv6 address, connected with an AF_INET6 record (flow information and scope 0). port in host order.
 * -1 for a null address. */
KELTO_OS_API int ZORP_ConnectAdd6(int s, int family, const void* address, uint16_t port);

/* The system's listen and accept, unchecked. */
KELTO_OS_API int ZORP_Listen(int s, int backlog);
KELTO_OS_API int ZORP_Accept(int s, struct sockaddr* address, socklen_t* length);
/* close: 0 or -1. */
KELTO_OS_API int ZORP_CloseSocket(int s);

/* -1 for a null buffer; else bytes sent or received (0 when the peer closed), or -1. */
KELTO_OS_API ssize_t ZORP_Send(int s, const void* buffer, size_t length, int flags);
KELTO_OS_API ssize_t ZORP_Recv(int s, void* buffer, size_t length, int flags);

/* WARNING: 0 (not -1) for a null buffer; else the system's result. */
KELTO_OS_API ssize_t ZORP_Sendto(int s, const void* buffer, size_t length, int flags, const struct sockaddr* to,
                                 socklen_t toLength);
KELTO_OS_API ssize_t ZORP_Recvfrom(int s, void* buffer, size_t length, int flags, struct sockaddr* from,
                                   socklen_t* fromLength);

/* -1 when either pointer is null; else the system's result. */
KELTO_OS_API int ZORP_GetSockName(int s, struct sockaddr* address, socklen_t* length);
KELTO_OS_API int ZORP_GetPeerName(int s, struct sockaddr* address, socklen_t* length);
KELTO_OS_API int ZORP_GetSockOpt(int s, int level, int option, void* value, socklen_t* length);
/* -1 for a null value. */
KELTO_OS_API int ZORP_SetSockOpt(int s, int level, int option, const void* value, socklen_t length);
/* The system's ioctl (FIONBIO with a pointer to 1 makes the socket non-blocking). */
KELTO_OS_API int ZORP_IoctlSocket(int s, unsigned long request, void* argument);

/* Marks the descriptor close-on-exec so that child processes do not inherit it: 0, or -1 when the descriptor's
 * flags cannot be read or written. */
KELTO_OS_API int kelto_set_socketport_no_inherit(int s);

/* ---- Addresses ---- */

/* The system's inet_addr (network order; 0xFFFFFFFF for text that is no address); 0 for null. */
KELTO_OS_API uint32_t ZORP_InetAddr(const char* text);
/* Dotted text of a network-order address. WARNING: static buffer of the system library. */
KELTO_OS_API char* ZORP_InetNtoa(uint32_t address);
/* 0 when either pointer is null; else inet_pton (1 converted, 0 bad text, -1 bad family). */
KELTO_OS_API int ZORP_Inet_Pton(int family, const char* text, void* address);
/* Null when either pointer is null; else the buffer, or null. */
KELTO_OS_API const char* ZORP_Inet_Ntop(int family, const void* address, char* buffer, socklen_t size);
/* The platform's IPv6 address family (AF_INET6). */
KELTO_OS_API int KELTO_Socket_Get_AF_INET6(void);
/* AF_INET (2) for IPv4 text, AF_INET6 for IPv6 text, -1 otherwise (also for null). */
KELTO_OS_API int ZORP_TestIpType(const char* text);

/* ---- Hosts ---- */

/* -1 for a null buffer; else gethostname. */
KELTO_OS_API int ZORP_GetHostName(char* buffer, size_t size);
/* Null for a null or empty name; else gethostbyname. WARNING: static result of the system library. */
KELTO_OS_API struct hostent* ZORP_GetHostByName(const char* name);
/* The reentrant form is not offered here: -1. */
KELTO_OS_API int ZORP_GetHostByName_S(const char* name, struct hostent* result, char* buffer, size_t size,
                                      struct hostent** resultOut, int* error);
/* 0 and the list in *list; -1 when list is null or no list came back; otherwise getaddrinfo's code.
 * The list is freed with ZORP_FreeAddrInfo. */
KELTO_OS_API int ZORP_GetAddrInfo(const char* host, const char* service, const struct addrinfo* hints,
                                  struct addrinfo** list);
/* Null is ignored. */
KELTO_OS_API void ZORP_FreeAddrInfo(struct addrinfo* list);
/* Does nothing on this platform. */
KELTO_OS_API void zorpAddrInfoSwapNameAndAddr(struct addrinfo* list);

/* 1 when an interface that is up has this IPv4 address (network order), else 0. */
KELTO_OS_API int ZORP_IsLocalIp(uint32_t address);
/* family AF_INET: address points at 4 bytes of IPv4 address; AF_INET6: at 16 bytes of IPv6 address.
 * 1 when an interface that is up has it; else 0 (also for a null address or another family). */
KELTO_OS_API int ZORP_IsLocalIp6(int family, const void* address);

/* Whether a local port is in use: 1 when the port appears in the system's connection tables ("/proc/net/tcp"
 * and "/proc/net/tcp6" for protocol 2, "/proc/net/udp" and "/proc/net/udp6" for protocol 1), 0 when not;
 * -1 when the port's low 16 bits are 0, the protocol is neither, or neither table can be read. Only the low
 * 16 bits of port count.
 * Each match prints "LocalPort=..., usPort=..., state=..." on standard output. */
#define ZORP_PORTSTAT_UDP 1
#define ZORP_PORTSTAT_TCP 2
KELTO_OS_API int ZORP_PortStat(uint32_t port, int protocol);

KELTO_OS_END_DECLS

#endif
