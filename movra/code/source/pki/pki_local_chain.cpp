// The local certificates of a context or object and the chains a TLS endpoint presents with them: each local
// certificate followed by its issuers, taken from the trust store or from a list the caller supplies.
#include "pki_internal.h"
#include "pki_store_kit.h"
#include "sec_log.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_local.h"
#include "sec_pki_store.h"
#include "tamsec_osal.h"

namespace {

// Function codes, the first argument of SEC_PKI_push_error; they tell a reader of the error ring
// which step failed. kFuncCollect goes to the shared copy helper, and kFuncFirstLocal marks the
// search for a first local certificate.
enum : uint32_t {
    kFuncCtxAll = 76,
    kFuncObjAll = 77,
    kFuncCollect = 78,
    kFuncBuilder = 79,
    kFuncObjChains = 80,
    kFuncChainByCert = 97,
    kFuncListSource = 99,
    kFuncFirstLocal = 154,
};

// Reason codes, the second argument of SEC_PKI_push_error, used next to the common SEC_PKI_ERR_
// values.
enum : uint32_t {
    kReasonListCreate = 3011,
    kReasonListAdd = 3019,
    kReasonNoLocal = 3028,
    kReasonExtndCreate = 3029,
};

// Releases a chain: one X509_freeCert per element, then the list record, which SEC_LIST_deleteAll
// leaves to its caller. Null is accepted, so error paths can call it before a list exists.
void freeCerts(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
        tamsec_free(list);
    }
}

// The same for a list of extended certificates, whose elements need SEC_PKI_X509_freeCertExtended
// instead. The two are not interchangeable: the working list of issuersFromList holds wrappers,
// the finished chains hold plain certificates.
void freeExtnds(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* extnd) {
            SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(extnd));
        });
        tamsec_free(list);
    }
}

// The issuers of cert from a caller's list: each found from the list's start and used once, so issuers that issue
// each other cannot make the walk endless. The chain holds the caller's certificates, one more reference each.
// 0 with *issuers (null when none), or -1 after pushing.
int32_t issuersFromList(SEC_List_S* certs, SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S** issuers) {
    *issuers = nullptr;
    if (certs == nullptr || certs->count == 0) {
        return 0;
    }
    // The search runs on a private list of wrappers, because checkIssued takes extended
    // certificates and because used issuers are taken out of it. The caller's list is only read.
    SEC_List_S* work = SEC_LIST_new(sizeof(void*));
    for (SEC_ListNode_S* node = certs->first; work != nullptr && node != nullptr; node = node->next) {
        SEC_PKI_X509_CERT_EXTND_S* wrap = SEC_PKI_X509_createCertExtnd(static_cast<X509_CERT_S*>(node->data));
        if (wrap == nullptr || SEC_LIST_addElement(work, wrap, SEC_LIST_POS_END) != 0) {
            // The wrapper did not get into the list, so it is freed on its own. Nulling work ends
            // the loop through its condition and is also the sign of failure tested below.
            SEC_PKI_X509_freeCertExtended(wrap);
            freeExtnds(work);
            work = nullptr;
        }
    }
    if (work == nullptr) {
        SEC_PKI_push_error(kFuncListSource, kReasonListCreate);
        return -1;
    }
    // current always owns one reference: first this extra one on cert, later the wrapper detached
    // from work. That lets every step and the exit free it in the same way without taking cert
    // from the caller.
    SEC_PKI_X509_CERT_EXTND_S* current = SEC_PKI_X509_refCertExtnd(cert);
    int32_t result = 0;
    while (result == 0) {
        int32_t self = SEC_PKI_X509_checkIssued(current, current);
        if (self != -1) {
            result = self == 0 ? 0 : -1;
            break;
        }
        SEC_ListNode_S* found = nullptr;
        for (SEC_ListNode_S* node = work->first; node != nullptr && found == nullptr && result == 0;
             node = node->next) {
            int32_t issued = SEC_PKI_X509_checkIssued(current, static_cast<SEC_PKI_X509_CERT_EXTND_S*>(node->data));
            found = issued == 0 ? node : nullptr;
            result = issued == -2 ? -1 : 0;
        }
        // No issuer in the list is a normal end with result still 0: the chain is just shorter and
        // need not reach a self-issued certificate.
        if (found == nullptr || result != 0) {
            break;
        }
        auto* issuer = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(found->data);
        // A second pointer goes to the detach call, which takes the address of its argument. Only
        // the node leaves work; the wrapper it carried now belongs to this function and becomes
        // current.
        SEC_ListNode_S* detach = found;
        SEC_LIST_detachNode(work, &detach);
        if (*issuers == nullptr) {
            *issuers = SEC_LIST_new(sizeof(void*));
        }
        X509_CERT_S* own = issuer->pstCert;
        if (*issuers == nullptr || SEC_LIST_addElement(*issuers, SEC_refCertificate(own), SEC_LIST_POS_END) != 0) {
            // The extra reference was taken only if the result list existed, since the condition
            // above stops before SEC_refCertificate when it is null. Dropping it without this test
            // would take a reference that belongs to someone else.
            if (*issuers != nullptr) {
                X509_freeCert(own);
            }
            SEC_PKI_push_error(kFuncListSource, *issuers == nullptr ? kReasonListCreate : kReasonListAdd);
            SEC_PKI_X509_freeCertExtended(issuer);
            result = -1;
            break;
        }
        SEC_PKI_X509_freeCertExtended(current);
        current = issuer;
    }
    SEC_PKI_X509_freeCertExtended(current);
    freeExtnds(work);
    // On failure the caller gets null and never a partial chain.
    if (result != 0) {
        freeCerts(*issuers);
        *issuers = nullptr;
    }
    return result;
}

// Body of the get-all functions: copies of every local certificate, the default first.
int32_t allLocalCerts(SEC_PKI_LOCAL_STORE_S* store, SEC_List_S** certs) {
    static const uint32_t kReasons[4] = {kReasonNoLocal, kReasonListCreate, 4014, kReasonListAdd};
    return movra_pki::copyAllCertificates<SEC_PKI_CERT_KEY_URL_S>(&store->stDfltCertKeyURL, store->pstCertKeyURLList,
                                                                  kFuncCollect, kReasons, certs);
}

// The lock is held while the copies are made, so a loader cannot free an entry in the middle. ctx
// supplies only the lock and may be null, in which case nothing is locked; store is what is read.
// An object passes its own store here but is guarded by the lock of its context.
int32_t getAll(SEC_PKI_CTX_S* ctx, SEC_PKI_LOCAL_STORE_S* store, SEC_List_S** certs, uint32_t code,
               const char* name) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (store == nullptr || certs == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_READ);
    if (!lock.ok() || allLocalCerts(store, certs) != 0) {
        return -1;
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "%s:Get all local certificates is successful", name);
    return 0;
}

}  // namespace

extern "C" {

// Builds cert followed by its issuers in *chain, which is written only on success and then belongs
// to the caller. sourceSwitch says what source is: 0 for a SEC_PKI_STORE_S, anything else for a
// SEC_List_S of certificates; a wrong pairing is cast without a check. No lock is taken here, so a
// caller that passes a context's trust store must hold its trust-CA lock.
int32_t SEC_PKI_getChainForCert(void* source, SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S** chain,
                                int32_t sourceSwitch) {
    if (cert == nullptr || chain == nullptr) {
        SEC_PKI_push_error(kFuncBuilder, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    int32_t self = SEC_PKI_X509_checkIssued(cert, cert);
    if (self == -2) {
        SEC_PKI_push_error(kFuncBuilder, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    SEC_List_S* issuers = nullptr;
    // A self-issued certificate (self is 0) has nothing above it, so the search is skipped and its
    // chain is the certificate alone.
    if (self != 0) {
        int32_t error = 0;
        if (sourceSwitch == 0) {
            auto* store = static_cast<SEC_PKI_STORE_S*>(source);
            issuers = store != nullptr && store->pstCAStore != nullptr
                          ? SEC_PKI_GetChain_to_TopNode_Cert(store->pstCAStore, cert, 1, &error)
                          : nullptr;
        } else {
            error = issuersFromList(static_cast<SEC_List_S*>(source), cert, &issuers);
        }
        if (error != 0) {
            // The trust store search can report an error and still return a list, so it is
            // released. issuersFromList has already nulled its result by then, and freeCerts
            // accepts that.
            freeCerts(issuers);
            SEC_PKI_push_error(kFuncBuilder, SEC_PKI_ERR_MALLOC_FAILS);
            return -1;
        }
    }
    // A certificate whose issuers are not there is no failure: what the search recorded goes.
    SEC_PKI_clear_error();
    // Self-issued or without known issuers: an empty list is made, so the step below has a list to
    // put the certificate in.
    if (issuers == nullptr) {
        issuers = SEC_LIST_new(sizeof(void*));
        if (issuers == nullptr) {
            SEC_PKI_push_error(kFuncBuilder, kReasonListCreate);
            return -1;
        }
    }
    // The certificate goes in last but at the head, which turns issuers I, R into L, I, R, the
    // order a TLS endpoint sends.
    if (SEC_PKI_dup_add_cert(cert->pstCert, &issuers, SEC_PKI_LIST_HEAD) != 0) {
        freeCerts(issuers);
        SEC_PKI_push_error(kFuncBuilder, kReasonListAdd);
        return -1;
    }
    *chain = issuers;
    return 0;
}

int32_t SEC_PKI_ctxGetAllLocalCert(SEC_PKI_CTX_S* ctx, SEC_List_S** certs) {
    return getAll(ctx, ctx != nullptr ? ctx->pstLocalStore : nullptr, certs, kFuncCtxAll,
                  "SEC_PKI_ctxGetAllLocalCert");
}

int32_t SEC_PKI_objGetAllLocalCert(SEC_PKI_OBJ_S* obj, SEC_List_S** certs) {
    return getAll(obj != nullptr ? obj->pstCtx : nullptr, obj != nullptr ? obj->pstLocalStore : nullptr, certs,
                  kFuncObjAll, "SEC_PKI_objGetAllLocalCert");
}

int32_t SEC_PKI_objGetLocalCertChainByCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert, SEC_List_S** chain) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstCtx == nullptr || cert == nullptr || chain == nullptr) {
        SEC_PKI_push_error(kFuncChainByCert, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The chain builder works on extended certificates, so the plain one is wrapped for the length
    // of the call.
    SEC_PKI_X509_CERT_EXTND_S* wrap = SEC_PKI_X509_createCertExtnd(cert);
    if (wrap == nullptr) {
        SEC_PKI_push_error(kFuncChainByCert, kReasonExtndCreate);
        return -1;
    }
    int32_t result = -1;
    SEC_List_S* built = nullptr;
    {
        // The inner block ends the trust-CA lock as soon as the chain is built; the wrapper is
        // freed and the result logged without it.
        movra_pki::CtxLock trust(obj->pstCtx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_READ);
        result = trust.ok() ? SEC_PKI_getChainForCert(obj->pstCtx->pstStore, wrap, &built, 0) : -1;
    }
    SEC_PKI_X509_freeCertExtended(wrap);
    if (result != 0) {
        return -1;
    }
    *chain = built;
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
            "SEC_PKI_objGetLocalCertChainByCert:Get local certificate chain by certificate is successful");
    return 0;
}

// Gives a list of chains, one for each local certificate of the object, the default first. *chains
// is set only when every chain was built; one failure discards them all.
int32_t SEC_PKI_objGetAllLocalCertChain(SEC_PKI_OBJ_S* obj, SEC_List_S** chains) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstCtx == nullptr || obj->pstLocalStore == nullptr || chains == nullptr) {
        SEC_PKI_push_error(kFuncObjChains, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    SEC_PKI_CTX_S* ctx = obj->pstCtx;
    SEC_List_S* out = nullptr;
    {
        // The local-store lock is taken before the trust-CA lock and both stay until the block
        // ends, because current points into the store throughout. Code that needs both has to keep
        // this order, or two threads could wait for each other.
        movra_pki::CtxLock local(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_READ);
        if (!local.ok()) {
            return -1;
        }
        SEC_ListNode_S* cursor = nullptr;
        // The default certificate if there is one, with cursor left null, otherwise the first
        // further entry with cursor on its node. The start of the walk below depends on that
        // difference.
        SEC_PKI_X509_CERT_EXTND_S* current = SEC_PKI_get_first_endentity(obj->pstLocalStore, &cursor);
        if (current == nullptr) {
            SEC_PKI_push_error(kFuncFirstLocal, kReasonNoLocal);
            return -1;
        }
        out = SEC_LIST_new(sizeof(void*));
        if (out == nullptr) {
            SEC_PKI_push_error(kFuncObjChains, kReasonListCreate);
            return -1;
        }
        movra_pki::CtxLock trust(ctx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_READ);
        bool ok = trust.ok();
        // After the default comes the first further entry; after a further entry, the one behind it.
        SEC_List_S* list = obj->pstLocalStore->pstCertKeyURLList;
        SEC_ListNode_S* next = cursor == nullptr ? (list != nullptr ? list->first : nullptr) : cursor->next;
        while (ok && current != nullptr) {
            SEC_List_S* chain = nullptr;
            ok = SEC_PKI_getChainForCert(ctx->pstStore, current, &chain, 0) == 0;
            // A chain that could not be added is not reachable through out yet, so it is freed
            // here; the chains already added go with out after the loop.
            if (ok && SEC_LIST_addElement(out, chain, SEC_LIST_POS_END) != 0) {
                freeCerts(chain);
                SEC_PKI_push_error(kFuncObjChains, kReasonListAdd);
                ok = false;
            }
            current = nullptr;
            // Entries without a certificate are passed over. The step to next->next still runs
            // after a match, so next already stands behind the chosen entry for the following
            // pass. With default D and entries A, one without certificate, and B, the chains come
            // out for D, A and B.
            for (; next != nullptr && current == nullptr; next = next->next) {
                auto* entry = static_cast<SEC_PKI_CERT_KEY_URL_S*>(next->data);
                current = entry != nullptr ? entry->pstExtndCert : nullptr;
            }
        }
        // Also reached when the trust-CA lock failed: the loop did not run then, and the empty
        // list is released.
        if (!ok) {
            SEC_PKI_freeCertChainList_int(out);
            return -1;
        }
    }
    *chains = out;
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
            "SEC_PKI_objGetAllLocalCertChain:Get all local certificate chain is successful");
    return 0;
}

}  // extern "C"
