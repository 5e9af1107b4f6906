#pragma once
// The capture's BGRA to I420 conversion (BT.601 limited range, chroma from the top-left pixel of each 2 x 2 block),
// in a portable form that is the reference and in vector forms that give the same bytes.
#include <cstdint>

namespace velkaro_x86 {
struct CpuidSource;
}

namespace plumet {

enum class I420Kernel { kPortable, kSse2, kAvx2 };

// Whether this processor (and system) runs the kernel.
bool I420KernelRuns(I420Kernel kernel);
// The fastest kernel that runs on the processor `src` describes.
I420Kernel BestI420KernelFor(const velkaro_x86::CpuidSource& src);
// The fastest kernel that runs here, decided once.
I420Kernel BestI420Kernel();

// Converts height rows of a picture (pictureWidth pixels of blue, green, red, alpha, rows stride bytes apart) into
// an I420 frame width x height (luma, then the U and the V plane of width / 2 x height / 2); columns past the
// picture repeat its last pixel. Nothing for a width, height or picture width of 0. A kernel that does not run
// here falls back to the portable one.
void BgraToI420(const uint8_t* bgra, uint32_t stride, uint32_t pictureWidth, uint8_t* yuv, uint32_t width,
                uint32_t height, I420Kernel kernel);

}  // namespace plumet
