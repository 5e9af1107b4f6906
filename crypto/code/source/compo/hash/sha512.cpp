// SHA-384 and SHA-512 (FIPS 180-4): the core over tamsecSha512State and the two classes.
#include "hash_internal.h"
#include "sha512_blocks.h"

using namespace tamsec_hash;

namespace {

// Provides SHA-384 and SHA-512 over one state of 64-bit words, with blocks of 128 bytes. Data goes
// from append through tamsecSha512_upd for both, and the start words, output length and vtable
// tell them apart. A state has to be set up by the matching set function or constructor before the
// first append, and again before another message.
const uint64_t g_i384[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                            0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                            0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
const uint64_t g_i512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                            0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                            0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// blockUpdate and blockFinish hand full blocks of the state's buffer to compress; the compression forms keep their
// schedule in their own frame and clear it there, so the shared scratch area has nothing to hold.
struct Scratch {
    uint8_t unused;
};

// Compresses the single block in wbuf, whose words are already values, hence raw false.
void compressBest(tamsecSha512State* s, Scratch*) { tamsec_sha512::blocksBest(s->hash, s->wbuf, 1, false); }

uint32_t size384(const tamsecHash*) {
    return 48;
}
uint32_t size512(const tamsecHash*) {
    return 64;
}
// Serves both vtables, since absorbing data does not depend on the digest length. It reports 1
// whatever the input.
int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    tamsecSha512_upd(&reinterpret_cast<tamsecSha512*>(self)->st, data, length);
    return 1;
}
int hash384(tamsecHash* self, uint8_t* out) {
    tamsecSha384_fin(&reinterpret_cast<tamsecSha512*>(self)->st, out);
    return 1;
}
int hash512(tamsecHash* self, uint8_t* out) {
    tamsecSha512_fin(&reinterpret_cast<tamsecSha512*>(self)->st, out);
    return 1;
}
void xtor(tamsecHash* self) {
    wipeState<tamsecSha512>(self);
}
// Running the constructor again also rewrites vtbl, so the object must really be a SHA-384 one;
// the SHA-512 constructor would switch its digest length.
int reset384(tamsecHash* self) {
    tamsecSha384_ctor(reinterpret_cast<tamsecSha384*>(self));
    return 1;
}
int reset512(tamsecHash* self) {
    tamsecSha512_ctor(reinterpret_cast<tamsecSha512*>(self));
    return 1;
}

}  // namespace

extern "C" {

// Copying and wiping are instantiated for tamsecSha512, which requires tamsecSha384 to share its
// layout.
const tamsecHashVTable CP_tamsecSha384VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size384, append, copyState<tamsecSha512>, hash384, abstractTransform,
    abstractFinalRaw,        reset384, abstractReserved,
};

// Unlike the SHA-256 table, this one has the abstract entries in the single-block transform and
// raw output slots.
const tamsecHashVTable CP_tamsecSha512VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size512, append, copyState<tamsecSha512>, hash512, abstractTransform,
    abstractFinalRaw,        reset512, abstractReserved,
};

// Sets the count and chaining words but does not clear wbuf.
void tamsecSha384_set(tamsecSha512State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i384, sizeof(g_i384));
}

void tamsecSha512_set(tamsecSha512State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i512, sizeof(g_i512));
}

void tamsecSha512_upd(tamsecSha512State* state, const uint8_t* data, uint64_t length) {
    blockUpdateDirect(state, data, length, compressBest, tamsec_sha512::blocksBest);
}

void tamsecSha384_fin(tamsecSha512State* state, uint8_t* out) {
    // Six words of eight bytes make the 48 that size384 reports, so out needs room for 48 bytes.
    blockFinish(state, out, 6, compressBest);
}

void tamsecSha512_fin(tamsecSha512State* state, uint8_t* out) {
    // All eight words are written, 64 bytes in total.
    blockFinish(state, out, 8, compressBest);
}

void tamsecSha384_ctor(tamsecSha384* self) {
    self->vtbl = &CP_tamsecSha384VTABLE;
    tamsecSha384_set(&self->st);
}

void tamsecSha512_ctor(tamsecSha512* self) {
    self->vtbl = &CP_tamsecSha512VTABLE;
    tamsecSha512_set(&self->st);
}

}  // extern "C"
