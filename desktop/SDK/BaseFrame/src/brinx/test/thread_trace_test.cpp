// The trace lines of a worker's run, stop and join while the framework logger traces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "brinx/log/logger.h"
#include "brinx/mt/mt_simplethread.h"
#include "testkit/tempdir.h"

namespace brinx {
namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;

// Points the framework logger at a temporary file with tracing on, and back afterwards.
class FrameworkTrace : public ::testing::Test {
protected:
    FrameworkTrace() : log_(logger_factory::instance("BRINX")), file_(dir_.file("trace.log")) {
        log_.flush();
        log_.filename(istr(file_));
        log_.debugOn(true);
        ::setenv("BRINX_TRACE_ON", "on", 1);
        log_.traceOn(true);
        ::unsetenv("BRINX_TRACE_ON");
    }
    ~FrameworkTrace() override {
        log_.traceOn(false);
        log_.flush();
        log_.filename(istr(""));
    }
    // The trace lines written so far, each from "TRACE" on.
    std::vector<std::string> traces() {
        log_.flush();
        std::vector<std::string> out;
        std::istringstream in(readFile(file_));
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find("] TRACE");
            if (at != std::string::npos) out.push_back(line.substr(at + 2));
        }
        return out;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& start) {
        for (const auto& l : lines) {
            if (l.rfind(start, 0) == 0) return true;
        }
        return false;
    }

    logger& log_;
    TempDir dir_;
    std::string file_;
};

class Waiter : public SimpleThread {
public:
    Waiter() : SimpleThread(nullptr, "waiter") {}

protected:
    void onWork() override { wait(Time::milliSeconds(100)); }
};

TEST_F(FrameworkTrace, RunStopAndJoinWriteEntryAndExitLines) {
    ASSERT_TRUE(log_.traceOn());
    Handle<Waiter> t(new Waiter);
    t->startAndWait();
    const std::string full = t->fullname().str();
    t->stop();
    const auto l = traces();
    struct Case {
        std::string start;
    } cases[] = {// run is entered inside the worker's own run_i frame.
                 {"TRACE  .... run( waiter )"},
                 {"TRACE~ ____ run( waiter )"},
                 {"TRACE  stop( " + full + " )"},
                 {"TRACE~ stop( " + full + " )"},
                 // join runs inside stop, one level deeper.
                 {"TRACE  .... join()"},
                 {"TRACE~ ____ join()"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_TRUE(has(l, c.start)) << readFile(file_);
    }
}

TEST_F(FrameworkTrace, AnExplicitJoinIsTraced) {
    Handle<Waiter> t(new Waiter);
    t->startAndWait();
    t->stopOnly();
    t->join();
    const auto l = traces();
    EXPECT_TRUE(has(l, "TRACE  join()")) << readFile(file_);
    EXPECT_TRUE(has(l, "TRACE~ join()")) << readFile(file_);
}

}  // namespace
}  // namespace brinx
