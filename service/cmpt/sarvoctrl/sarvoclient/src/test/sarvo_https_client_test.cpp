// The HTTPS client object against a loopback TLS server, and the trust rule of its peers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qen_http_client.h"
#include "sarvo_https_client.h"
#include "sarvo_trust.h"
#include "testkit/child.h"
#include "testkit/full_disk.h"
#include "testkit/http_server.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

constexpr int kWriterRounds = 20;

using velkaro::testkit::HttpConnection;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::HttpServer;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;

TEST(SarvoTrust, PeerOfUrl) {
    const struct {
        const char* url;
        SarvoPeerKind kind;
        bool ok;
        const char* peer;
    } cases[] = {
        {"https://10.0.0.1:8443", SarvoPeerKind::Terminal, true, "10.0.0.1"},
        {"https://10.0.0.1:8443/action.cgi?x=1", SarvoPeerKind::Terminal, true, "10.0.0.1"},
        {"https://10.0.0.1", SarvoPeerKind::Terminal, true, "10.0.0.1"},
        {"https://Term.Example", SarvoPeerKind::Terminal, true, "term.example"},
        {"https://[FE80::1]:443/", SarvoPeerKind::Terminal, true, "[fe80::1]"},
        {"https://[fe80::1]/", SarvoPeerKind::Terminal, true, "[fe80::1]"},
        {"https://yelt.example:8443/yelt/x", SarvoPeerKind::AccessServer, true, "access/yelt.example:8443"},
        {"https://yelt.example", SarvoPeerKind::AccessServer, true, "access/yelt.example:443"},
        {"https://[fe80::1]/", SarvoPeerKind::AccessServer, true, "access/[fe80::1]:443"},
        // One spelling per address: a v4-mapped address is its IPv4 address, IPv6 in its compressed form.
        {"https://[::ffff:10.0.0.1]:8443/x", SarvoPeerKind::Terminal, true, "10.0.0.1"},
        {"https://[::FFFF:10.0.0.1]", SarvoPeerKind::Terminal, true, "10.0.0.1"},
        {"https://[0:0:0:0:0:ffff:a00:1]", SarvoPeerKind::Terminal, true, "10.0.0.1"},
        {"https://[fe80:0:0:0::0001]", SarvoPeerKind::Terminal, true, "[fe80::1]"},
        {"https://[::ffff:10.0.0.1]:8443", SarvoPeerKind::AccessServer, true, "access/10.0.0.1:8443"},
        {"https://", SarvoPeerKind::Terminal, false, ""},
        {"https://:443", SarvoPeerKind::Terminal, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string peer;
        EXPECT_EQ(c.ok, SarvoTrustPeerOfUrl(c.url, c.kind, &peer));
        if (c.ok) {
            EXPECT_EQ(c.peer, peer);
        }
    }
}

class SarvoTrustPins : public ::testing::Test {
protected:
    void SetUp() override {
        SarvoTrustSetCaFile(nullptr);
        SarvoTrustSetCheckOff(false);
        SarvoTrustSetPinFile(dir_.file("support/pins").c_str());
        std::filesystem::create_directories(dir_.file("support"));
    }
    void TearDown() override { SarvoTrustSetPinFile(nullptr); }
    // The file's text of a fingerprint made of 32 times the byte.
    static std::string Fingerprint(uint8_t byte) {
        static const char kDigits[] = "0123456789abcdef";
        std::string all;
        for (int i = 0; i < 32; ++i) all += {kDigits[byte >> 4], kDigits[byte & 15]};
        return all;
    }
    std::string File() { return velkaro::testkit::readFile(dir_.file("support/pins")); }
    TempDir dir_;
};

TEST_F(SarvoTrustPins, FirstUsePinsThenOnlyThatCertificateOnEveryPort) {
    uint8_t a[32];
    uint8_t b[32];
    std::memset(a, 0xA1, sizeof a);
    std::memset(b, 0xB2, sizeof b);
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1", a));
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1", a));
    EXPECT_EQ(SARVO_ERR_PEER_CERT, SarvoTrustCheckPeer("10.0.0.1", b));
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.2", b)) << "pinned per address";
    EXPECT_EQ(0u, SarvoTrustCheckPeer("access/10.0.0.1:443", b)) << "an access server is a peer of its own";
    EXPECT_EQ(SARVO_ERR_PEER_CERT, SarvoTrustCheckPeer("access/10.0.0.1:443", a));
    EXPECT_EQ("10.0.0.1 " + Fingerprint(0xA1) + "\n10.0.0.2 " + Fingerprint(0xB2) + "\naccess/10.0.0.1:443 " +
                  Fingerprint(0xB2) + "\n",
              File());
    // Checking off accepts anything; a CA file leaves the check to the TLS layer.
    SarvoTrustSetCheckOff(true);
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1", b));
    EXPECT_FALSE(SarvoTrustPinning());
    SarvoTrustSetCheckOff(false);
    SarvoTrustSetCaFile("/some/ca.pem");
    EXPECT_FALSE(SarvoTrustPinning());
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1", b));
    SarvoTrustSetCaFile("");
    EXPECT_TRUE(SarvoTrustPinning());
    EXPECT_EQ(SARVO_ERR_PEER_CERT, SarvoTrustCheckPeer("10.0.0.1", b));
}

// A pin file of the older form, one line per host and port: a terminal is checked against the first line of its
// host on every port, the access server against the line of its own port; the lines stay as they are.
TEST_F(SarvoTrustPins, OlderLinesPerPortAreReadPerTerminal) {
    const std::string older = "10.0.0.1:443 " + Fingerprint(0xA1) + "\n10.0.0.1:8443 " + Fingerprint(0xB2) +
                              "\n[fe80::1]:443 " + Fingerprint(0xC3) + "\n";
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("support/pins"), older));
    uint8_t a[32], b[32], c[32], d[32];
    std::memset(a, 0xA1, 32);
    std::memset(b, 0xB2, 32);
    std::memset(c, 0xC3, 32);
    std::memset(d, 0xD4, 32);
    const struct {
        const char* peer;
        const uint8_t* fingerprint;
        uint32_t result;
    } cases[] = {
        {"10.0.0.1", a, 0},                       // the first line of the host
        {"10.0.0.1", b, SARVO_ERR_PEER_CERT},     // the line of another port decides nothing
        {"10.0.0.1", d, SARVO_ERR_PEER_CERT},
        {"[fe80::1]", c, 0},
        {"[fe80::1]", a, SARVO_ERR_PEER_CERT},
        {"access/10.0.0.1:8443", b, 0},           // the access server keeps its port's line
        {"access/10.0.0.1:8443", a, SARVO_ERR_PEER_CERT},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.peer);
        EXPECT_EQ(row.result, SarvoTrustCheckPeer(row.peer, row.fingerprint));
    }
    EXPECT_EQ(older, File()) << "known peers write nothing";
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.9", d));
    EXPECT_EQ(older + "10.0.0.9 " + Fingerprint(0xD4) + "\n", File()) << "older lines are kept as they are";
}

// Lines written under another spelling of an address (by hand, or by a build that kept the spelling as it came)
// decide for that address; the new pins are written in the one spelling.
TEST_F(SarvoTrustPins, LinesOfAnotherSpellingDecideForTheirAddress) {
    const std::string lines = "[::ffff:10.0.0.1] " + Fingerprint(0xA1) + "\r\n[FE80:0::1] " + Fingerprint(0xB2) +
                              "\r\naccess/[::ffff:10.0.0.2]:443 " + Fingerprint(0xC3) + "\r\n";
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("support/pins"), "\xEF\xBB\xBF" + lines));
    uint8_t a[32], b[32], c[32];
    std::memset(a, 0xA1, 32);
    std::memset(b, 0xB2, 32);
    std::memset(c, 0xC3, 32);
    const struct {
        const char* peer;
        const uint8_t* fingerprint;
        uint32_t result;
    } cases[] = {
        {"10.0.0.1", a, 0},
        {"10.0.0.1", b, SARVO_ERR_PEER_CERT},
        {"[fe80::1]", b, 0},
        {"[fe80::1]", a, SARVO_ERR_PEER_CERT},
        {"access/10.0.0.2:443", c, 0},
        {"access/10.0.0.2:443", a, SARVO_ERR_PEER_CERT},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.peer);
        EXPECT_EQ(row.result, SarvoTrustCheckPeer(row.peer, row.fingerprint));
    }
}

// A pin file that does not parse grants no trust and is never written: the connect fails as with an unreadable
// one, and the file keeps every byte, whatever peer is asked for.
TEST_F(SarvoTrustPins, APinFileThatDoesNotParseIsRefusedAndKept) {
    const std::string good = "10.0.0.1 " + Fingerprint(0xA1) + "\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a fingerprint cut short", "10.0.0.1 " + Fingerprint(0xA1).substr(0, 40) + "\n"},
        {"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00\xff\xfe\n", 14)},
        {"cut in the middle of a line", good + "10.0.0.2 " + Fingerprint(0xB2).substr(0, 17)},
        {"the last line without its end", good + "10.0.0.2 " + Fingerprint(0xB2)},
        {"a NUL inside the hex", good.substr(0, 20) + std::string(1, '\0') + good.substr(21)},
        {"a character that is not hex", "10.0.0.1 " + Fingerprint(0xA1).replace(10, 1, "g") + "\n"},
        {"two blanks", "10.0.0.1  " + Fingerprint(0xA1) + "\n"},
        {"a control character in the key", "10.0.\x1b.1 " + Fingerprint(0xA1) + "\n"},
        {"no fingerprint", "10.0.0.1\n"},
    };
    uint8_t a[32];
    std::memset(a, 0xA1, sizeof a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("support/pins"), c.text));
        EXPECT_EQ(SARVO_ERR_PIN_STORE_READ, SarvoTrustCheckPeer("10.0.0.7", a)) << "no first use on a broken file";
        EXPECT_EQ(SARVO_ERR_PIN_STORE_READ, SarvoTrustCheckPeer("10.0.0.1", a));
        EXPECT_EQ(c.text, File());
    }
    // Empty lines are no harm.
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("support/pins"), "\n" + good + "\n"));
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1", a));
}

TEST_F(SarvoTrustPins, UnreadablePinFileRefuses) {
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("x"), ""));
    SarvoTrustSetPinFile(dir_.file("x/pins").c_str());
    uint8_t a[32] = {};
    EXPECT_EQ(SARVO_ERR_PIN_STORE_READ, SarvoTrustCheckPeer("10.0.0.1", a));
    SarvoTrustSetPinFile(dir_.file("support").c_str());
    EXPECT_EQ(SARVO_ERR_PIN_STORE_READ, SarvoTrustCheckPeer("10.0.0.1", a)) << "a folder is no pin file";
}

// The support folder on a full disk: a first certificate cannot be kept, which refuses the peer as a store that
// cannot be written, never as a changed certificate; pins kept before still grant their peers, and nothing is
// left behind.
TEST_F(SarvoTrustPins, AFullDiskIsAStoreThatCannotBeWritten) {
    uint8_t a[32];
    uint8_t b[32];
    std::memset(a, 0xA1, sizeof a);
    std::memset(b, 0xB2, sizeof b);
    velkaro::testkit::FullDisk disk(dir_.file("full"));
    if (!disk.ok()) GTEST_SKIP() << disk.error();
    SarvoTrustSetPinFile(dir_.file("full/pins").c_str());
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1", a)) << "pinned while there is room";
    ASSERT_TRUE(disk.Fill());
    EXPECT_EQ(SARVO_ERR_PIN_STORE_WRITE, SarvoTrustCheckPeer("10.0.0.2", b));
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1", a));
    EXPECT_EQ(SARVO_ERR_PEER_CERT, SarvoTrustCheckPeer("10.0.0.1", b)) << "a changed one is still told as such";
    EXPECT_EQ("10.0.0.1 " + Fingerprint(0xA1) + "\n", velkaro::testkit::readFile(dir_.file("full/pins")));
    for (const auto& entry : std::filesystem::directory_iterator(dir_.file("full"))) {
        EXPECT_EQ(std::string::npos, entry.path().string().find(".tmp")) << "left behind: " << entry.path();
    }
    disk.Free();
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.2", b)) << "pinned once there is room again";
}

// The pin of a writer's round: its terminal's address and a fingerprint of its own.
std::string WriterPeer(int writer, int round) {
    return "10." + std::to_string(writer + 1) + ".0." + std::to_string(round + 1);
}
void WriterFingerprint(int writer, int round, uint8_t out[32]) {
    std::memset(out, 0x5A, 32);
    out[0] = static_cast<uint8_t>(writer);
    out[1] = static_cast<uint8_t>(round);
}

// One client process of a shared pin file, started by the test below (never run on its own): waits for the
// start, pins its own terminal in each round, prints how many first uses were refused and exits with that count.
TEST(DISABLED_SarvoTrustWriter, PinsItsOwnTerminals) {
    const char* file = std::getenv("SARVO_PIN_WRITER_FILE");
    const char* start = std::getenv("SARVO_PIN_WRITER_START");
    const char* index = std::getenv("SARVO_PIN_WRITER_INDEX");
    ASSERT_TRUE(file != nullptr && start != nullptr && index != nullptr);
    SarvoTrustSetCaFile(nullptr);
    SarvoTrustSetCheckOff(false);
    SarvoTrustSetPinFile(file);
    const int writer = std::atoi(index);
    // Every writer starts when the test lets go of the start lock, so that their writes meet.
    const int gate = open(start, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(gate, 0);
    std::printf("writer %d ready\n", writer);
    std::fflush(stdout);
    ASSERT_EQ(0, flock(gate, LOCK_SH));
    int refused = 0;
    for (int round = 0; round < kWriterRounds; ++round) {
        uint8_t fingerprint[32];
        WriterFingerprint(writer, round, fingerprint);
        if (SarvoTrustCheckPeer(WriterPeer(writer, round), fingerprint) != 0) ++refused;
    }
    close(gate);
    std::printf("writer %d refused %d\n", writer, refused);
    std::fflush(stdout);
    std::_Exit(refused);
}

// Client processes pinning their own terminals on one pin file at the same time: every pin stays, no first use
// is refused for another's write, and another certificate at an address one of them pinned is refused.
TEST_F(SarvoTrustPins, ProcessesPinningAtOnceLoseNothing) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int processes : {2, 4}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        const std::string file = dir_.file("support/shared_pins_" + std::to_string(processes));
        const std::string start = dir_.file("start_" + std::to_string(processes));
        ASSERT_TRUE(velkaro::testkit::writeFile(start, ""));
        const int gate = open(start.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(gate, 0);
        ASSERT_EQ(0, flock(gate, LOCK_EX));
        std::vector<std::unique_ptr<velkaro::testkit::Child>> writers;
        for (int w = 0; w < processes; ++w) {
            writers.push_back(std::make_unique<velkaro::testkit::Child>(
                self,
                std::vector<std::string>{"--gtest_also_run_disabled_tests",
                                         "--gtest_filter=DISABLED_SarvoTrustWriter.PinsItsOwnTerminals"},
                std::vector<std::string>{"SARVO_PIN_WRITER_FILE=" + file, "SARVO_PIN_WRITER_START=" + start,
                                         "SARVO_PIN_WRITER_INDEX=" + std::to_string(w)}));
        }
        for (int w = 0; w < processes; ++w) {
            ASSERT_NE("", writers[w]->WaitLine("writer " + std::to_string(w) + " ready", 60000))
                << writers[w]->output();
        }
        ASSERT_EQ(0, flock(gate, LOCK_UN));
        close(gate);
        for (int w = 0; w < processes; ++w) {
            EXPECT_EQ(0, writers[w]->Wait(60000)) << "genuine first uses refused: " << writers[w]->output();
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir_.file("support"))) {
            EXPECT_EQ(std::string::npos, entry.path().string().find(".tmp")) << "left behind: " << entry.path();
        }
        const std::string text = velkaro::testkit::readFile(file);
        for (int w = 0; w < processes; ++w) {
            for (int round = 0; round < kWriterRounds; ++round) {
                uint8_t fingerprint[32];
                WriterFingerprint(w, round, fingerprint);
                uint8_t impostor[32];
                std::memset(impostor, 0xEE, sizeof impostor);
                const std::string peer = WriterPeer(w, round);
                EXPECT_NE(std::string::npos, text.find(peer + " ")) << peer << " lost";
                EXPECT_EQ(0u, SarvoTrustCheckPeer(peer, fingerprint)) << peer;
                EXPECT_EQ(SARVO_ERR_PEER_CERT, SarvoTrustCheckPeer(peer, impostor)) << peer;
            }
        }
    }
}

// Events of one object, in order.
struct Recorder {
    std::mutex mutex;
    std::vector<int> events;
    static int On(uint32_t, void* self, int state) {
        auto* r = static_cast<Recorder*>(self);
        std::lock_guard<std::mutex> lock(r->mutex);
        r->events.push_back(state);
        return 0;
    }
    std::vector<int> Get() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }
    bool Has(int state) {
        for (int e : Get()) {
            if (e == state) return true;
        }
        return false;
    }
};

class SarvoHttpsClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        pki_ = new TlsTestPki(dir_->path());
        first_ = new TlsIdentity(pki_->issue("first", {"localhost"}, {"127.0.0.1"}));
        second_ = new TlsIdentity(pki_->issue("second", {"localhost"}, {"127.0.0.1"}));
    }
    static void TearDownTestSuite() {
        delete second_;
        delete first_;
        delete pki_;
        delete dir_;
    }
    void SetUp() override {
        SarvoTrustSetCaFile(nullptr);
        SarvoTrustSetCheckOff(false);
        SarvoTrustSetPinFile(pins_.file("pins").c_str());
        client_ = std::make_unique<CHttpsClient>();
        ASSERT_EQ(0u, client_->Init());
        for (uint32_t id = 0; id < HTTP_EVENT_BUTT; ++id) {
            if (id != HTTP_EVENT_UNUSED) {
                ASSERT_EQ(1u, client_->SubscribeEvent(id, Recorder::On, &events_));
            }
        }
    }
    void TearDown() override {
        client_->UnInit();
        client_.reset();
        SarvoTrustSetPinFile(nullptr);
    }
    static std::string Url(const HttpServer& server) { return "https://127.0.0.1:" + std::to_string(server.port()); }
    // A server that answers every request "ok", the client connected to it.
    std::unique_ptr<HttpServer> ConnectedToOk() {
        auto server = std::make_unique<HttpServer>(
            [](HttpConnection& c) {
                HttpRequest request;
                while (c.readRequest(&request)) c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            },
            first_);
        EXPECT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
        EXPECT_EQ(0u, client_->Connect(Url(*server).c_str(), 5000));
        return server;
    }

    static TempDir* dir_;
    static TlsTestPki* pki_;
    static TlsIdentity* first_;
    static TlsIdentity* second_;
    TempDir pins_;
    Recorder events_;
    std::unique_ptr<CHttpsClient> client_;
};
TempDir* SarvoHttpsClient::dir_ = nullptr;
TlsTestPki* SarvoHttpsClient::pki_ = nullptr;
TlsIdentity* SarvoHttpsClient::first_ = nullptr;
TlsIdentity* SarvoHttpsClient::second_ = nullptr;

TEST_F(SarvoHttpsClient, PostWithBodyAndDefaultHeaders) {
    HttpServer server(
        [](HttpConnection& c) {
            HttpRequest request;
            while (c.readRequest(&request)) {
                c.send("HTTP/1.1 200 OK\r\nContent-Length: 23\r\n\r\n{\"success\":1,\"data\":0,}");
            }
        },
        first_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    ASSERT_EQ(0u, client_->Connect(Url(server).c_str(), 5000));
    EXPECT_EQ(1u, client_->GetConnectionStatus());
    std::string url = Url(server) + "/action.cgi?ActionID=WEB_RequestCertificate";
    ASSERT_EQ(0u, client_->SetRequestLine("POST", url.c_str(), "HTTP/1.1"));
    ASSERT_EQ(0u, client_->InitDefaultHeader());
    ASSERT_EQ(0u, client_->SetHeader("Content-Length", "5"));
    ASSERT_EQ(0u, client_->Send(reinterpret_cast<const uint8_t*>("hello"), 5));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return events_.Has(QEN_HTTP_RCV_COMPLETE); }));
    auto requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/action.cgi?ActionID=WEB_RequestCertificate", requests[0].target);
    EXPECT_EQ("hello", requests[0].body);
    EXPECT_EQ("XMLHttpRequest", requests[0].header("X-Requested-With"));
    EXPECT_EQ("VELKARO", requests[0].header("TermType"));
    EXPECT_EQ("application/octet-stream", requests[0].header("Content-Type"));
    uint8_t body[64] = {};
    EXPECT_EQ(23, client_->Recv(body, sizeof body));
    EXPECT_EQ(std::string("{\"success\":1,\"data\":0,}"), reinterpret_cast<char*>(body));
    EXPECT_EQ(200u, client_->GetReturnCode());
    // The send-done event comes once the body is out, before the answer.
    auto order = events_.Get();
    auto done = std::find(order.begin(), order.end(), 2);
    auto received = std::find(order.begin(), order.end(), 10);
    EXPECT_LT(done, received);
}

// The library confirms each send; a confirmation that belongs to no send of the current request (a late or an
// extra one) ends nothing: the request's send-done event comes once, for its own sends.
TEST_F(SarvoHttpsClient, EachSendConfirmationBelongsToItsRequest) {
    const auto server = ConnectedToOk();
    auto sendDones = [&] {
        const auto all = events_.Get();
        return std::count(all.begin(), all.end(), static_cast<int>(QEN_HTTP_SEND_SUCCESS));
    };
    const std::string url = Url(*server) + "/action.cgi?ActionID=WEB_RequestSessionID";
    for (const char* body : {"first", ""}) {
        SCOPED_TRACE(body);
        events_.Clear();
        ASSERT_EQ(0u, client_->SetRequestLine("POST", url.c_str(), "HTTP/1.1"));
        ASSERT_EQ(0u, client_->InitDefaultHeader());
        ASSERT_EQ(0u, client_->Send(reinterpret_cast<const uint8_t*>(body), static_cast<uint32_t>(std::strlen(body))));
        ASSERT_TRUE(velkaro::testkit::eventually(
            [&] { return events_.Has(QEN_HTTP_RCV_COMPLETE) && sendDones() >= 1; }));
        EXPECT_EQ(1, sendDones());
        // A confirmation the library gives for nothing of this request (raised here, as the library would).
        CHttpsClient::HttpCallback(client_->GetHttpHandle(), client_.get(), QEN_HTTP_SEND_SUCCESS);
        EXPECT_EQ(1, sendDones());
    }
}

// The second server answers on another port of the address the first one was pinned for, with another
// certificate: one terminal, one pin, so it is refused, at once and as a failed connect.
TEST_F(SarvoHttpsClient, ChangedCertificateRefusedOnEveryPortPinnedOneAcceptedAfterRestart) {
    auto serve = [](HttpConnection& c) {
        HttpRequest request;
        c.readRequest(&request, 2000);
    };
    HttpServer first(serve, first_);
    HttpServer second(serve, second_);
    // First use pins the first server's certificate, for the address.
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    ASSERT_EQ(0u, client_->Connect(Url(first).c_str(), 5000));
    client_->CloseClientSession();
    const std::string pins = velkaro::testkit::readFile(pins_.file("pins"));
    ASSERT_EQ(0u, pins.rfind("127.0.0.1 ", 0)) << pins;
    events_.Clear();
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, client_->Connect(Url(second).c_str(), 5000));
    EXPECT_EQ(SARVO_ERR_PEER_CERT, client_->PeerRefused());
    EXPECT_LT(velkaro::testkit::msSince(t0), 4000) << "refused at once, not by the time-out";
    EXPECT_TRUE(events_.Has(QEN_HTTP_CONNECT_FAIL));
    EXPECT_FALSE(events_.Has(QEN_HTTP_CONNECT_SUCCESS));
    EXPECT_TRUE(second.requests().empty());
    client_->CloseClientSession();
    // A restarted client (a new object, the pins read from the file) accepts the pinned certificate.
    client_->UnInit();
    client_ = std::make_unique<CHttpsClient>();
    ASSERT_EQ(0u, client_->Init());
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    EXPECT_EQ(0u, client_->Connect(Url(first).c_str(), 5000));
    EXPECT_EQ(0u, client_->PeerRefused());
    EXPECT_EQ(pins, velkaro::testkit::readFile(pins_.file("pins")));
}

// A failed connect's event is delivered before Connect returns its failure: a caller that looks for the event on
// the return finds it. The subscriber holds the event a while; Connect must not return meanwhile.
TEST_F(SarvoHttpsClient, AFailedConnectIsReportedBeforeConnectReturns) {
    struct Held {
        std::atomic<bool> returned{false};
        std::atomic<int> seen{0};
        std::atomic<bool> afterReturn{false};
        static int On(uint32_t, void* self, int) {
            auto* h = static_cast<Held*>(self);
            // Waits for what must not come: Connect returning while its failure is still being reported.
            h->afterReturn = velkaro::testkit::eventually([&] { return h->returned.load(); }, 2000);
            h->seen.fetch_add(1);
            return 0;
        }
    };
    auto serve = [](HttpConnection& c) {
        HttpRequest request;
        c.readRequest(&request, 2000);
    };
    HttpServer first(serve, first_);
    HttpServer second(serve, second_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    ASSERT_EQ(0u, client_->Connect(Url(first).c_str(), 5000));
    client_->CloseClientSession();
    Held held;
    ASSERT_EQ(1u, client_->SubscribeEvent(HTTP_EVENT_CONNECT_FAILED, Held::On, &held));
    // The second server's certificate is not the one pinned for the address: the connect is refused.
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    EXPECT_EQ(1u, client_->Connect(Url(second).c_str(), 10000));
    held.returned = true;
    EXPECT_EQ(SARVO_ERR_PEER_CERT, client_->PeerRefused());
    EXPECT_EQ(1, held.seen.load()) << "the failure was not reported before the return";
    EXPECT_FALSE(held.afterReturn.load()) << "Connect returned while its failure was being reported";
    // A late report must not outlive the record it writes to.
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return held.seen.load() > 0; }));
    client_->CloseClientSession();
}

// The configured connect time-out bounds the TLS handshake, below and above the library's 9 s handshake limit: a
// peer that accepts TCP and stays silent is given up at the configured 2 s by the library as well, and a good peer
// is reached at once after it; a peer that takes 9.5 s over its handshake is still reached within 12 s.
TEST_F(SarvoHttpsClient, TheConfiguredTimeOutBoundsTheHandshake) {
    std::atomic<bool> release{false};
    HttpServer silent([&](HttpConnection&) { velkaro::testkit::eventually([&] { return release.load(); }, 20000); });
    HttpServer good(
        [](HttpConnection& c) {
            HttpRequest request;
            c.readRequest(&request, 2000);
        },
        first_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, client_->Connect(Url(silent).c_str(), 2000));
    // The library's own end of the handshake: at the time-out and one idle round of its thread, not after 9 s.
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return events_.Has(QEN_HTTP_CONNECT_FAIL); }, 10000));
    EXPECT_LT(velkaro::testkit::msSince(t0), 6000);
    client_->CloseClientSession();
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, client_->Connect(Url(good).c_str(), 2000));
    EXPECT_LT(velkaro::testkit::msSince(t0), 1500);
    client_->CloseClientSession();
    release = true;

    // The peer's slowness is what is tested: its handshake starts after 9.5 s.
    HttpServer slow(
        [](HttpConnection& c) {
            std::this_thread::sleep_for(std::chrono::milliseconds(9500));
            if (!c.startTls()) return;
            HttpRequest request;
            c.readRequest(&request, 2000);
        },
        nullptr, first_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, client_->Connect(Url(slow).c_str(), 12000));
    EXPECT_GE(velkaro::testkit::msSince(t0), 9000);
}

// A failed connect stops the session, and closing the client stops it again: the library ends it once, so the
// client must not wait for a second end that never comes.
TEST_F(SarvoHttpsClient, ASessionStoppedTwiceIsWaitedForOnce) {
    std::atomic<bool> release{false};
    HttpServer refusing([&](HttpConnection&) { velkaro::testkit::eventually([&] { return release.load(); }, 20000); });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
        EXPECT_EQ(1u, client_->Connect(Url(refusing).c_str(), 1000));
        client_->stop();
        client_->CloseClientSession();
        auto t0 = std::chrono::steady_clock::now();
        client_->UnInit();
        EXPECT_LT(velkaro::testkit::msSince(t0), 3000) << "waited for an end the library never raises";
        client_ = std::make_unique<CHttpsClient>();
        ASSERT_EQ(0u, client_->Init());
    }
    release = true;
}

TEST_F(SarvoHttpsClient, CaFileVerifiesAndCheckOffAcceptsAnything) {
    auto serve = [](HttpConnection& c) {
        HttpRequest request;
        c.readRequest(&request, 2000);
    };
    TlsIdentity other = pki_->issue("other", {"localhost"}, {"127.0.0.1"}, true);
    HttpServer untrusted(serve, &other);
    SarvoTrustSetCaFile(pki_->caPem().c_str());
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    EXPECT_EQ(1u, client_->Connect(Url(untrusted).c_str(), 5000)) << "not signed by the CA";
    client_->CloseClientSession();
    HttpServer trusted(serve, first_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    EXPECT_EQ(0u, client_->Connect(Url(trusted).c_str(), 5000));
    client_->CloseClientSession();
    SarvoTrustSetCaFile(nullptr);
    SarvoTrustSetCheckOff(true);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    EXPECT_EQ(0u, client_->Connect(Url(untrusted).c_str(), 5000));
    EXPECT_EQ("", velkaro::testkit::readFile(pins_.file("pins"))) << "nothing pinned while checking is off";
}

TEST_F(SarvoHttpsClient, LimitsAndSubscriptions) {
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    std::vector<uint8_t> big(CHttpsClient::kSendBufferSize + 1, 'x');
    EXPECT_EQ(1u, client_->Send(big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(0u, client_->SubscribeEvent(8, Recorder::On, &events_));
    EXPECT_EQ(0u, client_->SubscribeEvent(0, nullptr, &events_));
    uint8_t buffer[4];
    EXPECT_EQ(-1, client_->Recv(buffer, sizeof buffer)) << "no body yet";
    EXPECT_EQ(-1, client_->Recv(nullptr, 4));
}

TEST_F(SarvoHttpsClient, RedirectKeepsTheStatusAndSendsTheBodyAgain) {
    HttpServer server(
        [](HttpConnection& c) {
            HttpRequest request;
            if (!c.readRequest(&request)) return;
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            if (!c.readRequest(&request)) return;
            c.send("HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n");
        },
        first_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get(), SarvoPeerKind::Terminal));
    ASSERT_EQ(0u, client_->Connect(Url(server).c_str(), 5000));
    ASSERT_EQ(0u, client_->Send(nullptr, 0));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return client_->GetReturnCode() == 200; }));
    ASSERT_EQ(0u, client_->Send(nullptr, 0));
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return client_->GetReturnCode() == 304; }))
        << "304 is stored like any other status";
}

}  // namespace

namespace {

// The close of the test below, made to fall between the library's delivery of an answer and the client's read of
// it: the library writes the line of each state it raises just before it raises it.
struct CloseDuringDelivery {
    static inline std::atomic<CHttpsClient*> client{nullptr};
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> closeAsked{false};
    static void OnLibraryLine(uint32_t, const char* text) {
        CHttpsClient* c = client.load();
        if (c == nullptr || std::strstr(text, "RCV_COMPLETE") == nullptr || !armed.exchange(false)) return;
        closeAsked = true;
        // The owner's close clears the client's session before it waits for this pass of the library.
        velkaro::testkit::eventually([c] { return c->GetHttpHandle() == 0; }, 10000);
    }
    // Answers raised to the owner and those of them that could not be read.
    std::atomic<int> received{0};
    std::atomic<int> unreadable{0};
    static int OnReceive(uint32_t, void* self, int) {
        auto* me = static_cast<CloseDuringDelivery*>(self);
        uint8_t body[64] = {};
        ++me->received;
        if (client.load()->Recv(body, sizeof body) < 1) ++me->unreadable;
        return 0;
    }
};

}  // namespace

// The owner closes the session (a user's cancel, on another thread) while the library delivers the session's
// answer: the answer is dropped as the closed session's, never handed on as one that cannot be read.
TEST_F(SarvoHttpsClient, AnAnswerDeliveredWhileItsSessionIsClosedIsNoFailedRead) {
    const auto server = ConnectedToOk();
    CloseDuringDelivery seen;
    ASSERT_EQ(1u, client_->SubscribeEvent(HTTP_EVENT_RECEIVE, CloseDuringDelivery::OnReceive, &seen));
    CloseDuringDelivery::client = client_.get();
    QEN_HTTP_RegisterLogFuncEx(CloseDuringDelivery::OnLibraryLine);
    const std::string url = Url(*server) + "/action.cgi?ActionID=WEB_QueryAuthResult";
    ASSERT_EQ(0u, client_->SetRequestLine("POST", url.c_str(), "HTTP/1.1"));
    ASSERT_EQ(0u, client_->InitDefaultHeader());
    CloseDuringDelivery::armed = true;
    ASSERT_EQ(0u, client_->Send(nullptr, 0));
    const bool asked = velkaro::testkit::eventually([] { return CloseDuringDelivery::closeAsked.load(); });
    if (asked) client_->CloseClientSession();
    client_->WaitForStops();
    QEN_HTTP_RegisterLogFuncEx(QEN_FN_HTTP_LOG_PRINTF_EX);
    CloseDuringDelivery::client = nullptr;
    ASSERT_TRUE(asked) << "the answer never came";
    EXPECT_EQ(0, seen.unreadable.load()) << seen.received.load() << " answer(s) handed on";
}
