// Reads arbitrary text as PEM of every kind, plain and with a password, through the text and the buffer entry
// points (a decoded object is written again and must read back), and as certificate lists and keys of PEM and DER
// buffers.
#include <cstdint>
#include <cstring>
#include <string>

#include "sec_pem.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    Check_PEMobjtype(text.c_str());
    for (uint32_t type = 0; type < PEM_OBJTYPE_UNKNOWN; ++type) {
        void* obj = PEM_decode(text.c_str(), type, "fuzz", 4);
        if (obj == nullptr) {
            continue;
        }
        char* again = PEM_encode(obj, type, PEM_PROCTYPE_PLAIN, 0, nullptr, 0);
        PEM_freeObject(obj, type);
        if (again == nullptr) {
            __builtin_trap();
        }
        void* back = PEM_decode(again, type, nullptr, 0);
        tamsec_free(again);
        if (back == nullptr) {
            __builtin_trap();
        }
        PEM_freeObject(back, type);
    }
    // The buffer readers take bytes without a terminator.
    void* obj = pem_decodeWithLen(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                  PEM_OBJTYPE_RSA_PRIVATE_KEY, "fuzz", 4);
    PEM_freeObject(obj, PEM_OBJTYPE_RSA_PRIVATE_KEY);
    SEC_List_S* list = pem_decodeCertList_withLen(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    if (list != nullptr) {
        for (SEC_ListNode_S* node = SEC_LIST_firstNode(list); node != nullptr;
             node = SEC_LIST_getNextNode(list, node)) {
            PEM_freeObject(SEC_LIST_getData(node), PEM_OBJTYPE_CERTIFICATE);
        }
        SEC_LIST_deleteAllAfterSort(list);
        tamsec_free(list);
    }
    // The certificate-list reader over PEM, DER and PFX buffers.
    for (uint32_t type : {SEC_PKI_FILETYPE_PEM, SEC_PKI_FILETYPE_ASN1, SEC_PKI_FILETYPE_PFX}) {
        SEC_List_S* certs = SEC_PKI_getCertListFromBuff(data, static_cast<uint32_t>(size), type,
                                                        reinterpret_cast<const uint8_t*>("fuzz"), 4);
        if (certs != nullptr) {
            SEC_LIST_deleteAll(certs, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
            tamsec_free(certs);
        }
    }
    SEC_PKEY_S* key = SEC_PKI_loadKeyFromBuffer(data, static_cast<uint32_t>(size), SEC_PKI_FILETYPE_PEM,
                                                reinterpret_cast<const uint8_t*>("fuzz"), 4, 0);
    CRYPT_PKEY_free(key);
    key = SEC_PKI_loadKeyFromBuffer(data, static_cast<uint32_t>(size), SEC_PKI_FILETYPE_PFX,
                                    reinterpret_cast<const uint8_t*>("fuzz"), 4, 0);
    CRYPT_PKEY_free(key);
    SEC_PKI_delete_err_stack(0);
    return 0;
}
