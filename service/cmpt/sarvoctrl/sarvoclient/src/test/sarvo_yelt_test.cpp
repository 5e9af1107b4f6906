// The access server: host parse, answer parse and percent-encoding tables, and the detection against the testkit
// DNS server and the fake access server.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "qen_netb_dns.h"
#include "sarvo_session.h"
#include "sarvo_test_support.h"
#include "sarvo_trust.h"
#include "sarvo_yelt.h"
#include "testkit/fake_access_server.h"
#include "testkit/fakedns.h"
#include "testkit/loopback.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using sarvotest::Events;
using velkaro::testkit::DnsRecord;
using velkaro::testkit::DnsReply;
using velkaro::testkit::FakeAccessServer;
using velkaro::testkit::FakeDnsServer;

TEST(SarvoYeltParse, HostTexts) {
    struct Case {
        const char* text;
        uint32_t ret;
        uint32_t type;
        const char* name;
    } cases[] = {
        {"yelt.example.test", 0, SARVO_YELT_HOST_NAME, "yelt.example.test"},
        {"user@yelt.example.test", 0, SARVO_YELT_HOST_NAME, "yelt.example.test"},
        {"yelt.example.test:443", 0, SARVO_YELT_HOST_NAME, "yelt.example.test:443"},
        {"192.0.2.7", 0, SARVO_YELT_HOST_V4, ""},
        {"2001:db8::1", 0, SARVO_YELT_HOST_V6, ""},
        {"[2001:db8::1]:443", 0, SARVO_YELT_HOST_V6, ""},
        {"[yelt.test]", 1, 0, ""},
        {"[2001:db8::1", 1, 0, ""},
        {"localhost", 1, 0, ""},
        {"a", 1, 0, ""},
        {"", 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SarvoHostParse out;
        ASSERT_EQ(c.ret, SarvoClientParseHostPort(c.text, &out));
        if (c.ret == 0) {
            EXPECT_EQ(c.type, out.type);
            EXPECT_STREQ(c.name, out.name);
        }
    }
    SarvoHostParse out;
    EXPECT_EQ(1u, SarvoClientParseHostPort(nullptr, &out));
    EXPECT_EQ(1u, SarvoClientParseHostPort("yelt.test", nullptr));
}

TEST(SarvoYeltParse, ProjectionCodeAnswers) {
    // "c2VjcmV0LWtleQ==" is the Base64 of "secret-key".
    struct Case {
        const char* name;
        std::string answer;
        uint32_t ret;
        const char* ip;
        const char* key;
        uint32_t code, remain, lock;
    } cases[] = {
        {"whole", "IPAddress=192.0.2.9&tmpKey=c2VjcmV0LWtleQ==&resultCode=0&numRemainingAttempts=4&remainingLockTime=0",
         0, "192.0.2.9", "secret-key", 0, 4, 0},
        {"locked", "resultCode=602070004&numRemainingAttempts=0&remainingLockTime=300", 0, "", "", 602070004, 0,
         300},
        {"empty", "", 0, "", "", 0, 0, 0},
        {"address of 127", "IPAddress=" + std::string(127, '1') + "&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0,
         0, 0},
        {"address of 128", "IPAddress=" + std::string(128, '1') + "&resultCode=0", 1, "", "", 0, 0, 0},
        // The server plays an attacker: only a unicast address of a terminal is taken.
        {"IPv6", "IPAddress=2001:db8::9&tmpKey=c2VjcmV0LWtleQ==", 0, "2001:db8::9", "secret-key", 0, 0, 0},
        {"loopback", "IPAddress=127.0.0.2&resultCode=0", 0, "127.0.0.2", "", 0, 0, 0},
        {"a name", "IPAddress=evil.example&tmpKey=c2VjcmV0LWtleQ==", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"broadcast", "IPAddress=255.255.255.255&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"multicast", "IPAddress=239.182.130.78&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"IPv6 multicast", "IPAddress=ff02::1&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"mapped broadcast", "IPAddress=::ffff:255.255.255.255", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"compatible multicast", "IPAddress=::224.0.0.1&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"NAT64 multicast", "IPAddress=64:ff9b::e000:1&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"a network's broadcast", "IPAddress=127.255.255.255&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"unspecified", "IPAddress=0.0.0.0&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"reserved", "IPAddress=240.0.0.1&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"format text", "IPAddress=%s%n%x&resultCode=0", SARVO_ERR_NOT_UNICAST, "", "", 0, 0, 0},
        {"empty address", "IPAddress=&resultCode=602070001", 0, "", "", 602070001, 0, 0},  // none named
        {"key text of 32", "tmpKey=" + std::string(32, 'A') + "&resultCode=0", 1, "", "", 0, 0, 0},
        {"key not Base64", "tmpKey=***&resultCode=5", 1, "", "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT r;
        std::memset(&r, 0x55, sizeof(r));
        ASSERT_EQ(c.ret, SarvoParseProjectionCodeAnswer(c.answer.c_str(), &r));
        if (c.ip != nullptr) {
            EXPECT_STREQ(c.ip, r.acTermIpAddress);
        }
        EXPECT_STREQ(c.key, r.acTempKey);
        EXPECT_EQ(c.code, r.uiResultCode);
        EXPECT_EQ(c.remain, r.uiRemainTimes);
        EXPECT_EQ(c.lock, r.uiRemainLockTime);
    }
}

TEST(SarvoYeltParse, PercentEncoding) {
    char out[32];
    ASSERT_TRUE(SarvoPercentEncode("a-b_c.d~9", out, sizeof(out)));
    EXPECT_STREQ("a-b_c.d~9", out);
    ASSERT_TRUE(SarvoPercentEncode("x&y=z #%/", out, sizeof(out)));
    EXPECT_STREQ("x%26y%3Dz%20%23%25%2F", out);
    ASSERT_TRUE(SarvoPercentEncode("\xC3\xA9", out, sizeof(out)));
    EXPECT_STREQ("%C3%A9", out);
    EXPECT_FALSE(SarvoPercentEncode("&&&", out, 9));  // 9 characters and the zero do not fit 9 bytes
    EXPECT_TRUE(SarvoPercentEncode("&&&", out, 10));
}

// Detection against the fake DNS server (SRV and A) and the fake access server on 127.0.0.1.
class YeltDetectTest : public sarvotest::ClientTest {
protected:
    void SetUp() override {
        // The probes check the server's certificate against a pin file of the test's own.
        SarvoTrustSetPinFile(dir_.file("pins").c_str());
        ASSERT_EQ(0u, kelto_dns_set_file_paths(dir_.file("resolv.conf").c_str(), dir_.path().c_str()));
        ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("resolv.conf"), "nameserver 127.0.0.1\n"));
        kelto_dns_set_server_port(dns_.port());
        QEN_NETB_DnsCleanBuffer();
        sarvotest::ClientTest::SetUp();
    }
    void TearDown() override {
        sarvotest::ClientTest::TearDown();
        SarvoYeltSetDetectPeriod(10000);
        QEN_NETB_DnsCleanBuffer();
        kelto_dns_set_server_port(0);
        kelto_sarvo_set_tls_trust(nullptr, nullptr, 0);
    }
    static DnsRecord Rec(const std::string& name, uint16_t type, std::vector<uint8_t> data) {
        DnsRecord r;
        r.name = name;
        r.type = type;
        r.data = std::move(data);
        return r;
    }
    void SetA(const std::string& name, const std::vector<std::string>& addresses) {
        DnsReply reply;
        for (const auto& a : addresses) reply.answers.push_back(Rec(name, 1, velkaro::testkit::dnsA(a.c_str())));
        dns_.set(name, 1, reply);
    }
    void SetSrv(const std::string& domain, const std::vector<std::pair<std::string, std::string>>& targets) {
        DnsReply reply;
        std::string owner = "_https._tcp." + domain;
        for (const auto& t : targets) {
            reply.answers.push_back(Rec(owner, 33, velkaro::testkit::dnsSrv(1, 1, 443, t.first)));
            reply.additional.push_back(Rec(t.first, 1, velkaro::testkit::dnsA(t.second.c_str())));
        }
        dns_.set(owner, 33, reply);
    }
    uint32_t Detect(const char* domain) {
        tagSARVO_S_YELT_DETECT_PARAM p{};
        std::strcpy(p.acYeltUrl, "yelt/ping");
        std::strcpy(p.acServerDomain, domain);
        p.uiServerPort = static_cast<uint32_t>(server_.port());
        return kelto_sarvo_yelt_detect(&p);
    }
    std::string DetectedAddress() {
        auto e = Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0];
        if (!e.hasData) return "<none>";
        tagSARVO_S_CTRL_DETECT_INFO info;
        std::memcpy(&info, e.data.data(), sizeof(info));
        return info.detect_ip;
    }
    velkaro::testkit::TempDir dir_;
    FakeDnsServer dns_;
    velkaro::testkit::TlsTestPki pki_{dir_.path()};
    velkaro::testkit::TlsIdentity id_ = pki_.issue("yelt", {"yelt.test"}, {"127.0.0.1"});
    FakeAccessServer server_{id_};
};

TEST_F(YeltDetectTest, SeveralAddressesOneAnswers) {
    // 127.0.0.2 and .3 have nobody listening; 127.0.0.1 answers with 200.
    SetSrv("yelt.test", {{"a.yelt.test", "127.0.0.2"}});
    SetA("yelt.test", {"127.0.0.3", "127.0.0.1"});
    ASSERT_EQ(SARVO_OK, Detect("yelt.test"));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
    EXPECT_EQ("127.0.0.1", DetectedAddress());
    ASSERT_GE(server_.probes(), 1);
    auto requests = server_.requests();
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("/yelt/ping", requests[0].target);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT).size());
}

// Two probes of the same address succeed; the slower answer comes after the detection ended and is dropped.
TEST_F(YeltDetectTest, LateSuccessIsDropped) {
    SetSrv("late.test", {{"a.late.test", "127.0.0.1"}});
    SetA("late.test", {"127.0.0.1"});
    server_.setProbeDelays({0, 400});
    ASSERT_EQ(SARVO_OK, Detect("late.test"));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return server_.probes() >= 2; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    auto events = Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0u, events[0].param1);
}

TEST_F(YeltDetectTest, NoAnswerWithinTheWaitAndNoRecords) {
    server_.setProbeStatus(503);
    SarvoYeltSetDetectPeriod(1500);
    SetA("down.test", {"127.0.0.1"});
    ASSERT_EQ(SARVO_OK, Detect("down.test"));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 10000));
    auto e = Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0];
    EXPECT_EQ(1u, e.param1);
    EXPECT_EQ("", DetectedAddress());
    EXPECT_GE(server_.probes(), 1);

    // Neither look-up finds a record: event 21 with 1 and no data, without waiting for the timer.
    Events::Get().Clear();
    SarvoYeltSetDetectPeriod(10000);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(SARVO_OK, Detect("none.test"));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 9000));
    EXPECT_LT(velkaro::testkit::msSince(t0), 9000);
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
    EXPECT_EQ("<none>", DetectedAddress());
}

// Ten A records and three SRV targets: eight addresses are probed in one detection, no more.
TEST_F(YeltDetectTest, AtMostEightProbes) {
    server_.setProbeStatus(500);
    SarvoYeltSetDetectPeriod(2000);
    SetSrv("many.test", {{"a.many.test", "127.0.0.1"}, {"b.many.test", "127.0.0.1"}, {"c.many.test", "127.0.0.1"}});
    SetA("many.test", std::vector<std::string>(10, "127.0.0.1"));
    ASSERT_EQ(SARVO_OK, Detect("many.test"));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(8, server_.probes());
}

TEST_F(YeltDetectTest, AddressInsteadOfDomainEndsAtOnce) {
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_log_start(3, 1024, 1, dir_.path().c_str()));
    // An address has nothing to look up (no error); a text that is no host is refused as an error.
    const struct {
        const char* text;
        bool error;
    } cases[] = {{"192.0.2.1", false}, {"2001:db8::5", false}, {"x", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Events::Get().Clear();
        const size_t errors = sarvotest::ErrorLines(sarvotest::ClientLogs(dir_)).size();
        ASSERT_EQ(SARVO_OK, Detect(c.text));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT));
        EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
        EXPECT_EQ("<none>", DetectedAddress());
        const std::string logs = sarvotest::ClientLogs(dir_);
        EXPECT_EQ(c.error, sarvotest::ErrorLines(logs).size() > errors) << logs;
    }
    EXPECT_EQ(0, server_.probes());
    kelto_sarvo_client_log_stop();
}

// The projection-code look-up as the programs send it, to server (the detected address, or the configured name)
// on the access server's port: event 19.
sarvotest::Event LookUpAt(const char* server, int port) {
    Events::Get().Clear();
    tagSEARCH_PROJECTION_CODE_PARAM p{};
    std::strcpy(p.acProjectionCode, "246813");
    std::strcpy(p.acUniCode, "77");
    std::strcpy(p.acLocalIp, "192.0.2.44");
    std::snprintf(p.acServerIp, sizeof p.acServerIp, "%s", server);
    p.uiServerPort = static_cast<uint32_t>(port);
    EXPECT_EQ(SARVO_OK, kelto_sarvo_search_projection_code(&p));
    EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, 1, 20000));
    auto events = Events::Get().Of(SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT);
    return events.empty() ? sarvotest::Event{} : events[0];
}

std::string FileText(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// The name yelt.test leads to the server the client met first (pinned under the name and port as configured), then
// to an impostor on the same port at another address: with another certificate, one for another name, or an
// expired one. The impostor's probe is refused during its handshake with the pin's reason (event 21 with 30, no
// address), and a look-up to the name, or to the impostor's address, is refused with it too: neither the probe's
// request nor the code reaches the impostor, and the pin file gains no line. The first server is still asked at
// its address, under the name.
TEST_F(YeltDetectTest, AnImpostorBehindTheConfiguredNameGetsNoCodeAndIsRefusedWithItsReason) {
    const std::string port = std::to_string(server_.port());
    server_.setLookupAnswer(200, "IPAddress=192.0.2.5&tmpKey=c2VjcmV0LWtleQ==&resultCode=0");
    SetA("yelt.test", {"127.0.0.1"});
    ASSERT_EQ(SARVO_OK, Detect("yelt.test"));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
    ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
    ASSERT_EQ("127.0.0.1", DetectedAddress());
    EXPECT_EQ("yelt.test:" + port, server_.requests().at(0).header("Host")) << "the probe asks the name";
    EXPECT_EQ(0u, LookUpAt("127.0.0.1", server_.port()).param1);
    EXPECT_EQ(1, server_.lookups());
    const std::string pins = FileText(dir_.file("pins"));
    EXPECT_NE(std::string::npos, pins.find("access/yelt.test:" + port + " ")) << pins;
    EXPECT_EQ(std::string::npos, pins.find("127.0.0.1")) << "keyed by the name, not the address: " << pins;

    SarvoYeltSetDetectPeriod(1500);
    const struct {
        const char* name;
        velkaro::testkit::TlsIdentity identity;
    } impostors[] = {
        {"another certificate", pki_.issue("changed", {"yelt.test"}, {"127.0.0.7"}, true)},
        {"a certificate for another name", pki_.issue("wrong-name", {"other.test"}, {"127.0.0.7"})},
        {"an expired certificate", pki_.issue("expired", {"yelt.test"}, {"127.0.0.7"}, false, false, true)},
    };
    for (const auto& c : impostors) {
        SCOPED_TRACE(c.name);
        FakeAccessServer impostor(c.identity, "127.0.0.7", server_.port());
        impostor.setLookupAnswer(200, "IPAddress=192.0.2.66&tmpKey=c2VjcmV0LWtleQ==&resultCode=0");
        SetA("yelt.test", {"127.0.0.7"});
        QEN_NETB_DnsCleanBuffer();
        Events::Get().Clear();
        ASSERT_EQ(SARVO_OK, Detect("yelt.test"));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
        EXPECT_EQ(SARVO_ERR_PEER_CERT, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
        EXPECT_EQ("", DetectedAddress());
        for (const char* asked : {"yelt.test", "127.0.0.7"}) {
            SCOPED_TRACE(asked);
            const sarvotest::Event e = LookUpAt(asked, server_.port());
            EXPECT_EQ(SARVO_ERR_PEER_CERT, e.param1);
            EXPECT_FALSE(e.hasData);
        }
        EXPECT_TRUE(impostor.requests().empty()) << "the impostor got " << impostor.requests().size() << " requests";
        EXPECT_EQ(pins, FileText(dir_.file("pins")));
        // The server the client met first, at its address: the same under the name.
        EXPECT_EQ(0u, LookUpAt("127.0.0.1", server_.port()).param1);
    }
    EXPECT_EQ(4, server_.lookups());
}

// With a CA file the probe verifies the chain and the configured name at whatever address: the server of the CA
// for yelt.test answers; an impostor with a certificate of another CA, one for another name, or an expired one of
// the CA is refused in its handshake and gets nothing, neither the probe's request nor a look-up's code, which goes
// to the name's server at the address where it was found.
TEST_F(YeltDetectTest, WithACaFileOnlyTheConfiguredNamesServerAnswers) {
    ASSERT_EQ(SARVO_OK, kelto_sarvo_set_tls_trust(pki_.caPem().c_str(), dir_.file("pins").c_str(), 0));
    SetA("yelt.test", {"127.0.0.1"});
    ASSERT_EQ(SARVO_OK, Detect("yelt.test"));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
    ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
    EXPECT_EQ("127.0.0.1", DetectedAddress());
    SarvoYeltSetDetectPeriod(1500);
    const velkaro::testkit::TlsIdentity impostors[] = {
        pki_.issue("other-ca", {"yelt.test"}, {"127.0.0.8"}, true),
        pki_.issue("wrong-name", {"other.test"}, {"127.0.0.8"}),
        pki_.issue("expired", {"yelt.test"}, {"127.0.0.8"}, false, false, true),
    };
    for (const auto& identity : impostors) {
        SCOPED_TRACE(identity.certFile);
        FakeAccessServer impostor(identity, "127.0.0.8", server_.port());
        SetA("yelt.test", {"127.0.0.8"});
        QEN_NETB_DnsCleanBuffer();
        Events::Get().Clear();
        ASSERT_EQ(SARVO_OK, Detect("yelt.test"));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
        EXPECT_NE(0u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
        EXPECT_EQ("", DetectedAddress());
        // The name's look-up goes where the name's server was found, under the name.
        const int lookups = server_.lookups();
        LookUpAt("yelt.test", server_.port());
        EXPECT_EQ(lookups + 1, server_.lookups());
        EXPECT_TRUE(impostor.requests().empty()) << "the impostor got " << impostor.requests().size() << " requests";
    }
}

}  // namespace

namespace {

std::string ReadAll(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The projection-code look-up against the fake access server over TLS, the server pinned per host and port.
class LookupTest : public sarvotest::ClientTest {
protected:
    void SetUp() override {
        SarvoTrustSetPinFile(dir_.file("pins").c_str());
        sarvotest::ClientTest::SetUp();
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_log_start(3, 1024, 1, dir_.file("log").c_str()));
    }
    void TearDown() override {
        sarvotest::ClientTest::TearDown();
        kelto_sarvo_client_log_stop();
        SarvoTrustSetPinFile(nullptr);
    }
    tagSEARCH_PROJECTION_CODE_PARAM Param(int port) {
        tagSEARCH_PROJECTION_CODE_PARAM p{};
        std::strcpy(p.acProjectionCode, "ab@cd$12");
        std::strcpy(p.acUniCode, "uni code&1");
        std::strcpy(p.acLocalIp, "192.0.2.44");
        std::strcpy(p.acServerIp, "127.0.0.1");
        p.uiServerPort = static_cast<uint32_t>(port);
        return p;
    }
    // Looks up once and gives event 19.
    sarvotest::Event LookUp(int port) {
        Events::Get().Clear();
        tagSEARCH_PROJECTION_CODE_PARAM p = Param(port);
        EXPECT_EQ(SARVO_OK, kelto_sarvo_search_projection_code(&p));
        EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, 1, 20000));
        auto events = Events::Get().Of(SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT);
        return events.empty() ? sarvotest::Event{} : events[0];
    }
    std::string Logs() {
        std::string all;
        for (const char* name : {"kelto_sarvoclient.log", "kelto_sarvoclient_control.log",
                                 "kelto_sarvoclient_http.log", "kelto_sarvoclient_api.log"}) {
            all += ReadAll(dir_.file(std::string("log/") + name));
        }
        return all;
    }
    velkaro::testkit::TempDir dir_;
    velkaro::testkit::TlsTestPki pki_{dir_.path()};
    velkaro::testkit::TlsIdentity id_ = pki_.issue("yelt", {"yelt.test"}, {"127.0.0.1"});
    FakeAccessServer server_{id_};
};

TEST_F(LookupTest, OutcomesByStatusAndResultCode) {
    const std::string ok = "IPAddress=192.0.2.5&tmpKey=c2VjcmV0LWtleQ==&resultCode=0&numRemainingAttempts=5";
    struct Case {
        const char* name;
        int status;
        std::string body;
        uint32_t result;
    } cases[] = {
        {"found", 200, ok, 0},
        {"unauthorised", 401, "", 3},
        {"locked", 423, "", 14},
        {"wrong code", 200, "resultCode=602070001&numRemainingAttempts=2", 3},
        {"locked by result code", 200, "resultCode=602070004&remainingLockTime=60", 14},
        {"server error", 500, "", 500},
        {"over-long key refused", 200, "IPAddress=192.0.2.5&tmpKey=" + std::string(40, 'A'), 2},
        // The server plays an attacker naming what is no terminal's address: refused, and said so.
        {"a name", 200, "IPAddress=evil.example&tmpKey=c2VjcmV0LWtleQ==&resultCode=0", SARVO_ERR_NOT_UNICAST},
        {"broadcast", 200, "IPAddress=255.255.255.255&tmpKey=c2VjcmV0LWtleQ==&resultCode=0", SARVO_ERR_NOT_UNICAST},
        {"multicast", 200, "IPAddress=239.182.130.78&tmpKey=c2VjcmV0LWtleQ==&resultCode=0", SARVO_ERR_NOT_UNICAST},
        {"format text", 200, "IPAddress=%s%n%x&tmpKey=c2VjcmV0LWtleQ==&resultCode=0", SARVO_ERR_NOT_UNICAST},
        // Found, but naming no terminal: nothing to connect to is no success.
        {"empty address", 200, "IPAddress=&tmpKey=c2VjcmV0LWtleQ==&resultCode=0", SARVO_ERR_NOT_UNICAST},
        {"no address", 200, "tmpKey=c2VjcmV0LWtleQ==&resultCode=0", SARVO_ERR_NOT_UNICAST},
        // An answer longer than any the server gives, its address past the first 4 KiB: refused whole.
        {"long answer", 200, "resultCode=0&pad=" + std::string(5000, 'x') + "&IPAddress=192.0.2.5", 2},
        {"long answer, address first", 200, ok + "&pad=" + std::string(5000, 'x'), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setLookupAnswer(c.status, c.body);
        sarvotest::Event e = LookUp(server_.port());
        EXPECT_EQ(c.result, e.param1);
        ASSERT_TRUE(e.hasData);
        tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT r;
        std::memcpy(&r, e.data.data(), sizeof(r));
        if (c.result == 0) {
            EXPECT_STREQ("192.0.2.5", r.acTermIpAddress);
            EXPECT_STREQ("secret-key", r.acTempKey);
            EXPECT_EQ(5u, r.uiRemainTimes);
        }
        if (c.result != 0) {
            EXPECT_STREQ("", r.acTermIpAddress) << "no address to connect to";
            EXPECT_STREQ("", r.acTempKey);
        }
    }
    EXPECT_NE(std::string::npos, Logs().find("239.182.130.78\" of the access server refused: a multicast address"));
    auto requests = server_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ(std::string(FakeAccessServer::kLookupPath) + "?UniCode=uni%20code%261&IPAddress=192.0.2.44",
              requests[0].target);
    // "ab@cd$12" in Base64.
    EXPECT_NE(std::string::npos, requests[0].header("Authorization").find("Basic YWJAY2QkMTI="));
    // Neither the code, its Base64 nor the key reach a log file.
    std::string logs = Logs();
    EXPECT_NE(std::string::npos, logs.find("getterminalinfo"));
    EXPECT_EQ(std::string::npos, logs.find("ab@cd$12"));
    EXPECT_EQ(std::string::npos, logs.find("YWJAY2QkMTI="));
    EXPECT_EQ(std::string::npos, logs.find("secret-key"));
    EXPECT_EQ(std::string::npos, logs.find("c2VjcmV0LWtleQ=="));
}

TEST_F(LookupTest, UnreachableServerAndChangedCertificate) {
    // Nobody listens: event 19 with 1 and no record.
    const velkaro::testkit::RefusedPort refused;
    sarvotest::Event e = LookUp(refused.port());
    EXPECT_EQ(1u, e.param1);
    EXPECT_FALSE(e.hasData);

    // First use pins the server; the pin holds after the client restarts.
    server_.setLookupAnswer(200, "IPAddress=192.0.2.5&resultCode=0");
    e = LookUp(server_.port());
    EXPECT_EQ(0u, e.param1);
    std::string pins = ReadAll(dir_.file("pins"));
    EXPECT_NE(std::string::npos, pins.find("127.0.0.1:" + std::to_string(server_.port()) + " "));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_init(0));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_register_process_notifiy(Events::Callback));
    e = LookUp(server_.port());
    EXPECT_EQ(0u, e.param1);

    // Another certificate at the pinned host and port is refused, and said so as for a terminal: nothing is sent.
    int lookups = server_.lookups();
    std::string line = "127.0.0.1:" + std::to_string(server_.port()) + " " + std::string(64, '0') + "\n";
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("pins"), line));
    e = LookUp(server_.port());
    EXPECT_EQ(SARVO_ERR_PEER_CERT, e.param1);
    EXPECT_FALSE(e.hasData);
    EXPECT_EQ(lookups, server_.lookups());
}

}  // namespace
