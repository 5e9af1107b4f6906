// The audio process's link to its main process: TCP on loopback or the LAN (or through the dongle), a heartbeat on
// the OS adapter's timer thread, a receive thread that reassembles frames split or merged by TCP, and the answers
// to the main process's commands: the audio session and its local RTP address (36002), the audio channel on the
// media service, opened again by every 36003 and closed by 36006, and the device and gain operations (36004,
// 36005), each answered with its result.
#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "kelto_os_adapter.h"
#include "sarvo_audio.h"
#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"
#include "sarvo_session.h"
#include "sarvo_usb.h"
#include "sarvoclient/sarvo_usb_tunnel.h"

namespace {

constexpr uint32_t kRecvBytes = 4096;
// Paces the receive thread. On the plain TCP path it makes at most one read of kRecvBytes between
// two pauses, so it takes in no more than 4096 bytes per 50 ms, about 80 KB a second.
constexpr uint32_t kRecvPollMs = 50;
constexpr uint32_t kConnectWaitMs = 5000;
// Compared with "greater than", so the third miss in a row ends the link. With the default period
// of 5000 ms and no answer at all, that is about 15 seconds after the timer starts.
constexpr uint32_t kMaxMissedHeartbeats = 2;
constexpr uint32_t kPortRangeSpan = 20;

// State of the one link, shared by three kinds of thread: the caller that connects and
// disconnects, the timer thread that runs HeartbeatExpired, and the thread that delivers received
// bytes. Fields touched by more than one of them are atomic or have a mutex. Where both mutexes
// are needed, rxMutex is taken first and sendMutex inside it, because a frame handler sends its
// answer while its block is still being fed.
struct SarvoAudioBasic {
    tagSARVO_S_CONNECT_INFO conn{};
    uint32_t mainPort = 0;
    tagSARVO_S_ADDR_INFO mainAddr{};
    ZORP_THREAD_ID recvThread{};
    std::atomic<bool> recvThreadStarted{false};
    std::atomic<uint32_t> stop{0};
    std::atomic<int> sock{-1};
    std::atomic<uint32_t> subProcessId{0};
    uint32_t rtpPort = 0;  // receive thread
    ZORP_RELTIMER_HANDLE heartTimer = nullptr;  // main thread
    std::atomic<uint32_t> heartAnswered{0};
    std::atomic<uint32_t> missedHeartbeats{0};
    std::atomic<bool> heartEnded{false};  // the link was given up; no more heartbeats until the next connect
    std::mutex sendMutex;                 // one frame at a time on the socket
    SarvoCtrlReceiver rx;                 // the receive thread's (or the dongle's receive path's)
    std::mutex rxMutex;
};

// Null until SarvoAudioInitBasicBlock and again after SarvoAudioUninitBasicBlock. Timer and dongle
// callbacks carry no block of their own, so they load this pointer and return when it is null.
std::atomic<SarvoAudioBasic*> g_pstSarvoAudioBasic{nullptr};
std::atomic<uint32_t> g_heartPeriodMs{5000};

bool SockValid(int s) { return s >= 0; }

void CloseSocket(SarvoAudioBasic* b) {
    // The exchange hands the descriptor to one caller and leaves -1 for the others, so a second
    // close finds nothing to do and cannot hit a descriptor number the system has since given to
    // something else.
    int s = b->sock.exchange(-1);
    if (!SockValid(s)) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "pSocket had been closed:%x", static_cast<uint32_t>(s));
        return;
    }
    // The close itself is an argument of the log call. Dropping this line as mere logging would
    // leave the socket open.
    SARVO_LOG_CTRL(SARVO_LOG_INF, "ZORP_CloseSocket:%d", SarvoClient_ZORP_CloseSocket(s));
}

// Copies the word in the machine's own byte order, so payload words differ from the frame header,
// whose id and length sarvoCltCtrlSendTcpMsg turns into network order. The memcpy also lets p be
// unaligned.
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The main process lost three heartbeats in a row: the link ends through message 46.
void HeartbeatExpired(void*) {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    if (b == nullptr || b->heartEnded.load()) return;
    // Reads and clears the answer flag in one step, so an answer counts for one period only and
    // one that arrives at this moment is not lost between a test and a reset.
    if (b->heartAnswered.exchange(0) == 0) {
        uint32_t missed = b->missedHeartbeats.fetch_add(1) + 1;
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "lose heartbeat num:%u", missed);
        if (missed > kMaxMissedHeartbeats) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "lose heartbeat num:%u, close all connection", missed);
            // The periodic timer keeps firing after this. The flag makes each later expiry return
            // at once, so the close is posted once, until SarvoAudioConnectMainProcess clears it.
            b->heartEnded = true;
            // The timer thread only posts the close. The timer is freed, the thread joined and the
            // socket closed in SarvoAudioDisconnectMainProcess.
            SarvoCtrlPostClose();
            SarvoClientNotifyDisConnectStatus(7);
            return;
        }
    }
    sarvoCltCtrlSendTcpMsg(SARVO_TCP_CLT2SRV_ICP_HEART, b->sock.load(), 0, nullptr);
}

// Answers 35004 or 35005: SubProcessId, result, the record as it stands after the operation.
void SendOpAnswer(SarvoAudioBasic* b, uint32_t id, uint32_t result, const uint8_t* record, uint32_t len) {
    // Bytes 0 to 3 hold the id, 4 to 7 the result and the record starts at 8. A record of 100
    // bytes makes a payload of 108.
    std::vector<uint8_t> payload(8 + len);
    PutU32(payload.data(), b->subProcessId.load());
    PutU32(payload.data() + 4, result);
    std::memcpy(payload.data() + 8, record, len);
    uint32_t ret = sarvoCltCtrlSendTcpMsg(id, b->sock.load(), static_cast<uint32_t>(payload.size()), payload.data());
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "[tcp]clt->srv error:%u, %u", id, ret);
}

// 36002: the port range from this process's data port, the media session, its local RTP address to the main
// process (35003) and to the host (event 17).
void PrepareAudioSession(SarvoAudioBasic* b) {
    uint32_t subId = b->subProcessId.load();
    // The range starts at the data port the host gave for this process: 7000 gives 7000 to 7020.
    // The port in use is known only after SarvoCM_GetIcpAudioPreUdpPort, which is why rtpPort is
    // kept apart from data_port.
    uint32_t start = b->conn.secondary_addr.data_port;
    uint32_t ret = SarvoCM_SetIcpAudioPortRange(start, start + kPortRangeSpan);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_SetIcpAudioPortRange err:%u", ret);
        // A failed step reaches the host as its error code with no address and ends the sequence,
        // since the later steps use what the earlier ones set up.
        SarvoClientNotifyAudioListenResult(ret, subId, nullptr);
        return;
    }
    uint32_t sess = 0;
    ret = SarvoCM_CreateSession("icp test", &sess);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_CreateSession err:%u, %u", ret, sess);
        SarvoClientNotifyAudioListenResult(ret, subId, nullptr);
        return;
    }
    _MEDIA_NET_ADDR_S local{};
    // The copy is one byte short of the field, and local starts zeroed, so the address text stays
    // terminated however long dev_addr is.
    std::memcpy(local.unAddrIP.addrIpV4, b->conn.secondary_addr.dev_addr, sizeof(local.unAddrIP.addrIpV4) - 1);
    // local goes in with the configured address; its type, address and RTP port are read back from
    // it below.
    ret = SarvoCM_GetIcpAudioPreUdpPort(sess, &local);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_GetIcpAudioPreUdpPort err:%u, %u, %u", ret, sess, subId);
        SarvoClientNotifyAudioListenResult(ret, subId, nullptr);
        return;
    }
    // With another address type the configured address stays in secondary_addr and is what the
    // host gets. The copy takes the whole addrIpV4 field, so dev_addr must be at least that large.
    if (local.enAddrType == MEDIA_NET_ADDR_IPV4 || local.enAddrType == MEDIA_NET_ADDR_IPV6) {
        std::memset(b->conn.secondary_addr.dev_addr, 0, sizeof(b->conn.secondary_addr.dev_addr));
        std::memcpy(b->conn.secondary_addr.dev_addr, local.unAddrIP.addrIpV4, sizeof(local.unAddrIP.addrIpV4));
    }
    b->rtpPort = local.usRtpPort;
    // Layout of the 52 bytes: the sub-process id at 0, zeros at 4, the address from 8, the RTP
    // port at 48 and two zero bytes at the end. The address field has to end before 48, or the
    // port would overwrite its tail.
    uint8_t payload[52] = {};
    PutU32(payload, subId);
    std::memcpy(payload + 8, local.unAddrIP.addrIpV4, sizeof(local.unAddrIP.addrIpV4));
    std::memcpy(payload + 48, &local.usRtpPort, 2);
    ret = sarvoCltCtrlSendTcpMsg(SARVO_TCP_CLT2SRV_ICP_LOCAL_ADDR, b->sock.load(), sizeof(payload), payload);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "[tcp]clt->srv error:%u, %u", SARVO_TCP_CLT2SRV_ICP_LOCAL_ADDR, ret);
        SarvoClientNotifyAudioListenResult(ret, subId, nullptr);
        return;
    }
    // Built only after the main process has been sent the address, so the host hears of success
    // when both sides have been told. Its data port is the RTP port obtained above, not the
    // configured one.
    tagSARVO_S_CONNECTDEV_INFO info{};
    std::memcpy(info.dev_addr, b->conn.secondary_addr.dev_addr, sizeof(info.dev_addr));
    info.ctrl_port = b->conn.secondary_addr.ctrl_port;
    info.data_port = b->rtpPort;
    SarvoClientNotifyAudioListenResult(SARVO_OK, subId, &info);
}

// Runs inside FeedBlock with rxMutex held, so nothing called from here may feed bytes to the link
// again: the mutex is not recursive and the thread would wait for itself. A slow case also holds
// up every frame behind it, heartbeat answers included.
void HandleFrame(SarvoAudioBasic* b, const SarvoTermFrame& f) {
    switch (f.id) {
        case SARVO_TCP_SRV2CLT_ICP_HEART:
            // An answer also clears the count, so only misses in a row add up: two misses, an
            // answer and two more misses leave the link standing.
            b->heartAnswered = 1;
            b->missedHeartbeats = 0;
            break;
        case SARVO_TCP_SRV2CLT_ICP_CONNECT_RESULT:
            // Only the command form carries the sub-process id in param1. A data frame with this
            // id is ignored and no session is prepared.
            if (!f.command) break;
            // Stored first, because PrepareAudioSession loads it for the address message and for
            // each notification to the host.
            b->subProcessId = f.param1;
            PrepareAudioSession(b);
            break;
        case SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_PARAM: {
            // New parameters for an open channel are applied by closing it, setting the
            // capabilities and opening it again. A failed close is logged and the update goes on,
            // while failed capabilities end it before the channel is opened.
            if (SarvoCM_IsEncOpened()) {
                SARVO_LOG_CTRL(SARVO_LOG_INF, "start update audio channel!");
                uint32_t ret = SarvoCM_CloseChannel(SarvoCM_MediaSession());
                if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_CloseChannel err:%u", ret);
            }
            // A command frame has no data block, so its length is passed as 0.
            uint32_t ret = SarvoCM_SetIcpAudioCaps(SarvoCM_MediaSession(), f.command ? 0 : f.dataLen, f.data);
            if (ret != SARVO_OK) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_SetIcpAudioCaps err:%u", ret);
                break;
            }
            ret = SarvoCM_OpenChannel(SarvoCM_MediaSession(), 0);
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_OpenChannel err:%u", ret);
            break;
        }
        case SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP:
        case SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_OP: {
            uint32_t want = f.id == SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP ? SARVO_ICP_DEVICE_OP_LEN
                                                                          : SARVO_ICP_CHANNEL_OP_LEN;
            // The length must match exactly, because the copy below reads want bytes from f.data
            // and a shorter block would be read past its end. A refused request is logged and gets
            // no answer.
            if (f.command || f.dataLen != want) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid datalen, %u, %u, %p", f.dataLen, want,
                               static_cast<const void*>(f.data));
                break;
            }
            // The operation works on a copy, which comes back with the result.
            std::vector<uint8_t> record(f.data, f.data + want);
            bool device = f.id == SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP;
            uint32_t result = device ? SarvoCM_AudioOperateDev(record.data(), want)
                                     : SarvoCM_AudioChannelDevOp(record.data(), want);
            SendOpAnswer(b, device ? SARVO_TCP_CLT2SRV_ICP_DEVICE_OP_RESULT : SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT,
                         result, record.data(), want);
            break;
        }
        // Closes the channel only. The media session stays until SarvoAudioDisconnectMainProcess,
        // so a later parameter message can open the channel again.
        case SARVO_TCP_SRV2CLT_ICP_AUDIO_CUT_BACK: {
            uint32_t ret = SarvoCM_CloseChannel(SarvoCM_MediaSession());
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoCM_CloseChannel err:%u", ret);
            break;
        }
        case SARVO_TCP_SRV2CLT_ICP_AUDIO_END_CALL: SARVO_LOG_CTRL(SARVO_LOG_INF, "audio end call"); break;
        default: SARVO_LOG_CTRL(SARVO_LOG_WAR, "unknown audio link msg %u", f.id); break;
    }
}

// A run of whole frames handed on by the receive buffer.
void FramesSink(const uint8_t* bytes, size_t len, void* ctx) {
    auto* b = static_cast<SarvoAudioBasic*>(ctx);
    while (len != 0) {
        SarvoTermFrame f;
        // A frame length of 0 would leave bytes and len unchanged and keep the loop going for
        // ever, so it ends the run just as an incomplete frame does.
        if (SarvoReadTermFrame(bytes, len, &f) != SarvoFrameRead::Whole || f.frameLen == 0) return;
        SARVO_LOG_CTRL(SARVO_LOG_INF, "[tcp]srv->clt:%u, %u", f.id, f.dataLen);
        HandleFrame(b, f);
        // For a run of 60 bytes holding frames of 20 and 40, the second turn starts at offset 20
        // with 40 left and the loop ends at 0.
        bytes += f.frameLen;
        len -= f.frameLen;
    }
}

// The one way into the receiver, for the TCP thread, the dongle's parser and SarvoAudioLinkFeed
// alike. The receiver keeps state between blocks, so the lock has to cover the whole feed,
// including the handling of the frames it completes. Returns 0 when the block was accepted.
uint32_t FeedBlock(SarvoAudioBasic* b, const uint8_t* bytes, size_t len) {
    std::lock_guard<std::mutex> lock(b->rxMutex);
    uint32_t bad = b->rx.Feed(bytes, len, FramesSink, b);
    if (bad != 0) SARVO_LOG_CTRL(SARVO_LOG_ERR, "RecvCtrlPacket fail: %u", bad);
    return bad;
}

void UsbAudioParser(const uint8_t* data, int32_t len) {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    // The length is signed: a negative one cast to size_t would become a huge count, so it is
    // dropped here.
    if (b != nullptr && data != nullptr && len > 0) FeedBlock(b, data, static_cast<size_t>(len));
}

void* IcpTcpRecvThread(void* arg) {
    auto* b = static_cast<SarvoAudioBasic*>(arg);
    ZORP_PthreadSetName("sarvo_icp_rx");
    std::vector<uint8_t> buf;
    try {
        buf.resize(kRecvBytes);
    } catch (const std::bad_alloc&) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_MemMalloc failed");
        return nullptr;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "tcp recv packet thread begin: %p, %u", arg, kRecvBytes);
    // Read once, so the choice between dongle and TCP holds for the life of the thread.
    bool usb = bIsVelkaroKey() == 1;
    bool peerGone = false;  // a closed link is not read again; the heartbeat ends it
    while (b->stop.load() != 1) {
        int sock = b->sock.load();
        if (usb) {
            // Nothing from this buffer goes to FeedBlock on the dongle path; blocks from the
            // dongle come in through UsbAudioParser.
            sarvoCltCtrlRecvTcpPacketForVelkaroKEY(sock, buf.data(), kRecvBytes);
        } else if (!peerGone && SockValid(sock)) {
            ZORP_FD_SET_S readSet;
            ZORP_FD_ZERO(&readSet);
            ZORP_FD_SET(sock, &readSet);
            // A zero timeout makes select a mere poll. The wait is the sleep at the end of the
            // loop, which keeps the stop flag checked even when no data comes.
            timeval tv{0, 0};
            int n = ZORP_Select(sock + 1, &readSet, nullptr, nullptr, &tv);
            if (n < 0 && errno != EINTR) SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_Select err:%d", errno);
            if (n > 0 && ZORP_FD_ISSET(sock, &readSet) != 0) {
                ssize_t got = ZORP_Recv(sock, buf.data(), kRecvBytes, 0);
                if (got >= 1 && got <= static_cast<ssize_t>(kRecvBytes)) {
                    FeedBlock(b, buf.data(), static_cast<size_t>(got));
                } else if (!(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
                    // Reached for 0, which is the peer's orderly close, and for real errors. "No
                    // data yet" and an interrupted call are left out, since the socket does not
                    // block and both are normal there.
                    SARVO_LOG_CTRL(SARVO_LOG_WAR, "tcp recv packet length warning:%zd", got);
                    // A closed socket stays readable, so without this each turn would read and log
                    // the same end again. The flag belongs to this thread: reading resumes only
                    // with a new thread after a disconnect and connect.
                    peerGone = true;
                }
                // The block is wiped after each read, so nothing a frame handler keeps may point
                // into it.
                kelto_memset_s(buf.data(), buf.size(), 0, buf.size());
            }
        }
        ZORP_SleepMs(kRecvPollMs);
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "[thread]delete icpTcpRecv thread:%p", arg);
    return nullptr;
}

// True only when the connect has succeeded. A timeout, a select error and a refused connection all
// give false, and the caller closes the socket.
bool WaitWritable(int sock) {
    if (bIsVelkaroKey() == 1) return WaitSocketWriteableForVelkaroKey(sock) == 0;
    ZORP_FD_SET_S writeSet;
    ZORP_FD_ZERO(&writeSet);
    ZORP_FD_SET(sock, &writeSet);
    // 5000 / 1000 gives 5 seconds. The microseconds are fixed at 0, so a wait of 5500 would also
    // come out as 5.
    timeval tv{kConnectWaitMs / 1000, 0};
    int n = ZORP_Select(sock + 1, nullptr, &writeSet, nullptr, &tv);
    if (n <= 0 || ZORP_FD_ISSET(sock, &writeSet) == 0) return false;
    int err = 0;
    socklen_t errLen = sizeof(err);
    // Writeable also means refused: the pending error tells them apart.
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0) return false;
    return true;
}

uint32_t TcpConnect(SarvoAudioBasic* b) {
    // Any family other than AF_INET6 is treated as IPv4, and the same choice picks the address
    // structure and its size below.
    int family = b->mainAddr.family == AF_INET6 ? AF_INET6 : AF_INET;
    int sock = SarvoClient_ZORP_Socket(family, SOCK_STREAM, 0);
    if (!SockValid(sock)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_Socket fail: 0x%x", static_cast<uint32_t>(errno));
        return SARVO_ERR;
    }
    int on = 1;
    // Without this, connect could block for as long as the system likes; now WaitWritable limits
    // the wait. The socket stays in this mode, so later reads can answer EAGAIN.
    int rc = SarvoClient_ZORP_IoctlSocket(sock, FIONBIO, &on);
    if (rc != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_IoctlSocket ZORP_FIONBIO failed, iRet:%d, %d", rc, errno);
        SarvoClient_ZORP_CloseSocket(sock);
        return SARVO_ERR;
    }
    if (family == AF_INET6) {
        rc = SarvoClient_ZORP_Connect(sock, &b->mainAddr.stAddr6, sizeof(sockaddr_in6));
    } else {
        rc = SarvoClient_ZORP_Connect(sock, &b->mainAddr.stAddr4, sizeof(sockaddr_in));
    }
    // A connect under way is what a socket that does not block answers; the wait below tells how it ends.
    if (rc != 0 && errno != EINPROGRESS) SARVO_LOG_CTRL(SARVO_LOG_INF, "connect did not start: %d, errno %d", rc, errno);
    if (!WaitWritable(sock)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "WaitSocketWriteable fail: %d, %d", sock, errno);
        SarvoClient_ZORP_CloseSocket(sock);
        return SARVO_ERR;
    }
    // Published only once connected, so the timer and receive threads do not see a socket that is
    // still connecting. The failure paths above close the local descriptor and leave the stored
    // value as it was.
    b->sock = sock;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "========start========");
    return SARVO_OK;
}

void FreeHeartTimer(SarvoAudioBasic* b) {
    if (b->heartTimer == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "heart timer had been destoryed!");
        return;
    }
    // The timer is freed by the call in the log's arguments, so this line must stay ahead of the
    // reset below.
    SARVO_LOG_CTRL(SARVO_LOG_INF, "heart timer destroy result:%x", ZORP_FreeRelTimer(b->heartTimer));
    b->heartTimer = nullptr;
}

}  // namespace

uint32_t SarvoAudioInitBasicBlock() {
    if (g_pstSarvoAudioBasic.load() != nullptr) return SARVO_OK;
    auto* b = new (std::nothrow) SarvoAudioBasic;
    if (b == nullptr) return SARVO_ERR;
    // The pointer is set before the parser is registered, so the first block from the dongle finds
    // it.
    g_pstSarvoAudioBasic = b;
    SarvoUsbSetAudioParser(UsbAudioParser);
    return SARVO_OK;
}

void SarvoAudioUninitBasicBlock() {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    if (b == nullptr) return;
    // Disconnecting comes first because it frees the timer and joins the receive thread, both of
    // which work on this block. Only then can the parser and the pointer be cleared and the memory
    // released.
    SarvoAudioDisconnectMainProcess();
    SarvoUsbSetAudioParser(nullptr);
    g_pstSarvoAudioBasic = nullptr;
    kelto_memset_s(&b->conn, sizeof(b->conn), 0, sizeof(b->conn));
    delete b;
}

// Stores the addresses, then sees to the socket, the heartbeat timer and the receive thread,
// creating only those that do not exist yet, so a call on a running link just sends the connect
// message again. SARVO_OK means that message was sent. The session is prepared later, on the
// receive thread, when the main process answers.
uint32_t SarvoAudioConnectMainProcess(const tagSARVO_S_CONNECT_INFO* info) {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    if (info == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid params!");
        return SARVO_ERR;
    }
    if (b == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "pstSarvoBasic is null!");
        return SARVO_ERR;
    }
    // The caller's structure is copied whole and its address texts are then terminated in the
    // copy, since they are used as strings later.
    b->conn = *info;
    b->conn.primary_dev_addr[sizeof(b->conn.primary_dev_addr) - 1] = '\0';
    b->conn.secondary_addr.dev_addr[sizeof(b->conn.secondary_addr.dev_addr) - 1] = '\0';
    b->mainPort = info->primary_ctrl_port;
    // The range is checked before the port is narrowed to 16 bits: 70000 would otherwise turn into
    // port 4464.
    if (b->mainPort == 0 || b->mainPort > 65535 ||
        GetAddrNotHostName(b->conn.primary_dev_addr, static_cast<uint16_t>(b->mainPort), &b->mainAddr) !=
            SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "main process address refused: port %u", b->mainPort);
        return SARVO_ERR;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "GetAddrNotHostName ok: %s", b->mainAddr.acAddr);
    // A socket already open is kept, so a new address given while the link is up is stored but not
    // connected to until after a disconnect.
    if (!SockValid(b->sock.load())) {
        uint32_t ret = TcpConnect(b);
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "sarvoCltCtrlTcpConnect fail: %u", ret);
            return ret;
        }
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "pSocket is exist:%x", static_cast<uint32_t>(b->sock.load()));
    }
    b->heartEnded = false;
    if (b->heartTimer == nullptr) {
        b->heartAnswered = 0;
        b->missedHeartbeats = 0;
        b->heartTimer = ZORP_CreateRelTimer(HeartbeatExpired, ZORP_TIMER_MODE_PERIODIC);
        if (b->heartTimer == nullptr) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_CreateRelTimer fail");
        } else if (int rc = ZORP_StartRelTimer(b->heartTimer, g_heartPeriodMs.load(), nullptr); rc != 0) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_StartRelTimer fail:%x, Free Timer:%x", static_cast<uint32_t>(rc),
                           ZORP_FreeRelTimer(b->heartTimer));
            // Already freed in the log call above; the null keeps FreeHeartTimer from freeing it a
            // second time and lets the next connect create a new one.
            b->heartTimer = nullptr;
        }
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "heart timer had been created!");
    }
    if (!b->recvThreadStarted.load()) {
        {
            // Drops a frame left half received by the previous link. Otherwise the first bytes of
            // the new one would be joined to it and misread.
            std::lock_guard<std::mutex> lock(b->rxMutex);
            b->rx.Reset();
        }
        b->stop = 0;
        int rc = ZORP_PthreadCreate(&b->recvThread, nullptr, IcpTcpRecvThread, b);
        if (rc != 0) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_PthreadCreate error: %u", static_cast<uint32_t>(rc));
            CloseSocket(b);
            return SARVO_ERR;
        }
        b->recvThreadStarted = true;
        SARVO_LOG_CTRL(SARVO_LOG_INF, "[thread]create icpTcpRecv thread:%p", static_cast<void*>(b));
    }
    // Sent after the receive thread has been started, as that thread handles the answer.
    uint32_t ret = sarvoCltCtrlSendTcpMsg(SARVO_TCP_CLT2SRV_ICP_CONNECT, b->sock.load(), 0, nullptr);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "[tcp]clt->srv error:%u, %u", SARVO_TCP_CLT2SRV_ICP_CONNECT, ret);
        return ret;
    }
    return SARVO_OK;
}

// Stops the receive thread and waits for it, which can take one pause plus the frame being
// handled. It must not be called from a frame handler, because the thread would then join itself.
void SarvoCltCtrlRecvTcpThreadKill() {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    // The exchange lets one caller alone join the thread; a second call, or one without a thread,
    // returns at once.
    if (b == nullptr || !b->recvThreadStarted.exchange(false)) return;
    b->stop = 1;
    ZORP_PthreadJoin(b->recvThread, nullptr);
    b->stop = 0;
}

uint32_t SarvoAudioDisconnectMainProcess() {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    if (b == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "pstSarvoBasic is null!");
        return SARVO_ERR;
    }
    // The timer and the thread go before the socket they use. The join is also made without
    // sendMutex: the receive thread may need that lock to finish an answer, and holding it here
    // would leave each waiting for the other.
    FreeHeartTimer(b);
    SarvoCltCtrlRecvTcpThreadKill();
    {
        // A send in progress finishes before its socket goes.
        std::lock_guard<std::mutex> lock(b->sendMutex);
        CloseSocket(b);
    }
    // Deleted after the join, so no frame handler is still opening or closing a channel on this
    // session.
    uint32_t sess = SarvoCM_MediaSession();
    if (sess != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "delete media sess:%u, ret:%u", sess, SarvoCM_DeleteSession(sess));
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "media sess had been deleted");
    }
    b->subProcessId = 0;
    return SARVO_OK;
}

// Builds one frame and sends it whole. It takes sendMutex itself, so a caller must not hold it.
uint32_t sarvoCltCtrlSendTcpMsg(uint32_t id, int sock, uint32_t len, const void* payload) {
    if (!SockValid(sock)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid socket:%d", sock);
        return SARVO_ERR;
    }
    if (payload == nullptr) len = 0;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "[tcp]clt->srv:%u, %u, iSocket: %d", id, len, sock);
    std::vector<uint8_t> frame;
    try {
        frame.resize(SARVO_CTRL_DATA_HEAD + static_cast<size_t>(len));
    } catch (const std::bad_alloc&) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_MemMalloc failed");
        return SARVO_ERR;
    }
    // Header: the mark at 0, the id at 4 and the length at 8, both big-endian, with bytes 6 and 7
    // left at the vector's zero. The address message 35003 with 52 bytes of payload has 88 BB at 4
    // and 00 00 00 34 at 8. The length counts the payload alone.
    std::memcpy(frame.data(), "dddd", 4);
    uint16_t idBe = htons(static_cast<uint16_t>(id));
    uint32_t lenBe = htonl(len);
    std::memcpy(frame.data() + 4, &idBe, 2);
    std::memcpy(frame.data() + 8, &lenBe, 4);
    if (len != 0) std::memcpy(frame.data() + SARVO_CTRL_DATA_HEAD, payload, len);
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    bool ok;
    // Heartbeats come from the timer thread and answers from the receive thread. Without the lock,
    // parts of two frames could mix in the stream and the peer would lose the frame boundaries.
    if (b != nullptr) {
        std::lock_guard<std::mutex> lock(b->sendMutex);
        ok = SarvoSocketSendAll(sock, frame.data(), frame.size());
    } else {
        ok = SarvoSocketSendAll(sock, frame.data(), frame.size());
    }
    if (!ok) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_Send fail:%d", errno);
        return SARVO_ERR;
    }
    return SARVO_OK;
}

// Feeds bytes as if they had come from the socket, with the answers going out as usual. Returns 0
// both for an accepted block and when there is no link block or nothing to feed.
uint32_t SarvoAudioLinkFeed(const uint8_t* bytes, size_t len) {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    if (b == nullptr || bytes == nullptr || len == 0) return 0;
    return FeedBlock(b, bytes, len);
}

// 0 restores the default of 5000. The period is read when the timer is started, so a running timer
// keeps its old one until the link is disconnected and connected again.
void SarvoAudioSetHeartbeatPeriod(uint32_t ms) { g_heartPeriodMs = ms == 0 ? 5000 : ms; }

// 0 until the main process has answered the connect message, and again after a disconnect.
uint32_t SarvoAudioSubProcessId() {
    SarvoAudioBasic* b = g_pstSarvoAudioBasic.load();
    return b == nullptr ? 0 : b->subProcessId.load();
}
