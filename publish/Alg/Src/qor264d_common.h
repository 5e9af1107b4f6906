// Internals shared by the decoder's sources: the instance, its memory manager, the parameter set records, the
// bit reader and the Exp-Golomb readers. Nothing here is exported.
#ifndef QOR264D_COMMON_H
#define QOR264D_COMMON_H

#include <cstddef>
#include <cstdint>

#include "Qor264Dec_Api.h"
#include "Qor264D_kernels.h"

namespace qor264d {

constexpr uint32_t kTag = 0x11335577u;
constexpr int32_t kAlign = 16;
constexpr int kMmSlots = 512;
constexpr int kMaxSps = 32;
constexpr int kMaxPps = 256;
// The user words the instance-less parsers hand to the log callback.
constexpr uintptr_t kStandaloneUser0 = 0xAF001AB0u;

// ---- Memory manager ----
struct MemManager {
    uintptr_t user0;
    uintptr_t user1;
    int32_t healthy;  // 0 after the first failed allocation, for good
    int32_t count;    // live blocks
    void *slots[kMmSlots];
    QOR264D_MALLOC_FXN malloc_fxn;
    QOR264D_FREE_FXN free_fxn;
};

void init_mm(MemManager *mm, uintptr_t user0, uintptr_t user1, QOR264D_MALLOC_FXN m, QOR264D_FREE_FXN f);
void *mm_malloc(MemManager *mm, uint32_t size, int32_t align);
void mm_free(MemManager *mm, void *block);
void mm_destroy(MemManager *mm);
void *Qor264D_align_malloc(QOR264D_MALLOC_FXN m, uintptr_t user0, uintptr_t user1, uint32_t size, int32_t align);
void Qor264D_align_free(QOR264D_FREE_FXN f, uintptr_t user0, uintptr_t user1, void *block);

// ---- Bit reader ----
using BitStream = QOR264D_BITSTREAM_S;

const uint8_t *find_nal_start_code(const uint8_t *buf, int32_t len, int32_t *offset, int32_t *sc_len);
uint32_t PVAVCDecGetNALType(const uint8_t *nal, int32_t len, int32_t *nal_type, int32_t *nal_ref_idc);
int32_t ebsp_to_rbsp(uint8_t *bytes, int32_t len);
void bs_init(BitStream *bs, uint8_t *payload, int32_t len);
void bs_fill_cache(BitStream *bs);
uint32_t bs_read_n_bits(BitStream *bs, int32_t n, uint32_t *value);
uint32_t bs_read_1_bits(BitStream *bs, uint32_t *bit);
uint32_t bs_show_bits(BitStream *bs, int32_t n);
void bs_byte_align(BitStream *bs, int32_t fill);
int32_t more_rbsp_data(BitStream *bs);
void Decode_rbsp_trailing_bits(BitStream *bs);

// Exp-Golomb readers. A code longer than 31 bits (16 or more leading zeros, also zeros past the end) reads as
// the largest value, UINT32_MAX for ue and INT32_MIN for se, and gives QOR264D_ERR_STREAM: the range checks of
// the parsers then refuse the element.
uint32_t ue_v(BitStream *bs, uint32_t *value);
int32_t se_v(BitStream *bs);
uint32_t se_v32bit(BitStream *bs, int32_t *value);

// ---- Parameter sets ----
struct HrdValues {
    int32_t cpb_cnt_minus1;
    int32_t cpb_removal_delay_length_minus1;
    int32_t dpb_output_delay_length_minus1;
    int32_t time_offset_length;
};

struct Sps {
    int32_t profile_idc;
    int32_t constraint_set0_flag;
    int32_t constraint_set1_flag;
    int32_t constraint_set2_flag;
    int32_t level_idc;
    int32_t seq_parameter_set_id;
    int32_t chroma_format_idc;
    int32_t bit_depth_luma_minus8;
    int32_t bit_depth_chroma_minus8;
    int32_t qpprime_y_zero_transform_bypass_flag;
    int32_t seq_scaling_matrix_present_flag;
    int32_t seq_scaling_list_present_flag[8];
    int32_t scaling_list_4x4[6][16];
    int32_t scaling_list_8x8[2][64];
    int32_t use_default_scaling_matrix_flag[8];
    int32_t log2_max_frame_num_minus4;
    int32_t pic_order_cnt_type;
    int32_t log2_max_pic_order_cnt_lsb_minus4;
    int32_t delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    int32_t num_ref_frames_in_pic_order_cnt_cycle;
    int32_t offset_for_ref_frame[255];
    int32_t num_ref_frames;
    int32_t gaps_in_frame_num_value_allowed_flag;
    int32_t pic_width_in_mbs_minus1;
    int32_t pic_height_in_map_units_minus1;
    int32_t frame_mbs_only_flag;
    int32_t mb_adaptive_frame_field_flag;
    int32_t direct_8x8_inference_flag;
    int32_t frame_cropping_flag;
    int32_t frame_crop_left_offset;
    int32_t frame_crop_right_offset;
    int32_t frame_crop_top_offset;
    int32_t frame_crop_bottom_offset;
    int32_t vui_parameters_present_flag;
    int32_t nal_hrd_parameters_present_flag;
    HrdValues nal_hrd;
    int32_t vcl_hrd_parameters_present_flag;
    HrdValues vcl_hrd;
    int32_t pic_struct_present_flag;
};

struct Pps {
    int32_t pic_parameter_set_id;
    int32_t seq_parameter_set_id;
    int32_t entropy_coding_mode_flag;
    int32_t bottom_field_pic_order_in_frame_present_flag;
    int32_t num_slice_groups_minus1;
    // Slice-group fields stay empty: one slice group is all the decoder accepts.
    int32_t slice_group_map_type;
    int32_t run_length_minus1[8];
    int32_t top_left[8];
    int32_t bottom_right[8];
    int32_t slice_group_change_direction_flag;
    int32_t slice_group_change_rate;
    int32_t *slice_group_id;
    int32_t num_ref_idx_l0_default_active_minus1;
    int32_t num_ref_idx_l1_default_active_minus1;
    int32_t weighted_pred_flag;
    int32_t weighted_bipred_idc;
    int32_t pic_init_qp_minus26;
    int32_t pic_init_qs_minus26;
    int32_t chroma_qp_index_offset;
    int32_t second_chroma_qp_index_offset;
    int32_t deblocking_filter_control_present_flag;
    int32_t constrained_intra_pred_flag;
    int32_t redundant_pic_cnt_present_flag;
    int32_t transform_8x8_mode_flag;
    int32_t pic_scaling_matrix_present_flag;
    int32_t pic_scaling_list_present_flag[8];
    int32_t scaling_list_4x4[6][16];
    int32_t scaling_list_8x8[2][64];
    int32_t use_default_scaling_matrix_flag[8];
};

// Scan positions of the frame zig-zag in the decoder's column-order coefficient layout (4x + y).
extern const uint8_t kZigzag4x4Transposed[16];
extern const uint8_t kZigzag8x8Transposed[64];
// Annex A level index by level_idc, 0xFF for values that are not a level.
extern const uint8_t kLevelIndex[52];

void Scaling_List(int32_t *list, int32_t size, int32_t *use_default, BitStream *bs);

// ---- Decoding state (what the NAL and parameter set layers record of each unit) ----
struct DecState {
    int32_t forbidden_zero_bit;
    int32_t nal_ref_idc;
    int32_t nal_unit_type;
    int32_t sei_value;
    // SVC prefix fields.
    int32_t svc_extension_flag;
    int32_t idr_flag;
    int32_t priority_id;
    int32_t no_inter_layer_pred_flag;
    int32_t dependency_id;
    int32_t quality_id;
    int32_t temporal_id;
    int32_t use_ref_base_pic_flag;
    int32_t discardable_flag;
    int32_t output_flag;
    int32_t reserved_three_2bits;
    int32_t store_ref_base_pic_flag;
    int32_t additional_prefix_nal_unit_extension_flag;
    int32_t additional_prefix_nal_unit_extension_data_flag;
    // Picture loop.
    int32_t flush_flag;
    int32_t new_picture_flag;
    int32_t expected_first_mb;  // -1 accepts any first macroblock
    int32_t last_decoded_mb;
    int32_t picture_count;
    int32_t slices_in_picture;
    int32_t picture_error;
};

// Decoded picture buffer record: filled by the reference picture layer.
struct Dpb {
    int32_t num_frames;
};

// ---- The instance ----
struct Decoder {
    uintptr_t user0;
    uintptr_t user1;
    uint32_t tag;
    QOR264D_LOG_FXN log_fxn;
    BitStream *bs;
    DecState *state;
    Sps *sps_list[kMaxSps];
    Pps *pps_list[kMaxPps];
    MemManager mm;
    Qor264D_arch_state arch;  // the kernel table and the processor capability word
    Dpb *dpb;
    IQOR264D_MB_OUT_INFO_S *mb_out_info;
    Sps *active_sps;
    Pps *active_pps;
    int32_t sps_received;
    int32_t pps_received;
    IQOR264D_OUTARGS_S out_template;
    int32_t wait_for_idr;
};

// Logs one message through the instance's callback, at level 0.
#define QOR264D_LOG(dec, ...) (dec)->log_fxn((dec)->user0, (dec)->user1, 0, __VA_ARGS__)

uint32_t decode_sps_nal(Decoder *dec, uint8_t *nal, int32_t len, int32_t *sps_id);
uint32_t decode_pps_nal(Decoder *dec, uint8_t *nal, int32_t len);
uint32_t decode_SEI_nal(Decoder *dec, uint8_t *nal, int32_t len, int32_t *value);
uint32_t decode_svc_nal_headers(Decoder *dec, uint8_t *nal, int32_t len);

}  // namespace qor264d

#endif
