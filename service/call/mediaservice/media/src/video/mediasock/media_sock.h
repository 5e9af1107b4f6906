#ifndef KELTO_CALL_VIDEO_MEDIA_SOCK_H
#define KELTO_CALL_VIDEO_MEDIA_SOCK_H
// The media socket layer: every RTP and RTCP socket of the call-video library goes through these Media*
// operations, served per slot by the system sockets or by a tunnel library (libkavunapi or libkelto_socket)
// loaded from the folder that holds the call-video library. Slot 1 is the video stream; stream index 2 (data)
// is served by slot 1 with its own type of service.
#include <stdint.h>
#include <sys/select.h>
#include <sys/socket.h>

typedef enum EN_MEDIA_SOCK_INDEX {
    MEDIA_SOCK_INDEX_0 = 0,
    MEDIA_SOCK_VIDEO = 1,
    MEDIA_SOCK_DATA = 2
} EN_MEDIA_SOCK_INDEX;

typedef enum EN_MEDIA_SOCK_TYPE {
    MEDIA_SOCK_SYSTEM = 0,
    MEDIA_SOCK_KAVUN = 1,
    MEDIA_SOCK_GRELL = 2,        // mode 1, the stream's type of service
    MEDIA_SOCK_GRELL_MODE3 = 3,  // mode 3, type of service 0
} EN_MEDIA_SOCK_TYPE;

// Handed to tsocket_socket.
typedef struct MediaGrellSockParam {
    uint32_t uiMode;
    uint32_t uiTos;
} MediaGrellSockParam;

// Descriptor-set sizes: system (and not installed) 128 bytes, kavun 388, Grell 132.
constexpr uint32_t kMediaSetSizeSystem = 128;
constexpr uint32_t kMediaSetSizeKavun = 388;
constexpr uint32_t kMediaSetSizeGrell = 132;

// Slot state and installation. Results: 0 success, -1 failure or an index above 1.
int32_t MediaIsInited(uint32_t index);
int32_t MediaSockInit(uint32_t index, uint32_t type, const char* folder);
int32_t MediaSockSetType(uint32_t index, uint32_t type);
int32_t MediaSockUnInit(uint32_t index);
uint32_t MediaGetType(uint32_t index);
uint32_t MediaGrellGetTosByIndex(uint32_t stream_index);

// Socket calls through the slot's functions; -1 for a bad index or a slot not installed.
int32_t MediaSocket(uint32_t stream_index, int family, int type, int protocol);
int32_t MediaCloseSock(uint32_t index, int fd);
int32_t MediaBind(uint32_t index, int fd, const struct sockaddr* addr, socklen_t len);
int32_t MediaSelect(uint32_t index, int nfds, void* read_set, void* write_set, void* error_set,
                    struct timeval* timeout);
int32_t MediaSendTo(uint32_t index, int fd, const void* data, uint32_t len, int flags, const struct sockaddr* addr,
                    socklen_t addr_len);
int32_t MediaRecvfrom(uint32_t index, int fd, void* buf, uint32_t size, int flags, struct sockaddr* addr,
                      socklen_t* addr_len);
int32_t MediaSetSockOpt(uint32_t index, int fd, int level, int option, const void* value, socklen_t len);
long MediaSockError(uint32_t index, long code);

// Descriptor sets in the slot type's layout; allocated zero-filled (free with ZORP_MemFreeD), null on failure.
void* MediaAllocSets(uint32_t index);
void MediaFdZero(uint32_t index, void* set);
// Descriptors outside the set's range (0..1023 system, 1..3103 kavun) are refused with a log line.
void MediaFdSet(uint32_t index, void* set, int fd);
int32_t MediaCheckSets(uint32_t index, int fd, const void* set);

// Grell tunnel operations (installed Grell slot only).
void MediaGetSockName(uint32_t index, int fd, struct sockaddr* addr, socklen_t* len);
int32_t MediaGrellStartSubTunnel(uint32_t index);
int32_t MediaGrellStopSubTunnel(uint32_t index);
int32_t MediaGrellBindTunnel(uint32_t stream_index, uint32_t count);
int32_t MediaGrellUnBindTunnel(uint32_t stream_index);
int32_t MediaGrellGetTunnelBufSize(uint32_t stream_index);

#endif
