// The system information text and the copy of configured paths.
#include "SysInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "SysInfoSelector.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "fake_wmi.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;
using sysinfo_test::FakeObject;
using sysinfo_test::utf16;

std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }

// Writes one line per call through the shared writer.
class LineCollector : public CSysInfo {
public:
    explicit LineCollector(std::wstring heading) : heading_(std::move(heading)) {}
    bool GetInformation(SysInfoStream* stream, ReportRecord* record) override {
        stream->Write(heading_ + L"\n");
        if (record) record->OSName += Vexalo::FString::WideToUtf8(heading_);
        return true;
    }

private:
    std::wstring heading_;
};

TEST(SysInfo, ReplaceRegisteredMarks) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"Intel\u00AE HD Graphics", L"Intel(R) HD Graphics"},
        {L"Foo\u2122 Bar", L"Foo(TM) Bar"},
        {L"A\u00AE B\u2122 C\u00AE D\u2122", L"A(R) B(TM) C\u00AE D\u2122"},
        // The trade mark is sought after the registered sign.
        {L"X\u2122 Y\u00AE", L"X\u2122 Y(R)"},
        {L"plain", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(c.in));
        EXPECT_EQ(CSysInfo::ReplaceRegisteredMarks(c.in), c.out);
    }
    std::wstring text = L"a\r\nb\r\n\r\n";
    CSysInfo::ReplaceString(text, L"\r\n", L"\n");
    EXPECT_EQ(text, L"a\nb\n\n");
    text = L"aaa";
    CSysInfo::ReplaceString(text, L"a", L"aa");
    EXPECT_EQ(text, L"aaaaaa");
}

TEST(SysInfo, OutputInfoLines) {
    TempDir dir;
    const std::wstring path = wide(dir.file("system.txt"));
    LineCollector collector(L"");
    FakeObject object;
    object.values[L"Caption"] = {WmiValue::String, L"Intel\u00AE HD", 0};
    object.values[L"Load"] = {WmiValue::Int32, L"", 7};
    object.values[L"Plain"] = {WmiValue::String, L"\u4e2d\u6587 \U0001F600", 0};
    object.values[L"Nothing"] = {WmiValue::Null, L"", 0};
    object.values[L"Bytes"] = {WmiValue::Other, L"", 0};
    {
        SysInfoStream stream;
        ASSERT_TRUE(stream.Open(path));
        WmiValue value;
        collector.OutputInfo(L"Caption", L"Name: ", &object, value, &stream, nullptr);
        EXPECT_EQ(value.text, L"Intel\u00AE HD");
        collector.OutputInfo(L"Load", L"L", &object, value, &stream, L"%");
        collector.OutputInfo(L"Plain", L"P", &object, value, &stream, L"%");
        collector.OutputInfo(L"Nothing", L"N", &object, value, &stream, L"%");
        collector.OutputInfo(L"Bytes", L"B", &object, value, &stream, nullptr);
        collector.OutputInfo(L"Missing", L"M", &object, value, &stream, nullptr);
        collector.OutputInfo(nullptr, L"X", &object, value, &stream, nullptr);
        collector.OutputInfo(L"Load", L"X", &object, value, nullptr, nullptr);
    }
    EXPECT_EQ(readFile(dir.file("system.txt")),
              "\xFF\xFE" + utf16(u"Name: Intel(R) HD\r\nL7%\r\nP\u4e2d\u6587 \U0001F600\r\nN\r\nB\r\n"));
}

TEST(SysInfo, CollectInfoRunsTheSwitchedCollectorsInOrder) {
    TempDir dir;
    const std::wstring path = wide(dir.file("system.txt"));
    std::vector<bool> summaries;
    SetSysInfoCollectors({
        [&](bool summary) -> std::unique_ptr<CSysInfo> {
            summaries.push_back(summary);
            return std::make_unique<LineCollector>(L"OS");
        },
        [] { return std::make_unique<LineCollector>(L"AUDIO"); },
        [] { return std::make_unique<LineCollector>(L"VIDEO"); },
        [] { return std::make_unique<LineCollector>(L"BROWSER"); },
        [] { return std::make_unique<LineCollector>(L"NET"); },
    });
    const struct {
        const char* settings;
        std::u16string text;
    } cases[] = {
        {"", u""},
        {"os=1\r\naudio=1\r\nvideo=1\r\nieinfo=1\r\nnetwork=1\r\n", u"OS\r\nAUDIO\r\nVIDEO\r\nBROWSER\r\nNET\r\n"},
        {"network=1\r\nos=1\r\nsystype=0\r\n", u"OS\r\nNET\r\n"},
        {"video=1\r\n", u"VIDEO\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        ASSERT_TRUE(writeFile(dir.file("c.ini"), std::string("[SYSINFOSWITCH]\r\n") + c.settings));
        CCrashdeskConfigs settings;
        settings.Load(wide(dir.file("c.ini")));
        ReportRecord record;
        EXPECT_TRUE(CollectInfo(path, &settings, &record));
        EXPECT_EQ(readFile(dir.file("system.txt")), "\xFF\xFE" + utf16(c.text));
    }
    // systype missing counts as on.
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_TRUE(summaries[0]);
    EXPECT_FALSE(summaries[1]);
    CCrashdeskConfigs settings;
    EXPECT_FALSE(CollectInfo(L"", &settings, nullptr));
    EXPECT_FALSE(CollectInfo(path, nullptr, nullptr));
    EXPECT_FALSE(CollectInfo(wide(dir.file("missing/system.txt")), &settings, nullptr));
    // Without collectors a switched-on section is left out.
    SetSysInfoCollectors({});
    ASSERT_TRUE(writeFile(dir.file("c.ini"), "[SYSINFOSWITCH]\r\nos=1\r\n"));
    settings.Load(wide(dir.file("c.ini")));
    EXPECT_TRUE(CollectInfo(path, &settings, nullptr));
    EXPECT_EQ(readFile(dir.file("system.txt")), "\xFF\xFE");
}

TEST(SysInfo, InitWmiNeedsAProvider) {
    LineCollector collector(L"");
    std::shared_ptr<IWmiServices> services;
    SetWmiProvider(nullptr);
    EXPECT_FALSE(collector.InitWMI(services));
    SetWmiProvider([] { return std::shared_ptr<IWmiServices>(); });
    EXPECT_FALSE(collector.InitWMI(services));
    SetWmiProvider(nullptr);
}

class CopyPaths : public ::testing::Test {
protected:
    TempDir dir;
    std::string base() const { return dir.path() + "/base/"; }
    std::string dest() const { return dir.path() + "/report/log/"; }
    bool exists(const std::string& path) const { return std::filesystem::exists(path); }
    void SetUp() override {
        std::filesystem::create_directories(base() + "log");
        std::filesystem::create_directories(base() + "logs/sub");
        std::filesystem::create_directories(base() + "crashdesk_exception/Send");
        std::filesystem::create_directories(dir.path() + "/abs/logs");
        writeFile(base() + "log/app.log", "app");
        writeFile(base() + "logs/a.txt", "a");
        writeFile(base() + "logs/sub/b.txt", "b");
        writeFile(dir.path() + "/abs/logs/c.txt", "c");
        writeFile(dir.path() + "/abs/y.log", "y");
        std::filesystem::create_directory_symlink("/", base() + "logs/root");
    }
};

TEST_F(CopyPaths, RelativeAndAbsoluteEntries) {
    setenv("XDG_CONFIG_HOME", (dir.path() + "/abs").c_str(), 1);
    const std::vector<std::wstring> list = {
        L"", L"log\\app.log", L"%appdata%\\y.log", wide(dir.path() + "/abs/logs"), L"logs", L"missing.log",
    };
    EXPECT_TRUE(CopyPathList(list, wide(base()), wide(dest()), 0));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(readFile(dest() + "log/app.log"), "app");
    EXPECT_EQ(readFile(dest() + "y.log"), "y");
    EXPECT_EQ(readFile(dest() + "logs/c.txt"), "c");
    // The relative folder's target exists by now (the absolute one made it): it is copied into it.
    EXPECT_EQ(readFile(dest() + "logs/logs/a.txt"), "a");
    EXPECT_EQ(readFile(dest() + "logs/logs/sub/b.txt"), "b");
    // Links are left out.
    EXPECT_FALSE(exists(dest() + "logs/logs/root"));
}

TEST_F(CopyPaths, TrailingSeparatorOfARelativeFolderCopiesOneLevelDeeper) {
    EXPECT_TRUE(CopyPathList({L"logs\\"}, wide(base()), wide(dest()), 0));
    EXPECT_EQ(readFile(dest() + "logs/logs/a.txt"), "a");
    TempDir other;
    const std::string to = other.path() + "/log/";
    EXPECT_TRUE(CopyPathList({wide(dir.path() + "/abs/logs/")}, wide(base()), wide(to), 0));
    // An absolute folder with a trailing separator has no last component: its content lands in the folder.
    EXPECT_EQ(readFile(to + "logs/c.txt"), "c");
}

TEST_F(CopyPaths, OwnWorkingFolderRefused) {
    ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    for (const std::wstring& entry : {wide(base() + "crashdesk_exception"), wide(base() + "crashdesk_exception/"),
                                      std::wstring(L"crashdesk_exception"), std::wstring(L"crashdesk_exception\\")}) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(entry));
        EXPECT_TRUE(CopyPathList({entry}, wide(base()), wide(dest()), 0));
        EXPECT_FALSE(exists(dest() + "crashdesk_exception/Send"));
        EXPECT_FALSE(exists(dest() + "crashdesk_exception/crashdesk_exception"));
    }
    EXPECT_FALSE(CheckAndCopyDir(wide(base() + "crashdesk_exception"), wide(dest() + "x"), wide(base()), 0));
    CloseTraceLog();
    EXPECT_NE(readFile(dir.file("crashdesk_exception/crashdesk_trace.log"))
                  .find("Configured source directory: crashdesk_exception, not copied."),
              std::string::npos);
}

TEST_F(CopyPaths, CopiedLogsKeepTheirLastPart) {
    std::string big;
    for (int i = 0; big.size() < 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\n";
    writeFile(base() + "log/big.log", big);
    EXPECT_TRUE(CopyPathList({L"log/big.log", L"logs"}, wide(base()), wide(dest()), 102400));
    const std::string kept = readFile(dest() + "log/big.log");
    EXPECT_LE(kept.size(), 102400u);
    EXPECT_GT(kept.size(), 100000u);
    EXPECT_EQ(kept, big.substr(big.size() - kept.size()));
    EXPECT_EQ(big[big.size() - kept.size() - 1], '\n');
    EXPECT_EQ(readFile(dest() + "logs/a.txt"), "a");
    EXPECT_FALSE(CheckAndCopyDir(wide(base() + "none.log"), wide(dest() + "none.log"), wide(base()), 0));
    EXPECT_TRUE(IsDirectory(wide(base() + "logs\\")));
    EXPECT_FALSE(IsDirectory(wide(base() + "logs/root")));
    EXPECT_FALSE(IsDirectory(wide(base() + "log/app.log")));
}

}  // namespace
