// The skinned dialog frame and the About dialog, run modally on the offscreen platform.
#include <filesystem>
#include <fstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "BasicSettingDlg.h"
#include "SarvoAboutDlg.h"
#include "SarvoConnecttingDlg.h"
#include "SarvoUpdateDlg.h"
#include "SarvoWarningDlg.h"
#include "SarvoWarningDlgTwo.h"
#include "TipDialog.h"
#include "YeltConfigDlg.h"
#include "commonutil/commonlog/CommonLog.h"
#include "dialog_fixture.h"

using namespace velkaro_win_test;
namespace fs = std::filesystem;

namespace {

class WinAppDialogTest : public SkinDialogTest {};

TEST_F(WinAppDialogTest, AboutInEnglishShowsItsTextsAndEndsWithConfirm) {
    CSarvoAboutDlg dlg;
    bool answered = false;
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        auto& about = static_cast<CSarvoAboutDlg&>(d);
        EXPECT_EQ(TextOf(about, L"Static11"), L"About");
        EXPECT_EQ(TextOf(about, L"Static18"), L"Current version:");
        EXPECT_EQ(TextOf(about, L"Static21"), L"r6.19.0.04");
        // No more than is true: no rights reserved that the GPL of x264, which the program loads, gives away.
        EXPECT_EQ(TextOf(about, L"Static19").str(),
                  L"Copyright \u00A9 Velkaro. Contains free software under its own licences, x264 under the GNU GPL 2.0 "
                  L"or later.");
        EXPECT_EQ(TextOf(about, L"Button20"), L"OK");
        ASSERT_NE(about.Ctrl(L"Button9"), nullptr);
        EXPECT_EQ(about.Ctrl(L"Button9")->widget()->toolTip(), QStringLiteral("Close"));
        EXPECT_TRUE(about.Ctrl(L"UIForm26")->IsVisible());
        EXPECT_EQ(d.GetWidget()->size(), QSize(360, 250));
        EXPECT_FALSE(ui::testing::Screenshot(d).empty());
        answered = true;
        EXPECT_TRUE(ui::testing::Click(d, L"Button20"));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(answered);
}

TEST_F(WinAppDialogTest, AboutInChineseAndItsCloseButton) {
    UseLanguage(L"2052");
    CSarvoAboutDlg dlg;
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        auto& about = static_cast<CSarvoAboutDlg&>(d);
        EXPECT_EQ(TextOf(about, L"Static11"), L"\u5173\u4E8E");
        EXPECT_EQ(TextOf(about, L"Button20"), L"\u786E\u5B9A");
        EXPECT_EQ(TextOf(about, L"Static21"), L"r6.19.0.04");
        EXPECT_THAT(TextOf(about, L"Static19").str(), ::testing::HasSubstr(L"x264 \u91C7\u7528 GNU GPL 2.0"));
        EXPECT_FALSE(ui::testing::Screenshot(d, "zh").empty());
        EXPECT_TRUE(ui::testing::Click(d, L"Button9"));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Opened again: same version text.
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        EXPECT_EQ(TextOf(static_cast<CSarvoAboutDlg&>(d), L"Static21"), L"r6.19.0.04");
        d.SendMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(WinAppDialogTest, ReloadAfterALanguageChangeChangesEveryTextButTheVersion) {
    CSarvoAboutDlg dlg;
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        auto& about = static_cast<CSarvoAboutDlg&>(d);
        EXPECT_EQ(TextOf(about, L"Static11"), L"About");
        UseLanguage(L"2052");
        EXPECT_EQ(d.SendMessage(WM_SM_RELOADSKIN, 0, 0), 0);
        EXPECT_EQ(TextOf(about, L"Static11"), L"\u5173\u4E8E");
        EXPECT_EQ(TextOf(about, L"Static18"), L"\u5F53\u524D\u7248\u672C\uFF1A");
        EXPECT_EQ(TextOf(about, L"Static21"), L"r6.19.0.04");
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(WinAppDialogTest, ClickMessagesWithoutAKnownControlChangeNothing) {
    CSarvoAboutDlg dlg;
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        auto& about = static_cast<CSarvoAboutDlg&>(d);
        EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, 0, 0), -1);
        EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(about.Ctrl(L"Static11")), 0), 0);
        EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(about.m_pForm->FindCtrlBase(L"Logo")), 0), 0);
        EXPECT_TRUE(about.IsModalRunning());
        EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(about.Ctrl(L"Button20")), 0), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(WinAppDialogTest, FormWithoutSomeControlsStillRunsAndLogsTheNames) {
    // A skin whose About form lacks "Button20" and the whole "UIForm26".
    std::string folder = ProgramDir() + "OtherTheme/";
    fs::create_directories(folder);
    fs::copy_file(ProgramDir() + "Themes/Main.skn", folder + "Main.skn");
    std::string form = ReadAll(ProgramDir() + "Themes/AboutDui.dui");
    size_t at = form.find("name=\"Button20\"");
    ASSERT_NE(at, std::string::npos);
    form.replace(at, 15, "name=\"ButtonXX\"");
    std::ofstream(folder + "AboutDui.dui") << form;
    std::string noTop = form;
    noTop.replace(noTop.find("name=\"UIForm26\""), 15, "name=\"UIFormXX\"");
    std::ofstream(folder + "AboutNoTop.dui") << noTop;
    SetAppSkin(OpenSkin(folder));
    CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0);

    CSarvoAboutDlg dlg;
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        auto& about = static_cast<CSarvoAboutDlg&>(d);
        EXPECT_EQ(about.Ctrl(L"Button20"), nullptr);
        EXPECT_EQ(TextOf(about, L"Static11"), L"About");
        EXPECT_TRUE(ui::testing::Click(d, L"Button9"));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_THAT(ReadAll(CommonLog::LogRoot() + "log/Velkaro.log"),
                ::testing::HasSubstr("[ERROR]<Velkaro>{CSarvoAboutDlg} control Button20 missing below UIForm26 in form AboutDui"));

    // No form at all: the dialog still runs, without controls.
    SetAppSkin(nullptr);
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        EXPECT_EQ(static_cast<CSarvoAboutDlg&>(d).m_pForm, nullptr);
        EXPECT_EQ(d.SendMessage(WM_SM_RELOADSKIN, 0, 0), -1);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// Every shipped form holds every name its dialog looks up, below the element the dialog searches.
struct FormCase {
    const char* dialog;
    std::function<CSkinDialog*()> make;
};

// Every dialog the user opens: Settings, the access server, About, the password, the disconnect question, the
// update notice and the two warnings.
const std::vector<FormCase>& EveryDialog() {
    static const std::vector<FormCase> dialogs = {
        {"CBasicSettingDlg", [] { return new CBasicSettingDlg(); }},
        {"CYELTConfigDlg", [] { return new CYELTConfigDlg(); }},
        {"CSarvoAboutDlg", [] { return new CSarvoAboutDlg(); }},
        {"CSarvoConnecttingDlg", [] { return new CSarvoConnecttingDlg(); }},
        {"CTipDialog", [] { return new CTipDialog(); }},
        {"CSarvoUpdateDlg", [] { return new CSarvoUpdateDlg(); }},
        {"CSarvoWarningDlg", [] { return new CSarvoWarningDlg(); }},
        {"CSarvoWarningDlgTwo", [] { return new CSarvoWarningDlgTwo(); }},
    };
    return dialogs;
}

TEST_F(WinAppDialogTest, ShippedFormsHoldEveryControlTheirDialogsLookUp) {
    for (const auto& c : EveryDialog()) {
        SCOPED_TRACE(c.dialog);
        std::unique_ptr<CSkinDialog> dlg(c.make());
        CWnd host;
        ASSERT_TRUE(host.Create(nullptr));
        IDUIControl* form = GetAppSkin()->AttachWindow(dlg->GetFormName(), host.GetSafeHwnd());
        ASSERT_NE(form, nullptr) << "form file missing";
        for (const auto& spec : dlg->GetControlSpecs()) {
            SCOPED_TRACE(QString::fromWCharArray(spec.name).toStdString());
            CtrlBase* parent = spec.parent ? form->FindCtrlBase(spec.parent) : form;
            ASSERT_NE(parent, nullptr);
            EXPECT_NE(parent->FindChild(spec.name, true), nullptr);
        }
        host.DestroyWindow();
    }
}

// A press at a point of a window, a move by (dx, dy) with the button held, and the release there, each given to the
// widget the pointer is over at the press, as the toolkit gives a hand's: the press to the topmost child there (and
// on to its parents while none takes it), the moves and the release to the widget that got the press.
void DragWindowAt(QWidget* window, QPoint at, int dx, int dy) {
    QWidget* w = window->childAt(at);
    if (!w) w = window;
    const QPoint local = w->mapFrom(window, at);
    const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    const QPoint start = w->mapToGlobal(local);
    send(QEvent::MouseButtonPress, local, Qt::LeftButton);
    // Each step is read against where the window is then.
    for (int step = 1; step <= 4; ++step) {
        send(QEvent::MouseMove, w->mapFromGlobal(start + QPoint(dx * step / 4, dy * step / 4)), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, w->mapFromGlobal(start + QPoint(dx, dy)), Qt::NoButton);
}

// Every dialog the user opens draws its own title bar, and moves when dragged there as the main window does: by a
// press on the title's text (which a form may lay over the bar beside it rather than in it) and by one on the bar's
// margin before the text.
TEST_F(WinAppDialogTest, EveryDialogMovesWhenDraggedByItsTitleBar) {
    for (const auto& c : EveryDialog()) {
        SCOPED_TRACE(c.dialog);
        std::unique_ptr<CSkinDialog> dlg(c.make());
        bool ran = false;
        ui::testing::SetResponder(c.dialog, [&](CDialog& d) {
            ran = true;
            auto& skinned = static_cast<CSkinDialog&>(d);
            QWidget* bar = skinned.TitleBar();
            ASSERT_NE(bar, nullptr) << "no title bar";
            QWidget* window = d.GetWidget();
            // The title: the label with text that lies on the bar.
            QLabel* title = nullptr;
            const QRect barRect(bar->mapTo(window, QPoint(0, 0)), bar->size());
            for (QLabel* l : window->findChildren<QLabel*>()) {
                const QRect r(l->mapTo(window, QPoint(0, 0)), l->size());
                if (!l->text().isEmpty() && l->isVisibleTo(window) && barRect.contains(r.center())) title = l;
            }
            ASSERT_NE(title, nullptr) << "no title text on the bar";
            // On the text itself, where a user grabs a title.
            const QFontMetrics metrics(title->font());
            const QPoint onText = title->mapTo(window, QPoint(std::min(metrics.horizontalAdvance(title->text()) / 2,
                                                                       title->width() / 2),
                                                              title->height() / 2));
            const QPoint besideText(barRect.left() + 6, barRect.center().y());
            for (const QPoint& at : {onText, besideText}) {
                SCOPED_TRACE(at.x());
                window->move(200, 150);
                const QPoint before = window->pos();
                DragWindowAt(window, at, -80, 60);
                EXPECT_EQ(window->pos(), before + QPoint(-80, 60));
            }
            d.EndDialog(IDCANCEL);
        });
        dlg->DoModal();
        EXPECT_TRUE(ran);
    }
}

// No button of a dialog cuts its text, in either language: its width holds the text with the skin's padding (the
// disconnect question's button read "isconnect from the devic").
TEST_F(WinAppDialogTest, EveryButtonShowsItsWholeTextInEachLanguage) {
    for (const wchar_t* language : {L"1033", L"2052"}) {
        SCOPED_TRACE(QString::fromWCharArray(language).toStdString());
        UseLanguage(language);
        for (const auto& c : EveryDialog()) {
            SCOPED_TRACE(c.dialog);
            std::unique_ptr<CSkinDialog> dlg(c.make());
            int buttons = 0;
            ui::testing::SetResponder(c.dialog, [&](CDialog& d) {
                for (QPushButton* b : d.GetWidget()->findChildren<QPushButton*>()) {
                    if (b->text().isEmpty() || !b->isVisibleTo(d.GetWidget())) continue;
                    ++buttons;
                    EXPECT_LE(b->sizeHint().width(), b->width())
                        << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
                }
                d.EndDialog(IDCANCEL);
            });
            dlg->DoModal();
            EXPECT_GT(buttons, 0);
        }
    }
}

}  // namespace
