// The sharing mark: its window (borderless, transparent, above every window, ignoring the mouse), the
// frame it takes around the main screen, the line it draws, and the one display-sleep assertion it holds.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "Controller/SharingMarkWindowController.h"
#include "View/TransparentBorderedView.h"
#include "mac_fixture.h"
#include "velkaro_ui/awake.h"

namespace {

using appkit::MakeRect;

class SharingMarkTest : public mactest::MacTest {
protected:
    void TearDown() override {
        mark.makeSharingMarkWindowShown(false, appkit::Rect{}, false);
        MacTest::TearDown();
    }
    SharingMarkWindowController mark;
};

TEST_F(SharingMarkTest, TheMarkIsABorderlessTransparentWindowAboveEveryOtherThatIgnoresTheMouse) {
    const appkit::Rect screen = appkit::MainScreenFrame();
    ASSERT_GT(screen.width(), 0);
    const appkit::Rect frame = SharingMarkWindowController::markFrameForScreen(screen);
    EXPECT_EQ(frame, MakeRect(screen.minX() - 2, screen.minY() - 2, screen.width() + 4, screen.height() + 4));

    mark.makeSharingMarkWindowShown(true, frame, true);
    appkit::Window* w = mark.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->frame(), frame);
    EXPECT_EQ(w->level(), SharingMarkWindowController::kSharingDeskLevel);
    EXPECT_FALSE(w->isOpaque());
    EXPECT_FALSE(w->hasShadow());
    EXPECT_FALSE(w->hidesOnDeactivate());
    EXPECT_TRUE(w->hasClearBackground());
    EXPECT_TRUE(w->ignoresMouseEvents());
    const auto flags = Qt::WindowFlags::fromInt(static_cast<int>(w->qtWindowFlags()));
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    // For the user alone: no window manager's, never the focus, not in the pictures the terminal is sent.
    EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(w->sharingType(), appkit::WindowSharingNone);
    EXPECT_EQ(w->widget()->windowFlags(), flags);
    // Shaped to its line: nothing else of the window shows (without compositing it would show black).
    const QRegion shape = w->widget()->mask();
    EXPECT_TRUE(shape.contains(QPoint(static_cast<int>(frame.width() / 2), 3)));
    EXPECT_TRUE(shape.contains(QPoint(3, static_cast<int>(frame.height() / 2))));
    EXPECT_FALSE(shape.contains(QPoint(static_cast<int>(frame.width() / 2), static_cast<int>(frame.height() / 2))));
    EXPECT_FALSE(shape.contains(QPoint(static_cast<int>(frame.width() / 2), 0)));
    ASSERT_NE(mark.borderedView(), nullptr);
    EXPECT_EQ(w->contentView(), mark.borderedView());
    EXPECT_EQ(mark.borderedView()->frame(), MakeRect(0, 0, frame.width(), frame.height()));

    // Not sharing the desktop: the normal level, no longer on top.
    mark.makeSharingMarkWindowShown(true, frame, false);
    EXPECT_EQ(w->level(), appkit::NormalWindowLevel);
    EXPECT_FALSE(Qt::WindowFlags::fromInt(static_cast<int>(w->qtWindowFlags())) & Qt::WindowStaysOnTopHint);
}

TEST_F(SharingMarkTest, TheLineRunsThreePointsInsideInOrangeWithRoundedCorners) {
    TransparentBorderedView view(MakeRect(0, 0, 200, 120));
    QImage img(200, 120, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    view.widget()->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor orange(243, 159, 59);
    auto near = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.alpha() > 200 && std::abs(c.red() - orange.red()) < 8 && std::abs(c.green() - orange.green()) < 8 &&
               std::abs(c.blue() - orange.blue()) < 8;
    };
    // The line of width 3 is centred on the rectangle inset by 3: it covers 1.5 to 4.5 points in.
    EXPECT_TRUE(near(100, 3));
    EXPECT_TRUE(near(3, 60));
    EXPECT_TRUE(near(196, 60));
    EXPECT_TRUE(near(100, 116));
    // Outside the line and inside the frame nothing is drawn.
    EXPECT_EQ(img.pixelColor(100, 0).alpha(), 0);
    EXPECT_EQ(img.pixelColor(100, 60).alpha(), 0);
    EXPECT_EQ(img.pixelColor(199, 119).alpha(), 0);
    // The corner is rounded: its very corner point stays clear.
    EXPECT_EQ(img.pixelColor(2, 2).alpha(), 0);

    mark.makeSharingMarkWindowShown(true, MakeRect(0, 0, 400, 300), true);
    ui::testing::ScreenshotWidget(mark.window()->widget(), "SharingMarkWindowController");
}

TEST_F(SharingMarkTest, OneDisplaySleepAssertionAtMostReleasedOnHide) {
    const int before = appkit::IOPMAssertionCount();
    // A hide with none held only closes the window.
    mark.makeSharingMarkWindowShown(false, appkit::Rect{}, false);
    EXPECT_EQ(SharingMarkWindowController::displaySleepAssertionID(), 0u);
    EXPECT_EQ(appkit::IOPMAssertionCount(), before);

    const appkit::Rect frame = SharingMarkWindowController::markFrameForScreen(appkit::MainScreenFrame());
    mark.makeSharingMarkWindowShown(true, frame, true);
    const appkit::IOPMAssertionID first = SharingMarkWindowController::displaySleepAssertionID();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(appkit::IOPMAssertionCount(), before + 1);
    EXPECT_NE(ui::KeepAwakeState(), ui::KeepAwake::None);

    // Shown again while shown (the screen changed size): still one assertion.
    mark.makeSharingMarkWindowShown(true, frame, true);
    EXPECT_EQ(appkit::IOPMAssertionCount(), before + 1);
    EXPECT_NE(SharingMarkWindowController::displaySleepAssertionID(), 0u);

    mark.makeSharingMarkWindowShown(false, appkit::Rect{}, false);
    EXPECT_FALSE(mark.window()->isVisible());
    EXPECT_EQ(SharingMarkWindowController::displaySleepAssertionID(), 0u);
    EXPECT_EQ(appkit::IOPMAssertionCount(), before);
    EXPECT_EQ(ui::KeepAwakeState(), ui::KeepAwake::None);
    EXPECT_EQ(appkit::IOPMAssertionRelease(first), appkit::kIOReturnBadArgument);
}

}  // namespace
