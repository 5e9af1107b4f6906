// The block modes ECB, CBC, CFB and OFB over a one-block engine.
#include <cstring>

#include "sec_sys.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

// Engines of this library have blocks of 8 or 16 bytes; the scratch block is larger so that any fits.
constexpr uint32_t kMaxBlock = 32;

// Runs data through a borrowed block engine in units of the size that blkSize reports: the
// engine's block for ECB and CBC, the feedback size for CFB and OFB. A constructor or setUp binds
// the engine and, except in ECB, allocates a one-block buffer; setIv fills that buffer, and each
// process call leaves it ready for the next, so a message may be split over calls. Calls arrive
// through the method tables. The xtors of the chained modes ask the engine for its block size, so
// a mode must be destroyed before its engine.
uint32_t abstractBlkSize(const tamsecOpMode*) { abstractSlot(); }
int abstractProcess(tamsecOpMode*, uint8_t*, const uint8_t*, uint32_t) { abstractSlot(); }
int abstractSetIv(tamsecOpMode*, const uint8_t*, uint32_t) { abstractSlot(); }
int abstractGetIv(tamsecOpMode*, uint8_t*, uint32_t, uint32_t*) { abstractSlot(); }
int abstractSetFeedBackSize(tamsecOpMode*, uint32_t) { abstractSlot(); }
void abstractXtor(tamsecOpMode*) { abstractSlot(); }

// ---- ECB ----

uint32_t ecbBlkSize(const tamsecOpMode* self) {
    return engineBlock(reinterpret_cast<const tamsecEcbEnc*>(self)->pEngine);
}

// Each unit is handled on its own and nothing is carried over, so one function serves both
// directions; the bound engine decides which it is.
int ecbProcess(tamsecOpMode* self, uint8_t* out, const uint8_t* in, uint32_t units) {
    tamsecBlkCiph* engine = reinterpret_cast<tamsecEcbEnc*>(self)->pEngine;
    const uint32_t block = engineBlock(engine);
    for (uint32_t i = 0; i < units; ++i) {
        // Widening before the multiplication keeps large offsets right where size_t has 64 bits:
        // unit 268435456 of 16 bytes starts at 2^32, which would wrap to 0 in 32 bits.
        engineCrypt(engine, out + static_cast<size_t>(i) * block, in + static_cast<size_t>(i) * block);
    }
    return 1;
}

// There is nothing to release, as the record holds no buffer and the engine belongs to the caller.
void ecbXtor(tamsecOpMode*) {}

// ---- CBC ----

uint32_t cbcBlkSize(const tamsecOpMode* self) {
    return engineBlock(reinterpret_cast<const tamsecCbcEnc*>(self)->pEngine);
}

// The length must be exactly one block: with a 16-byte engine, 12 or 32 bytes return 0 and leave
// the chain as it was. The null test on pChain covers an object that was constructed without an
// engine, before the engine is asked for its size.
int cbcSetIv(tamsecOpMode* self, const uint8_t* iv, uint32_t length) {
    auto* cbc = reinterpret_cast<tamsecCbcEnc*>(self);
    if (iv == nullptr || cbc->pChain == nullptr || length != engineBlock(cbc->pEngine)) {
        return 0;
    }
    std::memcpy(cbc->pChain, iv, length);
    return 1;
}

// Gives the current chaining value, which after a process call is the last ciphertext block rather
// than the IV first set. The buffer may be larger than a block; outLength tells how much was
// written.
int cbcGetIv(tamsecOpMode* self, uint8_t* buffer, uint32_t length, uint32_t* outLength) {
    auto* cbc = reinterpret_cast<tamsecCbcEnc*>(self);
    const uint32_t block = engineBlock(cbc->pEngine);
    if (buffer == nullptr || outLength == nullptr || length < block) {
        return 0;
    }
    std::memcpy(buffer, cbc->pChain, block);
    *outLength = block;
    return 1;
}

int cbcEncProcess(tamsecOpMode* self, uint8_t* out, const uint8_t* in, uint32_t units) {
    auto* cbc = reinterpret_cast<tamsecCbcEnc*>(self);
    // On true the AES path has processed all units and updated pChain. On false it has done
    // nothing, so the loop below can start from the untouched chain.
    if (units > 0 && aesCbcBlocks(cbc->pEngine, true, cbc->pChain, out, in, units)) {
        return 1;
    }
    const uint32_t block = engineBlock(cbc->pEngine);
    uint8_t x[kMaxBlock];
    const uint8_t* previous = cbc->pChain;
    for (uint32_t i = 0; i < units; ++i) {
        const size_t at = static_cast<size_t>(i) * block;
        // The XOR goes to scratch rather than to out, so the engine reads a complete block that is
        // separate from its output.
        tamsec_memxor(x, in + at, previous, block);
        engineCrypt(cbc->pEngine, out + at, x);
        // Chaining by pointer saves a copy per block; the ciphertext is read back from out on the
        // next round, so pChain needs updating just once, after the loop.
        previous = out + at;
    }
    // With no units, previous still points at pChain, and memcpy must not be given overlapping
    // ranges.
    if (units > 0) {
        std::memcpy(cbc->pChain, previous, block);
    }
    // The scratch block holds plaintext XORed with a known chaining value, which is as telling as
    // the plaintext itself.
    tamsec_cleanseData(x, sizeof(x));
    return 1;
}

// The engine runs first and the XOR follows, the reverse of encryption. With 8-byte blocks and
// three units, the blocks at 0, 8 and 16 are XORed with the old chain, in[0..7] and in[8..15], and
// in[16..23] becomes the new chain.
int cbcDecProcess(tamsecOpMode* self, uint8_t* out, const uint8_t* in, uint32_t units) {
    auto* cbc = reinterpret_cast<tamsecCbcDec*>(self);
    if (units > 0 && aesCbcBlocks(cbc->pEngine, false, cbc->pChain, out, in, units)) {
        return 1;
    }
    const uint32_t block = engineBlock(cbc->pEngine);
    const uint8_t* previous = cbc->pChain;
    for (uint32_t i = 0; i < units; ++i) {
        const size_t at = static_cast<size_t>(i) * block;
        engineCrypt(cbc->pEngine, out + at, in + at);
        tamsec_memxor(out + at, out + at, previous, block);
        previous = in + at;
    }
    if (units > 0) {
        std::memcpy(cbc->pChain, previous, block);
    }
    return 1;
}

// Also called by setUp to drop an earlier binding. The engine bound at that time must still exist,
// because it supplies the number of bytes to wipe. Clearing the pointer makes a second call do
// nothing.
void cbcXtor(tamsecOpMode* self) {
    auto* cbc = reinterpret_cast<tamsecCbcEnc*>(self);
    if (cbc->pChain != nullptr) {
        tamsec_cleanseData(cbc->pChain, engineBlock(cbc->pEngine));
        tamsec_free(cbc->pChain);
        cbc->pChain = nullptr;
    }
}

// ---- CFB and OFB ----

using Feedback = tamsecCfbEnc;  // CFB and OFB share the record

// The unit of these modes is the feedback size, so process counts in these units: with a feedback
// of 1, units is a number of bytes.
uint32_t fbBlkSize(const tamsecOpMode* self) {
    return static_cast<uint32_t>(reinterpret_cast<const Feedback*>(self)->ulFeedback);
}

int fbSetIv(tamsecOpMode* self, const uint8_t* iv, uint32_t length) {
    auto* fb = reinterpret_cast<Feedback*>(self);
    if (iv == nullptr || fb->pRegister == nullptr || length != engineBlock(fb->pEngine)) {
        return 0;
    }
    std::memcpy(fb->pRegister, iv, length);
    return 1;
}

// Refuses sizes outside 1 to the block size, where fbCtor1 would quietly take the full block. The
// register is kept, but a change alters how the caller must count units from then on.
int fbSetFeedBackSize(tamsecOpMode* self, uint32_t size) {
    auto* fb = reinterpret_cast<Feedback*>(self);
    if (size < 1 || size > engineBlock(fb->pEngine)) {
        return 0;
    }
    fb->ulFeedback = size;
    return 1;
}

enum class FbKind { CfbEnc, CfbDec, Ofb };

// The kinds differ only in what is fed back: ciphertext for CFB, which is the output when
// encrypting and the input when decrypting, and keystream for OFB. Both directions need an engine
// that encrypts, since these modes use the forward cipher to make keystream.
template <FbKind kind>
int fbProcess(tamsecOpMode* self, uint8_t* out, const uint8_t* in, uint32_t units) {
    auto* fb = reinterpret_cast<Feedback*>(self);
    const uint32_t block = engineBlock(fb->pEngine);
    const auto f = static_cast<uint32_t>(fb->ulFeedback);
    uint8_t k[kMaxBlock];
    for (uint32_t i = 0; i < units; ++i) {
        const size_t at = static_cast<size_t>(i) * f;
        // Keystream must be made before the register is touched, as the feedback below overwrites
        // it.
        engineCrypt(fb->pEngine, k, fb->pRegister);
        // The register's first f bytes are overwritten by the fed-back bytes and then rotated to its end, which
        // leaves its last (block - f) bytes in front, as the mode shifts them.
        const uint8_t* feed = kind == FbKind::CfbDec ? in + at : kind == FbKind::Ofb ? k : nullptr;
        // The ciphertext is saved before the XOR writes to out, so it is not lost when out and in
        // are the same buffer.
        if (kind == FbKind::CfbDec) {
            std::memcpy(fb->pRegister, feed, f);
        }
        tamsec_memxor(out + at, in + at, k, f);
        if (kind == FbKind::CfbEnc) {
            std::memcpy(fb->pRegister, out + at, f);
        } else if (kind == FbKind::Ofb) {
            std::memcpy(fb->pRegister, k, f);
        }
        // With a block of 8 and f of 3, register r0..r7 becomes c0 c1 c2 r3..r7 and is then
        // rotated to r3..r7 c0 c1 c2. When f equals the block, the copy has replaced everything
        // and no rotation is needed.
        if (f < block) {
            tamsec_memrotate(fb->pRegister, block, f);
        }
    }
    tamsec_cleanseData(k, sizeof(k));
    return 1;
}

void fbXtor(tamsecOpMode* self) {
    auto* fb = reinterpret_cast<Feedback*>(self);
    if (fb->pRegister != nullptr) {
        tamsec_cleanseData(fb->pRegister, engineBlock(fb->pEngine));
        tamsec_free(fb->pRegister);
        fb->pRegister = nullptr;
    }
}

// Binds an engine and allocates its one-block buffer.
int bindBlock(tamsecBlkCiph* engine, uint8_t** buffer, const char* who) {
    *buffer = static_cast<uint8_t*>(allocRecord(engineBlock(engine), who));
    // The new buffer is zero-filled, so the chain is all zeros until setIv. After -1 it is null,
    // which makes setIv return 0 and the xtor do nothing.
    return *buffer != nullptr ? 1 : -1;
}

}  // namespace

extern "C" {

// Slots are filled by position: parent table, xtor, blkSize, process, setIv, getIv,
// setFeedBackSize. A slot left abstract does not return when called.
const tamsecOpModeVTable CP_tamsecOpModeVTABLE = {CP_ObjectVTABLE,        abstractXtor,  abstractBlkSize,
                                                  abstractProcess,        abstractSetIv, abstractGetIv,
                                                  abstractSetFeedBackSize};
// ECB has no IV or feedback, so callers must know the mode before using those slots.
const tamsecOpModeVTable CP_tamsecEcbEncVTABLE = {
    &CP_tamsecOpModeVTABLE, ecbXtor, ecbBlkSize, ecbProcess, abstractSetIv, abstractGetIv, abstractSetFeedBackSize};
const tamsecOpModeVTable CP_tamsecEcbDecVTABLE = {
    &CP_tamsecOpModeVTABLE, ecbXtor, ecbBlkSize, ecbProcess, abstractSetIv, abstractGetIv, abstractSetFeedBackSize};
const tamsecOpModeVTable CP_tamsecCbcEncVTABLE = {
    &CP_tamsecOpModeVTABLE, cbcXtor, cbcBlkSize, cbcEncProcess, cbcSetIv, cbcGetIv, abstractSetFeedBackSize};
const tamsecOpModeVTable CP_tamsecCbcDecVTABLE = {
    &CP_tamsecOpModeVTABLE, cbcXtor, cbcBlkSize, cbcDecProcess, cbcSetIv, cbcGetIv, abstractSetFeedBackSize};
// CFB and OFB leave getIv abstract; of the modes here, CBC alone can hand its chaining value back.
const tamsecOpModeVTable CP_tamsecCfbEncVTABLE = {
    &CP_tamsecOpModeVTABLE, fbXtor, fbBlkSize, fbProcess<FbKind::CfbEnc>, fbSetIv, abstractGetIv, fbSetFeedBackSize};
const tamsecOpModeVTable CP_tamsecCfbDecVTABLE = {
    &CP_tamsecOpModeVTABLE, fbXtor, fbBlkSize, fbProcess<FbKind::CfbDec>, fbSetIv, abstractGetIv, fbSetFeedBackSize};
// XORing with the same keystream both encrypts and decrypts, so both OFB tables use one process
// function.
const tamsecOpModeVTable CP_tamsecOfbEncVTABLE = {
    &CP_tamsecOpModeVTABLE, fbXtor, fbBlkSize, fbProcess<FbKind::Ofb>, fbSetIv, abstractGetIv, fbSetFeedBackSize};
const tamsecOpModeVTable CP_tamsecOfbDecVTABLE = {
    &CP_tamsecOpModeVTABLE, fbXtor, fbBlkSize, fbProcess<FbKind::Ofb>, fbSetIv, abstractGetIv, fbSetFeedBackSize};

void tamsecEcbEnc_ctor(tamsecEcbEnc* self) {
    self->vtbl = &CP_tamsecEcbEncVTABLE;
    self->pEngine = nullptr;
}
void tamsecEcbDec_ctor(tamsecEcbDec* self) {
    self->vtbl = &CP_tamsecEcbDecVTABLE;
    self->pEngine = nullptr;
}
int tamsecEcbEnc_setUp(tamsecEcbEnc* self, tamsecBlkCiph* engine) {
    self->vtbl = &CP_tamsecEcbEncVTABLE;
    self->pEngine = engine;
    return 1;
}
int tamsecEcbDec_setUp(tamsecEcbDec* self, tamsecBlkCiph* engine) {
    self->vtbl = &CP_tamsecEcbDecVTABLE;
    self->pEngine = engine;
    return 1;
}

void tamsecCbcEnc_ctor(tamsecCbcEnc* self) {
    self->vtbl = &CP_tamsecCbcEncVTABLE;
    self->pEngine = nullptr;
    self->pChain = nullptr;
}
void tamsecCbcDec_ctor(tamsecCbcDec* self) {
    self->vtbl = &CP_tamsecCbcDecVTABLE;
    self->pEngine = nullptr;
    self->pChain = nullptr;
}
// For raw memory: the plain constructor overwrites pChain without freeing it, so an object already
// bound has to go through setUp instead.
int tamsecCbcEnc_ctor1(tamsecCbcEnc* self, tamsecBlkCiph* engine) {
    tamsecCbcEnc_ctor(self);
    self->pEngine = engine;
    return bindBlock(engine, &self->pChain, "tamsecCbcEnc_ctor1");
}
int tamsecCbcDec_ctor1(tamsecCbcDec* self, tamsecBlkCiph* engine) {
    tamsecCbcDec_ctor(self);
    self->pEngine = engine;
    return bindBlock(engine, &self->pChain, "tamsecCbcDec_ctor1");
}
// The object must have been constructed before, because cbcXtor reads pChain and, if it is set,
// the old engine. The IV is not carried over to the new binding.
int tamsecCbcEnc_setUp(tamsecCbcEnc* self, tamsecBlkCiph* engine) {
    cbcXtor(reinterpret_cast<tamsecOpMode*>(self));
    return tamsecCbcEnc_ctor1(self, engine);
}
int tamsecCbcDec_setUp(tamsecCbcDec* self, tamsecBlkCiph* engine) {
    cbcXtor(reinterpret_cast<tamsecOpMode*>(self));
    return tamsecCbcDec_ctor1(self, engine);
}

}  // extern "C"

namespace {

void fbCtor(Feedback* self, const tamsecOpModeVTable* table) {
    self->vtbl = table;
    self->pEngine = nullptr;
    self->pRegister = nullptr;
    self->ulFeedback = 0;
}

int fbCtor1(Feedback* self, const tamsecOpModeVTable* table, tamsecBlkCiph* engine, uint32_t feedback,
            const char* who) {
    fbCtor(self, table);
    self->pEngine = engine;
    const uint32_t block = engineBlock(engine);
    // Zero or an oversized value means full-block feedback: with a 16-byte block, 0 and 20 both
    // give 16, while 1 stays 1.
    self->ulFeedback = feedback == 0 || feedback > block ? block : feedback;
    return bindBlock(engine, &self->pRegister, who);
}

// Releases the old register through the old engine before fbCtor1 overwrites both pointers; the
// other order would leak the register.
int fbSetUp(Feedback* self, const tamsecOpModeVTable* table, tamsecBlkCiph* engine, uint32_t feedback,
            const char* who) {
    fbXtor(reinterpret_cast<tamsecOpMode*>(self));
    return fbCtor1(self, table, engine, feedback, who);
}

}  // namespace

extern "C" {

void tamsecCfbEnc_ctor(tamsecCfbEnc* self) { fbCtor(self, &CP_tamsecCfbEncVTABLE); }
void tamsecCfbDec_ctor(tamsecCfbDec* self) { fbCtor(self, &CP_tamsecCfbDecVTABLE); }
void tamsecOfbEnc_ctor(tamsecOfbEnc* self) { fbCtor(self, &CP_tamsecOfbEncVTABLE); }
void tamsecOfbDec_ctor(tamsecOfbDec* self) { fbCtor(self, &CP_tamsecOfbDecVTABLE); }
int tamsecCfbEnc_ctor1(tamsecCfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbCtor1(self, &CP_tamsecCfbEncVTABLE, engine, feedback, "tamsecCfbEnc_ctor1");
}
int tamsecCfbDec_ctor1(tamsecCfbDec* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbCtor1(self, &CP_tamsecCfbDecVTABLE, engine, feedback, "tamsecCfbDec_ctor1");
}
int tamsecOfbEnc_ctor1(tamsecOfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbCtor1(self, &CP_tamsecOfbEncVTABLE, engine, feedback, "tamsecOfbEnc_ctor1");
}
int tamsecOfbDec_ctor1(tamsecOfbDec* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbCtor1(self, &CP_tamsecOfbDecVTABLE, engine, feedback, "tamsecOfbDec_ctor1");
}
int tamsecCfbEnc_setUp(tamsecCfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbSetUp(self, &CP_tamsecCfbEncVTABLE, engine, feedback, "tamsecCfbEnc_setUp");
}
int tamsecCfbDec_setUp(tamsecCfbDec* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbSetUp(self, &CP_tamsecCfbDecVTABLE, engine, feedback, "tamsecCfbDec_setUp");
}
int tamsecOfbEnc_setUp(tamsecOfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbSetUp(self, &CP_tamsecOfbEncVTABLE, engine, feedback, "tamsecOfbEnc_setUp");
}
int tamsecOfbDec_setUp(tamsecOfbDec* self, tamsecBlkCiph* engine, uint32_t feedback) {
    return fbSetUp(self, &CP_tamsecOfbDecVTABLE, engine, feedback, "tamsecOfbDec_setUp");
}

}  // extern "C"
