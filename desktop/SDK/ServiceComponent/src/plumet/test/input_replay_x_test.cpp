// The product's replay path, USBcontrol::usb_recv_aux_tcp, on an Xvfb of the test's own: records of both forms
// arrive at a full-screen window as X events at the right place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ReplaySinks.h"
#include "input_records.h"
#include "plumet/ServiceModel.h"
#include "plumet/USBcontrol.h"
#include "testkit/xvfb.h"
#include "x11_input_window.h"

using velkaro::testkit::InputWindow;
using velkaro::testkit::Xvfb;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

void Send(const InputEventRecord& r, size_t length = sizeof(InputEventRecord)) {
    std::vector<uint8_t> body(length, 0xEE);  // anything past the record must be ignored
    std::memcpy(body.data(), &r, std::min(length, sizeof r));
    EXPECT_EQ(USBcontrol::usb_recv_aux_tcp(body.data(), static_cast<uint32_t>(body.size())), 0);
}

using inputtest::MouseRecord;
using inputtest::KeyRecord;
InputEventRecord Touch(int32_t action, int32_t x, int32_t y, uint32_t t) { return inputtest::TouchRecord(action, t, {{x, y}}); }

class InputReplayOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed";
        server_ = std::make_unique<Xvfb>(kWidth, kHeight);
        ASSERT_TRUE(server_->ok()) << server_->error();
        const char* old = getenv("DISPLAY");
        if (old != nullptr) oldDisplay_ = old;
        hadDisplay_ = old != nullptr;
        setenv("DISPLAY", server_->display().c_str(), 1);
        plumet::ResetReplayDisplay();
        window_ = std::make_unique<InputWindow>(server_->display());
        ASSERT_TRUE(window_->ok());
        window_->Drain(std::chrono::milliseconds(50));
    }
    void TearDown() override {
        g_WINSystemType = -1;
        plumet::ResetReplayDisplay();
        if (hadDisplay_)
            setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
        window_.reset();
        server_.reset();
    }
    std::unique_ptr<Xvfb> server_;
    std::unique_ptr<InputWindow> window_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};
using MacInputReplayOnX = InputReplayOnX;
using WinInputReplayOnX = InputReplayOnX;

TEST_F(MacInputReplayOnX, ClicksKeysAndWheelArriveWhereTheTerminalPutThem) {
    ASSERT_EQ(g_WINSystemType, -1);  // not Windows: the macOS form
    Send(MouseRecord(0, 1, 100, 150, 1000));
    Send(MouseRecord(1, 1, 100, 150, 1100), 300);  // a longer body: its first 204 bytes
    Send(MouseRecord(0, 2, 300, 200, 3000));
    Send(MouseRecord(1, 2, 300, 200, 3100), 150);  // a shorter body: the rest reads as zero
    Send(KeyRecord(0, 30));
    Send(KeyRecord(1, 30));
    Send(MouseRecord(21, 0, 0, 0, 0, 1));
    EXPECT_EQ(USBcontrol::usb_recv_aux_tcp(nullptr, 204), 0);
    const auto events = window_->Drain();
    const auto presses = InputWindow::OfType(events, XCB_BUTTON_PRESS);
    ASSERT_EQ(presses.size(), 4u);
    EXPECT_EQ(presses[0].detail, 1);
    EXPECT_EQ(presses[0].x, 100);
    EXPECT_EQ(presses[0].y, 150);
    EXPECT_EQ(presses[1].detail, 3);
    EXPECT_EQ(presses[1].x, 300);
    EXPECT_EQ(presses[1].y, 200);
    EXPECT_EQ(presses[2].detail, 4);  // two lines per notch
    EXPECT_EQ(presses[3].detail, 4);
    const auto keys = InputWindow::OfType(events, XCB_KEY_PRESS);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keysym, static_cast<uint32_t>('a'));
    EXPECT_EQ(InputWindow::OfType(events, XCB_KEY_RELEASE).size(), 1u);
}

TEST_F(MacInputReplayOnX, ATapBecomesAClickAtTheTouchPoint) {
    Send(Touch(0, 640, 400, 50000));
    Send(Touch(1, 640, 400, 50100));
    const auto events = window_->Drain();
    const auto presses = InputWindow::OfType(events, XCB_BUTTON_PRESS);
    const auto releases = InputWindow::OfType(events, XCB_BUTTON_RELEASE);
    ASSERT_EQ(presses.size(), 1u);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(presses[0].x, 640);
    EXPECT_EQ(presses[0].y, 400);
    EXPECT_EQ(releases[0].x, 640);
}

TEST_F(WinInputReplayOnX, AbsoluteMouseKeysAndWheelArriveWhereTheTerminalPutThem) {
    g_WINSystemType = 7;
    Send(MouseRecord(0, 1, 512, 384));
    Send(MouseRecord(1, 1, 512, 384));
    Send(MouseRecord(2, 0, 256, 192));
    Send(MouseRecord(0, 2, 256, 192));
    Send(MouseRecord(1, 2, 256, 192));
    Send(KeyRecord(0, 30));
    Send(KeyRecord(1, 30));
    Send(MouseRecord(22, 0, 0, 0, 0, 1));
    const auto events = window_->Drain();
    const auto presses = InputWindow::OfType(events, XCB_BUTTON_PRESS);
    ASSERT_EQ(presses.size(), 4u);
    EXPECT_EQ(presses[0].detail, 1);
    EXPECT_EQ(presses[0].x, 512);
    EXPECT_EQ(presses[0].y, 384);
    EXPECT_EQ(presses[1].detail, 3);
    EXPECT_EQ(presses[1].x, 256);
    EXPECT_EQ(presses[1].y, 192);
    EXPECT_EQ(presses[2].detail, 5);  // -240: two notches down
    EXPECT_EQ(presses[3].detail, 5);
    const auto keys = InputWindow::OfType(events, XCB_KEY_PRESS);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keysym, static_cast<uint32_t>('a'));
}

TEST_F(WinInputReplayOnX, AWindows7TapClicksAndInjectedTouchesNeedATouchDevice) {
    g_WINSystemType = 7;
    Send(Touch(0, 200, 100, 0));
    Send(Touch(1, 200, 100, 0));
    auto events = window_->Drain();
    auto presses = InputWindow::OfType(events, XCB_BUTTON_PRESS);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].x, 200);
    EXPECT_EQ(presses[0].y, 100);
    if (access("/dev/uinput", W_OK) == 0) return;  // real contacts would go to a uinput device
    g_WINSystemType = 10;
    Send(Touch(0, 200, 100, 0));
    Send(Touch(1, 200, 100, 0));
    EXPECT_TRUE(InputWindow::OfType(window_->Drain(), XCB_BUTTON_PRESS).empty());
}

// Ctrl+Alt+Delete from the room: the keys it sent, Delete among them (not BackSpace), in both forms.
TEST_F(InputReplayOnX, CtrlAltDeleteArrivesAsTheRoomSentIt) {
    constexpr uint32_t kControlL = 0xffe3, kAltL = 0xffe9, kDelete = 0xffff;
    for (int32_t form : {-1, 7}) {
        SCOPED_TRACE(form < 0 ? "macOS form" : "Windows form");
        g_WINSystemType = form;
        // The terminal's codes: left Control (29), left Alt (56), Delete (111).
        for (int32_t code : {29, 56, 111}) Send(KeyRecord(0, code));
        for (int32_t code : {111, 56, 29}) Send(KeyRecord(1, code));
        const auto presses = InputWindow::OfType(window_->Drain(), XCB_KEY_PRESS);
        ASSERT_EQ(presses.size(), 3u);
        EXPECT_EQ(presses[0].keysym, kControlL);
        EXPECT_EQ(presses[1].keysym, kAltL);
        EXPECT_EQ(presses[2].keysym, kDelete) << "keysym 0x" << std::hex << presses[2].keysym;
    }
}

// The room holds Control and a button down and never lets go: the end of its input lets go of both, so that the
// user's next "a", typed by another program on the display, is a plain "a". In both forms.
TEST_F(InputReplayOnX, WhatTheRoomHoldsIsLetGoAtTheEndOfItsInput) {
    constexpr uint16_t kHeld = uint16_t{XCB_MOD_MASK_CONTROL} | uint16_t{XCB_BUTTON_MASK_1};
    for (int32_t form : {-1, 7}) {
        SCOPED_TRACE(form < 0 ? "macOS form" : "Windows form");
        g_WINSystemType = form;
        Send(KeyRecord(0, 29));
        Send(MouseRecord(0, 1, 200, 150, 1000));
        window_->Drain();
        ASSERT_EQ(InputWindow::HeldState(server_->display()) & kHeld, kHeld) << "the room holds Control and the left button";
        plumet::ReleaseReplayed();
        EXPECT_EQ(InputWindow::HeldState(server_->display()) & kHeld, 0) << "nothing the room pressed is down";
        const auto releases = window_->Drain();
        EXPECT_EQ(InputWindow::OfType(releases, XCB_KEY_RELEASE).size(), 1u);
        EXPECT_EQ(InputWindow::OfType(releases, XCB_BUTTON_RELEASE).size(), 1u);
        // The user's next key, from another program on the display.
        int error = II_OK;
        ii_display* user = ii_open(server_->display().c_str(), &error);
        ASSERT_NE(user, nullptr) << ii_strerror(error);
        ASSERT_EQ(ii_key_mac(user, 0, 1), II_OK);
        ASSERT_EQ(ii_key_mac(user, 0, 0), II_OK);
        ii_sync(user);
        ii_close(user);
        const auto keys = InputWindow::OfType(window_->Drain(), XCB_KEY_PRESS);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].keysym, static_cast<uint32_t>('a'));
        EXPECT_EQ(keys[0].state & XCB_MOD_MASK_CONTROL, 0) << "a plain a, not Ctrl+A";
        // Nothing held: a second end sends nothing.
        plumet::ReleaseReplayed();
        EXPECT_TRUE(window_->Drain().empty());
    }
}

}  // namespace
