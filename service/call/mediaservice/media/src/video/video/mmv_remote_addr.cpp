// The remote address pair of a channel's sockets is replaced by the media thread while the send callbacks and the
// receive thread use it: both halves are published and read together under one lock.
#include <mutex>

#include "mmv_internal.h"

namespace {

std::mutex& RemoteLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

}  // namespace

void MmvRemoteAddrLoad(const tagMMV* pstMmv, sockaddr_in* pstRtp, sockaddr_in* pstRtcp) {
    std::lock_guard<std::mutex> hold(RemoteLock());
    const tagMMVMEDIASOCKET* sock = pstMmv->pstMediaSocket;
    if (sock == nullptr) {
        *pstRtp = sockaddr_in{};
        *pstRtcp = sockaddr_in{};
        return;
    }
    *pstRtp = sock->stRemoteRtp;
    *pstRtcp = sock->stRemoteRtcp;
}

void MmvRemoteAddrStore(tagMMV* pstMmv, const sockaddr_in& stRtp, const sockaddr_in& stRtcp) {
    std::lock_guard<std::mutex> hold(RemoteLock());
    tagMMVMEDIASOCKET* sock = pstMmv->pstMediaSocket;
    if (sock == nullptr) return;
    sock->stRemoteRtp = stRtp;
    sock->stRemoteRtcp = stRtcp;
}
