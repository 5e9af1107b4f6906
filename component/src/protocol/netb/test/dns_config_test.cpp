// The resolver configuration ("nameserver" lines, cache header lines) and the file caches, in a temporary
// folder, with a reader racing the rewrites.
#include <arpa/inet.h>
#include <dirent.h>
#include <sys/stat.h>

#include <thread>

#include "dns_fixture.h"
#include "dns_internal.h"

using namespace dnstest;
using velkaro::testkit::readFile;
using velkaro::testkit::writeFile;

namespace {

QEN_NETB_IP_ADDR v4(const char* text) {
    QEN_NETB_IP_ADDR a{};
    a.ulType = 0;
    if (*text) inet_pton(AF_INET, text, &a.uHost.ulIPv4);
    return a;
}

QEN_NETB_IP_ADDR v6(const char* text) {
    QEN_NETB_IP_ADDR a{};
    a.ulType = 1;
    inet_pton(AF_INET6, text, a.uHost.aucIPv6);
    return a;
}

class DnsConfigTest : public DnsTest {
protected:
    std::string cache(const char* name) const { return dir.file(name); }
};

TEST_F(DnsConfigTest, SetConfigEditsNameserverLines) {
    struct Case {
        const char* before;
        uint32_t mask;
        QEN_NETB_IP_ADDR first;
        QEN_NETB_IP_ADDR second;
        const char* after;
    } cases[] = {
        {"search a.test\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n", 0x2, v4(""), v4(""),
         "search a.test\nnameserver 10.0.0.2\n"},
        {"nameserver 10.0.0.1\nnameserver 10.0.0.2\n", 0x6, v4(""), v4("10.0.0.9"), "nameserver 10.0.0.9\n"},
        {"nameserver 10.0.0.1\nnameserver 10.0.0.2\n", 0x6, v4("10.0.0.7"), v4("10.0.0.8"),
         "nameserver 10.0.0.7\nnameserver 10.0.0.8\n"},
        {"search a.test", 0x4, v4(""), v6("2001:db8::53"), "search a.test\nnameserver 2001:db8::53\n"},
        {"nameserver 10.0.0.1\n", 0x2, v6("::"), v4(""), ""},
        {"# keep\nnameserver 10.0.0.1\noptions rotate\n", 0x2, v4("10.0.0.5"), v4(""),
         "# keep\nnameserver 10.0.0.5\noptions rotate\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeResolv(c.before);
        EXPECT_EQ(QEN_NETB_DnsSetConfig(c.mask, &c.first, &c.second, 0, 0), 0u);
        EXPECT_EQ(readFile(resolv()), c.after);
    }
}

TEST_F(DnsConfigTest, SetConfigRejectsMissingOrBadServers) {
    writeResolv("nameserver 10.0.0.1\n");
    QEN_NETB_IP_ADDR bad = v4("10.0.0.2");
    bad.ulType = 7;
    const QEN_NETB_IP_ADDR ok = v4("10.0.0.2");
    const QEN_NETB_IP_ADDR allOnes = v4("255.255.255.255");
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x2, nullptr, nullptr, 0, 0), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x4, &ok, nullptr, 0, 0), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x6, &ok, &bad, 0, 0), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x2, &bad, nullptr, 0, 0), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x2, &allOnes, nullptr, 0, 0), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(readFile(resolv()), "nameserver 10.0.0.1\n");
    ASSERT_EQ(kelto_dns_set_file_paths(dir.file("none/resolv.conf").c_str(), nullptr), 0u);
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x2, &ok, nullptr, 0, 0), QEN_NETB_DNS_ERR_FILE_OPEN);
}

TEST_F(DnsConfigTest, SetConfigWritesCacheHeadersAndGetConfigReadsThem) {
    uint32_t number = 0, time = 0;
    EXPECT_EQ(QEN_NETB_DnsGetConfig(0x18, nullptr, nullptr, &number, &time), 0u);
    EXPECT_EQ(number, 32u);
    EXPECT_EQ(time, 86400u);

    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x18, nullptr, nullptr, 5, 600), 0u);
    for (const char* name : {"qendns.cache", "qendnsaaaa.cache", "qendnssrv.cache"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readFile(cache(name)), "maxnumber 5\nmaxtime 600\n");
    }
    EXPECT_EQ(QEN_NETB_DnsGetConfig(0x18, nullptr, nullptr, &number, &time), 0u);
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(time, 600u);

    // Records after the header survive; a call without 0x8 and 0x10 resets the header to the defaults.
    ASSERT_TRUE(writeFile(cache("qendns.cache"), "maxnumber 5\nmaxtime 600\nh.test 1 2 3\n"));
    const QEN_NETB_IP_ADDR server = v4("10.0.0.3");
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x2, &server, nullptr, 0, 0), 0u);
    EXPECT_EQ(readFile(cache("qendns.cache")), "maxnumber 32\nmaxtime 86400\nh.test 1 2 3\n");
    EXPECT_EQ(readFile(cache("qendnssrv.cache")), "maxnumber 32\nmaxtime 86400\n");

    EXPECT_EQ(QEN_NETB_DnsGetConfig(0x8, nullptr, nullptr, nullptr, &time), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_DnsGetConfig(0x2, nullptr, nullptr, nullptr, nullptr), QEN_NETB_DNS_ERR_PARA);
    ASSERT_TRUE(writeFile(cache("qendns.cache"), "maxnumber 5\nsomething else\n"));
    EXPECT_EQ(QEN_NETB_DnsGetConfig(0x10, nullptr, nullptr, nullptr, &time), QEN_NETB_DNS_ERR_FILE_LINE);
}

TEST_F(DnsConfigTest, GetConfigAndGetServerReadPositions) {
    writeResolv("domain x.test\nnameserver 10.0.0.1\n");
    QEN_NETB_IP_ADDR servers[3];
    uint32_t count = 99;
    EXPECT_EQ(QEN_NETB_GetServer(servers, 3, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(text(servers[0]), "10.0.0.1");

    QEN_NETB_IP_ADDR first{}, second{};
    second.ulType = 5;
    EXPECT_EQ(QEN_NETB_DnsGetConfig(0x6, &first, &second, nullptr, nullptr), 0u);
    EXPECT_EQ(text(first), "10.0.0.1");
    EXPECT_EQ(second.ulType, 0u);
    EXPECT_EQ(second.uHost.ulIPv4, 0u);

    writeResolv("nameserver 2001:db8::1\nnameserver 10.0.0.2\n");
    EXPECT_EQ(QEN_NETB_GetServer(servers, 2, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(servers[0].ulType, 1u);

    struct Bad {
        const char* content;
        uint32_t rc;
    } bad[] = {{"nameserver\n", QEN_NETB_DNS_ERR_FILE_LINE},
               {"nameserver 255.255.255.255\n", QEN_NETB_DNS_ERR_ADDR_TYPE},
               {"nameserver 1::zz\n", QEN_NETB_DNS_ERR_BAD_ADDR}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.content);
        writeResolv(b.content);
        EXPECT_EQ(QEN_NETB_GetServer(servers, 1, &count), b.rc);
    }
    EXPECT_EQ(QEN_NETB_GetServer(servers, 0, &count), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_GetServer(servers, 4, &count), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_GetServer(servers, 1, nullptr), QEN_NETB_DNS_ERR_PARA);
}

TEST_F(DnsConfigTest, SetServerWritesNonEmptyServersInOrder) {
    writeResolv("nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    const QEN_NETB_IP_ADDR list[] = {v4(""), v4("10.0.1.1"), v6("2001:db8::2")};
    EXPECT_EQ(QEN_NETB_SetServer(list, 3), 0u);
    EXPECT_EQ(readFile(resolv()), "nameserver 10.0.1.1\nnameserver 2001:db8::2\n");
    const QEN_NETB_IP_ADDR three[] = {v4("10.0.2.1"), v4("10.0.2.2"), v4("10.0.2.3")};
    EXPECT_EQ(QEN_NETB_SetServer(three, 3), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(readFile(resolv()), "nameserver 10.0.2.1\nnameserver 10.0.2.2\n");
    EXPECT_EQ(QEN_NETB_SetServer(three, 4), QEN_NETB_DNS_ERR_PARA);
    EXPECT_EQ(QEN_NETB_SetServer(nullptr, 0), 0u);
}

TEST_F(DnsConfigTest, RewriteKeepsModeAndLeavesNoTemporaryFiles) {
    writeResolv("nameserver 10.0.0.1\n");
    ASSERT_EQ(chmod(resolv().c_str(), 0640), 0);
    const QEN_NETB_IP_ADDR server = v4("10.0.0.4");
    EXPECT_EQ(QEN_NETB_DnsSetConfig(0x2, &server, nullptr, 0, 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(resolv().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::string listing = readFile(resolv());
    int files = 0;
    for (const char* name : {"resolv.conf", "qendns.cache", "qendnsaaaa.cache", "qendnssrv.cache"}) {
        files += stat(dir.file(name).c_str(), &st) == 0;
    }
    EXPECT_EQ(files, 4);
    // Nothing else was left in the folder.
    int entries = 0;
    if (DIR* d = opendir(dir.path().c_str())) {
        while (dirent* e = readdir(d))
            entries += e->d_name[0] != '.' || std::string(e->d_name).rfind(".dnsresolv", 0) == 0;
        closedir(d);
    }
    EXPECT_EQ(entries, 4);
}

TEST_F(DnsConfigTest, ReaderRacingRewritesSeesWholeFiles) {
    writeResolv("search race.test\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            const std::string content = readFile(resolv());
            const bool whole = content.rfind("search race.test\nnameserver 10.0.", 0) == 0 && content.back() == '\n' &&
                               std::count(content.begin(), content.end(), '\n') == 3;
            if (!whole) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i) {
        const QEN_NETB_IP_ADDR first = v4(i % 2 ? "10.0.0.111" : "10.0.0.1");
        const QEN_NETB_IP_ADDR second = v4(i % 2 ? "10.0.0.2" : "10.0.0.222");
        ASSERT_EQ(QEN_NETB_DnsSetConfig(0x6, &first, &second, 0, 0), 0u);
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(DnsConfigTest, AddressFileCacheStoresReadsAndExpires) {
    const QEN_NETB_IP_ADDR addr = v4("1.2.3.4");
    g_now = 1000;
    EXPECT_EQ(DNS_SetIpToFileCache("h.test", 60, &addr), 0u);
    const uint32_t value = 4u * 16777216u + 3u * 65536u + 2u * 256u + 1u;  // the address word read on this host
    EXPECT_EQ(readFile(cache("qendns.cache")),
              "maxnumber 32\nmaxtime 86400\nh.test " + std::to_string(value) + " 1000 60\n");
    const QEN_NETB_IP_ADDR six = v6("2001:db8::7");
    EXPECT_EQ(DNS_SetIpToFileCache("h.test", 0xFFFFFFFFu, &six), 0u);
    EXPECT_EQ(readFile(cache("qendnsaaaa.cache")), "maxnumber 32\nmaxtime 86400\nh.test 2001:db8::7 1000 4294967295\n");

    QEN_NETB_IP_ADDR out[10] = {};
    uint32_t count = 0;
    g_now = 1059;
    EXPECT_EQ(DNS_GetIpFromFileCache("h.test", out, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(text(out[0]), "1.2.3.4");
    out[0] = QEN_NETB_IP_ADDR{};
    EXPECT_EQ(DNS_GetIpFromFileCache("other.test", out, &count), QEN_NETB_DNS_ERR_NOT_FOUND);
    g_now = 1060;
    EXPECT_EQ(DNS_GetIpFromFileCache("h.test", out, &count), QEN_NETB_DNS_ERR_EXPIRED);
    EXPECT_EQ(readFile(cache("qendns.cache")), "maxnumber 32\nmaxtime 86400\n");

    out[0].ulType = 1;
    g_now = 1000 + 86399;
    EXPECT_EQ(DNS_GetIpFromFileCache("h.test", out, &count), 0u);
    EXPECT_EQ(out[0].ulType, 1u);

    QEN_NETB_IP_ADDR badType = addr;
    badType.ulType = 2;
    EXPECT_EQ(DNS_SetIpToFileCache("h.test", 1, &badType), QEN_NETB_DNS_ERR_ADDR_TYPE);
    EXPECT_EQ(DNS_SetIpToFileCache("bad name", 1, &addr), QEN_NETB_DNS_ERR_PARA);
}

TEST_F(DnsConfigTest, FullAddressFileCacheReplacesItsOldestRecord) {
    ASSERT_TRUE(
        writeFile(cache("qendns.cache"), "maxnumber 3\nmaxtime 100\na.test 1 50 9\nb.test 2 40 9\nc.test 3 60 9\n"));
    const QEN_NETB_IP_ADDR addr = v4("0.0.0.4");
    g_now = 70;
    EXPECT_EQ(DNS_SetIpToFileCache("d.test", 9, &addr), 0u);
    EXPECT_EQ(readFile(cache("qendns.cache")),
              "maxnumber 3\nmaxtime 100\na.test 1 50 9\nc.test 3 60 9\nd.test 67108864 70 9\n");
    // Everything from this second: the file stays as it is and the record is not stored.
    ASSERT_TRUE(writeFile(cache("qendns.cache"), "maxnumber 1\nmaxtime 100\na.test 1 70 9\n"));
    EXPECT_EQ(DNS_SetIpToFileCache("e.test", 9, &addr), 0u);
    EXPECT_EQ(readFile(cache("qendns.cache")), "maxnumber 1\nmaxtime 100\na.test 1 70 9\n");
    ASSERT_TRUE(writeFile(cache("qendns.cache"), "maxnumber 1\nmaxtime 100\na.test 1 70 9\nb.test 1 70 9\n"));
    EXPECT_EQ(DNS_SetIpToFileCache("e.test", 9, &addr), QEN_NETB_DNS_ERR_FILE_LINE);
    ASSERT_TRUE(writeFile(cache("qendns.cache"), "maxnumber 3\nmaxtime 100\na.test 1\n"));
    QEN_NETB_IP_ADDR out[10] = {};
    uint32_t count = 0;
    EXPECT_EQ(DNS_GetIpFromFileCache("a.test", out, &count), QEN_NETB_DNS_ERR_FILE_LINE);
}

TEST_F(DnsConfigTest, SrvFileCacheRoundTripAndExpiry) {
    QEN_NETB_DNS_SRV_RESULT results[2] = {};
    strcpy(results[0].szTarget, "a.srv.test");
    results[0].usPriority = 1;
    results[0].usWeight = 2;
    results[0].usPort = 3;
    results[0].stIpAddr = v4("10.30.0.1");
    strcpy(results[1].szTarget, "b.srv.test");
    results[1].usPort = 4;
    results[1].stIpAddr = v6("2001:db8::30");
    const uint32_t ttls[2] = {100, 50};
    g_now = 500;
    EXPECT_EQ(DNS_SetSrvToFileCache("_sip._tcp.srv.test", results, 2, ttls), 0u);
    EXPECT_EQ(readFile(cache("qendnssrv.cache")),
              "maxnumber 32\nmaxtime 86400\n_sip._tcp.srv.test 500 2\ntn: a.srv.test 1 2 3 0 10.30.0.1 100 \n"
              "tn: b.srv.test 0 0 4 1 2001:db8::30 50 \n");

    QEN_NETB_DNS_SRV_RESULT out[4] = {};
    uint32_t count = 4;
    g_now = 550;
    EXPECT_EQ(DNS_GetSrvFromFileCache("_sip._tcp.srv.test", out, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(out[0].szTarget, "a.srv.test");
    EXPECT_EQ(text(out[0].stIpAddr), "10.30.0.1");
    EXPECT_EQ(out[1].stIpAddr.ulType, 1u);
    EXPECT_EQ(out[1].usPort, 4u);

    count = 1;
    EXPECT_EQ(DNS_GetSrvFromFileCache("_sip._tcp.srv.test", out, &count), 0u);
    EXPECT_EQ(count, 1u);

    count = 4;
    g_now = 551;  // the second record's 50 seconds are over: the whole entry leaves the file
    EXPECT_EQ(DNS_GetSrvFromFileCache("_sip._tcp.srv.test", out, &count), QEN_NETB_DNS_ERR_NOT_FOUND);
    EXPECT_EQ(readFile(cache("qendnssrv.cache")), "maxnumber 32\nmaxtime 86400\n");

    QEN_NETB_DNS_SRV_RESULT longTarget = results[0];
    memset(longTarget.szTarget, 'x', 200);
    longTarget.szTarget[200] = '\0';
    EXPECT_EQ(DNS_SetSrvToFileCache("_sip._tcp.long.test", &longTarget, 1, ttls), QEN_NETB_DNS_ERR_SRV_LINE_LONG);
}

TEST_F(DnsConfigTest, FullSrvFileCacheReplacesItsOldestEntry) {
    ASSERT_TRUE(writeFile(cache("qendnssrv.cache"),
                          "maxnumber 2\nmaxtime 100\nx.test 30 1\ntn: a 0 0 1 0 10.0.0.1 9 \n"
                          "y.test 20 1\ntn: b 0 0 1 0 10.0.0.2 9 \n"));
    QEN_NETB_DNS_SRV_RESULT r{};
    strcpy(r.szTarget, "c");
    r.usPort = 7;
    r.stIpAddr = v4("10.0.0.3");
    const uint32_t ttl = 9;
    g_now = 40;
    EXPECT_EQ(DNS_SetSrvToFileCache("z.test", &r, 1, &ttl), 0u);
    EXPECT_EQ(readFile(cache("qendnssrv.cache")),
              "maxnumber 2\nmaxtime 100\nx.test 30 1\ntn: a 0 0 1 0 10.0.0.1 9 \nz.test 40 1\n"
              "tn: c 0 0 7 0 10.0.0.3 9 \n");
    ASSERT_TRUE(writeFile(cache("qendnssrv.cache"), "maxnumber 1\nmaxtime 100\nx.test 30 0\ny.test 30 0\n"));
    EXPECT_EQ(DNS_SetSrvToFileCache("z.test", &r, 1, &ttl), QEN_NETB_DNS_ERR_SRV_FILE_FULL);
}

}  // namespace
