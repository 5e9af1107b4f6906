// Window stacking and the URL opener of the UI layer, on the offscreen platform.
#include <gtest/gtest.h>

#include <QWidget>

#include "velkaro_ui/desktop.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

using namespace ui;

namespace {

class VelkaroUiDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        ui::testing::ClearOpenedUrls();
    }
    void TearDown() override { PumpMessages(); }
};

TEST_F(VelkaroUiDesktopTest, TopmostKeepsPlaceSizeAndVisibility) {
    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, 300, 200));
    QWidget* w = top.GetWidget();
    w->move(40, 50);
    top.ShowWindow(SW_SHOW);
    QRect before = w->geometry();

    EXPECT_EQ(SetWindowPos(top.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), TRUE);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), before);
    EXPECT_EQ(SetForegroundWindow(top.GetSafeHwnd()), TRUE);

    // Without the flags it moves and sizes too.
    EXPECT_EQ(SetWindowPos(top.GetSafeHwnd(), nullptr, 10, 20, 120, 80, 0), TRUE);
    EXPECT_EQ(w->size(), QSize(120, 80));

    // What the layer cannot do changes nothing.
    CWnd child;
    ASSERT_TRUE(child.Create(&top, 50, 50));
    HWND below = reinterpret_cast<HWND>(static_cast<intptr_t>(1));  // HWND_BOTTOM
    EXPECT_EQ(SetWindowPos(top.GetSafeHwnd(), below, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), FALSE);
    EXPECT_EQ(SetWindowPos(child.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), FALSE);
    EXPECT_FALSE(child.GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
    child.DestroyWindow();
    HWND gone = top.GetSafeHwnd();
    top.DestroyWindow();
    EXPECT_EQ(SetWindowPos(gone, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), FALSE);
    EXPECT_EQ(SetForegroundWindow(gone), FALSE);
}

TEST_F(VelkaroUiDesktopTest, OpenUrlGoesToTheOpenerInPlace) {
    EXPECT_EQ(OpenUrl(nullptr), FALSE);
    EXPECT_EQ(OpenUrl(L""), FALSE);
    EXPECT_EQ(OpenUrl(L"https://example.test/a?b=1"), TRUE);
    EXPECT_EQ(ui::testing::OpenedUrls(), std::vector<std::wstring>{L"https://example.test/a?b=1"});

    // An opener that refuses is answered as a failure.
    SetUrlOpener([](const std::wstring&) { return false; });
    EXPECT_EQ(OpenUrl(L"https://example.test/"), FALSE);
    // The test support's record comes back with App().
    ui::testing::App();
    EXPECT_EQ(OpenUrl(L"http://example.test/"), TRUE);
    EXPECT_EQ(ui::testing::OpenedUrls().size(), 2u);
}

}  // namespace
