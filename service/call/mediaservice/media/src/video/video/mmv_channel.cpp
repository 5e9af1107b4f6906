// Channel records and the list of live ones. The list mutex is held for a walk or a change only, never while an
// operation works on a record.
#include <new>
#include <vector>

#include "mmv_inspect.h"
#include "mmv_internal.h"
#include "mmv_svc.h"

namespace {

// One list node: the record and the next node; g_InstanceList is the head whose next is the first real node.
struct MmvNode {
    tagMMV* pstMmv;
    MmvNode* pstNext;
};

MmvNode g_InstanceList = {nullptr, nullptr};
ZORP_MUTEX_S g_InstanceLock = ZORP_MUTEX_INITIALIZER;
uint32_t g_uiChannelID = 0;

constexpr uint32_t kMtuAtCreation = 1500;
constexpr uint32_t kCabacNotSet = 255;
constexpr uint32_t kCodecParts = 4 | 8;
constexpr uint32_t kOtherParts = 1 | 2 | 16;

// Whether the channel is still open: a codec the caller still wants, or a capture or render still wanted and
// actually opened. A capture or render bit whose part never opened (a render without a window, as a video control
// leaves it on the projection stream) holds nothing; the caller's last close does not name it, and the record
// would be lost.
bool StillOpen(const tagMMV* r) {
    return (r->uiOpenSwitch & kCodecParts) != 0 || (r->uiOpenSwitch & r->uiOpenedStatus & kOtherParts) != 0;
}

// Walks the list under the lock.
template <class Visit>
void Walk(Visit visit) {
    ZORP_MutexLock(&g_InstanceLock);
    for (MmvNode* node = g_InstanceList.pstNext; node != nullptr; node = node->pstNext) {
        if (!visit(node)) break;
    }
    ZORP_MutexUnLock(&g_InstanceLock);
}

bool Listed(const void* hMmv) {
    bool found = false;
    Walk([&](MmvNode* node) {
        found = node->pstMmv == hMmv;
        return !found;
    });
    return found;
}

// Engine objects the channel still holds: a close that the engine refused in part (a capture it would not delete,
// a decoder kept because its report registration stayed) leaves them, and freeing the record would lose them.
// A multi-stream channel holds its up-streams' encoders and RTCP channels and its down-streams' decoders, RTCP
// encoders and renders in its tables: the streams holding any.
uint32_t SvcObjectsHeld(const tagMMV* r) {
    uint32_t held = 0;
    for (const MmvSvcUpStream& up : r->astSvcUpStream) held += up.hEncChannel != 0 || up.hRtcpChannel != 0 ? 1 : 0;
    for (const MmvSvcDownStream& down : r->astSvcDownStream)
        held += down.hRtcpEncChannel != 0 || down.hDecChannel != 0 || down.hRender != 0 ? 1 : 0;
    return held;
}

bool EngineObjectsHeld(const tagMMV* r) {
    return r->hCapture != 0 || r->hEncChannel != 0 || r->hDecChannel != 0 || r->hLclRender != 0 ||
           r->hRmtRender != 0 || SvcObjectsHeld(r) != 0;
}

void FreeRecord(tagMMV* record) {
    // The resend timer's firing reads the record: it is stopped for good first.
    SvcFreeTmmbrTimer(record);
    VideoFreeMediaSocket(record);
    MmvFreeInspectView(record);
    record->~tagMMV();
    ZORP_MemFreeD(record, __LINE__, __FILE__);
}

}  // namespace

std::vector<tagMMV*> MmvChannels() {
    std::vector<tagMMV*> channels;
    Walk([&](MmvNode* node) {
        channels.push_back(node->pstMmv);
        return true;
    });
    return channels;
}

tagMMV* MmvFindSvcChannel(uint32_t uiIdPlusOne) {
    tagMMV* found = nullptr;
    Walk([&](MmvNode* node) {
        tagMMV* mmv = node->pstMmv;
        if (__atomic_load_n(&mmv->bSvc, __ATOMIC_RELAXED) != 1) return true;
        if (uiIdPlusOne != 0 && mmv->uiChannelId + 1 != uiIdPlusOne) return true;
        found = mmv;
        return false;
    });
    return found;
}

bool CheckInstance(const void* hMmv) {
    if (hMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return false;
    }
    return Listed(hMmv);
}

uint32_t MmvChannelCount() {
    uint32_t count = 0;
    Walk([&](MmvNode*) {
        ++count;
        return true;
    });
    return count;
}

int32_t MmvCheckChannel(const char* function, MMV_HANDLE hMmv) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("%s: mmv is uninit!", function);
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr) {
        MMV_LOG_ERR("%s: hMmv is null!", function);
        return MMV_RESULT_NULL_CHANNEL;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("%s: can not find the instance!", function);
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

extern "C" {

int32_t MMVOpenChannel(MMV_HANDLE* phMmv) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (phMmv == nullptr) {
        MMV_LOG_ERR("phMmv is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (*phMmv != nullptr && Listed(*phMmv)) {
        MMV_LOG_INFO("reopening!!!!!!");
        return MMV_RESULT_OK;
    }
    MMV_LOG_INFO("first opening!!!!!!");
    void* memory = ZORP_MemMallocS(sizeof(tagMMV), 0, __LINE__, __FILE__);
    if (memory == nullptr) {
        MMV_LOG_ERR("err>malloc(MMV)");
        return MMV_RESULT_NO_MEMORY;
    }
    tagMMV* record = new (memory) tagMMV();
    ZORP_MutexLock(&g_InstanceLock);
    record->uiChannelId = g_uiChannelID++;
    ZORP_MutexUnLock(&g_InstanceLock);
    record->enCaptureType = MMV_CAPTURE_NONE;
    record->uiMtu = kMtuAtCreation;
    record->hDecChannel = 0;
    record->hEncChannel = 0;
    record->uiCabac = kCabacNotSet;

    auto* node = static_cast<MmvNode*>(ZORP_MemMallocS(sizeof(MmvNode), 0, __LINE__, __FILE__));
    if (node == nullptr) {
        MMV_LOG_ERR("err>malloc error");
        FreeRecord(record);
        return MMV_RESULT_FAIL;
    }
    node->pstMmv = record;
    node->pstNext = nullptr;
    *phMmv = record;
    ZORP_MutexLock(&g_InstanceLock);
    MmvNode* tail = &g_InstanceList;
    while (tail->pstNext != nullptr) tail = tail->pstNext;
    tail->pstNext = node;
    ZORP_MutexUnLock(&g_InstanceLock);
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVCloseChannel(MMV_HANDLE hMmv) {
    if (hMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    // The open switch is read only once the handle is known to name a live record: a stale handle must not be
    // read, let alone freed a second time.
    MmvNode* unlinked = nullptr;
    bool listed = false;
    bool stillOpen = false;
    bool busy = false;
    bool held = false;
    ZORP_MutexLock(&g_InstanceLock);
    for (MmvNode* prev = &g_InstanceList; prev->pstNext != nullptr; prev = prev->pstNext) {
        MmvNode* node = prev->pstNext;
        if (node->pstMmv != hMmv) continue;
        listed = true;
        stillOpen = StillOpen(node->pstMmv);
        busy = !stillOpen && MmvThreadsRunning(node->pstMmv);
        held = !stillOpen && EngineObjectsHeld(node->pstMmv);
        if (!stillOpen && !busy && !held) {
            prev->pstNext = node->pstNext;
            unlinked = node;
        }
        break;
    }
    ZORP_MutexUnLock(&g_InstanceLock);
    if (!listed) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    if (stillOpen) return MMV_RESULT_OK;
    // Threads still reading the record (closes that never covered both codecs) keep it alive.
    if (busy) {
        MMV_LOG_ERR("err>worker threads still running, channel not freed");
        return MMV_RESULT_FAIL;
    }
    if (held) {
        const auto* r = static_cast<const tagMMV*>(hMmv);
        MMV_LOG_ERR("err>engine objects still held (capture:%x encoder:%x decoder:%x renders:%x,%x multi-stream:%u), "
                    "channel not freed",
                    static_cast<uint32_t>(r->hCapture), static_cast<uint32_t>(r->hEncChannel),
                    static_cast<uint32_t>(r->hDecChannel), static_cast<uint32_t>(r->hLclRender),
                    static_cast<uint32_t>(r->hRmtRender), SvcObjectsHeld(r));
        return MMV_RESULT_FAIL;
    }
    MMV_LOG_INFO("completely closing");
    tagMMV* record = unlinked->pstMmv;
    record->pfnEventCallback.store(nullptr);
    ZORP_MemFreeD(unlinked, __LINE__, __FILE__);
    FreeRecord(record);
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"
