// The exported decoder interface: creation, one NAL unit per decode call, deletion, the queries and the
// instance-less parser entry points.
#include "qor264d_common.h"

namespace qor264d {

namespace {

constexpr int32_t kVersionSize = 80;
// The version text is two fixed fields: bytes 0 to 47 hold the name, and the remaining 32 hold the
// build time and date.
constexpr int32_t kVersionNameSize = 48;
// Must be at least as large as the parameter-set and slice caps below, since inputs are cut to
// those caps and then copied into a buffer of this size.
constexpr int32_t kStandaloneBufSize = 10000;
constexpr int32_t kSpsCap = 2050;
constexpr int32_t kPpsCap = 10000;
constexpr int32_t kSliceCap = 32;

// Values of nal_unit_type, the low five bits of a unit's first byte. For example, 0x67 & 0x1F is
// 7, a sequence parameter set.
enum NalType : int32_t {
    kNalSlice = 1,
    kNalIdr = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalPrefix = 14,
};

// Turns a handle into its decoder, or returns null with the reason in *rc. The tag is written only
// at the end of a successful creation and cleared on deletion, so it marks a block that is fully
// set up. The tag is read through the handle, so a non-null handle must point to readable memory.
Decoder* checked(IQOR264D_HANDLE handle, uint32_t* rc) {
    if (handle == nullptr) {
        *rc = QOR264D_ERR_HANDLE_NULL;
        return nullptr;
    }
    auto* dec = static_cast<Decoder*>(handle);
    if (dec->tag != kTag) {
        *rc = QOR264D_ERR_HANDLE_TAG;
        return nullptr;
    }
    *rc = 0;
    return dec;
}

// Builds the decoder in dependency order. The Decoder block comes straight from the caller's
// allocator, because the memory manager that serves the later allocations lives inside it. For the
// same reason a failure needs two releases: first the manager's memory, then the block itself.
// *handle is written only on success.
uint32_t create(IQOR264D_HANDLE* handle, const IQOR264D_INIT_PARAM_S* init) {
    auto* dec = static_cast<Decoder*>(
        Qor264D_align_malloc(init->MallocFxn, init->uiUserData0, init->uiUserData1, sizeof(Decoder), kAlign));
    if (dec == nullptr) {
        init->LogFxn(init->uiUserData0, init->uiUserData1, 0, "IQor264D_Create : p_dec_obj malloc failed!\n");
        return QOR264D_ERR_MALLOC;
    }
    // Clears the flags that decoding relies on, such as sps_received, pps_received and
    // wait_for_idr, before anything can fail.
    h264d_memset_s(dec, sizeof(Decoder), 0, sizeof(Decoder));
    init_mm(&dec->mm, init->uiUserData0, init->uiUserData1, init->MallocFxn, init->FreeFxn);
    dec->user0 = init->uiUserData0;
    dec->user1 = init->uiUserData1;
    dec->log_fxn = init->LogFxn;
    const char* failure = nullptr;
    dec->state = static_cast<DecState*>(mm_malloc(&dec->mm, sizeof(DecState), kAlign));
    dec->bs = static_cast<BitStream*>(mm_malloc(&dec->mm, sizeof(BitStream), kAlign));
    // The chain stops at the first allocation that fails and keeps its message, so the cleanup
    // further down serves them all.
    if (dec->state == nullptr || dec->bs == nullptr) {
        failure = "IQor264D_Create : common or bitstream malloc failed!\n";
    } else if ((dec->dpb = static_cast<Dpb*>(mm_malloc(&dec->mm, sizeof(Dpb), kAlign))) == nullptr) {
        failure = "IQor264D_Create : p_dpb malloc failed!\n";
    } else if ((dec->mb_out_info = static_cast<IQOR264D_MB_OUT_INFO_S*>(
                    mm_malloc(&dec->mm, sizeof(IQOR264D_MB_OUT_INFO_S), kAlign))) == nullptr) {
        failure = "IQor264D_Create : p_mb_out_info malloc failed!\n";
    }
    uint32_t rc = 0;
    if (failure != nullptr) {
        QOR264D_LOG(dec, failure);
        rc = QOR264D_ERR_MALLOC;
    } else {
        init_arch(&dec->arch, 1);
        init_dequant_tables(dec);
        rc = mb_init(dec);
    }
    // Shared exit for failed allocations and a failed mb_init. The manager sits inside dec, so it
    // has to be destroyed before dec is freed.
    if (rc != 0) {
        mm_destroy(&dec->mm);
        Qor264D_align_free(init->FreeFxn, init->uiUserData0, init->uiUserData1, dec);
        return rc;
    }
    DecState* st = dec->state;
    st->new_picture_flag = 1;
    st->expected_first_mb = -1;
    // Until a parameter set or slice fills the template, it carries -1, which is no valid unit
    // type.
    dec->out_template.iNalType = -1;
    // Set last, so that the handle test accepts only a decoder whose members all exist.
    dec->tag = kTag;
    *handle = dec;
    return 0;
}

// Finds the unit of this call. Returns 0 with nal/len/sc_len set, or QOR264D_ERR_NAL with *bytes_used set.
uint32_t locate_nal(IQOR264D_INARGS_S* in, uint8_t** nal, int32_t* len, int32_t* sc_len, int32_t* bytes_used) {
    uint8_t* buf = in->pStream;
    const int32_t size = in->iStreamSize;
    int32_t start = 0;
    int32_t end = 0;
    // The caller promises exactly one unit, which must begin with its start code at byte 0; the
    // unit then runs to the end of the buffer. Reading buf[3] is covered by decode, which rejects
    // sizes of 3 or less.
    if (in->iSingleNal == 1) {
        if (buf[0] == 0 && buf[1] == 0 && buf[2] == 0 && buf[3] == 1) {
            *sc_len = 4;
        } else if (buf[0] == 0 && buf[1] == 0 && buf[2] == 1) {
            *sc_len = 3;
        } else {
            *bytes_used = size;
            return QOR264D_ERR_NAL;
        }
        start = *sc_len;
        end = size;
    } else {
        int32_t off1 = 0;
        int32_t sc1 = 0;
        // Without a start code the offset is normally size - 3, because the last three bytes may
        // be the beginning of a code that continues in the next buffer. For 100 bytes without a
        // code, 97 are reported as used.
        if (find_nal_start_code(buf, size, &off1, &sc1) == nullptr) {
            *bytes_used = off1;
            return QOR264D_ERR_NAL;
        }
        start = off1 + sc1;
        int32_t off2 = 0;
        int32_t sc2 = 0;
        // The unit ends where the next start code begins, so a second code is required. In 00 00
        // 00 01 67 AA 00 00 01 68 the first gives start 4, the second is found at off2 = 2, and
        // the unit is the two bytes 67 AA. Without a second code the reported count is off1, which
        // lets the caller keep the unfinished unit and offer it again with more data.
        if (find_nal_start_code(buf + start, size - start, &off2, &sc2) == nullptr) {
            *bytes_used = off1;
            return QOR264D_ERR_NAL;
        }
        *sc_len = sc1;
        end = start + off2;
    }
    // trailing_zero_8bits belong to no unit, whatever the start code's length: a unit's last byte is never 0.
    while (end > start && buf[end - 1] == 0) {
        // A start code followed only by zeros shrinks to length 0, which the header parser then
        // rejects.
        --end;
    }
    *nal = buf + start;
    *len = end - start;
    return 0;
}

// Fills the output from the decoder's running description of the stream. The four saved fields
// belong to this call, not to the stream, and the whole-struct copy would overwrite them;
// iBytesUsed and iNalType must therefore be set before this is called.
void copy_template(Decoder* dec, IQOR264D_OUTARGS_S* out) {
    const uintptr_t u0 = out->uiUserData0;
    const uintptr_t u1 = out->uiUserData1;
    const int32_t used = out->iBytesUsed;
    const int32_t type = out->iNalType;
    h264d_memcpy_s(out, sizeof(*out), &dec->out_template, sizeof(*out));
    out->uiUserData0 = u0;
    out->uiUserData1 = u1;
    out->iBytesUsed = used;
    out->iNalType = type;
}

// Decodes one slice and, if it finishes a picture, hands that picture out. The checks after
// decoding look up the parameter sets the slice named, because the output's size, crop and profile
// come from them.
uint32_t handle_slice(Decoder* dec, uint8_t* nal, int32_t len, int32_t nal_type, IQOR264D_OUTARGS_S* out) {
    if (nal_type == kNalIdr) {
        // An IDR picture starts afresh, so the macroblock position expected from earlier slices is
        // dropped.
        dec->state->expected_first_mb = -1;
    }
    if (!dec->sps_received) {
        return QOR264D_ERR_NO_SPS;
    }
    if (!dec->pps_received) {
        return QOR264D_ERR_NO_PPS;
    }
    const uint32_t rc = decode_slice_nal(dec, nal, len);
    // Both 0 and 1 are success: 1 means that the picture is now complete, 0 that more slices are
    // to come.
    if (rc != 0 && rc != 1) {
        return rc;
    }
    const bool complete = rc == 1;
    const int32_t pps_id = dec->slice.pic_parameter_set_id;
    // The id is used as an index, so its range is tested before the list is read.
    if (pps_id < 0 || pps_id > 255 || dec->pps_list[pps_id] == nullptr) {
        QOR264D_LOG(dec, "IQor264D_Decode : pps_id exceeds 255 or pps_list is null!\n");
        return QOR264D_ERR_NO_PPS;
    }
    const int32_t sps_id = dec->pps_list[pps_id]->seq_parameter_set_id;
    const Sps* sps = sps_id >= 0 && sps_id <= 31 ? dec->sps_list[sps_id] : nullptr;
    if (sps == nullptr) {
        QOR264D_LOG(dec, "IQor264D_Decode : sps_id exceeds 31 or sps_list is null!\n");
        return QOR264D_ERR_NO_SPS;
    }
    IQOR264D_OUTARGS_S& tmpl = dec->out_template;
    // Crop offsets count units of two luma samples: a decoded height of 1088 with a bottom offset
    // of 4 gives 1080.
    const int32_t width = dec->luma_width - 2 * (sps->frame_crop_left_offset + sps->frame_crop_right_offset);
    const int32_t height = dec->luma_height - 2 * (sps->frame_crop_top_offset + sps->frame_crop_bottom_offset);
    // The template's size comes from the last sequence parameter set received, while this one
    // comes from the decoder's current planes and the set this slice uses. A slice for which the
    // two disagree is refused.
    if (width != tmpl.iWidth || height != tmpl.iHeight) {
        return QOR264D_ERR_NAL;
    }
    // The decoder's real pitch replaces the value that was derived from the parameter set.
    tmpl.iStride = dec->luma_pitch;
    copy_template(dec, out);
    if (!complete) {
        // The caller gets the stream description but no picture; iFrameReady is 0 from the
        // template.
        return 0;
    }
    int32_t index = 0;
    int32_t releasable = 0;
    OutPicture pic{};
    const uint32_t orc = get_decode_output(dec, &index, &releasable, &pic);
    if (orc != 0) {
        return orc;
    }
    // These come from the set this picture uses and replace the template's values, which describe
    // the last set received.
    out->iProfileIdc = sps->profile_idc;
    out->iLevelIdc = sps->level_idc;
    out->iNumRefFrames = sps->num_ref_frames;
    out->iWidth = width;
    out->iHeight = height;
    out->iStride = dec->luma_pitch;
    // Set in the output only. The template keeps 0, so the next call does not announce this
    // picture again.
    out->iFrameReady = 1;
    out->iPoc = dec->state->pic_order_cnt;
    // The visible area starts past the left and top crop (two samples per unit in luma, one in chroma).
    const int64_t crop_x = sps->frame_crop_left_offset;
    const int64_t crop_y = sps->frame_crop_top_offset;
    // With a left offset of 2 and a top offset of 1, luma moves down two rows and right four
    // samples, chroma down one row and right two.
    out->pY = pic.y + 2 * crop_y * dec->luma_pitch + 2 * crop_x;
    out->pU = pic.u + crop_y * dec->chroma_pitch + crop_x;
    out->pV = pic.v + crop_y * dec->chroma_pitch + crop_x;
    out->stMbOutInfo = *dec->mb_out_info;
    // Cleared after the copy, so that the next picture's information does not start from this
    // one's.
    h264d_memset_s(dec->mb_out_info, sizeof(*dec->mb_out_info), 0, sizeof(*dec->mb_out_info));
    out->iFrameType = nal_type == kNalIdr ? 3 : 0;
    return 0;
}

// Handles one unit: find it, read its header byte, apply the IDR gate, then dispatch on the type.
// State that outlives the call sits in the decoder: the parameter sets, the output template and
// wait_for_idr.
uint32_t decode(Decoder* dec, IQOR264D_INARGS_S* in, IQOR264D_OUTARGS_S* out) {
    out->uiUserData0 = dec->user0;
    out->uiUserData1 = dec->user1;
    // Four bytes are the least that locate_nal may read when it tests for a start code.
    if (in->iStreamSize <= 3) {
        out->iBytesUsed = 0;
        QOR264D_LOG(dec, "IQor264D_Decode : pstInArgs->iStreamSize is too small !\n");
        return QOR264D_ERR_STREAM_SIZE;
    }
    uint8_t* nal = nullptr;
    int32_t len = 0;
    int32_t sc_len = 0;
    int32_t bytes_used = 0;
    if (locate_nal(in, &nal, &len, &sc_len, &bytes_used) != 0) {
        out->iBytesUsed = bytes_used;
        return QOR264D_ERR_NAL;
    }
    out->iBytesUsed = sc_len + len;
    int32_t nal_type = -1;
    int32_t nal_ref_idc = 0;
    if (PVAVCDecGetNALType(nal, len, &nal_type, &nal_ref_idc) != 0) {
        out->iNalType = -1;
        return QOR264D_ERR_NAL;
    }
    out->iNalType = nal_type;
    // While wait_for_idr is set, units are refused until an IDR slice or a parameter set arrives.
    // Those three types clear the flag here, before their own decoding, so they clear it even if
    // that decoding fails.
    if (nal_type == kNalIdr || nal_type == kNalSps || nal_type == kNalPps) {
        dec->wait_for_idr = 0;
    } else if (dec->wait_for_idr) {
        return QOR264D_ERR_NAL;
    }
    IQOR264D_OUTARGS_S& tmpl = dec->out_template;
    switch (nal_type) {
        case kNalSps: {
            int32_t id = 0;
            const uint32_t rc = decode_sps_nal(dec, nal, len, &id);
            if (rc != 0) {
                return rc;
            }
            const Sps* sps = dec->sps_list[id];
            // Sizes are in macroblocks of 16 samples. A width field of 119 gives 120 macroblocks,
            // hence 1920 samples and a stride of 1920 + 64 = 1984.
            const int32_t w = sps->pic_width_in_mbs_minus1 + 1;
            const int32_t h = sps->pic_height_in_map_units_minus1 + 1;
            // Set only after successful parsing; slices are refused until both this and
            // pps_received are set.
            dec->sps_received = 1;
            tmpl.iProfileIdc = sps->profile_idc;
            tmpl.iLevelIdc = sps->level_idc;
            tmpl.iNumRefFrames = sps->num_ref_frames;
            tmpl.iWidth = 16 * w - 2 * (sps->frame_crop_left_offset + sps->frame_crop_right_offset);
            tmpl.iHeight = 16 * h - 2 * (sps->frame_crop_top_offset + sps->frame_crop_bottom_offset);
            tmpl.iStride = 16 * w + 64;
            tmpl.iFrameReady = 0;
            tmpl.iFrameType = 3;
            copy_template(dec, out);
            return 0;
        }
        case kNalPps: {
            const uint32_t rc = decode_pps_nal(dec, nal, len);
            if (rc != 0) {
                return rc;
            }
            dec->pps_received = 1;
            tmpl.iFrameType = 3;
            copy_template(dec, out);
            return 0;
        }
        case kNalSei: {
            int32_t value = 0;
            // Returns without copying the template, so the output's picture fields stay as the
            // caller passed them.
            return decode_SEI_nal(dec, nal, len, &value);
        }
        case kNalPrefix: {
            const uint32_t rc = decode_svc_nal_headers(dec, nal, len);
            tmpl.iFrameType = dec->state->idr_flag == 1 ? 3 : 0;
            // The template is copied even when the header parser failed; its code is still
            // returned.
            copy_template(dec, out);
            return rc;
        }
        case kNalSlice:
        case kNalIdr:
            return handle_slice(dec, nal, len, nal_type, out);
        // Data partitions, the access unit delimiter, the end markers and filler data are accepted
        // and skipped: success, with no picture.
        case 2:
        case 3:
        case 4:
        case 9:
        case 10:
        case 11:
        case 12:
            out->iFrameReady = 0;
            return 0;
        default:
            // A nonzero nal_ref_idc means that later pictures may depend on this unit, so decoding
            // waits for a fresh start. A header byte of 0x34, for instance, has type 20 and
            // nal_ref_idc 1 and sets the flag; the same type with 0 is refused without side
            // effects.
            if (nal_ref_idc > 0) {
                dec->wait_for_idr = 1;
                QOR264D_LOG(dec, "IQor264D_Decode :ref nal type err,waiting for I slice!\n");
            }
            return QOR264D_ERR_NAL;
    }
}

// Checks the start code of a stand-alone unit; returns its length or 0.
int32_t start_code_len(const uint8_t* p) {
    // Reads up to four bytes without a length; the callers make sure that there are more than
    // four.
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
        return 4;
    }
    if (p[0] == 0 && p[1] == 0 && p[2] == 1) {
        return 3;
    }
    return 0;
}

}  // namespace

}  // namespace qor264d

using namespace qor264d;

extern "C" QOR264D_API uint32_t IQor264D_Create(IQOR264D_HANDLE* phDecoder, const IQOR264D_INIT_PARAM_S* pstInitParam) {
    if (phDecoder == nullptr || pstInitParam == nullptr) {
        return QOR264D_ERR_NULL_ARG;
    }
    const IQOR264D_INIT_PARAM_S& p = *pstInitParam;
    // Tested before the other members because their failures are reported through it. A missing
    // log function can only be told by the return code.
    if (p.LogFxn == nullptr) {
        return QOR264D_ERR_LOG_FXN;
    }
    if (p.MallocFxn == nullptr) {
        p.LogFxn(p.uiUserData0, p.uiUserData1, 0, "IQor264D_Create : pstInitParam->MallocFxn is NULL !\n");
        return QOR264D_ERR_MALLOC_FXN;
    }
    if (p.FreeFxn == nullptr) {
        p.LogFxn(p.uiUserData0, p.uiUserData1, 0, "IQor264D_Create : pstInitParam->FreeFxn is NULL !\n");
        return QOR264D_ERR_FREE_FXN;
    }
    if (p.iRsolutionInterval < 15) {
        p.LogFxn(p.uiUserData0, p.uiUserData1, 0,
                 "IQor264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n");
        return QOR264D_ERR_INTERVAL;
    }
    const uint32_t rc = create(phDecoder, pstInitParam);
    // MMX instructions share registers with the x87 unit, so the state is reset before control
    // returns to code that may use floating point.
    Qor264D_emms();
    return rc;
}

extern "C" QOR264D_API uint32_t IQor264D_Decode(IQOR264D_HANDLE hDecoder, IQOR264D_INARGS_S* pstInArgs,
                                                IQOR264D_OUTARGS_S* pstOutArgs) {
    uint32_t rc = 0;
    Decoder* dec = checked(hDecoder, &rc);
    if (dec == nullptr) {
        return rc;
    }
    if (pstInArgs == nullptr) {
        QOR264D_LOG(dec, "IQor264D_Decode : pstInArgs is NULL !\n");
        return QOR264D_ERR_NULL_ARG;
    }
    if (pstOutArgs == nullptr) {
        QOR264D_LOG(dec, "IQor264D_Decode : pstOutArgs is NULL !\n");
        return QOR264D_ERR_NULL_ARG;
    }
    if (pstInArgs->pStream == nullptr) {
        QOR264D_LOG(dec, "IQor264D_Decode : pstInArgs->pStream is NULL !\n");
        return QOR264D_ERR_STREAM_NULL;
    }
    rc = decode(dec, pstInArgs, pstOutArgs);
    // Runs after failed decodes too, since kernels may have run before the error.
    Qor264D_emms();
    return rc;
}

extern "C" QOR264D_API uint32_t IQor264D_Delete(IQOR264D_HANDLE hDecoder) {
    uint32_t rc = 0;
    Decoder* dec = checked(hDecoder, &rc);
    if (dec == nullptr) {
        return rc;
    }
    // Copied out first, because the manager that holds the free function is about to be destroyed
    // and the block that holds all three is then freed.
    const QOR264D_FREE_FXN free_fxn = dec->mm.free_fxn;
    const uintptr_t u0 = dec->user0;
    const uintptr_t u1 = dec->user1;
    mm_destroy(&dec->mm);
    // A deleted handle must not pass the tag test should the caller use it again while the block is reused.
    dec->tag = 0;
    Qor264D_align_free(free_fxn, u0, u1, dec);
    Qor264D_emms();
    return 0;
}

// The caller must supply at least 80 bytes; no length is passed, and all 80 are written.
extern "C" QOR264D_API uint32_t IQor264D_GetVersion(char* pcVersion) {
    if (pcVersion == nullptr) {
        return QOR264D_ERR_NULL_ARG;
    }
    static const char kName[] = "Qor264Dec H.264 decoder 1.2.1";
    static const char kBuilt[] = __TIME__ "  " __DATE__;
    // Both sizes include the terminating zero, so each field ends as a string of its own: the
    // build text needs 8 + 2 + 11 + 1 = 22 of its 32 bytes.
    static_assert(sizeof(kName) <= kVersionNameSize && sizeof(kBuilt) <= kVersionSize - kVersionNameSize);
    h264d_memset_s(pcVersion, kVersionSize, 0, kVersionSize);
    h264d_memcpy_s(pcVersion, kVersionNameSize, kName, sizeof(kName));
    h264d_memcpy_s(pcVersion + kVersionNameSize, kVersionSize - kVersionNameSize, kBuilt, sizeof(kBuilt));
    return 0;
}

// Lists the picture order counts of the long-term reference frames, in buffer order. piLongPoc
// must have room for 32 entries. If the second and third of three frames are long-term with counts
// 8 and 12, the result is 8, 12 and thirty times -1.
extern "C" QOR264D_API uint32_t IQor264D_GetLongIndex(IQOR264D_HANDLE hDecoder, int32_t* piLongPoc,
                                                      int32_t* piSeiValue) {
    uint32_t rc = 0;
    Decoder* dec = checked(hDecoder, &rc);
    if (dec == nullptr) {
        return rc;
    }
    if (piLongPoc == nullptr || piSeiValue == nullptr) {
        QOR264D_LOG(dec, "IQor264D_GetLongIndex : input pointer is NULL !\n");
        return QOR264D_ERR_NULL_ARG;
    }
    *piSeiValue = 0;
    for (int i = 0; i < 32; ++i) {
        piLongPoc[i] = -1;
    }
    const Dpb* dpb = dec->dpb;
    int32_t n = 0;
    // The bound on n keeps the writes inside the caller's 32 entries.
    for (int32_t k = 0; k < dpb->num_frames && n < 32; ++k) {
        if (dpb->fs[k]->long_term == kMarkUsed) {
            piLongPoc[n++] = dpb->fs[k]->poc;
        }
    }
    *piSeiValue = dec->state->sei_value;
    return 0;
}

// Parses a sequence and a picture parameter set without a decoder instance. The sequence set is
// parsed into pstParam before the picture set's start code and type are looked at, so an error in
// the latter can leave the former's results in place.
extern "C" QOR264D_API uint32_t IQor264D_DecodeSpsPps(const uint8_t* pSps, int32_t iSpsLen, const uint8_t* pPps,
                                                      int32_t iPpsLen, IQOR264D_STREAM_PARAM_S* pstParam,
                                                      QOR264D_LOG_FXN LogFxn) {
    if (pSps == nullptr || pPps == nullptr || pstParam == nullptr || LogFxn == nullptr) {
        return QOR264D_ERR_NULL_ARG;
    }
    // More than four bytes guarantees that the header byte exists even after a four-byte start
    // code, where its index is 4.
    if (iSpsLen <= 4) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSpsPps : sps_len is %d, should be larger than 4!\n", iSpsLen);
        return QOR264D_ERR_SPS;
    }
    // Longer input is cut, not refused: 3000 bytes are parsed as the first 2050.
    const int32_t sps_len = iSpsLen > kSpsCap ? kSpsCap : iSpsLen;
    if (iPpsLen <= 4) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSpsPps : pps_len is %d, should be larger than 4!\n", iPpsLen);
        return QOR264D_ERR_PPS;
    }
    const int32_t pps_len = iPpsLen > kPpsCap ? kPpsCap : iPpsLen;
    const int32_t sps_sc = start_code_len(pSps);
    if (sps_sc == 0) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSpsPps : The start code of the sps nal is wrong!\n");
        return QOR264D_ERR_STREAM;
    }
    if ((pSps[sps_sc] & 0x1F) != kNalSps) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSpsPps : The nal type is not sps!\n");
        return QOR264D_ERR_SPS;
    }
    // The inputs are const, so the parsers work on this copy. It serves both sets in turn, which
    // is possible because the first is fully parsed before the second overwrites it.
    uint8_t buf[kStandaloneBufSize];
    BitStream bs;
    h264d_memcpy_s(buf, sizeof(buf), pSps, sps_len);
    uint32_t rc = Qor264D_DecodeSPSNal(buf + sps_sc, sps_len - sps_sc, &bs, pstParam, LogFxn);
    if (rc != 0) {
        return rc;
    }
    const int32_t pps_sc = start_code_len(pPps);
    if (pps_sc == 0) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSpsPps : The start code of the pps nal is wrong!\n");
        return QOR264D_ERR_STREAM;
    }
    if ((pPps[pps_sc] & 0x1F) != kNalPps) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSpsPps : The nal type is not pps!\n");
        return QOR264D_ERR_PPS;
    }
    h264d_memcpy_s(buf, sizeof(buf), pPps, pps_len);
    rc = Qor264D_DecodePPSNal(buf + pps_sc, pps_len - pps_sc, &bs, pstParam, LogFxn);
    return rc;
}

// Reads a slice header without a decoder instance. The caller supplies the one value needed from
// the sequence parameter set, because the width of frame_num depends on it.
extern "C" QOR264D_API uint32_t IQor264D_DecodeSliceHeader(const uint8_t* pNal, int32_t iNalLen,
                                                           int32_t iLog2MaxFrameNumMinus4,
                                                           IQOR264D_SLICE_INFO_S* pstSlice, QOR264D_LOG_FXN LogFxn) {
    if (pNal == nullptr || pstSlice == nullptr || LogFxn == nullptr) {
        return QOR264D_ERR_NULL_ARG;
    }
    if (iNalLen <= 4) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSliceHeader : nal_len is %d, should be larger than 4!\n",
               iNalLen);
        return QOR264D_ERR_SLICE_HEADER;
    }
    // The header stands at the front of the unit, so at most 32 bytes are copied, start code
    // included, however long the slice is.
    const int32_t len = iNalLen > kSliceCap ? kSliceCap : iNalLen;
    // A negative count would ask the reader for a frame_num of no bits.
    if (iLog2MaxFrameNumMinus4 >= 13 || iLog2MaxFrameNumMinus4 < 0) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!\n");
        return QOR264D_ERR_SLICE_HEADER;
    }
    const int32_t sc = start_code_len(pNal);
    if (sc == 0) {
        LogFxn(kStandaloneUser0, 0, 0, "IQor264D_DecodeSliceHeader : The start code of the slice nal is wrong!\n");
        return QOR264D_ERR_STREAM;
    }
    // Zeroed so that a unit shorter than the buffer is followed by defined bytes: a 10-byte unit
    // leaves 22 zeros behind it.
    uint8_t buf[kSliceCap] = {};
    h264d_memcpy_s(buf, sizeof(buf), pNal, len);
    return Qor264D_DecodeSliceNal(buf + sc, len - sc, iLog2MaxFrameNumMinus4, pstSlice, LogFxn);
}
