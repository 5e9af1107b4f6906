// Internals of the message layer shared by its source files.
#ifndef KELTO_MSG_INTERNAL_H
#define KELTO_MSG_INTERNAL_H

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "kelto_msg.h"
#include "kelto_os_adapter.h"
#include "publiclib/zorp_dlinklist.h"

namespace kelto::msg {

// ---- Logging ----

#define MSG_LOG(level, code, text) ::ZORP_MSG_Log((level), (code), MSG_SRC_FILE, __LINE__, (text))
void LogF(uint32_t level, uint32_t code, const char* file, uint32_t line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// ---- Short locks ----

// The mutexes of the send and receive path are held for a few instructions: a thread that finds one taken tries a
// little longer before it sleeps on it, which spares both threads a system call each time they meet there.
inline void LockBriefly(std::mutex& m) {
    for (int i = 0; i < 64; ++i) {
        if (m.try_lock()) return;
        __builtin_ia32_pause();
    }
    m.lock();
}

class BriefLock {
public:
    explicit BriefLock(std::mutex& m) : m_(m) { LockBriefly(m_); }
    ~BriefLock() { m_.unlock(); }
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;

private:
    std::mutex& m_;
};

// ---- Settings ----

enum ConfigIndex : uint32_t {
    kCfgModules = 0,
    kCfgMids,
    kCfgGroups,
    kCfgTraces,
    kCfgStats,
    kCfgSysQueueBytes,
    kCfgSysMsgLimit,
    kCfgListenGroups,
    kCfgListenMembers,
    kCfgMonitorPeriod,
    kCfgCount
};
// A copy of the settings taken when the registry is made.
void ConfigSnapshot(uint32_t out[kCfgCount]);

// ---- Blocks ----

inline constexpr uint32_t kNameLen = ZORP_MSG_NAME_LEN;
inline constexpr uint32_t kHeadLen = ZORP_MSG_BLOCK_HEAD_LEN;
inline constexpr uint32_t kBlockData = ZORP_MSG_BLOCK_DATA_LEN;
inline constexpr uint32_t kBlockMax = kHeadLen + kBlockData;  // 4,160
inline constexpr uint32_t kQueueHeadLen = kHeadLen - 8;       // header bytes after the 8-byte queue type
inline constexpr uint32_t kCtxtOffset = 24;                   // tagMSG_S_Block starts here in a block
inline constexpr uint32_t kSysType = 2;                       // requests to the system module
inline constexpr uint32_t kSyncType = 1;

struct BlockHead {
    int64_t type;
    uint32_t seq;
    uint32_t fullBlocks;
    uint32_t offset;
    uint32_t groupRow;
    tagMSG_S_Block msg;
};
static_assert(sizeof(BlockHead) == kHeadLen, "block header is 64 bytes");
static_assert(offsetof(BlockHead, msg) == kCtxtOffset, "handlers see the block from offset 24");
static_assert(offsetof(tagMSG_S_Block, ulLength) == 36, "length at header offset 60");

inline BlockHead* HeadOf(tagMSG_S_Block* m) {
    return reinterpret_cast<BlockHead*>(reinterpret_cast<unsigned char*>(m) - kCtxtOffset);
}
inline unsigned char* DataOf(BlockHead* h) { return reinterpret_cast<unsigned char*>(h) + kHeadLen; }

inline int64_t AckType(uint32_t thread) { return static_cast<int64_t>(thread) * 4 + 7; }
inline int64_t RespType(uint32_t thread) { return static_cast<int64_t>(thread) * 4 + 6; }

// The calling thread's number: 1 to 0xFFFE, unique among the live threads of the process.
uint32_t ThreadNumber();

// Zeroes and frees a heap buffer.
void WipeFree(void* p, size_t len);
void* ZAlloc(size_t len);

// Buffers of queued messages: from the block pool when len fits one of its sizes, else from the heap (null when
// memory cannot be obtained). PoolPut wipes the first `used` bytes and gives back a buffer of PoolGet(len).
void* PoolGet(size_t len);
void PoolPut(void* p, size_t len, size_t used);

// Name checks: 1 to 11 characters.
inline bool NameOk(const char* n) {
    if (n == nullptr || n[0] == '\0') return false;
    return strnlen(n, kNameLen) < kNameLen;
}
inline bool NameEq(const char* a, const char* b) { return strncmp(a, b, kNameLen) == 0; }
inline void NameSet(char* dst, const char* src) {
    memset(dst, 0, kNameLen);
    if (src != nullptr) memcpy(dst, src, strnlen(src, kNameLen - 1));
}

// ---- Registry ----

inline constexpr int32_t kShmKey = ZORP_MSG_SHM_KEY;
inline constexpr uint32_t kRegHeadLen = 144;
inline constexpr uint32_t kMutexSlot = 72;
inline constexpr uint32_t kEntryLen = 56;
inline constexpr uint32_t kStatLen = 56;
inline constexpr uint32_t kTraceLen = 40;
inline constexpr uint32_t kGroupLen = 16;
inline constexpr uint32_t kExtraLen = 20;
inline constexpr uint32_t kFlagTrace = 0x1;
inline constexpr uint32_t kFlagStat = 0x2;
inline constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

struct RegHead {
    uint32_t total;
    uint32_t P;
    uint32_t modPos;
    uint32_t M;
    uint32_t extraPos;
    uint32_t G;
    uint32_t mcastPos;
    uint32_t T;
    uint32_t traceIdxPos;
    uint32_t tracePos;
    uint32_t S;
    uint32_t statPos;
    uint32_t perModPos;
    uint32_t seq;
    uint32_t listenPos;
    uint32_t L;
    uint32_t N;
    uint32_t reserved;
    unsigned char mutex[kMutexSlot];
};
static_assert(sizeof(RegHead) == kRegHeadLen, "registry header is 144 bytes");

struct ModEntry {
    char name[kNameLen];
    uint8_t flags;
    uint8_t reserved[3];
    int32_t queueId;
    uint32_t midNum;
    uint32_t capacity;
    uint32_t limit;
    uint32_t traceIdxPos;
    uint32_t statIdxPos;
    uint32_t midPos;
    char group[kNameLen];
};
static_assert(sizeof(ModEntry) == kEntryLen, "module entry is 56 bytes");

enum StatCounter : uint32_t {
    kSyncSent = 0,
    kSyncSendFail,
    kSyncRecvOk,
    kSyncRecvFail,
    kAsyncSent,
    kAsyncSendFail,
    kAsyncRecvOk,
    kAsyncRecvFail,
    kBcastSent,
    kBcastFail,
    kMcastSent,
    kMcastFail,
    kStatCounters
};
struct StatRec {
    uint32_t owner;  // position of the owning module entry, 0 when free
    uint32_t mid;
    uint32_t count[kStatCounters];
};
static_assert(sizeof(StatRec) == kStatLen, "statistics record is 56 bytes");

struct TraceRec {
    uint32_t slot;
    uint32_t tracer;  // position of the tracing module's entry, 0 when free
    char srcName[kNameLen];
    uint32_t srcMid;
    char dstName[kNameLen];
    uint32_t dstMid;
};
static_assert(sizeof(TraceRec) == kTraceLen, "trace record is 40 bytes");

struct GroupEnt {
    char name[kNameLen];
    uint32_t bitmapPos;
};
static_assert(sizeof(GroupEnt) == kGroupLen, "group entry is 16 bytes");

struct ExtraEnt {
    char name[kNameLen];
    int32_t queueId;
    uint32_t reserved;
};
static_assert(sizeof(ExtraEnt) == kExtraLen, "extra-application entry is 20 bytes");

// Listen-group entry: name, 4 reserved bytes, serving thread (8 bytes, possibly unaligned), member count, queue id,
// then N names.
inline constexpr uint32_t kListenFixed = 32;
struct ListenEnt {
    char name[kNameLen];
    uint32_t reserved;
    unsigned char thread[8];
    uint32_t memberCount;
    int32_t queueId;
    char members[1][kNameLen];
};

uint32_t RegistryLength(const uint32_t cfg[kCfgCount]);

class Registry {
public:
    explicit Registry(unsigned char* base) : base_(base) {}
    unsigned char* Base() const { return base_; }
    RegHead* Head() const { return reinterpret_cast<RegHead*>(base_); }
    uint32_t P() const { return Head()->P; }
    uint32_t M() const { return Head()->M; }
    template <typename T>
    T* At(uint32_t pos) const {
        return reinterpret_cast<T*>(base_ + pos);
    }
    ModEntry* Entry(uint32_t i) const { return At<ModEntry>(Head()->modPos + i * kEntryLen); }
    uint32_t EntryPos(const ModEntry* e) const {
        return static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(e) - base_);
    }
    uint32_t EntryIndex(const ModEntry* e) const { return (EntryPos(e) - Head()->modPos) / kEntryLen; }
    ModEntry* EntryAtPos(uint32_t pos) const {
        if (pos < Head()->modPos || pos >= Head()->modPos + P() * kEntryLen) return nullptr;
        return At<ModEntry>(pos);
    }
    uint32_t* Mids(const ModEntry* e) const { return At<uint32_t>(e->midPos); }
    uint32_t* StatIdx(const ModEntry* e) const { return At<uint32_t>(e->statIdxPos); }
    uint32_t* TraceIdx(const ModEntry* e) const { return At<uint32_t>(e->traceIdxPos); }
    StatRec* Stat(uint32_t i) const { return At<StatRec>(Head()->statPos + i * kStatLen); }
    TraceRec* Trace(uint32_t i) const { return At<TraceRec>(Head()->tracePos + i * kTraceLen); }
    GroupEnt* Group(uint32_t i) const { return At<GroupEnt>(Head()->mcastPos + kMutexSlot + i * kGroupLen); }
    uint32_t GroupWords() const { return (M() + 31) / 32; }
    uint32_t* GroupRow(const GroupEnt* g, uint32_t module) const {
        return At<uint32_t>(g->bitmapPos + module * GroupWords() * 4);
    }
    ExtraEnt* Extra(uint32_t i) const { return At<ExtraEnt>(Head()->extraPos + kMutexSlot + i * kExtraLen); }
    uint32_t ListenLen() const { return kListenFixed + kNameLen * Head()->N; }
    ListenEnt* Listen(uint32_t i) const {
        return At<ListenEnt>(Head()->listenPos + kMutexSlot + i * ListenLen());
    }
    std::mutex& RegMutex() const { return *MutexIn(Head()->mutex); }
    std::mutex& McastMutex() const { return *MutexIn(base_ + Head()->mcastPos); }
    std::mutex& ExtraMutex() const { return *MutexIn(base_ + Head()->extraPos); }
    std::mutex& ListenMutex() const { return *MutexIn(base_ + Head()->listenPos); }

    // Entry look-ups; callers hold the registry mutex where the table may change under them.
    ModEntry* FindEntry(const char* name) const;
    ModEntry* FreeEntry() const;
    // The slot of ulMid in an entry, or kNoSlot.
    uint32_t MidSlot(const ModEntry* e, uint32_t mid) const;
    // Listen-group look-ups; callers hold the listen-group mutex.
    ListenEnt* FindListen(const char* name) const;
    GroupEnt* FindGroup(const char* name) const;

    static std::mutex* MutexIn(unsigned char* slot) {
        uintptr_t p = reinterpret_cast<uintptr_t>(slot);
        p = (p + alignof(std::mutex) - 1) & ~static_cast<uintptr_t>(alignof(std::mutex) - 1);
        return reinterpret_cast<std::mutex*>(p);
    }

private:
    unsigned char* base_;
};
static_assert(sizeof(std::mutex) + alignof(std::mutex) <= kMutexSlot, "a mutex fits its 72-byte slot");

// Builds a zeroed registry of the given length (the memory of the in-process segment).
void RegistryBuild(unsigned char* base, const uint32_t cfg[kCfgCount]);
void RegistryDestroyMutexes(unsigned char* base);

// ---- Module records ----

struct Module {
    char name[kNameLen] = {};
    std::atomic<uint32_t> attachCount{0};
    int32_t pid = 0;
    std::mutex handlerMutex;
    uint32_t registered = 0;
    unsigned char* shm = nullptr;  // the attached registry
    ModEntry* entry = nullptr;
    ZORP_MSG_PROC_FUNC* handlers = nullptr;  // one per message-id slot
    uint32_t handlerCount = 0;
    ZORP_MSG_PROC_FUNC trace = nullptr;
    ZORP_DLINKLIST_S* contexts = nullptr;  // kept clones, guarded by handlerMutex
    bool isSystem = false;

    Registry Reg() const { return Registry(shm); }
    ~Module();
};
using ModulePtr = std::shared_ptr<Module>;

// The module-list mutex and the list itself (newest first) live in msg_apiinit.
ModulePtr FindModule(const char* name);  // "msg" gives the system module
ModulePtr LastAttached();
ModulePtr FirstAttached();
ModulePtr SystemModule();  // null unless the system module runs in this process
// The named module when it is attached here, else the module attached first; "msg" is the system module.
ModulePtr SenderModule(const char* name);
// The registry through the system module when it runs here, else through the module attached first.
ModulePtr RegistryOwner();
void SetSystemModule(ModulePtr m);

// Sets up a record's handler table and context list. Returns 0, 0x8016803a or 0x80168001.
uint32_t ModuleSetup(Module& m);
void ModuleRelease(Module& m);

// ---- Registry segment (msg_shm) ----

// Opens the registry for a module: 0 with *out set, or 0x80168006 / 0x80168007.
uint32_t RegistryOpen(unsigned char** out);
void RegistryClose(unsigned char* shm);

// ---- Sending and receiving ----

struct SendArgs {
    const void* payload = nullptr;
    uint32_t len = 0;
    const char* src = nullptr;
    uint32_t srcMid = 0;
    const char* dst = nullptr;
    uint32_t dstMid = 0;
    int64_t type = 0;
    uint32_t flags = 0;
    uint32_t* seq = nullptr;  // in with ZORP_MSG_FLAG_KEEPSEQ, else out
    const ModulePtr* sender = nullptr;  // SenderModule(src) when the caller has looked it up already
};
uint32_t Send(const SendArgs& a);
uint32_t NextSeq(const Registry& reg);

// Queues one block (header + payload of n bytes) into a queue without waiting: 0 or -1.
int32_t QueueBlock(int32_t qid, BlockHead* blk, uint32_t payloadLen);
// The same with the block's payload elsewhere: the header and the payload are copied into the queue in one go.
int32_t QueueBlockFrom(int32_t qid, const BlockHead* blk, const void* payload, uint32_t payloadLen);
// ZORP_MsgSnd of a message whose data comes in two parts (head, then body), without copying them together first.
int32_t QueueSend(int32_t id, int64_t type, const void* head, uint32_t headLen, const void* body, uint32_t bodyLen);

// Dispatches a whole message (buffer of 64 + length bytes) for the module whose queue held it.
// statsOn (optional) tells whether the handling module's statistics may count the message.
uint32_t Dispatch(const ModulePtr& queueOwner, BlockHead* msg, ModulePtr* handledBy, bool* statsOn = nullptr);
uint32_t GetAndDispatch(const ModulePtr& m, int32_t qid, uint32_t noWait);

// Acknowledges a synchronous message or kept context: result in the first payload word, to the sender's queue.
// Returns 0, 0x80168004 (no module entry for the sender) or 0x8016801f.
uint32_t SendAck(const BlockHead* ctxt, uint32_t result, bool logFailure);

// ---- Counting ----
void CountSend(const ModulePtr& m, uint32_t srcMid, uint32_t counterOk, bool ok);
void CountRecv(const ModulePtr& m, uint32_t dstMid, bool sync, bool ok);

// ---- System module (msg_procinit, msg_msgproc) ----
void SystemHandler(tagMSG_S_Block* msg);
bool SystemStopped();
bool MonitorAdd(int32_t qid, const char* name);
bool MonitorRemove(int32_t qid);
void RequestQuit();
bool SystemQuitRequested();
uint32_t MonitorStart(uint32_t P, uint32_t period);
void MonitorStop();

// Listen groups: the group name of a module entry's group and its queue.
int32_t ListenQueueOf(const Registry& reg, const char* group);
bool ListenServedBy(const Registry& reg, const char* group, pthread_t self);

}  // namespace kelto::msg

#endif
