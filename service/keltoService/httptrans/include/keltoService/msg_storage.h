#pragma once
// Two fixed rings of NUL-terminated texts between a host program and a JSON command service: commands come in
// through one, replies and events go out through the other. Built once as the static library msg_storage, which
// every library carrying a command service links (hidden, one copy per library); it needs the OS adapter only.
#include <atomic>
#include <cstdint>

#include "kelto_os_thread.h"

class msg_storage {
public:
    // Ring capacity; a power of two so that a counter's slot is counter AND (size - 1).
    static constexpr uint32_t kSlots = 1024;

    msg_storage();
    // Texts still queued are wiped and released with the storage.
    ~msg_storage();
    msg_storage(const msg_storage&) = delete;
    msg_storage& operator=(const msg_storage&) = delete;

    // Stores a copy of len bytes of text with a NUL added in the inbound ring; false for a null text, a len of 0,
    // a full ring (nothing is copied then, nothing unread is overwritten) or no memory.
    bool RecvMsgImport(const char* text, unsigned long len);
    // Hands out the oldest inbound text (the taker releases it with delete[]); false for a null out, an empty
    // ring, or an empty slot (skipped).
    bool RecvMsgExport(char** out);
    // The same two for the outbound ring.
    bool SendMsgImport(const char* text, unsigned long len);
    bool SendMsgExport(char** out);

    // Texts waiting in each ring.
    uint32_t RecvCount() const { return uiRecvIn.load(std::memory_order_acquire) - uiRecvOut.load(std::memory_order_acquire); }
    uint32_t SendCount() const { return uiSendIn.load(std::memory_order_acquire) - uiSendOut.load(std::memory_order_acquire); }

    // Moves both counters of both rings to value (empty rings only); lets a test cross the 2^32 wrap quickly.
    void ResetCounters(uint32_t value);

private:
    char** pRecvSlots;
    std::atomic<uint32_t> uiRecvIn;
    std::atomic<uint32_t> uiRecvOut;
    uint32_t uiRecvSize;
    char** pSendSlots;
    std::atomic<uint32_t> uiSendIn;
    std::atomic<uint32_t> uiSendOut;
    uint32_t uiSendSize;
    // Guards the producers of the outbound ring (service thread, synchronous callers, event threads); null when
    // it could not be made, and the ring then runs unguarded.
    ZORP_MUTEX_S* pSendMutex;
    // Guards the producers of the inbound ring, so that several host threads may hand in commands at once.
    ZORP_MUTEX_S* pRecvMutex;
};
