/*
 * The Grell tunnel socket calls of libkelto_socket that the call-video library's media socket layer loads by name.
 *
 * This build carries the calls over plain UDP system sockets with the sub-tunnel bookkeeping: each socket keeps
 * the mode and type of service it was made with (the type of service is applied with IP_TOS), sub-tunnels are
 * started and stopped by index, and tunnels are bound by type of service. The Grell tunnel protocol itself is
 * not part of this library (see README.md). Descriptors are system descriptors.
 *
 * Descriptor sets are 132 bytes (33 32-bit words): descriptor d is bit d % 32 of word d / 32; descriptors from
 * 1056 on cannot be held and are ignored by the set calls.
 */
#ifndef KELTO_SOCKET_H
#define KELTO_SOCKET_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>

#define KELTO_SOCKET_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define TSOCKET_SET_BYTES 132
#define TSOCKET_SET_LIMIT 1056
#define TSOCKET_SUB_TUNNELS 8

/* Socket settings handed to tsocket_socket: mode (1 or 3) and type of service. */
typedef struct TSOCKET_PARAM {
    uint32_t uiMode;
    uint32_t uiTos;
} TSOCKET_PARAM;

/* Log output of the library: level and text. */
typedef void (*TSOCKET_LOG_FUNC)(int level, const char* text);

/* Where the library's log lines go (null: nowhere); always 0. */
KELTO_SOCKET_API int tsocket_register_log_output(TSOCKET_LOG_FUNC output);
/* Lines above this level are dropped; always 0. */
KELTO_SOCKET_API int tsocket_set_log_level(int level);
/* Starts the library (counted: every init wants an uninit); 0. */
KELTO_SOCKET_API int tsocket_init(void);
/* Ends one init; at the last one every sub-tunnel is stopped and every binding dropped. 0, or -1 without init. */
KELTO_SOCKET_API int tsocket_uninit(void);
/* A socket with the settings (null: mode 1, type of service 0); a non-zero type of service is applied with
 * IP_TOS. The descriptor, or -1 with errno set (EINVAL for a mode other than 1 or 3). */
KELTO_SOCKET_API int tsocket_socket(int family, int type, int protocol, const TSOCKET_PARAM* param);
/* Closes a descriptor and forgets its settings; 0, or -1 with errno set. */
KELTO_SOCKET_API int tsocket_close(int fd);
/* Binds a descriptor; 0, or -1 with errno set. */
KELTO_SOCKET_API int tsocket_bind(int fd, const struct sockaddr* addr, socklen_t len);
/* Waits until a descriptor below nfds in the read or write set is ready, or the time-out (null: no limit) passes;
 * the sets keep only the ready descriptors (the error set is cleared). Ready count, 0 on time-out, -1 with errno
 * set on failure (EINVAL for nfds below 0 or above 1056). */
KELTO_SOCKET_API int tsocket_select(int nfds, void* readSet, void* writeSet, void* errorSet, struct timeval* timeout);
/* Sends a datagram; bytes sent, or -1 with errno set. */
KELTO_SOCKET_API long tsocket_sendto(int fd, const void* data, size_t len, int flags, const struct sockaddr* addr,
                                     socklen_t addrLen);
/* Receives a datagram; bytes read, or -1 with errno set. */
KELTO_SOCKET_API long tsocket_recvfrom(int fd, void* buffer, size_t size, int flags, struct sockaddr* addr,
                                       socklen_t* addrLen);
/* Sets a socket option; 0, or -1 with errno set. */
KELTO_SOCKET_API int tsocket_setsockopt(int fd, int level, int option, const void* value, socklen_t len);
/* The error code as the tunnel reports it: system error codes are passed back unchanged. */
KELTO_SOCKET_API long tsocket_getlasterror(long code);
/* Clears a set (null ignored). */
KELTO_SOCKET_API void tsocket_fd_zero(void* set);
/* Adds a descriptor to a set (null set or a descriptor outside 0..1055 ignored). */
KELTO_SOCKET_API void tsocket_fd_set(int fd, void* set);
/* Removes a descriptor from a set (null set or a descriptor outside 0..1055 ignored). */
KELTO_SOCKET_API void tsocket_fd_clr(int fd, void* set);
/* 1 when the descriptor is in the set, else 0 (also for null or out of range). */
KELTO_SOCKET_API int tsocket_fd_isset(int fd, void* set);
/* The local address of a descriptor; 0, or -1 with errno set. */
KELTO_SOCKET_API int tsocket_getsockname(int fd, struct sockaddr* addr, socklen_t* len);
/* Starts sub-tunnel index (0..7); 0, -1 outside the range or before tsocket_init. Starting twice is harmless. */
KELTO_SOCKET_API int tsocket_grell_start_sub_tunnel(int index);
/* Stops sub-tunnel index; 0, -1 outside the range or when it is not started. */
KELTO_SOCKET_API int tsocket_grell_stop_sub_tunnel(int index);
/* Binds the tunnel of a type of service with a count (a later bind replaces it); 0, -1 before tsocket_init. */
KELTO_SOCKET_API int tsocket_grell_bind_tunnel(uint32_t tos, uint32_t count);
/* Unbinds the tunnel of a type of service; 0, -1 when it is not bound. */
KELTO_SOCKET_API int tsocket_grell_unbind_tunnel(uint32_t tos);
/* Buffer size in bytes of the bound tunnel of a type of service (65536 per count, at least one); 0 when not
 * bound. */
KELTO_SOCKET_API int tsocket_grell_get_tunnel_bufsize(uint32_t tos);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KELTO_SOCKET_H */
