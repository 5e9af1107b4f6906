// The x86 kernels against the portable ones: every slot a binding changes gives the portable kernel's samples
// (and coefficient blocks) on random and extreme inputs, with the inputs in buffers of exactly the readable size
// placed against inaccessible pages, so a read or write outside the block faults. The bindings follow the flag
// bits, with each bit masked off in turn.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "../../../Common/test/kernel_test_util.h"
#include "Qor264D_x86.h"
#include "testkit/fake_cpu.h"

using namespace qor264_test;

namespace {

void* slot(const Qor264D_kernel_table& t, int n) { return reinterpret_cast<void* const*>(&t)[n]; }

// A buffer of exactly size bytes placed directly after (at_end = false) or before (at_end = true) an
// inaccessible page.
class Guarded {
public:
    Guarded(size_t size, bool at_end) : size_(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t data_pages = (size + page - 1) / page;
        map_len_ = (data_pages + 2) * page;
        map_ =
            static_cast<uint8_t*>(mmap(nullptr, map_len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (map_ == MAP_FAILED) abort();
        mprotect(map_, page, PROT_NONE);
        mprotect(map_ + (data_pages + 1) * page, page, PROT_NONE);
        data_ = at_end ? map_ + (data_pages + 1) * page - size : map_ + page;
    }
    ~Guarded() { munmap(map_, map_len_); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    size_t map_len_;
    uint8_t* map_;
    uint8_t* data_;
};

// Sample content: random, 0/255 extremes, flat, and smooth content with a step (which makes the deblocking
// filters and the plane predictors work on most lines).
void fill(uint8_t* p, size_t n, int kind, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    const int base = byte(rng), step = std::uniform_int_distribution<int>(-40, 40)(rng);
    const int noise = std::uniform_int_distribution<int>(0, 6)(rng);
    for (size_t i = 0; i < n; ++i) {
        int v;
        switch (kind % 5) {
            case 0:
                v = byte(rng);
                break;
            case 1:
                v = byte(rng) & 1 ? 255 : 0;
                break;
            case 2:
                v = base;
                break;
            case 3:
                v = base + (i & 4 ? step : 0) + std::uniform_int_distribution<int>(-noise, noise)(rng);
                break;
            default:
                v = static_cast<int>(i * 7 + base) % 256;
                break;
        }
        p[i] = static_cast<uint8_t>(Clip1(v));
    }
}

size_t plane_size(int width, int rows, int stride) { return static_cast<size_t>((rows - 1) * stride + width); }

// Runs ref and var on identical copies of a plane (and of extra state) and reports a difference.
struct Pair {
    Pair(size_t size, bool at_end) : a(size, at_end), b(size, at_end) {}
    void fill_both(int kind, std::mt19937& rng) {
        fill(a.data(), a.size(), kind, rng);
        memcpy(b.data(), a.data(), a.size());
    }
    bool same() const { return memcmp(a.data(), b.data(), a.size()) == 0; }
    Guarded a, b;
};

constexpr int kLumaSize[3] = {16, 8, 4};

// One random case of a slot; returns false (with a message) when the variant differs from the portable kernel.
bool check_case(const Qor264D_kernel_table& ref, const Qor264D_kernel_table& var, int n, int iter, std::mt19937& rng,
                std::string& why) {
    const bool at_end = iter & 1;
    const int kind = iter / 2;
    const int extra =
        std::uniform_int_distribution<int>(0, 1)(rng) ? 0 : std::uniform_int_distribution<int>(1, 40)(rng);
    std::uniform_int_distribution<int> byte(0, 255);
    char text[160];
    if (n < 48) {
        const int N = kLumaSize[n / 16];
        const int stride = N + 5 + extra;
        Guarded src(plane_size(N + 5, N + 5, stride), at_end);
        fill(src.data(), src.size(), kind, rng);
        Pair dst(plane_size(N, N, stride), !at_end);
        dst.fill_both(0, rng);
        const uint8_t* g = src.data() + 2 * stride + 2;
        ref.qpel[n](dst.a.data(), g, stride);
        var.qpel[n](dst.b.data(), g, stride);
        snprintf(text, sizeof text, "size %d mc%d%d stride %d pattern %d", N, n % 4, (n % 16) / 4, stride, kind % 5);
        why = text;
        return dst.same();
    }
    if (n >= 64 && n <= 66) {
        const int W = 8 >> (n - 64);
        static const int kRows[] = {1, 2, 4, 8, 16};
        const int rows = kRows[std::uniform_int_distribution<int>(0, 4)(rng)];
        const int xf = iter % 8, yf = (iter / 8) % 8;
        const int stride = W + 1 + extra;
        Guarded src(plane_size(W + 1, rows + 1, stride), at_end);
        fill(src.data(), src.size(), kind / 32, rng);
        Pair dst(plane_size(W, rows, stride), !at_end);
        dst.fill_both(0, rng);
        ref.chroma_mc[n - 64](dst.a.data(), src.data(), stride, rows, xf, yf);
        var.chroma_mc[n - 64](dst.b.data(), src.data(), stride, rows, xf, yf);
        snprintf(text, sizeof text, "chroma %d wide rows %d frac %d,%d stride %d", W, rows, xf, yf, stride);
        why = text;
        return dst.same();
    }
    if (n >= 67 && n <= 74) {
        // Geometry of the readable block: lines along the edge, samples across it, and q0's offset.
        const bool luma = n == 67 || n == 69 || n == 71 || n == 73;
        const bool strong = n >= 71;
        const bool vertical_edge = n == 67 || n == 68 || n == 73 || n == 74;
        const int lines = luma ? 16 : 8;
        const int across = luma ? (strong ? 8 : 6) : 4;
        const int width = vertical_edge ? across : lines, rows = vertical_edge ? lines : across;
        const int stride = width + extra;
        Pair pix(plane_size(width, rows, stride), at_end);
        pix.fill_both(kind, rng);
        uint8_t* qa = pix.a.data() + (vertical_edge ? across / 2 : across / 2 * stride);
        uint8_t* qb = pix.b.data() + (vertical_edge ? across / 2 : across / 2 * stride);
        static const int kEdge[] = {0, 1, 255, 256, -1};
        int alpha = byte(rng), beta = std::uniform_int_distribution<int>(0, 25)(rng);
        if (iter % 7 == 0) alpha = kEdge[(iter / 7) % 5];
        if (iter % 11 == 0) beta = kEdge[(iter / 11) % 5];
        if (iter % 13 == 0) beta = byte(rng);
        int8_t tc[4];
        for (auto& t : tc) {
            const int r = std::uniform_int_distribution<int>(0, 9)(rng);
            t = static_cast<int8_t>(r == 0   ? -1
                                    : r == 1 ? 0
                                    : r == 2 ? std::uniform_int_distribution<int>(-128, 127)(rng)
                                             : std::uniform_int_distribution<int>(0, 26)(rng));
        }
        using Normal = Qor264D_loop_filter_fn;
        using Strong = Qor264D_loop_filter_strong_fn;
        const Normal normal_ref[4] = {ref.luma_v_edge, ref.chroma_v_edge, ref.luma_h_edge, ref.chroma_h_edge};
        const Normal normal_var[4] = {var.luma_v_edge, var.chroma_v_edge, var.luma_h_edge, var.chroma_h_edge};
        const Strong strong_ref[4] = {ref.luma_h_edge_strong, ref.chroma_h_edge_strong, ref.luma_v_edge_strong,
                                      ref.chroma_v_edge_strong};
        const Strong strong_var[4] = {var.luma_h_edge_strong, var.chroma_h_edge_strong, var.luma_v_edge_strong,
                                      var.chroma_v_edge_strong};
        if (strong) {
            strong_ref[n - 71](qa, stride, alpha, beta);
            strong_var[n - 71](qb, stride, alpha, beta);
        } else {
            normal_ref[n - 67](qa, stride, alpha, beta, tc);
            normal_var[n - 67](qb, stride, alpha, beta, tc);
        }
        snprintf(text, sizeof text, "deblock slot %d alpha %d beta %d tc %d %d %d %d stride %d pattern %d", n, alpha,
                 beta, tc[0], tc[1], tc[2], tc[3], stride, kind % 5);
        why = text;
        return pix.same();
    }
    if (n == 75 || n == 76) {
        const int N = n == 75 ? 4 : 8;
        const int stride = N + extra;
        Pair pix(plane_size(N, N, stride), at_end);
        pix.fill_both(kind, rng);
        Pair coef(static_cast<size_t>(N * N * 2), !at_end);
        int16_t* ca = reinterpret_cast<int16_t*>(coef.a.data());
        int16_t* cb = reinterpret_cast<int16_t*>(coef.b.data());
        const int range = (kind % 4) == 0 ? 300 : ((kind % 4) == 1 ? 4000 : 32768);
        for (int i = 0; i < N * N; ++i) {
            int v = std::uniform_int_distribution<int>(-range, range - 1)(rng);
            if (kind % 4 == 3) v = byte(rng) & 1 ? -32768 : (byte(rng) & 1 ? 32767 : 0);
            if (kind % 6 == 5 && i > 3) v = 0;
            ca[i] = cb[i] = static_cast<int16_t>(v);
        }
        (n == 75 ? ref.idct4x4_add : ref.idct8x8_add)(pix.a.data(), ca, stride);
        (n == 75 ? var.idct4x4_add : var.idct8x8_add)(pix.b.data(), cb, stride);
        snprintf(text, sizeof text, "idct %dx%d range %d stride %d", N, N, range, stride);
        why = text;
        return pix.same() && coef.same();
    }
    if (n >= 79 && n <= 86) {
        const int stride = 17 + extra;
        Pair pix(plane_size(17, 17, stride), at_end);
        pix.fill_both(kind, rng);
        // Slot 81 (the DC-mode slot, never called) holds the 128 kernel in the portable table and the
        // both-neighbours kernel once bound; its variant is compared with that kernel.
        ref.pred16x16[n == 81 ? 6 : n - 79](pix.a.data() + stride + 1, stride);
        var.pred16x16[n - 79](pix.b.data() + stride + 1, stride);
        snprintf(text, sizeof text, "16x16 slot %d stride %d pattern %d", n, stride, kind % 5);
        why = text;
        return pix.same();
    }
    if (n >= 87 && n <= 99) {
        // The block at (1, 1) of a 17 x 9 plane: the corner, 16 samples above, 8 to the left.
        const int stride = 17 + extra;
        Pair pix(plane_size(17, 9, stride), at_end);
        pix.fill_both(kind, rng);
        const int tl = byte(rng) & 1, tr = byte(rng) & 1;
        ref.pred8x8l[n - 87](pix.a.data() + stride + 1, tl, tr, stride);
        var.pred8x8l[n - 87](pix.b.data() + stride + 1, tl, tr, stride);
        snprintf(text, sizeof text, "8x8 slot %d topleft %d topright %d stride %d pattern %d", n, tl, tr, stride,
                 kind % 5);
        why = text;
        return pix.same();
    }
    if (n >= 100 && n <= 108) {
        // The block at (1, 1) of a 9 x 5 plane; the flags are the DC neighbours or the top-right availability.
        const int stride = 9 + extra;
        Pair pix(plane_size(9, 5, stride), at_end);
        pix.fill_both(kind, rng);
        const int flags = byte(rng) & 3;
        ref.pred4x4[n - 100](pix.a.data() + stride + 1, stride, flags);
        var.pred4x4[n - 100](pix.b.data() + stride + 1, stride, flags);
        snprintf(text, sizeof text, "4x4 slot %d flags %d stride %d pattern %d", n, flags, stride, kind % 5);
        why = text;
        return pix.same();
    }
    if (n >= 109 && n <= 116) {
        const int stride = 9 + extra;
        Pair cb(plane_size(9, 9, stride), at_end), cr(plane_size(9, 9, stride), !at_end);
        cb.fill_both(kind, rng);
        cr.fill_both(kind + 1, rng);
        ref.pred_chroma[n - 109](cb.a.data() + stride + 1, cr.a.data() + stride + 1, stride);
        var.pred_chroma[n - 109](cb.b.data() + stride + 1, cr.b.data() + stride + 1, stride);
        snprintf(text, sizeof text, "chroma intra slot %d stride %d pattern %d", n, stride, kind % 5);
        why = text;
        return cb.same() && cr.same();
    }
    why = "slot " + std::to_string(n) + " has no test";
    return false;
}

// Checks every slot in which var differs from ref; the cases of one kernel are run once per test.
// Checks each kernel var binds in place of ref's (and not checked yet) on random cases; with parts > 1, only the
// slots n with n % parts == part. Each slot's cases come from a generator of its own, whatever else is checked.
void check_changed_slots(const Qor264D_kernel_table& ref, const Qor264D_kernel_table& var, int cases,
                         std::set<void*>& verified, int part = 0, int parts = 1) {
    for (int n = 0; n < QOR264D_KERNEL_SLOTS; ++n) {
        if (n % parts != part || slot(ref, n) == slot(var, n) || verified.count(slot(var, n))) continue;
        verified.insert(slot(var, n));
        std::mt19937 rng(64 + n);
        int failures = 0;
        for (int iter = 0; iter < cases && failures < 3; ++iter) {
            std::string why;
            if (!check_case(ref, var, n, iter, rng, why)) {
                ADD_FAILURE() << "slot " << n << ": " << why;
                ++failures;
            }
        }
    }
}

Qor264D_kernel_table bound(uint32_t flags) {
    Qor264D_kernel_table t = portable_table().table;
    Qor264D_InitDeblockFxn(&t, flags);
    Qor264D_InitMcFxn(&t, flags);
    Qor264D_InitIdctFxn(&t, flags);
    Qor264D_InitPredictFxn(&t, flags);
    return t;
}

std::set<int> changed(const Qor264D_kernel_table& t) {
    const Qor264D_kernel_table ref = portable_table().table;
    std::set<int> out;
    for (int n = 0; n < QOR264D_KERNEL_SLOTS; ++n) {
        if (slot(ref, n) != slot(t, n)) out.insert(n);
    }
    return out;
}

// The slots the SSE2, the SSSE3 and the AVX2 bindings change.
std::set<int> sse2_slots() {
    std::set<int> s;
    for (int n = 0; n < 48; ++n) s.insert(n);
    for (int n : {64, 65, 66, 67, 68, 69, 70, 71,  72,  73,  74,  75,  76,  79,  80,  81,  82,  85,  87,  88, 90,
                  91, 92, 93, 94, 95, 98, 99, 100, 102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 113, 115}) {
        s.insert(n);
    }
    return s;
}
std::set<int> ssse3_slots() {
    std::set<int> s = {64, 65, 66};
    for (int n = 1; n < 32; ++n) {
        if (n != 16) s.insert(n);
    }
    return s;
}

std::set<int> avx2_slots() {
    std::set<int> s = {20, 21, 24, 26, 28, 31, 67, 69, 71, 73, 75, 76, 82, 112};
    for (int n = 1; n < 16; ++n) s.insert(n);
    return s;
}
std::set<int> joined(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST(X86Kernels, DetectionReportsWhatTheProcessorRuns) {
    const uint32_t flags = Qor264D_cpu_detect();
    __builtin_cpu_init();
    EXPECT_EQ((flags & QOR264D_CPU_MMX) != 0, __builtin_cpu_supports("mmx") != 0);
    EXPECT_EQ((flags & QOR264D_CPU_SSE2) != 0, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ((flags & QOR264D_CPU_SSSE3) != 0, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ((flags & QOR264D_CPU_AVX2) != 0, __builtin_cpu_supports("avx2") != 0);
    std::printf("[ processor ] %s: kernel levels SSE2%s%s\n", velkaro::testkit::ThisProcessor().c_str(),
                (flags & QOR264D_CPU_SSSE3) ? " SSSE3" : "", (flags & QOR264D_CPU_AVX2) ? " AVX2" : "");
}

// Both makes bind every level, AVX2 last; a system that does not save the YMM state keeps the SSSE3 forms.
TEST(X86Kernels, DetectionOnBothMakes) {
    using velkaro::testkit::FakeCpu;
    constexpr uint32_t kAll = QOR264D_CPU_MMX | QOR264D_CPU_MMXEXT | QOR264D_CPU_SSE2 | QOR264D_CPU_SSSE3;
    struct Case {
        FakeCpu (*make)();
        uint32_t xcr0;
        uint32_t want;
    };
    const Case cases[] = {{velkaro::testkit::AmdEpyc, 0x7, kAll | QOR264D_CPU_AVX2},
                          {velkaro::testkit::IntelXeon, 0xE7, kAll | QOR264D_CPU_AVX2},
                          {velkaro::testkit::IntelXeon, 0x3, kAll},
                          {velkaro::testkit::AmdEpyc, 0x3, kAll}};
    for (const Case& c : cases) {
        FakeCpu f = c.make();
        f.xcr0 = c.xcr0;
        SCOPED_TRACE(f.name + " XCR0 " + std::to_string(c.xcr0));
        const uint32_t flags = qor264_cpu_flags(f.source());
        EXPECT_EQ(flags & (kAll | QOR264D_CPU_AVX2), c.want);
        const Qor264D_kernel_table t = bound(flags);
        EXPECT_EQ(changed(t), sse2_slots());
        const bool avx2 = (c.want & QOR264D_CPU_AVX2) != 0;
        EXPECT_EQ(t.idct4x4_add, avx2 ? qor264_h264_idct_add_avx2 : qor264_h264_idct_add_sse2);
        EXPECT_EQ(t.qpel[1], avx2 ? qor264_put_h264_qpel16_mc10_avx2 : qor264_put_h264_qpel16_mc10_ssse3);
    }
}

TEST(X86Kernels, BindingsFollowTheirBits) {
    for (uint32_t flags : {0u, QOR264D_CPU_MMX, QOR264D_CPU_MMXEXT, QOR264D_CPU_MMX | QOR264D_CPU_MMXEXT}) {
        EXPECT_TRUE(changed(bound(flags)).empty()) << "flags " << flags;
    }
    EXPECT_EQ(changed(bound(QOR264D_CPU_SSSE3)), ssse3_slots());
    EXPECT_EQ(changed(bound(QOR264D_CPU_AVX2)), avx2_slots());
    EXPECT_EQ(changed(bound(~QOR264D_CPU_SSE2)), joined(ssse3_slots(), avx2_slots()));
    for (uint32_t flags : {QOR264D_CPU_SSE2, QOR264D_CPU_SSE2 | QOR264D_CPU_MMX, 0xFFFFFFFFu}) {
        EXPECT_EQ(changed(bound(flags)), sse2_slots()) << "flags " << flags;
    }
    // SSSE3 binds after SSE2 and overwrites it; the copies of sizes 16 and 8 stay SSE2.
    const Qor264D_kernel_table both = bound(QOR264D_CPU_SSE2 | QOR264D_CPU_SSSE3);
    EXPECT_EQ(both.qpel[1], qor264_put_h264_qpel16_mc10_ssse3);
    EXPECT_EQ(both.qpel[16], qor264_put_h264_qpel8_mc00_sse2);
    EXPECT_EQ(both.qpel[33], qor264_put_h264_qpel4_mc10_sse2);
    EXPECT_EQ(both.chroma_mc[0], qor264_put_h264_chroma_mc8_ssse3);
    // AVX2 binds last; the horizontal positions of size 8, the copies, chroma prediction, the 4x4 predictions and
    // the chroma filters keep their SSE forms.
    const Qor264D_kernel_table all = bound(0xFFFFFFFFu);
    EXPECT_EQ(all.qpel[1], qor264_put_h264_qpel16_mc10_avx2);
    EXPECT_EQ(all.qpel[31], qor264_put_h264_qpel8_mc33_avx2);
    EXPECT_EQ(all.qpel[0], qor264_put_h264_qpel16_mc00_sse2);
    EXPECT_EQ(all.qpel[33], qor264_put_h264_qpel4_mc10_sse2);
    EXPECT_EQ(all.qpel[17], qor264_put_h264_qpel8_mc10_ssse3);
    EXPECT_EQ(all.chroma_mc[0], qor264_put_h264_chroma_mc8_ssse3);
    EXPECT_EQ(all.chroma_mc[1], qor264_put_h264_chroma_mc4_ssse3);
    EXPECT_EQ(all.luma_v_edge, qor264_deblock_v_edge_luma_avx2);
    EXPECT_EQ(all.chroma_v_edge, qor264_deblock_v_edge_chroma_sse2);
    EXPECT_EQ(all.idct4x4_add, qor264_h264_idct_add_avx2);
    EXPECT_EQ(all.idct8x8_add, qor264_h264_idct8_add_avx2);
    // Slots the bindings never touch keep the portable kernels, slot 89 stays empty.
    EXPECT_EQ(slot(all, 89), nullptr);
    EXPECT_EQ(all.pred16x16[2], all.pred16x16[6]);
    Qor264D_InitDeblockFxn(nullptr, QOR264D_CPU_SSE2);
    Qor264D_InitMcFxn(nullptr, QOR264D_CPU_SSE2);
    Qor264D_InitIdctFxn(nullptr, QOR264D_CPU_SSE2);
    Qor264D_InitPredictFxn(nullptr, QOR264D_CPU_SSE2);
}

TEST(X86Kernels, DetectedTableEqualsTheBindingsOfTheFlagWord) {
    Qor264D_arch_state detected;
    memset(&detected, 0, sizeof detected);
    init_arch(&detected, 1);
    const Qor264D_kernel_table expect = bound(detected.cpu_flags);
    EXPECT_EQ(memcmp(&detected.table, &expect, sizeof expect), 0);
}

// The kernels a table binds in place of the portable ones.
std::set<void*> kernels_of(const Qor264D_kernel_table& ref, const Qor264D_kernel_table& t) {
    std::set<void*> out;
    for (int n = 0; n < QOR264D_KERNEL_SLOTS; ++n) {
        if (slot(ref, n) != slot(t, n)) out.insert(slot(t, n));
    }
    return out;
}

// Thousands of cases per bound kernel: the SSE2 bindings in three parts, then the SSSE3 and AVX2 ones the
// detected flag word adds (where the processor has them) in two each, each part a test process of its own and
// short enough for a busy machine. Each level checks only the kernels the levels before it did not bind.
struct KernelPart {
    int level, part, parts;
};
void PrintTo(const KernelPart& p, std::ostream* os) { *os << p.level << "." << p.part; }

std::vector<uint32_t> BindingLevels() {
    const uint32_t detected = Qor264D_cpu_detect();
    return {QOR264D_CPU_SSE2, detected & ~QOR264D_CPU_AVX2, detected};
}

// The kernels the levels before level bound.
std::set<void*> BoundBefore(int level) {
    const Qor264D_kernel_table ref = portable_table().table;
    std::set<void*> out;
    for (int earlier = 0; earlier < level; ++earlier) {
        for (void* kernel : kernels_of(ref, bound(BindingLevels()[earlier]))) out.insert(kernel);
    }
    return out;
}

TEST(X86Kernels, EachBindingLevelAddsItsKernels) {
    const Qor264D_kernel_table ref = portable_table().table;
    const uint32_t detected = Qor264D_cpu_detect();
    const size_t expect[] = {sse2_slots().size() - 1,  // 81 and 85 share one kernel
                             (detected & QOR264D_CPU_SSSE3) ? ssse3_slots().size() : 0,
                             (detected & QOR264D_CPU_AVX2) ? avx2_slots().size() : 0};
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        std::set<void*> seen = BoundBefore(level);
        const size_t before = seen.size();
        for (void* kernel : kernels_of(ref, bound(BindingLevels()[level]))) seen.insert(kernel);
        EXPECT_EQ(seen.size() - before, expect[level]);
    }
}

class X86KernelLevels : public ::testing::TestWithParam<KernelPart> {};

TEST_P(X86KernelLevels, EveryBoundVariantMatchesItsPortableKernel) {
    const KernelPart p = GetParam();
    const uint32_t detected = Qor264D_cpu_detect();
    if (p.level == 1 && !(detected & QOR264D_CPU_SSSE3)) GTEST_SKIP() << "no SSSE3 here";
    if (p.level == 2 && !(detected & QOR264D_CPU_AVX2)) GTEST_SKIP() << "no AVX2 here";
    static const char* const kLevels[] = {"SSE2", "SSSE3", "AVX2"};
    std::printf("[ processor ] the %s kernels against the portable ones\n", kLevels[p.level]);
    std::set<void*> verified = BoundBefore(p.level);
    const size_t before = verified.size();
    check_changed_slots(portable_table().table, bound(BindingLevels()[p.level]), 3000, verified, p.part, p.parts);
    EXPECT_GT(verified.size(), before) << "no kernel of this part was checked";
}

std::string PartName(const ::testing::TestParamInfo<KernelPart>& info) {
    static const char* const levels[] = {"Sse2", "Ssse3", "Avx2"};
    const KernelPart& p = info.param;
    return std::string(levels[p.level]) + (p.parts > 1 ? "Part" + std::to_string(p.part + 1) : "");
}

INSTANTIATE_TEST_SUITE_P(X86Kernels, X86KernelLevels,
                         ::testing::Values(KernelPart{0, 0, 3}, KernelPart{0, 1, 3}, KernelPart{0, 2, 3},
                                           KernelPart{1, 0, 2}, KernelPart{1, 1, 2}, KernelPart{2, 0, 2},
                                           KernelPart{2, 1, 2}),
                         PartName);

// Each capability bit masked off in turn: whatever stays bound still matches.
TEST(X86Kernels, EachBitMaskedOffKeepsTheSamples) {
    const Qor264D_kernel_table ref = portable_table().table;
    const uint32_t detected = Qor264D_cpu_detect();
    for (uint32_t bit : {QOR264D_CPU_MMX, QOR264D_CPU_MMXEXT, QOR264D_CPU_SSE2, QOR264D_CPU_SSSE3, QOR264D_CPU_AVX2}) {
        SCOPED_TRACE(bit);
        const Qor264D_kernel_table t = bound(detected & ~bit);
        if (bit == QOR264D_CPU_SSE2) {
            std::set<int> want;
            if (detected & QOR264D_CPU_SSSE3) want = joined(want, ssse3_slots());
            if (detected & QOR264D_CPU_AVX2) want = joined(want, avx2_slots());
            EXPECT_EQ(changed(t), want);
        }
        std::set<void*> verified;
        check_changed_slots(ref, t, 200, verified);
    }
}

TEST(X86Kernels, ChromaStrongFiltersIgnoreANullPlane) {
    qor264_deblock_h_edge_chroma_intra_sse2(nullptr, 16, 255, 255);
    qor264_deblock_v_edge_chroma_intra_sse2(nullptr, 16, 255, 255);
}

// Hand-picked cases: the six-tap clipping rows, tC0 -1 over active lines, and a DC-only transform at 255.
TEST(X86Kernels, EdgeInputs) {
    const Qor264D_kernel_table ref = portable_table().table;
    uint8_t src[21 * 21];
    static const uint8_t kHigh[6] = {0, 255, 255, 255, 0, 0};
    for (int i = 0; i < 21 * 21; ++i) src[i] = kHigh[i % 6];
    uint8_t a[21 * 21] = {}, b[21 * 21] = {};
    for (uint32_t flags : {QOR264D_CPU_SSE2, Qor264D_cpu_detect()}) {
        const Qor264D_kernel_table var = bound(flags);
        for (int n = 0; n < 48; ++n) {
            const int N = kLumaSize[n / 16];
            ref.qpel[n](a, src + 2 * 21 + 2, 21);
            var.qpel[n](b, src + 2 * 21 + 2, 21);
            for (int y = 0; y < N; ++y) EXPECT_EQ(memcmp(a + y * 21, b + y * 21, N), 0) << "slot " << n;
        }
    }
    uint8_t px[16 * 6], py[16 * 6];
    for (int i = 0; i < 16 * 6; ++i) px[i] = py[i] = static_cast<uint8_t>((i % 6) < 3 ? 90 : 96);
    const int8_t tc0[4] = {-1, 0, -1, 3};
    ref.luma_v_edge(px + 3, 6, 30, 8, tc0);
    qor264_deblock_v_edge_luma_sse2(py + 3, 6, 30, 8, tc0);
    EXPECT_EQ(memcmp(px, py, sizeof px), 0);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(py[y * 6 + 2], 90);  // tC0 -1: untouched
    uint8_t d[16];
    memset(d, 255, sizeof d);
    int16_t blk[16] = {64};
    qor264_h264_idct_add_sse2(d, blk, 4);
    for (uint8_t v : d) EXPECT_EQ(v, 255);
}

}  // namespace
