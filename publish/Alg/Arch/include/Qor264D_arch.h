#ifndef QOR264D_ARCH_H
#define QOR264D_ARCH_H
/*
 * The H.264 decoder's kernel table: one function pointer per block-level pixel operation (motion compensation,
 * deblocking, inverse transforms, intra prediction), filled once when a decoder is created and read-only
 * afterwards, and the processor selection that may overwrite single slots with faster equivalents.
 *
 * Sample pointers address 8-bit planes; a stride is the byte distance between vertically adjacent samples.
 * Coefficient blocks are 16-bit and column-major (row y, column x at index 4x + y, or 8x + y for 8x8).
 * Every kernel writes only the block it predicts, transforms or filters; none allocates.
 */
#include <stddef.h>
#include <stdint.h>

#ifndef QOR264D_ARCH_API
#define QOR264D_ARCH_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Slot signatures. */
typedef void (*Qor264D_qpel_fn)(uint8_t* dst, const uint8_t* src, int stride);
typedef void (*Qor264D_chroma_mc_fn)(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
typedef void (*Qor264D_loop_filter_fn)(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0);
typedef void (*Qor264D_loop_filter_strong_fn)(uint8_t* q0, int stride, int alpha, int beta);
typedef void (*Qor264D_idct_add_fn)(uint8_t* dst, int16_t* block, int stride);
typedef void (*Qor264D_dc_dequant_fn)(int16_t* blocks, int multiplier);
typedef void (*Qor264D_pred16x16_fn)(uint8_t* dst, int stride);
typedef void (*Qor264D_pred8x8l_fn)(uint8_t* dst, int has_topleft, int has_topright, int stride);
typedef void (*Qor264D_pred4x4_fn)(uint8_t* dst, int stride, int flags);
typedef void (*Qor264D_pred_chroma_fn)(uint8_t* cb, uint8_t* cr, int stride);

/*
 * The kernel table: 117 slots in a fixed order. Slot n lies at offset n * sizeof(void*); the slot, never the
 * kernel's name, fixes what it does (for the deblocking slots, the orientation of the edge).
 */
typedef struct Qor264D_kernel_table {
    Qor264D_qpel_fn qpel[64];                         /* 0-63: 16 * sizeClass + 4 * yFrac + xFrac; sizes 16, 8, 4, 2 */
    Qor264D_chroma_mc_fn chroma_mc[3];                /* 64-66: 8, 4, 2 wide */
    Qor264D_loop_filter_fn luma_v_edge;               /* 67: luma, vertical edge, strength 1-3 */
    Qor264D_loop_filter_fn chroma_v_edge;             /* 68: chroma, vertical edge, strength 1-3 (tC0 + 1 values) */
    Qor264D_loop_filter_fn luma_h_edge;               /* 69: luma, horizontal edge, strength 1-3 */
    Qor264D_loop_filter_fn chroma_h_edge;             /* 70: chroma, horizontal edge, strength 1-3 (tC0 + 1 values) */
    Qor264D_loop_filter_strong_fn luma_h_edge_strong; /* 71: luma, horizontal edge, strength 4 */
    Qor264D_loop_filter_strong_fn chroma_h_edge_strong; /* 72: chroma, horizontal edge, strength 4 */
    Qor264D_loop_filter_strong_fn luma_v_edge_strong;   /* 73: luma, vertical edge, strength 4 */
    Qor264D_loop_filter_strong_fn chroma_v_edge_strong; /* 74: chroma, vertical edge, strength 4 */
    Qor264D_idct_add_fn idct4x4_add;                    /* 75 */
    Qor264D_idct_add_fn idct8x8_add;                    /* 76 */
    Qor264D_dc_dequant_fn luma_dc;                      /* 77: the 16 luma blocks of the coefficient buffer */
    Qor264D_dc_dequant_fn chroma_dc;                    /* 78: the 4 blocks of one chroma component */
    Qor264D_pred16x16_fn pred16x16[8];     /* 79-86: vertical, horizontal, DC-mode slot, plane, top DC, left DC,
                                              DC, 128 */
    Qor264D_pred8x8l_fn pred8x8l[13];      /* 87-99: 87 + Intra_8x8 mode (89 empty); 96-99 DC none/left/top/both */
    Qor264D_pred4x4_fn pred4x4[9];         /* 100-108: 100 + Intra_4x4 mode */
    Qor264D_pred_chroma_fn pred_chroma[8]; /* 109-116: DC-mode slot, horizontal, vertical, plane, top DC, left DC,
                                              DC, 128 */
} Qor264D_kernel_table;

/* Number of slots of the kernel table. */
#define QOR264D_KERNEL_SLOTS 117

/* Processor capability bits the kernel bindings read (the flag word of Qor264D_cpu_detect). */
#define QOR264D_CPU_MMX 0x8u
#define QOR264D_CPU_MMXEXT 0x10u
#define QOR264D_CPU_SSE2 0x40u
#define QOR264D_CPU_SSSE3 0x400u
/* AVX2 with the system's AVX state enabled: a bit of the decoder's own, outside the detection's other bits. */
#define QOR264D_CPU_AVX2 0x800000u

/*
 * The processor's capability word: cache-line bits 0x1/0x2, MMX 0x8, MMXEXT 0x10, SSE 0x20, SSE2 0x40, SSE3
 * 0x200, SSSE3 0x400, SSE4.1 0x2000, SSE4.2 0x4000, AVX 0x400000, AVX2 0x800000 and the vendor and model hints.
 * 0 without CPUID, without basic leaves or without MMX. WARNING: on a processor that supports misaligned SSE operands
 * (an AMD feature) it switches the calling thread's MXCSR to allow them.
 */
QOR264D_ARCH_API uint32_t Qor264D_cpu_detect(void);

/* Executes EMMS, returning the floating-point unit from MMX state to x87 state. */
QOR264D_ARCH_API void Qor264D_emms(void);

/*
 * Calls fn(q0, stride, alpha, beta, tc0) on a stack aligned to 16 bytes and executes EMMS after it returns.
 * On x86-64 every call already has that alignment, so this is a direct call. fn must not be null.
 */
QOR264D_ARCH_API void Qor264D_stack_align(Qor264D_loop_filter_fn fn, uint8_t* q0, int stride, int alpha, int beta,
                                          const int8_t* tc0);

/*
 * Overwrite the slots of one group (deblocking 67-74, motion compensation 0-66, transforms 75-78, intra
 * prediction 79-116) with processor-specific equivalents by the flag bits above, which give the same samples as
 * the portable kernels. The variants need SSE2 and are bound when flags has QOR264D_CPU_SSE2, some in SSSE3 and
 * AVX2 forms that QOR264D_CPU_SSSE3 and QOR264D_CPU_AVX2 bind over them; the other bits bind nothing. Slots
 * without a variant keep what they hold. A null table is ignored.
 */
QOR264D_ARCH_API void Qor264D_InitDeblockFxn(Qor264D_kernel_table* table, uint32_t flags);
QOR264D_ARCH_API void Qor264D_InitMcFxn(Qor264D_kernel_table* table, uint32_t flags);
QOR264D_ARCH_API void Qor264D_InitIdctFxn(Qor264D_kernel_table* table, uint32_t flags);
QOR264D_ARCH_API void Qor264D_InitPredictFxn(Qor264D_kernel_table* table, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
