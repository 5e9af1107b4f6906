// The HTTPS library's JSON front end driven as an outside host would: the shipped library loaded from the output
// folder, commands in, replies and events out; transfers against the scripted loopback server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "../../../common/test/front_host.h"
#include "testkit/http_server.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using fronttest::FrontHost;
using velkaro::testkit::HttpConnection;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::HttpServer;

std::string Resource(size_t n)
{
    std::string text(n, 'a');
    for (size_t i = 0; i < n; ++i) {
        text[i] = static_cast<char>('a' + i % 23);
    }
    return text;
}

std::unique_ptr<HttpServer> Serve(const std::string& resource, const velkaro::testkit::TlsIdentity* tls = nullptr)
{
    return std::make_unique<HttpServer>(
        [resource](HttpConnection& connection) {
            HttpRequest request;
            while (connection.readRequest(&request)) {
                std::string answer = request.method == "POST"
                                         ? std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                                         : velkaro::testkit::rangeAnswer(resource, request);
                if (!connection.send(answer)) {
                    return;
                }
            }
        },
        tls);
}

// One service per process (it cannot start again once ended): started by the first test that runs.
class HttpFront : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static FrontHost* host = new FrontHost(KELTO_HTTPS_CLT_PATH);
        static bool started = host->Loaded() && host->Start();
        shared_ = host;
        ASSERT_TRUE(started);
    }
    void SetUp() override { ASSERT_TRUE(shared_->Loaded()); }
    std::string Download(const std::string& url, const std::string& path, const std::string& extra = "")
    {
        return R"({"cmd":786433,"sno":7,"param":{"URL":")" + url + R"(","LocalPath":")" + path + "\"" + extra + "}}";
    }
    static FrontHost* shared_;
    FrontHost& host_ = *shared_;
    velkaro::testkit::TempDir dir_;
};
FrontHost* HttpFront::shared_ = nullptr;

TEST_F(HttpFront, DroppedCommandsGetNoReply)
{
    const char* dropped[] = {
        "not json",
        "[1,2]",
        R"({"cmd":786435})",
        R"({"cmd":"786433"})",
        R"({"cmd":-1})",
        R"({"cmd":786433.5})",
        R"({"cmd":655361})",
        R"({"cmd":786433,"param":[1]})",
        R"({"cmd":786433,"param":{"AdditionInfo":"x"}})",
        R"({"cmd":786433,"param":{"AdditionInfo":{"Proxy":3}}})",
        R"({"cmd":786433,"param":{"SslCtlParaHnd":true}})",
    };
    for (const char* text : dropped) {
        EXPECT_EQ(host_.Put(text), 1) << text;
    }
    // Nesting deeper than the reader goes makes it throw: dropped all the same.
    EXPECT_EQ(host_.Put(std::string(5000, '[')), 1);
    EXPECT_EQ(host_.Put(R"({"cmd":786433,"param":{"x":)" + std::string(3000, '{') + "}}"), 1);
    // The URL fills its field exactly: one character more is refused.
    const std::string tooLong(1024, 'u');
    EXPECT_EQ(host_.Put(R"({"cmd":786434,"sno":3,"param":{"URL":")" + tooLong + "\"}}"), 1);
    Json::Value reply = host_.NextReply();
    EXPECT_EQ(reply["description"].asString(), "kelto_http_start_upload");
    EXPECT_EQ(reply["rsp"].asUInt(), 786434u);
    EXPECT_EQ(reply["result"].asInt64(), 570425346);
    EXPECT_EQ(reply["sno"].asUInt(), 3u);
    EXPECT_TRUE(host_.Next(200).isNull());
    EXPECT_EQ(host_.last, reply.toStyledString()); // jsoncpp's styled form
}

TEST_F(HttpFront, SequenceNumbersOnlyWhenUnsigned)
{
    struct Row {
        const char* sno;
        bool echoed;
    } rows[] = {{"7", true}, {"-7", false}, {"\"7\"", false}, {"4294967296", false}, {"1.5", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sno);
        ASSERT_EQ(host_.Put(std::string(R"({"cmd":786433,"sno":)") + row.sno +
                            R"(,"param":{"URL":")" + std::string(1024, 'x') + "\"}}"),
                  1);
        Json::Value reply = host_.NextReply();
        EXPECT_EQ(reply.isMember("sno"), row.echoed);
        EXPECT_EQ(reply["result"].asInt64(), 570425346);
    }
}

TEST_F(HttpFront, DownloadWithProgressNotifies)
{
    const std::string resource = Resource(50000);
    auto server = Serve(resource);
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/f";
    ASSERT_EQ(host_.Put(Download(url, dir_.file("out.bin"), R"(,"SslCtlParaHnd":{"VirifyMode":0})")), 1);
    uint32_t last = 0;
    int notifies = 0;
    Json::Value value;
    for (;;) {
        value = host_.Next();
        ASSERT_FALSE(value.isNull());
        if (!value.isMember("notify")) {
            break;
        }
        EXPECT_EQ(value["notify"].asUInt(), 0xC8001u);
        EXPECT_EQ(value["description"].asString(), "kelto_http_download_process");
        EXPECT_EQ(value["param"]["totalsize"].asUInt(), 50000u);
        EXPECT_GT(value["param"]["downloadsize"].asUInt(), last);
        last = value["param"]["downloadsize"].asUInt();
        ++notifies;
    }
    EXPECT_GE(notifies, 1);
    EXPECT_EQ(value["description"].asString(), "kelto_http_start_download");
    EXPECT_EQ(value["result"].asInt64(), 0);
    EXPECT_EQ(value["sno"].asUInt(), 7u);
    EXPECT_EQ(velkaro::testkit::readFile(dir_.file("out.bin")), resource);
}

// A chunked answer announces no total: the download still runs to its last chunk.
TEST_F(HttpFront, ChunkedDownloadRunsToItsEnd)
{
    const std::string resource = Resource(40000);
    HttpServer server([&resource](HttpConnection& connection) {
        HttpRequest request;
        while (connection.readRequest(&request)) {
            std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            for (size_t at = 0; at < resource.size(); at += 4000) {
                const std::string part = resource.substr(at, 4000);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                answer += size + part + "\r\n";
            }
            answer += "0\r\n\r\n";
            if (!connection.send(answer)) {
                return;
            }
        }
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/c";
    ASSERT_EQ(host_.Put(Download(url, dir_.file("chunked.bin"), R"(,"SslCtlParaHnd":{"VirifyMode":0})")), 1);
    Json::Value value;
    do {
        value = host_.Next();
        ASSERT_FALSE(value.isNull());
    } while (value.isMember("notify"));
    EXPECT_EQ(value["description"].asString(), "kelto_http_start_download");
    EXPECT_EQ(value["result"].asInt64(), 0);
    EXPECT_EQ(velkaro::testkit::readFile(dir_.file("chunked.bin")), resource);
}

TEST_F(HttpFront, UploadOfAFile)
{
    auto server = Serve("");
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("up.txt"), "payload"));
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/u";
    ASSERT_EQ(host_.Put(R"({"cmd":786434,"param":{"URL":")" + url + R"(","LocalPath":")" + dir_.file("up.txt") +
                        R"(","SslCtlParaHnd":{"VirifyMode":0}}})"),
              1);
    Json::Value reply = host_.NextReply();
    EXPECT_EQ(reply["result"].asInt64(), 0);
    EXPECT_FALSE(reply.isMember("sno"));
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_NE(server->requests()[0].body.find("payload"), std::string::npos);
}

TEST_F(HttpFront, TlsIsVerifiedUnlessAskedNotTo)
{
    velkaro::testkit::TlsTestPki pki(dir_.path());
    velkaro::testkit::TlsIdentity identity = pki.issue("web", {"localhost"}, {"127.0.0.1"});
    const std::string resource = Resource(3000);
    auto server = Serve(resource, &identity);
    const std::string url = "https://127.0.0.1:" + std::to_string(server->port()) + "/f";
    // A folder holding only the test CA stands in for the system's.
    const std::string cas = dir_.file("cas");
    ASSERT_EQ(system(("mkdir -p " + cas).c_str()), 0);
    ASSERT_TRUE(velkaro::testkit::writeFile(cas + "/test-ca.pem", velkaro::testkit::readFile(pki.caPem())));
    const std::string empty = dir_.file("empty");
    ASSERT_EQ(system(("mkdir -p " + empty).c_str()), 0);
    ASSERT_TRUE(velkaro::testkit::writeFile(empty + "/other.pem", velkaro::testkit::readFile(pki.otherCaPem())));
    struct Row {
        const char* name;
        std::string tls;
        const std::string* systemDir;
        bool ok;
    } rows[] = {
        {"NoModeSystemCas", R"({})", &cas, true},
        {"NoModeOtherSystemCas", R"({})", &empty, false},
        {"ModeOneWithFolder", R"({"VirifyMode":1,"TrustCAFilePath":")" + cas + "\"}", &empty, true},
        {"ModeZero", R"({"VirifyMode":0,"TrustCAFilePath":")" + empty + "\"}", &empty, true},
    };
    // Only the certificate may decide a row. The handshake ends at the server's answer or at the command's connect
    // time-out, which bounds it: that is set far above any answer on loopback, so that a loaded machine, slow to
    // schedule the server's side, cannot turn a trusted server into a refused one.
    const std::string patient = R"(,"ConnectTimeout":60)";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setenv("KELTO_HTTPS_SYSTEM_CA_DIR", row.systemDir->c_str(), 1);
        ASSERT_EQ(host_.Put(Download(url, dir_.file("tls.bin"), patient + R"(,"SslCtlParaHnd":)" + row.tls)), 1);
        Json::Value reply = host_.NextReply();
        EXPECT_EQ(reply["result"].asInt64() == 0, row.ok) << host_.last;
    }
    unsetenv("KELTO_HTTPS_SYSTEM_CA_DIR");
}

// A command that sets no TLS terms of its own gets the library's, as the projection client's terminals do: the
// fixture plays a server that would take an old static-RSA suite first, and forward secrecy with AEAD is spoken.
TEST_F(HttpFront, CommandsWithoutTermsGetTheLibrarysFloorAndOrder)
{
    velkaro::testkit::TlsTestPki pki(dir_.path());
    velkaro::testkit::TlsIdentity identity = pki.issue("web", {"localhost"}, {"127.0.0.1"});
    velkaro::testkit::TlsServerOptions options;
    options.maxVersion = 0x0303;
    options.ciphers = "AES128-SHA:DHE-RSA-AES128-SHA:ECDHE-RSA-AES128-GCM-SHA256";
    velkaro::testkit::TlsServer server(identity, options);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/f";
    ASSERT_EQ(host_.Put(Download(url, dir_.file("terms.bin"), R"(,"ConnectTimeout":60,"SslCtlParaHnd":{"VirifyMode":0})")),
              1);
    host_.NextReply();  // the echo is no answer: the download fails, the handshake is what counts
    ASSERT_TRUE(server.waitHandshakes(1));
    EXPECT_EQ("TLSv1.2", server.lastVersion());
    EXPECT_EQ("ECDHE-RSA-AES128-GCM-SHA256", server.lastCipher());
}

TEST_F(HttpFront, CipherListOfMoreThanThirtySixIsRefused)
{
    std::string list = "[";
    for (int i = 0; i < 37; ++i) {
        list += (i != 0 ? "," : "") + std::to_string(0x0300009C);
    }
    list += "]";
    ASSERT_EQ(host_.Put(Download("http://127.0.0.1:1/x", dir_.file("c.bin"),
                                 R"(,"SslCtlParaHnd":{"VirifyMode":0,"CipherList":)" + list + "}")),
              1);
    EXPECT_EQ(host_.NextReply()["result"].asInt64(), 570425346);
}

TEST_F(HttpFront, ProxyWithoutPortIsNotUsed)
{
    const std::string resource = Resource(100);
    auto server = Serve(resource);
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/f";
    ASSERT_EQ(host_.Put(Download(url, dir_.file("p.bin"),
                                 R"(,"AdditionInfo":{"Proxy":{"Host":"127.0.0.1"}},"SslCtlParaHnd":{"VirifyMode":0})")),
              1);
    EXPECT_EQ(host_.NextReply()["result"].asInt64(), 0);
}

TEST_F(HttpFront, NumbersOnlyWhenUnsigned32Bit)
{
    const std::string resource = Resource(500);
    auto server = Serve(resource);
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/f";
    const char* lengths[] = {"-5", "100.5", "4294967296", "\"100\"", "true"};
    for (const char* length : lengths) {
        SCOPED_TRACE(length);
        ASSERT_EQ(host_.Put(Download(url, dir_.file("n.bin"),
                                     std::string(R"(,"DownLoadLen":)") + length +
                                         R"(,"SslCtlParaHnd":{"VirifyMode":0})")),
                  1);
        EXPECT_EQ(host_.NextReply()["result"].asInt64(), 0);
    }
    for (const HttpRequest& request : server->requests()) {
        EXPECT_FALSE(request.hasHeader("Range")); // every length above counted as 0: the whole resource
    }
    ASSERT_EQ(host_.Put(Download(url, dir_.file("n.bin"), R"(,"DownLoadLen":100.0,"SslCtlParaHnd":{"VirifyMode":0})")),
              1);
    EXPECT_EQ(host_.NextReply()["result"].asInt64(), 0);
    EXPECT_EQ(server->requests().back().header("Range"), "bytes=0-99");
}

TEST_F(HttpFront, TextsAtAndPastTheirLimits)
{
    // A megabyte of URL is refused like any text past its field.
    ASSERT_EQ(host_.Put(R"({"cmd":786433,"param":{"URL":")" + std::string(1 << 20, 'u') + "\"}}"), 1);
    EXPECT_EQ(host_.NextReply()["result"].asInt64(), 570425346);
    // A local path of 254 bytes ending in a two-byte character fills its field; one byte more does not fit.
    std::string name = dir_.path() + "/";
    name += std::string(252 - name.size(), 'p');
    const std::string path = name + "\xC3\xA9"; // 254 bytes: fits
    auto server = Serve(Resource(10));
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/f";
    ASSERT_EQ(host_.Put(Download(url, path, R"(,"SslCtlParaHnd":{"VirifyMode":0})")), 1);
    EXPECT_EQ(host_.NextReply()["result"].asInt64(), 0);
    EXPECT_EQ(velkaro::testkit::readFile(path), Resource(10));
    const std::string cut = name + "x\xC3\xA9"; // 255 bytes: past the field
    ASSERT_EQ(host_.Put(Download(url, cut, R"(,"SslCtlParaHnd":{"VirifyMode":0})")), 1);
    EXPECT_EQ(host_.NextReply()["result"].asInt64(), 570425346);
}

TEST_F(HttpFront, FullInboundRingLosesCommandsSilently)
{
    int refused = 0;
    for (int i = 0; i < 1100; ++i) {
        refused += host_.Put(R"({"cmd":786435})") == 0 ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
    // The service drains what it kept (none of it answered) and still serves.
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return host_.Put(R"({"cmd":786433,"sno":9,"param":{"URL":")" + std::string(1100, 'u') + "\"}}") == 1; },
        20000));
    Json::Value reply = host_.NextReply(30000);
    EXPECT_EQ(reply["sno"].asUInt(), 9u);
}

TEST_F(HttpFront, ShutDownEndsTheServiceForGood)
{
    host_.shutdown();
    Json::Value end = host_.Next();
    EXPECT_EQ(end["description"].asString(), "EXIT service main process!");
    EXPECT_EQ(host_.startup(), 0);
    EXPECT_EQ(host_.Put(R"({"cmd":786433})"), 0);
    EXPECT_TRUE(host_.Next(100).isNull());
}

} // namespace
