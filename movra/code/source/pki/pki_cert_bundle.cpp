// Certificate bundles: entries with their hashes, building, taking out shared certificate and CRL lists, and the
// DER codec. An entry is coded through the certificate and CRL codecs with only the outer tag changed, so the
// bytes each object was received in (and signed over) travel unchanged.
#include <atomic>
#include <cstring>

#include "../x509_received.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_pki_bundle.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace {

// These codes name the operation and go first into SEC_PKI_push_error, ahead of a reason from the
// next enum. Building one entry can report under two of them: kFuncCrlHash when hashing a CRL
// fails, and kFuncEntry for its other failures.
enum : uint32_t {
    kFuncCreate = 176,
    kFuncEntry = 177,
    kFuncAddCert = 178,
    kFuncAddCrl = 179,
    kFuncGetCrls = 180,
    kFuncGetCerts = 181,
    kFuncCrlHash = 182,
    kFuncEncode = 183,
    kFuncDecode = 184,
};

// Certificates and CRLs have separate reasons for the same kind of failure, so a caller can tell
// which half of an operation stopped.
enum : uint32_t {
    kReasonMalloc = 1001,
    kReasonInvalidArgs = 3001,
    kReasonListInsert = 3013,
    kReasonCertCopy = 4014,
    kReasonCertPresent = 4016,
    kReasonEncode = 4058,
    kReasonDecode = 4059,
    kReasonNoCerts = 4060,
    kReasonCrlListInsert = 5004,
    kReasonCrlPresent = 5005,
    kReasonCrlCopy = 5009,
    kReasonCrlHash = 5011,
    kReasonNoCrls = 5012,
};

// An entry's tag byte is kContextConstructed with the choice number in its low bit: 0xA0 for a
// certificate and 0xA1 for a CRL.
constexpr uint8_t kSequenceTag = 0x30;
constexpr uint8_t kContextConstructed = 0xA0;

// The second ring is cleared only after the first one succeeded. The public functions that return
// a list or a buffer stop with null when this is false, before they look at their arguments.
bool clearErrors() { return TAMSEC_clear_error() == 0 && SEC_PKI_clear_error() == 0; }

// ---- The entry kind --------------------------------------------------------------------------------------------

uint8_t* encodeObject(const SEC_CERT_CRL_S* entry, uint32_t* length) {
    // A null result here, or for an unknown choice below, becomes SEC_ASN_ENCODE_FAILED in
    // encodeEntry, so one incomplete entry fails the encoding of the whole bundle.
    if (entry->pstCertOrCrl == nullptr) {
        return nullptr;
    }
    if (entry->choiceId == SEC_PKI_BUNDLE_CERT) {
        return X509_encodeCert(static_cast<X509_CERT_S*>(entry->pstCertOrCrl), length);
    }
    if (entry->choiceId == SEC_PKI_BUNDLE_CRL) {
        return X509CRL_encode(static_cast<X509_CRL_S*>(entry->pstCertOrCrl), length);
    }
    return nullptr;
}

// Encodes the object with its own codec, swaps the first byte and writes the result to the buffer.
// Returns the number of bytes written, or SEC_ASN_ENCODE_FAILED.
uint32_t encodeEntry(GenBuf* buffer, void* value, const ASN_TEMPL_S*, uint32_t) {
    auto* entry = static_cast<SEC_CERT_CRL_S*>(value);
    uint32_t length = 0;
    uint8_t* der = entry == nullptr || buffer == nullptr ? nullptr : encodeObject(entry, &length);
    // The swap below replaces exactly one byte, so the encoding must really begin with the
    // SEQUENCE tag. The null test comes first because der[0] is read last.
    if (der == nullptr || length == 0 || der[0] != kSequenceTag) {
        tamsec_free(der);
        return SEC_ASN_ENCODE_FAILED;
    }
    // The tag is one byte and the length bytes do not depend on it, so a CRL that starts 30 82 01
    // 10 leaves as A1 82 01 10 with its content untouched.
    der[0] = static_cast<uint8_t>(kContextConstructed | entry->choiceId);
    buffer->putSegRvs(buffer->bufInfo, der, length);
    tamsec_free(der);
    // The outcome of the write is read from the buffer's error state, after the temporary encoding
    // has been released.
    return buffer->writeError(buffer->bufInfo) == 0 ? length : SEC_ASN_ENCODE_FAILED;
}

// Reads one [0] certificate or [1] CRL: the whole element is handed, with its SEQUENCE tag back, to the object's
// own decoder, which must use all of it.
uint32_t decodeEntry(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S*, uint32_t) {
    auto* entry = static_cast<SEC_CERT_CRL_S*>(value);
    uint32_t avail = 0xFFFFFFFFU;
    const uint8_t* start = buffer == nullptr ? nullptr : buffer->peekSeg(buffer->bufInfo, &avail);
    // Two bytes are the least a tag and a length can take, and testing avail first keeps start[0]
    // readable. Tags other than 0xA0 and 0xA1 are refused.
    if (start == nullptr || avail < 2 || (start[0] != kContextConstructed && start[0] != (kContextConstructed | 1))) {
        return SEC_ASN_DECODE_FAILED;
    }
    // The size covers the tag, the length bytes and the content. The upper bound keeps the later
    // cast to int32_t for X509CRL_decode from turning negative.
    size_t size = movra_received::tlvSize(start, avail, 0);
    if (size == 0 || size > 0x7FFFFFFFU) {
        return SEC_ASN_DECODE_FAILED;
    }
    auto* copy = static_cast<uint8_t*>(ASN_Malloc(static_cast<uint32_t>(size)));
    if (copy == nullptr) {
        return SEC_ASN_DECODE_FAILED;
    }
    // The input is read-only and may be needed again, so the tag is restored in a private copy.
    std::memcpy(copy, start, size);
    // The choice has to be taken before the tag is overwritten: 0xA0 & 1 gives 0 and 0xA1 & 1
    // gives 1, while 0x30 would give 0 for both kinds.
    uint32_t choice = copy[0] & 1U;
    copy[0] = kSequenceTag;
    uint32_t used = 0;
    void* object = nullptr;
    if (choice == SEC_PKI_BUNDLE_CERT) {
        object = X509_decodeCert(copy, static_cast<uint32_t>(size), &used);
    } else {
        object = X509CRL_decode(copy, static_cast<int32_t>(size), &used);
    }
    tamsec_free(copy);
    // An object that ends before its element does would leave unexplained bytes inside the entry,
    // so it is freed with the function of its kind and the entry is refused.
    if (object != nullptr && used != size) {
        if (choice == SEC_PKI_BUNDLE_CERT) {
            X509_freeCert(static_cast<X509_CERT_S*>(object));
        } else {
            X509CRL_free(static_cast<X509_CRL_S*>(object));
        }
        object = nullptr;
    }
    if (object == nullptr) {
        return SEC_ASN_DECODE_FAILED;
    }
    // The buffer moves on only once the object is accepted; the failure returns above leave its
    // position and the entry as they were. The byte count is added to *bytesDecoded, which may
    // already hold a total.
    buffer->skip(buffer->bufInfo, static_cast<uint32_t>(size));
    entry->choiceId = choice;
    entry->pstCertOrCrl = object;
    std::memset(entry->aucHash, 0, sizeof(entry->aucHash));
    *bytesDecoded += static_cast<uint32_t>(size);
    return 0;
}

// Releases the object according to choiceId, which therefore has to match what pstCertOrCrl really
// points to. The entry itself stays allocated.
void freeObject(SEC_CERT_CRL_S* entry) {
    if (entry->choiceId == SEC_PKI_BUNDLE_CERT) {
        X509_freeCert(static_cast<X509_CERT_S*>(entry->pstCertOrCrl));
    } else if (entry->choiceId == SEC_PKI_BUNDLE_CRL) {
        X509CRL_free(static_cast<X509_CRL_S*>(entry->pstCertOrCrl));
    }
    // Clearing the pointer keeps the entry from referring to a released object.
    entry->pstCertOrCrl = nullptr;
}

// The codec calls this for an entry's content and looks after the record itself, unlike
// SEC_PKI_freeCertOrCrl, which frees both.
void freeEntryContent(void* value, const ASN_TEMPL_S*) {
    if (value != nullptr) {
        freeObject(static_cast<SEC_CERT_CRL_S*>(value));
    }
}

// These three functions replace the generic field-by-field coding, so the codec never looks inside
// SEC_CERT_CRL_S and needs only its size from kEntryItem.
const ASN_FUNC_S kEntryFuncs = {encodeEntry, decodeEntry, freeEntryContent};
const ASN_ITEM_S kEntryItem = {nullptr, &kEntryFuncs, 0, 0x20, 0, 0, sizeof(SEC_CERT_CRL_S)};
// The element is declared untagged because encodeEntry and decodeEntry write and check the tag
// byte themselves.
const ASN_TEMPL_S kEntryElement = {&kEntryItem, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

extern "C" {

// Encoding and decoding both go through this one description, which keeps the two directions in
// step.
const ASN_ITEM_S SeqOf_SEC_CERT_CRL_S_item = {&kEntryElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};

}  // extern "C"

namespace {

// ---- Entries -------------------------------------------------------------------------------------------------

// Frees an entry and its object.
void SEC_PKI_freeCertOrCrl(void* element) {
    auto* entry = static_cast<SEC_CERT_CRL_S*>(element);
    // Null is accepted because the error paths of addEntry and SEC_PKI_createCertBundle pass
    // entries that may never have been made.
    if (entry != nullptr) {
        freeObject(entry);
        tamsec_free(entry);
    }
}

// 0 when the two entries' hashes are equal, else -1.
int SEC_PKI_compareHashValues(const SEC_CERT_CRL_S* a, const SEC_CERT_CRL_S* b) {
    // Only the hashes are compared, not the kinds; present() checks choiceId before it calls this.
    return std::memcmp(a->aucHash, b->aucHash, SEC_PKI_BUNDLE_HASH_LEN) == 0 ? 0 : -1;
}

// One entry holding a copy of exactly one of cert and crl with its SHA-1 hash; null after pushing the error.
SEC_CERT_CRL_S* SEC_PKI_Cert_Crl_Create(X509_CERT_S* cert, X509_CRL_S* crl) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(SEC_CERT_CRL_S)) != 0 || block == nullptr) {
        SEC_PKI_push_error(kFuncEntry, kReasonMalloc);
        return nullptr;
    }
    auto* entry = static_cast<SEC_CERT_CRL_S*>(block);
    std::memset(entry, 0, sizeof(*entry));
    // A CRL takes precedence if both arguments are set, so callers pass one and leave the other
    // null.
    if (crl != nullptr) {
        uint32_t length = 0;
        uint8_t* der = X509CRL_encode(crl, &length);
        uint32_t hashLength = SEC_PKI_BUNDLE_HASH_LEN;
        // The hash is taken over the CRL's DER encoding. hashLength goes in as the room in aucHash
        // and has to come back as exactly that length.
        bool hashed = der != nullptr && CRYPT_digest(CID_SHA1, der, length, entry->aucHash, &hashLength) == 0 &&
                      hashLength == SEC_PKI_BUNDLE_HASH_LEN;
        tamsec_free(der);
        if (!hashed) {
            SEC_PKI_push_error(kFuncCrlHash, kReasonCrlHash);
            tamsec_free(entry);
            return nullptr;
        }
        // The entry gets its own copy, so the caller's CRL stays with the caller. Until this
        // succeeds the entry owns nothing, which is why the failure paths free just the block.
        entry->pstCertOrCrl = X509_dupCRL(crl);
        if (entry->pstCertOrCrl == nullptr) {
            SEC_PKI_push_error(kFuncEntry, kReasonCrlCopy);
            tamsec_free(entry);
            return nullptr;
        }
        entry->choiceId = SEC_PKI_BUNDLE_CRL;
        return entry;
    }
    uint32_t length = 0;
    uint8_t* fingerprint = X509_genCertFingerPrint(cert, CID_SHA1, &length);
    // The length is checked before the copy below, which reads a fixed SEC_PKI_BUNDLE_HASH_LEN
    // bytes. A wrong length is reported in the same way as a missing fingerprint.
    if (fingerprint == nullptr || length != SEC_PKI_BUNDLE_HASH_LEN) {
        tamsec_free(fingerprint);
        SEC_PKI_push_error(kFuncEntry, kReasonMalloc);
        tamsec_free(entry);
        return nullptr;
    }
    std::memcpy(entry->aucHash, fingerprint, SEC_PKI_BUNDLE_HASH_LEN);
    tamsec_free(fingerprint);
    entry->pstCertOrCrl = SEC_dupCertificate(cert);
    if (entry->pstCertOrCrl == nullptr) {
        SEC_PKI_push_error(kFuncEntry, kReasonCertCopy);
        tamsec_free(entry);
        return nullptr;
    }
    entry->choiceId = SEC_PKI_BUNDLE_CERT;
    return entry;
}

SEC_CERT_CRL_S* entryOf(SEC_ListNode_S* node) {
    return node == nullptr ? nullptr : static_cast<SEC_CERT_CRL_S*>(SEC_LIST_getData(node));
}

// True when an entry of the kind with the same hash is among the leading (certificates, from the head) or
// trailing (CRLs, from the tail) entries of that kind.
bool present(SEC_List_S* bundle, const SEC_CERT_CRL_S* entry) {
    // A bundle keeps its certificates in front and its CRLs behind. With C2, C1, R1, R2, a
    // certificate is compared with C2 and C1 and the scan stops at R1; a CRL is compared with R2
    // and R1 and the scan stops at C1.
    bool fromHead = entry->choiceId == SEC_PKI_BUNDLE_CERT;
    for (SEC_ListNode_S* node = fromHead ? SEC_LIST_firstNode(bundle) : bundle->last; node != nullptr;
         node = fromHead ? SEC_LIST_getNextNode(bundle, node) : SEC_LIST_getPrevNode(node)) {
        SEC_CERT_CRL_S* other = entryOf(node);
        if (other == nullptr || other->choiceId != entry->choiceId) {
            break;
        }
        if (SEC_PKI_compareHashValues(other, entry) == 0) {
            return true;
        }
    }
    return false;
}

// Adds an entry for cert (at the head) or crl (at the tail) unless one with its hash is there.
int32_t addEntry(SEC_List_S* bundle, X509_CERT_S* cert, X509_CRL_S* crl) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    bool isCert = crl == nullptr;
    uint32_t function = isCert ? kFuncAddCert : kFuncAddCrl;
    if (bundle == nullptr || (cert == nullptr && crl == nullptr)) {
        SEC_PKI_push_error(function, kReasonInvalidArgs);
        return -1;
    }
    // The entry is built before the duplicate check because the check needs its hash. A duplicate
    // therefore costs one copy, which is released again below.
    SEC_CERT_CRL_S* entry = SEC_PKI_Cert_Crl_Create(cert, crl);
    uint32_t reason = 0;
    if (entry == nullptr) {
        reason = kReasonMalloc;
    } else if (present(bundle, entry)) {
        reason = isCert ? kReasonCertPresent : kReasonCrlPresent;
    } else if (SEC_LIST_addElement(bundle, entry, isCert ? SEC_LIST_POS_BEGIN : SEC_LIST_POS_END) != 0) {
        reason = kReasonMalloc;
    }
    // With a reason set, the list has not taken the entry, so it is still owned here and must be
    // freed. The bundle is unchanged, and a duplicate returns -1 like any other failure.
    if (reason != 0) {
        SEC_PKI_freeCertOrCrl(entry);
        SEC_PKI_push_error(function, reason);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

// Builds the requested entries first, then the list, then inserts them. Either argument may be
// null, but not both. Entries pass to the list one at a time, and the cleanup follows that change
// of owner.
SEC_List_S* SEC_PKI_createCertBundle(X509_CERT_S* cert, X509_CRL_S* crl) {
    if (!clearErrors()) {
        return nullptr;
    }
    if (cert == nullptr && crl == nullptr) {
        SEC_PKI_push_error(kFuncCreate, kReasonInvalidArgs);
        return nullptr;
    }
    SEC_CERT_CRL_S* certEntry = cert == nullptr ? nullptr : SEC_PKI_Cert_Crl_Create(cert, nullptr);
    SEC_CERT_CRL_S* crlEntry = crl == nullptr ? nullptr : SEC_PKI_Cert_Crl_Create(nullptr, crl);
    SEC_List_S* bundle = nullptr;
    uint32_t reason = 0;
    // A null entry counts as a failure only if its object was given; otherwise it just means that
    // kind was not requested.
    if ((cert != nullptr && certEntry == nullptr) || (crl != nullptr && crlEntry == nullptr)) {
        reason = kReasonMalloc;
    } else if ((bundle = SEC_LIST_new(sizeof(SEC_CERT_CRL_S))) == nullptr) {
        reason = kReasonMalloc;
    } else if (certEntry != nullptr && SEC_LIST_addElement(bundle, certEntry, SEC_LIST_POS_BEGIN) != 0) {
        reason = kReasonListInsert;
    } else if (crlEntry != nullptr && SEC_LIST_addElement(bundle, crlEntry, SEC_LIST_POS_END) != 0) {
        reason = kReasonCrlListInsert;
        // The certificate entry is already in the list here and is freed with it, so certEntry is
        // cleared to stop the common cleanup from freeing it twice. The CRL entry was not inserted
        // and is left for that cleanup.
        SEC_LIST_deleteAll(bundle, SEC_PKI_freeCertOrCrl);
        certEntry = nullptr;
    }
    if (reason != 0) {
        SEC_PKI_push_error(kFuncCreate, reason);
        SEC_PKI_freeCertOrCrl(certEntry);
        SEC_PKI_freeCertOrCrl(crlEntry);
        tamsec_free(bundle);
        return nullptr;
    }
    return bundle;
}

// New certificates go to the head, so adding A and then B leaves B, A in the bundle.
int32_t SEC_PKI_addCertToCertBundle(SEC_List_S* bundle, X509_CERT_S* cert) {
    return addEntry(bundle, cert, nullptr);
}

// New CRLs go to the tail, so adding R1 and then R2 keeps them in that order, behind the
// certificates.
int32_t SEC_PKI_addCrlToCertBundle(SEC_List_S* bundle, X509_CRL_S* crl) {
    return addEntry(bundle, nullptr, crl);
}

// Returns a new list that shares the bundle's certificates by reference count. The caller releases
// the list and one reference per certificate, and may do so before or after freeing the bundle.
SEC_List_S* SEC_PKI_GetCertsFromCertBundle(SEC_List_S* bundle) {
    if (!clearErrors()) {
        return nullptr;
    }
    SEC_CERT_CRL_S* first = bundle == nullptr || bundle->count <= 0 ? nullptr : entryOf(SEC_LIST_firstNode(bundle));
    if (first == nullptr || first->pstCertOrCrl == nullptr) {
        SEC_PKI_push_error(kFuncGetCerts, kReasonInvalidArgs);
        return nullptr;
    }
    // Certificates lead the bundle, so a first entry of another kind means there are none to
    // return.
    if (first->choiceId != SEC_PKI_BUNDLE_CERT) {
        SEC_PKI_push_error(kFuncGetCerts, kReasonNoCerts);
        return nullptr;
    }
    SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
    if (certs == nullptr) {
        SEC_PKI_push_error(kFuncGetCerts, kReasonMalloc);
        return nullptr;
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(bundle); node != nullptr; node = SEC_LIST_getNextNode(bundle, node)) {
        SEC_CERT_CRL_S* entry = entryOf(node);
        // The first CRL ends the run of certificates, so the rest of the bundle need not be
        // visited.
        if (entry == nullptr || entry->choiceId != SEC_PKI_BUNDLE_CERT || entry->pstCertOrCrl == nullptr) {
            break;
        }
        auto* cert = static_cast<X509_CERT_S*>(entry->pstCertOrCrl);
        // Inserting at the head reverses the walk: a bundle of B, A, where A was added first,
        // yields A, B.
        if (SEC_LIST_addElement(certs, cert, SEC_LIST_POS_BEGIN) != 0) {
            SEC_LIST_deleteAll(certs, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
            tamsec_free(certs);
            SEC_PKI_push_error(kFuncGetCerts, kReasonListInsert);
            return nullptr;
        }
        // The reference is taken after the insertion succeeded. On failure the certificates
        // already listed each hold one to give back, and the one that was not inserted holds none.
        SEC_refCertificate(cert);
    }
    return certs;
}

// The mirror image of SEC_PKI_GetCertsFromCertBundle: it starts at the tail, where the CRLs are,
// and walks backwards.
SEC_List_S* SEC_PKI_GetCrlsFromCertBundle(SEC_List_S* bundle) {
    if (!clearErrors()) {
        return nullptr;
    }
    SEC_CERT_CRL_S* last = bundle == nullptr || bundle->count <= 0 ? nullptr : entryOf(bundle->last);
    if (last == nullptr || last->pstCertOrCrl == nullptr) {
        SEC_PKI_push_error(kFuncGetCrls, kReasonInvalidArgs);
        return nullptr;
    }
    if (last->choiceId != SEC_PKI_BUNDLE_CRL) {
        SEC_PKI_push_error(kFuncGetCrls, kReasonNoCrls);
        return nullptr;
    }
    SEC_List_S* crls = SEC_LIST_new(sizeof(X509_CRL_S));
    if (crls == nullptr) {
        SEC_PKI_push_error(kFuncGetCrls, kReasonMalloc);
        return nullptr;
    }
    for (SEC_ListNode_S* node = bundle->last; node != nullptr; node = SEC_LIST_getPrevNode(node)) {
        SEC_CERT_CRL_S* entry = entryOf(node);
        if (entry == nullptr || entry->choiceId != SEC_PKI_BUNDLE_CRL || entry->pstCertOrCrl == nullptr) {
            break;
        }
        auto* crl = static_cast<X509_CRL_S*>(entry->pstCertOrCrl);
        // Walking backwards while inserting at the head keeps the bundle's order: R2 goes in
        // first, then R1 before it, giving R1, R2.
        if (SEC_LIST_addElement(crls, crl, SEC_LIST_POS_BEGIN) != 0) {
            SEC_LIST_deleteAll(crls, [](void* crl) { X509CRL_free(static_cast<X509_CRL_S*>(crl)); });
            tamsec_free(crls);
            SEC_PKI_push_error(kFuncGetCrls, kReasonCrlListInsert);
            return nullptr;
        }
        // refCount is a plain int32_t, so atomic_ref is what makes this increment indivisible. As
        // with certificates, it follows the insertion so that the cleanup above drops only
        // references that were taken.
        std::atomic_ref<int32_t>(crl->refCount).fetch_add(1);
    }
    return crls;
}

uint8_t* SEC_PKI_encodeCertBundle(SEC_List_S* bundle, uint32_t* length) {
    if (!clearErrors()) {
        return nullptr;
    }
    if (bundle == nullptr || length == nullptr) {
        SEC_PKI_push_error(kFuncEncode, kReasonInvalidArgs);
        return nullptr;
    }
    uint8_t* der = AllEncode(bundle, length, &SeqOf_SEC_CERT_CRL_S_item, 0);
    if (der == nullptr) {
        SEC_PKI_push_error(kFuncEncode, kReasonEncode);
    }
    return der;
}

// Decodes one bundle from the start of the buffer. The decoder reports through used how much it
// read, and comparing that with length is left to the caller.
SEC_List_S* SEC_PKI_decodeCertBundle(const uint8_t* buffer, uint32_t length, uint32_t* used) {
    if (!clearErrors()) {
        return nullptr;
    }
    if (buffer == nullptr || length == 0 || used == nullptr) {
        SEC_PKI_push_error(kFuncDecode, kReasonInvalidArgs);
        return nullptr;
    }
    auto* bundle = static_cast<SEC_List_S*>(AllDecode(buffer, length, used, &SeqOf_SEC_CERT_CRL_S_item, 0));
    if (bundle == nullptr) {
        SEC_PKI_push_error(kFuncDecode, kReasonDecode);
        return nullptr;
    }
    // The bundle is the sole holder of each freshly decoded object, so the counts start at 1. No
    // null checks are needed because decodeEntry fails unless it has an object of one of the two
    // kinds.
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(bundle); node != nullptr; node = SEC_LIST_getNextNode(bundle, node)) {
        SEC_CERT_CRL_S* entry = entryOf(node);
        if (entry->choiceId == SEC_PKI_BUNDLE_CERT) {
            static_cast<X509_CERT_S*>(entry->pstCertOrCrl)->refCount = 1;
        } else {
            static_cast<X509_CRL_S*>(entry->pstCertOrCrl)->refCount = 1;
        }
    }
    return bundle;
}

void SEC_PKI_freeCertBundle(SEC_List_S* bundle) {
    // Released even when the rings cannot be cleared: nothing is reported here.
    clearErrors();
    if (bundle == nullptr) {
        return;
    }
    // The entries go first, through the callback, and then the list head. Objects also held by a
    // list taken out of the bundle keep that list's reference.
    SEC_LIST_deleteAll(bundle, SEC_PKI_freeCertOrCrl);
    tamsec_free(bundle);
}

}  // extern "C"
