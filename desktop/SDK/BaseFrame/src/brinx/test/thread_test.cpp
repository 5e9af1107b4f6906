// The platform thread layer and the worker threads' life cycle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "brinx/mt/mt_simplethread.h"
#include "brinx/mt/mt_thread.h"
#include "brinx/log/logger.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace brinx {
namespace {

using Clock = std::chrono::steady_clock;

using velkaro::testkit::eventually;
using velkaro::testkit::msSince;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;

TEST(ThreadId, WrittenRightAlignedInFour) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    const Case cases[] = {{7, "   7"}, {1234, "1234"}, {98765, "98765"}, {0, "   0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::ostringstream os;
        os << ThreadId(c.id) << "|";
        EXPECT_EQ(std::string(c.text) + "|", os.str());
        String s("x");
        s += ThreadId(c.id);
        EXPECT_EQ(std::string("x") + c.text, s.str());
    }
    std::ostringstream os;
    os << ProcessId(-3);
    EXPECT_EQ("  -3", os.str());
}

// A bare Thread that records where it ran.
class Probe : public Thread {
public:
    std::atomic<bool> release{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> sawItself{false};
    std::atomic<bool> throwIt{false};

protected:
    void run_i() override {
        sawItself = getThreadControl() == ThreadControl::current();
        ran = true;
        while (!release) ThreadControl::sleep(Time::milliSeconds(1));
        if (throwIt) throw std::runtime_error("escapes run_i");
    }
};

TEST(Thread, StartOnceAndIdentity) {
    Handle<Probe> t(new Probe);
    EXPECT_FALSE(t->started());
    EXPECT_THROW(t->id(), ThreadNotStartedException);
    EXPECT_THROW(t->getThreadControl(), ThreadNotStartedException);
    Handle<Probe> other(new Probe);
    EXPECT_THROW((void)(*t == *other), ThreadNotStartedException);

    ThreadControl tc = t->start(256 * 1024);
    EXPECT_TRUE(t->started());
    EXPECT_EQ(tc.id(), t->id());
    EXPECT_NE(ThreadId::self(), t->id());
    EXPECT_THROW(t->start(), ThreadStartedException);
    EXPECT_THROW((void)(*t == *other), ThreadNotStartedException);

    ASSERT_TRUE(eventually([&] { return t->ran.load(); }));
    EXPECT_TRUE(t->sawItself);
    EXPECT_FALSE(t->getThreadControl() == ThreadControl::current());
    EXPECT_TRUE(tc.isAlive());
    t->release = true;
    tc.join();
    EXPECT_FALSE(tc.isAlive());
    tc.join();  // a second join returns at once
    EXPECT_TRUE(*t == *t);
}

TEST(Thread, EscapingExceptionEndsTheThreadQuietly) {
    TempDir dir;
    const std::string file = dir.file("brinx.log");
    logger& log = logger_factory::instance("BRINX");
    log.flush();
    log.filename(istr(file));
    Handle<Probe> t(new Probe);
    t->throwIt = true;
    t->release = true;
    ThreadControl tc = t->start();
    tc.join();
    EXPECT_TRUE(t->ran);
    const std::string report = "CAUSE: startHook(): uncaught escapes run_i";
    EXPECT_TRUE(eventually([&] {
        log.flush();
        return readFile(file).find(report) != std::string::npos;
    })) << readFile(file);
    EXPECT_NE(readFile(file).find("[BRINX][<ERROR>]"), std::string::npos) << readFile(file);
    log.filename(istr(""));
}

TEST(Thread, UnheldThreadIsDeletedWhenItsRunEnds) {
    static std::atomic<int> alive{0};
    struct Once : Thread {
        Once() { ++alive; }
        ~Once() override { --alive; }
        void run_i() override {}
    };
    ThreadControl tc = (new Once)->start();
    tc.join();
    EXPECT_TRUE(eventually([&] { return alive == 0; }));
}

TEST(Thread, SleepAndJoinOnSelf) {
    auto t0 = Clock::now();
    ThreadControl::sleep(Time::milliSeconds(30));
    EXPECT_GE(msSince(t0), 29);
    t0 = Clock::now();
    brinx::sleep(20);
    EXPECT_GE(msSince(t0), 19);
    ThreadControl::yield();
    EXPECT_THROW(ThreadControl::current().join(), ThreadSyscallException);
}

// Records the hooks it runs, and misbehaves where a case asks.
class Owner : public ThreadOwner {
public:
    Owner() : ThreadOwner("owner") {}
    std::atomic<int> exits{0};
    std::atomic<Thread*> last{nullptr};

protected:
    void onThreadExit(Thread* t) override {
        ++exits;
        last = t;
    }
};

struct Behaviour {
    bool birth = true;
    bool throwBirth = false;
    bool throwWait = false;
    int throwWorkTimes = 0;  // the first n onWork calls throw
    bool throwDeath = false;
    int loops = -1;  // onLoop gives false after this many works; -1: loop until stopped
};

class Recorder : public SimpleThread {
public:
    Recorder(ThreadOwner* owner, Behaviour b) : SimpleThread(owner, "rec"), b_(b) {}

    std::string hooks() const {
        Guard_T<Mutex> g(mtx_);
        return hooks_;
    }
    std::atomic<int> works{0};
    std::vector<Clock::time_point> workTimes;
    std::atomic<bool> stopOnCaller{false};
    ThreadId caller;

protected:
    bool onBirth() override {
        note("B");
        if (b_.throwBirth) throw std::runtime_error("birth");
        return b_.birth;
    }
    bool onWait() override {
        note("W");
        if (b_.throwWait) throw std::runtime_error("wait");
        SimpleThread::wait(Time::milliSeconds(5));
        return true;
    }
    void onWork() override {
        int n = ++works;
        {
            Guard_T<Mutex> g(mtx_);
            workTimes.push_back(Clock::now());
        }
        note("K");
        if (n <= b_.throwWorkTimes) throw std::runtime_error("work");
        SimpleThread::onWork();
    }
    bool onLoop() override { return b_.loops < 0 || works < b_.loops; }
    void onDeath() override {
        note("D");
        if (b_.throwDeath) throw std::runtime_error("death");
    }
    void onStop() override {
        note("S");
        stopOnCaller = ThreadId::self() == caller;
    }

private:
    void note(const char* h) {
        Guard_T<Mutex> g(mtx_);
        hooks_ += h;
    }
    Behaviour b_;
    mutable Mutex mtx_;
    std::string hooks_;
};

// Runs of wait/work marks collapse into one "WK" (and stray waits into one "W"), so that the table does
// not depend on how many rounds a thread managed.
// stop() clears the living flag before it runs onStop on the caller, so the worker's onDeath may come first:
// the last two hooks are given in a fixed order ("SD") whichever ran first.
std::string stopOrder(std::string hooks) {
    if (hooks.size() >= 2 && hooks.compare(hooks.size() - 2, 2, "DS") == 0) {
        hooks.replace(hooks.size() - 2, 2, "SD");
    }
    return hooks;
}

std::string collapse(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == 'W' || c == 'K') {
            if (!out.empty() && (out.back() == 'W' || out.back() == 'K')) {
                if (c == 'K' && out.back() == 'W') out += 'K';
                continue;
            }
        }
        out += c;
    }
    return out;
}

TEST(SimpleThread, LifeCycleTable) {
    struct Case {
        const char* name;
        Behaviour b;
        const char* hooks;  // B birth, W wait, K work, D death
        int exits;          // owner told?
    };
    Behaviour refuse;
    refuse.birth = false;
    Behaviour birthThrows;
    birthThrows.throwBirth = true;
    Behaviour waitThrows;
    waitThrows.throwWait = true;
    Behaviour endsItself;
    endsItself.loops = 3;
    Behaviour deathThrows;
    deathThrows.loops = 1;
    deathThrows.throwDeath = true;
    const Case cases[] = {
        {"onBirth false", refuse, "B", 1},
        {"onBirth throws", birthThrows, "B", 1},
        {"onWait throws", waitThrows, "BW", 1},
        {"ends by itself", endsItself, "BWKD", 1},
        {"onDeath throws", deathThrows, "BWKD", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        Handle<Recorder> t(new Recorder(&owner, c.b));
        t->startAndWait();
        t->join();
        EXPECT_EQ(c.hooks, collapse(t->hooks()));
        EXPECT_FALSE(t->living());
        EXPECT_EQ(c.exits, owner.exits.load());
        EXPECT_EQ(t.get(), owner.last.load());
    }
}

TEST(SimpleThread, StopRunsOnStopOnTheCallerAndDoesNotTellTheOwner) {
    Owner owner;
    Handle<Recorder> t(new Recorder(&owner, Behaviour()));
    t->caller = ThreadId::self();
    EXPECT_TRUE(t->startAndWait(Time::seconds(10)));
    ASSERT_TRUE(eventually([&] { return t->works > 0; }));
    t->stop();
    EXPECT_FALSE(t->living());
    EXPECT_TRUE(t->activeStopping());
    EXPECT_FALSE(t->getThreadControl().isAlive());
    EXPECT_EQ("BWKSD", stopOrder(collapse(t->hooks())));
    EXPECT_TRUE(t->stopOnCaller);
    EXPECT_EQ(0, owner.exits.load());
    // Stopping again does nothing.
    t->stop();
    EXPECT_TRUE(t->stop(Time::milliSeconds(1)));
    EXPECT_EQ("BWKSD", stopOrder(collapse(t->hooks())));
}

TEST(SimpleThread, StopOnlyLetsTheOwnerKnow) {
    Owner owner;
    Handle<Recorder> t(new Recorder(&owner, Behaviour()));
    t->startAndWait();
    t->stopOnly();
    EXPECT_TRUE(t->join(Time::seconds(10)));
    EXPECT_FALSE(t->activeStopping());
    EXPECT_EQ(1, owner.exits.load());
}

TEST(SimpleThread, DetachedThreadReportsNoExit) {
    Owner owner;
    Behaviour b;
    b.loops = 1;
    Handle<Recorder> t(new Recorder(&owner, b));
    t->detach();
    EXPECT_EQ(nullptr, t->owner());
    t->startAndWait();
    t->join();
    EXPECT_EQ(0, owner.exits.load());
}

TEST(SimpleThread, OnWorkExceptionPausesASecondAndTheLoopGoesOn) {
    Owner owner;
    Behaviour b;
    b.throwWorkTimes = 1;
    b.loops = 3;
    Handle<Recorder> t(new Recorder(&owner, b));
    t->startAndWait();
    t->join();
    ASSERT_EQ(3u, t->workTimes.size());
    auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(t->workTimes[1] - t->workTimes[0]).count();
    EXPECT_GE(gap, 990);
    EXPECT_LT(gap, 5000);
    EXPECT_EQ("BWKD", collapse(t->hooks()));
    EXPECT_EQ(1, owner.exits.load());
}

TEST(SimpleThread, StoppedBeforeStart) {
    Owner owner;
    Handle<Recorder> t(new Recorder(&owner, Behaviour()));
    t->stop();
    EXPECT_FALSE(t->living());
    EXPECT_EQ("S", t->hooks());
    // A later start runs only the begin failure and the end steps: no onBirth, and stop said so already.
    t->startAndWait();
    t->join();
    EXPECT_EQ("S", t->hooks());
    EXPECT_EQ(0, owner.exits.load());
}

TEST(SimpleThread, TimedJoinGivesUpAndForgetsTheOwner) {
    class Stubborn : public SimpleThread {
    public:
        explicit Stubborn(ThreadOwner* o) : SimpleThread(o, "stubborn") {}
        std::atomic<bool> release{false};

    protected:
        void onWork() override {
            while (!release) ThreadControl::sleep(Time::milliSeconds(1));
            living(false);
        }
    };
    Owner owner;
    Handle<Stubborn> t(new Stubborn(&owner));
    t->startAndWait();
    auto t0 = Clock::now();
    EXPECT_FALSE(t->join(Time::milliSeconds(5)));
    EXPECT_GE(msSince(t0), 19);
    EXPECT_EQ(nullptr, t->owner());
    t->release = true;
    EXPECT_TRUE(t->join(Time::seconds(10)));
    EXPECT_EQ(0, owner.exits.load());
}

TEST(SimpleThread, WaitAndNotify) {
    class Sleeper : public SimpleThread {
    public:
        Sleeper() : SimpleThread(nullptr, "sleeper") {}
        std::atomic<int> woke{0};

    protected:
        void onWork() override {
            wait();
            ++woke;
        }
    };
    Handle<Sleeper> t(new Sleeper);
    t->startAndWait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, t->woke.load());
    t->notify();
    EXPECT_TRUE(eventually([&] { return t->woke >= 1; }));
    t->stop();
    EXPECT_TRUE(t->wait(Time::seconds(10)));  // no longer living: true at once
}

class Host : public ThreadOwner {
public:
    Host() : ThreadOwner("host") {}
    std::atomic<int> births{0}, works{0}, deaths{0};
    bool birth() {
        ++births;
        return true;
    }
    void work() {
        if (++works >= 2) stopMe->livingEnd();
    }
    void death() { ++deaths; }
    SimpleThread* stopMe = nullptr;

protected:
    void onThreadExit(Thread*) override {}
};

class Stranger : public ThreadOwner {
public:
    Stranger() : ThreadOwner("") {}

protected:
    void onThreadExit(Thread*) override {}
};

TEST(OwnedThread, BoundHooksCallTheOwner) {
    Host host;
    Handle<OwnedThread<Host>> t(new OwnedThread<Host>(&host, "owned"));
    t->onBirth_ = &Host::birth;
    t->onWork_ = &Host::work;
    t->onDeath_ = &Host::death;
    host.stopMe = t.get();
    t->startAndWait();
    t->join();
    EXPECT_EQ(1, host.births.load());
    EXPECT_EQ(2, host.works.load());
    EXPECT_EQ(1, host.deaths.load());
}

TEST(OwnedThread, OwnerOfAnotherTypeMakesBoundHooksInert) {
    Stranger stranger;
    class Probe2 : public OwnedThread<Host> {
    public:
        using OwnedThread<Host>::OwnedThread;
        bool birth() { return onBirth(); }
        bool wait() { return onWait(); }
        bool loop() { return onLoop(); }
    };
    Handle<Probe2> t(new Probe2(&stranger, "inert"));
    t->onBirth_ = &Host::birth;
    t->onWait_ = &Host::birth;
    t->onLoop_ = &Host::birth;
    t->onDeath_ = &Host::death;
    EXPECT_TRUE(t->birth());
    EXPECT_TRUE(t->wait());
    EXPECT_TRUE(t->loop());
    t->owner(nullptr);
    EXPECT_TRUE(t->birth());
}

TEST(ThreadFactory, IdentityTexts) {
    std::ostringstream angle;
    angle << "<" << ProcessId::self() << "." << ThreadId::self() << ">";
    EXPECT_EQ(angle.str(), SimpleThread::current().sThreadId_.str());
    EXPECT_EQ(nullptr, SimpleThread::current().thread_);
    EXPECT_FALSE(SimpleThread::current().sCurrDateTime_.empty());

    class Inside : public SimpleThread {
    public:
        Inside() : SimpleThread(nullptr, "inside") {}
        std::string seen;
        std::string full;

    protected:
        void onWork() override {
            seen = SimpleThread::current().sThreadId_.str();
            full = fullname().str();
            living(false);
        }
    };
    Handle<Inside> t(new Inside);
    t->startAndWait();
    t->join();
    std::ostringstream brace;
    brace << "{" << ProcessId::self() << "." << t->id() << "}";
    EXPECT_EQ(brace.str(), t->seen);
    EXPECT_EQ("inside" + brace.str(), t->full);
}

TEST(ThreadFactory, DumpsItsThreads) {
    SimpleThread::current();
    dumper d(false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    d << THREAD_FACTORY();
    std::string text = d.str().str();
    EXPECT_EQ(0u, text.find("@brinx::ThreadFactory {\n    threads_ = @brinx::mt::map {\n")) << text;
    std::ostringstream key;
    key << ThreadId::self() << " : @brinx::ThreadInfo {";
    EXPECT_NE(std::string::npos, text.find(key.str())) << text;
    EXPECT_NE(std::string::npos, text.find("thread_ = null")) << text;
}

TEST(ThreadFactory, DestroyedAndMadeAgain) {
    ThreadInfo& before = const_cast<ThreadInfo&>(SimpleThread::current());
    before.sThreadId_ = "stale";
    SimpleThread::destroyThreadFactory();
    EXPECT_NE("stale", SimpleThread::current().sThreadId_.str());
}

}  // namespace
}  // namespace brinx
