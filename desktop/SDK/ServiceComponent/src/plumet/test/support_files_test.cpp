// The support folder and its files, the ZIP tool and the standard folders, in the test's own HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brinx/base/base_func.h"
#include "plumet/SDKSupportFiles.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Tests the support-folder manager, the ZIP tool and time formatting against real files. The
// fixture points HOME and the XDG folders into a temporary folder before a test and puts the old
// values back afterwards. The manager is one shared instance, so the tests expect its paths to
// follow the environment of the moment. Input is laid out with Write, and results are checked with
// Read and Entries, which look at the disk and not only at what the manager answers.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the missing parent folders first, since an ofstream does not. The unnamed stream is
// destroyed at the end of its statement, so the bytes are in the file before a caller goes on.
void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lists one level only, folders included. The set makes comparisons independent of the order in
// which the directory is read; a missing folder throws.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

class SupportFiles : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // An empty saved value stands for a variable that was not set, so it is removed and
            // not set to empty text.
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
    }
    void SetUp() override {
        // The old values are read before the first setenv below; read later, the temporary paths
        // would be what TearDown puts back.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? value : "");
        }
        // Every folder of the user inside the test's temporary folder.
        setenv("HOME", dir_.path().c_str(), 1);
        // Set explicitly, because values inherited from the caller's environment could otherwise
        // lead out of the temporary folder.
        setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir_.path() + "/state").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    // Borrowed from the singleton; the fixture does not delete it.
    SDKSupportFileManager* m_ = SDKSupportFileManager::sharedInstance();
    velkaro::testkit::TempDir dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace

TEST_F(SupportFiles, FoldersAreMadeWhereTheUserDataLies) {
    const std::string support = m_->fetchSupportDirPath();
    EXPECT_EQ(dir_.path() + "/data/plumet_test", support);
    EXPECT_TRUE(m_->directoryExistAtPath(support));
    EXPECT_EQ(support + "/log/systemLog", m_->fetchSystemLogDirPath());
    EXPECT_TRUE(m_->directoryExistAtPath(support + "/log/systemLog"));
    EXPECT_EQ(dir_.path() + "/state/DiagnosticReports", m_->fetchDiagnosticReportsPath());
    // Unlike the support and log folders, the reports folder is only named by its getter, not
    // created.
    EXPECT_FALSE(m_->directoryExistAtPath(m_->fetchDiagnosticReportsPath()));
    EXPECT_EQ(support, SDKUtil::applicationSupportDir());
    EXPECT_EQ(dir_.path() + "/Documents", SDKUtil::programDir());
    EXPECT_EQ("", SDKUtil::userProfilePath());
    // The returned path may hold dot parts. lexically_normal folds them as text without touching
    // the disk, so the settings file need not exist here.
    EXPECT_EQ(std::string(brinx::getProgramDir().c_str()) + "/VKConfig.ini",
              fs::path(m_->fetchBuildInConfigFilePath()).lexically_normal().string());
}

TEST_F(SupportFiles, CopyFileCasesAndCleaning) {
    Write(dir_.file("src/a.txt"), "alpha");
    fs::create_directories(dir_.file("dst"));
    // copyFile answers the path of the copy, or empty text when it refuses. The folder dst already
    // exists, so the first two refusals come from the source alone.
    EXPECT_EQ("", m_->copyFile("", dir_.file("dst")));
    EXPECT_EQ("", m_->copyFile(dir_.file("src/missing"), dir_.file("dst")));
    EXPECT_EQ("", m_->copyFile(dir_.file("src/a.txt"), ""));
    EXPECT_EQ("", m_->copyFile(dir_.file("src/a.txt"), dir_.file("nowhere")));
    EXPECT_EQ("", m_->copyFile(dir_.file("src"), dir_.file("dst")));  // a folder is no file
    EXPECT_EQ(dir_.file("dst/a.txt"), m_->copyFile(dir_.file("src/a.txt"), dir_.file("dst")));
    // The source changes between copies, so the last copy to a.txt shows whether an existing
    // target is replaced: alpha must have become beta.
    Write(dir_.file("src/a.txt"), "beta");
    EXPECT_EQ(dir_.file("dst/b.txt"), m_->copyFile(dir_.file("src/a.txt"), dir_.file("dst"), "b.txt"));
    EXPECT_EQ(dir_.file("dst/a.txt"), m_->copyFile(dir_.file("src/a.txt"), dir_.file("dst")));
    EXPECT_EQ("beta", Read(dir_.file("dst/a.txt")));
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), Entries(dir_.file("dst")));
    EXPECT_TRUE(m_->fileExistsAtPath(dir_.file("dst/b.txt")));
    EXPECT_FALSE(m_->fileExistsAtPath(dir_.file("dst")));

    // A nested folder shows that cleaning removes whole trees; the second argument names the one
    // entry to keep.
    fs::create_directories(dir_.file("dst/sub/deeper"));
    m_->cleanFilesInDirectoryAtPath(dir_.file("dst"), dir_.file("dst/b.txt"));
    EXPECT_EQ((std::set<std::string>{"b.txt"}), Entries(dir_.file("dst")));
    // Without an entry to keep everything inside goes, but the folder itself stays.
    m_->cleanFilesInDirectoryAtPath(dir_.file("dst"));
    EXPECT_TRUE(m_->directoryExistAtPath(dir_.file("dst")));
    EXPECT_TRUE(Entries(dir_.file("dst")).empty());
    m_->removeItemAtPath(dir_.file("dst"));
    EXPECT_FALSE(m_->directoryExistAtPath(dir_.file("dst")));
    m_->removeItemAtPath(dir_.file("dst"));  // gone already: ignored
}

TEST_F(SupportFiles, CrashReportsOfThisProgramAreCollected) {
    const std::string reports = m_->fetchDiagnosticReportsPath();
    Write(reports + "/plumet_test_2026-01-01.crash", "one");
    Write(reports + "/other_2026-01-01.crash", "two");
    // The folder has the right name prefix but is no file, so it must be left out just like the
    // other program's report.
    fs::create_directories(reports + "/plumet_test_folder");
    m_->collectSystemCrashLogs();
    EXPECT_EQ((std::set<std::string>{"plumet_test_2026-01-01.crash"}), Entries(m_->fetchSystemLogDirPath()));
}

TEST_F(SupportFiles, TheSettingsFileIsCopiedOnceAndNeverOverwritten) {
    const std::string builtIn = m_->fetchBuildInConfigFilePath();
    // The built-in file lies beside the program, outside the temporary folder. The test therefore
    // writes one only if none is there, and at the end removes only its own.
    const bool hadBuiltIn = fs::exists(builtIn);
    if (!hadBuiltIn) Write(builtIn, "[CONNECTION]\ngroup-port=1\n");
    const std::string copy = m_->fetchSupportDirPath() + "/VKConfig.ini";
    m_->checkSupportDirectory();
    EXPECT_EQ(Read(builtIn), Read(copy));
    // Makes the copy differ from the built-in file: if the second check copied again, group-port
    // would return from 2 to the built-in value.
    Write(copy, "[CONNECTION]\ngroup-port=2\n");
    m_->checkSupportDirectory();
    EXPECT_EQ("[CONNECTION]\ngroup-port=2\n", Read(copy));
    if (!hadBuiltIn) fs::remove(builtIn);
}

TEST_F(SupportFiles, CompressFileRunsZipWithoutAShell) {
    Write(dir_.file("work/logs/a.log"), "first");
    Write(dir_.file("work/logs/sub/b.log"), "second");
    // Without a name the archive lands beside the source and takes its name: work/logs gives
    // work/logs.zip.
    ASSERT_TRUE(SDKCompressUtil::compressFile(dir_.file("work/logs")));
    ASSERT_TRUE(fs::exists(dir_.file("work/logs.zip")));
    const std::string list = dir_.file("list.txt");
    // unzip -Z1 prints one entry name per line, so the names can be searched as plain text.
    ASSERT_EQ(0, std::system(("unzip -Z1 " + dir_.file("work/logs.zip") + " > " + list).c_str()));
    const std::string names = Read(list);
    EXPECT_NE(std::string::npos, names.find("logs/a.log"));
    EXPECT_NE(std::string::npos, names.find("logs/sub/b.log"));

    // A name with shell characters is one argument, taken literally.
    Write(dir_.file("work/x; touch pwned"), "x");
    ASSERT_TRUE(SDKCompressUtil::compressFile(dir_.file("work/x; touch pwned"), "out $(id)"));
    EXPECT_TRUE(fs::exists(dir_.file("work/out $(id).zip")));
    // This file could appear only if a shell had split the name at the semicolon and run touch in
    // the work folder.
    EXPECT_FALSE(fs::exists(dir_.file("work/pwned")));

    // A name in a folder of its own, relative to the folder holding the path.
    fs::create_directories(dir_.file("work/archives"));
    // The path is in work/logs, so ../archives/first leads to work/archives, and .zip is appended.
    ASSERT_TRUE(SDKCompressUtil::compressFile(dir_.file("work/logs/a.log"), "../archives/first"));
    EXPECT_TRUE(fs::exists(dir_.file("work/archives/first.zip")));

    EXPECT_FALSE(SDKCompressUtil::compressFile(""));
    EXPECT_FALSE(SDKCompressUtil::compressFile(dir_.file("work/missing")));
    // The folder for the archive must exist already; it is not created.
    EXPECT_FALSE(SDKCompressUtil::compressFile(dir_.file("work/logs"), "nofolder/name"));
    // zip failing (an archive that cannot be written) answers false.
    fs::create_directories(dir_.file("work/ro"));
    fs::permissions(dir_.file("work/ro"), fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not held back by the missing write permission, so zip would succeed there and the
    // check would not apply.
    if (geteuid() != 0) {
        EXPECT_FALSE(SDKCompressUtil::compressFile(dir_.file("work/logs"), "ro/name"));
    }
    // zip tries to update an archive that already exists, and it cannot read this one as an
    // archive.
    Write(dir_.file("work/fake.zip"), "not a zip archive");
    EXPECT_FALSE(SDKCompressUtil::compressFile(dir_.file("work/logs/a.log"), "../fake"));
    fs::permissions(dir_.file("work/ro"), fs::perms::owner_all);
}

TEST(SupportFilesTime, FormatsInTheLocalTimeZone) {
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the new TZ before local times are computed.
    tzset();
    // The count is seconds since 1970: 2026 begins at 1767225600, which leaves 30350341 seconds,
    // or 351 days and 23941 seconds, giving 18 December, 06:39:01.
    EXPECT_EQ("2026-12-18 06-39-01", SDKUtil::formatTime(1797575941, "%Y-%m-%d %H-%M-%S"));
    EXPECT_EQ("", SDKUtil::formatTime(0, ""));
}
