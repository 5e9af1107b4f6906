// The generic DRBG context: initialisation, instantiate, reseed and generate with their limits and status rules,
// the entropy source's and the output's continuous tests, and the health check.
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "drbg_internal.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_sys.h"

using namespace tamsec_drbg;

namespace {

// Drives a random generator through its life: init chooses a mechanism, callbacks are attached,
// instantiate seeds it, generate produces bytes and reseeds when due, and uninstantiate wipes it.
// The mechanisms are reached only through function pointers in the context, while limits, status
// and counters are handled here. Work that changes the seed first sets the error status and
// restores the ready one only on success, so a half-finished step cannot be used. The rand
// functions wrap all this around one process-wide context, this one, behind an optional lock.
TAMSEC_CRYPT_DRBG_S g_defaultDrbg;
// The process that instantiated the default context. A forked child holds a copy of its state and would draw the
// parent's bytes: it reseeds first, with fresh entropy from the operating system as additional input, so that even an
// entropy callback that repeats itself cannot make the two agree.
std::atomic<pid_t> g_defaultPid{0};

// Returns 0 when nothing needs doing or the reseed worked. rand_bytes calls it before each
// request, with the default context's lock held if there is one.
uint32_t reseedAfterFork(TAMSEC_CRYPT_DRBG_S* ctx) {
    const pid_t pid = getpid();
    const pid_t instantiated = g_defaultPid.load();
    // A stored 0 means the default context was never set up. A context that is not ready is left
    // to generate, which has its own rules for each status.
    if (instantiated == pid || instantiated == 0 || ctx->iStatus != TAMSEC_DRBG_STATUS_READY) {
        return 0;
    }
    uint8_t fresh[32];
    size_t done = 0;
    while (done < sizeof(fresh)) {
        const ssize_t n = getrandom(fresh + done, sizeof(fresh) - done, 0);
        // A signal that interrupts the call is not an error: n is -1, nothing is added to done,
        // and the loop asks again. It may also return fewer bytes than asked for, which is why the
        // loop counts them.
        if (n < 0 && errno != EINTR) {
            return TAMSEC_DRBG_ERR_RESEED_ENTROPY;
        }
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    // The additional input is cut to what the mechanism accepts, since reseed refuses a longer
    // one.
    const size_t adinLen = ctx->maxAdin != 0 && ctx->maxAdin < sizeof(fresh) ? ctx->maxAdin : sizeof(fresh);
    const uint32_t rc = CRYPT_drbg_reseed(ctx, fresh, adinLen, 0);
    tamsec_cleanseData(fresh, sizeof(fresh));
    // The new process is recorded only after success. If getrandom failed, the context is still
    // ready under the old process id, and the next request tries again.
    if (rc == 0) {
        g_defaultPid = pid;
    }
    return rc;
}
// When nonzero, makes the continuous output test fail for every context that is not in test mode.
int g_drbg_stick = 0;

bool testMode(const TAMSEC_CRYPT_DRBG_S* ctx) { return (ctx->uiFlags & TAMSEC_DRBG_FLAG_TEST) != 0; }

// With this flag the reseed counter is left alone: instantiate and reseed do not set it to 1, and
// generate neither compares nor raises it.
bool customReseed(const TAMSEC_CRYPT_DRBG_S* ctx) { return (ctx->uiIFlags & TAMSEC_DRBG_IFLAG_CUSTOM_RESEED) != 0; }

// Like logError, with the error code added; a null context counts as not quiet.
void logCode(const TAMSEC_CRYPT_DRBG_S* ctx, const char* text, uint32_t code) {
    if (ctx == nullptr || (ctx->uiIFlags & TAMSEC_DRBG_IFLAG_QUIET) == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s 0x%08X", text, code);
    }
}

// Entropy delivered by the source: the whole buffer as handed over, and the part used after the comparison block.
struct Entropy {
    uint8_t* buffer = nullptr;
    size_t bufferLength = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

// Gets entropy (bits, lengths) with the continuous test over the source's blocks; length 0 on failure.
Entropy getEntropy(TAMSEC_CRYPT_DRBG_S* ctx, int bits, size_t minLen, size_t maxLen) {
    Entropy e;
    if (ctx->pfGetEntropy == nullptr) {
        return e;
    }
    if (testMode(ctx)) {
        // Test mode takes the source's bytes exactly as delivered, with no extra block and no
        // comparison, so that fixed test vectors can be used.
        e.bufferLength = ctx->pfGetEntropy(ctx, &e.buffer, bits, minLen, maxLen);
        e.data = e.buffer;
        e.length = e.buffer != nullptr ? e.bufferLength : 0;
        return e;
    }
    size_t b = ctx->entropyBlockLen;
    // The test compares neighbouring blocks. Size 0 would make it meaningless and stop the loop
    // below from advancing, and single bytes repeat by chance too often.
    if (b <= 1) {
        logError(ctx, "TAMSEC_CRYPT_get_entropy: Entropy block length is 0 or 1");
        return e;
    }
    // One block more than needed is requested, because the first is used only for comparison.
    e.bufferLength = ctx->pfGetEntropy(ctx, &e.buffer, bits + static_cast<int>(8 * b), minLen + b, maxLen + b);
    if (e.buffer == nullptr || e.bufferLength < minLen + b || e.bufferLength % b != 0) {
        // On failure the buffer stays set while data remains null. Callers see the missing data as
        // an error and can still hand the buffer back to the source.
        return e;
    }
    // Every neighbouring pair is compared. With b = 16 and 48 bytes, that is block 0 with 1 and
    // block 1 with 2; bytes 16 to 47 are then used as entropy.
    for (size_t off = 0; off + 2 * b <= e.bufferLength; off += b) {
        if (std::memcmp(e.buffer + off, e.buffer + off + b, b) == 0) {
            logError(ctx, "TAMSEC_CRYPT_get_entropy: Continuous PRNG test failure");
            return e;
        }
    }
    e.data = e.buffer + b;
    e.length = e.bufferLength - b;
    // The surplus comes from whole-block delivery. For a seed of exactly 40 bytes and b = 16 the
    // minimum is 56, which is no multiple of 16; a source that returns 64 leaves 48, cut here to
    // 40.
    if (e.length > maxLen) {
        e.length = maxLen;
    }
    return e;
}

// The source gets its buffer back from the start and at full length, comparison block included,
// not just the part that was used.
void cleanupEntropy(TAMSEC_CRYPT_DRBG_S* ctx, const Entropy& e) {
    if (e.buffer != nullptr && ctx->pfCleanupEntropy != nullptr) {
        ctx->pfCleanupEntropy(ctx, e.buffer, e.bufferLength);
    }
}

// Takes and releases the default context's lock when it exists; failures are logged and the call goes on.
class RandLock {
public:
    explicit RandLock(bool write) {
        // Without the lock set up, the object does nothing, and callers must themselves keep
        // threads off the default context.
        if (g_iRandLockFlag == 0 || g_RandLock == nullptr) {
            return;
        }
        int rc = write ? tamsec_rwlock_wrlock(g_RandLock) : tamsec_rwlock_rdlock(g_RandLock);
        if (rc != 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s",
                    write ? "Write lock acquire failed in DRBG" : "Read lock acquire failed in DRBG");
            return;
        }
        // Set only after the lock was really taken, so the destructor never releases one this
        // object does not hold.
        lock_ = g_RandLock;
    }
    ~RandLock() {
        if (lock_ != nullptr && tamsec_rwlock_unlock(lock_) != 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", "Lock release failed in DRBG");
        }
    }
    RandLock(const RandLock&) = delete;
    RandLock& operator=(const RandLock&) = delete;

private:
    TAMSEC_RWLOCK_HANDLE lock_ = nullptr;
};

}  // namespace

namespace tamsec_drbg {

TAMSEC_RWLOCK_HANDLE g_RandLock = nullptr;
int g_iRandLockFlag = 0;

// ctx may be null, as it is when a setter rejects a null context; the message is then logged.
void logError(const TAMSEC_CRYPT_DRBG_S* ctx, const char* text) {
    if (ctx == nullptr || (ctx->uiIFlags & TAMSEC_DRBG_IFLAG_QUIET) == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", text);
    }
}

bool checkBlock(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* block) {
    return TAMSEC_CRYPT_drbg_cprng_test(ctx, block) == 1;
}

bool setDigestLimits(TAMSEC_CRYPT_DRBG_S* ctx, uint32_t outputLength) {
    ctx->blockLength = outputLength;
    if (ctx->blockLength == 0 || ctx->blockLength > 64) {
        return false;
    }
    // A 20-byte digest gives 128 bits of strength, 28 bytes give 192, and 32 or more give 256. The
    // minimum entropy follows as 16, 24 or 32 bytes, and the minimum nonce is half of that.
    ctx->iStrength = ctx->blockLength >= 32 ? 256 : (ctx->blockLength == 20 ? 128 : 192);
    ctx->minEntropy = static_cast<size_t>(ctx->iStrength / 8);
    ctx->maxEntropy = TAMSEC_DRBG_MAX_LENGTH;
    ctx->minNonce = ctx->minEntropy / 2;
    ctx->maxNonce = TAMSEC_DRBG_MAX_LENGTH;
    ctx->maxPers = TAMSEC_DRBG_MAX_LENGTH;
    ctx->maxAdin = TAMSEC_DRBG_MAX_LENGTH;
    ctx->maxRequest = TAMSEC_DRBG_MAX_REQUEST;
    ctx->uiReseedInterval = TAMSEC_DRBG_DEFAULT_RESEED_INTERVAL;
    return true;
}

}  // namespace tamsec_drbg

extern "C" {

// Type 0 only allocates and leaves the set-up to a later init. For any other type a failed init
// frees the memory, so a returned context is ready for its callbacks.
TAMSEC_CRYPT_DRBG_S* TAMSEC_CRYPT_drbg_new(int32_t type, uint32_t flags) {
    void* mem = nullptr;
    if (tamsec_malloc(&mem, sizeof(TAMSEC_CRYPT_DRBG_S)) != 0 || mem == nullptr) {
        return nullptr;
    }
    auto* ctx = static_cast<TAMSEC_CRYPT_DRBG_S*>(mem);
    if (type != 0 && TAMSEC_CRYPT_drbg_init(ctx, type, flags) != 0) {
        tamsec_free(ctx);
        return nullptr;
    }
    return ctx;
}

uint32_t TAMSEC_CRYPT_drbg_init(TAMSEC_CRYPT_DRBG_S* ctx, int32_t type, uint32_t flags) {
    if (ctx == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsec_cleanseData(ctx, sizeof(*ctx));
    // The rest of the code counts on these zeros: no comparison block yet, no first error, and the
    // one status in which callbacks and instantiate are accepted. Callbacks attached earlier are
    // lost as well.
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->iType = type;
    ctx->uiFlags = flags;
    ctx->iHealthCheckInterval = TAMSEC_DRBG_DEFAULT_CHECK_INTERVAL;
    // Each mechanism answers -2 for a type it does not know, so the three are tried in turn. A 0
    // means the type was recognised but its set-up failed, and ends the search.
    int rv = hashInit(ctx);
    if (rv == -2) {
        rv = ctrInit(ctx);
    }
    if (rv == -2) {
        rv = hmacInit(ctx);
    }
    if (rv == -2) {
        logError(ctx, "TAMSEC_CRYPT_drbg_init: Unsupported DRBG type");
        return TAMSEC_DRBG_ERR_UNSUPPORTED;
    }
    if (rv <= 0) {
        logError(ctx, "TAMSEC_CRYPT_drbg_init: Error during DRBG initialisation");
        return TAMSEC_DRBG_ERR_INIT;
    }
    // A failed check also leaves the context in the error status. Test mode skips it, so setting
    // up a test context does not start another self-test.
    if (!testMode(ctx) && TAMSEC_CRYPT_drbg_health_check(ctx) != 0) {
        logError(ctx, "TAMSEC_CRYPT_drbg_init: Health Check Failure");
        return TAMSEC_DRBG_ERR_HEALTH_CHECK;
    }
    return 0;
}

uint32_t TAMSEC_CRYPT_drbg_set_callbacks(TAMSEC_CRYPT_DRBG_S* ctx, TAMSEC_CRYPT_GET_ENTROPY_CB getEntropy,
                                         TAMSEC_CRYPT_CLEANUP_ENTROPY_CB cleanupEntropy, size_t entropyBlockLen,
                                         TAMSEC_CRYPT_GET_ENTROPY_CB getNonce,
                                         TAMSEC_CRYPT_CLEANUP_ENTROPY_CB cleanupNonce) {
    // Both sources are required, even for a mechanism that uses no nonce, while the clean-up
    // callbacks may be null. A block length of 0 or 1 passes here, but getEntropy refuses it
    // outside test mode.
    if (ctx == nullptr || getEntropy == nullptr || getNonce == nullptr || entropyBlockLen > 65536) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Sources can be set only between init and instantiate, so a seeded context never changes its
    // source.
    if (ctx->iStatus != TAMSEC_DRBG_STATUS_UNINITIALISED) {
        return 1;
    }
    ctx->pfGetEntropy = getEntropy;
    ctx->pfCleanupEntropy = cleanupEntropy;
    ctx->entropyBlockLen = entropyBlockLen;
    ctx->pfGetNonce = getNonce;
    ctx->pfCleanupNonce = cleanupNonce;
    return 0;
}

uint32_t TAMSEC_CRYPT_drbg_set_rand_callbacks(TAMSEC_CRYPT_DRBG_S* ctx, TAMSEC_CRYPT_GET_ADIN_CB getAdin,
                                              TAMSEC_CRYPT_CLEANUP_ADIN_CB cleanupAdin, TAMSEC_CRYPT_RAND_SEED_CB seed,
                                              TAMSEC_CRYPT_RAND_ADD_CB add) {
    if (ctx == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The same window as for the entropy callbacks. Each of these four may be null, and the rand
    // functions check before they call one.
    if (ctx->iStatus != TAMSEC_DRBG_STATUS_UNINITIALISED) {
        return 1;
    }
    ctx->pfGetAdin = getAdin;
    ctx->pfCleanupAdin = cleanupAdin;
    ctx->pfRandSeed = seed;
    ctx->pfRandAdd = add;
    return 0;
}

void TAMSEC_CRYPT_drbg_set_app_data(TAMSEC_CRYPT_DRBG_S* ctx, void* data) {
    if (ctx != nullptr) {
        ctx->pAppData = data;
    }
}

void* TAMSEC_CRYPT_drbg_get_app_data(const TAMSEC_CRYPT_DRBG_S* ctx) {
    return ctx != nullptr ? ctx->pAppData : nullptr;
}

size_t TAMSEC_CRYPT_drbg_get_blocklength(const TAMSEC_CRYPT_DRBG_S* ctx) {
    return ctx != nullptr ? ctx->blockLength : 0;
}

int32_t TAMSEC_CRYPT_drbg_get_strength(const TAMSEC_CRYPT_DRBG_S* ctx) {
    // With a null context the error code comes back in place of a strength, so callers must tell
    // the two apart.
    return ctx != nullptr ? ctx->iStrength : static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT);
}

void TAMSEC_CRYPT_drbg_set_check_interval(TAMSEC_CRYPT_DRBG_S* ctx, int32_t interval) {
    // An interval of 0 is rejected, and the interval in force is kept.
    if (ctx == nullptr || interval == 0) {
        logError(ctx, "TAMSEC_CRYPT_drbg_set_check_interval: Invalid argument");
        return;
    }
    ctx->iHealthCheckInterval = interval;
}

void TAMSEC_CRYPT_drbg_set_reseed_interval(TAMSEC_CRYPT_DRBG_S* ctx, int32_t interval) {
    if (ctx == nullptr || interval == 0) {
        logError(ctx, "TAMSEC_CRYPT_drbg_set_reseed_interval: Invalid argument");
        return;
    }
    // Takes effect with the next generate, which compares the running counter with it; the counter
    // is not restarted.
    ctx->uiReseedInterval = static_cast<uint32_t>(interval);
}

uint32_t TAMSEC_CRYPT_drbg_instantiate(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* pers, size_t persLen) {
    if (ctx == nullptr || (pers == nullptr && persLen != 0)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t rc = 0;
    // All refusals come before the status is touched, so a wrong call leaves the context as it
    // was.
    if (persLen > ctx->maxPers) {
        rc = TAMSEC_DRBG_ERR_PERS_TOO_LONG;
    } else if (ctx->instantiate == nullptr) {
        rc = TAMSEC_DRBG_ERR_NOT_INITIALISED;
    } else if (ctx->iStatus == TAMSEC_DRBG_STATUS_ERROR) {
        rc = TAMSEC_DRBG_ERR_INST_IN_ERROR;
    } else if (ctx->iStatus != TAMSEC_DRBG_STATUS_UNINITIALISED) {
        rc = TAMSEC_DRBG_ERR_ALREADY_INST;
    }
    if (rc != 0) {
        logCode(ctx, "TAMSEC_CRYPT_drbg_instantiate:  Error", rc);
        return rc;
    }
    // From here any failure leaves the context in error. instantiate then refuses it, and
    // uninstantiate followed by a new init is the way back.
    ctx->iStatus = TAMSEC_DRBG_STATUS_ERROR;
    Entropy ent = getEntropy(ctx, ctx->iStrength, ctx->minEntropy, ctx->maxEntropy);
    uint8_t* nonce = nullptr;
    size_t nonceLen = 0;
    if (ent.data == nullptr || ent.length < ctx->minEntropy || ent.length > ctx->maxEntropy) {
        rc = TAMSEC_DRBG_ERR_ENTROPY;
    } else if (ctx->maxNonce > 0 && ctx->pfGetNonce != nullptr) {
        nonceLen = ctx->pfGetNonce(ctx, &nonce, ctx->iStrength / 2, ctx->minNonce, ctx->maxNonce);
        if (nonce == nullptr || nonceLen < ctx->minNonce || nonceLen > ctx->maxNonce) {
            rc = TAMSEC_DRBG_ERR_NONCE;
        }
    }
    if (rc == 0 && ctx->instantiate(ctx, ent.data, ent.length, nonce, nonceLen, pers, persLen) != 1) {
        rc = TAMSEC_DRBG_ERR_INSTANTIATE;
    }
    if (rc == 0) {
        ctx->iStatus = TAMSEC_DRBG_STATUS_READY;
        // The counter starts at 1, the number of the first request after seeding.
        if (!customReseed(ctx)) {
            ctx->uiReseedCounter = 1;
        }
    }
    // Both buffers go back to their callbacks whether or not seeding worked, even one refused for
    // its length.
    cleanupEntropy(ctx, ent);
    if (nonce != nullptr && ctx->pfCleanupNonce != nullptr) {
        ctx->pfCleanupNonce(ctx, nonce, nonceLen);
    }
    if (rc != 0) {
        logCode(ctx, "TAMSEC_CRYPT_drbg_instantiate:  Error", rc);
    }
    return rc;
}

uint32_t CRYPT_drbg_reseed(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* adin, size_t adinLen, int healthCheck) {
    if (ctx == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (ctx->iStatus == TAMSEC_DRBG_STATUS_UNINITIALISED) {
        logCode(ctx, "CRYPT_drbg_reseed: DRBG is not instantiated", TAMSEC_DRBG_ERR_RESEED_NOT_INST);
        return TAMSEC_DRBG_ERR_RESEED_NOT_INST;
    }
    if (ctx->iStatus == TAMSEC_DRBG_STATUS_ERROR) {
        logCode(ctx, "CRYPT_drbg_reseed: DRBG is in Error State", TAMSEC_DRBG_ERR_RESEED_IN_ERROR);
        return TAMSEC_DRBG_ERR_RESEED_IN_ERROR;
    }
    if (ctx->iStatus != TAMSEC_DRBG_STATUS_READY && ctx->iStatus != TAMSEC_DRBG_STATUS_RESEED) {
        return 0;
    }
    if (adin == nullptr) {
        // Checked before the status changes, so input that is too long costs the caller an error
        // and not the generator.
        adinLen = 0;
    } else if (adinLen > ctx->maxAdin) {
        logCode(ctx, "CRYPT_drbg_reseed: Additional input too long", TAMSEC_DRBG_ERR_ADDIN_TOO_LONG);
        return TAMSEC_DRBG_ERR_ADDIN_TOO_LONG;
    }
    ctx->iStatus = TAMSEC_DRBG_STATUS_ERROR;
    uint32_t rc = 0;
    // Declared ahead of the branches so that the clean-up below is valid on each path; if the
    // health check fails it is still empty and the clean-up does nothing.
    Entropy ent;
    // A failure here is final: the status was set to error above, and only the successful branch
    // sets it back to ready.
    if (healthCheck && !testMode(ctx) && TAMSEC_CRYPT_drbg_health_check(ctx) != 0) {
        rc = TAMSEC_DRBG_ERR_HEALTH_CHECK;
    } else {
        ent = getEntropy(ctx, ctx->iStrength, ctx->minEntropy, ctx->maxEntropy);
        if (ent.data == nullptr || ent.length < ctx->minEntropy || ent.length > ctx->maxEntropy) {
            rc = TAMSEC_DRBG_ERR_RESEED_ENTROPY;
        } else if (ctx->reseed(ctx, ent.data, ent.length, adin, adinLen) != 1) {
            rc = TAMSEC_DRBG_ERR_RESEED;
        } else {
            ctx->iStatus = TAMSEC_DRBG_STATUS_READY;
            if (!customReseed(ctx)) {
                ctx->uiReseedCounter = 1;
            }
        }
    }
    cleanupEntropy(ctx, ent);
    if (rc != 0) {
        logCode(ctx, "CRYPT_drbg_reseed: Reseed failed. DRBG is in Error State", rc);
    }
    return rc;
}

uint32_t TAMSEC_CRYPT_drbg_reseed(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* adin, size_t adinLen) {
    // An explicit reseed by the caller includes the health check; generate chooses for itself
    // whether to run it.
    return CRYPT_drbg_reseed(ctx, adin, adinLen, 1);
}

uint32_t TAMSEC_CRYPT_drbg_generate(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* out, size_t outLen, int predictionResistance,
                                    const uint8_t* adin, size_t adinLen) {
    if (ctx == nullptr || (out == nullptr && outLen != 0) || (adin == nullptr && adinLen != 0)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The count rises with each call, refused ones included, and a passed check sets it back to 0.
    // With an interval of 1 every request is preceded by a check.
    if (!testMode(ctx) && ++ctx->iHealthCheckCnt >= ctx->iHealthCheckInterval) {
        if (TAMSEC_CRYPT_drbg_health_check(ctx) != 0) {
            logError(ctx, "TAMSEC_CRYPT_drbg_check: Health Check Failure");
            return TAMSEC_DRBG_ERR_HEALTH_CHECK;
        }
    }
    if (ctx->iStatus == TAMSEC_DRBG_STATUS_UNINITIALISED) {
        logCode(ctx, "TAMSEC_CRYPT_drbg_generate: DRBG is not instantiated", TAMSEC_DRBG_ERR_GEN_NOT_INST);
        return TAMSEC_DRBG_ERR_GEN_NOT_INST;
    }
    if (ctx->iStatus == TAMSEC_DRBG_STATUS_ERROR) {
        logCode(ctx, "TAMSEC_CRYPT_drbg_generate: DRBG is in Error State", TAMSEC_DRBG_ERR_GEN_IN_ERROR);
        return TAMSEC_DRBG_ERR_GEN_IN_ERROR;
    }
    // Longer requests are refused, not split; rand_bytes does the splitting for the default
    // context.
    if (outLen > ctx->maxRequest) {
        return TAMSEC_DRBG_ERR_REQUEST_TOO_LONG;
    }
    if (adinLen > ctx->maxAdin) {
        logCode(ctx, "TAMSEC_CRYPT_drbg_generate: Additional input too long", TAMSEC_DRBG_ERR_ADDIN_TOO_LONG);
        return TAMSEC_DRBG_ERR_ADDIN_TOO_LONG;
    }
    if (customReseed(ctx)) {
        // A request for 0 bytes produces no output but still runs the mechanism's closing update,
        // so the state moves on before the real request.
        ctx->generate(ctx, nullptr, 0, nullptr, 0);
    } else if (ctx->uiReseedCounter >= ctx->uiReseedInterval) {
        ctx->iStatus = TAMSEC_DRBG_STATUS_RESEED;
    }
    if (ctx->iStatus == TAMSEC_DRBG_STATUS_RESEED || predictionResistance) {
        // Prediction resistance reseeds on every request, and the health check is left out of
        // those reseeds. One caused by the counter runs it.
        uint32_t rc = CRYPT_drbg_reseed(ctx, adin, adinLen, predictionResistance ? 0 : 1);
        if (rc != 0) {
            return rc;
        }
        // The additional input has gone into the seed by now, so it is not mixed in a second time.
        adin = nullptr;
        adinLen = 0;
    }
    if (ctx->generate(ctx, out, outLen, adin, adinLen) != 1) {
        // A failed mechanism or a repeated block ends the use of this seed, and later requests are
        // refused.
        ctx->iStatus = TAMSEC_DRBG_STATUS_ERROR;
        logCode(ctx, "TAMSEC_CRYPT_drbg_generate: Generate failed. DRBG is in Error State", TAMSEC_DRBG_ERR_GENERATE);
        return TAMSEC_DRBG_ERR_GENERATE;
    }
    if (!customReseed(ctx)) {
        // After a reseed the counter is 1, and otherwise it was below the interval, so this is
        // reached only with an interval of 1. The next request then reseeds at once.
        if (ctx->uiReseedCounter >= ctx->uiReseedInterval) {
            ctx->iStatus = TAMSEC_DRBG_STATUS_RESEED;
        } else {
            ++ctx->uiReseedCounter;
        }
    }
    return 0;
}

uint32_t TAMSEC_CRYPT_drbg_uninstantiate(TAMSEC_CRYPT_DRBG_S* ctx) {
    if (ctx == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t rv = 0;
    // The pointer is null in a context that was zeroed but never set up, and then only the common
    // wipe below applies.
    if (ctx->uninstantiate != nullptr && ctx->uninstantiate(ctx) != 1) {
        rv = 1;
    }
    // The wipe is checked by the self-test, so the zeroing comes after the mechanism's own.
    std::memset(&ctx->d, 0, sizeof(ctx->d));
    ctx->iStatus = TAMSEC_DRBG_STATUS_UNINITIALISED;
    // Without its parameters (key length, digest) the mechanism cannot be instantiated again: that needs init.
    ctx->instantiate = nullptr;
    return rv;
}

void TAMSEC_CRYPT_drbg_free(TAMSEC_CRYPT_DRBG_S* ctx) {
    if (ctx == nullptr) {
        return;
    }
    TAMSEC_CRYPT_drbg_uninstantiate(ctx);
    tamsec_cleanseData(ctx, sizeof(*ctx));
    // The default context is static storage and must not go to tamsec_free. It is zeroed instead,
    // and can be initialised again.
    if (ctx == &g_defaultDrbg) {
        std::memset(ctx, 0, sizeof(*ctx));
        return;
    }
    tamsec_free(ctx);
}

void TAMSEC_CRYPT_drbg_stick(int n) { g_drbg_stick = n; }

TAMSEC_CRYPT_DRBG_S* TAMSEC_CRYPT_get_default_drbg(void) { return &g_defaultDrbg; }

int TAMSEC_CRYPT_drbg_cprng_test(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* block) {
    if (testMode(ctx)) {
        return 1;
    }
    // Only the block just before is compared, so a value that returns later passes. The mechanisms
    // fill aucLastBlock before their first output, which gives even that one a predecessor.
    if (g_drbg_stick != 0 || std::memcmp(block, ctx->aucLastBlock, ctx->blockLength) == 0) {
        logError(ctx, "TAMSEC_CRYPT_drbg_cprng_test: Continuous PRNG test failure");
        return 0;
    }
    // The accepted block is the reference for the next one, and it carries over to later requests.
    std::memcpy(ctx->aucLastBlock, block, ctx->blockLength);
    return 1;
}

uint32_t TAMSEC_CRYPT_drbg_health_check(TAMSEC_CRYPT_DRBG_S* ctx) {
    if (ctx == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The known answers run on a scratch context, so the state and counters of ctx are not
    // disturbed. Type 0 matters: it skips init, which would call this function again.
    TAMSEC_CRYPT_DRBG_S* tmp = TAMSEC_CRYPT_drbg_new(0, 0);
    int subId = ctx->iType;
    void* extra = &ctx->uiFlags;
    // If the test is not to be run now, the result counts as success, and the request count is not
    // reset.
    if (!TAMSEC_CRYPT_test_started(TAMSEC_TEST_DRBG, subId, extra)) {
        TAMSEC_CRYPT_drbg_free(tmp);
        return 0;
    }
    // Running out of memory for the scratch context is treated as a failed test.
    int passed = tmp != nullptr ? TAMSEC_CRYPT_drbg_kat(tmp, ctx->iType, ctx->uiFlags) : 0;
    TAMSEC_CRYPT_drbg_free(tmp);
    if (passed == 1) {
        ctx->iHealthCheckCnt = 0;
        TAMSEC_CRYPT_test_success(TAMSEC_TEST_DRBG, subId, extra);
        return 0;
    }
    // A failure disables the context that asked for the check, not just the scratch one.
    ctx->iStatus = TAMSEC_DRBG_STATUS_ERROR;
    TAMSEC_CRYPT_test_failed(TAMSEC_TEST_DRBG, subId, extra);
    return 1;
}

// ---- The default context ----------------------------------------------------------------------------------------

uint32_t TAMSEC_CRYPT_rand_init_int(const TAMSEC_CRYPT_RAND_INIT_S* init) {
    if (init == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    TAMSEC_CRYPT_DRBG_S* ctx = &g_defaultDrbg;
    // init wipes the whole context, so it must precede the callbacks; these must precede
    // instantiate, which draws on them and closes the window for setting them. This function takes
    // no lock itself.
    uint32_t rc = TAMSEC_CRYPT_drbg_init(ctx, init->iType, init->uiFlags);
    if (rc != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s",
                "TAMSEC_CRYPT_rand_init_int : Error while performing DRBG init");
        return rc;
    }
    rc = TAMSEC_CRYPT_drbg_set_callbacks(ctx, init->pfGetEntropy, init->pfCleanupEntropy, init->entropyBlockLen,
                                         init->pfGetNonce, init->pfCleanupNonce);
    if (rc != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s",
                "TAMSEC_CRYPT_rand_init_int : Error while setting drbg callbacks");
        return rc;
    }
    rc = TAMSEC_CRYPT_drbg_set_rand_callbacks(ctx, init->pfGetAdin, init->pfCleanupAdin, init->pfRandSeed,
                                              init->pfRandAdd);
    if (rc != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s",
                "TAMSEC_CRYPT_rand_init_int : Error while setting rand callbacks");
        return rc;
    }
    TAMSEC_CRYPT_drbg_set_app_data(ctx, init->pAppData);
    // Zero means keep the default that init has just set.
    if (init->iCheckInterval != 0) {
        TAMSEC_CRYPT_drbg_set_check_interval(ctx, init->iCheckInterval);
    }
    if (init->iReseedInterval != 0) {
        TAMSEC_CRYPT_drbg_set_reseed_interval(ctx, init->iReseedInterval);
    }
    rc = TAMSEC_CRYPT_drbg_instantiate(ctx, init->pPers, init->persLen);
    if (rc != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", "TAMSEC_CRYPT_rand_init_int : Error instantiating DRBG");
    }
    // Marks this process as the owner of the state, so that reseedAfterFork can tell a child from
    // it.
    g_defaultPid = getpid();
    return rc;
}

uint32_t TAMSEC_CRYPT_rand_init(const TAMSEC_CRYPT_RAND_INIT_S* init) {
    RandLock lock(true);
    return TAMSEC_CRYPT_rand_init_int(init);
}

uint32_t TAMSEC_CRYPT_rand_bytes(uint8_t* buffer, int32_t length) {
    if (buffer == nullptr || length <= 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", "TAMSEC_CRYPT_rand_bytes: Invalid argument");
        return 1;
    }
    // A write lock, since producing output changes the state. The callbacks run while it is held,
    // so one that calls a rand function would ask for the same lock again.
    RandLock lock(true);
    TAMSEC_CRYPT_DRBG_S* ctx = &g_defaultDrbg;
    uint32_t rc = reseedAfterFork(ctx);
    if (rc != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "TAMSEC_CRYPT_rand_bytes: Reseed after a fork failed and corresponding error code is %d",
                static_cast<int>(rc));
        return rc;
    }
    auto remaining = static_cast<size_t>(length);
    while (remaining > 0) {
        // Large requests are cut into pieces of at most maxRequest bytes, each a separate generate
        // with its own additional input. A request of maxRequest + 10 bytes takes two rounds, the
        // second for 10 bytes.
        size_t chunk = ctx->maxRequest != 0 && remaining > ctx->maxRequest ? ctx->maxRequest : remaining;
        uint8_t* adin = nullptr;
        size_t adinLen = 0;
        if (ctx->pfGetAdin != nullptr) {
            adinLen = ctx->pfGetAdin(ctx, &adin);
            // A length without a buffer is a callback failure: generate is skipped, and the common
            // error path below reports it.
            if (adinLen != 0 && adin == nullptr) {
                rc = TAMSEC_DRBG_ERR_ADDIN_CALLBACK;
            }
        }
        if (rc == 0) {
            rc = TAMSEC_CRYPT_drbg_generate(ctx, buffer, chunk, 0, adin, adinLen);
        }
        // The callback's buffer goes back after each piece, also when generate failed.
        if (adin != nullptr && ctx->pfCleanupAdin != nullptr) {
            ctx->pfCleanupAdin(ctx, adin, adinLen);
        }
        if (rc != 0) {
            // Only the error that first put the context in its error state is kept. Later requests
            // also fail, but merely report that state, which would hide the cause.
            if (ctx->iStatus == TAMSEC_DRBG_STATUS_ERROR && ctx->uiFirstError == 0) {
                ctx->uiFirstError = rc;
            }
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "TAMSEC_CRYPT_rand_bytes: Error occured and corresponding error code is %d", static_cast<int>(rc));
            return rc;
        }
        buffer += chunk;
        remaining -= chunk;
    }
    return 0;
}

int TAMSEC_CRYPT_rand_status(void) {
    RandLock lock(false);
    // Only the ready status counts. A context that is waiting for a reseed answers 0, although its
    // next request would reseed it.
    return g_defaultDrbg.iStatus == TAMSEC_DRBG_STATUS_READY ? 1 : 0;
}

uint32_t TAMSEC_CRYPT_rand_first_error(void) {
    RandLock lock(false);
    // The stored code is reported only while the error lasts, and stays stored until the next init
    // or free.
    return g_defaultDrbg.iStatus == TAMSEC_DRBG_STATUS_ERROR ? g_defaultDrbg.uiFirstError : 0;
}

int32_t TAMSEC_CRYPT_rand_strength(void) {
    RandLock lock(false);
    return g_defaultDrbg.iStrength;
}

void TAMSEC_CRYPT_rand_cleanup(void) {
    RandLock lock(true);
    // The state is wiped, but the static context remains; a new rand_init is needed before more
    // bytes can be drawn.
    TAMSEC_CRYPT_drbg_uninstantiate(&g_defaultDrbg);
}

int TAMSEC_CRYPT_rand_seed(const void* buffer, int length) {
    RandLock lock(true);
    // With no callback installed there is nothing to do, and the call reports success. The
    // generator's own state is not touched here.
    if (g_defaultDrbg.pfRandSeed == nullptr) {
        return 1;
    }
    return g_defaultDrbg.pfRandSeed(&g_defaultDrbg, buffer, length);
}

int TAMSEC_CRYPT_rand_add(const void* buffer, int length, double entropy) {
    RandLock lock(true);
    if (g_defaultDrbg.pfRandAdd == nullptr) {
        return 1;
    }
    return g_defaultDrbg.pfRandAdd(&g_defaultDrbg, buffer, length, entropy);
}

uint32_t TAMSEC_CRYPT_rand_health_check(void) {
    // Needs the write lock because the check changes the context: success resets the request
    // count, and failure puts the default generator in its error state.
    RandLock lock(true);
    return TAMSEC_CRYPT_drbg_health_check(&g_defaultDrbg);
}

}  // extern "C"
