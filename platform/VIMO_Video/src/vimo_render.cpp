// The render family, headless: a render keeps its start picture (decoded from the file image it is given) and
// draws nothing; frames reach the application through the frame hooks.
#include <string.h>

#include <limits>
#include <mutex>

#include <libyuv/convert.h>

#include "vimo_internal.h"

namespace vimo {
namespace {

struct RenderObject {
    void* window = nullptr;
    I420Frame start;
};

// Renders are driven from one caller thread; the lock only keeps a delete and a lookup apart.
std::mutex& RenderLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t kMaxSide = 4096;

}  // namespace

bool DecodePicture(const uint8_t* data, size_t length, I420Frame& out) {
    constexpr size_t kHeaders = 54;  // file header 14 + information header 40
    if (data == nullptr || length < kHeaders || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = Le32(data + 10);
    const uint32_t infoSize = Le32(data + 14);
    const int32_t width = static_cast<int32_t>(Le32(data + 18));
    const int32_t height = static_cast<int32_t>(Le32(data + 22));
    const uint16_t planes = Le16(data + 26), bits = Le16(data + 28);
    const uint32_t compression = Le32(data + 30);
    if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0) return false;
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) return false;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height < 0 ? -height : height);
    if (w > kMaxSide || h > kMaxSide) return false;
    const size_t stride = (static_cast<size_t>(w) * (bits / 8) + 3) & ~static_cast<size_t>(3);
    if (offset < 14 + static_cast<size_t>(infoSize) || offset > length || (length - offset) / stride < h) return false;
    out.Resize(w, h);
    const uint8_t* src = data + offset;
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* y = out.data.data();
    uint8_t* u = y + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    // Rows stand bottom first unless the height is negative; libyuv flips for a negative height.
    const int rows = height < 0 ? static_cast<int>(h) : -static_cast<int>(h);
    const int r = bits == 24
                      ? libyuv::RGB24ToI420(src, static_cast<int>(stride), y, static_cast<int>(w), u,
                                            static_cast<int>(cw), v, static_cast<int>(cw), static_cast<int>(w), rows)
                      : libyuv::ARGBToI420(src, static_cast<int>(stride), y, static_cast<int>(w), u,
                                           static_cast<int>(cw), v, static_cast<int>(cw), static_cast<int>(w), rows);
    return r == 0;
}

}  // namespace vimo

using namespace vimo;

extern "C" {

int32_t VIMO_V_Render_Create(VIMO_V_HANDLE* phRender, void* pWindow, uint32_t uiReserved) {
    (void)uiReserved;
    if (phRender == nullptr) return VIMO_V_ERR_PARAM;
    if (!EngineStarted()) return VIMO_V_ERR_STATE;
    auto* r = new RenderObject;
    r->window = pWindow;
    std::lock_guard<std::mutex> hold(RenderLock());
    *phRender = HandleAdd(Kind::Render, r);
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_Delete(VIMO_V_HANDLE hRender) {
    std::lock_guard<std::mutex> hold(RenderLock());
    auto* r = static_cast<RenderObject*>(HandleFind(hRender, Kind::Render));
    if (r == nullptr || !HandleRemove(hRender)) return VIMO_V_ERR_HANDLE;
    delete r;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_SetStartImage(VIMO_V_HANDLE hRender, const VIMO_V_FRAME* pstPicture) {
    {
        std::lock_guard<std::mutex> hold(RenderLock());
        if (HandleFind(hRender, Kind::Render) == nullptr) return VIMO_V_ERR_HANDLE;
    }
    if (pstPicture == nullptr || pstPicture->uiFormat != VIMO_V_FORMAT_PICTURE) return VIMO_V_ERR_PARAM;
    I420Frame picture;
    if (!DecodePicture(pstPicture->pData, pstPicture->uiLength, picture)) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(RenderLock());
    auto* r = static_cast<RenderObject*>(HandleFind(hRender, Kind::Render));
    if (r == nullptr) return VIMO_V_ERR_HANDLE;
    r->start = std::move(picture);
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_GetStartImageSize(VIMO_V_HANDLE hRender, uint32_t* puiWidth, uint32_t* puiHeight) {
    std::lock_guard<std::mutex> hold(RenderLock());
    auto* r = static_cast<RenderObject*>(HandleFind(hRender, Kind::Render));
    if (r == nullptr) return VIMO_V_ERR_HANDLE;
    if (puiWidth == nullptr || puiHeight == nullptr) return VIMO_V_ERR_PARAM;
    *puiWidth = r->start.width;
    *puiHeight = r->start.height;
    return VIMO_V_OK;
}

}  // extern "C"
