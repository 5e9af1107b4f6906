// The dongle controller: hidapi with the read-callback layer underneath, three process-wide queues and two loops.
#include "plumet/USBcontrol.h"

#include <cstring>
#include <new>
#include <string>

#include "davocommon/LogFactory.h"
#include "hidapi_callback/hidapi_callback.h"
#include "ReplaySinks.h"
#include "UsbAnswer.h"
#include "plumet/ServiceModel.h"
#include "plumet_log.h"

namespace {

using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";
constexpr uint16_t kTypeInvalid = 0;
constexpr uint16_t kTypeHttpsTunnel = 2001;
constexpr uint16_t kTypeTcpTunnel = 2002;
constexpr int kReadTimeoutMs = 100;

std::atomic<USBcontrol*> m_pInstance{nullptr};
// The controller the static callbacks reach; guarded by s_USBCallBackMutex with the device.
USBcontrol* m_pThis = nullptr;
// Creation and destruction of the instance.
std::mutex s_USBThreadDealMutex;
// Every call into the HID device, and m_pThis.
std::mutex s_USBCallBackMutex;

// The connection manager's control queue.
std::mutex g_controlMutex;
std::deque<std::unique_ptr<tagSARVO_USB_MSG>> g_controlQueue;

// The projection client's 2001 messages, for the projection loop.
std::mutex g_projectionMutex;
std::condition_variable g_projectionWake;
std::deque<std::unique_ptr<uint8_t[]>> g_projectionQueue;

}  // namespace

USBcontrol::USBcontrol() {
    m_ThreadFlag.store(true);
}

USBcontrol::~USBcontrol() {
    StopLoops();
    if (m_callbackRegistered) hid_set_read_callbackptr(m_device, nullptr);  // joins the delivery thread
    std::lock_guard<std::mutex> lock(s_USBCallBackMutex);
    if (m_pThis == this) m_pThis = nullptr;
    if (m_device != nullptr) hid_close(m_device);
    m_device = nullptr;
    std::lock_guard<std::mutex> send(m_sendMutex);
    m_sendQueue.clear();
}

void USBcontrol::StopLoops() {
    m_ThreadFlag.store(false);
    {
        std::lock_guard<std::mutex> lock(g_projectionMutex);
        g_projectionWake.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sendWake.notify_all();
    }
    if (m_projectionLoop.joinable()) m_projectionLoop.join();
    if (m_sendLoop.joinable()) m_sendLoop.join();
}

USBcontrol* USBcontrol::getInstance() {
    USBcontrol* instance = m_pInstance.load(std::memory_order_acquire);
    if (instance != nullptr) return instance;
    std::lock_guard<std::mutex> lock(s_USBThreadDealMutex);
    instance = m_pInstance.load(std::memory_order_acquire);
    if (instance != nullptr) return instance;
    davo::util::FunctionEntryTrace trace("USBcontrol::getInstance", kCategory);
    instance = new (std::nothrow) USBcontrol();
    if (instance == nullptr) {
        LogError("USBcontrol::getInstance", "USBControl instance create failed");
        return nullptr;
    }
    LogInfo("USBcontrol::getInstance", "USBControl instance create Succussed!");
    if (!instance->Open()) {
        // A controller without its dongle would swallow every message: drop it so the next call retries.
        delete instance;
        return nullptr;
    }
    m_pInstance.store(instance, std::memory_order_release);
    return instance;
}

void USBcontrol::releaseInstance() {
    std::lock_guard<std::mutex> lock(s_USBThreadDealMutex);
    USBcontrol* instance = m_pInstance.exchange(nullptr);
    if (instance == nullptr) return;
    davo::util::FunctionEntryTrace trace("USBcontrol::releaseInstance", kCategory);
    delete instance;
}

bool USBcontrol::Open() {
    davo::util::FunctionEntryTrace trace("USBcontrol::Open", kCategory);
    if (hid_init() < 0) {
        LogError("USBcontrol::Open", "open hid_init failed");
        return false;
    }
    hid_device* device = hid_open(kDongleVendorId, kDongleProductId, nullptr);
    if (device == nullptr) {
        LogError("USBcontrol::Open", "open usb device failed");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s_USBCallBackMutex);
        m_device = device;
        m_pThis = this;
    }
    LogInfo("USBcontrol::Open", "Open USB Device Successed");
    m_ThreadFlag.store(true);
    try {
        m_projectionLoop = std::thread([this] { ThreadFunc_ReadKeltoQueueToKelto(); });
        if (hid_set_read_callbackptr(device, ReadUSBDataCallBack) != 0) {
            LogError("USBcontrol::Open", "hid_set_read_callbackptr failed");
            StopLoops();
            return false;  // the destructor closes the device
        }
        m_callbackRegistered = true;
        s_channelBroken = false;
        m_sendLoop = std::thread([this] { SendBuf2USBFromQueue(); });
    } catch (const std::system_error& e) {
        LogError("USBcontrol::Open", std::string("thread start failed: ") + e.what());
        StopLoops();
        return false;
    }
    return true;
}

int USBcontrol::write2USB(unsigned long, const void* msg, int length) {
    if (length < kMinWriteLength || length > kMessageSize) {
        LogError("USBcontrol::write2USB", "USB_Write_erro:pls check buf lenth,len =" + std::to_string(length));
        return -1;
    }
    if (msg == nullptr) {
        LogError("USBcontrol::write2USB", "USB_Write_erro:BUF = NULL");
        return -1;
    }
    std::unique_ptr<uint8_t[]> report(new (std::nothrow) uint8_t[kReportSize]());
    if (!report) {
        LogError("USBcontrol::write2USB", "USB_Write_erro:malloc error");
        return -1;
    }
    // Only the given length is read; the rest of the message stays zero.
    std::memcpy(report.get() + 1, msg, static_cast<size_t>(length));
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_sendQueue.push_back(std::move(report));
    m_sendWake.notify_one();
    return 0;
}

int USBcontrol::getMsgFromQueue(tagSARVO_USB_MSG* out) {
    if (out == nullptr) {
        LogError("USBcontrol::getMsgFromQueue", "pMsg == NULL");
        return -1;
    }
    std::unique_ptr<tagSARVO_USB_MSG> message;
    {
        std::lock_guard<std::mutex> lock(g_controlMutex);
        if (g_controlQueue.empty()) return -1;
        message = std::move(g_controlQueue.front());
        g_controlQueue.pop_front();
    }
    std::memcpy(out, message.get(), sizeof *out);
    return 1;
}

int USBcontrol::WriteLocked(const uint8_t* report) {
    if (m_device == nullptr) return -1;
    return hid_write(m_device, report, kReportSize);
}

int USBcontrol::Write(const uint8_t* report) {
    if (report == nullptr) return -1;
    std::lock_guard<std::mutex> lock(s_USBCallBackMutex);
    return WriteLocked(report);
}

int USBcontrol::Read() {
    std::lock_guard<std::mutex> lock(s_USBCallBackMutex);
    if (m_device == nullptr) return -1;
    std::memset(m_recvbuf, 0, sizeof m_recvbuf);
    return hid_read_timeout(m_device, m_recvbuf, sizeof m_recvbuf, kReadTimeoutMs);
}

int USBcontrol::usb_write_to_aux_tcp(const uint8_t* msg, int length) {
    if (msg == nullptr || length == 0) {
        LogError("USBcontrol::usb_write_to_aux_tcp", "input param  is wrong, data is null or length is 0");
        return -1;
    }
    if (length < kMinWriteLength || length > kMessageSize) {
        LogError("USBcontrol::usb_write_to_aux_tcp",
                 "usb write error. check length, length = " + std::to_string(length));
        return -1;
    }
    uint8_t report[kReportSize] = {};
    std::memcpy(report + 1, msg, static_cast<size_t>(length));
    int written;
    {
        std::lock_guard<std::mutex> lock(s_USBCallBackMutex);
        if (m_pThis == nullptr) {
            LogError("USBcontrol::usb_write_to_aux_tcp", "m_pThis is NULL");
            return -1;
        }
        written = m_pThis->WriteLocked(report);
    }
    if (written < 0) {
        LogError("USBcontrol::usb_write_to_aux_tcp", "write to usb is erro, ret = " + std::to_string(written));
        return -1;
    }
    return 0;
}

void USBcontrol::ReadUSBDataCallBack(hid_device*, unsigned char* report, unsigned long length) {
    if (report != nullptr && length == 0) {
        LogError("USBcontrol::ReadUSBDataCallBack", "read from usb failed: the dongle channel is broken");
        s_channelBroken = true;
        return;
    }
    if (report == nullptr || length < kMinReportLength || length > static_cast<unsigned long>(kMessageSize)) return;
    // A copy of the caller's own: the 2002 hand-over runs outside the lock, since the projection client may
    // write to the dongle from inside it.
    uint8_t message[kMessageSize] = {};
    std::memcpy(message, report, length);
    const uint16_t type = plumet::usb::MessageType(message);
    if (type == kTypeInvalid) {
        LogError("USBcontrol::ReadUSBDataCallBack", "msgID = 0");
        return;
    }
    if (type == kTypeTcpTunnel) {
        kelto_sarvo_usb_send_to_kelto(reinterpret_cast<const tagSARVO_USB_MSG*>(message), kMessageSize);
        return;
    }
    if (type == kTypeHttpsTunnel) {
        std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[kMessageSize]);
        if (!copy) {
            LogError("USBcontrol::ReadUSBDataCallBack", "keltoBuffer  malloc error");
            return;
        }
        std::memcpy(copy.get(), message, kMessageSize);
        std::lock_guard<std::mutex> lock(g_projectionMutex);
        g_projectionQueue.push_back(std::move(copy));
        g_projectionWake.notify_one();
        return;
    }
    LogInfo("USBcontrol::ReadUSBDataCallBack", " other ID = " + std::to_string(type));
    std::unique_ptr<tagSARVO_USB_MSG> copy(new (std::nothrow) tagSARVO_USB_MSG);
    if (!copy) {
        LogError("USBcontrol::ReadUSBDataCallBack", "SARVO_USB_MSG  malloc error");
        return;
    }
    std::memcpy(copy.get(), message, sizeof *copy);
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_controlQueue.push_back(std::move(copy));
}

void USBcontrol::ThreadFunc_ReadKeltoQueueToKelto() {
    while (m_ThreadFlag.load()) {
        std::unique_ptr<uint8_t[]> message;
        {
            std::unique_lock<std::mutex> lock(g_projectionMutex);
            g_projectionWake.wait(lock, [this] { return !m_ThreadFlag.load() || !g_projectionQueue.empty(); });
            if (!m_ThreadFlag.load()) return;
            message = std::move(g_projectionQueue.front());
            g_projectionQueue.pop_front();
        }
        const int ret = static_cast<int>(
            kelto_sarvo_usb_send_to_kelto(reinterpret_cast<const tagSARVO_USB_MSG*>(message.get()), kMessageSize));
        if (ret < 0) LogError("USBcontrol::ThreadFunc_ReadKeltoQueueToKelto", "sendtokelto erro, ret = " + std::to_string(ret));
    }
}

void USBcontrol::SendBuf2USBFromQueue() {
    while (m_ThreadFlag.load()) {
        std::unique_ptr<uint8_t[]> report;
        {
            std::unique_lock<std::mutex> lock(m_sendMutex);
            m_sendWake.wait(lock, [this] { return !m_ThreadFlag.load() || !m_sendQueue.empty(); });
            if (!m_ThreadFlag.load()) return;
            report = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
        }
        const int ret = Write(report.get());
        if (ret < 0) LogError("USBcontrol::SendBuf2USBFromQueue", "write to usb is erro, ret = " + std::to_string(ret));
    }
}

int USBcontrol::usb_recv_aux_tcp(const uint8_t* data, uint32_t length) {
    if (data == nullptr) {
        LogError("USBcontrol::usb_recv_aux_tcp", "data is NULL");
        return 0;
    }
    plumet::ReplayRecord(InputEventRecordFromBody(data, length), g_WINSystemType);
    return 0;
}

void USBcontrol::usb_input_ended() { plumet::ReleaseReplayed(); }

void USBcontrol::releaseTouchDownEvent() { plumet::ProcessMacReplay().releaseTouchDownEvent(); }

void USBcontrol::clearTouchDownEvent() { plumet::ProcessMacReplay().clearTouchDownEvent(); }
