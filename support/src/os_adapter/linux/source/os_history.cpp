// The process-wide operation-history ring.
#include <cstring>

#include "kelto_os_mem.h"

static_assert(sizeof(ZORP_OPERATE_REC_S) == 52, "history records are copied as 52-byte blocks");

namespace {

ZORP_OPERATE_REC_S g_history[ZORP_OPERATE_HISTORY_NUM];
unsigned g_next = 0;

const char* operationName(uint32_t operation) {
    switch (operation) {
        case ZORP_OPERATE_NONE:
            return "None";
        case ZORP_OPERATE_CREATETM:
            return "CreateTm";
        case ZORP_OPERATE_DELETETM:
            return "DeleteTm";
        default:
            return "undefined";
    }
}

}  // namespace

extern "C" {

int ZORP_InitOperateHistory(void) {
    std::memset(g_history, 0, sizeof g_history);
    g_next = 0;
    return 0;
}

void ZORP_AddOperateRec(const ZORP_OPERATE_REC_S* record) {
    if (record == nullptr) {
        return;
    }
    unsigned slot = g_next;
    if (slot >= ZORP_OPERATE_HISTORY_NUM) {
        slot = 0;
    }
    std::memcpy(&g_history[slot], record, sizeof *record);
    g_next = slot + 1;
}

int ZORP_DumpOperateHistory(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    kelto_memset_s(buffer, size, 0, size);
    if (size == 1) {
        return 0;
    }
    const size_t limit = size - 1;
    int n = kelto_snprintf_s(buffer, size, limit, "Orvix Operate History: \n  %#14s  %#10s %#10s %#10s %#5s %s\n",
                             "Time", "Operate", "Param1", "Param2", "Tid", "TName");
    size_t length = n < 0 ? std::strlen(buffer) : static_cast<size_t>(n);
    unsigned next = g_next;
    for (unsigned i = 0; i < ZORP_OPERATE_HISTORY_NUM && length < limit; ++i) {
        unsigned slot = (next + 2 * ZORP_OPERATE_HISTORY_NUM - 1 - i) % ZORP_OPERATE_HISTORY_NUM;
        const ZORP_OPERATE_REC_S& r = g_history[slot];
        if (r.operation == ZORP_OPERATE_NONE) {
            continue;
        }
        char name[sizeof r.threadName + 1];
        std::memcpy(name, r.threadName, sizeof r.threadName);
        name[sizeof r.threadName] = '\0';
        const uint32_t t = r.time;
        n = kelto_snprintf_s(buffer + length, size - length, limit - length,
                             "  %04d:%02d:%02d(%03d) %#10s 0x%08x 0x%08x %5d %s\n", static_cast<int>(t / 360000),
                             static_cast<int>(t / 6000 % 60), static_cast<int>(t / 100 % 60),
                             static_cast<int>(t % 100 * 10), operationName(r.operation), r.param1, r.param2,
                             static_cast<int>(r.threadId), name);
        length = n < 0 ? std::strlen(buffer) : length + static_cast<size_t>(n);
    }
    return 0;
}

}  // extern "C"
