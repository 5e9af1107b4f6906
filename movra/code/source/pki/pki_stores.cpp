// The stores a context and its objects own, as records: created empty, copied and synchronised, released with
// what they hold. Their loaders add entries; until an entry can be shared by reference (extended certificates),
// a store holding one is not copied but refused, so an object never shares what it cannot release.
#include "pki_internal.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_pki_extnd.h"
#include "sec_crl.h"
#include "sec_pki_store.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace movra_pki {

namespace {

bool emptyList(const SEC_List_S* list) { return list == nullptr || list->count == 0; }

bool localStoreEmpty(const SEC_PKI_LOCAL_STORE_S* store) {
    return store == nullptr || (store->stDfltCertKeyURL.pstExtndCert == nullptr && emptyList(store->pstCertKeyURLList));
}

bool preSharedStoreEmpty(const SEC_PKI_PRESHARED_STORE_S* store) {
    return store == nullptr ||
           (store->stDfltPreSharedCert.pstExtndCert == nullptr && emptyList(store->pstPreSharedCertList));
}

// Entries hold extended certificates, which their loaders bring; a store of this library holds none yet.
int32_t refuseShared(const char* what) {
    SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s : store entries cannot be shared by this library", what);
    return -1;
}

void releaseCertKeyUrl(void* element) {
    auto* entry = static_cast<SEC_PKI_CERT_KEY_URL_S*>(element);
    SEC_PKI_X509_freeCertExtended(entry->pstExtndCert);
    CRYPT_PKEY_free(entry->pstPrivKey);
    tamsec_free(entry->pucURL);
    tamsec_free(entry);
}

void releaseList(SEC_List_S** list, SEC_LIST_FREE_FUNC release) {
    if (*list != nullptr) {
        SEC_LIST_deleteAll(*list, release);
        tamsec_free(*list);
        *list = nullptr;
    }
}

}  // namespace

SEC_PKI_LOCAL_STORE_S* createLocalStore() { return movra_pki::newZeroed<SEC_PKI_LOCAL_STORE_S>(); }

int32_t copyLocalStore(SEC_PKI_LOCAL_STORE_S* destination, const SEC_PKI_LOCAL_STORE_S* source) {
    if (destination == nullptr) {
        return -1;
    }
    return localStoreEmpty(source) ? 0 : refuseShared("SEC_PKI_copyLocalStore");
}

int32_t syncLocalStore(SEC_PKI_LOCAL_STORE_S* object, const SEC_PKI_LOCAL_STORE_S* context, uint32_t /*flags*/) {
    if (object == nullptr) {
        return -1;
    }
    return localStoreEmpty(context) ? 0 : refuseShared("SEC_PKI_sync_local_store");
}

void freeLocalStore(SEC_PKI_LOCAL_STORE_S* store) {
    if (store == nullptr) {
        return;
    }
    SEC_PKI_X509_freeCertExtended(store->stDfltCertKeyURL.pstExtndCert);
    CRYPT_PKEY_free(store->stDfltCertKeyURL.pstPrivKey);
    tamsec_free(store->stDfltCertKeyURL.pucURL);
    releaseList(&store->pstCertKeyURLList, releaseCertKeyUrl);
    tamsec_free(store);
}

SEC_PKI_PRESHARED_STORE_S* createPreSharedStore() { return movra_pki::newZeroed<SEC_PKI_PRESHARED_STORE_S>(); }

int32_t copyPreSharedStore(SEC_PKI_PRESHARED_STORE_S* destination, const SEC_PKI_PRESHARED_STORE_S* source) {
    if (destination == nullptr) {
        return -1;
    }
    return preSharedStoreEmpty(source) ? 0 : refuseShared("SEC_PKI_CopyPreshared_Cert_list");
}

int32_t syncPreSharedStore(SEC_PKI_PRESHARED_STORE_S* object, const SEC_PKI_PRESHARED_STORE_S* context,
                           uint32_t /*flags*/) {
    if (object == nullptr) {
        return -1;
    }
    return preSharedStoreEmpty(context) ? 0 : refuseShared("SEC_PKI_sync_pre_shared_store");
}

void freePreSharedStore(SEC_PKI_PRESHARED_STORE_S* store) {
    if (store == nullptr) {
        return;
    }
    SEC_PKI_X509_freeCertExtended(store->stDfltPreSharedCert.pstExtndCert);
    releaseList(&store->pstPreSharedCertList, [](void* element) {
        auto* entry = static_cast<SEC_PKI_PRESHARED_CERT_S*>(element);
        SEC_PKI_X509_freeCertExtended(entry->pstExtndCert);
        tamsec_free(entry);
    });
    tamsec_free(store);
}

void freeCrlList(SEC_List_S** list) {
    releaseList(list, [](void* crl) { X509CRL_free(static_cast<X509_CRL_S*>(crl)); });
}

void freePeerCache(SEC_List_S** cache) { releaseList(cache, SEC_PKI_free_peer_cert); }

void freeCertInUse(X509_CERT_S** cert) {
    X509_freeCert(*cert);
    *cert = nullptr;
}

}  // namespace movra_pki
