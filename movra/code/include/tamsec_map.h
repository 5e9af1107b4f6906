#ifndef TAMSEC_MAP_H
#define TAMSEC_MAP_H
/*
 * The key map: a height-balanced search tree keyed by a 64-bit integer whose nodes live in at most 14 blocks that
 * grow by doubling (block k holds the initial slot count times 2^k). Each node keeps a fixed-size copy of caller
 * data and one caller pointer. No lock: callers serialise their use of one map.
 */
#include <stdint.h>

#include "sec_asn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Map status of the last operation. */
#define TAMSEC_MAP_DONE 0
#define TAMSEC_MAP_FULL 1
#define TAMSEC_MAP_DUPLICATE 2
#define TAMSEC_MAP_NOT_FOUND 3

#define TAMSEC_MAP_MAX_BLOCKS 14

typedef void (*TAMSEC_MAP_FREE_FUNC)(void* value);

/* A node: height (1 for a leaf), the child of greater keys, the child of smaller keys (also the free-list link),
 * the key, the caller's pointer, then the caller's data bytes. */
typedef struct TAMSEC_MAP_NODE_S {
    int32_t height;
    struct TAMSEC_MAP_NODE_S* greater;
    struct TAMSEC_MAP_NODE_S* smaller;
    uint64_t key;
    void* value;
} TAMSEC_MAP_NODE_S;

/* The map. */
typedef struct {
    int32_t rebalance;  /* 0 when the last insertion or deletion changed the tree, -1 otherwise */
    int32_t status;     /* TAMSEC_MAP_* of the last operation */
    TAMSEC_MAP_NODE_S* root;
    uint32_t slotSize;  /* node header plus data size */
    uint32_t dataSize;
    uint32_t capacity;  /* slots of all blocks */
    uint32_t inUse;
    TAMSEC_MAP_NODE_S* freeList;
    uint32_t newestSlots;
    uint32_t newestIndex;
    void* blocks[TAMSEC_MAP_MAX_BLOCKS];
    uint8_t* nextSlot;  /* next never-used slot of the newest block, null when it is used up */
    TAMSEC_MAP_FREE_FUNC freeFunc;
} TAMSEC_MAP_S;

/* Insertion input and search output: the caller's pointer and its data (on search: the node's own copy). */
typedef struct {
    void* value;
    void* data;
} TAMSEC_MAP_REC_S;

/* A new empty map whose nodes carry dataSize bytes, with block 0 of initialSlots slots; null when an allocation
 * fails or initialSlots is 0. Free with TAMSEC_delete_map. */
TAMSEC_MOVRA_API TAMSEC_MAP_S* TAMSEC_createNewMap(uint32_t dataSize, uint32_t initialSlots);
/* Sets the function that receives each non-null value pointer when its node is deleted or the map freed. */
TAMSEC_MOVRA_API void TAMSEC_setFreeDataFunc(TAMSEC_MAP_S* map, TAMSEC_MAP_FREE_FUNC function);
/* Inserts a copy of the record's data under key and returns the new root. Status 2: duplicate, the root unchanged
 * is returned; null with status 1: all 14 blocks are full; null with status 0: a block could not be allocated. A
 * block may be added before the key is looked up. */
TAMSEC_MOVRA_API TAMSEC_MAP_NODE_S* TAMSEC_insert_key(TAMSEC_MAP_NODE_S* root, uint64_t key,
                                                      const TAMSEC_MAP_REC_S* record, TAMSEC_MAP_S* map);
/* 0 and *out = {value, pointer to the node's data} when found; 0xFFFFFFFF otherwise. */
TAMSEC_MOVRA_API uint32_t TAMSEC_search_key(TAMSEC_MAP_NODE_S* root, uint64_t key, TAMSEC_MAP_REC_S* out);
/* Deletes key (its value goes to the free function) and returns the new root; status 3 and the root unchanged
 * when it is absent. */
TAMSEC_MOVRA_API TAMSEC_MAP_NODE_S* TAMSEC_delete_key(TAMSEC_MAP_NODE_S* root, uint64_t key, TAMSEC_MAP_S* map);
/* Hands every non-null value to the free function (children first, smaller side first) and frees the blocks and
 * the map; null is ignored. */
TAMSEC_MOVRA_API void TAMSEC_delete_map(TAMSEC_MAP_S* map);

#ifdef __cplusplus
}
#endif

#endif
