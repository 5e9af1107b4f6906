// Settings, log hook, warning hooks, result texts and small helpers of the message layer.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "msg_internal.h"
#include "logtext/log_text.h"

// Keeps four replaceable hooks in atomic pointers and the registry settings in an array under a
// mutex. A call that reports something loads its hook once and, when none is set, falls back to
// stderr, a default value or silence. Settings can be replaced only while ZORP_MSGP_IsRuning
// returns 0, and are read back as one whole copy. Thread numbers live in thread-local holders and
// are recycled through a free list under a second mutex.
#define MSG_SRC_FILE "support/src/msg/source/msg_config"

uint32_t g_ulExcFlashSpace = 1048576;
const char* g_pcExcFileTag = "blackboxlog";
uint32_t g_ulExcFileNum = 10;

namespace kelto::msg {
namespace {

// A hook may be set while other threads use it, hence atomic; storing null brings the default
// behaviour back.
std::atomic<ZORP_MSG_LOG_FUNC> g_logFunc{nullptr};
std::atomic<ZORP_MSG_QBLOCK_FUNC> g_qblockFunc{nullptr};
std::atomic<ZORP_MSG_EXCDEBUG_FUNC> g_excFunc{nullptr};
std::atomic<ZORP_MSG_GETFILEDIR_FUNC> g_dirFunc{nullptr};

std::mutex g_cfgMutex;
// Laid out in ConfigIndex order: index 0 is the module count, index 9 the monitor period. Guarded
// by g_cfgMutex.
uint32_t g_msg_Config[kCfgCount] = {16, 16, 12, 16, 32, 16384, 1024, 16, 10, 60000};

// Thread numbers: handed out from 1 to 0xFFFE and taken back when a thread ends, so that replies, which are
// matched on them, can never reach another live thread.
constexpr uint32_t kMaxThreadNumber = 0xFFFE;
std::mutex g_numMutex;
// Threads that end while the process exits give their numbers back here: never destroyed.
std::vector<uint32_t>& g_freeNumbers = *new std::vector<uint32_t>;
// Guarded by g_numMutex, like the free list. Starts at 1 because 0 in a holder means no number
// yet.
uint32_t g_nextNumber = 1;

// Ties a number to its thread: the destructor runs at thread exit and puts the number on the free
// list.
struct ThreadNumberHolder {
    uint32_t number = 0;
    ~ThreadNumberHolder() {
        if (number == 0) return;
        std::lock_guard<std::mutex> lock(g_numMutex);
        // push_back may allocate, and an exception that left this destructor would end the
        // process.
        try {
            g_freeNumbers.push_back(number);
        } catch (const std::bad_alloc&) {
            // The number stays out of use; harmless.
        }
    }
};
thread_local ThreadNumberHolder t_number;

struct ErrText {
    uint32_t code;
    const char* text;
};
constexpr ErrText kErrTexts[] = {
    {0, "success"},
    {ZORP_MSG_ERR_NOMEM, "memory cannot be obtained"},
    {ZORP_MSG_ERR_NULLPTR, "a required argument is null, or no module for the destination"},
    {ZORP_MSG_ERR_PARA, "bad length, name, message id or priority"},
    {ZORP_MSG_ERR_NODEST, "no destination"},
    {ZORP_MSG_ERR_TIMEOUT, "a synchronous send timed out"},
    {ZORP_MSG_ERR_SHMGET, "the registry cannot be opened"},
    {ZORP_MSG_ERR_SHMAT, "the registry cannot be attached"},
    {ZORP_MSG_ERR_SHMDT, "the registry cannot be detached"},
    {ZORP_MSG_ERR_QCREATE, "a queue cannot be made, or an attach timed out"},
    {ZORP_MSG_ERR_QSEND, "a block cannot be queued"},
    {ZORP_MSG_ERR_QRECV, "a receive failed"},
    {ZORP_MSG_ERR_QCTL, "a queue's capacity cannot be set or read"},
    {ZORP_MSG_ERR_QDEL, "a queue cannot be removed"},
    {ZORP_MSG_ERR_GRP_EXIST, "the group exists"},
    {ZORP_MSG_ERR_GRP_NOTFOUND, "the group is not found"},
    {ZORP_MSG_ERR_GRP_FULL, "no free group slot"},
    {ZORP_MSG_ERR_GRP_NOTMEMBER, "not a member of the group"},
    {ZORP_MSG_ERR_GRP_COPY, "a group copy cannot be queued"},
    {ZORP_MSG_ERR_NOTATTACHED, "the module is not attached"},
    {ZORP_MSG_ERR_EXIST, "the name or record exists already, or a statistics record is missing"},
    {ZORP_MSG_ERR_NOTRACEFUNC, "a trace copy arrived and no trace callback is set"},
    {ZORP_MSG_ERR_COPYSEND, "an acknowledgement, copy or stop request cannot be queued"},
    {ZORP_MSG_ERR_NOHANDLER, "no handler for the message id and no default handler"},
    {ZORP_MSG_ERR_NOLISTENGRP, "no such listen group"},
    {ZORP_MSG_ERR_NOMSG, "no message was waiting"},
    {ZORP_MSG_ERR_ORDER, "a block arrived out of order"},
    {ZORP_MSG_ERR_MID_NOTREG, "the message id is not registered (multicast)"},
    {ZORP_MSG_ERR_NOSYS, "the system module cannot be found"},
    {ZORP_MSG_ERR_CTXT_MODULE, "the module of a kept context is gone"},
    {ZORP_MSG_ERR_MID, "the message id is not registered"},
    {ZORP_MSG_ERR_NOSTAT, "statistics record missing"},
    {ZORP_MSG_ERR_NOTRACE, "trace record missing"},
    {ZORP_MSG_ERR_NOENTRY, "module entry not found or none free"},
    {ZORP_MSG_ERR_INITDATA, "the module's data cannot be set up"},
    {ZORP_MSG_ERR_NOMIDSLOT, "no free message-id slot"},
    {ZORP_MSG_ERR_NOSTATSLOT, "no free statistics record"},
    {ZORP_MSG_ERR_NOTRACESLOT, "no free trace record"},
    {ZORP_MSG_ERR_EXTRA_FULL, "extra-application table full"},
    {ZORP_MSG_ERR_NOMODULE, "no module of that name in this process"},
    {ZORP_MSG_ERR_CTXT_ISCLONE, "the context is already a clone"},
    {ZORP_MSG_ERR_CTXT_CLONED, "the context has already been cloned"},
    {ZORP_MSG_ERR_CTXT_ANSWERED, "the context has already been answered"},
    {ZORP_MSG_ERR_CTXT_NOTCLONE, "the context is not a clone"},
    {ZORP_MSG_ERR_CTXT_NOANSWER, "the context may not be answered"},
    {ZORP_MSG_ERR_CTXTLIST, "a context list cannot be made"},
    {ZORP_MSG_ERR_MONITOR, "the queue monitor cannot start"},
    {ZORP_MSG_ERR_RUNNING, "the system module runs already"},
};

}  // namespace

void LogF(uint32_t level, uint32_t code, const char* file, uint32_t line, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    logtext::vformat(text, sizeof text, fmt, ap);
    va_end(ap);
    ZORP_MSG_Log(level, code, file, line, text);
}

// Copying under the lock keeps a caller from seeing a mix of old and new settings.
void ConfigSnapshot(uint32_t out[kCfgCount]) {
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    memcpy(out, g_msg_Config, sizeof g_msg_Config);
}

// The first successful call in a thread stores its number, and later calls return it without
// locking. Freed numbers are reused before new ones are drawn, the latest first. RespType and
// AckType build queue types from the result: 5 gives 26 and 27.
uint32_t ThreadNumber() {
    if (t_number.number != 0) return t_number.number;
    std::lock_guard<std::mutex> lock(g_numMutex);
    if (!g_freeNumbers.empty()) {
        t_number.number = g_freeNumbers.back();
        g_freeNumbers.pop_back();
    } else if (g_nextNumber <= kMaxThreadNumber) {
        t_number.number = g_nextNumber++;
    } else {
        // Not stored in t_number, so the thread tries again at its next call.
        return kMaxThreadNumber + 1;  // more than 65,534 live threads: they share one number
    }
    return t_number.number;
}

// Uses explicit_bzero because a compiler may drop a plain memset before free. len must not exceed
// the allocated size.
void WipeFree(void* p, size_t len) {
    if (p == nullptr) return;
    explicit_bzero(p, len);
    free(p);
}

// A length of 0 still asks for one byte, so null can only mean that memory ran out.
void* ZAlloc(size_t len) { return calloc(1, len > 0 ? len : 1); }

uint32_t RegistryLength(const uint32_t cfg[kCfgCount]) {
    uint64_t P = cfg[kCfgModules], M = cfg[kCfgMids], G = cfg[kCfgGroups], T = cfg[kCfgTraces];
    uint64_t S = cfg[kCfgStats], L = cfg[kCfgListenGroups], N = cfg[kCfgListenMembers];
    // One bit per message id, in 32-bit words rounded up: 16 ids take 1 word, 33 take 2.
    uint64_t W = (M + 31) / 32;
    // 360 is the header (144) and three more mutex slots (72 each); 76 is a module entry (56) and
    // an extra-application entry (20). With the default settings this is 360 + 16 * 316 + 1792 +
    // 640 + 192 + 16 * 152 = 10472 bytes.
    uint64_t total = 360 + P * (76 + 8 * M + 4 * T + 4 * G * W) + 56 * S + 40 * T + 16 * G + L * (32 + 12 * N);
    return total > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(total);
}

}  // namespace kelto::msg

using namespace kelto::msg;

extern "C" uint32_t ZORP_MSG_RegMsgLog(ZORP_MSG_LOG_FUNC pfnLog) {
    g_logFunc.store(pfnLog);
    return 0;
}

extern "C" uint32_t ZORP_MSG_Log(uint32_t ulLevel, uint32_t ulCode, const char* pcFile, uint32_t ulLine,
                                 const char* pcText) {
    // One load, so the null test and the call use the same pointer even if the hook changes in
    // between.
    ZORP_MSG_LOG_FUNC f = g_logFunc.load();
    if (f != nullptr) return f(ulLevel, ulCode, pcFile, ulLine, pcText);
    fprintf(stderr, "msglog(%u)[%s:%u]:ret:0x%x, info:%s\n", ulLevel, pcFile != nullptr ? pcFile : "", ulLine, ulCode,
            pcText != nullptr ? pcText : "");
    return 0;
}

extern "C" const char* ZORP_MSG_StrError(uint32_t ulCode) {
    for (const ErrText& e : kErrTexts) {
        if (e.code == ulCode) return e.text;
    }
    return "unknown result code";
}

// Replaces all the settings or, when it returns 1, none of them. paulConfig must hold kCfgCount
// values.
extern "C" uint32_t ZORP_MSGSetMaxConfigArray(const uint32_t* paulConfig) {
    if (paulConfig == nullptr || ZORP_MSGP_IsRuning() != 0) return 1;
    // A registry needs the system module's entry and its message-id slot; keep it to a sane size.
    if (paulConfig[kCfgModules] == 0 || paulConfig[kCfgMids] == 0) return 1;
    uint32_t len = RegistryLength(paulConfig);
    // RegistryLength gives 0 for a total beyond 32 bits; the upper limit here is 268,435,456
    // bytes.
    if (len == 0 || len > (256u << 20)) return 1;
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    memcpy(g_msg_Config, paulConfig, sizeof g_msg_Config);
    return 0;
}

extern "C" uint32_t ZORP_MSG_RegMsgQBlock(ZORP_MSG_QBLOCK_FUNC pfnHook) {
    g_qblockFunc.store(pfnHook);
    return 0;
}

// A hook is called even with a null pstInfo, but the default warning reads its fields and so
// prints nothing then.
extern "C" void ZORP_MSG_MsgQBlock(int32_t lQueueId, const char* pcName, ZORP_MSQID_DS_S* pstInfo) {
    ZORP_MSG_QBLOCK_FUNC f = g_qblockFunc.load();
    if (f != nullptr) {
        f(lQueueId, pcName, pstInfo);
        return;
    }
    if (pstInfo == nullptr) return;
    fprintf(stderr, "[warning]happend a MsgQ block. msgQid=[%u],pcAppName=[%s],pid=[%d], current msg num=[%ld]\r\n",
            static_cast<uint32_t>(lQueueId), pcName != nullptr ? pcName : "", pstInfo->lPid,
            static_cast<long>(pstInfo->ullQnum));
}

extern "C" uint32_t ZORP_MSG_RegExcDebugEx(ZORP_MSG_EXCDEBUG_FUNC pfnHook) {
    g_excFunc.store(pfnHook);
    return 0;
}

// Only the low 8 bits of ulByte reach the hook: 0x1FF arrives as 0xFF. The hook must not keep the
// argument list, which ends when it returns.
extern "C" void EXC_DebugEx(uint32_t ulFirst, uint32_t ulSecond, uint32_t ulByte, const char* pcFormat, ...) {
    ZORP_MSG_EXCDEBUG_FUNC f = g_excFunc.load();
    if (f == nullptr) return;
    va_list ap;
    va_start(ap, pcFormat);
    f(ulFirst, ulSecond, static_cast<uint8_t>(ulByte & 0xFF), pcFormat, ap);
    va_end(ap);
}

extern "C" uint32_t ZORP_MSG_RegExcGetFileDir(ZORP_MSG_GETFILEDIR_FUNC pfnHook) {
    g_dirFunc.store(pfnHook);
    return 0;
}

// The default is relative to the working directory of the process.
extern "C" const char* ZORP_EXC_GetFileDir(void) {
    ZORP_MSG_GETFILEDIR_FUNC f = g_dirFunc.load();
    return f != nullptr ? f() : "./kelto";
}
