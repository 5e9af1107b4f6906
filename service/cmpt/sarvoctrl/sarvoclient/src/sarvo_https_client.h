#ifndef SARVOCLIENT_SARVO_HTTPS_CLIENT_H
#define SARVOCLIENT_SARVO_HTTPS_CLIENT_H
// The projection client's HTTPS client object: one session of the HTTPS client library, one request at a time
// (body up to 1 MiB), the response body up to 4,096 bytes, the library's state reports turned into eight
// subscribable events. Every operation has a network variant (the HTTPS client library) and a USB variant (the
// same operation as a 1,024-byte message of type 2001 through the dongle, which does the HTTPS exchange and sends
// state reports and the response body back); the class-wide mode picks one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qen_http_client.h"
#include "sarvo_trust.h"
#include "sarvo_usb.h"

// Events a user subscribes (tagHTTP_EVENT_ID).
enum tagHTTP_EVENT_ID : uint32_t {
    HTTP_EVENT_SEND_DONE = 0,
    HTTP_EVENT_RECEIVE = 1,
    HTTP_EVENT_SESSION_STOPPED = 2,
    HTTP_EVENT_CONNECTED = 3,
    HTTP_EVENT_UNUSED = 4,
    HTTP_EVENT_CONNECT_FAILED = 5,
    HTTP_EVENT_INTERRUPTED = 6,
    HTTP_EVENT_DISCONNECTED = 7,
    HTTP_EVENT_BUTT = 8,
};

// A subscription's callback: (library handle, user data, client state) on the library's socket thread.
typedef int (*SARVO_HTTP_EVENT_FUNC)(uint32_t handle, void* userData, int state);

// The library's log printers: mask secrets in the line before it reaches the client's HTTP log, at information
// level; the one with the library's level writes the library's trace at debug level. The client registers that one.
extern "C" void QEN_FN_HTTP_LOG_PRINTF(const char* line);
extern "C" void QEN_FN_HTTP_LOG_PRINTF_EX(uint32_t level, const char* line);
// The masked form of one library log line, or false when the line must not be logged (a session id without its
// line end). Exposed for the tests.
bool SarvoMaskHttpLogLine(const char* line, std::string* out);

// True when text may stand in a request line or header: no control character (CR, LF, ...) and, unless blanks is
// set, no blank. False for null.
bool SarvoHeaderText(const char* text, bool blanks);

class CHttpsClient {
public:
    static constexpr uint32_t kSendBufferSize = 1048576;
    static constexpr uint32_t kRecvBufferSize = 4096;

    CHttpsClient();
    ~CHttpsClient();
    CHttpsClient(const CHttpsClient&) = delete;
    CHttpsClient& operator=(const CHttpsClient&) = delete;

    uint32_t Init();
    uint32_t UnInit();
    uint32_t CreatCtlHandle(uint8_t verify, const char* caFile);
    uint32_t CreatClientSession(uint8_t verify, const char* caFile);
    uint32_t CloseClientSession();
    uint32_t Connect(const char* url, uint32_t timeoutMs);
    uint32_t DisConnect();
    uint32_t stop();
    uint32_t SetRequestLine(const char* method, const char* uri, const char* version);
    uint32_t DeleteAllHeader();
    uint32_t SetHeader(const char* name, const char* value);
    uint32_t InitDefaultHeader();
    uint32_t Send(const uint8_t* data, uint32_t length);
    uint32_t SendBody();
    // Reads the answer of the session handle into the receive buffer (handle: the session that reported it).
    uint32_t GetBody(uint32_t handle);
    uint32_t GetHeader(const char* name, uint32_t index, char* value, uint32_t size);
    // Copies min(size, received) body bytes: the count, or -1 without buffer or body.
    int32_t Recv(uint8_t* buffer, uint32_t size);

    uint32_t GetLastHttpStatus() const { return lastState_.load(); }
    uint32_t GetHttpHandle() const { return m_hHttpHandle.load(); }
    uint32_t GetReturnCode() const { return httpStatus_.load(); }
    // True when the last response's status is outside 2xx (never over the dongle, whose reports carry none): the
    // request failed, whatever its body holds.
    bool StatusRefused() const;
    void InitReturnCode() { httpStatus_ = 0; }
    uint32_t GetEndFlag() const { return endFlag_.load(); }
    void SetEndFlag(uint32_t flag) { endFlag_ = flag; }
    uint32_t GetConnectionStatus() const { return enConnectionStatus.load(); }
    uint32_t GetHttpResponse();
    // Why the last connect's peer was refused by the pin check (SARVO_ERR_PEER_CERT for a certificate that differs
    // from the pinned one, SARVO_ERR_PIN_STORE_* for a pin store that cannot be used); 0 when it was not.
    uint32_t PeerRefused() const { return peerRefused_.load(); }
    // Who the peers of the next connects are, for their pins (the caller's thread, before Connect).
    void SetPeerKind(SarvoPeerKind kind) { peerKind_ = kind; }
    // How the next connects find the URL's host (the library's resolver of the session; null: the library's own
    // way). The URL still names the peer: its TLS name and its pin.
    void SetResolver(QEN_HTTP_DNS_FUNC resolver) { resolver_ = resolver; }
    // Asked during Connect's wait: true gives the connect up at once (a request that must not wait for the peer
    // came). Null: the wait runs to its end.
    void SetWaitEnd(bool (*ended)()) { waitEnded_ = ended; }
    static void SetHttpClientModule(uint32_t module) { m_ulModule = module; }
    static uint32_t GetHttpClientModule() { return m_ulModule.load(); }

    // 1 when stored, 0 for an id above 7 or a null callback.
    uint32_t SubscribeEvent(uint32_t eventId, SARVO_HTTP_EVENT_FUNC callback, void* userData);

    // Waits (bounded) until the library has raised the end of every stop asked for: after that it calls this
    // object no more, and the library's slot of that session may be taken by a new one. Returns at once on the
    // library's own thread.
    void WaitForStops();

    // The session callback given to the library (object as user data).
    static void HttpCallback(uint32_t handle, void* object, uint32_t state);

    // Takes one HTTPS tunnel message of the dongle (the host's dongle thread): 0 when taken; 1 for null, a length
    // other than 1,024, another type, network mode, an answer nobody waits for, an unknown operation or a report
    // whose data does not fit 4,096 bytes or arrives out of order (logged and dropped; no event).
    uint32_t recvFromUsb(const uint8_t* msg, uint32_t len);

private:
    uint32_t InitForUsb();
    uint32_t UnInitForUsb();
    uint32_t CreatCtlHandleForUsb(uint8_t verify, const char* caFile);
    uint32_t CreatClientSessionForUsb(uint8_t verify, const char* caFile);
    uint32_t CloseClientSessionForUsb();
    uint32_t ConnectForUsb(const char* url, uint32_t timeoutMs);
    uint32_t DisConnectForUsb();
    uint32_t stopForUsb();
    uint32_t SetRequestLineForUsb(const char* method, const char* uri, const char* version);
    uint32_t DeleteAllHeaderForUsb();
    uint32_t SetHeaderForUsb(const char* name, const char* value);
    uint32_t SendForUsb(const uint8_t* data, uint32_t length);
    void HttpCallbackForUsb(uint32_t handle, int state);
    // Writes one tunnel request (p1 to p3, data) and, with waitMs above 0, waits for its answer: 0 when the
    // answer's result is 0, 1 otherwise (no writer, failed write, no answer in time, a failure answer); result
    // (may be null) receives the answer's result and handle its handle.
    uint32_t UsbRequest(uint16_t op, uint16_t p1, uint16_t p2, uint16_t p3, const uint8_t* data, uint32_t len,
                        uint32_t waitMs, int32_t* result = nullptr, uint32_t* handle = nullptr);
    // One op-14 report: a chunk of response data or a state without data.
    uint32_t TakeUsbReport(const uint8_t* msg);
    // Queues a state report (and a whole response body) for the event thread, which raises it.
    void QueueUsbEvent(uint32_t handle, int state, std::vector<uint8_t> body, bool hasBody);
    void UsbEventLoop();
    void StopUsbEvents();
    uint32_t InitForNet();
    uint32_t CreatCtlHandleForNet(uint8_t verify, const char* caFile);
    uint32_t CreatClientSessionForNet(uint8_t verify, const char* caFile);
    uint32_t ConnectForNet(const char* url, uint32_t timeoutMs);
    uint32_t SendForNet(const uint8_t* data, uint32_t length);
    uint32_t SendBodyForNet();
    uint32_t GetBodyForNet(uint32_t handle);
    void HttpCallbackForNet(uint32_t handle, int state);
    bool TakeSendConfirmation();
    void Raise(uint32_t eventId, uint32_t handle, int state);
    // The states both variants handle alike (1, 12, 14, 15): false for the others.
    bool RaiseSharedState(uint32_t handle, int state);
    // Checks the peer's certificate against the pin of the connected address: 0 when accepted, else the refusal
    // (SarvoTrustCheckPeer's, or 1 when the peer showed no certificate).
    uint32_t PeerRefusal(uint32_t handle);
    void WipeBody();
    bool UsbMode() const;
    // Stops a session through the library, counting the stops whose end event is still to come.
    uint32_t StopSession(uint32_t handle);

    struct Subscription {
        std::atomic<uint32_t> subscribed{0};
        std::atomic<SARVO_HTTP_EVENT_FUNC> callback{nullptr};
        std::atomic<void*> userData{nullptr};
    };

    uint8_t* sendBuffer_ = nullptr;
    uint8_t* recvBuffer_ = nullptr;
    std::atomic<uint32_t> lastState_{0};
    // Written by the sending thread, read by the library's socket thread (a late report of the previous request
    // may cross a new send).
    std::atomic<uint32_t> bodyLength_{0};
    std::atomic<uint32_t> receivedLength_{0};
    std::atomic<uint32_t> remaining_{0};
    std::atomic<uint32_t> sentOffset_{0};
    // Each send the library confirms belongs to a request: the current one's sends not confirmed yet, and those of
    // requests replaced before their confirmations came (which then confirm nothing of the current one).
    std::mutex sendLock_;
    uint32_t sendsOwed_ = 0;
    uint32_t staleSends_ = 0;
    std::atomic<uint32_t> httpStatus_{0};
    std::atomic<uint32_t> endFlag_{0};
    std::atomic<uint32_t> m_hHttpHandle{0};
    Subscription subscriptions_[HTTP_EVENT_BUTT];
    std::atomic<uint32_t> enConnectionStatus{0};
    std::atomic<uintptr_t> hCtlParaHnd{0};
    // The TLS set verifies against a CA file (no pinning then).
    bool caVerify_ = false;
    SarvoPeerKind peerKind_ = SarvoPeerKind::Terminal;
    // The pin key of the current connect's peer.
    std::string peer_;
    std::atomic<uint32_t> peerRefused_{0};
    std::atomic<bool (*)()> waitEnded_{nullptr};
    std::atomic<QEN_HTTP_DNS_FUNC> resolver_{nullptr};

    // Stops of connected sessions whose QEN_HTTP_STOP_SESSION has not been raised yet.
    std::mutex stopLock_;
    std::condition_variable stopsDone_;
    uint32_t stopsPending_ = 0;
    // The session last handed to the library's stop.
    std::atomic<uint32_t> stoppedHandle_{0};

    // ---- USB variant ----
    SarvoUsbAnswers usbAnswers_;
    // The handles came from the dongle (never given to the library).
    std::atomic<bool> usbHandles_{false};
    // The response body being assembled from op-14 chunks (dongle thread only).
    std::vector<uint8_t> usbBody_;
    uint32_t usbNext_ = 0;
    uint32_t usbCount_ = 0;
    uint32_t usbLast_ = 0;
    // State reports raised on a thread of this object, so that the subscribers may make tunnel requests.
    struct UsbEvent {
        uint32_t handle;
        int state;
        bool hasBody;
        std::vector<uint8_t> body;
    };
    std::mutex usbEventLock_;
    std::condition_variable usbEventReady_;
    std::deque<UsbEvent> usbEvents_;
    bool usbEventStop_ = false;
    std::thread usbEventThread_;

    static std::atomic<uint32_t> m_ulModule;
};

#endif
