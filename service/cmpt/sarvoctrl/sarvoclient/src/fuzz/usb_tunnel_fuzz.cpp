// Sequences of dongle messages into the client's entry for them: socket answers (receives armed where the input
// says, so that chunks are reassembled) and HTTPS tunnel answers and reports to a data client in USB mode. Nothing
// may be written outside a buffer, whatever the totals, counts and indexes say.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sarvo_https_client.h"
#include "sarvo_session.h"
#include "sarvo_usb.h"
#include "sarvoclient/kelto_sarvo_client.h"

namespace {

int Swallow(const uint8_t*, int) { return 0; }

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    SetVelkaroModule(1);
    CHttpsClient::SetHttpClientModule(1);
    tagSARVO_S_USB_WRITE_CALLBACK writers{Swallow, Swallow};
    kelto_sarvo_client_register_usb_callback(&writers);
    // Lives as long as the process: its event thread may still be raising reports.
    g_stSarvoSession.pDataHttpsClient = new CHttpsClient();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    size_t off = 0;
    while (off < size) {
        uint8_t ctrl = data[off++];
        // A control byte, then up to 1,024 message bytes (zero-padded at the end of the input).
        std::vector<uint8_t> msg(1024, 0);
        size_t n = size - off < msg.size() ? size - off : msg.size();
        std::memcpy(msg.data(), data + off, n);
        off += n;
        if ((ctrl & 0x10) == 0) {
            uint16_t type = (ctrl & 0x20) != 0 ? 2002 : 2001;
            msg[0] = static_cast<uint8_t>(type);
            msg[1] = static_cast<uint8_t>(type >> 8);
        }
        if ((ctrl & 0x80) != 0) SarvoUsbTcpArm(ctrl & 0x0F);
        uint32_t len = (ctrl & 0x40) != 0 ? 1023 : 1024;
        kelto_sarvo_usb_send_to_kelto(reinterpret_cast<const tagSARVO_USB_MSG*>(msg.data()), len);
    }
    return 0;
}
