// One scripted HID device behind hidapi's calls, and a recorder behind the projection client's hand-over.
#include "fake_dongle.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "sarvoclient/kelto_sarvo_client.h"

#define FAKE_DONGLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace velkaro::testkit::fake_dongle {
namespace {

// The device handle the fake hands out: an address of its own, never dereferenced by anyone.
struct FakeDevice {
    int id;
};
FakeDevice g_device{1};

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int initResult = 0;
    bool present = true;
    bool writeFails = false;
    bool unplugged = false;
    int handoverResult = 0;
    std::chrono::milliseconds handoverDelay{0};
    std::chrono::milliseconds readDelay{0};
    bool open = false;
    uint16_t vendor = 0;
    uint16_t product = 0;
    int opens = 0;
    int closes = 0;
    int reading = 0;
    std::deque<std::vector<uint8_t>> reports;
    std::vector<Captured> writes;
    std::vector<Captured> handovers;
    int handoversBegun = 0;
};

State& S() {
    static State* state = new State;  // Never destroyed: reader threads may outlive a test's statics.
    return *state;
}

bool WaitCount(const std::vector<Captured>& list, size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(S().mutex);
    return S().changed.wait_for(lock, limit, [&] { return list.size() >= n; });
}

}  // namespace

void Reset() {
    std::lock_guard<std::mutex> lock(S().mutex);
    State& s = S();
    s.initResult = 0;
    s.present = true;
    s.writeFails = false;
    s.unplugged = false;
    s.handoverResult = 0;
    s.handoverDelay = std::chrono::milliseconds(0);
    s.readDelay = std::chrono::milliseconds(0);
    s.open = false;
    s.vendor = s.product = 0;
    s.opens = s.closes = 0;
    s.reports.clear();
    s.writes.clear();
    s.handovers.clear();
    s.handoversBegun = 0;
}

void SetInitResult(int result) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().initResult = result;
}
void SetPresent(bool present) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().present = present;
}
void SetWriteFails(bool fails) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().writeFails = fails;
}
void SetHandoverResult(int result) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().handoverResult = result;
}
void SetHandoverDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().handoverDelay = delay;
}
void SetReadDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().readDelay = delay;
}
void Unplug() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().unplugged = true;
    S().changed.notify_all();
}

void PushReport(const std::vector<uint8_t>& report) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().reports.push_back(report);
    S().changed.notify_all();
}

uint16_t LastVendorId() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().vendor;
}
uint16_t LastProductId() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().product;
}
int OpenCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().opens;
}
int CloseCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().closes;
}
bool IsOpen() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().open;
}
size_t PendingReports() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().reports.size();
}
int ReadsInProgress() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().reading;
}
void ClearCaptures() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().writes.clear();
    S().handovers.clear();
    S().handoversBegun = 0;
}
Captured LastWrite() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().writes.empty() ? Captured{} : S().writes.back();
}
Captured LastHandover() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().handovers.empty() ? Captured{} : S().handovers.back();
}
std::vector<Captured> Writes() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().writes;
}
std::vector<Captured> Handovers() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().handovers;
}
bool WaitWrites(size_t n, std::chrono::milliseconds limit) { return WaitCount(S().writes, n, limit); }
bool WaitHandovers(size_t n, std::chrono::milliseconds limit) { return WaitCount(S().handovers, n, limit); }
bool WaitHandoversBegun(int n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(S().mutex);
    return S().changed.wait_for(lock, limit, [&] { return S().handoversBegun >= n; });
}

}  // namespace velkaro::testkit::fake_dongle

using namespace velkaro::testkit::fake_dongle;

FAKE_DONGLE_EXPORT int hid_init(void) {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().initResult;
}

FAKE_DONGLE_EXPORT int hid_exit(void) { return 0; }

FAKE_DONGLE_EXPORT hid_device* hid_open(unsigned short vendor_id, unsigned short product_id,
                                        const wchar_t* /*serial_number*/) {
    std::lock_guard<std::mutex> lock(S().mutex);
    State& s = S();
    s.vendor = vendor_id;
    s.product = product_id;
    if (!s.present || s.open) return nullptr;  // One device, opened once at a time.
    s.open = true;
    ++s.opens;
    return reinterpret_cast<hid_device*>(&g_device);
}

FAKE_DONGLE_EXPORT int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
    if (dev != reinterpret_cast<hid_device*>(&g_device) || data == nullptr) return -1;
    std::unique_lock<std::mutex> lock(S().mutex);
    State& s = S();
    ++s.reading;
    auto ready = [&] { return s.unplugged || !s.open || !s.reports.empty(); };
    if (milliseconds < 0)
        s.changed.wait(lock, ready);
    else
        s.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    if (s.readDelay.count() > 0 && !s.reports.empty()) {
        const auto delay = s.readDelay;
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    --s.reading;
    if (s.unplugged || !s.open) return -1;
    if (s.reports.empty()) return 0;
    std::vector<uint8_t> report = std::move(s.reports.front());
    s.reports.pop_front();
    const size_t n = std::min(length, report.size());
    std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
}

FAKE_DONGLE_EXPORT int hid_read(hid_device* dev, unsigned char* data, size_t length) {
    return hid_read_timeout(dev, data, length, -1);
}

FAKE_DONGLE_EXPORT int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    if (dev != reinterpret_cast<hid_device*>(&g_device) || data == nullptr) return -1;
    std::lock_guard<std::mutex> lock(S().mutex);
    State& s = S();
    if (s.writeFails || s.unplugged || !s.open) return -1;
    s.writes.push_back(Captured{std::vector<uint8_t>(data, data + length), Clock::now()});
    s.changed.notify_all();
    return static_cast<int>(length);
}

FAKE_DONGLE_EXPORT void hid_close(hid_device* dev) {
    if (dev != reinterpret_cast<hid_device*>(&g_device)) return;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!S().open) return;
    S().open = false;
    ++S().closes;
    S().changed.notify_all();
}

FAKE_DONGLE_EXPORT uint32_t kelto_sarvo_usb_send_to_kelto(const tagSARVO_USB_MSG* msg, uint32_t len) {
    if (msg == nullptr) return 1;
    std::chrono::milliseconds delay;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        delay = S().handoverDelay;
        ++S().handoversBegun;
        S().changed.notify_all();
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    std::lock_guard<std::mutex> lock(S().mutex);
    const auto* bytes = reinterpret_cast<const uint8_t*>(msg);
    S().handovers.push_back(Captured{std::vector<uint8_t>(bytes, bytes + len), Clock::now()});
    S().changed.notify_all();
    return static_cast<uint32_t>(S().handoverResult);
}
