#ifndef PUBLICLIB_ZORP_DLINKLIST_H
#define PUBLICLIB_ZORP_DLINKLIST_H
/* The doubly linked list: heap nodes, a cursor, and compare and free callbacks.
 * The list owns its nodes, never the data: data goes back to the caller, or to the free callback in the
 * Delete operations and in Deinit. No locks: a caller that shares a list between threads serialises itself.
 * WARNING: the cursor is part of the list, so two walks over one list interfere.
 * Getters clear their output first and leave it null on failure. */
#include "publiclib/zorp_callbacks.h"

#define ZORP_DLINK_OK 0u
#define ZORP_DLINK_ERR_PARA 10u /* null list, data, key or out; no compare callback at all; position above 3 */
#define ZORP_DLINK_ERR_NOMEM 20u
#define ZORP_DLINK_ERR_NOTFOUND 30u
#define ZORP_DLINK_ERR_NOPRIOR 40u /* no node before the cursor */
#define ZORP_DLINK_ERR_NONEXT 50u  /* no node after the cursor */
#define ZORP_DLINK_ERR_EMPTY 60u
#define ZORP_DLINK_ERR_STOPPED 70u /* the visit callback stopped the walk */

typedef struct ZORP_DLINKNODE_S {
    struct ZORP_DLINKNODE_S* prev;
    struct ZORP_DLINKNODE_S* next;
    void* data;
} ZORP_DLINKNODE_S;

typedef struct ZORP_DLINKLIST_S {
    ZORP_DLINKNODE_S* head;
    ZORP_DLINKNODE_S* tail;
    ZORP_DLINKNODE_S* cur;
    uint32_t count;
    ZORP_COMPARE_FUNC compare;
    ZORP_FREE_FUNC freeData;
} ZORP_DLINKLIST_S;

#ifdef __cplusplus
extern "C" {
#endif

/* Create / destroy. */

/* Creates an empty list in *list. freeData is required, compare may be null (then every look-up must pass
 * its own). 10 for a missing argument, 20 when memory runs out. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Init(ZORP_COMPARE_FUNC compare, ZORP_FREE_FUNC freeData,
                                              ZORP_DLINKLIST_S** list);
/* With keep 0 calls the free callback on every data item from head to tail; then releases nodes and list. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Deinit(ZORP_DLINKLIST_S* list, uint32_t keep);

/* Insertion and look-up. */

/* Adds data (not null) at position 0 head, 1 tail, 2 before or 3 after the cursor; the cursor moves to
 * the new node. Into an empty list any position gives a one-node list; a list with nodes refuses a
 * position above 3 with 10. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Insert(ZORP_DLINKLIST_S* list, void* data, uint32_t position);
/* Unlinks the first node from the head whose data matches key (with compare, or the list's own when null)
 * and returns its data. The cursor moves to the successor, or to the predecessor when the node was the tail. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Remove(ZORP_DLINKLIST_S* list, void* key, ZORP_COMPARE_FUNC compare,
                                                void** data);
/* Remove, then the free callback on the data when it is not null. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Delete(ZORP_DLINKLIST_S* list, void* key, ZORP_COMPARE_FUNC compare);
/* Finds the first match from the head, returns its data and moves the cursor to it. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Query(ZORP_DLINKLIST_S* list, void* key, ZORP_COMPARE_FUNC compare,
                                               void** data);
/* The number of nodes into *count; the parameter error for a null argument. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Get_NodeNumber(ZORP_DLINKLIST_S* list, uint32_t* count);

/* Cursor. */

/* Moves the cursor to the head (60 for an empty list). */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Set_CurPtr(ZORP_DLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Get_CurNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_PriorPtr(ZORP_DLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_NextPtr(ZORP_DLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Get_PriorNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Get_NextNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Remove_CurNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Delete_CurNode(ZORP_DLINKLIST_S* list);

/* Ends. Get_HeadNode and Get_TailNode leave the cursor; Remove_HeadNode moves it to the new head,
 * Remove_TailNode to the new tail. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Get_HeadNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Get_TailNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Remove_HeadNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Remove_TailNode(ZORP_DLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Delete_HeadNode(ZORP_DLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Delete_TailNode(ZORP_DLINKLIST_S* list);

/* Walk. */

/* Calls visit(user, data, argument) on every node from the head, with the cursor set to that node. A visit
 * may remove the current node: the walk goes on with the node that followed it. 60 for an empty list,
 * 70 when visit returned non-zero. */
PUBLICLIB_API ZORP_RESULT ZORP_DLinkList_Process_List(ZORP_DLINKLIST_S* list, ZORP_VISIT_FUNC visit, void* user,
                                                      void* argument);

#ifdef __cplusplus
}
#endif
#endif
