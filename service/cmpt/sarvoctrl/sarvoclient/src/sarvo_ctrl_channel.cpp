// The terminal's control channel: one TCP connection, its receive thread, the keep-alive and connect timers, the
// serialised sends and the one close procedure that the main thread runs for message 46.
#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "httptrans/kelto_http.h"
#include "kelto_os_adapter.h"
#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"
#include "sarvo_session.h"
#include "sarvo_share.h"
#include "sarvo_yelt.h"
#include "sarvo_usb.h"
#include "sarvoclient/sarvo_usb_tunnel.h"

namespace {

constexpr uint32_t kRecvBytes = 4096;       // one receive through the dongle
constexpr size_t kRecvChunk = 16384;        // one read of the network socket
constexpr size_t kRecvPassBytes = 262144;   // read in one pass before the receiving flag is looked at again
constexpr uint32_t kRecvPollMs = 50;
constexpr uint32_t kConnectWaits = 5;
constexpr uint32_t kSendWaitMs = 3000;  // a send that cannot complete within this is a failed send
constexpr uint32_t kMaxMissedHeartbeats = 2;
constexpr size_t kIdLen = 32;
// The user's stop waits this long for what played at the stop to come through the capture (the recording's read and
// a sound packet's 60 ms; a sound that tells when it played, until it has come, twice this at most), then until
// every upload is answered, kStopDrainMs at most in all.
constexpr uint32_t kStopTailMs = 200;
constexpr uint32_t kStopDrainMs = 600;

// The channel's part of the control state. The socket, the identifiers and the key are guarded by sendMutex (the
// main, timer, receive and HTTPS threads send); flags read across threads are atomics.
struct SarvoCtrlChannel {
    std::mutex sendMutex;
    int sock = -1;
    tagSARVO_S_ADDR_INFO addr{};
    char sessionId[kIdLen] = {};
    char transmitId[kIdLen] = {};
    uint8_t key[SARVO_CTRL_KEY_LEN + 1] = {};
    uint8_t iv[SARVO_CTRL_IV_LEN + 1] = {};
    uint32_t serial = 0;
    std::atomic<uint32_t> newVersion{0};
    std::atomic<uint32_t> solutionVersion{SARVO_SOLUTION_UNKNOWN};
    std::atomic<uint32_t> status{SARVO_STATUS_FREE};
    // Counts the connects begun: a close posted for one is not carried out on a later one.
    std::atomic<uint32_t> connection{0};

    // The timers are started and freed on the main thread and freed by their own expiries on the timer thread;
    // their handles are guarded.
    std::mutex timerMutex;
    ZORP_RELTIMER_HANDLE connectTimer = nullptr;
    ZORP_RELTIMER_HANDLE keepAliveTimer = nullptr;
    // The bound of the user's stop (one-shot, re-armed by each stop; its argument names the stop).
    ZORP_RELTIMER_HANDLE stopTimer = nullptr;
    std::atomic<uint32_t> keepAliveMs{10000};
    std::atomic<uint32_t> connectMs{5000};
    std::atomic<uint32_t> stopWaitMs{3000};

    ZORP_THREAD_ID recvThread{};                   // written before recvThreadStarted is set
    std::atomic<bool> recvThreadStarted{false};
    std::atomic<uint32_t> receiving{0};
    uint32_t idlePolls = 0;         // receive thread only
    std::vector<uint8_t> recvBuf;   // receive thread only
    SarvoCtrlReceiver rx;           // set up before the receive thread starts, then its own
};

SarvoCtrlChannel g_ctrl;
bool g_httpInit = false;  // main thread

bool SockValid(int s) { return s >= 0; }

void WipeSecrets() {
    kelto_memset_s(g_ctrl.sessionId, sizeof(g_ctrl.sessionId), 0, sizeof(g_ctrl.sessionId));
    kelto_memset_s(g_ctrl.transmitId, sizeof(g_ctrl.transmitId), 0, sizeof(g_ctrl.transmitId));
    kelto_memset_s(g_ctrl.key, sizeof(g_ctrl.key), 0, sizeof(g_ctrl.key));
    kelto_memset_s(g_ctrl.iv, sizeof(g_ctrl.iv), 0, sizeof(g_ctrl.iv));
    g_ctrl.serial = 0;
}

uint32_t SendCtrl(uint32_t id, uint32_t param, uint32_t len, const void* payload, uint32_t logFlag, bool encrypt) {
    if (id < SARVO_CTRL_MSG_ID_MIN || id > SARVO_CTRL_MSG_ID_MAX) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "input msg id is error: %u", id);
        return 21;
    }
    std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
    if (!SockValid(g_ctrl.sock)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ctrl socket is invalid socket is %d", g_ctrl.sock);
        return SARVO_ERR_NOT_READY;
    }
    if (!encrypt || logFlag == 1) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "SendAndReceiveMessage Send [%u] [%u] to endpoint, socketid: %d", id, param,
                       g_ctrl.sock);
    }
    std::vector<uint8_t> wire;
    uint32_t ret = SarvoBuildCtrlWire(static_cast<uint16_t>(id), static_cast<uint16_t>(param),
                                      encrypt ? g_ctrl.transmitId : g_ctrl.sessionId,
                                      static_cast<const uint8_t*>(payload), payload == nullptr ? 0 : len,
                                      encrypt ? g_ctrl.key : nullptr, g_ctrl.iv, g_ctrl.serial, &wire);
    if (ret != SARVO_OK) return ret;
    bool ok = SarvoSocketSendAll(g_ctrl.sock, wire.data(), wire.size());
    kelto_memset_s(wire.data(), wire.size(), 0, wire.size());
    if (!ok) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Socket Send fail: %d", errno);
        return 25;
    }
    return SARVO_OK;
}

void FreeTimer(ZORP_RELTIMER_HANDLE& timer) {
    if (timer == nullptr) return;
    ZORP_FreeRelTimer(timer);
    timer = nullptr;
}

// Keep-alive expiry (timer thread).
void KeepAliveExpired(void*) {
    if (g_ctrl.status.load() == SARVO_STATUS_FREE || g_ctrl.status.load() == SARVO_STATUS_DISCONNECTING) return;
    SarvoCtrlHeartbeatTick();
}

// Connect-timer expiry of an older terminal (timer thread).
void ConnectExpired(void*) {
    if (g_ctrl.status.load() == SARVO_STATUS_FREE || g_ctrl.status.load() == SARVO_STATUS_DISCONNECTING) return;
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "connect dev overtime.");
    SarvoCtrlPostClose();
    SarvoClientNotifyConnectStatus(SARVO_ERR);
}

// The bound of the user's stop ran out (timer thread): the main thread ends the share unless it was answered.
void StopWaitExpired(void* arg) {
    const auto serial = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    uint32_t ret = SarvoPostRequest(SARVO_E_MSG_STOP_SHARE_UNANSWERED, serial, 0, nullptr, 0);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "send msg fail: %u", ret);
}

// The close path of the receive thread: 1 ends the thread.
uint32_t RecvClose() {
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "rec ctrl socket close: %d ", g_ctrl.sock);
    if (g_ctrl.status.load() == SARVO_STATUS_DISCONNECTING) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "sarvoclient is disconnecting now.");
    } else {
        SarvoClientNotifyDisConnectStatus(7);
    }
    SarvoCtrlPostClose();
    return SARVO_ERR;
}

// The receive thread only reads and decrypts: the frames are acted on by sarvo_main, the one owner of the
// connection's state, in the order they came. Each run of whole frames waits here with the connection it came on.
struct ReceivedFrames {
    std::mutex lock;
    std::condition_variable taken;  // the main thread took runs, or the receiving ended
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> runs;
    size_t bytes = 0;
    bool posted = false;  // a SARVO_E_MSG_CTRL_RECEIVED is on its way to the main thread
};
ReceivedFrames g_received;
// What may wait while the main thread is busy (a blocked main thread must not take all memory). Past it the
// receive thread stops reading until the main thread catches up: the terminal's sends then wait in TCP, and no
// frame is lost.
constexpr size_t kReceivedLimit = 1u << 20;

void WipeRun(std::vector<uint8_t>& run) {
    if (!run.empty()) kelto_memset_s(run.data(), run.size(), 0, run.size());
}

void ParseSink(const uint8_t* bytes, size_t len, void*) {
    bool post = false;
    {
        std::unique_lock<std::mutex> hold(g_received.lock);
        const auto room = [len] { return g_received.bytes == 0 || g_received.bytes + len <= kReceivedLimit; };
        if (!room()) {
            SARVO_LOG_CTRL(SARVO_LOG_INF, "[tcp]clt<-srv: reading paused, the main thread has %zu bytes waiting",
                           g_received.bytes);
            // The close ends the receiving before it joins this thread: the wait looks at it between wake-ups.
            while (!room() && g_ctrl.receiving.load() == 1) {
                g_received.taken.wait_for(hold, std::chrono::milliseconds(kRecvPollMs));
            }
            if (!room()) return;  // the connection ends: what it still brought belongs to nobody
        }
        g_received.runs.emplace_back(g_ctrl.connection.load(), std::vector<uint8_t>(bytes, bytes + len));
        g_received.bytes += len;
        post = !g_received.posted;
        g_received.posted = true;
    }
    if (!post) return;
    uint32_t ret = SarvoPostRequest(SARVO_E_MSG_CTRL_RECEIVED, 0, 0, nullptr, 0);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "post of received frames fail: %u", ret);
        std::lock_guard<std::mutex> hold(g_received.lock);
        g_received.posted = false;  // the next run posts again
    }
}

// Main thread: every run waiting, in order; a run of a connection closed since is dropped.
void ActOnReceived() {
    for (;;) {
        std::pair<uint32_t, std::vector<uint8_t>> run;
        {
            std::lock_guard<std::mutex> hold(g_received.lock);
            if (g_received.runs.empty()) {
                g_received.posted = false;
                return;
            }
            run = std::move(g_received.runs.front());
            g_received.runs.pop_front();
            g_received.bytes -= run.second.size();
        }
        g_received.taken.notify_one();
        if (run.first == g_ctrl.connection.load() && g_ctrl.status.load() != SARVO_STATUS_FREE) {
            ParseCtrlReceive(run.second.data(), static_cast<int32_t>(run.second.size()));
        } else {
            SARVO_LOG_CTRL(SARVO_LOG_INF, "[tcp]clt<-srv: %zu bytes of an ended connection dropped",
                           run.second.size());
        }
        WipeRun(run.second);
    }
}

// The close: what waits belongs to the connection that ends.
void DropReceived() {
    {
        std::lock_guard<std::mutex> hold(g_received.lock);
        for (auto& run : g_received.runs) WipeRun(run.second);
        g_received.runs.clear();
        g_received.bytes = 0;
    }
    g_received.taken.notify_one();
}

// One pass over the network socket: waits up to one poll period for data, then reads all the socket has (up to
// kRecvPassBytes), so that a burst is taken at the speed it comes.
uint32_t RecvCtrlPacketForVelkaro() {
    int sock = g_ctrl.sock;  // stays valid while the thread runs: the close joins the thread first
    ZORP_FD_SET_S readSet;
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(sock, &readSet);
    timeval tv{0, static_cast<suseconds_t>(kRecvPollMs) * 1000};
    int n = ZORP_Select(sock + 1, &readSet, nullptr, nullptr, &tv);
    if (n < 0) {
        if (errno == EINTR) return SARVO_OK;
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "select len -1 ErrorNo(%d), Socket(%d)", errno, sock);
        return RecvClose();
    }
    if (n == 0 || ZORP_FD_ISSET(sock, &readSet) == 0) {
        ++g_ctrl.idlePolls;
        if (g_ctrl.idlePolls >= 300 && g_ctrl.idlePolls % 100 == 0) {
            SARVO_LOG_CTRL(SARVO_LOG_DBG, "Ctrl socket select timeout");
        }
        return SARVO_OK;
    }
    std::vector<uint8_t>& buf = g_ctrl.recvBuf;
    buf.resize(kRecvChunk);
    for (size_t taken = 0; taken < kRecvPassBytes && g_ctrl.receiving.load() == 1;) {
        ssize_t got = ZORP_Recv(sock, buf.data(), buf.size(), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        if (got < 1) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive the wrong message, nRecLen: %zd, errCode: 0x%x", got, errno);
            return RecvClose();
        }
        g_ctrl.idlePolls = 0;
        g_ctrl.rx.Feed(buf.data(), static_cast<size_t>(got), ParseSink, nullptr);
        kelto_memset_s(buf.data(), static_cast<size_t>(got), 0, static_cast<size_t>(got));
        taken += static_cast<size_t>(got);
    }
    return SARVO_OK;
}

// One receive through the dongle: 0 and the byte count in *got, or the close's result.
uint32_t RecvCtrlPacketOverDongle(int* got);

void* RecvTcpPackThread(void*) {
    ZORP_PthreadSetName("sarvo_ctrl_rx");
    SarvoCtrlClearCapsReceived();
    bool usb = bIsVelkaroKey() == 1;
    while (g_ctrl.receiving.load() == 1) {
        int got = 0;
        uint32_t ret = usb ? RecvCtrlPacketOverDongle(&got) : RecvCtrlPacketForVelkaro();
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "RecvCtrlPacket fail: 0x%x", ret);
            break;
        }
        // The dongle answers at once, data or not: it is asked again at once while data comes, else after a pause.
        if (usb && got == 0) ZORP_SleepMs(kRecvPollMs);
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "[thread]delete RecvTcpPack thread");
    return nullptr;
}

bool WaitWritable(int sock) {
    if (bIsVelkaroKey() == 1) {
        int ret = WaitSocketWriteableForVelkaroKey(sock);
        if (ret != 0) SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb socket not writable: %d", ret);
        return ret == 0;
    }
    for (uint32_t i = 1; i <= kConnectWaits; ++i) {
        ZORP_FD_SET_S writeSet;
        ZORP_FD_ZERO(&writeSet);
        ZORP_FD_SET(sock, &writeSet);
        timeval tv{1, 0};
        int n = ZORP_Select(sock + 1, nullptr, &writeSet, nullptr, &tv);
        if (n < 0) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_Select failed iRet:%d errorno:0x%x", n, errno);
            return false;
        }
        if (n > 0 && ZORP_FD_ISSET(sock, &writeSet) != 0) {
            SARVO_LOG_CTRL(SARVO_LOG_INF, "end wait count:%u", i);
            return true;
        }
    }
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "time out 5s");
    return false;
}

}  // namespace

bool SarvoSocketSendAll(int sock, const uint8_t* p, size_t n) {
    // The dongle takes the whole message in chunks; the platform's send flags mean nothing there.
    if (bIsVelkaroKey() == 1) return USB_ZORP_Send(sock, p, static_cast<uint32_t>(n), 0) == 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendWaitMs);
    while (n != 0) {
        ssize_t sent = ZORP_Send(sock, p, n, MSG_NOSIGNAL);
        if (sent > 0) {
            p += sent;
            n -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        ZORP_FD_SET_S writeSet;
        ZORP_FD_ZERO(&writeSet);
        ZORP_FD_SET(sock, &writeSet);
        timeval tv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
        if (ZORP_Select(sock + 1, nullptr, &writeSet, nullptr, &tv) < 0 && errno != EINTR) return false;
    }
    return true;
}


// ---- Receive step over the dongle ----

namespace {

uint32_t RecvCtrlPacketOverDongle(int* got) {
    *got = 0;
    auto* buf = static_cast<uint8_t*>(std::malloc(kRecvBytes));
    if (buf == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ReceiveBuffer malloc failed");
        return RecvClose();
    }
    int sock = g_ctrl.sock;  // stays valid while the thread runs: the close joins the thread first
    int len = USB_TCP_RECVDATA(sock, buf, kRecvBytes);
    if (len >= 0) {
        if (len > 0) {
            g_ctrl.idlePolls = 0;
            g_ctrl.rx.Feed(buf, static_cast<size_t>(len), ParseSink, nullptr);
        }
        kelto_memset_s(buf, kRecvBytes, 0, kRecvBytes);
        std::free(buf);
        *got = len;
        return SARVO_OK;
    }
    int err = USB_ZORP_GetLastSocketErr();
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive the wrong message, nRecLen: %d, errCode: 0x%x", len, err);
    kelto_memset_s(buf, kRecvBytes, 0, kRecvBytes);
    std::free(buf);
    return RecvClose();
}

}  // namespace

extern "C" SARVO_API uint32_t RecvCtrlPacketForVelkaroKey(void) {
    int got = 0;
    return RecvCtrlPacketOverDongle(&got);
}

// ---- State shared with the session ----

namespace {
std::atomic<uint32_t> g_statusChangesOffMain{0};
void CountOffMain() {
    if (!SarvoOnMainThread()) ++g_statusChangesOffMain;
}
}  // namespace

uint32_t SarvoCtrlGetStatus() { return g_ctrl.status.load(); }
void SarvoCtrlSetStatus(uint32_t status) {
    CountOffMain();
    if (status == SARVO_STATUS_CONNECTING && g_ctrl.status.load() == SARVO_STATUS_FREE) {
        // 0 stays the close of whatever connection there is.
        if (++g_ctrl.connection == 0) ++g_ctrl.connection;
    }
    g_ctrl.status = status;
    if (status != SARVO_STATUS_SEND) SarvoInputMayHaveEnded();
}
bool SarvoCtrlStatusFromTo(uint32_t* from, uint32_t to) {
    CountOffMain();
    const bool changed = g_ctrl.status.compare_exchange_strong(*from, to);
    if (changed && to != SARVO_STATUS_SEND) SarvoInputMayHaveEnded();
    return changed;
}
uint32_t SarvoCtrlStatusChangesOffMain() { return g_statusChangesOffMain.load(); }
uint32_t SarvoCtrlGetSolutionVersion() { return g_ctrl.solutionVersion.load(); }
bool SarvoCtrlIsNewVersion() { return g_ctrl.newVersion.load() == 1; }

void SarvoCtrlGetTerminal(tagSARVO_S_ADDR_INFO* addr) {
    std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
    *addr = g_ctrl.addr;
}

void SarvoCtrlSetTerminal(const tagSARVO_S_ADDR_INFO* addr) {
    std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
    if (addr == nullptr) {
        g_ctrl.addr = tagSARVO_S_ADDR_INFO{};
        return;
    }
    g_ctrl.addr = *addr;
}

void SarvoCtrlSetSession(const char* sessionId, bool newVersion, uint32_t solutionVersion) {
    std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
    kelto_memset_s(g_ctrl.sessionId, sizeof(g_ctrl.sessionId), 0, sizeof(g_ctrl.sessionId));
    if (sessionId != nullptr) std::memcpy(g_ctrl.sessionId, sessionId, strnlen(sessionId, kIdLen - 1));
    g_ctrl.newVersion = newVersion ? 1 : 0;
    g_ctrl.solutionVersion = solutionVersion;
}

bool SarvoCtrlSetAuth(const char* transmitId, const char* key, const char* iv, int32_t serial, bool cmdAsHeartbeat) {
    if (transmitId == nullptr || key == nullptr || iv == nullptr) return false;
    if (strnlen(key, SARVO_CTRL_KEY_LEN + 1) != SARVO_CTRL_KEY_LEN ||
        strnlen(iv, SARVO_CTRL_IV_LEN + 1) != SARVO_CTRL_IV_LEN || serial < 0 || serial > 99) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "authentication fields refused (key, IV or serial out of range)");
        return false;
    }
    std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
    kelto_memset_s(g_ctrl.transmitId, sizeof(g_ctrl.transmitId), 0, sizeof(g_ctrl.transmitId));
    std::memcpy(g_ctrl.transmitId, transmitId, strnlen(transmitId, kIdLen - 1));
    std::memcpy(g_ctrl.key, key, SARVO_CTRL_KEY_LEN);
    g_ctrl.key[SARVO_CTRL_KEY_LEN] = 0;
    std::memcpy(g_ctrl.iv, iv, SARVO_CTRL_IV_LEN);
    g_ctrl.iv[SARVO_CTRL_IV_LEN] = 0;
    g_ctrl.serial = static_cast<uint32_t>(serial);
    SarvoCtrlSetCmdAsHeartbeat(cmdAsHeartbeat);
    return true;
}

void SarvoCtrlSetTimerPeriods(uint32_t keepAliveMs, uint32_t connectMs) {
    g_ctrl.keepAliveMs = keepAliveMs;
    g_ctrl.connectMs = connectMs;
}

void SarvoCtrlSetStopWaitMs(uint32_t ms) { g_ctrl.stopWaitMs = ms; }

uint32_t SarvoCtrlCreateSocket() {
    std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
    if (SockValid(g_ctrl.sock)) return SARVO_OK;
    int family = g_ctrl.addr.family == AF_INET6 ? AF_INET6 : AF_INET;
    int sock = SarvoClient_ZORP_Socket(family, SOCK_STREAM, 0);
    if (sock < 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ctrl tcp socket create fail: 0x%x", errno);
        return SARVO_ERR_NOT_READY;
    }
    int on = 1;
    if (SarvoClient_ZORP_IoctlSocket(sock, FIONBIO, &on) != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ZORP_IoctlSocket ZORP_FIONBIO failed, iRet:%d", errno);
    }
    g_ctrl.sock = sock;
    return SARVO_OK;
}

// ---- Sending ----

uint32_t SentNormalCtrlMessage(uint32_t id, uint32_t param, uint32_t len, const void* payload) {
    return SendCtrl(id, param, len, payload, 1, false);
}

uint32_t SentEncryptCtrlMessage(uint32_t id, uint32_t param, uint32_t len, const void* payload, uint32_t logFlag) {
    return SendCtrl(id, param, len, payload, logFlag, true);
}

uint32_t SendCtrlMessageToDev(uint32_t id, uint32_t param, uint32_t len, const void* payload, uint32_t logFlag) {
    return g_ctrl.newVersion.load() == 1 ? SentEncryptCtrlMessage(id, param, len, payload, logFlag)
                                         : SentNormalCtrlMessage(id, param, len, payload);
}

void SarvoCtrlPostClose() {
    uint32_t ret = SarvoPostRequest(SARVO_E_MSG_MAIN_THREAD_CLOSE_CONNECT, g_ctrl.connection.load(), 0, nullptr, 0);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "send msg fail: %u", ret);
}

// ---- Heartbeat ----

// One keep-alive expiry: counts a missed answer, closes at the third, else sends the next heartbeat.
void SarvoCtrlHeartbeatTick() {
    if (!SarvoCtrlTakeHeartbeatAnswer()) {
        uint32_t missed = SarvoCtrlCountMissedHeartbeat();
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "Not receive the response of heart beat %u times!", missed);
        if (missed > kMaxMissedHeartbeats) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "Not receive the response of heart beat 3 times!");
            SarvoCtrlPostClose();
            SarvoClientNotifyDisConnectStatus(7);
            return;
        }
    }
    uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_HEART, 0, 0, nullptr, 0);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] send heart failed", ret);
        SarvoCtrlPostClose();
        SarvoClientNotifyDevDisConnect(7);
    }
}

uint32_t StartSendHeart() {
    {
        std::lock_guard<std::mutex> lock(g_ctrl.timerMutex);
        if (g_ctrl.keepAliveTimer == nullptr) {
            g_ctrl.keepAliveTimer = ZORP_CreateRelTimer(KeepAliveExpired, ZORP_TIMER_MODE_PERIODIC);
            if (g_ctrl.keepAliveTimer == nullptr) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "Create keep alive timer failed!");
                return SARVO_ERR_NOT_READY;
            }
        }
        if (ZORP_StartRelTimer(g_ctrl.keepAliveTimer, g_ctrl.keepAliveMs.load(), nullptr) != 0) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "Start keep alive timer failed!");
            FreeTimer(g_ctrl.keepAliveTimer);
            return SARVO_ERR_NOT_READY;
        }
    }
    // Cleared before the send, so that a quick answer is not lost.
    SarvoCtrlTakeHeartbeatAnswer();
    return SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_HEART, 0, 0, nullptr, 1);
}

// ---- Opening ----

uint32_t RequestCtrlConnect() {
    uint32_t ret = SarvoCtrlCreateSocket();
    if (ret != SARVO_OK) return ret;
    int sock;
    tagSARVO_S_ADDR_INFO addr;
    {
        std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
        sock = g_ctrl.sock;
        addr = g_ctrl.addr;
    }
    int rc;
    if (addr.family == AF_INET6) {
        rc = SarvoClient_ZORP_Connect(sock, &addr.stAddr6, sizeof(sockaddr_in6));
    } else {
        rc = SarvoClient_ZORP_Connect(sock, &addr.stAddr4, sizeof(sockaddr_in));
    }
    if (rc != 0) SARVO_LOG_CTRL(SARVO_LOG_INF, "ctrl tcp socket connect fail: 0x%x", errno);
    // The dongle answers the connect itself (no connect in progress there).
    if (rc != 0 && bIsVelkaroKey() == 1) return SARVO_ERR;
    if (!WaitWritable(sock)) return SARVO_ERR;
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    if (cfg == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "sarvo cfg is null!");
        return 22;
    }
    uint32_t nameLen = static_cast<uint32_t>(strnlen(cfg->acSarvoCltName, SARVO_CLIENT_NAME_LEN - 1)) + 1;
    // The receive side is ready before the terminal can answer the connect message.
    if (!g_ctrl.recvThreadStarted.load()) {
        std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
        if (g_ctrl.newVersion.load() == 1) {
            g_ctrl.rx.SetCipher(g_ctrl.key, g_ctrl.iv);
        } else {
            g_ctrl.rx.Reset();
        }
    }
    ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_CONNECT, 0, nameLen, cfg->acSarvoCltName, 1);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] send connect failed", ret);
        return SARVO_ERR;
    }
    if (g_ctrl.newVersion.load() == 0) {
        std::lock_guard<std::mutex> lock(g_ctrl.timerMutex);
        if (g_ctrl.connectTimer == nullptr) {
            g_ctrl.connectTimer = ZORP_CreateRelTimer(ConnectExpired, ZORP_TIMER_MODE_PERIODIC);
        }
        if (g_ctrl.connectTimer == nullptr ||
            ZORP_StartRelTimer(g_ctrl.connectTimer, g_ctrl.connectMs.load(), nullptr) != 0) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "Create connection timer failed!");
            FreeTimer(g_ctrl.connectTimer);
            return SARVO_ERR_NOT_READY;
        }
    }
    if (!g_ctrl.recvThreadStarted.load()) {
        g_ctrl.receiving = 1;
        g_ctrl.idlePolls = 0;
        ZORP_THREAD_ID thread{};
        int trc = ZORP_PthreadCreate(&thread, nullptr, RecvTcpPackThread, nullptr);
        if (trc != 0) {
            g_ctrl.receiving = 0;
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "ctrl receive thread create fail : 0x%x", trc);
            SarvoCtrlPostClose();
            SarvoClientNotifyConnectStatus(SARVO_ERR_NOT_READY);
            return SARVO_ERR;
        }
        g_ctrl.recvThread = thread;
        g_ctrl.recvThreadStarted = true;
    }
    return SARVO_OK;
}

// The terminal's connect answer frees the connect timer (main thread; the timer service queues the free).
void SarvoCtrlFreeConnectTimer() {
    std::lock_guard<std::mutex> lock(g_ctrl.timerMutex);
    FreeTimer(g_ctrl.connectTimer);
}

// ---- Closing ----

namespace {

// What the terminal sent that nobody read makes the close a reset, and a reset destroys at the terminal what was
// still on its way to it, the quit among it: it is read and dropped first.
void DropUnread(int sock) {
    const bool usb = bIsVelkaroKey() == 1;
    std::vector<uint8_t> buf(usb ? kRecvBytes : kRecvChunk);
    for (int pass = 0; pass < 64; ++pass) {
        const ssize_t got = usb ? USB_TCP_RECVDATA(sock, buf.data(), kRecvBytes)
                                : ZORP_Recv(sock, buf.data(), buf.size(), MSG_DONTWAIT);
        if (got <= 0) break;
    }
    kelto_memset_s(buf.data(), buf.size(), 0, buf.size());
}

}  // namespace

void MainThreadCloseConnect() {
    if (g_ctrl.status.load() == SARVO_STATUS_FREE) return;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "close connection enter, SarvoStatus: %u", g_ctrl.status.load());
    g_ctrl.status = SARVO_STATUS_DISCONNECTING;
    // No upload is handed over from here on; the one being handed over ends first.
    SarvoShareOnClose();
    g_ctrl.receiving = 0;
    if (g_ctrl.recvThreadStarted.exchange(false)) ZORP_PthreadJoin(g_ctrl.recvThread, nullptr);
    DropReceived();
    {
        std::lock_guard<std::mutex> lock(g_ctrl.timerMutex);
        FreeTimer(g_ctrl.connectTimer);
        FreeTimer(g_ctrl.keepAliveTimer);
        FreeTimer(g_ctrl.stopTimer);
    }
    SarvoYeltStopDetectTimer();
    // The session's timers and its data HTTPS session.
    SarvoSessionOnClose();
    {
        std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
        if (SockValid(g_ctrl.sock)) DropUnread(g_ctrl.sock);
        if (SockValid(g_ctrl.sock) && SarvoClient_ZORP_CloseSocket(g_ctrl.sock) != 0) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "CloseSocket ctrl socket 0x%x fail: 0x%x", g_ctrl.sock, errno);
        }
        g_ctrl.sock = -1;
        g_ctrl.addr = tagSARVO_S_ADDR_INFO{};
        WipeSecrets();
        g_ctrl.rx.Reset();
    }
    // The share encoder and the media session belong to the connection.
    if (uint32_t sess = SarvoCM_MediaSession(); sess != 0) {
        MediaCloseEncoder();
        SarvoCM_DeleteSession(sess);
    }
    g_ctrl.newVersion = 0;
    g_ctrl.solutionVersion = SARVO_SOLUTION_UNKNOWN;
    SarvoCtrlResetFlags();
    g_ctrl.status = SARVO_STATUS_FREE;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "close connection leave");
}

// ---- Main-thread requests ----

namespace {

void CtrlDisConnect() {
    SARVO_LOG_CTRL(SARVO_LOG_INF, "Receive the client quit connect req message");
    if (g_ctrl.status.load() != SARVO_STATUS_FREE) {
        // A newer terminal's channel opens only with the password's outcome: before it, no quit can be sent.
        if (g_ctrl.receiving.load() == 1) {
            uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_QUIT, 0, 0, nullptr, 1);
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] quit connect error", ret);
        } else {
            SARVO_LOG_CTRL(SARVO_LOG_INF, "no control channel open: no quit to send");
        }
        MainThreadCloseConnect();
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "Not in connection!");
    }
    SarvoClientNotifyDisConnectStatus(SARVO_OK);
}

uint32_t RequestShareData() {
    uint32_t status = g_ctrl.status.load();
    if (status == SARVO_STATUS_FREE) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Velkaro is not connected");
        SarvoClientNotifyShareData(15);
        return SARVO_ERR;
    }
    if (status == SARVO_STATUS_SEND) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Velkaro is already send");
        SarvoClientNotifyShareData(16);
        return SARVO_ERR;
    }
    if (status != SARVO_STATUS_CONNECT) return SARVO_ERR;
    // An older terminal took the capabilities at authentication: only the share request goes out.
    if (g_ctrl.newVersion.load() == 0) return SarvoClientShareData();
    // A newer terminal: fresh capabilities, the share media and 20004; the terminal answers with 21004.
    SarvoShareAskPreparing();
    uint32_t ret = SarvoMediaPrepareShare(true);
    if (ret == SARVO_OK) {
        SarvoCtrlStartShareCaps();
        ret = SarvoMediaSendLocalCaps();
    }
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "share start fail: %u", ret);
        SarvoCtrlPostClose();
        SarvoClientNotifyDisConnectStatus(7);
        return ret;
    }
    return SARVO_OK;
}

// The terminal did not answer the user's stop in time (message 59): the share ends here all the same, and the
// stop's result goes to the caller. Nothing happens when the stop was answered meanwhile.
void StopShareUnanswered(uint32_t serial) {
    if (!SarvoStopGiveUp(serial)) return;
    SARVO_LOG_CTRL(SARVO_LOG_WAR, "no answer to the stop within %u ms: the share ends here",
                   g_ctrl.stopWaitMs.load());
    uint32_t sending = SARVO_STATUS_SEND;
    SarvoCtrlStatusFromTo(&sending, SARVO_STATUS_CONNECT);
    SarvoClientNotifyStopShareData(SARVO_OK);
}

// Starts the bound of the stop of that number; without a timer the share ends at once.
void ArmStopWait(uint32_t serial) {
    bool armed = false;
    {
        std::lock_guard<std::mutex> lock(g_ctrl.timerMutex);
        if (g_ctrl.stopTimer == nullptr) {
            g_ctrl.stopTimer = ZORP_CreateRelTimer(StopWaitExpired, ZORP_TIMER_MODE_ONESHOT);
        }
        armed = g_ctrl.stopTimer != nullptr &&
                ZORP_StartRelTimer(g_ctrl.stopTimer, g_ctrl.stopWaitMs.load(),
                                   reinterpret_cast<void*>(static_cast<uintptr_t>(serial))) == 0;
        if (!armed) FreeTimer(g_ctrl.stopTimer);
    }
    if (!armed) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Create stop share timer failed!");
        StopShareUnanswered(serial);
    }
}

// Refused requests are answered with their event too, so that a caller never waits for nothing.
uint32_t StopShareData() {
    // The user's stop ends the share at once, before the terminal answers it: from here on nothing the terminal
    // sends (a start, its input) reaches the host. A share asked for and not started yet is called off.
    const SarvoShareAsk asked = SarvoShareAskEnd();
    const bool requested = asked == SarvoShareAsk::Requested || asked == SarvoShareAsk::Accepted;
    if (g_ctrl.status.load() != SARVO_STATUS_SEND && !requested) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "not sending, status: %u", g_ctrl.status.load());
        SarvoClientNotifyStopShareData(SARVO_ERR);
        return SARVO_ERR;
    }
    // What played and showed up to the stop reaches the terminal before the stop does; nothing of the share goes
    // after it.
    if (g_ctrl.status.load() == SARVO_STATUS_SEND && !SarvoShareDrain(kStopTailMs, kStopDrainMs)) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "the stop goes out with uploads unanswered after %u ms", kStopDrainMs);
    }
    SarvoShareEnd();
    // Awaited before it goes out: its answer is taken on this thread once this request is done.
    const uint32_t serial = SarvoStopAwait();
    uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_STOP_SHARE, 0, 0, nullptr, 1);
    if (ret != SARVO_OK) {
        SarvoStopNotAwaited();
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] dev stop share data fail", ret);
        SarvoClientNotifyStopShareData(ret);
    } else {
        ArmStopWait(serial);
    }
    // Connect-but-not-send mode keeps no encoder between shares, and the next share's first frame is frame 0 again
    // (the sound, which goes out only after a frame, stops with it).
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    if (cfg != nullptr && cfg->uiConSendType == 1) {
        MediaCloseEncoder();
        SarvoShareClearFrameNo();
    }
    return ret;
}

uint32_t ReqVersionInfo(uint32_t devType) {
    uint32_t status = g_ctrl.status.load();
    if (status == SARVO_STATUS_FREE) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Velkaro is not connected, status: %u", status);
        SarvoClientNotifyUpgradeInfo(SARVO_ERR, nullptr);
        return SARVO_ERR;
    }
    SarvoCtrlExpectUpgrade(true);
    uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_UPGRADE_REQ, devType, 0, nullptr, 1);
    if (ret != SARVO_OK) {
        SarvoCtrlExpectUpgrade(false);
        SarvoClientNotifyUpgradeInfo(ret, nullptr);
    }
    return ret;
}

uint32_t ReqAuxToken() {
    uint32_t status = g_ctrl.status.load();
    if (status == SARVO_STATUS_FREE || status == SARVO_STATUS_SEND) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "forbiden send token request, status: %u", status);
        SarvoClientNotifyRsqReqDataToken(SARVO_ERR);
        return SARVO_ERR;
    }
    SarvoCtrlExpectToken(true);
    uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_TOKEN_REQ, 0, 0, nullptr, 1);
    if (ret != SARVO_OK) {
        SarvoCtrlExpectToken(false);
        SarvoClientNotifyRsqReqDataToken(ret);
    }
    return ret;
}

uint32_t SharingPPT(uint32_t state) {
    uint32_t status = g_ctrl.status.load();
    if (status != SARVO_STATUS_VERIFIED && status != SARVO_STATUS_CONNECT && status != SARVO_STATUS_SEND) {
        return SARVO_ERR;
    }
    uint32_t ret = SendCtrlMessageToDev(SARVO_TCP_CLT2SRV_SHARING_PPT, state, 0, nullptr, 1);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SendCtrlMessageToDev[%u] notify dev sharing ppt fail", ret);
    return ret;
}

}  // namespace

size_t SarvoCtrlReceivedWaiting() {
    std::lock_guard<std::mutex> hold(g_received.lock);
    return g_received.bytes;
}

bool SarvoCtrlHandleMsg(uint32_t moduleType, const KeltoMsgHead& head, const uint8_t* data) {
    uint32_t param1 = head.param1;
    switch (head.msgId) {
        case SARVO_E_MSG_DISCONNECT_DEV:
            if (moduleType == 1) return false;
            CtrlDisConnect();
            return true;
        case SARVO_E_MSG_MAIN_THREAD_CLOSE_CONNECT:
            if (moduleType != 0 && moduleType != 2) return false;
            if (param1 != 0 && param1 != g_ctrl.connection.load()) {
                SARVO_LOG_CTRL(SARVO_LOG_INF, "close of an ended connection (%u, now %u) dropped", param1,
                               g_ctrl.connection.load());
                return true;
            }
            MainThreadCloseConnect();
            return true;
        case SARVO_E_MSG_SHARE_DATA: RequestShareData(); return true;
        case SARVO_E_MSG_STOP_SHARE_DATA: StopShareData(); return true;
        case SARVO_E_MSG_STOP_SHARE_UNANSWERED: StopShareUnanswered(param1); return true;
        case SARVO_E_MSG_CTRL_RECEIVED: ActOnReceived(); return true;
        case SARVO_E_MSG_REQ_VERSION_INFO: ReqVersionInfo(param1); return true;
        case SARVO_E_MSG_REQ_AUX_TOKEN: ReqAuxToken(); return true;
        case SARVO_E_MSG_SHARING_PPT: SharingPPT(param1); return true;
        default: return SarvoYeltHandleMsg(head, data);
    }
}

// ---- Set-up and release ----

uint32_t SarvoCientCtrlInit() {
    SarvoClientCtrlUninit();
    if (SarvoYeltLookupInit() != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "ctrl httpclient init fail");
        return SARVO_ERR;
    }
    uint32_t ret = kelto_http_init();
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "kelto_http_init failed uiRet:%u", ret);
        return SARVO_ERR;
    }
    g_httpInit = true;
    return SARVO_OK;
}

void SarvoClientCtrlUninit() {
    MainThreadCloseConnect();
    {
        std::lock_guard<std::mutex> lock(g_ctrl.sendMutex);
        WipeSecrets();
    }
    g_ctrl.status = SARVO_STATUS_FREE;
    SarvoYeltLookupUninit();
    if (g_httpInit) {
        kelto_http_uninit();
        g_httpInit = false;
    }
}
