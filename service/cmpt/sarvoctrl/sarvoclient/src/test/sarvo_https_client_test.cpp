// The HTTPS client object against a loopback TLS server, and the trust rule of its peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qen_http_client.h"
#include "sarvo_https_client.h"
#include "sarvo_trust.h"
#include "testkit/http_server.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using velkaro::testkit::HttpConnection;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::HttpServer;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;

TEST(SarvoTrust, PeerOfUrl) {
    const struct {
        const char* url;
        bool ok;
        const char* peer;
    } cases[] = {
        {"https://10.0.0.1:8443", true, "10.0.0.1:8443"},
        {"https://10.0.0.1:8443/action.cgi?x=1", true, "10.0.0.1:8443"},
        {"https://term.example", true, "term.example:443"},
        {"https://[fe80::1]:443/", true, "[fe80::1]:443"},
        {"https://[fe80::1]/", true, "[fe80::1]:443"},
        {"https://", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string peer;
        EXPECT_EQ(c.ok, SarvoTrustPeerOfUrl(c.url, &peer));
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
    }
    void TearDown() override { SarvoTrustSetPinFile(nullptr); }
    TempDir dir_;
};

TEST_F(SarvoTrustPins, FirstUsePinsThenOnlyThatCertificate) {
    uint8_t a[32];
    uint8_t b[32];
    std::memset(a, 0xA1, sizeof a);
    std::memset(b, 0xB2, sizeof b);
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1:443", a));
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1:443", a));
    EXPECT_EQ(SARVO_ERR_PEER_CERT, SarvoTrustCheckPeer("10.0.0.1:443", b));
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.2:443", b)) << "pinned per address";
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1:8443", b)) << "and per port";
    std::string file = velkaro::testkit::readFile(dir_.file("support/pins"));
    std::string a1;
    for (int i = 0; i < 32; ++i) a1 += "a1";
    EXPECT_NE(std::string::npos, file.find("10.0.0.1:443 " + a1 + "\n"));
    // Checking off accepts anything; a CA file leaves the check to the TLS layer.
    SarvoTrustSetCheckOff(true);
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1:443", b));
    EXPECT_FALSE(SarvoTrustPinning());
    SarvoTrustSetCheckOff(false);
    SarvoTrustSetCaFile("/some/ca.pem");
    EXPECT_FALSE(SarvoTrustPinning());
    EXPECT_EQ(0u, SarvoTrustCheckPeer("10.0.0.1:443", b));
    SarvoTrustSetCaFile("");
    EXPECT_TRUE(SarvoTrustPinning());
    EXPECT_EQ(SARVO_ERR_PEER_CERT, SarvoTrustCheckPeer("10.0.0.1:443", b));
}

TEST_F(SarvoTrustPins, UnreadablePinFileRefuses) {
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("x"), ""));
    SarvoTrustSetPinFile(dir_.file("x/pins").c_str());
    uint8_t a[32] = {};
    EXPECT_EQ(1u, SarvoTrustCheckPeer("10.0.0.1:443", a));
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
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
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
    HttpServer server(
        [](HttpConnection& c) {
            HttpRequest request;
            while (c.readRequest(&request)) c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        },
        first_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    ASSERT_EQ(0u, client_->Connect(Url(server).c_str(), 5000));
    auto sendDones = [&] {
        const auto all = events_.Get();
        return std::count(all.begin(), all.end(), static_cast<int>(QEN_HTTP_SEND_SUCCESS));
    };
    const std::string url = Url(server) + "/action.cgi?ActionID=WEB_RequestSessionID";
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

TEST_F(SarvoHttpsClient, ChangedCertificateRefusedPinnedOneAcceptedAfterRestart) {
    auto serve = [](HttpConnection& c) {
        HttpRequest request;
        c.readRequest(&request, 2000);
    };
    HttpServer first(serve, first_);
    HttpServer second(serve, second_);
    std::string firstPeer = "127.0.0.1:" + std::to_string(first.port());
    std::string secondPeer = "127.0.0.1:" + std::to_string(second.port());
    // First use pins the first server's certificate.
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    ASSERT_EQ(0u, client_->Connect(Url(first).c_str(), 5000));
    client_->CloseClientSession();
    std::string pins = velkaro::testkit::readFile(pins_.file("pins"));
    size_t line = pins.find(firstPeer + " ");
    ASSERT_NE(std::string::npos, line);
    std::string fingerprint = pins.substr(line + firstPeer.size() + 1, 64);
    // The second server's address was pinned with the first certificate: the machine there now shows another
    // one. Refused, and reported as a failed connect.
    ASSERT_TRUE(velkaro::testkit::writeFile(pins_.file("pins"), pins + secondPeer + " " + fingerprint + "\n"));
    events_.Clear();
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, client_->Connect(Url(second).c_str(), 5000));
    EXPECT_EQ(1u, client_->PeerRefused());
    EXPECT_LT(velkaro::testkit::msSince(t0), 4000) << "refused at once, not by the time-out";
    EXPECT_TRUE(events_.Has(QEN_HTTP_CONNECT_FAIL));
    EXPECT_FALSE(events_.Has(QEN_HTTP_CONNECT_SUCCESS));
    client_->CloseClientSession();
    // A restarted client (a new object, the pins read from the file) accepts the pinned certificate.
    client_->UnInit();
    client_ = std::make_unique<CHttpsClient>();
    ASSERT_EQ(0u, client_->Init());
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    EXPECT_EQ(0u, client_->Connect(Url(first).c_str(), 5000));
    EXPECT_EQ(0u, client_->PeerRefused());
    EXPECT_EQ(velkaro::testkit::readFile(pins_.file("pins")), pins + secondPeer + " " + fingerprint + "\n");
}

TEST_F(SarvoHttpsClient, CaFileVerifiesAndCheckOffAcceptsAnything) {
    auto serve = [](HttpConnection& c) {
        HttpRequest request;
        c.readRequest(&request, 2000);
    };
    TlsIdentity other = pki_->issue("other", {"localhost"}, {"127.0.0.1"}, true);
    HttpServer untrusted(serve, &other);
    SarvoTrustSetCaFile(pki_->caPem().c_str());
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    EXPECT_EQ(1u, client_->Connect(Url(untrusted).c_str(), 5000)) << "not signed by the CA";
    client_->CloseClientSession();
    HttpServer trusted(serve, first_);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    EXPECT_EQ(0u, client_->Connect(Url(trusted).c_str(), 5000));
    client_->CloseClientSession();
    SarvoTrustSetCaFile(nullptr);
    SarvoTrustSetCheckOff(true);
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    EXPECT_EQ(0u, client_->Connect(Url(untrusted).c_str(), 5000));
    EXPECT_EQ("", velkaro::testkit::readFile(pins_.file("pins"))) << "nothing pinned while checking is off";
}

TEST_F(SarvoHttpsClient, LimitsAndSubscriptions) {
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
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
    ASSERT_EQ(0u, SarvoTrustCreateSession(client_.get()));
    ASSERT_EQ(0u, client_->Connect(Url(server).c_str(), 5000));
    ASSERT_EQ(0u, client_->Send(nullptr, 0));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return client_->GetReturnCode() == 200; }));
    ASSERT_EQ(0u, client_->Send(nullptr, 0));
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return client_->GetReturnCode() == 304; }))
        << "304 is stored like any other status";
}

}  // namespace
