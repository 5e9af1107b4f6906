// PKI library start-up, the multithread switch, the lock model, contexts and objects with their names and
// options. A context lives until its last reference (its own or an object's) goes; everything it owns is released
// then, each store under its lock.
#include <atomic>
#include <cstring>

#include "pki_internal.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_pki_ctx.h"
#include "sec_pki_error.h"
#include "sec_pki_local.h"
#include "sec_pki_preshared.h"

namespace {

// Function codes for SEC_PKI_push_error, which shifts them into the upper 16 bits of an error
// value; each therefore has to stay below 65536.
enum : uint32_t {
    kFuncCtx = 11,
    kFuncObj = 12,
    // Used when building an object's parts or copying them from the context fails. A null context
    // or a failed allocation of the object record is reported under kFuncObj instead.
    kFuncObjSetUp = 203,
    kFuncSync = 158,
    kFuncCtxSetOptions = 293,
    kFuncCtxGetOptions = 294,
    kFuncObjSetOptions = 295,
    kFuncObjGetOptions = 296,
};

constexpr uint32_t kMaxName = 256;
constexpr int32_t kPeerCacheSize = 10;
// Bits 0 to 4, the flags SEC_PKI_objSyncWithContext accepts. A flag on a higher bit is refused
// until this mask grows with it.
constexpr uint32_t kSyncAll = 0x1F;

// Goes from 0 to 1 once and nothing here sets it back, so the lock functions cannot fall back to
// doing nothing while real locks exist.
std::atomic<int> g_iMultiThread{0};
std::atomic<int> g_iPKIInitCount{0};

// __LINE__ expands here, so each entry line carries this helper's position and only the function
// argument tells the callers apart.
void entryLine(const char* function) { SEC_log(SEC_LOG_TRC, __FILE__, __LINE__, "%s:Entry", function); }

// Sets a name (1..256 bytes) on a holder; pushes under code.
int32_t setName(uint8_t** name, uint32_t* nameLength, const uint8_t* bytes, uint32_t length, uint32_t code) {
    // Tested before the old name is touched, so a refused call leaves it in place. A length of 256
    // passes, 257 does not.
    if (bytes == nullptr || length == 0 || length > kMaxName) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // Pointer and length are reset together right after the release. If the allocation below
    // fails, the holder then has no name rather than a pointer to freed memory.
    tamsec_free(*name);
    *name = nullptr;
    *nameLength = 0;
    uint8_t* copy = nullptr;
    if (tamsec_malloc(reinterpret_cast<void**>(&copy), length) != 0 || copy == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    std::memcpy(copy, bytes, length);
    *name = copy;
    *nameLength = length;
    return 0;
}

// Copies the raw name bytes without adding a terminator; the caller has to rely on *length for
// where the name ends.
int32_t getName(const uint8_t* name, uint32_t nameLength, uint8_t* buffer, uint32_t bufferLength, uint32_t* length,
                uint32_t code) {
    if (buffer == nullptr || bufferLength == 0 || length == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    *length = nameLength;
    if (name == nullptr || nameLength == 0) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_NAME_NOT_SET);
        return -1;
    }
    // *length already holds the needed size here: a 12-byte name with an 8-byte buffer fails with
    // *length at 12, and a second call with 12 bytes succeeds.
    if (bufferLength < nameLength) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(buffer, name, nameLength);
    return 0;
}

// Releases everything a context owns and the record itself; the caller holds the last reference.
void destroyContext(SEC_PKI_CTX_S* ctx) {
    tamsec_free(ctx->pcName);
    ctx->pcName = nullptr;
    {
        // Each guard sits in its own block so that it unlocks before the lock table is destroyed
        // below. A guard still alive at that point would unlock through a freed record.
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PEER_CACHE, SEC_PKI_LOCK_WRITE);
        movra_pki::freePeerCache(&ctx->pstPeerCache);
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_WRITE);
        movra_pki::freePreSharedStore(ctx->pstPreSharedStore);
        ctx->pstPreSharedStore = nullptr;
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
        SEC_PKI_freeLocalStore(ctx->pstLocalStore);
        ctx->pstLocalStore = nullptr;
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_WRITE);
        movra_pki::freeTrustStore(ctx->pstStore);
        ctx->pstStore = nullptr;
    }
    // The locks go after the stores they guard and before the record, because the lock table is a
    // member of the context.
    SEC_PKI_lock_free(ctx->apvLocks, SEC_PKI_LOCK_COUNT);
    tamsec_free(ctx);
}

// Releases what an object owns except its context reference.
void releaseObjectParts(SEC_PKI_OBJ_S* obj) {
    // The object's parts are released under its context's locks, so this has to run while the
    // object still holds its reference. When SEC_PKI_objNew fails early the context is still null,
    // and CtxLock then reports success without locking.
    SEC_PKI_CTX_S* ctx = obj->pstCtx;
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_WRITE);
        movra_pki::freePreSharedStore(obj->pstPreSharedStore);
        obj->pstPreSharedStore = nullptr;
    }
    tamsec_free(obj->pcName);
    obj->pcName = nullptr;
    movra_pki::freeCertInUse(&obj->pstPeerCertInUse);
    movra_pki::freeCertInUse(&obj->pstLocalCertInUse);
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
        SEC_PKI_freeLocalStore(obj->pstLocalStore);
        obj->pstLocalStore = nullptr;
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_CRL, SEC_PKI_LOCK_WRITE);
        movra_pki::freeCrlList(&obj->pstInbandCrlList);
    }
}

// Steps 6 to 9 of the object set-up, under the context lock held by the caller. 0, or -1 after pushing.
int32_t takeSnapshot(SEC_PKI_OBJ_S* obj, SEC_PKI_CTX_S* ctx) {
    {
        // Lock order is the context lock first, held by the caller, then one store lock at a time.
        // Code that asked for SEC_PKI_LOCK_CTX while holding a store lock could deadlock against
        // this.
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_WRITE);
        if (!lock.ok() || movra_pki::copyPreSharedStore(obj->pstPreSharedStore, ctx->pstPreSharedStore) != 0) {
            SEC_PKI_push_error(kFuncObjSetUp, SEC_PKI_ERR_COPY_PRESHARED_LIST);
            return -1;
        }
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
        if (!lock.ok() || SEC_PKI_copyLocalStore(&obj->pstLocalStore, ctx->pstLocalStore) != 0) {
            SEC_PKI_push_error(kFuncObjSetUp, SEC_PKI_ERR_COPY_LOCAL_STORE);
            return -1;
        }
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_VERIFY_PARAM, SEC_PKI_LOCK_READ);
        if (!lock.ok()) {
            return -1;
        }
        SEC_PKI_copyVerifyParam(&obj->stVerifyParam, &ctx->stVerifyParam);
    }
    movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_OPTIONS, SEC_PKI_LOCK_READ);
    if (!lock.ok()) {
        return -1;
    }
    // The object gets its own copy, so a later SEC_PKI_ctxSetOptions changes the context's value
    // and leaves this one as it is.
    obj->iOptions = ctx->iOptions;
    return 0;
}

}  // namespace

namespace movra_pki {

// The acquire load pairs with the release store in SEC_PKI_enable_multithread_int: a thread that
// sees 1 also sees the lock set-up done before it.
bool multithreaded() { return g_iMultiThread.load(std::memory_order_acquire) == 1; }

// False means the calling thread has no error ring and none could be made. Public functions then
// stop at once, since they would have nowhere to record a reason.
bool clearRing() { return SEC_PKI_clear_error() == 0; }

namespace {

// The context this thread has marked through ValidationMark, null when there is none. Being
// thread-local, a mark has no effect on other threads.
thread_local SEC_PKI_CTX_S* t_validating = nullptr;

}  // namespace

void* noCrl() {
    // Only the address matters: it is the same on every call, never null and never equal to a heap
    // block. It must not be freed.
    static int marker = 0;
    return &marker;
}

// Keeps the earlier mark so that marks can nest: marking A and then B makes B current, and the end
// of B's mark brings A back.
ValidationMark::ValidationMark(SEC_PKI_CTX_S* ctx) : previous_(t_validating) { t_validating = ctx; }

ValidationMark::~ValidationMark() { t_validating = previous_; }

CtxLock::CtxLock(SEC_PKI_CTX_S* ctx, uint32_t index, uint32_t mode) : ctx_(ctx), index_(index) {
    // Covers read and write requests alike. A nested call made during validation gets an error
    // instead of waiting on the lock; other contexts and other lock indexes are handled as usual.
    if (ctx != nullptr && ctx == t_validating &&
        (index == SEC_PKI_LOCK_TRUST_CA || index == SEC_PKI_LOCK_CROSS_CA || index == SEC_PKI_LOCK_CRL)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "SEC_PKI_lock:the context is validating a chain on this thread; call refused");
        return;
    }
    // With a null context ok_ is true and held_ false, so the destructor has nothing to release.
    // With a real context both follow the result of the lock call.
    held_ = ctx != nullptr && SEC_PKI_lock_handler(ctx->apvLocks, SEC_PKI_LOCK_COUNT, mode, index) == 0;
    ok_ = ctx == nullptr || held_;
}

CtxLock::~CtxLock() {
    if (held_) {
        SEC_PKI_lock_handler(ctx_->apvLocks, SEC_PKI_LOCK_COUNT, SEC_PKI_LOCK_RELEASE, index_);
    }
}

}  // namespace movra_pki

extern "C" {

int32_t SEC_PKI_libraryInit(void) {
    if (tamsec_create_atomic_glbInitLock() != 0 || tamsec_acquire_glbInitLock() != 0) {
        return -1;
    }
    SEC_PKI_libraryInit_int();
    tamsec_release_glbInitLock();
    return 0;
}

int32_t SEC_PKI_libraryInit_int(void) {
    // The test and the store are separate steps, so SEC_PKI_libraryInit wraps them in the global
    // init lock; without it two threads could both see 0 and register twice.
    if (g_iPKIInitCount.load() == 0) {
        TAMSEC_register_error_string_func(
            "PKI", 1000, 9999, [](uint32_t code, uint32_t /*argument*/) { return SEC_PKI_get_error_string_int(code); });
        g_iPKIInitCount.store(1);
    }
    return 0;
}

void SEC_PKI_libraryFini(void) {}

void SEC_PKI_libraryFini_int(void) {}

int32_t SEC_PKI_enable_multithread(void) {
    if (tamsec_create_atomic_glbInitLock() != 0 || tamsec_acquire_glbInitLock() != 0) {
        return -1;
    }
    int32_t result = SEC_PKI_enable_multithread_int();
    tamsec_release_glbInitLock();
    return result;
}

int32_t SEC_PKI_enable_multithread_int(void) {
    if (g_iMultiThread.load() != 0) {
        return 0;
    }
    if (TAMSEC_enable_multithread() != 0) {
        return -1;
    }
    // If the log lock cannot be set up, the crypto library's multithread support is taken down
    // again, so a failed call leaves the switch at 0 and can be repeated.
    if (SEC_initLogLock_int() != 0) {
        TAMSEC_free_multithread();
        return -1;
    }
    // Set last, because from here on SEC_PKI_lock_create makes real locks that need the set-up
    // above.
    g_iMultiThread.store(1, std::memory_order_release);
    return 0;
}

void SEC_PKI_free_multithread(void) {}

void SEC_PKI_free_multithread_int(void) {}

int32_t SEC_PKI_lock_create(TAMSEC_RWLOCK_HANDLE* locks, uint32_t count) {
    // Leaves the table as it is, so its entries have to be null beforehand: SEC_PKI_lock_handler
    // reads a null entry as a context that has no locks.
    if (!movra_pki::multithreaded()) {
        return 0;
    }
    if (locks == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (tamsec_rwlock_create(&locks[i]) != 0 || locks[i] == nullptr) {
            // Undoes a partial table: a failure at i = 2 destroys locks 0 and 1 and clears all
            // three entries.
            for (uint32_t j = 0; j < i; ++j) {
                tamsec_rwlock_destroy(locks[j]);
                locks[j] = nullptr;
            }
            locks[i] = nullptr;
            return -1;
        }
    }
    return 0;
}

void SEC_PKI_lock_free(TAMSEC_RWLOCK_HANDLE* locks, uint32_t count) {
    if (!movra_pki::multithreaded() || locks == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (locks[i] != nullptr) {
            tamsec_rwlock_destroy(locks[i]);
            locks[i] = nullptr;
        }
    }
}

int32_t SEC_PKI_lock_handler(TAMSEC_RWLOCK_HANDLE* locks, uint32_t count, uint32_t mode, uint32_t index) {
    if (!movra_pki::multithreaded()) {
        return 0;
    }
    if (locks == nullptr || index >= count) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "lock index %u outside the lock table of %u in PKI", index, count);
        return -1;
    }
    if (locks[index] == nullptr) {
        return 0;  // A context made before multithreading was enabled has no locks.
    }
    switch (mode) {
        case SEC_PKI_LOCK_READ:
            if (tamsec_rwlock_rdlock(locks[index]) != 0) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "read lock acquire failed in PKI");
                return -1;
            }
            return 0;
        case SEC_PKI_LOCK_WRITE:
            if (tamsec_rwlock_wrlock(locks[index]) != 0) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "write lock acquire failed in PKI");
                return -1;
            }
            return 0;
        case SEC_PKI_LOCK_RELEASE:
            if (tamsec_rwlock_unlock(locks[index]) != 0) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "lock release failed in PKI");
                return -1;
            }
            return 0;
        default:
            return 0;
    }
}

SEC_PKI_CTX_S* SEC_PKI_ctxNew(void) {
    entryLine("SEC_PKI_ctxNew");
    if (!movra_pki::clearRing()) {
        return nullptr;
    }
    SEC_PKI_CTX_S* ctx = nullptr;
    // The code below counts on every field starting at zero, since destroyContext may run before
    // the later stores have been assigned.
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&ctx), sizeof(*ctx)) != 0 || ctx == nullptr) {
        SEC_PKI_push_error(kFuncCtx, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    if (SEC_PKI_lock_create(ctx->apvLocks, SEC_PKI_LOCK_COUNT) != 0) {
        SEC_PKI_push_error(kFuncCtx, SEC_PKI_ERR_CREATE_LOCK);
        tamsec_free(ctx);
        return nullptr;
    }
    // This is the caller's reference. The failure paths below call destroyContext directly without
    // counting down, because nobody else knows the record yet.
    ctx->iRefCount = 1;
    ctx->pstLocalStore = SEC_PKI_createLocalStore();
    if (ctx->pstLocalStore == nullptr) {
        SEC_PKI_push_error(kFuncCtx, SEC_PKI_ERR_CREATE_LOCAL_STORE);
        destroyContext(ctx);
        return nullptr;
    }
    ctx->pstPreSharedStore = movra_pki::createPreSharedStore();
    if (ctx->pstPreSharedStore == nullptr) {
        SEC_PKI_push_error(kFuncCtx, SEC_PKI_ERR_MALLOC_FAILS);
        destroyContext(ctx);
        return nullptr;
    }
    ctx->pstStore = movra_pki::createTrustStore();
    if (ctx->pstStore == nullptr) {
        destroyContext(ctx);
        return nullptr;
    }
    ctx->stVerifyParam.iDepth = -1;
    ctx->iPeerCacheSize = kPeerCacheSize;
    return ctx;
}

void SEC_PKI_ctxFree(SEC_PKI_CTX_S* context) {
    if (context == nullptr) {
        SEC_log(SEC_LOG_TRC, __FILE__, __LINE__, "SEC_PKI_ctxFree:null context");
        return;
    }
    // Works on this function's own copy of the pointer, so the caller's variable is not cleared.
    SEC_PKI_freeContextattribute(&context);
}

void SEC_PKI_freeContextattribute(SEC_PKI_CTX_S** holder) {
    if (holder == nullptr || *holder == nullptr) {
        return;
    }
    SEC_PKI_CTX_S* ctx = *holder;
    bool last = false;
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_CTX, SEC_PKI_LOCK_WRITE);
        if (!lock.ok()) {
            // Without the lock the count cannot be changed safely: the reference is kept (leaked), never
            // freed under another holder.
            return;
        }
        // A new context counts 1 and one object makes it 2. SEC_PKI_ctxFree then brings it to 1
        // and the context lives on; freeing the object brings it to 0 and destroys it.
        last = --ctx->iRefCount <= 0;
    }
    *holder = nullptr;
    // Runs after the guard's block has closed, because destroyContext destroys the very lock that
    // guard holds.
    if (last) {
        destroyContext(ctx);
    }
}

int32_t SEC_PKI_ctxSetName(SEC_PKI_CTX_S* context, const uint8_t* name, uint32_t length) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr) {
        SEC_PKI_push_error(kFuncCtx, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return setName(&context->pcName, &context->uiNameLen, name, length, kFuncCtx);
}

int32_t SEC_PKI_ctxGetName(const SEC_PKI_CTX_S* context, uint8_t* buffer, uint32_t bufferLength, uint32_t* length) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr) {
        SEC_PKI_push_error(kFuncCtx, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return getName(context->pcName, context->uiNameLen, buffer, bufferLength, length, kFuncCtx);
}

int32_t SEC_PKI_ctxSetOptions(SEC_PKI_CTX_S* context, int32_t options) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr) {
        SEC_PKI_push_error(kFuncCtxSetOptions, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(context, SEC_PKI_LOCK_OPTIONS, SEC_PKI_LOCK_WRITE);
    // A failed or refused lock returns -1 without pushing a reason; the lock code writes the cause
    // to the log.
    if (!lock.ok()) {
        return -1;
    }
    context->iOptions = options;
    return 0;
}

int32_t SEC_PKI_ctxGetOptions(SEC_PKI_CTX_S* context, int32_t* options) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (context == nullptr || options == nullptr) {
        SEC_PKI_push_error(kFuncCtxGetOptions, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(context, SEC_PKI_LOCK_OPTIONS, SEC_PKI_LOCK_READ);
    if (!lock.ok()) {
        return -1;
    }
    *options = context->iOptions;
    return 0;
}

SEC_PKI_OBJ_S* SEC_PKI_objNew(SEC_PKI_CTX_S* context) {
    entryLine("SEC_PKI_objNew");
    if (!movra_pki::clearRing()) {
        return nullptr;
    }
    if (context == nullptr) {
        SEC_PKI_push_error(kFuncObj, SEC_PKI_ERR_INVALID_ARGS);
        return nullptr;
    }
    SEC_PKI_OBJ_S* obj = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&obj), sizeof(*obj)) != 0 || obj == nullptr) {
        SEC_PKI_push_error(kFuncObj, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    obj->iVerifyResult = -1;
    obj->pstLocalStore = SEC_PKI_createLocalStore();
    // Each part is created only if the one before it exists, so the single null test on the last
    // part below covers all three.
    obj->pstInbandCrlList = obj->pstLocalStore != nullptr ? SEC_LIST_new(sizeof(void*)) : nullptr;
    obj->pstPreSharedStore = obj->pstInbandCrlList != nullptr ? movra_pki::createPreSharedStore() : nullptr;
    if (obj->pstPreSharedStore == nullptr) {
        // Tells the cases apart by the list: if it exists, the pre-shared store failed. Otherwise
        // the local store or the list itself did, and both are reported as a local store failure.
        SEC_PKI_push_error(kFuncObjSetUp, obj->pstInbandCrlList != nullptr ? SEC_PKI_ERR_MALLOC_FAILS
                                                                           : SEC_PKI_ERR_CREATE_LOCAL_STORE);
        releaseObjectParts(obj);
        tamsec_free(obj);
        return nullptr;
    }
    int32_t result = -1;
    {
        movra_pki::CtxLock lock(context, SEC_PKI_LOCK_CTX, SEC_PKI_LOCK_WRITE);
        if (lock.ok()) {
            // The count and the object's pointer change together under the lock, so the clean-up
            // below gives back a reference exactly when one was taken.
            ++context->iRefCount;
            obj->pstCtx = context;
            result = takeSnapshot(obj, context);
        }
    }
    // Clean-up waits until the context lock is released, since SEC_PKI_freeContextattribute asks
    // for that same lock. If the lock was never obtained, pstCtx is still null and that call does
    // nothing.
    if (result != 0) {
        releaseObjectParts(obj);
        SEC_PKI_freeContextattribute(&obj->pstCtx);
        tamsec_free(obj);
        return nullptr;
    }
    obj->iAppVerifyResult = 1;
    return obj;
}

int32_t SEC_PKI_objSyncWithContext(SEC_PKI_OBJ_S* object, uint32_t flags) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    // At least one known flag is required: 0 and 0x20 are refused, 0x1F asks for everything.
    if (object == nullptr || flags == 0 || (flags & ~kSyncAll) != 0 || object->pstCtx == nullptr) {
        SEC_PKI_push_error(kFuncSync, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    SEC_PKI_CTX_S* ctx = object->pstCtx;
    // The parts are synchronised one after another, not as a unit: if the pre-shared step fails, a
    // local store already synchronised stays that way.
    if ((flags & (SEC_PKI_SYNC_DFLT_LOCAL_CERT | SEC_PKI_SYNC_LOCAL_CERT_LIST)) != 0) {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
        if (!lock.ok() || SEC_PKI_sync_local_store(object, flags) != 0) {
            return -1;
        }
    }
    if ((flags & (SEC_PKI_SYNC_DFLT_PRESHARED_CERT | SEC_PKI_SYNC_PRESHARED_CERT_LIST)) != 0) {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_WRITE);
        if (!lock.ok() || SEC_PKI_sync_pre_shared_store(object, flags) != 0) {
            return -1;
        }
    }
    if ((flags & SEC_PKI_SYNC_VERIFY_PARAM) != 0) {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_VERIFY_PARAM, SEC_PKI_LOCK_READ);
        if (!lock.ok()) {
            return -1;
        }
        SEC_PKI_copyVerifyParam(&object->stVerifyParam, &ctx->stVerifyParam);
    }
    return 0;
}

void SEC_PKI_objFree(SEC_PKI_OBJ_S* object) {
    if (object == nullptr) {
        return;
    }
    // The parts go first because their release uses the context's locks; dropping the reference
    // may destroy the context and those locks with it.
    releaseObjectParts(object);
    SEC_PKI_freeContextattribute(&object->pstCtx);
    tamsec_free(object);
}

int32_t SEC_PKI_objSetName(SEC_PKI_OBJ_S* object, const uint8_t* name, uint32_t length) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr) {
        SEC_PKI_push_error(kFuncObj, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return setName(&object->pcName, &object->uiNameLen, name, length, kFuncObj);
}

int32_t SEC_PKI_objGetName(const SEC_PKI_OBJ_S* object, uint8_t* buffer, uint32_t bufferLength, uint32_t* length) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr) {
        SEC_PKI_push_error(kFuncObj, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return getName(object->pcName, object->uiNameLen, buffer, bufferLength, length, kFuncObj);
}

int32_t SEC_PKI_objSetOptions(SEC_PKI_OBJ_S* object, int32_t options) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr) {
        SEC_PKI_push_error(kFuncObjSetOptions, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // No lock is taken here, so threads that share one object have to coordinate their calls
    // themselves.
    object->iOptions = options;
    return 0;
}

int32_t SEC_PKI_objGetOptions(const SEC_PKI_OBJ_S* object, int32_t* options) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (object == nullptr || options == nullptr) {
        SEC_PKI_push_error(kFuncObjGetOptions, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    *options = object->iOptions;
    return 0;
}

}  // extern "C"
