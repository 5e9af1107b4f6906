// WPKI certificates: the domain-information extension value, the profile's builders, the usage rules and
// extension lists without critical extensions.
#include <cstring>

#include "sec_algtable.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_pki_error.h"
#include "sec_wpki.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// The DEFAULT digest algorithm of an extension digest: SHA-1 without parameters. Read-only after loading.
SEC_ALG_IDENTIFIER_S makeDefaultDigest() {
    // The record borrows the OID bytes of the library's table through the const_cast, so it must
    // not be handed to X509_freeAlgId. If the table has no SHA-1 row, the algorithm stays empty
    // with length 0 and a null pointer.
    SEC_ALG_IDENTIFIER_S id{};
    const SEC_AsnOid_S* oid = SEC_getOID(CID_SHA1);
    if (oid != nullptr) {
        id.algorithm.uiLength = oid->uiLength;
        id.algorithm.pucData = const_cast<uint8_t*>(oid->pucData);
    }
    return id;
}
const SEC_ALG_IDENTIFIER_S g_defaultDigest = makeDefaultDigest();

// The rows follow the order of the fields in the encoding, and each offset ties a row to its
// member. The last column of the first row points at g_defaultDigest, the value that an omitted
// algorithm stands for.
const ASN_TEMPL_S kDigestTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_DEFAULT, offsetof(WPKI_EXTNDIGEST_S, digestAlg), 0,
     &g_defaultDigest},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(WPKI_EXTNDIGEST_S, digestValue), 0, nullptr},
};
// Neither row is optional, so a reference needs both its url and its digest record. newReference
// therefore builds both or returns nothing.
const ASN_TEMPL_S kRefTempl[] = {
    {&stAsnItemIA5Str, 0, ASN_UNTAGGED, 0, offsetof(WPKI_EXTNREF_S, url), 0, nullptr},
    {&WPKI_EXTNDIGEST_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(WPKI_EXTNREF_S, extnDigest), 0, nullptr},
};
// Only the flags are mandatory. A null rcaName or extnRef means that the field is absent, which is
// how WPKIExtn_createDomainInfo can build a value from flags alone.
const ASN_TEMPL_S kDomainTempl[] = {
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(WPKI_DOMAIN_INFO_S, domainFlags), 0, nullptr},
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(WPKI_DOMAIN_INFO_S, rcaName), 0, nullptr},
    {&WPKI_EXTNREF_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(WPKI_DOMAIN_INFO_S, extnRef), 0,
     nullptr},
};

}  // namespace

extern "C" {

// The number before the size is the row count of the template, here 2, and 2 and 3 for the next
// two items. It is written by hand, so adding a template row without raising it leaves the new row
// out.
const ASN_ITEM_S WPKI_EXTNDIGEST_S_item = {kDigestTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(WPKI_EXTNDIGEST_S)};
const ASN_ITEM_S WPKI_EXTNREF_S_item = {kRefTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(WPKI_EXTNREF_S)};
const ASN_ITEM_S WPKI_DOMAIN_INFO_S_item = {kDomainTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(WPKI_DOMAIN_INFO_S)};

}  // extern "C"

// The sizes assume 64-bit pointers: a bit string takes 24 bytes including padding, and the two
// pointers add 8 each, giving 40. A 32-bit build stops here.
static_assert(sizeof(WPKI_DOMAIN_INFO_S) == 40, "the domain info record keeps its size");
static_assert(sizeof(WPKI_EXTNREF_S) == 24 && sizeof(WPKI_EXTNDIGEST_S) == 24, "record sizes");

namespace {

// Size of the stack buffers that receive a digest; 64 bytes is the output of SHA-512. Both users
// check the size of the algorithm against it before hashing.
constexpr uint32_t kMaxDigest = 64;
constexpr uint32_t kMaxSerial = 20;
constexpr uint32_t kMaxShortSerial = 8;
constexpr uint32_t kMinNameEntries = 1;
constexpr uint32_t kMaxNameEntries = 5;
// Masks for the first octet of the KeyUsage bit string, where bit 0 is the highest bit. Key
// agreement is bit 4, so its mask is 0x80 >> 4 = 0x08, and certificate signing is bit 5, giving
// 0x04.
constexpr uint8_t kDigitalSignature = 0x80;
constexpr uint8_t kNonRepudiation = 0x40;
constexpr uint8_t kKeyEncipherment = 0x20;
constexpr uint8_t kKeyAgreement = 0x08;
constexpr uint8_t kKeyCertSign = 0x04;

constexpr SEC_CID kNameTypes[] = {CID_AT_COUNTRYNAME,  CID_AT_ORGANIZATIONNAME,    CID_AT_ORGANIZATIONALUNITNAME,
                                  CID_AT_SERIALNUMBER, CID_AT_STATEORPROVINCENAME, CID_AT_COMMONNAME,
                                  CID_DOMAINCOMPONENT};
// WPKI_addExtnToCert lets these be critical. The list holds the accepted extensions below plus key
// usage, basic constraints and extended key usage, the three that wpki_checkCert inspects by
// usage. A new extension may need an entry in both lists, or a branch of its own in that check.
constexpr SEC_CID kProfileExtensions[] = {CID_CE_AUTHORITYKEYIDENTIFIER, CID_CE_SUBJECTKEYIDENTIFIER,
                                          CID_CE_KEYUSAGE,               CID_CE_CERTIFICATEPOLICIES,
                                          CID_CE_SUBJECTALTNAME,         CID_CE_BASICCONSTRAINTS,
                                          CID_CE_NAMECONSTRAINTS,        CID_CE_POLICYCONSTRAINTS,
                                          CID_CE_EXTKEYUSAGE,            CID_CE_DOMAININFO,
                                          CID_PE_AUTHORITYINFOACCESS};
// Extensions a certificate of any usage may carry as they are.
constexpr SEC_CID kAcceptedExtensions[] = {CID_CE_AUTHORITYKEYIDENTIFIER, CID_CE_SUBJECTKEYIDENTIFIER,
                                           CID_CE_CERTIFICATEPOLICIES,    CID_CE_SUBJECTALTNAME,
                                           CID_CE_NAMECONSTRAINTS,        CID_CE_POLICYCONSTRAINTS,
                                           CID_PE_AUTHORITYINFOACCESS,    CID_CE_DOMAININFO};
constexpr SEC_CID kSignatures[] = {CID_SHA1WITHRSA, CID_ECDSAWITHSHA1};
constexpr SEC_CID kKeyKinds[] = {CID_RSA, CID_ECKEY, CID_ECDH};
// The usages in the order WPKI_validateCertUsage checks them.
constexpr uint32_t kUsageOrder[] = {WPKI_USAGE_1, WPKI_USAGE_8, WPKI_USAGE_2, WPKI_USAGE_16, WPKI_USAGE_4};

// The array length is deduced from the argument, so a list can grow without a separate count to
// maintain.
template <size_t N>
bool listed(const SEC_CID (&cids)[N], uint32_t cid) {
    for (SEC_CID known : cids) {
        if (static_cast<uint32_t>(known) == cid) {
            return true;
        }
    }
    return false;
}

// Returns the code it was given, so a caller can report and return in one statement. The line is a
// parameter because __LINE__ has to be expanded at the place of the failure; expanded in here it
// would be the same for every report.
uint32_t reported(uint32_t code, uint32_t line) {
    SEC_reportError(__FILE__, line, code, 0, 0);
    return code;
}

// The cast relies on extnID beginning with the same length and pointer layout as SEC_AsnOid_S. A
// change to either record has to keep them in step. A result of 0 is handled by WPKI_addExtnToCert
// as an unknown OID.
uint32_t extensionCid(const SEC_EXTN_S* extension) {
    return SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&extension->extnID));
}

// AllFree releases what the record points to, as described by item, and the record itself goes
// afterwards. The order matters, because AllFree still has to read the pointers inside it.
void freeWith(void* value, const ASN_ITEM_S* item) {
    if (value != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
}

// A new extension reference of url and the digest of data; null on failure.
WPKI_EXTNREF_S* newReference(const char* url, const uint8_t* data, uint32_t length, uint32_t digestAlg) {
    uint8_t digest[kMaxDigest] = {};
    uint32_t digestLength = CRYPT_MD_size(digestAlg);
    // The size is checked before hashing because the digest goes into a fixed stack buffer. An
    // algorithm of size 0 or above 64 ends here, before anything has been allocated.
    if (digestLength == 0 || digestLength > sizeof(digest) ||
        CRYPT_digest(digestAlg, data, length, digest, &digestLength) != 0) {
        return nullptr;
    }
    auto* reference = static_cast<WPKI_EXTNREF_S*>(ASN_Malloc(sizeof(WPKI_EXTNREF_S)));
    auto* record = static_cast<WPKI_EXTNDIGEST_S*>(ASN_Malloc(sizeof(WPKI_EXTNDIGEST_S)));
    size_t urlLength = std::strlen(url);
    // The limit keeps urlLength + 1 within 32 bits. Without it, a length of 0xFFFFFFFF would
    // become an allocation of 0 bytes followed by a huge copy.
    auto* urlBytes = urlLength > 0xFFFFFFF0U ? nullptr : static_cast<uint8_t*>(ASN_Malloc(static_cast<uint32_t>(urlLength + 1)));
    auto* digestBytes = static_cast<uint8_t*>(ASN_Malloc(digestLength));
    SEC_ALG_IDENTIFIER_S* algorithm = X509_createAlgId(digestAlg, nullptr);
    // All five allocations are tested together. Nothing is linked yet at this point, so each piece
    // is released on its own and none can be freed twice.
    if (reference == nullptr || record == nullptr || urlBytes == nullptr || digestBytes == nullptr ||
        algorithm == nullptr) {
        tamsec_free(reference);
        tamsec_free(record);
        tamsec_free(urlBytes);
        tamsec_free(digestBytes);
        X509_freeAlgId(algorithm);
        return nullptr;
    }
    // The terminating zero is copied too, so the stored url can be read as a C string, but the
    // length recorded below leaves it out. For "ab", 3 bytes are stored and the length is 2.
    std::memcpy(urlBytes, url, urlLength + 1);
    std::memcpy(digestBytes, digest, digestLength);
    record->digestAlg = algorithm;
    record->digestValue = SEC_AsnOcts_S{digestLength, digestBytes};
    reference->url = SEC_AsnOcts_S{static_cast<uint32_t>(urlLength), urlBytes};
    reference->extnDigest = record;
    return reference;
}

// Demands 1 to maximum bytes and a clear top bit in the first one, since a set top bit would make
// a DER INTEGER negative. The single byte 0x80 fails, while 0x00 0x80 passes with length 2.
bool serialFits(const SEC_BIGINT_S& serial, uint32_t maximum) {
    return serial.uiLength >= 1 && serial.uiLength <= maximum && (serial.aVal[0] & 0x80) == 0;
}

// Gives the algorithm of the certificate's public key, or 0 when the key information is missing.
// keyUsagePasses looks the result up in kKeyKinds before applying any rule.
uint32_t keyKind(const X509_CERT_S* cert) {
    const SEC_PUBKEY_INFO_S* info = cert->tbsCertificate->subjectPublicKeyInfo;
    if (info == nullptr || info->algorithm == nullptr) {
        return 0;
    }
    return SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&info->algorithm->algorithm));
}

// The key-usage rule of one usage on the first usage octet.
bool keyUsageFits(uint32_t usage, uint32_t kind, uint8_t octet) {
    bool rsa = kind == CID_RSA;
    bool ec = kind == CID_ECKEY || kind == CID_ECDH;
    switch (usage) {
        case WPKI_USAGE_1:
            if (rsa) {
                // Digital signature is required, key encipherment is optional and any other bit is
                // refused. 0xA0 masks to 0x80 and passes; 0x20 masks to 0 and fails; 0xC0 stays
                // 0xC0 and fails.
                return (octet & static_cast<uint8_t>(~kKeyEncipherment)) == kDigitalSignature;
            }
            // For elliptic-curve keys this only forbids bits outside 0x88, so 0x80, 0x08 and 0x88
            // all pass. It does not require a particular bit to be set.
            return !ec || (octet & static_cast<uint8_t>(~(kDigitalSignature | kKeyAgreement))) == 0;
        case WPKI_USAGE_2:
            return (rsa || ec) && (octet & static_cast<uint8_t>(~(kDigitalSignature | kNonRepudiation))) == 0;
        case WPKI_USAGE_4:
            // RSA keys need both bits, so 0xA0 and 0xE0 pass but 0x80 does not. Elliptic-curve
            // keys pass with any octet.
            return !rsa || (octet & (kDigitalSignature | kKeyEncipherment)) == (kDigitalSignature | kKeyEncipherment);
        case WPKI_USAGE_8: return (octet & kDigitalSignature) != 0;
        // Reached for WPKI_USAGE_16, the one remaining usage that wpki_checkCert lets through.
        // Certificate signing must be set; other bits do not matter.
        default: return (octet & kKeyCertSign) != 0;
    }
}

// The key kind is tested only when a key usage extension exists, because wpki_checkCert calls this
// per extension. An empty bit string fails, and bits after the first eight are not looked at.
bool keyUsagePasses(const X509_CERT_S* cert, const SEC_EXTN_S* extension, uint32_t usage) {
    uint32_t kind = keyKind(cert);
    if (!listed(kKeyKinds, kind)) {
        return false;
    }
    auto* bits = static_cast<SEC_AsnBits_S*>(X509Extn_extractContent(extension));
    bool ok = bits != nullptr && bits->pucData != nullptr && bits->uiBitCount > 0 &&
              keyUsageFits(usage, kind, bits->pucData[0]);
    // The extracted value belongs to this function. FreeAsnBits releases its content and the
    // record is freed separately, also when the rule has failed.
    if (bits != nullptr) {
        FreeAsnBits(bits);
        tamsec_free(bits);
    }
    return ok;
}

// The extension must be marked critical and its cA value present and non-zero. A null cA counts as
// false, matching the DEFAULT FALSE of the standard.
bool isCriticalCa(const SEC_EXTN_S* extension) {
    if (X509Extn_getCritical(extension) != 1) {
        return false;
    }
    auto* constraint = static_cast<X509_BASIC_CONSTRAINT_S*>(X509Extn_extractContent(extension));
    bool ca = constraint != nullptr && constraint->cA != nullptr && *constraint->cA != 0;
    X509Extn_freeBasicConstraints(constraint);
    return ca;
}

// One matching purpose is enough, wherever it stands in the list, and the search stops there. A
// value that cannot be extracted gives false. The extracted list is released on both outcomes.
bool hasServerAuth(const SEC_EXTN_S* extension) {
    auto* purposes = static_cast<SEC_List_S*>(X509Extn_extractContent(extension));
    bool found = false;
    for (SEC_ListNode_S* node = purposes == nullptr ? nullptr : SEC_LIST_firstNode(purposes);
         node != nullptr && !found; node = SEC_LIST_getNextNode(purposes, node)) {
        found = SEC_getCID(static_cast<const SEC_AsnOid_S*>(SEC_LIST_getData(node))) == CID_KP_SERVERAUTH;
    }
    X509Extn_freeExtendedKeyUsage(purposes);
    return found;
}

// Whether the certificate passes the rules of one usage.
bool wpki_checkCert(X509_CERT_S* cert, uint32_t usage) {
    X509_CERTINFO_S* info = cert->tbsCertificate;
    // Zero doubles as the mark for an unknown usage. A value that matches none of the five leaves
    // it at 0 and is refused below, before the serial is read. A nine-byte serial thus fails for
    // WPKI_USAGE_1 but can pass for WPKI_USAGE_4.
    uint32_t maxSerial = 0;
    if (usage == WPKI_USAGE_1 || usage == WPKI_USAGE_2 || usage == WPKI_USAGE_16) {
        maxSerial = kMaxShortSerial;
    } else if (usage == WPKI_USAGE_4 || usage == WPKI_USAGE_8) {
        maxSerial = kMaxSerial;
    }
    if (maxSerial == 0 || !serialFits(info->serialNumber, maxSerial)) {
        return false;
    }
    int32_t signature = X509_getCIDFromAlgId(X509_getSignAlgId(cert));
    // The sign test has to come before the cast, since -1 for a missing identifier would otherwise
    // turn into a large unsigned CID. This looks only at which algorithm is named; the signature
    // value itself is not verified in this function.
    if (signature <= 0 || !listed(kSignatures, static_cast<uint32_t>(signature))) {
        return false;
    }
    SEC_List_S* extensions = info->extensions;
    // Without extensions there is nothing to contradict a usage, so the serial and the algorithm
    // decide. WPKI_USAGE_16 is the exception, because it needs a basic constraints extension.
    if (extensions == nullptr || extensions->count <= 0) {
        return usage != WPKI_USAGE_16;
    }
    bool caSeen = false;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(extensions); node != nullptr;
         node = SEC_LIST_getNextNode(extensions, node)) {
        auto* extension = static_cast<SEC_EXTN_S*>(SEC_LIST_getData(node));
        uint32_t cid = extension == nullptr ? 0 : extensionCid(extension);
        if (extension == nullptr) {
            return false;
        }
        // Accepted before the critical test at the end of the chain, so these pass whether
        // critical or not.
        if (listed(kAcceptedExtensions, cid)) {
            continue;
        }
        if (cid == CID_CE_KEYUSAGE) {
            if (!keyUsagePasses(cert, extension, usage)) {
                return false;
            }
        } else if (cid == CID_CE_BASICCONSTRAINTS) {
            // Other usages skip the content of basic constraints, so a CA certificate is not
            // refused for them on this ground.
            if (usage == WPKI_USAGE_16) {
                if (!isCriticalCa(extension)) {
                    return false;
                }
                caSeen = true;
            }
        } else if (cid == CID_CE_EXTKEYUSAGE) {
            // A certificate that has no extended key usage at all still passes; the server purpose
            // is demanded only once the extension is there.
            if (usage == WPKI_USAGE_4 && !hasServerAuth(extension)) {
                return false;
            }
        } else if (X509Extn_getCritical(extension) == 1) {
            return false;
        }
    }
    // For WPKI_USAGE_16 the loop must have met a critical CA constraint. A missing key usage
    // extension does not fail it.
    return usage != WPKI_USAGE_16 || caSeen;
}

bool anyCritical(SEC_List_S* extensions) {
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(extensions); node != nullptr;
         node = SEC_LIST_getNextNode(extensions, node)) {
        if (X509Extn_getCritical(static_cast<SEC_EXTN_S*>(SEC_LIST_getData(node))) == 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

WPKI_DOMAIN_INFO_S* WPKIExtn_createDomainInfo(uint32_t flags, SEC_NAME_S* rcaName, const char* url,
                                              const uint8_t* data, uint32_t digestAlg, uint32_t length) {
    // Bits outside WPKI_DOMAIN_FLAG are refused, not dropped, so a caller learns of a wrong flag
    // by getting null.
    if ((flags & ~WPKI_DOMAIN_FLAG) != 0) {
        return nullptr;
    }
    // url and data go together. With both, the digest algorithm must be valid and the length
    // non-zero; with neither, digestAlg must be 0. Passing only one of them gives null.
    bool reference = url != nullptr && data != nullptr;
    if (reference && (CRYPT_isValidAlgId(digestAlg, CRYPT_ALG_KIND_DIGEST) != 1 || length == 0)) {
        return nullptr;
    }
    if (!reference && (url != nullptr || data != nullptr || digestAlg != 0)) {
        return nullptr;
    }
    auto* info = static_cast<WPKI_DOMAIN_INFO_S*>(ASN_Malloc(sizeof(WPKI_DOMAIN_INFO_S)));
    auto* flagByte = static_cast<uint8_t*>(ASN_Malloc(1));
    if (info == nullptr || flagByte == nullptr) {
        tamsec_free(info);
        tamsec_free(flagByte);
        return nullptr;
    }
    *flagByte = (flags & WPKI_DOMAIN_FLAG) != 0 ? 0x80 : 0x00;
    // From here info owns the flag byte, so later failures go through WPKI_freeDomainInfo and not
    // through separate frees.
    info->domainFlags = SEC_AsnBits_S{1, flagByte, 0};
    bool ok = true;
    if (rcaName != nullptr) {
        // The name is duplicated, so the caller keeps ownership of rcaName and may free it
        // independently of the result.
        info->rcaName = SEC_dupName(rcaName);
        ok = info->rcaName != nullptr;
    }
    if (ok && reference) {
        info->extnRef = newReference(url, data, length, digestAlg);
        ok = info->extnRef != nullptr;
    }
    if (!ok) {
        WPKI_freeDomainInfo(info);
        return nullptr;
    }
    return info;
}

void WPKI_freeDomainInfo(WPKI_DOMAIN_INFO_S* info) { freeWith(info, &WPKI_DOMAIN_INFO_S_item); }

// The pointer refers to memory inside info and becomes invalid with WPKI_freeDomainInfo; the
// caller must not free it. The same holds for the name from WPKI_getRCAName.
const uint8_t* WPKI_getURLFromDomainInfo(const WPKI_DOMAIN_INFO_S* info) {
    return info == nullptr || info->extnRef == nullptr ? nullptr : info->extnRef->url.pucData;
}

SEC_NAME_S* WPKI_getRCAName(const WPKI_DOMAIN_INFO_S* info) { return info == nullptr ? nullptr : info->rcaName; }

uint32_t WPKI_getDomainInfoFlag(const WPKI_DOMAIN_INFO_S* info) {
    if (info == nullptr || info->domainFlags.pucData == nullptr || info->domainFlags.uiBitCount == 0) {
        return 0xFFFFFFFFU;
    }
    // The first octet moves to the top of the word, so a stored 0x80 comes back as 0x80000000.
    // That leaves the low 24 bits zero and keeps the result distinct from the failure value
    // 0xFFFFFFFF.
    return static_cast<uint32_t>(info->domainFlags.pucData[0]) << 24;
}

// Returns 1 for a match and 0 for a mismatch or unusable input. The digest of data is recomputed
// with the algorithm named in the record.
uint32_t WPKI_verifyExtnDigest(const WPKI_DOMAIN_INFO_S* info, const uint8_t* data, uint32_t length) {
    if (info == nullptr || data == nullptr || length == 0) {
        return 0;
    }
    const WPKI_EXTNREF_S* reference = info->extnRef;
    // With no reference there is no digest to compare, and the result is 1. A caller that needs to
    // know whether a comparison took place has to look at extnRef as well.
    if (reference == nullptr) {
        return 1;
    }
    const WPKI_EXTNDIGEST_S* record = reference->extnDigest;
    if (record == nullptr || record->digestAlg == nullptr || record->digestValue.pucData == nullptr) {
        return 0;
    }
    uint32_t cid = SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&record->digestAlg->algorithm));
    uint32_t size = cid == 0 ? 0 : CRYPT_MD_size(cid);
    uint8_t digest[kMaxDigest] = {};
    uint32_t digestLength = size;
    if (size == 0 || size > sizeof(digest) || CRYPT_digest(cid, data, length, digest, &digestLength) != 0) {
        return 0;
    }
    // The lengths are compared first, so memcmp cannot run past a shorter stored value, and a
    // truncated digest does not count as a match.
    return digestLength == record->digestValue.uiLength &&
                   std::memcmp(digest, record->digestValue.pucData, digestLength) == 0
               ? 1
               : 0;
}

SEC_NAME_S* WPKI_createDN(uint32_t count, const X509_DN_ENTRY_S* entries) {
    if (count < kMinNameEntries || count > kMaxNameEntries || entries == nullptr) {
        return nullptr;
    }
    // All entries are checked before anything is built, so one type outside kNameTypes rejects the
    // whole name.
    for (uint32_t i = 0; i < count; ++i) {
        if (!listed(kNameTypes, entries[i].cid)) {
            return nullptr;
        }
    }
    return X509_createDN(count, entries);
}

uint32_t WPKI_addExtnToCert(SEC_EXTN_S* extension, X509_CERT_S* cert) {
    if (extension == nullptr || cert == nullptr || cert->tbsCertificate == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t cid = extensionCid(extension);
    // A non-critical extension outside the profile may still be added as long as its OID is known.
    // Only the combination of critical and outside the profile is refused.
    if (cid == 0 || (!listed(kProfileExtensions, cid) && X509Extn_getCritical(extension) == 1)) {
        return reported(SEC_ERR_INVALID_EXTENSION, __LINE__);
    }
    return X509_addExtnToCert(extension, cert);
}

X509_CERT_S* WPKI_createCert(uint32_t version, const SEC_BIGINT_S* serial, SEC_ALG_IDENTIFIER_S* signAlg,
                             SEC_NAME_S* issuer, SEC_VALIDITY_S* validity, SEC_NAME_S* subject,
                             const SEC_PKEY_S* pubKey) {
    // The encoded version is one less than its name: 0 is v1 and 2 is v3, so v2 is excluded. The
    // serial may use up to 20 bytes here, although wpki_checkCert allows only 8 for some usages.
    if (serial == nullptr || signAlg == nullptr || issuer == nullptr || validity == nullptr || subject == nullptr ||
        pubKey == nullptr || (version != 0 && version != 2) || !serialFits(*serial, kMaxSerial)) {
        return nullptr;
    }
    int32_t signature = X509_getCIDFromAlgId(signAlg);
    if (signature <= 0 || !listed(kSignatures, static_cast<uint32_t>(signature))) {
        reported(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, __LINE__);
        return nullptr;
    }
    if (!listed(kKeyKinds, CRYPT_PKEY_type(pubKey))) {
        return nullptr;
    }
    return X509_createCert(version, serial, signAlg, issuer, validity, subject, pubKey);
}

uint32_t WPKI_signCertificate(X509_CERT_S* cert, const SEC_PKEY_S* privKey) {
    const X509_CERTINFO_S* info = cert == nullptr ? nullptr : cert->tbsCertificate;
    // Unique identifiers and version value 1, which is v2, are refused before signing. A null
    // version is let through, as an omitted version means v1.
    if (info == nullptr || info->issuerUniqueID.pucData != nullptr || info->subjectUniqueID.pucData != nullptr ||
        (info->version != nullptr && *info->version == 1)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return X509_signCertificate_ex(cert, privKey, 0);
}

uint32_t WPKI_getCertUsage(X509_CERT_S* cert) {
    if (cert == nullptr || cert->tbsCertificate == nullptr) {
        return 0;
    }
    uint32_t mask = 0;
    // Each usage is tested independently and contributes its own bit, so the order has no effect
    // on the mask. A result of 0 means either no usage fits or the certificate is null or empty.
    for (uint32_t usage : kUsageOrder) {
        mask |= wpki_checkCert(cert, usage) ? usage : 0;
    }
    return mask;
}

// Every usage named in mask has to pass, and the first failure ends the check with 0. A mask of 0
// is refused, since it would otherwise succeed without testing anything.
uint32_t WPKI_validateCertUsage(X509_CERT_S* cert, uint32_t mask) {
    if (cert == nullptr || cert->tbsCertificate == nullptr || mask < 1 || mask > 31) {
        return 0;
    }
    for (uint32_t usage : kUsageOrder) {
        if ((mask & usage) != 0 && !wpki_checkCert(cert, usage)) {
            return 0;
        }
    }
    return 1;
}

uint32_t X509_deleteExtn(uint32_t cid, X509_CERT_S* cert) {
    if (cert == nullptr || cert->tbsCertificate == nullptr || cert->tbsCertificate->extensions == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr || oid->pucData == nullptr) {
        return reported(SEC_ERR_INVALID_CID, __LINE__);
    }
    SEC_List_S* extensions = cert->tbsCertificate->extensions;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(extensions); node != nullptr;
         node = SEC_LIST_getNextNode(extensions, node)) {
        auto* extension = static_cast<SEC_EXTN_S*>(SEC_LIST_getData(node));
        // OIDs are compared byte for byte, lengths first, so memcmp reads only as many bytes as
        // both have.
        if (extension != nullptr && extension->extnID.uiLength == oid->uiLength &&
            std::memcmp(extension->extnID.pucData, oid->pucData, oid->uiLength) == 0) {
            SEC_LIST_deleteNode(extensions, node, [](void* element) {
                X509_freeExtension(static_cast<SEC_EXTN_S*>(element));
            });
            // An emptied list is removed so that the certificate has no extensions field, not an
            // empty one. The function returns straight after the deletion because node is gone and
            // cannot be advanced; a second extension with the same OID would need another call.
            if (extensions->count == 0) {
                tamsec_free(extensions);
                cert->tbsCertificate->extensions = nullptr;
            }
            // The certificate now differs from the bytes it was received in.
            X509_forgetReceivedBytes(cert);
            return 0;
        }
    }
    return SEC_ERR_INVALID_DATA;
}

uint8_t* WPKI_encodeExtnList(SEC_List_S* extensions, uint32_t* length) {
    // A single critical extension makes the whole list unencodable. WPKI_decodeExtnList applies
    // the same rule, so both directions agree.
    if (extensions == nullptr || length == nullptr || anyCritical(extensions)) {
        return nullptr;
    }
    return AllEncode(extensions, length, &SeqOf_SEC_EXTN_S_item, 0);
}

SEC_List_S* WPKI_decodeExtnList(const uint8_t* der, uint32_t length, uint32_t* used) {
    auto* extensions = static_cast<SEC_List_S*>(AllDecode(der, length, used, &SeqOf_SEC_EXTN_S_item, 0));
    if (extensions != nullptr && anyCritical(extensions)) {
        // The decoded list is complete at this point, so its elements and the list are both
        // released. Resetting used keeps a caller from skipping bytes of a list it did not
        // receive.
        freeWith(extensions, &SeqOf_SEC_EXTN_S_item);
        if (used != nullptr) {
            *used = 0;
        }
        return nullptr;
    }
    return extensions;
}

}  // extern "C"
