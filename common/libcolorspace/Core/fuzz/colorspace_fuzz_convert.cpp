// Fuzzes both entry points: format code, direction, sizes and strides come from the input; the buffers are sized
// exactly by the layout, so any access outside it is reported.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "colorspace_api.h"

namespace {

// Takes up to two bytes, high byte first, and moves data and size past them, so the next call
// reads on from there. Bytes 01 02 make 258, which mod 70 leaves 48. Exhausted input yields 0, and
// a mod of 0 returns the raw value.
uint32_t take(const uint8_t*& data, size_t& size, uint32_t mod) {
    uint32_t v = 0;
    for (int i = 0; i < 2 && size > 0; ++i, ++data, --size) v = v << 8 | *data;
    return mod ? v % mod : v;
}

// The division follows the multiplication, so each chroma plane rounds down: stride 3 and height 3
// give 9 + 2 * 2 = 13 bytes.
size_t i420_size(uint32_t stride, uint32_t height) {
    const size_t area = static_cast<size_t>(stride) * height;
    return area + 2 * (area / 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t kCodes[] = {2, 3, 5, 7, 8, 9, 12, 13, 15, 16};
    const int32_t code = kCodes[take(data, size, sizeof kCodes / sizeof kCodes[0])];
    const bool to_i420 = take(data, size, 2) == 0;
    const uint32_t width = take(data, size, 70);
    const uint32_t height = take(data, size, 70);
    // Strides count pixels and are drawn independently of the width, so one shorter than the width
    // can occur.
    const uint32_t src_stride = take(data, size, 80);
    const uint32_t dst_stride = take(data, size, 80);
    auto bpp = [](int32_t c) -> size_t { return c == 2 || c == 3 ? 2 : (c == 8 ? 3 : 4); };
    std::vector<uint8_t> src, dst;
    if (to_i420) {
        if (code == 15 || code == 16) {
            const size_t area = static_cast<size_t>(width) * height;
            // Planar sources are sized from the width, not from the strides drawn above.
            src.resize(code == 15 ? area * 3 / 2 + static_cast<size_t>(width / 2) * height : 3 * area);
            dst.resize(area + 2 * (area / 4));
        } else {
            src.resize(static_cast<size_t>(src_stride) * bpp(code) * height);
            dst.resize(i420_size(dst_stride, height));
        }
    } else {
        src.resize(i420_size(src_stride, height));
        dst.resize(static_cast<size_t>(dst_stride) * bpp(code) * height);
    }
    // The rest of the input repeats as picture content; when nothing is left, a counting pattern
    // avoids the modulo by zero.
    for (size_t i = 0; i < src.size(); ++i) src[i] = size ? data[i % size] : static_cast<uint8_t>(i);
    // Empty vectors give null pointers, which the entry points must take too.
    if (to_i420) {
        colorspace_convert_to_i420(code, src.empty() ? nullptr : src.data(), dst.empty() ? nullptr : dst.data(), width,
                                   height, src_stride, dst_stride);
    } else {
        colorspace_convert_from_i420(code, src.empty() ? nullptr : src.data(), dst.empty() ? nullptr : dst.data(),
                                     width, height, src_stride, dst_stride);
    }
    return 0;
}
