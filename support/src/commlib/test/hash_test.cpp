// The chained hash table with string keys; a two-bucket table makes chains and bucket ends easy to reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelto_os_adapter.h"
#include "publiclib/zorp_hash.h"

namespace {

std::vector<std::string> g_freedKeys;
std::vector<int> g_freedData;
bool g_hashFails = false;

// The first character picks the bucket, so "a…" and "c…" share bucket 1 of two.
uintptr_t hashFirst(void* key, uint32_t* result) {
    if (g_hashFails) {
        return 1;
    }
    *result = static_cast<unsigned char>(*static_cast<char*>(key));
    return 0;
}
uintptr_t compareStr(void* key, void* stored) {
    return std::strcmp(static_cast<char*>(key), static_cast<char*>(stored)) == 0 ? 0 : 1;
}
void freeKey(void* key) {
    g_freedKeys.emplace_back(static_cast<char*>(key));
    ZORP_MemFreeD(key, __LINE__, __FILE__);
}
void freeData(void* data) { g_freedData.push_back(*static_cast<int*>(data)); }

class Hash : public ::testing::Test {
protected:
    void SetUp() override {
        g_freedKeys.clear();
        g_freedData.clear();
        g_hashFails = false;
        ASSERT_EQ(ZORP_Hash_Init(2, hashFirst, compareStr, freeKey, freeData, &table), 0u);
    }
    void TearDown() override {
        if (table != nullptr) {
            EXPECT_EQ(ZORP_Hash_DeInit(table, 1), 0u);
        }
    }
    ZORP_RESULT save(const char* key, int* data) {
        return ZORP_Hash_SaveNode(table, const_cast<char*>(key), static_cast<uint32_t>(std::strlen(key) + 1), data);
    }
    ZORP_HASH_S* table = nullptr;
    int values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST_F(Hash, InitNeedsEveryArgument) {
    ZORP_HASH_S* t = nullptr;
    EXPECT_EQ(ZORP_Hash_Init(0, hashFirst, compareStr, freeKey, freeData, &t), 10u);
    EXPECT_EQ(ZORP_Hash_Init(2, nullptr, compareStr, freeKey, freeData, &t), 10u);
    EXPECT_EQ(ZORP_Hash_Init(2, hashFirst, nullptr, freeKey, freeData, &t), 10u);
    EXPECT_EQ(ZORP_Hash_Init(2, hashFirst, compareStr, nullptr, freeData, &t), 10u);
    EXPECT_EQ(ZORP_Hash_Init(2, hashFirst, compareStr, freeKey, nullptr, &t), 10u);
    EXPECT_EQ(ZORP_Hash_Init(2, hashFirst, compareStr, freeKey, freeData, nullptr), 10u);
    EXPECT_EQ(t, nullptr);
    uint32_t n = 0;
    EXPECT_EQ(ZORP_Hash_Get_ListSize(table, &n), 0u);
    EXPECT_EQ(n, 2u);
}

TEST_F(Hash, SaveQueryRemove) {
    void* d = nullptr;
    EXPECT_EQ(ZORP_Hash_QueryNode(table, const_cast<char*>("a"), &d), 60u);
    EXPECT_EQ(ZORP_Hash_RemoveNode(table, const_cast<char*>("a"), &d), 60u);
    EXPECT_EQ(ZORP_Hash_RemoveCurNode(table, &d), 100u);

    ASSERT_EQ(save("a1", &values[1]), 0u);
    ASSERT_EQ(save("c2", &values[2]), 0u);  // same bucket as a1
    ASSERT_EQ(save("b3", &values[3]), 0u);
    EXPECT_EQ(save("c2", &values[4]), 90u);
    EXPECT_EQ(save("", &values[4]), 0u) << "a one-byte key (the terminator) is a key";
    EXPECT_EQ(ZORP_Hash_SaveNode(table, const_cast<char*>("x"), 0, &values[4]), 10u);
    EXPECT_EQ(ZORP_Hash_SaveNode(table, const_cast<char*>("x"), 2, nullptr), 10u);
    g_hashFails = true;
    EXPECT_EQ(save("z", &values[5]), 80u);
    EXPECT_EQ(ZORP_Hash_QueryNode(table, const_cast<char*>("a1"), &d), 80u);
    g_hashFails = false;

    uint32_t n = 0;
    ASSERT_EQ(ZORP_Hash_Get_NodeNumber(table, &n), 0u);
    EXPECT_EQ(n, 4u);

    // The key is copied: the caller's buffer may change afterwards.
    char key[] = "a1";
    ASSERT_EQ(ZORP_Hash_QueryNode(table, key, &d), 0u);
    EXPECT_EQ(d, &values[1]);
    EXPECT_EQ(ZORP_Hash_QueryNode(table, const_cast<char*>("a9"), &d), 30u);

    ASSERT_EQ(ZORP_Hash_RemoveNode(table, const_cast<char*>("c2"), &d), 0u);
    EXPECT_EQ(d, &values[2]);
    EXPECT_EQ(g_freedKeys, std::vector<std::string>{"c2"});
    EXPECT_TRUE(g_freedData.empty()) << "Remove hands the data back";
    ASSERT_EQ(ZORP_Hash_DeleteNode(table, const_cast<char*>("b3")), 0u);
    EXPECT_EQ(g_freedData, std::vector<int>{3});
    ASSERT_EQ(ZORP_Hash_Get_NodeNumber(table, &n), 0u);
    EXPECT_EQ(n, 2u);
}

TEST_F(Hash, CurrentNodeFollowsTheBucket) {
    ASSERT_EQ(save("a1", &values[1]), 0u);
    ASSERT_EQ(save("c2", &values[2]), 0u);  // pushed at the front: bucket 1 is c2, a1
    void* d = nullptr;
    ASSERT_EQ(ZORP_Hash_QueryNode(table, const_cast<char*>("c2"), &d), 0u);
    ASSERT_EQ(ZORP_Hash_RemoveCurNode(table, &d), 0u);
    EXPECT_EQ(d, &values[2]);
    // Its successor a1 became current.
    ASSERT_EQ(ZORP_Hash_DeleteCurNode(table), 0u);
    EXPECT_EQ(g_freedData, std::vector<int>{1});
    // The last node of the bucket went: no current node any more.
    EXPECT_EQ(ZORP_Hash_RemoveCurNode(table, &d), 100u);
}

struct Walk {
    ZORP_HASH_S* table;
    std::vector<int> seen;
    int removeValue = -1;
    int stopAt = -1;
};

uintptr_t visit(void* user, void* data, void*) {
    auto* w = static_cast<Walk*>(user);
    int v = *static_cast<int*>(data);
    w->seen.push_back(v);
    if (v == w->removeValue) {
        void* out = nullptr;
        EXPECT_EQ(ZORP_Hash_RemoveCurNode(w->table, &out), 0u);
    }
    return v == w->stopAt ? 1 : 0;
}

TEST_F(Hash, ProcessListInBucketOrder) {
    Walk empty{table, {}};
    EXPECT_EQ(ZORP_Hash_Process_List(table, visit, &empty, nullptr), 60u);
    // Bucket 0: "b4", "d5"; bucket 1: "a1", "c2" (each chain newest first).
    ASSERT_EQ(save("a1", &values[1]), 0u);
    ASSERT_EQ(save("c2", &values[2]), 0u);
    ASSERT_EQ(save("b4", &values[4]), 0u);
    ASSERT_EQ(save("d5", &values[5]), 0u);

    Walk all{table, {}};
    ASSERT_EQ(ZORP_Hash_Process_List(table, visit, &all, nullptr), 0u);
    EXPECT_EQ(all.seen, (std::vector<int>{5, 4, 2, 1}));

    Walk stop{table, {}, -1, 4};
    EXPECT_EQ(ZORP_Hash_Process_List(table, visit, &stop, nullptr), 70u);
    EXPECT_EQ(stop.seen, (std::vector<int>{5, 4}));

    // Removing the last node of bucket 0 goes on with bucket 1; removing a chain head goes on with its successor.
    Walk removeEnd{table, {}, 4};
    ASSERT_EQ(ZORP_Hash_Process_List(table, visit, &removeEnd, nullptr), 0u);
    EXPECT_EQ(removeEnd.seen, (std::vector<int>{5, 4, 2, 1}));
    Walk removeHead{table, {}, 2};
    ASSERT_EQ(ZORP_Hash_Process_List(table, visit, &removeHead, nullptr), 0u);
    EXPECT_EQ(removeHead.seen, (std::vector<int>{5, 2, 1}));
    uint32_t n = 0;
    ASSERT_EQ(ZORP_Hash_Get_NodeNumber(table, &n), 0u);
    EXPECT_EQ(n, 2u);
}

TEST_F(Hash, DeInitCallsBothCallbacksUnlessKept) {
    ASSERT_EQ(save("a1", &values[1]), 0u);
    ASSERT_EQ(save("b2", &values[2]), 0u);
    ASSERT_EQ(ZORP_Hash_DeInit(table, 0), 0u);
    table = nullptr;
    EXPECT_EQ(g_freedKeys, (std::vector<std::string>{"b2", "a1"}));
    EXPECT_EQ(g_freedData, (std::vector<int>{2, 1}));

    // Kept: no callback runs, and the key copies still go (the leak checker would see them otherwise).
    g_freedKeys.clear();
    g_freedData.clear();
    ASSERT_EQ(ZORP_Hash_Init(2, hashFirst, compareStr, freeKey, freeData, &table), 0u);
    ASSERT_EQ(save("a1", &values[1]), 0u);
    ASSERT_EQ(ZORP_Hash_DeInit(table, 1), 0u);
    table = nullptr;
    EXPECT_TRUE(g_freedKeys.empty());
    EXPECT_TRUE(g_freedData.empty());
}

}  // namespace
