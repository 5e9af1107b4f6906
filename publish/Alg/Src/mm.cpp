// The decoder's memory manager: 16-byte aligned blocks from the caller's callbacks, tracked in a slot table so
// that deletion and failed creation release everything.
#include "qor264d_common.h"

namespace qor264d {

namespace {

// Raises raw to the next multiple of align, always at least one byte further, and notes the distance in the
// byte in front of the result.
void* align_block(void* raw, int32_t align) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t a = static_cast<uintptr_t>(align);
    const uintptr_t aligned = (addr + a) & ~(a - 1);
    auto* result = reinterpret_cast<uint8_t*>(aligned);
    result[-1] = static_cast<uint8_t>(aligned - addr);
    return result;
}

void* raw_of(void* block) {
    auto* p = static_cast<uint8_t*>(block);
    return p - p[-1];
}

}  // namespace

void init_mm(MemManager* mm, uintptr_t user0, uintptr_t user1, QOR264D_MALLOC_FXN m, QOR264D_FREE_FXN f) {
    h264d_memset_s(mm, sizeof(*mm), 0, sizeof(*mm));
    mm->user0 = user0;
    mm->user1 = user1;
    mm->healthy = 1;
    mm->malloc_fxn = m;
    mm->free_fxn = f;
}

void* mm_malloc(MemManager* mm, uint32_t size, int32_t align) {
    if (mm->healthy == 0) {
        return nullptr;
    }
    int slot = -1;
    for (int i = 0; i < kMmSlots; ++i) {
        if (mm->slots[i] == nullptr) {
            slot = i;
            break;
        }
    }
    // A full table is a failure like a refused allocation: no live block may lose its slot.
    const uint64_t total = static_cast<uint64_t>(size) + static_cast<uint64_t>(align);
    if (slot < 0 || total > INT32_MAX) {
        mm->healthy = 0;
        return nullptr;
    }
    void* raw = mm->malloc_fxn(mm->user0, mm->user1, static_cast<uint32_t>(total));
    if (raw == nullptr) {
        mm->healthy = 0;
        return nullptr;
    }
    h264d_memset_s(raw, static_cast<int32_t>(total), 0, static_cast<int32_t>(total));
    mm->slots[slot] = raw;
    mm->count++;
    return align_block(raw, align);
}

void mm_free(MemManager* mm, void* block) {
    if (block == nullptr) {
        return;
    }
    void* raw = raw_of(block);
    for (int i = 0; i < kMmSlots; ++i) {
        if (mm->slots[i] == raw) {
            mm->slots[i] = nullptr;
            mm->count--;
            break;
        }
    }
    mm->free_fxn(mm->user0, mm->user1, raw);
}

void mm_destroy(MemManager* mm) {
    for (int i = 0; i < kMmSlots; ++i) {
        if (mm->slots[i] != nullptr) {
            mm->free_fxn(mm->user0, mm->user1, mm->slots[i]);
            mm->slots[i] = nullptr;
        }
    }
    mm->count = 0;
}

void* Qor264D_align_malloc(QOR264D_MALLOC_FXN m, uintptr_t user0, uintptr_t user1, uint32_t size, int32_t align) {
    const uint64_t total = static_cast<uint64_t>(size) + static_cast<uint64_t>(align);
    if (total > INT32_MAX) {
        return nullptr;
    }
    void* raw = m(user0, user1, static_cast<uint32_t>(total));
    if (raw == nullptr) {
        return nullptr;
    }
    return align_block(raw, align);
}

void Qor264D_align_free(QOR264D_FREE_FXN f, uintptr_t user0, uintptr_t user1, void* block) {
    if (block != nullptr) {
        f(user0, user1, raw_of(block));
    }
}

}  // namespace qor264d
