#pragma once
// Helpers shared by the hash classes.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sec_hash.h"
#include "sec_sys.h"

namespace tamsec_hash {

inline uint32_t rotl32(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }
inline uint32_t rotr32(uint32_t x, unsigned n) { return (x >> n) | (x << ((32 - n) & 31)); }
inline uint64_t rotr64(uint64_t x, unsigned n) { return (x >> n) | (x << ((64 - n) & 63)); }
inline uint32_t loadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint32_t loadLe32(const uint8_t* p) {
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
inline uint64_t loadBe64(const uint8_t* p) { return (uint64_t{loadBe32(p)} << 32) | loadBe32(p + 4); }
inline void storeBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void storeLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void storeBe64(uint8_t* p, uint64_t v) {
    storeBe32(p, static_cast<uint32_t>(v >> 32));
    storeBe32(p + 4, static_cast<uint32_t>(v));
}

// The words of a block buffer hold bytes in memory order; make them the big-endian values.
inline void wordsToBigEndian(uint32_t* words, int count) {
    for (int i = 0; i < count; ++i) {
        words[i] = loadBe32(reinterpret_cast<const uint8_t*>(&words[i]));
    }
}

// The same for 64-bit words, and a big-endian store of either width.
inline void wordsToBigEndian(uint64_t* words, int count) {
    for (int i = 0; i < count; ++i) {
        words[i] = loadBe64(reinterpret_cast<const uint8_t*>(&words[i]));
    }
}
inline void storeBe(uint8_t* p, uint32_t v) { storeBe32(p, v); }
inline void storeBe(uint8_t* p, uint64_t v) { storeBe64(p, v); }

// Adds length to a message byte count kept as two words, low first.
inline void addByteCount(uint32_t* count, uint64_t length) {
    uint64_t low = uint64_t{count[0]} + (length & 0xFFFFFFFFU);
    count[0] = static_cast<uint32_t>(low);
    count[1] += static_cast<uint32_t>(low >> 32) + static_cast<uint32_t>(length >> 32);
}
inline void addByteCount(uint64_t* count, uint64_t length) {
    uint64_t before = count[0];
    count[0] += length;
    if (count[0] < before) {
        ++count[1];
    }
}

// Zeroes a work area in a way the compiler keeps: the barrier makes the stores observable.
inline void wipeScratch(void* area, size_t length) {
    std::memset(area, 0, length);
    __asm__ __volatile__("" : : "r"(area) : "memory");
}

// Message streaming of the hashes over blocks of 16 big-endian words (SHA-256 and SM3 with 32-bit words, SHA-512
// with 64-bit ones): the state's count[0..1] counts bytes (low, high), its wbuf holds the block being filled and
// compress(state, scratch) takes a full one whose words hold the big-endian values, using scratch as its work
// area (the message schedule); the area is wiped once, after the call's last block, not after every block.
template <class State, class Scratch>
void blockUpdate(State* state, const uint8_t* data, uint64_t length, void (*compress)(State*, Scratch*)) {
    constexpr size_t kBlock = sizeof(state->wbuf);
    size_t p = static_cast<size_t>(state->count[0] % kBlock);
    addByteCount(state->count, length);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(state->wbuf);
    Scratch scratch;
    bool used = false;
    while (length >= kBlock - p) {
        size_t take = kBlock - p;
        std::memcpy(bytes + p, data, take);
        wordsToBigEndian(state->wbuf, 16);
        compress(state, &scratch);
        used = true;
        data += take;
        length -= take;
        p = 0;
    }
    if (used) {
        wipeScratch(&scratch, sizeof scratch);
    }
    if (length > 0) {
        std::memcpy(bytes + p, data, static_cast<size_t>(length));
    }
}

// blockUpdate with the whole blocks of the caller's data run straight from it: a started block is completed
// through the buffer, then blocks(hash, data, count, raw = true) takes the whole ones, and the rest is buffered.
template <class State, class Scratch, class Word>
void blockUpdateDirect(State* state, const uint8_t* data, uint64_t length, void (*compress)(State*, Scratch*),
                       void (*blocks)(Word*, const void*, size_t, bool)) {
    constexpr size_t kBlock = sizeof(state->wbuf);
    if (length < kBlock) {
        blockUpdate(state, data, length, compress);
        return;
    }
    const size_t p = static_cast<size_t>(state->count[0] % kBlock);
    if (p != 0) {
        const size_t take = kBlock - p;
        blockUpdate(state, data, take, compress);
        data += take;
        length -= take;
    }
    const uint64_t whole = length / kBlock;
    if (whole > 0) {
        addByteCount(state->count, whole * kBlock);
        blocks(state->hash, data, static_cast<size_t>(whole), true);
        data += whole * kBlock;
        length -= whole * kBlock;
    }
    if (length > 0) {
        blockUpdate(state, data, length, compress);
    }
}

// Pads the message (0x80, zeros, the bit length in two words) of a hash over blocks of 16 big-endian words (SHA-256
// and SM3 with 32-bit words, SHA-512 with 64-bit ones), compresses the last block(s) and writes the first words
// words of the chaining value big-endian. The state's count[0..1] counts bytes (low, high).
template <class State, class Scratch>
void blockFinish(State* state, uint8_t* out, int words, void (*compress)(State*, Scratch*)) {
    using Word = std::remove_cvref_t<decltype(state->wbuf[0])>;
    constexpr size_t kBlock = 16 * sizeof(Word);
    constexpr size_t kLengthAt = 14 * sizeof(Word);
    constexpr unsigned kHighBits = 8 * sizeof(Word) - 3;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(state->wbuf);
    size_t p = static_cast<size_t>(state->count[0] % kBlock);
    Scratch scratch;
    bytes[p++] = 0x80;
    if (p > kLengthAt) {
        std::memset(bytes + p, 0, kBlock - p);
        wordsToBigEndian(state->wbuf, 16);
        compress(state, &scratch);
        p = 0;
    }
    std::memset(bytes + p, 0, kLengthAt - p);
    wordsToBigEndian(state->wbuf, 14);
    state->wbuf[14] = (state->count[1] << 3) | (state->count[0] >> kHighBits);
    state->wbuf[15] = state->count[0] << 3;
    compress(state, &scratch);
    wipeScratch(&scratch, sizeof scratch);
    for (int i = 0; i < words; ++i) {
        storeBe(out + sizeof(Word) * i, state->hash[i]);
    }
}

// Slots a class does not implement.
void abstractTransform(tamsecHash* self, const uint8_t* block);
void abstractFinalRaw(tamsecHash* self, uint8_t* out);
int abstractCpyContext(tamsecHash* self, const tamsecHash* src);
int abstractReset(tamsecHash* self);
void abstractReserved();

// The method table of a keyed class below tamsecBlkHash (the HMAC, CMAC and XCBC classes): its own life, size,
// append and hash slots, every other slot abstract.
constexpr tamsecHashVTable keyedTable(void (*xtor)(tamsecHash*), uint32_t (*hashSize)(const tamsecHash*),
                                      int (*append)(tamsecHash*, const uint8_t*, uint64_t),
                                      int (*hash)(tamsecHash*, uint8_t*)) {
    return {
        &CP_tamsecBlkHashVTABLE, xtor,          hashSize,        append, abstractCpyContext, hash, abstractTransform,
        abstractFinalRaw,        abstractReset, abstractReserved};
}

// Copies a class record's state (everything after the method-table pointer).
template <class T>
int copyState(tamsecHash* self, const tamsecHash* src) {
    if (src == nullptr) {
        return 0;
    }
    auto* d = reinterpret_cast<T*>(self);
    const auto* s = reinterpret_cast<const T*>(src);
    std::memcpy(reinterpret_cast<uint8_t*>(d) + sizeof(d->vtbl), reinterpret_cast<const uint8_t*>(s) + sizeof(s->vtbl),
                sizeof(T) - sizeof(d->vtbl));
    return 1;
}

// Wipes a class record's state.
template <class T>
void wipeState(tamsecHash* self) {
    tamsec_cleanseData(reinterpret_cast<uint8_t*>(self) + sizeof(self->vtbl), sizeof(T) - sizeof(self->vtbl));
}

}  // namespace tamsec_hash
