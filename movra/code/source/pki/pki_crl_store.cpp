// CRL stores: a context's loaded CRLs (under its CRL lock) and an object's in-band CRLs, each CRL with the values
// CRL checking reads again and again cached at load; removal, listing and the choice of a CRL for a certificate.
#include <cstring>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_hash.h"
#include "sec_log.h"
#include "sec_pem.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_verify.h"
#include "tamsec_osal.h"

namespace {

// First argument of SEC_PKI_push_error, telling which function failed; the second gives the
// reason. The six look-ups by certificate pass their codes as plain numbers from 186 to 192
// instead.
enum : uint32_t {
    kFuncLoadFile = 90,
    kFuncCtxLoadBuffer = 91,
    kFuncObjLoadBuffer = 94,
    kFuncCtxRemove = 96,
    kFuncFillCache = 100,
    kFuncLoad = 102,
    kFuncCtxList = 107,
    kFuncHash = 137,
    kFuncObjList = 159,
    kFuncRemove = 160,
    kFuncObjRemove = 161,
    kFuncObjRemoveAll = 162,
    kFuncDeltaChoice = 185,
    kFuncBaseChoice = 187,
    kFuncLoadFileEx = 299,
};

// Length of a SHA-1 digest in bytes, and of the comparison that finds duplicates.
constexpr uint32_t kHashSize = 20;
// Built from the ReasonFlags layout: bit 0 is unused, so the first octet keeps 0x7F, and bit 8 is
// the top bit of the second octet, 0x80 << 8 = 0x8000.
constexpr uint32_t kIdpReasonMask = 0x807F;

// List callback that frees the CRL itself along with its node; the lists own their CRLs.
void releaseCrl(void* element) { X509CRL_free(static_cast<X509_CRL_S*>(element)); }

// Needed before loadToCrlStore, which decodes every type other than PEM as ASN.1.
bool validType(uint32_t type) { return type == SEC_PKI_CRL_FILETYPE_PEM || type == SEC_PKI_CRL_FILETYPE_ASN1; }

// The reason bits of a ReasonFlags value: first octet, then the second shifted up.
uint32_t reasonBits(const SEC_AsnBits_S& bits) {
    // Rounds up to whole octets: 9 bits give length 2. Octets 0x60 0x80 then become 0x60 | 0x8000
    // = 0x8060.
    uint32_t length = (bits.uiBitCount + 7) / 8;
    uint32_t value = 0;
    if (length > 0 && bits.pucData != nullptr) {
        value = bits.pucData[0];
        if (length > 1) {
            value |= static_cast<uint32_t>(bits.pucData[1]) << 8;
        }
    }
    // Drops the unused bits: a single octet 0xE0 becomes 0x60.
    return value & kIdpReasonMask;
}

// Step 6 of a load: the cached values. False on a memory failure.
bool fillCache(X509_CRL_S* crl) {
    // Expects a fresh zeroed cache, because flags are only added here. The order matters: CRL
    // number and delta indicator come first since SEC_PKI_cacheIdpFlags reads them, and the
    // reasons depend on the flags it sets.
    SEC_PKI_CRL_CACHE_S* cache = crl->pstCrlCache;
    SEC_List_S* extensions = X509CRL_getExtns(crl);
    cache->pstCrlNumber = X509CRLExtn_extractCRLNumber(extensions);
    cache->pstDeltaCrlIndicator = X509CRLExtn_extractDeltaCRLIndicator(extensions);
    // Recorded as a flag and not refused, so the CRL still enters the store.
    if (cache->pstDeltaCrlIndicator != nullptr && cache->pstCrlNumber == nullptr) {
        cache->uiCrlFlags |= SEC_PKI_CRL_FLAG_DELTA_WITHOUT_NUMBER;
    }
    for (SEC_ListNode_S* at = extensions != nullptr ? extensions->first : nullptr; at != nullptr; at = at->next) {
        auto* extn = static_cast<SEC_EXTN_S*>(at->data);
        int32_t cid = X509_getCIDFromExtn(extn);
        if (cid == CID_CE_FRESHESTCRL) {
            cache->uiCrlFlags |= SEC_PKI_CRL_FLAG_FRESHEST;
        }
        // The distribution point and delta indicator are handled by this code and may be critical.
        // Any other critical extension marks the CRL.
        if (X509Extn_getCritical(extn) == 1 && cid != CID_CE_ISSUINGDISTRIBUTIONPOINT &&
            cid != CID_CE_DELTACRLINDICATOR) {
            cache->uiCrlFlags |= SEC_PKI_CRL_FLAG_CRITICAL;
        }
        // The loop can only set these two flags, so once both are there the remaining extensions
        // have nothing to add.
        if ((cache->uiCrlFlags & (SEC_PKI_CRL_FLAG_FRESHEST | SEC_PKI_CRL_FLAG_CRITICAL)) ==
            (SEC_PKI_CRL_FLAG_FRESHEST | SEC_PKI_CRL_FLAG_CRITICAL)) {
            break;
        }
    }
    // Without an onlySomeReasons field the CRL covers every reason; the step below narrows this
    // when the field is present.
    cache->uiIdpReasons = SEC_PKI_ALL_REASONS;
    // Presence is tested apart from decoding, so that an extension that fails to decode is not
    // mistaken for an absent one.
    if (X509CRL_getExtnByCID(crl, CID_CE_ISSUINGDISTRIBUTIONPOINT) != nullptr) {
        cache->pstIdp = X509CRLExtn_extractIDP(extensions);
        if (cache->pstIdp == nullptr) {
            // An IDP that does not decode cannot be honoured: the CRL is marked invalid rather than read as whole.
            cache->uiIdpFlags |= SEC_PKI_IDP_PRESENT | SEC_PKI_IDP_INVALID;
        }
    }
    if (cache->pstIdp != nullptr) {
        SEC_PKI_cacheIdpFlags(cache, cache->pstIdp);
        if ((cache->uiIdpFlags & SEC_PKI_IDP_REASONS) != 0) {
            cache->uiIdpReasons = reasonBits(cache->pstIdp->onlySomeReasons);
        }
        // Expands a relative point name with the CRL issuer, as SEC_PKI_IdpCheckDp needs. An IDP
        // without a point name gives 1 and passes.
        if (SEC_PKI_setDpname(cache->pstIdp->distributionPoint, X509CRL_getIssuer(crl)) != 1) {
            return false;
        }
    }
    if (X509CRL_getExtnByCID(crl, CID_CE_AUTHORITYKEYIDENTIFIER) != nullptr) {
        cache->pstAkid = X509Extn_extractAKID(extensions);
    }
    // May raise the same critical flag as the loop above, this time for extensions of single
    // revoked entries.
    SEC_PKI_x509_checkCRLEntryExtension(crl);
    // The extraction calls above are not checked one by one for lack of memory; this single look
    // at the ring covers them.
    return !movra_pki::popMemoryFailure();
}

// The load routine: decode (or take) a CRL, cache its values and put it at the head of list. 0 or -1.
int32_t loadToCrlStore(SEC_PKI_CTX_S* ctx, SEC_List_S* list, const uint8_t* buffer, uint32_t length, uint32_t type,
                       X509_CRL_S* given) {
    // A CRL handed in stays with the caller until the load succeeds; from then on the list owns it
    // and frees it. A CRL decoded here is freed by fail on every later error.
    X509_CRL_S* crl = given;
    if (crl == nullptr) {
        if (type == SEC_PKI_CRL_FILETYPE_PEM) {
            // The size limit applies to PEM input only and is checked before any decoding.
            uint32_t limit = TAMSEC_getPemMaxSize();
            if (length > limit) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                        "SEC_PKI_loadBufferToCRLStore : Input PEM buffer size (0x%02x) is more than 256K or value set "
                        "by TAMSEC_setPemMaxSize function : 0x%02x",
                        length, limit);
                SEC_PKI_push_error(kFuncLoad, 5017);
                return -1;
            }
            crl = pem_decodeCRL_withLen(reinterpret_cast<const char*>(buffer), length, nullptr, 0);
        } else {
            uint32_t used = 0;
            crl = X509CRL_decode(buffer, static_cast<int32_t>(length), &used);
        }
        if (crl == nullptr) {
            SEC_PKI_push_error(kFuncLoad, 5003);
            return -1;
        }
    }
    // Common exit for errors after decoding. A code of 0 pushes nothing, which is used when the
    // lock could not be taken.
    auto fail = [&](uint32_t code, uint32_t reason) {
        if (code != 0) {
            SEC_PKI_push_error(code, reason);
        }
        if (given == nullptr) {
            X509CRL_free(crl);
        }
        return -1;
    };
    // A CRL handed in may carry a cache from elsewhere. It is replaced, since flags are only ever
    // added and old ones would otherwise survive.
    X509CRL_freeEx(crl->pstCrlCache);
    crl->pstCrlCache = movra_pki::newZeroed<SEC_PKI_CRL_CACHE_S>();
    if (crl->pstCrlCache == nullptr) {
        return fail(kFuncLoad, SEC_PKI_ERR_MALLOC_FAILS);
    }
    uint32_t derLength = 0;
    // The hash covers the CRL as encoded again here, not the input bytes, so the same CRL read
    // once as PEM and once as ASN.1 is recognised as a duplicate.
    uint8_t* der = X509CRL_encode(crl, &derLength);
    uint32_t hashLength = kHashSize;
    // A failed encoding sets digest to 1 and so takes the same error path as a failed hash.
    uint32_t digest = der != nullptr ? CRYPT_digest(CID_SHA1, der, derLength, crl->pstCrlCache->aucCrlHash, &hashLength) : 1;
    tamsec_free(der);
    if (digest != 0 || hashLength != kHashSize) {
        return fail(kFuncHash, 5011);
    }
    // Taken only after decoding and hashing, to keep the locked part short. The search for
    // duplicates and the insertion must share one lock, or two threads could both add the same
    // CRL. In-band loads pass a null ctx because their list belongs to an object.
    movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_CRL, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return fail(0, 0);
    }
    for (SEC_ListNode_S* at = list->first; at != nullptr; at = at->next) {
        auto* stored = static_cast<X509_CRL_S*>(at->data);
        int32_t equal = movra_pki::compareNames(X509CRL_getIssuer(stored), X509CRL_getIssuer(crl));
        if (equal == -2) {
            return fail(kFuncLoad, SEC_PKI_ERR_MALLOC_FAILS);
        }
        // The issuer alone does not make a duplicate: several CRLs of one issuer may be stored
        // together as long as their hashes differ.
        if (equal == 0 && stored->pstCrlCache != nullptr &&
            std::memcmp(stored->pstCrlCache->aucCrlHash, crl->pstCrlCache->aucCrlHash, kHashSize) == 0) {
            return fail(kFuncLoad, 5005);
        }
    }
    // Done after the search so that a duplicate is refused without this work, and before insertion
    // so that no half-filled CRL becomes visible in the list.
    if (!fillCache(crl)) {
        return fail(kFuncFillCache, SEC_PKI_ERR_MALLOC_FAILS);
    }
    // The head position keeps the list newest first. SEC_PKI_get_cert_crl keeps the first of equal
    // scores, so the CRL loaded last wins a tie.
    if (SEC_LIST_addElement(list, crl, SEC_LIST_POS_BEGIN) != 0) {
        return fail(kFuncFillCache, 5004);
    }
    return 0;
}

// Removes every CRL of issuer (with that CRL number when given) from list: 0, or -1 with (160, 5008).
int32_t removeCrl(SEC_List_S* list, const SEC_NAME_S* issuer, const SEC_BIGINT_S* number) {
    int32_t removed = 0;
    SEC_ListNode_S* at = list != nullptr ? list->first : nullptr;
    while (at != nullptr) {
        // Read before the node may be deleted below.
        SEC_ListNode_S* next = at->next;
        auto* crl = static_cast<X509_CRL_S*>(at->data);
        int32_t equal = movra_pki::compareNames(X509CRL_getIssuer(crl), issuer);
        // Stops at once; CRLs removed before this point stay removed, so -1 does not mean that the
        // list is unchanged.
        if (equal == -2) {
            return -1;
        }
        bool match = equal == 0;
        if (match && number != nullptr) {
            // The number is extracted anew from the extensions, not taken from the cache, so this
            // copy must be freed here. A CRL without a number never matches a given one.
            SEC_BIGINT_S* own = X509CRLExtn_extractCRLNumber(X509CRL_getExtns(crl));
            match = own != nullptr && SEC_cmpBigInt(own, number) == 0;
            tamsec_free(own);
        }
        if (match) {
            SEC_LIST_deleteNode(list, at, releaseCrl);
            SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_RemoveCrl:CRL corresponding to issuer name is removed");
            ++removed;
        }
        at = next;
    }
    // Also reached for a null or empty list.
    if (removed == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_RemoveCrl:CRL not found");
        SEC_PKI_push_error(kFuncRemove, 5008);
        return -1;
    }
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_RemoveCrl:CRL Remove succeeded");
    return 0;
}

// Copies of a CRL list, newest first: the reason of a failure, or 0.
uint32_t copyCrls(SEC_List_S* list, SEC_List_S** copies) {
    // An empty store is an error with its own reason, not an empty result. *copies is written only
    // when every CRL has been copied.
    if (list == nullptr || list->count == 0) {
        return 5010;
    }
    SEC_List_S* result = SEC_LIST_new(sizeof(void*));
    if (result == nullptr) {
        return SEC_PKI_ERR_MALLOC_FAILS;
    }
    for (SEC_ListNode_S* at = list->first; at != nullptr; at = at->next) {
        X509_CRL_S* copy = X509_dupCRL(static_cast<X509_CRL_S*>(at->data));
        // The failed copy is not in result yet and is freed on its own; SEC_PKI_freeCRLStore then
        // releases the copies made before it. Adding at the end keeps the order of the source.
        if (copy == nullptr || SEC_LIST_addElement(result, copy, SEC_LIST_POS_END) != 0) {
            X509CRL_free(copy);
            SEC_PKI_freeCRLStore(result);
            return SEC_PKI_ERR_MALLOC_FAILS;
        }
    }
    *copies = result;
    return 0;
}

// The six look-ups of a CRL for a certificate.
X509_CRL_S* crlByCert(SEC_PKI_CTX_S* ctx, SEC_List_S* inband, bool useInband, X509_CERT_S* cert, bool delta,
                      uint32_t code, const char* name) {
    // Shared body of the exported look-ups; code and name only tell which of them reports an
    // error. It builds a temporary store context, lets the scoring functions choose from one list
    // and returns a copy that the caller must free, or null with a reason pushed.
    if (!movra_pki::clearRing()) {
        return nullptr;
    }
    // A context is needed even for in-band CRLs, because the verification parameters come from it.
    if (ctx == nullptr || cert == nullptr) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return nullptr;
    }
    // Only the context's list is guarded. The lock is held until return, so the chosen CRL cannot
    // be removed before it has been copied.
    movra_pki::CtxLock lock(useInband ? nullptr : ctx, SEC_PKI_LOCK_CRL, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return nullptr;
    }
    SEC_PKI_X509_STORE_CTX_S store;
    // Cleaned up after a failed start too, as initialisation may have stopped halfway.
    if (SEC_PKI_X509_storeCtxInit(&store, useInband ? nullptr : ctx->pstStore, nullptr, nullptr) != 0) {
        SEC_PKI_X509_storeCtxCleanUp(&store);
        SEC_PKI_push_error(code, SEC_PKI_ERR_MALLOC_FAILS);
        return nullptr;
    }
    SEC_List_S* crls = useInband ? inband : ctx->pstStore->pstCrlList;
    X509_CRL_S* result = nullptr;
    uint32_t reason = 0;
    if (crls == nullptr || crls->count == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s:CRLs are not present in the context store", name);
        reason = 5012;
    } else {
        // The time is assigned separately after the inheritance, so the context's verification
        // time applies in any case. The extended CRL flag is added to the temporary parameters,
        // not to the context's own.
        SEC_PKI_X509_verifyParamInherit(store.pstParam, &ctx->stVerifyParam);
        store.pstParam->stVerifyTime = ctx->stVerifyParam.stVerifyTime;
        store.pstParam->uiFlags |= SEC_PKI_VERIFY_FLAG_EXTENDED_CRL;
        SEC_PKI_X509_CERT_EXTND_S* extnd = SEC_PKI_X509_createCertExtnd(cert);
        if (extnd == nullptr) {
            reason = 3029;
        } else {
            // chosen points into crls and is not owned here, which is why the result is a copy.
            X509_CRL_S* chosen = nullptr;
            // The two functions answer differently: the delta search gives 0 for success, while
            // the base search gives the winning score, where 0 means none.
            bool found = delta ? SEC_PKI_get_cert_delta_crl(&store, &chosen, extnd, crls) == 0
                               : SEC_PKI_get_cert_crl(&store, &chosen, extnd, crls) > 0;
            SEC_PKI_X509_freeCertExtended(extnd);
            if (!found || chosen == nullptr) {
                reason = delta ? 5014 : 5013;
            } else if ((result = X509_dupCRL(chosen)) == nullptr) {
                reason = 5009;
            }
        }
    }
    SEC_PKI_X509_storeCtxCleanUp(&store);
    if (reason != 0) {
        SEC_PKI_push_error(code, reason);
    }
    return result;
}

}  // namespace

extern "C" {

// Frees the CRLs and the list itself, so the pointer is dead afterwards. Also the way to release a
// list from SEC_PKI_ctxGetAllCRL or SEC_PKI_objGetAllCRL.
void SEC_PKI_freeCRLStore(SEC_List_S* crls) {
    if (crls != nullptr) {
        SEC_LIST_deleteAll(crls, releaseCrl);
        tamsec_free(crls);
    }
}

int32_t SEC_PKI_ctxLoadCrlFile(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || fileName == nullptr || !validType(fileType)) {
        SEC_PKI_push_error(kFuncLoadFile, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint8_t* buffer = nullptr;
    uint32_t length = SEC_PKI_readDERCodeFromFile_withFileType(&buffer, fileName, fileType);
    // A length of 0 is the only sign of a failed read, so an empty file is reported in the same
    // way.
    if (length == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_ctxLoadCrlFile : Read from CRL file failed");
        SEC_PKI_push_error(kFuncLoadFile, 5001);
        return -1;
    }
    int32_t result = loadToCrlStore(ctx, ctx->pstStore->pstCrlList, buffer, length, fileType, nullptr);
    // The file buffer belongs to this function and is freed whether or not the load succeeded.
    tamsec_free(buffer);
    if (result == 0) {
        SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "SEC_PKI_ctxLoadCrlFile : CRL loaded successfully to CRL store");
    }
    return result;
}

int32_t SEC_PKI_ctxLoadCrlFile_ex(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType, X509_CRL_S* crl) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr) {
        SEC_PKI_push_error(kFuncLoadFileEx, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // With a CRL given, the file name is ignored and nothing is decoded. On 0 the store owns the
    // CRL and the caller must not free it; on -1 it remains the caller's.
    if (crl != nullptr) {
        return loadToCrlStore(ctx, ctx->pstStore->pstCrlList, nullptr, 0, fileType, crl);
    }
    return SEC_PKI_ctxLoadCrlFile(ctx, fileName, fileType);
}

int32_t SEC_PKI_ctxLoadCrlBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer, uint32_t length, uint32_t fileType) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || buffer == nullptr || length == 0 || !validType(fileType)) {
        SEC_PKI_push_error(kFuncCtxLoadBuffer, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    return loadToCrlStore(ctx, ctx->pstStore->pstCrlList, buffer, length, fileType, nullptr);
}

int32_t SEC_PKI_objLoadCrlBuffer(SEC_PKI_OBJ_S* obj, const uint8_t* buffer, uint32_t length, uint32_t fileType) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || buffer == nullptr || length == 0 || !validType(fileType)) {
        SEC_PKI_push_error(kFuncObjLoadBuffer, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The list is created at the first load and stays when that load fails. The other in-band
    // functions treat an empty list like a missing one.
    if (obj->pstInbandCrlList == nullptr && (obj->pstInbandCrlList = SEC_LIST_new(sizeof(void*))) == nullptr) {
        SEC_PKI_push_error(kFuncFillCache, 5004);
        return -1;
    }
    return loadToCrlStore(nullptr, obj->pstInbandCrlList, buffer, length, fileType, nullptr);
}

// A null crlNumber removes every CRL of the issuer; with a number, only those carrying it.
int32_t SEC_PKI_ctxRemoveCrl(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* crlNumber) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || issuer == nullptr) {
        SEC_PKI_push_error(kFuncCtxRemove, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // Held over the whole walk, since removeCrl deletes nodes while it goes along.
    movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_CRL, SEC_PKI_LOCK_WRITE);
    if (!lock.ok()) {
        return -1;
    }
    return removeCrl(ctx->pstStore->pstCrlList, issuer, crlNumber);
}

int32_t SEC_PKI_objRemoveCrl(SEC_PKI_OBJ_S* obj, SEC_NAME_S* issuer, SEC_BIGINT_S* crlNumber) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || issuer == nullptr) {
        SEC_PKI_push_error(kFuncObjRemove, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // No lock is taken for an object's own list. A list never created ends as not found, reason
    // 5008.
    return removeCrl(obj->pstInbandCrlList, issuer, crlNumber);
}

int32_t SEC_PKI_objRemoveAllCrl(SEC_PKI_OBJ_S* obj) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr) {
        SEC_PKI_push_error(kFuncObjRemoveAll, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    if (obj->pstInbandCrlList == nullptr || obj->pstInbandCrlList->count == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_objRemoveAllCrl:CRL list is empty");
        SEC_PKI_push_error(kFuncObjRemoveAll, 5010);
        return -1;
    }
    // Empties the list but keeps the list object, which the next in-band load uses again.
    SEC_LIST_deleteAll(obj->pstInbandCrlList, releaseCrl);
    return 0;
}

int32_t SEC_PKI_ctxGetAllCRL(SEC_PKI_CTX_S* ctx, SEC_List_S** crls) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (ctx == nullptr || crls == nullptr) {
        SEC_PKI_push_error(kFuncCtxList, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint32_t reason = 0;
    {
        // The inner block limits the lock to the copying; it is released before the error is
        // pushed. The copies belong to the caller and stay valid when the store changes later.
        movra_pki::CtxLock lock(ctx, SEC_PKI_LOCK_CRL, SEC_PKI_LOCK_WRITE);
        if (!lock.ok()) {
            return -1;
        }
        reason = copyCrls(ctx->pstStore->pstCrlList, crls);
    }
    if (reason != 0) {
        SEC_PKI_push_error(kFuncCtxList, reason);
        return -1;
    }
    return 0;
}

int32_t SEC_PKI_objGetAllCRL(SEC_PKI_OBJ_S* obj, SEC_List_S** crls) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || crls == nullptr) {
        SEC_PKI_push_error(kFuncObjList, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The same copying as for a context, without a lock.
    uint32_t reason = copyCrls(obj->pstInbandCrlList, crls);
    if (reason != 0) {
        SEC_PKI_push_error(kFuncObjList, reason);
        return -1;
    }
    return 0;
}

int32_t SEC_PKI_get_cert_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** crl, SEC_PKI_X509_CERT_EXTND_S* cert,
                             SEC_List_S* crls) {
    // Starting at 0 means that a CRL must score above 0 to be chosen, and a later one must beat
    // it, not equal it. Scores 0, 5, 5, 3 choose the second CRL. If none qualifies *crl is not
    // written, so callers set it to null beforehand.
    int32_t best = 0;
    for (SEC_ListNode_S* at = crls != nullptr ? crls->first : nullptr; at != nullptr; at = at->next) {
        auto* candidate = static_cast<X509_CRL_S*>(at->data);
        // Each candidate gets its own copy of the current reasons, because scoring receives the
        // address and must not affect the next candidate or ctx.
        uint32_t reasons = ctx->uiCurrentReasons;
        int32_t score = SEC_PKI_getCrlScore(ctx, nullptr, &reasons, candidate, cert);
        // A memory failure ends the search even if a usable CRL was already found, and *crl may
        // then be set; the result has to be tested first.
        if (score == -2) {
            SEC_PKI_push_error(kFuncBaseChoice, SEC_PKI_ERR_MALLOC_FAILS);
            return -2;
        }
        if (score > best) {
            best = score;
            *crl = candidate;
        }
    }
    return best;
}

int32_t SEC_PKI_get_cert_delta_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** crl, SEC_PKI_X509_CERT_EXTND_S* cert,
                                   SEC_List_S* crls) {
    X509_CRL_S* base = nullptr;
    // The base CRL is looked for first, since a delta CRL is normally chosen to fit its base. It
    // only guides the choice and is not returned.
    int32_t score = SEC_PKI_get_cert_crl(ctx, &base, cert, crls);
    if (score == -2) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "SEC_PKI_get_cert_delta_crl:Getting BaseCrl for cert failed.");
        SEC_PKI_push_error(kFuncDeltaChoice, 5015);
        return -1;
    }
    X509_CRL_S* delta = nullptr;
    // Without a base CRL the same list is scored again with iCrlMode set to 1, and the winner of
    // that pass is taken as the delta.
    if (score <= 0) {
        ctx->iCrlMode = 1;
        score = SEC_PKI_get_cert_crl(ctx, &delta, cert, crls);
        if (score == -2) {
            SEC_PKI_push_error(kFuncDeltaChoice, 5016);
            return -1;
        }
    } else if (SEC_PKI_getDeltaCrl(ctx, &delta, &score, base, cert, crls) == -2) {
        SEC_PKI_push_error(kFuncDeltaChoice, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    // Finding no delta gives -1 without pushing a reason; crlByCert then reports 5014.
    if (delta == nullptr || score < 1) {
        return -1;
    }
    *crl = delta;
    return 0;
}

// Searches the context's store under its CRL lock; the copy returned is the caller's to free.
X509_CRL_S* SEC_PKI_ctxGetBaseCRLbyCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert) {
    return crlByCert(ctx, nullptr, false, cert, false, 186, "SEC_PKI_ctxGetBaseCRLbyCert");
}

X509_CRL_S* SEC_PKI_ctxGetDeltaCRLbyCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert) {
    return crlByCert(ctx, nullptr, false, cert, true, 188, "SEC_PKI_ctxGetDeltaCRLbyCert");
}

// A null object becomes a null context, which crlByCert refuses as an invalid argument under this
// function's own code.
X509_CRL_S* SEC_PKI_objGetCtxBaseCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert) {
    return crlByCert(obj != nullptr ? obj->pstCtx : nullptr, nullptr, false, cert, false, 191,
                     "SEC_PKI_objGetCtxBaseCRLbyCert");
}

X509_CRL_S* SEC_PKI_objGetCtxDeltaCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert) {
    return crlByCert(obj != nullptr ? obj->pstCtx : nullptr, nullptr, false, cert, true, 189,
                     "SEC_PKI_objGetCtxDeltaCRLbyCert");
}

// The flag, not the list pointer, selects the in-band store. An object without in-band CRLs
// therefore gets reason 5012 and does not fall back to the context's CRLs.
X509_CRL_S* SEC_PKI_objGetBaseCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert) {
    return crlByCert(obj != nullptr ? obj->pstCtx : nullptr, obj != nullptr ? obj->pstInbandCrlList : nullptr, true,
                     cert, false, 190, "SEC_PKI_objGetBaseCRLbyCert");
}

// Base and delta are both sought in the in-band list, so a base CRL held only by the context does
// not guide this choice.
X509_CRL_S* SEC_PKI_objGetDeltaCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert) {
    return crlByCert(obj != nullptr ? obj->pstCtx : nullptr, obj != nullptr ? obj->pstInbandCrlList : nullptr, true,
                     cert, true, 192, "SEC_PKI_objGetDeltaCRLbyCert");
}

}  // extern "C"
