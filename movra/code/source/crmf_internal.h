#pragma once
// Helpers shared by the CRMF sources (library-internal).
#include <cstdint>

#include "sec_crmf.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace movra_crmf {

// Whether length bytes of a and b are equal, in a time that does not depend on where they differ.
bool equalInConstantTime(const uint8_t* a, const uint8_t* b, uint32_t length);

// A deep copy of value through item; null for null or on failure.
void* dupWith(const void* value, const ASN_ITEM_S* item);

// Appends a copy of value (through item) to *list, creating the list when absent: 0; noList when the list cannot
// be made; 0x7301000E when the copy fails, 0x7301003D when the append fails. On failure the list is as it was (a
// list made here is removed again).
uint32_t appendCopy(SEC_List_S** list, const void* value, const ASN_ITEM_S* item, uint32_t noList);

// A new zero-filled record; null after pushing the memory error.
template <typename T>
T* zeroed() {
    T* record = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&record), sizeof(T)) != 0 || record == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    return record;
}

}  // namespace movra_crmf
