// The message layer between two modules served by their own threads, against a plain mutex and
// condition-variable queue between two threads: asynchronous ping-pong, a synchronous send answered with
// ZORP_MSG_SendResp, and one-way throughput of 64-byte and 16 KiB messages.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "kelto_msg.h"
#include "kelto_os_adapter.h"

namespace {

using velkaro::bench::pair;

// ---- The peer: a queue of byte vectors behind a mutex and a condition variable ----

class PlainQueue {
public:
    void push(const void* data, size_t n) {
        // The copy is made before the lock is taken, so allocating and copying up to 16 KiB
        // doesn't hold up the other thread.
        std::vector<uint8_t> item(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            items_.push_back(std::move(item));
        }
        // Called after the lock is released, so the woken thread doesn't run straight into a held
        // mutex.
        cv_.notify_one();
    }
    std::vector<uint8_t> pop() {
        std::unique_lock<std::mutex> hold(mutex_);
        // The predicate covers both a wake-up without cause and an item pushed before the wait
        // began.
        cv_.wait(hold, [&] { return !items_.empty(); });
        std::vector<uint8_t> item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::vector<uint8_t>> items_;
};

// A worker that answers (ping-pong) or counts (one-way) what it pops; an empty item ends it.
class PlainPeer {
public:
    // Members are built in the order of their declaration, and thread_ comes last: run() starts at
    // once and uses the queues, the counter and answer_, which must exist by then.
    explicit PlainPeer(bool answer) : answer_(answer), thread_([this] { run(); }) {}
    ~PlainPeer() {
        // The queue keeps its order, so the worker handles what was pushed earlier before it meets
        // the empty item and ends; a real message must therefore not be empty.
        in.push("", 0);
        thread_.join();
    }
    PlainQueue in;
    PlainQueue out;
    std::atomic<uint64_t> received{0};

private:
    void run() {
        for (;;) {
            std::vector<uint8_t> item = in.pop();
            if (item.empty()) return;
            if (answer_) {
                out.push(item.data(), item.size());
            } else {
                // Pairs with the acquire load in oneWay, which waits for this count.
                received.fetch_add(1, std::memory_order_release);
            }
        }
    }
    bool answer_;
    std::thread thread_;
};

// ---- Ours: the system module and two modules ----

std::atomic<uint64_t> g_received{0};

// Runs on the server thread for id 1 of benchB and returns the message's own bytes. It answers the
// asynchronous and the synchronous case alike.
void Echo(tagMSG_S_Block* m) { ZORP_MSG_SendResp(m, m->aucData, m->ulLength, 2); }

void Count(tagMSG_S_Block*) { g_received.fetch_add(1, std::memory_order_release); }

// Has nothing to do, as only the round trip is measured; it is there to be registered as benchA's
// handler for id 1.
void Back(tagMSG_S_Block*) {}

// Holds the message layer for the whole process: built on the first get(), which the cases call
// before their timed loop, and taken down when statics are destroyed after main.
class MessageWorld {
public:
    static MessageWorld& get() {
        static MessageWorld world;
        return world;
    }
    bool ok() const { return ok_; }

private:
    MessageWorld() {
        system_ = std::thread([] { ZORP_MSGP_Main(); });
        // Waits for the system thread to come up, 500 times 10 ms or about 5 s at most.
        for (int i = 0; i < 500 && ZORP_MSGP_IsRuning() == 0; ++i) ZORP_SleepMs(10);
        // Modules come first, then their handlers, and the server thread only after both, so it
        // doesn't dispatch before the handlers are in place. The first failure stops the chain and
        // leaves ok_ false, on which the cases skip themselves.
        ok_ = ZORP_MSGP_IsRuning() == 1 && ZORP_MSG_Init("benchA", 4000000, 1000) == 0 &&
              ZORP_MSG_Init("benchB", 4000000, 1000) == 0 && ZORP_MSG_RegisterMIDByName("benchB", 1, Echo) == 0 &&
              ZORP_MSG_RegisterMIDByName("benchB", 2, Count) == 0 && ZORP_MSG_RegisterMIDByName("benchA", 1, Back) == 0;
        if (ok_) {
            server_ = std::thread([] {
                for (;;) {
                    const uint32_t r = ZORP_MSG_GetAndDispatchByName("benchB", 0);
                    // These three results end the thread; after others the loop goes on with the
                    // next message.
                    if (r == ZORP_MSG_ERR_QRECV || r == ZORP_MSG_ERR_NOMODULE || r == ZORP_MSG_ERR_NOTATTACHED) break;
                }
            });
        }
    }
    ~MessageWorld() {
        // The modules are destroyed before the join, because the server loop ends only when a
        // dispatch call returns one of its three errors.
        ZORP_MSG_DestroyByName("benchB");
        ZORP_MSG_DestroyByName("benchA");
        // server_ was not started if the setup failed, and joining such a thread would throw.
        if (server_.joinable()) server_.join();
        ZORP_MSGP_Uninit();
        if (system_.joinable()) system_.join();
        ZORP_StopTimerTask();
    }
    bool ok_ = false;
    std::thread system_;
    std::thread server_;
};

// Knows two sizes: anything other than 64 gets the 16384-byte string, so callers must pass one of
// these two.
const std::string& payload(size_t n) {
    static const std::string small(64, 'p');
    static const std::string big(16384, 'q');
    return n == 64 ? small : big;
}

constexpr int kBatch = 32;  // one-way messages in flight at most: the queue keeps its limits

void pingPong() {
    pair(
        "msg.async_pingpong.64",
        [](benchmark::State& state) {
            if (!MessageWorld::get().ok()) return state.SkipWithError("message layer not started");
            const std::string& p = payload(64);
            for (auto _ : state) {
                ZORP_MSG_AsynSend(p.data(), 64, "benchA", 1, "benchB", 1, 2);
                ZORP_MSG_GetAndDispatchByName("benchA", 0);  // the answer, handled on this thread
            }
        },
        [](benchmark::State& state) {
            // Built before the loop, so starting the worker isn't timed. Each pass then takes two
            // hand-offs between threads, one through in and one through out.
            PlainPeer peer(true);
            const std::string& p = payload(64);
            for (auto _ : state) {
                peer.in.push(p.data(), 64);
                benchmark::DoNotOptimize(peer.out.pop());
            }
        });
    pair(
        "msg.sync_send_resp.64",
        [](benchmark::State& state) {
            if (!MessageWorld::get().ok()) return state.SkipWithError("message layer not started");
            const std::string& p = payload(64);
            for (auto _ : state) {
                tagMSG_S_Block* resp = nullptr;
                ZORP_MSG_SynSend(p.data(), 64, "benchA", 1, "benchB", 1, 5000, &resp);
                // The response belongs to the caller and is released in each pass; resp stays null
                // if the call sets none.
                if (resp != nullptr) ZORP_MSG_SynRespFree(resp);
            }
        },
        [](benchmark::State& state) {
            PlainPeer peer(true);
            const std::string& p = payload(64);
            for (auto _ : state) {
                peer.in.push(p.data(), 64);
                benchmark::DoNotOptimize(peer.out.pop());
            }
        });
}

void oneWay(size_t size) {
    pair(
        std::string("msg.oneway.") + (size == 64 ? "64" : "16k"),
        [size](benchmark::State& state) {
            if (!MessageWorld::get().ok()) return state.SkipWithError("message layer not started");
            const std::string& p = payload(size);
            for (auto _ : state) {
                // The counter is shared by the runs and isn't reset, so the goal is relative: with
                // 96 received so far, the pass ends at 128.
                const uint64_t target = g_received.load() + kBatch;
                for (int i = 0; i < kBatch; ++i) {
                    // A nonzero result means that the message was not taken, so it is sent again
                    // after a yield. The wait below needs the full 32 and would not end if one
                    // were dropped.
                    while (ZORP_MSG_AsynSend(p.data(), static_cast<uint32_t>(size), "benchA", 2, "benchB", 2, 2) != 0) {
                        std::this_thread::yield();
                    }
                }
                while (g_received.load(std::memory_order_acquire) < target) std::this_thread::yield();
            }
            // One pass is 32 messages, so 1,000 passes count as 32,000 items.
            state.SetItemsProcessed(state.iterations() * kBatch);
        },
        [size](benchmark::State& state) {
            PlainPeer peer(false);
            const std::string& p = payload(size);
            for (auto _ : state) {
                const uint64_t target = peer.received.load() + kBatch;
                for (int i = 0; i < kBatch; ++i) peer.in.push(p.data(), size);
                while (peer.received.load(std::memory_order_acquire) < target) std::this_thread::yield();
            }
            state.SetItemsProcessed(state.iterations() * kBatch);
        });
}

}  // namespace

// The one-way cases run with the two sizes that payload and the case names know.
int main(int argc, char** argv) {
    pingPong();
    oneWay(64);
    oneWay(16384);
    return velkaro::bench::runAll(argc, argv);
}
