// The CABAC macroblock layer: the arithmetic decoding engine, the binarisations and context selection of every
// syntax element of I and P slices, and the residual blocks with their significance maps and levels.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "qor264d_common.h"

namespace qor264d {

#ifdef QOR264D_CABAC_TRACE
CabacTrace* g_cabac_trace = nullptr;
#endif

namespace {

// Index of luma 4x4 block (x, y) in the 16-wide neighbour caches. Row 0 and column 7 hold the
// neighbours, so p - 1 is the left block and p - 16 the one above, with no edge case: pos(0, 0) is
// 24, its neighbours 23 and 8.
constexpr int pos(int x, int y) { return (y + 1) * 16 + 8 + x; }
// Chroma blocks share the count cache with luma, in columns 4 and 5 with their left neighbours in
// column 3. Each plane takes three rows, one for the neighbours above and two for its blocks.
constexpr int chroma_pos(int c, int x, int y) { return (y + 1 + 3 * c) * 16 + 4 + x; }

constexpr uint32_t kErr = QOR264D_ERR_STREAM;

// Shifts that bring x (1..511) to 256 or more; entry 0 is 9.
struct NormShift {
    uint8_t v[512];
    constexpr NormShift() : v() {
        v[0] = 9;
        for (int x = 1; x < 512; ++x) {
            int n = 0;
            while ((x << n) < 256) {
                ++n;
            }
            v[x] = static_cast<uint8_t>(n);
        }
    }
};
constexpr NormShift kNorm;

// ctxIdxOffset + ctxBlockCatOffset of frame macroblocks by block category 0-5.
constexpr int SIGNIFICANT_COEFF_FLAG_OFFSET[6] = {105, 120, 134, 149, 152, 402};
constexpr int LAST_COEFF_FLAG_OFFSET[6] = {166, 181, 195, 210, 213, 417};
constexpr int COEFF_ABS_LEVEL_M1_OFFSET[6] = {227, 237, 247, 257, 266, 426};

// ctxIdxInc of the 8x8 significance map (frame macroblocks) and of its last flags, by scanning position.
constexpr uint8_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8[63] = {
    0, 1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5, 5, 4,  4,  4,  4,  3,  3,  6,  7,  7,  7,  8,  9,  10, 9,  8, 7,
    7, 6, 11, 12, 13, 11, 6,  7,  8,  9,  14, 10, 9,  8,  6, 11, 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
constexpr uint8_t LAST_COEFF_FLAG_OFFSET_8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                                   2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                                   4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};

// Level contexts by the node of levels decoded so far: nodes 0-3 count the levels of 1 while none was
// above 1, nodes 4-7 count the levels above 1.
constexpr uint8_t COEFF_ABS_LEVEL1_CTX[8] = {1, 2, 3, 4, 0, 0, 0, 0};
// Row 0 is taken after a level of 1, row 1 after a larger one. Levels 1, 1, 3 go through nodes 0,
// 1, 2 and then 4; from there a 1 no longer changes the node.
constexpr uint8_t COEFF_ABS_LEVEL_TRANSITION[2][8] = {{1, 2, 3, 3, 4, 5, 6, 7}, {4, 4, 4, 4, 5, 6, 7, 7}};
// Chroma DC may use no context above 8. It holds four levels at most, so the last one is decoded
// at node 6 or lower and the entry 9 is not reached.
constexpr uint8_t COEFF_ABS_LEVEL1GT1_CTX[8] = {5, 5, 5, 5, 6, 7, 8, 9};

// Takes 64 bits so that a level times its scale is clamped before it is narrowed, not wrapped.
int16_t sat16(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

uint32_t fail(Decoder* dec, const char* msg) {
    QOR264D_LOG(dec, msg);
    return kErr;
}

// The state after an MPS and after an LPS, by pStateIdx * 2 + valMPS.
// Also the LPS range by quarter of the range and state: range_lps[(range & 0xC0) * 2 + state], one index step
// fewer than the table by pStateIdx.
struct Transitions {
    uint8_t mps[128];
    uint8_t lps[128];
    uint8_t range_lps[4 * 128];
    Transitions() : mps(), lps(), range_lps() {
        for (int s = 0; s < 128; ++s) {
            const int state = s >> 1;
            const int val = s & 1;
            // State 62 is the most certain one that adapts, so it stays where it is after another
            // MPS.
            mps[s] = static_cast<uint8_t>(state < 62 ? s + 2 : s);
            // An LPS in state 0 swaps the more probable value; in the other states the value is
            // kept and only the state drops.
            lps[s] = static_cast<uint8_t>(H264_LPS_NEXT[state] * 2 + (state == 0 ? !val : val));
            for (int q = 0; q < 4; ++q) {
                // For a range of 400, 400 & 0xC0 is 128 and twice that is 256, the start of
                // quarter 2.
                range_lps[q * 128 + s] = H264_LPS_RANGE[state][q];
            }
        }
    }
};
const Transitions kNext;

// The engine's registers in locals of the caller, so that the context writes (bytes, which may alias anything)
// do not force them back to memory between bins; written back by save().
struct Engine {
    // The code offset scaled by 2^17, so it is compared with range << 17. Below it lie look-ahead
    // bits, closed by a single marker one. Once the low 16 bits are all zero the marker has
    // reached bit 16 or higher, and two more bytes are due.
    int32_t low;
    uint32_t range;
    const uint8_t* cur;
    const uint8_t* end;
    uint32_t error;
    explicit Engine(const CabacEngine* c) : low(c->low), range(c->range), cur(c->cur), end(c->end), error(c->error) {}
    // Must run on each way out of a function that works on an Engine, or the CabacEngine would
    // fall back to its old position. end does not change and is not written.
    void save(CabacEngine* c) const {
        c->low = low;
        c->range = range;
        c->cur = cur;
        c->error = error;
    }
};

// Two bytes more below the look-ahead; bytes at or past the end read as 0, and the engine stops loading two
// bytes beyond it.
template <class E>
inline void refill(E* c, int shift) {
    // The slack is needed because an engine legitimately loads ahead of the bits it decodes. When
    // it is used up, low stays as it is and only error tells the callers, whose loops test it.
    if (c->cur > c->end + 2) {
        c->error = 1;
        return;
    }
    const int32_t b0 = c->cur < c->end ? c->cur[0] : 0;
    const int32_t b1 = c->cur + 1 < c->end ? c->cur[1] : 0;
    const int32_t w = (b0 << 9) | (b1 << 1);
    // With shift 0 the marker is at bit 16: 0x10000 - 0xFFFF leaves 1, a new marker at bit 0,
    // while the 16 new bits land in bits 1 to 16. A larger shift moves all of this up alike.
    c->low += (w - 0xFFFF) * (1 << shift);
    c->cur += 2;
}

// Decodes one context-coded bin. The range is split into an MPS part below and an LPS part above;
// low picks the part, the context state adapts, and range is scaled back to 256 or more.
template <class E>
inline int decide(E* c, uint8_t* states, int ctx) {
    // A reference, so that the adapted state is written back to the context; st keeps the old one,
    // which the bin is derived from.
    uint8_t& s = states[ctx];
    const uint8_t st = s;
    const uint32_t lps = kNext.range_lps[(c->range & 0xC0) * 2 + st];
    c->range -= lps;
    int bin;
    if (c->low < static_cast<int32_t>(c->range << 17)) {
        bin = st & 1;
        s = kNext.mps[st];
    } else {
        c->low -= static_cast<int32_t>(c->range << 17);
        c->range = lps;
        bin = !(st & 1);
        s = kNext.lps[st];
    }
    const int n = kNorm.v[c->range];
    c->range <<= n;
    // Shifted as unsigned, since a signed left shift that reaches the sign bit is not defined in
    // every C++ standard.
    c->low = static_cast<int32_t>(static_cast<uint32_t>(c->low) << n);
    if (!(c->low & 0xFFFF)) {
        // Finds how far the marker has moved past bit 16. At bit 16 the expression gives 3, whose
        // norm is 7, so the shift is 0; at bit 17 it gives 7, norm 6, shift 1. After an error the
        // marker climbs on, and the limit of 511 keeps the index inside the table.
        const uint32_t lowest = static_cast<uint32_t>(c->low ^ (c->low - 1)) >> 15;
        refill(c, 7 - kNorm.v[lowest > 511 ? 511 : lowest]);
    }
    QOR264D_CABAC_TRACE_CALL(bin(ctx, bin));
    return bin;
}

// Decodes an equiprobable bin. Doubling low stands in for halving range, so range and the contexts
// stay as they are. low moves by one bit at a time, so the marker is met exactly at bit 16 and the
// refill shift is 0.
template <class E>
inline int bypass(E* c) {
    c->low = static_cast<int32_t>(static_cast<uint32_t>(c->low) << 1);
    if (!(c->low & 0xFFFF)) {
        refill(c, 0);
    }
    if (c->low < static_cast<int32_t>(c->range << 17)) {
        QOR264D_CABAC_TRACE_CALL(bin(CabacTrace::kBypass, 0));
        return 0;
    }
    c->low -= static_cast<int32_t>(c->range << 17);
    QOR264D_CABAC_TRACE_CALL(bin(CabacTrace::kBypass, 1));
    return 1;
}

inline int decode_decision(CabacEngine* c, int ctx) { return decide(c, c->states, ctx); }
inline int decode_bypass(CabacEngine* c) { return bypass(c); }

// Bits the standard's engine has read so far: the loaded bytes less the look-ahead bits left.
int64_t bits_read(const CabacEngine* c) {
    // The marker position gives the unused look-ahead. Right after engine_start it is at bit 1, so
    // 24 - 15 = 9 bits count as read, the nine the standard reads at initialisation. The extra bit
    // 16 bounds the search.
    const int marker = __builtin_ctz(static_cast<uint32_t>(c->low) | 0x10000u);
    return (c->cur - c->start) * int64_t{8} - (16 - marker);
}

// Loads three bytes: nine bits become the offset from bit 17 up, 15 are look-ahead, and the marker
// goes to bit 1. end must be set beforehand. Context states and error are left alone, so the
// restart after I_PCM keeps the adapted contexts.
void engine_start(CabacEngine* c, const uint8_t* start) {
    c->start = start;
    const int32_t b0 = start < c->end ? start[0] : 0;
    const int32_t b1 = start + 1 < c->end ? start[1] : 0;
    const int32_t b2 = start + 2 < c->end ? start[2] : 0;
    c->low = (b0 << 18) | (b1 << 10) | (b2 << 2) | 2;
    c->cur = start + 3;
    c->range = 510;
}

// ---- Syntax elements ----

// mb_type of intra macroblocks (Table 9-36): ctxIdxOffset 3 in I slices, the suffix at 17 in P slices.
int decode_cabac_intra_mb_type(Decoder* dec, int offset) {
    CabacEngine* c = &dec->cabac;
    const MbContext& m = dec->mb;
    const bool islice = offset == 3;
    int inc = 0;
    if (islice) {
        // Only an available neighbour of another type than I_NxN raises the context. The suffix in
        // P slices has one fixed context for this bin.
        inc = ((m.avail_saved & kAvailA) && m.left->mb_mode != kMbINxN) +
              ((m.avail_saved & kAvailB) && m.top->mb_mode != kMbINxN);
    }
    if (!decode_decision(c, offset + inc)) {
        return 0;
    }
    if (cabac_terminate(c)) {
        return 25;
    }
    if (c->error) {
        return 25;
    }
    const int b = islice ? offset + 3 : offset + 1;  // luma flag context
    // Bins luma 1, chroma 1 and 0, mode 1 and 0 give 1 + 12 + 4 + 2 = 19: all luma coded, chroma
    // DC only, mode 2.
    int type = 1 + 12 * decode_decision(c, b);
    if (decode_decision(c, b + 1)) {
        type += 4 + 4 * decode_decision(c, b + (islice ? 2 : 1));
    }
    const int p0 = islice ? offset + 6 : offset + 3;
    const int p1 = islice ? offset + 7 : offset + 3;
    type += 2 * decode_decision(c, p0);
    type += decode_decision(c, p1);
    return type;
}

int decode_cabac_mb_intra4x4_pred_mode(CabacEngine* c, int pred) {
    if (decode_decision(c, 68)) {
        return pred;
    }
    int rem = decode_decision(c, 69);
    rem |= decode_decision(c, 69) << 1;
    rem |= decode_decision(c, 69) << 2;
    // The remaining mode is coded least significant bit first and leaves out the predicted one.
    // With pred 2, rem 1 stays 1 and rem 2 becomes 3.
    return rem + (rem >= pred);
}

int decode_cabac_mb_chroma_pre_mode(Decoder* dec) {
    CabacEngine* c = &dec->cabac;
    const MbContext& m = dec->mb;
    const int inc = (m.left->chroma_mode != 0) + (m.top->chroma_mode != 0);
    if (!decode_decision(c, 64 + inc)) {
        return 0;
    }
    if (!decode_decision(c, 67)) {
        return 1;
    }
    // Truncated unary with three bins at most: 0, 10, 110 and 111 are modes 0 to 3.
    return decode_decision(c, 67) ? 3 : 2;
}

int decode_cabac_transform8x8(Decoder* dec) {
    const MbContext& m = dec->mb;
    return decode_decision(&dec->cabac, 399 + (m.left->transform8x8 != 0) + (m.top->transform8x8 != 0));
}

int decode_cabac_mb_cbp_luma(Decoder* dec) {
    CabacEngine* c = &dec->cabac;
    const MbContext& m = dec->mb;
    const int left = m.left->cbp;
    const int top = m.top->cbp;
    int cbp = 0;
    for (int b = 0; b < 4; ++b) {
        // Inside the macroblock the neighbour is a bit of cbp decoded just before, so the blocks
        // must be read in order. At the edge it is the adjoining 8x8 block: block 0 looks at bit 1
        // of the left and bit 2 of the top macroblock.
        const int a = (b & 1) ? (cbp >> (b - 1)) & 1 : (left >> (b + 1)) & 1;
        const int t = (b & 2) ? (cbp >> (b - 2)) & 1 : (top >> (b + 2)) & 1;
        // A neighbour without coefficients raises the context, the opposite of the chroma pattern
        // below.
        cbp |= decode_decision(c, 73 + !a + 2 * !t) << b;
    }
    return cbp;
}

int decode_cabac_mb_cbp_chroma(Decoder* dec) {
    CabacEngine* c = &dec->cabac;
    const MbContext& m = dec->mb;
    const int a = (m.left->cbp >> 4) & 3;
    const int t = (m.top->cbp >> 4) & 3;
    if (!decode_decision(c, 77 + (a != 0) + 2 * (t != 0))) {
        return 0;
    }
    // The second bin tells DC only (1) from DC and AC (2), so its context asks whether the
    // neighbours have AC, not just any chroma.
    return 1 + decode_decision(c, 81 + (a == 2) + 2 * (t == 2));
}

int32_t decode_cabac_mb_dqp(Decoder* dec) {
    CabacEngine* c = &dec->cabac;
    int ctx = 60 + (dec->mb.prev_qp_delta != 0);
    int k = 0;
    while (!c->error && decode_decision(c, ctx)) {
        ctx = k == 0 ? 62 : 63;
        // Valid deltas need k of 52 at most. The limit ends a damaged unary run, and INT32_MIN is
        // outside the range qp_update accepts.
        if (++k > 102) {
            return INT32_MIN;
        }
    }
    // k counts 1, 2, 3, 4 for 1, -1, 2, -2.
    return (k & 1) ? (k + 1) / 2 : -(k / 2);
}

// QP update after mb_qp_delta; values outside -26..25 are refused.
uint32_t qp_update(Decoder* dec, const char* msg) {
    const int32_t d = decode_cabac_mb_dqp(dec);
    if (d < -26 || d > 25) {
        return fail(dec, msg);
    }
    if (d != 0) {
        dec->qp += d;
        // QP wraps modulo 52: 50 + 5 becomes 3 and 10 - 20 becomes 42. As the delta is at most 26
        // in size, one correction is enough.
        if (dec->qp < 0) {
            dec->qp += 52;
        } else if (dec->qp > 51) {
            dec->qp -= 52;
        }
        set_qpc(dec);
    }
    return 0;
}

// ref_idx is unary, with its first context taken from the left and upper blocks. Only an index
// above 0 counts, so the negative marks in ref_cache act like index 0.
int decode_cabac_mb_ref(Decoder* dec, int p) {
    CabacEngine* c = &dec->cabac;
    const int8_t* rc = dec->mb.ref_cache;
    int ctx = 54 + (rc[p - 1] > 0) + 2 * (rc[p - 16] > 0);
    int v = 0;
    while (!c->error && decode_decision(c, ctx)) {
        ctx = v == 0 ? 58 : 59;
        if (++v >= 32) {
            // H.264 indices end at 31, so 127 is a value for read_ref to refuse.
            return 127;
        }
    }
    return v;
}

// Reads one component of a vector difference: a context-coded unary prefix up to 9, an Exp-Golomb
// suffix of order 3 for larger sizes, and a bypass sign. comp picks the horizontal (0) or vertical
// (1) contexts.
int32_t decode_cabac_mb_mvd(Decoder* dec, int p, int comp) {
    CabacEngine* c = &dec->cabac;
    const int16_t(*md)[2] = dec->mb.mvd_cache;
    const int base = comp ? 47 : 40;
    // Sum of the neighbours' absolute differences: up to 2, up to 32 and above select one of three
    // contexts.
    const int s = (md[p - 1][comp] < 0 ? -md[p - 1][comp] : md[p - 1][comp]) +
                  (md[p - 16][comp] < 0 ? -md[p - 16][comp] : md[p - 16][comp]);
    if (!decode_decision(c, base + (s > 2) + (s > 32))) {
        return 0;
    }
    static const uint8_t kInc[8] = {3, 4, 5, 6, 6, 6, 6, 6};
    int32_t v = 1;
    while (v < 9 && !c->error && decode_decision(c, base + kInc[v - 1])) {
        ++v;
    }
    if (v >= 9) {
        int k = 3;
        while (decode_bypass(c)) {
            // Prefix 9 with suffix bins 1, 0 gives 9 + 8 = 17 and k = 4; four bits 0101 then add
            // 5, for a size of 22. Stopping at k = 24 keeps the shift and the sum within 32 bits.
            v += 1 << k;
            if (++k == 24 || c->error) {
                return -1;
            }
        }
        int32_t bits = 0;
        while (k-- > 0) {
            bits = (bits << 1) | decode_bypass(c);
        }
        v += bits;
    }
    return decode_bypass(c) ? -v : v;
}

// Spreads a partition's difference over its 4x4 blocks, because later partitions take their
// contexts from whichever block touches them. The clamp affects only these contexts; the
// prediction uses the full value.
void set_mvd(MbContext& m, int x, int y, int w, int h, int32_t mx, int32_t my) {
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            m.mvd_cache[pos(i, j)][0] = sat16(mx);
            m.mvd_cache[pos(i, j)][1] = sat16(my);
        }
    }
}

void set_ref(MbContext& m, int x, int y, int w, int h, int ref) {
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            m.ref_cache[pos(i, j)] = static_cast<int8_t>(ref);
        }
    }
}

// Reading the indices fills ref_cache for the whole macroblock, but prediction must not see a
// partition whose vector is still to come. The functions below therefore call this between the two
// passes.
void clear_refs(MbContext& m) { set_ref(m, 0, 0, 4, 4, -2); }

// Reads one ref_idx at the partition whose first 4x4 block is (x, y) and checks it against the list.
bool read_ref(Decoder* dec, int x, int y, int* ref) {
    int v = 0;
    // A list with one entry has no index in the stream, and reading one would put the engine out
    // of step.
    if (dec->slice.num_ref_idx_l0_active_minus1 > 0) {
        v = decode_cabac_mb_ref(dec, pos(x, y));
    }
    *ref = v;
    // The length is tested before the entry is fetched, and an empty slot in the list counts as an
    // error too.
    return v <= dec->list0_len - 1 && dec->list0[v] != nullptr;
}

// One partition's mvd and vector.
void partition_mv(Decoder* dec, int x, int y, int w, int h, int ref, int shape) {
    MbContext& m = dec->mb;
    int32_t mvd[2];
    mvd[0] = decode_cabac_mb_mvd(dec, pos(x, y), 0);
    mvd[1] = decode_cabac_mb_mvd(dec, pos(x, y), 1);
    // Has to be done before the next partition is read, as its contexts look at these entries.
    set_mvd(m, x, y, w, h, mvd[0], mvd[1]);
    predict_partition(dec, x, y, w, h, ref, mvd, shape);
}

uint32_t cabac_get_p16x16_ref_mvd(Decoder* dec) {
    MbContext& m = dec->mb;
    int ref = 0;
    if (!read_ref(dec, 0, 0, &ref)) {
        return fail(dec, "cabac_get_p16x16_ref_mvd : ref_idx error!\n");
    }
    partition_mv(dec, 0, 0, 4, 4, ref, 0);
    (void)m;
    return 0;
}

// h selects two 16x8 partitions, otherwise two 8x16. The stream holds both indices ahead of both
// vector differences, hence two loops.
uint32_t cabac_get_two_ref_mvd(Decoder* dec, bool h) {
    MbContext& m = dec->mb;
    int ref[2];
    for (int k = 0; k < 2; ++k) {
        const int x = h ? 0 : 2 * k;
        const int y = h ? 2 * k : 0;
        if (!read_ref(dec, x, y, &ref[k])) {
            static const char* const kMsg[2][2] = {
                {"cabac_get_p8x16_ref_mvd : first part ref_idx error!\n",
                 "cabac_get_p8x16_ref_mvd : second part ref_idx error!\n"},
                {"cabac_get_p16x8_ref_mvd : first part ref_idx error!\n",
                 "cabac_get_p16x8_ref_mvd : second part ref_idx error!\n"}};
            return fail(dec, kMsg[h][k]);
        }
        // The second index takes its context from the first: the block above the lower 16x8 half
        // belongs to the upper one.
        set_ref(m, x, y, h ? 4 : 2, h ? 2 : 4, ref[k]);
    }
    clear_refs(m);
    for (int k = 0; k < 2; ++k) {
        if (h) {
            partition_mv(dec, 0, 2 * k, 4, 2, ref[k], 6);
        } else {
            partition_mv(dec, 2 * k, 0, 2, 4, ref[k], 7);
        }
    }
    return 0;
}

// All four sub-types come first, then the four indices, then the differences of each sub-partition
// in turn, so the three loops cannot be merged.
uint32_t cabac_get_p8x8_ref_mvd(Decoder* dec) {
    MbContext& m = dec->mb;
    CabacEngine* c = &dec->cabac;
    for (int b = 0; b < 4; ++b) {
        int t;
        // Bins 1, 00, 011 and 010 mean 8x8, 8x4, 4x8 and 4x4.
        if (decode_decision(c, 21)) {
            t = 0;
        } else if (!decode_decision(c, 22)) {
            t = 1;
        } else {
            t = decode_decision(c, 23) ? 2 : 3;
        }
        static const int32_t kCount[4] = {1, 2, 2, 4};
        static const int32_t kW[4] = {8, 8, 4, 4};
        static const int32_t kH[4] = {8, 4, 8, 4};
        m.sub_count[b] = kCount[t];
        m.sub_width[b] = kW[t];
        m.sub_height[b] = kH[t];
    }
    int ref[4];
    for (int b = 0; b < 4; ++b) {
        const int bx = 2 * (b & 1);
        const int by = 2 * (b >> 1);
        if (!read_ref(dec, bx, by, &ref[b])) {
            return fail(dec, "cabac_get_p8x8_ref_mvd : ref_idx error!\n");
        }
        set_ref(m, bx, by, 2, 2, ref[b]);
    }
    clear_refs(m);
    for (int b = 0; b < 4; ++b) {
        const int bx = 2 * (b & 1);
        const int by = 2 * (b >> 1);
        const int sw = m.sub_width[b] / 4;
        const int sh = m.sub_height[b] / 4;
        for (int s = 0; s < m.sub_count[b]; ++s) {
            // Position of sub-partition s in 4x4 units. For 4x4, s = 3 is one right and one down;
            // for 8x4, s = 1 is one down; for 4x8, s = 1 is one right, and the factor 0 keeps it
            // in the top row.
            const int x = bx + (sw == 1 ? (s & 1) : 0);
            const int y = by + (sw == 1 ? (s >> 1) : s) * (sh == 1 ? 1 : 0);
            partition_mv(dec, x, y, sw, sh, ref[b], 8);
        }
    }
    return 0;
}

// ---- Residual ----

// The significance map of one block: the scanning positions of its coefficients, in increasing order.
template <bool k8x8>
inline int significance_map(Engine& e, uint8_t* st, int so, int lo, int max, uint8_t* sig) {
    int n = 0;
    int i = 0;
    for (; i < max - 1; ++i) {
        if (decide(&e, st, so + (k8x8 ? SIGNIFICANT_COEFF_FLAG_OFFSET_8x8[i] : i))) {
            sig[n++] = static_cast<uint8_t>(i);
            if (decide(&e, st, lo + (k8x8 ? LAST_COEFF_FLAG_OFFSET_8x8[i] : i))) {
                return n;
            }
        }
    }
    // Reached only if no last flag was set. The final position must then hold a coefficient and
    // has no flag of its own. With max 4, a coefficient at 0 that is not last and zeros at 1 and 2
    // give positions 0 and 3. The result is thus at least 1.
    sig[n++] = static_cast<uint8_t>(i);
    return n;
}

// Decodes one block and hands each coefficient to put(scanning position, level). Returns the number of
// coefficients.
template <class Put>
int decode_cabac_residual_internal(Decoder* dec, int cat, int cbf_ctx_inc, int max, Put put) {
    CabacEngine* c = &dec->cabac;
    uint8_t* st = c->states;
    // From here to save() the bins must go through e, since the registers in c are out of date.
    Engine e(c);
    // An 8x8 luma block has no coded block flag here; its bit in the coded block pattern already
    // says that it has coefficients.
    if (cat != 5 && !decide(&e, st, 85 + 4 * cat + cbf_ctx_inc)) {
        e.save(c);
        return 0;
    }
    uint8_t sig[64];
    const int n = cat == 5 ? significance_map<true>(e, st, SIGNIFICANT_COEFF_FLAG_OFFSET[5], LAST_COEFF_FLAG_OFFSET[5],
                                                     max, sig)
                           : significance_map<false>(e, st, SIGNIFICANT_COEFF_FLAG_OFFSET[cat],
                                                     LAST_COEFF_FLAG_OFFSET[cat], max, sig);
    const int ao = COEFF_ABS_LEVEL_M1_OFFSET[cat];
    int node = 0;
    // Levels are coded from the highest scanning position down, the reverse of the map.
    for (int k = n - 1; k >= 0; --k) {
        int32_t level;
        if (!decide(&e, st, ao + COEFF_ABS_LEVEL1_CTX[node])) {
            level = 1;
            node = COEFF_ABS_LEVEL_TRANSITION[0][node];
        } else {
            level = 2;
            const int ctx = ao + COEFF_ABS_LEVEL1GT1_CTX[node];
            // The bins after the first share one context, chosen from the levels before this one.
            while (level < 15 && !e.error && decide(&e, st, ctx)) {
                ++level;
            }
            if (level >= 15) {
                int j = 0;
                // Levels of 8-bit video need j <= 15; a longer prefix only bounds the damage.
                while (j < 24 && !e.error && bypass(&e)) {
                    ++j;
                }
                int32_t bits = 0;
                for (int b = 0; b < j; ++b) {
                    bits = (bits << 1) | bypass(&e);
                }
                // Exp-Golomb suffix of order 0: j = 0 gives level 15; j = 2 with bits 3 gives 14 +
                // 4 + 3 = 21.
                level = 14 + (1 << j) + bits;
            }
            node = COEFF_ABS_LEVEL_TRANSITION[1][node];
        }
        put(sig[k], bypass(&e) ? -level : level);
    }
    e.save(c);
    return n;
}

// Levels into a coefficient array by scanning position (the DC blocks, which their kernels dequantise).
inline int decode_levels(Decoder* dec, int cat, int cbf_ctx_inc, int max, int32_t* coef) {
    return decode_cabac_residual_internal(dec, cat, cbf_ctx_inc, max, [coef](int p, int32_t v) { coef[p] = v; });
}

// Levels dequantised straight into a column-order block: scan maps scanning positions to block entries.
inline int decode_block(Decoder* dec, int cat, int cbf_ctx_inc, int max, int16_t* block, const uint8_t* scan,
                        const uint32_t* dq) {
    return decode_cabac_residual_internal(dec, cat, cbf_ctx_inc, max, [block, scan, dq](int p, int32_t v) {
        const int idx = scan[p];
        // The scale has six fractional bits and 32 rounds it: level 3 with scale 160 gives 512 >>
        // 6 = 8. Block and scales share idx, so dq must be in the same column order as the block.
        block[idx] = sat16((int64_t{v} * dq[idx] + 32) >> 6);
    });
}

int cbf_inc(const MbContext& m, int p) { return (m.count_cache[p - 1] != 0) + 2 * (m.count_cache[p - 16] != 0); }

void cabac_residual(Decoder* dec) {
    MbContext& m = dec->mb;
    MbRecord& r = *m.cur;
    uint8_t* cc = m.count_cache;
    r.coded_block_mask = 0;
    const bool i16 = r.mb_mode == kMbI16x16;
    // Comes ahead of the early return, so a macroblock without coefficients also leaves zero
    // counts for its neighbours. Blocks skipped below rely on these zeros too.
    clear_count_cache(m);
    const int luma_cbp = m.cbp & 15;
    const int chroma_cbp = (m.cbp >> 4) & 3;
    // Intra 16x16 goes on even with an empty pattern, because its luma DC block is coded
    // regardless.
    if (m.cbp == 0 && !i16) {
        return;
    }
    clear_residual(m, i16, luma_cbp, chroma_cbp);
    const bool intra = r.mb_mode == kMbINxN || i16;
    const int32_t qp = dec->qp;
    // Tables 0 to 2 scale intra Y, Cb and Cr, and 3 to 5 the same for inter.
    const uint32_t* dq4 = dec->dequant4_tab[intra ? 0 : 3][qp];
    int32_t coef[16];
    if (i16) {
        std::fill_n(coef, 16, 0);
        // Bit 8 of cbp records a luma DC block with coefficients, and bits 6 and 7 do so for Cb
        // and Cr DC. They sit above the coded pattern and serve only as contexts for later
        // macroblocks.
        const int inc = ((m.left->cbp >> 8) & 1) + 2 * ((m.top->cbp >> 8) & 1);
        if (decode_levels(dec, 0, inc, 16, coef) > 0) {
            m.cbp |= 0x100;
            put_luma_dc(dec, coef, dq4);
        }
    }
    for (int b8 = 0; b8 < 4; ++b8) {
        if (!(luma_cbp & (1 << b8))) {
            continue;
        }
        if (r.transform8x8) {
            const int n = decode_block(dec, 5, 0, 64, m.p_residual + 64 * b8, kZigzag8x8Transposed,
                                       dec->dequant8_tab[intra ? 0 : 1][qp]);
            const int p = pos(2 * (b8 & 1), 2 * (b8 >> 1));
            // One count stands for four 4x4 blocks, so a neighbour with the 4x4 transform finds a
            // value at whichever block it touches.
            cc[p] = cc[p + 1] = cc[p + 16] = cc[p + 17] = static_cast<uint8_t>(n);
            if (n > 0) {
                r.coded_block_mask |= 0xFu << (4 * b8);
            }
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const int blk = 4 * b8 + k;
            const int p = pos(BLK_4x4_SCAN_XY[blk][0] / 4, BLK_4x4_SCAN_XY[blk][1] / 4);
            // An Intra 16x16 block has its DC level in the separate DC block, so it reads 15
            // levels and the scan starts one entry later.
            const int n = decode_block(dec, i16 ? 1 : 2, cbf_inc(m, p), i16 ? 15 : 16, m.p_residual + 16 * blk,
                                       kZigzag4x4Transposed + (i16 ? 1 : 0), dq4);
            // Stored at once, since the next block's flag context reads it.
            cc[p] = static_cast<uint8_t>(n);
            if (n > 0) {
                r.coded_block_mask |= 1u << blk;
            }
        }
    }
    if (chroma_cbp >= 1) {
        // The DC blocks of both planes precede every AC block in the stream, so the two chroma
        // loops stay apart.
        for (int c = 0; c < 2; ++c) {
            std::fill_n(coef, 4, 0);
            const int inc = ((m.left->cbp >> (6 + c)) & 1) + 2 * ((m.top->cbp >> (6 + c)) & 1);
            if (decode_levels(dec, 3, inc, 4, coef) > 0) {
                m.cbp |= static_cast<uint16_t>(0x40 << c);
                put_chroma_dc(dec, c, coef, intra);
            }
        }
    }
    if (chroma_cbp == 2) {
        for (int c = 0; c < 2; ++c) {
            // Chroma has its own QP for each plane, while the table index steps past luma to Cb or
            // Cr.
            const uint32_t* dqc = dec->dequant4_tab[(intra ? 0 : 3) + 1 + c][dec->qpc[c]];
            for (int k = 0; k < 4; ++k) {
                const int p = chroma_pos(c, k & 1, k >> 1);
                const int n = decode_block(dec, 4, cbf_inc(m, p), 15, m.p_residual + 256 + 64 * c + 16 * k,
                                           kZigzag4x4Transposed + 1, dqc);
                cc[p] = static_cast<uint8_t>(n);
                if (n > 0) {
                    // Bits 16 to 19 are the Cb blocks and 20 to 23 the Cr blocks, above the 16
                    // luma bits.
                    r.coded_block_mask |= 1u << (16 + 4 * c + k);
                }
            }
        }
    }
}

uint32_t cabac_get_i4x4_pred_mode(Decoder* dec) {
    MbContext& m = dec->mb;
    if (dec->active_pps->transform_8x8_mode_flag) {
        // Read before the modes because it decides whether 4 or 16 of them follow.
        m.cur->transform8x8 = decode_cabac_transform8x8(dec);
    }
    const bool t8 = m.cur->transform8x8 != 0;
    const int count = t8 ? 4 : 16;
    for (int k = 0; k < count; ++k) {
        const int x = t8 ? 2 * (k & 1) : BLK_4x4_SCAN_XY[k][0] / 4;
        const int y = t8 ? 2 * (k >> 1) : BLK_4x4_SCAN_XY[k][1] / 4;
        const int p = pos(x, y);
        // The smaller of the left and upper modes is the prediction. A negative entry marks a
        // neighbour without a usable mode and turns the prediction into DC, mode 2.
        int pred = m.intra_cache[p - 1] < m.intra_cache[p - 16] ? m.intra_cache[p - 1] : m.intra_cache[p - 16];
        if (pred < 0) {
            pred = 2;
        }
        const int mode = decode_cabac_mb_intra4x4_pred_mode(&dec->cabac, pred);
        m.intra_cache[p] = static_cast<int8_t>(mode);
        if (t8) {
            // An 8x8 mode fills all four entries, so later blocks find it at p - 1 and p - 16
            // whatever their size.
            m.intra_cache[p + 1] = m.intra_cache[p + 16] = m.intra_cache[p + 17] = static_cast<int8_t>(mode);
        }
    }
    return 0;
}

// I_PCM: the samples follow byte-aligned after the bits the engine has read; the engine restarts after them.
void cabac_pcm(Decoder* dec) {
    CabacEngine* c = &dec->cabac;
    MbContext& m = dec->mb;
    const int64_t bytes = (bits_read(c) + 7) / 8;
    const uint8_t* p = c->start + bytes;
    const Picture* cur = dec->state->current_picture;
    const int32_t stride = cur->pitch;
    const int32_t cstride = stride / 2;
    // Past the end it yields 0 but still advances p, so the picture block is filled completely and
    // the test after the loops notices the shortage.
    auto next = [&]() -> uint8_t { return p < c->end ? *p++ : (++p, 0); };
    uint8_t* y = cur->y + int64_t{16} * m.mb_y * stride + 16 * m.mb_x;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            y[int64_t{j} * stride + i] = next();
        }
    }
    for (uint8_t* plane : {cur->u, cur->v}) {
        uint8_t* cp = plane + int64_t{8} * m.mb_y * cstride + 8 * m.mb_x;
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
                cp[int64_t{j} * cstride + i] = next();
            }
        }
    }
    if (p > c->end) {
        c->error = 1;
        return;
    }
    engine_start(c, p);
}

uint32_t cabac_decode_i_slice_mb(Decoder* dec, int mb_type) {
    MbContext& m = dec->mb;
    MbRecord& r = *m.cur;
    single_partitions(m);
    m.part_count = 1;
    m.chroma_mode = 0;
    if (mb_type == 25) {
        r.mb_mode = kMbIPcm;
        // Sets the luma bits, chroma value 2 and the three DC flags, so I_PCM looks fully coded to
        // its neighbours' contexts, matching the counts of 16 below.
        m.cbp = 0x1EF;
        r.coded_block_mask = 0xFFFF;
        cabac_pcm(dec);
        set_all_counts(m, 16);
        set_pcm_qp(dec);
        return 0;
    }
    if (mb_type == 0) {
        r.mb_mode = kMbINxN;
        m.cbp = 0;
    } else {
        r.mb_mode = kMbI16x16;
        m.i16_mode = (mb_type - 1) & 3;
        // Type 19 gives (6 >> 2) << 4 | 15 = 31, luma and chroma DC; type 8 gives (7 >> 2) << 4 =
        // 16, chroma DC without luma AC.
        m.cbp = static_cast<uint16_t>(mb_type < 13 ? ((mb_type - 1) >> 2) << 4 : (((mb_type - 13) >> 2) << 4) | 15);
    }
    // Has to precede the mode prediction. It applies in P slices only, where neighbours may be
    // inter-coded.
    if (dec->active_pps->constrained_intra_pred_flag && dec->slice_type == 0) {
        constrained_intra_pred_mb_update(dec);
    }
    if (r.mb_mode == kMbINxN) {
        cabac_get_i4x4_pred_mode(dec);
    }
    m.chroma_mode = decode_cabac_mb_chroma_pre_mode(dec);
    if (r.mb_mode == kMbINxN) {
        m.cbp = static_cast<uint16_t>(decode_cabac_mb_cbp_luma(dec) | decode_cabac_mb_cbp_chroma(dec) << 4);
    }
    r.coded_block_mask = 0;
    // The QP delta is in the stream only if a residual follows; otherwise the macroblock keeps the
    // current QP.
    if (m.cbp != 0 || r.mb_mode == kMbI16x16) {
        const uint32_t rc = qp_update(dec, "cabac_decode_i_slice_mb : dqp exceeds range [-26,25]!\n");
        if (rc != 0) {
            return rc;
        }
    }
    store_qp(dec);
    cabac_residual(dec);
    save_counts(m);
    intra_mb_reconstrut(dec);
    IQOR264D_MB_OUT_INFO_S* info = dec->mb_out_info;
    if (r.mb_mode == kMbI16x16) {
        info->iIntra16x16++;
    } else if (r.transform8x8) {
        // The counters are in blocks, so one macroblock adds 4 or 16.
        info->iIntra8x8 += 4;
    } else {
        info->iIntra4x4 += 16;
    }
    return 0;
}

void save_mvd(MbContext& m) {
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            m.cur->mvd[y * 4 + x][0] = m.mvd_cache[pos(x, y)][0];
            m.cur->mvd[y * 4 + x][1] = m.mvd_cache[pos(x, y)][1];
        }
    }
}

}  // namespace

// Decodes the bin that announces I_PCM or the end of a slice; its LPS range is fixed at 2. A 1
// leaves the engine without renormalisation, so it must be restarted before more bins are read.
int32_t cabac_terminate(CabacEngine* c) {
    c->range -= 2;
    if (c->low < static_cast<int32_t>(c->range << 17)) {
        // range was at least 256 before the 2 came off, so a single doubling always restores it:
        // 254 becomes 508.
        if (c->range < 256) {
            c->range <<= 1;
            c->low = static_cast<int32_t>(static_cast<uint32_t>(c->low) << 1);
            if (!(c->low & 0xFFFF)) {
                refill(c, 0);
            }
        }
        QOR264D_CABAC_TRACE_CALL(bin(CabacTrace::kTerminate, 0));
        return 0;
    }
    QOR264D_CABAC_TRACE_CALL(bin(CabacTrace::kTerminate, 1));
    return 1;
}

void cabac_init_states(uint8_t* states, int32_t set, int32_t qp) {
    const int8_t(*init)[2] = cabac_init_table(set);
    qp = qp < 0 ? 0 : qp > 51 ? 51 : qp;
    for (int i = 0; i < kCabacContexts; ++i) {
        int pre = ((init[i][0] * qp) >> 4) + init[i][1];
        pre = pre < 1 ? 1 : pre > 126 ? 126 : pre;
        // Packs the state and its MPS the way the transition tables are indexed. With the pair 20,
        // -15 and QP 26, pre is 32 - 15 = 17 and the entry 92, state 46 with MPS 0.
        states[i] = static_cast<uint8_t>(pre <= 63 ? (63 - pre) * 2 : (pre - 64) * 2 + 1);
    }
}

void start_decoding_cabac_slice(Decoder* dec) {
    BitStream* bs = dec->bs;
    QOR264D_CABAC_TRACE_CALL(slice_data(bs->data, bs->end, bs->consumed, dec->slice_qp));
    // Slice data starts at a byte boundary, so the division by 8 below is exact.
    bs_byte_align(bs, 1);
    CabacEngine* c = &dec->cabac;
    // engine_start compares with end, so end is set first.
    c->end = bs->data + bs->end;
    c->error = 0;
    const uint8_t* start = bs->data + bs->consumed / 8;
    engine_start(c, start > c->end ? c->end : start);
    cabac_init_states(c->states, dec->slice_type == 2 ? 0 : 1 + dec->slice.cabac_init_idc, dec->slice_qp);
}

uint32_t cabac_decode_mb(Decoder* dec) {
    MbContext& m = dec->mb;
    MbRecord& r = *m.cur;
    CabacEngine* c = &dec->cabac;
    r.coded_block_mask = 0;
    m.cbp = 0;
    for (auto& p : r.ref_pic) {
        p = nullptr;
    }
    if (dec->slice_type == 2) {
        return cabac_decode_i_slice_mb(dec, decode_cabac_intra_mb_type(dec, 3));
    }
    const int skip_inc = ((m.avail_saved & kAvailA) && m.left->mb_mode != kMbPSkip) +
                         ((m.avail_saved & kAvailB) && m.top->mb_mode != kMbPSkip);
    const int skip = decode_decision(c, 11 + skip_inc);
    m.skip_run = skip;
    if (skip) {
        r.mb_mode = kMbPSkip;
        single_partitions(m);
        m.part_count = 1;
        set_all_counts(m, 0);
        const uint32_t mv = pskip_mv(&m);
        clear_refs(m);
        // The vector is packed with x in the low and y in the high half: 0xFFFE0003 is x = 3, y =
        // -2.
        set_partition(dec, 0, 0, 4, 4, 0, static_cast<int16_t>(mv & 0xFFFF), static_cast<int16_t>(mv >> 16));
        save_inter_record(dec);
        store_qp(dec);
        mc_skip(dec);
        dec->mb_out_info->iSkip++;
        return 0;
    }
    if (decode_decision(c, 14)) {
        const uint32_t rc = cabac_decode_i_slice_mb(dec, decode_cabac_intra_mb_type(dec, 17));
        // Marks the macroblock as having no references, also after a failure, so that no old index
        // remains in the record.
        for (auto& v : r.ref_idx) {
            v = -1;
        }
        return rc;
    }
    int type;
    // Bins 00 and 01 are 16x16 and 8x8; 11 and 10 are 16x8 and 8x16.
    if (!decode_decision(c, 15)) {
        type = decode_decision(c, 16) ? 3 : 0;
    } else {
        type = decode_decision(c, 17) ? 1 : 2;
    }
    static const int8_t kModes[4] = {kMbP16x16, kMbP16x8, kMbP8x16, kMbP8x8};
    r.mb_mode = kModes[type];
    single_partitions(m);
    clear_refs(m);
    IQOR264D_MB_OUT_INFO_S* info = dec->mb_out_info;
    uint32_t rc;
    if (type == 0) {
        m.part_count = 1;
        info->iInter16x16++;
        rc = cabac_get_p16x16_ref_mvd(dec);
    } else if (type == 3) {
        m.part_count = 4;
        info->iInter8x8 += 4;
        rc = cabac_get_p8x8_ref_mvd(dec);
    } else {
        m.part_count = 2;
        (type == 1 ? info->iInter16x8 : info->iInter8x16) += 2;
        rc = cabac_get_two_ref_mvd(dec, type == 1);
    }
    if (rc != 0) {
        QOR264D_LOG(dec, "cabac_decode_mb : cabac_get_p8x8_ref_mvd failed!\n");
        return rc;
    }
    save_inter_record(dec);
    save_mvd(m);
    m.cbp = static_cast<uint16_t>(decode_cabac_mb_cbp_luma(dec) | decode_cabac_mb_cbp_chroma(dec) << 4);
    // The 8x8 transform may not cross a partition edge, so its flag is read only if no 8x8 block
    // is split further and luma has coefficients.
    const bool no_sub = m.sub_count[0] == 1 && m.sub_count[1] == 1 && m.sub_count[2] == 1 && m.sub_count[3] == 1;
    if (no_sub && dec->active_pps->transform_8x8_mode_flag && (m.cbp & 15)) {
        r.transform8x8 = decode_cabac_transform8x8(dec);
    }
    if (m.cbp != 0) {
        rc = qp_update(dec, "cabac_decode_mb : dqp exceeds range [-26,25]!\n");
        if (rc != 0) {
            return rc;
        }
    }
    store_qp(dec);
    // Unavailable neighbours count as blocks without coefficients for an inter macroblock.
    if (m.left == &invalid_intra_neighbor) {
        m.left = &invalid_inter_neighbor;
        for (int y = 0; y < 4; ++y) {
            m.count_cache[(y + 1) * 16 + 7] = 0;
        }
        for (int y = 0; y < 2; ++y) {
            m.count_cache[(y + 1) * 16 + 3] = 0;
            m.count_cache[(y + 4) * 16 + 3] = 0;
        }
    }
    if (m.top == &invalid_intra_neighbor) {
        m.top = &invalid_inter_neighbor;
        for (int x = 0; x < 4; ++x) {
            // The same for the row above: luma in row 0 from column 8, Cb in row 0 and Cr in row 3
            // from column 4.
            m.count_cache[8 + x] = 0;
        }
        for (int x = 0; x < 2; ++x) {
            m.count_cache[4 + x] = 0;
            m.count_cache[3 * 16 + 4 + x] = 0;
        }
    }
    cabac_residual(dec);
    save_counts(m);
    inter_mb_reconstruct(dec);
    return 0;
}

}  // namespace qor264d
