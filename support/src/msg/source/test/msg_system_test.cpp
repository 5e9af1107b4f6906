// The system module: start once, settings, registry, commands, tracing, listen groups, the monitor, and a stop
// while modules are still attached.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "msg_fixture.h"

namespace {

using namespace msgtest;

// Outcome of the nested call that Relay makes. Relay fills this and the plain string below before
// it adds its own inbox entry, so a test may read them once it has waited for that entry.
std::atomic<uint32_t> g_relay{0};
std::string g_relayAnswer;

// The tag is how a test tells the received message from its trace copy, since one inbox collects
// the entries of all handlers and threads.
void Record(tagMSG_S_Block* m) { Inbox::Get().Add(m, "record"); }
void Trace(tagMSG_S_Block* m) { Inbox::Get().Add(m, "trace"); }

// The answer goes out before the inbox entry is added, so a test that sees the entry knows that
// the send has been made.
void Echo(tagMSG_S_Block* m) {
    std::string p = "echo:" + Payload(m);
    ZORP_MSG_SendResp(m, p.data(), static_cast<uint32_t>(p.size()), 3);
    Inbox::Get().Add(m, "echo");
}

// Asks another member of its listen group, which the same thread serves.
void Relay(tagMSG_S_Block* m) {
    tagMSG_S_Block* r = nullptr;
    g_relay = ZORP_MSG_SynSend("relay", 5, "lgm1", 0, "lgm2", 3, 1000, &r);
    // The text is copied into a string here because the answer block is given back on the next
    // line.
    g_relayAnswer = Payload(r);
    if (r != nullptr) ZORP_MSG_SynRespFree(r);
    Inbox::Get().Add(m, "relay");
}

// Cuts a report into records of size bytes and reads the name at the head of each, up to its NUL.
// An incomplete last record is dropped: 30 bytes with size 12 give the names at 0 and 12, as 24 +
// 12 is past the end.
std::vector<std::string> Names(const std::string& entries, size_t size) {
    std::vector<std::string> out;
    for (size_t i = 0; i + size <= entries.size(); i += size) out.emplace_back(entries.c_str() + i);
    return out;
}

// Reads four bytes in the host's byte order. It copies them because a report's bytes need not be
// aligned for a uint32_t; the caller must make sure that at + 4 lies within the string, as nothing
// here checks it.
uint32_t Word(const std::string& s, size_t at) {
    uint32_t v = 0;
    memcpy(&v, s.data() + at, 4);
    return v;
}

// Fails a child process of a death test with a readable reason.
#define CHILD_CHECK(cond)                                                        \
    do {                                                                         \
        if (!(cond)) {                                                           \
            fprintf(stderr, "child check failed: %s (line %d)\n", #cond, __LINE__); \
            _exit(1);                                                            \
        }                                                                        \
    } while (0)

// A stopped system module cannot start again in its process, as StopChild shows, so these tests
// work with one running instance. Only the inbox is emptied between them; a test must take down
// its own modules, traces and groups.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSystem();
        Inbox::Get().Clear();
    }
};

TEST_F(SystemTest, StartsOnceAndKeepsItsSettings) {
    // With the module running, a second start returns a code at once; a successful start stays in
    // the call until the stop, which is why the child processes below give it a thread.
    EXPECT_EQ(ZORP_MSG_ERR_RUNNING, ZORP_MSGP_Main());
    EXPECT_EQ(1u, ZORP_MSGP_IsRuning());
    // Values unlike the defaults, so that taking them over would be noticed. The call answers 1
    // once the module runs and 0 before the start, as in MonitorChild.
    uint32_t cfg[10] = {8, 8, 4, 4, 4, 8192, 100, 4, 4, 20000};
    EXPECT_EQ(1u, ZORP_MSGSetMaxConfigArray(cfg));
    EXPECT_EQ(1u, ZORP_MSGSetMaxConfigArray(nullptr));
    // The registry made from the default settings.
    void* reg = kelto_MSG_ShmAt(ZORP_MSG_SHM_KEY);
    ASSERT_NE(nullptr, reg);
    uint32_t total = 0;
    memcpy(&total, reg, 4);
    // The registry's first word is its own size. 10472 belongs to the default settings, so it also
    // shows that the array refused above changed nothing.
    EXPECT_EQ(10472u, total);
    EXPECT_EQ(0, kelto_MSG_ShmDt(reg));
}

TEST_F(SystemTest, SegmentCallsRefuseWhatIsNotTheirs) {
    EXPECT_EQ(-1, kelto_MSG_ShmGet(-1, 100));
    EXPECT_EQ(-1, kelto_MSG_ShmGet(12345, 0));
    // Size 0 is accepted for a key that has a segment and returns the key; the line above shows
    // the same size refused for a key without one.
    EXPECT_EQ(ZORP_MSG_SHM_KEY, kelto_MSG_ShmGet(ZORP_MSG_SHM_KEY, 0));
    EXPECT_EQ(nullptr, kelto_MSG_ShmAt(12345));
    int local = 0;
    EXPECT_EQ(1, kelto_MSG_ShmDt(&local));
    // Each call has one bad argument: command 1 on a segment that exists, then command 0 on a key
    // that has none. The registry, which later tests need, stays in place.
    EXPECT_EQ(1, kelto_MSG_ShmCtl(ZORP_MSG_SHM_KEY, 1));
    EXPECT_EQ(1, kelto_MSG_ShmCtl(12345, 0));
}

TEST_F(SystemTest, StatisticsCommands) {
    Module s("modS"), b("modB");
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modS", 5, Record));

    // An answer carries the request's code plus one. Its count is 0 or more on success and -1 on
    // failure, with the reason in result.
    CmdAnswer a = SysCommand("modS", Command(ZORP_MSG_CMD_STARTSTAT, "modB", 0, 1));
    EXPECT_EQ(0u, a.sendResult);
    EXPECT_EQ(ZORP_MSG_CMD_STARTSTAT + 1, a.code);
    EXPECT_EQ(0, a.count);
    EXPECT_EQ(0u, a.result);
    // Requests that must fail, each with its own code. They rely on the state reached here: modB
    // has a record for id 1, and modS has registered id 5 but has no record for it yet.
    struct Case {
        const char* what;
        uint32_t code;
        const char* name;
        uint32_t mid;
        uint32_t expect;
    } failing[] = {
        {"started twice", ZORP_MSG_CMD_STARTSTAT, "modB", 1, ZORP_MSG_ERR_EXIST},
        {"unknown id", ZORP_MSG_CMD_STARTSTAT, "modB", 99, ZORP_MSG_ERR_MID},
        {"unknown module", ZORP_MSG_CMD_STARTSTAT, "nobody", 1, ZORP_MSG_ERR_NOENTRY},
        {"show unknown id", ZORP_MSG_CMD_SHOWSTAT, "modB", 99, ZORP_MSG_ERR_MID},
        {"show id without record", ZORP_MSG_CMD_SHOWSTAT, "modS", 5, ZORP_MSG_ERR_NOSTAT},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.what);
        CmdAnswer f = SysCommand("modS", Command(c.code, c.name, 0, c.mid));
        EXPECT_EQ(0u, f.sendResult);
        EXPECT_EQ(c.code + 1, f.code);
        EXPECT_EQ(-1, f.count);
        EXPECT_EQ(c.expect, f.result);
    }
    // Gives the sender a record too, for the sent counters checked below. It has to come after the
    // table, whose last case needs modS without one.
    ASSERT_EQ(0, SysCommand("modS", Command(ZORP_MSG_CMD_STARTSTAT, "modS", 0, 5)).count);

    for (int i = 0; i < 3; ++i) ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("s", 1, "modS", 5, "modB", 1, 3));
    ASSERT_EQ(3u, Inbox::Get().WaitFor(3).size());
    // A null answer pointer means the caller wants no answer block. Record sends no answer, and
    // the call still succeeds once the handler has run.
    EXPECT_EQ(0u, ZORP_MSG_SynSend("s", 1, "modS", 5, "modB", 1, 3000, nullptr));
    // Four and not one: WaitFor leaves the entries in the inbox, so the three asynchronous
    // messages still count.
    ASSERT_EQ(4u, Inbox::Get().WaitFor(4).size());
    // The id 0xFFFFFFFF asks for all records of the named module; modB has just the one for id 1.
    a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWSTAT, "modB", 0, 0xFFFFFFFFu));
    ASSERT_EQ(1, a.count);
    // One entry is 64 bytes: the name at 0, the id at 12, then 4-byte counters from 16. Counter 2
    // is thus at 16 + 8 = 24 and counter 6 at 16 + 24 = 40.
    ASSERT_EQ(64u, a.entries.size());
    EXPECT_STREQ("modB", a.entries.c_str());
    EXPECT_EQ(1u, Word(a.entries, 12));
    EXPECT_EQ(1u, Word(a.entries, 16 + 4 * 2));  // synchronous received and dispatched
    EXPECT_EQ(3u, Word(a.entries, 16 + 4 * 6));  // asynchronous received and dispatched
    // With an empty name the records of every module come back and the id does not matter: id 0 is
    // given, yet the records for ids 1 and 5 are both listed.
    a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWSTAT, "", 0, 0));
    ASSERT_EQ(2, a.count);
    // The second entry starts at byte 64. A set is compared because the order of the entries is
    // not part of the check.
    std::set<std::string> owners{a.entries.c_str(), a.entries.c_str() + 64};
    EXPECT_EQ((std::set<std::string>{"modB", "modS"}), owners);
    a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWSTAT, "modS", 0, 5));
    ASSERT_EQ(1, a.count);
    EXPECT_EQ(1u, Word(a.entries, 16 + 4 * 0));  // synchronous sent
    EXPECT_EQ(3u, Word(a.entries, 16 + 4 * 4));  // asynchronous sent

    // Clearing sets the counters to zero but keeps the record, so the show that follows still
    // finds one entry. Stopping removes the record.
    EXPECT_EQ(0u, SysCommand("modS", Command(ZORP_MSG_CMD_CLEARSTAT, "modB", 0, 1)).result);
    a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWSTAT, "modB", 0, 1));
    ASSERT_EQ(1, a.count);
    EXPECT_EQ(0u, Word(a.entries, 16 + 4 * 6));
    EXPECT_EQ(0, SysCommand("modS", Command(ZORP_MSG_CMD_STOPSTAT, "modB", 0, 1)).count);
    // Stopping a record that is gone answers with the same code as starting one twice, whereas
    // clearing it has the code for no statistics.
    EXPECT_EQ(ZORP_MSG_ERR_EXIST, SysCommand("modS", Command(ZORP_MSG_CMD_STOPSTAT, "modB", 0, 1)).result);
    EXPECT_EQ(ZORP_MSG_ERR_NOSTAT, SysCommand("modS", Command(ZORP_MSG_CMD_CLEARSTAT, "modB", 0, 1)).result);
    a = SysCommand("modS", Command(ZORP_MSG_CMD_STARTSTAT, "modB", 0, 1, 20));  // too short
    EXPECT_EQ(-1, a.count);
    EXPECT_EQ(ZORP_MSG_ERR_PARA, a.result);
}

TEST_F(SystemTest, TraceCopiesReachTheTracer) {
    Module s("modS"), b("modB"), t("modT");
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_RegisterTraceByName("modT", Trace));

    // No source filter (every module, also one attached later); the destination filter keeps the commands and
    // answers of this test, which would otherwise be traced too, out of the tracer's inbox.
    std::vector<unsigned char> set = Command(ZORP_MSG_CMD_SETTRACE, "modT", 0, 0, 64);
    // The command ends in two filters of a 12-byte name and a 4-byte id: the source at 32 and 44,
    // the destination at 48 and 60. This value in an id field lets any id pass, so the message
    // from id 3 matches.
    uint32_t any = 0xFFFFFFFFu;
    memcpy(set.data() + 44, &any, 4);
    memcpy(set.data() + 48, "modB", 4);
    memcpy(set.data() + 60, &any, 4);
    CmdAnswer a = SysCommand("modS", set);
    ASSERT_EQ(0u, a.result);
    ASSERT_GE(a.count, 0);
    // On success the count is the number of the new trace record, and 0 is a valid one. The reset
    // further down needs it to name the record.
    int32_t number = a.count;

    std::string big = Pattern(6000, 4);
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(big.data(), 6000, "modS", 3, "modB", 1, 3));
    std::vector<Seen> seen = Inbox::Get().WaitFor(2);
    ASSERT_EQ(2u, seen.size());
    // The tracer and the receiver run on their own threads, so either entry may come first; they
    // are looked up by tag. Two entries with one tag would merge here and leave the other tag's
    // checks to fail.
    std::map<std::string, Seen> byTag;
    for (const Seen& x : seen) byTag[x.tag] = x;
    ASSERT_EQ(1u, byTag.count("trace"));
    EXPECT_TRUE(byTag["trace"].flags & ZORP_MSG_FLAG_TRACE);
    // Comparing inside EXPECT_TRUE keeps 6000 bytes of payload out of the failure message.
    EXPECT_TRUE(byTag["trace"].payload == big);
    // A trace copy keeps the destination of the message it copies, here modB, although it is
    // handled by modT.
    EXPECT_EQ("modB", byTag["trace"].module);
    EXPECT_TRUE(byTag["record"].payload == big);

    // A module attached later inherits a record without source filter.
    {
        Module late("modL");
        ASSERT_EQ(0u, late.result());
        // The inbox still holds the first pair, which would satisfy the wait for two entries
        // before the new message arrived.
        Inbox::Get().Clear();
        ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("late", 4, "modL", 0, "modB", 1, 3));
        seen = Inbox::Get().WaitFor(2);
        ASSERT_EQ(2u, seen.size());
        std::set<std::string> tags{seen[0].tag, seen[1].tag};
        EXPECT_EQ((std::set<std::string>{"record", "trace"}), tags);
    }
    a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWTRACE, ""));
    ASSERT_EQ(1, a.count);
    // A trace entry is 48 bytes: the record's number at 0, the tracer's name at 4 and the
    // destination filter's name at 32.
    ASSERT_EQ(48u, a.entries.size());
    EXPECT_EQ(static_cast<uint32_t>(number), Word(a.entries, 0));
    EXPECT_STREQ("modT", a.entries.c_str() + 4);
    EXPECT_STREQ("modB", a.entries.c_str() + 32);

    EXPECT_EQ(0u, SysCommand("modS", Command(ZORP_MSG_CMD_RESETTRACE, "", number)).result);
    EXPECT_EQ(ZORP_MSG_ERR_NOTRACE, SysCommand("modS", Command(ZORP_MSG_CMD_RESETTRACE, "", number)).result);
    // The number 16 is out of range and gives a parameter error, unlike a valid number whose
    // record is gone, which gives the code for no trace.
    EXPECT_EQ(ZORP_MSG_ERR_PARA, SysCommand("modS", Command(ZORP_MSG_CMD_RESETTRACE, "", 16)).result);
    EXPECT_EQ(ZORP_MSG_ERR_PARA, SysCommand("modS", Command(ZORP_MSG_CMD_SETTRACE, "modT", 0, 0, 63)).result);
    EXPECT_EQ(ZORP_MSG_ERR_NOENTRY, SysCommand("modS", Command(ZORP_MSG_CMD_SETTRACE, "nobody", 0, 0, 64)).result);
    // The record was reset above, so this clears an empty list, which counts as success.
    EXPECT_EQ(0u, SysCommand("modS", Command(ZORP_MSG_CMD_CLEARTRACE, "")).result);
    EXPECT_EQ(0, SysCommand("modS", Command(ZORP_MSG_CMD_SHOWTRACE, "")).count);

    Inbox::Get().Clear();
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("quiet", 5, "modS", 3, "modB", 1, 3));
    seen = Inbox::Get().WaitFor(1);
    // The wait ends with the receiver's entry. The pause gives an unwanted trace copy time to show
    // up as well before the inbox is taken and must hold one entry.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = Inbox::Get().Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("record", seen[0].tag);
}

TEST_F(SystemTest, TraceCopiesOfALongBroadcastArriveWhole) {
    Module s("modS"), b("modB"), t("modT");
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_RegisterTraceByName("modT", Trace));
    std::vector<unsigned char> set = Command(ZORP_MSG_CMD_SETTRACE, "modT", 0, 0, 64);
    uint32_t any = 0xFFFFFFFFu;
    memcpy(set.data() + 32, "modS", 4);
    memcpy(set.data() + 44, &any, 4);
    // For a broadcast the filter is matched against the name the sender gave, not the modules it
    // reaches, so the filter names the broadcast itself.
    memcpy(set.data() + 48, "broadcast", 9);
    memcpy(set.data() + 60, &any, 4);
    CmdAnswer a = SysCommand("modS", set);
    ASSERT_EQ(0u, a.result);

    std::string big = Pattern(9000, 12);
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx(big.data(), 9000, "modS", 0, "broadcast", 1, 3));
    std::vector<Seen> seen = Inbox::Get().WaitFor(2);
    ASSERT_EQ(2u, seen.size());
    std::map<std::string, Seen> byTag;
    for (const Seen& x : seen) byTag[x.tag] = x;
    ASSERT_EQ(1u, byTag.count("trace"));
    // The two entries differ in their module: the trace copy keeps the broadcast name, while the
    // delivered message shows modB, whose handler took it.
    EXPECT_EQ("broadcast", byTag["trace"].module);
    EXPECT_TRUE(byTag["trace"].payload == big);
    EXPECT_EQ("modB", byTag["record"].module);
    EXPECT_TRUE(byTag["record"].payload == big);
    EXPECT_EQ(0u, SysCommand("modS", Command(ZORP_MSG_CMD_CLEARTRACE, "")).result);
}

TEST_F(SystemTest, QueueAndApplicationReports) {
    // The false means that no thread dispatches for modB, so the message sent below is still in
    // the queue when the report is made.
    Module s("modS"), b("modB", false, 50000, 7);
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modB", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("12345", 5, "modS", 0, "modB", 1, 3));
    CmdAnswer a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWQUEUE, "modB"));
    ASSERT_EQ(1, a.count);
    // A queue entry is 28 bytes: the name at 0, then the byte capacity at 12, the message limit at
    // 16, the bytes held at 20 and the messages held at 24.
    ASSERT_EQ(28u, a.entries.size());
    EXPECT_STREQ("modB", a.entries.c_str());
    EXPECT_EQ(50000u, Word(a.entries, 12));
    EXPECT_EQ(7u, Word(a.entries, 16));
    // The queue counts each message with its 56 bytes of header: 56 + 5 = 61 for this payload.
    EXPECT_EQ(56u + 5u, Word(a.entries, 20));
    EXPECT_EQ(1u, Word(a.entries, 24));
    EXPECT_EQ(ZORP_MSG_ERR_NOENTRY, SysCommand("modS", Command(ZORP_MSG_CMD_SHOWQUEUE, "nobody")).result);
    a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWQUEUE, ""));
    // An empty name lists the queues of all modules. This is a lower bound: the two modules of
    // this test and at least one more.
    EXPECT_GE(a.count, 3);
    a = SysCommand("modS", Command(ZORP_MSG_CMD_SHOWAPP, ""));
    std::vector<std::string> apps = Names(a.entries, 12);
    EXPECT_EQ(static_cast<size_t>(a.count), apps.size());
    // This application is listed although the test did not attach it.
    EXPECT_NE(apps.end(), std::find(apps.begin(), apps.end(), "msg"));
    EXPECT_NE(apps.end(), std::find(apps.begin(), apps.end(), "modB"));
    EXPECT_NE(apps.end(), std::find(apps.begin(), apps.end(), "modS"));
}

TEST_F(SystemTest, ExtraApplications) {
    Module s("modS");
    // The names follow a 24-byte head, 12 bytes for each, and the number field says how many: two
    // names make 24 + 24 = 48 bytes.
    std::vector<unsigned char> add = Command(ZORP_MSG_CMD_ADDEXTRA, "", 2, 0, 24 + 24);
    memcpy(add.data() + 24, "extra1", 6);
    memcpy(add.data() + 36, "extra2", 6);
    CmdAnswer a = SysCommand("modS", add);
    EXPECT_EQ(ZORP_MSG_CMD_ADDEXTRA + 1, a.code);
    EXPECT_EQ(0u, a.result);
    EXPECT_EQ(0u, SysCommand("modS", add).result);  // present already: skipped
    // Two names are announced, but 36 bytes have room for one after the head, so the whole command
    // is refused.
    EXPECT_EQ(ZORP_MSG_ERR_PARA, SysCommand("modS", Command(ZORP_MSG_CMD_ADDEXTRA, "", 2, 0, 36)).result);
    // An extra application's module keeps the queue made for it.
    {
        Module e("extra1", false);
        ASSERT_EQ(0u, e.result());
        ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("extra1", 1, Record));
        ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("x", 1, "modS", 0, "extra1", 1, 3));
        // The module has no dispatching thread, so the test takes the message itself, which shows
        // that it arrived in the queue.
        EXPECT_EQ(0u, ZORP_MSG_GetAndDispatchByName("extra1", 1));
    }
    std::vector<unsigned char> del = Command(ZORP_MSG_CMD_DELEXTRA, "", 2, 0, 24 + 24);
    memcpy(del.data() + 24, "extra1", 6);
    memcpy(del.data() + 36, "extra2", 6);
    a = SysCommand("modS", del);
    EXPECT_EQ(ZORP_MSG_CMD_DELEXTRA + 1, a.code);
    EXPECT_EQ(0u, a.result);

    // Closing takes the queue of the extra application's module away and keeps the name; it answers like a delete.
    std::vector<unsigned char> add3 = Command(ZORP_MSG_CMD_ADDEXTRA, "", 1, 0, 36);
    memcpy(add3.data() + 24, "extra3", 6);
    ASSERT_EQ(0u, SysCommand("modS", add3).result);
    Module e3("extra3", false);
    ASSERT_EQ(0u, e3.result());
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("x", 1, "modS", 0, "extra3", 1, 3));
    std::vector<unsigned char> close = Command(ZORP_MSG_CMD_CLOSEEXTRA, "", 1, 0, 36);
    memcpy(close.data() + 24, "extra3", 6);
    a = SysCommand("modS", Command(ZORP_MSG_CMD_CLOSEEXTRA, "", 1, 0, 24));  // one name announced, none given
    EXPECT_EQ(ZORP_MSG_CMD_DELEXTRA + 1, a.code);
    EXPECT_EQ(ZORP_MSG_ERR_PARA, a.result);
    a = SysCommand("modS", close);
    EXPECT_EQ(ZORP_MSG_CMD_DELEXTRA + 1, a.code);
    EXPECT_EQ(0u, a.result);
    // The module e3 is still attached, but with its queue closed the sender finds no destination.
    EXPECT_EQ(ZORP_MSG_ERR_NODEST, ZORP_MSG_AsynSendEx("x", 1, "modS", 0, "extra3", 1, 3));
    std::vector<unsigned char> del3 = Command(ZORP_MSG_CMD_DELEXTRA, "", 1, 0, 36);
    memcpy(del3.data() + 24, "extra3", 6);
    // The close kept the name in the list, so it is still there to delete.
    EXPECT_EQ(0u, SysCommand("modS", del3).result);
}

TEST_F(SystemTest, ModuleWithoutQueue) {
    int32_t qid = 0;
    // Capacity and limit 0 attach the module without a queue: the call succeeds and the queue id
    // is -1.
    ASSERT_EQ(0u, ZORP_MSG_InitEx("noq", 0, 0, &qid));
    EXPECT_EQ(-1, qid);
    Module s("modS");
    // The name is known but has nothing to send to, hence a send error and not the code for an
    // unknown destination.
    EXPECT_EQ(ZORP_MSG_ERR_QSEND, ZORP_MSG_AsynSendEx("x", 1, "modS", 0, "noq", 1, 3));
    EXPECT_EQ(0u, ZORP_MSG_DestroyByName("noq"));
    EXPECT_EQ(ZORP_MSG_ERR_NOMODULE, ZORP_MSG_DestroyByName("noq"));
}

TEST_F(SystemTest, ForcibleAttachTakesTheNameOver) {
    Module f("modF", false);
    ASSERT_EQ(0u, f.result());
    // The name is still held by f at this point. The handler is registered after the take-over,
    // and the message sent below reaches it through the new attachment.
    EXPECT_EQ(0u, ZORP_MSG_ForciblyInit("modF", 100000, 10));
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("modF", 1, Record));
    Module s("modS");
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("f", 1, "modS", 0, "modF", 1, 3));
    EXPECT_EQ(0u, ZORP_MSG_GetAndDispatchByName("modF", 1));
    EXPECT_EQ(1u, Inbox::Get().Take().size());
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_ForciblyInit("", 1, 1));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_ForciblyInit(nullptr, 1, 1));
}

TEST_F(SystemTest, ListenGroupServesItsMembersOnOneThread) {
    Module s("modS"), m1("lgm1", false), m2("lgm2", false);
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("lgm1", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("lgm1", 2, Relay));
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("lgm2", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("lgm2", 3, Echo));
    // A message that waits in a member's own queue is dispatched when the group is made.
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("early", 5, "modS", 0, "lgm1", 1, 3));
    const char* members[] = {"lgm1", "lgm2"};
    // The waiting message is handled on the calling thread before this returns, so the inbox is
    // taken right after it without a wait.
    ASSERT_EQ(0u, ZORP_MSG_RegListenGroup(2, members, "lgrp", 100000, 10));
    std::vector<Seen> seen = Inbox::Get().Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("early", seen[0].payload);
    EXPECT_EQ(ZORP_MSG_ERR_GRP_EXIST, ZORP_MSG_RegListenGroup(2, members, "lgrp", 100000, 10));

    std::atomic<bool> stop{false};
    // A time-out of 0 waits without limit, so the stop flag alone would not end a receive that is
    // already waiting. Removing the group does, and its codes end the loop.
    std::thread server([&] {
        while (!stop) {
            uint32_t r = ZORP_MSG_GetAndDispatchGroup("lgrp", 0);
            if (r == ZORP_MSG_ERR_QRECV || r == ZORP_MSG_ERR_NOLISTENGRP || r == ZORP_MSG_ERR_NOMODULE) break;
        }
    });
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("to1", 3, "modS", 0, "lgm1", 1, 3));
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("to2", 3, "modS", 0, "lgm2", 1, 3));
    seen = Inbox::Get().WaitFor(2);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(seen[0].thread, seen[1].thread);
    EXPECT_NE(std::this_thread::get_id(), seen[0].thread);
    std::set<std::string> modules{seen[0].module, seen[1].module};
    EXPECT_EQ((std::set<std::string>{"lgm1", "lgm2"}), modules);

    // A member asks another member synchronously: the serving thread runs the handler itself.
    Inbox::Get().Clear();
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("go", 2, "modS", 0, "lgm1", 2, 3));
    // Two entries: the nested Echo adds the first and Relay adds its own last, after storing the
    // result and the answer that are checked next.
    seen = Inbox::Get().WaitFor(2);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0u, g_relay.load());
    // Relay sends the payload relay and Echo puts echo: in front of it.
    EXPECT_EQ("echo:relay", g_relayAnswer);

    // The flag is set first, so that the loop also ends when the removal shows up as a code it
    // does not test for. The join must come after the removal, which wakes the server.
    stop = true;
    EXPECT_EQ(0u, ZORP_MSG_UnregListenGroup("lgrp"));
    server.join();
    EXPECT_EQ(ZORP_MSG_ERR_NOLISTENGRP, ZORP_MSG_UnregListenGroup("lgrp"));
    EXPECT_EQ(ZORP_MSG_ERR_NOLISTENGRP, ZORP_MSG_GetAndDispatchGroup("lgrp", 1));
    // Members are served by their own queues again.
    Inbox::Get().Clear();
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("own", 3, "modS", 0, "lgm1", 1, 3));
    EXPECT_EQ(0u, ZORP_MSG_GetAndDispatchByName("lgm1", 1));
    EXPECT_EQ(1u, Inbox::Get().Take().size());
}

TEST_F(SystemTest, ListenGroupArgumentsAreChecked) {
    Module m3("lgm3", false);
    // Twelve letters fill a 12-byte name field and leave no room for its NUL, so the second member
    // is refused.
    const char* members[] = {"lgm3", "abcdefghijkl"};
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_RegListenGroup(2, members, "lgrp2", 100000, 10));
    // A count of 0 is answered like a null list, with the null pointer code.
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_RegListenGroup(0, members, "lgrp3", 100000, 10));
    EXPECT_EQ(ZORP_MSG_ERR_NULLPTR, ZORP_MSG_RegListenGroup(1, nullptr, "lgrp3", 100000, 10));
    EXPECT_EQ(ZORP_MSG_ERR_PARA, ZORP_MSG_RegListenGroup(1, members, "", 100000, 10));
    // The member before the bad one was registered: its messages go to the group's queue.
    Module s("modS");
    ASSERT_EQ(0u, ZORP_MSG_RegisterMIDByName("lgm3", 1, Record));
    ASSERT_EQ(0u, ZORP_MSG_AsynSendEx("g", 1, "modS", 0, "lgm3", 1, 3));
    // The member's own queue is empty because the message went to the group. The failed
    // registration thus left a working group behind, which the test has to remove at the end.
    EXPECT_EQ(ZORP_MSG_ERR_NOMSG, ZORP_MSG_GetAndDispatchByName("lgm3", 1));
    EXPECT_EQ(0u, ZORP_MSG_GetAndDispatchGroup("lgrp2", 1));
    EXPECT_EQ(1u, Inbox::Get().Take().size());
    EXPECT_EQ(0u, ZORP_MSG_UnregListenGroup("lgrp2"));
}

TEST_F(SystemTest, SeventeenthModuleFindsNoEntryAndTimesOut) {
    std::vector<std::unique_ptr<Module>> mods;
    // Together with the system module's own entry, these fifteen fill the registry's 16 entries,
    // so the next attach is the seventeenth.
    for (int i = 0; i < 15; ++i) {
        mods.push_back(std::make_unique<Module>("full" + std::to_string(i), false, 1000, 10));
        ASSERT_EQ(0u, mods.back()->result()) << i;
    }
    auto t0 = Clock::now();
    EXPECT_EQ(ZORP_MSG_ERR_QCREATE, ZORP_MSG_Init("full15", 1000, 10));
    long long ms = MsSince(t0);
    // The attach keeps trying for about 10 s in case an entry comes free. The lower bound leaves
    // half a second for timer differences.
    EXPECT_GE(ms, 9500);
    EXPECT_LT(ms, 20000);  // a deadline, not a count of polls that a busy machine stretches
}

TEST(MsgHooks, LogAndWarningHooks) {
    // A lambda without captures is needed to serve as a plain function pointer, so what the hooks
    // record lives in static variables. It is cleared because it would survive a repeated run of
    // the test.
    static std::vector<uint32_t> codes;
    codes.clear();
    ZORP_MSG_RegMsgLog([](uint32_t, uint32_t code, const char*, uint32_t, const char*) -> uint32_t {
        codes.push_back(code);
        return 7;
    });
    // The hook's own return value comes back through the call.
    EXPECT_EQ(7u, ZORP_MSG_Log(4, 0x80168001u, "file", 1, "text"));
    // Null brings back the default, which writes one line to standard error and returns 0. The
    // code list checked below proves that the second message did not reach the old hook.
    ZORP_MSG_RegMsgLog(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(0u, ZORP_MSG_Log(3, 0x8016800cu, "file", 2, "to standard error"));
    EXPECT_EQ("msglog(3)[file:2]:ret:0x8016800c, info:to standard error\n",
              ::testing::internal::GetCapturedStderr());
    EXPECT_EQ((std::vector<uint32_t>{0x80168001u}), codes);

    static int32_t blocked = 0;
    ZORP_MSG_RegMsgQBlock([](int32_t q, const char*, ZORP_MSQID_DS_S*) { blocked = q; });
    ZORP_MSQID_DS_S info{};
    ZORP_MSG_MsgQBlock(42, "name", &info);
    EXPECT_EQ(42, blocked);
    ZORP_MSG_RegMsgQBlock(nullptr);
    info.lPid = 77;
    info.ullQnum = 5;
    ::testing::internal::CaptureStderr();
    ZORP_MSG_MsgQBlock(43, "name", &info);  // default: a line on standard error
    ZORP_MSG_MsgQBlock(43, "name", nullptr);  // nothing to tell without the information
    EXPECT_EQ("[warning]happend a MsgQ block. msgQid=[43],pcAppName=[name],pid=[77], current msg num=[5]\r\n",
              ::testing::internal::GetCapturedStderr());

    static std::string record;
    ZORP_MSG_RegExcDebugEx([](uint32_t a, uint32_t b, uint8_t c, const char* fmt, va_list ap) {
        char text[64];
        vsnprintf(text, sizeof text, fmt, ap);
        record = std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c) + "/" + text;
    });
    // The hook's third parameter is 8 bits wide: 0x1FF is 511, and 511 - 256 = 255 arrives.
    EXC_DebugEx(1, 2, 0x1FF, "v=%d", 9);
    EXPECT_EQ("1/2/255/v=9", record);
    ZORP_MSG_RegExcDebugEx(nullptr);
    EXC_DebugEx(1, 2, 3, "ignored");

    EXPECT_STREQ("./kelto", ZORP_EXC_GetFileDir());
    ZORP_MSG_RegExcGetFileDir([] { return "/tmp/elsewhere"; });
    EXPECT_STREQ("/tmp/elsewhere", ZORP_EXC_GetFileDir());
    ZORP_MSG_RegExcGetFileDir(nullptr);
    EXPECT_EQ(1048576u, g_ulExcFlashSpace);
    EXPECT_STREQ("blackboxlog", g_pcExcFileTag);
    EXPECT_EQ(10u, g_ulExcFileNum);
}

TEST(MsgHooks, EveryResultCodeHasAText) {
    // A new result code belongs in this list as well. The set at the end is as large as the list
    // only if no two codes share a text and no code stands here twice.
    const uint32_t codes[] = {
        ZORP_MSG_ERR_NOMEM,        ZORP_MSG_ERR_NULLPTR,       ZORP_MSG_ERR_PARA,          ZORP_MSG_ERR_NODEST,
        ZORP_MSG_ERR_TIMEOUT,      ZORP_MSG_ERR_SHMGET,        ZORP_MSG_ERR_SHMAT,         ZORP_MSG_ERR_SHMDT,
        ZORP_MSG_ERR_QCREATE,      ZORP_MSG_ERR_QSEND,         ZORP_MSG_ERR_QRECV,         ZORP_MSG_ERR_QCTL,
        ZORP_MSG_ERR_QDEL,         ZORP_MSG_ERR_GRP_EXIST,     ZORP_MSG_ERR_GRP_NOTFOUND,  ZORP_MSG_ERR_GRP_FULL,
        ZORP_MSG_ERR_GRP_NOTMEMBER, ZORP_MSG_ERR_GRP_COPY,     ZORP_MSG_ERR_NOTATTACHED,   ZORP_MSG_ERR_EXIST,
        ZORP_MSG_ERR_NOTRACEFUNC,  ZORP_MSG_ERR_COPYSEND,      ZORP_MSG_ERR_NOHANDLER,     ZORP_MSG_ERR_NOLISTENGRP,
        ZORP_MSG_ERR_NOMSG,        ZORP_MSG_ERR_ORDER,         ZORP_MSG_ERR_MID_NOTREG,    ZORP_MSG_ERR_NOSYS,
        ZORP_MSG_ERR_CTXT_MODULE,  ZORP_MSG_ERR_MID,           ZORP_MSG_ERR_NOSTAT,        ZORP_MSG_ERR_NOTRACE,
        ZORP_MSG_ERR_NOENTRY,      ZORP_MSG_ERR_INITDATA,      ZORP_MSG_ERR_NOMIDSLOT,     ZORP_MSG_ERR_NOSTATSLOT,
        ZORP_MSG_ERR_NOTRACESLOT,  ZORP_MSG_ERR_EXTRA_FULL,    ZORP_MSG_ERR_NOMODULE,      ZORP_MSG_ERR_CTXT_ISCLONE,
        ZORP_MSG_ERR_CTXT_CLONED,  ZORP_MSG_ERR_CTXT_ANSWERED, ZORP_MSG_ERR_CTXT_NOTCLONE, ZORP_MSG_ERR_CTXT_NOANSWER,
        ZORP_MSG_ERR_CTXTLIST,     ZORP_MSG_ERR_MONITOR,       ZORP_MSG_ERR_RUNNING,
    };
    std::set<std::string> texts;
    for (uint32_t c : codes) {
        SCOPED_TRACE(c);
        std::string t = ZORP_MSG_StrError(c);
        EXPECT_NE("unknown result code", t);
        texts.insert(t);
    }
    EXPECT_EQ(sizeof codes / sizeof codes[0], texts.size());
    EXPECT_STREQ("unknown result code", ZORP_MSG_StrError(0x80168099u));
}

// Body of the monitor test's child process, which reports through its exit code. It feeds one
// queue that is served slowly and one that nobody serves, and expects a warning for the second
// alone.
void MonitorChild() {
    uint32_t cfg[10] = {16, 16, 12, 16, 32, 16384, 1024, 16, 10, 1000};
    CHILD_CHECK(ZORP_MSGSetMaxConfigArray(cfg) == 0);
    // Holds the id of the queue warned about, or -1 so far. The hook runs on another thread, hence
    // the atomics.
    static std::atomic<int32_t> warned{-1};
    static std::atomic<int> busyWarnings{0};
    ZORP_MSG_RegMsgQBlock([](int32_t q, const char* name, ZORP_MSQID_DS_S* info) {
        if (strcmp(name, "busy") == 0) ++busyWarnings;
        // The unserved queue must be reported with exactly the three messages put into it.
        if (strcmp(name, "mon") == 0 && info != nullptr && info->ullQnum == 3) warned = q;
    });
    // The start call does not return while the module runs, so it gets a thread, and the loop
    // below waits up to 500 x 10 ms = 5 s for it to be ready.
    std::thread([] { ZORP_MSGP_Main(); }).detach();
    for (int i = 0; i < 500 && ZORP_MSGP_IsRuning() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Attached first, so that a pass of the monitor looks at it before the stalled one: a queue whose dispatcher
    // keeps taking messages, more slowly than they come, holds more at every look and is no block.
    CHILD_CHECK(ZORP_MSG_Init("busy", 1000000, 10) == 0);
    // At 20 ms a message the dispatcher takes at most 50 a second, while the loop below sends up
    // to 100. The queue therefore keeps growing although it is being served.
    CHILD_CHECK(ZORP_MSG_RegisterMIDByName("busy", 1, [](tagMSG_S_Block*) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }) == 0);
    static std::atomic<bool> running{true};
    std::thread([] {
        while (running.load()) ZORP_MSG_GetAndDispatchByName("busy", 1);
    }).detach();
    int32_t qid = -1;
    CHILD_CHECK(ZORP_MSG_InitEx("mon", 100000, 10, &qid) == 0);
    CHILD_CHECK(ZORP_MSG_Init("feeder", 100000, 10) == 0);
    for (int i = 0; i < 3; ++i) CHILD_CHECK(ZORP_MSG_AsynSendEx("m", 1, "feeder", 0, "mon", 1, 3) == 0);
    auto t0 = Clock::now();
    // The limit of 25 s leaves room beyond the 15 s period; the loop ends early once the warning
    // comes.
    while (warned.load() < 0 && MsSince(t0) < 25000) {
        // Two messages every 20 ms against one taken.
        for (int i = 0; i < 2; ++i) ZORP_MSG_AsynSendEx("b", 1, "feeder", 0, "busy", 1, 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    running = false;
    CHILD_CHECK(warned.load() == qid);
    CHILD_CHECK(MsSince(t0) >= 10000);  // not before the first period
    CHILD_CHECK(busyWarnings.load() == 0);
    // Leaves without running exit handlers or static destructors, as detached threads are still
    // working with the module.
    _exit(0);
}

// The monitor warns about a queue that keeps filling up while nobody takes from it, not about one that is served
// more slowly than it is fed. Its shortest period is 15 s, so this test takes that long; it runs in a child process
// whose settings are made before the system module starts.
TEST(MsgMonitor, WarnsAboutAQueueThatFillsUp) {
    // This style runs the test binary afresh for the child instead of just forking. The system
    // module that earlier tests started is therefore not running there, and the settings can still
    // be made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MonitorChild(), ::testing::ExitedWithCode(0), "");
}

void StopChild() {
    // Kept joinable, unlike in the monitor test: the join after the stop shows that the start call
    // really returns.
    std::thread sys([] { ZORP_MSGP_Main(); });
    for (int i = 0; i < 500 && ZORP_MSGP_IsRuning() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CHILD_CHECK(ZORP_MSGP_IsRuning() == 1);
    std::atomic<uint32_t> served{0};
    {
        Module one("st1"), two("st2");
        CHILD_CHECK(one.result() == 0 && two.result() == 0);
        CHILD_CHECK(ZORP_MSG_RegisterMIDByName("st2", 1, Record) == 0);
        // One complete exchange before the stop, so that the errors below come from the stop and
        // not from a module that never worked.
        CHILD_CHECK(ZORP_MSG_SynSend("x", 1, "st1", 0, "st2", 1, 3000, nullptr) == 0);
        CHILD_CHECK(ZORP_MSGP_Uninit() == 0);
        sys.join();
        CHILD_CHECK(ZORP_MSGP_IsRuning() == 0);
        // The stop is final for this process: starting again gives the same code as starting
        // twice, although the module no longer reports that it runs.
        CHILD_CHECK(ZORP_MSGP_Main() == ZORP_MSG_ERR_RUNNING);
        // The attached modules still know each other, but their queues are gone, so both kinds of
        // send fail at the queue. The synchronous one fails with the same code and not with a
        // time-out.
        CHILD_CHECK(ZORP_MSG_AsynSendEx("x", 1, "st1", 0, "st2", 1, 3) == ZORP_MSG_ERR_QSEND);
        CHILD_CHECK(ZORP_MSG_SynSend("x", 1, "st1", 0, "st2", 1, 500, nullptr) == ZORP_MSG_ERR_QSEND);
        CHILD_CHECK(ZORP_MSGP_Uninit() == ZORP_MSG_ERR_NOSYS);
        // A new module is refused while the two old ones still hold the registry.
        CHILD_CHECK(ZORP_MSG_Init("st3", 1000, 10) == ZORP_MSG_ERR_SHMGET);
        CHILD_CHECK(ZORP_MSG_GetAndDispatchByName("st1", 1) == ZORP_MSG_ERR_QRECV);
        auto t0 = Clock::now();
        // Both are closed inside the block so that the detach can be timed; it must work with no
        // system module left to help.
        one.Close();  // the dispatching thread has ended; the detach does not wait for anyone
        two.Close();
        CHILD_CHECK(MsSince(t0) < 2000);
        served = 1;
    }
    CHILD_CHECK(served == 1);
    CHILD_CHECK(ZORP_MSG_DestroyByName("st1") == ZORP_MSG_ERR_NOMODULE);
    CHILD_CHECK(kelto_MSG_ShmAt(ZORP_MSG_SHM_KEY) == nullptr);  // the registry is gone with the last module
    _exit(0);
}

// Stopping the system module while modules are attached: their queues go, they keep the registry until they
// detach, and every call fails with a code of its own.
TEST(MsgStop, StopWhileModulesAreAttached) {
    // The child has to be a process of its own, because after this stop no other test could start
    // the system module again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StopChild(), ::testing::ExitedWithCode(0), "");
}

// A host that ends (a program returning from main) while its modules' threads still dispatch, as the programs do:
// the threads' look-ups must never meet the registry destroyed by the exit. The sanitizers' report would change
// the exit code; run in a process of its own.
[[noreturn]] void ExitWhileModulesDispatch() {
    std::thread([] { ZORP_MSGP_Main(); }).detach();
    for (int i = 0; i < 500 && ZORP_MSGP_IsRuning() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The exit codes 3 and 4 tell which step failed. These exits skip the static destructors, so
    // such a failure is not mixed up with what the test is about.
    if (ZORP_MSGP_IsRuning() == 0) std::_Exit(3);
    // Static and without a destructor to run, so the detached threads can go on counting while the
    // process exits.
    static std::atomic<int> lookups{0};
    for (const char* name : {"exitA", "exitB", "exitC"}) {
        if (ZORP_MSG_Init(name, 100000, 10) != 0) std::_Exit(4);
        // The name is captured by value; it points to a string literal, which lasts as long as the
        // process.
        std::thread([name] {
            for (;;) {
                // The short time-out on an empty queue makes the thread come back and look its
                // module up again and again, so look-ups are likely to be under way during the
                // exit.
                ZORP_MSG_GetAndDispatchByName(name, 1);
                lookups.fetch_add(1);
            }
        }).detach();
    }
    while (lookups.load() < 1000) std::this_thread::yield();
    // This is the exit under test: unlike the _Exit calls above it runs the exit handlers and
    // static destructors while the three threads still dispatch.
    std::exit(0);
}

TEST(MsgSystemExit, AnExitWhileModulesDispatchEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileModulesDispatch(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
