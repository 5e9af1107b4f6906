#pragma once
// Pictures: an image object loaded from a file (it keeps its load status, as the program tests it) and
// bitmap handles, numbers of a table that hold a picture until DeleteObject.
#include <memory>

#include "velkaro_ui/win_types.h"

class QImage;

namespace ui {

// Load status of an image.
enum class Status { Ok = 0, InvalidParameter = 2, OutOfMemory = 3, FileNotFound = 10, UnknownImageFormat = 13 };

// A picture loaded from a file. A file that cannot be read or decoded still gives an object, whose
// status says why and which draws nothing (width and height 0).
class VELKARO_UI_API Image {
public:
    explicit Image(const wchar_t* path);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Status GetLastStatus() const { return status_; }
    UINT GetWidth() const;
    UINT GetHeight() const;
    // Makes a bitmap handle of the picture laid over an opaque background colour (0xAARRGGBB; the
    // alpha is taken as opaque). Ok and the handle, or the status and a null handle for a picture that
    // did not load or a null out.
    Status GetHBITMAP(uint32_t background, HBITMAP* out) const;
    // The decoded picture (empty when it did not load).
    const QImage& image() const;

private:
    std::unique_ptr<QImage> image_;
    Status status_;
};

// Frees a bitmap handle; FALSE for a handle that is not live.
VELKARO_UI_API BOOL DeleteObject(HBITMAP bitmap);
// The number of live bitmap handles (tests watch it for leaks).
VELKARO_UI_API size_t LiveBitmapCount();
// The picture of a live handle into out; false for a dead handle.
VELKARO_UI_API bool BitmapImage(HBITMAP bitmap, QImage* out);

}  // namespace ui
