// Certificate chain validation: the store context, the chain verifier's phases and the object entry points. A
// certificate's "signature verified" mark is set only after its signature really verified, so an error the
// callback accepted is met again by the next validation.
#include <cstring>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_common.h"
#include "sec_log.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_verify.h"
#include "sec_pubkey_info.h"
#include "tamsec_osal.h"

namespace {

// Validates a peer's certificate chain against a context's trust store. The object entry point
// wraps the peer's certificates, takes the context's locks, sets up a store context and runs the
// chain verifier, whose phases share that context: build from the peer's list, complete from the
// trust store, judge the top, then check extensions, revocation, signatures and times. Errors
// found by these checks go to a callback, whose nonzero answer lets the verification go on. The
// chain holds its own references, released when the context is cleaned up. The outcome is stored
// in the object, and after success a copy of the leaf becomes its peer certificate in use.
enum : uint32_t {
    kFuncValidate = 13,
    kFuncResult = 14,
    kFuncSetHandle = 193,
    kFuncGetHandle = 194,
};

// Bits that steer SEC_PKI_X509_verifyParamInherit. They are joined from both sides, so a bit set
// in either the source or the destination takes effect.
constexpr uint32_t kInheritDefault = 0x01;
constexpr uint32_t kInheritOverwrite = 0x02;
constexpr uint32_t kInheritResetFlags = 0x04;
constexpr uint32_t kInheritLocked = 0x08;
constexpr uint32_t kInheritOnce = 0x10;
constexpr uint32_t kMaxFlags = 1024;

// The named parameter sets, sorted by name for the binary search.
const SEC_PKI_VERIFY_PARAM_S g_defaultTable[] = {
    {"IKE", {}, 0, 0, -1, 1},
    {"default", {}, 0, 0, 9, 0},
};

// One row ties a purpose id to the function that judges a certificate for it. The check gets ca
// nonzero for certificates above the leaf, and its answer may be a checkCa code rather than a
// plain 1.
struct Purpose {
    int32_t id;
    int32_t trust;
    int32_t (*check)(const Purpose* row, SEC_PKI_X509_CERT_EXTND_S* cert, int32_t ca);
    const char* name;
    const char* shortName;
};

int32_t checkPurposeIke(const Purpose* row, SEC_PKI_X509_CERT_EXTND_S* cert, int32_t ca);

const Purpose g_purposestandard[] = {{1, 0, checkPurposeIke, "IKE", "IKE"}};

// Binary search of a sorted table: lower bound 0, upper bound the count, stop on equal.
template <typename Row, typename Compare>
const Row* bsearchRows(const Row* rows, int32_t count, Compare compare) {
    // The comparison is key against row, so a positive result moves to the upper half. For "IKE"
    // in the table of two, middle is 1, "default" compares greater, high becomes 1, and row 0
    // matches. This depends on the strcmp order, where capitals come before small letters.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        int32_t result = compare(rows[middle]);
        if (result == 0) {
            return &rows[middle];
        }
        if (result > 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// Stands in when no callback is set: it echoes ok, so a reported error (ok 0) stops the
// verification and a passed certificate (ok 1) goes on.
int32_t nullCallback(int32_t ok, SEC_PKI_X509_STORE_CTX_S* /*ctx*/, void* /*appData*/) { return ok; }

int32_t callback(SEC_PKI_X509_STORE_CTX_S* ctx, int32_t ok) { return ctx->pfVerifyCb(ok, ctx, ctx->pvAppData); }

// Records an error about cert at depth and asks the callback: its answer (0 stops).
int32_t report(SEC_PKI_X509_STORE_CTX_S* ctx, int32_t error, int32_t depth, SEC_PKI_X509_CERT_EXTND_S* cert) {
    ctx->iError = error;
    ctx->iErrorDepth = depth;
    ctx->pstCurrentCert = cert;
    return callback(ctx, 0);
}

// Gives null for an index outside the chain. The reference stays with the chain, so the result
// must not be freed.
SEC_PKI_X509_CERT_EXTND_S* chainAt(SEC_List_S* chain, int32_t index) {
    return static_cast<SEC_PKI_X509_CERT_EXTND_S*>(movra_pki::listAt(chain, index));
}

// The list needs an entry for a depth even where no base CRL was used, and noCrl() fills that
// place; callers see null instead and can't mistake the placeholder for a CRL.
X509_CRL_S* baseCrlAt(SEC_PKI_X509_STORE_CTX_S* ctx, int32_t index) {
    void* entry = movra_pki::listAt(ctx->pstBaseCrlsByDepth, index);
    return entry == movra_pki::noCrl() ? nullptr : static_cast<X509_CRL_S*>(entry);
}

void releaseExtnd(void* element) { SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(element)); }

void freeExtndList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, releaseExtnd);
        tamsec_free(list);
    }
}

// 1 self-issued, 0 not, -2 memory failure.
int32_t selfIssued(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S* cert) {
    // Asks the context's own issuer check with the certificate on both sides, so the answer
    // depends on whatever rule pfCheckIssued applies, not on the names alone.
    int32_t result = ctx->pfCheckIssued(ctx, cert, cert);
    return result == -2 ? -2 : (result != 0 ? 1 : 0);
}

// The first candidate of list that issued cert (*node its list node), or null; *status -2 on a memory failure.
SEC_PKI_X509_CERT_EXTND_S* searchIssuer(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_List_S* list, SEC_ListNode_S** node,
                                        SEC_PKI_X509_CERT_EXTND_S* cert, int32_t* status) {
    // No reference is taken for the match: a caller that keeps it must take one or move the
    // node's. *status is written on a memory failure alone, so it has to be 0 before the call.
    for (SEC_ListNode_S* at = list != nullptr ? list->first : nullptr; at != nullptr; at = at->next) {
        auto* candidate = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data);
        int32_t result = ctx->pfCheckIssued(ctx, cert, candidate);
        if (result == -2) {
            *status = -2;
            return nullptr;
        }
        if (result != 0) {
            *node = at;
            return candidate;
        }
    }
    return nullptr;
}

// Issuer rule used while the cross CA list is searched: 1 issued, 0 not, -2 failure. Names must
// match first, as the cheaper test; a failure to read the extensions is passed on as -2 and ends
// the search instead of skipping the candidate.
int32_t checkCrossCaIssued(SEC_PKI_X509_STORE_CTX_S* /*ctx*/, SEC_PKI_X509_CERT_EXTND_S* cert,
                           SEC_PKI_X509_CERT_EXTND_S* candidate) {
    int32_t names = movra_pki::compareNames(X509_getIssuerName(cert->pstCert), X509_getSubjectName(candidate->pstCert));
    if (names == -2) {
        return -2;
    }
    if (names != 0) {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "SEC_PKI_checkCrossCaIssued:subject and issuer mismatch");
        return 0;
    }
    if (SEC_PKI_x509_cacheExtns(cert) != 0 || SEC_PKI_x509_cacheExtns(candidate) != 0) {
        return -2;
    }
    const SEC_AsnOcts_S* keyId = cert->pstAkid != nullptr ? &cert->pstAkid->keyIdentifier : nullptr;
    // Key identifiers can only rule a candidate out. If either certificate lacks one, the match by
    // name stands.
    if (keyId != nullptr && keyId->uiLength != 0 && candidate->pstSkid != nullptr &&
        AsnOctsEquiv(keyId, candidate->pstSkid) != 1) {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "SEC_PKI_checkCrossCaIssued:Key id's mismatch");
        return 0;
    }
    if ((candidate->uiExFlags & SEC_PKI_EXFLAG_V1) != 0 && !movra_pki::keyUsageCheckOn(0x4)) {
        return 0;
    }
    if (movra_pki::keyUsageCheckOn(0x1) && (candidate->uiExFlags & SEC_PKI_EXFLAG_KUSAGE) == 0) {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__,
                "SEC_PKI_checkCrossCaIssued:CA certificate does not contain key usage extension");
        return 0;
    }
    if ((candidate->uiExFlags & SEC_PKI_EXFLAG_KUSAGE) != 0 && (candidate->uiKeyUsage & 0x04) == 0) {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "SEC_PKI_checkCrossCaIssued:Key usage no cert sign bit");
        return 0;
    }
    return 1;
}

// 0 not a CA, 1 a CA by basic constraints, 3 a version 1 self-issued certificate, 4 key usage only; -2 memory.
int32_t checkCa(SEC_PKI_X509_CERT_EXTND_S* cert) {
    // The extension flags are read lazily; SEC_PKI_EXFLAG_SET says they are already there.
    if ((cert->uiExFlags & SEC_PKI_EXFLAG_SET) == 0 && SEC_PKI_x509_cacheExtns(cert) != 0) {
        return -2;
    }
    // The order of the tests matters. A key usage without the certificate-sign bit rules out a CA
    // even if the basic constraints claim one, and where basic constraints exist they decide
    // alone, so codes 3 and 4 are left for certificates without them.
    if ((cert->uiExFlags & SEC_PKI_EXFLAG_KUSAGE) != 0 && (cert->uiKeyUsage & 0x04) == 0) {
        return 0;
    }
    if ((cert->uiExFlags & SEC_PKI_EXFLAG_BCONS) != 0) {
        return (cert->uiExFlags & SEC_PKI_EXFLAG_CA) != 0 ? 1 : 0;
    }
    if ((cert->uiExFlags & (SEC_PKI_EXFLAG_V1 | SEC_PKI_EXFLAG_SI)) == (SEC_PKI_EXFLAG_V1 | SEC_PKI_EXFLAG_SI)) {
        return 3;
    }
    return (cert->uiExFlags & SEC_PKI_EXFLAG_KUSAGE) != 0 ? 4 : 0;
}

int32_t checkPurposeIke(const Purpose* /*row*/, SEC_PKI_X509_CERT_EXTND_S* cert, int32_t ca) {
    // An extended key usage binds leaf and CA alike, but only when present: a certificate without
    // the extension passes this step.
    if ((cert->uiExFlags & SEC_PKI_EXFLAG_XKUSAGE) != 0 &&
        (cert->uiXKeyUsage & (SEC_PKI_XKU_IPSEC_IKE | SEC_PKI_XKU_ANYEKU)) == 0) {
        return 0;
    }
    // For a CA the checkCa code is handed on unchanged, so the caller can accept 3 or 4 in normal
    // mode and refuse them in strict mode, and can see -2.
    if (ca != 0) {
        return checkCa(cert);
    }
    if ((cert->uiExFlags & SEC_PKI_EXFLAG_KUSAGE) != 0 && (cert->uiKeyUsage & (0x80 | 0x40)) == 0) {
        return 0;
    }
    return 1;
}

}  // namespace

namespace movra_pki {

// The public key of issuer (at chain index position); a DSA key whose parameters are omitted takes those of the
// nearest certificate above it with DSA parameters, as a certification path passes them down.
SEC_PKEY_S* issuerKey(SEC_List_S* chain, int32_t position, SEC_PKI_X509_CERT_EXTND_S* issuer) {
    // The usual case ends here: the key decodes by itself and is returned, owned by the caller. A
    // failed decode is tried again only for a DSA key whose parameters are absent.
    SEC_PKEY_S* key = X509_extractPublicKey(issuer->pstCert);
    const SEC_PUBKEY_INFO_S* info =
        issuer->pstCert->tbsCertificate != nullptr ? issuer->pstCert->tbsCertificate->subjectPublicKeyInfo : nullptr;
    if (key != nullptr || info == nullptr || info->algorithm == nullptr || info->algorithm->parameters != nullptr ||
        SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&info->algorithm->algorithm)) != CID_DSA) {
        return key;
    }
    // Example: certificates 1 and 2 are DSA without parameters and 3 has them. For position 1 the
    // loop passes over 2 and takes those of 3. A certificate with another key type on the way ends
    // the search with null, as parameters can't be inherited across it.
    for (int32_t above = position + 1; above < chain->count; ++above) {
        SEC_PKI_X509_CERT_EXTND_S* cert = chainAt(chain, above);
        const SEC_PUBKEY_INFO_S* upper =
            cert != nullptr && cert->pstCert->tbsCertificate != nullptr ? cert->pstCert->tbsCertificate->subjectPublicKeyInfo
                                                                        : nullptr;
        if (upper == nullptr || upper->algorithm == nullptr ||
            SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&upper->algorithm->algorithm)) != CID_DSA) {
            return nullptr;
        }
        if (upper->algorithm->parameters != nullptr) {
            // Shallow copies on the stack: they borrow the pointers of both certificates, so the
            // issuer's record stays unchanged and nothing in them may be freed.
            SEC_ALG_PUB_IDENTIFIER_S algorithm = *info->algorithm;
            algorithm.parameters = upper->algorithm->parameters;
            SEC_PUBKEY_INFO_S completed = *info;
            completed.algorithm = &algorithm;
            return X509_extractPublicKeyFromInfo(&completed);
        }
    }
    return nullptr;
}

// Looks the certificate up by identity, not by content, to learn its position for issuerKey. One
// that isn't in the chain has nothing above it to inherit from and gets its plain public key.
SEC_PKEY_S* chainKey(SEC_List_S* chain, SEC_PKI_X509_CERT_EXTND_S* cert) {
    int32_t index = 0;
    for (SEC_ListNode_S* node = chain != nullptr ? chain->first : nullptr; node != nullptr; node = node->next, ++index) {
        if (node->data == cert) {
            return issuerKey(chain, index, cert);
        }
    }
    return SEC_PKI_X509_getPubKeyExtnd(cert);
}

}  // namespace movra_pki

namespace {

using movra_pki::issuerKey;

// Phase A: the chain from the peer's list. 0, or -1.
int32_t chainFromPeers(SEC_PKI_X509_STORE_CTX_S* ctx) {
    // A new chain starts with the leaf under its own reference. iLastUntrusted counts the
    // certificates at the bottom that came from the peer, and later phases use it as the limit
    // between peer and store certificates.
    if (ctx->pstChain == nullptr) {
        ctx->pstChain = SEC_LIST_new(sizeof(void*));
        if (ctx->pstChain == nullptr) {
            SEC_PKI_push_error(kFuncValidate, SEC_PKI_ERR_MALLOC_FAILS);
            return -1;
        }
        if (SEC_LIST_addElement(ctx->pstChain, SEC_PKI_X509_refCertExtnd(ctx->pstLeafCert), SEC_LIST_POS_END) != 0) {
            SEC_PKI_X509_freeCertExtended(ctx->pstLeafCert);
            return -1;
        }
        ctx->iLastUntrusted = 1;
    }
    // A working copy, so that certificates can be taken out as they are used without changing the
    // caller's list. Since a used one is gone, two certificates that name each other as issuer
    // can't make the chain grow forever.
    SEC_List_S* work = nullptr;
    if (ctx->pstUntrusted != nullptr) {
        work = SEC_LIST_new(sizeof(void*));
        if (work == nullptr) {
            return -1;
        }
        for (SEC_ListNode_S* at = ctx->pstUntrusted->first; at != nullptr; at = at->next) {
            auto* extnd = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data);
            if (SEC_LIST_addElement(work, SEC_PKI_X509_refCertExtnd(extnd), SEC_LIST_POS_END) != 0) {
                SEC_PKI_X509_freeCertExtended(extnd);
                freeExtndList(work);
                return -1;
            }
        }
    }
    int32_t depth = ctx->pstParam->iDepth;
    SEC_PKI_X509_CERT_EXTND_S* x = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(ctx->pstChain->last->data);
    // The depth counts certificates above the leaf: with depth 1 the loop runs at count 1, adds an
    // issuer and stops at count 2, so the chain holds at most depth plus one.
    while (depth >= ctx->pstChain->count) {
        int32_t self = selfIssued(ctx, x);
        if (self == -2) {
            freeExtndList(work);
            return -1;
        }
        if (self == 1 || work == nullptr) {
            break;
        }
        SEC_PKI_X509_CERT_EXTND_S* issuer = nullptr;
        SEC_ListNode_S* node = nullptr;
        int32_t status = 0;
        bool cross = false;
        if ((ctx->pstParam->uiFlags & SEC_PKI_VERIFY_FLAG_CROSS_CA) != 0 && ctx->pstStore != nullptr) {
            // searchIssuer works through ctx->pfCheckIssued, so the rule is swapped for this one
            // search. It is put back before the status is examined, as a return in between would
            // leave the cross CA rule in place for later checks.
            SEC_PKI_CHECK_ISSUED_CB saved = ctx->pfCheckIssued;
            ctx->pfCheckIssued = checkCrossCaIssued;
            issuer = searchIssuer(ctx, ctx->pstStore->pstCrossCAList, &node, x, &status);
            ctx->pfCheckIssued = saved;
            if (status == -2) {
                freeExtndList(work);
                return -1;
            }
            if (issuer != nullptr) {
                cross = true;
                // The store's list keeps its own reference, so the chain needs one more.
                // iCrossCaPos is the index the certificate is about to take, which equals the
                // count before it is added.
                SEC_PKI_X509_refCertExtnd(issuer);
                ctx->iCrossCaPos = ctx->pstChain->count;
                SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_find_issuer:Found Cross CA certificate");
            }
        }
        if (issuer == nullptr) {
            issuer = searchIssuer(ctx, work, &node, x, &status);
            if (status == -2) {
                freeExtndList(work);
                return -1;
            }
        }
        if (issuer == nullptr) {
            break;
        }
        // A cross CA certificate ends the peer phase. It comes from the store, so iLastUntrusted
        // isn't raised, and the trust store goes on from it as the last element of the chain.
        if (cross) {
            if (SEC_LIST_addElement(ctx->pstChain, issuer, SEC_LIST_POS_END) != 0) {
                SEC_PKI_X509_freeCertExtended(issuer);
                freeExtndList(work);
                return -1;
            }
            break;
        }
        // The working copy's reference moves to the chain with the node.
        if (SEC_LIST_addElement(ctx->pstChain, issuer, SEC_LIST_POS_END) != 0) {
            freeExtndList(work);
            return -1;
        }
        // The node must leave the working list without its data being released; otherwise
        // freeExtndList would drop the reference the chain now holds.
        SEC_LIST_detachNode(work, &node);
        ++ctx->iLastUntrusted;
        x = issuer;
    }
    freeExtndList(work);
    return 0;
}

// Appends a list of referenced certificates to the chain (the chain takes the references); the list record goes.
void appendAll(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_List_S* list) {
    // The concat moves the nodes, so just the emptied list record is left to free. The caller must
    // not use list afterwards.
    SEC_LIST_concat(ctx->pstChain, list);
    tamsec_free(list);
}

// Phases B to F. The saved top is handed back for release.
// The chain completed from the trust store: a self-issued top is looked up there (alone, it must be found; above
// peers, it is set aside in savedTop), then the store is asked for the issuers above the last certificate while
// the depth allows. -2 on a failure that ends the verification, else 1.
int32_t completeFromTrustStore(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S** savedTop) {
    int32_t depth = ctx->pstParam->iDepth;
    SEC_PKI_CA_STORE_S* caStore = ctx->pstStore != nullptr ? ctx->pstStore->pstCAStore : nullptr;
    auto* x = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(ctx->pstChain->last->data);
    int32_t self = selfIssued(ctx, x);
    if (self == -2) {
        return -2;
    }
    // Cleared when the trust store has already supplied the certificate for a lone self-issued
    // leaf, so it isn't asked and appended a second time.
    bool askStore = true;
    if (self == 1) {
        if (ctx->pstChain->count == 1) {
            int32_t error = 0;
            SEC_List_S* above = caStore != nullptr ? SEC_PKI_GetChain_to_TopNode_Cert(caStore, x, 0, &error) : nullptr;
            if (error == -1) {
                return -2;
            }
            // A lone self-signed certificate unknown to the store. If the callback accepts the
            // error, the code goes on and still asks the store below.
            if (above == nullptr) {
                if (report(ctx, SEC_PKI_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, 0, x) == 0) {
                    return -2;
                }
            } else if (above->count == 1) {
                int32_t num = ctx->pstChain->count;
                above = SEC_PKI_check_KeyUsage_list(ctx, above, &num);
                if (above == nullptr) {
                    return -2;
                }
                appendAll(ctx, above);
                // The leaf has been found in the trust store, so no certificate counts as the
                // peer's any more and checkPeerExtensions has nothing to loop over.
                ctx->iLastUntrusted = 0;
                askStore = false;
            } else {
                freeExtndList(above);
            }
        } else {
            SEC_ListNode_S* last = ctx->pstChain->last;
            *savedTop = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(last->data);
            SEC_LIST_detachNode(ctx->pstChain, &last);
            --ctx->iLastUntrusted;
            x = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(ctx->pstChain->last->data);
        }
    }
    if (askStore && depth >= ctx->pstChain->count && caStore != nullptr) {
        int32_t error = 0;
        SEC_List_S* above = SEC_PKI_GetChain_to_TopNode_Cert(caStore, x, 0, &error);
        if (error == -1) {
            return -2;
        }
        // Null without an error means the store knows no issuer. That isn't a failure here;
        // checkChainTop reports it.
        if (above != nullptr) {
            int32_t num = ctx->pstChain->count;
            // The counter starts at the present chain length, so the added certificates share one
            // depth limit with those already there. The function consumes the list, so nothing is
            // left to free when it returns null.
            above = SEC_PKI_check_KeyUsage_list(ctx, above, &num);
            if (above == nullptr) {
                ctx->iError = SEC_PKI_V_ERR_UNABLE_TO_GET_ISSUER_CERT;
                return -2;
            }
            appendAll(ctx, above);
        }
    }
    return 1;
}

// The top of the chain: one not self-issued is either the issuer of the top set aside (which goes back on top,
// as a self-signed certificate in the chain) or an issuer not found; both are reported. -2, 0 (stop) or 1.
int32_t checkChainTop(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S** savedTop) {
    auto* x = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(ctx->pstChain->last->data);
    int32_t self = selfIssued(ctx, x);
    if (self == -2) {
        return -2;
    }
    if (self == 0) {
        // Without a certificate set aside the answer is 0, which leads to the "issuer not found"
        // branch.
        int32_t issued = *savedTop != nullptr ? ctx->pfCheckIssued(ctx, x, *savedTop) : 0;
        if (issued == -2) {
            return -2;
        }
        if (issued != 0) {
            if (SEC_LIST_addElement(ctx->pstChain, *savedTop, SEC_LIST_POS_END) != 0) {
                return 0;
            }
            ctx->pstCurrentCert = *savedTop;
            *savedTop = nullptr;
            // The certificate put back came from the peer, so the whole chain counts as the peer's
            // and its extensions get checked up to the top.
            ctx->iLastUntrusted = ctx->pstChain->count;
            ctx->iError = SEC_PKI_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
        } else {
            // A count above iLastUntrusted shows that the store added something but its path is
            // incomplete; otherwise nothing was found locally for the peer's last certificate.
            ctx->iError = ctx->iLastUntrusted < ctx->pstChain->count ? SEC_PKI_V_ERR_UNABLE_TO_GET_ISSUER_CERT
                                                                      : SEC_PKI_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
            ctx->pstCurrentCert = x;
        }
        ctx->iErrorDepth = ctx->pstChain->count - 1;
        if (callback(ctx, 0) == 0) {
            return 0;
        }
    }
    return 1;
}

// The extensions of the certificates from the peer's side: critical ones not handled, CA marks, the purpose and
// the path length. 0 when a report stops the verification, else 1.
int32_t checkPeerExtensions(SEC_PKI_X509_STORE_CTX_S* ctx) {
    uint32_t flags = ctx->pstParam->uiFlags;
    int32_t below = 0;
    for (int32_t i = 0; i < ctx->iLastUntrusted; ++i) {
        SEC_PKI_X509_CERT_EXTND_S* cert = chainAt(ctx->pstChain, i);
        if (cert == nullptr) {
            return 0;
        }
        if ((flags & SEC_PKI_VERIFY_FLAG_IGNORE_CRITICAL) == 0 && (cert->uiExFlags & SEC_PKI_EXFLAG_CRITICAL) != 0 &&
            report(ctx, SEC_PKI_V_ERR_UNHANDLED_CRITICAL_EXTENSION, i, cert) == 0) {
            return 0;
        }
        int32_t ca = checkCa(cert);
        if (ca == -2) {
            return 0;
        }
        bool strict = (flags & SEC_PKI_VERIFY_FLAG_CROSS_CA) != 0;
        // A leaf need not be a CA, but in strict mode one that counts as a CA must do so by basic
        // constraints. Above the leaf 0 is refused, and strict mode demands 1: key usage alone (4)
        // at index 1 passes normally and is an invalid CA under the cross CA flag.
        bool bad = i == 0 ? strict && ca != 0 && ca != 1 : ca == 0 || (strict && ca != 1);
        if (bad && report(ctx, SEC_PKI_V_ERR_INVALID_CA, i, cert) == 0) {
            return 0;
        }
        // The purpose is judged only if one is set and the 0x2 switch is on. A purpose without a
        // table row passes, except in strict mode.
        if (ctx->pstParam->iPurpose > 0 && movra_pki::keyUsageCheckOn(0x2)) {
            int32_t id = ctx->pstParam->iPurpose;
            const Purpose* row = bsearchRows(g_purposestandard, 1, [id](const Purpose& r) { return id - r.id; });
            bool badPurpose = false;
            if (row != nullptr) {
                int32_t p = row->check(row, cert, i > 0 ? 1 : 0);
                if (p == -2) {
                    return 0;
                }
                badPurpose = p == 0 || (strict && p != 1);
            } else {
                badPurpose = strict;
            }
            if (badPurpose && report(ctx, SEC_PKI_V_ERR_INVALID_PURPOSE, i, cert) == 0) {
                return 0;
            }
        }
        // The limit counts the intermediates below this one that are not self-issued: a CA's key-rollover
        // certificates take no part of it.
        if (i >= 2 && cert->iPathLen != -1 && below > cert->iPathLen &&
            report(ctx, SEC_PKI_V_ERR_PATH_LENGTH_EXCEEDED, i, cert) == 0) {
            return 0;
        }
        if (i >= 1) {
            // Self-issued by name alone (RFC 5280, section 6.1): a rollover certificate is signed by the old key.
            int32_t names =
                movra_pki::compareNames(X509_getIssuerName(cert->pstCert), X509_getSubjectName(cert->pstCert));
            if (names == -2) {
                return 0;
            }
            // Counted after the test, since a certificate takes no part in its own limit.
            below += names == 0 ? 0 : 1;
        }
    }
    return 1;
}

// Revocation, when the flags ask for it. 0 when it stops the verification, else 1.
int32_t checkRevocation(SEC_PKI_X509_STORE_CTX_S* ctx) {
    if ((ctx->pstParam->uiFlags & SEC_PKI_VERIFY_FLAG_CRL_CHECK) != 0) {
        if (ctx->pfCheckRevocation(ctx) == 0) {
            return 0;
        }
    } else {
        SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "SEC_PKI_checkRevocationForCert:No need to check revocation");
    }
    return 1;
}

// Signatures and validity times, from the top down; the result of the verification.
int32_t checkSignaturesAndTimes(SEC_PKI_X509_STORE_CTX_S* ctx) {
    // Going down from the top, xi is the issuer and xs the certificate being checked. A
    // self-issued top plays both roles, so its signature is checked with its own key.
    int32_t n = ctx->pstChain->count - 1;
    ctx->iErrorDepth = n;
    SEC_PKI_X509_CERT_EXTND_S* xi = chainAt(ctx->pstChain, n);
    ctx->pstCurrentBaseCrl = baseCrlAt(ctx, n);
    if (xi == nullptr) {
        ctx->iError = -1;
        ctx->pstCurrentCert = nullptr;
        return 0;
    }
    SEC_PKI_X509_CERT_EXTND_S* xs = xi;
    int32_t self = selfIssued(ctx, xi);
    if (self == -2) {
        return -2;
    }
    if (self == 0) {
        // The chain is a lone certificate without an issuer, so no key exists to check it with.
        // The callback's answer becomes the result directly.
        if (n == 0) {
            ctx->iError = SEC_PKI_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
            ctx->pstCurrentCert = xi;
            return callback(ctx, 0);
        }
        // A top that isn't self-issued gets here only after the callback accepted the error from
        // checkChainTop. It then serves as the source of the key, and checking starts with the
        // certificate below it.
        --n;
        ctx->iErrorDepth = n;
        xs = chainAt(ctx->pstChain, n);
    }
    while (n >= 0) {
        ctx->iErrorDepth = n;
        if (xs->iSigVerified == 0) {
            // The position must be the issuer's own, because issuerKey looks for DSA parameters
            // above it: n when the certificate signs itself, n + 1 otherwise.
            SEC_PKEY_S* key = issuerKey(ctx->pstChain, xs == xi ? n : n + 1, xi);
            bool verified = false;
            if (key == nullptr) {
                if (report(ctx, SEC_PKI_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, n, xi) == 0) {
                    return 0;
                }
            } else if (X509_verifySignature(xs->pstCert, key) != 0) {
                ctx->pstCurrentBaseCrl = baseCrlAt(ctx, n);
                if (report(ctx, SEC_PKI_V_ERR_CERT_SIGNATURE_FAILURE, n, xs) == 0) {
                    CRYPT_PKEY_free(key);
                    return 0;
                }
            } else {
                verified = true;
            }
            CRYPT_PKEY_free(key);
            // Only a signature that verified earns the mark: an accepted error is met again next time.
            if (verified) {
                xs->iSigVerified = 1;
            }
        }
        // Set again before the time check, so a callback asking for the current base CRL gets the
        // one of this depth even when the signature step was skipped for a marked certificate.
        ctx->pstCurrentBaseCrl = baseCrlAt(ctx, n);
        if (SEC_PKI_check_cert_time(ctx, xs) == 0) {
            return 0;
        }
        ctx->pstCurrentIssuer = xi;
        ctx->pstCurrentCert = xs;
        // An iError of -1 is the starting value, not a finding, so the callback sees 0 for a
        // certificate that passed. The old value is then restored: a later failure that sets no
        // code of its own still leaves a nonzero error.
        int32_t previous = ctx->iError;
        if (ctx->iError == -1) {
            ctx->iError = 0;
        }
        int32_t ok = callback(ctx, 1);
        ctx->iError = previous;
        if (ok == 0) {
            return 0;
        }
        --n;
        if (n >= 0) {
            xi = xs;
            xs = chainAt(ctx->pstChain, n);
            ctx->pstCurrentBaseCrl = baseCrlAt(ctx, n);
        }
    }
    return 1;
}

int32_t verifyAfterPeers(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S** savedTop) {
    int32_t result = completeFromTrustStore(ctx, savedTop);
    if (result != 1) {
        return result;
    }
    result = checkChainTop(ctx, savedTop);
    if (result != 1) {
        return result;
    }
    // Both checks run before the signatures, so a callback that hears of an extension or
    // revocation error can't assume the certificate's signature has been verified.
    if (checkPeerExtensions(ctx) == 0 || checkRevocation(ctx) == 0) {
        return 0;
    }
    return checkSignaturesAndTimes(ctx);
}

// Called on failure exits. A 0 left from an earlier successful validation would read as success,
// so it becomes -1, while a more precise error code already stored is kept.
void updateVerifyResult(SEC_PKI_OBJ_S* obj) {
    if (obj != nullptr && obj->iVerifyResult == 0) {
        obj->iVerifyResult = -1;
    }
}

// The entries may be the noCrl() placeholder, which is no CRL record, so no CRL destructor is
// given here; the list record is then freed.
void freeBaseCrls(SEC_PKI_X509_STORE_CTX_S* ctx) {
    if (ctx->pstBaseCrlsByDepth != nullptr) {
        SEC_LIST_deleteAll(ctx->pstBaseCrlsByDepth, SEC_PKI_Dummy_List_Free);
        tamsec_free(ctx->pstBaseCrlsByDepth);
        ctx->pstBaseCrlsByDepth = nullptr;
    }
}

}  // namespace

namespace movra_pki {

void* listAt(SEC_List_S* list, int32_t index) {
    // Walks from the front, so the cost grows with the index. A null list, a negative index and
    // one past the end all give null.
    int32_t at = 0;
    for (SEC_ListNode_S* node = list != nullptr ? list->first : nullptr; node != nullptr; node = node->next) {
        if (at++ == index) {
            return node->data;
        }
    }
    return nullptr;
}

}  // namespace movra_pki

extern "C" {

SEC_PKI_VERIFY_PARAM_S* SEC_PKI_verifyParamNew(void) {
    auto* param = movra_pki::newZeroed<SEC_PKI_VERIFY_PARAM_S>();
    if (param == nullptr) {
        SEC_PKI_push_error(kFuncValidate, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    // With the default bit set, a new parameter record takes the set values of whatever it
    // inherits from, even over ones it already holds.
    param->uiInheritFlags = kInheritDefault;
    return param;
}

int32_t SEC_PKI_X509_verifyParamInherit(SEC_PKI_VERIFY_PARAM_S* dest, const SEC_PKI_VERIFY_PARAM_S* src) {
    if (dest == nullptr || src == nullptr) {
        return 1;
    }
    uint32_t inherit = dest->uiInheritFlags | src->uiInheritFlags;
    // The "once" bit clears the destination's own inherit flags before the lock is tested, but
    // this call still works with the joined value read above.
    if ((inherit & kInheritOnce) != 0) {
        dest->uiInheritFlags = 0;
    }
    if ((inherit & kInheritLocked) != 0) {
        return 1;
    }
    bool defaults = (inherit & kInheritDefault) != 0;
    // -1 is "no depth set" and 0 "no purpose set"; such source values are passed over unless
    // overwriting is asked for. Inheriting "IKE" into a fresh record with depth 5 keeps the 5, as
    // that row has -1, but replaces the purpose with 1.
    if ((inherit & kInheritOverwrite) != 0 || (src->iDepth != -1 && (defaults || dest->iDepth == -1))) {
        dest->iDepth = src->iDepth;
    }
    if ((inherit & kInheritOverwrite) != 0 || (src->iPurpose != 0 && (defaults || dest->iPurpose == 0))) {
        dest->iPurpose = src->iPurpose;
    }
    // Flags add up rather than replace; the reset bit empties them first, so the destination ends
    // with the source's flags alone.
    if ((inherit & kInheritResetFlags) != 0) {
        dest->uiFlags = 0;
    }
    dest->uiFlags |= src->uiFlags;
    return 1;
}

int32_t SEC_PKI_X509_storeCtxInit(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_STORE_S* store,
                                  SEC_PKI_X509_CERT_EXTND_S* leaf, SEC_List_S* untrusted) {
    if (ctx == nullptr) {
        return -1;
    }
    // Old contents are overwritten, not released, so a context in use must be cleaned up before it
    // is set up again. Store, leaf and untrusted list are borrowed and must outlive the context.
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->pstStore = store;
    ctx->pstLeafCert = leaf;
    ctx->pstUntrusted = untrusted;
    // -1 tells "nothing reported yet" from a real code. Likewise iCrossCaPos stays -1 until a
    // cross CA certificate joins the chain.
    ctx->iError = -1;
    ctx->iCrossCaPos = -1;
    ctx->pfVerifyCb = nullCallback;
    ctx->pfCheckIssued = SEC_PKI_check_issued;
    ctx->pfCheckRevocation = SEC_PKI_check_revocation;
    ctx->pfGetCrl = SEC_PKI_get_crl;
    ctx->pfCheckCrl = SEC_PKI_x509_validateCRL;
    ctx->pfCertCrl = SEC_PKI_cert_crl;
    ctx->iAppError = 1;
    ctx->pstParam = SEC_PKI_verifyParamNew();
    return ctx->pstParam != nullptr ? 0 : -1;
}

void SEC_PKI_X509_storeCtxCleanUp(SEC_PKI_X509_STORE_CTX_S* ctx) {
    if (ctx == nullptr) {
        return;
    }
    // The hook runs first, while the chain and parameters can still be read. The borrowed store,
    // leaf and untrusted list aren't freed here.
    if (ctx->pfCleanup != nullptr) {
        ctx->pfCleanup(ctx);
    }
    freeExtndList(ctx->pstChain);
    ctx->pstChain = nullptr;
    SEC_PKI_X509_freeCertExtended(ctx->pstStoreCrlIssuer);
    ctx->pstStoreCrlIssuer = nullptr;
    freeBaseCrls(ctx);
    tamsec_free(ctx->pstParam);
    ctx->pstParam = nullptr;
}

int32_t SEC_PKI_X509_storeCtxSetDefault(SEC_PKI_X509_STORE_CTX_S* ctx, const char* name) {
    if (ctx == nullptr || name == nullptr) {
        return 0;
    }
    // The table must stay sorted by strcmp and the 2 must equal its row count, or the search
    // misses names. An unknown name returns 0 and leaves the context unchanged.
    const SEC_PKI_VERIFY_PARAM_S* row =
        bsearchRows(g_defaultTable, 2, [name](const SEC_PKI_VERIFY_PARAM_S& r) { return std::strcmp(name, r.acName); });
    if (row == nullptr) {
        return 0;
    }
    return SEC_PKI_X509_verifyParamInherit(ctx->pstParam, row);
}

void SEC_PKI_X509_storeCtxSetVerify_cb(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_VERIFY_CB callbackFunction) {
    if (ctx != nullptr) {
        // Null is stored as given; SEC_PKI_X509_verifyChain then refuses to run and returns -1.
        ctx->pfVerifyCb = callbackFunction;
    }
}

// A result of -1 is ambiguous: it stands for a null context and for one in which no error was
// recorded.
int32_t SEC_PKI_X509_storeCtxGetError(const SEC_PKI_X509_STORE_CTX_S* ctx) { return ctx != nullptr ? ctx->iError : -1; }

int32_t SEC_PKI_X509_storeCtxGetErrorDepth(const SEC_PKI_X509_STORE_CTX_S* ctx) {
    return ctx != nullptr ? ctx->iErrorDepth : -1;
}

SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_storeCtxGetCurrentCert(const SEC_PKI_X509_STORE_CTX_S* ctx) {
    return ctx != nullptr ? ctx->pstCurrentCert : nullptr;
}

int32_t SEC_PKI_X509_storeCtxGetCrossCaPos(const SEC_PKI_X509_STORE_CTX_S* ctx) {
    return ctx != nullptr ? ctx->iCrossCaPos : -1;
}

X509_CRL_S* SEC_PKI_X509_storeCtxGetCurrentBaseCRL(const SEC_PKI_X509_STORE_CTX_S* ctx) {
    return ctx != nullptr ? ctx->pstCurrentBaseCrl : nullptr;
}

void* SEC_PKI_X509_storeCtxGetObjHandle(const SEC_PKI_X509_STORE_CTX_S* ctx) {
    return ctx != nullptr ? ctx->pvObjHandle : nullptr;
}

int32_t SEC_PKI_X509_storeCtxSetAppError(SEC_PKI_X509_STORE_CTX_S* ctx, int32_t error) {
    if (ctx == nullptr) {
        return -1;
    }
    ctx->iAppError = error;
    return 0;
}

int32_t SEC_PKI_check_issued(SEC_PKI_X509_STORE_CTX_S* /*ctx*/, SEC_PKI_X509_CERT_EXTND_S* cert,
                             SEC_PKI_X509_CERT_EXTND_S* issuer) {
    int32_t result = SEC_PKI_X509_checkIssued_withkeyUsage(cert, issuer);
    // Turns the helper's convention around: its 0 means "issued" and becomes 1, -2 is kept for a
    // memory failure, and other reasons become 0.
    return result == 0 ? 1 : (result == -2 ? -2 : 0);
}

// Takes over candidates: the list comes back shortened, or it is freed and null is returned when
// nothing remains. The certificates behind the first unsuitable one go too, since the path upwards
// is broken there.
SEC_List_S* SEC_PKI_check_KeyUsage_list(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_List_S* candidates, int32_t* counter) {
    if (candidates == nullptr) {
        return nullptr;
    }
    int32_t depth = ctx != nullptr && ctx->pstParam != nullptr ? ctx->pstParam->iDepth : 0;
    SEC_ListNode_S* cut = nullptr;
    for (SEC_ListNode_S* at = candidates->first; at != nullptr; at = at->next) {
        if (SEC_PKI_check_KeyUsage(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(at->data)) != 0) {
            cut = at;
            break;
        }
        int32_t before = counter != nullptr ? (*counter)++ : 0;
        // The certificate that reaches the limit is kept and the cut comes after it. With depth 2
        // and a counter starting at 1, the first sees 1 and the second sees 2 and is the last,
        // giving three in the chain.
        if (before >= depth) {
            cut = at->next;
            break;
        }
    }
    while (cut != nullptr) {
        SEC_ListNode_S* next = cut->next;
        SEC_LIST_deleteNode(candidates, cut, releaseExtnd);
        cut = next;
    }
    if (candidates->count == 0) {
        tamsec_free(candidates);
        return nullptr;
    }
    return candidates;
}

int32_t SEC_PKI_check_cert_time(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S* cert) {
    SEC_DATETIME_S* now = nullptr;
    const SEC_DATETIME_S* at = nullptr;
    // at points either into the parameters or to the time allocated here; now is freed at the end,
    // and stays null in the first case.
    if ((ctx->pstParam->uiFlags & SEC_PKI_VERIFY_FLAG_USE_TIME) != 0) {
        at = &ctx->pstParam->stVerifyTime;
    } else {
        now = SEC_sysTime();
        at = now;
    }
    if (at == nullptr) {
        return 0;
    }
    int32_t result = 1;
    SEC_DATETIME_S* notBefore = X509_extractNotBefore(cert->pstCert);
    SEC_DATETIME_S* notAfter = notBefore != nullptr ? X509_extractNotAfter(cert->pstCert) : nullptr;
    if (notBefore == nullptr || notAfter == nullptr) {
        result = 0;
    } else {
        // A result of 3 means the first date is the later one, and 0 that the dates couldn't be
        // compared. So 3 here is "not yet valid", while with the arguments the other way round
        // below it is "expired".
        int compared = SEC_compareDates(notBefore, at, nullptr);
        if ((compared == 3 || compared == 0) &&
            report(ctx,
                   compared == 3 ? SEC_PKI_V_ERR_CERT_NOT_YET_VALID : SEC_PKI_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD,
                   ctx->iErrorDepth, cert) == 0) {
            result = 0;
        } else {
            // Also reached when the callback accepted a problem with the start date, so one
            // certificate can cause two reports. The depth reported is the one the caller has put
            // in iErrorDepth.
            compared = SEC_compareDates(at, notAfter, nullptr);
            if (compared == 3 || compared == 0) {
                result = report(ctx,
                                compared == 3 ? SEC_PKI_V_ERR_CERT_HAS_EXPIRED
                                              : SEC_PKI_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD,
                                ctx->iErrorDepth, cert) != 0
                             ? 1
                             : 0;
            }
        }
    }
    tamsec_free(notBefore);
    tamsec_free(notAfter);
    tamsec_free(now);
    return result;
}

int32_t SEC_PKI_X509_verifyChain(SEC_PKI_X509_STORE_CTX_S* ctx) {
    // Returns 1 when the chain holds or the callback accepted what was found. The callers must
    // test for exactly 1, because -1 and -2 are nonzero as well.
    if (ctx == nullptr || ctx->pstParam == nullptr || ctx->pstLeafCert == nullptr || ctx->pfVerifyCb == nullptr) {
        return -1;
    }
    if (chainFromPeers(ctx) != 0) {
        return -1;
    }
    SEC_PKI_X509_CERT_EXTND_S* savedTop = nullptr;
    int32_t result = verifyAfterPeers(ctx, &savedTop);
    // The base CRL list serves just one run. The current CRL pointers are cleared with it, while
    // the chain stays in the context until SEC_PKI_X509_storeCtxCleanUp.
    freeBaseCrls(ctx);
    ctx->pstCurrentBaseCrl = nullptr;
    ctx->pstCurrentCrl = nullptr;
    SEC_PKI_X509_freeCertExtended(savedTop);
    return result;
}

int32_t SEC_PKI_objValidateCertChain(SEC_PKI_OBJ_S* obj, SEC_List_S* certificates, uint32_t flags) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstCtx == nullptr || certificates == nullptr) {
        SEC_PKI_push_error(kFuncValidate, SEC_PKI_ERR_INVALID_ARGS);
        updateVerifyResult(obj);
        return -1;
    }
    if (flags >= kMaxFlags) {
        SEC_PKI_push_error(kFuncValidate, SEC_PKI_ERR_INVALID_FLAG);
        updateVerifyResult(obj);
        return -1;
    }
    if (certificates->count == 0) {
        SEC_PKI_push_error(kFuncValidate, 3016);
        updateVerifyResult(obj);
        return -1;
    }
    SEC_List_S* peers = SEC_LIST_new(sizeof(void*));
    // Setting peers to null on a failure also ends the loop, and the test below then covers both a
    // failed list and a failed element.
    for (SEC_ListNode_S* at = certificates->first; peers != nullptr && at != nullptr; at = at->next) {
        SEC_PKI_X509_CERT_EXTND_S* extnd = SEC_PKI_X509_createCertExtnd(static_cast<X509_CERT_S*>(at->data));
        if (extnd == nullptr || SEC_LIST_addElement(peers, extnd, SEC_LIST_POS_END) != 0) {
            SEC_PKI_X509_freeCertExtended(extnd);
            freeExtndList(peers);
            peers = nullptr;
        }
    }
    if (peers == nullptr) {
        SEC_PKI_push_error(kFuncValidate, 3016);
        updateVerifyResult(obj);
        return -1;
    }
    SEC_PKI_CTX_S* context = obj->pstCtx;
    int32_t rc = -1;
    {
        // The cross CA certificates are shared with the store, and a validation changes them: it
        // takes references, caches extensions and sets the signature mark. Hence the write mode,
        // although the trust data is merely looked up.
        movra_pki::CtxLock trust(context, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_WRITE);
        movra_pki::CtxLock crl(context, SEC_PKI_LOCK_CRL, SEC_PKI_LOCK_READ);
        movra_pki::CtxLock cross(context, SEC_PKI_LOCK_CROSS_CA, SEC_PKI_LOCK_WRITE);
        SEC_PKI_X509_STORE_CTX_S store;
        if (!trust.ok() || !crl.ok() || !cross.ok() ||
            SEC_PKI_X509_storeCtxInit(&store, context->pstStore,
                                      static_cast<SEC_PKI_X509_CERT_EXTND_S*>(peers->first->data), peers) != 0) {
            obj->iVerifyResult = -1;
        } else {
            movra_pki::ValidationMark mark(context);
            SEC_PKI_X509_verifyParamInherit(store.pstParam, &obj->stVerifyParam);
            // SEC_PKI_X509_verifyParamInherit doesn't carry the time over, so it is copied here;
            // without this a verification at a fixed time would use a zeroed date.
            store.pstParam->stVerifyTime = obj->stVerifyParam.stVerifyTime;
            store.pvAppData = obj->pvVerifyAppData;
            store.pvObjHandle = obj->pvConnHandle;
            // Nonzero flags replace the object's flags instead of adding to them; 0 means "use the
            // object's". This has to come before the in-band CRL test, which reads the final
            // value.
            if (flags != 0) {
                store.pstParam->uiFlags = flags;
            }
            if ((store.pstParam->uiFlags & SEC_PKI_VERIFY_FLAG_INBAND_CRL) != 0) {
                store.pstObjCrlList = obj->pstInbandCrlList;
            }
            // Inherited after the object's parameters, so the object's depth survives the row's -1
            // while the IKE purpose is filled in.
            SEC_PKI_X509_storeCtxSetDefault(&store, "IKE");
            if (obj->pfVerifyCb != nullptr) {
                store.pfVerifyCb = obj->pfVerifyCb;
            }
            rc = SEC_PKI_X509_verifyChain(&store);
            // An accepted error may still stand in store.iError, so on success the result is set
            // to 0 outright rather than copied.
            if (rc == 1) {
                obj->iAppVerifyResult = 1;
                obj->iVerifyResult = 0;
            } else {
                obj->iAppVerifyResult = store.iAppError;
                obj->iVerifyResult = store.iError;
            }
        }
        SEC_PKI_X509_storeCtxCleanUp(&store);
    }
    freeExtndList(peers);
    if (obj->iVerifyResult != 0 || rc != 1) {
        SEC_PKI_push_error(kFuncValidate, 2006);
        updateVerifyResult(obj);
        return -1;
    }
    // The object keeps its own copy of the leaf, so the caller may free its list after the call.
    X509_CERT_S* copy = SEC_dupCertificate(static_cast<X509_CERT_S*>(certificates->first->data));
    if (copy == nullptr) {
        SEC_PKI_push_error(kFuncValidate, 4022);
        updateVerifyResult(obj);
        return -1;
    }
    {
        movra_pki::CtxLock cache(context, SEC_PKI_LOCK_PEER_CACHE, SEC_PKI_LOCK_WRITE);
        // A cache size of 0 turns the cache off and the step is skipped. If adding fails, the
        // validation counts as failed although the chain was good.
        if (!cache.ok() ||
            (context->iPeerCacheSize > 0 && SEC_PKI_add_peer_cert(&context->pstPeerCache, copy, context->iPeerCacheSize) != 0)) {
            X509_freeCert(copy);
            obj->iVerifyResult = -1;
            return -1;
        }
    }
    // The former certificate is released only after the last step that can fail, so a failed
    // validation leaves it in place.
    X509_freeCert(obj->pstPeerCertInUse);
    obj->pstPeerCertInUse = copy;
    return 0;
}

int32_t SEC_PKI_objSetVerify(SEC_PKI_OBJ_S* obj, SEC_PKI_VERIFY_CB callbackFunction, void* appData) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || callbackFunction == nullptr) {
        SEC_PKI_push_error(kFuncValidate, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The callback gets ok 0 for an error and ok 1 for a certificate that passed, with appData as
    // its third argument. Returning 0 stops the verification even for a passed certificate.
    obj->pfVerifyCb = callbackFunction;
    obj->pvVerifyAppData = appData;
    return 0;
}

// 0 means the last validation succeeded. A -1 can come from a null object as well as from a failed
// validation without a code of its own.
int32_t SEC_PKI_objGetVerifyResult(SEC_PKI_OBJ_S* obj) {
    if (obj == nullptr) {
        SEC_PKI_push_error(kFuncResult, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return obj->iVerifyResult;
}

int32_t SEC_PKI_objGetAppVerifyResult(SEC_PKI_OBJ_S* obj, int32_t* result) {
    if (obj == nullptr || result == nullptr) {
        return -1;
    }
    *result = obj->iAppVerifyResult;
    return 0;
}

int32_t SEC_PKI_objGetPeerCertInUse(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert) {
    if (obj == nullptr || cert == nullptr) {
        SEC_PKI_push_error(kFuncValidate, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // No validation has succeeded yet: -1 is returned without pushing an error, and *cert isn't
    // written.
    if (obj->pstPeerCertInUse == nullptr) {
        return -1;
    }
    *cert = SEC_dupCertificate(obj->pstPeerCertInUse);
    return *cert != nullptr ? 0 : -1;
}

int32_t SEC_PKI_objSetHandle(SEC_PKI_OBJ_S* obj, void* handle) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr) {
        SEC_PKI_push_error(kFuncSetHandle, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The pointer is kept as it is and not owned. During validation it is passed to the store
    // context, where a callback reads it with SEC_PKI_X509_storeCtxGetObjHandle.
    obj->pvConnHandle = handle;
    return 0;
}

void* SEC_PKI_objGetHandle(SEC_PKI_OBJ_S* obj) {
    if (!movra_pki::clearRing()) {
        return nullptr;
    }
    if (obj == nullptr) {
        SEC_PKI_push_error(kFuncGetHandle, SEC_PKI_ERR_INVALID_ARGS);
        return nullptr;
    }
    // Null can also mean that no handle was set, so it is not by itself a sign of failure.
    return obj->pvConnHandle;
}

}  // extern "C"
