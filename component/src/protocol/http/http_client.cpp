// The session engine: turns the TCP client's events into HTTP behaviour for one session. It writes request heads
// and proxy CONNECT requests, parses responses in the session's 4096-byte receive buffer, answers authentication
// challenges, follows redirects, decodes chunked bodies, fills a registered buffer, re-sends or reconnects when
// that is due, and raises the client states through the session's callback. Everything runs on the TCP thread
// except the reconnection, which has a short-lived thread of its own.
#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "http_internal.h"
#include "httpframing/http_framing.h"
#include "qen_https.h"

namespace {

// Raise uses the state value itself as the index, so the order here must follow the QEN_HTTP_*
// states, and a new state needs its name in the matching place.
const char* const kStateNames[] = {"CONNECT_SUCCESS", "CONNECT_FAIL",    "SEND_SUCCESS",
                                   "AUTHEN_NEEDACCOUNT", "AUTHEN_UNAUTHOR", "AUTHEN_PROXYNEEDACCOUNT",
                                   "AUTHEN_PROXYUNAUTHOR", "NEED_BUF",      "BUF_FULL",
                                   "RCV_DOING",       "RCV_COMPLETE",    "RCV_FAIL",
                                   "INTERRUPT",       "PROCESS_FAIL",    "DISCONNECT",
                                   "STOP_SESSION"};

// Ways the body processing of one read may end.
enum class Flow { Done, Wait };

// The callback may stop the session and release its record. A caller that goes on afterwards saves
// the handle first and compares Alive(handle) with its session pointer before touching the record
// again.
void Raise(HTTP_CLIENT_MODULE_S* session, uint32_t state)
{
    HTTP_STAT(HTTP_CALLBACK_PROC_NUM);
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: httphandle = %x ses %d callback = 0x%x , %s\n", HTTP_FILE, __LINE__,
             session->ulHandle, session->ulSes, state, kStateNames[state]);
    session->pfnCallback(session->ulHandle, session->pvUserData, state);
}

// The session behind handle, still alive after a callback (the callback may have stopped it).
HTTP_CLIENT_MODULE_S* Alive(uint32_t handle)
{
    void* record = nullptr;
    // The lookup goes through the handle and not through the record, which may already be gone.
    if (HTTPINST_GetValidHandle(handle, &record, HTTP_CLIENT_MAGIC) != QEN_HTTP_OK) {
        return nullptr;
    }
    return static_cast<HTTP_CLIENT_MODULE_S*>(record);
}

// Both bits are masked out and compared with the first alone: true while a TLS connection through
// a proxy is wanted and the tunnel is not up yet. Until then the engine speaks plain HTTP with the
// proxy, and SendConnect supplies the request.
bool TunnelPending(const HTTP_CLIENT_MODULE_S* session)
{
    return (session->ulHttpsState & (HTTP_STATE_TLS_PROXY | HTTP_STATE_TUNNEL_UP)) == HTTP_STATE_TLS_PROXY;
}

// Gives 0 without a response. CLIENT_SendHeader also sets the stored code to 0, so an old 401 or
// 407 no longer counts once the next request is written.
int64_t RecordedStatus(const HTTP_CLIENT_MODULE_S* session)
{
    return session->pstResponse != nullptr ? session->pstResponse->lStatusCode : 0;
}

// The result is never null, so it can go straight into strcmp and HTTP_ReadHeader.
const char* Method(const HTTP_CLIENT_MODULE_S* session)
{
    return session->pstSetRequest != nullptr && session->pstSetRequest->pszMethod != nullptr
               ? session->pstSetRequest->pszMethod
               : "";
}

bool IsHead(const HTTP_CLIENT_MODULE_S* session)
{
    return strcmp(Method(session), "HEAD") == 0;
}

// HeadReceived raises these counts when an answer was built, and Authorize passes them on with the
// next challenge. They return to 0 when an exchange completes or a redirect begins, so that
// earlier attempts do not count against a new one.
void ResetChallenges(HTTP_CLIENT_MODULE_S* session)
{
    session->ulCredSendTimes = 0;
    session->ulProxyCredSendTimes = 0;
}

// Setting lRecvStatus to 0 makes the next read start with a new head at offset 0. The parsed
// response, bChunked and lAuthorStatus are left alone; callers that end an exchange set
// lAuthorStatus themselves.
void ResetReceive(HTTP_CLIENT_MODULE_S* session)
{
    session->ulBodyCopyLen = 0;
    session->ulRecvStartPointer = 0;
    session->ulRecvEndPointer = 0;
    session->lRecvStatus = 0;
    session->bUntilClose = 0;
    session->bBodyCut = 0;
}

// A final 2xx answer (not 204) to a request other than HEAD, with neither Content-Length nor chunks, and not a
// proxy's tunnel answer: its body ends where the server closes the connection.
bool BodyUntilClose(const HTTP_CLIENT_MODULE_S* session)
{
    const LIBSTR_HTTP_PACKET_S* response = session->pstResponse;
    return response != nullptr && response->pucBody == nullptr && response->bChunked == 0 &&
           session->lAuthorStatus == 2 && !IsHead(session) && !TunnelPending(session) &&
           response->lStatusCode >= 200 && response->lStatusCode < 300 && response->lStatusCode != 204;
}

// Appends formatted text to the head buffer: false when it does not fit.
bool Append(HTTP_SEND_BUF_S* buffer, uint32_t* length, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool Append(HTTP_SEND_BUF_S* buffer, uint32_t* length, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const uint32_t room = buffer->ulSize - *length;
    int count = vsnprintf(buffer->pcData + *length, room, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length without the terminator, so a count equal to room is already
    // cut: with room 10, a text of 10 characters would keep just 9. *length then stays put, and
    // the text counts as not appended.
    if (count < 0 || static_cast<uint32_t>(count) >= room) {
        return false;
    }
    *length += static_cast<uint32_t>(count);
    return true;
}

// Writes the unsent part of the head buffer once.
uint32_t WriteHead(HTTP_CLIENT_MODULE_S* session)
{
    HTTP_SEND_BUF_S* buffer = session->pstSendBuf;
    uint32_t written = 0;
    uint32_t result = HTTP_TcpCltSend(session->ulSes, buffer, &written);
    if (result == QEN_HTTP_OK) {
        buffer->ulSent += written;
    }
    return result;
}

// The CONNECT request uses the same buffer as ordinary request heads. Nothing of the session's
// send state changes until the whole text has fitted.
void SendConnect(HTTP_CLIENT_MODULE_S* session)
{
    HTTP_SEND_BUF_S* buffer = session->pstSendBuf;
    uint32_t length = 0;
    const char* format = session->bIPv6 != 0
                             ? "CONNECT [%s]:%d HTTP/1.0\r\nHost: %s\r\nContent-Length: 0\r\n"
                               "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n"
                             : "CONNECT %s:%d HTTP/1.0\r\nHost: %s\r\nContent-Length: 0\r\n"
                               "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n";
    if (session->pszHost == nullptr || buffer == nullptr || buffer->pcData == nullptr) {
        return;
    }
    bool ok = Append(buffer, &length, format, session->pszHost, session->usPort, session->pszHost);
    if (ok && session->pszProxyAuthor != nullptr) {
        ok = Append(buffer, &length, "%s", session->pszProxyAuthor);
    }
    if (!ok || !Append(buffer, &length, "\r\n")) {
        return;
    }
    // The proxy's answer is to be parsed from the start of the receive buffer, so leftovers of an
    // earlier answer are given up here.
    session->ulRecvStartPointer = 0;
    session->ulRecvEndPointer = 0;
    buffer->ulLen = length;
    buffer->ulSent = 0;
    // Marks the buffer as holding a CONNECT. OnWritable then raises no SEND_SUCCESS for a request
    // the caller never made; CLIENT_SendHeader clears the mark.
    session->bConnectWritten = 1;
    if (WriteHead(session) == QEN_HTTP_OK) {
        session->ulSendPackets++;
    }
}

// Keeps body bytes: in the registered buffer, else in the chunk buffer. False when bytes were lost or refused.
bool KeepBody(HTTP_CLIENT_MODULE_S* session, const uint8_t* data, uint32_t length)
{
    if (length == 0) {
        return true;
    }
    const uint32_t handle = session->ulHandle;
    if (session->pstRegBuf != nullptr) {
        // The body of a 401 answer is not put into the caller's buffer. It still counts as kept,
        // so that the callers go on following its length or its chunks to the end.
        if (RecordedStatus(session) == 401) {
            return true;
        }
        // The target is read again on each turn because the BUF_FULL callback may register another
        // buffer or rewind this one. With ulSize 100, ulWritePos 90 and 25 bytes to keep, 10 are
        // copied, BUF_FULL is raised and 15 remain. If the callback made no room, the loop ends
        // and those 15 are reported as dropped.
        while (length != 0) {
            QEN_HTTP_BUF_S* target = session->pstRegBuf;
            if (target == nullptr || target->ulSize == 0 || target->pcData == nullptr ||
                target->ulWritePos > target->ulSize) {
                break;
            }
            uint32_t room = target->ulSize - target->ulWritePos;
            if (length <= room) {
                memcpy(target->pcData + target->ulWritePos, data, length);
                target->ulWritePos += length;
                return true;
            }
            if (room == 0) {
                break;
            }
            memcpy(target->pcData + target->ulWritePos, data, room);
            target->ulWritePos += room;
            data += room;
            length -= room;
            Raise(session, QEN_HTTP_BUF_FULL);
            if (Alive(handle) != session) {
                return false;
            }
        }
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: %u body bytes dropped at the registered buffer\n", HTTP_FILE, __LINE__,
                 length);
        Raise(session, QEN_HTTP_PROCESS_FAIL);
        return false;
    }
    if (session->pucChunkBuf == nullptr || length > HTTP_CHUNK_BUF_LEN) {
        return false;
    }
    // The chunk buffer starts over when the next piece does not fit, and bBodyCut records that its
    // content is no longer the whole body. The length check above guarantees that one piece fits
    // into the emptied buffer.
    if (session->ulChunkLen + length > HTTP_CHUNK_BUF_LEN) {
        session->ulChunkLen = 0;
        session->bBodyCut = 1;
    }
    memcpy(session->pucChunkBuf + session->ulChunkLen, data, length);
    session->ulChunkLen += length;
    return true;
}

void Resend(HTTP_CLIENT_MODULE_S* session);
Flow Body(HTTP_CLIENT_MODULE_S* session);
void OnData(HTTP_CLIENT_MODULE_S* session);

// The chunked body of the current read, decoded behind the head.
void ChunkedBody(HTTP_CLIENT_MODULE_S* session)
{
    const uint32_t handle = session->ulHandle;
    // Without a registered buffer the decoded bytes need a place of their own. The buffer is
    // allocated once and stays with the session for the following reads.
    if (session->pstRegBuf == nullptr && session->pucChunkBuf == nullptr) {
        session->pucChunkBuf = static_cast<uint8_t*>(ZORP_MemMallocS(HTTP_CHUNK_BUF_LEN, 0, __LINE__, HTTP_FILE));
        if (session->pucChunkBuf == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: malloc buffer error\n", HTTP_FILE, __LINE__);
            Raise(session, QEN_HTTP_PROCESS_FAIL);
            return;
        }
    }
    // The head stays at the front of the receive buffer, and chunk data is read in behind it. An
    // end pointer equal to headLength means that no undecoded byte is waiting.
    const uint32_t headLength = static_cast<uint32_t>(session->pstResponse->ulHeaderLen);
    if (session->ulRecvEndPointer < headLength) {
        session->ulRecvEndPointer = headLength;
        return;
    }
    uint8_t* base = session->pucRecvBuf + headLength;
    const uint32_t available = session->ulRecvEndPointer - headLength;
    uint32_t cursor = 0;
    // Keeps the bytes from cursor on for the next read.
    auto keepRest = [&]() {
        // With a head of 200 bytes, 50 available and cursor at 47, the last 3 bytes move to offset
        // 200 and the end becomes 203, so the next read continues right behind them. The ranges
        // may overlap, hence memmove.
        const uint32_t rest = available - cursor;
        if (rest != 0 && cursor != 0) {
            memmove(base, base + cursor, rest);
        }
        session->ulRecvEndPointer = headLength + rest;
    };
    auto malformed = [&](const char* why) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:%s\n", HTTP_FILE, __LINE__, why);
        session->ulRecvEndPointer = headLength;
        session->lChunkRemain = 0;
        // All state is put back before the callback runs, because the session may be gone when
        // Raise returns.
        ResetReceive(session);
        session->lAuthorStatus = 0;
        Raise(session, QEN_HTTP_PROCESS_FAIL);
    };

    // lChunkRemain counts the missing data of the current chunk plus the 2 bytes of its line end.
    // A chunk of 10 bytes of which 4 have come leaves 8.
    int32_t remain = session->lChunkRemain;
    if (remain > 0) {
        const uint32_t r = static_cast<uint32_t>(remain);
        // Here just the line end is outstanding, or its second byte. It is skipped and never
        // handed on as body; if one of two bytes came, 1 remains for the next read.
        if (r <= 2u) {
            if (available < r) {
                session->lChunkRemain = static_cast<int32_t>(r - available);
                session->ulRecvEndPointer = headLength;
                return;
            }
            cursor = r;
        } else if (r > available) {
            // The limit r - 2 keeps a line end out of the body. With r 8 and 7 bytes available, 6
            // are data and the seventh belongs to the line end, so 1 remains.
            const uint32_t data = r - 2u < available ? r - 2u : available;
            if (!KeepBody(session, base, data)) {
                if (Alive(handle) == session) {
                    Raise(session, QEN_HTTP_PROCESS_FAIL);
                }
                return;
            }
            session->lChunkRemain = static_cast<int32_t>(r - available);
            session->ulRecvEndPointer = headLength;
            Raise(session, QEN_HTTP_RCV_DOING);
            return;
        } else {
            // The chunk ends within this read. With r 8 and 20 bytes available, 6 are kept and
            // cursor moves to 8, where the next size line starts.
            if (!KeepBody(session, base, r - 2u)) {
                return;
            }
            cursor = r;
        }
        session->lChunkRemain = 0;
    }
    // Each turn handles one chunk that lies entirely in the buffer. The loop is left when the
    // bytes run out, when a size line or a chunk is incomplete, at the zero chunk, or on an error.
    for (;;) {
        const uint32_t left = available - cursor;
        if (left == 0) {
            session->ulRecvEndPointer = headLength;
            return;
        }
        uint32_t size = 0;
        uint32_t lineLength = 0;
        switch (httpframing::ReadChunkSizeLine(base + cursor, left, &size, &lineLength)) {
        case httpframing::ChunkLine::kOk:
            break;
        case httpframing::ChunkLine::kMore:
            keepRest();
            return;
        case httpframing::ChunkLine::kLong:
            malformed("chunk size line is too long");
            return;
        case httpframing::ChunkLine::kEndless:
            malformed("chunk size line without its end");
            return;
        case httpframing::ChunkLine::kNotHex:
            malformed("chunksize is not hexadecimal");
            return;
        default:
            malformed("chunksize is too large");
            return;
        }
        // The zero chunk ends the body. If lAuthorStatus is 1 the request is about to be repeated,
        // so the caller hears of no completion and Resend takes over; otherwise RCV_COMPLETE is
        // raised.
        if (size == 0) {
            session->ulRecvEndPointer = headLength;
            session->ulRecvPackets++;
            const int32_t author = session->lAuthorStatus;
            if (author != 1) {
                Raise(session, QEN_HTTP_RCV_COMPLETE);
                if (Alive(handle) != session) {
                    return;
                }
            }
            memset(session->pucRecvBuf + headLength, 0, session->ulRecvBufLen - headLength);
            ResetReceive(session);
            ResetChallenges(session);
            // The status is read afresh instead of using the saved value, since the callback may
            // have changed it.
            if (session->lAuthorStatus == 2) {
                session->lAuthorStatus = 0;
            } else if (session->lAuthorStatus == 1) {
                Resend(session);
            }
            return;
        }
        cursor += lineLength;
        const uint32_t data = available - cursor;
        // With size 10, 4 arrived bytes leave 8 outstanding. Exactly 12 leave 0, and the next read
        // begins with a size line. A cut size line is kept by keepRest instead, because it can be
        // parsed only as a whole.
        if (data <= size + 2u) {
            if (!KeepBody(session, base + cursor, data < size ? data : size)) {
                return;
            }
            session->lChunkRemain = static_cast<int32_t>(size + 2u - data);
            session->ulRecvEndPointer = headLength;
            Raise(session, QEN_HTTP_RCV_DOING);
            return;
        }
        if (!KeepBody(session, base + cursor, size)) {
            return;
        }
        // Steps over the data and its line end: for a chunk of 5 bytes cursor advances by 7 to the
        // next size line.
        cursor += size + 2u;
    }
}

// Body processing of one read: complete, re-send, or wait for more.
Flow Body(HTTP_CLIENT_MODULE_S* session)
{
    if (session->bChunked != 0) {
        ChunkedBody(session);
        return Flow::Done;
    }
    const uint32_t handle = session->ulHandle;
    LIBSTR_HTTP_PACKET_S* response = session->pstResponse;
    // An answer to HEAD has no body even when it announces a Content-Length, so it is complete
    // with its head.
    if (IsHead(session) && session->lAuthorStatus == 2) {
        session->ulRecvPackets++;
        // The status is cleared before the callback, so that a request started inside it is not
        // overwritten by this exchange afterwards.
        session->lAuthorStatus = 0;
        Raise(session, QEN_HTTP_RCV_COMPLETE);
        if (Alive(handle) != session) {
            return Flow::Done;
        }
        ResetChallenges(session);
        ResetReceive(session);
        return Flow::Done;
    }
    if (session->bUntilClose != 0 || BodyUntilClose(session)) {
        // Everything up to the close is body: the bytes of this read are kept, the close completes it.
        session->bUntilClose = 1;
        session->ulRecvStartPointer = session->ulRecvEndPointer;
        // Status 1 marks a body under way: with a registered buffer, OnReadable sends the
        // following reads straight into it.
        session->lRecvStatus = 1;
        return Flow::Wait;
    }
    // Bytes since the start pointer are those not yet counted. The comparison keeps the unsigned
    // difference from wrapping when the start lies behind the end.
    const uint64_t arrived = session->ulRecvEndPointer >= session->ulRecvStartPointer
                                 ? session->ulRecvEndPointer - session->ulRecvStartPointer
                                 : 0u;
    // With a Content-Length of 1000, 400 counted earlier and 300 new bytes, 700 are counted and
    // the engine waits. Another 300 complete the body; whatever exceeds the announced length is
    // not counted.
    const uint64_t counted = response->ulBodyLen + arrived;
    if (counted < response->ulContentLength) {
        // The length announced for HEAD never arrives, so waiting for it would block the repeated
        // request.
        if (IsHead(session) && session->lAuthorStatus == 1) {
            Resend(session);
            if (Alive(handle) == session) {
                ResetReceive(session);
            }
            return Flow::Done;
        }
        response->ulBodyLen = counted;
        session->ulRecvStartPointer = session->ulRecvEndPointer;
        return Flow::Wait;
    }
    response->ulBodyLen = response->ulContentLength;
    session->ulRecvPackets++;
    if (session->lAuthorStatus == 2) {
        session->lAuthorStatus = 0;
        // This was the proxy's answer to CONNECT, which the caller did not send, so no
        // RCV_COMPLETE is raised. With TUNNEL_UP set, TunnelPending is false from here on.
        if (TunnelPending(session)) {
            session->ulHttpsState |= HTTP_STATE_TUNNEL_UP;
            int socket = -1;
            HTTP_TCPGetSocket(session->ulSes, &socket);
            const int32_t on = 1;
            if (socket < 0 || HTTPS_SetSockOpt(static_cast<uint32_t>(socket), QEN_HTTPS_SOL,
                                               QEN_HTTPS_SO_PROXY_DONE, &on, sizeof on) != 0) {
                HTTP_LOG(HTTP_LOG_ERR, "\n[%s-%d]:SetSockOpt error\n ", HTTP_FILE, __LINE__);
            }
            // What the TLS connection brings next is a new response (or TLS's own records after the handshake),
            // not more of the proxy's answer.
            ResetReceive(session);
            return Flow::Done;
        }
        Raise(session, QEN_HTTP_RCV_COMPLETE);
        if (Alive(handle) != session) {
            return Flow::Done;
        }
        ResetChallenges(session);
    } else if (session->lAuthorStatus == 0) {
        // Authentication was given up or the response failed: nothing is re-sent.
    } else if (session->ulRedirectTimes != 0) {
        // A followed redirect needs a new connection. lAuthorStatus stays 1 across this close,
        // which is how OnClose knows that it must start a reconnection instead of reporting an
        // interrupt.
        Raise(session, QEN_HTTP_RCV_COMPLETE);
        if (Alive(handle) != session) {
            return Flow::Done;
        }
        ResetChallenges(session);
        (void)HTTP_TcpCltClose(session->ulSes, handle);
    } else {
        Resend(session);
        if (Alive(handle) != session) {
            return Flow::Done;
        }
    }
    ResetReceive(session);
    return Flow::Done;
}

// The first response header called name, or "" (also for one of 256 characters or more).
void ResponseHeader(HTTP_CLIENT_MODULE_S* session, const char* name, char* value, uint32_t size)
{
    value[0] = '\0';
    if (QEN_HTTP_ClientGetHeader(session->ulHandle, name, 0, value, size) != QEN_HTTP_OK) {
        value[0] = '\0';
    }
}

void Resend(HTTP_CLIENT_MODULE_S* session)
{
    char connection[256];
    char proxyConnection[256];
    ResponseHeader(session, "Connection", connection, sizeof connection);
    ResponseHeader(session, "Proxy-Connection", proxyConnection, sizeof proxyConnection);
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: clientResend Connection [%s] Proxy-Connection [%s] ", HTTP_FILE, __LINE__,
             connection, proxyConnection);
    const int64_t status = RecordedStatus(session);
    // A missing header reads as "". A 401 is therefore repeated on this connection unless the
    // server says close, while a 407 is repeated only if one of the two headers says Keep-Alive.
    // In the other cases lAuthorStatus remains 1 and OnClose reconnects when the peer closes.
    const bool again = (status == 401 && strncasecmp(connection, "close", 5) != 0) ||
                       (status == 407 && (strncasecmp(proxyConnection, "Keep-Alive", 10) == 0 ||
                                          strncasecmp(connection, "Keep-Alive", 10) == 0));
    if (!again) {
        return;
    }
    // The challenge came in answer to CONNECT, so CONNECT is repeated; the caller's own request
    // waits until the tunnel is up.
    if (TunnelPending(session)) {
        SendConnect(session);
        return;
    }
    // The request goes again whole: the first attempt's writes are never confirmed, the new head stands for them.
    session->ulSendsPending = 0;
    if (QEN_HTTP_ClientSendHead(session->ulHandle) != QEN_HTTP_OK) {
        Raise(session, QEN_HTTP_INTERRUPT);
    }
}

// Runs the authorization step for the parsed head: one of the HTTP_AUTHOR_* results or an error code.
uint32_t Authorize(HTTP_CLIENT_MODULE_S* session)
{
    const LIBSTR_HTTP_PACKET_S* response = session->pstResponse;
    // proxy implies a proxy credential, which is why that branch uses credential without a test
    // while the other one allows for null.
    const bool proxy = response->lStatusCode == 407 && session->pstProxyCred != nullptr;
    HTTP_CREDENTIAL_S* credential = proxy ? session->pstProxyCred : session->pstServerCred;
    char* password = nullptr;
    if (credential != nullptr) {
        // The password exists in plain form for this one computation and is wiped right after it,
        // whatever the result.
        uint32_t decoded = HTTP_CredentialGetPassword(credential, &password);
        if (decoded != QEN_HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:Decrypt failed ret: %d\r\n", HTTP_FILE, __LINE__, decoded);
            return QEN_HTTP_ERR_PARA;
        }
    }
    const char* body = session->ulBodyCopyLen != 0 ? reinterpret_cast<const char*>(session->pucBodyCopy) : nullptr;
    uint32_t result = 0;
    if (proxy) {
        // A Digest response covers the request method. For a tunnel the challenged request is
        // CONNECT, so using the caller's method would give a response the proxy rejects.
        const char* method =
            (session->ulHttpsState & HTTP_STATE_TLS_PROXY) != 0 ? "CONNECT" : Method(session);
        result = HTTPAuthor_ClientAuthor(response, session->ulProxyCredSendTimes, credential->pszUserName, password,
                                         session->pszPath, &session->pszProxyAuthor, method, body,
                                         session->ulCredMode, session->pszPresetAuthor);
    } else {
        result = HTTPAuthor_ClientAuthor(response, session->ulCredSendTimes,
                                         credential != nullptr ? credential->pszUserName : nullptr, password,
                                         session->pszPath, &session->pszAuthor, Method(session), body,
                                         session->ulCredMode, session->pszPresetAuthor);
    }
    HTTP_WipeFree(password);
    (void)kelto_memset_s(session->pucBodyCopy, session->ulBodyCopySize, 0, session->ulBodyCopySize);
    return result;
}

// The URL of the session's current request, from what its request line (or the last redirect) set.
std::string RequestBase(const HTTP_CLIENT_MODULE_S* session)
{
    const std::string host = session->pszHost != nullptr ? session->pszHost : "";
    const bool literal6 = host.find(':') != std::string::npos;
    return std::string((session->ulHttpsState & HTTP_STATE_TLS) != 0 ? "https://" : "http://") +
           (literal6 ? "[" + host + "]" : host) + ":" + std::to_string(session->usPort) +
           (session->pszPath != nullptr ? session->pszPath : "/");
}

// Follows the Location of a redirect, relative ones resolved against the request's URL; the scheme, host and port
// of the target are compared with the session's.
uint32_t FollowRedirect(HTTP_CLIENT_MODULE_S* session)
{
    ResetChallenges(session);
    // The count goes up before the test: with a maximum of 0 the first redirect is refused, and
    // with 3 the fourth is.
    session->ulRedirectTimes++;
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: repeat times is %d max is %d ", HTTP_FILE, __LINE__, session->ulRedirectTimes,
             session->ulMaxRedirectTimes);
    if (session->ulRedirectTimes > session->ulMaxRedirectTimes) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: httphandle = %x repeat times is larger than %d !!! ", HTTP_FILE, __LINE__,
                 session->ulHandle, session->ulMaxRedirectTimes);
        return 0x22000029u;
    }
    const LIBSTR_HTTP_PACKET_S* response = session->pstResponse;
    const LIBSTR_HTTP_FIELD_S* location = nullptr;
    for (const LIBSTR_HTTP_FIELD_S* field = response->pstFieldHead; field != nullptr; field = field->pstNext) {
        if (field->ulNameLen >= 8 &&
            strncasecmp(reinterpret_cast<const char*>(response->pucHeader + field->ulNameOff), "Location", 8) == 0) {
            location = field;
            break;
        }
    }
    if (location == nullptr) {
        return QEN_HTTP_ERR_NOT_THERE;
    }
    // The field is given by offset and length within the header bytes, so the copy uses the length
    // and needs no terminator.
    const std::string value(reinterpret_cast<const char*>(response->pucHeader + location->ulValueOff),
                            location->ulValueLen);
    // A blank or control byte would break the next request line (a bare line end could even add a header).
    for (unsigned char c : value) {
        if (c <= 0x20 || c == 0x7F) {
            return QEN_HTTP_ERR_PARA;
        }
    }
    std::string resolved = HTTP_ResolveReference(RequestBase(session), value);
    // Without a fragment find returns npos, and erase would throw for that position. The minimum
    // turns it into size(), where nothing is erased.
    resolved.erase(std::min(resolved.find('#'), resolved.size())); // a fragment never goes to the server
    // The resolved target must be http or https; a Location with another scheme ends here while
    // the session still has its old target.
    if (strncasecmp(resolved.c_str(), "http://", 7) != 0 && strncasecmp(resolved.c_str(), "https://", 8) != 0) {
        return QEN_HTTP_ERR_PARA;
    }
    char* target = ZORP_StrDup(resolved.c_str());
    if (target == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    const bool wasTls = (session->ulHttpsState & HTTP_STATE_TLS) != 0;
    const bool toTls = strncasecmp(target, "https", 5) == 0;
    char* host = nullptr;
    char* path = nullptr;
    uint16_t port = 0;
    uint32_t ipv6 = 0;
    uint32_t result = HTTP_ParseUri(target, &host, &port, &path, &ipv6);
    if (result == QEN_HTTP_OK && path == nullptr) {
        path = ZORP_StrDup("/");
    }
    QEN_HTTP_ADDR_S address = {};
    uint32_t literal = 0;
    // Splitting the URL and finding the address both come before the first change to the session's
    // target, so a failure leaves host, path and port as they were.
    if (result != QEN_HTTP_OK || path == nullptr ||
        NetUtil_GetIPByChar(session->pfnDnsFunc, host, ipv6, &address, &literal) != QEN_HTTP_OK) {
        HTTP_Free(host);
        HTTP_Free(path);
        HTTP_Free(target);
        return QEN_HTTP_ERR_PARA;
    }
    // The comparison must run before the old host is released below. A change of scheme, host or
    // port makes a different origin; letter case in the host name does not.
    const bool sameOrigin = wasTls == toTls && session->pszHost != nullptr &&
                            strcasecmp(session->pszHost, host) == 0 && session->usPort == port;
    if (!sameOrigin) {
        // What was computed for the first server (a Basic line carries the password) must not reach another.
        HTTP_WipeFree(session->pszAuthor);
        session->pszAuthor = nullptr;
    }
    if (toTls) {
        session->ulHttpsState |= HTTP_STATE_TLS;
    }
    HTTP_Free(session->pszHost);
    HTTP_Free(session->pszPath);
    session->pszHost = host;
    session->pszPath = path;
    session->usPort = port;
    session->bIPv6 = ipv6;
    session->stRemoteAddr = address;
    session->bIsIpLiteral = literal;
    // The TLS layer checks the server against the request URL: it names the new target from now on.
    if (session->pstSetRequest != nullptr) {
        HTTP_Free(session->pstSetRequest->pszUrl);
        session->pstSetRequest->pszUrl = target;
    } else {
        HTTP_Free(target);
    }
    // Status 1 marks the request as due again. Body then closes this connection after the
    // redirect's own body, and the new target is used for the next one.
    session->lAuthorStatus = 1;
    return QEN_HTTP_OK;
}

// A parsed response head: authentication, redirects, and the start of the body.
void HeadReceived(HTTP_CLIENT_MODULE_S* session)
{
    const uint32_t handle = session->ulHandle;
    const int64_t status = session->pstResponse->lStatusCode;
    // The callback runs before Authorize, so credentials that the caller sets in response to the
    // event are already used for this challenge.
    if (status == 401) {
        Raise(session, QEN_HTTP_AUTHEN_NEEDACCOUNT);
    } else if (status == 206) {
        const LIBSTR_HTTP_PACKET_S* r = session->pstResponse;
        // The head is searched as bytes with a known length. A 206 that carries a challenge is
        // announced like a 401.
        if (memmem(r->pucHeader, r->ulHeaderLen, "WWW-Authenticate", 16) != nullptr) {
            Raise(session, QEN_HTTP_AUTHEN_NEEDACCOUNT);
        }
    } else if (status == 407) {
        Raise(session, QEN_HTTP_AUTHEN_PROXYNEEDACCOUNT);
    }
    // The callback may have stopped the session or dropped the response, and everything below
    // reads both.
    if (Alive(handle) != session || session->pstResponse == nullptr) {
        return;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "\n[%s-%d]: httphandle = %x response packet: StatusCode %d\n", HTTP_FILE, __LINE__,
             handle, static_cast<int>(status));
    uint32_t result = Authorize(session);
    if (session->pstResponse->bChunked != 0) {
        session->bChunked = 1;
    }
    if (result == HTTP_AUTHOR_BUILT) {
        session->lAuthorStatus = 1;
    }
    if (result == HTTP_AUTHOR_NOT_NEEDED) {
        // Plain body bytes that arrived together with the head are moved to the registered buffer
        // here; later reads go there directly. A chunked body is left to ChunkedBody, which must
        // strip the framing first.
        if (session->pstRegBuf != nullptr && session->bChunked == 0) {
            const uint32_t headLength = static_cast<uint32_t>(session->pstResponse->ulHeaderLen);
            if (session->ulRecvEndPointer < headLength) {
                HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: ulRecvEndPointer(%d) < HeaderLength(%d)", HTTP_FILE, __LINE__,
                         session->ulRecvEndPointer, headLength);
                result = QEN_HTTP_ERR_BUFFER_SMALL;
            } else if (!KeepBody(session, session->pucRecvBuf + headLength, session->ulRecvEndPointer - headLength)) {
                // With a registered buffer, KeepBody has either reported the loss already or found
                // the session gone, so there is nothing to add.
                return;
            }
        }
        if (result == HTTP_AUTHOR_NOT_NEEDED) {
            // lAuthorStatus steers the later events: 2 means the response is accepted and its body
            // is being delivered, 1 that the request is to be sent again, and 0 neither of them.
            // OnData, Body, OnClose and OnConnect decide by it.
            session->lAuthorStatus = 2;
            if (session->lRecvStatus == 1 || session->lRecvStatus == 2) {
                (void)Body(session);
            }
            return;
        }
    }
    if (result == HTTP_AUTHOR_REDIRECT) {
        // A followed redirect continues like a built answer, since both send the request again. An
        // error code falls through the tests below to the PROCESS_FAIL at the end.
        result = FollowRedirect(session);
        if (result == QEN_HTTP_OK) {
            result = HTTP_AUTHOR_BUILT;
        }
    }
    if (result == HTTP_AUTHOR_BUILT) {
        // Server and proxy attempts are counted apart, so a proxy challenge does not use up a
        // server attempt. A redirect raises neither count.
        if (status == 401 || status == 206) {
            session->ulCredSendTimes++;
        } else if (status == 407) {
            session->ulProxyCredSendTimes++;
        }
        HTTP_LOG(HTTP_LOG_TRACE, "pstModule->lRecvStatus : %d pstModule->pstSetRequest->pszMethod:%s pstModule->bChunked:%d",
                 session->lRecvStatus, Method(session), session->bChunked);
        // A plain body still under way is not processed here: the next read reaches Body through
        // OnData, and the repeat waits until the old body has been read. HEAD has no such body,
        // and a chunked one is decoded at once from the bytes at hand.
        if ((session->lRecvStatus == 1 && IsHead(session)) || session->bChunked != 0 || session->lRecvStatus == 2) {
            (void)Body(session);
        }
        return;
    }
    if (result == HTTP_AUTHOR_FAILED) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:authen failed!!\n", HTTP_FILE, __LINE__);
        session->ulRecvPackets++;
        // With the status at 0, Body still reads the rest of the refused answer but neither
        // repeats the request nor reports completion.
        session->lAuthorStatus = 0;
        Raise(session, status == 407 ? QEN_HTTP_AUTHEN_PROXYUNAUTHOR : QEN_HTTP_AUTHEN_UNAUTHOR);
        return;
    }
    if (result == 0) {
        return;
    }
    HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]:process data error\n", HTTP_FILE, __LINE__);
    session->ulRecvPackets++;
    Raise(session, QEN_HTTP_PROCESS_FAIL);
}

// Parses the head from the start offset; false when processing of this read ends here.
bool ParseHead(HTTP_CLIENT_MODULE_S* session)
{
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: httphandle = %x ses %d RecvStatus %d IN \n", HTTP_FILE, __LINE__,
             session->ulHandle, session->ulSes, session->lRecvStatus);
    uint32_t result = HTTP_ReadHeader(session->pucRecvBuf, &session->ulRecvStartPointer, &session->ulRecvEndPointer,
                                      &session->pstResponse, Method(session));
    if (result == HTTP_READ_HEAD_MORE && session->ulRecvEndPointer >= session->ulRecvBufLen) {
        // A full buffer without the end of the head: it can never complete.
        LibStrHTTP_DestructPacket(session->pstResponse);
        // The pointer must become null here because the error branch below destroys pstResponse
        // once more.
        session->pstResponse = nullptr;
        result = HTTP_READ_HEAD_ERROR;
    }
    session->lRecvStatus = static_cast<int32_t>(result);
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: httphandle = %x ses %d RecvStatus %d OUT\n", HTTP_FILE, __LINE__,
             session->ulHandle, session->ulSes, session->lRecvStatus);
    if (result == HTTP_READ_HEAD_ERROR) {
        LibStrHTTP_DestructPacket(session->pstResponse);
        session->pstResponse = nullptr;
        // After a broken head the session is ready to parse again from offset 0. As elsewhere,
        // this comes before the callback that may end the session.
        ResetReceive(session);
        ResetChallenges(session);
        session->lAuthorStatus = 0;
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: parse packet error\n", HTTP_FILE, __LINE__);
        Raise(session, QEN_HTTP_PROCESS_FAIL);
        return false;
    }
    // An incomplete head is no error: the bytes and offsets stay, and the next read appends to
    // them.
    return result != HTTP_READ_HEAD_MORE;
}

// Continues a body being delivered.
void ReadData(HTTP_CLIENT_MODULE_S* session)
{
    switch (session->lRecvStatus) {
    // The response was already accepted but no head is recorded, so one is parsed and its body
    // processed without another authorization step.
    case 0:
        if (ParseHead(session)) {
            (void)Body(session);
        }
        return;
    case 1:
    case 2:
        (void)Body(session);
        return;
    default:
        LibStrHTTP_DestructPacket(session->pstResponse);
        session->pstResponse = nullptr;
        ResetReceive(session);
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: read data error\n", HTTP_FILE, __LINE__);
        Raise(session, QEN_HTTP_PROCESS_FAIL);
        return;
    }
}

// Chooses the route for new bytes: an accepted response goes on in ReadData, and a head that is
// complete but not accepted has its body read off in Body. Otherwise a head is parsed, and once
// complete it goes through HeadReceived.
void OnData(HTTP_CLIENT_MODULE_S* session)
{
    if (session->lAuthorStatus == 2) {
        ReadData(session);
        return;
    }
    if (session->lRecvStatus == 1 || session->lRecvStatus == 2) {
        (void)Body(session);
        return;
    }
    if (ParseHead(session)) {
        HeadReceived(session);
    }
}

// One read into buffer: false when the read was refused, failed or met the end (nothing to process then).
bool ReadInto(HTTP_CLIENT_MODULE_S* session, HTTP_RECV_BUF_S* buffer)
{
    uint32_t outcome = HTTP_RECV_OPEN;
    if (HTTP_TcpCltReceive(session->ulSes, buffer, &outcome, session->ulDownloadDelay) != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "\n[%s-%d]:receive packet error!!\n", HTTP_FILE, __LINE__);
        Raise(session, QEN_HTTP_RCV_FAIL);
        return false;
    }
    if (outcome == HTTP_RECV_OPEN) {
        return true;
    }
    // The TCP client posts the close; the close event decides what follows.
    HTTP_LOG(HTTP_LOG_ERR, "\n[%s-%d]: httphandle = %x ses %d ulHttpsState %x close (%u)", HTTP_FILE, __LINE__,
             session->ulHandle, session->ulSes, session->ulHttpsState, outcome);
    session->ulHttpsState &= ~HTTP_STATE_TLS_PROXY;
    // An end without the close alert is taken as a close, except by a body that only the close ends: that body
    // may have been cut anywhere.
    const bool failed = outcome == HTTP_RECV_FAILED || (outcome == HTTP_RECV_UNCLEAN && session->bUntilClose != 0);
    if (failed) {
        // The close that follows is an interrupt, never the end of a body.
        const bool receiving = session->lRecvStatus != 0 || session->ulRecvEndPointer != 0 ||
                               session->lAuthorStatus == 2 || session->bUntilClose != 0;
        // Cleared after receiving was worked out, which reads it. Left set, the flag would let
        // OnClose report the cut body as RCV_COMPLETE.
        session->bUntilClose = 0;
        if (receiving) {
            HTTP_LOG(HTTP_LOG_ERR, "\n[%s-%d]: httphandle = %x the response failed with its connection\n",
                     HTTP_FILE, __LINE__, session->ulHandle);
            Raise(session, QEN_HTTP_RCV_FAIL);
        }
    }
    return false;
}

// Reads into the receive buffer and processes what came.
void ReceiveIntoBuffer(HTTP_CLIENT_MODULE_S* session)
{
    if (session->ulRecvEndPointer >= session->ulRecvBufLen && session->pstResponse != nullptr &&
        session->lRecvStatus != 0) {
        // The buffer is full of body nobody took: it makes room, and the body can no longer be handed out whole.
        const uint32_t headLength = static_cast<uint32_t>(session->pstResponse->ulHeaderLen);
        // Bytes behind the head are about to be overwritten. If there are none, nothing is lost
        // and the body is not marked as cut.
        if (session->ulRecvEndPointer > headLength) {
            session->bBodyCut = 1;
        }
        session->ulRecvStartPointer = headLength;
        session->ulRecvEndPointer = headLength;
    }
    // New bytes go behind those already held, so a head or size line split over several reads
    // comes together in one piece.
    HTTP_RECV_BUF_S buffer = {session->pucRecvBuf, session->ulRecvBufLen, session->ulRecvEndPointer};
    if (!ReadInto(session, &buffer) || buffer.ulFilled == session->ulRecvEndPointer) {
        return;
    }
    session->ulRecvEndPointer = buffer.ulFilled;
    OnData(session);
}

// Reads a body straight into the registered buffer.
void ReceiveIntoRegistered(HTTP_CLIENT_MODULE_S* session)
{
    QEN_HTTP_BUF_S* target = session->pstRegBuf;
    const uint32_t before = target->ulWritePos;
    HTTP_RECV_BUF_S buffer = {target->pcData, target->ulSize, target->ulWritePos};
    if (!ReadInto(session, &buffer)) {
        return;
    }
    // The amount is the growth of the fill position: from 100 to 612 makes 512.
    const uint32_t count = buffer.ulFilled - before;
    target->ulWritePos = buffer.ulFilled;
    // The bytes did not go into the receive buffer; the end pointer serves purely as a counter
    // here. Body takes its distance from the start pointer as the amount that arrived.
    session->ulRecvEndPointer += count;
    const uint32_t handle = session->ulHandle;
    OnData(session);
    // OnData may have raised callbacks that ended the session or registered another buffer.
    // BUF_FULL is raised only if the same buffer is still in use and has no room left.
    if (Alive(handle) == session && session->pstRegBuf == target && target->ulWritePos >= target->ulSize) {
        Raise(session, QEN_HTTP_BUF_FULL);
    }
}

void OnReadable(HTTP_CLIENT_MODULE_S* session)
{
    HTTP_STAT(HTTP_EVE_PROC_RECEIVE);
    HTTP_LOG(HTTP_LOG_TRACE,
             "[%s-%d]: httphandle = %x ulHttpsState %x pstModule->lRecvStatus: %d pstModule->bChunked: %d "
             "lAuthorStatus: %d",
             HTTP_FILE, __LINE__, session->ulHandle, session->ulHttpsState, session->lRecvStatus, session->bChunked,
             session->lAuthorStatus);
    if (session->lRecvStatus == 1) {
        HTTP_STAT(HTTP_EVE_PACKETNOTCOMPLETE);
    } else if (session->lRecvStatus == 0) {
        HTTP_STAT(HTTP_EVE_HEADERNOTCOMPLETE);
    }
    // Straight reading is limited to an accepted, unchunked body with its head already parsed.
    // Anything else would put header or chunk framing bytes into the caller's buffer.
    if (session->lRecvStatus == 1 && session->bChunked == 0 && session->pstRegBuf != nullptr &&
        session->lAuthorStatus == 2) {
        ReceiveIntoRegistered(session);
        return;
    }
    if (session->lRecvStatus == 1) {
        ReceiveIntoBuffer(session);
        return;
    }
    if (session->lRecvStatus == 0) {
        // The caller gets the chance to register a buffer before the head is read, because the
        // first body bytes may come in the same read.
        if (session->pstRegBuf == nullptr) {
            const uint32_t handle = session->ulHandle;
            Raise(session, QEN_HTTP_NEED_BUF);
            if (Alive(handle) != session) {
                return;
            }
        }
        ReceiveIntoBuffer(session);
        return;
    }
    // Any status other than 0 or 1 at this point cannot be continued, so the connection is given
    // up.
    HTTP_STAT(HTTP_EVE_RECEIVE_ERROR);
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: httphandle = %x error QEN_HTTP_ClientDisconnect \n", HTTP_FILE, __LINE__,
             session->ulHandle);
    (void)QEN_HTTP_ClientDisconnect(session->ulHandle);
}

// Runs on a thread of its own: the connect takes the record lock for every step on the record, and so does the
// failure report, as on the TCP thread.
void Reconnect(uint32_t handle)
{
    if (QEN_HTTP_ClientConnectTo(handle) != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "\n[%s-%d]:reconncet error!!\n", HTTP_FILE, __LINE__);
        std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
        // The handle is looked up again under the lock, since the session may have been stopped
        // while the connect was running. A session being stopped gets no CONNECT_FAIL.
        HTTP_CLIENT_MODULE_S* session = Alive(handle);
        if (session != nullptr && session->bStopClient == 0) {
            Raise(session, QEN_HTTP_CONNECT_FAIL);
        }
    }
}

void OnClose(uint32_t ses, HTTP_CLIENT_MODULE_S* session)
{
    HTTP_STAT(HTTP_EVE_PROC_CLOSE);
    HTTP_LOG(HTTP_LOG_TRACE,
             "\n[%s-%d]: httphandle = %x HTTP_E_TCP_EVT_Close pstModule->lAuthorStatus=%x bStopClient = %d!\n",
             HTTP_FILE, __LINE__, session->ulHandle, session->lAuthorStatus, session->bStopClient);
    (void)ses;
    // The order of the tests matters: a requested stop wins over everything, then a due repeat,
    // then a requested disconnect, then a body that the close completes. What is left is an
    // interrupt.
    if (session->bStopClient != 0) {
        HTTP_STAT(HTTP_EVE_STOP_CLIENT);
        CLIENT_StopNow(session);
        return;
    }
    if (session->lAuthorStatus == 1) {
        HTTP_STAT(HTTP_EVE_UNAUTHORED_NUM);
        // With the status at 0, OnConnect reports the new connection as CONNECT_SUCCESS instead of
        // sending the head by itself.
        session->lAuthorStatus = 0;
        const uint32_t handle = session->ulHandle;
        try {
            // The thread is given the handle and not the record, which may be released before the
            // thread runs. The constructor throws when no thread can be created, and the catch
            // reports that as PROCESS_FAIL.
            std::thread(Reconnect, handle).detach();
        } catch (...) {
            HTTP_LOG(HTTP_LOG_ERR_SYS, "\n[%s-%d]:create thread error, errno=%x!\n", HTTP_FILE, __LINE__, 0u);
            Raise(session, QEN_HTTP_PROCESS_FAIL);
        }
        return;
    }
    if (session->bDisconnect != 0) {
        HTTP_STAT(HTTP_EVE_DISCONNECT);
        // Cleared first, so a later close is not mistaken for one the caller asked for.
        session->bDisconnect = 0;
        Raise(session, QEN_HTTP_DISCONNECT);
        return;
    }
    if (session->bUntilClose != 0 && session->lAuthorStatus == 2) {
        // The close ends a body that had no length.
        const uint32_t handle = session->ulHandle;
        session->ulRecvPackets++;
        session->lAuthorStatus = 0;
        Raise(session, QEN_HTTP_RCV_COMPLETE);
        if (Alive(handle) == session) {
            ResetChallenges(session);
            ResetReceive(session);
        }
        return;
    }
    Raise(session, QEN_HTTP_INTERRUPT);
}

void OnConnect(HTTP_CLIENT_MODULE_S* session)
{
    HTTP_STAT(HTTP_EVE_PROC_CONNECT);
    HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: httphandle = %x ses %d ulHttpsState %x \n", HTTP_FILE, __LINE__,
             session->ulHandle, session->ulSes, session->ulHttpsState);
    // The tunnel comes before TLS, and TLS before the request. As long as the proxy has not
    // answered CONNECT, the caller is not told of a connection.
    if (TunnelPending(session)) {
        SendConnect(session);
        return;
    }
    // TLS is wanted but its handshake is not done, so nothing is sent or reported at this event.
    if ((session->ulHttpsState & (HTTP_STATE_TLS | HTTP_STATE_HANDSHAKE_DONE)) == HTTP_STATE_TLS) {
        return;
    }
    // A repeat is still due on this new connection: the head goes out at once, and the caller gets
    // no second CONNECT_SUCCESS.
    if (session->lAuthorStatus == 1) {
        HTTP_STAT(HTTP_EVE_UNAUTHORED_NUM);
        if (QEN_HTTP_ClientSendHead(session->ulHandle) != QEN_HTTP_OK) {
            Raise(session, QEN_HTTP_INTERRUPT);
        }
        return;
    }
    Raise(session, QEN_HTTP_CONNECT_SUCCESS);
}

void OnWritable(HTTP_CLIENT_MODULE_S* session)
{
    HTTP_STAT(HTTP_EVE_PROC_SEND);
    HTTP_SEND_BUF_S* head = session->pstSendBuf;
    if (head != nullptr && head->ulSent < head->ulLen) {
        // The socket took only part of the head: the rest goes first, and the caller hears of it when all is out.
        if (WriteHead(session) != QEN_HTTP_OK) {
            Raise(session, QEN_HTTP_INTERRUPT);
        }
        return;
    }
    const int64_t status = RecordedStatus(session);
    // Writability after a challenge confirms nothing to the caller. CLIENT_SendHeader sets the
    // stored status to 0, which lets the confirmations through again.
    if (status == 401 || status == 407) {
        HTTP_STAT(HTTP_EVE_NO_SEND);
        return;
    }
    if (TunnelPending(session) || session->bConnectWritten != 0 || session->ulSendsPending == 0) {
        return;
    }
    // One confirmation per write seen out; a write made by a callback here waits for the next writability.
    const uint32_t handle = session->ulHandle;
    // n fixes the number of confirmations at the start. With 2 pending and a callback that writes
    // once more, 2 are raised and 1 stays for the next event. The second condition stops the loop
    // if a callback has set the count back.
    for (uint32_t n = session->ulSendsPending; n > 0 && session->ulSendsPending > 0; --n) {
        session->ulSendsPending--;
        Raise(session, QEN_HTTP_SEND_SUCCESS);
        if (Alive(handle) != session) {
            return;
        }
    }
}

} // namespace

extern "C" {

void CLIENT_StopNow(HTTP_CLIENT_MODULE_S* session)
{
    const uint32_t handle = session->ulHandle;
    // The callback runs while the record still exists. It may destroy the session itself, hence
    // the check before the cleanup.
    Raise(session, QEN_HTTP_STOP_SESSION);
    if (Alive(handle) == session) {
        HTTP_SetSes(session, HTTP_NO_TCP_SESSION);
        (void)clientDestroySession(handle);
    }
}

// Puts the receive state and the redirect count back to their starting values. Request data,
// credentials and the attempt counters are not touched.
void CLIENT_SetDefaultFlag(HTTP_CLIENT_MODULE_S* session)
{
    session->ulRecvStartPointer = 0;
    session->ulRecvEndPointer = 0;
    session->lRecvStatus = 0;
    session->ulRedirectTimes = 0;
    session->lAuthorStatus = 0;
    session->bChunked = 0;
    session->ulChunkLen = 0;
    session->bUntilClose = 0;
}

uint32_t CLIENT_SendHeader(HTTP_CLIENT_MODULE_S* session)
{
    HTTP_SEND_BUF_S* buffer = session->pstSendBuf;
    const HTTP_REQUEST_S* request = session->pstSetRequest;
    if (buffer == nullptr || buffer->pcData == nullptr || request == nullptr || request->pszMethod == nullptr ||
        session->pszPath == nullptr || request->pszVersion == nullptr || request->pszUrl == nullptr ||
        session->pszHost == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    uint32_t length = 0;
    bool ok = true;
    if (session->pszProxyHost == nullptr) {
        ok = Append(buffer, &length, "%s %s %s\r\n", request->pszMethod, session->pszPath, request->pszVersion);
    } else {
        const char* scheme = (session->ulHttpsState & HTTP_STATE_TLS) != 0 ? "https://" : "http://";
        ok = Append(buffer, &length, session->bIPv6 != 0 ? "%s %s[%s]:%d%s %s\r\n" : "%s %s%s:%d%s %s\r\n",
                    request->pszMethod, scheme, session->pszHost, session->usPort, session->pszPath,
                    request->pszVersion);
    }
    ok = ok && Append(buffer, &length, session->bIPv6 != 0 ? "Host:[%s]\r\n" : "Host:%s\r\n", session->pszHost);
    for (const HTTP_HEADER_NODE_S* node = request->pstHeader; ok && node != nullptr; node = node->pstNext) {
        ok = Append(buffer, &length, "%s:%s\r\n", node->pszName, node->pszValue);
    }
    // The stored authorization texts are complete header lines with their own line ends, so they
    // are appended as they are.
    if (ok && session->pszProxyAuthor != nullptr) {
        ok = Append(buffer, &length, "%s", session->pszProxyAuthor);
    }
    if (ok && session->pszAuthor != nullptr) {
        ok = Append(buffer, &length, "%s", session->pszAuthor);
    }
    ok = ok && Append(buffer, &length, "\r\n");
    // A head that does not fit is never sent in part. The buffer is cleared because it may already
    // hold an authorization line, and the send count stays unchanged.
    if (!ok) {
        (void)kelto_memset_s(buffer->pcData, buffer->ulSize, 0, buffer->ulSize);
        return QEN_HTTP_ERR_HEAD_SPACE;
    }
    HTTP_LOG(HTTP_LOG_TRACE, "\n[%s-%d]: httphandle = %x head lTotalLen %d", HTTP_FILE, __LINE__, session->ulHandle,
             length);
    buffer->ulLen = length;
    buffer->ulSent = 0;
    session->bConnectWritten = 0;
    // Counted before the write, so that OnWritable finds a confirmation due once the whole head is
    // out.
    session->ulSendsPending++;
    if (session->pstResponse != nullptr) {
        // The previous answer's status would make OnWritable hold back the confirmation for this
        // new request.
        session->pstResponse->lStatusCode = 0;
    }
    return WriteHead(session);
}

void CLIENT_TpfnTCPEvent(uint32_t ses, uint32_t event, void* record)
{
    HTTP_STAT(HTTP_EVE_ENTER_TCP_EVE_PROC);
    if (ses >= HTTP_TCP_MAX_SESSIONS) {
        HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: CLIENT_TpfnTCPEvent: ses %d is invalid,event=%d\n", HTTP_FILE, __LINE__,
                 ses, event);
        return;
    }
    auto* session = static_cast<HTTP_CLIENT_MODULE_S*>(record);
    if (session == nullptr) {
        HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: CLIENT_TpfnTCPEvent: ses %d is null,event=%d\n", HTTP_FILE, __LINE__,
                 ses, event);
        return;
    }
    // The magic value is checked before any other field is relied on, so an event for a record
    // that is no longer a client session is dropped.
    if (session->ulMagic != HTTP_CLIENT_MAGIC) {
        HTTP_LOG(HTTP_LOG_TRACE, "@@ [%s-%d]: ses %d ulmagic = 0x%x\n", HTTP_FILE, __LINE__, ses, session->ulMagic);
        HTTP_STAT(HTTP_EVE_MAGIC_ERROR);
        return;
    }
    // The event waits until no caller is writing on this session, so both do not work on the
    // record at once.
    while (__atomic_load_n(&session->ulCallerWriting, __ATOMIC_ACQUIRE) != 0) {
        std::this_thread::yield();
    }
    if (HTTP_GetSes(session) != ses) {
        // An earlier connection of this session: drain and drop it.
        HTTP_STAT(HTTP_EVE_SESID_ERROR);
        HTTP_LOG(HTTP_LOG_ERR, "@@ [%s-%d]: CLIENT_TpfnTCPEvent: ses %d, %d , %d ulHandle %x \n", HTTP_FILE, __LINE__,
                 ses, session->ulSes, event, session->ulHandle);
        // One read of at most 4096 bytes is taken and thrown away, then the old connection is
        // closed. The other events of an earlier connection are simply ignored.
        if (event == HTTP_E_TCP_EVT_Recv) {
            int socket = -1;
            HTTP_TCPGetSocket(ses, &socket);
            uint8_t sink[4096];
            if (socket >= 0) {
                (void)HTTPS_Read(static_cast<uint32_t>(socket), sink, sizeof sink, 0, nullptr);
            }
            HTTP_TcpSesClose(ses);
        }
        return;
    }
    switch (event) {
    case HTTP_E_TCP_EVT_Close:
        OnClose(ses, session);
        break;
    case HTTP_E_TCP_EVT_Connect:
        OnConnect(session);
        break;
    case HTTP_E_TCP_EVT_Send:
        OnWritable(session);
        break;
    case HTTP_E_TCP_EVT_Recv:
        OnReadable(session);
        break;
    case HTTP_E_TCP_EVT_ConnectFail:
        HTTP_STAT(HTTP_EVE_PROC_CONNECT_FAIL);
        Raise(session, QEN_HTTP_CONNECT_FAIL);
        break;
    default: {
        HTTP_STAT(HTTP_EVE_PROC_BUTT);
        HTTP_LOG(HTTP_LOG_ERR, "\n[%s-%d]:tcp get bad event(event=%d)!\n", HTTP_FILE, __LINE__, event);
        // The handle is saved because the PROCESS_FAIL callback may already have released the
        // session, and then there is nothing left to disconnect.
        const uint32_t handle = session->ulHandle;
        Raise(session, QEN_HTTP_PROCESS_FAIL);
        if (Alive(handle) == session) {
            (void)QEN_HTTP_ClientDisconnect(handle);
        }
        break;
    }
    }
}

} // extern "C"
