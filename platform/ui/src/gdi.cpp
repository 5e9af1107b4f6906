// Pictures and the bitmap handle table.
#include "velkaro_ui/gdi.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace ui {

namespace {
std::mutex g_mutex;
std::unordered_map<uintptr_t, QImage>& bitmaps() {
    static auto* m = new std::unordered_map<uintptr_t, QImage>();
    return *m;
}
std::atomic<uintptr_t> g_next{0x1000};
}  // namespace

Image::Image(const wchar_t* path) : image_(std::make_unique<QImage>()), status_(Status::Ok) {
    if (!path || !*path) {
        status_ = Status::InvalidParameter;
        return;
    }
    QString p = QString::fromWCharArray(path);
    if (!QFileInfo(p).isFile()) {
        status_ = Status::FileNotFound;
        return;
    }
    QImageReader reader(p);
    if (!reader.read(image_.get())) {
        *image_ = QImage();
        status_ = Status::UnknownImageFormat;
    }
}

Image::~Image() = default;

UINT Image::GetWidth() const { return static_cast<UINT>(image_->width()); }
UINT Image::GetHeight() const { return static_cast<UINT>(image_->height()); }
const QImage& Image::image() const { return *image_; }

Status Image::GetHBITMAP(uint32_t background, HBITMAP* out) const {
    if (!out) return Status::InvalidParameter;
    *out = nullptr;
    if (status_ != Status::Ok) return status_;
    QImage flat(image_->size(), QImage::Format_ARGB32);
    flat.fill(QColor::fromRgb(background | 0xFF000000u));
    {
        QPainter p(&flat);
        p.drawImage(0, 0, *image_);
    }
    uintptr_t n = g_next.fetch_add(4);
    std::lock_guard<std::mutex> lock(g_mutex);
    bitmaps()[n] = std::move(flat);
    *out = reinterpret_cast<HBITMAP>(n);
    return Status::Ok;
}

BOOL DeleteObject(HBITMAP bitmap) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return bitmaps().erase(reinterpret_cast<uintptr_t>(bitmap)) ? TRUE : FALSE;
}

size_t LiveBitmapCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return bitmaps().size();
}

bool BitmapImage(HBITMAP bitmap, QImage* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = bitmaps().find(reinterpret_cast<uintptr_t>(bitmap));
    if (it == bitmaps().end()) return false;
    if (out) *out = it->second;
    return true;
}

}  // namespace ui
