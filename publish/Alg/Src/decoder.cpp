// The slice layer: slice header with its refusals, picture geometry and sequence configuration, picture order
// count, the per-slice steps of the picture loop and the choice of the picture a call returns.
#include "qor264d_common.h"

namespace qor264d {

// QPc by qPI (0..51).
const uint8_t kQpToQpc[52] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                              18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 29, 30, 31, 32, 32, 33,
                              34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

namespace {

uint32_t u(BitStream* bs, int32_t n) { return read_u(bs, n); }
uint32_t ue(BitStream* bs) { return read_ue(bs); }

// The clamp keeps a luma QP plus chroma offset inside the 52 entries of kQpToQpc.
int32_t clip_qp(int32_t v) { return v < 0 ? 0 : v > 51 ? 51 : v; }

// Commands go into the arrays by position, so entry i of reordering_of_pic_nums_idc says which
// value array holds operand i. The return is 0 when nothing is to be reordered or the end marker 3
// was read, and an error otherwise.
uint32_t ref_pic_list_reordering(Decoder* dec, BitStream* bs, SliceHeader* sh) {
    if (dec->slice_type == 2) {
        return 0;  // the flag keeps the value of the previous slice
    }
    sh->ref_pic_list_reordering_flag_l0 = static_cast<int32_t>(u(bs, 1));
    if (!sh->ref_pic_list_reordering_flag_l0) {
        return 0;
    }
    // The limit leaves room for one command per active reference plus the end marker. With
    // num_ref_idx_l0_active_minus1 = 0 it is 2: one command, then the 3 that ends the list.
    const int32_t limit = sh->num_ref_idx_l0_active_minus1 + 2;
    for (int32_t i = 0; i < limit; ++i) {
        const uint32_t idc = ue(bs);
        // An end marker in first place is refused because a set flag promises at least one
        // command.
        if (idc > 3 || (i == 0 && idc == 3)) {
            return QOR264D_ERR_STREAM;
        }
        sh->reordering_of_pic_nums_idc[i] = static_cast<int32_t>(idc);
        if (idc == 3) {
            return 0;
        }
        const uint32_t value = ue(bs);
        if (idc < 2) {
            // The difference is stored minus 1, so it must stay below max_frame_num: with 16 frame
            // numbers, 0 to 15 pass.
            if (value >= static_cast<uint32_t>(dec->state->max_frame_num)) {
                return QOR264D_ERR_STREAM;
            }
            sh->abs_diff_pic_num_minus1[i] = static_cast<int32_t>(value);
        } else {
            // A larger value would turn negative in the signed array.
            if (value > INT32_MAX) {
                return QOR264D_ERR_STREAM;
            }
            sh->reorder_long_term_pic_num[i] = static_cast<int32_t>(value);
        }
    }
    return QOR264D_ERR_STREAM;  // no end marker among the commands allowed
}

// An IDR picture carries just two flags; other reference pictures carry a list of operations ended
// by 0. Each operation and its operands share index i, so an array that an operation does not use
// keeps whatever it held at that index and must not be read for it.
uint32_t dec_ref_pic_marking(Decoder* dec, BitStream* bs, SliceHeader* sh) {
    if (dec->state->nal_unit_type == 5) {
        sh->no_output_of_prior_pics_flag = static_cast<int32_t>(u(bs, 1));
        sh->long_term_reference_flag = static_cast<int32_t>(u(bs, 1));
        // With the long-term flag set, index 0 is the highest one allowed; -1 means that no
        // long-term index is allowed.
        dec->state->max_long_term_frame_idx = sh->long_term_reference_flag ? 0 : -1;
        return 0;
    }
    sh->adaptive_ref_pic_marking_mode_flag = static_cast<int32_t>(u(bs, 1));
    if (!sh->adaptive_ref_pic_marking_mode_flag) {
        return 0;
    }
    // The end marker takes one of the 63 places, so at most 62 real operations are accepted.
    for (int i = 0; i < 63; ++i) {
        const uint32_t op = ue(bs);
        if (op > 6) {
            return QOR264D_ERR_STREAM;
        }
        sh->memory_management_control_operation[i] = static_cast<int32_t>(op);
        if (op == 0) {
            return 0;
        }
        // Values beyond 32 bits cannot name a picture; they read as the largest int and match nothing.
        auto value = [bs] {
            const uint32_t v = ue(bs);
            return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
        };
        // The order of these tests is the order of the bits. Operation 3 has two operands, the
        // picture number difference first and the long-term index second, while operation 5
        // matches no test and reads nothing.
        if (op == 1 || op == 3) {
            sh->difference_of_pic_nums_minus1[i] = value();
        }
        if (op == 2) {
            sh->long_term_pic_num[i] = value();
        }
        if (op == 3 || op == 6) {
            sh->long_term_frame_idx[i] = value();
        }
        if (op == 4) {
            sh->max_long_term_frame_idx_plus1[i] = value();
        }
    }
    return QOR264D_ERR_STREAM;
}

// The macro returns from the function that uses it, and text has to be a string literal because it
// is joined to its neighbours. The do/while wrapper makes it a single statement, so it can stand
// in an unbraced if.
#define SLICE_REFUSE(dec, text)                               \
    do {                                                      \
        QOR264D_LOG(dec, "decode_slice_header : " text "\n"); \
        return QOR264D_ERR_STREAM;                            \
    } while (0)

}  // namespace

// Derives all picture dimensions from the size in macroblocks, and replaces the macroblock records
// only when allocate is set. For 120 x 68 macroblocks (8160, within the limit of 9000) luma is
// 1920 x 1088 with pitch 1984, and chroma is 960 x 544 with pitch 992. The product is taken in 64
// bits so that large factors cannot wrap past the limit.
uint32_t frame_reset(Decoder* dec, int32_t width_mbs, int32_t height_mbs, int32_t allocate) {
    if (width_mbs <= 0 || height_mbs <= 0 || int64_t{width_mbs} * height_mbs > 9000) {
        return QOR264D_ERR_STREAM;
    }
    dec->width_mbs = width_mbs;
    dec->height_mbs = height_mbs;
    dec->mb_count = width_mbs * height_mbs;
    dec->luma_width = 16 * width_mbs;
    dec->luma_height = 16 * height_mbs;
    dec->luma_pitch = dec->luma_width + 64;
    dec->chroma_width = 8 * width_mbs;
    dec->chroma_height = 8 * height_mbs;
    dec->chroma_pitch = dec->chroma_width + 32;
    if (allocate) {
        // The old records go first, so pointers into them are dead after a call with allocate set,
        // and their contents are not carried over.
        mm_free(&dec->mm, dec->mb.records);
        dec->mb.records = static_cast<MbRecord*>(mm_malloc(
            &dec->mm, static_cast<uint32_t>(sizeof(MbRecord)) * static_cast<uint32_t>(dec->mb_count), kAlign));
        if (dec->mb.records == nullptr) {
            return QOR264D_ERR_MALLOC;
        }
    }
    return 0;
}

// Reads the fields strictly in stream order, since the presence and width of later ones depend on
// earlier ones and on the parameter sets. Values are written to the decoder as they are read, so a
// refusal halfway leaves the earlier fields already changed. At the end it brings geometry and
// buffers in line with the sequence parameters, which has to happen before any macroblock is
// decoded.
uint32_t decode_slice_header(Decoder* dec) {
    BitStream* bs = dec->bs;
    DecState* st = dec->state;
    SliceHeader* sh = &dec->slice;
    const bool idr = st->nal_unit_type == 5;
    const uint32_t first_mb = ue(bs);
    // A value too large for the signed field becomes the largest int, which the check against the
    // picture size further down then refuses.
    sh->first_mb_in_slice = first_mb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(first_mb);
    const uint32_t slice_type = ue(bs);
    sh->slice_type = slice_type > INT32_MAX ? INT32_MAX : static_cast<int32_t>(slice_type);
    const uint32_t type = slice_type >= 5 ? slice_type - 5 : slice_type;
    if (type != 0 && type != 2) {
        SLICE_REFUSE(dec, "slice_type is not i or p slice!");
    }
    dec->slice_type = static_cast<int32_t>(type);
    const uint32_t pps_id = ue(bs);
    if (pps_id > 255 || dec->pps_list[pps_id] == nullptr) {
        SLICE_REFUSE(dec, "pps_id exceeds 255 or pps_list is null!");
    }
    sh->pic_parameter_set_id = static_cast<int32_t>(pps_id);
    Pps* pps = dec->pps_list[pps_id];
    dec->active_pps = pps;
    Sps* sps = dec->sps_list[pps->seq_parameter_set_id];
    if (sps == nullptr) {
        SLICE_REFUSE(dec, "sps_list is null!");
    }
    // slices_in_picture is above 0 while a picture is only partly decoded. Changing the sequence
    // parameters then could change the geometry under macroblocks already written.
    if (sps != dec->active_sps && st->slices_in_picture > 0) {
        SLICE_REFUSE(dec, "more than 1 sps in one frame!");
    }
    dec->active_sps = sps;
    st->max_frame_num = 1 << (sps->log2_max_frame_num_minus4 + 4);
    sh->frame_num = static_cast<int32_t>(u(bs, sps->log2_max_frame_num_minus4 + 4));
    // Before the first picture there is no predecessor, so one is made up. A stream entered at
    // frame_num 7 gets 6 as the previous number, and the gap test in decode_slice_nal sees a
    // normal step of one.
    if (st->current_frame == nullptr && sh->frame_num != 0) {
        // A stream that does not begin with frame_num 0 is no gap.
        st->prev_ref_frame_num = sh->frame_num - 1;
        st->prev_frame_num = sh->frame_num - 1;
    }
    st->curr_pic_num = sh->frame_num;
    if (idr) {
        if (sh->frame_num != 0) {
            SLICE_REFUSE(dec, "frame_num must be 0 when idr slice!");
        }
        // The value is dropped, but it must be read to move the stream on to the next field.
        ue(bs);  // idr_pic_id
    }
    // These fields are optional in the stream while decode_poc adds them whenever its type uses
    // them, so leftovers from an earlier slice would shift the order count.
    sh->delta_pic_order_cnt_bottom = 0;
    sh->delta_pic_order_cnt[0] = 0;
    sh->delta_pic_order_cnt[1] = 0;
    if (sps->pic_order_cnt_type == 0) {
        sh->pic_order_cnt_lsb = static_cast<int32_t>(u(bs, sps->log2_max_pic_order_cnt_lsb_minus4 + 4));
        st->max_pic_order_cnt_lsb = 1 << (sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (sh->pic_order_cnt_lsb >= st->max_pic_order_cnt_lsb) {
            SLICE_REFUSE(dec, "pic_order_cnt_lsb exceeds max_poc_lsb - 1!");
        }
        if (pps->bottom_field_pic_order_in_frame_present_flag) {
            se_v32bit(bs, &sh->delta_pic_order_cnt_bottom);
        }
    } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
        se_v32bit(bs, &sh->delta_pic_order_cnt[0]);
        if (sh->delta_pic_order_cnt[0] < 0) {
            SLICE_REFUSE(dec, "delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!");
        }
        if (pps->bottom_field_pic_order_in_frame_present_flag) {
            se_v32bit(bs, &sh->delta_pic_order_cnt[1]);
        }
    }
    sh->redundant_pic_cnt = 0;
    if (pps->redundant_pic_cnt_present_flag) {
        if (ue(bs) != 0) {
            SLICE_REFUSE(dec, "don't support redundant slice!");
        }
    }
    sh->num_ref_idx_l0_active_minus1 = pps->num_ref_idx_l0_default_active_minus1;
    sh->num_ref_idx_l1_active_minus1 = pps->num_ref_idx_l1_default_active_minus1;
    if (type == 0) {
        sh->num_ref_idx_active_override_flag = static_cast<int32_t>(u(bs, 1));
        if (sh->num_ref_idx_active_override_flag) {
            const uint32_t n = ue(bs);
            // The addition is done in 64 bits because n = 0xFFFFFFFF would wrap to 0 in 32 bits
            // and pass. A sequence with no reference frames refuses every P slice, here or in the
            // other branch.
            if (n + uint64_t{1} > static_cast<uint64_t>(sps->num_ref_frames)) {
                SLICE_REFUSE(dec, "num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!");
            }
            sh->num_ref_idx_l0_active_minus1 = static_cast<int32_t>(n);
        } else {
            if (sh->num_ref_idx_l0_active_minus1 > 15) {
                SLICE_REFUSE(dec, "num_ref_idx_l0_active_minus1 exceeds 15!");
            }
            if (sh->num_ref_idx_l0_active_minus1 + 1 > sps->num_ref_frames) {
                SLICE_REFUSE(dec, "num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!");
            }
        }
    }
    if (sh->num_ref_idx_l0_active_minus1 > 15 || sh->num_ref_idx_l1_active_minus1 > 15) {
        SLICE_REFUSE(dec, "num_ref_idx_l0/l1_active_minus1 exceeds 15!");
    }
    // The reference count must be final by now, because it limits the number of reordering
    // commands.
    if (ref_pic_list_reordering(dec, bs, sh) != 0) {
        SLICE_REFUSE(dec, "ref_pic_list_reordering failed!");
    }
    if (st->nal_ref_idc != 0) {
        // Operations of an earlier slice must not act again.
        h264d_memset_s(sh->memory_management_control_operation, sizeof(sh->memory_management_control_operation), 0,
                       sizeof(sh->memory_management_control_operation));
        if (dec_ref_pic_marking(dec, bs, sh) != 0) {
            SLICE_REFUSE(dec, "dec_ref_pic_marking failed!");
        }
    }
    sh->cabac_init_idc = 0;
    if (pps->entropy_coding_mode_flag && type == 0) {
        [[maybe_unused]] const int64_t idc_begin = bs->consumed;
        const uint32_t idc = ue(bs);
        QOR264D_CABAC_TRACE_CALL(init_idc_field(idc_begin, bs->consumed));
        if (idc >= 3) {
            SLICE_REFUSE(dec, "cabac_init_idc exceeds 2!");
        }
        sh->cabac_init_idc = static_cast<int32_t>(idc);
    }
    sh->slice_qp_delta = se_v(bs);
    // The sum is 64-bit so that an extreme delta cannot overflow before the range check. With
    // pic_init_qp_minus26 = 2 and a delta of -3 the slice QP is 25.
    const int64_t qp = 26 + int64_t{pps->pic_init_qp_minus26} + sh->slice_qp_delta;
    if (qp < 0 || qp > 51) {
        SLICE_REFUSE(dec, "slice_qp is exceeds range [0,51]!");
    }
    dec->slice_qp = static_cast<int32_t>(qp);
    dec->qp = dec->slice_qp;
    // Each chroma plane has its own offset. QP 40 with offset -2 looks up entry 38 and gives 35;
    // QP 50 with offset 5 is clamped to entry 51 and gives 39.
    dec->qpc[0] = kQpToQpc[clip_qp(dec->qp + pps->chroma_qp_index_offset)];
    dec->qpc[1] = kQpToQpc[clip_qp(dec->qp + pps->second_chroma_qp_index_offset)];
    // Without the control fields the filter is on with zero offsets, so the values of the previous
    // slice must not remain.
    sh->disable_deblocking_filter_idc = 0;
    sh->slice_alpha_c0_offset_div2 = 0;
    sh->slice_beta_offset_div2 = 0;
    if (pps->deblocking_filter_control_present_flag) {
        const uint32_t idc = ue(bs);
        if (idc >= 3) {
            SLICE_REFUSE(dec, "disable_deblocking_filter_idc exceeds 2 !");
        }
        sh->disable_deblocking_filter_idc = static_cast<int32_t>(idc);
        // The two offsets are in the stream only when the filter is not switched off; reading them
        // for idc 1 would consume bits of the slice data.
        if (idc != 1) {
            const int32_t alpha = se_v(bs);
            if (alpha < -6 || alpha > 6) {
                SLICE_REFUSE(dec, "slice_alpha_c0_offset_div2 exceeds range [-6,6]!");
            }
            const int32_t beta = se_v(bs);
            if (beta < -6 || beta > 6) {
                SLICE_REFUSE(dec, "slice_beta_offset_div_2 exceeds range [-6,6]!");
            }
            sh->slice_alpha_c0_offset_div2 = alpha;
            sh->slice_beta_offset_div2 = beta;
        }
    }
    const int32_t width_mbs = sps->pic_width_in_mbs_minus1 + 1;
    const int32_t height_mbs = sps->pic_height_in_map_units_minus1 + 1;
    if (sh->first_mb_in_slice >= width_mbs * height_mbs) {
        SLICE_REFUSE(dec, "first_mb_in_slice exceeds pic_mb_count!");
    }
    // Buffers are rebuilt when the size or the reference count changes, or when the picture buffer
    // does not hold more stores than references. With 4 reference frames at least 5 stores are
    // needed, one of them for the picture being decoded.
    if (width_mbs != dec->width_mbs || height_mbs != dec->height_mbs ||
        sps->num_ref_frames != dec->configured_num_ref_frames ||
        dec->dpb->num_frames <= dec->configured_num_ref_frames) {
        dec->configured_num_ref_frames = sps->num_ref_frames;
        const uint32_t reset_rc = frame_reset(dec, width_mbs, height_mbs, 1);
        if (reset_rc != 0) {
            QOR264D_LOG(dec, "decode_slice_header : frame_reset failed!\n");
            return reset_rc;
        }
        const uint32_t rc = configure_sequence(dec);
        if (rc != 0) {
            QOR264D_LOG(dec, "decode_slice_header : configure_sequence failed!\n");
            return rc;
        }
        block_init(dec);
        st->flush_flag = 0;
        // The rebuilt buffers hold no started picture, so the slice has to open a new one even if
        // it does not begin at macroblock 0.
        st->new_picture_flag = 1;
    }
    // This call only recomputes the dimensions; the macroblock records stay, and with them the
    // data of earlier slices of the same picture.
    if (frame_reset(dec, width_mbs, height_mbs, 0) != 0) {
        QOR264D_LOG(dec, "decode_slice_header : frame_reset failed!\n");
        return QOR264D_ERR_STREAM;
    }
    block_init(dec);
    return 0;
}

// Runs once per picture, after the header is parsed and before decode_slice_nal overwrites
// prev_frame_num. It reads the prev_ fields that the preceding picture left behind. Sums are
// formed in 64 bits and narrowed only when stored.
uint32_t decode_poc(Decoder* dec) {
    DecState* st = dec->state;
    const Sps* sps = dec->active_sps;
    const SliceHeader& sh = dec->slice;
    const bool idr = st->nal_unit_type == 5;
    const bool ref = st->nal_ref_idc != 0;
    switch (sps->pic_order_cnt_type) {
        case 0: {
            if (idr) {
                st->prev_pic_order_cnt_msb = 0;
                st->prev_pic_order_cnt_lsb = 0;
            }
            const int64_t lsb = sh.pic_order_cnt_lsb;
            const int64_t prev_lsb = st->prev_pic_order_cnt_lsb;
            const int64_t max_lsb = st->max_pic_order_cnt_lsb;
            int64_t msb = st->prev_pic_order_cnt_msb;
            // The stream sends only the low part, so a jump of half the range or more is taken as
            // a wrap. With a range of 16 and a previous low part of 14 under high part 0, a 2
            // means the high part grows to 16 and the count is 18. In the other direction, 14
            // after a 2 under high part 16 drops back to high part 0 and count 14.
            if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2) {
                msb += max_lsb;
            } else if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2) {
                msb -= max_lsb;
            }
            st->pic_order_cnt_msb = static_cast<int32_t>(msb);
            st->top_field_order_cnt = static_cast<int32_t>(msb + lsb);
            st->bottom_field_order_cnt =
                static_cast<int32_t>(int64_t{st->top_field_order_cnt} + sh.delta_pic_order_cnt_bottom);
            st->pic_order_cnt = st->top_field_order_cnt;
            return 0;
        }
        case 1: {
            if (idr) {
                st->frame_num_offset = 0;
            } else if (st->prev_frame_num > sh.frame_num) {
                // A smaller frame_num than before means that the counter wrapped. With
                // max_frame_num 16, going from 15 to 0 raises the offset by 16, so offset plus
                // frame_num keeps growing.
                st->frame_num_offset = st->prev_frame_num_offset + st->max_frame_num;
            } else {
                st->frame_num_offset = st->prev_frame_num_offset;
            }
            const int32_t cycle = sps->num_ref_frames_in_pic_order_cnt_cycle;
            // An empty cycle forces 0, which also keeps the divisions by cycle below from being
            // reached with a zero divisor.
            int64_t abs_frame_num = cycle != 0 ? int64_t{st->frame_num_offset} + sh.frame_num : 0;
            // A non-reference picture starts from the expected count of the frame before it;
            // offset_for_non_ref_pic is added to that later.
            if (!ref && abs_frame_num > 0) {
                --abs_frame_num;
            }
            int64_t expected = 0;
            if (abs_frame_num > 0) {
                int64_t delta_per_cycle = 0;
                for (int32_t i = 0; i < cycle; ++i) {
                    delta_per_cycle += sps->offset_for_ref_frame[i];
                }
                // Whole cycles are multiplied out and the started one is summed entry by entry.
                // With offsets 2 and 4 and abs_frame_num 5 there are 2 full cycles and in_cycle is
                // 0, so the result is 2 * 6 + 2 = 14.
                const int64_t cycle_cnt = (abs_frame_num - 1) / cycle;
                const int64_t in_cycle = (abs_frame_num - 1) % cycle;
                expected = cycle_cnt * delta_per_cycle;
                for (int64_t i = 0; i <= in_cycle; ++i) {
                    expected += sps->offset_for_ref_frame[i];
                }
            }
            if (!ref) {
                expected += sps->offset_for_non_ref_pic;
            }
            const int64_t top = expected + sh.delta_pic_order_cnt[0];
            const int64_t bottom = top + sps->offset_for_top_to_bottom_field + sh.delta_pic_order_cnt[1];
            st->top_field_order_cnt = static_cast<int32_t>(top);
            st->bottom_field_order_cnt = static_cast<int32_t>(bottom);
            st->pic_order_cnt = static_cast<int32_t>(top < bottom ? top : bottom);
            return 0;
        }
        case 2: {
            int64_t temp = 0;
            if (idr) {
                st->frame_num_offset = 0;
            } else {
                if (st->prev_frame_num > sh.frame_num) {
                    st->frame_num_offset = st->prev_frame_num_offset + st->max_frame_num;
                } else {
                    st->frame_num_offset = st->prev_frame_num_offset;
                }
                // Output order equals decoding order here. With offset 0 and frame_num 3 a
                // reference picture gets 6 and a non-reference picture 5, so the latter sorts just
                // before the reference picture sharing its number.
                temp = 2 * (int64_t{st->frame_num_offset} + sh.frame_num) - (ref ? 0 : 1);
            }
            st->top_field_order_cnt = st->bottom_field_order_cnt = st->pic_order_cnt = static_cast<int32_t>(temp);
            return 0;
        }
        default:
            return QOR264D_ERR_STREAM;
    }
}

// Returns 0 when the slice ended inside the picture, 2 when the last macroblock of the picture was
// decoded, and an error code otherwise. The header, the reference list and mbs_left must be set up
// before the call.
uint32_t decode_slice(Decoder* dec) {
    DecState* st = dec->state;
    const int32_t first = dec->slice.first_mb_in_slice;
    // Slices must follow each other without a hole. One that ended with macroblock 39 leaves
    // last_decoded_mb at 39 and expected_first_mb at 40, so the next has to begin at 40. An
    // expected value of -1 sets no demand, and mb_count means that the previous picture was
    // complete.
    const bool follows = first == 0 || first == st->last_decoded_mb + 1;
    const bool expected =
        st->expected_first_mb == -1 || st->expected_first_mb == first || st->expected_first_mb == dec->mb_count;
    if (!follows || !expected) {
        QOR264D_LOG(dec, "decode_slice : mb_idx is not continuous!\n");
        return QOR264D_ERR_STREAM;
    }
    if (first >= dec->mb_count) {
        QOR264D_LOG(dec, "decode_slice : mb_idx exceeds pic_mb_count!\n");
        return QOR264D_ERR_STREAM;
    }
    MbContext& m = dec->mb;
    m.first_mb = first;
    // This clears a count left by an earlier slice, which would otherwise keep the loop below
    // running past the end of the data.
    m.skip_run = -1;
    const bool cabac = dec->active_pps->entropy_coding_mode_flag != 0;
    if (cabac) {
        start_decoding_cabac_slice(dec);
    }
    int32_t n = first;
    for (;;) {
        // The context is moved to macroblock n before its syntax is read, and mb_save follows only
        // after successful decoding.
        mb_update(dec, n);
        const uint32_t rc = cabac ? cabac_decode_mb(dec) : cavlc_decode_mb(dec);
        if (rc != 0) {
            QOR264D_LOG(dec, "decode_slice : ENTROPY_decode_mb failed!\n");
            return rc;
        }
        mb_save(dec);
        st->mbs_left--;
        st->last_decoded_mb = n;
        ++n;
        // n already points to the next macroblock. With a width of 22, n = 44 means that row 1 was
        // just finished.
        if (n % dec->width_mbs == 0) {
            // Row n / width - 1 is complete: the one above it is final and can be deblocked while it is in cache.
            deblock_rows(dec, n / dec->width_mbs - 1);
        }
        // CABAC codes the end of the slice explicitly after each macroblock, so this path never
        // consults more_rbsp_data. The count check stops the loop at the picture's end even if no
        // end was signalled.
        if (cabac) {
            // end_of_slice_flag; an engine run past the data ends the slice too.
            if (cabac_terminate(&dec->cabac) || dec->cabac.error || n >= dec->mb_count) {
                break;
            }
            continue;
        }
        if (more_rbsp_data(dec->bs) && n < dec->mb_count) {
            continue;
        }
        // Skipped macroblocks at the end of a CAVLC slice have no bits of their own. The data can
        // therefore be used up while the run still has macroblocks to fill, and the loop goes on
        // until the run is spent.
        if (m.skip_run > 0) {
            if (n >= dec->mb_count) {
                QOR264D_LOG(dec, "decode_slice : mb_idx exceeds pic_mb_count in mb-decoding loop!\n");
                return QOR264D_ERR_STREAM;
            }
            continue;
        }
        break;
    }
    st->expected_first_mb = n;
    if (n == dec->mb_count) {
        st->new_picture_flag = 1;
        // Numbering starts again for the next picture, while expected_first_mb stays at mb_count
        // as the sign of a complete one.
        st->last_decoded_mb = 0;
        return 2;
    }
    return 0;
}

// Returns 0 when the slice is done but the picture is still open, 1 when a picture was completed
// or a flush is pending, and an error code otherwise. During a flush it returns before touching
// the NAL unit, so that data is not decoded; get_decode_output has to clear the flag first.
uint32_t decode_slice_nal(Decoder* dec, uint8_t* nal, int32_t len) {
    DecState* st = dec->state;
    if (st->flush_flag) {
        return 1;
    }
    st->previous_nal_unit_type = st->nal_unit_type;
    // The first byte holds three fields: 0x65 splits into forbidden bit 0, nal_ref_idc 3 and type
    // 5.
    st->forbidden_zero_bit = nal[0] >> 7;
    st->nal_ref_idc = (nal[0] >> 5) & 3;
    st->nal_unit_type = nal[0] & 0x1F;
    if (st->nal_unit_type != 1 && st->nal_unit_type != 5) {
        return QOR264D_ERR_NAL;
    }
    const bool idr = st->nal_unit_type == 5;
    bs_init(dec->bs, nal + 1, len - 1);
    uint32_t rc = decode_slice_header(dec);
    if (rc != 0) {
        return rc;
    }
    assign_quant_params(dec);
    const SliceHeader& sh = dec->slice;
    if (sh.first_mb_in_slice == 0) {
        st->new_picture_flag = 1;
    }
    // An IDR picture restarts frame numbering. Without this reset the gap test below would compare
    // its frame_num 0 with the number of the old sequence.
    if (idr) {
        st->prev_frame_num = 0;
        st->prev_ref_frame_num = 0;
    }
    if (st->new_picture_flag) {
        st->picture_error = 0;
    }
    // frame_num gaps are never allowed: a jump starts the wait for an IDR picture unless the slice reorders.
    if (sh.frame_num != st->prev_ref_frame_num && sh.frame_num != (st->prev_ref_frame_num + 1) % st->max_frame_num) {
        // With max_frame_num 16 and a previous reference number of 15, both 15 and 0 pass, while 2
        // counts as a jump. The slice itself is still decoded; only the flag changes.
        dec->wait_for_idr = sh.ref_pic_list_reordering_flag_l0 == 1 ? 0 : 1;
    }
    Dpb* dpb = dec->dpb;
    if (st->new_picture_flag) {
        // No earlier picture may serve as a reference after an IDR picture, so all stores lose
        // their marks before dpb_init_buffer runs. The flags are assigned rather than combined,
        // which drops the earlier bits too.
        if (idr) {
            for (int32_t k = 0; k < dpb->num_frames; ++k) {
                FrameStore* fs = dpb->fs[k];
                fs->short_term = 0;
                fs->long_term = 0;
                fs->pic.is_reference = 0;
                fs->pic.is_long_term = 0;
                fs->flags = kFlagFree;
            }
        }
        dpb_init_buffer(dec);
        if (st->current_frame == nullptr) {
            return QOR264D_ERR_STREAM;  // no frame stores: the last configuration failed
        }
        mb_reset(dec);
        st->mbs_left = dec->mb_count;
        // This must come before prev_frame_num is updated below, because count types 1 and 2
        // detect a frame_num wrap by comparing the two.
        decode_poc(dec);
        dpb_init_pic(dec, sh.frame_num);
        FrameStore* fs = st->current_frame;
        if (st->nal_ref_idc != 0) {
            fs->pic.is_reference = 1;
            st->prev_ref_frame_num = sh.frame_num;
        } else {
            fs->pic.is_reference = 0;
            // Nothing will predict from this picture, so get_decode_output can report it as
            // releasable.
            fs->flags |= kFlagNotNeeded;
        }
        st->prev_frame_num = sh.frame_num;
    }
    st->new_picture_flag = 0;
    // The list is rebuilt for every slice, not once per picture, since each slice has its own
    // reference count and reordering commands. Reordering works on the initial list, so the order
    // of the two calls matters.
    ref_list_init(dec);
    rc = reorder_list(dec);
    if (rc != 0) {
        return rc;
    }
    rc = decode_slice(dec);
    if (rc == 0) {
        st->slices_in_picture++;
        return 0;
    }
    if (rc != 2) {
        return rc;
    }
    // Only a complete picture gets here. Filtering comes before storing, because later pictures
    // predict from the filtered samples.
    rc = deblock_pictrure(dec);
    if (rc != 0) {
        return rc;
    }
    rc = store_pic_in_dpb(dec);
    if (rc != 0) {
        return rc;
    }
    // The flag was clear on entry, so it was raised while this picture was handled. The next
    // picture then counts from a fresh start, with the top field count as its previous low part.
    if (st->flush_flag) {
        st->prev_ref_frame_num = 0;
        st->prev_frame_num = 0;
        st->prev_pic_order_cnt_msb = 0;
        st->prev_frame_num_offset = 0;
        st->prev_pic_order_cnt_lsb = st->top_field_order_cnt;
    } else {
        st->prev_pic_order_cnt_msb = st->pic_order_cnt_msb;
        st->prev_pic_order_cnt_lsb = sh.pic_order_cnt_lsb;
        st->prev_frame_num_offset = st->frame_num_offset;
    }
    // Filled stores with another frame_num are marked as output, so get_decode_output passes over
    // them and chooses among those that share the number of the current picture.
    for (int32_t k = 0; k < dpb->num_frames; ++k) {
        FrameStore* fs = dpb->fs[k];
        if (fs->pic.y && fs->pic.u && fs->pic.v && !(fs->flags & kFlagOutputDone) &&
            fs->frame_num != st->current_frame->frame_num) {
            fs->flags |= kFlagOutputDone;
        }
    }
    st->slices_in_picture = 0;
    st->picture_count++;
    return 1;
}

// Hands out the waiting picture with the lowest order count, or the current one when no usable
// picture waits. The planes in out refer to the frame store itself, so they are valid only as long
// as the store is not reused. releasable tells whether the picture is no longer needed for
// reference.
uint32_t get_decode_output(Decoder* dec, int32_t* index, int32_t* releasable, OutPicture* out) {
    Dpb* dpb = dec->dpb;
    DecState* st = dec->state;
    if (dpb->num_frames == 0) {
        return QOR264D_ERR_STREAM;
    }
    FrameStore* current = st->current_frame;
    FrameStore* chosen = nullptr;
    int32_t chosen_index = -1;
    int32_t waiting = 0;
    for (int32_t k = 0; k < dpb->num_frames; ++k) {
        FrameStore* fs = dpb->fs[k];
        // During a flush the current picture is held back, so the older ones leave first.
        if ((fs->flags & kFlagOutputDone) || (st->flush_flag && fs == current)) {
            continue;
        }
        ++waiting;
        // The strict comparison lets the lowest index win when counts are equal.
        if (chosen == nullptr || fs->poc < chosen->poc) {
            chosen = fs;
            chosen_index = k;
        }
    }
    if (st->flush_flag) {
        // waiting still includes the picture handed out by this call, so 1 normally means the last
        // one. After an IDR slice with one waiting, the flag survives for one more call; that call
        // finds none waiting, clears the flag and returns the current picture through the fallback
        // below.
        if (waiting <= 1 && !(st->nal_unit_type == 5 && waiting == 1)) {
            st->flush_flag = 0;
        }
    }
    if (chosen == nullptr || !chosen->pic.y || !chosen->pic.u || !chosen->pic.v) {
        chosen = current;
        // The index has to be searched again for the current picture, and it stays -1 if no store
        // in the list is that picture.
        chosen_index = -1;
        for (int32_t k = 0; k < dpb->num_frames; ++k) {
            if (dpb->fs[k] == current) {
                chosen_index = k;
            }
        }
    }
    if (chosen == nullptr) {
        return QOR264D_ERR_STREAM;
    }
    // The mark takes the picture out of the next search, so repeated calls move on to the
    // following one.
    chosen->flags |= kFlagOutputDone;
    out->y = chosen->pic.y;
    out->u = chosen->pic.u;
    out->v = chosen->pic.v;
    out->width = chosen->pic.width;
    out->height = chosen->pic.height;
    out->frame_num = chosen->frame_num;
    out->poc = chosen->poc;
    *index = chosen_index;
    *releasable = (chosen->flags & kFlagNotNeeded) ? 1 : 0;
    return 0;
}

}  // namespace qor264d
