// Allocation and destruction helpers shared by the symmetric objects.
#include "sec_sys.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

namespace tamsec_sym {

// Gives the symmetric objects one way to be allocated, destroyed and stopped on an abstract call.
// Each destroy helper runs the object's own xtor through its table and then frees the record, so
// the pointer is dead afterwards. Nothing is cleared in allocRecord itself; the zero fill its
// callers rely on has to come from tamsec_malloc.
void* allocRecord(size_t size, const char* who) {
    void* p = nullptr;
    if (tamsec_malloc(&p, size) != 0 || p == nullptr) {
        TAMSEC_SYM_LOG(SEC_LOG_FATAL, "%s:Memory allocation fail", who);
        return nullptr;
    }
    return p;
}

void destroyOpMode(tamsecOpMode* mode) {
    if (mode != nullptr) {
        mode->vtbl->xtor(mode);
        tamsec_free(mode);
    }
}

void destroyPad(tamsecPad* pad) {
    if (pad != nullptr) {
        // The table is cast because the pad's declared table type differs from the
        // tamsecSymPadVTable that GetPad stores there.
        reinterpret_cast<const tamsecSymPadVTable*>(pad->vtbl)->xtor(pad);
        tamsec_free(pad);
    }
}

void destroyFilter(tamsecFilter* filter) {
    if (filter != nullptr) {
        filter->vtbl->xtor(filter);
        tamsec_free(filter);
    }
}

void destroyAead(tamsecAead* mode) {
    if (mode != nullptr) {
        mode->vtbl->xtor(mode);
        tamsec_free(mode);
    }
}

void destroySymOpMode(tamsecSymOpMode* mode) {
    if (mode != nullptr) {
        mode->vtbl->xtor(mode);
        tamsec_free(mode);
    }
}

void abstractSlot() {
    Object_abstract();
    __builtin_trap();  // Object_abstract does not come back
}

}  // namespace tamsec_sym
