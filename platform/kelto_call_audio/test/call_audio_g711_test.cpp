// G.711 against ffmpeg's pcm_alaw and pcm_mulaw for every 16-bit sample.
#include "call_audio_support.h"
#include "g711.h"

namespace callaudio_test {
namespace {

struct Law {
    const char* format;
    uint8_t pt;
};

std::ostream& operator<<(std::ostream& out, const Law& law) { return out << law.format; }

class CallAudioG711 : public ::testing::TestWithParam<Law> {};

// Sends all 65536 sample values through ffmpeg as one raw file and compares byte by byte, so
// rounding and clipping at the ends are covered too.
TEST_P(CallAudioG711, EveryLinearSampleEncodesAsFfmpegDoes) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    velkaro::testkit::TempDir dir;
    std::vector<int16_t> all(65536);
    // Index 0 holds -32768 and index 65535 holds 32767.
    for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("in.raw"),
                                            std::string(reinterpret_cast<const char*>(all.data()), all.size() * 2)));
    ASSERT_EQ(RunShell("ffmpeg -y -f s16le -ar 8000 -ac 1 -i " + dir.file("in.raw") + " -f " + GetParam().format + " " +
                  dir.file("out.raw")),
              0);
    const std::string theirs = velkaro::testkit::readFile(dir.file("out.raw"));
    // G.711 makes one byte of each sample, so the byte count equals the sample count.
    ASSERT_EQ(theirs.size(), all.size());
    std::vector<uint8_t> ours(all.size());
    callaudio::G711Encode(GetParam().pt, all.data(), all.size(), ours.data());
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // The increment runs for each mismatch, but only the first five are printed; a broken
        // table would otherwise give thousands of messages.
        if (ours[i] != static_cast<uint8_t>(theirs[i]) && differ++ < 5) {
            ADD_FAILURE() << "sample " << all[i] << ": ours " << int(ours[i]) << " ffmpeg "
                          << int(static_cast<uint8_t>(theirs[i]));
        }
    }
    EXPECT_EQ(differ, 0u);
}

TEST_P(CallAudioG711, EveryCodeDecodesAsFfmpegDoes) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    velkaro::testkit::TempDir dir;
    std::string codes(256, '\0');
    for (int i = 0; i < 256; ++i) codes[i] = static_cast<char>(i);
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("in.raw"), codes));
    ASSERT_EQ(RunShell(std::string("ffmpeg -y -f ") + GetParam().format + " -ar 8000 -ac 1 -i " + dir.file("in.raw") +
                  " -f s16le " + dir.file("out.raw")),
              0);
    const std::string theirs = velkaro::testkit::readFile(dir.file("out.raw"));
    // 256 codes become 256 samples of two bytes.
    ASSERT_EQ(theirs.size(), 512u);
    std::vector<int16_t> ours(256);
    callaudio::G711Decode(GetParam().pt, reinterpret_cast<const uint8_t*>(codes.data()), 256, ours.data());
    // Compares raw memory with ffmpeg's little-endian output, so the host must be little-endian as
    // well.
    EXPECT_EQ(memcmp(ours.data(), theirs.data(), 512), 0);
}

TEST_P(CallAudioG711, DecodingAnEncodedCodeGivesItBack) {
    for (int code = 0; code < 256; ++code) {
        int16_t linear = 0;
        // Reads the lowest byte of the int, which comes first on a little-endian host.
        callaudio::G711Decode(GetParam().pt, reinterpret_cast<const uint8_t*>(&code), 1, &linear);
        uint8_t again = 0;
        callaudio::G711Encode(GetParam().pt, &linear, 1, &again);
        // mu-law has two zeros (0x7F and 0xFF); both decode to 0, which encodes as 0xFF.
        if (GetParam().pt == 0 && code == 0x7F) continue;
        EXPECT_EQ(again, code) << code;
    }
}

// The payload types are the static RTP numbers, 8 for A-law and 0 for mu-law; the format name
// becomes the suffix of the test name and must stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(Laws, CallAudioG711, ::testing::Values(Law{"alaw", 8}, Law{"mulaw", 0}),
                         [](const ::testing::TestParamInfo<Law>& info) { return std::string(info.param.format); });

} // namespace
} // namespace callaudio_test
