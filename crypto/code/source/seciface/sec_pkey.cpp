// The public-key object SEC_PKEY_S: release, queries, copies, comparisons and the key-pair check; the key blob
// holder and the number encoding of key blobs.
#include <cstring>

#include "sec_ec.h"
#include "sec_error.h"
#include "sec_pkey.h"
#include "sec_rand.h"
#include "seciface/pkey_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;

namespace {

#define LOG_ERR(...) TAMSEC_PK_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// The memory is zeroed but no constructor runs, so T has to be a plain record. Callers build on
// the zeroes: a pointer they have not set yet reads as null, which lets the release helpers run on
// a half-built record.
template <typename T>
T* allocZero(size_t count = 1) {
    void* mem = nullptr;
    // Both signs of failure are tested, a non-zero status and a null pointer, so callers have a
    // single null check to make.
    if (tamsec_malloc(&mem, sizeof(T) * count) != 0 || mem == nullptr) {
        return nullptr;
    }
    std::memset(mem, 0, sizeof(T) * count);
    return static_cast<T*>(mem);
}

// Wipes before freeing, since these blocks can hold private numbers. count must equal the count
// given to allocZero: a larger one would write past the block, a smaller one would leave key
// material in freed memory. Null is accepted.
template <typename T>
void wipeFree(T* p, size_t count = 1) {
    if (p != nullptr) {
        tamsec_cleanseData(p, sizeof(T) * count);
        tamsec_free(p);
    }
}

// These five kinds fall into three record layouts, told apart by CID_RSA, isDsaDh and isEc. A new
// kind needs a place in that split too, or freeRecord would release nothing for it.
bool isKnownKind(uint32_t id) {
    return id == CID_RSA || id == CID_DSA || id == CID_ECKEY || id == CID_DH || id == CID_ECDH;
}
// Both kinds use SEC_DSA_KEY_S with a DSA_PARA_S block, so one branch serves them in release, copy
// and comparison.
bool isDsaDh(uint32_t id) {
    return id == CID_DSA || id == CID_DH;
}
bool isEc(uint32_t id) {
    return id == CID_ECKEY || id == CID_ECDH;
}

// A public record holds two numbers, the other types hold SEC_RSA_COUNT. The array carries no
// length of its own, so ulKeyType must agree with the size it was allocated with: release and copy
// both take their counts from here.
uint32_t rsaCount(const SEC_RSA_KEY_S* r) {
    return r->ulKeyType == SEC_PKEY_PUBLIC ? 2 : SEC_RSA_COUNT;
}

// The cofactor block belongs to the parameters and has to go first, because wiping para clears the
// pointer to it.
void freeEcPara(EC_PARA_S* para) {
    if (para != nullptr) {
        wipeFree(para->pCofactor);
        wipeFree(para);
    }
}

// The layout is picked by id alone, so id must be the one the record was built under. Nested
// blocks are released before the record that points to them.
void freeRecord(uint32_t id, void* key) {
    if (id == CID_RSA) {
        auto* r = static_cast<SEC_RSA_KEY_S*>(key);
        // rsaCount reads ulKeyType from the record, so the numbers must be released while the
        // record is still intact.
        wipeFree(r->pNumbers, rsaCount(r));
        wipeFree(r);
    } else if (isDsaDh(id)) {
        auto* r = static_cast<SEC_DSA_KEY_S*>(key);
        if (r->pPara != nullptr) {
            // pPara is an untyped pointer; the cast gives wipeFree the number of bytes to clear.
            wipeFree(static_cast<DSA_PARA_S*>(r->pPara));
        }
        wipeFree(r);
    } else if (isEc(id)) {
        auto* r = static_cast<SEC_EC_KEY_S*>(key);
        freeEcPara(r->pPara);
        wipeFree(r->pPubKey);
        wipeFree(r->pPrivKey);
        wipeFree(r);
    }
}

// A copy of the parameters with their own cofactor; null when memory is short.
EC_PARA_S* dupEcPara(const EC_PARA_S* src) {
    EC_PARA_S* p = allocZero<EC_PARA_S>();
    if (p == nullptr) {
        return nullptr;
    }
    *p = *src;
    // The assignment above has just brought over the source's cofactor pointer. It is cleared at
    // once so that two parameter blocks do not own one cofactor; the copy gets its own below.
    p->pCofactor = nullptr;
    if (src->pCofactor != nullptr) {
        p->pCofactor = allocZero<SEC_BIGINT_S>();
        if (p->pCofactor == nullptr) {
            wipeFree(p);
            return nullptr;
        }
        *p->pCofactor = *src->pCofactor;
    }
    return p;
}

// Returns 0 for equal and 1 for different. Two missing points count as equal, one missing point as
// a difference, so crypt_cmpECPoint is reached with two real points.
int cmpPoint(const SEC_EC_POINT_S* a, const SEC_EC_POINT_S* b) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : 1;
    }
    return crypt_cmpECPoint(a, b) == 0 ? 0 : 1;
}

// Field type 1 is measured in whole bytes of its p: 32 bytes give 256, 66 bytes give 528. Field
// type 2 gives ulM as it stands, for example 163. Other types give 0, which CRYPT_PKEY_bits logs
// as an invalid key.
uint32_t ecFieldBits(const EC_PARA_S* p) {
    if (p->ulFieldType == 1) {
        return 8 * p->field.p.uiLength;
    }
    return p->ulFieldType == 2 ? p->field.f2m.ulM : 0;
}

// The checks shared by the three copies.
uint32_t pkeyCheck(const SEC_PKEY_S* src, const SEC_PKEY_S* dest) {
    if (src == nullptr || dest == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (src->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (!isKnownKind(src->ulAlgId)) {
        LOG_ERR("tamsecPkeyCheck : Algorithm not Supported");
        return kErrInvalidKey;
    }
    // The key type is read through a plain uint32_t pointer, so ulKeyType has to stay the first
    // member of the RSA, DSA and EC records. CRYPT_PKEY_privORpub and CRYPT_PKEY_cmp depend on the
    // same layout.
    const uint32_t type = *static_cast<const uint32_t*>(src->pKey);
    // The type is a set of two bits: 1 marks the public half, 2 the private half, and 3 a record
    // with both.
    if (type < 1 || type > 3) {
        return kErrInvalidKey;
    }
    // The RSA copies read straight from pNumbers, so a missing array is stopped here. Missing EC
    // halves are left to the callers, which differ in how they treat them.
    if (src->ulAlgId == CID_RSA && static_cast<const SEC_RSA_KEY_S*>(src->pKey)->pNumbers == nullptr) {
        return kErrInvalidKey;
    }
    return 0;
}

// Builds a record with a number array of its own. type and count must pair up as in rsaCount, 2
// for SEC_PKEY_PUBLIC and SEC_RSA_COUNT otherwise, because the release works the count out again
// from the type. nums must hold at least count entries. Null means that memory ran out; what names
// the caller in the log.
SEC_RSA_KEY_S* newRsaRecord(uint32_t type, uint32_t bits, const SEC_BIGINT_S* nums, uint32_t count,
                            const char* what) {
    SEC_RSA_KEY_S* r = allocZero<SEC_RSA_KEY_S>();
    SEC_BIGINT_S* n = allocZero<SEC_BIGINT_S>(count);
    // Both blocks are requested before this test, so one failure path serves either or both
    // missing: wipeFree skips a null pointer.
    if (r == nullptr || n == nullptr) {
        LOG_ERR("%s : Memory Allocation failed", what);
        wipeFree(r);
        wipeFree(n, count);
        return nullptr;
    }
    std::memcpy(n, nums, count * sizeof(SEC_BIGINT_S));
    r->ulKeyType = type;
    r->ulBits = bits;
    r->pNumbers = n;
    return r;
}

// point and scalar are optional, and a null one leaves the matching pointer null. pPara also stays
// null, until CRYPT_PKEY_copyParam or CRYPT_PKEY_setAlgParams fills it.
SEC_EC_KEY_S* newEcRecord(uint32_t type, const SEC_EC_POINT_S* point, const SEC_BIGINT_S* scalar,
                          const char* what) {
    SEC_EC_KEY_S* r = allocZero<SEC_EC_KEY_S>();
    if (r == nullptr) {
        LOG_ERR("%s : Memory Allocation failed", what);
        return nullptr;
    }
    r->ulKeyType = type;
    if (point != nullptr) {
        r->pPubKey = allocZero<SEC_EC_POINT_S>();
        if (r->pPubKey == nullptr) {
            LOG_ERR("%s : Memory Allocation failed", what);
            wipeFree(r);
            return nullptr;
        }
        *r->pPubKey = *point;
    }
    if (scalar != nullptr) {
        r->pPrivKey = allocZero<SEC_BIGINT_S>();
        if (r->pPrivKey == nullptr) {
            LOG_ERR("%s : Memory Allocation failed", what);
            // pPubKey is null here when no point was asked for; wipeFree accepts that.
            wipeFree(r->pPubKey);
            wipeFree(r);
            return nullptr;
        }
        *r->pPrivKey = *scalar;
    }
    return r;
}

}  // namespace

// ---- Life cycle and queries --------------------------------------------------------------------------------

SEC_PKEY_S* CRYPT_PKEY_new(void) {
    // The new object has id 0 and no record. The destructor lets id 0 through, so a key that was
    // never filled can still be freed.
    SEC_PKEY_S* key = allocZero<SEC_PKEY_S>();
    if (key == nullptr) {
        LOG_ERR("CRYPT_PKEY_new : Memory Allocation failed");
        return nullptr;
    }
    // The creator holds the first reference. With a count of 0 the destructor would return at once
    // and the object would stay allocated.
    key->ulRefCount = 1;
    return key;
}

// Drops one reference and releases on the last one. With a count of 3 the first two calls just
// lower it to 2 and 1, and the third frees the record. releaseObject 0 empties the object but
// keeps its memory, which CRYPT_PKEY_copy needs to refill it in place. Null and a count of 0 are
// ignored.
void CRYPT_PKEY_keyDestructor(SEC_PKEY_S* key, uint32_t releaseObject) {
    if (key == nullptr || key->ulRefCount == 0) {
        return;
    }
    const uint32_t before = key->ulRefCount--;
    if (before > 1) {
        return;
    }
    // An unknown id gives no layout to release the record by, so the call is undone: the count
    // returns to its former value and the record stays attached.
    if (key->ulAlgId != 0 && !isKnownKind(key->ulAlgId)) {
        key->ulRefCount = before;
        LOG_ERR("CRYPT_PKEY_free : Invalid key");
        return;
    }
    if (key->pKey != nullptr) {
        freeRecord(key->ulAlgId, key->pKey);
    }
    // Cleared so that an object kept by releaseObject 0 holds no dangling pointer and can take a
    // new record.
    key->pKey = nullptr;
    key->ulAlgId = 0;
    if (releaseObject != 0) {
        tamsec_free(key);
    }
}

void CRYPT_PKEY_free(SEC_PKEY_S* key) {
    CRYPT_PKEY_keyDestructor(key, 1);
}

// The id and the error share the return value: null gives SEC_ERR_INVALID_ARGUMENT, an empty key
// gives 0.
uint32_t CRYPT_PKEY_type(const SEC_PKEY_S* key) {
    return key == nullptr ? SEC_ERR_INVALID_ARGUMENT : key->ulAlgId;
}

// Failure is reported as 0. For DSA, DH and EC the size comes from the parameters, so a key just
// made by CRYPT_PKEY_copy gives 0 until its parameters are set.
uint32_t CRYPT_PKEY_bits(const SEC_PKEY_S* key) {
    if (key == nullptr || key->pKey == nullptr) {
        LOG_ERR("CRYPT_PKEY_bits : Null Key");
        return 0;
    }
    switch (key->ulAlgId) {
        case CID_RSA:
            return static_cast<const SEC_RSA_KEY_S*>(key->pKey)->ulBits;
        case CID_DSA:
        case CID_DH: {
            const auto* para = static_cast<const DSA_PARA_S*>(static_cast<const SEC_DSA_KEY_S*>(key->pKey)->pPara);
            if (para == nullptr) {
                // A DH key without parameters gets its 0 quietly, while the same state in a DSA
                // key is logged.
                if (key->ulAlgId == CID_DSA) {
                    LOG_ERR("CRYPT_PKEY_bits : Invalid Key");
                }
                return 0;
            }
            return 8 * para->p.uiLength;  // p is the first number of both parameter records
        }
        case CID_ECKEY:
        case CID_ECDH: {
            const EC_PARA_S* para = static_cast<const SEC_EC_KEY_S*>(key->pKey)->pPara;
            const uint32_t bits = para != nullptr ? ecFieldBits(para) : 0;
            if (bits == 0) {
                LOG_ERR("CRYPT_PKEY_bits : Invalid Key");
            }
            return bits;
        }
        default:
            LOG_ERR("CRYPT_PKEY_bits :: Algorithm not Supported");
            return 0;
    }
}

// Rounds the bits up to whole bytes: 1024 gives 128, and 163 gives (163 + 7) / 8 = 21. A failed
// bit count stays 0, as (0 + 7) / 8 is 0.
uint32_t CRYPT_PKEY_size(const SEC_PKEY_S* key) {
    return (CRYPT_PKEY_bits(key) + 7) / 8;
}

// Tells how much room a signature needs, with 0 for failure. RSA uses the stored bit count, while
// DSA and EC need their parameters. DH has no case of its own and ends in the default branch.
uint32_t CRYPT_PKEY_sign_size(const SEC_PKEY_S* key) {
    if (key == nullptr || key->pKey == nullptr) {
        LOG_ERR("CRYPT_PKEY_sign_size : Null Key");
        return 0;
    }
    switch (key->ulAlgId) {
        case CID_RSA:
            return (static_cast<const SEC_RSA_KEY_S*>(key->pKey)->ulBits + 7) / 8;
        case CID_DSA: {
            const auto* para = static_cast<const DSA_PARA_S*>(static_cast<const SEC_DSA_KEY_S*>(key->pKey)->pPara);
            if (para == nullptr) {
                LOG_ERR("CRYPT_PKEY_sign_size : Invalid Key");
                return 0;
            }
            // Room for two DER integers in a sequence. A 20-byte q gives 2 * 20 + 8 = 48: for each
            // number 2 header bytes, a possible leading zero and 20 bytes, which makes 46, plus 2
            // header bytes for the sequence.
            return 2 * (para->q.uiLength % 128) + 8;
        }
        case CID_ECKEY:
        case CID_ECDH: {
            const EC_PARA_S* para = static_cast<const SEC_EC_KEY_S*>(key->pKey)->pPara;
            if (para == nullptr || (para->ulFieldType != 1 && para->ulFieldType != 2)) {
                LOG_ERR("CRYPT_PKEY_sign_size : Invalid Key");
                return 0;
            }
            // Field type 2 states its size in bits and is rounded up: 163 gives 21 bytes and so a
            // result of 2 * 21 + 8 = 50.
            const uint32_t l = para->ulFieldType == 1 ? para->field.p.uiLength : (para->field.f2m.ulM + 7) / 8;
            return 2 * (l % 128) + 8;
        }
        default:
            LOG_ERR("CRYPT_PKEY_sign_size : Algorithm not Supported");
            return 0;
    }
}

uint32_t CRYPT_PKEY_privORpub(const SEC_PKEY_S* key) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (!isKnownKind(key->ulAlgId)) {
        LOG_ERR("CRYPT_PKEY_privORpub :: Algorithm not Supported");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // Key type and error codes share the return value: a well-formed record gives 1 to 3.
    return *static_cast<const uint32_t*>(key->pKey);
}

// ---- Copies ------------------------------------------------------------------------------------------------

uint32_t CRYPT_PKEY_copy(const SEC_PKEY_S* src, SEC_PKEY_S* dest) {
    // Copies the key numbers but not the algorithm parameters; a DSA, DH or EC copy needs
    // CRYPT_PKEY_copyParam afterwards before its size can be asked for.
    uint32_t rc = pkeyCheck(src, dest);
    if (rc != 0) {
        return rc;
    }
    // Has to come before the release below, which would otherwise free the very record that is to
    // be copied.
    if (src == dest) {
        return 0;
    }
    // The references others hold on dest outlive the swap, so the count is saved around the
    // destructor, which lowers it to 0. The old record goes before the new one is built, so a
    // later allocation failure does not bring it back.
    const uint32_t count = dest->ulRefCount;
    dest->ulRefCount = 1;  // release the old record whatever the count: it is replaced in place
    CRYPT_PKEY_keyDestructor(dest, 0);
    dest->ulRefCount = count;
    void* rec = nullptr;
    const uint32_t id = src->ulAlgId;
    if (id == CID_RSA) {
        const auto* s = static_cast<const SEC_RSA_KEY_S*>(src->pKey);
        rec = newRsaRecord(s->ulKeyType, s->ulBits, s->pNumbers, rsaCount(s), "CRYPT_PKEY_copy");
    } else if (isDsaDh(id)) {
        const auto* s = static_cast<const SEC_DSA_KEY_S*>(src->pKey);
        SEC_DSA_KEY_S* d = allocZero<SEC_DSA_KEY_S>();
        if (d == nullptr) {
            LOG_ERR("CRYPT_PKEY_copy : Memory Allocation failed");
        } else {
            d->ulKeyType = s->ulKeyType;
            // Both numbers lie inside the record, so plain assignment copies them. pPara keeps the
            // null from allocZero.
            d->y = s->y;
            d->x = s->x;
        }
        rec = d;
    } else {
        const auto* s = static_cast<const SEC_EC_KEY_S*>(src->pKey);
        // The type bits decide what is copied: type 1 takes the point, type 2 the scalar, type 3
        // both. A pointer whose bit is not set is left behind.
        rec = newEcRecord(s->ulKeyType, (s->ulKeyType & 1U) != 0 ? s->pPubKey : nullptr,
                          (s->ulKeyType & 2U) != 0 ? s->pPrivKey : nullptr, "CRYPT_copyECKey");
    }
    if (rec == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // Set once the record exists, so a failed copy does not give dest the new id without a record
    // to go with it.
    dest->ulAlgId = id;
    dest->pKey = rec;
    return 0;
}

uint32_t CRYPT_PKEY_copyPubKey(const SEC_PKEY_S* src, SEC_PKEY_S* dest) {
    // Whatever halves the source has, the result is of type SEC_PKEY_PUBLIC and carries no
    // parameters. dest is expected to come in without a record, as pKey is simply set.
    uint32_t rc = pkeyCheck(src, dest);
    if (rc != 0) {
        return rc;
    }
    void* rec = nullptr;
    if (src->ulAlgId == CID_RSA) {
        const auto* s = static_cast<const SEC_RSA_KEY_S*>(src->pKey);
        // The public part is the first two entries of the array, so the longer array of a private
        // key or pair serves as a source too.
        rec = newRsaRecord(SEC_PKEY_PUBLIC, s->ulBits, s->pNumbers, 2, "pOutRSAKey");
    } else if (isEc(src->ulAlgId)) {
        const auto* s = static_cast<const SEC_EC_KEY_S*>(src->pKey);
        // A private-only key is refused; the point is not worked out from the scalar.
        if (s->ulKeyType == SEC_PKEY_PRIVATE || s->pPubKey == nullptr) {
            return kErrInvalidKey;
        }
        rec = newEcRecord(SEC_PKEY_PUBLIC, s->pPubKey, nullptr, "pOutEcKey");
    } else {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, 0, 0);
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (rec == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    dest->ulAlgId = src->ulAlgId;
    dest->pKey = rec;
    return 0;
}

uint32_t CRYPT_PKEY_copyPrivKey(const SEC_PKEY_S* src, SEC_PKEY_S* dest) {
    uint32_t rc = pkeyCheck(src, dest);
    if (rc != 0) {
        return rc;
    }
    void* rec = nullptr;
    if (src->ulAlgId == CID_RSA) {
        const auto* s = static_cast<const SEC_RSA_KEY_S*>(src->pKey);
        // A public record has an array of two numbers, so copying SEC_RSA_COUNT entries from it
        // would read past the end.
        if (s->ulKeyType == SEC_PKEY_PUBLIC) {
            return kErrInvalidKey;
        }
        // The whole array is copied, including the two public entries, to match the count that
        // rsaCount gives for type SEC_PKEY_PRIVATE.
        rec = newRsaRecord(SEC_PKEY_PRIVATE, s->ulBits, s->pNumbers, SEC_RSA_COUNT, "pOutRSAKey");
    } else if (isEc(src->ulAlgId)) {
        const auto* s = static_cast<const SEC_EC_KEY_S*>(src->pKey);
        if ((s->ulKeyType & 2U) == 0 || s->pPrivKey == nullptr) {
            return kErrInvalidKey;
        }
        rec = newEcRecord(SEC_PKEY_PRIVATE, nullptr, s->pPrivKey, "pOutEcKey");
    } else {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER, 0, 0);
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (rec == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    dest->ulAlgId = src->ulAlgId;
    dest->pKey = rec;
    return 0;
}

uint32_t CRYPT_PKEY_copyParam(const SEC_PKEY_S* src, SEC_PKEY_S* dest) {
    if (src == nullptr || dest == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (src->pKey == nullptr || dest->pKey == nullptr) {
        return kErrInvalidKey;
    }
    // The ids must be identical: CID_ECKEY and CID_ECDH do not mix here, although both use the EC
    // record.
    if (src->ulAlgId != dest->ulAlgId) {
        return 0x7301003CU;
    }
    if (!isKnownKind(src->ulAlgId)) {
        LOG_ERR("CRYPT_PKEY_copyParam :: Algorithm not Supported");
        return kErrUndefinedOp;
    }
    if (src->ulAlgId == CID_RSA) {
        return kErrUndefinedOp;
    }
    if (isDsaDh(src->ulAlgId)) {
        const auto* s = static_cast<const SEC_DSA_KEY_S*>(src->pKey);
        auto* d = static_cast<SEC_DSA_KEY_S*>(dest->pKey);
        if (s->pPara == nullptr) {
            SEC_reportError(__FILE__, __LINE__, kErrInvalidKey, 0, 0);
            return kErrInvalidKey;
        }
        // A block that dest already has is reused and overwritten in place; a new one is allocated
        // just when there is none.
        if (d->pPara == nullptr) {
            d->pPara = allocZero<DSA_PARA_S>();
            if (d->pPara == nullptr) {
                LOG_ERR("CRYPT_PKEY_copyParam : Memory Allocation failed");
                return SEC_ERR_MEMORY_ALLOCATION_FAILED;
            }
        }
        std::memcpy(d->pPara, s->pPara, sizeof(DSA_PARA_S));
        return 0;
    }
    const auto* s = static_cast<const SEC_EC_KEY_S*>(src->pKey);
    auto* d = static_cast<SEC_EC_KEY_S*>(dest->pKey);
    if (s->pPara == nullptr) {
        SEC_reportError(__FILE__, __LINE__, kErrInvalidKey, 0, 0);
        return kErrInvalidKey;
    }
    EC_PARA_S* copy = dupEcPara(s->pPara);
    if (copy == nullptr) {
        LOG_ERR("CRYPT_PKEY_copyParam : Memory Allocation failed");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // The copy is complete before the old block goes, so a failed allocation leaves the parameters
    // of dest as they were.
    freeEcPara(d->pPara);
    d->pPara = copy;
    return 0;
}

void* CRYPT_PKEY_getAlgParams(const SEC_PKEY_S* key) {
    // Hands out the key's own block, not a copy: the caller must not free it, and it ends when the
    // parameters are replaced or the key is released. Its type follows the id, DSA_PARA_S for DSA
    // and DH, EC_PARA_S for the EC kinds.
    if (key == nullptr || key->pKey == nullptr || key->ulAlgId == CID_RSA) {
        return nullptr;
    }
    if (isDsaDh(key->ulAlgId)) {
        return static_cast<const SEC_DSA_KEY_S*>(key->pKey)->pPara;
    }
    if (isEc(key->ulAlgId)) {
        return static_cast<const SEC_EC_KEY_S*>(key->pKey)->pPara;
    }
    LOG_ERR("CRYPT_PKEY_getAlgParams :: Algorithm not Supported");
    return nullptr;
}

uint32_t CRYPT_PKEY_setAlgParams(SEC_PKEY_S* key, const void* params) {
    // params carries no type, so it must point to the structure that fits the key's id. The key
    // stores a copy, and the caller goes on owning params.
    if (key == nullptr || params == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (!isKnownKind(key->ulAlgId)) {
        LOG_ERR("CRYPT_PKEY_setAlgParams :: Algorithm not Supported");
        return kErrUndefinedOp;
    }
    if (key->ulAlgId == CID_RSA) {
        return kErrUndefinedOp;
    }
    if (isDsaDh(key->ulAlgId)) {
        auto* d = static_cast<SEC_DSA_KEY_S*>(key->pKey);
        auto* copy = allocZero<DSA_PARA_S>();
        if (copy == nullptr) {
            LOG_ERR("CRYPT_PKEY_setAlgParams : Memory Allocation failed");
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        std::memcpy(copy, params, sizeof(DSA_PARA_S));
        // The new block is already filled at this point, so a failed allocation above leaves the
        // old DSA parameters in place.
        if (d->pPara != nullptr) {
            wipeFree(static_cast<DSA_PARA_S*>(d->pPara));
        }
        d->pPara = copy;
        return 0;
    }
    auto* d = static_cast<SEC_EC_KEY_S*>(key->pKey);
    freeEcPara(d->pPara);
    d->pPara = dupEcPara(static_cast<const EC_PARA_S*>(params));
    if (d->pPara == nullptr) {
        LOG_ERR("CRYPT_PKEY_setAlgParams : Memory Allocation failed");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    return 0;
}

uint32_t CRYPT_PKEY_checkParam(const SEC_PKEY_S* key) {
    // Reports presence, not validity: 1 means that a parameter block is attached, and its numbers
    // are not looked at. RSA gives 0.
    if (key == nullptr || key->pKey == nullptr) {
        LOG_ERR("CRYPT_PKEY_checkParam :: Invalid Key");
        return 0;
    }
    if (isDsaDh(key->ulAlgId)) {
        return static_cast<const SEC_DSA_KEY_S*>(key->pKey)->pPara != nullptr ? 1 : 0;
    }
    if (isEc(key->ulAlgId)) {
        return static_cast<const SEC_EC_KEY_S*>(key->pKey)->pPara != nullptr ? 1 : 0;
    }
    LOG_ERR("CRYPT_PKEY_checkParam :: Algorithm not Supported");
    return 0;
}

// ---- Comparisons -------------------------------------------------------------------------------------------

uint32_t CRYPT_PKEY_cmp(const SEC_PKEY_S* a, const SEC_PKEY_S* b) {
    // 0 means equal; 1 means different or not comparable. Parameters are left out, so keys with
    // equal numbers but different parameters compare as equal here; CRYPT_PKEY_cmpParam covers
    // those.
    if (a == nullptr || b == nullptr || a->pKey == nullptr || b->pKey == nullptr) {
        LOG_ERR("CRYPT_PKEY_cmp :: Invalid Key");
        return 1;
    }
    if (a->ulAlgId != b->ulAlgId) {
        LOG_ERR("CRYPT_PKEY_cmp :: Keys are of Different Types");
        return 1;
    }
    const uint32_t ta = *static_cast<const uint32_t*>(a->pKey), tb = *static_cast<const uint32_t*>(b->pKey);
    if (a->ulAlgId == CID_RSA) {
        const auto* ra = static_cast<const SEC_RSA_KEY_S*>(a->pKey);
        const auto* rb = static_cast<const SEC_RSA_KEY_S*>(b->pKey);
        // Equal types also mean equally long number arrays. A public key and a pair with the same
        // modulus therefore count as different.
        if (ta != tb || ta < 1 || ta > 3 || ra->ulBits != rb->ulBits || ra->pNumbers == nullptr ||
            rb->pNumbers == nullptr) {
            LOG_ERR("CRYPT_PKEY_cmp :: Invalid Key");
            return 1;
        }
        return ta == SEC_PKEY_PUBLIC ? (rsa_cmpPublic(ra, rb) != 0 ? 1 : 0) : (rsa_cmpPrivateCRT(ra, rb) != 0 ? 1 : 0);
    }
    if (isDsaDh(a->ulAlgId) || isEc(a->ulAlgId)) {
        if (ta < 1 || ta > 3) {
            LOG_ERR("CRYPT_PKEY_cmp :: Invalid Key");
            return 1;
        }
        if (ta != tb) {
            return 1;
        }
        if (isDsaDh(a->ulAlgId)) {
            const auto* da = static_cast<const SEC_DSA_KEY_S*>(a->pKey);
            const auto* db = static_cast<const SEC_DSA_KEY_S*>(b->pKey);
            // Type 1 compares y, type 2 compares x, and type 3 needs both to match.
            return ((ta & 1U) != 0 && SEC_cmpBigInt(&da->y, &db->y) != 0) ||
                           ((ta & 2U) != 0 && SEC_cmpBigInt(&da->x, &db->x) != 0)
                       ? 1
                       : 0;
        }
        const auto* ea = static_cast<const SEC_EC_KEY_S*>(a->pKey);
        const auto* eb = static_cast<const SEC_EC_KEY_S*>(b->pKey);
        if ((ta & 1U) != 0 && cmpPoint(ea->pPubKey, eb->pPubKey) != 0) {
            return 1;
        }
        // Unlike the point, where two missing values pass as equal, a private number missing on
        // either side counts as a difference.
        if ((ta & 2U) != 0 && (ea->pPrivKey == nullptr || eb->pPrivKey == nullptr ||
                               SEC_cmpBigInt(ea->pPrivKey, eb->pPrivKey) != 0)) {
            return 1;
        }
        return 0;
    }
    LOG_ERR("CRYPT_PKEY_cmp :: Algorithm not Supported");
    return 1;
}

uint32_t CRYPT_PKEY_cmpParam(const SEC_PKEY_S* a, const SEC_PKEY_S* b) {
    if (a == nullptr || b == nullptr || a->pKey == nullptr || b->pKey == nullptr) {
        LOG_ERR("CRYPT_PKEY_cmpParam : Invalid Key");
        return 1;
    }
    if (a->ulAlgId != b->ulAlgId) {
        LOG_ERR("CRYPT_PKEY_cmpParam : The Key Types do not match");
        return 1;
    }
    if (a->ulAlgId == CID_RSA) {
        LOG_ERR("CRYPT_PKEY_cmpParam : This function does not support RSA keys");
        return 1;
    }
    if (isDsaDh(a->ulAlgId)) {
        const auto* pa = static_cast<const DSA_PARA_S*>(static_cast<const SEC_DSA_KEY_S*>(a->pKey)->pPara);
        const auto* pb = static_cast<const DSA_PARA_S*>(static_cast<const SEC_DSA_KEY_S*>(b->pKey)->pPara);
        if (pa == nullptr || pb == nullptr) {
            LOG_ERR("CRYPT_PKEY_cmpParam : Invalid Key");
            return 1;
        }
        // Equality is decided on p, q and g.
        return SEC_cmpBigInt(&pa->p, &pb->p) != 0 || SEC_cmpBigInt(&pa->q, &pb->q) != 0 ||
                       SEC_cmpBigInt(&pa->g, &pb->g) != 0
                   ? 1
                   : 0;
    }
    if (isEc(a->ulAlgId)) {
        const EC_PARA_S* pa = static_cast<const SEC_EC_KEY_S*>(a->pKey)->pPara;
        const EC_PARA_S* pb = static_cast<const SEC_EC_KEY_S*>(b->pKey)->pPara;
        if (pa == nullptr || pb == nullptr) {
            LOG_ERR("CRYPT_PKEY_cmpParam : Invalid Key");
            return 1;
        }
        return crypt_ecCmpParam(pa, pb);
    }
    LOG_ERR("CRYPT_PKEY_cmpParam :: Algorithm not Supported");
    return 1;
}

uint32_t CRYPT_PKEY_checkKeyPair(const SEC_PKEY_S* pub, const SEC_PKEY_S* priv) {
    // Turns null keys away before CRYPT_libraryInit runs in the extended form.
    if (pub == nullptr || priv == nullptr || pub->pKey == nullptr || priv->pKey == nullptr) {
        return 0;
    }
    return CRYPT_PKEY_checkKeyPairEx(pub, priv);
}

uint32_t CRYPT_PKEY_checkKeyPairEx(const SEC_PKEY_S* pub, const SEC_PKEY_S* priv) {
    // Proves the match by using the keys: RSA encrypts with pub and decrypts with priv, other
    // kinds sign with priv and verify with pub. 1 means a match and 0 a mismatch or a failed
    // operation. The RSA path can also return SEC_ERR_MEMORY_ALLOCATION_FAILED, so callers have to
    // compare with 1 and not just test for non-zero.
    CRYPT_libraryInit();
    if (pub == nullptr || priv == nullptr || pub->pKey == nullptr || priv->pKey == nullptr ||
        pub->ulAlgId != priv->ulAlgId || CRYPT_PKEY_bits(pub) != CRYPT_PKEY_bits(priv)) {
        return 0;
    }
    static const uint8_t kMessage[2] = {0x74, 0x00};
    if (pub->ulAlgId != CID_RSA) {
        uint8_t sig[516];
        // Goes in as the size of the buffer and is then passed to CRYPT_verify as the length of
        // the signature.
        uint32_t sigLen = sizeof(sig);
        if (CRYPT_sign(CID_SHA1, priv, kMessage, 2, sig, &sigLen) != 0) {
            return 0;
        }
        return CRYPT_verify(CID_SHA1, pub, kMessage, 2, sig, sigLen) == 0 ? 1 : 0;
    }
    const uint32_t size = CRYPT_PKEY_size(pub);
    void* enc = nullptr;
    void* dec = nullptr;
    if (tamsec_malloc(&enc, size) != 0 || tamsec_malloc(&dec, CRYPT_PKEY_size(priv)) != 0) {
        // Either request may have failed, so enc is null or the first block at this point.
        tamsec_free(enc);
        LOG_ERR("CRYPT_PKEY_checkKeyPairEx : Memory Allocation failed");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t encLen = 0, decLen = 0, result = 0;
    // The chain stops at the first failure, so decryption does not run on a failed encryption, and
    // the length is checked before the bytes are compared.
    if (CRYPT_pubKeyEncrypt(pub, kMessage, 2, CRYPT_PAD_PKCS1, static_cast<uint8_t*>(enc), &encLen) == 0 &&
        CRYPT_privKeyDecrypt(priv, static_cast<uint8_t*>(enc), encLen, CRYPT_PAD_PKCS1, static_cast<uint8_t*>(dec),
                             &decLen) == 0 &&
        decLen == 2 && std::memcmp(dec, kMessage, 2) == 0) {
        result = 1;
    }
    // dec holds decrypted text, so it is wiped over its full allocated size before it is freed.
    tamsec_cleanseData(dec, CRYPT_PKEY_size(priv));
    tamsec_free(enc);
    tamsec_free(dec);
    return result;
}

// ---- Key blob holder ---------------------------------------------------------------------------------------

void tamsecAsymKey_ctor(tamsecAsymKey* holder) {
    if (holder != nullptr) {
        // A null pBuf marks the holder as empty, which tamsecAsymKey_makePair requires before it
        // fills one.
        holder->pBuf = nullptr;
        holder->ulLen = 0;
        holder->ulType = SEC_PKEY_PAIR;
    }
}

void tamsecAsymKey_xtor(tamsecAsymKey* holder) {
    if (holder != nullptr && holder->pBuf != nullptr) {
        // ulLen sets how much is wiped, so it must still be the true length here and is cleared
        // afterwards. A second call finds pBuf null and does nothing.
        tamsec_cleanseData(holder->pBuf, holder->ulLen);
        tamsec_free(holder->pBuf);
        holder->pBuf = nullptr;
        holder->ulLen = 0;
    }
}

int tamsecAsymKey_makePair(tamsecAsymKey* holder, const uint8_t* pub, uint32_t pubLen, const uint8_t* prv,
                           uint32_t prvLen) {
    if (holder == nullptr) {
        return 0;
    }
    // Filling a holder twice is refused, as the buffer already there would be lost.
    if (holder->pBuf != nullptr) {
        LOG_ERR("tamsecAsymKey_makePair : Key Already present");
        return 0;
    }
    // Lengths travel in 16 bits: a larger pair would be cut, so it is refused.
    const uint64_t total = static_cast<uint64_t>(pubLen) + prvLen + 4;
    // The two length fields take 4 bytes, so both parts together may have at most 65535 - 4 =
    // 65531. The sum is made in 64 bits so that large lengths cannot wrap to a small total. An
    // empty part may come with a null pointer.
    if (pubLen > 0xFFFF || prvLen > 0xFFFF || total > 0xFFFF || (pub == nullptr && pubLen != 0) ||
        (prv == nullptr && prvLen != 0)) {
        LOG_ERR("tamsecAsymKey_makePair : Key length too large");
        return 0;
    }
    void* mem = nullptr;
    if (tamsec_malloc(&mem, total) != 0 || mem == nullptr) {
        LOG_ERR("tamsecAsymKey_makePair : Memory Allocation failed");
        return 0;
    }
    auto* out = static_cast<uint8_t*>(mem);
    // The layout is length, public bytes, length, private bytes. Parts of 3 and 2 bytes become 00
    // 03, three bytes, 00 02, two bytes: 9 in total.
    uint32_t at = encodeUInt16(out, pubLen);
    if (pubLen != 0) {
        std::memcpy(out + at, pub, pubLen);
    }
    at += pubLen;
    at += encodeUInt16(out + at, prvLen);
    if (prvLen != 0) {
        std::memcpy(out + at, prv, prvLen);
    }
    holder->pBuf = out;
    holder->ulLen = static_cast<uint32_t>(total);
    holder->ulType = SEC_PKEY_PAIR;
    return 1;
}

namespace {

// The two parts of a pair blob, checked against its length: false when the lengths do not fit.
bool splitPair(const tamsecAsymKey* h, uint32_t* pubLen, uint32_t* prvAt, uint32_t* prvLen) {
    // Two empty parts still take 4 bytes for their lengths, so a shorter blob cannot be a pair.
    if (h->pBuf == nullptr || h->ulLen < 4) {
        return false;
    }
    const uint32_t p = (static_cast<uint32_t>(h->pBuf[0]) << 8) | h->pBuf[1];
    // Makes sure that the second length field, at p + 2 and p + 3, lies inside the blob before it
    // is read.
    if (p + 4 > h->ulLen) {
        return false;
    }
    const uint32_t q = (static_cast<uint32_t>(h->pBuf[p + 2]) << 8) | h->pBuf[p + 3];
    // The fit must be exact, so trailing bytes are refused as well. With 9 bytes and p = 3, the
    // test above sees 7 <= 9, q is read as 2, 3 + 4 + 2 = 9 holds, and the private part starts at
    // offset 7.
    if (p + 4 + q != h->ulLen) {
        return false;
    }
    *pubLen = p;
    *prvAt = p + 4;
    *prvLen = q;
    return true;
}

}  // namespace

namespace {

// One part of a blob: the whole blob of its own type, or its half of a pair.
const uint8_t* partIdx(const tamsecAsymKey* holder, bool wantPublic, uint32_t* length, uint32_t* error) {
    // Callers may pass null for either output; the local variables then take the writes, and the
    // code below needs no further tests.
    uint32_t dummyLen = 0, dummyErr = 0;
    length = length != nullptr ? length : &dummyLen;
    error = error != nullptr ? error : &dummyErr;
    *length = 0;
    if (holder == nullptr) {
        *error = 1;
        return nullptr;
    }
    // A blob with a single part has no length prefix, so the whole buffer is the answer.
    if (holder->ulType == (wantPublic ? SEC_PKEY_PUBLIC : SEC_PKEY_PRIVATE)) {
        *length = holder->ulLen;
        *error = 0;
        return holder->pBuf;
    }
    uint32_t p = 0, at = 0, q = 0;
    // A single-part blob of the other half also ends here, as does a pair whose lengths do not add
    // up.
    if (holder->ulType != SEC_PKEY_PAIR || !splitPair(holder, &p, &at, &q)) {
        LOG_ERR(wantPublic ? "tamsecAsymKey_getPubKeyIdx : Incorrect Key Type"
                           : "tamsecAsymKey_getPrvKeyIdx : Incorrect Key Type");
        *error = kErrInvalidKey;
        return nullptr;
    }
    *length = wantPublic ? p : q;
    *error = 0;
    // The public part begins right after its 2-byte length. The pointer leads into the holder's
    // buffer and is valid no longer than that buffer.
    return holder->pBuf + (wantPublic ? 2 : at);
}

}  // namespace

const uint8_t* tamsecAsymKey_getPubKeyIdx(const tamsecAsymKey* holder, uint32_t* length, uint32_t* error) {
    return partIdx(holder, true, length, error);
}

const uint8_t* tamsecAsymKey_getPrvKeyIdx(const tamsecAsymKey* holder, uint32_t* length, uint32_t* error) {
    return partIdx(holder, false, length, error);
}

namespace tamsec_rsa {

uint32_t fillHolder(tamsecAsymKey* holder, uint32_t type, const std::vector<uint8_t>& pub,
                    const std::vector<uint8_t>& prv, const char* who) {
    // Stores the encoded halves in the form partIdx expects: a pair with length prefixes, a single
    // part bare. For a single part the other vector is ignored.
    if (type == SEC_PKEY_PAIR) {
        if (tamsecAsymKey_makePair(holder, pub.data(), static_cast<uint32_t>(pub.size()), prv.data(),
                                   static_cast<uint32_t>(prv.size())) != 1) {
            return kErrInvalidKey;
        }
        return 0;
    }
    if (type != SEC_PKEY_PUBLIC && type != SEC_PKEY_PRIVATE) {
        return kErrInvalidKey;
    }
    const std::vector<uint8_t>& part = type == SEC_PKEY_PUBLIC ? pub : prv;
    void* buf = nullptr;
    // An empty part still gets a 1-byte block, so pBuf is not null while ulLen is 0.
    if (tamsec_malloc(&buf, part.empty() ? 1 : part.size()) != 0 || buf == nullptr) {
        LOG_ERR("%s : Memory Allocation failed", who);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    if (!part.empty()) {
        std::memcpy(buf, part.data(), part.size());
    }
    holder->pBuf = static_cast<uint8_t*>(buf);
    holder->ulLen = static_cast<uint32_t>(part.size());
    holder->ulType = type;
    return 0;
}

}  // namespace tamsec_rsa

tamsecAsymKey* tamsec_get_asym_key(const SEC_PKEY_S* key, const tamsecAsymKeyCodec* codec, uint32_t* error) {
    // error is written on success and failure alike and must not be null. The holder returned
    // belongs to the caller, who releases it with tamsec_free_asym_key.
    tamsecAsymKey* holder = allocZero<tamsecAsymKey>();
    if (holder == nullptr) {
        LOG_ERR("tamsec_get_asym_key : Memory Allocation failed");
        *error = SEC_ERR_MEMORY_ALLOCATION_FAILED;
        return nullptr;
    }
    tamsecAsymKey_ctor(holder);
    *error = codec == nullptr ? 1 : codec->keyEncode(holder, key);
    if (*error != 0) {
        // The codec may have attached a buffer before it failed; this call wipes and frees that
        // too.
        tamsec_free_asym_key(holder);
        return nullptr;
    }
    return holder;
}

void tamsec_free_asym_key(tamsecAsymKey* holder) {
    if (holder != nullptr) {
        tamsecAsymKey_xtor(holder);
        tamsec_free(holder);
    }
}

// ---- Number encoding ---------------------------------------------------------------------------------------

uint32_t encodeUInt16(uint8_t* out, uint32_t value) {
    // High byte first: 0x0123 becomes 01 23. Bits above the low 16 are dropped, so the caller has
    // to keep value within 0xFFFF. The returned size lets callers move their offset on.
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
    return 2;
}

uint32_t encodeBigInt(uint8_t* out, const uint8_t* number, uint32_t count) {
    // out needs room for count + 2 bytes, which is also the value returned.
    encodeUInt16(out, count);
    if (count != 0) {
        std::memcpy(out + 2, number, count);
    }
    return count + 2;
}

uint32_t decodeUInt16(uint32_t* value, const uint8_t* in) {
    *value = (static_cast<uint32_t>(in[0]) << 8) | in[1];
    return 2;
}

uint32_t decodeBigInt(uint8_t* number, uint32_t* count, const uint8_t* in) {
    // The end of the input is not known here, so the caller has to make sure that the length field
    // and the bytes it announces can be read. number must have room for SEC_BIGINT_MAX_LEN bytes.
    uint32_t n = 0;
    decodeUInt16(&n, in);
    // Limits what is stored to the size of the target; a longer number keeps its leading bytes.
    const uint32_t keep = n > SEC_BIGINT_MAX_LEN ? SEC_BIGINT_MAX_LEN : n;
    std::memcpy(number, in + 2, keep);
    *count = keep;
    // Counts n, not keep: the caller steps over the whole encoded number even when it was
    // shortened, and so finds the next field in the right place.
    return n + 2;
}
