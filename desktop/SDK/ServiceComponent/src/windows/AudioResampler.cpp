// Polyphase FIR resampling of one 16-bit channel. Every kernel keeps its input history in a ring stored twice over
// (positions p and p + ring), so each output is one straight dot product over ring[p .. p + ring - 1], newest
// sample first. The ×2 interpolator has fixed coefficients; the other kernels' low-pass filters are designed once
// (Kaiser-windowed sinc, rounded to 16 bits with each phase summing to 32,768 / gain).
#include "AudioResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Indexed by SRC_SampleRate, so the order here must match the enum.
constexpr uint32_t kRates[7] = {8000, 16000, 22050, 32000, 44100, 48000, 96000};
// Close to 1 / 32,768; multiplied by a designed kernel's gain and row sum it comes to about 1, so
// a constant input keeps its level.
constexpr double kScale = 3.052e-05;
// 441 samples last 10 ms at 44,100 Hz and 20 ms at 22,050 Hz, which are exactly 480 and 960
// samples at 48,000 Hz.
constexpr int kFracCount = 441;
constexpr int kFracHistory = 6;
constexpr int kFracWork = kFracHistory + 2 * kFracCount;
constexpr int kFracPhases = 144;
constexpr int kFracTaps = 5;
constexpr int kFracOffset = 200;

// The ×2 interpolator's phase 0; phase 1 is 0 followed by phase 0 reversed.
constexpr int16_t kUp2Phase0[43] = {-33,  69,   -3,   14,    9,    -34,  71,   -116, 168,  -226, 284,
                                    -340, 386,  -417, 423,   -394, 314,  -159, -122, 665,  -2039, 13925,
                                    5638, -2709, 1813, -1321, 980, -718, 506,  -333, 193,  -83,  1,
                                    57,   -94,  112,  -117,  110,  -96,  81,   -53,  77,   5};

// What one conversion carries from call to call. Prepare zeroes it, so the first outputs are
// filtered against silence. Each history array has room for two copies of the longest ring, the
// 144 taps of ÷6; a longer kernel needs larger arrays.
struct SrcState {
    // Where the next input sample goes; it runs downward and wraps from 0 to ring - 1.
    int32_t pos;
    int32_t type;
    int16_t ring[2 * 144];   // the interpolators' history
    int16_t decim[2 * 144];  // the decimators' history
    int32_t fracInRate;      // the fractional path (0 when not taken)
    int32_t fracOutRate;
    // Distance between two outputs, counted in samples of the doubled signal, with 16 fractional
    // bits.
    int32_t fracStep;
    int32_t fracCount;
    int16_t work[kFracWork];  // six samples of history, then the block interpolated by 2
};
static_assert(sizeof(SrcState) <= SRC_STATE_SIZE, "the state must fit the caller's block");

// One kernel: L phases over a ring of `ring` input samples, one output kept out of every M phase results.
struct Kernel {
    int up;    // L: phases per input sample
    int down;  // M: inputs per output on the decimators (1 for the interpolators)
    int ring;
    // Undoes the row sum the table was designed with: the rows of up3 sum to 10,923, and 10,923 ×
    // 3 × kScale is about 1.
    double gain;
    const int16_t* coef;  // up × ring (interpolators, phase-major) or up × ring (decimators' phases)
};

struct Tables {
    int16_t up2[2 * 43];
    int16_t up3[3 * 44];  // also ×1.5 up
    int16_t up4[4 * 32];
    int16_t up6[6 * 24];
    int16_t down15[2 * 132];
    int16_t down2[86];
    int16_t down3[132];
    int16_t down4[128];
    int16_t down6[144];
    int32_t frac[kFracPhases / 2 + 1][kFracTaps];  // entries hold coefficient + 200 (the centre reaches 32,768)
};

// Sums the power series of the modified Bessel function I0 for the Kaiser window. The largest
// argument used here is beta = 7, where the last term is under a hundredth of the one before it,
// so 39 steps are ample.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A low-pass prototype of n taps (cut-off in cycles per sample), split into `phases` polyphase rows of n/phases
// taps (row j, tap k = prototype[k × phases + j]), each row scaled to sum to `rowSum`.
void Design(int16_t* out, int phases, int taps, double cutoff, double rowSum) {
    const int n = phases * taps;
    const double beta = 7.0;
    std::vector<double> h(n);
    for (int i = 0; i < n; ++i) {
        const double t = i - (n - 1) / 2.0;
        const double x = 2.0 * cutoff * t;
        // The lengths designed here are all even, so t is a half-integer; the test for 0 matters
        // only for an odd length, whose middle tap would divide 0 by 0.
        const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        // Runs from -1 to 1 across the taps. The max below keeps a rounding error at the ends from
        // putting a negative number under the root.
        const double r = 2.0 * i / (n - 1) - 1.0;
        h[i] = sinc * BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(beta);
    }
    for (int j = 0; j < phases; ++j) {
        // The rows of the raw prototype differ slightly in sum, which would make a constant input
        // ripple from phase to phase. Dividing each row by its own sum removes that.
        double sum = 0;
        for (int k = 0; k < taps; ++k) sum += h[k * phases + j];
        int total = 0, peak = 0;
        for (int k = 0; k < taps; ++k) {
            const int v = static_cast<int>(std::lround(h[k * phases + j] * rowSum / sum));
            out[j * taps + k] = static_cast<int16_t>(v);
            total += v;
            // The row's largest tap takes the rounding remainder below, where the relative change
            // is smallest.
            if (std::abs(v) > std::abs(out[j * taps + peak])) peak = k;
        }
        // Rounding must not change the row's gain.
        out[j * taps + peak] = static_cast<int16_t>(out[j * taps + peak] + static_cast<int>(std::lround(rowSum)) - total);
    }
}

// The first caller fills the tables while others wait in call_once. From then on they are only
// read, so instances on different threads can share them without a lock.
const Tables& GetTables() {
    static Tables t;
    static std::once_flag once;
    std::call_once(once, [] {
        // The listed coefficients run oldest sample first: applied newest first, phase 0 would lie half a sample
        // after phase 1 and every pair of outputs would come out of time order.
        for (int k = 0; k < 43; ++k) {
            t.up2[k] = kUp2Phase0[42 - k];
            // Phase 1 leaves out entry 0 of the list and has a 0 at its oldest tap instead.
            t.up2[43 + k] = k == 42 ? 0 : kUp2Phase0[1 + k];
        }
        Design(t.up3, 3, 44, 0.45 / 3, 32768.0 / 3);
        Design(t.up4, 4, 32, 0.45 / 4, 32768.0 / 3);
        Design(t.up6, 6, 24, 0.45 / 6, 32768.0 / 4);
        Design(t.down15, 2, 132, 0.45 / 3, 32768.0);
        Design(t.down2, 1, 86, 0.45 / 2, 32768.0);
        Design(t.down3, 1, 132, 0.45 / 3, 32768.0);
        Design(t.down4, 1, 128, 0.45 / 4, 32768.0);
        Design(t.down6, 1, 144, 0.45 / 6, 32768.0);
        // Five-tap Lagrange interpolation at centre + g, g = phase / 144, for the phases up to the middle; the
        // upper half is the mirror image.
        for (int ph = 0; ph <= kFracPhases / 2; ++ph) {
            const double g = static_cast<double>(ph) / kFracPhases;
            int total = 0;
            for (int k = -2; k <= 2; ++k) {
                double w = 1.0;
                for (int j = -2; j <= 2; ++j) {
                    if (j != k) w *= (g - j) / static_cast<double>(k - j);
                }
                const int v = static_cast<int>(std::lround(w * 32768.0));
                // The offset added here is subtracted again at both places in RunFractional that
                // read the table; change all three together.
                t.frac[ph][k + 2] = v + kFracOffset;
                total += v;
            }
            // The centre tap takes the rounding remainder, so each row sums to exactly 32,768.
            // Phase 0 becomes 0, 0, 32,768, 0, 0, which is why the entries are wider than 16 bits.
            t.frac[ph][2] += 32768 - total;
        }
    });
    return t;
}

// A filter can overshoot a full-scale input, and converting such a value straight to 16 bits would
// not give a usable sample.
int16_t Clamp(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(v);  // truncates toward zero
}

// A product of two 16-bit values is at most 2^30, so it fits an int before it becomes a float.
inline float Dot(const int16_t* x, const int16_t* h, int n) {
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) sum += static_cast<float>(x[k] * h[k]);
    return sum;
}

bool IsFractional(uint32_t in, uint32_t out) {
    return out == SRC_RATE_48000 && (in == SRC_RATE_44100 || in == SRC_RATE_22050);
}

// The rate quotients that have a kernel. 5 (44,100 and 8,000 Hz) and 12 (96,000 and 8,000 Hz) have
// none, and 0 marks a state whose preparation was refused.
bool KnownType(int32_t type) { return type == 1 || type == 2 || type == 3 || type == 4 || type == 6; }

// The default branches stand for type 6, so callers check KnownType first or pass a fixed known
// type.
Kernel KernelFor(int32_t type, bool up) {
    const Tables& t = GetTables();
    if (up) {
        switch (type) {
            case 1: return {3, 2, 44, 3.0, t.up3};
            case 2: return {2, 1, 43, 2.0, t.up2};
            case 3: return {3, 1, 44, 3.0, t.up3};
            case 4: return {4, 1, 32, 3.0, t.up4};
            default: return {6, 1, 24, 4.0, t.up6};
        }
    }
    switch (type) {
        case 1: return {2, 3, 132, 1.0, t.down15};
        case 2: return {1, 2, 86, 1.0, t.down2};
        case 3: return {1, 3, 132, 1.0, t.down3};
        case 4: return {1, 4, 128, 1.0, t.down4};
        default: return {1, 6, 144, 1.0, t.down6};
    }
}

// Readies a state for a pair of rates and drops its history, so the next block does not join the
// one before. Creation, reset, a caller's new block and a change of rates in Convert all come
// through here.
uint32_t Prepare(SrcState* s, uint32_t in, uint32_t out) {
    if (in > SRC_RATE_96000) return SRC_ERR_RATE;
    if (out > SRC_RATE_96000) return SRC_ERR_SAME_RATE;
    if (in == out) return SRC_ERR_SAME_RATE;
    const uint32_t hi = std::max(kRates[in], kRates[out]);
    const uint32_t lo = std::min(kRates[in], kRates[out]);
    // The whole-number quotient picks the kernel: 48,000 / 16,000 gives 3, while 48,000 / 32,000
    // gives 1, the code of the 1.5 ratio.
    int32_t type = static_cast<int32_t>(hi / lo);
    // Cleared before the pair is judged, so a refused pair leaves type 0 behind and Convert can
    // recognise it later.
    std::memset(s, 0, sizeof(SrcState));
    if (IsFractional(in, out)) {
        type = 2;
        s->fracInRate = static_cast<int32_t>(kRates[in]);
        s->fracOutRate = 48000;
        s->fracCount = kFracCount;
        // The first estimate is rounded down and the loop raises it to the first step that is not
        // too short. For 44,100 Hz it goes from 120,420 to 120,423, and 480 steps then just pass
        // the end of the 882 doubled samples. With 120,422 a 481st output would appear.
        int64_t step = 4 * ((static_cast<int64_t>(kRates[in]) * 32768) / 48000);
        while (48000 * step / 65536 < 2 * static_cast<int64_t>(kRates[in])) ++step;
        s->fracStep = static_cast<int32_t>(step);
    } else if (!KnownType(type)) {
        return SRC_ERR_NO_FILTER;
    }
    s->type = type;
    // Starting at the top lets the first ring of samples be written downward without a wrap.
    s->pos = KernelFor(type, out > in).ring - 1;
    return SRC_OK;
}

// The interpolators: every input sample gives `up` phase results; ×1.5 keeps every second, beginning with the
// second.
int32_t RunUp(SrcState* s, const Kernel& k, const int16_t* in, int32_t n, int16_t* out) {
    const double scale = k.gain * kScale;
    int32_t produced = 0;
    // Counts phase results over the whole block. At ×1.5, two inputs give results 0 to 5, of which
    // 1, 3 and 5 are kept: three outputs.
    int64_t result = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int p = s->pos;
        s->ring[p] = in[i];
        s->ring[p + k.ring] = in[i];
        for (int j = 0; j < k.up; ++j, ++result) {
            if (k.down == 2 && (result & 1) == 0) continue;
            out[produced++] = Clamp(Dot(&s->ring[p], k.coef + j * k.ring, k.ring) * scale);
        }
        // Moving down puts the next sample in front of the older ones, so the window stays newest
        // first without shifting any data.
        s->pos = p == 0 ? k.ring - 1 : p - 1;
    }
    return produced;
}

// The decimators: one output for every `down` inputs; ÷1.5 gives two (phases 0 and 1) for every three.
int32_t RunDown(SrcState* s, const Kernel& k, const int16_t* in, int32_t n, int16_t* out) {
    const double scale = k.gain * kScale;
    int32_t produced = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int p = s->pos;
        s->decim[p] = in[i];
        s->decim[p + k.ring] = in[i];
        // The grouping starts afresh with each call, which works because Convert lets only whole
        // groups through.
        const int32_t inGroup = i % k.down;
        if (k.up == 1) {
            if (inGroup == k.down - 1) out[produced++] = Clamp(Dot(&s->decim[p], k.coef, k.ring) * scale);
        } else if (inGroup < 2) {
            // At ÷1.5 the outputs of a group lie at input times 0 and 1.5: phase 0 on the first
            // sample and phase 1 on the second. The third sample only enters the history.
            out[produced++] = Clamp(Dot(&s->decim[p], k.coef + inGroup * k.ring, k.ring) * scale);
        }
        s->pos = p == 0 ? k.ring - 1 : p - 1;
    }
    return produced;
}

// Doubles the block with the ×2 kernel, then walks the 882 results in steps of fracStep and
// interpolates each output from five neighbours. The walk starts at 0 in each call, so the step's
// rounding does not add up over blocks.
int32_t RunFractional(SrcState* s, const int16_t* in, int16_t* out) {
    const Tables& t = GetTables();
    const Kernel up2 = KernelFor(2, true);
    RunUp(s, up2, in, kFracCount, s->work + kFracHistory);
    const int64_t end = static_cast<int64_t>(2 * kFracCount) << 16;
    int32_t produced = 0;
    for (int64_t b = 0; b < end; b += s->fracStep) {
        // Three samples of delay keep every tap inside the history and the new block.
        const int c = static_cast<int>(b >> 16) + 3;
        // The fraction becomes one of 144 phases. For the second output at 44,100 Hz, b = 120,423:
        // the whole part 1 gives c = 4, and the remainder 54,887 gives phase 120.
        const int ph = static_cast<int>(((b & 0xFFFF) * kFracPhases) >> 16);
        int32_t sum = 0;
        if (ph <= kFracPhases / 2) {
            for (int k = 0; k < kFracTaps; ++k) sum += s->work[c - 2 + k] * (t.frac[ph][k] - kFracOffset);
        } else {
            const int32_t* row = t.frac[kFracPhases - ph];
            // Past the middle the next sample is nearer, so the window moves up by one and the
            // mirrored row is read backwards: phase 120 uses row 24. At the last c, 884, it
            // reaches index 887, the end of work.
            for (int k = 0; k < kFracTaps; ++k) sum += s->work[c - 1 + k] * (row[kFracTaps - 1 - k] - kFracOffset);
        }
        // Adding half of 32,768 before the shift rounds to the nearest value. The clamp is needed
        // because the negative weights can overshoot full scale.
        const int32_t v = (sum + 16384) >> 15;
        out[produced++] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
    // The last six doubled samples become the history in front of the next block; without them its
    // first outputs would have no neighbours to the left.
    std::memmove(s->work, s->work + 2 * kFracCount, kFracHistory * sizeof(int16_t));
    return produced;
}

}  // namespace

// The instance behind SRC_Handle. Its memory is record 0; in memory mode 0 the state is record 1
// and is freed with it, in mode 1 the state belongs to the caller.
struct SRC_Obj {
    const SRC_Fxns* fxns;
    uint32_t inRate;
    uint32_t outRate;
    uint32_t memMode;
    uint32_t stateSize;
    SrcState* state;     // the internal state
    SrcState* external;  // set by control command 2 until the next process call ends
    SrcState* active;
    uint32_t magic;
};

namespace {

void Activate(SRC_Handle h) { h->active = h->external != nullptr ? h->external : h->state; }

// Also forgets the caller's block, so it serves one conversion and the internal state, with its
// own history, takes over again.
void Deactivate(SRC_Handle h) {
    h->active = h->state;
    h->external = nullptr;
}

// Status codes have the top bit set, so they turn negative as int32_t and cannot be mistaken for a
// count of records.
int32_t Alloc(const SRC_Params* params, SRC_MemRec* recs) {
    if (params == nullptr || recs == nullptr) return static_cast<int32_t>(SRC_ERR_NULL_PTR);
    recs[0] = {static_cast<uint32_t>(sizeof(SRC_Obj)), 8, 17, 1, nullptr};
    if (params->memMode == 0) {
        recs[1] = {SRC_STATE_REC_SIZE, 8, 17, 1, nullptr};
        return 2;
    }
    if (params->memMode != 1) return static_cast<int32_t>(SRC_ERR_MEM_MODE);
    if (params->stateAddr == nullptr) return static_cast<int32_t>(SRC_ERR_NULL_PTR);
    if (params->stateSize != SRC_STATE_SIZE) return static_cast<int32_t>(SRC_ERR_STATE_SIZE);
    if (reinterpret_cast<uintptr_t>(params->stateAddr) % 8 != 0) return static_cast<int32_t>(SRC_ERR_ALIGN);
    // Passed on although only one record is counted: SRC_Create allocates record 0 alone, and
    // InitObj takes the caller's address from here.
    recs[1] = {SRC_STATE_SIZE, 8, 17, 1, params->stateAddr};
    return 1;
}

uint32_t InitObj(SRC_Handle h, const SRC_MemRec* recs, const SRC_Params* params) {
    if (h == nullptr || recs == nullptr || params == nullptr) return SRC_ERR_NULL_PTR;
    // The mode and state address are stored before Prepare can refuse the rates, because FreeQuery
    // needs them to clean up a failed creation.
    h->memMode = params->memMode;
    h->inRate = params->inRate;
    h->outRate = params->outRate;
    h->stateSize = params->memMode == 1 ? params->stateSize : SRC_STATE_REC_SIZE;
    h->state = static_cast<SrcState*>(recs[1].base);
    h->external = nullptr;
    h->active = h->state;
    h->magic = SRC_OBJ_MAGIC;
    return Prepare(h->state, h->inRate, h->outRate);
}

uint32_t CheckBlock(void* addr, uint32_t size) {
    if (addr == nullptr) return SRC_ERR_NULL_PTR;
    if (size != SRC_STATE_SIZE) return SRC_ERR_STATE_SIZE;
    if (reinterpret_cast<uintptr_t>(addr) % 8 != 0) return SRC_ERR_ALIGN;
    return SRC_OK;
}

uint32_t Control(SRC_Handle h, uint32_t command, SRC_Status* st) {
    if (h == nullptr || st == nullptr) return SRC_ERR_NULL_PTR;
    if (h->magic != SRC_OBJ_MAGIC) return SRC_ERR_MAGIC;
    switch (command) {
        case SRC_CMD_GET_PARAMS:
            st->memMode = h->memMode;
            st->inRate = h->inRate;
            st->outRate = h->outRate;
            return SRC_OK;
        case SRC_CMD_GET_STATE:
            st->stateAddr = h->state;
            st->stateSize = h->stateSize;
            return SRC_OK;
        case SRC_CMD_SET_STATE: {
            const uint32_t rc = CheckBlock(st->stateAddr, st->stateSize);
            if (rc != SRC_OK) return rc;
            auto* ext = static_cast<SrcState*>(st->stateAddr);
            // Prepare wipes the block, so any history a caller left in it is lost. The block is
            // attached only once this has succeeded.
            const uint32_t prepared = Prepare(ext, h->inRate, h->outRate);
            if (prepared != SRC_OK) return prepared;
            h->external = ext;
            return SRC_OK;
        }
        case SRC_CMD_RESET: return Prepare(h->state, h->inRate, h->outRate);
        default: return SRC_ERR_COMMAND;
    }
}

// Copies the addresses out of the instance, so the caller can release the memory without reading
// the instance again. In mode 1 the state is left to its owner.
int32_t FreeQuery(SRC_Handle h, SRC_MemRec* recs) {
    if (h == nullptr || recs == nullptr) return static_cast<int32_t>(SRC_ERR_NULL_PTR);
    recs[0] = {static_cast<uint32_t>(sizeof(SRC_Obj)), 8, 17, 1, h};
    if (h->memMode == 0) {
        recs[1] = {SRC_STATE_REC_SIZE, 8, 17, 1, h->state};
        return 2;
    }
    if (h->memMode == 1) return 1;
    return static_cast<int32_t>(SRC_ERR_MEM_MODE);
}

int32_t NumAlloc() { return 2; }

uint32_t Convert(SRC_Handle h, const int16_t* in, int32_t n, uint32_t inRate, int16_t* out, int32_t* outCount,
                 uint32_t outRate) {
    if (inRate == outRate) return SRC_ERR_SAME_RATE;
    SrcState* s = h->active;
    // The rates of the call win over those given at creation. A change prepares the state anew; if
    // that fails, the new rates stay stored, and a repeated call meets type 0 below and gets
    // SRC_ERR_RATE.
    if (inRate != h->inRate || outRate != h->outRate) {
        h->inRate = inRate;
        h->outRate = outRate;
        if (Prepare(s, inRate, outRate) != SRC_OK) return SRC_ERR_NO_FILTER;
    }
    if (!KnownType(s->type)) return SRC_ERR_RATE;
    if (IsFractional(inRate, outRate)) {
        if (n != kFracCount) return SRC_ERR_COUNT;
        *outCount = RunFractional(s, in, out);
        return SRC_OK;
    }
    const Kernel k = KernelFor(s->type, outRate > inRate);
    // A decimator needs whole groups: from 48,000 to 16,000 Hz, 480 samples give 160, and 481 are
    // refused.
    if (outRate < inRate && n % k.down != 0) return SRC_ERR_COUNT;
    *outCount = outRate > inRate ? RunUp(s, k, in, n, out) : RunDown(s, k, in, n, out);
    return SRC_OK;
}

uint32_t Process(SRC_Handle h, const int16_t* in, int32_t n, uint32_t inRate, int16_t* out, int32_t* outCount,
                 uint32_t outRate) {
    // Set before any check, so a refused call reports no output. The checks up to activate also
    // leave a caller's block attached for the next call.
    if (outCount != nullptr) *outCount = 0;
    if (h == nullptr || in == nullptr || out == nullptr || outCount == nullptr) return SRC_ERR_NULL_PTR;
    if (h->magic != SRC_OBJ_MAGIC) return SRC_ERR_MAGIC;
    if (n < 1) return SRC_ERR_COUNT;
    if (inRate > SRC_RATE_96000 || outRate > SRC_RATE_96000) return SRC_ERR_RATE;
    h->fxns->activate(h);
    const uint32_t rc = Convert(h, in, n, inRate, out, outCount, outRate);
    h->fxns->deactivate(h);
    return rc;
}

const char kImplementationId[] = "velkaro resampler";

}  // namespace

const SRC_Fxns SRC_FXNS = {kImplementationId, Activate, Alloc,   Control, Deactivate,    FreeQuery,
                           InitObj,           nullptr,  NumAlloc, Process, SRC_FXNS_MAGIC};

SRC_Handle SRC_Create(const SRC_Fxns* fxns, const SRC_Params* params, uint32_t* status) {
    if (status == nullptr) return nullptr;
    if (fxns == nullptr || params == nullptr) {
        *status = SRC_ERR_NULL_PTR;
        return nullptr;
    }
    if (fxns->magic != SRC_FXNS_MAGIC) {
        *status = SRC_ERR_MAGIC;
        return nullptr;
    }
    if (params->inRate > SRC_RATE_96000 || params->outRate > SRC_RATE_96000) {
        *status = SRC_ERR_RATE;
        return nullptr;
    }
    if (params->inRate == params->outRate) {
        *status = SRC_ERR_SAME_RATE;
        return nullptr;
    }
    const int32_t want = fxns->numAlloc != nullptr ? fxns->numAlloc() : 4;
    // At least two records even if the table asks for fewer, since Alloc and FreeQuery can write
    // the second one.
    auto* recs = static_cast<SRC_MemRec*>(std::calloc(static_cast<size_t>(std::max(want, 2)), sizeof(SRC_MemRec)));
    if (recs == nullptr) {
        *status = SRC_ERR_ALLOC;
        return nullptr;
    }
    const int32_t count = fxns->alloc(params, recs);
    if (count <= 0) {
        *status = static_cast<uint32_t>(count);
        std::free(recs);
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        // aligned_alloc wants a multiple of the alignment, so the size is rounded up to 8: 3,764
        // would become 3,768.
        const size_t size = (recs[i].size + 7u) & ~size_t{7};
        recs[i].base = std::aligned_alloc(8, size);
        if (recs[i].base == nullptr) {
            for (int32_t j = 0; j < i; ++j) std::free(recs[j].base);
            std::free(recs);
            *status = SRC_ERR_ALLOC;
            return nullptr;
        }
        std::memset(recs[i].base, 0, size);
    }
    auto* obj = static_cast<SRC_Obj*>(recs[0].base);
    // InitObj does not set the table, yet SRC_Process, SRC_Control and SRC_Delete all reach their
    // functions through it.
    obj->fxns = fxns;
    const uint32_t rc = fxns->initObj(obj, recs, params);
    if (rc != SRC_OK) {
        // The query overwrites recs with what is to be released; the loop then runs backwards so
        // that the instance goes last.
        const int32_t n = fxns->free(obj, recs);
        for (int32_t i = n - 1; i >= 0; --i) std::free(recs[i].base);
        std::free(recs);
        *status = rc;
        return nullptr;
    }
    // Only the list goes; InitObj has already copied the state's address into the instance.
    std::free(recs);
    *status = SRC_OK;
    return obj;
}

// The size of out is not passed in, so the caller must provide room for the number of samples
// SRC_OutputCount gives.
uint32_t SRC_Process(SRC_Handle handle, const int16_t* in, int32_t inCount, uint32_t inRate, int16_t* out,
                     int32_t* outCount, uint32_t outRate) {
    if (handle == nullptr) {
        if (outCount != nullptr) *outCount = 0;
        return SRC_ERR_NULL_PTR;
    }
    return handle->fxns->process(handle, in, inCount, inRate, out, outCount, outRate);
}

uint32_t SRC_Control(SRC_Handle handle, uint32_t command, SRC_Status* status) {
    if (handle == nullptr) return SRC_ERR_NULL_PTR;
    return handle->fxns->control(handle, command, status);
}

void SRC_Delete(SRC_Handle handle) {
    if (handle == nullptr) return;
    SRC_MemRec recs[2] = {};
    const int32_t n = handle->fxns->free(handle, recs);
    // Record 0 is the instance itself: freed last.
    for (int32_t i = std::min(n, 2) - 1; i >= 0; --i) std::free(recs[i].base);
}

// Applies the same rules as Convert without an instance, so its answers must change together with
// the kernels: 441 samples at 44,100 Hz give 480 at 48,000 Hz, and 440 give -1.
int32_t SRC_OutputCount(uint32_t inRate, uint32_t outRate, int32_t n) {
    if (inRate > SRC_RATE_96000 || outRate > SRC_RATE_96000 || inRate == outRate || n < 1) return -1;
    if (IsFractional(inRate, outRate)) return n == kFracCount ? (inRate == SRC_RATE_44100 ? 480 : 960) : -1;
    const uint32_t hi = std::max(kRates[inRate], kRates[outRate]);
    const uint32_t lo = std::min(kRates[inRate], kRates[outRate]);
    const int32_t type = static_cast<int32_t>(hi / lo);
    if (!KnownType(type)) return -1;
    const Kernel k = KernelFor(type, outRate > inRate);
    // 320 samples from 32,000 to 48,000 Hz give 480; an odd count rounds down, as RunUp keeps only
    // the odd-numbered results.
    if (outRate > inRate) return k.down == 2 ? 3 * n / 2 : n * k.up;
    if (n % k.down != 0) return -1;
    // The division leaves no remainder after the check above: 480 samples from 48,000 to 32,000 Hz
    // give 480 / 3 × 2 = 320.
    return n / k.down * k.up;
}
