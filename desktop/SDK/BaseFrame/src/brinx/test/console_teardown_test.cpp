// Taking the console down while the framework logger echoes to it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include "brinx/log/log_console.h"
#include "brinx/log/logger.h"

namespace brinx {
namespace {

// The flush thread "screen" logs its end on the framework logger; with the console echo on, that
// line goes back to the console while destroy() waits for the thread.
TEST(ConsoleTeardown, DestroyWithTheLoggerEchoingToTheConsoleReturns) {
    logger& log = logger_factory::instance("BRINX");
    const bool echo = log.consoleOn();
    const bool info = log.infoOn();
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    log.infoOn(true);
    log.consoleOn(true);
    console::destroy();
    console::open();
    auto done = std::async(std::launch::async, [] { console::destroy(); });
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned);
    if (!returned) std::_Exit(1);
    log.consoleOn(echo);
    log.infoOn(info);
    console::destroy();
    std::cout.rdbuf(old);
    // The thread's last lines were written, not lost with the console.
    EXPECT_NE(std::string::npos, sink.str().find("thread end."));
}

}  // namespace
}  // namespace brinx
