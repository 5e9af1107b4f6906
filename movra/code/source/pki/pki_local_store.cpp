// The local store: this side's certificates with their private keys and URLs, loaded into a context or an object
// as the default or as further entries, looked up, removed, copied into a new object and brought up to date from
// the context. A load builds its entry apart and moves it into the store only when everything succeeded, so a
// pair that fails to match leaves nothing behind.
#include <cstring>

#include "pki_internal.h"
#include "pki_store_kit.h"
#include "sec_cid.h"
#include "sec_log.h"
#include "sec_pki_cert_key.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_local.h"
#include "tamsec_osal.h"

namespace {

// Function codes for the error ring. The kFuncSync values are not pushed here; they are handed to
// the shared syncStore through its SyncCodes record.
enum : uint32_t {
    kFuncCopyStore = 12,
    kFuncLoad = 17,
    kFuncCtxDefault = 22,
    kFuncObjDefault = 23,
    kFuncCtxKey = 44,
    kFuncObjKey = 45,
    kFuncStore = 59,
    kFuncKeyCopy = 64,
    kFuncObjRemoveDefault = 105,
    kFuncCtxRemoveDefault = 106,
    kFuncRemove = 119,
    kFuncCtxUrl = 120,
    kFuncObjUrl = 121,
    kFuncHash = 139,
    kFuncSyncDefault = 170,
    kFuncSyncMerge = 169,
    kFuncSyncBuild = 174,
};

// Reason codes for the error ring. The kReasonKey ones tell the steps of copying a private key
// apart: creating the empty key, copying it, and copying its parameters.
enum : uint32_t {
    kReasonNoCertificate = 4005,
    kReasonCopyFailed = 4014,
    kReasonNotFound = 4052,
    kReasonNoUrl = 4053,
    kReasonAlreadyLoaded = 4054,
    kReasonNotInStore = 4055,
    kReasonNoKey = 4062,
    kReasonKeyNew = 1002,
    kReasonKeyCopy = 1003,
    kReasonKeyParams = 1004,
};

using Entry = SEC_PKI_CERT_KEY_URL_S;

// A new heap entry that shares source's certificate and key and has its own URL copy; a null
// source gives an empty entry. A plain tamsec_free is enough on failure, because the URL
// allocation is the only step of SEC_PKI_copy_cert_key_URL that fails for a valid destination, and
// it comes before any reference is taken.
Entry* shareEntry(const Entry* source) {
    Entry* copy = movra_pki::newZeroed<Entry>();
    if (copy != nullptr && source != nullptr && SEC_PKI_copy_cert_key_URL(copy, *source) != 0) {
        tamsec_free(copy);
        return nullptr;
    }
    return copy;
}

// What the shared store templates need to handle an entry: share it into a new record, empty one
// in place, and free a heap record with its contents. The last two must not be swapped, since the
// default entry is embedded in the store and cannot itself be freed.
const movra_pki::RecordOps<Entry> kLocalOps = {shareEntry, SEC_PKI_freeCertKeyUrl, SEC_PKI_freeCertKeyUrl_list};

// Where a call works: the store, the context whose locks guard it, and the options word of an object.
struct Target {
    // Supplies the locks, also for an object, whose store is guarded by its context's local-store
    // lock.
    SEC_PKI_CTX_S* ctx = nullptr;
    SEC_PKI_LOCAL_STORE_S* store = nullptr;
    // Null for a context target; targetOptions and the options lock go by this.
    SEC_PKI_OBJ_S* obj = nullptr;
};

// A null context or object becomes a target with a null store. The functions below test for that,
// so the exported wrappers need no check of their own.
Target ofContext(SEC_PKI_CTX_S* ctx) { return {ctx, ctx != nullptr ? ctx->pstLocalStore : nullptr, nullptr}; }
Target ofObject(SEC_PKI_OBJ_S* obj) {
    return {obj != nullptr ? obj->pstCtx : nullptr, obj != nullptr ? obj->pstLocalStore : nullptr, obj};
}

// Finds the entry holding cert (the default first when includeDefault): 0 found, -1 not, -2 with (139, 1001)
// when the fingerprint cannot be made. hash (optional) receives the fingerprint.
int32_t certHashCmp(SEC_PKI_LOCAL_STORE_S* store, X509_CERT_S* cert, Entry** found, uint8_t* hash,
                    bool includeDefault) {
    // Entries are matched by fingerprint and not by pointer, so a caller may pass its own copy of
    // a certificate.
    uint8_t own[movra_pki::kFingerprintLength];
    if (!movra_pki::certFingerprint(cert, own)) {
        SEC_PKI_push_error(kFuncHash, SEC_PKI_ERR_MALLOC_FAILS);
        return -2;
    }
    // Filled before the search, so the caller has the fingerprint even when nothing matches.
    // loadIntoStore depends on this: not found is its good case, and the value becomes the hash of
    // the new entry.
    if (hash != nullptr) {
        std::memcpy(hash, own, sizeof(own));
    }
    Entry* match = nullptr;
    // The default slot counts only while it holds a certificate; the hash bytes of an empty slot
    // identify nothing.
    if (includeDefault && store->stDfltCertKeyURL.pstExtndCert != nullptr &&
        std::memcmp(store->stDfltCertKeyURL.aucCertHash, own, sizeof(own)) == 0) {
        match = &store->stDfltCertKeyURL;
    } else {
        match = movra_pki::findFingerprint<Entry>(store->pstCertKeyURLList, own);
    }
    if (found != nullptr) {
        *found = match;
    }
    return match != nullptr ? 0 : -1;
}

// The store step of every loader: the pair loads into an entry of its own, which joins the store last.
int32_t loadIntoStore(SEC_PKI_LOCAL_STORE_S* store, SEC_PKI_CERT_KEY_INPUT_S* input, bool further, int32_t options) {
    Entry entry = {};
    if (SEC_PKI_Load_cert_and_key_from_buffers(input, &entry, options) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "SEC_PKI_LoadCertAndKeyBuffer_localstore : Load certificate and key from buffer failed");
        return -1;
    }
    if (input->pucURL != nullptr) {
        // The URL in input belongs to the caller, so the entry gets its own buffer.
        if (tamsec_malloc(reinterpret_cast<void**>(&entry.pucURL), input->uiURLLen) != 0 || entry.pucURL == nullptr) {
            // Nulled so that freeing the entry does not act on whatever the failed call left in
            // the pointer.
            entry.pucURL = nullptr;
            SEC_PKI_push_error(kFuncStore, SEC_PKI_ERR_MALLOC_FAILS);
            SEC_PKI_freeCertKeyUrl(&entry);
            return -1;
        }
        std::memcpy(entry.pucURL, input->pucURL, input->uiURLLen);
        entry.uiURLLen = input->uiURLLen;
    }
    // A default load searches only the further entries, because the old default is about to be
    // replaced; a further load searches the default as well. With default D and further entry A,
    // loading D again as default replaces it, while loading A as default or D as a further entry
    // ends with 4054.
    int32_t present = certHashCmp(store, entry.pstExtndCert->pstCert, nullptr, entry.aucCertHash, further);
    if (present != -1) {
        SEC_PKI_freeCertKeyUrl(&entry);
        // For -2 certHashCmp has already pushed the memory failure, so only a duplicate is
        // reported here.
        if (present == 0) {
            SEC_PKI_push_error(kFuncStore, kReasonAlreadyLoaded);
        }
        return -1;
    }
    if (!further) {
        // The contents move into the default slot and the previous default is freed. The local
        // entry must not be freed after this, as its pointers now belong to the store.
        SEC_PKI_storeCertificate(&store->stDfltCertKeyURL, &entry);
        return 0;
    }
    // A further entry needs a heap record, since the list keeps the pointer after this function's
    // local entry is gone. The list itself is made with the first such entry.
    Entry* record = movra_pki::newZeroed<Entry>();
    if (record != nullptr && store->pstCertKeyURLList == nullptr) {
        store->pstCertKeyURLList = SEC_LIST_new(sizeof(void*));
    }
    if (record == nullptr || store->pstCertKeyURLList == nullptr) {
        // The record is still an empty shell at this point, so it is freed plainly, while the
        // certificate, key and URL are released through entry.
        tamsec_free(record);
        SEC_PKI_freeCertKeyUrl(&entry);
        SEC_PKI_push_error(kFuncStore, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    *record = entry;
    if (SEC_LIST_addElement(store->pstCertKeyURLList, record, SEC_LIST_POS_END) != 0) {
        // A list without elements is removed again, so a failed first load leaves the store with
        // no list, as before.
        if (store->pstCertKeyURLList->count == 0) {
            movra_pki::dropList(&store->pstCertKeyURLList, SEC_PKI_freeCertKeyUrl_list);
        }
        // After the assignment above the record owns the contents, so they are released through it
        // and not through entry as well, which would free them twice.
        SEC_PKI_freeCertKeyUrl_list(record);
        SEC_PKI_push_error(kFuncStore, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    return 0;
}

// The options word of the target: an object's own, or the context's read under its options lock, which the
// caller's guard then keeps until the load is over.
int32_t targetOptions(const Target& target) {
    // With obj null, ctx must be set; loadCertAndKey checks this before it calls.
    return target.obj != nullptr ? target.obj->iOptions : target.ctx->iOptions;
}

// Body of the buffer and file loaders. fromFiles: the input's certificate and key fields hold file names.
int32_t loadCertAndKey(const Target& target, SEC_PKI_CERT_KEY_INPUT_S* input, bool further, bool fromFiles,
                       const char* name) {
    if (target.store == nullptr || (target.obj == nullptr && target.ctx == nullptr)) {
        SEC_PKI_push_error(kFuncLoad, SEC_PKI_ERR_INVALID_ARGS);
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s : Invalid arguments",
                fromFiles ? "SEC_PKI_LoadCertAndKeyFile" : "SEC_PKI_LoadCertAndKeyBuffer");
        return -1;
    }
    // The options lock comes before the local-store lock and is released after it.
    movra_pki::CtxLock options(target.obj == nullptr ? target.ctx : nullptr, SEC_PKI_LOCK_OPTIONS, SEC_PKI_LOCK_READ);
    if (!options.ok()) {
        return -1;
    }
    const int32_t word = targetOptions(target);
    // Meaningful only for the file form, where the certificate and key fields hold names. They are
    // read here, before SEC_PKI_readDERCodesFromFiles puts the file contents into the same fields.
    const char* certFile = reinterpret_cast<const char*>(input->pucCert);
    const char* keyFile = reinterpret_cast<const char*>(input->pucKey);
    bool valid = SEC_PKI_cert_key_common_validation(input->uiCertType, input->uiKeyType, input->pucCertPasswd,
                                                    input->uiCertPasswdLen, input->pucKeyPasswd,
                                                    input->uiKeyPasswdLen, word) == 0 &&
                 SEC_PKI_URL_int_validation(input->pucURL, input->uiURLLen) == 0;
    // The validators return 0 for good input, and the comparison at the end covers whichever one
    // was chosen. It is skipped when the common checks have already failed.
    valid = valid && (fromFiles ? SEC_PKI_cert_key_file_validation(certFile, input->uiCertType, keyFile,
                                                                   input->uiKeyType, word)
                                : SEC_PKI_cert_key_buffer_validation(input->pucCert, input->uiCertLen,
                                                                     input->uiCertType, input->pucKey,
                                                                     input->uiKeyLen, input->uiKeyType, word)) == 0;
    if (!valid) {
        SEC_PKI_push_error(kFuncLoad, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    int32_t result = -1;
    // Records that input now holds buffers read from files. They must be freed below, while in the
    // buffer form the same fields belong to the caller and must be left alone.
    bool read = false;
    {
        // A write lock, even for a further entry, since the duplicate check and the insertion have
        // to be one step; otherwise two threads could both find a certificate absent and both add
        // it. The block ends before the clean-up, so wiping and logging run without the lock.
        movra_pki::CtxLock local(target.ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
        if (!local.ok()) {
            return -1;
        }
        if (fromFiles) {
            read = SEC_PKI_readDERCodesFromFiles(input, word) == 0;
            if (!read) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_LoadCertAndKeyFile :Read from files failed");
                return -1;
            }
        }
        result = loadIntoStore(target.store, input, further, word);
    }
    // Runs whether or not the store step succeeded, because that step does not take over the file
    // buffers.
    if (read) {
        // The key text read from the file is secret: wiped before it goes back to the heap.
        if (input->pucKey != nullptr && (word & SEC_PKI_IGNORE_PVT_KEY) == 0) {
            tamsec_cleanseData(input->pucKey, input->uiKeyLen);
            tamsec_free(input->pucKey);
        }
        tamsec_free(input->pucCert);
        // The record stays with the caller of this function, so it must not keep pointers to freed
        // memory.
        input->pucKey = nullptr;
        input->pucCert = nullptr;
        if (result != 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "SEC_PKI_LoadCertAndKeyFile : Load certificate and key from file failed");
        }
    }
    if (result == 0) {
        const bool obj = target.obj != nullptr;
        SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s : Load %s and key from %s succeeded", name,
                obj ? "cert" : "certificate", fromFiles ? "file" : "buffer");
    }
    return result;
}

// Body of the get-default functions. *cert is written only on success; an empty default slot is an
// error (4005) and not a success with null. code is the function code of the exported caller.
int32_t defaultCert(const Target& target, X509_CERT_S** cert, uint32_t code) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr || cert == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_READ);
    if (!lock.ok()) {
        return -1;
    }
    SEC_PKI_X509_CERT_EXTND_S* extnd = target.store->stDfltCertKeyURL.pstExtndCert;
    if (extnd == nullptr) {
        SEC_PKI_push_error(code, kReasonNoCertificate);
        return -1;
    }
    // The duplicate is made while the lock is held. Handing out the stored pointer would leave the
    // caller with a certificate that the next default load or removal releases.
    X509_CERT_S* copy = SEC_dupCertificate(extnd->pstCert);
    if (copy == nullptr) {
        SEC_PKI_push_error(code, kReasonCopyFailed);
        return -1;
    }
    *cert = copy;
    return 0;
}

int32_t keyByCert(const Target& target, X509_CERT_S* cert, SEC_PKEY_S** key, uint32_t code) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr || cert == nullptr || key == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_READ);
    // The return value is worked out before the lock goes out of scope, so both the look-up and
    // the copy of the key are covered by it.
    return lock.ok() ? SEC_PKI_cmp_and_get_PrvKey(target.store, cert, key) : -1;
}

// Gives the caller a new buffer record with a copy of the URL stored for cert; both the record and
// its data are the caller's to free.
int32_t urlByCert(const Target& target, X509_CERT_S* cert, SEC_PKI_DATA_BUF_S** url, uint32_t code) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr || cert == nullptr || url == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_READ);
    if (!lock.ok()) {
        return -1;
    }
    Entry* entry = nullptr;
    // entry points into the store and is valid only while the lock is held, which is why the URL
    // is copied before the function returns. A fingerprint failure also ends here, with its own
    // error already on the ring beneath this one.
    if (certHashCmp(target.store, cert, &entry, nullptr, true) != 0) {
        SEC_PKI_push_error(kFuncCtxUrl, kReasonNotInStore);
        return -1;
    }
    // Found but without a URL gets its own reason, so a caller can tell it from a certificate that
    // is not in the store. It also means the allocation below never asks for zero bytes.
    if (entry->pucURL == nullptr || entry->uiURLLen == 0) {
        SEC_PKI_push_error(kFuncCtxUrl, kReasonNoUrl);
        return -1;
    }
    SEC_PKI_DATA_BUF_S* out = movra_pki::newZeroed<SEC_PKI_DATA_BUF_S>();
    // Two allocations, the record and its data. If the second fails, the record is freed, and the
    // caller's pointer is left as it was.
    if (out == nullptr || tamsec_malloc(reinterpret_cast<void**>(&out->pucData), entry->uiURLLen) != 0 ||
        out->pucData == nullptr) {
        tamsec_free(out);
        SEC_PKI_push_error(kFuncKeyCopy, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    std::memcpy(out->pucData, entry->pucURL, entry->uiURLLen);
    out->uiDataLen = entry->uiURLLen;
    *url = out;
    return 0;
}

// Empties the default slot; the further entries stay, and none of them moves up to take its place.
// An empty slot is not an error: the call returns 0, and the closing log line is worded for both
// cases.
int32_t removeDefault(const Target& target, uint32_t code, const char* name, const char* owner) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    Entry& dflt = target.store->stDfltCertKeyURL;
    // The names are chosen before the slot is freed, since freeing zeroes the pointers they depend
    // on. A default with certificate and key but no URL gives two of these log lines, then the
    // closing one.
    const char* parts[] = {dflt.pstExtndCert != nullptr ? "certificate" : nullptr,
                           dflt.pstPrivKey != nullptr ? "key" : nullptr, dflt.pucURL != nullptr ? "URL" : nullptr};
    SEC_PKI_freeCertKeyUrl(&dflt);
    for (const char* part : parts) {
        if (part != nullptr) {
            SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s:%s default %s is removed", name, owner, part);
        }
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s:%s default cert is removed or %s default cert is not present", name,
            owner, target.obj != nullptr ? "object" : "context");
    return 0;
}

// Issuer name and serial number together identify an X.509 certificate, as a serial number is
// unique only within its issuer. Both the default slot and the further entries go to the shared
// removal, which takes the freeing operations from kLocalOps.
int32_t removeLocalCert(const Target& target, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (target.store == nullptr || issuer == nullptr || serial == nullptr) {
        SEC_PKI_push_error(kFuncRemove, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(target.ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    return movra_pki::removeByIssuerSerial<Entry>(&target.store->stDfltCertKeyURL, target.store->pstCertKeyURLList,
                                                  issuer, serial, kLocalOps, kFuncRemove, kFuncRemove, nullptr);
}

}  // namespace

namespace movra_pki {

// SHA-1 fingerprint used as the look-up key of store entries. False for a null certificate, a
// failed hash or an unexpected length, and out is then left untouched. The length test is what
// makes the fixed-size copy into out fit.
bool certFingerprint(X509_CERT_S* cert, uint8_t out[kFingerprintLength]) {
    uint32_t length = 0;
    uint8_t* hash = cert != nullptr ? X509_genCertFingerPrint(cert, CID_SHA1, &length) : nullptr;
    bool ok = hash != nullptr && length == kFingerprintLength;
    if (ok) {
        std::memcpy(out, hash, kFingerprintLength);
    }
    tamsec_free(hash);
    return ok;
}

}  // namespace movra_pki

extern "C" {

// ---- Loaders --------------------------------------------------------------------------------------------------

#define MOVRA_LOCAL_BUFFER_LOADER(function, Holder, target, further)                                                 \
    int32_t function(Holder* holder, const uint8_t* certBuffer, uint32_t certLength, uint32_t certType,              \
                     const uint8_t* certPassword, uint32_t certPasswordLength, const uint8_t* keyBuffer,             \
                     uint32_t keyLength, uint32_t keyType, const uint8_t* keyPassword, uint32_t keyPasswordLength,   \
                     const uint8_t* url, uint32_t urlLength) {                                                       \
        if (!movra_pki::clearRing()) {                                                                               \
            return -1;                                                                                               \
        }                                                                                                            \
        SEC_PKI_CERT_KEY_INPUT_S input =                                                                             \
            movra_pki::certKeyInput(certBuffer, certLength, certType, certPassword, certPasswordLength, keyBuffer,   \
                                    keyLength, keyType, keyPassword, keyPasswordLength, url, urlLength);             \
        return loadCertAndKey(target(holder), &input, further, false, #function);                                   \
    }

// The file form differs from the buffer form in two ways: the names travel in the certificate and
// key fields with length 0, and fromFiles is true, so loadCertAndKey reads the files before the
// store step. The stringized function name appears in the success log line. Clearing the ring
// comes first, so errors left by an earlier call are not taken for this one's.
#define MOVRA_LOCAL_FILE_LOADER(function, Holder, target, further)                                                   \
    int32_t function(Holder* holder, const char* certFile, uint32_t certType, const uint8_t* certPassword,           \
                     uint32_t certPasswordLength, const char* keyFile, uint32_t keyType, const uint8_t* keyPassword, \
                     uint32_t keyPasswordLength, const uint8_t* url, uint32_t urlLength) {                           \
        if (!movra_pki::clearRing()) {                                                                               \
            return -1;                                                                                               \
        }                                                                                                            \
        SEC_PKI_CERT_KEY_INPUT_S input = movra_pki::certKeyInput(                                                    \
            reinterpret_cast<const uint8_t*>(certFile), 0, certType, certPassword, certPasswordLength,               \
            reinterpret_cast<const uint8_t*>(keyFile), 0, keyType, keyPassword, keyPasswordLength, url, urlLength);  \
        return loadCertAndKey(target(holder), &input, further, true, #function);                                    \
    }

// The third argument picks where the load works and the fourth how: false replaces the default
// entry, true appends a further one. A new loader has to keep ofContext with SEC_PKI_CTX_S and
// ofObject with SEC_PKI_OBJ_S, as the holder is passed straight to that function.
MOVRA_LOCAL_BUFFER_LOADER(SEC_PKI_ctxLoadDfltLocalCertAndKeyBuffer, SEC_PKI_CTX_S, ofContext, false)
MOVRA_LOCAL_BUFFER_LOADER(SEC_PKI_ctxLoadLocalCertAndKeyBuffer, SEC_PKI_CTX_S, ofContext, true)
MOVRA_LOCAL_BUFFER_LOADER(SEC_PKI_objLoadDfltLocalCertAndKeyBuffer, SEC_PKI_OBJ_S, ofObject, false)
MOVRA_LOCAL_BUFFER_LOADER(SEC_PKI_objLoadLocalCertAndKeyBuffer, SEC_PKI_OBJ_S, ofObject, true)
MOVRA_LOCAL_FILE_LOADER(SEC_PKI_ctxLoadDfltLocalCertAndKeyFile, SEC_PKI_CTX_S, ofContext, false)
MOVRA_LOCAL_FILE_LOADER(SEC_PKI_ctxLoadLocalCertAndKeyFile, SEC_PKI_CTX_S, ofContext, true)
MOVRA_LOCAL_FILE_LOADER(SEC_PKI_objLoadDfltLocalCertAndKeyFile, SEC_PKI_OBJ_S, ofObject, false)
MOVRA_LOCAL_FILE_LOADER(SEC_PKI_objLoadLocalCertAndKeyFile, SEC_PKI_OBJ_S, ofObject, true)

#undef MOVRA_LOCAL_BUFFER_LOADER
#undef MOVRA_LOCAL_FILE_LOADER

// ---- Look-ups and removal -------------------------------------------------------------------------------------

int32_t SEC_PKI_ctxGetDfltLocalCert(SEC_PKI_CTX_S* ctx, X509_CERT_S** cert) {
    return defaultCert(ofContext(ctx), cert, kFuncCtxDefault);
}

int32_t SEC_PKI_objGetDfltLocalCert(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert) {
    return defaultCert(ofObject(obj), cert, kFuncObjDefault);
}

// The key handed out is the caller's own copy, to be released with CRYPT_PKEY_free; removing the
// certificate from the store later does not affect it.
int32_t SEC_PKI_ctxGetPvtKeyByCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert, SEC_PKEY_S** key) {
    return keyByCert(ofContext(ctx), cert, key, kFuncCtxKey);
}

int32_t SEC_PKI_objGetPvtKeyByCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert, SEC_PKEY_S** key) {
    return keyByCert(ofObject(obj), cert, key, kFuncObjKey);
}

int32_t SEC_PKI_ctxGetURLByCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert, SEC_PKI_DATA_BUF_S** url) {
    return urlByCert(ofContext(ctx), cert, url, kFuncCtxUrl);
}

int32_t SEC_PKI_objGetURLByCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert, SEC_PKI_DATA_BUF_S** url) {
    return urlByCert(ofObject(obj), cert, url, kFuncObjUrl);
}

// The last two strings only shape the log lines; the code is pushed when the context or its store
// is null.
int32_t SEC_PKI_ctxRemoveDefaultCert(SEC_PKI_CTX_S* ctx) {
    return removeDefault(ofContext(ctx), kFuncCtxRemoveDefault, "SEC_PKI_ctxRemoveDefaultCert", "Context");
}

int32_t SEC_PKI_objRemoveDefaultCert(SEC_PKI_OBJ_S* obj) {
    return removeDefault(ofObject(obj), kFuncObjRemoveDefault, "SEC_PKI_objRemoveDefaultCert", "Object");
}

int32_t SEC_PKI_ctxRemoveLocalCert(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    return removeLocalCert(ofContext(ctx), issuer, serial);
}

int32_t SEC_PKI_objRemoveLocalCert(SEC_PKI_OBJ_S* obj, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    return removeLocalCert(ofObject(obj), issuer, serial);
}

// ---- Store services -------------------------------------------------------------------------------------------

SEC_PKI_LOCAL_STORE_S* SEC_PKI_createLocalStore(void) {
    // All zeros is the valid empty store: no default certificate and no list. The list is made by
    // the first further load.
    auto* store = movra_pki::newZeroed<SEC_PKI_LOCAL_STORE_S>();
    if (store == nullptr) {
        SEC_log(SEC_LOG_FATAL, __FILE__, __LINE__, "SEC_PKI_createLocalStore : Memory allocation failed");
    }
    return store;
}

// Frees the contents before the store record, and accepts null. The default is emptied in place
// because it is part of the store record, while the further entries are heap records of their own.
// No lock is taken, so no other thread may still be using the store.
void SEC_PKI_freeLocalStore(SEC_PKI_LOCAL_STORE_S* store) {
    if (store == nullptr) {
        return;
    }
    SEC_PKI_freeCertKeyUrl(&store->stDfltCertKeyURL);
    movra_pki::dropList(&store->pstCertKeyURLList, SEC_PKI_freeCertKeyUrl_list);
    tamsec_free(store);
}

// Empties an entry but keeps its record, which fits the embedded default and entries on the stack.
// A certificate or key shared with another store was counted once more when it was copied, so one
// free here matches one reference.
void SEC_PKI_freeCertKeyUrl(SEC_PKI_CERT_KEY_URL_S* entry) {
    if (entry == nullptr) {
        return;
    }
    SEC_PKI_X509_freeCertExtended(entry->pstExtndCert);
    CRYPT_PKEY_free(entry->pstPrivKey);
    tamsec_free(entry->pucURL);
    // Zeroing turns the record back into an empty entry: a second call finds only null pointers,
    // and certHashCmp sees a default slot without a certificate.
    std::memset(entry, 0, sizeof(*entry));
}

// For heap entries, frees the contents and then the record. It takes void* so that it can serve as
// the delete function of a list.
void SEC_PKI_freeCertKeyUrl_list(void* entry) {
    if (entry != nullptr) {
        SEC_PKI_freeCertKeyUrl(static_cast<Entry*>(entry));
        tamsec_free(entry);
    }
}

// A move, not a copy: the old contents of destination are freed, then source's pointers are taken
// over as they are. source is not cleared, so the caller must forget it and not free it. The same
// record for both is refused, because freeing the destination would wipe the source before it is
// copied.
void SEC_PKI_storeCertificate(SEC_PKI_CERT_KEY_URL_S* destination, SEC_PKI_CERT_KEY_URL_S* source) {
    if (destination == nullptr || source == nullptr || destination == source) {
        return;
    }
    SEC_PKI_freeCertKeyUrl(destination);
    *destination = *source;
}

// Makes destination a sharing copy: the certificate and key gain a reference, and only the URL is
// duplicated. source is passed by value, but that copies just the pointers, so what they point to
// must stay alive during the call.
int32_t SEC_PKI_copy_cert_key_URL(SEC_PKI_CERT_KEY_URL_S* destination, SEC_PKI_CERT_KEY_URL_S source) {
    if (destination == nullptr) {
        return -1;
    }
    // Old contents are overwritten and not freed, so destination must be new or already emptied;
    // otherwise its certificate, key and URL would be lost.
    std::memset(destination, 0, sizeof(*destination));
    // The URL comes first because its allocation can fail. At that moment no reference has been
    // taken, so the error return has nothing to undo. A URL of length 0 is treated as none.
    if (source.pucURL != nullptr && source.uiURLLen != 0) {
        if (tamsec_malloc(reinterpret_cast<void**>(&destination->pucURL), source.uiURLLen) != 0 ||
            destination->pucURL == nullptr) {
            destination->pucURL = nullptr;
            SEC_PKI_push_error(kFuncCopyStore, SEC_PKI_ERR_MALLOC_FAILS);
            return -1;
        }
        std::memcpy(destination->pucURL, source.pucURL, source.uiURLLen);
        destination->uiURLLen = source.uiURLLen;
    }
    destination->pstExtndCert = SEC_PKI_X509_refCertExtnd(source.pstExtndCert);
    destination->pstPrivKey = source.pstPrivKey;
    if (destination->pstPrivKey != nullptr) {
        // Both entries now point to the same key object, so the count must rise before either of
        // them can release it. Without this the first store freed would take the key away from the
        // other.
        ++destination->pstPrivKey->ulRefCount;
    }
    std::memcpy(destination->aucCertHash, source.aucCertHash, sizeof(destination->aucCertHash));
    return 0;
}

// Fills an existing empty store from another, entry by entry. The destination record must already
// be allocated, and its old contents are not released. No lock is taken here, so the caller must
// keep source from changing during the copy.
int32_t SEC_PKI_copyLocalStore(SEC_PKI_LOCAL_STORE_S** destination, const SEC_PKI_LOCAL_STORE_S* source) {
    if (destination == nullptr || *destination == nullptr || source == nullptr) {
        return -1;
    }
    SEC_PKI_LOCAL_STORE_S* target = *destination;
    if (SEC_PKI_copy_cert_key_URL(&target->stDfltCertKeyURL, source->stDfltCertKeyURL) != 0) {
        return -1;
    }
    // No further entries is a success: the default, which may itself be empty, has been copied,
    // and the target's list pointer is not touched.
    if (source->pstCertKeyURLList == nullptr || source->pstCertKeyURLList->count == 0) {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "SEC_PKI_copyLocalStore:There is no local certificate loaded");
        return 0;
    }
    target->pstCertKeyURLList = movra_pki::shareList<Entry>(source->pstCertKeyURLList, kLocalOps);
    if (target->pstCertKeyURLList == nullptr) {
        // Takes back the default copied above, so a failed call leaves the target empty and not
        // half filled.
        SEC_PKI_freeCertKeyUrl(&target->stDfltCertKeyURL);
        SEC_PKI_push_error(kFuncCopyStore, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    return 0;
}

// Looks the certificate up among the default and the further entries and gives the caller a copy
// of its private key. It takes no lock of its own; keyByCert holds the local-store lock around it,
// and any other caller has to do the same for a store that is in use.
int32_t SEC_PKI_cmp_and_get_PrvKey(SEC_PKI_LOCAL_STORE_S* store, X509_CERT_S* cert, SEC_PKEY_S** key) {
    if (store == nullptr || cert == nullptr || key == nullptr) {
        SEC_PKI_push_error(kFuncCtxKey, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    Entry* entry = nullptr;
    if (certHashCmp(store, cert, &entry, nullptr, true) != 0) {
        SEC_PKI_push_error(kFuncCtxKey, kReasonNotInStore);
        return -1;
    }
    // An entry can hold a certificate without a key. That is reported apart from a missing
    // certificate, 4062 against 4055.
    if (entry->pstPrivKey == nullptr) {
        SEC_PKI_push_error(kFuncCtxKey, kReasonNoKey);
        return -1;
    }
    // An independent copy: the stored key stays shared by the store entries alone.
    SEC_PKEY_S* copy = CRYPT_PKEY_new();
    if (copy == nullptr) {
        SEC_PKI_push_error(kFuncKeyCopy, kReasonKeyNew);
        return -1;
    }
    // Stays 0 while all goes well; otherwise it holds the reason of the step that failed, so that
    // one clean-up serves both copy steps. For DSA and elliptic-curve keys the domain parameters
    // are copied in a step of their own, since such a key cannot be used without them. An RSA key
    // has none and needs only the first step.
    uint32_t reason = 0;
    if (CRYPT_PKEY_copy(entry->pstPrivKey, copy) != 0) {
        reason = kReasonKeyCopy;
    } else if ((entry->pstPrivKey->ulAlgId == CID_DSA || entry->pstPrivKey->ulAlgId == CID_ECKEY) &&
               CRYPT_PKEY_copyParam(entry->pstPrivKey, copy) != 0) {
        reason = kReasonKeyParams;
    }
    if (reason != 0) {
        CRYPT_PKEY_free(copy);
        SEC_PKI_push_error(kFuncKeyCopy, reason);
        return -1;
    }
    *key = copy;
    return 0;
}

// Exported form of issuerSerialCompare with the function code of the removal: 0 for a match, -1
// for none, -2 for a memory failure.
int32_t SEC_PKI_cert_issuerName_SN_cmp(X509_CERT_S* cert, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    return movra_pki::issuerSerialCompare(cert, issuer, serial, kFuncRemove);
}

// flags is a set of bits, and 1 to 31 covers every non-empty combination of the five lowest: 0
// asks for nothing and 32 would be a sixth bit, so both are refused. Failure is only logged;
// nothing is pushed on the error ring.
int32_t SEC_PKI_validate_sync_parameter(SEC_PKI_OBJ_S* obj, uint32_t flags) {
    if (obj == nullptr || obj->pstCtx == nullptr || flags < 1 || flags > 31) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_validate_sync_parameter:Invalid parameter");
        return -1;
    }
    return 0;
}

int32_t SEC_PKI_sync_local_store(SEC_PKI_OBJ_S* obj, uint32_t flags) {
    // The validation must stay first: it proves that obj and its context are not null before the
    // other conditions follow those pointers.
    if (SEC_PKI_validate_sync_parameter(obj, flags) != 0 || obj->pstLocalStore == nullptr ||
        obj->pstCtx->pstLocalStore == nullptr) {
        return -1;
    }
    static const movra_pki::SyncCodes kCodes = {kFuncSyncDefault,
                                                kFuncSyncBuild,
                                                kFuncSyncMerge,
                                                SEC_PKI_ERR_COPY_LOCAL_STORE,
                                                kFuncSyncDefault,
                                                "SEC_PKI_sync_local_store:Copy local store fails",
                                                "The default cert is updated successfully."};
    SEC_PKI_LOCAL_STORE_S* own = obj->pstLocalStore;
    SEC_PKI_LOCAL_STORE_S* ctx = obj->pstCtx->pstLocalStore;
    // The direction is from the context to the object. The default entry is handed over in any
    // case, while the further entries take part only if SEC_PKI_SYNC_LOCAL_CERT_LIST is among the
    // flags. The object's list is passed by address, so it can be created or replaced. No lock is
    // taken in this function.
    return movra_pki::syncStore<Entry>(&own->stDfltCertKeyURL, &own->pstCertKeyURLList, &ctx->stDfltCertKeyURL,
                                       ctx->pstCertKeyURLList, (flags & SEC_PKI_SYNC_LOCAL_CERT_LIST) != 0, kLocalOps,
                                       kCodes);
}

}  // extern "C"

namespace movra_pki {

// Returns 0 when both issuer and serial match, -1 when they differ or anything needed is null, and
// -2 for a memory failure, so that a removal does not mistake a failed comparison for a
// certificate that is absent. code names the caller in the pushed error.
int32_t issuerSerialCompare(X509_CERT_S* cert, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial, uint32_t code) {
    SEC_NAME_S* ownIssuer = cert != nullptr ? X509_getIssuerName(cert) : nullptr;
    SEC_BIGINT_S* ownSerial = cert != nullptr ? X509_getSN(cert) : nullptr;
    if (ownIssuer == nullptr || ownSerial == nullptr || issuer == nullptr || serial == nullptr) {
        return -1;
    }
    int32_t equal = compareNames(issuer, ownIssuer);
    if (equal == -2) {
        // compareNames has already popped the original memory error off the ring, so it is
        // recorded again here under the caller's function code.
        SEC_PKI_push_error(code, SEC_PKI_ERR_MALLOC_FAILS);
        return -2;
    }
    // The serial counts only once the names are equal: the same issuer with serials 5 and 7 gives
    // -1, and so does serial 5 under two different issuers.
    return equal == 0 && X509_compareSN(ownSerial, serial) == 0 ? 0 : -1;
}

}  // namespace movra_pki
