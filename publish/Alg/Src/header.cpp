// Parameter sets: the decoder's SPS, PPS, SEI and SVC prefix readers with their refusals, and the instance-less
// NAL parsers that report what a stream contains.
#include "qor264d_common.h"

namespace qor264d {

// Indexed by level_idc; 0xFF marks values that are not a level. The entries are not strictly
// ascending with the index: 10 maps to 0, while 9 and 11 both map to 1. Check level_idc against 51
// before using it here.
const uint8_t kLevelIndex[52] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,    0,    1,    2,
                                 3,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4,    5,    6,    0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 7,    8,    9,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 10,   11,   12,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 13,   14};

namespace {

// These return the value with no status beside it, so the SPS and PPS readers below refuse by
// value range and not by a failed read.
uint32_t u(BitStream* bs, int32_t n) { return read_u(bs, n); }
uint32_t ue(BitStream* bs) { return read_ue(bs); }

// Reads one HRD; a schedule count beyond the 32 the syntax allows refuses the SPS (its loop would run for
// billions of rounds on a damaged stream).
bool hrd_parameters(Decoder* dec, BitStream* bs, HrdValues* hrd) {
    // Kept unsigned until it is checked, so a huge code cannot turn negative and slip under the
    // limit.
    const uint32_t cpb_cnt_minus1 = ue(bs);
    if (cpb_cnt_minus1 > 31) {
        QOR264D_LOG(dec, "hrd_parameters : cpb_cnt_minus1 exceeds 31!\n");
        return false;
    }
    hrd->cpb_cnt_minus1 = static_cast<int32_t>(cpb_cnt_minus1);
    // Values that are not kept must still be read, because the position of each later field
    // depends on them.
    u(bs, 4);  // bit_rate_scale
    u(bs, 4);  // cpb_size_scale
    // The count is coded minus one, so the bound is inclusive: a value of 0 means one schedule, 31
    // means 32.
    for (uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
        ue(bs);    // bit_rate_value_minus1
        ue(bs);    // cpb_size_value_minus1
        u(bs, 1);  // cbr_flag
    }
    u(bs, 5);  // initial_cpb_removal_delay_length_minus1
    hrd->cpb_removal_delay_length_minus1 = static_cast<int32_t>(u(bs, 5));
    hrd->dpb_output_delay_length_minus1 = static_cast<int32_t>(u(bs, 5));
    // Unlike the two delay lengths before it, this length is coded directly and not minus one.
    hrd->time_offset_length = static_cast<int32_t>(u(bs, 5));
    return true;
}

// Walks the VUI in syntax order and keeps just the HRD values and pic_struct_present_flag. False
// comes from a refused HRD alone, and decode_sps_body then refuses the whole SPS.
bool vui_parameters(Decoder* dec, BitStream* bs, Sps* sps) {
    if (u(bs, 1)) {             // aspect_ratio_info_present_flag
        // Only the value 255 is followed by an explicit width and height of 16 bits each; the
        // others name a predefined ratio.
        if (u(bs, 8) == 255) {  // aspect_ratio_idc: Extended_SAR
            u(bs, 16);
            u(bs, 16);
        }
    }
    if (u(bs, 1)) {  // overscan_info_present_flag
        u(bs, 1);
    }
    if (u(bs, 1)) {  // video_signal_type_present_flag
        // video_format, then video_full_range_flag.
        u(bs, 3);
        u(bs, 1);
        if (u(bs, 1)) {  // colour_description_present_flag
            // Colour primaries, transfer characteristics and matrix coefficients, one byte each.
            u(bs, 8);
            u(bs, 8);
            u(bs, 8);
        }
    }
    if (u(bs, 1)) {  // chroma_loc_info_present_flag
        ue(bs);
        ue(bs);
    }
    if (u(bs, 1)) {  // timing_info_present_flag
        // num_units_in_tick and time_scale take a full 32 bits each; fixed_frame_rate_flag
        // follows.
        u(bs, 32);
        u(bs, 32);
        u(bs, 1);
    }
    sps->nal_hrd_parameters_present_flag = static_cast<int32_t>(u(bs, 1));
    if (sps->nal_hrd_parameters_present_flag && !hrd_parameters(dec, bs, &sps->nal_hrd)) {
        return false;
    }
    sps->vcl_hrd_parameters_present_flag = static_cast<int32_t>(u(bs, 1));
    if (sps->vcl_hrd_parameters_present_flag && !hrd_parameters(dec, bs, &sps->vcl_hrd)) {
        return false;
    }
    // The flag is in the stream once if either HRD is present, and not at all otherwise; reading
    // it unconditionally would shift everything after it by one bit.
    if (sps->nal_hrd_parameters_present_flag || sps->vcl_hrd_parameters_present_flag) {
        u(bs, 1);  // low_delay_hrd_flag
    }
    sps->pic_struct_present_flag = static_cast<int32_t>(u(bs, 1));
    if (u(bs, 1)) {  // bitstream_restriction_flag
        u(bs, 1);
        // Six Exp-Golomb values close the restriction block, from max_bytes_per_pic_denom to
        // max_dec_frame_buffering.
        for (int i = 0; i < 6; ++i) {
            ue(bs);
        }
    }
    return true;
}

// The record of an id, obtained on its first arrival and cleared for every later one, so that nothing of an
// earlier set survives into the new one. Null when the allocation failed.
template <typename T>
T* take_record(Decoder* dec, T** entry) {
    // A record keeps its address when its id arrives again, so an active pointer to it stays valid
    // and sees the new contents.
    if (*entry == nullptr) {
        *entry = static_cast<T*>(mm_malloc(&dec->mm, sizeof(T), kAlign));
        if (*entry == nullptr) {
            return nullptr;
        }
    }
    // The readers rely on this: a field that the stream leaves out, such as the scaling flags for
    // profiles other than 100, keeps the value 0.
    h264d_memset_s(*entry, sizeof(T), 0, sizeof(T));
    return *entry;
}

// Releases a refused record and empties its entry; an active set pointing at it is dropped too.
template <typename T>
void drop_record(Decoder* dec, T** entry, T** active) {
    // Compared before the release, while the entry still holds the address.
    if (*active == *entry) {
        *active = nullptr;
    }
    mm_free(&dec->mm, *entry);
    *entry = nullptr;
}

// Splits the first byte into 1, 2 and 5 bits: 0x67 gives forbidden bit 0, nal_ref_idc 3 and type
// 7. The unit must hold at least that byte.
void store_nal_header(Decoder* dec, const uint8_t* nal) {
    dec->state->forbidden_zero_bit = nal[0] >> 7;
    dec->state->nal_ref_idc = (nal[0] >> 5) & 3;
    dec->state->nal_unit_type = nal[0] & 0x1F;
}

// Lists 0 to 5 are 4x4 and go to l4, later ones are 8x8 and go to l8 from index 0. For an absent
// list just the present flag is written; which matrix replaces it is settled in build_lists.
void read_scaling_lists(BitStream* bs, int32_t count, int32_t* present, int32_t (*l4)[16], int32_t (*l8)[64],
                        int32_t* use_default) {
    for (int32_t i = 0; i < count; ++i) {
        present[i] = static_cast<int32_t>(u(bs, 1));
        if (present[i]) {
            if (i < 6) {
                Scaling_List(l4[i], 16, &use_default[i], bs);
            } else {
                Scaling_List(l8[i - 6], 64, &use_default[i], bs);
            }
        }
    }
}

// Reads the SPS body after its id into sps. Returns 0 or the refusal code after one message.
uint32_t decode_sps_body(Decoder* dec, BitStream* bs, Sps* sps) {
    // decode_sps admits profiles 66, 77 and 100 alone, and of these only 100 carries the fields in
    // this branch.
    if (sps->profile_idc == 100) {
        if (ue(bs) != 1) {
            QOR264D_LOG(dec, "decode_sps : chroma_format_idc is not 1!\n");
            return QOR264D_ERR_SPS;
        }
        sps->chroma_format_idc = 1;
        if (ue(bs) != 0) {
            QOR264D_LOG(dec, "decode_sps : bit_depth_luma_minus8 is not 0!\n");
            return QOR264D_ERR_SPS;
        }
        if (ue(bs) != 0) {
            QOR264D_LOG(dec, "decode_sps : bit_depth_chroma_minus8 is not 0!\n");
            return QOR264D_ERR_SPS;
        }
        if (u(bs, 1) != 0) {
            QOR264D_LOG(dec, "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n");
            return QOR264D_ERR_SPS;
        }
        sps->seq_scaling_matrix_present_flag = static_cast<int32_t>(u(bs, 1));
        if (sps->seq_scaling_matrix_present_flag) {
            read_scaling_lists(bs, 8, sps->seq_scaling_list_present_flag, sps->scaling_list_4x4, sps->scaling_list_8x8,
                               sps->use_default_scaling_matrix_flag);
        }
    } else {
        // Profiles without the field imply 4:2:0, which is the value 1.
        sps->chroma_format_idc = 1;
    }
    const uint32_t log2_max_frame_num_minus4 = ue(bs);
    // The upper bound of 12 means frame_num takes at most 12 + 4 = 16 bits in the slice header.
    if (log2_max_frame_num_minus4 > 12) {
        QOR264D_LOG(dec, "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n");
        return QOR264D_ERR_SPS;
    }
    sps->log2_max_frame_num_minus4 = static_cast<int32_t>(log2_max_frame_num_minus4);
    const uint32_t poc_type = ue(bs);
    if (poc_type > 2) {
        QOR264D_LOG(dec, "decode_sps : pic_order_cnt_type exceeds 2!\n");
        return QOR264D_ERR_SPS;
    }
    sps->pic_order_cnt_type = static_cast<int32_t>(poc_type);
    // Type 2 has no branch because it carries no further fields; its order count follows from
    // frame_num.
    if (poc_type == 0) {
        // Above 12 the slice header would need pic_order_cnt_lsb fields the reader cannot deliver.
        const uint32_t lsb = ue(bs);
        if (lsb > 12) {
            QOR264D_LOG(dec, "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n");
            return QOR264D_ERR_SPS;
        }
        sps->log2_max_pic_order_cnt_lsb_minus4 = static_cast<int32_t>(lsb);
    } else if (poc_type == 1) {
        sps->delta_pic_order_always_zero_flag = static_cast<int32_t>(u(bs, 1));
        if (se_v32bit(bs, &sps->offset_for_non_ref_pic) != 0 ||
            se_v32bit(bs, &sps->offset_for_top_to_bottom_field) != 0) {
            QOR264D_LOG(dec, "decode_sps : offset_for_non_ref_pic or offset_for_top_to_bottom_field is wrong!\n");
            return QOR264D_ERR_SPS;
        }
        const uint32_t cycle = ue(bs);
        if (cycle == 0) {
            QOR264D_LOG(dec, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n");
            return QOR264D_ERR_STREAM;
        }
        // Has to come before the loop, which stores one offset per round into the record.
        if (cycle > 255) {
            QOR264D_LOG(dec, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n");
            return QOR264D_ERR_SPS;
        }
        sps->num_ref_frames_in_pic_order_cnt_cycle = static_cast<int32_t>(cycle);
        for (uint32_t i = 0; i < cycle; ++i) {
            if (se_v32bit(bs, &sps->offset_for_ref_frame[i]) != 0) {
                QOR264D_LOG(dec, "decode_sps : offset_for_ref_frame is wrong!\n");
                return QOR264D_ERR_SPS;
            }
        }
    }
    const uint32_t num_ref_frames = ue(bs);
    if (num_ref_frames > 16) {
        QOR264D_LOG(dec, "decode_sps : num_ref_frames exceeds 16!\n");
        return QOR264D_ERR_SPS_REF_FRAMES;
    }
    sps->num_ref_frames = static_cast<int32_t>(num_ref_frames);
    u(bs, 1);  // gaps_in_frame_num_value_allowed_flag: frame_num gaps are always treated as not allowed
    sps->gaps_in_frame_num_value_allowed_flag = 0;
    const uint32_t w1 = ue(bs);
    // A coded 0 would be a picture one macroblock wide; the smallest accepted size is two
    // macroblocks in each direction.
    if (w1 < 1) {
        QOR264D_LOG(dec, "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n");
        return QOR264D_ERR_SPS_SIZE;
    }
    const uint32_t h1 = ue(bs);
    if (h1 < 1) {
        QOR264D_LOG(dec, "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n");
        return QOR264D_ERR_SPS_SIZE;
    }
    // Widened to 64 bits before adding one, since a damaged code near the 32-bit maximum would
    // wrap to a tiny size and pass the area test. The limit counts macroblocks: 1920x1088 is 120 *
    // 68 = 8160 and is accepted.
    const uint64_t width_mbs = uint64_t{w1} + 1;
    const uint64_t height_mbs = uint64_t{h1} + 1;
    if (width_mbs * height_mbs > 9000) {
        QOR264D_LOG(dec,
                    "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n");
        return QOR264D_ERR_SPS_SIZE;
    }
    sps->pic_width_in_mbs_minus1 = static_cast<int32_t>(w1);
    sps->pic_height_in_map_units_minus1 = static_cast<int32_t>(h1);
    sps->frame_mbs_only_flag = static_cast<int32_t>(u(bs, 1));
    // Field coding is refused here, so from this point on a map unit equals one macroblock and the
    // height above is the frame height.
    if (sps->frame_mbs_only_flag != 1) {
        QOR264D_LOG(dec, "decode_sps : frame_mbs_only_flag indicates field!\n");
        return QOR264D_ERR_SPS_FIELD;
    }
    // The stream codes this flag only when frame_mbs_only_flag is 0, so it is set and not read.
    sps->mb_adaptive_frame_field_flag = 0;
    sps->direct_8x8_inference_flag = static_cast<int32_t>(u(bs, 1));
    sps->frame_cropping_flag = static_cast<int32_t>(u(bs, 1));
    if (sps->frame_cropping_flag) {
        // Offsets count units of two luma samples, so half the luma width, 8 * width_mbs, is the
        // limit. A 1080-line picture has 68 rows, 1088 lines, and a bottom offset of 4. The 64-bit
        // type keeps the sums from wrapping.
        const uint64_t left = ue(bs);
        const uint64_t right = ue(bs);
        const uint64_t top = ue(bs);
        const uint64_t bottom = ue(bs);
        if (left + right > 8 * width_mbs || top + bottom > 8 * height_mbs) {
            QOR264D_LOG(dec, "decode_sps : crop offsets exceeds limits!\n");
            return QOR264D_ERR_SPS;
        }
        sps->frame_crop_left_offset = static_cast<int32_t>(left);
        sps->frame_crop_right_offset = static_cast<int32_t>(right);
        sps->frame_crop_top_offset = static_cast<int32_t>(top);
        sps->frame_crop_bottom_offset = static_cast<int32_t>(bottom);
    }
    sps->vui_parameters_present_flag = static_cast<int32_t>(u(bs, 1));
    // The VUI is the last part of the SPS; trailing bits are not examined.
    if (sps->vui_parameters_present_flag && !vui_parameters(dec, bs, sps)) {
        return QOR264D_ERR_SPS;
    }
    return 0;
}

// Profile, level and id are checked before a record is touched, so a refusal there leaves an
// earlier SPS of that id as it was. A refusal in the body comes after the record was cleared and
// removes it altogether. sps_id is written on success only.
uint32_t decode_sps(Decoder* dec, BitStream* bs, int32_t* sps_id) {
    const uint32_t profile_idc = u(bs, 8);
    if (profile_idc != 66 && profile_idc != 77 && profile_idc != 100) {
        QOR264D_LOG(dec, "decode_sps : profile_idc is not 66/77/100!\n");
        return QOR264D_ERR_SPS_PROFILE;
    }
    const uint32_t c0 = u(bs, 1);
    const uint32_t c1 = u(bs, 1);
    const uint32_t c2 = u(bs, 1);
    u(bs, 5);  // reserved_zero_5bits
    const uint32_t level_idc = u(bs, 8);
    // Also guards the table lookup below, which has 52 entries.
    if (level_idc > 51) {
        QOR264D_LOG(dec, "decode_sps : level_idc exceeds 51!\n");
        return QOR264D_ERR_SPS_LEVEL;
    }
    if (kLevelIndex[level_idc] == 0xFF) {
        QOR264D_LOG(dec, "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n");
        return QOR264D_ERR_SPS;
    }
    const uint32_t id = ue(bs);
    if (id > 31) {
        QOR264D_LOG(dec, "decode_sps : sps_id exceeds 31!\n");
        return QOR264D_ERR_SPS;
    }
    // From here on the previous contents under this id are gone.
    Sps* sps = take_record(dec, &dec->sps_list[id]);
    if (sps == nullptr) {
        QOR264D_LOG(dec, "decode_sps : sps memory malloc failed!\n");
        return QOR264D_ERR_MALLOC;
    }
    sps->profile_idc = static_cast<int32_t>(profile_idc);
    sps->constraint_set0_flag = static_cast<int32_t>(c0);
    sps->constraint_set1_flag = static_cast<int32_t>(c1);
    sps->constraint_set2_flag = static_cast<int32_t>(c2);
    sps->level_idc = static_cast<int32_t>(level_idc);
    sps->seq_parameter_set_id = static_cast<int32_t>(id);
    const uint32_t rc = decode_sps_body(dec, bs, sps);
    if (rc != 0) {
        // Takes the half-filled record out of the list, and clears active_sps if it pointed there.
        drop_record(dec, &dec->sps_list[id], &dec->active_sps);
        return rc;
    }
    *sps_id = static_cast<int32_t>(id);
    return 0;
}

// Expects a cleared record. Values are range-checked as they are read, and an error return may
// leave the record partly filled; decode_pps then drops it.
uint32_t decode_pps_body(Decoder* dec, BitStream* bs, Pps* pps) {
    pps->entropy_coding_mode_flag = static_cast<int32_t>(u(bs, 1));
    pps->bottom_field_pic_order_in_frame_present_flag = static_cast<int32_t>(u(bs, 1));
    const uint32_t groups = ue(bs);
    // The two tests differ in their message alone: above 7 breaks the syntax limit, while 1 to 7
    // is legal syntax that this decoder refuses.
    if (groups > 7) {
        QOR264D_LOG(dec, "decode_pps : num_slice_groups_minus1 exceeds 7!\n");
        return QOR264D_ERR_PPS;
    }
    if (groups != 0) {
        QOR264D_LOG(dec, "decode_pps : num_slice_groups_minus1 is not 0!\n");
        return QOR264D_ERR_PPS;
    }
    pps->slice_group_change_rate = 1;
    const uint32_t l0 = ue(bs);
    if (l0 >= 32) {
        QOR264D_LOG(dec, "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n");
        return QOR264D_ERR_PPS;
    }
    const uint32_t l1 = ue(bs);
    if (l1 >= 32) {
        QOR264D_LOG(dec, "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n");
        return QOR264D_ERR_PPS;
    }
    pps->num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(l0);
    pps->num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(l1);
    // Weighted prediction is refused in both forms, so no weight table has to be expected in slice
    // headers that use this set.
    if (u(bs, 1) != 0) {
        QOR264D_LOG(dec, "decode_pps : weighted_pred_flag is not 0!\n");
        return QOR264D_ERR_PPS_WEIGHTED;
    }
    if (u(bs, 2) != 0) {
        QOR264D_LOG(dec, "decode_pps : weighted_bipred_idc is not 0!\n");
        return QOR264D_ERR_PPS_WEIGHTED;
    }
    const int32_t qp = se_v(bs);
    // With 26 added the accepted range is 0 to 51, the same QP range the dequantisation tables
    // cover.
    if (qp < -26 || qp > 25) {
        QOR264D_LOG(dec, "decode_pps : pic_init_qp_minus26 exceeds range!\n");
        return QOR264D_ERR_PPS;
    }
    const int32_t qs = se_v(bs);
    if (qs < -26 || qs > 25) {
        QOR264D_LOG(dec, "decode_pps : pic_init_qs_minus26 exceeds range!\n");
        return QOR264D_ERR_PPS;
    }
    const int32_t cqp = se_v(bs);
    if (cqp < -12 || cqp > 12) {
        QOR264D_LOG(dec, "decode_pps : chroma_qp_index_offset exceeds range!\n");
        return QOR264D_ERR_PPS;
    }
    pps->pic_init_qp_minus26 = qp;
    pps->pic_init_qs_minus26 = qs;
    pps->chroma_qp_index_offset = cqp;
    pps->deblocking_filter_control_present_flag = static_cast<int32_t>(u(bs, 1));
    pps->constrained_intra_pred_flag = static_cast<int32_t>(u(bs, 1));
    pps->redundant_pic_cnt_present_flag = static_cast<int32_t>(u(bs, 1));
    // The last fields are optional and their presence is not flagged; it shows only in whether
    // payload remains before the trailing bits.
    if (more_rbsp_data(bs)) {
        pps->transform_8x8_mode_flag = static_cast<int32_t>(u(bs, 1));
        pps->pic_scaling_matrix_present_flag = static_cast<int32_t>(u(bs, 1));
        if (pps->pic_scaling_matrix_present_flag) {
            // Two 8x8 lists are coded only along with the 8x8 transform, so the count is 6 or 8.
            // Reading 8 without the transform would eat into the next field.
            read_scaling_lists(bs, 6 + 2 * pps->transform_8x8_mode_flag, pps->pic_scaling_list_present_flag,
                               pps->scaling_list_4x4, pps->scaling_list_8x8, pps->use_default_scaling_matrix_flag);
        }
        pps->second_chroma_qp_index_offset = se_v(bs);
    } else {
        // Without the extension both chroma planes use the same offset. The transform and matrix
        // flags stay 0 from the cleared record.
        pps->second_chroma_qp_index_offset = pps->chroma_qp_index_offset;
    }
    return 0;
}

// Both ids are checked before the record is cleared, so a bad id does not disturb a stored set.
// The SPS id is checked for range alone; that set need not have arrived yet.
uint32_t decode_pps(Decoder* dec, BitStream* bs) {
    const uint32_t id = ue(bs);
    if (id > 255) {
        QOR264D_LOG(dec, "decode_pps : pps_id exceeds 255!\n");
        return QOR264D_ERR_PPS;
    }
    const uint32_t sps_id = ue(bs);
    if (sps_id > 31) {
        QOR264D_LOG(dec, "decode_pps : sps_id exceeds 31!\n");
        return QOR264D_ERR_PPS;
    }
    Pps* pps = take_record(dec, &dec->pps_list[id]);
    if (pps == nullptr) {
        QOR264D_LOG(dec, "decode_pps : pps malloc failed!\n");
        return QOR264D_ERR_MALLOC;
    }
    pps->pic_parameter_set_id = static_cast<int32_t>(id);
    pps->seq_parameter_set_id = static_cast<int32_t>(sps_id);
    // Set before the body is read; if the body is refused, drop_record sees the match and clears
    // the pointer again.
    dec->active_pps = pps;
    const uint32_t rc = decode_pps_body(dec, bs, pps);
    if (rc != 0) {
        drop_record(dec, &dec->pps_list[id], &dec->active_pps);
    }
    return rc;
}

}  // namespace

// Each coded delta changes the previous value modulo 256, and a result of 0 ends the coding, with
// the last value repeated to the end. Starting from 8, deltas 2 and 3 give 10 and 13. A 0 on the
// very first entry asks for the default matrix.
void Scaling_List(int32_t* list, int32_t size, int32_t* use_default, BitStream* bs) {
    const uint8_t* scan = size == 16 ? kZigzag4x4Transposed : kZigzag8x8Transposed;
    int64_t last = 8;
    int64_t next = 8;
    *use_default = 0;
    for (int32_t j = 0; j < size; ++j) {
        if (next != 0) {
            const int64_t delta = se_v(bs);
            // The remainder of a negative number is negative in C++, so 256 is added and the
            // remainder taken again: 8 - 10 = -2 becomes 254.
            next = ((last + delta) % 256 + 256) % 256;
            if (j == 0 && next == 0) {
                *use_default = 1;
            }
        }
        // Once next is 0 no more deltas are read, and value stays at last for the remaining
        // positions. In the default case that fills the list with 8, which build_lists ignores.
        const int64_t value = next == 0 ? last : next;
        list[scan[j]] = static_cast<int32_t>(value);
        last = value;
    }
}

// The header fields are stored before the check, so they describe this unit even when it is
// refused. len must be at least 1.
uint32_t decode_sps_nal(Decoder* dec, uint8_t* nal, int32_t len, int32_t* sps_id) {
    store_nal_header(dec, nal);
    if (dec->state->forbidden_zero_bit != 0) {
        QOR264D_LOG(dec, "decode_sps_nal : forbidden_bit is not 0!\n");
        return QOR264D_ERR_NAL;
    }
    // The reader starts after the header byte, on profile_idc.
    bs_init(dec->bs, nal + 1, len - 1);
    const uint32_t rc = decode_sps(dec, dec->bs, sps_id);
    // Only an accepted SPS resets the slice count; a refused one leaves the current picture's
    // count alone.
    if (rc == 0) {
        dec->state->slices_in_picture = 0;
    }
    return rc;
}

uint32_t decode_pps_nal(Decoder* dec, uint8_t* nal, int32_t len) {
    store_nal_header(dec, nal);
    bs_init(dec->bs, nal + 1, len - 1);
    return decode_pps(dec, dec->bs);
}

// Reports the first number of the payload, or the value kept from an earlier SEI if none can be
// read. The return value is 0 in both cases, so callers cannot tell the two apart.
uint32_t decode_SEI_nal(Decoder* dec, uint8_t* nal, int32_t len, int32_t* value) {
    store_nal_header(dec, nal);
    bs_init(dec->bs, nal + 1, len - 1);
    uint32_t v = 0;
    // An SEI without a readable first number leaves the stored value as it was.
    if (ue_v(dec->bs, &v) == 0) {
        dec->state->sei_value = static_cast<int32_t>(v);
    }
    *value = dec->state->sei_value;
    return 0;
}

// Decodes the header byte and the three extension bytes, refusing units that are not plain
// base-layer data, and then the short prefix payload. Fields are stored before they are checked,
// so after a refusal the state still shows what the unit contained.
uint32_t decode_svc_nal_headers(Decoder* dec, uint8_t* nal, int32_t len) {
    store_nal_header(dec, nal);
    DecState* st = dec->state;
    // The header byte and three extension bytes must all be present.
    if (len < 4) {
        // The flag is cleared because no extension byte can be relied on; a value from an earlier
        // prefix must not carry over.
        st->idr_flag = 0;
        QOR264D_LOG(dec, "decode_svc_nal_headers : nal unit is too short!\n");
        return QOR264D_ERR_NAL;
    }
    // The second byte holds one bit of extension flag, one of IDR flag and six of priority_id:
    // 0xC5 gives 1, 1 and 5.
    st->svc_extension_flag = nal[1] >> 7;
    st->idr_flag = (nal[1] >> 6) & 1;
    if (st->svc_extension_flag != 1) {
        QOR264D_LOG(dec, "decode_svc_nal_headers : svc_extension_flag is not 1!\n");
        return QOR264D_ERR_NAL;
    }
    st->priority_id = nal[1] & 0x3F;
    st->no_inter_layer_pred_flag = nal[2] >> 7;
    st->dependency_id = (nal[2] >> 4) & 7;
    st->quality_id = nal[2] & 0x0F;
    // An IDR unit counts as temporal layer 0, whatever its three bits say.
    st->temporal_id = st->idr_flag ? 0 : nal[3] >> 5;
    st->use_ref_base_pic_flag = (nal[3] >> 4) & 1;
    st->discardable_flag = (nal[3] >> 3) & 1;
    st->output_flag = (nal[3] >> 2) & 1;
    st->reserved_three_2bits = nal[3] & 3;
    // Together with the two tests that follow, this accepts just one value of the third byte,
    // 0x80: prediction flag 1, dependency_id 0 and quality_id 0.
    if (st->no_inter_layer_pred_flag == 0) {
        QOR264D_LOG(dec, "Decode_svc_prefix_header_extension : no_inter_layer_pred_flag is 0!\n");
        return QOR264D_ERR_NAL;
    }
    if (st->dependency_id != 0) {
        QOR264D_LOG(dec, "Decode_svc_prefix_header_extension : dependency_id is not 0!\n");
        return QOR264D_ERR_NAL;
    }
    if (st->quality_id != 0) {
        QOR264D_LOG(dec, "Decode_svc_prefix_header_extension : quality_id is not 0!\n");
        return QOR264D_ERR_NAL;
    }
    if (st->use_ref_base_pic_flag != 0) {
        QOR264D_LOG(dec, "Decode_svc_prefix_header_extension : use_ref_base_pic_flag is not 0!\n");
        return QOR264D_ERR_NAL;
    }
    // The prefix RBSP cannot make the unit fail.
    BitStream* bs = dec->bs;
    // The payload begins after the four header bytes; with len 4 it is empty.
    bs_init(bs, nal + 4, len - 4);
    // The base-picture flags are coded only for reference units. For others the extension data is
    // looked for directly.
    if (st->nal_ref_idc != 0) {
        st->store_ref_base_pic_flag = static_cast<int32_t>(u(bs, 1));
        // The marking syntax that would follow is not parsed; reading stops here and the unit
        // still counts as accepted.
        if (st->store_ref_base_pic_flag == 1) {
            QOR264D_LOG(dec, "Decode_svc_prefix_nalunit_rbsp : store_ref_base_pic_flag is 1!\n");
            return 0;
        }
        st->additional_prefix_nal_unit_extension_flag = static_cast<int32_t>(u(bs, 1));
        if (st->additional_prefix_nal_unit_extension_flag == 0) {
            return 0;
        }
    }
    if (more_rbsp_data(bs)) {
        st->additional_prefix_nal_unit_extension_data_flag = static_cast<int32_t>(u(bs, 1));
    }
    Decode_rbsp_trailing_bits(bs);
    return 0;
}

// ---- Instance-less parsers ----

namespace {

// The standalone parsers have no decoder to log through, so the caller's function is called
// directly with fixed leading arguments.
#define QOR264D_SLOG(log, ...) (log)(kStandaloneUser0, 0, 0, __VA_ARGS__)

// Reads n bits; past the end logs the element's message and fails.
bool rd(BitStream* bs, int32_t n, uint32_t* v, QOR264D_LOG_FXN log, const char* message) {
    // The failure is reported here, under the element's own name, so that callers can chain reads
    // with || and stop at the first one that fails.
    if (bs_read_n_bits(bs, n, v) != 0) {
        QOR264D_SLOG(log, message);
        return false;
    }
    return true;
}

// Checks that the value can be read and then discards it; the parsers need just the position after
// it.
bool rd_se32(BitStream* bs, QOR264D_LOG_FXN log, const char* message) {
    int32_t v = 0;
    if (se_v32bit(bs, &v) != 0) {
        QOR264D_SLOG(log, message);
        return false;
    }
    return true;
}

// Profiles whose SPS carries chroma format, bit depths and scaling matrices.
bool has_high_fields(uint32_t profile_idc) {
    // A profile absent from this list is parsed without those fields. One that carries them would
    // be misread from log2_max_frame_num_minus4 onwards, so a new profile has to be added here.
    switch (profile_idc) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

}  // namespace

}  // namespace qor264d

using namespace qor264d;

// Parses one SPS without a decoder and fills pstParam step by step, so after an error the fields
// read until then are already written. It reports more than the decoder accepts: other profiles,
// field coding and other chroma formats pass. The header byte is skipped without checking the unit
// type.
extern "C" QOR264D_API uint32_t Qor264D_DecodeSPSNal(uint8_t* pNal, int32_t iNalLen, QOR264D_BITSTREAM_S* pstBs,
                                                     IQOR264D_STREAM_PARAM_S* pstParam, QOR264D_LOG_FXN LogFxn) {
    if (pNal == nullptr || pstBs == nullptr || pstParam == nullptr || LogFxn == nullptr || iNalLen < 1) {
        return QOR264D_ERR_NULL_ARG;
    }
    BitStream* bs = pstBs;
    bs_init(bs, pNal + 1, iNalLen - 1);
    uint32_t profile_idc = 0;
    uint32_t v = 0;
    if (!rd(bs, 8, &profile_idc, LogFxn, "DecodeSPS : profile_idc can't be decoded!\n") ||
        !rd(bs, 1, &v, LogFxn, "DecodeSPS : constrained_set0_flag can't be decoded!\n") ||
        !rd(bs, 1, &v, LogFxn, "DecodeSPS : constrained_set1_flag can't be decoded!\n") ||
        !rd(bs, 1, &v, LogFxn, "DecodeSPS : constrained_set2_flag can't be decoded!\n") ||
        !rd(bs, 5, &v, LogFxn, "DecodeSPS : reserved_zero_5bits can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    uint32_t level_idc = 0;
    if (!rd(bs, 8, &level_idc, LogFxn, "DecodeSPS : level_idc can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    // Precedes the table lookup, which ends at index 51.
    if (level_idc >= 52) {
        QOR264D_SLOG(LogFxn, "DecodeSPS : level_idc is %d, exceeds 51!\n", static_cast<int>(level_idc));
        return QOR264D_ERR_STREAM;
    }
    if (kLevelIndex[level_idc] == 0xFF) {
        QOR264D_SLOG(LogFxn, "DecodeSPS : level_idc is %d, not a defined level!\n", static_cast<int>(level_idc));
        return QOR264D_ERR_STREAM;
    }
    const uint32_t sps_id = ue(bs);
    if (sps_id >= 32) {
        QOR264D_SLOG(LogFxn, "DecodeSPS : sps_id %d ,exceeds 31!\n", static_cast<int>(sps_id));
        return QOR264D_ERR_STREAM;
    }
    // Written once the id has passed; an earlier refusal leaves pstParam untouched.
    pstParam->iProfileIdc = static_cast<int32_t>(profile_idc);
    pstParam->iLevelIdc = static_cast<int32_t>(level_idc);
    if (has_high_fields(profile_idc)) {
        const uint32_t chroma_format_idc = ue(bs);
        // Only 4:4:4 carries this extra bit between the chroma format and the bit depths.
        if (chroma_format_idc == 3 &&
            !rd(bs, 1, &v, LogFxn, "DecodeSPS : residual_color_transform_flag can't be decoded!\n")) {
            return QOR264D_ERR_STREAM;
        }
        ue(bs);  // bit_depth_luma_minus8
        ue(bs);  // bit_depth_chroma_minus8
        uint32_t scaling = 0;
        if (!rd(bs, 1, &v, LogFxn, "DecodeSPS : qpprime_y_zero_transform_bypass_flag can't be decoded!\n") ||
            !rd(bs, 1, &scaling, LogFxn, "DecodeSPS : seq_scaling_matrix_present_flag can't be decoded!\n")) {
            return QOR264D_ERR_STREAM;
        }
        // Written only for profiles with the high fields; for the others the structure keeps what
        // the caller put there.
        pstParam->iScalingMatrixPresent = static_cast<int32_t>(scaling);
        if (scaling) {
            // 4:4:4 streams carry six 8x8 lists instead of two.
            int32_t present[12] = {};
            // Work space to keep the reader in step; the matrices themselves are not reported.
            int32_t l4[6][16];
            int32_t l8[6][64];
            int32_t use_default[12] = {};
            const int32_t count = chroma_format_idc == 3 ? 12 : 8;
            for (int32_t i = 0; i < count; ++i) {
                present[i] = static_cast<int32_t>(u(bs, 1));
                if (present[i]) {
                    if (i < 6) {
                        Scaling_List(l4[i], 16, &use_default[i], bs);
                    } else {
                        Scaling_List(l8[i - 6], 64, &use_default[i], bs);
                    }
                }
            }
        }
    }
    const uint32_t log2_max_frame_num_minus4 = ue(bs);
    if (log2_max_frame_num_minus4 >= 13) {
        QOR264D_SLOG(LogFxn, "DecodeSPS : log2_max_frame_num_minus4 is %d,exceeds 12!\n",
                     static_cast<int>(log2_max_frame_num_minus4));
        return QOR264D_ERR_STREAM;
    }
    pstParam->iLog2MaxFrameNumMinus4 = static_cast<int32_t>(log2_max_frame_num_minus4);
    const uint32_t poc_type = ue(bs);
    // Types above 1 are not refused here; like type 2 they are taken to carry no fields.
    if (poc_type == 0) {
        ue(bs);  // log2_max_pic_order_cnt_lsb_minus4
    } else if (poc_type == 1) {
        if (!rd(bs, 1, &v, LogFxn, "DecodeSPS : delta_pic_order_always_zero_flag can't be decoded!\n") ||
            !rd_se32(bs, LogFxn, "DecodeSPS : offset_for_non_ref_pic can't be decoded!\n") ||
            !rd_se32(bs, LogFxn, "DecodeSPS : offset_for_top_to_bottom_field can't be decoded!\n")) {
            return QOR264D_ERR_STREAM;
        }
        // A cycle of 0 is accepted here, unlike in decode_sps_body, and simply reads no offsets.
        const uint32_t cycle = ue(bs);
        if (cycle > 255) {
            QOR264D_SLOG(LogFxn, "DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle is %d,exceeds 255!\n",
                         static_cast<int>(cycle));
            return QOR264D_ERR_STREAM;
        }
        // A failed read ends the loop, so a truncated stream does not run through the whole count.
        for (uint32_t i = 0; i < cycle; ++i) {
            if (!rd_se32(bs, LogFxn, "DecodeSPS : offset_for_ref_frame can't be decoded!\n")) {
                return QOR264D_ERR_STREAM;
            }
        }
    }
    const uint32_t num_ref_frames = ue(bs);
    if (num_ref_frames >= 17) {
        QOR264D_SLOG(LogFxn, "DecodeSPS : num_ref_frames is %d, exceeds 16!\n", static_cast<int>(num_ref_frames));
        return QOR264D_ERR_STREAM;
    }
    pstParam->iNumRefFrames = static_cast<int32_t>(num_ref_frames);
    if (!rd(bs, 1, &v, LogFxn, "DecodeSPS : gaps_in_frame_num_value_allowed_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    // Widened before adding one, so that a code at the 32-bit maximum does not wrap to 0.
    const int64_t width_mbs = int64_t{ue(bs)} + 1;
    const int64_t height_units = int64_t{ue(bs)} + 1;
    pstParam->iWidthInMbs = static_cast<int32_t>(width_mbs);
    pstParam->iHeightInMapUnits = static_cast<int32_t>(height_units);
    uint32_t frame_mbs_only = 0;
    if (!rd(bs, 1, &frame_mbs_only, LogFxn, "DecodeSPS : frame_mbs_only_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    // The short-circuit mirrors the syntax: the second flag exists only when field coding is
    // possible.
    if (frame_mbs_only == 0 && !rd(bs, 1, &v, LogFxn, "DecodeSPS : mb_adaptive_frame_field_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    uint32_t cropping = 0;
    if (!rd(bs, 1, &v, LogFxn, "DecodeSPS : direct_8x8_inference_flag can't be decoded!\n") ||
        !rd(bs, 1, &cropping, LogFxn, "DecodeSPS : frame_cropping_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    // Left, right, top and bottom in stream order; zeros stand for an uncropped picture.
    int64_t crop[4] = {0, 0, 0, 0};
    if (cropping) {
        for (auto& c : crop) {
            c = ue(bs);
        }
    }
    // Sizes of damaged streams are reported as they fall, wrapped to 32 bits like the fields they come from.
    const int64_t width = 16 * width_mbs - 2 * (crop[0] + crop[1]);
    int64_t height = 16 * height_units - 2 * (crop[2] + crop[3]);
    // With field coding a map unit covers two macroblock rows, and the crop unit doubles as well,
    // so the finished difference is doubled. 34 units with a bottom offset of 2 give (544 - 4) * 2
    // = 1080.
    if (frame_mbs_only == 0) {
        height *= 2;
    }
    pstParam->iWidth = static_cast<int32_t>(static_cast<uint32_t>(width));
    pstParam->iHeight = static_cast<int32_t>(static_cast<uint32_t>(height));
    // The flag is read to prove that the SPS reaches this far; the VUI itself is not parsed.
    if (!rd(bs, 1, &v, LogFxn, "DecodeSPS : vui_parameters_present_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    return 0;
}

// Meant to follow Qor264D_DecodeSPSNal on the same pstParam: it takes the picture size from there
// and adds to the scaling flag. Slice groups and weighted prediction, which decode_pps refuses,
// are read through here without complaint.
extern "C" QOR264D_API uint32_t Qor264D_DecodePPSNal(uint8_t* pNal, int32_t iNalLen, QOR264D_BITSTREAM_S* pstBs,
                                                     IQOR264D_STREAM_PARAM_S* pstParam, QOR264D_LOG_FXN LogFxn) {
    if (pNal == nullptr || pstBs == nullptr || pstParam == nullptr || LogFxn == nullptr || iNalLen < 1) {
        return QOR264D_ERR_NULL_ARG;
    }
    BitStream* bs = pstBs;
    bs_init(bs, pNal + 1, iNalLen - 1);
    uint32_t v = 0;
    const uint32_t pps_id = ue(bs);
    if (pps_id >= 256) {
        QOR264D_SLOG(LogFxn, "DecodePPS : pps_id is %d, exceeds 255!\n", static_cast<int>(pps_id));
        return QOR264D_ERR_STREAM;
    }
    const uint32_t sps_id = ue(bs);
    if (sps_id >= 32) {
        QOR264D_SLOG(LogFxn, "DecodePPS : sps_id is %d, exceeds 31!\n", static_cast<int>(sps_id));
        return QOR264D_ERR_STREAM;
    }
    uint32_t entropy = 0;
    if (!rd(bs, 1, &entropy, LogFxn, "DecodePPS : entropy_coding_mode_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    // Available to the caller even if a later element fails.
    pstParam->iEntropyCodingMode = static_cast<int32_t>(entropy);
    if (!rd(bs, 1, &v, LogFxn, "DecodePPS : pic_order_present_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    const uint32_t groups = ue(bs);
    if (groups >= 8) {
        QOR264D_SLOG(LogFxn, "DecodePPS : num_slice_groups_minus1 is %d, exceeds 7!\n", static_cast<int>(groups));
        return QOR264D_ERR_STREAM;
    }
    // The map types differ in what they carry, and each must be read exactly for the later fields
    // to line up. Type 1 has no extra data and so no branch.
    if (groups > 0) {
        const uint32_t map_type = ue(bs);
        if (map_type == 0) {
            // One run length per group, and the group count is coded minus one, hence the
            // inclusive bound.
            for (uint32_t i = 0; i <= groups; ++i) {
                ue(bs);
            }
        } else if (map_type == 2) {
            // A top-left and a bottom-right position for each group but the last, which takes
            // whatever is left over.
            for (uint32_t i = 0; i < groups; ++i) {
                ue(bs);
                ue(bs);
            }
        } else if (map_type >= 3 && map_type <= 5) {
            if (!rd(bs, 1, &v, LogFxn, "DecodePPS : slice_group_change_direction_flag can't be decoded!\n")) {
                return QOR264D_ERR_STREAM;
            }
            // slice_group_change_rate_minus1.
            ue(bs);
        } else if (map_type == 6) {
            ue(bs);  // pic_size_in_map_units_minus1
            int32_t bits = 0;
            // Finds the smallest width that can number all groups: 3 groups need 2 bits, 8 groups
            // need 3. groups is at least 1 here, so the width is at least 1.
            while ((1u << bits) < groups + 1) {
                ++bits;
            }
            // The loop ends at the first read past the end, so a damaged size cannot keep it running.
            const int64_t units = int64_t{pstParam->iWidthInMbs} * pstParam->iHeightInMapUnits;
            // The count comes from the size in pstParam and not from the coded one just skipped. A
            // size of zero, as when no SPS was parsed into the structure, reads no ids.
            for (int64_t i = 0; i < units; ++i) {
                if (!rd(bs, bits, &v, LogFxn, "DecodePPS : slice_group_id can't be decoded!\n")) {
                    return QOR264D_ERR_STREAM;
                }
            }
        }
    }
    ue(bs);  // num_ref_idx_l0_default_active_minus1
    ue(bs);  // num_ref_idx_l1_default_active_minus1
    // The values are skipped, not judged; just a read past the end fails.
    if (!rd(bs, 1, &v, LogFxn, "DecodePPS : weighted_pred_flag can't be decoded!\n") ||
        !rd(bs, 2, &v, LogFxn, "DecodePPS : weighted_bipred_idc can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    se_v(bs);  // pic_init_qp_minus26
    se_v(bs);  // pic_init_qs_minus26
    se_v(bs);  // chroma_qp_index_offset
    // Three one-bit flags taken in a single read, as none of them is reported.
    if (!rd(bs, 3, &v, LogFxn,
            "DecodePPS : deblocking_filter_control_present_flag or constrained_intra_pred_flag or "
            "redundant_pic_cnt_present_flag can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    // As in decode_pps_body, remaining payload is the only sign that the optional fields exist.
    if (more_rbsp_data(bs)) {
        uint32_t t8 = 0;
        uint32_t scaling = 0;
        if (!rd(bs, 1, &t8, LogFxn, "DecodePPS : transform_8x8_mode_flag can't be decoded!\n") ||
            !rd(bs, 1, &scaling, LogFxn, "DecodePPS : pic_scaling_matrix_present_flag can't be decoded!\n")) {
            return QOR264D_ERR_STREAM;
        }
        pstParam->iTransform8x8Mode = static_cast<int32_t>(t8);
        // ORed in, so that a matrix found in the SPS stays reported when this PPS has none. The
        // flag therefore accumulates over calls until an SPS with the high fields rewrites it.
        pstParam->iScalingMatrixPresent |= static_cast<int32_t>(scaling);
    } else {
        // Reset explicitly, since pstParam may still hold the answer for another PPS.
        pstParam->iTransform8x8Mode = 0;
    }
    return 0;
}

// Reads the start of a slice header as far as frame_num. iLog2MaxFrameNumMinus4 must come from the
// SPS the slice refers to; with another value frame_num is cut at the wrong width and no error
// shows.
extern "C" QOR264D_API uint32_t Qor264D_DecodeSliceNal(uint8_t* pNal, int32_t iNalLen, int32_t iLog2MaxFrameNumMinus4,
                                                       IQOR264D_SLICE_INFO_S* pstSlice, QOR264D_LOG_FXN LogFxn) {
    if (pNal == nullptr || pstSlice == nullptr || LogFxn == nullptr) {
        return QOR264D_ERR_NULL_ARG;
    }
    // Bounds the frame_num read below to between 4 and 16 bits.
    if (iNalLen < 1 || iLog2MaxFrameNumMinus4 < 0 || iLog2MaxFrameNumMinus4 > 12) {
        return QOR264D_ERR_SLICE_HEADER;
    }
    // The mask drops the reference bits and bit 2 of the type, so types 1 and 5 both leave 1: 0x41
    // and 0x65 pass, while 0x67, an SPS, leaves 3 and is refused.
    if ((pNal[0] & 0x1B) != 1) {
        QOR264D_SLOG(LogFxn, "Qor264D_DecodeSliceNal : The nal type isn't slice nale!\n");
        return QOR264D_ERR_SLICE_HEADER;
    }
    // The reader lives on the stack, so unlike the two parsers above this one needs no reader from
    // the caller.
    BitStream bs;
    bs_init(&bs, pNal + 1, iNalLen - 1);
    pstSlice->iFirstMbInSlice = static_cast<int32_t>(ue(&bs));
    uint32_t slice_type = ue(&bs);
    if (slice_type >= 5) {
        slice_type -= 5;
    }
    if (slice_type != 0 && slice_type != 2) {
        QOR264D_SLOG(LogFxn, "DecodeSliceHeader : slice type should be I or P slice!\n");
        return QOR264D_ERR_STREAM;
    }
    const uint32_t pps_id = ue(&bs);
    // The id is checked but not reported. iFirstMbInSlice has been written by this point, even if
    // the slice is then refused.
    if (pps_id >= 256) {
        QOR264D_SLOG(LogFxn, "DecodeSliceHeader : pps_id is %d ,exceeds 255!\n", static_cast<int>(pps_id));
        return QOR264D_ERR_STREAM;
    }
    uint32_t frame_num = 0;
    // No field lies between the PPS id and frame_num in the streams the decoder accepts, since a
    // colour plane id exists only with separately coded colour planes.
    if (!rd(&bs, iLog2MaxFrameNumMinus4 + 4, &frame_num, LogFxn, "DecodeSliceHeader : frame_num can't be decoded!\n")) {
        return QOR264D_ERR_STREAM;
    }
    pstSlice->iFrameNum = static_cast<int32_t>(frame_num);
    return 0;
}
