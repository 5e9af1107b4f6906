// The AES, DES, triple-DES, Blowfish and RC2 engines over OpenSSL's block functions. These low-level functions are
// deprecated in OpenSSL 3 but are the one-block primitives the engines need; nothing else in OpenSSL gives them
// without a context per call.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <cpuid.h>
#include <immintrin.h>
#include <openssl/aes.h>
#include <openssl/blowfish.h>
#include <openssl/des.h>
#include <openssl/rc2.h>

#include <cstring>

#include "engine_internal.h"
#include "sec_common.h"
#include "sym_internal.h"

static_assert(sizeof(tamsec_AES_KEY) == sizeof(AES_KEY), "AES key schedule layout");
static_assert(sizeof(tamsec_DES_KEY) == sizeof(DES_key_schedule), "DES key schedule layout");
static_assert(sizeof(tamsec_BF_KEY) == sizeof(BF_KEY), "Blowfish key layout");
static_assert(sizeof(tamsec_RC2_KEY) == sizeof(RC2_KEY), "RC2 key layout");

namespace tamsec_engine {

AES_KEY* ossl(tamsec_AES_KEY* k) { return reinterpret_cast<AES_KEY*>(k); }
const AES_KEY* ossl(const tamsec_AES_KEY* k) { return reinterpret_cast<const AES_KEY*>(k); }
DES_key_schedule* ossl(tamsec_DES_KEY* k) { return reinterpret_cast<DES_key_schedule*>(k); }
const DES_key_schedule* ossl(const tamsec_DES_KEY* k) { return reinterpret_cast<const DES_key_schedule*>(k); }

bool aesKeyLength(uint32_t length) { return length == 16 || length == 24 || length == 32; }

void desBlock(const tamsec_DES_KEY* ks, const uint8_t* in, uint8_t* out, bool encrypt) {
    DES_cblock i, o;
    std::memcpy(i, in, 8);
    DES_ecb_encrypt(&i, &o, const_cast<DES_key_schedule*>(ossl(ks)), encrypt ? DES_ENCRYPT : DES_DECRYPT);
    std::memcpy(out, o, 8);
}

void desSetKey(tamsec_DES_KEY* ks, const uint8_t* key) {
    DES_cblock k;
    std::memcpy(k, key, 8);
    DES_set_key_unchecked(&k, ossl(ks));
    tamsec_cleanseData(k, sizeof(k));
}

}  // namespace tamsec_engine

using namespace tamsec_engine;

namespace {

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

void rc2Block(tamsec_RC2_KEY* key, uint8_t* out, const uint8_t* in, bool encrypt) {
    // RC2 works on 16-bit little-endian words, passed as two little-endian 32-bit halves.
    unsigned long d[2];
    d[0] = loadLe32(in);
    d[1] = loadLe32(in + 4);
    if (encrypt) {
        RC2_encrypt(d, reinterpret_cast<RC2_KEY*>(key));
    } else {
        RC2_decrypt(d, reinterpret_cast<RC2_KEY*>(key));
    }
    storeLe32(out, static_cast<uint32_t>(d[0]));
    storeLe32(out + 4, static_cast<uint32_t>(d[1]));
}

int rc2SetKey(tamsec_RC2_KEY* key, int32_t effBits, const uint8_t* k, uint32_t length) {
    if (length < 1 || length > 128) {
        return 0;
    }
    int bits = effBits <= 0 || effBits > 1024 ? 1024 : effBits;
    RC2_set_key(reinterpret_cast<RC2_KEY*>(key), static_cast<int>(length), k, bits);
    return 1;
}

}  // namespace

// ---- AES on the processor's AES instructions ---------------------------------------------------------------------
// Where the processor has them, the AES engines keep their round keys in the schedule's storage as the instructions
// read them (16 bytes per round) and run without table look-ups, so without the cache-timing exposure of the
// table routine; OpenSSL's one-block routine stays the fallback. Every engine of a process takes the same path.

namespace {

bool haveAesNi() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_AES) != 0 && (c & bit_SSE4_1) != 0;
}

bool aesNi() {
    static const bool have = haveAesNi();
    return have;
}

// SubWord of one key-schedule word (its bytes little-endian in the word), by the instruction's S-box.
__attribute__((target("aes,sse4.1"))) uint32_t subWord(uint32_t t) {
    const __m128i v = _mm_aeskeygenassist_si128(_mm_set_epi32(0, 0, static_cast<int>(t), 0), 0);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// The key expansion of FIPS 197 over words whose bytes lie in memory order, which is the instructions' layout.
__attribute__((target("aes,sse4.1"))) void aesNiEncryptKey(tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length) {
    static const uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    const uint32_t nk = length / 4;
    const uint32_t rounds = nk + 6;
    uint32_t* w = ks->rd_key;
    std::memcpy(w, key, length);
    for (uint32_t i = nk; i < 4 * (rounds + 1); ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            t = subWord(t);
            t = ((t >> 8) | (t << 24)) ^ rcon[i / nk - 1];
        } else if (nk > 6 && i % nk == 4) {
            t = subWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    ks->rounds = static_cast<int32_t>(rounds);
}

// The equivalent inverse cipher's keys: the encryption keys in reverse order, the inner ones through InvMixColumns.
__attribute__((target("aes,sse4.1"))) void aesNiDecryptKey(tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length) {
    tamsec_AES_KEY enc;
    aesNiEncryptKey(&enc, key, length);
    const int rounds = enc.rounds;
    const auto* ek = reinterpret_cast<const __m128i*>(enc.rd_key);
    auto* dk = reinterpret_cast<__m128i*>(ks->rd_key);
    _mm_storeu_si128(&dk[0], _mm_loadu_si128(&ek[rounds]));
    for (int r = 1; r < rounds; ++r) {
        _mm_storeu_si128(&dk[r], _mm_aesimc_si128(_mm_loadu_si128(&ek[rounds - r])));
    }
    _mm_storeu_si128(&dk[rounds], _mm_loadu_si128(&ek[0]));
    ks->rounds = rounds;
    tamsec_cleanseData(&enc, sizeof(enc));
}

// blocks 16-byte blocks, four at a time while they last so that the instructions overlap.
template <bool kEncrypt>
__attribute__((target("aes,sse4.1"))) inline __m128i round(__m128i x, __m128i k) {
    if constexpr (kEncrypt) {
        return _mm_aesenc_si128(x, k);
    } else {
        return _mm_aesdec_si128(x, k);
    }
}

template <bool kEncrypt>
__attribute__((target("aes,sse4.1"))) inline __m128i last(__m128i x, __m128i k) {
    if constexpr (kEncrypt) {
        return _mm_aesenclast_si128(x, k);
    } else {
        return _mm_aesdeclast_si128(x, k);
    }
}

template <bool kEncrypt>
__attribute__((target("aes,sse4.1"))) void aesNiBlocks(const tamsec_AES_KEY* ks, uint8_t* out, const uint8_t* in,
                                                       size_t blocks) {
    const auto* rk = reinterpret_cast<const __m128i*>(ks->rd_key);
    const int rounds = ks->rounds;
    const __m128i k0 = _mm_loadu_si128(&rk[0]);
    const __m128i kn = _mm_loadu_si128(&rk[rounds]);
    size_t i = 0;
    for (; i + 4 <= blocks; i += 4) {
        __m128i x0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), k0);
        __m128i x1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i + 16)), k0);
        __m128i x2 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i + 32)), k0);
        __m128i x3 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i + 48)), k0);
        for (int r = 1; r < rounds; ++r) {
            const __m128i k = _mm_loadu_si128(&rk[r]);
            x0 = round<kEncrypt>(x0, k);
            x1 = round<kEncrypt>(x1, k);
            x2 = round<kEncrypt>(x2, k);
            x3 = round<kEncrypt>(x3, k);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), last<kEncrypt>(x0, kn));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i + 16), last<kEncrypt>(x1, kn));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i + 32), last<kEncrypt>(x2, kn));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i + 48), last<kEncrypt>(x3, kn));
    }
    for (; i < blocks; ++i) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), k0);
        for (int r = 1; r < rounds; ++r) {
            x = round<kEncrypt>(x, _mm_loadu_si128(&rk[r]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), last<kEncrypt>(x, kn));
    }
}

// Counter mode straight on the instructions: the count lives in two words, each block built in a register.
// kCtr32: only the last 32 bits count (GCM), else the whole 128 bits.
template <bool kCtr32>
__attribute__((target("aes,sse4.1"))) inline __m128i nextCounter(uint64_t& high, uint64_t& low, __m128i k0) {
    const __m128i block =
        _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(low)), static_cast<long long>(__builtin_bswap64(high)));
    if constexpr (kCtr32) {
        low = (low & 0xFFFFFFFF00000000ULL) | static_cast<uint32_t>(low + 1);
    } else if (++low == 0) {
        ++high;
    }
    return _mm_xor_si128(block, k0);
}

template <bool kCtr32>
__attribute__((target("aes,sse4.1"))) void aesNiCtr(const tamsec_AES_KEY* ks, uint64_t& high, uint64_t& low,
                                                    uint8_t* out, const uint8_t* in, size_t blocks) {
    const auto* rk = reinterpret_cast<const __m128i*>(ks->rd_key);
    const int rounds = ks->rounds;
    const __m128i k0 = _mm_loadu_si128(&rk[0]);
    const __m128i kn = _mm_loadu_si128(&rk[rounds]);
    size_t i = 0;
    constexpr size_t kWay = 8;  // blocks in flight: enough to cover the instruction's latency
    for (; i + kWay <= blocks; i += kWay) {
        __m128i x[kWay];
        for (size_t j = 0; j < kWay; ++j) {
            x[j] = nextCounter<kCtr32>(high, low, k0);
        }
        for (int r = 1; r < rounds; ++r) {
            const __m128i k = _mm_loadu_si128(&rk[r]);
            for (size_t j = 0; j < kWay; ++j) {
                x[j] = _mm_aesenc_si128(x[j], k);
            }
        }
        const auto* src = reinterpret_cast<const __m128i*>(in + 16 * i);
        auto* dst = reinterpret_cast<__m128i*>(out + 16 * i);
        for (size_t j = 0; j < kWay; ++j) {
            _mm_storeu_si128(dst + j, _mm_xor_si128(_mm_aesenclast_si128(x[j], kn), _mm_loadu_si128(src + j)));
        }
    }
    for (; i < blocks; ++i) {
        __m128i x = nextCounter<kCtr32>(high, low, k0);
        for (int r = 1; r < rounds; ++r) {
            x = _mm_aesenc_si128(x, _mm_loadu_si128(&rk[r]));
        }
        const auto* src = reinterpret_cast<const __m128i*>(in + 16 * i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                         _mm_xor_si128(_mm_aesenclast_si128(x, kn), _mm_loadu_si128(src)));
    }
}

// CBC on the instructions: encryption chains block to block in a register; decryption runs eight blocks at a time.
__attribute__((target("aes,sse4.1"))) void aesNiCbcEncrypt(const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out,
                                                           const uint8_t* in, size_t blocks) {
    const auto* rk = reinterpret_cast<const __m128i*>(ks->rd_key);
    const int rounds = ks->rounds;
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    for (size_t i = 0; i < blocks; ++i) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), c);
        x = _mm_xor_si128(x, _mm_loadu_si128(&rk[0]));
        for (int r = 1; r < rounds; ++r) {
            x = _mm_aesenc_si128(x, _mm_loadu_si128(&rk[r]));
        }
        c = _mm_aesenclast_si128(x, _mm_loadu_si128(&rk[rounds]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), c);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
}

__attribute__((target("aes,sse4.1"))) void aesNiCbcDecrypt(const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out,
                                                           const uint8_t* in, size_t blocks) {
    const auto* rk = reinterpret_cast<const __m128i*>(ks->rd_key);
    const int rounds = ks->rounds;
    const __m128i k0 = _mm_loadu_si128(&rk[0]);
    const __m128i kn = _mm_loadu_si128(&rk[rounds]);
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    size_t i = 0;
    constexpr size_t kWay = 8;
    for (; i + kWay <= blocks; i += kWay) {
        __m128i c[kWay];
        __m128i x[kWay];
        for (size_t j = 0; j < kWay; ++j) {
            c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (i + j)));
            x[j] = _mm_xor_si128(c[j], k0);
        }
        for (int r = 1; r < rounds; ++r) {
            const __m128i k = _mm_loadu_si128(&rk[r]);
            for (size_t j = 0; j < kWay; ++j) {
                x[j] = _mm_aesdec_si128(x[j], k);
            }
        }
        for (size_t j = 0; j < kWay; ++j) {
            const __m128i p = _mm_xor_si128(_mm_aesdeclast_si128(x[j], kn), j == 0 ? previous : c[j - 1]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (i + j)), p);
        }
        previous = c[kWay - 1];
    }
    for (; i < blocks; ++i) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        __m128i x = _mm_xor_si128(c, k0);
        for (int r = 1; r < rounds; ++r) {
            x = _mm_aesdec_si128(x, _mm_loadu_si128(&rk[r]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                         _mm_xor_si128(_mm_aesdeclast_si128(x, kn), previous));
        previous = c;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}

uint64_t loadBe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

void storeBe64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The key of an AES engine of that direction that runs on the instructions; null for any other engine or processor.
const tamsec_AES_KEY* aesNiKey(tamsecBlkCiph* engine, bool encrypt = true) {
    const tamsecBlkCiphVTable* kind = encrypt ? &CP_tamsecSwAesEncVTABLE : &CP_tamsecSwAesDecVTABLE;
    if (!aesNi() || engine == nullptr || Object_isKindOf__(engine, kind) != 1) {
        return nullptr;
    }
    return &reinterpret_cast<const tamsecSwAesEnc*>(engine)->stKey;
}

}  // namespace

namespace tamsec_sym {

bool aesCtrBlocks(tamsecBlkCiph* engine, uint8_t* counter, uint8_t* out, const uint8_t* in, size_t blocks) {
    const tamsec_AES_KEY* ks = aesNiKey(engine);
    if (ks == nullptr) {
        return false;
    }
    uint64_t high = loadBe64(counter);
    uint64_t low = loadBe64(counter + 8);
    aesNiCtr<false>(ks, high, low, out, in, blocks);
    storeBe64(counter, high);
    storeBe64(counter + 8, low);
    return true;
}

bool aesCtr32Blocks(tamsecBlkCiph* engine, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks) {
    const tamsec_AES_KEY* ks = aesNiKey(engine);
    if (ks == nullptr) {
        return false;
    }
    uint64_t high = loadBe64(ivec);
    uint64_t low = loadBe64(ivec + 8);
    aesNiCtr<true>(ks, high, low, out, in, blocks);
    return true;
}

bool aesCbcBlocks(tamsecBlkCiph* engine, bool encrypt, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks) {
    const tamsec_AES_KEY* ks = aesNiKey(engine, encrypt);
    if (ks == nullptr) {
        return false;
    }
    if (encrypt) {
        aesNiCbcEncrypt(ks, chain, out, in, blocks);
    } else {
        aesNiCbcDecrypt(ks, chain, out, in, blocks);
    }
    return true;
}

}  // namespace tamsec_sym

extern "C" {

// ---- AES ------------------------------------------------------------------------------------------------------
// The engines take count blocks per call (0 counts as 1): the modes hand them runs where they can.

void tamsecSwAesEnc_ctor(tamsecSwAesEnc* self) {
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwAesEncVTABLE;
    self->uiBlkSize = 16;
    self->auiKeyLen[0] = 16, self->auiKeyLen[1] = 24, self->auiKeyLen[2] = 32;
}
void tamsecSwAesEnc_xtor(tamsecSwAesEnc* self) { tamsec_cleanseData(&self->stKey, sizeof(self->stKey)); }
uint32_t tamsecSwAesEnc_blkSize(const tamsecSwAesEnc* self) { return self->uiBlkSize; }
int tamsecSwAesEnc_setKey(tamsecSwAesEnc* self, const uint8_t* key, uint32_t keyLength) {
    if (!aesKeyLength(keyLength)) {
        return 0;
    }
    if (aesNi()) {
        aesNiEncryptKey(&self->stKey, key, keyLength);
        return 1;
    }
    return AES_set_encrypt_key(key, static_cast<int>(keyLength * 8), ossl(&self->stKey)) == 0 ? 1 : 0;
}
int tamsecSwAesEnc_enc(tamsecSwAesEnc* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    const uint32_t blocks = count == 0 ? 1 : count;
    if (aesNi()) {
        aesNiBlocks<true>(&self->stKey, out, in, blocks);
        return 1;
    }
    for (uint32_t i = 0; i < blocks; ++i) {
        AES_encrypt(in + 16 * i, out + 16 * i, ossl(&self->stKey));
    }
    return 1;
}

void tamsecSwAesDec_ctor(tamsecSwAesDec* self) {
    tamsecSwAesEnc_ctor(self);
    self->vtbl = &CP_tamsecSwAesDecVTABLE;
}
void tamsecSwAesDec_xtor(tamsecSwAesDec* self) { tamsec_cleanseData(&self->stKey, sizeof(self->stKey)); }
uint32_t tamsecSwAesDec_blkSize(const tamsecSwAesDec* self) { return self->uiBlkSize; }
int tamsecSwAesDec_setKey(tamsecSwAesDec* self, const uint8_t* key, uint32_t keyLength) {
    if (!aesKeyLength(keyLength)) {
        return 0;
    }
    if (aesNi()) {
        aesNiDecryptKey(&self->stKey, key, keyLength);
        return 1;
    }
    return AES_set_decrypt_key(key, static_cast<int>(keyLength * 8), ossl(&self->stKey)) == 0 ? 1 : 0;
}
int tamsecSwAesDec_dec(tamsecSwAesDec* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    const uint32_t blocks = count == 0 ? 1 : count;
    if (aesNi()) {
        aesNiBlocks<false>(&self->stKey, out, in, blocks);
        return 1;
    }
    for (uint32_t i = 0; i < blocks; ++i) {
        AES_decrypt(in + 16 * i, out + 16 * i, ossl(&self->stKey));
    }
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
    desSetKey(&self->stK2, key + 8);
    return 1;
}
int tamsecSwDoubleDesEnc_enc(tamsecSwDoubleDesEnc* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    TAMSEC_ENGINE_ONE_BLOCK(count);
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
