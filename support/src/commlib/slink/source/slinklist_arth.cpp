// The static list: doubly linked slots in one allocation, free slots chained through their next index.
#include <cstring>

#include "publiclib/zorp_slinklist.h"
#include "publiclib_internal.h"

namespace {

using List = ZORP_SLINKLIST_S;
using Slot = ZORP_SLINKNODE_S;
constexpr uint32_t kNone = ZORP_SLINK_NONE;

Slot& at(List* list, uint32_t i) { return list->slots[i]; }

// Clears a slot and pushes it at the front of the free chain.
void giveBack(List* list, uint32_t i) {
    std::memset(&at(list, i), 0, sizeof(Slot));
    at(list, i).prev = kNone;
    at(list, i).next = list->firstFree;
    list->firstFree = i;
}

// Unlinks slot i and moves the cursor to its successor, or to its predecessor when it was the tail.
void unlink(List* list, uint32_t i) {
    Slot& s = at(list, i);
    if (s.prev != kNone) {
        at(list, s.prev).next = s.next;
    } else {
        list->head = s.next;
    }
    if (s.next != kNone) {
        at(list, s.next).prev = s.prev;
        list->cur = s.next;
    } else {
        list->tail = s.prev;
        list->cur = s.prev;
    }
    --list->used;
    giveBack(list, i);
}

ZORP_RESULT lookup(List* list, void* key, ZORP_COMPARE_FUNC compare, uint32_t* found) {
    if (list == nullptr || key == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    ZORP_COMPARE_FUNC cmp = compare != nullptr ? compare : list->compare;
    if (cmp == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (list->used == 0) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    for (uint32_t i = list->head; i != kNone; i = at(list, i).next) {
        if (cmp(key, at(list, i).data) == 0) {
            *found = i;
            return ZORP_SLINK_OK;
        }
    }
    return ZORP_SLINK_ERR_NOTFOUND;
}

void freeData(List* list, void* data) {
    if (data != nullptr) {
        list->freeData(data);
    }
}

// Shared body of the getters that read one end or the cursor: out is cleared first except where noted.
ZORP_RESULT takeEnd(List* list, void** data, bool head) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *data = nullptr;
    uint32_t i = head ? list->head : list->tail;
    if (i == kNone) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    *data = at(list, i).data;
    return ZORP_SLINK_OK;
}

ZORP_RESULT removeEnd(List* list, void** data, bool head) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *data = nullptr;
    uint32_t i = head ? list->head : list->tail;
    if (i == kNone) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    *data = at(list, i).data;
    unlink(list, i);
    list->cur = head ? list->head : list->tail;
    return ZORP_SLINK_OK;
}

}  // namespace

extern "C" ZORP_RESULT ZORP_SLinkList_Init(uint32_t capacity, ZORP_COMPARE_FUNC compare, ZORP_FREE_FUNC freeFn,
                                           List** list) {
    if (capacity == 0 || freeFn == nullptr || list == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    const size_t bytes = sizeof(List) + static_cast<size_t>(capacity) * sizeof(Slot);
    List* l = PUBLICLIB_ALLOC(List, bytes);
    if (l == nullptr) {
        return ZORP_SLINK_ERR_NOMEM;
    }
    l->head = l->tail = l->cur = kNone;
    l->capacity = capacity;
    l->used = 0;
    l->firstFree = 0;
    l->slots = reinterpret_cast<Slot*>(l + 1);
    l->compare = compare;
    l->freeData = freeFn;
    for (uint32_t i = 0; i < capacity; ++i) {
        l->slots[i].prev = kNone;
        l->slots[i].next = (i + 1 < capacity) ? i + 1 : kNone;
    }
    *list = l;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Deinit(List* list, uint32_t keep) {
    if (list == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (keep == 0) {
        for (uint32_t i = list->head; i != kNone; i = at(list, i).next) {
            freeData(list, at(list, i).data);
        }
    }
    PUBLICLIB_FREE(list);
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Insert(List* list, void* data, uint32_t position) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (list->firstFree == kNone) {
        return ZORP_SLINK_ERR_FULL;
    }
    // Checked before the slot is taken, which leaves the free chain as it was. An empty list takes the node
    // whatever the position.
    if (position > ZORP_LIST_POS_AFTER_CUR && list->used != 0) {
        return ZORP_SLINK_ERR_PARA;
    }
    const uint32_t i = list->firstFree;
    Slot& s = at(list, i);
    list->firstFree = s.next;
    s.data = data;
    s.prev = s.next = kNone;
    if (list->used == 0) {
        list->head = list->tail = i;
    } else if (position == ZORP_LIST_POS_HEAD || (position == ZORP_LIST_POS_BEFORE_CUR && list->cur == list->head)) {
        s.next = list->head;
        at(list, list->head).prev = i;
        list->head = i;
    } else if (position == ZORP_LIST_POS_TAIL || (position == ZORP_LIST_POS_AFTER_CUR && list->cur == list->tail)) {
        s.prev = list->tail;
        at(list, list->tail).next = i;
        list->tail = i;
    } else if (position == ZORP_LIST_POS_BEFORE_CUR) {
        Slot& cur = at(list, list->cur);
        s.prev = cur.prev;
        s.next = list->cur;
        at(list, cur.prev).next = i;
        cur.prev = i;
    } else {
        Slot& cur = at(list, list->cur);
        s.next = cur.next;
        s.prev = list->cur;
        at(list, cur.next).prev = i;
        cur.next = i;
    }
    ++list->used;
    list->cur = i;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Remove(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    if (data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *data = nullptr;
    uint32_t i = kNone;
    ZORP_RESULT rc = lookup(list, key, compare, &i);
    if (rc != ZORP_SLINK_OK) {
        return rc;
    }
    *data = at(list, i).data;
    unlink(list, i);
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Delete(List* list, void* key, ZORP_COMPARE_FUNC compare) {
    void* data = nullptr;
    ZORP_RESULT rc = ZORP_SLinkList_Remove(list, key, compare, &data);
    if (rc == ZORP_SLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Query(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    if (data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *data = nullptr;
    uint32_t i = kNone;
    ZORP_RESULT rc = lookup(list, key, compare, &i);
    if (rc != ZORP_SLINK_OK) {
        return rc;
    }
    list->cur = i;
    *data = at(list, i).data;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_NodeNumber(List* list, uint32_t* count) {
    if (list == nullptr || count == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *count = list->used;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_ListSize(List* list, uint32_t* size) {
    if (list == nullptr || size == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *size = list->capacity;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Set_CurPtr(List* list) {
    if (list == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (list->head == kNone) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    list->cur = list->head;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_CurNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (list->cur == kNone) {
        return ZORP_SLINK_ERR_EMPTY;  // the output is left as it was
    }
    *data = at(list, list->cur).data;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_PriorPtr(List* list) {
    if (list == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (list->cur == kNone) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    if (at(list, list->cur).prev == kNone) {
        return ZORP_SLINK_ERR_NOPRIOR;
    }
    list->cur = at(list, list->cur).prev;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_NextPtr(List* list) {
    if (list == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (list->cur == kNone) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    if (at(list, list->cur).next == kNone) {
        return ZORP_SLINK_ERR_NONEXT;
    }
    list->cur = at(list, list->cur).next;
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_PriorNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *data = nullptr;
    ZORP_RESULT rc = ZORP_SLinkList_PriorPtr(list);
    if (rc == ZORP_SLINK_OK) {
        *data = at(list, list->cur).data;
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_NextNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *data = nullptr;
    ZORP_RESULT rc = ZORP_SLinkList_NextPtr(list);
    if (rc == ZORP_SLINK_OK) {
        *data = at(list, list->cur).data;
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Remove_CurNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    *data = nullptr;
    if (list->cur == kNone) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    *data = at(list, list->cur).data;
    unlink(list, list->cur);
    return ZORP_SLINK_OK;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Delete_CurNode(List* list) {
    void* data = nullptr;
    ZORP_RESULT rc = ZORP_SLinkList_Remove_CurNode(list, &data);
    if (rc == ZORP_SLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Get_HeadNode(List* list, void** data) { return takeEnd(list, data, true); }
extern "C" ZORP_RESULT ZORP_SLinkList_Get_TailNode(List* list, void** data) { return takeEnd(list, data, false); }
extern "C" ZORP_RESULT ZORP_SLinkList_Remove_HeadNode(List* list, void** data) { return removeEnd(list, data, true); }
extern "C" ZORP_RESULT ZORP_SLinkList_Remove_TailNode(List* list, void** data) {
    return removeEnd(list, data, false);
}

extern "C" ZORP_RESULT ZORP_SLinkList_Delete_HeadNode(List* list) {
    void* data = nullptr;
    ZORP_RESULT rc = removeEnd(list, &data, true);
    if (rc == ZORP_SLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Delete_TailNode(List* list) {
    void* data = nullptr;
    ZORP_RESULT rc = removeEnd(list, &data, false);
    if (rc == ZORP_SLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_SLinkList_Process_List(List* list, ZORP_VISIT_FUNC visit, void* user, void* argument) {
    if (list == nullptr || visit == nullptr) {
        return ZORP_SLINK_ERR_PARA;
    }
    if (list->head == kNone) {
        return ZORP_SLINK_ERR_EMPTY;
    }
    uint32_t i = list->head;
    while (i != kNone) {
        list->cur = i;
        const bool wasTail = i == list->tail;
        const uint32_t usedBefore = list->used;
        if (visit(user, at(list, i).data, argument) != 0) {
            return ZORP_SLINK_ERR_STOPPED;
        }
        if (list->cur == i) {
            i = at(list, i).next;
        } else if (wasTail && list->used < usedBefore) {
            break;  // the tail went and the cursor fell back to a node already visited
        } else {
            i = list->cur;
        }
    }
    return ZORP_SLINK_OK;
}
