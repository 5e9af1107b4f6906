// The one rotation: numbered and .bak backups, names with and without an extension, the oldest dropped, a live file
// that is not there left alone.
#include "logrotate/log_rotate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "testkit/tempdir.h"

namespace {

using logrotate::Naming;
using velkaro::testkit::TempDir;

// The temporary stream closes at the end of the statement, so the text is in the file before
// Rotate runs. An existing file is overwritten.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Every file of the folder with its text.
std::map<std::string, std::string> Files(const TempDir& dir, const std::vector<std::string>& names) {
    std::map<std::string, std::string> out;
    for (const std::string& name : names) {
        std::ifstream in(dir.file(name));
        // A missing file gets no entry, so comparing the maps also checks which of the named files
        // are gone.
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        out[name] = text.str();
    }
    return out;
}

TEST(LogRotate, BackupNames) {
    struct Case {
        const char* path;
        unsigned k;
        Naming naming;
        const char* want;
    };
    // BackupPath just builds strings, so these paths need not exist. In "/l/.hidden" the dot comes
    // right after the slash and starts the name, so it begins no extension.
    const Case cases[] = {
        {"/l/kelto_http.log", 1, Naming::Numbered, "/l/kelto_http_1.log"},
        {"/l/sarvo.log", 3, Naming::Numbered, "/l/sarvo_3.log"},
        {"/l/QorQX", 2, Naming::Numbered, "/l/QorQX_2"},
        {"/dir.d/trace", 1, Naming::Numbered, "/dir.d/trace_1"},  // a dot of the folder is no extension
        {"/l/.hidden", 1, Naming::Numbered, "/l/.hidden_1"},
        {"/l/brinx.log", 1, Naming::Bak, "/l/brinx.log.bak"},
        {"/l/vimo_video.log", 1, Naming::Dotted, "/l/vimo_video.log.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.want, logrotate::BackupPath(c.path, c.k, c.naming));
    }
}

TEST(LogRotate, NumberedBackupsMoveUpAndTheOldestGoes) {
    TempDir dir;
    Write(dir.file("a.log"), "live");
    Write(dir.file("a_1.log"), "one");
    Write(dir.file("a_2.log"), "two");
    Write(dir.file("a_3.log"), "three");
    Write(dir.file("a_9.log"), "beyond");  // a number above the count is not this rotation's
    // a_3 is deleted, a_2 becomes a_3, a_1 becomes a_2, and the live file becomes a_1. The list
    // below names a_4 to show that nothing moves past the count.
    ASSERT_TRUE(logrotate::Rotate(dir.file("a.log"), 3, Naming::Numbered));
    const std::vector<std::string> names = {"a.log", "a_1.log", "a_2.log", "a_3.log", "a_4.log", "a_9.log"};
    const std::map<std::string, std::string> want = {
        {"a_1.log", "live"}, {"a_2.log", "one"}, {"a_3.log", "two"}, {"a_9.log", "beyond"}};
    EXPECT_EQ(want, Files(dir, names));
    // A gap is kept a gap; one backup only: the live file replaces it.
    Write(dir.file("a.log"), "next");
    std::remove(dir.file("a_1.log").c_str());
    // a_2 holds "one" and moves over the deleted a_3. With a_1 missing nothing refills a_2, so the
    // gap moves up one place.
    ASSERT_TRUE(logrotate::Rotate(dir.file("a.log"), 3, Naming::Numbered));
    EXPECT_EQ((std::map<std::string, std::string>{{"a_1.log", "next"}, {"a_3.log", "one"}, {"a_9.log", "beyond"}}),
              Files(dir, names));
    Write(dir.file("b"), "live");
    Write(dir.file("b_1"), "old");
    // With one backup the loop that moves files up does not run: b_1 is deleted and b takes its
    // name.
    ASSERT_TRUE(logrotate::Rotate(dir.file("b"), 1, Naming::Numbered));
    EXPECT_EQ((std::map<std::string, std::string>{{"b_1", "live"}}), Files(dir, {"b", "b_1", "b_2"}));
}

TEST(LogRotate, BakKeepsOneAndAMissingLogIsLeftAlone) {
    TempDir dir;
    Write(dir.file("x.log"), "live");
    Write(dir.file("x.log.bak"), "old");
    // The count of 5 is ignored, since this naming has a single backup name.
    ASSERT_TRUE(logrotate::Rotate(dir.file("x.log"), 5, Naming::Bak));
    EXPECT_EQ((std::map<std::string, std::string>{{"x.log.bak", "live"}}), Files(dir, {"x.log", "x.log.bak"}));
    // The live file was moved away above. Rotate checks for it before deleting anything, so the
    // existing backup survives the failed call.
    EXPECT_FALSE(logrotate::Rotate(dir.file("x.log"), 1, Naming::Bak));
    EXPECT_EQ((std::map<std::string, std::string>{{"x.log.bak", "live"}}), Files(dir, {"x.log", "x.log.bak"}));
}

TEST(LogRotate, EveryLogHasItsLimits) {
    for (const logrotate::LogLimits& entry : logrotate::kLogLimits) {
        SCOPED_TRACE(static_cast<int>(entry.log));
        EXPECT_GT(entry.limits.maxBytes, 0u);
        EXPECT_GE(entry.limits.backups, 1u);
        // LimitsOf returns the first entry for a log, so a second entry for the same log with
        // another size would fail here.
        EXPECT_EQ(entry.limits.maxBytes, logrotate::LimitsOf(entry.log).maxBytes);
    }
}

}  // namespace
