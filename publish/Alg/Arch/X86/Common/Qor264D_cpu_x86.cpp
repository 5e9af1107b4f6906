// Processor selection for the decoder: the capability word, EMMS and the aligned-stack call of the luma
// deblocking filters.
#include "Qor264D_arch.h"
#include "Qor264D_x86.h"
#include "x86_cpu_flags.h"

uint32_t qor264_cpu_flags(const velkaro_x86::CpuidSource& src) {
    const uint32_t flags = velkaro_x86::detect(src);
    return flags | (flags != 0 && velkaro_x86::has_avx2(src) ? QOR264D_CPU_AVX2 : 0u);
}

extern "C" {

QOR264D_ARCH_API uint32_t Qor264D_cpu_detect(void) { return qor264_cpu_flags(velkaro_x86::native_source()); }

QOR264D_ARCH_API void Qor264D_emms(void) { velkaro_x86::native_emms(); }

QOR264D_ARCH_API void Qor264D_stack_align(Qor264D_loop_filter_fn fn, uint8_t* q0, int stride, int alpha, int beta,
                                          const int8_t* tc0) {
    // The x86-64 calling convention keeps the stack 16-byte aligned at every call.
    fn(q0, stride, alpha, beta, tc0);
    velkaro_x86::native_emms();
}

}  // extern "C"
