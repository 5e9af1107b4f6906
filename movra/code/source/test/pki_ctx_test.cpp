// PKI contexts and objects: names, options, verify parameters, synchronisation, the reference-counted lifetime
// and use from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sec_pki_ctx.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace {

// The function code fills the upper 16 bits and the reason the lower 16, the layout
// SEC_PKI_getlast_error returns. pair(87, 2008) is 87 * 65536 + 2008 = 5703640. A reason of 65536
// or more would spill into the code.
uint32_t pair(uint32_t code, uint32_t reason) { return (code << 16) | reason; }

// The newest pair on the ring, and the ring emptied.
uint32_t lastPair() {
    // The first pop gives the newest entry. The loop then drops the older ones, so a leftover from
    // this step can't satisfy the next check. An empty ring gives 0, which equals no pair the
    // tests expect.
    uint32_t newest = SEC_PKI_getlast_error();
    while (SEC_PKI_getlast_error() != 0) {
    }
    return newest;
}

// Builds noon on the given day with the remaining fields zero. Nothing is range-checked, so tests
// can also build impossible dates such as month 13.
SEC_DATETIME_S date(uint16_t year, uint8_t month, uint8_t day) {
    SEC_DATETIME_S d = {};
    d.uwYear = year;
    d.ucMonth = month;
    d.ucDay = day;
    d.ucHour = 12;
    return d;
}

// Gives each test its own context, holding one reference that belongs to the test. TearDown gives
// that reference back, so a test that frees the context itself must set ctx_ to null first.
class PkiCtx : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test of the fixture, so repeated initialisation has to keep returning
        // 0. If an assertion here fails, the test body is skipped but TearDown still runs, with
        // ctx_ null.
        ASSERT_EQ(SEC_PKI_libraryInit(), 0);
        ctx_ = SEC_PKI_ctxNew();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override { SEC_PKI_ctxFree(ctx_); }
    SEC_PKI_CTX_S* ctx_ = nullptr;
};

TEST_F(PkiCtx, NewContextAndObjectStartValues) {
    // The one reference is the application's own. Objects add theirs on top.
    EXPECT_EQ(ctx_->iRefCount, 1);
    EXPECT_EQ(ctx_->iPeerCacheSize, 10);
    EXPECT_EQ(ctx_->stVerifyParam.iDepth, -1);
    EXPECT_NE(ctx_->pstLocalStore, nullptr);
    EXPECT_NE(ctx_->pstStore, nullptr);
    EXPECT_NE(ctx_->pstPreSharedStore, nullptr);
    EXPECT_EQ(ctx_->pstPeerCache, nullptr);
    int32_t depth = 7;
    // A stored depth of -1 means "not set". The getter reports that as an error instead of handing
    // out -1, and leaves the caller's variable alone, so depth is still 7.
    EXPECT_EQ(SEC_PKI_ctxGetVerifyDepth(ctx_, &depth), -1);
    EXPECT_EQ(lastPair(), pair(87, 2008));
    EXPECT_EQ(depth, 7);

    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    // An object holds a reference on its context: the count goes from 1 to 2 here and back to 1
    // once the object is freed.
    EXPECT_EQ(ctx_->iRefCount, 2);
    EXPECT_EQ(obj->pstCtx, ctx_);
    EXPECT_EQ(obj->iVerifyResult, -1);
    EXPECT_EQ(obj->iAppVerifyResult, 1);
    EXPECT_NE(obj->pstInbandCrlList, nullptr);
    EXPECT_EQ(SEC_PKI_objGetVerifyDepth(obj, &depth), -1);
    EXPECT_EQ(lastPair(), pair(89, 2008));
    SEC_PKI_objFree(obj);
    EXPECT_EQ(ctx_->iRefCount, 1);
    EXPECT_EQ(SEC_PKI_objNew(nullptr), nullptr);
    EXPECT_EQ(lastPair(), pair(12, 3001));
    // Both free functions must accept null. TearDown relies on this when a test has already
    // released the context.
    SEC_PKI_objFree(nullptr);
    SEC_PKI_ctxFree(nullptr);
}

TEST_F(PkiCtx, Names) {
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    // One row for the context and one for the object, so both go through identical checks. The
    // setter and getter of a row report under the same function code, 11 or 12.
    struct Holder {
        uint32_t code;
        std::function<int32_t(const uint8_t*, uint32_t)> set;
        std::function<int32_t(uint8_t*, uint32_t, uint32_t*)> get;
    } holders[] = {
        {11, [&](const uint8_t* n, uint32_t l) { return SEC_PKI_ctxSetName(ctx_, n, l); },
         [&](uint8_t* b, uint32_t bl, uint32_t* l) { return SEC_PKI_ctxGetName(ctx_, b, bl, l); }},
        {12, [&](const uint8_t* n, uint32_t l) { return SEC_PKI_objSetName(obj, n, l); },
         [&](uint8_t* b, uint32_t bl, uint32_t* l) { return SEC_PKI_objGetName(obj, b, bl, l); }},
    };
    for (auto& h : holders) {
        SCOPED_TRACE(h.code);
        uint8_t buffer[300];
        uint32_t length = 99;
        // No name has been set yet. The getter fails with 2002 and overwrites the 99 with 0, so
        // the length never keeps a stale value here.
        EXPECT_EQ(h.get(buffer, sizeof(buffer), &length), -1);
        EXPECT_EQ(lastPair(), pair(h.code, 2002));
        EXPECT_EQ(length, 0U);
        // 256 bytes is the longest name accepted, and 257 is refused as an invalid argument.
        const std::string name256(256, 'n');
        EXPECT_EQ(h.set(reinterpret_cast<const uint8_t*>(name256.data()), 256), 0);
        const std::string name257(257, 'n');
        EXPECT_EQ(h.set(reinterpret_cast<const uint8_t*>(name257.data()), 257), -1);
        EXPECT_EQ(lastPair(), pair(h.code, 3001));
        // A zero length is refused even with a valid pointer, and a null pointer is refused even
        // with a non-zero length.
        EXPECT_EQ(h.set(reinterpret_cast<const uint8_t*>("x"), 0), -1);
        EXPECT_EQ(lastPair(), pair(h.code, 3001));
        EXPECT_EQ(h.set(nullptr, 3), -1);
        EXPECT_EQ(lastPair(), pair(h.code, 3001));
        // Twelve bytes with NULs come back byte for byte; a ten-byte buffer is too small but learns the length.
        const uint8_t twelve[12] = {'a', 0, 'b', 0, 0, 'c', 1, 2, 3, 0xFF, 0, 'z'};
        // This also replaces the 256-byte name set above, so the length of 12 read below proves
        // that the old name is gone.
        ASSERT_EQ(h.set(twelve, 12), 0);
        EXPECT_EQ(h.get(buffer, 10, &length), -1);
        EXPECT_EQ(lastPair(), pair(h.code, 2003));
        EXPECT_EQ(length, 12U);
        // The failed call already left 12 here. Resetting it makes sure the next 12 comes from the
        // successful call.
        length = 0;
        // A buffer of exactly the name's length is enough, because no terminator is added.
        ASSERT_EQ(h.get(buffer, 12, &length), 0);
        EXPECT_EQ(length, 12U);
        EXPECT_EQ(std::memcmp(buffer, twelve, 12), 0);
        // A zero-sized buffer counts as an invalid argument (3001), not as a buffer that is too
        // small (2003).
        EXPECT_EQ(h.get(buffer, 0, &length), -1);
        EXPECT_EQ(lastPair(), pair(h.code, 3001));
        EXPECT_EQ(h.get(buffer, 12, nullptr), -1);
        EXPECT_EQ(lastPair(), pair(h.code, 3001));
    }
    SEC_PKI_objFree(obj);
}

TEST_F(PkiCtx, OptionsReachObjectsMadeLater) {
    // The object takes its options from the context when it is created. Setting the context back
    // to 0 afterwards must not reach the existing object, and changing the object must not reach
    // the context.
    ASSERT_EQ(SEC_PKI_ctxSetOptions(ctx_, SEC_PKI_IGNORE_PVT_KEY | 0x40), 0);
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(SEC_PKI_ctxSetOptions(ctx_, 0), 0);
    int32_t options = 0;
    ASSERT_EQ(SEC_PKI_objGetOptions(obj, &options), 0);
    EXPECT_EQ(options, SEC_PKI_IGNORE_PVT_KEY | 0x40);
    ASSERT_EQ(SEC_PKI_ctxGetOptions(ctx_, &options), 0);
    EXPECT_EQ(options, 0);
    // A negative value is stored and returned unchanged, so the setter treats the options as a
    // plain number and doesn't validate the bits.
    ASSERT_EQ(SEC_PKI_objSetOptions(obj, -5), 0);
    ASSERT_EQ(SEC_PKI_objGetOptions(obj, &options), 0);
    EXPECT_EQ(options, -5);
    // The four option functions report under four codes of their own, 293 to 296, in the order
    // they are called here.
    EXPECT_EQ(SEC_PKI_ctxSetOptions(nullptr, 1), -1);
    EXPECT_EQ(lastPair(), pair(293, 3001));
    EXPECT_EQ(SEC_PKI_ctxGetOptions(ctx_, nullptr), -1);
    EXPECT_EQ(lastPair(), pair(294, 3001));
    EXPECT_EQ(SEC_PKI_objSetOptions(nullptr, 1), -1);
    EXPECT_EQ(lastPair(), pair(295, 3001));
    EXPECT_EQ(SEC_PKI_objGetOptions(obj, nullptr), -1);
    EXPECT_EQ(lastPair(), pair(296, 3001));
    SEC_PKI_objFree(obj);
}

TEST_F(PkiCtx, VerifyFlags) {
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    // Runs the same flag checks on the context and on the object. Unlike the name functions, set,
    // clear and get each have a separate function code.
    struct Holder {
        const char* name;
        uint32_t setCode, clearCode, getCode;
        std::function<int32_t(uint32_t)> set, clear;
        std::function<int32_t(uint32_t*)> get;
    } holders[] = {
        {"context", 1, 2, 3, [&](uint32_t f) { return SEC_PKI_ctxSetVerifyParam(ctx_, f); },
         [&](uint32_t f) { return SEC_PKI_ctxClearVerifyParam(ctx_, f); },
         [&](uint32_t* f) { return SEC_PKI_ctxGetVerifyParam(ctx_, f); }},
        {"object", 6, 7, 8, [&](uint32_t f) { return SEC_PKI_objSetVerifyParam(obj, f); },
         [&](uint32_t f) { return SEC_PKI_objClearVerifyParam(obj, f); },
         [&](uint32_t* f) { return SEC_PKI_objGetVerifyParam(obj, f); }},
    };
    for (auto& h : holders) {
        SCOPED_TRACE(h.name);
        uint32_t flags = 0;
        // Having no flags set is an error for the getter (3003), not a successful result of 0.
        EXPECT_EQ(h.get(&flags), -1);
        EXPECT_EQ(lastPair(), pair(h.getCode, 3003));
        EXPECT_EQ(h.set(0), -1);
        EXPECT_EQ(lastPair(), pair(h.setCode, 3006));
        // The ten valid flags are bits 0 to 9, so 1023 is all of them together and 1024 is the
        // first value outside. Zero is refused as well, by both set and clear.
        EXPECT_EQ(h.set(1024), -1);
        EXPECT_EQ(lastPair(), pair(h.setCode, 3006));
        EXPECT_EQ(h.clear(0), -1);
        EXPECT_EQ(lastPair(), pair(h.clearCode, 3006));
        ASSERT_EQ(h.set(1023), 0);
        ASSERT_EQ(h.get(&flags), 0);
        EXPECT_EQ(flags, 1023U);
        ASSERT_EQ(h.clear(1023), 0);
        // Clearing the last flag returns the holder to the "not set" state, so the getter fails
        // again just as it did at the start.
        EXPECT_EQ(h.get(&flags), -1);
        EXPECT_EQ(lastPair(), pair(h.getCode, 3003));
        // Clearing may name bits that aren't set: 0x002 with 0x006 cleared leaves 0, which again
        // reads as "not set".
        ASSERT_EQ(h.set(0x002), 0);
        ASSERT_EQ(h.clear(0x006), 0);
        // The pair pushed by this failure stays on the ring until the next lastPair call, which
        // returns the newer 3001 and drains this one with it.
        EXPECT_EQ(h.get(&flags), -1);
        ASSERT_EQ(h.set(0x201), 0);
        ASSERT_EQ(h.clear(0x010), 0);  // not set: still fine
        ASSERT_EQ(h.get(&flags), 0);
        EXPECT_EQ(flags, 0x201U);
        EXPECT_EQ(h.get(nullptr), -1);
        EXPECT_EQ(lastPair(), pair(h.getCode, 3001));
    }
    EXPECT_EQ(SEC_PKI_ctxSetVerifyParam(nullptr, 1), -1);
    EXPECT_EQ(lastPair(), pair(1, 3001));
    EXPECT_EQ(SEC_PKI_objClearVerifyParam(nullptr, 1), -1);
    EXPECT_EQ(lastPair(), pair(7, 3001));
    SEC_PKI_objFree(obj);
}

TEST_F(PkiCtx, DepthAndTime) {
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    int32_t depth = -7;
    // The context accepts depths from 0 to 65535. Zero is a real depth, distinct from "not set".
    EXPECT_EQ(SEC_PKI_ctxSetVerifyDepth(ctx_, 65536), -1);
    EXPECT_EQ(lastPair(), pair(86, 3001));
    ASSERT_EQ(SEC_PKI_ctxSetVerifyDepth(ctx_, 0), 0);
    ASSERT_EQ(SEC_PKI_ctxGetVerifyDepth(ctx_, &depth), 0);
    EXPECT_EQ(depth, 0);
    ASSERT_EQ(SEC_PKI_ctxSetVerifyDepth(ctx_, 65535), 0);
    ASSERT_EQ(SEC_PKI_ctxGetVerifyDepth(ctx_, &depth), 0);
    EXPECT_EQ(depth, 65535);
    // The object setter has a different upper limit: it takes 65536, which the context setter has
    // just refused. Negative depths are refused.
    ASSERT_EQ(SEC_PKI_objSetVerifyDepth(obj, 65536), 0);
    ASSERT_EQ(SEC_PKI_objGetVerifyDepth(obj, &depth), 0);
    EXPECT_EQ(depth, 65536);
    EXPECT_EQ(SEC_PKI_objSetVerifyDepth(obj, -1), -1);
    EXPECT_EQ(lastPair(), pair(88, 3001));

    SEC_DATETIME_S* got = nullptr;
    EXPECT_EQ(SEC_PKI_ctxGetTime(ctx_, &got), -1);
    EXPECT_EQ(lastPair(), pair(5, 3004));
    EXPECT_EQ(SEC_PKI_objGetTime(obj, &got), -1);
    EXPECT_EQ(lastPair(), pair(10, 3004));
    // Month 13, month 0, 29 February in a non-leap year, 31 April, and a real calendar day whose
    // year is too early. All must give 3002 on both holders.
    for (SEC_DATETIME_S bad :
         {date(2030, 13, 1), date(2030, 0, 1), date(2030, 2, 29), date(2030, 4, 31), date(1899, 12, 31)}) {
        SCOPED_TRACE(std::to_string(bad.uwYear) + "-" + std::to_string(bad.ucMonth) + "-" + std::to_string(bad.ucDay));
        EXPECT_EQ(SEC_PKI_ctxSetTime(ctx_, &bad), -1);
        EXPECT_EQ(lastPair(), pair(4, 3002));
        EXPECT_EQ(SEC_PKI_objSetTime(obj, &bad), -1);
        EXPECT_EQ(lastPair(), pair(9, 3002));
    }
    // 2028 is divisible by 4, so 29 February exists and the day refused for 2030 is accepted here.
    SEC_DATETIME_S leapDay = date(2028, 2, 29);
    EXPECT_EQ(SEC_PKI_objSetTime(obj, &leapDay), 0);
    EXPECT_EQ(SEC_PKI_ctxSetTime(ctx_, nullptr), -1);
    EXPECT_EQ(lastPair(), pair(4, 3001));
    // Years on both sides of 2050 and one before 1970 must come back unchanged. Each pass
    // overwrites the time stored by the pass before.
    for (uint16_t year : {uint16_t{2049}, uint16_t{2051}, uint16_t{1960}}) {
        SCOPED_TRACE(year);
        SEC_DATETIME_S when = date(year, 6, 30);
        ASSERT_EQ(SEC_PKI_ctxSetTime(ctx_, &when), 0);
        ASSERT_EQ(SEC_PKI_objSetTime(obj, &when), 0);
        SEC_DATETIME_S* first = nullptr;
        SEC_DATETIME_S* second = nullptr;
        // Each call allocates a new copy that the caller owns and must release with tamsec_free.
        // Two calls therefore give different pointers with equal contents.
        ASSERT_EQ(SEC_PKI_ctxGetTime(ctx_, &first), 0);
        ASSERT_EQ(SEC_PKI_ctxGetTime(ctx_, &second), 0);
        EXPECT_NE(first, second);
        EXPECT_EQ(std::memcmp(first, &when, sizeof(when)), 0);
        EXPECT_EQ(std::memcmp(second, &when, sizeof(when)), 0);
        tamsec_free(first);
        tamsec_free(second);
        ASSERT_EQ(SEC_PKI_objGetTime(obj, &first), 0);
        EXPECT_EQ(first->uwYear, year);
        tamsec_free(first);
    }
    SEC_PKI_objFree(obj);
}

TEST_F(PkiCtx, SyncCopiesVerifyParametersOnlyWhenAsked) {
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(SEC_PKI_ctxSetVerifyParam(ctx_, SEC_PKI_VERIFY_FLAG_CRL_CHECK), 0);
    ASSERT_EQ(SEC_PKI_ctxSetVerifyDepth(ctx_, 4), 0);
    // The object gets a different flag from the context, so a copy in either direction would be
    // visible.
    ASSERT_EQ(SEC_PKI_objSetVerifyParam(obj, SEC_PKI_VERIFY_FLAG_USE_TIME), 0);
    uint32_t flags = 0;
    ASSERT_EQ(SEC_PKI_objGetVerifyParam(obj, &flags), 0);
    EXPECT_EQ(flags, static_cast<uint32_t>(SEC_PKI_VERIFY_FLAG_USE_TIME));
    // The sync mask must have at least one of the bits in 0x1F. Zero has none, and 32 is the first
    // bit above them.
    EXPECT_EQ(SEC_PKI_objSyncWithContext(obj, 0), -1);
    EXPECT_EQ(lastPair(), pair(158, 3001));
    EXPECT_EQ(SEC_PKI_objSyncWithContext(obj, 32), -1);
    EXPECT_EQ(lastPair(), pair(158, 3001));
    EXPECT_EQ(SEC_PKI_objSyncWithContext(nullptr, 2), -1);
    EXPECT_EQ(lastPair(), pair(158, 3001));
    // The stores are empty on both sides: their flags change nothing.
    ASSERT_EQ(SEC_PKI_objSyncWithContext(obj, 0x1D), 0);
    // 0x1D is 0x1F without bit 0x02, so the verify parameters weren't asked for and the object
    // keeps its own flag.
    ASSERT_EQ(SEC_PKI_objGetVerifyParam(obj, &flags), 0);
    EXPECT_EQ(flags, static_cast<uint32_t>(SEC_PKI_VERIFY_FLAG_USE_TIME));
    ASSERT_EQ(SEC_PKI_objSyncWithContext(obj, SEC_PKI_SYNC_VERIFY_PARAM), 0);
    ASSERT_EQ(SEC_PKI_objGetVerifyParam(obj, &flags), 0);
    // The context's flags replace the object's and aren't merged: USE_TIME is gone. The depth of 4
    // travels with them in the same step.
    EXPECT_EQ(flags, static_cast<uint32_t>(SEC_PKI_VERIFY_FLAG_CRL_CHECK));
    int32_t depth = 0;
    ASSERT_EQ(SEC_PKI_objGetVerifyDepth(obj, &depth), 0);
    EXPECT_EQ(depth, 4);
    SEC_PKI_objFree(obj);
}

// Follows the reference count down: 3 with two objects, 2 after the application's free, 1 after
// the first object, and 0 after the second.
TEST_F(PkiCtx, ContextFreedBeforeItsObjectsLivesUntilTheLast) {
    SEC_PKI_OBJ_S* first = SEC_PKI_objNew(ctx_);
    SEC_PKI_OBJ_S* second = SEC_PKI_objNew(ctx_);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(SEC_PKI_ctxSetName(ctx_, reinterpret_cast<const uint8_t*>("shared"), 6), 0);
    // Keeps the address for the checks below, while ctx_ becomes null so that TearDown doesn't
    // drop a second reference. The copy may be used just as long as one of the objects is alive.
    SEC_PKI_CTX_S* ctx = ctx_;
    SEC_PKI_ctxFree(ctx_);
    ctx_ = nullptr;
    // The objects still reach their context's stores and parameters.
    EXPECT_EQ(ctx->iRefCount, 2);
    EXPECT_NE(ctx->pstPreSharedStore, nullptr);
    // Checks two things at once: the expression gives the store if there is no peer cache, and
    // null, which fails, if there is one.
    EXPECT_NE(ctx->pstPeerCache == nullptr ? ctx->pstStore : nullptr, nullptr);
    ASSERT_EQ(SEC_PKI_objSyncWithContext(first, 0x1F), 0);
    SEC_PKI_objFree(first);
    EXPECT_EQ(ctx->iRefCount, 1);
    uint8_t name[8];
    uint32_t length = 0;
    ASSERT_EQ(SEC_PKI_ctxGetName(second->pstCtx, name, sizeof(name), &length), 0);
    // The length bounds the string, since the six bytes come back without a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), length), "shared");
    SEC_PKI_objFree(second);  // the last reference: the context goes too (the leak checker watches)
}

TEST(PkiLocks, HandlerRefusesWhatItCannotDo) {
    // Enabling twice must succeed both times, and a single free follows.
    ASSERT_EQ(SEC_PKI_enable_multithread(), 0);
    ASSERT_EQ(SEC_PKI_enable_multithread(), 0);
    SEC_PKI_free_multithread();
    TAMSEC_RWLOCK_HANDLE locks[2] = {};
    ASSERT_EQ(SEC_PKI_lock_create(locks, 2), 0);
    EXPECT_NE(locks[0], nullptr);
    EXPECT_NE(locks[1], nullptr);
    // Two locks have indexes 0 and 1, so index 2 is one past the end and must be refused.
    EXPECT_EQ(SEC_PKI_lock_handler(locks, 2, SEC_PKI_LOCK_WRITE, 2), -1);
    EXPECT_EQ(SEC_PKI_lock_handler(locks, 2, 4, 0), 0);
    // Read locks are shared, so one thread can take the same lock twice. Each take needs its own
    // release before the locks are freed.
    EXPECT_EQ(SEC_PKI_lock_handler(locks, 2, SEC_PKI_LOCK_READ, 1), 0);
    EXPECT_EQ(SEC_PKI_lock_handler(locks, 2, SEC_PKI_LOCK_READ, 1), 0);
    EXPECT_EQ(SEC_PKI_lock_handler(locks, 2, SEC_PKI_LOCK_RELEASE, 1), 0);
    EXPECT_EQ(SEC_PKI_lock_handler(locks, 2, SEC_PKI_LOCK_RELEASE, 1), 0);
    SEC_PKI_lock_free(locks, 2);
    EXPECT_EQ(locks[0], nullptr);

    SEC_PKI_CTX_S* ctx = SEC_PKI_ctxNew();
    ASSERT_NE(ctx, nullptr);
    for (auto* lock : ctx->apvLocks) {
        EXPECT_NE(lock, nullptr);
    }
    SEC_PKI_ctxFree(ctx);
}

// Creates, syncs and frees objects on one shared context from eight threads while the application
// gives up its own reference. The kept objects hold the context alive throughout.
TEST(PkiLocks, ContextsAndObjectsFromManyThreads) {
    ASSERT_EQ(SEC_PKI_enable_multithread(), 0);
    SEC_PKI_CTX_S* ctx = SEC_PKI_ctxNew();
    ASSERT_NE(ctx, nullptr);
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    // The threads count their failures here, and the total is checked once after all of them have
    // been joined.
    std::atomic<int> failures{0};
    // Each thread works through an object made before the application lets go of the context.
    std::vector<SEC_PKI_OBJ_S*> kept(kThreads, nullptr);
    // The references must be taken before the application's free further down. Otherwise a thread
    // that starts late could reach a context that is already gone.
    for (auto*& obj : kept) {
        obj = SEC_PKI_objNew(ctx);
        ASSERT_NE(obj, nullptr);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            SEC_PKI_CTX_S* shared = kept[t]->pstCtx;
            for (int i = 0; i < kRounds; ++i) {
                SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(shared);
                // The conditions stop at the first failure, so a null object is never passed on.
                // With i from 0 to 199 the flags run from 1 to 200, inside the valid range and
                // never zero.
                if (obj == nullptr || SEC_PKI_objSyncWithContext(obj, 0x1F) != 0 ||
                    SEC_PKI_objSetVerifyParam(obj, static_cast<uint32_t>(1 + (i % 1023))) != 0 ||
                    SEC_PKI_objSyncWithContext(kept[t], SEC_PKI_SYNC_VERIFY_PARAM) != 0) {
                    ++failures;
                }
                SEC_PKI_objFree(obj);
                uint32_t flags = 0;
                // The bit runs from 0x001 to 0x200. No thread clears the context's flags, so the
                // getter must find some set, however the threads interleave.
                if (SEC_PKI_ctxSetVerifyParam(shared, 1U << (i % 10)) != 0 ||
                    SEC_PKI_ctxGetVerifyParam(shared, &flags) != 0) {
                    ++failures;
                }
            }
            // Gives up the error ring this thread owns before the thread ends.
            SEC_PKI_thread_cleanup();
        });
    }
    // The application lets go of the context while the threads work.
    SEC_PKI_ctxFree(ctx);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Of the 1 + 8 references at the start the application's is gone, and the temporary objects
    // have returned theirs. A lost update among the 1600 creations and frees would leave a number
    // other than 8.
    EXPECT_EQ(kept[0]->pstCtx->iRefCount, kThreads);
    for (auto* obj : kept) {
        SEC_PKI_objFree(obj);  // the last one frees the context
    }
}

// In a fresh process: the registration happens once per process, and other tests change the registry.
TEST(PkiLibrary, InitRegistersTheErrorTexts) {
    // With this style the statement runs in a newly started copy of the test program, so the child
    // sees the registry before anything has been registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order of the steps matters: the text is unknown before initialisation, known after two
    // calls, and still there after the library is shut down. The child exits with 0 if all four
    // results hold.
    EXPECT_EXIT(
        {
            bool before = std::strcmp(SEC_PKI_get_error_string(3001), "Unknown") == 0;
            bool init = SEC_PKI_libraryInit() == 0 && SEC_PKI_libraryInit() == 0;
            bool texts = std::strcmp(SEC_PKI_get_error_string(3001), "Invalid arguments") == 0;
            SEC_PKI_libraryFini();
            bool kept = std::strcmp(SEC_PKI_get_error_string(2008), "Verify depth not set") == 0;
            std::exit(before && init && texts && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
