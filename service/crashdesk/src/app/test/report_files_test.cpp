// The report file list, the version block of the main program and the screen picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "ReportFiles.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "testkit/tempdir.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }

TEST(ReportFiles, ListsEveryFileWithItsTypeAndSize) {
    TempDir dir;
    const std::string base = dir.file("report");
    std::filesystem::create_directories(base + "/log/deeper");
    const std::map<std::string, std::pair<int, std::string>> files = {
        {"/screen.JPG", {1, "jpgdata"}},  {"/shot.Jpeg", {1, "j"}},        {"/trace.CAP", {2, "cap"}},
        {"/dump1.dmp", {3, "dump!"}},     {"/system.txt", {0, "system"}},  {"/noext", {0, ""}},
        {"/log/app.log", {0, "app log"}}, {"/log/deeper/x.jpg", {1, "x"}},
    };
    for (const auto& [name, spec] : files) ASSERT_TRUE(writeFile(base + name, spec.second));
    CReportFiles list(wide(base));
    EXPECT_TRUE(list.FindFileFormPath(wide(base + "/")));
    ASSERT_EQ(list.Files().size(), files.size());
    for (const ReportFile& f : list.Files()) {
        const std::string name = Vexalo::FString::WideToUtf8(f.strName);
        SCOPED_TRACE(name);
        ASSERT_EQ(files.count(name), 1u);
        EXPECT_EQ(f.nFileType, files.at(name).first);
        EXPECT_EQ(f.nSize, static_cast<int64_t>(files.at(name).second.size()));
        EXPECT_TRUE(f.bSend);
    }
    EXPECT_FALSE(list.FindFileFormPath(L""));
    EXPECT_FALSE(list.FindFileFormPath(wide(dir.file("missing/"))));
    EXPECT_FALSE(list.AddFile(L""));
    // A file that cannot be read is listed with size 0.
    EXPECT_TRUE(list.AddFile(wide(base + "/gone.dmp")));
    EXPECT_EQ(list.Files().back().nSize, 0);
    EXPECT_EQ(list.Files().back().strName, L"/gone.dmp");
}

TEST(ReportFiles, DeselectedFilesAreDeleted) {
    TempDir dir;
    const std::string base = dir.file("report");
    std::filesystem::create_directories(base + "/log");
    writeFile(base + "/keep.txt", "k");
    writeFile(base + "/log/drop.log", "d");
    CReportFiles list(wide(base));
    ASSERT_TRUE(list.FindFileFormPath(wide(base + "/")));
    for (ReportFile& f : list.Files()) f.bSend = f.strName != L"/log/drop.log";
    ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    list.DeleteUnselectedFile();
    EXPECT_FALSE(std::filesystem::exists(base + "/log/drop.log"));
    EXPECT_TRUE(std::filesystem::exists(base + "/keep.txt"));
    const std::string before = readFile(dir.file("crashdesk_exception/crashdesk_trace.log"));
    EXPECT_EQ(before.find("failed. LastError"), std::string::npos);
    // The second time the file is gone: one failure line, the list unchanged.
    list.DeleteUnselectedFile();
    CloseTraceLog();
    const std::string after = readFile(dir.file("crashdesk_exception/crashdesk_trace.log"));
    EXPECT_NE(after.find("delete file " + base + "/log/drop.log failed. LastError: "), std::string::npos);
    EXPECT_EQ(list.Files().size(), 2u);
}

class VersionBlock : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        writeFile(dir.file("lang.ini"),
                  "[en]\r\nIDS_SOFTWARE_FILE_VERSION=\"File version: \"\r\n"
                  "IDS_SOFTWARE_PRODUCT_NAME=\"Product name: \"\r\n"
                  "IDS_SOFTWARE_PRODUCT_VERSION=\"Product version: \"\r\n"
                  "IDS_SOFTWARE_COMPANY_NAME=\"Company: \"\r\n");
        SetLangFilePath(wide(dir.file("lang.ini")));
        SetLanguage(L"en");
    }
    void TearDown() override { SetLangFilePath(L""); }
};

TEST_F(VersionBlock, ReadFromTheSidecar) {
    writeFile(dir.file("velkaro.version"),
              "[VarFileInfo]\r\nx=1\r\n[040904b0]\r\nFileVersion=1.2.3.4\r\n"
              "ProductName=Velkaro\r\nProductVersion=\r\nCompanyName=Velkaro Ltd\r\n"
              "[08040000]\r\nProductName=Velkaro CN\r\n");
    wchar_t buffer[4096];
    ReportRecord record;
    ASSERT_TRUE(GetModuleVersionText(wide(dir.file("velkaro")), buffer, 4096, &record));
    EXPECT_EQ(std::wstring(buffer),
              L"File version: 1.2.3.4\nProduct name: Velkaro\nProduct version: ...\n"
              L"Company: Velkaro Ltd\nProduct name: Velkaro CN\n");
    EXPECT_EQ(record.FileVersion, "1.2.3.4");
    EXPECT_EQ(record.ProductName, "Velkaro CN");
    EXPECT_EQ(record.ProductVersion, "");
    EXPECT_EQ(record.CompanyName, "Velkaro Ltd");
    // Cut to the capacity.
    wchar_t small[10];
    ASSERT_TRUE(GetModuleVersionText(wide(dir.file("velkaro")), small, 10, nullptr));
    EXPECT_EQ(std::wstring(small), L"File vers");
}

TEST_F(VersionBlock, NoSidecarOrNoTranslation) {
    wchar_t buffer[64] = L"old";
    ReportRecord record;
    record.FileVersion = "kept";
    EXPECT_FALSE(GetModuleVersionText(wide(dir.file("none")), buffer, 64, &record));
    EXPECT_EQ(std::wstring(buffer), L"");
    writeFile(dir.file("plain.version"), "[Strings]\r\nFileVersion=9\r\n");
    EXPECT_FALSE(GetModuleVersionText(wide(dir.file("plain")), buffer, 64, &record));
    EXPECT_EQ(record.FileVersion, "kept");
    EXPECT_FALSE(GetModuleVersionText(wide(dir.file("plain")), nullptr, 64, &record));
    EXPECT_FALSE(GetModuleVersionText(wide(dir.file("plain")), buffer, 0, &record));
}

TEST(ScreenPicture, SavedAsJpegFromAnyThread) {
    ui::testing::App();
    TempDir dir;
    SaveScreenPicture(wide(dir.file("screen.jpg")));
    const std::string picture = readFile(dir.file("screen.jpg"));
    if (picture.empty()) GTEST_SKIP() << "this platform gives no picture of its screen";
    EXPECT_EQ(picture.substr(0, 2), "\xFF\xD8");
    // From a worker thread the GUI thread takes the picture.
    std::thread worker([&] { SaveScreenPicture(wide(dir.file("worker.jpg"))); });
    while (!std::filesystem::exists(dir.file("worker.jpg"))) ui::PumpMessages();
    worker.join();
    EXPECT_EQ(readFile(dir.file("worker.jpg")).substr(0, 2), "\xFF\xD8");
}

}  // namespace
