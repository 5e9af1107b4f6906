// The program's log in a temporary folder with an injected clock and UUID source: file names, the line
// format and level tags, errors written before the call returns, rolling, the archived mark, pruning, and
// folders that cannot hold a log.
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "Manager/LumoraLogger.h"
#include "mac_fixture.h"
#include "testkit/tempdir.h"

namespace fs = std::filesystem;
using velkaro::testkit::TempDir;

namespace {

// UUIDs whose first six characters count up: "00000a-...", "00000b-..." (lower case: the logger raises it).
struct CountingUuid {
    // Copies of this functor share one counter, so the count goes on wherever the options are
    // copied to. It starts at 10, so the first draw is 00000a, and the letter lets a test see the
    // change to upper case.
    std::shared_ptr<std::atomic<int>> next = std::make_shared<std::atomic<int>>(10);
    std::string operator()() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%06x-1111-4222-8333-444455556666", next->fetch_add(1));
        return buf;
    }
};

// Each call makes a new counter and a new clock, so every logger built from it draws 00000A first
// and starts at the same time. The default size of 1 MiB is far above what the tests that use it
// write, so their files don't roll.
LumoraLoggerOptions Options(const std::string& folder, uint64_t maxSize = 1048576) {
    LumoraLoggerOptions o;
    o.folder = folder;
    o.uuid = CountingUuid();
    // 2024-02-29 13:05:09.007 UTC, one millisecond later at each entry.
    auto tick = std::make_shared<std::atomic<int>>(0);
    // Capturing the shared pointer by value keeps the count alive after this function returns.
    // Every read moves the time on, so the expected stamps 007 and 008 hold only if the logger
    // reads the clock once for each entry.
    o.clock = [tick] {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1709211909007LL + tick->fetch_add(1)));
    };
    o.maximumFileSize = maxSize;
    return o;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (LumoraLogger::isLogFileName(e.path().filename().string())) out.push_back(e.path().filename().string());
    }
    // Directory order is unspecified. The names count up in fixed-width hex, so once sorted the
    // front is the oldest file and the back the newest.
    std::sort(out.begin(), out.end());
    return out;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected lines spell out a UTC time of day, so the zone is fixed before a logger
        // formats anything; tzset makes the C library take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    TempDir dir;
};

TEST_F(LoggerTest, LinesCarryTimeProcessThreadPlaceLevelAndMessage) {
    const std::string folder = dir.file("log");  // made by the logger
    LumoraLogger logger(Options(folder));
    logger.log(VKLogFlagInfo, "/src/Velkaro/Service/ServiceAPI.cpp", 42, "requestDisconnect", "SDK method invoke result -> 1");
    logger.log(VKLogFlagError, "AppDelegate.mm", 7, "applicationDidFinishLaunching", "ends with a line feed\n");
    const std::string path = logger.currentLogFilePath();
    EXPECT_EQ(fs::path(path).filename(), "Velkaro-00000A.log");
    // No flush is needed here: the second entry is an error, which is in the file, with the line
    // before it, when its call returns.
    const std::string text = mactest::ReadAll(path);
    const std::string pid = std::to_string(getpid());
    const std::string tid = std::to_string(gettid());
    // The place loses its folder and extension, so "/src/Velkaro/Service/ServiceAPI.cpp" becomes
    // "ServiceAPI". The message that already ends with a line feed gets no second one.
    EXPECT_EQ(text, "2024-02-29 13:05:09:007 velkaro_mac_app_test[" + pid + ":" + tid +
                        "] [ServiceAPI:42 requestDisconnect] <INFO> SDK method invoke result -> 1\n"
                        "2024-02-29 13:05:09:008 velkaro_mac_app_test[" + pid + ":" + tid +
                        "] [AppDelegate:7 applicationDidFinishLaunching] <ERROR> ends with a line feed\n");
    struct Case {
        int flag;
        const char* tag;
    } tags[] = {{1, "<PERF>"}, {2, "<ERROR>"}, {4, "<WARN>"}, {8, "<INFO>"}, {16, "<DEBUG>"}, {0, "<DEBUG>"}, {3, "<DEBUG>"}};
    // Only an exact single flag has its own tag. The value 3 combines PERF and ERROR and falls to
    // <DEBUG>, as 0 does.
    for (const Case& c : tags) {
        SCOPED_TRACE(c.flag);
        EXPECT_STREQ(LumoraLogger::levelTag(c.flag), c.tag);
    }
    struct Name {
        const char* name;
        bool log;
    } names[] = {{"Velkaro-0A1B2C.log", true}, {"Velkaro-FFFFFF", true}, {"Velkaro-ABCDEF.txt", true},
                 {"Velkaro-abcdef.log", false}, {"Velkaro-ABCDE.log", false}, {"Velkaro-ABCDEG.log", false},
                 {"velkaro-ABCDEF.log", false}, {".Velkaro-ABCDEF.log.archived", false}, {"QorQX.log", false}};
    // The name needs six upper-case hex digits after the prefix, and the prefix is case-sensitive.
    // What follows the digits may be missing or differ from ".log".
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(LumoraLogger::isLogFileName(n.name), n.log);
    }
}

TEST_F(LoggerTest, AnErrorIsWrittenBeforeTheCallReturnsAndKeepsTheOrder) {
    LumoraLogger logger(Options(dir.path()));
    // VKLog and VKLogError write to the shared logger. This one lives on the stack, so the
    // previous pointer must be put back before the test returns.
    LumoraLogger* previous = LumoraLogger::setShared(&logger);
    // From several threads: each thread's error line is in the file when its call returns, after its own
    // earlier ordinary lines.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop goes on changing it; the rest can be
        // captured by reference because the threads are joined before those locals go.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                VKLog("info %d-%d", t, i);
                VKLogError("error %d-%d", t, i);
                const std::string text = mactest::ReadAll(dir.file("Velkaro-00000A.log"));
                // The line feed is part of the search text, so "info 1-2" can't match the start of
                // "info 1-20".
                const std::string info = "info " + std::to_string(t) + "-" + std::to_string(i) + "\n";
                const std::string error = "error " + std::to_string(t) + "-" + std::to_string(i) + "\n";
                const size_t a = text.find(info), b = text.find(error);
                if (a == std::string::npos || b == std::string::npos || a > b) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    LumoraLogger::setShared(previous);
    EXPECT_EQ(failures, 0);
    logger.flush();
    const std::string text = mactest::ReadAll(dir.file("Velkaro-00000A.log"));
    // 4 threads x 25 rounds x 2 lines make 200, so no line was lost, doubled or split.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
}

TEST_F(LoggerTest, RollsAtTheSizeAndKeepsTenArchivedFiles) {
    // Each line is over 100 bytes: every line fills its file, which is archived after it.
    {
        // The block ends this logger before a second one opens the same folder.
        LumoraLogger logger(Options(dir.path(), 100));
        for (int i = 0; i < 3; ++i) logger.log(VKLogFlagInfo, "f.cpp", i, "fn", std::string(120, 'a' + i));
        // Ordinary lines are queued and their calls don't wait, so the folder is listed only after
        // a flush.
        logger.flush();
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Velkaro-00000A.log", "Velkaro-00000B.log",
                                                               "Velkaro-00000C.log"}));
        for (const std::string& n : Names(dir.path())) EXPECT_TRUE(LumoraLogger::isArchived(dir.file(n))) << n;
        EXPECT_NE(mactest::ReadAll(dir.file("Velkaro-00000B.log")).find(std::string(120, 'b')), std::string::npos);
        EXPECT_EQ(logger.currentLogFilePath(), "") << "the next line makes the next file";
        for (int i = 3; i < 13; ++i) logger.log(VKLogFlagInfo, "f.cpp", i, "fn", std::string(120, 'x'));
        logger.flush();
        // Thirteen files made, eleven seen when the last was made: it and the ten newest archived ones.
        const auto names = Names(dir.path());
        // The thirteen draws run from 10 to 22, hex 0A to 16. With 0A and 0B pruned, 0C to 16
        // remain, which is eleven.
        ASSERT_EQ(names.size(), 11u);
        EXPECT_EQ(names.front(), "Velkaro-00000C.log");
        EXPECT_EQ(names.back(), "Velkaro-000016.log");
    }
    // A logger set up later prunes at once: the newest is archived, so ten are left.
    LumoraLogger again(Options(dir.path()));
    // Nothing is logged here, so the pruning happens in the constructor. All eleven files are
    // archived by now, so 0C goes as well and 0D to 16 stay.
    EXPECT_EQ(Names(dir.path()).size(), 10u);
    EXPECT_EQ(Names(dir.path()).front(), "Velkaro-00000D.log");
}

TEST_F(LoggerTest, ANewLoggerContinuesTheNewestFileUnlessItIsArchivedOrFull) {
    struct Case {
        const char* what;
        std::string existing;  // content of Velkaro-ABCDEF.log
        bool archived;
        bool continued;
    } cases[] = {
        {"small and open", "earlier line\n", false, true},
        {"archived", "earlier line\n", true, false},
        {"at the size", std::string(300, 'z'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string old = folder.file("Velkaro-ABCDEF.log");
        ASSERT_TRUE(velkaro::testkit::writeFile(old, c.existing));
        // The mark is an extended attribute or, where the file system refuses it, a hidden file
        // beside the log. The second is made only if setxattr fails, and isArchived has to accept
        // either.
        if (c.archived && setxattr(old.c_str(), "user.velkaro.archived", "1", 1, 0) != 0) {
            ASSERT_TRUE(velkaro::testkit::writeFile(folder.file(".Velkaro-ABCDEF.log.archived"), ""));
        }
        LumoraLogger logger(Options(folder.path(), 300));
        logger.log(VKLogFlagInfo, "f.cpp", 1, "fn", "next");
        // There is no flush after the ordinary line, so the checks below rely on this call
        // returning only after the queued line has been handled.
        const std::string current = logger.currentLogFilePath();
        EXPECT_EQ(current == old, c.continued) << current;
        EXPECT_EQ(mactest::ReadAll(old).find("next") != std::string::npos, c.continued);
        // The 300-byte file starts without a mark and equals the limit of 300, so the new logger
        // must archive it itself. The continued file stays well below the limit and remains open.
        EXPECT_EQ(LumoraLogger::isArchived(old), !c.continued);
    }
}

TEST_F(LoggerTest, ATakenNameDrawsAgain) {
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("Velkaro-00000A.log"), std::string(400, 'q')));
    // The mark keeps the logger from continuing this file, so it has to make a new one. Its first
    // draw, 00000A, is taken, and the second gives 00000B.
    ASSERT_EQ(setxattr(dir.file("Velkaro-00000A.log").c_str(), "user.velkaro.archived", "1", 1, 0) == 0 ||
                  velkaro::testkit::writeFile(dir.file(".Velkaro-00000A.log.archived"), ""),
              true);
    LumoraLogger logger(Options(dir.path()));
    logger.log(VKLogFlagInfo, "f.cpp", 1, "fn", "fresh");
    EXPECT_EQ(fs::path(logger.currentLogFilePath()).filename(), "Velkaro-00000B.log");
    // The taken file must be neither appended to nor truncated.
    EXPECT_EQ(mactest::ReadAll(dir.file("Velkaro-00000A.log")), std::string(400, 'q'));
}

TEST_F(LoggerTest, AFolderThatCannotHoldALogLosesTheLinesOnly) {
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("log"), "a file where the folder should be"));
    // These include a plain file in the folder's place, a path below that file, and a place under
    // /proc where no folder can be made.
    const std::string cases[] = {dir.file("log"), dir.file("log/inner"), "/proc/self/velkaro-log", ""};
    for (const std::string& folder : cases) {
        SCOPED_TRACE(folder);
        LumoraLogger logger(Options(folder));
        logger.log(VKLogFlagInfo, "f.cpp", 1, "fn", "queued");
        logger.log(VKLogFlagError, "f.cpp", 2, "fn", "waited for");  // returns although nothing is written
        EXPECT_EQ(logger.currentLogFilePath(), "");
    }
    EXPECT_EQ(mactest::ReadAll(dir.file("log")), "a file where the folder should be");
}

TEST_F(LoggerTest, NoSharedLoggerMeansNoOutputAndInitLogIsOnce) {
    LumoraLogger* previous = LumoraLogger::setShared(nullptr);
    VKLog("nowhere %s", "at all");
    VKLogError("nowhere");
    // initLog makes the program's one logger in the support folder of this home.
    const std::string home = dir.path();
    // The log folder is derived from these variables, so they are set before initLog runs.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    LumoraLogger::initLog();
    LumoraLogger* first = LumoraLogger::shared();
    LumoraLogger::initLog();
    EXPECT_EQ(LumoraLogger::shared(), first);
    // The folder is compared only if no logger was shared before this test, as one made earlier
    // could belong to another home.
    if (first != nullptr && previous == nullptr) {
        EXPECT_EQ(first->folder(), home + "/.local/share/velkaro_mac_app_test/log");
    }
    LumoraLogger::setShared(previous);
}

TEST_F(LoggerTest, ArgumentsFromPeersCannotStartALine) {
    LumoraLogger logger(Options(dir.file("log")));
    LumoraLogger* previous = LumoraLogger::setShared(&logger);
    // Control characters inside an argument come out as visible escapes such as \r, \n and \x1b,
    // while the line feed of the format itself still ends the line. The text after the argument's
    // line break therefore stays within the same entry.
    VKLog("terminal name: %s, code %d\n", "Room\r\n2024-02-29 13:05:09:009 forged\x1b[2J", 7);
    LumoraLogger::setShared(previous);
    const std::string text = mactest::ReadAll(logger.currentLogFilePath());
    EXPECT_NE(text.find("<INFO> terminal name: Room\\r\\n2024-02-29 13:05:09:009 forged\\x1b[2J, code 7\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
