// Resolution of a terminal's address: numbers at once, names through A and AAAA look-ups against a loopback DNS
// server, the first success of the attempt winning.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "qen_netb_dns.h"
#include "sarvo_ctrl.h"
#include "sarvo_session.h"
#include "testkit/fakedns.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace {

using velkaro::testkit::DnsRecord;
using velkaro::testkit::DnsReply;
using velkaro::testkit::FakeDnsServer;

// What an address is, judged on its parsed value: the same address in another spelling, or an IPv4 address
// carried in an IPv6 form, meets the same rule.
TEST(SarvoResolve, UnicastCheckReadsTheAddressNotItsSpelling) {
    const struct {
        const char* text;
        const char* why;  // null: a unicast address
    } cases[] = {
        {"192.0.2.9", nullptr},
        {"2001:db8::9", nullptr},
        {"::1", nullptr},
        {"[::ffff:10.0.0.1]", nullptr},
        {"64:ff9b::192.0.2.9", nullptr},
        {"239.1.2.3", "a multicast address"},
        {"ff02::1", "a multicast address"},
        {"FF0E:0:0::0101", "a multicast address"},
        {"::ffff:239.1.2.3", "a multicast address"},
        {"::ffff:0:239.1.2.3", "a multicast address"},
        {"::239.1.2.3", "a multicast address"},
        {"[::efff:0102]", "a multicast address"},
        {"64:ff9b::239.1.2.3", "a multicast address"},
        {"64:FF9B:0:0:0:0:EF01:203", "a multicast address"},
        {"::ffff:0:255.255.255.255", "the broadcast address"},
        {"64:ff9b::255.255.255.255", "the broadcast address"},
        {"0:0:0:0:0:0:0:0", "the unspecified address"},
        // The loopback network is one of this computer's on every machine: 127.0.0.0/8.
        {"127.255.255.255", "the broadcast address of a network of this computer"},
        {"::ffff:127.255.255.255", "the broadcast address of a network of this computer"},
        {"::127.255.255.255", "the broadcast address of a network of this computer"},
        {"127.0.0.1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* why = SarvoNotUnicastText(c.text);
        EXPECT_STREQ(c.why, why);
    }
    // The directed broadcast of every network of this computer, read from its interfaces.
    ifaddrs* all = nullptr;
    ASSERT_EQ(0, getifaddrs(&all));
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t own = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        if (mask >= 0xFFFFFFFEu) continue;
        in_addr broadcast{htonl((own & mask) | ~mask)};
        char text[INET_ADDRSTRLEN];
        ASSERT_NE(nullptr, inet_ntop(AF_INET, &broadcast, text, sizeof text));
        SCOPED_TRACE(std::string(i->ifa_name) + " " + text);
        EXPECT_STREQ("the broadcast address of a network of this computer", SarvoNotUnicastText(text));
    }
    freeifaddrs(all);
}

TEST(SarvoResolve, NumericAddresses) {
    const struct {
        const char* text;
        uint32_t ret;
        uint32_t family;
        const char* url;
    } cases[] = {
        {"192.168.1.20", 0, AF_INET, "192.168.1.20"},
        {"fe80::1", 0, AF_INET6, "[fe80::1]"},
        {"::ffff:10.0.0.1", 0, AF_INET6, "[::ffff:10.0.0.1]"},
        {"room.example", 1, 0, ""},
        {"300.1.1.1", 1, 0, ""},
        {"", 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tagSARVO_S_ADDR_INFO info;
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(c.ret, GetAddrNotHostName(c.text, 8443, &info));
        if (c.ret != 0) continue;
        EXPECT_EQ(c.family, info.family);
        EXPECT_STREQ(c.url, info.acUrlAddr);
        if (c.family == AF_INET) {
            EXPECT_EQ(htons(8443), info.stAddr4.sin_port);
        } else {
            EXPECT_EQ(htons(8443), info.stAddr6.sin6_port);
        }
    }
    tagSARVO_S_ADDR_INFO info;
    EXPECT_EQ(18u, GetAddrInfoByHostName(nullptr, 1, &info));
    EXPECT_EQ(0u, GetAddrInfoByHostName("localhost", 1, &info)) << "the system's look-up";
    EXPECT_EQ(0u, GetAddrInfoByHostName("10.1.2.3", 1, &info));
    EXPECT_STREQ("10.1.2.3", info.acAddr);
}

DnsRecord Record(const std::string& name, uint16_t type, std::vector<uint8_t> data) {
    DnsRecord r;
    r.name = name;
    r.type = type;
    r.data = std::move(data);
    return r;
}

DnsReply Answer(DnsRecord record) {
    DnsReply reply;
    reply.answers.push_back(std::move(record));
    return reply;
}

class SarvoResolveNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0u, kelto_dns_set_file_paths(dir_.file("resolv.conf").c_str(), dir_.path().c_str()));
        ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("resolv.conf"), "nameserver 127.0.0.1\n"));
        kelto_dns_set_server_port(server_.port());
        QEN_NETB_DnsCleanBuffer();
        SarvoCtrlSetStatus(1);
    }
    void TearDown() override {
        SarvoCtrlSetStatus(0);
        QEN_NETB_DnsCleanBuffer();
        kelto_dns_set_server_port(0);
    }
    uint32_t Resolve(const char* name) {
        tagSARVO_S_CONNECTDEV_INFO info{};
        std::snprintf(info.dev_addr, sizeof info.dev_addr, "%s", name);
        info.ctrl_port = 9000;
        info.data_port = 443;
        return SetConnectInfo(&info);
    }
    velkaro::testkit::TempDir dir_;
    FakeDnsServer server_;
};

TEST_F(SarvoResolveNames, OnlyIpv4) {
    server_.set("room4.test", 1, Answer(Record("room4.test", 1, velkaro::testkit::dnsA("10.9.8.7"))));
    ASSERT_EQ(0u, Resolve("room4.test"));
    EXPECT_STREQ("10.9.8.7", g_stSarvoSession.stTerminalAddr.acUrlAddr);
    EXPECT_EQ(htons(9000), g_stSarvoSession.stTerminalAddr.stAddr4.sin_port) << "the control port";
    EXPECT_EQ(443u, g_stSarvoSession.dataPort);
}

TEST_F(SarvoResolveNames, OnlyIpv6GivesTheBracketedForm) {
    // The A look-up fails first; the AAAA answer still wins the attempt.
    server_.set("room6.test", 28, Answer(Record("room6.test", 28, velkaro::testkit::dnsAaaa("fd00::42"))));
    ASSERT_EQ(0u, Resolve("room6.test"));
    EXPECT_EQ(static_cast<uint32_t>(AF_INET6), g_stSarvoSession.stTerminalAddr.family);
    EXPECT_STREQ("[fd00::42]", g_stSarvoSession.stTerminalAddr.acUrlAddr);
}

TEST_F(SarvoResolveNames, UnknownNameFails) {
    EXPECT_EQ(SARVO_ERR_DNS_FAILED, Resolve("nowhere.test"));
}

TEST_F(SarvoResolveNames, LateFailureNeverReplacesASuccess) {
    // A store of this attempt's success, then a failure of the same attempt: the success stays.
    {
        std::lock_guard<std::mutex> lock(g_dnsResultMutex);
        g_dnsCurrentInquiry = 77;
        g_dnsAnswers = 0;
        std::memset(&g_stDnsResult, 0, sizeof g_stDnsResult);
        g_stDnsResult.errorCode = SARVO_ERR_DNS_PENDING;
    }
    auto* ok = static_cast<SarvoDnsInquiry*>(std::calloc(1, sizeof(SarvoDnsInquiry)));
    ok->requestNumber = 77;
    ok->family = AF_INET;
    QEN_NETB_IP_ADDR v4{};
    v4.ulType = 0;
    v4.uHost.ulIPv4 = htonl(0x0A000001);
    SarvoDnsAnswer(0, "x.test", &v4, 1, ok);
    auto* late = static_cast<SarvoDnsInquiry*>(std::calloc(1, sizeof(SarvoDnsInquiry)));
    late->requestNumber = 77;
    late->family = AF_INET6;
    SarvoDnsAnswer(QEN_NETB_DNS_ERR_TIMEOUT, "x.test", nullptr, 0, late);
    auto* old = static_cast<SarvoDnsInquiry*>(std::calloc(1, sizeof(SarvoDnsInquiry)));
    old->requestNumber = 76;
    SarvoDnsAnswer(0, "x.test", &v4, 1, old);
    std::lock_guard<std::mutex> lock(g_dnsResultMutex);
    EXPECT_EQ(77u, g_stDnsResult.requestNumber);
    EXPECT_EQ(0u, g_stDnsResult.errorCode);
    EXPECT_STREQ("10.0.0.1", g_stDnsResult.addr.acAddr);
    EXPECT_EQ(2u, g_dnsAnswers) << "the older attempt's answer is not counted";
}

}  // namespace
