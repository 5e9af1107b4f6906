// Any bytes as a picture capture's BMP file: the reader checks them and copies at most the given length.
#include <stdio.h>
#include <unistd.h>

#include <vector>

#include "mmv_internal.h"
#include "testkit/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const velkaro::testkit::FuzzScratchFile scratch("call_video_fuzz_bmp");
    const std::string& path = scratch.path;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    ST_MMV_BMP_INFO info{};
    if (VideoBmpReader(path.c_str(), nullptr, 0, &info) == 0) {
        std::vector<uint8_t> buffer(static_cast<size_t>(info.uiWidth) * info.uiHeight * 3);
        VideoBmpReader(path.c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()), &info);
    }
    return 0;
}
