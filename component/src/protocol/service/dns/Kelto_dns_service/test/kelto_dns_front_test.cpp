// The DNS library's JSON front end driven as an outside host would, against the fake DNS server of testkit; and
// the generic entry points of three libraries loaded side by side, each bound to its own copy.
#include <gtest/gtest.h>

#include <string>

#include "../../../common/test/front_host.h"
#include "qen_netb_dns.h"
#include "testkit/fakedns.h"
#include "testkit/tempdir.h"

namespace {

using fronttest::FrontHost;
using velkaro::testkit::DnsRecord;
using velkaro::testkit::DnsReply;
using velkaro::testkit::FakeDnsServer;

DnsRecord Record(const std::string& name, uint16_t type, std::vector<uint8_t> data)
{
    DnsRecord record;
    record.name = name;
    record.type = type;
    record.data = std::move(data);
    return record;
}

// One service per process (it cannot start again once ended).
class DnsFront : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Function statics keep the host and its one start across repeated suite set-ups; the host
        // is never deleted, as the service thread may still be running in the library.
        static FrontHost* host = new FrontHost(KELTO_DNS_PATH);
        static bool started = host->Loaded() && host->Start();
        shared_ = host;
        ASSERT_TRUE(started);
    }
    void SetUp() override
    {
        ASSERT_EQ(kelto_dns_set_file_paths(dir_.file("resolv.conf").c_str(), dir_.path().c_str()), 0u);
        ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("resolv.conf"), "nameserver 127.0.0.1\n"));
        kelto_dns_set_server_port(server_.port());
        QEN_NETB_DnsCleanBuffer();
    }
    void TearDown() override
    {
        kelto_dns_set_server_port(0);
        // A start-log command registers the callback even when it fails, so it is taken out after
        // every test.
        QEN_NETB_DnsRegisterLogFunc(nullptr);
    }
    // Suits only commands that reply. For a silent one Next waits its full 20 seconds and returns
    // null. Each reply must be fetched, or the next Ask would receive it instead.
    Json::Value Ask(const std::string& text)
    {
        EXPECT_EQ(host_.Put(text), 1);
        return host_.Next();
    }
    static FrontHost* shared_;
    FrontHost& host_ = *shared_;
    velkaro::testkit::TempDir dir_;
    FakeDnsServer server_;
};
FrontHost* DnsFront::shared_ = nullptr;

TEST_F(DnsFront, SrvWithAdditionalRecords)
{
    DnsReply reply;
    // Two SRV records (type 33) with priorities 10 and 20; the expectations below rely on the one
    // with priority 10 coming first.
    reply.answers = {Record("_sip._tcp.example.test", 33, velkaro::testkit::dnsSrv(10, 60, 5060, "a.example.test")),
                     Record("_sip._tcp.example.test", 33, velkaro::testkit::dnsSrv(20, 10, 5061, "b.example.test"))};
    // The targets' A records travel in the same answer, and each must end up in the "IPAddr" of
    // its own target.
    reply.additional = {Record("a.example.test", 1, velkaro::testkit::dnsA("192.0.2.1")),
                        Record("b.example.test", 1, velkaro::testkit::dnsA("192.0.2.2"))};
    server_.set("_sip._tcp.example.test", 33, reply);
    Json::Value answer = Ask(
        R"({"cmd":655361,"sno":1,"param":{"Service":"sip","Proctocol":"tcp","Domain":"example.test"}})");
    EXPECT_EQ(answer["description"].asString(), "kelto_dns_get_server_resolve");
    EXPECT_EQ(answer["result"].asInt64(), 0);
    ASSERT_TRUE(answer["param"].isArray());
    ASSERT_EQ(answer["param"].size(), 2u);
    EXPECT_EQ(answer["param"][0]["TargetName"].asString(), "a.example.test");
    EXPECT_EQ(answer["param"][0]["Priority"].asUInt(), 10u);
    EXPECT_EQ(answer["param"][0]["Weight"].asUInt(), 60u);
    EXPECT_EQ(answer["param"][0]["Port"].asUInt(), 5060u);
    EXPECT_EQ(answer["param"][0]["IPAddr"]["Type"].asUInt(), 0u);
    EXPECT_EQ(answer["param"][0]["IPAddr"]["IP"].asString(), "192.0.2.1");
    EXPECT_EQ(answer["param"][1]["IPAddr"]["IP"].asString(), "192.0.2.2");
}

// Type 1 is an A record and type 28 an AAAA record. Search type 2 is expected to return both, the
// IPv4 address first with "Type" 0 and then the IPv6 one with "Type" 1.
TEST_F(DnsFront, AddressLookUps)
{
    DnsReply v4;
    v4.answers = {Record("host.test", 1, velkaro::testkit::dnsA("198.51.100.7"))};
    server_.set("host.test", 1, v4);
    DnsReply v6;
    v6.answers = {Record("host.test", 28, velkaro::testkit::dnsAaaa("2001:db8::7"))};
    server_.set("host.test", 28, v6);
    Json::Value answer = Ask(R"({"cmd":655362,"param":{"HostName":"host.test","Search Type":2}})");
    EXPECT_EQ(answer["result"].asInt64(), 0);
    ASSERT_EQ(answer["param"].size(), 2u);
    EXPECT_EQ(answer["param"][0]["Type"].asUInt(), 0u);
    EXPECT_EQ(answer["param"][0]["IP"].asString(), "198.51.100.7");
    EXPECT_EQ(answer["param"][1]["Type"].asUInt(), 1u);
    EXPECT_EQ(answer["param"][1]["IP"].asString(), "2001:db8::7");
}

TEST_F(DnsFront, NothingFoundAndTextsTooLong)
{
    DnsReply empty;
    server_.set("_x._udp.none.test", 33, empty);
    Json::Value answer = Ask(R"({"cmd":655361,"param":{"Service":"x","Proctocol":"udp","Domain":"none.test"}})");
    // Either outcome is accepted for an empty answer: an error code, or success with a null
    // "param" because no record was ever appended.
    if (answer["result"].asInt64() == 0) {
        EXPECT_TRUE(answer["param"].isNull());
    }
    // Limit minus one fits, the limit does not.
    answer = Ask(R"({"cmd":655361,"param":{"Service":"0123456789abcdef","Proctocol":"tcp","Domain":"a.test"}})");
    // Sixteen characters plus the terminator exceed the 16-byte service buffer; 637796353 is
    // kTooLong, 0x26040001, in decimal.
    EXPECT_EQ(answer["result"].asInt64(), 637796353);
    answer = Ask(R"({"cmd":655362,"param":{"HostName":")" + std::string(256, 'h') + "\"}}");
    EXPECT_EQ(answer["result"].asInt64(), 637796353);
    // 255 characters just fill the 256-byte host buffer, so the command reaches the resolver.
    // Whatever that returns, it must not be the length error.
    answer = Ask(R"({"cmd":655362,"param":{"HostName":")" + std::string(255, 'h') + "\"}}");
    EXPECT_NE(answer["result"].asInt64(), 637796353);
}

TEST_F(DnsFront, SilentServerGivesTheResolversCode)
{
    DnsReply silent;
    silent.silent = true;
    server_.set("quiet.test", 1, silent);
    Json::Value answer = Ask(R"({"cmd":655362,"param":{"HostName":"quiet.test","Search Type":0}})");
    EXPECT_NE(answer["result"].asInt64(), 0);
    // A failed look-up replies without a list, so the key is absent altogether, unlike the null of
    // an empty success.
    EXPECT_FALSE(answer.isMember("param"));
}

TEST_F(DnsFront, LogStartAndStop)
{
    const std::string path = dir_.file("dns.log");
    // The path is pasted into the JSON unescaped, so it must hold no quotes or backslashes. Counts
    // 0 and 129 lie just outside the accepted 1 to 128.
    Json::Value answer = Ask(R"({"cmd":655363,"param":{"LogPath":")" + path + R"(","LogLevel":5,"FileCnt":0}})");
    EXPECT_EQ(answer["result"].asInt64(), -1);
    answer = Ask(R"({"cmd":655363,"param":{"LogPath":")" + path + R"(","LogLevel":5,"FileCnt":129}})");
    EXPECT_EQ(answer["result"].asInt64(), -1);
    answer = Ask(R"({"cmd":655363,"param":{"LogPath":")" + path + R"(","LogLevel":5,"LogSize":0,"FileCnt":2}})");
    EXPECT_EQ(answer["result"].asInt64(), 0);
    // Refused for its count of 200 before the running log is touched; the stop further down can
    // therefore still reply with 0.
    answer = Ask(R"({"cmd":655363,"param":{"LogPath":")" + path + R"(","LogLevel":5,"FileCnt":200}})");
    EXPECT_EQ(answer["result"].asInt64(), -1); // the running log stays
    // Gives the resolver something to log while the file is open. Its result does not matter, but
    // the reply has to be taken out before the next command.
    answer = Ask(R"({"cmd":655362,"param":{"HostName":"nohost.test"}})");
    answer = Ask(R"({"cmd":655364})");
    EXPECT_EQ(answer["description"].asString(), "kelto_dns_stop_log");
    EXPECT_EQ(answer["result"].asInt64(), 0);
    // Read after the stop reply, which is sent only once the log has been closed.
    EXPECT_FALSE(velkaro::testkit::readFile(path).empty());
    EXPECT_EQ(host_.Put(R"({"cmd":655364})"), 1);
    // Put returns 1 because the ring took the text, not because it is a known command; 655365 is
    // command 5, past the last one, and is dropped on the service thread.
    EXPECT_EQ(host_.Put(R"({"cmd":655365})"), 1);
    EXPECT_TRUE(host_.Next(300).isNull()); // the second stop and 655365 get no reply
    // 300 characters do not fit the 260-byte path buffer, so the copy's code comes back and no log
    // is started.
    answer = Ask(R"({"cmd":655363,"param":{"LogPath":")" + std::string(300, 'p') + "\"}}");
    EXPECT_NE(answer["result"].asInt64(), 0);
}

TEST_F(DnsFront, EachLibraryAnswersThroughItsOwnEntryPoints)
{
    FrontHost https(KELTO_HTTPS_CLT_PATH);
    FrontHost transport(KELTO_HTTPTRANS_PATH);
    ASSERT_TRUE(https.Loaded());
    ASSERT_TRUE(transport.Loaded());
    // Different addresses for the same exported name show that each handle was bound to its own
    // library's copy.
    EXPECT_NE(reinterpret_cast<void*>(https.startup), reinterpret_cast<void*>(host_.startup));
    EXPECT_NE(reinterpret_cast<void*>(transport.startup), reinterpret_cast<void*>(host_.startup));
    ASSERT_TRUE(https.Start());
    // An HTTPS command handed to the DNS library is not its own: no reply there.
    EXPECT_EQ(host_.Put(R"({"cmd":786433,"param":{"URL":")" + std::string(2000, 'u') + "\"}}"), 1);
    // The same text goes to both libraries: 786433 carries service 12, so the HTTPS one answers
    // while the DNS one stays silent for the 200 ms allowed below.
    EXPECT_EQ(https.Put(R"({"cmd":786433,"param":{"URL":")" + std::string(2000, 'u') + "\"}}"), 1);
    Json::Value answer = https.Next();
    EXPECT_EQ(answer["description"].asString(), "kelto_http_start_download");
    EXPECT_TRUE(host_.Next(200).isNull());
    // Ends only the HTTPS service, whose exit flag is its own copy; the DNS service must keep
    // running for the next test.
    https.shutdown();
    EXPECT_EQ(https.Next()["description"].asString(), "EXIT service main process!");
}

// Has to run last in the suite: afterwards the shared service takes no commands, and every Ask
// would fail.
TEST_F(DnsFront, ShutDownEndsTheServiceForGood)
{
    host_.shutdown();
    // The event is queued after intake closed, so once it has been read, the refusal checked below
    // is certain.
    EXPECT_EQ(host_.Next()["description"].asString(), "EXIT service main process!");
    // Returns 0 because the first start is still on record, yet creates no new thread; the
    // following Put is refused with 0.
    EXPECT_EQ(host_.startup(), 0);
    EXPECT_EQ(host_.Put(R"({"cmd":655364})"), 0);
}

} // namespace
