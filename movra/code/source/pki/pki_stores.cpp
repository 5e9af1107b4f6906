// The lists a context and its objects own beside their stores (CRLs, cached peers, certificates in use), released
// with what they hold.
#include "pki_internal.h"
#include "pki_store_kit.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_pki_extnd.h"
#include "sec_crl.h"
#include "sec_pki_store.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace movra_pki {

void freeCrlList(SEC_List_S** list) {
    dropList(list, [](void* crl) { X509CRL_free(static_cast<X509_CRL_S*>(crl)); });
}

void freePeerCache(SEC_List_S** cache) { dropList(cache, SEC_PKI_free_peer_cert); }

void freeCertInUse(X509_CERT_S** cert) {
    X509_freeCert(*cert);
    *cert = nullptr;
}

}  // namespace movra_pki
