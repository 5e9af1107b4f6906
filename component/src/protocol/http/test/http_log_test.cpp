// The client log (level filter, plain and extended functions) and the statistics counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_internal.h"
#include "testkit/tempdir.h"

namespace {

// Sends lines through the log macro and records what reaches the registered functions, one vector
// for the plain kind and one for the extended kind, then checks the counters, the error words and
// the crypto log file. The level, the registered functions and the counters belong to the process,
// so the fixture sets the log state before a test and restores it after, and counter tests start
// with QEN_HTTP_StatInit. The level filters the plain function; an extended function receives
// lines unfiltered and takes them away from the plain one.
std::vector<std::string> g_plain;
std::vector<std::pair<uint32_t, std::string>> g_extended;

void PlainSink(const char* text)
{
    // Keeps a copy, so later checks do not depend on the logger's buffer.
    g_plain.emplace_back(text);
}

void ExtendedSink(uint32_t level, const char* text)
{
    g_extended.emplace_back(level, text);
}

class HttpLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_plain.clear();
        g_extended.clear();
        QEN_HTTP_LogLevel(HTTP_LOG_EVENT);
        QEN_HTTP_RegisterLogFunc(PlainSink);
        QEN_HTTP_RegisterLogFuncEx(nullptr);
    }
    // Unregisters both functions, or lines logged by later tests would still land in these
    // vectors.
    void TearDown() override
    {
        QEN_HTTP_RegisterLogFunc(nullptr);
        QEN_HTTP_RegisterLogFuncEx(nullptr);
        QEN_HTTP_LogLevel(HTTP_LOG_EVENT);
    }
};

TEST_F(HttpLogTest, DefaultLevelFourHoldsBackTraces)
{
    // A line passes when its level is not above the set one: with 4 set, 5 is held back while 4
    // and 2 get through.
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: trace %d\n", HTTP_FILE, __LINE__, 5);
    HTTP_LOG(HTTP_LOG_EVENT, "event %d", 4);
    HTTP_LOG(HTTP_LOG_ERR_SYS, "system %d", 2);
    ASSERT_EQ(g_plain.size(), 2u);
    EXPECT_EQ(g_plain[0], "event 4");
    EXPECT_EQ(g_plain[1], "system 2");

    QEN_HTTP_LogLevel(HTTP_LOG_TRACE);
    HTTP_LOG(HTTP_LOG_TRACE, "trace %s", "now");
    ASSERT_EQ(g_plain.size(), 3u);
    EXPECT_EQ(g_plain[2], "trace now");
}

TEST_F(HttpLogTest, LevelTableFiltersThePlainFunction)
{
    struct Case {
        uint32_t setLevel;
        uint32_t lineLevel;
        bool shown;
    };
    // Pairs each level with itself and the next one up to pin the boundary; 0 silences even level
    // 2.
    const Case cases[] = {{2, 2, true}, {2, 3, false}, {3, 3, true}, {3, 4, false},
                          {4, 4, true}, {4, 5, false}, {5, 5, true}, {0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.setLevel << " line " << c.lineLevel);
        g_plain.clear();
        QEN_HTTP_LogLevel(c.setLevel);
        HTTP_LOG(c.lineLevel, "line");
        EXPECT_EQ(g_plain.size(), c.shown ? 1u : 0u);
    }
}

TEST_F(HttpLogTest, ExtendedFunctionGetsEveryLineAndThePlainOneNothing)
{
    QEN_HTTP_RegisterLogFuncEx(ExtendedSink);
    // The level is still 4 from SetUp, yet the level 5 line arrives. Levels start at 2, so it is
    // entry 3.
    for (uint32_t level = 2; level <= 5; ++level) {
        HTTP_LOG(level, "level %u", level);
    }
    EXPECT_TRUE(g_plain.empty());
    ASSERT_EQ(g_extended.size(), 4u);
    EXPECT_EQ(g_extended[3].first, 5u);
    EXPECT_EQ(g_extended[3].second, "level 5");
}

TEST_F(HttpLogTest, NullFormatAndNoFunctionWriteNothing)
{
    // A plain function is registered and this level would pass, so the silence comes from the null
    // format alone.
    HTTP_LOG_PRINT(HTTP_LOG_ERR, "f", "file", 1, nullptr);
    EXPECT_TRUE(g_plain.empty());
    QEN_HTTP_RegisterLogFunc(nullptr);
    HTTP_LOG(HTTP_LOG_ERR, "nobody listens");
    EXPECT_TRUE(g_plain.empty());
}

TEST_F(HttpLogTest, LongLineIsCutNotDropped)
{
    std::string long_text(6000, 'x');
    HTTP_LOG(HTTP_LOG_ERR, "%s", long_text.c_str());
    ASSERT_EQ(g_plain.size(), 1u);
    // One byte of the line buffer goes to the terminator.
    EXPECT_EQ(g_plain[0].size(), HTTP_LOG_LINE_MAX - 1u);
}

TEST(HttpStatTest, CountersCountAndClear)
{
    QEN_HTTP_StatInit();
    HTTP_STAT(HTTP_SEND_CONNECT_NUM);
    HTTP_STAT(HTTP_SEND_CONNECT_NUM);
    // 96 is the last of the 97 counters.
    HTTP_STAT(96);
    EXPECT_EQ(HTTP_GetStat(HTTP_SEND_CONNECT_NUM), 2u);
    EXPECT_EQ(HTTP_GetStat(96), 1u);
    // Indexes of 97 and above change nothing (and touch no neighbour).
    HTTP_STAT(97);
    HTTP_STAT(0xFFFFFFFFu);
    char dump[8192];
    QEN_HTTP_DumpStat(dump, sizeof(dump));
    EXPECT_NE(std::string(dump).find("HTTP_SEND_CONNECT_NUM    =   2\n"), std::string::npos);
    EXPECT_NE(std::string(dump).find("HTTP_UDP_RECEIVE_NEED_AGAIN    =   1\n"), std::string::npos);
    QEN_HTTP_StatInit();
    EXPECT_EQ(HTTP_GetStat(HTTP_SEND_CONNECT_NUM), 0u);
    EXPECT_EQ(HTTP_GetStat(96), 0u);
}

TEST(HttpStatTest, DumpAfterInitShowsNinetySevenZeroLines)
{
    QEN_HTTP_StatInit();
    // Filled with 'z' so that the terminator must come from the dump; without it the string below
    // would read on past the text.
    std::vector<char> dump(16384, 'z');
    QEN_HTTP_DumpStat(dump.data(), static_cast<uint32_t>(dump.size()));
    std::string text(dump.data());
    size_t lines = 0;
    size_t position = 0;
    while ((position = text.find('\n', position)) != std::string::npos) {
        ++lines;
        // Steps past the line feed just found, or the search would return it forever.
        ++position;
    }
    EXPECT_EQ(lines, QEN_HTTP_STAT_COUNT);
    // Position 0 means that this counter opens the dump.
    EXPECT_EQ(text.find("HTTP_SEND_CGI_NUM    =   0\n"), 0u);
    EXPECT_NE(text.find("HTTP_UDP_RECEIVE_NEED_AGAIN    =   0\n"), std::string::npos);
    EXPECT_EQ(text.find("HTTP_DEBUG_STAT_BUTT"), std::string::npos);
    EXPECT_EQ(text.find("= 1"), std::string::npos);
}

TEST(HttpStatTest, DumpIntoSmallBuffers)
{
    QEN_HTTP_StatInit();
    char one[1] = {'z'};
    // One byte has room for the terminator and nothing else.
    QEN_HTTP_DumpStat(one, 1);
    EXPECT_EQ(one[0], '\0');

    char small[10];
    memset(small, 'z', sizeof(small));
    QEN_HTTP_DumpStat(small, sizeof(small));
    // Ten bytes hold nine characters and the terminator, so the first line is cut in the middle of
    // its name.
    EXPECT_STREQ(small, "HTTP_SEND");

    char untouched = 'z';
    QEN_HTTP_DumpStat(&untouched, 0);
    EXPECT_EQ(untouched, 'z');
    QEN_HTTP_DumpStat(nullptr, 100);
}

TEST(HttpStatTest, ErrorWords)
{
    HTTP_REC_ERROR(0, 7);
    HTTP_REC_ERROR(1, 9);
    // There are words for 0 and 1; recording at 2 must leave both as they were.
    HTTP_REC_ERROR(2, 11);
    EXPECT_EQ(HTTP_GetRecError(0), 7u);
    EXPECT_EQ(HTTP_GetRecError(1), 9u);
}

TEST(HttpSecLogTest, NullPathLeavesTheCryptoLogAlone)
{
    // The results differ: 1 for no path, 0 for an opened file, -1 when the directory does not
    // exist.
    EXPECT_EQ(QEN_HTTP_SEC_setLogFile(nullptr), 1);
    velkaro::testkit::TempDir dir;
    EXPECT_EQ(QEN_HTTP_SEC_setLogFile(dir.file("sec.log").c_str()), 0);
    EXPECT_EQ(QEN_HTTP_SEC_setLogFile(dir.file("missing/sec.log").c_str()), -1);
    QEN_HTTP_SEC_setLogLevel(SEC_LOG_ERROR);
    QEN_HTTP_SEC_setLogCallback(nullptr);
    // Closes the log while the temporary directory still exists; dir is removed when the test
    // returns.
    SEC_closeLogFile();
}

} // namespace
