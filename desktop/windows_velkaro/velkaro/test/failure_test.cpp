// The failure page and the reason texts: every error id of the map against the counts and the connection
// style, the warning-dialog mode, hostile pack texts used as formats, the page's name, address and buttons,
// and screenshots of several reasons.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main_window_fixture.h"

using ::testing::HasSubstr;

namespace {

using namespace velkaro_win_test;

// Writes the low byte first, so L'%' (0x25) becomes the bytes 25 00. Only the lower 16 bits of a
// character are kept, which is enough for the ASCII pack texts below.
std::string Utf16(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
    }
    return out;
}

class FailureTest : public MainWindowTest {
protected:
    // The name and address are members of the dialog, so they are set after Open().
    // PageShowsNameAddressAndItsButtons expects this same address on the page.
    void SetUp() override {
        MainWindowTest::SetUp();
        Open();
        dlg->m_SarvoPassWordDlg.m_strDeviceName = L"Room 4";
        dlg->m_SarvoPassWordDlg.m_strAddress = L"127.0.0.71";
    }
    CString Reason() { return TextOf(*dlg, L"UIForm38.Static65"); }
    // isHidden() reports the widget's own hide flag. A control that is not hidden itself counts as
    // shown here even while a parent form is hidden.
    bool Shown(const wchar_t* key) { return !dlg->Ctrl(key)->widget()->isHidden(); }
};

TEST_F(FailureTest, EveryMappedReasonHasATextInEveryPack) {
    // The exact size makes an id added to or dropped from the map fail here, so this number has to
    // change along with the map.
    ASSERT_EQ(dlg->m_mapErrorReason.size(), 28u);
    for (const wchar_t* code : {L"1033", L"2052"}) {
        SCOPED_TRACE(Utf8(code));
        UseLanguage(code);
        for (const auto& [id, key] : dlg->m_mapErrorReason) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(Lang(key.c_str()).IsEmpty()) << Utf8(key);
        }
        // ShowFailedReason picks several of these by count, by connection style or as the
        // fallback, so walking the map's ids alone would not be sure to reach them.
        for (const wchar_t* key :
             {L"MAIN_STC_ERROR_BUTT", L"MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE",
              L"MAIN_STC_ERROR_PROJECTIONCODE_EXPIRE", L"MAIN_STC_PASSWORD_WRONG_TIP_EX",
              L"MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE_EX", L"MAIN_STC_ERROR_PASSWORD_EXPIRE_EX",
              L"MAIN_STC_ERROR_PROJECTIONCODE_EXPIRE_EX", L"MAIN_STC_ERROR_TIP_DISCONNECTE"}) {
            EXPECT_FALSE(Lang(key).IsEmpty()) << Utf8(key);
        }
    }
}

TEST_F(FailureTest, ReasonFollowsErrorCountAndConnectionStyle) {
    // A null text means the page must show the pack's own text for reasonKey. A literal is given
    // where the wording or the filled-in count is checked.
    struct Case {
        int32_t error;
        uint32_t count;
        bool codeStyle;
        int32_t remainTimes;
        const wchar_t* text;
        const char* reasonKey;
    };
    // Counts 2, 3, 4 and 4294967295 select the _EX text and are written into it, while 0, 5 and
    // 255 give the plain one. Error 1 takes its number from m_nRemainTimes instead: with 2 there
    // and a count of 255 it reads "Attempts left: 2.", even without code style. Errors 17 and -1
    // fall back to MAIN_STC_ERROR_BUTT.
    const Case cases[] = {
        {3, 3, false, 0, L"Incorrect password. Attempts left: 3.", "MAIN_STC_ERROR_CONNECT_WRONG_PWD_EX"},
        {3, 5, false, 0, L"Incorrect password.", "MAIN_STC_ERROR_CONNECT_WRONG_PWD"},
        {3, 0, false, 0, L"Incorrect password.", "MAIN_STC_ERROR_CONNECT_WRONG_PWD"},
        {3, 255, false, 0, L"Incorrect password.", "MAIN_STC_ERROR_CONNECT_WRONG_PWD"},
        {3, 2, true, 0, L"Incorrect projection code. Attempts left: 2.",
         "MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE_EX"},
        {3, 255, true, 0, L"Incorrect projection code.", "MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE"},
        // An unsigned count shows as the count, never as a negative number.
        {3, 4294967295u, false, 0, L"Incorrect password. Attempts left: 4294967295.",
         "MAIN_STC_ERROR_CONNECT_WRONG_PWD_EX"},
        {23, 4, false, 0, L"The password has expired. Attempts left: 4.", "MAIN_STC_ERROR_PASSWORD_EXPIRE_EX"},
        {23, 4, true, 0, L"The projection code has expired. Attempts left: 4.",
         "MAIN_STC_ERROR_PROJECTIONCODE_EXPIRE_EX"},
        {23, 255, true, 0, L"The projection code has expired.", "MAIN_STC_ERROR_PROJECTIONCODE_EXPIRE"},
        {1, 255, false, 2, L"Incorrect projection code. Attempts left: 2.",
         "MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE_EX"},
        {1, 255, false, 0, nullptr, "MAIN_STC_ERROR_CONNECT_FAIL"},
        {36, 255, false, 0, nullptr, "MAIN_STC_ERROR_NO_PASSWORD_IN_FORBIDDEN"},
        {36, 255, true, 0, nullptr, "MAIN_STC_ERROR_NO_PASSWORD_IN_FORBIDDEN"},
        {7, 3, false, 0, nullptr, "MAIN_STC_ERROR_CONNECT_INTERUPT"},
        {2002, 255, false, 0, nullptr, "MAIN_STC_ERROR_MULTICONNECT_TERMINAL_BUSY"},
        {17, 255, false, 0, nullptr, "MAIN_STC_ERROR_BUTT"},
        {-1, 3, true, 0, nullptr, "MAIN_STC_ERROR_BUTT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasonKey);
        SCOPED_TRACE(c.error);
        SCOPED_TRACE(c.count);
        // Both fields steer the choice of text, so each row sets them anew and inherits nothing
        // from the row before.
        dlg->m_bConnectCodeStyle = c.codeStyle;
        dlg->m_nRemainTimes = c.remainTimes;
        // Several rows share a reason key, so only the log written after this point may count for
        // the row.
        const size_t mark = Log().size();
        dlg->ShowFailedReason(1, c.error, c.count);
        const CString expected = c.text ? CString(c.text) : Lang(W(c.reasonKey).c_str());
        // A key the pack lacks gives an empty text, and an empty label would then match it. This
        // check keeps such a row from passing.
        EXPECT_FALSE(expected.IsEmpty());
        EXPECT_EQ(Reason(), expected);
        EXPECT_EQ(dlg->Ctrl(L"UIForm38.Static65")->widget()->toolTip().toStdWString(), expected.str());
        const std::string log = LogSince(mark);
        EXPECT_THAT(log, HasSubstr("show_error_mode =1, error_code = " + std::to_string(c.error) +
                                   ", m_bConnectCodeStyle = " + std::to_string(c.codeStyle) +
                                   ", retryCount = " + std::to_string(c.count)));
        // The closing line end makes the key match as a whole. Without it,
        // MAIN_STC_ERROR_CONNECT_WRONG_PWD would also be found inside
        // MAIN_STC_ERROR_CONNECT_WRONG_PWD_EX.
        EXPECT_THAT(log, HasSubstr(std::string("reason  = ") + c.reasonKey + "\n"));
        EXPECT_THAT(log, HasSubstr("logReason  = " + Utf8(expected)));
    }
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE) << "no status changes";
}

TEST_F(FailureTest, OtherModesShowTheReasonInAWarningDialog) {
    std::vector<CString> warnings;
    // The responder stands in for the user: it records the text and ends the dialog with IDOK.
    ui::testing::SetResponder("CSarvoWarningDlg", [&](CDialog& d) {
        warnings.push_back(static_cast<CSarvoWarningDlg&>(d).m_strTipContent);
        d.EndDialog(IDOK);
    });
    const CString before = Reason();
    dlg->ShowFailedReason(0, 12, 255);
    // Error 3 with count 2 shows that the count is filled in for the dialog just as it is for the
    // page.
    dlg->ShowFailedReason(2, 3, 2);
    EXPECT_THAT(warnings, ::testing::ElementsAre(Lang(L"MAIN_STC_ERROR_SEND_AUX_FAIL"),
                                                 CString(L"Incorrect password. Attempts left: 2.")));
    EXPECT_EQ(Reason(), before) << "the page keeps its text";
}

TEST_F(FailureTest, PackTextsWithForeignConversionsAreShownSafely) {
    // A pack whose count formats ask for texts, pointers and stores: the count fills only an integer
    // conversion, and every other conversion stands as written.
    const std::wstring code = L"9871";
    const std::string folder = ProgramDir() + "language/9871/";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before UseLanguage reads the folder.
    std::ofstream(folder + "hostile.llp", std::ios::binary)
        << Utf16(L"MAIN_STC_PASSWORD_WRONG_TIP_EX=%s%s%n %p %d %d left\n"
                 L"MAIN_STC_ERROR_PASSWORD_EXPIRE_EX=%n%n%n\n"
                 L"MAIN_STC_ERROR_CONNECT_WRONG_PROJECTIONCODE_EX=%ls%S %.99999d %d\n"
                 L"MAIN_STC_ERROR_CONNECT_FAIL=%s\n");
    UseLanguage(code.c_str());
    const std::string log = Log();
    dlg->ShowFailedReason(1, 3, 3);
    // The first conversion is %s, which takes no integer. The count 3 is therefore written
    // nowhere, not even into the %d further on.
    EXPECT_EQ(Utf8(Reason()), "%s%s%n %p %d %d left") << "the count went to the first %s";
    dlg->ShowFailedReason(1, 23, 2);
    EXPECT_EQ(Utf8(Reason()), "%n%n%n");
    // Code style leads error 3 to the projection code format, the third hostile text in the pack.
    dlg->m_bConnectCodeStyle = true;
    dlg->ShowFailedReason(1, 3, 4);
    EXPECT_EQ(Utf8(Reason()), "%ls%S %.99999d %d");
    // Error 1 reaches the plain MAIN_STC_ERROR_CONNECT_FAIL only while m_nRemainTimes is 0;
    // otherwise it would take the projection code format again.
    dlg->ShowFailedReason(1, 1, 255);
    EXPECT_EQ(Utf8(Reason()), "%s") << "a plain reason is no format";
    // A key the pack lacks shows an empty reason.
    dlg->ShowFailedReason(1, 4, 255);
    EXPECT_TRUE(Reason().IsEmpty());
    // A failed EXPECT does not leave the test, so the folder is still removed after a mismatch
    // above.
    std::filesystem::remove_all(folder);
}

TEST_F(FailureTest, PageShowsNameAddressAndItsButtons) {
    struct Case {
        const char* name;
        const wchar_t* deviceName;
        bool locked;
        bool nameShown;
    };
    // A null deviceName stands for the pack's "unknown address" text, which the page must treat
    // like an empty name.
    const Case cases[] = {
        {"named", L"Room 4", false, true},
        {"no name", L"", false, false},
        {"unknown name", nullptr, false, false},
        {"locked code", L"Room 4", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both controls are shown first, so finding them hidden afterwards proves that
        // ConnecttingFailedView hid them in this round.
        dlg->Ctrl(L"ConnectingForm")->ShowControl(true);
        dlg->Ctrl(L"Button6")->ShowControl(true);
        dlg->m_SarvoPassWordDlg.m_strDeviceName =
            c.deviceName ? CString(c.deviceName) : Lang(L"MAIN_STC_DEVICE_ADDRESS_UNKONWN");
        dlg->m_bYeltLocked = c.locked;
        dlg->ConnecttingFailedView();
        EXPECT_EQ(TextOf(*dlg, L"TitleName"), Lang(L"MAIN_STC_TITLE_CONNECTED"));
        EXPECT_TRUE(Shown(L"UIForm38"));
        EXPECT_TRUE(Shown(L"UIForm6"));
        EXPECT_FALSE(Shown(L"ConnectingForm"));
        EXPECT_FALSE(Shown(L"UIForm9"));
        EXPECT_FALSE(Shown(L"Button6"));
        EXPECT_EQ(Shown(L"UIForm38.Static66"), c.nameShown);
        EXPECT_EQ(Shown(L"UIForm38.Static67"), c.nameShown);
        EXPECT_EQ(TextOf(*dlg, L"UIForm38.Static69"), L"127.0.0.71");
        EXPECT_EQ(dlg->Ctrl(L"UIForm38.Static69")->widget()->toolTip().toStdWString(), L"127.0.0.71");
        // A locked code offers only the way back, on the cancel button.
        EXPECT_EQ(Shown(L"Button4"), !c.locked);
        EXPECT_EQ(Shown(L"Button5"), !c.locked);
        EXPECT_EQ(Shown(L"cancel"), c.locked);
        // The caption is checked in the unlocked rows too, where the button itself is hidden, so a
        // locked round must not leave its "back" text behind.
        EXPECT_EQ(TextOf(*dlg, L"cancel"), Lang(c.locked ? L"MAIN_BTN_BACK" : L"MAIN_BTN_CANCEL_CONNECT"));
    }
}

TEST_F(FailureTest, ReconnectGoesAgainToTheLastInput) {
    dlg->m_strLastInput = L"127.0.0.72";
    dlg->ConnecttingFailedView();
    const size_t mark = Log().size();
    Click(L"Button4");
    EXPECT_EQ(dlg->m_SarvoPassWordDlg.m_strAddress, L"127.0.0.72");
    EXPECT_THAT(LogSince(mark), HasSubstr("{CMainWindowDlg::BeginConnectToEndPoint}"));
}

TEST_F(FailureTest, ScreenshotsOfSeveralReasons) {
    struct Case {
        const char* view;
        int32_t error;
        uint32_t count;
        bool locked;
    };
    // Count 2 puts the attempts-left wording into the first picture; the rows with 255 show
    // reasons without a number.
    const Case cases[] = {
        {"failure-wrong-password", 3, 2, false},
        {"failure-interrupted", 7, 255, false},
        {"failure-busy", 2002, 255, false},
        {"failure-unknown", 17, 255, false},
        {"failure-certificate", 30, 255, false},
        {"failure-not-unicast", 31, 255, false},
        {"failure-locked", 14, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        dlg->m_bYeltLocked = c.locked;
        // The page test above does not check that ConnecttingFailedView hides these three forms,
        // so they are hidden here to keep them out of the pictures.
        for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) dlg->Ctrl(key)->ShowControl(false);
        dlg->ConnecttingFailedView();
        dlg->ShowFailedReason(1, c.error, c.count);
        // Lets pending window messages run, so that the picture is taken after the changes made
        // above.
        ui::PumpMessages();
        // An empty result counts as failure. The picture's content is not compared with anything.
        EXPECT_FALSE(ui::testing::Screenshot(*dlg, c.view).empty());
    }
}

}  // namespace
