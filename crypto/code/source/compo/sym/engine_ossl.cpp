// The AES, DES, triple-DES, Blowfish and RC2 engines over OpenSSL's block functions (AES through aes_runs, which
// adds the processor's AES instructions where it has them). These low-level functions are
// deprecated in OpenSSL 3 but are the one-block primitives the engines need; nothing else in OpenSSL gives them
// without a context per call.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/des.h>
#include <openssl/rc2.h>

#include <cstring>

#include "aes_runs.h"
#include "engine_internal.h"
#include "sec_common.h"
#include "sym_internal.h"

// Each engine is a plain C object: a constructor zeroes it and installs its vtable, setKey expands
// the key into a schedule held inside the object, the block call runs that schedule, and the
// destructor wipes it. The decrypting engines reuse the constructor of their encrypting
// counterpart and then replace the vtable, so both directions share one layout. Calls return 1 on
// success and 0 for a refused key length. The mode code can also bypass the single-block calls:
// the run functions recognise an AES engine by its class and hand its schedule straight to
// aes_runs. Key schedules are stored in the project's own structs and reinterpreted as OpenSSL's,
// which is why their sizes must agree at compile time.
static_assert(sizeof(tamsec_DES_KEY) == sizeof(DES_key_schedule), "DES key schedule layout");
static_assert(sizeof(tamsec_BF_KEY) == sizeof(BF_KEY), "Blowfish key layout");
static_assert(sizeof(tamsec_RC2_KEY) == sizeof(RC2_KEY), "RC2 key layout");

namespace tamsec_engine {

// The cast copies nothing: OpenSSL reads and writes the schedule in place inside the engine
// object, so the size assertion above has to hold.
DES_key_schedule* ossl(tamsec_DES_KEY* k) { return reinterpret_cast<DES_key_schedule*>(k); }
const DES_key_schedule* ossl(const tamsec_DES_KEY* k) { return reinterpret_cast<const DES_key_schedule*>(k); }

// Lengths are in bytes, so 16, 24 and 32 stand for AES-128, AES-192 and AES-256; a length given in
// bits, such as 128, is refused.
bool aesKeyLength(uint32_t length) { return length == 16 || length == 24 || length == 32; }

// Takes in before out, the reverse of ede3, bfBlock and rc2Block. Both are plain byte pointers of
// the same width, so swapped arguments differ only in constness.
void desBlock(const tamsec_DES_KEY* ks, const uint8_t* in, uint8_t* out, bool encrypt) {
    DES_cblock i, o;
    // Working on local copies supplies the DES_cblock type OpenSSL expects and lets in and out be
    // the same buffer.
    std::memcpy(i, in, 8);
    // OpenSSL's prototype takes a non-const schedule although it only reads it, hence the
    // const_cast.
    DES_ecb_encrypt(&i, &o, const_cast<DES_key_schedule*>(ossl(ks)), encrypt ? DES_ENCRYPT : DES_DECRYPT);
    std::memcpy(out, o, 8);
}

// One schedule serves both directions, since DES decryption merely applies the same round keys in
// reverse; that is why the DES decrypting engines can delegate their setKey to the encrypting
// ones.
void desSetKey(tamsec_DES_KEY* ks, const uint8_t* key) {
    DES_cblock k;
    std::memcpy(k, key, 8);
    // The unchecked variant accepts keys with wrong parity bits and weak keys, so keying cannot
    // fail here and callers get no status to test.
    DES_set_key_unchecked(&k, ossl(ks));
    // The local copy holds the raw key, so it is wiped before the stack frame is released.
    tamsec_cleanseData(k, sizeof(k));
}

}  // namespace tamsec_engine

using namespace tamsec_engine;

namespace {

// Encrypting computes E(k3, D(k2, E(k1, block))); in decrypt mode OpenSSL itself undoes the steps
// from k3 back to k1. Callers therefore pass the keys in the same order for both directions. With
// k1 equal to k2 the first two steps cancel and the result is single DES under k3.
void ede3(const tamsec_DES_KEY* k1, const tamsec_DES_KEY* k2, const tamsec_DES_KEY* k3, uint8_t* out, const uint8_t* in,
          int mode) {
    DES_cblock i, o;
    std::memcpy(i, in, 8);
    DES_ecb3_encrypt(&i, &o, const_cast<DES_key_schedule*>(ossl(k1)), const_cast<DES_key_schedule*>(ossl(k2)),
                     const_cast<DES_key_schedule*>(ossl(k3)), mode);
    std::memcpy(out, o, 8);
}

void bfBlock(const tamsec_BF_KEY* key, uint8_t* out, const uint8_t* in, bool encrypt) {
    // Blowfish works on two big-endian 32-bit halves.
    BF_LONG d[2];
    // Bytes 01 02 03 04 load as 0x01020304 whatever the host's byte order; the matching big-endian
    // stores below turn the halves back into bytes.
    d[0] = loadBe32(in);
    d[1] = loadBe32(in + 4);
    if (encrypt) {
        BF_encrypt(d, reinterpret_cast<const BF_KEY*>(key));
    } else {
        BF_decrypt(d, reinterpret_cast<const BF_KEY*>(key));
    }
    storeBe32(out, static_cast<uint32_t>(d[0]));
    storeBe32(out + 4, static_cast<uint32_t>(d[1]));
}

// The key is not const because OpenSSL's RC2 functions take a non-const schedule.
void rc2Block(tamsec_RC2_KEY* key, uint8_t* out, const uint8_t* in, bool encrypt) {
    // RC2 works on 16-bit little-endian words, passed as two little-endian 32-bit halves.
    unsigned long d[2];
    // Bytes 01 02 03 04 load as 0x04030201, so the low 16 bits hold the first RC2 word, 0x0201,
    // and the high 16 bits the second, 0x0403.
    d[0] = loadLe32(in);
    d[1] = loadLe32(in + 4);
    if (encrypt) {
        RC2_encrypt(d, reinterpret_cast<RC2_KEY*>(key));
    } else {
        RC2_decrypt(d, reinterpret_cast<RC2_KEY*>(key));
    }
    // unsigned long is 64 bits wide on LP64 platforms, while each half occupies only the low 32
    // bits, hence the narrowing.
    storeLe32(out, static_cast<uint32_t>(d[0]));
    storeLe32(out + 4, static_cast<uint32_t>(d[1]));
}

// Shared by both RC2 engines. length counts key bytes, while effBits limits the effective key
// strength in bits, independently of that length; a refused length leaves the old schedule as it
// was.
int rc2SetKey(tamsec_RC2_KEY* key, int32_t effBits, const uint8_t* k, uint32_t length) {
    if (length < 1 || length > 128) {
        return 0;
    }
    // Zero, negative and too large values all select the maximum: 0 and 1025 both give 1024, while
    // 64 stays 64. A freshly constructed engine has zero here, so it gets 1024 unless told
    // otherwise.
    int bits = effBits <= 0 || effBits > 1024 ? 1024 : effBits;
    RC2_set_key(reinterpret_cast<RC2_KEY*>(key), static_cast<int>(length), k, bits);
    return 1;
}

}  // namespace

// ---- AES runs for the modes ----

namespace {

// The key of an AES engine of that direction; null for any other engine.
const tamsec_AES_KEY* aesKey(tamsecBlkCiph* engine, bool encrypt = true) {
    const tamsecBlkCiphVTable* kind = encrypt ? &CP_tamsecSwAesEncVTABLE : &CP_tamsecSwAesDecVTABLE;
    // The class test must come before the cast below, as any other engine would have something
    // else where the AES schedule is expected.
    if (engine == nullptr || Object_isKindOf__(engine, kind) != 1) {
        return nullptr;
    }
    // A decrypting engine is read through the encrypting type too, which relies on both keeping
    // stKey at the same place.
    return &reinterpret_cast<const tamsecSwAesEnc*>(engine)->stKey;
}

}  // namespace

namespace tamsec_sym {

// Counter mode uses the forward cipher for encrypting and decrypting alike, so only an encrypting
// engine qualifies. A false return means nothing was processed and out is untouched, leaving the
// caller to go block by block through the engine.
bool aesCtrBlocks(tamsecBlkCiph* engine, uint8_t* counter, uint8_t* out, const uint8_t* in, size_t blocks) {
    const tamsec_AES_KEY* ks = aesKey(engine);
    if (ks == nullptr) {
        return false;
    }
    tamsec_aes::ctr(tamsec_aes::best(), ks, counter, out, in, blocks);
    return true;
}

// ivec is const, unlike the counter of aesCtrBlocks, so a caller that continues the stream has to
// advance its own counter by the number of blocks.
bool aesCtr32Blocks(tamsecBlkCiph* engine, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks) {
    const tamsec_AES_KEY* ks = aesKey(engine);
    if (ks == nullptr) {
        return false;
    }
    tamsec_aes::ctr32(tamsec_aes::best(), ks, ivec, out, in, blocks);
    return true;
}

bool aesCbcBlocks(tamsecBlkCiph* engine, bool encrypt, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks) {
    // The engine must match the direction: CBC decryption needs the inverse schedule, so an
    // encrypting engine passed with encrypt false yields null and the call returns false.
    const tamsec_AES_KEY* ks = aesKey(engine, encrypt);
    if (ks == nullptr) {
        return false;
    }
    if (encrypt) {
        tamsec_aes::cbcEncrypt(tamsec_aes::best(), ks, chain, out, in, blocks);
    } else {
        tamsec_aes::cbcDecrypt(tamsec_aes::best(), ks, chain, out, in, blocks);
    }
    return true;
}

}  // namespace tamsec_sym

extern "C" {

// ---- AES ------------------------------------------------------------------------------------------------------
// The engines take count blocks per call (0 counts as 1): the modes hand them runs where they can.

void tamsecSwAesEnc_ctor(tamsecSwAesEnc* self) {
    // Clearing must come first, since it would otherwise erase the vtable and sizes set below. It
    // also clears the schedule, but the engine is not keyed until setKey succeeds.
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwAesEncVTABLE;
    self->uiBlkSize = 16;
    self->auiKeyLen[0] = 16, self->auiKeyLen[1] = 24, self->auiKeyLen[2] = 32;
}
// Wipes only the schedule and frees nothing; the object's memory remains the caller's concern.
void tamsecSwAesEnc_xtor(tamsecSwAesEnc* self) { tamsec_cleanseData(&self->stKey, sizeof(self->stKey)); }
uint32_t tamsecSwAesEnc_blkSize(const tamsecSwAesEnc* self) { return self->uiBlkSize; }
int tamsecSwAesEnc_setKey(tamsecSwAesEnc* self, const uint8_t* key, uint32_t keyLength) {
    if (!aesKeyLength(keyLength)) {
        return 0;
    }
    // The length was checked above, and a refused length returns before this point, so an earlier
    // key remains in force.
    tamsec_aes::setEncryptKey(tamsec_aes::best(), &self->stKey, key, keyLength);
    return 1;
}
int tamsecSwAesEnc_enc(tamsecSwAesEnc* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    // in and out must each cover count times 16 bytes: a count of 3 handles 48 bytes, and a count
    // of 0 still handles 16.
    tamsec_aes::encryptBlocks(tamsec_aes::best(), &self->stKey, out, in, count == 0 ? 1 : count);
    return 1;
}

void tamsecSwAesDec_ctor(tamsecSwAesDec* self) {
    tamsecSwAesEnc_ctor(self);
    // Must follow the shared constructor, which installs the encrypting vtable; aesKey later tells
    // the two directions apart by class.
    self->vtbl = &CP_tamsecSwAesDecVTABLE;
}
void tamsecSwAesDec_xtor(tamsecSwAesDec* self) { tamsec_cleanseData(&self->stKey, sizeof(self->stKey)); }
uint32_t tamsecSwAesDec_blkSize(const tamsecSwAesDec* self) { return self->uiBlkSize; }
int tamsecSwAesDec_setKey(tamsecSwAesDec* self, const uint8_t* key, uint32_t keyLength) {
    if (!aesKeyLength(keyLength)) {
        return 0;
    }
    // AES decryption needs its own expanded schedule, so this cannot forward to the encrypting
    // setKey as the DES and Blowfish engines do.
    tamsec_aes::setDecryptKey(tamsec_aes::best(), &self->stKey, key, keyLength);
    return 1;
}
int tamsecSwAesDec_dec(tamsecSwAesDec* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    tamsec_aes::decryptBlocks(tamsec_aes::best(), &self->stKey, out, in, count == 0 ? 1 : count);
    return 1;
}

// ---- DES ------------------------------------------------------------------------------------------------------

void tamsecSwDesEnc_ctor(tamsecSwDesEnc* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwDesEncVTABLE;
    self->uiKeyLen = 8;
    self->uiBlkSize = 8;
}
void tamsecSwDesEnc_xtor(tamsecSwDesEnc* self) { tamsec_cleanseData(&self->stK1, sizeof(self->stK1)); }
uint32_t tamsecSwDesEnc_blkSize(const tamsecSwDesEnc* self) { return self->uiBlkSize; }
int tamsecSwDesEnc_setKey(tamsecSwDesEnc* self, const uint8_t* key, uint32_t keyLength) {
    if (keyLength != 8) {
        return 0;
    }
    desSetKey(&self->stK1, key);
    return 1;
}
// The block count is unnamed and ignored: each call handles exactly 8 bytes.
int tamsecSwDesEnc_enc(tamsecSwDesEnc* self, uint8_t* out, const uint8_t* in, uint32_t) {
    desBlock(&self->stK1, in, out, true);
    return 1;
}

void tamsecSwDesDec_ctor(tamsecSwDesDec* self) {
    tamsecSwDesEnc_ctor(self);
    self->vtbl = &CP_tamsecSwDesDecVTABLE;
}
void tamsecSwDesDec_xtor(tamsecSwDesDec* self) { tamsecSwDesEnc_xtor(self); }
uint32_t tamsecSwDesDec_blkSize(const tamsecSwDesDec* self) { return self->uiBlkSize; }
int tamsecSwDesDec_setKey(tamsecSwDesDec* self, const uint8_t* key, uint32_t keyLength) {
    return tamsecSwDesEnc_setKey(self, key, keyLength);
}
int tamsecSwDesDec_dec(tamsecSwDesDec* self, uint8_t* out, const uint8_t* in, uint32_t) {
    desBlock(&self->stK1, in, out, false);
    return 1;
}

// ---- Two-key triple DES -----------------------------------------------------------------------------------------

void tamsecSwDoubleDesEnc_ctor(tamsecSwDoubleDesEnc* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwDoubleDesEncVTABLE;
    self->uiKeyLen = 16;
    self->uiBlkSize = 8;
}
void tamsecSwDoubleDesEnc_xtor(tamsecSwDoubleDesEnc* self) {
    tamsec_cleanseData(&self->stK1, sizeof(self->stK1));
    tamsec_cleanseData(&self->stK2, sizeof(self->stK2));
}
uint32_t tamsecSwDoubleDesEnc_blkSize(const tamsecSwDoubleDesEnc* self) { return self->uiBlkSize; }
int tamsecSwDoubleDesEnc_setKey(tamsecSwDoubleDesEnc* self, const uint8_t* key, uint32_t keyLength) {
    if (keyLength != 16) {
        return 0;
    }
    desSetKey(&self->stK1, key);
    // A 16-byte key splits into bytes 0 to 7 for stK1 and 8 to 15 for stK2.
    desSetKey(&self->stK2, key + 8);
    return 1;
}
int tamsecSwDoubleDesEnc_enc(tamsecSwDoubleDesEnc* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    TAMSEC_ENGINE_ONE_BLOCK(count);
    // stK1 serves as first and third key, which is what makes this the two-key form.
    ede3(&self->stK1, &self->stK2, &self->stK1, out, in, DES_ENCRYPT);
    return 1;
}

void tamsecSwDoubleDesDec_ctor(tamsecSwDoubleDesDec* self) {
    tamsecSwDoubleDesEnc_ctor(self);
    self->vtbl = &CP_tamsecSwDoubleDesDecVTABLE;
}
void tamsecSwDoubleDesDec_xtor(tamsecSwDoubleDesDec* self) { tamsecSwDoubleDesEnc_xtor(self); }
uint32_t tamsecSwDoubleDesDec_blkSize(const tamsecSwDoubleDesDec* self) { return self->uiBlkSize; }
int tamsecSwDoubleDesDec_setKey(tamsecSwDoubleDesDec* self, const uint8_t* key, uint32_t keyLength) {
    return tamsecSwDoubleDesEnc_setKey(self, key, keyLength);
}
int tamsecSwDoubleDesDec_dec(tamsecSwDoubleDesDec* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    // The check is an assert, so it disappears when NDEBUG is defined; one block is handled per
    // call either way.
    TAMSEC_ENGINE_ONE_BLOCK(count);
    ede3(&self->stK1, &self->stK2, &self->stK1, out, in, DES_DECRYPT);
    return 1;
}

// ---- Three-key triple DES ---------------------------------------------------------------------------------------

void tamsecSwTripleDesEnc_ctor(tamsecSwTripleDesEnc* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwTripleDesEncVTABLE;
    self->uiKeyLen = 24;
    self->uiBlkSize = 8;
}
void tamsecSwTripleDesEnc_xtor(tamsecSwTripleDesEnc* self) {
    tamsec_cleanseData(&self->stK1, sizeof(self->stK1));
    tamsec_cleanseData(&self->stK2, sizeof(self->stK2));
    tamsec_cleanseData(&self->stK3, sizeof(self->stK3));
}
uint32_t tamsecSwTripleDesEnc_blkSize(const tamsecSwTripleDesEnc* self) { return self->uiBlkSize; }
int tamsecSwTripleDesEnc_setKey(tamsecSwTripleDesEnc* self, const uint8_t* key, uint32_t keyLength) {
    if (keyLength != 24) {
        return 0;
    }
    desSetKey(&self->stK1, key);
    desSetKey(&self->stK2, key + 8);
    // The third key comes from bytes 16 to 23; passing the same 8 bytes as in the first part gives
    // the same cipher as the two-key engine.
    desSetKey(&self->stK3, key + 16);
    return 1;
}
int tamsecSwTripleDesEnc_enc(tamsecSwTripleDesEnc* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    TAMSEC_ENGINE_ONE_BLOCK(count);
    ede3(&self->stK1, &self->stK2, &self->stK3, out, in, DES_ENCRYPT);
    return 1;
}

void tamsecSwTripleDesDec_ctor(tamsecSwTripleDesDec* self) {
    tamsecSwTripleDesEnc_ctor(self);
    self->vtbl = &CP_tamsecSwTripleDesDecVTABLE;
}
void tamsecSwTripleDesDec_xtor(tamsecSwTripleDesDec* self) { tamsecSwTripleDesEnc_xtor(self); }
uint32_t tamsecSwTripleDesDec_blkSize(const tamsecSwTripleDesDec* self) { return self->uiBlkSize; }
int tamsecSwTripleDesDec_setKey(tamsecSwTripleDesDec* self, const uint8_t* key, uint32_t keyLength) {
    return tamsecSwTripleDesEnc_setKey(self, key, keyLength);
}
int tamsecSwTripleDesDec_dec(tamsecSwTripleDesDec* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    TAMSEC_ENGINE_ONE_BLOCK(count);
    ede3(&self->stK1, &self->stK2, &self->stK3, out, in, DES_DECRYPT);
    return 1;
}

// ---- Blowfish ---------------------------------------------------------------------------------------------------

void tamsecSwBfEnc_ctor(tamsecSwBfEnc* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwBfEncVTABLE;
    self->uiBlkSize = 8;
}
void tamsecSwBfEnc_xtor(tamsecSwBfEnc* self) { tamsec_cleanseData(&self->stKey, sizeof(self->stKey)); }
uint32_t tamsecSwBfEnc_blkSize(const tamsecSwBfEnc* self) { return self->uiBlkSize; }
int tamsecSwBfEnc_setKey(tamsecSwBfEnc* self, const uint8_t* key, uint32_t keyLength) {
    // The bounds are Blowfish's key range of 32 to 448 bits, written in bytes.
    if (keyLength < 4 || keyLength > 56) {
        return 0;
    }
    BF_set_key(reinterpret_cast<BF_KEY*>(&self->stKey), static_cast<int>(keyLength), key);
    return 1;
}
int tamsecSwBfEnc_enc(tamsecSwBfEnc* self, uint8_t* out, const uint8_t* in, uint32_t) {
    bfBlock(&self->stKey, out, in, true);
    return 1;
}

void tamsecSwBfDec_ctor(tamsecSwBfDec* self) {
    tamsecSwBfEnc_ctor(self);
    self->vtbl = &CP_tamsecSwBfDecVTABLE;
}
void tamsecSwBfDec_xtor(tamsecSwBfDec* self) { tamsecSwBfEnc_xtor(self); }
uint32_t tamsecSwBfDec_blkSize(const tamsecSwBfDec* self) { return self->uiBlkSize; }
// Blowfish uses one schedule for both directions, with decryption walking its subkeys backwards,
// so the encrypting setKey serves here.
int tamsecSwBfDec_setKey(tamsecSwBfDec* self, const uint8_t* key, uint32_t keyLength) {
    return tamsecSwBfEnc_setKey(self, key, keyLength);
}
int tamsecSwBfDec_dec(tamsecSwBfDec* self, uint8_t* out, const uint8_t* in, uint32_t) {
    bfBlock(&self->stKey, out, in, false);
    return 1;
}

// ---- RC2 --------------------------------------------------------------------------------------------------------

void tamsecSwRc2Enc_ctor(tamsecSwRc2Enc* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwRc2EncVTABLE;
    self->uiBlkSize = 8;
}
void tamsecSwRc2Enc_xtor(tamsecSwRc2Enc* self) { tamsec_cleanseData(&self->stKey, sizeof(self->stKey)); }
uint32_t tamsecSwRc2Enc_blkSize(const tamsecSwRc2Enc* self) { return self->uiBlkSize; }
int tamsecSwRc2Enc_setEffKeyBits(tamsecSwRc2Enc* self, int32_t bits) {
    // Only stored, without a range check; rc2SetKey applies it at the next setKey. Calling this
    // after setKey leaves the current schedule unchanged, so set the bits first.
    self->iEffKeyBits = bits;
    return 1;
}
int tamsecSwRc2Enc_setKey(tamsecSwRc2Enc* self, const uint8_t* key, uint32_t keyLength) {
    return rc2SetKey(&self->stKey, self->iEffKeyBits, key, keyLength);
}
int tamsecSwRc2Enc_enc(tamsecSwRc2Enc* self, uint8_t* out, const uint8_t* in, uint32_t) {
    rc2Block(&self->stKey, out, in, true);
    return 1;
}

void tamsecSwRc2Dec_ctor(tamsecSwRc2Dec* self) {
    tamsecSwRc2Enc_ctor(self);
    self->vtbl = &CP_tamsecSwRc2DecVTABLE;
}
void tamsecSwRc2Dec_xtor(tamsecSwRc2Dec* self) { tamsecSwRc2Enc_xtor(self); }
uint32_t tamsecSwRc2Dec_blkSize(const tamsecSwRc2Dec* self) { return self->uiBlkSize; }
int tamsecSwRc2Dec_setEffKeyBits(tamsecSwRc2Dec* self, int32_t bits) {
    // Each engine keeps its own value, so an encrypting and a decrypting engine must be given the
    // same effective bits, as well as the same key, to undo each other.
    self->iEffKeyBits = bits;
    return 1;
}
int tamsecSwRc2Dec_setKey(tamsecSwRc2Dec* self, const uint8_t* key, uint32_t keyLength) {
    return rc2SetKey(&self->stKey, self->iEffKeyBits, key, keyLength);
}
int tamsecSwRc2Dec_dec(tamsecSwRc2Dec* self, uint8_t* out, const uint8_t* in, uint32_t) {
    rc2Block(&self->stKey, out, in, false);
    return 1;
}

}  // extern "C"
