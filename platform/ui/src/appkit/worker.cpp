#include "velkaro_ui/appkit/worker.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "velkaro_ui/appkit/application.h"

namespace appkit {

namespace {

// The threads started and not yet joined. Joined at the latest when the process ends, so no work is cut off
// while it writes.
struct Workers {
    std::mutex mutex;
    std::vector<std::thread> threads;
    ~Workers() { joinAll(); }
    void joinAll() {
        std::vector<std::thread> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(threads);
        }
        for (std::thread& t : taken)
            if (t.joinable()) t.join();
    }
};

Workers& workers() {
    static Workers w;
    return w;
}

}  // namespace

void DispatchAsyncBackground(std::function<void()> work, std::function<void()> completion) {
    Workers& w = workers();
    std::thread t([work = std::move(work), completion = std::move(completion)]() mutable {
        if (work) work();
        if (completion) DispatchAsyncMain(std::move(completion));
    });
    std::lock_guard<std::mutex> lock(w.mutex);
    w.threads.push_back(std::move(t));
}

void WaitForBackgroundWork() { workers().joinAll(); }

}  // namespace appkit
