// Scaling a frame to the coder's size, in bands side by side where that gives the same picture (see ScaleI420 in
// vimo_internal.h).
#include <libyuv/scale.h>

#include <numeric>
#include <vector>

#include "side_by_side.h"
#include "vimo_internal.h"

namespace vimo {
namespace {

// Bands of a plane: with p source rows to q destination rows (the ratio in lowest terms, p >= q), a band of whole
// periods of q destination rows takes whole periods of p source rows, and the filter, sampling each destination
// row at its centre, reads no row of another band. The scaler steps through the source in fixed point with 16
// fraction bits: only where q divides 65536 is that step exact, and a band's rows sampled where the whole plane's are.
constexpr uint32_t kBands = 4;

struct Plane {
    const uint8_t* from;
    uint32_t fromWidth, fromHeight;
    uint8_t* to;
    uint32_t toWidth, toHeight;
};

void AddBands(const Plane& plane, uint32_t bands, std::vector<Plane>& out) {
    const uint32_t g = std::gcd(plane.fromHeight, plane.toHeight);
    const uint32_t p = plane.fromHeight / g, q = plane.toHeight / g, periods = plane.toHeight / q;
    if (p < q || (65536u % q) != 0 || periods < bands) bands = 1;
    for (uint32_t b = 0; b < bands; ++b) {
        const uint32_t d0 = periods * b / bands * q, d1 = periods * (b + 1) / bands * q;
        const uint32_t s0 = d0 / q * p, s1 = d1 / q * p;
        out.push_back({plane.from + static_cast<size_t>(s0) * plane.fromWidth, plane.fromWidth, s1 - s0,
                       plane.to + static_cast<size_t>(d0) * plane.toWidth, plane.toWidth, d1 - d0});
    }
}

void ScaleBand(const Plane& b) {
    libyuv::ScalePlane(b.from, static_cast<int>(b.fromWidth), static_cast<int>(b.fromWidth),
                       static_cast<int>(b.fromHeight), b.to, static_cast<int>(b.toWidth), static_cast<int>(b.toWidth),
                       static_cast<int>(b.toHeight), libyuv::kFilterBilinear);
}

}  // namespace

void ScaleI420(const I420Frame& from, I420Frame& to, bool inBands) {
    const uint32_t fw = from.width, fh = from.height, tw = to.width, th = to.height;
    const uint32_t fcw = (fw + 1) / 2, fch = (fh + 1) / 2, tcw = (tw + 1) / 2, tch = (th + 1) / 2;
    const uint8_t* f = from.data.data();
    uint8_t* t = to.data.data();
    const size_t fy = static_cast<size_t>(fw) * fh, ty = static_cast<size_t>(tw) * th;
    const size_t fc = static_cast<size_t>(fcw) * fch, tc = static_cast<size_t>(tcw) * tch;
    std::vector<Plane> bands;
    AddBands({f, fw, fh, t, tw, th}, inBands ? kBands : 1, bands);
    AddBands({f + fy, fcw, fch, t + ty, tcw, tch}, inBands ? kBands / 2 : 1, bands);
    AddBands({f + fy + fc, fcw, fch, t + ty + tc, tcw, tch}, inBands ? kBands / 2 : 1, bands);
    velkaro::SideBySide(bands.size(), [&](size_t i) { ScaleBand(bands[i]); });
}

}  // namespace vimo
