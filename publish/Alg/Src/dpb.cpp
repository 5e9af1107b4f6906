// The decoded picture buffer: frame stores carved from one sample block per sequence, the choice of the frame
// store for a new picture and the reference marking after each picture (IDR, sliding window, operations 1 to 6).
#include "qor264d_common.h"

namespace qor264d {

namespace {

// Bytes of one bordered frame: luma (16W+64)x(16H+64), two chroma planes (8W+32)x(8H+32).
int64_t luma_plane_bytes(const Decoder* dec) { return int64_t{16 * dec->width_mbs + 64} * (16 * dec->height_mbs + 64); }
// Same shape as luma at half the size, border included: 11x9 macroblocks give 120 * 104 = 12480
// bytes against 240 * 208 = 49920 for luma.
int64_t chroma_plane_bytes(const Decoder* dec) { return int64_t{8 * dec->width_mbs + 32} * (8 * dec->height_mbs + 32); }
int64_t frame_bytes(const Decoder* dec) { return luma_plane_bytes(dec) + 2 * chroma_plane_bytes(dec); }

// A frame turned long-term by operation 3 keeps its short_term mark, so long_term has to be tested
// as well.
bool is_short_term_ref(const FrameStore* fs) { return fs->short_term == kMarkUsed && fs->long_term == 0; }

}  // namespace

// Steps back from the embedded picture to the store around it. Valid just for a Picture that is
// the pic member of a FrameStore; a free-standing Picture would yield a wild pointer.
FrameStore* frame_store_of(Picture* pic) {
    return reinterpret_cast<FrameStore*>(reinterpret_cast<uint8_t*>(pic) - offsetof(FrameStore, pic));
}

// Ends reference use without releasing the store: kFlagNotNeeded is added to the flags, and
// dpb_init_buffer hands a store out when the flags equal kFlagFree exactly.
void unmark_for_reference(FrameStore* fs) {
    fs->short_term = 0;
    fs->long_term = 0;
    fs->pic.is_reference = 0;
    fs->pic.is_long_term = 0;
    fs->flags |= kFlagNotNeeded;
}

// Walks all slots and not just num_frames, then nulls each pointer, so that nothing in the buffer
// or the decoder state still refers to freed memory.
void cleanup_dpb(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    for (auto& fs : dpb->fs) {
        mm_free(&dec->mm, fs);
        fs = nullptr;
    }
    mm_free(&dec->mm, dpb->memory);
    dpb->memory = nullptr;
    dpb->memory_size = 0;
    dpb->num_frames = 0;
    dec->state->current_frame = nullptr;
    dec->state->current_picture = nullptr;
    // No list entry may outlive the frame stores it points at.
    for (auto& entry : dec->list0) {
        entry = nullptr;
    }
    dec->list0_len = 0;
}

// Expects the old frame stores to be released already, because it overwrites their pointers
// without freeing them; configure_sequence calls cleanup_dpb first for that reason. After an error
// return, whatever was obtained stays recorded in the buffer, where cleanup_dpb can find it.
uint32_t init_dpb(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    for (auto& fs : dpb->fs) {
        fs = nullptr;
    }
    // Bordered frame size minus the picture itself, which takes 16 * 16 * 3 / 2 = 384 bytes per
    // macroblock. For 11x9 macroblocks this is 74880 - 38016 = 36864.
    dec->state->border_bytes = int64_t{16 * dec->width_mbs + 64} * (16 * dec->height_mbs + 64) * 3 / 2 -
                               int64_t{384} * dec->width_mbs * dec->height_mbs;
    mm_free(&dec->mm, dpb->memory);
    dpb->memory = nullptr;
    // One store more than the reference frames, so that the picture being decoded has a place
    // while all references are held.
    const int32_t frames = dec->configured_num_ref_frames + 1;
    const int64_t size = frames * frame_bytes(dec);
    dpb->num_frames = 0;
    // The size is computed in 64 bits and bounded here, before the cast to 32 bits for the
    // allocator could cut it short.
    if (size > INT32_MAX) {
        return QOR264D_ERR_MALLOC;
    }
    dpb->memory = static_cast<uint8_t*>(mm_malloc(&dec->mm, static_cast<uint32_t>(size), kAlign));
    if (dpb->memory == nullptr || reinterpret_cast<uintptr_t>(dpb->memory) % 4 != 0) {
        return QOR264D_ERR_MALLOC;
    }
    dpb->memory_size = size;
    dpb->carve_offset = 0;
    for (int32_t i = 0; i < frames; ++i) {
        auto* fs = static_cast<FrameStore*>(mm_malloc(&dec->mm, sizeof(FrameStore), kAlign));
        if (fs == nullptr) {
            return QOR264D_ERR_MALLOC;
        }
        // The sample area is a slice of the common block and is not freed on its own; only the
        // FrameStore record is a separate allocation.
        fs->base = dpb->memory + dpb->carve_offset;
        dpb->carve_offset += frame_bytes(dec);
        fs->flags = kFlagFree;
        dpb->fs[i] = fs;
        // Counted inside the loop, so that after a failed allocation num_frames covers just the
        // stores that exist.
        dpb->num_frames = i + 1;
        // The list array never holds an empty entry.
        dec->list0[i] = &fs->pic;
    }
    return 0;
}

// The decoder's dimensions, mb_count and configured_num_ref_frames must already describe the new
// sequence, since the sizes below come from them. Pointers to earlier pictures are invalid after
// this call.
uint32_t configure_sequence(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    for (int32_t i = 0; i < dpb->num_frames; ++i) {
        unmark_for_reference(dpb->fs[i]);
    }
    cleanup_dpb(dec);
    const uint32_t rc = init_dpb(dec);
    if (rc != 0) {
        return rc;
    }
    mm_free(&dec->mm, dec->slice_group_map);
    dec->slice_group_map =
        static_cast<uint8_t*>(mm_malloc(&dec->mm, 8u * static_cast<uint32_t>(dec->mb_count), kAlign));
    return dec->slice_group_map == nullptr ? QOR264D_ERR_MALLOC : 0;
}

// Takes the first store that is neither marked nor waiting for output. Testing short_term alone
// covers long-term frames too, because operations 3 and 6 and a long-term IDR picture leave
// short_term set on them.
void dpb_init_buffer(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    for (int32_t i = 0; i < dpb->num_frames; ++i) {
        if (dpb->fs[i]->short_term == 0 && dpb->fs[i]->flags == kFlagFree) {
            dec->state->current_frame = dpb->fs[i];
            return;
        }
    }
    // None free: the previous picture's frame store is decoded into again.
}

// Call after dpb_init_buffer has chosen the store and pic_order_cnt is known. All reference marks
// start cleared; store_pic_in_dpb sets them once the picture is complete.
void dpb_init_pic(Decoder* dec, int32_t frame_num) {
    FrameStore* fs = dec->state->current_frame;
    fs->poc = dec->state->pic_order_cnt;
    fs->frame_num = frame_num;
    fs->frame_num_wrap = frame_num;
    fs->short_term = 0;
    fs->long_term = 0;
    fs->flags = 0;  // waiting for output until the output choice takes it
    fs->pic.is_reference = 0;
    fs->pic.is_long_term = 0;
    fs->pic.pitch = dec->luma_pitch;
    fs->pic.width = dec->luma_width;
    fs->pic.height = dec->luma_height;
    // The plane pointers address the first picture sample, inside the border: 32 rows and 32
    // columns for luma, 16 and 16 for chroma. With a luma pitch of 240, y lies 32 * 240 + 32 =
    // 7712 bytes into the store.
    fs->pic.y = fs->base + 32 * int64_t{dec->luma_pitch} + 32;
    fs->pic.u = fs->base + luma_plane_bytes(dec) + 16 * int64_t{dec->chroma_pitch} + 16;
    fs->pic.v = fs->pic.u + chroma_plane_bytes(dec);
    fs->pic.pic_num = frame_num;
    dec->state->current_picture = &fs->pic;
}

// Drops references until fewer than the limit remain, leaving room for the current picture, which
// is not counted. With limit 3 and short-term frames of frame_num_wrap 4, 5 and 6, the first pass
// drops 4 and the second finds two and returns.
uint32_t sliding_window_process(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    const FrameStore* current = dec->state->current_frame;
    // At least 1, so a sequence declaring zero reference frames can still keep one.
    const int32_t limit = dec->configured_num_ref_frames > 1 ? dec->configured_num_ref_frames : 1;
    for (;;) {
        int32_t refs = 0;
        FrameStore* oldest_short = nullptr;
        FrameStore* oldest_long = nullptr;
        for (int32_t i = 0; i < dpb->num_frames; ++i) {
            FrameStore* fs = dpb->fs[i];
            if (fs == current) {
                continue;
            }
            if (is_short_term_ref(fs)) {
                ++refs;
                if (oldest_short == nullptr || fs->frame_num_wrap < oldest_short->frame_num_wrap) {
                    oldest_short = fs;
                }
            } else if (fs->long_term == kMarkUsed) {
                ++refs;
                if (oldest_long == nullptr || fs->frame_num_wrap < oldest_long->frame_num_wrap) {
                    oldest_long = fs;
                }
            }
        }
        if (refs < limit) {
            return 0;
        }
        // Long-term frames are given up only when no short-term frame is left. Each pass unmarks
        // one counted frame, so the loop ends.
        FrameStore* victim = oldest_short != nullptr ? oldest_short : oldest_long;
        if (victim == nullptr) {
            return QOR264D_ERR_STREAM;
        }
        unmark_for_reference(victim);
    }
}

// Carries out the slice header's operations in stream order until the value 0. The order counts: a
// later operation sees the marks that the earlier ones left.
uint32_t adaptive_memory_marking(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    DecState* st = dec->state;
    const SliceHeader& sh = dec->slice;
    FrameStore* current = st->current_frame;
    for (int i = 0; i < 64; ++i) {
        const int32_t op = sh.memory_management_control_operation[i];
        if (op == 0) {
            return 0;
        }
        // Used by operations 1 and 3 only. With curr_pic_num 10 and a coded difference of 2, the
        // target is picture number 10 - 3 = 7.
        const int32_t pic_num_x = st->curr_pic_num - (sh.difference_of_pic_nums_minus1[i] + 1);
        switch (op) {
            case 1:
                for (int32_t k = 0; k < dpb->num_frames; ++k) {
                    FrameStore* fs = dpb->fs[k];
                    if (is_short_term_ref(fs) && fs->pic.pic_num == pic_num_x) {
                        unmark_for_reference(fs);
                        break;
                    }
                }
                break;
            case 2:
                for (int32_t k = 0; k < dpb->num_frames; ++k) {
                    FrameStore* fs = dpb->fs[k];
                    if (fs->long_term == kMarkUsed && fs->pic.long_term_pic_num == sh.long_term_pic_num[i]) {
                        unmark_for_reference(fs);
                    }
                }
                break;
            case 3:
                // The index has to be released by its present holder first; two frames with the
                // same long_term_frame_idx could not be told apart.
                for (int32_t k = 0; k < dpb->num_frames; ++k) {
                    FrameStore* fs = dpb->fs[k];
                    if (fs->long_term == kMarkUsed && fs->long_term_frame_idx == sh.long_term_frame_idx[i]) {
                        unmark_for_reference(fs);
                    }
                }
                for (int32_t k = 0; k < dpb->num_frames; ++k) {
                    FrameStore* fs = dpb->fs[k];
                    if (fs->short_term == kMarkUsed && fs->pic.is_long_term == 0 && fs->pic.pic_num == pic_num_x) {
                        // short_term is left set on purpose of reuse control: is_short_term_ref
                        // turns false through long_term, while dpb_init_buffer still sees the
                        // store as taken.
                        fs->long_term_frame_idx = sh.long_term_frame_idx[i];
                        fs->pic.long_term_pic_num = sh.long_term_frame_idx[i];
                        fs->pic.is_long_term = 1;
                        fs->long_term = kMarkUsed;
                        break;
                    }
                }
                break;
            case 4:
                // The coded value is one above the largest permitted index. A 2 keeps indices 0
                // and 1; a 0 gives -1, which drops all the other long-term frames.
                st->max_long_term_frame_idx = sh.max_long_term_frame_idx_plus1[i] - 1;
                for (int32_t k = 0; k < dpb->num_frames; ++k) {
                    FrameStore* fs = dpb->fs[k];
                    if (fs != current && fs->long_term == kMarkUsed &&
                        fs->long_term_frame_idx > st->max_long_term_frame_idx) {
                        unmark_for_reference(fs);
                    }
                }
                break;
            case 5:
                // Operation 5 acts much like an IDR picture: all other frames lose their marks, no
                // long-term index remains permitted, and the current picture counts as frame
                // number 0 with order count 0.
                st->max_long_term_frame_idx = -1;
                for (int32_t k = 0; k < dpb->num_frames; ++k) {
                    if (dpb->fs[k] != current) {
                        unmark_for_reference(dpb->fs[k]);
                    }
                }
                st->flush_flag = 1;
                current->frame_num = 0;
                current->poc = 0;
                break;
            case 6:
                // Must run before the current picture is marked below, or the loop would find the
                // new index on the current picture and unmark it again.
                for (int32_t k = 0; k < dpb->num_frames; ++k) {
                    FrameStore* fs = dpb->fs[k];
                    if (fs->long_term == kMarkUsed && fs->long_term_frame_idx == sh.long_term_frame_idx[i]) {
                        unmark_for_reference(fs);
                    }
                }
                current->long_term = kMarkUsed;
                current->short_term = kMarkUsed;
                current->pic.is_long_term = 1;
                current->pic.is_reference = 1;
                current->long_term_frame_idx = sh.long_term_frame_idx[i];
                current->pic.long_term_pic_num = sh.long_term_frame_idx[i];
                break;
            default:
                break;
        }
    }
    // Reached when all 64 entries were used without a terminating 0.
    return QOR264D_ERR_STREAM;
}

// Call once the current picture is decoded. IDR pictures reset the marking, other reference
// pictures apply the operations and then the sliding window, and non-reference pictures just stay
// unmarked.
uint32_t store_pic_in_dpb(Decoder* dec) {
    Dpb* dpb = dec->dpb;
    DecState* st = dec->state;
    const SliceHeader& sh = dec->slice;
    FrameStore* current = st->current_frame;
    if (current == nullptr) {
        return QOR264D_ERR_STREAM;
    }
    if (st->nal_unit_type == 5) {
        for (int32_t k = 0; k < dpb->num_frames; ++k) {
            FrameStore* fs = dpb->fs[k];
            if (fs == current) {
                continue;
            }
            unmark_for_reference(fs);
            // Assigning kFlagFree gives the store back at once, even if its picture was still
            // waiting for output. Without the flag, the store keeps its waiting state and merely
            // gains kFlagNotNeeded.
            if (sh.no_output_of_prior_pics_flag) {
                fs->flags = kFlagFree;
            }
        }
        current->pic.is_reference = 1;
        if (sh.long_term_reference_flag) {
            // In use like a frame that operation 6 made long-term: reachable by long-term reordering, and its
            // store is not handed out to the next picture.
            current->short_term = kMarkUsed;
            current->pic.is_long_term = 1;
            current->long_term = kMarkUsed;
            current->long_term_frame_idx = 0;
            current->pic.long_term_pic_num = 0;
            st->max_long_term_frame_idx = 0;
        } else {
            current->short_term = kMarkUsed;
            // -1 stands for no long-term index permitted, so a stream has to raise it by operation
            // 4 first.
            st->max_long_term_frame_idx = -1;
        }
        st->flush_flag = 1;
        return 0;
    }
    if (st->nal_ref_idc != 0) {
        if (sh.adaptive_ref_pic_marking_mode_flag == 1) {
            adaptive_memory_marking(dec);  // a missing end marker was refused by the header already
        }
        // Runs after explicit operations as well; when those already made room, it returns on the
        // first count.
        const uint32_t rc = sliding_window_process(dec);
        if (rc != 0) {
            return rc;
        }
        current->pic.is_reference = 1;
        // Operation 6 may have made this picture long-term already and set its marks itself.
        if (current->pic.is_long_term == 0) {
            current->short_term = kMarkUsed;
        }
        return 0;
    }
    current->short_term = 0;
    return 0;
}

}  // namespace qor264d
