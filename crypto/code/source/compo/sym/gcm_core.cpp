// GCM on the carry-less multiply: GHASH over runs of up to eight blocks with one reduction per run (128-bit form)
// or two blocks per instruction (256-bit form), the counter stream from the AES runs.
//
// The arithmetic: a block whose bytes are reversed is a 128-bit integer whose bit j is the coefficient of x^(127-j)
// (the reflected form). The carry-less product of two reflected values is the reflected product shifted right by
// one bit; taking one factor times x^-1 beforehand (the hash-key powers are kept so) makes the 256-bit product
// exactly the reflected form of a polynomial congruent to the product: its high half L holds x^0 .. x^127, its low
// half D holds x^128 .. x^255. With x^128 = x^7 + x^2 + x + 1, D x^128 folds to G ^ (G >> 1) ^ (G >> 2) ^ (G >> 7)
// where G = D ^ (D << 127) ^ (D << 126) ^ (D << 121) carries the bits that the right shifts push below x^127 (the
// shifts being 128-bit ones on reflected values, a right shift multiplying by x).
#include "gcm_core.h"

#include <immintrin.h>
#include <openssl/crypto.h>

#include <cstring>

#include "../cpu/cpu_caps.h"
#include "sec_sys.h"

namespace tamsec_gcm {

namespace {

#define TAMSEC_CLMUL __attribute__((target("pclmul,sse4.1,ssse3")))
#define TAMSEC_WIDE __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1,ssse3")))

constexpr size_t kChunk = 64;  // blocks per counter run before GHASH passes over them (1 KiB, still in cache)

const uint8_t kZeroBlock[16] = {};

// ---- Set-up arithmetic on two 64-bit words (high, low) of a reflected value ----

struct U128 {
    uint64_t hi;
    uint64_t lo;
};

U128 loadReflected(const uint8_t* block) {
    uint64_t a, b;
    std::memcpy(&a, block, 8);
    std::memcpy(&b, block + 8, 8);
    // The reversed block: its last byte becomes the lowest.
    return {__builtin_bswap64(a), __builtin_bswap64(b)};
}

// v times x^-1: a left shift, the bit that leaves (x^0) coming back as x^-1 = x^127 + x^6 + x + 1; masked, not
// branched on, as the value comes from the key.
U128 timesInverseX(U128 v) {
    const uint64_t top = 0 - (v.hi >> 63);
    return {((v.hi << 1) | (v.lo >> 63)) ^ (top & 0xC200000000000000ULL), (v.lo << 1) ^ (top & 1)};
}

// ---- The 128-bit multiply ----

struct Product {
    __m128i lo, mid, hi;
};

TAMSEC_CLMUL inline __m128i reverse(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

TAMSEC_CLMUL inline void mulAdd(Product& p, __m128i a, __m128i h) {
    p.lo = _mm_xor_si128(p.lo, _mm_clmulepi64_si128(a, h, 0x00));
    p.hi = _mm_xor_si128(p.hi, _mm_clmulepi64_si128(a, h, 0x11));
    p.mid = _mm_xor_si128(p.mid, _mm_xor_si128(_mm_clmulepi64_si128(a, h, 0x01), _mm_clmulepi64_si128(a, h, 0x10)));
}

TAMSEC_CLMUL inline __m128i shiftedRight(__m128i g) {
    // G ^ (G >> 1) ^ (G >> 2) ^ (G >> 7) as 128-bit shifts: the high word's low bits move into the low word.
    const __m128i gh = _mm_srli_si128(g, 8);
    __m128i r = _mm_xor_si128(g, _mm_srli_epi64(g, 1));
    r = _mm_xor_si128(r, _mm_xor_si128(_mm_srli_epi64(g, 2), _mm_srli_epi64(g, 7)));
    r = _mm_xor_si128(r, _mm_xor_si128(_mm_slli_epi64(gh, 63), _mm_slli_epi64(gh, 62)));
    return _mm_xor_si128(r, _mm_slli_epi64(gh, 57));
}

TAMSEC_CLMUL inline __m128i reduce(const Product& p) {
    const __m128i d = _mm_xor_si128(p.lo, _mm_slli_si128(p.mid, 8));
    const __m128i l = _mm_xor_si128(p.hi, _mm_srli_si128(p.mid, 8));
    // D << 127, << 126 and << 121 take only D's low word, into the high word.
    const __m128i dl = _mm_slli_si128(d, 8);
    const __m128i g = _mm_xor_si128(
        d, _mm_xor_si128(_mm_slli_epi64(dl, 63), _mm_xor_si128(_mm_slli_epi64(dl, 62), _mm_slli_epi64(dl, 57))));
    return _mm_xor_si128(l, shiftedRight(g));
}

TAMSEC_CLMUL inline __m128i loadPower(const State* s, size_t k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->powers[k - 1]));
}

// x (reflected) through n <= 8 blocks: (x ^ C1) H^n ^ C2 H^(n-1) ^ ... ^ Cn H, one reduction.
TAMSEC_CLMUL inline __m128i ghashRun(const State* s, __m128i x, const uint8_t* data, size_t n) {
    Product p{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (size_t j = 0; j < n; ++j) {
        __m128i c = reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)));
        if (j == 0) {
            c = _mm_xor_si128(c, x);
        }
        mulAdd(p, c, loadPower(s, n - j));
    }
    return reduce(p);
}

TAMSEC_CLMUL void ghashClmul(State* s, const uint8_t* data, size_t blocks) {
    __m128i x = reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->xi)));
    for (; blocks >= 8; blocks -= 8, data += 128) {
        Product p{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
#pragma GCC unroll 8
        for (size_t j = 0; j < 8; ++j) {
            __m128i c = reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)));
            if (j == 0) {
                c = _mm_xor_si128(c, x);
            }
            mulAdd(p, c, loadPower(s, 8 - j));
        }
        x = reduce(p);
    }
    if (blocks > 0) {
        x = ghashRun(s, x, data, blocks);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s->xi), reverse(x));
}

// ---- The 256-bit multiply: eight blocks as four pairs against the pairs of powers ----

TAMSEC_WIDE void ghashWide(State* s, const uint8_t* data, size_t blocks) {
    const __m256i rev = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10,
                                         9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m128i x = reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->xi)));
    if (blocks >= 8) {
        for (; blocks >= 8; blocks -= 8, data += 128) {
            // Karatsuba: the middle words come from one product of the XORed halves, less the outer products.
            __m256i lo = _mm256_setzero_si256(), mid = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s->widePowers[j]));
                const __m256i kf = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s->wideFolds[j]));
                __m256i c = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * j)),
                                                rev);
                if (j == 0) {
                    c = _mm256_xor_si256(c, _mm256_zextsi128_si256(x));
                }
                const __m256i cf = _mm256_xor_si256(c, _mm256_shuffle_epi32(c, 0x4E));
                lo = _mm256_xor_si256(lo, _mm256_clmulepi64_epi128(c, k, 0x00));
                hi = _mm256_xor_si256(hi, _mm256_clmulepi64_epi128(c, k, 0x11));
                mid = _mm256_xor_si256(mid, _mm256_clmulepi64_epi128(cf, kf, 0x00));
            }
            mid = _mm256_xor_si256(mid, _mm256_xor_si256(lo, hi));
            const Product p{_mm_xor_si128(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1)),
                            _mm_xor_si128(_mm256_castsi256_si128(mid), _mm256_extracti128_si256(mid, 1)),
                            _mm_xor_si128(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1))};
            x = reduce(p);
        }
    }
    if (blocks > 0) {
        x = ghashRun(s, x, data, blocks);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s->xi), reverse(x));
}

void ghash(State* s, const uint8_t* data, size_t blocks) {
    if (s->wide != 0) {
        ghashWide(s, data, blocks);
    } else {
        ghashClmul(s, data, blocks);
    }
}

// Xi := Xi H, after the bytes of a started block were XORed in.
void multiply(State* s) { ghash(s, kZeroBlock, 1); }

void xorBlock(uint8_t* into, const uint8_t* with) {
    for (int i = 0; i < 16; ++i) {
        into[i] = static_cast<uint8_t>(into[i] ^ with[i]);
    }
}

uint32_t count32(const uint8_t* counter) {
    return (uint32_t{counter[12]} << 24) | (uint32_t{counter[13]} << 16) | (uint32_t{counter[14]} << 8) |
           counter[15];
}

void setCount32(uint8_t* counter, uint32_t value) {
    counter[12] = static_cast<uint8_t>(value >> 24);
    counter[13] = static_cast<uint8_t>(value >> 16);
    counter[14] = static_cast<uint8_t>(value >> 8);
    counter[15] = static_cast<uint8_t>(value);
}

// blocks of key stream from the counter (its last 32 bits counting) XORed with in into out; the counter advances.
void counterRun(State* s, const uint8_t* in, uint8_t* out, size_t blocks) {
    s->cipher.ctr32(s->cipher.key, s->counter, out, in, blocks);
    setCount32(s->counter, count32(s->counter) + static_cast<uint32_t>(blocks));
}

// The next block of key stream into eki.
void nextKeyStream(State* s) {
    s->cipher.block(s->cipher.key, s->counter, s->eki);
    setCount32(s->counter, count32(s->counter) + 1);
}

template <bool kEncrypt>
int crypt(State* s, const uint8_t* in, uint8_t* out, size_t length) {
    const uint64_t total = s->textLength + length;
    if (total > (uint64_t{1} << 36) - 32 || total < length) {
        return -1;
    }
    s->textLength = total;
    if (s->aadResidue != 0) {
        // The first text of a message completes the AAD's last block.
        multiply(s);
        s->aadResidue = 0;
    }
    uint32_t n = s->textResidue;
    while (n != 0 && length > 0) {
        const uint8_t c = kEncrypt ? static_cast<uint8_t>(*in ^ s->eki[n]) : *in;
        *out = kEncrypt ? c : static_cast<uint8_t>(*in ^ s->eki[n]);
        s->xi[n] ^= c;
        ++in;
        ++out;
        --length;
        n = (n + 1) % 16;
        if (n == 0) {
            multiply(s);
        }
    }
    s->textResidue = n;
    if (n != 0) {
        return 0;
    }
    while (length >= 16) {
        const size_t blocks = length / 16 < kChunk ? length / 16 : kChunk;
        if constexpr (kEncrypt) {
            counterRun(s, in, out, blocks);
            ghash(s, out, blocks);
        } else {
            // The ciphertext is hashed before the run, which may overwrite it in place.
            ghash(s, in, blocks);
            counterRun(s, in, out, blocks);
        }
        in += 16 * blocks;
        out += 16 * blocks;
        length -= 16 * blocks;
    }
    if (length > 0) {
        nextKeyStream(s);
        for (size_t i = 0; i < length; ++i) {
            const uint8_t c = kEncrypt ? static_cast<uint8_t>(in[i] ^ s->eki[i]) : in[i];
            out[i] = kEncrypt ? c : static_cast<uint8_t>(in[i] ^ s->eki[i]);
            s->xi[i] ^= c;
        }
        s->textResidue = static_cast<uint32_t>(length);
    }
    return 0;
}

TAMSEC_CLMUL void storePower(uint8_t* out, U128 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_set_epi64x(static_cast<long long>(v.hi), static_cast<long long>(v.lo)));
}

// The reflected product a b of two reflected values, b given times x^-1.
TAMSEC_CLMUL U128 multiplyReflected(U128 a, U128 bPrime) {
    Product p{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    mulAdd(p, _mm_set_epi64x(static_cast<long long>(a.hi), static_cast<long long>(a.lo)),
           _mm_set_epi64x(static_cast<long long>(bPrime.hi), static_cast<long long>(bPrime.lo)));
    const __m128i r = reduce(p);
    return {static_cast<uint64_t>(_mm_extract_epi64(r, 1)), static_cast<uint64_t>(_mm_cvtsi128_si64(r))};
}

}  // namespace

bool available() { return tamsec_cpu::caps().aesNi; }

bool wideAvailable() { return tamsec_cpu::caps().vpclmul; }

void init(State* s, const Cipher& cipher, bool wide) {
    std::memset(s, 0, sizeof(*s));
    s->cipher = cipher;
    s->wide = wide ? 1 : 0;
    uint8_t h[16] = {};
    cipher.block(cipher.key, h, h);
    const U128 h1 = loadReflected(h);
    const U128 h1Prime = timesInverseX(h1);
    U128 power = h1;
    for (int k = 0; k < 8; ++k) {
        storePower(s->powers[k], k == 0 ? h1Prime : timesInverseX(power));
        power = multiplyReflected(power, h1Prime);
    }
    // Pair j holds H^(8-2j) in its low half and H^(7-2j) in its high half, as the pairs of blocks meet them.
    for (int j = 0; j < 4; ++j) {
        std::memcpy(s->widePowers[j], s->powers[7 - 2 * j], 16);
        std::memcpy(s->widePowers[j] + 16, s->powers[6 - 2 * j], 16);
        for (int half = 0; half < 2; ++half) {
            uint8_t* fold = s->wideFolds[j] + 16 * half;
            const uint8_t* power = s->widePowers[j] + 16 * half;
            for (int i = 0; i < 8; ++i) {
                fold[i] = static_cast<uint8_t>(power[i] ^ power[8 + i]);
            }
        }
    }
    tamsec_cleanseData(h, sizeof(h));
}

void setIv(State* s, const uint8_t* iv, size_t length) {
    s->aadLength = 0;
    s->textLength = 0;
    s->aadResidue = 0;
    s->textResidue = 0;
    std::memset(s->xi, 0, 16);
    if (length == 12) {
        std::memcpy(s->counter, iv, 12);
        setCount32(s->counter, 1);
    } else {
        // J0 = GHASH(IV padded to whole blocks || 0^64 || the IV's bit length).
        const size_t whole = length / 16;
        ghash(s, iv, whole);
        if (length % 16 != 0) {
            for (size_t i = 0; i < length % 16; ++i) {
                s->xi[i] ^= iv[16 * whole + i];
            }
            multiply(s);
        }
        uint8_t lengths[16] = {};
        const uint64_t bits = static_cast<uint64_t>(length) * 8;
        for (int i = 0; i < 8; ++i) {
            lengths[15 - i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        xorBlock(s->xi, lengths);
        multiply(s);
        std::memcpy(s->counter, s->xi, 16);
        std::memset(s->xi, 0, 16);
    }
    s->cipher.block(s->cipher.key, s->counter, s->ek0);
    setCount32(s->counter, count32(s->counter) + 1);
}

int aad(State* s, const uint8_t* data, size_t length) {
    if (s->textLength != 0) {
        return -2;
    }
    const uint64_t total = s->aadLength + length;
    if (total > (uint64_t{1} << 61) || total < length) {
        return -1;
    }
    s->aadLength = total;
    uint32_t n = s->aadResidue;
    while (n != 0 && length > 0) {
        s->xi[n] ^= *data++;
        --length;
        n = (n + 1) % 16;
        if (n == 0) {
            multiply(s);
        }
    }
    s->aadResidue = n;
    if (n != 0) {
        return 0;
    }
    ghash(s, data, length / 16);
    data += length / 16 * 16;
    length %= 16;
    for (size_t i = 0; i < length; ++i) {
        s->xi[i] ^= data[i];
    }
    s->aadResidue = static_cast<uint32_t>(length);
    return 0;
}

int encrypt(State* s, const uint8_t* in, uint8_t* out, size_t length) { return crypt<true>(s, in, out, length); }

int decrypt(State* s, const uint8_t* in, uint8_t* out, size_t length) { return crypt<false>(s, in, out, length); }

int finish(State* s, const uint8_t* expected, size_t length) {
    if (s->textResidue != 0 || s->aadResidue != 0) {
        multiply(s);
    }
    uint8_t lengths[16];
    const uint64_t aadBits = s->aadLength << 3;
    const uint64_t textBits = s->textLength << 3;
    for (int i = 0; i < 8; ++i) {
        lengths[7 - i] = static_cast<uint8_t>(aadBits >> (8 * i));
        lengths[15 - i] = static_cast<uint8_t>(textBits >> (8 * i));
    }
    xorBlock(s->xi, lengths);
    multiply(s);
    xorBlock(s->xi, s->ek0);
    if (expected != nullptr && length <= 16) {
        return CRYPTO_memcmp(s->xi, expected, length) == 0 ? 0 : -1;
    }
    return -1;
}

void tag(State* s, uint8_t* out, size_t length) {
    (void)finish(s, nullptr, 0);
    std::memcpy(out, s->xi, length < 16 ? length : 16);
}

}  // namespace tamsec_gcm
