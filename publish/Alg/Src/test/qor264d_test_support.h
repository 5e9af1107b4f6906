// Test helpers: a decoder with counting allocation callbacks and a captured log, and a bit writer that builds
// parameter sets field by field.
#ifndef QOR264D_TEST_SUPPORT_H
#define QOR264D_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Qor264Dec_Api.h"
#include "qor264d_common.h"

namespace qor264d_test {

// Messages of the instance-less parsers, which carry no user word of ours.
inline std::vector<std::string> g_standalone_log;

// Allocation state shared through the user words.
struct Heap {
    int live = 0;
    int calls = 0;
    int fail_at = -1;  // the call number (0-based) that fails, -1 for none
    std::vector<std::string> log;
    std::vector<int32_t> levels;
};

inline void* test_malloc(uintptr_t u0, uintptr_t, uint32_t size) {
    auto* heap = reinterpret_cast<Heap*>(u0);
    const int call = heap->calls++;
    if (heap->fail_at >= 0 && call >= heap->fail_at) {
        return nullptr;
    }
    heap->live++;
    return std::malloc(size);
}

inline void test_free(uintptr_t u0, uintptr_t, void* block) {
    auto* heap = reinterpret_cast<Heap*>(u0);
    heap->live--;
    std::free(block);
}

inline void test_log(uintptr_t u0, uintptr_t, int32_t level, const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (u0 == 0xAF001AB0u) {
        // The instance-less parsers pass a fixed word.
        g_standalone_log.push_back(text);
        return;
    }
    reinterpret_cast<Heap*>(u0)->log.push_back(text);
    reinterpret_cast<Heap*>(u0)->levels.push_back(level);
}

inline IQOR264D_INIT_PARAM_S init_params(Heap* heap) {
    IQOR264D_INIT_PARAM_S p{};
    p.uiUserData0 = reinterpret_cast<uintptr_t>(heap);
    p.uiUserData1 = 0x5A5A;
    p.iRsolutionInterval = 15;
    p.MallocFxn = test_malloc;
    p.FreeFxn = test_free;
    p.LogFxn = test_log;
    return p;
}

// Writes RBSP bits and closes them with the stop bit; emulation prevention is added on request.
class BitWriter {
public:
    void u(int n, uint64_t v) {
        for (int i = n - 1; i >= 0; --i) {
            bit(static_cast<int>((v >> i) & 1));
        }
    }
    void ue(uint64_t v) {
        const uint64_t code = v + 1;
        int len = 0;
        while ((code >> len) > 1) {
            ++len;
        }
        u(len, 0);
        u(len + 1, code);
    }
    void se(int64_t v) { ue(v > 0 ? static_cast<uint64_t>(2 * v - 1) : static_cast<uint64_t>(-2 * v)); }
    // Bits written so far.
    size_t size() const { return 8 * bytes_.size() + static_cast<size_t>(n_); }
    void bit(int b) {
        cur_ = static_cast<uint8_t>((cur_ << 1) | b);
        if (++n_ == 8) {
            bytes_.push_back(cur_);
            cur_ = 0;
            n_ = 0;
        }
    }
    // rbsp_trailing_bits, then the NAL unit with start code and header byte, emulation prevention inserted.
    std::vector<uint8_t> nal(uint8_t header, bool trailing = true, bool four_byte_sc = true) {
        if (trailing) {
            bit(1);
            while (n_ != 0) {
                bit(0);
            }
        } else {
            while (n_ != 0) {
                bit(0);
            }
        }
        std::vector<uint8_t> out;
        if (four_byte_sc) {
            out.push_back(0);
        }
        out.insert(out.end(), {0, 0, 1, header});
        int zeros = 0;
        for (uint8_t b : bytes_) {
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t cur_ = 0;
    int n_ = 0;
};

// Fields of a crafted SPS; defaults give a valid 64x48 Baseline SPS.
struct SpsFields {
    int profile_idc = 66;
    int level_idc = 30;
    uint64_t sps_id = 0;
    uint64_t chroma_format_idc = 1;
    uint64_t bit_depth_luma = 0;
    uint64_t bit_depth_chroma = 0;
    int bypass = 0;
    bool scaling = false;
    uint64_t log2_max_frame_num_minus4 = 0;
    uint64_t poc_type = 2;
    uint64_t log2_max_poc_lsb_minus4 = 0;
    uint64_t poc_cycle = 1;
    uint64_t num_ref_frames = 1;
    uint64_t width_mbs_minus1 = 3;
    uint64_t height_mbs_minus1 = 2;
    int frame_mbs_only = 1;
    bool crop = false;
    uint64_t crop_lrtb[4] = {0, 0, 0, 0};
    bool vui = false;
    bool hrd = false;
    uint64_t cpb_cnt_minus1 = 0;
};

inline std::vector<uint8_t> make_sps(const SpsFields& f) {
    BitWriter w;
    w.u(8, f.profile_idc);
    w.u(8, 0);
    w.u(8, f.level_idc);
    w.ue(f.sps_id);
    if (f.profile_idc == 100 || f.profile_idc == 110 || f.profile_idc == 122 || f.profile_idc == 244) {
        w.ue(f.chroma_format_idc);
        if (f.chroma_format_idc == 3) {
            w.u(1, 0);
        }
        w.ue(f.bit_depth_luma);
        w.ue(f.bit_depth_chroma);
        w.u(1, f.bypass);
        w.u(1, f.scaling ? 1 : 0);
        if (f.scaling) {
            // List 0 given (all deltas 0 but the first, which gives 16), list 1 absent, the rest absent.
            w.u(1, 1);
            w.se(8);
            for (int j = 1; j < 16; ++j) {
                w.se(0);
            }
            for (int i = 1; i < 8; ++i) {
                w.u(1, 0);
            }
        }
    }
    w.ue(f.log2_max_frame_num_minus4);
    w.ue(f.poc_type);
    if (f.poc_type == 0) {
        w.ue(f.log2_max_poc_lsb_minus4);
    } else if (f.poc_type == 1) {
        w.u(1, 0);
        w.se(-1);
        w.se(0);
        w.ue(f.poc_cycle);
        for (uint64_t i = 0; i < f.poc_cycle && i < 300; ++i) {
            w.se(2);
        }
    }
    w.ue(f.num_ref_frames);
    w.u(1, 0);
    w.ue(f.width_mbs_minus1);
    w.ue(f.height_mbs_minus1);
    w.u(1, f.frame_mbs_only);
    if (!f.frame_mbs_only) {
        w.u(1, 0);
    }
    w.u(1, 1);
    w.u(1, f.crop ? 1 : 0);
    if (f.crop) {
        for (uint64_t c : f.crop_lrtb) {
            w.ue(c);
        }
    }
    w.u(1, f.vui ? 1 : 0);
    if (f.vui) {
        w.u(1, 0);  // aspect ratio
        w.u(1, 0);  // overscan
        w.u(1, 0);  // video signal
        w.u(1, 0);  // chroma loc
        w.u(1, 1);  // timing
        w.u(32, 1);
        w.u(32, 50);
        w.u(1, 1);
        w.u(1, f.hrd ? 1 : 0);  // nal hrd
        if (f.hrd) {
            w.ue(f.cpb_cnt_minus1);
            w.u(4, 0);
            w.u(4, 0);
            for (uint64_t i = 0; i <= f.cpb_cnt_minus1 && i < 40; ++i) {
                w.ue(1000);
                w.ue(2000);
                w.u(1, 0);
            }
            w.u(5, 23);
            w.u(5, 23);
            w.u(5, 23);
            w.u(5, 24);
        }
        w.u(1, 0);  // vcl hrd
        if (f.hrd) {
            w.u(1, 0);  // low delay
        }
        w.u(1, 0);  // pic_struct_present_flag
        w.u(1, 0);  // bitstream restriction
    }
    return w.nal(0x67);
}

// Fields of a crafted PPS; defaults give a valid CAVLC PPS without the High tail.
struct PpsFields {
    uint64_t pps_id = 0;
    uint64_t sps_id = 0;
    int entropy = 0;
    uint64_t slice_groups_minus1 = 0;
    uint64_t l0 = 0;
    uint64_t l1 = 0;
    int weighted_pred = 0;
    int weighted_bipred = 0;
    int64_t qp = 0;
    int64_t qs = 0;
    int64_t cqp = 0;
    bool tail = false;
    int transform8x8 = 0;
    int64_t second_cqp = 0;
};

inline std::vector<uint8_t> make_pps(const PpsFields& f) {
    BitWriter w;
    w.ue(f.pps_id);
    w.ue(f.sps_id);
    w.u(1, f.entropy);
    w.u(1, 0);
    w.ue(f.slice_groups_minus1);
    if (f.slice_groups_minus1 > 0 && f.slice_groups_minus1 < 8) {
        w.ue(1);  // map type 1 reads nothing further
    }
    w.ue(f.l0);
    w.ue(f.l1);
    w.u(1, f.weighted_pred);
    w.u(2, f.weighted_bipred);
    w.se(f.qp);
    w.se(f.qs);
    w.se(f.cqp);
    w.u(1, 1);
    w.u(1, 0);
    w.u(1, 0);
    if (f.tail) {
        w.u(1, f.transform8x8);
        w.u(1, 0);
        w.se(f.second_cqp);
    }
    return w.nal(0x68);
}

// A decoder created for each test and deleted after it, with every block given back.
// NAL units with their start codes, split where the next start code begins.
inline std::vector<std::vector<uint8_t>> split_units(const std::vector<uint8_t>& b) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            starts.push_back(i > 0 && b[i - 1] == 0 ? i - 1 : i);
        }
    }
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : b.size();
        units.emplace_back(b.begin() + static_cast<long>(starts[k]), b.begin() + static_cast<long>(end));
    }
    return units;
}

class DecoderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        IQOR264D_INIT_PARAM_S p = init_params(&heap);
        ASSERT_EQ(IQor264D_Create(&h, &p), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(IQor264D_Delete(h), 0u);
        EXPECT_EQ(heap.live, 0);
    }
    // Feeds one buffer (copied to an exact-size block) and returns the code.
    uint32_t feed(const std::vector<uint8_t>& stream, int single = 1) {
        buf.assign(stream.begin(), stream.end());
        IQOR264D_INARGS_S in{buf.data(), static_cast<int32_t>(buf.size()), single};
        std::memset(&out, 0x55, sizeof(out));
        heap.log.clear();
        return IQor264D_Decode(h, &in, &out);
    }
    qor264d::Decoder* dec() { return static_cast<qor264d::Decoder*>(h); }

    Heap heap;
    IQOR264D_HANDLE h = nullptr;
    std::vector<uint8_t> buf;
    IQOR264D_OUTARGS_S out{};
};

// The visible luma of a returned picture, row after row.
inline std::vector<uint8_t> visible_luma(const IQOR264D_OUTARGS_S& out) {
    std::vector<uint8_t> y;
    for (int r = 0; r < out.iHeight; ++r) {
        y.insert(y.end(), out.pY + static_cast<long>(r) * out.iStride,
                 out.pY + static_cast<long>(r) * out.iStride + out.iWidth);
    }
    return y;
}

// The x264 streams and ffmpeg's pictures of them, shared by every test of the test program.
inline std::string picture_dir() {
    const char* tmp = std::getenv("VELKARO_TEST_TMP");
    return std::string(tmp ? tmp : "/tmp") + "/pictures";
}

inline bool tools_present() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v x264 >/dev/null 2>&1") == 0;
}

// One process makes the streams under a lock; the others find the completion mark, which holds the checksum of
// the script so that a changed stream list makes the set again.
inline bool make_pictures() {
    static const bool made = [] {
        const std::string dir = picture_dir();
        const std::string script = std::string(QOR264D_TEST_SCRIPT_DIR) + "/make_pictures.sh";
        const std::string cmd =
            "mkdir -p '" + dir + "' && flock '" + dir + ".lock' sh -c " +
            R"sh('[ "$(cat "$1/.complete" 2>/dev/null)" = "$(cksum < "$2")" ] || )sh"
            R"sh(("$2" "$1" && cksum < "$2" > "$1/.complete")')sh" +
            " sh '" + dir + "' '" + script + "'";
        return std::system(cmd.c_str()) == 0;
    }();
    return made;
}

}  // namespace qor264d_test

#endif
