// CMP message frame: messages, headers and bodies, their codec under a size limit, and protection by signature,
// shared-secret HMAC or Diffie-Hellman based MAC over SEQUENCE { header, body }.
#include <cstring>

#include "crmf_internal.h"
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cmp.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_hmac.h"
#include "sec_pki_error.h"
#include "sec_sys.h"
#include "x509_extn_internal.h"

namespace {

// Returned by the storing and size-setting functions, which do not tell the causes of failure
// apart.
constexpr uint32_t kStoreFailed = 0xFFFFFFFFU;
// The result of a check in which the MAC could be computed but differs from the one in the
// message.
constexpr uint32_t kMacMismatch = 1;
constexpr uint32_t kMaxKidLength = 0x100000;
// This limit also applies to the transaction ID.
constexpr uint32_t kMaxNonceLength = 1024;
// The body type is used as an index into the body's template, so this bound must match the last
// entry there.
constexpr uint32_t kLastBodyType = 26;

// Passing the code through lets a caller report and return in one statement. The line is a
// parameter because __LINE__ in here would name this function instead of the place of the failure.
uint32_t logged(uint32_t code, uint32_t line) {
    SEC_reportError(__FILE__, line, code, 0, 0);
    return code;
}

using movra_crmf::zeroed;

// Size zero is treated as a failure, so copying an empty value through copyOcts fails too.
uint8_t* allocate(uint32_t size) {
    void* block = nullptr;
    if (size == 0 || tamsec_malloc(&block, size) != 0 || block == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    return static_cast<uint8_t*>(block);
}

// Frees a secret after wiping it.
void wipeFree(uint8_t* block, uint32_t length) {
    if (block != nullptr) {
        tamsec_cleanseData(block, length);
        tamsec_free(block);
    }
}

// A copy of length bytes into out (its earlier data untouched): false on no memory.
bool copyOcts(const uint8_t* data, uint32_t length, SEC_AsnOcts_S* out) {
    uint8_t* copy = allocate(length);
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, data, length);
    // The record is filled only after the copy exists, so a failure leaves it as it was.
    out->uiLength = length;
    out->pucData = copy;
    return true;
}

// The slot takes over the bytes of value; the caller must not free them afterwards.
void replaceOcts(SEC_AsnOcts_S* slot, const SEC_AsnOcts_S& value) {
    tamsec_free(slot->pucData);
    *slot = value;
}

// The lengths are compared openly and only the bytes in constant time. The bit count is rounded up
// to bytes, so 160 bits stand for 20.
bool equalInConstantTime(const uint8_t* a, uint32_t aLength, const SEC_AsnBits_S& bits) {
    uint32_t expected = (bits.uiBitCount + 7) / 8;
    if (aLength != expected || bits.pucData == nullptr) {
        return false;
    }
    return movra_crmf::equalInConstantTime(a, bits.pucData, aLength);
}

// The type indexes the choice's template entries without a test, so callers must have compared it
// with kLastBodyType first.
const ASN_ITEM_S* bodyItem(uint32_t type) {
    return static_cast<const ASN_TEMPL_S*>(CMP_PKIBODY_S_item.templ)[type].item;
}

void releaseCert(void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); }

// A reference count is no part of a certificate's DER, so certificates that were just decoded or
// copied get their single owner here. Use it on fresh lists only: on shared certificates it would
// erase the other holders' counts.
void setRefCounts(SEC_List_S* certs) {
    if (certs == nullptr) {
        return;
    }
    for (SEC_ListNode_S* node = certs->first; node != nullptr; node = node->next) {
        if (node->data != nullptr) {
            static_cast<X509_CERT_S*>(node->data)->refCount = 1;
        }
    }
}

// The DER of SEQUENCE { header, body }: what protection covers.
uint8_t* protectedPart(const CMP_PKIMSG_S* msg, uint32_t* length) {
    // The temporary message borrows the header and body pointers and must not be freed. Protection
    // and extra certificates stay empty, which leaves just the two protected elements in the
    // encoding.
    CMP_PKIMSG_S part{};
    part.header = msg->header;
    part.body = msg->body;
    uint8_t* der = AllEncode(&part, length, &CMP_PKIMSG_S_item, 0);
    if (der == nullptr) {
        logged(SEC_ERR_ENCODE_FAILED, __LINE__);
    }
    return der;
}

// The algorithm a protection CID stands for: the hash of a signature, else the CID itself.
uint32_t protectionKind(uint32_t cid) {
    // Signature CIDs are thereby reduced to their digest, while a MAC CID, for which the lookup
    // gives 0, comes back unchanged.
    uint32_t hash = CRYPT_getHashFromSignId(cid);
    return hash != 0 ? hash : cid;
}

// This is a range test on the numeric CIDs, so it depends on the order in which the digest values
// are defined.
bool isSignatureHash(uint32_t kind) { return kind >= CID_MD5 && kind <= CID_SHA512; }
bool isHmac(uint32_t kind) { return kind == CID_HMAC_MD5 || kind == CID_HMAC_SHA1; }

// A signature algorithm must be one for the key's type; a bare digest names no key type.
uint32_t checkKeyType(uint32_t cid, const SEC_PKEY_S* key) {
    if (CRYPT_getHashFromSignId(cid) == 0) {
        return 0;
    }
    if (SEC_matchAsymIdWithKeyType(key, static_cast<int32_t>(CRYPT_getAsymFromSignId(cid))) != 0) {
        return logged(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, __LINE__);
    }
    return 0;
}

// The key of a signature protection: present, sized (else sizeless), and of the algorithm's key type.
uint32_t checkSigner(uint32_t cid, const SEC_PKEY_S* key, uint32_t sizeless) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The code for a key of size zero comes from the caller, because generating and checking
    // report that case differently.
    if (CRYPT_PKEY_size(key) == 0) {
        return sizeless;
    }
    return checkKeyType(cid, key);
}

// HMAC-SHA1 of data keyed with the SHA-1 of the Diffie-Hellman value of own and peer: a new 20-byte buffer.
uint32_t genDHMACprot(const SEC_PKEY_S* peer, const SEC_PKEY_S* own, const uint8_t* data, uint32_t dataLength,
                      uint8_t** out, uint32_t* outLength) {
    // The shared value is sized by the peer's key. It is then hashed into the HMAC key, so neither
    // the raw value nor that key leaves this function.
    uint32_t size = CRYPT_PKEY_size(peer);
    if (size == 0) {
        return logged(SEC_ERR_INVALID_ARGUMENT, __LINE__);
    }
    uint8_t* shared = allocate(size);
    if (shared == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // The length goes in as the capacity of the buffer, and the digest below uses what the call
    // put back.
    uint32_t sharedLength = size;
    uint32_t rc = CRYPT_computeDHKey_sf(own, peer, shared, &sharedLength);
    if (rc != 0) {
        // The wipe covers the whole allocation and not just sharedLength, which a failed call may
        // have left in any state.
        wipeFree(shared, size);
        return logged(rc, __LINE__);
    }
    // SHA-1 fills 20 of these bytes. The whole array is wiped on each way out from here on, so a
    // new return must do the same.
    uint8_t key[64] = {};
    uint32_t keyLength = sizeof(key);
    rc = CRYPT_digest(CID_SHA1, shared, sharedLength, key, &keyLength);
    // Once hashed, the raw value is no longer needed, so it is wiped before the outcome of the
    // digest is even looked at.
    wipeFree(shared, size);
    if (rc != 0) {
        tamsec_cleanseData(key, sizeof(key));
        return logged(rc, __LINE__);
    }
    uint8_t* mac = allocate(CRYPT_HMAC_size(CID_HMAC_SHA1));
    if (mac == nullptr) {
        tamsec_cleanseData(key, sizeof(key));
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t macLength = CRYPT_HMAC_size(CID_HMAC_SHA1);
    rc = CRYPT_hmac(CID_HMAC_SHA1, key, keyLength, data, dataLength, mac, &macLength);
    tamsec_cleanseData(key, sizeof(key));
    if (rc != 0) {
        tamsec_free(mac);
        return logged(rc, __LINE__);
    }
    *out = mac;
    *outLength = macLength;
    return 0;
}

// The MAC of the MAC kinds (HMAC or DH-based) over part.
uint32_t macOf(uint32_t kind, const uint8_t* part, uint32_t partLength, const uint8_t* secret, uint32_t secretLength,
               const SEC_PKEY_S* peer, const SEC_PKEY_S* own, uint8_t** mac, uint32_t* macLength) {
    // The HMAC kinds use the secret and ignore the keys; the Diffie-Hellman kind needs both keys
    // and ignores the secret.
    if (isHmac(kind)) {
        // The algorithm stands between the data and its length in this call. Both are uint32_t, so
        // the compiler would not notice a swap.
        return CMP_genHMACprot(secret, secretLength, part, kind, partLength, mac, macLength);
    }
    if (peer == nullptr || own == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return genDHMACprot(peer, own, part, partLength, mac, macLength);
}

// A missing algorithm and one without a positive CID both give 0, which protectionOf then refuses.
uint32_t protectionCid(const CMP_PKIHDR_S* header) {
    if (header->protectionAlg == nullptr) {
        return 0;
    }
    int32_t cid = X509_getCIDFromAlgId(header->protectionAlg);
    return cid > 0 ? static_cast<uint32_t>(cid) : 0;
}

// The protection CID of the header and what it stands for: 0, or 0x73010021 when absent or not offered.
uint32_t protectionOf(const CMP_PKIHDR_S* header, uint32_t* cid, uint32_t* kind) {
    *cid = protectionCid(header);
    *kind = protectionKind(*cid);
    if (*cid == 0 || (!isSignatureHash(*kind) && !isHmac(*kind) && *kind != CID_DHBASEDMAC)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return 0;
}

// What generating and checking share: the protection named by the header (a signature key checked by checkSigner
// with sizeless), and the DER of the protected part in a new buffer.
uint32_t prepare(const CMP_PKIMSG_S* msg, const SEC_PKEY_S* key, uint32_t sizeless, uint32_t* kind, uint8_t** part,
                 uint32_t* partLength) {
    // The algorithm and a signature key are checked before the encoding work starts; the keys of
    // the Diffie-Hellman kind are tested later, in macOf. On success the caller owns *part and
    // must free it.
    uint32_t cid = 0;
    uint32_t rc = protectionOf(msg->header, &cid, kind);
    if (rc == 0 && isSignatureHash(*kind)) {
        rc = checkSigner(cid, key, sizeless);
    }
    if (rc != 0) {
        return rc;
    }
    *part = protectedPart(msg, partLength);
    return *part == nullptr ? SEC_ERR_ENCODE_FAILED : 0;
}

// Reads one definite TLV header at der[at] within end: the offset of its contents and their length.
bool readTlv(const uint8_t* der, uint32_t end, uint32_t at, uint32_t* content, uint32_t* length) {
    // A tag and at least one length byte are required. Testing at against end first keeps the
    // subtraction from wrapping.
    if (at >= end || end - at < 2) {
        return false;
    }
    uint32_t pos = at + 1;
    if ((der[at] & 0x1F) == 0x1F) {  // high tag numbers: continuation bytes
        while (pos < end && (der[pos] & 0x80) != 0) {
            ++pos;
        }
        // This steps over the last tag byte, whose top bit is clear. If the loop ran into end
        // instead, pos is now past it and the next test refuses the input.
        ++pos;
    }
    if (pos >= end) {
        return false;
    }
    uint8_t first = der[pos++];
    uint32_t value = first;
    // 0x80 announces an indefinite length, which the header alone cannot resolve.
    if (first == 0x80) {
        return false;
    }
    if (first > 0x80) {
        uint32_t count = first & 0x7FU;
        // More than four length bytes would overflow value. The bytes 82 01 2C have count 2 and
        // give 0x012C = 300.
        if (count > 4 || end - pos < count) {
            return false;
        }
        value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            value = (value << 8) | der[pos++];
        }
    }
    // pos is at most end here, so comparing with the difference cannot wrap, as pos + value could.
    if (value > end - pos) {
        return false;
    }
    *content = pos;
    *length = value;
    return true;
}

// Lengths up to 0x7F take one byte. Longer ones take a count byte plus the bytes of the number:
// 0x80 needs 2 and 0x100 needs 3.
uint32_t defLenSize(uint32_t length) {
    uint32_t size = 1;
    if (length >= 0x80) {
        for (uint32_t rest = length; rest != 0; rest >>= 8) {
            ++size;
        }
    }
    return size;
}

// The caller provides defLenSize(length) bytes. The long form is filled from its last byte
// backwards, so the low byte ends up last: 300 gives 82 01 2C.
void writeDefLen(uint8_t* out, uint32_t length) {
    uint32_t size = defLenSize(length);
    if (size == 1) {
        out[0] = static_cast<uint8_t>(length);
        return;
    }
    out[0] = static_cast<uint8_t>(0x80 | (size - 1));
    for (uint32_t i = size - 1; i >= 1; --i) {
        out[i] = static_cast<uint8_t>(length);
        length >>= 8;
    }
}

}  // namespace

extern "C" {

// The default is 100 MiB. The value applies to the whole process: CMP_decodePKIMsg reads it and
// CMP_setMaxCMPMsgSize changes it.
uint32_t g_uiMaxCMPMsgSize = 104857600U;

// ---- Message -------------------------------------------------------------------------------------------------

CMP_PKIMSG_S* CMP_createPKIMsg(CMP_PKIHDR_S* header, CMP_PKIBODY_S* body) {
    // Header and body are copied, so the caller keeps and later frees its own.
    if (header == nullptr || body == nullptr) {
        return nullptr;
    }
    CMP_PKIMSG_S* msg = zeroed<CMP_PKIMSG_S>();
    if (msg == nullptr) {
        return nullptr;
    }
    msg->header = SEC_dupPKIHeader(header);
    msg->body = SEC_dupPKIBody(body);
    if (msg->header == nullptr || msg->body == nullptr) {
        // If one copy failed, the other is already in the message and is freed with it.
        CMP_freePKIMsg(msg);
        return nullptr;
    }
    return msg;
}

// Takes over the given header and body instead of copying them: CMP_freePKIMsg will free them.
// When the result is null, they still belong to the caller.
CMP_PKIMSG_S* CMP_createPKIMsg_ex(CMP_PKIHDR_S* header, CMP_PKIBODY_S* body) {
    if (header == nullptr || body == nullptr) {
        return nullptr;
    }
    CMP_PKIMSG_S* msg = zeroed<CMP_PKIMSG_S>();
    if (msg != nullptr) {
        msg->header = header;
        msg->body = body;
    }
    return msg;
}

// The given certificates replace the earlier list and are not appended to it. The copy is made
// first, so a failure leaves the message unchanged.
uint32_t CMP_addExtraCerts(CMP_PKIMSG_S* msg, SEC_List_S* certs) {
    if (msg == nullptr || certs == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_List_S* copy = SEC_dupPKIMessageSeqOf(certs);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    setRefCounts(copy);
    if (msg->extraCerts != nullptr) {
        // This releases the elements through releaseCert; the list object itself has to be freed
        // separately.
        SEC_LIST_deleteAll(msg->extraCerts, releaseCert);
        tamsec_free(msg->extraCerts);
    }
    msg->extraCerts = copy;
    return 0;
}

uint32_t CMP_genHMACprot(const uint8_t* secret, uint32_t secretLength, const uint8_t* data, uint32_t hmacId,
                         uint32_t dataLength, uint8_t** out, uint32_t* outLength) {
    // Null data is accepted together with length zero, which gives the MAC of an empty input.
    if (secret == nullptr || secretLength == 0 || out == nullptr || outLength == nullptr ||
        (data == nullptr && dataLength != 0)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t size = CRYPT_HMAC_size(hmacId);
    if (size == 0) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint8_t* mac = allocate(size);
    if (mac == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t macLength = size;
    uint32_t rc = CRYPT_hmac(hmacId, secret, secretLength, data, dataLength, mac, &macLength);
    if (rc != 0) {
        tamsec_free(mac);
        return logged(rc, __LINE__);
    }
    *out = mac;
    *outLength = macLength;
    return 0;
}

// The header must be complete before this call, the protection algorithm included, since a later
// change to header or body makes the protection invalid. Extra certificates lie outside the
// protected part and can still be added afterwards.
uint32_t CMP_genProtection(CMP_PKIMSG_S* msg, const uint8_t* secret, uint32_t secretLength, const SEC_PKEY_S* ownKey,
                           const SEC_PKEY_S* peerKey) {
    if (msg == nullptr || msg->header == nullptr || msg->body == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t kind = 0;
    uint32_t partLength = 0;
    uint8_t* part = nullptr;
    uint32_t rc = prepare(msg, ownKey, SEC_ERR_INVALID_ARGUMENT, &kind, &part, &partLength);
    if (rc != 0) {
        return rc;
    }
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    if (isSignatureHash(kind)) {
        // Sized by the key: a DER ECDSA or DSA signature is longer than the key.
        resultLength = CRYPT_PKEY_sign_size(ownKey);
        result = allocate(resultLength);
        if (result == nullptr) {
            rc = SEC_ERR_MEMORY_ALLOCATION_FAILED;
        } else {
            // kind is the digest here, not the signature CID of the header; prepare has already
            // matched that CID with the key's type. The length goes in as the buffer size and the
            // value left in it is used for the protection.
            rc = CRYPT_sign_sf(kind, ownKey, part, partLength, result, &resultLength);
            if (rc != 0) {
                logged(rc, __LINE__);
            }
        }
    } else {
        rc = macOf(kind, part, partLength, secret, secretLength, peerKey, ownKey, &result, &resultLength);
    }
    tamsec_free(part);
    if (rc != 0) {
        tamsec_free(result);
        return rc;
    }
    // The old protection is dropped only now that the new one exists, so a failed call leaves the
    // message as it was.
    tamsec_free(msg->protection.pucData);
    msg->protection.pucData = result;
    // The field counts bits: a 20-byte MAC is stored as 160.
    msg->protection.uiBitCount = resultLength * 8;
    msg->protection.uiDecodedLen = 0;
    return 0;
}

// Encodes header and body again and tests the message's protection against that. In the
// Diffie-Hellman case senderKey is the peer's key and ownDhKey the own one; signatures use
// senderKey alone. The result is 0, kMacMismatch or an error code.
uint32_t CMP_checkProtection_int(CMP_ENCODED_MSG_S* encoded, const uint8_t* secret, uint32_t secretLength,
                                 const SEC_PKEY_S* senderKey, const SEC_PKEY_S* ownDhKey) {
    if (encoded == nullptr || encoded->msg == nullptr || encoded->msg->header == nullptr ||
        encoded->msg->body == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    CMP_PKIMSG_S* msg = encoded->msg;
    uint32_t kind = 0;
    uint32_t partLength = 0;
    uint8_t* part = nullptr;
    uint32_t rc = prepare(msg, senderKey, SEC_ERR_MEMORY_ALLOCATION_FAILED, &kind, &part, &partLength);
    if (rc != 0) {
        return rc;
    }
    const SEC_AsnBits_S& protection = msg->protection;
    uint32_t expected = (protection.uiBitCount + 7) / 8;
    if (isSignatureHash(kind)) {
        rc = CRYPT_verify(kind, senderKey, part, partLength, protection.pucData, expected);
        // The sender's own encoding may differ from ours (non-DER forms): what it signed is what it sent.
        if (rc != 0 && encoded->encodedProtPart != nullptr && encoded->encodedProtPartLen != 0) {
            // The second attempt uses the bytes kept by CMP_storeEncodedCMPMsg, and its result
            // replaces the first one. Only signatures get it.
            rc = CRYPT_verify(kind, senderKey, encoded->encodedProtPart, encoded->encodedProtPartLen,
                              protection.pucData, expected);
        }
        if (rc != 0) {
            logged(rc, __LINE__);
        }
    } else {
        uint8_t* mac = nullptr;
        uint32_t macLength = 0;
        rc = macOf(kind, part, partLength, secret, secretLength, senderKey, ownDhKey, &mac, &macLength);
        if (rc == 0) {
            // The comparison time must not reveal how many leading bytes agree, so the
            // constant-time routine is used rather than memcmp.
            rc = equalInConstantTime(mac, macLength, protection) ? 0 : kMacMismatch;
            if (rc != 0) {
                logged(rc, __LINE__);
            }
            // The computed MAC is the right answer for this message, so it is wiped and not merely
            // freed.
            wipeFree(mac, macLength);
        }
    }
    tamsec_free(part);
    return rc;
}

uint32_t CMP_checkProtection(CMP_PKIMSG_S* msg, const uint8_t* secret, uint32_t secretLength,
                             const SEC_PKEY_S* senderKey, const SEC_PKEY_S* ownDhKey) {
    if (msg == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // No received bytes are attached, so a signature is tested against the new encoding only.
    CMP_ENCODED_MSG_S encoded{msg, nullptr, 0};
    return CMP_checkProtection_int(&encoded, secret, secretLength, senderKey, ownDhKey);
}

// Cuts the header and body out of the received DER, byte for byte, and wraps them in a new
// SEQUENCE without the protection and extra certificates. encoded->msg is not touched, so the
// caller must pair the bytes with the right message.
uint32_t CMP_storeEncodedCMPMsg(CMP_ENCODED_MSG_S* encoded, const uint8_t* der, uint32_t length) {
    if (encoded == nullptr || der == nullptr || length == 0) {
        return kStoreFailed;
    }
    uint32_t outer = 0;
    uint32_t outerLength = 0;
    if (der[0] != 0x30 || !readTlv(der, length, 0, &outer, &outerLength)) {
        return kStoreFailed;
    }
    // readTlv has ensured that this sum does not pass length. The inner elements are then bounded
    // by the end of the outer SEQUENCE, not by the end of the input.
    uint32_t end = outer + outerLength;
    uint32_t headerContent = 0;
    uint32_t headerLength = 0;
    if (!readTlv(der, end, outer, &headerContent, &headerLength)) {
        return kStoreFailed;
    }
    uint32_t bodyAt = headerContent + headerLength;
    uint32_t bodyContent = 0;
    uint32_t bodyLength = 0;
    if (!readTlv(der, end, bodyAt, &bodyContent, &bodyLength)) {
        return kStoreFailed;
    }
    // With a header element of 100 bytes and a body element of 200, inner is 300. The new SEQUENCE
    // starts 30 82 01 2C, and total is 1 + 3 + 300 = 304.
    uint32_t inner = bodyContent + bodyLength - outer;  // header and body TLVs as they are
    uint32_t total = 1 + defLenSize(inner) + inner;
    uint8_t* part = allocate(total);
    if (part == nullptr) {
        return kStoreFailed;
    }
    part[0] = 0x30;
    writeDefLen(part + 1, inner);
    std::memcpy(part + 1 + defLenSize(inner), der + outer, inner);
    // Earlier stored bytes are freed, so the record must have been initialised before its first
    // use here.
    tamsec_free(encoded->encodedProtPart);
    encoded->encodedProtPart = part;
    encoded->encodedProtPartLen = total;
    return 0;
}

// Only the stored bytes are released; the message stays with its owner. The fields are reset, so
// the record can be filled again.
void CMP_freeEncodedCMPMsg(CMP_ENCODED_MSG_S* encoded) {
    if (encoded != nullptr) {
        tamsec_free(encoded->encodedProtPart);
        encoded->encodedProtPart = nullptr;
        encoded->encodedProtPartLen = 0;
    }
}

uint8_t* CMP_encodePKIMsg(CMP_PKIMSG_S* msg, uint32_t* length) {
    if (msg == nullptr || length == nullptr) {
        return nullptr;
    }
    return AllEncode(msg, length, &CMP_PKIMSG_S_item, 0);
}

CMP_PKIMSG_S* CMP_decodePKIMsg(const uint8_t* der, uint32_t length, uint32_t* used) {
    if (der == nullptr || used == nullptr) {
        return nullptr;
    }
    *used = 0;
    // The size limit is applied before any decoding work is done on the input.
    if (length > g_uiMaxCMPMsgSize) {
        return nullptr;
    }
    auto* msg = static_cast<CMP_PKIMSG_S*>(AllDecode(der, length, used, &CMP_PKIMSG_S_item, 0));
    if (msg == nullptr) {
        return nullptr;
    }
    setRefCounts(msg->extraCerts);
    // A missing body yields CMP_BODY_NONE and falls to the default case, so the cases above it can
    // dereference body.
    switch (CMP_getPKIBodyType(msg->body)) {
        case CMP_BODY_IP:
        case CMP_BODY_CP:
        case CMP_BODY_KUP:
        case CMP_BODY_CCP:
            // These four types carry a certificate response whose caPubs list holds certificates
            // too, and these need their counts set as well.
            if (msg->body->value != nullptr) {
                setRefCounts(static_cast<CMP_CERTRESPMSG_S*>(msg->body->value)->caPubs);
            }
            break;
        default:
            break;
    }
    return msg;
}

uint32_t CMP_setMaxCMPMsgSize(uint32_t size) {
    if (size == 0) {
        return kStoreFailed;
    }
    g_uiMaxCMPMsgSize = size;
    return 0;
}

void CMP_freePKIMsg(CMP_PKIMSG_S* msg) {
    if (msg == nullptr) {
        return;
    }
    // The extra certificates are released by X509_freeCert, one by one. The pointer is then
    // cleared so that the template-driven AllFree does not reach the list a second time.
    if (msg->extraCerts != nullptr) {
        SEC_LIST_deleteAll(msg->extraCerts, releaseCert);
        tamsec_free(msg->extraCerts);
        msg->extraCerts = nullptr;
    }
    AllFree(msg, &CMP_PKIMSG_S_item, 0);
    tamsec_free(msg);
}

// ---- Header --------------------------------------------------------------------------------------------------

CMP_PKIHDR_S* CMP_createPKIHdr(int32_t pvno, SEC_GEN_NAME_S* sender, SEC_GEN_NAME_S* recipient) {
    // Version 2 is the only one accepted. Both names are copied, so the caller keeps its own.
    if (pvno != 2 || sender == nullptr || recipient == nullptr) {
        return nullptr;
    }
    CMP_PKIHDR_S* header = zeroed<CMP_PKIHDR_S>();
    if (header == nullptr) {
        return nullptr;
    }
    header->pvno = 2;
    header->sender = SEC_dupGeneralName(sender);
    header->recipient = SEC_dupGeneralName(recipient);
    if (header->sender == nullptr || header->recipient == nullptr) {
        CMP_freePKIHdr(header);
        return nullptr;
    }
    return header;
}

uint32_t CMP_setMsgTime(CMP_PKIHDR_S* header, const SEC_DATETIME_S* dateTime) {
    if (header == nullptr || dateTime == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_GeneralizedTime_S* time = SEC_DateTimeToGenTime(dateTime);
    if (time == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The bytes of the new time move into the header, which is why only the record around them is
    // freed next.
    replaceOcts(&header->messageTime, *time);
    tamsec_free(time);
    return 0;
}

uint32_t CMP_setProtectionAlg(CMP_PKIHDR_S* header, uint32_t cid) {
    if (header == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t hash = CRYPT_getHashFromSignId(cid);
    // A signature algorithm is judged by its digest, and any other CID by itself, apart from the
    // two MAC algorithms named here.
    bool accepted = cid == CID_PASSWORDBASEDMAC || cid == CID_DHBASEDMAC ||
                    CRYPT_isValidAlgId(hash != 0 ? hash : cid, CRYPT_ALG_KIND_DIGEST) == 1;
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (!accepted || oid == nullptr || oid->uiLength == 0 || oid->pucData == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (header->protectionAlg == nullptr) {
        header->protectionAlg = X509_createAlgId(cid, nullptr);
        return header->protectionAlg == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED : 0;
    }
    // The header gets its own copy of the OID because the next call frees it. The copy is made
    // before the old OID is released, so a failure changes nothing.
    uint8_t* copy = allocate(oid->uiLength);
    if (copy == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(copy, oid->pucData, oid->uiLength);
    tamsec_free(const_cast<unsigned char*>(header->protectionAlg->algorithm.pucData));
    header->protectionAlg->algorithm.pucData = copy;
    header->protectionAlg->algorithm.uiLength = oid->uiLength;
    return 0;
}

}  // extern "C"

namespace {

// Sets copies of two required values of 1..limit bytes each, or neither.
uint32_t setPair(SEC_AsnOcts_S* firstSlot, const uint8_t* first, uint32_t firstLength, SEC_AsnOcts_S* secondSlot,
                 const uint8_t* second, uint32_t secondLength, uint32_t limit) {
    if (first == nullptr || second == nullptr || firstLength == 0 || secondLength == 0 || firstLength > limit ||
        secondLength > limit) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_AsnOcts_S a{};
    SEC_AsnOcts_S b{};
    // The second copy is attempted only if the first succeeded, so on failure b never holds data
    // and freeing a is enough.
    if (!copyOcts(first, firstLength, &a) || !copyOcts(second, secondLength, &b)) {
        tamsec_free(a.pucData);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // The header is changed only now that both copies exist.
    replaceOcts(firstSlot, a);
    replaceOcts(secondSlot, b);
    return 0;
}

}  // namespace

extern "C" {

// Both identifiers are required in one call; giving just one of them is an error.
uint32_t CMP_setKIDs(CMP_PKIHDR_S* header, const uint8_t* senderKID, uint32_t senderKIDLength,
                     const uint8_t* recipKID, uint32_t recipKIDLength) {
    if (header == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return setPair(&header->senderKID, senderKID, senderKIDLength, &header->recipKID, recipKID, recipKIDLength,
                   kMaxKidLength);
}

uint32_t CMP_setTID(CMP_PKIHDR_S* header, const uint8_t* tid, uint32_t length) {
    if (header == nullptr || tid == nullptr || length == 0 || length > kMaxNonceLength) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_AsnOcts_S copy{};
    if (!copyOcts(tid, length, &copy)) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    replaceOcts(&header->transactionID, copy);
    return 0;
}

uint32_t CMP_setNonces(CMP_PKIHDR_S* header, const uint8_t* senderNonce, uint32_t senderNonceLength,
                       const uint8_t* recipNonce, uint32_t recipNonceLength) {
    if (header == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return setPair(&header->senderNonce, senderNonce, senderNonceLength, &header->recipNonce, recipNonce,
                   recipNonceLength, kMaxNonceLength);
}

// Replaces the earlier text with a copy of the list; the old text stays in place if copying fails.
uint32_t CMP_addFreeText(CMP_PKIHDR_S* header, SEC_List_S* text) {
    if (header == nullptr || text == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_List_S* copy = SEC_dupPKIFreeText(text);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    CMP_freePKIFreeText(header->freeText);
    header->freeText = copy;
    return 0;
}

uint32_t CMP_addGenInfo(CMP_PKIHDR_S* header, CMP_INFOTYPEVAL_S* info) {
    if (header == nullptr || info == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    CMP_INFOTYPEVAL_S* copy = SEC_dupInfoTypeAndValue(info);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    // Remembers whether this call created the list. On failure only such a list is removed again,
    // so the header does not keep an empty one and an existing list is untouched.
    bool made = false;
    if (header->generalInfo == nullptr) {
        header->generalInfo = SEC_LIST_new(sizeof(CMP_INFOTYPEVAL_S));
        if (header->generalInfo == nullptr) {
            CMP_freeInfoTypeAndValue(copy);
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        made = true;
    }
    if (SEC_LIST_addElement(header->generalInfo, copy, SEC_LIST_POS_AFTER_CURRENT) != 0) {
        CMP_freeInfoTypeAndValue(copy);
        if (made) {
            tamsec_free(header->generalInfo);
            header->generalInfo = nullptr;
        }
        return SEC_ERR_LIST_OPERATION_FAILED;
    }
    return 0;
}

// The content is copied and stays with the caller. Certificates and PKCS #10 requests have their
// own copy routines; the other types are copied through the item that the body's template gives
// for them. The range test also protects that lookup.
CMP_PKIBODY_S* CMP_createPKIBody(uint32_t type, void* content) {
    if (type > kLastBodyType || content == nullptr) {
        return nullptr;
    }
    void* copy = nullptr;
    if (type != CMP_BODY_CONF) {
        if (type == CMP_BODY_CANN) {
            copy = SEC_dupCertificate(static_cast<X509_CERT_S*>(content));
        } else if (type == CMP_BODY_P10CR) {
            copy = PKCS10_dupCertReq(static_cast<PKCS10_REQ_S*>(content));
        } else {
            copy = movra_crmf::dupWith(content, bodyItem(type));
        }
        if (copy == nullptr) {
            return nullptr;
        }
    }
    CMP_PKIBODY_S* body = zeroed<CMP_PKIBODY_S>();
    if (body == nullptr) {
        // copy is null here only for CMP_BODY_CONF, which has nothing to copy.
        if (copy != nullptr) {
            movra_x509::freeWithItem(copy, bodyItem(type));
        }
        return nullptr;
    }
    body->choiceId = type;
    if (type == CMP_BODY_CONF) {
        // NULL has no value: the slot keeps one byte of what was given, nothing that must be freed.
        std::memcpy(&body->value, content, 1);
    } else {
        body->value = copy;
    }
    return body;
}

// Takes over content, which is later freed with the body. For CMP_BODY_CONF it must still be
// non-null, but it is not kept and remains the caller's.
CMP_PKIBODY_S* CMP_createPKIBody_ex(uint32_t type, void* content) {
    if (type > kLastBodyType || content == nullptr) {
        return nullptr;
    }
    CMP_PKIBODY_S* body = zeroed<CMP_PKIBODY_S>();
    if (body != nullptr) {
        body->choiceId = type;
        body->value = type == CMP_BODY_CONF ? nullptr : content;
    }
    return body;
}

// ---- Getters -------------------------------------------------------------------------------------------------

CMP_PKIHDR_S* CMP_getPKIHdr(CMP_PKIMSG_S* msg) { return msg == nullptr ? nullptr : msg->header; }
// These getters return pointers into the message, not copies, so they must not be freed and last
// only as long as the message does.
CMP_PKIBODY_S* CMP_getPKIBody(CMP_PKIMSG_S* msg) { return msg == nullptr ? nullptr : msg->body; }
SEC_List_S* CMP_getExtraCerts(CMP_PKIMSG_S* msg) { return msg == nullptr ? nullptr : msg->extraCerts; }

// A null header gives an error code in place of a version, so the result has to be compared with
// an expected version.
int32_t CMP_getVersionFromPKIHdr(CMP_PKIHDR_S* header) {
    return header == nullptr ? static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT) : header->pvno;
}

SEC_GEN_NAME_S* CMP_getSender(CMP_PKIHDR_S* header) { return header == nullptr ? nullptr : header->sender; }
SEC_GEN_NAME_S* CMP_getRecipient(CMP_PKIHDR_S* header) { return header == nullptr ? nullptr : header->recipient; }

// Unlike the plain getters, this one returns a new record that the caller must free.
SEC_DATETIME_S* CMP_extractMsgTime(CMP_PKIHDR_S* header) {
    if (header == nullptr || header->messageTime.pucData == nullptr) {
        return nullptr;
    }
    return SEC_GenTimeToDateTime(&header->messageTime);
}

// Returns 0 when the header names no known algorithm. The error code for a null header comes back
// through the same value as a CID.
uint32_t CMP_getProtectionAlg(CMP_PKIHDR_S* header) {
    return header == nullptr ? SEC_ERR_INVALID_ARGUMENT : protectionCid(header);
}

// The result is the record inside the header, so for a value that was not set it is still a
// non-null pointer; look at the data in it.
SEC_AsnOcts_S* CMP_getSenderKID(CMP_PKIHDR_S* header) { return header == nullptr ? nullptr : &header->senderKID; }
SEC_AsnOcts_S* CMP_getRecipientKID(CMP_PKIHDR_S* header) { return header == nullptr ? nullptr : &header->recipKID; }
SEC_AsnOcts_S* CMP_getTID(CMP_PKIHDR_S* header) { return header == nullptr ? nullptr : &header->transactionID; }
SEC_AsnOcts_S* CMP_getSenderNonce(CMP_PKIHDR_S* header) {
    return header == nullptr ? nullptr : &header->senderNonce;
}
SEC_AsnOcts_S* CMP_getRecipientNonce(CMP_PKIHDR_S* header) {
    return header == nullptr ? nullptr : &header->recipNonce;
}

// The list's own cursor decides: without a current element the result is null, as if there were no
// text.
SEC_List_S* CMP_getFreeText(CMP_PKIHDR_S* header) {
    if (header == nullptr || header->freeText == nullptr || SEC_LIST_curr(header->freeText) == nullptr) {
        return nullptr;
    }
    return header->freeText;
}

// Starts a walk that CMP_getNextGenInfo continues. The position is kept in the list itself, so two
// walks over one header disturb each other, and CMP_addGenInfo inserts at that position.
CMP_INFOTYPEVAL_S* CMP_getFirstGenInfo(CMP_PKIHDR_S* header) {
    if (header == nullptr || header->generalInfo == nullptr) {
        return nullptr;
    }
    return static_cast<CMP_INFOTYPEVAL_S*>(SEC_LIST_first(header->generalInfo));
}

CMP_INFOTYPEVAL_S* CMP_getNextGenInfo(CMP_PKIHDR_S* header) {
    if (header == nullptr || header->generalInfo == nullptr) {
        return nullptr;
    }
    return static_cast<CMP_INFOTYPEVAL_S*>(SEC_LIST_next(header->generalInfo));
}

uint32_t CMP_getPKIBodyType(CMP_PKIBODY_S* body) { return body == nullptr ? CMP_BODY_NONE : body->choiceId; }

// ---- Copies and frees ----------------------------------------------------------------------------------------

#define MOVRA_CMP_DUP(name, type, item) \
    type* name(type* value) { return static_cast<type*>(movra_crmf::dupWith(value, &(item))); }
// The item must describe the type named beside it, because the routines behind these wrappers work
// from the item alone and the compiler cannot notice a mismatch.
#define MOVRA_CMP_FREE(name, type, item) \
    void name(type* value) { movra_x509::freeWithItem(value, &(item)); }

// CMP_freePKIMsg is not generated from these macros, since the extra certificates have to be
// released one by one first.
MOVRA_CMP_DUP(SEC_dupPKIMessage, CMP_PKIMSG_S, CMP_PKIMSG_S_item)
MOVRA_CMP_DUP(SEC_dupPKIHeader, CMP_PKIHDR_S, CMP_PKIHDR_S_item)
MOVRA_CMP_DUP(SEC_dupPKIBody, CMP_PKIBODY_S, CMP_PKIBODY_S_item)
MOVRA_CMP_DUP(SEC_dupPKIHeaderSeqOf, SEC_List_S, SeqOf_CMP_INFOTYPEVAL_S_item)
MOVRA_CMP_DUP(SEC_dupPKIMessageSeqOf, SEC_List_S, SeqOf_X509_CERT_S_item)
MOVRA_CMP_DUP(SEC_dupPKIFreeText, SEC_List_S, SeqOf_SEC_AsnOcts_S_item)
MOVRA_CMP_DUP(SEC_dupInfoTypeAndValue, CMP_INFOTYPEVAL_S, CMP_INFOTYPEVAL_S_item)
MOVRA_CMP_DUP(SEC_dupPBMParameter, CRMF_PBM_PARAM_S, CRMF_PBM_PARAM_S_item)
MOVRA_CMP_DUP(SEC_dupDHBMParameter, CMP_DHBMPARAM_S, CMP_DHBMPARAM_S_item)
MOVRA_CMP_FREE(CMP_freePKIHdr, CMP_PKIHDR_S, CMP_PKIHDR_S_item)
MOVRA_CMP_FREE(CMP_freePKIBody, CMP_PKIBODY_S, CMP_PKIBODY_S_item)
MOVRA_CMP_FREE(CMP_freePKIFreeText, SEC_List_S, SeqOf_SEC_AsnOcts_S_item)
MOVRA_CMP_FREE(CMP_freeInfoTypeAndValue, CMP_INFOTYPEVAL_S, CMP_INFOTYPEVAL_S_item)

}  // extern "C"
