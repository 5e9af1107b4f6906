// The held-out check: streams no test has seen, drawn at random from a seed, decoded in both feeding modes and
// compared byte for byte with ffmpeg (and, for the openh264 streams, with the openh264 decoder). Not part of the
// test run: build the target Qor264Dec_heldout and run it, optionally with
//   QOR264D_HELDOUT_SEED=<n>   (default: the current time, printed so that a failure can be replayed)
//   QOR264D_HELDOUT_COUNT=<n>  (streams of each encoder, default 40)
//   QOR264D_HELDOUT_DIR=<dir>  (where the streams and ffmpeg's pictures go, default /tmp/qor264d_heldout)
// A failed stream stays in the folder as <name>.264.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "openh264_gen.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;

// Set once in main before the tests run; the test bodies build every stream and picture path from
// it.
std::string g_dir;

// A variable that is set but empty counts as unset, so the fallback also covers NAME= on the
// command line.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

// Our decoder in both feeding modes against `want`; the stream is kept for replay when they differ.
void check(const std::string& name, const Bytes& stream, const Bytes& want, int w, int h) {
    // ffmpeg_pictures gives an empty result on failure. Without this stop, a decoder that produced
    // nothing would compare equal to it. The early return also leaves the stream in the folder.
    ASSERT_FALSE(want.empty());
    // The first pass also reports failed units; the search pass below is judged by its pictures
    // alone.
    const Decoded d = decode_units(stream);
    EXPECT_TRUE(d.errors.empty()) << d.errors.size() << " failed units, first 0x" << std::hex
                                  << (d.errors.empty() ? 0 : d.errors[0])
                                  << (d.log.empty() ? std::string() : " " + d.log[0]);
    EXPECT_TRUE(d.yuv == want) << first_difference(d.yuv, want, w, h);
    const Decoded s = decode_search(stream);
    EXPECT_TRUE(s.yuv == want) << "search mode: " << first_difference(s.yuv, want, w, h);
    // HasFailure covers the whole running test, so one difference in either mode is enough to keep
    // the .264 file.
    if (!::testing::Test::HasFailure()) {
        std::remove((g_dir + "/" + name + ".264").c_str());
    }
    // The pictures go in either case, since they can be made again from the stream.
    std::remove((g_dir + "/" + name + ".yuv").c_str());
}

// Decodes <name>.264 from the folder, so the caller must have written and closed that file first.
// A non-zero exit status gives an empty result, which callers must treat as a failure, not as a
// stream without pictures.
Bytes ffmpeg_pictures(const std::string& name) {
    const std::string base = g_dir + "/" + name;
    // The unaligned flag lets ffmpeg apply a left crop exactly; otherwise it may round the crop to
    // suit its memory alignment, and the pictures would differ from ours for small offsets. -y
    // overwrites what an earlier run left.
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -threads 1 -flags unaligned -f h264 -i '" + base +
                            ".264' -f rawvideo -pix_fmt yuv420p -y '" + base + ".yuv'";
    return std::system(cmd.c_str()) == 0 ? read_file(base + ".yuv") : Bytes{};
}

// One x264 stream: made, decoded by ffmpeg as the reference, then checked. The sizes are those
// after cropping, because they must match the pictures that come out, not the source.
class X264Stream : public ::testing::Test {
public:
    X264Stream(std::string name, std::string source, std::string options, int w, int h)
        : name_(std::move(name)), source_(std::move(source)), options_(std::move(options)), w_(w), h_(h) {}
    void TestBody() override {
        RecordProperty("options", options_);
        const std::string out = g_dir + "/" + name_ + ".264";
        // The y4m pipe carries size and frame rate, so x264 needs no options for them. The status
        // tested below is that of the last command in the pipe, x264.
        const std::string cmd = "ffmpeg -hide_banner -loglevel error -f lavfi -i '" + source_ +
                                "' -pix_fmt yuv420p -f yuv4mpegpipe - | x264 --quiet --demuxer y4m --threads 1 " +
                                options_ + " -o '" + out + "' - 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        check(name_, read_file(out), ffmpeg_pictures(name_), w_, h_);
    }

private:
    std::string name_, source_, options_;
    int w_, h_;
};

// One openh264 stream, which has two references: the pictures returned along with the encoded
// bytes and those of ffmpeg.
class Oh264Held : public ::testing::Test {
public:
    explicit Oh264Held(Oh264Config c) : c_(std::move(c)) {}
    void TestBody() override {
        const Oh264Stream s = oh264_encode(c_);
        if (!s.error.empty()) {
            GTEST_SKIP() << "the encoder refused these settings: " << s.error;  // nothing reached the decoder
        }
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before ffmpeg opens it. A named stream would have to be closed by hand
        // here.
        std::ofstream(g_dir + "/" + c_.name + ".264", std::ios::binary)
            .write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
        const Bytes ffmpeg = ffmpeg_pictures(c_.name);
        // Both references must agree before our decoder is judged, so that a failure in check
        // points at our decoder and not at a dispute between the other two.
        ASSERT_TRUE(ffmpeg == s.reference)
            << "the references differ: " << first_difference(ffmpeg, s.reference, c_.width, c_.height);
        check(c_.name, s.bytes, s.reference, c_.width, c_.height);
    }

private:
    Oh264Config c_;
};

// Everything the decoder accepts, drawn at random: profiles, entropy modes, 8x8 transform, matrices,
// references, slices, deblocking, QP and chroma offsets, intra refresh, constrained intra, crops; sizes from
// 32x32 up (a picture one macroblock wide or high is refused by the parameter-set checks).
void register_x264(std::mt19937& rnd, int count, std::vector<std::string>* names) {
    // Both ends are included. Each call advances the shared generator, so the number and order of
    // draws fix all later streams: a draw added or removed changes what an old seed gives.
    auto pick = [&rnd](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    const char* sources[] = {"testsrc2",    "mandelbrot", "life=mold=10:r=25:ratio=0.3",
                             "smptehdbars", "rgbtestsrc", "cellauto=rule=110",
                             "testsrc"};
    for (int i = 0; i < count; ++i) {
        // Widths run from 32 to 400 and heights from 32 to 300, always even, as 4:2:0 chroma
        // needs.
        const int w = 2 * pick(16, 200), h = 2 * pick(16, 150), frames = pick(2, 12);
        std::string src = std::string(sources[pick(0, 6)]);
        // The first option of a lavfi source follows "=", later ones ":". So testsrc2 becomes
        // testsrc2=size=..., while cellauto=rule=110 becomes cellauto=rule=110:size=...
        src += (src.find('=') == std::string::npos ? "=" : ":") + std::string("size=") + std::to_string(w) + "x" +
               std::to_string(h) + ":rate=25";
        src += ",noise=alls=" + std::to_string(pick(0, 30)) + ":allf=t";
        if (pick(0, 1)) {
            src += ",scroll=h=" + std::to_string(pick(-8, 8) / 100.0) + ":v=" + std::to_string(pick(-8, 8) / 100.0);
        }
        // These sources have no end of their own; trim is what makes the pipe finish.
        src += ",format=yuv420p,trim=end_frame=" + std::to_string(frames);
        const int profile = pick(0, 2);
        std::string o = profile == 0 ? "--profile baseline" : profile == 1 ? "--profile main" : "--profile high";
        // B slices and weighted prediction are switched off for every profile, as x264 could
        // otherwise use them in main and high.
        o += " --bframes 0 --weightp 0";
        // Baseline has no CABAC, so the choice of entropy coder is drawn for main and high only,
        // with CAVLC in about one of three.
        if (profile > 0 && pick(0, 2) == 0) {
            o += " --no-cabac";
        }
        if (profile == 2) {
            o += pick(0, 1) ? " --8x8dct" : " --no-8x8dct";
            if (pick(0, 3) == 0) {
                o += " --cqm jvt";
            }
            if (pick(0, 3) == 0) {
                o += " --chroma-qp-offset " + std::to_string(pick(-12, 12));
            }
        }
        o += " --ref " + std::to_string(pick(1, 16));
        // The fourth outcome adds no option and leaves x264 on its default rate control.
        switch (pick(0, 3)) {
            case 0:
                o += " --qp " + std::to_string(pick(1, 51));
                break;
            case 1:
                o += " --crf " + std::to_string(pick(10, 45));
                break;
            case 2:
                o += " --bitrate " + std::to_string(pick(50, 3000));
                break;
            default:
                break;
        }
        // Outcomes 3 and 4 add nothing, so about two streams in five keep x264's default slicing.
        switch (pick(0, 4)) {
            case 0:
                o += " --slice-max-size " + std::to_string(pick(200, 1500));
                break;
            case 1:
                o += " --slice-max-mbs " + std::to_string(pick(1, 40));
                break;
            case 2:
                o += " --slices " + std::to_string(pick(2, 8));
                break;
            default:
                break;
        }
        if (pick(0, 4) == 0) {
            o += " --no-deblock";
        } else {
            o += " --deblock " + std::to_string(pick(-6, 6)) + ":" + std::to_string(pick(-6, 6));
        }
        o += " --partitions " + std::string(pick(0, 1) ? "all" : "none") + " --subme " + std::to_string(pick(0, 9)) +
             " --merange " + std::to_string(pick(4, 64)) + " --keyint " + std::to_string(pick(1, 30));
        if (pick(0, 4) == 0) {
            o += " --intra-refresh";
        }
        if (pick(0, 4) == 0) {
            o += " --constrained-intra";
        }
        int vw = w, vh = h;  // the visible size after a crop
        // The offsets are even, from 0 to 6, to fall on whole chroma samples. With a width of 32
        // and 6 cut from each side, 20 columns remain, which is still above the limit of 16.
        if (pick(0, 4) == 0) {
            const int l = 2 * pick(0, 3), t = 2 * pick(0, 3), r = 2 * pick(0, 3), b = 2 * pick(0, 3);
            if (w - l - r >= 16 && h - t - b >= 16) {
                o += " --crop-rect " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                     std::to_string(b);
                vw = w - l - r;
                vh = h - t - b;
            }
        }
        names->push_back("x264_" + std::to_string(i));
        // A copy for the lambda, which captures by value: the factory runs only in RUN_ALL_TESTS,
        // long after this iteration's variables are gone.
        const std::string name = names->back();
        ::testing::RegisterTest("HeldOutX264", name.c_str(), nullptr, o.c_str(), __FILE__, __LINE__,
                                [=]() -> ::testing::Test* { return new X264Stream(name, src, o, vw, vh); });
    }
}

// The openh264 encoder's settings drawn at random, losses included.
void register_openh264(std::mt19937& rnd, int count, std::vector<std::string>* names) {
    auto pick = [&rnd](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    for (int i = 0; i < count; ++i) {
        names->push_back("openh264_" + std::to_string(i));
        Oh264Config c{};
        c.width = 2 * pick(16, 200);
        c.height = 2 * pick(16, 150);
        c.frames = pick(4, 40);
        c.temporal_layers = pick(1, 4);
        c.refs = pick(1, 4);
        c.long_term = pick(0, 1) != 0;
        // Loss positions are spaced 3 to 12 frames apart. With 20 frames, a first draw of 5 and
        // steps of 4 and 9 give 5, 9 and 18; the next step reaches at least 21 and ends the loop.
        // The first draw is made even without long_term, which then stops the loop at once.
        for (int t = pick(3, 12); c.long_term && t < c.frames; t += pick(3, 12)) {
            c.losses_before.push_back(t);
        }
        c.cabac = pick(0, 1) != 0;
        const int mode = pick(0, 3);
        // Modes 0 and 3 both give a single slice, so about half the streams have one.
        c.slice_mode = mode == 1 ? SM_FIXEDSLCNUM_SLICE : mode == 2 ? SM_SIZELIMITED_SLICE : SM_SINGLE_SLICE;
        // The argument depends on the mode: a slice count from 2 to 6 for mode 1, a size limit
        // from 300 to 1500 for mode 2.
        c.slice_arg = mode == 1 ? static_cast<unsigned>(pick(2, 6)) : static_cast<unsigned>(pick(300, 1500));
        // One stream in three gets a period of 8, 16 or 32 (8 shifted by 0, 1 or 2); the others
        // get 0.
        c.intra_period = pick(0, 2) == 0 ? static_cast<unsigned>(8 << pick(0, 2)) : 0;
        c.qp = pick(0, 1) ? pick(12, 48) : 0;
        c.bitrate = pick(50000, 2000000);
        c.deblock_idc = pick(0, 2);
        c.alpha_offset = pick(-6, 6);
        c.beta_offset = pick(-6, 6);
        c.prefix_nal = pick(0, 3) == 0;
        c.usage = pick(0, 3) == 0 ? SCREEN_CONTENT_REAL_TIME : CAMERA_VIDEO_REAL_TIME;
        c.still = c.usage == SCREEN_CONTENT_REAL_TIME;
        c.seed = static_cast<unsigned>(pick(1, 1000));
        std::string what = "layers " + std::to_string(c.temporal_layers) + " refs " + std::to_string(c.refs) +
                           (c.long_term ? " long-term" : "") + (c.cabac ? " cabac" : " cavlc") + " slices " +
                           std::to_string(mode) + " qp " + std::to_string(c.qp) + " idc " +
                           std::to_string(c.deblock_idc) + " " + std::to_string(c.width) + "x" +
                           std::to_string(c.height);
        ::testing::RegisterTest("HeldOutOpenh264", names->back().c_str(), nullptr, what.c_str(), __FILE__, __LINE__,
                                [c, names, i]() -> ::testing::Test* {
                                    // The captured c is const inside the lambda, hence the copy.
                                    // The name is looked up when the test is created, so the names
                                    // vector must still exist at that point.
                                    Oh264Config k = c;
                                    k.name = (*names)[static_cast<size_t>(i)].c_str();
                                    return new Oh264Held(k);
                                });
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The seed is printed below. A replay needs the same count too: the x264 draws come first from
    // the same generator, so another count moves every openh264 stream.
    const unsigned seed = static_cast<unsigned>(
        std::stoul(env_or("QOR264D_HELDOUT_SEED", std::to_string(static_cast<unsigned long>(std::time(nullptr))))));
    const int count = std::stoi(env_or("QOR264D_HELDOUT_COUNT", "40"));
    g_dir = env_or("QOR264D_HELDOUT_DIR", "/tmp/qor264d_heldout");
    std::system(("mkdir -p '" + g_dir + "'").c_str());
    std::printf("held-out seed %u, %d streams of each encoder, in %s\n", seed, count, g_dir.c_str());
    std::mt19937 rnd(seed);
    // Static, so the strings outlive registration and are there when the openh264 factories index
    // them. The reserve calls keep push_back from moving earlier names.
    static std::vector<std::string> x264_names, openh264_names;
    x264_names.reserve(static_cast<size_t>(count));
    openh264_names.reserve(static_cast<size_t>(count));
    // Registration has to be complete before RUN_ALL_TESTS, and this order of the two calls is
    // part of what a seed means.
    register_x264(rnd, count, &x264_names);
    register_openh264(rnd, count, &openh264_names);
    return RUN_ALL_TESTS();
}
