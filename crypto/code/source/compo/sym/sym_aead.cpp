// GCM and CCM over OpenSSL's 128-bit cores, with the engine object as their block function, and GCM on the
// processor's carry-less multiply where it has it.
#include <openssl/crypto.h>
#include <openssl/modes.h>

#include <cstring>

#include "gcm_core.h"
#include "sec_sys.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

// Adapts block-cipher engines to authenticated encryption behind a common table of functions. The
// table entry of an object selects GCM or CCM and the direction; the functions translate the calls
// into those of a mode core, which calls back into the engine for its block encryptions, and turn
// the core's results into the TAMSEC_AEAD codes. An object is bound to an engine first, then
// takes, for each message, the lengths (CCM), the IV, the AAD, the data and last the tag. The
// engine is only borrowed and must outlive its use by the object.
constexpr uint32_t kTag = 16;

// Swaps the argument order for the engine. The cores carry the engine as a const key pointer,
// while the engine call wants a mutable object, hence the cast.
void engineBlock128(const unsigned char in[16], unsigned char out[16], const void* key) {
    engineCrypt(static_cast<tamsecBlkCiph*>(const_cast<void*>(key)), out, in);
}

// The GCM core's counter stream: blocks counter blocks from ivec (its last 32 bits counting, big-endian) through
// the engine in runs, XORed with in into out. ivec itself is left as it is: the core keeps the count.
void gcmCtr32(const unsigned char* in, unsigned char* out, size_t blocks, const void* key,
              const unsigned char ivec[16]) {
    auto* engine = static_cast<tamsecBlkCiph*>(const_cast<void*>(key));
    // A true result means the whole run has been done; otherwise the loop below serves the engine
    // through its block calls.
    if (aesCtr32Blocks(engine, ivec, out, in, blocks)) {
        return;
    }
    constexpr size_t kRun = 32;
    uint8_t stream[kRun * kTag];
    // Only these four bytes count. The unsigned value wraps from 0xFFFFFFFF to 0 without a carry
    // into the first twelve bytes, as GCM's 32-bit increment demands.
    uint32_t counter = (uint32_t{ivec[12]} << 24) | (uint32_t{ivec[13]} << 16) | (uint32_t{ivec[14]} << 8) | ivec[15];
    while (blocks > 0) {
        const size_t n = blocks < kRun ? blocks : kRun;
        for (size_t b = 0; b < n; ++b, ++counter) {
            uint8_t* block = stream + b * kTag;
            std::memcpy(block, ivec, 12);
            block[12] = static_cast<uint8_t>(counter >> 24);
            block[13] = static_cast<uint8_t>(counter >> 16);
            block[14] = static_cast<uint8_t>(counter >> 8);
            block[15] = static_cast<uint8_t>(counter);
        }
        // The counter blocks are encrypted in place, turning the buffer into key stream.
        engineCryptBlocks(engine, stream, stream, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n * kTag; ++i) {
            out[i] = static_cast<uint8_t>(in[i] ^ stream[i]);
        }
        in += n * kTag;
        out += n * kTag;
        blocks -= n;
    }
    // Key stream left on the stack would reveal the plaintext to anyone holding the ciphertext.
    tamsec_cleanseData(stream, sizeof(stream));
}

// The counter runs of the own GCM core: the engine's AES runs, one block at a time for another engine.
void engineCtr32(const void* key, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks) {
    gcmCtr32(in, out, blocks, key, ivec);
}

void engineBlockOf(const void* key, const uint8_t* in, uint8_t* out) { engineBlock128(in, out, key); }

// These fill the tables of the abstract classes. They return no value, so abstractSlot must not
// come back.
void abstractXtor(tamsecAead*) { abstractSlot(); }
uint32_t abstractBlkSize(const tamsecAead*) { abstractSlot(); }
int abstractProcess(tamsecAead*, uint8_t*, const uint8_t*, uint64_t) { abstractSlot(); }
int abstractSetIv(tamsecAead*, const uint8_t*, uint64_t) { abstractSlot(); }
int abstractSetAad(tamsecAead*, const uint8_t*, uint64_t) { abstractSlot(); }
int abstractSetLM(tamsecAead*, uint32_t, uint32_t, uint64_t) { abstractSlot(); }
int abstractTag(tamsecAead*, uint8_t*, uint32_t) { abstractSlot(); }

uint32_t aeadBlkSize(const tamsecAead*) { return kTag; }

// ---- GCM ----
// Where the processor has the AES and carry-less multiply instructions the state is the core of gcm_core, else
// OpenSSL's GCM128 context; the choice is the process's, so a state is always read by the core that made it.

using Gcm = tamsecGcmEnc;

// The answer is found once and then kept. It must not change while a state exists, since pGcm
// carries no mark of which type it points to.
bool ownCore() {
    static const bool own = tamsec_gcm::available();
    return own;
}

// Both directions share the layout of the encryption type. pGcm is set only by a successful
// gcmCtor1, so the message calls need that first.
GCM128_CONTEXT* gcmState(tamsecAead* self) { return static_cast<GCM128_CONTEXT*>(reinterpret_cast<Gcm*>(self)->pGcm); }
tamsec_gcm::State* ownState(tamsecAead* self) {
    return static_cast<tamsec_gcm::State*>(reinterpret_cast<Gcm*>(self)->pGcm);
}

// Starts a new message under the same key. An empty nonce gets the same code as an overlong one.
int gcmSetIv(tamsecAead* self, const uint8_t* nonce, uint64_t length) {
    // GCM bounds the IV at 2^64 - 1 bits.
    if (length == 0 || length > (uint64_t{1} << 61)) {
        return TAMSEC_AEAD_TOO_LONG;
    }
    if (ownCore()) {
        tamsec_gcm::setIv(ownState(self), nonce, static_cast<size_t>(length));
    } else {
        CRYPTO_gcm128_setiv(gcmState(self), nonce, static_cast<size_t>(length));
    }
    return TAMSEC_AEAD_OK;
}

int gcmSetAad(tamsecAead* self, const uint8_t* aad, uint64_t length) {
    const int r = ownCore() ? tamsec_gcm::aad(ownState(self), aad, static_cast<size_t>(length))
                            : CRYPTO_gcm128_aad(gcmState(self), aad, static_cast<size_t>(length));
    // AAD is hashed ahead of the text, so it cannot be added once data has been processed; this
    // gets a code of its own.
    if (r == -2) {
        return TAMSEC_AEAD_AAD_AFTER_DATA;
    }
    return r == 0 ? TAMSEC_AEAD_OK : TAMSEC_AEAD_TOO_LONG;
}

// GCM needs no lengths in advance; the slot is filled because CCM shares the table layout.
int gcmSetLM(tamsecAead*, uint32_t, uint32_t, uint64_t) { return 1; }

int gcmEncProcess(tamsecAead* self, uint8_t* out, const uint8_t* in, uint64_t length) {
    // An empty call does not reach the core, so AAD may still follow it.
    if (length == 0) {
        return TAMSEC_AEAD_OK;
    }
    const int r = ownCore() ? tamsec_gcm::encrypt(ownState(self), in, out, static_cast<size_t>(length))
                            : CRYPTO_gcm128_encrypt_ctr32(gcmState(self), in, out, static_cast<size_t>(length),
                                                          gcmCtr32);
    return r == 0 ? TAMSEC_AEAD_OK : TAMSEC_AEAD_TOO_LONG;
}

// Plaintext is written before the tag has been checked; the caller must hold it back until
// gcmVerifyTag returns TAMSEC_AEAD_OK.
int gcmDecProcess(tamsecAead* self, uint8_t* out, const uint8_t* in, uint64_t length) {
    if (length == 0) {
        return TAMSEC_AEAD_OK;
    }
    const int r = ownCore() ? tamsec_gcm::decrypt(ownState(self), in, out, static_cast<size_t>(length))
                            : CRYPTO_gcm128_decrypt_ctr32(gcmState(self), in, out, static_cast<size_t>(length),
                                                          gcmCtr32);
    return r == 0 ? TAMSEC_AEAD_OK : TAMSEC_AEAD_TOO_LONG;
}

// Writes at most 16 bytes: a request for 20 gets 16 and still returns TAMSEC_AEAD_OK.
int gcmGenTag(tamsecAead* self, uint8_t* tag, uint32_t length) {
    if (ownCore()) {
        tamsec_gcm::tag(ownState(self), tag, length < kTag ? length : kTag);
    } else {
        CRYPTO_gcm128_tag(gcmState(self), tag, length < kTag ? length : kTag);
    }
    return TAMSEC_AEAD_OK;
}

int gcmVerifyTag(tamsecAead* self, uint8_t* tag, uint32_t length) {
    // A zero length has to be refused, as comparing no bytes would count as a match.
    if (tag == nullptr || length == 0 || length > kTag) {
        return TAMSEC_AEAD_TAG_MISMATCH;
    }
    // Both cores compare in constant time.
    const int r = ownCore() ? tamsec_gcm::finish(ownState(self), tag, length)
                            : CRYPTO_gcm128_finish(gcmState(self), tag, length);
    return r == 0 ? TAMSEC_AEAD_OK : TAMSEC_AEAD_TAG_MISMATCH;
}

void gcmXtor(tamsecAead* self) {
    auto* gcm = reinterpret_cast<Gcm*>(self);
    // Makes a repeated call harmless, and lets the setUp calls run on an object that has no state
    // yet.
    if (gcm->pGcm == nullptr) {
        return;
    }
    if (ownCore()) {
        // The state holds values derived from the key, so it is wiped before the memory goes back.
        tamsec_cleanseData(gcm->pGcm, sizeof(tamsec_gcm::State));
        tamsec_free(gcm->pGcm);
    } else {
        CRYPTO_gcm128_release(static_cast<GCM128_CONTEXT*>(gcm->pGcm));  // wipes the state
    }
    gcm->pGcm = nullptr;
}

void gcmCtor(Gcm* self, const tamsecAeadVTable* table) {
    self->vtbl = table;
    self->pGcm = nullptr;
    self->pEngine = nullptr;
}

// Returns 1 or -1, not a TAMSEC_AEAD code. The engine must already have its key, because the hash
// key is derived at once; after a change of key the object has to be set up again.
int gcmCtor1(Gcm* self, const tamsecAeadVTable* table, tamsecBlkCiph* engine, const char* who) {
    gcmCtor(self, table);
    // GCM is defined for 16-byte blocks only, so an engine with 8-byte blocks is refused.
    if (engineBlock(engine) != kTag) {
        return -1;
    }
    self->pEngine = engine;
    // The hash key is the encryption of the zero block, computed here.
    if (ownCore()) {
        void* state = allocRecord(sizeof(tamsec_gcm::State), who);
        if (state == nullptr) {
            return -1;
        }
        const tamsec_gcm::Cipher cipher{engine, engineBlockOf, engineCtr32};
        tamsec_gcm::init(static_cast<tamsec_gcm::State*>(state), cipher, tamsec_gcm::wideAvailable());
        self->pGcm = state;
        return 1;
    }
    self->pGcm = CRYPTO_gcm128_new(engine, engineBlock128);
    if (self->pGcm == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail", who);
        return -1;
    }
    return 1;
}

// ---- CCM ----

using Ccm = tamsecCcmEnc;

// The context lies inside the object, so CCM allocates nothing and its destructor only wipes.
CCM128_CONTEXT* ccmState(tamsecAead* self) {
    return reinterpret_cast<CCM128_CONTEXT*>(reinterpret_cast<Ccm*>(self)->aullState);
}

// Must precede the nonce, since CCM authenticates the message length in its first block. M is the
// tag length and L the width of the length field: M = 8 and L = 2 give the flags byte 0x19.
int ccmSetLM(tamsecAead* self, uint32_t L, uint32_t M, uint64_t messageLength) {
    auto* ccm = reinterpret_cast<Ccm*>(self);
    ccm->uiL = L;
    ccm->uiM = M;
    ccm->ullMessageLength = messageLength;
    // The core writes the flags byte ((M - 2) / 2) << 3 | (L - 1) into its first counter block.
    CRYPTO_ccm128_init(ccmState(self), M, L, ccm->pEngine, engineBlock128);
    ccm->uiKeyed = 1;
    return 1;
}

int ccmSetIv(tamsecAead* self, const uint8_t* nonce, uint64_t length) {
    auto* ccm = reinterpret_cast<Ccm*>(self);
    // Nonce and length field share 15 bytes: L = 2 leaves 13 for the nonce. A longer nonce is
    // accepted but only its first 13 bytes count. The range of L is checked here, not in ccmSetLM.
    if (ccm->uiKeyed == 0 || ccm->uiL < 2 || ccm->uiL > 8 || length < 15 - ccm->uiL) {
        return TAMSEC_AEAD_BAD_LENGTH;
    }
    // The length field must hold the message length.
    if (ccm->uiL < 8 && (ccm->ullMessageLength >> (8 * ccm->uiL)) != 0) {
        // With L = 2 a length of 65535 passes and 65536 is refused. L = 8 skips the test, because
        // shifting a 64-bit value by 64 is undefined.
        return TAMSEC_AEAD_TOO_LONG;
    }
    return CRYPTO_ccm128_setiv(ccmState(self), nonce, 15 - ccm->uiL, static_cast<size_t>(ccm->ullMessageLength)) == 0
               ? TAMSEC_AEAD_OK
               : TAMSEC_AEAD_BAD_LENGTH;
}

// Pass all AAD in one call, after the nonce and before the data: CCM hashes the AAD's length in
// front of its bytes.
int ccmSetAad(tamsecAead* self, const uint8_t* aad, uint64_t length) {
    CRYPTO_ccm128_aad(ccmState(self), aad, static_cast<size_t>(length));
    return 1;
}

int ccmResult(int r) { return r == 0 ? TAMSEC_AEAD_OK : r == -1 ? TAMSEC_AEAD_BAD_LENGTH : TAMSEC_AEAD_TOO_LONG; }

// The message goes through in a single call of exactly the declared length. An empty message needs
// the call too, because the core completes the tag in it.
int ccmEncProcess(tamsecAead* self, uint8_t* out, const uint8_t* in, uint64_t length) {
    if (reinterpret_cast<Ccm*>(self)->ullMessageLength != length) {
        return TAMSEC_AEAD_BAD_LENGTH;
    }
    return ccmResult(CRYPTO_ccm128_encrypt(ccmState(self), in, out, static_cast<size_t>(length)));
}

int ccmDecProcess(tamsecAead* self, uint8_t* out, const uint8_t* in, uint64_t length) {
    if (reinterpret_cast<Ccm*>(self)->ullMessageLength != length) {
        return TAMSEC_AEAD_BAD_LENGTH;
    }
    return ccmResult(CRYPTO_ccm128_decrypt(ccmState(self), in, out, static_cast<size_t>(length)));
}

int ccmGenTag(tamsecAead* self, uint8_t* tag, uint32_t length) {
    auto* ccm = reinterpret_cast<Ccm*>(self);
    uint8_t full[kTag];
    // The core returns 0 if uiM is not a tag length it can encode: 7 is stored as 6 and does not
    // match. Nothing is copied then and the call fails.
    const size_t m = CRYPTO_ccm128_tag(ccmState(self), full, ccm->uiM);
    std::memcpy(tag, full, length < m ? length : m);
    tamsec_cleanseData(full, sizeof(full));
    return m != 0 ? TAMSEC_AEAD_OK : TAMSEC_AEAD_TAG_MISMATCH;
}

int ccmVerifyTag(tamsecAead* self, uint8_t* tag, uint32_t length) {
    auto* ccm = reinterpret_cast<Ccm*>(self);
    // A tag shorter than uiM is accepted and compared over its own length.
    if (tag == nullptr || length == 0 || length > ccm->uiM) {
        return TAMSEC_AEAD_TAG_MISMATCH;
    }
    uint8_t full[kTag];
    const size_t m = CRYPTO_ccm128_tag(ccmState(self), full, ccm->uiM);
    // Constant time: how far a forged tag matches must not show.
    const int same = m == ccm->uiM && CRYPTO_memcmp(full, tag, length) == 0;
    tamsec_cleanseData(full, sizeof(full));
    return same ? TAMSEC_AEAD_OK : TAMSEC_AEAD_TAG_MISMATCH;
}

void ccmXtor(tamsecAead* self) {
    auto* ccm = reinterpret_cast<Ccm*>(self);
    tamsec_cleanseData(ccm->aullState, sizeof(ccm->aullState));
    ccm->uiL = 0;
    ccm->uiM = 0;
    ccm->ullMessageLength = 0;
    // ccmSetIv refuses to work until ccmSetLM has been called again.
    ccm->uiKeyed = 0;
}

void ccmCtor(Ccm* self, const tamsecAeadVTable* table) {
    self->vtbl = table;
    std::memset(self->aullState, 0, sizeof(self->aullState));
    self->uiL = 0;
    self->uiM = 0;
    self->ullMessageLength = 0;
    self->uiKeyed = 0;
    self->pEngine = nullptr;
}

int ccmCtor1(Ccm* self, const tamsecAeadVTable* table, tamsecBlkCiph* engine) {
    ccmCtor(self, table);
    if (engineBlock(engine) != kTag) {
        return -1;
    }
    self->pEngine = engine;
    return 1;
}

}  // namespace

extern "C" {

// The first entry links to the parent class's table; the others are positional and must keep this
// order.
const tamsecAeadVTable CP_tamsecAeadVTABLE = {CP_ObjectVTABLE, abstractXtor,   abstractBlkSize, abstractProcess,
                                              abstractSetIv,   abstractSetAad, abstractSetLM,   abstractTag};
const tamsecAeadVTable CP_tamsecAeadEncVTABLE = {&CP_tamsecAeadVTABLE, abstractXtor,   abstractBlkSize, abstractProcess,
                                                 abstractSetIv,        abstractSetAad, abstractSetLM,   abstractTag};
const tamsecAeadVTable CP_tamsecAeadDecVTABLE = {&CP_tamsecAeadVTABLE, abstractXtor,   abstractBlkSize, abstractProcess,
                                                 abstractSetIv,        abstractSetAad, abstractSetLM,   abstractTag};
const tamsecAeadVTable CP_tamsecGcmEncVTABLE = {
    &CP_tamsecAeadEncVTABLE, gcmXtor, aeadBlkSize, gcmEncProcess, gcmSetIv, gcmSetAad, gcmSetLM, gcmGenTag};
// Differs from the encryption table in its parent, the data direction and the last slot, which
// checks a tag instead of producing one.
const tamsecAeadVTable CP_tamsecGcmDecVTABLE = {
    &CP_tamsecAeadDecVTABLE, gcmXtor, aeadBlkSize, gcmDecProcess, gcmSetIv, gcmSetAad, gcmSetLM, gcmVerifyTag};
const tamsecAeadVTable CP_tamsecCcmEncVTABLE = {
    &CP_tamsecAeadEncVTABLE, ccmXtor, aeadBlkSize, ccmEncProcess, ccmSetIv, ccmSetAad, ccmSetLM, ccmGenTag};
const tamsecAeadVTable CP_tamsecCcmDecVTABLE = {
    &CP_tamsecAeadDecVTABLE, ccmXtor, aeadBlkSize, ccmDecProcess, ccmSetIv, ccmSetAad, ccmSetLM, ccmVerifyTag};

void tamsecGcmEnc_ctor(tamsecGcmEnc* self) { gcmCtor(self, &CP_tamsecGcmEncVTABLE); }
void tamsecGcmDec_ctor(tamsecGcmDec* self) { gcmCtor(self, &CP_tamsecGcmDecVTABLE); }
// For raw memory: an existing state would be overwritten without being released. Use setUp on a
// constructed object.
int tamsecGcmEnc_ctor1(tamsecGcmEnc* self, tamsecBlkCiph* engine) {
    return gcmCtor1(self, &CP_tamsecGcmEncVTABLE, engine, "tamsecGcmEnc_ctor1");
}
int tamsecGcmDec_ctor1(tamsecGcmDec* self, tamsecBlkCiph* engine) {
    return gcmCtor1(self, &CP_tamsecGcmDecVTABLE, engine, "tamsecGcmDec_ctor1");
}
// Releases the old state first, so the object can be bound to another engine or key.
int tamsecGcmEnc_setUp(tamsecGcmEnc* self, tamsecBlkCiph* engine) {
    gcmXtor(reinterpret_cast<tamsecAead*>(self));
    return gcmCtor1(self, &CP_tamsecGcmEncVTABLE, engine, "tamsecGcmEnc_setUp");
}
int tamsecGcmDec_setUp(tamsecGcmDec* self, tamsecBlkCiph* engine) {
    gcmXtor(reinterpret_cast<tamsecAead*>(self));
    return gcmCtor1(self, &CP_tamsecGcmDecVTABLE, engine, "tamsecGcmDec_setUp");
}

void tamsecCcmEnc_ctor(tamsecCcmEnc* self) { ccmCtor(self, &CP_tamsecCcmEncVTABLE); }
void tamsecCcmDec_ctor(tamsecCcmDec* self) { ccmCtor(self, &CP_tamsecCcmDecVTABLE); }
int tamsecCcmEnc_ctor1(tamsecCcmEnc* self, tamsecBlkCiph* engine) {
    return ccmCtor1(self, &CP_tamsecCcmEncVTABLE, engine);
}
int tamsecCcmDec_ctor1(tamsecCcmDec* self, tamsecBlkCiph* engine) {
    return ccmCtor1(self, &CP_tamsecCcmDecVTABLE, engine);
}
// Requires ccmSetLM again before the next nonce, as the lengths are cleared.
int tamsecCcmEnc_setUp(tamsecCcmEnc* self, tamsecBlkCiph* engine) {
    ccmXtor(reinterpret_cast<tamsecAead*>(self));
    return ccmCtor1(self, &CP_tamsecCcmEncVTABLE, engine);
}
int tamsecCcmDec_setUp(tamsecCcmDec* self, tamsecBlkCiph* engine) {
    ccmXtor(reinterpret_cast<tamsecAead*>(self));
    return ccmCtor1(self, &CP_tamsecCcmDecVTABLE, engine);
}

}  // extern "C"
