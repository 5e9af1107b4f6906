#ifndef VIMO_COLORSPACE_API_H
#define VIMO_COLORSPACE_API_H
/*
 * The colour-space library: converts video frames between I420 and packed or planar formats (BT.601, limited
 * range). Each conversion tries a vectorised driver first and falls back to the generic driver when the
 * vectorised one declines. No state is kept beyond cached processor-feature answers; every call stands alone
 * and all functions are reentrant.
 *
 * I420 layout of the entry points, for a luma stride S and a height H: Y plane of H rows at offset 0, U plane at
 * S * H with row stride (S + 1) / 2, V plane at S * H + (S * H) / 4 with the same stride. A frame buffer of this
 * layout holds S * H + 2 * ((S * H) / 4) bytes.
 *
 * Format codes: 2 YUY2, 3 UYVY (to I420); 7 ARGB (from I420); 8 RGB24, bottom row first (both directions);
 * 12 ARGB, bytes B, G, R, A (both); 13 RGBA, bytes A, B, G, R (from I420); 15 I422 and 16 I444, planes packed
 * one after another (to I420).
 */
#include <stdint.h>

#ifndef COLORSPACE_API
#define COLORSPACE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Entry points ---- */

/* Does nothing; conversions need no prior call. */
COLORSPACE_API void colorspace_init(void);

/*
 * Converts a frame of the given format code (2, 3, 8, 12, 15, 16) into I420 at dst, laid out with the luma
 * stride dst_stride (bytes). src_stride counts pixels (codes 2, 3, 8, 12); codes 15 and 16 ignore both strides
 * and use planes packed with stride = width. Only whole pixel pairs and row pairs are converted, and nothing is
 * written outside the layout: an odd last column or row is left as it was, and a frame whose strides are below
 * its width, or whose buffers are null, is not converted.
 * Returns height * (dst_stride / 2) * 3 for every code, including codes that convert nothing.
 */
COLORSPACE_API uint32_t colorspace_convert_to_i420(int32_t format, const uint8_t* src, uint8_t* dst, uint32_t width,
                                                   uint32_t height, uint32_t src_stride, uint32_t dst_stride);

/*
 * Converts an I420 frame at src, laid out with the luma stride src_stride (bytes), into the packed format code
 * 7 or 12 (ARGB), 8 (RGB24, bottom row first) or 13 (RGBA); dst_stride counts pixels. Whole pixel and row pairs
 * only, as above. Returns width * height * 3 for code 8 and width * height * 4 for every other code, including
 * codes that convert nothing (9 to 11 among them).
 */
COLORSPACE_API uint32_t colorspace_convert_from_i420(int32_t format, const uint8_t* src, uint8_t* dst, uint32_t width,
                                                     uint32_t height, uint32_t src_stride, uint32_t dst_stride);

/*
 * ---- Per-format drivers ----
 * To I420: (source, source stride in bytes, Y, Y stride, U, U stride, V, V stride, width, height).
 * From I420: (Y, Y stride, U, U stride, V, V stride, destination, destination stride in bytes, width, height).
 * The *_x86 drivers return -1 when they decline (processor lacks the feature, a null pointer, a size of 0 or
 * below, or a frame outside their conditions) and leave the destination untouched; 0 when converted. The
 * generic drivers return 0, or -1 where they refuse (null pointers, sizes of 0 or below, and the cases named
 * below) without writing. To-I420 drivers convert row pairs and pixel pairs; the caller's buffers must hold
 * what the strides and sizes describe.
 */
COLORSPACE_API int convert_yuy2_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                        int u_stride, uint8_t* v, int v_stride, int width, int height);
COLORSPACE_API int convert_yuy2_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                            int u_stride, uint8_t* v, int v_stride, int width, int height);
COLORSPACE_API int convert_uyvy_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                        int u_stride, uint8_t* v, int v_stride, int width, int height);
COLORSPACE_API int convert_uyvy_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                            int u_stride, uint8_t* v, int v_stride, int width, int height);
/* ARGB to I420; the generic driver takes the chroma of each 2 x 2 block from its upper-left pixel. */
COLORSPACE_API int convert_argb_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                        int u_stride, uint8_t* v, int v_stride, int width, int height);
/* Vectorised ARGB to I420 (SSSE3; declines below width 16). */
COLORSPACE_API int convert_argb_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                            int u_stride, uint8_t* v, int v_stride, int width, int height);
/* RGB24 to I420; source rows are read from the last one upwards (the picture is stored bottom row first). */
COLORSPACE_API int convert_rgb24_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                         int u_stride, uint8_t* v, int v_stride, int width, int height);
/* Vectorised RGB24 to I420, the same bytes as the generic driver (MMX; declines unless width % 16 == 0). */
COLORSPACE_API int convert_rgb24_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                             int u_stride, uint8_t* v, int v_stride, int width, int height);
/* I420 to ARGB; the generic driver refuses a destination stride below width * 4 and a height below 2. */
COLORSPACE_API int convert_i420_to_argb(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                        const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                        int height);
/* Vectorised I420 to ARGB with libyuv's rows (SSSE3; declines below width 8). */
COLORSPACE_API int convert_i420_to_argb_x86(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                            const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                            int height);
/* I420 to RGBA (bytes A, B, G, R) with libyuv's C row. */
COLORSPACE_API int convert_i420_to_rgba(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                        const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                        int height);
/* Vectorised I420 to RGBA with libyuv's rows (SSSE3; declines below width 8). */
COLORSPACE_API int convert_i420_to_rgba_x86(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                            const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                            int height);
/* I420 to RGB24; destination row k receives source row height - 1 - k. */
COLORSPACE_API int convert_i420_to_rgb24(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                         const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                         int height);
/* Vectorised I420 to RGB24 with libyuv's rows (SSSE3; declines below width 8). */
COLORSPACE_API int convert_i420_to_rgb24_x86(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                             const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                             int height);

/*
 * Planar 4:2:2 and 4:4:4 to I420: (source Y, stride, source U, stride, source V, stride, destination Y, its
 * stride (not used), destination U, stride, destination V, stride, width, height). The Y plane is copied in one
 * piece (width * height bytes, both planes packed); each chroma plane is halved vertically (I422) or in both
 * directions (I444) with rounding, (width + 1) / 2 samples per row but never more than the destination chroma
 * stride. An odd last row is copied (I422) or averaged within the row (I444). The x86 drivers also decline
 * unless (width + 1) / 2 and every chroma pointer and stride are multiples of 16.
 */
COLORSPACE_API int convert_i422_to_i420(const uint8_t* src_y, int src_y_stride, const uint8_t* src_u, int src_u_stride,
                                        const uint8_t* src_v, int src_v_stride, uint8_t* dst_y, int dst_y_stride,
                                        uint8_t* dst_u, int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int width,
                                        int height);
COLORSPACE_API int convert_i422_to_i420_x86(const uint8_t* src_y, int src_y_stride, const uint8_t* src_u,
                                            int src_u_stride, const uint8_t* src_v, int src_v_stride, uint8_t* dst_y,
                                            int dst_y_stride, uint8_t* dst_u, int dst_u_stride, uint8_t* dst_v,
                                            int dst_v_stride, int width, int height);
COLORSPACE_API int convert_i444_to_i420(const uint8_t* src_y, int src_y_stride, const uint8_t* src_u, int src_u_stride,
                                        const uint8_t* src_v, int src_v_stride, uint8_t* dst_y, int dst_y_stride,
                                        uint8_t* dst_u, int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int width,
                                        int height);
COLORSPACE_API int convert_i444_to_i420_x86(const uint8_t* src_y, int src_y_stride, const uint8_t* src_u,
                                            int src_u_stride, const uint8_t* src_v, int src_v_stride, uint8_t* dst_y,
                                            int dst_y_stride, uint8_t* dst_u, int dst_u_stride, uint8_t* dst_v,
                                            int dst_v_stride, int width, int height);

/* ---- Processor features ---- */

/*
 * The processor's feature flags: cache line 32 0x1 / 64 0x2, MMX 0x8, MMX extensions 0x10, SSE 0x20, SSE2 0x40,
 * SSE2 slow 0x80 / fast 0x100, SSE3 0x200, SSSE3 0x400, shuffle fast 0x800, SSE4.1 0x2000, SSE4.2 0x4000,
 * misaligned SSE 0x8000, LZCNT 0x10000, slow bit scan 0x100000, slow Atom 0x200000, AVX 0x400000. 0 without
 * CPUID, without basic leaves or without MMX. WARNING: on a processor with misaligned SSE support (AMD) it
 * switches the calling thread's MXCSR to allow misaligned operands.
 */
COLORSPACE_API int x86_cpu_detect(void);
/* Runs CPUID for the leaf (sub-leaf 0); null output pointers are skipped. */
COLORSPACE_API void x86_cpu_cpuid(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);
/* Runs XGETBV for the register; both words are 0 where it would fault: the system has not enabled XGETBV, or the
 * register is neither 0 nor a register 1 the processor reports. Null outputs skipped. */
COLORSPACE_API void x86_cpu_xgetbv(uint32_t reg, uint32_t* lo, uint32_t* hi);
/* Non-zero when bit 21 of EFLAGS can be toggled (the CPUID instruction exists). */
COLORSPACE_API int x86_cpu_cpuid_test(void);
/* Executes EMMS. */
COLORSPACE_API void x86_cpu_emms(void);
/* Executes SFENCE. */
COLORSPACE_API void x86_cpu_sfence(void);
/* Sets MXCSR bit 17 on the calling thread (misaligned SSE operands allowed) where the processor's MXCSR mask
 * has the bit (AMD processors with the mode); elsewhere MXCSR is left as it is. */
COLORSPACE_API void x86_cpu_mask_misalign_sse(void);
/* Calls fn(a, b, c) on a stack aligned to 16 bytes (on x86-64, a direct call). fn must not be null. */
COLORSPACE_API void x86_stack_align(void (*fn)(void*, void*, void*), void* a, void* b, void* c);

#ifdef __cplusplus
}
#endif

#endif
