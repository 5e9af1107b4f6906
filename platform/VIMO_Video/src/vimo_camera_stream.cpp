// V4L2 streaming of a camera (YUYV or UYVY, memory-mapped buffers) and the BMP picture of a frame.
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "vimo_internal.h"
#include "wirebytes/wire_bytes.h"

namespace vimo {
namespace {

constexpr uint32_t kBufferCount = 4;

}  // namespace

std::unique_ptr<CameraStream> CameraStream::Open(const std::string& node, uint32_t width, uint32_t height,
                                                 uint32_t rate) {
    if (ColorToI420() == nullptr) return nullptr;
    std::unique_ptr<CameraStream> s(new CameraStream);
    s->fd_ = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (s->fd_ < 0) return nullptr;
    v4l2_format fmt{};
    bool set = false;
    for (uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY}) {
        fmt = {};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = width;
        fmt.fmt.pix.height = height;
        fmt.fmt.pix.pixelformat = fourcc;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        if (Ioctl(s->fd_, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == fourcc) {
            set = true;
            break;
        }
    }
    if (!set || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0) return nullptr;
    s->width_ = fmt.fmt.pix.width;
    s->height_ = fmt.fmt.pix.height;
    s->fourcc_ = fmt.fmt.pix.pixelformat;
    s->bytesPerLine_ = fmt.fmt.pix.bytesperline ? fmt.fmt.pix.bytesperline : s->width_ * 2;
    if (s->bytesPerLine_ < s->width_ * 2) return nullptr;

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {1, rate ? rate : 30};
    Ioctl(s->fd_, VIDIOC_S_PARM, &parm);  // a device with a fixed rate keeps its own

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(s->fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) return nullptr;
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (Ioctl(s->fd_, VIDIOC_QUERYBUF, &buf) != 0) return nullptr;
        void* p = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd_, buf.m.offset);
        if (p == MAP_FAILED) return nullptr;
        s->buffers_.emplace_back(p, buf.length);
        if (Ioctl(s->fd_, VIDIOC_QBUF, &buf) != 0) return nullptr;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(s->fd_, VIDIOC_STREAMON, &type) != 0) return nullptr;
    return s;
}

bool CameraStream::Read(I420Frame& frame, int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_DQBUF, &buf) != 0) return false;
    bool ok = false;
    const size_t need = static_cast<size_t>(bytesPerLine_) * height_;
    if (buf.index < buffers_.size() && buf.bytesused >= need && buffers_[buf.index].second >= need) {
        frame.Resize(width_, height_);
        ColorToI420()(fourcc_ == V4L2_PIX_FMT_YUYV ? kColorYuyv : kColorUyvy,
                      static_cast<const uint8_t*>(buffers_[buf.index].first), frame.data.data(), width_, height_,
                      bytesPerLine_ / 2, width_);
        ok = true;
    }
    Ioctl(fd_, VIDIOC_QBUF, &buf);
    return ok;
}

CameraStream::~CameraStream() {
    if (fd_ >= 0) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (auto& [p, n] : buffers_) munmap(p, n);
    if (fd_ >= 0) close(fd_);
}

bool I420ToBmp(const I420Frame& frame, std::vector<uint8_t>& out) {
    const uint32_t w = frame.width, h = frame.height;
    if (w == 0 || h == 0 || frame.data.size() < I420Size(w, h)) return false;
    const uint32_t row = (w * 3 + 3) & ~3u;
    const uint32_t pixels = row * h;
    out.assign(54 + static_cast<size_t>(pixels), 0);
    wirebytes::Writer head(out.data(), 54);  // the rest of the headers stays zero
    head.bytes("BM", 2);
    head.le32(static_cast<uint32_t>(out.size()));
    head.skip(4);
    head.le32(54);  // the pixels' offset
    head.le32(40);  // the information header
    head.le32(w);
    head.le32(h);
    head.le16(1);   // planes
    head.le16(24);  // bits per pixel
    head.skip(4);   // no compression
    head.le32(pixels);
    // The colour-space library converts whole pixel and row pairs in its own plane layout: an odd frame is
    // converted from an even copy with its last column and row repeated, and the extra ones are left out.
    FromI420Fn convert = ColorFromI420();
    if (convert == nullptr) return false;
    const uint32_t ew = (w + 1) & ~1u, eh = (h + 1) & ~1u;
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t* src = frame.data.data();
    std::vector<uint8_t> even;
    if (ew != w || eh != h) {
        even.resize(static_cast<size_t>(ew) * eh * 3 / 2);
        uint8_t* ey = even.data();
        for (uint32_t r = 0; r < eh; ++r) {
            const uint8_t* line = src + static_cast<size_t>(std::min(r, h - 1)) * w;
            memcpy(ey + static_cast<size_t>(r) * ew, line, w);
            ey[static_cast<size_t>(r) * ew + ew - 1] = line[w - 1];
        }
        // Chroma keeps its size ((w + 1) / 2 = ew / 2); only the plane offsets follow the even luma.
        memcpy(even.data() + static_cast<size_t>(ew) * eh, src + static_cast<size_t>(w) * h,
               static_cast<size_t>(cw) * ch * 2);
        src = even.data();
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(ew) * eh * 3);
    convert(kColorRgb24, src, rgb.data(), ew, eh, ew, ew);
    // Row k of the result is picture row eh - 1 - k: a repeated last row is the first one and is skipped.
    for (uint32_t k = 0; k < h; ++k)
        memcpy(out.data() + 54 + static_cast<size_t>(k) * row, rgb.data() + static_cast<size_t>(k + eh - h) * ew * 3,
               static_cast<size_t>(w) * 3);
    return true;
}

int32_t WriteSnapshot(const I420Frame& frame, VIMO_V_FRAME* out) {
    std::vector<uint8_t> bmp;
    if (!I420ToBmp(frame, bmp)) return VIMO_V_ERR_UNSUPPORTED;
    if (bmp.size() > out->uiLength) return VIMO_V_ERR_PARAM;
    memcpy(out->pData, bmp.data(), bmp.size());
    out->uiWidth = frame.width;
    out->uiHeight = frame.height;
    out->uiLength = static_cast<uint32_t>(bmp.size());
    return VIMO_V_OK;
}

}  // namespace vimo
