// Sending: the common path that cuts a message into blocks and delivers them to a module, a multicast group or
// every module, the asynchronous sends, and the synchronous send with its acknowledgement and response.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_msgsnd"

namespace kelto::msg {
namespace {

enum class Mode { kModule, kGroup, kBroadcast };

struct Target {
    char name[kNameLen];
    char group[kNameLen];
    int32_t queueId;
    uint32_t rowPos;
};

uint32_t CheckArgs(const SendArgs& a) {
    if (a.payload == nullptr || a.src == nullptr || a.dst == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (!NameOk(a.src) || !NameOk(a.dst)) return ZORP_MSG_ERR_PARA;
    if (a.len == 0 || a.srcMid > 0xFFFF || a.dstMid > 0xFFFF) return ZORP_MSG_ERR_PARA;
    return 0;
}

bool TraceMatches(const TraceRec* t, const SendArgs& a) {
    if (t->srcName[0] != '\0' && !NameEq(t->srcName, a.src)) return false;
    if (t->srcMid != kNoSlot && t->srcMid != a.srcMid) return false;
    if (t->dstName[0] != '\0' && !NameEq(t->dstName, a.dst)) return false;
    if (t->dstMid != kNoSlot && t->dstMid != a.dstMid) return false;
    return true;
}

void AddUnique(std::vector<int32_t>& v, int32_t q) {
    if (q < 0) return;
    for (int32_t x : v) {
        if (x == q) return;
    }
    v.push_back(q);
}

// Queues one block to a module: straight into its queue for a response, else into its listen group's queue when
// it belongs to one. Returns 0, -1 (not queued) or -2 (listen group missing).
int32_t DeliverToModule(const Registry& reg, const Target& t, const BlockHead* blk, const unsigned char* payload,
                        uint32_t chunk, bool direct) {
    int32_t qid = t.queueId;
    if (!direct && t.group[0] != '\0') {
        qid = ListenQueueOf(reg, t.group);
        if (qid < 0) return -2;
    }
    return QueueBlockFrom(qid, blk, payload, chunk) == 0 ? 0 : -1;
}

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Takes this thread's response to request seq out of the own queue, without waiting; responses of earlier
// requests (answered after their sender gave up) are dropped on the way.
BlockHead* CollectResponse(int32_t qid, uint32_t thread, uint32_t seq) {
    alignas(BlockHead) unsigned char buf[kBlockMax];
    size_t written = 0;
    BlockHead* out = nullptr;
    uint32_t total = 0, got = 0;
    for (;;) {
        int32_t rc = ZORP_MsgRcv(qid, buf, kBlockMax - 8, RespType(thread), 0, ZORP_MSG_IPC_NOWAIT);
        if (rc < 0) break;
        written = std::max(written, std::min<size_t>(kBlockMax, 8 + static_cast<size_t>(rc)));
        BlockHead* b = reinterpret_cast<BlockHead*>(buf);
        if (b->seq != seq || static_cast<uint32_t>(rc) < kQueueHeadLen) continue;
        uint32_t chunk = static_cast<uint32_t>(rc) - kQueueHeadLen;
        uint32_t len = b->msg.ulLength;
        if (out == nullptr) {
            out = static_cast<BlockHead*>(ZAlloc(static_cast<size_t>(kHeadLen) + len));
            if (out == nullptr) break;
            memcpy(out, b, kHeadLen);
            total = len;
        }
        if (len != total || b->offset > total || chunk > total - b->offset) continue;  // not part of this answer
        memcpy(DataOf(out) + b->offset, DataOf(b), chunk);
        got += chunk;
        if (got >= total) {
            out->fullBlocks = 0;
            out->offset = 0;
            explicit_bzero(buf, written);
            return out;
        }
    }
    // Nothing, or an answer that never arrived whole.
    if (out != nullptr) WipeFree(out, static_cast<size_t>(kHeadLen) + total);
    explicit_bzero(buf, written);
    return nullptr;
}

}  // namespace

int32_t QueueBlock(int32_t qid, BlockHead* blk, uint32_t payloadLen) {
    if (qid < 0) return -1;
    return ZORP_MsgSnd(qid, blk, kQueueHeadLen + payloadLen, ZORP_MSG_IPC_NOWAIT) == 0 ? 0 : -1;
}

int32_t QueueBlockFrom(int32_t qid, const BlockHead* blk, const void* payload, uint32_t payloadLen) {
    if (qid < 0) return -1;
    const unsigned char* head = reinterpret_cast<const unsigned char*>(blk) + 8;
    return QueueSend(qid, blk->type, head, kQueueHeadLen, payload, payloadLen) == 0 ? 0 : -1;
}

uint32_t NextSeq(const Registry& reg) {
    std::lock_guard<std::mutex> lock(reg.RegMutex());
    return ++reg.Head()->seq;
}

void CountSend(const ModulePtr& m, uint32_t srcMid, uint32_t counterOk, bool ok) {
    if (m == nullptr || m->entry == nullptr) return;
    Registry reg = m->Reg();
    std::lock_guard<std::mutex> lock(reg.RegMutex());
    if (!(m->entry->flags & kFlagStat)) return;
    uint32_t slot = reg.MidSlot(m->entry, srcMid);
    if (slot == kNoSlot || reg.StatIdx(m->entry)[slot] == 0) return;
    StatRec* s = reg.At<StatRec>(reg.StatIdx(m->entry)[slot]);
    ++s->count[ok ? counterOk : counterOk + 1];
}

void CountRecv(const ModulePtr& m, uint32_t dstMid, bool sync, bool ok) {
    CountSend(m, dstMid, sync ? kSyncRecvOk : kAsyncRecvOk, ok);
}

namespace {
uint32_t SendImpl(const SendArgs& a);
}

uint32_t Send(const SendArgs& a) {
    try {
        return SendImpl(a);
    } catch (const std::bad_alloc&) {
        return ZORP_MSG_ERR_NOMEM;
    }
}

namespace {
uint32_t SendImpl(const SendArgs& a) {
    uint32_t r = CheckArgs(a);
    if (r != 0) return r;
    const ModulePtr sender = a.sender != nullptr ? *a.sender : SenderModule(a.src);
    if (sender == nullptr || sender->entry == nullptr) return ZORP_MSG_ERR_NOMODULE;
    Registry reg = sender->Reg();
    bool sync = (a.flags & ZORP_MSG_FLAG_SYNC) != 0;
    const bool keepSeq = (a.flags & ZORP_MSG_FLAG_KEEPSEQ) && a.seq != nullptr;
    std::vector<int32_t> tracers;
    // The one destination module of a plain send, or the modules of a broadcast or multicast.
    Target single{};
    std::vector<Target> targets;
    Mode mode = Mode::kModule;
    uint32_t seq = 0;
    bool haveSeq = false;
    bool statsOn = false;
    {
        BriefLock lock(reg.RegMutex());
        ModEntry* se = sender->entry;
        statsOn = (se->flags & kFlagStat) != 0;
        if (se->flags & kFlagTrace) {
            se->flags &= ~kFlagTrace;
            uint32_t* idx = reg.TraceIdx(se);
            uint32_t n = reg.Head()->T < 30 ? reg.Head()->T : 30;
            for (uint32_t i = 0; i < n; ++i) {
                if (idx[i] == 0) continue;
                TraceRec* t = reg.At<TraceRec>(idx[i]);
                if (t->tracer == 0) continue;
                se->flags |= kFlagTrace;
                ModEntry* te = reg.EntryAtPos(t->tracer);
                if (te != nullptr && TraceMatches(t, a)) AddUnique(tracers, te->queueId);
            }
            if (!tracers.empty()) {
                ModEntry* cli = reg.FindEntry("cli");
                if (cli != nullptr) AddUnique(tracers, cli->queueId);
            }
        }
        if (!sync && NameEq(a.dst, "broadcast")) {
            mode = Mode::kBroadcast;
            // Every module but the system module, whose handler takes any payload for a command.
            for (uint32_t i = 1; i < reg.P(); ++i) {
                ModEntry* e = reg.Entry(i);
                if (e->name[0] == '\0' || e->queueId < 0) continue;
                Target t{};
                memcpy(t.name, e->name, kNameLen);
                memcpy(t.group, e->group, kNameLen);
                t.queueId = e->queueId;
                targets.push_back(t);
            }
        } else if (ModEntry* e = reg.FindEntry(a.dst)) {
            memcpy(single.name, e->name, kNameLen);
            memcpy(single.group, e->group, kNameLen);
            single.queueId = e->queueId;
            // The sequence number comes from the counter behind this same mutex.
            if (!keepSeq) {
                seq = ++reg.Head()->seq;
                haveSeq = true;
            }
        } else if (!sync) {
            mode = Mode::kGroup;
        } else {
            return ZORP_MSG_ERR_NODEST;
        }
    }
    if (mode == Mode::kGroup) {
        std::lock_guard<std::mutex> ml(reg.McastMutex());
        GroupEnt* g = reg.FindGroup(a.dst);
        if (g == nullptr) return ZORP_MSG_ERR_NODEST;
        std::lock_guard<std::mutex> rl(reg.RegMutex());
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ModEntry* e = reg.Entry(i);
            uint32_t* row = reg.GroupRow(g, i);
            bool member = false;
            for (uint32_t w = 0; w < reg.GroupWords(); ++w) member = member || row[w] != 0;
            if (!member || e->name[0] == '\0') continue;
            Target t{};
            memcpy(t.name, e->name, kNameLen);
            memcpy(t.group, e->group, kNameLen);
            t.queueId = e->queueId;
            t.rowPos = static_cast<uint32_t>(reinterpret_cast<unsigned char*>(row) - reg.Base());
            targets.push_back(t);
        }
    }

    // The header of the block being sent; each block's payload goes from the caller's bytes into the queue.
    BlockHead head{};
    BlockHead* blk = &head;
    blk->type = a.type;
    if (keepSeq) {
        blk->seq = *a.seq;
    } else {
        blk->seq = haveSeq ? seq : NextSeq(reg);
        if (a.seq != nullptr) *a.seq = blk->seq;
    }
    blk->msg.ulSenderThread = ThreadNumber();
    NameSet(blk->msg.acSrcName, a.src);
    NameSet(blk->msg.acDstName, a.dst);
    blk->msg.ulDstMid = a.dstMid;
    blk->msg.ulLength = a.len;

    const unsigned char* payload = static_cast<const unsigned char*>(a.payload);
    uint32_t offset = 0;
    bool more = true;
    while (more) {
        uint32_t remaining = a.len - offset;
        uint32_t chunk = remaining < kBlockData ? remaining : kBlockData;
        more = remaining > kBlockData;
        blk->offset = offset;
        blk->fullBlocks = remaining / kBlockData;
        const unsigned char* part = payload + offset;
        // Every block of a trace copy names the send's destination: a broadcast or multicast leaves the last
        // copy's module name here, and blocks of one message with different names never come together again.
        blk->groupRow = 0;
        NameSet(blk->msg.acDstName, a.dst);
        blk->msg.ulFlags = ZORP_MSG_FLAG_TRACE;
        for (int32_t q : tracers) QueueBlockFrom(q, blk, part, chunk);
        blk->msg.ulFlags = a.flags;
        bool direct = (a.flags & ZORP_MSG_FLAG_KEEPSEQ) != 0;
        switch (mode) {
            case Mode::kModule:
                if (DeliverToModule(reg, single, blk, part, chunk, direct) != 0) {
                    r = ZORP_MSG_ERR_QSEND;
                    more = false;
                }
                break;
            case Mode::kBroadcast:
                for (const Target& t : targets) {
                    NameSet(blk->msg.acDstName, t.name);
                    int32_t d = DeliverToModule(reg, t, blk, part, chunk, false);
                    if (d == -2) {
                        r = ZORP_MSG_ERR_QSEND;
                        more = false;
                        break;
                    }
                    if (d != 0 && r == 0) r = ZORP_MSG_ERR_COPYSEND;
                }
                break;
            case Mode::kGroup:
                for (const Target& t : targets) {
                    NameSet(blk->msg.acDstName, t.name);
                    blk->groupRow = t.rowPos;
                    int32_t d = DeliverToModule(reg, t, blk, part, chunk, false);
                    // A failed copy is kept as the result even when later copies go through.
                    if (d != 0 && r == 0) r = d == -2 ? ZORP_MSG_ERR_QSEND : ZORP_MSG_ERR_GRP_COPY;
                }
                break;
        }
        offset += chunk;
    }
    if (statsOn) {
        switch (mode) {
            case Mode::kModule:
                CountSend(sender, a.srcMid, sync ? kSyncSent : kAsyncSent, r == 0);
                break;
            case Mode::kBroadcast:
                CountSend(sender, a.srcMid, kBcastSent, r == 0);
                break;
            case Mode::kGroup:
                CountSend(sender, a.srcMid, kMcastSent, r == 0);
                break;
        }
    }
    explicit_bzero(&head, sizeof head);
    return r;
}
}  // namespace

}  // namespace kelto::msg

using namespace kelto::msg;

namespace {

uint32_t AsyncSend(const void* pPayload, uint32_t ulLen, const char* pcSrc, uint32_t ulSrcMid, const char* pcDst,
                   uint32_t ulDstMid, uint32_t ulPriority) {
    ModulePtr m;
    if (pcSrc != nullptr) {
        m = SenderModule(pcSrc);
        if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
        if (m->attachCount == 0) return ZORP_MSG_ERR_NOTATTACHED;
    }
    if (ulPriority > 4 || ulPriority == 1) return ZORP_MSG_ERR_PARA;
    SendArgs a;
    if (m != nullptr) a.sender = &m;
    a.payload = pPayload;
    a.len = ulLen;
    a.src = pcSrc;
    a.srcMid = ulSrcMid;
    a.dst = pcDst;
    a.dstMid = ulDstMid;
    a.type = ulPriority;
    return Send(a);
}

}  // namespace

extern "C" uint32_t ZORP_MSG_AsynSendEx(const void* pPayload, uint32_t ulLen, const char* pcSrc, uint32_t ulSrcMid,
                                        const char* pcDst, uint32_t ulDstMid, uint32_t ulPriority) {
    return AsyncSend(pPayload, ulLen, pcSrc, ulSrcMid, pcDst, ulDstMid, ulPriority);
}

extern "C" uint32_t ZORP_MSG_AsynSend(const void* pPayload, uint32_t ulLen, const char* pcSrc, uint32_t ulSrcMid,
                                      const char* pcDst, uint32_t ulDstMid, uint32_t ulPriority) {
    return AsyncSend(pPayload, ulLen, pcSrc, ulSrcMid, pcDst, ulDstMid, ulPriority);
}

extern "C" uint32_t ZORP_MSG_AsynSendThreadMessage(const void* pPayload, uint32_t ulLen, const char* pcSrc,
                                                   uint32_t ulSrcMid, const char* pcDst, uint32_t ulDstMid,
                                                   uint32_t ulPriority, uint32_t ulByName, int32_t lQueueId) {
    if (ulByName != 0) return AsyncSend(pPayload, ulLen, pcSrc, ulSrcMid, pcDst, ulDstMid, ulPriority);
    if (ulLen > 64) return ZORP_MSG_ERR_PARA;
    // A priority above 4 would be a type no dispatcher ever takes: the message would sit in the queue for good.
    if (ulPriority > 4) return ZORP_MSG_ERR_PARA;
    if (pPayload == nullptr && ulLen > 0) return ZORP_MSG_ERR_NULLPTR;
    alignas(BlockHead) unsigned char buf[kHeadLen + 64] = {};
    BlockHead* h = reinterpret_cast<BlockHead*>(buf);
    h->type = ulPriority;
    h->msg.ulDstMid = ulDstMid;
    h->msg.ulLength = ulLen;
    if (ulLen > 0) memcpy(DataOf(h), pPayload, ulLen);
    uint32_t r = QueueBlock(lQueueId, h, ulLen) == 0 ? 0 : ZORP_MSG_ERR_QSEND;
    explicit_bzero(buf, sizeof buf);
    return r;
}

extern "C" uint32_t ZORP_MSG_SynSend(const void* pPayload, uint32_t ulLen, const char* pcSrc, uint32_t ulSrcMid,
                                     const char* pcDst, uint32_t ulDstMid, uint32_t ulTimeOut,
                                     tagMSG_S_Block** ppstResp) {
    if (ppstResp != nullptr) *ppstResp = nullptr;
    SendArgs a;
    a.payload = pPayload;
    a.len = ulLen;
    a.src = pcSrc;
    a.srcMid = ulSrcMid;
    a.dst = pcDst;
    a.dstMid = ulDstMid;
    a.type = kSyncType;
    a.flags = ZORP_MSG_FLAG_SYNC;
    uint32_t r = CheckArgs(a);
    if (r != 0) return r;
    ModulePtr self = FindModule(pcSrc);
    if (self == nullptr) return ZORP_MSG_ERR_NOMODULE;
    if (self->attachCount == 0 || self->entry == nullptr) return ZORP_MSG_ERR_NOTATTACHED;
    Registry reg = self->Reg();
    uint32_t thread = ThreadNumber();
    int32_t ownQueue;
    char dstGroup[kNameLen] = {};
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        ownQueue = self->entry->queueId;
        if (ModEntry* de = reg.FindEntry(pcDst)) memcpy(dstGroup, de->group, kNameLen);
    }
    uint32_t seq = 0;
    bool direct = NameEq(pcSrc, pcDst) || (dstGroup[0] != '\0' && ListenServedBy(reg, dstGroup, pthread_self()));
    if (direct) {
        // The destination is served by this very thread: run its handler here instead of waiting for ourselves.
        size_t len = static_cast<size_t>(kHeadLen) + ulLen;
        BlockHead* m = static_cast<BlockHead*>(ZAlloc(len));
        if (m == nullptr) return ZORP_MSG_ERR_NOMEM;
        m->type = kSyncType;
        m->seq = seq = NextSeq(reg);
        m->msg.ulFlags = ZORP_MSG_FLAG_SYNC;
        NameSet(m->msg.acSrcName, pcSrc);
        NameSet(m->msg.acDstName, pcDst);
        m->msg.ulSenderThread = thread;
        m->msg.ulDstMid = ulDstMid;
        m->msg.ulLength = ulLen;
        memcpy(DataOf(m), pPayload, ulLen);
        ModulePtr owner = FindModule(pcDst);
        r = Dispatch(owner, m, nullptr);
        WipeFree(m, len);
        if (r != 0) return r;
    } else {
        a.seq = &seq;
        r = Send(a);
        if (r != 0) {
            MSG_LOG(4, r, "ZORP_MSG_SynSend: MSG_send fail");
            return r;
        }
        uint32_t limit = ulTimeOut & 0x7FFFFFFFu;
        uint64_t deadline = NowMs() + limit;
        alignas(BlockHead) unsigned char ack[kHeadLen + 4];
        for (;;) {
            uint32_t wait = 0;
            if (limit != 0) {
                uint64_t now = NowMs();
                wait = now >= deadline ? 1 : static_cast<uint32_t>(deadline - now);
            }
            int32_t rc = ZORP_MsgRcv(ownQueue, ack, kQueueHeadLen + 4, AckType(thread), wait, 0);
            if (rc < 0) {
                if (limit != 0) {
                    MSG_LOG(4, ZORP_MSG_ERR_QRECV, "ZORP_MSG_SynSend: ulRestTime 0, blocked recv timeout");
                    return ZORP_MSG_ERR_TIMEOUT;
                }
                MSG_LOG(4, ZORP_MSG_ERR_QRECV, "ZORP_MSG_SynSend: ulRestTime 0, blocked recv fail");
                return ZORP_MSG_ERR_QRECV;
            }
            BlockHead* h = reinterpret_cast<BlockHead*>(ack);
            if (h->seq != seq) continue;  // the acknowledgement of a request that timed out earlier
            uint32_t result;
            memcpy(&result, ack + kHeadLen, sizeof result);
            if (result != 0) return ZORP_MSG_ERR_BASE | result;
            break;
        }
    }
    BlockHead* resp = CollectResponse(ownQueue, thread, seq);
    if (ppstResp != nullptr) {
        *ppstResp = resp != nullptr ? &resp->msg : nullptr;
    } else if (resp != nullptr) {
        WipeFree(resp, static_cast<size_t>(kHeadLen) + resp->msg.ulLength);
    }
    return 0;
}

extern "C" uint32_t ZORP_MSG_SynRespFree(tagMSG_S_Block* pstResp) {
    if (pstResp == nullptr) return ZORP_MSG_ERR_NULLPTR;
    WipeFree(HeadOf(pstResp), static_cast<size_t>(kHeadLen) + pstResp->ulLength);
    return 0;
}
