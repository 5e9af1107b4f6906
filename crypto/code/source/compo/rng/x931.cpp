// The ANSI X9.31 (appendix A.2.4) generator and its date-time source.
#include <cstring>

#include "rng_internal.h"
#include "sec_cid.h"
#include "sec_hash.h"
#include "sec_log.h"

namespace tamsec_rng {
// Not recursive, and held by tamsecAnsix931_gen while it calls the date-time source, so a source
// must not take it, nor draw from an X9.31 generator itself.
std::mutex g_x931Lock;
}  // namespace tamsec_rng

using tamsec_rng::g_x931Lock;

namespace {

void abstractXtor(tamsecByteGenerator*) { Object_abstract(); }
int abstractGen(tamsecByteGenerator*, uint8_t*, uint32_t) {
    Object_abstract();
    return 0;
}
void dtXtor(tamsecByteGenerator*) {}
int dtGen(tamsecByteGenerator* self, uint8_t* out, uint32_t length) {
    return tamsecSwDt_gen(reinterpret_cast<tamsecSwDt*>(self), out, length);
}
void x931Xtor(tamsecByteGenerator* self) { tamsecAnsix931_xtor(reinterpret_cast<tamsecAnsix931*>(self)); }
int x931Gen(tamsecByteGenerator* self, uint8_t* out, uint32_t length) {
    return tamsecAnsix931_gen(reinterpret_cast<tamsecAnsix931*>(self), out, length);
}

bool sha1(uint8_t* out, const uint8_t* data, uint32_t length) {
    uint32_t outLength = 0;
    return CRYPT_digest(CID_SHA1, data, length, out, &outLength) == 0;
}

void encryptBlock(tamsecBlkCiph* cipher, uint8_t* out, const uint8_t* in) { cipher->vtbl->crypt(cipher, out, in, 1); }

}  // namespace

extern "C" {

const tamsecByteGeneratorVTable CP_tamsecByteGeneratorVTABLE = {CP_ObjectVTABLE, abstractXtor, abstractGen};
const tamsecByteGeneratorVTable CP_tamsecSwDtVTABLE = {&CP_tamsecByteGeneratorVTABLE, dtXtor, dtGen};
const tamsecByteGeneratorVTable CP_tamsecAnsix931VTABLE = {&CP_tamsecByteGeneratorVTABLE, x931Xtor, x931Gen};

void tamsecSwDt_ctor(tamsecSwDt* self) { self->vtbl = &CP_tamsecSwDtVTABLE; }

// The vector is SHA-1 over the time and the thread id, cut or stretched to length. It repeats
// while both stay the same; the chaining through V is what sets successive blocks of the generator
// apart. Returns 0 when the clock or the hash fails.
int tamsecSwDt_gen(tamsecSwDt*, uint8_t* out, uint32_t length) {
    time_t now = 0;
    if (tamsec_get_utc_time(&now) != 0) {
        return 0;
    }
    uint8_t seed[16];
    auto seconds = static_cast<uint64_t>(now);
    uint64_t thread = tamsec_get_thread_id();
    std::memcpy(seed, &seconds, 8);
    std::memcpy(seed + 8, &thread, 8);
    uint8_t digest[20];
    if (!sha1(digest, seed, sizeof(seed))) {
        return 0;
    }
    // The stretching below hashes all length bytes, also those not filled yet, so they need a
    // defined value first.
    std::memset(out, 0, length);
    uint32_t filled = length < 20 ? length : 20;
    std::memcpy(out, digest, filled);
    // Longer vectors: hash the whole buffer again for each further 20 bytes.
    while (filled < length) {
        if (!sha1(digest, out, length)) {
            return 0;
        }
        // For length 45 the digests fill bytes 0-19, 20-39 and 40-44, the last with n = 5.
        uint32_t n = length - filled < 20 ? length - filled : 20;
        std::memcpy(out + filled, digest, n);
        filled += n;
    }
    return 1;
}

// Keeps the two pointers as they are, so cipher and dt must outlive the generator. Without a
// cipher ulBlkSize stays 0, and tamsecAnsix931_gen then refuses to draw.
void tamsecAnsix931_ctor(tamsecAnsix931* self, tamsecBlkCiph* cipher, tamsecByteGenerator* dt) {
    self->vtbl = &CP_tamsecAnsix931VTABLE;
    self->pCipher = cipher;
    self->pDt = dt;
    self->ulBlkSize = 0;
    std::memset(self->aucV, 0, sizeof(self->aucV));
    std::memset(self->aucDT, 0, sizeof(self->aucDT));
    if (cipher == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", "Invalid Cipher has been set");
    } else {
        self->ulBlkSize = cipher->vtbl->blkSize(cipher);
    }
    if (dt == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", "Invalid DT has been set");
    } else if (self->ulBlkSize != 0) {
        // tamsecAnsix931_gen encrypts aucDT before it asks for a new vector, so the first one is
        // fetched here.
        dt->vtbl->gen(dt, self->aucDT, static_cast<uint32_t>(self->ulBlkSize));
    }
}

// Takes no lock and leaves the cipher and the date-time source to their owner; no draw may still
// be running.
void tamsecAnsix931_xtor(tamsecAnsix931* self) {
    tamsec_cleanseData(self->aucV, sizeof(self->aucV));
    tamsec_cleanseData(self->aucDT, sizeof(self->aucDT));
}

// Returns 1 on success. After a 0 from the loop, out may already hold finished blocks and V has
// moved on, so the output must be discarded.
int tamsecAnsix931_gen(tamsecAnsix931* self, uint8_t* out, uint32_t length) {
    if (out == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", "INVALID POINTERS");
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_x931Lock);
    size_t b = self->ulBlkSize;
    // The work buffers below hold 32 bytes, which caps the block size.
    if (b == 0 || b > 32 || self->pCipher == nullptr || self->pDt == nullptr) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "%s", "Invalid Block Cipher Size");
        return 0;
    }
    uint8_t i[32], r[32], t[32];
    int ok = 1;
    for (uint32_t done = 0; done < length; done += static_cast<uint32_t>(b)) {
        // I = E(DT); R = E(I xor V); V = E(R xor I).
        encryptBlock(self->pCipher, i, self->aucDT);
        tamsec_memxor(t, i, self->aucV, b);
        encryptBlock(self->pCipher, r, t);
        tamsec_memxor(t, r, i, b);
        encryptBlock(self->pCipher, self->aucV, t);
        // The vector for the next block is fetched before R is copied out, so a failing source
        // withholds the current block too.
        if (self->pDt->vtbl->gen(self->pDt, self->aucDT, static_cast<uint32_t>(b)) != 1) {
            ok = 0;
            break;
        }
        // With 16-byte blocks and length 20 the second round copies 4 bytes and drops the other 12
        // of R; the next draw starts on a new block.
        uint32_t n = length - done < b ? length - done : static_cast<uint32_t>(b);
        std::memcpy(out + done, r, n);
    }
    tamsec_cleanseData(i, sizeof(i));
    tamsec_cleanseData(r, sizeof(r));
    tamsec_cleanseData(t, sizeof(t));
    return ok;
}

void tamsecAnsix931_setSeed(tamsecAnsix931* self, const uint8_t* seed, uint32_t length) {
    std::lock_guard<std::mutex> lock(g_x931Lock);
    // A longer seed is cut to the size of aucV; a shorter one replaces the leading bytes and
    // leaves the rest as they were.
    std::memcpy(self->aucV, seed, length > sizeof(self->aucV) ? sizeof(self->aucV) : length);
}

// Copies the whole of aucV whatever the block size, so out needs room for all of it. On a null
// argument it returns 0 and writes nothing.
uint32_t tamsecAnsix931_getSeed(tamsecAnsix931* self, uint8_t* out, uint32_t* outLength) {
    if (self == nullptr || out == nullptr || outLength == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", "INVALID POINTERS");
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_x931Lock);
    std::memcpy(out, self->aucV, sizeof(self->aucV));
    *outLength = sizeof(self->aucV);
    return sizeof(self->aucV);
}

}  // extern "C"
