// SRV look-ups against the loopback server: ordering, additional records, completion of targets through the
// A/AAAA look-ups, the root target, capacity, time-outs across servers, names, the cache and malformed answers.
#include <thread>

#include "dns_fixture.h"
#include "testkit/timing.h"

using namespace dnstest;
using velkaro::testkit::dnsA;
using velkaro::testkit::dnsAaaa;
using velkaro::testkit::dnsName;
using velkaro::testkit::dnsSrv;

namespace {

// DNS record type numbers as they appear on the wire. rawReply and the hand-built tails write the
// SRV value again as the two bytes 0, 33.
constexpr uint16_t A = 1;
constexpr uint16_t AAAA = 28;
constexpr uint16_t SRV = 33;
constexpr uint16_t OPT = 41;

// Collects what one look-up hands to its callback. The look-up gets a raw pointer to this object
// and fills it from another thread, so the object has to stay alive until the callback has run;
// the tests keep it on their stack and block in wait().
struct SrvResult {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    // Starts at a value other than 0, so a callback that has not run cannot pass for success.
    uint32_t rc = 0xFFFFFFFF;
    std::string name;
    std::thread::id thread;
    std::vector<std::string> rows;  // "target prio weight port address"

    // Static, so it can be passed as a plain function pointer; the object comes back through the
    // user argument. Everything is copied into strings under the lock, so no row refers to the
    // results array after the return.
    static void callback(const char* name, QEN_NETB_DNS_SRV_RESULT* results, uint32_t count, void* user, uint32_t rc) {
        auto* self = static_cast<SrvResult*>(user);
        std::lock_guard<std::mutex> hold(self->mutex);
        ++self->calls;
        self->rc = rc;
        self->name = name;
        self->thread = std::this_thread::get_id();
        for (uint32_t i = 0; i < count; ++i) {
            const auto& r = results[i];
            self->rows.push_back(std::string(r.szTarget) + " " + std::to_string(r.usPriority) + " " +
                                 std::to_string(r.usWeight) + " " + std::to_string(r.usPort) + " " + text(r.stIpAddr));
        }
        // Notifies while the mutex is still held. The waiter needs that mutex to leave wait(), so
        // it cannot return and destroy the condition variable before this call is done.
        self->cv.notify_all();
    }
    bool wait(int ms = 20000) {
        std::unique_lock<std::mutex> hold(mutex);
        // The predicate covers a callback that ran before the wait began and also spurious
        // wake-ups. False means no callback arrived within ms.
        return cv.wait_for(hold, std::chrono::milliseconds(ms), [&] { return calls > 0; });
    }
};

// Adds one helper to the fixture: it starts a look-up, blocks for the callback and folds both
// error paths into a single return code.
class DnsSrvTest : public DnsTest {
protected:
    uint32_t srv(const char* domain, SrvResult* r, uint32_t capacity = 8, int32_t timeout = 2,
                 const char* service = "sip", const char* proto = "tcp") {
        // A non-zero code here means the request was refused at the call, so there is no callback
        // to wait for. With 0 the outcome is the one the callback stored. EXPECT is used because
        // gtest's ASSERT macros do not compile in a function that returns a value.
        const uint32_t rc =
            QEN_NETB_DnsGetSrvByAsynResolve(service, proto, domain, timeout, capacity, SrvResult::callback, r);
        if (rc != 0) return rc;
        EXPECT_TRUE(r->wait());
        return r->rc;
    }
};

// The answer lists the records in the wrong order on purpose. The lowest priority value comes
// first, and within priority 10 the weight 60 goes before 40. The order is expected to be fixed,
// not a random pick by weight.
TEST_F(DnsSrvTest, AnswersAreOrderedByPriorityThenWeight) {
    server.set("_sip._tcp.order.test", SRV,
               answer({rec("_sip._tcp.order.test", SRV, dnsSrv(20, 5, 5060, "c.order.test")),
                       rec("_sip._tcp.order.test", SRV, dnsSrv(10, 60, 5061, "a.order.test")),
                       rec("_sip._tcp.order.test", SRV, dnsSrv(10, 40, 5062, "b.order.test"))},
                      {rec("a.order.test", A, dnsA("10.20.0.1")), rec("b.order.test", A, dnsA("10.20.0.2")),
                       rec("c.order.test", A, dnsA("10.20.0.3"))}));
    SrvResult r;
    EXPECT_EQ(srv("order.test", &r), 0u);
    EXPECT_EQ(r.name, "_sip._tcp.order.test");
    EXPECT_EQ(r.rows,
              (std::vector<std::string>{"a.order.test 10 60 5061 10.20.0.1", "b.order.test 10 40 5062 10.20.0.2",
                                        "c.order.test 20 5 5060 10.20.0.3"}));
    EXPECT_NE(r.thread, std::this_thread::get_id());
}

TEST_F(DnsSrvTest, AdditionalRecordsGiveOneResultEachInTheirOrder) {
    DnsRecord opt = rec("", OPT, {});
    // In an OPT record the class field holds the UDP payload size instead of a class.
    opt.klass = 4096;
    server.set(
        "_sip._tcp.add.test", SRV,
        answer({rec("_sip._tcp.add.test", SRV, dnsSrv(1, 1, 443, "Host.Add.Test."))},
               {rec("host.add.test", A, dnsA("10.21.0.1")), opt, rec("host.add.test", AAAA, dnsAaaa("2001:db8::21")),
                rec("host.add.test", A, dnsA("10.21.0.2")), rec("host.add.test", A, dnsA("255.255.255.255"))}));
    SrvResult r;
    EXPECT_EQ(srv("add.test", &r), 0u);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"Host.Add.Test 1 1 443 10.21.0.1",
                                                "Host.Add.Test 1 1 443 v6:20010db8000000000000000000000021",
                                                "Host.Add.Test 1 1 443 10.21.0.2"}));
}

TEST_F(DnsSrvTest, TargetsWithoutAdditionalRecordsAreLookedUp) {
    server.set("_sip._tcp.look.test", SRV,
               answer({rec("_sip._tcp.look.test", SRV, dnsSrv(1, 1, 80, "t.look.test")),
                       rec("_sip._tcp.look.test", SRV, dnsSrv(2, 1, 81, "u.look.test"))},
                      {rec("u.look.test", A, dnsA("10.22.0.9"))}));
    server.set("t.look.test", A,
               answer({rec("t.look.test", A, dnsA("10.22.0.1")), rec("t.look.test", A, dnsA("10.22.0.2")),
                       rec("t.look.test", A, dnsA("10.22.0.3"))}));
    SrvResult r;
    EXPECT_EQ(srv("look.test", &r), 0u);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"t.look.test 1 1 80 10.22.0.1", "u.look.test 2 1 81 10.22.0.9",
                                                "t.look.test 1 1 80 10.22.0.2", "t.look.test 1 1 80 10.22.0.3"}));
}

// An AAAA record in the additional section does not complete a target: the A look-up still runs,
// and its address is placed after the IPv6 one.
TEST_F(DnsSrvTest, Ipv6OnlyTargetsAlsoGetTheirIpv4Addresses) {
    server.set("_sip._tcp.v6.test", SRV,
               answer({rec("_sip._tcp.v6.test", SRV, dnsSrv(1, 1, 80, "h.v6.test"))},
                      {rec("h.v6.test", AAAA, dnsAaaa("2001:db8::66"))}));
    server.set("h.v6.test", A, answer({rec("h.v6.test", A, dnsA("10.23.0.1"))}));
    SrvResult r;
    EXPECT_EQ(srv("v6.test", &r), 0u);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"h.v6.test 1 1 80 v6:20010db8000000000000000000000066",
                                                "h.v6.test 1 1 80 10.23.0.1"}));
}

// No A record is set for this target. Its text is already an IPv4 address, so it serves as both
// name and address.
TEST_F(DnsSrvTest, TargetThatIsAnAddressTakesIt) {
    server.set("_sip._tcp.lit.test", SRV, answer({rec("_sip._tcp.lit.test", SRV, dnsSrv(1, 1, 80, "10.24.0.1"))}));
    SrvResult r;
    EXPECT_EQ(srv("lit.test", &r), 0u);
    EXPECT_EQ(r.rows, std::vector<std::string>{"10.24.0.1 1 1 80 10.24.0.1"});
}

// An empty target is the DNS root, by which SRV says the service is not offered. The other cases
// are a target that has no address on the server, an answer holding only an A record, and a name
// for which nothing was set.
TEST_F(DnsSrvTest, FailuresReachTheCallback) {
    server.set("_sip._tcp.root.test", SRV, answer({rec("_sip._tcp.root.test", SRV, dnsSrv(0, 0, 0, ""))}));
    server.set("_sip._tcp.gone.test", SRV,
               answer({rec("_sip._tcp.gone.test", SRV, dnsSrv(1, 1, 80, "nowhere.gone.test"))}));
    server.set("_sip._tcp.notsrv.test", SRV, answer({rec("_sip._tcp.notsrv.test", A, dnsA("10.0.0.1"))}));
    struct Case {
        const char* domain;
        uint32_t rc;
    } cases[] = {{"root.test", QEN_NETB_DNS_ERR_SRV_NOT_OFFERED},
                 {"gone.test", QEN_NETB_DNS_ERR_SRV_NO_RESULT},
                 {"notsrv.test", QEN_NETB_DNS_ERR_SRV_NOT_SRV},
                 {"nxdomain.test", QEN_NETB_DNS_ERR_MALFORMED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        SrvResult r;
        EXPECT_EQ(srv(c.domain, &r), c.rc);
        // srv() also returns codes from refused calls, so the count of 1 shows that this code came
        // through the callback.
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.rows.empty());
    }
}

// The better record, priority 1, is second in the answer, so sorting has to happen before the cut
// to the capacity. The second address of y.cap.test is dropped too, and the cut still counts as
// success.
TEST_F(DnsSrvTest, CapacityOneDeliversTheBestResult) {
    server.set("_sip._tcp.cap.test", SRV,
               answer({rec("_sip._tcp.cap.test", SRV, dnsSrv(5, 1, 1, "x.cap.test")),
                       rec("_sip._tcp.cap.test", SRV, dnsSrv(1, 9, 2, "y.cap.test"))},
                      {rec("x.cap.test", A, dnsA("10.25.0.1")), rec("y.cap.test", A, dnsA("10.25.0.2")),
                       rec("y.cap.test", A, dnsA("10.25.0.3"))}));
    SrvResult r;
    EXPECT_EQ(srv("cap.test", &r, 1), 0u);
    EXPECT_EQ(r.rows, std::vector<std::string>{"y.cap.test 1 9 2 10.25.0.2"});
}

TEST_F(DnsSrvTest, TimeOutOnFirstServerGoesStraightToTheSecond) {
    // Listens on the port of the first server, because the nameserver lines give addresses only.
    FakeDnsServer second("127.0.0.2", server.port());
    writeResolv("nameserver 127.0.0.1\nnameserver 127.0.0.2\nsearch s1.test s2.test\n");
    DnsReply silent;
    silent.silent = true;
    server.set("_sip._tcp.two.test", SRV, silent);
    second.set("_sip._tcp.two.test", SRV,
               answer({rec("_sip._tcp.two.test", SRV, dnsSrv(1, 1, 80, "h.two.test"))},
                      {rec("h.two.test", A, dnsA("10.26.0.1"))}));
    SrvResult r;
    EXPECT_EQ(srv("two.test", &r, 8, 1), 0u);
    EXPECT_EQ(r.rows, std::vector<std::string>{"h.two.test 1 1 80 10.26.0.1"});
    // One query means the silent server was neither asked again nor tried with the search suffixes
    // s1.test and s2.test.
    EXPECT_EQ(server.queries().size(), 1u);
}

// Pins the length limits at their edges: a service of 14 characters passes and 15 fails, a domain
// label of 63 passes and 64 fails. A bad service or protocol has a different code from a bad
// domain.
TEST_F(DnsSrvTest, NamesAreChecked) {
    const std::string label63 = std::string(63, 'd') + ".test";
    const std::string label64 = std::string(64, 'd') + ".test";
    const std::string proto64(64, 'p');
    struct Case {
        const char* service;
        const char* proto;
        const char* domain;
        uint32_t rc;
    } cases[] = {
        {"abcdefghijklmn", "tcp", "ok.test", 0},
        {"abcdefghijklmno", "tcp", "ok.test", QEN_NETB_DNS_ERR_SRV_NAME},
        {"sip", proto64.c_str(), "ok.test", QEN_NETB_DNS_ERR_SRV_NAME},
        {"sip", "tcp", label64.c_str(), QEN_NETB_DNS_ERR_HOST_NAME},
        {"sip", "tcp", label63.c_str(), 0},
        {nullptr, "tcp", "ok.test", QEN_NETB_DNS_ERR_SRV_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service ? c.service : "(null)");
        SrvResult r;
        // Calls the function directly instead of through srv(), which would mix the immediate code
        // with the callback's. A 0 here only means that the names were accepted; the result of the
        // look-up is not checked.
        const uint32_t rc =
            QEN_NETB_DnsGetSrvByAsynResolve(c.service, c.proto, c.domain, 1, 4, SrvResult::callback, &r);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_TRUE(r.wait());
        }
        // A refused request must not call back, or the caller would hear of the same failure
        // twice.
        EXPECT_EQ(r.calls, rc == 0 ? 1 : 0);
    }
    SrvResult r;
    // Zero capacity, a negative time-out and a null callback are each refused at the call.
    EXPECT_EQ(QEN_NETB_DnsGetSrvByAsynResolve("sip", "tcp", "ok.test", 1, 0, SrvResult::callback, &r),
              QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsGetSrvByAsynResolve("sip", "tcp", "ok.test", -1, 4, SrvResult::callback, &r),
              QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsGetSrvByAsynResolve("sip", "tcp", "ok.test", 1, 4, nullptr, &r), QEN_NETB_DNS_ERR_PARA);
}

TEST_F(DnsSrvTest, CachedAnswerStillCallsBackOnTheLookUpThread) {
    server.set("_sip._tcp.cache.test", SRV,
               answer({rec("_sip._tcp.cache.test", SRV, dnsSrv(1, 1, 80, "h.cache.test"), 60)},
                      {rec("h.cache.test", A, dnsA("10.27.0.1"))}));
    // The second look-up is answered without a new query, yet its callback must still arrive on
    // another thread, so callers see the same threading whether or not the answer was cached.
    SrvResult first, second;
    EXPECT_EQ(srv("cache.test", &first), 0u);
    EXPECT_EQ(srv("cache.test", &second), 0u);
    EXPECT_EQ(second.rows, first.rows);
    EXPECT_NE(second.thread, std::this_thread::get_id());
    EXPECT_EQ(server.queryCount("_sip._tcp.cache.test", SRV), 1u);
    // The cached answer outlives the address caches, and expires with its TTL.
    QEN_NETB_DnsCleanBuffer();
    SrvResult third;
    EXPECT_EQ(srv("cache.test", &third), 0u);
    EXPECT_EQ(server.queryCount("_sip._tcp.cache.test", SRV), 1u);
    // Moves the clock 61 past the stored answer, one more than its TTL of 60, so the fourth
    // look-up has to query again.
    g_now = g_now + 61;
    SrvResult fourth;
    EXPECT_EQ(srv("cache.test", &fourth), 0u);
    EXPECT_EQ(server.queryCount("_sip._tcp.cache.test", SRV), 2u);
}

TEST_F(DnsSrvTest, SpoofedAnswersAreIgnored) {
    DnsReply spoof = answer({rec("_sip._tcp.spoof.test", SRV, dnsSrv(1, 1, 80, "evil.test"))},
                            {rec("evil.test", A, dnsA("6.6.6.6"))});
    // Makes the reply's ID differ from the query's. Such a reply must be dropped while the wait
    // goes on, so the look-up ends in a time-out and not in a parse error or a row for evil.test.
    spoof.idOffset = 3;
    server.set("_sip._tcp.spoof.test", SRV, spoof);
    SrvResult r;
    EXPECT_EQ(srv("spoof.test", &r, 8, 1), QEN_NETB_DNS_ERR_TIMEOUT);
}

// A reply built by hand: header for one question "_sip._tcp.<domain>" type SRV, then the given tail.
std::vector<uint8_t> rawReply(const std::string& domain, uint16_t ancount, const std::vector<uint8_t>& tail) {
    // The 12-byte header: ID 0, flags 0x8180 for a successful response, one question, the answer
    // count, and no authority or additional records. Only the low byte of ancount is written, so
    // it must stay below 256. The question name then starts at offset 12, which the tails rely on
    // when they use the pointer 0xC0, 12.
    std::vector<uint8_t> out = {0, 0, 0x81, 0x80, 0, 1, 0, static_cast<uint8_t>(ancount), 0, 0, 0, 0};
    auto q = dnsName("_sip._tcp." + domain);
    out.insert(out.end(), q.begin(), q.end());
    // Type 33 and class 1 (Internet), both big-endian, close the question.
    out.insert(out.end(), {0, 33, 0, 1});
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST_F(DnsSrvTest, MalformedAnswersEndTheParse) {
    // Owner name at offset 12 by pointer; the target points at itself (a loop).
    std::vector<uint8_t> loop = {0xC0, 12, 0, 33, 0, 1, 0, 0, 0, 60, 0, 8, 0, 1, 0, 1, 0, 80};
    // Offset of the target within the whole datagram: header, question name, 4 bytes of type and
    // class, and the 18 record bytes above. For _sip._tcp.loop.test the encoded name takes 21
    // bytes, giving 12 + 21 + 4 + 18 = 55. The name used here must match the domain in the case
    // table, or the pointer would no longer hit itself.
    const size_t targetAt = 12 + dnsName("_sip._tcp.loop.test").size() + 4 + 18;
    // A compression pointer has its two top bits set and the offset in the other 14, so 55 becomes
    // 0xC0, 0x37.
    loop.push_back(static_cast<uint8_t>(0xC0 | (targetAt >> 8)));
    loop.push_back(static_cast<uint8_t>(targetAt));
    // A target of five 63-byte labels: more than 255 characters.
    std::vector<uint8_t> longTail = {0xC0, 12, 0, 33, 0, 1, 0, 0, 0, 60, 0x01, 0x47, 0, 1, 0, 1, 0, 80};
    for (int i = 0; i < 5; ++i) {
        longTail.push_back(63);
        longTail.insert(longTail.end(), 63, 'x');
    }
    longTail.push_back(0);
    // Record data shorter than the 7 bytes an SRV record needs, and one that runs past the datagram.
    const std::vector<uint8_t> shortData = {0xC0, 12, 0, 33, 0, 1, 0, 0, 0, 60, 0, 5, 0, 1, 0, 1, 0};
    // Claims 40 bytes of data where 7 follow. Those 7 would read as a full record with the root
    // target, so the length has to be checked against the datagram first.
    const std::vector<uint8_t> pastEnd = {0xC0, 12, 0, 33, 0, 1, 0, 0, 0, 60, 0, 40, 0, 1, 0, 1, 0, 80, 0};
    struct Case {
        const char* domain;
        uint16_t ancount;
        std::vector<uint8_t> tail;
        uint32_t rc;
    } cases[] = {
        {"loop.test", 1, loop, QEN_NETB_DNS_ERR_MALFORMED},
        {"long.test", 1, longTail, QEN_NETB_DNS_ERR_NAME_LONG},
        {"short.test", 1, shortData, QEN_NETB_DNS_ERR_MALFORMED},
        {"past.test", 1, pastEnd, QEN_NETB_DNS_ERR_MALFORMED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        DnsReply reply;
        reply.raw = rawReply(c.domain, c.ancount, c.tail);
        server.set(std::string("_sip._tcp.") + c.domain, SRV, reply);
        SrvResult r;
        // These codes differ from the time-out code, which shows that the reply was accepted and
        // parsed, not ignored.
        EXPECT_EQ(srv(c.domain, &r, 8, 1), c.rc);
    }
}

TEST_F(DnsSrvTest, BlockingAndTextForms) {
    server.set("_sip._tcp.sync.test", SRV,
               answer({rec("_sip._tcp.sync.test", SRV, dnsSrv(3, 4, 5, "h.sync.test"))},
                      {rec("h.sync.test", AAAA, dnsAaaa("2001:db8::5")), rec("h.sync.test", A, dnsA("10.28.0.1"))}));
    QEN_NETB_DNS_SRV_RESULT results[4] = {};
    // The count goes in as the capacity of the array and comes back as the number of results, so
    // it has to be set again before the next call.
    uint32_t count = 4;
    EXPECT_EQ(QEN_NETB_DnsGetSrvBySynResolve("sip", "tcp", "sync.test", results, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(results[0].usReserved, 0u);

    QEN_NETB_DNS_SRV_TEXT texts[4] = {};
    count = 4;
    EXPECT_EQ(kelto_dns_get_srv_resolve_syn("sip", "tcp", "sync.test", texts, &count), 0u);
    // ASSERT stops the test here, since the checks below read both entries.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(texts[0].szTarget, "h.sync.test");
    // The IPv6 row carries type 1, and its address is expected in the shortened text form.
    EXPECT_EQ(texts[0].ulIpType, 1u);
    EXPECT_STREQ(texts[0].szIp, "2001:db8::5");
    EXPECT_STREQ(texts[1].szIp, "10.28.0.1");
    EXPECT_EQ(texts[1].usPort, 5u);
    EXPECT_EQ(texts[1].usPriority, 3u);
    EXPECT_EQ(texts[1].usWeight, 4u);

    // A capacity of 0 or a null count is refused. The text form reports the zero capacity as 1.
    count = 0;
    EXPECT_EQ(QEN_NETB_DnsGetSrvBySynResolve("sip", "tcp", "sync.test", results, &count), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsGetSrvBySynResolve("sip", "tcp", "sync.test", results, nullptr), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(kelto_dns_get_srv_resolve_syn("sip", "tcp", "sync.test", texts, &count), 1u);
    count = 3;
    EXPECT_EQ(kelto_dns_get_srv_resolve_syn("sip", "tcp", "root2.test", texts, &count), QEN_NETB_DNS_ERR_MALFORMED);
    // A failed look-up leaves the caller's count as it was, so it must not be read as a number of
    // results unless the call returned 0.
    EXPECT_EQ(count, 3u);
}

}  // namespace
