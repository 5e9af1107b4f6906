// Whole streams through the decoder with the kernels of the processor bindings and with the portable kernels
// alone: both give ffmpeg's pictures (the streams and ffmpeg's decodings of them are made by make_pictures.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../../Src/test/qor264d_test_support.h"
#include "qor264d_common.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

// Decodes unit by unit; portable = the table refilled with the portable kernels after creation.
Bytes decode(const Bytes& stream, bool portable, int* failures) {
    Heap heap;
    IQOR264D_INIT_PARAM_S p = init_params(&heap);
    IQOR264D_HANDLE h = nullptr;
    EXPECT_EQ(IQor264D_Create(&h, &p), 0u);
    auto* dec = static_cast<qor264d::Decoder*>(h);
    // Creation has already filled the table with init_arch(..., 1), so it is wiped before the
    // refill. A slot that the portable fill did not write would then be null instead of silently
    // keeping a processor-specific kernel.
    if (portable) {
        memset(&dec->arch, 0, sizeof dec->arch);
        init_arch(&dec->arch, 0);
    }
    Bytes yuv;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            // A zero before the three-byte code belongs to it: for 00 00 00 01 at offset 10 the
            // match is at 11 and the unit starts at 10. The skip of two plus the loop's own step
            // moves past the code.
            starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    // The stream's end closes the last unit, so n start codes give n + 1 boundaries and n units.
    starts.push_back(stream.size());
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        Bytes unit(stream.begin() + static_cast<long>(starts[k]), stream.begin() + static_cast<long>(starts[k + 1]));
        IQOR264D_INARGS_S in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        IQOR264D_OUTARGS_S out{};
        // Failures are counted instead of ending the run, and the caller passes one counter to
        // both runs.
        if (IQor264D_Decode(h, &in, &out) != 0) ++*failures;
        if (!out.iFrameReady) continue;
        for (int y = 0; y < out.iHeight; ++y) {
            const uint8_t* row = out.pY + static_cast<long>(y) * out.iStride;
            // Only the visible width is kept, because the stride may be larger and the reference
            // file has no padding.
            yuv.insert(yuv.end(), row, row + out.iWidth);
        }
        for (const uint8_t* plane : {out.pU, out.pV}) {
            // Chroma has half the luma size in both directions, rounded up, and half its stride.
            for (int y = 0; y < (out.iHeight + 1) / 2; ++y) {
                const uint8_t* row = plane + static_cast<long>(y) * (out.iStride / 2);
                yuv.insert(yuv.end(), row, row + (out.iWidth + 1) / 2);
            }
        }
    }
    EXPECT_EQ(IQor264D_Delete(h), 0u);
    return yuv;
}

TEST(X86Streams, DetectedAndPortableKernelsGiveTheSamePictures) {
    if (!tools_present()) {
        GTEST_SKIP() << "ffmpeg or x264 missing (scripts/install-deps installs them)";
    }
    ASSERT_TRUE(make_pictures());
    int streams = 0;
    for (const auto& entry : std::filesystem::directory_iterator(picture_dir())) {
        if (entry.path().extension() != ".264") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes stream = read_file(entry.path().string());
        Bytes want = read_file(entry.path().parent_path() / (entry.path().stem().string() + ".yuv"));
        int failures = 0;
        const Bytes detected = decode(stream, false, &failures);
        const Bytes portable = decode(stream, true, &failures);
        EXPECT_EQ(failures, 0);
        // Two runs that both produced nothing would compare equal below.
        EXPECT_FALSE(detected.empty());
        EXPECT_TRUE(detected == portable);
        EXPECT_TRUE(detected == want);
        ++streams;
    }
    // A directory without streams would otherwise pass with nothing compared.
    EXPECT_GT(streams, 0);
}

}  // namespace
