// Streams of the openh264 encoder (openh264_gen.h), made in the test: temporal layers with unreferenced pictures,
// list reordering and prefix units; long-term frames marked by memory operations 4, 1, 6 and 3 and reached by
// long-term reordering after a reported loss; slices by count and by size, deblocking idc 2, CABAC. The decoder's
// pictures must equal both the openh264 decoder's and ffmpeg's, byte for byte, in both feeding modes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "openh264_gen.h"
#include "qor264d_test_support.h"
#include "testkit/tempdir.h"

namespace {

using namespace qor264d_test;

struct Case {
    Oh264Config config;
    bool long_term;     // long-term frames must be held at some point
    bool unreferenced;  // pictures with nal_ref_idc 0 must be in the stream
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.config.name; }

// What each stream adds: temporal layers with prefix units, and with CABAC and an IDR picture inside; long-term
// frames after reported losses, alone, with CABAC, with temporal layers and with slices; slices by count with
// deblocking idc 2 and offsets, by size in CABAC; screen content; cropped sizes without deblocking and at QP 44.
// clang-format off
const Case kCases[] = {
    {{.name = "temporal4_prefix", .width = 176, .height = 144, .frames = 26, .temporal_layers = 4,
      .prefix_nal = true},
     false, true},
    {{.name = "temporal3_cabac_idr", .width = 160, .height = 96, .frames = 30, .temporal_layers = 3,
      .cabac = true, .intra_period = 16, .qp = 30},
     false, true},
    {{.name = "long_term_losses", .width = 176, .height = 144, .frames = 34, .long_term = true,
      .losses_before = {9, 17, 25}},
     true, false},
    {{.name = "long_term_cabac", .width = 128, .height = 96, .frames = 30, .long_term = true,
      .losses_before = {8, 20}, .cabac = true, .seed = 3},
     true, false},
    {{.name = "long_term_temporal3", .width = 176, .height = 144, .frames = 34, .temporal_layers = 3, .refs = 2,
      .long_term = true, .losses_before = {12, 21, 29}, .seed = 2},
     true, true},
    {{.name = "long_term_temporal2_cabac_slices", .width = 192, .height = 128, .frames = 28, .temporal_layers = 2,
      .long_term = true, .losses_before = {10, 19}, .cabac = true, .slice_mode = SM_FIXEDSLCNUM_SLICE,
      .slice_arg = 3, .seed = 4},
     true, true},
    {{.name = "slices_idc2", .width = 176, .height = 144, .frames = 12, .slice_mode = SM_FIXEDSLCNUM_SLICE,
      .slice_arg = 4, .deblock_idc = 2, .alpha_offset = 3, .beta_offset = -2},
     false, false},
    {{.name = "size_slices_cabac", .width = 176, .height = 144, .frames = 10, .cabac = true,
      .slice_mode = SM_SIZELIMITED_SLICE, .slice_arg = 500, .bitrate = 600000},
     false, false},
    {{.name = "screen_temporal2", .width = 176, .height = 144, .frames = 24, .temporal_layers = 2, .refs = 4,
      .usage = SCREEN_CONTENT_REAL_TIME, .still = true},
     false, true},
    {{.name = "cropped_no_deblock", .width = 100, .height = 60, .frames = 12, .qp = 24, .deblock_idc = 1,
      .seed = 5},
     false, false},
    {{.name = "cropped_cabac_high_qp", .width = 210, .height = 118, .frames = 10, .cabac = true, .qp = 44,
      .alpha_offset = -4, .beta_offset = 5, .seed = 6},
     false, false},
};
// clang-format on

// The units of the stream: slices with nal_ref_idc 0, and prefix units.
struct Census {
    int unreferenced = 0;
    int prefix = 0;
};
Census census(const std::vector<uint8_t>& stream) {
    Census c;
    for (const std::vector<uint8_t>& u : split_units(stream)) {
        const uint8_t header = u[u[2] == 1 ? 3 : 4];
        const int type = header & 0x1F;
        c.prefix += type == 14;
        c.unreferenced += (type == 1 || type == 5) && (header & 0x60) == 0;
    }
    return c;
}

class Openh264 : public ::testing::TestWithParam<Case> {};

TEST_P(Openh264, EqualTheOpenh264DecoderAndFfmpegInBothFeedingModes) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg missing (scripts/install-deps installs it)";
    }
    const Oh264Config& c = GetParam().config;
    const Oh264Stream s = oh264_encode(c);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.frames, c.frames);
    const size_t frame_bytes = static_cast<size_t>(c.width) * c.height * 3 / 2;
    ASSERT_EQ(s.reference.size(), frame_bytes * static_cast<size_t>(c.frames));

    // A folder of this process: two runs of the program side by side write streams of the same name.
    const velkaro::testkit::TempDir tmp;
    const std::string base = tmp.file(std::string("openh264_") + c.name);
    std::ofstream(base + ".264", std::ios::binary)
        .write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -threads 1 -flags unaligned -f h264 -i '" + base +
                            ".264' -f rawvideo -pix_fmt yuv420p -y '" + base + ".yuv'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Bytes ffmpeg = read_file(base + ".yuv");
    // The two references agree with each other first, so a difference below is the decoder's.
    ASSERT_TRUE(ffmpeg == s.reference) << "ffmpeg against openh264: "
                                       << first_difference(ffmpeg, s.reference, c.width, c.height);

    const Census n = census(s.bytes);
    EXPECT_EQ(n.prefix > 0, c.prefix_nal);
    EXPECT_EQ(n.unreferenced > 0, GetParam().unreferenced) << n.unreferenced << " unreferenced slices";
    if (c.long_term) {
        EXPECT_GT(s.long_term_marks, 0) << "the receiver confirmed no long-term frame";
    }

    const Decoded d = decode_units(s.bytes);
    EXPECT_TRUE(d.errors.empty()) << d.errors.size() << " failed units, first 0x" << std::hex
                                  << (d.errors.empty() ? 0 : d.errors[0])
                                  << (d.log.empty() ? std::string() : " " + d.log[0]);
    EXPECT_TRUE(d.yuv == s.reference) << first_difference(d.yuv, s.reference, c.width, c.height) << " (" << d.frames
                                      << " frames)";
    EXPECT_EQ(d.most_long_term > 0, GetParam().long_term) << d.most_long_term << " long-term frames at most";
    const Decoded search = decode_search(s.bytes);
    EXPECT_TRUE(search.yuv == s.reference) << first_difference(search.yuv, s.reference, c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(Streams, Openh264, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.config.name); });

}  // namespace
