// The program folder, the conversions, ReplaceAll, the log and the picture caches.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "SkinDialog.h"
#include "commonutil/CommonFunc.h"
#include "brinx/base/base_func.h"
#include "commonutil/Constants.h"
#include "commonutil/commonlog/CommonLog.h"
#include "commonutil/iconmgr/IconMgr.h"
#include "program_folder.h"
#include "velkaro_ui_testing/ui_testing.h"
#include "testkit/tempdir.h"

using velkaro_win_test::ProgramDir;
using velkaro_win_test::ReadAll;
namespace fs = std::filesystem;

namespace {

// Goes through Qt and not through the conversion functions tested below, so an expected value
// cannot share a mistake with them. The input is read as UTF-8.
std::wstring W(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

TEST(WinAppProgramFolder, FoldersKeepBlanksAndNonAsciiCharacters) {
    EXPECT_EQ(GetModuleDir().str(), W(ProgramDir()));
    EXPECT_EQ(GetModuleDirW(), W(ProgramDir()));
    // ProgramDir() has to end in a slash, because folder and file names are appended to it
    // directly here and in the tests that follow.
    EXPECT_EQ(GetImageDir(), W(ProgramDir()) + L"Image/");
    EXPECT_EQ(IMAGE_GROUP_NEW(), W(ProgramDir()) + L"Image/icon_New-Equipment.png");
    EXPECT_TRUE(FileExists(IMAGE_GROUP_NEW()));
    EXPECT_TRUE(FileExists(IMAGE_TERMINAL_AUDIO_SMALL()));
    EXPECT_FALSE(FileExists(GetImageDir() + L"none.png"));
    // An empty path counts as no file; it must not be taken as the folder itself.
    EXPECT_FALSE(FileExists(L""));
}

// Each text goes out to bytes and comes back, so a conversion that cuts or drops characters above
// U+FFFF fails on the fourth text. The empty text checks that nothing is invented for empty input.
TEST(WinAppConversions, RoundTripsKeepNonBmpCharacters) {
    const std::wstring texts[] = {L"", L"abc", L"\u4E2D\u6587", L"\U0001F600 \U00020000", L"a\u00E9b"};
    for (const auto& t : texts) {
        SCOPED_TRACE(QString::fromStdWString(t).toStdString());
        EXPECT_EQ(Utf8ToWString(WStringToUtf8(t)), t);
        EXPECT_EQ(StringToWString(WStringToLocal(t)), t);
        EXPECT_EQ(Utf8ToCString(WStringToUtf8(t)).str(), t);
    }
    // A round trip also passes when both directions make the same mistake, so the encoding itself
    // is pinned once: U+1F600 is the four bytes F0 9F 98 80, not two separately encoded halves.
    EXPECT_EQ(WStringToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWString(""), L"");
    // The "ANSI" code page is a setting; UTF-8 unless set.
    ui::SetAnsiCodePage(0);
    // With this variable in the environment the default may be another code page, so the UTF-8
    // bytes are expected only without it.
    if (!std::getenv("VELKARO_ANSI_CODEPAGE")) {
        EXPECT_EQ(WStringToAnsi(L"\u4E2D"), "\xE4\xB8\xAD");
    }
    ui::SetAnsiCodePage(936);
    // Code page 936 has the Chinese character as the two bytes D6 D0 but has no emoji. The emoji
    // becomes exactly one question mark, so the result is four bytes long.
    EXPECT_EQ(WStringToAnsi(L"p\u4E2D\U0001F600"), "p\xD6\xD0?");
    // The code page holds for the whole process. The checks above do not end the test when they
    // fail, so this reset is reached and later tests start from the default.
    ui::SetAnsiCodePage(0);
    EXPECT_EQ(WStringToAnsi(L""), "");
}

TEST(WinAppConversions, ReplaceAllMakesOnePass) {
    // The search has to go on behind the inserted text. With "aaa" and a replaced by "ba", looking
    // again inside the insertion would find a new "a" each time and never end; one pass gives
    // "bababa". An empty search text would match at every position, so it has to leave the text as
    // it is.
    struct Case {
        std::wstring text, from, to, expected;
    } cases[] = {
        {L"123-456-789", L"-", L"", L"123456789"},
        {L"--1--", L"-", L"", L"1"},
        {L"a-b", L"-", L"--", L"a--b"},  // the replacement holds the searched text: still one pass
        {L"aaa", L"a", L"ba", L"bababa"},
        {L"abc", L"", L"x", L"abc"},
        {L"", L"-", L"", L""},
    };
    // Taken by value because ReplaceAll changes its first argument in place.
    for (auto c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.text).toStdString());
        ReplaceAll(c.text, c.from, c.to);
        EXPECT_EQ(c.text, c.expected);
    }
}

// The log is one per process, so its steps run in order in one test.
TEST(WinAppProgramLog, BannerLevelsTraceAndRolling) {
    std::string logFile = CommonLog::LogRoot() + "log/Velkaro.log";
    // The user's own folder, where the settings are: not the program folder, which every user shares.
    ASSERT_FALSE(brinx::getApplicationSupportPath().empty());
    EXPECT_EQ(CommonLog::LogRoot(), brinx::getApplicationSupportPath().str() + "/");
    // The same object is used through every later InitLog, so its priority can be read again after
    // each new setup.
    auto& log = CommonLog::Log();
    EXPECT_TRUE(fs::is_directory(CommonLog::LogRoot() + "log"));
    // Logged before InitLog, this line must neither create the file nor be kept and written later;
    // the second half is checked once the file exists.
    VK_LOG_ERROR("Early", "before the file is attached");
    EXPECT_FALSE(fs::exists(logFile));

    // Called again after each change of log_config.ini, since the level is taken from that file
    // during setup. The pattern pads the level to five characters, which is why the texts below
    // look for "[ INFO]" with a blank.
    auto init = [] {
        return CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0);
    };
    // Without the settings file the default priority of 600 applies, which the banner is expected
    // to report.
    fs::remove(ProgramDir() + "log_config.ini");
    ASSERT_TRUE(init());
    std::string text = ReadAll(logFile);
    EXPECT_THAT(text, ::testing::HasSubstr("[ INFO]<Velkaro>************************************  Welcome to use "
                                           "Velkaro(r6.19.0.04  "));
    EXPECT_THAT(text, ::testing::HasSubstr("), enjoy it!  ************************************\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("<Velkaro> Velkaro.log (log priority = 600)\n"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("before the file")));
    // The user's alone: the log and its folder.
    EXPECT_EQ(velkaro::testkit::notPrivateUnder(CommonLog::LogRoot() + "log"), std::vector<std::string>{});

    {
        // The block ends before the log is read, so that this outer trace has written its LEAVE by
        // then. The inner one is destroyed while the exception unwinds, which shows that LEAVE is
        // written on that way out too.
        VK_TRACE("CTest::Throws");
        try {
            VK_TRACE("CTest::Inner");
            throw std::runtime_error("x");
        } catch (const std::exception&) {
        }
    }
    text = ReadAll(logFile);
    EXPECT_THAT(text, ::testing::HasSubstr("{CTest::Inner} ENTER \n"));
    EXPECT_THAT(text, ::testing::HasSubstr("{CTest::Inner} LEAVE \n"));
    EXPECT_THAT(text, ::testing::HasSubstr("{CTest::Throws} LEAVE \n"));

    // A message passes when its own level number is not above the configured one: 300 lets errors
    // through but no information, and 600 lets both through. A word instead of a number gives 0,
    // which silences both. A negative number, or a value outside the [GUI] section, leaves the
    // default of 600.
    struct LevelCase {
        const char* ini;
        int level;
        bool info, error;
    } levels[] = {
        {"[GUI]\nloglevel=300\n", 300, false, true},
        {"[GUI]\nloglevel=verbose\n", 0, false, false},
        {"[GUI]\nloglevel=-5\n", 600, true, true},
        {"[Service]\nloglevel=300\n", 600, true, true},
        {"[GUI]\nloglevel=700\n", 700, true, true},
    };
    int n = 0;
    for (const auto& c : levels) {
        SCOPED_TRACE(c.ini);
        // The temporary stream closes at the end of the statement, so the settings are on disk
        // before init reads them.
        std::ofstream(ProgramDir() + "log_config.ini") << c.ini;
        // Measured before init, so that the added text includes the banner. The banner is an
        // information message and has to be absent at level 300.
        size_t before = ReadAll(logFile).size();
        ASSERT_TRUE(init());
        EXPECT_EQ(log.getPriority(), c.level);
        std::string mark = "mark" + std::to_string(++n);
        VK_LOG_INFO("CTest::Level", mark << " info");
        VK_LOG_ERROR("CTest::Level", mark << " error");
        std::string added = ReadAll(logFile).substr(before);
        EXPECT_EQ(added.find("Welcome to use") != std::string::npos, c.info);
        EXPECT_EQ(added.find("{CTest::Level} " + mark + " info") != std::string::npos, c.info);
        EXPECT_EQ(added.find("[ERROR]<Velkaro>{CTest::Level} " + mark + " error") != std::string::npos, c.error);
    }
    // The last case left the level at 700; removing the file and setting up again brings back the
    // default for the steps below.
    fs::remove(ProgramDir() + "log_config.ini");
    ASSERT_TRUE(init());

    // A text from a terminal cannot start a line of its own.
    size_t before = ReadAll(logFile).size();
    // The text imitates the start of a real log line. Its control characters have to come out as
    // visible escapes, such as a backslash and an n in place of the line break.
    VK_LOG_INFO("CTest::Name", "name = " << "Room\r\n2024-01-01 00:00:00,000(1    )[ INFO]<Velkaro>forged\x1b[2J");
    const std::string added = ReadAll(logFile).substr(before);
    EXPECT_THAT(added, ::testing::EndsWith(
                           "{CTest::Name} name = Room\\r\\n2024-01-01 00:00:00,000(1    )[ INFO]<Velkaro>forged\\x1b[2J\n"));
    // The one line break allowed is the log's own at the end of the entry.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;

    // Past 2 MiB the file rolls; two backups at most.
    std::string line(1000, 'x');
    // 6000 lines of over 1000 bytes make more than 6,000,000 bytes against a limit of 2,097,152,
    // enough for at least two rolls.
    for (int i = 0; i < 6000; ++i) VK_LOG_INFO("CTest::Roll", line);
    EXPECT_TRUE(fs::exists(logFile + ".1"));
    EXPECT_TRUE(fs::exists(logFile + ".2"));
    EXPECT_FALSE(fs::exists(logFile + ".3"));
    // The extra 2048 bytes leave room for a last line of a little over 1000 bytes that carries the
    // file past the limit.
    EXPECT_LE(fs::file_size(logFile), 2u * 1024 * 1024 + 2048);
}

// A log whose folder went under it (as each test of a process removes the home it made) starts again where the
// log is when it is set up again, instead of writing into the removed file.
TEST(WinAppProgramLog, SetUpAgainAfterItsFolderWentItWritesANewFile) {
    auto init = [] {
        return CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0);
    };
    // Sets the log up by itself, so the test does not depend on another one having run first.
    ASSERT_TRUE(init());
    const std::string logFile = CommonLog::LogRoot() + "log/Velkaro.log";
    VK_LOG_INFO("CTest::Gone", "before the folder went");
    // Must hold before the folder is removed; otherwise the later check that this line is gone
    // would prove nothing.
    ASSERT_THAT(ReadAll(logFile), ::testing::HasSubstr("before the folder went"));
    fs::remove_all(CommonLog::LogRoot() + "log");
    ASSERT_TRUE(init());
    VK_LOG_INFO("CTest::Gone", "after the folder went");
    const std::string text = ReadAll(logFile);
    EXPECT_THAT(text, ::testing::HasSubstr("after the folder went"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("before the folder went")));
    EXPECT_EQ(velkaro::testkit::notPrivateUnder(CommonLog::LogRoot() + "log"), std::vector<std::string>{});
}

// Gives each test a small window with the real skin and its "AboutDui" form, which supplies the
// controls. If a step of SetUp fails, the test body is skipped but TearDown still runs. The window
// goes before the skin it uses.
class WinAppIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        ASSERT_TRUE(wnd.Create(nullptr, 10, 10));
        auto* skin = ui::OpenSkinW(W(ProgramDir() + "Themes/Main.dui").c_str(), W(ProgramDir() + "Themes/Main.skn").c_str(), 0, 0, 0);
        ASSERT_NE(skin, nullptr);
        form = skin->AttachWindow(L"AboutDui", wnd.GetSafeHwnd());
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        wnd.DestroyWindow();
        ui::FreeSkin();
    }
    CWnd wnd;
    IDUIControl* form = nullptr;
};

// GetImage returns true even when the file cannot be loaded: the caller gets an image object whose
// status tells the failure. Only an empty path makes it return false.
TEST_F(WinAppIconTest, ImageCacheKeepsOneObjectPerPathAndFailedLoads) {
    CIconMgr* mgr = CIconMgr::GetInstance();
    EXPECT_EQ(mgr, CIconMgr::GetInstance());
    ui::Image* a = nullptr;
    ui::Image* b = nullptr;
    ASSERT_TRUE(mgr->GetImage(IMAGE_GROUP_FOLDED(), &a));
    ASSERT_TRUE(mgr->GetImage(IMAGE_GROUP_FOLDED(), &b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetLastStatus(), ui::Status::Ok);
    EXPECT_EQ(a->GetWidth(), 12u);
    ui::Image* missing = nullptr;
    ASSERT_TRUE(mgr->GetImage(GetImageDir() + L"missing.png", &missing));
    EXPECT_EQ(missing->GetLastStatus(), ui::Status::FileNotFound);
    ui::Image* again = nullptr;
    // The file now exists, yet the same object has to come back, which shows that the failed load
    // was kept. The content need not be a picture, since only the pointers are compared.
    std::ofstream(ProgramDir() + "Image/missing.png") << "late";  // not tried again during the run
    ASSERT_TRUE(mgr->GetImage(GetImageDir() + L"missing.png", &again));
    EXPECT_EQ(again, missing);
    EXPECT_FALSE(mgr->GetImage(L"", &a));
    fs::remove(ProgramDir() + "Image/missing.png");
}

TEST_F(WinAppIconTest, BitmapsOfTheImageFolderAreCachedOthersFreed) {
    CIconMgr* mgr = CIconMgr::GetInstance();
    CtrlBase* one = form->FindCtrlBase(L"Button9");
    CtrlBase* two = form->FindCtrlBase(L"Logo");
    ASSERT_TRUE(one && two);
    // Counts are compared with these starting values because the manager is one per process and
    // may hold pictures from earlier tests. The connected picture itself must not be among them,
    // or the map would not grow by one below.
    size_t handles = ui::LiveBitmapCount();
    size_t cached = mgr->m_mapBitmaps.size();
    EXPECT_TRUE(SetCtrlBitmapFromFile(one, IMAGE_GROUP_CONNECTED()));
    EXPECT_TRUE(SetCtrlBitmapFromFile(two, IMAGE_GROUP_CONNECTED()));
    EXPECT_TRUE(one->HasPicture());
    EXPECT_EQ(mgr->m_mapBitmaps.size(), cached + 1);
    // Two controls show the same file with one more bitmap, so the bitmap is shared through the
    // cache.
    EXPECT_EQ(ui::LiveBitmapCount(), handles + 1);
    // Outside the image folder: converted at each call, freed after.
    std::string outside = ProgramDir() + "Themes/images/about_logo.png";
    EXPECT_TRUE(SetCtrlBitmapFromFile(two, W(outside)));
    EXPECT_TRUE(SetCtrlBitmapFromFile(two, W(outside)));
    EXPECT_EQ(ui::LiveBitmapCount(), handles + 1);
    EXPECT_EQ(mgr->m_mapBitmaps.size(), cached + 1);
    EXPECT_TRUE(two->HasPicture());
    // Missing under the image folder: no picture, nothing cached.
    EXPECT_TRUE(SetCtrlBitmapFromFile(one, GetImageDir() + L"nothing.png"));
    // The call returned true although there is no file: the control's earlier picture was taken
    // away.
    EXPECT_FALSE(one->HasPicture());
    EXPECT_EQ(mgr->m_mapBitmaps.size(), cached + 1);
    // No control, or an empty path.
    EXPECT_FALSE(SetCtrlBitmapFromFile(nullptr, IMAGE_GROUP_NEW()));
    EXPECT_TRUE(SetCtrlBitmapFromFile(one, IMAGE_GROUP_NEW()));
    EXPECT_FALSE(SetCtrlBitmapFromFile(one, L""));
    EXPECT_TRUE(one->HasPicture());  // state not set: kept
    // With the state set, an empty path clears the picture. The return value is false in both
    // cases, so it does not tell whether the picture is still there.
    one->SetState(true);
    EXPECT_FALSE(SetCtrlBitmapFromFile(one, L""));
    EXPECT_FALSE(one->HasPicture());
}

}  // namespace
