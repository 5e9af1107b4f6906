// The media socket layer: the per-slot function table, tunnel libraries loaded from this library's folder, and
// the three descriptor-set layouts.
#include "media_sock.h"

#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kelto_os_mem.h"
#include "media_log.h"
#include "ownfolder/own_folder.h"

namespace {

using SocketFn = int (*)(int, int, int);
using GrellSocketFn = int (*)(int, int, int, MediaGrellSockParam*);
using CloseFn = int (*)(int);
using BindFn = int (*)(int, const struct sockaddr*, socklen_t);
using SelectFn = int (*)(int, void*, void*, void*, struct timeval*);
using SendToFn = long (*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
using RecvFromFn = long (*)(int, void*, size_t, int, struct sockaddr*, socklen_t*);
using SetSockOptFn = int (*)(int, int, int, const void*, socklen_t);
using ErrorFn = long (*)(long);
using FdZeroFn = void (*)(void*);
using FdSetFn = void (*)(int, void*);
using FdIsSetFn = int (*)(int, void*);
using GetSockNameFn = int (*)(int, struct sockaddr*, socklen_t*);
using IndexFn = int (*)(int);
using BindTunnelFn = int (*)(uint32_t, uint32_t);
using TosFn = int (*)(uint32_t);
using VoidFn = int (*)(void);

// One slot, fields in the documented order (pointer-sized where they hold pointers).
struct MediaSockApi {
    // An empty slot holds 0 here. The set functions read this field without looking at bInited, so
    // any value that is neither kavun nor grell gives the system layout.
    uint32_t enType;
    // Set to 1 only after install has filled the whole slot; ready() refuses the slot until then.
    uint32_t bInited;
    // At most one of the two handles is set at a time, since install opens one library for a
    // tunnel type and none for the system type.
    void* hKavunLib;
    void* hSocketLib;
    void* pfnRegisterLogOutput;
    void* pfnSetLogLevel;
    VoidFn pfnInit;
    VoidFn pfnUninit;
    // Stays null in a grell slot, whose library makes sockets through pfnGrellSocket with an extra
    // parameter; MediaSocket has to pick between the two.
    SocketFn pfnSocket;
    GrellSocketFn pfnGrellSocket;
    CloseFn pfnClose;
    BindFn pfnBind;
    SelectFn pfnSelect;
    SendToFn pfnSendTo;
    RecvFromFn pfnRecvFrom;
    SetSockOptFn pfnSetSockOpt;
    // May be null in an installed kavun slot, the one optional entry of that type, so
    // MediaSockError tests it.
    ErrorFn pfnGetLastError;
    // The four set functions are filled for the grell types alone. For the other types the bits
    // are handled directly in MediaFdZero, MediaFdSet and MediaCheckSets.
    FdZeroFn pfnFdZero;
    FdSetFn pfnFdSet;
    FdSetFn pfnFdClr;
    FdIsSetFn pfnFdIsSet;
    GetSockNameFn pfnGetSockName;
    // The tunnel entries are null outside the grell types, which is how the MediaGrell calls below
    // notice a slot without tunnels.
    IndexFn pfnGrellStartSubTunnel;
    IndexFn pfnGrellStopSubTunnel;
    BindTunnelFn pfnGrellBindTunnel;
    TosFn pfnGrellUnbindTunnel;
    TosFn pfnGrellGetTunnelBufSize;
};

MediaSockApi g_astSockApi[2];

// Both limits count descriptors, one bit each: 1024 bits fill 32 words of 32 bits, 3104 bits fill
// 97. A set buffer must hold at least that many words for its type, because the bounds checks rely
// on these numbers alone.
constexpr uint32_t kSystemSetLimit = 1024;
constexpr uint32_t kKavunSetLimit = 3104;

// System wrappers of type 0: the arguments go unchanged to the system calls.
int OS_Socket(int family, int type, int protocol) { return socket(family, type, protocol); }
int OS_CloseSock(int fd) { return close(fd); }
int OS_Bind(int fd, const struct sockaddr* addr, socklen_t len) { return bind(fd, addr, len); }
int OS_Select(int nfds, void* r, void* w, void* e, struct timeval* t) {
    return select(nfds, static_cast<fd_set*>(r), static_cast<fd_set*>(w), static_cast<fd_set*>(e), t);
}
long OS_SendTo(int fd, const void* data, size_t len, int flags, const struct sockaddr* addr, socklen_t alen) {
    return sendto(fd, data, len, flags, addr, alen);
}
long OS_Recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* addr, socklen_t* alen) {
    return recvfrom(fd, buf, len, flags, addr, alen);
}
int OS_SetSockOpt(int fd, int level, int option, const void* value, socklen_t len) {
    return setsockopt(fd, level, option, value, len);
}
// Gives 0 whatever code is passed and does not look at errno, so MediaSockError says nothing about
// a failed system call.
long OS_GetLastError(long) { return 0; }

// The library file beside the one that holds this code.
void* open_beside(const char* file) { return ownfolder::OpenBeside(reinterpret_cast<const void*>(&open_beside), file); }

// Writes the result even when the name is missing, so a failed lookup leaves a null pointer in the
// slot and not an old one.
template <typename Fn>
bool resolve(void* lib, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(dlsym(lib, name));
    return out != nullptr;
}

// Leaves the slot as if never installed, whatever state it was in: empty, half filled by a failed
// install, or serving. Clearing it also drops the function pointers, which would otherwise point
// into a closed library.
void unload(MediaSockApi& api) {
    if (api.hKavunLib) dlclose(api.hKavunLib);
    if (api.hSocketLib) {
        // Must run before dlclose, as the function lives in the library being closed.
        if (api.pfnUninit) api.pfnUninit();
        dlclose(api.hSocketLib);
    }
    api = MediaSockApi{};
}

// Fills the slot in place and, on failure, may leave it half filled with a library open; the
// caller must then call unload. The slot must be empty on entry, since an old handle would be
// overwritten without being closed. Setting bInited is left to the caller.
bool install(uint32_t index, uint32_t type) {
    if (index > 1) return false;
    MediaSockApi& api = g_astSockApi[index];
    if (type == MEDIA_SOCK_KAVUN) {
        api.hKavunLib = open_beside("libkavunapi.so");
        if (!api.hKavunLib) return false;
        void* lib = api.hKavunLib;
        bool ok = resolve(lib, "kavun_socket", api.pfnSocket);
        // The lookup stands before "&& ok" so that it runs even after an earlier miss; the other
        // way round, the first missing name would skip all later ones.
        ok = resolve(lib, "kavun_close", api.pfnClose) && ok;
        ok = resolve(lib, "kavun_bind", api.pfnBind) && ok;
        ok = resolve(lib, "kavun_select", api.pfnSelect) && ok;
        ok = resolve(lib, "kavun_sendto", api.pfnSendTo) && ok;
        ok = resolve(lib, "kavun_recvfrom", api.pfnRecvFrom) && ok;
        ok = resolve(lib, "kavun_setsockopt", api.pfnSetSockOpt) && ok;
        resolve(lib, "kavun_strerror", api.pfnGetLastError);  // may be missing
        if (!ok) return false;
        api.enType = MEDIA_SOCK_KAVUN;
        return true;
    }
    // Both grell types load the same library and the same names; they differ only in the parameter
    // MediaSocket passes when it makes a socket.
    if (type == MEDIA_SOCK_GRELL || type == MEDIA_SOCK_GRELL_MODE3) {
        api.hSocketLib = open_beside("libkelto_socket.so");
        if (!api.hSocketLib) return false;
        void* lib = api.hSocketLib;
        bool ok = resolve(lib, "tsocket_register_log_output", api.pfnRegisterLogOutput);
        ok = resolve(lib, "tsocket_set_log_level", api.pfnSetLogLevel) && ok;
        ok = resolve(lib, "tsocket_init", api.pfnInit) && ok;
        ok = resolve(lib, "tsocket_uninit", api.pfnUninit) && ok;
        ok = resolve(lib, "tsocket_socket", api.pfnGrellSocket) && ok;
        ok = resolve(lib, "tsocket_close", api.pfnClose) && ok;
        ok = resolve(lib, "tsocket_bind", api.pfnBind) && ok;
        ok = resolve(lib, "tsocket_select", api.pfnSelect) && ok;
        ok = resolve(lib, "tsocket_sendto", api.pfnSendTo) && ok;
        ok = resolve(lib, "tsocket_recvfrom", api.pfnRecvFrom) && ok;
        ok = resolve(lib, "tsocket_setsockopt", api.pfnSetSockOpt) && ok;
        ok = resolve(lib, "tsocket_getlasterror", api.pfnGetLastError) && ok;
        ok = resolve(lib, "tsocket_fd_zero", api.pfnFdZero) && ok;
        ok = resolve(lib, "tsocket_fd_set", api.pfnFdSet) && ok;
        ok = resolve(lib, "tsocket_fd_clr", api.pfnFdClr) && ok;
        ok = resolve(lib, "tsocket_fd_isset", api.pfnFdIsSet) && ok;
        ok = resolve(lib, "tsocket_getsockname", api.pfnGetSockName) && ok;
        ok = resolve(lib, "tsocket_grell_start_sub_tunnel", api.pfnGrellStartSubTunnel) && ok;
        ok = resolve(lib, "tsocket_grell_stop_sub_tunnel", api.pfnGrellStopSubTunnel) && ok;
        ok = resolve(lib, "tsocket_grell_bind_tunnel", api.pfnGrellBindTunnel) && ok;
        ok = resolve(lib, "tsocket_grell_unbind_tunnel", api.pfnGrellUnbindTunnel) && ok;
        ok = resolve(lib, "tsocket_grell_get_tunnel_bufsize", api.pfnGrellGetTunnelBufSize) && ok;
        if (!ok) {
            api.pfnUninit = nullptr;  // an incomplete library is closed without being shut down
            return false;
        }
        api.enType = type;
        // Reached only when every name was found, so the pfnUninit call in unload is always paired
        // with this one.
        api.pfnInit();
        return true;
    }
    // Any type not matched above ends here and is recorded as MEDIA_SOCK_SYSTEM, so MediaGetType
    // reports the system type and not the number asked for.
    api.pfnSocket = OS_Socket;
    api.pfnClose = OS_CloseSock;
    api.pfnBind = OS_Bind;
    api.pfnSelect = OS_Select;
    api.pfnSendTo = OS_SendTo;
    api.pfnRecvFrom = OS_Recvfrom;
    api.pfnSetSockOpt = OS_SetSockOpt;
    api.pfnGetLastError = OS_GetLastError;
    api.enType = MEDIA_SOCK_SYSTEM;
    return true;
}

// The slot serving a call, or null for a bad index or a slot not installed.
MediaSockApi* ready(uint32_t index) {
    // The result points at the live slot, not at a copy: after MediaSockSetType or MediaSockUnInit
    // on this index its entries are replaced or null, so fetch it anew for each call.
    if (index > 1 || !g_astSockApi[index].bInited) return nullptr;
    return &g_astSockApi[index];
}

// Serving slot of a stream index (the data stream 2 rides on slot 1), or null.
MediaSockApi* ready_stream(uint32_t stream_index) {
    // Streams 0 and 1 use the slot of the same number, stream 2 uses slot 1, and 3 or more gives
    // null.
    if (stream_index > 2) return nullptr;
    return ready(stream_index == 2 ? 1 : stream_index);
}

bool grell(const MediaSockApi& api) { return api.enType == MEDIA_SOCK_GRELL || api.enType == MEDIA_SOCK_GRELL_MODE3; }

}  // namespace

// 1 for an installed slot, 0 for an empty one, -1 for a bad index.
int32_t MediaIsInited(uint32_t index) { return index > 1 ? -1 : static_cast<int32_t>(g_astSockApi[index].bInited); }

int32_t MediaSockInit(uint32_t index, uint32_t type, const char*) {
    if (index > 1) return -1;
    // An installed slot is kept and reported as success even when another type is asked for;
    // changing the type takes MediaSockSetType.
    if (g_astSockApi[index].bInited) return 0;
    if (!install(index, type)) {
        unload(g_astSockApi[index]);
        return -1;
    }
    g_astSockApi[index].bInited = 1;
    return 0;
}

int32_t MediaSockSetType(uint32_t index, uint32_t type) {
    if (index > 1) return -1;
    // The old type goes first, even if the new one is the same, and is not restored if install
    // fails: the slot is then empty and calls through it return -1. Descriptors opened earlier
    // should be closed before the switch, because MediaCloseSock would hand them to the new type's
    // close function.
    unload(g_astSockApi[index]);
    if (!install(index, type)) {
        unload(g_astSockApi[index]);
        return -1;
    }
    g_astSockApi[index].bInited = 1;
    return 0;
}

int32_t MediaSockUnInit(uint32_t index) {
    if (index > 1) return -1;
    // An empty slot is left alone and still gives 0, so a repeated call does no harm.
    if (g_astSockApi[index].bInited) unload(g_astSockApi[index]);
    return 0;
}

uint32_t MediaGetType(uint32_t index) {
    // 0 also stands for a bad index or an empty slot; MediaIsInited tells these from an installed
    // system slot.
    return index > 1 || !g_astSockApi[index].bInited ? 0 : g_astSockApi[index].enType;
}

// Streams 0, 1 and 2 give 2, 3 and 4; anything above gives 5. The callers in this file look up the
// slot first, which already rejects those higher indexes.
uint32_t MediaGrellGetTosByIndex(uint32_t stream_index) { return stream_index <= 2 ? stream_index + 2 : 5; }

// Takes a stream index, not a slot index, because streams 1 and 2 share slot 1 but need different
// TOS values: 3 and 4.
int32_t MediaSocket(uint32_t stream_index, int family, int type, int protocol) {
    MediaSockApi* api = ready_stream(stream_index);
    if (!api) return -1;
    if (api->enType == MEDIA_SOCK_GRELL || api->enType == MEDIA_SOCK_GRELL_MODE3) {
        // The first grell type passes 1 and the stream's TOS value; the mode 3 type passes 3 and
        // 0, so its sockets do not differ by stream.
        MediaGrellSockParam param = api->enType == MEDIA_SOCK_GRELL
                                        ? MediaGrellSockParam{1, MediaGrellGetTosByIndex(stream_index)}
                                        : MediaGrellSockParam{3, 0};
        return api->pfnGrellSocket(family, type, protocol, &param);
    }
    return api->pfnSocket(family, type, protocol);
}

// From here to MediaGetSockName the index is that of the slot: a descriptor of stream 2 goes with
// index 1, and index 2 fails.
int32_t MediaCloseSock(uint32_t index, int fd) {
    MediaSockApi* api = ready(index);
    return api ? api->pfnClose(fd) : -1;
}

int32_t MediaBind(uint32_t index, int fd, const struct sockaddr* addr, socklen_t len) {
    MediaSockApi* api = ready(index);
    return api ? api->pfnBind(fd, addr, len) : -1;
}

int32_t MediaSelect(uint32_t index, int nfds, void* read_set, void* write_set, void* error_set,
                    struct timeval* timeout) {
    MediaSockApi* api = ready(index);
    // The sets must be in the layout of this slot's type, as built by MediaFdZero and MediaFdSet
    // with the same index; they are passed on without conversion.
    return api ? api->pfnSelect(nfds, read_set, write_set, error_set, timeout) : -1;
}

int32_t MediaSendTo(uint32_t index, int fd, const void* data, uint32_t len, int flags, const struct sockaddr* addr,
                    socklen_t addr_len) {
    MediaSockApi* api = ready(index);
    // -1 can mean an empty slot or a bad index as well as a failure of the send itself.
    return api ? static_cast<int32_t>(api->pfnSendTo(fd, data, len, flags, addr, addr_len)) : -1;
}

int32_t MediaRecvfrom(uint32_t index, int fd, void* buf, uint32_t size, int flags, struct sockaddr* addr,
                      socklen_t* addr_len) {
    MediaSockApi* api = ready(index);
    return api ? static_cast<int32_t>(api->pfnRecvFrom(fd, buf, size, flags, addr, addr_len)) : -1;
}

int32_t MediaSetSockOpt(uint32_t index, int fd, int level, int option, const void* value, socklen_t len) {
    MediaSockApi* api = ready(index);
    return api ? api->pfnSetSockOpt(fd, level, option, value, len) : -1;
}

long MediaSockError(uint32_t index, long code) {
    MediaSockApi* api = ready(index);
    return api && api->pfnGetLastError ? api->pfnGetLastError(code) : 0;
}

void* MediaAllocSets(uint32_t index) {
    if (index > 1) return nullptr;
    // Sized for the type the slot has now. A set allocated before MediaSockSetType may have the
    // wrong size for the new type, so allocate again after a switch. An empty slot gives the
    // system size.
    const uint32_t type = g_astSockApi[index].enType;
    const uint32_t size = type == MEDIA_SOCK_KAVUN     ? kMediaSetSizeKavun
                          : grell(g_astSockApi[index]) ? kMediaSetSizeGrell
                                                       : kMediaSetSizeSystem;
    return ZORP_MemMallocS(size, 0, __LINE__, __FILE__);
}

void MediaFdZero(uint32_t index, void* set) {
    if (index > 1 || !set) return;
    const MediaSockApi& api = g_astSockApi[index];
    if (grell(api)) {
        // The grell layout is known only to its library, so clearing is left to it.
        if (api.pfnFdZero) api.pfnFdZero(set);
    } else {
        memset(set, 0, api.enType == MEDIA_SOCK_KAVUN ? kMediaSetSizeKavun : kMediaSetSizeSystem);
    }
}

void MediaFdSet(uint32_t index, void* set, int fd) {
    if (index > 1 || !set) return;
    const MediaSockApi& api = g_astSockApi[index];
    if (grell(api)) {
        if (api.pfnFdSet) api.pfnFdSet(fd, set);
        return;
    }
    uint32_t* words = static_cast<uint32_t*>(set);
    if (api.enType == MEDIA_SOCK_KAVUN) {
        // Descriptor 0 and negative ones are skipped without a log line; MediaCheckSets uses the
        // same lower bound for this type.
        if (fd < 1) return;
        if (static_cast<uint32_t>(fd) >= kKavunSetLimit) {
            MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Error, "descriptor %d outside the kavun set", fd);
            return;
        }
        // Bits count down from the top of each word: descriptor 33 is word 1, mask 0x80000000 >> 1
        // = 0x40000000.
        words[fd / 32] |= 0x80000000u >> (fd % 32);
        return;
    }
    // The sign is tested first, since a negative descriptor would index before the start of the
    // set.
    if (fd < 0 || static_cast<uint32_t>(fd) >= kSystemSetLimit) {
        MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Error, "descriptor %d outside the system set", fd);
        return;
    }
    // Bits count up from the bottom, the reverse of kavun: descriptor 33 is word 1, mask 1 << 1 =
    // 2. The system select reads this buffer as an fd_set, so the order must match.
    words[fd / 32] |= 1u << (fd % 32);
}

int32_t MediaCheckSets(uint32_t index, int fd, const void* set) {
    if (index > 1 || !set) return 0;
    const MediaSockApi& api = g_astSockApi[index];
    // The library function may return any non-zero value; it is reduced to 1 here. The cast is
    // needed because its parameter is not const.
    if (grell(api)) return api.pfnFdIsSet && api.pfnFdIsSet(fd, const_cast<void*>(set)) ? 1 : 0;
    const uint32_t* words = static_cast<const uint32_t*>(set);
    if (api.enType == MEDIA_SOCK_KAVUN) {
        // The same bounds as in MediaFdSet: a descriptor that could not be set reads as not ready,
        // and no word past the set is touched.
        if (fd < 1 || static_cast<uint32_t>(fd) >= kKavunSetLimit) return 0;
        return (words[fd / 32] & (0x80000000u >> (fd % 32))) ? 1 : 0;
    }
    if (fd < 0 || static_cast<uint32_t>(fd) >= kSystemSetLimit) return 0;
    return (words[fd / 32] & (1u << (fd % 32))) ? 1 : 0;
}

void MediaGetSockName(uint32_t index, int fd, struct sockaddr* addr, socklen_t* len) {
    MediaSockApi* api = ready(index);
    // For the other types, addr and len stay untouched and nothing is returned to show it, so the
    // caller should fill them with defaults beforehand.
    if (!api || !grell(*api)) return;
    MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Info, "fGrellGetSockName");
    api->pfnGetSockName(fd, addr, len);
}

int32_t MediaGrellStartSubTunnel(uint32_t index) {
    MediaSockApi* api = ready(index);
    // The slot number itself is passed to the library, unlike the bind calls below, which pass the
    // TOS value. A slot without tunnels gives -1.
    return api && api->pfnGrellStartSubTunnel ? api->pfnGrellStartSubTunnel(static_cast<int>(index)) : -1;
}

int32_t MediaGrellStopSubTunnel(uint32_t index) {
    MediaSockApi* api = ready(index);
    return api && api->pfnGrellStopSubTunnel ? api->pfnGrellStopSubTunnel(static_cast<int>(index)) : -1;
}

int32_t MediaGrellBindTunnel(uint32_t stream_index, uint32_t count) {
    MediaSockApi* api = ready_stream(stream_index);
    // The slot and the TOS value both come from the stream: stream 2 goes through slot 1 with
    // value 4, so its tunnel stays apart from that of stream 1, which has 3.
    return api && api->pfnGrellBindTunnel ? api->pfnGrellBindTunnel(MediaGrellGetTosByIndex(stream_index), count) : -1;
}

int32_t MediaGrellUnBindTunnel(uint32_t stream_index) {
    MediaSockApi* api = ready_stream(stream_index);
    return api && api->pfnGrellUnbindTunnel ? api->pfnGrellUnbindTunnel(MediaGrellGetTosByIndex(stream_index)) : -1;
}

int32_t MediaGrellGetTunnelBufSize(uint32_t stream_index) {
    MediaSockApi* api = ready_stream(stream_index);
    // Without a tunnel the answer is 0, not -1 as in the calls above, so it reads as an empty
    // buffer.
    return api && api->pfnGrellGetTunnelBufSize ? api->pfnGrellGetTunnelBufSize(MediaGrellGetTosByIndex(stream_index))
                                                : 0;
}
