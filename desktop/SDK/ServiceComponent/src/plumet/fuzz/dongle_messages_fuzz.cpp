// A dongle message as the polling thread takes it from the controller (any type, any bytes, any length up to the
// message): the answer handlers must read nothing past the data area, and what a signal carries must be the
// data area's text up to its terminator or the byte taken as signed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConnectionMgrImpl.h"
#include "UsbAnswer.h"
#include "plumet/sigslot.h"

using uc::model::connection::ConnectionMgrImpl;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The message being handled, checked against what the signals carry.
const uint8_t* g_message = nullptr;

class Checker : public sigslot::has_slots {
public:
    void OnText(std::string text) {
        const char* area = reinterpret_cast<const char*>(g_message) + plumet::usb::kDataOffset;
        Check(text.size() <= plumet::usb::kDataSize);
        Check(text == std::string(area, strnlen(area, plumet::usb::kDataSize)));
    }
    void OnByte(int32_t state) {
        Check(state >= -128 && state <= 127);
        Check(static_cast<uint8_t>(state) == g_message[plumet::usb::kDataOffset]);
    }
};

ConnectionMgrImpl& Manager() {
    static ConnectionMgrImpl* mgr = [] {
        g_ProductType = VK_E_PRODUCT_USB_DONGLE;  // the answer handlers are registered by the dongle edition
        auto* m = new ConnectionMgrImpl();
        m->Init();
        static Checker checker;
        m->GetIpRespSignal.connect(&checker, &Checker::OnText);
        m->GetPSCRespSignal.connect(&checker, &Checker::OnText);
        m->GetESNRespSignal.connect(&checker, &Checker::OnText);
        m->WifiStateRespSignal.connect(&checker, &Checker::OnByte);
        return m;
    }();
    return *mgr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ConnectionMgrImpl& mgr = Manager();
    // Exactly one message on the heap, so that a read past it is seen.
    auto* msg = static_cast<uint8_t*>(std::calloc(1, sizeof(tagSARVO_USB_MSG)));
    std::memcpy(msg, data, size < sizeof(tagSARVO_USB_MSG) ? size : sizeof(tagSARVO_USB_MSG));
    g_message = msg;
    const uint32_t type = plumet::usb::MessageType(msg);
    const bool handled = ConnectionMgrImpl::HandleUsbMsg(msg, &mgr);
    if (!plumet::usb::InAnswerRange(type)) Check(!handled);
    std::free(msg);
    return 0;
}
