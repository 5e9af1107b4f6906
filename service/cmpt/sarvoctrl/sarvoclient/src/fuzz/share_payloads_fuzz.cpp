// The terminal's share messages (21004 to 21014, 31000 to 31003) with arbitrary payloads, in any connection state:
// the first byte picks the message, the second the state, the rest is the payload of a data frame, also sent as
// the two values of a command frame. Nothing is read past the payload, and the upgrade record's texts end inside
// their fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sarvo_ctrl.h"

namespace {

const uint16_t kIds[] = {21004, 21005, 21006, 21007, 21008, 21009, 21010, 21011,
                         21012, 21013, 21014, 31000, 31001, 31002, 31003};

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x >> 8);
    v[at + 1] = static_cast<uint8_t>(x);
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint16_t id = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
    SarvoCtrlSetStatus(data[1] % 7);
    SarvoCtrlSetFirstCapSent((data[1] & 0x80) != 0);
    const uint8_t* payload = data + 2;
    size_t len = size - 2;
    if (len > 8000) len = 8000;
    // A data frame of exactly its length, so that the sanitizer sees any read beyond it.
    std::vector<uint8_t> frame(SARVO_CTRL_DATA_HEAD + len);
    std::memcpy(frame.data(), "dddd", 4);
    Put16(frame, 4, id);
    Put16(frame, 6, 0);
    Put32(frame, 8, static_cast<uint32_t>(len));
    if (len != 0) std::memcpy(frame.data() + SARVO_CTRL_DATA_HEAD, payload, len);
    ParseCtrlReceive(frame.data(), static_cast<int32_t>(frame.size()));
    // The same values as a command frame.
    std::vector<uint8_t> cmd(SARVO_CTRL_CMD_LEN, 0);
    std::memcpy(cmd.data(), "cccc", 4);
    Put16(cmd, 4, id);
    Put16(cmd, 6, static_cast<uint16_t>(data[1]));
    for (size_t i = 0; i < 8 && i < len; ++i) cmd[8 + i] = payload[i];
    ParseCtrlReceive(cmd.data(), static_cast<int32_t>(cmd.size()));
    SarvoCtrlResetFlags();
    SarvoCtrlSetStatus(0);
    return 0;
}
