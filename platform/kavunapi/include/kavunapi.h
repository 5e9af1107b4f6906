/*
 * The kavun tunnel calls of libkavunapi: the datagram calls the call-video library's media socket layer loads by
 * name, and the stream session and file calls the HTTP transport's tunnel manager loads by name.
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

/* The tunnel's own numbers, accepted beside the system's: socket level and the buffer options, the non-blocking
 * control request, and the would-block result of kavun_send and kavun_recv. */
#define KAVUN_SOL_SOCKET 0xFFFF
#define KAVUN_SO_SNDBUF 0x1001
#define KAVUN_SO_RCVBUF 0x1002
#define KAVUN_FIONBIO 0x8004667EUL
#define KAVUN_EWOULDBLOCK (-35)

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
/* Sets a socket option; the tunnel's level KAVUN_SOL_SOCKET with KAVUN_SO_SNDBUF or KAVUN_SO_RCVBUF is taken as the
 * system's socket level and buffer option, other numbers are the system's. 0, or -1 with errno set (ENOPROTOOPT for
 * another option of the tunnel's level). */
KAVUN_API int kavun_setsockopt(int fd, int level, int option, const void* value, socklen_t len);
/* Reads a socket option, numbers as kavun_setsockopt; 0, or -1 with errno set. */
KAVUN_API int kavun_getsockopt(int fd, int level, int option, void* value, socklen_t* len);
/* Starts connecting a stream socket (a non-blocking one answers -1 with errno EINPROGRESS; wait for it to become
 * writable); 0, or -1 with errno set. */
KAVUN_API int kavun_connect(int fd, const struct sockaddr* addr, socklen_t len);
/* Device control: KAVUN_FIONBIO (or the system's FIONBIO) with a pointer to a 32-bit flag switches non-blocking
 * mode; other requests fail with -1 and errno EINVAL. 0 on success. */
KAVUN_API int kavun_ioctl(int fd, unsigned long request, void* argument);
/* Sends stream bytes; bytes accepted, KAVUN_EWOULDBLOCK when none can be accepted now, -1 (errno set) on failure. */
KAVUN_API int kavun_send(int fd, const void* data, size_t len, int flags);
/* Receives stream bytes; bytes read, 0 when the peer closed, KAVUN_EWOULDBLOCK when nothing is there now, -1
 * (errno set) on failure. */
KAVUN_API int kavun_recv(int fd, void* buffer, size_t size, int flags);

/* Files: the tunnel's files are the system's files here; the file handle is a C stream. */
/* Opens a file (fopen modes); null on failure. */
KAVUN_API void* kavun_fopen(const char* path, const char* mode);
/* Closes a file; 0, or -1 (null file or failure). */
KAVUN_API int kavun_fclose(void* file);
/* Reads count items of size bytes; the items read (0 for a null argument). */
KAVUN_API long kavun_fread(void* buffer, size_t size, size_t count, void* file);
/* Writes count items of size bytes; the items written (0 for a null argument). */
KAVUN_API long kavun_fwrite(const void* buffer, size_t size, size_t count, void* file);
/* Moves the position (origin 0 start, 1 current, 2 end); 0, or -1. */
KAVUN_API int kavun_fseek(void* file, int32_t offset, int origin);
/* The position, or -1. */
KAVUN_API long kavun_ftell(void* file);
/* Makes a folder (mode bits as mkdir); 0, or -1. */
KAVUN_API int kavun_mkdir(const char* path, uint32_t mode);
/* Fills a struct stat of the path; 0, or -1. */
KAVUN_API int kavun_stat(const char* path, void* status);
/* 0 when the path exists, else -1. */
KAVUN_API int kavun_access(const char* path);
/* The error number of the calling thread's last failed file call. */
KAVUN_API int kavun_file_geterrno(void);
/* The error code as the tunnel reports it: system error codes are passed back unchanged. */
KAVUN_API long kavun_strerror(long code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KAVUNAPI_H */
