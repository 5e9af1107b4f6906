// Reference picture list 0 of a P slice: initial order by PicNum and LongTermPicNum, then the reordering
// commands of the slice header.
#include "qor264d_common.h"

namespace qor264d {

namespace {

// Highest PicNum first: for each position every later entry with a higher PicNum is swapped in.
void SortPicByPicNum(Picture** list, int32_t n) {
    // A list of zero or one entries passes through untouched, so callers need no check for an
    // empty buffer.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (list[j]->pic_num > list[i]->pic_num) {
                Picture* t = list[i];
                list[i] = list[j];
                list[j] = t;
            }
        }
    }
}

// Lowest LongTermPicNum first.
void long_term_store_by_frame_num(Picture** list, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (list[j]->long_term_pic_num < list[i]->long_term_pic_num) {
                Picture* t = list[i];
                list[i] = list[j];
                list[j] = t;
            }
        }
    }
}

// Matches on the pic_num that ref_list_init stored for this slice, so that function has to run
// first. The result points into the frame store itself; null means no short-term frame has this
// number.
Picture* GetShortTermPic(Decoder* dec, int32_t pic_num) {
    Dpb* dpb = dec->dpb;
    for (int32_t k = 0; k < dpb->num_frames; ++k) {
        FrameStore* fs = dpb->fs[k];
        if (fs->short_term == kMarkUsed && fs->pic.is_long_term == 0 && fs->pic.pic_num == pic_num) {
            return &fs->pic;
        }
    }
    return nullptr;
}

Picture* GetLongTermPic(Decoder* dec, int32_t long_term_pic_num) {
    Dpb* dpb = dec->dpb;
    for (int32_t k = 0; k < dpb->num_frames; ++k) {
        FrameStore* fs = dpb->fs[k];
        if (fs->short_term == kMarkUsed && fs->pic.is_long_term == 1 &&
            fs->pic.long_term_pic_num == long_term_pic_num) {
            return &fs->pic;
        }
    }
    return nullptr;
}

// Places pic at ref_idx (8.2.4.3.1/2): later entries move on, the other copy of pic is dropped.
void place(Decoder* dec, Picture* pic, int32_t* ref_idx, int32_t n_minus1) {
    // Example with n_minus1 = 2, *ref_idx = 0 and list A B C, placing C: the shift and the store
    // give C A B C, then the second loop keeps A and B and skips the old C, leaving C A B in the
    // active range. Without the spare slot at n_minus1 + 1 the shift would lose the last entry
    // before the old copy is dropped.
    Picture** list = dec->list0;
    for (int32_t c = n_minus1 + 1; c > *ref_idx; --c) {
        list[c] = list[c - 1];
    }
    list[(*ref_idx)++] = pic;
    int32_t n = *ref_idx;
    for (int32_t c = *ref_idx; c <= n_minus1 + 1; ++c) {
        if (list[c] != nullptr && list[c] != pic) {
            list[n++] = list[c];
        }
    }
}

}  // namespace

void ref_list_init(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    const int32_t curr = dec->slice.frame_num;
    const int32_t max_frame_num = dec->state->max_frame_num;
    int32_t n = 0;
    for (int32_t k = 0; k < dpb->num_frames; ++k) {
        FrameStore* fs = dpb->fs[k];
        if (fs->short_term == kMarkUsed && fs->long_term == 0) {
            // A frame_num above the current one dates from before the counter wrapped. With
            // max_frame_num 16 and current 2, frame 15 becomes -1 and sorts behind frame 1, as the
            // older picture.
            fs->frame_num_wrap = fs->frame_num > curr ? fs->frame_num - max_frame_num : fs->frame_num;
            fs->pic.pic_num = fs->frame_num_wrap;
            // Slice type 2 gets no list, yet the picture numbers above are still refreshed.
            if (dec->slice_type != 2) {
                dec->list0[n++] = &fs->pic;
            }
        }
    }
    if (dec->slice_type == 2) {
        dec->list0_len = 0;
        return;
    }
    SortPicByPicNum(dec->list0, n);
    const int32_t short_count = n;
    for (int32_t k = 0; k < dpb->num_frames; ++k) {
        FrameStore* fs = dpb->fs[k];
        if (fs->long_term == kMarkUsed) {
            fs->pic.long_term_pic_num = fs->long_term_frame_idx;
            dec->list0[n++] = &fs->pic;
        }
    }
    // Sorts only the tail, so long-term pictures stay behind all short-term ones.
    long_term_store_by_frame_num(dec->list0 + short_count, n - short_count);
    const int32_t active = dec->slice.num_ref_idx_l0_active_minus1 + 1;
    dec->list0_len = active < n ? active : n;
}

// Expects the list and picture numbers that ref_list_init prepared for the same slice. Entries
// change places here, but list0_len stays as it was.
uint32_t reorder_list(Decoder* dec) {
    if (dec->slice_type == 2) {
        return 0;
    }
    const SliceHeader& sh = dec->slice;
    if (sh.ref_pic_list_reordering_flag_l0 == 1) {
        const int32_t n_minus1 = sh.num_ref_idx_l0_active_minus1;
        // place writes up to index n_minus1 + 1, so this bound keeps that index at 32 or below.
        if (n_minus1 >= 32) {
            return QOR264D_ERR_STREAM;
        }
        const int32_t max_frame_num = dec->state->max_frame_num;
        const int32_t curr = dec->state->curr_pic_num;
        // Each short-term command counts from the previous one's result, not from the current
        // picture.
        int32_t pred = curr;
        int32_t ref_idx = 0;
        // The list array has room for one entry beyond the active ones while entries move on.
        for (int i = 0; i < 32 && sh.reordering_of_pic_nums_idc[i] != 3; ++i) {
            const int32_t idc = sh.reordering_of_pic_nums_idc[i];
            Picture* pic = nullptr;
            if (idc == 0 || idc == 1) {
                const int32_t abs_diff = sh.abs_diff_pic_num_minus1[i] + 1;
                int32_t no_wrap;
                if (idc == 0) {
                    no_wrap = pred - abs_diff < 0 ? pred - abs_diff + max_frame_num : pred - abs_diff;
                } else {
                    no_wrap = pred + abs_diff >= max_frame_num ? pred + abs_diff - max_frame_num : pred + abs_diff;
                }
                pred = no_wrap;
                // With max_frame_num 16, pred and curr 2 and a difference of 5, idc 0 gives -3,
                // wrapped to 13; 13 exceeds curr, so the lookup uses -3, the number ref_list_init
                // gives frame 13. pred keeps 13 for the next command.
                const int32_t pic_num = no_wrap > curr ? no_wrap - max_frame_num : no_wrap;
                pic = GetShortTermPic(dec, pic_num);
            } else {
                pic = GetLongTermPic(dec, sh.reorder_long_term_pic_num[i]);
            }
            if (pic == nullptr) {
                // Commands already carried out are not undone, so the list may be partly reordered
                // on this return.
                return QOR264D_ERR_STREAM;
            }
            place(dec, pic, &ref_idx, n_minus1);
        }
    }
    // Also refuses a slice without reordering commands when no reference picture was found.
    return dec->list0_len == 0 ? QOR264D_ERR_STREAM : 0;
}

}  // namespace qor264d
