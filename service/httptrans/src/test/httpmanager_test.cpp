// The session table: round-robin allocation, release by state (deferred for busy blocks), multi blocks, the
// handle checks, ordinary shutdown with a busy block, forced shutdown, and allocation from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "http_manager_internal.h"
#include "httptrans/http_common.h"
#include "httptrans/http_manager.h"

namespace {

// The fixture starts nothing by itself, because each test picks its own table size. Tests read and
// alter the global tables directly, taking g_mutex wherever another thread could be at work.
class HttpManager : public testing::Test {
protected:
    void start(uint32_t count) { ASSERT_EQ(HTTP_ManagerInit(count, 0), 0U); }
    void TearDown() override {
        // A null g_mutex means that the test has already completed its own shutdown and the tables
        // are gone, so there is nothing left to release.
        if (g_mutex != nullptr) {
            // States set by hand have no request thread behind them: a forced shutdown would wait for it.
            HTTP_MutexLock(g_mutex);
            for (uint32_t i = 0; i < g_max_session_cb; ++i) {
                // PROCEEDING is allocated but not sending, a state that shutdown frees at once.
                // RUNNING or RELEASEREQ would make it wait for a thread that does not exist.
                if (g_pstHttpSessionCBHead[i].enState != EN_HTTP_SESSION_IDLE) {
                    g_pstHttpSessionCBHead[i].enState = EN_HTTP_SESSION_PROCEEDING;
                }
            }
            // The lock must be given back before the shutdown, which destroys the mutex.
            HTTP_MutexUnlock(g_mutex);
            HTTP_ManagerForcedUnInit();
        }
    }
    static uint32_t alloc(uint32_t timeOut = 0, uint32_t connect = 0) {
        // Handle and error share one result: values below 999 are handles, 1000 and up are 1000
        // plus the error code. 999 itself would mean that the call reported success without
        // writing a handle.
        uint32_t handle = 999;
        const uint32_t rc = HTTP_AllocSessionCB(nullptr, timeOut, connect, &handle);
        return rc == 0 ? handle : 1000 + rc;
    }
    static void setState(uint32_t handle, uint32_t state) {
        HTTP_MutexLock(g_mutex);
        g_pstHttpSessionCBHead[handle].enState = state;
        HTTP_MutexUnlock(g_mutex);
    }
    // Reads without the lock, so it is used only where no other thread is changing the table, for
    // example after the workers have been joined.
    static uint32_t state(uint32_t handle) { return g_pstHttpSessionCBHead[handle].enState; }
};

TEST_F(HttpManager, StartUpSetsBlocksAndState) {
    start(3);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_RUNNING);
    EXPECT_EQ(g_max_session_cb, 3U);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const tagHTTP_SESSION_CB& b = g_pstHttpSessionCBHead[i];
        EXPECT_EQ(b.enState, EN_HTTP_SESSION_IDLE);
        EXPECT_EQ(b.uiHandle, i);
        EXPECT_EQ(b.bCurlLog, 1U);
        EXPECT_EQ(b.enTransType, 6U);
        EXPECT_EQ(b.iProgress, -1);
        EXPECT_EQ(g_pstHttpMultiSessionCBHead[i].uiHandle, i);
    }
    // With every block idle the ordinary shutdown completes within the call: the mutex is gone and
    // the table size is back at its default of 16, not the 3 asked for at the start.
    EXPECT_EQ(HTTP_ManagerUnInit(), 0U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
    EXPECT_EQ(g_max_session_cb, 16U);
    EXPECT_EQ(g_mutex, nullptr);
    EXPECT_EQ(HTTP_ManagerForcedUnInit(), HTTP_MGR_ERR_NOT_STARTED);
}

TEST_F(HttpManager, RoundRobinAllocationAndFullTable) {
    start(3);
    EXPECT_EQ(alloc(), 0U);
    EXPECT_EQ(alloc(), 1U);
    EXPECT_EQ(alloc(), 2U);
    // The table is full. The failed search must leave the table usable, which the next allocation
    // after a release shows.
    EXPECT_EQ(alloc(), 1000U + HTTP_MGR_ERR_NO_IDLE);
    HTTP_FreeSessionCB(1);
    EXPECT_EQ(alloc(), 1U) << "the cursor wraps to 0, passes the busy block and takes 1";
    HTTP_FreeSessionCB(0);
    EXPECT_EQ(alloc(), 0U) << "tries 2, wraps, takes 0";
    // Blocks 0, 1 and 2 are all taken here, so PARAM instead of NO_IDLE shows that the null output
    // pointer is checked before the search.
    EXPECT_EQ(HTTP_AllocSessionCB(nullptr, 0, 0, nullptr), HTTP_MGR_ERR_PARAM);
}

TEST_F(HttpManager, TimeLimitsAndUserInfo) {
    start(4);
    int user = 7;
    uint32_t h = 0;
    // Of the two time limits, 10 and 30, the block keeps 10. When the first is 0, as in the second
    // allocation, the connect limit of 30 takes its place.
    ASSERT_EQ(HTTP_AllocSessionCB(&user, 10, 30, &h), 0U);
    EXPECT_EQ(g_pstHttpSessionCBHead[h].uiTryConnectTimeout, 10U);
    EXPECT_EQ(HTTP_GetSessionCBUserInfo(h), &user);
    ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 0, 30, &h), 0U);
    EXPECT_EQ(g_pstHttpSessionCBHead[h].uiTryConnectTimeout, 30U);
    EXPECT_NE(g_pstHttpSessionCBHead[h].pCurl, nullptr);
    // Handle 99 lies outside the table of 4 and yields null, the same answer as a block without
    // user data, so null alone does not tell the two apart.
    EXPECT_EQ(HTTP_GetSessionCBUserInfo(99), nullptr);
}

TEST_F(HttpManager, ReleaseByState) {
    start(3);
    const uint32_t h = alloc();
    ASSERT_EQ(h, 0U);
    // The block owns these buffers and frees them on release, so they must come from the library's
    // own copy functions; a string literal here would be handed to the deallocator.
    g_pstHttpSessionCBHead[h].pcPassword = HTTP_strdup("secret");
    g_pstHttpSessionCBHead[h].pucBody = static_cast<uint8_t*>(HTTP_memdup("body", 4));
    g_pstHttpSessionCBHead[h].ulBodyLen = 4;
    setState(h, EN_HTTP_SESSION_RUNNING);
    HTTP_FreeSessionCB(h);
    EXPECT_EQ(state(h), EN_HTTP_SESSION_RELEASEREQ) << "a running block is freed later";
    // A second release while the first is still pending changes nothing.
    HTTP_FreeSessionCB(h);
    EXPECT_EQ(state(h), EN_HTTP_SESSION_RELEASEREQ);
    // A block waiting for its release cannot be claimed, not even by naming its handle; otherwise
    // the pending release would take it away from its new user.
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 0, 0, h), HTTP_MGR_ERR_NO_IDLE);
    // The request's thread frees it when its transfer ends.
    HTTP_MutexLock(g_mutex);
    // Called with g_mutex held, as in the shutdown test below. It clears the content and sets the
    // state to IDLE in one step for other threads.
    http_FreeSessionCBContent(&g_pstHttpSessionCBHead[h]);
    HTTP_MutexUnlock(g_mutex);
    EXPECT_EQ(state(h), EN_HTTP_SESSION_IDLE);
    EXPECT_EQ(g_pstHttpSessionCBHead[h].pcPassword, nullptr);
    // The handle is the block's index in the table, set at start-up, and must survive the clearing
    // of everything else.
    EXPECT_EQ(g_pstHttpSessionCBHead[h].uiHandle, h);
    // Releasing an idle block or, below, a handle outside the table is ignored; the call has no
    // result that could report it.
    HTTP_FreeSessionCB(h);
    EXPECT_EQ(state(h), EN_HTTP_SESSION_IDLE);
    HTTP_FreeSessionCB(77);
}

TEST_F(HttpManager, AllocByHandleAndChecks) {
    start(3);
    // A table of 3 has the handles 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 0, 0, 3), HTTP_MGR_ERR_PARAM);
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 0, 0, 2), 0U);
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 0, 0, 2), 0U) << "a proceeding block is taken again";
    EXPECT_EQ(g_HandleIndex, 0U) << "the cursor stays";
    EXPECT_EQ(HTTP_SessionCBCheckHandleValid(2), 0U);
    EXPECT_EQ(HTTP_SessionCBCheckHandleValid(3), HTTP_MGR_ERR_HANDLE);
    EXPECT_EQ(HTTP_SessionCBCheckHandleOperational(2), 0U);
    // Block 1 was never allocated. Its handle is in range, but the operational check also demands
    // the state PROCEEDING.
    EXPECT_EQ(HTTP_SessionCBCheckHandleOperational(1), HTTP_MGR_ERR_NOT_PROCEEDING);
    setState(2, EN_HTTP_SESSION_RUNNING);
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 0, 0, 2), HTTP_MGR_ERR_NO_IDLE);
    // A running block fails the operational check too, so its request cannot be altered in the
    // middle of a transfer.
    EXPECT_EQ(HTTP_SessionCBCheckHandleOperational(2), HTTP_MGR_ERR_NOT_PROCEEDING);
}

TEST_F(HttpManager, MultiBlocks) {
    start(3);
    const uint32_t a = alloc();
    const uint32_t b = alloc();
    // 55 is no handle in a table of 3. The multi block stores it without complaint, and its
    // release below has to pass over it and still free a and b.
    uint32_t members[] = {a, b, 55};
    int user = 3;
    uint32_t m = 9;
    ASSERT_EQ(HTTP_AllocMultiSessionCB(3, members, nullptr, &user, &m), 0U);
    EXPECT_EQ(m, 0U);
    uint32_t count = 0;
    uint32_t* handles = nullptr;
    void* data = nullptr;
    ASSERT_EQ(HTTP_MultiSessionCBGetHandle(m, &count, &handles, nullptr, &data), 0U);
    EXPECT_EQ(count, 3U);
    EXPECT_NE(handles, members) << "the block keeps its own copy";
    // The copy lets the caller's array go out of scope while the multi block is in use.
    EXPECT_EQ(handles[1], b);
    EXPECT_EQ(data, &user);
    // Releasing the multi block releases its member sessions as well; a and b are not freed
    // separately.
    HTTP_FreeMultiSessionCB(m);
    EXPECT_EQ(state(a), EN_HTTP_SESSION_IDLE);
    EXPECT_EQ(state(b), EN_HTTP_SESSION_IDLE);
    count = 42;
    EXPECT_EQ(HTTP_MultiSessionCBGetHandle(m, &count, nullptr, nullptr, nullptr), HTTP_MGR_ERR_RELEASED);
    EXPECT_EQ(count, 42U) << "nothing written for an idle block";
    // All three multi blocks can be allocated, which shows that the released one is available
    // again. A group with no members is accepted.
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(HTTP_AllocMultiSessionCB(0, nullptr, nullptr, nullptr, &m), 0U);
    }
    EXPECT_EQ(HTTP_AllocMultiSessionCB(0, nullptr, nullptr, nullptr, &m), HTTP_MGR_ERR_NO_IDLE);
}

TEST_F(HttpManager, OrdinaryShutdownWaitsForTheBusyBlock) {
    start(3);
    const uint32_t busy = alloc();
    alloc();
    setState(busy, EN_HTTP_SESSION_RUNNING);
    EXPECT_EQ(HTTP_ManagerUnInit(), 0U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_STOPPING);
    // A fatal check, since the state reads that follow index into this table.
    ASSERT_NE(g_pstHttpSessionCBHead, nullptr) << "the tables stay while a transfer runs";
    EXPECT_EQ(state(busy), EN_HTTP_SESSION_RELEASEREQ);
    // Block 1 was allocated but not sending, so shutdown freed it at once. Only the running block
    // is deferred.
    EXPECT_EQ(state(1), EN_HTTP_SESSION_IDLE);
    // The transfer ends: its thread frees the block and runs the release again.
    HTTP_MutexLock(g_mutex);
    http_FreeSessionCBContent(&g_pstHttpSessionCBHead[busy]);
    HTTP_MutexUnlock(g_mutex);
    // Called after unlocking because it destroys the mutex. Now that no block is busy it frees the
    // tables, and TearDown finds g_mutex null and does nothing.
    http_ReleaseAllResources();
    EXPECT_EQ(g_pstHttpSessionCBHead, nullptr);
    EXPECT_EQ(g_mutex, nullptr);
    EXPECT_EQ(g_max_session_cb, 16U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
}

TEST_F(HttpManager, ForcedShutdownFreesBusyBlocks) {
    start(2);
    const uint32_t h = alloc();
    alloc();
    setState(h, EN_HTTP_SESSION_RUNNING);
    // The block's request thread: its transfer aborts on the shutdown, then it frees its block and completes the
    // release. The forced shutdown must not free the block under it, and returns once it is done.
    std::thread request([h] {
        // Polls until the main thread has begun the shutdown, so that the deferred state is what
        // this thread finds. A millisecond's sleep keeps the loop from spinning.
        while (HTTP_GetSDKState() != HTTP_SDK_STATE_STOPPING) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The mutex and tables are still valid here: the shutdown keeps them until this thread has
        // finished the release.
        HTTP_MutexLock(g_mutex);
        EXPECT_EQ(g_pstHttpSessionCBHead[h].enState, EN_HTTP_SESSION_RELEASEREQ);
        EXPECT_NE(g_pstHttpSessionCBHead[h].pCurl, nullptr) << "not freed under the running transfer";
        EXPECT_EQ(g_pstHttpSessionCBHead[1].enState, EN_HTTP_SESSION_IDLE);
        HTTP_MutexUnlock(g_mutex);
        // The lock is given back first, since this call takes part in tearing down the mutex. It
        // is also what lets the waiting shutdown return.
        http_ThreadProcessAfterUninit(h);
    });
    // Blocks until the request thread is done, so the thread must already be running when this is
    // called.
    EXPECT_EQ(HTTP_ManagerForcedUnInit(), 0U);
    request.join();
    EXPECT_EQ(g_pstHttpSessionCBHead, nullptr);
    EXPECT_EQ(g_mutex, nullptr);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
}

TEST_F(HttpManager, ConcurrentAllocationGivesDistinctHandles) {
    start(64);
    std::vector<std::thread> threads;
    // Sized in advance so that each worker writes only its own slots, t * 8 to t * 8 + 7, and
    // needs no lock of its own. A failed call leaves 999 in its slot.
    std::vector<uint32_t> got(64, 999);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                uint32_t h = 999;
                if (HTTP_AllocSessionCB(nullptr, 0, 0, &h) == 0) {
                    got[static_cast<std::size_t>(t * 8 + i)] = h;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::set<uint32_t>(got.begin(), got.end()).size(), 64U);
    // A single failed call would still leave 64 distinct values, 63 handles and one 999. This
    // check catches that case, as one block would then be idle.
    EXPECT_EQ(alloc(), 1000U + HTTP_MGR_ERR_NO_IDLE);
    // The joined threads are removed before the vector is filled again; joining them a second time
    // would throw.
    threads.clear();
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (uint32_t i = 0; i < 8; ++i) {
                // Thread t frees the handles 8t to 8t + 7, for example 24 to 31 for t = 3,
                // whichever thread allocated them.
                HTTP_FreeSessionCB(static_cast<uint32_t>(t) * 8 + i);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(state(i), EN_HTTP_SESSION_IDLE);
    }
}

}  // namespace
