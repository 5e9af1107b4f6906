// Receiving: one whole message from a module's queue, put together again when it came in blocks, dispatched to
// its handler and acknowledged when it was synchronous.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_msgrcv"

namespace kelto::msg {
namespace {

constexpr uint64_t kRoomIdleMs = 60000;

// A message in the making. Rooms are told apart by sequence number as well as by sender thread and message id, so
// that blocks of two messages from one thread that a receiver takes interleaved (a lower priority's first block
// before a higher priority's message) both arrive whole.
struct Room {
    char src[kNameLen];
    char dst[kNameLen];
    uint32_t thread;
    uint32_t mid;
    uint32_t seq;
    bool trace;
    BlockHead* buf;
    uint32_t len;
    uint32_t missing;
    uint64_t lastUse;
};

// Partial messages still waiting for blocks are wiped when the process ends.
struct RoomList : std::list<Room> {
    ~RoomList() {
        for (Room& r : *this) WipeFree(r.buf, static_cast<size_t>(kHeadLen) + r.len);
    }
};

std::mutex g_roomMutex;
RoomList g_rooms;

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool SameRoom(const Room& r, const BlockHead* b) {
    return r.thread == b->msg.ulSenderThread && r.mid == b->msg.ulDstMid && r.seq == b->seq &&
           r.trace == ((b->msg.ulFlags & ZORP_MSG_FLAG_TRACE) != 0) && NameEq(r.src, b->msg.acSrcName) &&
           NameEq(r.dst, b->msg.acDstName);
}

enum class Assembly { kComplete, kMore, kFailed };

// Adds one block; on kComplete *out is the whole message (64 + length bytes), owned by the caller.
Assembly Reassemble(const BlockHead* b, uint32_t chunk, BlockHead** out, uint32_t* err) {
    std::lock_guard<std::mutex> lock(g_roomMutex);
    uint64_t now = NowMs();
    Room* room = nullptr;
    for (auto it = g_rooms.begin(); it != g_rooms.end();) {
        if (SameRoom(*it, b)) {
            room = &*it;
            ++it;
        } else if (now - it->lastUse > kRoomIdleMs) {
            WipeFree(it->buf, static_cast<size_t>(kHeadLen) + it->len);
            it = g_rooms.erase(it);
        } else {
            ++it;
        }
    }
    uint32_t len = b->msg.ulLength;
    if (room == nullptr) {
        Room r{};
        memcpy(r.src, b->msg.acSrcName, kNameLen);
        memcpy(r.dst, b->msg.acDstName, kNameLen);
        r.thread = b->msg.ulSenderThread;
        r.mid = b->msg.ulDstMid;
        r.seq = b->seq;
        r.trace = (b->msg.ulFlags & ZORP_MSG_FLAG_TRACE) != 0;
        r.len = len;
        r.missing = len;
        // Only the header needs setting: the payload is complete, every byte written, before it is dispatched.
        r.buf = static_cast<BlockHead*>(malloc(static_cast<size_t>(kHeadLen) + len));
        if (r.buf == nullptr) {
            *err = ZORP_MSG_ERR_NOMEM;
            return Assembly::kFailed;
        }
        memcpy(r.buf, b, kHeadLen);
        try {
            g_rooms.push_back(r);
        } catch (const std::bad_alloc&) {
            WipeFree(r.buf, static_cast<size_t>(kHeadLen) + len);
            *err = ZORP_MSG_ERR_NOMEM;
            return Assembly::kFailed;
        }
        room = &g_rooms.back();
    }
    room->lastUse = now;
    uint32_t expect = b->fullBlocks != 0 ? kBlockData : len % kBlockData;
    bool inOrder = len == room->len && b->offset + room->missing == len && chunk == expect && chunk <= room->missing;
    if (!inOrder) {
        *err = ZORP_MSG_ERR_ORDER;
        if (room->missing == room->len) {  // nothing collected: no message to wait for
            WipeFree(room->buf, static_cast<size_t>(kHeadLen) + room->len);
            for (auto it = g_rooms.begin(); it != g_rooms.end(); ++it) {
                if (&*it == room) {
                    g_rooms.erase(it);
                    break;
                }
            }
        }
        return Assembly::kFailed;
    }
    memcpy(DataOf(room->buf) + b->offset, DataOf(const_cast<BlockHead*>(b)), chunk);
    room->missing -= chunk;
    if (room->missing > 0) return Assembly::kMore;
    *out = room->buf;
    (*out)->fullBlocks = 0;
    (*out)->offset = 0;
    for (auto it = g_rooms.begin(); it != g_rooms.end(); ++it) {
        if (&*it == room) {
            g_rooms.erase(it);
            break;
        }
    }
    return Assembly::kComplete;
}

// Runs a handler; an exception it throws stops at this layer (it would otherwise unwind through C callers).
void Call(ZORP_MSG_PROC_FUNC f, tagMSG_S_Block* m) {
    try {
        f(m);
    } catch (...) {
        MSG_LOG(4, ZORP_MSG_ERR_NOHANDLER, "a handler threw an exception");
    }
}

ZORP_MSG_PROC_FUNC HandlerAt(const Module& m, uint32_t slot) {
    if (slot >= m.handlerCount) return nullptr;
    return __atomic_load_n(&m.handlers[slot], __ATOMIC_ACQUIRE);
}

}  // namespace

uint32_t Dispatch(const ModulePtr& queueOwner, BlockHead* msg, ModulePtr* handledBy, bool* statsOn) {
    tagMSG_S_Block* m = &msg->msg;
    if (statsOn != nullptr) *statsOn = true;
    // A trace copy goes to the tracer: the module whose queue held it.
    if (m->ulFlags & ZORP_MSG_FLAG_TRACE) {
        if (handledBy != nullptr) *handledBy = queueOwner;
        ZORP_MSG_PROC_FUNC f = queueOwner != nullptr ? __atomic_load_n(&queueOwner->trace, __ATOMIC_ACQUIRE) : nullptr;
        if (f == nullptr) return ZORP_MSG_ERR_NOTRACEFUNC;
        Call(f, m);
        return 0;
    }
    ModulePtr target = queueOwner;
    if (m->acDstName[0] != '\0') target = FindModule(m->acDstName);
    if (target == nullptr || target->entry == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (handledBy != nullptr) *handledBy = target;
    Registry reg = target->Reg();
    if (msg->groupRow != 0) {
        uint32_t words = reg.GroupWords();
        if (msg->groupRow < kRegHeadLen || msg->groupRow + words * 4 > reg.Head()->total) return ZORP_MSG_ERR_PARA;
        uint32_t bits[8];
        uint32_t n = words < 8 ? words : 8;
        {
            std::lock_guard<std::mutex> lock(reg.McastMutex());
            memcpy(bits, reg.At<uint32_t>(msg->groupRow), n * 4);
        }
        for (uint32_t j = 0; j < reg.M() && j < n * 32; ++j) {
            if (!(bits[j / 32] & (1u << (j % 32)))) continue;
            ZORP_MSG_PROC_FUNC f = HandlerAt(*target, j);
            if (f != nullptr) Call(f, m);
        }
        return 0;
    }
    uint32_t slot;
    {
        BriefLock lock(reg.RegMutex());
        slot = reg.MidSlot(target->entry, m->ulDstMid);
        if (statsOn != nullptr) *statsOn = (target->entry->flags & kFlagStat) != 0;
    }
    ZORP_MSG_PROC_FUNC f = HandlerAt(*target, slot != kNoSlot ? slot : 0);
    if (f == nullptr) return ZORP_MSG_ERR_NOHANDLER;
    Call(f, m);
    return 0;
}

uint32_t SendAck(const BlockHead* ctxt, uint32_t result, bool logFailure) {
    ModulePtr owner = RegistryOwner();
    if (owner == nullptr) return ZORP_MSG_ERR_NODEST;
    Registry reg = owner->Reg();
    int32_t qid;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        ModEntry* e = reg.FindEntry(ctxt->msg.acSrcName);
        if (e == nullptr) return ZORP_MSG_ERR_NODEST;
        qid = e->queueId;
    }
    alignas(BlockHead) unsigned char buf[kHeadLen + 4];
    memcpy(buf, ctxt, kHeadLen);
    memcpy(buf + kHeadLen, &result, sizeof result);
    BlockHead* h = reinterpret_cast<BlockHead*>(buf);
    h->msg.ulFlags |= ZORP_MSG_FLAG_ACK;
    h->type = AckType(ctxt->msg.ulSenderThread);
    if (QueueBlock(qid, h, 4) != 0) {
        if (logFailure) MSG_LOG(4, ZORP_MSG_ERR_COPYSEND, "send ack msg error.");
        return ZORP_MSG_ERR_COPYSEND;
    }
    return 0;
}

uint32_t GetAndDispatch(const ModulePtr& mod, int32_t qid, uint32_t noWait) {
    // The receive buffer is one block on the stack; what blocks were written into it is wiped at the end.
    alignas(BlockHead) unsigned char buf[kBlockMax];
    size_t written = 0;
    BlockHead* blk = reinterpret_cast<BlockHead*>(buf);
    BlockHead* msg = nullptr;
    uint32_t result = 0;
    for (;;) {
        int32_t rc = ZORP_MsgRcv(qid, buf, kBlockMax - 8, -5, 0, noWait == 1 ? ZORP_MSG_IPC_NOWAIT : 0);
        if (rc < 0) {
            int e = ZORP_GetLastErr();
            if (e == EINTR) continue;
            explicit_bzero(buf, written);
            return e == ENOMSG ? ZORP_MSG_ERR_NOMSG : ZORP_MSG_ERR_QRECV;
        }
        written = std::max(written, std::min<size_t>(kBlockMax, 8 + static_cast<size_t>(rc)));
        if (static_cast<uint32_t>(rc) < kQueueHeadLen) continue;  // not a block of this layer
        uint32_t chunk = static_cast<uint32_t>(rc) - kQueueHeadLen;
        if (blk->fullBlocks == 0 && blk->offset == 0) {
            if (chunk != blk->msg.ulLength) continue;  // a cut block cannot be dispatched
            msg = blk;
            break;
        }
        Assembly a = Reassemble(blk, chunk, &msg, &result);
        if (a == Assembly::kMore) continue;
        if (a == Assembly::kFailed) msg = nullptr;
        break;
    }
    BlockHead* ctxt = msg != nullptr ? msg : blk;
    ModulePtr handledBy = mod;
    bool statsOn = true;
    if (msg != nullptr) result = Dispatch(mod, msg, &handledBy, &statsOn);
    bool sync = (ctxt->msg.ulFlags & ZORP_MSG_FLAG_SYNC) != 0;
    if (statsOn) CountRecv(handledBy, ctxt->msg.ulDstMid, sync, result == 0);
    if (sync && !(ctxt->msg.ulFlags & ZORP_MSG_FLAG_CLONED)) {
        uint32_t ack = SendAck(ctxt, result, false);
        if (ack != ZORP_MSG_ERR_NODEST) result = ack;
    }
    if (msg != nullptr && msg != blk) WipeFree(msg, static_cast<size_t>(kHeadLen) + msg->msg.ulLength);
    explicit_bzero(buf, written);
    return result;
}

}  // namespace kelto::msg
