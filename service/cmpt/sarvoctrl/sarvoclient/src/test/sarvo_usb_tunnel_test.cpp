// The socket tunnel through the dongle against the dongle's far side: chunked sends, received data reassembled
// from chunks over a real TCP connection, bad chunks, missing and late answers, one waiter at a time, answers
// outside USB mode, and the address record in the dongle's layout.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_test_support.h"
#include "sarvo_usb.h"
#include "sarvoclient/kelto_sarvo_client.h"
#include "sarvoclient/sarvo_usb_tunnel.h"
#include "testkit/fake_dongle_tunnel.h"
#include "testkit/timing.h"

namespace {

using velkaro::testkit::FakeDongleTunnel;
using Message = FakeDongleTunnel::Message;

uint32_t Deliver(const uint8_t* msg, uint32_t len) {
    return kelto_sarvo_usb_send_to_kelto(reinterpret_cast<const tagSARVO_USB_MSG*>(msg), len);
}

int32_t Field(const Message& m, int index) {
    int32_t v = 0;
    std::memcpy(&v, m.data() + 4 + 4 * index, 4);
    return v;
}
uint16_t Op(const Message& m) { return static_cast<uint16_t>(m[2] | (m[3] << 8)); }

// A loopback listener standing for the terminal's control port.
class Listener {
public:
    Listener() { fd_ = sarvotest::BindLoopback(SOCK_STREAM, &port_); }
    ~Listener() {
        if (peer_ >= 0) close(peer_);
        close(fd_);
    }
    uint16_t port() const { return port_; }
    int accept() {
        peer_ = ::accept(fd_, nullptr, nullptr);
        return peer_;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

class SarvoUsbTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        SetVelkaroModule(1);
        UsbRegisterWriteToAuxCB(FakeDongleTunnel::SocketWriter);
        SarvoUsbSetWaitMs(1000);
    }
    void TearDown() override {
        UsbRegisterWriteToAuxCB(nullptr);
        SetVelkaroModule(0);
        SarvoCtrlSetTerminal(nullptr);
        SarvoUsbSetWaitMs(5000);
    }
    // A dongle socket connected to the listener, as the control channel opens it.
    int Open(Listener& listener) {
        tagSARVO_S_ADDR_INFO addr{};
        addr.family = AF_INET;
        std::snprintf(addr.acAddr, sizeof addr.acAddr, "127.0.0.1");
        std::snprintf(addr.acUrlAddr, sizeof addr.acUrlAddr, "127.0.0.1");
        addr.stAddr4.sin_family = AF_INET;
        addr.stAddr4.sin_port = htons(listener.port());
        addr.stAddr4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SarvoCtrlSetTerminal(&addr);
        int sock = USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(sock, 0);
        int on = 1;
        EXPECT_EQ(0, USB_ZORP_IoctlSocket(sock, FIONBIO, &on));
        EXPECT_EQ(0, USB_ZORP_Connect(sock, &addr.stAddr4, sizeof addr.stAddr4));
        EXPECT_EQ(0, WaitSocketWriteableForVelkaroKey(sock));
        return sock;
    }
    FakeDongleTunnel dongle_{Deliver};
};

TEST_F(SarvoUsbTunnel, SendIsCutIntoChunksOfAThousandBytes) {
    const struct {
        uint32_t length;
        int32_t count;
        int32_t last;
    } cases[] = {{0, 0, 0}, {999, 0, 999}, {1000, 1, 0}, {2000, 2, 0}, {2500, 2, 500}, {4096, 4, 96}, {4097, 4, 97}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        dongle_.clearWritten();
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
        const uint8_t none = 0;
        ASSERT_EQ(0, USB_ZORP_Send(42, c.length != 0 ? data.data() : &none, c.length, 0x40));
        auto sent = dongle_.written(FakeDongleTunnel::kTcp);
        ASSERT_EQ(static_cast<size_t>(c.count + 1), sent.size());
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(6, Op(sent[i]));
            EXPECT_EQ(42, Field(sent[i], 0));
            EXPECT_EQ(c.count, Field(sent[i], 1));
            EXPECT_EQ(static_cast<int32_t>(i), Field(sent[i], 2));
            EXPECT_EQ(0x40, Field(sent[i], 3));
            EXPECT_EQ(c.last, Field(sent[i], 4));
            size_t len = static_cast<int32_t>(i) < c.count ? 1000 : static_cast<size_t>(c.last);
            joined.insert(joined.end(), sent[i].begin() + 24, sent[i].begin() + 24 + len);
            // Nothing after the chunk's bytes.
            for (size_t k = 24 + len; k < 1024; ++k) ASSERT_EQ(0, sent[i][k]);
        }
        EXPECT_EQ(data, joined);
    }
    EXPECT_EQ(1, USB_ZORP_Send(42, nullptr, 10, 0)) << "null data";
}

TEST_F(SarvoUsbTunnel, ReceivedDataIsReassembledFromChunks) {
    Listener listener;
    int sock = Open(listener);
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(0, USB_TCP_RECVDATA(sock, std::vector<uint8_t>(4096).data(), 4096)) << "nothing sent yet";
    for (size_t size : {1u, 999u, 1000u, 2100u, 4096u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + size);
        ASSERT_EQ(static_cast<ssize_t>(size), send(peer, data.data(), size, 0));
        // The buffer is followed by guard bytes that must stay untouched.
        std::vector<uint8_t> received;
        ASSERT_TRUE(velkaro::testkit::eventually([&] {
            std::vector<uint8_t> buffer(4096 + 64, 0xA5);
            int got = USB_TCP_RECVDATA(sock, buffer.data(), 4096);
            EXPECT_GE(got, 0);
            for (size_t k = 4096; k < buffer.size(); ++k) EXPECT_EQ(0xA5, buffer[k]);
            if (got > 0) received.insert(received.end(), buffer.begin(), buffer.begin() + got);
            return received.size() >= size || got < 0;
        }));
        EXPECT_EQ(data, received);
    }
    // Data sent through the tunnel reaches the peer whole.
    std::vector<uint8_t> out(2500, 0x3C);
    ASSERT_EQ(0, USB_ZORP_Send(sock, out.data(), static_cast<uint32_t>(out.size()), 0));
    std::vector<uint8_t> in;
    while (in.size() < out.size()) {
        uint8_t buf[4096];
        ssize_t n = recv(peer, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        in.insert(in.end(), buf, buf + n);
    }
    EXPECT_EQ(out, in);
    // The peer closes: the receive fails, the dongle tells its error.
    close(peer);
    int got = 0;
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        uint8_t buf[4096];
        got = USB_TCP_RECVDATA(sock, buf, sizeof buf);
        return got != 0;
    }));
    EXPECT_LT(got, 0);
    EXPECT_NE(0, USB_ZORP_GetLastSocketErr());
    EXPECT_EQ(0, USB_ZORP_CloseSocket(sock));
    EXPECT_EQ(0, dongle_.openSockets());
    EXPECT_EQ(1, USB_ZORP_CloseSocket(sock)) << "the dongle refuses an unknown socket";
}

TEST_F(SarvoUsbTunnel, BadChunksFailTheReceiveAndWriteNothingOutside) {
    std::vector<uint8_t> bytes(1000, 0x5A);
    auto chunk = [&](int32_t total, int32_t count, int32_t index, int32_t last) {
        return FakeDongleTunnel::tcpRecvChunk(total, count, index, last, bytes.data(), bytes.size());
    };
    const struct {
        const char* name;
        std::vector<Message> answer;
        int result;
        int refused;  // messages the client refused
    } cases[] = {
        {"total -1", {chunk(-1, 0, 0, 0)}, -1, 0},
        {"total -7", {chunk(-7, 0, 0, 0)}, -7, 0},
        {"total 0", {chunk(0, 0, 0, 0)}, 0, 0},
        {"total 4097", {chunk(4097, 4, 4, 97)}, -1, 1},
        {"count 5", {chunk(4000, 5, 0, 0)}, -1, 1},
        {"counts not the total", {chunk(1500, 2, 0, 100)}, -1, 1},
        {"last of 1000", {chunk(1000, 0, 0, 1000)}, -1, 1},
        {"index above count", {chunk(2100, 2, 3, 100)}, -1, 1},
        {"negative index", {chunk(2100, 2, -1, 100)}, -1, 1},
        {"out of order", {chunk(2100, 2, 1, 100), chunk(2100, 2, 0, 100)}, -1, 2},
        {"total changes", {chunk(2100, 2, 0, 100), chunk(2200, 2, 1, 200)}, -1, 1},
        {"duplicated last chunk", {chunk(1100, 1, 0, 100), chunk(1100, 1, 1, 100), chunk(1100, 1, 1, 100)}, 1100, 1},
        {"whole 4096", {chunk(4096, 4, 0, 96), chunk(4096, 4, 1, 96), chunk(4096, 4, 2, 96), chunk(4096, 4, 3, 96),
                        chunk(4096, 4, 4, 96)}, 4096, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int refusedBefore = dongle_.refused();
        dongle_.scriptAnswer(FakeDongleTunnel::kTcp, 7, c.answer);
        std::vector<uint8_t> buffer(4096 + 64, 0xA5);
        EXPECT_EQ(c.result, USB_TCP_RECVDATA(7, buffer.data(), 4096));
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return dongle_.refused() - refusedBefore >= c.refused; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(c.refused, dongle_.refused() - refusedBefore);
        for (size_t k = 4096; k < buffer.size(); ++k) ASSERT_EQ(0xA5, buffer[k]);
        if (c.result > 0) {
            EXPECT_EQ(0x5A, buffer[static_cast<size_t>(c.result) - 1]);
        }
    }
    // More data than the caller's buffer holds is a failure, not an overrun.
    dongle_.scriptAnswer(FakeDongleTunnel::kTcp, 7, {chunk(1100, 1, 0, 100), chunk(1100, 1, 1, 100)});
    std::vector<uint8_t> small(1000 + 16, 0xA5);
    EXPECT_EQ(-1, USB_TCP_RECVDATA(7, small.data(), 1000));
    for (size_t k = 1000; k < small.size(); ++k) ASSERT_EQ(0xA5, small[k]);
    EXPECT_EQ(-1, USB_TCP_RECVDATA(7, nullptr, 10));
    EXPECT_EQ(-1, USB_TCP_RECVDATA(7, small.data(), 4097));
}

TEST_F(SarvoUsbTunnel, WithoutAWriterEveryRequestFailsAtOnce) {
    UsbRegisterWriteToAuxCB(nullptr);
    SarvoUsbSetWaitMs(5000);
    auto start = std::chrono::steady_clock::now();
    uint8_t buf[16];
    int on = 1;
    EXPECT_EQ(-1, USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(1, USB_ZORP_IoctlSocket(3, FIONBIO, &on));
    EXPECT_EQ(1, USB_ZORP_Connect(3, buf, sizeof buf));
    EXPECT_EQ(1, USB_ZORP_CloseSocket(3));
    EXPECT_EQ(-1, USB_ZORP_GetLastSocketErr());
    EXPECT_EQ(-1, USB_TCP_RECVDATA(3, buf, sizeof buf));
    EXPECT_EQ(1, WaitSocketWriteableForVelkaroKey(3));
    EXPECT_EQ(1, USB_ZORP_Send(3, buf, sizeof buf, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "no wait without a writer";
    EXPECT_TRUE(dongle_.written(FakeDongleTunnel::kTcp).empty());
    // A writer that fails.
    UsbRegisterWriteToAuxCB(FakeDongleTunnel::SocketWriter);
    dongle_.failWrites(FakeDongleTunnel::kTcp, 2);
    EXPECT_EQ(-1, USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0));
    std::vector<uint8_t> data(2500, 1);
    EXPECT_EQ(1, USB_ZORP_Send(3, data.data(), 2500, 0)) << "the first chunk's write failed: nothing more";
    EXPECT_TRUE(dongle_.written(FakeDongleTunnel::kTcp).empty());
}

TEST_F(SarvoUsbTunnel, MissingAndLateAnswersAreFailuresAndNeverTakenForTheNextRequest) {
    SarvoUsbSetWaitMs(300);
    dongle_.dropAnswers(FakeDongleTunnel::kTcp, 1);
    EXPECT_EQ(-1, USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0)) << "no answer is a failure";
    // A late answer: the request gives up, the answer arrives later and is refused.
    dongle_.scriptAnswer(FakeDongleTunnel::kTcp, 3, {});  // swallowed: no answer at all
    EXPECT_EQ(-1, USB_ZORP_GetLastSocketErr());
    dongle_.delayAnswers(FakeDongleTunnel::kTcp, 1, 600);
    int refused = dongle_.refused();
    EXPECT_EQ(-1, USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return dongle_.refused() == refused + 1; }));
    // The next request gets its own answer.
    int sock = USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(sock, 100);
    EXPECT_EQ(0, USB_ZORP_CloseSocket(sock));
    // The dongle opened the sockets of the unanswered and the late request too: closed by their ids.
    EXPECT_EQ(0, USB_ZORP_CloseSocket(sock - 1));
    EXPECT_EQ(0, USB_ZORP_CloseSocket(sock - 2));
    EXPECT_EQ(0, dongle_.openSockets());
}

TEST_F(SarvoUsbTunnel, OneRequestWaitsAtATime) {
    SarvoUsbSetWaitMs(400);
    dongle_.delayAnswers(FakeDongleTunnel::kTcp, 1, 200, 4);
    std::vector<int> socks(4, -2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] { socks[static_cast<size_t>(i)] = USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0); });
    }
    for (auto& t : threads) t.join();
    for (int s : socks) EXPECT_GE(s, 100) << "each waited its turn and got its own answer";
    std::sort(socks.begin(), socks.end());
    EXPECT_EQ(socks.end(), std::adjacent_find(socks.begin(), socks.end()));
    for (int s : socks) EXPECT_EQ(0, USB_ZORP_CloseSocket(s));
    // A waiter whose answer never comes: the others give up after a bounded wait, none spins forever.
    dongle_.dropAnswers(FakeDongleTunnel::kTcp, 8, 3);
    auto start = std::chrono::steady_clock::now();
    threads.clear();
    std::atomic<int> failures{0};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] { failures += WaitSocketWriteableForVelkaroKey(1) == 1 ? 1 : 0; });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(3, failures.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SarvoUsbTunnel, RefusedMessages) {
    Message answer = FakeDongleTunnel::tcpAnswer(1, 5);
    EXPECT_EQ(1u, usbTcpRecv(nullptr, 1024));
    EXPECT_EQ(1u, usbTcpRecv(answer.data(), 1023)) << "wrong length";
    Message http = answer;
    http[0] = 0xD1;  // 2001
    EXPECT_EQ(1u, usbTcpRecv(http.data(), 1024)) << "wrong type";
    EXPECT_EQ(1u, usbTcpRecv(answer.data(), 1024)) << "nobody waits";
    for (uint16_t op : {0, 9, 14, 0xFFFF}) {
        SCOPED_TRACE(op);
        Message unknown = FakeDongleTunnel::tcpAnswer(op, 0);
        EXPECT_EQ(1u, usbTcpRecv(unknown.data(), 1024));
    }
    // Outside USB mode an answer changes no slot: the armed request still gets the dongle's answer.
    SarvoUsbTcpArm(1);
    SetVelkaroModule(0);
    EXPECT_EQ(1u, usbTcpRecv(answer.data(), 1024));
    SetVelkaroModule(1);
    int sock = USB_ZORP_Socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(sock, 100);
    EXPECT_EQ(0, USB_ZORP_CloseSocket(sock));
    EXPECT_EQ(1u, kelto_sarvo_usb_send_to_kelto(nullptr, 1024));
}

TEST_F(SarvoUsbTunnel, RequestsSpeakTheDonglesNumbers) {
    int on = 1;
    int sock = USB_ZORP_Socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(sock, 100);
    EXPECT_EQ(0, USB_ZORP_IoctlSocket(sock, FIONBIO, &on));
    EXPECT_EQ(1, USB_ZORP_IoctlSocket(sock, 0x5421 + 1, &on)) << "another command is sent as it is, and refused";
    EXPECT_EQ(0, USB_ZORP_CloseSocket(sock));
    auto sent = dongle_.written(FakeDongleTunnel::kTcp);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(30, Field(sent[0], 0)) << "AF_INET6 as the dongle knows it";
    EXPECT_EQ(SOCK_STREAM, Field(sent[0], 1));
    EXPECT_EQ(sock, Field(sent[1], 0));
    EXPECT_EQ(static_cast<int32_t>(0x8004667E), Field(sent[1], 1));
    EXPECT_EQ(1, Field(sent[1], 2));

    tagSARVO_S_ADDR_INFO v6{};
    v6.family = AF_INET6;
    std::snprintf(v6.acAddr, sizeof v6.acAddr, "fe80::1");
    std::snprintf(v6.acUrlAddr, sizeof v6.acUrlAddr, "[fe80::1]");
    v6.stAddr6.sin6_family = AF_INET6;
    v6.stAddr6.sin6_port = htons(9003);
    inet_pton(AF_INET6, "fe80::1", &v6.stAddr6.sin6_addr);
    v6.stAddr6.sin6_scope_id = 2;
    uint8_t record[SARVO_USB_ADDR_RECORD_LEN];
    SarvoUsbAddrRecord(v6, record);
    EXPECT_EQ(30, record[0]);
    EXPECT_STREQ("fe80::1", reinterpret_cast<const char*>(record + 4));
    EXPECT_STREQ("[fe80::1]", reinterpret_cast<const char*>(record + 68));
    EXPECT_EQ(28, record[148]);
    EXPECT_EQ(30, record[149]);
    EXPECT_EQ(0x23, record[150]);
    EXPECT_EQ(0x2B, record[151]);
    EXPECT_EQ(0, std::memcmp(record + 156, &v6.stAddr6.sin6_addr, 16));
    EXPECT_EQ(2, record[172]);

    tagSARVO_S_ADDR_INFO v4{};
    v4.family = AF_INET;
    v4.stAddr4.sin_family = AF_INET;
    v4.stAddr4.sin_port = htons(9003);
    v4.stAddr4.sin_addr.s_addr = htonl(0x0A000001);
    SarvoUsbAddrRecord(v4, record);
    EXPECT_EQ(AF_INET, record[0]);
    EXPECT_EQ(16, record[132]);
    EXPECT_EQ(AF_INET, record[133]);
    EXPECT_EQ(0x23, record[134]);
    const uint8_t ip[4] = {10, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(record + 136, ip, 4));
}

TEST_F(SarvoUsbTunnel, AudioLinkReceiveStep) {
    static std::vector<uint8_t> parsed;
    parsed.clear();
    SarvoUsbSetAudioParser([](const uint8_t* data, int32_t len) { parsed.assign(data, data + len); });
    std::vector<uint8_t> bytes(1000, 0x11);
    dongle_.scriptAnswer(FakeDongleTunnel::kTcp, 7, {FakeDongleTunnel::tcpRecvChunk(12, 0, 0, 12, bytes.data(), 12)});
    std::vector<uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(0u, sarvoCltCtrlRecvTcpPacketForVelkaroKEY(5, buffer.data(), 64));
    EXPECT_EQ(std::vector<uint8_t>(12, 0x11), parsed);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), buffer) << "wiped after parsing";
    // More than the buffer holds, nothing received, a failure: only a warning, nothing parsed.
    for (int32_t total : {100, 0, -1}) {
        SCOPED_TRACE(total);
        parsed.clear();
        dongle_.scriptAnswer(FakeDongleTunnel::kTcp, 7,
                             {FakeDongleTunnel::tcpRecvChunk(total, 0, 0, total > 0 ? total : 0, bytes.data(), 100)});
        EXPECT_EQ(0u, sarvoCltCtrlRecvTcpPacketForVelkaroKEY(5, buffer.data(), 64));
        EXPECT_TRUE(parsed.empty());
    }
    SarvoUsbSetAudioParser(nullptr);
}

}  // namespace
