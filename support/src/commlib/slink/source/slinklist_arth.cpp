// The static list: doubly linked slots in one allocation, free slots chained through their next index.
#include <cstring>

#include "cursor_list.h"
#include "publiclib/zorp_slinklist.h"
#include "publiclib_internal.h"

namespace {

using List = ZORP_SLINKLIST_S;
using Slot = ZORP_SLINKNODE_S;
// Keeps caller-owned pointers in a fixed number of slots that refer to each other by index, with
// this value marking the end of a chain. A slot is either on the list that starts at head or on
// the free chain that starts at firstFree, and its next field serves whichever chain it is on.
// Insert moves a slot from the free chain to the list, and SlotLinks::release puts it back. The
// linking, searching and cursor movement are left to CursorList, which reaches the slots through
// SlotLinks.
constexpr uint32_t kNone = ZORP_SLINK_NONE;

// Adapter that lets CursorList work on slot indices. The accessors return references, so the same
// function serves for reading a link and for changing it. They do not check the index, so kNone
// must be ruled out before a call.
struct SlotLinks {
    using List = ZORP_SLINKLIST_S;
    using Handle = uint32_t;
    static constexpr Handle kNone = ZORP_SLINK_NONE;
    static constexpr ZORP_RESULT kOk = ZORP_SLINK_OK;
    static constexpr ZORP_RESULT kPara = ZORP_SLINK_ERR_PARA;
    static constexpr ZORP_RESULT kEmpty = ZORP_SLINK_ERR_EMPTY;
    static constexpr ZORP_RESULT kNotFound = ZORP_SLINK_ERR_NOTFOUND;
    static constexpr ZORP_RESULT kNoPrior = ZORP_SLINK_ERR_NOPRIOR;
    static constexpr ZORP_RESULT kNoNext = ZORP_SLINK_ERR_NONEXT;
    static constexpr ZORP_RESULT kStopped = ZORP_SLINK_ERR_STOPPED;

    static Handle& prev(List* list, Handle i) { return list->slots[i].prev; }
    static Handle& next(List* list, Handle i) { return list->slots[i].next; }
    static void*& data(List* list, Handle i) { return list->slots[i].data; }
    static uint32_t& count(List* list) { return list->used; }

    // Clears a slot and pushes it at the front of the free chain.
    static void release(List* list, Handle i) {
        // Wipes the links along with the data, so whatever is still needed from next has to be
        // read before release. The used count is not changed here.
        std::memset(&list->slots[i], 0, sizeof(Slot));
        // Zero is the index of a real slot, so the cleared link has to be set to kNone explicitly.
        list->slots[i].prev = kNone;
        list->slots[i].next = list->firstFree;
        // The slot released last is the first to be handed out again.
        list->firstFree = i;
    }
};

using Ops = publiclib::CursorList<SlotLinks>;

}  // namespace

// Creates an empty list whose capacity stays fixed. The free function is required, while compare
// may be null here. The output pointer is written only on success.
extern "C" ZORP_RESULT ZORP_SLinkList_Init(uint32_t capacity, ZORP_COMPARE_FUNC compare, ZORP_FREE_FUNC freeFn,
                                           List** list) {
    if (capacity == 0 || freeFn == nullptr || list == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    // Header and slots share one block. The capacity is widened first, so that with a 64-bit
    // size_t the product does not wrap at 32 bits.
    const size_t bytes = sizeof(List) + static_cast<size_t>(capacity) * sizeof(Slot);
    List* l = PUBLICLIB_ALLOC(List, bytes);
    if (l == nullptr) {
        return ZORP_SLINK_ERR_NOMEM;
    }
    l->head = l->tail = l->cur = kNone;
    l->capacity = capacity;
    l->used = 0;
    l->firstFree = 0;
    // The slots start directly behind the header, so freeing the header frees them too.
    l->slots = reinterpret_cast<Slot*>(l + 1);
    l->compare = compare;
    l->freeData = freeFn;
    for (uint32_t i = 0; i < capacity; ++i) {
        l->slots[i].prev = kNone;
        // Chains all slots as free: a capacity of 3 gives 0 to 1, 1 to 2, and 2 to kNone.
        l->slots[i].next = (i + 1 < capacity) ? i + 1 : kNone;
    }
    *list = l;
    return ZORP_SLINK_OK;
}

// Releases the list, and with keep equal to 0 also the data of each node. Any other value leaves
// the data to the caller, who then needs pointers of their own to it. The list pointer must not be
// used afterwards.
extern "C" ZORP_RESULT ZORP_SLinkList_Deinit(List* list, uint32_t keep) {
    if (list == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (keep == 0) {
        // Follows the list from head, so free slots are not visited.
        for (uint32_t i = list->head; i != kNone; i = list->slots[i].next) {
            Ops::freeData(list, list->slots[i].data);
        }
    }
    PUBLICLIB_FREE(list);
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Insert(List* list, void* data, uint32_t position) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    // Tested before the position, so a full list reports ERR_FULL even when the position is
    // invalid as well.
    if (list->firstFree == kNone) {
        return ZORP_SLINK_ERR_FULL;
    }
    // Checked before the slot is taken, which leaves the free chain as it was. An empty list takes the node
    // whatever the position.
    if (position > ZORP_LIST_POS_AFTER_CUR && list->used != 0) {
        return ZORP_SLINK_ERR_PARA;
    }
    const uint32_t i = list->firstFree;
    // The free chain has to move on before link is called, since next becomes a list link from
    // then on.
    list->firstFree = list->slots[i].next;
    list->slots[i].data = data;
    Ops::link(list, i, position);
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Remove(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    return Ops::remove(list, key, compare, data);
}

extern "C" ZORP_RESULT ZORP_SLinkList_Delete(List* list, void* key, ZORP_COMPARE_FUNC compare) {
    // Same removal as ZORP_SLinkList_Remove, but the data pointer goes to deleteWith instead of to
    // the caller.
    return Ops::deleteWith(list, [&](void** data) { return Ops::remove(list, key, compare, data); });
}

extern "C" ZORP_RESULT ZORP_SLinkList_Query(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    return Ops::query(list, key, compare, data);
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_NodeNumber(List* list, uint32_t* count) {
    return Ops::nodeNumber(list, count);
}

// Gives the capacity set at Init, not the number of nodes in use.
extern "C" ZORP_RESULT ZORP_SLinkList_Get_ListSize(List* list, uint32_t* size) {
    if (list == nullptr || size == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *size = list->capacity;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Set_CurPtr(List* list) { return Ops::setCur(list); }

extern "C" ZORP_RESULT ZORP_SLinkList_Get_CurNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    // No node is current straight after Init, and kNone must not be used as an index into slots.
    if (list->cur == kNone) {
        return ZORP_SLINK_ERR_EMPTY;  // the output is left as it was
    }
    *data = list->slots[list->cur].data;
    return ZORP_SLINK_OK;
}

// The flag passed to step and stepAndGet is the direction: false goes to the prior node, true to
// the next.
extern "C" ZORP_RESULT ZORP_SLinkList_PriorPtr(List* list) { return Ops::step(list, false); }
extern "C" ZORP_RESULT ZORP_SLinkList_NextPtr(List* list) { return Ops::step(list, true); }

extern "C" ZORP_RESULT ZORP_SLinkList_Get_PriorNode(List* list, void** data) {
    return Ops::stepAndGet(list, data, false);
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_NextNode(List* list, void** data) {
    return Ops::stepAndGet(list, data, true);
}

extern "C" ZORP_RESULT ZORP_SLinkList_Remove_CurNode(List* list, void** data) { return Ops::removeCur(list, data); }

extern "C" ZORP_RESULT ZORP_SLinkList_Delete_CurNode(List* list) {
    return Ops::deleteWith(list, [&](void** data) { return Ops::removeCur(list, data); });
}

// For getEnd and removeEnd the flag picks the end: true is the head, false the tail.
extern "C" ZORP_RESULT ZORP_SLinkList_Get_HeadNode(List* list, void** data) { return Ops::getEnd(list, data, true); }
extern "C" ZORP_RESULT ZORP_SLinkList_Get_TailNode(List* list, void** data) { return Ops::getEnd(list, data, false); }

extern "C" ZORP_RESULT ZORP_SLinkList_Remove_HeadNode(List* list, void** data) {
    return Ops::removeEnd(list, data, true);
}

extern "C" ZORP_RESULT ZORP_SLinkList_Remove_TailNode(List* list, void** data) {
    return Ops::removeEnd(list, data, false);
}

extern "C" ZORP_RESULT ZORP_SLinkList_Delete_HeadNode(List* list) {
    return Ops::deleteWith(list, [&](void** data) { return Ops::removeEnd(list, data, true); });
}

extern "C" ZORP_RESULT ZORP_SLinkList_Delete_TailNode(List* list) {
    return Ops::deleteWith(list, [&](void** data) { return Ops::removeEnd(list, data, false); });
}

extern "C" ZORP_RESULT ZORP_SLinkList_Process_List(List* list, ZORP_VISIT_FUNC visit, void* user, void* argument) {
    return Ops::process(list, visit, user, argument);
}
