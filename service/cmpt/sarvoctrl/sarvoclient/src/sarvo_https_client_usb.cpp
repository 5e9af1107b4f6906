// The HTTPS client object's USB variant: each operation is one or more 1,024-byte messages of type 2001 through
// the dongle's HTTPS writer; the dongle's answers fill the object's answer slots and its op-14 reports (client
// states and the response body in chunks) are raised as the object's events on a thread of the object.
#include <cstring>

#include "kelto_os_adapter.h"
#include "qen_http_client.h"
#include "sarvo_https_client.h"
#include "sarvo_internal.h"
#include "sarvo_usb.h"
#include "wirebytes/wire_bytes.h"

namespace {

// These numbers travel in the second 16-bit field of each message, so both ends must agree on
// them; renumbering an entry breaks the exchange. Init, the TLS set, the session, connect and
// disconnect are waited for; the other requests are only written, and kOpReport is received but
// not requested.
enum HttpOp : uint16_t {
    kOpInit = 1,
    kOpUnInit = 2,
    kOpCtlHandle = 3,
    kOpSession = 4,
    kOpCloseSession = 5,
    kOpConnect = 6,
    kOpDisConnect = 7,
    kOpStop = 8,
    kOpRequestLine = 9,
    kOpDelHeaders = 10,
    kOpSetHeader = 11,
    kOpSend = 13,
    kOpReport = 14,
};

// A wait time of 0 marks a request that is written and then forgotten, so its SARVO_OK means only
// that the writer took the message.
constexpr uint32_t kNoWait = 0;
constexpr uint32_t kConnectExtraMs = 1000;

// Needs a non-null text: callers test their pointers first. The end zero is not counted and does
// not go over the wire.
size_t TextLen(const char* text) { return std::strlen(text); }

}  // namespace

// Sends one message and, when asked to wait, sleeps on the answer slot of op until recvFromUsb
// posts to it from the dongle thread. There is no length check here: len must not exceed
// SARVO_USB_DATA_LEN, which each caller ensures before the call.
uint32_t CHttpsClient::UsbRequest(uint16_t op, uint16_t p1, uint16_t p2, uint16_t p3, const uint8_t* data,
                                  uint32_t len, uint32_t waitMs, int32_t* result, uint32_t* handle) {
    // Starts as zeros, so unused parameters and the rest of a short data area go out as 0 instead
    // of stack contents.
    uint8_t msg[SARVO_USB_MSG_LEN] = {};
    wirebytes::Writer head(msg, SARVO_USB_HEAD_LEN);
    head.le16(SARVO_USB_TYPE_HTTP);
    head.le16(op);
    head.le16(p1);
    head.le16(p2);
    head.le16(p3);
    if (data != nullptr && len != 0) std::memcpy(msg + SARVO_USB_HEAD_LEN, data, len);
    SARVO_USB_WRITE_FUNC writer = SarvoUsbHttpWriter();
    if (writer == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "send_to_usb error!\n");
        return SARVO_ERR;
    }
    // Answers are delivered by the dongle thread through recvFromUsb. If that thread waited here,
    // it would block the delivery it waits for and always run into the time-out. Requests without
    // a wait are still allowed on it.
    if (waitMs != kNoWait && SarvoUsbOnDongleThread()) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https op %u asked on the dongle's own thread, refused", op);
        return SARVO_ERR;
    }
    // Armed before the write, because the answer can arrive on the dongle thread before the writer
    // has returned; an answer without an armed slot is dropped as unrequested.
    if (waitMs != kNoWait) usbAnswers_.Arm(op, SARVO_ERR);
    int rc = writer(msg, static_cast<int>(SARVO_USB_MSG_LEN));
    // The data may be a header value (a session id) or a request body.
    kelto_memset_s(msg, sizeof msg, 0, sizeof msg);
    if (rc != 0) {
        // No answer can follow a message that was not written, so the slot must not stay open for
        // a stray one.
        if (waitMs != kNoWait) usbAnswers_.Disarm(op);
        SARVO_LOG_DATA(SARVO_LOG_ERR, "send_to_usb error!\n");
        return SARVO_ERR;
    }
    if (waitMs == kNoWait) return SARVO_OK;
    int32_t answer = SARVO_ERR;
    if (!usbAnswers_.Wait(op, waitMs, &answer, handle)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "WaitForResponce error!\n");
        SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https op %u: no answer within %u ms", op, waitMs);
        if (result != nullptr) *result = SARVO_ERR;
        return SARVO_ERR;
    }
    // Handed out before the check, so that a caller such as InitForUsb gets the dongle's own
    // failure code and not just SARVO_ERR.
    if (result != nullptr) *result = answer;
    if (answer != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "WaitForResponce error!\n");
        return SARVO_ERR;
    }
    return SARVO_OK;
}

uint32_t CHttpsClient::InitForUsb() {
    {
        std::lock_guard<std::mutex> hold(usbEventLock_);
        // StopUsbEvents leaves this flag set, and QueueUsbEvent drops reports while it is. It is
        // cleared before the request goes out, so that no report following the init is lost.
        usbEventStop_ = false;
    }
    int32_t result = SARVO_ERR;
    // Without an answer, result stays SARVO_ERR. If the dongle refuses with 5, UsbRequest returns
    // SARVO_ERR, result is 5, and 5 is returned.
    uint32_t ret = UsbRequest(kOpInit, 0, 0, 0, nullptr, 0, SarvoUsbWaitMs(), &result);
    // The dongle's own code is the result of a refused init.
    return ret == SARVO_OK ? SARVO_OK : (result != 0 ? static_cast<uint32_t>(result) : ret);
}

// The session is closed first, then the event thread is ended, which raises the reports still
// queued unless this runs on that thread. The last message is not waited for, so the return value
// tells only whether it was written.
uint32_t CHttpsClient::UnInitForUsb() {
    CloseClientSessionForUsb();
    StopUsbEvents();
    return UsbRequest(kOpUnInit, 0, 0, 0, nullptr, 0, kNoWait);
}

uint32_t CHttpsClient::CreatCtlHandleForUsb(uint8_t verify, const char* caFile) {
    // The dongle does the TLS: it verifies against the CA file when one is given.
    bool caVerify = verify == 1 && caFile != nullptr;
    // Without CA verification the length is 0, so UsbRequest never reads caFile, which may then be
    // null.
    size_t len = caVerify ? TextLen(caFile) : 0;
    if (len > SARVO_USB_DATA_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pCAFilePath length too long!\n");
        return SARVO_ERR;
    }
    uint32_t handle = 0;
    uint32_t ret = UsbRequest(kOpCtlHandle, caVerify ? 1 : 0, static_cast<uint16_t>(len),
                              0, reinterpret_cast<const uint8_t*>(caFile), static_cast<uint32_t>(len), SarvoUsbWaitMs(),
                              nullptr, &handle);
    if (ret != SARVO_OK) return ret;
    // The object's state changes only after a good answer; a refused request leaves the earlier
    // set and its handle in place.
    caVerify_ = caVerify;
    hCtlParaHnd = handle;
    usbHandles_ = true;
    return SARVO_OK;
}

// Builds the TLS set first, then the session. If the session is refused, the set's handle stays
// stored until CloseClientSessionForUsb clears it.
uint32_t CHttpsClient::CreatClientSessionForUsb(uint8_t verify, const char* caFile) {
    uint32_t ret = CreatCtlHandle(verify, caFile);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call CreatCtlHandle return failed!ulRet = 0x%x", ret);
        return ret;
    }
    uint32_t handle = 0;
    ret = UsbRequest(kOpSession, 0, 0, 0, nullptr, 0, SarvoUsbWaitMs(), nullptr, &handle);
    if (ret != SARVO_OK) return ret;
    m_hHttpHandle = handle;
    usbHandles_ = true;
    return SARVO_OK;
}

uint32_t CHttpsClient::CloseClientSessionForUsb() {
    // Taking and clearing each handle in one step keeps the old value for the log while other
    // threads already read 0. The close message itself carries no handle.
    uint32_t set = static_cast<uint32_t>(hCtlParaHnd.exchange(0));
    uint32_t handle = m_hHttpHandle.exchange(0);
    SARVO_LOG_DATA(SARVO_LOG_DBG, "QEN_HTTPS_DestroyCtlPara hCtlParaHnd: 0x%x", set);
    SARVO_LOG_DATA(SARVO_LOG_DBG, "QEN_HTTP_ClientStop m_hHttpHandle: 0x%x", handle);
    enConnectionStatus = 0;
    usbHandles_ = false;
    return UsbRequest(kOpCloseSession, 0, 0, 0, nullptr, 0, kNoWait);
}

uint32_t CHttpsClient::ConnectForUsb(const char* url, uint32_t timeoutMs) {
    if (url == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "szUrl is NULL!\n");
        return SARVO_ERR;
    }
    size_t len = TextLen(url);
    if (len > SARVO_USB_DATA_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "szUrl length too long!\n");
        return SARVO_ERR;
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "http connect: %s", url);
    // A refusal noted for an earlier connect must not be reported for this one.
    peerRefused_ = 0;
    enConnectionStatus = 0;
    // The dongle takes the time-out as a 16-bit count of milliseconds.
    uint32_t wireTimeout = timeoutMs > 0xFFFF ? 0xFFFF : timeoutMs;
    // The local wait uses the full time-out plus one second, so the dongle's own time-out answer
    // can still arrive. With 70,000 ms the dongle is told 65,535 while this side waits up to
    // 71,000 ms.
    uint32_t ret = UsbRequest(kOpConnect, static_cast<uint16_t>(wireTimeout), static_cast<uint16_t>(len), 0,
                              reinterpret_cast<const uint8_t*>(url), static_cast<uint32_t>(len),
                              timeoutMs + kConnectExtraMs);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "enConnectionStatus is not success: %u, sumTime: %u",
                       enConnectionStatus.load(), timeoutMs);
        // A connect report may have set the status to 1 on the event thread while the answer was
        // awaited; a failed connect must not leave it so.
        enConnectionStatus = 0;
        return SARVO_ERR;
    }
    enConnectionStatus = 1;
    SARVO_LOG_DATA(SARVO_LOG_INF, "enConnectionStatus is success: %u", enConnectionStatus.load());
    return SARVO_OK;
}

uint32_t CHttpsClient::DisConnectForUsb() {
    return UsbRequest(kOpDisConnect, 0, 0, 0, nullptr, 0, SarvoUsbWaitMs());
}

// Does not wait, unlike the disconnect, so it can also be called on the dongle thread, where
// UsbRequest refuses requests that wait.
uint32_t CHttpsClient::stopForUsb() { return UsbRequest(kOpStop, 0, 0, 0, nullptr, 0, kNoWait); }

uint32_t CHttpsClient::SetRequestLineForUsb(const char* method, const char* uri, const char* version) {
    if (method == nullptr || uri == nullptr || version == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input param is NULL\n");
        return SARVO_ERR;
    }
    size_t lens[3] = {TextLen(method), TextLen(uri), TextLen(version)};
    // This bound protects the local buffer and the message, and keeps each length within its
    // 16-bit field.
    if (lens[0] + lens[1] + lens[2] > SARVO_USB_DATA_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "over length!\n");
        return SARVO_ERR;
    }
    // The three texts are packed back to back without separators; only the lengths in p1 to p3
    // tell them apart. "GET", "/a" and "HTTP/1.1" give 3, 2 and 8 with 13 data bytes.
    uint8_t data[SARVO_USB_DATA_LEN];
    std::memcpy(data, method, lens[0]);
    std::memcpy(data + lens[0], uri, lens[1]);
    std::memcpy(data + lens[0] + lens[1], version, lens[2]);
    uint32_t total = static_cast<uint32_t>(lens[0] + lens[1] + lens[2]);
    return UsbRequest(kOpRequestLine, static_cast<uint16_t>(lens[0]), static_cast<uint16_t>(lens[1]),
                      static_cast<uint16_t>(lens[2]), data, total, kNoWait);
}

uint32_t CHttpsClient::DeleteAllHeaderForUsb() { return UsbRequest(kOpDelHeaders, 0, 0, 0, nullptr, 0, kNoWait); }

uint32_t CHttpsClient::SetHeaderForUsb(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input param is NULL\n");
        return SARVO_ERR;
    }
    size_t nameLen = TextLen(name);
    size_t valueLen = TextLen(value);
    if (nameLen + valueLen > SARVO_USB_DATA_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "over length!\n");
        return SARVO_ERR;
    }
    // Same packing as the request line: the name's length in p1, the value's in p2, the value
    // directly behind the name.
    uint8_t data[SARVO_USB_DATA_LEN];
    std::memcpy(data, name, nameLen);
    std::memcpy(data + nameLen, value, valueLen);
    uint32_t ret = UsbRequest(kOpSetHeader, static_cast<uint16_t>(nameLen), static_cast<uint16_t>(valueLen), 0, data,
                              static_cast<uint32_t>(nameLen + valueLen), kNoWait);
    // UsbRequest wipes only its own message; this second copy of the value, possibly a session id,
    // has to be wiped here.
    kelto_memset_s(data, sizeof data, 0, sizeof data);
    return ret;
}

// Splits the body into numbered chunks and writes them without waiting. SARVO_OK means that all
// were written; that the body was sent is reported later through QEN_HTTP_SEND_SUCCESS. A failed
// write ends the loop, with the earlier chunks already gone out.
uint32_t CHttpsClient::SendForUsb(const uint8_t* data, uint32_t length) {
    if (length > kSendBufferSize) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ulDataLength[%u] is over 1M , return err", length);
        return SARVO_ERR;
    }
    if (data == nullptr) length = 0;
    // count is the number of full chunks and last the size of the final one, both repeated in each
    // message. Two full chunks plus 5 bytes give count 2, last 5 and the indexes 0, 1 and 2.
    auto count = static_cast<uint16_t>(length / SARVO_USB_DATA_LEN);
    auto last = static_cast<uint16_t>(length % SARVO_USB_DATA_LEN);
    // Runs to count inclusive, so a final chunk always goes out, even an empty one: a body of
    // length 0 is one message without data, and an exact multiple of the chunk size ends with an
    // empty message.
    for (uint32_t index = 0; index <= count; ++index) {
        uint32_t len = index < count ? SARVO_USB_DATA_LEN : last;
        const uint8_t* chunk = len != 0 ? data + static_cast<size_t>(index) * SARVO_USB_DATA_LEN : nullptr;
        if (UsbRequest(kOpSend, count, static_cast<uint16_t>(index), last, chunk, len, kNoWait) != SARVO_OK) {
            return SARVO_ERR;
        }
    }
    return SARVO_OK;
}

// As the network callback, except that the dongle sent the body and read the response itself.
void CHttpsClient::HttpCallbackForUsb(uint32_t handle, int state) {
    // Stored before any event is raised, so a subscriber asking GetLastHttpStatus sees the state
    // it is being called for.
    lastState_ = static_cast<uint32_t>(state);
    switch (state) {
        case QEN_HTTP_CONNECT_SUCCESS:
            enConnectionStatus = 1;
            Raise(HTTP_EVENT_CONNECTED, handle, state);
            break;
        case QEN_HTTP_SEND_SUCCESS: Raise(HTTP_EVENT_SEND_DONE, handle, state); break;
        // Failure and completion raise the same event; the subscriber must look at the state to
        // tell them apart.
        case QEN_HTTP_RCV_FAIL:
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Call HttpCallback return state = %d\n", state);
            Raise(HTTP_EVENT_RECEIVE, handle, state);
            break;
        case QEN_HTTP_RCV_COMPLETE: Raise(HTTP_EVENT_RECEIVE, handle, state); break;
        // A state that RaiseSharedState does not handle raises no event, but is still kept in
        // lastState_.
        default: RaiseSharedState(handle, state); break;
    }
}

// Runs on the dongle thread and must not block it: answers are posted to waiting callers and
// reports are queued for the event thread.
uint32_t CHttpsClient::recvFromUsb(const uint8_t* msg, uint32_t len) {
    if (msg == nullptr || len != SARVO_USB_MSG_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input is NULL");
        return SARVO_ERR;
    }
    wirebytes::Reader head(msg, len);
    if (head.le16() != SARVO_USB_TYPE_HTTP) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input ID is illegal");
        return SARVO_ERR;
    }
    if (!UsbMode()) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "no need to response usb commit");
        return SARVO_ERR;
    }
    uint16_t op = head.le16();
    // Read as an unsigned 16-bit value, so a result of 0xFFFF is 65,535 and not -1. In a report
    // this field holds the handle instead; TakeUsbReport reads the message again from its start.
    int32_t result = head.le16();
    switch (op) {
        case kOpInit:
        case kOpCtlHandle:
        case kOpSession:
        case kOpConnect:
        case kOpDisConnect: {
            // Only these two answers carry a handle, as 32 bits directly behind the result.
            uint32_t handle = op == kOpCtlHandle || op == kOpSession ? head.le32() : 0;
            if (!usbAnswers_.Post(op, result, handle)) {
                SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https answer of op %u without a request, dropped", op);
                return SARVO_ERR;
            }
            return SARVO_OK;
        }
        case kOpRequestLine:
        case kOpSetHeader:
        case kOpSend:
            // The sender returned without waiting, so a failure of these operations shows up only
            // here, in the log and the recorded result.
            if (result != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https op %u failed on the dongle: %d", op, result);
            usbAnswers_.Record(op, result);
            return SARVO_OK;
        case kOpReport: return TakeUsbReport(msg);
        default: SARVO_LOG_DATA(SARVO_LOG_ERR, "parse error!\n"); return SARVO_ERR;
    }
}

// Rebuilds the response body from chunks that must arrive in order and without gaps. usbNext_ is
// the index expected next, 0 when no body is under way. The assembly fields have no lock, so this
// must stay on the dongle thread.
uint32_t CHttpsClient::TakeUsbReport(const uint8_t* msg) {
    wirebytes::Reader report(msg, SARVO_USB_MSG_LEN);
    report.skip(4);  // type and op
    uint32_t handle = report.le16();
    int state = report.le16();
    uint32_t count = report.le16();
    uint32_t index = report.le16();
    uint32_t last = report.le16();
    if (count == 0 && last == 0) {
        if (index != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https report without data but with index %u, dropped", index);
            return SARVO_ERR;
        }
        // Gives up a body still being assembled: its later chunks no longer match the expected
        // index and are dropped.
        usbNext_ = 0;
        // A complete response without a body leaves no earlier body behind.
        QueueUsbEvent(m_hHttpHandle.load(), state, {}, state == QEN_HTTP_RCV_COMPLETE);
        return SARVO_OK;
    }
    // Cannot overflow: a 16-bit count times a chunk smaller than the 1,024-byte message stays far
    // below 32 bits.
    uint32_t total = count * SARVO_USB_DATA_LEN + last;
    // last must be below a full chunk, because the final copy takes that many bytes from this
    // message; the limit on total keeps the body within the receive buffer.
    if (total > kRecvBufferSize || last >= SARVO_USB_DATA_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "data length overrun!\n");
        usbNext_ = 0;
        return SARVO_ERR;
    }
    // A first chunk always starts a new body, even when the previous one was left incomplete.
    if (index == 0 && usbNext_ != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https response chunks %u to %u never came, that body is dropped", usbNext_,
                       usbCount_);
        usbNext_ = 0;
    }
    // Later chunks must repeat the count and last of the first, since the body was sized from
    // them. With count 2, a repeated chunk 1 arrives when 2 is expected: the whole body is given
    // up and nothing is taken until an index 0.
    if (index > count || index != usbNext_ || (index != 0 && (count != usbCount_ || last != usbLast_))) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "usb https response chunk %u of %u out of order (expected %u), dropped", index,
                       count, usbNext_);
        usbNext_ = 0;
        return SARVO_ERR;
    }
    if (index == 0) {
        // Wipes what a given-up body left behind before the vector is reused or reallocated.
        kelto_memset_s(usbBody_.data(), usbBody_.size(), 0, usbBody_.size());
        usbBody_.assign(total, 0);
        usbCount_ = count;
        usbLast_ = last;
    }
    uint32_t chunk = index < count ? SARVO_USB_DATA_LEN : last;
    std::memcpy(usbBody_.data() + static_cast<size_t>(index) * SARVO_USB_DATA_LEN, msg + SARVO_USB_HEAD_LEN, chunk);
    usbNext_ = index + 1;
    // The state raised is the one in the final chunk; those of earlier chunks are not used. When
    // last is 0, this chunk adds no bytes but is still needed to complete the body.
    if (index == count) {
        usbNext_ = 0;
        QueueUsbEvent(handle, state, std::move(usbBody_), true);
        usbBody_.clear();
    }
    return SARVO_OK;
}

// Takes over the body and returns without running a subscriber, which keeps the dongle thread free
// to deliver answers.
void CHttpsClient::QueueUsbEvent(uint32_t handle, int state, std::vector<uint8_t> body, bool hasBody) {
    std::lock_guard<std::mutex> hold(usbEventLock_);
    if (usbEventStop_) return;
    // The thread starts with the first report, and again after a stop and a new Init, because a
    // joined or detached thread is no longer joinable.
    if (!usbEventThread_.joinable()) usbEventThread_ = std::thread([this] { UsbEventLoop(); });
    usbEvents_.push_back(UsbEvent{handle, state, hasBody, std::move(body)});
    usbEventReady_.notify_one();
}

void CHttpsClient::UsbEventLoop() {
    ZORP_PthreadSetName("sarvo_usb_https");
    std::unique_lock<std::mutex> hold(usbEventLock_);
    for (;;) {
        usbEventReady_.wait(hold, [this] { return usbEventStop_ || !usbEvents_.empty(); });
        // An empty queue after the wait means a stop was asked for. Reports queued before the stop
        // are therefore still raised, in order, before the thread ends.
        if (usbEvents_.empty()) return;
        UsbEvent event = std::move(usbEvents_.front());
        usbEvents_.pop_front();
        // The lock is released while subscribers run, so that they may make waiting requests and
        // the dongle thread can keep queueing reports.
        hold.unlock();
        // A report without a body leaves the previous body and its length in place. One with an
        // empty body clears both.
        if (event.hasBody) {
            // The body of this report is what the subscribers read while it is raised.
            std::memset(recvBuffer_, 0, kRecvBufferSize + 1);
            if (!event.body.empty()) std::memcpy(recvBuffer_, event.body.data(), event.body.size());
            receivedLength_ = static_cast<uint32_t>(event.body.size());
            kelto_memset_s(event.body.data(), event.body.size(), 0, event.body.size());
        }
        HttpCallbackForUsb(event.handle, event.state);
        hold.lock();
    }
}

void CHttpsClient::StopUsbEvents() {
    {
        std::lock_guard<std::mutex> hold(usbEventLock_);
        // Set under the lock that QueueUsbEvent holds when it starts the thread, so no new thread
        // can appear once the checks below begin.
        usbEventStop_ = true;
        usbEventReady_.notify_all();
    }
    // Stopped for good: reports after this are dropped (a new Init starts them again).
    if (!usbEventThread_.joinable()) return;
    // A subscriber may end the object's use from the event thread, which cannot join itself.
    // Detached, the loop goes on when the subscriber returns, finds the flag set and the queue
    // empty, and ends.
    if (usbEventThread_.get_id() == std::this_thread::get_id()) {
        usbEventThread_.detach();
    } else {
        usbEventThread_.join();
    }
    std::lock_guard<std::mutex> hold(usbEventLock_);
    // After a join the queue is already drained. After a detach it may still hold reports, which
    // are wiped and discarded here so that the loop raises none of them.
    for (auto& event : usbEvents_) kelto_memset_s(event.body.data(), event.body.size(), 0, event.body.size());
    usbEvents_.clear();
}
