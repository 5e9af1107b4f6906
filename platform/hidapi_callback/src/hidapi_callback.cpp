// A reader and a deliverer per registered device: the reader keeps hidapi's device drained into a short list so
// that a slow receiver loses the oldest reports, never the newest.
#include "hidapi_callback/hidapi_callback.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kReadTimeoutMs = 100;

struct Reader {
    hid_device* device = nullptr;
    hid_read_callback callback = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<unsigned char>> waiting;
    bool stop = false;
    std::thread reading;
    std::thread delivering;
};

std::mutex g_registry_mutex;
std::map<hid_device*, std::shared_ptr<Reader>> g_registry;

void ReadLoop(const std::shared_ptr<Reader>& reader) {
    unsigned char buffer[HID_CALLBACK_REPORT_SIZE];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(reader->mutex);
            if (reader->stop) return;
        }
        const int got = hid_read_timeout(reader->device, buffer, sizeof buffer, kReadTimeoutMs);
        if (got < 0) {
            // The device is gone: nothing more will come. The function hears of it through an empty report,
            // after the reports still waiting.
            std::lock_guard<std::mutex> lock(reader->mutex);
            if (reader->stop) return;
            if (reader->waiting.size() >= HID_CALLBACK_MAX_WAITING) reader->waiting.pop_front();
            reader->waiting.emplace_back();
            reader->wake.notify_one();
            return;
        }
        if (got == 0) continue;
        std::lock_guard<std::mutex> lock(reader->mutex);
        if (reader->stop) return;
        if (reader->waiting.size() >= HID_CALLBACK_MAX_WAITING) reader->waiting.pop_front();
        reader->waiting.emplace_back(buffer, buffer + got);
        reader->wake.notify_one();
    }
}

void DeliverLoop(const std::shared_ptr<Reader>& reader) {
    unsigned char buffer[HID_CALLBACK_REPORT_SIZE];
    for (;;) {
        std::vector<unsigned char> report;
        {
            std::unique_lock<std::mutex> lock(reader->mutex);
            reader->wake.wait(lock, [&] { return reader->stop || !reader->waiting.empty(); });
            if (reader->stop) return;
            report = std::move(reader->waiting.front());
            reader->waiting.pop_front();
        }
        std::memset(buffer, 0, sizeof buffer);
        if (!report.empty()) std::memcpy(buffer, report.data(), report.size());
        reader->callback(reader->device, buffer, static_cast<unsigned long>(report.size()));
    }
}

// Stops both threads; joins them unless the caller is the delivery thread itself (a function removing its own
// registration), which lets them end on their own: they hold the reader alive.
void Stop(const std::shared_ptr<Reader>& reader) {
    {
        std::lock_guard<std::mutex> lock(reader->mutex);
        reader->stop = true;
        reader->waiting.clear();
    }
    reader->wake.notify_all();
    if (reader->delivering.get_id() == std::this_thread::get_id()) {
        reader->delivering.detach();
        reader->reading.detach();
        return;
    }
    if (reader->reading.joinable()) reader->reading.join();
    if (reader->delivering.joinable()) reader->delivering.join();
}

}  // namespace

extern "C" HIDAPI_CALLBACK_API int hid_set_read_callbackptr(hid_device* device, hid_read_callback callback) {
    if (device == nullptr) return -1;
    // The registry lock is held only around the map, so that a
    // function removing its own registration never waits for a thread that waits for it.
    std::shared_ptr<Reader> old;
    {
        std::lock_guard<std::mutex> registry(g_registry_mutex);
        auto found = g_registry.find(device);
        if (found != g_registry.end()) {
            old = found->second;
            g_registry.erase(found);
        }
    }
    if (old) Stop(old);
    if (callback == nullptr) return 0;

    auto reader = std::make_shared<Reader>();
    reader->device = device;
    reader->callback = callback;
    try {
        reader->reading = std::thread([reader] { ReadLoop(reader); });
    } catch (const std::system_error&) {
        return -1;
    }
    try {
        reader->delivering = std::thread([reader] { DeliverLoop(reader); });
    } catch (const std::system_error&) {
        Stop(reader);
        return -1;
    }
    std::shared_ptr<Reader> raced;
    {
        std::lock_guard<std::mutex> registry(g_registry_mutex);
        auto& slot = g_registry[device];
        raced = std::move(slot);
        slot = reader;
    }
    if (raced) Stop(raced);  // Two registrations at once: the last one stays.
    return 0;
}

namespace {

// hidapi's own close, found past this library: the first definition in the process unless that is this one.
using CloseFunction = void (*)(hid_device*);
CloseFunction NextClose() {
    static const CloseFunction next = [] {
        Dl_info own{}, found{};
        auto first = reinterpret_cast<CloseFunction>(dlsym(RTLD_DEFAULT, "hid_close"));
        const bool ours = first != nullptr && dladdr(reinterpret_cast<void*>(&NextClose), &own) != 0 &&
                          dladdr(reinterpret_cast<void*>(first), &found) != 0 && own.dli_fbase == found.dli_fbase;
        return first != nullptr && !ours ? first : reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "hid_close"));
    }();
    return next;
}

}  // namespace

// A caller that closes a registered device without removing the registration first would leave a reader on a
// closed device: the close stops and joins it, then hidapi closes the device.
extern "C" HIDAPI_CALLBACK_API void hid_close(hid_device* device) {
    if (device != nullptr) hid_set_read_callbackptr(device, nullptr);
    if (CloseFunction next = NextClose(); next != nullptr) next(device);
}
