// Real streams from x264 and ffmpeg's libx264, made at test time by make_streams.sh: every parameter set the
// decoder reports must equal what ffprobe and ffmpeg's header trace read, and the streams the decoder does not
// support must be refused with their codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

// Both the maker and the loader of the streams build their paths from this, so they agree on the
// folder. Test processes running in parallel share one set of streams only if they see the same
// VELKARO_TEST_TMP.
std::string stream_dir() {
    const char* tmp = std::getenv("VELKARO_TEST_TMP");
    return std::string(tmp ? tmp : "/tmp") + "/streams";
}

// The shell chain returns 0 only when all three tools are found. Tests ask this before
// make_streams(), so a machine without the tools skips the tests instead of failing them.
bool tools_present() {
    return std::system(
               "command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1 && "
               "command -v x264 >/dev/null 2>&1") == 0;
}

// Makes every stream once: CTest runs each test in a process of its own, in parallel, so one process makes
// them under a lock and marks the folder complete; the others wait for the lock and find the mark.
bool make_streams() {
    // The static initializer runs the command at most once per process and keeps its result, a
    // failure included, so later calls in the same process do not try again.
    static const bool made = [] {
        const std::string dir = stream_dir();
        // The lock file lies beside the folder, not in it, and mkdir -p comes first so that its
        // parent directory exists. The mark is tested while the lock is held, and touch runs only
        // after the script succeeds, so a failed run leaves no mark and the next process makes the
        // streams again.
        const std::string cmd = "mkdir -p '" + dir + "' && flock '" + dir + ".lock' sh -c \"[ -f '" + dir +
                                "/.complete' ] || ('" + QOR264D_TEST_SCRIPT_DIR + "/make_streams.sh' '" + dir +
                                "' && touch '" + dir + "/.complete')\"";
        return std::system(cmd.c_str()) == 0;
    }();
    return made;
}

struct Stream {
    Bytes bytes;
    std::map<std::string, std::string> probe;
    // A missing key gives the fallback. The default of -1 makes a comparison with a non-negative
    // field fail, while callers pass 0 for flags that may be absent. A value that does not start
    // with a number makes std::stoi throw.
    int num(const std::string& key, int fallback = -1) const {
        auto it = probe.find(key);
        return it == probe.end() ? fallback : std::stoi(it->second);
    }
};

// A file that cannot be opened raises no error here: it leaves the bytes or the map empty, so
// callers have to check for that.
Stream load(const std::string& name) {
    Stream s;
    std::ifstream f(stream_dir() + "/" + name + ".264", std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(f), {});
    std::ifstream p(stream_dir() + "/" + name + ".probe");
    std::string line;
    while (std::getline(p, line)) {
        const auto eq = line.find('=');
        // Lines split at their first '=', and the first value of a key wins: "width=64" followed
        // by "width=32" leaves 64. Lines without '=' are ignored.
        if (eq != std::string::npos && !s.probe.count(line.substr(0, eq))) {
            s.probe[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return s;
}

// The unit still carries its start code. With 00 00 01 the header byte is at index 3, with 00 00
// 00 01 at index 4; the low five bits of the header are the type, so 00 00 00 01 67 gives 0x67 &
// 0x1F = 7.
int unit_type(const Bytes& u) { return u[u[2] == 1 ? 3 : 4] & 0x1F; }

struct CallResult {
    uint32_t rc;
    IQOR264D_OUTARGS_S out;
};

// Ties one decoder instance to a heap of its own, so that each test starts from a fresh state and
// log, and creation and deletion are checked along with every use.
class StreamDecoder {
public:
    StreamDecoder() {
        IQOR264D_INIT_PARAM_S p = init_params(&heap_);
        EXPECT_EQ(IQor264D_Create(&h_, &p), 0u);
    }
    ~StreamDecoder() {
        EXPECT_EQ(IQor264D_Delete(h_), 0u);
        // Checked after the deletion, when nothing may still be counted as live. The members are
        // destroyed only after this body, so heap_ still exists while the decoder is deleted.
        EXPECT_EQ(heap_.live, 0);
    }
    // Search mode, the stream arriving in chunks of varying size; the caller's loop of the interface.
    std::vector<CallResult> feed_chunked(const Bytes& stream, uint32_t seed) {
        std::vector<CallResult> results;
        Bytes pending;
        size_t next = 0;
        bool flushed = false;
        while (true) {
            if (next < stream.size()) {
                // A linear congruential step; unsigned overflow wraps, so a seed gives the same
                // chunks on every run. Sizes run from 1 to 700 bytes, cutting start codes and
                // units at arbitrary places, and the last chunk is limited to what is left.
                seed = seed * 1103515245u + 12345u;
                const size_t n = std::min<size_t>(stream.size() - next, 1 + (seed >> 16) % 700);
                pending.insert(pending.end(), stream.begin() + static_cast<long>(next),
                               stream.begin() + static_cast<long>(next + n));
                next += n;
            } else if (!flushed) {
                // The last unit ends where the caller says the stream ends.
                pending.insert(pending.end(), {0, 0, 0, 1});
                flushed = true;
            } else {
                break;
            }
            // One chunk can complete several units, so the decoder is called until it asks for
            // more data or too few bytes remain to hold a four-byte start code.
            while (pending.size() > 3) {
                Bytes call(pending);  // exact-size copy: ASan sees any read beyond it
                IQOR264D_INARGS_S in{call.data(), static_cast<int32_t>(call.size()), 0};
                CallResult r{};
                // A value preset by the caller: if it is still -2 after the call, no unit was
                // found. This separates a request for more data from the same error code returned
                // for a unit that was found.
                r.out.iNalType = -2;
                r.rc = IQor264D_Decode(h_, &in, &r.out);
                EXPECT_GE(r.out.iBytesUsed, 0);
                EXPECT_LE(r.out.iBytesUsed, static_cast<int32_t>(call.size()));
                // Only the bytes reported as used are dropped, also when no unit was complete; the
                // rest stays in front of the next chunk.
                pending.erase(pending.begin(), pending.begin() + r.out.iBytesUsed);
                if (r.rc == QOR264D_ERR_NAL && r.out.iNalType == -2) {
                    break;  // no complete unit: append more
                }
                // Refused units are recorded too, with their code, so the number of results can be
                // compared with the number of units.
                results.push_back(r);
            }
        }
        return results;
    }
    // Passes exactly one unit, with the last input field 1 instead of the 0 of search mode. The
    // whole unit must be reported as used even when it is refused, since this check runs whatever
    // the return code.
    CallResult feed_unit(const Bytes& unit) {
        Bytes call(unit);
        IQOR264D_INARGS_S in{call.data(), static_cast<int32_t>(call.size()), 1};
        CallResult r{};
        r.rc = IQor264D_Decode(h_, &in, &r.out);
        EXPECT_EQ(r.out.iBytesUsed, static_cast<int32_t>(unit.size()));
        return r;
    }
    Heap& heap() { return heap_; }

private:
    Heap heap_;
    IQOR264D_HANDLE h_ = nullptr;
};

class GoodStream : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!tools_present()) {
            GTEST_SKIP() << "ffmpeg, ffprobe or x264 missing (scripts/install-deps installs them)";
        }
        ASSERT_TRUE(make_streams());
        s = load(GetParam());
        // load() gives empty bytes for a missing file, and the loops over units would then pass
        // without checking anything.
        ASSERT_FALSE(s.bytes.empty());
    }
    void expect_sps_output(const IQOR264D_OUTARGS_S& out) {
        EXPECT_EQ(out.iProfileIdc, s.num("sps.profile_idc"));
        EXPECT_EQ(out.iLevelIdc, s.num("sps.level_idc"));
        EXPECT_EQ(out.iNumRefFrames, s.num("sps.max_num_ref_frames"));
        EXPECT_EQ(out.iWidth, s.num("width"));
        EXPECT_EQ(out.iHeight, s.num("height"));
        // The stride follows the coded width, not the cropped one. A picture 100 pixels wide needs
        // 7 macroblocks, so pic_width_in_mbs_minus1 is 6 and the stride is 16 * 7 + 64 = 176.
        EXPECT_EQ(out.iStride, 16 * (s.num("sps.pic_width_in_mbs_minus1") + 1) + 64);
        EXPECT_EQ(out.iFrameType, 3);
        EXPECT_EQ(out.iFrameReady, 0);
    }
    Stream s;
};

TEST_P(GoodStream, SearchModeInChunks) {
    for (uint32_t seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        StreamDecoder d;
        const auto results = d.feed_chunked(s.bytes, seed);
        int sps = 0;
        int pps = 0;
        int slices = 0;
        for (const auto& r : results) {
            SCOPED_TRACE(r.out.iNalType);
            switch (r.out.iNalType) {
                case 7:
                    ++sps;
                    EXPECT_EQ(r.rc, 0u);
                    expect_sps_output(r.out);
                    break;
                case 8:
                    ++pps;
                    EXPECT_EQ(r.rc, 0u);
                    break;
                case 1:
                case 5:
                    ++slices;
                    // Slices must at least find the parameter sets that were fed before them;
                    // other return codes are not judged in this test.
                    EXPECT_NE(r.rc, QOR264D_ERR_NO_SPS);
                    EXPECT_NE(r.rc, QOR264D_ERR_NO_PPS);
                    break;
                default:
                    EXPECT_EQ(r.rc, 0u);  // SEI and the like
            }
        }
        EXPECT_EQ(sps, 1);
        EXPECT_EQ(pps, 1);
        EXPECT_GE(slices, 1);
        size_t units = split_units(s.bytes).size();
        // Wherever the chunks were cut, each unit must be reported once, and the start code
        // appended at the end must not count as another.
        EXPECT_EQ(results.size(), units);
    }
}

TEST_P(GoodStream, SingleNalMode) {
    StreamDecoder d;
    for (const Bytes& u : split_units(s.bytes)) {
        const int type = unit_type(u);
        SCOPED_TRACE(type);
        const CallResult r = d.feed_unit(u);
        EXPECT_EQ(r.out.iNalType, type);
        if (type == 7) {
            EXPECT_EQ(r.rc, 0u);
            expect_sps_output(r.out);
        } else if (type == 8 || type == 6) {
            EXPECT_EQ(r.rc, 0u);
        }
    }
}

TEST_P(GoodStream, StandaloneParsers) {
    const auto units = split_units(s.bytes);
    // These point into units, which must stay alive and unchanged until the last parser call. The
    // first unit of each kind is kept.
    const Bytes* sps = nullptr;
    const Bytes* pps = nullptr;
    const Bytes* slice = nullptr;
    for (const auto& u : units) {
        const int t = unit_type(u);
        if (t == 7 && !sps) sps = &u;
        if (t == 8 && !pps) pps = &u;
        if ((t == 1 || t == 5) && !slice) slice = &u;
    }
    ASSERT_TRUE(sps && pps && slice);
    IQOR264D_STREAM_PARAM_S param{};
    g_standalone_log.clear();
    ASSERT_EQ(IQor264D_DecodeSpsPps(sps->data(), static_cast<int32_t>(sps->size()), pps->data(),
                                    static_cast<int32_t>(pps->size()), &param, test_log),
              0u);
    EXPECT_TRUE(g_standalone_log.empty());
    EXPECT_EQ(param.iProfileIdc, s.num("sps.profile_idc"));
    EXPECT_EQ(param.iLevelIdc, s.num("sps.level_idc"));
    EXPECT_EQ(param.iWidth, s.num("width"));
    EXPECT_EQ(param.iHeight, s.num("height"));
    EXPECT_EQ(param.iNumRefFrames, s.num("sps.max_num_ref_frames"));
    EXPECT_EQ(param.iEntropyCodingMode, s.num("pps.entropy_coding_mode_flag"));
    // The 8x8 transform flag belongs to an optional tail of the PPS and counts as 0 when it is not
    // sent, hence the fallback.
    EXPECT_EQ(param.iTransform8x8Mode, s.num("pps.transform_8x8_mode_flag", 0));
    EXPECT_EQ(param.iScalingMatrixPresent,
              s.num("sps.seq_scaling_matrix_present_flag", 0) | s.num("pps.pic_scaling_matrix_present_flag", 0));
    EXPECT_EQ(param.iWidthInMbs, s.num("sps.pic_width_in_mbs_minus1") + 1);
    EXPECT_EQ(param.iHeightInMapUnits, s.num("sps.pic_height_in_map_units_minus1") + 1);
    EXPECT_EQ(param.iLog2MaxFrameNumMinus4, s.num("sps.log2_max_frame_num_minus4"));
    // Preset to -1 because the expected results are 0: the parser has to write both fields for the
    // checks to pass. It takes the log2 value from the SPS because that sets the length of
    // frame_num, for example 4 bits for 0.
    IQOR264D_SLICE_INFO_S info{-1, -1};
    EXPECT_EQ(IQor264D_DecodeSliceHeader(slice->data(), static_cast<int32_t>(slice->size()),
                                         param.iLog2MaxFrameNumMinus4, &info, test_log),
              0u);
    EXPECT_EQ(info.iFirstMbInSlice, 0);
    EXPECT_EQ(info.iFrameNum, 0);
}

// Each name must match a .264 and a .probe file written by make_streams.sh.
INSTANTIATE_TEST_SUITE_P(Streams, GoodStream,
                         ::testing::Values("base_32x32", "base_176x144", "base_crop_100x60", "main_320x240_cabac_ref3",
                                           "main_cavlc_352x288", "high_64x64_cqm", "high_1920x1088",
                                           "high_crop_1920x1080", "high_hrd_ref16", "high_ffmpeg_8x8"));

struct BadCase {
    const char* name;
    int nal_type;  // the unit that is refused
    uint32_t rc;
    const char* message;
};

class BadStream : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadStream, RefusedWithItsCode) {
    if (!tools_present()) {
        GTEST_SKIP() << "ffmpeg, ffprobe or x264 missing (scripts/install-deps installs them)";
    }
    ASSERT_TRUE(make_streams());
    const BadCase& c = GetParam();
    const Stream s = load(c.name);
    StreamDecoder d;
    bool refused = false;
    for (const Bytes& u : split_units(s.bytes)) {
        // Other units are skipped, not fed, so a PPS case has to be refused without any SPS having
        // reached the decoder.
        if (unit_type(u) != c.nal_type) {
            continue;
        }
        // Cleared just before the call, so that the single message expected below comes from this
        // unit.
        d.heap().log.clear();
        const CallResult r = d.feed_unit(u);
        EXPECT_EQ(r.rc, c.rc);
        ASSERT_EQ(d.heap().log.size(), 1u);
        EXPECT_EQ(d.heap().log[0], c.message);
        refused = true;
        break;
    }
    // Fails when the stream holds no unit of the expected type or could not be loaded, cases in
    // which the loop checks nothing.
    EXPECT_TRUE(refused);
}

// The lambda names each test after its stream instead of an index, so the names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, BadStream,
    ::testing::Values(
        BadCase{"bad_weightp", 8, QOR264D_ERR_PPS_WEIGHTED, "decode_pps : weighted_pred_flag is not 0!\n"},
        BadCase{"bad_weightb", 8, QOR264D_ERR_PPS_WEIGHTED, "decode_pps : weighted_bipred_idc is not 0!\n"},
        BadCase{"bad_tff", 7, QOR264D_ERR_SPS_FIELD, "decode_sps : frame_mbs_only_flag indicates field!\n"},
        BadCase{"bad_i422", 7, QOR264D_ERR_SPS_PROFILE, "decode_sps : profile_idc is not 66/77/100!\n"},
        BadCase{"bad_depth10", 7, QOR264D_ERR_SPS_PROFILE, "decode_sps : profile_idc is not 66/77/100!\n"},
        BadCase{"bad_2048x1152", 7, QOR264D_ERR_SPS_SIZE,
                "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(BadStreamSlices, BFramesAreRefusedByTheSliceHeaderParser) {
    if (!tools_present()) {
        GTEST_SKIP() << "ffmpeg, ffprobe or x264 missing (scripts/install-deps installs them)";
    }
    ASSERT_TRUE(make_streams());
    const Stream s = load("bad_bframes");
    int refused = 0;
    int accepted = 0;
    for (const Bytes& u : split_units(s.bytes)) {
        if (unit_type(u) != 1 && unit_type(u) != 5) {
            continue;
        }
        IQOR264D_SLICE_INFO_S info{};
        g_standalone_log.clear();
        const uint32_t rc = IQor264D_DecodeSliceHeader(u.data(), static_cast<int32_t>(u.size()),
                                                       s.num("sps.log2_max_frame_num_minus4"), &info, test_log);
        if (rc == 0) {
            ++accepted;
        } else {
            EXPECT_EQ(rc, QOR264D_ERR_STREAM);
            ASSERT_EQ(g_standalone_log.size(), 1u);
            EXPECT_EQ(g_standalone_log[0], "DecodeSliceHeader : slice type should be I or P slice!\n");
            ++refused;
        }
    }
    // Both outcomes are required: a parser that refused or accepted every slice would fail one of
    // these two checks.
    EXPECT_GE(refused, 1);
    EXPECT_GE(accepted, 1);
}

}  // namespace

namespace {

TEST(BadStreamSlices, BFramesAreRefusedByTheDecoder) {
    if (!tools_present()) {
        GTEST_SKIP() << "ffmpeg, ffprobe or x264 missing (scripts/install-deps installs them)";
    }
    ASSERT_TRUE(make_streams());
    const Stream s = load("bad_bframes");
    StreamDecoder d;
    int refused = 0;
    int decoded = 0;
    for (const Bytes& u : split_units(s.bytes)) {
        // Parameter sets and IDR slices are fed for the state that later slices need; their return
        // codes are not checked here.
        if (unit_type(u) != 1) {
            d.feed_unit(u);
            continue;
        }
        d.heap().log.clear();
        const CallResult r = d.feed_unit(u);
        // The test does not parse slice types itself, so the log message decides which branch
        // applies. A slice failing for another reason falls into the else branch and fails there,
        // showing the first logged line.
        if (d.heap().log.size() == 1 && d.heap().log[0] == "decode_slice_header : slice_type is not i or p slice!\n") {
            EXPECT_EQ(r.rc, QOR264D_ERR_STREAM);
            ++refused;
        } else {
            // The P slices between them decode (B pictures are never references).
            EXPECT_EQ(r.rc, 0u) << (d.heap().log.empty() ? std::string() : d.heap().log[0]);
            ++decoded;
        }
    }
    EXPECT_GE(refused, 1);
    EXPECT_GE(decoded, 1);
}

}  // namespace
