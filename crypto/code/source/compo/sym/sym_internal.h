#pragma once
// What the modes, filters, contexts and creators share: the few engine and ring-buffer operations they use, and
// helpers for allocation and abstract slots.
#include <cstdint>

#include "sec_log.h"
#include "sec_symmode.h"

namespace tamsec_sym {

// ---- Engines ----
uint32_t engineBlock(tamsecBlkCiph* engine);
void engineCrypt(tamsecBlkCiph* engine, uint8_t* out, const uint8_t* in);
// count consecutive blocks through the engine (ECB over a run), in one call where the engine allows it.
void engineCryptBlocks(tamsecBlkCiph* engine, uint8_t* out, const uint8_t* in, uint32_t count);
// Counter mode over an AES encryption engine, in the best form of the processor: blocks blocks from counter (a
// 128-bit big-endian count, advanced past them), XORed with in into out. false (nothing done) for any other engine.
// The Ctr32 form counts in the last 32 bits only (GCM) and leaves ivec as it is.
bool aesCtrBlocks(tamsecBlkCiph* engine, uint8_t* counter, uint8_t* out, const uint8_t* in, size_t blocks);
bool aesCtr32Blocks(tamsecBlkCiph* engine, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks);
// CBC over an AES engine of that direction: chain is the 16-byte chaining value, replaced by the last ciphertext
// block. false (nothing done) for any other engine. in and out may be the same.
bool aesCbcBlocks(tamsecBlkCiph* engine, bool encrypt, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks);
// xtor (wipes the key schedule) and free; null is ignored.
void engineDestroy(tamsecBlkCiph* engine);
void streamEngineCrypt(tamsecStreamCiph* engine, uint8_t* out, const uint8_t* in, uint32_t length);
void streamEngineDestroy(tamsecStreamCiph* engine);

// ---- Ring buffers ----
struct Span {
    uint8_t* addr;
    uint32_t size;
};
Span ringData(tamsecByteBuf* ring);
Span ringRoom(tamsecByteBuf* ring);
uint32_t ringDlen(tamsecByteBuf* ring);
void ringTake(tamsecByteBuf* ring, uint32_t n);
void ringGive(tamsecByteBuf* ring, uint32_t n);
void ringSet(tamsecByteBuf* ring, uint8_t* storage, uint32_t size, uint32_t offset, uint32_t length);
bool ringEmpty(tamsecByteBuf* ring);
bool ringFull(tamsecByteBuf* ring);
// A new ring descriptor (free with tamsec_free); null when memory runs out.
tamsecByteBuf* ringNew();

// ---- Objects ----
// A zero-filled record of the given size, or null (a FATAL "<who>:Memory allocation fail" line is written).
void* allocRecord(size_t size, const char* who);
// xtor through the object's table, then free; null is ignored.
void destroyOpMode(tamsecOpMode* mode);
void destroyPad(tamsecPad* pad);
void destroyFilter(tamsecFilter* filter);
void destroyAead(tamsecAead* mode);
void destroySymOpMode(tamsecSymOpMode* mode);

// Reaching an abstract slot is a defect inside the library.
[[noreturn]] void abstractSlot();

}  // namespace tamsec_sym

#define TAMSEC_SYM_LOG(level, ...) SEC_log((level), __FILE__, __LINE__, __VA_ARGS__)
