// The audio process's link against a main process on loopback: connect and 35002, heartbeats and their loss,
// frames split and merged by TCP, wrong magic, operation records of the wrong length, and the refusals of a build
// without an audio channel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "sarvo_audio.h"
#include "sarvo_test_support.h"

namespace {

using sarvotest::Event;
using sarvotest::Events;

// The main process's side: listens on 127.0.0.1, takes one link, reads its frames and sends raw bytes.
class FakeMainProcess {
public:
    FakeMainProcess() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_, 4);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~FakeMainProcess() {
        if (conn_ >= 0) close(conn_);
        close(listen_);
    }
    uint16_t Port() const { return port_; }
    bool Accept(int ms = 5000) {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return false;
        conn_ = accept(listen_, nullptr, nullptr);
        return conn_ >= 0;
    }
    void Send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Reads the next frame from the client: id and payload; false after ms or on a broken stream.
    bool Next(uint16_t* id, std::vector<uint8_t>* payload, int ms = 5000) {
        uint8_t head[12];
        if (!ReadExact(head, sizeof head, ms) || std::memcmp(head, "dddd", 4) != 0) return false;
        *id = static_cast<uint16_t>(head[4] << 8 | head[5]);
        uint32_t len = static_cast<uint32_t>(head[8]) << 24 | head[9] << 16 | head[10] << 8 | head[11];
        payload->assign(len, 0);
        return len == 0 || ReadExact(payload->data(), len, ms);
    }
    // Reads frames until one of that id arrives.
    bool Expect(uint16_t want, std::vector<uint8_t>* payload = nullptr, int ms = 5000) {
        std::vector<uint8_t> p;
        uint16_t id = 0;
        while (Next(&id, &p, ms)) {
            if (id == want) {
                if (payload != nullptr) *payload = p;
                return true;
            }
        }
        return false;
    }
    void CloseLink() {
        close(conn_);
        conn_ = -1;
    }

private:
    bool ReadExact(uint8_t* p, size_t n, int ms) {
        while (n != 0) {
            pollfd pf{conn_, POLLIN, 0};
            if (poll(&pf, 1, ms) != 1) return false;
            ssize_t got = recv(conn_, p, n, 0);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    int listen_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
};

std::vector<uint8_t> Command(uint16_t id, uint32_t v1, uint32_t v2 = 0) {
    std::vector<uint8_t> f = {'c', 'c', 'c', 'c', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0};
    for (uint32_t v : {v1, v2}) {
        uint32_t be = htonl(v);
        const auto* p = reinterpret_cast<const uint8_t*>(&be);
        f.insert(f.end(), p, p + 4);
    }
    return f;
}

std::vector<uint8_t> Data(uint16_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {'d', 'd', 'd', 'd', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0};
    uint32_t be = htonl(static_cast<uint32_t>(payload.size()));
    const auto* p = reinterpret_cast<const uint8_t*>(&be);
    f.insert(f.end(), p, p + 4);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

class AudioProcessLinkTest : public sarvotest::ClientTest {
protected:
    void SetUp() override {
        moduleType_ = 1;
        SarvoAudioSetHeartbeatPeriod(200);
        sarvotest::ClientTest::SetUp();
    }
    void TearDown() override {
        sarvotest::ClientTest::TearDown();
        SarvoAudioSetHeartbeatPeriod(0);
    }
    void Connect() {
        tagSARVO_S_CONNECT_INFO info{};
        std::snprintf(info.primary_dev_addr, sizeof info.primary_dev_addr, "127.0.0.1");
        info.primary_ctrl_port = main_.Port();
        std::snprintf(info.secondary_addr.dev_addr, sizeof info.secondary_addr.dev_addr, "127.0.0.1");
        info.secondary_addr.data_port = 40000;
        ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_main_process(&info));
        ASSERT_TRUE(main_.Accept());
        ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CONNECT));
    }
    FakeMainProcess main_;
};

TEST_F(AudioProcessLinkTest, ConnectsAndAnsweredHeartbeatsKeepItAlive) {
    Connect();
    // Answered heartbeats: ten periods pass without a loss of the link.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
        main_.Send(Command(SARVO_TCP_SRV2CLT_ICP_HEART, 0));
    }
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
}

TEST_F(AudioProcessLinkTest, ThreeMissedHeartbeatsEndTheLink) {
    Connect();
    // Two missed, then an answer resets the count.
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
    main_.Send(Command(SARVO_TCP_SRV2CLT_ICP_HEART, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS, 1, 5000));
    Event e = Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0];
    EXPECT_EQ(7u, e.param1);
    // The link is closed by the main thread: the main process sees the end of the stream.
    uint16_t id = 0;
    std::vector<uint8_t> p;
    while (main_.Next(&id, &p, 3000)) {
    }
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).size());
}

TEST_F(AudioProcessLinkTest, SplitMergedAndBrokenFrames) {
    Connect();
    std::vector<uint8_t> rec(SARVO_ICP_CHANNEL_OP_LEN, 0);
    rec[0] = 1;
    rec[4] = 50;
    auto gain = Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_OP, rec);
    auto session = Command(SARVO_TCP_SRV2CLT_ICP_CONNECT_RESULT, 77);
    // Merged: the session request and a gain operation in one send; then a gain split byte by byte.
    std::vector<uint8_t> merged = session;
    merged.insert(merged.end(), gain.begin(), gain.end());
    main_.Send(merged);
    std::vector<uint8_t> answer;
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT, &answer));
    ASSERT_EQ(16u, answer.size());
    uint32_t sub, result;
    std::memcpy(&sub, answer.data(), 4);
    std::memcpy(&result, answer.data() + 4, 4);
    EXPECT_EQ(77u, sub);
    EXPECT_EQ(1u, result);  // no audio channel in this build: refused, the record unchanged
    EXPECT_EQ(0, std::memcmp(rec.data(), answer.data() + 8, rec.size()));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_LISTEN_LOCAL_AUDIO));
    Event listen = Events::Get().Of(SARVO_E_C_LISTEN_LOCAL_AUDIO)[0];
    EXPECT_EQ(1u, listen.param1);
    EXPECT_EQ(77u, listen.param2);
    for (uint8_t b : gain) {
        main_.Send({b});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT));
    // Wrong lengths get no answer; a wrong magic drops what is pending; the link goes on after it.
    std::vector<uint8_t> shortDev(SARVO_ICP_DEVICE_OP_LEN - 1, 0);
    main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP, shortDev));
    main_.Send({'x', 'x', 'x', 'x', 0, 0, 0, 0, 0, 0, 0, 0});
    // What arrives in the same receive as the broken frame goes with it: the next frame comes after it was read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<uint8_t> dev(SARVO_ICP_DEVICE_OP_LEN, 0);
    dev[4] = 'm';
    main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP, dev));
    uint16_t id = 0;
    std::vector<uint8_t> p;
    bool sawDevice = false;
    while (!sawDevice && main_.Next(&id, &p, 3000)) {
        if (id == SARVO_TCP_CLT2SRV_ICP_DEVICE_OP_RESULT) {
            sawDevice = true;
            ASSERT_EQ(8u + SARVO_ICP_DEVICE_OP_LEN, p.size());
            EXPECT_EQ(0, std::memcmp(dev.data(), p.data() + 8, dev.size()));
        }
    }
    EXPECT_TRUE(sawDevice);
    // Exactly one device answer: the short record got none.
    while (main_.Next(&id, &p, 500)) EXPECT_NE(SARVO_TCP_CLT2SRV_ICP_DEVICE_OP_RESULT, id);
}

TEST_F(AudioProcessLinkTest, DisconnectAndConnectAgain) {
    Connect();
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_MAIN_THREAD_CLOSE_CONNECT, 0, 0, nullptr, 0));
    uint16_t id = 0;
    std::vector<uint8_t> p;
    while (main_.Next(&id, &p, 3000)) {
    }
    main_.CloseLink();
    Connect();
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
}

TEST_F(AudioProcessLinkTest, RefusedAddressesReportEvent17) {
    struct Case {
        const char* addr;
        uint32_t port;
    } cases[] = {{"main.example", 5000}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"127.0.0.1", 1}};
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        tagSARVO_S_CONNECT_INFO info{};
        std::snprintf(info.primary_dev_addr, sizeof info.primary_dev_addr, "%s", c.addr);
        info.primary_ctrl_port = c.port;
        ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_main_process(&info));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_LISTEN_LOCAL_AUDIO, ++n, 8000));
        EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_LISTEN_LOCAL_AUDIO).back().param1);
    }
}

TEST(AudioProcessLinkSend, NoSocketIsAFailure) {
    EXPECT_EQ(SARVO_ERR, sarvoCltCtrlSendTcpMsg(SARVO_TCP_CLT2SRV_ICP_HEART, -1, 0, nullptr));
    EXPECT_EQ(SARVO_ERR, sarvoCltCtrlSendTcpMsg(SARVO_TCP_CLT2SRV_ICP_HEART, 0, 0, nullptr));
}

}  // namespace
