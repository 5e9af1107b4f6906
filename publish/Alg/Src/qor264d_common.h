// Internals shared by the decoder's sources: the instance, its memory manager, the parameter set records, the
// bit reader and the Exp-Golomb readers. Nothing here is exported.
#ifndef QOR264D_COMMON_H
#define QOR264D_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Qor264D_kernels.h"
#include "Qor264Dec_Api.h"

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
    void* slots[kMmSlots];
    QOR264D_MALLOC_FXN malloc_fxn;
    QOR264D_FREE_FXN free_fxn;
};

void init_mm(MemManager* mm, uintptr_t user0, uintptr_t user1, QOR264D_MALLOC_FXN m, QOR264D_FREE_FXN f);
void* mm_malloc(MemManager* mm, uint32_t size, int32_t align);
void mm_free(MemManager* mm, void* block);
void mm_destroy(MemManager* mm);
void* Qor264D_align_malloc(QOR264D_MALLOC_FXN m, uintptr_t user0, uintptr_t user1, uint32_t size, int32_t align);
void Qor264D_align_free(QOR264D_FREE_FXN f, uintptr_t user0, uintptr_t user1, void* block);

// ---- Bit reader ----
using BitStream = QOR264D_BITSTREAM_S;

const uint8_t* find_nal_start_code(const uint8_t* buf, int32_t len, int32_t* offset, int32_t* sc_len);
uint32_t PVAVCDecGetNALType(const uint8_t* nal, int32_t len, int32_t* nal_type, int32_t* nal_ref_idc);
int32_t ebsp_to_rbsp(uint8_t* bytes, int32_t len);
void bs_init(BitStream* bs, uint8_t* payload, int32_t len);
void bs_fill_cache(BitStream* bs);
// Moves the reader to bit `consumed` of the RBSP (at most its end), as if that many bits had been read.
void bs_seek(BitStream* bs, int64_t consumed);

// A reader over the RBSP bytes with a 64-bit window, which the residual layer runs from the stream reader's
// position and hands back by finish(). Reads zeros past the end and stops there; a read that crosses the end
// gives QOR264D_ERR_STREAM.
struct RbspReader {
    const uint8_t* data;
    int64_t size;   // bytes
    int64_t pos;    // bits read
    int64_t limit;  // bits in the RBSP
    explicit RbspReader(const BitStream* bs)
        : data(bs->data), size(bs->size), pos(bs->consumed), limit(int64_t{8} * bs->size) {}
    void finish(BitStream* bs) const { bs_seek(bs, pos); }
    uint32_t show(int32_t n) const {
        if (n <= 0) {
            return 0;
        }
        const int64_t byte = pos >> 3;
        uint64_t w = 0;
        if (byte + 8 <= size) {
            std::memcpy(&w, data + byte, sizeof w);
            w = __builtin_bswap64(w);
        } else {
            for (int i = 0; i < 8; ++i) {
                w = (w << 8) | (byte + i < size ? data[byte + i] : 0u);
            }
        }
        return static_cast<uint32_t>((w << (pos & 7)) >> (64 - n));
    }
    uint32_t skip(int32_t n) {
        pos += n > 0 ? n : 0;
        if (pos > limit) {
            pos = limit;
            return QOR264D_ERR_STREAM;
        }
        return 0;
    }
    uint32_t read(int32_t n, uint32_t* value) {
        *value = show(n);
        return skip(n);
    }
};

// Shifts that yield 0 for a count of 32, as the refill and read steps need.
inline uint32_t shr(uint32_t v, int32_t n) { return n >= 32 ? 0 : v >> n; }
inline uint32_t shl(uint32_t v, int32_t n) { return n >= 32 ? 0 : v << n; }

// The read steps are inline: every syntax element goes through them, the refill stays out of line.
inline uint32_t bs_read_n_bits(BitStream* bs, int32_t n, uint32_t* value) {
    if (n <= 0) {
        *value = 0;
        return 0;
    }
    if (bs->valid < n) {
        bs_fill_cache(bs);
    }
    *value = shr(bs->cache, 32 - n);
    bs->consumed += n;
    bs->valid -= n;
    bs->cache = shl(bs->cache, n);
    if (bs->valid < 0) {
        // Past the end: the missing bits read as zero and the reader stays at the end.
        bs->consumed += bs->valid;
        bs->valid = 0;
        return QOR264D_ERR_STREAM;
    }
    return 0;
}

inline uint32_t bs_read_1_bits(BitStream* bs, uint32_t* bit) { return bs_read_n_bits(bs, 1, bit); }

inline uint32_t bs_show_bits(BitStream* bs, int32_t n) {
    if (n <= 0) {
        return 0;
    }
    if (bs->valid < n) {
        bs_fill_cache(bs);
    }
    return shr(bs->cache, 32 - n);
}
void bs_byte_align(BitStream* bs, int32_t fill);
int32_t more_rbsp_data(BitStream* bs);
void Decode_rbsp_trailing_bits(BitStream* bs);

// Reads n bits or one ue(v) where the parser relies on its range checks rather than the read's result.
inline uint32_t read_u(BitStream* bs, int32_t n) {
    uint32_t v = 0;
    bs_read_n_bits(bs, n, &v);
    return v;
}

// Exp-Golomb readers. A code longer than 31 bits (16 or more leading zeros, also zeros past the end) reads as
// the largest value, UINT32_MAX for ue and INT32_MIN for se, and gives QOR264D_ERR_STREAM: the range checks of
// the parsers then refuse the element.
uint32_t ue_v(BitStream* bs, uint32_t* value);
int32_t se_v(BitStream* bs);
uint32_t se_v32bit(BitStream* bs, int32_t* value);

inline uint32_t read_ue(BitStream* bs) {
    uint32_t v = 0;
    ue_v(bs, &v);
    return v;
}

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
    int32_t* slice_group_id;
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
// QPc by qPI (0..51).
extern const uint8_t kQpToQpc[52];
// Annex A level index by level_idc, 0xFF for values that are not a level.
extern const uint8_t kLevelIndex[52];

void Scaling_List(int32_t* list, int32_t size, int32_t* use_default, BitStream* bs);

// ---- Slice header ----
struct SliceHeader {
    int32_t first_mb_in_slice;
    int32_t slice_type;  // as read, 0 to 9
    int32_t pic_parameter_set_id;
    int32_t frame_num;
    int32_t field_pic_flag;
    int32_t pic_order_cnt_lsb;
    int32_t delta_pic_order_cnt_bottom;
    int32_t delta_pic_order_cnt[2];
    int32_t redundant_pic_cnt;
    int32_t num_ref_idx_active_override_flag;
    int32_t num_ref_idx_l0_active_minus1;
    int32_t num_ref_idx_l1_active_minus1;
    int32_t ref_pic_list_reordering_flag_l0;
    int32_t reordering_of_pic_nums_idc[32];
    int32_t abs_diff_pic_num_minus1[32];
    int32_t reorder_long_term_pic_num[32];
    int32_t no_output_of_prior_pics_flag;
    int32_t long_term_reference_flag;
    int32_t adaptive_ref_pic_marking_mode_flag;
    int32_t memory_management_control_operation[64];
    int32_t difference_of_pic_nums_minus1[64];
    int32_t long_term_pic_num[64];
    int32_t long_term_frame_idx[64];
    int32_t max_long_term_frame_idx_plus1[64];
    int32_t cabac_init_idc;
    int32_t slice_qp_delta;
    int32_t disable_deblocking_filter_idc;
    int32_t slice_alpha_c0_offset_div2;
    int32_t slice_beta_offset_div2;
};

// ---- Decoded picture buffer ----

// The part of a frame store that reference lists hold and motion compensation reads.
struct Picture {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int32_t is_reference;
    int32_t is_long_term;
    int32_t pic_num;
    int32_t long_term_pic_num;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

constexpr int32_t kMarkUsed = 3;
constexpr int32_t kFlagOutputDone = 1;
constexpr int32_t kFlagNotNeeded = 2;
constexpr int32_t kFlagFree = 3;
constexpr int kMaxFrameStores = 17;

struct FrameStore {
    uint8_t* base;
    int32_t short_term;  // kMarkUsed while a short-term reference
    int32_t long_term;   // kMarkUsed while a long-term reference
    int32_t flags;       // kFlagOutputDone | kFlagNotNeeded; kFlagFree when both
    Picture pic;
    int32_t frame_num;
    int32_t frame_num_wrap;
    int32_t long_term_frame_idx;
    int32_t poc;
};

struct Dpb {
    uint8_t* memory;
    int64_t memory_size;
    int64_t carve_offset;
    int32_t num_frames;  // num_ref_frames + 1
    FrameStore* fs[kMaxFrameStores];
};

// ---- Decoding state ----
struct DecState {
    int32_t forbidden_zero_bit;
    int32_t nal_ref_idc;
    int32_t nal_unit_type;
    int32_t previous_nal_unit_type;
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
    Picture* current_picture;
    FrameStore* current_frame;
    int32_t new_picture_flag;
    int64_t border_bytes;
    int32_t max_frame_num;
    int32_t max_pic_order_cnt_lsb;
    int32_t prev_ref_frame_num;
    int32_t mbs_left;
    int32_t curr_pic_num;
    int32_t max_long_term_frame_idx;  // -1: no long-term frame indices
    int32_t flush_flag;
    int32_t pic_order_cnt;
    int32_t bottom_field_order_cnt;
    int32_t top_field_order_cnt;
    int32_t prev_pic_order_cnt_msb;
    int32_t prev_pic_order_cnt_lsb;
    int32_t pic_order_cnt_msb;
    int32_t prev_frame_num_offset;
    int32_t frame_num_offset;
    int32_t prev_frame_num;
    int32_t expected_first_mb;  // -1 accepts any first macroblock
    int32_t last_decoded_mb;    // -1 at picture start
    int32_t deblocked_rows;     // macroblock rows of the current picture already deblocked
    int32_t slices_in_picture;
    int64_t picture_count;
    int32_t picture_error;
};

// The picture the output choice hands to the caller.
struct OutPicture {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int32_t width;
    int32_t height;
    int32_t frame_num;
    int32_t poc;
};

// ---- Macroblock context ----

// mb_mode values.
constexpr int8_t kMbINxN = 0;
constexpr int8_t kMbI16x16 = 1;
constexpr int8_t kMbIPcm = 2;
constexpr int8_t kMbP16x16 = 5;
constexpr int8_t kMbP16x8 = 6;
constexpr int8_t kMbP8x16 = 7;
constexpr int8_t kMbP8x8 = 8;
constexpr int8_t kMbP8x8Ref0 = 9;
constexpr int8_t kMbPSkip = 10;

// Availability flags of the neighbours.
constexpr uint32_t kAvailA = 1;  // left
constexpr uint32_t kAvailB = 2;  // top
constexpr uint32_t kAvailC = 4;  // top-right
constexpr uint32_t kAvailD = 8;  // top-left

// One per macroblock of the picture; deblocking reads them after the picture's slices.
struct MbRecord {
    int8_t mb_mode;
    uint8_t sub_partitioned;
    uint8_t availability;
    uint8_t qp;
    int32_t qpc_cb;
    int32_t qpc_cr;
    uint8_t luma_counts[16];   // 4 rows of 4, picture order
    uint8_t chroma_counts[8];  // Cb 2x2, then Cr 2x2
    int8_t ref_idx[4];         // per 8x8 block; -1 intra
    int8_t intra_modes[16];    // picture order; 2 for macroblocks that are not I_NxN
    int16_t mv[16][2];         // picture order, quarter samples
    int16_t mvd[16][2];        // right column and bottom row only
    int32_t deblock_idc;
    int32_t filter_offset_a;
    int32_t filter_offset_b;
    uint32_t coded_block_mask;  // bits 0-15 luma blocks, 16-19 Cb, 20-23 Cr
    uint16_t cbp;
    uint8_t chroma_mode;
    int32_t transform8x8;
    const Picture* ref_pic[4];  // the pictures ref_idx denotes, compared by deblocking across slices
};

// Records standing in for neighbours that are not available.
extern const MbRecord invalid_intra_neighbor;
extern const MbRecord invalid_inter_neighbor;

// Geometry of one partition shape at one position.
struct PartDesc {
    int32_t x;
    int32_t y;
    int32_t blk8;
    int32_t raster4;
    int32_t luma_offset;
    int32_t chroma_offset;
    int32_t width;
    int32_t height;
    int32_t luma_class;    // 0 16x16, 1 8x8, 2 4x4
    int32_t chroma_class;  // 0 8 wide, 1 4, 2 2
};

// Neighbour caches and current-macroblock fields. The luma 4x4 block at column x, row y of the current
// macroblock sits at (y + 1) * 16 + 8 + x; the left neighbour's right column at column 7, the top neighbour's
// bottom row at row 0, top-left at (0, 7), top-right at (0, 12).
struct MbContext {
    int8_t ref_cache[5 * 16];
    int16_t mv_cache[5 * 16][2];
    int16_t mvd_cache[5 * 16][2];
    int8_t intra_cache[5 * 16];
    uint8_t count_cache[6 * 16];
    MbRecord* records;  // one per macroblock of the picture
    int32_t mb_addr;
    int32_t mb_x;
    int32_t mb_y;
    int32_t first_mb;
    int32_t prev_qp;
    int32_t prev_qp_delta;
    int32_t mb_qp;  // QP stored for deblocking
    int32_t mb_qpc[2];
    uint16_t cbp;
    int32_t i16_mode;
    int32_t chroma_mode;
    int32_t part_count;
    int32_t part_width;
    int32_t part_height;
    int32_t sub_count[4];
    int32_t sub_width[4];
    int32_t sub_height[4];
    uint32_t avail;
    uint32_t avail_saved;
    MbRecord* cur;
    const MbRecord* left;
    const MbRecord* top;
    const MbRecord* topleft;
    const MbRecord* topright;
    uint8_t avail16;
    uint8_t avail8[4];
    uint8_t avail4[16];
    int32_t skip_run;
    int16_t* p_residual;
    PartDesc d16x16;
    PartDesc d16x8[2];
    PartDesc d8x16[2];
    PartDesc d8x8[4];
    PartDesc d8x4[4][2];
    PartDesc d4x8[4][2];
    PartDesc d4x4[4][4];
};

// ---- Arithmetic decoder ----
constexpr int kCabacContexts = 460;
// codIOffset sits above bit 17 of low with up to 16 look-ahead bits below it; the lowest set bit marks how many
// look-ahead bits remain.
struct CabacEngine {
    uint8_t states[kCabacContexts];  // pStateIdx * 2 + valMPS
    int32_t low;
    uint32_t range;
    const uint8_t* start;
    const uint8_t* cur;
    const uint8_t* end;
    uint32_t error;  // set once the engine has run more than two bytes past the end
};
extern const uint8_t H264_LPS_RANGE[64][4];
extern const uint8_t H264_LPS_NEXT[64];
// (m, n) by ctxIdx: set 0 for I slices, 1 + cabac_init_idc for P slices.
const int8_t (*cabac_init_table(int32_t set))[2];
// The context states of init set `set` at slice QP `qp` (clipped to 0..51), as pStateIdx * 2 + valMPS.
void cabac_init_states(uint8_t* states, int32_t set, int32_t qp);

#ifdef QOR264D_CABAC_TRACE
// Test builds only: where the slice header holds cabac_init_idc, where the slice data starts and every bin the
// engine decodes, so that a test can encode the same bins again under other context initialisation.
struct CabacTrace {
    static constexpr int kBypass = -1;
    static constexpr int kTerminate = -2;
    virtual ~CabacTrace() = default;
    // Bit positions in the RBSP (after the NAL header byte) around the cabac_init_idc field.
    virtual void init_idc_field(int64_t begin, int64_t end) = 0;
    // The slice data starts after bit `header_end` (before the alignment bits) of the RBSP `rbsp`, `len` bytes.
    virtual void slice_data(const uint8_t* rbsp, int32_t len, int64_t header_end, int32_t slice_qp) = 0;
    virtual void bin(int ctx, int value) = 0;
};
extern CabacTrace* g_cabac_trace;
#define QOR264D_CABAC_TRACE_CALL(call) \
    do {                               \
        if (g_cabac_trace) {           \
            g_cabac_trace->call;       \
        }                              \
    } while (0)
#else
#define QOR264D_CABAC_TRACE_CALL(call) ((void)0)
#endif
// The matrices the dequantisation tables were last computed from.
struct DequantSource {
    int32_t scaling4[6][16];
    int32_t scaling8[2][64];
    int32_t valid4;
    int32_t valid8;
};

// ---- The instance ----
struct Decoder {
    uintptr_t user0;
    uintptr_t user1;
    uint32_t tag;
    QOR264D_LOG_FXN log_fxn;
    BitStream* bs;
    DecState* state;
    Sps* sps_list[kMaxSps];
    Pps* pps_list[kMaxPps];
    MemManager mm;
    Qor264D_arch_state arch;  // the kernel table and the processor capability word
    Dpb* dpb;
    IQOR264D_MB_OUT_INFO_S* mb_out_info;
    Sps* active_sps;
    Pps* active_pps;
    int32_t sps_received;
    int32_t pps_received;
    IQOR264D_OUTARGS_S out_template;
    int32_t wait_for_idr;
    // Slice layer.
    SliceHeader slice;
    int32_t slice_type;  // 0 P, 2 I
    int32_t slice_qp;
    int32_t qp;
    int32_t qpc[2];
    int32_t width_mbs;
    int32_t height_mbs;
    int32_t mb_count;
    int32_t luma_width;
    int32_t luma_height;
    int32_t luma_pitch;
    int32_t chroma_width;
    int32_t chroma_height;
    int32_t chroma_pitch;
    int32_t configured_num_ref_frames;
    uint8_t* slice_group_map;
    Picture* list0[33];
    int32_t list0_len;
    // Dequantisation: matrices in column-by-column storage (Intra Y, Cb, Cr, Inter Y, Cb, Cr; 8x8 Intra Y,
    // Inter Y) and their multipliers for every QP.
    int32_t scaling4[6][16];
    int32_t scaling8[2][64];
    uint32_t dequant4_tab[6][52][16];
    uint32_t dequant8_tab[2][52][64];
    DequantSource dequant_source;
    MbContext mb;
    CabacEngine cabac;
};

// Logs one message through the instance's callback, at level 0.
#define QOR264D_LOG(dec, ...) (dec)->log_fxn((dec)->user0, (dec)->user1, 0, __VA_ARGS__)

uint32_t decode_sps_nal(Decoder* dec, uint8_t* nal, int32_t len, int32_t* sps_id);
uint32_t decode_pps_nal(Decoder* dec, uint8_t* nal, int32_t len);
uint32_t decode_SEI_nal(Decoder* dec, uint8_t* nal, int32_t len, int32_t* value);
uint32_t decode_svc_nal_headers(Decoder* dec, uint8_t* nal, int32_t len);

// Slice layer (decoder.cpp).
uint32_t decode_slice_nal(Decoder* dec, uint8_t* nal, int32_t len);
uint32_t decode_slice_header(Decoder* dec);
uint32_t decode_poc(Decoder* dec);
uint32_t frame_reset(Decoder* dec, int32_t width_mbs, int32_t height_mbs, int32_t allocate);
uint32_t decode_slice(Decoder* dec);
uint32_t get_decode_output(Decoder* dec, int32_t* index, int32_t* releasable, OutPicture* out);

// Macroblock context (macroblock.cpp).
uint32_t mb_init(Decoder* dec);
void mb_reset(Decoder* dec);
void block_init(Decoder* dec);
void mb_update(Decoder* dec, int32_t n);
void mb_save(Decoder* dec);
void constrained_intra_pred_mb_update(Decoder* dec);
// Predictions pack x in the low 16 bits and y in the high 16 bits; shape 6 16x8, 7 8x16, 8 sub-partition.
uint32_t get_mvp(const int8_t* ref_cache, const int16_t (*mv_cache)[2], int32_t r, int32_t w, int32_t p, int32_t shape);
uint32_t get_16x16_mvp(const int8_t* ref_cache, const int16_t (*mv_cache)[2], int32_t r);
uint32_t pskip_mv(const MbContext* m);

// Reconstruction (pred_inter.cpp, pred_intra.cpp).
extern const uint8_t BLK_4x4_SCAN_XY[16][2];
void mc_skip(Decoder* dec);
void inter_mb_reconstruct(Decoder* dec);
uint32_t intra_mb_reconstrut(Decoder* dec);
void add_luma_residual_4x4(Decoder* dec);
void add_chroma_residual(Decoder* dec);

// CAVLC code tables and residual blocks (vlc.cpp): coded_block_pattern by codeNum, [0] for I_NxN, [1] for inter macroblocks.
extern const uint8_t CBP_MAP[48][2];
void init_vlc_tables();
uint32_t ce_TotalCoeffTrailingOnes(BitStream* bs, int32_t* trailing_ones, int32_t* total_coeff, int32_t nc);
uint32_t ce_TotalZeros(BitStream* bs, int32_t* total_zeros, int32_t total_coeff, int32_t chroma_dc);
uint32_t ce_RunBefore(BitStream* bs, int32_t* run, int32_t zeros_left);

// CAVLC macroblock layer and residual (cavlc.cpp).
uint32_t cavlc_decode_mb(Decoder* dec);
uint32_t decode_intra_pcm(Decoder* dec, BitStream* bs);
uint32_t te_v(BitStream* bs, uint32_t range, uint32_t* value);
// One residual block (clause 9.2), nC -1 for chroma DC: coef receives the levels by scanning position from 0.
uint32_t residual_block_cavlc(BitStream* bs, int32_t nc, int32_t max_coeff, int32_t* coef, int32_t* total);
uint32_t residual_block_cavlc(RbspReader& r, int32_t nc, int32_t max_coeff, int32_t* coef, int32_t* total);
// The same block as *total levels with their scanning positions at[] (level[i] at position at[i]).
uint32_t residual_block_cavlc_levels(BitStream* bs, int32_t nc, int32_t max_coeff, int32_t* level, uint8_t* at,
                                     int32_t* total);
uint32_t residual_block_cavlc_levels(RbspReader& r, int32_t nc, int32_t max_coeff, int32_t* level, uint8_t* at,
                                     int32_t* total);
// Inter partitions shared by both entropy layers: the prediction, the cache and record writes of one
// partition at 4x4 column x, row y, w by h blocks.
void set_partition(Decoder* dec, int32_t x, int32_t y, int32_t w, int32_t h, int32_t ref, int32_t mvx, int32_t mvy);
void save_inter_record(Decoder* dec);

// Pieces of the macroblock layer both entropy paths share (cavlc.cpp).
extern const uint16_t LUMA_DC_ZIGZAG_SCAN[16];
void clear_count_cache(MbContext& m);
// Zeroes the coefficient blocks a macroblock with these patterns may write (all luma for Intra_16x16).
void clear_residual(MbContext& m, bool i16, int luma_cbp, int chroma_cbp);
// The DC blocks: undequantised levels through their kernels, and the coded-block mask bits they set.
void put_luma_dc(Decoder* dec, const int32_t* coef, const uint32_t* dq4);
void put_chroma_dc(Decoder* dec, int c, const int32_t* coef, bool intra);
void save_counts(MbContext& m);
void set_all_counts(MbContext& m, uint8_t v);
void set_qpc(Decoder* dec);
void store_qp(Decoder* dec);
void single_partitions(MbContext& m);
void predict_partition(Decoder* dec, int x, int y, int w, int h, int ref, const int32_t* mvd, int shape);
void set_pcm_qp(Decoder* dec);
// CABAC macroblock layer (cabac.cpp).
void start_decoding_cabac_slice(Decoder* dec);
uint32_t cabac_decode_mb(Decoder* dec);
// The terminate bin (end_of_slice_flag).
int32_t cabac_terminate(CabacEngine* c);
// Deblocking and border padding of the completed picture (loop_filter.cpp): the rows not deblocked yet, then the
// borders.
uint32_t deblock_pictrure(Decoder* dec);
// Deblocks the macroblock rows from the first not deblocked yet up to (not including) row `rows`. A row can be
// deblocked once the row below it is decoded: that row's intra prediction reads the unfiltered samples above it,
// and the filter of a row changes only that row and the three sample rows above it.
void deblock_rows(Decoder* dec, int32_t rows);
// Boundary strength between 4x4 block (px, py) of p and (qx, qy) of q.
uint8_t edge_strength(const MbRecord& p, int px, int py, const MbRecord& q, int qx, int qy, bool mb_edge);

// Dequantisation tables (dequant.cpp).
void init_dequant_tables(Decoder* dec);
void assign_quant_params(Decoder* dec);
void CalculateQuant4x4Param(Decoder* dec);
void CalculateQuant8x8Param(Decoder* dec);

// Decoded picture buffer (dpb.cpp) and reference lists (reflist.cpp).
uint32_t configure_sequence(Decoder* dec);
uint32_t init_dpb(Decoder* dec);
void cleanup_dpb(Decoder* dec);
void dpb_init_buffer(Decoder* dec);
void dpb_init_pic(Decoder* dec, int32_t frame_num);
uint32_t store_pic_in_dpb(Decoder* dec);
uint32_t sliding_window_process(Decoder* dec);
uint32_t adaptive_memory_marking(Decoder* dec);
void unmark_for_reference(FrameStore* fs);
FrameStore* frame_store_of(Picture* pic);
void ref_list_init(Decoder* dec);
uint32_t reorder_list(Decoder* dec);

}  // namespace qor264d

#endif
