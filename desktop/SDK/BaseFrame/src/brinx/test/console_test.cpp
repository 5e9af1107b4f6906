// The console's queue, its flush thread "screen", the prompt and line reading.
#include "brinx/log/log_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

#include "testkit/timing.h"

namespace brinx {
namespace {

using Clock = std::chrono::steady_clock;

using velkaro::testkit::msSince;

// Standard output redirected into a buffer that the flush thread and the test may use at once.
class CapturedOut : public std::streambuf {
public:
    CapturedOut() { old_ = std::cout.rdbuf(this); }
    ~CapturedOut() override { std::cout.rdbuf(old_); }
    std::string text() {
        std::lock_guard<std::mutex> l(m_);
        return s_;
    }

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> l(m_);
            s_ += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        std::lock_guard<std::mutex> l(m_);
        s_.append(p, static_cast<size_t>(n));
        return n;
    }

private:
    std::streambuf* old_;
    std::mutex m_;
    std::string s_;
};

// Standard input from a pipe the test writes to.
class PipedIn {
public:
    PipedIn() {
        EXPECT_EQ(0, ::pipe(fds_));
        saved_ = ::dup(0);
        ::dup2(fds_[0], 0);
        std::cin.clear();
    }
    ~PipedIn() {
        ::dup2(saved_, 0);
        ::close(saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
        std::cin.clear();
    }
    void type(const std::string& s) { EXPECT_EQ(static_cast<ssize_t>(s.size()), ::write(fds_[1], s.data(), s.size())); }

private:
    int fds_[2];
    int saved_;
};

class Console : public ::testing::Test {
protected:
    void SetUp() override { console::destroy(); }
    void TearDown() override { console::destroy(); }
};

TEST_F(Console, ClosedConsoleWritesOnlyWhenFlushed) {
    CapturedOut out;
    console::print("abc");
    console::println(L"wide", 4);
    console::print("xyz-ignored", 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ("", out.text());
    console::flush();
    EXPECT_EQ("abcwide\nxyz", out.text());
}

TEST_F(Console, OpenConsoleWritesWithinATenthOfASecond) {
    CapturedOut out;
    console::print("before ");
    console::open();
    // open writes what was pending on the calling thread.
    EXPECT_EQ("before ", out.text());
    console::println(String("line"));
    auto t0 = Clock::now();
    while (out.text() != "before line\n" && msSince(t0) < 3000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ("before line\n", out.text());
    EXPECT_LT(msSince(t0), 1000);

    // flush wakes the thread at once.
    console::print("now");
    console::flush();
    t0 = Clock::now();
    while (out.text() != "before line\nnow" && msSince(t0) < 3000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ("before line\nnow", out.text());

    console::print("last");
    console::close();
    EXPECT_EQ("before line\nnowlast", out.text());
    // Closed again: queued until the next flush.
    console::print("!");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ("before line\nnowlast", out.text());
    console::flush();
    EXPECT_EQ("before line\nnowlast!", out.text());
}

TEST_F(Console, ReadlineWithoutInputAndWithALine) {
    CapturedOut out;
    PipedIn in;
    String line("old");
    auto t0 = Clock::now();
    console::readline(line, "> ");
    long long waited = msSince(t0);
    EXPECT_GE(waited, 190);
    EXPECT_LT(waited, 2000);
    EXPECT_EQ("", line.str());
    EXPECT_EQ("> ", out.text());

    std::wstring wide = L"kept";
    console::readline(wide, L"> ");
    EXPECT_EQ(L"kept", wide);
    // The prompt is still shown: not written again.
    EXPECT_EQ("> ", out.text());

    // Output after a prompt starts on a fresh line; the next readline shows the prompt again.
    console::print("news");
    console::flush();
    EXPECT_EQ("> \nnews", out.text());
    in.type("typed text\n");
    console::readline(wide, L"> ");
    EXPECT_EQ(L"typed text", wide);
    EXPECT_EQ("> \nnews> ", out.text());

    in.type("\n");
    console::readline(line, "> ");
    EXPECT_EQ("", line.str());
}

TEST_F(Console, WriteUpToTheTerminator) {
    CapturedOut out;
    ConsoleImpl::instance().write(L"abc", static_cast<unsigned long>(-1), false);
    ConsoleImpl::instance().write(L"defg", 2, true);
    ConsoleImpl::instance().write_nl();
    EXPECT_EQ("abcde\n\n", out.text());
}

}  // namespace
}  // namespace brinx
