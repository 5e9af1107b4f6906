// In-memory message queues shaped after the System V calls: typed messages, exact-type and lowest-type receipt,
// a byte capacity per queue and optional time-outs. Every module queue of the layer lives here.
#include <cerrno>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_queue"

namespace kelto::msg {
namespace {

constexpr uint32_t kMaxQueues = 32;
constexpr uint64_t kDefaultCapacity = 10000000;
constexpr int32_t kLastCounterId = 0xfffd;

// Two wake-up classes: whatever a lowest-type receive (-1 to -5) can take is posted on the dispatch semaphore,
// everything else (acknowledgements and responses) on the reply semaphore.
enum SemClass { kDispatch = 0, kReply = 1 };

// A message: this record with its private copy of the data right behind it, in one buffer of the block pool.
struct Node {
    int32_t type;
    uint32_t len;
    Node* next;
    Node* prev;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
};
static_assert(sizeof(Node) % alignof(Node) == 0, "the data follows the record");

size_t NodeSize(uint32_t len) { return sizeof(Node) + len; }

// Messages are kept in arrival order per type, one list for each type 0 to 5 (which a lowest-type receive takes,
// the oldest of the lowest type first) and one list for every other type.
constexpr uint32_t kOtherTypes = 6;
uint32_t ListOf(int32_t type) { return static_cast<uint32_t>(type) <= 5 ? static_cast<uint32_t>(type) : kOtherTypes; }

struct Queue {
    int32_t key = 0;
    int32_t id = 0;
    Node* first[kOtherTypes + 1] = {};
    Node* last[kOtherTypes + 1] = {};
    std::mutex mutex;
    // Calls working on the queue (raised under the list mutex, shared, lowered without it) and kRemoved once the
    // queue is removed, in one word: the call that lowers the count to zero learns in the same step whether the
    // queue is removed, and never looks at a queue another call may delete meanwhile.
    std::atomic<uint32_t> openCount{0};
    uint64_t bytes = 0;
    uint64_t count = 0;
    // Messages taken so far: the queue's activity, which the monitor compares between its looks.
    uint64_t taken = 0;
    uint64_t capacity = kDefaultCapacity;
    ZORP_SEM_S sem[2];
    // Semaphore counts that belong to no message: a non-waiting receive may take a message whose post it did not
    // consume; the next waiter that wakes for nothing absorbs one instead of posting it back.
    uint32_t debt[2] = {0, 0};
    // Counts the messages sent and the deletion, under mutex: a receiver that found nothing it wants waits on
    // changed for the next one instead of polling.
    uint64_t generation = 0;
    std::condition_variable changed;
    Queue* next = nullptr;
    Queue* prev = nullptr;
};

constexpr uint32_t kRemoved = 1u << 31;
bool Removed(const Queue* q) { return (q->openCount.load(std::memory_order_acquire) & kRemoved) != 0; }

// Held shared to find a queue by id and open it, exclusively to change the list.
std::shared_mutex g_listMutex;
Queue* g_queues = nullptr;
uint32_t g_queueCount = 0;
int32_t g_idCounter = 1;

SemClass SendClass(int32_t type) { return static_cast<uint32_t>(type) <= 5 ? kDispatch : kReply; }
SemClass RecvClass(int64_t type) { return (type < 0 || type <= 5) ? kDispatch : kReply; }

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Queue* FindLocked(int32_t id) {
    for (Queue* q = g_queues; q != nullptr; q = q->next) {
        if (q->id == id) return q;
    }
    return nullptr;
}

bool IdInUse(int32_t id) { return FindLocked(id) != nullptr; }

int32_t NewIdLocked() {
    if (g_idCounter <= kLastCounterId) return ++g_idCounter;
    for (int32_t id = 1; id <= static_cast<int32_t>(kMaxQueues); ++id) {
        if (!IdInUse(id)) return id;
    }
    return 0;
}

void FreeMessages(Queue* q) {
    for (uint32_t l = 0; l <= kOtherTypes; ++l) {
        Node* n = q->first[l];
        while (n != nullptr) {
            Node* next = n->next;
            PoolPut(n, NodeSize(n->len), NodeSize(n->len));
            n = next;
        }
        q->first[l] = q->last[l] = nullptr;
    }
}

void DestroyQueue(Queue* q) {
    FreeMessages(q);
    ZORP_SemDestroy(&q->sem[kDispatch]);
    ZORP_SemDestroy(&q->sem[kReply]);
    delete q;
}

// Unlinks and deletes a queue; the list mutex is held.
void UnlinkLocked(Queue* q) {
    if (q->prev != nullptr) q->prev->next = q->next;
    if (q->next != nullptr) q->next->prev = q->prev;
    if (g_queues == q) g_queues = q->next;
    --g_queueCount;
    DestroyQueue(q);
}

Queue* Open(int32_t id) {
    std::shared_lock<std::shared_mutex> lock(g_listMutex);
    Queue* q = FindLocked(id);
    if (q != nullptr) q->openCount.fetch_add(1, std::memory_order_relaxed);
    return q;
}

void Close(Queue* q) {
    if (q->openCount.fetch_sub(1, std::memory_order_acq_rel) != (kRemoved | 1)) return;
    // The last call on a removed queue deletes it, unless another call opened it meanwhile (that one's close
    // deletes it then) or such a call has deleted it already: q is only looked at once found in the list.
    std::unique_lock<std::shared_mutex> lock(g_listMutex);
    for (Queue* e = g_queues; e != nullptr; e = e->next) {
        if (e != q) continue;
        if (q->openCount.load(std::memory_order_acquire) == kRemoved) UnlinkLocked(q);
        return;
    }
}

// The wanted message: exact type, or the lowest type not above |type| (as unsigned), the oldest on a tie.
Node* Wanted(Queue* q, int64_t type) {
    if (type > 0) {
        if (type <= 5) return q->first[type];
        for (Node* n = q->first[kOtherTypes]; n != nullptr; n = n->next) {
            if (static_cast<int64_t>(n->type) == type) return n;
        }
        return nullptr;
    }
    const uint32_t limit = static_cast<uint32_t>(-type);
    for (uint32_t t = 0; t <= limit; ++t) {
        if (q->first[t] != nullptr) return q->first[t];
    }
    return nullptr;
}

int32_t Take(Queue* q, Node* n, unsigned char* buf, uint32_t size) {
    int64_t type = n->type;
    memcpy(buf, &type, sizeof type);
    uint32_t copy = size < n->len ? size : n->len;
    if (copy > 0) memcpy(buf + 8, n->data(), copy);
    q->count -= 1;
    q->bytes -= n->len;
    q->taken += 1;
    const uint32_t l = ListOf(n->type);
    if (n->prev != nullptr) n->prev->next = n->next;
    if (n->next != nullptr) n->next->prev = n->prev;
    if (q->first[l] == n) q->first[l] = n->next;
    if (q->last[l] == n) q->last[l] = n->prev;
    int32_t len = static_cast<int32_t>(n->len);
    PoolPut(n, NodeSize(n->len), NodeSize(n->len));
    return len;
}

// A receiver that serves a busy queue finds the next message within a moment: it looks a few times before it
// sleeps on the semaphore, so that the sender need not wake it. True when a count was taken.
bool WaitBriefly(ZORP_SEM_S* sem) {
    for (int i = 0; i < 256; ++i) {
        if (ZORP_SemWaitTimeOut(sem, 0) == 0) return true;
        __builtin_ia32_pause();
    }
    return false;
}

enum class Look { kTaken, kNone, kGone };

// One look at the queue after a wake-up (consumed: a semaphore count was taken for it).
Look LookOnce(Queue* q, SemClass cls, int64_t type, unsigned char* buf, uint32_t size, bool consumed, int32_t* len,
              uint64_t* generation) {
    bool postBack = false;
    Look result;
    {
        BriefLock lock(q->mutex);
        *generation = q->generation;
        Node* n = Wanted(q, type);
        if (n != nullptr) {
            *len = Take(q, n, buf, size);
            if (!consumed) ++q->debt[cls];
            return Look::kTaken;
        }
        result = Removed(q) ? Look::kGone : Look::kNone;
        if (consumed) {
            if (q->debt[cls] > 0 && result == Look::kNone) {
                --q->debt[cls];
            } else {
                postBack = true;
            }
        }
    }
    if (postBack) ZORP_SemPost(&q->sem[cls]);
    return result;
}

// Waits until the queue changes after generation `seen` (a message sent, or the queue deleted), at most ms
// milliseconds (0: no limit).
void WaitForChange(Queue* q, uint64_t seen, uint64_t ms) {
    std::unique_lock<std::mutex> lock(q->mutex);
    auto changed = [&] { return q->generation != seen || Removed(q); };
    if (ms == 0) {
        q->changed.wait(lock, changed);
    } else {
        q->changed.wait_for(lock, std::chrono::milliseconds(ms), changed);
    }
}

int32_t GiveUp(Queue* q, int err) {
    Close(q);
    ZORP_SetLastErr(err);
    return -1;
}

}  // namespace
}  // namespace kelto::msg

using namespace kelto::msg;

extern "C" int32_t ZORP_MsgGet(int32_t lKey, int32_t lFlags) {
    if (lKey < 0) return -1;
    Queue* q = new (std::nothrow) Queue;
    if (q == nullptr) return -1;
    q->key = lKey;
    if (ZORP_SemInit(&q->sem[kDispatch], 0, 0) != 0) {
        delete q;
        return -1;
    }
    if (ZORP_SemInit(&q->sem[kReply], 0, 0) != 0) {
        ZORP_SemDestroy(&q->sem[kDispatch]);
        delete q;
        return -1;
    }
    std::unique_lock<std::shared_mutex> lock(g_listMutex);
    if (lKey != 0) {
        for (Queue* e = g_queues; e != nullptr; e = e->next) {
            if (e->key == lKey && !Removed(e)) {
                DestroyQueue(q);
                bool excl = (lFlags & ZORP_MSG_IPC_CREAT) && (lFlags & ZORP_MSG_IPC_EXCL);
                return excl ? -1 : e->id;
            }
        }
        if (!(lFlags & ZORP_MSG_IPC_CREAT)) {
            DestroyQueue(q);
            return -1;
        }
    }
    q->id = g_queueCount < kMaxQueues ? NewIdLocked() : 0;
    if (q->id == 0) {
        DestroyQueue(q);
        return -1;
    }
    q->next = g_queues;
    if (g_queues != nullptr) g_queues->prev = q;
    g_queues = q;
    ++g_queueCount;
    return q->id;
}

int32_t kelto::msg::QueueSend(int32_t lId, int64_t type64, const void* head, uint32_t headLen, const void* body,
                              uint32_t bodyLen) {
    Queue* q = Open(lId);
    if (q == nullptr) return -1;
    const int32_t type = static_cast<int32_t>(type64);
    const uint32_t ulSize = headLen + bodyLen;
    Node* n = static_cast<Node*>(PoolGet(NodeSize(ulSize)));
    if (n == nullptr) {
        Close(q);
        return -1;
    }
    if (headLen > 0) memcpy(n->data(), head, headLen);
    if (bodyLen > 0) memcpy(n->data() + headLen, body, bodyLen);
    n->type = type;
    n->len = ulSize;
    n->next = nullptr;
    {
        BriefLock lock(q->mutex);
        if (q->bytes + ulSize > (q->capacity & 0xFFFFFFFFu)) {
            PoolPut(n, NodeSize(ulSize), NodeSize(ulSize));
            Close(q);
            return -1;
        }
        const uint32_t l = ListOf(type);
        n->prev = q->last[l];
        if (q->last[l] != nullptr) q->last[l]->next = n;
        q->last[l] = n;
        if (q->first[l] == nullptr) q->first[l] = n;
        q->count += 1;
        q->bytes += ulSize;
        ++q->generation;
    }
    q->changed.notify_all();
    if (ZORP_SemPost(&q->sem[SendClass(type)]) != 0) {
        LogF(4, 1, MSG_SRC_FILE, __LINE__, "ZORP_SemPost failed! errno=%d", ZORP_GetLastErr());
    }
    Close(q);
    return 0;
}

extern "C" int32_t ZORP_MsgSnd(int32_t lId, const void* pBuf, uint32_t ulSize, int32_t /*lFlags*/) {
    if (pBuf == nullptr) return -1;
    const unsigned char* src = static_cast<const unsigned char*>(pBuf);
    int64_t type64;
    memcpy(&type64, src, sizeof type64);
    return QueueSend(lId, type64, src + 8, ulSize, nullptr, 0);
}

extern "C" int32_t ZORP_MsgRcv(int32_t lId, void* pBuf, uint32_t ulSize, int64_t llType, uint32_t ulTimeOut,
                               int32_t lFlags) {
    // Refusals say so in the thread's error number too, so that no earlier ENOMSG reads as "nothing waiting".
    if (pBuf == nullptr || llType == 0 || llType < -5) {
        ZORP_SetLastErr(EINVAL);
        return -1;
    }
    Queue* q = Open(lId);
    if (q == nullptr) {
        ZORP_SetLastErr(EINVAL);
        return -1;
    }
    unsigned char* buf = static_cast<unsigned char*>(pBuf);
    SemClass cls = RecvClass(llType);
    ZORP_SEM_S* sem = &q->sem[cls];
    int32_t len = -1;
    bool noWait = (lFlags & ZORP_MSG_IPC_NOWAIT) != 0;

    if (!noWait && ulTimeOut == 0) {
        for (;;) {
            if (!WaitBriefly(sem) && ZORP_SemWait(sem) != 0) continue;  // interrupted: wait again
            uint64_t seen = 0;
            Look r = LookOnce(q, cls, llType, buf, ulSize, true, &len, &seen);
            if (r == Look::kTaken) break;
            if (r == Look::kGone) return GiveUp(q, EIDRM);
            WaitForChange(q, seen, 0);  // what woke us was for another receiver: wait for the next message
        }
        Close(q);
        return len;
    }

    uint64_t remaining = noWait ? 0 : ulTimeOut;
    for (;;) {
        uint64_t start = NowMs();
        bool consumed;
        if (remaining > 0) {
            consumed = ZORP_SemWaitTimeOut(sem, static_cast<uint32_t>(remaining)) == 0;
            if (!consumed) {
                // Time-out, or an interrupted wait: go on only while time is left.
                uint64_t now = NowMs();
                if (now < start || now - start >= remaining) return GiveUp(q, ENOMSG);
                remaining -= now - start;
                continue;
            }
        } else {
            consumed = ZORP_SemWaitTimeOut(sem, 0) == 0;
        }
        uint64_t seen = 0;
        Look r = LookOnce(q, cls, llType, buf, ulSize, consumed, &len, &seen);
        if (r == Look::kTaken) break;
        if (r == Look::kGone) return GiveUp(q, EIDRM);
        if (remaining == 0) return GiveUp(q, ENOMSG);
        {
            const uint64_t now = NowMs();
            if (now < start || now - start >= remaining) return GiveUp(q, ENOMSG);
            WaitForChange(q, seen, remaining - (now - start));
        }
        uint64_t now = NowMs();
        if (now < start || now - start >= remaining) return GiveUp(q, ENOMSG);
        remaining -= now - start;
    }
    Close(q);
    return len;
}

extern "C" int32_t ZORP_MsgCtl(int32_t lId, int32_t lCmd, ZORP_MSQID_DS_S* pInfo) {
    if (lCmd > ZORP_MSG_IPC_STAT || lCmd < 0 || lId <= 0) return -1;
    if (pInfo == nullptr && lCmd != ZORP_MSG_IPC_RMID) return -1;
    Queue* q = Open(lId);
    if (q == nullptr) return -1;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        switch (lCmd) {
            case ZORP_MSG_IPC_RMID:
                wake = (q->openCount.fetch_or(kRemoved, std::memory_order_acq_rel) & kRemoved) == 0;
                ++q->generation;
                break;
            case ZORP_MSG_IPC_SET:
                q->capacity = pInfo->ullQbytes & 0xFFFFFFFFu;
                break;
            default:
                pInfo->ullLastActivity = q->taken;
                pInfo->ullCbytes = q->bytes;
                pInfo->ullQnum = q->count;
                pInfo->ullQbytes = q->capacity;
                break;
        }
    }
    if (wake) {
        // Waiters see the mark and give up, so the queue goes when the last of them returns.
        ZORP_SemPost(&q->sem[kDispatch]);
        ZORP_SemPost(&q->sem[kReply]);
        q->changed.notify_all();
    }
    Close(q);
    return 0;
}
