// Modules of this process: attach and detach through the system module, message-id handlers, trace callbacks,
// listen groups and the stop request.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_apiinit"

namespace kelto::msg {
namespace {

constexpr uint32_t kAttachWaitMs = 10000;
constexpr uint32_t kPollMs = 10;

std::shared_mutex g_modMutex;  // guards g_modules and g_system; look-ups share it
// The host's module threads run until the process ends, also while its exit destroys statics: the registry is
// made once and never destroyed, so that a late look-up never walks a freed list.
std::list<ModulePtr>& g_modules = *new std::list<ModulePtr>;  // newest first
ModulePtr& g_system = *new ModulePtr;
std::mutex g_attachMutex;  // one attach or detach at a time, never held by the system module's thread

uintptr_t SamePointer(void* key, void* item) { return key == item ? 0 : 1; }
void FreeClone(void* item) { WipeFree(item, kHeadLen + 4); }

void RemoveRecord(const ModulePtr& m) {
    std::unique_lock<std::shared_mutex> lock(g_modMutex);
    g_modules.remove(m);
}

ModulePtr FindInList(const char* name) {
    std::shared_lock<std::shared_mutex> lock(g_modMutex);
    for (const ModulePtr& m : g_modules) {
        if (NameEq(m->name, name)) return m;
    }
    return nullptr;
}

// Puts a system request (code, name, two parameters) straight into the system module's queue.
int32_t SendSysRequest(const Registry& reg, const char* src, uint32_t code, const char* name, uint32_t p1,
                       uint32_t p2) {
    int32_t qid;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        qid = reg.Entry(0)->queueId;
    }
    alignas(BlockHead) unsigned char buf[kHeadLen + 24] = {};
    BlockHead* h = reinterpret_cast<BlockHead*>(buf);
    h->type = kSysType;
    NameSet(h->msg.acSrcName, src);
    NameSet(h->msg.acDstName, "msg");
    h->msg.ulSenderThread = ThreadNumber();
    h->msg.ulLength = 24;
    unsigned char* d = DataOf(h);
    memcpy(d, &code, 4);
    NameSet(reinterpret_cast<char*>(d + 4), name);
    memcpy(d + 16, &p1, 4);
    memcpy(d + 20, &p2, 4);
    return qid < 0 ? -1 : QueueBlock(qid, h, 24);
}

struct EntryState {
    bool found = false;
    bool hasQueue = false;
    ModEntry* entry = nullptr;
};

EntryState LookEntry(const Registry& reg, const char* name) {
    std::lock_guard<std::mutex> lock(reg.RegMutex());
    EntryState s;
    s.entry = reg.FindEntry(name);
    if (s.entry != nullptr) {
        s.found = true;
        s.hasQueue = s.entry->queueId >= 0;
    }
    return s;
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The polls of an attach or detach end at a deadline on the monotonic clock: on a loaded machine each 10 ms sleep
// takes longer, and counting them would stretch the 10,000 ms wait.
class Deadline {
public:
    explicit Deadline(uint32_t ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    bool Passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

uint32_t InitImplLocked(const char* name, uint32_t cap, uint32_t limit);

uint32_t InitImpl(const char* name, uint32_t cap, uint32_t limit) {
    try {
        return InitImplLocked(name, cap, limit);
    } catch (const std::bad_alloc&) {
        return ZORP_MSG_ERR_NOMEM;
    }
}

uint32_t InitImplLocked(const char* name, uint32_t cap, uint32_t limit) {
    if (name == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (!NameOk(name)) return ZORP_MSG_ERR_PARA;
    std::lock_guard<std::mutex> attach(g_attachMutex);

    ModulePtr rec = FindInList(name);
    bool entryLost = false;
    if (rec != nullptr) {
        std::lock_guard<std::mutex> lock(rec->Reg().RegMutex());
        entryLost = rec->entry == nullptr || !NameEq(rec->entry->name, name);
    }
    if (entryLost) {
        // Its entry was taken away (a forcible detach): start again from scratch.
        RemoveRecord(rec);
        rec = nullptr;
    }
    bool attached = rec != nullptr && rec->attachCount > 0;
    bool wantQueue = cap != 0 && limit != 0;
    unsigned char* shm = nullptr;
    if (!attached) {
        uint32_t r = RegistryOpen(&shm);
        if (r != 0) return r;
        if (LookEntry(Registry(shm), name).found) {
            MSG_LOG(4, ZORP_MSG_ERR_EXIST, "appname is existed");
            RegistryClose(shm);
            return ZORP_MSG_ERR_EXIST;
        }
    } else {
        shm = rec->shm;
        bool hasQueue;
        {
            std::lock_guard<std::mutex> lock(Registry(shm).RegMutex());
            hasQueue = rec->entry->queueId >= 0;
        }
        if (!wantQueue || hasQueue) {
            ++rec->attachCount;
            return 0;
        }
    }
    Registry reg(shm);
    if (SendSysRequest(reg, name, ZORP_MSG_CMD_ATTACH, name, cap, limit) != 0) {
        if (!attached) RegistryClose(shm);
        MSG_LOG(4, ZORP_MSG_ERR_QSEND, "msgsnd failed!\n");
        return ZORP_MSG_ERR_QSEND;
    }
    EntryState st;
    for (Deadline wait(kAttachWaitMs);;) {
        bool last = wait.Passed();
        st = LookEntry(reg, name);
        if (st.found && (!wantQueue || st.hasQueue)) break;
        st.found = false;
        if (last) break;
        SleepMs(kPollMs);
    }
    if (!st.found) {
        if (!attached) {
            SendSysRequest(reg, name, ZORP_MSG_CMD_DETACH, name, 0, 0);
            RegistryClose(shm);
        }
        MSG_LOG(4, ZORP_MSG_ERR_QCREATE, "time is out,fail to creat queue");
        return ZORP_MSG_ERR_QCREATE;
    }
    if (attached) {
        ++rec->attachCount;
        return 0;
    }
    ModulePtr m(new (std::nothrow) Module);
    if (m == nullptr) {
        SendSysRequest(reg, name, ZORP_MSG_CMD_DETACH, name, 0, 0);
        RegistryClose(shm);
        return 1;
    }
    NameSet(m->name, name);
    m->pid = ZORP_GetPID();
    m->shm = shm;
    m->entry = st.entry;
    uint32_t r = ModuleSetup(*m);
    if (r != 0) {
        m->shm = nullptr;
        SendSysRequest(reg, name, ZORP_MSG_CMD_DETACH, name, 0, 0);
        RegistryClose(shm);
        MSG_LOG(4, ZORP_MSG_ERR_INITDATA, "fail to init global data of process");
        return ZORP_MSG_ERR_INITDATA;
    }
    m->attachCount = 1;
    try {
        std::unique_lock<std::shared_mutex> lock(g_modMutex);
        g_modules.push_front(m);
    } catch (const std::bad_alloc&) {
        m->shm = nullptr;
        SendSysRequest(reg, name, ZORP_MSG_CMD_DETACH, name, 0, 0);
        RegistryClose(shm);
        return ZORP_MSG_ERR_NOMEM;
    }
    return 0;
}

uint32_t DestroyImpl(const char* name) {
    if (name == nullptr) return ZORP_MSG_ERR_NULLPTR;
    std::lock_guard<std::mutex> attach(g_attachMutex);
    ModulePtr m = FindInList(name);
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    if (m->attachCount == 0) return ZORP_MSG_ERR_NOTATTACHED;
    if (--m->attachCount > 0) return 0;
    Registry reg = m->Reg();
    char entryName[kNameLen] = {};
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        if (m->entry != nullptr) memcpy(entryName, m->entry->name, kNameLen);
    }
    if (entryName[0] == '\0') NameSet(entryName, name);
    if (SendSysRequest(reg, entryName, ZORP_MSG_CMD_DETACH, entryName, 0, 0) != 0) {
        // No system module takes it any more (it stopped): nothing to wait for.
        MSG_LOG(3, ZORP_MSG_ERR_QSEND, "fail to send message of destruction");
    } else {
        bool gone = false;
        for (Deadline wait(kAttachWaitMs); !gone;) {
            bool last = wait.Passed();
            gone = !LookEntry(reg, name).found;
            if (gone || last) break;
            SleepMs(kPollMs);
        }
        if (!gone) MSG_LOG(3, ZORP_MSG_ERR_NOSYS, "fail to deal with  message of destruction");
    }
    ModuleRelease(*m);
    RemoveRecord(m);
    return 0;
}

ModulePtr Resolve(const char* name, uint32_t* err) {
    ModulePtr m = FindModule(name);
    if (m == nullptr) {
        *err = ZORP_MSG_ERR_NOMODULE;
    } else if (m->attachCount == 0) {
        *err = ZORP_MSG_ERR_NOTATTACHED;
        m = nullptr;
    }
    return m;
}

void ClearMidBits(const Registry& reg, const ModEntry* e, uint32_t slot) {
    std::lock_guard<std::mutex> lock(reg.McastMutex());
    uint32_t idx = reg.EntryIndex(e);
    for (uint32_t g = 0; g < reg.Head()->G; ++g) {
        uint32_t* row = reg.GroupRow(reg.Group(g), idx);
        row[slot / 32] &= ~(1u << (slot % 32));
    }
}

// Unlinks the statistics record of a slot; the registry mutex is held.
void UnlinkStat(const Registry& reg, ModEntry* e, uint32_t slot) {
    uint32_t* stats = reg.StatIdx(e);
    if (stats[slot] == 0) return;
    StatRec* s = reg.At<StatRec>(stats[slot]);
    s->owner = 0;
    s->mid = kNoSlot;
    stats[slot] = 0;
    bool any = false;
    for (uint32_t j = 0; j < reg.M(); ++j) any = any || stats[j] != 0;
    if (!any) e->flags &= ~kFlagStat;
}

}  // namespace

Module::~Module() {
    if (contexts != nullptr) ZORP_DLinkList_Deinit(contexts, 0);
    free(handlers);
    if (shm != nullptr) RegistryClose(shm);
}

uint32_t ModuleSetup(Module& m) {
    if (ZORP_DLinkList_Init(SamePointer, FreeClone, &m.contexts) != 0) {
        m.contexts = nullptr;
        return ZORP_MSG_ERR_CTXTLIST;
    }
    m.handlerCount = m.Reg().M();
    m.handlers = static_cast<ZORP_MSG_PROC_FUNC*>(calloc(m.handlerCount, sizeof(ZORP_MSG_PROC_FUNC)));
    if (m.handlers == nullptr) {
        MSG_LOG(4, ZORP_MSG_ERR_NOMEM, "fail to allocate memory");
        ZORP_DLinkList_Deinit(m.contexts, 0);
        m.contexts = nullptr;
        return ZORP_MSG_ERR_NOMEM;
    }
    return 0;
}

// Frees the kept contexts and forgets the handlers; the registry goes with the last reference to the record.
void ModuleRelease(Module& m) {
    std::lock_guard<std::mutex> lock(m.handlerMutex);
    if (m.contexts != nullptr) {
        ZORP_DLinkList_Deinit(m.contexts, 0);
        m.contexts = nullptr;
    }
    for (uint32_t i = 0; i < m.handlerCount; ++i) __atomic_store_n(&m.handlers[i], nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&m.trace, nullptr, __ATOMIC_RELEASE);
    m.registered = 0;
    m.attachCount = 0;
}

ModulePtr FindModule(const char* name) {
    if (name == nullptr) return nullptr;
    std::shared_lock<std::shared_mutex> lock(g_modMutex);
    if (NameEq(name, "msg")) return g_system;
    for (const ModulePtr& m : g_modules) {
        if (NameEq(m->name, name)) return m;
    }
    return nullptr;
}

ModulePtr LastAttached() {
    std::shared_lock<std::shared_mutex> lock(g_modMutex);
    return g_modules.empty() ? nullptr : g_modules.front();
}

ModulePtr FirstAttached() {
    std::shared_lock<std::shared_mutex> lock(g_modMutex);
    return g_modules.empty() ? nullptr : g_modules.back();
}

ModulePtr SystemModule() {
    std::shared_lock<std::shared_mutex> lock(g_modMutex);
    return g_system;
}

void SetSystemModule(ModulePtr m) {
    std::unique_lock<std::shared_mutex> lock(g_modMutex);
    g_system = std::move(m);
}

ModulePtr SenderModule(const char* name) {
    ModulePtr m = FindModule(name);
    if (m == nullptr && name != nullptr && !NameEq(name, "msg")) m = FirstAttached();
    return m;
}

ModulePtr RegistryOwner() {
    ModulePtr m = SystemModule();
    return m != nullptr ? m : FirstAttached();
}

int32_t ListenQueueOf(const Registry& reg, const char* group) {
    std::lock_guard<std::mutex> lock(reg.ListenMutex());
    ListenEnt* l = reg.FindListen(group);
    return l == nullptr ? -1 : l->queueId;
}

bool ListenServedBy(const Registry& reg, const char* group, pthread_t self) {
    std::lock_guard<std::mutex> lock(reg.ListenMutex());
    ListenEnt* l = reg.FindListen(group);
    if (l == nullptr) return false;
    pthread_t t;
    static_assert(sizeof t <= sizeof l->thread, "thread handle fits its field");
    memcpy(&t, l->thread, sizeof t);
    return t != 0 && pthread_equal(t, self);
}

}  // namespace kelto::msg

using namespace kelto::msg;

extern "C" uint32_t ZORP_MSG_Init(const char* pcName, uint32_t ulQueueBytes, uint32_t ulMsgLimit) {
    return InitImpl(pcName, ulQueueBytes, ulMsgLimit);
}

extern "C" uint32_t ZORP_MSG_InitEx(const char* pcName, uint32_t ulQueueBytes, uint32_t ulMsgLimit,
                                    int32_t* plQueueId) {
    uint32_t r = InitImpl(pcName, ulQueueBytes, ulMsgLimit);
    if (r != 0 || plQueueId == nullptr) return r;
    ModulePtr m = FindInList(pcName);
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    std::lock_guard<std::mutex> lock(m->Reg().RegMutex());
    *plQueueId = m->entry->queueId;
    return 0;
}

extern "C" uint32_t ZORP_MSG_DestroyByName(const char* pcName) { return DestroyImpl(pcName); }

extern "C" uint32_t ZORP_MSG_Destroy(void) {
    ModulePtr m = LastAttached();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    char name[kNameLen];
    memcpy(name, m->name, kNameLen);
    return DestroyImpl(name);
}

extern "C" uint32_t ZORP_MSG_RegisterMIDByName(const char* pcName, uint32_t ulMid, ZORP_MSG_PROC_FUNC pfnProc) {
    if (pcName == nullptr) return ZORP_MSG_ERR_NULLPTR;
    uint32_t err = 0;
    ModulePtr m = Resolve(pcName, &err);
    if (m == nullptr) return err;
    if (pfnProc == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (ulMid > 0xFFFF) return ZORP_MSG_ERR_PARA;
    Registry reg = m->Reg();
    std::lock_guard<std::mutex> hl(m->handlerMutex);
    std::lock_guard<std::mutex> rl(reg.RegMutex());
    uint32_t* mids = reg.Mids(m->entry);
    uint32_t slot = reg.MidSlot(m->entry, ulMid);
    if (slot == kNoSlot) {
        for (uint32_t j = 0; j < reg.M() && slot == kNoSlot; ++j) {
            if (mids[j] == kNoSlot && (j != 0 || ulMid == 0)) slot = j;
        }
        if (slot == kNoSlot) {
            MSG_LOG(4, ZORP_MSG_ERR_NOMIDSLOT, "fail to find idle block");
            return ZORP_MSG_ERR_NOMIDSLOT;
        }
        mids[slot] = ulMid;
        ++m->registered;
    }
    __atomic_store_n(&m->handlers[slot], pfnProc, __ATOMIC_RELEASE);
    return 0;
}

extern "C" uint32_t ZORP_MSG_RegisterMID(uint32_t ulMid, ZORP_MSG_PROC_FUNC pfnProc) {
    ModulePtr m = LastAttached();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    return ZORP_MSG_RegisterMIDByName(m->name, ulMid, pfnProc);
}

extern "C" uint32_t ZORP_MSG_UnRegMIDByName(const char* pcName, uint32_t ulMid) {
    if (pcName == nullptr) return ZORP_MSG_ERR_NOTATTACHED;
    if (NameEq(pcName, "msg")) return ZORP_MSG_ERR_NOMODULE;  // the system module's handler stays
    uint32_t err = 0;
    ModulePtr m = Resolve(pcName, &err);
    if (m == nullptr) return err;
    if (ulMid > 0xFFFF) return ZORP_MSG_ERR_PARA;
    Registry reg = m->Reg();
    uint32_t slot;
    {
        std::lock_guard<std::mutex> hl(m->handlerMutex);
        std::lock_guard<std::mutex> rl(reg.RegMutex());
        slot = reg.MidSlot(m->entry, ulMid);
        if (slot == kNoSlot) {
            MSG_LOG(4, ZORP_MSG_ERR_MID, "cann't find the ulMID in the shared memory");
            return ZORP_MSG_ERR_MID;
        }
        UnlinkStat(reg, m->entry, slot);
        reg.Mids(m->entry)[slot] = kNoSlot;
        __atomic_store_n(&m->handlers[slot], nullptr, __ATOMIC_RELEASE);
        --m->registered;
    }
    ClearMidBits(reg, m->entry, slot);
    return 0;
}

extern "C" uint32_t ZORP_MSG_UnRegMID(uint32_t ulMid) {
    ModulePtr m = LastAttached();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    return ZORP_MSG_UnRegMIDByName(m->name, ulMid);
}

extern "C" uint32_t ZORP_MSG_RegisterTraceByName(const char* pcName, ZORP_MSG_PROC_FUNC pfnTrace) {
    if (pcName == nullptr || pfnTrace == nullptr) return ZORP_MSG_ERR_NULLPTR;
    uint32_t err = 0;
    ModulePtr m = Resolve(pcName, &err);
    if (m == nullptr) return err;
    __atomic_store_n(&m->trace, pfnTrace, __ATOMIC_RELEASE);
    return 0;
}

extern "C" uint32_t ZORP_MSG_RegisterTrace(ZORP_MSG_PROC_FUNC pfnTrace) {
    ModulePtr m = LastAttached();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    return ZORP_MSG_RegisterTraceByName(m->name, pfnTrace);
}

extern "C" uint32_t ZORP_MSG_UnRegTraceByName(const char* pcName) {
    if (pcName == nullptr) return ZORP_MSG_ERR_NULLPTR;
    uint32_t err = 0;
    ModulePtr m = Resolve(pcName, &err);
    if (m == nullptr) return err;
    __atomic_store_n(&m->trace, nullptr, __ATOMIC_RELEASE);
    return 0;
}

extern "C" uint32_t ZORP_MSG_UnRegTrace(void) {
    ModulePtr m = LastAttached();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    return ZORP_MSG_UnRegTraceByName(m->name);
}

extern "C" uint32_t ZORP_MSG_GetAppName(char* pcName) {
    if (pcName == nullptr) return ZORP_MSG_ERR_NULLPTR;
    ModulePtr m = RegistryOwner();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    memcpy(pcName, m->name, kNameLen);
    return 0;
}

extern "C" uint32_t ZORP_MSG_GetAndDispatchByName(const char* pcName, uint32_t ulNoWait) {
    if (pcName == nullptr) return ZORP_MSG_ERR_NULLPTR;
    uint32_t err = 0;
    ModulePtr m = Resolve(pcName, &err);
    if (m == nullptr) return err;
    int32_t qid;
    {
        BriefLock lock(m->Reg().RegMutex());
        qid = m->entry->queueId;
    }
    return GetAndDispatch(m, qid, ulNoWait);
}

extern "C" uint32_t ZORP_MSG_GetAndDispatch(uint32_t ulNoWait) {
    ModulePtr m = LastAttached();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    return ZORP_MSG_GetAndDispatchByName(m->name, ulNoWait);
}

extern "C" uint32_t ZORP_MSG_GetAndDispatchGroup(const char* pcGroup, uint32_t ulNoWait) {
    if (pcGroup == nullptr) return ZORP_MSG_ERR_NULLPTR;
    ModulePtr owner = RegistryOwner();
    if (owner == nullptr) return ZORP_MSG_ERR_NOLISTENGRP;
    Registry reg = owner->Reg();
    int32_t qid;
    {
        std::lock_guard<std::mutex> lock(reg.ListenMutex());
        ListenEnt* l = reg.FindListen(pcGroup);
        if (l == nullptr) return ZORP_MSG_ERR_NOLISTENGRP;
        pthread_t self = pthread_self();
        memcpy(l->thread, &self, sizeof self);
        qid = l->queueId;
    }
    uint32_t err = 0;
    ModulePtr g = Resolve(pcGroup, &err);
    if (g == nullptr) return err;
    return GetAndDispatch(g, qid, ulNoWait);
}

extern "C" uint32_t ZORP_MSG_RegListenGroup(uint32_t ulCount, const char* const* ppcNames, const char* pcGroup,
                                            uint32_t ulQueueBytes, uint32_t ulMsgLimit) {
    if (ulCount == 0 || ppcNames == nullptr || pcGroup == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (!NameOk(pcGroup)) return ZORP_MSG_ERR_PARA;
    ModulePtr owner = RegistryOwner();
    if (owner == nullptr) return ZORP_MSG_ERR_SHMAT;
    Registry reg = owner->Reg();
    ListenEnt* l = nullptr;
    {
        std::lock_guard<std::mutex> lock(reg.ListenMutex());
        if (reg.FindListen(pcGroup) != nullptr) return ZORP_MSG_ERR_GRP_EXIST;
        if (ulCount > reg.Head()->N) return ZORP_MSG_ERR_PARA;
        for (uint32_t i = 0; i < reg.Head()->L && l == nullptr; ++i) {
            if (reg.Listen(i)->name[0] == '\0') l = reg.Listen(i);
        }
        if (l == nullptr) return ZORP_MSG_ERR_GRP_FULL;
        NameSet(l->name, pcGroup);
        l->memberCount = ulCount < reg.Head()->N ? ulCount : reg.Head()->N;
    }
    // The group's own module is attached without holding the listen-group mutex, which the system module's
    // attach handling takes.
    uint32_t r = ZORP_MSG_Init(pcGroup, ulQueueBytes, ulMsgLimit);
    if (r != 0) {
        MSG_LOG(4, r, "fail to int the group msgQueue");
        std::lock_guard<std::mutex> lock(reg.ListenMutex());
        memset(l, 0, reg.ListenLen());
        l->queueId = -1;
        return r;
    }
    ModulePtr g = FindModule(pcGroup);
    if (g == nullptr) {
        MSG_LOG(4, 0, "fail to int the group msgQueue");
        return 0;
    }
    int32_t gq;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        gq = g->entry->queueId;
    }
    uint32_t result = 0;
    uint32_t registered = 0;
    {
        std::lock_guard<std::mutex> lock(reg.ListenMutex());
        l->queueId = gq;
        for (uint32_t i = 0; i < l->memberCount; ++i) {
            const char* member = ppcNames[i];
            if (!NameOk(member)) {
                result = ZORP_MSG_ERR_PARA;
                break;
            }
            NameSet(l->members[i], member);
            ++registered;
        }
        l->memberCount = registered;
    }
    // New messages for the members now reach the group's queue; what waits in their own queues is dispatched here.
    for (uint32_t i = 0; i < registered; ++i) {
        {
            std::lock_guard<std::mutex> lock(reg.RegMutex());
            ModEntry* e = reg.FindEntry(ppcNames[i]);
            if (e != nullptr) NameSet(e->group, pcGroup);
        }
        for (;;) {
            uint32_t d = ZORP_MSG_GetAndDispatchByName(ppcNames[i], 1);
            if (d == ZORP_MSG_ERR_NOMSG || d == ZORP_MSG_ERR_QRECV || d == ZORP_MSG_ERR_NOMODULE ||
                d == ZORP_MSG_ERR_NOTATTACHED || d == ZORP_MSG_ERR_NOMEM) {
                break;
            }
        }
    }
    return result;
}

extern "C" uint32_t ZORP_MSG_UnregListenGroup(const char* pcGroup) {
    if (pcGroup == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (!NameOk(pcGroup)) return ZORP_MSG_ERR_PARA;
    ModulePtr owner = RegistryOwner();
    if (owner == nullptr) return ZORP_MSG_ERR_NULLPTR;
    Registry reg = owner->Reg();
    {
        std::lock_guard<std::mutex> lock(reg.ListenMutex());
        ListenEnt* l = reg.FindListen(pcGroup);
        if (l == nullptr) return ZORP_MSG_ERR_NOLISTENGRP;
        {
            std::lock_guard<std::mutex> rl(reg.RegMutex());
            for (uint32_t i = 0; i < l->memberCount; ++i) {
                ModEntry* e = reg.FindEntry(l->members[i]);
                if (e != nullptr && NameEq(e->group, pcGroup)) memset(e->group, 0, kNameLen);
            }
        }
        memset(l, 0, reg.ListenLen());
        l->queueId = -1;
    }
    ZORP_MSG_DestroyByName(pcGroup);
    return 0;
}

extern "C" uint32_t ZORP_MSGP_Uninit(void) {
    if (SystemStopped()) {
        MSG_LOG(4, ZORP_MSG_ERR_NOSYS, "MSG_GetMsgpMsqID error!\n");
        return ZORP_MSG_ERR_NOSYS;
    }
    unsigned char* shm = nullptr;
    uint32_t r = RegistryOpen(&shm);
    if (r != 0) {
        MSG_LOG(4, r, "MSG_GetShmHead error!\n");
        return r;
    }
    Registry reg(shm);
    bool hasQueue;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        hasQueue = NameEq(reg.Entry(0)->name, "msg") && reg.Entry(0)->queueId >= 0;
    }
    if (!hasQueue) {
        RegistryClose(shm);
        MSG_LOG(4, ZORP_MSG_ERR_NOSYS, "MSG_GetMsgpMsqID error!\n");
        return ZORP_MSG_ERR_NOSYS;
    }
    int32_t sent = SendSysRequest(reg, "tmp_mc", ZORP_MSG_CMD_STOP, "tmp_mc", 0, 0);
    RegistryClose(shm);
    if (sent != 0) {
        MSG_LOG(4, ZORP_MSG_ERR_NOSYS, "ZORP_MsgSnd error!\n");
        return ZORP_MSG_ERR_COPYSEND;
    }
    return 0;
}
