// CMP body contents: decryption proof-of-possession challenges and answers, status and error messages, general
// messages, certificate responses with certified key pairs, key recovery, revocation requests and responses,
// announcements, and the certificate confirmation and polling contents. Adders copy what they are given (the
// confirmation and polling builders adopt it); random values, keys and decrypted data are wiped before release.
#include <atomic>
#include <cstring>

#include "crmf_internal.h"
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_cmp.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_log.h"
#include "sec_rand.h"
#include "x509_extn_internal.h"

namespace {

using movra_crmf::Secret;
using movra_crmf::dupWith;
using movra_crmf::zeroed;
using movra_x509::freeWithItem;

// Failure code shared by the adopting adders and the poll request adder. It doesn't tell a null
// argument from a failed insertion or allocation.
constexpr uint32_t kListFailed = 0xFFFFFFFFU;
// ORed into the symmetric algorithm identifier for block sizes, encryption and decryption alike.
// The encrypting and decrypting sides must use the same flag, or the padding of the last block is
// misread.
constexpr uint32_t kPaddingMode1 = 0x10000U;
// Highest status number accepted when a status or a revocation announcement is built, so 0 to 6
// pass and 7 is refused.
constexpr uint32_t kMaxStatus = 6;
// Upper bound, in bytes, on the hint that encryptCert puts beside an encrypted certificate.
constexpr uint32_t kMaxHint = 0x100000;

// The one-way function of challenges, shared by every call (set by a call with the switch on).
std::atomic<uint32_t> g_challengeOwf{0};

// Hands code back unchanged so that a caller can report and return in one expression. The line
// comes in as a parameter because __LINE__ written here would name this helper instead of the
// failing call.
uint32_t logged(uint32_t code, uint32_t line) {
    SEC_reportError(__FILE__, line, code, 0, 0);
    return code;
}

// Inserts a copy of value after list's current element: 0, copyFailed, or 0x7301003D (the copy freed).
uint32_t insertCopy(SEC_List_S* list, void* value, const ASN_ITEM_S* item, uint32_t copyFailed) {
    // The list gets its own deep copy, made by walking item, so the caller still owns value
    // whatever the result. The item must describe the real type behind the void pointer.
    void* copy = dupWith(value, item);
    if (copy == nullptr) {
        return copyFailed;
    }
    // The copy lands after the list's cursor, which need not be the last element. Walking the list
    // between two insertions can therefore change the order of what is encoded later.
    if (SEC_LIST_addElement(list, copy, SEC_LIST_POS_AFTER_CURRENT) != 0) {
        freeWithItem(copy, item);
        return SEC_ERR_LIST_OPERATION_FAILED;
    }
    return 0;
}

// As insertCopy into *list, made when absent (and removed again on failure).
uint32_t insertCopyInto(SEC_List_S** list, void* value, const ASN_ITEM_S* item, uint32_t copyFailed) {
    // Remembers whether this call made the list, because a list that was there before must survive
    // a failed insertion with its elements.
    bool made = false;
    if (*list == nullptr) {
        *list = SEC_LIST_new(static_cast<int32_t>(item->size));
        if (*list == nullptr) {
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        made = true;
    }
    uint32_t rc = insertCopy(*list, value, item, copyFailed);
    if (rc != 0 && made) {
        // Releasing the bare list is enough here: its one insertion failed, and insertCopy has
        // already freed the copy. Resetting the pointer keeps the owning record from freeing the
        // list a second time.
        tamsec_free(*list);
        *list = nullptr;
    }
    return rc;
}

// A new list holding a copy of value; null on failure.
SEC_List_S* listWithCopy(void* value, const ASN_ITEM_S* item) {
    // The exact error code is dropped on this path; callers see a null list for a null value, a
    // failed copy and a failed insertion alike.
    if (value == nullptr) {
        return nullptr;
    }
    SEC_List_S* list = nullptr;
    return insertCopyInto(&list, value, item, SEC_ERR_DATA_COPY_FAILED) == 0 ? list : nullptr;
}

// Adds a copy to a list that already holds an element.
uint32_t addToNonEmpty(SEC_List_S* list, void* value, const ASN_ITEM_S* item) {
    // An empty list is refused as well as a null one, so the message has to be started by its
    // create function, which puts in the first element.
    if (list == nullptr || value == nullptr || list->count == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopy(list, value, item, SEC_ERR_MEMORY_ALLOCATION_FAILED);
}

// A new list holding value itself (adopted); null on failure.
SEC_List_S* listAdopting(void* value, int32_t size) {
    // Ownership of value passes to the list only on success. After a null result the caller still
    // holds value and must release it, as CMPV2_createPollReqMsg does.
    if (value == nullptr) {
        return nullptr;
    }
    SEC_List_S* list = SEC_LIST_new(size);
    if (list != nullptr && SEC_LIST_addElement(list, value, SEC_LIST_POS_AFTER_CURRENT) != 0) {
        // Frees the list alone and leaves value untouched, which is what lets the caller clean up
        // without a double free.
        tamsec_free(list);
        list = nullptr;
    }
    return list;
}

// Adds value itself, without copying it. On success the list owns it; on kListFailed it still
// belongs to the caller.
uint32_t addAdopting(SEC_List_S* list, void* value) {
    if (list == nullptr || value == nullptr || SEC_LIST_addElement(list, value, SEC_LIST_POS_AFTER_CURRENT) != 0) {
        return kListFailed;
    }
    return 0;
}

// These two walk a list through the cursor stored in the list itself. Two interleaved walks over
// one list disturb each other, and the pointers returned are the list's own elements, not copies.
template <typename T>
T* first(SEC_List_S* list) {
    return list == nullptr ? nullptr : static_cast<T*>(SEC_LIST_first(list));
}
template <typename T>
T* next(SEC_List_S* list) {
    return list == nullptr ? nullptr : static_cast<T*>(SEC_LIST_next(list));
}

// Gives out a fresh copy of data. It refuses a length of zero and leaves out untouched on failure,
// so a false result never exposes a half-filled octet string.
bool copyBytes(const uint8_t* data, uint32_t length, SEC_AsnOcts_S* out) {
    Secret copy(length);
    if (length == 0 || copy.data == nullptr) {
        return false;
    }
    std::memcpy(copy.data, data, length);
    out->pucData = copy.data;
    out->uiLength = length;
    // Clearing the pointer takes the buffer away from the Secret, whose destructor would otherwise
    // release memory that out now points to.
    copy.data = nullptr;
    return true;
}

// A GeneralizedTime of date into *out (its earlier data freed); false when it does not convert.
bool setGenTime(const SEC_DATETIME_S* date, SEC_GeneralizedTime_S* out) {
    // The conversion comes before the old data is freed, so a date that doesn't convert leaves
    // *out as it was.
    SEC_GeneralizedTime_S* time = SEC_DateTimeToGenTime(date);
    if (time == nullptr) {
        return false;
    }
    tamsec_free(out->pucData);
    *out = *time;
    // The struct assignment moved the data pointer into *out, so the outer record is freed here
    // and the bytes live on under their new owner.
    tamsec_free(time);
    return true;
}

// An optional time that was left out has null data. It gives null here instead of being passed to
// the converter.
SEC_DATETIME_S* dateOf(const SEC_GeneralizedTime_S& time) {
    return time.pucData == nullptr ? nullptr : SEC_GenTimeToDateTime(&time);
}

// The four bytes of a Rand's int, least significant first.
void intBytes(int32_t value, uint8_t out[4]) {
    // Working on the unsigned bits keeps the shifts well defined for negative values and makes the
    // result independent of the host's byte order. For example 0x01020304 becomes 04 03 02 01. The
    // witness is a digest of these four bytes, so creation and verification must both use this
    // helper.
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// Encodes rand, its DER wiped when released.
struct RandDer {
    // Stays null when the encoding fails; users test it before reading length or comparing.
    uint8_t* data = nullptr;
    uint32_t length = 0;
    explicit RandDer(CMP_RAND_S* rand) { data = AllEncode(rand, &length, &CMP_RAND_S_item, 0); }
    // Copying is disabled because two objects with the same pointer would both wipe and free the
    // one buffer.
    RandDer(const RandDer&) = delete;
    RandDer& operator=(const RandDer&) = delete;
    ~RandDer() {
        if (data != nullptr) {
            // The DER contains the random number in the clear, so it is overwritten while length
            // is still known and before the memory goes back to the allocator.
            tamsec_cleanseData(data, length);
            tamsec_free(data);
        }
    }
};

// The generic free by item doesn't clear the integer, so it is set to zero first. Use this for a
// Rand on the heap that came from decryption or decoding.
void freeRandWiped(CMP_RAND_S* rand) {
    if (rand != nullptr) {
        rand->rand = 0;
        freeWithItem(rand, &CMP_RAND_S_item);
    }
}

}  // namespace

extern "C" {

// ---- Decryption proof of possession --------------------------------------------------------------------------

CMP_CHALLENGE_S* CMP_createChallenge(CMP_PKIHDR_S* header, uint32_t symAlg, uint32_t owfAlg, uint32_t flag,
                                     uint32_t setOwf, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                     uint32_t ivLength) {
    // The sender is required because it is encoded into the Rand next to the random number. flag
    // is only tested for being nonzero and plays no other part.
    if (header == nullptr || header->sender == nullptr || flag == 0 || key == nullptr || keyLength == 0) {
        return nullptr;
    }
    // Only the value 1 installs owfAlg, after checking that it names a digest. The choice then
    // holds for later calls on any thread until another call replaces it; with any other switch
    // value owfAlg is ignored.
    if (setOwf == 1) {
        if (CRYPT_isValidAlgId(owfAlg, CRYPT_ALG_KIND_DIGEST) != 1) {
            return nullptr;
        }
        g_challengeOwf.store(owfAlg);
    }
    // Loaded once into a local, so the digest computed below and the algorithm identifier stored
    // in the challenge agree even if another thread changes the shared value meanwhile. Zero means
    // that no call has chosen a function yet.
    const uint32_t owf = g_challengeOwf.load();
    if (owf == 0) {
        return nullptr;
    }
    CMP_RAND_S rand{};
    uint32_t reason = 0;
    // The bound is the largest int32_t. Failure is read from reason, since the returned number
    // itself can't signal it.
    rand.rand = static_cast<int32_t>(SEC_Rand_ex(0x7FFFFFFFU, &reason));
    if (reason != 0) {
        SEC_log(2, __FILE__, __LINE__, "CMP_createChallenge:SEC_Rand_ex failed and corresponding reason is %d",
                static_cast<int>(reason));
        return nullptr;
    }
    // A copy of its own, so that the release at the end can free everything rand points to without
    // touching the caller's header.
    rand.sender = SEC_dupGeneralName(header->sender);
    CMP_CHALLENGE_S* challenge = nullptr;
    {
        // The inner scope makes the DER and the ciphertext buffer go away before rand is cleared
        // and released below.
        RandDer der(&rand);
        uint32_t block = CRYPT_SYM_blockSize(symAlg | kPaddingMode1);
        // Sixty-four bytes hold a digest as long as SHA-512's. witnessLength goes in as the
        // capacity and comes back as the length used.
        uint8_t witness[64] = {};
        uint32_t witnessLength = sizeof(witness);
        uint8_t bytes[4];
        intBytes(rand.rand, bytes);
        // Padding adds at least one byte, so the output is the next full block up. With 16-byte
        // blocks a 20-byte DER needs 16 * (20 / 16 + 1) = 32 bytes, and a 32-byte DER needs 48
        // because a whole padding block follows. A block size of 0 or a missing DER asks for 0
        // bytes, which also avoids dividing by zero.
        Secret out(block == 0 || der.data == nullptr ? 0 : block * (der.length / block + 1));
        uint32_t outLength = out.size;
        challenge = out.data == nullptr ? nullptr : zeroed<CMP_CHALLENGE_S>();
        uint32_t rc = challenge == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED
                                           : CRYPT_encrypt(symAlg | kPaddingMode1, key, keyLength, iv, ivLength,
                                                           der.data, der.length, out.data, &outLength);
        // A cipher error is reported here; a failed allocation leaves challenge null and passes
        // without a log entry.
        if (rc != 0 && challenge != nullptr) {
            logged(rc, __LINE__);
        }
        if (rc == 0) {
            // The digest covers the four bytes of the integer, not the DER that was encrypted.
            // CMP_verifyChallenge repeats exactly this computation on the decrypted number.
            rc = CRYPT_digest(owf, bytes, sizeof(bytes), witness, &witnessLength);
        }
        // Done whether or not the digest succeeded, because the bytes are the secret number the
        // other side has to prove it can recover.
        tamsec_cleanseData(bytes, sizeof(bytes));
        if (rc == 0) {
            challenge->owf = X509_createAlgId(owf, nullptr);
            // The witness travels in the clear and the encrypted Rand beside it. Both are copied
            // at their actual lengths, not at the capacity of the local buffers.
            bool built = challenge->owf != nullptr && copyBytes(witness, witnessLength, &challenge->witness) &&
                         copyBytes(out.data, outLength, &challenge->challenge);
            rc = built ? 0 : SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        if (rc != 0) {
            // Whatever was attached so far hangs off challenge, so one free by item covers a
            // failure at any of the building steps.
            CMP_freeChallenge(challenge);
            challenge = nullptr;
        }
    }
    // The number is cleared before the release. The record itself is a local, so AllFree is used
    // on its contents in place of freeRandWiped, which is meant for a heap record.
    rand.rand = 0;
    AllFree(&rand, &CMP_RAND_S_item, 0);
    return challenge;
}

// Starts the list of challenges with a copy, so the caller still has to free the challenge passed
// in.
SEC_List_S* CMP_createPOPDecryptKeyChallenge(CMP_CHALLENGE_S* challenge) {
    return listWithCopy(challenge, &CMP_CHALLENGE_S_item);
}

// An empty list is accepted here, unlike in CMP_addRandom, which needs an earlier element.
uint32_t CMP_addChallenge(SEC_List_S* challenges, CMP_CHALLENGE_S* challenge) {
    if (challenges == nullptr || challenge == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopy(challenges, challenge, &CMP_CHALLENGE_S_item, SEC_ERR_MEMORY_ALLOCATION_FAILED);
}

CMP_CHALLENGE_S* CMP_getFirstChallenge(SEC_List_S* challenges) { return first<CMP_CHALLENGE_S>(challenges); }
CMP_CHALLENGE_S* CMP_getNextChallenge(SEC_List_S* challenges) { return next<CMP_CHALLENGE_S>(challenges); }
SEC_AsnOcts_S* CMP_getWitness(CMP_CHALLENGE_S* challenge) { return challenge == nullptr ? nullptr : &challenge->witness; }

// The identifier and the error code come back through the same return value, so a caller has to
// rule out SEC_ERR_INVALID_ARGUMENT before using the result as an algorithm.
uint32_t CMP_getOWF(CMP_CHALLENGE_S* challenge) {
    if (challenge == nullptr || challenge->owf == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    int32_t cid = X509_getCIDFromAlgId(challenge->owf);
    return cid > 0 ? static_cast<uint32_t>(cid) : SEC_ERR_INVALID_ARGUMENT;
}

// Decrypts the challenge and decodes the Rand inside it. The key, algorithm and IV must be those
// used by CMP_createChallenge; the IV is not stored in the challenge, so both sides have to know
// it. The result belongs to the caller, and CMP_freeRand clears the number when releasing it.
CMP_RAND_S* CMP_getChallengeVal(CMP_CHALLENGE_S* challenge, uint32_t symAlg, const uint8_t* key, uint32_t keyLength,
                                const uint8_t* iv, uint32_t ivLength) {
    if (challenge == nullptr || symAlg == 0 || key == nullptr || keyLength == 0 ||
        challenge->challenge.pucData == nullptr || challenge->challenge.uiLength == 0) {
        return nullptr;
    }
    // Removing the padding can only shorten the data, so a buffer as long as the ciphertext is
    // enough. As a Secret it is wiped on every way out.
    Secret plain(challenge->challenge.uiLength);
    if (plain.data == nullptr) {
        return nullptr;
    }
    uint32_t plainLength = plain.size;
    // plainLength enters as the capacity and returns the length without padding, which is what the
    // decoder must be given.
    uint32_t rc = CRYPT_decrypt(symAlg | kPaddingMode1, key, keyLength, iv, ivLength, challenge->challenge.pucData,
                                challenge->challenge.uiLength, plain.data, &plainLength);
    if (rc != 0) {
        logged(rc, __LINE__);
        return nullptr;
    }
    uint32_t used = 0;
    return static_cast<CMP_RAND_S*>(AllDecode(plain.data, plainLength, &used, &CMP_RAND_S_item, 0));
}

// Returns 0 when the challenge at index decrypts to a Rand with the expected sender and a matching
// witness. A missing element, a failed decryption and a mismatch all give 1, while bad arguments
// and digest failures give error codes. A caller should test for 0 instead of testing for 1.
uint32_t CMP_verifyChallenge(uint32_t index, SEC_List_S* challenges, SEC_GEN_NAME_S* sender, uint32_t symAlg,
                             const uint8_t* key, uint32_t keyLength, const uint8_t* iv, uint32_t ivLength) {
    if (challenges == nullptr || sender == nullptr || symAlg == 0 || key == nullptr || keyLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The index counts from zero: with three challenges 0, 1 and 2 are accepted and 3 gives 1.
    if (index >= static_cast<uint32_t>(challenges->count)) {
        return 1;
    }
    auto* challenge = static_cast<CMP_CHALLENGE_S*>(SEC_LIST_getIndexNode(static_cast<int32_t>(index), challenges));
    if (challenge == nullptr || challenge->owf == nullptr) {
        return 1;
    }
    CMP_RAND_S* rand = CMP_getChallengeVal(challenge, symAlg, key, keyLength, iv, ivLength);
    if (rand == nullptr) {
        return 1;
    }
    // CMP_getOWF may hand back an error code in place of an algorithm, so the size lookup below
    // screens the value before it is used for a digest.
    uint32_t owf = CMP_getOWF(challenge);
    uint32_t rc = 0;
    uint8_t digest[64] = {};
    uint32_t digestLength = sizeof(digest);
    if (CRYPT_MD_size(owf) == 0) {
        rc = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    } else {
        uint8_t bytes[4];
        intBytes(rand->rand, bytes);
        rc = CRYPT_digest(owf, bytes, sizeof(bytes), digest, &digestLength);
        tamsec_cleanseData(bytes, sizeof(bytes));
    }
    if (rc == 0) {
        // The expected sender is compared by the DER of a Rand holding it.
        CMP_RAND_S expected{rand->rand, sender};
        // Both records hold the same number, so their encodings can differ only through the
        // sender. expected borrows the caller's sender and must not be freed by item.
        RandDer mine(&expected);
        RandDer theirs(rand);
        // The encodings have buffers of their own, so the local copy of the number can be cleared
        // as soon as they exist.
        expected.rand = 0;
        // The lengths are compared first because the constant-time comparison takes one length for
        // both buffers and would otherwise read past the shorter one.
        bool same = mine.data != nullptr && theirs.data != nullptr && mine.length == theirs.length &&
                    movra_crmf::equalInConstantTime(mine.data, theirs.data, mine.length);
        // This half shows that the decrypted number is the one the witness was made from; the
        // sender check above doesn't cover that.
        bool witnessed = digestLength == challenge->witness.uiLength && challenge->witness.pucData != nullptr &&
                         movra_crmf::equalInConstantTime(digest, challenge->witness.pucData, digestLength);
        rc = same && witnessed ? 0 : 1;
    }
    tamsec_cleanseData(digest, sizeof(digest));
    // Reached on the digest failure paths too, since every step after the decryption records its
    // result in rc instead of returning.
    freeRandWiped(rand);
    return rc;
}

// The caller owns the returned DER, which carries the random number in the clear.
uint8_t* CMP_encodeRand(CMP_RAND_S* rand, uint32_t* length) {
    if (rand == nullptr || length == nullptr) {
        return nullptr;
    }
    return AllEncode(rand, length, &CMP_RAND_S_item, 0);
}

// used is mandatory because the decoder reports through it how much of the input it consumed.
CMP_RAND_S* CMP_decodeRand(const uint8_t* der, uint32_t length, uint32_t* used) {
    if (der == nullptr || used == nullptr) {
        return nullptr;
    }
    return static_cast<CMP_RAND_S*>(AllDecode(der, length, used, &CMP_RAND_S_item, 0));
}

// The error code is cast into the same int32_t as the number, so callers should make sure rand is
// not null beforehand.
int32_t CMP_getRand(CMP_RAND_S* rand) {
    return rand == nullptr ? static_cast<int32_t>(SEC_ERR_INVALID_ARGUMENT) : rand->rand;
}

// Starts the list of answers. The local has the exact type that the integer item describes, and it
// may go out of scope because the list holds a copy.
SEC_List_S* CMP_createPOPDecryptKeyResp(int32_t value) {
    SEC_AsnInt copy = value;
    return listWithCopy(&copy, &stAsnItemInt);
}

// Answers are added after the one CMP_createPOPDecryptKeyResp put in, so an empty list is an
// argument error.
uint32_t CMP_addRandom(SEC_List_S* answers, int32_t value) {
    if (answers == nullptr || answers->count == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_AsnInt copy = value;
    uint32_t rc = insertCopy(answers, &copy, &stAsnItemInt, SEC_ERR_MEMORY_ALLOCATION_FAILED);
    // An insertion failure is logged on its way out; a failed copy is returned silently.
    return rc == SEC_ERR_LIST_OPERATION_FAILED ? logged(rc, __LINE__) : rc;
}

// An empty list gives null, so for this function null doesn't necessarily mean that copying
// failed.
SEC_List_S* SEC_dupPOPODecKeyRespContent(SEC_List_S* answers) {
    if (answers == nullptr || answers->count == 0) {
        return nullptr;
    }
    return static_cast<SEC_List_S*>(dupWith(answers, &SeqOf_SEC_AsnInt_item));
}

// Written by hand instead of with the free macro below so that the number is cleared before its
// memory is released.
void CMP_freeRand(CMP_RAND_S* rand) { freeRandWiped(rand); }

// ---- Status and errors ---------------------------------------------------------------------------------------

CMP_PKISTATUS_S* CMP_createPKIStatus(uint32_t status, SEC_List_S* text, SEC_AsnBits_S* failInfo) {
    // Status is unsigned, so this one comparison also turns away negative numbers passed by a
    // caller.
    if (status > kMaxStatus) {
        return nullptr;
    }
    // A shell on the stack borrows the caller's pointers and is then deep-copied by item. Several
    // builders below work this way: the shell is never freed as a whole, and the caller keeps its
    // arguments.
    CMP_PKISTATUS_S borrowed{};
    borrowed.status = static_cast<SEC_AsnInt>(status);
    // In CMP 0 and 1 grant the request and 2 rejects it. Text is kept from 2 upwards and failInfo
    // for 2 alone; what doesn't fit is dropped without an error. Status 0 with both arguments
    // gives a bare status, and status 3 keeps the text but loses failInfo.
    if (status > 1) {
        borrowed.statusString = text;
    }
    if (status == 2 && failInfo != nullptr) {
        borrowed.failInfo = *failInfo;
    }
    return static_cast<CMP_PKISTATUS_S*>(dupWith(&borrowed, &CMP_PKISTATUS_S_item));
}

// An error message needs a rejecting status, so one built with any status other than 2 is refused.
// errorCode may be null, and a value above 9 is refused.
CMP_ERRMSG_S* CMP_createErrMsg(CMP_PKISTATUS_S* status, SEC_List_S* details, int32_t* errorCode) {
    if (status == nullptr || status->status != 2 || (errorCode != nullptr && *errorCode > 9)) {
        return nullptr;
    }
    CMP_ERRMSG_S borrowed{status, errorCode, details};
    return static_cast<CMP_ERRMSG_S*>(dupWith(&borrowed, &CMP_ERRMSG_S_item));
}

// These getters return pointers into the message. They stay valid as long as the message does and
// must not be freed separately.
CMP_PKISTATUS_S* CMP_getPKIStatusInfo(CMP_ERRMSG_S* error) { return error == nullptr ? nullptr : error->pKIStatusInfo; }
SEC_AsnInt* CMP_getErrCode(CMP_ERRMSG_S* error) { return error == nullptr ? nullptr : error->errorCode; }
SEC_List_S* CMP_getErrDetails(CMP_ERRMSG_S* error) { return error == nullptr ? nullptr : error->errorDetails; }

// ---- General messages ----------------------------------------------------------------------------------------

CMP_INFOTYPEVAL_S* CMP_createInfoTypeAndValue(uint32_t cid, void* value) {
    // The range test relies on the accepted identifiers being numbered between these two
    // constants.
    if (cid < CID_CAPROTENCCERT || cid > CID_CONFIRMWAITTIME) {
        return nullptr;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr || oid->uiLength == 0) {
        return nullptr;
    }
    CMP_INFOTYPEVAL_S borrowed{};
    borrowed.infoType.uiLength = oid->uiLength;
    // The cast removes const only to fit the field. The OID's bytes are lent for the copy below
    // and must not be freed through borrowed.
    borrowed.infoType.pucData = const_cast<unsigned char*>(oid->pucData);
    SEC_GeneralizedTime_S* time = nullptr;
    if (value != nullptr && cid == CID_CONFIRMWAITTIME) {
        // The caller supplies a calendar date but the record holds a GeneralizedTime, so a
        // temporary is made here and released once the copy exists.
        time = SEC_DateTimeToGenTime(static_cast<SEC_DATETIME_S*>(value));
        if (time == nullptr) {
            return nullptr;
        }
        borrowed.infoValue = time;
    } else {
        borrowed.infoValue = value;
    }
    // Encoding the borrowed record through the infoType map and decoding it again makes the typed copy.
    auto* info = static_cast<CMP_INFOTYPEVAL_S*>(dupWith(&borrowed, &CMP_INFOTYPEVAL_S_item));
    SEC_freeGeneralizedTime(time);
    return info;
}

// Requests and responses share one layout, a list of type and value pairs, so both creators do the
// same work.
SEC_List_S* CMP_createGenMsg(CMP_INFOTYPEVAL_S* info) { return listWithCopy(info, &CMP_INFOTYPEVAL_S_item); }
SEC_List_S* CMP_createGenResp(CMP_INFOTYPEVAL_S* info) { return listWithCopy(info, &CMP_INFOTYPEVAL_S_item); }

// Serves both the request and the response list, and needs one that a creator has already started.
uint32_t CMP_addInfoTypeAndValue(SEC_List_S* list, CMP_INFOTYPEVAL_S* info) {
    return addToNonEmpty(list, info, &CMP_INFOTYPEVAL_S_item);
}

CMP_INFOTYPEVAL_S* CMP_getFirstInfoTypeAndValue(SEC_List_S* list) { return first<CMP_INFOTYPEVAL_S>(list); }
CMP_INFOTYPEVAL_S* CMP_getNextInfoTypeAndValue(SEC_List_S* list) { return next<CMP_INFOTYPEVAL_S>(list); }
SEC_AsnOid_S* CMP_getInfoType(CMP_INFOTYPEVAL_S* info) { return info == nullptr ? nullptr : &info->infoType; }
// The type behind this pointer depends on infoType, so read that first and cast accordingly.
void* CMP_getInfoVal(CMP_INFOTYPEVAL_S* info) { return info == nullptr ? nullptr : info->infoValue; }

// ---- Certificate responses -----------------------------------------------------------------------------------

CMP_CERTRESP_S* CMP_createCertResp(SEC_AsnOcts_S* rspInfo, int32_t certReqId, CMP_PKISTATUS_S* status) {
    // The status is mandatory, while rspInfo is optional and stays empty when null. The key pair
    // is left null here and is filled in by CMP_addKeyPairToResponse once the response is in a
    // message.
    if (status == nullptr) {
        return nullptr;
    }
    CMP_CERTRESP_S borrowed{};
    borrowed.certReqId = certReqId;
    borrowed.status = status;
    if (rspInfo != nullptr) {
        borrowed.rspInfo = *rspInfo;
    }
    return static_cast<CMP_CERTRESP_S*>(dupWith(&borrowed, &CMP_CERTRESP_S_item));
}

}  // extern "C"

namespace {

// The encryptedCert EncryptedValue of cert (see CMP_createKeyPair).
CRMF_ENCRYPTED_VALUE_S* encryptCert(X509_CERT_S* cert, uint32_t intendedAlg, uint32_t symmAlg, SEC_PKEY_S* recipient,
                                    uint32_t keyAlg, uint32_t keyGenAlg, const uint8_t* hint, uint32_t hintLength) {
    // The certificate is encrypted under a fresh symmetric key, and that key is encrypted for the
    // recipient's public key. Both go into one record together with the algorithm identifiers
    // needed to undo the steps.
    uint32_t keyLength = CRYPT_SYM_keyLen(keyGenAlg);
    Secret key(keyLength);
    if (key.data == nullptr) {
        return nullptr;
    }
    uint32_t rc = CRYPT_genKey(keyGenAlg, key.data);
    if (rc != 0) {
        SEC_log(2, __FILE__, __LINE__, "CMP_createKeyPair:CRYPT_random failed and its corresponding return value is %d",
                static_cast<int>(rc));
        return nullptr;
    }
    uint32_t block = CRYPT_SYM_blockSize(symmAlg | kPaddingMode1);
    // Modes that take no IV leave iv empty, so a null iv.data is an error only when withIv is set.
    const bool withIv = movra_crmf::needsIv(symmAlg);
    Secret iv(withIv ? block : 0);
    if (block == 0 || (withIv && iv.data == nullptr)) {
        return nullptr;
    }
    if (withIv) {
        // A new random IV is drawn for every certificate, to go with the new key.
        rc = CRYPT_random(iv.data, block);
        if (rc != 0) {
            SEC_log(2, __FILE__, __LINE__,
                    "CMP_createKeyPair:CRYPT_random failed and its corresponding return value is %d",
                    static_cast<int>(rc));
            return nullptr;
        }
    }
    uint32_t derLength = 0;
    uint8_t* der = X509_encodeCert(cert, &derLength);
    // Same sizing as in CMP_createChallenge: with 16-byte blocks a 1000-byte certificate needs 16
    // * (1000 / 16 + 1) = 1008 bytes. A failed encoding asks for 0 bytes and is caught through ok
    // below.
    Secret encrypted(der == nullptr ? 0 : block * (derLength / block + 1));
    // Sized by the recipient's key, which sets how long the encrypted symmetric key can be.
    Secret wrapped(CRYPT_PKEY_size(recipient));
    CRMF_ENCRYPTED_VALUE_S value{};
    uint32_t encryptedLength = encrypted.size;
    uint32_t wrappedLength = wrapped.size;
    bool ok = encrypted.data != nullptr && wrapped.data != nullptr && hintLength <= kMaxHint;
    if (ok) {
        rc = CRYPT_encrypt(symmAlg | kPaddingMode1, key.data, keyLength, iv.data, iv.size, der, derLength,
                           encrypted.data, &encryptedLength);
        if (rc == 0) {
            // Runs only after the certificate was encrypted, and rc then carries the first error
            // of the two steps into the log.
            rc = CRYPT_pubKeyEncrypt(recipient, key.data, keyLength, 2, wrapped.data, &wrappedLength);
        }
        if (rc != 0) {
            logged(rc, __LINE__);
        }
        ok = rc == 0;
    }
    // Released here on success and failure alike; nothing below reads the encoding again.
    tamsec_free(der);
    CRMF_ENCRYPTED_VALUE_S* made = nullptr;
    if (ok) {
        // The IV travels as symmAlg's parameters so that the recipient can decrypt the first block.
        SEC_AsnOcts_S ivValue = {iv.size, iv.data};
        value.intendedAlg = X509_createAlgId(intendedAlg, nullptr);
        value.symmAlg = X509_createAlgId(symmAlg, withIv ? &ivValue : nullptr);
        value.keyAlg = X509_createAlgId(keyAlg, nullptr);
        // Bit strings count bits, not bytes, so a 256-byte wrapped key is recorded as 2048 bits.
        // The lengths are those reported by the encryption calls, not the buffer sizes.
        value.encSymmKey = {wrappedLength * 8, wrapped.data, 0};
        value.encValue = {encryptedLength * 8, encrypted.data, 0};
        if (hintLength != 0) {
            value.valueHint = {hintLength, const_cast<uint8_t*>(hint)};
        }
        if (value.intendedAlg != nullptr && value.symmAlg != nullptr && value.keyAlg != nullptr) {
            // The deep copy is what leaves the function. The buffers in value belong to the
            // Secrets, which release them on return, and to the caller's hint.
            made = static_cast<CRMF_ENCRYPTED_VALUE_S*>(dupWith(&value, &CRMF_ENCRYPTED_VALUE_S_item));
        }
        // The three identifiers are the only parts of value allocated for it, so they are freed
        // one by one. Freeing value by item would also release the borrowed buffers.
        freeWithItem(value.intendedAlg, &SEC_ALG_IDENTIFIER_S_item);
        freeWithItem(value.symmAlg, &SEC_ALG_IDENTIFIER_S_item);
        freeWithItem(value.keyAlg, &SEC_ALG_IDENTIFIER_S_item);
    }
    return made;
}

}  // namespace

extern "C" {

// Type 0 carries the certificate in the clear and type 1 carries it encrypted for recipient. The
// algorithm and hint arguments matter when the certificate or the private key is encrypted. The
// caller keeps the certificate, keys and hint.
CMP_KEYPAIR_S* CMP_createKeyPair(uint32_t type, X509_CERT_S* cert, uint32_t withPrivKey, SEC_PKEY_S* privKey,
                                 uint32_t intendedAlg, uint32_t symmAlg, SEC_PKEY_S* recipient, uint32_t keyAlg,
                                 uint32_t keyGenAlg, const uint8_t* hint, uint32_t hintLength) {
    if (type > 1 || (hintLength != 0 && hint == nullptr) || cert == nullptr || (type == 1 && recipient == nullptr)) {
        return nullptr;
    }
    CMP_KEYPAIR_S* pair = zeroed<CMP_KEYPAIR_S>();
    CMP_CERTTYPE_S* certType = pair == nullptr ? nullptr : zeroed<CMP_CERTTYPE_S>();
    if (certType == nullptr) {
        tamsec_free(pair);
        return nullptr;
    }
    // Attached before its value is made, so that from here on freeing pair releases everything
    // built so far.
    pair->certOrEncCert = certType;
    certType->choiceId = type;
    certType->value = type == 0 ? static_cast<void*>(SEC_dupCertificate(cert))
                                : static_cast<void*>(encryptCert(cert, intendedAlg, symmAlg, recipient, keyAlg,
                                                                 keyGenAlg, hint, hintLength));
    bool ok = certType->value != nullptr;
    // The private key is left out without an error unless withPrivKey is exactly 1 and both keys
    // are given. Once it is asked for properly, failing to encrypt it fails the whole call.
    if (ok && withPrivKey == 1 && privKey != nullptr && recipient != nullptr) {
        SEC_AsnBits_S* bits =
            CRMF_createEncryptedPrivKey(privKey, intendedAlg, symmAlg, recipient, keyAlg, keyGenAlg, hint, hintLength);
        uint32_t used = 0;
        // The encrypted key arrives as DER inside a bit string, while the pair needs the decoded
        // record. The bit count is rounded up to bytes: 2041 bits and 2048 bits both give 256.
        pair->privateKey = bits == nullptr ? nullptr
                                           : static_cast<CRMF_ENCRYPTED_VALUE_S*>(AllDecode(
                                                 bits->pucData, (bits->uiBitCount + 7) / 8, &used,
                                                 &CRMF_ENCRYPTED_VALUE_S_item, 0));
        SEC_freeAsnBits(bits);
        ok = pair->privateKey != nullptr;
    }
    if (!ok) {
        CMP_freeCertifiedKeyPair(pair);
        return nullptr;
    }
    return pair;
}

uint32_t CMP_addPubInfoToKeyPair(CMP_KEYPAIR_S* pair, CRMF_PUBLICATION_INFO_S* info) {
    if (pair == nullptr || info == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The copy is made before the old value is freed, so a failure leaves the pair with the
    // publication info it had.
    CRMF_PUBLICATION_INFO_S* copy = SEC_dupPKIPublicationInfo(info);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    freeWithItem(pair->publicationInfo, &CRMF_PUBLICATION_INFO_S_item);
    pair->publicationInfo = copy;
    return 0;
}

CMP_CERTRESPMSG_S* CMP_createCertRespMsg(X509_CERT_S* caCert, CMP_CERTRESP_S* resp) {
    if (resp == nullptr) {
        return nullptr;
    }
    CMP_CERTRESPMSG_S* rep = zeroed<CMP_CERTRESPMSG_S>();
    if (rep == nullptr) {
        return nullptr;
    }
    // Each list in the message is made by its first insertion. Without a CA certificate caPubs
    // stays null, which keeps the optional field absent instead of empty.
    bool ok = insertCopyInto(&rep->response, resp, &CMP_CERTRESP_S_item, SEC_ERR_DATA_COPY_FAILED) == 0;
    if (ok && caCert != nullptr) {
        ok = insertCopyInto(&rep->caPubs, caCert, &X509_CERT_S_item, SEC_ERR_DATA_COPY_FAILED) == 0;
    }
    if (!ok) {
        CMP_freeCertRepMsg(rep);
        return nullptr;
    }
    return rep;
}

// Extends caPubs but doesn't start it: the message must have been created with a CA certificate,
// otherwise this is an argument error.
uint32_t CMP_addCert(CMP_CERTRESPMSG_S* rep, X509_CERT_S* cert) {
    if (rep == nullptr || cert == nullptr || rep->caPubs == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopy(rep->caPubs, cert, &X509_CERT_S_item, SEC_ERR_DATA_COPY_FAILED);
}

uint32_t CMP_addCertResp(CMP_CERTRESPMSG_S* rep, CMP_CERTRESP_S* resp) {
    if (rep == nullptr || resp == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopyInto(&rep->response, resp, &CMP_CERTRESP_S_item, SEC_ERR_DATA_COPY_FAILED);
}

// Puts a copy of pair into the first response that has this certReqId and a granting status. Add
// the response to the message before calling this.
uint32_t CMP_addKeyPairToResponse(CMP_KEYPAIR_S* pair, CMP_CERTRESPMSG_S* rep, int32_t certReqId) {
    if (pair == nullptr || rep == nullptr || rep->response == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // -1 is the lowest identifier accepted. A lower one, or a list without a current element,
    // gives 1, while finding no suitable response gives SEC_ERR_INVALID_ARGUMENT.
    if (certReqId < -1 || SEC_LIST_curr(rep->response) == nullptr) {
        return 1;
    }
    // The walk uses the list's own cursor and leaves it on the matching response, so a response
    // added next goes in after that one.
    for (auto* resp = first<CMP_CERTRESP_S>(rep->response); resp != nullptr; resp = next<CMP_CERTRESP_S>(rep->response)) {
        // A response with a status above 1 was not granted and can't carry a certificate. It is
        // skipped, so with two entries for id 5, the first rejected and the second accepted, the
        // second gets the pair.
        if (resp->certReqId != certReqId || resp->status == nullptr || resp->status->status > 1) {
            continue;
        }
        CMP_KEYPAIR_S* copy = SEC_dupCertifiedKeyPair(pair);
        if (copy == nullptr) {
            return SEC_ERR_DATA_COPY_FAILED;
        }
        // The earlier pair is dropped only once the new copy exists; calling twice for one request
        // replaces the pair and doesn't leak it.
        CMP_freeCertifiedKeyPair(resp->certifiedKeyPair);
        resp->certifiedKeyPair = copy;
        return 0;
    }
    return SEC_ERR_INVALID_ARGUMENT;
}

// Returns an X509_CERT_S when choiceId is 0 and a CRMF_ENCRYPTED_VALUE_S when it is 1, so the
// caller must look at choiceId before casting.
void* CMP_getCMPCert(CMP_CERTTYPE_S* certOrEncCert) {
    return certOrEncCert == nullptr || certOrEncCert->choiceId > 1 ? nullptr : certOrEncCert->value;
}
CRMF_ENCRYPTED_VALUE_S* CMP_getPrivateKey(CMP_KEYPAIR_S* pair) { return pair == nullptr ? nullptr : pair->privateKey; }
CRMF_PUBLICATION_INFO_S* CMP_getPubInfo(CMP_KEYPAIR_S* pair) { return pair == nullptr ? nullptr : pair->publicationInfo; }
SEC_ALG_IDENTIFIER_S* CMP_getIntendedAlg(CRMF_ENCRYPTED_VALUE_S* v) { return v == nullptr ? nullptr : v->intendedAlg; }
SEC_ALG_IDENTIFIER_S* CMP_getSymmAlg(CRMF_ENCRYPTED_VALUE_S* v) { return v == nullptr ? nullptr : v->symmAlg; }
// The key, hint and value are embedded in the record, so their getters return an address for any
// non-null record. An absent field shows as empty contents, not as null; the algorithm getters do
// return null for one.
SEC_AsnBits_S* CMP_getEncryptedSymmKey(CRMF_ENCRYPTED_VALUE_S* v) { return v == nullptr ? nullptr : &v->encSymmKey; }
SEC_ALG_IDENTIFIER_S* CMP_getKeyAlgID(CRMF_ENCRYPTED_VALUE_S* v) { return v == nullptr ? nullptr : v->keyAlg; }
SEC_AsnOcts_S* CMP_getValueHint(CRMF_ENCRYPTED_VALUE_S* v) { return v == nullptr ? nullptr : &v->valueHint; }
SEC_AsnBits_S* CMP_getEncryptedValue(CRMF_ENCRYPTED_VALUE_S* v) { return v == nullptr ? nullptr : &v->encValue; }

// Releases a response whose certificate may be shared with other holders. A clear certificate is
// handled here, and an encrypted one goes straight to the free by item at the end.
void CMP_freeCertResponse_ex(CMP_CERTRESP_S* resp) {
    if (resp == nullptr) {
        return;
    }
    CMP_KEYPAIR_S* pair = resp->certifiedKeyPair;
    if (pair != nullptr && pair->certOrEncCert != nullptr && pair->certOrEncCert->choiceId == 0) {
        // A shared certificate only loses a reference.
        X509_freeCert(static_cast<X509_CERT_S*>(pair->certOrEncCert->value));
        // Cleared so that the free by item on the next step doesn't reach the certificate a second
        // time.
        pair->certOrEncCert->value = nullptr;
        freeWithItem(pair->certOrEncCert, &CMP_CERTTYPE_S_item);
        pair->certOrEncCert = nullptr;
        freeWithItem(pair->privateKey, &CRMF_ENCRYPTED_VALUE_S_item);
        freeWithItem(pair->publicationInfo, &CRMF_PUBLICATION_INFO_S_item);
        tamsec_free(pair);
        // The pair has been taken apart by hand, so it is detached before the rest of the response
        // is freed.
        resp->certifiedKeyPair = nullptr;
    }
    CMP_freeCertResponse(resp);
}

// ---- Key recovery --------------------------------------------------------------------------------------------

CMP_KEYRECOVERYRESP_S* CMP_createKeyRecoveryResp(CMP_PKISTATUS_S* status) {
    // Starts with the status alone. The signing certificate, CA certificates and key history are
    // added by the functions below.
    if (status == nullptr) {
        return nullptr;
    }
    CMP_KEYRECOVERYRESP_S borrowed{status, nullptr, nullptr, nullptr};
    return static_cast<CMP_KEYRECOVERYRESP_S*>(dupWith(&borrowed, &CMP_KEYRECOVERYRESP_S_item));
}

uint32_t CMP_addNewCert(CMP_KEYRECOVERYRESP_S* rep, X509_CERT_S* cert) {
    if (rep == nullptr || cert == nullptr || rep->status == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Recovered material goes only with a granting status, 0 or 1. The result 1 marks this
    // refusal, as opposed to an argument error.
    if (rep->status->status > 1) {
        return 1;
    }
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    // There is room for one certificate, so a second call replaces the first, after the new copy
    // has been made.
    X509_freeCert(rep->newSigCert);
    rep->newSigCert = copy;
    return 0;
}

// CA certificates may be added under any status; the status test applies to the new certificate
// and the key history.
uint32_t CMP_addCACert(CMP_KEYRECOVERYRESP_S* rep, X509_CERT_S* cert) {
    if (rep == nullptr || cert == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopyInto(&rep->caCerts, cert, &X509_CERT_S_item, SEC_ERR_DATA_COPY_FAILED);
}

// Pairs build up in a list, so unlike CMP_addNewCert a repeated call adds to the history.
uint32_t CMP_addCertKeyPairToKeyRecoveryResp(CMP_KEYRECOVERYRESP_S* rep, CMP_KEYPAIR_S* pair) {
    if (rep == nullptr || pair == nullptr || rep->status == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (rep->status->status > 1) {
        return 1;
    }
    return insertCopyInto(&rep->keyPairHist, pair, &CMP_KEYPAIR_S_item, SEC_ERR_DATA_COPY_FAILED);
}

X509_CERT_S* CMP_getNewCert(CMP_KEYRECOVERYRESP_S* rep) { return rep == nullptr ? nullptr : rep->newSigCert; }
X509_CERT_S* CMP_getFirstCACert(CMP_KEYRECOVERYRESP_S* rep) {
    return rep == nullptr ? nullptr : first<X509_CERT_S>(rep->caCerts);
}
X509_CERT_S* CMP_getNextCACert(CMP_KEYRECOVERYRESP_S* rep) {
    return rep == nullptr ? nullptr : next<X509_CERT_S>(rep->caCerts);
}
CMP_KEYPAIR_S* CMP_getFirstKeyPairFromKeyRecoveryResp(CMP_KEYRECOVERYRESP_S* rep) {
    return rep == nullptr ? nullptr : first<CMP_KEYPAIR_S>(rep->keyPairHist);
}
CMP_KEYPAIR_S* CMP_getNextKeyPairFromKeyRecoveryResp(CMP_KEYRECOVERYRESP_S* rep) {
    return rep == nullptr ? nullptr : next<CMP_KEYPAIR_S>(rep->keyPairHist);
}

// ---- Revocation ----------------------------------------------------------------------------------------------

SEC_List_S* CMP_createRevocationReq(void) { return SEC_LIST_new(sizeof(CMP_REVDETAILS_S)); }

CMP_REVDETAILS_S* CMP_createRevocationDetail(CRMF_CERT_TEMPLATE_S* certTemplate, SEC_AsnBits_S* reason,
                                             SEC_DATETIME_S* badSinceDate) {
    // Every field listed here must be present, both validity bounds included. A template that
    // identifies the certificate by issuer and serial number alone is refused.
    if (certTemplate == nullptr || certTemplate->version == nullptr || certTemplate->signingAlg == nullptr ||
        certTemplate->issuer == nullptr || certTemplate->validity == nullptr ||
        certTemplate->validity->notBefore == nullptr || certTemplate->validity->notAfter == nullptr ||
        certTemplate->subject == nullptr || certTemplate->publicKey == nullptr) {
        return nullptr;
    }
    CMP_REVDETAILS_S borrowed{};
    borrowed.certDetails = certTemplate;
    if (reason != nullptr) {
        borrowed.revocationReason = *reason;
    }
    // A null date leaves the field empty, while a date that doesn't convert fails the call.
    // borrowed starts zeroed, so setGenTime has no earlier data to free.
    if (badSinceDate != nullptr && !setGenTime(badSinceDate, &borrowed.badSinceDate)) {
        return nullptr;
    }
    auto* details = static_cast<CMP_REVDETAILS_S*>(dupWith(&borrowed, &CMP_REVDETAILS_S_item));
    // The converted date is the only part of borrowed that was allocated here; the template and
    // the reason bits remain the caller's.
    tamsec_free(borrowed.badSinceDate.pucData);
    return details;
}

uint32_t CMP_addExtns(CMP_REVDETAILS_S* details, SEC_List_S* extensions) {
    if (details == nullptr || extensions == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Replaces the whole extension list instead of appending, and copies first so that a failure
    // keeps the old one.
    auto* copy = static_cast<SEC_List_S*>(dupWith(extensions, &SeqOf_SEC_EXTN_S_item));
    if (copy == nullptr) {
        return SEC_ERR_DATA_COPY_FAILED;
    }
    freeWithItem(details->crlEntryDetails, &SeqOf_SEC_EXTN_S_item);
    details->crlEntryDetails = copy;
    return 0;
}

// The request list comes from CMP_createRevocationReq and is empty at first, so no earlier element
// is required.
uint32_t CMP_addRevDetail(CMP_REVDETAILS_S* details, SEC_List_S* request) {
    if (details == nullptr || request == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopy(request, details, &CMP_REVDETAILS_S_item, SEC_ERR_DATA_COPY_FAILED);
}

// Getters here lend parts of the record, except CMP_extractBadTime, which converts the stored time
// into a date.
CRMF_CERT_TEMPLATE_S* CMP_getCertDetail(CMP_REVDETAILS_S* d) { return d == nullptr ? nullptr : d->certDetails; }
SEC_AsnBits_S* CMP_getRevocationReason(CMP_REVDETAILS_S* d) { return d == nullptr ? nullptr : &d->revocationReason; }
SEC_DATETIME_S* CMP_extractBadTime(CMP_REVDETAILS_S* d) { return d == nullptr ? nullptr : dateOf(d->badSinceDate); }
SEC_AsnInt* CMP_getVerFromCertTemplate(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : t->version; }
SEC_BIGINT_S* CMP_getSN(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : &t->serialNumber; }
SEC_ALG_IDENTIFIER_S* CMP_getSignAlg(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : t->signingAlg; }
SEC_NAME_S* CMP_getIssuer(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : t->issuer; }
CRMF_OPT_VALIDITY_S* CMP_getValidity(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : t->validity; }
SEC_NAME_S* CMP_getSubject(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : t->subject; }
SEC_PUBKEY_INFO_S* CMP_getPubKeyInfo(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : t->publicKey; }
SEC_AsnBits_S* CMP_getIssuerID(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : &t->issuerUID; }
SEC_AsnBits_S* CMP_getSubjectID(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : &t->subjectUID; }
SEC_List_S* CMP_getExtnsFromCertDetail(CRMF_CERT_TEMPLATE_S* t) { return t == nullptr ? nullptr : t->extensions; }

CMP_REVOKERESP_S* CMP_createRevocationResp(CMP_PKISTATUS_S* status, CRMF_CERT_ID_S* certId, X509_CRL_S* crl) {
    if (status == nullptr) {
        return nullptr;
    }
    CMP_REVOKERESP_S* rep = zeroed<CMP_REVOKERESP_S>();
    if (rep == nullptr) {
        return nullptr;
    }
    // The status goes in first and is mandatory. The chain stops at the first failure, and the
    // lists made until then are freed with rep.
    bool ok = insertCopyInto(&rep->status, status, &CMP_PKISTATUS_S_item, SEC_ERR_DATA_COPY_FAILED) == 0 &&
              (certId == nullptr || CMP_addCertID(rep, certId) == 0) && (crl == nullptr || CMP_addCRL(rep, crl) == 0);
    if (!ok) {
        CMP_freeRevRepContent(rep);
        return nullptr;
    }
    return rep;
}

// Statuses and certificate identifiers sit in separate lists, so for several revocations add them
// in the same order to keep them matched by position.
uint32_t CMP_addStatusToRevocationResp(CMP_REVOKERESP_S* rep, CMP_PKISTATUS_S* status) {
    if (rep == nullptr || status == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopyInto(&rep->status, status, &CMP_PKISTATUS_S_item, SEC_ERR_DATA_COPY_FAILED);
}

// The issuer name is taken from the caller and only the serial number from the certificate. The
// shell shares the serial's digits with the certificate until SEC_dupCertId copies them.
CRMF_CERT_ID_S* CMP_createCertID(X509_CERT_S* cert, SEC_GEN_NAME_S* issuer) {
    SEC_BIGINT_S* serial = X509_getSN(cert);
    if (serial == nullptr || issuer == nullptr) {
        return nullptr;
    }
    CRMF_CERT_ID_S borrowed{issuer, *serial};
    return SEC_dupCertId(&borrowed);
}

uint32_t CMP_addCertID(CMP_REVOKERESP_S* rep, CRMF_CERT_ID_S* certId) {
    if (rep == nullptr || certId == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopyInto(&rep->revCerts, certId, &CRMF_CERT_ID_S_item, SEC_ERR_MEMORY_ALLOCATION_FAILED);
}

uint32_t CMP_addCRL(CMP_REVOKERESP_S* rep, X509_CRL_S* crl) {
    if (rep == nullptr || crl == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return insertCopyInto(&rep->crls, crl, &X509_CRL_S_item, SEC_ERR_MEMORY_ALLOCATION_FAILED);
}

// The three lists have a cursor each, so walking the statuses doesn't disturb a walk over the
// certificate identifiers or the CRLs.
CMP_PKISTATUS_S* CMP_getFirstStatus(CMP_REVOKERESP_S* r) { return r == nullptr ? nullptr : first<CMP_PKISTATUS_S>(r->status); }
CMP_PKISTATUS_S* CMP_getNextStatus(CMP_REVOKERESP_S* r) { return r == nullptr ? nullptr : next<CMP_PKISTATUS_S>(r->status); }
CRMF_CERT_ID_S* CMP_getFirstCertID(CMP_REVOKERESP_S* r) { return r == nullptr ? nullptr : first<CRMF_CERT_ID_S>(r->revCerts); }
CRMF_CERT_ID_S* CMP_getNextCertID(CMP_REVOKERESP_S* r) { return r == nullptr ? nullptr : next<CRMF_CERT_ID_S>(r->revCerts); }
X509_CRL_S* CMP_getFirstCRL(CMP_REVOKERESP_S* r) { return r == nullptr ? nullptr : first<X509_CRL_S>(r->crls); }
X509_CRL_S* CMP_getNextCRL(CMP_REVOKERESP_S* r) { return r == nullptr ? nullptr : next<X509_CRL_S>(r->crls); }

// ---- Announcements -------------------------------------------------------------------------------------------

CMP_CAKEYUPDATEANN_S* CMP_createCAKeyUpdateAnn(X509_CERT_S* oldWithNew, X509_CERT_S* newWithOld,
                                               X509_CERT_S* newWithNew) {
    // All three certificates are mandatory; a partial announcement is not built.
    if (oldWithNew == nullptr || newWithOld == nullptr || newWithNew == nullptr) {
        return nullptr;
    }
    CMP_CAKEYUPDATEANN_S borrowed{oldWithNew, newWithOld, newWithNew};
    return SEC_dupCAKeyUpdAnnContent(&borrowed);
}

X509_CERT_S* CMP_getOldWithNewCert(CMP_CAKEYUPDATEANN_S* a) { return a == nullptr ? nullptr : a->oldWithNew; }
X509_CERT_S* CMP_getNewWithOldCert(CMP_CAKEYUPDATEANN_S* a) { return a == nullptr ? nullptr : a->newWithOld; }
X509_CERT_S* CMP_getNewWithNewCert(CMP_CAKEYUPDATEANN_S* a) { return a == nullptr ? nullptr : a->newWithNew; }

CMP_REVOKEANN_S* CMP_createRevocationAnnounce(uint32_t status, CRMF_CERT_ID_S* certId, SEC_DATETIME_S* willBeRevokedAt,
                                              SEC_DATETIME_S* badSinceDate, SEC_List_S* extensions) {
    // Both dates are required here, unlike in CMP_createRevocationDetail, where the date is
    // optional. extensions may be null.
    if (status > kMaxStatus || certId == nullptr || willBeRevokedAt == nullptr || badSinceDate == nullptr) {
        return nullptr;
    }
    CMP_REVOKEANN_S borrowed{};
    borrowed.status = static_cast<SEC_AsnInt>(status);
    borrowed.certId = certId;
    borrowed.crlDetails = extensions;
    CMP_REVOKEANN_S* ann = nullptr;
    if (setGenTime(willBeRevokedAt, &borrowed.willBeRevokedAt) && setGenTime(badSinceDate, &borrowed.badSinceDate)) {
        ann = SEC_dupRevAnnContent(&borrowed);
    }
    // Reached on every path after the conversions began. If the second date fails, the first has
    // already been allocated, and a date that was not converted is still null.
    tamsec_free(borrowed.willBeRevokedAt.pucData);
    tamsec_free(borrowed.badSinceDate.pucData);
    return ann;
}

// The error code shares the return value with the status; statuses made by
// CMP_createRevocationAnnounce are 0 to 6.
uint32_t CMP_getStatus(CMP_REVOKEANN_S* a) {
    return a == nullptr ? SEC_ERR_INVALID_ARGUMENT : static_cast<uint32_t>(a->status);
}
CRMF_CERT_ID_S* CMP_getCertID(CMP_REVOKEANN_S* a) { return a == nullptr ? nullptr : a->certId; }
SEC_DATETIME_S* CMP_extractRevocationTime(CMP_REVOKEANN_S* a) { return a == nullptr ? nullptr : dateOf(a->willBeRevokedAt); }
SEC_DATETIME_S* CMP_extractBadDate(CMP_REVOKEANN_S* a) { return a == nullptr ? nullptr : dateOf(a->badSinceDate); }
SEC_List_S* CMP_getExtnsFromRevocationAnnounce(CMP_REVOKEANN_S* a) { return a == nullptr ? nullptr : a->crlDetails; }

// Announced CRLs are copied in. CMP_addCertList then needs the list started here, because it
// refuses an empty one.
SEC_List_S* CMP_createCRLAnnounce(X509_CRL_S* crl) { return listWithCopy(crl, &X509_CRL_S_item); }
uint32_t CMP_addCertList(SEC_List_S* crls, X509_CRL_S* crl) { return addToNonEmpty(crls, crl, &X509_CRL_S_item); }
X509_CRL_S* CMP_getFirstCertList(SEC_List_S* crls) { return first<X509_CRL_S>(crls); }
X509_CRL_S* CMP_getNextCertList(SEC_List_S* crls) { return next<X509_CRL_S>(crls); }

// ---- Confirmation and polling --------------------------------------------------------------------------------

CMPV2_CERT_CONF_S* CMPv2_createConfContent(X509_CERT_S* cert, int32_t certReqId, CMP_PKISTATUS_S* status) {
    // The hash isn't chosen by the caller: it is derived from the certificate's own signature
    // algorithm, so sha256WithRSAEncryption leads to SHA-256. A signature algorithm with no known
    // hash gives null.
    SEC_ALG_IDENTIFIER_S* algorithm = X509_getSignAlgId(cert);
    if (algorithm == nullptr) {
        return nullptr;
    }
    int32_t cid = X509_getCIDFromAlgId(algorithm);
    uint32_t hash = cid <= 0 ? 0 : CRYPT_getHashFromSignId(static_cast<uint32_t>(cid));
    if (hash == 0) {
        return nullptr;
    }
    uint32_t length = 0;
    uint8_t* digest = X509_genCertFingerPrint(cert, hash, &length);
    CMPV2_CERT_CONF_S* conf = digest == nullptr ? nullptr : zeroed<CMPV2_CERT_CONF_S>();
    if (conf == nullptr) {
        tamsec_free(digest);
        return nullptr;
    }
    // The record takes over the digest buffer without copying it, which is why the digest is freed
    // above only when no record could be made.
    conf->certHash = {length, digest};
    conf->certReqId = certReqId;
    // The status is adopted, not copied. After success it belongs to the record and the caller
    // must not free it; after a null result the caller still owns it.
    conf->statusInfo = status;
    return conf;
}

// The list takes over certStatus itself. If null comes back, the caller still has to free it.
SEC_List_S* CMPV2_createConfMsg(CMPV2_CERT_CONF_S* certStatus) {
    return listAdopting(certStatus, sizeof(CMPV2_CERT_CONF_S));
}

uint32_t CMPV2_addToConfMsg(SEC_List_S* conf, CMPV2_CERT_CONF_S* certStatus) { return addAdopting(conf, certStatus); }

// Finds the confirmation for certReqId and takes it out of the list. The caller owns the result
// from then on, and asking again for the same id finds nothing unless the list held a duplicate.
CMPV2_CERT_CONF_S* CMPV2_getCertConf(SEC_List_S* conf, int32_t certReqId) {
    if (conf == nullptr || conf->curr == nullptr) {
        return nullptr;
    }
    SEC_ListNode_S* start = conf->curr;
    SEC_ListNode_S* found = nullptr;
    // The search runs from the cursor to the tail and then from the element before the cursor back
    // to the head, so each element is visited at most once. With ids 1, 2, 3, 4 and the cursor on
    // 3 the order is 3, 4, 2, 1.
    for (SEC_ListNode_S* node = start; node != nullptr && found == nullptr; node = node->next) {
        if (static_cast<CMPV2_CERT_CONF_S*>(node->data)->certReqId == certReqId) {
            found = node;
        }
    }
    for (SEC_ListNode_S* node = start->prev; node != nullptr && found == nullptr; node = node->prev) {
        if (static_cast<CMPV2_CERT_CONF_S*>(node->data)->certReqId == certReqId) {
            found = node;
        }
    }
    if (found == nullptr) {
        return nullptr;
    }
    // Detaching works on the current element, so the cursor has to be on the match first. The data
    // pointer is read before the node leaves the list.
    conf->curr = found;
    auto* certStatus = static_cast<CMPV2_CERT_CONF_S*>(found->data);
    SEC_LIST_detachCurrent(conf);
    return certStatus;
}

SEC_List_S* CMPV2_createPollReqMsg(int32_t certReqId) {
    CMPV2_POLL_REQ_S* entry = zeroed<CMPV2_POLL_REQ_S>();
    if (entry == nullptr) {
        return nullptr;
    }
    entry->certReqId = certReqId;
    SEC_List_S* poll = listAdopting(entry, sizeof(CMPV2_POLL_REQ_S));
    if (poll == nullptr) {
        // listAdopting leaves the element to its caller on failure, so it has to be released here.
        tamsec_free(entry);
    }
    return poll;
}

uint32_t CMPV2_addToPollReqMsg(SEC_List_S* poll, int32_t certReqId) {
    if (poll == nullptr) {
        return kListFailed;
    }
    CMPV2_POLL_REQ_S* entry = zeroed<CMPV2_POLL_REQ_S>();
    if (entry == nullptr) {
        return kListFailed;
    }
    entry->certReqId = certReqId;
    // Same rule as for creation: a failed addition leaves entry with this function, which frees
    // it.
    if (addAdopting(poll, entry) != 0) {
        tamsec_free(entry);
        return kListFailed;
    }
    return 0;
}

CMPV2_POLL_REP_S* CMPV2_createPollRep(int32_t certReqId, int32_t checkAfter, SEC_List_S* reason) {
    // The waiting time must be positive; 0 and negative values are refused.
    if (checkAfter <= 0) {
        return nullptr;
    }
    CMPV2_POLL_REP_S* entry = zeroed<CMPV2_POLL_REP_S>();
    if (entry != nullptr) {
        entry->certReqId = certReqId;
        entry->checkAfter = checkAfter;
        // The reason list is adopted as given, so it goes away with the entry. When null is
        // returned it still belongs to the caller.
        entry->reason = reason;
    }
    return entry;
}

// Both poll reply functions take over entry itself; on failure it stays with the caller.
SEC_List_S* CMPV2_createPollRepMsg(CMPV2_POLL_REP_S* entry) { return listAdopting(entry, sizeof(CMPV2_POLL_REP_S)); }
uint32_t CMPV2_addToPollRepMsg(SEC_List_S* poll, CMPV2_POLL_REP_S* entry) { return addAdopting(poll, entry); }

// ---- Copies and frees ----------------------------------------------------------------------------------------

#define MOVRA_CMP_DUP(name, type, item) \
    type* name(type* value) { return static_cast<type*>(dupWith(value, &(item))); }
// The item drives the release, so it must describe exactly the named type: the value passes
// through a void pointer and the compiler can't catch a mismatch. A SeqOf item covers a list
// together with its elements, adopted ones included.
#define MOVRA_CMP_FREE(name, type, item) \
    void name(type* value) { freeWithItem(value, &(item)); }

// These expand inside the extern "C" block, so the functions get C linkage. Earlier functions
// already call several of them, so their names and signatures must stay in step with the
// declarations in the headers.
MOVRA_CMP_FREE(CMP_freeChallenge, CMP_CHALLENGE_S, CMP_CHALLENGE_S_item)
MOVRA_CMP_DUP(SEC_dupChallenge, CMP_CHALLENGE_S, CMP_CHALLENGE_S_item)
MOVRA_CMP_FREE(CMP_freePOPODecKeyChallCnt, SEC_List_S, SeqOf_CMP_CHALLENGE_S_item)
MOVRA_CMP_DUP(SEC_dupPOPODecKeyChallContent, SEC_List_S, SeqOf_CMP_CHALLENGE_S_item)
MOVRA_CMP_FREE(CMP_freePOPODecKeyRespCnt, SEC_List_S, SeqOf_SEC_AsnInt_item)
MOVRA_CMP_DUP(SEC_dupRand, CMP_RAND_S, CMP_RAND_S_item)
MOVRA_CMP_FREE(CMP_freePKIStatusInfo, CMP_PKISTATUS_S, CMP_PKISTATUS_S_item)
MOVRA_CMP_DUP(SEC_dupPKIStatusInfo, CMP_PKISTATUS_S, CMP_PKISTATUS_S_item)
MOVRA_CMP_FREE(CMP_freeErrMsgCnt, CMP_ERRMSG_S, CMP_ERRMSG_S_item)
MOVRA_CMP_DUP(SEC_dupErrorMsgContent, CMP_ERRMSG_S, CMP_ERRMSG_S_item)
MOVRA_CMP_FREE(CMP_freeGenMsgCnt, SEC_List_S, SeqOf_CMP_INFOTYPEVAL_S_item)
MOVRA_CMP_FREE(CMP_freeGenRepCnt, SEC_List_S, SeqOf_CMP_INFOTYPEVAL_S_item)
MOVRA_CMP_DUP(SEC_dupGenMsgContent, SEC_List_S, SeqOf_CMP_INFOTYPEVAL_S_item)
MOVRA_CMP_DUP(SEC_dupGenRepContent, SEC_List_S, SeqOf_CMP_INFOTYPEVAL_S_item)
MOVRA_CMP_DUP(SEC_dupSignKeyPairTypes, SEC_List_S, SeqOf_SEC_ALG_IDENTIFIER_S_item)
MOVRA_CMP_DUP(SEC_dupEncKeyPairTypes, SEC_List_S, SeqOf_SEC_ALG_IDENTIFIER_S_item)
MOVRA_CMP_FREE(CMP_freeCertRepMsg, CMP_CERTRESPMSG_S, CMP_CERTRESPMSG_S_item)
MOVRA_CMP_FREE(CMP_freeCertResponse, CMP_CERTRESP_S, CMP_CERTRESP_S_item)
MOVRA_CMP_FREE(CMP_freeCertifiedKeyPair, CMP_KEYPAIR_S, CMP_KEYPAIR_S_item)
MOVRA_CMP_DUP(SEC_dupCertifiedKeyPair, CMP_KEYPAIR_S, CMP_KEYPAIR_S_item)
MOVRA_CMP_DUP(SEC_dupCertRepMessage, CMP_CERTRESPMSG_S, CMP_CERTRESPMSG_S_item)
MOVRA_CMP_DUP(SEC_dupCertRepMessageSeqOf, SEC_List_S, SeqOf_X509_CERT_S_item)
MOVRA_CMP_DUP(SEC_dupCertRepMessageSeqOf1, SEC_List_S, SeqOf_CMP_CERTRESP_S_item)
MOVRA_CMP_DUP(SEC_dupCertResponse, CMP_CERTRESP_S, CMP_CERTRESP_S_item)
MOVRA_CMP_DUP(SEC_dupCertOrEncCert, CMP_CERTTYPE_S, CMP_CERTTYPE_S_item)
MOVRA_CMP_FREE(CMP_freeKeyRecRepContent, CMP_KEYRECOVERYRESP_S, CMP_KEYRECOVERYRESP_S_item)
MOVRA_CMP_DUP(SEC_dupKeyRecRepContent, CMP_KEYRECOVERYRESP_S, CMP_KEYRECOVERYRESP_S_item)
MOVRA_CMP_DUP(SEC_dupKeyRecRepContentSeqOf, SEC_List_S, SeqOf_X509_CERT_S_item)
MOVRA_CMP_DUP(SEC_dupKeyRecRepContentSeqOf1, SEC_List_S, SeqOf_CMP_KEYPAIR_S_item)
MOVRA_CMP_FREE(CMP_freeRevDetails, CMP_REVDETAILS_S, CMP_REVDETAILS_S_item)
MOVRA_CMP_DUP(SEC_dupRevDetails, CMP_REVDETAILS_S, CMP_REVDETAILS_S_item)
MOVRA_CMP_FREE(CMP_freeRevReqContent, SEC_List_S, SeqOf_CMP_REVDETAILS_S_item)
MOVRA_CMP_DUP(SEC_dupRevReqContent, SEC_List_S, SeqOf_CMP_REVDETAILS_S_item)
MOVRA_CMP_FREE(CMP_freeCertTemplate, SEC_List_S, SeqOf_CRMF_CERT_TEMPLATE_S_item)
MOVRA_CMP_FREE(CMP_freeRevRepContent, CMP_REVOKERESP_S, CMP_REVOKERESP_S_item)
MOVRA_CMP_DUP(SEC_dupRevRepContent, CMP_REVOKERESP_S, CMP_REVOKERESP_S_item)
MOVRA_CMP_DUP(SEC_dupRevRepContentSeqOf, SEC_List_S, SeqOf_CMP_PKISTATUS_S_item)
MOVRA_CMP_DUP(SEC_dupRevRepContentSeqOf1, SEC_List_S, SeqOf_CRMF_CERT_ID_S_item)
MOVRA_CMP_DUP(SEC_dupRevRepContentSeqOf2, SEC_List_S, SeqOf_X509_CRL_S_item)
MOVRA_CMP_FREE(CMP_freeCAKeyUpdAnnCnt, CMP_CAKEYUPDATEANN_S, CMP_CAKEYUPDATEANN_S_item)
MOVRA_CMP_DUP(SEC_dupCAKeyUpdAnnContent, CMP_CAKEYUPDATEANN_S, CMP_CAKEYUPDATEANN_S_item)
MOVRA_CMP_FREE(CMP_freeRevAnnCnt, CMP_REVOKEANN_S, CMP_REVOKEANN_S_item)
MOVRA_CMP_DUP(SEC_dupRevAnnContent, CMP_REVOKEANN_S, CMP_REVOKEANN_S_item)
MOVRA_CMP_FREE(CMP_freeCRLAnnContent, SEC_List_S, SeqOf_X509_CRL_S_item)
MOVRA_CMP_DUP(SEC_dupCRLAnnContent, SEC_List_S, SeqOf_X509_CRL_S_item)
MOVRA_CMP_FREE(CMPV2_freeCertConfMsg, SEC_List_S, SeqOf_CMP_CERT_CONF_MSG_S_item)
MOVRA_CMP_FREE(CMPV2_freeCertConf, CMPV2_CERT_CONF_S, CMPV2_CERT_CONF_S_item)
MOVRA_CMP_FREE(CMPV2_freePollReqMsg, SEC_List_S, SeqOf_CMPV2_POLL_REQ_MSG_S_item)
MOVRA_CMP_FREE(CMPV2_freePollRepMsg, SEC_List_S, SeqOf_CMPV2_POLL_REP_MSG_S_item)
MOVRA_CMP_FREE(CMPV2_freePollRep, CMPV2_POLL_REP_S, CMPV2_POLL_REP_S_item)
MOVRA_CMP_DUP(SEC_dupCertConfMessage, SEC_List_S, SeqOf_CMP_CERT_CONF_MSG_S_item)
MOVRA_CMP_DUP(SEC_dupPollReqMessage, SEC_List_S, SeqOf_CMPV2_POLL_REQ_MSG_S_item)
MOVRA_CMP_DUP(SEC_dupPollRepMessage, SEC_List_S, SeqOf_CMPV2_POLL_REP_MSG_S_item)

}  // extern "C"
