// The trust store: trusted CAs as a tree and a map, and the cross-CA list, with their loaders, removal and
// listing. The tree is changed only after every allocation an add needs has succeeded, so a failed add leaves
// the tree and the map as they were.
#include <cstring>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_hash.h"
#include "sec_log.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_store.h"
#include "sec_pubkey_info.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// Decodes certificate buffers and files, keeps the acceptable CAs in a context's store, and lists
// them or removes them by issuer and serial. The context-level entry points clear the error ring,
// check their arguments and work under the trust-CA or the cross-CA lock. A load runs through
// SEC_PKI_loadToTrustStore, which passes a checked certificate to addCrossCa or
// SEC_PKI_store_add_ca_certificate. Tree nodes and the cross list hold references to certificates,
// while map entries only borrow their node and subject name, so entry and node have to come and go
// together. The codes here tell SEC_PKI_push_error which operation reports.
enum : uint32_t {
    kFuncCrossAdd = 26,
    kFuncStoreCreate = 27,
    kFuncMapEntry = 28,
    kFuncTreeNode = 29,
    kFuncFormTree = 30,
    kFuncMapInsert = 31,
    kFuncParentInsert = 32,
    kFuncLoadCA = 42,
    kFuncLoadStore = 43,
    kFuncLoadCross = 75,
    kFuncRemoveCA = 95,
    kFuncRemoveCross = 104,
    kFuncListCA = 108,
    kFuncListCross = 109,
};

// Length of a SHA-1 digest in bytes. publicKeyHash offers it as the output size and insists on
// getting it back, and alreadyStored compares this many bytes of two certificate fingerprints.
constexpr uint32_t kHashSize = 20;
constexpr uint32_t kMaxPassword = 255;

void releaseExtnd(void* element) { SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(element)); }

void releaseCrl(void* element) { X509CRL_free(static_cast<X509_CRL_S*>(element)); }

// Releases the elements first and then the list record, since SEC_LIST_deleteAll is given only the
// contents to clear. A null list is accepted, which lets half-built stores and nodes without
// children go through the same path.
void freeListRecord(SEC_List_S* list, SEC_LIST_FREE_FUNC release) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, release);
        tamsec_free(list);
    }
}

// The result is borrowed from the tree node and must not be freed by the caller. The root node has
// no certificate, but no map entry is ever made for it, so the chain of pointers holds for entries
// of the map.
X509_CERT_S* certOf(const SEC_PKI_TREE_MAP_S* entry) { return entry->pstNode->pstExtndCert->pstCert; }

// Frees a subtree: children first, then the node's child list, its certificate reference and the node.
void freeCaTree(SEC_PKI_TREE_NODE_S* node) {
    if (node == nullptr) {
        return;
    }
    if (node->pstChildList != nullptr) {
        // The recursion frees the tree node behind child->data, not the list node itself, so
        // child->next can still be read afterwards.
        for (SEC_ListNode_S* child = node->pstChildList->first; child != nullptr; child = child->next) {
            freeCaTree(static_cast<SEC_PKI_TREE_NODE_S*>(child->data));
        }
        // The data pointers in this list are dangling by now, so the release function has to be
        // the one that does nothing.
        freeListRecord(node->pstChildList, SEC_PKI_Dummy_List_Free);
    }
    SEC_PKI_X509_freeCertExtended(node->pstExtndCert);
    tamsec_free(node);
}

// Frees a node never linked into the tree: its child list without the children, then its reference.
void freeTmpTree(SEC_PKI_TREE_NODE_S* node) {
    if (node == nullptr) {
        return;
    }
    // Adoptees in this list still hang below the root with their old pstParent, because an add
    // moves them only in its last step. Freeing them here, as freeCaTree does, would tear stored
    // CAs out of the tree.
    freeListRecord(node->pstChildList, SEC_PKI_Dummy_List_Free);
    SEC_PKI_X509_freeCertExtended(node->pstExtndCert);
    tamsec_free(node);
}

// Appends child to parent's child list (created on first use): 0, or the reason (2004, 2005).
uint32_t insertChild(SEC_PKI_TREE_NODE_S* parent, SEC_PKI_TREE_NODE_S* child) {
    // A node without children has no list at all, so code reading pstChildList has to allow for
    // null. A list created here stays with the parent even when the append below fails.
    if (parent->pstChildList == nullptr) {
        parent->pstChildList = SEC_LIST_new(sizeof(void*));
        if (parent->pstChildList == nullptr) {
            return 2004;
        }
    }
    return SEC_LIST_addElement(parent->pstChildList, child, SEC_LIST_POS_END) == 0 ? 0 : 2005;
}

// Removes the list node holding element (by pointer) without freeing the element; true when found.
bool detachElement(SEC_List_S* list, const void* element) {
    for (SEC_ListNode_S* node = list != nullptr ? list->first : nullptr; node != nullptr; node = node->next) {
        if (node->data == element) {
            // SEC_LIST_detachNode takes the address of a node pointer, so it gets a copy. The walk
            // ends right after, because the node's links can no longer be followed.
            SEC_ListNode_S* at = node;
            SEC_LIST_detachNode(list, &at);
            return true;
        }
    }
    return false;
}

// Compares pointers, not certificates, and treats a null list as empty. closesCycle depends on
// both: it asks about one particular tree node, and a new node without adoptees has no list.
bool contains(const SEC_List_S* list, const void* element) {
    for (SEC_ListNode_S* node = list != nullptr ? list->first : nullptr; node != nullptr; node = node->next) {
        if (node->data == element) {
            return true;
        }
    }
    return false;
}

// SHA-1 of the DER SubjectPublicKeyInfo: 0, or the reason (1001, 4017).
uint32_t publicKeyHash(X509_CERT_S* cert, uint8_t* hash) {
    uint32_t length = 0;
    // The encoding is a buffer owned by this function and is freed before the digest result is
    // judged, so neither outcome leaks it.
    uint8_t* der = X509_encodePubKeyInfo(cert->tbsCertificate->subjectPublicKeyInfo, &length);
    if (der == nullptr) {
        return 1001;
    }
    uint32_t hashLength = kHashSize;
    uint32_t result = CRYPT_digest(CID_SHA1, der, length, hash, &hashLength);
    tamsec_free(der);
    // A digest of any length other than 20 bytes is reported as 4017, just like a failed call, so
    // the caller never keeps a partly filled hash.
    return result == 0 && hashLength == kHashSize ? 0 : 4017;
}

}  // namespace

namespace movra_pki {

// Walks from the front and returns a borrowed list node. Null means either that no entry has the
// name or, with *failed set, that a comparison gave -2. The flag is never reset here, so callers
// must start it at false.
SEC_ListNode_S* firstOfName(SEC_List_S* map, const SEC_NAME_S* name, bool* failed) {
    for (SEC_ListNode_S* node = map->first; node != nullptr; node = node->next) {
        int32_t equal = movra_pki::compareNames(static_cast<SEC_PKI_TREE_MAP_S*>(node->data)->pstSubjectName, name);
        if (equal == 0) {
            return node;
        }
        if (equal == -2) {
            *failed = true;
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace movra_pki

namespace {

using movra_pki::firstOfName;

// 1 when a CA of the same name has the same fingerprint, 0 when none, -1 on failure.
int32_t alreadyStored(SEC_PKI_CA_STORE_S* ca, SEC_PKI_X509_CERT_EXTND_S* extnd) {
    bool failed = false;
    const SEC_NAME_S* subject = X509_getSubjectName(extnd->pstCert);
    // Entries of one subject name stand next to each other, because insertIntoMap puts a new one
    // directly before its namesakes. With a map of A, B2, B1, C, a search for B starts at B2 and
    // stops at C. If the order were broken, duplicates behind the gap would be missed.
    for (SEC_ListNode_S* node = firstOfName(ca->pstCAMap, subject, &failed); node != nullptr; node = node->next) {
        auto* entry = static_cast<SEC_PKI_TREE_MAP_S*>(node->data);
        int32_t equal = movra_pki::compareNames(entry->pstSubjectName, subject);
        if (equal == -2) {
            return -1;
        }
        if (equal != 0) {
            break;
        }
        // Several CAs may share a subject name, for example after a change of key, so the name
        // alone does not make a duplicate; the fingerprint decides.
        if (std::memcmp(entry->pstNode->pstExtndCert->aucCertHash, extnd->aucCertHash, kHashSize) == 0) {
            return 1;
        }
    }
    // When firstOfName fails it returns null and the loop never runs, so the flag is what
    // separates a failure from a CA that is not stored.
    return failed ? -1 : 0;
}

// Step 3 of an add: the top-level CAs that node's certificate issued, into node's child list. 0, or -1 pushed.
int32_t collectAdoptees(SEC_PKI_TREE_NODE_S* root, SEC_PKI_TREE_NODE_S* node) {
    // Only node's own child list is filled. The root's list and each adoptee's pstParent stay as
    // they are, so an adoptee is in two lists until the add commits, and a failed add only has to
    // drop node.
    SEC_PKI_X509_CERT_EXTND_S* newCa = node->pstExtndCert;
    for (SEC_ListNode_S* at = root->pstChildList != nullptr ? root->pstChildList->first : nullptr; at != nullptr;
         at = at->next) {
        auto* top = static_cast<SEC_PKI_TREE_NODE_S*>(at->data);
        // The subject goes first and the issuer second: this asks whether newCa issued top. 0
        // means yes, -2 a failure, and other values leave top where it is.
        int32_t issued = SEC_PKI_X509_checkIssued(top->pstExtndCert, newCa);
        if (issued == -2) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_form_tree:Check Sign Failed");
            return -1;
        }
        if (issued != 0) {
            continue;
        }
        // A CA that issued itself stays at the top (two roots of one name without key identifiers would
        // otherwise take each other in by name alone).
        int32_t self = SEC_PKI_X509_checkIssued(top->pstExtndCert, top->pstExtndCert);
        if (self == -2) {
            return -1;
        }
        if (self == 0) {
            continue;
        }
        int32_t indicator = 0;
        // Asked only once newCa is known to have issued top, and with the two certificates in the
        // opposite order. Apart from -2 the return value is not used; an indicator of 1 refuses
        // the whole add with 4051 instead of skipping this one CA.
        int32_t mutual = SEC_PKI_checkKeyids(newCa, top->pstExtndCert, &indicator);
        if (mutual == -2) {
            return -1;
        }
        if (indicator == 1) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_form_tree:Invalid CA Certificate");
            SEC_PKI_push_error(kFuncFormTree, 4051);
            return -1;
        }
        uint32_t reason = insertChild(node, top);
        if (reason != 0) {
            SEC_PKI_push_error(kFuncFormTree, reason);
            return -1;
        }
    }
    return 0;
}

// Step 6 of an add: the node the new CA hangs below (the root when none of the stored CAs issued it); null on a
// memory failure.
SEC_PKI_TREE_NODE_S* findParent(SEC_PKI_CA_STORE_S* ca, SEC_PKI_X509_CERT_EXTND_S* extnd) {
    // A CA that issued itself goes straight below the root, without a search for another stored CA
    // of the same name.
    int32_t self = SEC_PKI_X509_checkIssued(extnd, extnd);
    if (self == -2) {
        return nullptr;
    }
    if (self == 0) {
        return ca->pstRootNode;
    }
    const SEC_NAME_S* issuer = X509_getIssuerName(extnd->pstCert);
    for (SEC_ListNode_S* at = ca->pstCAMap->first; at != nullptr; at = at->next) {
        auto* entry = static_cast<SEC_PKI_TREE_MAP_S*>(at->data);
        // insertIntoMap has already run when the parent is looked up, so the new CA meets its own
        // entry here and must not become its own parent.
        if (entry->pstNode->pstExtndCert == extnd) {
            continue;
        }
        // The name comparison sorts out unrelated CAs before the issuing check. Because CAs can
        // share a name, a candidate that fails that check only moves the search on to the next
        // entry.
        int32_t equal = movra_pki::compareNames(entry->pstSubjectName, issuer);
        if (equal == -2) {
            return nullptr;
        }
        if (equal != 0) {
            continue;
        }
        int32_t issued = SEC_PKI_X509_checkIssued(extnd, entry->pstNode->pstExtndCert);
        if (issued == -2) {
            return nullptr;
        }
        if (issued == 0) {
            return entry->pstNode;
        }
    }
    // A missing issuer is no error. The CA becomes a top-level one, and if its issuer is added
    // later, collectAdoptees moves it below that issuer.
    return ca->pstRootNode;
}

// True when parent is one of the adoptees or below one: hanging the new node there would close a cycle.
bool closesCycle(const SEC_PKI_TREE_NODE_S* node, const SEC_PKI_TREE_NODE_S* parent) {
    // Walks from the intended parent up to the root, whose pstParent is null. Say new CA N adopts
    // the top-level CA T, and U below T is found as N's issuer: the walk visits U, then T, finds T
    // in N's child list and returns true. Linked anyway, N, T and U would form a ring that no
    // upward walk leaves.
    for (const SEC_PKI_TREE_NODE_S* at = parent; at != nullptr; at = at->pstParent) {
        if (contains(node->pstChildList, at)) {
            return true;
        }
    }
    return false;
}

// Inserts entry before the first entry of the same subject name, else at the end. 0 or -1.
int32_t insertIntoMap(SEC_List_S* map, SEC_PKI_TREE_MAP_S* entry) {
    bool failed = false;
    // Keeps namesakes together, the newest first: adding B2 to A, B1, C gives A, B2, B1, C.
    // alreadyStored relies on this grouping when it stops at the first different name.
    SEC_ListNode_S* same = firstOfName(map, entry->pstSubjectName, &failed);
    if (failed) {
        return -1;
    }
    if (same == nullptr) {
        return SEC_LIST_addElement(map, entry, SEC_LIST_POS_END) == 0 ? 0 : -1;
    }
    // The map is changed only under the trust-CA lock held for writing, so its cursor is ours here.
    map->curr = same;
    return SEC_LIST_addElement(map, entry, SEC_LIST_POS_BEFORE_CURRENT) == 0 ? 0 : -1;
}

// The extended certificate's CA test: 1 a CA (or a version 1 or 2 certificate), 0 not, -1 memory failure.
int32_t isCa(SEC_PKI_X509_CERT_EXTND_S* extnd) {
    // The X.509 version field counts from zero, so 2 means version 3. Older versions have no
    // extensions and therefore no basic constraints that could deny the CA role, so they are
    // accepted as CAs.
    if (X509_getVersion(extnd->pstCert) != 2) {
        return 1;
    }
    int32_t ca = X509_isCACert(extnd->pstCert);
    if (ca == 1) {
        return 1;
    }
    // A result of -1 alone does not tell a lack of memory from other trouble. Only when
    // popMemoryFailure confirms it does the load stop; otherwise the certificate counts as not
    // being a CA and is skipped.
    return ca == -1 && movra_pki::popMemoryFailure() ? -1 : 0;
}

// The cross-CA part of a load: 1 added, 0 already present, -1 failure.
int32_t addCrossCa(SEC_PKI_STORE_S* store, SEC_PKI_X509_CERT_EXTND_S* extnd, int index) {
    // The cross-CA list is flat and unordered by name, so a duplicate is found by comparing with
    // the entries one by one. The index serves only the log message.
    for (SEC_ListNode_S* at = store->pstCrossCAList->first; at != nullptr; at = at->next) {
        if (SEC_PKI_x509_cert_compare(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data), extnd) == 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "SEC_PKI_loadToTrustStore: Certificate %d already exists in trust store", index);
            SEC_PKI_push_error(kFuncLoadStore, 4033);
            return 0;
        }
    }
    // The list gets a reference of its own, because the caller releases the decoded list at the
    // end of the load. If the append fails, that extra reference is given back here and the
    // caller's stays valid.
    if (SEC_LIST_addElement(store->pstCrossCAList, SEC_PKI_X509_refCertExtnd(extnd), SEC_LIST_POS_END) != 0) {
        SEC_PKI_X509_freeCertExtended(extnd);
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_store_add_cross_ca:Add to List Failed");
        SEC_PKI_push_error(kFuncCrossAdd, 2005);
        return -1;
    }
    return 1;
}

// Only a PFX file needs a password, of 1 to 255 bytes: lengths 0 and 256 are refused, 255 passes.
// For other file types the password arguments are not looked at.
bool passwordOk(uint32_t fileType, const uint8_t* password, uint32_t passwordLength) {
    return fileType != SEC_PKI_FILETYPE_PFX ||
           (password != nullptr && passwordLength >= 1 && passwordLength <= kMaxPassword);
}

// Loads a buffer into the context's store under one of its locks; the caller validated the arguments.
int32_t loadUnderLock(SEC_PKI_CTX_S* ctx, uint32_t lockIndex, const uint8_t* buffer, uint32_t length,
                      uint32_t fileType, const uint8_t* password, uint32_t passwordLength, int32_t caRequest,
                      int32_t isCrossCA) {
    // The lock lives as long as this object, so it covers the whole load and is released on
    // return. Callers must not already hold it, and they see a failed lock as the same -1 as a
    // failed load.
    movra_pki::CtxLock lock(ctx, lockIndex, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    return SEC_PKI_loadToTrustStore(buffer, length, fileType, password, passwordLength, caRequest, ctx->pstStore,
                                    isCrossCA);
}

// Reads a whole file for a loader: the byte count (0 when it cannot be read, *buffer then null).
uint32_t readWhole(const char* fileName, uint32_t fileType, uint8_t** buffer) {
    *buffer = nullptr;
    // The caller owns the buffer and frees it with tamsec_free. A length of 0 is the only sign of
    // failure, so an empty file and an unreadable one look alike to the loaders.
    return SEC_PKI_readDERCodeFromFile_withFileType(buffer, fileName, fileType);
}

// Lets copyCertificates walk the map: the element is a map entry, and its certificate is reached
// through the tree node.
X509_CERT_S* dupMapCert(const void* element) {
    return SEC_dupCertificate(certOf(static_cast<const SEC_PKI_TREE_MAP_S*>(element)));
}

// The counterpart for the cross-CA list, whose elements are the extended certificates themselves.
X509_CERT_S* dupExtndCert(const void* element) {
    return SEC_dupCertificate(static_cast<const SEC_PKI_X509_CERT_EXTND_S*>(element)->pstCert);
}

// Release function for lists of plain certificates, as copyCertificates builds them. It must not
// be used on the store's own lists, whose elements have other types.
void releaseCert(void* element) { X509_freeCert(static_cast<X509_CERT_S*>(element)); }

// Copies of the certificates of a list, walked node by node (the list's cursor is left alone). Null when a copy
// or an append fails.
SEC_List_S* copyCertificates(SEC_List_S* source, X509_CERT_S* (*duplicate)(const void*)) {
    SEC_List_S* copies = SEC_LIST_new(sizeof(void*));
    if (copies == nullptr) {
        return nullptr;
    }
    for (SEC_ListNode_S* at = source->first; at != nullptr; at = at->next) {
        X509_CERT_S* copy = duplicate(at->data);
        if (copy == nullptr || SEC_LIST_addElement(copies, copy, SEC_LIST_POS_END) != 0) {
            // This copy did not get into the list, so it is freed separately; the earlier ones go
            // with the list. The caller thus gets either all the copies or null.
            X509_freeCert(copy);
            freeListRecord(copies, releaseCert);
            return nullptr;
        }
    }
    return copies;
}

// The listing of a context's trusted or cross CAs under the given lock.
int32_t listCertificates(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates, bool cross) {
    uint32_t code = cross ? kFuncListCross : kFuncListCA;
    // Clears the reasons left by earlier calls, so that what the ring holds afterwards belongs to
    // this listing.
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || certificates == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint32_t reason = 0;
    SEC_List_S* copies = nullptr;
    {
        // A read lock is enough, because the walk leaves the list's cursor alone. The block ends
        // the lock before any error is pushed, and the copies no longer depend on the store by
        // then.
        movra_pki::CtxLock lock(ctx, cross ? SEC_PKI_LOCK_CROSS_CA : SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_READ);
        if (!lock.ok()) {
            return -1;
        }
        SEC_List_S* source = cross ? ctx->pstStore->pstCrossCAList : ctx->pstStore->pstCAStore->pstCAMap;
        // An empty store is reported as an error, 4041 for trusted and 4042 for cross CAs, instead
        // of returning an empty list. On this and other failures *certificates is left unwritten.
        if (source->count == 0) {
            reason = cross ? 4042 : 4041;
        } else {
            copies = copyCertificates(source, cross ? dupExtndCert : dupMapCert);
            reason = copies == nullptr ? SEC_PKI_ERR_MALLOC_FAILS : 0;
        }
    }
    if (reason != 0) {
        SEC_PKI_push_error(code, reason);
        return -1;
    }
    *certificates = copies;
    return 0;
}

// 1 when the extended certificate has this issuer name and serial, 0 when not, -1 memory failure.
int32_t hasIssuerAndSerial(SEC_PKI_X509_CERT_EXTND_S* extnd, const SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    SEC_NAME_S* ownIssuer = X509_getIssuerName(extnd->pstCert);
    SEC_BIGINT_S* ownSerial = X509_getSN(extnd->pstCert);
    // A certificate without an issuer or serial cannot be the one asked for, so it counts as no
    // match and the search goes on.
    if (ownIssuer == nullptr || ownSerial == nullptr) {
        return 0;
    }
    int32_t equal = movra_pki::compareNames(ownIssuer, issuer);
    if (equal == -2) {
        return -1;
    }
    // Both parts have to match, since a serial number is unique only within one issuer. The
    // serials are compared only when the names are equal.
    return equal == 0 && X509_compareSN(ownSerial, serial) == 0 ? 1 : 0;
}

// Step 4 of a removal: the node leaves the tree, its children become top-level CAs after the existing ones.
void removeNode(SEC_PKI_TREE_NODE_S* node) {
    // Needs a node that is linked into the tree: pstParent must be set, which holds for each node
    // a map entry points to. The caller holds the write lock and drops the map entry as well.
    detachElement(node->pstParent->pstChildList, node);
    SEC_PKI_TREE_NODE_S* root = node->pstParent;
    while (root->pstParent != nullptr) {
        root = root->pstParent;
    }
    if (node->pstChildList != nullptr) {
        // The parents are changed while the children are still in this list, because the concat
        // below moves them out of it. With A and B at the top and C and D below A, removing A
        // leaves B, C, D at the top. CAs further down keep their parents and follow along.
        for (SEC_ListNode_S* at = node->pstChildList->first; at != nullptr; at = at->next) {
            static_cast<SEC_PKI_TREE_NODE_S*>(at->data)->pstParent = root;
        }
        // The root has a child list: the node's top-level ancestor is in it. Moving nodes allocates nothing.
        if (node->pstChildList->count != 0) {
            SEC_LIST_concat(root->pstChildList, node->pstChildList);
        }
        // Only the list record is left to free; its nodes now belong to the root's list.
        tamsec_free(node->pstChildList);
    }
    // The map entry's pstSubjectName points into this certificate, so after this call the entry
    // may only be freed, not read.
    SEC_PKI_X509_freeCertExtended(node->pstExtndCert);
    tamsec_free(node);
}

}  // namespace

namespace movra_pki {

SEC_PKI_STORE_S* createTrustStore() { return SEC_PKI_store_create(); }

void freeTrustStore(SEC_PKI_STORE_S* store) { SEC_PKI_free_store(store); }

}  // namespace movra_pki

extern "C" {

// Release function for lists that do not own their elements, such as the child lists of the tree,
// whose nodes are freed through freeCaTree or stay in use.
void SEC_PKI_Dummy_List_Free(void* /*element*/) {}

// Returns an empty store that the caller frees with SEC_PKI_free_store, or null with the reason
// pushed: 2004 when a list could not be created, the malloc reason for a plain record.
SEC_PKI_STORE_S* SEC_PKI_store_create(void) {
    auto* store = movra_pki::newZeroed<SEC_PKI_STORE_S>();
    if (store == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_store_create:Memory allocation failed");
        SEC_PKI_push_error(kFuncStoreCreate, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    uint32_t reason = 0;
    // The chain stops at the first allocation that fails. Members not reached stay null because
    // the records start zeroed, and the root node likewise starts without a certificate, a parent
    // or children.
    store->pstCAStore = movra_pki::newZeroed<SEC_PKI_CA_STORE_S>();
    if (store->pstCAStore == nullptr) {
        reason = SEC_PKI_ERR_MALLOC_FAILS;
    } else if ((store->pstCAStore->pstCAMap = SEC_LIST_new(sizeof(void*))) == nullptr) {
        reason = 2004;
    } else if ((store->pstCAStore->pstRootNode = movra_pki::newZeroed<SEC_PKI_TREE_NODE_S>()) == nullptr) {
        reason = SEC_PKI_ERR_MALLOC_FAILS;
    } else if ((store->pstCrossCAList = SEC_LIST_new(sizeof(void*))) == nullptr ||
               (store->pstCrlList = SEC_LIST_new(sizeof(void*))) == nullptr) {
        reason = 2004;
    }
    if (reason != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                reason == 2004 ? "SEC_PKI_store_create:Create List Failed" : "SEC_PKI_store_create:Memory allocation failed");
        SEC_PKI_push_error(kFuncStoreCreate, reason);
        // Works on a half-built store, because each part is tested for null on the way down.
        SEC_PKI_free_store(store);
        return nullptr;
    }
    return store;
}

// Takes no lock, so nothing else may be using the store any more. Null is accepted.
void SEC_PKI_free_store(SEC_PKI_STORE_S* store) {
    if (store == nullptr) {
        return;
    }
    freeListRecord(store->pstCrossCAList, releaseExtnd);
    if (store->pstCAStore != nullptr) {
        // Map entries own nothing, so a plain tamsec_free is enough for them. They go before the
        // tree, whose nodes hold the certificates that the entries' names point into.
        freeListRecord(store->pstCAStore->pstCAMap, tamsec_free);
        freeCaTree(store->pstCAStore->pstRootNode);
        tamsec_free(store->pstCAStore);
    }
    freeListRecord(store->pstCrlList, releaseCrl);
    tamsec_free(store);
}

// A load succeeds only if something was added and nothing was already there. Two new CAs and one
// duplicate give added 1 and present 1, hence -1, although the two new ones stay in the store.
// Both arguments are flags, not counts.
int32_t SEC_PKI_returnLoadResult(int32_t added, int32_t alreadyPresent) {
    return added == 0 || alreadyPresent != 0 ? -1 : 0;
}

// Decides whether a decoded certificate may go into the store: 0 accepted, 2 a cross certificate
// whose subject equals its issuer, -1 refused. The loader skips a certificate on 2 but ends the
// whole load on -1, so the two must not be mixed up.
int32_t SEC_PKI_loadCA_validateExtndCert(SEC_PKI_X509_CERT_EXTND_S** extndAddress, int32_t isCrossCA) {
    SEC_PKI_X509_CERT_EXTND_S* extnd = extndAddress != nullptr ? *extndAddress : nullptr;
    if (extnd == nullptr || extnd->pstCert == nullptr || extnd->pstCert->tbsCertificate == nullptr) {
        return -1;
    }
    if (isCrossCA != 0) {
        // A cross certificate is issued by one CA for another, so equal names rule it out. Only
        // the names are compared here; no signature is checked.
        int32_t self = movra_pki::compareNames(X509_getSubjectName(extnd->pstCert), X509_getIssuerName(extnd->pstCert));
        if (self == 0) {
            return 2;
        }
        if (self == -2) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore : X509 compare name failed");
            return -1;
        }
    }
    if (SEC_PKI_cert_type(extnd, 0) != 0) {
        // A certificate without a readable key algorithm is a decode failure, a readable one of another kind is
        // unknown; the ring is left alone so that the reasons of earlier certificates stay.
        const SEC_PUBKEY_INFO_S* key = extnd->pstCert->tbsCertificate->subjectPublicKeyInfo;
        if (key == nullptr || key->algorithm == nullptr || key->algorithm->algorithm.uiLength == 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore : Get extended cert list failed");
            SEC_PKI_push_error(kFuncLoadStore, SEC_PKI_ERR_DECODE_FAILED);
        } else {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore : Unknown certificate type");
            SEC_PKI_push_error(kFuncLoadStore, 4004);
        }
        return -1;
    }
    // Runs before the signature size test, so an extension that cannot be read is reported in
    // preference to 4025.
    if (SEC_PKI_x509_cacheExtns(extnd) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore : X509 Cache extensions failed");
        return -1;
    }
    // The limit applies to the certificate's signature, whose length follows from the issuer's
    // key, and not to the key inside this certificate.
    if (extnd->pstCert->signatureValue.uiBitCount > SEC_PKI_MAX_SIGNATURE_BITS) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore : Key size more than 4096 bits not supported");
        SEC_PKI_push_error(kFuncLoadStore, 4025);
        return -1;
    }
    return 0;
}

// Adds one CA to the tree and the map: 0 added, 1 already stored, -1 failed with both left as they
// were. The steps that can fail come first: new node, adoptees, map entry, parent. The caller
// keeps its own reference to extnd and must hold the trust-CA lock for writing.
int32_t SEC_PKI_store_add_ca_certificate(SEC_PKI_STORE_S* store, SEC_PKI_X509_CERT_EXTND_S* extnd,
                                         int32_t caRequest) {
    if (store == nullptr || store->pstCAStore == nullptr || extnd == nullptr || extnd->pstCert == nullptr ||
        SEC_PKI_x509_cacheExtns(extnd) != 0) {
        return -1;
    }
    SEC_PKI_CA_STORE_S* ca = store->pstCAStore;
    int32_t present = alreadyStored(ca, extnd);
    if (present != 0) {
        return present;
    }
    auto* node = movra_pki::newZeroed<SEC_PKI_TREE_NODE_S>();
    if (node == nullptr) {
        SEC_PKI_push_error(kFuncTreeNode, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    // The node holds its own reference, so the certificate outlives the decoded list it came from.
    // From here on freeTmpTree gives that reference back on failure.
    node->pstExtndCert = SEC_PKI_X509_refCertExtnd(extnd);
    if (collectAdoptees(ca->pstRootNode, node) != 0) {
        freeTmpTree(node);
        return -1;
    }
    auto* entry = movra_pki::newZeroed<SEC_PKI_TREE_MAP_S>();
    // The hash goes straight into the new entry, so a failure here leaves nothing to undo but the
    // entry and the unlinked node.
    uint32_t hashReason = entry == nullptr ? SEC_PKI_ERR_MALLOC_FAILS : publicKeyHash(extnd->pstCert, entry->aucPubKeyHash);
    if (hashReason != 0) {
        SEC_PKI_push_error(kFuncMapEntry, hashReason);
        tamsec_free(entry);
        freeTmpTree(node);
        return -1;
    }
    // Borrowed from the certificate, not copied. It stays valid because the node below holds a
    // reference to that certificate for as long as the entry exists.
    entry->pstSubjectName = X509_getSubjectName(extnd->pstCert);
    entry->pstNode = node;
    entry->iCAReqFlag = caRequest;
    // The map comes before the tree because an entry is easily taken out again by detachElement,
    // whereas the link into the tree should be the last step that can fail.
    if (insertIntoMap(ca->pstCAMap, entry) != 0) {
        SEC_PKI_push_error(kFuncMapInsert, 2005);
        tamsec_free(entry);
        freeTmpTree(node);
        return -1;
    }
    SEC_PKI_TREE_NODE_S* parent = findParent(ca, extnd);
    uint32_t reason = 0;
    if (parent != nullptr && closesCycle(node, parent)) {
        // The new CA and a stored CA issue each other without key identifiers to tell: refused, so that every
        // walk up the parents still ends at the root.
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_form_tree:Invalid CA Certificate");
        SEC_PKI_push_error(kFuncFormTree, 4051);
        parent = nullptr;
    } else if (parent != nullptr && (reason = insertChild(parent, node)) != 0) {
        SEC_PKI_push_error(kFuncParentInsert, reason);
        parent = nullptr;
    }
    // One way back for the three failures above: no parent found, a cycle, or a failed insert. The
    // entry has to leave the map before it is freed, and the node was never linked, so freeTmpTree
    // leaves the adoptees alone.
    if (parent == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_store_add_ca_certificate:Insert_to_main_tree Failed");
        detachElement(ca->pstCAMap, entry);
        tamsec_free(entry);
        freeTmpTree(node);
        return -1;
    }
    // The node is linked by now, and what follows only moves pointers and cannot fail.
    node->pstParent = parent;
    if (node->pstChildList != nullptr) {
        for (SEC_ListNode_S* at = node->pstChildList->first; at != nullptr; at = at->next) {
            auto* child = static_cast<SEC_PKI_TREE_NODE_S*>(at->data);
            // The adoptees leave the top level only now, having been in both lists since
            // collectAdoptees. The loop walks the node's list while removing from the root's, so
            // the walk is not disturbed.
            detachElement(ca->pstRootNode->pstChildList, child);
            child->pstParent = node;
        }
    }
    return 0;
}

// Stores the CAs found in a buffer, with the lock already held by the caller. Certificates stored
// before a failure stay stored: the store is unchanged for the certificate that failed, not for
// the whole buffer.
int32_t SEC_PKI_loadToTrustStore(const uint8_t* buffer, uint32_t length, uint32_t fileType, const uint8_t* password,
                                 uint32_t passwordLength, int32_t caRequest, SEC_PKI_STORE_S* store,
                                 int32_t isCrossCA) {
    if (store == nullptr) {
        return -1;
    }
    SEC_List_S* decoded = SEC_PKI_getExtndCertFromBuffer(buffer, length, fileType, password, passwordLength);
    if (decoded == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore : Get extended certificate from list failed");
        SEC_PKI_push_error(kFuncLoadStore, 4024);
        return -1;
    }
    int32_t added = 0;
    int32_t present = 0;
    int32_t result = 0;
    // Counts from 1 and includes skipped certificates, so the number in a log message is the
    // position in the file.
    int index = 0;
    for (SEC_ListNode_S* at = decoded->first; at != nullptr && result == 0; at = at->next) {
        auto* extnd = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data);
        ++index;
        int32_t ca = isCa(extnd);
        if (ca == -1) {
            result = -1;
            break;
        }
        if (ca == 0) {
            // An end entity certificate is skipped, not fatal: a file with a CA and a server
            // certificate still loads the CA. If nothing else is added, the final result is -1 and
            // 4034 tells why.
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore: Certificate %d is End entity certificate",
                    index);
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore: Can not load End entity certificate");
            SEC_PKI_push_error(kFuncLoadStore, 4034);
            continue;
        }
        int32_t valid = SEC_PKI_loadCA_validateExtndCert(&extnd, isCrossCA);
        if (valid == 2) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore: Certificate %d is self signed certificate",
                    index);
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore: Can not load Self signed certificate");
            SEC_PKI_push_error(kFuncLoadStore, 4039);
            continue;
        }
        // A refusal ends the load at once, unlike the skipped kinds above, so later certificates
        // in the buffer are not looked at.
        if (valid != 0) {
            result = -1;
            break;
        }
        int32_t stored = 0;
        if (isCrossCA != 0) {
            stored = addCrossCa(store, extnd, index);
            // addCrossCa says 1 for added and 0 for present, the reverse of
            // SEC_PKI_store_add_ca_certificate. Its answer is turned round here so that the code
            // below can treat both alike: 1 becomes 0, 0 becomes 1, and -1 stays.
            stored = stored == 1 ? 0 : (stored == 0 ? 1 : -1);
        } else {
            stored = SEC_PKI_store_add_ca_certificate(store, extnd, caRequest);
            if (stored == 1) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                        "SEC_PKI_loadToTrustStore: Certificate %d already exists in trust store", index);
                SEC_PKI_push_error(kFuncLoadStore, 4033);
            } else if (stored == -1) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_loadToTrustStore:Load %d CA certificate failed", index);
            }
        }
        if (stored == 1) {
            // A duplicate does not stop the loop, so new CAs after it are still added, but the
            // flag makes the final result -1.
            present = 1;
        } else if (stored == 0) {
            added = 1;
        } else {
            result = -1;
        }
    }
    // Drops only the references of the decoded list; stored certificates live on through those
    // taken by the tree or the cross list.
    freeListRecord(decoded, releaseExtnd);
    return result != 0 ? -1 : SEC_PKI_returnLoadResult(added, present);
}

// Only answers 0 or -1. The reason is pushed by the caller, because the trusted and the cross
// loaders report under different function codes.
int32_t SEC_PKI_loadCABuffer_input_validation(const SEC_PKI_CTX_S* ctx, const uint8_t* buffer, uint32_t length,
                                              uint32_t fileType, const uint8_t* password, uint32_t passwordLength) {
    if (ctx == nullptr || buffer == nullptr || length == 0 || SEC_PKI_validate_file_type(fileType) != 0 ||
        !passwordOk(fileType, password, passwordLength)) {
        return -1;
    }
    return 0;
}

// The file variant tests only that a name was given; whether the file can be read shows up later,
// as reason 4015.
int32_t SEC_PKI_loadCAFile_input_validation(const SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType,
                                            const uint8_t* password, uint32_t passwordLength) {
    if (ctx == nullptr || fileName == nullptr || SEC_PKI_validate_file_type(fileType) != 0 ||
        !passwordOk(fileType, password, passwordLength)) {
        return -1;
    }
    return 0;
}

// caRequest is not interpreted here; it ends up as iCAReqFlag in the map entry of each CA this
// load adds.
int32_t SEC_PKI_ctxLoadTrustCACertificateBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer, uint32_t length,
                                                uint32_t fileType, const uint8_t* password, uint32_t passwordLength,
                                                int32_t caRequest) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (SEC_PKI_loadCABuffer_input_validation(ctx, buffer, length, fileType, password, passwordLength) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxLoadTrustCACertificateBuffer : Invalid arguments");
        SEC_PKI_push_error(kFuncLoadCA, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    if (loadUnderLock(ctx, SEC_PKI_LOCK_TRUST_CA, buffer, length, fileType, password, passwordLength, caRequest, 0) !=
        0) {
        // Pushed on top of the reasons the loader left, so the ring holds both the general failure
        // and its cause. A lock that could not be taken ends here as well.
        SEC_PKI_push_error(kFuncLoadCA, 4006);
        return -1;
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
            "SEC_PKI_ctxLoadTrustCACertificateBuffer : CA certificate loaded successfully to trust store");
    // A successful load can still have pushed reasons, for example 4034 for a skipped end entity
    // certificate. They are wiped so that success leaves an empty ring.
    SEC_PKI_clear_error();
    return 0;
}

int32_t SEC_PKI_ctxLoadTrustCACertificateFile(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType,
                                              const uint8_t* password, uint32_t passwordLength, int32_t caRequest) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (SEC_PKI_loadCAFile_input_validation(ctx, fileName, fileType, password, passwordLength) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxLoadTrustCACertificateFile : Invalid arguments");
        SEC_PKI_push_error(kFuncLoadCA, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint32_t reason = 0;
    {
        // The file is read under the lock too, so a load sees the file as it was when the lock was taken.
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_WRITE);
        // The lock is taken directly and SEC_PKI_loadToTrustStore called below it, since
        // loadUnderLock would try to take the same lock a second time.
        if (!lock.ok()) {
            return -1;
        }
        uint8_t* buffer = nullptr;
        uint32_t length = readWhole(fileName, fileType, &buffer);
        if (length == 0) {
            reason = 4015;
        } else if (SEC_PKI_loadToTrustStore(buffer, length, fileType, password, passwordLength, caRequest,
                                            ctx->pstStore, 0) != 0) {
            reason = 4007;
        }
        // Reached on all three outcomes. The reason is only noted inside the block and pushed
        // after the lock is gone.
        tamsec_free(buffer);
    }
    if (reason != 0) {
        SEC_PKI_push_error(kFuncLoadCA, reason);
        return -1;
    }
    SEC_PKI_clear_error();
    return 0;
}

// Removes the first trusted CA with this issuer and serial and no more than one per call. CAs it
// had issued stay trusted and move to the top level; see removeNode.
int32_t SEC_PKI_ctxRemoveTrustedCA(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || issuer == nullptr || serial == nullptr) {
        SEC_PKI_push_error(kFuncRemoveCA, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_WRITE);
        if (!lock.ok()) {
            return -1;
        }
        SEC_List_S* map = ctx->pstStore->pstCAStore->pstCAMap;
        for (SEC_ListNode_S* at = map->first; at != nullptr; at = at->next) {
            auto* entry = static_cast<SEC_PKI_TREE_MAP_S*>(at->data);
            int32_t match = hasIssuerAndSerial(entry->pstNode->pstExtndCert, issuer, serial);
            if (match == -1) {
                return -1;
            }
            if (match == 1) {
                // The tree node goes first because it is reached through the entry. In between,
                // the entry points to freed memory, which nobody sees under the write lock and
                // which tamsec_free does not follow. The loop must not continue after this, as its
                // own list node is gone.
                removeNode(entry->pstNode);
                SEC_LIST_deleteNode(map, at, tamsec_free);
                SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
                        "SEC_PKI_ctxRemoveTrustedCA:CA corresponding to issuer name and serial number is removed");
                return 0;
            }
        }
    }
    SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxRemoveTrustedCA:CA not found");
    // Reached only when the whole map was walked without a match; the lock has been released by
    // then.
    SEC_PKI_push_error(kFuncRemoveCA, 4040);
    return -1;
}

// On success the caller owns the list and the copies in it. They come in map order, so CAs of one
// subject name follow each other.
int32_t SEC_PKI_ctxGetAllTrustCA(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates) {
    return listCertificates(ctx, certificates, false);
}

// Cross CAs go into their own list under their own lock, so this load neither touches the tree nor
// waits for the trust-CA lock.
int32_t SEC_PKI_ctxLoadTrustCrossCACertificateBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer, uint32_t length,
                                                     uint32_t fileType, const uint8_t* password,
                                                     uint32_t passwordLength) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (SEC_PKI_loadCABuffer_input_validation(ctx, buffer, length, fileType, password, passwordLength) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxLoadTrustCrossCACertificateBuffer : Invalid arguments");
        SEC_PKI_push_error(kFuncLoadCross, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The 0 is the caRequest value, which only map entries record and cross CAs have no use for;
    // the 1 selects the cross list.
    if (loadUnderLock(ctx, SEC_PKI_LOCK_CROSS_CA, buffer, length, fileType, password, passwordLength, 0, 1) != 0) {
        SEC_PKI_push_error(kFuncLoadCross, 4006);
        return -1;
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
            "SEC_PKI_ctxLoadTrustCrossCACertificateBuffer : Cross CA certificate loaded successfully to trust store");
    SEC_PKI_clear_error();
    return 0;
}

int32_t SEC_PKI_ctxLoadTrustCrossCACertificateFile(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType,
                                                   const uint8_t* password, uint32_t passwordLength) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (SEC_PKI_loadCAFile_input_validation(ctx, fileName, fileType, password, passwordLength) != 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxLoadTrustCrossCACertificateFile : Invalid arguments");
        SEC_PKI_push_error(kFuncLoadCross, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    {
        // Held only for the read, as loadUnderLock takes this lock itself. The bytes are in a
        // buffer of this call, so changes to the store before the second lock do not alter what
        // gets loaded.
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_CROSS_CA, SEC_PKI_LOCK_WRITE);
        if (!lock.ok()) {
            return -1;
        }
        length = readWhole(fileName, fileType, &buffer);
    }
    // readWhole leaves the buffer null when the length is 0, so there is nothing to free on this
    // path.
    if (length == 0) {
        SEC_PKI_push_error(kFuncLoadCross, 4015);
        return -1;
    }
    int32_t loaded = loadUnderLock(ctx, SEC_PKI_LOCK_CROSS_CA, buffer, length, fileType, password, passwordLength, 0, 1);
    // The load does not keep the buffer, so it is freed before the result is looked at, for
    // success and failure alike.
    tamsec_free(buffer);
    if (loaded != 0) {
        SEC_PKI_push_error(kFuncLoadCross, 4007);
        return -1;
    }
    SEC_PKI_clear_error();
    return 0;
}

// Removes the first cross CA with this issuer and serial. The list is flat, so no other
// certificate has to be moved, unlike the removal of a trusted CA.
int32_t SEC_PKI_ctxRemoveCrossCA(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || issuer == nullptr || serial == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxRemoveCrossCA:Invalid Argument");
        SEC_PKI_push_error(kFuncRemoveCross, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    {
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_CROSS_CA, SEC_PKI_LOCK_WRITE);
        if (!lock.ok()) {
            return -1;
        }
        SEC_List_S* list = ctx->pstStore->pstCrossCAList;
        for (SEC_ListNode_S* at = list->first; at != nullptr; at = at->next) {
            int32_t match = hasIssuerAndSerial(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data), issuer, serial);
            if (match == -1) {
                SEC_PKI_push_error(kFuncRemoveCross, SEC_PKI_ERR_MALLOC_FAILS);
                return -1;
            }
            if (match == 1) {
                // releaseExtnd gives up the list's reference. The function returns from inside the
                // loop, so the deleted list node is not used again, and the lock ends with the
                // block.
                SEC_LIST_deleteNode(list, at, releaseExtnd);
                SEC_log(SEC_LOG_INFO, __FILE__, __LINE__,
                        "SEC_PKI_ctxRemoveCrossCA:Cross CA corresponding to issuer name and serial number is removed");
                return 0;
            }
        }
    }
    SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxRemoveCrossCA:Cross CA not found");
    SEC_PKI_push_error(kFuncRemoveCross, 3034);
    return -1;
}

// Ownership is the same as for the trusted CAs, but the copies come in the order of loading, as
// addCrossCa appends at the end.
int32_t SEC_PKI_ctxGetAllTrustCrossCA(SEC_PKI_CTX_S* ctx, SEC_List_S** certificates) {
    return listCertificates(ctx, certificates, true);
}

}  // extern "C"
