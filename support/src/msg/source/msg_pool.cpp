// The block pool: the queue's message nodes come in two sizes (a short message, a whole block) and are reused
// instead of going back to the heap. Each thread keeps a few of each size; batches move between the threads'
// caches and one shared store, so a sender that allocates and a receiver that frees meet at a lock only once per
// batch. A buffer is wiped (the bytes it held) before it is kept, as before it would be freed.
#include <cstdlib>
#include <mutex>

#include "msg_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MSG_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MSG_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MSG_POOL_POISON(p, n) ((void)(p), (void)(n))
#define MSG_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kelto::msg {
namespace {

constexpr size_t kClassSize[2] = {256, 4224};
// Buffers that move between a thread and the store at a time; a thread keeps up to two batches of a size. Whole
// blocks go in small batches: a thread that only receives them (a module's thread taking a request now and then)
// holds a few, not a long run of them that the senders, finding the store empty, would meanwhile allocate anew.
constexpr uint32_t kBatch[2] = {32, 8};
// What the shared store keeps at most per size: beyond it buffers go back to the heap.
constexpr uint32_t kStoreBatches = 16;

// A kept buffer holds the link to the next one in its first word; the rest stays poisoned under the address checker
// (the link itself stays readable, so that the leak checker follows the chain).
struct Free {
    Free* next;
};

int ClassOf(size_t len) { return len <= kClassSize[0] ? 0 : (len <= kClassSize[1] ? 1 : -1); }

struct Batch {
    Free* head = nullptr;
    uint32_t count = 0;
};

struct Store {
    std::mutex mutex;
    Batch batches[2][kStoreBatches];
    uint32_t used[2] = {0, 0};
};

// Never destroyed: threads that end after the statics still hand their buffers back.
Store& SharedStore() {
    static Store* store = new Store;
    return *store;
}

void FreeChain(int c, Free* f) {
    while (f != nullptr) {
        MSG_POOL_UNPOISON(f, kClassSize[c]);
        Free* next = f->next;
        free(f);
        f = next;
    }
}

// Set when the thread's cache is gone (the thread is ending): its buffers then come from and go to the heap.
thread_local bool t_cacheGone = false;

struct Cache {
    Batch local[2];
    ~Cache() {
        t_cacheGone = true;
        for (int c = 0; c < 2; ++c) {
            GiveBatch(c, local[c]);
            local[c] = Batch{};
        }
    }
    // Hands a batch to the shared store, or to the heap when the store is full.
    static void GiveBatch(int c, Batch b) {
        if (b.head == nullptr) return;
        Store& s = SharedStore();
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.used[c] < kStoreBatches) {
                s.batches[c][s.used[c]++] = b;
                return;
            }
        }
        FreeChain(c, b.head);
    }
    static Batch TakeBatch(int c) {
        Store& s = SharedStore();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.used[c] == 0) return Batch{};
        return s.batches[c][--s.used[c]];
    }
};

thread_local Cache t_cache;

Free* Pop(Batch& b) {
    Free* f = b.head;
    b.head = f->next;
    --b.count;
    return f;
}

}  // namespace

void* PoolGet(size_t len) {
    const int c = ClassOf(len);
    if (c < 0) return malloc(len);
    if (t_cacheGone) return malloc(kClassSize[c]);
    Batch& b = t_cache.local[c];
    if (b.head == nullptr) b = Cache::TakeBatch(c);
    if (b.head == nullptr) return malloc(kClassSize[c]);
    Free* f = Pop(b);
    MSG_POOL_UNPOISON(f, kClassSize[c]);
    return f;
}

void PoolPut(void* p, size_t len, size_t used) {
    if (p == nullptr) return;
    explicit_bzero(p, used);
    const int c = ClassOf(len);
    if (c < 0 || t_cacheGone) {
        free(p);
        return;
    }
    Batch& b = t_cache.local[c];
    if (b.count >= 2 * kBatch[c]) {
        // Keep one batch here, hand the other on.
        Batch out;
        for (uint32_t k = 0; k < kBatch[c]; ++k) {
            Free* f = Pop(b);
            f->next = out.head;
            out.head = f;
            ++out.count;
        }
        Cache::GiveBatch(c, out);
    }
    Free* f = static_cast<Free*>(p);
    f->next = b.head;
    b.head = f;
    ++b.count;
    MSG_POOL_POISON(reinterpret_cast<unsigned char*>(f) + sizeof(Free), kClassSize[c] - sizeof(Free));
}

}  // namespace kelto::msg
