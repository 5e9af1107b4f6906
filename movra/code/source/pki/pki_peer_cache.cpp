// The context's cache of validated peer certificates: least recently validated first, most recent at the tail,
// at most the capacity after every add and resize, unique by SHA-1 fingerprint.
#include <cstring>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_pki_store.h"
#include "tamsec_osal.h"

namespace {

enum : uint32_t {
    kFuncAdd = 123,
    kFuncByHash = 124,
    kFuncGetSize = 125,
    kFuncResize = 126,
    kFuncCtxList = 134,
    kFuncObjList = 135,
    kFuncCopyList = 136,
};

void releaseCert(void* element) { X509_freeCert(static_cast<X509_CERT_S*>(element)); }

// Drops head entries until at most capacity remain.
void trimTo(SEC_List_S* cache, int32_t capacity) {
    while (cache != nullptr && cache->count > capacity && cache->first != nullptr) {
        SEC_LIST_deleteNode(cache, cache->first, SEC_PKI_free_peer_cert);
    }
}

// Copies of the cached certificates, oldest first; null after pushing (136, reason).
SEC_List_S* certListFromPeerList(SEC_List_S* cache) {
    if (cache == nullptr || cache->count == 0) {
        SEC_PKI_push_error(kFuncCopyList, 3037);
        return nullptr;
    }
    SEC_List_S* copies = SEC_LIST_new(sizeof(void*));
    if (copies == nullptr) {
        SEC_PKI_push_error(kFuncCopyList, 3011);
        return nullptr;
    }
    for (SEC_ListNode_S* at = cache->first; at != nullptr; at = at->next) {
        X509_CERT_S* copy = SEC_dupCertificate(static_cast<SEC_PKI_PEER_CERT_S*>(at->data)->pstCert);
        uint32_t reason = copy == nullptr ? 4022 : (SEC_LIST_addElement(copies, copy, SEC_LIST_POS_END) != 0 ? 3013 : 0);
        if (reason != 0) {
            X509_freeCert(copy);
            SEC_LIST_deleteAll(copies, releaseCert);
            tamsec_free(copies);
            SEC_PKI_push_error(kFuncCopyList, reason);
            return nullptr;
        }
    }
    return copies;
}

int32_t listPeers(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates, uint32_t code) {
    SEC_List_S* copies = nullptr;
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PEER_CACHE, SEC_PKI_LOCK_READ);
        if (!lock.ok()) {
            return -1;
        }
        if (ctx->pstPeerCache == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxGetAllPeerCerts : Peer Cert Cache is empty");
            SEC_PKI_push_error(code, 3037);
            return -1;
        }
        copies = certListFromPeerList(ctx->pstPeerCache);
    }
    if (copies == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxGetAllPeerCerts : failed to retrieve the peer cert list");
        return -1;
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_ctxGetAllPeerCerts : successfully retrieved the peer cert list");
    *certificates = copies;
    return 0;
}

}  // namespace

extern "C" {

void SEC_PKI_free_peer_cert(void* element) {
    auto* entry = static_cast<SEC_PKI_PEER_CERT_S*>(element);
    if (entry == nullptr) {
        return;
    }
    X509_freeCert(entry->pstCert);
    tamsec_free(entry->pucHash);
    tamsec_free(entry);
}

int32_t SEC_PKI_add_peer_cert(SEC_List_S** cache, X509_CERT_S* cert, int32_t capacity) {
    if (cache == nullptr || cert == nullptr) {
        return -1;
    }
    if (*cache == nullptr) {
        *cache = SEC_LIST_new(sizeof(void*));
        if (*cache == nullptr) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_add_peer_cert:Malloc fails");
            SEC_PKI_push_error(kFuncAdd, SEC_PKI_ERR_MALLOC_FAILS);
            return -1;
        }
    }
    uint32_t hashLength = 0;
    uint8_t* hash = X509_genCertFingerPrint(cert, CID_SHA1, &hashLength);
    if (hash == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_add_peer_cert:CRYPT_digest failed");
        SEC_PKI_push_error(kFuncAdd, 4017);
        return -1;
    }
    SEC_PKI_PEER_CERT_S* entry = nullptr;
    for (SEC_ListNode_S* at = (*cache)->first; at != nullptr; at = at->next) {
        auto* cached = static_cast<SEC_PKI_PEER_CERT_S*>(at->data);
        if (cached->uiHashLen == hashLength && std::memcmp(cached->pucHash, hash, hashLength) == 0) {
            tamsec_free(hash);
            hash = nullptr;
            if (at == (*cache)->last) {
                SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_add_peer_cert:Peer cert is already loaded");
                return 0;
            }
            entry = cached;
            SEC_ListNode_S* node = at;
            SEC_LIST_detachNode(*cache, &node);
            break;
        }
    }
    if (entry == nullptr) {
        if (tamsec_initialized_malloc(reinterpret_cast<void**>(&entry), sizeof(SEC_PKI_PEER_CERT_S)) != 0) {
            tamsec_free(hash);
            SEC_PKI_push_error(kFuncAdd, SEC_PKI_ERR_MALLOC_FAILS);
            return -1;
        }
        entry->pucHash = hash;
        entry->uiHashLen = hashLength;
        entry->pstCert = SEC_dupCertificate(cert);
        if (entry->pstCert == nullptr) {
            SEC_PKI_free_peer_cert(entry);
            SEC_PKI_push_error(kFuncAdd, SEC_PKI_ERR_MALLOC_FAILS);
            return -1;
        }
    }
    if (SEC_LIST_addElement(*cache, entry, SEC_LIST_POS_END) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_add_peer_cert:Adding peer certificate to list failed");
        SEC_PKI_push_error(kFuncAdd, 3013);
        SEC_PKI_free_peer_cert(entry);
        return -1;
    }
    if ((*cache)->count > capacity && (*cache)->first != nullptr) {
        SEC_LIST_deleteNode(*cache, (*cache)->first, SEC_PKI_free_peer_cert);
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_add_peer_cert:Peer cert is loaded successfully");
    return 0;
}

int32_t SEC_PKI_objGetCtxPeerCertByHash(SEC_PKI_OBJ_S* obj, uint32_t hashAlgorithm, const uint8_t* hash,
                                        uint32_t hashLength, X509_CERT_S** cert) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (hashAlgorithm != CID_SHA1 || hashLength == 0 || obj == nullptr || obj->pstCtx == nullptr || hash == nullptr ||
        cert == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_objGetCtxPeerCertByHash:Invalid Argument");
        SEC_PKI_push_error(kFuncByHash, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    SEC_PKI_CTX_S* ctx = obj->pstCtx;
    uint32_t reason = 3035;
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PEER_CACHE, SEC_PKI_LOCK_READ);
        if (!lock.ok()) {
            return -1;
        }
        for (SEC_ListNode_S* at = ctx->pstPeerCache != nullptr ? ctx->pstPeerCache->last : nullptr; at != nullptr;
             at = at->prev) {
            auto* cached = static_cast<SEC_PKI_PEER_CERT_S*>(at->data);
            if (cached->uiHashLen == hashLength && std::memcmp(cached->pucHash, hash, hashLength) == 0) {
                *cert = SEC_dupCertificate(cached->pstCert);
                reason = *cert == nullptr ? 4022 : 0;
                break;
            }
        }
    }
    if (reason == 3035) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_objGetCtxPeerCertByHash:No matching hash found in cache");
    }
    if (reason != 0) {
        SEC_PKI_push_error(kFuncByHash, reason);
        return -1;
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_objGetCtxPeerCertByHash:Getting the peer cert is successful");
    return 0;
}

int32_t SEC_PKI_ctxGetPeerCacheSize(SEC_PKI_CTX_S* ctx, int32_t* size) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || size == nullptr) {
        SEC_PKI_push_error(kFuncGetSize, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PEER_CACHE, SEC_PKI_LOCK_READ);
    if (!lock.ok()) {
        return -1;
    }
    *size = ctx->iPeerCacheSize;
    return 0;
}

int32_t SEC_PKI_ctxResizePeerCache(SEC_PKI_CTX_S* ctx, int32_t size) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || size < 0) {
        SEC_PKI_push_error(kFuncResize, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_PEER_CACHE, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    ctx->iPeerCacheSize = size;
    trimTo(ctx->pstPeerCache, size);
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_ctxResizePeerCache:Resizing the peer cache is successful");
    return 0;
}

int32_t SEC_PKI_ctxGetAllPeerCerts(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || certificates == nullptr) {
        SEC_PKI_push_error(kFuncCtxList, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return listPeers(ctx, certificates, kFuncCtxList);
}

int32_t SEC_PKI_objGetAllCtxPeerCerts(SEC_PKI_OBJ_S* obj, SEC_List_S** certificates) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstCtx == nullptr || certificates == nullptr) {
        SEC_PKI_push_error(kFuncObjList, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return listPeers(obj->pstCtx, certificates, kFuncObjList);
}

}  // extern "C"
