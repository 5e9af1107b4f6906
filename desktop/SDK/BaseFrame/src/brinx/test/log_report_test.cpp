// Log lines, framed reports, the tracer's stacks and trace lines, and the report a framework throw leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brinx/base/base_type_stringref.h"
#include "brinx/cfg/cfg_file.h"
#include "brinx/log/log_writer.h"
#include "brinx/log/logger.h"
#include "brinx/log/tracer.h"
#include "brinx/util/util_dumper.h"
#include "testkit/tempdir.h"

using namespace brinx;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

namespace {

// The line feeds are dropped, and one at the very end adds no further entry: "a\n\n" gives "a" and
// an empty line. An empty last entry therefore means the text ended with an empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// A logger of its own writing to a file of a temporary folder.
class ReportTest : public ::testing::Test {
protected:
    // The file name comes from dir_, so dir_ has to be constructed first.
    ReportTest() : file_(dir_.file("report.log")) {
        log_.id("REPORT");
        log_.filename(istr(file_));
    }
    // Returns what has reached the file so far. Tests that write entry or trace lines call
    // log_.flush() before it.
    std::string written() { return readFile(file_); }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the logger goes before the folder its file is in.
    TempDir dir_;
    std::string file_;
    loggerImpl log_;
};

TEST_F(ReportTest, InfoLine) {
    writeInfoLog(log_, __FILE__, __LINE__, "f", "hello", "INFO");
    writeInfoLog(log_, __FILE__, __LINE__, "f", "plain", "");
    // A null message and a null type are both left out, so the line ends right after the id and
    // one blank.
    writeInfoLog(log_, __FILE__, __LINE__, "f", nullptr, nullptr);
    const auto l = lines(written());
    ASSERT_EQ(l.size(), 3u);
    // Date-time, the thread's identity in angle brackets (not a framework thread), the id and the type.
    EXPECT_NE(l[0].find(">[REPORT][INFO] hello"), std::string::npos) << l[0];
    EXPECT_NE(l[0].find('<'), std::string::npos);
    // Braces would hold the name of a framework thread, and the test runs on a plain one.
    EXPECT_EQ(l[0].find('{'), std::string::npos);
    EXPECT_NE(l[1].find(">[REPORT] plain"), std::string::npos) << l[1];
    // 9 is the length of "[REPORT] " with its blank.
    EXPECT_EQ(l[2].substr(l[2].size() - 9), "[REPORT] ");
}

TEST_F(ReportTest, CallersTextsKeepToTheirLines) {
    // A message may carry what a peer sent: its control characters are escaped, the report's own lines stay.
    const char* hostile = "name\r\n2024-01-01 00:00:00 [REPORT][INFO] forged\x1b[2J";
    // The same text goes through the info, error, exception and entry writers in turn, since each
    // puts it at a different place in its output.
    writeInfoLog(log_, __FILE__, __LINE__, "f", hostile, "INFO");
    writeErrorLog(log_, "a.cpp", 1, "f", hostile, "<ERROR>");
    writeExcptLog(log_, "a.cpp", 1, "f", hostile);
    writeEntryLog(log_, "head", hostile, "", '.');
    log_.flush();
    const std::string text = written();
    // The double backslashes stand for visible text: a carriage return appears as the two
    // characters \r, and the escape character as \x1b. The printable rest is unchanged.
    const std::string shown = "name\\r\\n2024-01-01 00:00:00 [REPORT][INFO] forged\\x1b[2J";
    EXPECT_NE(text.find("[REPORT][INFO] " + shown + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n     CAUSE: " + shown + "\n        AT: f(a.cpp:1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + shown + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("head " + shown + " ."), std::string::npos) << text;
    // The date from the message is still in the file but never at the start of a line, where it
    // could pass for an entry of its own.
    EXPECT_EQ(text.find("\n2024-01-01"), std::string::npos);
    EXPECT_EQ(text.find_first_of("\r\x1b"), std::string::npos);
}

TEST_F(ReportTest, EntryLines) {
    writeEntryLog(log_, "head", "text", "", '.');
    writeEntryLog(log_, "head", "text", "end", '-');
    const std::string longText(200, 'x');
    writeEntryLog(log_, "head", longText.c_str(), "", '.');
    writeEntryLog(log_, "head", longText.c_str(), "end", '.');
    log_.flush();
    const auto l = lines(written());
    ASSERT_EQ(l.size(), 4u);
    // Fill characters bring the line to 118: "head text " takes 10, which leaves 108.
    EXPECT_EQ(l[0], "head text " + std::string(108, '.'));
    EXPECT_EQ(l[0].size(), 118u);
    // The end text and the blank before it come out of the filling: 10 + 104 + 4 = 118.
    EXPECT_EQ(l[1], "head text " + std::string(104, '-') + " end");
    // A text that is too long gets no filling and is not cut either; the line just grows past 118.
    EXPECT_EQ(l[2], "head " + longText);
    EXPECT_EQ(l[3], "head " + longText + " end");
}

TEST_F(ReportTest, FramedReportShape) {
    writeErrorLog(log_, "file.cpp", 12, "func", "went wrong", "<WARNING>");
    const std::string text = written();
    const auto l = lines(text);
    // Ends the test if lines are missing, because the checks below use fixed indexes.
    ASSERT_GE(l.size(), 8u) << text;
    // The report opens with an empty line, so it stands apart from whatever was logged before it.
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1].size(), 118u);
    EXPECT_NE(l[1].find("[REPORT][<WARNING>]"), std::string::npos) << l[1];
    EXPECT_EQ(l[1].substr(l[1].size() - 10), std::string(10, '-'));
    // The label is set flush right: 108 blanks, one more and the nine characters of <WARNING> make
    // 118. The rule beneath it is as long as the label.
    EXPECT_EQ(l[2], std::string(108, ' ') + " <WARNING>");
    EXPECT_EQ(l[3], std::string(108, ' ') + " " + std::string(9, '='));
    EXPECT_EQ(l[4], "     CAUSE: went wrong");
    EXPECT_EQ(l[5], "        AT: func(file.cpp:12)");
    // Only the start is compared, since the frames depend on what the thread has on its stack.
    EXPECT_EQ(l[6].substr(0, 12), "CALL STACK: ");
    EXPECT_EQ(l[l.size() - 2], std::string(118, '-'));
    EXPECT_EQ(l.back(), "");
    // One line feed ends the closing rule and the second makes the empty line after it.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST_F(ReportTest, LabelsAndBodies) {
    // The rows must stand in the order of the five calls below, because the loop walks through the
    // file once and matches one report to each row.
    struct Case {
        const char* label;
        const char* firstBodyLine;
        const char* mustHave;
        const char* mustNotHave;
    } cases[] = {
        {"<ERROR>", "     CAUSE: bad", "        AT: f(a.cpp:1)", "WILL DO"},
        {"EXCEPTION", "     CAUSE: catch a exception.", "\nbad\n", "WILL DO"},
        {"THROWING", "     CAUSE: bad", "CALL STACK: ", "WILL DO"},
        {"ASSERT FAILURE", " CONDITION: x > 0", "   WILL DO: retry", "CAUSE"},
        {"ENSURE FAILURE", " CONDITION: x > 0", "CALL STACK: ", "WILL DO"},
    };
    writeErrorLog(log_, "a.cpp", 1, "f", "bad", "<ERROR>");
    writeExcptLog(log_, "a.cpp", 1, "f", "bad");
    exceptionThrown(log_, "a.cpp", 1, "f", "bad");
    assertFailure(log_, "x > 0", "a.cpp", 1, "f", "retry");
    ensureFailure(log_, "x > 0", "a.cpp", 1, "f", "");
    const std::string text = written();
    // Each report starts with an empty line and ends with an empty line after its closing rule.
    const std::string closing = std::string(118, '-') + "\n\n";
    // Start of the report under test. It moves past each closing rule, so a text found in one
    // report cannot satisfy the check of another.
    size_t from = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t end = text.find(closing, from);
        ASSERT_NE(end, std::string::npos);
        const std::string report = text.substr(from, end + closing.size() - from);
        from = end + closing.size();
        EXPECT_NE(report.find(std::string(" ") + c.label + "\n"), std::string::npos) << report;
        // The underline is as long as its label, so its length is worked out from the row.
        EXPECT_NE(report.find(std::string(std::string(c.label).size(), '=') + "\n"), std::string::npos);
        EXPECT_NE(report.find(std::string("\n") + c.firstBodyLine), std::string::npos) << report;
        EXPECT_NE(report.find(c.mustHave), std::string::npos) << report;
        EXPECT_EQ(report.find(c.mustNotHave), std::string::npos) << report;
    }
    // Nothing may be left over: five reports were written and five have been read.
    EXPECT_EQ(from, text.size());

    // A report with every part, and one with no header or footer.
    writeLog(log_, "title", "LBL", "body", "SUB", "foot");
    // With no parts at all, a report shrinks to its two empty lines.
    writeLog(log_, nullptr, "", nullptr, "", nullptr);
    // Skips the five reports already checked. The full report gives nine lines, up to l[8], and
    // the bare one gives the last two.
    const auto l = lines(written().substr(from));
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[1].substr(l[1].size() - 6), " title");
    EXPECT_EQ(l[4], "body");
    // The subtitle has its rule above it, while the label at the top has its rule below. Both are
    // flush right: 114 + 1 + 3 = 118.
    EXPECT_EQ(l[5], std::string(114, ' ') + " ___");
    EXPECT_EQ(l[6], std::string(114, ' ') + " SUB");
    EXPECT_EQ(l[7], std::string(113, '-') + " foot");
    EXPECT_EQ(l[8], "");
    EXPECT_EQ(l[9], "");
    EXPECT_EQ(l[10], "");
}

TEST_F(ReportTest, ReportsFromAFrameworkThreadNameIt) {
    // Writes its line from inside a framework thread, which is the only way to get the thread's
    // name into it.
    class Worker : public SimpleThread {
    public:
        explicit Worker(logger& log) : SimpleThread(nullptr, "reporter"), log_(log) {}

    protected:
        void onWork() override {
            writeInfoLog(log_, __FILE__, __LINE__, "onWork", "from the worker", "INFO");
            livingEnd();
        }

    private:
        // A reference, so the fixture's logger must outlive the thread; the join() in the test
        // sees to that.
        logger& log_;
    };
    Handle<Worker> w(new Worker(log_));
    w->startAndWait();
    // Waits for the thread's end, so that its line is in the file before it is read.
    w->join();
    const std::string text = written();
    // The name given to the constructor follows the type in braces.
    EXPECT_NE(text.find("[REPORT][INFO]{reporter} from the worker"), std::string::npos) << text;
}

TEST(Tracer, StacksAreKeptPerThreadWithTracingOff) {
    loggerImpl quiet;
    tracer& t = tracer::instance();
    // The runner's thread may already have frames, so sizes are compared with this value and not
    // with 0.
    const size_t before = t.container().size();
    {
        // The constructor pushes a frame and the destructor pops it even though this logger has
        // tracing off. That is why exceptions carry a call stack without trace lines being
        // written.
        TraceEntry outer(quiet, "a.cpp", 1, "outer", TraceEntry::BOTH, nullptr);
        TraceEntry inner(quiet, "a.cpp", 2, "inner", TraceEntry::BOTH, "info");
        EXPECT_EQ(t.container().size(), before + 2);
        EXPECT_STREQ(t.container().top().func(), "inner");
        // Another thread sees none of these frames, although it asks the same tracer object.
        std::thread other([&] { EXPECT_TRUE(tracer::instance().container().empty()); });
        other.join();
        // The exception takes the frames present when it is made; its own site, "here", is not
        // added to them.
        const OutOfRangeException e(__FILE__, __LINE__, "here", "m");
        ASSERT_EQ(e.stack().container().size(), before + 2);
        EXPECT_STREQ(e.stack().container().top().func(), "inner");
        std::ostringstream os;
        printTraceStack(os);
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // newest frame is printed first.
        EXPECT_EQ(os.str().rfind("inner(a.cpp:2)", 0), 0u) << os.str();
    }
    EXPECT_EQ(t.container().size(), before);

    std::string indent;
    // Each level is four characters wide, so depth 3 gives 12.
    TraceEntry::indentString(indent, 3, '.');
    EXPECT_EQ(indent, std::string(12, '.'));
}

// A thread that traced takes its stack out of the register when it ends: each connection's threads left theirs.
TEST(Tracer, AnEndedThreadLeavesNoStack) {
    // Asking for the container makes this thread's stack if there is none, so it is already
    // counted in the number taken next.
    tracer::instance().container();
    const size_t before = g__tssCallStack().size();
    for (int i = 0; i < 5; ++i) {
        std::thread worker([] {
            TraceEntry entry(logger_factory::instance("BRINX"), "w.cpp", 9, "work", TraceEntry::NONE, nullptr);
            EXPECT_EQ(tracer::instance().container().size(), 1u);
        });
        // Joined before the next one starts, so the five stacks are never there together, and the
        // last is gone before the register is counted again.
        worker.join();
    }
    EXPECT_EQ(g__tssCallStack().size(), before);
}

TEST(Tracer, CurrentStackCanBeDroppedAndDumped) {
    // Runs on a thread of its own, so destroying the current stack cannot take away frames of the
    // test runner.
    std::thread worker([] {
        tracer& t = tracer::instance();
        t.push("w.cpp", 7, "work");
        EXPECT_EQ(t.callStack().container().size(), 1u);
        t.separator(" | ");
        EXPECT_EQ(t.separator(), istr(" | "));
        dumper d(false, "\n", "  ", 0, "", "{", "}", "", ": ", ", ");
        t.dump(d);
        const std::string text = d.str().str();
        EXPECT_NE(text.find("@brinx::tracer"), std::string::npos) << text;
        EXPECT_NE(text.find("@brinx::CallStack"), std::string::npos) << text;
        EXPECT_NE(text.find("@brinx::stack"), std::string::npos) << text;
        EXPECT_NE(text.find("@brinx::Current"), std::string::npos) << text;
        EXPECT_NE(text.find("_v.separator()"), std::string::npos) << text;
        // Counted after the push, so this thread's own stack is included and must be the one
        // missing afterwards.
        const size_t registered = g__tssCallStack().size();
        t.destroy_current_stack();
        EXPECT_EQ(g__tssCallStack().size(), registered - 1);
        // Asking for the container after the destruction is allowed: it returns a new, empty
        // stack, and the frame pushed before is gone.
        EXPECT_TRUE(t.container().empty());  // made afresh
    });
    worker.join();
}

TEST_F(ReportTest, TraceLines) {
    ::setenv("BRINX_TRACE_ON", "on", 1);
    // The environment variable is set only around this call. Tracing stays on after it is removed,
    // as the next check shows, so other tests are not affected.
    log_.traceOn(true);
    ::unsetenv("BRINX_TRACE_ON");
    ASSERT_TRUE(log_.traceOn());
    // A fresh thread has an empty stack: the first entry has depth 0.
    std::thread worker([this] {
        // BOTH writes a line on entry and one on exit, ENTER and EXIT write one each, and NONE
        // writes nothing but still takes a place on the stack.
        TraceEntry first(log_, "t.cpp", 1, "first", TraceEntry::BOTH, nullptr);
        {
            // The inner entries are destroyed in reverse order, before first, so the file holds
            // first and second entering, then third and first leaving.
            TraceEntry second(log_, "t.cpp", 2, "second", TraceEntry::ENTER, "with info");
            TraceEntry third(log_, "t.cpp", 3, "third", TraceEntry::EXIT, "");
            TraceEntry none(log_, "t.cpp", 4, "none", TraceEntry::NONE, nullptr);
        }
    });
    worker.join();
    log_.flush();
    const auto l = lines(written());
    ASSERT_EQ(l.size(), 4u) << written();
    // Trace lines are filled up to the full width whatever their depth.
    for (const auto& line : l) EXPECT_EQ(line.size(), 118u) << line;
    // Cuts off date, thread and id, which differ between runs; 9 is the length of "[REPORT] ".
    auto textOf = [](const std::string& line) { return line.substr(line.find("[REPORT] ") + 9); };
    EXPECT_EQ(textOf(l[0]).rfind("TRACE  first() ...", 0), 0u) << l[0];
    // One level deep, so four dots come before the name. Third is two levels deep and gets eight
    // underscores, since lines written on leaving use those.
    EXPECT_EQ(textOf(l[1]).rfind("TRACE  .... second( with info ) ...", 0), 0u) << l[1];
    EXPECT_EQ(textOf(l[2]).rfind("TRACE~ ________ third() ___", 0), 0u) << l[2];
    EXPECT_EQ(textOf(l[3]).rfind("TRACE~ first() ___", 0), 0u) << l[3];
    EXPECT_EQ(l[3].back(), '_');
}

TEST(Tracer, ClosingOnAnEmptyStackDoesNothing) {
    loggerImpl quiet;
    std::thread worker([&] {
        // On the heap, so that it can be destroyed by hand after its frame has been popped.
        auto* entry = new TraceEntry(quiet, "x.cpp", 1, "x", TraceEntry::NONE, nullptr);
        // Takes the entry's frame away early, so the destructor finds an empty stack.
        tracer::instance().pop();
        delete entry;  // nothing left to pop
        EXPECT_TRUE(tracer::instance().container().empty());
    });
    worker.join();
}

// A framework throw leaves a THROWING report with the thrower's call stack in the log file.
TEST(FrameworkLog, OutOfRangeLeavesAThrowingReport) {
    TempDir dir;
    const std::string logFile = dir.file("brinx.log");
    const std::string cfg = dir.file("p2p_config.pml");
    ASSERT_TRUE(writeFile(cfg, "cfg(log(filename(" + logFile + ")))"));
    // Framework classes report under this id, so redirecting the shared logger is what brings
    // their reports into the file of this test.
    logger& log = logger_factory::instance("BRINX");
    log.reload(istr(cfg));
    // Stops the test if the configuration was not taken over, since later checks would then read
    // the wrong file.
    ASSERT_EQ(log.filename().str(), logFile);
    {
        // Puts a known frame on the stack for the exception and the report to show. NONE keeps it
        // from writing lines of its own.
        TraceEntry frame(log, "caller.cpp", 42, "outerCaller", TraceEntry::NONE, nullptr);
        char buffer[2];
        // The view covers two bytes with a length of 0, so index 5 is out of range.
        StringRef ref(buffer, sizeof buffer, 0);
        try {
            ref.at(5);
            // Reached only if at() returns, and then the test fails rather than passing without an
            // exception.
            FAIL() << "no exception";
        } catch (const OutOfRangeException& e) {
            ASSERT_FALSE(e.stack().container().empty());
            EXPECT_STREQ(e.stack().container().top().func(), "outerCaller");
        }
    }
    log.filename(istr(""));
    // The configuration is reached through the class and would outlast this test, so it is dropped
    // while the temporary folder still exists.
    ConfigFile::destroy();
    const std::string text = readFile(logFile);
    EXPECT_NE(text.find("[BRINX][THROWING]"), std::string::npos) << text;
    EXPECT_NE(text.find(" THROWING\n"), std::string::npos) << text;
    EXPECT_NE(text.find("     CAUSE: brinx::OutOfRangeException"), std::string::npos) << text;
    // The stack starts with the frame of the caller, so the report tells who used the bad index
    // and not just where the check failed.
    EXPECT_NE(text.find("CALL STACK: outerCaller(caller.cpp:42)"), std::string::npos) << text;
}

}  // namespace
