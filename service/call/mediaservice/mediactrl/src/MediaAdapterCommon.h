// What the audio and the video adapter share: the engine call with its unbound-entry rule, the posted block that
// starts with an engine handle, and the bounded wait of a close for its own handler.
#pragma once

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "MediaMsg.h"
#include "MediaRecords.h"
#include "MediaServiceGlobal.h"
#include "Media_callfunc.h"
#include "kelto_mask_keyword.h"
#include "kelto_os_mem.h"

// Calls an engine entry point when it is bound; an unbound one is logged and answers `unbound`.
template <class R, class... A>
R MediaBoundEngineCall(const char* function, MediaEngineProc proc, const char* name, R unbound, A... args) {
    if (proc == nullptr) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_ERR, "function: [%s] not found", name);
        return unbound;
    }
    return MediaEngineCall<R>(proc, args...);
}

// The engine handle at the start of a posted data block.
inline void* MediaHandleOf(const void* data) {
    void* handle = nullptr;
    memcpy(&handle, data, sizeof(handle));
    return handle;
}

// The record behind the engine handle of a posted data block, copied out: the copy in the message is not aligned
// for it.
template <class Record>
Record MediaRecordOf(const void* data) {
    Record record;
    memcpy(&record, static_cast<const uint8_t*>(data) + sizeof(void*), sizeof(record));
    return record;
}

// The engine handle at the start of a message body; null when the body is shorter.
inline void* MediaBodyHandle(const MediaMsgView& view) {
    void* handle = nullptr;
    if (view.ulBodyLen >= sizeof(handle)) memcpy(&handle, view.pBody, sizeof(handle));
    return handle;
}

// One adapter's way onto the media thread: its post call and the line it logs when nothing was queued.
struct MediaAdapterPost {
    uint32_t (*asynCall)(pfnAsynFuncHandle pfnHandler, uint32_t ulValue1, uint32_t ulValue2, const void* pData,
                         uint32_t ulLen);
    const char* sendFailText;
};

// Posts handler with the handle and the record behind it as one data block, freed (wiped) at once. 0 queued; -1
// when the block is too large for a media message, cannot be allocated (allocText logged) or was not queued.
int32_t MediaPostHandleBlock(const MediaAdapterPost& post, const char* function, pfnAsynFuncHandle handler,
                             void* handle, uint32_t ulValue1, uint32_t ulValue2, const void* record,
                             uint32_t recordLen, const char* allocText);

// Closes waiting for their handler, by request id (shared by both adapters; ids never repeat).
class MediaCloseWaits {
public:
    static MediaCloseWaits& Instance() {
        static MediaCloseWaits waits;
        return waits;
    }
    uint64_t Begin() {
        std::lock_guard<std::mutex> hold(m_lock);
        uint64_t id = ++m_next;
        m_pending[id] = false;
        return id;
    }
    void Done(uint64_t id) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_pending.find(id);
            if (it == m_pending.end()) return; // the caller gave up
            it->second = true;
        }
        m_changed.notify_all();
    }
    void Forget(uint64_t id) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending.erase(id);
    }
    // Logs the wait's begin and end (the end with the time waited, 10 ms steps, 0 when done at once); true when
    // the handler ran within limit. The request is forgotten either way.
    bool Await(const char* function, uint64_t id, std::chrono::milliseconds limit) {
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_INFO, "wait for close begin");
        auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> hold(m_lock);
        bool doneAtOnce = m_pending[id];
        bool done = doneAtOnce || m_changed.wait_for(hold, limit, [&] { return m_pending[id]; });
        m_pending.erase(id);
        hold.unlock();
        auto waited = doneAtOnce ? 0
                                 : std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
        MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_INFO, "wait for close end (%u ms)",
                      static_cast<uint32_t>(waited / 10 * 10));
        return done;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint64_t, bool> m_pending;
    uint64_t m_next = 0;
};

constexpr auto MEDIA_CLOSE_WAIT = std::chrono::milliseconds(6000);

// The start port of a transport address (the low half of its port word); 0 means no pre-open.
inline uint16_t MediaPreOpenStartPort(const CMediaTransAddr& addr) { return static_cast<uint16_t>(addr.uiPortRange & 0xFFFF); }

// Fills the leading fields both engines' pre-open records share from a transport address: the address text, the
// start port, the IPv6 word, 127 and the port count (end - start + 1, or 20 when the end lies below the start).
// Logs the masked address for function.
template <class Record>
void MediaFillPreOpen(const char* function, Record& record, const CMediaTransAddr& addr) {
    char masked[KELTO_MASK_IPADDR_LEN] = {};
    kelto_filter_ipaddr_str(addr.strAddr.c_str(), masked, sizeof(masked));
    MediaLogWrite(function, __FILE__, __LINE__, MEDIA_LOG_INFO, "ip address: %s", masked);
    const uint16_t startPort = MediaPreOpenStartPort(addr);
    const uint16_t endPort = static_cast<uint16_t>(addr.uiPortRange >> 16);
    memset(&record, 0, sizeof(record));
    kelto_strncpy_s(record.acAddr, sizeof(record.acAddr), addr.strAddr.c_str(), sizeof(record.acAddr) - 1);
    record.usPort = startPort;
    record.ulIpv6Word = addr.uiIpv6Word;
    record.ulFixed = 127;
    record.ulPortRange = endPort >= startPort ? endPort - startPort + 1u : 20u;
}

// Takes what the engine bound: the RTP port, the RTCP port after it and the address text.
template <class Record>
void MediaTakePreOpen(CMediaTransAddr& addr, const Record& record) {
    addr.usRtpPort = record.usPort;
    addr.usRtcpPort = static_cast<uint16_t>(record.usPort + 1);
    addr.strAddr.assign(record.acAddr, strnlen(record.acAddr, sizeof(record.acAddr)));
}
