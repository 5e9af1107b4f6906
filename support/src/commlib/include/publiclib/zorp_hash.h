#ifndef PUBLICLIB_ZORP_HASH_H
#define PUBLICLIB_ZORP_HASH_H
/* A chained hash table with caller-supplied callbacks. The table copies each key's bytes; the hash and
 * compare callbacks are not told the key length, so keys must be recognisable from their bytes alone
 * (fixed size or terminated). No locks; the current node is part of the table. */
#include "publiclib/zorp_callbacks.h"

#define ZORP_HASH_OK 0u
#define ZORP_HASH_ERR_PARA 10u /* a null or zero argument */
#define ZORP_HASH_ERR_NOMEM 20u
#define ZORP_HASH_ERR_NOTFOUND 30u
#define ZORP_HASH_ERR_EMPTY 60u
#define ZORP_HASH_ERR_STOPPED 70u /* the visit callback stopped the walk */
#define ZORP_HASH_ERR_HASHFUNC 80u
#define ZORP_HASH_ERR_EXIST 90u /* the key is already stored */
#define ZORP_HASH_ERR_NOCUR 100u

typedef struct ZORP_HASHNODE_S {
    void* key; /* the table's own copy */
    void* data;
    struct ZORP_HASHNODE_S* next;
} ZORP_HASHNODE_S;

typedef struct ZORP_HASH_S {
    uint32_t bucketCount;
    uint32_t nodeCount;
    ZORP_HASHNODE_S** buckets; /* points just behind this record, in the same allocation */
    ZORP_HASH_FUNC hash;
    ZORP_COMPARE_FUNC compare;
    ZORP_FREE_FUNC freeKey;
    ZORP_FREE_FUNC freeData;
    ZORP_HASHNODE_S* cur;
} ZORP_HASH_S;

#ifdef __cplusplus
extern "C" {
#endif

/* Create / destroy. */

/* All five arguments are required and bucketCount above 0; 10 otherwise, 20 when memory runs out. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_Init(uint32_t bucketCount, ZORP_HASH_FUNC hash, ZORP_COMPARE_FUNC compare,
                                         ZORP_FREE_FUNC freeKey, ZORP_FREE_FUNC freeData, ZORP_HASH_S** table);
/* With keep 0 calls freeKey on each key copy and freeData on each data item, in bucket order.
 * With another keep value neither callback runs and the table releases its key copies itself. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_DeInit(ZORP_HASH_S* table, uint32_t keep);

/* Storing and finding. */

/* Stores a copy of keyLength key bytes with data (not null) and makes it the current node.
 * 80 when the hash callback fails, 90 when an equal key is stored already. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_SaveNode(ZORP_HASH_S* table, void* key, uint32_t keyLength, void* data);
/* Unlinks the node whose key matches, hands its key copy to freeKey and returns the data; the current node
 * becomes its successor in the bucket, or none. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_RemoveNode(ZORP_HASH_S* table, void* key, void** data);
/* RemoveNode, then freeData on the data. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_DeleteNode(ZORP_HASH_S* table, void* key);
/* Returns the matching node's data and makes it the current node. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_QueryNode(ZORP_HASH_S* table, void* key, void** data);

/* As RemoveNode and DeleteNode for the current node; 100 when there is none. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_RemoveCurNode(ZORP_HASH_S* table, void** data);
PUBLICLIB_API ZORP_RESULT ZORP_Hash_DeleteCurNode(ZORP_HASH_S* table);

/* Walk and counts. */

/* Calls visit on every node, buckets in index order, with the current node set to it. A visit may remove
 * the current node. 60 for an empty table, 70 when visit returned non-zero. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_Process_List(ZORP_HASH_S* table, ZORP_VISIT_FUNC visit, void* user,
                                                 void* argument);
/* The bucket count. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_Get_ListSize(ZORP_HASH_S* table, uint32_t* size);
/* The node count. */
PUBLICLIB_API ZORP_RESULT ZORP_Hash_Get_NodeNumber(ZORP_HASH_S* table, uint32_t* count);

#ifdef __cplusplus
}
#endif
#endif
