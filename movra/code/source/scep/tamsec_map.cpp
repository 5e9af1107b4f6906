// The key map: an AVL tree over node slots taken from at most 14 doubling blocks, with a free list of released
// slots. Removals never return memory before the whole map is freed.
#include <algorithm>
#include <cstring>

#include "tamsec_map.h"
#include "tamsec_osal.h"

namespace {

using Node = TAMSEC_MAP_NODE_S;

int32_t heightOf(const Node* node) {
    return node == nullptr ? 0 : node->height;
}

void fixHeight(Node* node) {
    node->height = std::max(heightOf(node->smaller), heightOf(node->greater)) + 1;
}

// The child on the smaller side moves up.
Node* rotateFromSmaller(Node* node) {
    Node* child = node->smaller;
    node->smaller = child->greater;
    child->greater = node;
    fixHeight(node);
    fixHeight(child);
    return child;
}

// The child on the greater side moves up.
Node* rotateFromGreater(Node* node) {
    Node* child = node->greater;
    node->greater = child->smaller;
    child->smaller = node;
    fixHeight(node);
    fixHeight(child);
    return child;
}

Node* rebalance(Node* node) {
    if (heightOf(node->smaller) > heightOf(node->greater) + 1) {
        Node* s = node->smaller;
        if (heightOf(s->smaller) < heightOf(s->greater)) {
            node->smaller = rotateFromGreater(s);
        }
        return rotateFromSmaller(node);
    }
    if (heightOf(node->greater) > heightOf(node->smaller) + 1) {
        Node* g = node->greater;
        if (heightOf(g->greater) < heightOf(g->smaller)) {
            node->greater = rotateFromSmaller(g);
        }
        return rotateFromGreater(node);
    }
    fixHeight(node);
    return node;
}

uint8_t* dataOf(Node* node) {
    return reinterpret_cast<uint8_t*>(node) + sizeof(Node);
}

// Adds the next block; false with the status set when the map is at its last block or memory is short.
bool addBlock(TAMSEC_MAP_S* map) {
    const uint32_t index = map->newestIndex + 1;
    if (index >= TAMSEC_MAP_MAX_BLOCKS) {
        map->status = TAMSEC_MAP_FULL;
        return false;
    }
    const uint32_t slots = map->newestSlots * 2;
    void* block = nullptr;
    if (tamsec_malloc(&block, size_t{slots} * map->slotSize) != 0) {
        return false;
    }
    std::memset(block, 0, size_t{slots} * map->slotSize);
    map->blocks[index] = block;
    map->newestIndex = index;
    map->newestSlots = slots;
    map->nextSlot = static_cast<uint8_t*>(block);
    map->capacity += slots;
    return true;
}

Node* takeSlot(TAMSEC_MAP_S* map) {
    Node* node = nullptr;
    if (map->freeList != nullptr) {
        node = map->freeList;
        map->freeList = node->smaller;
    } else {
        node = reinterpret_cast<Node*>(map->nextSlot);
        map->nextSlot = map->inUse + 1 < map->capacity ? map->nextSlot + map->slotSize : nullptr;
    }
    std::memset(node, 0, map->slotSize);
    return node;
}

Node* insertAt(Node* node, uint64_t key, const TAMSEC_MAP_REC_S* record, TAMSEC_MAP_S* map) {
    if (node == nullptr) {
        Node* fresh = takeSlot(map);
        fresh->height = 1;
        fresh->key = key;
        fresh->value = record->value;
        if (map->dataSize != 0 && record->data != nullptr) {
            std::memcpy(dataOf(fresh), record->data, map->dataSize);
        }
        map->inUse++;
        map->rebalance = 0;
        return fresh;
    }
    if (key == node->key) {
        map->rebalance = -1;
        map->status = TAMSEC_MAP_DUPLICATE;
        return node;
    }
    if (key < node->key) {
        node->smaller = insertAt(node->smaller, key, record, map);
    } else {
        node->greater = insertAt(node->greater, key, record, map);
    }
    return map->rebalance == 0 ? rebalance(node) : node;
}

void release(Node* node, TAMSEC_MAP_S* map) {
    if (node->value != nullptr && map->freeFunc != nullptr) {
        map->freeFunc(node->value);
    }
    node->value = nullptr;
    node->greater = nullptr;
    node->smaller = map->freeList;
    map->freeList = node;
    map->inUse--;
}

// Unlinks the greatest node of a subtree: *greatest receives it, the new subtree root is returned.
Node* unlinkGreatest(Node* node, Node** greatest) {
    if (node->greater == nullptr) {
        *greatest = node;
        return node->smaller;
    }
    node->greater = unlinkGreatest(node->greater, greatest);
    return rebalance(node);
}

Node* deleteAt(Node* node, uint64_t key, TAMSEC_MAP_S* map) {
    if (node == nullptr) {
        map->rebalance = -1;
        map->status = TAMSEC_MAP_NOT_FOUND;
        return nullptr;
    }
    if (key < node->key) {
        node->smaller = deleteAt(node->smaller, key, map);
    } else if (key > node->key) {
        node->greater = deleteAt(node->greater, key, map);
    } else {
        map->rebalance = 0;
        Node* replacement = nullptr;
        if (node->smaller == nullptr) {
            replacement = node->greater;
        } else if (node->greater == nullptr) {
            replacement = node->smaller;
        } else {
            Node* greatest = nullptr;
            Node* rest = unlinkGreatest(node->smaller, &greatest);
            greatest->smaller = rest;
            greatest->greater = node->greater;
            replacement = rebalance(greatest);
        }
        release(node, map);
        return replacement;
    }
    return map->rebalance == 0 ? rebalance(node) : node;
}

void freeValues(Node* node, TAMSEC_MAP_FREE_FUNC function) {
    if (node == nullptr) {
        return;
    }
    freeValues(node->smaller, function);
    freeValues(node->greater, function);
    if (node->value != nullptr) {
        function(node->value);
    }
}

}  // namespace

extern "C" {

TAMSEC_MAP_S* TAMSEC_createNewMap(uint32_t dataSize, uint32_t initialSlots) {
    if (initialSlots == 0 || dataSize > 0x10000U) {
        return nullptr;
    }
    void* record = nullptr;
    if (tamsec_malloc(&record, sizeof(TAMSEC_MAP_S)) != 0) {
        return nullptr;
    }
    auto* map = static_cast<TAMSEC_MAP_S*>(record);
    std::memset(map, 0, sizeof(*map));
    map->dataSize = dataSize;
    map->slotSize = static_cast<uint32_t>(sizeof(Node) + ((dataSize + 7U) & ~7U));
    void* block = nullptr;
    if (tamsec_malloc(&block, size_t{initialSlots} * map->slotSize) != 0) {
        tamsec_free(map);
        return nullptr;
    }
    std::memset(block, 0, size_t{initialSlots} * map->slotSize);
    map->blocks[0] = block;
    map->capacity = initialSlots;
    map->newestSlots = initialSlots;
    map->nextSlot = static_cast<uint8_t*>(block);
    map->rebalance = -1;
    return map;
}

void TAMSEC_setFreeDataFunc(TAMSEC_MAP_S* map, TAMSEC_MAP_FREE_FUNC function) {
    if (map != nullptr) {
        map->freeFunc = function;
    }
}

TAMSEC_MAP_NODE_S* TAMSEC_insert_key(TAMSEC_MAP_NODE_S* root, uint64_t key, const TAMSEC_MAP_REC_S* record,
                                     TAMSEC_MAP_S* map) {
    if (map == nullptr || record == nullptr) {
        return nullptr;
    }
    map->status = TAMSEC_MAP_DONE;
    if (map->nextSlot == nullptr && map->freeList == nullptr && !addBlock(map)) {
        return nullptr;
    }
    map->rebalance = -1;
    return insertAt(root, key, record, map);
}

uint32_t TAMSEC_search_key(TAMSEC_MAP_NODE_S* root, uint64_t key, TAMSEC_MAP_REC_S* out) {
    for (Node* node = root; node != nullptr;) {
        if (key == node->key) {
            if (out != nullptr) {
                out->value = node->value;
                out->data = dataOf(node);
            }
            return 0;
        }
        node = key < node->key ? node->smaller : node->greater;
    }
    return 0xFFFFFFFFU;
}

TAMSEC_MAP_NODE_S* TAMSEC_delete_key(TAMSEC_MAP_NODE_S* root, uint64_t key, TAMSEC_MAP_S* map) {
    if (map == nullptr) {
        return root;
    }
    map->status = TAMSEC_MAP_DONE;
    map->rebalance = -1;
    Node* result = deleteAt(root, key, map);
    return map->status == TAMSEC_MAP_NOT_FOUND ? root : result;
}

void TAMSEC_delete_map(TAMSEC_MAP_S* map) {
    if (map == nullptr) {
        return;
    }
    if (map->freeFunc != nullptr) {
        freeValues(map->root, map->freeFunc);
    }
    for (uint32_t i = 0; i <= map->newestIndex && i < TAMSEC_MAP_MAX_BLOCKS; ++i) {
        tamsec_free(map->blocks[i]);
    }
    tamsec_free(map);
}

}  // extern "C"
