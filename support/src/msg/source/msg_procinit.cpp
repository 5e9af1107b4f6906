// The system module "msg": start-up, its dispatch loop and stop, the forcible attach and the queue monitor.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_procinit"

namespace kelto::msg {
namespace {

std::atomic<bool> g_started{false};
std::atomic<bool> g_running{false};
std::atomic<bool> g_stopped{false};
std::atomic<bool> g_quit{false};

// ---- Queue monitor ----

constexpr uint32_t kMinMonitorPeriod = 15000;

struct MonEntry {
    int32_t qid = -1;
    uint64_t lastActivity = 0;
    uint64_t count = 0;
    char name[kNameLen] = {};
};

// The mutex outlives every monitor: a check already running on the timer thread when the monitor stops finds the
// list gone and does nothing.
std::mutex g_monMutex;
std::vector<MonEntry>* g_monList = nullptr;
ZORP_RELTIMER_HANDLE g_monTimer = nullptr;

void MonitorCheck(void* /*arg*/) {
    std::lock_guard<std::mutex> lock(g_monMutex);
    if (g_monList == nullptr) return;
    for (MonEntry& e : *g_monList) {
        if (e.qid < 0) continue;
        ZORP_MSQID_DS_S info;
        memset(&info, 0, sizeof info);
        if (ZORP_MsgCtl(e.qid, ZORP_MSG_IPC_STAT, &info) != 0) {
            MSG_LOG(4, ZORP_MSG_ERR_QCTL, "ZORP_MsgCtl ERR");
            continue;
        }
        if (info.ullLastActivity == e.lastActivity && info.ullQnum > e.count) {
            ZORP_MSG_MsgQBlock(e.qid, e.name, &info);
        } else {
            e.lastActivity = info.ullLastActivity;
            e.count = info.ullQnum;
        }
    }
}

void ReleaseRegistry(unsigned char* base) {
    kelto_MSG_ShmCtl(kShmKey, 0);
    kelto_MSG_ShmDt(base);
}

}  // namespace

bool SystemStopped() { return g_stopped.load(); }
void RequestQuit() { g_quit = true; }
bool SystemQuitRequested() { return g_quit.load(); }

uint32_t MonitorStart(uint32_t P, uint32_t period) {
    if (period < kMinMonitorPeriod) period = kMinMonitorPeriod;
    std::lock_guard<std::mutex> lock(g_monMutex);
    if (g_monList != nullptr) {
        MSG_LOG(4, 1, "QMonitorList is not null");
        return 1;
    }
    try {
        g_monList = new std::vector<MonEntry>(P);
    } catch (const std::bad_alloc&) {
        g_monList = nullptr;
        return ZORP_MSG_ERR_NOMEM;
    }
    if (ZORP_StartTimerTask(nullptr, nullptr) != 0) return ZORP_MSG_ERR_MONITOR;
    g_monTimer = ZORP_CreateRelTimerM(MonitorCheck, 0, __LINE__, MSG_SRC_FILE);
    if (g_monTimer == nullptr) return ZORP_MSG_ERR_MONITOR;
    if (ZORP_StartRelTimer(g_monTimer, period, nullptr) != 0) {
        ZORP_FreeRelTimer(g_monTimer);
        g_monTimer = nullptr;
        return ZORP_MSG_ERR_MONITOR;
    }
    return 0;
}

void MonitorStop() {
    std::lock_guard<std::mutex> lock(g_monMutex);
    if (g_monTimer != nullptr) {
        ZORP_StopRelTimer_Safe(g_monTimer, nullptr, nullptr);
        ZORP_FreeRelTimer(g_monTimer);
        g_monTimer = nullptr;
    }
    delete g_monList;
    g_monList = nullptr;
}

bool MonitorAdd(int32_t qid, const char* name) {
    std::lock_guard<std::mutex> lock(g_monMutex);
    if (g_monList == nullptr) return false;
    for (MonEntry& e : *g_monList) {
        if (e.qid >= 0) continue;
        e = MonEntry{};
        e.qid = qid;
        NameSet(e.name, name);
        return true;
    }
    return false;
}

bool MonitorRemove(int32_t qid) {
    std::lock_guard<std::mutex> lock(g_monMutex);
    if (g_monList == nullptr) return false;
    for (MonEntry& e : *g_monList) {
        if (e.qid == qid) e = MonEntry{};
    }
    return true;
}

}  // namespace kelto::msg

using namespace kelto::msg;

extern "C" uint32_t ZORP_MSGP_IsRuning(void) { return g_running.load() ? 1 : 0; }

extern "C" uint32_t ZORP_MSGP_Main(void) {
    if (g_started.exchange(true)) {
        MSG_LOG(3, ZORP_MSG_ERR_RUNNING, "MSGP IS ALEARY INIT");
        return ZORP_MSG_ERR_RUNNING;
    }
    g_quit = false;
    kelto_MSG_ShmInit();
    uint32_t cfg[kCfgCount];
    ConfigSnapshot(cfg);
    uint32_t len = RegistryLength(cfg);
    unsigned char* base = nullptr;
    if (kelto_MSG_ShmGet(kShmKey, len) == kShmKey) base = static_cast<unsigned char*>(kelto_MSG_ShmAt(kShmKey));
    if (base == nullptr) {
        MSG_LOG(4, ZORP_MSG_ERR_SHMGET, "fail to open the shared memory");
        g_started = false;
        return ZORP_MSG_ERR_SHMGET;
    }
    RegistryBuild(base, cfg);
    Registry reg(base);

    int32_t qid = ZORP_MsgGet(0, 1023);
    if (qid < 0) {
        ReleaseRegistry(base);
        MSG_LOG(4, ZORP_MSG_ERR_QCREATE, "fail to create the message queue of msg");
        g_started = false;
        return ZORP_MSG_ERR_QCREATE;
    }
    ZORP_MSQID_DS_S info;
    memset(&info, 0, sizeof info);
    bool set = ZORP_MsgCtl(qid, ZORP_MSG_IPC_STAT, &info) == 0;
    info.ullQbytes = cfg[kCfgSysQueueBytes];
    if (!set || ZORP_MsgCtl(qid, ZORP_MSG_IPC_SET, &info) != 0) {
        ReleaseRegistry(base);
        ZORP_MsgCtl(qid, ZORP_MSG_IPC_RMID, nullptr);
        MSG_LOG(3, ZORP_MSG_ERR_QCTL, "fail to set of the ulLength of the message queue ");
        g_started = false;
        return ZORP_MSG_ERR_QCTL;
    }
    ModEntry* e0 = reg.Entry(0);
    NameSet(e0->name, "msg");
    e0->queueId = qid;
    e0->midNum = reg.M();
    e0->capacity = cfg[kCfgSysQueueBytes];
    e0->limit = cfg[kCfgSysMsgLimit];

    ModulePtr sys;
    try {
        sys.reset(new Module);
    } catch (const std::bad_alloc&) {
        sys = nullptr;
    }
    if (sys != nullptr) {
        NameSet(sys->name, "msg");
        sys->shm = base;  // the record holds the system module's attach of the registry
        sys->entry = e0;
        sys->isSystem = true;
        sys->pid = ZORP_GetPID();
    }
    if (sys == nullptr || ModuleSetup(*sys) != 0) {
        if (sys != nullptr) sys->shm = nullptr;
        ReleaseRegistry(base);
        ZORP_MsgCtl(qid, ZORP_MSG_IPC_RMID, nullptr);
        MSG_LOG(4, ZORP_MSG_ERR_INITDATA, "fail to init global data of process");
        g_started = false;
        return ZORP_MSG_ERR_INITDATA;
    }
    sys->attachCount = 1;
    SetSystemModule(sys);
    uint32_t mr = MonitorStart(reg.P(), cfg[kCfgMonitorPeriod]);
    if (mr != 0) printf("msg_MonitorMsgQInit err=%x\r\n", mr);
    ZORP_MSG_RegisterMIDByName("msg", 0, SystemHandler);
    g_running = true;

    while (!SystemQuitRequested()) {
        uint32_t r = ZORP_MSG_GetAndDispatchByName("msg", 0);
        if (r == ZORP_MSG_ERR_QRECV || r == ZORP_MSG_ERR_NOMEM) break;  // the system queue is gone
    }

    MonitorStop();
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ModEntry* e = reg.Entry(i);
            if (e->queueId < 0) continue;
            if (ZORP_MsgCtl(e->queueId, ZORP_MSG_IPC_RMID, nullptr) != 0) {
                MSG_LOG(3, ZORP_MSG_ERR_QDEL, "fail to delete the message queue");
            }
            e->queueId = -1;  // modules still attached fail their sends from now on
        }
    }
    {
        std::lock_guard<std::mutex> lock(reg.ExtraMutex());
        for (uint32_t i = 0; i < reg.P(); ++i) {
            ExtraEnt* x = reg.Extra(i);
            if (x->queueId < 0) continue;
            if (ZORP_MsgCtl(x->queueId, ZORP_MSG_IPC_RMID, nullptr) != 0) {
                MSG_LOG(3, ZORP_MSG_ERR_QDEL, "fail to delete the message queue of pExtraApp");
            }
            x->queueId = -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(reg.ListenMutex());
        for (uint32_t i = 0; i < reg.Head()->L; ++i) reg.Listen(i)->queueId = -1;
    }
    g_stopped = true;
    SetSystemModule(nullptr);
    ModuleRelease(*sys);
    // The registry is freed when the last module still attached detaches (the record's release detaches ours).
    kelto_MSG_ShmCtl(kShmKey, 0);
    sys.reset();
    g_running = false;
    return 0;
}

extern "C" uint32_t ZORP_MSG_ForciblyInit(const char* pcName, uint32_t ulQueueBytes, uint32_t ulMsgLimit) {
    if (pcName == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (!NameOk(pcName)) return ZORP_MSG_ERR_PARA;
    char tmp[kNameLen];
    snprintf(tmp, sizeof tmp, "%s_%d", "FD", static_cast<int>(ZORP_GetPID()));
    if (ZORP_MSG_Init(tmp, ulQueueBytes, ulMsgLimit) != 0) {
        MSG_LOG(4, ZORP_MSG_ERR_QCREATE, "Init Free msg fail");
    } else {
        unsigned char req[24] = {};
        uint32_t code = ZORP_MSG_CMD_FORCEDETACH;
        memcpy(req, &code, 4);
        NameSet(reinterpret_cast<char*>(req + 4), pcName);
        uint32_t r = ZORP_MSG_SynSend(req, sizeof req, tmp, 0, "msg", 0, 3000, nullptr);
        if (r != 0) MSG_LOG(4, r, "ZORP_MSG_SynSend fail");
        r = ZORP_MSG_DestroyByName(tmp);
        if (r != 0) MSG_LOG(4, r, "ZORP_MSG_DestroyByName fail");
    }
    return ZORP_MSG_Init(pcName, ulQueueBytes, ulMsgLimit);
}
