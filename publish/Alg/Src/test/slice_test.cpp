// The slice layer: slice header refusals through the interface, sequence configuration, picture order count,
// and the picture buffer's marking and reference lists looked at from inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

// Slice header fields for the default SPS (64x48, num_ref_frames 1, POC type 2 unless changed) and PPS.
struct SliceFields {
    uint8_t header = 0x65;  // IDR, nal_ref_idc 3
    uint64_t first_mb = 0;
    uint64_t slice_type = 7;
    uint64_t pps_id = 0;
    uint64_t frame_num = 0;  // 4 bits
    uint64_t poc_lsb = 0;    // 4 bits with POC type 0
    int poc_type = 2;
    int64_t delta_poc0 = 0;
    bool override_refs = false;
    uint64_t num_ref_idx_l0_minus1 = 0;
    // Written out exactly as given, so a complete list has to carry its own closing 3.
    std::vector<uint64_t> reorder;  // idc, value pairs; empty: flag 0
    // Also written as given; a complete list ends with operation 0.
    std::vector<uint64_t> mmco;     // ops with their values; empty: flag 0
    int64_t qp_delta = 0;
    bool cabac = false;
    uint64_t cabac_init_idc = 0;
    bool deblock_control = false;
    uint64_t deblock_idc = 0;
    int64_t alpha = 0;
    int64_t beta = 0;
};

// Writes the fields in the order the parser reads them. Many are present only if the parameter
// sets say so, and the slice itself cannot tell: poc_type, cabac and deblock_control have to agree
// with what sets() fed, or every later field is read from the wrong bit.
Bytes make_slice(const SliceFields& f) {
    BitWriter w;
    w.ue(f.first_mb);
    w.ue(f.slice_type);
    w.ue(f.pps_id);
    w.u(4, f.frame_num);
    // The low five bits of the NAL header are the unit type and 0x60 masks nal_ref_idc. For 0x65
    // that gives type 5 and nal_ref_idc 3.
    const bool idr = (f.header & 0x1F) == 5;
    if (idr) {
        w.ue(0);
    }
    // POC type 2 derives the order from frame_num and puts nothing in the header.
    if (f.poc_type == 0) {
        w.u(4, f.poc_lsb);
    } else if (f.poc_type == 1) {
        w.se(f.delta_poc0);
    }
    const uint64_t type = f.slice_type % 5;
    // Only P slices get reference fields. The tests with B, SP and SI types expect a refusal at
    // slice_type, so nothing type-specific is written for them.
    if (type == 0) {
        w.u(1, f.override_refs ? 1 : 0);
        if (f.override_refs) {
            w.ue(f.num_ref_idx_l0_minus1);
        }
        w.u(1, f.reorder.empty() ? 0 : 1);
        for (uint64_t v : f.reorder) {
            w.ue(v);
        }
    }
    // Marking syntax exists only for reference pictures. An IDR picture has two plain flags, both
    // 0 here; other pictures have the adaptive flag followed by the operations.
    if (f.header & 0x60) {
        if (idr) {
            w.u(2, 0);
        } else {
            w.u(1, f.mmco.empty() ? 0 : 1);
            for (uint64_t v : f.mmco) {
                w.ue(v);
            }
        }
    }
    if (f.cabac && type == 0) {
        w.ue(f.cabac_init_idc);
    }
    w.se(f.qp_delta);
    if (f.deblock_control) {
        w.ue(f.deblock_idc);
        // With idc 1 the filter is off and the two offsets are absent from the stream.
        if (f.deblock_idc != 1) {
            w.se(f.alpha);
            w.se(f.beta);
        }
    }
    w.u(8, 0xA5);  // macroblock data
    return w.nal(f.header);
}

class SliceFixture : public DecoderFixture {
protected:
    // Feeds an SPS and then a PPS that refers to it. Two reference frames are allowed here.
    // log2_max_poc_lsb_minus4 of 0 gives a 4-bit lsb, the width make_slice writes.
    void sets(int poc_type = 2, bool cabac = false, bool deblock = false, bool redundant = false) {
        SpsFields s;
        s.poc_type = static_cast<uint64_t>(poc_type);
        s.log2_max_poc_lsb_minus4 = 0;
        s.poc_cycle = 2;
        s.num_ref_frames = 2;
        ASSERT_EQ(feed(make_sps(s)), 0u);
        PpsFields p;
        p.entropy = cabac ? 1 : 0;
        Bytes pps = make_pps(p);
        if (deblock || redundant) {
            // Rewrite the three flags: deblocking control, constrained intra, redundant_pic_cnt_present.
            BitWriter w;
            // The whole PPS is written again, because the flags come at its end, after fields of
            // variable length. Both ids stay 0, so slices with pps_id 0 find it.
            w.ue(0);
            w.ue(0);
            w.u(1, cabac ? 1 : 0);
            w.u(1, 0);
            w.ue(0);
            w.ue(0);
            w.ue(0);
            w.u(1, 0);
            w.u(2, 0);
            // The first of these zeros is pic_init_qp_minus26, so the slice QP starts at 26 in
            // this PPS as well. The third is the chroma QP offset.
            w.se(0);
            w.se(0);
            w.se(0);
            w.u(1, deblock ? 1 : 0);
            w.u(1, 0);
            w.u(1, redundant ? 1 : 0);
            pps = w.nal(0x68);
        }
        ASSERT_EQ(feed(pps), 0u);
    }
};

struct HeaderRefusal {
    const char* name;
    int poc_type;
    bool cabac;
    bool deblock;
    // Changes a valid default IDR slice into the refused one. The lambdas capture nothing, which
    // is what lets them convert to a plain function pointer.
    void (*edit)(SliceFields*);
    const char* message;
};

TEST_F(SliceFixture, HeaderRefusals) {
    // The numeric cases sit just past a limit. QP starts at 26, so deltas of 26 and -27 give 52
    // and -1. The 64 x 48 picture has 4 * 3 = 12 macroblocks, numbered 0 to 11, so 12 is the first
    // bad address.
    const HeaderRefusal cases[] = {
        {"B slice", 2, false, false, [](SliceFields* f) { f->slice_type = 1; },
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"B slice 6", 2, false, false, [](SliceFields* f) { f->slice_type = 6; },
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"SP slice", 2, false, false, [](SliceFields* f) { f->slice_type = 3; },
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"SI slice 9", 2, false, false, [](SliceFields* f) { f->slice_type = 9; },
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"unknown pps", 2, false, false, [](SliceFields* f) { f->pps_id = 3; },
         "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n"},
        {"idr with frame_num 1", 2, false, false, [](SliceFields* f) { f->frame_num = 1; },
         "decode_slice_header : frame_num must be 0 when idr slice!\n"},
        {"negative delta poc", 1, false, false,
         [](SliceFields* f) {
             // 0x41 is a non-IDR slice with nal_ref_idc 2. Together with slice_type 5 and
             // frame_num 1 it makes the P slice that the reference-related cases below start from.
             f->header = 0x41;
             f->slice_type = 5;
             f->frame_num = 1;
             f->delta_poc0 = -1;
         },
         "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!\n"},
        {"override equal to num_ref_frames", 2, false, false,
         [](SliceFields* f) {
             f->header = 0x41;
             f->slice_type = 5;
             f->frame_num = 1;
             f->override_refs = true;
             // The field holds the count minus one: 2 asks for three references where sets()
             // allows two, so the largest accepted value is 1.
             f->num_ref_idx_l0_minus1 = 2;
         },
         "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
        {"reordering idc 4", 2, false, false,
         [](SliceFields* f) {
             f->header = 0x41;
             f->slice_type = 5;
             f->frame_num = 1;
             f->reorder = {4};
         },
         "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"reordering flag then end", 2, false, false,
         [](SliceFields* f) {
             f->header = 0x41;
             f->slice_type = 5;
             f->frame_num = 1;
             // The flag promises at least one reordering command, so a list that starts with the
             // end mark is refused too.
             f->reorder = {3};
         },
         "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"reordering past MaxFrameNum", 2, false, false,
         [](SliceFields* f) {
             f->header = 0x41;
             f->slice_type = 5;
             f->frame_num = 1;
             // frame_num has 4 bits, so MaxFrameNum is 16 and the coded difference may only run
             // from 0 to 15.
             f->reorder = {0, 16, 3};
         },
         "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"operation 7", 2, false, false,
         [](SliceFields* f) {
             f->header = 0x41;
             f->slice_type = 5;
             f->frame_num = 1;
             // Marking operations run from 0 to 6.
             f->mmco = {7};
         },
         "decode_slice_header : dec_ref_pic_marking failed!\n"},
        {"cabac init 3", 2, true, false,
         [](SliceFields* f) {
             f->header = 0x41;
             f->slice_type = 5;
             f->frame_num = 1;
             f->cabac = true;
             f->cabac_init_idc = 3;
         },
         "decode_slice_header : cabac_init_idc exceeds 2!\n"},
        {"qp 52", 2, false, false, [](SliceFields* f) { f->qp_delta = 26; },
         "decode_slice_header : slice_qp is exceeds range [0,51]!\n"},
        {"qp -1", 2, false, false, [](SliceFields* f) { f->qp_delta = -27; },
         "decode_slice_header : slice_qp is exceeds range [0,51]!\n"},
        {"deblocking idc 3", 2, false, true,
         [](SliceFields* f) {
             f->deblock_control = true;
             f->deblock_idc = 3;
         },
         "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n"},
        {"alpha 7", 2, false, true,
         [](SliceFields* f) {
             f->deblock_control = true;
             f->alpha = 7;
         },
         "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n"},
        {"beta -7", 2, false, true,
         [](SliceFields* f) {
             f->deblock_control = true;
             f->beta = -7;
         },
         "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n"},
        {"first mb 12", 2, false, false, [](SliceFields* f) { f->first_mb = 12; },
         "decode_slice_header : first_mb_in_slice exceeds pic_mb_count!\n"},
    };
    // All cases share one decoder, so each pass also shows that it still takes new parameter sets
    // after a refused slice. The fields start from the defaults every time and no edit carries
    // over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sets(c.poc_type, c.cabac, c.deblock);
        SliceFields f;
        f.poc_type = c.poc_type;
        f.cabac = c.cabac;
        c.edit(&f);
        EXPECT_EQ(feed(make_slice(f)), QOR264D_ERR_STREAM);
        ASSERT_EQ(heap.log.size(), 1u);
        EXPECT_EQ(heap.log[0], c.message);
    }
}

TEST_F(SliceFixture, RedundantSlicesAreRefused) {
    sets(2, false, false, true);
    // Built by hand because make_slice has no redundant_pic_cnt. With POC type 2 the count follows
    // idr_pic_id directly.
    BitWriter w;
    w.ue(0);
    w.ue(7);
    w.ue(0);
    w.u(4, 0);
    w.ue(0);  // idr_pic_id
    // A count of 0 marks the primary picture; any other value marks a redundant one.
    w.ue(1);  // redundant_pic_cnt
    EXPECT_EQ(feed(w.nal(0x65)), QOR264D_ERR_STREAM);
    ASSERT_EQ(heap.log.size(), 1u);
    EXPECT_EQ(heap.log[0], "decode_slice_header : don't support redundant slice!\n");
}

TEST_F(SliceFixture, AnAcceptedHeaderConfiguresTheSequence) {
    sets();
    SliceFields f;
    f.qp_delta = 4;
    // The slice carries no macroblock data: its first macroblock fails after the sequence is configured.
    EXPECT_EQ(feed(make_slice(f)), QOR264D_ERR_STREAM);
    ASSERT_FALSE(heap.log.empty());
    EXPECT_EQ(heap.log.back(), "decode_slice : ENTROPY_decode_mb failed!\n");
    EXPECT_EQ(out.iNalType, 5);
    qor264d::Decoder* d = dec();
    EXPECT_EQ(d->width_mbs, 4);
    EXPECT_EQ(d->height_mbs, 3);
    EXPECT_EQ(d->mb_count, 12);
    // The luma pitch is the width plus 32 border samples on each side; chroma has 16 on each side.
    EXPECT_EQ(d->luma_pitch, 64 + 64);
    EXPECT_EQ(d->chroma_pitch, 32 + 32);
    EXPECT_EQ(d->configured_num_ref_frames, 2);
    // Two reference frames plus one store for the picture being decoded.
    EXPECT_EQ(d->dpb->num_frames, 3);
    // 26 from the PPS plus the slice's delta of 4.
    EXPECT_EQ(d->slice_qp, 30);
    // Chroma QP follows luma QP up to 29 and then grows more slowly: the standard table maps 30 to
    // 29.
    EXPECT_EQ(d->qpc[0], 29);
    ASSERT_NE(d->state->current_frame, nullptr);
    EXPECT_EQ(d->state->current_frame, d->dpb->fs[0]);
    // The first visible sample lies 32 rows of 128 bytes and 32 columns into the store.
    EXPECT_EQ(d->state->current_picture->y, d->dpb->fs[0]->base + 32 * 128 + 32);
    EXPECT_EQ(d->state->pic_order_cnt, 0);
    // Everything lives in the memory manager: 5 at creation, SPS, PPS, macroblock records, sample block,
    // 3 frame stores, slice map.
    EXPECT_EQ(d->mm.count, 5 + 2 + 1 + 1 + 3 + 1);
}

TEST_F(SliceFixture, PSliceWithoutReferenceFailsSilently) {
    sets();
    SliceFields f;
    f.header = 0x41;
    f.slice_type = 5;
    // frame_num 0 keeps this from being a jump in frame_num, so the missing reference is what
    // fails. Only the return code reports it.
    f.frame_num = 0;
    EXPECT_EQ(feed(make_slice(f)), QOR264D_ERR_STREAM);
    EXPECT_TRUE(heap.log.empty());
}

TEST_F(SliceFixture, FrameNumJumpStartsTheWait) {
    sets();
    SliceFields f;
    f.header = 0x41;
    f.slice_type = 5;
    f.frame_num = 0;
    // The return value is left unchecked, because the slice has no usable macroblock data; only
    // the frame_num state it leaves behind matters.
    feed(make_slice(f));  // the first non-IDR picture sets the references
    f.frame_num = 3;      // a gap
    feed(make_slice(f));
    EXPECT_EQ(dec()->wait_for_idr, 1);
    // 0x06 is an SEI unit. While the decoder waits for an IDR picture, even this is turned away
    // with the NAL error.
    EXPECT_EQ(feed({0, 0, 0, 1, 0x06, 0x80}), QOR264D_ERR_NAL);
}

// ---- Picture buffer and reference lists, from inside ----

class DpbFixture : public DecoderFixture {
protected:
    void SetUp() override {
        DecoderFixture::SetUp();
        d = dec();
    }
    // Has to run before picture() or list(), which use the frame stores set up here. No SPS is
    // fed, so max_frame_num is written by hand: 1 << 4 = 16 by default.
    void configure(int32_t num_ref_frames, int32_t log2_max_frame_num = 4) {
        d->configured_num_ref_frames = num_ref_frames;
        ASSERT_EQ(qor264d::frame_reset(d, 2, 2, 1), 0u);
        ASSERT_EQ(qor264d::configure_sequence(d), 0u);
        d->state->max_frame_num = 1 << log2_max_frame_num;
    }
    // Starts, "decodes" and stores one picture; returns its frame store.
    qor264d::FrameStore* picture(int32_t nal_type, int32_t ref_idc, int32_t frame_num, int32_t poc,
                                 std::vector<int32_t> mmco = {}, int32_t long_term_reference_flag = 0) {
        qor264d::DecState* st = d->state;
        st->nal_unit_type = nal_type;
        st->nal_ref_idc = ref_idc;
        // Clearing the slice drops the marking operations of the previous picture, so it has to
        // come before the fields below are filled in.
        d->slice = {};
        d->slice.frame_num = frame_num;
        d->slice.long_term_reference_flag = long_term_reference_flag;
        st->curr_pic_num = frame_num;
        // mmco holds pairs of operation and operand, so its length must be even, and the tests
        // close it with the pair 0, 0. The operand is copied to every field an operation might
        // read. Operation 3 reads two of them: {3, 1} means both a coded difference of 1 and
        // long-term index 1.
        for (size_t i = 0; i < mmco.size(); i += 2) {
            d->slice.adaptive_ref_pic_marking_mode_flag = 1;
            d->slice.memory_management_control_operation[i / 2] = mmco[i];
            d->slice.difference_of_pic_nums_minus1[i / 2] = mmco[i + 1];
            d->slice.long_term_frame_idx[i / 2] = mmco[i + 1];
            d->slice.long_term_pic_num[i / 2] = mmco[i + 1];
            d->slice.max_long_term_frame_idx_plus1[i / 2] = mmco[i + 1];
        }
        // An IDR picture ends the use of all earlier ones, so every store is released before
        // dpb_init_buffer looks for one.
        if (nal_type == 5) {
            for (int32_t k = 0; k < d->dpb->num_frames; ++k) {
                qor264d::unmark_for_reference(d->dpb->fs[k]);
                d->dpb->fs[k]->flags = qor264d::kFlagFree;
            }
        }
        // The order matters: dpb_init_buffer chooses the store, dpb_init_pic prepares the picture
        // in it, and store_pic_in_dpb carries out the marking and keeps it.
        qor264d::dpb_init_buffer(d);
        st->pic_order_cnt = poc;
        qor264d::dpb_init_pic(d, frame_num);
        EXPECT_EQ(qor264d::store_pic_in_dpb(d), 0u);
        st->flush_flag = 0;
        // Output done, as the output choice would mark it.
        st->current_frame->flags |= qor264d::kFlagOutputDone;
        return st->current_frame;
    }
    // Counts frame stores, not marks: a store counts once even if both marks were set.
    int refs() {
        int n = 0;
        for (int32_t k = 0; k < d->dpb->num_frames; ++k) {
            n += d->dpb->fs[k]->short_term == qor264d::kMarkUsed || d->dpb->fs[k]->long_term == qor264d::kMarkUsed;
        }
        return n;
    }
    // Builds the initial P list for a slice with this frame_num and returns it in readable form:
    // short-term entries as their frame_num, long-term ones as 100 plus their index. d->list0
    // keeps the result, so reorder_list can be called right after it. Only the fields set here
    // change; the rest of d->slice stays as it was.
    std::vector<int32_t> list(int32_t frame_num, int32_t active) {
        d->slice_type = 0;
        d->slice.frame_num = frame_num;
        d->slice.num_ref_idx_l0_active_minus1 = active - 1;
        qor264d::ref_list_init(d);
        std::vector<int32_t> out;
        for (int32_t i = 0; i < d->list0_len; ++i) {
            qor264d::FrameStore* fs = qor264d::frame_store_of(d->list0[i]);
            out.push_back(fs->long_term == qor264d::kMarkUsed ? 100 + fs->long_term_frame_idx : fs->frame_num);
        }
        return out;
    }

    qor264d::Decoder* d = nullptr;
};

TEST_F(DpbFixture, OneReferenceFrameKeepsOne) {
    // With a window of one, each new reference pushes out the one before it.
    configure(1);
    picture(5, 3, 0, 0);
    for (int32_t n = 1; n < 6; ++n) {
        qor264d::FrameStore* fs = picture(1, 2, n, 2 * n);
        EXPECT_EQ(refs(), 1);
        EXPECT_EQ(fs->short_term, qor264d::kMarkUsed);
    }
}

TEST_F(DpbFixture, IntraOnlyWithoutReferencesStoresEveryPicture) {
    // Even with zero reference frames configured, the newest picture carries a mark and the
    // earlier one gives way, so the count stays at 1.
    configure(0);
    picture(5, 3, 0, 0);
    for (int32_t n = 1; n < 4; ++n) {
        picture(1, 1, n, 2 * n);
        EXPECT_EQ(refs(), 1);
    }
}

TEST_F(DpbFixture, WrappedFrameNumGoesFirst) {
    configure(2);
    picture(5, 3, 0, 0);
    for (int32_t n = 1; n < 16; ++n) {
        picture(1, 2, n, 2 * n);
    }
    // frame_num 15 and 0 (after the wrap) are references; the next picture removes 15 (PicNum -1).
    picture(1, 2, 0, 32);
    // For a slice with frame_num 1, the stored 15 is larger and counts as 15 - 16 = -1, while 0
    // stays 0. Lists run from high PicNum to low, so 0 precedes 15.
    EXPECT_EQ(list(1, 2), (std::vector<int32_t>{0, 15}));
    picture(1, 2, 1, 34);
    // Storing frame_num 1 filled the window again, and the lowest PicNum, the old 15, was dropped
    // although its frame_num is the largest.
    EXPECT_EQ(list(2, 2), (std::vector<int32_t>{1, 0}));
}

TEST_F(DpbFixture, ListOrderShortThenLongTerm) {
    // Six pictures are stored and six references allowed, so all of them appear in the full list:
    // short-term by falling PicNum (7, 6, 5, 0), whatever the order of storing, then long-term by
    // rising index.
    configure(6);
    picture(5, 3, 0, 0);
    picture(1, 2, 1, 2, {6, 2, 0, 0});  // long-term index 2
    picture(1, 2, 2, 4, {6, 0, 0, 0});  // long-term index 0
    picture(1, 2, 5, 10);
    picture(1, 2, 7, 14);
    picture(1, 2, 6, 12);
    // The IDR picture was the oldest short-term reference and went when the window filled.
    EXPECT_EQ(list(8, 16), (std::vector<int32_t>{7, 6, 5, 0, 100, 102}));
    // The active count cuts the list short. Asking for 16 above did not pad it beyond the six
    // references.
    EXPECT_EQ(list(8, 2), (std::vector<int32_t>{7, 6}));
}

TEST_F(DpbFixture, OperationFiveLeavesOnlyTheCurrentPicture) {
    configure(4);
    picture(5, 3, 0, 0);
    picture(1, 2, 1, 2);
    // Operation 5 drops every other reference and makes the current picture act like an IDR
    // picture: its frame_num goes from 2 to 0 and its POC from 4 to 0.
    qor264d::FrameStore* fs = picture(1, 2, 2, 4, {5, 0, 0, 0});
    EXPECT_EQ(refs(), 1);
    EXPECT_EQ(fs->frame_num, 0);
    EXPECT_EQ(fs->poc, 0);
    // -1 stands for no long-term index being allowed.
    EXPECT_EQ(d->state->max_long_term_frame_idx, -1);
}

TEST_F(DpbFixture, OperationSixReplacesTheOlderLongTermFrame) {
    configure(4);
    picture(5, 3, 0, 0);
    qor264d::FrameStore* first = picture(1, 2, 1, 2, {6, 1, 0, 0});
    // An index belongs to one frame at a time, so giving index 1 to this picture takes the
    // long-term mark from the first.
    qor264d::FrameStore* second = picture(1, 2, 2, 4, {6, 1, 0, 0});
    EXPECT_EQ(first->long_term, 0);
    EXPECT_EQ(second->long_term, qor264d::kMarkUsed);
    EXPECT_EQ(second->long_term_frame_idx, 1);
}

TEST_F(DpbFixture, LongIndexReportsLongTermFramesInBufferOrder) {
    configure(4);
    picture(5, 3, 0, 0);
    picture(1, 2, 1, 6, {6, 3, 0, 0});
    picture(1, 2, 2, 10);
    picture(1, 2, 3, 14, {6, 1, 0, 0});
    int32_t poc[32];
    // A start value that the call would not return by chance, so the 0 checked at the end must
    // have been written by it.
    int32_t sei = -5;
    ASSERT_EQ(IQor264D_GetLongIndex(h, poc, &sei), 0u);
    // The frame with index 3 comes before the one with index 1: entries follow the frame stores,
    // not the long-term index. The short-term picture with POC 10 is left out, and unused entries
    // hold -1.
    EXPECT_EQ(poc[0], 6);
    EXPECT_EQ(poc[1], 14);
    for (int i = 2; i < 32; ++i) {
        EXPECT_EQ(poc[i], -1);
    }
    EXPECT_EQ(sei, 0);
}

TEST_F(DpbFixture, OperationOneAndThree) {
    configure(4);
    picture(5, 3, 0, 0);
    picture(1, 2, 1, 2);
    picture(1, 2, 2, 4, {1, 1, 0, 0});  // unmark picNum 2 - 2 = 0
    EXPECT_EQ(list(3, 4), (std::vector<int32_t>{2, 1}));
    // picNum is 3 - (1 + 1) = 1, and the same operand gives the long-term index, which list()
    // shows as 101.
    picture(1, 2, 3, 6, {3, 1, 0, 0});  // picNum 1 becomes long-term index 1
    EXPECT_EQ(list(4, 4), (std::vector<int32_t>{3, 2, 101}));
}

TEST_F(DpbFixture, ReorderingMovesAndFailsOnAMissingPicture) {
    configure(4);
    picture(5, 3, 0, 0);
    picture(1, 2, 1, 2);
    picture(1, 2, 2, 4);
    EXPECT_EQ(list(3, 3), (std::vector<int32_t>{2, 1, 0}));
    d->slice.ref_pic_list_reordering_flag_l0 = 1;
    // list() does not set curr_pic_num, and the reordering counts back from it.
    d->state->curr_pic_num = 3;
    d->slice.reordering_of_pic_nums_idc[0] = 0;
    // The coded value is one less than the difference: 3 - (2 + 1) = 0. The picture found moves to
    // the front and the others shift back, so 2, 1, 0 becomes 0, 2, 1.
    d->slice.abs_diff_pic_num_minus1[0] = 2;  // picNum 0
    d->slice.reordering_of_pic_nums_idc[1] = 3;
    ASSERT_EQ(qor264d::reorder_list(d), 0u);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < d->list0_len; ++i) {
        got.push_back(qor264d::frame_store_of(d->list0[i])->frame_num);
    }
    EXPECT_EQ(got, (std::vector<int32_t>{0, 2, 1}));
    // reorder_list changes list0 in place, so the initial order is built again. The reordering
    // commands survive this, and only the difference needs changing.
    list(3, 3);
    d->slice.abs_diff_pic_num_minus1[0] = 5;  // picNum -3: no such picture
    EXPECT_EQ(qor264d::reorder_list(d), QOR264D_ERR_STREAM);
}

// An IDR picture stored as long-term frame 0 (as the openh264 encoder writes it with long-term references on):
// later pictures take other frame stores, and long-term reordering finds it.
TEST_F(DpbFixture, LongTermIdrStaysReachableAndKeepsItsStore) {
    // The long-term IDR picture takes one of the two reference places, which leaves a window of
    // one for short-term pictures. That is why each list below holds just the newest picture and
    // 100.
    configure(2);
    qor264d::FrameStore* idr = picture(5, 3, 0, 0, {}, 1);
    EXPECT_EQ(idr->long_term, qor264d::kMarkUsed);
    for (int32_t n = 1; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(picture(1, 2, n, 2 * n), idr);
        EXPECT_EQ(list(n + 1, 2), (std::vector<int32_t>{n, 100}));
        d->slice.ref_pic_list_reordering_flag_l0 = 1;
        d->state->curr_pic_num = n + 1;
        // Command 2 names a picture by its long-term number, here 0, and command 3 ends the list.
        d->slice.reordering_of_pic_nums_idc[0] = 2;
        d->slice.reorder_long_term_pic_num[0] = 0;
        d->slice.reordering_of_pic_nums_idc[1] = 3;
        ASSERT_EQ(qor264d::reorder_list(d), 0u);
        EXPECT_EQ(d->list0[0], &idr->pic);
    }
}

TEST_F(DpbFixture, PocTypes) {
    configure(2);
    qor264d::DecState* st = d->state;
    qor264d::Sps sps{};
    d->active_sps = &sps;
    // Type 2: 0 for the IDR picture, then 2 x frame_num, one less for a non-reference picture.
    sps.pic_order_cnt_type = 2;
    // Columns are NAL type, nal_ref_idc, frame_num and expected POC. frame_num 3 occurs twice: the
    // non-reference picture gets 2 * 3 - 1 = 5 and the reference picture after it gets 6.
    const struct {
        int32_t type, ref, frame_num, poc;
    } type2[] = {{5, 3, 0, 0}, {1, 2, 1, 2}, {1, 2, 2, 4}, {1, 0, 3, 5}, {1, 2, 3, 6}};
    for (const auto& c : type2) {
        SCOPED_TRACE(c.frame_num);
        st->nal_unit_type = c.type;
        st->nal_ref_idc = c.ref;
        d->slice.frame_num = c.frame_num;
        ASSERT_EQ(qor264d::decode_poc(d), 0u);
        EXPECT_EQ(st->pic_order_cnt, c.poc);
        // decode_poc compares with the previous picture, and the test has to carry that state
        // forward itself.
        st->prev_frame_num = c.frame_num;
        st->prev_frame_num_offset = st->frame_num_offset;
    }
    // Type 0: the lsb wraps at MaxPicOrderCntLsb 16 and the msb follows.
    sps.pic_order_cnt_type = 0;
    st->max_pic_order_cnt_lsb = 16;
    st->nal_unit_type = 5;
    d->slice.pic_order_cnt_lsb = 0;
    qor264d::decode_poc(d);
    EXPECT_EQ(st->pic_order_cnt, 0);
    st->nal_unit_type = 1;
    for (int32_t lsb : {6, 12, 2, 8}) {
        // The old lsb has to be saved before the new one overwrites it, since the wrap is found by
        // comparing the two.
        st->prev_pic_order_cnt_lsb = d->slice.pic_order_cnt_lsb;
        st->prev_pic_order_cnt_msb = st->pic_order_cnt_msb;
        d->slice.pic_order_cnt_lsb = lsb;
        qor264d::decode_poc(d);
    }
    // From 12 to 2 the lsb falls by 10, at least half of 16, so the msb rises to 16 and the POC is
    // 18. The last lsb, 8, then gives 16 + 8 = 24.
    EXPECT_EQ(st->pic_order_cnt, 24);
    // Type 1: the cycle of offsets 2 and 3, non-reference pictures one further.
    sps.pic_order_cnt_type = 1;
    sps.num_ref_frames_in_pic_order_cnt_cycle = 2;
    sps.offset_for_ref_frame[0] = 2;
    sps.offset_for_ref_frame[1] = 3;
    sps.offset_for_non_ref_pic = -1;
    st->nal_unit_type = 5;
    st->nal_ref_idc = 3;
    d->slice.frame_num = 0;
    qor264d::decode_poc(d);
    EXPECT_EQ(st->pic_order_cnt, 0);
    st->nal_unit_type = 1;
    st->prev_frame_num = 0;
    st->prev_frame_num_offset = 0;
    d->slice.frame_num = 3;
    qor264d::decode_poc(d);
    // Frame 3 is past one full cycle: 2 + 3 for the cycle, then the first offset, 2, again, which
    // makes 7.
    EXPECT_EQ(st->pic_order_cnt, 2 + 3 + 2);
    st->nal_ref_idc = 0;
    qor264d::decode_poc(d);
    // A non-reference picture counts one frame less, so it stops at the end of the first cycle: 5,
    // plus the non-reference offset of -1, gives 4.
    EXPECT_EQ(st->pic_order_cnt, 2 + 3 - 1);
    // sps is local to this test, so the decoder must not keep a pointer to it when the fixture is
    // torn down.
    d->active_sps = nullptr;
}

TEST_F(DpbFixture, OutputChoiceTakesTheSmallestWaitingPoc) {
    configure(2);
    qor264d::FrameStore* a = picture(5, 3, 0, 0);
    // picture() marks its result as already output; taking the flag off leaves this one picture
    // waiting.
    a->flags &= ~qor264d::kFlagOutputDone;
    d->state->flush_flag = 0;
    // Both start at -1, so the zeros checked below must come from the call.
    int32_t index = -1;
    int32_t releasable = -1;
    qor264d::OutPicture pic{};
    ASSERT_EQ(qor264d::get_decode_output(d, &index, &releasable, &pic), 0u);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(pic.y, a->pic.y);
    EXPECT_EQ(releasable, 0);
    // The choice marks the store as output, which keeps the same picture from being handed out
    // again.
    EXPECT_NE(a->flags & qor264d::kFlagOutputDone, 0);
}

}  // namespace
