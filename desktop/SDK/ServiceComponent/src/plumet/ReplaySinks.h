#pragma once
// The input replay's sinks over the X server (the input_injection layer), and the process-wide replay behind
// USBcontrol::usb_recv_aux_tcp.
#include <cstdint>
#include <set>

#include "WinInputReplay.h"
#include "input_injection/input_injection.h"
#include "plumet/InputReplay.h"

namespace plumet {

// macOS events as XTEST input: mouse events move the pointer to their location first; scrolls turn the wheel
// where the pointer is; keys go through the macOS key table of the layer.
// Keeps what it pressed and has not released, so that the replay's end lets go of it all.
class XTestQuartzSink : public QuartzSink {
public:
    explicit XTestQuartzSink(ii_display* display = nullptr) : display_(display) {}
    void SetDisplay(ii_display* display) { display_ = display; broken_ = false; }
    bool Post(const QuartzEvent& event) override;
    // Whether a call found the connection to the server broken.
    bool Broken() const { return broken_; }
    // Releases every key and button it holds down (kept for a display to come when there is none).
    void ReleaseHeld();
    bool Holds() const { return !keys_.empty() || !buttons_.empty(); }

private:
    bool Ok(int result);
    bool Button(int button, bool down);
    bool Key(uint16_t code, bool down);
    ii_display* display_;
    bool broken_ = false;
    std::set<uint16_t> keys_;  // macOS codes
    std::set<int> buttons_;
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
    // Releases every key and button it holds down and ends its touch contacts (the touch device goes).
    void ReleaseHeld();
    bool Holds() const { return !keys_.empty() || !buttons_.empty(); }

private:
    void Check(int result);
    void Key(uint16_t vk, bool down);
    std::set<uint16_t> keys_;  // Windows virtual keys
    std::set<int> buttons_;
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
// The end of the terminal's input: every key and button the replay pressed and did not release is released, its
// touch contacts end and its pending touches are dropped, so that nothing the terminal held stays down for the
// user. Safe to call at any time and from any thread; nothing is sent when nothing is held.
void ReleaseReplayed();

}  // namespace plumet
