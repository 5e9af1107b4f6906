// The doubly linked list of heap nodes with a cursor.
#include "cursor_list.h"
#include "publiclib/zorp_dlinklist.h"
#include "publiclib_internal.h"

namespace {

using List = ZORP_DLINKLIST_S;
using Node = ZORP_DLINKNODE_S;

// Binds the cursor operations of CursorList to nodes on the heap: a handle is the node's address,
// null stands for no node, and the result codes are this list's own. The accessors return
// references, so a link or the count can be assigned through them as well as read. The list
// argument goes unused for prev, next and data because a node's address is enough to reach its
// fields.
struct HeapLinks {
    using List = ZORP_DLINKLIST_S;
    using Handle = Node*;
    static constexpr Handle kNone = nullptr;
    static constexpr ZORP_RESULT kOk = ZORP_DLINK_OK;
    static constexpr ZORP_RESULT kPara = ZORP_DLINK_ERR_PARA;
    static constexpr ZORP_RESULT kEmpty = ZORP_DLINK_ERR_EMPTY;
    static constexpr ZORP_RESULT kNotFound = ZORP_DLINK_ERR_NOTFOUND;
    static constexpr ZORP_RESULT kNoPrior = ZORP_DLINK_ERR_NOPRIOR;
    static constexpr ZORP_RESULT kNoNext = ZORP_DLINK_ERR_NONEXT;
    static constexpr ZORP_RESULT kStopped = ZORP_DLINK_ERR_STOPPED;

    static Handle& prev(List*, Handle n) { return n->prev; }
    static Handle& next(List*, Handle n) { return n->next; }
    static void*& data(List*, Handle n) { return n->data; }
    static uint32_t& count(List* list) { return list->count; }
    // Releases the node record alone; the data pointer in it must have been read or handed on
    // before.
    static void release(List*, Handle n) { PUBLICLIB_FREE(n); }
};

using Ops = publiclib::CursorList<HeapLinks>;

}  // namespace

extern "C" ZORP_RESULT ZORP_DLinkList_Init(ZORP_COMPARE_FUNC compare, ZORP_FREE_FUNC freeFn, List** list) {
    // A null compare is accepted, so it is not part of this check.
    if (freeFn == nullptr || list == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    List* l = PUBLICLIB_ALLOC(List, sizeof(List));
    if (l == nullptr) {
        return ZORP_DLINK_ERR_NOMEM;
    }
    // Only the callbacks are stored here. The head, tail, cursor and count are not assigned, so
    // the empty state depends on PUBLICLIB_ALLOC returning zeroed memory.
    l->compare = compare;
    l->freeData = freeFn;
    *list = l;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Deinit(List* list, uint32_t keep) {
    if (list == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    // The walk follows next alone and does not update the head, cursor or count as nodes go. The
    // free callback must therefore not use the list, whose head may already point to a released
    // node.
    Node* n = list->head;
    while (n != nullptr) {
        // Read before the node is released, since its link cannot be read afterwards.
        Node* next = n->next;
        if (keep == 0) {
            Ops::freeData(list, n->data);
        }
        PUBLICLIB_FREE(n);
        n = next;
    }
    PUBLICLIB_FREE(list);
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Insert(List* list, void* data, uint32_t position) {
    // An empty list takes the node whatever the position; only a list with nodes needs a valid one.
    if (list == nullptr || data == nullptr || (position > ZORP_LIST_POS_AFTER_CUR && list->count != 0)) {
        return ZORP_DLINK_ERR_PARA;
    }
    // Allocated after the checks and before the list is touched, so either failure leaves the list
    // as it was. For example, position 7 is refused with three nodes but gets this far with none.
    Node* node = PUBLICLIB_ALLOC(Node, sizeof(Node));
    if (node == nullptr) {
        return ZORP_DLINK_ERR_NOMEM;
    }
    node->data = data;
    Ops::link(list, node, position);
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Remove(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    return Ops::remove(list, key, compare, data);
}

extern "C" ZORP_RESULT ZORP_DLinkList_Delete(List* list, void* key, ZORP_COMPARE_FUNC compare) {
    // The caller has no output here, so deleteWith supplies the place for the removed data. Each
    // Delete function differs only in the removal it passes in.
    return Ops::deleteWith(list, [&](void** data) { return Ops::remove(list, key, compare, data); });
}

extern "C" ZORP_RESULT ZORP_DLinkList_Query(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    return Ops::query(list, key, compare, data);
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_NodeNumber(List* list, uint32_t* count) {
    return Ops::nodeNumber(list, count);
}

extern "C" ZORP_RESULT ZORP_DLinkList_Set_CurPtr(List* list) { return Ops::setCur(list); }

extern "C" ZORP_RESULT ZORP_DLinkList_Get_CurNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;  // this list clears the output even on failure
    // The cursor, not the count, decides whether the list is empty. This holds because an
    // insertion puts the cursor on the new node and a removal moves it to a neighbour while one
    // exists.
    if (list->cur == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *data = list->cur->data;
    return ZORP_DLINK_OK;
}

// The flag is the direction: false goes towards the head, true towards the tail.
extern "C" ZORP_RESULT ZORP_DLinkList_PriorPtr(List* list) { return Ops::step(list, false); }
extern "C" ZORP_RESULT ZORP_DLinkList_NextPtr(List* list) { return Ops::step(list, true); }

extern "C" ZORP_RESULT ZORP_DLinkList_Get_PriorNode(List* list, void** data) {
    return Ops::stepAndGet(list, data, false);
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_NextNode(List* list, void** data) {
    return Ops::stepAndGet(list, data, true);
}

extern "C" ZORP_RESULT ZORP_DLinkList_Remove_CurNode(List* list, void** data) { return Ops::removeCur(list, data); }

extern "C" ZORP_RESULT ZORP_DLinkList_Delete_CurNode(List* list) {
    return Ops::deleteWith(list, [&](void** data) { return Ops::removeCur(list, data); });
}

// For the end operations the flag selects the end: true is the head, false the tail.
extern "C" ZORP_RESULT ZORP_DLinkList_Get_HeadNode(List* list, void** data) { return Ops::getEnd(list, data, true); }
extern "C" ZORP_RESULT ZORP_DLinkList_Get_TailNode(List* list, void** data) { return Ops::getEnd(list, data, false); }

extern "C" ZORP_RESULT ZORP_DLinkList_Remove_HeadNode(List* list, void** data) {
    return Ops::removeEnd(list, data, true);
}

extern "C" ZORP_RESULT ZORP_DLinkList_Remove_TailNode(List* list, void** data) {
    return Ops::removeEnd(list, data, false);
}

extern "C" ZORP_RESULT ZORP_DLinkList_Delete_HeadNode(List* list) {
    return Ops::deleteWith(list, [&](void** data) { return Ops::removeEnd(list, data, true); });
}

extern "C" ZORP_RESULT ZORP_DLinkList_Delete_TailNode(List* list) {
    return Ops::deleteWith(list, [&](void** data) { return Ops::removeEnd(list, data, false); });
}

// A visit that drops its own node should use the CurNode calls, which act on the cursor the walk
// has set.
extern "C" ZORP_RESULT ZORP_DLinkList_Process_List(List* list, ZORP_VISIT_FUNC visit, void* user, void* argument) {
    return Ops::process(list, visit, user, argument);
}
