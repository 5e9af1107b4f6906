// Signing a certificate: the checks a certificate must pass before it is signed (arguments, algorithm and key,
// version rules, names, extension rules), then the signature over the DER of the to-be-signed part.
#include <cstring>

#include "sec_algtable.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_pki_error.h"
#include "sec_x509.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// Puts a new signature on a certificate once it has passed a chain of checks. Both exported calls
// end in one routine that tests the arguments, matches the signature algorithm to the key, applies
// the version, name and extension rules and compares the two algorithm identifiers. Only then is
// the to-be-signed part encoded, digested and signed, and the result stored in the certificate.
// The first failing check ends the run with its error code and leaves the old signature in place.
// The order matters: later checks follow pointers that the argument check has proved non-null.
constexpr uint32_t kModeSet = 0x80000000U;
constexpr uint32_t kSm2Asym = 296;
constexpr uint32_t kEcAsym = 36;
constexpr uint32_t kHintBit = 0x10000U;
constexpr int32_t kMaxExtensions = 49;
constexpr uint32_t kFirstCheckedCid = 174;
constexpr uint32_t kLastCheckedCid = 211;
constexpr uint8_t kKeyCertSign = 0x04;
constexpr uint32_t kSignatureRoom = 516;
constexpr uint32_t kDigestRoom = 64;

// Takes the caller's line as an argument because __LINE__ written here would name this helper
// instead. Returning the code lets a check report and return in one statement.
uint32_t reported(uint32_t code, uint32_t line) {
    SEC_reportError(__FILE__, line, code, 0, 0);
    return code;
}

bool hasOid(const SEC_AsnOcts_S& oid) { return oid.uiLength != 0 && oid.pucData != nullptr; }

// A name without an RDN sequence counts as 0, the same as an empty one; name itself must not be
// null.
int32_t rdnCount(const SEC_NAME_S* name) { return name->rdnSequence == nullptr ? 0 : name->rdnSequence->count; }

uint32_t checkArguments(const X509_CERT_S* cert, const SEC_PKEY_S* key) {
    if (cert == nullptr || key == nullptr || cert->signatureAlgorithm == nullptr ||
        !hasOid(cert->signatureAlgorithm->algorithm)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const X509_CERTINFO_S* info = cert->tbsCertificate;
    if (info == nullptr || info->issuer == nullptr || info->subject == nullptr || info->validity == nullptr ||
        info->validity->notBefore == nullptr || info->validity->notAfter == nullptr ||
        info->subjectPublicKeyInfo == nullptr || info->subjectPublicKeyInfo->algorithm == nullptr ||
        !hasOid(info->subjectPublicKeyInfo->algorithm->algorithm) || info->signature == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return 0;
}

uint32_t checkVersion(const X509_CERTINFO_S* info, int32_t rdns, uint32_t mode) {
    // An absent version means 0, which is v1 in X.509. v1 allows neither extensions nor unique
    // identifiers, and v2 (1) allows the identifiers but no extensions. Both also need a subject,
    // so an empty one gets past this point only with a later version. Since mode arrives with its
    // top bit set, the unique-identifier test is active for both exported calls.
    int32_t version = info->version == nullptr ? 0 : *info->version;
    if (version == 0) {
        bool uids = info->issuerUniqueID.pucData != nullptr || info->subjectUniqueID.pucData != nullptr;
        if (rdns < 1 || info->extensions != nullptr || (mode != 0 && uids)) {
            return reported(SEC_ERR_INVALID_VERSION, __LINE__);
        }
    } else if (version == 1 && (rdns < 1 || info->extensions != nullptr)) {
        return reported(SEC_ERR_INVALID_VERSION, __LINE__);
    }
    return 0;
}

// A certificate without subject names itself in a critical subject-alternative-name extension.
uint32_t checkEmptySubject(X509_CERT_S* cert) {
    if (cert->tbsCertificate->extensions == nullptr) {
        return reported(SEC_ERR_EXTENSION_NOT_AVAILABLE, __LINE__);
    }
    SEC_EXTN_S* san = X509_getExtnByCID(cert, CID_CE_SUBJECTALTNAME);
    if (san == nullptr) {
        return reported(SEC_ERR_SUBJECT_NAME_NOT_AVAILABLE, __LINE__);
    }
    if (X509Extn_getCritical(san) != 1) {
        return reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
    }
    // The decoded list is a new value, so its count is read before it is released. A name list
    // that does not decode is refused like an empty one.
    auto* names = static_cast<SEC_List_S*>(X509Extn_extractContent(san));
    bool ok = names != nullptr && names->count >= 1;
    X509_freeGeneralNameList(names);
    return ok ? 0 : reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
}

uint32_t checkExtensionList(SEC_List_S* extensions) {
    if (extensions == nullptr || extensions->count < 1) {
        return 0;
    }
    if (SEC_LIST_getData(SEC_LIST_firstNode(extensions)) == nullptr) {
        return reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
    }
    if (extensions->count > kMaxExtensions) {
        return reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
    }
    // An extension is compared with those after it, so a pair is tested once; the limit of 49
    // bounds this at 49 * 48 / 2 = 1176 comparisons.
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(extensions); node != nullptr;
         node = SEC_LIST_getNextNode(extensions, node)) {
        auto* extension = static_cast<SEC_EXTN_S*>(SEC_LIST_getData(node));
        uint32_t cid = SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&extension->extnID));
        if (cid >= kFirstCheckedCid && cid <= kLastCheckedCid &&
            x509extn_checkCriticality(cid, X509Extn_getCritical(extension) == 1 ? 1 : 0) == 1) {
            return reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
        }
        // Extensions outside the OID table all have CID 0, so two of them count as the same.
        for (SEC_ListNode_S* later = SEC_LIST_getNextNode(extensions, node); later != nullptr;
             later = SEC_LIST_getNextNode(extensions, later)) {
            auto* other = static_cast<SEC_EXTN_S*>(SEC_LIST_getData(later));
            if (SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&other->extnID)) == cid) {
                return reported(SEC_ERR_DUPLICATE_EXTENSION, __LINE__);
            }
        }
    }
    return 0;
}

uint32_t checkNameConstraints(X509_CERT_S* cert, int isCA) {
    SEC_EXTN_S* constraints = X509_getExtnByCID(cert, CID_CE_NAMECONSTRAINTS);
    if (constraints == nullptr) {
        return 0;
    }
    if (isCA == 0 || X509Extn_getCritical(constraints) != 1) {
        return reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
    }
    return 0;
}

// keyCertSign is allowed only for a certificate whose CA answer is 1. The answer -1, given when
// basic constraints are missing or unreadable, refuses it too.
uint32_t checkKeyUsage(X509_CERT_S* cert) {
    if (cert->tbsCertificate->extensions == nullptr) {
        return 0;
    }
    int isCA = X509_isCACert(cert);
    SEC_EXTN_S* usage = X509_getExtnByCID(cert, CID_CE_KEYUSAGE);
    if (usage == nullptr) {
        return 0;
    }
    auto* bits = static_cast<SEC_AsnBits_S*>(X509Extn_extractContent(usage));
    if (bits == nullptr) {
        return reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
    }
    // BIT STRING bits count from the top of the first octet, so keyCertSign, bit 5, is 0x80 >> 5 =
    // 0x04. An empty string reads as not set. The answer is taken before the bits are freed.
    bool certSign = bits->uiBitCount > 0 && bits->pucData != nullptr && (bits->pucData[0] & kKeyCertSign) != 0;
    FreeAsnBits(bits);
    tamsec_free(bits);
    return certSign && isCA != 1 ? reported(SEC_ERR_INVALID_EXTENSION, __LINE__) : 0;
}

uint32_t sign(X509_CERT_S* cert, const SEC_PKEY_S* key, uint32_t cid, uint32_t mode) {
    uint32_t tbsLength = 0;
    uint8_t* tbs = AllEncode(cert->tbsCertificate, &tbsLength, &X509_CERTINFO_S_item, 0);
    if (tbs == nullptr) {
        return SEC_ERR_ENCODE_FAILED;
    }
    uint32_t hash = CRYPT_getHashFromSignId(cid);
    uint32_t asym = CRYPT_getAsymFromSignId(cid);
    uint8_t digest[kDigestRoom] = {};
    uint32_t digestLength = sizeof(digest);
    uint32_t rc = 0;
    // SM2 mixes the signer's identity and public key into its digest, so this branch passes the
    // key; the other algorithms digest the DER alone.
    if (asym == kSm2Asym) {
        rc = X509_createSignatureData(key, hash, tbs, tbsLength, digest, &digestLength);
    } else {
        rc = CRYPT_digest(hash, tbs, tbsLength, digest, &digestLength);
    }
    // Released before rc is looked at, so a failed digest does not leak the encoding.
    tamsec_free(tbs);
    // Bit 0 of mode travels inside the algorithm number, for SM2 and EC only: 36 becomes 0x10024.
    // The comparisons need the plain number, so the bit goes in last.
    if ((asym == kSm2Asym || asym == kEcAsym) && (mode & 1) != 0) {
        asym |= kHintBit;
    }
    uint8_t signature[kSignatureRoom] = {};
    uint32_t sigLength = sizeof(signature);
    if (rc != 0 || CRYPT_signData_ex(key, digest, digestLength, signature, &sigLength, asym, hash) != 0 ||
        sigLength == 0) {
        return SEC_ERR_SIGNING_FAILED;
    }
    // The new signature is copied to the heap before the old one is freed, so running out of
    // memory leaves the present signature untouched. The bit count is 8 per byte: 64 bytes give
    // 512 bits.
    auto* copy = static_cast<uint8_t*>(ASN_Malloc(sigLength));
    if (copy == nullptr) {
        return SEC_ERR_SIGNING_FAILED;
    }
    std::memcpy(copy, signature, sigLength);
    FreeAsnBits(&cert->signatureValue);
    cert->signatureValue = SEC_AsnBits_S{8 * sigLength, copy, 0};
    return 0;
}

// The whole signing sequence; the exported forms pass their mode with the top bit set, so mode is never 0.
uint32_t signCommon(X509_CERT_S* cert, const SEC_PKEY_S* privKey, uint32_t mode) {
    uint32_t rc = checkArguments(cert, privKey);
    if (rc != 0) {
        return rc;
    }
    X509_CERTINFO_S* info = cert->tbsCertificate;
    uint32_t cid = SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&cert->signatureAlgorithm->algorithm));
    if (CRYPT_isValidAlgId(cid, CRYPT_ALG_KIND_SIGN) != 1) {
        return reported(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, __LINE__);
    }
    rc = SEC_matchAsymIdWithKeyType(privKey, static_cast<int32_t>(CRYPT_getAsymFromSignId(cid)));
    if (rc != 0) {
        return reported(rc, __LINE__);
    }
    int isCA = X509_isCACert(cert);
    if (info->subject == nullptr) {
        return reported(SEC_ERR_SUBJECT_NAME_NOT_AVAILABLE, __LINE__);
    }
    int32_t rdns = rdnCount(info->subject);
    if ((rc = checkVersion(info, rdns, mode)) != 0) {
        return rc;
    }
    if (rdnCount(info->issuer) < 1) {
        return reported(SEC_ERR_SUBJECT_NAME_NOT_AVAILABLE, __LINE__);
    }
    if (rdns == 0 && (rc = checkEmptySubject(cert)) != 0) {
        return rc;
    }
    if ((rc = checkExtensionList(info->extensions)) != 0 || (rc = checkNameConstraints(cert, isCA)) != 0 ||
        (rc = checkKeyUsage(cert)) != 0) {
        return rc;
    }
    const SEC_AsnOcts_S& outer = cert->signatureAlgorithm->algorithm;
    const SEC_AsnOcts_S& inner = info->signature->algorithm;
    // X.509 wants the algorithm inside the signed part to equal the one outside it. Lengths are
    // compared first, so memcmp reads past the end of neither identifier.
    if (outer.uiLength != inner.uiLength || inner.pucData == nullptr ||
        std::memcmp(outer.pucData, inner.pucData, outer.uiLength) != 0) {
        return SEC_ERR_OID_MISMATCH;
    }
    rc = sign(cert, privKey, cid, mode);
    if (rc == 0) {
        X509_forgetReceivedBytes(cert);
    }
    return rc;
}

}  // namespace

extern "C" {

uint32_t X509_signCertificate(X509_CERT_S* cert, const SEC_PKEY_S* privKey) {
    return signCommon(cert, privKey, kModeSet);
}

uint32_t X509_signCertificate_ex(X509_CERT_S* cert, const SEC_PKEY_S* privKey, uint32_t mode) {
    // The range is tested before the top bit is added, because afterwards even 0 would be larger
    // than 1. Mode 0 acts the same as X509_signCertificate.
    if (mode > 1) {
        return reported(SEC_ERR_INVALID_ARGUMENT, __LINE__);
    }
    return signCommon(cert, privKey, kModeSet | mode);
}

}  // extern "C"
