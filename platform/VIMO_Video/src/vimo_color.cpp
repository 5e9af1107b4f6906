// The libraries the engine loads by name from its own folder, and the conversions it takes from the colour-space
// library.
#include <dlfcn.h>
#include <string.h>

#include <string>

#include "ownfolder/own_folder.h"
#include "side_by_side.h"
#include "vimo_internal.h"

namespace vimo {
namespace {

// The colour-space library, loaded once by name from the engine's own folder; null when it is missing.
void* ColorLibrary() {
    static void* lib = [] () -> void* {
        void* handle = OpenBesideTheEngine("libVIMO_Video_ColorSpace.so");
        if (handle == nullptr) return nullptr;
        auto init = reinterpret_cast<void (*)()>(dlsym(handle, "colorspace_init"));
        if (init != nullptr) init();
        return handle;
    }();
    return lib;
}

}  // namespace

// The system's one rule (ownfolder), but for an engine whose own file cannot be told: then the bare name.
void* OpenBesideTheEngine(const char* file) {
    return ownfolder::Open(ownfolder::FolderOf(reinterpret_cast<const void*>(&VIMO_V_Capture_InputData)) + file);
}

ToI420Fn ColorToI420() {
    static ToI420Fn fn =
        ColorLibrary() != nullptr ? reinterpret_cast<ToI420Fn>(dlsym(ColorLibrary(), "colorspace_convert_to_i420"))
                                  : nullptr;
    return fn;
}

namespace {

// The library's RGB24 drivers (see colorspace_api.h): the vectorised one, which may decline, then the generic one.
using Rgb24DriverFn = int (*)(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                              uint8_t* v, int v_stride, int width, int height);
struct Rgb24Drivers {
    Rgb24DriverFn vector = nullptr, generic = nullptr;
};

const Rgb24Drivers& ColorRgb24Drivers() {
    static const Rgb24Drivers drivers = [] {
        Rgb24Drivers d;
        if (ColorLibrary() == nullptr) return d;
        d.vector = reinterpret_cast<Rgb24DriverFn>(dlsym(ColorLibrary(), "convert_rgb24_to_i420_x86"));
        d.generic = reinterpret_cast<Rgb24DriverFn>(dlsym(ColorLibrary(), "convert_rgb24_to_i420"));
        return d;
    }();
    return drivers;
}

// A 1080p frame's conversion takes a millisecond and more in one pass, all of it in every picture's delay.
constexpr size_t kConversionBands = 4;

}  // namespace

bool Rgb24ToI420(const uint8_t* rgb, I420Frame& to, bool inBands) {
    const ToI420Fn convert = ColorToI420();
    if (convert == nullptr) return false;
    const uint32_t w = to.width, h = to.height;
    const Rgb24Drivers& drivers = ColorRgb24Drivers();
    if (!inBands || drivers.generic == nullptr || ((w | h) & 1) != 0 || h < 2 * kConversionBands) {
        // The converter leaves an odd last row or column as it finds it: start from black there.
        if ((w | h) & 1) {
            const size_t luma = static_cast<size_t>(w) * h;
            memset(to.data.data(), 0, luma);
            memset(to.data.data() + luma, 128, to.data.size() - luma);
        }
        convert(kColorRgb24, rgb, to.data.data(), w, h, w, w);
        return true;
    }
    // Even sides: the library's layout is the frame's, and each band converts whole row pairs. Source rows are
    // stored bottom row first, so a band's source is the rows below those of the bands above it.
    uint8_t* y = to.data.data();
    uint8_t* u = y + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
    const int stride = static_cast<int>(w) * 3, cw = static_cast<int>(w / 2);
    velkaro::SideBySide(kConversionBands, [&](size_t b) {
        const uint32_t r0 = h / 2 * b / kConversionBands * 2, r1 = h / 2 * (b + 1) / kConversionBands * 2;
        const uint8_t* from = rgb + static_cast<size_t>(h - r1) * stride;
        uint8_t* by = y + static_cast<size_t>(r0) * w;
        uint8_t* bu = u + static_cast<size_t>(r0 / 2) * cw;
        uint8_t* bv = v + static_cast<size_t>(r0 / 2) * cw;
        const int rows = static_cast<int>(r1 - r0);
        if (drivers.vector != nullptr &&
            drivers.vector(from, stride, by, static_cast<int>(w), bu, cw, bv, cw, static_cast<int>(w), rows) != -1)
            return;
        drivers.generic(from, stride, by, static_cast<int>(w), bu, cw, bv, cw, static_cast<int>(w), rows);
    });
    return true;
}

FromI420Fn ColorFromI420() {
    static FromI420Fn fn =
        ColorLibrary() != nullptr ? reinterpret_cast<FromI420Fn>(dlsym(ColorLibrary(), "colorspace_convert_from_i420"))
                                  : nullptr;
    return fn;
}

}  // namespace vimo
