// A worker's registry entry read by other threads while the worker keeps rewriting it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_dumper.h"

namespace brinx {
namespace {

// Refreshes its own date-time text on every turn of the loop, as fast as it can.
class Spinner : public SimpleThread {
public:
    Spinner() : SimpleThread(nullptr, "spinner") {}
    std::atomic<int> turns{0};
    std::string ownId;

protected:
    void onWork() override {
        if (turns++ == 0) ownId = threadIdString().str();
        ThreadControl::yield();
    }
};

TEST(ThreadInfoReaders, OtherThreadsReadCopiesWhileTheWorkerRewrites) {
    Handle<Spinner> t(new Spinner);
    t->startAndWait();
    std::ostringstream brace;
    brace << "{" << ProcessId::self() << "." << t->id() << "}";
    for (int i = 0; i < 2000; ++i) {
        const ThreadInfo copy = t->info();
        // The worker has registered once its loop turns; until then the copy may still be empty.
        if (t->turns > 0) {
            ASSERT_EQ(brace.str(), copy.sThreadId_.str());
            ASSERT_EQ(brace.str(), t->threadIdString().str());
            ASSERT_FALSE(t->currDateTimeString().empty());
            ASSERT_EQ(t.get(), copy.thread_);
        }
        if (i % 100 == 0) {
            dumper d(false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
            d << THREAD_FACTORY();
            ASSERT_NE(std::string::npos, d.str().str().find("brinx::ThreadFactory"));
        }
    }
    // On a loaded machine the readers may finish before the worker's first turn: let it take one.
    for (int waited = 0; t->turns == 0 && waited < 10000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t->stop();
    EXPECT_GT(t->turns.load(), 0);
    EXPECT_EQ(brace.str(), t->ownId);
}

// A reader does not rewrite the entry of the thread it asks about: the texts stay the worker's own.
TEST(ThreadInfoReaders, AskingAboutAnotherThreadLeavesItsEntryAlone) {
    ThreadFactory& factory = ThreadFactory::instance();
    const ThreadId mine = ThreadId::self();
    const std::string myText = SimpleThread::current().sThreadId_.str();
    std::string seenByOther;
    std::thread other([&] {
        ThreadInfo& entry = factory.getThreadInfo(mine);
        seenByOther = factory.copyThreadInfo(mine).sThreadId_.str();
        (void)entry;
    });
    other.join();
    EXPECT_EQ(myText, seenByOther);
    EXPECT_EQ(myText, SimpleThread::current().sThreadId_.str());
    // No entry yet: an empty copy, and an empty entry made for it.
    const ThreadId unused(0xFFFFFFF0u);
    EXPECT_TRUE(factory.copyThreadInfo(unused).sThreadId_.empty());
    EXPECT_TRUE(factory.getThreadInfo(unused).sThreadId_.empty());
}

}  // namespace
}  // namespace brinx
