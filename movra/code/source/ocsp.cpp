// OCSP requests: CertIDs and key hashes, building, signing, reading and checking requests, copies and frees.
#include <cstring>

#include "sec_algtable.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_ocsp.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"
#include "ocsp_internal.h"
#include "x509_extn_internal.h"

namespace movra_ocsp {

// Builds OCSP requests, signs and checks them, turns them into DER and back, and supplies helpers
// that the response code shares. A request starts in OCSP_createOCSPReq, takes single requests,
// requestor and extensions, and is signed after them, because the signature covers the DER of
// tbsRequest; certificates may follow, as they sit beside the signature. Checking encodes
// tbsRequest again and verifies that DER. The setters store copies, while getters of records
// return pointers into the request. The logging helper hands its code back, so a caller can log
// and return in one expression.
uint32_t logged(uint32_t code, uint32_t line) {
    SEC_reportError(__FILE__, line, code, 0, 0);
    return code;
}

// Lengths are compared first, so a 20-byte digest never equals a 32-byte one. Two empty values
// count as equal, and the zero test keeps memcmp from being handed a null pointer.
bool sameOcts(const SEC_AsnOcts_S& a, const SEC_AsnOcts_S& b) {
    return a.uiLength == b.uiLength && (a.uiLength == 0 || std::memcmp(a.pucData, b.pucData, a.uiLength) == 0);
}

// Compares the stored bytes, not the numeric value: a serial kept in one byte differs from the
// same number kept in two with a leading zero.
bool sameSerial(const SEC_BIGINT_S& a, const SEC_BIGINT_S& b) {
    return a.uiLength == b.uiLength && std::memcmp(a.aVal, b.aVal, a.uiLength) == 0;
}

// Puts a new digest in *out, which the caller releases with FreeAsnOcts. On false *out is
// untouched, so one that started empty can be freed either way.
bool keyHash(const SEC_AsnBits_S& bits, uint32_t hashId, SEC_AsnOcts_S* out) {
    uint32_t length = 0;
    uint8_t* hash = ocsp_calcKeyHash_ex(&bits, hashId, &length);
    if (hash == nullptr) {
        return false;
    }
    *out = SEC_AsnOcts_S{length, hash};
    return true;
}

// One extension outside the allowed set refuses the whole list. The code for a node without data
// is passed in as unreadable, so each setter can report its own. An empty list passes here; the
// setters test the count beforehand.
uint32_t checkExtensions(SEC_List_S* extensions, const SEC_CID* allowed, uint32_t count, uint32_t unreadable) {
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(extensions); node != nullptr;
         node = SEC_LIST_getNextNode(extensions, node)) {
        auto* extension = static_cast<SEC_EXTN_S*>(SEC_LIST_getData(node));
        if (extension == nullptr) {
            return logged(unreadable, __LINE__);
        }
        uint32_t cid = SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&extension->extnID));
        bool ok = false;
        for (uint32_t i = 0; i < count; ++i) {
            ok = ok || static_cast<uint32_t>(allowed[i]) == cid;
        }
        if (!ok) {
            return logged(SEC_ERR_INVALID_EXTENSION, __LINE__);
        }
    }
    return 0;
}

// The old list is released before the copy is made, so a failed copy leaves *slot null. Callers
// run checkExtensions first, so a refused list does not cost them the old one.
uint32_t replaceExtensions(SEC_List_S** slot, SEC_List_S* extensions) {
    movra_x509::freeWithItem(*slot, &SeqOf_SEC_EXTN_S_item);
    *slot = SEC_dupExtensions(extensions);
    return *slot == nullptr ? SEC_ERR_DATA_COPY_FAILED : 0;
}

// Looks the pair up in a fixed table and gives 0 when it has no row. CID_SHA256 with CID_RSA gives
// CID_SHA256WITHRSAENCRYPTION, while CID_SHA256 with CID_ECKEY gives 0, which both signing
// functions refuse before they sign.
uint32_t signatureOf(uint32_t hashId, uint32_t keyType) {
    struct Row {
        SEC_CID hash;
        SEC_CID key;
        SEC_CID signature;
    };
    static constexpr Row kRows[] = {
        {CID_MD5, CID_RSA, CID_MD5WITHRSA},
        {CID_SHA1, CID_RSA, CID_SHA1WITHRSA},
        {CID_SHA1, CID_DSA, CID_DSAWITHSHA1},
        {CID_SHA1, CID_ECKEY, CID_ECDSAWITHSHA1},
        {CID_SHA256, CID_RSA, CID_SHA256WITHRSAENCRYPTION},
        {CID_SHA384, CID_RSA, CID_SHA384WITHRSAENCRYPTION},
        {CID_SHA512, CID_RSA, CID_SHA512WITHRSAENCRYPTION},
    };
    for (const Row& row : kRows) {
        if (static_cast<uint32_t>(row.hash) == hashId && static_cast<uint32_t>(row.key) == keyType) {
            return row.signature;
        }
    }
    return 0;
}

uint32_t signDer(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* der, uint32_t derLength, uint8_t** signature,
                 uint32_t* length) {
    // The buffer is sized by the key, so no key's signature can run past it.
    uint32_t room = CRYPT_PKEY_sign_size(key);
    auto* buffer = room == 0 ? nullptr : static_cast<uint8_t*>(ASN_Malloc(room));
    // Goes in as the room of the buffer and comes back as the bytes written, which for DSA and
    // ECDSA can be fewer than the room.
    uint32_t written = room;
    if (buffer == nullptr || CRYPT_sign_sf(hashId, key, der, derLength, buffer, &written) != 0) {
        tamsec_free(buffer);
        return logged(SEC_ERR_SIGNING_FAILED, __LINE__);
    }
    if (written == 0) {
        tamsec_free(buffer);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    *signature = buffer;
    *length = written;
    return 0;
}

uint32_t verifyDer(const SEC_ALG_IDENTIFIER_S* algorithm, const SEC_PKEY_S* key, const uint8_t* der,
                   uint32_t derLength, const SEC_AsnBits_S& signature) {
    int32_t cid = X509_getCIDFromAlgId(algorithm);
    // A cid of zero or below becomes hash 0, so the test that follows stops there and never uses
    // the value as a signature id.
    uint32_t hash = cid <= 0 ? 0 : CRYPT_getHashFromSignId(static_cast<uint32_t>(cid));
    // The algorithm must be one for the key's type: a key never verifies under another scheme than named.
    if (hash == 0 ||
        SEC_matchAsymIdWithKeyType(key, static_cast<int32_t>(CRYPT_getAsymFromSignId(static_cast<uint32_t>(cid)))) != 0) {
        return logged(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, __LINE__);
    }
    // The signature length is stored in bits and rounded up to bytes: 2048 bits give 256 bytes,
    // and 2041 bits also give 256.
    uint32_t rc = CRYPT_verify(hash, key, der, derLength, signature.pucData, (signature.uiBitCount + 7) / 8);
    return rc == 0 ? 0 : logged(SEC_ERR_SIGN_VERIFY_FAILED, __LINE__);
}

namespace {
void* dupCertificate(const void* cert) { return SEC_dupCertificate(static_cast<X509_CERT_S*>(const_cast<void*>(cert))); }
void freeCertificate(void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); }
}  // namespace

SEC_List_S* copyCerts(SEC_List_S* certs) { return SEC_listCopy(certs, dupCertificate, freeCertificate); }

// Releases the certificates and then the list record itself. Null is accepted, so error paths can
// pass a copy that was never made.
void freeCerts(SEC_List_S* certs) {
    if (certs != nullptr) {
        SEC_LIST_deleteAll(certs, freeCertificate);
        tamsec_free(certs);
    }
}

// Appends a duplicate, so the caller keeps cert. The list is created on first use, because signing
// without certificates leaves *certs null.
uint32_t addCert(SEC_List_S** certs, X509_CERT_S* cert) {
    if (*certs == nullptr) {
        *certs = SEC_LIST_new(sizeof(X509_CERT_S));
        if (*certs == nullptr) {
            return SEC_ERR_LIST_OPERATION_FAILED;
        }
    }
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (SEC_LIST_addElement(*certs, copy, SEC_LIST_POS_END) != 0) {
        X509_freeCert(copy);
        return SEC_ERR_LIST_OPERATION_FAILED;
    }
    return 0;
}

// Recomputes both issuer hashes with the algorithm named in the CertID itself, as digests of
// different algorithms could not be compared. The caller must have checked that issuer has a
// tbsCertificate and a subjectPublicKeyInfo, because neither is tested here; a missing subject
// name is.
uint32_t checkIssuer(const OCSP_CERT_ID_S* id, const X509_CERT_S* issuer) {
    SEC_NAME_S* subject = issuer->tbsCertificate->subject;
    if (subject == nullptr) {
        return logged(SEC_ERR_INVALID_ISSUER_NAME, __LINE__);
    }
    int32_t hashId = X509_getCIDFromAlgId(id->hashAlgorithm);
    SEC_AsnOcts_S name{};
    SEC_AsnOcts_S key{};
    uint32_t nameLength = 0;
    uint8_t* nameDigest = hashId > 0 ? X509_calcNameHash(subject, static_cast<uint32_t>(hashId), &nameLength) : nullptr;
    if (nameDigest != nullptr) {
        name = SEC_AsnOcts_S{nameLength, nameDigest};
    }
    // Without a name digest the key is not hashed and key stays empty, so the two frees below see
    // either a real digest or an empty value.
    bool hashed = nameDigest != nullptr &&
                  keyHash(issuer->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey, static_cast<uint32_t>(hashId),
                          &key);
    bool same = hashed && sameOcts(name, id->issuerNameHash) && sameOcts(key, id->issuerKeyHash);
    FreeAsnOcts(&name);
    FreeAsnOcts(&key);
    if (!hashed) {
        return logged(SEC_ERR_HASHING_FAILED, __LINE__);
    }
    return same ? 0 : logged(SEC_ERR_ISSUER_NAME_AND_SERIAL_NUMBER_MISMATCH, __LINE__);
}

}  // namespace movra_ocsp

namespace {

using namespace movra_ocsp;
#define LOGGED(code) logged((code), __LINE__)

// Allocates one record for a builder to fill. Half-filled records are released by following their
// pointers, so fields that are not set yet must read as null.
template <typename T>
T* zeroed() {
    return static_cast<T*>(ASN_Malloc(sizeof(T)));
}

// The digest of a Name's DER as a new octets value in *out; false (logged) on failure.
bool nameHash(SEC_NAME_S* name, uint32_t hashId, SEC_AsnOcts_S* out) {
    uint32_t length = 0;
    uint8_t* hash = X509_calcNameHash(name, hashId, &length);
    if (hash == nullptr) {
        LOGGED(SEC_ERR_HASHING_FAILED);
        return false;
    }
    *out = SEC_AsnOcts_S{length, hash};
    return true;
}

// Tells whether the issuer's key info can be reached. The subject name is not covered, so callers
// that hash it test it themselves.
bool issuerReady(const X509_CERT_S* issuer) {
    return issuer != nullptr && issuer->tbsCertificate != nullptr &&
           issuer->tbsCertificate->subjectPublicKeyInfo != nullptr;
}

void freeSig(OCSP_SIG_S* sig) { movra_x509::freeWithItem(sig, &OCSP_SIG_S_item); }

}  // namespace

extern "C" {

// ---- Key hashes ------------------------------------------------------------------------------------------------

uint8_t* ocsp_calcKeyHash_ex(const SEC_AsnBits_S* keyBits, uint32_t hashId, uint32_t* length) {
    // Hashes only the content of the BIT STRING, without tag, length or algorithm, which is what
    // OCSP defines issuerKeyHash over. Bad arguments and an unsupported hash give null without a
    // log entry; a failed digest is logged. *length is written on success only, and the caller
    // frees the result.
    if (keyBits == nullptr || length == nullptr || keyBits->pucData == nullptr || keyBits->uiBitCount == 0) {
        return nullptr;
    }
    uint32_t size = CRYPT_MD_size(hashId);
    if (size == 0) {
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(ASN_Malloc(size));
    uint32_t outLength = size;
    if (out == nullptr) {
        return nullptr;
    }
    if (CRYPT_digest(hashId, keyBits->pucData, (keyBits->uiBitCount + 7) / 8, out, &outLength) != 0) {
        tamsec_free(out);
        LOGGED(SEC_ERR_HASHING_FAILED);
        return nullptr;
    }
    *length = outLength;
    return out;
}

// Hashes the encoded key info, algorithm included, while ocsp_calcKeyHash_ex hashes the key bits
// alone. The two digests differ for the same key, so they can't replace each other when CertIDs
// are built or compared.
uint8_t* ocsp_calcKeyHash(SEC_PUBKEY_INFO_S* info, uint32_t hashId, uint32_t* length) {
    if (info == nullptr || length == nullptr || info->subjectPublicKey.pucData == nullptr ||
        info->subjectPublicKey.uiBitCount == 0) {
        return nullptr;
    }
    uint32_t derLength = 0;
    uint8_t* der = AllEncode(info, &derLength, &SEC_PUBKEY_INFO_S_item, ASN_CONTENT_ONLY);
    if (der == nullptr) {
        LOGGED(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    uint32_t size = CRYPT_MD_size(hashId);
    auto* out = size == 0 ? nullptr : static_cast<uint8_t*>(ASN_Malloc(size));
    uint32_t outLength = size;
    if (out != nullptr && CRYPT_digest(hashId, der, derLength, out, &outLength) != 0) {
        tamsec_free(out);
        out = nullptr;
        LOGGED(SEC_ERR_HASHING_FAILED);
    }
    tamsec_free(der);
    if (out != nullptr) {
        *length = outLength;
    }
    return out;
}

// ---- Building ---------------------------------------------------------------------------------------------------

OCSP_REQUEST_S* OCSP_createOCSPReq(int32_t version) {
    if (version != 0) {
        LOGGED(SEC_ERR_INVALID_VERSION);
        return nullptr;
    }
    auto* req = zeroed<OCSP_REQUEST_S>();
    auto* tbs = zeroed<OCSP_TBSREQ_S>();
    auto* number = zeroed<SEC_AsnInt>();
    // The three records are joined only after all of them exist, so until then each is freed on
    // its own and no nested release is needed.
    if (req == nullptr || tbs == nullptr || number == nullptr) {
        tamsec_free(req);
        tamsec_free(tbs);
        tamsec_free(number);
        return nullptr;
    }
    tbs->version = number;
    req->tbsRequest = tbs;
    return req;
}

// Hashes the issuer's subject name and key with hashId and stores the algorithm next to them, so a
// reader can repeat the computation. Any failure releases the partly filled record and gives null.
OCSP_CERT_ID_S* OCSP_createCertID(const SEC_BIGINT_S* serial, X509_CERT_S* issuer, uint32_t hashId) {
    if (serial == nullptr || !issuerReady(issuer)) {
        return nullptr;
    }
    auto* certId = zeroed<OCSP_CERT_ID_S>();
    if (certId == nullptr) {
        return nullptr;
    }
    SEC_NAME_S* subject = issuer->tbsCertificate->subject;
    // The comma expression logs the missing name and yields false, so the chain below does no
    // hashing.
    bool ok = subject != nullptr || (LOGGED(SEC_ERR_SUBJECT_NAME_NOT_AVAILABLE), false);
    ok = ok && nameHash(subject, hashId, &certId->issuerNameHash);
    ok = ok && keyHash(issuer->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey, hashId, &certId->issuerKeyHash);
    if (ok) {
        certId->hashAlgorithm = X509_createAlgId(hashId, nullptr);
        ok = certId->hashAlgorithm != nullptr;
    }
    if (!ok) {
        movra_x509::freeWithItem(certId, &OCSP_CERT_ID_S_item);
        return nullptr;
    }
    certId->serialNumber = *serial;
    return certId;
}

OCSP_SINGLE_REQ_S* OCSP_createSingleReq(const SEC_BIGINT_S* serial, X509_CERT_S* issuer, uint32_t hashId) {
    if (serial == nullptr || !issuerReady(issuer) || issuer->tbsCertificate->subject == nullptr) {
        return nullptr;
    }
    if (CRYPT_isValidAlgId(hashId, CRYPT_ALG_KIND_DIGEST) != 1) {
        LOGGED(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
        return nullptr;
    }
    auto* single = zeroed<OCSP_SINGLE_REQ_S>();
    if (single == nullptr) {
        return nullptr;
    }
    single->reqCert = OCSP_createCertID(serial, issuer, hashId);
    if (single->reqCert == nullptr) {
        tamsec_free(single);
        return nullptr;
    }
    return single;
}

uint32_t OCSP_setExtnsToSingleReq(SEC_List_S* extensions, OCSP_SINGLE_REQ_S* single) {
    if (extensions == nullptr || single == nullptr || extensions->count <= 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    static constexpr SEC_CID kAllowed[] = {CID_PKIX_OCSP_SERVICE_LOCATOR};
    uint32_t rc = checkExtensions(extensions, kAllowed, 1, SEC_ERR_INVALID_DATA);
    return rc != 0 ? rc : replaceExtensions(&single->singleRequestExtensions, extensions);
}

// With copy equal to 1 the request gets a duplicate and the caller keeps single; with any other
// value the request takes single itself. On failure single stays with the caller in both cases.
uint32_t OCSP_addSingleReqToOCSPReq_int(OCSP_SINGLE_REQ_S* single, OCSP_REQUEST_S* req, uint32_t copy) {
    if (single == nullptr || single->reqCert == nullptr || req == nullptr || req->tbsRequest == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    OCSP_TBSREQ_S* tbs = req->tbsRequest;
    if (tbs->requestList == nullptr) {
        tbs->requestList = SEC_LIST_new(sizeof(OCSP_SINGLE_REQ_S));
        if (tbs->requestList == nullptr) {
            return LOGGED(SEC_ERR_LIST_OPERATION_FAILED);
        }
    } else {
        const OCSP_CERT_ID_S* wanted = single->reqCert;
        for (SEC_ListNode_S* node = SEC_LIST_firstNode(tbs->requestList); node != nullptr;
             node = SEC_LIST_getNextNode(tbs->requestList, node)) {
            auto* present = static_cast<OCSP_SINGLE_REQ_S*>(SEC_LIST_getData(node));
            const OCSP_CERT_ID_S* id = present == nullptr ? nullptr : present->reqCert;
            // Two entries are the same when both issuer hashes and the serial match. The algorithm
            // isn't compared, yet a certificate asked about once with SHA-1 and once with SHA-256
            // counts as two, since 20 bytes never equal 32.
            if (id != nullptr && sameOcts(id->issuerKeyHash, wanted->issuerKeyHash) &&
                sameOcts(id->issuerNameHash, wanted->issuerNameHash) &&
                sameSerial(id->serialNumber, wanted->serialNumber)) {
                return LOGGED(OCSP_ERR_REQUEST_EXISTS);
            }
        }
    }
    OCSP_SINGLE_REQ_S* added = copy == 1 ? OCSP_dupSingleRequest(single) : single;
    if (added == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (SEC_LIST_addElement(tbs->requestList, added, SEC_LIST_POS_END) != 0) {
        if (added != single) {
            OCSP_freeSingleReq(added);
        }
        return LOGGED(SEC_ERR_LIST_OPERATION_FAILED);
    }
    return 0;
}

uint32_t OCSP_addSingleReqToOCSPReq(OCSP_SINGLE_REQ_S* single, OCSP_REQUEST_S* req) {
    return OCSP_addSingleReqToOCSPReq_int(single, req, 1);
}

// After a return of 0 the request owns single and releases it, so the caller must not free it;
// after an error the caller still has to.
uint32_t OCSP_addSingleReqToOCSPReq_ex(OCSP_SINGLE_REQ_S* single, OCSP_REQUEST_S* req) {
    return OCSP_addSingleReqToOCSPReq_int(single, req, 0);
}

// Replaces any earlier requestor with a duplicate. The old one goes first, so a failed copy leaves
// the request without a requestor.
uint32_t OCSP_setRequestorToOCSPReq(SEC_GEN_NAME_S* requestor, OCSP_REQUEST_S* req) {
    if (requestor == nullptr || req == nullptr || req->tbsRequest == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    X509_freeGeneralName(req->tbsRequest->requestorName);
    req->tbsRequest->requestorName = SEC_dupGeneralName(requestor);
    return req->tbsRequest->requestorName == nullptr ? SEC_ERR_DATA_COPY_FAILED : 0;
}

// Accepts only the two extensions in kAllowed. The list lies inside the signed part, so it has to
// be set before OCSP_signOCSPReq.
uint32_t OCSP_setReqExtnsToOCSPReq(SEC_List_S* extensions, OCSP_REQUEST_S* req) {
    if (extensions == nullptr || req == nullptr || req->tbsRequest == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (extensions->count <= 0) {
        return LOGGED(SEC_ERR_INVALID_DATA);
    }
    static constexpr SEC_CID kAllowed[] = {CID_PKIX_OCSP_NONCE, CID_PKIX_OCSP_RESPONSE};
    uint32_t rc = checkExtensions(extensions, kAllowed, 2, SEC_ERR_INVALID_EXTENSION);
    return rc != 0 ? rc : replaceExtensions(&req->tbsRequest->requestExtensions, extensions);
}

// Signs the DER of tbsRequest and replaces any earlier signature. At least one single request must
// be present. Requestor, single requests and extensions must be final, because after a later
// change the signature no longer fits and OCSP_verifyOCSPReq fails.
uint32_t OCSP_signOCSPReq(uint32_t hashId, const SEC_PKEY_S* privKey, SEC_List_S* certs, OCSP_REQUEST_S* req) {
    if (privKey == nullptr || req == nullptr || req->tbsRequest == nullptr ||
        req->tbsRequest->requestList == nullptr || req->tbsRequest->requestList->count <= 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (CRYPT_isValidAlgId(hashId, CRYPT_ALG_KIND_DIGEST) != 1) {
        return LOGGED(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    }
    uint32_t signatureId = signatureOf(hashId, CRYPT_PKEY_type(privKey));
    if (signatureId == 0) {
        return LOGGED(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    }
    uint32_t tbsLength = 0;
    uint8_t* tbs = AllEncode(req->tbsRequest, &tbsLength, &OCSP_TBSREQ_S_item, 0);
    if (tbs == nullptr || tbsLength == 0) {
        tamsec_free(tbs);
        return LOGGED(SEC_ERR_ENCODE_FAILED);
    }
    uint8_t* signature = nullptr;
    uint32_t sigLength = 0;
    uint32_t rc = signDer(hashId, privKey, tbs, tbsLength, &signature, &sigLength);
    tamsec_free(tbs);
    if (rc != 0) {
        return rc;
    }
    SEC_List_S* certCopy = nullptr;
    if (certs != nullptr && certs->count > 0 && (certCopy = copyCerts(certs)) == nullptr) {
        tamsec_free(signature);
        return LOGGED(SEC_ERR_DATA_COPY_FAILED);
    }
    // The earlier signature goes only once the new signature bytes and the certificate copies
    // exist. A failure past this point leaves the request unsigned.
    freeSig(req->optionalSignature);
    req->optionalSignature = nullptr;
    auto* sig = zeroed<OCSP_SIG_S>();
    if (sig != nullptr) {
        sig->signatureAlgorithm = X509_createAlgId(signatureId, nullptr);
    }
    if (sig == nullptr || sig->signatureAlgorithm == nullptr) {
        tamsec_free(signature);
        freeSig(sig);
        freeCerts(certCopy);
        return LOGGED(SEC_ERR_DATA_COPY_FAILED);
    }
    // The length is kept in bits: a 256-byte signature is stored as 2048. From here the request
    // owns the signature bytes and the certificate copies.
    sig->signature = SEC_AsnBits_S{8 * sigLength, signature, 0};
    sig->certs = certCopy;
    req->optionalSignature = sig;
    return 0;
}

// Needs a signed request, as the certificates live in the signature record. The signature is not
// disturbed, because it covers tbsRequest alone.
uint32_t OCSP_addCertToOCSPReq(OCSP_REQUEST_S* req, X509_CERT_S* cert) {
    if (req == nullptr || cert == nullptr || req->optionalSignature == nullptr ||
        cert->signatureValue.pucData == nullptr || cert->signatureValue.uiBitCount == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return addCert(&req->optionalSignature->certs, cert);
}

// ---- Reading and checking -------------------------------------------------------------------------------------------

uint32_t OCSP_verifyOCSPReq(OCSP_REQUEST_S* req, const SEC_PKEY_S* pubKey) {
    // Encodes tbsRequest again and verifies that, so a decoded request has to encode to the very
    // bytes that were signed; DER has one form per value, which allows for this. Only pubKey is
    // used: certificates carried in the request are not looked at.
    if (req == nullptr || pubKey == nullptr || req->tbsRequest == nullptr || req->tbsRequest->requestList == nullptr ||
        req->optionalSignature == nullptr || req->optionalSignature->signatureAlgorithm == nullptr ||
        req->optionalSignature->signature.pucData == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const OCSP_SIG_S* sig = req->optionalSignature;
    if (X509_getCIDFromAlgId(sig->signatureAlgorithm) <= 0) {
        return LOGGED(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    }
    uint32_t tbsLength = 0;
    uint8_t* tbs = AllEncode(req->tbsRequest, &tbsLength, &OCSP_TBSREQ_S_item, 0);
    if (tbs == nullptr || tbsLength == 0) {
        tamsec_free(tbs);
        return LOGGED(SEC_ERR_ENCODE_FAILED);
    }
    uint32_t rc = verifyDer(sig->signatureAlgorithm, pubKey, tbs, tbsLength, sig->signature);
    tamsec_free(tbs);
    return rc;
}

// A version that was left out means the default 0. Errors come back through the same return value.
uint32_t OCSP_getVerFromOCSPReq(const OCSP_REQUEST_S* req) {
    if (req == nullptr || req->tbsRequest == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return req->tbsRequest->version == nullptr ? 0 : static_cast<uint32_t>(*req->tbsRequest->version);
}

uint32_t OCSP_checkRequestVersion(const OCSP_REQUEST_S* req) {
    if (req == nullptr || req->tbsRequest == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_AsnInt* version = req->tbsRequest->version;
    return version == nullptr || *version == 0 ? 0 : LOGGED(SEC_ERR_INVALID_VERSION);
}

SEC_GEN_NAME_S* OCSP_getRequestorFromOCSPReq(const OCSP_REQUEST_S* req) {
    if (req == nullptr || req->tbsRequest == nullptr) {
        return nullptr;
    }
    if (req->tbsRequest->requestorName == nullptr) {
        LOGGED(SEC_ERR_SUBJECT_NAME_NOT_AVAILABLE);
    }
    return req->tbsRequest->requestorName;
}

// The index counts from 0: with two entries, 0 and 1 are answered and 2 gives null. The count is
// tested for being positive before its cast, so a negative one can't become a huge limit.
OCSP_SINGLE_REQ_S* OCSP_getSingleReqFromOCSPReq(OCSP_REQUEST_S* req, uint32_t index) {
    SEC_List_S* list = req == nullptr || req->tbsRequest == nullptr ? nullptr : req->tbsRequest->requestList;
    if (list == nullptr || list->count <= 0 || index >= static_cast<uint32_t>(list->count)) {
        return nullptr;
    }
    auto* single = static_cast<OCSP_SINGLE_REQ_S*>(SEC_LIST_getIndexNode(static_cast<int32_t>(index), list));
    if (single == nullptr) {
        LOGGED(OCSP_ERR_INVALID_REQUEST);
    }
    return single;
}

SEC_BIGINT_S* OCSP_getSerialNumFromSingleReq(OCSP_SINGLE_REQ_S* single) {
    if (single == nullptr) {
        return nullptr;
    }
    if (single->reqCert == nullptr || single->reqCert->serialNumber.uiLength == 0) {
        LOGGED(SEC_ERR_INVALID_SERIAL_NUMBER);
        return nullptr;
    }
    return &single->reqCert->serialNumber;
}

uint32_t OCSP_checkSingleReqIssuer(X509_CERT_S* issuer, const OCSP_SINGLE_REQ_S* single) {
    const OCSP_CERT_ID_S* id = single == nullptr ? nullptr : single->reqCert;
    if (!issuerReady(issuer) || id == nullptr || id->issuerNameHash.pucData == nullptr ||
        id->issuerNameHash.uiLength == 0 || id->issuerKeyHash.pucData == nullptr || id->issuerKeyHash.uiLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return checkIssuer(id, issuer);
}

SEC_List_S* OCSP_getExtnsFromSingleReq(const OCSP_SINGLE_REQ_S* single) {
    if (single == nullptr) {
        return nullptr;
    }
    if (single->singleRequestExtensions == nullptr) {
        LOGGED(SEC_ERR_INVALID_EXTENSION);
    }
    return single->singleRequestExtensions;
}

SEC_List_S* OCSP_getReqExtnsFromOCSPReq(const OCSP_REQUEST_S* req) {
    if (req == nullptr || req->tbsRequest == nullptr) {
        return nullptr;
    }
    if (req->tbsRequest->requestExtensions == nullptr) {
        LOGGED(SEC_ERR_INVALID_EXTENSION);
    }
    return req->tbsRequest->requestExtensions;
}

// An unsigned request gives null without a log entry, while a signed one without certificates is
// logged as well.
SEC_List_S* OCSP_getSignCertListFromOCSPReq(const OCSP_REQUEST_S* req) {
    if (req == nullptr || req->optionalSignature == nullptr) {
        return nullptr;
    }
    if (req->optionalSignature->certs == nullptr) {
        LOGGED(SEC_ERR_CERTIFICATE_NOT_AVAILABLE);
    }
    return req->optionalSignature->certs;
}

// ---- Codec, copies and release ------------------------------------------------------------------------------------

uint8_t* OCSP_encodeOCSPReq(OCSP_REQUEST_S* req, uint32_t* length) {
    return AllEncode(req, length, &OCSP_REQUEST_S_item, 0);
}

// The caller releases the result with OCSP_freeOCSPReq. Only the structure is read: version and
// signature have their own checks.
OCSP_REQUEST_S* OCSP_decodeOCSPReq(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<OCSP_REQUEST_S*>(AllDecode(der, length, used, &OCSP_REQUEST_S_item, 0));
}

void OCSP_freeOCSPReq(OCSP_REQUEST_S* req) { movra_x509::freeWithItem(req, &OCSP_REQUEST_S_item); }

void OCSP_freeSingleReq(OCSP_SINGLE_REQ_S* single) { movra_x509::freeWithItem(single, &OCSP_SINGLE_REQ_S_item); }

// Defines a duplicator that copies a record through its item template, so the copy can be changed
// and freed apart from the original. Null gives null. The item must describe the given type,
// because the casts hide a wrong pairing from the compiler.
#define DUP(function, type, item)                                                          \
    type* function(type* value) {                                                          \
        return value == nullptr ? nullptr : static_cast<type*>(AllDup(value, &(item), 0)); \
    }

DUP(OCSP_dupRequest, OCSP_REQUEST_S, OCSP_REQUEST_S_item)
DUP(OCSP_dupTBSReq, OCSP_TBSREQ_S, OCSP_TBSREQ_S_item)
DUP(OCSP_dupTBSReqList, SEC_List_S, SeqOf_OCSP_SINGLE_REQ_S_item)
DUP(OCSP_dupSingleRequest, OCSP_SINGLE_REQ_S, OCSP_SINGLE_REQ_S_item)
DUP(OCSP_dupCertID, OCSP_CERT_ID_S, OCSP_CERT_ID_S_item)
DUP(OCSP_dupSig, OCSP_SIG_S, OCSP_SIG_S_item)
DUP(OCSP_dupCertList, SEC_List_S, SeqOf_X509_CERT_S_item)
DUP(SEC_dupServLocator, OCSP_SERV_LOCATOR_S, OCSP_SERV_LOCATOR_S_item)

void FreeServLocator(OCSP_SERV_LOCATOR_S* locator) { movra_x509::freeWithItem(locator, &OCSP_SERV_LOCATOR_S_item); }

}  // extern "C"
