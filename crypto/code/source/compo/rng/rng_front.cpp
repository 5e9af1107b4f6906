// CRYPT_random and its routing between the X9.31 generator and the default DRBG, the library-wide generator set-up,
// random numbers in a range, and the X9.31 seed, state-file and entropy functions.
#include <fcntl.h>
#include <openssl/bn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drbg/drbg_internal.h"
#include "rng_internal.h"
#include "sec_cid.h"
#include "sec_drbg.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_log.h"

using tamsec_rng::g_x931Lock;

namespace {

// Serves random bytes from one of two sources: the X9.31 generator that g_tamsec_pRng points to
// after set-up, or the DRBG when g_tamsecCryptMode is 1. CRYPT_random first makes sure
// CRYPT_libraryInit has run, which builds and seeds the X9.31 generator once, and then routedDraw
// picks the source. CRYPT_randRange and the SEC_Rand functions build on CRYPT_random. The seed,
// state and entropy functions act on the X9.31 generator and are refused while another one is
// current. Where both are needed, the library-wide initialisation lock is taken before the routing
// lock.
#define LOG_AT(level, text) SEC_log(level, __FILE__, __LINE__, "%s", text)

// The key of the X9.31 generator's first two blocks during set-up; the operating system's entropy follows at once.
const uint8_t g_aKey[16] = {0x6b, 0x65, 0x6c, 0x74, 0x6f, 0x2d, 0x78, 0x39,
                            0x33, 0x31, 0x2d, 0x69, 0x6e, 0x69, 0x74, 0x00};

tamsecSwAesEnc g_tamsec_aesobj;
tamsecSwDt g_tamsec_Dt;
tamsecAnsix931 g_Ansi931Rng;
uint8_t g_entropy_pool[20];
uint8_t g_stRNGState[262];
// Size of a saved state file. CRYPT_setRandState passes on only the first 32 bytes of what is
// loaded.
constexpr size_t kStateFileSize = 262;

// -1 until CRYPT_libraryInit has run the set-up, then 0. It says that set-up was done, not that
// seeding worked; g_x931Seeded tells that.
std::atomic<int> g_modeFlag{-1};
std::atomic<int> g_tamsecCryptMode{0};
std::atomic<bool> g_x931Seeded{false};
// Null until TAMSEC_CRYPT_enableDrbgSwitchLock creates it. While it is null, draws and mode
// switches go on without a lock.
TAMSEC_RWLOCK_HANDLE g_drbgSwitchLock = nullptr;

// The cast relies on tamsecSwAesEnc starting with the same layout as tamsecBlkCiph, so that vtbl
// is found at the expected place.
tamsecBlkCiph* aesObject() { return reinterpret_cast<tamsecBlkCiph*>(&g_tamsec_aesobj); }

// Pool = SHA-1(pool || data); the generator's AES key becomes the first 16 bytes of the pool.
uint32_t addEntropy(const uint8_t* data, uint32_t length) {
    // The mutex is not recursive, so a caller must not hold g_x931Lock already.
    std::lock_guard<std::mutex> lock(g_x931Lock);
    tamsecHashCtx* h = nullptr;
    uint8_t digest[20];
    uint32_t digestLength = 0;
    if (CRYPT_digestInit(&h, CID_SHA1) != 0) {
        return SEC_ERR_HASHING_FAILED;
    }
    CRYPT_digestUpdate(h, g_entropy_pool, sizeof(g_entropy_pool));
    CRYPT_digestUpdate(h, data, length);
    if (CRYPT_digestFinal(&h, digest, &digestLength) != 0) {
        return SEC_ERR_HASHING_FAILED;
    }
    // Pool and key change only after the digest has succeeded; a hashing error leaves both as they
    // were. The old pool is part of the hash, so earlier entropy carries over into the new key.
    std::memcpy(g_entropy_pool, digest, sizeof(g_entropy_pool));
    aesObject()->vtbl->setKey(aesObject(), g_entropy_pool, 16);
    tamsec_cleanseData(digest, sizeof(digest));
    return 0;
}

bool osRandom(uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what it has. On any other error the buffer may be partly filled and must
        // not be used.
        ssize_t n = getrandom(out + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The process that seeded the X9.31 generator. A forked child inherits the generator's state, and the per-draw input
// (seconds and thread) is the same in both, so the child would draw the parent's bytes: it mixes fresh entropy from
// the operating system into the key before its first draw.
std::atomic<pid_t> g_x931Pid{0};

uint32_t reseedX931AfterFork() {
    const pid_t pid = getpid();
    const pid_t seeded = g_x931Pid.load();
    // Zero means that no set-up has recorded a process yet. Within the seeding process this check
    // is the whole cost of a draw.
    if (seeded == pid || seeded == 0) {
        return 0;
    }
    uint8_t fresh[32];
    uint32_t rc = SEC_ERR_INVALID_ARGUMENT;
    if (osRandom(fresh, sizeof(fresh)) && addEntropy(fresh, sizeof(fresh)) == 0) {
        // The new process id is stored only after the entropy went in, so a failed attempt is
        // repeated at the next draw instead of letting the child go on with the parent's state.
        g_x931Pid = pid;
        rc = 0;
    }
    tamsec_cleanseData(fresh, sizeof(fresh));
    return rc;
}

// The X9.31 functions first set up the library, then work only while the X9.31 generator is current.
bool x931Current(const char* name, int level) {
    // Set-up has to come first: until it has run, g_tamsec_pRng is null and the comparison below
    // would refuse each call.
    CRYPT_libraryInit();
    if (g_tamsec_pRng != reinterpret_cast<tamsecByteGenerator*>(&g_Ansi931Rng)) {
        SEC_log(static_cast<uint32_t>(level), __FILE__, __LINE__, "%s: SEC_HW_ERR_INVALID_OPERATION", name);
        return false;
    }
    return true;
}

// Holds the routing lock for reading around one draw; failures are logged and the draw goes on.
class SwitchReadLock {
public:
    SwitchReadLock() {
        if (g_drbgSwitchLock == nullptr) {
            return;
        }
        if (tamsec_rwlock_rdlock(g_drbgSwitchLock) != 0) {
            LOG_AT(SEC_LOG_ERROR, "Read lock acquire failed in DRBG");
            return;
        }
        // lock_ is set only once the lock is held, so the destructor never releases a lock that
        // this object failed to take.
        lock_ = g_drbgSwitchLock;
    }
    ~SwitchReadLock() {
        if (lock_ != nullptr && tamsec_rwlock_unlock(lock_) != 0) {
            LOG_AT(SEC_LOG_ERROR, "Lock release failed in DRBG");
        }
    }
    SwitchReadLock(const SwitchReadLock&) = delete;
    SwitchReadLock& operator=(const SwitchReadLock&) = delete;

private:
    TAMSEC_RWLOCK_HANDLE lock_ = nullptr;
};

// Minimal big-endian bytes of bn (at least one byte) into out.
void storeBigInt(const BIGNUM* bn, SEC_BIGINT_S* out) {
    int bytes = BN_num_bytes(bn);
    if (bytes == 0) {
        bytes = 1;
    }
    BN_bn2binpad(bn, out->aVal, bytes);
    out->uiLength = static_cast<uint32_t>(bytes);
}

}  // namespace

namespace tamsec_rng {

// Returns 0 on success. The read lock is held until the function returns, so where the lock exists
// a mode switch waits for the draw to finish.
uint32_t routedDraw(tamsecByteGenerator* gen, uint8_t* buffer, uint32_t length) {
    SwitchReadLock lock;
    if (g_tamsecCryptMode.load() == 1) {
        // The DRBG takes a signed length: 0x80000000 would turn negative in the cast. A null
        // buffer is not checked on this path but handed on.
        if (length > 0x7FFFFFFFU) {
            LOG_AT(SEC_LOG_ERROR, "CRYPT_random: SEC_ERR_INVALID_ARG");
            return SEC_ERR_INVALID_ARGUMENT;
        }
        return TAMSEC_CRYPT_rand_bytes(buffer, static_cast<int32_t>(length));
    }
    if (buffer == nullptr || length == 0) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_random: SEC_ERR_INVALID_ARG");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The seed and fork checks apply to the X9.31 generator alone; any other generator goes
    // straight to its gen function. The fork check has to precede the draw, or a child's first
    // bytes would repeat the parent's.
    if (gen == reinterpret_cast<tamsecByteGenerator*>(&g_Ansi931Rng) && !g_x931Seeded.load()) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_random: The generator is not seeded");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (gen == reinterpret_cast<tamsecByteGenerator*>(&g_Ansi931Rng) && reseedX931AfterFork() != 0) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_random: No entropy to reseed the generator after a fork");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (gen == nullptr || gen->vtbl->gen(gen, buffer, length) != 1) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_random: Random generation failed");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return 0;
}

}  // namespace tamsec_rng

extern "C" {

tamsecByteGenerator* g_tamsec_pRng = nullptr;

const TAMSEC_RNG_ROW_S g_rng_table[2] = {{CID_RNG_SW, Ansix931Rng_creat}, {0, nullptr}};

// Only makes the generator current; constructing and seeding it is the work of RNGinit. Here 1
// means success, and RNGinit treats 0 as failure.
uint32_t Ansix931Rng_creat(void) {
    g_tamsec_pRng = reinterpret_cast<tamsecByteGenerator*>(&g_Ansi931Rng);
    return 1;
}

// SEC_log takes the library-wide initialisation lock, which is not recursive: lines that RNGinit raises while
// CRYPT_libraryInit holds that lock are kept and written once it is released.
namespace {

// Keeps pointers, not copies, so file and text must outlive the set-up. INIT_LOG_AT satisfies this
// with __FILE__ and string literals.
struct PendingLine {
    uint32_t level;
    const char* file;
    int line;
    const char* text;
};
// Per thread, so that only the thread inside the set-up holds back its lines while others log
// directly.
thread_local bool t_holdingInitLock = false;
thread_local PendingLine t_pending[4];
thread_local int t_pendingCount = 0;

void initLog(uint32_t level, const char* file, int line, const char* text) {
    if (!t_holdingInitLock) {
        // When RNGinit is called on its own, the lock is not marked as held and the line is
        // written at once. Lines beyond the fourth are dropped, but one run of RNGinit raises at
        // most one.
        SEC_log(level, file, line, "%s", text);
    } else if (t_pendingCount < 4) {
        t_pending[t_pendingCount++] = PendingLine{level, file, line, text};
    }
}

void flushInitLog() {
    const int count = t_pendingCount;
    // The count is cleared first, so a nested flush from within SEC_log would find nothing left to
    // write.
    t_pendingCount = 0;
    for (int i = 0; i < count; ++i) {
        SEC_log(t_pending[i].level, t_pending[i].file, t_pending[i].line, "%s", t_pending[i].text);
    }
}

}  // namespace

// A macro, so that __FILE__ and __LINE__ name the place of the message and not initLog.
#define INIT_LOG_AT(level, text) initLog(level, __FILE__, __LINE__, text)

uint32_t RNGinit(void) {
    tamsecSwAesEnc_ctor(&g_tamsec_aesobj);
    tamsecSwDt_ctor(&g_tamsec_Dt);
    tamsecAnsix931_ctor(&g_Ansi931Rng, aesObject(), reinterpret_cast<tamsecByteGenerator*>(&g_tamsec_Dt));
    // The first block drawn below needs a keyed cipher, so this key has to be set before any call
    // to tamsecAnsix931_gen.
    aesObject()->vtbl->setKey(aesObject(), g_aKey, sizeof(g_aKey));
    if (g_rng_table[0].pfCreator == nullptr) {
        INIT_LOG_AT(SEC_LOG_ERROR, "RNGinit: Invalid Algorithm Id");
        return 1;
    }
    if (g_rng_table[0].pfCreator() == 0) {
        return 1;
    }
    // The built-in key and the clock are predictable: V and the key are made from the operating system's entropy
    // mixed with the generator's first two blocks.
    uint8_t os[48], block[16], seed[16];
    uint32_t rc = 1;
    if (!osRandom(os, sizeof(os))) {
        INIT_LOG_AT(SEC_LOG_FATAL, "RNGinit: No entropy from the operating system");
    } else if (tamsecAnsix931_gen(&g_Ansi931Rng, block, sizeof(block)) == 1) {
        tamsec_memxor(seed, block, os, sizeof(seed));
        tamsecAnsix931_setSeed(&g_Ansi931Rng, seed, sizeof(seed));
        if (tamsecAnsix931_gen(&g_Ansi931Rng, block, sizeof(block)) == 1) {
            uint8_t material[48];
            std::memcpy(material, os + 16, 32);
            std::memcpy(material + 32, block, 16);
            rc = addEntropy(material, sizeof(material)) == 0 ? 0 : 1;
            tamsec_cleanseData(material, sizeof(material));
        }
    }
    // rc is 0 only if every step above succeeded. Otherwise the generator stays current but marked
    // unseeded, and routedDraw refuses to draw from it.
    g_x931Seeded = rc == 0;
    g_x931Pid = getpid();
    tamsec_cleanseData(os, sizeof(os));
    tamsec_cleanseData(block, sizeof(block));
    tamsec_cleanseData(seed, sizeof(seed));
    return rc;
}

// Runs the set-up once for the whole process. It returns 0 on each path, even when the lock or the
// seeding failed; a caller learns of that from the draw that follows.
uint32_t CRYPT_libraryInit(void) {
    if (g_modeFlag.load() != -1) {
        return 0;
    }
    if (tamsec_acquire_glbInitLock() != 0) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_libraryInit: Lock acquire failed");
        return 0;
    }
    // Checked again under the lock, since another thread may have finished the set-up while this
    // one waited.
    if (g_modeFlag.load() == -1) {
        t_holdingInitLock = true;
        RNGinit();
        t_holdingInitLock = false;
        // Set last: once another thread sees a value other than -1, it skips the lock and uses the
        // generator, which must be complete by then.
        g_modeFlag = 0;
    }
    tamsec_release_glbInitLock();
    // Must follow the release of the lock, because SEC_log takes the same lock.
    flushInitLog();
    return 0;
}

// Mode 1 routes draws to the DRBG and mode 0 to the current generator; other values are refused
// with 1. The write lock waits for draws in progress, but the switch is made even if the lock is
// missing or can't be taken.
uint32_t TAMSEC_CRYPT_enable_drbg(uint32_t mode) {
    if (mode > 1) {
        return 1;
    }
    TAMSEC_RWLOCK_HANDLE lock = g_drbgSwitchLock;
    bool locked = false;
    if (lock != nullptr) {
        if (tamsec_rwlock_wrlock(lock) != 0) {
            LOG_AT(SEC_LOG_ERROR, "Write lock acquire failed in DRBG");
        } else {
            locked = true;
        }
    }
    g_tamsecCryptMode = static_cast<int>(mode);
    if (locked && tamsec_rwlock_unlock(lock) != 0) {
        LOG_AT(SEC_LOG_ERROR, "Lock release failed in DRBG");
    }
    return 0;
}

// Can be called again: an existing lock is kept and 0 is returned. The initialisation lock stops
// two threads from each creating one.
uint32_t TAMSEC_CRYPT_enableDrbgSwitchLock(void) {
    if (tamsec_acquire_glbInitLock() != 0) {
        return 1;
    }
    uint32_t rc = 0;
    if (g_drbgSwitchLock == nullptr && tamsec_rwlock_create(&g_drbgSwitchLock) != 0) {
        g_drbgSwitchLock = nullptr;
        rc = 1;
    }
    tamsec_release_glbInitLock();
    return rc;
}

// Call this only when no draw or mode switch can still be using the lock, as nothing here waits
// for them.
void TAMSEC_CRYPT_finiDrbgSwitchLock(void) {
    if (g_drbgSwitchLock != nullptr) {
        tamsec_rwlock_destroy(g_drbgSwitchLock);
        g_drbgSwitchLock = nullptr;
    }
}

uint32_t TAMSEC_CRYPT_enableDrbgMultithread(void) {
    if (tamsec_acquire_glbInitLock() != 0) {
        return 1;
    }
    uint32_t rc = 0;
    if (tamsec_drbg::g_iRandLockFlag == 0) {
        if (tamsec_rwlock_create(&tamsec_drbg::g_RandLock) != 0) {
            tamsec_drbg::g_RandLock = nullptr;
            rc = 1;
        } else {
            // The flag is raised only once the lock exists, and TAMSEC_CRYPT_finiDrbgMultithread
            // lowers it before destroying the lock, so in both orders a raised flag goes with a
            // created lock.
            tamsec_drbg::g_iRandLockFlag = 1;
        }
    }
    if (tamsec_release_glbInitLock() != 0) {
        rc = 1;
    }
    return rc;
}

void TAMSEC_CRYPT_finiDrbgMultithread(void) {
    if (tamsec_drbg::g_iRandLockFlag != 0) {
        tamsec_drbg::g_iRandLockFlag = 0;
        tamsec_rwlock_destroy(tamsec_drbg::g_RandLock);
        tamsec_drbg::g_RandLock = nullptr;
    }
}

uint32_t CRYPT_random(uint8_t* buffer, uint32_t length) {
    // Set-up takes the library-wide lock, which comes before the routing lock. It is asked every time: the current
    // generator is set before it is seeded, so a thread that only looked at it could draw in the middle of another
    // thread's set-up; once set up, the call is one atomic load.
    CRYPT_libraryInit();
    return tamsec_rng::routedDraw(g_tamsec_pRng, buffer, length);
}

// Draws from the smaller bound up to but not including the larger one; the bounds may come in
// either order, and equal ones are refused. They are copied into BIGNUMs before result is written,
// so result may be the same object as low or high.
uint32_t CRYPT_randRange(const SEC_BIGINT_S* low, const SEC_BIGINT_S* high, SEC_BIGINT_S* result) {
    if (low == nullptr || high == nullptr || result == nullptr || low->uiLength == 0 || high->uiLength == 0 ||
        low->uiLength > SEC_BIGINT_MAX_LEN || high->uiLength > SEC_BIGINT_MAX_LEN || SEC_cmpBigInt(low, high) == 0) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_randRange: SEC_ERR_INVALID_ARG");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_BIGINT_S* min = SEC_cmpBigInt(low, high) < 0 ? low : high;
    const SEC_BIGINT_S* max = min == low ? high : low;
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* bmin = BN_bin2bn(min->aVal, static_cast<int>(min->uiLength), nullptr);
    BIGNUM* range = BN_bin2bn(max->aVal, static_cast<int>(max->uiLength), nullptr);
    BIGNUM* r = BN_new();
    uint32_t rc = 1;
    uint8_t buf[SEC_BIGINT_MAX_LEN];
    if (ctx != nullptr && bmin != nullptr && range != nullptr && r != nullptr && BN_sub(range, range, bmin) == 1) {
        // Uniform by rejection: draw as many bits as the range has and retry when the draw falls outside it.
        int bits = BN_num_bits(range);
        auto bytes = static_cast<uint32_t>((bits + 7) / 8);
        // Example: bounds 10 and 110 give a range of 100, so 7 bits, 1 byte and a mask of 0x7F.
        // Draws are then 0 to 127, those below 100 are kept, and adding 10 gives 10 to 109.
        auto topMask = static_cast<uint8_t>(0xFF >> (8 * bytes - static_cast<uint32_t>(bits)));
        // The range has its top bit set, so at least half of the possible draws are accepted and
        // running out of 256 attempts is practically impossible. The limit keeps the loop finite.
        for (int attempt = 0; attempt < 256; ++attempt) {
            uint32_t drawn = CRYPT_random(buf, bytes);
            if (drawn != 0) {
                LOG_AT(SEC_LOG_ERROR, "CRYPT_randRange: Random number generation failed");
                rc = drawn;
                break;
            }
            buf[0] &= topMask;
            if (BN_bin2bn(buf, static_cast<int>(bytes), r) == nullptr) {
                break;
            }
            if (BN_cmp(r, range) < 0) {
                if (BN_add(r, r, bmin) == 1) {
                    storeBigInt(r, result);
                    rc = 0;
                }
                break;
            }
        }
    }
    // rc is still 1 when a BIGNUM step failed or the attempts ran out; a failed draw has already
    // been logged with its own code.
    if (rc == 1) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_randRange: Reduction failed");
    }
    tamsec_cleanseData(buf, sizeof(buf));
    BN_clear_free(r);
    BN_clear_free(range);
    BN_clear_free(bmin);
    BN_CTX_free(ctx);
    return rc;
}

uint32_t SEC_Rand_ex(uint32_t n, uint32_t* error) {
    if (error == nullptr) {
        LOG_AT(SEC_LOG_ERROR, "SEC_Rand_ex: uiErrCode is NULL");
        return 0;
    }
    SEC_BIGINT_S low{}, high{}, result{};
    low.uiLength = 1;
    high.uiLength = 4;
    // n is written as four big-endian bytes, so 300 becomes 00 00 01 2C, and the result lies
    // between 0 and n - 1.
    for (int i = 0; i < 4; ++i) {
        high.aVal[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    }
    *error = CRYPT_randRange(&low, &high, &result);
    // A return of 0 can be a failure or a drawn value, so callers must look at *error.
    if (*error != 0 || result.uiLength > 4) {
        return 0;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < result.uiLength; ++i) {
        value = (value << 8) | result.aVal[i];
    }
    return value;
}

uint32_t SEC_Rand(uint32_t n) {
    uint32_t error = 0;
    return SEC_Rand_ex(n, &error);
}

uint32_t CRYPT_randSeed(const uint8_t* seed, uint32_t length) {
    if (!x931Current("CRYPT_randSeed", SEC_LOG_FATAL)) {
        return SEC_ERR_HW_DO_NOT_SUPPORT_THIS_OPERATION;
    }
    if (seed == nullptr) {
        LOG_AT(SEC_LOG_FATAL, "CRYPT_randSeed: SEC_ERR_INVALID_ARG");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint8_t aligned[32] = {};
    uint32_t size;
    if (length == 16 || length == 24 || length == 32) {
        size = length;
    } else if (length > 32) {
        // Of a longer seed only the first 32 bytes are used.
        size = 32, length = 32;
    } else {
        size = length < 16 ? 16 : (length < 24 ? 24 : 32);
    }
    // Other lengths are rounded up to 16, 24 or 32 and the seed is set to the right: 20 bytes
    // become 4 zero bytes followed by the seed, 24 in total.
    std::memcpy(aligned + (size - length), seed, length);
    tamsecAnsix931_setSeed(&g_Ansi931Rng, aligned, size);
    tamsec_cleanseData(aligned, sizeof(aligned));
    return 0;
}

uint8_t* CRYPT_getRandState(void) {
    CRYPT_libraryInit();
    if (g_tamsec_pRng != reinterpret_cast<tamsecByteGenerator*>(&g_Ansi931Rng)) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_getRandState: Hardware initialized");
        return nullptr;
    }
    uint32_t length = 0;
    tamsecAnsix931_getSeed(&g_Ansi931Rng, g_stRNGState, &length);
    // The buffer is shared and belongs to this code: the next call overwrites it, and the caller
    // must not free it.
    return g_stRNGState;
}

uint32_t CRYPT_setRandState(const uint8_t* state) {
    if (!x931Current("CRYPT_setRandState", SEC_LOG_FATAL)) {
        return SEC_ERR_HW_DO_NOT_SUPPORT_THIS_OPERATION;
    }
    if (state == nullptr) {
        LOG_AT(SEC_LOG_FATAL, "CRYPT_setRandState: SEC_ERR_INVALID_ARG");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Reads 32 bytes whatever the caller has, so state must point to at least that many.
    tamsecAnsix931_setSeed(&g_Ansi931Rng, state, 32);
    return 0;
}

int CRYPT_saveRandState(const char* path) {
    if (!x931Current("CRYPT_saveRandState", SEC_LOG_ERROR)) {
        return static_cast<int>(SEC_ERR_HW_DO_NOT_SUPPORT_THIS_OPERATION);
    }
    if (path == nullptr) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_saveRandState: SEC_ERROR");
        return -1;
    }
    // Zeroed because the whole array is written to the file: bytes that tamsecAnsix931_getSeed
    // does not fill are saved as zeros, not as old stack contents.
    uint8_t state[kStateFileSize] = {};
    uint32_t length = 0;
    tamsecAnsix931_getSeed(&g_Ansi931Rng, state, &length);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    int rc = -1;
    if (f == nullptr) {
        if (fd >= 0) {
            // Once fdopen succeeds, the stream owns the descriptor and fclose closes it; only when
            // fdopen fails must it be closed here.
            close(fd);
        }
    } else {
        // A file that existed keeps its old mode unless it is set here.
        bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && std::fwrite(state, 1, sizeof(state), f) == sizeof(state);
        // fclose stands first so that it runs even after a failed write. It also flushes, so its
        // own failure means the data may not have reached the file.
        ok = std::fclose(f) == 0 && ok;
        rc = ok ? 0 : -1;
    }
    tamsec_cleanseData(state, sizeof(state));
    if (rc != 0) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_saveRandState: SEC_ERROR");
    }
    return rc;
}

int CRYPT_loadRandState(const char* path) {
    if (!x931Current("CRYPT_loadRandState", SEC_LOG_ERROR)) {
        return static_cast<int>(SEC_ERR_HW_DO_NOT_SUPPORT_THIS_OPERATION);
    }
    FILE* f = nullptr;
    if (path == nullptr || tamsec_fopen(&f, path, "rb") != 0 || f == nullptr) {
        LOG_AT(SEC_LOG_FATAL, "CRYPT_loadRandState: SEC_ERROR");
        return -1;
    }
    uint8_t state[kStateFileSize] = {};
    size_t n = tamsec_fread(state, sizeof(state), f);
    // Closed before the result is judged, so the stream is released on the failure path too.
    int closed = tamsec_fclose(f);
    int rc = -1;
    if (n == 0 || closed != 0) {
        LOG_AT(SEC_LOG_FATAL, "CRYPT_loadRandState: SEC_ERROR");
    } else {
        rc = static_cast<int>(CRYPT_setRandState(state));
    }
    tamsec_cleanseData(state, sizeof(state));
    return rc;
}

uint32_t CRYPT_addEntropy(const uint8_t* data, uint32_t length) {
    if (!x931Current("CRYPT_addEntropy", SEC_LOG_FATAL)) {
        return SEC_ERR_HW_DO_NOT_SUPPORT_THIS_OPERATION;
    }
    if (data == nullptr || length == 0) {
        LOG_AT(SEC_LOG_ERROR, "CRYPT_addEntropy:Invalid Arguments");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return addEntropy(data, length);
}

}  // extern "C"
