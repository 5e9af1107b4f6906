// The secure-tunnel session manager: its own table of blocks, the HTTP/1.1 request written here, sent and read
// over a non-blocking tunnel socket with the manager lock released, and the answer parsed into the transport's
// response record. One connection per request, no retry.
#include "http_kavun_manager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "http_kavun_load.h"
#include "httpframing/http_framing.h"
#include "httptrans/http_common.h"
#include "httptrans/http_log.h"

namespace {

// Runs HTTP/1.1 requests for a table of session blocks, where a handle is the index of its block.
// A caller allocates a block, fills in host, method, URL, heads and body, then sends. The send
// builds the request text under the manager lock, copies what the socket work needs into a local
// Exchange, releases the lock while it connects, writes and reads, and takes it again to parse the
// answer and reset the block. A block freed in that gap is only marked; the sending thread frees
// it and, when the transport is stopping, may finish the shutdown.
constexpr uint32_t kIdle = 0;
// Allocated and not sending. A block comes back to this state after a send, so its handle can be
// filled and sent again.
constexpr uint32_t kProceeding = 1;
constexpr uint32_t kCreateThread = 2;
// Set for the whole send, also while the lock is released; it keeps the block from being freed or
// handed out.
constexpr uint32_t kRunning = 3;
// A free was asked for during a send. The sending thread sees this when it has the lock again and
// frees the block itself.
constexpr uint32_t kReleaseReq = 4;

constexpr uint32_t kDefaultBlocks = 16;
constexpr uint32_t kDefaultTimeout = 60;
constexpr size_t kLineMax = 2048;
constexpr size_t kRecvPiece = 2048;
// 500 * 1024 * 1024 bytes, the most an answer may hold, head and body together.
constexpr size_t kRecvMax = 524288000;
// Compared with the result of send and recv themselves, not with an errno.
constexpr int kWouldBlock = -35;
// This and the next three values go to the tunnel library as they stand, so they follow its
// numbering and must not be swapped for constants of the system headers.
constexpr int kLevelSocket = 0xFFFF;
constexpr int kSendBuffer = 0x1001;
constexpr int kRecvBuffer = 0x1002;
constexpr unsigned long kNonBlocking = 0x8004667EUL;
constexpr int kSetWords = 97;  // 388 bytes
// 97 * 32 = 3104, so the set can hold descriptors 1 to 3103.
constexpr int kSetLimit = kSetWords * 32;

// One session. The strings, the head list and the body are heap copies the block owns;
// http_KavunRestore and http_KavunFreeContent give them back. Apart from init, fields are read and
// written with the manager lock held.
struct tagHTTP_KAVUN_SESSION_CB {
    uint32_t enState;
    uint32_t uiHandle;
    void* pUserData;
    // Seconds for the whole exchange up to the answer, counted from before the connect, so a slow
    // connect leaves less time for reading. Allocation never leaves it 0.
    uint32_t uiTimeout;
    uint32_t uiTryConnectTimeout;
    char* pcMethod;
    char* pcUrl;
    // Kept after a send, unlike method, URL, heads and body.
    char* pcHostIp;
    // 0 stands for port 80 when the request is built and the socket connected.
    uint32_t uiHostPort;
    HTTP_HEAD_LIST_S* pstHeadList;
    uint8_t* pBody;
    uint32_t ulBodyLen;
};

// Null before init and after the final release; the send and the release test it before they do
// anything else.
HTTP_MUTEX_HANDLE g_kavun_mutex = nullptr;
tagHTTP_KAVUN_SESSION_CB* g_pstHttpKavunSessionCBHead = nullptr;
uint32_t g_max_kavun_session_cb = kDefaultBlocks;

// Holds the manager lock for a scope. It keeps its own copy of the mutex handle, so the unlock
// goes to the mutex that was locked even if the global has changed. With no mutex it does nothing,
// and the callers then stop at their test for a null table.
class Locked {
public:
    Locked() : lock_(g_kavun_mutex) {
        if (lock_ != nullptr) HTTP_MutexLock(lock_);
    }
    ~Locked() {
        if (lock_ != nullptr) HTTP_MutexUnlock(lock_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    HTTP_MUTEX_HANDLE lock_;
};

// The block of a handle that is not idle, or null (logged) for an idle or unknown one.
tagHTTP_KAVUN_SESSION_CB* http_KavunBusyBlock(uint32_t handle) {
    // Call with the lock held. The table and the range are tested before the state is read, since
    // the handle is used as an index.
    if (g_pstHttpKavunSessionCBHead == nullptr || handle >= g_max_kavun_session_cb ||
        g_pstHttpKavunSessionCBHead[handle].enState == kIdle) {
        HTTP_LOG(HTTP_LOG_WARNING, "TRUE == http_KavunSessionCBIsHandleBeReleased, handle: %d !", handle);
        return nullptr;
    }
    return &g_pstHttpKavunSessionCBHead[handle];
}

// Leaves the pointer null, so a second call on the same field frees nothing.
void http_FreeText(char** text) {
    free(*text);
    *text = nullptr;
}

// Resets a block after a send: the request's own parts go, while host, port, time-outs and user
// data stay for the next request on the same handle.
void http_KavunRestore(tagHTTP_KAVUN_SESSION_CB* cb) {
    cb->enState = kProceeding;
    http_FreeText(&cb->pcMethod);
    http_FreeText(&cb->pcUrl);
    HTTP_HeadlistFreeAll(cb->pstHeadList);
    cb->pstHeadList = nullptr;
    // Needs the old length, so ulBodyLen may only be set to 0 after this.
    if (cb->pBody != nullptr) memset(cb->pBody, 0, cb->ulBodyLen);
    free(cb->pBody);
    cb->pBody = nullptr;
    cb->ulBodyLen = 0;
}

// Empties the block for a new owner. The host must go too, because a leftover one would make
// http_KavunSetHostByUrl ignore the next owner's URL.
void http_KavunFreeContent(tagHTTP_KAVUN_SESSION_CB* cb) {
    http_KavunRestore(cb);
    cb->pUserData = nullptr;
    http_FreeText(&cb->pcHostIp);
    cb->uiHostPort = 0;
    // Must come after http_KavunRestore, which sets the state to proceeding.
    cb->enState = kIdle;
}

// Frees everything once every block is idle; otherwise the transport is stopping and the last send finishes it.
void http_KavunReleaseAll() {
    // A local copy, because the global is set to null before the mutex is unlocked and freed.
    HTTP_MUTEX_HANDLE lock = g_kavun_mutex;
    if (lock == nullptr) return;
    HTTP_MutexLock(lock);
    for (uint32_t i = 0; g_pstHttpKavunSessionCBHead != nullptr && i < g_max_kavun_session_cb; ++i) {
        if (g_pstHttpKavunSessionCBHead[i].enState != kIdle) {
            HTTP_LOG(HTTP_LOG_INFO, "At least one sessionCB not idle, release all resource later !");
            // Set under the lock while a block is still busy. Its sending thread reads this state
            // after making the block idle and then calls this function again.
            HTTP_SetSDKState(HTTP_SDK_STATE_STOPPING);
            HTTP_MutexUnlock(lock);
            return;
        }
    }
    HTTP_LOG(HTTP_LOG_INFO, "All sessionCB idle, release all resources !");
    // Every block is idle here, so no exchange is using the bound functions when the library
    // closes.
    http_KavunUnload();
    free(g_pstHttpKavunSessionCBHead);
    g_pstHttpKavunSessionCBHead = nullptr;
    g_max_kavun_session_cb = kDefaultBlocks;
    g_kavun_mutex = nullptr;
    HTTP_SetSDKState(HTTP_SDK_STATE_IDLE);
    HTTP_MutexUnlock(lock);
    HTTP_MutexFree(lock);
}

// Host (and port) from the URL unless the block has one.
uint32_t http_KavunSetHostByUrl(tagHTTP_KAVUN_SESSION_CB* cb, const char* url) {
    // A host set by the caller, or found from an earlier URL on this handle, wins over the one in
    // this URL.
    if (cb->pcHostIp != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "host ip exist, not need to handle !");
        return 0;
    }
    const char* start = nullptr;
    const char* host = nullptr;
    const char* path = nullptr;
    HTTP_ParseUrl(url, &start, &host, &path);
    // A URL is taken only if the parser marks both a host and a path, with at least one character
    // between them.
    if (host == nullptr || path == nullptr || host >= path) {
        HTTP_LOG(HTTP_LOG_ERROR, "invalid url: not contain host !");
        return HTTP_MGR_ERR_NO_HOST;
    }
    const std::string hostPart(host, path);
    const size_t colon = hostPart.find(':');
    // With a port the text before the colon is copied as it is. "myhost:8080" has its colon at
    // index 6 and gives host "myhost" and port 8080.
    if (colon != std::string::npos) {
        const std::string portText = hostPart.substr(colon + 1);
        // Five digits give at most 99999, so the sum below cannot overflow 32 bits; values above
        // 65535 are refused after it.
        if (portText.size() > 5) {
            HTTP_LOG(HTTP_LOG_ERROR, "hostPortLen > HTTP_KAVUN_MAX_HOST_PORT_STR_LEN !");
            return HTTP_MGR_ERR_NO_HOST;
        }
        uint32_t port = 0;
        // "8080" grows as 8, 80, 808, 8080. A character that is not a digit puts the port back to
        // 0, and an empty text leaves it there, so both are refused below.
        for (char c : portText) {
            if (c < '0' || c > '9') {
                port = 0;
                break;
            }
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) {
            HTTP_LOG(HTTP_LOG_ERROR, "(hostPort == 0) || (hostPort > HTTP_KAVUN_MAX_HOST_PORT) !");
            return HTTP_MGR_ERR_NO_HOST;
        }
        char* copy = HTTP_strdup(hostPart.substr(0, colon).c_str());
        if (copy == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
        cb->pcHostIp = copy;
        cb->uiHostPort = port;
    } else if (HTTP_IsIpV4Address(hostPart.c_str()) != 0) {
        // The port is left alone, so it stays 0 and port 80 is used later.
        cb->pcHostIp = HTTP_strdup(hostPart.c_str());
        if (cb->pcHostIp == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    } else {
        addrinfo hints{};
        // Asks for IPv4 only, which is what makes the cast to sockaddr_in below valid.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(hostPart.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            HTTP_LOG(HTTP_LOG_ERROR, "gethostbyname fail !");
            return HTTP_KAVUN_ERR_RESOLVE;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr;
        // The address points into this list, so it is freed only after the text has been made; the
        // text is a local copy.
        freeaddrinfo(found);
        if (!ok) {
            HTTP_LOG(HTTP_LOG_ERROR, "inet_ntoa fail !");
            return HTTP_KAVUN_ERR_ADDRESS;
        }
        cb->pcHostIp = HTTP_strdup(text);
        if (cb->pcHostIp == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    }
    HTTP_LOG(HTTP_LOG_INFO, "SetHostByUrl, host ip: %s, port : %d", cb->pcHostIp, cb->uiHostPort);
    return 0;
}

// One line of the request head, formatted into a 2,049-byte scratch: a line holds at most 2,048 characters.
template <class... Args>
bool http_AppendLine(std::string* out, const char* format, Args... args) {
    char line[kLineMax + 1];
    // snprintf returns the length the full line needs even when it had to cut it. So 2048 still
    // fits with its terminator, and 2049 or more is seen as too long and nothing is appended.
    const int n = snprintf(line, sizeof(line), format, args...);
    if (n < 0 || static_cast<size_t>(n) > kLineMax) {
        HTTP_LOG(HTTP_LOG_ERROR, "head line longer than %zu characters", kLineMax);
        return false;
    }
    out->append(line, static_cast<size_t>(n));
    return true;
}

// Writes request line, Host, the caller's heads, Content-Length, then the body. The caller must
// have checked that the host is not null. A line that is too long ends it with HTTP_KAVUN_ERR_SEND
// before a socket is opened.
uint32_t http_KavunBuildRequest(const tagHTTP_KAVUN_SESSION_CB* cb, std::string* request) {
    const uint32_t port = cb->uiHostPort != 0 ? cb->uiHostPort : 80;
    const char* method = cb->pcMethod != nullptr ? cb->pcMethod : "";
    const char* url = cb->pcUrl != nullptr ? cb->pcUrl : "";
    // The URL goes out as the caller gave it. With "GET" the rest of the line takes 15 characters,
    // so a URL of up to 2033 fits. The && stops at the first line that fails.
    bool ok = http_AppendLine(request, "%s %s %s\r\n", method, url, "HTTP/1.1") &&
              http_AppendLine(request, "%s: %s:%d\r\n", "Host", cb->pcHostIp, static_cast<int>(port));
    for (const HTTP_HEAD_LIST_S* h = cb->pstHeadList; ok && h != nullptr; h = h->pstNext) {
        ok = http_AppendLine(request, "%s: %s\r\n", h->pcHeadType, h->pcHeadValue);
    }
    // Written even without a body, then as 0. It must stay the last head line, because its second
    // line end closes the head.
    ok = ok && http_AppendLine(request, "%s: %d\r\n\r\n", "Content-Length", static_cast<int>(cb->ulBodyLen));
    if (!ok) return HTTP_KAVUN_ERR_SEND;
    HTTP_LOG(HTTP_LOG_INFO, "headbuf length : %zu", request->size());
    // Appended by length and not through the formatter, so zero bytes in the body are kept and the
    // line limit does not apply.
    if (cb->pBody != nullptr) request->append(reinterpret_cast<const char*>(cb->pBody), cb->ulBodyLen);
    return 0;
}

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time neither shortens nor lengthens a time-out.
bool http_Elapsed(Clock::time_point t0, uint32_t seconds) {
    return Clock::now() - t0 >= std::chrono::seconds(seconds);
}

// The descriptor set handed to the tunnel's select, with bits counted from the top of each 32-bit
// word. Descriptor 33 is in words[1] under 0x80000000 >> 1 = 0x40000000. Descriptors outside 1 to
// 3103 are not marked and never reported as held, which also keeps the index inside the array.
struct FdSet {
    uint32_t words[kSetWords] = {};
    void Mark(int fd) {
        if (fd > 0 && fd < kSetLimit) words[fd / 32] |= 0x80000000u >> (fd % 32);
    }
    bool Holds(int fd) const { return fd > 0 && fd < kSetLimit && (words[fd / 32] & (0x80000000u >> (fd % 32))); }
};

// Closes a descriptor, skipping 0 and -1, which the connect step does not accept as sockets
// either. A failed close is only logged, so it does not change the result of the exchange.
void http_KavunSocketReset(int fd) {
    if (fd == -1 || fd == 0) return;
    if (g_kavun.close == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "http_fclose_kavun is null !");
        return;
    }
    const int ret = g_kavun.close(fd);
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "close socket error, ret: %d, fd: %ld", ret, static_cast<long>(fd));
        HTTP_LOG(HTTP_LOG_ERROR, "http_KavunCloseSocket fail, fd:%ld", static_cast<long>(fd));
    }
}

// A select on the descriptor with the given time-out; <0 failure, else whether it is in the (read or write) set.
int http_KavunWait(int fd, bool forWrite, long usec, bool markRead = true) {
    FdSet readSet;
    FdSet writeSet;
    // The read set is marked for a write wait too, so incoming data can end the select early. The
    // result still looks only at the write set, so 0 does not always mean that the time ran out.
    if (markRead) readSet.Mark(fd);
    if (forWrite) writeSet.Mark(fd);
    // Splits the microseconds: 1000000 becomes 1 s and 0 us, 100000 becomes 0 s and 100000 us.
    timeval timeout{usec / 1000000, usec % 1000000};
    // select takes the highest descriptor plus one.
    const int ret = g_kavun.select(fd + 1, readSet.words, forWrite ? writeSet.words : nullptr, nullptr, &timeout);
    if (ret < 0) return ret;
    return forWrite ? (writeSet.Holds(fd) ? 1 : 0) : (readSet.Holds(fd) ? 1 : 0);
}

// What one exchange needs, copied from the block under the lock so that the socket work never
// reads the block while the lock is released.
struct Exchange {
    std::string request;
    std::string address;
    uint16_t port = 80;
    uint32_t timeout = kDefaultTimeout;
    uint32_t tryConnectTimeout = kDefaultTimeout;
    // The raw answer, head and body together, as it came from the socket.
    std::vector<char> received;
};

// Opens the socket and waits until it can be written to. *out is set only on success, and failures
// after the socket is opened close it here, so the caller has a descriptor to close only when this
// returns 0.
uint32_t http_KavunConnect(const Exchange& ex, Clock::time_point t0, int* out) {
    if (g_kavun.socket == nullptr || g_kavun.connect == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "http_fsocket_kavun or  http_fconnect_kavun is null !");
        return HTTP_KAVUN_ERR_LIBRARY;
    }
    const int fd = g_kavun.socket(2, 1, 0);
    if (fd == -1 || fd <= 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "mFd == KAVUN_INVALID_SOCKET");
        return HTTP_KAVUN_ERR_SOCKET;
    }
    // A descriptor the tunnel's set cannot hold could never be waited for.
    if (fd >= kSetLimit) {
        HTTP_LOG(HTTP_LOG_ERROR, "descriptor beyond the tunnel set, fd: %ld", static_cast<long>(fd));
        http_KavunSocketReset(fd);
        return HTTP_KAVUN_ERR_SOCKET;
    }
    if (g_kavun.ioctl == nullptr) {
        http_KavunSocketReset(fd);
        return HTTP_KAVUN_ERR_LIBRARY;
    }
    int32_t on = 1;
    // Must come before the connect, so that connecting does not block and the time limit below can
    // apply.
    if (g_kavun.ioctl(fd, kNonBlocking, &on) != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "http_fioctl_kavun fail, fd : %ld", static_cast<long>(fd));
        http_KavunSocketReset(fd);
        return HTTP_KAVUN_ERR_SOCKET;
    }
    int32_t size = 65536;
    // The buffer sizes are a wish: a missing function or a refusal does not stop the connection.
    if (g_kavun.setsockopt != nullptr) {
        if (g_kavun.setsockopt(fd, kLevelSocket, kRecvBuffer, &size, 4) < 0) {
            HTTP_LOG(HTTP_LOG_WARNING, "set receive buffer fail, fd: %ld", static_cast<long>(fd));
        }
        if (g_kavun.setsockopt(fd, kLevelSocket, kSendBuffer, &size, 4) < 0) {
            HTTP_LOG(HTTP_LOG_WARNING, "set send buffer fail, fd: %ld", static_cast<long>(fd));
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ex.port);
    address.sin_addr.s_addr = inet_addr(ex.address.c_str());
    const int ret = g_kavun.connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // Only logged, because a non-blocking connect normally returns a failure while it is still
    // under way. The select loop below decides.
    if (ret < 0) HTTP_LOG(HTTP_LOG_INFO, "socket connect ret: %d, fd: %ld", ret, static_cast<long>(fd));
    if (g_kavun.select == nullptr) {
        http_KavunSocketReset(fd);
        return HTTP_KAVUN_ERR_LIBRARY;
    }
    // The time is tested between waits of up to one second, so the limit can be passed by about a
    // second. With a limit of 5, a wait begun at 4.9 s may end near 5.9 s.
    while (!http_Elapsed(t0, ex.tryConnectTimeout)) {
        const int ready = http_KavunWait(fd, true, 1000000);
        if (ready < 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "select fail, ret : %d, fd: %ld", ready, static_cast<long>(fd));
            http_KavunSocketReset(fd);
            return HTTP_KAVUN_ERR_SELECT;
        }
        if (ready > 0) {
            *out = fd;
            return 0;
        }
        HTTP_LOG(HTTP_LOG_DEBUG, "select one more time, fd: %ld", static_cast<long>(fd));
    }
    HTTP_LOG(HTTP_LOG_ERROR, "socket connect timeout, fd: %ld", static_cast<long>(fd));
    http_KavunSocketReset(fd);
    return HTTP_KAVUN_ERR_CONNECT;
}

// Writes the whole request, picking up after each partial write.
uint32_t http_KavunSend(int fd, const std::string& request) {
    if (request.empty()) {
        HTTP_LOG(HTTP_LOG_ERROR, "*pTxBufLength == 0 !");
        return HTTP_KAVUN_ERR_SEND;
    }
    if (g_kavun.send == nullptr || g_kavun.select == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "http_fsend_kavun or  http_fselect_kavun is null !");
        return HTTP_KAVUN_ERR_LIBRARY;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        const int n = g_kavun.send(fd, request.data() + sent, request.size() - sent, 0);
        if (n > 0) {
            // Never adds more than what is left. With 100 bytes left and a result of 120 it adds
            // 100; otherwise sent would pass the size and the unsigned subtraction would wrap.
            sent += static_cast<size_t>(n) < request.size() - sent ? static_cast<size_t>(n) : request.size() - sent;
            continue;
        }
        if (n == kWouldBlock) {
            HTTP_LOG(HTTP_LOG_DEBUG, "http_fsend_kavun return EAGAIN");
            // Waits up to a tenth of a second for room. If the socket becomes writable the same
            // bytes are tried again; if not, control falls through to the error below and the send
            // is given up.
            const int ready = http_KavunWait(fd, true, 100000);
            if (ready < 0) {
                HTTP_LOG(HTTP_LOG_ERROR, "select fail, ret : %d", ready);
                return HTTP_KAVUN_ERR_SELECT;
            }
            if (ready > 0) {
                HTTP_LOG(HTTP_LOG_DEBUG, "socket ready to write, fd: %ld", static_cast<long>(fd));
                continue;
            }
        }
        HTTP_LOG(HTTP_LOG_ERROR, "bytesWritten : %d", n);
        return HTTP_KAVUN_ERR_SEND;
    }
    return 0;
}

// Waits for the first bytes, then collects pieces until the answer is whole, the other side closes
// or an error ends it. Time counts from t0, taken before the connect, so connecting and sending
// use up part of the limit.
uint32_t http_KavunRecv(int fd, Exchange* ex, Clock::time_point t0) {
    bool readable = false;
    while (!http_Elapsed(t0, ex->timeout)) {
        const int ready = http_KavunWait(fd, false, 1000000);
        if (ready < 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "select fail, ret : %d, fd: %ld", ready, static_cast<long>(fd));
            return HTTP_KAVUN_ERR_SELECT;
        }
        if (ready > 0) {
            HTTP_LOG(HTTP_LOG_DEBUG, "socket ready to recv, fd: %ld", static_cast<long>(fd));
            readable = true;
            break;
        }
        HTTP_LOG(HTTP_LOG_DEBUG, "select one more time, fd: %ld", static_cast<long>(fd));
    }
    if (!readable) {
        HTTP_LOG(HTTP_LOG_ERROR, "socket recv timeout, fd: %ld", static_cast<long>(fd));
        return HTTP_KAVUN_ERR_RECV;
    }
    char piece[kRecvPiece];
    std::vector<char>& got = ex->received;
    for (;;) {
        const int n = g_kavun.recv(fd, piece, sizeof(piece), 0);
        if (n > 0) {
            // Limits the count to the local buffer, so the insert below cannot read past it.
            const size_t count = static_cast<size_t>(n) < sizeof(piece) ? static_cast<size_t>(n) : sizeof(piece);
            // Tested before the insert, so the buffer never grows beyond the cap. What was
            // received is dropped.
            if (got.size() + count > kRecvMax) {
                got.clear();
                return HTTP_KAVUN_ERR_RECV;
            }
            got.insert(got.end(), piece, piece + count);
            continue;
        }
        // A close ends the reading but does not prove that the answer is whole;
        // http_KavunParseResponse compares it with the announced length or the chunks.
        if (n == 0) {
            HTTP_LOG(HTTP_LOG_INFO, "bytesRead == 0, socket was closed by other side !");
            break;
        }
        if (n == kWouldBlock) {
            // Tested only when the socket has run dry, not after each piece. This is what ends the
            // reading when the other side keeps the connection open.
            if (http_KavunRecvComplete(got.data(), got.size())) {
                HTTP_LOG(HTTP_LOG_DEBUG, "recv complete, fd: %ld", static_cast<long>(fd));
                break;
            }
            if (http_Elapsed(t0, ex->timeout)) {
                HTTP_LOG(HTTP_LOG_ERROR, "socket connect timeout, fd: %ld", static_cast<long>(fd));
                got.clear();
                return HTTP_KAVUN_ERR_RECV;
            }
            // A time-out here is no failure: whether or not data came, the loop tries recv again,
            // and the overall limit above ends it.
            const int ready = http_KavunWait(fd, false, 100000);
            if (ready < 0) {
                HTTP_LOG(HTTP_LOG_ERROR, "select fail, ret : %d", ready);
                got.clear();
                return HTTP_KAVUN_ERR_SELECT;
            }
            HTTP_LOG(HTTP_LOG_DEBUG, "recv not complete, need continue to recv, fd: %ld", static_cast<long>(fd));
            continue;
        }
        // Another negative result ends the reading but keeps the bytes received so far, and the
        // parser judges them.
        HTTP_LOG(HTTP_LOG_INFO, "nothing to read, bytesReadLen :%d !", n);
        break;
    }
    // Reached after a close or an error before the first byte.
    if (got.empty()) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_NULL == *ppRxBuf");
        return HTTP_KAVUN_ERR_RECV;
    }
    return 0;
}

// The socket exchange, run without the manager lock; one socket per exchange, closed on every path.
uint32_t http_KavunExchange(Exchange* ex) {
    const Clock::time_point t0 = Clock::now();
    int fd = -1;
    uint32_t ret = http_KavunConnect(*ex, t0, &fd);
    if (ret != 0) return ret;
    ret = http_KavunSend(fd, ex->request);
    if (ret == 0) ret = http_KavunRecv(fd, ex, t0);
    // Runs after a failed send or receive too. A failed connect has returned above, having closed
    // its own socket.
    http_KavunSocketReset(fd);
    return ret;
}

// Searches up to an explicit end, since the received bytes carry no terminator. Text shorter than
// the pattern gives null.
const char* http_Find(const char* from, const char* end, const char* what) {
    const size_t n = strlen(what);
    for (const char* p = from; p + n <= end; ++p) {
        if (memcmp(p, what, n) == 0) return p;
    }
    return nullptr;
}

// One head line's field for the framing: the name as received (blanks before the colon included), the value after
// the colon. Lines the parse skips (a status line, a line without a name before a colon) are not fields.
void http_FrameField(httpframing::FramingReader* framing, const char* line, const char* lineEnd) {
    if (lineEnd - line >= 8 && memcmp(line, "HTTP/1.1", 8) == 0) return;
    const char* colon = static_cast<const char*>(memchr(line, ':', static_cast<size_t>(lineEnd - line)));
    if (colon == nullptr || colon == line) return;
    framing->Field(std::string_view(line, static_cast<size_t>(colon - line)),
                   std::string_view(colon + 1, static_cast<size_t>(lineEnd - colon - 1)));
}

// Frees a finished record as well as a half-built one, since parts not yet filled are null. Null
// is accepted.
void http_FreeRsp(tagST_HTTP_RSP* rsp) {
    if (rsp == nullptr) return;
    HTTP_HeadlistFreeAll(rsp->pstHeadList);
    if (rsp->pcBody != nullptr) memset(rsp->pcBody, 0, rsp->ulBodyLen);
    free(rsp->pcBody);
    free(rsp);
}

}  // namespace

bool http_KavunRecvComplete(const char* data, size_t length) {
    if (data == nullptr || length == 0) return false;
    const char* end = data + length;
    const char* headEnd = http_Find(data, end, "\r\n\r\n");
    if (headEnd == nullptr || headEnd + 4 >= end) return false;
    // Only the head is read, past its first line: a body may hold the same text.
    httpframing::FramingReader framing;
    // Finds the end of the status line; the loop then steps over it. The limit headEnd + 2 takes
    // in the line end of the last head line but not the blank line, so lineEnd is not null for a
    // line that starts before headEnd.
    const char* line = http_Find(data, headEnd + 2, "\r\n");
    while (line != nullptr && line < headEnd) {
        line += 2;
        const char* lineEnd = http_Find(line, headEnd + 2, "\r\n");
        http_FrameField(&framing, line, lineEnd);
        line = lineEnd;
    }
    const char* body = headEnd + 4;
    const httpframing::Framing frame = framing.Result();
    switch (frame.body) {
        // More bytes than announced also end the reading. With 10 announced and 12 received this
        // is true, and the parse then refuses the answer because the lengths differ.
        case httpframing::Body::kLength: return static_cast<uint64_t>(end - body) >= frame.length;
        case httpframing::Body::kChunked:
            return httpframing::ChunksComplete(reinterpret_cast<const uint8_t*>(body), static_cast<size_t>(end - body));
        // A refused framing ends the reading too; the parse then refuses the answer.
        default: return true;
    }
}

// Builds the record step by step and hands it over only at the very end, so *response is null on
// each failure. Head lines go both into the record's list and to the framing reader, which then
// decides whether the body may be accepted.
uint32_t http_KavunParseResponse(const char* data, size_t length, tagST_HTTP_RSP** response) {
    if (response == nullptr) return HTTP_MGR_ERR_PARAM;
    *response = nullptr;
    if (data == nullptr) return HTTP_KAVUN_ERR_PARSE;
    // Zeroed, so the fail helper can free the record at any stage.
    auto* rsp = static_cast<tagST_HTTP_RSP*>(calloc(1, sizeof(tagST_HTTP_RSP)));
    if (rsp == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    const char* end = data + length;
    auto fail = [&](uint32_t code) {
        http_FreeRsp(rsp);
        return code;
    };
    // Takes the first match in the data; bytes before it are skipped.
    const char* status = http_Find(data, end, "HTTP/1.1");
    // Three digits and a blank or the line's end after "HTTP/1.1 ".
    if (status == nullptr || end - status < 12 || status[8] != ' ') return fail(HTTP_KAVUN_ERR_PARSE);
    uint32_t code = 0;
    // In "HTTP/1.1 200 OK" index 8 is the blank and 9 to 11 are the digits, so the code grows as
    // 2, 20, 200.
    for (int i = 9; i < 12; ++i) {
        if (status[i] < '0' || status[i] > '9') return fail(HTTP_KAVUN_ERR_PARSE);
        code = code * 10 + static_cast<uint32_t>(status[i] - '0');
    }
    // A fourth digit, as in "2000", is refused here, and so is a code outside 100 to 599.
    if ((end - status > 12 && status[12] != ' ' && status[12] != '\r') || code < 100 || code > 599) {
        return fail(HTTP_KAVUN_ERR_PARSE);
    }
    rsp->uiStatusCode = code;
    const char* lineStart = http_Find(status, end, "\r\n");
    if (lineStart == nullptr) return fail(HTTP_KAVUN_ERR_PARSE);
    httpframing::FramingReader framing;
    // lineStart points at the line end before the line being read, so each line begins at
    // lineStart + 2. Data that ends before the blank line is refused.
    for (;;) {
        const char* next = http_Find(lineStart + 2, end, "\r\n");
        if (next == nullptr) return fail(HTTP_KAVUN_ERR_PARSE);
        // A line end right at the start of a line is the blank line that closes the head.
        if (next == lineStart + 2) {
            HTTP_LOG(HTTP_LOG_DEBUG, "All head has been parsed !");
            const char* body = next + 2;
            const size_t bodyLen = static_cast<size_t>(end - body);
            // Asked only now, because the framing depends on all the head lines together.
            const httpframing::Framing frame = framing.Result();
            if (frame.body == httpframing::Body::kRefused) {
                HTTP_LOG(HTTP_LOG_ERROR, "body framing refused: lengths that disagree, or a coding beside a length");
                return fail(HTTP_KAVUN_ERR_PARSE);
            }
            // A body that is not the announced length (longer, or cut by an early close) is refused, and so are
            // chunks cut before their last one; chunks are kept as received.
            if (frame.body == httpframing::Body::kLength && frame.length != bodyLen) {
                HTTP_LOG(HTTP_LOG_ERROR, "body length %zu, announced %llu", bodyLen,
                         static_cast<unsigned long long>(frame.length));
                return fail(HTTP_KAVUN_ERR_PARSE);
            }
            if (frame.body == httpframing::Body::kChunked &&
                !httpframing::ChunksComplete(reinterpret_cast<const uint8_t*>(body), bodyLen)) {
                HTTP_LOG(HTTP_LOG_ERROR, "chunked body cut before its last chunk");
                return fail(HTTP_KAVUN_ERR_PARSE);
            }
            // An empty body leaves pcBody null and the length 0; callers must allow for a null
            // body on success.
            if (bodyLen != 0) {
                rsp->pcBody = static_cast<char*>(HTTP_memdup(body, bodyLen));
                if (rsp->pcBody == nullptr) return fail(HTTP_MGR_ERR_NO_MEMORY);
                // The reader's cap of 524288000 bytes is below the 32-bit limit, so the cast loses
                // nothing for an answer it collected.
                rsp->ulBodyLen = static_cast<uint32_t>(bodyLen);
            }
            break;
        }
        const char* line = lineStart + 2;
        const size_t lineLen = static_cast<size_t>(next - line);
        // Moved on before the tests below, because their continue would otherwise read the same
        // line for ever.
        lineStart = next;
        if (lineLen >= 8 && memcmp(line, "HTTP/1.1", 8) == 0) continue;
        const char* colon = static_cast<const char*>(memchr(line, ':', lineLen));
        // A line without a colon is skipped, while a line that begins with one fails the whole
        // parse.
        if (colon == nullptr) {
            HTTP_LOG(HTTP_LOG_WARNING, "head format not right !");
            continue;
        }
        if (colon == line) {
            HTTP_LOG(HTTP_LOG_ERROR, "headColonPosition respectively !");
            return fail(HTTP_KAVUN_ERR_PARSE);
        }
        // The loop below cuts blanks before the colon but leaves at least one character. "Age : 5"
        // gives the name "Age" and the value "5". Tabs, and blanks after the value, are kept.
        const char* nameEnd = colon;
        while (nameEnd - line > 1 && nameEnd[-1] == ' ') --nameEnd;
        const char* value = colon + 1;
        while (value < next && *value == ' ') ++value;
        const std::string name(line, nameEnd);
        const std::string text(value, next);
        // The framing gets the line as received, not the trimmed name, so it can judge blanks
        // before the colon itself.
        http_FrameField(&framing, line, next);
        HTTP_HEAD_LIST_S* list = HTTP_HeadlistAppend(rsp->pstHeadList, name.c_str(), text.c_str());
        if (list == nullptr) return fail(HTTP_KAVUN_ERR_PARSE);
        // Stored only after the null test; on failure the old list is still in the record and gets
        // freed with it.
        rsp->pstHeadList = list;
        HTTP_LOG(HTTP_LOG_DEBUG, "head: %s", name.c_str());
    }
    *response = rsp;
    return 0;
}

// Sets up in order: library, all functions, mutex, table. The file functions are needed as well,
// so one missing name of either group fails the init.
uint32_t HTTP_KavunManagerInit(uint32_t count) {
    bool ok = http_KavunLoadLibrary();
    if (ok) {
        const bool sockets = http_KavunBindSockets();
        const bool files = http_KavunBindFiles();
        ok = sockets && files;
    }
    if (!ok) {
        if (g_hKavunLibHdl != nullptr) HTTP_LOG(HTTP_LOG_ERROR, "kavun function NULL !");
        // Clears the functions that did bind, but leaves the library open for another try.
        http_KavunUnbind();
        HTTP_LOG(HTTP_LOG_ERROR, "http_KavunInitSocket fail !");
        return HTTP_KAVUN_ERR_LIBRARY;
    }
    HTTP_MUTEX_HANDLE lock = HTTP_MutexCreate();
    if (lock == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_MutexCreate fail !");
        return HTTP_MGR_ERR_LOCK;
    }
    // Held until table, count and state are all set, so a thread that picks up the new mutex waits
    // for a complete setup.
    HTTP_MutexLock(lock);
    HTTP_LOG(HTTP_LOG_INFO, "http handle num: %d !", count);
    // Zeroed memory makes a valid idle block: state 0 is idle and every pointer is null.
    auto* blocks = static_cast<tagHTTP_KAVUN_SESSION_CB*>(calloc(count, sizeof(tagHTTP_KAVUN_SESSION_CB)));
    if (blocks == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc CB failed!");
        HTTP_MutexUnlock(lock);
        HTTP_MutexFree(lock);
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) blocks[i].uiHandle = i;
    g_pstHttpKavunSessionCBHead = blocks;
    g_max_kavun_session_cb = count;
    g_kavun_mutex = lock;
    HTTP_SetSDKState(HTTP_SDK_STATE_RUNNING);
    HTTP_MutexUnlock(lock);
    return 0;
}

// Frees the blocks that are not sending and marks the others. If a send is still running, the
// table, library and mutex stay until that send ends, so 0 does not mean that they are gone
// already.
uint32_t HTTP_KavunManagerUnInit() {
    for (uint32_t i = 0; g_pstHttpKavunSessionCBHead != nullptr && i < g_max_kavun_session_cb; ++i) {
        HTTP_KavunFreeSessionCB(i);
    }
    http_KavunReleaseAll();
    return 0;
}

// Takes the first idle block. A time-out of 0 means 60 seconds. *handle is written only on
// success, and an absent table gives the same result as a full one.
uint32_t HTTP_KavunAllocSessionCB(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout, uint32_t* handle) {
    if (handle == nullptr) return HTTP_MGR_ERR_PARAM;
    Locked locked;
    for (uint32_t i = 0; g_pstHttpKavunSessionCBHead != nullptr && i < g_max_kavun_session_cb; ++i) {
        tagHTTP_KAVUN_SESSION_CB* cb = &g_pstHttpKavunSessionCBHead[i];
        if (cb->enState != kIdle) continue;
        cb->enState = kProceeding;
        cb->pUserData = userInfo;
        cb->uiTimeout = timeOut != 0 ? timeOut : kDefaultTimeout;
        cb->uiTryConnectTimeout = tryConnectTimeout != 0 ? tryConnectTimeout : kDefaultTimeout;
        *handle = i;
        HTTP_LOG(HTTP_LOG_INFO, "alloc handle = %d", i);
        return 0;
    }
    HTTP_LOG(HTTP_LOG_WARNING, "No Idle cb!");
    return HTTP_MGR_ERR_NO_IDLE;
}

void HTTP_KavunFreeSessionCB(uint32_t handle) {
    Locked locked;
    if (g_pstHttpKavunSessionCBHead == nullptr || handle >= g_max_kavun_session_cb) return;
    tagHTTP_KAVUN_SESSION_CB* cb = &g_pstHttpKavunSessionCBHead[handle];
    switch (cb->enState) {
        case kIdle: HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_KAVUN_SESSION_IDLE, cb already idle"); break;
        case kProceeding:
            HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_KAVUN_SESSION_PROCEEDING, free normal ");
            http_KavunFreeContent(cb);
            break;
        // The sending thread still uses this block without holding the lock, so its memory must
        // stay; the mark passes the freeing on to that thread.
        case kCreateThread:
        case kRunning:
            HTTP_LOG(HTTP_LOG_INFO, "CREATE_THREAD or RUNNING state, free late");
            cb->enState = kReleaseReq;
            break;
        case kReleaseReq: HTTP_LOG(HTTP_LOG_WARNING, "EN_HTTP_KAVUN_SESSION_RELEASEREQ, already free!"); break;
        default: HTTP_LOG(HTTP_LOG_ERROR, "error state = %d", cb->enState); break;
    }
}

// Tests only that a table exists and the index is in range. It takes no lock and does not look at
// the state, so an idle handle passes.
uint32_t HTTP_KavunSessionCBCheckHandleValid(uint32_t handle) {
    if (handle >= g_max_kavun_session_cb || g_pstHttpKavunSessionCBHead == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "handle invalid, handle: %d!", handle);
        return HTTP_MGR_ERR_HANDLE;
    }
    return 0;
}

// Accepts only a block that is allocated and not sending; a handle whose request is running is
// refused.
uint32_t HTTP_KavunSessionCBCheckHandleOperational(uint32_t handle) {
    Locked locked;
    if (g_pstHttpKavunSessionCBHead == nullptr || handle >= g_max_kavun_session_cb ||
        g_pstHttpKavunSessionCBHead[handle].enState != kProceeding) {
        HTTP_LOG(HTTP_LOG_ERROR, "handle not on proceeding state, handle : %d", handle);
        return HTTP_MGR_ERR_NOT_PROCEEDING;
    }
    return 0;
}

uint32_t HTTP_KavunSessionCBDupHost(uint32_t handle, const char* host, int port) {
    Locked locked;
    tagHTTP_KAVUN_SESSION_CB* cb = http_KavunBusyBlock(handle);
    if (cb == nullptr) return HTTP_MGR_ERR_RELEASED;
    // A missing or empty host counts as success and leaves host and port as they were, so the URL
    // can supply them later.
    if (host == nullptr || host[0] == '\0') {
        HTTP_LOG(HTTP_LOG_WARNING, "host ip NULL !");
        return 0;
    }
    // The copy is made before the old host is freed, so running out of memory leaves the block as
    // it was. The method and URL setters work the same way.
    char* copy = HTTP_strdup(host);
    if (copy == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    free(cb->pcHostIp);
    cb->pcHostIp = copy;
    cb->uiHostPort = static_cast<uint32_t>(port);
    return 0;
}

uint32_t HTTP_KavunSessionCBSetMethod(uint32_t handle, const char* method) {
    Locked locked;
    tagHTTP_KAVUN_SESSION_CB* cb = http_KavunBusyBlock(handle);
    if (cb == nullptr) return HTTP_MGR_ERR_RELEASED;
    char* copy = HTTP_strdup(method);
    if (copy == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    free(cb->pcMethod);
    cb->pcMethod = copy;
    return 0;
}

uint32_t HTTP_KavunSessionCBDupUrl(uint32_t handle, const char* url) {
    Locked locked;
    tagHTTP_KAVUN_SESSION_CB* cb = http_KavunBusyBlock(handle);
    if (cb == nullptr) return HTTP_MGR_ERR_RELEASED;
    if (url == nullptr) return HTTP_MGR_ERR_PARAM;
    // Comes first, so a URL without a usable host is not stored. If only the copy below fails, the
    // host found here stays in the block.
    const uint32_t ret = http_KavunSetHostByUrl(cb, url);
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "get full url fail !");
        return ret;
    }
    char* copy = HTTP_strdup(url);
    if (copy == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    free(cb->pcUrl);
    cb->pcUrl = copy;
    return 0;
}

// Adds one head line. Names are not compared with those already added or with Host and
// Content-Length, which the request builder writes itself. A null value becomes an empty one.
uint32_t HTTP_KavunSessionCBAddHead(uint32_t handle, const char* name, const char* value) {
    Locked locked;
    tagHTTP_KAVUN_SESSION_CB* cb = http_KavunBusyBlock(handle);
    if (cb == nullptr) return HTTP_MGR_ERR_RELEASED;
    HTTP_HEAD_LIST_S* list = HTTP_HeadlistAppend(cb->pstHeadList, name, value != nullptr ? value : "");
    if (list == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    // The append may return a new start of the list, so it is stored again; on failure the old
    // list stays.
    cb->pstHeadList = list;
    return 0;
}

uint32_t HTTP_KavunSessionCBDupBody(uint32_t handle, const HTTP_BODY_S* body) {
    Locked locked;
    tagHTTP_KAVUN_SESSION_CB* cb = http_KavunBusyBlock(handle);
    if (cb == nullptr) return HTTP_MGR_ERR_RELEASED;
    if (body == nullptr || body->pcbody == nullptr) return HTTP_MGR_ERR_PARAM;
    // The old body goes before the new one is allocated, so a failed allocation leaves the block
    // without a body. A null argument has already returned and leaves the old one in place.
    if (cb->pBody != nullptr) memset(cb->pBody, 0, cb->ulBodyLen);
    free(cb->pBody);
    cb->pBody = nullptr;
    cb->ulBodyLen = 0;
    // One byte more for a closing zero, which ulBodyLen does not count and which is not sent.
    auto* copy = static_cast<uint8_t*>(malloc(body->ulBodyLen + 1));
    if (copy == nullptr) return HTTP_MGR_ERR_NO_MEMORY;
    memcpy(copy, body->pcbody, body->ulBodyLen);
    copy[body->ulBodyLen] = 0;
    cb->pBody = copy;
    cb->ulBodyLen = body->ulBodyLen;
    return 0;
}

// Sends the block's request and waits for the answer in the calling thread. On success the caller
// owns *response and gives it back through HTTP_KavunFreeSynSendRespData; on every other result it
// is null, provided response itself was not.
uint32_t HTTP_KavunSessionCBReqSynSend(uint32_t handle, tagST_HTTP_RSP** response) {
    if (response == nullptr) return HTTP_MGR_ERR_PARAM;
    *response = nullptr;
    HTTP_MUTEX_HANDLE lock = g_kavun_mutex;
    if (lock == nullptr) return HTTP_MGR_ERR_RELEASED;
    HTTP_MutexLock(lock);
    tagHTTP_KAVUN_SESSION_CB* cb = http_KavunBusyBlock(handle);
    if (cb == nullptr) {
        HTTP_MutexUnlock(lock);
        return HTTP_MGR_ERR_RELEASED;
    }
    // From here HTTP_KavunFreeSessionCB only marks the block, and http_KavunReleaseAll sees it as
    // busy. That keeps cb and the mutex alive while the lock is released below.
    cb->enState = kRunning;
    Exchange ex;
    // On a failure here the exchange is skipped and the lock stays held, so the code below runs
    // under the lock on both paths.
    uint32_t ret = cb->pcHostIp != nullptr ? http_KavunBuildRequest(cb, &ex.request) : HTTP_MGR_ERR_NO_HOST;
    if (ret == 0) {
        ex.address = cb->pcHostIp;
        ex.port = static_cast<uint16_t>(cb->uiHostPort != 0 ? cb->uiHostPort : 80);
        ex.timeout = cb->uiTimeout;
        ex.tryConnectTimeout = cb->uiTryConnectTimeout;
        HTTP_MutexUnlock(lock);
        ret = http_KavunExchange(&ex);
        HTTP_MutexLock(lock);
    }
    // The state is read again because the block may have been freed during the exchange; the
    // answer is then not worth parsing.
    if (ret == 0 && cb->enState != kReleaseReq) {
        ret = http_KavunParseResponse(ex.received.data(), ex.received.size(), response);
    }
    // The handle no longer belongs to the caller, so the call reports it as released even if the
    // exchange succeeded.
    if (cb->enState == kReleaseReq) {
        HTTP_LOG(HTTP_LOG_ERROR, "handle released during the request, handle: %d", handle);
        if (*response != nullptr) http_FreeRsp(*response);
        *response = nullptr;
        http_KavunFreeContent(cb);
        // The unlock must come before http_KavunReleaseAll, which takes the same lock. The block
        // is idle by now, so the last send to get here finds all blocks idle and frees everything.
        HTTP_MutexUnlock(lock);
        if (HTTP_GetSDKState() == HTTP_SDK_STATE_STOPPING) http_KavunReleaseAll();
        return HTTP_MGR_ERR_RELEASED;
    }
    if (ret == 0) {
        HTTP_LOG(HTTP_LOG_INFO, "status code: %u, body length: %u", (*response)->uiStatusCode,
                 (*response)->ulBodyLen);
        for (const HTTP_HEAD_LIST_S* h = (*response)->pstHeadList; h != nullptr; h = h->pstNext) {
            HTTP_LOG(HTTP_LOG_INFO, "response head: %s", h->pcHeadType);
        }
    } else {
        HTTP_LOG(HTTP_LOG_ERROR, "http_KavunReqSynSendPerform fail, enRet : %d", ret);
    }
    // Done after success and failure alike. Host, port and time-outs remain, while method, URL,
    // heads and body must be set again before the next send on this handle.
    http_KavunRestore(cb);
    HTTP_MutexUnlock(lock);
    return ret;
}

void HTTP_KavunFreeSynSendRespData(tagST_HTTP_RSP* response) { http_FreeRsp(response); }
