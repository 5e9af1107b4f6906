// Language packs: the pack reader, the code file and the choice at the first start.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include "commonutil/langresmanager/LangResManager.h"
#include "program_folder.h"
#include "testkit/tempdir.h"

using velkaro::testkit::TempDir;
using velkaro_win_test::ProgramDir;
using velkaro_win_test::ReadAll;
namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// UTF-16LE bytes of a wide text (non-BMP characters as surrogate pairs).
std::string Utf16(const std::wstring& text) {
    std::u16string u = QString::fromStdWString(text).toStdU16String();
    std::string out;
    for (char16_t c : u) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

struct PackCase {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::wstring, std::wstring>> expected;  // an empty text: key absent
};

TEST(WinAppLangPack, LineRules) {
    const PackCase cases[] = {
        {"plain", Utf16(L"A=1\nB=2\n"), {{L"A", L"1"}, {L"B", L"2"}}},
        {"crlf and blanks", Utf16(L"  A  =  one two \r\nB=2\r\n"), {{L"A", L"one two"}, {L"B", L"2"}}},
        {"no final line end", Utf16(L"A=1\nB=2"), {{L"B", L"2"}}},
        {"equals inside", Utf16(L"KEY = a=b = c\n"), {{L"KEY", L"a=b = c"}}},
        {"equals first, none, empty", Utf16(L"=x\nnoequals\n\n \nC=3\n"), {{L"", L""}, {L"noequals", L""}, {L"C", L"3"}}},
        {"byte-order mark", Utf16(L"\uFEFFFIRST=1\nB=2\n"), {{L"FIRST", L"1"}}},
        {"NUL ends the text", Utf16(L"A=1\nB=2") + std::string("\0\0", 2) + Utf16(L"\nC=3\n"), {{L"B", L"2"}, {L"C", L""}}},
        {"odd length", Utf16(L"A=1\nB=22") + std::string("\x41", 1), {{L"B", L"22"}}},
        {"first text of a key wins", Utf16(L"A=1\nA=2\n"), {{L"A", L"1"}}},
        {"non-BMP and CJK", Utf16(L"K=\u4E2D\U0001F600\n"), {{L"K", L"\u4E2D\U0001F600"}}},
        {"lone surrogate", std::string("K\0=\0\x00\xD8x\0", 8), {{L"K", L"\uFFFDx"}}},
        {"empty", std::string(), {{L"A", L""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LangResManager m(L"/nonexistent/");
        m.AddPack(c.bytes);
        for (const auto& [key, text] : c.expected) EXPECT_EQ(m.GetString(key), text);
    }
}

TEST(WinAppLangPack, MegabyteLine) {
    LangResManager m(L"/nonexistent/");
    std::wstring big(1 << 20, L'x');
    m.AddPack(Utf16(L"BIG=" + big + L"\nAFTER=1\n"));
    EXPECT_EQ(m.GetString(L"BIG").size(), big.size());
    EXPECT_EQ(m.GetString(L"AFTER"), L"1");
}

// The packs in a program folder of the test's own, the code in a settings folder of the test's own.
class WinAppLangFolder : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Program()); }
    std::string Program() const { return dir.path() + "/program/"; }
    std::string Settings() const { return dir.path() + "/settings/"; }
    LangResManager Manager() { return LangResManager(W(Program()), W(Settings())); }
    void Pack(const std::string& code, const std::string& name, const std::wstring& text) {
        fs::create_directories(Program() + "language/" + code);
        std::ofstream(Program() + "language/" + code + "/" + name, std::ios::binary) << Utf16(text);
    }
    void CodeFile(const std::string& content) {
        fs::create_directories(Settings());
        std::ofstream(Settings() + "language.txt", std::ios::binary) << content;
    }
    std::string CodeFile() { return ReadAll(Settings() + "language.txt"); }
    TempDir dir;
};

TEST_F(WinAppLangFolder, SavedCodeIsAFolderNameOfDigits) {
    struct Case {
        const char* content;
        std::wstring code;
    } cases[] = {
        {"2052", L"2052"}, {"  2052 \r\n", L"2052"}, {"9999", L"9999"}, {"1033 2052", L"1033"},
        {"../x", L""},     {"20a52", L""},           {"", L""},         {"   \n", L""},
        {"/etc", L""},     {"-1033", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        CodeFile(c.content);
        EXPECT_EQ(Manager().ReadLangCode(), c.code);
    }
    fs::remove_all(Settings());
    EXPECT_EQ(Manager().ReadLangCode(), L"");
    // The first choice makes the settings folder and the file, the user's alone whatever the process's mask.
    const mode_t mask = umask(0);
    Manager().WriteLangCode(L"1049");
    umask(mask);
    EXPECT_EQ(CodeFile(), "1049");
    EXPECT_EQ(velkaro::testkit::notPrivateUnder(Settings()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Program() + "language.txt")) << "nothing beside the program";
    // A settings folder that cannot take the file (a file in its place), or none at all: left as it was, silently.
    velkaro::testkit::writeFile(dir.path() + "/none", "");
    LangResManager(W(Program()), W(dir.path() + "/none/")).WriteLangCode(L"1033");
    EXPECT_EQ(ReadAll(dir.path() + "/none"), "");
    LangResManager(W(Program())).WriteLangCode(L"1033");
    EXPECT_FALSE(fs::exists(Program() + "language.txt"));
}

// An earlier version kept the choice beside the program: it still counts while the user has none of their own,
// where the user wrote it; the user's own choice wins once there is one.
TEST_F(WinAppLangFolder, AnOldChoiceBesideTheProgramCountsUntilTheUserHasOne) {
    std::ofstream(Program() + "language.txt", std::ios::binary) << "2052";
    EXPECT_EQ(Manager().ReadLangCode(), L"2052");
    EXPECT_EQ(LangResManager(W(Program())).ReadLangCode(), L"2052");
    CodeFile("1033");
    EXPECT_EQ(Manager().ReadLangCode(), L"1033");
    CodeFile("x");
    EXPECT_EQ(Manager().ReadLangCode(), L"") << "the user's own file, unreadable, is no choice";
    fs::remove_all(Settings());
    // Another user's choice (one who ran the program from a folder of theirs) is not this user's.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
    ASSERT_EQ(::chown((Program() + "language.txt").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Manager().ReadLangCode(), L"");
}

TEST_F(WinAppLangFolder, FirstStartMapsTheSystemLanguageAndSavesIt) {
    Pack("2052", "a.llp", L"T=\u4E2D\n");
    Pack("1033", "a.llp", L"T=en\n");
    struct Case {
        ui::LANGID system;
        const char* saved;
        std::wstring text;
    } cases[] = {{2052, "2052", L"\u4E2D"}, {2057, "1033", L"en"}, {1049, "1049", L""}, {1031, "1033", L"en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        fs::remove_all(Settings());
        ui::SetSystemLangIdOverride(c.system);
        LangResManager m = Manager();
        LoadLangCode(m);
        EXPECT_EQ(CodeFile(), c.saved);
        EXPECT_EQ(m.m_strCurLangCode, W(c.saved));
        EXPECT_EQ(m.GetString(L"T"), c.text);
    }
    // A saved code is used unchanged, even one without packs.
    CodeFile("9999");
    LangResManager m = Manager();
    LoadLangCode(m);
    EXPECT_EQ(m.m_strCurLangCode, L"9999");
    EXPECT_EQ(m.Size(), 0u);
    EXPECT_EQ(CodeFile(), "9999");
    // A code that is no folder name counts as none: the system decides again.
    CodeFile("../x");
    ui::SetSystemLangIdOverride(2052);
    LangResManager n = Manager();
    LoadLangCode(n);
    EXPECT_EQ(n.m_strCurLangCode, L"2052");
    EXPECT_EQ(CodeFile(), "2052");
    ui::SetSystemLangIdOverride(0);
    EXPECT_FALSE(fs::exists(Program() + "language.txt")) << "nothing beside the program";
}

TEST_F(WinAppLangFolder, PacksOfTheCurrentCodeInNameOrder) {
    Pack("1033", "b.llp", L"SHARED=from b\nB=1\n");
    Pack("1033", "a.llp", L"SHARED=from a\nA=1\n");
    Pack("1033", "c.txt", L"C=1\n");
    LangResManager m = Manager();
    m.m_strCurLangCode = L"1033";
    ASSERT_TRUE(m.LoadLangPack());
    EXPECT_EQ(m.GetString(L"SHARED"), L"from a");
    EXPECT_EQ(m.GetString(L"A"), L"1");
    EXPECT_EQ(m.GetString(L"B"), L"1");
    EXPECT_EQ(m.GetString(L"C"), L"");
    m.m_strCurLangCode = L"3082";
    EXPECT_FALSE(m.LoadLangPack());
    EXPECT_EQ(m.Size(), 0u);
    m.m_strCurLangCode = L"../1033";
    EXPECT_FALSE(m.LoadLangPack());
}

TEST(WinAppShippedPacks, EveryCodeShipsCompleteTexts) {
    const wchar_t* codes[] = {L"1033", L"1036", L"1046", L"2052", L"2070", L"3082", L"1028", L"1049"};
    LangResManager english(W(ProgramDir()));
    english.m_strCurLangCode = L"1033";
    ASSERT_TRUE(english.LoadLangPack());
    EXPECT_GE(english.Size(), 122u);
    for (const wchar_t* code : codes) {
        SCOPED_TRACE(QString::fromWCharArray(code).toStdString());
        LangResManager m(W(ProgramDir()));
        m.m_strCurLangCode = code;
        ASSERT_TRUE(m.LoadLangPack());
        EXPECT_EQ(m.Size(), english.Size());
        for (const wchar_t* key : {L"MAIN_STC_MENU_ABOUT", L"MAIN_STC_MENU_CLOSE", L"MAIN_STC_ABOUT_CURRENT_VERSION",
                                   L"MAIN_STC_PRODUCT_RIGHT", L"MAIN_BTN_CONFIRM", L"MAIN_STC_PASSWORD_WRONG_TIP_EX",
                                   L"YELT_TIP_DLG_BTN_RETRY", L"MAIN_STC_TREE_HISTORY_CONNECTED_DEVICE"}) {
            EXPECT_FALSE(m.GetString(key).empty()) << QString::fromWCharArray(key).toStdString();
        }
    }
    LangResManager chinese(W(ProgramDir()));
    chinese.m_strCurLangCode = L"2052";
    ASSERT_TRUE(chinese.LoadLangPack());
    EXPECT_EQ(chinese.GetString(L"MAIN_BTN_CONFIRM"), L"\u786E\u5B9A");
    // The count formats take one integer through the safe formatter.
    CString s;
    s.Format(chinese.GetString(L"MAIN_STC_PASSWORD_WRONG_TIP_EX").c_str(), 3);
    EXPECT_EQ(s.str(), L"\u5BC6\u7801\u9519\u8BEF\uFF0C\u8FD8\u53EF\u5C1D\u8BD5" L"3\u6B21\u3002");
}

TEST(WinAppShippedPacks, TextsSeenTogetherAgreeWithWhatTheyLabel) {
    // Keys that share a screen: the failure page's title also heads the connected page, so it cannot say
    // "connected"; the failure status and its reason for error 1 are not the same words twice; the password
    // dialog labels the device name as the pages do; the prompt shown with no search running claims none.
    auto norm = [](std::wstring t) {
        while (!t.empty() && (t.back() == L'.' || t.back() == L'\u3002')) t.pop_back();
        return t;
    };
    struct Pair {
        const char* what;
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    const Pair pairs[] = {
        {"failure page title", L"MAIN_STC_TITLE_CONNECTED", L"MAIN_STC_STATUS_CONNECTED", false},
        {"failure status and reason", L"MAIN_STC_STATUS_CONNECT_FAILED", L"MAIN_STC_ERROR_CONNECT_FAIL", false},
        {"device name label", L"MAIN_STC_DEVICE_ADDRESS", L"MAIN_STC_CONNECTING_DEVICE_NAME", true},
        {"dialog titles", L"MAIN_STC_DIALOG_STATUS_NORMAL", L"MAIN_STC_DIALOG_STATUS_ABNORMAL", false},
    };
    for (const wchar_t* code : {L"1033", L"2052"}) {
        SCOPED_TRACE(QString::fromWCharArray(code).toStdString());
        LangResManager m(W(ProgramDir()));
        m.m_strCurLangCode = code;
        ASSERT_TRUE(m.LoadLangPack());
        for (const Pair& p : pairs) {
            EXPECT_EQ(norm(m.GetString(p.a)) == norm(m.GetString(p.b)), p.same) << p.what;
        }
        const std::wstring prompt = m.GetString(L"MAIN_STC_START_SEARCH");
        EXPECT_EQ(prompt.find(L"..."), std::wstring::npos) << "an ellipsis says a search is under way";
        EXPECT_EQ(prompt.find(L"\u2026"), std::wstring::npos) << "an ellipsis says a search is under way";
    }
    LangResManager english(W(ProgramDir()));
    english.m_strCurLangCode = L"1033";
    ASSERT_TRUE(english.LoadLangPack());
    EXPECT_NE(english.GetString(L"MAIN_STC_DIALOG_STATUS_NORMAL"), L"Normal");
}

}  // namespace
