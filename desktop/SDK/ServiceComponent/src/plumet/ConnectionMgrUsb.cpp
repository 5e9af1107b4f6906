// The connection manager's side of the USB dongle: the eight requests, the polling thread that takes the dongle's
// answers from the controller's receive queue, and the answer handlers firing the USB signals on that thread.
#include <unistd.h>

#include <cstring>
#include <string>

#include "ConnectionMgrImpl.h"
#include "UsbAnswer.h"
#include "plumet/USBcontrol.h"
#include "plumet/VKUtil.h"
#include "plumet_log.h"
#include "wirebytes/wire_bytes.h"

namespace plumet::usb {

uint16_t MessageType(const void* msg) { return wirebytes::Reader(msg, 2).le16(); }

bool InAnswerRange(uint32_t type) { return type >= kFirstAnswerType && type <= kLastAnswerType; }

std::string AnswerText(const void* msg) {
    const char* text = static_cast<const char*>(msg) + kDataOffset;
    return std::string(text, strnlen(text, kDataSize));
}

int32_t AnswerByte(const void* msg) {
    return static_cast<int8_t>(static_cast<const uint8_t*>(msg)[kDataOffset]);
}

}  // namespace plumet::usb

namespace uc::model::connection {

namespace {

constexpr uint16_t kPairIp = 1501;
constexpr uint16_t kPairPsc = 1502;
constexpr uint16_t kPairEsn = 1503;
constexpr uint16_t kConnected = 1504;
constexpr uint16_t kSendAuxStarted = 1505;
constexpr uint16_t kAuxStopped = 1506;
constexpr uint16_t kDisconnected = 1507;
constexpr uint16_t kKeyEvent = 1508;
constexpr uint16_t kUnpaired = 1509;
constexpr uint16_t kWifiState = 1510;
constexpr uint16_t kDiagnosisFinish = 1004;

constexpr useconds_t kIdleSleepUs = 100 * 1000;

}  // namespace

bool ConnectionMgrImpl::SendMsg2Usb(uint16_t type) {
    USBcontrol* usb = USBcontrol::getInstance();
    if (usb == nullptr) {
        plumet::LogError("ConnectionMgrImpl::SendMsg2Usb", "[ConnectionMgr] MsgID = " + std::to_string(type) +
                                                               ", SendMsg2Usb failed! NULL == pUsbCtrl.");
        return false;
    }
    tagSARVO_USB_MSG msg;
    std::memset(&msg, 0, sizeof msg);
    wirebytes::Writer(&msg, sizeof msg).le16(static_cast<uint16_t>(type));
    if (usb->write2USB(type, &msg, USBcontrol::kMessageSize) < 0) {
        plumet::LogError("ConnectionMgrImpl::SendMsg2Usb",
                         "[ConnectionMgr] MsgID = " + std::to_string(type) +
                             ", SendMsg2Usb failed! pUsbCtrl->write2USB return false.");
        return false;
    }
    return true;
}

bool ConnectionMgrImpl::PairIpReq() { return SendMsg2Usb(kPairIp); }
bool ConnectionMgrImpl::PairPSCReq() { return SendMsg2Usb(kPairPsc); }
bool ConnectionMgrImpl::PairESNReq() { return SendMsg2Usb(kPairEsn); }
bool ConnectionMgrImpl::GetWifiStateReq() { return SendMsg2Usb(kWifiState); }
bool ConnectionMgrImpl::NotifyConnected() { return SendMsg2Usb(kConnected); }
bool ConnectionMgrImpl::NotifyDisConnected() { return SendMsg2Usb(kDisconnected); }
bool ConnectionMgrImpl::NotifySendAuxStarted() { return SendMsg2Usb(kSendAuxStarted); }
bool ConnectionMgrImpl::NotifyAuxStoped() { return SendMsg2Usb(kAuxStopped); }

bool ConnectionMgrImpl::InitUsb() {
    if (g_ProductType != VK_E_PRODUCT_USB_DONGLE) return true;
    // A second Init while this manager's thread runs changes nothing (the thread reads the map).
    if (m_hPollingThread != pthread_t{}) return true;
    m_usbMsgMap[kPairIp] = &ConnectionMgrImpl::processGetIpResp;
    m_usbMsgMap[kPairPsc] = &ConnectionMgrImpl::processGetPSCResp;
    m_usbMsgMap[kPairEsn] = &ConnectionMgrImpl::processGetESNResp;
    m_usbMsgMap[kKeyEvent] = &ConnectionMgrImpl::processKeyEvent;
    m_usbMsgMap[kUnpaired] = &ConnectionMgrImpl::processUnpairedNotify;
    m_usbMsgMap[kWifiState] = &ConnectionMgrImpl::processWifiStateResp;
    m_usbMsgMap[kDiagnosisFinish] = &ConnectionMgrImpl::processDiagnosisFinishResp;
    s_bInitPollingThreadFlag = true;
    const int ret = QX_PthreadCreate(&m_hPollingThread, &ConnectionMgrImpl::Func_For_Polling_Usb_Msg, this);
    if (ret != 0) {
        plumet::LogError("ConnectionMgrImpl::InitUsb",
                         "QX_PthreadCreate Func_For_Polling_Usb_Msg Failed!  iRet = " + std::to_string(ret));
        s_bInitPollingThreadFlag = false;
        m_hPollingThread = pthread_t{};
        return false;
    }
    return true;
}

void ConnectionMgrImpl::UnInitUsb() {
    // Only the thread this manager started is joined: a manager is never left with a thread still using it.
    if (m_hPollingThread != pthread_t{}) {
        s_bInitPollingThreadFlag = false;
        QX_PthreadJoin(m_hPollingThread, nullptr);
        m_hPollingThread = pthread_t{};
    }
    USBcontrol::releaseInstance();
}

void* ConnectionMgrImpl::Func_For_Polling_Usb_Msg(void* manager) {
    plumet::LogInfo("ConnectionMgrImpl::Func_For_Polling_Usb_Msg",
                    "[Func_For_Polling_Usb_Msg]  The thread for polling message from usb is OK!");
    if (USBcontrol::getInstance() == nullptr) return nullptr;
    tagSARVO_USB_MSG msg;
    while (s_bInitPollingThreadFlag) {
        if (USBcontrol::takeChannelBroken()) processUsbChannelBroken(manager);
        if (USBcontrol::getMsgFromQueue(&msg) == 1 && plumet::usb::InAnswerRange(plumet::usb::MessageType(&msg))) {
            HandleUsbMsg(&msg, manager);
            continue;  // drain what waits without sleeping
        }
        usleep(kIdleSleepUs);
    }
    return nullptr;
}

bool ConnectionMgrImpl::HandleUsbMsg(void* usbMsg, void* manager) {
    if (usbMsg == nullptr || manager == nullptr) {
        plumet::LogError("ConnectionMgrImpl::HandleUsbMsg", "pUsbMsg or pThis is NULL");
        return false;
    }
    return static_cast<ConnectionMgrImpl*>(manager)->HandleUsbMsgImpl(usbMsg);
}

bool ConnectionMgrImpl::HandleUsbMsgImpl(void* usbMsg) {
    if (usbMsg == nullptr) {
        plumet::LogError("ConnectionMgrImpl::HandleUsbMsgImpl", "pUsbMsg is NULL");
        return false;
    }
    const uint32_t type = plumet::usb::MessageType(usbMsg);
    if (!plumet::usb::InAnswerRange(type)) {
        plumet::LogError("ConnectionMgrImpl::HandleUsbMsgImpl", "Invalid messge id : " + std::to_string(type));
        return false;
    }
    auto handler = m_usbMsgMap.find(type);
    if (handler == m_usbMsgMap.end()) return false;
    return (this->*(handler->second))(usbMsg);
}

void ConnectionMgrImpl::processUsbChannelBroken(void* manager) {
    if (manager == nullptr) return;
    plumet::LogError("ConnectionMgrImpl::processUsbChannelBroken", "[ConnectionMgr] the usb dongle channel is broken");
    static_cast<ConnectionMgrImpl*>(manager)->UsbChannelBrokenSignal.emit();
}

bool ConnectionMgrImpl::processGetIpResp(void* usbMsg) {
    if (usbMsg == nullptr) {
        plumet::LogError("ConnectionMgrImpl::processGetIpResp", "pUsbMsg is NULL");
        return false;
    }
    GetIpRespSignal.emit(plumet::usb::AnswerText(usbMsg));
    return true;
}

bool ConnectionMgrImpl::processGetPSCResp(void* usbMsg) {
    if (usbMsg == nullptr) {
        plumet::LogError("ConnectionMgrImpl::processGetPSCResp", "pUsbMsg is NULL");
        return false;
    }
    GetPSCRespSignal.emit(plumet::usb::AnswerText(usbMsg));
    return true;
}

bool ConnectionMgrImpl::processGetESNResp(void* usbMsg) {
    if (usbMsg == nullptr) {
        plumet::LogError("ConnectionMgrImpl::processGetESNResp", "pUsbMsg is NULL");
        return false;
    }
    GetESNRespSignal.emit(plumet::usb::AnswerText(usbMsg));
    return true;
}

bool ConnectionMgrImpl::processKeyEvent(void*) {
    KeyEventSignal.emit();
    return true;
}

bool ConnectionMgrImpl::processUnpairedNotify(void*) {
    UnpairedNotifySignal.emit();
    return true;
}

bool ConnectionMgrImpl::processWifiStateResp(void* usbMsg) {
    if (usbMsg == nullptr) {
        plumet::LogError("ConnectionMgrImpl::processWifiStateResp", "pUsbMsg is NULL");
        return false;
    }
    WifiStateRespSignal.emit(plumet::usb::AnswerByte(usbMsg));
    return true;
}

bool ConnectionMgrImpl::processDiagnosisFinishResp(void* usbMsg) {
    if (usbMsg == nullptr) {
        plumet::LogError("ConnectionMgrImpl::processDiagnosisFinishResp", "pUsbMsg is NULL");
        return false;
    }
    DiagnosisFinishRespSignal.emit();
    return true;
}

}  // namespace uc::model::connection
