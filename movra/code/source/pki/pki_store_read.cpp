// The read side of the trusted-CA store: issuer nodes and chains of certificates and CRLs, CA request lists, and
// chains from the local certificates to a CA named by key hash or subject. Walks go node by node (no list cursor
// moves), and every climb up the parents is bounded by the number of CAs, so a parent cycle can never loop.
#include <cstring>
#include <new>
#include <vector>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_log.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_store.h"
#include "tamsec_osal.h"

namespace {

// Function codes given as the first argument to SEC_PKI_push_error, paired with a reason number;
// (66, 3022), for instance, means that no CA in the store carries the wanted issuer name. Changing
// a value changes what callers read back from the error ring. Some codes are shared: both climbs
// to the top node push 47, and caCertReq serves two entry points that push 60 or 61 only for bad
// arguments.
enum : uint32_t {
    kFuncCreateChain = 46,
    kFuncTopChain = 47,
    kFuncDupAdd = 48,
    kFuncHashChains = 49,
    kFuncReqHash = 51,
    kFuncReqName = 52,
    kFuncReqCert = 53,
    kFuncCtxCaReq = 60,
    kFuncObjCaReq = 61,
    kFuncCaReq = 62,
    kFuncIssuerNode = 66,
    kFuncFindHash = 67,
    kFuncNameChains = 69,
    kFuncObjByHash = 72,
    kFuncObjByName = 73,
    kFuncEeNone = 116,
    kFuncEeList = 117,
    kFuncDupAddCert = 118,
    kFuncNoLocal = 154,
};

// Length in bytes of a SHA-1 digest. The comparison in findHash, the copy made for key-hash
// requests and the length check at the by-hash entry point must all agree on it.
constexpr uint32_t kHashSize = 20;

// A local end entity and the tree node of the CA that issued it.
struct Pair {
    // Both pointers are borrowed from the stores, without a reference or a copy, so a pair is
    // usable only while the stores stay unchanged. Copies are made only when a chain is built.
    SEC_PKI_TREE_NODE_S* issuer;
    X509_CERT_S* endEntity;
};

void releaseCert(void* element) { X509_freeCert(static_cast<X509_CERT_S*>(element)); }

void releaseExtnd(void* element) { SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(element)); }

// Releases the elements first and then the list header, which SEC_LIST_new allocated separately.
// The release function must match what the list holds: releaseExtnd for references, releaseCert
// for copied certificates.
void freeList(SEC_List_S* list, SEC_LIST_FREE_FUNC release) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, release);
        tamsec_free(list);
    }
}

SEC_PKI_TREE_MAP_S* entryOf(SEC_ListNode_S* node) { return static_cast<SEC_PKI_TREE_MAP_S*>(node->data); }

// The node of the first CA of the run of name (adjacent map entries) that fits (0; -2 a memory failure), or
// null: (66, 3022) when no CA has the name, nothing pushed when none of the run fits; *error -1 on a memory failure.
template <typename Fits>
SEC_PKI_TREE_NODE_S* issuerInRun(SEC_PKI_CA_STORE_S* store, const SEC_NAME_S* name, int32_t* error, Fits fits) {
    bool failed = false;
    // Yields the start of the run only. Several CAs may share one subject name, for instance after
    // a key change, so the loop below has to try each neighbour with that name.
    SEC_ListNode_S* first = movra_pki::firstOfName(store->pstCAMap, name, &failed);
    if (failed) {
        *error = -1;
        return nullptr;
    }
    if (first == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_GetIssuerNode:No issuer found");
        SEC_PKI_push_error(kFuncIssuerNode, 3022);
        return nullptr;
    }
    for (SEC_ListNode_S* at = first; at != nullptr; at = at->next) {
        int32_t equal = movra_pki::compareNames(entryOf(at)->pstSubjectName, name);
        // The predicate runs only for entries whose name matches; past the end of the run fit
        // stays 0, and the name test below ends the loop before that 0 can count as a hit.
        int32_t fit = equal == 0 ? fits(entryOf(at)->pstNode->pstExtndCert) : 0;
        // Tested before the other results, because -2 is also non-zero and would otherwise pass
        // for "different name" or "does not fit", turning a memory failure into a plain "not
        // found".
        if (equal == -2 || fit == -2) {
            *error = -1;
            return nullptr;
        }
        if (equal != 0) {
            break;
        }
        if (fit == 0) {
            return entryOf(at)->pstNode;
        }
    }
    // Reached when the name exists but no CA of the run passes the predicate. *error stays as the
    // caller set it, which lets callers tell this case from a failure.
    return nullptr;
}

// The longest possible climb: one step per CA and one for the root.
int32_t climbLimit(const SEC_PKI_CA_STORE_S* store) { return store->pstCAMap->count + 1; }

// The chain from node x up to its top-level ancestor (mode 0 references, else copies); null with *error -1 on a
// failure, or null with *error unchanged when the climb does not end at the root.
SEC_List_S* createChain(const SEC_PKI_CA_STORE_S* store, SEC_PKI_TREE_NODE_S* x, int32_t copyMode, int32_t* error) {
    SEC_List_S* chain = SEC_LIST_new(sizeof(void*));
    if (chain == nullptr) {
        SEC_PKI_push_error(kFuncCreateChain, SEC_PKI_ERR_MALLOC_FAILS);
        *error = -1;
        return nullptr;
    }
    // The mode decides what the list owns, so the cleanup function is fixed once here and used on
    // each failure path below.
    SEC_LIST_FREE_FUNC release = copyMode == 0 ? releaseExtnd : releaseCert;
    int32_t steps = 0;
    for (SEC_PKI_TREE_NODE_S* at = x; at != nullptr && at->pstExtndCert != nullptr; at = at->pstParent) {
        // With 3 CAs the limit is 4 steps. A sound path visits at most 3 nodes that have
        // certificates, so a fifth step proves that the parents form a cycle.
        if (++steps > climbLimit(store)) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_create_chain:CA tree has a cycle");
            freeList(chain, release);
            return nullptr;
        }
        if (copyMode == 0) {
            if (SEC_LIST_addElement(chain, SEC_PKI_X509_refCertExtnd(at->pstExtndCert), SEC_LIST_POS_END) != 0) {
                // A failed add leaves the new reference outside the list, where freeList can't
                // reach it, so it is given back separately.
                SEC_PKI_X509_freeCertExtended(at->pstExtndCert);
                SEC_PKI_push_error(kFuncCreateChain, 3013);
                freeList(chain, release);
                *error = -1;
                return nullptr;
            }
        } else if (SEC_PKI_dup_add_cert(at->pstExtndCert->pstCert, &chain, SEC_PKI_LIST_TAIL) != 0) {
            // The list already exists here, so SEC_PKI_dup_add_cert leaves it in place when it
            // fails, and the copies gathered so far are released here. It has also pushed its own
            // error in the cases of a failed copy or add.
            freeList(chain, release);
            *error = -1;
            return nullptr;
        }
    }
    return chain;
}

// Copies of the certificates from start up to, not including, ancestor; an empty list when they are the same;
// null with *error unchanged when ancestor is not on start's path, or with *error -1 on a failure.
SEC_List_S* chainToNode(const SEC_PKI_CA_STORE_S* store, SEC_PKI_TREE_NODE_S* ancestor, SEC_PKI_TREE_NODE_S* start,
                        int32_t* error) {
    int32_t steps = 0;
    const SEC_PKI_TREE_NODE_S* at = start;
    // A dry run that allocates nothing: it only finds out whether ancestor lies on the path. The
    // test against ancestor comes before the certificate test, and running out of steps leaves at
    // on another node, which reads as "not on the path".
    while (at != nullptr && at != ancestor && at->pstExtndCert != nullptr && ++steps <= climbLimit(store)) {
        at = at->pstParent;
    }
    if (at != ancestor) {
        return nullptr;
    }
    SEC_List_S* chain = SEC_LIST_new(sizeof(void*));
    if (chain == nullptr) {
        SEC_PKI_push_error(kFuncCreateChain, SEC_PKI_ERR_MALLOC_FAILS);
        *error = -1;
        return nullptr;
    }
    for (SEC_PKI_TREE_NODE_S* node = start; node != ancestor; node = node->pstParent) {
        X509_CERT_S* copy = SEC_dupCertificate(node->pstExtndCert->pstCert);
        // Ownership of the copy passes to the list only when the add succeeds. Either failure
        // gives a non-zero reason, and the branch below then releases the copy along with the
        // partial list.
        uint32_t reason = copy == nullptr ? 4022 : (SEC_LIST_addElement(chain, copy, SEC_LIST_POS_END) != 0 ? 3013 : 0);
        if (reason != 0) {
            X509_freeCert(copy);
            SEC_PKI_push_error(kFuncDupAdd, reason);
            freeList(chain, releaseCert);
            *error = -1;
            return nullptr;
        }
    }
    return chain;
}

// The local certificates: the default entry's first, then the list's.
std::vector<SEC_PKI_X509_CERT_EXTND_S*> localEndEntities(SEC_PKI_LOCAL_STORE_S* local) {
    // The vector holds borrowed pointers in store order. Its growth can throw std::bad_alloc,
    // which the two SEC_PKI_GetChain_to_Node functions catch so that it doesn't leave the C
    // interface.
    std::vector<SEC_PKI_X509_CERT_EXTND_S*> all;
    if (local == nullptr) {
        return all;
    }
    if (local->stDfltCertKeyURL.pstExtndCert != nullptr) {
        all.push_back(local->stDfltCertKeyURL.pstExtndCert);
    }
    for (SEC_ListNode_S* at = local->pstCertKeyURLList != nullptr ? local->pstCertKeyURLList->first : nullptr;
         at != nullptr; at = at->next) {
        auto* entry = static_cast<SEC_PKI_CERT_KEY_URL_S*>(at->data);
        if (entry != nullptr && entry->pstExtndCert != nullptr) {
            all.push_back(entry->pstExtndCert);
        }
    }
    return all;
}

// Appends chain to *chains (created when null): true, or false with chain freed.
bool appendChain(SEC_List_S** chains, SEC_List_S* chain) {
    // The outer list is created only with the first chain, so callers can read a null *chains as
    // "no chain yet". The chain is consumed whatever the outcome, so a caller must not free it
    // after false; the outer list stays the caller's to free.
    if (*chains == nullptr) {
        *chains = SEC_LIST_new(sizeof(void*));
    }
    if (*chains == nullptr || SEC_LIST_addElement(*chains, chain, SEC_LIST_POS_END) != 0) {
        freeList(chain, releaseCert);
        return false;
    }
    return true;
}

// The end-entity issuer pairs; with name, end entities issued directly by name without an issuer in the store get
// one-certificate chains in *chains. *failed after an internal failure (*chains then freed).
std::vector<Pair> endEntityIssuers(SEC_PKI_CA_STORE_S* store, SEC_PKI_LOCAL_STORE_S* local, SEC_NAME_S* name,
                                   SEC_List_S** chains, bool* failed) {
    std::vector<Pair> pairs;
    std::vector<SEC_PKI_X509_CERT_EXTND_S*> endEntities = localEndEntities(local);
    if (endEntities.empty()) {
        // Does not end the function: the loop has nothing to do, and the empty result also pushes
        // (116, 3015) below.
        SEC_PKI_push_error(kFuncNoLocal, 3028);
    }
    for (SEC_PKI_X509_CERT_EXTND_S* endEntity : endEntities) {
        // Reset for each certificate because SEC_PKI_GetIssuerNode writes the value only on a
        // memory failure. A null issuer with error still 0 just means that the store has no
        // fitting CA.
        int32_t error = 0;
        SEC_PKI_TREE_NODE_S* issuer = SEC_PKI_GetIssuerNode(store, endEntity, &error);
        if (error == -1) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_create_end_entity_issuer_list:Getting issuer name failed");
            *failed = true;
            break;
        }
        if (issuer != nullptr) {
            pairs.push_back({issuer, endEntity->pstCert});
            continue;
        }
        if (name == nullptr) {
            continue;
        }
        // The store lacks this certificate's issuer, but the issuer may be the very CA asked for.
        // A chain leaves out the named CA itself, so the end entity alone is then a complete
        // chain.
        int32_t equal = movra_pki::compareNames(X509_getIssuerName(endEntity->pstCert), name);
        if (equal == -2) {
            *failed = true;
            break;
        }
        if (equal == 0) {
            SEC_List_S* chain = nullptr;
            if (SEC_PKI_dup_add_cert(endEntity->pstCert, &chain, SEC_PKI_LIST_TAIL) != 0) {
                SEC_PKI_push_error(kFuncEeList, SEC_PKI_ERR_MALLOC_FAILS);
                *failed = true;
                break;
            }
            if (!appendChain(chains, chain)) {
                SEC_PKI_push_error(kFuncEeList, 3014);
                *failed = true;
                break;
            }
        }
    }
    // Failure is all or nothing: chains finished for earlier end entities are dropped too, and
    // *chains is nulled so that the caller can't free them twice.
    if (*failed) {
        SEC_PKI_freeCertChainList_int(*chains);
        *chains = nullptr;
        pairs.clear();
        return pairs;
    }
    if (pairs.empty()) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_create_end_entity_issuer_list:No issuer of end entities is found");
        // No pairs is an error only when no one-certificate chain was made either. With such
        // chains present the by-name search returns them as its result.
        if (*chains == nullptr) {
            SEC_PKI_push_error(kFuncEeNone, 3015);
        }
    }
    return pairs;
}

// For map entry node: the chain of each remaining pair that reaches it, completed with the end entity at the head
// (and the entry's own certificate at the tail when withEntry); such pairs are dropped. False on a failure.
bool chainsThrough(SEC_PKI_CA_STORE_S* store, SEC_PKI_TREE_MAP_S* entry, bool withEntry, std::vector<Pair>& pairs,
                   SEC_List_S** chains, uint32_t code) {
    for (auto pair = pairs.begin(); pair != pairs.end();) {
        int32_t error = 0;
        // An empty list is a hit, not a miss: it means that the entry's CA issued the end entity
        // directly. Only null says that this pair's path does not pass through the entry.
        SEC_List_S* chain = chainToNode(store, entry->pstNode, pair->issuer, &error);
        if (error == -1) {
            SEC_PKI_push_error(code, SEC_PKI_ERR_MALLOC_FAILS);
            return false;
        }
        if (chain == nullptr) {
            ++pair;
            continue;
        }
        if (SEC_PKI_dup_add_cert(pair->endEntity, &chain, SEC_PKI_LIST_HEAD) != 0 ||
            (withEntry && SEC_PKI_dup_add_cert(entry->pstNode->pstExtndCert->pstCert, &chain, SEC_PKI_LIST_TAIL) != 0)) {
            freeList(chain, releaseCert);
            SEC_PKI_push_error(code, SEC_PKI_ERR_MALLOC_FAILS);
            return false;
        }
        // appendChain has already freed the chain when it fails, so only the error is left to
        // push. The chains collected earlier stay in *chains for the caller to release.
        if (!appendChain(chains, chain)) {
            SEC_PKI_push_error(code, code == kFuncHashChains ? 3013 : 3014);
            return false;
        }
        // Dropping the pair keeps each end entity to one chain per search, through the first
        // matching map entry that it reaches. erase returns the following pair, so the iterator is
        // not advanced again.
        pair = pairs.erase(pair);
    }
    return true;
}

// The next map node from start on whose key hash is hash; null when none.
SEC_ListNode_S* findHash(SEC_ListNode_S* start, const uint8_t* hash) {
    // Starts at the given node, so a caller continues a search by passing match->next; passing
    // match itself would find the same entry again. Needs 20 readable bytes at hash.
    for (SEC_ListNode_S* at = start; at != nullptr; at = at->next) {
        if (std::memcmp(entryOf(at)->aucPubKeyHash, hash, kHashSize) == 0) {
            return at;
        }
    }
    return nullptr;
}

// Copies the bytes, so the buffer stays valid after its source is freed or changed. On failure it
// pushes nothing and returns null; the callers choose the error code.
SEC_PKI_DATA_BUF_S* newDataBuf(const uint8_t* data, uint32_t length) {
    SEC_PKI_DATA_BUF_S* buffer = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&buffer), sizeof(SEC_PKI_DATA_BUF_S)) != 0) {
        return nullptr;
    }
    if (tamsec_malloc(reinterpret_cast<void**>(&buffer->pucData), length) != 0) {
        tamsec_free(buffer);
        return nullptr;
    }
    std::memcpy(buffer->pucData, data, length);
    buffer->uiDataLen = length;
    return buffer;
}

void releaseDataBuf(void* element) { SEC_PKI_freeDataBuf_int(static_cast<SEC_PKI_DATA_BUF_S*>(element)); }

void releaseName(void* element) { X509_freeName(static_cast<SEC_NAME_S*>(element)); }

// Has to stay in step with the kinds of element that SEC_PKI_GetCA_Info_ByID creates: data buffers
// for key hashes, names for subjects, certificates for other types. A mismatch would free an
// object with the wrong function.
SEC_LIST_FREE_FUNC releaseOfType(uint32_t type) {
    return type == SEC_PKI_CA_REQ_KEY_HASH ? releaseDataBuf : (type == SEC_PKI_CA_REQ_SUBJECT_NAME ? releaseName : releaseCert);
}

// Type 2 names as DER buffers, in order (the name list is freed); null after pushing (62, reason).
SEC_List_S* encodeNames(SEC_List_S* names) {
    SEC_List_S* buffers = SEC_LIST_new(sizeof(void*));
    uint32_t reason = buffers == nullptr ? 3011 : 0;
    // A non-zero reason stops the loop before its next step, so one exit below handles all
    // failures, including a buffers list that could not be created.
    for (SEC_ListNode_S* at = names->first; at != nullptr && reason == 0; at = at->next) {
        uint32_t length = 0;
        uint8_t* der = X509_encodeName(static_cast<SEC_NAME_S*>(at->data), &length);
        if (der == nullptr) {
            reason = 3020;
            break;
        }
        SEC_PKI_DATA_BUF_S* buffer = newDataBuf(der, length);
        // newDataBuf made its own copy, so the encoder's output is freed here whether or not that
        // copy succeeded.
        tamsec_free(der);
        if (buffer == nullptr) {
            reason = SEC_PKI_ERR_MALLOC_FAILS;
        } else if (SEC_LIST_addElement(buffers, buffer, SEC_LIST_POS_END) != 0) {
            SEC_PKI_freeDataBuf_int(buffer);
            reason = 3019;
        }
    }
    // The names are consumed on success and on failure alike, which is why caCertReq can overwrite
    // its only pointer to them with the return value.
    freeList(names, releaseName);
    if (reason != 0) {
        freeList(buffers, releaseDataBuf);
        SEC_PKI_push_error(kFuncCaReq, reason);
        return nullptr;
    }
    return buffers;
}

int32_t caCertReq(SEC_PKI_CTX_S* ctx, uint32_t type, SEC_List_S** list) {
    SEC_List_S* result = nullptr;
    {
        // The lock lives for the inner block only. The list holds copies of store data, so it
        // stays usable after the lock is released and until the caller frees it.
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_WRITE);
        if (!lock.ok()) {
            return -1;
        }
        result = SEC_PKI_GetCA_Info_ByID(ctx->pstStore->pstCAStore, type);
        // Only subject names need a second pass, turning them into DER buffers. A caller therefore
        // gets data buffers for both key hashes and subject names, and certificates for the third
        // type, and must free the list accordingly.
        if (result != nullptr && type == SEC_PKI_CA_REQ_SUBJECT_NAME) {
            result = encodeNames(result);
        }
    }
    if (result == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxObjGetCACertReq:Unable to generate CA certificate request");
        return -1;
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
            "SEC_PKI_ctxObjGetCACertReq:Generate CA certificate request using context pointer is successful");
    *list = result;
    return 0;
}

// The object entry points' shared part: the chains under the local-store lock (write) and the trust-CA lock (read).
int32_t objChains(SEC_PKI_OBJ_S* obj, const uint8_t* hash, SEC_NAME_S* name, SEC_List_S** chains, uint32_t code) {
    SEC_PKI_CTX_S* ctx = obj->pstCtx;
    SEC_List_S* result = nullptr;
    {
        // The local store is locked before the trusted CAs, and the destructors release in reverse
        // order. Code that takes both locks must keep this order, or two threads could each wait
        // for the other.
        movra_pki::CtxLock local(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_WRITE);
        if (!local.ok()) {
            return -1;
        }
        movra_pki::CtxLock trust(ctx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_READ);
        if (!trust.ok()) {
            return -1;
        }
        SEC_PKI_CA_STORE_S* store = ctx->pstStore->pstCAStore;
        // A non-null hash selects the search by hash; otherwise name must be set. Both searches
        // return copied certificates, so the result outlives the two locks.
        result = hash != nullptr ? SEC_PKI_GetChain_to_Node_Hash(store, obj->pstLocalStore, hash, CID_SHA1)
                                 : SEC_PKI_GetChain_to_Node_Name(store, obj->pstLocalStore, name);
    }
    // The searches push their own detailed reasons first; 3026 under the entry point's code then
    // goes on top as the summary. *chains is not written on this path.
    if (result == nullptr || result->count == 0) {
        SEC_PKI_freeCertChainList_int(result);
        SEC_PKI_push_error(code, 3026);
        return -1;
    }
    *chains = result;
    return 0;
}

}  // namespace

extern "C" {

void SEC_PKI_freeDataBuf_int(SEC_PKI_DATA_BUF_S* buffer) {
    tamsec_free(buffer->pucData);
    tamsec_free(buffer);
}

// Frees a list of lists whose inner elements are copied certificates. It leaves the error ring
// alone, so failure paths can call it without losing the reasons they have pushed.
void SEC_PKI_freeCertChainList_int(SEC_List_S* chains) {
    if (chains == nullptr) {
        return;
    }
    SEC_LIST_deleteAll(chains, [](void* chain) { freeList(static_cast<SEC_List_S*>(chain), releaseCert); });
    tamsec_free(chains);
}

// The entry point for callers: unlike the internal variant it clears earlier errors first, so read
// any pending error before calling it. A null list is logged and otherwise ignored.
void SEC_PKI_freeCertChainList(SEC_List_S* chains) {
    SEC_PKI_clear_error();
    if (chains == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_freeCertChainList:Invalid argument");
        return;
    }
    SEC_PKI_freeCertChainList_int(chains);
}

// Adds a copy, so the caller keeps cert. A null *list is created on demand, and bad arguments
// return -1 without pushing an error.
int32_t SEC_PKI_dup_add_cert(X509_CERT_S* cert, SEC_List_S** list, int32_t position) {
    if (cert == nullptr || list == nullptr ||
        (position != SEC_PKI_LIST_HEAD && position != SEC_PKI_LIST_TAIL)) {
        return -1;
    }
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        SEC_PKI_push_error(kFuncDupAddCert, 4022);
        return -1;
    }
    // Remembers who made the list. After a failed add only a list created here is freed and
    // nulled; one passed in keeps its contents and remains the caller's to release.
    bool created = *list == nullptr;
    if (created) {
        *list = SEC_LIST_new(sizeof(void*));
    }
    if (*list == nullptr ||
        SEC_LIST_addElement(*list, copy, static_cast<SEC_LIST_POS>(position)) != 0) {
        X509_freeCert(copy);
        if (created) {
            freeList(*list, releaseCert);
            *list = nullptr;
        }
        SEC_PKI_push_error(kFuncDupAddCert, 3013);
        return -1;
    }
    return 0;
}

// Returns a node that belongs to the store, not a copy. *error is written only on a memory
// failure, as -1, so callers have to set it to 0 beforehand and test it as well as the result.
SEC_PKI_TREE_NODE_S* SEC_PKI_GetIssuerNode(SEC_PKI_CA_STORE_S* store, SEC_PKI_X509_CERT_EXTND_S* extnd,
                                           int32_t* error) {
    if (store == nullptr || extnd == nullptr || extnd->pstCert == nullptr || error == nullptr) {
        return nullptr;
    }
    return issuerInRun(store, X509_getIssuerName(extnd->pstCert), error, [extnd](SEC_PKI_X509_CERT_EXTND_S* ca) {
        return SEC_PKI_X509_checkIssued(extnd, ca);
    });
}

// The chain begins with the issuer; the certificate passed in is not part of it. copyMode 0 yields
// references to extended certificates and other values yield plain copies, so the two results need
// different release functions.
SEC_List_S* SEC_PKI_GetChain_to_TopNode_Cert(SEC_PKI_CA_STORE_S* store, SEC_PKI_X509_CERT_EXTND_S* extnd,
                                             int32_t copyMode, int32_t* error) {
    if (store == nullptr || extnd == nullptr || error == nullptr) {
        return nullptr;
    }
    SEC_PKI_TREE_NODE_S* issuer = SEC_PKI_GetIssuerNode(store, extnd, error);
    if (*error == -1) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_GetChain_to_TopNode_Cert:Internal Malloc Failure");
        return nullptr;
    }
    SEC_List_S* chain = issuer != nullptr ? createChain(store, issuer, copyMode, error) : nullptr;
    // Covers both a missing issuer and a climb stopped by a cycle. With *error at -1 the failure
    // was dealt with deeper down, and 3015 would hide it behind a false "no chain".
    if (chain == nullptr && *error != -1) {
        SEC_PKI_push_error(kFuncTopChain, 3015);
    }
    return chain;
}

SEC_List_S* SEC_PKI_GetChain_to_TopNode_Cert_FromCrl(SEC_PKI_CA_STORE_S* store, X509_CRL_S* crl, int32_t copyMode,
                                                     int32_t* error) {
    if (store == nullptr || crl == nullptr || error == nullptr) {
        return nullptr;
    }
    // The cache may be absent, in which case the key identifier is null and is passed on as such
    // to the check.
    X509_AKID_S* akid = crl->pstCrlCache != nullptr ? crl->pstCrlCache->pstAkid : nullptr;
    SEC_PKI_TREE_NODE_S* node = issuerInRun(store, X509CRL_getIssuer(crl), error, [akid](SEC_PKI_X509_CERT_EXTND_S* ca) {
        // Each non-zero result becomes -1, so a CA whose key identifier does not match is skipped
        // and the next one of the same name is tried. A raw -2 would make issuerInRun stop and
        // report a memory failure.
        return SEC_PKI_X509_check_akid(ca->pstCert, ca->pstSkid, akid, 1) == 0 ? 0 : -1;
    });
    if (*error == -1) {
        return nullptr;
    }
    SEC_List_S* chain = node != nullptr ? createChain(store, node, copyMode, error) : nullptr;
    if (chain == nullptr && *error != -1) {
        SEC_PKI_push_error(kFuncTopChain, 3015);
    }
    return chain;
}

// The result is borrowed from the store. A null *cursor beside a non-null result means the default
// entry was returned; otherwise *cursor is the list node it came from. With a null local the
// cursor is not touched.
SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_get_first_endentity(SEC_PKI_LOCAL_STORE_S* local, SEC_ListNode_S** cursor) {
    if (local == nullptr) {
        return nullptr;
    }
    if (cursor != nullptr) {
        *cursor = nullptr;
    }
    if (local->stDfltCertKeyURL.pstExtndCert != nullptr) {
        return local->stDfltCertKeyURL.pstExtndCert;
    }
    SEC_ListNode_S* first = local->pstCertKeyURLList != nullptr ? local->pstCertKeyURLList->first : nullptr;
    if (first == nullptr || first->data == nullptr) {
        return nullptr;
    }
    if (cursor != nullptr) {
        *cursor = first;
    }
    return static_cast<SEC_PKI_CERT_KEY_URL_S*>(first->data)->pstExtndCert;
}

SEC_List_S* SEC_PKI_GetChain_to_Node_Hash(SEC_PKI_CA_STORE_S* store, SEC_PKI_LOCAL_STORE_S* local, const uint8_t* hash,
                                          uint32_t hashAlgorithm) {
    if (store == nullptr || hash == nullptr || hashAlgorithm != CID_SHA1) {
        return nullptr;
    }
    try {
        SEC_ListNode_S* match = findHash(store->pstCAMap->first, hash);
        if (match == nullptr) {
            SEC_PKI_push_error(kFuncFindHash, 3018);
            return nullptr;
        }
        // No name is passed to endEntityIssuers, so it makes no one-certificate chains here, and a
        // search without pairs has nothing to return.
        SEC_List_S* chains = nullptr;
        bool failed = false;
        std::vector<Pair> pairs = endEntityIssuers(store, local, nullptr, &chains, &failed);
        if (failed || pairs.empty()) {
            SEC_PKI_freeCertChainList_int(chains);
            return nullptr;
        }
        // Several map entries can carry the same key hash, such as certificates renewed with the
        // same key. Pairs that miss one entry are tried against the next, and the matching CA
        // itself is left out of the chains.
        while (match != nullptr) {
            if (!chainsThrough(store, entryOf(match), false, pairs, &chains, kFuncHashChains)) {
                SEC_PKI_freeCertChainList_int(chains);
                return nullptr;
            }
            match = findHash(match->next, hash);
            if (match == nullptr) {
                SEC_PKI_push_error(kFuncFindHash, 3018);
            }
        }
        if (chains == nullptr || chains->count == 0) {
            SEC_PKI_freeCertChainList_int(chains);
            SEC_PKI_push_error(kFuncHashChains, 3015);
            return nullptr;
        }
        return chains;
    } catch (const std::bad_alloc&) {
        SEC_PKI_push_error(kFuncHashChains, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
}

SEC_List_S* SEC_PKI_GetChain_to_Node_Name(SEC_PKI_CA_STORE_S* store, SEC_PKI_LOCAL_STORE_S* local, SEC_NAME_S* name) {
    if (store == nullptr || name == nullptr) {
        return nullptr;
    }
    // Declared outside the try block so that the handler can free chains already collected when a
    // vector throws.
    SEC_List_S* chains = nullptr;
    try {
        bool failed = false;
        std::vector<Pair> pairs = endEntityIssuers(store, local, name, &chains, &failed);
        if (failed) {
            return nullptr;
        }
        if (pairs.empty()) {
            return chains;
        }
        // Stops as soon as each pair has its chain. Pairs that reach no matching entry simply give
        // no chain; that is an error only if the whole result stays empty.
        for (SEC_ListNode_S* at = store->pstCAMap->first; at != nullptr && !pairs.empty(); at = at->next) {
            SEC_PKI_TREE_MAP_S* entry = entryOf(at);
            int32_t bySubject = movra_pki::compareNames(name, entry->pstSubjectName);
            // The issuer is compared only when the subject result is 1. The placeholder 1 in the
            // other cases is neither a match nor a failure, so a subject match or a -2 decides
            // alone.
            int32_t byIssuer = bySubject == 1
                                   ? movra_pki::compareNames(name, X509_getIssuerName(entry->pstNode->pstExtndCert->pstCert))
                                   : 1;
            if (bySubject == -2 || byIssuer == -2) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_find_subname_in_map:Compare Name Failed");
                SEC_PKI_freeCertChainList_int(chains);
                return nullptr;
            }
            if ((bySubject == 0 || byIssuer == 0) &&
                !chainsThrough(store, entry, bySubject != 0, pairs, &chains, kFuncNameChains)) {
                SEC_PKI_freeCertChainList_int(chains);
                return nullptr;
            }
        }
    } catch (const std::bad_alloc&) {
        SEC_PKI_freeCertChainList_int(chains);
        SEC_PKI_push_error(kFuncNameChains, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    if (chains == nullptr || chains->count == 0) {
        SEC_PKI_freeCertChainList_int(chains);
        SEC_PKI_push_error(kFuncNameChains, 3015);
        return nullptr;
    }
    return chains;
}

// Returns a list of new copies that the caller owns. Types other than key hash and subject name
// fall through to certificates, so range checks are up to the entry points.
SEC_List_S* SEC_PKI_GetCA_Info_ByID(SEC_PKI_CA_STORE_S* store, uint32_t type) {
    uint32_t code = type == SEC_PKI_CA_REQ_KEY_HASH ? kFuncReqHash
                                                     : (type == SEC_PKI_CA_REQ_SUBJECT_NAME ? kFuncReqName : kFuncReqCert);
    if (store == nullptr) {
        return nullptr;
    }
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    if (list == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    SEC_LIST_FREE_FUNC release = releaseOfType(type);
    for (SEC_ListNode_S* at = store->pstCAMap->first; at != nullptr; at = at->next) {
        SEC_PKI_TREE_MAP_S* entry = entryOf(at);
        // Only CAs flagged for requests are listed. If none is flagged the result is null with
        // 3021, not an empty list.
        if (entry->iCAReqFlag == 0) {
            continue;
        }
        void* element = nullptr;
        uint32_t reason = SEC_PKI_ERR_MALLOC_FAILS;
        if (type == SEC_PKI_CA_REQ_KEY_HASH) {
            element = newDataBuf(entry->aucPubKeyHash, kHashSize);
        } else if (type == SEC_PKI_CA_REQ_SUBJECT_NAME) {
            element = SEC_dupName(entry->pstSubjectName);
        } else {
            element = SEC_dupCertificate(entry->pstNode->pstExtndCert->pstCert);
            reason = 4022;
        }
        if (element == nullptr) {
            SEC_PKI_push_error(code, reason);
            freeList(list, release);
            return nullptr;
        }
        if (SEC_LIST_addElement(list, element, SEC_LIST_POS_END) != 0) {
            // The element is not in the list yet, so it is released separately before the list and
            // its earlier elements.
            release(element);
            SEC_PKI_push_error(code, 3019);
            freeList(list, release);
            return nullptr;
        }
    }
    if (list->count == 0) {
        freeList(list, release);
        SEC_PKI_push_error(code, 3021);
        return nullptr;
    }
    return list;
}

int32_t SEC_PKI_ctxGetCACertReq(SEC_PKI_CTX_S* ctx, uint32_t type, SEC_List_S** list) {
    // Clearing comes before the argument checks, so that the errors found after the call, 3-digit
    // codes and reasons alike, belong to this call alone.
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || list == nullptr || type < SEC_PKI_CA_REQ_KEY_HASH || type > SEC_PKI_CA_REQ_CERT) {
        SEC_PKI_push_error(kFuncCtxCaReq, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return caCertReq(ctx, type, list);
}

// Works on the context behind the object; the object's own local certificates play no part in a CA
// request.
int32_t SEC_PKI_objGetCtxCACertReq(SEC_PKI_OBJ_S* obj, uint32_t type, SEC_List_S** list) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstCtx == nullptr || list == nullptr || type < SEC_PKI_CA_REQ_KEY_HASH ||
        type > SEC_PKI_CA_REQ_CERT) {
        SEC_PKI_push_error(kFuncObjCaReq, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return caCertReq(obj->pstCtx, type, list);
}

int32_t SEC_PKI_objGetAllCertChainByCAPubKeyHash(SEC_PKI_OBJ_S* obj, uint32_t hashAlgorithm, const uint8_t* hash,
                                                 uint32_t hashLength, SEC_List_S** chains) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    // The length must be exactly 20, because findHash compares that many bytes without being told
    // the length of the caller's buffer.
    if (obj == nullptr || obj->pstCtx == nullptr || hash == nullptr || chains == nullptr ||
        hashAlgorithm != CID_SHA1 || hashLength != kHashSize) {
        SEC_PKI_push_error(kFuncObjByHash, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return objChains(obj, hash, nullptr, chains, kFuncObjByHash);
}

int32_t SEC_PKI_objGetAllCertChainByCASubName(SEC_PKI_OBJ_S* obj, const uint8_t* name, uint32_t nameLength,
                                              SEC_List_S** chains) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstCtx == nullptr || name == nullptr || nameLength == 0 || chains == nullptr) {
        SEC_PKI_push_error(kFuncObjByName, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint32_t used = 0;
    SEC_NAME_S* decoded = X509_decodeName(name, nameLength, &used);
    // A decode that consumed no input counts as a failure even if it returned a name, and that
    // name is freed here.
    if (decoded == nullptr || used == 0) {
        X509_freeName(decoded);
        SEC_PKI_push_error(kFuncObjByName, 3024);
        return -1;
    }
    int32_t result = objChains(obj, nullptr, decoded, chains, kFuncObjByName);
    // The search only borrows the decoded name, so it is freed on success and failure alike. The
    // chains hold copies of certificates and do not depend on it.
    X509_freeName(decoded);
    return result;
}

}  // extern "C"
