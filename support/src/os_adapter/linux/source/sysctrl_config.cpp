// OS adapter: the system-control hook through which tasks announce their thread ids.
#include <stdio.h>

#include <atomic>

#include "kelto_os_process.h"

namespace {

// Set once at start-up in practice; atomic so that a late registration is still seen whole.
std::atomic<ZORP_SYSCTRL_REGTASKTID_FUNC> g_regTaskTid{nullptr};

}  // namespace

extern "C" {

int ZORP_SYSCTRL_RegSysCtrlRegTaskTid(ZORP_SYSCTRL_REGTASKTID_FUNC function) {
    g_regTaskTid.store(function);
    return 0;
}

void ZORP_SysCtrlRegTaskTid(const char* taskName, uint32_t threadId) {
    ZORP_SYSCTRL_REGTASKTID_FUNC function = g_regTaskTid.load();
    if (function != nullptr) {
        function(taskName, threadId);
        return;
    }
    printf("ZORP_SysCtrlRegTaskTid %s, thread id is %u\n", taskName != nullptr ? taskName : "(null)", threadId);
}

}  // extern "C"
