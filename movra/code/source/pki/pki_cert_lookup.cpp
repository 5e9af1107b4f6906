// Certificate lists and chain lists for callers that pick a local certificate or present a chain: encoding,
// selection by key algorithm, alternative name or shared key, end entities, chains from a list, reversal, the
// self-signed test, printable name attributes, the object's local certificate in use and look-ups by general name.
#include <cstring>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_error.h"
#include "sec_gen_name.h"
#include "sec_log.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_local.h"
#include "sec_pki_lookup.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// Longest name, 1048576 bytes, that the chain search by alternative name accepts. It also keeps
// the length + 1 allocation there from wrapping around to a small size.
constexpr uint32_t kMaxAltName = 0x100000;

// Gives X509_freeCert the void* signature that SEC_LIST_deleteAll expects of its callback.
void releaseCert(void* element) { X509_freeCert(static_cast<X509_CERT_S*>(element)); }

// For a list whose elements are certificates. A list of chains has lists as elements and goes to
// SEC_PKI_freeCertChainList_int instead.
void freeCertList(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, releaseCert);
        tamsec_free(list);
    }
}

// A deep copy of a chain; null on failure.
SEC_List_S* copyChain(SEC_List_S* chain) {
    // A null chain gives an empty list, not null, so null from this function means that something
    // failed.
    SEC_List_S* copy = SEC_LIST_new(sizeof(void*));
    for (SEC_ListNode_S* at = chain != nullptr ? chain->first : nullptr; copy != nullptr && at != nullptr;
         at = at->next) {
        X509_CERT_S* cert = SEC_dupCertificate(static_cast<X509_CERT_S*>(at->data));
        if (cert == nullptr || SEC_LIST_addElement(copy, cert, SEC_LIST_POS_END) != 0) {
            // The certificate is in no list at this point, so it is freed apart from the copies
            // already added. It is null when the duplication itself failed.
            X509_freeCert(cert);
            freeCertList(copy);
            return nullptr;
        }
    }
    return copy;
}

// Appends a copy of chain to *out (created on first use): true, or false after pushing (35, reason).
bool appendChainCopy(SEC_List_S** out, SEC_List_S* chain) {
    // The copy is made before the outer list, so a failed copy leaves a null *out null. Callers
    // rely on that: a null result after their loop means that nothing matched.
    SEC_List_S* copy = copyChain(chain);
    if (copy == nullptr) {
        SEC_PKI_push_error(35, 3011);
        return false;
    }
    if (*out == nullptr) {
        *out = SEC_LIST_new(sizeof(void*));
    }
    if (*out == nullptr || SEC_LIST_addElement(*out, copy, SEC_LIST_POS_END) != 0) {
        // The new chain did not get into *out, so it is freed here; chains added earlier stay
        // where they are.
        freeCertList(copy);
        SEC_PKI_push_error(35, 3014);
        return false;
    }
    return true;
}

// Chain selection judges a chain by its first certificate alone. Null stands for a missing or
// empty chain, and each caller decides what that means.
X509_CERT_S* firstOf(SEC_List_S* chain) {
    return chain != nullptr && chain->first != nullptr ? static_cast<X509_CERT_S*>(chain->first->data) : nullptr;
}

// The subject alternative names of a certificate (free with X509_freeGeneralNameList), or null.
SEC_List_S* altNames(X509_CERT_S* cert) {
    SEC_EXTN_S* extn = X509_getExtnByCID(cert, CID_CE_SUBJECTALTNAME);
    return extn != nullptr ? static_cast<SEC_List_S*>(X509Extn_extractContent(extn)) : nullptr;
}

// Compares exactly length bytes of both sides, so the caller must have found the lengths equal
// first.
bool equalIgnoringCase(const uint8_t* a, const uint8_t* b, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (tamsec_tolower_int(a[i]) != tamsec_tolower_int(b[i])) {
            return false;
        }
    }
    return true;
}

// 0 when one alternative name of kind equals the value (kinds 1, 2 without regard to case; 7 byte for byte).
int32_t altNameMatches(X509_CERT_S* cert, const uint8_t* value, uint32_t length, uint32_t kind) {
    SEC_List_S* names = altNames(cert);
    int32_t result = -1;
    // Ends at the first match, since result is then 0. A certificate without alternative names
    // skips the loop and gives -1.
    for (SEC_ListNode_S* at = names != nullptr ? names->first : nullptr; at != nullptr && result != 0; at = at->next) {
        auto* name = static_cast<SEC_GEN_NAME_S*>(at->data);
        if (name == nullptr || name->choiceId != kind || name->value == nullptr) {
            continue;
        }
        auto* octets = static_cast<SEC_AsnOcts_S*>(name->value);
        // Needed before either comparison, which reads length bytes from both sides. For kind 2, a
        // stored "Host" equals "hOST", while "Hosts" is passed over for having 5 octets instead of
        // 4.
        if (octets->uiLength != length) {
            continue;
        }
        bool equal = kind == SEC_GEN_NAME_IP ? std::memcmp(octets->pucData, value, length) == 0
                                             : equalIgnoringCase(octets->pucData, value, length);
        result = equal ? 0 : -1;
    }
    // Only after the loop, because octets points into this list.
    X509_freeGeneralNameList(names);
    return result;
}

// The first test is an inclusive range over CID numbers, so it depends on their order: an
// identifier numbered between CID_AT_NAME and CID_EMAILADDRESS is accepted without being listed
// here.
bool nameAttributeAccepted(uint32_t cid) {
    return (cid >= CID_AT_NAME && cid <= CID_EMAILADDRESS) || cid == CID_UNSTRUCTURED_NAME ||
           cid == CID_UNSTRUCTURED_ADDRESS;
}

// Steps 3 to 5 of the name attribute text. 0, or -1 after pushing (111, reason).
int32_t printableAttribute(const SEC_NAME_S* name, uint32_t cid, char** text) {
    uint32_t stringType = 0;
    SEC_AsnOcts_S* value = X509_getAttrFromName(cid, name, &stringType);
    if (value == nullptr) {
        SEC_PKI_push_error(111, 4050);
        return -1;
    }
    // Bytes per character: UniversalString uses 4 and BMPString 2, both with the high byte first;
    // other string types are read as single bytes.
    uint32_t width = stringType == X509_STRING_UNIVERSAL ? 4 : (stringType == X509_STRING_BMP ? 2 : 1);
    // The value must be whole characters: 5 bytes of a BMPString leave 5 % 2 = 1 and are refused.
    // An empty value passes and becomes an empty string.
    if (value->uiLength % width != 0 || (value->uiLength != 0 && value->pucData == nullptr)) {
        SEC_PKI_push_error(111, 4049);
        return -1;
    }
    uint32_t count = value->uiLength / width;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* unit = value->pucData + i * width;
        // The last byte of a unit carries the character and the bytes before it must be zero. In a
        // BMPString 00 41 is accepted as "A", while 01 41 is refused although its low byte is the
        // same.
        uint8_t low = unit[width - 1];
        bool printable = (low >= 0x20 && low <= 0x7E) || low == '\t' || low == '\n' || low == '\r';
        // Written as b + 1 < width so that single-byte strings, which have no high bytes, skip the
        // loop.
        for (uint32_t b = 0; b + 1 < width; ++b) {
            printable = printable && unit[b] == 0;
        }
        if (!printable) {
            SEC_PKI_push_error(111, 4049);
            return -1;
        }
    }
    char* out = nullptr;
    // Every character has been checked by now, so the refusals above have nothing to free. The
    // extra byte holds the terminator.
    if (tamsec_malloc(reinterpret_cast<void**>(&out), count + 1) != 0 || out == nullptr) {
        SEC_PKI_push_error(111, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Keeps the last byte of each unit: for 00 41 00 42 with width 2, offsets 1 and 3 give
        // "AB".
        out[i] = static_cast<char>(value->pucData[i * width + width - 1]);
    }
    out[count] = '\0';
    *text = out;
    return 0;
}

// Common body of the subject and issuer getters. Errors found here carry code 112 or 113, while
// those from printableAttribute carry 111 for both. On success *text is a new string that the
// caller owns.
int32_t attributeOf(X509_CERT_S* cert, uint32_t cid, char** text, bool subject) {
    uint32_t code = subject ? 112 : 113;
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (cert == nullptr || text == nullptr || !nameAttributeAccepted(cid)) {
        SEC_PKI_push_error(code, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    SEC_NAME_S* name = subject ? X509_getSubjectName(cert) : X509_getIssuerName(cert);
    if (name == nullptr) {
        SEC_PKI_push_error(code, subject ? 4047 : 4048);
        return -1;
    }
    return printableAttribute(name, cid, text);
}

}  // namespace

extern "C" {

// Folds only the ASCII letters, whatever the locale: 'A' (65) becomes 65 + 32 = 97, and bytes
// above 0x7F come back unchanged.
int tamsec_tolower_int(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Encoding 0 is the only one accepted. *buffer is set only on success, but length goes straight to
// the encoder, so it means something only when 0 is returned.
int32_t SEC_PKI_enCodeCert(X509_CERT_S* cert, uint32_t encoding, uint8_t** buffer, uint32_t* length) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (cert == nullptr || encoding != 0 || buffer == nullptr || length == nullptr) {
        SEC_PKI_push_error(15, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint8_t* der = X509_encodeCert(cert, length);
    if (der == nullptr) {
        SEC_PKI_push_error(15, 3007);
        return -1;
    }
    *buffer = der;
    return 0;
}

int32_t SEC_PKI_deCodeCert(const uint8_t* buffer, uint32_t length, uint32_t encoding, X509_CERT_S** cert) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (buffer == nullptr || length == 0 || encoding != 0 || cert == nullptr) {
        SEC_PKI_push_error(16, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    uint32_t used = 0;
    X509_CERT_S* decoded = X509_decodeCert(buffer, length, &used);
    if (decoded == nullptr) {
        SEC_PKI_push_error(16, 3008);
        return -1;
    }
    *cert = decoded;
    return 0;
}

// Gives -1 when a part of the certificate is missing. It accepts null, which the chain search uses
// by passing in the result of firstOf unchecked. It neither clears nor pushes errors.
int32_t SEC_PKI_getAlgId(const X509_CERT_S* cert) {
    if (cert == nullptr || cert->tbsCertificate == nullptr || cert->tbsCertificate->subjectPublicKeyInfo == nullptr ||
        cert->tbsCertificate->subjectPublicKeyInfo->algorithm == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(
        SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&cert->tbsCertificate->subjectPublicKeyInfo->algorithm->algorithm)));
}

// Returns copies of the matching chains in their input order: for RSA, EC, RSA and a request for
// CID_RSA, the first and third. Argument errors are pushed under code 39, failures of the search
// under 34.
int32_t SEC_PKI_getAllCertChainByAlgId(SEC_List_S* chains, uint32_t algorithm, SEC_List_S** out) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (chains == nullptr || out == nullptr || (algorithm != CID_RSA && algorithm != CID_DSA && algorithm != CID_ECKEY)) {
        SEC_PKI_push_error(39, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    if (chains->count == 0) {
        SEC_PKI_push_error(34, 3016);
        return -1;
    }
    SEC_List_S* result = nullptr;
    for (SEC_ListNode_S* at = chains->first; at != nullptr; at = at->next) {
        auto* chain = static_cast<SEC_List_S*>(at->data);
        int32_t cid = SEC_PKI_getAlgId(firstOf(chain));
        // A chain that is empty or whose algorithm is missing fails the whole call, and matches
        // already copied are freed.
        if (cid == -1) {
            SEC_PKI_push_error(34, 3009);
            SEC_PKI_freeCertChainList_int(result);
            return -1;
        }
        if (static_cast<uint32_t>(cid) == algorithm && !appendChainCopy(&result, chain)) {
            SEC_PKI_push_error(34, 3010);
            SEC_PKI_freeCertChainList_int(result);
            return -1;
        }
    }
    if (result == nullptr) {
        SEC_PKI_push_error(34, 3015);
        return -1;
    }
    *out = result;
    return 0;
}

// Takes the value as stored in the certificate, so an IP address must already be octets; the
// search over chains is what converts dotted text.
int32_t SEC_PKI_AltNameCompareInCert(X509_CERT_S* cert, const uint8_t* name, uint32_t length, uint32_t kind) {
    if (cert == nullptr || name == nullptr) {
        return -1;
    }
    return altNameMatches(cert, name, length, kind);
}

int32_t SEC_PKI_getAllCertChainByAltName(SEC_List_S* chains, const uint8_t* name, uint32_t length, uint32_t kind,
                                         SEC_List_S** out) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (chains == nullptr || name == nullptr || out == nullptr || length == 0 || length > kMaxAltName ||
        (kind != SEC_GEN_NAME_RFC822 && kind != SEC_GEN_NAME_DNS && kind != SEC_GEN_NAME_IP)) {
        SEC_PKI_push_error(40, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    if (chains->count == 0) {
        SEC_PKI_push_error(36, 3016);
        return -1;
    }
    char* text = nullptr;
    // x509_setIPAddress gets no length, so the name needs a terminated copy. An address text of 8
    // characters takes 9 bytes here and is then compared as 4 octets.
    if (tamsec_malloc(reinterpret_cast<void**>(&text), length + 1) != 0 || text == nullptr) {
        SEC_PKI_push_error(36, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    std::memcpy(text, name, length);
    text[length] = '\0';
    // An IPv4 address in dotted text is compared as its four octets; text that does not convert matches nothing.
    SEC_AsnOcts_S* address = kind == SEC_GEN_NAME_IP ? x509_setIPAddress(text, 0) : nullptr;
    tamsec_free(text);
    SEC_List_S* result = nullptr;
    bool failed = false;
    // If the address text did not convert, the search is skipped and the call ends with 3015, the
    // same as when no chain matches.
    if (kind != SEC_GEN_NAME_IP || address != nullptr) {
        const uint8_t* value = address != nullptr ? address->pucData : name;
        uint32_t valueLength = address != nullptr ? address->uiLength : length;
        for (SEC_ListNode_S* at = chains->first; at != nullptr && !failed; at = at->next) {
            auto* chain = static_cast<SEC_List_S*>(at->data);
            X509_CERT_S* cert = firstOf(chain);
            // A chain without a first certificate is passed over here, whereas the search by
            // algorithm fails on it.
            if (cert != nullptr && altNameMatches(cert, value, valueLength, kind) == 0 &&
                !appendChainCopy(&result, chain)) {
                SEC_PKI_push_error(36, 3010);
                failed = true;
            }
        }
    }
    // value may point into address, so it can only be freed once the loop has ended.
    SEC_freeAsnOcts(address);
    if (failed) {
        SEC_PKI_freeCertChainList_int(result);
        return -1;
    }
    if (result == nullptr) {
        SEC_PKI_push_error(36, 3015);
        return -1;
    }
    *out = result;
    return 0;
}

// Finds the first chain whose key appears again later and returns it with all later chains sharing
// that key. For keys A, B, C, B, A the result is the first and fifth chain; the B pair is not
// looked for, since the outer loop stops once there is a result.
int32_t SEC_PKI_getAllCertChainBySamePubKey(SEC_List_S* chains, SEC_List_S** out) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (chains == nullptr || out == nullptr) {
        SEC_PKI_push_error(41, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    if (chains->count == 0) {
        SEC_PKI_push_error(37, 3016);
        return -1;
    }
    SEC_List_S* result = nullptr;
    for (SEC_ListNode_S* at = chains->first; at != nullptr && result == nullptr; at = at->next) {
        X509_CERT_S* key = firstOf(static_cast<SEC_List_S*>(at->data));
        for (SEC_ListNode_S* later = at->next; later != nullptr; later = later->next) {
            if (SEC_PKI_x509_check_same_pubkey(key, firstOf(static_cast<SEC_List_S*>(later->data))) != 0) {
                continue;
            }
            // The chain being compared is added once, just before its first partner, so it leads
            // the result and is not repeated for further partners.
            if ((result == nullptr && !appendChainCopy(&result, static_cast<SEC_List_S*>(at->data))) ||
                !appendChainCopy(&result, static_cast<SEC_List_S*>(later->data))) {
                SEC_PKI_push_error(37, 3010);
                SEC_PKI_freeCertChainList_int(result);
                return -1;
            }
        }
    }
    // With no shared key the result is a copy of the first chain alone: keys A, B, C give just A.
    // chains->first exists because a count of 0 was refused above.
    if (result == nullptr && !appendChainCopy(&result, static_cast<SEC_List_S*>(chains->first->data))) {
        SEC_PKI_push_error(37, 3010);
        return -1;
    }
    *out = result;
    return 0;
}

int32_t SEC_PKI_getAllEndEntityCertFromList(SEC_List_S* certs, SEC_List_S** out) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (certs == nullptr || out == nullptr) {
        SEC_PKI_push_error(74, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    SEC_List_S* result = SEC_LIST_new(sizeof(void*));
    if (result == nullptr) {
        SEC_PKI_push_error(74, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    for (SEC_ListNode_S* at = certs->first; at != nullptr; at = at->next) {
        auto* cert = static_cast<X509_CERT_S*>(at->data);
        // Skips only version 3 certificates marked as CA. Versions 1 and 2, numbered 0 and 1, are
        // kept as end entities.
        if (X509_getVersion(cert) == 2 && X509_isCACert(cert) == 1) {
            continue;
        }
        X509_CERT_S* copy = SEC_dupCertificate(cert);
        // Reason 4014 means the copy failed and 3019 that the list refused it. Both share the
        // cleanup below, where copy may be null.
        uint32_t reason = copy == nullptr ? 4014 : (SEC_LIST_addElement(result, copy, SEC_LIST_POS_END) != 0 ? 3019 : 0);
        if (reason != 0) {
            X509_freeCert(copy);
            freeCertList(result);
            SEC_PKI_push_error(74, reason);
            return -1;
        }
    }
    // Finding no end entity counts as a failure, so a caller that gets 0 has at least one
    // certificate in *out.
    if (result->count == 0) {
        freeCertList(result);
        SEC_PKI_push_error(74, 3025);
        return -1;
    }
    *out = result;
    return 0;
}

int32_t SEC_PKI_getCertChainByCert(SEC_List_S* certs, X509_CERT_S* cert, SEC_List_S** out) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (certs == nullptr || cert == nullptr || out == nullptr) {
        SEC_PKI_push_error(98, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The chain builder takes the extended form of a certificate, so the plain one is wrapped for
    // this call. The wrapper is released before the builder's result is returned, whether or not a
    // chain was found.
    SEC_PKI_X509_CERT_EXTND_S* wrap = SEC_PKI_X509_createCertExtnd(cert);
    if (wrap == nullptr) {
        SEC_PKI_push_error(98, 3029);
        return -1;
    }
    int32_t result = SEC_PKI_getChainForCert(certs, wrap, out, 1);
    SEC_PKI_X509_freeCertExtended(wrap);
    return result;
}

// Reverses the list and compares nothing: A, B, C becomes C, B, A, so the input must already be in
// order. The certificates are shared by reference, not duplicated, so changing one shows in both
// lists. Unlike its neighbours it does not clear earlier errors.
int32_t SEC_PKI_sortCertChain(SEC_List_S* certs, SEC_List_S** out) {
    if (certs == nullptr || certs->count == 0 || out == nullptr) {
        SEC_PKI_push_error(168, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    SEC_List_S* result = SEC_LIST_new(sizeof(void*));
    for (SEC_ListNode_S* at = certs->last; result != nullptr && at != nullptr; at = at->prev) {
        auto* cert = static_cast<X509_CERT_S*>(at->data);
        if (SEC_LIST_addElement(result, SEC_refCertificate(cert), SEC_LIST_POS_END) != 0) {
            // Gives back the reference just taken for the certificate that did not get into the
            // list; freeCertList releases those that did.
            X509_freeCert(cert);
            freeCertList(result);
            result = nullptr;
        }
    }
    if (result == nullptr) {
        SEC_PKI_push_error(168, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    *out = result;
    return 0;
}

int32_t SEC_PKI_isSelfSignedCertificate(X509_CERT_S* cert) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (cert == nullptr) {
        SEC_PKI_push_error(128, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // Equal names only show that the certificate names itself as issuer, so the signature is
    // checked next with the certificate's own key. Result -2 from the comparison means out of
    // memory and is reported as such, not as differing names.
    int32_t names = movra_pki::compareNames(X509_getSubjectName(cert), X509_getIssuerName(cert));
    if (names != 0) {
        SEC_PKI_push_error(128, names == -2 ? SEC_PKI_ERR_MALLOC_FAILS : 3036);
        return -1;
    }
    SEC_PKEY_S* key = X509_extractPublicKey(cert);
    if (key == nullptr) {
        SEC_PKI_push_error(128, 4003);
        return -1;
    }
    uint32_t verified = X509_verifySignature(cert, key);
    // Freed before the outcome is examined, so both ways out are covered.
    CRYPT_PKEY_free(key);
    if (verified != 0) {
        SEC_PKI_push_error(128, verified == SEC_ERR_SIGN_VERIFY_FAILED ? 4056 : SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    return 0;
}

int32_t SEC_PKI_getAttrFromSubjectName(X509_CERT_S* cert, uint32_t cid, char** text) {
    return attributeOf(cert, cid, text, true);
}

int32_t SEC_PKI_getAttrFromIssuerName(X509_CERT_S* cert, uint32_t cid, char** text) {
    return attributeOf(cert, cid, text, false);
}

int32_t SEC_PKI_objSetlocalCertInUse(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || cert == nullptr) {
        SEC_PKI_push_error(84, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        SEC_PKI_push_error(84, 3012);
        return -1;
    }
    // The old certificate goes only once the new copy exists. A failed copy thus leaves the object
    // as it was, and passing in the certificate the object already holds works too.
    X509_freeCert(obj->pstLocalCertInUse);
    obj->pstLocalCertInUse = copy;
    return 0;
}

int32_t SEC_PKI_objGetlocalCertInUse(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || cert == nullptr) {
        SEC_PKI_push_error(85, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // Having no certificate set is an error, 2007. Otherwise the caller gets its own copy, which
    // stays valid when the object's certificate is replaced.
    if (obj->pstLocalCertInUse == nullptr) {
        SEC_PKI_push_error(85, 2007);
        return -1;
    }
    X509_CERT_S* copy = SEC_dupCertificate(obj->pstLocalCertInUse);
    if (copy == nullptr) {
        SEC_PKI_push_error(85, 3012);
        return -1;
    }
    *cert = copy;
    return 0;
}

// A directory name is compared with the subject, DNS and IP names with the alternative names, and
// other kinds never match. An IP name holds octets here, not text. It pushes no error of its own,
// so a loop can try many certificates without filling the queue with mismatches.
int32_t X509_compareGenNameWithCert(X509_CERT_S* cert, SEC_GEN_NAME_S* name) {
    if (cert == nullptr || name == nullptr || name->value == nullptr) {
        return -1;
    }
    if (name->choiceId == SEC_GEN_NAME_DIRECTORY) {
        return movra_pki::compareNames(X509_getSubjectName(cert), static_cast<SEC_NAME_S*>(name->value)) == 0 ? 0 : -1;
    }
    if (name->choiceId != SEC_GEN_NAME_DNS && name->choiceId != SEC_GEN_NAME_IP) {
        return -1;
    }
    auto* octets = static_cast<SEC_AsnOcts_S*>(name->value);
    return altNameMatches(cert, octets->pucData, octets->uiLength, name->choiceId);
}

// Tries the default entry before the list, so the default wins when several match. The result
// points into the store and is no copy: the caller must keep the store locked while using it and
// must not free it.
SEC_PKI_CERT_KEY_URL_S* SEC_PKI_getLocalCertByGenName(SEC_PKI_LOCAL_STORE_S* local, SEC_GEN_NAME_S* name) {
    if (local != nullptr && local->stDfltCertKeyURL.pstExtndCert != nullptr &&
        X509_compareGenNameWithCert(local->stDfltCertKeyURL.pstExtndCert->pstCert, name) == 0) {
        return &local->stDfltCertKeyURL;
    }
    // A null store and a store without a list both start the loop at null, so both end in error
    // 3028.
    for (SEC_ListNode_S* at = local != nullptr && local->pstCertKeyURLList != nullptr ? local->pstCertKeyURLList->first
                                                                                       : nullptr;
         at != nullptr; at = at->next) {
        auto* entry = static_cast<SEC_PKI_CERT_KEY_URL_S*>(at->data);
        if (entry != nullptr && entry->pstExtndCert != nullptr &&
            X509_compareGenNameWithCert(entry->pstExtndCert->pstCert, name) == 0) {
            return entry;
        }
    }
    SEC_PKI_push_error(165, 3028);
    return nullptr;
}

int32_t SEC_PKI_objGetLocalCertChainByGenName(SEC_PKI_OBJ_S* obj, SEC_GEN_NAME_S* name, SEC_List_S** chain) {
    if (!movra_pki::clearRing()) {
        return -1;
    }
    if (obj == nullptr || obj->pstCtx == nullptr || name == nullptr || chain == nullptr) {
        SEC_PKI_push_error(164, SEC_PKI_ERR_INVALID_ARGS);
        return -1;
    }
    // The inner block limits how long the lock objects live. The chain is collected in result, so
    // *chain is written only after the block has been left with success.
    SEC_PKI_CTX_S* ctx = obj->pstCtx;
    SEC_List_S* result = nullptr;
    {
        movra_pki::CtxLock local(ctx, SEC_PKI_LOCK_LOCAL_STORE, SEC_PKI_LOCK_READ);
        if (!local.ok()) {
            return -1;
        }
        SEC_PKI_CERT_KEY_URL_S* entry = SEC_PKI_getLocalCertByGenName(obj->pstLocalStore, name);
        // The look-up has already pushed 3028, so no second error is added.
        if (entry == nullptr) {
            return -1;
        }
        // Taken while the local store is still locked, because entry points into that store. Code
        // that needs both locks should take them in this order, as the opposite order could
        // deadlock.
        movra_pki::CtxLock trust(ctx, SEC_PKI_LOCK_TRUST_CA, SEC_PKI_LOCK_READ);
        if (!trust.ok() || SEC_PKI_getChainForCert(ctx->pstStore, entry->pstExtndCert, &result, 0) != 0) {
            return -1;
        }
    }
    *chain = result;
    return 0;
}

}  // extern "C"
