// The system module's handler: attach and detach requests and the commands that switch statistics and tracing,
// report on modules and queues, manage extra applications and stop the system module. It runs only on the thread
// of ZORP_MSGP_Main; it never holds the registry mutex while it answers.
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_msgproc"

namespace kelto::msg {
namespace {

constexpr uint32_t kReqMin = 24;
constexpr uint32_t kSetTraceMin = 64;
constexpr uint32_t kAnswerPriority = 2;

struct Request {
    tagMSG_S_Block* ctx;
    const unsigned char* d;
    uint32_t len;
    uint32_t code;
    char name[kNameLen];
    uint32_t p1;
    uint32_t p2;
};

uint32_t U32(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void ReadName(char* out, const unsigned char* p) {
    memcpy(out, p, kNameLen);
    out[kNameLen - 1] = '\0';
}

Registry Reg() { return SystemModule()->Reg(); }

// Sends an answer: answer code, count (or -1), result, then the entries.
uint32_t Answer(const Request& q, int32_t count, uint32_t result, const void* entries = nullptr, size_t size = 0) {
    std::vector<unsigned char> a(kReqMin + size, 0);
    uint32_t code = q.code + 1;
    memcpy(a.data(), &code, 4);
    memcpy(a.data() + 16, &count, 4);
    memcpy(a.data() + 20, &result, 4);
    if (size > 0) memcpy(a.data() + kReqMin, entries, size);
    return ZORP_MSG_SendResp(q.ctx, a.data(), static_cast<uint32_t>(a.size()), kAnswerPriority);
}

uint32_t Fail(const Request& q, uint32_t err, const char* text) {
    MSG_LOG(4, err, text);
    Answer(q, -1, err);
    return err;
}

uint32_t Done(const Request& q, const char* failText, int32_t count = 0, const void* entries = nullptr,
              size_t size = 0) {
    if (Answer(q, count, 0, entries, size) != 0) {
        MSG_LOG(4, ZORP_MSG_ERR_QSEND, failText);
        return ZORP_MSG_ERR_QSEND;
    }
    return 0;
}

// ---- Attach and detach ----

void HandleAttach(const Request& q) {
    if (q.len < kReqMin) {
        MSG_LOG(4, ZORP_MSG_ERR_PARA, "invalid message length");
        return;
    }
    if (!NameOk(q.name)) {
        MSG_LOG(4, ZORP_MSG_ERR_PARA, "invalid message length");
        return;
    }
    Registry reg = Reg();
    ModEntry* e;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        e = reg.FindEntry(q.name);
        if (e == nullptr) e = reg.FreeEntry();
    }
    if (e == nullptr) {
        MSG_LOG(4, ZORP_MSG_ERR_NOENTRY, "no idle block");
        return;
    }
    int32_t qid = e->queueId;  // an entry attached before keeps its queue
    {
        std::lock_guard<std::mutex> lock(reg.ExtraMutex());
        ExtraEnt* extra = nullptr;
        for (uint32_t i = 0; i < reg.P() && extra == nullptr; ++i) {
            if (reg.Extra(i)->name[0] != '\0' && NameEq(reg.Extra(i)->name, q.name)) extra = reg.Extra(i);
        }
        if (qid < 0 && extra != nullptr && extra->queueId >= 0) {
            qid = extra->queueId;
        } else if (qid < 0 && q.p1 > 0 && q.p2 > 0) {
            qid = ZORP_MsgGet(0, 1023);
            if (qid < 0) {
                MSG_LOG(4, ZORP_MSG_ERR_QCREATE, "fail to create the message queue");
                return;
            }
            ZORP_MSQID_DS_S info;
            memset(&info, 0, sizeof info);
            bool ok = ZORP_MsgCtl(qid, ZORP_MSG_IPC_STAT, &info) == 0;
            info.ullQbytes = q.p1;
            if (!ok || ZORP_MsgCtl(qid, ZORP_MSG_IPC_SET, &info) != 0) {
                ZORP_MsgCtl(qid, ZORP_MSG_IPC_RMID, nullptr);
                MSG_LOG(4, ZORP_MSG_ERR_QCTL, "fail to set the length of message queue");
                return;
            }
            if (extra != nullptr) extra->queueId = qid;
            MonitorAdd(qid, q.name);
        }
    }
    char group[kNameLen] = {};
    {
        std::lock_guard<std::mutex> lock(reg.ListenMutex());
        for (uint32_t i = 0; i < reg.Head()->L && group[0] == '\0'; ++i) {
            ListenEnt* l = reg.Listen(i);
            if (l->name[0] == '\0') continue;
            for (uint32_t m = 0; m < l->memberCount; ++m) {
                if (NameEq(l->members[m], q.name)) memcpy(group, l->name, kNameLen);
            }
        }
    }
    std::lock_guard<std::mutex> lock(reg.RegMutex());
    NameSet(e->name, q.name);
    e->midNum = reg.M();
    e->capacity = q.p1;
    e->limit = q.p2;
    e->queueId = qid;
    memcpy(e->group, group, kNameLen);
    uint32_t pos = reg.EntryPos(e);
    for (uint32_t t = 0; t < reg.Head()->T; ++t) {
        TraceRec* tr = reg.Trace(t);
        if (tr->tracer == 0 || pos == 0) continue;
        if (tr->srcName[0] != '\0' && !NameEq(tr->srcName, q.name)) continue;
        e->flags |= kFlagTrace;
        reg.TraceIdx(e)[t] = static_cast<uint32_t>(reinterpret_cast<unsigned char*>(tr) - reg.Base());
    }
}

void HandleDetach(const Request& q) {
    if (q.len < kReqMin) {
        MSG_LOG(4, ZORP_MSG_ERR_PARA, "invalid message length");
        return;
    }
    Registry reg = Reg();
    ModEntry* e;
    int32_t qid;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        e = reg.FindEntry(q.name);
        if (e == reg.Entry(0)) e = nullptr;  // the system module is never detached by a request
        qid = e != nullptr ? e->queueId : -1;
    }
    if (e == nullptr) {
        MSG_LOG(4, ZORP_MSG_ERR_NOENTRY, "cann't find target");
        return;
    }
    if (qid >= 0) {
        if (ZORP_MsgCtl(qid, ZORP_MSG_IPC_RMID, nullptr) != 0) {
            MSG_LOG(3, ZORP_MSG_ERR_QDEL, "fail to delete the message queue");
        }
        if (!MonitorRemove(qid)) MSG_LOG(4, ZORP_MSG_ERR_NOTATTACHED, "monitor not init");
    }
    {
        std::lock_guard<std::mutex> lock(reg.ExtraMutex());
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ExtraEnt* x = reg.Extra(i);
            if (x->name[0] != '\0' && NameEq(x->name, q.name)) x->queueId = -1;
        }
    }
    uint32_t idx;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        uint32_t pos = reg.EntryPos(e);
        idx = reg.EntryIndex(e);
        for (uint32_t t = 0; t < reg.Head()->T; ++t) {
            TraceRec* tr = reg.Trace(t);
            if (tr->tracer != pos) continue;
            uint32_t slot = tr->slot;
            memset(tr, 0, sizeof *tr);
            tr->slot = slot;
        }
        memset(reg.TraceIdx(e), 0, reg.Head()->T * 4);
        for (uint32_t s = 0; s < reg.Head()->S; ++s) {
            if (reg.Stat(s)->owner == pos) memset(reg.Stat(s), 0, kStatLen);
        }
        memset(reg.StatIdx(e), 0, reg.M() * 4);
        uint32_t* mids = reg.Mids(e);
        for (uint32_t j = 0; j < reg.M(); ++j) mids[j] = kNoSlot;
        memset(e->name, 0, kNameLen);
        memset(e->group, 0, kNameLen);
        e->flags = 0;
        e->queueId = -1;
        e->midNum = 0;
        e->capacity = 0;
        e->limit = 0;
    }
    std::lock_guard<std::mutex> lock(reg.McastMutex());
    for (uint32_t g = 0; g < reg.Head()->G; ++g) memset(reg.GroupRow(reg.Group(g), idx), 0, reg.GroupWords() * 4);
}

// ---- Statistics ----

enum class StatOp { kStart, kStop, kClear };

uint32_t HandleStat(const Request& q, StatOp op) {
    Registry reg = Reg();
    const char* midText = op == StatOp::kClear ? "cann't find the MID" : "cann't find MID";
    uint32_t err = 0;
    const char* errText = nullptr;
    StatRec* rec = nullptr;
    ModEntry* e = nullptr;
    uint32_t slot = kNoSlot;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        e = reg.FindEntry(q.name);
        if (e == nullptr) {
            err = ZORP_MSG_ERR_NOENTRY, errText = "cann't find target";
        } else if ((slot = reg.MidSlot(e, q.p2)) == kNoSlot) {
            err = ZORP_MSG_ERR_MID, errText = midText;
        } else {
            uint32_t* idx = reg.StatIdx(e);
            if (op == StatOp::kStart) {
                if (idx[slot] != 0) {
                    err = ZORP_MSG_ERR_EXIST, errText = "stat already exist";
                } else {
                    for (uint32_t s = 0; s < reg.Head()->S && rec == nullptr; ++s) {
                        if (reg.Stat(s)->owner == 0) rec = reg.Stat(s);
                    }
                    if (rec == nullptr) {
                        err = ZORP_MSG_ERR_NOSTATSLOT, errText = "cann't find stat";
                    } else {
                        memset(rec, 0, kStatLen);
                        rec->owner = reg.EntryPos(e);
                        rec->mid = q.p2;
                        idx[slot] = static_cast<uint32_t>(reinterpret_cast<unsigned char*>(rec) - reg.Base());
                    }
                }
            } else if (idx[slot] == 0) {
                err = op == StatOp::kStop ? ZORP_MSG_ERR_EXIST : ZORP_MSG_ERR_NOSTAT, errText = "the stat is null";
            } else {
                rec = reg.At<StatRec>(idx[slot]);
                if (op == StatOp::kClear) {
                    memset(rec->count, 0, sizeof rec->count);
                } else {
                    rec->owner = 0;
                    rec->mid = kNoSlot;
                    idx[slot] = 0;
                    bool any = false;
                    for (uint32_t j = 0; j < reg.M(); ++j) any = any || idx[j] != 0;
                    if (!any) e->flags &= ~kFlagStat;
                }
            }
        }
    }
    if (err != 0) return Fail(q, err, errText);
    switch (op) {
        case StatOp::kStart: {
            uint32_t r = Done(q, "fail to send message of MSG_CLI_STARTSTAT_RE");
            std::lock_guard<std::mutex> lock(reg.RegMutex());
            if (r == 0) {
                e->flags |= kFlagStat;
            } else {
                reg.StatIdx(e)[slot] = 0;
                rec->owner = 0;
                rec->mid = kNoSlot;
            }
            return r;
        }
        case StatOp::kStop:
            return Done(q, "fail to send pMsg of MSG_CLI_STOPSTAT_RE");
        default:
            return Done(q, "fail to send pMsg of MSG_CLI_CLEARSTAT_RE");
    }
}

struct StatOut {
    char name[kNameLen];
    uint32_t mid;
    uint32_t count[kStatCounters];
};
static_assert(sizeof(StatOut) == 64, "statistics entry is 64 bytes");

uint32_t HandleShowStat(const Request& q) {
    Registry reg = Reg();
    std::vector<StatOut> out;
    uint32_t err = 0;
    const char* errText = nullptr;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        auto add = [&](const StatRec* s) {
            ModEntry* owner = reg.EntryAtPos(s->owner);
            if (owner == nullptr) return;
            StatOut o{};
            memcpy(o.name, owner->name, kNameLen);
            o.mid = s->mid;
            memcpy(o.count, s->count, sizeof o.count);
            out.push_back(o);
        };
        if (q.name[0] != '\0') {
            ModEntry* e = reg.FindEntry(q.name);
            uint32_t slot = kNoSlot;
            if (e == nullptr) {
                err = ZORP_MSG_ERR_NOENTRY, errText = "cann't find the block of process in the shared memory";
            } else if (q.p2 == kNoSlot) {
                for (uint32_t s = 0; s < reg.Head()->S; ++s) {
                    if (reg.Stat(s)->owner == reg.EntryPos(e)) add(reg.Stat(s));
                }
            } else if ((slot = reg.MidSlot(e, q.p2)) == kNoSlot) {
                err = ZORP_MSG_ERR_MID, errText = "cann't find the MID in the shared memory";
            } else if (reg.StatIdx(e)[slot] == 0) {
                err = ZORP_MSG_ERR_NOSTAT, errText = "cann't find the stat array of the MID in the shared memory";
            } else {
                add(reg.At<StatRec>(reg.StatIdx(e)[slot]));
            }
        } else {
            for (uint32_t s = 0; s < reg.Head()->S; ++s) {
                if (reg.Stat(s)->owner != 0) add(reg.Stat(s));
            }
        }
    }
    if (err != 0) return Fail(q, err, errText);
    return Done(q, "fail to send pMsg of MSG_CLI_SHOWSTAT_RE", static_cast<int32_t>(out.size()), out.data(),
                out.size() * sizeof(StatOut));
}

// ---- Tracing ----

// Links or unlinks a trace record in the arrays of the module its source filter names, or of every module.
void LinkTrace(const Registry& reg, const TraceRec* t, bool link) {
    uint32_t pos = static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(t) - reg.Base());
    for (uint32_t i = 0; i < reg.P(); ++i) {
        ModEntry* e = reg.Entry(i);
        if (t->srcName[0] != '\0' && (e->name[0] == '\0' || !NameEq(e->name, t->srcName))) continue;
        reg.TraceIdx(e)[t->slot] = link ? pos : 0;
        if (link) e->flags |= kFlagTrace;
    }
}

uint32_t HandleSetTrace(const Request& q) {
    if (q.len < kSetTraceMin) return Fail(q, ZORP_MSG_ERR_PARA, "invalid pMsg length");
    Registry reg = Reg();
    TraceRec* t = nullptr;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        ModEntry* tracer = reg.FindEntry(q.name);
        found = tracer != nullptr;
        for (uint32_t i = 0; found && i < reg.Head()->T && t == nullptr; ++i) {
            if (reg.Trace(i)->tracer == 0) t = reg.Trace(i);
        }
        if (t != nullptr) {
            t->tracer = reg.EntryPos(tracer);
            ReadName(t->srcName, q.d + 32);
            t->srcMid = U32(q.d + 44);
            ReadName(t->dstName, q.d + 48);
            t->dstMid = U32(q.d + 60);
            LinkTrace(reg, t, true);
        }
    }
    if (!found) return Fail(q, ZORP_MSG_ERR_NOENTRY, "cann't find target");
    if (t == nullptr) return Fail(q, ZORP_MSG_ERR_NOTRACESLOT, "cann't find idle block");
    if (Answer(q, static_cast<int32_t>(t->slot), 0) != 0) {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        LinkTrace(reg, t, false);
        uint32_t slot = t->slot;
        memset(t, 0, sizeof *t);
        t->slot = slot;
        MSG_LOG(4, ZORP_MSG_ERR_QSEND, "fail to send message of MSG_CLI_SETTRACE_RE");
        return ZORP_MSG_ERR_QSEND;
    }
    return 0;
}

uint32_t HandleResetTrace(const Request& q) {
    Registry reg = Reg();
    uint32_t number = q.p1;
    if (number >= reg.Head()->T) return Fail(q, ZORP_MSG_ERR_PARA, "targetID is invalid");
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        TraceRec* t = reg.Trace(number);
        if (t->tracer != 0) {
            found = true;
            LinkTrace(reg, t, false);
            memset(t, 0, sizeof *t);
            t->slot = number;
        }
    }
    if (!found) return Fail(q, ZORP_MSG_ERR_NOTRACE, "cann't find idle trace");
    return Done(q, "fail to send pMsg of MSG_CLI_RESETTRACE_RE");
}

uint32_t HandleClearTrace(const Request& q) {
    Registry reg = Reg();
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        for (uint32_t i = 0; i < reg.Head()->T; ++i) {
            memset(reg.Trace(i), 0, kTraceLen);
            reg.Trace(i)->slot = i;
        }
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ModEntry* e = reg.Entry(i);
            memset(reg.TraceIdx(e), 0, reg.Head()->T * 4);
            e->flags &= ~kFlagTrace;
        }
    }
    return Done(q, "fail to send pMsg of MSG_CLI_CLEARTRACE_RE");
}

struct TraceOut {
    uint32_t number;
    char tracer[kNameLen];
    char srcName[kNameLen];
    uint32_t srcMid;
    char dstName[kNameLen];
    uint32_t dstMid;
};
static_assert(sizeof(TraceOut) == 48, "trace entry is 48 bytes");

uint32_t HandleShowTrace(const Request& q) {
    Registry reg = Reg();
    std::vector<TraceOut> out;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        for (uint32_t i = 0; i < reg.Head()->T; ++i) {
            TraceRec* t = reg.Trace(i);
            ModEntry* tracer = reg.EntryAtPos(t->tracer);
            if (t->tracer == 0 || tracer == nullptr) continue;
            TraceOut o{};
            o.number = t->slot;
            memcpy(o.tracer, tracer->name, kNameLen);
            memcpy(o.srcName, t->srcName, kNameLen);
            o.srcMid = t->srcMid;
            memcpy(o.dstName, t->dstName, kNameLen);
            o.dstMid = t->dstMid;
            out.push_back(o);
        }
    }
    return Done(q, "fail to send pMsg of MSG_CLI_SHOWTRACE_RE", static_cast<int32_t>(out.size()), out.data(),
                out.size() * sizeof(TraceOut));
}

// ---- Queues and applications ----

struct QueueOut {
    char name[kNameLen];
    uint32_t capacity;
    uint32_t limit;
    uint32_t bytes;
    uint32_t count;
};
static_assert(sizeof(QueueOut) == 28, "queue entry is 28 bytes");

uint32_t HandleShowQueue(const Request& q) {
    Registry reg = Reg();
    struct Item {
        QueueOut o;
        int32_t qid;
    };
    std::vector<Item> items;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ModEntry* e = reg.Entry(i);
            if (e->name[0] == '\0') continue;
            if (q.name[0] != '\0' && !NameEq(e->name, q.name)) continue;
            Item it{};
            memcpy(it.o.name, e->name, kNameLen);
            it.o.capacity = e->capacity;
            it.o.limit = e->limit;
            it.qid = e->queueId;
            items.push_back(it);
        }
    }
    if (q.name[0] != '\0' && items.empty()) return Fail(q, ZORP_MSG_ERR_NOENTRY, "cann't find target");
    std::vector<QueueOut> out;
    for (Item& it : items) {
        ZORP_MSQID_DS_S info;
        memset(&info, 0, sizeof info);
        if (ZORP_MsgCtl(it.qid, ZORP_MSG_IPC_STAT, &info) != 0) {
            if (q.name[0] != '\0') return Fail(q, ZORP_MSG_ERR_QCTL, "fail to get queue info of the app");
            continue;
        }
        it.o.bytes = static_cast<uint32_t>(info.ullCbytes);
        it.o.count = static_cast<uint32_t>(info.ullQnum);
        out.push_back(it.o);
    }
    return Done(q, "fail to send pMsg of MSG_CLI_SHOWQUEUE_RE", static_cast<int32_t>(out.size()), out.data(),
                out.size() * sizeof(QueueOut));
}

uint32_t HandleShowApp(const Request& q) {
    Registry reg = Reg();
    std::vector<char> names;
    int32_t n = 0;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ModEntry* e = reg.Entry(i);
            if (e->name[0] == '\0') continue;
            names.insert(names.end(), e->name, e->name + kNameLen);
            ++n;
        }
    }
    uint32_t r = Answer(q, n, 0, names.data(), names.size());
    printf("out MSG_SYS_SHOWAPP ulRet=%x\r\n", r);
    if (r != 0) {
        MSG_LOG(4, ZORP_MSG_ERR_QSEND, "fail to send pMsg of MSG_SYS_SHOWAPP_RE");
        return ZORP_MSG_ERR_QSEND;
    }
    return 0;
}

uint32_t HandleAddExtra(const Request& q) {
    uint64_t count = q.p1;
    if (q.len < kReqMin + kNameLen * count) return Fail(q, ZORP_MSG_ERR_PARA, "invalid pMsg length");
    Registry reg = Reg();
    std::lock_guard<std::mutex> lock(reg.ExtraMutex());
    uint32_t free = 0;
    for (uint32_t i = 0; i < reg.P(); ++i) free += reg.Extra(i)->name[0] == '\0' ? 1 : 0;
    if (free < count) return Fail(q, ZORP_MSG_ERR_EXTRA_FULL, "pExtra area is full");
    for (uint64_t k = 0; k < count; ++k) {
        char name[kNameLen];
        ReadName(name, q.d + kReqMin + kNameLen * k);
        if (name[0] == '\0') continue;
        bool present = false;
        for (uint32_t i = 0; i < reg.P(); ++i) present = present || NameEq(reg.Extra(i)->name, name);
        if (present) {
            MSG_LOG(3, ZORP_MSG_ERR_EXIST, "fail to add this app  because of this app already exit");
            continue;
        }
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ExtraEnt* x = reg.Extra(i);
            if (x->name[0] != '\0') continue;
            NameSet(x->name, name);
            x->queueId = -1;
            break;
        }
    }
    if (Answer(q, 0, 0) != 0) MSG_LOG(3, ZORP_MSG_ERR_QSEND, "fail to send message of MSG_APP_ADD_RE");
    return 0;
}

uint32_t HandleDelExtra(const Request& req, bool remove) {
    // Delete and close share one answer code, also for a refusal.
    Request q = req;
    q.code = ZORP_MSG_CMD_DELEXTRA;
    uint64_t count = q.p1;
    if (q.len < kReqMin + kNameLen * count) return Fail(q, ZORP_MSG_ERR_PARA, "invalid pMsg length");
    Registry reg = Reg();
    {
        std::lock_guard<std::mutex> lock(reg.ExtraMutex());
        for (uint64_t k = 0; k < count; ++k) {
            char name[kNameLen];
            ReadName(name, q.d + kReqMin + kNameLen * k);
            if (name[0] == '\0') continue;
            for (uint32_t i = 0; i < reg.P(); ++i) {
                ExtraEnt* x = reg.Extra(i);
                if (x->name[0] == '\0' || !NameEq(x->name, name)) continue;
                int32_t moduleQueue = -1;
                {
                    std::lock_guard<std::mutex> rl(reg.RegMutex());
                    ModEntry* e = reg.FindEntry(name);
                    if (e != nullptr && e != reg.Entry(0)) {
                        moduleQueue = e->queueId;
                        memset(e->name, 0, kNameLen);
                        e->queueId = -1;
                        e->midNum = 0;
                        e->capacity = 0;
                        e->limit = 0;
                    }
                }
                if (moduleQueue >= 0) {
                    ZORP_MsgCtl(moduleQueue, ZORP_MSG_IPC_RMID, nullptr);
                    MonitorRemove(moduleQueue);
                }
                if (x->queueId >= 0 && x->queueId != moduleQueue) ZORP_MsgCtl(x->queueId, ZORP_MSG_IPC_RMID, nullptr);
                x->queueId = -1;
                if (remove) memset(x->name, 0, kNameLen);
            }
        }
    }
    return Done(q, "fail to send pMsg of MSG_APP_DEL_RE");
}

}  // namespace

namespace {
void SystemHandlerImpl(tagMSG_S_Block* msg);
}

void SystemHandler(tagMSG_S_Block* msg) {
    try {
        SystemHandlerImpl(msg);
    } catch (const std::bad_alloc&) {
        MSG_LOG(4, ZORP_MSG_ERR_NOMEM, "malloc fail");
    }
}

namespace {
void SystemHandlerImpl(tagMSG_S_Block* msg) {
    Request q{};
    q.ctx = msg;
    q.d = msg->aucData;
    q.len = msg->ulLength;
    if (q.len >= 4) q.code = U32(q.d);
    if (q.len >= kReqMin) {
        ReadName(q.name, q.d + 4);
        q.p1 = U32(q.d + 16);
        q.p2 = U32(q.d + 20);
    }
    switch (q.code) {
        case ZORP_MSG_CMD_ATTACH:
            HandleAttach(q);
            return;
        case ZORP_MSG_CMD_DETACH:
        case ZORP_MSG_CMD_FORCEDETACH:
            HandleDetach(q);
            return;
        case ZORP_MSG_CMD_STOP:
            RequestQuit();
            return;
        case ZORP_MSG_CMD_STARTSTAT:
        case ZORP_MSG_CMD_STOPSTAT:
        case ZORP_MSG_CMD_CLEARSTAT:
        case ZORP_MSG_CMD_SHOWSTAT:
        case ZORP_MSG_CMD_SETTRACE:
        case ZORP_MSG_CMD_RESETTRACE:
        case ZORP_MSG_CMD_CLEARTRACE:
        case ZORP_MSG_CMD_SHOWTRACE:
        case ZORP_MSG_CMD_SHOWQUEUE:
        case ZORP_MSG_CMD_SHOWAPP:
        case ZORP_MSG_CMD_ADDEXTRA:
        case ZORP_MSG_CMD_DELEXTRA:
        case ZORP_MSG_CMD_CLOSEEXTRA:
            break;
        default:
            return;  // other codes are ignored
    }
    if (q.len < kReqMin) {
        Fail(q, ZORP_MSG_ERR_PARA, "invalid pMsg length");
        return;
    }
    switch (q.code) {
        case ZORP_MSG_CMD_STARTSTAT:
            HandleStat(q, StatOp::kStart);
            break;
        case ZORP_MSG_CMD_STOPSTAT:
            HandleStat(q, StatOp::kStop);
            break;
        case ZORP_MSG_CMD_CLEARSTAT:
            HandleStat(q, StatOp::kClear);
            break;
        case ZORP_MSG_CMD_SHOWSTAT:
            HandleShowStat(q);
            break;
        case ZORP_MSG_CMD_SETTRACE:
            HandleSetTrace(q);
            break;
        case ZORP_MSG_CMD_RESETTRACE:
            HandleResetTrace(q);
            break;
        case ZORP_MSG_CMD_CLEARTRACE:
            HandleClearTrace(q);
            break;
        case ZORP_MSG_CMD_SHOWTRACE:
            HandleShowTrace(q);
            break;
        case ZORP_MSG_CMD_SHOWQUEUE:
            HandleShowQueue(q);
            break;
        case ZORP_MSG_CMD_SHOWAPP:
            HandleShowApp(q);
            break;
        case ZORP_MSG_CMD_ADDEXTRA:
            HandleAddExtra(q);
            break;
        case ZORP_MSG_CMD_DELEXTRA:
            HandleDelExtra(q, true);
            break;
        default:
            HandleDelExtra(q, false);
            break;
    }
}

}  // namespace

}  // namespace kelto::msg
