// Repeated pictures in the coder's own stream: when the rate control leaves a frame out but the far end wants a
// picture for every frame, the frame goes out as a P picture whose macroblocks are all skipped (the last picture
// again, a few bytes), and the coder's later pictures are numbered on behind the repeats.
#include <string.h>

#include <algorithm>

#include "vimo_internal.h"

namespace vimo {
namespace {

constexpr int kSliceNal = 1, kIdrNal = 5, kSpsNal = 7, kPpsNal = 8;
// Enough of a slice for its header up to the picture order count, emulation prevention included.
constexpr size_t kHeaderBytes = 32;

// The RBSP of a NAL unit (emulation prevention bytes dropped), the NAL header byte included.
void Unescape(const uint8_t* nal, size_t length, std::vector<uint8_t>& out) {
    out.clear();
    int zeros = 0;
    for (size_t i = 0; i < length; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
}

// Appends the NAL unit of an RBSP, an emulation prevention byte before each 0 to 3 that follows two zero bytes.
void Escape(const std::vector<uint8_t>& rbsp, std::vector<uint8_t>& out) {
    int zeros = 0;
    for (const uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
}

// Reads the RBSP bit by bit; reading past its end sets a flag and gives zero bits.
class BitReader {
public:
    BitReader(const std::vector<uint8_t>& rbsp, size_t bit) : data_(rbsp), bit_(bit) {}
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | Bit();
        return v;
    }
    uint32_t Ue() {
        int zeros = 0;
        while (Bit() == 0 && !over_ && zeros < 32) ++zeros;
        if (zeros >= 32) {
            over_ = true;
            return 0;
        }
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
    }
    void Se() { Ue(); }  // read only to step over it
    size_t Position() const { return bit_; }
    bool Over() const { return over_; }

private:
    uint32_t Bit() {
        if (bit_ >= data_.size() * 8) {
            over_ = true;
            return 0;
        }
        const uint32_t b = data_[bit_ / 8] >> (7 - bit_ % 8) & 1;
        ++bit_;
        return b;
    }
    const std::vector<uint8_t>& data_;
    size_t bit_;
    bool over_ = false;
};

class BitWriter {
public:
    void Bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(v >> i & 1);
    }
    void Ue(uint32_t v) {
        const uint64_t code = uint64_t{v} + 1;
        int length = 0;
        while (code >> (length + 1) != 0) ++length;
        Bits(0, length);
        for (int i = length; i >= 0; --i) Bit(static_cast<uint32_t>(code >> i & 1));
    }
    // The stop bit and the zero bits to the byte's end.
    std::vector<uint8_t>& Finish() {
        Bit(1);
        while (bits_ % 8 != 0) Bit(0);
        return bytes_;
    }

private:
    void Bit(uint32_t b) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (b != 0) bytes_.back() |= static_cast<uint8_t>(0x80 >> bits_ % 8);
        ++bits_;
    }
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// Overwrites n bits of the RBSP from bit position at.
void PutBits(std::vector<uint8_t>& rbsp, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i, ++at) {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> at % 8);
        if (v >> (n - 1 - i) & 1) {
            rbsp[at / 8] |= mask;
        } else {
            rbsp[at / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

}  // namespace

void PictureRepeater::Reset() { *this = PictureRepeater(); }

void PictureRepeater::ReadSps(const std::vector<uint8_t>& rbsp) {
    BitReader r(rbsp, 8);
    const uint32_t profile = r.Bits(8);
    r.Bits(16);  // constraint flags, level
    r.Ue();      // the set's id
    // The coder makes Baseline and Main; the profiles with chroma formats and scaling lists in the set are not read.
    bool known = profile == 66 || profile == 77 || profile == 88;
    log2MaxFrameNum_ = static_cast<int>(r.Ue()) + 4;
    pocType_ = r.Ue();
    if (pocType_ == 0) {
        log2MaxPocLsb_ = static_cast<int>(r.Ue()) + 4;
    } else if (pocType_ != 2) {
        known = false;  // type 1 carries offsets in the slices that the repeats would have to follow
    }
    const uint32_t references = r.Ue();
    r.Bits(1);  // gaps in frame_num allowed
    const uint32_t widthMbs = r.Ue() + 1, heightMbs = r.Ue() + 1;
    const bool frames = r.Bits(1) == 1;
    // One reference picture, so a repeat as the reference is the same picture the coder refers to; progressive only.
    spsKnown_ = known && !r.Over() && references == 1 && frames && log2MaxFrameNum_ <= 16 && log2MaxPocLsb_ <= 16;
    macroblocks_ = widthMbs * heightMbs;
}

void PictureRepeater::ReadPps(const std::vector<uint8_t>& rbsp) {
    BitReader r(rbsp, 8);
    ppsId_ = r.Ue();
    r.Ue();  // the sequence set's id
    const bool cabac = r.Bits(1) == 1;
    bottomPoc_ = r.Bits(1) == 1;
    const uint32_t sliceGroups = r.Ue() + 1;
    r.Ue();  // references l0
    r.Ue();  // references l1
    const bool weighted = r.Bits(1) == 1;
    r.Bits(2);  // weighted bi-prediction
    r.Se();     // QP
    r.Se();     // QS
    r.Se();     // chroma QP offset
    deblockingControl_ = r.Bits(1) == 1;
    r.Bits(1);  // constrained intra prediction
    redundantPicCnt_ = r.Bits(1) == 1;
    ppsKnown_ = !r.Over() && !cabac && sliceGroups == 1 && !weighted;
}

bool PictureRepeater::Renumber(const uint8_t* nal, size_t length, bool idr, std::vector<uint8_t>& out) {
    // The numbers lie in the first bytes of the header: only those are read unless the slice is written anew.
    Unescape(nal, std::min<size_t>(length, kHeaderBytes), rbsp_);
    BitReader r(rbsp_, 8);
    r.Ue();  // first macroblock
    r.Ue();  // slice type
    if (r.Ue() != ppsId_) sliceKnown_ = false;
    const size_t frameNumAt = r.Position();
    const uint32_t frameNum = r.Bits(log2MaxFrameNum_);
    if (idr) r.Ue();  // idr_pic_id
    const size_t pocAt = r.Position();
    const uint32_t poc = pocType_ == 0 ? r.Bits(log2MaxPocLsb_) : 0;
    if (r.Over()) {
        sliceKnown_ = false;
        return false;
    }
    if (idr) repeats_ = 0;  // an IDR picture starts the numbering afresh
    if (repeats_ == 0) {
        frameNum_ = frameNum;
        poc_ = poc;
        return false;
    }
    frameNum_ = (frameNum + repeats_) & ((1u << log2MaxFrameNum_) - 1);
    if (pocType_ == 0) poc_ = (poc + 2 * repeats_) & ((1u << log2MaxPocLsb_) - 1);
    Unescape(nal, length, rbsp_);
    PutBits(rbsp_, frameNumAt, frameNum_, log2MaxFrameNum_);
    if (pocType_ == 0) PutBits(rbsp_, pocAt, poc_, log2MaxPocLsb_);
    Escape(rbsp_, out);
    return true;
}

void PictureRepeater::Take(std::vector<uint8_t>& unit, std::vector<std::pair<size_t, size_t>>& nals) {
    // First the parameter sets and slices are read, and the slices to renumber written anew beside the unit.
    rewritten_.resize(nals.size());
    bool changed = false;
    for (size_t k = 0; k < nals.size(); ++k) {
        rewritten_[k].clear();
        const auto [begin, end] = nals[k];
        if (begin >= end) continue;
        const int type = unit[begin] & 0x1F;
        if (type == kSpsNal || type == kPpsNal) {
            Unescape(&unit[begin], end - begin, rbsp_);
            if (type == kSpsNal) {
                ReadSps(rbsp_);
            } else {
                ReadPps(rbsp_);
            }
        } else if (type == kSliceNal || type == kIdrNal) {
            if (type == kIdrNal) sliceKnown_ = true;
            refIdc_ = unit[begin] >> 5 & 3;
            // With one reference frame the coder's pictures are all references; one that is not would share the
            // frame number a repeat took.
            if (refIdc_ == 0) sliceKnown_ = false;
            if (spsKnown_ && ppsKnown_ && Renumber(&unit[begin], end - begin, type == kIdrNal, rewritten_[k]))
                changed = true;
        }
    }
    if (!changed) return;
    // Then the unit is put together again: the bytes between NAL units (start codes) as they were, each NAL unit
    // as it was or as written anew (whose length may differ).
    std::vector<uint8_t> out;
    out.reserve(unit.size() + 4 * nals.size());
    size_t copied = 0;
    for (size_t k = 0; k < nals.size(); ++k) {
        const auto [begin, end] = nals[k];
        out.insert(out.end(), unit.begin() + static_cast<ptrdiff_t>(copied), unit.begin() + static_cast<ptrdiff_t>(begin));
        const size_t at = out.size();
        if (rewritten_[k].empty()) {
            out.insert(out.end(), unit.begin() + static_cast<ptrdiff_t>(begin), unit.begin() + static_cast<ptrdiff_t>(end));
        } else {
            out.insert(out.end(), rewritten_[k].begin(), rewritten_[k].end());
        }
        nals[k] = {at, out.size()};
        copied = end;
    }
    out.insert(out.end(), unit.begin() + static_cast<ptrdiff_t>(copied), unit.end());
    unit.swap(out);
}

bool PictureRepeater::Repeat(std::vector<uint8_t>& unit, std::vector<std::pair<size_t, size_t>>& nals) {
    if (!spsKnown_ || !ppsKnown_ || !sliceKnown_ || macroblocks_ == 0) return false;
    const uint32_t frameNum = (frameNum_ + 1) & ((1u << log2MaxFrameNum_) - 1);
    const uint32_t poc = pocType_ == 0 ? (poc_ + 2) & ((1u << log2MaxPocLsb_) - 1) : 0;
    BitWriter w;
    w.Bits(static_cast<uint32_t>(refIdc_) << 5 | kSliceNal, 8);
    w.Ue(0);  // first macroblock
    w.Ue(0);  // P slice
    w.Ue(ppsId_);
    w.Bits(frameNum, log2MaxFrameNum_);
    if (pocType_ == 0) {
        w.Bits(poc, log2MaxPocLsb_);
        if (bottomPoc_) w.Ue(0);  // delta_pic_order_cnt_bottom 0 (se 0 and ue 0 share their code)
    }
    if (redundantPicCnt_) w.Ue(0);
    w.Bits(0, 1);  // num_ref_idx_active_override_flag: the set's count
    w.Bits(0, 1);  // ref_pic_list_modification_flag_l0
    w.Bits(0, 1);  // adaptive_ref_pic_marking_mode_flag: the sliding window
    w.Ue(0);       // slice_qp_delta
    if (deblockingControl_) w.Ue(1);  // no deblocking: nothing moves, nothing is coded
    w.Ue(macroblocks_);  // mb_skip_run over the whole picture
    const std::vector<uint8_t>& rbsp = w.Finish();
    unit.assign({0, 0, 0, 1});
    Escape(rbsp, unit);
    nals.assign(1, {4, unit.size()});
    frameNum_ = frameNum;
    poc_ = poc;
    ++repeats_;
    return true;
}

}  // namespace vimo
