// The capture input thread: pulls the application's frames (data and projection captures; while the encoder is
// busy, not before it is about to be ready for one), hands over a BMP picture or a black frame once per frame
// interval, or keeps the network path alive for an empty capture; and the BMP reader for picture captures.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "mmv_internal.h"
#include "wirebytes/wire_bytes.h"

namespace {

constexpr uint32_t kDefaultIntervalMs = 33;
constexpr uint32_t kBmpHeaderSize = 54;
// A reported size whose buffer would not fit a 32-bit length is a bad size, not a wrapped small buffer.
constexpr uint64_t kMaxFrameBytes = 0x7FFFFFFF;

uint32_t FrameInterval(const tagMMV* mmv) {
    const uint32_t rate = mmv->uiEncFrameRate.load();
    return rate != 0 ? 1000 / rate : kDefaultIntervalMs;
}


// Monotonic microseconds: the frame function's time is subtracted from the sleep.
int64_t NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The keep-alive pair on the channel's RTP and RTCP sockets; a channel without sockets (local preview) sends none.
void SendKeepAlive(const tagMMV* mmv) {
    if (mmv->pstMediaSocket != nullptr) MMVSendEmptyPacket(mmv->pstMediaSocket);
}

uint32_t RoundUp16Clamp(uint32_t value, uint32_t low, uint32_t high) {
    if (value % 16 != 0) value += 16 - value % 16;
    return value < low ? low : (value > high ? high : value);
}

// A frame taken at takenUs (monotonic; 0: now). A pulled frame is taken when its frame function is called, which
// reads the screen first: the conversion after the read, which a busy computer may stall for most of a hundred ms,
// is no part of the picture's time, by which the share keeps its sound in step.
void InputFrame(const tagMMV* mmv, VIMO_V_FRAME* frame, int64_t takenUs = 0) {
    const VIMO_V_HANDLE capture = mmv->hCapture;
    if (capture != 0) VIMO_V_Capture_InputDataAt(capture, frame, static_cast<uint64_t>(takenUs / 1000));
}

// A frame taken while the encoder is still busy with the one before only replaces that one in its slot: on a busy
// computer most frames went so, each a copy and a conversion of the screen that no picture showed. The next frame
// is taken when the encoder is about to be ready, less the frame function's own time, and never later than
// kMostEncoderWaitMs after the last one (an encoder that stopped taking frames is not waited for).
constexpr int64_t kMostEncoderWaitMs = 1000;
constexpr uint32_t kEncoderPollMs = 5;

void WaitForEncoder(const tagMMV* mmv, int64_t takeUs, int64_t lastInputUs) {
    const VIMO_V_HANDLE capture = mmv->hCapture;
    if (capture == 0) return;
    while (mmv->bCaptureThreadExit.load() == 0 && NowUs() - lastInputUs < kMostEncoderWaitMs * 1000) {
        uint32_t waitMs = 0;
        if (VIMO_V_Capture_GetEncoderWaitMs(capture, &waitMs) != 0) return;
        const int64_t leftUs = static_cast<int64_t>(waitMs) * 1000 - takeUs;
        if (leftUs <= 0) return;
        ZORP_SleepMs(static_cast<uint32_t>(std::min<int64_t>((leftUs + 999) / 1000, kEncoderPollMs)));
    }
}

}  // namespace

int32_t VideoBmpReader(const char* pcFile, uint8_t* pBuffer, uint32_t uiLength, ST_MMV_BMP_INFO* pstInfo) {
    if (pcFile == nullptr || pstInfo == nullptr) {
        MMV_LOG_ERR("err>input is null");
        return -1;
    }
    MMV_LOG_INFO("file: %s", pcFile);
    FILE* file = fopen(pcFile, "rb");
    if (file == nullptr) {
        MMV_LOG_ERR("err>open file err");
        return -1;
    }
    if (fseek(file, 0, SEEK_END) != 0) {
        MMV_LOG_ERR("err>fseek err:%d", -1);
        fclose(file);
        return -1;
    }
    const long size = ftell(file);
    if (size < 0) {
        MMV_LOG_ERR("err>ftell err:%d", static_cast<int>(size));
        fclose(file);
        return -1;
    }
    if (size <= 56) {
        MMV_LOG_ERR("err>file too short:%d <= sizeof(BITMAPFILEHEADER)(%u) + sizeof(BITMAPINFOHEADER)(%u)",
                    static_cast<int>(size), 16u, 40u);
        fclose(file);
        return -1;
    }
    if (fseek(file, 0, SEEK_SET) != 0) {
        MMV_LOG_ERR("err>fseek err:%d", -1);
        fclose(file);
        return -1;
    }
    auto* image = static_cast<uint8_t*>(ZORP_MemMallocS(static_cast<size_t>(size), 0, __LINE__, __FILE__));
    if (image == nullptr) {
        MMV_LOG_ERR("err>ZORP_MemMallocSetNull err:%d", static_cast<int>(size));
        fclose(file);
        return -1;
    }
    const size_t got = fread(image, 1, static_cast<size_t>(size), file);
    if (got != static_cast<size_t>(size)) {
        MMV_LOG_ERR("err>fread num(%d) != want num(%d)", static_cast<int>(got), static_cast<int>(size));
        clearerr(file);
        fclose(file);
        ZORP_MemFreeD(image, __LINE__, __FILE__);
        return -1;
    }
    fclose(file);

    // The file header (14 bytes) and the information header (40), little-endian.
    wirebytes::Reader head(image, static_cast<size_t>(size));
    const uint16_t type = head.le16();
    const auto fileSize = static_cast<int>(head.le32());
    const uint16_t reserved1 = head.le16(), reserved2 = head.le16();
    head.skip(4);  // the pixel offset
    MMV_LOG_INFO("BITMAPFILEHEADER:bfType:%d bfSize:%d bfReserved1:%d bfReserved2:%d", type, fileSize, reserved1,
                 reserved2);
    const auto infoSize = static_cast<int>(head.le32());
    const int32_t width = static_cast<int32_t>(head.le32());
    const int32_t height = static_cast<int32_t>(head.le32());
    const uint16_t planes = head.le16();
    const uint16_t bits = head.le16();
    int info[6];
    for (int& word : info) word = static_cast<int>(head.le32());
    MMV_LOG_INFO("BITMAPINFOHEADER:biSize:%d biWidth:%d biHeight:%d biPlanes:%d biBitCount:%d biCompression:%d "
                 "biSizeImage:%d biXPelsPerMeter:%d biYPelsPerMeter:%d biClrUsed:%d biClrImportant:%d",
                 infoSize, width, height, planes, bits, info[0], info[1], info[2], info[3], info[4], info[5]);
    if (width < 1 || width > 1920 || height < 1 || height > 1200 || bits != 24) {
        MMV_LOG_ERR("err>some param not ok:width(%d), height(%d), bitcount(%d)", width, height, bits);
        ZORP_MemFreeD(image, __LINE__, __FILE__);
        return -1;
    }
    pstInfo->uiWidth = static_cast<uint32_t>(width);
    pstInfo->uiHeight = static_cast<uint32_t>(height);
    pstInfo->uiBitCount = 24;
    const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3;
    const uint32_t minimum = kBmpHeaderSize + pixels;
    if (static_cast<uint64_t>(size) < minimum) {
        MMV_LOG_ERR("err>file too short:%u < minsize(%u)(bmpheader(%u) + bmpsize(%u)",
                    static_cast<unsigned>(size), minimum, kBmpHeaderSize, pixels);
        ZORP_MemFreeD(image, __LINE__, __FILE__);
        return -1;
    }
    MMV_LOG_INFO("file length ok:%u >= minsize(%u)(bmpheader(%u) + bmpsize(%u)", static_cast<unsigned>(size),
                 minimum, kBmpHeaderSize, pixels);
    if (pBuffer != nullptr && uiLength != 0)
        memcpy(pBuffer, image + kBmpHeaderSize, pixels < uiLength ? pixels : uiLength);
    ZORP_MemFreeD(image, __LINE__, __FILE__);
    return 0;
}

void* MMVActiveCapture(void* pArg) {
    MMV_LOG_INFO("MMVActiveCapture enter");
    auto* mmv = static_cast<tagMMV*>(pArg);
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>input is null");
        return nullptr;
    }
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    const uint32_t type = mmv->enCaptureType;
    if (type == MMV_CAPTURE_CAMERA) {
        MMV_LOG_ERR("err>wrong capture type:%d", static_cast<int>(type));
        return nullptr;
    }
    uint32_t interval = FrameInterval(mmv);
    const bool pulled = type == MMV_CAPTURE_DATA || type == MMV_CAPTURE_SARVO_AUX;
    if (pulled && mmv->pfnCaptureData == nullptr) {
        // Nothing can feed this capture; ending here beats calling through a null function.
        MMV_LOG_ERR("err>no frame function for capture type:%d", static_cast<int>(type));
        return nullptr;
    }

    MMV_LOG_INFO("preparing capture data");
    VIMO_V_FRAME frame{};
    auto allocate = [&](uint32_t length) {
        return static_cast<uint8_t*>(ZORP_MemMallocS(length, 0, __LINE__, __FILE__));
    };
    bool black = false;
    if (pulled) {
        MMV_LOG_INFO("initial size:%d x %d", static_cast<int>(mmv->stCapability.uiWidth),
                     static_cast<int>(mmv->stCapability.uiHeight));
        frame = {VIMO_V_FORMAT_RGB24, mmv->stCapability.uiWidth, mmv->stCapability.uiHeight, nullptr, 0};
        frame.uiLength = frame.uiWidth * frame.uiHeight * 3;
        if (frame.uiLength != 0) {
            frame.pData = allocate(frame.uiLength);
            if (frame.pData == nullptr) {
                MMV_LOG_ERR("err>malloc error");
                return nullptr;
            }
            MMV_LOG_INFO("[MEMORY]memory alloc-ed:%d x %d", static_cast<int>(frame.uiWidth),
                         static_cast<int>(frame.uiHeight));
        } else {
            MMV_LOG_INFO("[MEMORY]memory not alloc-ed:data len==0");
        }
    } else if (type == MMV_CAPTURE_EMPTY) {
        frame = {VIMO_V_FORMAT_RGB24, mmv->stCapability.uiWidth, mmv->stCapability.uiHeight, nullptr,
                 mmv->stCapability.uiWidth * mmv->stCapability.uiHeight * 3};
    } else if (type == MMV_CAPTURE_PICTURE) {
        ST_MMV_BMP_INFO info{};
        if (VideoBmpReader(mmv->acCaptureFile, nullptr, 0, &info) != 0) {
            MMV_LOG_ERR("err>VideoBmpReader err, use default frame");
            black = true;
        } else {
            if (info.uiWidth < 96 || info.uiWidth > 1920 || info.uiWidth % 16 != 0 || info.uiHeight < 96 ||
                info.uiHeight > 1200 || info.uiHeight % 16 != 0) {
                MMV_LOG_ERR("err>bmp width or height error:%dx%d", static_cast<int>(info.uiWidth),
                            static_cast<int>(info.uiHeight));
                return nullptr;
            }
            frame = {VIMO_V_FORMAT_RGB24, info.uiWidth, info.uiHeight, nullptr, info.uiWidth * info.uiHeight * 3};
            MMV_LOG_INFO("bmp type:%d,%dx%d", static_cast<int>(info.uiBitCount), static_cast<int>(info.uiWidth),
                         static_cast<int>(info.uiHeight));
            frame.pData = allocate(frame.uiLength);
            if (frame.pData == nullptr) {
                MMV_LOG_ERR("err>malloc bmp buffer err");
                return nullptr;
            }
            if (VideoBmpReader(mmv->acCaptureFile, frame.pData, frame.uiLength, &info) != 0) {
                MMV_LOG_ERR("err>VideoBmpReader err");
                ZORP_MemFreeD(frame.pData, __LINE__, __FILE__);
                return nullptr;
            }
        }
    } else {
        black = true;
    }
    if (black) {
        const uint32_t w = RoundUp16Clamp(mmv->stCapability.uiWidth, 96, 1920);
        const uint32_t h = RoundUp16Clamp(mmv->stCapability.uiHeight, 96, 1200);
        frame = {VIMO_V_FORMAT_I420, w, h, nullptr, w * h * 3 / 2};
        frame.pData = allocate(frame.uiLength);
        if (frame.pData == nullptr) {
            MMV_LOG_ERR("err>malloc buffer err");
            return nullptr;
        }
        MMV_LOG_INFO("MMVActiveCapture param:%dx%d", static_cast<int>(w), static_cast<int>(h));
        memset(frame.pData + w * h, 128, frame.uiLength - w * h);
    }

    // The frame function and hand-over's recent time, and when the last frame was handed over (monotonic us).
    int64_t takeUs = 0, lastInputUs = 0;
    MMV_LOG_INFO("enter capture loop");
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    while (mmv->bCaptureThreadExit.load() == 0) {
        const uint32_t now_type = mmv->enCaptureType;
        if (now_type != MMV_CAPTURE_DATA && now_type != MMV_CAPTURE_SARVO_AUX) {
            if (now_type == MMV_CAPTURE_EMPTY) {
                SendKeepAlive(mmv);
            } else {
                InputFrame(mmv, &frame);
            }
            ZORP_SleepMs(interval);
            continue;
        }
        const bool sarvo = now_type == MMV_CAPTURE_SARVO_AUX;
        if (sarvo) frame.uiFormat = VIMO_V_FORMAT_I420;
        if (frame.pData == nullptr) {
            frame.uiLength = sarvo ? frame.uiWidth * frame.uiHeight * 3 / 2 : frame.uiWidth * frame.uiHeight * 3;
            if (frame.uiLength != 0) {
                // Room for 24-bit pixels whatever the type: a projection source may hand over either (below).
                frame.pData = allocate(frame.uiWidth * frame.uiHeight * 3);
                if (frame.pData == nullptr) {
                    MMV_LOG_ERR("err>malloc error");
                    continue;
                }
                MMV_LOG_INFO("[MEMORY]memory alloc-ed:%d x %d", static_cast<int>(frame.uiWidth),
                             static_cast<int>(frame.uiHeight));
            }
        }
        const PFN_MMV_CAPTURE_DATA function = mmv->pfnCaptureData;
        if (function == nullptr) {
            MMV_LOG_ERR("err>no frame function for capture type:%d", static_cast<int>(now_type));
            break;
        }
        WaitForEncoder(mmv, takeUs, lastInputUs);
        uint32_t width = frame.uiWidth, height = frame.uiHeight;
        const int64_t before = NowUs();
        const int32_t written = function(frame.pData, &width, &height);

        bool have = false;
        // Logged as the signed numbers a wrong source may have meant.
        const int32_t shownWidth = static_cast<int32_t>(width), shownHeight = static_cast<int32_t>(height);
        if (width == 0 || height == 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3 > kMaxFrameBytes) {
            MMV_LOG_ERR("err>callback err,len %d, %d x %d", written, shownWidth, shownHeight);
        } else if (width > frame.uiWidth || height > frame.uiHeight) {
            MMV_LOG_INFO("change from %d x %d to %d x %d", static_cast<int>(frame.uiWidth),
                         static_cast<int>(frame.uiHeight), shownWidth, shownHeight);
            if (frame.pData != nullptr) {
                MMV_LOG_INFO("[MEMORY]malloc memory!");
                ZORP_MemFreeD(frame.pData, __LINE__, __FILE__);
                MMV_LOG_INFO("[MEMORY]memory ZORP_MemFree-ed");
                frame.pData = nullptr;
            }
            frame.uiWidth = width;
            frame.uiHeight = height;
            frame.uiLength = sarvo ? frame.uiWidth * frame.uiHeight * 3 / 2 : frame.uiWidth * frame.uiHeight * 3;
            continue;  // the next pass makes the larger buffer and asks again at once
        } else if (width < frame.uiWidth || height < frame.uiHeight) {
            MMV_LOG_INFO("change from %d x %d to %d x %d, [MEMORY]keep memory!", static_cast<int>(frame.uiWidth),
                         static_cast<int>(frame.uiHeight), shownWidth, shownHeight);
            frame.uiWidth = width;
            frame.uiHeight = height;
            frame.uiLength = sarvo ? frame.uiWidth * frame.uiHeight * 3 / 2 : frame.uiWidth * frame.uiHeight * 3;
            if (written < static_cast<int64_t>(frame.uiLength)) {
                MMV_LOG_ERR("err>callback not match,len %d, %d x %d", written, shownWidth, shownHeight);
            } else {
                have = written > 0;
            }
        } else {
            have = written > 0;
        }
        if (sarvo && static_cast<int64_t>(written) == static_cast<int64_t>(frame.uiWidth) * frame.uiHeight * 3) {
            // A projection source says by the bytes it wrote what it hands over: I420 (the macOS-branch program's
            // capture), or 24-bit pixels with the rows bottom-up filling the buffer (the Windows program's), which
            // the engine converts.
            frame.uiFormat = VIMO_V_FORMAT_RGB24;
            frame.uiLength = frame.uiWidth * frame.uiHeight * 3;
        }
        interval = FrameInterval(mmv);
        if (have && frame.pData != nullptr) {
            InputFrame(mmv, &frame, before);
            lastInputUs = NowUs();
            takeUs = takeUs == 0 ? lastInputUs - before : (3 * takeUs + (lastInputUs - before)) / 4;
        } else if (!have && now_type == MMV_CAPTURE_DATA) {
            SendKeepAlive(mmv);
        }
        // The whole pass (frame function and hand-over to the encoder) counts against the interval: subtracting
        // the frame function alone let a large frame's hand-over slow the stream below the encoder's rate. Rounded
        // to the nearest millisecond, so truncation does not add up to a lost frame every second or two.
        const int64_t elapsed_ms = (NowUs() - before + 500) / 1000;
        if (static_cast<int64_t>(interval) > elapsed_ms) ZORP_SleepMs(static_cast<uint32_t>(interval - elapsed_ms));
    }
    MMV_LOG_INFO("leave capture loop");
    if (frame.pData != nullptr) {
        ZORP_MemFreeD(frame.pData, __LINE__, __FILE__);
        MMV_LOG_INFO("[MEMORY]memory ZORP_MemFree-ed");
    }
    mmv->stCapability.uiWidth = frame.uiWidth;
    mmv->stCapability.uiHeight = frame.uiHeight;
    MMV_LOG_INFO("MMVActiveCapture leave");
    return nullptr;
}
