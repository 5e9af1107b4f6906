// Multicast groups: named sets of (module, message id) pairs that one send reaches together.
#include <mutex>

#include "msg_internal.h"

#define MSG_SRC_FILE "support/src/msg/source/msg_mcast"

using namespace kelto::msg;

namespace {

uint32_t CheckGroupName(const char* name) {
    if (name == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (!NameOk(name)) return ZORP_MSG_ERR_PARA;
    return 0;
}

}  // namespace

extern "C" uint32_t ZORP_MSG_GroupCreate(const char* pcGroup) {
    uint32_t r = CheckGroupName(pcGroup);
    if (r != 0) return r;
    ModulePtr owner = RegistryOwner();
    if (owner == nullptr) return ZORP_MSG_ERR_NULLPTR;
    Registry reg = owner->Reg();
    std::lock_guard<std::mutex> lock(reg.McastMutex());
    if (reg.FindGroup(pcGroup) != nullptr) return ZORP_MSG_ERR_GRP_EXIST;
    for (uint32_t i = 0; i < reg.Head()->G; ++i) {
        GroupEnt* g = reg.Group(i);
        if (g->name[0] != '\0') continue;
        if (g->bitmapPos == 0) return ZORP_MSG_ERR_GRP_FULL;
        NameSet(g->name, pcGroup);
        memset(reg.GroupRow(g, 0), 0, static_cast<size_t>(reg.P()) * reg.GroupWords() * 4);
        return 0;
    }
    return ZORP_MSG_ERR_GRP_FULL;
}

extern "C" uint32_t ZORP_MSG_GroupDestroy(const char* pcGroup) {
    uint32_t r = CheckGroupName(pcGroup);
    if (r != 0) return r;
    ModulePtr owner = RegistryOwner();
    if (owner == nullptr) return ZORP_MSG_ERR_NULLPTR;
    Registry reg = owner->Reg();
    std::lock_guard<std::mutex> lock(reg.McastMutex());
    GroupEnt* g = reg.FindGroup(pcGroup);
    if (g == nullptr) return ZORP_MSG_ERR_GRP_NOTFOUND;
    memset(g->name, 0, kNameLen);
    return 0;
}

extern "C" uint32_t ZORP_MSG_UserDoByName(const char* pcName, const char* pcGroup, uint32_t ulMid, uint32_t ulOp) {
    ModulePtr m = FindModule(pcName);
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    if (m->attachCount == 0 || m->entry == nullptr) return ZORP_MSG_ERR_NOTATTACHED;
    if (pcGroup == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (pcGroup[0] == '\0' || ulMid > 0xFFFF || !NameOk(pcGroup)) return ZORP_MSG_ERR_PARA;
    Registry reg = m->Reg();
    uint32_t slot;
    uint32_t idx;
    {
        std::lock_guard<std::mutex> lock(reg.RegMutex());
        slot = reg.MidSlot(m->entry, ulMid);
        idx = reg.EntryIndex(m->entry);
    }
    std::lock_guard<std::mutex> lock(reg.McastMutex());
    GroupEnt* g = reg.FindGroup(pcGroup);
    if (g == nullptr) return ZORP_MSG_ERR_GRP_NOTFOUND;
    if (slot == kNoSlot) return ZORP_MSG_ERR_MID_NOTREG;
    uint32_t* row = reg.GroupRow(g, idx);
    uint32_t bit = 1u << (slot % 32);
    switch (ulOp) {
        case 0:
            row[slot / 32] |= bit;
            return 0;
        case 1:
            row[slot / 32] &= ~bit;
            return 0;
        default:
            return (row[slot / 32] & bit) ? 0 : ZORP_MSG_ERR_GRP_NOTMEMBER;
    }
}

extern "C" uint32_t ZORP_MSG_UserDo(const char* pcGroup, uint32_t ulMid, uint32_t ulOp) {
    ModulePtr m = LastAttached();
    if (m == nullptr) return ZORP_MSG_ERR_NOMODULE;
    return ZORP_MSG_UserDoByName(m->name, pcGroup, ulMid, ulOp);
}
