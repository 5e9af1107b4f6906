// The doubly linked list of heap nodes with a cursor.
#include "publiclib/zorp_dlinklist.h"
#include "publiclib_internal.h"

namespace {

using List = ZORP_DLINKLIST_S;
using Node = ZORP_DLINKNODE_S;

// Unlinks node and moves the cursor to its successor, or to its predecessor when it was the tail.
void unlink(List* list, Node* node) {
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        list->head = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
        list->cur = node->next;
    } else {
        list->tail = node->prev;
        list->cur = node->prev;
    }
    --list->count;
    PUBLICLIB_FREE(node);
}

Node* find(List* list, void* key, ZORP_COMPARE_FUNC compare) {
    for (Node* n = list->head; n != nullptr; n = n->next) {
        if (compare(key, n->data) == 0) {
            return n;
        }
    }
    return nullptr;
}

// Shared head of the Remove, Delete and Query operations: checks, then finds the node.
ZORP_RESULT lookup(List* list, void* key, ZORP_COMPARE_FUNC compare, Node** found) {
    if (list == nullptr || key == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    ZORP_COMPARE_FUNC cmp = compare != nullptr ? compare : list->compare;
    if (cmp == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    if (list->count == 0) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *found = find(list, key, cmp);
    return *found != nullptr ? ZORP_DLINK_OK : ZORP_DLINK_ERR_NOTFOUND;
}

void freeData(List* list, void* data) {
    if (data != nullptr) {
        list->freeData(data);
    }
}

}  // namespace

extern "C" ZORP_RESULT ZORP_DLinkList_Init(ZORP_COMPARE_FUNC compare, ZORP_FREE_FUNC freeFn, List** list) {
    if (freeFn == nullptr || list == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    List* l = PUBLICLIB_ALLOC(List, sizeof(List));
    if (l == nullptr) {
        return ZORP_DLINK_ERR_NOMEM;
    }
    l->compare = compare;
    l->freeData = freeFn;
    *list = l;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Deinit(List* list, uint32_t keep) {
    if (list == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    Node* n = list->head;
    while (n != nullptr) {
        Node* next = n->next;
        if (keep == 0) {
            freeData(list, n->data);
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
    Node* node = PUBLICLIB_ALLOC(Node, sizeof(Node));
    if (node == nullptr) {
        return ZORP_DLINK_ERR_NOMEM;
    }
    node->data = data;
    if (list->count == 0) {
        list->head = list->tail = node;
    } else if (position == ZORP_LIST_POS_HEAD || (position == ZORP_LIST_POS_BEFORE_CUR && list->cur == list->head)) {
        node->next = list->head;
        list->head->prev = node;
        list->head = node;
    } else if (position == ZORP_LIST_POS_TAIL || (position == ZORP_LIST_POS_AFTER_CUR && list->cur == list->tail)) {
        node->prev = list->tail;
        list->tail->next = node;
        list->tail = node;
    } else if (position == ZORP_LIST_POS_BEFORE_CUR) {
        Node* cur = list->cur;
        node->prev = cur->prev;
        node->next = cur;
        cur->prev->next = node;
        cur->prev = node;
    } else {
        Node* cur = list->cur;
        node->next = cur->next;
        node->prev = cur;
        cur->next->prev = node;
        cur->next = node;
    }
    ++list->count;
    list->cur = node;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Remove(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    if (data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    Node* node = nullptr;
    ZORP_RESULT rc = lookup(list, key, compare, &node);
    if (rc != ZORP_DLINK_OK) {
        return rc;
    }
    *data = node->data;
    unlink(list, node);
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Delete(List* list, void* key, ZORP_COMPARE_FUNC compare) {
    void* data = nullptr;
    ZORP_RESULT rc = ZORP_DLinkList_Remove(list, key, compare, &data);
    if (rc == ZORP_DLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Query(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
    if (data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    Node* node = nullptr;
    ZORP_RESULT rc = lookup(list, key, compare, &node);
    if (rc != ZORP_DLINK_OK) {
        return rc;
    }
    list->cur = node;
    *data = node->data;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_NodeNumber(List* list, uint32_t* count) {
    if (list == nullptr || count == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *count = list->count;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Set_CurPtr(List* list) {
    if (list == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    if (list->head == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    list->cur = list->head;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_CurNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    if (list->cur == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *data = list->cur->data;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_PriorPtr(List* list) {
    if (list == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    if (list->cur == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    if (list->cur->prev == nullptr) {
        return ZORP_DLINK_ERR_NOPRIOR;
    }
    list->cur = list->cur->prev;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_NextPtr(List* list) {
    if (list == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    if (list->cur == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    if (list->cur->next == nullptr) {
        return ZORP_DLINK_ERR_NONEXT;
    }
    list->cur = list->cur->next;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_PriorNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    ZORP_RESULT rc = ZORP_DLinkList_PriorPtr(list);
    if (rc == ZORP_DLINK_OK) {
        *data = list->cur->data;
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_NextNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    ZORP_RESULT rc = ZORP_DLinkList_NextPtr(list);
    if (rc == ZORP_DLINK_OK) {
        *data = list->cur->data;
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Remove_CurNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    if (list->cur == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *data = list->cur->data;
    unlink(list, list->cur);
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Delete_CurNode(List* list) {
    void* data = nullptr;
    ZORP_RESULT rc = ZORP_DLinkList_Remove_CurNode(list, &data);
    if (rc == ZORP_DLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_HeadNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    if (list->head == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *data = list->head->data;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Get_TailNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    if (list->tail == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *data = list->tail->data;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Remove_HeadNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    if (list->head == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *data = list->head->data;
    unlink(list, list->head);
    list->cur = list->head;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Remove_TailNode(List* list, void** data) {
    if (list == nullptr || data == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    *data = nullptr;
    if (list->tail == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    *data = list->tail->data;
    unlink(list, list->tail);
    list->cur = list->tail;
    return ZORP_DLINK_OK;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Delete_HeadNode(List* list) {
    void* data = nullptr;
    ZORP_RESULT rc = ZORP_DLinkList_Remove_HeadNode(list, &data);
    if (rc == ZORP_DLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Delete_TailNode(List* list) {
    void* data = nullptr;
    ZORP_RESULT rc = ZORP_DLinkList_Remove_TailNode(list, &data);
    if (rc == ZORP_DLINK_OK) {
        freeData(list, data);
    }
    return rc;
}

extern "C" ZORP_RESULT ZORP_DLinkList_Process_List(List* list, ZORP_VISIT_FUNC visit, void* user, void* argument) {
    if (list == nullptr || visit == nullptr) {
        return ZORP_DLINK_ERR_PARA;
    }
    if (list->head == nullptr) {
        return ZORP_DLINK_ERR_EMPTY;
    }
    Node* node = list->head;
    while (node != nullptr) {
        list->cur = node;
        const bool wasTail = node == list->tail;
        const uint32_t countBefore = list->count;
        if (visit(user, node->data, argument) != 0) {
            return ZORP_DLINK_ERR_STOPPED;
        }
        if (list->cur == node) {
            node = node->next;
        } else if (wasTail && list->count < countBefore) {
            // The visit removed the tail and the cursor fell back to a node already visited.
            break;
        } else {
            node = list->cur;
        }
    }
    return ZORP_DLINK_OK;
}
