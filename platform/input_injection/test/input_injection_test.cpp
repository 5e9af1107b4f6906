// The input layer on an Xvfb of the test's own: what it sends arrives at the receiving window as X events.
#include "input_injection/input_injection.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <memory>

#include "testkit/xvfb.h"
#include "x11_input_window.h"

using velkaro::testkit::InputWindow;
using velkaro::testkit::Xvfb;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

class InputInjection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Xvfb::available()) return;
        server_ = new Xvfb(kWidth, kHeight);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server_->ok()) << server_->error();
        int error = -1;
        display_ = ii_open(server_->display().c_str(), &error);
        ASSERT_NE(display_, nullptr) << ii_strerror(error);
        EXPECT_EQ(error, II_OK);
        window_ = std::make_unique<InputWindow>(server_->display());
        ASSERT_TRUE(window_->ok());
        window_->Drain(std::chrono::milliseconds(50));
    }
    void TearDown() override {
        window_.reset();
        ii_close(display_);
    }
    std::vector<InputWindow::Event> Sent() {
        EXPECT_EQ(ii_sync(display_), II_OK);
        return window_->Drain();
    }
    static Xvfb* server_;
    ii_display* display_ = nullptr;
    std::unique_ptr<InputWindow> window_;
};
Xvfb* InputInjection::server_ = nullptr;

TEST(InputInjectionOpen, AMissingDisplayIsRefused) {
    int error = -1;
    EXPECT_EQ(ii_open(":9876", &error), nullptr);
    EXPECT_EQ(error, II_ERR_NO_DISPLAY);
    EXPECT_STREQ(ii_strerror(II_ERR_NO_DISPLAY), "no X display");
    ii_close(nullptr);
}

TEST(InputInjectionOpen, NullArgumentsAreRefused) {
    uint32_t w, h;
    int on;
    EXPECT_EQ(ii_screen_size(nullptr, &w, &h), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_motion(nullptr, 1, 1), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_button(nullptr, 1, 1), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_wheel_lines(nullptr, 1, 0), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_wheel_units(nullptr, 120), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_key_mac(nullptr, 0, 1), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_key_win(nullptr, 65, 1), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_numlock(nullptr, &on), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_button_held(nullptr, 1, &on), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_sync(nullptr), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_touch_contact(nullptr, 0, II_TOUCH_DOWN, 1, 1, 1), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_keycode_win(nullptr, 65), 0u);
}

TEST(InputInjectionTouch, WithoutUinputTheTouchDeviceIsMissing) {
    if (access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput is writable here: a real device would appear";
    int error = -1;
    EXPECT_EQ(ii_touch_open(800, 600, &error), nullptr);
    EXPECT_EQ(error, II_ERR_NO_TOUCH);
    ii_touch_close(nullptr);
}

TEST_F(InputInjection, ScreenSizeIsTheServersScreen) {
    uint32_t w = 0, h = 0;
    ASSERT_EQ(ii_screen_size(display_, &w, &h), II_OK);
    EXPECT_EQ(w, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(h, static_cast<uint32_t>(kHeight));
}

TEST_F(InputInjection, PointerAndButtonsArriveWhereThePointerWas) {
    ASSERT_EQ(ii_motion(display_, 100, 200), II_OK);
    ASSERT_EQ(ii_button(display_, 1, 1), II_OK);
    ASSERT_EQ(ii_button(display_, 1, 0), II_OK);
    ASSERT_EQ(ii_motion(display_, 640, 480), II_OK);
    ASSERT_EQ(ii_button(display_, 3, 1), II_OK);
    ASSERT_EQ(ii_button(display_, 3, 0), II_OK);
    ASSERT_EQ(ii_button(display_, 2, 1), II_OK);
    ASSERT_EQ(ii_button(display_, 2, 0), II_OK);
    EXPECT_EQ(ii_button(display_, 4, 1), II_ERR_ARGUMENT);
    EXPECT_EQ(ii_button(display_, 0, 1), II_ERR_ARGUMENT);
    const auto events = Sent();
    const auto presses = InputWindow::OfType(events, XCB_BUTTON_PRESS);
    const auto releases = InputWindow::OfType(events, XCB_BUTTON_RELEASE);
    ASSERT_EQ(presses.size(), 3u);
    ASSERT_EQ(releases.size(), 3u);
    const struct {
        uint8_t button;
        int16_t x, y;
    } expected[] = {{1, 100, 200}, {3, 640, 480}, {2, 640, 480}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presses[i].detail, expected[i].button);
        EXPECT_EQ(presses[i].x, expected[i].x);
        EXPECT_EQ(presses[i].y, expected[i].y);
        EXPECT_EQ(releases[i].detail, expected[i].button);
    }
    const auto moves = InputWindow::OfType(events, XCB_MOTION_NOTIFY);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().x, 640);
    EXPECT_EQ(moves.back().y, 480);
}

TEST_F(InputInjection, HeldButtonsAreReported) {
    int held = -1;
    ASSERT_EQ(ii_button_held(display_, 1, &held), II_OK);
    EXPECT_EQ(held, 0);
    ASSERT_EQ(ii_button(display_, 1, 1), II_OK);
    ASSERT_EQ(ii_sync(display_), II_OK);
    ASSERT_EQ(ii_button_held(display_, 1, &held), II_OK);
    EXPECT_EQ(held, 1);
    ASSERT_EQ(ii_button(display_, 1, 0), II_OK);
    ASSERT_EQ(ii_button_held(display_, 1, &held), II_OK);
    EXPECT_EQ(held, 0);
}

TEST_F(InputInjection, WheelTurnsAreClicksOfButtonsFourToSeven) {
    const struct {
        int32_t lines, horizontal, units;
        uint8_t button;
        size_t clicks;
    } cases[] = {
        {2, 0, 0, 4, 2}, {-3, 0, 0, 5, 3}, {0, 1, 0, 6, 1}, {0, -2, 0, 7, 2},
        {0, 0, 240, 4, 2}, {0, 0, -360, 5, 3}, {0, 0, 119, 4, 0}, {0, 0, -119, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << "/" << c.horizontal << "/" << c.units);
        if (c.units != 0)
            ASSERT_EQ(ii_wheel_units(display_, c.units), II_OK);
        else
            ASSERT_EQ(ii_wheel_lines(display_, c.lines, c.horizontal), II_OK);
        const auto presses = InputWindow::OfType(Sent(), XCB_BUTTON_PRESS);
        EXPECT_EQ(presses.size(), c.clicks);
        for (const auto& p : presses) EXPECT_EQ(p.detail, c.button);
    }
}

TEST_F(InputInjection, KeysArriveAsTheirKeysyms) {
    const struct {
        bool mac;
        uint16_t code;
        uint32_t keysym;
    } cases[] = {
        {true, 0, 'a'},       {true, 36, 0xff0d},  {true, 53, 0xff1b}, {true, 122, 0xffbe}, {true, 126, 0xff52},
        {true, 116, 0xff55},  {true, 121, 0xff56}, {false, 65, 'a'},   {false, 90, 'z'},    {false, 48, '0'},
        {false, 13, 0xff0d},  {false, 27, 0xff1b}, {false, 112, 0xffbe}, {false, 17, 0xffe3}, {false, 38, 0xff52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mac ? "mac " : "win ") << c.code);
        if (c.mac) {
            ASSERT_EQ(ii_key_mac(display_, c.code, 1), II_OK);
            ASSERT_EQ(ii_key_mac(display_, c.code, 0), II_OK);
        } else {
            ASSERT_EQ(ii_key_win(display_, c.code, 1), II_OK);
            ASSERT_EQ(ii_key_win(display_, c.code, 0), II_OK);
        }
        const auto events = Sent();
        const auto presses = InputWindow::OfType(events, XCB_KEY_PRESS);
        const auto releases = InputWindow::OfType(events, XCB_KEY_RELEASE);
        ASSERT_EQ(presses.size(), 1u);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(presses[0].keysym, c.keysym);
        if (!c.mac) {
            EXPECT_EQ(ii_keycode_win(display_, c.code), presses[0].detail);
        }
    }
}

TEST_F(InputInjection, CodesWithoutAKeyAreRefused) {
    EXPECT_EQ(ii_key_mac(display_, 52, 1), II_ERR_NO_KEY);   // no key of the ANSI layout
    EXPECT_EQ(ii_key_mac(display_, 200, 1), II_ERR_NO_KEY);
    EXPECT_EQ(ii_key_win(display_, 0, 1), II_ERR_NO_KEY);
    EXPECT_EQ(ii_key_win(display_, 2, 1), II_ERR_NO_KEY);    // a mouse button's code
    EXPECT_EQ(ii_keycode_win(display_, 2), 0u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(InputInjection, NumLockFollowsTheLockKey) {
    int on = -1;
    ASSERT_EQ(ii_numlock(display_, &on), II_OK);
    const int before = on;
    ASSERT_EQ(ii_key_win(display_, 144, 1), II_OK);
    ASSERT_EQ(ii_key_win(display_, 144, 0), II_OK);
    ASSERT_EQ(ii_sync(display_), II_OK);
    ASSERT_EQ(ii_numlock(display_, &on), II_OK);
    EXPECT_EQ(on, !before);
    ASSERT_EQ(ii_key_win(display_, 144, 1), II_OK);
    ASSERT_EQ(ii_key_win(display_, 144, 0), II_OK);
    ASSERT_EQ(ii_sync(display_), II_OK);
    ASSERT_EQ(ii_numlock(display_, &on), II_OK);
    EXPECT_EQ(on, before);
}

}  // namespace
