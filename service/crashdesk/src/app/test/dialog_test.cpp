// The fault report, contact and detail dialogs, answered by responders as a user would, and their screenshots.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ContactInfoDlg.h"
#include "CrashdeskClient.h"
#include "DetailInfoDlg.h"
#include "GuiThread.h"
#include "Report.h"
#include "UIDlg.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "testkit/tempdir.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using ui::testing::Click;
using ui::testing::FindWidget;
using ui::testing::Screenshot;
using ui::testing::SetResponder;

std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }

template <class T>
T* control(ui::CWnd& dialog, int id) {
    return qobject_cast<T*>(FindWidget(dialog, std::to_wstring(id).c_str()));
}

// A quit an earlier test of the program posted, once delivered, makes every loop started later return at once
// (dialogs included); the application's own loop clears that when it ends.
void clearLeftoverQuit() {
    ui::PumpMessages();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class DialogTest : public ::testing::Test {
protected:
    velkaro::testkit::TempDir dir;
    std::unique_ptr<CReport> report;

    void SetUp() override {
        ui::testing::App();
        clearLeftoverQuit();
        SetLangFilePath(wide(CRASHDESK_LANG_FILE));
        SetLanguage(L"en");
        report = makeReport(Crash);
    }
    void TearDown() override {
        ui::testing::ClearResponders();
        SetDetailFileOpener(nullptr);
        SetLangFilePath(L"");
        ui::PumpMessages();
    }
    std::unique_ptr<CReport> makeReport(int32_t kind) {
        auto made = std::make_unique<CReport>(kind, L"report", wide(dir.path()), true, L"");
        made->m_strPrompt = made->SetPrompt(GetLanguage());
        return made;
    }
};

// ---- Fault report dialog

struct KindCase {
    int32_t kind;
    const char* language;
    const wchar_t* describeKey;
    const char* view;
};

class FaultDialogKind : public DialogTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FaultDialogKind, ShowsTheKindsTextsAndIsCaptured) {
    const KindCase& c = GetParam();
    SetLanguage(wide(c.language).c_str());
    report = makeReport(c.kind);
    report->m_strUserName = L"";
    std::wstring shown, title;
    std::string shot;
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        shown = control<QLabel>(dlg, IDC_STATIC_DESCRIBE)->text().toStdWString();
        title = dlg.GetWindowText().GetString();
        shot = Screenshot(dlg, c.view);
        Click(dlg, L"1002");
    });
    CUIDlg dialog(report.get(), c.kind);
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(shown, LoadLangText(c.describeKey));
    EXPECT_EQ(title, LoadLangText(L"IDS_UI_FAULT_REPORT"));
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultDialogKind,
                         ::testing::Values(KindCase{Manual, "en", L"IDS_UI_MANUAL_DESCRIBE", "manual-en"},
                                           KindCase{Crash, "en", L"IDS_UI_FAULT_DESCRIBE2", "crash-en"},
                                           KindCase{Manual, "zh_CN", L"IDS_UI_MANUAL_DESCRIBE", "manual-zh_CN"},
                                           KindCase{Crash, "zh_CN", L"IDS_UI_FAULT_DESCRIBE2", "crash-zh_CN"},
                                           KindCase{NotResponding, "es", L"IDS_UI_FAULT_DESCRIBE2", "hang-es"}));

TEST_F(DialogTest, CheckBoxesShowTheReportsFlags) {
    for (const bool send : {true, false}) {
        for (const bool restart : {true, false}) {
            SCOPED_TRACE(std::to_string(send) + std::to_string(restart));
            report->m_bSend = send;
            report->m_bRestart = restart;
            bool shownSend = !send, shownRestart = !restart;
            SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
                shownSend = control<QCheckBox>(dlg, IDC_CHECK_REPORT)->isChecked();
                shownRestart = control<QCheckBox>(dlg, IDC_CHECK_RESTART)->isChecked();
                Click(dlg, L"1002");
            });
            CUIDlg(report.get(), Crash).DoModal();
            EXPECT_EQ(shownSend, send);
            EXPECT_EQ(shownRestart, restart);
            EXPECT_EQ(report->m_bSend, send);
            EXPECT_EQ(report->m_bRestart, restart);
            EXPECT_TRUE(report->m_bAnswered);
        }
    }
}

TEST_F(DialogTest, OkStoresTheDescriptionCutTo1023Characters) {
    const std::wstring typed = std::wstring(1023, L'a') + L"b";
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        control<QPlainTextEdit>(dlg, IDC_EDIT_DESCRIBE)->setPlainText(QString::fromStdWString(typed + L"cc"));
        control<QCheckBox>(dlg, IDC_CHECK_RESTART)->setChecked(true);
        Click(dlg, L"1002");
    });
    EXPECT_EQ(CUIDlg(report.get(), Crash).DoModal(), ui::IDOK);
    EXPECT_EQ(report->m_strUserDescrip, std::wstring(1023, L'a'));
    EXPECT_TRUE(report->m_bAnswered);
    EXPECT_TRUE(report->m_bSend);
    EXPECT_TRUE(report->m_bRestart);
}

TEST_F(DialogTest, TypedDescriptionIsKeptAsTyped) {
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        ui::testing::Type(dlg, L"1001", L"opened the settings");
        QTest::keyClick(control<QPlainTextEdit>(dlg, IDC_EDIT_DESCRIBE), Qt::Key_Return);
        ui::testing::Type(dlg, L"1001", L"then it stopped");
        EXPECT_TRUE(dlg.IsModalRunning());
        Click(dlg, L"1002");
    });
    CUIDlg(report.get(), Manual).DoModal();
    EXPECT_EQ(report->m_strUserDescrip, L"opened the settings\nthen it stopped");
}

TEST_F(DialogTest, CloseButtonTurnsSendingOffAndKeepsTheDescription) {
    report->m_strUserDescrip = L"earlier";
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        control<QPlainTextEdit>(dlg, IDC_EDIT_DESCRIBE)->setPlainText(QStringLiteral("typed"));
        control<QCheckBox>(dlg, IDC_CHECK_REPORT)->setChecked(true);
        control<QCheckBox>(dlg, IDC_CHECK_RESTART)->setChecked(true);
        Click(dlg, L"1018");
    });
    EXPECT_EQ(CUIDlg(report.get(), Crash).DoModal(), ui::IDCANCEL);
    EXPECT_FALSE(report->m_bSend);
    EXPECT_TRUE(report->m_bRestart);
    EXPECT_TRUE(report->m_bAnswered);
    EXPECT_EQ(report->m_strUserDescrip, L"earlier");
}

TEST_F(DialogTest, EscapeAndTheCloseCommandLeaveTheFaultDialogOpen) {
    bool open = false;
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        QTest::keyClick(dlg.GetWidget(), Qt::Key_Escape);
        QTest::keyClick(dlg.GetWidget(), Qt::Key_Return);
        dlg.GetWidget()->close();
        dlg.SendMessage(ui::WM_CLOSE);
        ui::PumpMessages();
        open = dlg.IsModalRunning() && dlg.GetWidget()->isVisible();
        Click(dlg, L"1002");
    });
    EXPECT_EQ(CUIDlg(report.get(), Crash).DoModal(), ui::IDOK);
    EXPECT_TRUE(open);
}

TEST_F(DialogTest, WithoutAReportNothingIsTouched) {
    for (const wchar_t* button : {L"1002", L"1018"}) {
        SetResponder("CUIDlg", [&](ui::CDialog& dlg) { Click(dlg, button); });
        CUIDlg dialog(nullptr, Crash);
        EXPECT_NE(dialog.DoModal(), -1);
    }
}

// ---- Contact dialog

TEST_F(DialogTest, ContactSavesWhatWasTypedAndShowsItAgain) {
    SetResponder("CContactInfoDlg", [&](ui::CDialog& dlg) {
        ui::testing::Type(dlg, L"1010", L"Ana Perez");
        ui::testing::Type(dlg, L"1011", L"+34 600 000 000");
        ui::testing::Type(dlg, L"1012", L"ana@example.org");
        Click(dlg, L"1");
    });
    EXPECT_EQ(CContactInfoDlg(report.get()).DoModal(), ui::IDOK);
    EXPECT_EQ(report->m_strUserName, L"Ana Perez");
    EXPECT_EQ(report->m_strUserPhone, L"+34 600 000 000");
    EXPECT_EQ(report->m_strUserEmail, L"ana@example.org");
    std::vector<std::wstring> shown;
    SetResponder("CContactInfoDlg", [&](ui::CDialog& dlg) {
        for (int id : {IDC_EDIT_NAME, IDC_EDIT_SMS, IDC_EDIT_EMAIL})
            shown.push_back(control<QLineEdit>(dlg, id)->text().toStdWString());
        Screenshot(dlg, GetLanguage() == L"en" ? "en" : "zh_CN");
        QTest::keyClick(dlg.GetWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(CContactInfoDlg(report.get()).DoModal(), ui::IDCANCEL);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Ana Perez", L"+34 600 000 000", L"ana@example.org"}));
    SetLanguage(L"zh_CN");
    CContactInfoDlg(report.get()).DoModal();
}

TEST_F(DialogTest, ContactSaveWithEmptyFieldsStoresEmptyTexts) {
    report->m_strUserName = L"x";
    report->m_strUserPhone = L"y";
    report->m_strUserEmail = L"z";
    SetResponder("CContactInfoDlg", [&](ui::CDialog& dlg) {
        for (int id : {IDC_EDIT_NAME, IDC_EDIT_SMS, IDC_EDIT_EMAIL}) control<QLineEdit>(dlg, id)->clear();
        Click(dlg, L"1");
    });
    EXPECT_EQ(CContactInfoDlg(report.get()).DoModal(), ui::IDOK);
    EXPECT_EQ(report->m_strUserName, L"");
    EXPECT_EQ(report->m_strUserPhone, L"");
    EXPECT_EQ(report->m_strUserEmail, L"");
}

TEST_F(DialogTest, ContactFieldsTakeTheirLimits) {
    SetResponder("CContactInfoDlg", [&](ui::CDialog& dlg) {
        for (int id : {IDC_EDIT_NAME, IDC_EDIT_SMS, IDC_EDIT_EMAIL})
            control<QLineEdit>(dlg, id)->setText(QString(400, QLatin1Char('n')));
        Click(dlg, L"1");
    });
    CContactInfoDlg(report.get()).DoModal();
    EXPECT_EQ(report->m_strUserName.size(), 200u);
    EXPECT_EQ(report->m_strUserPhone.size(), 200u);
    EXPECT_EQ(report->m_strUserEmail.size(), 300u);
}

TEST_F(DialogTest, ContactLongerStoredValuesAreReadBackTo511) {
    report->m_strUserName = std::wstring(600, L'n');
    report->m_strUserEmail = std::wstring(450, L'e');
    SetResponder("CContactInfoDlg", [&](ui::CDialog& dlg) { Click(dlg, L"1"); });
    CContactInfoDlg(report.get()).DoModal();
    EXPECT_EQ(report->m_strUserName, std::wstring(511, L'n'));
    EXPECT_EQ(report->m_strUserEmail, std::wstring(450, L'e'));
}

TEST_F(DialogTest, ContactCancelAndCloseChangeNothing) {
    for (const wchar_t* button : {L"2", L"1018"}) {
        SCOPED_TRACE(wide("") + button);
        report->m_strUserName = L"kept";
        SetResponder("CContactInfoDlg", [&](ui::CDialog& dlg) {
            ui::testing::Type(dlg, L"1010", L" changed");
            Click(dlg, button);
        });
        EXPECT_EQ(CContactInfoDlg(report.get()).DoModal(), ui::IDCANCEL);
        EXPECT_EQ(report->m_strUserName, L"kept");
    }
}

TEST_F(DialogTest, ContactOpensFromTheFaultDialogForTheSameReport) {
    SetResponder("CContactInfoDlg", [&](ui::CDialog& dlg) {
        ui::testing::Type(dlg, L"1010", L"Li");
        Click(dlg, L"1");
    });
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        Click(dlg, L"1005");
        Click(dlg, L"1002");
    });
    CUIDlg(report.get(), Manual).DoModal();
    EXPECT_EQ(report->m_strUserName, L"Li");
}

TEST_F(DialogTest, PromptsArePutTogetherByLanguage) {
    auto t = [](const wchar_t* key) { return QString::fromStdWString(LoadLangText(key)); };
    for (const wchar_t* language : {L"en", L"zh_CN", L"es"}) {
        SCOPED_TRACE(wide("") + language);
        SetLanguage(language);
        const QString contact2 = t(L"IDS_UI_CONTACT_PROMPT1") + "\n\n" + t(L"IDS_UI_CONTACT_PROMPT2");
        const QString contact3 = t(L"IDS_UI_CONTACT_PROMPT1") + "\n" + t(L"IDS_UI_CONTACT_PROMPT2") + "\n" +
                                 t(L"IDS_UI_CONTACT_PROMPT3");
        const QString detail2 = t(L"IDS_UI_DETAIL_PROMPT1") + "\n\n" + t(L"IDS_UI_DETAIL_PROMPT2");
        const QString detail4 = t(L"IDS_UI_DETAIL_PROMPT1") + "\n" + t(L"IDS_UI_DETAIL_PROMPT2") + "\n" +
                                t(L"IDS_UI_DETAIL_PROMPT3") + "\n" + t(L"IDS_UI_DETAIL_PROMPT4");
        const std::wstring code = language;
        EXPECT_EQ(CContactInfoDlg::PromptText(code), code == L"en" ? contact3 : contact2);
        EXPECT_EQ(CDetailInfoDlg::PromptText(code), code == L"zh_CN" ? detail2 : detail4);
        EXPECT_FALSE(t(L"IDS_UI_DETAIL_PROMPT4").isEmpty());
    }
}

// ---- Detail dialog

TEST_F(DialogTest, SizeTextInKilobytes) {
    const std::pair<int64_t, const wchar_t*> cases[] = {{0, L"0.00 KB"}, {1536, L"1.50 KB"}, {1024, L"1.00 KB"},
                                                        {5, L"0.00 KB"}, {1048576, L"1024.00 KB"}};
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(CDetailInfoDlg::SizeText(bytes), text);
    }
}

class DetailDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        std::filesystem::create_directories(dir.file("log"));
        velkaro::testkit::writeFile(dir.file("system.txt"), std::string(1536, 's'));
        velkaro::testkit::writeFile(dir.file("screen.jpg"), "");
        velkaro::testkit::writeFile(dir.file("log/app.log"), "log\n");
        velkaro::testkit::writeFile(dir.file("dump1.dmp"), "d");
        report->m_files.FindFileFormPath(wide(dir.path()) + L"/");
        ASSERT_EQ(report->m_files.Files().size(), 4u);
    }
    std::vector<std::wstring> rows(ui::CDialog& dlg, std::vector<bool>* ticks = nullptr) {
        std::vector<std::wstring> out;
        auto* list = control<QTreeWidget>(dlg, IDC_LIST_FILES);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            out.push_back(list->topLevelItem(i)->text(0).toStdWString() + L"|" +
                          list->topLevelItem(i)->text(1).toStdWString());
            if (ticks) ticks->push_back(list->topLevelItem(i)->checkState(0) == Qt::Checked);
        }
        return out;
    }
};

TEST_F(DetailDialogTest, ListsTheFilesAndKeepsTheTicks) {
    std::vector<std::wstring> expected;
    for (const ReportFile& file : report->m_files.Files())
        expected.push_back(file.strName + L"|" + CDetailInfoDlg::SizeText(file.nSize));
    std::vector<std::wstring> shown;
    const std::wstring unticked = report->m_files.Files()[1].strName;
    SetResponder("CDetailInfoDlg", [&](ui::CDialog& dlg) {
        shown = rows(dlg);
        Screenshot(dlg, "en");
        control<QTreeWidget>(dlg, IDC_LIST_FILES)->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        Click(dlg, L"1018");
    });
    EXPECT_EQ(CDetailInfoDlg(report.get()).DoModal(), ui::IDOK);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), L"/system.txt|1.50 KB") != shown.end());
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), L"/screen.jpg|0.00 KB") != shown.end());
    for (size_t i = 0; i < report->m_files.Files().size(); ++i) EXPECT_EQ(report->m_files.Files()[i].bSend, i != 1);

    std::vector<bool> ticks;
    SetLanguage(L"zh_CN");
    SetResponder("CDetailInfoDlg", [&](ui::CDialog& dlg) {
        rows(dlg, &ticks);
        Screenshot(dlg, "zh_CN");
        QTest::keyClick(dlg.GetWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(CDetailInfoDlg(report.get()).DoModal(), ui::IDOK);
    EXPECT_EQ(ticks, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(report->m_files.Files()[1].strName, unticked);
    EXPECT_FALSE(report->m_files.Files()[1].bSend);
}

TEST_F(DetailDialogTest, EscapeAndTheCloseCommandDoNothing) {
    bool open = false;
    SetResponder("CDetailInfoDlg", [&](ui::CDialog& dlg) {
        control<QTreeWidget>(dlg, IDC_LIST_FILES)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QTest::keyClick(dlg.GetWidget(), Qt::Key_Escape);
        dlg.GetWidget()->close();
        ui::PumpMessages();
        open = dlg.IsModalRunning();
        Click(dlg, L"1");
    });
    EXPECT_EQ(CDetailInfoDlg(report.get()).DoModal(), ui::IDOK);
    EXPECT_TRUE(open);
    EXPECT_FALSE(report->m_files.Files()[0].bSend);
}

TEST_F(DetailDialogTest, DoubleClickOpensTheFileInTheReportFolder) {
    std::vector<std::wstring> opened;
    SetDetailFileOpener([&](const std::wstring& path) { opened.push_back(path); });
    SetResponder("CDetailInfoDlg", [&](ui::CDialog& dlg) {
        auto* list = control<QTreeWidget>(dlg, IDC_LIST_FILES);
        QWidget* view = list->viewport();
        const QRect row = list->visualItemRect(list->topLevelItem(2));
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, row.center());
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, row.center());
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, row.center());
        // Below the last row there is no item.
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(row.center().x(), view->height() - 2));
        Click(dlg, L"1");
    });
    CDetailInfoDlg(report.get()).DoModal();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], wide(dir.path()) + report->m_files.Files()[2].strName);
    EXPECT_TRUE(std::filesystem::exists(Vexalo::FString::WideToUtf8(opened[0])));
}

TEST_F(DetailDialogTest, OpensFromTheFaultDialog) {
    SetResponder("CDetailInfoDlg", [&](ui::CDialog& dlg) {
        control<QTreeWidget>(dlg, IDC_LIST_FILES)->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
        Click(dlg, L"1");
    });
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        Click(dlg, L"1003");
        Click(dlg, L"1002");
    });
    CUIDlg(report.get(), Crash).DoModal();
    EXPECT_FALSE(report->m_files.Files()[3].bSend);
    EXPECT_TRUE(report->m_bSend);
}

TEST_F(DialogTest, EmptyFileListGivesAnEmptyList) {
    int count = -1;
    SetResponder("CDetailInfoDlg", [&](ui::CDialog& dlg) {
        count = control<QTreeWidget>(dlg, IDC_LIST_FILES)->topLevelItemCount();
        Click(dlg, L"1018");
    });
    EXPECT_EQ(CDetailInfoDlg(report.get()).DoModal(), ui::IDOK);
    EXPECT_EQ(count, 0);
}

// ---- Workers

TEST_F(DialogTest, WorkersEachWaitForTheirOwnAnswer) {
    PrepareGuiThread();
    auto first = makeReport(Manual);
    auto second = makeReport(Crash);
    SetResponder("CUIDlg", [&](ui::CDialog& dlg) {
        // The manual report is sent, the crash report declined with the close button.
        const bool manual = control<QLabel>(dlg, IDC_STATIC_DESCRIBE)->text().toStdWString() ==
                            LoadLangText(L"IDS_UI_MANUAL_DESCRIBE");
        control<QPlainTextEdit>(dlg, IDC_EDIT_DESCRIBE)->setPlainText(manual ? "first" : "second");
        Click(dlg, manual ? L"1002" : L"1018");
    });
    std::atomic<int> done{0};
    std::thread a([&] {
        ShowReportDialog(*first);
        ++done;
    });
    std::thread b([&] {
        ShowReportDialog(*second);
        ++done;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done < 2 && std::chrono::steady_clock::now() < until) {
        ui::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    a.join();
    b.join();
    EXPECT_TRUE(first->m_bAnswered);
    EXPECT_TRUE(first->m_bSend);
    EXPECT_EQ(first->m_strUserDescrip, L"first");
    EXPECT_TRUE(second->m_bAnswered);
    EXPECT_FALSE(second->m_bSend);
    EXPECT_EQ(second->m_strUserDescrip, L"");
}

TEST_F(DialogTest, AnUnansweredDialogCountsAsDeclined) {
    ui::testing::SetModalTimeout(300);
    std::string unanswered;
    ui::testing::SetUnansweredHandler([&](const std::string& cls) { unanswered = cls; });
    ShowReportDialog(*report);
    ui::testing::SetUnansweredHandler(nullptr);
    ui::testing::SetModalTimeout(3000);
    EXPECT_EQ(unanswered, "CUIDlg");
    EXPECT_TRUE(report->m_bAnswered);
    EXPECT_FALSE(report->m_bSend);
}

}  // namespace
