#include "side_by_side.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velkaro {
namespace {

// More than the bands any caller asks for buys nothing.
constexpr size_t kMostHelpers = 7;

class Helpers {
public:
    static Helpers& Get() {
        static Helpers helpers;
        return helpers;
    }

    void Use() {
        std::lock_guard<std::mutex> caller(callers_);
        if (users_++ > 0) return;
        pid_ = getpid();
        const size_t cores = std::thread::hardware_concurrency();
        const size_t helpers = std::min(kMostHelpers, cores > 1 ? cores - 1 : 0);
        for (size_t i = 0; i < helpers; ++i) threads_.emplace_back(&Helpers::Loop, this);
    }

    void Release() {
        // Taken as a call would take it: a call running bands on the helpers ends first.
        std::lock_guard<std::mutex> caller(callers_);
        if (users_ == 0 || --users_ > 0) return;
        End();
    }

    size_t Count() {
        std::lock_guard<std::mutex> caller(callers_);
        return threads_.size();
    }

    void Run(size_t count, const std::function<void(size_t)>& band) {
        std::unique_lock<std::mutex> caller(callers_, std::try_to_lock);
        if (count < 2 || !caller.owns_lock() || threads_.empty() || getpid() != pid_) {
            for (size_t i = 0; i < count; ++i) band(i);
            return;
        }
        std::unique_lock<std::mutex> hold(lock_);
        band_ = &band;
        next_ = 1;
        count_ = count;
        hold.unlock();
        work_.notify_all();
        band(0);
        hold.lock();
        while (next_ < count_) {
            const size_t i = next_++;
            hold.unlock();
            band(i);
            hold.lock();
        }
        // Every band is taken: those the helpers took are done once none runs.
        done_.wait(hold, [&] { return running_ == 0; });
        band_ = nullptr;
        next_ = count_ = 0;
    }

private:
    Helpers() = default;

    ~Helpers() {
        std::lock_guard<std::mutex> caller(callers_);
        End();
    }

    // With callers_ held.
    void End() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = false;
    }

    void Loop() {
        pthread_setname_np(pthread_self(), "side_by_side");
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            work_.wait(hold, [&] { return stop_ || next_ < count_; });
            if (stop_) return;
            const size_t i = next_++;
            const std::function<void(size_t)>* band = band_;
            ++running_;
            hold.unlock();
            (*band)(i);
            hold.lock();
            if (--running_ == 0 && next_ >= count_) done_.notify_all();
        }
    }

    std::mutex callers_;  // held by the call whose bands the helpers run, and while they start or end
    size_t users_ = 0;
    pid_t pid_ = 0;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable work_, done_;
    const std::function<void(size_t)>* band_ = nullptr;
    size_t next_ = 0, count_ = 0, running_ = 0;
    bool stop_ = false;
};

}  // namespace

SideBySideUse::SideBySideUse() { Helpers::Get().Use(); }

SideBySideUse::~SideBySideUse() { Helpers::Get().Release(); }

void SideBySide(size_t count, const std::function<void(size_t)>& band) { Helpers::Get().Run(count, band); }

size_t SideBySideHelpers() { return Helpers::Get().Count(); }

}  // namespace velkaro
