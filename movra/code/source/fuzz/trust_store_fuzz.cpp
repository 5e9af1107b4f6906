// Loads arbitrary bytes (PEM text or DER, chosen by the first byte) as trusted and as cross CAs into a context,
// in one or two loads, and checks after every step that the trusted-CA tree and map agree: one node per entry,
// parent links that end at the root. Then lists, builds CA request lists and issuer chains, and removes every CA.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "sec_pki_store.h"
#include "tamsec_osal.h"

namespace {

void collect(const SEC_PKI_TREE_NODE_S* node, std::set<const SEC_PKI_TREE_NODE_S*>* nodes) {
    for (SEC_ListNode_S* at = node->pstChildList != nullptr ? node->pstChildList->first : nullptr; at != nullptr;
         at = at->next) {
        auto* child = static_cast<const SEC_PKI_TREE_NODE_S*>(at->data);
        if (child->pstParent != node || !nodes->insert(child).second) {
            std::abort();  // A node reached twice or with a wrong parent link.
        }
        collect(child, nodes);
    }
}

void checkStore(SEC_PKI_CA_STORE_S* store) {
    std::set<const SEC_PKI_TREE_NODE_S*> nodes;
    collect(store->pstRootNode, &nodes);
    if (nodes.size() != static_cast<size_t>(store->pstCAMap->count)) {
        std::abort();  // The tree and the map disagree.
    }
    for (SEC_ListNode_S* at = store->pstCAMap->first; at != nullptr; at = at->next) {
        if (nodes.count(static_cast<SEC_PKI_TREE_MAP_S*>(at->data)->pstNode) != 1) {
            std::abort();
        }
    }
}

void freeCerts(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* c) { X509_freeCert(static_cast<X509_CERT_S*>(c)); });
        tamsec_free(list);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) {
        return 0;
    }
    uint32_t type = (data[0] & 1) != 0 ? SEC_PKI_FILETYPE_PEM : SEC_PKI_FILETYPE_ASN1;
    bool twice = (data[0] & 2) != 0;
    const uint8_t* body = data + 1;
    auto length = static_cast<uint32_t>(size - 1);
    SEC_PKI_CTX_S* ctx = SEC_PKI_ctxNew();
    if (ctx == nullptr) {
        return 0;
    }
    uint32_t half = twice ? length / 2 : length;
    SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx, body, half, type, nullptr, 0, 1);
    checkStore(ctx->pstStore->pstCAStore);
    if (twice) {
        SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx, body + half, length - half, type, nullptr, 0, 1);
        checkStore(ctx->pstStore->pstCAStore);
    }
    SEC_PKI_ctxLoadTrustCrossCACertificateBuffer(ctx, body, length, type, nullptr, 0);
    SEC_List_S* all = nullptr;
    if (SEC_PKI_ctxGetAllTrustCA(ctx, &all) == 0) {
        for (SEC_ListNode_S* at = all->first; at != nullptr; at = at->next) {
            SEC_PKI_X509_CERT_EXTND_S* extnd = SEC_PKI_X509_createCertExtnd(static_cast<X509_CERT_S*>(at->data));
            int32_t error = 0;
            SEC_List_S* chain = SEC_PKI_GetChain_to_TopNode_Cert(ctx->pstStore->pstCAStore, extnd, 1, &error);
            freeCerts(chain);
            SEC_PKI_X509_freeCertExtended(extnd);
        }
        for (uint32_t request = SEC_PKI_CA_REQ_KEY_HASH; request <= SEC_PKI_CA_REQ_CERT; ++request) {
            SEC_List_S* list = nullptr;
            if (SEC_PKI_ctxGetCACertReq(ctx, request, &list) == 0) {
                if (request == SEC_PKI_CA_REQ_CERT) {
                    freeCerts(list);
                } else {
                    SEC_LIST_deleteAll(list, [](void* b) { SEC_PKI_freeDataBuf(static_cast<SEC_PKI_DATA_BUF_S*>(b)); });
                    tamsec_free(list);
                }
            }
        }
        for (SEC_ListNode_S* at = all->first; at != nullptr; at = at->next) {
            auto* cert = static_cast<X509_CERT_S*>(at->data);
            SEC_PKI_ctxRemoveTrustedCA(ctx, X509_getIssuerName(cert), X509_getSN(cert));
            checkStore(ctx->pstStore->pstCAStore);
        }
        freeCerts(all);
    }
    SEC_PKI_ctxFree(ctx);
    return 0;
}
