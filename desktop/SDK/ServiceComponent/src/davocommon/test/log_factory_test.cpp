/*
 * Checks the shared log and separately configured categories by writing real lines and reading the
 * files back. A global environment points the user's data folder at a temporary one before the
 * first test, so the shared log never lands in the real account. The factory, the log4cpp
 * categories and their appenders last for the whole process and carry over from test to test.
 * Tests with categories of their own therefore remove the appenders at the end, and the
 * fresh-account test runs in a child process.
 */
#include "davocommon/LogFactory.h"

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "brinx/base/base_func.h"
#include "testkit/tempdir.h"

namespace {

using davo::util::FunctionEntryTrace;
using davo::util::LogFactory;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// The user's support folder of the whole test program is a temporary folder, made before any test runs.
class SupportFolder : public ::testing::Environment {
public:
    // The variable has to be set before the first log call, because the support path is derived
    // from it. Only the parent exists at that point, so the support folder itself is made here.
    void SetUp() override {
        dir_ = std::make_unique<TempDir>();
        setenv("XDG_DATA_HOME", dir_->path().c_str(), 1);
        ASSERT_EQ(mkdir(brinx::getApplicationSupportPath().c_str(), 0700), 0);
    }
    // The factory goes first, while the folder its log lives in is still held.
    void TearDown() override {
        LogFactory::Destroy();
        dir_.reset();
    }

private:
    std::unique_ptr<TempDir> dir_;
};
::testing::Environment* const supportFolder = ::testing::AddGlobalTestEnvironment(new SupportFolder);

// Repeats the folder and file name that LogFactory.cpp keeps as private constants, so both have to
// change together.
std::string sharedLog() { return brinx::getApplicationSupportPath().str() + "/log/QorQX.log"; }

// Runs in a folder of its own, so that "./log_config.ini" is the test's file.
class WorkingFolder {
public:
    // The ASSERT_ macros return from the function and cannot be used in constructors or
    // destructors, hence EXPECT_ in both.
    explicit WorkingFolder(const std::string& dir) {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~WorkingFolder() { EXPECT_EQ(chdir(old_.c_str()), 0); }

private:
    std::string old_;
};

// The pattern wants the ENTER line directly after the banner, so the trace has to be what first
// creates the factory. A test placed before this one that calls Instance() and logs to the shared
// category would break it.
TEST(LogFactory, EntryTraceSetsUpTheSharedLogAndWritesEnterAndLeave) {
    {
        // The inner block ends the trace's life, so that LEAVE is in the file before it is read.
        FunctionEntryTrace trace("Connect", "QorQX");
        log4cpp::Category::getInstance("QorQX").info("{Connect} inside");
    }
    const std::string text = readFile(sharedLog());
    // The banner, then the entry line first of all other lines.
    const std::regex layout(
        "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3}\\([^)]*\\)\\[ INFO\\]\n"
        "\\*{36}  Welcome to use Velkaro\\([A-Z][a-z]{2} [ 123]\\d \\d{4} \\d{2}:\\d{2}:\\d{2}\\), enjoy it!  \\*{36}\n"
        "<QorQX> QorQX.log \\(log priority = \\d+\\)\n\n"
        "[^\n]*\\[ INFO\\]\\{Connect\\} ENTER \n"
        "[^\n]*\\[ INFO\\]\\{Connect\\} inside\n"
        "[^\n]*\\[ INFO\\]\\{Connect\\} LEAVE \n");
    EXPECT_TRUE(std::regex_search(text, layout)) << text;
    EXPECT_FALSE(log4cpp::Category::getInstance("QorQX").getAdditivity());
}

// On a fresh account the support folder does not exist either: the set-up makes the whole path, every folder
// of it and the log readable by their owner only, whatever the process's mask. A fresh process, so that no
// appender exists yet.
TEST(LogFactory, FreshAccountGetsTheWholeLogPath) {
    // In this style the child starts the test program anew and runs just this test, including the
    // environment's SetUp, instead of going on from a forked copy of the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check exits with a code of its own, from 2 to 5, so the reported status tells which one
    // failed. _Exit ends the child at once, without running TearDown or exit handlers.
    EXPECT_EXIT(
        {
            const std::string support = brinx::getApplicationSupportPath().str();
            std::filesystem::remove_all(support);
            if (std::filesystem::exists(support)) std::_Exit(2);
            umask(0);
            LogFactory::Instance();
            log4cpp::Category::getInstance("QorQX").info("fresh line");
            struct stat st;
            if (::stat((support + "/log").c_str(), &st) != 0) std::_Exit(3);
            if (!velkaro::testkit::notPrivateUnder(support).empty()) std::_Exit(4);
            if (readFile(sharedLog()).find("fresh line") == std::string::npos) std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LogFactory, SecondSetUpAddsNoSecondAppender) {
    LogFactory* first = LogFactory::Instance();
    EXPECT_EQ(LogFactory::Instance(), first);
    LogFactory::Destroy();
    // This object is not the one Instance() hands out. Its constructor runs the same set-up and
    // meets the appender that outlived Destroy().
    LogFactory second;  // a second library's own set-up
    log4cpp::Category& cat = second.GetLogInstance("QorQX");
    cat.info("{Test} once");
    const std::string text = readFile(sharedLog());
    size_t lines = 0;
    for (size_t p = text.find("{Test} once"); p != std::string::npos; p = text.find("{Test} once", p + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(cat.getAllAppenders().size(), 1u);
    // First and last position differ only if the banner is there at least twice: the second set-up
    // wrote its own although it added no appender.
    EXPECT_NE(text.find("Welcome to use Velkaro"), text.rfind("Welcome to use Velkaro"));
}

// In log4cpp a larger number lets more through: 300 is ERROR, 600 INFO, 700 DEBUG. The last two
// rows, with a wrong section and with no file, must both fall back to 600.
TEST(LogFactory, LevelComesFromTheSettingsFileInTheWorkingFolder) {
    TempDir dir;
    LogFactory* f = LogFactory::Instance();
    struct Case {
        const char* ini;
        int want;
    } cases[] = {{"[Service]\nloglevel=700\n", 700}, {"[Service]\nloglevel=300\n", 300},
                 {"[Other]\nloglevel=700\n", 600}, {nullptr, 600}};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "(no file)");
        // Removes the previous row's settings, so that the row without a file really finds none.
        unlink(dir.file("log_config.ini").c_str());
        if (c.ini) {
            ASSERT_TRUE(writeFile(dir.file("log_config.ini"), c.ini));
        }
        const std::string category = "Level" + std::to_string(row++);
        {
            // The settings file is read only inside InitializeLogInstance, so the working folder
            // needs to be changed for that call alone.
            WorkingFolder wf(dir.path());
            ASSERT_TRUE(f->InitializeLogInstance(category, "level.log", dir.path(), "%p %m%n", -1));
        }
        log4cpp::Category& cat = f->GetLogInstance(category);
        EXPECT_EQ(cat.getPriority(), c.want);
        cat.debug("debug line");
        cat.error("error line");
        const std::string text = readFile(dir.file("level.log"));
        EXPECT_EQ(text.find("DEBUG debug line") != std::string::npos, c.want >= 700);
        EXPECT_NE(text.find("ERROR error line"), std::string::npos);
        // The banner is an INFO line: not written at 300.
        const std::string mine = "<" + category + "> level.log (log priority = " + std::to_string(c.want) + ")";
        EXPECT_EQ(text.find(mine) != std::string::npos, c.want >= 600);
        // The next row starts from a fresh file.
        f->GetLogInstance(category).removeAllAppenders();
        unlink(dir.file("level.log").c_str());
    }
}

TEST(LogFactory, FileRollsAtThreeMebibytesKeepingTwoBackups) {
    TempDir dir;
    LogFactory* f = LogFactory::Instance();
    ASSERT_TRUE(f->InitializeLogInstance("Roll", "QorQX.log", dir.path(), "%m%n", 600));
    log4cpp::Category& cat = f->GetLogInstance("Roll");
    const std::string line(1023, 'x');  // 1 KiB with the line end
    // 3 MiB hold 3072 lines of 1 KiB, so these 9316 lines fill three files and begin a fourth.
    // That is enough for a third backup to appear if the limit of two were not kept.
    for (int i = 0; i < 3 * 3 * 1024 + 100; ++i) cat.info(line);
    struct stat st;
    ASSERT_EQ(stat(dir.file("QorQX.log").c_str(), &st), 0);
    // The limit may be passed by one line, as a line is not split between two files.
    EXPECT_LE(st.st_size, 3 * 1024 * 1024 + 1024);
    ASSERT_EQ(stat(dir.file("QorQX.log.1").c_str(), &st), 0);
    EXPECT_GE(st.st_size, 3 * 1024 * 1024);
    EXPECT_LE(st.st_size, 3 * 1024 * 1024 + 1024);
    EXPECT_EQ(stat(dir.file("QorQX.log.2").c_str(), &st), 0);
    EXPECT_NE(stat(dir.file("QorQX.log.3").c_str(), &st), 0);
    ASSERT_EQ(stat(dir.file("QorQX.log").c_str(), &st), 0);
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0600u & ~mask);
    ASSERT_EQ(stat(dir.file("QorQX.log.1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u & ~mask);
    // The category outlives the test, and its appender would otherwise keep a file open in a
    // folder that is about to go.
    f->GetLogInstance("Roll").removeAllAppenders();
}

}  // namespace
