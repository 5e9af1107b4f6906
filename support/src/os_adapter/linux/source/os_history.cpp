// The process-wide operation-history ring.
#include <cstring>

#include "kelto_os_mem.h"

static_assert(sizeof(ZORP_OPERATE_REC_S) == 52, "history records are copied as 52-byte blocks");

namespace {

ZORP_OPERATE_REC_S g_history[ZORP_OPERATE_HISTORY_NUM];
unsigned g_next = 0;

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

}  // extern "C"
