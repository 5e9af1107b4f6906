// The security log: header and line formats, filtering, targets, the size limit and the binary log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "sec_log.h"
#include "testkit/tempdir.h"

using velkaro::testkit::TempDir;
using velkaro::testkit::readFile;

namespace {

struct Seen {
    uint32_t level;
    std::string file;
    uint32_t line;
    std::string text;
};
std::vector<Seen> g_seen;
int g_callbackResult = 0;

int recordLine(uint32_t level, const char* file, uint32_t line, const char* text) {
    g_seen.push_back({level, file != nullptr ? file : "", line, text});
    return g_callbackResult;
}

int g_sizeCalls = 0;
FILE* g_sizeFile = nullptr;
void countSizeCall(FILE* file) {
    ++g_sizeCalls;
    g_sizeFile = file;
}

void defaultSize(FILE* file) {
    SEC_logNull(file);
}

// Every test starts from an unconfigured log and leaves one behind.
class SecLog : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    void reset() {
        SEC_setLogCallback(nullptr);
        while (SEC_getLogFile() != nullptr && SEC_closeLogFile_MTSafe() == 0 && SEC_getLogFile() != nullptr) {
        }
        SEC_closeLogFile();
        SEC_setLogLevel(SEC_LOG_ERROR);
        SEC_setLogMaxSize(0xFFFFFFFFU);
        SEC_setLogSizeHandler(defaultSize);
        g_seen.clear();
        g_callbackResult = 0;
        g_sizeCalls = 0;
        g_sizeFile = nullptr;
    }
    std::string path() const { return dir_.file("sec.log"); }
    TempDir dir_;
};

const char* kTime = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})";
const char* kThread = R"([^\]]+)";

TEST_F(SecLog, NothingConfiguredDoesNothing) {
    EXPECT_EQ(SEC_log(SEC_LOG_FATAL, "a.c", 1, "x"), 0);
    EXPECT_EQ(SEC_log(99, "a.c", 1, "x"), 0);  // Not even the level is checked.
    EXPECT_EQ(SEC_logBuf(SEC_LOG_FATAL, "a.c", 1, nullptr, 0), 0);
}

TEST_F(SecLog, FileLinesHaveTheHeaderAndAreFilteredByLevel) {
    ASSERT_EQ(SEC_setLogFile(path().c_str()), 0);
    SEC_setLogLevel(SEC_LOG_WARNING);
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "/src/dir/cipher.c", 42, "code %d: %s", 7, "bad"), 0);
    EXPECT_EQ(SEC_log(SEC_LOG_INFO, "/src/dir/cipher.c", 43, "filtered"), 0);
    EXPECT_EQ(SEC_log(SEC_LOG_WARNING, "plain.c", 0, "short header"), 0);
    EXPECT_EQ(SEC_log(SEC_LOG_WARNING, nullptr, 5, "no file"), 0);
    EXPECT_EQ(SEC_log(8, "x.c", 1, "too high"), -1);
    SEC_setLogLevel(SEC_LOG_ALL);
    EXPECT_EQ(SEC_log(SEC_LOG_ALL, "x.c", 2, "all"), 0);
    SEC_closeLogFile();

    std::string text = readFile(path());
    std::regex expected(std::string("\\[") + kTime + "\\]:\\[ERROR\\]:\\[" + kThread +
                        "\\]:\\[cipher\\.c:42\\]:code 7: bad\n"
                        "\\[" + kTime + "\\]:\\[WARNING\\]:\\[" + kThread + "\\]:short header\n"
                        "\\[" + kTime + "\\]:\\[WARNING\\]:\\[" + kThread + "\\]:no file\n"
                        "\\[" + kTime + "\\]:\\[ALL\\]:\\[" + kThread + "\\]:\\[x\\.c:2\\]:all\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(SecLog, LongLinesAreCutToTheBuffer) {
    ASSERT_EQ(SEC_setLogFile(path().c_str()), 0);
    std::string message(3000, 'm');
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 1, "%s", message.c_str()), 0);
    std::string header(3000, 'h');
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, header.c_str(), 1, "after a long header"), 0);
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 2, "short"), 0);
    SEC_closeLogFile();
    std::string text = readFile(path());
    size_t first = text.find('\n');
    ASSERT_EQ(first, 2303u);  // 2,304 bytes with the newline.
    EXPECT_EQ(text.substr(2290, 13), std::string(13, 'm'));
    size_t second = text.find('\n', first + 1);
    EXPECT_EQ(second - first, 2304u);
    EXPECT_EQ(text.find("after a long header"), std::string::npos);
    EXPECT_NE(text.find("]:short\n", second), std::string::npos);
}

TEST_F(SecLog, CallbackSeesEveryLineWithItsFullPath) {
    ASSERT_EQ(SEC_setLogFile(path().c_str()), 0);
    SEC_setLogCallback(recordLine);
    SEC_setLogLevel(SEC_LOG_ERROR);
    EXPECT_EQ(SEC_log(SEC_LOG_WARNING, "/src/dir/file.c", 9, "value %u", 5u), 0);
    g_callbackResult = -7;
    EXPECT_EQ(SEC_log(SEC_LOG_TRC, "f.c", 10, "trace"), -7);
    EXPECT_EQ(SEC_log(8, "f.c", 10, "refused"), -1);
    std::string longText(3000, 'x');
    g_callbackResult = 0;
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 11, "%s", longText.c_str()), 0);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].level, 3u);
    EXPECT_EQ(g_seen[0].file, "/src/dir/file.c");
    EXPECT_EQ(g_seen[0].line, 9u);
    EXPECT_EQ(g_seen[0].text, "value 5\n");
    EXPECT_EQ(g_seen[1].text, "trace\n");
    EXPECT_EQ(g_seen[2].text, std::string(2302, 'x') + "\n");
    SEC_closeLogFile();
    EXPECT_EQ(readFile(path()), "");  // The callback takes the lines instead of the file.
}

TEST_F(SecLog, SizeHandlerRunsBeforeTheLineThatPassesTheMaximum) {
    ASSERT_EQ(SEC_setLogFile(path().c_str()), 0);
    SEC_setLogMaxSize(100);
    EXPECT_EQ(SEC_getLogMaxSize(), 100u);
    SEC_setLogSizeHandler(countSizeCall);
    // Each line is between 51 and 99 bytes: the second passes 100.
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 1, "one"), 0);
    EXPECT_EQ(g_sizeCalls, 0);
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 1, "two"), 0);
    EXPECT_EQ(g_sizeCalls, 1);
    EXPECT_EQ(g_sizeFile, SEC_getLogFile());
    // Counting started again from 0: the next line passes without a call, the one after calls again.
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 1, "three"), 0);
    EXPECT_EQ(g_sizeCalls, 1);
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 1, "four"), 0);
    EXPECT_EQ(g_sizeCalls, 2);
    SEC_closeLogFile();
    std::string text = readFile(path());
    EXPECT_NE(text.find("two\n"), std::string::npos);  // The line is still written.
    EXPECT_NE(text.find("four\n"), std::string::npos);
}

TEST_F(SecLog, ReopenedFileCountsItsExistingSize) {
    ASSERT_TRUE(velkaro::testkit::writeFile(path(), std::string(90, 'o')));
    ASSERT_EQ(SEC_setLogFile(path().c_str()), 0);
    SEC_setLogMaxSize(100);
    SEC_setLogSizeHandler(countSizeCall);
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 1, "x"), 0);
    EXPECT_EQ(g_sizeCalls, 1);
    EXPECT_EQ(SEC_setLogFile(nullptr), -1);
    EXPECT_EQ(SEC_setLogFile(dir_.file("no/such/dir.log").c_str()), -1);
    EXPECT_EQ(SEC_getLogFile(), nullptr);
}

TEST_F(SecLog, SharedFileClosesWithItsLastUser) {
    ASSERT_EQ(SEC_setLogFile_MTSafe(path().c_str(), SEC_LOG_INFO), 0);
    EXPECT_EQ(SEC_getLogLevel(), SEC_LOG_INFO);
    ASSERT_EQ(SEC_setLogFile_MTSafe(path().c_str(), SEC_LOG_INFO), 0);
    EXPECT_EQ(SEC_closeLogFile_MTSafe(), 0);
    EXPECT_NE(SEC_getLogFile(), nullptr);
    EXPECT_EQ(SEC_log(SEC_LOG_INFO, "f.c", 3, "still open"), 0);
    EXPECT_EQ(SEC_closeLogFile_MTSafe(), 0);
    EXPECT_EQ(SEC_getLogFile(), nullptr);
    EXPECT_EQ(SEC_closeLogFile_MTSafe(), 0);  // Unmatched close: nothing.
    EXPECT_NE(readFile(path()).find("still open\n"), std::string::npos);

    EXPECT_EQ(SEC_setLogFile_MTSafe(nullptr, 1), -1);
    EXPECT_EQ(SEC_setLogFile_MTSafe(dir_.file("no/such.log").c_str(), 1), -1);
    EXPECT_EQ(SEC_getLogFile(), nullptr);
    EXPECT_EQ(SEC_initLogLock(), 0);
    EXPECT_EQ(SEC_initLogLevelLock(), 0);
    EXPECT_EQ(SEC_initLogLock_int(), 0);
    EXPECT_EQ(SEC_freeLogLock(), 0);
    EXPECT_EQ(SEC_freeLogLevelLock(), 0);
    EXPECT_EQ(SEC_freeLogLock_int(), 0);
    EXPECT_EQ(SEC_getLogLevel_int(), 1u);  // The failed open had already set its level.
}

TEST_F(SecLog, ThreadsNeverInterleaveLines) {
    ASSERT_EQ(SEC_setLogFile_MTSafe(path().c_str(), SEC_LOG_ERROR), 0);
    std::vector<pthread_t> threads(4);
    auto work = [](void* arg) -> void* {
        for (int i = 0; i < 200; ++i) {
            SEC_log(SEC_LOG_ERROR, "t.c", 1, "thread %ld line %d end", reinterpret_cast<long>(arg), i);
        }
        return nullptr;
    };
    for (size_t i = 0; i < threads.size(); ++i) {
        ASSERT_EQ(pthread_create(&threads[i], nullptr, work, reinterpret_cast<void*>(i)), 0);
    }
    for (pthread_t t : threads) {
        pthread_join(t, nullptr);
    }
    EXPECT_EQ(SEC_closeLogFile_MTSafe(), 0);
    std::string text = readFile(path());
    std::regex line(std::string("\\[") + kTime + "\\]:\\[ERROR\\]:\\[" + kThread +
                    "\\]:\\[t\\.c:1\\]:thread \\d line \\d+ end");
    size_t count = 0;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        ASSERT_TRUE(std::regex_match(text.substr(start, end - start), line)) << text.substr(start, end - start);
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, 800u);
}

// Logging threads race a thread that opens and closes the shared file: every line that reached the file is whole.
TEST_F(SecLog, PeerTextInArgumentsStaysOnItsLine) {
    ASSERT_EQ(SEC_setLogFile(path().c_str()), 0);
    const char* subject = "CN=x\n[Wed Jun 30 21:49:08 1993]:[FATAL]:[0]:forged\x1b[2J";
    EXPECT_EQ(SEC_log(SEC_LOG_ERROR, "f.c", 3, "peer %s refused\n", subject), 0);
    SEC_closeLogFile();
    const std::string text = readFile(path());
    EXPECT_NE(text.find("]:[f.c:3]:peer CN=x\\n[Wed Jun 30 21:49:08 1993]:[FATAL]:[0]:forged\\x1b[2J refused\n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\n[Wed"), std::string::npos);

    SEC_setLogCallback(recordLine);
    EXPECT_EQ(SEC_log(SEC_LOG_INFO, "g.c", 4, "%s", "a\rb"), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].text, "a\\rb\n");
}

TEST_F(SecLog, OpeningAndClosingWhileOthersLog) {
    std::atomic<bool> stop{false};
    std::vector<pthread_t> threads(3);
    auto work = [](void* arg) -> void* {
        auto* done = static_cast<std::atomic<bool>*>(arg);
        for (int i = 0; !done->load() && i < 100000; ++i) {
            SEC_log(SEC_LOG_ERROR, "t.c", 1, "line %d end", i);
        }
        return nullptr;
    };
    for (pthread_t& t : threads) {
        ASSERT_EQ(pthread_create(&t, nullptr, work, &stop), 0);
    }
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(SEC_setLogFile_MTSafe(path().c_str(), SEC_LOG_ERROR), 0);
        ASSERT_EQ(SEC_closeLogFile_MTSafe(), 0);
    }
    stop = true;
    for (pthread_t t : threads) {
        pthread_join(t, nullptr);
    }
    EXPECT_EQ(SEC_getLogFile(), nullptr);
    std::string text = readFile(path());
    std::regex line(std::string("\\[") + kTime + "\\]:\\[ERROR\\]:\\[" + kThread + "\\]:\\[t\\.c:1\\]:line \\d+ end");
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        ASSERT_TRUE(std::regex_match(text.substr(start, end - start), line)) << text.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_EQ(start, text.size());
}

TEST_F(SecLog, RawBuffers) {
    ASSERT_EQ(SEC_setLogFile(path().c_str()), 0);
    EXPECT_EQ(SEC_logBuf(SEC_LOG_ERROR, "f.c", 1, nullptr, 4), -1);
    EXPECT_EQ(SEC_logBuf(SEC_LOG_ERROR, "f.c", 1, "abc", 0), -1);
    EXPECT_EQ(SEC_logBuf(SEC_LOG_ERROR, "/full/path/f.c", 8, "ab\0cd", 5), 0);
    EXPECT_EQ(SEC_logBuf(SEC_LOG_INFO, "/full/path/f.c", 9, "filtered", 8), 0);
    SEC_closeLogFile();
    std::string text = readFile(path());
    std::regex expected(std::string("\\[") + kTime + "\\]:\\[ERROR\\]:\\[" + kThread +
                        "\\]:\\[/full/path/f\\.c:8\\]:ab");
    ASSERT_EQ(text.size() >= 6, true);
    EXPECT_EQ(text.substr(text.size() - 6), std::string("ab\0cd\n", 6));
    EXPECT_TRUE(std::regex_match(text.substr(0, text.size() - 4), expected)) << text;

    SEC_setLogCallback(recordLine);
    EXPECT_EQ(SEC_logBuf(SEC_LOG_TRC, "/p/f.c", 3, "raw", 3), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].text, "raw");
    EXPECT_EQ(g_seen[0].file, "/p/f.c");

    // A buffer without a terminator: the callback reads a C string, so it gets exactly the buffer's bytes, from
    // a heap copy that ends where the buffer ends (the sanitizer would see a read past it).
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    auto* heap = static_cast<char*>(std::malloc(sizeof unterminated));
    std::memcpy(heap, unterminated, sizeof unterminated);
    g_seen.clear();
    EXPECT_EQ(SEC_logBuf(SEC_LOG_TRC, "/p/f.c", 4, heap, 3), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].text, "wxy");
    EXPECT_EQ(SEC_logBuf(SEC_LOG_TRC, "/p/f.c", 5, heap, 4), 0);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].text, "wxyz");
    std::free(heap);
}

struct BinRecord {
    uint32_t values[8];
};
std::vector<BinRecord> g_fixed;
std::vector<BinRecord> g_variable;

void fixedRecord(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g, uint32_t h) {
    g_fixed.push_back({{a, b, c, d, e, f, g, h}});
}

void variableRecord(uint32_t a, uint32_t b, uint32_t c, ...) {
    va_list args;
    va_start(args, c);
    BinRecord r = {{a, b, c, va_arg(args, uint32_t), va_arg(args, uint32_t), va_arg(args, uint32_t), 0, 0}};
    va_end(args);
    g_variable.push_back(r);
}

TEST(BinaryLog, FiltersByLevelAndTypeAndForwards) {
    TAMSEC_BINLOG_FUNC_S none = {nullptr, variableRecord};
    EXPECT_EQ(TAMSEC_BinLog_regLogFunc(nullptr), -1);
    EXPECT_EQ(TAMSEC_BinLog_regLogFunc(&none), -1);
    TAMSEC_BINLOG_FUNC_S both = {fixedRecord, variableRecord};
    ASSERT_EQ(TAMSEC_BinLog_regLogFunc(&both), 0);

    EXPECT_EQ(TAMSEC_BinLog_getLogLevel(), 1u);
    uint32_t a = 9, b = 9, c = 9;
    EXPECT_EQ(TAMSEC_BinLog_getLogType(&a, &b, &c), 0);
    EXPECT_EQ(a + b + c, 3u);
    EXPECT_EQ(TAMSEC_BinLog_getLogType(&a, nullptr, &c), -1);

    EXPECT_EQ(TAMSEC_BinLog_setLogType(1, 0, 2), -1);
    EXPECT_EQ(TAMSEC_BinLog_getLogType(&a, &b, &c), 0);
    EXPECT_EQ(a + b + c, 3u);  // Unchanged.
    EXPECT_EQ(TAMSEC_BinLog_setLogType(0, 1, 0), 0);
    EXPECT_EQ(TAMSEC_BinLog_getLogType(&a, &b, &c), 0);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 0u);

    EXPECT_EQ(TAMSEC_BinLog_setLogLevel(6), -1);
    EXPECT_EQ(TAMSEC_BinLog_setLogLevel(3), 0);
    EXPECT_EQ(TAMSEC_BinLog_FixParamFunc(1, 3, 0x10, 4, 5, 6, 7, 8), 0);
    EXPECT_EQ(TAMSEC_BinLog_FixParamFunc(1, 4, 0x10, 4, 5, 6, 7, 8), -1);  // Level too high.
    EXPECT_EQ(TAMSEC_BinLog_FixParamFunc(1, 2, 0x1, 4, 5, 6, 7, 8), -1);   // Type off.
    EXPECT_EQ(TAMSEC_BinLog_VarParamFunc(11, 1, 0x110, 12u, 13u, 14u), 0);
    ASSERT_EQ(g_fixed.size(), 1u);
    EXPECT_EQ(g_fixed[0].values[7], 8u);
    ASSERT_EQ(g_variable.size(), 1u);
    EXPECT_EQ(g_variable[0].values[0], 11u);
    EXPECT_EQ(g_variable[0].values[5], 14u);

    EXPECT_EQ(TAMSEC_BinLog_setLogLevel(5), 0);
    EXPECT_EQ(TAMSEC_BinLog_FixParamFunc(1, 0, 0x10, 0, 0, 0, 0, 0), -1);  // Level 5 suppresses everything.
    EXPECT_EQ(TAMSEC_BinLog_VarParamFunc(1, 0, 0x10, 0u, 0u, 0u), -1);
    EXPECT_EQ(TAMSEC_BinLog_setLogLevel(1), 0);
    EXPECT_EQ(TAMSEC_BinLog_setLogType(1, 1, 1), 0);
}

}  // namespace
