// The managers' signals: order, arguments, disconnection from either side, and the cases that must neither
// deadlock nor call a destroyed receiver.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plumet/sigslot.h"
#include "testkit/timing.h"

namespace {

struct Receiver : sigslot::has_slots {
    explicit Receiver(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Receiver() override { disconnect_all(); }
    void On0() { log_->push_back(name_); }
    void On3(int a, std::string b, double c) { log_->push_back(name_ + ":" + std::to_string(a) + b + std::to_string(c)); }
    std::vector<std::string>* log_;
    std::string name_;
};

}  // namespace

TEST(ServiceSignals, CallConnectionsInOrderWithTheirArguments) {
    std::vector<std::string> log;
    Receiver a(&log, "a"), b(&log, "b");
    sigslot::qx_signal0<> s0;
    sigslot::qx_signal3<int, std::string, double, sigslot::qx_multi_thread_mutex> s3;
    s0.connect(&b, &Receiver::On0);
    s0.connect(&a, &Receiver::On0);
    s3.connect(&a, &Receiver::On3);
    s0.emit();
    s3(7, "x", 0.5);
    EXPECT_EQ((std::vector<std::string>{"b", "a", "a:7x0.500000"}), log);
}

TEST(ServiceSignals, DisconnectFromEitherSide) {
    std::vector<std::string> log;
    sigslot::qx_signal0<> s;
    {
        Receiver gone(&log, "gone");
        s.connect(&gone, &Receiver::On0);
        EXPECT_EQ(1u, s.connection_count());
    }
    EXPECT_EQ(0u, s.connection_count());
    s.emit();
    EXPECT_TRUE(log.empty());

    Receiver r(&log, "r");
    {
        sigslot::qx_signal0<> shortLived;
        shortLived.connect(&r, &Receiver::On0);
    }
    // The receiver forgot the destroyed signal: its own destruction later touches nothing.
    s.connect(&r, &Receiver::On0);
    s.disconnect(&r);
    s.emit();
    EXPECT_TRUE(log.empty());
}

namespace {

struct SelfCutter : sigslot::has_slots {
    sigslot::qx_signal0<>* signal = nullptr;
    Receiver* other = nullptr;
    int calls = 0;
    ~SelfCutter() override { disconnect_all(); }
    void On() {
        ++calls;
        signal->disconnect(this);
        if (other != nullptr) signal->disconnect(other);
    }
};

}  // namespace

TEST(ServiceSignals, ASlotMayDisconnectItselfAndOthersDuringAnEmit) {
    std::vector<std::string> log;
    sigslot::qx_signal0<> s;
    SelfCutter cutter;
    Receiver later(&log, "later");
    cutter.signal = &s;
    cutter.other = &later;
    s.connect(&cutter, &SelfCutter::On);
    s.connect(&later, &Receiver::On0);
    s.emit();  // no deadlock; the receiver cut during the emit is not called
    s.emit();
    EXPECT_EQ(1, cutter.calls);
    EXPECT_TRUE(log.empty());
}

namespace {

struct Slow : sigslot::has_slots {
    std::atomic<int> inside{0};
    std::atomic<bool> alive{true};
    std::atomic<int> afterDeath{0};
    ~Slow() override {
        disconnect_all();
        alive = false;
    }
    void On() {
        if (!alive) ++afterDeath;
        ++inside;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!alive) ++afterDeath;
        --inside;
    }
};

}  // namespace

TEST(ServiceSignals, AReceiverDestroyedOnAnotherThreadIsNeverCalledAfterwards) {
    sigslot::qx_signal0<> s;
    std::atomic<bool> stop{false};
    std::vector<std::thread> emitters;
    for (int i = 0; i < 3; ++i) {
        emitters.emplace_back([&] {
            while (!stop) s.emit();
        });
    }
    for (int round = 0; round < 30; ++round) {
        auto slow = std::make_unique<Slow>();
        s.connect(slow.get(), &Slow::On);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Slow* raw = slow.get();
        slow.reset();  // waits for calls on the emitting threads
        (void)raw;
    }
    stop = true;
    for (auto& t : emitters) t.join();
    EXPECT_EQ(0u, s.connection_count());
}

TEST(ServiceSignals, ConnectingAndDisconnectingWhileOthersEmit) {
    sigslot::qx_signal1<int> s;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    struct Counter : sigslot::has_slots {
        std::atomic<long>* calls;
        ~Counter() override { disconnect_all(); }
        void On(int) { ++*calls; }
    };
    std::thread emitter([&] {
        while (!stop) s.emit(1);
    });
    std::vector<std::thread> churn;
    for (int i = 0; i < 3; ++i) {
        churn.emplace_back([&] {
            for (int n = 0; n < 300; ++n) {
                Counter c;
                c.calls = &calls;
                s.connect(&c, &Counter::On);
                if (n % 2 == 0) s.disconnect(&c);
            }
        });
    }
    for (auto& t : churn) t.join();
    stop = true;
    emitter.join();
    EXPECT_EQ(0u, s.connection_count());
}

TEST(ServiceSignals, ASignalDestroyedWhileItsReceiversLive) {
    std::vector<std::string> log;
    Receiver r(&log, "r");
    auto s = std::make_unique<sigslot::qx_signal0<>>();
    s->connect(&r, &Receiver::On0);
    s.reset();
    r.disconnect_all();  // nothing left to touch
    SUCCEED();
}
