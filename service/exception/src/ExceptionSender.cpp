// The sender: a bounded queue of record texts and one thread per process that writes them, one per writable
// event, to the local listener over a websocket.
#include <libwebsockets.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "exception_internal.h"
#include "kelto_os_mem.h"
#include "kelto_os_thread.h"

namespace {

constexpr size_t kQueueLimit = 500;
constexpr size_t kTextMax = 4096;
constexpr int kListenerPort = 7681;
constexpr const char* kListenerAddress = "127.0.0.1";
constexpr const char* kProtocolName = "kelto_exception_protocol";

ZORP_MUTEX_S g_queueMutex = ZORP_MUTEX_INITIALIZER;
std::list<std::string> g_queue;
// The websocket library writes its frame header into the headroom in front of the text.
unsigned char g_sendBuffer[LWS_PRE + kTextMax];

std::atomic<int> g_stop{0};

// The thread handle is set once and never cleared: a process runs one sender at most.
std::mutex g_threadMutex;
ZORP_THREAD_ID g_thread{};
bool g_started = false;
bool g_joined = false;

// The running thread's context, published so that a stop can wake its service call.
std::mutex g_contextMutex;
lws_context* g_context = nullptr;

// Writes the oldest queued text; false after a short write, which makes the library close the connection.
bool writeOldest(lws* wsi) {
    bool ok = true;
    ZORP_MutexLock(&g_queueMutex);
    if (!g_queue.empty()) {
        char* text = reinterpret_cast<char*>(g_sendBuffer + LWS_PRE);
        // A text of 4,096 bytes or more does not fit; the copy then leaves the buffer empty and the text is dropped.
        kelto_strcpy_s(text, kTextMax, g_queue.front().c_str());
        const size_t n = std::strlen(text);
        if (n > 0) {
            const int written = lws_write(wsi, g_sendBuffer + LWS_PRE, n, LWS_WRITE_TEXT);
            if (written < static_cast<int>(n)) {
                ok = false;  // the text stays at the head of the queue
            } else {
                text[0] = '\0';
            }
        }
        if (ok) g_queue.pop_front();
    }
    ZORP_MutexUnLock(&g_queueMutex);
    return ok;
}

int protocolCallback(lws* wsi, enum lws_callback_reasons reason, void*, void*, size_t) {
    switch (reason) {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            if (!writeOldest(wsi)) return -1;
            lws_callback_on_writable(wsi);
            return 0;
        default:
            // Whatever the listener sends, and a closed or failed connection, is not acted on: there is no
            // reconnection.
            return 0;
    }
}

const lws_protocols g_protocols[] = {
    {kProtocolName, protocolCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void publishContext(lws_context* context) {
    std::lock_guard<std::mutex> lock(g_contextMutex);
    g_context = context;
}

intptr_t run() {
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = g_protocols;
    info.gid = -1;
    info.uid = -1;
    // The Origin header carries the value as given, without a scheme put in front.
    info.options = LWS_SERVER_OPTION_JUST_USE_RAW_ORIGIN;
    lws_context* context = lws_create_context(&info);
    if (!context) return 1;
    publishContext(context);

    lws_client_connect_info connect;
    std::memset(&connect, 0, sizeof connect);
    connect.context = context;
    connect.address = kListenerAddress;
    connect.port = kListenerPort;
    connect.ssl_connection = 0;
    connect.path = "/";
    connect.host = kListenerAddress;
    connect.origin = kListenerAddress;
    connect.protocol = kProtocolName;
    connect.ietf_version_or_minus_one = -1;
    intptr_t result = 0;
    if (!lws_client_connect_via_info(&connect)) {
        result = -1;
    } else {
        while (g_stop.load() == 0) {
            if (lws_service(context, 50) < 0) break;
            ZORP_SleepMs(200);
        }
    }
    publishContext(nullptr);
    lws_context_destroy(context);
    return result;
}

void* senderThread(void*) { return reinterpret_cast<void*>(run()); }

// Stops the thread when the library is unloaded or the process ends without kelto_exception_uninit, before the
// queue it reads is destroyed (it is defined above, so it is destroyed after this).
struct SenderGuard {
    ~SenderGuard() { kelto_exception::stopSender(); }
} g_guard;

}  // namespace

namespace kelto_exception {

void enqueue(const std::string& text) {
    ZORP_MutexLock(&g_queueMutex);
    try {
        while (g_queue.size() >= kQueueLimit) g_queue.pop_front();
        g_queue.push_back(text);
    } catch (...) {
    }
    ZORP_MutexUnLock(&g_queueMutex);
}

void startSender() {
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (g_started) return;
    if (ZORP_PthreadCreate(&g_thread, nullptr, senderThread, nullptr) == 0) g_started = true;
}

void stopSender() {
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_stop.store(1);
    {
        std::lock_guard<std::mutex> contextLock(g_contextMutex);
        if (g_context) lws_cancel_service(g_context);
    }
    if (g_started && !g_joined) {
        ZORP_PthreadJoin(g_thread, nullptr);
        g_joined = true;
    }
}

}  // namespace kelto_exception
