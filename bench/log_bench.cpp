// Lines per second of Pennor and of the framework's logger against log4cpp with a rolling file appender, one and
// four threads, the same text to a file of a temporary folder.
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/RollingFileAppender.hh>
#include <string>

#include "bench_main.h"
#include "brinx/log/log_writer.h"
#include "brinx/log/logger.h"
#include "pennor/Pennor.h"

namespace {

using velkaro::bench::pair;

const char* const kText = "session 42 connected to 192.0.2.10:443 in 12 ms";

// Chosen once per process, under the folder that the environment variable names or else under
// /tmp; the three loggers put their files into it.
const std::string& folder() {
    static const std::string path = [] {
        const char* base = std::getenv("VELKARO_TEST_TMP");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/velkaro-bench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp replaces the six X in the buffer itself, which is why it gets a writable copy
        // with a terminator. Null means that no folder was made, and the files then go to /tmp.
        return std::string(mkdtemp(buffer.data()) != nullptr ? buffer.data() : "/tmp");
    }();
    return path;
}

// Turns its variable arguments into the va_list that Pennor_Outputf takes; this step is part of
// each timed line.
void pennorLine(int number, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Pennor_Outputf(number, "BENCH", LOG_LEVEL_INF, "pennorLine", __FILE__, __LINE__, format, args);
    va_end(args);
}

// A function-local static is initialised once even when four benchmark threads arrive together:
// one starts the log and the others wait for its number. The two loggers below rely on this too.
int pennorLogger() {
    static const int number = [] {
        // A named string, because param holds a bare pointer into it that must stay valid during
        // the call.
        const std::string file = folder() + "/pennor.log";
        PennorLogParam param{file.c_str(), 5120, 1, LOG_LEVEL_DBG};
        return Pennor_StartLog(&param);
    }();
    return number;
}

brinx::loggerImpl& frameworkLogger() {
    // Allocated and not deleted, so the logger stays usable until the process ends.
    static brinx::loggerImpl* log = [] {
        auto* l = new brinx::loggerImpl;
        l->id("BENCH");
        l->filename(brinx::istr(folder() + "/framework.log"));
        l->consoleOn(false);
        return l;
    }();
    return *log;
}

log4cpp::Category& log4cppCategory() {
    static log4cpp::Category* category = [] {
        // At most 5,242,880 bytes per file, with one backup. The category takes over the appender
        // and the appender its layout, so neither is deleted here.
        auto* appender = new log4cpp::RollingFileAppender("bench", folder() + "/log4cpp.log", 5120 * 1024, 1);
        auto* layout = new log4cpp::PatternLayout();
        layout->setConversionPattern("[%d{%Y-%m-%d %H:%M:%S,%l}][T:%t][%c][%p] %m%n");
        appender->setLayout(layout);
        log4cpp::Category& c = log4cpp::Category::getInstance("BENCH");
        // Without this, each line would also go to the appenders of the parent category.
        c.setAdditivity(false);
        c.addAppender(appender);
        c.setPriority(log4cpp::Priority::DEBUG);
        return &c;
    }();
    return *category;
}

void logCases() {
    for (int threads : {1, 4}) {
        // Copies threads, as the loop variable is gone after this function. Rates use wall-clock
        // time, because CPU time would leave out the time that threads spend blocked on each
        // other.
        auto options = [threads](benchmark::internal::Benchmark* b) { b->Threads(threads)->UseRealTime(); };
        pair(
            "log.pennor",
            [](benchmark::State& state) {
                const int number = pennorLogger();
                for (auto _ : state) pennorLine(number, "%s", kText);
                // Counted per thread and summed by the library: 4 threads of 1,000 lines report
                // 4,000.
                state.SetItemsProcessed(state.iterations());
            },
            [](benchmark::State& state) {
                log4cpp::Category& c = log4cppCategory();
                for (auto _ : state) c.info("%s", kText);
                state.SetItemsProcessed(state.iterations());
            },
            options);
        pair(
            "log.framework",
            [](benchmark::State& state) {
                brinx::loggerImpl& log = frameworkLogger();
                for (auto _ : state) brinx::writeInfoLog(log, __FILE__, __LINE__, "logCases", kText, "INFO");
                state.SetItemsProcessed(state.iterations());
            },
            [](benchmark::State& state) {
                log4cpp::Category& c = log4cppCategory();
                for (auto _ : state) c.info("%s", kText);
                state.SetItemsProcessed(state.iterations());
            },
            options);
    }
}

}  // namespace

int main(int argc, char** argv) {
    logCases();
    return velkaro::bench::runAll(argc, argv);
}
