// The socket tunnel through the USB dongle (messages of type 2002): requests written through the host's socket
// writer, answers handed back by the host's dongle thread, one waiting request at a time; the answer slots shared
// with the HTTPS tunnel; the USB mode switch and the socket wrappers of the control channel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "kelto_os_adapter.h"
#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "sarvo_usb.h"
#include "sarvoclient/sarvo_usb_tunnel.h"
#include "wirebytes/wire_bytes.h"

// ---- Answer slots ----

void SarvoUsbAnswers::Arm(uint32_t op, int32_t failure) {
    if (op >= kOps) return;
    std::lock_guard<std::mutex> hold(mutex_);
    slots_[op].ready = 0;
    slots_[op].result = failure;
    slots_[op].handle = 0;
    slots_[op].armed = 1;
}

void SarvoUsbAnswers::Disarm(uint32_t op) {
    if (op >= kOps) return;
    std::lock_guard<std::mutex> hold(mutex_);
    slots_[op].armed = 0;
    slots_[op].ready = 0;
}

bool SarvoUsbAnswers::Post(uint32_t op, int32_t result, uint32_t handle) {
    if (op >= kOps) return false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (slots_[op].armed.load() != 1) return false;
        slots_[op].result = result;
        slots_[op].handle = handle;
        slots_[op].armed = 0;
        slots_[op].ready = 1;
    }
    answered_.notify_all();
    return true;
}

void SarvoUsbAnswers::Record(uint32_t op, int32_t result) {
    if (op >= kOps) return;
    std::lock_guard<std::mutex> hold(mutex_);
    slots_[op].result = result;
    slots_[op].ready = 1;
}

bool SarvoUsbAnswers::Wait(uint32_t op, uint32_t ms, int32_t* result, uint32_t* handle) {
    if (op >= kOps) return false;
    std::unique_lock<std::mutex> hold(mutex_);
    bool got = answered_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return slots_[op].ready.load() == 1; });
    slots_[op].armed = 0;
    if (!got) return false;
    slots_[op].ready = 0;
    if (result != nullptr) *result = slots_[op].result.load();
    if (handle != nullptr) *handle = slots_[op].handle.load();
    return true;
}

namespace {

std::atomic<uint32_t> g_waitMs{5000};
std::atomic<uint32_t> m_module{0};
std::atomic<SARVO_USB_WRITE_FUNC> g_usbWriteToAuxForHttp{nullptr};
std::atomic<SARVO_USB_TCP_WRITE_FUNC> g_usbWriteToAuxForTcp{nullptr};
std::atomic<SarvoUsbAudioParser> g_audioParser{nullptr};
thread_local bool t_onDongleThread = false;

constexpr int32_t kFail = -1;
constexpr uint32_t kSendPauseUs = 125;
constexpr uint32_t kMaxChunks = SARVO_USB_RECV_MAX / SARVO_USB_DATA_LEN;  // 4

enum TcpOp : uint16_t {
    kOpSocket = 1,
    kOpIoctl = 2,
    kOpLastErr = 3,
    kOpConnect = 4,
    kOpClose = 5,
    kOpSend = 6,
    kOpRecv = 7,
    kOpWritable = 8,
};

// The socket tunnel's state (g_TcpUsbCtrlManage): the answer slots, the receive buffer that collects the chunks
// of an op-7 answer and the turn of the one waiting request (m_waitOK).
struct TcpUsbCtrlManage {
    SarvoUsbAnswers answers;
    std::mutex bufferLock;  // the receive buffer and the chunk sequence
    uint8_t recvBuffer[SARVO_USB_RECV_MAX] = {};
    int32_t rxTotal = 0;
    int32_t rxCount = 0;
    int32_t rxNext = 0;
    // m_waitOK is 1 while a request waits; the next one waits (bounded) until it is 0 again.
    std::mutex turnLock;
    std::condition_variable turnFree;
    std::atomic<uint32_t> m_waitOK{0};
};
TcpUsbCtrlManage g_TcpUsbCtrlManage;

// Holds the one waiting request's turn for its scope.
class WaitTurn {
public:
    explicit WaitTurn(uint32_t ms) {
        TcpUsbCtrlManage& m = g_TcpUsbCtrlManage;
        std::unique_lock<std::mutex> hold(m.turnLock);
        held_ = m.turnFree.wait_for(hold, std::chrono::milliseconds(ms), [&] { return m.m_waitOK.load() == 0; });
        if (held_) m.m_waitOK = 1;
    }
    ~WaitTurn() {
        if (!held_) return;
        TcpUsbCtrlManage& m = g_TcpUsbCtrlManage;
        {
            std::lock_guard<std::mutex> hold(m.turnLock);
            m.m_waitOK = 0;
        }
        m.turnFree.notify_one();
    }
    WaitTurn(const WaitTurn&) = delete;
    WaitTurn& operator=(const WaitTurn&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

struct TcpRequest {
    uint8_t msg[SARVO_USB_MSG_LEN] = {};
    explicit TcpRequest(uint16_t op) {
        wirebytes::Writer head(msg, 4);
        head.le16(SARVO_USB_TYPE_TCP);
        head.le16(op);
    }
    void Field(int index, int32_t value) {
        wirebytes::Writer field(msg + 4, SARVO_USB_HEAD_LEN - 4);
        field.skip(4 * static_cast<size_t>(index));
        field.le32(static_cast<uint32_t>(value));
    }
};

int WriteTcp(const TcpRequest& request) {
    SARVO_USB_TCP_WRITE_FUNC writer = g_usbWriteToAuxForTcp.load();
    int rc = writer == nullptr ? 1 : writer(request.msg, static_cast<int>(SARVO_USB_MSG_LEN));
    if (rc != 0) SARVO_LOG_CTRL(SARVO_LOG_ERR, "send_to_usb error!\n");
    return rc;
}

// Readies op's slot (and for a receive the buffer and the chunk sequence) for one answer.
void ArmTcp(uint16_t op) {
    TcpUsbCtrlManage& m = g_TcpUsbCtrlManage;
    if (op == kOpRecv) {
        std::lock_guard<std::mutex> hold(m.bufferLock);
        std::memset(m.recvBuffer, 0, sizeof m.recvBuffer);
        m.rxTotal = 0;
        m.rxCount = 0;
        m.rxNext = 0;
    }
    m.answers.Arm(op, kFail);
}

// Writes an awaited request and waits for its answer: true and the answer's result, false when no writer took
// it, the turn did not come, or no answer came in time (each logged).
bool TcpCall(const TcpRequest& request, uint16_t op, int32_t* result) {
    *result = kFail;
    if (g_usbWriteToAuxForTcp.load() == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "send_to_usb error!\n");
        return false;
    }
    if (t_onDongleThread) {
        // Only this thread could bring the answer.
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp op %u asked on the dongle's own thread, refused", op);
        return false;
    }
    uint32_t waitMs = g_waitMs.load();
    TcpUsbCtrlManage& m = g_TcpUsbCtrlManage;
    WaitTurn turn(waitMs + 1000);
    if (!turn.held()) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp op %u: another request still waits, gave up", op);
        return false;
    }
    ArmTcp(op);
    if (WriteTcp(request) != 0) {
        m.answers.Disarm(op);
        return false;
    }
    bool got = m.answers.Wait(op, waitMs, result);
    if (!got) {
        *result = kFail;
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "WaitForResponce error!\n");
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp op %u: no answer within %u ms", op, waitMs);
    }
    return got;
}

// Calls whose answer is 0 for success: 0, else 1.
int ZeroOrOne(const TcpRequest& request, uint16_t op) {
    int32_t result = kFail;
    if (!TcpCall(request, op, &result)) return 1;
    if (result != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "WaitForResponce error!\n");
        return 1;
    }
    return 0;
}

// Drops a bad op-7 chunk and fails the waiting receive.
uint32_t FailReceive(const char* why, int32_t total, int32_t count, int32_t index, int32_t last) {
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "param error!\n");
    SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp receive chunk dropped (%s): total %d count %d index %d last %d", why, total,
                   count, index, last);
    g_TcpUsbCtrlManage.answers.Post(kOpRecv, kFail);
    return 1;
}

// One op-7 answer: a chunk of up to 4,096 bytes in order, or a total without data.
uint32_t TakeReceive(const uint8_t* msg) {
    TcpUsbCtrlManage& m = g_TcpUsbCtrlManage;
    wirebytes::Reader head(msg, SARVO_USB_HEAD_LEN);
    head.skip(4);  // type and op
    auto total = static_cast<int32_t>(head.le32());
    auto count = static_cast<int32_t>(head.le32());
    auto index = static_cast<int32_t>(head.le32());
    auto last = static_cast<int32_t>(head.le32());
    std::lock_guard<std::mutex> hold(m.bufferLock);
    if (!m.answers.Armed(kOpRecv)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp receive answer without a request (total %d index %d), dropped", total,
                       index);
        return 1;
    }
    if (total == 0 || total < 0) {
        // Nothing received yet, or the dongle's error value.
        m.answers.Post(kOpRecv, total);
        return 0;
    }
    if (total > static_cast<int32_t>(SARVO_USB_RECV_MAX)) {
        return FailReceive("total above 4096", total, count, index, last);
    }
    if (count < 0 || count > static_cast<int32_t>(kMaxChunks) || last < 0 ||
        last >= static_cast<int32_t>(SARVO_USB_DATA_LEN) ||
        count * static_cast<int32_t>(SARVO_USB_DATA_LEN) + last != total) {
        return FailReceive("chunk counts do not give the total", total, count, index, last);
    }
    if (index < 0 || index > count) return FailReceive("index above the count", total, count, index, last);
    if (index != m.rxNext || (index > 0 && (total != m.rxTotal || count != m.rxCount))) {
        return FailReceive("chunk out of order", total, count, index, last);
    }
    uint32_t len = index < count ? SARVO_USB_DATA_LEN : static_cast<uint32_t>(last);
    uint32_t at = static_cast<uint32_t>(index) * SARVO_USB_DATA_LEN;
    std::memcpy(m.recvBuffer + at, msg + SARVO_USB_HEAD_LEN, len);
    m.rxTotal = total;
    m.rxCount = count;
    m.rxNext = index + 1;
    if (index == count) m.answers.Post(kOpRecv, total);
    return 0;
}

}  // namespace

uint32_t SarvoUsbWaitMs() { return g_waitMs.load(); }
void SarvoUsbSetWaitMs(uint32_t ms) { g_waitMs = ms; }

void SetVelkaroModule(uint32_t flag) { m_module = flag == 1 ? 1 : 0; }
uint32_t bIsVelkaroKey() { return m_module.load(); }

void RegWriteAuxCallBack(SARVO_USB_WRITE_FUNC writer) { g_usbWriteToAuxForHttp = writer; }
SARVO_USB_WRITE_FUNC SarvoUsbHttpWriter() { return g_usbWriteToAuxForHttp.load(); }

void SarvoUsbTcpArm(uint16_t op) { ArmTcp(op); }

void SarvoUsbSetAudioParser(SarvoUsbAudioParser parser) { g_audioParser = parser; }

bool SarvoUsbOnDongleThread() { return t_onDongleThread; }

void SarvoUsbAddrRecord(const tagSARVO_S_ADDR_INFO& addr, uint8_t out[SARVO_USB_ADDR_RECORD_LEN]) {
    std::memset(out, 0, SARVO_USB_ADDR_RECORD_LEN);
    bool v6 = addr.family == AF_INET6;
    wirebytes::Writer(out, 4).le32(v6 ? static_cast<uint32_t>(SARVO_USB_AF_INET6) : AF_INET);
    std::memcpy(out + 4, addr.acAddr, sizeof addr.acAddr);
    std::memcpy(out + 68, addr.acUrlAddr, sizeof addr.acUrlAddr);
    uint8_t* in4 = out + 132;  // length, family, port, address, 8 zero bytes
    in4[0] = 16;
    in4[1] = AF_INET;
    std::memcpy(in4 + 2, &addr.stAddr4.sin_port, 2);
    std::memcpy(in4 + 4, &addr.stAddr4.sin_addr, 4);
    uint8_t* in6 = out + 148;  // length, family, port, flow, address, scope
    in6[0] = 28;
    in6[1] = static_cast<uint8_t>(SARVO_USB_AF_INET6);
    std::memcpy(in6 + 2, &addr.stAddr6.sin6_port, 2);
    std::memcpy(in6 + 4, &addr.stAddr6.sin6_flowinfo, 4);
    std::memcpy(in6 + 8, &addr.stAddr6.sin6_addr, 16);
    std::memcpy(in6 + 24, &addr.stAddr6.sin6_scope_id, 4);
}

// ---- The control channel's socket calls ----

int SarvoClient_ZORP_Socket(int family, int type, int protocol) {
    if (bIsVelkaroKey() == 1) return USB_ZORP_Socket(family, type, protocol);
    return ZORP_Socket(family, type, protocol);
}

int SarvoClient_ZORP_IoctlSocket(int sock, unsigned long command, int* argument) {
    if (bIsVelkaroKey() == 1) return USB_ZORP_IoctlSocket(sock, command, argument);
    return ZORP_IoctlSocket(sock, command, argument);
}

int SarvoClient_ZORP_Connect(int sock, const void* address, uint32_t length) {
    if (bIsVelkaroKey() == 1) return USB_ZORP_Connect(sock, address, length);
    return ZORP_Connect(sock, static_cast<const sockaddr*>(address), length);
}

int SarvoClient_ZORP_CloseSocket(int sock) {
    if (bIsVelkaroKey() == 1) return USB_ZORP_CloseSocket(sock);
    return ZORP_CloseSocket(sock);
}

extern "C" {

SARVO_API void UsbRegisterWriteToAuxCB(SARVO_USB_TCP_WRITE_FUNC writer) { g_usbWriteToAuxForTcp = writer; }

SARVO_API int USB_ZORP_Socket(int family, int type, int protocol) {
    TcpRequest request(kOpSocket);
    request.Field(0, family == AF_INET6 ? SARVO_USB_AF_INET6 : family);
    request.Field(1, type);
    request.Field(2, protocol);
    int32_t result = kFail;
    if (!TcpCall(request, kOpSocket, &result)) return kFail;
    if (result < 0) SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb socket refused by the dongle: %d", result);
    return result < 0 ? kFail : result;
}

SARVO_API int USB_ZORP_IoctlSocket(int sock, unsigned long command, int* argument) {
    uint32_t wire = command == FIONBIO ? SARVO_USB_FIONBIO : static_cast<uint32_t>(command);
    if (command != FIONBIO && command != SARVO_USB_FIONBIO) SARVO_LOG_CTRL(SARVO_LOG_ERR, "NO FIONBIO may error!\n");
    TcpRequest request(kOpIoctl);
    request.Field(0, sock);
    request.Field(1, static_cast<int32_t>(wire));
    request.Field(2, argument != nullptr ? *argument : 0);
    return ZeroOrOne(request, kOpIoctl);
}

SARVO_API int USB_ZORP_Connect(int sock, const void* address, uint32_t length) {
    if (address == nullptr || length > SARVO_USB_DATA_LEN) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "input is NULL error!\n");
        return 1;
    }
    tagSARVO_S_ADDR_INFO addr{};
    SarvoCtrlGetTerminal(&addr);
    uint16_t port = addr.family == AF_INET6 ? ntohs(addr.stAddr6.sin6_port) : ntohs(addr.stAddr4.sin_port);
    TcpRequest request(kOpConnect);
    request.Field(0, sock);
    request.Field(1, static_cast<int32_t>(SARVO_USB_ADDR_RECORD_LEN));
    request.Field(2, port);
    SarvoUsbAddrRecord(addr, request.msg + SARVO_USB_HEAD_LEN);
    return ZeroOrOne(request, kOpConnect);
}

SARVO_API int USB_ZORP_Send(int sock, const uint8_t* data, uint32_t length, int flags) {
    if (data == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "input is NULL error!\n");
        return 1;
    }
    auto count = static_cast<int32_t>(length / SARVO_USB_DATA_LEN);
    auto last = static_cast<int32_t>(length % SARVO_USB_DATA_LEN);
    for (int32_t index = 0; index <= count; ++index) {
        TcpRequest request(kOpSend);
        request.Field(0, sock);
        request.Field(1, count);
        request.Field(2, index);
        request.Field(3, flags);
        request.Field(4, last);
        uint32_t len = index < count ? SARVO_USB_DATA_LEN : static_cast<uint32_t>(last);
        std::memcpy(request.msg + SARVO_USB_HEAD_LEN, data + static_cast<size_t>(index) * SARVO_USB_DATA_LEN, len);
        int rc = WriteTcp(request);
        kelto_memset_s(request.msg, sizeof request.msg, 0, sizeof request.msg);
        if (rc != 0) return 1;
        // The dongle takes full chunks at its own pace.
        if (index < count) std::this_thread::sleep_for(std::chrono::microseconds(kSendPauseUs));
    }
    return 0;
}

SARVO_API int USB_ZORP_CloseSocket(int sock) {
    TcpRequest request(kOpClose);
    request.Field(0, sock);
    return ZeroOrOne(request, kOpClose);
}

SARVO_API int USB_ZORP_GetLastSocketErr(void) {
    TcpRequest request(kOpLastErr);
    int32_t result = kFail;
    return TcpCall(request, kOpLastErr, &result) ? result : kFail;
}

SARVO_API int USB_TCP_RECVDATA(int sock, uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr || size > SARVO_USB_RECV_MAX) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "input is NULL error!\n");
        return kFail;
    }
    TcpRequest request(kOpRecv);
    request.Field(0, sock);
    int32_t result = kFail;
    if (!TcpCall(request, kOpRecv, &result)) return kFail;
    TcpUsbCtrlManage& m = g_TcpUsbCtrlManage;
    std::lock_guard<std::mutex> hold(m.bufferLock);
    if (result > 0) {
        if (static_cast<uint32_t>(result) > size) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp receive of %d bytes does not fit %u", result, size);
            result = kFail;
        } else {
            std::memcpy(buffer, m.recvBuffer, static_cast<size_t>(result));
        }
    }
    kelto_memset_s(m.recvBuffer, sizeof m.recvBuffer, 0, sizeof m.recvBuffer);
    return result;
}

SARVO_API int WaitSocketWriteableForVelkaroKey(int sock) {
    TcpRequest request(kOpWritable);
    request.Field(0, sock);
    int32_t result = kFail;
    return TcpCall(request, kOpWritable, &result) ? result : 1;
}

SARVO_API uint32_t sarvoCltCtrlRecvTcpPacketForVelkaroKEY(int sock, uint8_t* buffer, uint32_t size) {
    int len = USB_TCP_RECVDATA(sock, buffer, size);
    if (len <= 0 || static_cast<uint32_t>(len) > size) {
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "tcp recv packet length warning:%d", len);
    } else if (SarvoUsbAudioParser parser = g_audioParser.load(); parser != nullptr) {
        parser(buffer, len);
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "audio link data (%d bytes) not handled: the audio process channel is not part "
                       "of this build", len);
    }
    if (buffer != nullptr && size != 0) kelto_memset_s(buffer, size, 0, size);
    return 0;
}

SARVO_API uint32_t usbTcpRecv(const uint8_t* msg, uint32_t len) {
    if (msg == nullptr || len != SARVO_USB_MSG_LEN) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "input is NULL");
        return 1;
    }
    wirebytes::Reader head(msg, len);
    if (head.le16() != SARVO_USB_TYPE_TCP) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "input ID is illegal");
        return 1;
    }
    if (bIsVelkaroKey() != 1) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp answer refused: not in usb mode");
        return 1;
    }
    const uint16_t op = head.le16();
    const auto result = static_cast<int32_t>(head.le32());
    switch (op) {
        case kOpSocket:
        case kOpIoctl:
        case kOpLastErr:
        case kOpConnect:
        case kOpClose:
        case kOpWritable:
            if (!g_TcpUsbCtrlManage.answers.Post(op, result)) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp answer of op %u without a request, dropped", op);
                return 1;
            }
            return 0;
        case kOpSend:
            // Sends are not awaited: an answer only tells of a failure.
            if (result != 0) SARVO_LOG_CTRL(SARVO_LOG_ERR, "usb tcp send failed on the dongle: %d", result);
            return 0;
        case kOpRecv: return TakeReceive(msg);
        default: SARVO_LOG_CTRL(SARVO_LOG_ERR, "parse error!\n"); return 1;
    }
}

}  // extern "C"

// The host's dongle thread hands messages in here (through the exported interface).
uint32_t SarvoUsbDeliver(const uint8_t* msg, uint32_t len, uint32_t (*take)(const uint8_t*, uint32_t)) {
    bool outer = !t_onDongleThread;
    t_onDongleThread = true;
    uint32_t ret = take(msg, len);
    if (outer) t_onDongleThread = false;
    return ret;
}
