// Window stacking and the URL opener of the UI layer, on the offscreen platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include "testkit/timing.h"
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

TEST_F(VelkaroUiDesktopTest, AFramelessWindowAboveTheTopEdgeShowsItsPartBelowItAndReadsAsPlaced) {
    // A window manager keeps windows on the screen (openbox a tenth of each): a frameless window placed above
    // the top edge is shown as its part below the edge, its content moved up with it, whatever the desktop.
    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, 300, 200));
    QWidget* w = top.GetWidget();
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget(w);
    form->setFixedSize(300, 200);
    layout->addWidget(form);
    w->setFixedSize(300, 200);
    top.ShowWindow(SW_SHOW);
    ASSERT_TRUE(SetWindowPos(top.GetSafeHwnd(), nullptr, 40, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    struct Case {
        int y;           // asked
        int shownHeight;
        UINT flags;
    };
    for (const Case& c : {Case{-50, 150, SWP_NOSIZE}, Case{-199, 1, SWP_NOSIZE}, Case{-120, 80, SWP_NOSIZE},
                          Case{-120, 80, 0}, Case{0, 200, SWP_NOSIZE}, Case{30, 200, SWP_NOSIZE}}) {
        SCOPED_TRACE("asked at " + std::to_string(c.y) + (c.flags ? "" : " with its size"));
        if (c.flags & SWP_NOSIZE) {
            ASSERT_TRUE(SetWindowPos(top.GetSafeHwnd(), nullptr, 40, c.y, 0, 0, c.flags | SWP_NOZORDER));
        } else {
            top.MoveWindow(40, c.y, 300, 200);
        }
        PumpMessages();
        EXPECT_EQ(w->geometry(), QRect(40, std::max(0, c.y), 300, c.shownHeight));
        EXPECT_EQ(form->mapTo(w, QPoint(0, 0)).y(), std::min(0, c.y)) << "the content moved up with it";
        RECT r{};
        top.GetWindowRect(&r);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.bottom - r.top, 200);
        EXPECT_EQ(r.left, 40);
    }
    // A window the window manager frames is left to it.
    CWnd framed;
    ASSERT_TRUE(framed.Create(nullptr, 300, 200));
    framed.ShowWindow(SW_SHOW);
    ASSERT_TRUE(SetWindowPos(framed.GetSafeHwnd(), nullptr, 40, -50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    PumpMessages();
    EXPECT_EQ(framed.GetWidget()->size(), QSize(300, 200));
    framed.DestroyWindow();
    top.DestroyWindow();
}

TEST_F(VelkaroUiDesktopTest, AWindowGivenTheSizeOfAnEarlierPlacementIsAskedAgain) {
    // A loaded window manager answers the last step of a slide under the top edge with the step before's size; the
    // window comes back to the size asked.
    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, 300, 200));
    QWidget* w = top.GetWidget();
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    w->setFixedSize(300, 200);
    top.ShowWindow(SW_SHOW);
    ASSERT_TRUE(SetWindowPos(top.GetSafeHwnd(), nullptr, 40, -180, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    ASSERT_TRUE(SetWindowPos(top.GetSafeHwnd(), nullptr, 40, -199, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    PumpMessages();
    ASSERT_EQ(w->size(), QSize(300, 1));
    w->windowHandle()->resize(300, 20);
    PumpMessages();
    ASSERT_EQ(w->size(), QSize(300, 20)) << "the window system's size reached the window";
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] {
            PumpMessages();
            return w->size() == QSize(300, 1);
        },
        10000))
        << w->size().height();
    top.DestroyWindow();
}

TEST_F(VelkaroUiDesktopTest, ASlideStepTakesThePlacedSizeNotALateAnswersSize) {
    // A late answer of the window manager gives the shown part an earlier step's size; the next step of a slide
    // reads the window as placed, its whole size, and ends where it was asked.
    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, 300, 200));
    QWidget* w = top.GetWidget();
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    w->setFixedSize(300, 200);
    top.ShowWindow(SW_SHOW);
    ASSERT_TRUE(SetWindowPos(top.GetSafeHwnd(), nullptr, 40, -150, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    PumpMessages();
    ASSERT_EQ(w->size(), QSize(300, 50));
    w->windowHandle()->resize(300, 100);
    PumpMessages();
    ASSERT_EQ(w->size(), QSize(300, 100)) << "the late answer reached the window";
    RECT r{};
    top.GetWindowRect(&r);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(r.top, -150);
    ASSERT_TRUE(SetWindowPos(top.GetSafeHwnd(), nullptr, 40, -199, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    PumpMessages();
    EXPECT_EQ(w->size(), QSize(300, 1));
    top.DestroyWindow();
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

// Addresses a peer hands out, as an attacker writes them to make the user misread where a click goes: only an
// https address with a host, no user before it and nothing hidden in it is taken, and its host is told in plain
// ASCII.
TEST_F(VelkaroUiDesktopTest, CheckWebAddressTellsTheHostOrWhyNot) {
    using R = WebAddressRefusal;
    const struct {
        const wchar_t* url;
        R refusal;
        const wchar_t* host;
    } cases[] = {
        {L"https://updates.example.com/setup.run", R::None, L"updates.example.com"},
        {L"HTTPS://Updates.Example.COM:8443/a?b=1#c", R::None, L"updates.example.com"},
        {L"https://127.0.0.9/velkaro.pkg", R::None, L"127.0.0.9"},
        {L"https://[2001:db8::9]/v.pkg", R::None, L"2001:db8::9"},
        // An international name in its ASCII form: a Cyrillic "a" does not pass for a Latin one (and is warned of,
        // below).
        {L"https://\u0430pple.example/setup", R::None, L"xn--pple-43d.example"},
        {L"", R::Empty, L""},
        {L"http://updates.example.com/setup.run", R::NotHttps, L""},
        {L"javascript:alert(1)", R::NotHttps, L""},
        {L"file:///etc/passwd", R::NotHttps, L""},
        {L"https:///setup.run", R::NotHttps, L""},
        {L"//updates.example.com/setup.run", R::NotHttps, L""},
        {L"https://updates.example.com@evil.example/setup.run", R::UserInfo, L""},
        {L"https://user:secret@updates.example.com/", R::UserInfo, L""},
        {L"https://:secret@updates.example.com/", R::UserInfo, L""},
        {L"https://@evil.example/", R::UserInfo, L""},
        {L"https://updates.example.com/\u202Enur.elpmaxe//:sptth", R::HiddenCharacters, L""},
        {L"https://evil.example/\u202Emoc.elpmaxe.setadpu", R::HiddenCharacters, L""},
        {L"https://updates.example.com/%E2%80%AEnur.exe", R::HiddenCharacters, L""},
        {L"https://updates.example.com/\u2066x\u2069", R::HiddenCharacters, L""},
        {L"https://updates.example.com/\u200Bsetup", R::HiddenCharacters, L""},
        {L"https://updates.example.com/\u200Fsetup", R::HiddenCharacters, L""},
        {L"https://updates.example.com/a\tb", R::HiddenCharacters, L""},
        {L"https://updates.example.com/%0D%0ASet-Cookie:x", R::HiddenCharacters, L""},
        {L"https://updates.example.com/\u2028", R::HiddenCharacters, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.url).toStdString());
        const WebAddress a = CheckWebAddress(c.url);
        EXPECT_EQ(static_cast<int>(c.refusal), static_cast<int>(a.refusal));
        EXPECT_EQ(std::wstring(c.host), a.host);
    }
}

// Hosts that are taken but may be misread: each is shown (and opened) in its ASCII form with a warning, unless it
// is written in plain ASCII as it is reached.
TEST_F(VelkaroUiDesktopTest, CheckWebAddressWarnsOfAHostThatReadsAsAnother) {
    using W = WebHostWarning;
    const struct {
        const char* what;
        const wchar_t* url;
        W warning;
        const wchar_t* shown;
    } cases[] = {
        {"pure ASCII", L"https://updates.example.com/setup.run?b=1", W::None, L"https://updates.example.com/setup.run?b=1"},
        {"ASCII in capitals, a port", L"https://Updates.Example.COM:8443/a", W::None, L"https://Updates.Example.COM:8443/a"},
        {"digits and hyphens", L"https://update-2.velkaro-99.example/v-7.0", W::None, L"https://update-2.velkaro-99.example/v-7.0"},
        {"an IPv4 address", L"https://127.0.0.9/v.pkg", W::None, L"https://127.0.0.9/v.pkg"},
        {"an IPv6 address", L"https://[2001:DB8::9]:443/v.pkg", W::None, L"https://[2001:DB8::9]:443/v.pkg"},
        {"a letter outside ASCII in the path only", L"https://updates.example.com/\u00fc", W::None,
         L"https://updates.example.com/\u00fc"},
        {"pure Cyrillic", L"https://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/x", W::NotAsWritten,
         L"https://xn--e1afmkfd.xn--p1ai/x"},
        {"pure Cyrillic, digits and hyphens", L"https://\u043f\u0440\u0438\u043c\u0435\u0440-1.example/", W::NotAsWritten,
         L"https://xn---1-mlcluqhd.example/"},
        {"Latin beyond ASCII, the path too", L"https://b\u00fccher.example/\u00fc?q=\u00e4", W::NotAsWritten,
         L"https://xn--bcher-kva.example/%C3%BC?q=%C3%A4"},
        {"mixed Latin and Cyrillic", L"https://\u0430pple.com/update", W::MixedScripts, L"https://xn--pple-43d.com/update"},
        {"mixed, in one label of several", L"https://updates.p\u0430ypal.example/", W::MixedScripts,
         L"https://updates.xn--pypal-4ve.example/"},
        {"mixed, given in its ASCII form", L"https://xn--pple-43d.com/update", W::MixedScripts,
         L"https://xn--pple-43d.com/update"},
        {"a homograph wholly in Cyrillic", L"https://\u0430\u0440\u0440\u04cf\u0435.com/", W::NotAsWritten,
         L"https://xn--80ak6aa92e.com/"},
        {"the same, given in its ASCII form", L"https://xn--80ak6aa92e.com/", W::NotAsWritten, L"https://xn--80ak6aa92e.com/"},
        {"full-width letters that fold to ASCII", L"https://\uff45xample.com/", W::NotAsWritten, L"https://example.com/"},
        {"the Kelvin sign for a k", L"https://\u212Aey.example/", W::NotAsWritten, L"https://key.example/"},
        {"an address in hexadecimal", L"https://0x7f.0.0.9/v.pkg", W::NotAsWritten, L"https://127.0.0.9/v.pkg"},
        {"an \"xn--\" label that decodes to nothing", L"https://xn--zz.example/", W::None, L"https://xn--zz.example/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WebAddress a = CheckWebAddress(c.url);
        ASSERT_EQ(static_cast<int>(a.refusal), static_cast<int>(WebAddressRefusal::None));
        EXPECT_EQ(static_cast<int>(c.warning), static_cast<int>(a.warning));
        EXPECT_EQ(QString::fromWCharArray(c.shown).toStdString(), QString::fromStdWString(a.shown).toStdString());
    }
    // A refused address has nothing to show.
    EXPECT_TRUE(CheckWebAddress(L"https://user@\u0430pple.com/").shown.empty());
}

}  // namespace
