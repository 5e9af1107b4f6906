// AES over runs of blocks: OpenSSL's one-block routines (portable), the AES instructions, and their 256-bit forms.
// The instruction forms keep the round keys in the schedule's storage as the instructions read them (16 bytes per
// round, FIPS 197 byte order) and run without table look-ups, so without the cache-timing exposure of the tables.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "aes_runs.h"

#include <immintrin.h>
#include <openssl/aes.h>

#include <cstring>

#include "sec_sys.h"

// The ossl() casts below let OpenSSL's routines read and write a tamsec_AES_KEY as an AES_KEY, so
// a difference in size has to stop the build. The check covers the size alone; the fields must
// also lie in the same order.
static_assert(sizeof(tamsec_AES_KEY) == sizeof(AES_KEY), "AES key schedule layout");

namespace tamsec_aes {

namespace {

// The target attribute lets one function use these instructions while the rest of the file is
// built for the plain processor. Running such a function on a processor without them raises an
// illegal-instruction trap, so the form has to be chosen through best() or available() first.
#define TAMSEC_AESNI __attribute__((target("aes,sse4.1,ssse3")))
// Includes the whole AES-NI set, because the 256-bit functions hand their leftover blocks to the
// 128-bit ones and share roundKeys with them.
#define TAMSEC_VAES __attribute__((target("vaes,avx2,aes,sse4.1,ssse3")))

AES_KEY* ossl(tamsec_AES_KEY* k) { return reinterpret_cast<AES_KEY*>(k); }
const AES_KEY* ossl(const tamsec_AES_KEY* k) { return reinterpret_cast<const AES_KEY*>(k); }

// memcpy permits any alignment of p. The swap turns big-endian bytes into a number on the
// little-endian x86 host: the bytes 00 00 00 00 00 00 01 02 give 0x102.
uint64_t loadBe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

void storeBe64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// ---- Portable: OpenSSL's one-block routines ----

void portableCtr(const tamsec_AES_KEY* ks, uint64_t& high, uint64_t& low, bool ctr32, uint8_t* out, const uint8_t* in,
                 size_t blocks) {
    // Holds the counter block and then, encrypted in place, the keystream. Keystream XOR
    // ciphertext gives plaintext, hence the cleanse at the end.
    uint8_t block[16];
    for (size_t i = 0; i < blocks; ++i) {
        storeBe64(block, high);
        storeBe64(block + 8, low);
        AES_encrypt(block, block, ossl(ks));
        for (int j = 0; j < 16; ++j) {
            out[16 * i + j] = static_cast<uint8_t>(in[16 * i + j] ^ block[j]);
        }
        // With low = 0x00000001FFFFFFFF, the 32-bit count goes to 0x0000000100000000 and leaves
        // the upper half alone, while the 128-bit count goes to 0x0000000200000000. In the latter
        // case high moves only when low wraps to zero.
        if (ctr32) {
            low = (low & 0xFFFFFFFF00000000ULL) | static_cast<uint32_t>(low + 1);
        } else if (++low == 0) {
            ++high;
        }
    }
    tamsec_cleanseData(block, sizeof(block));
}

void portableCbcEncrypt(const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks) {
    uint8_t x[16];
    for (size_t i = 0; i < blocks; ++i) {
        for (int j = 0; j < 16; ++j) {
            x[j] = static_cast<uint8_t>(in[16 * i + j] ^ chain[j]);
        }
        // The ciphertext goes straight into chain, so it is already the XOR input of the next
        // block, and after the last block it is the value the caller carries into the next call.
        AES_encrypt(x, chain, ossl(ks));
        std::memcpy(out + 16 * i, chain, 16);
    }
    tamsec_cleanseData(x, sizeof(x));
}

void portableCbcDecrypt(const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks) {
    uint8_t c[16], p[16];
    for (size_t i = 0; i < blocks; ++i) {
        // The ciphertext is copied first because out may be the same buffer as in: the XOR loop
        // below would overwrite it before it could become the next chaining value.
        std::memcpy(c, in + 16 * i, 16);
        AES_decrypt(c, p, ossl(ks));
        for (int j = 0; j < 16; ++j) {
            out[16 * i + j] = static_cast<uint8_t>(p[j] ^ chain[j]);
        }
        std::memcpy(chain, c, 16);
    }
    tamsec_cleanseData(p, sizeof(p));
}

// ---- AES instructions ----

// SubWord of one key-schedule word (its bytes little-endian in the word), by the instruction's S-box.
TAMSEC_AESNI uint32_t subWord(uint32_t t) {
    // The instruction applies the S-box to the second 32-bit word of its operand and returns the
    // plain result in the lowest word. So t is placed in the second position and the answer read
    // from the first; the rotated form in the next word up is not used.
    const __m128i v = _mm_aeskeygenassist_si128(_mm_set_epi32(0, 0, static_cast<int>(t), 0), 0);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// The key expansion of FIPS 197 over words whose bytes lie in memory order, which is the instructions' layout.
TAMSEC_AESNI void niEncryptKey(tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length) {
    static const uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    // Key length in words, from which the rounds follow: 16 bytes give 4 words and 10 rounds, 24
    // give 6 and 12, 32 give 8 and 14. Other lengths are not checked here.
    const uint32_t nk = length / 4;
    const uint32_t rounds = nk + 6;
    uint32_t* w = ks->rd_key;
    std::memcpy(w, key, length);
    // One round key more than there are rounds, four words each: 44 words for a 16-byte key, 60
    // for a 32-byte one. The first nk words are the key itself.
    for (uint32_t i = nk; i < 4 * (rounds + 1); ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            t = subWord(t);
            // The first byte in memory is the low byte of the word, so RotWord is a rotation right
            // by 8 and the round constant goes into the low byte. For nk = 4 the last use is i =
            // 40, which reads rcon[9], the end of the table; longer keys stop earlier.
            t = ((t >> 8) | (t << 24)) ^ rcon[i / nk - 1];
        } else if (nk > 6 && i % nk == 4) {
            t = subWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    ks->rounds = static_cast<int32_t>(rounds);
}

// The equivalent inverse cipher's keys: the encryption keys in reverse order, the inner ones through InvMixColumns.
TAMSEC_AESNI void niDecryptKey(tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length) {
    // The decryption schedule is derived from a complete encryption schedule, built in a temporary
    // and wiped at the end because it contains the key itself.
    tamsec_AES_KEY enc;
    niEncryptKey(&enc, key, length);
    const int rounds = enc.rounds;
    const auto* ek = reinterpret_cast<const __m128i*>(enc.rd_key);
    auto* dk = reinterpret_cast<__m128i*>(ks->rd_key);
    // With 10 rounds, dk[0] is ek[10], dk[1] is InvMixColumns of ek[9], and so on down to dk[10],
    // which is ek[0]. The two outer keys stay untransformed because AESDEC expects InvMixColumns
    // on the inner keys alone.
    _mm_storeu_si128(&dk[0], _mm_loadu_si128(&ek[rounds]));
    for (int r = 1; r < rounds; ++r) {
        _mm_storeu_si128(&dk[r], _mm_aesimc_si128(_mm_loadu_si128(&ek[rounds - r])));
    }
    _mm_storeu_si128(&dk[rounds], _mm_loadu_si128(&ek[0]));
    ks->rounds = rounds;
    tamsec_cleanseData(&enc, sizeof(enc));
}

// The direction is a template argument, so it is settled at compile time and the round loops carry
// no test for it. The schedule passed in must be of the same direction: AESDEC needs the keys that
// niDecryptKey makes.
template <bool kEncrypt>
TAMSEC_AESNI inline __m128i round(__m128i x, __m128i k) {
    if constexpr (kEncrypt) {
        return _mm_aesenc_si128(x, k);
    } else {
        return _mm_aesdec_si128(x, k);
    }
}

// The final round has its own instruction because it leaves out the MixColumns step.
template <bool kEncrypt>
TAMSEC_AESNI inline __m128i last(__m128i x, __m128i k) {
    if constexpr (kEncrypt) {
        return _mm_aesenclast_si128(x, k);
    } else {
        return _mm_aesdeclast_si128(x, k);
    }
}

// The storage is seen as 16-byte round keys. The callers use unaligned loads, so the schedule
// needs no 16-byte alignment.
const __m128i* roundKeys(const tamsec_AES_KEY* ks) { return reinterpret_cast<const __m128i*>(ks->rd_key); }

// The rounds after the first key over a group of registers, the last one included.
template <bool kEncrypt, size_t kCount>
TAMSEC_AESNI inline void niRounds(const __m128i* rk, int rounds, __m128i* x) {
    // Each round key is loaded once and applied to the whole group before the next round, so the
    // AES instructions of neighbouring registers do not wait for each other. The caller has
    // already XORed in key 0.
    for (int r = 1; r < rounds; ++r) {
        const __m128i k = _mm_loadu_si128(&rk[r]);
#pragma GCC unroll 8
        for (size_t j = 0; j < kCount; ++j) {
            x[j] = round<kEncrypt>(x[j], k);
        }
    }
    const __m128i kn = _mm_loadu_si128(&rk[rounds]);
#pragma GCC unroll 8
    for (size_t j = 0; j < kCount; ++j) {
        x[j] = last<kEncrypt>(x[j], kn);
    }
}

// One block through all rounds.
template <bool kEncrypt>
TAMSEC_AESNI inline __m128i niBlock(const __m128i* rk, int rounds, __m128i x) {
    // Key 0 is XORed in here because niRounds starts at key 1.
    x = _mm_xor_si128(x, _mm_loadu_si128(&rk[0]));
    niRounds<kEncrypt, 1>(rk, rounds, &x);
    return x;
}

// blocks 16-byte blocks, eight at a time while they last so that the instructions overlap.
template <bool kEncrypt>
TAMSEC_AESNI void niBlocks(const tamsec_AES_KEY* ks, uint8_t* out, const uint8_t* in, size_t blocks) {
    const __m128i* rk = roundKeys(ks);
    const int rounds = ks->rounds;
    const auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    constexpr size_t kWay = 8;
    size_t i = 0;
    for (; i + kWay <= blocks; i += kWay) {
        const __m128i k0 = _mm_loadu_si128(&rk[0]);
        __m128i x[kWay];
#pragma GCC unroll 8
        for (size_t j = 0; j < kWay; ++j) {
            // The whole group is loaded before any of it is stored, which lets out be the same
            // buffer as in.
            x[j] = _mm_xor_si128(_mm_loadu_si128(src + i + j), k0);
        }
        niRounds<kEncrypt, kWay>(rk, rounds, x);
#pragma GCC unroll 8
        for (size_t j = 0; j < kWay; ++j) {
            _mm_storeu_si128(dst + i + j, x[j]);
        }
    }
    // The zero to seven blocks left over go one at a time; 19 blocks make two groups of eight and
    // three single ones. No blocks at all means neither loop runs.
    for (; i < blocks; ++i) {
        _mm_storeu_si128(dst + i, niBlock<kEncrypt>(rk, rounds, _mm_loadu_si128(src + i)));
    }
}

// The next counter block (big-endian) from the count in two words, which advance. kCtr32: only the last 32 bits
// count (GCM), else the whole 128 bits.
template <bool kCtr32>
TAMSEC_AESNI inline __m128i nextCounter(uint64_t& high, uint64_t& low) {
    // The second argument fills the lower half of the register, which is the first eight bytes in
    // memory. High therefore goes there, byte-swapped, and low follows, giving the big-endian
    // block.
    const __m128i block =
        _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(low)), static_cast<long long>(__builtin_bswap64(high)));
    if constexpr (kCtr32) {
        low = (low & 0xFFFFFFFF00000000ULL) | static_cast<uint32_t>(low + 1);
    } else if (++low == 0) {
        ++high;
    }
    return block;
}

// The counter words are references and advance by one per block, so a caller can process a run in
// several pieces and the keystream continues without a gap or a repeat. wideCtr relies on this.
template <bool kCtr32>
TAMSEC_AESNI void niCtr(const tamsec_AES_KEY* ks, uint64_t& high, uint64_t& low, uint8_t* out, const uint8_t* in,
                        size_t blocks) {
    const __m128i* rk = roundKeys(ks);
    const int rounds = ks->rounds;
    const auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    constexpr size_t kWay = 8;  // blocks in flight: enough to cover the instruction's latency
    size_t i = 0;
    for (; i + kWay <= blocks; i += kWay) {
        const __m128i k0 = _mm_loadu_si128(&rk[0]);
        __m128i x[kWay];
#pragma GCC unroll 8
        for (size_t j = 0; j < kWay; ++j) {
            // The eight counts are taken in order of j, so x[j] is the keystream for block i + j.
            // Encryption serves both directions, since counter mode only XORs the result onto the
            // data.
            x[j] = _mm_xor_si128(nextCounter<kCtr32>(high, low), k0);
        }
        niRounds<true, kWay>(rk, rounds, x);
#pragma GCC unroll 8
        for (size_t j = 0; j < kWay; ++j) {
            _mm_storeu_si128(dst + i + j, _mm_xor_si128(x[j], _mm_loadu_si128(src + i + j)));
        }
    }
    for (; i < blocks; ++i) {
        const __m128i x = niBlock<true>(rk, rounds, nextCounter<kCtr32>(high, low));
        _mm_storeu_si128(dst + i, _mm_xor_si128(x, _mm_loadu_si128(src + i)));
    }
}

// CBC encryption chains block to block in a register and is bound by the rounds' latency, so the XOR that starts
// the next block rides in the last round's key: AESENCLAST(x, kn ^ p ^ k0) is the next block's first state, and
// the ciphertext is that XOR p ^ k0 again.
TAMSEC_AESNI void niCbcEncrypt(const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in,
                               size_t blocks) {
    // The first block is loaded ahead of the loop, so an empty run has to leave here. The chaining
    // value then stays as it was.
    if (blocks == 0) {
        return;
    }
    const __m128i* rk = roundKeys(ks);
    const int rounds = ks->rounds;
    const __m128i k0 = _mm_loadu_si128(&rk[0]);
    const __m128i kn = _mm_loadu_si128(&rk[rounds]);
    const auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    // First state of block 0: plaintext, chaining value and key 0 XORed together. From here on x
    // enters each pass of the loop with these already combined.
    __m128i x = _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(src), k0),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
    __m128i c = x;
    for (size_t i = 0; i < blocks; ++i) {
        for (int r = 1; r < rounds; ++r) {
            x = _mm_aesenc_si128(x, _mm_loadu_si128(&rk[r]));
        }
        if (i + 1 < blocks) {
            // The next plaintext is read before this block's ciphertext is stored, though with in
            // and out equal the two lie in different blocks anyway. The last block has no
            // successor, so it takes the plain final key in the other branch and reads nothing
            // past the input.
            const __m128i next = _mm_xor_si128(_mm_loadu_si128(src + i + 1), k0);
            x = _mm_aesenclast_si128(x, _mm_xor_si128(kn, next));
            // For block 0, x is now C0 ^ p1 ^ k0, which is exactly the state block 1 starts from.
            // XORing p1 ^ k0 off again leaves C0 to store.
            c = _mm_xor_si128(x, next);
        } else {
            c = _mm_aesenclast_si128(x, kn);
        }
        _mm_storeu_si128(dst + i, c);
    }
    // c is the last ciphertext block, so a following call continues the same chain.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
}

// CBC decryption has no chain between the block decryptions: eight at a time, each block's ciphertext read before
// any output of its group is written.
TAMSEC_AESNI void niCbcDecrypt(const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in,
                               size_t blocks) {
    const __m128i* rk = roundKeys(ks);
    const int rounds = ks->rounds;
    const auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    constexpr size_t kWay = 8;
    size_t i = 0;
    for (; i + kWay <= blocks; i += kWay) {
        const __m128i k0 = _mm_loadu_si128(&rk[0]);
        __m128i c[kWay];
        __m128i x[kWay];
#pragma GCC unroll 8
        for (size_t j = 0; j < kWay; ++j) {
            // The ciphertext is kept apart from the state being decrypted: c[j] is the chaining
            // value of block j + 1 and must outlive the stores below when in and out are the same
            // buffer.
            c[j] = _mm_loadu_si128(src + i + j);
            x[j] = _mm_xor_si128(c[j], k0);
        }
        niRounds<false, kWay>(rk, rounds, x);
#pragma GCC unroll 8
        for (size_t j = 0; j < kWay; ++j) {
            // Block 0 of the group is XORed with the last ciphertext of the group before it, or
            // with the caller's chaining value in the first group. The others use their neighbour
            // in c.
            _mm_storeu_si128(dst + i + j, _mm_xor_si128(x[j], j == 0 ? previous : c[j - 1]));
        }
        previous = c[kWay - 1];
    }
    for (; i < blocks; ++i) {
        const __m128i c = _mm_loadu_si128(src + i);
        _mm_storeu_si128(dst + i, _mm_xor_si128(niBlock<false>(rk, rounds, c), previous));
        // Taken from the register, not from memory, since the store above may have replaced the
        // ciphertext. With no blocks, previous is still the caller's value and is written back
        // unchanged.
        previous = c;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}

// ---- 256-bit AES instructions: two blocks per register, sixteen in flight ----

constexpr size_t kWide = 8;  // registers per group

// The round keys, each in both halves of a register.
struct WideKeys {
    // Room for the longest schedule: 14 rounds and the first key, for a 32-byte key. Shorter keys
    // leave the tail unset, and the code reads no index above rounds.
    __m256i k[15];
};

TAMSEC_VAES inline void wideKeys(const tamsec_AES_KEY* ks, WideKeys* w) {
    const __m128i* rk = roundKeys(ks);
    // The 256-bit instructions work on each half as a separate block, so both halves need the same
    // key. Broadcasting once per call spares the round loops from doing it for each group.
    for (int r = 0; r <= ks->rounds; ++r) {
        w->k[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(&rk[r]));
    }
}

// The same compile-time choice of direction as round(), for two independent blocks in the halves
// of x.
template <bool kEncrypt>
TAMSEC_VAES inline __m256i wideRound(__m256i x, __m256i k) {
    if constexpr (kEncrypt) {
        return _mm256_aesenc_epi128(x, k);
    } else {
        return _mm256_aesdec_epi128(x, k);
    }
}

template <bool kEncrypt>
TAMSEC_VAES inline __m256i wideLast(__m256i x, __m256i k) {
    if constexpr (kEncrypt) {
        return _mm256_aesenclast_epi128(x, k);
    } else {
        return _mm256_aesdeclast_epi128(x, k);
    }
}

// The rounds after the first key over a group of registers.
template <bool kEncrypt, size_t kCount>
TAMSEC_VAES inline void wideRounds(const WideKeys& w, int rounds, __m256i* x) {
    for (int r = 1; r < rounds; ++r) {
        const __m256i k = w.k[r];
#pragma GCC unroll 8
        for (size_t j = 0; j < kCount; ++j) {
            x[j] = wideRound<kEncrypt>(x[j], k);
        }
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < kCount; ++j) {
        x[j] = wideLast<kEncrypt>(x[j], w.k[rounds]);
    }
}

// Unaligned load of two consecutive blocks, the first in the lower half; storeWide puts them back
// in the same order.
TAMSEC_VAES inline __m256i loadWide(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
TAMSEC_VAES inline void storeWide(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <bool kEncrypt>
TAMSEC_VAES void wideBlocks(const tamsec_AES_KEY* ks, uint8_t* out, const uint8_t* in, size_t blocks) {
    WideKeys w;
    wideKeys(ks, &w);
    const int rounds = ks->rounds;
    size_t i = 0;
    // i counts blocks while j counts registers, hence 2 * j in the offsets. For 37 blocks this
    // loop takes 32, the pair loop four more, and niBlocks the last one.
    for (; i + 2 * kWide <= blocks; i += 2 * kWide) {
        __m256i x[kWide];
#pragma GCC unroll 8
        for (size_t j = 0; j < kWide; ++j) {
            x[j] = _mm256_xor_si256(loadWide(in + 16 * (i + 2 * j)), w.k[0]);
        }
        wideRounds<kEncrypt, kWide>(w, rounds, x);
#pragma GCC unroll 8
        for (size_t j = 0; j < kWide; ++j) {
            storeWide(out + 16 * (i + 2 * j), x[j]);
        }
    }
    for (; i + 2 <= blocks; i += 2) {
        __m256i x = _mm256_xor_si256(loadWide(in + 16 * i), w.k[0]);
        wideRounds<kEncrypt, 1>(w, rounds, &x);
        storeWide(out + 16 * i, x);
    }
    // At most one block is left, and the 128-bit form reads the same schedule, so ks can be handed
    // over as it is.
    if (i < blocks) {
        niBlocks<kEncrypt>(ks, out + 16 * i, in + 16 * i, blocks - i);
    }
}

// Counter blocks in registers: each half holds its count little-endian as two 64-bit words (low first), so the
// counts advance by vector adds; one byte shuffle per register turns them into the big-endian blocks. The 128-bit
// count carries out of its low word only when a group would pass 2^64, and that group takes the one-block path.
template <bool kCtr32>
TAMSEC_VAES void wideCtr(const tamsec_AES_KEY* ks, uint64_t& high, uint64_t& low, uint8_t* out, const uint8_t* in,
                         size_t blocks) {
    WideKeys w;
    wideKeys(ks, &w);
    const int rounds = ks->rounds;
    // Reverses the 16 bytes inside each half, because the shuffle does not cross from one half to
    // the other. That swaps the two 64-bit words and their bytes in one step, giving high first
    // and big-endian.
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                             10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    constexpr size_t kGroup = 2 * kWide;
    size_t i = 0;
    while (i + kGroup <= blocks) {
        // The test is true from low = 2^64 - 16 upward. At exactly that value the 16 counts still
        // fit, but low then becomes zero and high must step, which the vector path does not do.
        // niCtr carries properly and advances both words itself, so the update below is skipped.
        if (!kCtr32 && low > ~uint64_t{0} - kGroup) {
            niCtr<false>(ks, high, low, out + 16 * i, in + 16 * i, kGroup);
            i += kGroup;
            continue;
        }
        const __m256i base = _mm256_set_epi64x(static_cast<long long>(high), static_cast<long long>(low),
                                               static_cast<long long>(high), static_cast<long long>(low));
        __m256i x[kWide];
#pragma GCC unroll 8
        for (size_t j = 0; j < kWide; ++j) {
            __m256i count;
            if constexpr (kCtr32) {
                // Only the low 32-bit word counts, and wraps within itself.
                count = _mm256_add_epi32(base, _mm256_setr_epi32(static_cast<int>(2 * j), 0, 0, 0,
                                                                 static_cast<int>(2 * j + 1), 0, 0, 0));
            } else {
                // Register j gets counts 2j and 2j + 1 above the base: j = 3 holds those of blocks
                // i + 6 and i + 7. The zeros leave high alone, which holds because the test above
                // has ruled out a carry.
                count = _mm256_add_epi64(base, _mm256_setr_epi64x(static_cast<long long>(2 * j), 0,
                                                                  static_cast<long long>(2 * j + 1), 0));
            }
            x[j] = _mm256_xor_si256(_mm256_shuffle_epi8(count, reverse), w.k[0]);
        }
        if constexpr (kCtr32) {
            // Advances as sixteen single steps would: a low word of 0xFFFFFFF8 becomes 0x00000008
            // and the upper 32 bits stay.
            low = (low & 0xFFFFFFFF00000000ULL) | static_cast<uint32_t>(low + kGroup);
        } else {
            low += kGroup;
        }
        wideRounds<true, kWide>(w, rounds, x);
#pragma GCC unroll 8
        for (size_t j = 0; j < kWide; ++j) {
            storeWide(out + 16 * (i + 2 * j), _mm256_xor_si256(x[j], loadWide(in + 16 * (i + 2 * j))));
        }
        i += kGroup;
    }
    // Up to 15 blocks remain. high and low already stand past the groups, so niCtr continues the
    // count where they stopped.
    if (i < blocks) {
        niCtr<kCtr32>(ks, high, low, out + 16 * i, in + 16 * i, blocks - i);
    }
}

// CBC decryption, sixteen blocks a group: each register's chaining values are the ciphertext one block back,
// read before the group writes anything.
TAMSEC_VAES void wideCbcDecrypt(const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in,
                                size_t blocks) {
    WideKeys w;
    wideKeys(ks, &w);
    const int rounds = ks->rounds;
    constexpr size_t kGroup = 2 * kWide;
    size_t i = 0;
    if (blocks >= kGroup) {
        // Builds the one register that cannot be loaded from the input in a single piece: its
        // lower half is the ciphertext before the group, its upper half the group's first
        // ciphertext block.
        alignas(32) uint8_t first[32];
        std::memcpy(first, chain, 16);
        for (; i + kGroup <= blocks; i += kGroup) {
            __m256i x[kWide];
            __m256i back[kWide];
            std::memcpy(first + 16, in + 16 * i, 16);
            back[0] = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
#pragma GCC unroll 8
            for (size_t j = 1; j < kWide; ++j) {
                // One block behind the data: in the first group, register 1 decrypts blocks 2 and
                // 3 and needs ciphertexts 1 and 2.
                back[j] = loadWide(in + 16 * (i + 2 * j - 1));
            }
#pragma GCC unroll 8
            for (size_t j = 0; j < kWide; ++j) {
                x[j] = _mm256_xor_si256(loadWide(in + 16 * (i + 2 * j)), w.k[0]);
            }
            // The group's last ciphertext is saved for the next group before the stores, which
            // would overwrite it when working in place. back[0] was loaded already, so reusing the
            // buffer does not disturb it.
            std::memcpy(first, in + 16 * (i + kGroup - 1), 16);
            wideRounds<false, kWide>(w, rounds, x);
#pragma GCC unroll 8
            for (size_t j = 0; j < kWide; ++j) {
                storeWide(out + 16 * (i + 2 * j), _mm256_xor_si256(x[j], back[j]));
            }
        }
        // Has to happen before the leftover blocks, because niCbcDecrypt takes its first chaining
        // value from chain. If none are left, this is the final value for the caller.
        std::memcpy(chain, first, 16);
    }
    if (i < blocks) {
        niCbcDecrypt(ks, chain, out + 16 * i, in + 16 * i, blocks - i);
    }
}

}  // namespace

// Widest form first. The 256-bit form uses the 128-bit functions for its leftovers and its key
// setup, so a processor reported with vaes needs the AES-NI instructions too.
Isa bestFor(const tamsec_cpu::Caps& caps) { return caps.vaes ? Isa::Vaes : caps.aesNi ? Isa::AesNi : Isa::Portable; }

// The function-local static is initialised on the first call, and the language makes that safe
// when several threads arrive together.
Isa best() {
    static const Isa isa = bestFor(tamsec_cpu::caps());
    return isa;
}

bool available(Isa isa) {
    switch (isa) {
        case Isa::Portable:
            return true;
        case Isa::AesNi:
            return tamsec_cpu::caps().aesNi;
        case Isa::Vaes:
            return tamsec_cpu::caps().vaes;
    }
    return false;
}

// The two instruction forms share one schedule layout, so a key set for AesNi also works with
// Vaes. A schedule from the portable branch must stay with Portable. OpenSSL takes the length in
// bits, hence the factor 8.
void setEncryptKey(Isa isa, tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length) {
    if (isa == Isa::Portable) {
        AES_set_encrypt_key(key, static_cast<int>(length * 8), ossl(ks));
    } else {
        niEncryptKey(ks, key, length);
    }
}

// The result fits decryptBlocks and cbcDecrypt. Counter mode and CBC encryption run the cipher
// forwards and need the schedule from setEncryptKey, even when counter mode is decrypting.
void setDecryptKey(Isa isa, tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length) {
    if (isa == Isa::Portable) {
        AES_set_decrypt_key(key, static_cast<int>(length * 8), ossl(ks));
    } else {
        niDecryptKey(ks, key, length);
    }
}

void encryptBlocks(Isa isa, const tamsec_AES_KEY* ks, uint8_t* out, const uint8_t* in, size_t blocks) {
    switch (isa) {
        case Isa::Vaes:
            wideBlocks<true>(ks, out, in, blocks);
            return;
        case Isa::AesNi:
            niBlocks<true>(ks, out, in, blocks);
            return;
        case Isa::Portable:
            for (size_t i = 0; i < blocks; ++i) {
                AES_encrypt(in + 16 * i, out + 16 * i, ossl(ks));
            }
            return;
    }
}

void decryptBlocks(Isa isa, const tamsec_AES_KEY* ks, uint8_t* out, const uint8_t* in, size_t blocks) {
    switch (isa) {
        case Isa::Vaes:
            wideBlocks<false>(ks, out, in, blocks);
            return;
        case Isa::AesNi:
            niBlocks<false>(ks, out, in, blocks);
            return;
        case Isa::Portable:
            for (size_t i = 0; i < blocks; ++i) {
                AES_decrypt(in + 16 * i, out + 16 * i, ossl(ks));
            }
            return;
    }
}

// The count is worked on as two native words and written back at the end, so the next call resumes
// at the following block. Whole blocks only: a partial last block is the caller's concern.
void ctr(Isa isa, const tamsec_AES_KEY* ks, uint8_t* counter, uint8_t* out, const uint8_t* in, size_t blocks) {
    uint64_t high = loadBe64(counter);
    uint64_t low = loadBe64(counter + 8);
    switch (isa) {
        case Isa::Vaes:
            wideCtr<false>(ks, high, low, out, in, blocks);
            break;
        case Isa::AesNi:
            niCtr<false>(ks, high, low, out, in, blocks);
            break;
        case Isa::Portable:
            portableCtr(ks, high, low, false, out, in, blocks);
            break;
    }
    storeBe64(counter, high);
    storeBe64(counter + 8, low);
}

// Works on local copies of the count and drops them at the end, so a caller that continues a
// message has to advance its own ivec by the number of blocks.
void ctr32(Isa isa, const tamsec_AES_KEY* ks, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks) {
    uint64_t high = loadBe64(ivec);
    uint64_t low = loadBe64(ivec + 8);
    switch (isa) {
        case Isa::Vaes:
            wideCtr<true>(ks, high, low, out, in, blocks);
            break;
        case Isa::AesNi:
            niCtr<true>(ks, high, low, out, in, blocks);
            break;
        case Isa::Portable:
            portableCtr(ks, high, low, true, out, in, blocks);
            break;
    }
}

void cbcEncrypt(Isa isa, const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks) {
    // Each block needs the one before it: the 256-bit forms have nothing to add.
    if (isa == Isa::Portable) {
        portableCbcEncrypt(ks, chain, out, in, blocks);
    } else {
        niCbcEncrypt(ks, chain, out, in, blocks);
    }
}

// Unlike encryption, this has a 256-bit form, since the ciphertexts that serve as chaining values
// are all known beforehand.
void cbcDecrypt(Isa isa, const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks) {
    switch (isa) {
        case Isa::Vaes:
            wideCbcDecrypt(ks, chain, out, in, blocks);
            return;
        case Isa::AesNi:
            niCbcDecrypt(ks, chain, out, in, blocks);
            return;
        case Isa::Portable:
            portableCbcDecrypt(ks, chain, out, in, blocks);
            return;
    }
}

}  // namespace tamsec_aes
