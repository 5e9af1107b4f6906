// Counter mode: the key stream is the encryption of successive counter blocks, and calls continue it seamlessly.
#include <algorithm>
#include <cstring>

#include "sec_sys.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

// Encrypts and decrypts with one operation: the input is XORed with encrypted counter blocks, so
// the same call serves both directions. Three pieces of state carry over between calls: pCounter
// holds the next counter block not yet encrypted, aucStream the key stream block last used in
// part, and uiResidue the index of its first unused byte, with 0 for none left. An object is bound
// to an engine by tamsecCtr_ctor1 or tamsecCtr_setUp, given its start counter through setIv, then
// run through process. The engine must outlive it, because the destructor asks it for the block
// size.
constexpr uint32_t kStream = 16;

uint64_t loadBe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

void storeBe64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

void abstractXtor(tamsecSymOpMode*) { abstractSlot(); }
// There is no return statement here, so this handler relies on abstractSlot not coming back.
uint32_t abstractBlkSize(const tamsecSymOpMode*) { abstractSlot(); }
int abstractProcess(tamsecSymOpMode*, uint8_t*, const uint8_t*, uint64_t) { abstractSlot(); }
int abstractSetIv(tamsecSymOpMode*, const uint8_t*, uint32_t) { abstractSlot(); }

uint32_t ctrBlkSize(const tamsecSymOpMode* self) {
    return engineBlock(reinterpret_cast<const tamsecCtr*>(self)->pEngine);
}

int ctrSetIv(tamsecSymOpMode* self, const uint8_t* iv, uint32_t length) {
    auto* ctr = reinterpret_cast<tamsecCtr*>(self);
    // The null test on pCounter stands before engineBlock, so an object fresh from tamsecCtr_ctor,
    // whose engine is null as well, gets -1 without its engine being used.
    if (iv == nullptr || ctr->pCounter == nullptr || length != engineBlock(ctr->pEngine)) {
        return -1;
    }
    std::memcpy(ctr->pCounter, iv, length);
    // Drops key stream left over from the previous IV; the next call would otherwise begin with
    // it.
    ctr->uiResidue = 0;
    return 0;
}

void nextStreamBlock(tamsecCtr* ctr, uint32_t block) {
    engineCrypt(ctr->pEngine, ctr->aucStream, ctr->pCounter);
    ctr_inc(ctr->pCounter, block * 8);
}

int ctrProcess(tamsecSymOpMode* self, uint8_t* out, const uint8_t* in, uint64_t bytes) {
    auto* ctr = reinterpret_cast<tamsecCtr*>(self);
    const uint32_t block = engineBlock(ctr->pEngine);
    uint32_t r = ctr->uiResidue;
    while (r != 0 && bytes > 0) {
        *out++ = static_cast<uint8_t>(*in++ ^ ctr->aucStream[r]);
        // With 16-byte blocks, a first call of 20 bytes ends with a residue of 4. A second call of
        // 20 takes stream bytes 4 to 15 here, wraps to 0 after 12 bytes and leaves 8 for the code
        // below.
        r = (r + 1) % block;
        --bytes;
    }
    // On true the helper has done all whole blocks and must have advanced pCounter itself, since
    // nothing here does. On false the loop below takes the same bytes.
    if (bytes >= block && aesCtrBlocks(ctr->pEngine, ctr->pCounter, out, in, static_cast<size_t>(bytes / block))) {
        const uint64_t length = bytes / block * block;
        in += length;
        out += length;
        bytes -= length;
    }
    // Whole blocks go through the engine in runs: the counters of a run first, then one call for all of them.
    constexpr uint32_t kRun = 32;
    uint8_t stream[kRun * kStream];
    bool usedStream = false;
    while (bytes >= block) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kRun, bytes / block));
        if (block == kStream) {
            // The 128-bit counter counts in two words held in registers, written back after the run.
            uint64_t high = loadBe64(ctr->pCounter);
            uint64_t low = loadBe64(ctr->pCounter + 8);
            for (uint32_t b = 0; b < n; ++b) {
                storeBe64(stream + b * kStream, high);
                storeBe64(stream + b * kStream + 8, low);
                // A low word of all ones wraps to 0 and carries into the high word, as ctr_inc
                // would do over 128 bits.
                if (++low == 0) {
                    ++high;
                }
            }
            storeBe64(ctr->pCounter, high);
            storeBe64(ctr->pCounter + 8, low);
        } else {
            for (uint32_t b = 0; b < n; ++b) {
                std::memcpy(stream + b * block, ctr->pCounter, block);
                ctr_inc(ctr->pCounter, block * 8);
            }
        }
        engineCryptBlocks(ctr->pEngine, stream, stream, n);
        usedStream = true;
        const size_t length = static_cast<size_t>(n) * block;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t a;
            uint64_t k;
            std::memcpy(&a, in + i, 8);
            std::memcpy(&k, stream + i, 8);
            a ^= k;
            std::memcpy(out + i, &a, 8);
        }
        for (; i < length; ++i) {
            out[i] = static_cast<uint8_t>(in[i] ^ stream[i]);
        }
        in += length;
        out += length;
        bytes -= length;
    }
    if (usedStream) {
        tamsec_cleanseData(stream, sizeof(stream));
    }
    // Fewer than block bytes remain, and r is 0 because the first loop stops with bytes left only
    // then. The unused end of aucStream serves the next call.
    if (bytes > 0) {
        nextStreamBlock(ctr, block);
        const auto t = static_cast<uint32_t>(bytes);
        tamsec_memxor(out, in, ctr->aucStream, t);
        r = t;
    }
    ctr->uiResidue = r;
    return 1;
}

void ctrXtor(tamsecSymOpMode* self) {
    auto* ctr = reinterpret_cast<tamsecCtr*>(self);
    tamsec_cleanseData(ctr->aucStream, sizeof(ctr->aucStream));
    ctr->uiResidue = 0;
    if (ctr->pCounter != nullptr) {
        tamsec_cleanseData(ctr->pCounter, engineBlock(ctr->pEngine));
        tamsec_free(ctr->pCounter);
        ctr->pCounter = nullptr;
    }
}

}  // namespace

extern "C" {

const tamsecSymOpModeVTable CP_tamsecSymOpModeVTABLE = {CP_ObjectVTABLE, abstractXtor, abstractBlkSize, abstractProcess,
                                                        abstractSetIv};
const tamsecSymOpModeVTable CP_tamsecCtrVTABLE = {&CP_tamsecSymOpModeVTABLE, ctrXtor, ctrBlkSize, ctrProcess, ctrSetIv};

// Adds one to a big-endian counter, modulo 2^bits. For 12 bits, AF FF becomes A0 00: the last byte
// wraps, the low four bits of the top byte wrap too, and its upper four stay.
void ctr_inc(uint8_t* counter, uint32_t bits) {
    uint32_t n = bits / 8;
    const uint32_t rest = bits % 8;
    if (rest != 0) {
        // Only the low bits of the top byte belong to the counter.
        const auto mask = static_cast<uint8_t>((1U << rest) - 1U);
        for (uint32_t i = n + 1; i-- > 1;) {
            if (++counter[i] != 0) {
                return;
            }
        }
        counter[0] = static_cast<uint8_t>((counter[0] & ~mask) | ((counter[0] + 1U) & mask));
        return;
    }
    while (n-- > 0) {
        if (++counter[n] != 0) {
            return;
        }
    }
}

void tamsecCtr_ctor(tamsecCtr* self) {
    self->vtbl = &CP_tamsecCtrVTABLE;
    self->pEngine = nullptr;
    self->pCounter = nullptr;
    std::memset(self->aucStream, 0, sizeof(self->aucStream));
    self->uiResidue = 0;
}

int tamsecCtr_ctor1(tamsecCtr* self, tamsecBlkCiph* engine) {
    tamsecCtr_ctor(self);
    if (engineBlock(engine) > kStream) {
        return -1;
    }
    self->pEngine = engine;
    self->pCounter = static_cast<uint8_t*>(allocRecord(engineBlock(engine), "tamsecCtr_ctor1"));
    return self->pCounter != nullptr ? 1 : -1;
}

int tamsecCtr_setUp(tamsecCtr* self, tamsecBlkCiph* engine) {
    // Wipes and frees the earlier counter, so self must already be constructed and its old engine
    // still alive.
    ctrXtor(reinterpret_cast<tamsecSymOpMode*>(self));
    return tamsecCtr_ctor1(self, engine);
}

}  // extern "C"
