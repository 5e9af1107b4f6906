// The read-callback layer against the fake dongle: order, zero-filled buffers, the 31-report list, stopping.
#include "hidapi_callback/hidapi_callback.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_dongle.h"
#include "testkit/timing.h"

namespace fd = velkaro::testkit::fake_dongle;
using namespace std::chrono_literals;

namespace {

struct Delivered {
    hid_device* device;
    std::vector<unsigned char> buffer;  // the whole 1,024-byte buffer
    unsigned long length;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Delivered> g_delivered;
bool g_block = false;     // the callback waits while set
bool g_inside = false;    // the callback is running
bool g_unregister = false;  // the callback removes its own registration

void Record(hid_device* device, unsigned char* report, unsigned long length) {
    bool unregister;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_inside = true;
        g_changed.notify_all();
        g_changed.wait(lock, [] { return !g_block; });
        g_delivered.push_back({device, std::vector<unsigned char>(report, report + HID_CALLBACK_REPORT_SIZE), length});
        g_inside = false;
        unregister = g_unregister;
        g_changed.notify_all();
    }
    if (unregister) hid_set_read_callbackptr(device, nullptr);
}

int g_second_calls = 0;
void Second(hid_device*, unsigned char*, unsigned long) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_second_calls;
    g_changed.notify_all();
}

bool WaitDelivered(size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, limit, [&] { return g_delivered.size() >= n; });
}

std::vector<uint8_t> Report(size_t length, uint8_t tag) {
    std::vector<uint8_t> r(length, 0xA5);
    r[0] = tag;
    return r;
}

class HidReadCallback : public ::testing::Test {
protected:
    void SetUp() override {
        fd::Reset();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_delivered.clear();
            g_block = g_inside = g_unregister = false;
            g_second_calls = 0;
        }
        ASSERT_EQ(hid_init(), 0);
        device_ = hid_open(0x1234, 0x5678, nullptr);
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_block = false;
        }
        g_changed.notify_all();
        hid_set_read_callbackptr(device_, nullptr);
        hid_close(device_);
    }
    hid_device* device_ = nullptr;
};

TEST_F(HidReadCallback, NullDeviceIsRefused) {
    EXPECT_EQ(hid_set_read_callbackptr(nullptr, Record), -1);
    EXPECT_EQ(hid_set_read_callbackptr(nullptr, nullptr), -1);
}

TEST_F(HidReadCallback, ReportsArriveInOrderInZeroedBuffersWithTheirLengths) {
    struct Case {
        size_t sent;
        unsigned long delivered;
    };
    const Case cases[] = {{1, 1}, {24, 24}, {25, 25}, {1000, 1000}, {1024, 1024}, {1100, 1024}};
    ASSERT_EQ(hid_set_read_callbackptr(device_, Record), 0);
    uint8_t tag = 1;
    for (const Case& c : cases) fd::PushReport(Report(c.sent, tag++));
    ASSERT_TRUE(WaitDelivered(std::size(cases)));
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].sent);
        const Delivered& d = g_delivered[i];
        EXPECT_EQ(d.device, device_);
        EXPECT_EQ(d.length, cases[i].delivered);
        EXPECT_EQ(d.buffer[0], i + 1);
        for (size_t b = 1; b < HID_CALLBACK_REPORT_SIZE; ++b) {
            ASSERT_EQ(d.buffer[b], b < d.length ? 0xA5 : 0) << "byte " << b;
        }
    }
}

TEST_F(HidReadCallback, SlowReceiverLosesTheOldestBeyondThirtyOneWaiting) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_block = true;
    }
    ASSERT_EQ(hid_set_read_callbackptr(device_, Record), 0);
    fd::PushReport(Report(30, 0));
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        ASSERT_TRUE(g_changed.wait_for(lock, 5s, [] { return g_inside; }));
    }
    for (uint8_t i = 1; i <= 40; ++i) fd::PushReport(Report(30, i));
    // The reader drains the device while the receiver is stuck.
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (fd::PendingReports() > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(fd::PendingReports(), 0u);
    std::this_thread::sleep_for(20ms);  // the last read's append
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_block = false;
    }
    g_changed.notify_all();
    ASSERT_TRUE(WaitDelivered(1 + HID_CALLBACK_MAX_WAITING));
    std::this_thread::sleep_for(50ms);  // nothing more comes
    std::lock_guard<std::mutex> lock(g_mutex);
    ASSERT_EQ(g_delivered.size(), 1u + HID_CALLBACK_MAX_WAITING);
    EXPECT_EQ(g_delivered[0].buffer[0], 0);
    for (size_t i = 1; i < g_delivered.size(); ++i) EXPECT_EQ(g_delivered[i].buffer[0], 40 - 31 + i);
}

TEST_F(HidReadCallback, RemovingTheRegistrationStopsAndJoinsBothThreads) {
    ASSERT_EQ(hid_set_read_callbackptr(device_, Record), 0);
    fd::PushReport(Report(25, 7));
    ASSERT_TRUE(WaitDelivered(1));
    EXPECT_EQ(hid_set_read_callbackptr(device_, nullptr), 0);
    EXPECT_EQ(fd::ReadsInProgress(), 0);  // the reader is joined, not left in a read
    fd::PushReport(Report(25, 8));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(fd::PendingReports(), 1u);
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(HidReadCallback, ARegistrationReplacesTheEarlierFunction) {
    ASSERT_EQ(hid_set_read_callbackptr(device_, Record), 0);
    fd::PushReport(Report(25, 1));
    ASSERT_TRUE(WaitDelivered(1));
    ASSERT_EQ(hid_set_read_callbackptr(device_, Second), 0);
    fd::PushReport(Report(25, 2));
    std::unique_lock<std::mutex> lock(g_mutex);
    ASSERT_TRUE(g_changed.wait_for(lock, 5s, [] { return g_second_calls == 1; }));
    EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(HidReadCallback, TheFunctionMayRemoveItsOwnRegistration) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_unregister = true;
    }
    ASSERT_EQ(hid_set_read_callbackptr(device_, Record), 0);
    fd::PushReport(Report(25, 1));
    ASSERT_TRUE(WaitDelivered(1));
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (fd::ReadsInProgress() > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(fd::ReadsInProgress(), 0);
    fd::PushReport(Report(25, 2));
    std::this_thread::sleep_for(150ms);
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(HidReadCallback, AnUnpluggedDeviceEndsTheReaderAndStaysRemovable) {
    ASSERT_EQ(hid_set_read_callbackptr(device_, Record), 0);
    fd::PushReport(Report(25, 1));
    ASSERT_TRUE(WaitDelivered(1));
    fd::Unplug();
    // The failed read is reported once, as an empty report.
    ASSERT_TRUE(WaitDelivered(2));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(g_delivered[1].length, 0u);
        EXPECT_EQ(g_delivered[1].buffer, std::vector<unsigned char>(HID_CALLBACK_REPORT_SIZE, 0));
    }
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (fd::ReadsInProgress() > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(fd::ReadsInProgress(), 0);
    std::this_thread::sleep_for(200ms);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(g_delivered.size(), 2u);
    }
    EXPECT_EQ(hid_set_read_callbackptr(device_, nullptr), 0);
}

}  // namespace

// A caller that closes the device with its registration still in place: this layer's hid_close (which a program
// gets by linking the layer before hidapi; this program's own fake comes first, so the layer's is asked for by
// name) stops and joins the reader before the device is closed, so the closed device is never read.
TEST_F(HidReadCallback, CloseStopsTheReaderFirst) {
    void* layer = dlopen("libhidapi_callback.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(layer, nullptr) << dlerror();
    auto close = reinterpret_cast<void (*)(hid_device*)>(dlsym(layer, "hid_close"));
    ASSERT_NE(close, nullptr);
    EXPECT_NE(close, &hid_close) << "the layer's own, not the fake";
    ASSERT_EQ(hid_set_read_callbackptr(device_, Record), 0);
    fd::PushReport(Report(8, 1));
    ASSERT_TRUE(WaitDelivered(1));
    ASSERT_TRUE(velkaro::testkit::eventually([] { return fd::ReadsInProgress() == 1; }));
    close(device_);
    EXPECT_EQ(fd::CloseCount(), 1) << "hidapi closed the device";
    EXPECT_EQ(fd::ReadsInProgress(), 0) << "the reader was joined first";
    // A reader left on the closed device would fail its next read and report it with a length of 0.
    EXPECT_FALSE(WaitDelivered(2, 500ms));
    dlclose(layer);
}
