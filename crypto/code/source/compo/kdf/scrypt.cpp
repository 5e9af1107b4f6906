// scrypt (RFC 7914) with its parameter limits and the optional progress callback.
#include <cstring>

#include "../hash/hash_internal.h"
#include "sec_error.h"
#include "sec_kdf.h"
#include "sec_log.h"

// Process-wide callback settings, set before derivations start and read without a lock.
TAMSEC_SCRYPT_CB g_TamsecScryptCb = nullptr;
int64_t g_ScryptTimeOutDur = 0;

namespace {

constexpr uint64_t kMax57 = (1ULL << 57) - 1;

// n must lie in 1 to 31, since a shift by the full 32 bits is undefined; the callers pass 7, 9, 13
// and 18.
uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Salsa20/8 core over 16 little-endian words, in place.
void salsa8(uint32_t b[16]) {
    uint32_t x[16];
    std::memcpy(x, b, sizeof(x));
    // Each pass does two of the eight rounds, first down the columns and then along the rows.
    // Within each group of four statements a line uses the result of the one above, so their order
    // matters.
    for (int i = 0; i < 8; i += 2) {
        x[4] ^= rotl(x[0] + x[12], 7);
        x[8] ^= rotl(x[4] + x[0], 9);
        x[12] ^= rotl(x[8] + x[4], 13);
        x[0] ^= rotl(x[12] + x[8], 18);
        x[9] ^= rotl(x[5] + x[1], 7);
        x[13] ^= rotl(x[9] + x[5], 9);
        x[1] ^= rotl(x[13] + x[9], 13);
        x[5] ^= rotl(x[1] + x[13], 18);
        x[14] ^= rotl(x[10] + x[6], 7);
        x[2] ^= rotl(x[14] + x[10], 9);
        x[6] ^= rotl(x[2] + x[14], 13);
        x[10] ^= rotl(x[6] + x[2], 18);
        x[3] ^= rotl(x[15] + x[11], 7);
        x[7] ^= rotl(x[3] + x[15], 9);
        x[11] ^= rotl(x[7] + x[3], 13);
        x[15] ^= rotl(x[11] + x[7], 18);
        x[1] ^= rotl(x[0] + x[3], 7);
        x[2] ^= rotl(x[1] + x[0], 9);
        x[3] ^= rotl(x[2] + x[1], 13);
        x[0] ^= rotl(x[3] + x[2], 18);
        x[6] ^= rotl(x[5] + x[4], 7);
        x[7] ^= rotl(x[6] + x[5], 9);
        x[4] ^= rotl(x[7] + x[6], 13);
        x[5] ^= rotl(x[4] + x[7], 18);
        x[11] ^= rotl(x[10] + x[9], 7);
        x[8] ^= rotl(x[11] + x[10], 9);
        x[9] ^= rotl(x[8] + x[11], 13);
        x[10] ^= rotl(x[9] + x[8], 18);
        x[12] ^= rotl(x[15] + x[14], 7);
        x[13] ^= rotl(x[12] + x[15], 9);
        x[14] ^= rotl(x[13] + x[12], 13);
        x[15] ^= rotl(x[14] + x[13], 18);
    }
    for (int i = 0; i < 16; ++i) {
        b[i] += x[i];
    }
}

// scryptBlockMix with Salsa20/8 over 2r 64-byte sub-blocks held as words: B into Y, the even outputs first.
void blockMix(const uint32_t* b, uint32_t* y, uint32_t r) {
    uint32_t x[16];
    std::memcpy(x, b + (2 * r - 1) * 16, sizeof(x));
    for (uint32_t i = 0; i < 2 * r; ++i) {
        for (int k = 0; k < 16; ++k) {
            x[k] ^= b[i * 16 + k];
        }
        salsa8(x);
        // With r = 2 the outputs 0, 1, 2, 3 go to slots 0, 2, 1, 3. Y must not overlap B, because
        // slots are filled while later sub-blocks of B are still to be read.
        uint32_t slot = (i % 2 == 0) ? i / 2 : r + i / 2;
        std::memcpy(y + slot * 16, x, sizeof(x));
    }
    tamsec_cleanseData(x, sizeof(x));
}

// Measures one roMix lane against g_ScryptTimeOutDur. A start of -1 means there is no reading, and
// check() then does nothing, as it does for a current tick of -1.
struct LaneTimer {
    long start = -1;

    void restart() {
        if (g_TamsecScryptCb != nullptr) {
            start = tamsec_tick();
        }
    }
    // Calls the callback when the lane has run longer than the set duration, then starts counting again.
    void check() {
        TAMSEC_SCRYPT_CB cb = g_TamsecScryptCb;
        if (cb == nullptr) {
            return;
        }
        long now = tamsec_tick();
        if (now == -1 || start == -1) {
            return;
        }
        int64_t elapsed = static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(start));
        if (elapsed < 0) {
            elapsed = static_cast<int64_t>(static_cast<uint64_t>(elapsed) + INT64_MAX);
        }
        if (elapsed > g_ScryptTimeOutDur) {
            cb();
            start = tamsec_tick();
        }
    }
};

// scryptROMix over one lane of 32r words (little-endian in memory, converted in place).
void roMix(uint8_t* lane, uint32_t r, uint64_t n, uint32_t* v, uint32_t* xy) {
    // 32r words are the 128r bytes of a lane. xy holds two such runs, X then Y, and v needs room
    // for n of them.
    const size_t words = 32 * static_cast<size_t>(r);
    uint32_t* x = xy;
    uint32_t* y = xy + words;
    for (size_t k = 0; k < words; ++k) {
        x[k] = tamsec_hash::loadLe32(lane + 4 * k);
    }
    LaneTimer timer;
    timer.restart();
    for (uint64_t j = 0; j < n; ++j) {
        timer.check();
        // V[j] is the state before mixing step j, so V[0] is the lane's input itself.
        std::memcpy(v + j * words, x, words * 4);
        blockMix(x, y, r);
        std::memcpy(x, y, words * 4);
    }
    // This pass only reads V. The entry used depends on the current state, so all n entries must
    // stay in memory.
    for (uint64_t j = 0; j < n; ++j) {
        timer.check();
        // Integerify: the first 64 bits of the last sub-block; N is a power of two, so mod N is a mask.
        uint64_t idx = (static_cast<uint64_t>(x[(2 * r - 1) * 16 + 1]) << 32 | x[(2 * r - 1) * 16]) & (n - 1);
        const uint32_t* vj = v + idx * words;
        for (size_t k = 0; k < words; ++k) {
            x[k] ^= vj[k];
        }
        blockMix(x, y, r);
        std::memcpy(x, y, words * 4);
    }
    for (size_t k = 0; k < words; ++k) {
        tamsec_hash::storeLe32(lane + 4 * k, x[k]);
    }
}

// The order of the checks decides which code and log line a caller gets when several limits are
// broken. Later checks also rely on earlier ones: r and p must be non-zero before they divide
// kMax57.
uint32_t checkParameters(uint64_t n, uint32_t r, uint32_t p, uint64_t outLen) {
    if (outLen > 0xFFFFFFFFULL * 32) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_scrypt_parameter_check : rlen > (2^32 - 1) * 32");
        return SEC_CRYPT_ERR_LARGE_DATA_SIZE;
    }
    // n & (n - 1) clears the lowest set bit, so a power of two gives 0: 16 & 15 is 0, but 3 & 2 is
    // 2. The mask in roMix depends on this.
    if (p == 0 || r == 0 || n < 2 || (n & (n - 1)) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_scrypt_parameter_check : Invalid value for [N_, r_, p_]*");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // For r = 1 the bound is 2^16, so N = 32768 passes and 65536 does not. From r = 4 on the bound
    // is beyond 64 bits and the shift would be undefined, hence the test of r first.
    if (r <= 3 && n >= (1ULL << (16 * r))) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_scrypt_parameter_check : N_ >= 2^(128 * r / 8)");
        return 1;
    }
    // The product is formed in 64 bits because it could wrap in 32.
    if (static_cast<uint64_t>(r) * p >= (1ULL << 30)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "tamsec_scrypt_parameter_check : p_ > (2^32 - 1)*32/(128*r_)");
        return 1;
    }
    // Dividing keeps the test itself from overflowing. With r = 1024 the largest n allowed is 2^47
    // - 1, which keeps 128 * r * n below 2^64.
    if (r > kMax57 / p || n > kMax57 / r) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "tamsec_scrypt_parameter_check : Large parameter values; not enough memory");
        return 1;
    }
    return SEC_SUCCESS;
}

// Gives null both for a size beyond size_t and for a refusal by tamsec_malloc. The caller owns the
// block and returns it through release with the same size, so that all of it is wiped.
void* allocate(uint64_t size) {
    void* block = nullptr;
    if (size > SIZE_MAX || tamsec_malloc(&block, static_cast<size_t>(size)) != 0) {
        return nullptr;
    }
    return block;
}

void release(void* block, uint64_t size) {
    if (block != nullptr) {
        tamsec_cleanseData(block, static_cast<size_t>(size));
        tamsec_free(block);
    }
}

}  // namespace

extern "C" {

// A null callback switches the calls off, whatever the duration. A refused call leaves the earlier
// settings in place.
uint32_t TAMSEC_CRYPT_setScryptCallback(TAMSEC_SCRYPT_CB callback, uint32_t duration) {
    if (callback != nullptr && duration == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "TAMSEC_CRYPT_setScryptCallback : Invalid time-out");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    g_TamsecScryptCb = callback;
    g_ScryptTimeOutDur = duration;
    return SEC_SUCCESS;
}

uint32_t tamsec_scrypt(const uint8_t* passwd, uint64_t passwdLen, const uint8_t* salt, uint64_t saltLen, uint64_t N,
                       uint32_t r, uint32_t p, uint8_t* out, uint64_t outLen) {
    if ((passwd == nullptr && passwdLen > 0) || (salt == nullptr && saltLen > 0) || out == nullptr || outLen == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "tamsec_scrypt : Invalid value for [passwdlen, passwd, saltlen, salt, rlen, result]*");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t rc = checkParameters(N, r, p, outLen);
    if (rc != SEC_SUCCESS) {
        return rc;
    }
    const uint64_t laneBytes = 128ULL * r;
    const uint64_t bBytes = laneBytes * p;
    const uint64_t xyBytes = 2 * laneBytes;
    // 128 r N fits in 64 bits (checked above); the allocator refuses anything above its ceiling.
    const uint64_t vBytes = laneBytes * N;
    void* b = allocate(bBytes);
    void* xy = allocate(xyBytes);
    void* v = allocate(vBytes);
    // Nothing derived from the password is in the buffers yet, so they are freed without wiping.
    if (b == nullptr || xy == nullptr || v == nullptr) {
        tamsec_free(v);
        tamsec_free(xy);
        tamsec_free(b);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* bb = static_cast<uint8_t*>(b);
    // One PBKDF2 iteration fills all lanes; with r = 8 and p = 2 that is 2048 bytes.
    tamsec_PBKDF2_SHA256(passwd, passwdLen, salt, saltLen, 1, bb, bBytes);
    // Lanes are mixed one after another in the same V and XY, so only B grows with p.
    for (uint32_t k = 0; k < p; ++k) {
        roMix(bb + k * laneBytes, r, N, static_cast<uint32_t*>(v), static_cast<uint32_t*>(xy));
    }
    // The mixed lanes now serve as the salt, so B has to stay intact until this call is done.
    tamsec_PBKDF2_SHA256(passwd, passwdLen, bb, bBytes, 1, out, outLen);
    release(v, vBytes);
    release(xy, xyBytes);
    release(b, bBytes);
    return SEC_SUCCESS;
}

}  // extern "C"
