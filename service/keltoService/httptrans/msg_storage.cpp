#include "keltoService/msg_storage.h"

#include <cstring>
#include <new>

#include "kelto_os_mem.h"

namespace {

ZORP_MUTEX_S* makeMutex() {
    auto* mutex = new (std::nothrow) ZORP_MUTEX_S;
    if (mutex != nullptr && ZORP_MutexInitRecursive(mutex) != 0) {
        delete mutex;
        mutex = nullptr;
    }
    return mutex;
}

void dropMutex(ZORP_MUTEX_S* mutex) {
    if (mutex != nullptr) {
        ZORP_MutexDestroy(mutex);
        delete mutex;
    }
}

// Held for a whole store; a missing mutex leaves the ring unguarded, as documented.
class Guard {
public:
    explicit Guard(ZORP_MUTEX_S* mutex) : mutex_(mutex) {
        if (mutex_ != nullptr) {
            ZORP_MutexLock(mutex_);
        }
    }
    ~Guard() {
        if (mutex_ != nullptr) {
            ZORP_MutexUnLock(mutex_);
        }
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    ZORP_MUTEX_S* mutex_;
};

// Commands may carry passwords: what is released unread is wiped first.
void wipeAndRelease(char* text) {
    if (text != nullptr) {
        size_t length = std::strlen(text);
        kelto_memset_s(text, length, 0, length);
        delete[] text;
    }
}

bool store(char** slots, std::atomic<uint32_t>& in, const std::atomic<uint32_t>& out, uint32_t size,
           const char* text, unsigned long len) {
    if (text == nullptr || len == 0) {
        return false;
    }
    uint32_t head = in.load(std::memory_order_relaxed);
    if (head - out.load(std::memory_order_acquire) >= size) {
        return false;
    }
    char* copy = new (std::nothrow) char[len + 1];
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    // The slot is written before the counter publishes it.
    slots[head & (size - 1)] = copy;
    in.store(head + 1, std::memory_order_release);
    return true;
}

bool take(char** slots, const std::atomic<uint32_t>& in, std::atomic<uint32_t>& out, uint32_t size, char** result) {
    if (result == nullptr) {
        return false;
    }
    uint32_t tail = out.load(std::memory_order_relaxed);
    if (tail == in.load(std::memory_order_acquire)) {
        return false;
    }
    char*& slot = slots[tail & (size - 1)];
    *result = slot;
    // The slot is cleared before the counter frees it for the producer.
    slot = nullptr;
    out.store(tail + 1, std::memory_order_release);
    return *result != nullptr;
}

}  // namespace

msg_storage::msg_storage()
    : pRecvSlots(new char*[kSlots]()),
      uiRecvIn(0),
      uiRecvOut(0),
      uiRecvSize(kSlots),
      pSendSlots(new char*[kSlots]()),
      uiSendIn(0),
      uiSendOut(0),
      uiSendSize(kSlots),
      pSendMutex(makeMutex()),
      pRecvMutex(makeMutex()) {}

msg_storage::~msg_storage() {
    for (uint32_t i = 0; i < kSlots; ++i) {
        wipeAndRelease(pRecvSlots[i]);
        wipeAndRelease(pSendSlots[i]);
    }
    dropMutex(pSendMutex);
    dropMutex(pRecvMutex);
    delete[] pRecvSlots;
    delete[] pSendSlots;
}

bool msg_storage::RecvMsgImport(const char* text, unsigned long len) {
    Guard guard(pRecvMutex);
    return store(pRecvSlots, uiRecvIn, uiRecvOut, uiRecvSize, text, len);
}

bool msg_storage::RecvMsgExport(char** out) {
    return take(pRecvSlots, uiRecvIn, uiRecvOut, uiRecvSize, out);
}

bool msg_storage::SendMsgImport(const char* text, unsigned long len) {
    Guard guard(pSendMutex);
    return store(pSendSlots, uiSendIn, uiSendOut, uiSendSize, text, len);
}

bool msg_storage::SendMsgExport(char** out) {
    return take(pSendSlots, uiSendIn, uiSendOut, uiSendSize, out);
}

void msg_storage::ResetCounters(uint32_t value) {
    if (RecvCount() == 0) {
        uiRecvIn.store(value, std::memory_order_release);
        uiRecvOut.store(value, std::memory_order_release);
    }
    if (SendCount() == 0) {
        uiSendIn.store(value, std::memory_order_release);
        uiSendOut.store(value, std::memory_order_release);
    }
}
