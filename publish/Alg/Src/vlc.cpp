// Variable-length code tables of the CAVLC residual (coefficient tokens, total_zeros, run_before and the
// coded_block_pattern map) and the residual block decoding that reads them. Each code table is expanded once into a two-level lookup over a peeked window, so that
// one peek and at most two loads from small tables decode a symbol; a window that starts no code reads as 0.
#include <cstdint>
#include <vector>

#include "qor264d_common.h"

namespace qor264d {

namespace {

// coeff_token by [TotalCoeff][TrailingOnes]: code length, then code value.
const uint8_t kTokenLen[4][17][4] = {
    {{1, 0, 0, 0},     {6, 2, 0, 0},     {8, 6, 3, 0},     {9, 8, 7, 5},     {10, 9, 8, 6},    {11, 10, 9, 7},
     {13, 11, 10, 8},  {13, 13, 11, 9},  {13, 13, 13, 10}, {14, 14, 13, 11}, {14, 14, 14, 13}, {15, 15, 14, 14},
     {15, 15, 15, 14}, {16, 15, 15, 15}, {16, 16, 16, 15}, {16, 16, 16, 16}, {16, 16, 16, 16}},
    {{2, 0, 0, 0},     {6, 2, 0, 0},     {6, 5, 3, 0},     {7, 6, 6, 4},     {8, 6, 6, 4},     {8, 7, 7, 5},
     {9, 8, 8, 6},     {11, 9, 9, 6},    {11, 11, 11, 7},  {12, 11, 11, 9},  {12, 12, 12, 11}, {12, 12, 12, 11},
     {13, 13, 13, 12}, {13, 13, 13, 13}, {13, 14, 13, 13}, {14, 14, 14, 13}, {14, 14, 14, 14}},
    {{4, 0, 0, 0},  {6, 4, 0, 0},  {6, 5, 4, 0},  {6, 5, 5, 4},   {7, 5, 5, 4},     {7, 5, 5, 4},
     {7, 6, 6, 4},  {7, 6, 6, 4},  {8, 7, 7, 5},  {8, 8, 7, 6},   {9, 8, 8, 7},     {9, 9, 8, 8},
     {9, 9, 9, 8},  {10, 9, 9, 9}, {10, 10, 10, 10}, {10, 10, 10, 10}, {10, 10, 10, 10}},
    {{2, 0, 0, 0}, {6, 1, 0, 0}, {6, 6, 3, 0}, {6, 7, 7, 6}, {6, 8, 8, 7}},
};
const uint8_t kTokenCode[4][17][4] = {
    {{1, 0, 0, 0},    {5, 1, 0, 0},    {7, 4, 1, 0},    {7, 6, 5, 3},     {7, 6, 5, 3},    {7, 6, 5, 4},
     {15, 6, 5, 4},   {11, 14, 5, 4},  {8, 10, 13, 4},  {15, 14, 9, 4},   {11, 10, 13, 12}, {15, 14, 9, 12},
     {11, 10, 13, 8}, {15, 1, 9, 12},  {11, 14, 13, 8}, {7, 10, 9, 12},   {4, 6, 5, 8}},
    {{3, 0, 0, 0},    {11, 2, 0, 0},   {7, 7, 3, 0},    {7, 10, 9, 5},    {7, 6, 5, 4},    {4, 6, 5, 6},
     {7, 6, 5, 8},    {15, 6, 5, 4},   {11, 14, 13, 4}, {15, 10, 9, 4},   {11, 14, 13, 12}, {8, 10, 9, 8},
     {15, 14, 13, 12}, {11, 10, 9, 12}, {7, 11, 6, 8},  {9, 8, 10, 1},    {7, 6, 5, 4}},
    {{15, 0, 0, 0},   {15, 14, 0, 0},  {11, 15, 13, 0}, {8, 12, 14, 12},  {15, 10, 11, 11}, {11, 8, 9, 10},
     {9, 14, 13, 9},  {8, 10, 9, 8},   {15, 14, 13, 13}, {11, 14, 10, 12}, {15, 10, 13, 12}, {11, 14, 9, 12},
     {8, 10, 13, 8},  {13, 7, 9, 12},  {9, 12, 11, 10}, {5, 8, 7, 6},     {1, 4, 3, 2}},
    {{1, 0, 0, 0}, {7, 1, 0, 0}, {4, 6, 1, 0}, {3, 3, 2, 5}, {2, 3, 2, 0}},
};

// total_zeros of 4x4 blocks by [TotalCoeff - 1][total_zeros].
const uint8_t kTotalZerosLen[15][16] = {
    {1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9}, {3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 6, 6},
    {4, 3, 3, 3, 4, 4, 3, 3, 4, 5, 5, 6, 5, 6},       {5, 3, 4, 4, 3, 3, 3, 4, 3, 4, 5, 5, 5},
    {4, 4, 4, 3, 3, 3, 3, 3, 4, 5, 4, 5},             {6, 5, 3, 3, 3, 3, 3, 3, 4, 3, 6},
    {6, 5, 3, 3, 3, 2, 3, 4, 3, 6},                   {6, 4, 5, 3, 2, 2, 3, 3, 6},
    {6, 6, 4, 2, 2, 3, 2, 5},                         {5, 5, 3, 2, 2, 2, 4},
    {4, 4, 3, 3, 1, 3},                               {4, 4, 2, 1, 3},
    {3, 3, 1, 2},                                     {2, 2, 1},
    {1, 1},
};
const uint8_t kTotalZerosCode[15][16] = {
    {1, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1}, {7, 6, 5, 4, 3, 5, 4, 3, 2, 3, 2, 3, 2, 1, 0},
    {5, 7, 6, 5, 4, 3, 4, 3, 2, 3, 2, 1, 1, 0},       {3, 7, 5, 4, 6, 5, 4, 3, 3, 2, 2, 1, 0},
    {5, 4, 3, 7, 6, 5, 4, 3, 2, 1, 1, 0},             {1, 1, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 5, 4, 3, 3, 2, 1, 1, 0},                   {1, 1, 1, 3, 3, 2, 2, 1, 0},
    {1, 0, 1, 3, 2, 1, 1, 1},                         {1, 0, 1, 3, 2, 1, 1},
    {0, 1, 1, 2, 1, 3},                               {0, 1, 1, 1, 1},
    {0, 1, 1, 1},                                     {0, 1, 1},
    {0, 1},
};
// total_zeros of chroma DC blocks by [TotalCoeff - 1][total_zeros].
const uint8_t kChromaTotalZerosLen[3][4] = {{1, 2, 3, 3}, {1, 2, 2}, {1, 1}};
const uint8_t kChromaTotalZerosCode[3][4] = {{1, 1, 1, 0}, {1, 1, 0}, {1, 0}};

// run_before by [min(zerosLeft, 7) - 1][run_before].
const uint8_t kRunLen[7][15] = {
    {1, 1}, {1, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 3, 3}, {2, 2, 3, 3, 3, 3}, {2, 3, 3, 3, 3, 3, 3},
    {3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};
const uint8_t kRunCode[7][15] = {
    {1, 0}, {1, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 1, 0}, {3, 2, 3, 2, 1, 0}, {3, 0, 1, 3, 2, 5, 4},
    {7, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// A lookup over a window of `bits`, in two levels so that the tables stay small: the first `first` bits index
// the first level, whose entry is value | length << 8 for a code no longer than that, kLong | offset for a
// prefix of longer codes (the following bits then index the second level at offset), and 0 where no code starts.
struct Lookup {
    static constexpr uint16_t kLong = 0x8000;
    int bits = 0;
    int first = 0;
    std::vector<uint16_t> entries;
    std::vector<uint16_t> second;
    void size(int b) {
        bits = b;
        first = b < 8 ? b : 8;
        entries.assign(size_t{1} << first, 0);
        second.clear();
    }
    void add(int len, uint32_t code, int value) {
        if (len == 0) {
            return;
        }
        const uint16_t e = static_cast<uint16_t>(value | (len << 8));
        if (len <= first) {
            const uint32_t at = code << (first - len);
            for (uint32_t k = 0; k < (1u << (first - len)); ++k) {
                entries[at + k] = e;
            }
            return;
        }
        const int rest = bits - first;
        uint16_t& head = entries[code >> (len - first)];
        if (!(head & kLong)) {
            head = static_cast<uint16_t>(kLong | second.size());
            second.resize(second.size() + (size_t{1} << rest), 0);
        }
        const uint32_t tail = (code & ((1u << (len - first)) - 1)) << (bits - len);
        for (uint32_t k = 0; k < (1u << (bits - len)); ++k) {
            second[(head & ~kLong) + tail + k] = e;
        }
    }
    uint16_t at(uint32_t window) const {
        const uint16_t e = entries[window >> (bits - first)];
        return e & kLong ? second[(e & ~kLong) + (window & ((1u << (bits - first)) - 1))] : e;
    }
};

struct Tables {
    Lookup token[4];  // nC 0-1, 2-3, 4-7, chroma DC; value TotalCoeff << 2 | TrailingOnes
    Lookup total_zeros[15];
    Lookup chroma_total_zeros[3];
    Lookup run[7];
    Tables() {
        const int token_bits[4] = {16, 14, 10, 8};
        for (int t = 0; t < 4; ++t) {
            token[t].size(token_bits[t]);
            const int max_coeff = t == 3 ? 4 : 16;
            for (int tc = 0; tc <= max_coeff; ++tc) {
                for (int t1 = 0; t1 < 4 && t1 <= tc; ++t1) {
                    token[t].add(kTokenLen[t][tc][t1], kTokenCode[t][tc][t1], tc << 2 | t1);
                }
            }
        }
        for (int tc = 0; tc < 15; ++tc) {
            int longest = 0;
            for (int z = 0; z <= 15 - tc; ++z) {
                longest = kTotalZerosLen[tc][z] > longest ? kTotalZerosLen[tc][z] : longest;
            }
            total_zeros[tc].size(longest);
            for (int z = 0; z <= 15 - tc; ++z) {
                total_zeros[tc].add(kTotalZerosLen[tc][z], kTotalZerosCode[tc][z], z);
            }
        }
        for (int tc = 0; tc < 3; ++tc) {
            chroma_total_zeros[tc].size(3);
            for (int z = 0; z <= 3 - tc; ++z) {
                chroma_total_zeros[tc].add(kChromaTotalZerosLen[tc][z], kChromaTotalZerosCode[tc][z], z);
            }
        }
        for (int zl = 0; zl < 7; ++zl) {
            run[zl].size(zl == 6 ? 11 : zl < 2 ? zl + 1 : 3);
            for (int r = 0; r < 15 && (zl == 6 || r <= zl + 1); ++r) {
                run[zl].add(kRunLen[zl][r], kRunCode[zl][r], r);
            }
        }
    }
};

const Tables kTables;

inline const Tables& tables() { return kTables; }

// The two bit readers the code tables decode from: the stream's own reader, and the RbspReader of the
// residual layer. Both read zeros past the end and stop there, reporting QOR264D_ERR_STREAM for a read that
// crosses it.
struct StreamReader {
    BitStream* bs;
    uint32_t show(int32_t n) { return bs_show_bits(bs, n); }
    uint32_t read(int32_t n, uint32_t* value) { return bs_read_n_bits(bs, n, value); }
    uint32_t skip(int32_t n) {
        uint32_t v = 0;
        return bs_read_n_bits(bs, n, &v);
    }
};

// Decodes one symbol; a window that starts no code fails.
template <class R>
inline uint32_t lookup(R& r, const Lookup& l, int32_t* value) {
    const uint16_t e = l.at(r.show(l.bits));
    if (e == 0) {
        *value = 0;
        return QOR264D_ERR_STREAM;
    }
    *value = e & 0xFF;
    return r.skip(e >> 8);
}

template <class R>
inline uint32_t coeff_token(R& r, int32_t* trailing_ones, int32_t* total_coeff, int32_t nc) {
    int32_t v = 0;
    uint32_t rc = 0;
    if (nc >= 8) {
        uint32_t bits = 0;
        rc = r.read(6, &bits);
        if (bits == 3) {
            *trailing_ones = 0;
            *total_coeff = 0;
        } else {
            *trailing_ones = static_cast<int32_t>(bits & 3);
            *total_coeff = static_cast<int32_t>(bits >> 2) + 1;
            if (*trailing_ones > *total_coeff) {
                return QOR264D_ERR_STREAM;
            }
        }
        return rc;
    }
    const int t = nc < 0 ? 3 : nc < 2 ? 0 : nc < 4 ? 1 : 2;
    rc = lookup(r, tables().token[t], &v);
    *trailing_ones = v & 3;
    *total_coeff = v >> 2;
    return rc;
}

template <class R>
inline uint32_t total_zeros(R& r, int32_t* zeros, int32_t total_coeff, int32_t chroma_dc) {
    if (chroma_dc) {
        if (total_coeff < 1 || total_coeff > 3) {
            return QOR264D_ERR_STREAM;
        }
        return lookup(r, tables().chroma_total_zeros[total_coeff - 1], zeros);
    }
    if (total_coeff < 1 || total_coeff > 15) {
        return QOR264D_ERR_STREAM;
    }
    return lookup(r, tables().total_zeros[total_coeff - 1], zeros);
}

template <class R>
inline uint32_t run_before(R& r, int32_t* run, int32_t zeros_left) {
    const int row = zeros_left > 7 ? 6 : zeros_left - 1;
    if (row < 0) {
        *run = 0;
        return 0;
    }
    return lookup(r, tables().run[row], run);
}

}  // namespace

const uint8_t CBP_MAP[48][2] = {
    {47, 0},  {31, 16}, {15, 1},  {0, 2},   {23, 4},  {27, 8},  {29, 32}, {30, 3},  {7, 5},   {11, 10},
    {13, 12}, {14, 15}, {39, 47}, {43, 7},  {45, 11}, {46, 13}, {16, 14}, {3, 6},   {5, 9},   {10, 31},
    {12, 35}, {19, 37}, {21, 42}, {26, 44}, {28, 33}, {35, 34}, {37, 36}, {42, 40}, {44, 39}, {1, 43},
    {2, 45},  {4, 46},  {8, 17},  {17, 18}, {18, 20}, {20, 24}, {24, 19}, {6, 21},  {9, 26},  {22, 28},
    {25, 23}, {32, 27}, {33, 29}, {34, 30}, {36, 22}, {40, 25}, {38, 38}, {41, 41},
};

void init_vlc_tables() { (void)tables(); }

uint32_t ce_TotalCoeffTrailingOnes(BitStream* bs, int32_t* trailing_ones, int32_t* total_coeff, int32_t nc) {
    StreamReader r{bs};
    return coeff_token(r, trailing_ones, total_coeff, nc);
}

uint32_t ce_TotalZeros(BitStream* bs, int32_t* zeros, int32_t total_coeff, int32_t chroma_dc) {
    StreamReader r{bs};
    return total_zeros(r, zeros, total_coeff, chroma_dc);
}

uint32_t ce_RunBefore(BitStream* bs, int32_t* run, int32_t zeros_left) {
    StreamReader r{bs};
    return run_before(r, run, zeros_left);
}

namespace {

// Up to 32 bits, in pieces of at most 16.
template <class R>
uint32_t read_bits(R& bs, int32_t n, uint32_t* value) {
    uint32_t v = 0;
    uint32_t rc = 0;
    while (n > 0) {
        const int32_t k = n > 16 ? 16 : n;
        uint32_t part = 0;
        rc |= bs.read(k, &part);
        v = (v << k) | part;
        n -= k;
    }
    *value = v;
    return rc;
}

// Zero bits before the next 1, which is consumed too; a run of 32 or more zeros is refused.
template <class R>
inline uint32_t level_prefix(R& bs, int32_t* out) {
    int32_t zeros = 0;
    for (;;) {
        const uint32_t w = bs.show(16);
        uint32_t skipped = 0;
        if (w == 0) {
            zeros += 16;
            if (zeros >= 32 || bs.read(16, &skipped) != 0) {
                return QOR264D_ERR_STREAM;
            }
            continue;
        }
        const int32_t lz = __builtin_clz(w) - 16;
        zeros += lz;
        if (zeros >= 32) {
            return QOR264D_ERR_STREAM;
        }
        *out = zeros;
        return bs.read(lz + 1, &skipped);
    }
}

template <class R>
inline uint32_t residual_levels(R& bs, int32_t nc, int32_t max_coeff, int32_t* level, uint8_t* at, int32_t* total) {
    int32_t t1 = 0;
    int32_t tc = 0;
    uint32_t rc = 0;
    uint32_t signs = 0;
    if (nc >= 8) {
        rc = coeff_token(bs, &t1, &tc, nc);
        if (rc != 0 || tc > max_coeff) {
            return QOR264D_ERR_STREAM;
        }
        if (t1 > 0) {
            rc |= bs.read(t1, &signs);
        }
    } else {
        // The token and the trailing ones' signs after it from one window.
        static constexpr uint8_t kTokenTable[9] = {3, 0, 0, 1, 1, 2, 2, 2, 2};  // by nC + 1
        const Lookup& l = tables().token[kTokenTable[nc < 0 ? 0 : nc + 1]];
        const uint32_t w = bs.show(32);
        const uint16_t e = l.at(w >> (32 - l.bits));
        if (e == 0) {
            return QOR264D_ERR_STREAM;
        }
        const int32_t len = e >> 8;
        t1 = e & 3;
        tc = (e & 0xFF) >> 2;
        if (tc > max_coeff) {
            return QOR264D_ERR_STREAM;
        }
        signs = static_cast<uint32_t>((uint64_t{w} << len) >> (32 - t1)) & ((1u << t1) - 1);
        rc = bs.skip(len + t1);
    }
    *total = tc;
    if (tc == 0) {
        return rc;
    }
    int32_t suffix_len = tc > 10 && t1 < 3 ? 1 : 0;
    // The trailing ones' signs, first coefficient first; entries from t1 on are overwritten below or unused.
    const uint32_t s3 = signs << (3 - t1);
    for (int32_t i = 0; i < 3; ++i) {
        level[i] = 1 - 2 * static_cast<int32_t>((s3 >> (2 - i)) & 1u);
    }
    for (int32_t i = t1; i < tc; ++i) {
        // Short prefixes (the common case) and their suffix come out of one window.
        const uint32_t w = bs.show(32);
        if (w >= (1u << 18)) {
            const int32_t lz = __builtin_clz(w);
            const uint32_t suffix = suffix_len > 0 ? (w << (lz + 1)) >> (32 - suffix_len) : 0;
            const int32_t code = (lz << suffix_len) + static_cast<int32_t>(suffix) + (i == t1 && t1 < 3 ? 2 : 0);
            rc |= bs.skip(lz + 1 + suffix_len);
            const int32_t odd = -(code & 1);
            const int32_t v = (((code + 2) >> 1) ^ odd) - odd;
            level[i] = v;
            if (suffix_len == 0) {
                suffix_len = 1;
            }
            if ((v < 0 ? -v : v) > (3 << (suffix_len - 1)) && suffix_len < 6) {
                ++suffix_len;
            }
            continue;
        }
        int32_t prefix = 0;
        if (level_prefix(bs, &prefix) != 0) {
            return QOR264D_ERR_STREAM;
        }
        const int32_t size = prefix == 14 && suffix_len == 0 ? 4 : prefix >= 15 ? prefix - 3 : suffix_len;
        int64_t code = int64_t{prefix < 15 ? prefix : 15} << suffix_len;
        if (size > 0) {
            uint32_t suffix = 0;
            rc |= read_bits(bs, size, &suffix);
            code += suffix;
        }
        if (prefix >= 15 && suffix_len == 0) {
            code += 15;
        }
        if (prefix >= 16) {
            code += (int64_t{1} << (prefix - 3)) - 4096;
        }
        if (i == t1 && t1 < 3) {
            code += 2;
        }
        const int64_t v = (code & 1) == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
        level[i] = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        if (suffix_len == 0) {
            suffix_len = 1;
        }
        if ((v < 0 ? -v : v) > (int64_t{3} << (suffix_len - 1)) && suffix_len < 6) {
            ++suffix_len;
        }
    }
    int32_t zeros = 0;
    if (tc < max_coeff) {
        if (total_zeros(bs, &zeros, tc, nc == -1) != 0) {
            return QOR264D_ERR_STREAM;
        }
    }
    if (tc + zeros > max_coeff) {
        return QOR264D_ERR_STREAM;
    }
    // Scanning positions from the last coefficient (highest frequency) down: each run_before counts the zeros
    // below its coefficient.
    // The codes come out of one window, refilled before it could run short of the longest code (11 bits); the
    // reader moves once at the end.
    int32_t left = zeros;
    int32_t pos = tc + zeros - 1;
    int32_t i = 0;
    uint32_t w = left > 0 && tc > 1 ? bs.show(32) : 0;
    int32_t used = 0;
    for (; i < tc - 1 && left > 0; ++i) {
        at[i] = static_cast<uint8_t>(pos);
        if (used > 21) {
            if (bs.skip(used) != 0) {
                return QOR264D_ERR_STREAM;
            }
            w = bs.show(32);
            used = 0;
        }
        const Lookup& l = tables().run[left > 7 ? 6 : left - 1];
        const uint16_t e = l.at((w << used) >> (32 - l.bits));
        const int32_t run = e & 0xFF;
        if (e == 0 || run > left) {
            return QOR264D_ERR_STREAM;
        }
        used += e >> 8;
        left -= run;
        pos -= run + 1;
    }
    if (used > 0 && bs.skip(used) != 0) {
        return QOR264D_ERR_STREAM;
    }
    for (; i < tc - 1; ++i) {
        at[i] = static_cast<uint8_t>(pos--);
    }
    at[tc - 1] = static_cast<uint8_t>(pos);
    return rc;
}

}  // namespace

uint32_t residual_block_cavlc_levels(RbspReader& r, int32_t nc, int32_t max_coeff, int32_t* level, uint8_t* at,
                                     int32_t* total) {
    // A copy whose address stays here, so that its position lives in a register across the stores of the levels.
    RbspReader local = r;
    const uint32_t rc = residual_levels(local, nc, max_coeff, level, at, total);
    r.pos = local.pos;
    return rc;
}

uint32_t residual_block_cavlc_levels(BitStream* bs, int32_t nc, int32_t max_coeff, int32_t* level, uint8_t* at,
                                     int32_t* total) {
    RbspReader r(bs);
    const uint32_t rc = residual_block_cavlc_levels(r, nc, max_coeff, level, at, total);
    r.finish(bs);
    return rc;
}

uint32_t residual_block_cavlc(RbspReader& r, int32_t nc, int32_t max_coeff, int32_t* coef, int32_t* total) {
    int32_t level[16];
    uint8_t at[16];
    const uint32_t rc = residual_block_cavlc_levels(r, nc, max_coeff, level, at, total);
    if (rc == 0) {
        for (int32_t i = 0; i < *total; ++i) {
            coef[at[i]] = level[i];
        }
    }
    return rc;
}

uint32_t residual_block_cavlc(BitStream* bs, int32_t nc, int32_t max_coeff, int32_t* coef, int32_t* total) {
    RbspReader r(bs);
    const uint32_t rc = residual_block_cavlc(r, nc, max_coeff, coef, total);
    r.finish(bs);
    return rc;
}

}  // namespace qor264d
