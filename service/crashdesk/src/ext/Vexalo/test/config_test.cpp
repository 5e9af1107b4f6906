// The reporter's settings, language texts and path expansion.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Writes small ini texts to a temporary folder, loads them through CCrashdeskConfigs and checks
// the getters, with the language and path functions tested beside it. load() makes a new settings
// object from each text, so nothing carries over between loads. The environment, the language, the
// language file path and the zip name belong to the whole process instead, so a test that changes
// them can affect those that run after it.
std::wstring wide(const std::string& s) { return Vexalo::FString::Utf8ToWide(s); }

// Overwrites one fixed file name in dir, so a test may call it again with the same folder. The
// checks are EXPECT because gtest's fatal ones need a function that returns void.
CCrashdeskConfigs load(const TempDir& dir, const std::string& text) {
    const std::string f = dir.file("crashdesk_config.ini");
    EXPECT_TRUE(writeFile(f, text));
    CCrashdeskConfigs c;
    EXPECT_TRUE(c.Load(wide(f)));
    EXPECT_EQ(c.GetConfigPath(), wide(f));
    return c;
}

TEST(CrashdeskConfigs, MissingFileGivesDefaults) {
    TempDir dir;
    CCrashdeskConfigs c;
    // A missing file still counts as loaded, and the values below are what the settings then hold.
    EXPECT_TRUE(c.Load(wide(dir.file("none.ini"))));
    EXPECT_TRUE(c.GetServers().empty());
    EXPECT_TRUE(c.GetFatalOtherLogPaths().empty());
    EXPECT_FALSE(c.GetLogSwitch());
    EXPECT_FALSE(c.GetOsSwitch());
    EXPECT_TRUE(c.GetSysTypeSwitch());
    EXPECT_FALSE(c.GetHeartBeatSwitch());
    EXPECT_EQ(c.GetManualCount(), 1);
    EXPECT_EQ(c.GetLogSize(), 100);
    EXPECT_EQ(c.GetSendCount(), 20);
    EXPECT_EQ(c.GetLocalCount(), 20);
    EXPECT_EQ(c.GetReportPath(), L"");
    EXPECT_EQ(c.GetEMailStyle(), L"");
    EXPECT_EQ(c.GetCaFile(), L"");
}

TEST(CrashdeskConfigs, ListsKeepFileOrderAndTextAfterFirstEquals) {
    TempDir dir;
    const CCrashdeskConfigs c = load(dir,
                                     "[SERVER]\r\na=x\r\nb=y\r\na=z\r\nk==v\r\nnoequals\r\n; c=comment\r\n"
                                     "[LOGPATH]\r\n1=C:\\logs\\a.log\r\n2=/var/log/b.log\r\n"
                                     "[DUMPCONFIGPATH]\r\np=d\r\n[FATALCALLLOGPATH]\r\np=f\r\n");
    // The section picks the list and the key plays no part, so both a= lines count. "k==v" splits
    // at its first sign and leaves "=v"; a line without a sign and a line starting with ; add
    // nothing.
    EXPECT_EQ(c.GetServers(), (std::vector<std::wstring>{L"x", L"y", L"z", L"=v"}));
    EXPECT_EQ(c.GetLogPaths(), (std::vector<std::wstring>{L"C:\\logs\\a.log", L"/var/log/b.log"}));
    EXPECT_EQ(c.GetDumpConfigPaths(), std::vector<std::wstring>{L"d"});
    EXPECT_EQ(c.GetFatalCallLogPaths(), std::vector<std::wstring>{L"f"});
    EXPECT_TRUE(c.GetConfigPaths().empty());
}

TEST(CrashdeskConfigs, NumbersAreClamped) {
    // A manual count below 1 becomes 1, a log size below 1 becomes 102400, and negative send or
    // local counts become 20 while 0 is kept. Text that is no number ends up like 0. A missing key
    // takes its default instead, so the log size is then 100 and not 102400.
    const struct {
        const char* other;
        int manual, logsize, send, local;
    } cases[] = {
        {"manualcount=0\r\nlogsize=0\r\nsendcount=-1\r\nlocalcount=-7\r\n", 1, 102400, 20, 20},
        {"manualcount=-5\r\nlogsize=-3\r\nsendcount=0\r\nlocalcount=0\r\n", 1, 102400, 0, 0},
        {"manualcount=3\r\nlogsize=250\r\nsendcount=5\r\nlocalcount=6\r\n", 3, 250, 5, 6},
        {"manualcount=abc\r\nlogsize=x\r\nsendcount=y\r\nlocalcount=z\r\n", 1, 102400, 0, 0},
        {"", 1, 100, 20, 20},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.other);
        TempDir dir;
        const CCrashdeskConfigs c = load(dir, std::string("[OTHER]\r\n") + t.other);
        EXPECT_EQ(c.GetManualCount(), t.manual);
        EXPECT_EQ(c.GetLogSize(), t.logsize);
        EXPECT_EQ(c.GetSendCount(), t.send);
        EXPECT_EQ(c.GetLocalCount(), t.local);
    }
}

TEST(CrashdeskConfigs, Switches) {
    TempDir dir;
    CCrashdeskConfigs c = load(dir,
                               "[LOGSWITCH]\ngetlog=1\n[CONFIGSWITCH]\ngetconfig=0\n[SYSINFOSWITCH]\naudio=2\nvideo=-1\n"
                               "network=1\nsoftware=1\nieinfo=1\n[SCREENCAPSWITCH]\nscreen=1\n"
                               "[OTHERSWITCH]\nfunlog=1\ntracelog=1\nheartbeat=1\n");
    EXPECT_TRUE(c.GetLogSwitch());
    EXPECT_FALSE(c.GetConfigSwitch());
    // os and systype are missing from the text: the first is off by default, the second on.
    EXPECT_FALSE(c.GetOsSwitch());
    EXPECT_TRUE(c.GetSysTypeSwitch());
    // A number other than 0 switches on, here 2 for audio and -1 for video.
    EXPECT_TRUE(c.GetAudioSwitch());
    EXPECT_TRUE(c.GetVideoSwitch());
    EXPECT_TRUE(c.GetIeInfoSwitch());
    EXPECT_TRUE(c.GetNetworkSwitch());
    EXPECT_TRUE(c.GetSoftwareSwitch());
    EXPECT_TRUE(c.GetScreenSwitch());
    EXPECT_TRUE(c.GetFunLogSwitch());
    EXPECT_TRUE(c.GetTraceLogSwitch());
    EXPECT_TRUE(c.GetHeartBeatSwitch());
    // This text has no [LOGSWITCH], so the getlog=1 of the first one must be gone.
    c = load(dir, "[SYSINFOSWITCH]\nsystype=0\nos=1\n");
    EXPECT_FALSE(c.GetSysTypeSwitch());
    EXPECT_TRUE(c.GetOsSwitch());
    EXPECT_FALSE(c.GetLogSwitch());
}

TEST(CrashdeskConfigs, ReportPathExpandedAndMailTemplateCut) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    setenv("CRASHDESK_TEST_VAR", "val", 1);
    const std::string mail(300, 'm');
    const CCrashdeskConfigs c = load(dir, "[CRASHDESKREPORTPATH]\r\ncrashdeskreportpath=%appdata%\\reports\\\r\n"
                                          "[OTHER]\r\nEMailStyle=" + mail + "\r\ncafile=%appdata%/ca.pem\r\n");
    // Expansion changes just the variable. The backslashes stay, even after a folder written with
    // forward slashes.
    EXPECT_EQ(c.GetReportPath(), L"/home/u/.cfg\\reports\\");
    // A long template is cut to 259 characters and not refused, so 41 of these 300 are lost.
    EXPECT_EQ(c.GetEMailStyle(), wide(mail.substr(0, 259)));
    EXPECT_EQ(c.GetCaFile(), L"/home/u/.cfg/ca.pem");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(CrashdeskConfigs, ExpandPath) {
    setenv("XDG_CONFIG_HOME", "/x", 1);
    setenv("CRASHDESK_TEST_VAR", "val", 1);
    unsetenv("CRASHDESK_UNSET_VAR");
    // %appdata% is replaced in lower case alone. A variable that is not set keeps its percent
    // signs, and a lone or doubled sign stays plain text.
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"%appdata%/a/%appdata%", L"/x/a//x"},
        {L"%APPDATA%", L"%APPDATA%"},
        {L"a%CRASHDESK_TEST_VAR%b", L"avalb"},
        {L"%CRASHDESK_UNSET_VAR%/%CRASHDESK_TEST_VAR%", L"%CRASHDESK_UNSET_VAR%/val"},
        {L"50%", L"50%"},
        {L"%%", L"%%"},
        {L"", L""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(t.in));
        std::wstring s = t.in;
        ExpandPath(s);
        EXPECT_EQ(s, t.out);
    }
    // A result over 259 characters keeps the variables.
    setenv("CRASHDESK_TEST_VAR", std::string(300, 'v').c_str(), 1);
    // %appdata% is replaced first and stays replaced. The variable would then bring the text to
    // 303 characters, so that second step alone is dropped.
    std::wstring s = L"%appdata%/%CRASHDESK_TEST_VAR%";
    ExpandPath(s);
    EXPECT_EQ(s, L"/x/%CRASHDESK_TEST_VAR%");
    unsetenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset, the folder falls back to .config under HOME.
    const char* home = getenv("HOME");
    if (home != nullptr) {
        s = L"%appdata%";
        ExpandAppData(s);
        EXPECT_EQ(s, wide(std::string(home) + "/.config"));
    }
    s = L"aaa";
    // Inserted text is not searched again; otherwise replacing a by aa would never end.
    ReplaceAll(s, L"a", L"aa");
    EXPECT_EQ(s, L"aaaaaa");
    ReplaceAll(s, L"", L"b");
    EXPECT_EQ(s, L"aaaaaa");
}

TEST(CrashdeskConfigs, LanguageTextsHaveNoFallback) {
    TempDir dir;
    const std::string f = dir.file("crashdesk_lang.ini");
    ASSERT_TRUE(writeFile(f, "[en]\r\nIDS_A=Fault report\r\nIDS_B=Only English\r\nIDS_E=\r\n"
                             "[zh_CN]\r\nIDS_A=\xE6\x95\x85\xE9\x9A\x9C\r\n"));
    SetLangFilePath(wide(f));
    // Holds only while no earlier test in the process has set another language. The language part
    // below ends by setting en again.
    EXPECT_EQ(GetLanguage(), L"en");
    EXPECT_EQ(LoadLangText(L"IDS_A"), L"Fault report");
    EXPECT_EQ(LoadLangText(L"IDS_E"), L"");
    EXPECT_EQ(LoadLangText(nullptr), L"");
    SetLanguage(L"zh_CN");
    SetLanguage(nullptr);
    EXPECT_EQ(GetLanguage(), L"zh_CN");
    EXPECT_EQ(LoadLangText(L"IDS_A"), L"\u6545\u969C");
    // IDS_B exists in [en] alone, and another language does not borrow the English text.
    EXPECT_EQ(LoadLangText(L"IDS_B"), L"");
    SetLanguage(L"es");
    EXPECT_EQ(LoadLangText(L"IDS_A"), L"");
    SetLanguage(L"en");

    std::wstring text = L"keep";
    // A key with an empty value counts as not found here, and on failure the caller's text keeps
    // what it held.
    EXPECT_FALSE(ReadLangString(L"en", L"IDS_E", text, wide(f)));
    EXPECT_EQ(text, L"keep");
    EXPECT_FALSE(ReadLangString(L"en", L"IDS_MISSING", text, wide(f)));
    EXPECT_TRUE(ReadLangString(L"en", L"IDS_B", text, wide(f)));
    EXPECT_EQ(text, L"Only English");

    EXPECT_EQ(GetZipName(), L"");
    SetZipName(L"prefix_");
    SetZipName(nullptr);
    EXPECT_EQ(GetZipName(), L"prefix_");
    SetZipName(L"");
}

}  // namespace

namespace {

// The shipped sample loads with its switches and counts.
TEST(CrashdeskConfigs, SampleFileLoads) {
    // Tied to the contents of the sample: a change to its switches, counts or server list has to
    // be made here too.
    CCrashdeskConfigs c;
    EXPECT_TRUE(c.Load(wide(CRASHDESK_SAMPLE_CONFIG)));
    EXPECT_TRUE(c.GetServers().empty());
    EXPECT_TRUE(c.GetLogSwitch());
    EXPECT_TRUE(c.GetTraceLogSwitch());
    EXPECT_FALSE(c.GetFunLogSwitch());
    EXPECT_EQ(c.GetLogSize(), 100);
    EXPECT_EQ(c.GetSendCount(), 20);
    EXPECT_EQ(c.GetReportPath(), L"");
}

}  // namespace
