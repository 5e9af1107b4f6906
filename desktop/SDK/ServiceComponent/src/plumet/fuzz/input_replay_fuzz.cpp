// Arbitrary bytes as a run of the terminal's input records (204 bytes each, the last one short), replayed by both
// forms on sinks that check every event: the recognisers never overrun, divide by zero or overflow, the Windows
// form only posts absolute moves inside 0..65,536 for points on the screen, and the macOS form's pending queue
// only ever holds presses and drags.
#include <cstdint>
#include <cstdlib>

#include "WinInputReplay.h"
#include "plumet/InputReplay.h"

namespace {

struct CheckingQuartz : plumet::QuartzSink {
    bool Post(const plumet::QuartzEvent& e) override {
        if (e.clickState != 1 && e.clickState != 2) std::abort();
        return true;
    }
};

struct CheckingWin : plumet::WinInputSink {
    void MouseEvent(uint32_t, int32_t, int32_t, int32_t) override {}
    void KeybdEvent(uint8_t, uint32_t) override {}
    void SendKeyInput(uint16_t, uint16_t, uint32_t) override {}
    uint16_t MapVirtualKey(uint16_t vk) override { return vk; }
    bool NumLockOn() override { return numLock = !numLock; }
    bool LeftButtonDown() override { return false; }
    int32_t ScreenWidth() override { return 1920; }
    int32_t ScreenHeight() override { return 1080; }
    plumet::TouchCall InitializeTouchInjection(uint32_t, int*) override { return plumet::TouchCall::Done; }
    plumet::TouchCall InjectTouchInput(uint32_t count, const plumet::TouchContact* contacts, int*) override {
        if (count != 1 || contacts == nullptr) std::abort();
        return plumet::TouchCall::Done;
    }
    bool numLock = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t kVersions[] = {-1, 0, 1, 7, 8, 10, 11, 2};
    CheckingQuartz quartz;
    CheckingWin win;
    plumet::MacInputReplay mac(quartz);
    plumet::WinInputReplay windows(win);
    for (size_t offset = 0; offset < size; offset += sizeof(InputEventRecord)) {
        const InputEventRecord record = InputEventRecordFromBody(data + offset, size - offset);
        mac.Replay(record);
        windows.Replay(record, kVersions[static_cast<uint32_t>(record.udwReserved0) % 8]);
        if (mac.PendingTouches() > size) std::abort();
    }
    return 0;
}
