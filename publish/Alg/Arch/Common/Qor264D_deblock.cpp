// Deblocking kernels for one edge segment: the normal filter (strength 1-3) through two workers with separate
// strides across and along the edge, and the strong filter (strength 4).
#include <stdlib.h>
#include <string.h>

#include "Qor264D_kernels.h"

namespace {

inline uint8_t clip1(int v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v)); }
inline int clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }

// Whether one line across the edge is filtered at all.
inline bool edge_active(int p0, int p1, int q0, int q1, int alpha, int beta) {
    return abs(p0 - q0) < alpha && abs(p1 - p0) < beta && abs(q1 - q0) < beta;
}

// Strength-4 luma filter of one line given as p3..p0 and q0..q3 (out: the filtered values).
inline void strong_luma_line(int p[4], int q[4], int alpha, int beta) {
    const int p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
    const int q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
    const bool small_gap = abs(p0 - q0) < ((alpha >> 2) + 2);
    if (abs(p2 - p0) < beta && small_gap) {
        p[0] = (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3;
        p[1] = (p2 + p1 + p0 + q0 + 2) >> 2;
        p[2] = (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3;
    } else {
        p[0] = (2 * p1 + p0 + q1 + 2) >> 2;
    }
    if (abs(q2 - q0) < beta && small_gap) {
        q[0] = (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3;
        q[1] = (p0 + q0 + q1 + q2 + 2) >> 2;
        q[2] = (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3;
    } else {
        q[0] = (2 * q1 + q0 + p1 + 2) >> 2;
    }
}

// Strength-4 luma across a horizontal edge: xstride is the picture stride, lines are adjacent columns.
void strong_luma(uint8_t* pix, int xstride, int ystride, int alpha, int beta) {
    for (int i = 0; i < 16; ++i, pix += ystride) {
        if (!edge_active(pix[-xstride], pix[-2 * xstride], pix[0], pix[xstride], alpha, beta)) continue;
        int p[4], q[4];
        for (int k = 0; k < 4; ++k) {
            p[k] = pix[-(k + 1) * xstride];
            q[k] = pix[k * xstride];
        }
        strong_luma_line(p, q, alpha, beta);
        for (int k = 0; k < 3; ++k) {
            pix[-(k + 1) * xstride] = static_cast<uint8_t>(p[k]);
            pix[k * xstride] = static_cast<uint8_t>(q[k]);
        }
    }
}

void strong_chroma(uint8_t* pix, int xstride, int ystride, int alpha, int beta) {
    if (!pix) return;
    for (int i = 0; i < 8; ++i, pix += ystride) {
        const int p0 = pix[-xstride], p1 = pix[-2 * xstride], q0 = pix[0], q1 = pix[xstride];
        if (!edge_active(p0, p1, q0, q1, alpha, beta)) continue;
        pix[-xstride] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
        pix[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
    }
}

}  // namespace

void qordec_loop_filter_luma_c(uint8_t* pix, int xstride, int ystride, int alpha, int beta, const int8_t* tc0) {
    for (int g = 0; g < 4; ++g) {
        const int tc_orig = tc0[g];
        if (tc_orig < 0) {
            pix += 4 * ystride;
            continue;
        }
        for (int i = 0; i < 4; ++i, pix += ystride) {
            const int p0 = pix[-xstride], p1 = pix[-2 * xstride], p2 = pix[-3 * xstride];
            const int q0 = pix[0], q1 = pix[xstride], q2 = pix[2 * xstride];
            if (!edge_active(p0, p1, q0, q1, alpha, beta)) continue;
            int tc = tc_orig;
            if (abs(p2 - p0) < beta) {
                pix[-2 * xstride] =
                    static_cast<uint8_t>(p1 + clip3(-tc_orig, tc_orig, ((p2 + ((p0 + q0 + 1) >> 1)) >> 1) - p1));
                ++tc;
            }
            if (abs(q2 - q0) < beta) {
                pix[xstride] =
                    static_cast<uint8_t>(q1 + clip3(-tc_orig, tc_orig, ((q2 + ((p0 + q0 + 1) >> 1)) >> 1) - q1));
                ++tc;
            }
            const int delta = clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3);
            pix[-xstride] = clip1(p0 + delta);
            pix[0] = clip1(q0 - delta);
        }
    }
}

void qordec_loop_filter_chroma_c(uint8_t* pix, int xstride, int ystride, int alpha, int beta, const int8_t* tc) {
    for (int g = 0; g < 4; ++g) {
        const int t = tc[g];
        if (t <= 0) {
            pix += 2 * ystride;
            continue;
        }
        for (int i = 0; i < 2; ++i, pix += ystride) {
            const int p0 = pix[-xstride], p1 = pix[-2 * xstride], q0 = pix[0], q1 = pix[xstride];
            if (!edge_active(p0, p1, q0, q1, alpha, beta)) continue;
            const int delta = clip3(-t, t, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3);
            pix[-xstride] = clip1(p0 + delta);
            pix[0] = clip1(q0 - delta);
        }
    }
}

// Normal filters: "horz" filters along rows (a vertical edge), "vert" along columns (a horizontal edge).
void qordec_horz_loop_filter_luma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    qordec_loop_filter_luma_c(q0, 1, stride, alpha, beta, tc0);
}
void qordec_vert_loop_filter_luma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    qordec_loop_filter_luma_c(q0, stride, 1, alpha, beta, tc0);
}
void qordec_horz_loop_filter_chroma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc) {
    qordec_loop_filter_chroma_c(q0, 1, stride, alpha, beta, tc);
}
void qordec_vert_loop_filter_chroma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc) {
    qordec_loop_filter_chroma_c(q0, stride, 1, alpha, beta, tc);
}

// Strong filters: here "horz" and "vert" name the edge itself.
void qordec_horz_loop_filter_luma_strong_c(uint8_t* q0, int stride, int alpha, int beta) {
    strong_luma(q0, stride, 1, alpha, beta);
}

void qordec_vert_loop_filter_luma_strong_c(uint8_t* q0, int stride, int alpha, int beta) {
    // A row holds p3..p0 and q0..q3 as two 32-bit words; each is loaded once and stored whole.
    for (int i = 0; i < 16; ++i, q0 += stride) {
        uint32_t pw, qw;
        memcpy(&pw, q0 - 4, 4);
        memcpy(&qw, q0, 4);
        const int p[4] = {static_cast<int>(pw >> 24), static_cast<int>((pw >> 16) & 0xFF),
                          static_cast<int>((pw >> 8) & 0xFF), static_cast<int>(pw & 0xFF)};
        const int q[4] = {static_cast<int>(qw & 0xFF), static_cast<int>((qw >> 8) & 0xFF),
                          static_cast<int>((qw >> 16) & 0xFF), static_cast<int>(qw >> 24)};
        if (!edge_active(p[0], p[1], q[0], q[1], alpha, beta)) continue;
        int pf[4] = {p[0], p[1], p[2], p[3]};
        int qf[4] = {q[0], q[1], q[2], q[3]};
        strong_luma_line(pf, qf, alpha, beta);
        if (pf[0] != p[0] || pf[1] != p[1] || pf[2] != p[2]) {
            pw = static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(pf[2]) << 8 | static_cast<uint32_t>(pf[1]) << 16 |
                 static_cast<uint32_t>(pf[0]) << 24;
            memcpy(q0 - 4, &pw, 4);
        }
        if (qf[0] != q[0] || qf[1] != q[1] || qf[2] != q[2]) {
            qw = static_cast<uint32_t>(qf[0]) | static_cast<uint32_t>(qf[1]) << 8 | static_cast<uint32_t>(qf[2]) << 16 |
                 static_cast<uint32_t>(q[3]) << 24;
            memcpy(q0, &qw, 4);
        }
    }
}

void qordec_horz_loop_filter_chroma_strong_c(uint8_t* q0, int stride, int alpha, int beta) {
    strong_chroma(q0, stride, 1, alpha, beta);
}
void qordec_vert_loop_filter_chroma_strong_c(uint8_t* q0, int stride, int alpha, int beta) {
    strong_chroma(q0, 1, stride, alpha, beta);
}
