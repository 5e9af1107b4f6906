// The key map (AVL tree over doubling blocks) and the process-wide SCEP request store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "scep_test_pki.h"
#include "tamsec_map.h"
#include "tamsec_scep.h"

namespace {

using namespace movra_test;

// Lets unique_ptr release a map through the library, which also passes the values still stored to
// the map's free function if one is set.
struct MapDeleter {
    void operator()(TAMSEC_MAP_S* map) const { TAMSEC_delete_map(map); }
};
using Map = std::unique_ptr<TAMSEC_MAP_S, MapDeleter>;

// Checks order, balance and heights; returns the height of the subtree and counts its nodes.
int32_t checkTree(const TAMSEC_MAP_NODE_S* node, uint64_t low, uint64_t high, uint32_t* count) {
    // An empty subtree has height 0, so a leaf has height 1.
    if (node == nullptr) {
        return 0;
    }
    // Both bounds are inclusive and narrow on the way down, so a key is checked against all its
    // ancestors and not just its parent.
    EXPECT_GE(node->key, low);
    EXPECT_LE(node->key, high);
    ++*count;
    // Key 0 has no smaller neighbour: 0 - 1 would wrap to UINT64_MAX and let any key pass on the
    // smaller side.
    const int32_t smaller = checkTree(node->smaller, low, node->key == 0 ? 0 : node->key - 1, count);
    const int32_t greater = checkTree(node->greater, node->key + 1, high, count);
    EXPECT_LE(std::abs(smaller - greater), 1) << node->key;
    // The stored height is compared with one computed from the children, so a height not updated
    // after a rotation is found even where the tree is balanced.
    EXPECT_EQ(node->height, std::max(smaller, greater) + 1) << node->key;
    return node->height;
}

// The data is three times the key, so a later search can tell whether it found the right record.
// It lives on this stack frame, and tests read it after the return, so the map has to keep a copy.
void insert(TAMSEC_MAP_S* map, uint64_t key, void* value = nullptr) {
    uint32_t data = static_cast<uint32_t>(key * 3);
    TAMSEC_MAP_REC_S record{value, &data};
    TAMSEC_MAP_NODE_S* root = TAMSEC_insert_key(map->root, key, &record, map);
    ASSERT_NE(root, nullptr);
    // Rebalancing can change the root, so the returned node must be stored. For a duplicate the
    // call returns the root it was given, and nothing needs storing.
    if (map->status != TAMSEC_MAP_DUPLICATE) {
        map->root = root;
    }
}

TEST(ScepMap, IncreasingKeysGiveACompleteShapeAndEveryKeyIsFound) {
    Map map(TAMSEC_createNewMap(sizeof(uint32_t), 32));
    ASSERT_NE(map, nullptr);
    for (uint64_t key = 1; key <= 1000; ++key) {
        insert(map.get(), key);
    }
    uint32_t count = 0;
    // Ten is the least height possible: nine levels hold at most 511 nodes, ten hold 1023.
    EXPECT_EQ(checkTree(map->root, 0, UINT64_MAX, &count), 10);
    EXPECT_EQ(count, 1000U);
    for (uint64_t key = 1; key <= 1000; ++key) {
        TAMSEC_MAP_REC_S out{};
        ASSERT_EQ(TAMSEC_search_key(map->root, key, &out), 0U) << key;
        EXPECT_EQ(*static_cast<uint32_t*>(out.data), key * 3);
    }
    // The result pointer may be null when only the presence of a key matters.
    EXPECT_EQ(TAMSEC_search_key(map->root, 1001, nullptr), 0xFFFFFFFFU);
}

TEST(ScepMap, RandomInsertionsAndDeletionsKeepTheTreeBalanced) {
    Map map(TAMSEC_createNewMap(sizeof(uint32_t), 32));
    std::vector<uint64_t> keys(1000);
    std::iota(keys.begin(), keys.end(), 1);
    // The fixed seed gives the same sequence of keys on each run, so a failure can be repeated.
    std::mt19937 random(85);
    std::shuffle(keys.begin(), keys.end(), random);
    for (uint64_t key : keys) {
        insert(map.get(), key);
    }
    uint32_t count = 0;
    // The fewest nodes in an AVL tree follow N(h) = N(h-1) + N(h-2) + 1. Height 14 needs 986 and
    // height 15 needs 1596, so 1000 keys cannot go above 14.
    EXPECT_LE(checkTree(map->root, 0, UINT64_MAX, &count), 14);
    std::set<uint64_t> left(keys.begin(), keys.end());
    // Shuffled again so that the deletion order differs from the insertion order. The first 600
    // keys go and 400 remain.
    std::shuffle(keys.begin(), keys.end(), random);
    for (size_t i = 0; i < 600; ++i) {
        map->root = TAMSEC_delete_key(map->root, keys[i], map.get());
        ASSERT_EQ(map->status, TAMSEC_MAP_DONE);
        left.erase(keys[i]);
        // Walking the whole tree is costly, so it is done after every 50th deletion, starting with
        // the first.
        if (i % 50 == 0) {
            count = 0;
            checkTree(map->root, 0, UINT64_MAX, &count);
            EXPECT_EQ(count, left.size());
        }
    }
    for (uint64_t key : left) {
        EXPECT_EQ(TAMSEC_search_key(map->root, key, nullptr), 0U) << key;
    }
    TAMSEC_MAP_NODE_S* root = map->root;
    // keys[0] was the first key deleted. A missing key leaves the root as it is and is reported
    // only through status.
    EXPECT_EQ(TAMSEC_delete_key(root, keys[0], map.get()), root);
    EXPECT_EQ(map->status, TAMSEC_MAP_NOT_FOUND);
}

TEST(ScepMap, BlocksDoubleAndFreedSlotsAreReusedFirst) {
    Map map(TAMSEC_createNewMap(sizeof(uint32_t), 32));
    for (uint64_t key = 1; key <= 32; ++key) {
        insert(map.get(), key);
    }
    EXPECT_EQ(map->newestIndex, 0U);
    EXPECT_EQ(map->capacity, 32U);
    insert(map.get(), 33);
    EXPECT_EQ(map->newestIndex, 1U);
    // The second block has 64 slots, so the capacity is 32 + 64 = 96.
    EXPECT_EQ(map->capacity, 96U);
    for (uint64_t key = 34; key <= 96; ++key) {
        insert(map.get(), key);
    }
    EXPECT_EQ(map->newestIndex, 1U);
    for (uint64_t key = 1; key <= 10; ++key) {
        map->root = TAMSEC_delete_key(map->root, key, map.get());
    }
    // Ten slots were freed and ten keys are added, so the map is full again without a new block.
    for (uint64_t key = 1001; key <= 1010; ++key) {
        insert(map.get(), key);
    }
    EXPECT_EQ(map->newestIndex, 1U);
    insert(map.get(), 2000);
    EXPECT_EQ(map->newestIndex, 2U);
    // The 97th key in use needs a third block of 128 slots: 96 + 128 = 224.
    EXPECT_EQ(map->capacity, 224U);
    // A duplicate leaves the tree and the first data as they were.
    uint32_t other = 7;
    TAMSEC_MAP_REC_S record{nullptr, &other};
    TAMSEC_MAP_NODE_S* root = map->root;
    EXPECT_EQ(TAMSEC_insert_key(root, 2000, &record, map.get()), root);
    EXPECT_EQ(map->status, TAMSEC_MAP_DUPLICATE);
    TAMSEC_MAP_REC_S out{};
    ASSERT_EQ(TAMSEC_search_key(map->root, 2000, &out), 0U);
    EXPECT_EQ(*static_cast<uint32_t*>(out.data), 6000U);
}

// Global because the free function is a lambda without captures and has no other place to record
// what it gets. Each test clears it before use.
std::vector<void*> g_freed;

TEST(ScepMap, FreeFunctionSeesEachValueOnce) {
    g_freed.clear();
    Map map(TAMSEC_createNewMap(0, 4));
    TAMSEC_setFreeDataFunc(map.get(), [](void* value) { g_freed.push_back(value); });
    static int values[20];
    for (uint64_t key = 0; key < 20; ++key) {
        // Keys 0, 5, 10 and 15 get a null value, which must not reach the free function. That
        // leaves 16 of the 20.
        insert(map.get(), key, key % 5 == 0 ? nullptr : &values[key]);
    }
    map->root = TAMSEC_delete_key(map->root, 3, map.get());
    // Deleting a key hands over its value at once, without waiting for the map to go.
    ASSERT_EQ(g_freed.size(), 1U);
    EXPECT_EQ(g_freed[0], &values[3]);
    map.reset();
    EXPECT_EQ(g_freed.size(), 16U);
    // A set drops repeated pointers, so 16 here as well means that none was passed twice.
    EXPECT_EQ(std::set<void*>(g_freed.begin(), g_freed.end()).size(), 16U);
}

// The store is shared by the whole process, so it is emptied before and after each test; otherwise
// entries of one test would show up in the next.
class ScepStore : public ::testing::Test {
protected:
    void SetUp() override {
        TAMSEC_SCEP_deleteAllReqData();
        TAMSEC_clear_error();
    }
    void TearDown() override { TAMSEC_SCEP_deleteAllReqData(); }
};

TEST_F(ScepStore, InsertGetRemoveAndTheirCodes) {
    EXPECT_EQ(TAMSEC_SCEP_removeReqData(5), 0xFFFFFFFFU);
    // Reading the ring also empties it: each comparison here sees only the errors since the
    // previous one. Code 56029 appears while the store has no map, 56028 once a map exists but the
    // id is not in it.
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(21, 56029)}));
    TAMSEC_SCEP_REQ_DATA_S out{};
    EXPECT_EQ(TAMSEC_SCEP_getReqData(5, &out, nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(22, 56029)}));
    EXPECT_EQ(TAMSEC_SCEP_setFreeDataFunc([](void*) {}), 0xFFFFFFFFU);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(24, 56029)}));
    EXPECT_EQ(TAMSEC_SCEP_insertReqData(5, nullptr, nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(20, 56001)}));

    TAMSEC_SCEP_REQ_DATA_S record{};
    record.reqType = 3;
    std::strcpy(record.acTransId, "ABC");
    record.aucSenderNonce[0] = 9;
    int marker = 0;
    ASSERT_EQ(TAMSEC_SCEP_insertReqData(5, &record, &marker), 0U);
    // Changing the record after the insert checks two things at once: the store kept its own copy,
    // and the refused duplicate did not replace it. reqType must still read 3 below.
    record.reqType = 1;
    EXPECT_EQ(TAMSEC_SCEP_insertReqData(5, &record, nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(20, 56027)}));
    void* value = nullptr;
    ASSERT_EQ(TAMSEC_SCEP_getReqData(5, &out, &value), 0U);
    EXPECT_EQ(out.reqType, 3U);
    EXPECT_STREQ(out.acTransId, "ABC");
    EXPECT_EQ(out.aucSenderNonce[0], 9);
    EXPECT_EQ(value, &marker);
    EXPECT_EQ(TAMSEC_SCEP_removeReqData(6), 0xFFFFFFFFU);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(21, 56028)}));
    EXPECT_EQ(TAMSEC_SCEP_getReqData(6, &out, nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(22, 56028)}));
    EXPECT_EQ(TAMSEC_SCEP_removeReqData(5), 0U);
    EXPECT_EQ(TAMSEC_SCEP_getReqData(5, &out, nullptr), 0xFFFFFFFFU);
    TAMSEC_SCEP_deleteAllReqData();
    EXPECT_EQ(TAMSEC_SCEP_getReqData(5, &out, nullptr), 0xFFFFFFFFU);
    // The failed lookup before the deletion has also left an error in the ring, so only the last
    // one is compared.
    EXPECT_EQ(ringValues().back(), errValue(22, 56029));
    // Deleting everything does not close the store: the next insert builds a new map.
    ASSERT_EQ(TAMSEC_SCEP_insertReqData(5, &record, nullptr), 0U);
    EXPECT_NE(TAMSEC_SCEP_getStoreMap(), nullptr);
}

TEST_F(ScepStore, FullStoreRefusesTheNextRequestAndStaysUnchanged) {
    TAMSEC_SCEP_REQ_DATA_S record{};
    // 524256 is 32 + 64 + ... + 262144, the sum of fourteen doubling blocks.
    for (uint32_t id = 1; id <= 524256; ++id) {
        ASSERT_EQ(TAMSEC_SCEP_insertReqData(id, &record, nullptr), 0U) << id;
    }
    TAMSEC_clear_error();
    EXPECT_EQ(TAMSEC_SCEP_insertReqData(524257, &record, nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(20, 56031)}));
    EXPECT_EQ(TAMSEC_SCEP_getStoreMap()->inUse, 524256U);
    TAMSEC_SCEP_REQ_DATA_S out{};
    EXPECT_EQ(TAMSEC_SCEP_getReqData(524257, &out, nullptr), 0xFFFFFFFFU);
    EXPECT_EQ(TAMSEC_SCEP_getReqData(524256, &out, nullptr), 0U);
    // A removal makes room again.
    ASSERT_EQ(TAMSEC_SCEP_removeReqData(7), 0U);
    EXPECT_EQ(TAMSEC_SCEP_insertReqData(524257, &record, nullptr), 0U);
}

TEST_F(ScepStore, FreeFunctionOfTheStoreIsLostWithItsMap) {
    TAMSEC_SCEP_REQ_DATA_S record{};
    static int a = 0;
    static int b = 0;
    ASSERT_EQ(TAMSEC_SCEP_insertReqData(1, &record, &a), 0U);
    ASSERT_EQ(TAMSEC_SCEP_insertReqData(2, &record, &b), 0U);
    g_freed.clear();
    // Set after the inserts because it fails while the store has no map. It also applies to values
    // stored earlier.
    ASSERT_EQ(TAMSEC_SCEP_setFreeDataFunc([](void* value) { g_freed.push_back(value); }), 0U);
    ASSERT_EQ(TAMSEC_SCEP_removeReqData(1), 0U);
    TAMSEC_SCEP_deleteAllReqData();
    // The order shows who freed what: a when its request was removed, b when the whole store was
    // deleted.
    EXPECT_EQ(g_freed, (std::vector<void*>{&a, &b}));
}

}  // namespace
