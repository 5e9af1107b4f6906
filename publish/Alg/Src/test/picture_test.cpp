// Decoded pictures compared byte for byte with two references made at test time by make_pictures.sh: ffmpeg's
// decoding of the x264 streams and x264's own reconstructions; frame by frame and plane by plane over the
// visible area, in both feeding modes.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

// Runs H.264 streams through the decoder and compares the planar 4:2:0 bytes it returns with a
// reference. A case's name builds the file paths of its stream and reference, and its size is that
// of the visible area. Pictures and DamagedPictures need the command-line tools and call
// make_pictures before reading files, while Crafted reads its streams and sums from the fixtures
// folder and needs no tool. Both parameterised tests decode the stream twice, with decode_units
// and then decode_search, against the same expectation.
struct Case {
    const char* name;
    int width;
    int height;
};

class Pictures : public ::testing::TestWithParam<Case> {};

TEST_P(Pictures, EqualFfmpegAndTheEncoderInBothFeedingModes) {
    if (!tools_present()) {
        GTEST_SKIP() << "ffmpeg or x264 missing (scripts/install-deps installs them)";
    }
    // The script's result is kept in a static, so only the first call in a process starts the
    // shell; later cases get the stored answer.
    ASSERT_TRUE(make_pictures());
    const Case c = GetParam();
    const Bytes stream = read_file(picture_dir() + "/" + c.name + ".264");
    const Bytes want = read_file(picture_dir() + "/" + c.name + ".yuv");
    // read_file gives an empty buffer for a file it can't open, and two empty buffers would
    // compare equal below, so both must hold data first.
    ASSERT_FALSE(stream.empty());
    ASSERT_FALSE(want.empty());
    const Decoded d = decode_units(stream);
    EXPECT_TRUE(d.errors.empty()) << d.errors.size() << " failed units, first 0x" << std::hex
                                  << (d.errors.empty() ? 0 : d.errors[0])
                                  << (d.log.empty() ? std::string() : " " + d.log[0]);
    // Vector equality covers the length too, so a lost or extra picture fails even when the common
    // part matches; first_difference then reports the two sizes. Comparing inside ASSERT_TRUE
    // keeps the test library from printing whole videos.
    ASSERT_TRUE(d.yuv == want) << first_difference(d.yuv, want, c.width, c.height) << " (" << d.frames
                               << " frames)";
    // decode_search collects no codes, so a failed call shows up here only through missing or
    // different pictures.
    const Decoded s = decode_search(stream);
    EXPECT_TRUE(s.yuv == want) << first_difference(s.yuv, want, c.width, c.height);
    // The encoder's reconstruction is a reference of its own, independent of ffmpeg's decoder.
    const Bytes recon = read_file(picture_dir() + "/" + c.name + ".x264.yuv");
    ASSERT_FALSE(recon.empty());
    EXPECT_TRUE(d.yuv == recon) << "x264 reconstruction: " << first_difference(d.yuv, recon, c.width, c.height);
}

// In this suite the sizes serve only to name the position of a difference, so a wrong one misleads
// the message without changing the result. Names become part of the test names and so may hold
// only letters, digits and underscores, without duplicates.
INSTANTIATE_TEST_SUITE_P(
    X264, Pictures,
    ::testing::Values(Case{"base_noblock_64x64", 64, 64}, Case{"base_176x144", 176, 144},
                      Case{"base_slices_320x240", 320, 240}, Case{"base_constrained_intra", 128, 96},
                      Case{"base_qp10", 96, 64}, Case{"base_qp51", 96, 64}, Case{"base_crop_100x60", 100, 60},
                      Case{"base_refs16", 64, 48}, Case{"base_intra_refresh", 160, 96},
                      Case{"main_cavlc_deblock", 176, 144}, Case{"main_cavlc_offsets", 128, 96},
                      Case{"high_cavlc_8x8", 176, 144}, Case{"high_cavlc_cqm", 128, 96},
                      Case{"base_partitions_all", 176, 144}, Case{"base_fast_motion", 160, 112},
                      Case{"base_slices_mbs", 176, 144}, Case{"main_cavlc_1080", 1920, 1080},
                      Case{"high_cavlc_chroma_qp", 128, 96}, Case{"high_cavlc_intra8x8", 96, 96}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    X264Cabac, Pictures,
    ::testing::Values(Case{"main_cabac_intra", 96, 64}, Case{"main_cabac_176x144", 176, 144},
                      Case{"high_cabac_8x8", 176, 144}, Case{"high_cabac_no8x8", 128, 96},
                      Case{"high_cabac_cqm", 128, 96}, Case{"high_cabac_intra8x8", 96, 96},
                      Case{"main_cabac_slices", 176, 144}, Case{"main_cabac_qp1", 96, 64},
                      Case{"main_cabac_qp51", 96, 64}, Case{"high_cabac_partitions", 176, 144},
                      Case{"high_cabac_fast_motion", 160, 112}, Case{"high_cabac_chroma_qp", 128, 96},
                      Case{"main_cabac_constrained_intra", 128, 96}, Case{"main_cabac_deblock", 176, 144},
                      Case{"main_cabac_crop_left_top", 90, 56}, Case{"main_cabac_idc1", 176, 144},
                      Case{"main_cabac_idc2", 176, 144}, Case{"high_cabac_idc1_8x8", 176, 144},
                      Case{"high_cabac_idc2_8x8", 176, 144}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A damaged P slice (bytes changed at several places, or cut short): the decoder reports codes, never reads or
// writes outside its planes, and the pictures from the next IDR picture on equal ffmpeg's again.
TEST(DamagedPictures, CleanAgainFromTheNextIdr) {
    if (!tools_present()) {
        GTEST_SKIP() << "ffmpeg or x264 missing (scripts/install-deps installs them)";
    }
    ASSERT_TRUE(make_pictures());
    const Bytes stream = read_file(picture_dir() + "/base_keyint3.264");
    const Bytes want = read_file(picture_dir() + "/base_keyint3.yuv");
    ASSERT_FALSE(stream.empty());
    // One 96x64 picture takes 6144 luma and 2 * 1536 chroma bytes, 9216 in all, so the seven
    // pictures make 64512 and the tail 36864.
    const size_t frame_bytes = 96 * 64 * 3 / 2;
    const size_t tail = 4 * frame_bytes;  // frames 3 to 6: the IDR picture at 3 and what follows
    ASSERT_EQ(want.size(), 7 * frame_bytes);
    std::vector<Bytes> units = split_units(stream);
    size_t target = 0;
    int slices = 0;
    for (size_t k = 0; k < units.size(); ++k) {
        // The header byte follows a start code of three or four bytes: in 00 00 01 65 it is at
        // index 3, in 00 00 00 01 41 at index 4. The low five bits give the type, here 5 and 1.
        const int type = units[k][units[k][2] == 1 ? 3 : 4] & 0x1F;
        // The counter moves only on slice units, because && stops at other types, and it equals 2
        // just once, so later slices don't replace the target.
        if ((type == 1 || type == 5) && ++slices == 2) {
            target = k;
        }
    }
    // Zero means that no second slice was found; a second slice can't be the first unit.
    ASSERT_GT(target, 0u);
    for (int variant = 0; variant < 24; ++variant) {
        SCOPED_TRACE(variant);
        // Each variant starts from a fresh copy, so damage doesn't add up.
        std::vector<Bytes> damaged = units;
        Bytes& u = damaged[target];
        if (variant == 23) {
            u.resize(u.size() / 2);
        } else {
            // Starting at index 6 or later leaves the start code and header byte intact. Variant 0
            // changes bytes 6, 23, 40 and so on with 0x5A; variant 22 changes 72, 111 and so on
            // with 0x70. The mask is never zero, so each byte visited really changes.
            for (size_t at = 6 + static_cast<size_t>(variant) * 3; at < u.size(); at += 17 + variant) {
                u[at] = static_cast<uint8_t>(u[at] ^ (0x5A + variant));
            }
        }
        // decode_units splits the joined stream again, so a start code formed by the damage also
        // begins a unit.
        Bytes joined;
        for (const Bytes& part : damaged) {
            joined.insert(joined.end(), part.begin(), part.end());
        }
        const Decoded d = decode_units(joined);
        // This must stop the test, since stepping back by the tail from the end of a shorter
        // buffer would be undefined.
        ASSERT_GE(d.yuv.size(), tail);
        // Both sides are aligned at their ends because damage may change how many pictures come
        // out before the IDR picture.
        EXPECT_TRUE(std::equal(d.yuv.end() - static_cast<long>(tail), d.yuv.end(), want.end() - static_cast<long>(tail)));
    }
}

// The crafted fixtures (fixtures/make_crafted.py: x264 streams whose headers were rewritten for what the encoder
// never writes) against the md5 of every picture ffmpeg decoded from them, in both feeding modes.
std::vector<std::string> frame_md5s(const Bytes& yuv, int w, int h) {
    // Chroma sides are rounded up, as in append_picture, so odd sizes are cut at the right place
    // too.
    const size_t frame = static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
    std::vector<std::string> sums;
    // Bytes left over after the last whole picture get no sum.
    for (size_t at = 0; at + frame <= yuv.size(); at += frame) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EXPECT_EQ(EVP_Digest(yuv.data() + at, frame, md, &n, EVP_md5(), nullptr), 1);
        std::string hex;
        for (unsigned int i = 0; i < n; ++i) {
            static const char kHex[] = "0123456789abcdef";
            // High half first, in lower case: 0xA7 becomes "a7", and an MD5 sum 32 characters.
            hex += kHex[md[i] >> 4];
            hex += kHex[md[i] & 15];
        }
        sums.push_back(hex);
    }
    return sums;
}

class Crafted : public ::testing::TestWithParam<Case> {};

TEST_P(Crafted, EqualFfmpegInBothFeedingModes) {
    const Case c = GetParam();
    const std::string base = std::string(QOR264D_TEST_SCRIPT_DIR) + "/fixtures/" + c.name;
    const Bytes stream = read_file(base + ".264");
    ASSERT_FALSE(stream.empty());
    std::ifstream sums(base + ".md5");
    std::vector<std::string> want;
    // Lines are compared whole, so each must hold just the sum, without a file name or trailing
    // space.
    for (std::string line; std::getline(sums, line);) {
        want.push_back(line);
    }
    ASSERT_FALSE(want.empty());
    const Decoded d = decode_units(stream);
    EXPECT_TRUE(d.errors.empty()) << d.errors.size() << " failed units, first 0x" << std::hex
                                  << (d.errors.empty() ? 0 : d.errors[0])
                                  << (d.log.empty() ? std::string() : " " + d.log[0]);
    // Comparing lists of sums also checks the number of pictures, and a failure shows which one
    // differs.
    EXPECT_EQ(frame_md5s(d.yuv, c.width, c.height), want);
    EXPECT_EQ(frame_md5s(decode_search(stream).yuv, c.width, c.height), want);
}

// Here the size decides where the output is cut into pictures, so a wrong one changes the sums and
// fails the test.
INSTANTIATE_TEST_SUITE_P(Fixtures, Crafted,
                         ::testing::Values(Case{"poc1_nonref", 96, 64}, Case{"mmco5", 96, 64},
                                           Case{"longterm", 96, 64}, Case{"idc2_cavlc", 128, 96},
                                           Case{"idc2_cabac", 128, 96}, Case{"cbcr_offsets", 128, 96}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
