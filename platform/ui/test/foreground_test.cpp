// The foreground window's class read from an Xvfb of the test's own.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testkit/xvfb.h"
#include "velkaro_ui/foreground.h"
#include "x11_painter.h"

using velkaro::testkit::X11Painter;
using velkaro::testkit::Xvfb;

namespace {

std::string Foreground() {
    char name[128];
    const int n = ui::GetForegroundClassNameA(name, sizeof name);
    EXPECT_EQ(static_cast<size_t>(n), std::string(name).size());
    return name;
}

class VelkaroUiForegroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        xvfb_ = std::make_unique<Xvfb>(640, 480);
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    std::unique_ptr<Xvfb> xvfb_;
};

TEST_F(VelkaroUiForegroundTest, TheActiveWindowElseTheFocusNamesTheClass) {
    X11Painter x(xvfb_->display());
    ASSERT_TRUE(x.ok());
    const uint32_t show = x.Window(0, 0, 200, 150, 0x204080);
    const uint32_t editor = x.Window(50, 50, 200, 150, 0x808080);
    const uint32_t bare = x.Window(100, 100, 200, 150, 0x408020);
    x.SetClass(show, "screenClass");
    x.SetClass(editor, "Editor");
    const uint32_t inner = x.Child(show);
    EXPECT_EQ(Foreground(), "") << "nothing focused, no window manager";
    struct Case {
        const char* what;
        uint32_t focus;
        uint32_t active;  // _NET_ACTIVE_WINDOW, 0 none
        const char* expected;
    };
    const Case cases[] = {
        {"focus on the show", show, 0, "screenClass"},
        {"focus on an inner window of the show", inner, 0, "screenClass"},
        {"focus elsewhere", editor, 0, "Editor"},
        {"a window without a class", bare, 0, ""},
        {"the window manager's choice first", editor, show, "screenClass"},
        {"the active window wins over the focus", show, editor, "Editor"},
        {"no focus at all", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x.Focus(c.focus);
        x.SetActive(c.active);
        EXPECT_EQ(Foreground(), c.expected);
    }
    // The buffer's limits.
    x.Focus(show);
    char small[7];
    EXPECT_EQ(ui::GetForegroundClassNameA(small, sizeof small), 6);
    EXPECT_STREQ(small, "screen");
    EXPECT_EQ(ui::GetForegroundClassNameA(small, 0), 0);
    EXPECT_EQ(ui::GetForegroundClassNameA(nullptr, 10), 0);
}

TEST_F(VelkaroUiForegroundTest, NoneOnWaylandOrWithoutADisplay) {
    X11Painter x(xvfb_->display());
    ASSERT_TRUE(x.ok());
    const uint32_t show = x.Window(0, 0, 200, 150, 0x204080);
    x.SetClass(show, "screenClass");
    x.Focus(show);
    EXPECT_EQ(Foreground(), "screenClass");
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(Foreground(), "");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", ":999", 1);
    EXPECT_EQ(Foreground(), "") << "no server there";
    unsetenv("DISPLAY");
    EXPECT_EQ(Foreground(), "");
}

}  // namespace
