/*
 * Tests the request and reply path through both singletons, and the session on its own. A request
 * goes from sendandwait into the service's queue, the service thread hands it to the model routed
 * for its type, and the model's reply comes back through processnotify, either to the waiting
 * session or to the callback on the dispatcher's thread. The fixture starts and destroys both
 * singletons around each of its tests. Callbacks run on another thread, so the tests wait for a
 * recorded item before checking it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "framework/Dispacher.h"
#include "framework/DispatcherService.h"
#include "framework/FrameworkException.h"
#include "support.h"
#include "testkit/tempdir.h"

namespace {

using namespace davo::framework;
using davo::framework::test::Recorder;
using velkaro::testkit::readFile;
using Clock = std::chrono::steady_clock;

// A model registered straight with the plug-in service: it replies to each request by its content.
class ReplyModel : public BusinessModel {
public:
    ReplyModel() : BusinessModel("reply") {}
    bool start() override { return true; }
    bool close() override { return true; }
    bool handle(MsgItem& item) override {
        // Counted before any branch, so silent and throwing requests count too; atomic because the
        // service thread writes it and the test thread reads it.
        ++handled;
        if (item.content == "silent") return true;
        if (item.content == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Leaves handle on purpose: callGuarded in workOne logs it, and the requester gets no
        // reply.
        if (item.content == "throw") throw NullPointerException("model.cpp", 7, "handle", "no target");
        // The copy keeps the request's sno, by which the waiting session is found; a default-built
        // MsgItem would draw a new number and match nothing.
        MsgItem reply(item);
        reply.content = "re:" + item.content;
        DispatcherService::instance().processnotify(reply);
        // The session took the first reply and expects no more, so this one is posted to the
        // dispatcher's queue whether or not the session is still in the table.
        if (item.content == "twice") {
            reply.content = "second";
            DispatcherService::instance().processnotify(reply);
        }
        return true;
    }
    std::atomic<int> handled{0};
};

// The plug-in folder is an empty temporary one, so start finds no plug-in list and loads nothing;
// the model is routed by hand instead.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        DispatcherService::instance().setPluginFolder(empty_.path());
        ASSERT_TRUE(DispatcherService::instance().start());
        DispatcherService::instance().regModelMsg2Framework(MSGTYPE_CALL_RESPONSE, &model_);
        ASSERT_TRUE(Dispacher::instance().start());
    }
    // The service goes first because its thread calls into the dispatcher through processnotify.
    // Its close also waits for a running handle, so model_ is not in use when the fixture is
    // destroyed.
    void TearDown() override {
        DispatcherService::instance().close();
        DispatcherService::destroy();
        Dispacher::destroy();
    }
    // Each call builds a new MsgItem and so draws a number of its own, which keeps replies to
    // different requests apart.
    static MsgItem request(const char* content) {
        MsgItem m;
        m.type = MSGTYPE_CALL_RESPONSE;
        m.content = content;
        return m;
    }

    velkaro::testkit::TempDir empty_;
    ReplyModel model_;
};

TEST_F(DispatcherTest, ReplyReachesTheWaitingRequestNotTheCallback) {
    Recorder rec;
    // Registered for the reply's own type, so a reply that the session failed to claim would show
    // up here.
    Dispacher::instance().regcallback(MSGTYPE_CALL_RESPONSE, &rec);
    const MsgItem req = request("ping");
    MsgItem resp;
    const auto t0 = Clock::now();
    ASSERT_TRUE(Dispacher::instance().sendandwait(req, resp, brinx::Time::seconds(5)));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(resp.sno, req.sno);
    EXPECT_EQ(resp.content, "re:ping");
    // Longer than the 200 ms that one pass waits on the queue, which gives a stray reply time to
    // reach the callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(rec.items().empty());
}

TEST_F(DispatcherTest, SlowReplyIsWaitedFor) {
    MsgItem resp;
    ASSERT_TRUE(Dispacher::instance().sendandwait(request("slow"), resp, brinx::Time::seconds(5)));
    EXPECT_EQ(resp.content, "re:slow");
}

TEST_F(DispatcherTest, TimeOutLeavesTheResponseUnchanged) {
    MsgItem resp;
    // A time-out makes wait return before it assigns the response, so both this text and the
    // number drawn by resp must survive.
    resp.content = "untouched";
    const brinx::Longlong before = resp.sno;
    const auto t0 = Clock::now();
    EXPECT_FALSE(Dispacher::instance().sendandwait(request("silent"), resp, brinx::Time::milliSeconds(150)));
    const auto spent = Clock::now() - t0;
    // Leaves 10 ms below the 150 ms time-out for rounding in the timed wait.
    EXPECT_GE(spent, std::chrono::milliseconds(140));
    EXPECT_LT(spent, std::chrono::seconds(3));
    EXPECT_EQ(resp.content, "untouched");
    EXPECT_EQ(resp.sno, before);
}

TEST_F(DispatcherTest, SecondReplyWithTheSameNumberGoesToTheCallback) {
    Recorder rec;
    Dispacher::instance().regcallback(MSGTYPE_CALL_RESPONSE, &rec);
    const MsgItem req = request("twice");
    MsgItem resp;
    ASSERT_TRUE(Dispacher::instance().sendandwait(req, resp, brinx::Time::seconds(5)));
    EXPECT_EQ(resp.content, "re:twice");
    // The second reply is delivered on the dispatcher's thread, possibly after sendandwait has
    // returned, so it has to be waited for.
    const auto got = rec.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sno, req.sno);
    EXPECT_EQ(got[0].content, "second");
}

TEST_F(DispatcherTest, UnmatchedRepliesGoToTheTypesCallbackOrAreDropped) {
    Recorder first, second;
    EXPECT_TRUE(Dispacher::instance().regcallback(MSGTYPE_CALL_RESPONSE, &first));
    EXPECT_TRUE(Dispacher::instance().regcallback(MSGTYPE_CALL_RESPONSE, &second));  // replaces
    // Its fresh number belongs to no session, so processnotify posts it for the callback.
    MsgItem note;
    note.type = MSGTYPE_CALL_RESPONSE;
    note.content = "note";
    EXPECT_TRUE(DispatcherService::instance().processnotify(note));
    MsgItem other;
    other.type = MSGTYPE_UPGRADE_INFO;  // no callback: dropped
    DispatcherService::instance().processnotify(other);
    // Sent after the dropped item: once this one arrives, the dispatcher has already passed over
    // the other.
    MsgItem last;
    last.type = MSGTYPE_CALL_RESPONSE;
    last.content = "last";
    DispatcherService::instance().processnotify(last);
    const auto got = second.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].content, "note");
    EXPECT_EQ(got[1].content, "last");
    EXPECT_TRUE(first.items().empty());
    // The first call finds and erases the entry; the second finds none and returns false.
    EXPECT_TRUE(Dispacher::instance().unregcallback(MSGTYPE_CALL_RESPONSE));
    EXPECT_FALSE(Dispacher::instance().unregcallback(MSGTYPE_CALL_RESPONSE));
    EXPECT_FALSE(Dispacher::instance().close());
}

TEST_F(DispatcherTest, CallbackExceptionsAreLoggedAndTheThreadGoesOn) {
    struct Thrower : BusinessMsgCallback {
        bool handle(MsgItem& item) override {
            if (item.content == "fw") throw TimeOutException("cb.cpp", 9, "handle", "late");
            if (item.content == "std") throw std::out_of_range("index 4");
            // Texts a peer could have put into an exception: the reports keep their own lines only.
            if (item.content == "fw-nl") throw TimeOutException("cb.cpp", 9, "handle", "late\n}\n[ERROR] forged");
            if (item.content == "std-nl") throw std::out_of_range("index\r\n[ERROR] forged");
            return rec.handle(item);
        }
        Recorder rec;
    } thrower;
    Dispacher::instance().regcallback(MSGTYPE_MAILBOX_DATA, &thrower);
    // One thread handles the items in turn, so when "after" is recorded the four throwing ones
    // have been caught and logged.
    for (const char* c : {"fw", "std", "fw-nl", "std-nl", "after"}) {
        MsgItem m;
        m.type = MSGTYPE_MAILBOX_DATA;
        m.content = c;
        DispatcherService::instance().processnotify(m);
    }
    const auto got = thrower.rec.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].content, "after");
    const std::string log = readFile(davo::framework::test::sharedLog());
    EXPECT_NE(log.find("[ERROR]{onThreadWork} {\n EXCEPTION: uc.TimeOutException latehandle\n(cb.cpp: 9)\n}"),
              std::string::npos)
        << log;
    // The type is the raw typeid name, here in the mangled form that GCC and Clang give
    // std::out_of_range.
    EXPECT_NE(log.find("[ERROR]{onThreadWork} Caught: index 4\r\nType: St12out_of_range"), std::string::npos) << log;
    // The message's line breaks appear as a backslash and an n, while the breaks of the report's
    // own layout stay real.
    EXPECT_NE(log.find("{\n EXCEPTION: uc.TimeOutException late\\n}\\n[ERROR] forgedhandle\n(cb.cpp: 9)\n}"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Caught: index\\r\\n[ERROR] forged\r\nType:"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[ERROR] forged"), std::string::npos) << log;
    // Needed before thrower goes out of scope: it removes the pointer and waits for a call still
    // running, as waitFor may return before handle does.
    Dispacher::instance().unregcallback(MSGTYPE_MAILBOX_DATA);
}

TEST_F(DispatcherTest, ModelExceptionsAreLoggedAndTheServiceGoesOn) {
    MsgItem resp;
    // No reply follows the exception, so this runs into its 100 ms time-out; the next request then
    // shows that the same thread still serves.
    EXPECT_FALSE(Dispacher::instance().sendandwait(request("throw"), resp, brinx::Time::milliSeconds(100)));
    ASSERT_TRUE(Dispacher::instance().sendandwait(request("ok"), resp, brinx::Time::seconds(5)));
    EXPECT_EQ(resp.content, "re:ok");
    const std::string log = readFile(davo::framework::test::sharedLog());
    EXPECT_NE(log.find("{onThreadWork} {\n EXCEPTION: uc.NullPointerException no targethandle"), std::string::npos);
}

TEST_F(DispatcherTest, UnroutedRequestsAreDropped) {
    // With no model for the type, workOne finds a null target and drops the item, so the request
    // can only time out.
    DispatcherService::instance().unregModelMsg2Framework(MSGTYPE_CALL_RESPONSE);
    const int before = model_.handled.load();
    MsgItem resp;
    EXPECT_FALSE(Dispacher::instance().sendandwait(request("ping"), resp, brinx::Time::milliSeconds(300)));
    EXPECT_EQ(model_.handled.load(), before);
}

TEST_F(DispatcherTest, UnregcallbackWaitsForARunningCallback) {
    struct Slow : BusinessMsgCallback {
        bool handle(MsgItem&) override {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            done = true;
            return true;
        }
        // Set on the dispatcher's thread and read by the test's, hence atomic.
        std::atomic<bool> inside{false}, done{false};
    } slow;
    Dispacher::instance().regcallback(MSGTYPE_MAILBOX_DATA, &slow);
    MsgItem m;
    m.type = MSGTYPE_MAILBOX_DATA;
    DispatcherService::instance().processnotify(m);
    // Bounds the polling, so that a callback that never runs fails the test instead of hanging it.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!slow.inside && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(slow.inside);
    // Called while handle sleeps its 300 ms: it must block until workOne clears the running mark,
    // and by then done is set.
    EXPECT_TRUE(Dispacher::instance().unregcallback(MSGTYPE_MAILBOX_DATA));
    EXPECT_TRUE(slow.done);
}

TEST(DispatcherSession, ReplyBeforeTheWaitIsKept) {
    MsgItem req;
    Dispacher::Session s(req.sno);
    MsgItem other;  // another number: not taken
    // A number that does not match leaves the session still expecting its own.
    EXPECT_FALSE(s.wakeup(other));
    MsgItem reply(req);
    reply.content = "early";
    EXPECT_TRUE(s.wakeup(reply));
    EXPECT_FALSE(s.wakeup(reply));  // only the first
    MsgItem resp;
    const auto t0 = Clock::now();
    // The stored reply has already set expected_ to 0, so wait skips its loop and returns at once.
    EXPECT_TRUE(s.wait(resp, brinx::Time::seconds(5)));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(resp.content, "early");
    EXPECT_EQ(resp.sno, req.sno);
}

TEST(DispatcherSession, CancelEndsAWaitWithTheEmptySlot) {
    MsgItem req;
    Dispacher::Session s(req.sno);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.cancel();
    });
    MsgItem resp;
    // Set to something other than the default, so that the overwriting by the empty slot can be
    // seen.
    resp.type = MSGTYPE_CALL_RESPONSE;
    const auto t0 = Clock::now();
    // True means only that the wait ended before its time-out: a cancelled wait also returns true,
    // with a default item whose type is MSGTYPE_NONE.
    EXPECT_TRUE(s.wait(resp, brinx::Time::seconds(5)));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(resp.type, MSGTYPE_NONE);
    canceller.join();
}

TEST(DispatcherSession, ReplyFromAnotherThreadWakesTheWaiter) {
    MsgItem req;
    Dispacher::Session s(req.sno);
    std::thread replier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        MsgItem r(req);
        r.content = "late";
        // Normally comes while the main thread is in timedWait; the notify ends that wait and the
        // loop then sees expected_ at 0.
        s.wakeup(r);
    });
    MsgItem resp;
    EXPECT_TRUE(s.wait(resp, brinx::Time::seconds(5)));
    EXPECT_EQ(resp.content, "late");
    replier.join();
}

TEST(Dispatcher, StartTwiceRunsOneThread) {
    // Linux lists one entry per thread of the process in this folder.
    auto threads = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    // Creates the singleton before the count, so that the difference measured comes from start
    // alone.
    Dispacher::instance();
    const int before = threads();
    EXPECT_TRUE(Dispacher::instance().start());
    EXPECT_TRUE(Dispacher::instance().start());
    EXPECT_EQ(threads(), before + 1);
    Dispacher::destroy();
    // Destroy stopped and joined it; a joined thread may stay listed for a moment while the system
    // finishes removing it.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (threads() != before && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(threads(), before);
}

}  // namespace

namespace {

// A configuration file that does not decode in the working folder: the service and the dispatcher still start
// (their threads' first framework log lines fall back to the default logger) and stop. A fresh process, with an
// alarm that turns a hang into a failure.
TEST(DispatcherBadConfig, StartsAndStops) {
    // This style runs the test binary anew for the child, so singletons and loggers set up by
    // earlier tests do not carry over as they would with a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    velkaro::testkit::TempDir dir;
    const std::string cfg = dir.file("p2p_config.pml");
    ASSERT_TRUE(velkaro::testkit::writeFile(cfg, "cfg(log(x:int))"));
    // Exit codes 2 and 3 tell which start failed; a hang ends by the alarm's signal, which is not
    // an exit with code 0 and so fails too.
    EXPECT_EXIT(
        {
            ::alarm(30);
            ::setenv("DAVO_CLI_CFG_FILE", cfg.c_str(), 1);
            DispatcherService::instance().setPluginFolder(dir.path());
            if (!DispatcherService::instance().start()) std::_Exit(2);
            if (!Dispacher::instance().start()) std::_Exit(3);
            DispatcherService::instance().close();
            DispatcherService::destroy();
            Dispacher::destroy();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
