#ifndef PUBLICLIB_ZORP_CALLBACKS_H
#define PUBLICLIB_ZORP_CALLBACKS_H
/* Callbacks shared by the lists and the hash table. They run on the caller's thread, inside the operation. */
#include "publiclib/publiclib_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 0 when key and item match; any other value is no match. The lists pass the caller's key and a
 * node's data, the hash table the caller's key and its own copy of a stored key. */
typedef uintptr_t (*ZORP_COMPARE_FUNC)(void* key, void* item);
/* Releases one data item (or, for the hash table's free-key callback, one key copy made with
 * ZORP_MemMallocS, which must go back through the OS adapter's allocator). */
typedef void (*ZORP_FREE_FUNC)(void* item);
/* Stores the hash of key in *result and returns 0; any other return value is a failure. */
typedef uintptr_t (*ZORP_HASH_FUNC)(void* key, uint32_t* result);
/* Called by the Process_List walks for each item; returns 0 to go on, anything else to stop. */
typedef uintptr_t (*ZORP_VISIT_FUNC)(void* user, void* data, void* argument);

/* Insert positions of the lists. */
#define ZORP_LIST_POS_HEAD 0u
#define ZORP_LIST_POS_TAIL 1u
#define ZORP_LIST_POS_BEFORE_CUR 2u
#define ZORP_LIST_POS_AFTER_CUR 3u

#ifdef __cplusplus
}
#endif
#endif
