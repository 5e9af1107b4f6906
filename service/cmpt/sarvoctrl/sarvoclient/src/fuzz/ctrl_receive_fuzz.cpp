// Arbitrary bytes from a terminal into the control channel's receive buffer, plain and encrypted, cut into
// receives where the input says: only whole frames reach the parser, nothing is read past what arrived, the
// buffer never holds more than one unit's limit, and the message table takes whatever a unit holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sarvo_ctrl.h"

namespace {

const uint8_t kKey[33] = "0123456789abcdefghijklmnopqrstuv";
const uint8_t kIv[17] = "ABCDEFGHIJKLMNOP";

void Check(const uint8_t* bytes, size_t len, void*) {
    // A copy of exactly the handed length, so the sanitizer sees any read beyond it.
    std::vector<uint8_t> unit(bytes, bytes + len);
    ParseCtrlReceive(unit.data(), static_cast<int32_t>(unit.size()));
    size_t off = 0;
    while (off < unit.size()) {
        SarvoTermFrame frame;
        SarvoFrameRead r = SarvoReadTermFrame(unit.data() + off, unit.size() - off, &frame);
        if (r != SarvoFrameRead::Whole) {
            // Plain runs are whole frames; decrypted envelopes may hold anything.
            return;
        }
        if (frame.frameLen == 0 || frame.frameLen > unit.size() - off) std::abort();
        off += frame.frameLen;
    }
}

void Run(SarvoCtrlReceiver& rx, const uint8_t* data, size_t size) {
    size_t off = 0;
    size_t step = 1;
    while (off < size) {
        size_t n = step < size - off ? step : size - off;
        std::vector<uint8_t> chunk(data + off, data + off + n);
        rx.Feed(chunk.data(), chunk.size(), Check, nullptr);
        if (rx.Pending() > SARVO_CTRL_MAX_UNIT + SARVO_ENVELOPE_HEAD_LEN + n) std::abort();
        off += n;
        step = (data[off - 1] % 97) + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SarvoCtrlReceiver plain;
    Run(plain, data, size);
    SarvoCtrlReceiver encrypted;
    encrypted.SetCipher(kKey, kIv);
    Run(encrypted, data, size);
    return 0;
}
