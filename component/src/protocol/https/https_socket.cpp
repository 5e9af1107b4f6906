// Socket wrappers: plain system calls for ordinary sockets, TLS for sockets registered in the TLS socket table.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <kelto_os_adapter.h>

#include "../http/http_internal.h"
#include "https_internal.h"

using https_detail::entryAt;
using https_detail::kSocketTableSize;
using https_detail::lockSockets;
using https_detail::unlockSockets;

namespace {

constexpr int kPeekSize = 1024;
constexpr uint32_t kUrlOptionMax = 1024;

// Until its tunnel is up, a proxy connection speaks in the clear.
bool inProxyPhase(uint16_t flag) {
    return (flag & QEN_HTTPS_E_SOCKET_PROXY) != 0 && (flag & QEN_HTTPS_E_SOCKET_PROXY_DONE) == 0;
}

// The socket's set: its own, else its host's, else the default; null when there is none (logged).
QEN_HTTPS_CTL_PARA_S* chooseSet(uint32_t socket) {
    QEN_HTTPS_CTL_PARA_S* set = nullptr;
    if (SSLSOC_GetHnd(socket, &set) == 0) {
        return set;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: sockfd:%d,need to get handle by URL\n", HTTP_FILE, __LINE__,
             static_cast<int>(socket));
    char* host = nullptr;
    if (SSLSOC_GetUrl(socket, &host) != 0 || host == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: sockfd:%d\n", HTTP_FILE, __LINE__, static_cast<int>(socket));
        return nullptr;
    }
    if (URLCTL_GetHndByUrl(host, &set) != 0) {
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: pszUrl:%s\n", HTTP_FILE, __LINE__, host);
        return nullptr;
    }
    return set;
}

// A copy of the socket's host (freed by the caller), or null.
char* hostCopy(uint32_t socket) {
    lockSockets();
    char* host = nullptr;
    char* copy = nullptr;
    if (SSLSOC_GetUrl(socket, &host) == 0 && host != nullptr) {
        copy = ZORP_StrDup(host);
    }
    unlockSockets();
    return copy;
}

// Makes the socket's TLS connection: SNI for a host name, the name check in verify mode 1, a session of the same
// set offered for resumption. 0 or QEN_HTTPS_ERR_NOT_FINAL.
uint32_t attachTls(uint32_t socket, QEN_HTTPS_CTL_PARA_S* set) {
    TAMSEC_SSL_S* ssl = TAMSEC_SSL_new(set->pstSslCtx);
    if (ssl == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSL_new fail\n", HTTP_FILE, __LINE__);
        return QEN_HTTPS_ERR_NOT_FINAL;
    }
    if (SSL_setSockId(ssl, static_cast<int>(socket)) != 1) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSL set socketid fail!!\n", HTTP_FILE, __LINE__);
        TAMSEC_SSL_free(ssl);
        return QEN_HTTPS_ERR_NOT_FINAL;
    }
    char* host = hostCopy(socket);
    if (host != nullptr) {
        if (HTTP_IsHostName(host) == 1) {
            SSL_setServerName(ssl, host);
        }
        if (set->ulVerifyMode == 1) {
            SSL_setVerifyName(ssl, host);
        }
        if (TAMSEC_SSL_SESSION_S* session = SSLSES_TakeSessionFor(host, set)) {
            SSL_setSession(ssl, session);
            SSL_sessionFree(session);
        }
        HTTP_Free(host);
    }
    if (SSLSOC_SetSsl(socket, ssl) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSLSOC_SetSsl fail!!\n", HTTP_FILE, __LINE__);
        TAMSEC_SSL_free(ssl);
        return QEN_HTTPS_ERR_NOT_FINAL;
    }
    return 0;
}

// Checks the server after a first completed handshake: SSL_OK or SSL_FAIL, and the session kept. True when the
// socket was accepted (the caller returns at once).
bool checkServer(uint32_t socket, TAMSEC_SSL_S* ssl) {
    QEN_HTTPS_CTL_PARA_S* set = chooseSet(socket);
    if (set == nullptr) {
        SSLSOC_SetFlag(socket, QEN_HTTPS_E_SOCKET_SSL_FAIL);
        return false;
    }
    void* userData = nullptr;
    SSLSOC_GetUserData(socket, &userData);
    if (set->ulVerifyMode == 1 && set->pfnVerify != nullptr) {
        X509_CERT_EXTENDED_S* peer = SSL_getPeerCertificate(ssl);
        if (peer == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSL connect fail becase certificate is absent!!\n", HTTP_FILE, __LINE__);
            SSLSOC_SetFlag(socket, QEN_HTTPS_E_SOCKET_SSL_FAIL);
            return false;
        }
        const uint32_t verdict = set->pfnVerify(peer->pstCert, userData);
        X509_freeCertExtended(peer);
        if (verdict != 0) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSL connect fail!!\n", HTTP_FILE, __LINE__);
            SSLSOC_SetFlag(socket, QEN_HTTPS_E_SOCKET_SSL_FAIL);
            return false;
        }
    }
    if (set->ulVerifyMode == 0) {
        HTTP_LOG(HTTP_LOG_EVENT, "[%s-%d]: sockfd:%d: the server's certificate is not verified (verify mode 0)\n",
                 HTTP_FILE, __LINE__, static_cast<int>(socket));
    }
    SSLSOC_SetFlag(socket, QEN_HTTPS_E_SOCKET_SSL_OK);
    TAMSEC_SSL_SESSION_S* session = SSL_getSession(ssl);
    if (session == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSL get Session error!!\n", HTTP_FILE, __LINE__);
        return false;
    }
    char* host = hostCopy(socket);
    SSLSES_SetSessionFor(host, set, session);
    HTTP_Free(host);
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: SSL connect success!! VerifyMode %d\n", HTTP_FILE, __LINE__,
             static_cast<int>(set->ulVerifyMode));
    return true;
}

enum class Handshake { Waiting, Failed, Completed };

// Takes the handshake as far as it goes without waiting (no lock held, the entry marked busy): it waits for the
// peer on the next pass, so that a slow or silent server holds up nobody else. Given up at the deadline.
Handshake stepHandshake(TAMSEC_SSL_S* ssl, uint64_t deadlineMs) {
    while (TAMSEC_SSL_state(ssl) != TAMSEC_SSL_ST_OK) {
        const int connected = TAMSEC_SSL_connect(ssl);
        if (connected > 0) {
            continue;
        }
        const int error = SSL_getError(ssl, connected);
        if (error == TAMSEC_SSL_ERROR_WANT_READ || error == TAMSEC_SSL_ERROR_WANT_WRITE) {
            if (https_detail::nowMs() < deadlineMs) {
                return Handshake::Waiting;
            }
            HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: SSL connect want read or write!!\n", HTTP_FILE, __LINE__);
        } else {
            HTTP_LOG(HTTP_LOG_EVENT, "SSL Connect failed. Error Code is %d", error);
        }
        char reason[256];
        SSL_errorText(SSL_getLastError(), reason, sizeof reason);
        HTTP_LOG(HTTP_LOG_ERR, "The last of SSL_connect error is %lu. And the certificate code is code %ld (%s)",
                 SSL_getLastError(), SSL_getVerifyResult(ssl), reason);
        return Handshake::Failed;
    }
    return Handshake::Completed;
}

void lowerCount(int* count, const char* bitName) {
    if (--*count == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:%s lRet change to 0\n", HTTP_FILE, __LINE__, bitName);
    }
}

// Hides readiness without application data and turns wanted directions around (lock held).
void adjustSets(int* count, ZORP_FD_SET_S* readSet, ZORP_FD_SET_S* writeSet, ZORP_FD_SET_S* errorSet,
                const ZORP_FD_SET_S& askedRead) {
    for (uint32_t i = 0; i < kSocketTableSize; ++i) {
        uint32_t s = 0;
        uint16_t flag = 0;
        TAMSEC_SSL_S* ssl = nullptr;
        if (!entryAt(i, &s, &flag, &ssl)) {
            continue;
        }
        const int fd = static_cast<int>(s);
        if ((flag & QEN_HTTPS_E_SOCKET_PENDING) != 0 && readSet != nullptr && ZORP_FD_ISSET(fd, &askedRead) &&
            !ZORP_FD_ISSET(fd, readSet)) {
            // Decrypted data waits in the connection: readable whatever the socket says.
            ZORP_FD_SET(fd, readSet);
            ++*count;
        }
        if (writeSet != nullptr && ZORP_FD_ISSET(fd, writeSet)) {
            if ((flag & QEN_HTTPS_E_SOCKET_W_WANT_R) != 0) {
                ZORP_FD_CLR(fd, writeSet);
                SSLSOC_DelFlag(s, QEN_HTTPS_E_SOCKET_W_WANT_R);
                lowerCount(count, "QEN_HTTPS_E_SOCKET_W_WANT_R");
            } else if ((flag & QEN_HTTPS_E_SOCKET_R_WANT_R) != 0) {
                ZORP_FD_CLR(fd, writeSet);
                SSLSOC_DelFlag(s, QEN_HTTPS_E_SOCKET_R_WANT_R);
                lowerCount(count, "QEN_HTTPS_E_SOCKET_R_WANT_R");
            } else if ((flag & QEN_HTTPS_E_SOCKET_R_WANT_W) != 0 && readSet != nullptr) {
                SSLSOC_DelFlag(s, QEN_HTTPS_E_SOCKET_R_WANT_W);
                ZORP_FD_CLR(fd, writeSet);
                ZORP_FD_SET(fd, readSet);
            }
        } else if (readSet != nullptr && ZORP_FD_ISSET(fd, readSet)) {
            if ((flag & QEN_HTTPS_E_SOCKET_R_WANT_W) != 0) {
                ZORP_FD_CLR(fd, readSet);
                SSLSOC_DelFlag(s, QEN_HTTPS_E_SOCKET_R_WANT_W);
                lowerCount(count, "QEN_HTTPS_E_SOCKET_R_WANT_W");
            } else if ((flag & QEN_HTTPS_E_SOCKET_W_WANT_W) != 0) {
                ZORP_FD_CLR(fd, readSet);
                SSLSOC_DelFlag(s, QEN_HTTPS_E_SOCKET_W_WANT_W);
                lowerCount(count, "QEN_HTTPS_E_SOCKET_W_WANT_W");
            } else if ((flag & QEN_HTTPS_E_SOCKET_W_WANT_R) != 0 && writeSet != nullptr) {
                SSLSOC_DelFlag(s, QEN_HTTPS_E_SOCKET_W_WANT_R);
                ZORP_FD_CLR(fd, readSet);
                ZORP_FD_SET(fd, writeSet);
            } else if (ssl != nullptr && (flag & QEN_HTTPS_E_SOCKET_SSL_OK) != 0) {
                // Only an established connection is peeked: a peek would otherwise start a handshake.
                char peek[kPeekSize];
                const int peeked = TAMSEC_SSL_peek(ssl, peek, kPeekSize);
                const int error = SSL_getError(ssl, peeked);
                if (error == TAMSEC_SSL_ERROR_WANT_READ) {
                    ZORP_FD_CLR(fd, readSet);
                    --*count;
                    SSLSOC_SetFlag(s, QEN_HTTPS_E_SOCKET_R_WANT_R);
                } else if (error == TAMSEC_SSL_ERROR_WANT_WRITE) {
                    ZORP_FD_CLR(fd, readSet);
                    lowerCount(count, "SSL_ERROR_WANT_WRITE");
                    SSLSOC_SetFlag(s, QEN_HTTPS_E_SOCKET_R_WANT_W);
                } else if (error != TAMSEC_SSL_ERROR_NONE && error != TAMSEC_SSL_ERROR_ZERO_RETURN &&
                           errorSet != nullptr) {
                    ZORP_FD_SET(fd, errorSet);
                    ++*count;
                }
            }
        }
    }
}

}  // namespace

extern "C" {

int HTTPS_Socket(int domain, int type, int protocol) {
    const int s = ZORP_Socket(domain, type, protocol);
    if (s >= ZORP_FD_SETSIZE) {
        // The wrappers' descriptor sets cannot hold it: refused rather than overflowing a set later.
        ZORP_CloseSocket(s);
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: socket %d above the descriptor sets\n", HTTP_FILE, __LINE__, s);
        errno = EMFILE;
        return -1;
    }
    return s;
}

int HTTPS_Connect(uint32_t socket, const struct sockaddr* address, socklen_t length) {
    return HTTPS_ConnectWithErr(socket, address, length, nullptr);
}

int HTTPS_ConnectWithErr(uint32_t socket, const struct sockaddr* address, socklen_t length, int* error) {
    const int result = ZORP_Connect(static_cast<int>(socket), address, length);
    if (error != nullptr && result != 0) {
        *error = ZORP_GetLastSocketErr();
        // A socket that does not block answers a connect under way so: that is no failure.
        if (*error == EINPROGRESS) {
            HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: connect in progress\n", HTTP_FILE, __LINE__);
        } else {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: ZORP_Connect failed,lRet = %d,errno=%d!!\n", HTTP_FILE, __LINE__, result,
                     *error);
        }
    }
    if (SSLSOC_IsSslSocket(socket) == 0) {
        HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: sockfd:%d\n", HTTP_FILE, __LINE__, static_cast<int>(socket));
        return result;
    }
    QEN_HTTPS_CTL_PARA_S* set = chooseSet(socket);
    if (set == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: pstCtlPara is Null\n", HTTP_FILE, __LINE__);
        return static_cast<int>(QEN_HTTPS_ERR_NOT_FINAL);
    }
    if (set->pstSslCtx == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SslCtx is null \n", HTTP_FILE, __LINE__);
        return static_cast<int>(QEN_HTTPS_ERR_NOT_FINAL);
    }
    if (attachTls(socket, set) != 0) {
        return static_cast<int>(QEN_HTTPS_ERR_NOT_FINAL);
    }
    return result;
}

int HTTPS_Select(int count, ZORP_FD_SET_S* readSet, ZORP_FD_SET_S* writeSet, ZORP_FD_SET_S* errorSet,
                 struct timeval* timeout) {
    if (https_detail::socketTableReady()) {
        for (uint32_t i = 0; i < kSocketTableSize; ++i) {
            lockSockets();
            uint32_t s = 0;
            uint16_t flag = 0;
            TAMSEC_SSL_S* ssl = nullptr;
            // Only first handshakes: an established connection's TLS records are the reads' and writes' business.
            if (!entryAt(i, &s, &flag, &ssl) || (flag & QEN_HTTPS_E_SOCKET_SSL) == 0 || inProxyPhase(flag) ||
                (flag & (QEN_HTTPS_E_SOCKET_SSL_FAIL | QEN_HTTPS_E_SOCKET_SSL_OK)) != 0 || ssl == nullptr) {
                unlockSockets();
                continue;
            }
            const uint64_t deadline = https_detail::takeForHandshake(i);
            unlockSockets();
            const Handshake outcome = stepHandshake(ssl, deadline);
            // The server check runs under the table lock again, as every other use of the connection.
            https_detail::giveBack(i);
            if (outcome == Handshake::Failed) {
                SSLSOC_SetFlag(s, QEN_HTTPS_E_SOCKET_SSL_FAIL);
            } else if (outcome == Handshake::Completed) {
                lockSockets();
                const bool accepted = checkServer(s, ssl);
                unlockSockets();
                if (accepted) {
                    return 0;
                }
            }
        }
    }
    ZORP_FD_SET_S askedRead{};
    if (readSet != nullptr) {
        askedRead = *readSet;
    }
    int ready = ZORP_Select(count, readSet, writeSet, errorSet, timeout);
    if (ready < 0 || !https_detail::socketTableReady()) {
        return ready;
    }
    lockSockets();
    adjustSets(&ready, readSet, writeSet, errorSet, askedRead);
    unlockSockets();
    return ready;
}

int HTTPS_Read(uint32_t socket, void* buffer, uint32_t length, int flags, int* sslError) {
    if (SSLSOC_IsSslSocket(socket) == 0) {
        return static_cast<int>(ZORP_Recv(static_cast<int>(socket), buffer, length, flags));
    }
    uint16_t flag = 0;
    if (SSLSOC_GetFlag(socket, &flag) != 0) {
        return -1;
    }
    if (inProxyPhase(flag)) {
        return static_cast<int>(ZORP_Recv(static_cast<int>(socket), buffer, length, flags));
    }
    https_detail::lockSocketIdle(socket);
    TAMSEC_SSL_S* ssl = nullptr;
    if (SSLSOC_GetSsl(socket, &ssl) != 0 || ssl == nullptr || buffer == nullptr) {
        unlockSockets();
        return -1;
    }
    const int count = TAMSEC_SSL_read(ssl, buffer, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length));
    const int error = SSL_getError(ssl, count);
    if (sslError != nullptr) {
        *sslError = error;
    }
    int result = count;
    if (error == TAMSEC_SSL_ERROR_ZERO_RETURN || error == TAMSEC_SSL_ERROR_WANT_READ ||
        error == TAMSEC_SSL_ERROR_WANT_WRITE) {
        result = 0; // the peer's close alert, or no application data yet
    } else if (error != TAMSEC_SSL_ERROR_NONE) {
        // Every other outcome is a failure, whether or not the TLS library queued a reason: taken for a close it
        // would end a body that has no length as if it were complete.
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSL_read error(err=%d)(errlast=%lu)!!\n", HTTP_FILE, __LINE__, error,
                 SSL_getLastError());
        result = -1;
    } else {
        char peek[kPeekSize];
        const uint32_t updated = TAMSEC_SSL_peek(ssl, peek, kPeekSize) > 0
                                     ? SSLSOC_SetFlag(socket, QEN_HTTPS_E_SOCKET_PENDING)
                                     : SSLSOC_DelFlag(socket, QEN_HTTPS_E_SOCKET_PENDING);
        if (updated != 0) {
            result = -1;
        }
    }
    unlockSockets();
    return result;
}

int HTTPS_Write(uint32_t socket, const void* data, uint32_t length, int flags) {
    if (SSLSOC_IsSslSocket(socket) == 0) {
        return static_cast<int>(ZORP_Send(static_cast<int>(socket), data, length, flags));
    }
    uint16_t flag = 0;
    if (SSLSOC_GetFlag(socket, &flag) != 0) {
        return -1;
    }
    if (inProxyPhase(flag)) {
        return static_cast<int>(ZORP_Send(static_cast<int>(socket), data, length, flags));
    }
    https_detail::lockSocketIdle(socket);
    TAMSEC_SSL_S* ssl = nullptr;
    if (SSLSOC_GetSsl(socket, &ssl) != 0 || ssl == nullptr || data == nullptr) {
        unlockSockets();
        return -1;
    }
    const int count = TAMSEC_SSL_write(ssl, data, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length));
    const int error = SSL_getError(ssl, count);
    unlockSockets();
    switch (error) {
    case TAMSEC_SSL_ERROR_NONE:
        return count;
    case TAMSEC_SSL_ERROR_WANT_WRITE:
        SSLSOC_SetFlag(socket, QEN_HTTPS_E_SOCKET_W_WANT_W);
        return 0;
    case TAMSEC_SSL_ERROR_WANT_READ:
        return SSLSOC_SetFlag(socket, QEN_HTTPS_E_SOCKET_W_WANT_R) == 0 ? 0 : -1;
    default:
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: SSL_write error(err=%d)!!\n", HTTP_FILE, __LINE__, error);
        return -1;
    }
}

int HTTPS_Close(uint32_t socket) {
    if (SSLSOC_IsSslSocket(socket) == 1) {
        https_detail::lockSocketIdle(socket);
        TAMSEC_SSL_S* ssl = nullptr;
        if (SSLSOC_GetSsl(socket, &ssl) == 0) {
            if (ssl != nullptr) {
                TAMSEC_SSL_shutdown(ssl);
            }
            unlockSockets();
            SSLSOC_DelSocket(socket);
        } else {
            unlockSockets();
        }
    }
    return ZORP_CloseSocket(static_cast<int>(socket));
}

int HTTPS_GetSockOpt(uint32_t socket, int level, uint32_t name, void* value, socklen_t* length) {
    if (level != QEN_HTTPS_SOL || name < QEN_HTTPS_SO_URL || name > QEN_HTTPS_SO_SSL_FAIL ||
        name == QEN_HTTPS_SO_SSL) {
        return ZORP_GetSockOpt(static_cast<int>(socket), level, static_cast<int>(name), value, length);
    }
    if (value == nullptr || length == nullptr) {
        return -1;
    }
    if (name == QEN_HTTPS_SO_URL) {
        lockSockets();
        char* host = nullptr;
        int result = -1;
        if (SSLSOC_GetUrl(socket, &host) == 0 && host != nullptr && std::strlen(host) <= *length) {
            const size_t hostLength = std::strlen(host);
            std::memcpy(value, host, hostLength);
            *length = static_cast<socklen_t>(hostLength);
            result = 0;
        }
        unlockSockets();
        return result;
    }
    if (name == QEN_HTTPS_SO_USERDATA) {
        void* userData = nullptr;
        if (*length < sizeof userData || SSLSOC_GetUserData(socket, &userData) != 0) {
            return -1;
        }
        std::memcpy(value, &userData, sizeof userData);
        *length = sizeof userData;
        return 0;
    }
    static const uint16_t bits[] = {QEN_HTTPS_E_SOCKET_PROXY, QEN_HTTPS_E_SOCKET_PROXY_DONE,
                                    QEN_HTTPS_E_SOCKET_SSL_OK, QEN_HTTPS_E_SOCKET_SSL_FAIL};
    uint16_t flag = 0;
    if (*length < sizeof(int32_t) || SSLSOC_GetFlag(socket, &flag) != 0) {
        return -1;
    }
    const int32_t set = (flag & bits[name - QEN_HTTPS_SO_PROXY]) != 0 ? 1 : 0;
    std::memcpy(value, &set, sizeof set);
    *length = sizeof set;
    return 0;
}

int HTTPS_SetSockOpt(uint32_t socket, int level, uint32_t name, const void* value, socklen_t length) {
    if (length < 2 || length > kUrlOptionMax) {
        return -1;
    }
    if (level != QEN_HTTPS_SOL || name < QEN_HTTPS_SO_URL || name > QEN_HTTPS_SO_SSL_FAIL) {
        return ZORP_SetSockOpt(static_cast<int>(socket), level, static_cast<int>(name), value, length);
    }
    if (name == QEN_HTTPS_SO_USERDATA) {
        return SSLSOC_SetUserData(socket, const_cast<void*>(value)) == 0 ? 0 : -1;
    }
    if (value == nullptr) {
        return -1;
    }
    if (name == QEN_HTTPS_SO_URL) {
        char url[kUrlOptionMax];
        std::memcpy(url, value, length - 1);
        url[length - 1] = '\0';
        return SSLSOC_SetUrl(socket, url) == 0 ? 0 : -1;
    }
    static const uint16_t bits[] = {QEN_HTTPS_E_SOCKET_SSL, QEN_HTTPS_E_SOCKET_PROXY, QEN_HTTPS_E_SOCKET_PROXY_DONE,
                                    QEN_HTTPS_E_SOCKET_SSL_OK, QEN_HTTPS_E_SOCKET_SSL_FAIL};
    int32_t on = 0;
    std::memcpy(&on, value, length < sizeof on ? length : sizeof on);
    if (on != 1) {
        return 0;
    }
    return SSLSOC_SetFlag(socket, bits[name - QEN_HTTPS_SO_SSL]) == 0 ? 0 : -1;
}

}  // extern "C"
