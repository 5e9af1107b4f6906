// The HTTPS client object's USB variant against the dongle's far side, which carries the requests over real TLS
// to a loopback HTTPS server: the exchange, the CA check the dongle does, chunked bodies both ways, the op-14
// reports (limits, order), missing and late answers, no writer, and answers outside USB mode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qen_http_client.h"
#include "sarvo_https_client.h"
#include "sarvo_usb.h"
#include "testkit/fake_dongle_tunnel.h"
#include "testkit/http_server.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using velkaro::testkit::FakeDongleTunnel;
using velkaro::testkit::HttpConnection;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::HttpServer;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;
using Message = FakeDongleTunnel::Message;

uint16_t U16(const Message& m, size_t at) { return static_cast<uint16_t>(m[at] | (m[at + 1] << 8)); }

// Events raised by the object, by id.
struct Raised {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, int>> events;  // event id, state
    static int On(uint32_t id, void* self, int state) {
        auto* r = static_cast<Raised*>(self);
        std::lock_guard<std::mutex> hold(r->mutex);
        r->events.emplace_back(id, state);
        return 0;
    }
    size_t Count(uint32_t id) {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const auto& e : events) n += e.first == id ? 1 : 0;
        return n;
    }
};

template <uint32_t Id>
int OnEvent(uint32_t, void* self, int state) {
    return Raised::On(Id, self, state);
}

class SarvoHttpsUsb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        pki_ = new TlsTestPki(dir_->path());
        identity_ = new TlsIdentity(pki_->issue("terminal", {"localhost"}, {"127.0.0.1"}));
    }
    static void TearDownTestSuite() {
        delete identity_;
        delete pki_;
        delete dir_;
    }
    void SetUp() override {
        CHttpsClient::SetHttpClientModule(1);
        RegWriteAuxCallBack(FakeDongleTunnel::HttpWriter);
        SarvoUsbSetWaitMs(1000);
        client_ = std::make_unique<CHttpsClient>();
        dongle_ = std::make_unique<FakeDongleTunnel>(
            [this](const uint8_t* msg, uint32_t len) { return client_->recvFromUsb(msg, len); });
        client_->SubscribeEvent(HTTP_EVENT_SEND_DONE, OnEvent<HTTP_EVENT_SEND_DONE>, &raised_);
        client_->SubscribeEvent(HTTP_EVENT_RECEIVE, OnEvent<HTTP_EVENT_RECEIVE>, &raised_);
        client_->SubscribeEvent(HTTP_EVENT_CONNECTED, OnEvent<HTTP_EVENT_CONNECTED>, &raised_);
        client_->SubscribeEvent(HTTP_EVENT_CONNECT_FAILED, OnEvent<HTTP_EVENT_CONNECT_FAILED>, &raised_);
    }
    void TearDown() override {
        dongle_.reset();
        client_.reset();
        RegWriteAuxCallBack(nullptr);
        CHttpsClient::SetHttpClientModule(0);
        SarvoUsbSetWaitMs(5000);
    }
    // A server answering each request with its body, or with "X-Size" bytes of 'b' when that header is given.
    static std::unique_ptr<HttpServer> EchoServer() {
        return std::make_unique<HttpServer>(
            [](HttpConnection& c) {
                HttpRequest request;
                while (c.readRequest(&request, 10000)) {
                    std::string size = request.header("X-Size");
                    std::string body = size.empty() ? request.body : std::string(std::stoul(size), 'b');
                    if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)) {
                        return;
                    }
                }
            },
            identity_);
    }
    static TempDir* dir_;
    static TlsTestPki* pki_;
    static TlsIdentity* identity_;
    Raised raised_;
    std::unique_ptr<CHttpsClient> client_;
    std::unique_ptr<FakeDongleTunnel> dongle_;
};
TempDir* SarvoHttpsUsb::dir_ = nullptr;
TlsTestPki* SarvoHttpsUsb::pki_ = nullptr;
TlsIdentity* SarvoHttpsUsb::identity_ = nullptr;

TEST_F(SarvoHttpsUsb, ExchangesRunThroughTheDongle) {
    auto server = EchoServer();
    std::string base = "https://127.0.0.1:" + std::to_string(server->port());
    ASSERT_EQ(0u, client_->Init());
    ASSERT_EQ(0u, client_->CreatClientSession(1, pki_->caPem().c_str()));
    EXPECT_EQ(1, dongle_->lastVerify()) << "the dongle verifies the terminal";
    EXPECT_EQ(pki_->caPem(), dongle_->lastCaPath());
    EXPECT_EQ(0x2001u, client_->GetHttpHandle()) << "the dongle's session handle";
    ASSERT_EQ(0u, client_->Connect(base.c_str(), 3000));
    EXPECT_EQ(1u, client_->GetConnectionStatus());
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return raised_.Count(HTTP_EVENT_CONNECTED) == 1; }));
    size_t received = 0;
    for (size_t size : {999u, 2500u, 4096u, 0u}) {
        SCOPED_TRACE(size);
        std::string url = base + "/action.cgi?ActionID=WEB_Echo";
        ASSERT_EQ(0u, client_->SetRequestLine("POST", url.c_str(), "HTTP/1.1"));
        ASSERT_EQ(0u, client_->InitDefaultHeader());
        ASSERT_EQ(0u, client_->SetHeader("SessionID", "S0123"));
        std::vector<uint8_t> body(size);
        for (size_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>('a' + i % 26);
        ASSERT_EQ(0u, client_->Send(body.data(), static_cast<uint32_t>(size)));
        ++received;
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return raised_.Count(HTTP_EVENT_RECEIVE) == received; }));
        EXPECT_EQ(received, raised_.Count(HTTP_EVENT_SEND_DONE));
        std::vector<uint8_t> answer(4096);
        int32_t n = client_->Recv(answer.data(), 4096);
        if (size == 0) {
            EXPECT_EQ(-1, n) << "an empty answer leaves no earlier body behind";
        } else {
            ASSERT_EQ(static_cast<int32_t>(size), n);
            answer.resize(size);
            EXPECT_EQ(body, answer);
        }
        EXPECT_EQ(static_cast<uint32_t>(QEN_HTTP_RCV_COMPLETE), client_->GetLastHttpStatus());
    }
    auto requests = server->requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("/action.cgi?ActionID=WEB_Echo", requests[0].target);
    EXPECT_EQ("VELKARO", requests[0].header("TermType"));
    EXPECT_EQ("XMLHttpRequest", requests[0].header("X-Requested-With"));
    EXPECT_EQ("S0123", requests[0].header("SessionID"));
    EXPECT_EQ(1, server->connections()) << "one kept-alive connection";
    // A body above 4,096 bytes is not taken.
    ASSERT_EQ(0u, client_->SetHeader("X-Size", "4097"));
    ASSERT_EQ(0u, client_->Send(nullptr, 0));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return dongle_->refused() >= 1; }));
    EXPECT_EQ(received, raised_.Count(HTTP_EVENT_RECEIVE));
    EXPECT_EQ(0u, client_->DisConnect());
    EXPECT_EQ(0u, client_->GetConnectionStatus());
    EXPECT_EQ(0u, client_->CloseClientSession());
    EXPECT_EQ(0u, client_->GetHttpHandle());
}

TEST_F(SarvoHttpsUsb, ACertificateOfAnotherCaFailsTheConnect) {
    auto server = EchoServer();
    std::string base = "https://127.0.0.1:" + std::to_string(server->port());
    ASSERT_EQ(0u, client_->Init());
    ASSERT_EQ(0u, client_->CreatClientSession(1, pki_->otherCaPem().c_str()));
    EXPECT_EQ(1u, client_->Connect(base.c_str(), 3000));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return raised_.Count(HTTP_EVENT_CONNECT_FAILED) == 1; }));
    // The dongle's failure event may land after the answer: the status is then 2 (failed) rather than 0, never 1.
    EXPECT_NE(1u, client_->GetConnectionStatus());
    EXPECT_EQ(0u, raised_.Count(HTTP_EVENT_CONNECTED));
    // Without a CA file the dongle is asked for no check (and the path is not sent).
    ASSERT_EQ(0u, client_->CreatClientSession(0, nullptr));
    EXPECT_EQ(0, dongle_->lastVerify());
    EXPECT_EQ("", dongle_->lastCaPath());
    EXPECT_EQ(0u, client_->Connect(base.c_str(), 3000));
}

TEST_F(SarvoHttpsUsb, SendIsCutIntoChunksOfAThousandBytes) {
    const struct {
        uint32_t length;
        uint16_t count;
        uint16_t last;
    } cases[] = {{0, 0, 0}, {999, 0, 999}, {1000, 1, 0}, {2000, 2, 0}, {2500, 2, 500}, {4096, 4, 96}, {4097, 4, 97}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        dongle_->clearWritten();
        std::vector<uint8_t> body(c.length);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 3 + 1);
        ASSERT_EQ(0u, client_->Send(body.data(), c.length));
        auto sent = dongle_->written(FakeDongleTunnel::kHttp);
        ASSERT_EQ(static_cast<size_t>(c.count) + 1, sent.size());
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(13, U16(sent[i], 2));
            EXPECT_EQ(c.count, U16(sent[i], 4));
            EXPECT_EQ(i, U16(sent[i], 6));
            EXPECT_EQ(c.last, U16(sent[i], 8));
            size_t len = i < c.count ? 1000 : c.last;
            joined.insert(joined.end(), sent[i].begin() + 24, sent[i].begin() + 24 + static_cast<long>(len));
        }
        EXPECT_EQ(body, joined);
    }
    dongle_->clearWritten();
    std::vector<uint8_t> big(1048577, 7);
    EXPECT_EQ(1u, client_->Send(big.data(), 1048577));
    EXPECT_TRUE(dongle_->written(FakeDongleTunnel::kHttp).empty()) << "nothing of an over-long body is sent";
    EXPECT_EQ(0u, client_->Send(big.data(), 1048576));
    EXPECT_EQ(1049u, dongle_->written(FakeDongleTunnel::kHttp).size());
}

TEST_F(SarvoHttpsUsb, ReportsOfTheDongle) {
    ASSERT_EQ(0u, client_->Init());
    ASSERT_EQ(0u, client_->CreatClientSession(0, nullptr));
    std::vector<uint8_t> data(1000, 0x61);
    auto report = [&](uint16_t count, uint16_t index, uint16_t last) {
        return FakeDongleTunnel::httpReport(0x2001, QEN_HTTP_RCV_COMPLETE, count, index, last, data.data(), 1000);
    };
    const struct {
        const char* name;
        std::vector<Message> messages;
        size_t events;     // receive events raised
        int refused;       // messages refused
        int32_t received;  // Recv's count afterwards (-1 when none is expected to be read)
    } cases[] = {
        {"4,097 bytes", {report(4, 0, 97), report(4, 4, 97)}, 0, 2, -1},
        {"count 5", {report(5, 0, 0)}, 0, 1, -1},
        {"last of 1000", {report(0, 0, 1000)}, 0, 1, -1},
        {"index above count", {report(1, 2, 10)}, 0, 1, -1},
        {"out of order", {report(1, 1, 10), report(1, 0, 10)}, 0, 1, -1},
        {"4,096 bytes", {report(4, 0, 96), report(4, 1, 96), report(4, 2, 96), report(4, 3, 96), report(4, 4, 96)},
         1, 0, 4096},
        {"duplicated last chunk", {report(1, 0, 10), report(1, 1, 10), report(1, 1, 10)}, 1, 1, 1010},
        {"counts change", {report(2, 0, 10), report(2, 1, 20)}, 0, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = raised_.Count(HTTP_EVENT_RECEIVE);
        int refusedBefore = dongle_->refused();
        for (const auto& m : c.messages) dongle_->inject(m);
        ASSERT_TRUE(velkaro::testkit::eventually([&] {
            return dongle_->refused() - refusedBefore >= c.refused && raised_.Count(HTTP_EVENT_RECEIVE) - before >= c.events;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(c.refused, dongle_->refused() - refusedBefore);
        EXPECT_EQ(c.events, raised_.Count(HTTP_EVENT_RECEIVE) - before);
        if (c.received > 0) {
            std::vector<uint8_t> out(4096);
            EXPECT_EQ(c.received, client_->Recv(out.data(), 4096));
            EXPECT_EQ(0x61, out[static_cast<size_t>(c.received) - 1]);
        }
    }
    // States without data.
    dongle_->inject(FakeDongleTunnel::httpReport(0x2001, QEN_HTTP_SEND_SUCCESS, 0, 0, 0));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return raised_.Count(HTTP_EVENT_SEND_DONE) == 1; }));
    // Answers nobody waits for, and operations the dongle does not answer.
    int refused = dongle_->refused();
    dongle_->inject(FakeDongleTunnel::httpAnswer(1, 0));
    dongle_->inject(FakeDongleTunnel::httpAnswer(6, 0));
    for (uint16_t op : {2, 5, 8, 10, 12, 15, 0xFFFF}) dongle_->inject(FakeDongleTunnel::httpAnswer(op, 0));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return dongle_->refused() == refused + 9; }));
    // Outside USB mode nothing is taken.
    Message wrongLength = FakeDongleTunnel::httpAnswer(1, 0);
    EXPECT_EQ(1u, client_->recvFromUsb(wrongLength.data(), 1000));
    EXPECT_EQ(1u, client_->recvFromUsb(nullptr, 1024));
    wrongLength[0] = 0xD2;  // 2002
    EXPECT_EQ(1u, client_->recvFromUsb(wrongLength.data(), 1024));
    CHttpsClient::SetHttpClientModule(0);
    Message state = FakeDongleTunnel::httpReport(0x2001, QEN_HTTP_SEND_SUCCESS, 0, 0, 0);
    EXPECT_EQ(1u, client_->recvFromUsb(state.data(), 1024));
    CHttpsClient::SetHttpClientModule(1);
}

TEST_F(SarvoHttpsUsb, MissingAndLateAnswers) {
    // No writer: every operation fails at once.
    RegWriteAuxCallBack(nullptr);
    SarvoUsbSetWaitMs(5000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, client_->Init());
    EXPECT_EQ(1u, client_->CreatClientSession(0, nullptr));
    EXPECT_EQ(1u, client_->Connect("https://127.0.0.1:1", 100));
    EXPECT_EQ(1u, client_->SetRequestLine("GET", "/", "HTTP/1.1"));
    EXPECT_EQ(1u, client_->SetHeader("a", "b"));
    EXPECT_EQ(1u, client_->Send(nullptr, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    RegWriteAuxCallBack(FakeDongleTunnel::HttpWriter);
    SarvoUsbSetWaitMs(300);
    // Lengths the message cannot carry.
    std::string longText(1001, 'x');
    EXPECT_EQ(1u, client_->Connect(longText.c_str(), 100));
    EXPECT_EQ(1u, client_->Connect(nullptr, 100));
    EXPECT_EQ(1u, client_->CreatCtlHandle(1, longText.c_str()));
    EXPECT_EQ(1u, client_->SetRequestLine("GET", longText.c_str(), ""));
    EXPECT_EQ(1u, client_->SetHeader(longText.c_str(), ""));
    EXPECT_EQ(1u, client_->SetHeader(nullptr, "v"));
    EXPECT_TRUE(dongle_->written(FakeDongleTunnel::kHttp).empty());
    // No answer to the connect: a failure after the time-out and one more second.
    dongle_->dropAnswers(FakeDongleTunnel::kHttp, 6);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, client_->Connect("https://127.0.0.1:1", 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // A late answer is refused and the next request gets its own.
    dongle_->delayAnswers(FakeDongleTunnel::kHttp, 3, 600);
    int refused = dongle_->refused();
    EXPECT_EQ(1u, client_->CreatCtlHandle(0, nullptr));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return dongle_->refused() == refused + 1; }));
    EXPECT_EQ(0u, client_->CreatCtlHandle(0, nullptr));
    // A refused init gives the dongle's code.
    dongle_->scriptAnswer(FakeDongleTunnel::kHttp, 1, {FakeDongleTunnel::httpAnswer(1, 9)});
    EXPECT_EQ(9u, client_->Init());
    EXPECT_EQ(0u, client_->SubscribeEvent(8, OnEvent<8>, &raised_));
    EXPECT_EQ(0u, client_->SubscribeEvent(1, nullptr, &raised_));
}

}  // namespace
