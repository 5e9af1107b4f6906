// SSSE3 luma and chroma prediction; this file alone is compiled for SSSE3 and is bound only when the processor
// reports it.
#ifndef __SSSE3__
#error "compile with SSSE3 enabled"
#endif
#define QOR264D_ISA ssse3
#include "Qor264D_mc_x86_body.h"
