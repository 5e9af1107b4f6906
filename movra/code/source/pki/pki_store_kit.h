// What the local store and the pre-shared store have in common: both keep a default record inline and further
// records in a list, know a certificate by its SHA-1 fingerprint, hand out copies of all their certificates, remove
// by issuer and serial number and are brought up to date from their context's store the same way. Record is
// SEC_PKI_CERT_KEY_URL_S or SEC_PKI_PRESHARED_CERT_S (both start with pstExtndCert and carry aucCertHash).
#pragma once

#include <cstdint>
#include <cstring>

#include "pki_internal.h"
#include "sec_list.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_pki_extnd.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace movra_pki {

constexpr uint32_t kFingerprintLength = 20;

// The SHA-1 fingerprint of cert's DER encoding into out; false when it cannot be made.
bool certFingerprint(X509_CERT_S* cert, uint8_t out[kFingerprintLength]);

// The first record of a list with this fingerprint, walked node by node (the cursor is left alone); null when none.
template <typename Record>
Record* findFingerprint(SEC_List_S* list, const uint8_t* hash) {
    for (SEC_ListNode_S* node = list != nullptr ? list->first : nullptr; node != nullptr; node = node->next) {
        auto* record = static_cast<Record*>(node->data);
        if (record != nullptr && std::memcmp(record->aucCertHash, hash, kFingerprintLength) == 0) {
            return record;
        }
    }
    return nullptr;
}

// Frees every record of *list, the list, and nulls the holder.
inline void dropList(SEC_List_S** list, SEC_LIST_FREE_FUNC freeRecord) {
    if (*list != nullptr) {
        SEC_LIST_deleteAll(*list, freeRecord);
        tamsec_free(*list);
        *list = nullptr;
    }
}

// How one kind of store makes and drops its records.
template <typename Record>
struct RecordOps {
    Record* (*share)(const Record* source);  // a new record sharing source's certificate (and key); null: memory
    void (*empty)(Record* record);            // drops what an inline record holds and zeroes it
    SEC_LIST_FREE_FUNC freeRecord;            // empty and free a list record
};

// A new list of sharing copies of every record of source, in order (the cursor is left alone); null: memory.
template <typename Record>
SEC_List_S* shareList(SEC_List_S* source, const RecordOps<Record>& ops) {
    SEC_List_S* copy = SEC_LIST_new(sizeof(void*));
    for (SEC_ListNode_S* node = source != nullptr ? source->first : nullptr; copy != nullptr && node != nullptr;
         node = node->next) {
        Record* record = ops.share(static_cast<const Record*>(node->data));
        if (record == nullptr || SEC_LIST_addElement(copy, record, SEC_LIST_POS_END) != 0) {
            if (record != nullptr) {
                ops.freeRecord(record);
            }
            dropList(&copy, ops.freeRecord);
        }
    }
    return copy;
}

// Copies of the certificates of a store, the default first: 0 with *out, or -1 after pushing (code, reason) with
// reasons {none, list, copy, append}.
template <typename Record>
int32_t copyAllCertificates(const Record* dflt, SEC_List_S* list, uint32_t code, const uint32_t reasons[4],
                            SEC_List_S** out) {
    if (dflt->pstExtndCert == nullptr && (list == nullptr || list->count == 0)) {
        SEC_PKI_push_error(code, reasons[0]);
        return -1;
    }
    SEC_List_S* copies = SEC_LIST_new(sizeof(void*));
    if (copies == nullptr) {
        SEC_PKI_push_error(code, reasons[1]);
        return -1;
    }
    auto add = [&](const Record* record) {
        X509_CERT_S* copy = SEC_dupCertificate(record->pstExtndCert->pstCert);
        if (copy == nullptr) {
            SEC_PKI_push_error(code, reasons[2]);
            return false;
        }
        if (SEC_LIST_addElement(copies, copy, SEC_LIST_POS_END) != 0) {
            X509_freeCert(copy);
            SEC_PKI_push_error(code, reasons[3]);
            return false;
        }
        return true;
    };
    bool ok = dflt->pstExtndCert == nullptr || add(dflt);
    for (SEC_ListNode_S* node = list != nullptr ? list->first : nullptr; ok && node != nullptr; node = node->next) {
        auto* record = static_cast<const Record*>(node->data);
        ok = record == nullptr || record->pstExtndCert == nullptr || add(record);
    }
    if (!ok) {
        SEC_LIST_deleteAll(copies, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
        tamsec_free(copies);
        return -1;
    }
    *out = copies;
    return 0;
}

// 0 when cert has this issuer and serial, -1 when not, -2 memory failure (pushed as (code, 1001)).
int32_t issuerSerialCompare(X509_CERT_S* cert, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial, uint32_t code);

// Removes the default or the first further record with this issuer and serial: 0, or -1 (not found pushes
// (notFoundCode, 4052); a failed comparison pushes (compareCode, 1001)). onDefault runs after the default went.
template <typename Record>
int32_t removeByIssuerSerial(Record* dflt, SEC_List_S* list, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial,
                             const RecordOps<Record>& ops, uint32_t compareCode, uint32_t notFoundCode,
                             const char* onDefault) {
    if (dflt->pstExtndCert != nullptr) {
        int32_t equal = issuerSerialCompare(dflt->pstExtndCert->pstCert, issuer, serial, compareCode);
        if (equal == -2) {
            return -1;
        }
        if (equal == 0) {
            ops.empty(dflt);
            if (onDefault != nullptr) {
                SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s", onDefault);
            }
            return 0;
        }
    }
    for (SEC_ListNode_S* node = list != nullptr ? list->first : nullptr; node != nullptr; node = node->next) {
        auto* record = static_cast<Record*>(node->data);
        if (record == nullptr || record->pstExtndCert == nullptr) {
            continue;
        }
        int32_t equal = issuerSerialCompare(record->pstExtndCert->pstCert, issuer, serial, compareCode);
        if (equal == -2) {
            return -1;
        }
        if (equal == 0) {
            SEC_LIST_deleteNode(list, node, ops.freeRecord);
            return 0;
        }
    }
    SEC_PKI_push_error(notFoundCode, 4052);
    return -1;
}

// The codes a synchronisation pushes (each with 1001 unless said): copying the default, building the object's new
// list (and, after a failed merge of a context record, with mergeReason), merging one context record, copying the
// context's list.
struct SyncCodes {
    uint32_t copyDefault;
    uint32_t build;
    uint32_t merge;
    uint32_t mergeReason;
    uint32_t copyList;
    const char* copyFailedLog;
    const char* doneLog;
};

// Brings an object's store (default record and list) up to date with its context's. The new default is a sharing
// copy of the object's own when the context's default certificate is among the object's further records or the
// context has none, else of the context's. With mergeList, the context's further records the object lacks are
// added, never removing what the object loaded itself. 0, or -1 with the object's store as it was.
template <typename Record>
int32_t syncStore(Record* objDefault, SEC_List_S** objList, const Record* ctxDefault, SEC_List_S* ctxList,
                  bool mergeList, const RecordOps<Record>& ops, const SyncCodes& codes) {
    const Record* base = objDefault;
    if (ctxDefault->pstExtndCert != nullptr && findFingerprint<Record>(*objList, ctxDefault->aucCertHash) == nullptr) {
        base = ctxDefault;
    }
    Record* fresh = ops.share(base);
    if (fresh == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", codes.copyFailedLog);
        SEC_PKI_push_error(codes.copyDefault, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    auto fail = [&](SEC_List_S* built) {
        dropList(&built, ops.freeRecord);
        ops.freeRecord(fresh);
        return -1;
    };
    if (mergeList && ctxList != nullptr && ctxList->count > 0) {
        if (*objList != nullptr && (*objList)->count > 0) {
            SEC_List_S* built = shareList(*objList, ops);
            bool ok = built != nullptr;
            // The new default stands at the head while merging, so the context cannot add it to the list.
            bool head = false;
            if (ok && fresh->pstExtndCert != nullptr) {
                Record* copy = ops.share(fresh);
                ok = copy != nullptr && SEC_LIST_addElement(built, copy, SEC_LIST_POS_BEGIN) == 0;
                if (!ok && copy != nullptr) {
                    ops.freeRecord(copy);
                }
                head = ok;
            }
            if (!ok) {
                SEC_PKI_push_error(codes.build, SEC_PKI_ERR_MALLOC_FAILS);
                return fail(built);
            }
            for (SEC_ListNode_S* node = ctxList->first; node != nullptr; node = node->next) {
                auto* record = static_cast<const Record*>(node->data);
                if (record == nullptr || findFingerprint<Record>(built, record->aucCertHash) != nullptr) {
                    continue;
                }
                Record* copy = ops.share(record);
                if (copy == nullptr || SEC_LIST_addElement(built, copy, SEC_LIST_POS_END) != 0) {
                    if (copy != nullptr) {
                        ops.freeRecord(copy);
                    }
                    SEC_PKI_push_error(codes.merge, SEC_PKI_ERR_MALLOC_FAILS);
                    SEC_PKI_push_error(codes.build, codes.mergeReason);
                    return fail(built);
                }
            }
            if (head) {
                SEC_LIST_deleteNode(built, built->first, ops.freeRecord);
            }
            dropList(objList, ops.freeRecord);
            *objList = built;
        } else {
            SEC_List_S* built = shareList(ctxList, ops);
            if (built == nullptr) {
                SEC_PKI_push_error(codes.copyList, SEC_PKI_ERR_MALLOC_FAILS);
                return fail(built);
            }
            if (fresh->pstExtndCert != nullptr) {
                for (SEC_ListNode_S* node = built->first; node != nullptr; node = node->next) {
                    if (std::memcmp(static_cast<Record*>(node->data)->aucCertHash, fresh->aucCertHash,
                                    kFingerprintLength) == 0) {
                        SEC_LIST_deleteNode(built, node, ops.freeRecord);
                        break;
                    }
                }
            }
            dropList(objList, ops.freeRecord);
            *objList = built;
        }
    }
    if (fresh->pstExtndCert != nullptr) {
        ops.empty(objDefault);
        std::memcpy(static_cast<void*>(objDefault), fresh, sizeof(Record));
        tamsec_free(fresh);
    } else {
        ops.freeRecord(fresh);
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s", codes.doneLog);
    return 0;
}

}  // namespace movra_pki
