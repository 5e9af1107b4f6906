// SCEP messages: request and response contents, the signed and enveloped pkiMessage, its attribute readers and
// content extraction, the HTTP request and response texts, transaction ids, nonces and challenge passwords.
#include <cstring>
#include <string>

#include "sec_common.h"
#include "sec_hash.h"
#include "sec_key_enc.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_rand.h"
#include "sec_scep.h"

#include "pkcs/pkcs_internal.h"

namespace {

using movra_pkcs::freeWith;

// These codes go to the log, and some also reach callers as return values, for example kErrVerify
// from SCEP_verifyMsg and kErrNonce from SCEP_compareNonce. Changing a number therefore changes
// what callers see.
constexpr uint32_t kErrAddRecipient = 0x73010001U;
constexpr uint32_t kErrAddSigner = 0x73010002U;
constexpr uint32_t kErrCertNotAvailable = 0x73010005U;
constexpr uint32_t kErrDigest = 0x73010008U;
constexpr uint32_t kErrEnveloped = 0x73010009U;
constexpr uint32_t kErrRequest = 0x7301000AU;
constexpr uint32_t kErrSigned = 0x7301000BU;
constexpr uint32_t kErrSignerInfo = 0x7301000CU;
constexpr uint32_t kErrSimple = 0x7301000DU;
constexpr uint32_t kErrInvalidData = 0x7301000FU;
constexpr uint32_t kErrBase64 = 0x73010016U;
constexpr uint32_t kErrGetOid = 0x7301001EU;
constexpr uint32_t kErrListOp = 0x7301003DU;
constexpr uint32_t kErrNonce = 0x73010040U;
constexpr uint32_t kErrVerify = 0x73010045U;
constexpr uint32_t kErrMsgType = 0x730E0001U;
constexpr uint32_t kErrHttpMsg = 0x730E0002U;
constexpr uint32_t kErrContentType = 0x730E0003U;
constexpr uint32_t kErrHttpContent = 0x730E0004U;
constexpr uint32_t kErrStatus = 0x730E0005U;
constexpr uint32_t kErrReason = 0x730E0006U;
constexpr uint32_t kErrGetHttp = 0x730E0007U;
constexpr uint32_t kErrNoCertList = 0x730E000BU;
constexpr uint32_t kErrNoSigned = 0x730E000CU;

// The one nonce size used: SCEP_generateNonce makes it, the message builders refuse any other, and
// addScepAttributes writes this length without asking for the real one.
constexpr uint32_t kNonceLength = 16;
// The highest value SCEP_setMaxPKIMsgHTTPSize accepts: 0x64 times 0x100000 bytes, which is 100
// MiB.
constexpr uint32_t kMaxHttpLimit = 0x6400000U;
constexpr uint32_t kMaxChallenge = 0x100000U;

// Shared by the whole process and 1 MiB until SCEP_setMaxPKIMsgHTTPSize changes it.
// SCEP_createHTTPContent holds the path and the message to it one by one,
// SCEP_createPKIMsgHTTPResp the whole response.
uint32_t g_uiMaxScepPKIMsgSize = 0x100000U;

// The order here is not that of the operation codes; kRow in SCEP_createHTTPContent maps a code to
// its row, so both must change together.
const char* const acHttpOperation[] = {"PKIOperation", "GetCACaps", "GetCACert", "GetNextCACert", "GetCACertChain"};
// The rows are picked by number in contentTypeText and in the response builders, so the order is
// fixed. Row 0 is also the beginning of row 4, which matters when a received type is matched.
const char* const acHttpContentType[] = {"application/x-x509-ca-ra-cert", "application/x-pki-message",
                                         "application/x-x509-ca-cert", "text/plain",
                                         "application/x-x509-ca-ra-cert-chain"};
// A keyword's position is its bit in the capability mask: "GetNextCACert" is bit 0 (value 1) and
// "SHA-256" is bit 4 (value 16). Reordering the table would change the meaning of masks that
// callers hold.
const char* const acHttpCaps[] = {"GetNextCACert", "POSTPKIOperation", "SHA-1", "Renewal",
                                  "SHA-256",       "SHA-512",          "DES3"};
constexpr char kContentTypeHeader[] = "Content-Type:";
// sizeof counts the closing NUL, which is not sent; without it the header text is 13 bytes.
constexpr uint32_t kHeaderLength = sizeof(kContentTypeHeader) - 1;

// Gives the code back, so that a function can log and return it in one statement.
uint32_t logged(uint32_t code, uint32_t line) {
    SEC_reportError(__FILE__, line, code, 0, 0);
    return code;
}
// Has to be a macro: __LINE__ is then the line of the failing check, where a plain function could
// record only its own.
#define SCEP_LOG(code) logged((code), __LINE__)

// The constant is a set of allowed ids, one bit each: 0x2B is binary 101011, and 40 bits further
// up that makes ids 40, 41, 43 and 45. The bound comes first because shifting a 64-bit value by 64
// or more is undefined.
bool isDigest(uint32_t cid) {
    return cid <= 45 && ((0x2B0000000000ULL >> cid) & 1U) != 0;
}
// Works as isDigest does: 0x800C has bits 2, 3 and 15 set, so exactly those ids pass.
bool isCipher(uint32_t cid) {
    return cid <= 15 && ((0x800CU >> cid) & 1U) != 0;
}
// A null key is simply not RSA, so callers use this as their null test as well.
bool isRsa(const SEC_PKEY_S* key) {
    return key != nullptr && CRYPT_PKEY_type(key) == CID_RSA;
}
// text must not be null because strlen reads it at once; both callers test the transaction id for
// null before they get here.
bool printable(const char* text) {
    SEC_AsnOcts_S value{static_cast<uint32_t>(std::strlen(text)), reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
    return SEC_chkPrintableString(&value) == 0;
}

// A new SEC_AsnOcts_S of length bytes (zero-filled, one more byte for a NUL), or null with the memory error.
SEC_AsnOcts_S* newOcts(uint32_t length) {
    void* record = nullptr;
    void* bytes = nullptr;
    // The size is widened before the extra byte is added, so that a length of 0xFFFFFFFF does not
    // wrap to 0 where size_t has 64 bits. If only the second allocation fails, the record from the
    // first is released below.
    if (tamsec_malloc(&record, sizeof(SEC_AsnOcts_S)) != 0 || tamsec_malloc(&bytes, size_t{length} + 1) != 0) {
        tamsec_free(record);
        sec_pki_movra_error_push();
        return nullptr;
    }
    auto* ocs = static_cast<SEC_AsnOcts_S*>(record);
    // The recorded length leaves out the extra byte, so the NUL is not taken for data.
    ocs->uiLength = length;
    ocs->pucData = static_cast<uint8_t*>(bytes);
    return ocs;
}

// Only borrows the text: the result points at the caller's characters, must not be freed and must
// not outlive them. The const_cast is there to fit the field's type.
SEC_AsnOcts_S textValue(const char* text) {
    return SEC_AsnOcts_S{static_cast<uint32_t>(std::strlen(text)),
                         reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
}

// Only decimal digits count: "abc", "", " 0", "-1" and "19x" are not numbers.
bool parseDecimal(const SEC_AsnOcts_S* value, uint32_t* out) {
    // Nine digits is the most that cannot overflow: 999999999 fits in 32 bits, while ten digits
    // might not. Leading zeros are allowed, so "03" reads as 3.
    if (value == nullptr || value->pucData == nullptr || value->uiLength == 0 || value->uiLength > 9) {
        return false;
    }
    uint32_t number = 0;
    for (uint32_t i = 0; i < value->uiLength; ++i) {
        const uint8_t c = value->pucData[i];
        if (c < '0' || c > '9') {
            return false;
        }
        // "19" is built as 0 * 10 + 1 = 1, then 1 * 10 + 9 = 19. The caller's variable is written
        // only after the last digit has passed.
        number = number * 10 + (c - '0');
    }
    *out = number;
    return true;
}

uint32_t cidOfAttr(const SEC_ATTR_S* attribute) {
    return SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&attribute->type));
}
// Yields the first member of the attribute's value set, or null when the set is missing or empty.
// The cast holds only for attributes whose values are string records, so a caller must know the
// attribute's id before reading the result. The value still belongs to the message.
SEC_AsnOcts_S* firstValue(const SEC_ATTR_S* attribute) {
    if (attribute->values == nullptr || attribute->values->first == nullptr) {
        return nullptr;
    }
    return static_cast<SEC_AsnOcts_S*>(attribute->values->first->data);
}

// The authenticated attributes of the first signer info of a signed-data message, or null (logged).
SEC_List_S* firstSignerAttrs(PKCS7_MSG_S* message) {
    // The content type decides what content points to, so it is tested before any signer is looked
    // up. Signers after the first are ignored, and the returned list remains part of the message.
    if (message->contentType != CID_PKCS7_SIGNEDDATA || message->content == nullptr) {
        SCEP_LOG(kErrNoSigned);
        return nullptr;
    }
    SEC_List_S* signers = PKCS7_getSignerInfoList(message);
    if (signers == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_LIST);
        return nullptr;
    }
    // A signer list that exists but is empty gets a different code from a missing one, which tells
    // the two apart in the log.
    if (signers->first == nullptr || signers->first->data == nullptr) {
        SCEP_LOG(kErrListOp);
        return nullptr;
    }
    SEC_List_S* attrs = PKCS7_getAuthAttrList(static_cast<PKCS7_SIGNER_INFO_S*>(signers->first->data));
    if (attrs == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_LIST);
    }
    return attrs;
}

bool knownMsgType(uint32_t type) {
    // The range test relies on the four request types having consecutive numbers; in SCEP they are
    // 19 to 22, and CertRep is 3.
    return type == SCEP_MSG_CERTREP || (type >= SCEP_MSG_PKCSREQ && type <= SCEP_MSG_GETCRL);
}

// Shared by the nonce and transaction id readers. The result points into the message, so it must
// not be freed and is valid only as long as the message is. The length is set to 0 before the
// search, so it is 0 on every failure after the argument check.
uint8_t* attrBytes(PKCS7_MSG_S* message, uint32_t* length, uint32_t cid) {
    if (message == nullptr || length == nullptr) {
        return nullptr;
    }
    *length = 0;
    SEC_List_S* attrs = firstSignerAttrs(message);
    if (attrs == nullptr) {
        return nullptr;
    }
    for (SEC_ListNode_S* node = attrs->first; node != nullptr; node = node->next) {
        auto* attribute = static_cast<SEC_ATTR_S*>(node->data);
        // The first attribute with the wanted id decides the result; a later duplicate is not
        // looked at.
        if (attribute == nullptr || cidOfAttr(attribute) != cid) {
            continue;
        }
        SEC_AsnOcts_S* value = firstValue(attribute);
        if (value == nullptr) {
            SCEP_LOG(SEC_ERR_INVALID_LIST);
            return nullptr;
        }
        *length = value->pucData == nullptr ? 0 : value->uiLength;
        return value->pucData;
    }
    SCEP_LOG(SEC_ERR_INVALID_LIST);
    return nullptr;
}

// The walk of SCEP_getStatus and SCEP_getReason: the CertRep's status and failInfo; false when unreadable.
struct StatusWalk {
    // The seen marks are needed because 0 is a meaningful value, status 0 being success; without
    // them a missing attribute would read as a successful reply.
    bool typeSeen = false;
    bool statusSeen = false;
    bool reasonSeen = false;
    uint32_t status = 0;
    uint32_t reason = 0;
};

// Collects the values in one pass, whatever order the attributes come in, and leaves their ranges
// to the callers. With forReason set it also reads failInfo and is stricter about a pkiStatus
// without a value. If an attribute is repeated, the last one wins.
bool walkStatus(PKCS7_MSG_S* message, bool forReason, StatusWalk* walk) {
    SEC_List_S* attrs = firstSignerAttrs(message);
    if (attrs == nullptr) {
        return false;
    }
    if (attrs->first == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_LIST);
        return false;
    }
    // A malformed pkiStatus is logged under the question the caller asked, status or reason.
    const uint32_t badValue = forReason ? kErrReason : kErrStatus;
    for (SEC_ListNode_S* node = attrs->first; node != nullptr; node = node->next) {
        auto* attribute = static_cast<SEC_ATTR_S*>(node->data);
        if (attribute == nullptr) {
            continue;
        }
        const uint32_t cid = cidOfAttr(attribute);
        // Fetched for every attribute but read only in the branches below, where the id shows that
        // the value is text.
        SEC_AsnOcts_S* value = firstValue(attribute);
        uint32_t number = 0;
        if (cid == CID_MESSAGETYPE) {
            if (value == nullptr) {
                SCEP_LOG(SEC_ERR_INVALID_LIST);
                return false;
            }
            if (!parseDecimal(value, &number)) {
                SCEP_LOG(kErrMsgType);
                return false;
            }
            // Only a CertRep carries a status, so a request message ends the walk here with a
            // failure, whatever other attributes it has.
            if (number != SCEP_MSG_CERTREP) {
                SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
                return false;
            }
            walk->typeSeen = true;
        } else if (cid == CID_PKISTATUS) {
            if (value == nullptr) {
                if (forReason) {
                    SCEP_LOG(SEC_ERR_INVALID_LIST);
                    return false;
                }
                // A valueless pkiStatus is passed over here. statusSeen then stays false unless
                // another one follows, and SCEP_getStatus reports the failure.
                continue;
            }
            if (!parseDecimal(value, &number)) {
                SCEP_LOG(badValue);
                return false;
            }
            walk->statusSeen = true;
            walk->status = number;
        } else if (cid == CID_FAILINFO && forReason) {
            if (value == nullptr) {
                SCEP_LOG(SEC_ERR_INVALID_LIST);
                return false;
            }
            if (!parseDecimal(value, &number)) {
                SCEP_LOG(kErrReason);
                return false;
            }
            // The mark and the number are set together, so reason means something only when
            // reasonSeen is true.
            walk->reasonSeen = true;
            walk->reason = number;
        }
    }
    return true;
}

bool sameSerial(const SEC_BIGINT_S& a, const SEC_BIGINT_S& b) {
    // The lengths are compared first, so memcmp never runs past the shorter serial. The comparison
    // is of raw bytes: 01 and 00 01 count as different serials.
    return a.uiLength == b.uiLength && std::memcmp(a.aVal, b.aVal, a.uiLength) == 0;
}

// The signer info of issuer and serial in a signed-data, or null.
PKCS7_SIGNER_INFO_S* signerOf(PKCS7_SIGNED_S* signedData, const SEC_NAME_S* issuer, const SEC_BIGINT_S& serial) {
    // A missing signer list is treated like an empty one, and the search ends with null.
    for (SEC_ListNode_S* node = signedData->signerInfos == nullptr ? nullptr : signedData->signerInfos->first;
         node != nullptr; node = node->next) {
        auto* signer = static_cast<PKCS7_SIGNER_INFO_S*>(node->data);
        // Every pointer on the way to the issuer name is tested before the names are compared;
        // X509_compareName gives 0 for equal names. Issuer and serial must both match, as a serial
        // is unique only within one issuer.
        if (signer != nullptr && signer->issuerAndSerialNumber != nullptr &&
            signer->issuerAndSerialNumber->issuer != nullptr &&
            X509_compareName(signer->issuerAndSerialNumber->issuer, issuer) == 0 &&
            sameSerial(signer->issuerAndSerialNumber->serialNumber, serial)) {
            return signer;
        }
    }
    return nullptr;
}

// Tests for presence alone; the attribute's value is not read.
bool hasAttr(const SEC_List_S* attrs, uint32_t cid) {
    for (SEC_ListNode_S* node = attrs == nullptr ? nullptr : attrs->first; node != nullptr; node = node->next) {
        auto* attribute = static_cast<SEC_ATTR_S*>(node->data);
        if (attribute != nullptr && cidOfAttr(attribute) == cid) {
            return true;
        }
    }
    return false;
}

// A CertRep without content (pending, failure) signs only its attributes: there is no content for the
// messageDigest to cover, so the signature over the DER SET OF the attributes is what is checked.
uint32_t verifyAttributesOnly(PKCS7_SIGNED_S* signedData, SEC_List_S* certs, SEC_NAME_S* issuer,
                              const SEC_BIGINT_S& serial) {
    PKCS7_SIGNER_INFO_S* signer = signerOf(signedData, issuer, serial);
    if (signer == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // PKCS #7 requires both of these whenever a signer has authenticated attributes. This is why
    // SCEP_createPendFailCertResp adds a messageDigest even though it has no content to digest.
    if (!hasAttr(signer->authenticatedAttributes, CID_PKCS9_AT_CONTENTTYPE) ||
        !hasAttr(signer->authenticatedAttributes, CID_PKCS9_AT_MESSAGEDIGEST)) {
        return SEC_ERR_ATTRIBUTE_NOT_AVAILABLE;
    }
    // The certificate comes from the list the caller supplied, not from the message. It is used in
    // place and not freed here.
    X509_CERT_S* cert = X509_searchByIssuerAndSerial(certs, issuer, &serial);
    if (cert == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The message names the hash, so it is held to the ids isDigest allows before it is used.
    const uint32_t hash = PKCS7_getDigestAlgFromSignerInfo(signer);
    if (!isDigest(hash)) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    uint32_t length = 0;
    // PKCS #7 signs the attributes under the tag of a plain SET OF, while inside the signer info
    // they carry a context tag. They are therefore encoded afresh here with the matching template.
    uint8_t* der = AllEncode(signer->authenticatedAttributes, &length, &movra_pkcs::g_attrSetItem, 0);
    if (der == nullptr) {
        return SEC_ERR_ENCODE_FAILED;
    }
    SEC_PKEY_S* key = X509_extractPublicKey(cert);
    // Starts as a failure, so a missing key, a key of another type and a wrong signature all end
    // with the same code; only a completed check sets 0.
    uint32_t r = kErrVerify;
    if (key != nullptr && CRYPT_PKEY_type(key) == CID_RSA &&
        CRYPT_verify(hash, key, der, length, signer->encryptedDigest.pucData, signer->encryptedDigest.uiLength) == 0) {
        r = 0;
    }
    CRYPT_PKEY_free(key);
    tamsec_free(der);
    return r;
}

// Detaches the typed content of a message and frees the rest.
void* takeContent(PKCS7_MSG_S* message) {
    // The pointer is cleared before the message is freed, because otherwise the content would be
    // freed along with it. The caller owns the result, and message must not be null.
    void* content = message->content;
    message->content = nullptr;
    PKCS7_freePKCS7Msg(message);
    return content;
}

// The degenerate signed-data message (no signer, data without octets) holding copies of the certificates.
PKCS7_MSG_S* degenerate(X509_CERT_S* const* certs, size_t count) {
    // With a count of 0 the array is never touched, so it may be null. That yields an empty
    // container, which the CRL and chain responses fill themselves.
    PKCS7_MSG_S* message = PKCS7_createSigned(1, nullptr);
    if (message == nullptr) {
        SCEP_LOG(kErrSigned);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        // Null entries are skipped, which lets callers pass optional certificates in a fixed array
        // without counting them.
        if (certs[i] == nullptr) {
            continue;
        }
        uint32_t r = PKCS7_addCert(certs[i], message);
        if (r != 0) {
            SCEP_LOG(r);
            PKCS7_freePKCS7Msg(message);
            return nullptr;
        }
    }
    return message;
}

// "Content-Type:", the type text, "\n\n" and the body; a NUL follows the recorded length.
SEC_AsnOcts_S* typedResponse(const char* type, const uint8_t* body, uint32_t length) {
    // Summed in 64 bits so that a large body cannot wrap the total. A 100-byte body sent as
    // "application/x-pki-message" needs 13 + 25 + 2 + 100 = 140 bytes.
    const uint64_t total = uint64_t{kHeaderLength} + std::strlen(type) + 2 + length;
    // The largest 32-bit value is left out so that the total plus the closing NUL still fits in 32
    // bits.
    if (total > 0xFFFFFFFEULL) {
        return nullptr;
    }
    SEC_AsnOcts_S* out = newOcts(static_cast<uint32_t>(total));
    if (out == nullptr) {
        return nullptr;
    }
    std::string head = std::string(kContentTypeHeader) + type + "\n\n";
    std::memcpy(out->pucData, head.data(), head.size());
    // memcpy must not be given a null pointer even for zero bytes, so an empty body is not copied
    // at all.
    if (length != 0) {
        std::memcpy(out->pucData + head.size(), body, length);
    }
    out->pucData[total] = 0;
    return out;
}

// Takes over the message and frees it whether or not the encoding works; a caller must not use or
// free it afterwards. The result is a separate buffer.
SEC_AsnOcts_S* encodedTyped(PKCS7_MSG_S* message, const char* type) {
    uint32_t length = 0;
    uint8_t* der = PKCS7_encodePKCS7Msg(message, &length);
    PKCS7_freePKCS7Msg(message);
    if (der == nullptr) {
        SCEP_LOG(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    SEC_AsnOcts_S* out = typedResponse(type, der, length);
    tamsec_free(der);
    return out;
}

// Index into acHttpContentType of a code 27..31.
const char* contentTypeText(uint32_t code) {
    switch (code) {
        case SCEP_CT_CA_RA_CERT:
            return acHttpContentType[0];
        case SCEP_OP_PKIOPERATION:
            return acHttpContentType[1];
        case SCEP_CT_CA_CERT:
            return acHttpContentType[2];
        case SCEP_CT_TEXT_PLAIN:
            return acHttpContentType[3];
        // Any code not listed above also gives the chain type. A caller must therefore be sure of
        // its code first, as httpBody is after its test for SCEP_MSG_INVALID.
        default:
            return acHttpContentType[4];
    }
}

// The body of a typed response: its start and length; false (logged) when the message is shorter than its header
// or its type is unknown.
bool httpBody(SEC_AsnOcts_S* message, uint32_t* type, const uint8_t** body, uint32_t* length) {
    *type = SCEP_getHTTPContentType(message);
    if (*type == SCEP_MSG_INVALID) {
        SCEP_LOG(kErrHttpContent);
        return false;
    }
    // The body starts after the header word, the type text and the two line feeds that
    // typedResponse writes. For "text/plain" that is 13 + 10 + 2 = 25, so a 40-byte message has a
    // 15-byte body.
    const uint64_t header = uint64_t{kHeaderLength} + std::strlen(contentTypeText(*type)) + 2;
    // Recognising the type proves only that the header word and type text are there, not the two
    // line feeds. Without this test the subtraction below could wrap to a huge length.
    if (message->uiLength < header) {
        SCEP_LOG(kErrHttpContent);
        return false;
    }
    *body = message->pucData + header;
    *length = message->uiLength - static_cast<uint32_t>(header);
    return true;
}

// A keyword counts anywhere in the body.
uint32_t capsAnywhere(const uint8_t* body, uint32_t length) {
    uint32_t caps = 0;
    // The body need not end in a NUL, so it is copied by its length before it is searched.
    const std::string text(reinterpret_cast<const char*>(body), length);
    for (uint32_t i = 0; i < 7; ++i) {
        if (text.find(acHttpCaps[i]) != std::string::npos) {
            // The bit is the keyword's row in the table. A body of "SHA-1", a line feed and
            // "SHA-256" sets bits 2 and 4, which gives 4 + 16 = 20.
            caps |= 1U << i;
        }
    }
    return caps;
}

// A certificate-only signed-data from a typed body: a ContentInfo as peers send it, or a bare SignedData.
PKCS7_SIGNED_S* signedFromBody(const uint8_t* body, uint32_t length) {
    uint32_t used = 0;
    PKCS7_MSG_S* message = PKCS7_decodePKCS7_SCEPMsg(body, length, &used);
    // Only the signed content is kept from a ContentInfo; takeContent frees the wrapper, and the
    // caller owns what is returned.
    if (message != nullptr && message->contentType == CID_PKCS7_SIGNEDDATA) {
        return static_cast<PKCS7_SIGNED_S*>(takeContent(message));
    }
    PKCS7_freePKCS7Msg(message);
    // The same bytes are read again from the start, this time without the outer wrapper.
    return PKCS7_decodeSigned(body, length, &used);
}

// Bundles the inputs of buildEnvelope and owns none of them. Callers fill it by position, so the
// order of the fields must not change without changing both creators. For a request,
// recipientNonce is null and its length 0.
struct Envelope {
    void* content;
    uint32_t type;
    X509_CERT_S* recipient;
    X509_CERT_S* signer;
    const char* tid;
    const uint8_t* senderNonce;
    uint32_t senderNonceLength;
    const uint8_t* recipientNonce;
    uint32_t recipientNonceLength;
    SEC_PKEY_S* key;
    uint32_t digest;
    uint32_t keyAlg;
    uint32_t cipher;
};

// Tells scep_encode which form the content has. GetCert and GetCRL share one kind, in line with
// SCEP_createCRLQuery_Ex, which returns the same record as SCEP_createCertQuery. A CertRep takes
// the default.
uint32_t kindOfContent(uint32_t type) {
    switch (type) {
        case SCEP_MSG_PKCSREQ:
            return 5;
        case SCEP_MSG_GETCERTINITIAL:
            return 10;
        case SCEP_MSG_GETCERT:
        case SCEP_MSG_GETCRL:
            return 8;
        default:
            return 0;
    }
}

// The signer info of the pkiMessage: contentType, messageDigest, messageType, transactionID, for a CertRep
// pkiStatus and recipientNonce, then senderNonce.
uint32_t addScepAttributes(PKCS7_SIGNER_INFO_S* signer, const uint8_t* digest, uint32_t digestLength,
                           const char* typeText, const char* tid, const char* status, const char* failInfo,
                           const uint8_t* recipientNonce, const uint8_t* senderNonce) {
    // The contentType attribute always names plain data, because what gets signed is the DER of
    // the envelope carried as octets, or nothing at all.
    const SEC_AsnOid_S* dataOid = SEC_getOID(CID_PKCS7_SIMPLEDATA);
    if (dataOid == nullptr) {
        return kErrGetOid;
    }
    // The value records live on this stack frame and point at the caller's memory, so the bytes
    // behind them must stay in place until this function returns.
    SEC_AsnOcts_S messageDigest{digestLength, const_cast<uint8_t*>(digest)};
    SEC_AsnOcts_S type = textValue(typeText);
    SEC_AsnOcts_S transaction = textValue(tid);
    uint32_t r = PKCS7_addAuthAttrToSignerInfo(CID_PKCS9_AT_CONTENTTYPE, const_cast<SEC_AsnOid_S*>(dataOid), signer);
    // Once a step has failed, r is not 0 and the remaining calls are skipped, so the first error
    // is the one returned.
    r = r != 0 ? r : PKCS7_addAuthAttrToSignerInfo(CID_PKCS9_AT_MESSAGEDIGEST, &messageDigest, signer);
    r = r != 0 ? r : PKCS7_addAuthAttrToSignerInfo(CID_MESSAGETYPE, &type, signer);
    r = r != 0 ? r : PKCS7_addAuthAttrToSignerInfo(CID_TRANSID, &transaction, signer);
    if (r == 0 && status != nullptr) {
        SEC_AsnOcts_S statusValue = textValue(status);
        r = PKCS7_addAuthAttrToSignerInfo(CID_PKISTATUS, &statusValue, signer);
    }
    // Only a failure reply passes a failInfo; it is null for requests and for success and pending
    // replies.
    if (r == 0 && failInfo != nullptr) {
        SEC_AsnOcts_S failValue = textValue(failInfo);
        r = PKCS7_addAuthAttrToSignerInfo(CID_FAILINFO, &failValue, signer);
    }
    if (r == 0 && recipientNonce != nullptr) {
        // The length is fixed, so callers must already have checked that the nonce has 16 bytes;
        // reading would otherwise run past a shorter one.
        SEC_AsnOcts_S nonce{kNonceLength, const_cast<uint8_t*>(recipientNonce)};
        r = PKCS7_addAuthAttrToSignerInfo(CID_RECIPIENTNONCE, &nonce, signer);
    }
    if (r == 0) {
        SEC_AsnOcts_S nonce{kNonceLength, const_cast<uint8_t*>(senderNonce)};
        r = PKCS7_addAuthAttrToSignerInfo(CID_SENDERNONCE, &nonce, signer);
    }
    return r;
}

// Signs a signed-data message for issuer and serial with the SCEP attributes.
uint32_t signScep(PKCS7_MSG_S* message, SEC_NAME_S* issuer, const SEC_BIGINT_S* serial, SEC_PKEY_S* key,
                  uint32_t digest, const uint8_t* mdValue, uint32_t mdLength, const char* typeText, const char* tid,
                  const char* status, const char* failInfo, const uint8_t* recipientNonce,
                  const uint8_t* senderNonce) {
    // Shared by the enveloped messages and the pending or failure reply. Missing issuer or serial
    // is caught here because X509_getIssuerName and X509_getSN are passed straight in by
    // buildEnvelope.
    if (issuer == nullptr) {
        return SCEP_LOG(SEC_ERR_INVALID_ISSUER_NAME);
    }
    if (serial == nullptr) {
        return SCEP_LOG(0x73010036U);
    }
    PKCS7_SIGNER_INFO_S* signer = PKCS7_createSignerInfo(1, digest, CID_RSA, issuer, serial);
    if (signer == nullptr) {
        return SCEP_LOG(kErrSignerInfo);
    }
    // All attributes must be in place before PKCS7_addSignerInfo is given the key, since the
    // signature covers them.
    uint32_t r = addScepAttributes(signer, mdValue, mdLength, typeText, tid, status, failInfo, recipientNonce,
                                   senderNonce);
    if (r != 0) {
        SCEP_LOG(r);
    } else if (PKCS7_addSignerInfo(signer, key, message) != 0) {
        r = SCEP_LOG(kErrAddSigner);
    }
    // Freed on success as well as on failure, so nothing after this may use the signer record. The
    // message stays with the caller in both cases.
    PKCS7_freeSignerInfo(signer);
    return r;
}

// Encodes the content, encrypts it for the recipient, encodes that envelope and signs the result
// with the SCEP attributes. Each stage frees its input as soon as the next form exists, and a
// failure gives null with nothing left to release. The caller owns the returned message.
PKCS7_MSG_S* buildEnvelope(const Envelope& e) {
    if (e.senderNonceLength != kNonceLength || e.content == nullptr || e.recipient == nullptr ||
        e.signer == nullptr || e.tid == nullptr || e.senderNonce == nullptr || !isRsa(e.key)) {
        return nullptr;
    }
    // SCEP carries the transaction id as a PrintableString, so other characters are refused before
    // any encoding starts.
    if (!printable(e.tid)) {
        return nullptr;
    }
    if (!isDigest(e.digest) || e.keyAlg != CID_RSA || !isCipher(e.cipher)) {
        SCEP_LOG(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
        return nullptr;
    }
    const bool certRep = e.type == SCEP_MSG_CERTREP;
    if (e.type >= SCEP_MSG_PKCSREQ && e.type <= SCEP_MSG_GETCRL) {
        // A recipient nonce echoes the sender nonce of an earlier message. A request answers
        // nothing, so having one is an error, while a CertRep must have one of full length.
        if (e.recipientNonce != nullptr) {
            return nullptr;
        }
    } else if (certRep) {
        if (e.recipientNonce == nullptr || e.recipientNonceLength != kNonceLength) {
            return nullptr;
        }
    } else {
        SCEP_LOG(kErrMsgType);
        return nullptr;
    }
    // Kept as a named string because signScep receives its c_str pointer, which must stay valid
    // until the signing is done. The type travels as decimal text, for example "19".
    const std::string typeText = std::to_string(e.type);
    uint32_t innerLength = 0;
    uint8_t* inner = scep_encode(e.content, &innerLength, kindOfContent(e.type));
    if (inner == nullptr) {
        return nullptr;
    }
    PKCS7_MSG_S* data = PKCS7_createSimple(inner, innerLength);
    // The encoded content is still plain text and may hold a challenge password, so it is wiped
    // before it is freed. This happens before the result is tested, so a failure is covered too.
    tamsec_cleanseData(inner, innerLength);
    tamsec_free(inner);
    if (data == nullptr) {
        SCEP_LOG(kErrSimple);
        return nullptr;
    }
    PKCS7_MSG_S* enveloped = PKCS7_createEnveloped(0, e.cipher, data);
    PKCS7_freePKCS7Msg(data);
    if (enveloped == nullptr) {
        SCEP_LOG(kErrEnveloped);
        return nullptr;
    }
    // The recipient goes in before the envelope is encoded, since only a listed recipient can
    // later open it.
    if (PKCS7_addRecipient(0, e.recipient, enveloped) != 0) {
        SCEP_LOG(kErrAddRecipient);
        PKCS7_freePKCS7Msg(enveloped);
        return nullptr;
    }
    uint32_t envLength = 0;
    uint8_t* envDer = PKCS7_encodePKCS7Msg(enveloped, &envLength);
    PKCS7_freePKCS7Msg(enveloped);
    if (envDer == nullptr) {
        SCEP_LOG(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    // 64 bytes is the size of a SHA-512 digest. mdLength goes in as the room available and comes
    // out as the length used.
    uint8_t md[64];
    uint32_t mdLength = sizeof(md);
    PKCS7_MSG_S* signedMsg = nullptr;
    // The digest is taken over the very octets that become the signed content, because a receiver
    // recomputes it from those and compares it with the messageDigest attribute.
    if (CRYPT_digest(e.digest, envDer, envLength, md, &mdLength) != 0) {
        SCEP_LOG(kErrDigest);
    } else {
        PKCS7_MSG_S* envData = PKCS7_createSimple(envDer, envLength);
        signedMsg = envData == nullptr ? nullptr : PKCS7_createSigned(1, envData);
        PKCS7_freePKCS7Msg(envData);
        if (signedMsg == nullptr) {
            SCEP_LOG(kErrSigned);
        }
    }
    // Reached on success and failure alike, so the encoded envelope is released in one place.
    tamsec_free(envDer);
    if (signedMsg == nullptr) {
        return nullptr;
    }
    uint32_t r = 0;
    // A request brings its signer's certificate along, so that the receiver can check the
    // signature and encrypt the reply. A CertRep is sent without it.
    if (!certRep) {
        r = PKCS7_addCert(e.signer, signedMsg);
        if (r != 0) {
            SCEP_LOG(r);
        }
    }
    if (r == 0) {
        // An enveloped CertRep is always a success, hence status "0" and no failInfo. Pending and
        // failure replies have no envelope and come from SCEP_createPendFailCertResp.
        r = signScep(signedMsg, X509_getIssuerName(e.signer), X509_getSN(e.signer), e.key, e.digest, md, mdLength,
                     typeText.c_str(), e.tid, certRep ? "0" : nullptr, nullptr, certRep ? e.recipientNonce : nullptr,
                     e.senderNonce);
    }
    if (r != 0) {
        PKCS7_freePKCS7Msg(signedMsg);
        return nullptr;
    }
    return signedMsg;
}

// Decodes the content of a request pkiMessage by its type; a GetCRL's bare IssuerAndSerialNumber (what senders put
// there) reads as a query without distribution points.
void* decodeRequestContent(const uint8_t* der, uint32_t length, uint32_t type) {
    uint32_t used = 0;
    // The type decides which record comes back: a certificate request, a poll request, an issuer
    // and serial, or a CRL query. The caller gets an untyped pointer and must cast and free it to
    // match.
    switch (type) {
        case SCEP_MSG_PKCSREQ:
            return PKCS10_decodeCertReq(der, static_cast<int32_t>(length), &used);
        case SCEP_MSG_GETCERTINITIAL:
            return AllDecode(der, length, &used, &SCEP_CERTPOLLREQ_S_item, 0);
        case SCEP_MSG_GETCERT:
            return AllDecode(der, length, &used, &SEC_ISSUER_AND_SERIAL_S_item, 0);
        default:
            break;
    }
    // A GetCRL is first read as a full query; only if that fails are the same bytes tried as a
    // bare issuer and serial.
    void* query = AllDecode(der, length, &used, &SCEP_CRLQUERY_S_item, 0);
    if (query != nullptr) {
        return query;
    }
    auto* bare = static_cast<SEC_ISSUER_AND_SERIAL_S*>(AllDecode(der, length, &used, &SEC_ISSUER_AND_SERIAL_S_item, 0));
    if (bare == nullptr) {
        return nullptr;
    }
    auto* wrapped = movra_pkcs::zeroed<SCEP_CRLQUERY_S>();
    if (wrapped == nullptr) {
        // Nothing owns the decoded record yet at this point, so it has to be freed here.
        SCEP_freeCertQuery(bare);
        sec_pki_movra_error_push();
        return nullptr;
    }
    // Ownership passes to the query, so freeing the query is enough. Its distributionPoints stay
    // null, and SCEP_getCRLDistPoint then returns null.
    wrapped->issuerAndSerial = bare;
    return wrapped;
}

// Draws random bytes into a new buffer; null (logged with the caller's text) on failure.
uint8_t* randomBytes(uint32_t length, const char* who) {
    // The caller frees the buffer. who is the name of the public function, so the log shows which
    // request for random data failed.
    void* p = nullptr;
    if (tamsec_malloc(&p, length) != 0) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    uint32_t r = CRYPT_random(static_cast<uint8_t*>(p), length);
    if (r != 0) {
        SEC_log(2, __FILE__, __LINE__, "%s:CRYPT_random failed and its corresponding return value is %d", who,
                static_cast<int>(r));
        // A buffer whose filling failed is never handed out, as its bytes cannot be taken for
        // random ones.
        tamsec_free(p);
        return nullptr;
    }
    return static_cast<uint8_t*>(p);
}

}  // namespace

extern "C" {

/* ---- Contents ---------------------------------------------------------------------------------------------- */

PKCS10_REQ_S* SCEP_createCertReq(SEC_NAME_S* subject, SEC_PKEY_S* publicKey, const uint8_t* challengePassword,
                                 int32_t passwordLength, SEC_PKEY_S* privateKey, SEC_EXTN_S* subjectAltName,
                                 SEC_EXTN_S* keyUsage, SEC_EXTN_S* extKeyUsage, uint32_t digest) {
    // Bad arguments give null without a log entry; failures in the later steps are logged.
    if (subject == nullptr || !isRsa(publicKey) || !isRsa(privateKey) || !isDigest(digest)) {
        return nullptr;
    }
    SEC_EXTN_S* const extensions[] = {subjectAltName, keyUsage, extKeyUsage};
    // Runs parallel to the array above: the extension in each place must have the id in the same
    // place here. Passing the key usage where the alternative name belongs is refused before
    // anything is built.
    const uint32_t kinds[] = {CID_CE_SUBJECTALTNAME, CID_CE_KEYUSAGE, CID_CE_EXTKEYUSAGE};
    for (int i = 0; i < 3; ++i) {
        if (extensions[i] != nullptr &&
            SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&extensions[i]->extnID)) != kinds[i]) {
            return nullptr;
        }
    }
    PKCS10_REQ_S* request = PKCS10_createCertReq(0, subject, publicKey);
    if (request == nullptr) {
        SCEP_LOG(kErrRequest);
        return nullptr;
    }
    uint32_t r = 0;
    // The password is optional: a null pointer or a length of 0 or less leaves the attribute out.
    // The test also makes the cast to unsigned harmless.
    if (challengePassword != nullptr && passwordLength > 0) {
        r = PKCS10_addChallengePwd(request, challengePassword, static_cast<uint32_t>(passwordLength));
    }
    for (int i = 0; i < 3 && r == 0; ++i) {
        if (extensions[i] != nullptr) {
            r = PKCS10_addExtn(request, extensions[i]);
        }
    }
    // Signing comes last because the signature covers the password and the extensions; anything
    // added later would not match it.
    r = r != 0 ? r : PKCS10_signCertReq(request, privateKey, static_cast<int32_t>(digest));
    if (r != 0) {
        SCEP_LOG(r);
        PKCS10_freeCertReq(request);
        return nullptr;
    }
    return request;
}

SCEP_CERTPOLLREQ_S* SCEP_createCertPollReq(SEC_NAME_S* issuer, SEC_NAME_S* subject) {
    if (issuer == nullptr || subject == nullptr) {
        return nullptr;
    }
    auto* request = movra_pkcs::zeroed<SCEP_CERTPOLLREQ_S>();
    if (request == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    // The request gets its own names, so the caller still owns the ones it passed in. Both copies
    // are tried before either is tested.
    request->issuer = SEC_dupName(issuer);
    request->subject = SEC_dupName(subject);
    if (request->issuer == nullptr || request->subject == nullptr) {
        SCEP_LOG(SEC_ERR_DATA_COPY_FAILED);
        // The record started out zeroed, so a name that could not be copied is null here and the
        // one that could is freed with the request.
        SCEP_freeCertPollReq(request);
        return nullptr;
    }
    return request;
}

SEC_ISSUER_AND_SERIAL_S* SCEP_createCertQuery(SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    if (issuer == nullptr || serial == nullptr) {
        return nullptr;
    }
    auto* query = movra_pkcs::zeroed<SEC_ISSUER_AND_SERIAL_S>();
    if (query == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    query->issuer = SEC_dupName(issuer);
    // A serial claiming more bytes than its array holds is refused, as later comparisons read as
    // many bytes as uiLength says.
    if (query->issuer == nullptr || serial->uiLength > sizeof(serial->aVal)) {
        SCEP_LOG(SEC_ERR_DATA_COPY_FAILED);
        SCEP_freeCertQuery(query);
        return nullptr;
    }
    // The serial is a plain record with its bytes inside, so the assignment copies all of it.
    query->serialNumber = *serial;
    return query;
}

SEC_ISSUER_AND_SERIAL_S* SCEP_createCRLQuery_Ex(SEC_NAME_S* issuer, const SEC_BIGINT_S* serial) {
    // Gives the bare form of a CRL query, without distribution points. decodeRequestContent
    // accepts this form and wraps it on the receiving side.
    return SCEP_createCertQuery(issuer, serial);
}

SCEP_CRLQUERY_S* SCEP_createCRLQuery(SEC_NAME_S* issuer, const SEC_BIGINT_S* serial,
                                     SEC_List_S* distributionPoints) {
    // The distribution points are required here; a query without them comes from
    // SCEP_createCRLQuery_Ex.
    if (issuer == nullptr || serial == nullptr || distributionPoints == nullptr) {
        return nullptr;
    }
    auto* query = movra_pkcs::zeroed<SCEP_CRLQUERY_S>();
    if (query == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    query->issuerAndSerial = SCEP_createCertQuery(issuer, serial);
    query->distributionPoints = SEC_dupCRLDistributionPoints(distributionPoints);
    // Both parts are tested together, and freeing the zeroed query releases whichever one was
    // made.
    if (query->issuerAndSerial == nullptr || query->distributionPoints == nullptr) {
        SCEP_LOG(SEC_ERR_DATA_COPY_FAILED);
        SCEP_freeCRLQuery(query);
        return nullptr;
    }
    return query;
}

PKCS7_SIGNED_S* SCEP_createCertResp(X509_CERT_S* cert, X509_CERT_S* second, X509_CERT_S* third) {
    if (cert == nullptr) {
        return nullptr;
    }
    // The second and third certificates are optional, since degenerate skips null entries. The
    // first stays in front, which is the one SCEP_getCert returns.
    X509_CERT_S* const certs[] = {cert, second, third};
    PKCS7_MSG_S* message = degenerate(certs, 3);
    // Returns the bare signed-data without its message wrapper, the same form
    // SCEP_extractContentFromMsg gives back for a CertRep.
    return message == nullptr ? nullptr : static_cast<PKCS7_SIGNED_S*>(takeContent(message));
}

PKCS7_SIGNED_S* SCEP_createCRLResp(X509_CRL_S* crl) {
    if (crl == nullptr) {
        return nullptr;
    }
    // Starts from a container without certificates, so the CRL is the only thing the reply
    // carries.
    PKCS7_MSG_S* message = degenerate(nullptr, 0);
    if (message == nullptr) {
        return nullptr;
    }
    uint32_t r = PKCS7_addCrl(crl, message);
    if (r != 0) {
        SCEP_LOG(r);
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    return static_cast<PKCS7_SIGNED_S*>(takeContent(message));
}

/* ---- Envelopes ---------------------------------------------------------------------------------------------- */

PKCS7_MSG_S* SCEP_createEnvAndSignReq(void* content, uint32_t messageType, X509_CERT_S* recipientCert,
                                      X509_CERT_S* signerCert, const char* transactionId, const uint8_t* senderNonce,
                                      uint32_t senderNonceLength, SEC_PKEY_S* privateKey, uint32_t digest,
                                      uint32_t keyAlg, uint32_t cipher) {
    // Tests the range of request types, which keeps a CertRep out: a reply needs a recipient nonce
    // and has its own function.
    if (messageType < SCEP_MSG_PKCSREQ || messageType > SCEP_MSG_GETCRL) {
        SCEP_LOG(kErrMsgType);
        return nullptr;
    }
    // The two empty places are the recipient nonce and its length, which buildEnvelope demands to
    // be absent in a request.
    return buildEnvelope(Envelope{content, messageType, recipientCert, signerCert, transactionId, senderNonce,
                                  senderNonceLength, nullptr, 0, privateKey, digest, keyAlg, cipher});
}

PKCS7_MSG_S* SCEP_createEnvAndSignResp(void* content, uint32_t messageType, X509_CERT_S* recipientCert,
                                       X509_CERT_S* signerCert, const char* transactionId,
                                       const uint8_t* senderNonce, uint32_t senderNonceLength,
                                       const uint8_t* recipientNonce, uint32_t recipientNonceLength,
                                       SEC_PKEY_S* privateKey, uint32_t digest, uint32_t keyAlg, uint32_t cipher) {
    // For successful replies with content only. A pending or failed one is made by
    // SCEP_createPendFailCertResp.
    if (messageType != SCEP_MSG_CERTREP) {
        SCEP_LOG(kErrMsgType);
        return nullptr;
    }
    return buildEnvelope(Envelope{content, messageType, recipientCert, signerCert, transactionId, senderNonce,
                                  senderNonceLength, recipientNonce, recipientNonceLength, privateKey, digest,
                                  keyAlg, cipher});
}

PKCS7_MSG_S* SCEP_createPendFailCertResp(uint32_t pkiStatus, uint32_t failInfo, const char* transactionId,
                                         const uint8_t* senderNonce, uint32_t senderNonceLength,
                                         const uint8_t* recipientNonce, uint32_t recipientNonceLength,
                                         SEC_PKEY_S* privateKey, SEC_NAME_S* signerIssuer,
                                         const SEC_BIGINT_S* signerSerial, uint32_t digest, uint32_t keyAlg) {
    // The tests run from left to right, so printable is reached only with a transaction id that is
    // not null.
    if (senderNonceLength != kNonceLength || recipientNonceLength != kNonceLength || transactionId == nullptr ||
        senderNonce == nullptr || recipientNonce == nullptr || signerIssuer == nullptr || signerSerial == nullptr ||
        !isRsa(privateKey) || !printable(transactionId)) {
        return nullptr;
    }
    if (!isDigest(digest) || keyAlg != CID_RSA) {
        SCEP_LOG(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
        return nullptr;
    }
    if (pkiStatus != SCEP_STATUS_FAILURE && pkiStatus != SCEP_STATUS_PENDING) {
        SCEP_LOG(kErrStatus);
        return nullptr;
    }
    // failInfo counts only for a failure; with a pending status its value is neither checked nor
    // sent.
    if (pkiStatus == SCEP_STATUS_FAILURE && failInfo > SCEP_FAIL_BADCERTID) {
        SCEP_LOG(kErrReason);
        return nullptr;
    }
    // Signed without content, which is how SCEP_verifyMsg later knows that the attributes are all
    // there is to check.
    PKCS7_MSG_S* message = PKCS7_createSigned(1, nullptr);
    if (message == nullptr) {
        SCEP_LOG(kErrSigned);
        return nullptr;
    }
    // One character is enough because the checks above allow only single-digit values: status 2
    // becomes '2'. The reason text is also formed for a pending reply, but it is then not passed
    // on.
    const char status[2] = {static_cast<char>('0' + pkiStatus), 0};
    const char reason[2] = {static_cast<char>('0' + failInfo), 0};
    // Gives the messageDigest a valid address although its length is 0. The attribute has to be
    // present, since verifyAttributesOnly looks for it.
    uint8_t empty = 0;
    if (signScep(message, signerIssuer, signerSerial, privateKey, digest, &empty, 0, "3", transactionId, status,
                 pkiStatus == SCEP_STATUS_FAILURE ? reason : nullptr, recipientNonce, senderNonce) != 0) {
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    return message;
}

/* ---- Readers ------------------------------------------------------------------------------------------------ */

uint32_t SCEP_getMsgType(PKCS7_MSG_S* message) {
    // Each failure gives SCEP_MSG_INVALID, so callers test for that one value.
    if (message == nullptr) {
        return SCEP_MSG_INVALID;
    }
    SEC_List_S* attrs = firstSignerAttrs(message);
    if (attrs == nullptr) {
        return SCEP_MSG_INVALID;
    }
    if (attrs->first == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_ATTRIBUTE);
        return SCEP_MSG_INVALID;
    }
    for (SEC_ListNode_S* node = attrs->first; node != nullptr; node = node->next) {
        auto* attribute = static_cast<SEC_ATTR_S*>(node->data);
        // Stricter than the other attribute readers, which step over an empty list entry; here it
        // makes the whole message invalid.
        if (attribute == nullptr) {
            SCEP_LOG(kErrInvalidData);
            return SCEP_MSG_INVALID;
        }
        if (cidOfAttr(attribute) != CID_MESSAGETYPE) {
            continue;
        }
        SEC_AsnOcts_S* value = firstValue(attribute);
        if (value == nullptr) {
            return SCEP_MSG_INVALID;
        }
        uint32_t type = 0;
        // A text can be a proper number and still be no message type: "18" parses but is refused.
        if (!parseDecimal(value, &type) || !knownMsgType(type)) {
            SCEP_LOG(kErrMsgType);
            return SCEP_MSG_INVALID;
        }
        return type;
    }
    SCEP_LOG(SEC_ERR_INVALID_ATTRIBUTE);
    return SCEP_MSG_INVALID;
}

uint32_t SCEP_getStatus(PKCS7_MSG_S* message) {
    if (message == nullptr) {
        return SCEP_STATUS_INVALID;
    }
    StatusWalk walk;
    if (!walkStatus(message, false, &walk)) {
        return SCEP_STATUS_INVALID;
    }
    // The message must have said that it is a CertRep as well as given a status. The walk accepts
    // any number, so a status such as "1" is refused only here.
    if (!walk.typeSeen || !walk.statusSeen ||
        (walk.status != SCEP_STATUS_SUCCESS && walk.status != SCEP_STATUS_FAILURE &&
         walk.status != SCEP_STATUS_PENDING)) {
        SCEP_LOG(kErrStatus);
        return SCEP_STATUS_INVALID;
    }
    return walk.status;
}

uint32_t SCEP_getReason(PKCS7_MSG_S* message) {
    if (message == nullptr) {
        return SCEP_FAIL_INVALID;
    }
    StatusWalk walk;
    if (!walkStatus(message, true, &walk)) {
        return SCEP_FAIL_INVALID;
    }
    // A reason exists only for a failed request, so a success or pending status gives
    // SCEP_FAIL_INVALID even if a failInfo attribute is present.
    if (!walk.typeSeen || !walk.statusSeen || walk.status != SCEP_STATUS_FAILURE || !walk.reasonSeen ||
        walk.reason > SCEP_FAIL_BADCERTID) {
        SCEP_LOG(kErrReason);
        return SCEP_FAIL_INVALID;
    }
    return walk.reason;
}

uint8_t* SCEP_getSenderNonce(PKCS7_MSG_S* message, uint32_t* length) {
    // The bytes belong to the message and have no promised NUL at the end; use the returned length
    // and copy them if they must outlive the message.
    return attrBytes(message, length, CID_SENDERNONCE);
}

uint8_t* SCEP_getRecipientNonce(PKCS7_MSG_S* message, uint32_t* length) {
    return attrBytes(message, length, CID_RECIPIENTNONCE);
}

uint8_t* SCEP_getTID(PKCS7_MSG_S* message, uint32_t* length) {
    return attrBytes(message, length, CID_TRANSID);
}

void* SCEP_extractContentFromMsg(PKCS7_MSG_S* message, SEC_PKEY_S* privateKey, SEC_NAME_S* recipientIssuer,
                                 SEC_BIGINT_S* recipientSerial, uint32_t* messageType) {
    // The last argument selects the ordinary PKCS #7 decoder for the certificates inside a
    // CertRep.
    return SCEP_extractContentFromMsg_int(message, privateKey, recipientIssuer, recipientSerial, messageType, 0);
}

void* SCEP_extractContentFromMsg_int(PKCS7_MSG_S* message, SEC_PKEY_S* privateKey, SEC_NAME_S* recipientIssuer,
                                     SEC_BIGINT_S* recipientSerial, uint32_t* messageType, int32_t useScepDecoder) {
    // The result's type depends on *messageType: signed-data for a CertRep, otherwise the record
    // that decodeRequestContent made. The caller frees it accordingly. Checking the signature is
    // the job of SCEP_verifyMsg and no part of this function.
    if (messageType == nullptr) {
        return nullptr;
    }
    *messageType = SCEP_MSG_INVALID;
    if (message == nullptr) {
        return nullptr;
    }
    const uint32_t type = SCEP_getMsgType(message);
    if (type == SCEP_MSG_INVALID) {
        return nullptr;
    }
    // Without success there is no envelope to open, and so no key is needed. The caller gets a
    // duplicate of the outer signed-data, because message keeps its own, and asks SCEP_getStatus
    // for the outcome.
    if (type == SCEP_MSG_CERTREP && SCEP_getStatus(message) != SCEP_STATUS_SUCCESS) {
        PKCS7_SIGNED_S* copy = PKCS7_dupSignedData(static_cast<PKCS7_SIGNED_S*>(message->content));
        if (copy != nullptr) {
            *messageType = SCEP_MSG_CERTREP;
        }
        return copy;
    }
    if (!isRsa(privateKey) || recipientIssuer == nullptr || recipientSerial == nullptr) {
        return nullptr;
    }
    // The layers come off one at a time: signed content, its octets, the envelope they encode, the
    // decrypted data. Each step passes null on when the one before it failed, so a single test
    // further down covers them all.
    PKCS7_MSG_S* inner = PKCS7_extractContentFromPKCS7Msg(message);
    SEC_AsnOcts_S* octets = inner == nullptr ? nullptr : PKCS7_getDataFromSimpleData(inner);
    uint32_t used = 0;
    PKCS7_MSG_S* enveloped =
        octets == nullptr || octets->pucData == nullptr ? nullptr
                                                        : PKCS7_decodePKCS7Msg(octets->pucData, octets->uiLength, &used);
    // octets points into inner, so inner may go only after the envelope has been decoded from it.
    PKCS7_freePKCS7Msg(inner);
    PKCS7_MSG_S* opened = enveloped == nullptr || enveloped->contentType != CID_PKCS7_ENVELOPEDDATA
                              ? nullptr
                              : PKCS7_openEnveloped(enveloped, privateKey, recipientIssuer, recipientSerial);
    PKCS7_freePKCS7Msg(enveloped);
    SEC_AsnOcts_S* plain = opened == nullptr ? nullptr : PKCS7_getDataFromSimpleData(opened);
    // Empty plain text counts as a failure, as nothing could be decoded from it.
    if (plain == nullptr || plain->pucData == nullptr || plain->uiLength == 0) {
        PKCS7_freePKCS7Msg(opened);
        SCEP_LOG(SEC_ERR_DECODE_FAILED);
        return nullptr;
    }
    void* result = nullptr;
    if (type == SCEP_MSG_CERTREP) {
        // Both decoders read the same decrypted bytes; the caller's flag picks which one is used,
        // and only for a CertRep.
        PKCS7_MSG_S* reply = useScepDecoder != 0 ? PKCS7_decodePKCS7_SCEPMsg(plain->pucData, plain->uiLength, &used)
                                                 : PKCS7_decodePKCS7Msg(plain->pucData, plain->uiLength, &used);
        if (reply != nullptr && reply->contentType == CID_PKCS7_SIGNEDDATA) {
            result = takeContent(reply);
        } else {
            PKCS7_freePKCS7Msg(reply);
        }
    } else {
        result = decodeRequestContent(plain->pucData, plain->uiLength, type);
    }
    // plain points into opened, so this has to wait until the content has been decoded. The plain
    // pointer must not be used after it.
    PKCS7_freePKCS7Msg(opened);
    // On this path *messageType still holds SCEP_MSG_INVALID from the start; it gets the real type
    // only together with a result.
    if (result == nullptr) {
        SCEP_LOG(SEC_ERR_DECODE_FAILED);
        return nullptr;
    }
    *messageType = type;
    return result;
}

uint32_t SCEP_verifyMsg(PKCS7_MSG_S* message, SEC_List_S* certs, SEC_NAME_S* signerIssuer,
                        SEC_NAME_S* recipientIssuer, SEC_PKEY_S* privateKey, SEC_BIGINT_S signerSerial,
                        SEC_BIGINT_S recipientSerial) {
    // The private key is required for every message, even for one whose check turns out not to
    // need it.
    if (!isRsa(privateKey)) {
        return SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
    }
    if (message == nullptr || certs == nullptr || signerIssuer == nullptr ||
        message->contentType != CID_PKCS7_SIGNEDDATA || message->content == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* signedData = static_cast<PKCS7_SIGNED_S*>(message->content);
    // No content means a pending or failure reply, where only the attributes are signed. The
    // recipient's name, serial and key play no part in that check.
    if (signedData->contentInfo == nullptr || signedData->contentInfo->content == nullptr) {
        uint32_t r = verifyAttributesOnly(signedData, certs, signerIssuer, signerSerial);
        return r == 0 ? 0 : SCEP_LOG(r);
    }
    // With content present the library checks digest and signature together. The serials were
    // passed by value, so these are addresses of local copies.
    return PKCS7_verifySignature(message, certs, signerIssuer, &signerSerial, recipientIssuer, &recipientSerial,
                                 privateKey);
}

uint32_t SCEP_validateInput(SEC_PKEY_S* key, void* a, void* b) {
    // Follows the error code habit, not that of a truth value: 0 means that the input is usable.
    return key != nullptr && a != nullptr && b != nullptr && isRsa(key) ? 0 : 1;
}

X509_CERT_S* SCEP_getCert(PKCS7_SIGNED_S* signedData) {
    if (signedData == nullptr) {
        return nullptr;
    }
    if (signedData->certificates == nullptr) {
        SCEP_LOG(kErrNoCertList);
        return nullptr;
    }
    // Only the first certificate counts. The caller gets a duplicate and frees it; the signed-data
    // keeps its own.
    SEC_ListNode_S* first = signedData->certificates->first;
    auto* entry = first == nullptr ? nullptr : static_cast<PKCS7_CERT_S*>(first->data);
    if (entry == nullptr || entry->cert == nullptr) {
        SCEP_LOG(kErrCertNotAvailable);
        return nullptr;
    }
    return SEC_dupCertificate(entry->cert);
}

X509_CRL_S* SCEP_getCRL(PKCS7_SIGNED_S* signedData) {
    if (signedData == nullptr) {
        return nullptr;
    }
    // Missing and empty lists are treated alike. As with the certificate, the first CRL is
    // returned as a duplicate that the caller frees.
    if (signedData->crls == nullptr || signedData->crls->first == nullptr) {
        SCEP_LOG(kErrNoCertList);
        return nullptr;
    }
    auto* crl = static_cast<X509_CRL_S*>(signedData->crls->first->data);
    return crl == nullptr ? nullptr : X509_dupCRL(crl);
}

X509_CERT_S* SCEP_getCARACert(PKCS7_SIGNED_S* signedData, SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    if (signedData == nullptr || issuer == nullptr || serial == nullptr) {
        return nullptr;
    }
    if (signedData->certificates == nullptr) {
        SCEP_LOG(kErrNoCertList);
        return nullptr;
    }
    for (SEC_ListNode_S* node = signedData->certificates->first; node != nullptr; node = node->next) {
        auto* entry = static_cast<PKCS7_CERT_S*>(node->data);
        X509_CERT_S* cert = entry == nullptr ? nullptr : entry->cert;
        SEC_NAME_S* certIssuer = X509_getIssuerName(cert);
        SEC_BIGINT_S* certSerial = X509_getSN(cert);
        // Both the issuer and the serial must match. The first match is duplicated for the caller,
        // and if none is found the result is null without a log entry.
        if (certIssuer != nullptr && certSerial != nullptr && X509_compareName(certIssuer, issuer) == 0 &&
            sameSerial(*certSerial, *serial)) {
            return SEC_dupCertificate(cert);
        }
    }
    return nullptr;
}

SEC_List_S* SCEP_extractCertList(PKCS7_SIGNED_S* signedData) {
    if (signedData == nullptr) {
        return nullptr;
    }
    // The library call wants a whole message, so one is set up on the stack around the caller's
    // signed-data. It must never be given to PKCS7_freePKCS7Msg, which would free content that the
    // caller owns.
    PKCS7_MSG_S wrapper{};
    wrapper.contentType = CID_PKCS7_SIGNEDDATA;
    wrapper.content = signedData;
    return PKCS7_extractCertList(&wrapper);
}

SEC_NAME_S* SCEP_getIssuerFromCertPollReq(SCEP_CERTPOLLREQ_S* request) {
    // This and the getters that follow return pointers into the record they are given. The caller
    // must not free them or use them once the record is gone.
    return request == nullptr ? nullptr : request->issuer;
}

SEC_NAME_S* SCEP_getSubjectFromCertPollReq(SCEP_CERTPOLLREQ_S* request) {
    return request == nullptr ? nullptr : request->subject;
}

SEC_NAME_S* SCEP_getIssuerFromCertQuery(SEC_ISSUER_AND_SERIAL_S* query) {
    return query == nullptr ? nullptr : query->issuer;
}

SEC_BIGINT_S* SCEP_getSNFromCertQuery(SEC_ISSUER_AND_SERIAL_S* query) {
    return query == nullptr ? nullptr : &query->serialNumber;
}

SEC_NAME_S* SCEP_getIssuerFromCRLQuery(SCEP_CRLQUERY_S* query) {
    if (query == nullptr) {
        return nullptr;
    }
    // A query lacking its issuer and serial is logged, while a null query is answered with null
    // alone.
    if (query->issuerAndSerial == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return query->issuerAndSerial->issuer;
}

SEC_BIGINT_S* SCEP_getSNFromCRLQuery(SCEP_CRLQUERY_S* query) {
    if (query == nullptr) {
        return nullptr;
    }
    if (query->issuerAndSerial == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    return &query->issuerAndSerial->serialNumber;
}

SEC_List_S* SCEP_getCRLDistPoint(SCEP_CRLQUERY_S* query) {
    // Null is a normal answer too: a query decoded from a bare issuer and serial has no
    // distribution points.
    return query == nullptr ? nullptr : query->distributionPoints;
}

/* ---- HTTP --------------------------------------------------------------------------------------------------- */

SEC_AsnOcts_S* SCEP_createHTTPContent(uint32_t operation, const char* path, uint32_t method, const uint8_t* message,
                                      uint32_t messageLength) {
    if (path == nullptr || message == nullptr || path[0] == 0) {
        return nullptr;
    }
    if (messageLength == 0 || messageLength > g_uiMaxScepPKIMsgSize) {
        return nullptr;
    }
    // The scan stops one byte past the limit, so a very long path is not read to its end. A result
    // of limit + 1 then shows that the path is too long.
    const size_t pathLength = strnlen(path, size_t{g_uiMaxScepPKIMsgSize} + 1);
    if (pathLength > g_uiMaxScepPKIMsgSize) {
        return nullptr;
    }
    // method is 1 for POST and 0 for GET. Only PKIOperation may be posted; the other operations
    // exist as GET alone.
    if (method == 1 && operation != SCEP_OP_PKIOPERATION) {
        SCEP_LOG(kErrMsgType);
        return nullptr;
    }
    if (method == 0 && operation == SCEP_OP_PKIOPERATION) {
        // The message is read as text up to its NUL or its length, whichever comes first, and decoded by the
        // family's decoder, which ends at a group that does not begin with Base64 (as PEM bodies need).
        std::string text(reinterpret_cast<const char*>(message), strnlen(reinterpret_cast<const char*>(message),
                                                                         messageLength));
        uint32_t decodedLength = 0;
        uint8_t* decoded = SEC_decodeBase64(text.c_str(), &decodedLength);
        // The decoded bytes are not used. All that counts is whether the text gave at least one
        // byte, since a GET must carry its message as Base64.
        tamsec_free(decoded);
        if (decoded == nullptr || decodedLength == 0) {
            SCEP_LOG(kErrMsgType);
            return nullptr;
        }
    }
    if (method > 1) {
        SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    // Must come before the table lookup below, where the operation's distance from
    // SCEP_OP_GETCACERT is the index.
    if (operation < SCEP_OP_GETCACERT || operation > SCEP_OP_PKIOPERATION) {
        SCEP_LOG(kErrMsgType);
        return nullptr;
    }
    // Turns the operation's offset into a row of acHttpOperation: offset 0 gives row 2,
    // "GetCACert", and offset 4 gives row 0, "PKIOperation".
    static const uint32_t kRow[] = {2, 3, 1, 4, 0};
    // For the path "/scep", a GET for capabilities starts "GET
    // /scep?operation=GetCACaps&message=", and a POST is "POST /scep?operation=PKIOperation" and a
    // line feed. The message follows as it was given.
    std::string head = std::string(method == 1 ? "POST " : "GET ") + std::string(path, pathLength) +
                       "?operation=" + acHttpOperation[kRow[operation - SCEP_OP_GETCACERT]] +
                       (method == 1 ? "\n" : "&message=");
    const uint64_t total = head.size() + uint64_t{messageLength};
    if (total > 0xFFFFFFFEULL) {
        return nullptr;
    }
    SEC_AsnOcts_S* out = newOcts(static_cast<uint32_t>(total));
    if (out == nullptr) {
        return nullptr;
    }
    std::memcpy(out->pucData, head.data(), head.size());
    // The message is copied by length, so a posted binary body may contain zero bytes.
    std::memcpy(out->pucData + head.size(), message, messageLength);
    return out;
}

SEC_AsnOcts_S* SCEP_createPKIMsgHTTPResp(const uint8_t* body, uint32_t length) {
    if (body == nullptr || length == 0) {
        return nullptr;
    }
    const uint64_t total = uint64_t{kHeaderLength} + std::strlen(acHttpContentType[1]) + 2 + length;
    // Here the header counts towards the limit. It takes 13 + 25 + 2 = 40 bytes, so with the
    // default of 1048576 the largest body is 1048536 bytes.
    if (total > g_uiMaxScepPKIMsgSize) {
        return nullptr;
    }
    return typedResponse(acHttpContentType[1], body, length);
}

SEC_AsnOcts_S* SCEP_createCACertResp(X509_CERT_S* caCert, X509_CERT_S* raCert) {
    if (caCert == nullptr) {
        return nullptr;
    }
    // The number of certificates decides the form: with an RA certificate both travel in a
    // signed-data, while a CA certificate alone is sent as its plain DER under another type.
    if (raCert != nullptr) {
        // Peers read the CA/RA answer as a ContentInfo (a degenerate certificates-only signed-data).
        X509_CERT_S* const certs[] = {caCert, raCert};
        PKCS7_MSG_S* message = degenerate(certs, 2);
        return message == nullptr ? nullptr : encodedTyped(message, acHttpContentType[0]);
    }
    uint32_t length = 0;
    uint8_t* der = X509_encodeCert(caCert, &length);
    if (der == nullptr) {
        SCEP_LOG(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    SEC_AsnOcts_S* out = typedResponse(acHttpContentType[2], der, length);
    tamsec_free(der);
    return out;
}

SEC_AsnOcts_S* SCEP_createNextCACertResp(X509_CERT_S* newCaCert, X509_CERT_S* raCert, X509_CERT_S* signerCert,
                                         SEC_PKEY_S* privateKey, uint32_t digest, uint32_t keyAlg) {
    if (newCaCert == nullptr || privateKey == nullptr) {
        return nullptr;
    }
    if (!isRsa(privateKey) || !isDigest(digest) || keyAlg != CID_RSA) {
        SCEP_LOG(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
        return nullptr;
    }
    // At least one of the two is needed, since the signer info has to name the certificate whose
    // key signed.
    if (raCert == nullptr && signerCert == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    // The client accepts a next-CA answer on its signature only: sign for the certificate it already trusts.
    X509_CERT_S* signer = signerCert != nullptr ? signerCert : raCert;
    // raCert may be null and is then left out. The signer's certificate is not added, so the
    // client has to hold it already. privateKey must belong to that certificate.
    X509_CERT_S* const certs[] = {newCaCert, raCert};
    PKCS7_MSG_S* inner = degenerate(certs, 2);
    if (inner == nullptr) {
        return nullptr;
    }
    uint32_t innerLength = 0;
    uint8_t* innerDer = PKCS7_encodePKCS7Msg(inner, &innerLength);
    PKCS7_freePKCS7Msg(inner);
    if (innerDer == nullptr) {
        SCEP_LOG(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    // The finished certificate message becomes plain data inside a second, signed message, so the
    // signature covers all its bytes.
    PKCS7_MSG_S* data = PKCS7_createSimple(innerDer, innerLength);
    tamsec_free(innerDer);
    PKCS7_MSG_S* message = data == nullptr ? nullptr : PKCS7_createSigned(1, data);
    PKCS7_freePKCS7Msg(data);
    if (message == nullptr) {
        SCEP_LOG(kErrSigned);
        return nullptr;
    }
    PKCS7_SIGNER_INFO_S* info =
        PKCS7_createSignerInfo(1, digest, CID_RSA, X509_getIssuerName(signer), X509_getSN(signer));
    if (info == nullptr || PKCS7_addSignerInfo(info, privateKey, message) != 0) {
        SCEP_LOG(info == nullptr ? kErrSignerInfo : kErrAddSigner);
        PKCS7_freeSignerInfo(info);
        PKCS7_freePKCS7Msg(message);
        return nullptr;
    }
    // The signer record is released on success too, and encodedTyped then takes over the message,
    // so neither needs freeing after this.
    PKCS7_freeSignerInfo(info);
    return encodedTyped(message, acHttpContentType[0]);
}

SEC_AsnOcts_S* SCEP_createCACertChainResp(SEC_List_S* certs) {
    if (certs == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    if (certs->first == nullptr) {
        SCEP_LOG(SEC_ERR_INVALID_LIST);
        return nullptr;
    }
    PKCS7_MSG_S* message = degenerate(nullptr, 0);
    if (message == nullptr) {
        return nullptr;
    }
    for (SEC_ListNode_S* node = certs->first; node != nullptr; node = node->next) {
        auto* cert = static_cast<X509_CERT_S*>(node->data);
        // An empty entry in the list is an error here, unlike in degenerate, where optional
        // certificates are passed as null.
        uint32_t r = cert == nullptr ? kErrListOp : PKCS7_addCert(cert, message);
        if (r != 0) {
            SCEP_LOG(r);
            PKCS7_freePKCS7Msg(message);
            return nullptr;
        }
    }
    return encodedTyped(message, acHttpContentType[4]);
}

SEC_AsnOcts_S* SCEP_createCACapsResp(uint32_t caps) {
    // Seven keywords fill bits 0 to 6, so 127 is the highest mask with a meaning.
    if (caps >= 128) {
        SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    std::string body;
    for (uint32_t i = 0; i < 7; ++i) {
        if ((caps & (1U << i)) != 0) {
            // The line feed goes before each keyword except the first, so none trails. A mask of
            // 20 (bits 2 and 4) gives "SHA-1", a line feed and "SHA-256"; a mask of 0 gives an
            // empty body.
            body += body.empty() ? "" : "\n";
            body += acHttpCaps[i];
        }
    }
    return typedResponse(acHttpContentType[3], reinterpret_cast<const uint8_t*>(body.data()),
                         static_cast<uint32_t>(body.size()));
}

uint32_t SCEP_getHTTPContentType(SEC_AsnOcts_S* message) {
    if (message == nullptr) {
        return SCEP_MSG_INVALID;
    }
    if (message->uiLength == 0 || message->pucData == nullptr || message->uiLength < kHeaderLength) {
        SCEP_LOG(SEC_ERR_INVALID_ARGUMENT);
        return SCEP_MSG_INVALID;
    }
    // The comparison is exact: other letter case does not match, and neither does a type that
    // follows after a blank.
    if (std::memcmp(message->pucData, kContentTypeHeader, kHeaderLength) != 0) {
        SCEP_LOG(kErrHttpMsg);
        return SCEP_MSG_INVALID;
    }
    // The chain type is tried before the plain CA/RA type, whose text is its beginning. In the
    // other order each chain response would be taken for a plain CA/RA one.
    static const uint32_t kOrder[] = {SCEP_CT_CA_RA_CERT_CHAIN, SCEP_OP_PKIOPERATION, SCEP_CT_CA_CERT,
                                      SCEP_CT_TEXT_PLAIN, SCEP_CT_CA_RA_CERT};
    const uint8_t* rest = message->pucData + kHeaderLength;
    const uint32_t restLength = message->uiLength - kHeaderLength;
    for (uint32_t code : kOrder) {
        const char* text = contentTypeText(code);
        const size_t length = std::strlen(text);
        // The length is tested first because the buffer need not end in a NUL. Only the start is
        // compared, so whatever follows the type text is left to the callers.
        if (restLength >= length && std::memcmp(rest, text, length) == 0) {
            return code;
        }
    }
    SCEP_LOG(kErrContentType);
    return SCEP_MSG_INVALID;
}

void* SCEP_extractContentFromHTTPMsg(SEC_AsnOcts_S* message, uint32_t* contentType) {
    if (message == nullptr || contentType == nullptr) {
        return nullptr;
    }
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    // Also fills in *contentType, which tells the caller what the result is: an octet record, a
    // certificate, a signed-data or a uint32_t mask. Each kind has to be freed in its own way.
    if (!httpBody(message, contentType, &body, &length)) {
        SCEP_LOG(kErrGetHttp);
        return nullptr;
    }
    uint32_t used = 0;
    void* value = nullptr;
    switch (*contentType) {
        case SCEP_OP_PKIOPERATION: {
            if (length == 0) {
                sec_pki_movra_error_push();
                return nullptr;
            }
            // The body is copied, so the result stays valid after the HTTP message is freed. It is
            // still encoded and needs decoding by the caller.
            SEC_AsnOcts_S* copy = newOcts(length);
            if (copy != nullptr) {
                std::memcpy(copy->pucData, body, length);
            }
            return copy;
        }
        case SCEP_CT_CA_CERT:
            value = X509_decodeCert(body, length, &used);
            break;
        case SCEP_CT_CA_RA_CERT:
            value = signedFromBody(body, length);
            break;
        case SCEP_CT_TEXT_PLAIN: {
            const uint32_t caps = capsAnywhere(body, length);
            // A text body without a known keyword gives null, so a returned mask always has at
            // least one bit set.
            if (caps == 0) {
                return nullptr;
            }
            void* word = nullptr;
            if (tamsec_malloc(&word, sizeof(uint32_t)) != 0) {
                sec_pki_movra_error_push();
                return nullptr;
            }
            *static_cast<uint32_t*>(word) = caps;
            return word;
        }
        default:
            SCEP_LOG(kErrMsgType);
            return nullptr;
    }
    if (value == nullptr) {
        SCEP_LOG(SEC_ERR_DECODE_FAILED);
    }
    return value;
}

X509_CERT_S* SCEP_extractCACert(SEC_AsnOcts_S* message) {
    if (message == nullptr) {
        return nullptr;
    }
    // Only a lone CA certificate is accepted. A CA/RA response holds a signed-data instead, which
    // SCEP_extractContentFromHTTPMsg reads.
    if (SCEP_getHTTPContentType(message) != SCEP_CT_CA_CERT) {
        SCEP_LOG(kErrMsgType);
        return nullptr;
    }
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    uint32_t type = 0;
    if (!httpBody(message, &type, &body, &length)) {
        SCEP_LOG(kErrGetHttp);
        return nullptr;
    }
    uint32_t used = 0;
    X509_CERT_S* cert = X509_decodeCert(body, length, &used);
    if (cert == nullptr) {
        SCEP_LOG(SEC_ERR_DECODE_FAILED);
    }
    return cert;
}

uint32_t SCEP_getCACaps(SEC_AsnOcts_S* message) {
    // The answer 0 has two meanings: the message could not be read, or it names no known
    // capability.
    if (message == nullptr) {
        return 0;
    }
    if (SCEP_getHTTPContentType(message) != SCEP_CT_TEXT_PLAIN) {
        SCEP_LOG(kErrMsgType);
        return 0;
    }
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    uint32_t type = 0;
    if (!httpBody(message, &type, &body, &length)) {
        SCEP_LOG(kErrGetHttp);
        return 0;
    }
    return capsAnywhere(body, length);
}

uint32_t SCEP_setMaxPKIMsgHTTPSize(uint32_t size) {
    // A refused size leaves the current limit in force and is reported as 0xFFFFFFFF. The upper
    // bound itself is accepted.
    if (size == 0 || size > kMaxHttpLimit) {
        return 0xFFFFFFFFU;
    }
    g_uiMaxScepPKIMsgSize = size;
    return 0;
}

uint32_t SCEP_getMaxPKIMsgHTTPSize(void) {
    return g_uiMaxScepPKIMsgSize;
}

/* ---- Identifiers -------------------------------------------------------------------------------------------- */

char* SCEP_createTID(SEC_PKEY_S* publicKey, uint32_t digest) {
    if (!isRsa(publicKey) || !isDigest(digest)) {
        return nullptr;
    }
    uint32_t length = 0;
    // The id is derived from the public key alone, so the same key and digest always give the same
    // id, which lets a client poll later under it.
    uint8_t* der = SEC_encodePubKey(publicKey, &length);
    if (der == nullptr) {
        SCEP_LOG(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    uint8_t md[64];
    uint32_t mdLength = sizeof(md);
    uint32_t r = CRYPT_digest(digest, der, length, md, &mdLength);
    tamsec_free(der);
    if (r != 0) {
        SCEP_LOG(r);
        return nullptr;
    }
    // The digest is turned into text because a transaction id must be printable: Base64 uses
    // letters, digits, '+', '/' and '=', all allowed in a PrintableString. A 32-byte digest makes
    // 44 such characters. The caller frees the text.
    char* text = SEC_encodeBase64(md, mdLength);
    if (text == nullptr) {
        SCEP_LOG(kErrBase64);
    }
    return text;
}

uint8_t* SCEP_generateNonce(uint32_t* length) {
    if (length == nullptr) {
        return nullptr;
    }
    *length = 0;
    uint8_t* nonce = randomBytes(kNonceLength, "SCEP_generateNonce");
    // The length becomes 16 only when there is a nonce, so a caller that looks at the length alone
    // still sees the failure.
    if (nonce != nullptr) {
        *length = kNonceLength;
    }
    return nonce;
}

uint32_t SCEP_compareNonce(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
    // Two empty nonces do not count as equal; they are an argument error. Without this a missing
    // nonce on both sides would pass as a match.
    if (a == nullptr || b == nullptr || aLength == 0 || bLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Equal lengths are required before memcmp, so neither buffer is read past its end.
    if (aLength == bLength && std::memcmp(a, b, aLength) == 0) {
        return 0;
    }
    return SCEP_LOG(kErrNonce);
}

char* SCEP_genChallengePasswd(uint32_t length) {
    if (length == 0) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    if (length > kMaxChallenge) {
        return nullptr;
    }
    uint8_t* random = randomBytes(length, "SCEP_genChallengePasswd");
    if (random == nullptr) {
        return nullptr;
    }
    // Base64 turns each 3 bytes into 4 characters, so the text is never shorter than length: 16
    // random bytes make 24 characters, of which the first 16 become the password.
    char* text = SEC_encodeBase64(random, length);
    // The random bytes would reveal the password, so they are wiped before being freed, even when
    // the encoding failed.
    tamsec_cleanseData(random, length);
    tamsec_free(random);
    if (text == nullptr) {
        return nullptr;
    }
    // Taken now because the whole text has to be wiped below, not just the part that is copied.
    const size_t textLength = std::strlen(text);
    void* out = nullptr;
    if (tamsec_malloc(&out, length) != 0) {
        sec_pki_movra_error_push();
    } else {
        // Exactly length characters are copied and no NUL is added, so the caller must keep the
        // length and pass it along, as SCEP_createCertReq expects.
        std::memcpy(out, text, length);
    }
    tamsec_cleanseData(text, textLength);
    tamsec_free(text);
    return static_cast<char*>(out);
}

}  // extern "C"
