// The two paddings of the streaming cipher interface: ISO/IEC 9797-1 method 2 and PKCS #7.
#include <cstring>

#include "sym_internal.h"

using namespace tamsec_sym;

namespace {

// Fills the tail of a cipher unit before encryption and finds the end of the data after
// decryption. GetPad chooses a table by mode number and stores it in a new record, and callers
// work through that table. The padding functions ignore the object and keep no state.
void padXtor(tamsecPad*) {}

void abstractXtor(tamsecPad*) {
    abstractSlot();
}

}  // namespace

extern "C" {

const void* const CP_tamsecPadVTABLE[2] = {CP_ObjectVTABLE, reinterpret_cast<const void*>(&abstractXtor)};

const tamsecSymPadVTable CP_tamsecpad100VTABLE = {CP_tamsecPadVTABLE, padXtor, tamsecPad100EncFunc,
                                                  tamsecPad100DecFunc};
const tamsecSymPadVTable CP_tamsecpadNNNVTABLE = {CP_tamsecPadVTABLE, padXtor, tamsecPadNNNEncFunc,
                                                  tamsecPadNNNDecFunc};

void tamsecPad100EncFunc(tamsecPad*, uint8_t* unit, uint32_t unitSize, uint32_t dataLength) {
    // dataLength must be below unitSize, as the marker always takes a byte: 5 of 8 gives 80 00 00.
    unit[dataLength] = 0x80;
    std::memset(unit + dataLength + 1, 0, unitSize - dataLength - 1);
}

int tamsecPad100DecFunc(tamsecPad*, uint32_t* dataLength, const uint8_t* unit, uint32_t unitSize) {
    uint32_t i = unitSize;
    // Stops at the last non-zero byte, which must be the marker; zeros that belong to the data lie
    // before it and survive.
    while (i > 0 && unit[i - 1] == 0) {
        --i;
    }
    if (i > 0 && unit[i - 1] == 0x80) {
        *dataLength = i - 1;
        return 1;
    }
    *dataLength = unitSize;
    return 0;
}

void tamsecPadNNNEncFunc(tamsecPad*, uint8_t* unit, uint32_t unitSize, uint32_t dataLength) {
    // Five bytes of 8 give 03 03 03; an empty unit gives eight bytes of 08.
    std::memset(unit + dataLength, static_cast<int>(unitSize - dataLength), unitSize - dataLength);
}

int tamsecPadNNNDecFunc(tamsecPad*, uint32_t* dataLength, const uint8_t* unit, uint32_t unitSize) {
    const uint32_t n = unit[unitSize - 1];
    // Every byte is looked at whatever the padding value, so the time does not tell how much of it was valid.
    uint32_t bad = static_cast<uint32_t>(n == 0) | static_cast<uint32_t>(n > unitSize);
    for (uint32_t i = 0; i < unitSize; ++i) {
        // For a unit of 8 ending in 3, this is 1 for i of 5, 6 and 7.
        const uint32_t inPad = static_cast<uint32_t>(unitSize - i <= n);
        bad |= inPad & static_cast<uint32_t>(unit[i] != n);
    }
    if (bad != 0) {
        *dataLength = unitSize;
        return 0;
    }
    *dataLength = unitSize - n;
    return 1;
}

tamsecPad* GetPad(uint32_t paddingMode) {
    const tamsecSymPadVTable* table = paddingMode == 0   ? &CP_tamsecpad100VTABLE
                                      : paddingMode == 1 ? &CP_tamsecpadNNNVTABLE
                                                         : nullptr;
    // An unknown mode yields null without a log line, unlike a failed allocation.
    if (table == nullptr) {
        return nullptr;
    }
    auto* pad = static_cast<tamsecpad100*>(allocRecord(sizeof(tamsecpad100), "GetPad"));
    if (pad != nullptr) {
        pad->vtbl = table;
    }
    return reinterpret_cast<tamsecPad*>(pad);
}

}  // extern "C"
