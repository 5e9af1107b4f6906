// The dongle controller against the fake dongle: opening, sorting of reports, the queues, writing, release.
#include "plumet/USBcontrol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "fake_dongle.h"

namespace fd = velkaro::testkit::fake_dongle;
using namespace std::chrono_literals;

namespace {

// Runs the dongle controller against a fake HID device. Reports pushed into the fake reach the
// read callback, which sorts them by type: 2002 goes straight to the projection client, 2001 goes
// there through a queue, and other nonzero types wait until getMsgFromQueue takes them. In the
// other direction write2USB queues a report for a later write, while usb_write_to_aux_tcp writes
// before it returns. The controller is a single shared instance and its control queue is reached
// through static calls, so the fixture releases the one and drains the other around each test.
// Test reports carry the type low byte first, a tag at byte 24 and 0x5A after it.
std::vector<uint8_t> Report(uint16_t type, size_t length, uint8_t tag = 0) {
    std::vector<uint8_t> r(length, 0);
    r[0] = static_cast<uint8_t>(type & 0xff);
    r[1] = static_cast<uint8_t>(type >> 8);
    if (length > 24) r[24] = tag;
    for (size_t i = 25; i < length; ++i) r[i] = 0x5A;
    return r;
}

// Reverses the byte order Report uses: 0xD1, 0x07 gives 0x07D1, which is 2001. The message must
// hold at least two bytes.
uint16_t TypeOf(const std::vector<uint8_t>& m) { return static_cast<uint16_t>(m[0] | (m[1] << 8)); }

void DrainControlQueue() {
    tagSARVO_USB_MSG out;
    // The call answers 1 for each message taken and -1 once the queue is empty, which ends the
    // loop. It needs no controller.
    while (USBcontrol::getMsgFromQueue(&out) == 1) {
    }
}

// The control queue's messages within the time limit, up to n.
std::vector<tagSARVO_USB_MSG> ControlMessages(size_t n, std::chrono::milliseconds limit = 5s) {
    std::vector<tagSARVO_USB_MSG> got;
    // The steady clock keeps the limit right even when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
        tagSARVO_USB_MSG out;
        if (USBcontrol::getMsgFromQueue(&out) == 1)
            got.push_back(out);
        else
            std::this_thread::sleep_for(1ms);
    }
    // After a timeout this holds fewer than n messages, so callers check the size before they
    // index into it.
    return got;
}

class UsbControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The release comes first: a controller still running could queue another message after
        // the drain or use the fake while it is being reset.
        USBcontrol::releaseInstance();
        fd::Reset();
        DrainControlQueue();
    }
    void TearDown() override {
        USBcontrol::releaseInstance();
        DrainControlQueue();
        fd::Reset();
    }
};

TEST_F(UsbControl, GetInstanceOpensTheDongleOnce) {
    USBcontrol* first = USBcontrol::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(USBcontrol::getInstance(), first);
    // Counted after the second call, so it also shows that this call did not open the device
    // again.
    EXPECT_EQ(fd::OpenCount(), 1);
    EXPECT_EQ(fd::LastVendorId(), USBcontrol::kDongleVendorId);
    EXPECT_EQ(fd::LastProductId(), USBcontrol::kDongleProductId);
}

TEST_F(UsbControl, AFailedOpenIsNotKeptAndTheNextCallRetries) {
    const struct {
        const char* label;
        int init;
        bool present;
    } cases[] = {{"hid_init fails", -1, true}, {"no dongle", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fd::Reset();
        fd::SetInitResult(c.init);
        fd::SetPresent(c.present);
        EXPECT_EQ(USBcontrol::getInstance(), nullptr);
        // Asked twice, so that a failed first attempt kept as the instance, or one that blocks
        // later attempts, would show.
        EXPECT_EQ(USBcontrol::getInstance(), nullptr);
        // Neither failure counts as an opening, so the successful retry below is number one.
        EXPECT_EQ(fd::OpenCount(), 0);
        fd::SetInitResult(0);
        fd::SetPresent(true);
        USBcontrol* control = USBcontrol::getInstance();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(fd::OpenCount(), 1);
        // The retried controller works.
        uint8_t message[USBcontrol::kMessageSize] = {0xDD, 0x05};
        // The first two bytes are 1501 with the low byte first (0x05DD); the rest of the message
        // is zero.
        ASSERT_EQ(control->write2USB(1501, message, sizeof message), 0);
        EXPECT_TRUE(fd::WaitWrites(1, 5s));
        // Needed inside the loop: with a live controller the next case would get that one back
        // instead of null.
        USBcontrol::releaseInstance();
    }
}

TEST_F(UsbControl, ConcurrentFirstCallsMakeOneController) {
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // slot without a lock.
    std::vector<USBcontrol*> got(8, nullptr);
    // Holds the threads back until all have been created, so that their first calls overlap;
    // otherwise an early thread could be done before the last one starts.
    std::atomic<bool> go{false};
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            got[i] = USBcontrol::getInstance();
        });
    go = true;
    // Joining also makes the slots the threads wrote visible here before they are compared.
    for (auto& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (USBcontrol* p : got) EXPECT_EQ(p, got[0]);
    EXPECT_EQ(fd::OpenCount(), 1);
}

TEST_F(UsbControl, ReportsAreSortedByTypeAndPaddedToWholeMessages) {
    ASSERT_NE(USBcontrol::getInstance(), nullptr);
    fd::PushReport(Report(1501, 24, 1));    // too short: dropped
    fd::PushReport(Report(1501, 25, 2));    // the shortest report: to the control queue, zero-filled
    fd::PushReport(Report(0, 1024, 3));     // type 0: dropped
    fd::PushReport(Report(2002, 100, 4));   // at once to the projection client
    fd::PushReport(Report(2001, 1024, 5));  // through the projection queue
    fd::PushReport(Report(1510, 1024, 6));  // control queue
    fd::PushReport(Report(1505, 30, 7));    // an unknown type: control queue too

    const auto control = ControlMessages(3);
    ASSERT_EQ(control.size(), 3u);
    const struct {
        uint16_t type;
        uint8_t tag;
        size_t length;
    } expected[] = {{1501, 2, 25}, {1510, 6, 1024}, {1505, 7, 30}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Byte 24 of the raw message is where the payload begins; other tests read the same byte
        // as aucData[0].
        const auto* bytes = reinterpret_cast<const uint8_t*>(&control[i]);
        EXPECT_EQ(control[i].usMsgType, expected[i].type);
        EXPECT_EQ(bytes[24], expected[i].tag);
        // For the 30-byte report, bytes 25 to 29 must be 0x5A and everything from 30 on zero. For
        // the 25-byte report every byte checked here is zero.
        for (size_t b = 25; b < sizeof(tagSARVO_USB_MSG); ++b)
            ASSERT_EQ(bytes[b], b < expected[i].length ? 0x5A : 0) << "byte " << b;
    }
    ASSERT_TRUE(fd::WaitHandovers(2, 5s));
    // WaitHandovers is satisfied with two, so this pause gives a report forwarded by mistake the
    // time to show up as a third.
    std::this_thread::sleep_for(50ms);
    const auto handed = fd::Handovers();
    ASSERT_EQ(handed.size(), 2u);
    // One type is handed over directly and the other through a queue, so their order is not fixed
    // and each entry is judged by its type.
    for (const auto& h : handed) {
        EXPECT_EQ(h.bytes.size(), 1024u);
        const uint16_t type = TypeOf(h.bytes);
        EXPECT_TRUE(type == 2001 || type == 2002) << type;
        EXPECT_EQ(h.bytes[24], type == 2002 ? 4 : 5);
        EXPECT_EQ(h.bytes[100], type == 2002 ? 0 : 0x5A);  // the 100-byte 2002 report padded with zeros
    }
    tagSARVO_USB_MSG none;
    // The three expected messages were already taken, so an empty queue shows that the dropped
    // reports and the projection types did not end up here.
    EXPECT_EQ(USBcontrol::getMsgFromQueue(&none), -1);
}

TEST_F(UsbControl, TheReadCallbackDropsReportsOutsideItsLengths) {
    uint8_t report[1100];
    std::memset(report, 0, sizeof report);
    report[0] = 0xDD;  // 1501
    report[1] = 0x05;
    // The callback is static and is called here without a controller. The lengths 24 and 1025 lie
    // just outside the accepted range of 25 to 1024.
    for (unsigned long length : {1ul, 24ul, 1025ul, 1100ul}) USBcontrol::ReadUSBDataCallBack(nullptr, report, length);
    USBcontrol::ReadUSBDataCallBack(nullptr, nullptr, 100);
    tagSARVO_USB_MSG out;
    EXPECT_EQ(USBcontrol::getMsgFromQueue(&out), -1);
    // Reports of a wrong length are dropped without marking the channel broken; only the empty
    // report below does that.
    EXPECT_FALSE(USBcontrol::takeChannelBroken());
    // An empty report is the read layer telling that reading failed: the channel is marked broken, once.
    USBcontrol::ReadUSBDataCallBack(nullptr, report, 0);
    EXPECT_EQ(USBcontrol::getMsgFromQueue(&out), -1);
    EXPECT_TRUE(USBcontrol::takeChannelBroken());
    // Asking clears the mark, so the second call answers false.
    EXPECT_FALSE(USBcontrol::takeChannelBroken());
    // A channel once marked broken still accepts reports, and 1024 is the longest length allowed.
    USBcontrol::ReadUSBDataCallBack(nullptr, report, 1024);
    EXPECT_EQ(USBcontrol::getMsgFromQueue(&out), 1);
    EXPECT_EQ(out.usMsgType, 1501);
}

TEST_F(UsbControl, EachConsumerGetsItsMessagesInArrivalOrder) {
    ASSERT_NE(USBcontrol::getInstance(), nullptr);
    constexpr int kEach = 60;
    constexpr int kGroup = 10;  // 30 reports: never more than the read layer keeps waiting
    for (int g = 0; g < kEach / kGroup; ++g) {
        for (int i = g * kGroup; i < (g + 1) * kGroup; ++i) {
            fd::PushReport(Report(2001, 64, static_cast<uint8_t>(i)));
            fd::PushReport(Report(1503, 64, static_cast<uint8_t>(i)));
            fd::PushReport(Report(2002, 64, static_cast<uint8_t>(i)));
        }
        // Two of the three types are handed over, so the running total is 20 after the first group
        // and 40 after the second. Waiting here keeps the next group from piling up on this one.
        ASSERT_TRUE(fd::WaitHandovers(static_cast<size_t>(2 * kGroup * (g + 1)), 10s));
    }
    const auto control = ControlMessages(kEach);
    ASSERT_EQ(control.size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(control[i].aucData[0], i);
    ASSERT_TRUE(fd::WaitHandovers(2 * kEach, 10s));
    int next2001 = 0, next2002 = 0;
    for (const auto& h : fd::Handovers()) {
        // A reference to the counter of the report's own type: order is required within 2001 and
        // within 2002, not between them.
        int& next = TypeOf(h.bytes) == 2001 ? next2001 : next2002;
        EXPECT_EQ(h.bytes[24], next) << TypeOf(h.bytes);
        ++next;
    }
    EXPECT_EQ(next2001, kEach);
    EXPECT_EQ(next2002, kEach);
}

TEST_F(UsbControl, GetMsgFromQueueWithNothingWaitingLeavesTheOutputAlone) {
    tagSARVO_USB_MSG out;
    // A pattern other than zero, so that even clearing the output would be noticed.
    std::memset(&out, 0xCC, sizeof out);
    EXPECT_EQ(USBcontrol::getMsgFromQueue(&out), -1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&out);
    for (size_t i = 0; i < sizeof out; ++i) ASSERT_EQ(bytes[i], 0xCC);
    EXPECT_EQ(USBcontrol::getMsgFromQueue(nullptr), -1);
}

TEST_F(UsbControl, Write2UsbQueuesReportsOfTheGivenLengthBehindReportNumberZero) {
    USBcontrol* control = USBcontrol::getInstance();
    ASSERT_NE(control, nullptr);
    // Buffers of exactly the given length: reading past them would be caught.
    const struct {
        int length;
        int result;
    } cases[] = {{23, -1}, {1025, -1}, {0, -1}, {-5, -1}, {24, 0}, {25, 0}, {1000, 0}, {1024, 0}};
    size_t queued = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // At least one byte is allocated, so the cases 0 and -5 pass a valid pointer and are
        // refused for their length alone.
        std::unique_ptr<uint8_t[]> message(new uint8_t[c.length > 0 ? c.length : 1]);
        for (int i = 0; i < c.length; ++i) message[i] = static_cast<uint8_t>(i + 1);
        EXPECT_EQ(control->write2USB(1501, message.get(), c.length), c.result);
        if (c.result != 0) continue;
        // The write happens after write2USB has returned, so the test waits for the running total
        // before it looks at the last write.
        ASSERT_TRUE(fd::WaitWrites(++queued, 5s));
        const auto report = fd::Writes().back().bytes;
        ASSERT_EQ(report.size(), static_cast<size_t>(USBcontrol::kReportSize));
        EXPECT_EQ(report[0], 0);
        // The message starts at byte 1 of the report. With length 24, bytes 1 to 24 hold the
        // values 1 to 24 and the rest must be zero.
        for (int i = 0; i < USBcontrol::kMessageSize; ++i)
            ASSERT_EQ(report[1 + i], i < c.length ? static_cast<uint8_t>(i + 1) : 0) << "byte " << i;
    }
    EXPECT_EQ(control->write2USB(1501, nullptr, 1024), -1);
}

TEST_F(UsbControl, QueuedReportsAreWrittenInOrderAndAFailedWriteIsNotRetried) {
    USBcontrol* control = USBcontrol::getInstance();
    ASSERT_NE(control, nullptr);
    uint8_t message[USBcontrol::kMessageSize] = {};
    fd::SetWriteFails(true);
    message[24] = 99;
    // Answers 0 although the device refuses writes, because the result only tells that the report
    // was queued.
    ASSERT_EQ(control->write2USB(1502, message, sizeof message), 0);
    // Gives the queued report time to be tried while writes still fail; cleared too early, the
    // flag would let 99 be written first.
    std::this_thread::sleep_for(50ms);
    fd::SetWriteFails(false);
    for (uint8_t i = 0; i < 20; ++i) {
        message[24] = i;
        ASSERT_EQ(control->write2USB(1502, message, sizeof message), 0);
    }
    ASSERT_TRUE(fd::WaitWrites(20, 5s));
    // Time for a surplus write, such as a late retry of 99, to appear before the exact count is
    // checked.
    std::this_thread::sleep_for(20ms);
    const auto writes = fd::Writes();
    ASSERT_EQ(writes.size(), 20u);
    for (uint8_t i = 0; i < 20; ++i) EXPECT_EQ(writes[i].bytes[1 + 24], i);
}

TEST_F(UsbControl, TheProjectionClientsWriterWritesAtOnceAndReportsFailures) {
    uint8_t message[USBcontrol::kMessageSize];
    for (size_t i = 0; i < sizeof message; ++i) message[i] = static_cast<uint8_t>(i);
    // SetUp released the controller and none has been requested yet, so valid data is refused too.
    EXPECT_EQ(USBcontrol::usb_write_to_aux_tcp(message, 1024), -1);  // no controller
    ASSERT_NE(USBcontrol::getInstance(), nullptr);
    const struct {
        const uint8_t* msg;
        int length;
        int result;
    } cases[] = {{nullptr, 1024, -1}, {message, 0, -1}, {message, 23, -1}, {message, 1025, -1},
                 {message, -1, -1},   {message, 24, 0}, {message, 1024, 0}};
    size_t written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(USBcontrol::usb_write_to_aux_tcp(c.msg, c.length), c.result);
        if (c.result != 0) continue;
        const auto writes = fd::Writes();  // synchronous: already written
        // Only accepted messages raise the count, so a refused one that was written anyway would
        // show at the next accepted case.
        ASSERT_EQ(writes.size(), ++written);
        const auto& report = writes.back().bytes;
        ASSERT_EQ(report.size(), static_cast<size_t>(USBcontrol::kReportSize));
        EXPECT_EQ(report[0], 0);
        for (int i = 0; i < USBcontrol::kMessageSize; ++i)
            ASSERT_EQ(report[1 + i], i < c.length ? message[i] : 0) << "byte " << i;
    }
    // Here the caller learns of the failed write itself, unlike with write2USB, which has returned
    // before the write.
    fd::SetWriteFails(true);
    EXPECT_EQ(USBcontrol::usb_write_to_aux_tcp(message, 1024), -1);  // "0 when written" only
}

TEST_F(UsbControl, AHandoverFailureIsLoggedAndTheLoopGoesOn) {
    ASSERT_NE(USBcontrol::getInstance(), nullptr);
    // Makes the fake projection client refuse every message; the second must still be handed over
    // after the first was refused.
    fd::SetHandoverResult(-1);
    fd::PushReport(Report(2001, 64, 1));
    fd::PushReport(Report(2001, 64, 2));
    ASSERT_TRUE(fd::WaitHandovers(2, 5s));
    EXPECT_EQ(fd::Handovers()[1].bytes[24], 2);
}

TEST_F(UsbControl, ReleaseStopsEverythingAndANewControllerIsFreshAndOpen) {
    USBcontrol* first = USBcontrol::getInstance();
    ASSERT_NE(first, nullptr);
    // A hand-over still running when the release comes: the release waits for it.
    fd::SetHandoverDelay(200ms);
    fd::PushReport(Report(2001, 64, 1));
    // Waits for the hand-over to begin, not to end, so that the release really meets one in
    // progress.
    ASSERT_TRUE(fd::WaitHandoversBegun(1, 30s));
    USBcontrol::releaseInstance();
    // Checked without any wait: the slow hand-over can be complete only if the release waited for
    // it.
    EXPECT_EQ(fd::Handovers().size(), 1u);
    EXPECT_FALSE(fd::IsOpen());
    EXPECT_EQ(fd::CloseCount(), 1);
    EXPECT_EQ(fd::ReadsInProgress(), 0);
    // The temporary vector lives until the end of the whole expression, so its data stays valid
    // during the call.
    EXPECT_EQ(USBcontrol::usb_write_to_aux_tcp(Report(1501, 1024).data(), 1024), -1);
    USBcontrol::releaseInstance();  // nothing to release

    fd::SetHandoverDelay(0ms);
    USBcontrol* second = USBcontrol::getInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(fd::IsOpen());
    // The fake is not reset between the two controllers, so its counts run on: this is the second
    // opening.
    EXPECT_EQ(fd::OpenCount(), 2);
    fd::PushReport(Report(2001, 64, 2));
    fd::PushReport(Report(1501, 64, 3));
    ASSERT_TRUE(fd::WaitHandovers(2, 5s));
    // Index 1, because the record still holds the first controller's hand-over at index 0.
    EXPECT_EQ(fd::Handovers()[1].bytes[24], 2);
    const auto control = ControlMessages(1);
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].aucData[0], 3);
    uint8_t message[USBcontrol::kMessageSize] = {};
    ASSERT_EQ(second->write2USB(1501, message, sizeof message), 0);
    EXPECT_TRUE(fd::WaitWrites(1, 5s));
}

}  // namespace
