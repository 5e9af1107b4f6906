// Pre-shared peer certificates of a context or object: loaded as the default or as further certificates, read
// back as copies, removed, copied into a new object and brought up to date from the context. File reading and
// decoding of a load happen under the pre-shared write lock, so a load is one step for other threads.
#include <cstring>

#include "pki_internal.h"
#include "pki_store_kit.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_pki_extnd.h"
#include "sec_pki_file.h"
#include "sec_pki_local.h"
#include "sec_pki_lookup.h"
#include "sec_pki_preshared.h"
#include "tamsec_osal.h"

namespace {

// Function codes, the first argument of SEC_PKI_push_error; they tell which operation an error
// came from. Bodies shared by the context and object entry points take the code as a parameter, so
// defaultCopy reports 132 for a context and 133 for an object.
enum : uint32_t {
    kFuncIssuerSerial = 119,
    kFuncFirstCert = 129,
    kFuncDefaultFile = 131,
    kFuncCtxDefault = 132,
    kFuncObjDefault = 133,
    kFuncHash = 140,
    kFuncStoreAll = 141,
    kFuncRecordCopy = 142,
    kFuncFurtherFile = 143,
    kFuncCtxAll = 145,
    kFuncObjAll = 146,
    kFuncCollect = 147,
    kFuncRemoveBody = 149,
    kFuncCtxRemove = 150,
    kFuncObjRemove = 151,
    kFuncCtxRemoveDefault = 152,
    kFuncObjRemoveDefault = 153,
    kFuncByNameArgs = 166,
    kFuncByName = 167,
    kFuncSyncDefault = 171,
    kFuncSyncMerge = 173,
    kFuncSyncBuild = 175,
};

// Reasons, the second argument of SEC_PKI_push_error. Several steps share a reason, so an error is
// identified by the function code and the reason together, for example (140, 4057) for a
// duplicate.
enum : uint32_t {
    kReasonDupCreate = 3012,
    kReasonNoDefault = 3038,
    kReasonNoneStored = 3039,
    kReasonLoadCert = 4006,
    kReasonReadFile = 4015,
    kReasonDupFailed = 4022,
    kReasonExtndList = 4024,
    kReasonCheckFailed = 4037,
    kReasonNotFound = 4052,
    kReasonAlreadyLoaded = 4057,
};

using Record = SEC_PKI_PRESHARED_CERT_S;

// A new record sharing source's certificate (when it has one), fingerprint copied; null without memory.
Record* shareRecord(const Record* source) {
    // The record starts zeroed, so a null source yields an empty record and not a failure. A null
    // result therefore means only that memory ran out.
    Record* copy = movra_pki::newZeroed<Record>();
    if (copy != nullptr && source != nullptr) {
        // Takes a reference and does not duplicate: both records then point to one certificate
        // object, and each must give up its own reference through emptyRecord.
        copy->pstExtndCert = SEC_PKI_X509_refCertExtnd(source->pstExtndCert);
        std::memcpy(copy->aucCertHash, source->aucCertHash, sizeof(copy->aucCertHash));
    }
    return copy;
}

// Releases what the record holds but not the record itself. That suits the default certificate,
// which is embedded in the store, and records on the stack; records owned by a list go through
// SEC_PKI_freePreshared_Cert_list, which calls this and then frees the memory.
void emptyRecord(Record* record) {
    SEC_PKI_X509_freeCertExtended(record->pstExtndCert);
    // The null pstExtndCert left here is what the rest of the code tests for "no default
    // certificate". It also keeps a second call from releasing the same certificate again.
    std::memset(record, 0, sizeof(*record));
}

// Lets the generic helpers removeByIssuerSerial and syncStore handle records without knowing their
// layout: how to share one, empty one in place and free one taken from a list.
const movra_pki::RecordOps<Record> kPreSharedOps = {shareRecord, emptyRecord, SEC_PKI_freePreshared_Cert_list};

// What the shared bodies need from either kind of holder: the context whose lock guards the store,
// the store itself, and the holder pointer for argument validation. A null store stands for both a
// null holder and a holder without a store, so the bodies test only that.
struct Target {
    SEC_PKI_CTX_S* ctx = nullptr;
    SEC_PKI_PRESHARED_STORE_S* store = nullptr;
    const void* holder = nullptr;
};

// The null test comes before the dereference, so a null context yields a target of three null
// pointers, which the bodies then refuse as an invalid argument.
Target ofContext(SEC_PKI_CTX_S* ctx) { return {ctx, ctx != nullptr ? ctx->pstPreSharedStore : nullptr, ctx}; }
// The store is the object's own but the lock is that of its context, so operations on all objects
// of one context and on the context itself go through the same pre-shared lock.
Target ofObject(SEC_PKI_OBJ_S* obj) {
    return {obj != nullptr ? obj->pstCtx : nullptr, obj != nullptr ? obj->pstPreSharedStore : nullptr, obj};
}

// Computes the record's fingerprint into it: 0 when the store does not hold it, -1 when it does (pushes
// (140, 4057)), -2 when the fingerprint fails (pushes (140, 1001)).
int32_t hashCmp(SEC_PKI_PRESHARED_STORE_S* store, Record* record, bool includeDefault) {
    // Writes the fingerprint into the record itself, so a record that passes can be stored as it
    // is with its fingerprint filled in. The record must already point to a certificate.
    if (!movra_pki::certFingerprint(record->pstExtndCert->pstCert, record->aucCertHash)) {
        SEC_PKI_push_error(kFuncHash, SEC_PKI_ERR_MALLOC_FAILS);
        return -2;
    }
    const Record& dflt = store->stDfltPreSharedCert;
    // An empty default has a zeroed fingerprint that belongs to no certificate, hence the pointer
    // test before the comparison.
    if (includeDefault && dflt.pstExtndCert != nullptr &&
        std::memcmp(dflt.aucCertHash, record->aucCertHash, movra_pki::kFingerprintLength) == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "SEC_PKI_presharedcert_hash_cmp:certificate hashmatched with default certificate");
        SEC_PKI_push_error(kFuncHash, kReasonAlreadyLoaded);
        return -1;
    }
    // The list is searched whatever includeDefault says. A certificate already held as a further
    // one can therefore not be loaded as the default too.
    if (movra_pki::findFingerprint<Record>(store->pstPreSharedCertList, record->aucCertHash) != nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_presharedcert_hash_cmp:certificate hashmatched");
        SEC_PKI_push_error(kFuncHash, kReasonAlreadyLoaded);
        return -1;
    }
    return 0;
}

// Pushes the reason a certificate check left, then whether it did not decode (4006) or did not pass (4037).
void pushCheckFailure(uint32_t code) {
    // Reads the reason from the low 16 bits of the last pushed error, so this must run straight
    // after the failed check, before another push changes which error is last.
    uint32_t reason = SEC_PKI_getlast_error() & 0xFFFFU;
    SEC_PKI_push_error(code, reason);
    // The general reason goes in after the specific one, so the last error a caller sees is 4006
    // or 4037, with the cause just before it.
    SEC_PKI_push_error(code, reason == SEC_PKI_ERR_DECODE_FAILED ? kReasonLoadCert : kReasonCheckFailed);
}

// The checked extended certificate of the first certificate of the material, or null after pushing (129, ...).
SEC_PKI_X509_CERT_EXTND_S* loadFirst(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                     const uint8_t* password, uint32_t passwordLength) {
    SEC_PKI_X509_CERT_EXTND_S* extnd = SEC_PKI_loadCert(buffer, length, fileType, password, passwordLength);
    if (extnd == nullptr) {
        SEC_PKI_push_error(kFuncFirstCert, kReasonLoadCert);
        return nullptr;
    }
    // A decoded certificate still has to pass the check. On failure the certificate is released
    // here; on success ownership passes to the caller.
    if (SEC_PKI_check_cert(extnd) != 0) {
        pushCheckFailure(kFuncFirstCert);
        SEC_PKI_X509_freeCertExtended(extnd);
        return nullptr;
    }
    return extnd;
}

// Stores every certificate of the material as further certificates; see the header for what -1 keeps.
int32_t storeAll(const uint8_t* buffer, uint32_t length, uint32_t fileType, const uint8_t* password,
                 uint32_t passwordLength, SEC_PKI_PRESHARED_STORE_S* store) {
    // The decoded list holds a reference to each certificate until the end of this function.
    // Records that are stored take a further reference of their own.
    SEC_List_S* decoded = SEC_PKI_getExtndCertFromBuffer(buffer, length, fileType, password, passwordLength);
    if (decoded == nullptr || decoded->count == 0) {
        movra_pki::dropList(&decoded, [](void* extnd) {
            SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(extnd));
        });
        SEC_PKI_push_error(kFuncStoreAll, kReasonExtndList);
        return -1;
    }
    // One spare record is prepared ahead of the loop. Each certificate is tried in it, and only
    // when the record has gone into the list is a new spare needed.
    Record* record = movra_pki::newZeroed<Record>();
    // The list is created on the first load, and only once the spare record exists, so that a
    // store without further certificates keeps a null list.
    if (record != nullptr && store->pstPreSharedCertList == nullptr) {
        store->pstPreSharedCertList = SEC_LIST_new(sizeof(void*));
    }
    bool failed = record == nullptr || store->pstPreSharedCertList == nullptr;
    if (failed) {
        SEC_PKI_push_error(kFuncStoreAll, SEC_PKI_ERR_MALLOC_FAILS);
    }
    // Kept apart from failed because a duplicate does not stop the load: the remaining
    // certificates are still stored, although the result is -1. Material holding A, B, A ends with
    // A and B in the list and -1, since the second A meets the one just added.
    bool skipped = false;
    for (SEC_ListNode_S* node = decoded->first; !failed && node != nullptr; node = node->next) {
        auto* extnd = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(node->data);
        // A certificate that fails the check ends the loop. Those stored before it stay in the
        // store.
        if (SEC_PKI_check_cert(extnd) != 0) {
            pushCheckFailure(kFuncStoreAll);
            failed = true;
            break;
        }
        // Only borrows the pointer. The reference is taken after the record is in the list, so the
        // paths that leave before that have nothing to release.
        record->pstExtndCert = extnd;
        int32_t present = hashCmp(store, record, true);
        // The spare record stays with this function and is overwritten by the next certificate.
        if (present == -1) {
            skipped = true;
            continue;
        }
        // With -2 the condition is decided before SEC_LIST_addElement runs, so a record without a
        // fingerprint does not reach the list.
        if (present == -2 || SEC_LIST_addElement(store->pstPreSharedCertList, record, SEC_LIST_POS_END) != 0) {
            // hashCmp has pushed its own error for -2; only a failed insertion still needs one.
            if (present != -2) {
                SEC_PKI_push_error(kFuncStoreAll, SEC_PKI_ERR_MALLOC_FAILS);
            }
            failed = true;
            break;
        }
        SEC_PKI_X509_refCertExtnd(extnd);  // the stored record outlives the decoded list
        SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_store_preshared_certs_in_store :pre shared peer cert is loaded");
        // The list owns the previous record now, so writing on into it would change a stored
        // certificate. If no new spare can be had, failed ends the loop before the null pointer is
        // used.
        record = movra_pki::newZeroed<Record>();
        if (record == nullptr) {
            SEC_PKI_push_error(kFuncStoreAll, SEC_PKI_ERR_MALLOC_FAILS);
            failed = true;
        }
    }
    // A list created above that received nothing is taken away again, which returns the store to
    // its state before the load.
    if (store->pstPreSharedCertList != nullptr && store->pstPreSharedCertList->count == 0) {
        movra_pki::dropList(&store->pstPreSharedCertList, SEC_PKI_freePreshared_Cert_list);
    }
    tamsec_free(record);  // the spare record holds no reference of its own
    // Gives up the references of the decoded list. Skipped and rejected certificates lose theirs
    // here, while stored ones live on through the reference taken in the loop.
    SEC_LIST_deleteAll(decoded, [](void* extnd) {
        SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(extnd));
    });
    tamsec_free(decoded);
    if (skipped) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "SEC_PKI_GetAndStorePresharedCerts:one or more certificates loading failed");
    }
    return failed || skipped ? -1 : 0;
}

// Body of the eight loaders. fileName set: read the material from that file.
int32_t loadPreShared(const Target& target, bool fromFile, const void* source, uint32_t length, uint32_t fileType,
                      const uint8_t* password, uint32_t passwordLength, bool asDefault, const char* name) {
    // Comes before anything in this call that can push an error; if it fails, neither the
    // arguments nor the store are looked at.
    if (!movra_pki::clearRing()) {
        return -1;
    }
    // A holder without a store is passed as a null holder, so the validator refuses both in the
    // same way. The last argument is 0 for a file and 1 for a buffer, because the file loaders
    // pass a length of 0 that must not count as an empty buffer.
    if (sec_pki_validate_inputs(target.store != nullptr ? target.holder : nullptr, source, length, fileType, password,
                                passwordLength, fromFile ? 0 : 1) != 0) {
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    // Stays null when the material comes from the caller. Freeing read, and not buffer, below thus
    // releases only memory obtained from the file reader, never the caller's buffer.
    uint8_t* read = nullptr;
    const auto* buffer = static_cast<const uint8_t*>(source);
    if (fromFile) {
        // Replaces the placeholder length of the file loaders with the number of bytes read; 0 is
        // the reader's sign of failure.
        length = SEC_PKI_readDERCodeFromFile_withFileType(&read, static_cast<const char*>(source), fileType);
        if (length == 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s",
                    asDefault ? "SEC_PKI_LoadPreSharedPeerCertFile:Read from Certificate file failed"
                              : "SEC_PKI_LoadandStorePreSharedPeerCertFile:Read from Certificate file failed");
            SEC_PKI_push_error(asDefault ? kFuncDefaultFile : kFuncFurtherFile, kReasonReadFile);
            return -1;
        }
        buffer = read;
    }
    int32_t result = -1;
    if (asDefault) {
        // The new default is built and checked outside the store, so a load that fails at any step
        // leaves the previous default in place.
        Record fresh = {};
        fresh.pstExtndCert = loadFirst(buffer, length, fileType, password, passwordLength);
        tamsec_free(read);
        if (fresh.pstExtndCert == nullptr) {
            return -1;
        }
        // Passing false leaves the current default out of the comparison, since it is about to be
        // replaced: loading the same default again succeeds, while a certificate already in the
        // further list is refused.
        if (hashCmp(target.store, &fresh, false) != 0) {
            emptyRecord(&fresh);
            return -1;
        }
        // The old certificate has to be released before the assignment overwrites the only pointer
        // to it. The assignment then hands the reference held by fresh to the store, so fresh must
        // not be emptied on this path.
        emptyRecord(&target.store->stDfltPreSharedCert);
        target.store->stDfltPreSharedCert = fresh;
        result = 0;
    } else {
        result = storeAll(buffer, length, fileType, password, passwordLength, target.store);
        tamsec_free(read);
    }
    // storeAll also gives -1 when only duplicates were skipped, so this message can be absent
    // although some certificates were stored.
    if (result == 0) {
        SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s:Pre shared peer cert %s is loaded successfully", name,
                !asDefault && !fromFile ? "buffer" : "file");
    }
    return result;
}

// Hands out a duplicate that does not depend on the store, so it stays valid when the default is
// later replaced or removed. The output is written only on success.
int32_t defaultCopy(const Target& target, X509_CERT_S** cert, uint32_t code, const char* name) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr || cert == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    X509_CERT_S* copy = nullptr;
    {
        // The inner scope ends the lock as soon as the duplicate exists. The duplicate must be
        // made inside it, because another thread could otherwise remove the default while it is
        // being read.
        movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_READ);
        if (!lock.ok()) {
            return -1;
        }
        SEC_PKI_X509_CERT_EXTND_S* dflt = target.store->stDfltPreSharedCert.pstExtndCert;
        if (dflt == nullptr) {
            SEC_PKI_push_error(code, kReasonNoDefault);
            return -1;
        }
        copy = SEC_dupCertificate(dflt->pstCert);
    }
    // A failed duplication is reported after the lock is gone, as 4022, which keeps it apart from
    // 3038 for a store without a default.
    if (copy == nullptr) {
        SEC_PKI_push_error(code, kReasonDupFailed);
        return -1;
    }
    *cert = copy;
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s:Getting the pre shared peer default cert is successful", name);
    return 0;
}

// The code parameter covers only bad arguments; errors met while collecting carry 147 for contexts
// and objects alike.
int32_t allCopies(const Target& target, SEC_List_S** certs, uint32_t code) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr || certs == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_READ);
    // The helper picks its reason by position in this table, so the order of the four entries
    // matters.
    static const uint32_t kReasons[4] = {kReasonNoneStored, 3011, kReasonDupFailed, 3013};
    return lock.ok() ? movra_pki::copyAllCertificates<Record>(&target.store->stDfltPreSharedCert,
                                                              target.store->pstPreSharedCertList, kFuncCollect,
                                                              kReasons, certs)
                     : -1;
}

// Issuer and serial are both required, as a serial number is unique only within one issuer. The
// default and the further list are handed over together, so the caller need not know which of them
// holds the certificate.
int32_t removeBySerial(const Target& target, SEC_NAME_S* issuer, SEC_BIGINT_S* serial, uint32_t code) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr || issuer == nullptr || serial == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    return movra_pki::removeByIssuerSerial<Record>(
        &target.store->stDfltPreSharedCert, target.store->pstPreSharedCertList, issuer, serial, kPreSharedOps,
        kFuncIssuerSerial, kFuncRemoveBody,
        "SEC_PKI_RemCertfromPreSharedStore:Default preShared cert corresponding to issuername and serialnumber is "
        "removed");
}

// Removing a default that is not there also succeeds with 0; only the log text differs. The list
// of further certificates is not touched.
int32_t removeDefault(const Target& target, uint32_t code, const char* name) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    Record& dflt = target.store->stDfltPreSharedCert;
    // Has to be read before emptyRecord, which clears the pointer it depends on.
    const bool present = dflt.pstExtndCert != nullptr;
    emptyRecord(&dflt);
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s:%s", name,
            present ? "Default preShared cert is removed" : "Default preShared Certificate is not present");
    return 0;
}

}  // namespace

namespace movra_pki {

// A zeroed store is a valid empty one: no default and a null list, which storeAll creates when
// needed. It is released with freePreSharedStore.
SEC_PKI_PRESHARED_STORE_S* createPreSharedStore() { return newZeroed<SEC_PKI_PRESHARED_STORE_S>(); }

// The destination should be a newly created store: its list pointer and default are overwritten
// without being released first.
int32_t copyPreSharedStore(SEC_PKI_PRESHARED_STORE_S* destination, const SEC_PKI_PRESHARED_STORE_S* source) {
    if (destination == nullptr || source == nullptr) {
        return -1;
    }
    // An empty source list is not copied and the destination keeps its null list. A null result
    // from the copy below can then be taken as a failure without doubt.
    if (source->pstPreSharedCertList != nullptr && source->pstPreSharedCertList->count > 0) {
        // Each record is copied but its certificate is shared by reference, so removing a record
        // from one store later leaves the other store's record usable.
        destination->pstPreSharedCertList =
            SEC_listCopy_Ex(source->pstPreSharedCertList, SEC_PKI_CopyPreshared_Cert_list,
                            SEC_PKI_freePreshared_Cert_list);
        if (destination->pstPreSharedCertList == nullptr) {
            return -1;
        }
    }
    // Done after the list, the step that can fail, so a -1 return leaves the destination's default
    // as it was.
    destination->stDfltPreSharedCert.pstExtndCert = SEC_PKI_X509_refCertExtnd(source->stDfltPreSharedCert.pstExtndCert);
    std::memcpy(destination->stDfltPreSharedCert.aucCertHash, source->stDfltPreSharedCert.aucCertHash,
                kFingerprintLength);
    return 0;
}

// Contents go before the store itself. The default is embedded in the store and is only emptied,
// whereas the list and its records are separate memory.
void freePreSharedStore(SEC_PKI_PRESHARED_STORE_S* store) {
    if (store == nullptr) {
        return;
    }
    emptyRecord(&store->stDfltPreSharedCert);
    dropList(&store->pstPreSharedCertList, SEC_PKI_freePreshared_Cert_list);
    tamsec_free(store);
}

}  // namespace movra_pki

extern "C" {

// The eight loaders differ only in the arguments they fix: context or object, file or buffer,
// default or further, and the name used in the log.
int32_t SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType,
                                                 const uint8_t* password, uint32_t passwordLength) {
    return loadPreShared(ofContext(ctx), true, fileName, 0, fileType, password, passwordLength, true,
                         "SEC_PKI_ctxLoadDfltPreSharedPeerCertFile");
}

int32_t SEC_PKI_objLoadDfltPreSharedPeerCertFile(SEC_PKI_OBJ_S* obj, const char* fileName, uint32_t fileType,
                                                 const uint8_t* password, uint32_t passwordLength) {
    return loadPreShared(ofObject(obj), true, fileName, 0, fileType, password, passwordLength, true,
                         "SEC_PKI_objLoadDfltPreSharedPeerCertFile");
}

// The material stays the caller's: it is read during the call and not freed.
int32_t SEC_PKI_ctxLoadDfltPreSharedPeerCertBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer, uint32_t length,
                                                   uint32_t fileType, const uint8_t* password,
                                                   uint32_t passwordLength) {
    return loadPreShared(ofContext(ctx), false, buffer, length, fileType, password, passwordLength, true,
                         "SEC_PKI_ctxLoadDfltPreSharedPeerCertBuffer");
}

int32_t SEC_PKI_objLoadDfltPreSharedPeerCertBuffer(SEC_PKI_OBJ_S* obj, const uint8_t* buffer, uint32_t length,
                                                   uint32_t fileType, const uint8_t* password,
                                                   uint32_t passwordLength) {
    return loadPreShared(ofObject(obj), false, buffer, length, fileType, password, passwordLength, true,
                         "SEC_PKI_objLoadDfltPreSharedPeerCertBuffer");
}

// Unlike the default loaders, which replace one certificate or change nothing, this one adds to
// the list and can return -1 after storing part of the material.
int32_t SEC_PKI_ctxLoadPreSharedPeerCertFile(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType,
                                             const uint8_t* password, uint32_t passwordLength) {
    return loadPreShared(ofContext(ctx), true, fileName, 0, fileType, password, passwordLength, false,
                         "SEC_PKI_ctxLoadPreSharedPeerCertFile");
}

int32_t SEC_PKI_objLoadPreSharedPeerCertFile(SEC_PKI_OBJ_S* obj, const char* fileName, uint32_t fileType,
                                             const uint8_t* password, uint32_t passwordLength) {
    return loadPreShared(ofObject(obj), true, fileName, 0, fileType, password, passwordLength, false,
                         "SEC_PKI_objLoadPreSharedPeerCertFile");
}

int32_t SEC_PKI_ctxLoadPreSharedPeerCertBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer, uint32_t length,
                                               uint32_t fileType, const uint8_t* password, uint32_t passwordLength) {
    return loadPreShared(ofContext(ctx), false, buffer, length, fileType, password, passwordLength, false,
                         "SEC_PKI_ctxLoadPreSharedPeerCertBuffer");
}

int32_t SEC_PKI_objLoadPreSharedPeerCertBuffer(SEC_PKI_OBJ_S* obj, const uint8_t* buffer, uint32_t length,
                                               uint32_t fileType, const uint8_t* password, uint32_t passwordLength) {
    return loadPreShared(ofObject(obj), false, buffer, length, fileType, password, passwordLength, false,
                         "SEC_PKI_objLoadPreSharedPeerCertBuffer");
}

int32_t SEC_PKI_ctxGetDfltPreSharedPeerCert(SEC_PKI_CTX_S* ctx, X509_CERT_S** cert) {
    return defaultCopy(ofContext(ctx), cert, kFuncCtxDefault, "SEC_PKI_ctxGetDfltPreSharedPeerCert");
}

int32_t SEC_PKI_objGetDfltPreSharedPeerCert(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert) {
    return defaultCopy(ofObject(obj), cert, kFuncObjDefault, "SEC_PKI_objGetDfltPreSharedPeerCert");
}

int32_t SEC_PKI_ctxGetAllPreSharedPeerCert(SEC_PKI_CTX_S* ctx, SEC_List_S** certs) {
    return allCopies(ofContext(ctx), certs, kFuncCtxAll);
}

int32_t SEC_PKI_objGetAllPreSharedPeerCert(SEC_PKI_OBJ_S* obj, SEC_List_S** certs) {
    return allCopies(ofObject(obj), certs, kFuncObjAll);
}

// Looks for a match in the default first and then in the list in stored order; the first match
// wins and the caller receives a duplicate.
int32_t SEC_PKI_objGetPreSharedPeerCertByGenName(SEC_PKI_OBJ_S* obj, SEC_GEN_NAME_S* name, X509_CERT_S** cert) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstPreSharedStore == nullptr || name == nullptr || cert == nullptr) {
        SEC_PKI_push_error(kFuncByNameArgs, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    X509_CERT_S* copy = nullptr;
    {
        movra_pki::CtxLock lock(obj->pstCtx, SEC_PKI_LOCK_PRESHARED, SEC_PKI_LOCK_READ);
        if (!lock.ok()) {
            return -1;
        }
        SEC_PKI_PRESHARED_STORE_S* store = obj->pstPreSharedStore;
        SEC_List_S* list = store->pstPreSharedCertList;
        // Separates an empty store (3039) from one in which nothing fits the name (4052). A list
        // may exist and still have no elements, so both the pointer and the count are tested.
        if (store->stDfltPreSharedCert.pstExtndCert == nullptr && (list == nullptr || list->count == 0)) {
            SEC_PKI_push_error(kFuncByName, kReasonNoneStored);
            return -1;
        }
        X509_CERT_S* match = nullptr;
        if (store->stDfltPreSharedCert.pstExtndCert != nullptr &&
            X509_compareGenNameWithCert(store->stDfltPreSharedCert.pstExtndCert->pstCert, name) == 0) {
            match = store->stDfltPreSharedCert.pstExtndCert->pstCert;
        }
        // The test of match does two jobs: it skips the list when the default already fitted, and
        // it ends the walk at the first hit.
        for (SEC_ListNode_S* node = list != nullptr ? list->first : nullptr; match == nullptr && node != nullptr;
             node = node->next) {
            auto* record = static_cast<Record*>(node->data);
            if (record != nullptr && record->pstExtndCert != nullptr &&
                X509_compareGenNameWithCert(record->pstExtndCert->pstCert, name) == 0) {
                match = record->pstExtndCert->pstCert;
            }
        }
        if (match == nullptr) {
            SEC_PKI_push_error(kFuncByName, kReasonNotFound);
            return -1;
        }
        // match points into the store, so it is duplicated while the read lock still holds the
        // certificate there.
        copy = SEC_dupCertificate(match);
    }
    if (copy == nullptr) {
        SEC_PKI_push_error(kFuncByName, kReasonDupCreate);
        return -1;
    }
    *cert = copy;
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
            "SEC_PKI_objGetPreSharedPeerCertByGenName:Pre shared cert is retrieved successfully");
    return 0;
}

int32_t SEC_PKI_ctxRemovePreSharedPeerCert(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    return removeBySerial(ofContext(ctx), issuer, serial, kFuncCtxRemove);
}

int32_t SEC_PKI_objRemovePreSharedPeerCert(SEC_PKI_OBJ_S* obj, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    return removeBySerial(ofObject(obj), issuer, serial, kFuncObjRemove);
}

int32_t SEC_PKI_ctxRemoveDfltPreSharedPeerCert(SEC_PKI_CTX_S* ctx) {
    return removeDefault(ofContext(ctx), kFuncCtxRemoveDefault, "SEC_PKI_ctxRemoveDfltPreSharedPeerCert");
}

int32_t SEC_PKI_objRemoveDfltPreSharedPeerCert(SEC_PKI_OBJ_S* obj) {
    return removeDefault(ofObject(obj), kFuncObjRemoveDefault, "SEC_PKI_objRemoveDfltPreSharedPeerCert");
}

// Has the void pointer signature that the list functions expect of a free callback. It frees the
// record too, so it must not be used on the embedded default.
void SEC_PKI_freePreshared_Cert_list(void* record) {
    if (record != nullptr) {
        emptyRecord(static_cast<Record*>(record));
        tamsec_free(record);
    }
}

// Copy callback for SEC_listCopy_Ex. It refuses a record without a certificate, which shareRecord
// alone would accept, so such a record is not copied into a new list.
void* SEC_PKI_CopyPreshared_Cert_list(const void* record) {
    const auto* source = static_cast<const Record*>(record);
    if (source == nullptr || source->pstExtndCert == nullptr) {
        SEC_PKI_push_error(kFuncRecordCopy, SEC_PKI_ERR_INVALID_ARGS);
        return nullptr;
    }
    Record* copy = shareRecord(source);
    if (copy == nullptr) {
        SEC_PKI_push_error(kFuncRecordCopy, SEC_PKI_ERR_MALLOC_FAILS);
    }
    return copy;
}

int32_t SEC_PKI_sync_pre_shared_store(SEC_PKI_OBJ_S* obj, uint32_t flags) {
    if (SEC_PKI_validate_sync_parameter(obj, flags) != 0) {
        return -1;
    }
    // The context is dereferenced without a test of its own and relies on the validation above
    // having accepted the object.
    if (obj->pstPreSharedStore == nullptr || obj->pstCtx->pstPreSharedStore == nullptr) {
        // The context released its pre-shared store already (it was freed while this object lives).
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_sync_pre_shared_store:Context pre shared store is gone");
        SEC_PKI_push_error(kFuncSyncDefault, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    static const movra_pki::SyncCodes kCodes = {kFuncSyncDefault,
                                                kFuncSyncBuild,
                                                kFuncSyncMerge,
                                                SEC_PKI_ERR_COPY_PRESHARED_LIST,
                                                kFuncSyncDefault,
                                                "SEC_PKI_sync_pre_shared_store:Copy pre shared store fails",
                                                "The pre shared cert is updated successfully."};
    SEC_PKI_PRESHARED_STORE_S* own = obj->pstPreSharedStore;
    SEC_PKI_PRESHARED_STORE_S* ctx = obj->pstCtx->pstPreSharedStore;
    // The object's list is passed by address because the helper may have to set the pointer, while
    // the context's is only a source. The flag tells the helper whether the further certificates
    // take part.
    return movra_pki::syncStore<Record>(&own->stDfltPreSharedCert, &own->pstPreSharedCertList,
                                        &ctx->stDfltPreSharedCert, ctx->pstPreSharedCertList,
                                        (flags & SEC_PKI_SYNC_PRESHARED_CERT_LIST) != 0, kPreSharedOps, kCodes);
}

}  // extern "C"
