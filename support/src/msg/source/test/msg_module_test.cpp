// Modules exchanging messages on real threads: priorities, synchronous requests and their answers, kept contexts,
// reassembly of long messages, broadcast and multicast.
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "msg_fixture.h"

namespace {

using namespace msgtest;

// Each test starts fresh modules modA and modB, sends messages as modA, and checks what the
// handlers below recorded in the shared Inbox. With the fixture's modules the handlers run on a
// dispatching thread while the checks run on the test's thread, so the handlers leave the return
// codes of their own calls in these atomics. Most of them store the code before they add their
// Inbox record, so a test waits for the record first and reads the code afterwards.
std::atomic<uint32_t> g_first{0};
std::atomic<uint32_t> g_second{0};
std::atomic<uint32_t> g_third{0};
// The clone made by Keep, handed to the test, which then has to answer or release it; until that
// happens the requester stays blocked.
std::atomic<tagMSG_S_Block*> g_clone{nullptr};

// Record, Other and Default differ only in the tag they leave, which lets a test tell which
// registration was chosen. None of them answers, so a synchronous send to them ends with success
// but no response.
void Record(tagMSG_S_Block* m) { Inbox::Get().Add(m, "record"); }
void Other(tagMSG_S_Block* m) { Inbox::Get().Add(m, "other"); }
void Default(tagMSG_S_Block* m) { Inbox::Get().Add(m, "default"); }

// Answers first and records afterwards. A synchronous sender can therefore be back before the
// Inbox holds the entry, and a test that wants the record must use WaitFor rather than Take.
void Echo(tagMSG_S_Block* m) {
    std::string p = "echo:" + Payload(m);
    g_first = ZORP_MSG_SendResp(m, p.data(), static_cast<uint32_t>(p.size()), 3);
    Inbox::Get().Add(m, "echo");
}

// Held by the test until the sender has given up, so the answer is late whatever the machine's load.
std::atomic<bool> g_release{false};

// Blocks modB's only dispatching thread until g_release is set, so nothing else sent to modB is
// handled meanwhile. The 10-second cap ends the wait even if no one sets the flag.
void Slow(tagMSG_S_Block* m) {
    auto t0 = Clock::now();
    while (!g_release.load() && MsSince(t0) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_first = ZORP_MSG_SendResp(m, "late", 4, 3);
    Inbox::Get().Add(m, "slow");
}

// The first answer uses up the request; the second goes to a context that no longer expects one,
// and its error code is kept in g_second.
void Twice(tagMSG_S_Block* m) {
    g_first = ZORP_MSG_SendResp(m, "one", 3, 3);
    g_second = ZORP_MSG_SendResp(m, "two", 3, 3);
    Inbox::Get().Add(m, "twice");
}

// Makes three calls whose order matters: the first clone succeeds, the second is refused because
// the request is already cloned, and the answer on the original is refused because the right to
// answer has moved to the clone. g_clone is stored before the record, so whoever has seen the
// record can load the clone.
void Keep(tagMSG_S_Block* m) {
    tagMSG_S_Block* clone = nullptr;
    g_first = ZORP_MSG_CloneCtxt(m, &clone);
    tagMSG_S_Block* again = nullptr;
    g_second = ZORP_MSG_CloneCtxt(m, &again);
    g_third = ZORP_MSG_SendResp(m, "now", 3, 3);
    g_clone = clone;
    Inbox::Get().Add(m, "keep");
}

// Records before answering: the asker records the answer on its own thread, which may run first.
void AnswerAsync(tagMSG_S_Block* m) {
    Inbox::Get().Add(m, "answer-async");
    g_first = ZORP_MSG_SendResp(m, "back", 4, 2);
}

// Records before throwing, since nothing after the throw would run and the call would leave no
// trace.
void Throws(tagMSG_S_Block* m) {
    Inbox::Get().Add(m, "throws");
    throw std::runtime_error("handler failure");
}

// Answers with as many pattern bytes as the request's first word asks for.
void Big(tagMSG_S_Block* m) {
    // The count is copied in the machine's own byte order, just as the test writes it, so the
    // request must carry at least four bytes. Seed 7 must match the Pattern call the test compares
    // with.
    uint32_t n = 0;
    memcpy(&n, m->aucData, 4);
    std::string p = Pattern(n, 7);
    g_first = ZORP_MSG_SendResp(m, p.data(), n, 3);
    Inbox::Get().Add(m, "big");
}

// Gives every test a sender, modA, and a receiver, modB, each attached anew and served by its own
// thread. The Inbox and the globals live as long as the process, so they are reset here rather
// than recreated.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSystem();
        // The reset comes before the modules are attached, so no handler of this test can have
        // recorded anything that it would wipe out.
        Inbox::Get().Clear();
        g_first = g_second = g_third = 0;
        g_release = false;
        g_clone = nullptr;
        a_ = std::make_unique<Module>("modA");
        b_ = std::make_unique<Module>("modB");
        ASSERT_EQ(0u, a_->result());
        ASSERT_EQ(0u, b_->result());
        // modA gets an Echo of its own so that it can be the destination of its own synchronous
        // send. It has no default handler until a test registers one.
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modA", 2, Echo));
        // Id 0 is the default handler: a message whose id has no handler, such as 77, ends up here
        // and not in an error.
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 0, Default));
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 1, Record));
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 2, Echo));
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 3, Keep));
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 4, Slow));
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 5, Twice));
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 6, Big));
    }
    void TearDown() override {
        // Must come before the modules go: destroying a Module joins its thread, and that thread
        // could still be waiting inside Slow for up to 10 seconds.
        g_release = true;
        b_.reset();
        a_.reset();
    }
    uint32_t Sync(const std::string& p, uint32_t mid, std::string* resp, uint32_t timeout = 5000) {
        tagMSG_S_Block* r = nullptr;
        uint32_t rc = ZORP_MSG_SynSend(p.data(), static_cast<uint32_t>(p.size()), "modA", 0, "modB", mid, timeout, &r);
        if (resp != nullptr) *resp = r != nullptr ? Payload(r) : "<none>";
        if (r != nullptr) ZORP_MSG_SynRespFree(r);
        return rc;
    }

    std::unique_ptr<Module> a_, b_;
};

TEST_F(ModuleTest, AsyncAtEveryAcceptedPriority) {
    // These are the accepted values; 1 and 5 are refused in SendArgumentsAreChecked. The payloads
    // are compared as a set because the dispatcher is already running, so the order depends on how
    // many messages are queued when it looks.
    for (uint32_t prio : {0u, 2u, 3u, 4u}) {
        std::string p = "prio" + std::to_string(prio);
        EXPECT_EQ(0u, ZORP_MSG_AsynSendEx(p.data(), static_cast<uint32_t>(p.size()), "modA", 9, "modB", 1, prio));
    }
    std::vector<Seen> seen = Inbox::Get().WaitFor(4);
    ASSERT_EQ(4u, seen.size());
    std::set<std::string> got;
    for (const Seen& s : seen) {
        got.insert(s.payload);
        EXPECT_EQ("modB", s.module);
        EXPECT_EQ(1u, s.mid);
        EXPECT_EQ(0u, s.flags);
    }
    EXPECT_EQ((std::set<std::string>{"prio0", "prio2", "prio3", "prio4"}), got);
}

TEST_F(ModuleTest, PriorityZeroReachesAWaitingDispatcher) {
    // The dispatcher waits on its queue; a priority-0 message must wake it like any other.
    auto t0 = Clock::now();
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("zero", 4, "modA", 0, "modB", 1, 0));
    std::vector<Seen> seen = Inbox::Get().WaitFor(1, 3000);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("zero", seen[0].payload);
    // The bound lies below the 3000 ms that WaitFor allows, so a message that is only picked up
    // late still fails the test.
    EXPECT_LT(MsSince(t0), 2000);
}

TEST_F(ModuleTest, LowestPriorityValueIsDispatchedFirst) {
    // No thread serves this module, so all four messages are queued before the first is dispatched
    // and the priority order becomes visible.
    Module c("modC", false);
    ASSERT_EQ(0u, c.result());
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modC", 1, Record));
    // Sent in the reverse of the expected order: 4, 3, 2, 0 go in and 0, 2, 3, 4 must come out, so
    // plain arrival order cannot pass.
    for (uint32_t prio : {4u, 3u, 2u, 0u}) {
        std::string p = "p" + std::to_string(prio);
        ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(p.data(), 2, "modA", 0, "modC", 1, prio));
    }
    // With 1 as the last argument the call returns ERR_NOMSG on an empty queue instead of waiting.
    // The handlers run on this thread, so Take needs no wait afterwards.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0u, ZORP_MSG_GetAndDispatchByName("modC", 1));
    EXPECT_EQ(ZORP_MSG_ERR_NOMSG, ZORP_MSG_GetAndDispatchByName("modC", 1));
    std::vector<Seen> seen = Inbox::Get().Take();
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ("p0", seen[0].payload);
    EXPECT_EQ("p2", seen[1].payload);
    EXPECT_EQ("p3", seen[2].payload);
    EXPECT_EQ("p4", seen[3].payload);
}

TEST_F(ModuleTest, SendArgumentsAreChecked) {
    // Each row spoils one argument of a send that would otherwise be valid, so the expected code
    // can only come from that argument. Names may have 11 characters, which is why "modB56789012"
    // with 12 is refused as a bad parameter rather than as an unknown destination.
    struct Case {
        const char* what;
        const void* payload;
        uint32_t len;
        const char* src;
        const char* dst;
        uint32_t dstMid;
        uint32_t prio;
        uint32_t expect;
    } cases[] = {
        {"priority 1", "x", 1, "modA", "modB", 1, 1, ZORP_MSG_ERR_PARA},
        {"priority 5", "x", 1, "modA", "modB", 1, 5, ZORP_MSG_ERR_PARA},
        {"null payload", nullptr, 1, "modA", "modB", 1, 3, ZORP_MSG_ERR_NULLPTR},
        {"null destination", "x", 1, "modA", nullptr, 1, 3, ZORP_MSG_ERR_NULLPTR},
        {"length 0", "x", 0, "modA", "modB", 1, 3, ZORP_MSG_ERR_PARA},
        {"empty destination", "x", 1, "modA", "", 1, 3, ZORP_MSG_ERR_PARA},
        {"12-character destination", "x", 1, "modA", "modB56789012", 1, 3, ZORP_MSG_ERR_PARA},
        {"message id above 0xFFFF", "x", 1, "modA", "modB", 0x10000, 3, ZORP_MSG_ERR_PARA},
        {"no such destination", "x", 1, "modA", "nobody", 1, 3, ZORP_MSG_ERR_NODEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expect, ZORP_MSG_AsynSendEx(c.payload, c.len, c.src, 0, c.dst, c.dstMid, c.prio));
    }
    EXPECT_EQ(ZORP_MSG_ERR_NODEST, ZORP_MSG_SynSend("x", 1, "modA", 0, "nobody", 1, 100, nullptr));
    // The source of a synchronous send must be an attached module, because the answer comes back
    // through it; an unknown source is reported differently from an unknown destination.
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_SynSend("x", 1, "nobody", 0, "modB", 1, 100, nullptr));
    // A synchronous send reaches one module only: "broadcast" and group names are looked up as module names.
    EXPECT_EQ(ZORP_MSG_ERR_NODEST, ZORP_MSG_SynSend("x", 1, "modA", 0, "broadcast", 1, 100, nullptr));
    ASSERT_EQ(0u, ZORP_MSG_GroupCreate("sgrp"));
    // modB joins the group so that the refusal below cannot be explained by a group without
    // members.
    ASSERT_EQ(0u, ZORP_MSG_UserDoByName("modB", "sgrp", 1, 0));
    EXPECT_EQ(ZORP_MSG_ERR_NODEST, ZORP_MSG_SynSend("x", 1, "modA", 0, "sgrp", 1, 100, nullptr));
    EXPECT_EQ(0u, ZORP_MSG_GroupDestroy("sgrp"));
    EXPECT_TRUE(Inbox::Get().Take().empty());
}

TEST_F(ModuleTest, ModuleNamesOfElevenCharactersOnly) {
    // Eleven characters is the longest name allowed; the twelve-character name on the next lines
    // is one too many.
    Module eleven("abcdefghijk", false);
    EXPECT_EQ(0u, eleven.result());
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_Init("abcdefghijkl", 1000, 10));
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_Init("", 1000, 10));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_Init(nullptr, 1000, 10));
}

TEST_F(ModuleTest, SynchronousSendTakesTheAnswer) {
    std::string resp;
    EXPECT_EQ(0u, Sync("ping", 2, &resp));
    EXPECT_EQ("echo:ping", resp);
    std::vector<Seen> seen = Inbox::Get().WaitFor(1);  // the handler records after answering
    EXPECT_EQ(0u, g_first.load());
    ASSERT_EQ(1u, seen.size());
    EXPECT_TRUE(seen[0].flags & ZORP_MSG_FLAG_SYNC);
    // The number is later used as a message id when an asynchronous answer is sent back, so it has
    // to stay within the 0xFFFF limit for ids.
    EXPECT_GE(seen[0].senderThread, 1u);
    EXPECT_LE(seen[0].senderThread, 0xFFFEu);
}

TEST_F(ModuleTest, SynchronousSendWithoutAnswerGivesNoResponse) {
    std::string resp;
    // Record sends no answer, yet the sender gets 0 instead of a time-out, because the dispatcher
    // acknowledges a request once its handler has returned.
    EXPECT_EQ(0u, Sync("quiet", 1, &resp));
    EXPECT_EQ("<none>", resp);
    EXPECT_EQ(0u, ZORP_MSG_SynSend("quiet", 5, "modA", 0, "modB", 1, 5000, nullptr));
}

TEST_F(ModuleTest, LateAnswerAfterATimeOutDoesNotConfuseTheNextSend) {
    auto t0 = Clock::now();
    std::string resp;
    // Slow is held by g_release, so the 100 ms run out however fast the machine is.
    EXPECT_EQ(ZORP_MSG_ERR_TIMEOUT, Sync("slow", 4, &resp, 100));
    EXPECT_GE(MsSince(t0), 90);
    EXPECT_EQ("<none>", resp);
    EXPECT_TRUE(Inbox::Get().Take().empty());  // the handler has not answered yet
    // Let the late answer and its acknowledgement land in modA's queue.
    g_release = true;
    ASSERT_EQ(1u, Inbox::Get().WaitFor(1).size());
    // The requester has given up, but sending the answer still succeeds; it is the waiting side
    // that must discard it.
    EXPECT_EQ(0u, g_first.load());
    // The stale "late" answer must be passed over here and not be taken as the reply to "again".
    EXPECT_EQ(0u, Sync("again", 2, &resp));
    EXPECT_EQ("echo:again", resp);
}

TEST_F(ModuleTest, LongMessagesArriveWhole) {
    // The sizes lie around the 4,096-byte block limit: 4096 still fits one block, 4097 needs two,
    // 12289 is three full blocks plus one byte, and 100000 takes 25 blocks.
    const size_t sizes[] = {1, 4095, 4096, 4097, 8192, 12289, 100000};
    unsigned seed = 1;
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        // WaitFor counts everything in the Inbox, so the previous size must be cleared or
        // WaitFor(1) would return at once with the old message.
        Inbox::Get().Clear();
        std::string p = Pattern(n, seed++);
        ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(p.data(), static_cast<uint32_t>(n), "modA", 0, "modB", 1, 3));
        std::vector<Seen> seen = Inbox::Get().WaitFor(1);
        ASSERT_EQ(1u, seen.size());
        // Compared with == inside EXPECT_TRUE so that a failure does not print up to 100,000
        // binary bytes.
        EXPECT_TRUE(seen[0].payload == p);
    }
}

TEST_F(ModuleTest, APartlyQueuedMessageFailsAndLaterMessagesStillArrive) {
    // Room for two blocks of 4,096 bytes but not the third of a 9,000-byte message.
    Module c("modC", false, 8400, 100);
    ASSERT_EQ(0u, c.result());
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modC", 1, Record));
    // 9,000 bytes split into 4096, 4096 and 808. The first two blocks fit into the 8,400-byte
    // queue and stay there when the third is refused.
    std::string big = Pattern(9000, 21);
    EXPECT_EQ(ZORP_MSG_ERR_QSEND, ZORP_MSG_AsynSendEx(big.data(), 9000, "modA", 0, "modC", 1, 3));
    // This dispatch also empties the queue: with the two orphaned blocks still in it, the
    // 6,000-byte message below would not fit.
    EXPECT_EQ(ZORP_MSG_ERR_NOMSG, ZORP_MSG_GetAndDispatchByName("modC", 1));  // two blocks taken, nothing whole
    EXPECT_TRUE(Inbox::Get().Take().empty());
    std::string next = Pattern(6000, 22);
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(next.data(), 6000, "modA", 0, "modC", 1, 3));
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("small", 5, "modA", 0, "modC", 1, 3));
    EXPECT_EQ(0u, ZORP_MSG_GetAndDispatchByName("modC", 1));
    EXPECT_EQ(0u, ZORP_MSG_GetAndDispatchByName("modC", 1));
    std::vector<Seen> seen = Inbox::Get().Take();
    ASSERT_EQ(2u, seen.size());
    // The new message must not be joined with the blocks left over from the failed one, although
    // source, destination and id are the same.
    EXPECT_TRUE(seen[0].payload == next);
    EXPECT_EQ("small", seen[1].payload);
}

TEST_F(ModuleTest, LongRequestsAndAnswersTravelInBlocks) {
    std::string big = Pattern(100000, 3);
    std::string resp;
    EXPECT_EQ(0u, Sync(big, 2, &resp));
    EXPECT_TRUE(resp == "echo:" + big);
    // The request is only four bytes long, so these rounds test splitting of the answer alone: one
    // block for 4096, two for 4097 and 8192, three for 10000 and sixteen for 65536.
    for (uint32_t n : {4096u, 4097u, 8192u, 10000u, 65536u}) {
        SCOPED_TRACE(n);
        std::string req(4, '\0');
        memcpy(&req[0], &n, 4);
        EXPECT_EQ(0u, Sync(req, 6, &resp));
        EXPECT_EQ(0u, g_first.load());
        EXPECT_TRUE(resp == Pattern(n, 7)) << "got " << resp.size() << " bytes";
    }
}

TEST_F(ModuleTest, AnsweringTwiceIsRefused) {
    std::string resp;
    EXPECT_EQ(0u, Sync("x", 5, &resp));
    EXPECT_EQ("one", resp);
    ASSERT_EQ(1u, Inbox::Get().WaitFor(1).size());  // the second answer is tried after the first arrived
    EXPECT_EQ(0u, g_first.load());
    EXPECT_EQ(ZORP_MSG_ERR_CTXT_NOANSWER, g_second.load());
}

TEST_F(ModuleTest, KeptContextIsAnsweredLater) {
    // Starts as a non-zero value so that a request that never ran cannot look like a success.
    uint32_t rc = 1;
    std::string resp;
    std::atomic<bool> returned{false};
    // The request needs its own thread, because it blocks until the clone is answered and this
    // thread is the one that answers it.
    std::thread requester([&] {
        rc = Sync("please", 3, &resp, 5000);
        returned = true;
    });
    ASSERT_EQ(1u, Inbox::Get().WaitFor(1).size());
    tagMSG_S_Block* clone = g_clone.load();
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(0u, g_first.load());
    EXPECT_EQ(ZORP_MSG_ERR_CTXT_CLONED, g_second.load());  // cloning twice
    EXPECT_EQ(ZORP_MSG_ERR_CTXT_NOANSWER, g_third.load()); // answering the cloned original
    EXPECT_TRUE(clone->ulFlags & ZORP_MSG_FLAG_CLONE);
    EXPECT_EQ(0u, clone->ulLength) << "the clone holds no payload";
    // Gives a wrongly sent acknowledgement time to reach the requester, while staying far below
    // its 5000 ms time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());  // the dispatcher did not acknowledge the kept request
    tagMSG_S_Block* cc = nullptr;
    EXPECT_EQ(ZORP_MSG_ERR_CTXT_ISCLONE, ZORP_MSG_CloneCtxt(clone, &cc));
    EXPECT_EQ(0u, ZORP_MSG_SendResp(clone, "later", 5, 3));
    // rc and resp are plain variables written by the other thread; they may only be read after the
    // join.
    requester.join();
    EXPECT_EQ(0u, rc);
    EXPECT_EQ("later", resp);
    // A clone allows one answer, just like an original request. It remains a valid context after
    // answering and still has to be released.
    EXPECT_EQ(ZORP_MSG_ERR_CTXT_NOANSWER, ZORP_MSG_SendResp(clone, "again", 5, 3));
    EXPECT_EQ(0u, ZORP_MSG_ReleaseCtxt(clone));
}

TEST_F(ModuleTest, ReleasingAnUnansweredCloneEndsTheWait) {
    uint32_t rc = 1;
    std::string resp;
    auto t0 = Clock::now();
    std::thread requester([&] { rc = Sync("please", 3, &resp, 5000); });
    ASSERT_EQ(1u, Inbox::Get().WaitFor(1).size());
    ASSERT_NE(nullptr, g_clone.load());
    // Releasing a clone that was never answered sends the acknowledgement the dispatcher had held
    // back, so the requester ends with 0 and no response.
    EXPECT_EQ(0u, ZORP_MSG_ReleaseCtxt(g_clone.load()));
    requester.join();
    EXPECT_EQ(0u, rc);
    EXPECT_EQ("<none>", resp);
    EXPECT_LT(MsSince(t0), 4000);
}

TEST_F(ModuleTest, ContextCallsCheckTheirArguments) {
    tagMSG_S_Block* out = nullptr;
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_SendResp(nullptr, "x", 1, 3));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_CloneCtxt(nullptr, &out));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_ReleaseCtxt(nullptr));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_SynRespFree(nullptr));
    // A handed-out message that is no clone.
    alignas(8) unsigned char raw[64 + 4] = {};
    // Placed 24 bytes into the buffer, so there is zeroed memory in front of the context as well
    // as behind it, and the 8-byte alignment is kept. With all flags zero it does not count as a
    // clone.
    tagMSG_S_Block* ctx = reinterpret_cast<tagMSG_S_Block*>(raw + 24);
    EXPECT_EQ(ZORP_MSG_ERR_CTXT_NOTCLONE, ZORP_MSG_ReleaseCtxt(ctx));
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_SendResp(ctx, "x", 1, 5));
}

TEST_F(ModuleTest, SendToTheOwnModuleRunsOnTheCallingThread) {
    tagMSG_S_Block* r = nullptr;
    // Source and destination are the same module, so the handler is run inside this call and not
    // by modA's dispatching thread. Echo has therefore recorded before the call returns, and Take
    // is enough.
    EXPECT_EQ(0u, ZORP_MSG_SynSend("self", 4, "modA", 0, "modA", 2, 1000, &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("echo:self", Payload(r));
    ZORP_MSG_SynRespFree(r);
    std::vector<Seen> seen = Inbox::Get().Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(std::this_thread::get_id(), seen[0].thread);
}

TEST_F(ModuleTest, UnregisteredIdsReachTheDefaultHandler) {
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("d", 1, "modA", 0, "modB", 77, 3));
    std::vector<Seen> seen = Inbox::Get().WaitFor(1);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("default", seen[0].tag);
    // The default handler sees the id that was sent, not the 0 it is registered under.
    EXPECT_EQ(77u, seen[0].mid);
    // Without a default handler the receiver's failure comes back to a synchronous sender.
    Module c("modC");
    ASSERT_EQ(0u, c.result());
    EXPECT_EQ(ZORP_MSG_ERR_NOHANDLER, ZORP_MSG_SynSend("d", 1, "modA", 0, "modC", 77, 3000, nullptr));
}

TEST_F(ModuleTest, MessageIdSlots) {
    Module d("modD", false);
    ASSERT_EQ(0u, d.result());
    // The ids 100 to 1500 take all fifteen slots open to ordinary ids, so 1600 is refused next
    // although id 0 can still be registered.
    for (uint32_t id = 1; id <= 15; ++id) ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modD", id * 100, Record));
    // Slot 0 is kept for id 0.
    EXPECT_EQ(ZORP_MSG_ERR_NOMIDSLOT, ZORP_MSG_RegisterMIDByName("modD", 1600, Record));
    EXPECT_EQ(0u, ZORP_MSG_RegisterMIDByName("modD", 0, Default));
    // Works with a full table because 500 is already there: its handler is exchanged and no slot
    // is used.
    EXPECT_EQ(0u, ZORP_MSG_RegisterMIDByName("modD", 500, Other));  // replaces
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_RegisterMIDByName("modD", 0x10000, Record));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_RegisterMIDByName("modD", 1, nullptr));
    EXPECT_EQ(0u, ZORP_MSG_UnRegMIDByName("modD", 700));
    EXPECT_EQ(ZORP_MSG_ERR_MID, ZORP_MSG_UnRegMIDByName("modD", 700));
    EXPECT_EQ(0u, ZORP_MSG_RegisterMIDByName("modD", 1600, Record));  // the freed slot
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("r", 1, "modA", 0, "modD", 500, 3));
    // Id 700 was unregistered above, so this message must fall through to Default, while 500 goes
    // to the replacement handler.
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("d", 1, "modA", 0, "modD", 700, 3));
    ASSERT_EQ(0u, ZORP_MSG_GetAndDispatchByName("modD", 1));
    ASSERT_EQ(0u, ZORP_MSG_GetAndDispatchByName("modD", 1));
    std::vector<Seen> seen = Inbox::Get().Take();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("other", seen[0].tag);
    EXPECT_EQ("default", seen[1].tag);
}

TEST_F(ModuleTest, ThreadMessagesGoStraightIntoAQueue) {
    int32_t qid = -1;
    ASSERT_EQ(0u, ZORP_MSG_InitEx("modB", 1000000, 100, &qid));  // one more reference, and the queue id
    ASSERT_GT(qid, 0);
    std::string p64(64, 'q');
    // A direct message can hold 64 bytes at most, so 65 is refused. The 0 before the queue id
    // selects addressing by that id, which is why both names may be null.
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_AsynSendThreadMessage(p64.data(), 65, nullptr, 0, nullptr, 1, 3, 0, qid));
    EXPECT_EQ(0u, ZORP_MSG_AsynSendThreadMessage(p64.data(), 64, nullptr, 0, nullptr, 1, 3, 0, qid));
    std::vector<Seen> seen = Inbox::Get().WaitFor(1);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("record", seen[0].tag);
    EXPECT_EQ(p64, seen[0].payload);
    EXPECT_EQ(ZORP_MSG_ERR_QSEND, ZORP_MSG_AsynSendThreadMessage("x", 1, nullptr, 0, nullptr, 1, 3, 0, 0x7fff0000));
    // By name it is an ordinary send.
    EXPECT_EQ(0u, ZORP_MSG_AsynSendThreadMessage("n", 1, "modA", 0, "modB", 1, 3, 1, -1));
    // WaitFor does not remove anything, so the expected counts in this test add up: one, two, then
    // three.
    EXPECT_EQ(2u, Inbox::Get().WaitFor(2).size());
    // Balances the InitEx above. Without it the fixture's own detach would leave one reference,
    // the queue would stay, and the serving thread's wait would not end.
    EXPECT_EQ(0u, ZORP_MSG_DestroyByName("modB"));  // drops the extra reference only
    EXPECT_EQ(0u, ZORP_MSG_AsynSendEx("still", 5, "modA", 0, "modB", 1, 3));
    EXPECT_EQ(3u, Inbox::Get().WaitFor(3).size());
}

TEST_F(ModuleTest, ConcurrentSynchronousSendersEachGetTheirOwnAnswer) {
    constexpr int kThreads = 8, kRounds = 25;
    std::atomic<int> wrong{0}, failed{0}, started{0}, finished{0};
    // All senders live at once from the first send to the last (a thread's number is free for reuse once it
    // ends), and they start together so that their requests interleave.
    auto meet = [](std::atomic<int>& count) {
        // A simple meeting point: each thread counts itself and waits until all eight have
        // arrived. The 10-second cap keeps a missing thread from hanging the test.
        ++count;
        auto t0 = Clock::now();
        while (count.load() < kThreads && MsSince(t0) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            meet(started);
            for (int i = 0; i < kRounds; ++i) {
                // The prefix makes each request unique, so an answer delivered to the wrong thread
                // fails the comparison. Lengths grow with the thread number, from a few bytes for
                // thread 0 to over 10,500 for thread 7, mixing single-block and multi-block
                // requests.
                std::string p = "t" + std::to_string(t) + "-" + std::to_string(i) + Pattern(t * 1500, i);
                tagMSG_S_Block* r = nullptr;
                uint32_t rc = ZORP_MSG_SynSend(p.data(), static_cast<uint32_t>(p.size()), "modA", 0, "modB", 2,
                                               10000, &r);
                if (rc != 0) ++failed;
                if (r == nullptr || Payload(r) != "echo:" + p) ++wrong;
                if (r != nullptr) ZORP_MSG_SynRespFree(r);
            }
            meet(finished);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, wrong.load());
    std::set<uint32_t> numbers;
    // Echo records after answering, so the very last record may still be on its way; with 25
    // rounds per thread every number has been recorded earlier anyway.
    for (const Seen& s : Inbox::Get().Take()) numbers.insert(s.senderThread);
    EXPECT_EQ(static_cast<size_t>(kThreads), numbers.size());
}

TEST_F(ModuleTest, MixedTrafficArrivesWholeAndInOrderPerSenderAndPriority) {
    // Asynchronous senders of long and short messages at every priority, while synchronous senders wait on the
    // same module: each message arrives once and whole, and one sender's messages of one priority keep their order.
    constexpr int kAsync = 4, kSync = 4, kRounds = 24;
    const uint32_t prios[] = {0, 2, 3, 4};
    const size_t sizes[] = {1, 4096, 4097, 9000, 300, 12288, 20000, 50};
    // Rebuilds a message from sender and round alone, so the check needs no copy of what was sent.
    // For t = 2 and i = 3 it is "a2-3:" followed by sizes[5] = 12288 bytes from seed 203; the head
    // pushes that message into a fourth block.
    auto body = [&](int t, int i) {
        std::string head = "a" + std::to_string(t) + "-" + std::to_string(i) + ":";
        return head + Pattern(sizes[(t + i) % 8], t * 100 + i);
    };
    std::atomic<int> failed{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kAsync; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::string p = body(t, i);
                if (ZORP_MSG_AsynSendEx(p.data(), static_cast<uint32_t>(p.size()), "modA", 0, "modB", 1,
                                        prios[i % 4]) != 0) {
                    ++failed;
                }
            }
        });
    }
    for (int t = 0; t < kSync; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds / 2; ++i) {
                std::string p = "s" + std::to_string(t) + "-" + std::to_string(i) + Pattern(sizes[(t * 3 + i) % 8], i);
                tagMSG_S_Block* r = nullptr;
                if (ZORP_MSG_SynSend(p.data(), static_cast<uint32_t>(p.size()), "modA", 0, "modB", 2, 10000, &r) != 0) {
                    ++failed;
                }
                if (r == nullptr || Payload(r) != "echo:" + p) ++wrong;
                if (r != nullptr) ZORP_MSG_SynRespFree(r);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, wrong.load());
    // Both kinds of request leave a record: 4 * 24 = 96 from the asynchronous senders and 4 * 12 =
    // 48 from the synchronous ones, 144 in all.
    size_t total = kAsync * kRounds + kSync * (kRounds / 2);
    std::vector<Seen> seen = Inbox::Get().WaitFor(total, 10000);
    ASSERT_EQ(total, seen.size());
    std::map<std::pair<int, uint32_t>, int> last;  // (sender, priority) -> last round seen
    std::set<std::string> got;
    for (const Seen& x : seen) {
        // Echo records belong to the synchronous senders, whose answers were already checked on
        // their own threads.
        if (x.tag != "record") continue;
        int t = 0, i = 0;
        ASSERT_EQ(2, sscanf(x.payload.c_str(), "a%d-%d:", &t, &i)) << x.payload.substr(0, 20);
        ASSERT_TRUE(t >= 0 && t < kAsync && i >= 0 && i < kRounds);
        EXPECT_TRUE(x.payload == body(t, i)) << "a" << t << "-" << i << " arrived damaged";
        EXPECT_TRUE(got.insert(std::to_string(t) + "-" + std::to_string(i)).second)
            << "a" << t << "-" << i << " arrived twice";
        // Order is only promised within one priority. Round 4 of a sender goes out at priority 0
        // and may rightly overtake its round 3 at priority 4, so the two have different keys.
        auto key = std::make_pair(t, prios[i % 4]);
        auto it = last.find(key);
        if (it != last.end()) {
            EXPECT_LT(it->second, i) << "a" << t << "-" << i << " overtook its predecessor";
        }
        last[key] = i;
    }
    EXPECT_EQ(static_cast<size_t>(kAsync * kRounds), got.size());
}

TEST_F(ModuleTest, BroadcastReachesEveryModuleButTheSystemModule) {
    Module c("modC");
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modC", 1, Record));
    // The sender receives its own broadcast too, so modA needs a handler for id 1 like the others.
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modA", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("all", 3, "modA", 0, "broadcast", 1, 3));
    std::vector<Seen> seen = Inbox::Get().WaitFor(3);
    std::set<std::string> modules;
    for (const Seen& s : seen) modules.insert(s.module);
    EXPECT_EQ((std::set<std::string>{"modA", "modB", "modC"}), modules);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1u, ZORP_MSGP_IsRuning());
}

TEST_F(ModuleTest, MulticastGroupReachesItsMembers) {
    Module c("modC");
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modC", 1, Record));
    // modC has handlers for both 1 and 8 but joins with 8, so the tag "other" proves that the id
    // given on joining picks the handler.
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modC", 8, Other));
    ASSERT_EQ(0u, ZORP_MSG_GroupCreate("grp"));
    EXPECT_EQ(ZORP_MSG_ERR_GRP_EXIST, ZORP_MSG_GroupCreate("grp"));
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_GroupCreate(""));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_GroupCreate(nullptr));
    EXPECT_EQ(0u, ZORP_MSG_UserDoByName("modB", "grp", 1, 0));
    EXPECT_EQ(0u, ZORP_MSG_UserDoByName("modC", "grp", 8, 0));
    // The last argument chooses the action: 0 joins, 2 asks whether the module is a member with
    // that id, and 1 leaves. Membership is per id, so asking for 1 fails although modC is a member
    // with 8.
    EXPECT_EQ(0u, ZORP_MSG_UserDoByName("modC", "grp", 8, 2));
    EXPECT_EQ(ZORP_MSG_ERR_GRP_NOTMEMBER, ZORP_MSG_UserDoByName("modC", "grp", 1, 2));
    EXPECT_EQ(ZORP_MSG_ERR_MID_NOTREG, ZORP_MSG_UserDoByName("modC", "grp", 99, 0));
    EXPECT_EQ(ZORP_MSG_ERR_GRP_NOTFOUND, ZORP_MSG_UserDoByName("modC", "nogrp", 1, 0));
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_UserDoByName("nobody", "grp", 1, 0));
    std::string p = Pattern(5000, 9);
    // The id in a group send is 0 because each member is reached under the id it joined with. The
    // 5,000 bytes need two blocks, so reassembly is tested for every receiver.
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(p.data(), 5000, "modA", 0, "grp", 0, 3));
    std::vector<Seen> seen = Inbox::Get().WaitFor(2);
    ASSERT_EQ(2u, seen.size());
    std::map<std::string, std::string> byModule;
    for (const Seen& s : seen) byModule[s.module] = s.tag;
    EXPECT_EQ("record", byModule["modB"]);
    EXPECT_EQ("other", byModule["modC"]);
    for (const Seen& s : seen) EXPECT_TRUE(s.payload == p);
    EXPECT_EQ(0u, ZORP_MSG_UserDoByName("modC", "grp", 8, 1));
    EXPECT_EQ(ZORP_MSG_ERR_GRP_NOTMEMBER, ZORP_MSG_UserDoByName("modC", "grp", 8, 2));
    EXPECT_EQ(0u, ZORP_MSG_GroupDestroy("grp"));
    EXPECT_EQ(ZORP_MSG_ERR_GRP_NOTFOUND, ZORP_MSG_GroupDestroy("grp"));
    EXPECT_EQ(ZORP_MSG_ERR_NODEST, ZORP_MSG_AsynSendEx("x", 1, "modA", 0, "grp", 0, 3));
}

TEST_F(ModuleTest, BlocksCarryTheirCountsAndOffsets) {
    int32_t qid = -1;
    Module c("modC", false);
    // The module is already attached; this second call is made only to learn the queue id.
    ASSERT_EQ(0u, ZORP_MSG_InitEx("modC", 1000000, 100, &qid));
    ASSERT_EQ(0u, ZORP_MSG_DestroyByName("modC"));  // back to one reference
    struct Block {
        int32_t rc;
        uint32_t seq, fullBlocks, offset, length;
    };
    auto take = [&] {
        // Room for an 8-byte message type, a 56-byte header and 4,096 bytes of payload. The size
        // passed to the receive call and its return value leave the type out, while the offsets
        // copied below include it.
        std::vector<unsigned char> buf(8 + 4152);
        Block b{};
        b.rc = ZORP_MsgRcv(qid, buf.data(), 4152, -5, 0, ZORP_MSG_IPC_NOWAIT);
        memcpy(&b.seq, buf.data() + 8, 4);
        memcpy(&b.fullBlocks, buf.data() + 12, 4);
        memcpy(&b.offset, buf.data() + 16, 4);
        memcpy(&b.length, buf.data() + 60, 4);
        return b;
    };
    std::string p = Pattern(4097, 5);
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(p.data(), 4096, "modA", 0, "modC", 1, 3));
    Block one = take();
    EXPECT_EQ(56 + 4096, one.rc);
    EXPECT_EQ(1u, one.fullBlocks);
    EXPECT_EQ(0u, one.offset);
    EXPECT_EQ(4096u, one.length);
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(p.data(), 4097, "modA", 0, "modC", 1, 3));
    // The two declarations are evaluated from left to right, so first really holds the block that
    // was queued first.
    Block first = take(), second = take();
    EXPECT_EQ(56 + 4096, first.rc);
    EXPECT_EQ(1u, first.fullBlocks);
    EXPECT_EQ(0u, first.offset);
    EXPECT_EQ(56 + 1, second.rc);
    EXPECT_EQ(0u, second.fullBlocks);
    EXPECT_EQ(4096u, second.offset);
    // The last block's length is its offset plus its own data, 4096 + 1, and not the single byte
    // it carries.
    EXPECT_EQ(4097u, second.length);
    // The shared sequence number ties the blocks of one message together; a new message gets
    // another one, as the next check shows.
    EXPECT_EQ(first.seq, second.seq);
    EXPECT_NE(one.seq, first.seq);
    EXPECT_EQ(-1, take().rc);
}

TEST_F(ModuleTest, AnAsynchronousAnswerGoesBackToTheSender) {
    // The answer arrives under the asking thread's number, for which no handler exists, so modA
    // can only take it through a default handler.
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modA", 0, Default));
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 7, AnswerAsync));
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("q", 1, "modA", 0, "modB", 7, 3));
    std::vector<Seen> seen = Inbox::Get().WaitFor(2);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0u, g_first.load());
    EXPECT_EQ("default", seen[1].tag);
    EXPECT_EQ("modA", seen[1].module);
    EXPECT_EQ("back", seen[1].payload);
    EXPECT_EQ(seen[0].senderThread, seen[1].mid);  // addressed to the asking thread's number
}

TEST_F(ModuleTest, AThrowingHandlerDoesNotBreakTheModule) {
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 8, Throws));
    // The exception stays inside the dispatcher and the request is still acknowledged, so the
    // sender sees 0 rather than an error or a time-out.
    EXPECT_EQ(0u, ZORP_MSG_SynSend("t", 1, "modA", 0, "modB", 8, 3000, nullptr));
    std::string resp;
    EXPECT_EQ(0u, Sync("after", 2, &resp));
    EXPECT_EQ("echo:after", resp);
}

TEST_F(ModuleTest, CallsOnUnknownModules) {
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_RegisterMIDByName("nobody", 1, Record));
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_GetAndDispatchByName("nobody", 1));
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_DestroyByName("nobody"));
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_RegisterTraceByName("nobody", Record));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_GetAndDispatchByName(nullptr, 1));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_DestroyByName(nullptr));
    EXPECT_EQ(ZORP_MSG_ERR_NOTATTACHED, ZORP_MSG_UnRegMIDByName(nullptr, 1));
    // The system module is running under this name, but this call treats it as unknown, so its
    // handlers cannot be removed from outside.
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_UnRegMIDByName("msg", 0));
    // Eleven characters and the terminating zero, the longest name a module can have.
    char name[12] = {};
    EXPECT_EQ(0u, ZORP_MSG_GetAppName(name));
    EXPECT_STREQ("msg", name);
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_GetAppName(nullptr));
}

}  // namespace
