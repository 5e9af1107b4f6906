// Counter mode: the key stream is the encryption of successive counter blocks, and calls continue it seamlessly.
#include <cstring>

#include "sec_sys.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

constexpr uint32_t kStream = 16;

void abstractXtor(tamsecSymOpMode*) {
    abstractSlot();
}
uint32_t abstractBlkSize(const tamsecSymOpMode*) {
    abstractSlot();
}
int abstractProcess(tamsecSymOpMode*, uint8_t*, const uint8_t*, uint64_t) {
    abstractSlot();
}
int abstractSetIv(tamsecSymOpMode*, const uint8_t*, uint32_t) {
    abstractSlot();
}

uint32_t ctrBlkSize(const tamsecSymOpMode* self) {
    return engineBlock(reinterpret_cast<const tamsecCtr*>(self)->pEngine);
}

int ctrSetIv(tamsecSymOpMode* self, const uint8_t* iv, uint32_t length) {
    auto* ctr = reinterpret_cast<tamsecCtr*>(self);
    if (iv == nullptr || ctr->pCounter == nullptr || length != engineBlock(ctr->pEngine)) {
        return -1;
    }
    std::memcpy(ctr->pCounter, iv, length);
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
        r = (r + 1) % block;
        --bytes;
    }
    while (bytes >= block) {
        nextStreamBlock(ctr, block);
        uint32_t i = 0;
        for (; i + 8 <= block; i += 8) {
            uint64_t a;
            uint64_t k;
            std::memcpy(&a, in + i, 8);
            std::memcpy(&k, ctr->aucStream + i, 8);
            a ^= k;
            std::memcpy(out + i, &a, 8);
        }
        for (; i < block; ++i) {
            out[i] = static_cast<uint8_t>(in[i] ^ ctr->aucStream[i]);
        }
        in += block;
        out += block;
        bytes -= block;
    }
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

const tamsecSymOpModeVTable CP_tamsecSymOpModeVTABLE = {CP_ObjectVTABLE, abstractXtor, abstractBlkSize,
                                                        abstractProcess, abstractSetIv};
const tamsecSymOpModeVTable CP_tamsecCtrVTABLE = {&CP_tamsecSymOpModeVTABLE, ctrXtor, ctrBlkSize, ctrProcess,
                                                  ctrSetIv};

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
    ctrXtor(reinterpret_cast<tamsecSymOpMode*>(self));
    return tamsecCtr_ctor1(self, engine);
}

}  // extern "C"
