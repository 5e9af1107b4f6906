// The three process-wide tables of the TLS part: TLS sockets, per-host parameter sets and TLS sessions.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <kelto_os_adapter.h>

#include "../http/http_internal.h"
#include "https_internal.h"

namespace {

// Entries in each of the three tables. When full, the socket and host tables refuse a newcomer,
// while the session table gives up its entry 0.
constexpr uint32_t kTableSize = 32;

// One TLS connection, found by its descriptor. The entry owns the TLS object and the host string;
// the user data and the parameter set are only pointed to and are not freed with it.
struct SockInfo {
    uint32_t ulSocket;
    TAMSEC_SSL_S* pstSsl;
    void* pUserData;
    char* pcHost;
    uint16_t usPort;
    // 0 marks a free entry. A used one carries QEN_HTTPS_E_SOCKET_USED plus whatever bits
    // SSLSOC_SetFlag added.
    uint16_t usFlag;
    QEN_HTTPS_CTL_PARA_S* hCtlParaHnd;
    // The handshake is being driven outside the table lock: nobody else touches the connection meanwhile.
    uint8_t busy;
    // The handshake's limit in seconds (0: the library's) and where it is counted from (monotonic milliseconds;
    // the connect's start when the connect gave the limit, else the first step).
    uint32_t handshakeLimitS;
    // 0 means that the count has not begun; takeForHandshake then starts it.
    uint64_t handshakeStartMs;
};

// Ties a parameter set to a host. Entry 0 is the default and has no host, so 31 entries are left
// for hosts. The host string is owned, the set is not.
struct UrlCtl {
    QEN_HTTPS_CTL_PARA_S* hCtlParaHnd;
    char* pcHost;
    uint16_t usPort;
    uint16_t usUsed;
};

// A session kept for resumption, with the host and the parameter set it belongs to. The set is
// used as a key by its address, not read through.
struct SessInfo {
    TAMSEC_SSL_SESSION_S* pstSession;  // a reference of our own
    char* pcHost;
    uint16_t usPort;
    uint16_t usUsed;
    const QEN_HTTPS_CTL_PARA_S* hCtlParaHnd;  // the set of the connection it came from
};

// Has no static initializer, unlike the other two, because it must be recursive; SSLSOC_init sets
// it up. A non-null socket table therefore also means that this mutex can be locked.
ZORP_MUTEX_S g_stSockInfoMutex;
SockInfo* g_pstSockInfoList = nullptr;
ZORP_MUTEX_S g_stUrlCtlMutex = ZORP_MUTEX_INITIALIZER;
UrlCtl* g_pstUrlCtlList = nullptr;
ZORP_MUTEX_S g_stSessInfoMutex = ZORP_MUTEX_INITIALIZER;
SessInfo* g_pstSessInfoList = nullptr;
// Signals the end of a busy stretch; the generation tells a waiter that one ended while it was not waiting yet.
// Never destroyed: the TCP client thread may still close a connection while the program ends.
std::mutex& g_busyMutex = *new std::mutex;
std::condition_variable& g_busyCv = *new std::condition_variable;
// Guarded by g_busyMutex, not by the table lock.
uint64_t g_busyGeneration = 0;

// The host and port of a URL, or of a bare host (an IPv6 address without brackets included): 0 or
// QEN_HTTPS_ERR_NO_MEMORY (unparseable).
uint32_t parseHost(const char* url, char** host, uint16_t* port) {
    *host = nullptr;
    *port = 0;
    const char* firstColon = std::strchr(url, ':');
    // Two colons without a scheme or an opening bracket mean a bare IPv6 address: "fe80::1" is
    // copied whole with port 0. A name with a port has one colon and goes to the URI parser, as
    // does "[::1]:443".
    if (std::strstr(url, "://") == nullptr && firstColon != nullptr && std::strchr(firstColon + 1, ':') != nullptr &&
        url[0] != '[') {
        *host = ZORP_StrDup(url);
        return *host == nullptr ? QEN_HTTPS_ERR_NO_MEMORY : 0;
    }
    char* path = nullptr;
    const uint32_t result = HTTP_ParseUri(url, host, port, &path, nullptr);
    // Only the host and port are wanted. The path is released before the result is looked at, so
    // the failure branch need not do it.
    HTTP_Free(path);
    if (result != 0 || *host == nullptr || (*host)[0] == '\0') {
        // On failure the caller gets a null host and has nothing to free.
        HTTP_Free(*host);
        *host = nullptr;
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: HTTP_ParseUri error!!\n", HTTP_FILE, __LINE__);
        return QEN_HTTPS_ERR_NO_MEMORY;
    }
    return 0;
}

// The used entry of a socket; the table lock is held by the caller.
SockInfo* findSocket(uint32_t socket) {
    for (uint32_t i = 0; i < kTableSize; ++i) {
        // The flag has to be tested too: a cleared entry holds descriptor 0 and would otherwise
        // answer for socket 0.
        if (g_pstSockInfoList[i].usFlag != 0 && g_pstSockInfoList[i].ulSocket == socket) {
            return &g_pstSockInfoList[i];
        }
    }
    return nullptr;
}

// Runs work on the socket's entry under the table lock: its result, QEN_HTTPS_ERR_NOT_INIT or
// QEN_HTTPS_ERR_PARA (not found, logged).
template <typename Work>
uint32_t withSocket(uint32_t socket, Work work) {
    // Tested before locking, since the mutex is not set up until SSLSOC_init has run.
    if (g_pstSockInfoList == nullptr) {
        return QEN_HTTPS_ERR_NOT_INIT;
    }
    ZORP_MutexLock(&g_stSockInfoMutex);
    SockInfo* entry = findSocket(socket);
    uint32_t result = QEN_HTTPS_ERR_PARA;
    if (entry != nullptr) {
        // work runs with the table lock held, so the entry cannot be freed under it; the reference
        // must not be kept after work returns.
        result = work(*entry);
    } else {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: the input ulSocket is not exist!!\n", HTTP_FILE, __LINE__);
    }
    ZORP_MutexUnLock(&g_stSockInfoMutex);
    return result;
}

// The first used entry from index from on whose host is host (compared exactly), or null; lock held.
template <typename Entry>
Entry* firstWithHost(Entry* table, uint32_t from, const char* host) {
    for (uint32_t i = from; i < kTableSize; ++i) {
        // The used mark comes first because a free entry has a null host, which strcmp must not
        // get. The default entry of the host table is used yet has no host either, so searches of
        // that table must start from 1. Ports are not compared.
        if (table[i].usUsed != 0 && std::strcmp(table[i].pcHost, host) == 0) {
            return &table[i];
        }
    }
    return nullptr;
}

// Copies one field of the socket's entry out under the table lock (see withSocket).
template <typename T>
uint32_t readField(uint32_t socket, T* out, T SockInfo::*field) {
    if (out == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    // Pointer fields are copied as pointers: the caller sees the table's own object, without a
    // copy or an added reference.
    return withSocket(socket, [out, field](SockInfo& entry) {
        *out = entry.*field;
        return 0u;
    });
}

// Runs work(host, port) on the parsed host of url under the table's lock: its result, QEN_HTTPS_ERR_NO_MEMORY
// (unparseable) or QEN_HTTPS_ERR_NOT_INIT. work may take the host (leaving it null); what is left is freed.
template <typename Entry, typename Work>
uint32_t withHost(const char* url, ZORP_MUTEX_S& mutex, Entry* const& table, Work work) {
    char* host = nullptr;
    uint16_t port = 0;
    if (parseHost(url, &host, &port) != 0) {
        return QEN_HTTPS_ERR_NO_MEMORY;
    }
    ZORP_MutexLock(&mutex);
    // table is a reference to the global pointer, so its value is read here, under the lock, and
    // not when the call was made. A table destroyed in between is reported as not initialized.
    const uint32_t result = table == nullptr ? QEN_HTTPS_ERR_NOT_INIT : work(host, port);
    ZORP_MutexUnLock(&mutex);
    HTTP_Free(host);
    return result;
}

// The default parameter set (entry 0 of the per-host table), or null; lock held.
QEN_HTTPS_CTL_PARA_S* defaultSet() {
    const UrlCtl& entry = g_pstUrlCtlList[0];
    return entry.usUsed != 0 ? entry.hCtlParaHnd : nullptr;
}

// Gives up the table's one reference. A caller that got the session from SSLSES_TakeSessionFor
// holds another and can go on using it.
void clearSession(SessInfo& entry) {
    SSL_sessionFree(entry.pstSession);
    HTTP_Free(entry.pcHost);
    // Marks the entry free and nulls its pointers, so that clearing it again cannot release the
    // same session twice.
    entry = SessInfo{};
}

// Frees the host only; the parameter set stays with whoever made it.
void clearUrlCtl(UrlCtl& entry) {
    HTTP_Free(entry.pcHost);
    entry = UrlCtl{};
}

}  // namespace

extern "C" {

// ---- TLS sockets ----

uint32_t SSLSOC_init(void) {
    // Recursive because SSLSOC_SetSsl locks through lockSocketIdle and then again inside
    // withSocket; a plain mutex would block on the second lock.
    if (ZORP_MutexInitRecursive(&g_stSockInfoMutex) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "\n[%s-%d]: ZORP_MutexInitRecursive failed\n", HTTP_FILE, __LINE__);
        return QEN_HTTPS_ERR_MUTEX;
    }
    g_pstSockInfoList =
        static_cast<SockInfo*>(ZORP_MemMallocS(sizeof(SockInfo) * kTableSize, 0, __LINE__, HTTP_FILE));
    return g_pstSockInfoList == nullptr ? QEN_HTTPS_ERR_NO_MEMORY : 0;
}

// Ends every connection still in the table, freeing its TLS object and host. Later calls find a
// null table and return early.
void SSLSOC_destroy(void) {
    if (g_pstSockInfoList == nullptr) {
        return;
    }
    ZORP_MutexLock(&g_stSockInfoMutex);
    for (uint32_t i = 0; i < kTableSize; ++i) {
        if (g_pstSockInfoList[i].usFlag != 0) {
            HTTP_Free(g_pstSockInfoList[i].pcHost);
            TAMSEC_SSL_free(g_pstSockInfoList[i].pstSsl);
        }
    }
    HTTP_Free(g_pstSockInfoList);
    g_pstSockInfoList = nullptr;
    ZORP_MutexUnLock(&g_stSockInfoMutex);
}

uint32_t SSLSOC_AddSocket(uint32_t socket) {
    if (g_pstSockInfoList == nullptr) {
        return QEN_HTTPS_ERR_NOT_INIT;
    }
    // The wrappers' descriptor sets end at 1,023.
    if (socket >= ZORP_FD_SETSIZE) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: socket %u above the descriptor sets\n", HTTP_FILE, __LINE__, socket);
        return QEN_HTTPS_ERR_PARA;
    }
    ZORP_MutexLock(&g_stSockInfoMutex);
    // Stands unless the loop finds a free entry, so a 33rd socket gets this error.
    uint32_t result = QEN_HTTPS_ERR_SOCK_FULL;
    for (uint32_t i = 0; i < kTableSize; ++i) {
        if (g_pstSockInfoList[i].usFlag == 0) {
            // Starts from zeros, so that no flag, host or handshake limit of an earlier connection
            // carries over.
            g_pstSockInfoList[i] = SockInfo{};
            g_pstSockInfoList[i].ulSocket = socket;
            g_pstSockInfoList[i].usFlag = QEN_HTTPS_E_SOCKET_USED;
            result = 0;
            break;
        }
    }
    ZORP_MutexUnLock(&g_stSockInfoMutex);
    return result;
}

// Frees the entry and what it owns, after waiting out a handshake in progress. The thread driving
// that handshake must call giveBack first, or it would wait for itself.
void SSLSOC_DelSocket(uint32_t socket) {
    if (g_pstSockInfoList == nullptr) {
        return;
    }
    // Returns with the table lock held even if the socket is unknown, which the unlock at the end
    // relies on. Freeing the TLS object without this wait would pull it from under a running
    // handshake.
    https_detail::lockSocketIdle(socket);
    if (SockInfo* entry = findSocket(socket)) {
        TAMSEC_SSL_free(entry->pstSsl);
        HTTP_Free(entry->pcHost);
        *entry = SockInfo{};
    }
    ZORP_MutexUnLock(&g_stSockInfoMutex);
}

// Answers 0 both for an unknown socket and before the table exists.
uint32_t SSLSOC_IsSslSocket(uint32_t socket) {
    if (g_pstSockInfoList == nullptr) {
        return 0;
    }
    ZORP_MutexLock(&g_stSockInfoMutex);
    const uint32_t found = findSocket(socket) != nullptr ? 1 : 0;
    ZORP_MutexUnLock(&g_stSockInfoMutex);
    return found;
}

uint32_t SSLSOC_SetUrl(uint32_t socket, const char* url) {
    if (url == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    return withSocket(socket, [url](SockInfo& entry) {
        char* host = nullptr;
        uint16_t port = 0;
        // Parsed before the old host is freed, so a URL that does not parse leaves the entry as it
        // was.
        const uint32_t parsed = parseHost(url, &host, &port);
        if (parsed != 0) {
            return parsed;
        }
        HTTP_Free(entry.pcHost);
        entry.pcHost = host;
        entry.usPort = port;
        return 0u;
    });
}

// Hands out the table's own string: the caller must not free it, and the next SSLSOC_SetUrl or
// SSLSOC_DelSocket for this socket ends its life.
uint32_t SSLSOC_GetUrl(uint32_t socket, char** host) { return readField(socket, host, &SockInfo::pcHost); }

uint32_t SSLSOC_SetUserData(uint32_t socket, void* userData) {
    return withSocket(socket, [userData](SockInfo& entry) {
        entry.pUserData = userData;
        return 0u;
    });
}

uint32_t SSLSOC_GetUserData(uint32_t socket, void** userData) {
    return readField(socket, userData, &SockInfo::pUserData);
}

// Gives the entry a TLS object, which it then owns, and frees the one it had; null just drops the
// old one. If the socket is not found, nothing is taken over and ssl remains the caller's.
uint32_t SSLSOC_SetSsl(uint32_t socket, TAMSEC_SSL_S* ssl) {
    if (g_pstSockInfoList == nullptr) {
        return QEN_HTTPS_ERR_NOT_INIT;
    }
    // The old object may be in a handshake outside the lock, so it is replaced only once the entry
    // is idle. The lock stays held up to unlockSockets, so no new handshake can start in between.
    https_detail::lockSocketIdle(socket);
    uint32_t result = withSocket(socket, [ssl](SockInfo& entry) {
        // Setting the same object again must not free it, or the entry would keep a dangling
        // pointer.
        if (entry.pstSsl != ssl) {
            TAMSEC_SSL_free(entry.pstSsl);
        }
        entry.pstSsl = ssl;
        return 0u;
    });
    https_detail::unlockSockets();
    return result;
}

uint32_t SSLSOC_GetSsl(uint32_t socket, TAMSEC_SSL_S** ssl) { return readField(socket, ssl, &SockInfo::pstSsl); }

uint32_t SSLSOC_GetFlag(uint32_t socket, uint16_t* flag) { return readField(socket, flag, &SockInfo::usFlag); }

// Adds bits to those already set; SSLSOC_DelFlag takes them away.
uint32_t SSLSOC_SetFlag(uint32_t socket, uint16_t bits) {
    return withSocket(socket, [bits](SockInfo& entry) {
        entry.usFlag = static_cast<uint16_t>(entry.usFlag | bits);
        return 0u;
    });
}

uint32_t SSLSOC_DelFlag(uint32_t socket, uint16_t bits) {
    return withSocket(socket, [bits](SockInfo& entry) {
        // The in-use bit stays: only SSLSOC_DelSocket frees an entry.
        entry.usFlag = static_cast<uint16_t>((entry.usFlag & ~bits) | QEN_HTTPS_E_SOCKET_USED);
        return 0u;
    });
}

// Attaches a parameter set once: a second call is refused, even with the same set, until forgetSet
// has detached the first.
uint32_t SSLSOC_SetHnd(uint32_t socket, QEN_HTTPS_CTL_PARA_S* set) {
    if (g_pstSockInfoList == nullptr) {
        return QEN_HTTPS_ERR_NOT_INIT;
    }
    ZORP_MutexLock(&g_stSockInfoMutex);
    SockInfo* entry = findSocket(socket);
    uint32_t result = 0;
    if (entry == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:SSLSOC_SetHnd NO ulSocket[%d] in list!!\n", HTTP_FILE, __LINE__,
                 static_cast<int>(socket));
        result = QEN_HTTPS_ERR_PARA;
    } else if (entry->hCtlParaHnd != nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:SSLSOC_SetHnd hCtlParaHnd is not NULL!!\n", HTTP_FILE, __LINE__);
        result = QEN_HTTPS_ERR_EXISTS;
    } else {
        entry->hCtlParaHnd = set;
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]:SSLSOC_SetHnd ulSocket hCtlParaHnd = 0x%x!!\n", HTTP_FILE, __LINE__,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(set)));
    }
    ZORP_MutexUnLock(&g_stSockInfoMutex);
    return result;
}

// Unlike the plain getters it treats a null field as an error, so success always comes with a
// usable set. An unknown socket and a socket without a set give the same code, and *set is left
// alone in both cases.
uint32_t SSLSOC_GetHnd(uint32_t socket, QEN_HTTPS_CTL_PARA_S** set) {
    if (set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    if (g_pstSockInfoList == nullptr) {
        return QEN_HTTPS_ERR_NOT_INIT;
    }
    ZORP_MutexLock(&g_stSockInfoMutex);
    SockInfo* entry = findSocket(socket);
    uint32_t result = 0;
    if (entry == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:SSLSOC_GetHnd the input ulSocket is not exist!!\n", HTTP_FILE, __LINE__);
        result = QEN_HTTPS_ERR_PARA;
    } else if (entry->hCtlParaHnd == nullptr) {
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]:SSLSOC_GetHnd the ulSocket have no hCtlParaHnd!!\n", HTTP_FILE, __LINE__);
        result = QEN_HTTPS_ERR_PARA;
    } else {
        *set = entry->hCtlParaHnd;
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:SSLSOC_GetHnd hCtlParaHnd is 0x%x!!\n", HTTP_FILE, __LINE__,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(*set)));
    }
    ZORP_MutexUnLock(&g_stSockInfoMutex);
    return result;
}

// ---- Per-host parameter sets ----

uint32_t URLCTL_init(void) {
    // The pointer is written without the table's lock, so this belongs before the table's first
    // use by other threads.
    g_pstUrlCtlList = static_cast<UrlCtl*>(ZORP_MemMallocS(sizeof(UrlCtl) * kTableSize, 0, __LINE__, HTTP_FILE));
    return g_pstUrlCtlList == nullptr ? QEN_HTTPS_ERR_NO_MEMORY : 0;
}

// Frees the hosts and the table, not the parameter sets the entries point to.
void URLCTL_destroy(void) {
    ZORP_MutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != nullptr) {
        for (uint32_t i = 0; i < kTableSize; ++i) {
            HTTP_Free(g_pstUrlCtlList[i].pcHost);
        }
        HTTP_Free(g_pstUrlCtlList);
        g_pstUrlCtlList = nullptr;
    }
    ZORP_MutexUnLock(&g_stUrlCtlMutex);
}

uint32_t URLCTL_SetDefaultHnd(QEN_HTTPS_CTL_PARA_S* set) {
    if (set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    ZORP_MutexLock(&g_stUrlCtlMutex);
    uint32_t result = 0;
    if (g_pstUrlCtlList == nullptr) {
        result = QEN_HTTPS_ERR_NOT_INIT;
    } else if (defaultSet() != nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: URLCTL_SetDefaultHnd default g_pstUrlCtlList[0] is exist!!\n", HTTP_FILE,
                 __LINE__);
        result = QEN_HTTPS_ERR_EXISTS;
    } else {
        // The entry gets no host: it is reached by its index, never by a name.
        g_pstUrlCtlList[0].hCtlParaHnd = set;
        g_pstUrlCtlList[0].usUsed = 1;
    }
    ZORP_MutexUnLock(&g_stUrlCtlMutex);
    return result;
}

// Registers a set for the host of url. The port is stored but plays no part in the search, so a
// second URL that differs only in its port counts as the same host and is refused.
uint32_t URLCTL_SetUrlHnd(const char* url, QEN_HTTPS_CTL_PARA_S* set) {
    if (url == nullptr || set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    return withHost(url, g_stUrlCtlMutex, g_pstUrlCtlList, [set](char*& host, uint16_t port) {
        // A second set for a host would never be found: refused.
        if (firstWithHost(g_pstUrlCtlList, 1, host) != nullptr) {
            return QEN_HTTPS_ERR_EXISTS;
        }
        for (uint32_t i = 1; i < kTableSize; ++i) {
            if (g_pstUrlCtlList[i].usUsed == 0) {
                g_pstUrlCtlList[i] = UrlCtl{set, host, port, 1};
                // The entry owns the string now; nulling it keeps withHost from freeing it.
                host = nullptr;
                return 0u;
            }
        }
        // withHost still has the host here and frees it.
        return QEN_HTTPS_ERR_URL_FULL;
    });
}

// Leaves *set untouched when there is no default.
uint32_t URLCTL_GetDefaultHnd(QEN_HTTPS_CTL_PARA_S** set) {
    if (set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    ZORP_MutexLock(&g_stUrlCtlMutex);
    uint32_t result = QEN_HTTPS_ERR_NOT_FOUND;
    if (g_pstUrlCtlList == nullptr) {
        result = QEN_HTTPS_ERR_NOT_INIT;
    } else if (QEN_HTTPS_CTL_PARA_S* fallback = defaultSet()) {
        *set = fallback;
        result = 0;
    }
    ZORP_MutexUnLock(&g_stUrlCtlMutex);
    return result;
}

// The host's own set wins, and the default is the fallback. A host registered with port 443 is
// also found by a URL with port 8443.
uint32_t URLCTL_GetHndByUrl(const char* url, QEN_HTTPS_CTL_PARA_S** set) {
    if (url == nullptr || set == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    return withHost(url, g_stUrlCtlMutex, g_pstUrlCtlList, [set](char*& host, uint16_t) {
        if (const UrlCtl* entry = firstWithHost(g_pstUrlCtlList, 1, host)) {
            *set = entry->hCtlParaHnd;
            return 0u;
        }
        if (QEN_HTTPS_CTL_PARA_S* fallback = defaultSet()) {
            *set = fallback;
            return 0u;
        }
        return QEN_HTTPS_ERR_NOT_FOUND;
    });
}

void URLCTL_RemoveHnd(QEN_HTTPS_CTL_PARA_S* set) {
    ZORP_MutexLock(&g_stUrlCtlMutex);
    if (g_pstUrlCtlList != nullptr) {
        // Starts at 0 so that the default goes too, and does not stop at a match because one set
        // may serve several hosts.
        for (uint32_t i = 0; i < kTableSize; ++i) {
            if (g_pstUrlCtlList[i].hCtlParaHnd == set) {
                clearUrlCtl(g_pstUrlCtlList[i]);
            }
        }
    }
    ZORP_MutexUnLock(&g_stUrlCtlMutex);
}

// ---- TLS sessions ----

uint32_t SSLSES_init(void) {
    g_pstSessInfoList =
        static_cast<SessInfo*>(ZORP_MemMallocS(sizeof(SessInfo) * kTableSize, 0, __LINE__, HTTP_FILE));
    return g_pstSessInfoList == nullptr ? QEN_HTTPS_ERR_NO_MEMORY : 0;
}

void SSLSES_destroy(void) {
    ZORP_MutexLock(&g_stSessInfoMutex);
    if (g_pstSessInfoList != nullptr) {
        for (uint32_t i = 0; i < kTableSize; ++i) {
            clearSession(g_pstSessInfoList[i]);
        }
        HTTP_Free(g_pstSessInfoList);
        g_pstSessInfoList = nullptr;
    }
    ZORP_MutexUnLock(&g_stSessInfoMutex);
}

// Stores a session under a host and the set it was made with. The table takes a reference of its
// own, so the caller keeps, and must still release, the one it has. Failures are silent: the
// connection merely has no session to resume later.
void SSLSES_SetSessionFor(const char* host, const QEN_HTTPS_CTL_PARA_S* set, TAMSEC_SSL_SESSION_S* session) {
    if (host == nullptr || session == nullptr) {
        return;
    }
    char* parsed = nullptr;
    uint16_t port = 0;
    if (parseHost(host, &parsed, &port) != 0) {
        return;
    }
    ZORP_MutexLock(&g_stSessInfoMutex);
    // The reference is taken last in this test, so none is left over when there is no table. It
    // also comes before the chosen entry is cleared, which keeps the session alive if that entry
    // already held it.
    if (g_pstSessInfoList != nullptr && SSL_sessionUpRef(session) == 1) {
        uint32_t slot = 0;
        while (slot < kTableSize && g_pstSessInfoList[slot].usUsed != 0) {
            ++slot;
        }
        // With all 32 entries used, entry 0 makes room; while the table stays full, each further
        // session replaces that same entry.
        if (slot == kTableSize) {
            slot = 0;
        }
        clearSession(g_pstSessInfoList[slot]);
        g_pstSessInfoList[slot] = SessInfo{session, parsed, port, 1, set};
        // The entry owns the string now. On the other paths it is still set here and is freed
        // below, after the lock is released.
        parsed = nullptr;
    }
    ZORP_MutexUnLock(&g_stSessInfoMutex);
    HTTP_Free(parsed);
}

// Stored without a set, such a session is found by SSLSES_GetSession alone, as
// SSLSES_TakeSessionFor turns a null set away.
void SSLSES_SetSession(const char* url, TAMSEC_SSL_SESSION_S* session) { SSLSES_SetSessionFor(url, nullptr, session); }

// Finds a session by host, whatever set it was made under. No reference is added: the pointer is
// the table's and lasts only as long as its entry.
uint32_t SSLSES_GetSession(const char* url, TAMSEC_SSL_SESSION_S** session) {
    if (url == nullptr || session == nullptr) {
        return QEN_HTTPS_ERR_PARA;
    }
    return withHost(url, g_stSessInfoMutex, g_pstSessInfoList, [session](char*& host, uint16_t) {
        if (const SessInfo* entry = firstWithHost(g_pstSessInfoList, 0, host)) {
            *session = entry->pstSession;
            return 0u;
        }
        return QEN_HTTPS_ERR_NOT_FOUND;
    });
}

// Returns a session to resume with, or null. The entry stays in the table; the caller gets an
// extra reference and must release it. host is compared as given, so it must be the bare host that
// parseHost would produce, not a URL.
TAMSEC_SSL_SESSION_S* SSLSES_TakeSessionFor(const char* host, const QEN_HTTPS_CTL_PARA_S* set) {
    if (host == nullptr || set == nullptr) {
        return nullptr;
    }
    TAMSEC_SSL_SESSION_S* found = nullptr;
    ZORP_MutexLock(&g_stSessInfoMutex);
    if (g_pstSessInfoList != nullptr) {
        // If a matching session cannot be referenced, found stays null and the search goes on to
        // the next match.
        for (uint32_t i = 0; i < kTableSize && found == nullptr; ++i) {
            const SessInfo& entry = g_pstSessInfoList[i];
            // Only a session made under the same set: its trust and version choices held for it.
            if (entry.usUsed != 0 && entry.hCtlParaHnd == set && std::strcmp(entry.pcHost, host) == 0 &&
                SSL_sessionUpRef(entry.pstSession) == 1) {
                found = entry.pstSession;
            }
        }
    }
    ZORP_MutexUnLock(&g_stSessInfoMutex);
    return found;
}

// Must run before a set is freed. Sets are told apart by address, so a later set at the same
// address would otherwise inherit these sessions.
void SSLSES_RemoveSet(const QEN_HTTPS_CTL_PARA_S* set) {
    ZORP_MutexLock(&g_stSessInfoMutex);
    if (g_pstSessInfoList != nullptr) {
        for (uint32_t i = 0; i < kTableSize; ++i) {
            if (g_pstSessInfoList[i].usUsed != 0 && g_pstSessInfoList[i].hCtlParaHnd == set) {
                clearSession(g_pstSessInfoList[i]);
            }
        }
    }
    ZORP_MutexUnLock(&g_stSessInfoMutex);
}

}  // extern "C"

// The socket table's lock and entries for the socket wrappers.
namespace https_detail {

// Brackets a pass over the table with entryAt and takeForHandshake, neither of which locks by
// itself. Calls may nest, each with its own unlock.
void lockSockets() { ZORP_MutexLock(&g_stSockInfoMutex); }
void unlockSockets() { ZORP_MutexUnLock(&g_stSockInfoMutex); }
// Detaches a set from every connection before it goes away; the connections stay in the table and
// can be given another set.
void forgetSet(const QEN_HTTPS_CTL_PARA_S* set) {
    if (g_pstSockInfoList == nullptr) {
        return;
    }
    ZORP_MutexLock(&g_stSockInfoMutex);
    for (uint32_t i = 0; i < kTableSize; ++i) {
        if (g_pstSockInfoList[i].usFlag != 0 && g_pstSockInfoList[i].hCtlParaHnd == set) {
            g_pstSockInfoList[i].hCtlParaHnd = nullptr;
        }
    }
    ZORP_MutexUnLock(&g_stSockInfoMutex);
}
bool socketTableReady() { return g_pstSockInfoList != nullptr; }
// The i-th entry's socket and bits (lock held); false for a free entry.
bool entryAt(uint32_t i, uint32_t* socket, uint16_t* flag, TAMSEC_SSL_S** ssl) {
    // i is not checked and must be below kTableSize.
    const SockInfo& entry = g_pstSockInfoList[i];
    // A busy entry is passed over like a free one, so a scan cannot pick a connection whose
    // handshake another thread is driving.
    if (entry.usFlag == 0 || entry.busy != 0) {
        return false;
    }
    *socket = entry.ulSocket;
    *flag = entry.usFlag;
    *ssl = entry.pstSsl;
    return true;
}

// Uses the steady clock, so setting the system time neither stretches nor cuts a handshake's
// limit.
uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Claims the entry for one step of the handshake outside the lock and returns its deadline in
// nowMs time. Called with the table lock held; each call needs a giveBack, or lockSocketIdle waits
// forever.
uint64_t takeForHandshake(uint32_t i) {
    SockInfo& entry = g_pstSockInfoList[i];
    entry.busy = 1;
    // Set at the first step only: later steps keep the start, so the limit covers the whole
    // handshake and not each step.
    if (entry.handshakeStartMs == 0) {
        entry.handshakeStartMs = nowMs();
    }
    // The library's limit is read afresh at each step, so a change to it also moves the deadline
    // of a handshake under way.
    const uint32_t limit = entry.handshakeLimitS != 0 ? entry.handshakeLimitS
                                                      : __atomic_load_n(&g_ulSSL_ShakeHand_Timeout, __ATOMIC_RELAXED);
    // A start of 50,000 with a limit of 30 gives 80,000. The cast makes the product 64 bits wide;
    // in 32 bits it would wrap from 4,294,968 seconds on.
    return entry.handshakeStartMs + 1000u * static_cast<uint64_t>(limit);
}

// Ends the busy stretch. The mark is cleared before the generation moves, so a waiter woken by the
// change finds the entry idle. The two locks are taken one after the other, never together, so
// this cannot deadlock with lockSocketIdle, which holds both for a moment.
void giveBack(uint32_t i) {
    ZORP_MutexLock(&g_stSockInfoMutex);
    g_pstSockInfoList[i].busy = 0;
    ZORP_MutexUnLock(&g_stSockInfoMutex);
    {
        std::lock_guard<std::mutex> lock(g_busyMutex);
        ++g_busyGeneration;
    }
    g_busyCv.notify_all();
}

// Returns with the table lock held once the socket is idle or gone; the caller must unlock in
// either case. It must not be called with the lock already held: the mutex is recursive, so the
// unlock before the wait would not let giveBack in.
void lockSocketIdle(uint32_t socket) {
    for (;;) {
        ZORP_MutexLock(&g_stSockInfoMutex);
        const SockInfo* entry = g_pstSockInfoList != nullptr ? findSocket(socket) : nullptr;
        if (entry == nullptr || entry->busy == 0) {
            return;
        }
        // Taken before the table lock is dropped. The entry is still busy here, so its giveBack
        // has yet to raise the generation: if 7 is seen now, that end makes it 8, and the wait
        // notices even if it comes before the wait starts.
        std::unique_lock<std::mutex> lock(g_busyMutex);
        const uint64_t seen = g_busyGeneration;
        ZORP_MutexUnLock(&g_stSockInfoMutex);
        // The end of any socket's stretch wakes this, so the loop looks the entry up again; it may
        // be busy still, or deleted.
        g_busyCv.wait(lock, [seen] { return g_busyGeneration != seen; });
    }
}

uint32_t setHandshakeLimit(uint32_t socket, uint32_t seconds) {
    return withSocket(socket, [seconds](SockInfo& entry) {
        entry.handshakeLimitS = seconds;
        // A limit given by the connect counts from now, so connecting uses up part of it. With 0
        // the start is cleared, and the first handshake step sets it.
        entry.handshakeStartMs = seconds == 0 ? 0 : nowMs();
        return 0u;
    });
}

}  // namespace https_detail
