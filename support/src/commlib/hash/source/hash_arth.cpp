// The chained hash table: bucket heads in the table's own allocation, two allocations per node.
#include <cstring>

#include "publiclib/zorp_hash.h"
#include "publiclib_internal.h"

namespace {

using Table = ZORP_HASH_S;
using Node = ZORP_HASHNODE_S;

// Reduces the callback's hash to a bucket index: hash 23 with 10 buckets gives bucket 3. Init
// refuses a bucket count of 0, so the remainder is defined. The hash must depend on the key's
// bytes alone, because it is taken from the caller's key when storing and from the table's copy
// when the current node is removed.
ZORP_RESULT bucketOf(Table* table, void* key, uint32_t* bucket) {
    uint32_t h = 0;
    if (table->hash(key, &h) != 0) {
        return ZORP_HASH_ERR_HASHFUNC;
    }
    *bucket = h % table->bucketCount;
    return ZORP_HASH_OK;
}

// Unlinks node from its bucket (prev is its predecessor there, or null), makes its successor the current node,
// hands the key copy to freeKey and returns the data.
void* unlink(Table* table, uint32_t bucket, Node* prev, Node* node) {
    // Without a predecessor the node is the first in its chain, so the bucket head itself has to
    // change.
    if (prev != nullptr) {
        prev->next = node->next;
    } else {
        table->buckets[bucket] = node->next;
    }
    // The current node moves even if it was a different node before the removal. Process_List
    // relies on this to find where to go on.
    table->cur = node->next;
    table->freeKey(node->key);
    // Taken out before the node that holds it is released.
    void* data = node->data;
    PUBLICLIB_FREE(node);
    --table->nodeCount;
    return data;
}

// Finds the node for key (when node is null) or that node itself, with its bucket and predecessor.
ZORP_RESULT locate(Table* table, void* key, Node* wanted, uint32_t* bucket, Node** prev, Node** found) {
    // Nodes do not record their bucket, so it is computed again even when the node is already
    // known.
    ZORP_RESULT rc = bucketOf(table, key, bucket);
    if (rc != ZORP_HASH_OK) {
        return rc;
    }
    Node* before = nullptr;
    // The chain is linked one way, so the predecessor is carried along one step behind. In a chain
    // A, B, C, finding C gives B, and finding A gives null.
    for (Node* n = table->buckets[*bucket]; n != nullptr; before = n, n = n->next) {
        // A wanted node is recognised by address without calling compare; the key then serves only
        // to find the bucket.
        if (wanted != nullptr ? n == wanted : table->compare(key, n->key) == 0) {
            *prev = before;
            *found = n;
            return ZORP_HASH_OK;
        }
    }
    return ZORP_HASH_ERR_NOTFOUND;
}

// Shared head of RemoveNode and QueryNode: checks, then finds the node for key.
ZORP_RESULT lookup(Table* table, void* key, void** data, uint32_t* bucket, Node** prev, Node** found) {
    if (table == nullptr || key == nullptr || data == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    // An empty table answers before the hash callback runs, so a failing hash is not reported for
    // it.
    if (table->nodeCount == 0) {
        return ZORP_HASH_ERR_EMPTY;
    }
    return locate(table, key, nullptr, bucket, prev, found);
}

// Runs a removal, then hands the data it returned to the free callback.
template <typename Remove>
ZORP_RESULT removeAndFree(Table* table, Remove remove) {
    // A null table needs no check of its own: the removal refuses it, and freeData is reached only
    // after success. By then the node is unlinked and the count adjusted, so the callback meets a
    // consistent table.
    void* data = nullptr;
    const ZORP_RESULT rc = remove(&data);
    if (rc == ZORP_HASH_OK && data != nullptr) {
        table->freeData(data);
    }
    return rc;
}

}  // namespace

extern "C" ZORP_RESULT ZORP_Hash_Init(uint32_t bucketCount, ZORP_HASH_FUNC hash, ZORP_COMPARE_FUNC compare,
                                      ZORP_FREE_FUNC freeKey, ZORP_FREE_FUNC freeData, Table** table) {
    if (bucketCount == 0 || hash == nullptr || compare == nullptr || freeKey == nullptr || freeData == nullptr ||
        table == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    // The record and its bucket heads share one block. With 8-byte pointers the record takes 56
    // bytes, so 100 buckets need 56 + 800 = 856.
    const size_t bytes = sizeof(Table) + static_cast<size_t>(bucketCount) * sizeof(Node*);
    Table* t = PUBLICLIB_ALLOC(Table, bytes);
    if (t == nullptr) {
        return ZORP_HASH_ERR_NOMEM;
    }
    t->bucketCount = bucketCount;
    // The bucket heads begin right after the record. They, the node count and the current node are
    // not assigned here, so PUBLICLIB_ALLOC must return zeroed memory for the chains to start
    // empty.
    t->buckets = reinterpret_cast<Node**>(t + 1);
    t->hash = hash;
    t->compare = compare;
    t->freeKey = freeKey;
    t->freeData = freeData;
    *table = t;
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_DeInit(Table* table, uint32_t keep) {
    if (table == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    for (uint32_t b = 0; b < table->bucketCount; ++b) {
        Node* n = table->buckets[b];
        while (n != nullptr) {
            // Saved first, because the node is released before the loop moves on.
            Node* next = n->next;
            if (keep == 0) {
                table->freeKey(n->key);
                if (n->data != nullptr) {
                    table->freeData(n->data);
                }
            } else {
                // The key copies are the table's own; the caller keeps only its data.
                PUBLICLIB_FREE(n->key);
            }
            PUBLICLIB_FREE(n);
            n = next;
        }
    }
    // This releases the bucket heads too, as they lie in the same block.
    PUBLICLIB_FREE(table);
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_SaveNode(Table* table, void* key, uint32_t keyLength, void* data) {
    if (table == nullptr || key == nullptr || keyLength == 0 || data == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    uint32_t bucket = 0;
    ZORP_RESULT rc = bucketOf(table, key, &bucket);
    if (rc != ZORP_HASH_OK) {
        return rc;
    }
    // The search for an equal key comes before any allocation, so a duplicate leaves the stored
    // data and the current node unchanged.
    for (Node* n = table->buckets[bucket]; n != nullptr; n = n->next) {
        if (table->compare(key, n->key) == 0) {
            return ZORP_HASH_ERR_EXIST;
        }
    }
    void* copy = PUBLICLIB_ALLOC(void, keyLength);
    if (copy == nullptr) {
        return ZORP_HASH_ERR_NOMEM;
    }
    // The copy is shallow: if the key holds pointers, what they point to is still shared with the
    // caller.
    std::memcpy(copy, key, keyLength);
    Node* node = PUBLICLIB_ALLOC(Node, sizeof(Node));
    if (node == nullptr) {
        // The copy is not yet in the table, so it is released directly and not through freeKey.
        PUBLICLIB_FREE(copy);
        return ZORP_HASH_ERR_NOMEM;
    }
    node->key = copy;
    node->data = data;
    // New nodes go to the front of the chain. The old head must be saved in next before the bucket
    // is overwritten, or the rest of the chain would be lost.
    node->next = table->buckets[bucket];
    table->buckets[bucket] = node;
    table->cur = node;
    ++table->nodeCount;
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_RemoveNode(Table* table, void* key, void** data) {
    uint32_t bucket = 0;
    Node* prev = nullptr;
    Node* node = nullptr;
    ZORP_RESULT rc = lookup(table, key, data, &bucket, &prev, &node);
    if (rc != ZORP_HASH_OK) {
        return rc;
    }
    *data = unlink(table, bucket, prev, node);
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_DeleteNode(Table* table, void* key) {
    return removeAndFree(table, [&](void** data) { return ZORP_Hash_RemoveNode(table, key, data); });
}

extern "C" ZORP_RESULT ZORP_Hash_QueryNode(Table* table, void* key, void** data) {
    uint32_t bucket = 0;
    Node* prev = nullptr;
    Node* node = nullptr;
    ZORP_RESULT rc = lookup(table, key, data, &bucket, &prev, &node);
    if (rc != ZORP_HASH_OK) {
        return rc;
    }
    // Reached only on a match, so a failed query leaves both the current node and the caller's
    // output unchanged.
    table->cur = node;
    *data = node->data;
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_RemoveCurNode(Table* table, void** data) {
    if (table == nullptr || data == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    // There can be no current node while the table still holds others: removing the last node of a
    // chain leaves none, even if later buckets are filled.
    if (table->cur == nullptr) {
        return ZORP_HASH_ERR_NOCUR;
    }
    uint32_t bucket = 0;
    Node* prev = nullptr;
    Node* node = nullptr;
    // Passes the node's own key to find the bucket and the node itself to be matched by address.
    // The key copy stays valid until unlink hands it to freeKey.
    ZORP_RESULT rc = locate(table, table->cur->key, table->cur, &bucket, &prev, &node);
    if (rc != ZORP_HASH_OK) {
        return rc;
    }
    *data = unlink(table, bucket, prev, node);
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_DeleteCurNode(Table* table) {
    return removeAndFree(table, [&](void** data) { return ZORP_Hash_RemoveCurNode(table, data); });
}

extern "C" ZORP_RESULT ZORP_Hash_Process_List(Table* table, ZORP_VISIT_FUNC visit, void* user, void* argument) {
    if (table == nullptr || visit == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    if (table->nodeCount == 0) {
        return ZORP_HASH_ERR_EMPTY;
    }
    for (uint32_t b = 0; b < table->bucketCount; ++b) {
        Node* n = table->buckets[b];
        while (n != nullptr) {
            // The walk reads any change of the current node as a removal. A visit that queries or
            // stores another key moves it too, and the walk would then continue from that node, so
            // a visit should leave it alone unless it removes its own node.
            table->cur = n;
            if (visit(user, n->data, argument) != 0) {
                // Stopping leaves the current node where the visit left it, so the caller can go
                // on to remove it with RemoveCurNode.
                return ZORP_HASH_ERR_STOPPED;
            }
            // A removal of the current node leaves its successor current (none at the bucket's end).
            n = table->cur == n ? n->next : table->cur;
        }
    }
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_Get_ListSize(Table* table, uint32_t* size) {
    if (table == nullptr || size == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    *size = table->bucketCount;
    return ZORP_HASH_OK;
}

extern "C" ZORP_RESULT ZORP_Hash_Get_NodeNumber(Table* table, uint32_t* count) {
    if (table == nullptr || count == nullptr) {
        return ZORP_HASH_ERR_PARA;
    }
    *count = table->nodeCount;
    return ZORP_HASH_OK;
}
