// A and AAAA look-ups against the loopback server: configuration, search domains, answer matching, time-outs,
// memory caches with their TTLs and size rule, the asynchronous, blocking and text forms, and the log.
#include <fcntl.h>
#include <semaphore.h>

#include <thread>

#include "dns_fixture.h"
#include "testkit/timing.h"

using namespace dnstest;
using velkaro::testkit::dnsA;
using velkaro::testkit::dnsAaaa;
using velkaro::testkit::dnsName;

namespace {

constexpr uint16_t A = 1;
constexpr uint16_t AAAA = 28;
constexpr uint16_t CNAME = 5;

class DnsLookupTest : public DnsTest {};

TEST_F(DnsLookupTest, LiteralAddressesNeedNoConfigurationOrNetwork) {
    ASSERT_EQ(kelto_dns_set_file_paths(dir.file("missing.conf").c_str(), nullptr), 0u);
    struct Case {
        const char* name;
        uint32_t type;
        const char* expected;
    } cases[] = {{"10.1.2.3", 0, "10.1.2.3"}, {"::1", 1, "v6:00000000000000000000000000000001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddrResult r;
        EXPECT_EQ(lookUp(c.name, c.type, &r), 0u);
        ASSERT_EQ(r.addrs.size(), 1u);
        EXPECT_EQ(r.addrs[0], c.expected);
    }
    EXPECT_TRUE(server.queries().empty());
}

TEST_F(DnsLookupTest, AllOnesIsLookedUpAsAName) {
    server.set("255.255.255.255", A, answer({rec("255.255.255.255", A, dnsA("10.9.9.9"))}));
    AddrResult r;
    EXPECT_EQ(lookUp("255.255.255.255", 0, &r), 0u);
    ASSERT_EQ(r.addrs.size(), 1u);
    EXPECT_EQ(r.addrs[0], "10.9.9.9");
    EXPECT_EQ(server.queryCount("255.255.255.255", A), 1u);
}

TEST_F(DnsLookupTest, ResolverConfigurationVariants) {
    server.set("host.test", A, answer({rec("host.test", A, dnsA("10.0.0.7"))}));
    struct Case {
        const char* content;
        uint32_t rc;
    } cases[] = {
        {"# only a comment\n; another\n", QEN_NETB_DNS_ERR_NO_SERVER},
        {"nameserver\n", QEN_NETB_DNS_ERR_FILE_LINE},
        {"nameserver localhost\nnameserver 127.0.0.1\n", QEN_NETB_DNS_ERR_NO_SERVER},
        {"nameserver 127.0.0.1\nnameserver localhost\n", 0},
        {"\n# comment\n\nnameserver 127.0.0.1\noptions ndots:1\n\n", 0},
        {"nameserver 1::zz\n", QEN_NETB_DNS_ERR_BAD_ADDR},
        {"nameserver 0.0.0.0\n", QEN_NETB_DNS_ERR_NO_SERVER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        writeResolv(c.content);
        AddrResult r;
        EXPECT_EQ(lookUp("host.test", 0, &r), c.rc);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.addrs.size(), c.rc == 0 ? 1u : 0u);
        QEN_NETB_DnsCleanBuffer();
    }
    ASSERT_EQ(kelto_dns_set_file_paths(dir.file("missing.conf").c_str(), nullptr), 0u);
    AddrResult r;
    EXPECT_EQ(lookUp("host.test", 0, &r), QEN_NETB_DNS_ERR_FILE_OPEN);
}

TEST_F(DnsLookupTest, SearchDomainsAreTriedInOrderAndCappedAtSix) {
    writeResolv("nameserver 127.0.0.1\nsearch d1.test d2.test d3.test d4.test d5.test d6.test d7.test\n");
    AddrResult r;
    EXPECT_EQ(lookUp("host", 0, &r), QEN_NETB_DNS_ERR_UNUSABLE);
    std::vector<std::string> asked;
    for (const auto& q : server.queries()) asked.push_back(q.name);
    EXPECT_EQ(asked, (std::vector<std::string>{"host", "host.d1.test", "host.d2.test", "host.d3.test", "host.d4.test",
                                               "host.d5.test", "host.d6.test"}));
}

TEST_F(DnsLookupTest, LaterDomainLineReplacesSearchList) {
    writeResolv("nameserver 127.0.0.1\nsearch d1.test d2.test\ndomain corp.test\n");
    server.set("host.corp.test", A, answer({rec("host.corp.test", A, dnsA("10.0.0.8"))}));
    AddrResult r;
    EXPECT_EQ(lookUp("host", 0, &r), 0u);
    EXPECT_EQ(r.addrs, std::vector<std::string>{"10.0.0.8"});
    EXPECT_EQ(server.queries().size(), 2u);
    EXPECT_EQ(server.queryCount("host.d1.test", A), 0u);
}

TEST_F(DnsLookupTest, WithoutSearchDomainsEachServerIsAskedOnce) {
    writeResolv("nameserver 127.0.0.1\nnameserver 127.0.0.1\n");
    AddrResult r;
    EXPECT_EQ(lookUp("nothere.test", 0, &r), QEN_NETB_DNS_ERR_UNUSABLE);
    EXPECT_EQ(server.queryCount("nothere.test", A), 2u);
}

TEST_F(DnsLookupTest, UnusableAnswers) {
    struct Case {
        const char* name;
        DnsReply reply;
    } cases[] = {
        {"cname.test", answer({rec("cname.test", CNAME, dnsName("other.test"))})},
        {"nx.test",
         [] {
             DnsReply r;
             r.rcode = 3;
             return r;
         }()},
        {"empty.test", answer({})},
        {"trunc.test",
         [] {
             DnsReply r = answer({rec("trunc.test", A, dnsA("10.0.0.1"))});
             r.truncated = true;
             return r;
         }()},
        {"badlen.test", answer({rec("badlen.test", AAAA, std::vector<uint8_t>(20, 1))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.set(c.name, A, c.reply);
        AddrResult r;
        EXPECT_EQ(lookUp(c.name, 0, &r), QEN_NETB_DNS_ERR_UNUSABLE);
        EXPECT_TRUE(r.addrs.empty());
    }
}

TEST_F(DnsLookupTest, CnameFollowedByAddressYieldsTheAddress) {
    server.set("alias.test", A,
               answer({rec("alias.test", CNAME, dnsName("real.test")), rec("real.test", A, dnsA("10.0.0.9"))}));
    AddrResult r;
    EXPECT_EQ(lookUp("alias.test", 0, &r), 0u);
    EXPECT_EQ(r.addrs, std::vector<std::string>{"10.0.0.9"});
}

TEST_F(DnsLookupTest, AaaaQuestionAnsweredWithARecordsGivesIpv4) {
    server.set("mixed.test", AAAA, answer({rec("mixed.test", A, dnsA("10.1.1.1"))}));
    AddrResult r;
    EXPECT_EQ(lookUp("mixed.test", 1, &r), 0u);
    EXPECT_EQ(r.addrs, std::vector<std::string>{"10.1.1.1"});
    EXPECT_EQ(r.types, std::vector<uint32_t>{0});
}

TEST_F(DnsLookupTest, TwelveAddressesAreCutToTen) {
    std::vector<DnsRecord> answers;
    for (int i = 1; i <= 12; ++i) answers.push_back(rec("many.test", A, dnsA(("10.0.1." + std::to_string(i)).c_str())));
    server.set("many.test", A, answer(answers));
    AddrResult r;
    EXPECT_EQ(lookUp("many.test", 0, &r), 0u);
    ASSERT_EQ(r.addrs.size(), 10u);
    EXPECT_EQ(r.addrs.front(), "10.0.1.1");
    EXPECT_EQ(r.addrs.back(), "10.0.1.10");
}

TEST_F(DnsLookupTest, ForeignDatagramsAreIgnoredUntilTheRealAnswer) {
    DnsReply spoofWrongId = answer({rec("bank.test", A, dnsA("6.6.6.6"))});
    spoofWrongId.idOffset = 1;
    DnsReply spoofWrongName = answer({rec("bank.test", A, dnsA("6.6.6.7"))});
    spoofWrongName.questionName = "evil.test";
    std::vector<uint8_t> notAnAnswer = {0, 0, 0x01, 0x00, 0, 1, 0, 1, 0, 0, 0, 0};
    DnsReply real = answer({rec("bank.test", A, dnsA("10.2.2.2"))});
    // The strays are sent ahead of the real answer on the same socket.
    auto build = [](const DnsReply& r) {
        std::vector<uint8_t> out = {0, 0, 0x81, 0x80, 0, 1, 0, static_cast<uint8_t>(r.answers.size()), 0, 0, 0, 0};
        auto q = dnsName(r.questionName.empty() ? "bank.test" : r.questionName);
        out.insert(out.end(), q.begin(), q.end());
        out.insert(out.end(), {0, 1, 0, 1});
        for (const auto& a : r.answers) {
            auto n = dnsName(a.name);
            out.insert(out.end(), n.begin(), n.end());
            out.insert(out.end(), {0, 1, 0, 1, 0, 0, 1, 0, 0, 4});
            out.insert(out.end(), a.data.begin(), a.data.end());
        }
        return out;
    };
    real.before = {build(spoofWrongId), build(spoofWrongName), notAnAnswer};  // ID 0 never matches a live query
    server.set("bank.test", A, real);
    AddrResult r;
    EXPECT_EQ(lookUp("bank.test", 0, &r), 0u);
    EXPECT_EQ(r.addrs, std::vector<std::string>{"10.2.2.2"});
}

TEST_F(DnsLookupTest, MismatchedAnswersAloneEndInTimeOut) {
    DnsReply wrongId = answer({rec("spoof1.test", A, dnsA("6.6.6.6"))});
    wrongId.idOffset = 7;
    DnsReply wrongQuestion = answer({rec("spoof2.test", A, dnsA("6.6.6.6"))});
    wrongQuestion.questionName = "other.test";
    server.set("spoof1.test", A, wrongId);
    server.set("spoof2.test", A, wrongQuestion);
    for (const char* name : {"spoof1.test", "spoof2.test"}) {
        SCOPED_TRACE(name);
        AddrResult r;
        EXPECT_EQ(lookUp(name, 0, &r, 1), QEN_NETB_DNS_ERR_TIMEOUT);
    }
}

TEST_F(DnsLookupTest, SilentServerTimesOutAfterTheTimeOut) {
    DnsReply silent;
    silent.silent = true;
    server.set("quiet.test", A, silent);
    const auto t0 = std::chrono::steady_clock::now();
    AddrResult r;
    EXPECT_EQ(lookUp("quiet.test", 0, &r, 1), QEN_NETB_DNS_ERR_TIMEOUT);
    const long long ms = velkaro::testkit::msSince(t0);
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 8000);
    AddrResult zero;
    EXPECT_EQ(lookUp("quiet.test", 0, &zero, 0), QEN_NETB_DNS_ERR_TIMEOUT);
}

TEST_F(DnsLookupTest, CacheHitRunsCallbackOnCallersThreadBeforeReturn) {
    server.set("cached.test", A, answer({rec("cached.test", A, dnsA("10.3.3.3"), 60)}));
    AddrResult first;
    EXPECT_EQ(lookUp("cached.test", 0, &first), 0u);
    EXPECT_EQ(server.queryCount("cached.test", A), 1u);

    struct Seen {
        std::thread::id thread;
        int calls = 0;
        std::string addr;
    } seen;
    auto cb = [](uint32_t rc, const char*, QEN_NETB_IP_ADDR* ip, uint32_t count, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->thread = std::this_thread::get_id();
        ++s->calls;
        if (rc == 0 && count == 1) s->addr = text(ip[0]);
    };
    EXPECT_EQ(QEN_NETB_DnsGetIpByAsynResolve("cached.test", 0, 2, cb, &seen), 0u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.addr, "10.3.3.3");
    EXPECT_EQ(server.queryCount("cached.test", A), 1u);
}

TEST_F(DnsLookupTest, CacheHonoursTtls) {
    struct Case {
        const char* name;
        uint32_t ttl;
        uint32_t stillValidAt;
        uint32_t expiredAt;
    } cases[] = {{"ttl0.test", 0, 0, 1}, {"ttl60.test", 60, 60, 61}, {"forever.test", 0xFFFFFFFFu, 86400, 86401}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t base = g_now.load();
        server.set(c.name, A, answer({rec(c.name, A, dnsA("10.4.4.4"), c.ttl)}));
        AddrResult r1;
        EXPECT_EQ(lookUp(c.name, 0, &r1), 0u);
        g_now = base + c.stillValidAt;
        AddrResult r2;
        EXPECT_EQ(lookUp(c.name, 0, &r2), 0u);
        EXPECT_EQ(server.queryCount(c.name, A), 1u);
        g_now = base + c.expiredAt;
        AddrResult r3;
        EXPECT_EQ(lookUp(c.name, 0, &r3), 0u);
        EXPECT_EQ(server.queryCount(c.name, A), 2u);
        g_now = base + c.expiredAt + 1;
    }
}

TEST_F(DnsLookupTest, SmallestTtlOfTheAnswerIsCached) {
    server.set("two.test", A,
               answer({rec("two.test", A, dnsA("10.5.5.1"), 100), rec("two.test", A, dnsA("10.5.5.2"), 10)}));
    const uint32_t base = g_now.load();
    AddrResult r1;
    EXPECT_EQ(lookUp("two.test", 0, &r1), 0u);
    g_now = base + 11;
    AddrResult r2;
    EXPECT_EQ(lookUp("two.test", 0, &r2), 0u);
    EXPECT_EQ(server.queryCount("two.test", A), 2u);
}

TEST_F(DnsLookupTest, ThirtyThirdItemEvictsTheOldestUnlessAllAreFromThisSecond) {
    for (int i = 0; i < 33; ++i) {
        const std::string name = "n" + std::to_string(i) + ".test";
        server.set(name, A, answer({rec(name, A, dnsA("10.6.0.1"), 100000)}));
    }
    auto fill = [&](bool sameSecond) {
        const uint32_t base = g_now.load();
        for (int i = 0; i < 33; ++i) {
            g_now = (sameSecond || i == 0) ? base : base + 1;
            AddrResult r;
            EXPECT_EQ(lookUp(("n" + std::to_string(i) + ".test").c_str(), 0, &r), 0u);
        }
        AddrResult again;
        EXPECT_EQ(lookUp("n0.test", 0, &again), 0u);
        return server.queryCount("n0.test", A);
    };
    EXPECT_EQ(fill(true), 1u);  // all 32 from the current second: nothing evicted
    QEN_NETB_DnsCleanBuffer();
    g_now = g_now + 10;
    EXPECT_EQ(fill(false), 3u);  // n0 was the oldest: evicted, asked again
}

TEST_F(DnsLookupTest, TwoAaaaItemsComeBackWhole) {
    server.set("six.test", AAAA,
               answer({rec("six.test", AAAA, dnsAaaa("2001:db8::1")), rec("six.test", AAAA, dnsAaaa("2001:db8::2"))}));
    AddrResult first;
    EXPECT_EQ(lookUp("six.test", 1, &first), 0u);
    AddrResult cached;
    EXPECT_EQ(lookUp("six.test", 1, &cached), 0u);
    EXPECT_EQ(server.queryCount("six.test", AAAA), 1u);
    EXPECT_EQ(cached.addrs,
              (std::vector<std::string>{"v6:20010db8000000000000000000000002", "v6:20010db8000000000000000000000001"}));
    EXPECT_EQ(cached.types, (std::vector<uint32_t>{1, 1}));
}

TEST_F(DnsLookupTest, BothFamiliesFromCacheGiveAFirstThenAaaaUpToTen) {
    std::vector<DnsRecord> v4, v6;
    for (int i = 1; i <= 7; ++i) v4.push_back(rec("dual.test", A, dnsA(("10.7.0." + std::to_string(i)).c_str())));
    for (int i = 1; i <= 6; ++i)
        v6.push_back(rec("dual.test", AAAA, dnsAaaa(("2001:db8::" + std::to_string(i)).c_str())));
    server.set("dual.test", A, answer(v4));
    server.set("dual.test", AAAA, answer(v6));
    AddrResult a, b;
    EXPECT_EQ(lookUp("dual.test", 0, &a), 0u);
    EXPECT_EQ(lookUp("dual.test", 1, &b), 0u);
    struct Seen {
        std::thread::id thread;
        std::vector<uint32_t> types;
    } seen;
    auto cb = [](uint32_t, const char*, QEN_NETB_IP_ADDR* ip, uint32_t count, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->thread = std::this_thread::get_id();
        for (uint32_t i = 0; i < count; ++i) s->types.push_back(ip[i].ulType);
    };
    EXPECT_EQ(QEN_NETB_DnsGetIpByAsynResolve("dual.test", 2, 2, cb, &seen), 0u);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.types, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
}

TEST_F(DnsLookupTest, BothFamiliesWithOnlyACachedKeepsAWhenAaaaFails) {
    server.set("half.test", A, answer({rec("half.test", A, dnsA("10.8.0.1"))}));
    AddrResult a;
    EXPECT_EQ(lookUp("half.test", 0, &a), 0u);
    AddrResult both;
    EXPECT_EQ(lookUp("half.test", 2, &both), 0u);
    EXPECT_EQ(both.addrs, std::vector<std::string>{"10.8.0.1"});
    EXPECT_EQ(server.queryCount("half.test", A), 1u);
    EXPECT_EQ(server.queryCount("half.test", AAAA), 1u);
}

TEST_F(DnsLookupTest, BothFamiliesSkipAaaaWhenAFillsTen) {
    std::vector<DnsRecord> v4;
    for (int i = 1; i <= 10; ++i) v4.push_back(rec("ten.test", A, dnsA(("10.9.0." + std::to_string(i)).c_str())));
    server.set("ten.test", A, answer(v4));
    AddrResult r;
    EXPECT_EQ(lookUp("ten.test", 2, &r), 0u);
    EXPECT_EQ(r.addrs.size(), 10u);
    EXPECT_EQ(server.queryCount("ten.test", AAAA), 0u);
}

TEST_F(DnsLookupTest, AsynchronousArgumentErrorsCallNothing) {
    const std::string longLabel = std::string(64, 'a') + ".test";
    const std::string longName =
        std::string(200, 'a').insert(50, ".").insert(100, ".").insert(150, ".") + std::string(60, 'b');
    struct Case {
        const char* name;
        uint32_t type;
        int32_t timeout;
        bool callback;
        uint32_t rc;
    } cases[] = {
        {"x.test", 3, 1, true, QEN_NETB_DNS_ERR_PARA},
        {"x.test", 0, -1, true, QEN_NETB_DNS_ERR_PARA},
        {nullptr, 0, 1, true, QEN_NETB_DNS_ERR_PARA},
        {"x.test", 0, 1, false, QEN_NETB_DNS_ERR_PARA},
        {longLabel.c_str(), 0, 1, true, QEN_NETB_DNS_ERR_HOST_NAME},
        {longName.c_str(), 0, 1, true, QEN_NETB_DNS_ERR_HOST_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        AddrResult r;
        EXPECT_EQ(
            QEN_NETB_DnsGetIpByAsynResolve(c.name, c.type, c.timeout, c.callback ? AddrResult::callback : nullptr, &r),
            c.rc);
        EXPECT_EQ(r.calls, 0);
    }
    EXPECT_TRUE(server.queries().empty());
}

TEST_F(DnsLookupTest, BlockingFormsCutToCapacityAndReportFailures) {
    std::vector<DnsRecord> five;
    for (int i = 1; i <= 5; ++i) five.push_back(rec("five.test", A, dnsA(("10.10.0." + std::to_string(i)).c_str())));
    server.set("five.test", A, answer(five));
    QEN_NETB_IP_ADDR out[3] = {};
    uint32_t count = 3;
    EXPECT_EQ(QEN_NETB_DnsGetIpBySynResolve("five.test", 0, out, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(text(out[2]), "10.10.0.3");

    count = 0;
    EXPECT_EQ(QEN_NETB_DnsGetIpBySynResolve("five.test", 0, out, &count), QEN_NETB_DNS_ERR_PARA);
    count = 3;
    EXPECT_EQ(QEN_NETB_DnsGetIpBySynResolve("five.test", 3, out, &count), QEN_NETB_DNS_ERR_PARA);

    server.set("dual2.test", A, answer({rec("dual2.test", A, dnsA("10.11.0.1"))}));
    server.set("dual2.test", AAAA, answer({rec("dual2.test", AAAA, dnsAaaa("2001:db8::11"))}));
    QEN_NETB_IP_TEXT texts[10] = {};
    uint32_t n = 10;
    EXPECT_EQ(kelto_dns_get_ip_resolve_syn("dual2.test", 2, texts, &n), 0u);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(texts[0].szIp, "10.11.0.1");
    EXPECT_EQ(texts[0].ulType, 0u);
    EXPECT_STREQ(texts[1].szIp, "2001:db8::11");
    EXPECT_EQ(texts[1].ulType, 1u);

    n = 0;
    EXPECT_EQ(kelto_dns_get_ip_resolve_syn("dual2.test", 0, texts, &n), 1u);
    EXPECT_EQ(kelto_dns_get_ip_resolve_syn("dual2.test", 0, texts, nullptr), 1u);
    n = 4;
    EXPECT_EQ(kelto_dns_get_ip_resolve_syn("unknown.test", 0, texts, &n), QEN_NETB_DNS_ERR_UNUSABLE);
    EXPECT_EQ(n, 0u);
}

TEST_F(DnsLookupTest, CallbackRunsExactlyOncePerLookUpUnderConcurrency) {
    for (int i = 0; i < 8; ++i) {
        const std::string name = "c" + std::to_string(i) + ".test";
        server.set(name, A, answer({rec(name, A, dnsA("10.12.0.1"))}));
    }
    std::atomic<int> calls{0};
    std::atomic<int> started{0};
    auto cb = [](uint32_t, const char*, QEN_NETB_IP_ADDR*, uint32_t, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 10; ++k) {
                const std::string name = "c" + std::to_string((t + k) % 8) + ".test";
                if (QEN_NETB_DnsGetIpByAsynResolve(name.c_str(), k % 3, 2, cb, &calls) == 0) ++started;
                if (k == 5 && t == 0) QEN_NETB_DnsCleanBuffer();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(started.load(), 80);
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return calls.load() >= started.load(); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.load(), started.load());
    // Threads end after their callbacks; give them a moment before the server goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST_F(DnsLookupTest, CleanBufferEmptiesAddressCaches) {
    server.set("clean.test", A, answer({rec("clean.test", A, dnsA("10.13.0.1"))}));
    AddrResult r1, r2, r3;
    EXPECT_EQ(lookUp("clean.test", 0, &r1), 0u);
    EXPECT_EQ(lookUp("clean.test", 0, &r2), 0u);
    EXPECT_EQ(server.queryCount("clean.test", A), 1u);
    QEN_NETB_DnsCleanBuffer();
    EXPECT_EQ(lookUp("clean.test", 0, &r3), 0u);
    EXPECT_EQ(server.queryCount("clean.test", A), 2u);
}

TEST_F(DnsLookupTest, LogLevelsAndDestinations) {
    server.set("log.test", A, answer({rec("log.test", A, dnsA("10.14.0.1"))}));
    auto logged = [](const std::string& needle) {
        std::lock_guard<std::mutex> hold(g_logMutex);
        return std::count(g_log.begin(), g_log.end(), needle);
    };
    testing::internal::CaptureStdout();
    AddrResult quiet;
    EXPECT_EQ(lookUp("log.test", 0, &quiet), 0u);
    EXPECT_EQ(logged("Entren QEN_NETB_DnsGetIpByAsynResolve"), 0);
    kelto_dns_set_log_level(5);
    AddrResult traced;
    EXPECT_EQ(lookUp("log.test", 0, &traced), 0u);
    EXPECT_EQ(logged("Entren QEN_NETB_DnsGetIpByAsynResolve"), 1);
    EXPECT_EQ(logged("pszHostName: log.test"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    kelto_dns_register_log_func(nullptr);
    testing::internal::CaptureStdout();
    QEN_NETB_DnsCleanBuffer();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Entren QEN_NETB_DnsCleanBuffer \r\n"), std::string::npos);
    QEN_NETB_DnsSetLogLevel(4);
}

TEST_F(DnsLookupTest, VersionAndNamedSemaphore) {
    char version[64];
    EXPECT_EQ(QEN_NETB_DNS_GetVersion(version, sizeof version), 0u);
    EXPECT_GT(strlen(version), 0u);
    char tiny[4];
    EXPECT_EQ(QEN_NETB_DNS_GetVersion(tiny, sizeof tiny), 0u);
    EXPECT_EQ(strlen(tiny), 3u);
    EXPECT_EQ(QEN_NETB_DNS_GetVersion(nullptr, 4), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DNS_GetVersion(version, 0), QEN_NETB_DNS_ERR_PARA);

    sem_unlink("/dns_lock_sem");
    EXPECT_EQ(QEN_NETB_DnsSemUnLink(), QEN_NETB_DNS_ERR_LOCK);
    sem_t* sem = sem_open("/dns_lock_sem", O_CREAT, 0600, 1);
    if (sem == SEM_FAILED) GTEST_SKIP() << "named semaphores are not available here";
    sem_close(sem);
    EXPECT_EQ(QEN_NETB_DnsSemUnLink(), 0u);
    EXPECT_EQ(QEN_NETB_DnsSemUnLink(), QEN_NETB_DNS_ERR_LOCK);
}

}  // namespace
