// The engine and ring-buffer operations the symmetric objects use; engines are reached through their method tables.
#include "sec_common.h"
#include "sec_engine.h"
#include "sym_deps.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

namespace tamsec_sym {

// Passes calls on to the cipher engines and ring buffers, so the modes and filters need not know
// their method tables or C interfaces. Block, stream and RC2 engines are driven through the table
// each object carries, and class checks are made just where engine kinds differ in what they
// accept. The ring helpers turn out-parameters and integer flags into Span and bool. No state is
// kept here; it lives in the engine or ring passed in.
uint32_t engineBlock(tamsecBlkCiph* engine) { return engine->vtbl->blkSize(engine); }

void engineCrypt(tamsecBlkCiph* engine, uint8_t* out, const uint8_t* in) { engine->vtbl->crypt(engine, out, in, 1); }

void engineCryptBlocks(tamsecBlkCiph* engine, uint8_t* out, const uint8_t* in, uint32_t count) {
    // The AES engines take a run of blocks in one call; the others one block per call.
    if (Object_isKindOf__(engine, &CP_tamsecSwAesEncVTABLE) == 1 ||
        Object_isKindOf__(engine, &CP_tamsecSwAesDecVTABLE) == 1) {
        // This call gets the whole count, while the loop below passes 1 each time, because a
        // longer run is given to these two classes alone.
        engine->vtbl->crypt(engine, out, in, count);
        return;
    }
    const uint32_t block = engineBlock(engine);
    for (uint32_t i = 0; i < count; ++i) {
        engine->vtbl->crypt(engine, out + i * block, in + i * block, 1);
    }
}

void engineDestroy(tamsecBlkCiph* engine) {
    if (engine != nullptr) {
        // The xtor must run while the memory is still owned, since it wipes the key schedule
        // inside the record.
        engine->vtbl->xtor(engine);
        tamsec_free(engine);
    }
}

void streamEngineCrypt(tamsecStreamCiph* engine, uint8_t* out, const uint8_t* in, uint32_t length) {
    engine->vtbl->crypt(engine, out, in, length);
}

void streamEngineDestroy(tamsecStreamCiph* engine) {
    if (engine != nullptr) {
        engine->vtbl->xtor(engine);
        tamsec_free(engine);
    }
}

bool isRc2Engine(tamsecBlkCiph* engine) {
    return engine != nullptr && (Object_isKindOf__(engine, &CP_tamsecSwRc2EncVTABLE) == 1 ||
                                 Object_isKindOf__(engine, &CP_tamsecSwRc2DecVTABLE) == 1);
}

// Callers should test with isRc2Engine first: whatever is not the encryption class is cast to the
// decryption one.
int rekeyRc2(tamsecBlkCiph* engine, int32_t effectiveBits, const uint8_t* key, uint32_t keyLength) {
    if (Object_isKindOf__(engine, &CP_tamsecSwRc2EncVTABLE) == 1) {
        // The effective key length goes in before setKey, because RC2 key expansion depends on it.
        tamsecSwRc2Enc_setEffKeyBits(reinterpret_cast<tamsecSwRc2Enc*>(engine), effectiveBits);
    } else {
        tamsecSwRc2Dec_setEffKeyBits(reinterpret_cast<tamsecSwRc2Dec*>(engine), effectiveBits);
    }
    return engine->vtbl->setKey(engine, key, keyLength);
}

Span ringData(tamsecByteBuf* ring) {
    uint8_t* addr = nullptr;
    size_t size = 0;
    tamsecByteBuf_data(ring, &addr, &size);
    // Narrowing loses nothing for a ring set up by ringSet, whose storage size is itself 32 bits
    // wide.
    return {addr, static_cast<uint32_t>(size)};
}

Span ringRoom(tamsecByteBuf* ring) {
    uint8_t* addr = nullptr;
    size_t size = 0;
    tamsecByteBuf_room(ring, &addr, &size);
    return {addr, static_cast<uint32_t>(size)};
}

uint32_t ringDlen(tamsecByteBuf* ring) { return static_cast<uint32_t>(tamsecByteBuf_dlen(ring)); }

void ringTake(tamsecByteBuf* ring, uint32_t n) { tamsecByteBuf_take(ring, n); }

void ringGive(tamsecByteBuf* ring, uint32_t n) { tamsecByteBuf_give(ring, n); }

void ringSet(tamsecByteBuf* ring, uint8_t* storage, uint32_t size, uint32_t offset, uint32_t length) {
    tamsecByteBuf_set(ring, storage, size, offset, length);
}

bool ringEmpty(tamsecByteBuf* ring) { return tamsecByteBuf_emp(ring) != 0; }

bool ringFull(tamsecByteBuf* ring) { return tamsecByteBuf_ful(ring) != 0; }

// Attaches no storage; ringSet does that. Unlike allocRecord, a failure here is not logged.
tamsecByteBuf* ringNew() {
    void* p = nullptr;
    return tamsec_malloc(&p, sizeof(tamsecByteBuf)) == 0 ? static_cast<tamsecByteBuf*>(p) : nullptr;
}

}  // namespace tamsec_sym
