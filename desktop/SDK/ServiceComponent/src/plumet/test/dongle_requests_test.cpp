// The connection manager's USB dongle side against the fake dongle: the eight requests as written reports, the
// polling thread turning the dongle's answers into signals on its own thread, the answer texts bounded to the
// data area, the Wi-Fi byte taken as signed, types in and out of range, a broken channel, and UnInit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionMgrImpl.h"
#include "UsbAnswer.h"
#include "fake_dongle.h"
#include "plumet/USBcontrol.h"
#include "plumet/sigslot.h"

namespace fd = velkaro::testkit::fake_dongle;
using namespace std::chrono_literals;
using uc::model::connection::ConnectionMgrImpl;

namespace {

// A dongle message of the type with the data area's first bytes.
std::vector<uint8_t> Message(uint16_t type, const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> msg(USBcontrol::kMessageSize, 0);
    msg[0] = static_cast<uint8_t>(type & 0xFF);
    msg[1] = static_cast<uint8_t>(type >> 8);
    if (!data.empty()) std::memcpy(msg.data() + 24, data.data(), std::min<size_t>(data.size(), 1000));
    return msg;
}

std::vector<uint8_t> TextMessage(uint16_t type, const std::string& text) {
    return Message(type, std::vector<uint8_t>(text.begin(), text.end()));
}

// Records every USB signal with the thread it fired on.
class Receiver : public sigslot::has_slots {
public:
    struct Fired {
        std::string signal;
        std::string text;
        int32_t number = 0;
        std::thread::id thread;
    };

    explicit Receiver(ConnectionMgrImpl& mgr) {
        mgr.GetIpRespSignal.connect(this, &Receiver::OnIp);
        mgr.GetPSCRespSignal.connect(this, &Receiver::OnPsc);
        mgr.GetESNRespSignal.connect(this, &Receiver::OnEsn);
        mgr.KeyEventSignal.connect(this, &Receiver::OnKey);
        mgr.UnpairedNotifySignal.connect(this, &Receiver::OnUnpaired);
        mgr.UsbChannelBrokenSignal.connect(this, &Receiver::OnBroken);
        mgr.WifiStateRespSignal.connect(this, &Receiver::OnWifi);
        mgr.DiagnosisFinishRespSignal.connect(this, &Receiver::OnDiagnosis);
    }
    ~Receiver() override { disconnect_all(); }

    void OnIp(std::string text) { Add("ip", text); }
    void OnPsc(std::string text) { Add("psc", text); }
    void OnEsn(std::string text) { Add("esn", text); }
    void OnKey() { Add("key"); }
    void OnUnpaired() { Add("unpaired"); }
    void OnBroken() { Add("broken"); }
    void OnWifi(int32_t state) { Add("wifi", "", state); }
    void OnDiagnosis() { Add("diagnosis"); }

    bool WaitFor(size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return fired_.size() >= n; });
    }
    std::vector<Fired> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }

private:
    void Add(const char* signal, const std::string& text = "", int32_t number = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        fired_.push_back({signal, text, number, std::this_thread::get_id()});
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Fired> fired_;
};

void DrainControlQueue() {
    tagSARVO_USB_MSG out;
    while (USBcontrol::getMsgFromQueue(&out) == 1) {
    }
}

class DongleRequests : public ::testing::Test {
protected:
    void SetUp() override {
        USBcontrol::releaseInstance();
        fd::Reset();
        DrainControlQueue();
        USBcontrol::takeChannelBroken();
        g_ProductType = VK_E_PRODUCT_USB_DONGLE;
    }
    void TearDown() override {
        mgr_.UnInit();
        DrainControlQueue();
        fd::Reset();
        g_ProductType = VK_E_PRODUCT_NORMAL;
    }

    ConnectionMgrImpl mgr_;
};

}  // namespace

TEST_F(DongleRequests, EachRequestQueuesItsTypeAlone) {
    ASSERT_TRUE(mgr_.Init());
    struct Case {
        const char* name;
        bool (ConnectionMgrImpl::*request)();
        uint16_t type;
    } cases[] = {
        {"PairIpReq", &ConnectionMgrImpl::PairIpReq, 1501},
        {"PairPSCReq", &ConnectionMgrImpl::PairPSCReq, 1502},
        {"PairESNReq", &ConnectionMgrImpl::PairESNReq, 1503},
        {"GetWifiStateReq", &ConnectionMgrImpl::GetWifiStateReq, 1510},
        {"NotifyConnected", &ConnectionMgrImpl::NotifyConnected, 1504},
        {"NotifyDisConnected", &ConnectionMgrImpl::NotifyDisConnected, 1507},
        {"NotifySendAuxStarted", &ConnectionMgrImpl::NotifySendAuxStarted, 1505},
        {"NotifyAuxStoped", &ConnectionMgrImpl::NotifyAuxStoped, 1506},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fd::ClearCaptures();
        EXPECT_TRUE((mgr_.*c.request)());
        ASSERT_TRUE(fd::WaitWrites(1, 5s));
        // Report number 0, then the message: the type in bytes 0 and 1 and zeros everywhere else.
        std::vector<uint8_t> expected(USBcontrol::kReportSize, 0);
        expected[1] = static_cast<uint8_t>(c.type & 0xFF);
        expected[2] = static_cast<uint8_t>(c.type >> 8);
        EXPECT_EQ(expected, fd::LastWrite().bytes);
    }
}

TEST_F(DongleRequests, WithoutADongleRequestsFail) {
    fd::SetPresent(false);
    g_ProductType = VK_E_PRODUCT_NORMAL;
    ASSERT_TRUE(mgr_.Init());
    EXPECT_FALSE(mgr_.PairIpReq());
    EXPECT_FALSE(mgr_.NotifyAuxStoped());
    EXPECT_TRUE(fd::Writes().empty());
    // The dongle edition starts its thread, which ends at once without a controller; Init is still true.
    g_ProductType = VK_E_PRODUCT_USB_DONGLE;
    EXPECT_TRUE(mgr_.Init());
    EXPECT_FALSE(mgr_.GetWifiStateReq());
    mgr_.UnInit();
    // Plugged in later: the next request opens it.
    fd::SetPresent(true);
    EXPECT_TRUE(mgr_.PairESNReq());
    EXPECT_TRUE(fd::WaitWrites(1, 5s));
}

TEST_F(DongleRequests, AnswersFireTheirSignalsOnThePollingThread) {
    Receiver receiver(mgr_);
    ASSERT_TRUE(mgr_.Init());
    ASSERT_NE(nullptr, USBcontrol::getInstance());
    fd::PushReport(TextMessage(1501, "192.168.10.20"));
    fd::PushReport(TextMessage(1502, "PSC-0001"));
    fd::PushReport(TextMessage(1503, "ESN 42"));
    fd::PushReport(Message(1508, {9, 9, 9}));
    fd::PushReport(Message(1509));
    fd::PushReport(Message(1510, {1}));
    fd::PushReport(Message(1510, {200}));
    fd::PushReport(Message(1004, {0xFF}));
    fd::PushReport(Message(1501));  // an empty address
    ASSERT_TRUE(receiver.WaitFor(9));
    const auto fired = receiver.All();
    struct Expected {
        const char* signal;
        const char* text;
        int32_t number;
    } expected[] = {{"ip", "192.168.10.20", 0}, {"psc", "PSC-0001", 0}, {"esn", "ESN 42", 0},
                    {"key", "", 0},             {"unpaired", "", 0},     {"wifi", "", 1},
                    {"wifi", "", -56},          {"diagnosis", "", 0},    {"ip", "", 0}};
    ASSERT_EQ(9u, fired.size());
    for (size_t i = 0; i < fired.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].signal, fired[i].signal);
        EXPECT_EQ(expected[i].text, fired[i].text);
        EXPECT_EQ(expected[i].number, fired[i].number);
        EXPECT_NE(std::this_thread::get_id(), fired[i].thread);
        EXPECT_EQ(fired[0].thread, fired[i].thread);
    }
}

TEST_F(DongleRequests, AnswerTextsEndWithTheDataArea) {
    Receiver receiver(mgr_);
    ASSERT_TRUE(mgr_.Init());
    ASSERT_NE(nullptr, USBcontrol::getInstance());
    // The data area full of text without a terminator: exactly its 1,000 bytes, nothing past the message.
    fd::PushReport(TextMessage(1502, std::string(1000, 'P')));
    std::vector<uint8_t> utf8 = {0xE2, 0x82, 0xAC, 0x00, 'x'};
    fd::PushReport(Message(1503, utf8));
    ASSERT_TRUE(receiver.WaitFor(2));
    const auto fired = receiver.All();
    EXPECT_EQ(std::string(1000, 'P'), fired[0].text);
    EXPECT_EQ("\xE2\x82\xAC", fired[1].text);
}

TEST_F(DongleRequests, TypesOutOfRangeAreDroppedAndInRangeWithoutHandlerIgnored) {
    Receiver receiver(mgr_);
    ASSERT_TRUE(mgr_.Init());
    ASSERT_NE(nullptr, USBcontrol::getInstance());
    for (uint16_t type : {1003, 1005, 1500, 1505, 1507, 1511, 3000, 65535}) fd::PushReport(TextMessage(type, "no"));
    fd::PushReport(TextMessage(1501, "after"));
    ASSERT_TRUE(receiver.WaitFor(1));
    std::this_thread::sleep_for(300ms);
    const auto fired = receiver.All();
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ("after", fired[0].text);
}

TEST_F(DongleRequests, HandleUsbMsgByType) {
    Receiver receiver(mgr_);
    mgr_.Init();  // the handler map (dongle edition)
    struct Case {
        uint16_t type;
        bool handled;
    } cases[] = {{1003, false}, {1004, true},  {1005, false}, {1500, false}, {1501, true},  {1502, true},
                 {1503, true},  {1504, false}, {1505, false}, {1506, false}, {1507, false}, {1508, true},
                 {1509, true},  {1510, true},  {1511, false}, {2001, false}, {2002, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto msg = Message(c.type);
        EXPECT_EQ(c.handled, ConnectionMgrImpl::HandleUsbMsg(msg.data(), &mgr_));
    }
    auto msg = Message(1501);
    EXPECT_FALSE(ConnectionMgrImpl::HandleUsbMsg(nullptr, &mgr_));
    EXPECT_FALSE(ConnectionMgrImpl::HandleUsbMsg(msg.data(), nullptr));
    EXPECT_FALSE(mgr_.HandleUsbMsgImpl(nullptr));
}

TEST_F(DongleRequests, TheOrdinaryEditionReadsNoAnswers) {
    g_ProductType = VK_E_PRODUCT_NORMAL;
    Receiver receiver(mgr_);
    ASSERT_TRUE(mgr_.Init());
    EXPECT_TRUE(mgr_.PairIpReq());  // with a dongle the request still goes out
    EXPECT_TRUE(fd::WaitWrites(1, 5s));
    fd::PushReport(TextMessage(1501, "10.0.0.1"));
    auto msg = Message(1501);
    EXPECT_FALSE(ConnectionMgrImpl::HandleUsbMsg(msg.data(), &mgr_));  // no handlers registered
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(receiver.All().empty());
}

TEST_F(DongleRequests, ABrokenChannelIsReportedOnce) {
    Receiver receiver(mgr_);
    ASSERT_TRUE(mgr_.Init());
    ASSERT_NE(nullptr, USBcontrol::getInstance());
    fd::PushReport(Message(1508));
    ASSERT_TRUE(receiver.WaitFor(1));
    fd::Unplug();
    ASSERT_TRUE(receiver.WaitFor(2));
    std::this_thread::sleep_for(300ms);
    const auto fired = receiver.All();
    ASSERT_EQ(2u, fired.size());
    EXPECT_EQ("broken", fired[1].signal);
    EXPECT_EQ(fired[0].thread, fired[1].thread);
}

TEST_F(DongleRequests, UnInitJoinsReleasesAndIsSafeTwice) {
    Receiver receiver(mgr_);
    ASSERT_TRUE(mgr_.Init());
    ASSERT_NE(nullptr, USBcontrol::getInstance());
    ASSERT_TRUE(fd::IsOpen());
    const auto start = std::chrono::steady_clock::now();
    mgr_.UnInit();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // within one idle sleep, with slack
    EXPECT_FALSE(fd::IsOpen());
    mgr_.UnInit();
    EXPECT_FALSE(fd::IsOpen());
    // Nothing reads answers any more.
    USBcontrol::getInstance();
    fd::PushReport(TextMessage(1501, "late"));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(receiver.All().empty());
    // Init again starts a new thread that takes the waiting answer.
    ASSERT_TRUE(mgr_.Init());
    ASSERT_TRUE(receiver.WaitFor(1));
    EXPECT_EQ("late", receiver.All()[0].text);
}

TEST(DongleMessages, ReadingTheAnswers) {
    auto msg = Message(0x05DD, {200});
    EXPECT_EQ(1501, plumet::usb::MessageType(msg.data()));
    EXPECT_EQ(-56, plumet::usb::AnswerByte(msg.data()));
    msg[24] = 127;
    EXPECT_EQ(127, plumet::usb::AnswerByte(msg.data()));
    msg[24] = 128;
    EXPECT_EQ(-128, plumet::usb::AnswerByte(msg.data()));
    msg[24] = 255;
    EXPECT_EQ(-1, plumet::usb::AnswerByte(msg.data()));
    EXPECT_FALSE(plumet::usb::InAnswerRange(1003));
    EXPECT_TRUE(plumet::usb::InAnswerRange(1004));
    EXPECT_TRUE(plumet::usb::InAnswerRange(1510));
    EXPECT_FALSE(plumet::usb::InAnswerRange(1511));
    // A text stops at its terminator or at the end of the message.
    auto full = TextMessage(1501, std::string(1000, 'z'));
    EXPECT_EQ(1000u, plumet::usb::AnswerText(full.data()).size());
    full[24 + 10] = 0;
    EXPECT_EQ(std::string(10, 'z'), plumet::usb::AnswerText(full.data()));
}
