// Loggers writing into temporary folders: header and line layout, levels, rotation, file names and the
// registry, plus the callback helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "pennor/Pennor.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::openFilesUnder;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// F_OK asks only whether the path exists, so a folder counts as well as a file.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Pennor_Outputf takes a va_list, so this wrapper turns ordinary variadic arguments into one. The
// level comes before the function name here, unlike in TraceOut, where it follows the line number.
void output(int number, const char* module, unsigned level, const char* function, const char* file, int line,
            const char* format, ...) {
    va_list args;
    va_start(args, format);
    Pennor_Outputf(number, module, level, function, file, line, format, args);
    va_end(args);
}

// The defaults of 0 for size and count keep the library's own values, 5,120 KB and one backup. A
// size limit of 0 can therefore not be set through this helper; tests that need it call
// Pennor_SetMaxSizeKB afterwards.
int start(const std::string& path, int sizeKB = 0, int count = 0, unsigned level = 3) {
    PennorLogParam p{path.c_str(), sizeKB, count, level};
    return Pennor_StartLog(&p);
}

// Lines of a log file split at "\r\n".
std::vector<std::string> lines(const std::string& path) {
    // Walks from one CR LF to the next and leaves the pair out of each entry: "a\r\nb\r\n" moves
    // start from 0 to 3 to 6 and gives "a" and "b".
    std::vector<std::string> out;
    const std::string text = readFile(path);
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) {
        out.push_back(text.substr(start, pos - start));
    }
    // start now stands behind the last CR LF. Bytes left over mean a line that was cut off or not
    // ended, which the returned vector alone would not show.
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return out;
}

// A pattern fragment that is joined into the larger expressions below. It must stay defined before
// kHeader, because globals in one source file are initialized in the order they are written.
const std::string kTime = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";
const std::regex kHeader("Pennor\\(v3\\.0\\) Begin Time:" + kTime);

// Moves the working directory into a folder for the test's lifetime.
class InDir {
public:
    // The old directory has to be read before chdir. The checks are EXPECT because the ASSERT
    // macros return from the function and cannot be used in a constructor.
    explicit InDir(const std::string& dir) {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    // Declare an InDir after its TempDir: locals are destroyed in reverse order, so the process
    // leaves the folder before the TempDir ends.
    ~InDir() { EXPECT_EQ(chdir(old_.c_str()), 0); }

private:
    std::string old_;
};

TEST(Pennor, HeaderAndLineLayout) {
    TempDir dir;
    const std::string path = dir.file("layout.log");
    const int n = start(path);
    ASSERT_GT(n, 0);
    EXPECT_FALSE(exists(path)) << "the file opens at the first line";
    // The path mixes both separators, so the base name has to be cut after whichever comes last:
    // "src/x\demo.c" becomes "demo.c".
    output(n, "Demo", LOG_LEVEL_INF, "Start", "src/x\\demo.c", 42, "hello %d", 7);
    // An empty module drops its whole bracket pair; the pattern for this line goes straight from
    // [Err] to the file.
    output(n, "", LOG_LEVEL_ERR, "Stop", "demo.c", 43, "%s", "bye");
    Pennor_CloseLog(n);

    auto got = lines(path);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(std::regex_match(got[0], kHeader)) << got[0];
    const std::string pid = std::to_string(getpid());
    // regex_match has to cover the whole line, so extra text at either end fails too. The process
    // id is compared exactly, the thread handle only as digits.
    EXPECT_TRUE(std::regex_match(
        got[1], std::regex("\\[" + kTime + "\\]\\[P:" + pid + "/T:\\d+\\]\\[Inf\\]\\[Demo\\]\\[demo\\.c:42 Start\\]hello 7")))
        << got[1];
    EXPECT_TRUE(std::regex_match(got[2], std::regex("\\[" + kTime + "\\]\\[P:" + pid + "/T:\\d+\\]\\[Err\\]\\[demo\\.c:43 Stop\\]bye")))
        << got[2];
}

TEST(Pennor, LevelFiltering) {
    TempDir dir;
    for (unsigned printLevel = 0; printLevel <= 3; ++printLevel) {
        SCOPED_TRACE(printLevel);
        const std::string path = dir.file("level" + std::to_string(printLevel) + ".log");
        const int n = start(path, 0, 0, printLevel);
        // Runs one step past the highest named level. Level 4 must be dropped even at print level
        // 3, where the expected size is 5: the header and levels 0 to 3.
        for (unsigned level = 0; level <= 4; ++level) {
            output(n, "M", level, "f", "f.c", 1, "level %u", level);
        }
        Pennor_CloseLog(n);
        auto got = lines(path);
        ASSERT_EQ(got.size(), printLevel + 2) << "header and the levels 0.." << printLevel;
        for (unsigned level = 0; level <= printLevel; ++level) {
            EXPECT_NE(got[level + 1].find("level " + std::to_string(level)), std::string::npos);
        }
    }
}

// One rotation must move every backup up by one: "two" goes to app_3, "one" to app_2 and the live
// file to app_1, while "three" falls off the end. The three files that are not backups within the
// count must not be touched.
TEST(Pennor, RotationKeepsTheBackupCount) {
    TempDir dir;
    writeFile(dir.file("app_1.log"), "one");
    writeFile(dir.file("app_2.log"), "two");
    writeFile(dir.file("app_3.log"), "three");
    writeFile(dir.file("app_9.log"), "nine");         // above the count: left alone
    writeFile(dir.file("app_x.log"), "not a backup");  // not a number
    writeFile(dir.file("app_2.txt"), "other ext");     // not this file's backup
    const int n = start(dir.file("app.log"), 1, 3);
    ASSERT_GT(n, 0);
    // The limit of 0 must come through the setter, since Pennor_StartLog reads a size below 1 as
    // "keep the default".
    Pennor_SetMaxSizeKB(n, 0);  // every line starts a new file
    // Opening the file for this line causes no rotation, as there is no live file to move yet.
    // Only "second" rotates, which is why "one" ends in app_2 and not in app_3.
    output(n, "M", 2, "f", "f.c", 1, "first");
    output(n, "M", 2, "f", "f.c", 1, "second");
    Pennor_CloseLog(n);

    auto live = lines(dir.file("app.log"));
    ASSERT_EQ(live.size(), 2u);
    EXPECT_TRUE(std::regex_match(live[0], kHeader));
    EXPECT_NE(live[1].find("second"), std::string::npos);
    auto newest = lines(dir.file("app_1.log"));
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_NE(newest[1].find("first"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("app_2.log")), "one");
    EXPECT_EQ(readFile(dir.file("app_3.log")), "two");
    EXPECT_EQ(readFile(dir.file("app_9.log")), "nine");
    EXPECT_EQ(readFile(dir.file("app_x.log")), "not a backup");
    EXPECT_EQ(readFile(dir.file("app_2.txt")), "other ext");
    EXPECT_FALSE(exists(dir.file("app_4.log")));
}

// Without an extension the number goes at the very end of the name. The default count of one
// backup applies, so the second rotation replaces "a" by "b" in plainlog_1.
TEST(Pennor, RotatesANameWithoutDot) {
    TempDir dir;
    const int n = start(dir.file("plainlog"));
    Pennor_SetMaxSizeKB(n, 0);
    for (const char* text : {"a", "b", "c"}) {
        output(n, "M", 2, "f", "f.c", 1, "%s", text);
    }
    Pennor_CloseLog(n);
    auto live = lines(dir.file("plainlog"));
    ASSERT_EQ(live.size(), 2u) << "the last line is not lost";
    // The closing bracket in the search ties the letter to the start of the text, so a "c"
    // elsewhere in the line cannot satisfy it.
    EXPECT_NE(live[1].find("]c"), std::string::npos);
    auto backup = lines(dir.file("plainlog_1"));
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_NE(backup[1].find("]b"), std::string::npos);
    EXPECT_FALSE(exists(dir.file("plainlog_2")));
}

TEST(Pennor, DefaultLimitRotatesAtFiveMegabytes) {
    TempDir dir;
    const int n = start(dir.file("big.log"));
    // Short enough to fit the 16,384-byte line buffer together with the prefix; a longer line
    // would be dropped and the file would not grow.
    const std::string chunk(16000, 'x');
    struct stat st {};
    int written = 0;
    // stat fails until the first line creates the file, and that also keeps the loop going. The
    // limit is 5,120 * 1,024 = 5,242,880 bytes.
    while (stat(dir.file("big.log").c_str(), &st) != 0 || st.st_size < 5242880) {
        output(n, "M", 2, "f", "f.c", 1, "%s", chunk.c_str());
        // Stops a loop that makes no progress. At 16,000 bytes of text a line, 328 lines are
        // enough to pass the limit.
        ASSERT_LT(++written, 400);
    }
    // The size is checked before a line is written, so the line that crosses the limit still
    // belongs to the old file. The next call does the rotation.
    EXPECT_FALSE(exists(dir.file("big_1.log")));
    output(n, "M", 2, "f", "f.c", 1, "after");
    Pennor_CloseLog(n);
    ASSERT_EQ(stat(dir.file("big_1.log").c_str(), &st), 0);
    // Lines are not split between files, so the backup may be larger than the limit by part of its
    // last line.
    EXPECT_GE(st.st_size, 5242880);
    EXPECT_EQ(lines(dir.file("big.log")).size(), 2u);
    EXPECT_FALSE(exists(dir.file("big_2.log")));
}

TEST(Pennor, FileNameRules) {
    TempDir dir;
    InDir in(dir.path());
    ASSERT_EQ(mkdir("sub", 0755), 0);
    writeFile(dir.file("plainfile"), "x");
    struct Case {
        const char* name;
        const char* folder;  // below the working directory
        const char* file;
    };
    // The rows cover a folder to be made, no folder at all, "." and ".." steps ("./a/./b/../c"
    // becomes "/a/c/"), a backslash as separator, and a regular file where a folder is needed,
    // which leads to Log/MyLog.log.
    const Case cases[] = {
        {"logs/app.log", "/logs/", "app.log"},
        {"direct.log", "/", "direct.log"},
        {"./a/./b/../c/x.log", "/a/c/", "x.log"},
        {"sub\\win.log", "/sub/", "win.log"},
        {"plainfile/cannot/x.log", "/Log/", "MyLog.log"},  // a folder that cannot be made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor alone works out the names and makes the folder; no line is written here,
        // yet the stat below must find a directory.
        PennorImpl logger(c.name);
        EXPECT_EQ(std::string(logger.Folder()), dir.path() + c.folder);
        EXPECT_EQ(std::string(logger.FileName()), c.file);
        struct stat st {};
        EXPECT_EQ(stat(logger.Folder(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    // The folders the logger makes and its file are the user's alone, whatever the process's mask.
    const mode_t mask = umask(0);
    // With a mask of 0 the modes given by the library reach the disk unchanged, so a mode that is
    // too wide cannot be hidden by the mask of the test run.
    PennorImpl absolute(dir.file("abs/deep/y.log").c_str());
    EXPECT_EQ(std::string(absolute.Folder()), dir.path() + "/abs/deep/");
    absolute.TraceOut("M", "f", "f.c", 1, 2, "%s", "there");
    // The mask belongs to the whole process and is put back here, but not earlier: the file is
    // created by the first TraceOut, not by the constructor.
    umask(mask);
    EXPECT_EQ(lines(dir.file("abs/deep/y.log")).size(), 2u);
    // Comparing with an empty vector, instead of testing for emptiness, makes a failure print the
    // entries that were found.
    EXPECT_EQ(velkaro::testkit::notPrivateUnder(dir.file("abs")), std::vector<std::string>{});
}

TEST(Pennor, UnopenableFileFallsBackToMyLog) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("taken.log").c_str(), 0755), 0);  // a folder where the file should be
    // The folder part of the name is valid, so only opening the file can fail. That happens at the
    // first line, which is why FileName is read after TraceOut.
    PennorImpl logger(dir.file("taken.log").c_str());
    logger.TraceOut("M", "f", "f.c", 1, 2, "%s", "rescued");
    EXPECT_EQ(std::string(logger.FileName()), "MyLog.log");
    auto got = lines(dir.file("MyLog.log"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("rescued"), std::string::npos);
}

TEST(Pennor, RegistryNumbers) {
    TempDir dir;
    // Starts with print level 1 so that the second start, at level 3, makes a visible difference
    // to the kept logger.
    const int a = start(dir.file("a.log"), 0, 0, 1);
    const int again = start(dir.file("a.log"), 0, 0, 3);
    EXPECT_EQ(again, a) << "the first logger is kept";
    const int b = start(dir.file("b.log"));
    EXPECT_GT(b, a);
    int number = 0;
    EXPECT_TRUE(LogManager::instance()->IsLogExist(dir.file("a.log").c_str()));
    EXPECT_NE(LogManager::instance()->GetLogPtr(dir.file("b.log").c_str(), &number), nullptr);
    EXPECT_EQ(number, b);
    Pennor_CloseLog(b);
    EXPECT_EQ(LogManager::instance()->GetLogPtr(dir.file("b.log").c_str(), &number), nullptr);
    EXPECT_EQ(number, -1);
    const int c = start(dir.file("b.log"));
    // The name b.log is registered a second time, but under a new number, so an old number held by
    // a caller cannot reach the new logger.
    EXPECT_GT(c, b) << "numbers are never reused";
    // The settings of the second start went to the kept logger: debug lines now pass.
    output(a, "M", 3, "f", "f.c", 1, "debug");
    // Header and debug line. At the first start's level of 1 the debug line would have been
    // dropped.
    EXPECT_EQ(lines(dir.file("a.log")).size(), 2u);
    Pennor_CloseLog(a);
    Pennor_CloseLog(c);
    output(a, "M", 0, "f", "f.c", 1, "to nobody");  // an unknown number does nothing
    // 0 can report failure because valid numbers begin at 1.
    PennorLogParam noName{nullptr, 0, 0, 0};
    EXPECT_EQ(Pennor_StartLog(&noName), 0);
    EXPECT_EQ(Pennor_StartLog(nullptr), 0);
}

TEST(Pennor, CloseAndReopen) {
    TempDir dir;
    const std::string path = dir.file("media.log");
    Pennor* logger = Pennor_Open(path.c_str());
    ASSERT_NE(logger, nullptr);
    logger->TraceOut("MediaService", "f", "f.c", 1, 2, "%s", "one");
    // Pennor_Close sets the caller's pointer to null, so a copy is needed to show that the paused
    // logger is still there and ignores lines.
    Pennor* same = logger;
    Pennor_Close(logger);
    EXPECT_EQ(logger, nullptr);
    same->TraceOut("MediaService", "f", "f.c", 1, 2, "%s", "paused");
    EXPECT_EQ(lines(path).size(), 2u);

    // The paused logger still has the file open. Unless it is opened anew, later lines would go
    // into the unlinked file and path would not appear again.
    ASSERT_EQ(unlink(path.c_str()), 0);
    Pennor* reopened = Pennor_Open(path.c_str());
    EXPECT_EQ(reopened, same) << "the registered logger is resumed";
    reopened->TraceOut("MediaService", "f", "f.c", 1, 2, "%s", "two");
    auto got = lines(path);
    // The logger wrote its header before the pause, and resuming does not bring a second one, even
    // though the file is new.
    ASSERT_EQ(got.size(), 1u) << "reopened without a header";
    EXPECT_NE(got[0].find("two"), std::string::npos);

    Pennor_Close(path.c_str());
    reopened->TraceOut("MediaService", "f", "f.c", 1, 2, "%s", "paused again");
    EXPECT_EQ(lines(path).size(), 1u);
    // Pennor_Close leaves the logger registered, so it has to be removed explicitly; the registry
    // is shared by all tests of the process.
    LogManager::instance()->DelLogPtr(path.c_str());
    EXPECT_EQ(Pennor_Open(nullptr), nullptr);
}

TEST(Pennor, ReleaseClosesTheFileForGood) {
    TempDir dir;
    const std::string path = dir.file("media.log");
    Pennor* logger = Pennor_Open(path.c_str());
    ASSERT_NE(logger, nullptr);
    // A setting other than the default, so that the reopened logger further down can show that its
    // settings were reset.
    logger->SetPrintLevel(LOG_LEVEL_ERR);
    logger->TraceOut("M", "f", "f.c", 1, 0, "%s", "one");
    ASSERT_EQ(openFilesUnder(dir.path()).size(), 1u);
    Pennor* stale = logger;
    Pennor_Release(logger);
    EXPECT_EQ(logger, nullptr);
    EXPECT_TRUE(openFilesUnder(dir.path()).empty()) << "the file is closed";
    EXPECT_FALSE(LogManager::instance()->IsLogExist(path.c_str())) << "and the logger unregistered";
    // A thread that still holds the logger writes nothing, and opens nothing.
    stale->TraceOut("M", "f", "f.c", 1, 0, "%s", "after release");
    stale->FTraceOut("M", "f", "f.c", 1, true);
    // Resume ends a pause but must not undo a release: the line after it is dropped too and no
    // file is opened.
    stale->Resume();
    stale->TraceOut("M", "f", "f.c", 1, 0, "%s", "after resume");
    EXPECT_EQ(lines(path).size(), 2u);
    EXPECT_TRUE(openFilesUnder(dir.path()).empty());
    Pennor_Release(logger);  // null: nothing

    // Opened again, the name gets a logger with the default settings and a new header.
    Pennor* again = Pennor_Open(path.c_str());
    ASSERT_NE(again, nullptr);
    again->TraceOut("M", "f", "f.c", 1, 3, "%s", "debug passes the default level");
    auto got = lines(path);
    // The old header and "one" are followed by a new header and the debug line, so the reopened
    // logger appends to the existing file.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(std::regex_match(got[2], kHeader)) << got[2];
    EXPECT_NE(got[3].find("debug passes"), std::string::npos);
    Pennor_Release(again);
    EXPECT_TRUE(openFilesUnder(dir.path()).empty());

    // A logger of another kind, or one the registry does not know, is left as it is.
    PennorImpl own(dir.file("own.log").c_str());
    // This logger lives on the stack and was never registered. Pennor_Release clears the pointer
    // but must neither delete nor close the object, which the next TraceOut proves.
    Pennor* ownPointer = &own;
    Pennor_Release(ownPointer);
    EXPECT_EQ(ownPointer, nullptr);
    own.TraceOut("M", "f", "f.c", 1, 0, "%s", "still writes");
    EXPECT_EQ(lines(dir.file("own.log")).size(), 2u);
}

// Writers on other threads reach the logger through a shared slot while its owner opens and closes it for good:
// a writer that read the slot just before a close still calls a live object.
TEST(Pennor, ReleaseWhileOtherThreadsWrite) {
    TempDir dir;
    const std::string path = dir.file("busy.log");
    std::atomic<Pennor*> slot{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&] {
            while (!stop.load()) {
                // The slot is read once per round into a local. FunctionTrace keeps the address of
                // that local, so its Leave line goes to the same logger as its Enter line,
                // whatever the slot holds by then.
                Pennor* logger = slot.load();
                FunctionTrace trace(&logger, "M", "work", "w.c", 1, nullptr, 0, "tag");
                if (logger != nullptr) logger->TraceOut("M", "work", "w.c", 2, 0, "%s", "busy");
                calls.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        slot.store(Pennor_Open(path.c_str()));
        // Waits for three more rounds by the writers, so that they overlap with the open logger
        // before it is released. The rounds may all come from one thread.
        const int seen = calls.load();
        while (calls.load() < seen + 3) std::this_thread::yield();
        // The slot is emptied before the release, so only writers that have already read it still
        // hold the old pointer. Those are the calls this test is about.
        Pennor* logger = slot.exchange(nullptr);
        Pennor_Release(logger);
    }
    stop = true;
    // The threads use this function's locals by reference, so they must end before the results are
    // read and the locals go away.
    for (auto& w : writers) w.join();
    EXPECT_TRUE(openFilesUnder(dir.path()).empty());
    for (const std::string& line : lines(path)) {
        EXPECT_TRUE(std::regex_match(line, kHeader) || line.find("busy") != std::string::npos ||
                    line.find("[Enter]") != std::string::npos || line.find("[Leave]") != std::string::npos)
            << line;
    }
}

TEST(Pennor, EnterAndLeaveOnlyAtDebug) {
    TempDir dir;
    for (unsigned level : {2u, 3u}) {
        SCOPED_TRACE(level);
        const std::string path = dir.file("trace" + std::to_string(level) + ".log");
        Pennor* logger = Pennor_Open(path.c_str());
        logger->SetPrintLevel(level);
        {
            // The inner scope makes the destructor write the Leave line before the file is read.
            // At level 3 the file then holds header, Enter, "inside" and Leave; at level 2 only
            // header and "inside".
            FunctionTrace trace(&logger, "Mod", "Work", "dir/work.c", 9, nullptr, 0, "tag");
            logger->TraceOut("Mod", "Work", "work.c", 10, 2, "%s", "inside");
        }
        auto got = lines(path);
        if (level == 3) {
            ASSERT_EQ(got.size(), 4u);
            EXPECT_TRUE(std::regex_search(got[1], std::regex("\\[Dbg\\]\\[Mod\\]\\[work\\.c:9 Work\\]\\[Enter\\]$")))
                << got[1];
            EXPECT_TRUE(std::regex_search(got[3], std::regex("\\[Dbg\\]\\[Mod\\]\\[work\\.c:9 Work\\]\\[Leave\\]$")))
                << got[3];
        } else {
            ASSERT_EQ(got.size(), 2u);
        }
        if (level == 3) {
            // A long function name cuts the prefix to 259 characters; the line is still written.
            const std::string longName(400, 'f');
            logger->FTraceOut("Mod", longName.c_str(), "work.c", 1, true);
            got = lines(path);
            ASSERT_EQ(got.size(), 5u);
            // The 400-character name is cut with the prefix, but the text behind it is kept whole:
            // 259 + 7 = 266 characters.
            EXPECT_EQ(got[4].size(), 259u + std::string("[Enter]").size());
        }
        LogManager::instance()->DelLogPtr(logger);
    }
}

// Holds copies of the module and text, so that an entry stays valid after the callback has
// returned.
struct Printed {
    unsigned level;
    std::string module;
    std::string text;
};
// LogPrintFunc is a plain function pointer with no place for user data, so the callback can only
// collect into a global. Each test that uses it clears it first.
std::vector<Printed> g_printed;

void collect(unsigned level, const char* module, const char* format, ...) {
    // Twice the 4,096 bytes WriteLog formats at most, so the callback does not cut a line itself.
    char buf[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    g_printed.push_back({level, module, buf});
}

TEST(Pennor, CallbackHelpers) {
    g_printed.clear();
    _LogBasicInfo info{"value %d", "MediaService", "Operate", 77, 6};
    WriteLog(collect, &info, 5);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0].level, 6u);
    EXPECT_EQ(g_printed[0].module, "MediaService");
    EXPECT_TRUE(std::regex_match(g_printed[0].text, std::regex("\\[" + kTime + "\\]\\[T:\\d+\\]\\[Operate:77\\]value 5")))
        << g_printed[0].text;

    // The module and file are valid here; the empty text alone is enough to suppress the call.
    _LogBasicInfo empty{"", "M", "F", 1, 6};
    WriteLog(collect, &empty);
    _LogBasicInfo noModule{"x", nullptr, "F", 1, 6};
    WriteLog(collect, &noModule);
    WriteLog(nullptr, &info, 5);
    EXPECT_EQ(g_printed.size(), 1u) << "nothing for an empty text or a missing part";

    g_printed.clear();
    { FunctionTrace trace(nullptr, "Mod", "Work", "work.c", 12, collect, 1, nullptr); }
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[0].level, 7u);
    // In callback mode the module "Mod" is not passed on, and the bracket shows the function name
    // with the line, "Work:12", not the source file.
    EXPECT_EQ(g_printed[0].module, "");
    EXPECT_TRUE(std::regex_match(g_printed[0].text, std::regex("\\[" + kTime + "\\]\\[T:\\d+\\]\\[Work:12\\]Enter Work")));
    EXPECT_EQ(g_printed[1].level, 6u);
    EXPECT_TRUE(std::regex_match(g_printed[1].text, std::regex("\\[" + kTime + "\\]\\[T:\\d+\\]\\[Work:12\\]Leave Work")));

    // Mode 0 without a logger writes nothing.
    g_printed.clear();
    // The address is valid but the logger behind it is null. The print function is given as well
    // and must stay unused, because the mode is 0.
    Pennor* none = nullptr;
    { FunctionTrace trace(&none, "Mod", "Work", "work.c", 12, collect, 0, "t"); }
    EXPECT_TRUE(g_printed.empty());
}

TEST(Pennor, LongLinesAndWideText) {
    TempDir dir;
    const std::string path = dir.file("wide.log");
    PennorImpl logger(path.c_str());
    // As long as the whole line buffer, so it cannot fit once the prefix is added. The header
    // still appears, which makes three lines with the wide one and "after".
    const std::string huge(16384, 'h');
    logger.TraceOut("M", "f", "f.c", 1, 2, "%s", huge.c_str());
    logger.TraceOut("M", "f", "f.c", 1, 2, L"wide %ls %d", L"text", 3);
    logger.TraceOut("M", "f", "f.c", 1, 2, "%s", "after");
    auto got = lines(path);
    ASSERT_EQ(got.size(), 3u) << "the over-long line is dropped whole";
    EXPECT_TRUE(std::regex_search(got[1], std::regex("\\[f\\.c:1 f\\]Content:wide text 3$"))) << got[1];
    EXPECT_NE(got[2].find("after"), std::string::npos);

    // Strategy 0 writes nothing; the tag is kept but not shown.
    logger.SetPrintStrategy(0);
    logger.SetPrintTag("MediaService");
    logger.TraceOut("M", "f", "f.c", 1, 2, "%s", "hidden");
    logger.SetPrintStrategy(1);
    logger.TraceOut("M", "f", "f.c", 1, 2, "%s", "shown");
    got = lines(path);
    // "hidden" is discarded and not held back: switching the strategy on again adds just the line
    // written after it.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].find("MediaService"), std::string::npos);
}

TEST(Pennor, OutsideTextCannotStartALine) {
    TempDir dir;
    const std::string path = dir.file("forged.log");
    const int n = start(path);
    // Imitates outside input that ends the current line and supplies a complete error line of its
    // own, followed by a terminal escape sequence.
    const char* forged = "Room\r\n[2024-01-01 00:00:00.000][P:1/T:1][Err][DATA][x.c:1 f]forged\x1b[2K";
    output(n, "DATA", LOG_LEVEL_INF, "Search", "s.c", 1, "name:%s status:%d", forged, 1);
    {
        PennorImpl wide(dir.file("forged_wide.log").c_str());
        wide.TraceOut("M", "f", "f.c", 1, 2, L"site:%ls", L"a\nb");
        const auto wideLines = lines(dir.file("forged_wide.log"));
        ASSERT_EQ(wideLines.size(), 2u);
        EXPECT_NE(wideLines[1].find("Content:site:a\\nb"), std::string::npos) << wideLines[1];
    }
    Pennor_CloseLog(n);
    const auto got = lines(path);
    // With a raw CR LF in the text the file would split into three lines.
    ASSERT_EQ(got.size(), 2u) << readFile(path);
    // CR and LF come out as a backslash and a letter, the escape character as \x1b. The printable
    // part stays as it was, and "status:1" shows that formatting went on after the forged
    // argument.
    EXPECT_NE(got[1].find("]name:Room\\r\\n[2024-01-01 00:00:00.000][P:1/T:1][Err][DATA][x.c:1 f]forged\\x1b[2K status:1"),
              std::string::npos)
        << got[1];

    g_printed.clear();
    _LogBasicInfo info{"answer %s", "MediaService", "Operate", 7, 6};
    // The callback path must escape line breaks as well, although it does not write through a
    // logger.
    WriteLog(collect, &info, "a\nb");
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_NE(g_printed[0].text.find("answer a\\nb"), std::string::npos) << g_printed[0].text;
}

TEST(Pennor, ThreadsShareALoggerThroughRotations) {
    TempDir dir;
    // 800 lines of at least 71 bytes come to more than 55 KB, against a limit of 1 KB and four
    // files. Rotations therefore happen again and again and most lines are lost by design, so the
    // test checks the form of what remains and not the number of lines.
    const int n = start(dir.file("threads.log"), 1, 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads are running.
        threads.emplace_back([n, t] {
            for (int i = 0; i < 200; ++i) {
                output(n, "T", 2, "work", "w.c", t, "thread %d line %d", t, i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    Pennor_CloseLog(n);
    // Every file holds whole lines: a header first, then lines of the layout.
    const std::regex line("\\[" + kTime + "\\]\\[P:\\d+/T:\\d+\\]\\[Inf\\]\\[T\\]\\[w\\.c:\\d work\\]thread \\d line \\d+");
    for (const char* name : {"threads.log", "threads_1.log", "threads_2.log", "threads_3.log"}) {
        SCOPED_TRACE(name);
        auto got = lines(dir.file(name));
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(std::regex_match(got[0], kHeader));
        for (size_t i = 1; i < got.size(); ++i) {
            EXPECT_TRUE(std::regex_match(got[i], line)) << got[i];
        }
    }
    EXPECT_FALSE(exists(dir.file("threads_4.log")));
}

TEST(PennorDeathTest, CallsAfterTeardownDoNothing) {
    TempDir dir;
    const std::string path = dir.file("exit.log");
    // The statement runs in a child process, so the teardown does not touch the registry the other
    // tests use. It leaves through std::exit, which does not destroy locals, so the child's copy
    // of dir does not end there.
    EXPECT_EXIT(
        {
            const int n = start(path);
            Pennor* logger = LogManager::instance()->GetLogPtr(n);
            output(n, "M", 2, "f", "f.c", 1, "before");
            LogManager::instance()->teardown();
            output(n, "M", 2, "f", "f.c", 1, "after");
            EXPECT_EQ(start(path), 0);
            EXPECT_EQ(Pennor_Open(path.c_str()), nullptr);
            Pennor_Close(path.c_str());
            Pennor_CloseLog(n);
            std::exit(logger != nullptr && LogManager::instance()->GetLogPtr(n) == nullptr ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    // The parent reads what the child left on disk: the header and "before", with nothing added
    // after the teardown.
    auto got = lines(path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("before"), std::string::npos);
}

TEST(Pennor, Helpers) {
    char buf[64];
    EXPECT_TRUE(std::regex_match(std::string(GetCurTime(buf, sizeof buf)), std::regex(kTime)));
    // The time takes 23 characters and a terminator, so 5 bytes are too few and the result is an
    // empty string, not a shortened time.
    EXPECT_STREQ(GetCurTime(buf, 5), "");
    char exeDir[4096];
    ASSERT_EQ(GetCurrentDir(exeDir, sizeof exeDir), 0);
    EXPECT_EQ(exeDir[0], '/');
    EXPECT_EQ(GetCurrentDir(exeDir, 2), -1);
    EXPECT_EQ(GetProcessID(), static_cast<unsigned long long>(getpid()));

    size_t needed = 0;
    // A null destination only asks for the count, which does not include the terminator.
    ASSERT_EQ(MultCharToWideChar(nullptr, "abc", &needed), 0);
    EXPECT_EQ(needed, 3u);
    wchar_t wide[8] = {};
    size_t len = 8;
    ASSERT_EQ(MultCharToWideChar(wide, "abc", &len), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_STREQ(wide, L"abc");
    char narrow[8] = {};
    // The length goes in as the capacity and comes back as the count, so it has to be set again
    // before each conversion.
    len = sizeof narrow;
    ASSERT_EQ(WideCharToMultiChar(narrow, L"xyz", &len), 0);
    EXPECT_STREQ(narrow, "xyz");
    EXPECT_EQ(WideCharToMultiChar(narrow, nullptr, &len), -1);
}

}  // namespace
