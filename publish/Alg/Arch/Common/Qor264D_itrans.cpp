// Inverse-transform kernels: 4x4 and 8x8 residual transforms added to the prediction, and the luma and chroma
// DC dequantise-and-transform. Coefficient blocks are column-major; the row pass writes back in place.
#include "Qor264D_kernels.h"

namespace {

inline uint8_t clip1(int v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v)); }

inline void butterfly4(int d0, int d1, int d2, int d3, int out[4]) {
    const int e0 = d0 + d2;
    const int e1 = d0 - d2;
    const int e2 = (d1 >> 1) - d3;
    const int e3 = d1 + (d3 >> 1);
    out[0] = e0 + e3;
    out[1] = e1 + e2;
    out[2] = e1 - e2;
    out[3] = e0 - e3;
}

inline void transform8(const int d[8], int out[8]) {
    const int a0 = d[0] + d[4];
    const int a2 = d[0] - d[4];
    const int a4 = (d[2] >> 1) - d[6];
    const int a6 = d[2] + (d[6] >> 1);
    const int a1 = d[5] - d[3] - d[7] - (d[7] >> 1);
    const int a3 = d[1] + d[7] - d[3] - (d[3] >> 1);
    const int a5 = d[7] - d[1] + d[5] + (d[5] >> 1);
    const int a7 = d[3] + d[5] + d[1] + (d[1] >> 1);
    const int b0 = a0 + a6;
    const int b2 = a2 + a4;
    const int b4 = a2 - a4;
    const int b6 = a0 - a6;
    const int b1 = a1 + (a7 >> 2);
    const int b3 = a3 + (a5 >> 2);
    const int b5 = (a3 >> 2) - a5;
    const int b7 = a7 - (a1 >> 2);
    out[0] = b0 + b7;
    out[1] = b2 + b5;
    out[2] = b4 + b3;
    out[3] = b6 + b1;
    out[4] = b6 - b1;
    out[5] = b4 - b3;
    out[6] = b2 - b5;
    out[7] = b0 - b7;
}

// A 16-bit store of a value the transform may push past the 16-bit range on a damaged stream: it wraps.
inline int16_t to16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

}  // namespace

void qordec_idct_4x4_add_c(uint8_t* dst, int16_t* block, int stride) {
    block[0] = to16(block[0] + 32);
    for (int y = 0; y < 4; ++y) {
        int f[4];
        butterfly4(block[y], block[4 + y], block[8 + y], block[12 + y], f);
        for (int x = 0; x < 4; ++x) block[4 * x + y] = to16(f[x]);
    }
    for (int x = 0; x < 4; ++x) {
        int r[4];
        butterfly4(block[4 * x], block[4 * x + 1], block[4 * x + 2], block[4 * x + 3], r);
        for (int y = 0; y < 4; ++y) dst[y * stride + x] = clip1(dst[y * stride + x] + (r[y] >> 6));
    }
}

void qordec_idct_8x8_add_c(uint8_t* dst, int16_t* block, int stride) {
    block[0] = to16(block[0] + 32);
    for (int y = 0; y < 8; ++y) {
        int d[8], out[8];
        for (int x = 0; x < 8; ++x) d[x] = block[8 * x + y];
        transform8(d, out);
        for (int x = 0; x < 8; ++x) block[8 * x + y] = to16(out[x]);
    }
    for (int x = 0; x < 8; ++x) {
        int d[8], r[8];
        for (int y = 0; y < 8; ++y) d[y] = block[8 * x + y];
        transform8(d, r);
        for (int y = 0; y < 8; ++y) dst[y * stride + x] = clip1(dst[y * stride + x] + (r[y] >> 6));
    }
}

void qordec_luma_dc_dequant_idct_c(int16_t* residual, int multiplier) {
    // Block at grid column x, row y sits at luma4x4BlkIdx 8 (y >> 1) + 4 (x >> 1) + 2 (y & 1) + (x & 1).
    auto index = [](int x, int y) { return 16 * (8 * (y >> 1) + 4 * (x >> 1) + 2 * (y & 1) + (x & 1)); };
    int tmp[16];
    for (int y = 0; y < 4; ++y) {
        const int c0 = residual[index(0, y)], c1 = residual[index(1, y)];
        const int c2 = residual[index(2, y)], c3 = residual[index(3, y)];
        tmp[4 * y + 0] = c0 + c1 + c2 + c3;
        tmp[4 * y + 1] = c0 + c1 - c2 - c3;
        tmp[4 * y + 2] = c0 - c1 - c2 + c3;
        tmp[4 * y + 3] = c0 - c1 + c2 - c3;
    }
    for (int x = 0; x < 4; ++x) {
        const int t0 = tmp[x], t1 = tmp[4 + x], t2 = tmp[8 + x], t3 = tmp[12 + x];
        const int f[4] = {t0 + t1 + t2 + t3, t0 + t1 - t2 - t3, t0 - t1 - t2 + t3, t0 - t1 + t2 - t3};
        // 64-bit product: a damaged stream must not overflow; valid streams stay in range either way.
        for (int y = 0; y < 4; ++y) {
            residual[index(x, y)] = to16((static_cast<int64_t>(f[y]) * multiplier + 128) >> 8);
        }
    }
}

void qordec_chroma_dc_dequant_idct_c(int16_t* blocks, int multiplier) {
    const int c00 = blocks[0], c01 = blocks[16], c10 = blocks[32], c11 = blocks[48];
    const int f[4] = {c00 + c01 + c10 + c11, c00 - c01 + c10 - c11, c00 + c01 - c10 - c11, c00 - c01 - c10 + c11};
    for (int i = 0; i < 4; ++i) blocks[16 * i] = to16((static_cast<int64_t>(f[i]) * multiplier) >> 7);
}
