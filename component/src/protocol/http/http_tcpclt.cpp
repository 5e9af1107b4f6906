// The TCP client thread: one thread owns the 32 TCP sessions, waits on all their sockets with one select, detects
// connect results, readability and writability and the TLS handshakes the socket layer finished, counts idle
// time-outs and reports everything to the session engine's event function.
//
// Other threads reach it only through an in-process channel: a queue of commands guarded by a mutex, with an
// eventfd in the select's read set to wake the thread. Commands name sessions by TCP session number and handle;
// no pointer ever travels through a descriptor another process could write to.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "../https/https_internal.h"
#include "http_internal.h"
#include "qen_https.h"

namespace {

// Ends the index-linked lists and stands for "no session" in answers and in commands that name
// none. As the largest 32-bit value it fails each "ses < ulSesNum" test, so list walks and
// ValidSes need no separate check for it.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kListFree = 0;
constexpr uint32_t kListConnecting = 1;
constexpr uint32_t kListConnected = 2;
// Not an index into astList, unlike the three values above: it marks a session that is on no list.
// A session is in this state between SesAlloc and its connect command, and ListPush accepts a
// session only in this state.
constexpr uint16_t kListNone = 3;
constexpr uint32_t kMsgNone = 6;
constexpr uint32_t kOpenWaitMs = 60000;

// One slot of the session table, linked into at most one list by index. The atomic fields are the
// ones callers on other threads read or write directly; the links, usList and ucFlag are plain and
// have no lock, so changing them is work for the TCP thread.
struct TcpSession {
    uint32_t ulPrev = kNone;
    uint32_t ulNext = kNone;
    // Holds -1 while the slot has no socket; the callers' functions and the thread's loops test
    // for that before using it.
    std::atomic<int> ulSocket{-1};
    uint32_t ulTimeout = 0;
    // Written by callers before they post; read by the TCP thread.
    std::atomic<uint32_t> ulTimepass{0};
    // The last message a caller posted and the thread has not yet handled. PostFor sets it,
    // MsgProc puts it back to kMsgNone, and TimerTick uses it to make up for a command that was
    // not handled before the time-out.
    std::atomic<uint32_t> ulMsgType{kMsgNone};
    uint16_t usList = kListNone;
    // Bit 0x01 says a write was posted and its Send event is still owed; only then does ThreadProc
    // watch a connected socket for writability.
    uint8_t ucFlag = 0;
    // The session served, by handle: the record is looked up live for every event.
    std::atomic<uint32_t> ulHandle{QEN_HTTP_INVALID_HANDLE};
};

// Copied into and out of the queue by value. The handle tells which session the poster meant,
// since the number may serve another one by the time the command is read. Open and the exit
// command carry kNone as their number.
struct Command {
    uint32_t ulSes;
    uint32_t ulEvent;
    uint32_t ulHandle;
};

struct TcpControl {
    TcpSession* pstSes = nullptr;
    uint32_t ulSesNum = 0;
    // Head and tail per list, indexed by kListFree, kListConnecting and kListConnected. An empty
    // list has kNone in both; a 0 would name session 0, which is why the zeros here are replaced
    // before the table is filled.
    uint32_t astList[3][2] = {};
    int lWakeFd = -1;
    std::thread thread;
    // Set before the thread starts and cleared by the thread's own function when its loop ends.
    // MsgSend refuses commands while it is false, so nobody queues work that no thread would read.
    std::atomic<bool> running{false};
    std::thread::id threadId;
    // The answer to the last open request and its signal.
    std::mutex openMutex;
    std::condition_variable openCv;
    uint32_t ulAllocSes = kNone;
    // Tells an answer of kNone (the open failed) from no answer yet, and serves as the predicate
    // of the wait on openCv.
    bool answered = false;
    std::mutex queueMutex;
    std::deque<Command> queue;
};

// Never destroyed: a program may end with the thread still running (no matching UnInit), and the thread must not
// meet a destroyed control block on its way out.
TcpControl& s_stTCPCtl = *new TcpControl;
HTTP_TCP_EVENT_FUNC s_pfnTCPEvent = nullptr;
std::mutex s_stCtlMutex;   // one open request at a time
std::mutex s_stStartMutex; // start and stop

// Guards each use of a number that came from a caller or a command. After CloseControl the table
// is null and ulSesNum is 0, so no number passes.
bool ValidSes(uint32_t ses)
{
    return ses < HTTP_TCP_MAX_SESSIONS && s_stTCPCtl.pstSes != nullptr && ses < s_stTCPCtl.ulSesNum;
}

// The live session record behind a handle, or null.
HTTP_CLIENT_MODULE_S* RecordOf(uint32_t handle)
{
    if (handle == QEN_HTTP_INVALID_HANDLE) {
        return nullptr;
    }
    void* record = nullptr;
    if (HTTPINST_GetValidHandle(handle, &record, HTTP_CLIENT_MAGIC) != QEN_HTTP_OK) {
        return nullptr;
    }
    return static_cast<HTTP_CLIENT_MODULE_S*>(record);
}

// Runs the session engine's function on the calling thread, normally the TCP thread. The record is
// looked up anew and may be null, so the function must cope with a null session. The number is not
// checked here, and the slot must still hold its handle: raise the event before SesFree.
void RaiseEvent(uint32_t ses, uint32_t event)
{
    HTTP_TCP_EVENT_FUNC function = s_pfnTCPEvent;
    if (function != nullptr) {
        function(ses, event, RecordOf(s_stTCPCtl.pstSes[ses].ulHandle.load()));
    }
}

// ---- Lists ----

uint32_t ListPush(uint32_t list, uint32_t ses)
{
    // Appends at the tail. A session still on a list is refused, because one pair of links cannot
    // serve two lists. With list 2, 7 a push of 5 sets session 7's ulNext to 5 and the tail to 5;
    // on an empty list the tail is kNone and 5 becomes the head as well.
    if (list > kListConnected || !ValidSes(ses) || s_stTCPCtl.pstSes[ses].usList != kListNone) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:TCPCtlListPush check parameter error \n", HTTP_FILE, __LINE__);
        return QEN_HTTP_ERR_PARA;
    }
    TcpSession& node = s_stTCPCtl.pstSes[ses];
    uint32_t& head = s_stTCPCtl.astList[list][0];
    uint32_t& tail = s_stTCPCtl.astList[list][1];
    node.ulNext = kNone;
    node.ulPrev = tail;
    if (tail < s_stTCPCtl.ulSesNum) {
        s_stTCPCtl.pstSes[tail].ulNext = ses;
    } else {
        head = ses;
    }
    tail = ses;
    node.usList = static_cast<uint16_t>(list);
    return QEN_HTTP_OK;
}

// Unlinks from any position. A session that is not on the named list is left alone without a
// message, so a repeated removal does no harm. From 2, 7, 5, removing 7 joins 2 and 5; removing 2
// finds no predecessor and makes 7 the head instead.
void ListDelete(uint32_t list, uint32_t ses)
{
    if (list > kListConnected) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:TCPCtlListDelete Erro!! ", HTTP_FILE, __LINE__);
        return;
    }
    if (!ValidSes(ses) || s_stTCPCtl.pstSes[ses].usList != list) {
        return;
    }
    TcpSession& node = s_stTCPCtl.pstSes[ses];
    uint32_t& head = s_stTCPCtl.astList[list][0];
    uint32_t& tail = s_stTCPCtl.astList[list][1];
    if (node.ulPrev < s_stTCPCtl.ulSesNum) {
        s_stTCPCtl.pstSes[node.ulPrev].ulNext = node.ulNext;
    } else {
        head = node.ulNext;
    }
    if (node.ulNext < s_stTCPCtl.ulSesNum) {
        s_stTCPCtl.pstSes[node.ulNext].ulPrev = node.ulPrev;
    } else {
        tail = node.ulPrev;
    }
    // Leaving the slot marked as off all lists is what allows the next ListPush; without it the
    // move from connecting to connected would be refused.
    node.ulPrev = node.ulNext = kNone;
    node.usList = kListNone;
}

// Takes the oldest entry. As SesFree appends at the tail, a number just given back is the last to
// be reused: with 0 to 31 free, 0 is handed out first and, once freed, waits behind the others.
// That keeps stale numbers from meeting a new session quickly.
uint32_t ListPop(uint32_t list)
{
    uint32_t head = s_stTCPCtl.astList[list][0];
    if (head >= s_stTCPCtl.ulSesNum) {
        return kNone;
    }
    ListDelete(list, head);
    return head;
}

// ---- Commands ----

uint32_t MsgSend(uint32_t ses, uint32_t event, uint32_t handle)
{
    // Indexed by the event's value, so the order here must follow the numbering of the events;
    // larger values go to the catch-all counter.
    static const HttpStatIndex kCounts[] = {HTTP_SEND_CLOSE_EVE_NUM, HTTP_SEND_CONNECT_EVE_NUM,
                                            HTTP_SEND_FINISH_SEND_EVE_NUM, HTTP_SEND_RECV_EVE_NUM,
                                            HTTP_SEND_OPEN_EVE_NUM, HTTP_SEND_CONNECT_FAIL_EVE_NUM};
    HTTP_STAT(event < 6 ? kCounts[event] : HTTP_SEND_BUTT_EVE_NUM);
    // Nothing is queued for a receive: select keeps reporting a socket as readable while it has
    // data, so the thread needs no prompting. The message type PostFor recorded therefore stays
    // set until another message replaces it or TimerTick clears it.
    if (event == HTTP_E_TCP_EVT_Recv) {
        return QEN_HTTP_OK;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: TCPCtlMsgSend in handle(0x%x), ses %d, event = %d\n", HTTP_FILE, __LINE__,
             handle, ses, event);
    if (!s_stTCPCtl.running.load() || s_stTCPCtl.lWakeFd < 0) {
        HTTP_STAT(HTTP_UDP_MSG_SEND_FAIL);
        return QEN_HTTP_ERR_TCP_SESSION;
    }
    {
        // The command must be in the queue before the eventfd is written, or the thread could
        // wake, find nothing and go back to sleep with the command unread until the next wake.
        std::lock_guard<std::mutex> lock(s_stTCPCtl.queueMutex);
        s_stTCPCtl.queue.push_back(Command{ses, event, handle});
    }
    const uint64_t one = 1;
    // EAGAIN means the eventfd's counter is full. The descriptor is readable then anyway, so the
    // thread will wake and the post counts as delivered.
    if (write(s_stTCPCtl.lWakeFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one) && errno != EAGAIN) {
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: TCPCtlMsgSend wake error ,errno = %d\n", HTTP_FILE, __LINE__, errno);
        HTTP_STAT(HTTP_UDP_MSG_SEND_FAIL);
        return QEN_HTTP_ERR_TCP_SESSION;
    }
    return QEN_HTTP_OK;
}

// Gives a connection back: detaches the session record, unlinks the slot, closes the socket,
// forgets the handle and appends the number to the free list. It raises no event, so callers that
// want one raise it first, while the handle still leads to the record.
void SesFree(uint32_t ses)
{
    HTTP_STAT(HTTP_FREE_SES_NUM);
    if (!ValidSes(ses) || s_stTCPCtl.pstSes[ses].usList > kListNone) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:TCPCtlSesFree Erro!! ses %d", HTTP_FILE, __LINE__, ses);
        return;
    }
    TcpSession& node = s_stTCPCtl.pstSes[ses];
    HTTP_CLIENT_MODULE_S* session = RecordOf(node.ulHandle.load());
    if (session != nullptr) {
        // Clears bits 2 to 5 (0x04 to 0x20) of the state; the other bits outlast the connection.
        session->ulHttpsState &= ~0x3Cu;
        // The number goes back to the pool: the session must never close it again in someone else's place.
        if (HTTP_GetSes(session) == ses) {
            HTTP_SetSes(session, HTTP_NO_TCP_SESSION);
        }
    }
    if (node.usList != kListNone) {
        ListDelete(node.usList, ses);
    }
    if (node.ulSocket >= 0) {
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]:ZORP_CloseSocket: socket = %d, ses %d\n", HTTP_FILE, __LINE__,
                 node.ulSocket.load(), ses);
        (void)HTTPS_Close(static_cast<uint32_t>(node.ulSocket));
        // The system may hand the same descriptor number to the next socket, so a number kept here
        // would let this slot read or close someone else's connection.
        node.ulSocket = -1;
    }
    node.ucFlag = 0;
    node.ulTimeout = 0;
    node.ulHandle.store(QEN_HTTP_INVALID_HANDLE);
    (void)ListPush(kListFree, ses);
}

// Hands the result to the caller waiting in HTTP_TcpCltOpen. Each way out of SesAlloc must come
// through here once, for a caller without an answer sits out the full kOpenWaitMs.
void AnswerOpen(uint32_t ses)
{
    std::lock_guard<std::mutex> lock(s_stTCPCtl.openMutex);
    s_stTCPCtl.ulAllocSes = ses;
    s_stTCPCtl.answered = true;
    s_stTCPCtl.openCv.notify_all();
}

// Serves an open request on the TCP thread: takes a free number, creates the socket and answers.
// The session is left on no list, so it is neither selected on nor timed until its connect command
// arrives. A failure after the pop puts the number back, or the pool would shrink with each failed
// open.
void SesAlloc(uint32_t handle)
{
    HTTP_STAT(HTTP_TCP_RECV_OPEN_EVE);
    uint32_t ses = ListPop(kListFree);
    if (ses == kNone) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: TCPCtlListPop error, ret=%x!\n", HTTP_FILE, __LINE__, 0x22000029u);
        AnswerOpen(kNone);
        return;
    }
    HTTP_CLIENT_MODULE_S* session = RecordOf(handle);
    // A handle without a live record leaves this at -1 and so takes the same way out as a socket
    // that could not be created.
    int s = -1;
    const char* failure = "[%s-%d]: ZORP_Socket error!!\n";
    if (session != nullptr) {
        s = HTTPS_Socket(session->stRemoteAddr.ulFamily == 1u ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    }
    if (s >= 0) {
        int on = 1;
        (void)ZORP_SetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // A request goes out as head and body in separate writes: with Nagle's algorithm the body's last partial
        // segment would wait for the peer's delayed acknowledgement (some 40 ms) before it leaves.
        (void)ZORP_SetSockOpt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The size has to be set before the connect, because TCP agrees on the window scale in the
        // opening segments; 0 keeps the system's default.
        if (session->ulTcpRcvBufLen != 0) {
            int size = static_cast<int>(session->ulTcpRcvBufLen);
            HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: ZORP_SO_RCVBUF TcpRcvBufLen %d\n", HTTP_FILE, __LINE__, size);
            (void)ZORP_SetSockOpt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        // Non-blocking mode lets the connect return at once with EINPROGRESS and keeps reads and
        // writes from stalling the thread, which serves all the other sessions too.
        int flags = fcntl(s, F_GETFL, 0);
        if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
            failure = "[%s-%d]: ZORP_IoctlSocket error!!\n";
            ZORP_CloseSocket(s);
            s = -1;
        }
    }
    if (s < 0) {
        (void)ListPush(kListFree, ses);
        HTTP_LOG(HTTP_LOG_ERR_SYS, failure, HTTP_FILE, __LINE__);
        AnswerOpen(kNone);
        return;
    }
    // The slot is filled completely before AnswerOpen, since the caller may use the number from
    // another thread as soon as it is told. Resetting ulMsgType and ulTimepass matters because
    // SesFree leaves the former user's values in them.
    TcpSession& node = s_stTCPCtl.pstSes[ses];
    node.ulTimeout = 0;
    node.ulTimepass.store(0);
    node.ucFlag = 0;
    node.ulSocket = s;
    node.ulMsgType.store(kMsgNone);
    node.ulHandle.store(handle);
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: TCPCtlSesAlloc ses %d, handle(0x%x),ulSocket(%d)!\n", HTTP_FILE, __LINE__, ses,
             handle, s);
    HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: create TCP ses complete(id=%d) Socket(%d)!!\n", HTTP_FILE, __LINE__, ses, s);
    AnswerOpen(ses);
}

// Handles one command: false ends the thread.
bool MsgProc(const Command& command)
{
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: TCPCtlMsgProc ses %d ulEvent %d\n", HTTP_FILE, __LINE__, command.ulSes,
             command.ulEvent);
    // HTTP_TcpCltCleanup posts HTTP_E_TCP_EVT_Butt to stop the thread. The false travels through
    // DrainCommands and Dispatch to the loop in ThreadProc.
    if (command.ulEvent >= HTTP_E_TCP_EVT_Butt) {
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: exit thread!\n", HTTP_FILE, __LINE__);
        HTTP_STAT(HTTP_TCP_UDPEVE_ERROR);
        return false;
    }
    // Tested before the session number, because an open request carries kNone and ValidSes would
    // drop it.
    if (command.ulEvent == HTTP_E_TCP_EVT_Open) {
        SesAlloc(command.ulHandle);
        return true;
    }
    if (!ValidSes(command.ulSes)) {
        // Only this library posts commands, so a bad number is a fault of ours: drop it, keep serving the rest.
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: ses %d err,event(%d)!\n", HTTP_FILE, __LINE__, command.ulSes,
                 command.ulEvent);
        return true;
    }
    TcpSession& node = s_stTCPCtl.pstSes[command.ulSes];
    if (node.usList == kListFree || node.ulSocket < 0 || command.ulHandle != node.ulHandle.load()) {
        // The connection was freed meanwhile (time-out, peer close, connect failure), and its number may serve
        // another session now: the command must not touch it. A stop asked for meanwhile is still answered.
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: ses %d no longer serves handle %x, event=%d\n", HTTP_FILE, __LINE__,
                 command.ulSes, command.ulHandle, command.ulEvent);
        // The session may still name this number when its connection went with a restart of the client.
        HTTP_CLIENT_MODULE_S* session = RecordOf(command.ulHandle);
        // The stop is answered here only if the session has no connection or still names this
        // number. If it names another one, it has a newer connection, and a late close of the old
        // one must not stop it.
        if (command.ulEvent == HTTP_E_TCP_EVT_Close && session != nullptr && session->bStopClient != 0 &&
            (HTTP_GetSes(session) == HTTP_NO_TCP_SESSION || HTTP_GetSes(session) == command.ulSes)) {
            CLIENT_StopNow(session);
        }
        return true;
    }
    // A mismatch is only logged: a caller can post a second message before the thread has read the
    // first. After a send quickly followed by a close, the type already says close when the send
    // is handled.
    if (command.ulEvent != node.ulMsgType.load()) {
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: msgtype error (ses %d),event=%d, msgtype=%d!\n", HTTP_FILE, __LINE__,
                 command.ulSes, command.ulEvent, node.ulMsgType.load());
    }
    switch (command.ulEvent) {
    case HTTP_E_TCP_EVT_Close:
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: close ses (ses %d, event=%d)!\n", HTTP_FILE, __LINE__, command.ulSes,
                 command.ulEvent);
        HTTP_STAT(HTTP_TCP_RECV_CLOSE_EVE);
        // The event goes first, because SesFree wipes the handle and the engine would then be
        // called with a null session.
        RaiseEvent(command.ulSes, HTTP_E_TCP_EVT_Close);
        SesFree(command.ulSes);
        node.ulMsgType.store(kMsgNone);
        break;
    case HTTP_E_TCP_EVT_Connect:
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: the ses %d begin connect!\n", HTTP_FILE, __LINE__, command.ulSes);
        HTTP_STAT(HTTP_TCP_RECV_CONNECT_EVE);
        if (node.usList == kListNone) {
            (void)ListPush(kListConnecting, command.ulSes);
        }
        node.ulMsgType.store(kMsgNone);
        break;
    case HTTP_E_TCP_EVT_Send:
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: the ses %d begin send data!\n", HTTP_FILE, __LINE__, command.ulSes);
        HTTP_STAT(HTTP_TCP_RECV_SEND_EVE);
        // The bytes were already written by HTTP_TcpCltSend on the caller's thread. The flag only
        // puts the socket into the next write set, so that the Send event comes once the socket
        // can take more.
        node.ucFlag |= 0x01u;
        node.ulMsgType.store(kMsgNone);
        break;
    case HTTP_E_TCP_EVT_Recv:
        node.ulMsgType.store(kMsgNone);
        HTTP_STAT(HTTP_TCP_RECV_RECEIVE_EVE);
        break;
    default:
        break;
    }
    return true;
}

bool DrainCommands()
{
    HTTP_STAT(HTTP_TCP_ENTER_UDPMSG_PROC);
    // One read resets the eventfd's counter however many posts it collected, so the whole queue
    // must be emptied afterwards. Reading first loses no wake: a command posted after the read is
    // either found by the loop or leaves the descriptor readable for the next select.
    uint64_t count = 0;
    (void)!read(s_stTCPCtl.lWakeFd, &count, sizeof count);
    for (;;) {
        Command command{};
        {
            // The lock covers one pop only. MsgProc calls the engine, which may post commands from
            // inside the event; with this non-recursive mutex still held that would deadlock.
            std::lock_guard<std::mutex> lock(s_stTCPCtl.queueMutex);
            if (s_stTCPCtl.queue.empty()) {
                return true;
            }
            command = s_stTCPCtl.queue.front();
            s_stTCPCtl.queue.pop_front();
        }
        // Commands behind the exit command stay in the queue; CloseControl discards them.
        if (!MsgProc(command)) {
            return false;
        }
    }
}

// Decrypted bytes some TLS connection holds and nobody has read yet: the first count above 0, else -1.
int SslPending()
{
    // Select sees only what the kernel holds. Bytes the TLS library has already taken off the
    // socket and decrypted would go unnoticed until more arrive, so ThreadProc asks here and
    // shortens its next wait when the answer is above 0.
    if (!https_detail::socketTableReady()) {
        return -1;
    }
    int pending = -1;
    https_detail::lockSockets();
    for (uint32_t i = 0; i < https_detail::kSocketTableSize && pending < 0; ++i) {
        uint32_t socket = 0;
        uint16_t flag = 0;
        TAMSEC_SSL_S* ssl = nullptr;
        if (https_detail::entryAt(i, &socket, &flag, &ssl) && ssl != nullptr) {
            int count = TAMSEC_SSL_pending(ssl);
            if (count > 0) {
                pending = count;
            }
        }
    }
    https_detail::unlockSockets();
    return pending;
}

// Calls visit(ses) for every member of the list; the next link is read before visit runs.
template <typename Visit>
void ForEach(uint32_t list, Visit visit)
{
    uint32_t ses = s_stTCPCtl.astList[list][0];
    while (ses < s_stTCPCtl.ulSesNum) {
        // A visit may free the session or move it to another list, and its own ulNext would then
        // end the walk early or lead into that other list.
        uint32_t next = s_stTCPCtl.pstSes[ses].ulNext;
        visit(ses);
        ses = next;
    }
}

// A failed query reads as 0, which HandshakeScan takes as "neither finished nor failed" and asks
// again in the next pass.
int32_t SockOptInt(int socket, uint32_t name)
{
    int32_t value = 0;
    socklen_t length = sizeof value;
    if (HTTPS_GetSockOpt(static_cast<uint32_t>(socket), QEN_HTTPS_SOL, name, &value, &length) != 0) {
        return 0;
    }
    return value;
}

// Turns the TLS layer's results into events by asking each connected TLS session's socket. Such a
// session gets Connect twice: first from Dispatch when TCP is up, then from here with
// HTTP_STATE_HANDSHAKE_DONE set. That bit also keeps the second one from being raised again.
void HandshakeScan()
{
    ForEach(kListConnected, [](uint32_t ses) {
        TcpSession& node = s_stTCPCtl.pstSes[ses];
        HTTP_CLIENT_MODULE_S* session = RecordOf(node.ulHandle.load());
        if (session == nullptr || (session->ulHttpsState & HTTP_STATE_TLS) == 0) {
            return;
        }
        if ((session->ulHttpsState & HTTP_STATE_HANDSHAKE_DONE) == 0 &&
            SockOptInt(node.ulSocket, QEN_HTTPS_SO_SSL_OK) == 1) {
            session->ulHttpsState |= HTTP_STATE_HANDSHAKE_DONE;
            RaiseEvent(ses, HTTP_E_TCP_EVT_Connect);
        }
        // The Connect event just raised may have closed the socket or released the record, hence
        // the new test and the second lookup below.
        if (node.ulSocket >= 0 && SockOptInt(node.ulSocket, QEN_HTTPS_SO_SSL_FAIL) == 1) {
            session = RecordOf(node.ulHandle.load());
            if (session != nullptr) {
                session->ulHttpsState |= HTTP_STATE_HANDSHAKE_FAILED;
            }
            RaiseEvent(ses, HTTP_E_TCP_EVT_ConnectFail);
            SesFree(ses);
        }
    });
}

// A TLS handshake still running, directly or inside a tunnel already set up.
bool HandshakeRunning(const HTTP_CLIENT_MODULE_S* session)
{
    // True with the TLS bit alone, or with TLS, proxy and tunnel-up together. TLS with the proxy
    // bit but no tunnel yet gives false, since the exchange that sets up the tunnel must still be
    // read; once the handshake is done it is false in each case.
    const uint32_t state = session->ulHttpsState;
    return (state & (HTTP_STATE_TLS | HTTP_STATE_HANDSHAKE_DONE)) == HTTP_STATE_TLS &&
           (state & (HTTP_STATE_TLS_PROXY | HTTP_STATE_TUNNEL_UP)) != HTTP_STATE_TLS_PROXY;
}

// Reads the connect result of a connecting socket: true when connected.
bool ConnectSucceeded(int socket, int* error)
{
    *error = 0;
    // A refused connect makes the socket ready as well, so readiness alone proves nothing;
    // SO_ERROR holds the real outcome. Reading it also clears it, so it can be asked only once per
    // connect.
    socklen_t length = sizeof *error;
    return ZORP_GetSockOpt(socket, SOL_SOCKET, SO_ERROR, error, &length) == 0 && *error == 0;
}

// Whether the socket takes more bytes at this moment.
bool WritableNow(int socket)
{
    // A time-out of 0 makes this a plain question that does not hold up the thread.
    pollfd entry{socket, POLLOUT, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0;
}

// Handles what the select reported: false ends the thread.
bool Dispatch(const ZORP_FD_SET_S& readSet, const ZORP_FD_SET_S& writeSet, const ZORP_FD_SET_S& errorSet)
{
    // Commands run before the sockets are looked at, so a close already posted frees its session
    // before its readiness could raise another event.
    if (ZORP_FD_ISSET(s_stTCPCtl.lWakeFd, &readSet) && !DrainCommands()) {
        return false;
    }
    // The connected list is walked before the connecting one. In the other order a session that
    // has just connected would be visited twice, and the readiness that meant "connect finished"
    // would be taken for data to read.
    ForEach(kListConnected, [&](uint32_t ses) {
        TcpSession& node = s_stTCPCtl.pstSes[ses];
        if (node.usList != kListConnected || node.ulSocket < 0) {
            return;
        }
        HTTP_CLIENT_MODULE_S* session = RecordOf(node.ulHandle.load());
        if (session == nullptr) {
            // Nobody is left to read this connection.
            SesFree(ses);
            return;
        }
        // A TLS handshake still running (directly, or inside a tunnel already set up) carries nothing to read.
        if (HandshakeRunning(session)) {
            return;
        }
        // A write posted in this very pass was not in the select's write set. When its answer is already here,
        // the write is reported first: a SEND_SUCCESS after the answer would be taken for the next request's (whose
        // body would then go out before its head).
        if ((node.ucFlag & 0x01u) != 0 &&
            (ZORP_FD_ISSET(node.ulSocket, &writeSet) ||
             (ZORP_FD_ISSET(node.ulSocket, &readSet) && WritableNow(node.ulSocket)))) {
            // One posted write earns one Send event; the bit comes back only with the next send
            // command or through TimerTick.
            node.ucFlag &= static_cast<uint8_t>(~0x01u);
            node.ulTimepass.store(0);
            RaiseEvent(ses, HTTP_E_TCP_EVT_Send);
        }
        // The Send event may have closed the session, so its list and socket are tested again
        // before Recv is raised.
        if (node.usList == kListConnected && node.ulSocket >= 0 && ZORP_FD_ISSET(node.ulSocket, &readSet)) {
            node.ulTimepass.store(0);
            RaiseEvent(ses, HTTP_E_TCP_EVT_Recv);
        }
    });
    ForEach(kListConnecting, [&](uint32_t ses) {
        TcpSession& node = s_stTCPCtl.pstSes[ses];
        if (node.usList != kListConnecting || node.ulSocket < 0) {
            return;
        }
        const int s = node.ulSocket;
        if (ZORP_FD_ISSET(s, &readSet) || ZORP_FD_ISSET(s, &writeSet)) {
            int error = 0;
            node.ulTimepass.store(0);
            if (!ConnectSucceeded(s, &error)) {
                HTTP_LOG(HTTP_LOG_EVENT,
                         "[%s-%d]: the ses %d, socket = %d connect failed! ulError %d ZORP_GetLastSocketErr %d \n",
                         HTTP_FILE, __LINE__, ses, s, error, ZORP_GetLastSocketErr());
                RaiseEvent(ses, HTTP_E_TCP_EVT_ConnectFail);
                SesFree(ses);
                return;
            }
            const int32_t on = 1;
            (void)HTTPS_SetSockOpt(static_cast<uint32_t>(s), QEN_HTTPS_SOL, QEN_HTTPS_SO_SSL, &on, sizeof on);
            // The session changes lists before the event, so whatever the engine does from inside
            // it, a close included, already finds a connected session.
            ListDelete(kListConnecting, ses);
            (void)ListPush(kListConnected, ses);
            HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: the ses %d connect success!\n", HTTP_FILE, __LINE__, ses);
            RaiseEvent(ses, HTTP_E_TCP_EVT_Connect);
        } else if (ZORP_FD_ISSET(s, &errorSet)) {
            node.ulTimepass.store(0);
            HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: the ses %d connect failed! LastErr %d \n", HTTP_FILE, __LINE__, ses,
                     ZORP_GetLastSocketErr());
            RaiseEvent(ses, HTTP_E_TCP_EVT_ConnectFail);
            SesFree(ses);
        }
    });
    return true;
}

// Counts one tick for a session. Ticks come only from passes in which select ran out with nothing
// to do, normally one second each, so traffic on any session postpones the count for all of them
// and a limit is a minimum. With a limit of 30, ticks 1 to 29 return early and the 30th times out.
void TimerTick(uint32_t ses, bool connecting)
{
    TcpSession& node = s_stTCPCtl.pstSes[ses];
    HTTP_CLIENT_MODULE_S* session = RecordOf(node.ulHandle.load());
    // fetch_add returns the old value, so 1 is added for the count including this tick. It must be
    // atomic because callers reset the counter from their own threads.
    uint32_t pass = node.ulTimepass.fetch_add(1) + 1;
    uint32_t limit = HTTP_TCP_DEFAULT_TIMEOUT;
    if (session != nullptr && !connecting && HandshakeRunning(session) && node.ulSocket >= 0 &&
        SSLSOC_IsSslSocket(static_cast<uint32_t>(node.ulSocket.load())) == 1) {
        // The TLS layer gives the handshake up at its own deadline (the connect time-out, or the library's
        // handshake limit) and reports that as a connect failure; the idle count starts when it is over.
        node.ulTimepass.store(0);
        return;
    }
    if (session != nullptr) {
        // A connect time-out of 0 falls through to the general one, and two zeros leave the
        // default. With 10 and 30 set, a connecting session gets 10 ticks and a connected one 30.
        if (connecting && session->ulConnectTimeout != 0) {
            limit = session->ulConnectTimeout;
        } else if (session->ulTimeout != 0) {
            limit = session->ulTimeout;
        }
    }
    node.ulTimeout = limit;
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: ses %d TCPCtlTimer in, ulTimepass(%d), ulTimeout(%d)\n", HTTP_FILE, __LINE__,
             ses, pass, limit);
    if (pass < limit) {
        return;
    }
    HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: ses %d TCPCtlTimer timeout!!\n", HTTP_FILE, __LINE__, ses);
    // A message still recorded at the limit is carried out here in place of its command. The
    // connect, send and receive cases leave the count as it is, so the session gets one more tick:
    // after a receive with a limit of 30, tick 30 clears the message and tick 31 reaches the
    // default case and closes. The close case frees without an event.
    switch (node.ulMsgType.load()) {
    case HTTP_E_TCP_EVT_Close:
        SesFree(ses);
        HTTP_STAT(HTTP_TCP_MISS_CLOSE_EVE);
        node.ulMsgType.store(kMsgNone);
        break;
    case HTTP_E_TCP_EVT_Connect:
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: HTTP_E_TCP_EVT_Connect ses %d\n", HTTP_FILE, __LINE__, ses);
        if (node.usList == kListNone) {
            (void)ListPush(kListConnecting, ses);
        }
        HTTP_STAT(HTTP_TCP_MISS_CONNECT_EVE);
        node.ulMsgType.store(kMsgNone);
        break;
    case HTTP_E_TCP_EVT_Send:
        node.ucFlag |= 0x01u;
        HTTP_STAT(HTTP_TCP_MISS_SEND_EVE);
        node.ulMsgType.store(kMsgNone);
        break;
    case HTTP_E_TCP_EVT_Recv:
        node.ulMsgType.store(kMsgNone);
        HTTP_STAT(HTTP_TCP_MISS_RECV_EVE);
        break;
    default:
        node.ulTimepass.store(0);
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: the ses %d time out!\n", HTTP_FILE, __LINE__, ses);
        RaiseEvent(ses, HTTP_E_TCP_EVT_Close);
        SesFree(ses);
        HTTP_STAT(HTTP_TCP_MISS_BUTT_EVE);
        break;
    }
}

// A descriptor outside 0 to ZORP_FD_SETSIZE - 1 has no bit in the set, and setting it would write
// beyond the set's memory. The highest descriptor is tracked because select wants that number plus
// one.
void AddToSet(int socket, ZORP_FD_SET_S* set, int* highest)
{
    if (socket >= 0 && socket < ZORP_FD_SETSIZE) {
        ZORP_FD_SET(socket, set);
        if (socket > *highest) {
            *highest = socket;
        }
    }
}

// Each pass builds the sets, waits, then works under the record lock: handshake results first,
// then either Dispatch or, when nothing at all happened, one timer tick per session. The loop ends
// only when Dispatch returns false for the exit command.
void ThreadProc()
{
    HTTP_STAT(HTTP_TCP_THREAD_START_NUM);
    int pending = 0;
    for (;;) {
        // Select overwrites the sets with its result, so they are built afresh for each pass.
        ZORP_FD_SET_S readSet;
        ZORP_FD_SET_S writeSet;
        ZORP_FD_SET_S errorSet;
        ZORP_FD_ZERO(&readSet);
        ZORP_FD_ZERO(&writeSet);
        ZORP_FD_ZERO(&errorSet);
        int highest = -1;
        AddToSet(s_stTCPCtl.lWakeFd, &readSet, &highest);
        for (uint32_t list : {kListConnecting, kListConnected}) {
            ForEach(list, [&](uint32_t ses) {
                const TcpSession& node = s_stTCPCtl.pstSes[ses];
                AddToSet(node.ulSocket, &readSet, &highest);
                AddToSet(node.ulSocket, &errorSet, &highest);
                // An idle connected socket is writable nearly all the time; watching it without a
                // posted write would make select return at once, over and over, and the timer
                // would never tick.
                if (list == kListConnecting || (node.ucFlag & 0x01u) != 0) {
                    AddToSet(node.ulSocket, &writeSet, &highest);
                }
            });
        }
        timeval wait{};
        // With decrypted bytes waiting the wait shrinks to 1 ms, so they are not held back for up
        // to a second.
        if (pending > 0) {
            wait.tv_usec = 1000;
        } else {
            wait.tv_sec = 1;
        }
        // The wait itself runs without the record lock, so other threads can work with their
        // sessions meanwhile.
        int ready = HTTPS_Select(highest + 1, &readSet, &writeSet, &errorSet, &wait);
        // Sessions are looked up and used from here on: their records stay until the pass is over.
        std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
        if (ready < 0) {
            HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: ZORP_Select error! LastSocketErr %d GetLastErr %d \n", HTTP_FILE,
                     __LINE__, ZORP_GetLastSocketErr(), errno);
            ForEach(kListConnected, [](uint32_t ses) { RaiseEvent(ses, HTTP_E_TCP_EVT_Butt); });
            ForEach(kListConnecting, [](uint32_t ses) { RaiseEvent(ses, HTTP_E_TCP_EVT_Butt); });
            HTTP_STAT(HTTP_TCP_SELECT_FAIL);
            // The sets say nothing after a failed select; only the commands are looked at.
            ZORP_FD_ZERO(&readSet);
            ZORP_FD_ZERO(&writeSet);
            ZORP_FD_ZERO(&errorSet);
            // Marked by hand so that Dispatch still drains the queue, or an exit command could not
            // get through while select keeps failing. The eventfd is non-blocking, so reading it
            // with nothing posted returns at once.
            ZORP_FD_SET(s_stTCPCtl.lWakeFd, &readSet);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        HandshakeScan();
        pending = SslPending();
        if (ready != 0 || pending > 0) {
            if (ready == 0) {
                HTTP_LOG(HTTP_LOG_TRACE, "tcpCtlSslAppending is avilable.");
            }
            HTTP_STAT(HTTP_TCP_DISPATCH_NUM);
            if (!Dispatch(readSet, writeSet, errorSet)) {
                break;
            }
            continue;
        }
        ForEach(kListConnected, [](uint32_t ses) { TimerTick(ses, false); });
        ForEach(kListConnecting, [](uint32_t ses) { TimerTick(ses, true); });
        HTTP_STAT(HTTP_TCP_TIME_OUT);
    }
    HTTP_STAT(HTTP_TCP_DISPATCH_FAIL);
    HTTP_LOG(HTTP_LOG_ERR, "TCPCtlDispatch fail");
}

// Returns the control block to its unstarted state. It takes no lock for the session table, so the
// thread must not be running: it is called after the join or when the start has failed. A partly
// built or already closed block is fine, because each resource is tested or may be null.
void CloseControl()
{
    for (uint32_t ses = 0; ses < s_stTCPCtl.ulSesNum; ++ses) {
        TcpSession& node = s_stTCPCtl.pstSes[ses];
        if (node.ulSocket >= 0) {
            (void)HTTPS_Close(static_cast<uint32_t>(node.ulSocket));
            node.ulSocket = -1;
        }
    }
    delete[] s_stTCPCtl.pstSes;
    s_stTCPCtl.pstSes = nullptr;
    s_stTCPCtl.ulSesNum = 0;
    if (s_stTCPCtl.lWakeFd >= 0) {
        close(s_stTCPCtl.lWakeFd);
        s_stTCPCtl.lWakeFd = -1;
    }
    {
        std::lock_guard<std::mutex> lock(s_stTCPCtl.queueMutex);
        s_stTCPCtl.queue.clear();
    }
    for (auto& list : s_stTCPCtl.astList) {
        list[0] = list[1] = kNone;
    }
    s_stTCPCtl.ulAllocSes = kNone;
}

// The live TCP session of a caller's request, or null.
TcpSession* CallerSes(uint32_t ses)
{
    return ValidSes(ses) ? &s_stTCPCtl.pstSes[ses] : nullptr;
}

// Posts a command for ses after recording it as the session's last message.
uint32_t PostFor(TcpSession* node, uint32_t ses, uint32_t event)
{
    // Both values are stored before the command is queued. The thread clears the message type when
    // it handles the command, and storing it afterwards could leave a type behind for a command
    // that is already done.
    node->ulTimepass.store(0);
    node->ulMsgType.store(event);
    uint32_t result = MsgSend(ses, event, node->ulHandle.load());
    if (result != QEN_HTTP_OK) {
        node->ulMsgType.store(kMsgNone);
    }
    return result;
}

} // namespace

extern "C" {

// Builds the table, the wake descriptor and the thread, in that order, and undoes it all when a
// step fails. While the thread is running a further call succeeds without change, and the function
// passed in is not taken over.
uint32_t HTTP_TcpCltInitialize(HTTP_TCP_EVENT_FUNC function)
{
    if (function == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    std::lock_guard<std::mutex> start(s_stStartMutex);
    if (s_stTCPCtl.running.load()) {
        return QEN_HTTP_OK;
    }
    HTTP_STAT(HTTP_OPEN_SESSION_NUM);
    for (auto& list : s_stTCPCtl.astList) {
        list[0] = list[1] = kNone;
    }
    s_stTCPCtl.pstSes = new (std::nothrow) TcpSession[HTTP_TCP_MAX_SESSIONS];
    if (s_stTCPCtl.pstSes == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: ZORP_MemMalloc error!!\n", HTTP_FILE, __LINE__);
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    // Must be set before the loop, since ListPush checks each number against it.
    s_stTCPCtl.ulSesNum = HTTP_TCP_MAX_SESSIONS;
    for (uint32_t ses = 0; ses < HTTP_TCP_MAX_SESSIONS; ++ses) {
        (void)ListPush(kListFree, ses);
    }
    s_stTCPCtl.lWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The descriptor has to fit into select's sets; beyond ZORP_FD_SETSIZE AddToSet would skip it
    // and no command could wake the thread.
    if (s_stTCPCtl.lWakeFd < 0 || s_stTCPCtl.lWakeFd >= ZORP_FD_SETSIZE) {
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: control channel error!!\n", HTTP_FILE, __LINE__);
        CloseControl();
        return QEN_HTTP_ERR_CTL_SOCKET;
    }
    s_pfnTCPEvent = function;
    // Set before the thread exists: the thread clears it when it ends, and setting it afterwards
    // could overwrite that.
    s_stTCPCtl.running.store(true);
    // std::thread reports failure by throwing, and an exception must not leave a function with C
    // linkage, so it becomes an error code here.
    try {
        s_stTCPCtl.thread = std::thread([] {
            ThreadProc();
            s_stTCPCtl.running.store(false);
        });
    } catch (...) {
        s_stTCPCtl.running.store(false);
        s_pfnTCPEvent = nullptr;
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: ZORP_PthreadCreate error!!\n", HTTP_FILE, __LINE__);
        CloseControl();
        return QEN_HTTP_ERR_THREAD;
    }
    s_stTCPCtl.threadId = s_stTCPCtl.thread.get_id();
    return QEN_HTTP_OK;
}

// Posts the exit command, waits for the thread and only then frees what it used. It must not run
// on the TCP thread, which cannot join itself, nor with the record lock held, because the thread
// needs that lock before it reads the command. Without a started thread it merely clears the
// control block.
void HTTP_TcpCltCleanup(void)
{
    std::lock_guard<std::mutex> start(s_stStartMutex);
    if (s_stTCPCtl.thread.joinable()) {
        uint32_t result = MsgSend(kNone, HTTP_E_TCP_EVT_Butt, QEN_HTTP_INVALID_HANDLE);
        if (result != QEN_HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: TCPCtlMsgSend fail %x!!\n", HTTP_FILE, __LINE__, result);
        }
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: Begin ZORP_PthreadJoin  %x!!\n", HTTP_FILE, __LINE__, 0u);
        s_stTCPCtl.thread.join();
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: End ZORP_PthreadJoin  %x!!\n", HTTP_FILE, __LINE__, 0u);
    }
    s_stTCPCtl.running.store(false);
    s_stTCPCtl.threadId = std::thread::id();
    CloseControl();
    s_pfnTCPEvent = nullptr;
}

uint32_t HTTP_TcpCltOnThread(void)
{
    return s_stTCPCtl.running.load() && std::this_thread::get_id() == s_stTCPCtl.threadId ? 1u : 0u;
}

// Asks the thread for a session and blocks until it answers, at most kOpenWaitMs. A caller on
// another thread must not hold the record lock, since the thread takes it before reading commands
// and could not answer.
uint32_t HTTP_TcpCltOpen(uint32_t* ses, uint32_t handle)
{
    if (ses == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    *ses = kNone;
    // There is one answer slot for all callers, so requests go one at a time; otherwise two
    // callers could take the same session number.
    std::lock_guard<std::mutex> serial(s_stCtlMutex);
    {
        std::lock_guard<std::mutex> lock(s_stTCPCtl.openMutex);
        // The former answer is wiped before the request is posted, or the wait below would end at
        // once with an old number.
        s_stTCPCtl.ulAllocSes = kNone;
        s_stTCPCtl.answered = false;
    }
    uint32_t answer = kNone;
    // Waiting here would be waiting for oneself, as only this thread answers open requests.
    if (HTTP_TcpCltOnThread() != 0) {
        // A callback on the TCP thread (a reconnection asked for from an event): the thread answers at once.
        HTTP_STAT(HTTP_SEND_OPEN_EVE_NUM);
        SesAlloc(handle);
        std::lock_guard<std::mutex> lock(s_stTCPCtl.openMutex);
        answer = s_stTCPCtl.answered ? s_stTCPCtl.ulAllocSes : kNone;
    } else if (MsgSend(kNone, HTTP_E_TCP_EVT_Open, handle) == QEN_HTTP_OK) {
        std::unique_lock<std::mutex> lock(s_stTCPCtl.openMutex);
        s_stTCPCtl.openCv.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), [] { return s_stTCPCtl.answered; });
        answer = s_stTCPCtl.answered ? s_stTCPCtl.ulAllocSes : kNone;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: TCPCtlMsgWait OUT pulRet(%d)\n", HTTP_FILE, __LINE__, answer);
    if (answer >= HTTP_TCP_MAX_SESSIONS) {
        HTTP_LOG(HTTP_LOG_ERR, "@@ [%s-%d]: HTTP_TcpCltOpen failed\n", HTTP_FILE, __LINE__);
        HTTP_STAT(HTTP_OPEN_SESSION_FAIL);
        return QEN_HTTP_ERR_TCP_SESSION;
    }
    *ses = answer;
    return QEN_HTTP_OK;
}

// Starts the connect on the caller's thread and leaves its completion to the TCP thread. The local
// address works both ways: a given one is bound, otherwise it receives the one the system chose.
// Its bytes are read by the remote address's family, so both must be of the same kind.
uint32_t HTTP_TcpCltConnect(uint32_t ses, const QEN_HTTP_ADDR_S* remote, uint16_t port, QEN_HTTP_ADDR_S* local,
                            uint32_t dscp, const char* serverName)
{
    TcpSession* node = CallerSes(ses);
    if (node == nullptr || remote == nullptr || local == nullptr || node->ulSocket < 0) {
        return QEN_HTTP_ERR_PARA;
    }
    const int s = node->ulSocket;
    sockaddr_storage address{};
    socklen_t length = 0;
    const bool v6 = remote->ulFamily == 1u;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        memcpy(&in6->sin6_addr, remote->aucAddr, 16);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        memcpy(&in4->sin_addr, remote->aucAddr, 4);
        length = sizeof *in4;
    }
    if (dscp != 0) {
        // DSCP fills the upper six bits of the traffic class byte, so 46 becomes 184. A failure is
        // only logged, since the connection works without the marking.
        int tos = static_cast<int>((dscp & 0x3Fu) << 2);
        int result = v6 ? ZORP_SetSockOpt(s, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos)
                        : ZORP_SetSockOpt(s, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        if (result != 0) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:ZORP_SetSockOpt DSCP Failed \r\n", HTTP_FILE, __LINE__);
        }
    }
    static const uint8_t kZero[16] = {};
    // An IPv4 address of all zeros means "let the system choose" and is not bound. The port of the
    // bound address stays 0, so the system picks that in either case.
    const bool bind = local->ulFamily == 1u || (local->ulFamily == 0u && memcmp(local->aucAddr, kZero, 4) != 0);
    if (bind) {
        sockaddr_storage own{};
        socklen_t ownLength = 0;
        if (v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&own);
            in6->sin6_family = AF_INET6;
            memcpy(&in6->sin6_addr, local->aucAddr, 16);
            ownLength = sizeof *in6;
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&own);
            in4->sin_family = AF_INET;
            memcpy(&in4->sin_addr, local->aucAddr, 4);
            ownLength = sizeof *in4;
        }
        if (ZORP_Bind(s, reinterpret_cast<sockaddr*>(&own), ownLength) != 0) {
            HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: ZORP_Bind error!! LastSocketErr %d", HTTP_FILE, __LINE__,
                     ZORP_GetLastSocketErr());
            HTTP_STAT(HTTP_CON_BIND_FAIL);
            return QEN_HTTP_ERR_BIND;
        }
    }
    int error = 0;
    int result = HTTPS_ConnectWithErr(static_cast<uint32_t>(s), reinterpret_cast<sockaddr*>(&address), length, &error);
    // EINPROGRESS is the normal answer of a non-blocking connect and is no failure;
    // QEN_HTTPS_ERR_NOT_FINAL counts as one whatever the error number says.
    if (result == static_cast<int>(QEN_HTTPS_ERR_NOT_FINAL) || (result != 0 && error != EINPROGRESS)) {
        HTTP_LOG(HTTP_LOG_ERR_SYS,
                 "[%s-%d]: the ses %d connect fail,lRet=%x,OS_EINPROGRESS %d, lErrno=%d,errstr=%s!!\n", HTTP_FILE,
                 __LINE__, ses, result, EINPROGRESS, error, strerror(error));
        HTTP_STAT(HTTP_CON_CONNECT_FAIL);
        // Through this close command the thread raises the Close event and frees the session. The
        // bind failure above posts nothing, so there the session keeps its number and socket.
        uint32_t posted = PostFor(node, ses, HTTP_E_TCP_EVT_Close);
        if (posted != QEN_HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: ses %d TCPCtlMsgSend fail %x!!\n", HTTP_FILE, __LINE__, ses, posted);
            return posted;
        }
        return QEN_HTTP_ERR_CONNECT;
    }
    // The local address is read before the connect event is posted: from then on the TCP thread owns the socket
    // and may already close it (a refused connect on loopback fails at once).
    if (!bind) {
        sockaddr_storage own{};
        socklen_t ownLength = sizeof own;
        if (ZORP_GetSockName(s, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) {
            return QEN_HTTP_ERR_HEAD_SPACE;
        }
        if (own.ss_family == AF_INET6) {
            local->ulFamily = 1u;
            memcpy(local->aucAddr, &reinterpret_cast<sockaddr_in6*>(&own)->sin6_addr, 16);
        } else {
            local->ulFamily = 0u;
            memset(local->aucAddr, 0, sizeof local->aucAddr);
            memcpy(local->aucAddr, &reinterpret_cast<sockaddr_in*>(&own)->sin_addr, 4);
        }
    }
    (void)serverName; // the TLS layer takes the name from the socket's URL
    uint32_t posted = PostFor(node, ses, HTTP_E_TCP_EVT_Connect);
    if (posted != QEN_HTTP_OK) {
        return posted;
    }
    return QEN_HTTP_OK;
}

// Writes on the caller's thread and then posts Send, so that the thread reports when the socket
// takes more. The buffer's ulSent is not moved here: with 100 bytes, 60 of them sent, it offers
// 40, and if 25 go out the caller learns that from written.
uint32_t HTTP_TcpCltSend(uint32_t ses, const HTTP_SEND_BUF_S* buffer, uint32_t* written)
{
    TcpSession* node = CallerSes(ses);
    if (node == nullptr || buffer == nullptr || written == nullptr || node->ulSocket < 0) {
        return QEN_HTTP_ERR_PARA;
    }
    *written = 0;
    // The comparison keeps the unsigned subtraction from wrapping to a huge length when ulSent has
    // reached or passed ulLen.
    uint32_t unsent = buffer->ulLen > buffer->ulSent ? buffer->ulLen - buffer->ulSent : 0u;
    int count = unsent == 0 ? 0
                            : HTTPS_Write(static_cast<uint32_t>(node->ulSocket), buffer->pcData + buffer->ulSent,
                                          unsent, MSG_NOSIGNAL);
    if (count < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: the ses %d send data fail, errno=%x!!\n", HTTP_FILE, __LINE__, ses,
                     errno);
            HTTP_STAT(HTTP_TCP_SEND_DATA_ERROR);
            return QEN_HTTP_ERR_SEND;
        }
        count = 0; // the socket is full: the rest goes when it is writable
    }
    if (count == 0) {
        HTTP_STAT(HTTP_TCP_SEND_DATA_ZERO);
    }
    *written = static_cast<uint32_t>(count);
    // Posted even when nothing was written: on a full socket this is what brings the Send event
    // that lets the caller go on.
    return PostFor(node, ses, HTTP_E_TCP_EVT_Send);
}

// Reads once into the free part of the buffer and sorts the result into open, closed, unclean or
// failed. Data and outcome come through the parameters; the return value only tells whether the
// call and its post succeeded. With a full buffer nothing is read and the outcome stays open.
uint32_t HTTP_TcpCltReceive(uint32_t ses, HTTP_RECV_BUF_S* buffer, uint32_t* outcome, uint32_t delay)
{
    HTTP_STAT(HTTP_RECV_CALLED_NUM);
    TcpSession* node = CallerSes(ses);
    if (node == nullptr || buffer == nullptr || outcome == nullptr || node->ulSocket < 0) {
        HTTP_STAT(HTTP_RECV_PARA_ERROR);
        return QEN_HTTP_ERR_PARA;
    }
    *outcome = HTTP_RECV_OPEN;
    const uint32_t room = buffer->ulSize > buffer->ulFilled ? buffer->ulSize - buffer->ulFilled : 0u;
    int sslError = 0;
    if (room != 0 && buffer->pucData != nullptr) {
        // Cleared so that an EAGAIN left by an earlier call is not mistaken for this read's
        // reason.
        errno = 0;
        int count = HTTPS_Read(static_cast<uint32_t>(node->ulSocket), buffer->pucData + buffer->ulFilled, room, 0,
                               &sslError);
        if (count == 0) {
            HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: the ses %d recv 0 bytes\n", HTTP_FILE, __LINE__, ses);
            // Zero bytes from a TLS connection may only mean that a record is incomplete or the
            // library must write first; otherwise zero is the peer's orderly close.
            if (sslError != TAMSEC_SSL_ERROR_WANT_READ && sslError != TAMSEC_SSL_ERROR_WANT_WRITE) {
                *outcome = HTTP_RECV_CLOSED;
            }
        } else if (count < 0) {
            // Saved at once, because the logging below may change errno.
            const int error = errno;
            HTTP_STAT(HTTP_RECV_RET_ERROR);
            // A plain socket with nothing to read is not a closed one.
            const bool wouldBlock = sslError == 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR);
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: the ses %d recv returned %d, errno %d, TLS error %d\n", HTTP_FILE,
                     __LINE__, ses, count, error, sslError);
            if (!wouldBlock) {
                *outcome = sslError == TAMSEC_SSL_ERROR_EOF ? HTTP_RECV_UNCLEAN : HTTP_RECV_FAILED;
                if (error != ECONNRESET) {
                    HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: the ses %d recv data fail,error=%d!!\n", HTTP_FILE,
                             __LINE__, ses, error);
                    HTTP_STAT(HTTP_RECV_SYS_ERROR);
                }
            }
            // The count is added to ulFilled below; a -1 would take a byte away from what is
            // already there.
            count = 0;
        }
        buffer->ulFilled += static_cast<uint32_t>(count);
    }
    // The sleep is on the calling thread. Called from an event, that is the TCP thread, and all
    // sessions wait for it.
    if (delay != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    // An open connection only restarts its idle count through this post, as MsgSend queues nothing
    // for Recv; any other outcome makes the thread raise Close and free the session.
    uint32_t message = HTTP_E_TCP_EVT_Recv;
    if (*outcome != HTTP_RECV_OPEN) {
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: the server has close the ses (ses %d)!\n", HTTP_FILE, __LINE__, ses);
        message = HTTP_E_TCP_EVT_Close;
    }
    return PostFor(node, ses, message);
}

// Asks the thread to close. Unlike PostFor it sends the caller's handle and not the slot's, so
// MsgProc can tell when the number has passed to another session and leave that one alone.
uint32_t HTTP_TcpCltClose(uint32_t ses, uint32_t handle)
{
    TcpSession* node = CallerSes(ses);
    if (node == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: HTTP_TcpCltClose close the ses (ses %d)!\n", HTTP_FILE, __LINE__, ses);
    node->ulTimepass.store(0);
    node->ulMsgType.store(HTTP_E_TCP_EVT_Close);
    uint32_t result = MsgSend(ses, HTTP_E_TCP_EVT_Close, handle);
    if (result != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: TCPCtlMsgSend Fail !!\n", HTTP_FILE, __LINE__);
        return QEN_HTTP_ERR_TCP_SESSION;
    }
    return QEN_HTTP_OK;
}

// Frees the session at once on the calling thread, with no command and no event. SesFree changes
// the lists without a lock, so this belongs on the TCP thread, for instance inside an event.
void HTTP_TcpSesClose(uint32_t ses)
{
    if (!ValidSes(ses)) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_TcpSesClose error");
        return;
    }
    SesFree(ses);
}

// With an invalid number the output is left untouched, so the caller should preset it; a session
// without a socket gives -1.
void HTTP_TCPGetSocket(uint32_t ses, int* socket)
{
    if (socket != nullptr && ValidSes(ses)) {
        *socket = s_stTCPCtl.pstSes[ses].ulSocket.load();
    }
}

// Looks the record up by handle at each call, so it gives null once the session is gone even if
// the slot still names it.
void* HTTP_TcpCltGetArg(uint32_t ses)
{
    if (!ValidSes(ses)) {
        return nullptr;
    }
    return RecordOf(s_stTCPCtl.pstSes[ses].ulHandle.load());
}

} // extern "C"
