/*
 * The kavun tunnel socket calls of libkavunapi that the call-video library's media socket layer loads by name.
 *
 * This build carries the socket calls over plain system sockets: no tunnel is negotiated and nothing is wrapped
 * (the tunnel protocol itself is not part of this library, see README.md). Descriptors are system descriptors.
 * Descriptor sets of kavun_select are 388 bytes (97 32-bit words): descriptor d is bit 31 - d % 32 of word d / 32
 * (most significant bit first); descriptor 0 and descriptors from 3104 on cannot be held.
 */
#ifndef KAVUNAPI_H
#define KAVUNAPI_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>

#define KAVUN_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define KAVUN_SET_BYTES 388
#define KAVUN_SET_LIMIT 3104

/* A socket of the family, type and protocol; the descriptor, or -1 with errno set. */
KAVUN_API int kavun_socket(int family, int type, int protocol);
/* Closes a descriptor; 0, or -1 with errno set. */
KAVUN_API int kavun_close(int fd);
/* Binds a descriptor to an address; 0, or -1 with errno set. */
KAVUN_API int kavun_bind(int fd, const struct sockaddr* addr, socklen_t len);
/* Waits until a descriptor below nfds in the read or write set is ready, or the time-out (null: no limit) passes.
 * The sets (kavun layout, either may be null; the error set is cleared when given) keep only the ready
 * descriptors. The number of ready descriptors, 0 on time-out, -1 with errno set on failure (EINVAL for nfds
 * below 0 or above 3104). */
KAVUN_API int kavun_select(int nfds, void* readSet, void* writeSet, void* errorSet, struct timeval* timeout);
/* Sends a datagram; bytes sent, or -1 with errno set. */
KAVUN_API long kavun_sendto(int fd, const void* data, size_t len, int flags, const struct sockaddr* addr,
                            socklen_t addrLen);
/* Receives a datagram; bytes read, or -1 with errno set. */
KAVUN_API long kavun_recvfrom(int fd, void* buffer, size_t size, int flags, struct sockaddr* addr,
                              socklen_t* addrLen);
/* Sets a socket option; 0, or -1 with errno set. */
KAVUN_API int kavun_setsockopt(int fd, int level, int option, const void* value, socklen_t len);
/* The error code as the tunnel reports it: system error codes are passed back unchanged. */
KAVUN_API long kavun_strerror(long code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KAVUNAPI_H */
