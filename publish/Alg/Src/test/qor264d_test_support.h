// Test helpers: a decoder with counting allocation callbacks and a captured log, and a bit writer that builds
// parameter sets field by field.
#ifndef QOR264D_TEST_SUPPORT_H
#define QOR264D_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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
        for (uint8_t b : {uint8_t{0}, uint8_t{0}, uint8_t{1}, header}) {
            out.push_back(b);
        }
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

// The encoder side of the arithmetic coder (clause 9.3.4), writing into a BitWriter; contexts initialised from
// init set `set` at slice QP `qp`.
class CabacWriter {
public:
    CabacWriter(BitWriter* w, int set, int qp) : w_(w) {
        const int8_t(*init)[2] = qor264d::cabac_init_table(set);
        for (int i = 0; i < qor264d::kCabacContexts; ++i) {
            int pre = ((init[i][0] * qp) >> 4) + init[i][1];
            pre = pre < 1 ? 1 : pre > 126 ? 126 : pre;
            state_[i] = pre <= 63 ? 63 - pre : pre - 64;
            mps_[i] = pre <= 63 ? 0 : 1;
        }
        restart();
    }
    void restart() {
        low_ = 0;
        range_ = 510;
        first_ = true;
        outstanding_ = 0;
    }
    void decision(int ctx, int bin) {
        const int lps = qor264d::H264_LPS_RANGE[state_[ctx]][(range_ >> 6) & 3];
        range_ -= lps;
        if (bin != mps_[ctx]) {
            low_ += range_;
            range_ = lps;
            if (state_[ctx] == 0) {
                mps_[ctx] = 1 - mps_[ctx];
            }
            state_[ctx] = qor264d::H264_LPS_NEXT[state_[ctx]];
        } else if (state_[ctx] < 62) {
            ++state_[ctx];
        }
        renorm();
    }
    void bypass(int bin) {
        low_ <<= 1;
        if (bin) {
            low_ += range_;
        }
        if (low_ >= 1024) {
            put(1);
            low_ -= 1024;
        } else if (low_ < 512) {
            put(0);
        } else {
            low_ -= 512;
            ++outstanding_;
        }
    }
    void terminate(int bin) {
        range_ -= 2;
        if (bin) {
            low_ += range_;
            range_ = 2;
            renorm();
            put((low_ >> 9) & 1);
            w_->u(2, ((low_ >> 7) & 3) | 1);
        } else {
            renorm();
        }
    }

private:
    void renorm() {
        while (range_ < 256) {
            if (low_ < 256) {
                put(0);
            } else if (low_ >= 512) {
                low_ -= 512;
                put(1);
            } else {
                low_ -= 256;
                ++outstanding_;
            }
            range_ <<= 1;
            low_ <<= 1;
        }
    }
    void put(int b) {
        if (first_) {
            first_ = false;
        } else {
            w_->bit(b);
        }
        for (; outstanding_ > 0; --outstanding_) {
            w_->bit(1 - b);
        }
    }
    BitWriter* w_;
    int state_[qor264d::kCabacContexts];
    int mps_[qor264d::kCabacContexts];
    int low_ = 0;
    int range_ = 510;
    bool first_ = true;
    int outstanding_ = 0;
};

// ---- Whole streams through the decoder ----

using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The visible planes of every picture the decoder returns, as one 4:2:0 file would hold them.
struct Decoded {
    Bytes yuv;
    int frames = 0;
    std::vector<uint32_t> errors;
    std::vector<std::string> log;
    int most_long_term = 0;  // the most long-term frames IQor264D_GetLongIndex reported after a picture
};

inline void append_picture(const IQOR264D_OUTARGS_S& out, Decoded* d) {
    const int w = out.iWidth;
    const int h = out.iHeight;
    for (int y = 0; y < h; ++y) {
        d->yuv.insert(d->yuv.end(), out.pY + static_cast<long>(y) * out.iStride,
                      out.pY + static_cast<long>(y) * out.iStride + w);
    }
    for (const uint8_t* plane : {out.pU, out.pV}) {
        for (int y = 0; y < (h + 1) / 2; ++y) {
            const uint8_t* row = plane + static_cast<long>(y) * (out.iStride / 2);
            d->yuv.insert(d->yuv.end(), row, row + (w + 1) / 2);
        }
    }
    d->frames++;
}

// One decoder fed through `feed`(handle, decoded) in one feeding mode.
template <typename Feed>
Decoded decode_with(Feed feed) {
    Heap heap;
    IQOR264D_INIT_PARAM_S p = init_params(&heap);
    IQOR264D_HANDLE h = nullptr;
    Decoded d;
    EXPECT_EQ(IQor264D_Create(&h, &p), 0u);
    feed(h, &d);
    d.log = heap.log;
    EXPECT_EQ(IQor264D_Delete(h), 0u);
    EXPECT_EQ(heap.live, 0);
    return d;
}

// Single-unit mode, one NAL unit per call.
inline Decoded decode_units(const Bytes& stream) {
    return decode_with([&stream](IQOR264D_HANDLE h, Decoded* d) {
        for (const Bytes& u : split_units(stream)) {
            Bytes call(u);
            IQOR264D_INARGS_S in{call.data(), static_cast<int32_t>(call.size()), 1};
            IQOR264D_OUTARGS_S out{};
            const uint32_t rc = IQor264D_Decode(h, &in, &out);
            if (rc != 0) {
                d->errors.push_back(rc);
            } else if (out.iFrameReady) {
                append_picture(out, d);
                int32_t poc[32];
                int32_t sei = 0;
                EXPECT_EQ(IQor264D_GetLongIndex(h, poc, &sei), 0u);
                d->most_long_term = std::max(
                    d->most_long_term, static_cast<int>(32 - std::count(poc, poc + 32, -1)));
            }
        }
    });
}

// Search mode: the whole stream in one buffer, the caller dropping what each call used.
inline Decoded decode_search(const Bytes& stream) {
    return decode_with([&stream](IQOR264D_HANDLE h, Decoded* d) {
        Bytes pending(stream);
        pending.insert(pending.end(), {0, 0, 0, 1});
        while (pending.size() > 3) {
            Bytes call(pending);
            IQOR264D_INARGS_S in{call.data(), static_cast<int32_t>(call.size()), 0};
            IQOR264D_OUTARGS_S out{};
            const uint32_t rc = IQor264D_Decode(h, &in, &out);
            if (out.iBytesUsed <= 0) {
                break;
            }
            pending.erase(pending.begin(), pending.begin() + out.iBytesUsed);
            if (rc == 0 && out.iFrameReady) {
                append_picture(out, d);
            }
        }
    });
}

// The first differing byte as frame, plane and position.
inline std::string first_difference(const Bytes& got, const Bytes& want, int w, int h) {
    const size_t luma = static_cast<size_t>(w) * h;
    const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
    const size_t frame = luma + 2 * chroma;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            const size_t f = i / frame;
            size_t o = i % frame;
            const char* plane = "Y";
            int pw = w;
            if (o >= luma) {
                o -= luma;
                plane = o >= chroma ? "V" : "U";
                o %= chroma;
                pw = (w + 1) / 2;
            }
            return "frame " + std::to_string(f) + " plane " + plane + " x " + std::to_string(o % pw) + " y " +
                   std::to_string(o / pw) + ": got " + std::to_string(got[i]) + " want " + std::to_string(want[i]);
        }
    }
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

}  // namespace qor264d_test

#endif
