// SHA-224 and SHA-256 (FIPS 180-4): the core over tamsecSha256State and the two classes.
#include "hash_internal.h"
#include "sha256_blocks.h"
#include "sec_error.h"
#include "sec_log.h"

using namespace tamsec_hash;

namespace {

// Provides SHA-224 and SHA-256 over one state type and one compression; they differ in their start
// words, in how many words are output and in their vtables. A set function must prepare the state
// before upd takes data, and a fin function ends the message. The class entries cast the object
// and forward to these functions, while each reset runs the matching constructor again.
const uint32_t g_i224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                            0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
const uint32_t g_i256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// blockUpdate and blockFinish hand full blocks of the state's buffer to compress; the compression forms keep their
// schedule in their own frame and clear it there, so the shared scratch area has nothing to hold.
struct Scratch {
    uint8_t unused;
};

// wbuf already holds word values at this point, so raw is false; passing true would swap the bytes
// of each word once more.
void compressBest(tamsecSha256State* s, Scratch*) { tamsec_sha256::blocksBest(s->hash, s->wbuf, 1, false); }

uint32_t size224(const tamsecHash*) { return 28; }
uint32_t size256(const tamsecHash*) { return 32; }
int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    tamsecSha256_upd(&reinterpret_cast<tamsecSha256*>(self)->st, data, length);
    return 1;
}
int hash224(tamsecHash* self, uint8_t* out) {
    tamsecSha224_fin(&reinterpret_cast<tamsecSha256*>(self)->st, out);
    return 1;
}
int hash256(tamsecHash* self, uint8_t* out) {
    tamsecSha256_fin(&reinterpret_cast<tamsecSha256*>(self)->st, out);
    return 1;
}
void xtor(tamsecHash* self) { wipeState<tamsecSha256>(self); }
void transform(tamsecHash* self, const uint8_t* block) {
    tamsecSha256_Trans(&reinterpret_cast<tamsecSha256*>(self)->st, block);
}
// Writes all eight chaining words, 32 bytes, with no padding step and no change to the state.
void finalRaw(tamsecHash* self, uint8_t* out) {
    const tamsecSha256State& s = reinterpret_cast<tamsecSha256*>(self)->st;
    for (int i = 0; i < 8; ++i) {
        storeBe32(out + 4 * i, s.hash[i]);
    }
}
int reset224(tamsecHash* self) {
    tamsecSha224_ctor(reinterpret_cast<tamsecSha224*>(self));
    return 1;
}
int reset256(tamsecHash* self) {
    tamsecSha256_ctor(reinterpret_cast<tamsecSha256*>(self));
    return 1;
}

}  // namespace

extern "C" {

// The append, copy and wipe entries treat the object as a tamsecSha256, so tamsecSha224 has to
// keep the same layout.
const tamsecHashVTable CP_tamsecSha224VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor,     size224,          append, copyState<tamsecSha256>, hash224, abstractTransform,
    abstractFinalRaw,        reset224, abstractReserved,
};

const tamsecHashVTable CP_tamsecSha256VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size256, append, copyState<tamsecSha256>, hash256, transform, finalRaw, reset256,
    abstractReserved,
};

// Only count and hash are set; wbuf keeps its old bytes.
void tamsecSha224_set(tamsecSha256State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i224, sizeof(g_i224));
}

void tamsecSha256_set(tamsecSha256State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i256, sizeof(g_i256));
}

void tamsecSha256_upd(tamsecSha256State* state, const uint8_t* data, uint64_t length) {
    // The first callback is bound to one block in wbuf; the second accepts a run of blocks at any
    // address.
    blockUpdateDirect(state, data, length, compressBest, tamsec_sha256::blocksBest);
}

// Seven words of four bytes give the 28 bytes that size224 reports; the eighth chaining word is
// left out.
void tamsecSha224_fin(tamsecSha256State* state, uint8_t* out) { blockFinish(state, out, 7, compressBest); }

void tamsecSha256_fin(tamsecSha256State* state, uint8_t* out) { blockFinish(state, out, 8, compressBest); }

void tamsecSha256_Trans(tamsecSha256State* state, const uint8_t* block) {
    // This overwrites wbuf, so input buffered there by an earlier upd would be lost, and count
    // does not include this block. The conversion that follows must precede compressBest, which
    // expects word values rather than message bytes.
    std::memcpy(state->wbuf, block, 64);
    wordsToBigEndian(state->wbuf, 16);
    Scratch scratch;
    compressBest(state, &scratch);
    wipeScratch(&scratch, sizeof scratch);
}

void tamsecSha224_ctor(tamsecSha224* self) {
    self->vtbl = &CP_tamsecSha224VTABLE;
    tamsecSha224_set(&self->st);
}

void tamsecSha256_ctor(tamsecSha256* self) {
    self->vtbl = &CP_tamsecSha256VTABLE;
    tamsecSha256_set(&self->st);
}

}  // extern "C"
