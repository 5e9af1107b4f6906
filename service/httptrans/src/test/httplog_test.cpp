// The transport log: start rules, line format, levels and rotation, in a folder of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "httptrans/http_log.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Counts CRLF pairs, the ending of each log line. The search resumes two characters after a hit,
// so no pair is counted twice: "old\r\n\r\n" gives 2 and an empty text gives 0.
int countLines(const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++n;
    }
    return n;
}

class HttpLog : public testing::Test {
protected:
    // Runs after a failed ASSERT as well. The log is process-wide, so one left open would carry
    // its level and folder into the next test. It is closed here while dir, destroyed later with
    // the fixture, still exists.
    void TearDown() override { HTTP_LogExit(); }
    TempDir dir;
};

TEST_F(HttpLog, StartRules) {
    EXPECT_EQ(HTTP_LogInit(3, 5, nullptr), HTTP_LOG_ERR_NULL_FOLDER);
    EXPECT_EQ(HTTP_LogInit(3, 5, ""), HTTP_LOG_ERR_FOLDER_EMPTY);
    // The length is refused with its own code, not the one for a folder that cannot be created.
    EXPECT_EQ(HTTP_LogInit(3, 5, std::string(236, 'a').c_str()), HTTP_LOG_ERR_FOLDER_TOO_LONG);
    EXPECT_EQ(HTTP_LogInit(3, 5, dir.file("missing/sub").c_str()), HTTP_LOG_ERR_CREATE);
    EXPECT_EQ(HTTP_LogPrint(1, __FILE__, __LINE__, "f", "dropped"), 0U) << "not started: filtered";
    EXPECT_EQ(HTTP_LogInit(0, 5, dir.path().c_str()), 0U);
    EXPECT_EQ(HTTP_LogPrint(1, __FILE__, __LINE__, "f", "filtered"), 0U) << "level 0: nothing is written";
    // Level 0 is a successful start, so 0 from both calls does not show that anything was written;
    // only the file's content does.
    EXPECT_EQ(readFile(dir.file("kelto_http.log")), "");
}

TEST_F(HttpLog, LineFormatAndLevels) {
    ASSERT_EQ(HTTP_LogInit(7, 60, dir.path().c_str()), 0U) << "level 7 becomes 1, size 60 becomes 50";
    EXPECT_EQ(HTTP_LogInit(4, 5, dir.path().c_str()), 0U) << "an open log keeps its level";
    EXPECT_EQ(HTTP_LogPrint(1, "/a/b/c/source.cpp", 12, "func", "value %d", 5), 0U);
    // Had the second start taken effect, level 4 would let this warning through. Its absence below
    // proves that level 1 still holds.
    EXPECT_EQ(HTTP_LogPrint(2, "x.cpp", 1, "g", "warning dropped"), 0U);
    const std::string text = readFile(dir.file("kelto_http.log"));
    EXPECT_EQ(countLines(text), 1);
    EXPECT_NE(text.find("] [ERROR] [source.cpp:12  func()] ---value 5\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/a/b"), std::string::npos);
    EXPECT_EQ(text.find("warning dropped"), std::string::npos);
    EXPECT_NE(text.find(" [P:"), std::string::npos);
    EXPECT_EQ(text[4], '-');
}

TEST_F(HttpLog, RestartAppendsAfterAnEmptyLine) {
    ASSERT_TRUE(writeFile(dir.file("kelto_http.log"), "old\r\n"));
    // The trailing slash must still lead to the same file, or the old content would not be found
    // and continued.
    ASSERT_EQ(HTTP_LogInit(3, 5, (dir.path() + "/").c_str()), 0U);
    HTTP_LOG(HTTP_LOG_INFO, "new %s", "line");
    HTTP_LOG(HTTP_LOG_DEBUG, "debug dropped");
    const std::string text = readFile(dir.file("kelto_http.log"));
    // The five bytes of "old\r\n" are followed by a bare CRLF, seven in all.
    EXPECT_EQ(text.substr(0, 7), "old\r\n\r\n");
    EXPECT_NE(text.find("[INFO]"), std::string::npos);
    // The old line, the empty line and the info line make 3; a written debug line would make 4.
    EXPECT_EQ(countLines(text), 3);
}

TEST_F(HttpLog, SizeZeroRotatesBeforeEveryLine) {
    ASSERT_EQ(HTTP_LogInit(4, 0, dir.path().c_str()), 0U);
    EXPECT_EQ(HTTP_LogPrint(3, "a.cpp", 1, "f", "first"), 0U);
    EXPECT_EQ(HTTP_LogPrint(3, "a.cpp", 2, "f", "second"), 0U);
    EXPECT_EQ(HTTP_LogPrint(3, "a.cpp", 3, "f", "third"), 0U);
    const std::string log = readFile(dir.file("kelto_http.log"));
    // Only one backup is looked at: each rotation replaces it, so after three prints the log holds
    // "third", the backup "second", and "first" is gone from both.
    const std::string backup = readFile(dir.file("kelto_http_1.log"));
    EXPECT_EQ(countLines(log), 1);
    EXPECT_NE(log.find("third"), std::string::npos);
    EXPECT_EQ(countLines(backup), 1);
    EXPECT_NE(backup.find("second"), std::string::npos);
    HTTP_Flushlog();
}

}  // namespace
