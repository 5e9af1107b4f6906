#ifndef PUBLICLIB_ZORP_SLINKLIST_H
#define PUBLICLIB_ZORP_SLINKLIST_H
/* The static list: the doubly linked list's operations over a fixed number of slots kept in one allocation,
 * so insertion and removal never allocate. Rules as in zorp_dlinklist.h except for the codes below, Get_ListSize,
 * and Get_CurNode, which leaves its output unchanged on failure. */
#include "publiclib/zorp_callbacks.h"

#define ZORP_SLINK_NONE 0xFFFFFFFFu

#define ZORP_SLINK_OK 0u
#define ZORP_SLINK_ERR_PARA 10u /* also a zero capacity */
#define ZORP_SLINK_ERR_NOMEM 20u
#define ZORP_SLINK_ERR_FULL 30u /* every slot in use */
#define ZORP_SLINK_ERR_NOTFOUND 40u
#define ZORP_SLINK_ERR_NOPRIOR 50u
#define ZORP_SLINK_ERR_NONEXT 60u
#define ZORP_SLINK_ERR_EMPTY 70u
#define ZORP_SLINK_ERR_STOPPED 80u

typedef struct ZORP_SLINKNODE_S {
    uint32_t prev;
    uint32_t next;
    void* data;
} ZORP_SLINKNODE_S;

typedef struct ZORP_SLINKLIST_S {
    uint32_t head;
    uint32_t tail;
    uint32_t cur;
    uint32_t capacity;
    uint32_t used;
    uint32_t firstFree;
    ZORP_SLINKNODE_S* slots; /* points just behind this record, in the same allocation */
    ZORP_COMPARE_FUNC compare;
    ZORP_FREE_FUNC freeData;
} ZORP_SLINKLIST_S;

#ifdef __cplusplus
extern "C" {
#endif

/* Create / destroy. */
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Init(uint32_t capacity, ZORP_COMPARE_FUNC compare, ZORP_FREE_FUNC freeData,
                                              ZORP_SLINKLIST_S** list);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Deinit(ZORP_SLINKLIST_S* list, uint32_t keep);

/* Insertion and look-up (30 from Insert when every slot is in use). */
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Insert(ZORP_SLINKLIST_S* list, void* data, uint32_t position);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Remove(ZORP_SLINKLIST_S* list, void* key, ZORP_COMPARE_FUNC compare,
                                                void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Delete(ZORP_SLINKLIST_S* list, void* key, ZORP_COMPARE_FUNC compare);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Query(ZORP_SLINKLIST_S* list, void* key, ZORP_COMPARE_FUNC compare,
                                               void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Get_NodeNumber(ZORP_SLINKLIST_S* list, uint32_t* count);
/* The capacity given to Init. */
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Get_ListSize(ZORP_SLINKLIST_S* list, uint32_t* size);

/* Cursor. */
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Set_CurPtr(ZORP_SLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Get_CurNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_PriorPtr(ZORP_SLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_NextPtr(ZORP_SLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Get_PriorNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Get_NextNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Remove_CurNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Delete_CurNode(ZORP_SLINKLIST_S* list);

/* Ends. */
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Get_HeadNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Get_TailNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Remove_HeadNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Remove_TailNode(ZORP_SLINKLIST_S* list, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Delete_HeadNode(ZORP_SLINKLIST_S* list);
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Delete_TailNode(ZORP_SLINKLIST_S* list);

/* Walk (70 for an empty list, 80 when visit stopped it). */
PUBLICLIB_API ZORP_RESULT ZORP_SLinkList_Process_List(ZORP_SLINKLIST_S* list, ZORP_VISIT_FUNC visit, void* user,
                                                      void* argument);

#ifdef __cplusplus
}
#endif
#endif
