// The runtime: the thread-record tree, wiping and byte helpers, the timer, the object root and the switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sec_error.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace {

using Node = TAMSEC_ERR_STACK_NODE_S;

// Checks order, heights and balance; returns the height and collects the keys in order.
int checkAvl(const Node* node, std::vector<uintptr_t>* keys) {
    // An empty subtree has height 0, so a leaf comes out as 1 + max(0, 0) = 1. The stored heights
    // have to use the same base.
    if (node == nullptr) {
        return 0;
    }
    int l = checkAvl(node->pstLeft, keys);
    // Visited between the two subtrees, so the keys arrive in ascending order if the tree is
    // ordered. The function does not check the order itself; callers compare the list with the
    // expected one.
    keys->push_back(node->ulThreadId);
    int r = checkAvl(node->pstRight, keys);
    EXPECT_LE(std::abs(l - r), 1) << "unbalanced at " << node->ulThreadId;
    EXPECT_EQ(node->iHeight, 1 + std::max(l, r)) << "height at " << node->ulThreadId;
    // Returns the height computed here, not the stored one, so a wrong iHeight is reported at its
    // own node and does not disturb the checks further up.
    return 1 + std::max(l, r);
}

// Inserts one record and returns the root, which callers must store because a rotation can put
// another node on top. With the default first code of 0 the record starts empty, with iTop at -1.
Node* insert(Node* root, uintptr_t id, uint32_t first = 0) {
    int failed = 0;
    root = TAMSEC_insert_thread_stack(root, id, first, &failed);
    EXPECT_EQ(failed, 0);
    return root;
}

// Inserting 1, 2, 3 in order would leave a chain of height 3. One rotation has to lift 2 to the
// root, with 1 and 3 as leaves.
TEST(ThreadTree, ThreeInsertsInOrderRotateOnce) {
    Node* root = nullptr;
    for (uintptr_t id : {1u, 2u, 3u}) {
        root = insert(root, id);
    }
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ulThreadId, 2u);
    EXPECT_EQ(root->iHeight, 2);
    ASSERT_NE(root->pstLeft, nullptr);
    ASSERT_NE(root->pstRight, nullptr);
    EXPECT_EQ(root->pstLeft->ulThreadId, 1u);
    EXPECT_EQ(root->pstRight->ulThreadId, 3u);
    EXPECT_EQ(root->pstLeft->iHeight, 1);
    EXPECT_EQ(root->pstRight->iHeight, 1);
    EXPECT_EQ(root->iTop, -1);
    TAMSEC_delete_tree(root);
}

TEST(ThreadTree, NewRecordHoldsItsFirstError) {
    Node* root = insert(nullptr, 7, 0x12345);
    // A nonzero first code lands in slot 0 and moves iTop from -1 to 0.
    EXPECT_EQ(root->iTop, 0);
    EXPECT_EQ(root->auiErrCode[0], 0x12345u);
    EXPECT_EQ(root->iClearSuppress, 0);
    EXPECT_EQ(TAMSEC_search_thread_stack(root, 7), root);
    EXPECT_EQ(TAMSEC_search_thread_stack(root, 8), nullptr);
    EXPECT_EQ(TAMSEC_search_thread_stack(nullptr, 8), nullptr);
    TAMSEC_delete_tree(root);
}

TEST(ThreadTree, RandomInsertsAndDeletesStayBalancedAndKeepPayloads) {
    // A fixed seed gives the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(1234);
    Node* root = nullptr;
    std::set<uintptr_t> model;
    for (int step = 0; step < 3000; ++step) {
        uintptr_t id = random() % 500 + 1;
        if (random() % 3 != 0) {
            // The set decides whether the key is new, so the tree is never asked here to insert a
            // key it already holds. Roughly two steps in three take this branch.
            if (model.insert(id).second) {
                root = insert(root, id, static_cast<uint32_t>(id * 3));
            }
        } else {
            // The key is often absent, so deletes that find nothing are exercised as well.
            root = TAMSEC_delete_thread_stack(root, id);
            model.erase(id);
        }
        // Walking the whole tree is costly, so it happens every 100 steps and once more after the
        // last one.
        if (step % 100 == 0 || step == 2999) {
            std::vector<uintptr_t> keys;
            checkAvl(root, &keys);
            // A std::set iterates in ascending order, so equality proves both the tree's order and
            // its exact set of keys.
            ASSERT_EQ(keys, std::vector<uintptr_t>(model.begin(), model.end())) << "step " << step;
            // Each record keeps its own ring, also after a two-child delete moved it.
            for (uintptr_t key : model) {
                Node* record = TAMSEC_search_thread_stack(root, key);
                ASSERT_NE(record, nullptr);
                ASSERT_EQ(record->auiErrCode[0], key * 3) << key;
            }
        }
    }
    TAMSEC_delete_tree(root);
}

TEST(ThreadTree, DeletingAbsentKeysLeavesTheTree) {
    EXPECT_EQ(TAMSEC_delete_thread_stack(nullptr, 5), nullptr);
    Node* root = nullptr;
    for (uintptr_t id : {10u, 5u, 15u, 3u}) {
        root = insert(root, id);
    }
    // Deleting a missing key must return the very same root, not merely an equal tree.
    Node* same = TAMSEC_delete_thread_stack(root, 99);
    EXPECT_EQ(same, root);
    std::vector<uintptr_t> keys;
    checkAvl(same, &keys);
    EXPECT_EQ(keys, (std::vector<uintptr_t>{3, 5, 10, 15}));
    // The root has two children: its predecessor's key and ring move up.
    Node* five = TAMSEC_search_thread_stack(root, 5);
    // Marks the record for 5 in three places, so that a move which copies only the key, or only
    // part of the record, is noticed.
    five->auiErrCode[3] = 0xABC;
    five->iTop = 3;
    five->iClearSuppress = 2;
    root = TAMSEC_delete_thread_stack(root, 10);
    keys.clear();
    checkAvl(root, &keys);
    EXPECT_EQ(keys, (std::vector<uintptr_t>{3, 5, 15}));
    // Searched again because the delete may have moved this record to another node, and the old
    // pointer can no longer be relied on.
    five = TAMSEC_search_thread_stack(root, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->auiErrCode[3], 0xABCu);
    EXPECT_EQ(five->iTop, 3);
    EXPECT_EQ(five->iClearSuppress, 2);
    TAMSEC_delete_tree(root);
    TAMSEC_delete_tree(nullptr);
}

TEST(Bytes, RotateXorAndCalloc) {
    struct Case {
        size_t rotate;
        // The rotation goes to the left: with 2, the bytes from index 2 come first and "ab"
        // follows at the end. A rotation by the full length of 6 changes nothing, like 0.
        const char* expected;
    } cases[] = {{2, "cdefab"}, {0, "abcdef"}, {6, "abcdef"}, {1, "bcdefa"}, {5, "fabcde"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        uint8_t buffer[7] = "abcdef";
        tamsec_memrotate(buffer, 6, c.rotate);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), c.expected);
    }

    uint8_t a[4] = {0x0F, 0xF0, 0xAA, 0x55};
    uint8_t b[4] = {0xFF, 0xFF, 0x0F, 0x55};
    uint8_t out[4];
    // Byte by byte: 0F ^ FF = F0, F0 ^ FF = 0F, AA ^ 0F = A5, and equal bytes such as 55 ^ 55 give
    // 00.
    tamsec_memxor(out, a, b, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xF0, 0x0F, 0xA5, 0x00}));
    tamsec_memxor(a, a, b, 4);  // In place.
    EXPECT_EQ(std::memcmp(a, out, 4), 0);

    // The product is 2^32, which would wrap to 0 in 32 bits. The request must be refused, as must
    // a zero count or size.
    EXPECT_EQ(SEC_memCalloc(65536, 65536), nullptr);
    EXPECT_EQ(SEC_memCalloc(0, 10), nullptr);
    EXPECT_EQ(SEC_memCalloc(10, 0), nullptr);
    auto* block = static_cast<unsigned char*>(SEC_memCalloc(16, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + 64, [](unsigned char c) { return c == 0; }));
    tamsec_free(block);
}

TEST(Bytes, WipeOverwritesWithChangingPatterns) {
    unsigned char untouched[4] = {1, 2, 3, 4};
    tamsec_cleanseData(untouched, 0);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(untouched[3], 4);

    std::vector<unsigned char> secret(64, 0x5A);
    tamsec_cleanseData(secret.data(), secret.size());
    std::vector<unsigned char> first = secret;
    EXPECT_NE(first, std::vector<unsigned char>(64, 0x5A));
    // Wiping the same buffer again must leave different bytes, because the counter has moved on
    // since the first wipe.
    tamsec_cleanseData(secret.data(), secret.size());
    EXPECT_NE(secret, first);
}

// The wipe's bytes follow from the stored counter and the buffer's addresses, and the counter carries on to the next
// wipe: every length and alignment around the 16-byte runs gives the bytes of the one-byte rule.
TEST(Bytes, WipePatternFollowsTheCounterRule) {
    // Aligned to 16 so that offset equals the low four address bits, which enter the pattern. The
    // 64 spare bytes cover the largest case: 15 + 4103 = 4118.
    alignas(16) static unsigned char area[4096 + 64];
    std::vector<size_t> lengths = {100, 4096 + 7};
    for (size_t length = 1; length <= 40; ++length) lengths.push_back(length);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length : lengths) {
            SCOPED_TRACE(std::to_string(offset) + "/" + std::to_string(length));
            unsigned char* buffer = area + offset;
            std::memset(buffer, 0xA5, length);
            tamsec_cleanseData(buffer, length);
            uint8_t c = buffer[0];  // the counter the wipe started from
            std::vector<uint8_t> expect(length);
            for (size_t i = 0; i < length; ++i) {
                expect[i] = c;
                // The step depends on the address of the next byte. From counter 0 at an aligned
                // address, the second byte is 0 + 17 + 1 = 18. The cast keeps the sum within eight
                // bits.
                c = static_cast<uint8_t>(c + 17 + (reinterpret_cast<uintptr_t>(buffer + i + 1) & 15));
            }
            ASSERT_EQ(std::vector<uint8_t>(buffer, buffer + length), expect);
            // After the last byte the final counter is searched for in the wiped buffer. If it
            // occurs there, the address of the first match is mixed in; otherwise it is carried on
            // unchanged.
            void* found = std::memchr(buffer, c, length);
            if (found != nullptr) {
                c = static_cast<uint8_t>(c + 63 + reinterpret_cast<uintptr_t>(found));
            }
            unsigned char next = 0;
            // A wipe of one byte writes the stored counter itself, which makes the value left by
            // the previous wipe visible.
            tamsec_cleanseData(&next, 1);
            EXPECT_EQ(next, c);
        }
    }
}

TEST(Timer, ExpiresAfterItsTicks) {
    tamsecTimer timer;
    // Filled with ones first, so that the zeros checked below must come from the constructor.
    std::memset(&timer, 0xFF, sizeof(timer));
    EXPECT_EQ(tamsecTimer_ctor(&timer), 0);
    EXPECT_EQ(timer.ulTimeOutSec, 0u);
    EXPECT_EQ(timer.ulStartTick, 0u);
    tamsecTimer_setTimerTime(&timer, 3);
    EXPECT_EQ(timer.ulTimeOutSec, 3u);
    EXPECT_EQ(timer.ulTimeOutTicks, 3u * static_cast<uint64_t>(tamsec_ticks_per_second()));
    ASSERT_EQ(tamsecTimer_startTimer(&timer), 1);
    int expired = -1;
    // The return value says whether the check worked; the answer itself arrives through the
    // pointer.
    ASSERT_EQ(tamsecTimer_isTimerExpired(&timer, &expired), 1);
    EXPECT_EQ(expired, 0);

    // Sets the limit in ticks directly and leaves the seconds at 3. With a limit of 0, the sleep
    // below is enough to expire the timer.
    tamsecTimer_setTimerTime2(&timer, 0);
    EXPECT_EQ(timer.ulTimeOutSec, 3u);
    tamsec_sleep_ex(30);  // At least one tick of 10 ms.
    ASSERT_EQ(tamsecTimer_isTimerExpired(&timer, &expired), 1);
    EXPECT_EQ(expired, 1);

    // A start tick above the current one counts as a wrapped counter: a long time has passed.
    timer.ulStartTick = static_cast<uint64_t>(tamsec_tick()) + 1000;
    // With a limit of 2^62 ticks no real waiting could expire the timer, so only the wrapped
    // difference can.
    tamsecTimer_setTimerTime2(&timer, UINT64_C(1) << 62);
    ASSERT_EQ(tamsecTimer_isTimerExpired(&timer, &expired), 1);
    EXPECT_EQ(expired, 1);
}

// Method tables as the object model lays them out: slot 0 points to the parent's table.
const void* const kRootTable[] = {nullptr};
const void* const kMiddleTable[] = {kRootTable};
// Two links from the root, so the test needs a walk of more than one step. kOtherTable is a
// sibling of the middle table and must not match it.
const void* const kLeafTable[] = {kMiddleTable};
const void* const kOtherTable[] = {kRootTable};

TEST(ObjectRoot, KindOfWalksTheParentChain) {
    struct Object {
        const void* const* table;
        int payload;
    } leaf{kLeafTable, 0}, other{kOtherTable, 0};
    EXPECT_EQ(Object_isKindOf__(&leaf, kLeafTable), 1);
    EXPECT_EQ(Object_isKindOf__(&leaf, kMiddleTable), 1);
    EXPECT_EQ(Object_isKindOf__(&leaf, kRootTable), 1);
    EXPECT_EQ(Object_isKindOf__(&leaf, kOtherTable), 0);
    EXPECT_EQ(Object_isKindOf__(&other, kMiddleTable), 0);
    EXPECT_EQ(Object_isKindOf__(nullptr, kRootTable), 0);
}

TEST(ObjectRootDeathTest, AbstractSlotStops) {
    // The call has to end the process, so it runs in a child process, whose error output must
    // contain the name.
    EXPECT_DEATH(Object_abstract(), "Object_abstract");
}

TEST(Switches, TimeVersionAndDebug) {
    EXPECT_EQ(SEC_GetSysTime(nullptr), 0x73010021u);
    SEC_DATETIME_S now;
    ASSERT_EQ(SEC_GetSysTime(&now), 0u);
    EXPECT_GE(now.uwYear, 2024);
    EXPECT_NE(std::string(SEC_getCryptoVersion()), "");

    // Saved because switching debug on also changes the log level, and switching it off does not
    // bring the old one back.
    uint32_t level = static_cast<uint32_t>(SEC_getLogLevel());
    // Only 1 turns the switch on; a 2 leaves it reading 0.
    SEC_setDebugSwitch(2);
    EXPECT_EQ(SEC_getDebugSwitch(), 0u);
    SEC_setDebugSwitch(1);
    EXPECT_EQ(SEC_getDebugSwitch(), 1u);
    EXPECT_EQ(SEC_getLogLevel(), SEC_LOG_DBG);
    SEC_setDebugSwitch(0);
    EXPECT_EQ(SEC_getDebugSwitch(), 0u);
    EXPECT_EQ(SEC_getLogLevel(), SEC_LOG_DBG);  // Switching off keeps the level.
    SEC_setLogLevel(level);

    testing::internal::CaptureStdout();
    SEC_displayCryptoVersion();
    SEC_showDebugSwitch();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, std::string("\r\n Crypto version is ") + SEC_getCryptoVersion() + "\r\n\r\nDbg Switch is OFF");
}

TEST(Multithread, SwitchIsReferenceCounted) {
    // An unmatched release must not drive the count below zero, or the two enables that follow
    // would not leave it at 2.
    TAMSEC_free_multithread();  // Without an enable: nothing.
    ASSERT_EQ(TAMSEC_enable_multithread(), 0);
    ASSERT_EQ(TAMSEC_enable_multithread(), 0);
    TAMSEC_free_multithread();
    // Still on: the error machinery keeps working under its lock.
    TAMSEC_push_error(1, 2);
    // The first argument fills the upper 16 bits and the second the lower ones: 1 and 2 give
    // 0x10002.
    EXPECT_EQ(TAMSEC_getlast_error(), 0x10002u);
    // The second release matches the second enable and ends the locking. Pushing and reading
    // errors must work without it too.
    TAMSEC_free_multithread();
    TAMSEC_push_error(1, 3);
    EXPECT_EQ(TAMSEC_getlast_error(), 0x10003u);
    TAMSEC_free_multithread();

    // A null pointer to the handle must be ignored, before any lock exists.
    TAMSEC_lock_handler(nullptr, 1, TAMSEC_LOCK_WRITE, 0);
    TAMSEC_RWLOCK_HANDLE lock = nullptr;
    ASSERT_EQ(tamsec_rwlock_create(&lock), 0);
    TAMSEC_lock_handler(&lock, 1, TAMSEC_LOCK_WRITE, 0);
    // The try variant reports the write lock with -1; a blocking call would leave this single
    // thread waiting for itself.
    EXPECT_EQ(tamsec_rwlock_tryrdlock(lock), -1);
    TAMSEC_lock_handler(&lock, 1, 9, 0);  // Unknown type: nothing.
    TAMSEC_lock_handler(&lock, 1, TAMSEC_LOCK_RELEASE, 0);
    TAMSEC_lock_handler(&lock, 1, TAMSEC_LOCK_READ, 0);
    // Shows that a shared lock is held: it keeps a writer out. It must be released before the lock
    // is destroyed.
    EXPECT_EQ(tamsec_rwlock_trywrlock(lock), -1);
    TAMSEC_lock_handler(&lock, 1, TAMSEC_LOCK_RELEASE, 0);
    EXPECT_EQ(tamsec_rwlock_destroy(lock), 0);
}

}  // namespace
