// The client log (one formatter handing each line to the registered function) and the event counters.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "http_internal.h"
#include "logtext/log_text.h"

namespace {

// Counters and registrations are touched from the TCP thread and callers' threads without a lock; atomics keep
// each access whole without ordering anything else.
std::atomic<uint32_t> g_enHTTPLogLevel{HTTP_LOG_EVENT};
std::atomic<QEN_HTTP_LOG_FUNC> g_fnHttpLogFunc{nullptr};
std::atomic<QEN_HTTP_LOG_FUNC_EX> g_fnHttpLogFuncEx{nullptr};
std::atomic<uint32_t> g_ulHttpDebugStat[QEN_HTTP_STAT_COUNT];
std::atomic<uint32_t> g_ulHttpDebugErr[2];

const char* const m_stStatInfo[QEN_HTTP_STAT_COUNT + 1] = {
    "HTTP_SEND_CGI_NUM", "HTTP_DOWN_LOAD_NUM", "HTTP_CREATE_HANDLE_NUM", "HTTP_WAIT_RECVSEM_TIMEOUT",
    "HTTP_FREE_HANDLE_NUM", "HTTP_INIT_CLIENT_FAIL_NUM", "HTTP_CREATE_CLIENT_FAIL_NUM", "HTTP_SEND_CONNECT_NUM",
    "HTTP_TCP_CONNECT_FAIL", "HTTP_CONNECT_FAIL_NUM", "HTTP_WAIT_CONNSEM_TIMEOUT", "HTTP_OPEN_SESSION_FAIL",
    "HTTP_OPEN_SESSION_NUM", "HTTP_CLIENT_DISCONNECT", "HTTP_STOP_CLIENT_NUM", "HTTP_FREE_SES_NUM",
    "HTTP_CON_IN_NUM", "HTTP_CON_GETIP_FAIL", "HTTP_CON_BIND_FAIL", "HTTP_CON_CONNECT_FAIL",
    "HTTP_SEND_OPEN_EVE_NUM", "HTTP_SEND_CLOSE_EVE_NUM", "HTTP_SEND_CONNECT_EVE_NUM",
    "HTTP_SEND_FINISH_SEND_EVE_NUM", "HTTP_SEND_RECV_EVE_NUM", "HTTP_SEND_CONNECT_FAIL_EVE_NUM",
    "HTTP_SEND_BUTT_EVE_NUM", "HTTP_UDP_MSG_SEND_FAIL", "HTTP_TCP_THREAD_START_NUM", "HTTP_TCP_THREAD_FORCE_STOP",
    "HTTP_TCP_SELECT_FAIL", "HTTP_TCP_TIME_OUT", "HTTP_TCP_DISPATCH_NUM", "HTTP_TCP_DISPATCH_FAIL",
    "HTTP_TCP_MISS_CLOSE_EVE", "HTTP_TCP_MISS_CONNECT_EVE", "HTTP_TCP_MISS_SEND_EVE", "HTTP_TCP_MISS_RECV_EVE",
    "HTTP_TCP_MISS_BUTT_EVE", "HTTP_TCP_ENTER_UDPMSG_PROC", "HTTP_TCP_RECV_UDPMSG_FAIL", "HTTP_TCP_UDPEVE_ERROR",
    "HTTP_TCP_RECV_OPEN_EVE", "HTTP_TCP_RECV_CLOSE_EVE", "HTTP_TCP_RECV_CONNECT_EVE", "HTTP_TCP_RECV_RECEIVE_EVE",
    "HTTP_TCP_RECV_SEND_EVE", "HTTP_TCP_SEND_DATA_ERROR", "HTTP_TCP_SEND_DATA_ZERO",
    "HTTP_TCP_CLIENT_SEND_DATA_ZERO", "HTTP_EVE_ENTER_TCP_EVE_PROC", "HTTP_EVE_MAGIC_ERROR", "HTTP_EVE_SESID_ERROR",
    "HTTP_EVE_PROC_CONNECT", "HTTP_EVE_UNAUTHORED_NUM", "HTTP_EVE_PROC_SEND", "HTTP_EVE_NO_SEND",
    "HTTP_EVE_PROC_RECEIVE", "HTTP_EVE_HEADERNOTCOMPLETE", "HTTP_EVE_PACKETNOTCOMPLETE", "HTTP_EVE_RECEIVE_ERROR",
    "HTTP_EVE_PROC_CONNECT_FAIL", "HTTP_EVE_PROC_CLOSE", "HTTP_EVE_STOP_CLIENT", "HTTP_EVE_DISCONNECT",
    "HTTP_EVE_PROC_BUTT", "HTTP_CALLBACK_PROC_NUM", "HTTP_CALLBACK_STOP_SESSION", "HTTP_CALLBACK_MAGIC_ERROR",
    "HTTP_CALLBACK_INIT_CONN_SUCC", "HTTP_CALLBACK_INIT_CONN_FAIL", "HTTP_CALLBACK_INIT_DISCONNECT",
    "HTTP_CALLBACK_INIT_STATU_ERROR", "HTTP_CALLBACK_CONN_SEND_SUCC", "HTTP_CALLBACK_CONN_STATU_ERROR",
    "HTTP_CALLBACK_SEND_SEND_SUCC", "HTTP_CALLBACK_SEND_AU_NEEDACCOUNT", "HTTP_CALLBACK_SEND_AU_PRONEEDACCOUNT",
    "HTTP_CALLBACK_SEND_UNAUTHOR", "HTTP_CALLBACK_SEND_NEED_BUF", "HTTP_CALLBACK_SEND_RCV_COMPLETE",
    "HTTP_CALLBACK_SEND_RCV_FAIL", "HTTP_CALLBACK_SEND_STOP_SESSION", "HTTP_CALLBACK_SEND_DISCONNECT",
    "HTTP_CALLBACK_SEND_PROCESS_FAIL", "HTTP_CALLBACK_STATUS_ERROR", "HTTP_RECV_CALLED_NUM", "HTTP_RECV_PARA_ERROR",
    "HTTP_RECV_RET_ERROR", "HTTP_RECV_SYS_ERROR", "HTTP_SOCKET_INVALID_NUM", "HTTP_SOCKET_SELECT_ERR_NUM",
    "HTTP_SERV_SOCKET_INVALID_NUM", "HTTP_SERV_SOCKET_SELECT_ERR_NUM", "HTTP_SET_UDP_NBIO_ERROR",
    "HTTP_UDP_RECEIVE_ERROR", "HTTP_UDP_RECEIVE_NEED_AGAIN", "HTTP_DEBUG_STAT_BUTT",
};

} // namespace

extern "C" {

QEN_HTTP_API void QEN_HTTP_LogLevel(uint32_t level)
{
    g_enHTTPLogLevel.store(level, std::memory_order_relaxed);
}

QEN_HTTP_API void QEN_HTTP_RegisterLogFunc(QEN_HTTP_LOG_FUNC function)
{
    g_fnHttpLogFunc.store(function, std::memory_order_release);
}

QEN_HTTP_API void QEN_HTTP_RegisterLogFuncEx(QEN_HTTP_LOG_FUNC_EX function)
{
    g_fnHttpLogFuncEx.store(function, std::memory_order_release);
}

void HTTP_LOG_PRINT(uint32_t level, const char* function, const char* file, uint32_t line, const char* format, ...)
{
    (void)function;
    (void)file;
    (void)line;
    if (format == nullptr) {
        return;
    }
    QEN_HTTP_LOG_FUNC_EX extended = g_fnHttpLogFuncEx.load(std::memory_order_acquire);
    QEN_HTTP_LOG_FUNC plain = g_fnHttpLogFunc.load(std::memory_order_acquire);
    if (extended == nullptr && (plain == nullptr || level > g_enHTTPLogLevel.load(std::memory_order_relaxed))) {
        return;
    }
    char text[HTTP_LOG_LINE_MAX] = {};
    va_list arguments;
    va_start(arguments, format);
    // A line that does not fit is cut, never dropped.
    // Outside text in the arguments is escaped, so that one line stays one line.
    (void)logtext::vformat(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (extended != nullptr) {
        extended(level, text);
    } else {
        plain(text);
    }
}

void HTTP_STAT(uint32_t index)
{
    if (index < QEN_HTTP_STAT_COUNT) {
        g_ulHttpDebugStat[index].fetch_add(1, std::memory_order_relaxed);
    }
}

uint32_t HTTP_GetStat(uint32_t index)
{
    return index < QEN_HTTP_STAT_COUNT ? g_ulHttpDebugStat[index].load(std::memory_order_relaxed) : 0;
}

void HTTP_REC_ERROR(uint32_t index, uint32_t value)
{
    if (index < 2) {
        g_ulHttpDebugErr[index].store(value, std::memory_order_relaxed);
    }
}

uint32_t HTTP_GetRecError(uint32_t index)
{
    return index < 2 ? g_ulHttpDebugErr[index].load(std::memory_order_relaxed) : 0;
}

QEN_HTTP_API void QEN_HTTP_StatInit(void)
{
    for (auto& counter : g_ulHttpDebugStat) {
        counter.store(0, std::memory_order_relaxed);
    }
}

QEN_HTTP_API void QEN_HTTP_DumpStat(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    (void)kelto_memset_s(buffer, size, 0, size);
    size_t used = 0;
    for (uint32_t i = 0; i < QEN_HTTP_STAT_COUNT && used < size - 1u; ++i) {
        // snprintf cuts the line at the remaining room and always terminates it.
        int written = snprintf(buffer + used, size - used, "%s    =   %d\n", m_stStatInfo[i],
                               static_cast<int>(g_ulHttpDebugStat[i].load(std::memory_order_relaxed)));
        if (written < 0) {
            break;
        }
        used += static_cast<size_t>(written);
        if (used >= size) {
            used = size - 1u;
        }
    }
}

QEN_HTTP_API void QEN_HTTP_SEC_setLogLevel(uint32_t level)
{
    SEC_setLogLevel(level);
}

QEN_HTTP_API int QEN_HTTP_SEC_setLogFile(const char* path)
{
    if (path == nullptr) {
        return 1;
    }
    return SEC_setLogFile(path);
}

QEN_HTTP_API void QEN_HTTP_SEC_setLogCallback(SEC_LOG_CB callback)
{
    SEC_setLogCallback(callback);
}

} // extern "C"
