// GetCACert: the request with its percent-encoded CA identifier, and the answer: one CA certificate, or a CA with
// its RA certificates (short and long lists), accepted by fingerprint or the application's approval.
#include <cstring>
#include <vector>

#include "scep_internal.h"
#include "sec_extn.h"
#include "sec_hash.h"
#include "sec_x509_extn.h"

namespace movra_scep {

namespace {

// Turns a GetCACert answer into a response record, choosing the path by content type. A single
// certificate is decoded and checked directly; a CA/RA answer is unpacked into a list, from which
// findCARAShort or, with extra certificates allowed, findCARALong takes the CA out. Either way the
// CA must pass checkAlgIdAndKeySize and validateFingerPrintBasicConstr before a record is built.
// Certificates change lists by being unlinked and added again, so at each exit a certificate must
// have exactly one owner: a list, a variable or the record.
constexpr uint32_t kFnReq = 26;
constexpr uint32_t kFnResp = 27;
constexpr uint32_t kFnSingle = 28;
constexpr uint32_t kFnFingerPrint = 29;
constexpr uint32_t kFnCaRa = 30;
constexpr uint32_t kFnFindShort = 31;
constexpr uint32_t kFnFindLong = 80;
constexpr uint32_t kFnExtra = 81;
constexpr uint32_t kFnCaRaList = 82;
constexpr uint32_t kFnValidateRaList = 83;

// Unlinks the element from the list without freeing it.
void detach(SEC_List_S* list, void* element) {
    // SEC_LIST_detachCurrent acts on the list's own cursor, so the walk uses first and next to
    // bring the cursor to the element; a plain walk over the nodes would not move it. An element
    // that is not in the list leaves the list unchanged.
    for (void* e = SEC_LIST_first(list); e != nullptr; e = SEC_LIST_next(list)) {
        if (e == element) {
            SEC_LIST_detachCurrent(list);
            return;
        }
    }
}

bool issued(X509_CERT_S* issuer, X509_CERT_S* subject) {
    return X509_compareName(X509_getSubjectName(issuer), X509_getIssuerName(subject)) == 0;
}

bool issuedAnyOf(X509_CERT_S* issuer, SEC_List_S* list) {
    for (SEC_ListNode_S* node = list == nullptr ? nullptr : list->first; node != nullptr; node = node->next) {
        auto* cert = static_cast<X509_CERT_S*>(node->data);
        // Skipping the certificate itself keeps a self-signed one from counting as an issuer
        // merely because its subject equals its own issuer name.
        if (cert != issuer && issued(issuer, cert)) {
            return true;
        }
    }
    return false;
}

SEC_List_S* newCertList() {
    return SEC_LIST_new(static_cast<int32_t>(sizeof(X509_CERT_S)));
}

// Moves every element of from to the end of to; false on a list failure (the rest stays in from).
bool moveAll(SEC_List_S* from, SEC_List_S* to) {
    while (from->first != nullptr) {
        void* element = from->first->data;
        detach(from, element);
        if (SEC_LIST_addElement(to, element, SEC_LIST_POS_END) != 0) {
            // The element is already out of from and did not get into to, so no list would free it
            // any more.
            X509_freeCert(static_cast<X509_CERT_S*>(element));
            return false;
        }
    }
    return true;
}

// The long-list rule: RA certificates are the non-CA certificates that issued nothing in the answer; the CA
// issued the first of them; everything else is extra.
int32_t findCARALong(SEC_List_S* list, X509_CERT_S** ca, SEC_List_S** extra) {
    SEC_List_S* ra = newCertList();
    if (ra == nullptr) {
        push(kFnFindLong, 55001);
        return -1;
    }
    // A snapshot of the pointers, since the loop below unlinks certificates from list while it
    // goes through them.
    std::vector<X509_CERT_S*> order;
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next) {
        order.push_back(static_cast<X509_CERT_S*>(node->data));
    }
    for (X509_CERT_S* c : order) {
        SEC_EXTN_S* extension = X509_getExtnByCID(c, CID_CE_BASICCONSTRAINTS);
        if (extension != nullptr) {
            auto* bc = static_cast<X509_BASIC_CONSTRAINT_S*>(X509Extn_extractContent(extension));
            if (bc == nullptr) {
                freeCertList(ra);
                push(kFnFindLong, 55001);
                return -1;
            }
            // cA is DEFAULT FALSE: absent and FALSE are the same value.
            const bool isCa = bc->cA != nullptr && *bc->cA != 0;
            X509Extn_freeBasicConstraints(bc);
            if (isCa) {
                continue;
            }
        }
        // Both lists are searched because certificates already taken as RA have left list but may
        // still have been issued by c.
        if (issuedAnyOf(c, list) || issuedAnyOf(c, ra)) {
            continue;
        }
        detach(list, c);
        if (SEC_LIST_addElement(ra, c, SEC_LIST_POS_END) != 0) {
            X509_freeCert(c);
            freeCertList(ra);
            push(kFnFindLong, 55001);
            return -1;
        }
    }
    int32_t r = 0;
    // One or two RA certificates are accepted, and two must name the same issuer. For root, CA,
    // RA1 and RA2, where root issued CA and CA issued both RAs, ra holds RA1 and RA2, found
    // becomes CA and root ends up in extra.
    if (ra->count == 0) {
        push(kFnValidateRaList, 56103);
        r = -1;
    } else if (ra->count > 2) {
        push(kFnValidateRaList, 56101);
        r = -1;
    } else if (ra->count == 2 &&
               X509_compareName(X509_getIssuerName(static_cast<X509_CERT_S*>(ra->first->data)),
                                X509_getIssuerName(static_cast<X509_CERT_S*>(ra->last->data))) != 0) {
        push(kFnValidateRaList, 56102);
        r = -1;
    }
    X509_CERT_S* found = nullptr;
    if (r == 0) {
        auto* firstRa = static_cast<X509_CERT_S*>(ra->first->data);
        for (SEC_ListNode_S* node = list->first; node != nullptr && found == nullptr; node = node->next) {
            auto* cert = static_cast<X509_CERT_S*>(node->data);
            if (issued(cert, firstRa)) {
                found = cert;
            }
        }
        if (found == nullptr) {
            push(kFnFindLong, 56042);
            r = -1;
        }
    }
    if (r != 0) {
        // Gives the RA certificates back so that the caller, which frees list on failure, frees
        // them too; those left over after a failed move go with ra.
        moveAll(ra, list);
        freeCertList(ra);
        return -1;
    }
    // From here found belongs to this function alone, so the failure exits below free it
    // themselves; ca and extra are set only on success.
    detach(list, found);
    SEC_List_S* rest = newCertList();
    if (rest == nullptr || !moveAll(list, rest)) {
        push(kFnExtra, 55001);
        X509_freeCert(found);
        freeCertList(rest);
        freeCertList(ra);
        return -1;
    }
    // list is empty by now and takes the RA certificates back, so that the caller finds only RAs
    // in it and can use it as the RA list.
    if (!moveAll(ra, list)) {
        push(kFnCaRaList, 55001);
        X509_freeCert(found);
        freeCertList(rest);
        freeCertList(ra);
        return -1;
    }
    freeCertList(ra);
    *ca = found;
    *extra = rest;
    return 0;
}


}  // namespace

// Compares neighbours only, by name. For RA1, RA2, CA the first pair does not match, then CA is
// seen to have issued RA2 and is unlinked, leaving RA1 and RA2. An empty list or a single
// certificate gives 56042. On success the caller owns ca and must free it.
int32_t findCARAShort(SEC_List_S* list, X509_CERT_S** ca) {
    SEC_ListNode_S* node = list == nullptr ? nullptr : list->first;
    if (node != nullptr) {
        auto* r = static_cast<X509_CERT_S*>(node->data);
        for (node = node->next; node != nullptr; node = node->next) {
            auto* c = static_cast<X509_CERT_S*>(node->data);
            X509_CERT_S* found = issued(r, c) ? r : issued(c, r) ? c : nullptr;
            if (found != nullptr) {
                detach(list, found);
                *ca = found;
                return 0;
            }
            r = c;
        }
    }
    push(kFnFindShort, 56042);
    return -1;
}

int32_t validateFingerPrintBasicConstr(TAMSEC_SCEP_OBJ_S* object, X509_CERT_S* caCert, uint32_t requestId) {
    if (isCaVersion3WithoutCaFlag(caCert)) {
        push(kFnFingerPrint, 56039);
        return -1;
    }
    const uint32_t signId = SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&caCert->signatureAlgorithm->algorithm));
    if (signId == 0) {
        push(kFnFingerPrint, 56035);
        return -1;
    }
    // This hash is used when the configured length is neither 16 nor 20, so a 32-byte fingerprint
    // can match a certificate signed with SHA-256. A signature algorithm without a known hash is
    // refused even when MD5 or SHA-1 would be used below.
    const uint32_t signHash = CRYPT_getHashFromSignId(signId);
    if (signHash == 0) {
        push(kFnFingerPrint, 56002);
        return -1;
    }
    // A configured fingerprint is MD5 (16 bytes) or SHA-1 (20 bytes) of the certificate whatever hash signed it.
    const uint32_t hash = object->fingerPrintLength == 16   ? static_cast<uint32_t>(CID_MD5)
                          : object->fingerPrintLength == 20 ? static_cast<uint32_t>(CID_SHA1)
                                                            : signHash;
    uint32_t length = 0;
    uint8_t* fingerPrint = X509_genCertFingerPrint(caCert, hash, &length);
    if (fingerPrint == nullptr) {
        push(kFnFingerPrint, 56036);
        return -1;
    }
    // The length test comes first so that memcmp compares only fingerprints of equal size.
    const bool match = length == object->fingerPrintLength &&
                       std::memcmp(fingerPrint, object->aucFingerPrint, length) == 0;
    tamsec_free(fingerPrint);
    if (match) {
        return 0;
    }
    if (length != object->fingerPrintLength) {
        push(kFnFingerPrint, 56037);
    }
    // A mismatch is not final: the application may still accept the certificate by returning 0.
    // With a configured length of 0 a computed hash cannot match, and the decision rests with this
    // callback alone.
    if (object->fingerPrintCb != nullptr &&
        object->fingerPrintCb(object, requestId, caCert, object->fingerPrintUserData) == 0) {
        return 0;
    }
    push(kFnFingerPrint, 56038);
    return -1;
}

int32_t handleGetCACertResp(TAMSEC_SCEP_OBJ_S* object, const uint8_t* body, uint32_t length, const char* contentType,
                            uint32_t requestId, TAMSEC_SCEP_RESP_S* response) {
    if (body == nullptr || length == 0) {
        push(kFnResp, 56001);
        return -1;
    }
    if (contentType == nullptr) {
        push(kFnResp, 56049);
        return -1;
    }
    uint32_t used = 0;
    if (std::strcmp(contentType, "application/x-x509-ca-cert") == 0) {
        auto* cert = static_cast<X509_CERT_S*>(scep_decode(body, length, &used, 6));
        TAMSEC_SCEP_CA_RESP_S* record = nullptr;
        if (cert == nullptr) {
            push(kFnSingle, 56034);
        } else if (checkAlgIdAndKeySize(cert) == 0 && validateFingerPrintBasicConstr(object, cert, requestId) == 0) {
            record = newCaResp(nullptr, cert);
            if (record == nullptr) {
                push(kFnSingle, 55001);
            }
        }
        // cert is still owned here whichever step failed, because only a record that was built
        // takes it over.
        if (record == nullptr) {
            X509_freeCert(cert);
            push(kFnResp, 56033);
            return -1;
        }
        response->respKind = TAMSEC_SCEP_RESP_CA_CERT;
        response->reqType = TAMSEC_SCEP_REQ_GETCACERT;
        response->data = record;
        return 0;
    }
    if (std::strcmp(contentType, "application/x-x509-ca-ra-cert") != 0) {
        push(kFnResp, 56032);
        return -1;
    }
    auto* message = static_cast<PKCS7_MSG_S*>(scep_decode(body, length, &used, 0));
    SEC_List_S* list = nullptr;
    if (message == nullptr) {
        push(kFnCaRa, 56034);
    } else {
        list = PKCS7_extractCertList(message);
        PKCS7_freePKCS7Msg(message);
        if (list == nullptr) {
            push(kFnCaRa, 56040);
        }
    }
    X509_CERT_S* ca = nullptr;
    SEC_List_S* extra = nullptr;
    bool ok = list != nullptr;
    const bool extraAllowed = (object->options & TAMSEC_SCEP_OPT_EXTRA_CA_CERTS) != 0;
    if (ok) {
        const uint32_t count = static_cast<uint32_t>(list->count);
        // Three is one CA with two RA certificates; with extras allowed the object's own limit
        // replaces it.
        if (count > (extraAllowed ? object->maxCaRaCerts : 3U)) {
            push(kFnCaRa, 56041);
            ok = false;
        } else {
            ok = (extraAllowed ? findCARALong(list, &ca, &extra) : findCARAShort(list, &ca)) == 0;
        }
    }
    // The order matters: ca is set only when the search succeeded, and by then list holds the RA
    // certificates without the CA, as getCARespValidateRa is given it.
    ok = ok && checkAlgIdAndKeySize(ca) == 0 && validateFingerPrintBasicConstr(object, ca, requestId) == 0 &&
         getCARespValidateRa(ca, list) == 0;
    TAMSEC_SCEP_CA_RESP_S* record = ok ? newCaResp(list, ca) : nullptr;
    if (ok && record == nullptr) {
        push(kFnCaRa, 55001);
    }
    if (record == nullptr) {
        X509_freeCert(ca);
        freeCertList(list);
        freeCertList(extra);
        push(kFnResp, 56033);
        return -1;
    }
    response->respKind = TAMSEC_SCEP_RESP_CA_RA_CERTS;
    response->reqType = TAMSEC_SCEP_REQ_GETCACERT;
    response->data = record;
    // With at least one extra certificate and a callback set, the list is handed to the
    // application and not freed here; otherwise it is freed at once.
    if (extra != nullptr && extra->count > 0 && object->extraCertsCb != nullptr) {
        object->extraCertsCb(object, extra, object->extraCertsUserData);
    } else {
        freeCertList(extra);
    }
    return 0;
}

}  // namespace movra_scep

using namespace movra_scep;

extern "C" int32_t TAMSEC_SCEP_ObjClientDoGetCAReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                   const uint8_t* caIdent, uint32_t caIdentLength) {
    if (!opening("TAMSEC_SCEP_ObjClientDoGetCAReq")) {
        return -1;
    }
    return sendCaInfoRequest(object, requestId, caIdent, caIdentLength, TAMSEC_SCEP_REQ_GETCACERT, kPrefixGetCACert,
                             kFnReq, 56045);
}
