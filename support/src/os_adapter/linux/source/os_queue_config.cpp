// OS adapter: named in-process message queues with a bounded capacity. Each queue guards its messages with its
// own mutex; readers and writers wait on two condition variables outside it (not empty, not full), on the
// monotonic clock so that a change of the wall clock does not stretch or cut a time-out.
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "kelto_os_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kNameKept = 32;

struct Queue {
    uint32_t id = 0;
    std::string name;
    uint32_t capacity = 0;
    uint32_t maxMsgLength = 0;
    uint32_t mode = 0;
    std::mutex lock;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    std::deque<std::vector<unsigned char>> messages;
    bool deleted = false;  // set by delete so that waiting threads give up instead of waiting on a dead queue
};

struct Registry {
    std::mutex lock;
    std::map<uint32_t, std::shared_ptr<Queue>> queues;
    uint32_t nextId = 1;
};

// Never destroyed: threads may still use queues while the process exits.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

std::shared_ptr<Queue> find(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.queues.find(id);
    return it == r.queues.end() ? nullptr : it->second;
}

// Waits on cv while blocked() holds: true when the wait ended because blocked() no longer holds (or the queue was
// deleted), false on time-out. timeoutMs 0 waits without limit.
template <typename Pred>
bool waitWhile(std::unique_lock<std::mutex>& held, std::condition_variable& cv, uint32_t timeoutMs, Pred blocked) {
    if (timeoutMs == 0) {
        cv.wait(held, [&] { return !blocked(); });
        return true;
    }
    return cv.wait_until(held, Clock::now() + std::chrono::milliseconds(timeoutMs), [&] { return !blocked(); });
}

uint32_t create(const char* name, uint32_t capacity, uint32_t* id, uint32_t mode, uint32_t maxMsgLength) {
    auto queue = std::make_shared<Queue>();
    queue->name.assign(name, strnlen(name, kNameKept));
    queue->capacity = capacity;
    queue->maxMsgLength = maxMsgLength;
    queue->mode = mode;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.nextId > KELTO_QUEUE_MAX_ID) {
        return KELTO_QUEUE_ERR_CREATE_ID;
    }
    queue->id = r.nextId++;
    r.queues.emplace(queue->id, queue);
    *id = queue->id;
    return 0;
}

uint32_t write(uint32_t id, const void* data, uint32_t length, uint32_t timeoutMs) {
    std::shared_ptr<Queue> q = find(id);
    if (q == nullptr) {
        return KELTO_QUEUE_ERR_WRITE_ID;
    }
    if (length == 0 || length > q->maxMsgLength) {
        return KELTO_QUEUE_ERR_WRITE_LENGTH;
    }
    std::vector<unsigned char> message(static_cast<const unsigned char*>(data),
                                       static_cast<const unsigned char*>(data) + length);
    std::unique_lock<std::mutex> held(q->lock);
    bool room =
        waitWhile(held, q->notFull, timeoutMs, [&] { return !q->deleted && q->messages.size() >= q->capacity; });
    if (q->deleted) {
        return KELTO_QUEUE_ERR_WRITE_ID;
    }
    if (!room) {
        return KELTO_QUEUE_ERR_WRITE_TIMEOUT;
    }
    q->messages.push_back(std::move(message));
    held.unlock();
    q->notEmpty.notify_one();
    return 0;
}

uint32_t read(uint32_t id, uint32_t timeoutMs, void* buffer, uint32_t bufferLength) {
    std::shared_ptr<Queue> q = find(id);
    if (q == nullptr) {
        return KELTO_QUEUE_ERR_READ_ID;
    }
    std::unique_lock<std::mutex> held(q->lock);
    bool got = waitWhile(held, q->notEmpty, timeoutMs, [&] { return !q->deleted && q->messages.empty(); });
    if (q->deleted) {
        return KELTO_QUEUE_ERR_READ_ID;
    }
    if (!got) {
        return KELTO_QUEUE_ERR_READ_TIMEOUT;
    }
    std::vector<unsigned char> message = std::move(q->messages.front());
    q->messages.pop_front();
    held.unlock();
    q->notFull.notify_one();
    uint32_t n = message.size() < bufferLength ? static_cast<uint32_t>(message.size()) : bufferLength;
    memcpy(buffer, message.data(), n);
    return n;
}

}  // namespace

extern "C" {

uint32_t KELTO_QueueCreate(const char* name, uint32_t capacity, uint32_t* id, uint32_t mode, uint32_t maxMsgLength) {
    if (maxMsgLength == 0) {
        return KELTO_QUEUE_ERR_CREATE_MAXLEN;
    }
    if (mode > 1) {
        return KELTO_QUEUE_ERR_CREATE_MODE;
    }
    if (name == nullptr) {
        return KELTO_QUEUE_ERR_CREATE_NAME;
    }
    if (id == nullptr) {
        return KELTO_QUEUE_ERR_CREATE_ID;
    }
    try {
        return create(name, capacity, id, mode, maxMsgLength);
    } catch (const std::bad_alloc&) {
        return KELTO_QUEUE_ERR_NOMEM;
    } catch (const std::system_error&) {
        return KELTO_QUEUE_ERR_CREATE_SYNC;
    }
}

uint32_t KELTO_QueueDelete(uint32_t id) {
    std::shared_ptr<Queue> q;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.queues.find(id);
        if (it == r.queues.end()) {
            return KELTO_QUEUE_ERR_DELETE_ID;
        }
        q = std::move(it->second);
        r.queues.erase(it);
    }
    {
        std::lock_guard<std::mutex> held(q->lock);
        q->deleted = true;
        q->messages.clear();
    }
    q->notEmpty.notify_all();
    q->notFull.notify_all();
    return 0;
}

uint32_t KELTO_QueueWrite(uint32_t id, const void* data, uint32_t length, uint32_t timeoutMs) {
    if (data == nullptr) {
        return find(id) == nullptr ? KELTO_QUEUE_ERR_WRITE_ID : KELTO_QUEUE_ERR_WRITE_DATA;
    }
    try {
        return write(id, data, length, timeoutMs);
    } catch (const std::bad_alloc&) {
        return KELTO_QUEUE_ERR_NOMEM;
    } catch (const std::system_error&) {
        return KELTO_QUEUE_ERR_WRITE_ID;
    }
}

uint32_t KELTO_QueueRead(uint32_t id, uint32_t timeoutMs, void* buffer, uint32_t bufferLength) {
    if (buffer == nullptr) {
        return find(id) == nullptr ? KELTO_QUEUE_ERR_READ_ID : KELTO_QUEUE_ERR_READ_BUFFER;
    }
    if (bufferLength == 0) {
        return find(id) == nullptr ? KELTO_QUEUE_ERR_READ_ID : KELTO_QUEUE_ERR_READ_LENGTH;
    }
    try {
        return read(id, timeoutMs, buffer, bufferLength);
    } catch (const std::system_error&) {
        return KELTO_QUEUE_ERR_READ_ID;
    }
}

uint32_t KELTO_QueueGetMsgNum(uint32_t id) {
    std::shared_ptr<Queue> q = find(id);
    if (q == nullptr) {
        return KELTO_QUEUE_ERR_COUNT_ID;
    }
    std::lock_guard<std::mutex> held(q->lock);
    return static_cast<uint32_t>(q->messages.size());
}

}  // extern "C"
