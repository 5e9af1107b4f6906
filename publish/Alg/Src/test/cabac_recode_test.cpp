// Context initialisation sets 1 and 2 of P slices, which no encoder here writes: the CABAC streams of the
// picture comparison are decoded with every bin recorded (this program's decoder is built with
// QOR264D_CABAC_TRACE), and each P slice is encoded again bin for bin under cabac_init_idc 1 or 2. Which context
// a bin uses never depends on the initialisation, so the new stream holds the same syntax: ffmpeg must decode it
// to the same pictures as the original. A wrong (m, n) pair of ours would start the encoder from another state
// than ffmpeg's decoder and its bins would come out different. Our decoder must give those pictures too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qor264d_common.h"
#include "qor264d_test_support.h"
#include "testkit/tempdir.h"

namespace {

using namespace qor264d_test;

class Recorder : public qor264d::CabacTrace {
public:
    struct Bin {
        int ctx;
        int value;
    };
    void reset() {
        idc_begin = -1;
        slices = 0;
        bins.clear();
    }
    void init_idc_field(int64_t begin, int64_t end) override {
        idc_begin = begin;
        idc_end = end;
    }
    void slice_data(const uint8_t* data, int32_t len, int64_t end, int32_t qp) override {
        rbsp.assign(data, data + len);
        header_end = end;
        slice_qp = qp;
        bins.clear();
        ++slices;
    }
    void bin(int ctx, int value) override { bins.push_back({ctx, value}); }

    Bytes rbsp;
    int64_t idc_begin = -1;
    int64_t idc_end = -1;
    int64_t header_end = -1;
    int32_t slice_qp = 0;
    int slices = 0;
    std::vector<Bin> bins;
};

// The recorded slice again: its header with cabac_init_idc replaced, then every bin through a new encoder.
Bytes recode_slice(uint8_t nal_header, const Recorder& r, int idc) {
    BitWriter w;
    auto copy = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            w.bit((r.rbsp[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1);
        }
    };
    copy(0, r.idc_begin);
    w.ue(static_cast<uint64_t>(idc));
    copy(r.idc_end, r.header_end);
    while (w.size() % 8 != 0) {
        w.bit(1);  // cabac_alignment_one_bit
    }
    CabacWriter enc(&w, 1 + idc, r.slice_qp);
    for (size_t i = 0; i < r.bins.size(); ++i) {
        const Recorder::Bin& b = r.bins[i];
        if (b.ctx >= 0) {
            enc.decision(b.ctx, b.value);
        } else if (b.ctx == qor264d::CabacTrace::kBypass) {
            enc.bypass(b.value);
        } else {
            // A terminate bin of 1 ends the slice; inside it would be I_PCM, whose samples this does not carry.
            EXPECT_TRUE(b.value == 0 || i + 1 == r.bins.size()) << "I_PCM in a recorded slice";
            enc.terminate(b.value);
        }
    }
    EXPECT_TRUE(!r.bins.empty() && r.bins.back().ctx == qor264d::CabacTrace::kTerminate && r.bins.back().value == 1);
    return w.nal(nal_header, false);  // the flush wrote the stop bit
}

// The stream with every P slice encoded again under `idc`; *recoded counts them.
Bytes recode(const Bytes& stream, int idc, int* recoded) {
    Heap heap;
    IQOR264D_INIT_PARAM_S p = init_params(&heap);
    IQOR264D_HANDLE h = nullptr;
    EXPECT_EQ(IQor264D_Create(&h, &p), 0u);
    Recorder rec;
    qor264d::g_cabac_trace = &rec;
    Bytes out;
    for (const Bytes& u : split_units(stream)) {
        const size_t at = u[2] == 1 ? 3 : 4;
        const int type = u[at] & 0x1F;
        rec.reset();
        Bytes call(u);
        IQOR264D_INARGS_S in{call.data(), static_cast<int32_t>(call.size()), 1};
        IQOR264D_OUTARGS_S outargs{};
        EXPECT_EQ(IQor264D_Decode(h, &in, &outargs), 0u);
        if ((type == 1 || type == 5) && rec.slices == 1 && rec.idc_begin >= 0) {
            const Bytes n = recode_slice(u[at], rec, idc);
            out.insert(out.end(), n.begin(), n.end());
            ++*recoded;
        } else {
            out.insert(out.end(), u.begin(), u.end());
        }
    }
    qor264d::g_cabac_trace = nullptr;
    EXPECT_EQ(IQor264D_Delete(h), 0u);
    return out;
}

Bytes ffmpeg_decode(const std::string& path) {
    const std::string yuv = path + ".yuv";
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -threads 1 -i '" + path +
                            "' -f rawvideo -pix_fmt yuv420p -y '" + yuv + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read_file(yuv);
}

struct RecodeCase {
    const char* name;
    int width;
    int height;
};

class InitIdc : public ::testing::TestWithParam<RecodeCase> {};

TEST_P(InitIdc, RecodedStreamsGiveTheSamePicturesInFfmpegAndHere) {
    if (!tools_present()) {
        GTEST_SKIP() << "ffmpeg or x264 missing (scripts/install-deps installs them)";
    }
    ASSERT_TRUE(make_pictures());
    const RecodeCase c = GetParam();
    const Bytes stream = read_file(picture_dir() + "/" + c.name + ".264");
    const Bytes want = read_file(picture_dir() + "/" + c.name + ".yuv");
    ASSERT_FALSE(stream.empty());
    ASSERT_FALSE(want.empty());
    // A folder of this process: two runs of the program side by side write recoded streams of the same name.
    const velkaro::testkit::TempDir tmp;
    for (int idc = 1; idc <= 2; ++idc) {
        SCOPED_TRACE(idc);
        int recoded = 0;
        const Bytes out = recode(stream, idc, &recoded);
        EXPECT_GT(recoded, 0);
        EXPECT_NE(out, stream);
        const std::string path = tmp.file(std::string("recoded_") + c.name + "_idc" + std::to_string(idc) + ".264");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(out.data(), 1, out.size(), f), out.size());
        std::fclose(f);
        const Bytes theirs = ffmpeg_decode(path);
        EXPECT_TRUE(theirs == want) << "ffmpeg: " << first_difference(theirs, want, c.width, c.height);
        const Decoded ours = decode_units(out);
        EXPECT_TRUE(ours.errors.empty());
        EXPECT_TRUE(ours.yuv == want) << "ours: " << first_difference(ours.yuv, want, c.width, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    X264Cabac, InitIdc,
    ::testing::Values(RecodeCase{"main_cabac_176x144", 176, 144}, RecodeCase{"high_cabac_8x8", 176, 144},
                      RecodeCase{"high_cabac_no8x8", 128, 96}, RecodeCase{"high_cabac_cqm", 128, 96},
                      RecodeCase{"main_cabac_slices", 176, 144}, RecodeCase{"main_cabac_qp1", 96, 64},
                      RecodeCase{"main_cabac_qp51", 96, 64}, RecodeCase{"high_cabac_partitions", 176, 144},
                      RecodeCase{"high_cabac_fast_motion", 160, 112},
                      RecodeCase{"high_cabac_chroma_qp", 128, 96},
                      RecodeCase{"main_cabac_constrained_intra", 128, 96},
                      RecodeCase{"main_cabac_deblock", 176, 144}),
    [](const ::testing::TestParamInfo<RecodeCase>& i) { return std::string(i.param.name); });

}  // namespace
