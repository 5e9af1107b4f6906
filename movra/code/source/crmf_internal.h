#pragma once
// Helpers shared by the CRMF sources (library-internal).
#include <cstdint>

#include "sec_crmf.h"
#include "sec_pki_error.h"
#include "sec_sys.h"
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

// Whether a cipher takes an IV: all but RC4 and the ECB modes of DES, DES-EDE, DES-EDE3 and AES.
inline bool needsIv(uint32_t cipher) {
    switch (cipher) {
        case 1:
        case 2:
        case 10:
        case 14:
        case 18:
        case 22:
        case 26:
            return false;
        default:
            return true;
    }
}

// A heap buffer of size bytes wiped before it is freed.
struct Secret {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    explicit Secret(uint32_t bytes) : size(bytes) {
        if (bytes != 0 && tamsec_malloc(reinterpret_cast<void**>(&data), bytes) != 0) {
            data = nullptr;
        }
        if (bytes != 0 && data == nullptr) {
            sec_pki_movra_error_push();
        }
    }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() {
        if (data != nullptr) {
            tamsec_cleanseData(data, size);
            tamsec_free(data);
        }
    }
};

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
