#ifndef TAMSEC_SEC_LIST_H
#define TAMSEC_SEC_LIST_H
/*
 * SEC_List_S: the security family's doubly linked list of element pointers with a built-in cursor. Cursor
 * functions move and use the list's current node; node-handle functions leave it alone. Lists carry no lock.
 * Results are element pointers (null when none), 0 or a 0x73MMxxxx code.
 */
#include <stdint.h>

#ifndef TAMSEC_CRYPTO_API
#define TAMSEC_CRYPTO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SEC_ListNode_S {
    struct SEC_ListNode_S* prev;
    struct SEC_ListNode_S* next;
    void* data;
} SEC_ListNode_S;

typedef struct {
    SEC_ListNode_S* first;
    SEC_ListNode_S* last;
    SEC_ListNode_S* curr; /* the cursor; null when not positioned */
    int32_t count;
    int32_t dataSize; /* used only to compare or copy elements without a function */
} SEC_List_S;

/* In C++ the type is int-sized with every int value valid, so an out-of-range position from a C caller can be
 * checked and refused. */
typedef enum
#ifdef __cplusplus
    : int
#endif
{
    SEC_LIST_POS_BEFORE_CURRENT = 0, /* before the first node when the cursor is null */
    SEC_LIST_POS_AFTER_CURRENT = 1,  /* after the last node when the cursor is null */
    SEC_LIST_POS_BEGIN = 2,
    SEC_LIST_POS_END = 3
} SEC_LIST_POS;

/* 0 on a match; -2 stops SEC_LIST_search_Ex with an error. */
typedef int (*SEC_LIST_CMP_FUNC)(const void* element, const void* key);
/* The qsort convention over pointers to two element pointers. */
typedef int (*SEC_LIST_SORT_FUNC)(const void* a, const void* b);
typedef void (*SEC_LIST_FREE_FUNC)(void* element);
typedef void* (*SEC_LIST_DUP_FUNC)(const void* element);

/* An empty list; null for a negative size or no memory. Free with SEC_LIST_deleteAll and tamsec_free. */
TAMSEC_CRYPTO_API SEC_List_S* SEC_LIST_new(int32_t elementSize);
/* The new node becomes current. 0x73010021 null list or bad position, 0x7301000F null element, 0x73010059 too
 * many elements, 0x73010048 no memory. */
TAMSEC_CRYPTO_API uint32_t SEC_LIST_addElement(SEC_List_S* list, void* element, SEC_LIST_POS position);
/* The same. */
TAMSEC_CRYPTO_API uint32_t SEC_LIST_addElement_ex(SEC_List_S* list, void* element, SEC_LIST_POS position);
/* The insertion itself, without SEC_LIST_addElement's argument checks. WARNING: list must not be null. */
TAMSEC_CRYPTO_API uint32_t SEC_LIST_addElement_int(SEC_List_S* list, void* element, SEC_LIST_POS position);

/* 65,535 to 268,435,455 (default 10,000,000); else -1. */
TAMSEC_CRYPTO_API int SEC_LIST_setMaxElements(int32_t count);
TAMSEC_CRYPTO_API int32_t SEC_LIST_getMaxElements(void);

/* 10,000 to 67,108,864 (default 100,000): longer lists are not sorted; else -1. */
TAMSEC_CRYPTO_API int SEC_setMaxQsortCount(uint32_t count);
TAMSEC_CRYPTO_API uint32_t SEC_getMaxQsortCount(void);

/* ---- Cursor functions -------------------------------------------------------------------------------------- */

/* The element at the first or last node, the cursor moved there; null for an empty or null list. */
TAMSEC_CRYPTO_API void* SEC_LIST_first(SEC_List_S* list);
TAMSEC_CRYPTO_API void* SEC_LIST_last(SEC_List_S* list);
/* From a null cursor: the first node; past the end: null (and the cursor null). */
TAMSEC_CRYPTO_API void* SEC_LIST_next(SEC_List_S* list);
/* From a null cursor: the last node; before the first: null (and the cursor null). */
TAMSEC_CRYPTO_API void* SEC_LIST_prev(SEC_List_S* list);
/* The current element without moving; null when there is no cursor. */
TAMSEC_CRYPTO_API void* SEC_LIST_curr(SEC_List_S* list);
/* The element at a 0-based index, the cursor left there. */
TAMSEC_CRYPTO_API void* SEC_LIST_getIndexNode(int32_t index, SEC_List_S* list);
/* Position of the first node holding exactly this pointer, or -1. */
TAMSEC_CRYPTO_API int32_t SEC_LIST_getElmtIndex(const void* element, SEC_List_S* list);
/* The first match (compare function, or memcmp over the element size), the cursor on it; else null and the cursor
 * where it was. */
TAMSEC_CRYPTO_API void* SEC_LIST_search(SEC_List_S* list, const void* key, SEC_LIST_CMP_FUNC compare);
/* As SEC_LIST_search; a compare result of -2 stops at once with *error -2 and the cursor on that node. */
TAMSEC_CRYPTO_API void* SEC_LIST_search_Ex(SEC_List_S* list, const void* key, SEC_LIST_CMP_FUNC compare, int32_t* error);
/* Removes the current node and frees its element (free function, else tamsec_free); the cursor moves on. */
TAMSEC_CRYPTO_API void SEC_LIST_deleteCurrent(SEC_List_S* list, SEC_LIST_FREE_FUNC freeElement);
/* Removes the current node, keeping its element; the cursor moves on, or back when it was the last. */
TAMSEC_CRYPTO_API void SEC_LIST_detachCurrent(SEC_List_S* list);

/* ---- Whole lists ------------------------------------------------------------------------------------------- */

/* Frees every element and node; the list record stays. */
TAMSEC_CRYPTO_API void SEC_LIST_deleteAll(SEC_List_S* list, SEC_LIST_FREE_FUNC freeElement);
/* Frees every node, no element. */
TAMSEC_CRYPTO_API void SEC_LIST_deleteAllAfterSort(SEC_List_S* list);
/* Frees the nodes and the record, no element. */
TAMSEC_CRYPTO_API void AsnListFree(SEC_List_S* list);
/* A deep copy (duplicate function, else element-size bytes), or null. */
TAMSEC_CRYPTO_API SEC_List_S* SEC_listCopy(SEC_List_S* list, SEC_LIST_DUP_FUNC duplicate, SEC_LIST_FREE_FUNC freeElement);
/* As SEC_listCopy without moving the source's cursor. */
TAMSEC_CRYPTO_API SEC_List_S* SEC_listCopy_Ex(SEC_List_S* list, SEC_LIST_DUP_FUNC duplicate, SEC_LIST_FREE_FUNC freeElement);
/* Moves source's nodes after destination's; the caller then frees only the source record. Null on error. */
TAMSEC_CRYPTO_API SEC_List_S* SEC_LIST_concat(SEC_List_S* destination, SEC_List_S* source);
/* A new sorted list (the old list's nodes and record are freed), or null with the old list as it was. */
TAMSEC_CRYPTO_API SEC_List_S* SEC_LIST_sort(SEC_List_S* list, SEC_LIST_SORT_FUNC compare);
/* Reverses the order in place; the cursor goes to the new first node. Null is ignored. */
TAMSEC_CRYPTO_API void SEC_LIST_revList(SEC_List_S* list);

/* ---- Node handles (never move the cursor) ------------------------------------------------------------------ */

/* Null (reported) for a null list, or when empty. */
TAMSEC_CRYPTO_API SEC_ListNode_S* SEC_LIST_firstNode(SEC_List_S* list);
/* The node after node, or the first node when node is null. */
TAMSEC_CRYPTO_API SEC_ListNode_S* SEC_LIST_getNextNode(SEC_List_S* list, SEC_ListNode_S* node);

/* Null (reported) for a null node; the element of a node likewise. */
TAMSEC_CRYPTO_API SEC_ListNode_S* SEC_LIST_getPrevNode(SEC_ListNode_S* node);
TAMSEC_CRYPTO_API void* SEC_LIST_getData(SEC_ListNode_S* node);
/* The element at a 0-based index without moving the cursor; null (reported) for a null list or an index out of
 * range. reserved is ignored. */
TAMSEC_CRYPTO_API void* SEC_LIST_getIndexNode_ex(int32_t index, int32_t reserved, SEC_List_S* list);
/* Removes a node of the list and frees its element. WARNING: when it was the current node the cursor becomes null. */
TAMSEC_CRYPTO_API void SEC_LIST_deleteNode(SEC_List_S* list, SEC_ListNode_S* node, SEC_LIST_FREE_FUNC freeElement);
/* Removes *node keeping its element; *node becomes the following node (the preceding one at the end). WARNING:
 * when it was the current node the cursor becomes null. */
TAMSEC_CRYPTO_API void SEC_LIST_detachNode(SEC_List_S* list, SEC_ListNode_S** node);

#ifdef __cplusplus
}
#endif

#endif
