// The registry's in-process segment and its layout. The registry was laid out for memory shared between
// processes; here it is one heap block of this process, behind in-process versions of the shared-memory calls.
// As with System V segments, a removed segment stays valid until its last attach is gone: modules still attached
// when the system module stops keep a registry to detach from.
#include <cstdlib>
#include <mutex>
#include <new>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_shm"

namespace kelto::msg {
namespace {

struct Segment {
    bool made = false;
    bool removed = false;
    int32_t key = -1;
    uint32_t size = 0;
    unsigned char* mem = nullptr;
    uint32_t attaches = 0;
};

std::mutex g_segMutex;
Segment g_seg;

void FreeSegmentLocked() {
    if (g_seg.mem != nullptr) {
        RegistryDestroyMutexes(g_seg.mem);
        WipeFree(g_seg.mem, g_seg.size);
    }
    g_seg = Segment{};
}

}  // namespace

uint32_t RegistryOpen(unsigned char** out) {
    if (kelto_MSG_ShmGet(kShmKey, 0) != kShmKey) {
        MSG_LOG(4, ZORP_MSG_ERR_SHMGET, "fail to get the shared memory");
        return ZORP_MSG_ERR_SHMGET;
    }
    void* mem = kelto_MSG_ShmAt(kShmKey);
    if (mem == nullptr) return ZORP_MSG_ERR_SHMAT;
    *out = static_cast<unsigned char*>(mem);
    return 0;
}

void RegistryClose(unsigned char* shm) {
    if (shm != nullptr && kelto_MSG_ShmDt(shm) != 0) {
        MSG_LOG(3, ZORP_MSG_ERR_SHMDT, "fail to deal with MUnMap");
    }
}

void RegistryBuild(unsigned char* base, const uint32_t cfg[kCfgCount]) {
    uint32_t P = cfg[kCfgModules], M = cfg[kCfgMids], G = cfg[kCfgGroups], T = cfg[kCfgTraces];
    uint32_t S = cfg[kCfgStats], L = cfg[kCfgListenGroups], N = cfg[kCfgListenMembers];
    uint32_t W = (M + 31) / 32;
    RegHead* h = reinterpret_cast<RegHead*>(base);
    h->total = RegistryLength(cfg);
    h->P = P;
    h->M = M;
    h->G = G;
    h->T = T;
    h->S = S;
    h->L = L;
    h->N = N;
    uint32_t pos = kRegHeadLen;
    h->modPos = pos;
    pos += P * kEntryLen;
    h->statPos = pos;
    pos += S * kStatLen;
    h->perModPos = pos;
    pos += P * 2 * M * 4;
    h->traceIdxPos = pos;
    pos += P * T * 4;
    h->tracePos = pos;
    pos += T * kTraceLen;
    h->mcastPos = pos;
    pos += kMutexSlot + G * kGroupLen + G * P * W * 4;
    h->extraPos = pos;
    pos += kMutexSlot + P * kExtraLen;
    h->listenPos = pos;
    pos += kMutexSlot + L * (kListenFixed + kNameLen * N);

    new (Registry::MutexIn(h->mutex)) std::mutex;
    new (Registry::MutexIn(base + h->mcastPos)) std::mutex;
    new (Registry::MutexIn(base + h->extraPos)) std::mutex;
    new (Registry::MutexIn(base + h->listenPos)) std::mutex;

    Registry reg(base);
    uint32_t bitmaps = h->mcastPos + kMutexSlot + G * kGroupLen;
    for (uint32_t g = 0; g < G; ++g) reg.Group(g)->bitmapPos = bitmaps + g * P * W * 4;
    for (uint32_t i = 0; i < P; ++i) {
        ModEntry* e = reg.Entry(i);
        e->statIdxPos = h->perModPos + 2 * i * M * 4;
        e->midPos = e->statIdxPos + M * 4;
        uint32_t* mids = reg.Mids(e);
        for (uint32_t j = 0; j < M; ++j) mids[j] = kNoSlot;
        e->traceIdxPos = h->traceIdxPos + T * i * 4;
        e->queueId = -1;
        reg.Extra(i)->queueId = -1;
    }
    for (uint32_t t = 0; t < T; ++t) reg.Trace(t)->slot = t;
    for (uint32_t l = 0; l < L; ++l) reg.Listen(l)->queueId = -1;
}

void RegistryDestroyMutexes(unsigned char* base) {
    RegHead* h = reinterpret_cast<RegHead*>(base);
    if (h->total == 0) return;  // never built
    using std::mutex;
    Registry::MutexIn(h->mutex)->~mutex();
    Registry::MutexIn(base + h->mcastPos)->~mutex();
    Registry::MutexIn(base + h->extraPos)->~mutex();
    Registry::MutexIn(base + h->listenPos)->~mutex();
}

ModEntry* Registry::FindEntry(const char* name) const {
    if (name == nullptr || name[0] == '\0') return nullptr;
    for (uint32_t i = 0; i < P(); ++i) {
        ModEntry* e = Entry(i);
        if (e->name[0] != '\0' && NameEq(e->name, name)) return e;
    }
    return nullptr;
}

ModEntry* Registry::FreeEntry() const {
    for (uint32_t i = 1; i < P(); ++i) {
        ModEntry* e = Entry(i);
        if (e->name[0] == '\0') return e;
    }
    return nullptr;
}

uint32_t Registry::MidSlot(const ModEntry* e, uint32_t mid) const {
    const uint32_t* mids = Mids(e);
    for (uint32_t j = 0; j < M(); ++j) {
        if (mids[j] == mid) return j;
    }
    return kNoSlot;
}

ListenEnt* Registry::FindListen(const char* name) const {
    if (name == nullptr || name[0] == '\0') return nullptr;
    for (uint32_t i = 0; i < Head()->L; ++i) {
        ListenEnt* l = Listen(i);
        if (l->name[0] != '\0' && NameEq(l->name, name)) return l;
    }
    return nullptr;
}

GroupEnt* Registry::FindGroup(const char* name) const {
    if (name == nullptr || name[0] == '\0') return nullptr;
    for (uint32_t i = 0; i < Head()->G; ++i) {
        GroupEnt* g = Group(i);
        if (g->name[0] != '\0' && NameEq(g->name, name)) return g;
    }
    return nullptr;
}

}  // namespace kelto::msg

using namespace kelto::msg;

extern "C" void kelto_MSG_ShmInit(void) {
    std::lock_guard<std::mutex> lock(g_segMutex);
    // A removed segment that modules still hold stays theirs until they detach.
    if (g_seg.mem != nullptr && g_seg.attaches > 0) return;
    FreeSegmentLocked();
}

extern "C" int32_t kelto_MSG_ShmGet(int32_t lKey, uint32_t ulSize) {
    if (lKey == -1) return -1;
    std::lock_guard<std::mutex> lock(g_segMutex);
    if (g_seg.made) {
        if (g_seg.removed) return -1;
        return g_seg.key == lKey ? lKey : -1;
    }
    if (ulSize == 0) return -1;
    g_seg.made = true;
    g_seg.key = lKey;
    g_seg.size = ulSize;
    return lKey;
}

extern "C" void* kelto_MSG_ShmAt(int32_t lKey) {
    std::lock_guard<std::mutex> lock(g_segMutex);
    if (!g_seg.made || g_seg.removed || g_seg.key != lKey) return nullptr;
    if (g_seg.mem == nullptr) {
        g_seg.mem = static_cast<unsigned char*>(ZAlloc(g_seg.size));
        if (g_seg.mem == nullptr) return nullptr;
    }
    ++g_seg.attaches;
    return g_seg.mem;
}

extern "C" int32_t kelto_MSG_ShmDt(void* pMem) {
    std::lock_guard<std::mutex> lock(g_segMutex);
    if (pMem == nullptr || pMem != g_seg.mem || g_seg.attaches == 0) return 1;
    if (--g_seg.attaches == 0 && g_seg.removed) FreeSegmentLocked();
    return 0;
}

extern "C" int32_t kelto_MSG_ShmCtl(int32_t lKey, int32_t lCmd) {
    std::lock_guard<std::mutex> lock(g_segMutex);
    if (lCmd != 0 || !g_seg.made || g_seg.removed || g_seg.key != lKey) return 1;
    g_seg.removed = true;
    if (g_seg.attaches == 0) FreeSegmentLocked();
    return 0;
}
