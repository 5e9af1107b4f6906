#pragma once
// The input replay's sinks over the X server (the input_injection layer), and the process-wide replay behind
// USBcontrol::usb_recv_aux_tcp.
#include "WinInputReplay.h"
#include "input_injection/input_injection.h"
#include "plumet/InputReplay.h"

namespace plumet {

// macOS events as XTEST input: mouse events move the pointer to their location first; scrolls turn the wheel
// where the pointer is; keys go through the macOS key table of the layer.
class XTestQuartzSink : public QuartzSink {
public:
    explicit XTestQuartzSink(ii_display* display = nullptr) : display_(display) {}
    void SetDisplay(ii_display* display) { display_ = display; broken_ = false; }
    bool Post(const QuartzEvent& event) override;
    // Whether a call found the connection to the server broken.
    bool Broken() const { return broken_; }

private:
    bool Ok(int result);
    ii_display* display_;
    bool broken_ = false;
};

// Windows input calls as XTEST input; touch contacts through the layer's uinput device, opened on demand.
class XTestWinSink : public WinInputSink {
public:
    explicit XTestWinSink(ii_display* display = nullptr) : display_(display) {}
    ~XTestWinSink() override;
    void SetDisplay(ii_display* display) { display_ = display; broken_ = false; }
    bool Broken() const { return broken_; }

    void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override;
    void KeybdEvent(uint8_t vk, uint32_t flags) override;
    void SendKeyInput(uint16_t vk, uint16_t scan, uint32_t flags) override;
    uint16_t MapVirtualKey(uint16_t vk) override;
    bool NumLockOn() override;
    bool LeftButtonDown() override;
    int32_t ScreenWidth() override;
    int32_t ScreenHeight() override;
    TouchCall InitializeTouchInjection(uint32_t maxCount, int* lastError) override;
    TouchCall InjectTouchInput(uint32_t count, const TouchContact* contacts, int* lastError) override;

private:
    void Check(int result);
    TouchCall OpenTouch(int* lastError);
    ii_display* display_;
    ii_touch* touch_ = nullptr;
    bool broken_ = false;
};

// Replays one record on this computer's X display ($DISPLAY, opened on first use and again after it broke):
// the Windows form when winSystemType names a Windows version (0, 1, 7, 8, 10, 11), else the macOS form.
void ReplayRecord(const InputEventRecord& record, int32_t winSystemType);
// The process-wide macOS form (its pending touch queue).
MacInputReplay& ProcessMacReplay();
// Closes the process-wide display, so that the next record opens $DISPLAY afresh.
void ResetReplayDisplay();

}  // namespace plumet
