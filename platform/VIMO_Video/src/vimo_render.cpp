// The render family: a render shows one stream (a capture or a decoder) in an X11 window when its window token is
// a window id of the display named by DISPLAY, and otherwise only counts the frames and keeps the last one. The
// frames come on the stream's own thread through RenderFeed; the caller's thread sets the render up.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>
#include <xcb/xcb.h>

#include "vimo_internal.h"
#include "wirebytes/wire_bytes.h"

namespace vimo {
namespace {

// DecodePicture refuses a start picture wider or higher than this, so its row lengths and sizes
// stay well within the int that libyuv takes.
constexpr uint32_t kMaxSide = 4096;

// An X11 window drawn into with plain PutImage requests (32 bits per pixel, BGRX), one connection per render.
class XWindowTarget {
public:
    // The target for a window token, or null when the token names no window of the display (or there is none).
    static std::unique_ptr<XWindowTarget> Open(void* token) {
        // The token is a pointer only in type: its value is the window id. X ids have 32 bits, so
        // zero or anything larger means that there is no window to draw in.
        const uintptr_t id = reinterpret_cast<uintptr_t>(token);
        if (id == 0 || id > std::numeric_limits<uint32_t>::max()) return nullptr;
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        // xcb reports a failed connect through an error state on the object it returns, and that
        // object still has to be released with xcb_disconnect.
        if (conn == nullptr || xcb_connection_has_error(conn)) {
            if (conn != nullptr) xcb_disconnect(conn);
            return nullptr;
        }
        const auto window = static_cast<xcb_window_t>(id);
        // An id that names no window gives a null reply. The depth then stays 0, matches no format
        // below, and the token is refused on the same path as an unsuitable depth.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
        const uint8_t depth = geometry != nullptr ? geometry->depth : 0;
        free(geometry);
        // Only depths whose pixels are 32-bit BGRX words can take the converted rows as they are.
        bool usable = false;
        // The setup data belongs to the connection and must not be freed.
        const xcb_setup_t* setup = xcb_get_setup(conn);
        const bool little = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        // For example, depth 24 stored in 32 bits on a little-endian server is accepted, while
        // depth 16, or depth 24 packed into 24 bits, is refused.
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
            if (it.data->depth == depth && (depth == 24 || depth == 32) && it.data->bits_per_pixel == 32) usable = little;
        if (!usable) {
            xcb_disconnect(conn);
            return nullptr;
        }
        std::unique_ptr<XWindowTarget> target(new XWindowTarget);
        // From here the target owns the connection and its destructor closes it. The returns above
        // have no target yet and disconnect by hand.
        target->conn_ = conn;
        target->window_ = window;
        target->depth_ = depth;
        target->gc_ = xcb_generate_id(conn);
        xcb_create_gc(conn, target->gc_, window, 0, nullptr);
        // For example, 65535 units make 262140 bytes. Put cuts the picture into bands by this
        // size.
        const uint32_t maxRequest = xcb_get_maximum_request_length(conn);  // in 4-byte units
        target->maxRequestBytes_ = static_cast<size_t>(maxRequest) * 4;
        return target;
    }
    ~XWindowTarget() {
        // The graphics context goes first, because freeing it is a request on the connection
        // closed next.
        xcb_free_gc(conn_, gc_);
        xcb_disconnect(conn_);
    }

    // Draws the frame over the whole window per the settings; false when the window or the connection is gone.
    bool Draw(const I420Frame& input, const VIMO_V_RENDER_PARAMS& params) {
        if (xcb_connection_has_error(conn_)) return false;
        // The size is asked for again with each frame, so a resized window is followed without
        // listening for events. A null reply means that the window is gone, and Show then drops
        // the target.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window_), nullptr);
        if (geometry == nullptr) return false;
        const uint32_t ww = geometry->width, wh = geometry->height;
        free(geometry);
        // Nothing can be shown here, but the window still exists, so the result is true and the
        // target is kept. It also keeps zero out of the divisions in Place and Put.
        if (ww == 0 || wh == 0 || input.width == 0 || input.height == 0) return true;
        // This refers either to the input itself or to rotated_, which stays valid until the next
        // call of Rotated.
        const I420Frame& frame = Rotated(input, params.eRotateAngle);
        // Zeroing the whole canvas makes the bars black and removes the previous picture where the
        // new one does not reach.
        canvas_.assign(static_cast<size_t>(ww) * wh * 4, 0);
        Place(frame, params.eDisplayMode, ww, wh);
        Put(ww, wh);
        return !xcb_connection_has_error(conn_);
    }

private:
    XWindowTarget() = default;

    const I420Frame& Rotated(const I420Frame& in, uint32_t angle) {
        // Angle 0 takes this way too, so an unrotated frame is passed on without a copy.
        if (angle != 90 && angle != 180 && angle != 270) return in;
        const bool swap = angle != 180;
        // A quarter turn swaps the sides: 640x480 becomes 480x640 at 90 or 270 and stays 640x480
        // at 180.
        rotated_.Resize(swap ? in.height : in.width, swap ? in.width : in.height);
        // Chroma planes have half the width and height, rounded up, so a frame 5 pixels wide has
        // chroma rows of 3 bytes.
        const uint32_t icw = (in.width + 1) / 2, ich = (in.height + 1) / 2, ocw = (rotated_.width + 1) / 2;
        const uint8_t* y = in.data.data();
        const uint8_t* u = y + static_cast<size_t>(in.width) * in.height;
        const uint8_t* v = u + static_cast<size_t>(icw) * ich;
        uint8_t* oy = rotated_.data.data();
        uint8_t* ou = oy + static_cast<size_t>(rotated_.width) * rotated_.height;
        uint8_t* ov = ou + static_cast<size_t>(ocw) * ((rotated_.height + 1) / 2);
        // The size passed is that of the source, while the output strides are those of the turned
        // frame. The values of libyuv's rotation modes are the degrees themselves, so the angle
        // can be cast.
        libyuv::I420Rotate(y, static_cast<int>(in.width), u, static_cast<int>(icw), v, static_cast<int>(icw), oy,
                           static_cast<int>(rotated_.width), ou, static_cast<int>(ocw), ov, static_cast<int>(ocw),
                           static_cast<int>(in.width), static_cast<int>(in.height),
                           static_cast<libyuv::RotationMode>(angle));
        return rotated_;
    }

    // Chooses the part of the frame shown and where it goes: 0 stretched over the window, 1 fitted with bars,
    // 2 filling the window with the overhang cut, 3 unscaled and centred (cut where larger).
    void Place(const I420Frame& f, uint32_t mode, uint32_t ww, uint32_t wh) {
        // s marks the part taken from the frame, d the place in the window. These defaults, the
        // whole frame over the whole window, are already mode 0.
        uint32_t sx = 0, sy = 0, sw = f.width, sh = f.height;
        uint32_t dx = 0, dy = 0, dw = ww, dh = wh;
        const uint64_t fw = f.width, fh = f.height;
        // The shapes are compared by cross products in 64 bits, without rounding. 1920x1080 in an
        // 800x800 window: 1920*800 exceeds 1080*800, so the width fills and dh = 1080*800/1920 =
        // 450, with dy = 175. The minimum of 1 keeps a very flat or narrow frame from scaling to
        // nothing.
        if (mode == 1) {
            if (fw * wh > fh * ww) dh = std::max<uint32_t>(1, static_cast<uint32_t>(fh * ww / fw));
            else dw = std::max<uint32_t>(1, static_cast<uint32_t>(fw * wh / fh));
            dx = (ww - dw) / 2;
            dy = (wh - dh) / 2;
        } else if (mode == 2) {
            // Here the source is cut instead. 1920x1080 in an 800x800 window keeps sw =
            // 1080*800/800 = 1080 columns, starting at sx = 420.
            if (fw * wh > fh * ww) sw = std::max<uint32_t>(2, static_cast<uint32_t>(fh * ww / wh));
            else sh = std::max<uint32_t>(2, static_cast<uint32_t>(fw * wh / ww));
            // The lower bound of 2 can exceed a frame that is 1 pixel wide or high, so the part is
            // limited to the frame again.
            sw = std::min(sw, f.width);
            sh = std::min(sh, f.height);
            // The start is rounded down to an even pixel, because one chroma sample covers two
            // luma pixels each way; an odd start would shift the colours against the picture. An
            // offset of 421 becomes 420.
            sx = (f.width - sw) / 2 & ~1u;
            sy = (f.height - sh) / 2 & ~1u;
        } else if (mode == 3) {
            // Each side is handled on its own. 1920x1080 in 800x600 is cut to 800x600 from (560,
            // 240), while 640x480 is shown whole at (80, 60).
            sw = std::min(f.width, ww);
            sh = std::min(f.height, wh);
            sx = (f.width - sw) / 2 & ~1u;
            sy = (f.height - sh) / 2 & ~1u;
            dw = sw;
            dh = sh;
            dx = (ww - dw) / 2;
            dy = (wh - dh) / 2;
        }
        const uint32_t cw = (f.width + 1) / 2;
        const uint8_t* y = f.data.data() + static_cast<size_t>(sy) * f.width + sx;
        // The start inside the chroma planes is half the luma start, which is exact because sx and
        // sy are even.
        const uint8_t* u = f.data.data() + static_cast<size_t>(f.width) * f.height + static_cast<size_t>(sy / 2) * cw +
                           sx / 2;
        // Adding one whole chroma plane to the shifted u pointer carries the same start over to v.
        const uint8_t* v = u + static_cast<size_t>(cw) * ((f.height + 1) / 2);
        // Only the visible rectangle is scaled, not the window, so the bars cost no conversion.
        scaled_.Resize(dw, dh);
        const uint32_t dcw = (dw + 1) / 2;
        uint8_t* oy = scaled_.data.data();
        uint8_t* ou = oy + static_cast<size_t>(dw) * dh;
        uint8_t* ov = ou + static_cast<size_t>(dcw) * ((dh + 1) / 2);
        // The source strides stay those of the full frame while the source size is that of the
        // chosen part; this is how the cut is made without copying.
        libyuv::I420Scale(y, static_cast<int>(f.width), u, static_cast<int>(cw), v, static_cast<int>(cw),
                          static_cast<int>(sw), static_cast<int>(sh), oy, static_cast<int>(dw), ou,
                          static_cast<int>(dcw), ov, static_cast<int>(dcw), static_cast<int>(dw),
                          static_cast<int>(dh), libyuv::kFilterBilinear);
        // The first pixel of the picture on the canvas, at 4 bytes per pixel: with dx = 0 and dy =
        // 175 in a window 800 wide, byte 560000. The stride of a full window row below steps over
        // the side bars.
        uint8_t* at = canvas_.data() + (static_cast<size_t>(dy) * ww + dx) * 4;
        // libyuv's ARGB lies in memory as B, G, R, A, which is the byte order that Open checked
        // the window for.
        libyuv::I420ToARGB(oy, static_cast<int>(dw), ou, static_cast<int>(dcw), ov, static_cast<int>(dcw), at,
                           static_cast<int>(ww * 4), static_cast<int>(dw), static_cast<int>(dh));
    }

    // PutImage in bands of rows that each fit one request.
    void Put(uint32_t ww, uint32_t wh) {
        const size_t row = static_cast<size_t>(ww) * 4;
        // The 64 bytes leave room for the request's own header. The comparison keeps the unsigned
        // subtraction from wrapping.
        const size_t room = maxRequestBytes_ > 64 ? maxRequestBytes_ - 64 : 0;
        // With 262140 bytes and a window 1920 wide, a row takes 7680 bytes and a band 262076/7680
        // = 34 rows, so 1080 rows go out as 32 requests, the last with 26 rows. At least one row
        // is needed for the loop to advance.
        const uint32_t band = static_cast<uint32_t>(std::max<size_t>(1, room / row));
        for (uint32_t y = 0; y < wh; y += band) {
            const uint32_t rows = std::min(band, wh - y);
            xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(ww),
                          static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, depth_,
                          static_cast<uint32_t>(row * rows), canvas_.data() + row * y);
        }
        // A round trip: the picture is on the screen when the frame counts as drawn, and a slow server holds the
        // stream's thread back instead of queueing pictures without bound.
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    uint8_t depth_ = 0;
    size_t maxRequestBytes_ = 0;
    // Kept between frames so that their memory can be used again. Draw runs under the render's
    // lock, so one frame at a time works on them.
    I420Frame rotated_, scaled_;
    std::vector<uint8_t> canvas_;
};

// One render, held by shared pointers so that a frame or call already using it can finish after
// Delete has taken it out of the registry. The code here never holds this lock and the registry's
// together, so the two need no order between them.
struct RenderObject {
    VIMO_V_HANDLE handle = 0;
    std::mutex lock;  // the caller's set-up against a frame being taken on the stream's thread
    void* window = nullptr;
    // Null when the token named no usable window or after a failed Draw. It is opened only in
    // Create, so a lost window is not looked for again, though frames are still counted and kept.
    std::unique_ptr<XWindowTarget> target;
    // Also read under the registry's lock alone, to pick the renders a frame goes to.
    std::atomic<VIMO_V_HANDLE> source{0};
    VIMO_V_RENDER_PARAMS params{0, 0, 0, 0, 30};
    bool started = false;
    // Needed because RenderFeed may have picked this render just before Delete removed it.
    bool deleted = false;
    I420Frame start;
    I420Frame last;
    // uiFrames counts frames taken from the stream, uiDrawn the successful calls of Draw. The
    // start image counts only in the second.
    VIMO_V_RENDER_STATISTICS stats{};

    // Draws the picture when there is a window (under lock); a window that went away ends the drawing.
    void Show(const I420Frame& picture) {
        if (target == nullptr) return;
        if (target->Draw(picture, params)) ++stats.uiDrawn;
        else target.reset();
    }
};

// The live renders, owned here; the handle table points at them.
struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<RenderObject>> renders;
};

// Lets the unload step see whether a registry was ever made, without making one by calling R().
std::atomic<Registry*> g_registry{nullptr};

Registry& R() {
    static Registry* registry = [] {
        auto* made = new Registry;
        g_registry = made;
        return made;
    }();
    return *registry;
}

// Freed with the library when no render is left (see the engine's registries).
__attribute__((destructor)) void FreeRegistryAtUnload() {
    if (!EngineIdleAtUnload()) return;
    Registry* r = g_registry.exchange(nullptr);
    if (r == nullptr) return;
    {
        // The block ends before the delete, since the mutex is part of the registry and must be
        // unlocked before it is destroyed.
        std::lock_guard<std::mutex> hold(r->lock);
        if (!r->renders.empty()) return;
    }
    delete r;
}

// Returns shared ownership, or null for a handle with no live render. The registry's lock is
// released on return, so callers take the render's own lock afterwards.
std::shared_ptr<RenderObject> Find(VIMO_V_HANDLE handle) {
    Registry& r = R();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const auto& render : r.renders)
        if (render->handle == handle) return render;
    return nullptr;
}

}  // namespace

// Turns an uncompressed 24 or 32 bit BMP into I420. Each check of the headers comes before out is
// resized, so a refused header leaves out untouched.
bool DecodePicture(const uint8_t* data, size_t length, I420Frame& out) {
    constexpr size_t kHeaders = 54;  // file header 14 + information header 40
    if (data == nullptr || length < kHeaders || data[0] != 'B' || data[1] != 'M') return false;
    // The reader covers just the headers, whose presence the length check has established; the
    // fields read below end at byte 34.
    wirebytes::Reader head(data, kHeaders);
    head.skip(10);  // "BM", file size, two reserved words
    const uint32_t offset = head.le32();
    const uint32_t infoSize = head.le32();
    const int32_t width = static_cast<int32_t>(head.le32());
    const int32_t height = static_cast<int32_t>(head.le32());
    // The two reads are separate declarators, so they run from left to right, as the fields stand
    // in the file.
    const uint16_t planes = head.le16(), bits = head.le16();
    const uint32_t compression = head.le32();
    // Longer information headers are accepted, because they begin with the same 40 bytes; offset
    // tells where the pixels start.
    if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0) return false;
    // The smallest int32 has no positive counterpart, so negating it below would overflow.
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) return false;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height < 0 ? -height : height);
    if (w > kMaxSide || h > kMaxSide) return false;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride
    // of 16.
    const size_t stride = (static_cast<size_t>(w) * (bits / 8) + 3) & ~static_cast<size_t>(3);
    // The order matters: offset is checked against length before the subtraction, which would wrap
    // otherwise. Dividing by the stride asks for h full rows without a product: 3 rows of 16 bytes
    // need 48 bytes after offset.
    if (offset < 14 + static_cast<size_t>(infoSize) || offset > length || (length - offset) / stride < h) return false;
    out.Resize(w, h);
    const uint8_t* src = data + offset;
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* y = out.data.data();
    uint8_t* u = y + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    // Rows stand bottom first unless the height is negative; libyuv flips for a negative height.
    const int rows = height < 0 ? static_cast<int>(h) : -static_cast<int>(h);
    // libyuv's RGB24 and ARGB both start with blue in memory, as BMP pixels do. The fourth byte of
    // 32 bit pixels does not affect the result.
    const int r = bits == 24
                      ? libyuv::RGB24ToI420(src, static_cast<int>(stride), y, static_cast<int>(w), u,
                                            static_cast<int>(cw), v, static_cast<int>(cw), static_cast<int>(w), rows)
                      : libyuv::ARGBToI420(src, static_cast<int>(stride), y, static_cast<int>(w), u,
                                           static_cast<int>(cw), v, static_cast<int>(cw), static_cast<int>(w), rows);
    return r == 0;
}

void RenderFeed(VIMO_V_HANDLE source, const I420Frame& frame) {
    // The renders are picked under the registry's lock and drawn after it is released, so a slow
    // window does not block Create, Delete or Find for other renders.
    std::vector<std::shared_ptr<RenderObject>> takers;
    {
        Registry& r = R();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const auto& render : r.renders)
            if (render->source == source) takers.push_back(render);
    }
    for (const auto& render : takers) {
        std::lock_guard<std::mutex> hold(render->lock);
        // Checked again under the render's lock, since the caller may have deleted, stopped or
        // rebound the render after it was picked.
        if (render->deleted || !render->started || render->source != source) continue;
        ++render->stats.uiFrames;
        render->stats.uiWidth = frame.width;
        render->stats.uiHeight = frame.height;
        // Stored before drawing and whether or not there is a window, so GetSnapshot also works
        // for a render that only counts.
        render->last = frame;
        render->Show(frame);
    }
}

}  // namespace vimo

using namespace vimo;

extern "C" {

int32_t VIMO_V_Render_Create(VIMO_V_HANDLE* phRender, void* pWindow, uint32_t uiReserved) {
    (void)uiReserved;
    if (phRender == nullptr) return VIMO_V_ERR_PARAM;
    if (!EngineStarted()) return VIMO_V_ERR_STATE;
    auto render = std::make_shared<RenderObject>();
    render->window = pWindow;
    // Opened before the registry's lock is taken, because it waits for answers from the X server.
    // A null target is no error: the render is created without a window.
    render->target = XWindowTarget::Open(pWindow);
    Registry& r = R();
    std::lock_guard<std::mutex> hold(r.lock);
    // The handle is set before the render enters the list, all under one lock, so Find cannot meet
    // a listed render without its handle.
    render->handle = HandleAdd(Kind::Render, render.get());
    r.renders.push_back(render);
    *phRender = render->handle;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_Delete(VIMO_V_HANDLE hRender) {
    std::shared_ptr<RenderObject> render;
    {
        Registry& r = R();
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = std::find_if(r.renders.begin(), r.renders.end(),
                               [hRender](const auto& x) { return x->handle == hRender; });
        if (it == r.renders.end() || !HandleRemove(hRender)) return VIMO_V_ERR_HANDLE;
        // This reference keeps the render alive once the list has let go of it.
        render = *it;
        r.renders.erase(it);
    }
    // A frame being drawn on the stream's thread ends before the window is let go.
    std::lock_guard<std::mutex> hold(render->lock);
    render->deleted = true;
    // Closes the window connection now, even if a feed still holds a reference to the render.
    render->target.reset();
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_SetStartImage(VIMO_V_HANDLE hRender, const VIMO_V_FRAME* pstPicture) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstPicture == nullptr || pstPicture->uiFormat != VIMO_V_FORMAT_PICTURE) return VIMO_V_ERR_PARAM;
    I420Frame picture;
    // Decoded into a local picture before locking: frames do not wait for the conversion, and a
    // picture that fails leaves the earlier start image in place.
    if (!DecodePicture(pstPicture->pData, pstPicture->uiLength, picture)) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(render->lock);
    render->start = std::move(picture);
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_GetStartImageSize(VIMO_V_HANDLE hRender, uint32_t* puiWidth, uint32_t* puiHeight) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    if (puiWidth == nullptr || puiHeight == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(render->lock);
    *puiWidth = render->start.width;
    *puiHeight = render->start.height;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_AddStream(VIMO_V_HANDLE hRender, VIMO_V_HANDLE hSource) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    if (HandleFind(hSource, Kind::Capture) == nullptr && HandleFind(hSource, Kind::Decoder) == nullptr)
        return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(render->lock);
    // A render has one source, so adding a second stream replaces the first. Several renders may
    // share a source.
    render->source = hSource;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_RemoveStream(VIMO_V_HANDLE hRender) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(render->lock);
    if (render->source == 0) return VIMO_V_ERR_NOT_FOUND;
    // A frame already picked for this render is dropped by the second check in RenderFeed. The
    // last frame and the counts stay.
    render->source = 0;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_SetParams(VIMO_V_HANDLE hRender, const VIMO_V_RENDER_PARAMS* pstParams) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    // The remainder test refuses 45, and the upper bound refuses 360, which would pass it.
    if (pstParams == nullptr || pstParams->eDisplayMode > 3 || pstParams->eRotateAngle % 90 != 0 ||
        pstParams->eRotateAngle > 270)
        return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(render->lock);
    // Used from the next picture drawn; the one on the screen is not redrawn.
    render->params = *pstParams;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_Start(VIMO_V_HANDLE hRender) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(render->lock);
    if (render->started) return VIMO_V_OK;
    render->started = true;
    // The start image only fills the time before the first frame. uiFrames is not reset by Stop,
    // so a restart after frames have come does not show it again.
    if (render->stats.uiFrames == 0 && !render->start.data.empty()) render->Show(render->start);
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_Stop(VIMO_V_HANDLE hRender) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    std::lock_guard<std::mutex> hold(render->lock);
    // Frames that come while stopped are neither counted nor kept. The window keeps its
    // connection, and the last frame stays available for a snapshot.
    render->started = false;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_GetStatistics(VIMO_V_HANDLE hRender, VIMO_V_RENDER_STATISTICS* pstStatistics) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstStatistics == nullptr) return VIMO_V_ERR_PARAM;
    std::lock_guard<std::mutex> hold(render->lock);
    *pstStatistics = render->stats;
    return VIMO_V_OK;
}

int32_t VIMO_V_Render_GetSnapshot(VIMO_V_HANDLE hRender, VIMO_V_FRAME* pstSnapshot) {
    auto render = Find(hRender);
    if (render == nullptr) return VIMO_V_ERR_HANDLE;
    if (pstSnapshot == nullptr || pstSnapshot->pData == nullptr || pstSnapshot->uiFormat != VIMO_V_FORMAT_PICTURE)
        return VIMO_V_ERR_PARAM;
    I420Frame last;
    {
        std::lock_guard<std::mutex> hold(render->lock);
        // No frame has been taken yet; the start image does not count as one.
        if (render->last.data.empty()) return VIMO_V_ERR_STATE;
        last = render->last;
    }
    // Runs outside the lock, so the stream's thread does not wait for the writing. The picture is
    // the frame as it came, since rotation and scaling happen only in the window target.
    return WriteSnapshot(last, pstSnapshot);
}

}  // extern "C"
