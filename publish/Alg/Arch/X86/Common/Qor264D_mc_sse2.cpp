// SSE2 luma and chroma prediction (the x86-64 baseline).
#define QOR264D_ISA sse2
#include "Qor264D_mc_x86_body.h"
