// SEC_List_S: a doubly linked list of element pointers with a cursor.
#include <cstdlib>
#include <cstring>

#include "sec_error.h"
#include "sec_list.h"
#include "sec_sys.h"

namespace {

int32_t g_i32MaxListCount = 10000000;
uint32_t g_uiMaxQsortElem = 100000;

#define REPORT(code) SEC_reportError(__FILE__, __LINE__, (code), 0, 0)

void freeElement(void* element, SEC_LIST_FREE_FUNC freeFn) {
    if (freeFn != nullptr) {
        freeFn(element);
    } else if (element != nullptr) {
        tamsec_free(element);
    }
}

SEC_ListNode_S* newNode(void* element) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(SEC_ListNode_S)) != 0) {
        return nullptr;
    }
    auto* node = static_cast<SEC_ListNode_S*>(block);
    node->data = element;
    return node;
}

void unlink(SEC_List_S* list, SEC_ListNode_S* node) {
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        list->first = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        list->last = node->prev;
    }
    --list->count;
}

bool contains(const SEC_List_S* list, const SEC_ListNode_S* node) {
    for (SEC_ListNode_S* n = list->first; n != nullptr; n = n->next) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

void freeNodes(SEC_List_S* list) {
    SEC_ListNode_S* node = list->first;
    while (node != nullptr) {
        SEC_ListNode_S* next = node->next;
        tamsec_free(node);
        node = next;
    }
    list->first = list->last = list->curr = nullptr;
    list->count = 0;
}

void* searchFrom(SEC_List_S* list, const void* key, SEC_LIST_CMP_FUNC compare, int32_t* error) {
    if (list == nullptr || key == nullptr) {
        return nullptr;
    }
    SEC_ListNode_S* saved = list->curr;
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next) {
        list->curr = node;
        int result;
        if (compare != nullptr) {
            result = compare(node->data, key);
        } else {
            result = node->data != nullptr &&
                             tamsec_memcmp(node->data, key, static_cast<size_t>(list->dataSize)) == 0
                         ? 0
                         : 1;
        }
        if (result == 0) {
            return node->data;
        }
        if (result == -2 && error != nullptr) {
            *error = -2;
            return nullptr;
        }
    }
    list->curr = saved;
    return nullptr;
}

SEC_List_S* copyList(SEC_List_S* list, SEC_LIST_DUP_FUNC duplicate, SEC_LIST_FREE_FUNC freeFn, bool moveCursor) {
    if (list == nullptr || list->first == nullptr || list->first->data == nullptr) {
        return nullptr;
    }
    SEC_List_S* copy = SEC_LIST_new(list->dataSize);
    if (copy == nullptr) {
        return nullptr;
    }
    SEC_ListNode_S* node = list->first;
    for (int32_t i = 0; i < list->count && node != nullptr && node->data != nullptr; ++i, node = node->next) {
        if (moveCursor) {
            list->curr = node;
        }
        void* element = nullptr;
        if (duplicate != nullptr) {
            element = duplicate(node->data);
        } else if (list->dataSize > 0 && tamsec_malloc(&element, static_cast<size_t>(list->dataSize)) == 0) {
            tamsec_memcpy_s(element, static_cast<size_t>(list->dataSize), node->data,
                            static_cast<size_t>(list->dataSize));
        }
        if (element == nullptr || SEC_LIST_addElement_int(copy, element, SEC_LIST_POS_AFTER_CURRENT) != 0) {
            if (element != nullptr) {
                freeElement(element, freeFn);
            }
            SEC_LIST_deleteAll(copy, freeFn);
            tamsec_free(copy);
            return nullptr;
        }
    }
    return copy;
}

}  // namespace

extern "C" {

SEC_List_S* SEC_LIST_new(int32_t elementSize) {
    if (elementSize < 0) {
        return nullptr;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(SEC_List_S)) != 0) {
        REPORT(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        return nullptr;
    }
    auto* list = static_cast<SEC_List_S*>(block);
    list->dataSize = elementSize;
    return list;
}

uint32_t SEC_LIST_addElement(SEC_List_S* list, void* element, SEC_LIST_POS position) {
    if (list == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (static_cast<uint32_t>(position) > SEC_LIST_POS_END) {
        REPORT(SEC_ERR_INVALID_POSITION);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (element == nullptr) {
        REPORT(SEC_ERR_INVALID_DATA);
        return SEC_ERR_INVALID_DATA;
    }
    return SEC_LIST_addElement_int(list, element, position);
}

uint32_t SEC_LIST_addElement_ex(SEC_List_S* list, void* element, SEC_LIST_POS position) {
    return SEC_LIST_addElement(list, element, position);
}

uint32_t SEC_LIST_addElement_int(SEC_List_S* list, void* element, SEC_LIST_POS position) {
    if (list->count > g_i32MaxListCount) {
        return SEC_ERRCODE(SEC_MODULE_COMMON, 0x59);
    }
    if (list->curr == nullptr && list->first == nullptr) {
        SEC_ListNode_S* node = newNode(element);
        if (node == nullptr) {
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        list->first = list->last = list->curr = node;
        list->count = 1;
        return SEC_SUCCESS;
    }
    SEC_ListNode_S* anchor = nullptr;
    bool before = false;
    switch (position) {
        case SEC_LIST_POS_BEFORE_CURRENT:
            anchor = list->curr != nullptr ? list->curr : list->first;
            before = true;
            break;
        case SEC_LIST_POS_AFTER_CURRENT:
            anchor = list->curr != nullptr ? list->curr : list->last;
            break;
        case SEC_LIST_POS_BEGIN:
            list->curr = anchor = list->first;
            before = true;
            break;
        case SEC_LIST_POS_END:
            list->curr = anchor = list->last;
            break;
    }
    if (anchor == nullptr) {
        REPORT(SEC_ERR_INVALID_LIST_CURRENT_POINTER);
        return SEC_ERR_INVALID_LIST_CURRENT_POINTER;
    }
    SEC_ListNode_S* node = newNode(element);
    if (node == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    if (before) {
        node->next = anchor;
        node->prev = anchor->prev;
        if (anchor->prev != nullptr) {
            anchor->prev->next = node;
        } else {
            list->first = node;
        }
        anchor->prev = node;
    } else {
        node->prev = anchor;
        node->next = anchor->next;
        if (anchor->next != nullptr) {
            anchor->next->prev = node;
        } else {
            list->last = node;
        }
        anchor->next = node;
    }
    list->curr = node;
    ++list->count;
    return SEC_SUCCESS;
}

int SEC_LIST_setMaxElements(int32_t count) {
    if (count < 65535 || count > 268435455) {
        return -1;
    }
    g_i32MaxListCount = count;
    return 0;
}

int32_t SEC_LIST_getMaxElements(void) {
    return g_i32MaxListCount;
}

int SEC_setMaxQsortCount(uint32_t count) {
    if (count < 10000 || count > 67108864) {
        return -1;
    }
    g_uiMaxQsortElem = count;
    return 0;
}

uint32_t SEC_getMaxQsortCount(void) {
    return g_uiMaxQsortElem;
}

void* SEC_LIST_first(SEC_List_S* list) {
    if (list == nullptr) {
        return nullptr;
    }
    list->curr = list->first;
    return list->curr != nullptr ? list->curr->data : nullptr;
}

void* SEC_LIST_last(SEC_List_S* list) {
    if (list == nullptr) {
        return nullptr;
    }
    list->curr = list->last;
    return list->curr != nullptr ? list->curr->data : nullptr;
}

void* SEC_LIST_next(SEC_List_S* list) {
    if (list == nullptr) {
        return nullptr;
    }
    list->curr = list->curr == nullptr ? list->first : list->curr->next;
    return list->curr != nullptr ? list->curr->data : nullptr;
}

void* SEC_LIST_prev(SEC_List_S* list) {
    if (list == nullptr) {
        return nullptr;
    }
    list->curr = list->curr == nullptr ? list->last : list->curr->prev;
    return list->curr != nullptr ? list->curr->data : nullptr;
}

void* SEC_LIST_curr(SEC_List_S* list) {
    if (list == nullptr || list->curr == nullptr) {
        return nullptr;
    }
    return list->curr->data;
}

void* SEC_LIST_getIndexNode(int32_t index, SEC_List_S* list) {
    if (list == nullptr || list->first == nullptr || list->first->data == nullptr) {
        return nullptr;
    }
    if (index < 0 || index >= list->count) {
        REPORT(SEC_ERR_INVALID_INDEX);
        return nullptr;
    }
    SEC_ListNode_S* node = list->first;
    for (int32_t i = 0; i < index; ++i) {
        node = node->next;
        if (node == nullptr || node->data == nullptr) {
            REPORT(SEC_ERR_LIST_OPERATION_FAILED);
            return nullptr;
        }
    }
    list->curr = node;
    return node->data;
}

int32_t SEC_LIST_getElmtIndex(const void* element, SEC_List_S* list) {
    if (list == nullptr) {
        return -1;
    }
    int32_t index = 0;
    for (SEC_ListNode_S* node = list->first; node != nullptr && node->data != nullptr; node = node->next, ++index) {
        if (node->data == element) {
            return index;
        }
    }
    return -1;
}

void* SEC_LIST_search(SEC_List_S* list, const void* key, SEC_LIST_CMP_FUNC compare) {
    return searchFrom(list, key, compare, nullptr);
}

void* SEC_LIST_search_Ex(SEC_List_S* list, const void* key, SEC_LIST_CMP_FUNC compare, int32_t* error) {
    return searchFrom(list, key, compare, error);
}

void SEC_LIST_deleteCurrent(SEC_List_S* list, SEC_LIST_FREE_FUNC freeFn) {
    if (list == nullptr || list->curr == nullptr) {
        return;
    }
    SEC_ListNode_S* node = list->curr;
    unlink(list, node);
    list->curr = node->next;
    freeElement(node->data, freeFn);
    tamsec_free(node);
}

void SEC_LIST_detachCurrent(SEC_List_S* list) {
    if (list == nullptr || list->curr == nullptr) {
        return;
    }
    SEC_ListNode_S* node = list->curr;
    unlink(list, node);
    list->curr = node->next != nullptr ? node->next : node->prev;
    tamsec_free(node);
}

void SEC_LIST_deleteAll(SEC_List_S* list, SEC_LIST_FREE_FUNC freeFn) {
    if (list == nullptr) {
        return;
    }
    SEC_ListNode_S* node = list->first;
    while (node != nullptr) {
        SEC_ListNode_S* next = node->next;
        freeElement(node->data, freeFn);
        tamsec_free(node);
        --list->count;
        node = next;
    }
    list->first = list->last = list->curr = nullptr;
}

void SEC_LIST_deleteAllAfterSort(SEC_List_S* list) {
    if (list != nullptr) {
        freeNodes(list);
    }
}

void AsnListFree(SEC_List_S* list) {
    if (list != nullptr) {
        freeNodes(list);
        tamsec_free(list);
    }
}

SEC_List_S* SEC_listCopy(SEC_List_S* list, SEC_LIST_DUP_FUNC duplicate, SEC_LIST_FREE_FUNC freeFn) {
    return copyList(list, duplicate, freeFn, true);
}

SEC_List_S* SEC_listCopy_Ex(SEC_List_S* list, SEC_LIST_DUP_FUNC duplicate, SEC_LIST_FREE_FUNC freeFn) {
    return copyList(list, duplicate, freeFn, false);
}

SEC_List_S* SEC_LIST_concat(SEC_List_S* destination, SEC_List_S* source) {
    if (destination == nullptr || source == nullptr) {
        return nullptr;
    }
    if (source->first == nullptr || source->count == 0) {
        return destination;
    }
    if (destination->first == nullptr) {
        destination->first = source->first;
        destination->last = source->last;
        destination->count = source->count;
        destination->curr = source->first;
        return destination;
    }
    if (static_cast<int64_t>(destination->count) + source->count > g_i32MaxListCount) {
        return nullptr;
    }
    destination->last->next = source->first;
    source->first->prev = destination->last;
    destination->last = source->last;
    destination->count += source->count;
    return destination;
}

SEC_List_S* SEC_LIST_sort(SEC_List_S* list, SEC_LIST_SORT_FUNC compare) {
    if (list == nullptr || compare == nullptr) {
        return nullptr;
    }
    if (static_cast<uint32_t>(list->count) > g_uiMaxQsortElem) {
        return nullptr;
    }
    void* block = nullptr;
    if (list->count <= 0 || tamsec_malloc(&block, sizeof(void*) * static_cast<size_t>(list->count)) != 0) {
        REPORT(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        return nullptr;
    }
    auto* elements = static_cast<void**>(block);
    size_t n = 0;
    for (void* e = SEC_LIST_first(list); e != nullptr && n < static_cast<size_t>(list->count); e = SEC_LIST_next(list)) {
        elements[n++] = e;
    }
    // Every sort of the process runs under the library-wide initialisation lock.
    if (tamsec_create_atomic_glbInitLock() != 0 || tamsec_acquire_glbInitLock() != 0) {
        REPORT(SEC_ERRCODE(SEC_MODULE_COMMON, 0x5A));
        tamsec_free(elements);
        return nullptr;
    }
    std::qsort(elements, n, sizeof(void*), compare);
    tamsec_release_glbInitLock();
    SEC_List_S* sorted = SEC_LIST_new(list->dataSize);
    bool ok = sorted != nullptr;
    for (size_t i = 0; ok && i < n; ++i) {
        ok = SEC_LIST_addElement_int(sorted, elements[i], SEC_LIST_POS_END) == 0;
    }
    tamsec_free(elements);
    if (!ok) {
        REPORT(SEC_ERR_MEMORY_ALLOCATION_FAILED);
        AsnListFree(sorted);
        return nullptr;
    }
    AsnListFree(list);
    return sorted;
}

void SEC_LIST_revList(SEC_List_S* list) {
    if (list == nullptr) {
        return;
    }
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->prev) {
        SEC_ListNode_S* t = node->next;
        node->next = node->prev;
        node->prev = t;
    }
    SEC_ListNode_S* t = list->first;
    list->first = list->last;
    list->last = t;
    list->curr = list->first;
}

SEC_ListNode_S* SEC_LIST_firstNode(SEC_List_S* list) {
    if (list == nullptr) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return list->first;
}

SEC_ListNode_S* SEC_LIST_getNextNode(SEC_List_S* list, SEC_ListNode_S* node) {
    if (list == nullptr) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return node == nullptr ? list->first : node->next;
}

SEC_ListNode_S* SEC_LIST_getPrevNode(SEC_ListNode_S* node) {
    if (node == nullptr) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return node->prev;
}

void* SEC_LIST_getData(SEC_ListNode_S* node) {
    if (node == nullptr) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return node->data;
}

void* SEC_LIST_getIndexNode_ex(int32_t index, int32_t /*reserved*/, SEC_List_S* list) {
    if (list == nullptr) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    if (index < 0 || index >= list->count) {
        REPORT(SEC_ERR_INVALID_INDEX);
        return nullptr;
    }
    SEC_ListNode_S* node = list->first;
    for (int32_t i = 0; i < index && node != nullptr; ++i) {
        node = node->next;
    }
    if (node == nullptr) {
        REPORT(SEC_ERR_LIST_OPERATION_FAILED);
        return nullptr;
    }
    return node->data;
}

void SEC_LIST_deleteNode(SEC_List_S* list, SEC_ListNode_S* node, SEC_LIST_FREE_FUNC freeFn) {
    if (list == nullptr) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
        return;
    }
    if (node == nullptr || !contains(list, node)) {
        return;
    }
    unlink(list, node);
    if (list->curr == node) {
        list->curr = nullptr;  // Never leave the cursor on a freed node.
    }
    freeElement(node->data, freeFn);
    tamsec_free(node);
}

void SEC_LIST_detachNode(SEC_List_S* list, SEC_ListNode_S** node) {
    if (list == nullptr) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
        return;
    }
    if (node == nullptr || *node == nullptr || !contains(list, *node)) {
        return;
    }
    SEC_ListNode_S* gone = *node;
    unlink(list, gone);
    if (list->curr == gone) {
        list->curr = nullptr;
    }
    *node = gone->next != nullptr ? gone->next : gone->prev;
    tamsec_free(gone);
}

}  // extern "C"
