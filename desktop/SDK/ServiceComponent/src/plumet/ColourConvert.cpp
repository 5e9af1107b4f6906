// The configuration manager's exported frame conversions: packed blue-green-red pixels to planar YUV 4:4:4 or
// I420 and back, and the pass that limits the chroma of a planar frame.
#include <cstdlib>
#include <cstring>

#include "plumet/ConfigManager.h"
#include "plumet/Profile.h"
#include "plumet_log.h"

namespace {

uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// Truncated toward zero, then clamped.
uint8_t Truncate(double value) { return Clamp(static_cast<int>(value)); }

struct Yuv {
    uint8_t y, u, v;
};

Yuv Convert(const uint8_t* bgr) {
    const double b = bgr[0], g = bgr[1], r = bgr[2];
    return {Truncate(0.114 * b + 0.587 * g + 0.299 * r), Truncate(0.499 * b - 0.331 * g - 0.169 * r + 128),
            Truncate(-0.0813 * b - 0.418 * g + 0.499 * r + 128)};
}

size_t Pixels(int32_t width, int32_t height) {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// The four limiting numbers of the settings, in their order: U limit, V limit, U luma offset, V luma offset.
struct Limits {
    int32_t uLimit, vLimit, uOffset, vOffset;
};

Limits SettingsLimits() {
    return {gProfile.furtherNumbers[0], gProfile.furtherNumbers[1], gProfile.furtherNumbers[2],
            gProfile.furtherNumbers[3]};
}

// A work buffer of width x height x 3 bytes (at least one); null logged.
uint8_t* WorkBuffer(int32_t width, int32_t height, const char* op) {
    const size_t bytes = Pixels(width, height) * 3;
    auto* buffer = static_cast<uint8_t*>(std::calloc(bytes != 0 ? bytes : 1, 1));
    if (buffer == nullptr) plumet::LogError(op, "[ConfigManager]Malloc pYUVData failed.");
    return buffer;
}

}  // namespace

int32_t CConfigManager::RGB2YUV444(int32_t width, int32_t height, const uint8_t* in, uint8_t* out) {
    if (in == nullptr || out == nullptr) return 0;
    const size_t pixels = Pixels(width, height);
    for (size_t i = 0; i < pixels; ++i) {
        const Yuv p = Convert(in + i * 3);
        out[i] = p.y;
        out[pixels + i] = p.u;
        out[2 * pixels + i] = p.v;
    }
    return 1;
}

int32_t CConfigManager::YUV4442RGB(int32_t width, int32_t height, const uint8_t* in, uint8_t* out) {
    if (in == nullptr || out == nullptr) return 0;
    const size_t pixels = Pixels(width, height);
    for (size_t i = 0; i < pixels; ++i) {
        const double y = in[i];
        const int u = in[pixels + i] - 128;
        const int v = in[2 * pixels + i] - 128;
        out[i * 3] = Truncate(y + 1.772 * u);
        out[i * 3 + 1] = Truncate(y - 0.343 * u - 0.714 * v);
        out[i * 3 + 2] = Truncate(y + 1.4 * v);
    }
    return 1;
}

int32_t CConfigManager::RGB2YUV420(int32_t width, int32_t height, const uint8_t* in, uint8_t* out) {
    if (in == nullptr || out == nullptr) return 0;
    const size_t pixels = Pixels(width, height);
    if (pixels == 0) return 1;
    const size_t w = static_cast<size_t>(width);
    const size_t halfWidth = w / 2, halfHeight = static_cast<size_t>(height) / 2;
    uint8_t* uPlane = out + pixels;
    uint8_t* vPlane = uPlane + halfWidth * halfHeight;
    for (size_t i = 0; i < halfHeight; ++i) {
        for (size_t j = 0; j < halfWidth; ++j) {
            int uSum = 0, vSum = 0;
            for (size_t row = 2 * i; row < 2 * i + 2; ++row) {
                for (size_t col = 2 * j; col < 2 * j + 2; ++col) {
                    const Yuv p = Convert(in + (row * w + col) * 3);
                    out[row * w + col] = p.y;
                    uSum += p.u;
                    vSum += p.v;
                }
            }
            uPlane[i * halfWidth + j] = static_cast<uint8_t>(uSum / 4);
            vPlane[i * halfWidth + j] = static_cast<uint8_t>(vSum / 4);
        }
    }
    return 1;
}

bool CConfigManager::OnYUV444Process(int32_t width, int32_t height, uint8_t* frame, int32_t uLimit, int32_t vLimit,
                                     int32_t uLumaOffset, int32_t vLumaOffset) {
    if (frame == nullptr) return false;
    const size_t pixels = Pixels(width, height);
    for (size_t i = 0; i < pixels; ++i) {
        int y = frame[i];
        uint8_t& u = frame[pixels + i];
        uint8_t& v = frame[2 * pixels + i];
        // A limit outside a byte's range is written clamped rather than wrapped.
        if (u > uLimit) {
            y = Clamp(y + uLumaOffset);
            u = Clamp(uLimit);
        }
        if (v > vLimit) {
            y = Clamp(y + vLumaOffset);
            v = Clamp(vLimit);
        }
        frame[i] = static_cast<uint8_t>(y);
    }
    return true;
}

bool CConfigManager::OnYUV420Process(int32_t width, int32_t height, uint8_t* frame, int32_t uLimit, int32_t vLimit,
                                     int32_t uLumaOffset, int32_t vLumaOffset) {
    if (frame == nullptr) return false;
    const size_t pixels = Pixels(width, height);
    if (pixels == 0) return true;
    const size_t w = static_cast<size_t>(width);
    const size_t halfWidth = w / 2, halfHeight = static_cast<size_t>(height) / 2;
    uint8_t* uPlane = frame + pixels;
    uint8_t* vPlane = uPlane + halfWidth * halfHeight;
    for (size_t i = 0; i < halfHeight; ++i) {
        for (size_t j = 0; j < halfWidth; ++j) {
            uint8_t* top = frame + 2 * i * w + 2 * j;
            uint8_t* bottom = top + w;
            uint8_t& u = uPlane[i * halfWidth + j];
            uint8_t& v = vPlane[i * halfWidth + j];
            int y = top[0];
            auto fill = [&](int value) { top[0] = top[1] = bottom[0] = bottom[1] = static_cast<uint8_t>(value); };
            if (u > uLimit) {
                y = Clamp(top[0] + uLumaOffset);
                fill(y);
                u = Clamp(uLimit);
            }
            if (v > vLimit) {
                y = Clamp(y + vLumaOffset);
                fill(y);
                v = Clamp(vLimit);
            }
        }
    }
    return true;
}

bool CConfigManager::PreProcess(int32_t width, int32_t height, const uint8_t* in, uint8_t* out) {
    if (in == nullptr || out == nullptr) return false;
    uint8_t* work = WorkBuffer(width, height, "CConfigManager::PreProcess");
    if (work == nullptr) return false;
    const Limits limits = SettingsLimits();
    RGB2YUV444(width, height, in, work);
    OnYUV444Process(width, height, work, limits.uLimit, limits.vLimit, limits.uOffset, limits.vOffset);
    YUV4442RGB(width, height, work, out);
    std::free(work);
    return true;
}

bool CConfigManager::PreProcessRGB2YUV420(int32_t width, int32_t height, const uint8_t* in, uint8_t* out) {
    if (in == nullptr || out == nullptr) return false;
    uint8_t* work = WorkBuffer(width, height, "CConfigManager::PreProcessRGB2YUV420");
    if (work == nullptr) return false;
    const Limits limits = SettingsLimits();
    RGB2YUV420(width, height, in, work);
    OnYUV420Process(width, height, work, limits.uLimit, limits.vLimit, limits.uOffset, limits.vOffset);
    std::memcpy(out, work, Pixels(width, height) * 3);
    std::free(work);
    return true;
}
